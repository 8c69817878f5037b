// Feeds arbitrary bytes as a worksheet part through the sheet grid reader of
// a workbook with a small shared-strings part, as the package loader reads
// it: in reads of a size the first input byte chooses, each parsed with the
// bytes the previous one left over, and with rows' plain cells read straight
// from the text. A load either succeeds or throws, and reading the same text
// whole without the plain-cell reader gives the same outcome and the same
// cells. What loaded is written (cells, conditional formats and
// validations), and that text (with the strings written beside it) reads
// back and writes the same text again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "common/source/xml/sxml_parser.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/parts/part.h"
#include "dovan/xml/xl_xml/output/worktable_part_xml.h"

namespace {

using namespace kiv::xml::sxml;

constexpr const char* strings_xml =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<si><t>zero</t></si><si><t>one</t></si><si><r><t>two</t></r></si></sst>";

// Lets the sheet read rows' plain cells straight from the text, as the loader does.
class sheet_reader final : public content_reader {
public:
    explicit sheet_reader(kiv::worksheet_t& sheet) : sheet_(sheet) {}
    size_t read_content(const xml_node_t* element, const char* text, size_t length) override {
        return sheet_.read_content_(element, text, length);
    }

private:
    kiv::worksheet_t& sheet_;
};

// A one-sheet document whose shared strings are read from `strings`.
struct book {
    kiv::xml_document_t doc;
    kiv::workbook_t* wb = nullptr;
    kiv::worksheet_t* sheet = nullptr;

    explicit book(std::string_view strings) {
        doc.set_current_file_format(kiv::file_format_enum::grid);
        doc.create_blank_document();
        wb = doc.get_workbook();
        sheet = wb->add_worksheet("Sheet1", 0);
        sheet->add_worktable(kiv::Rect<long long>{});
        doc.set_current_file_format(kiv::file_format_enum::xlsx);
        parse(strings, [&](const xml_node_t* n) { return wb->get_shared_string_table()->assign_node_(n); });
    }
    kiv::worktable_t& table() { return *sheet->get_active_worktable(); }

    // Parses the text in reads of `read` bytes (0: the whole text at once),
    // as the loader's read window cuts it, offering rows' content to
    // `reader` when there is one.
    template <typename F>
    static void parse(std::string_view xml, F f, size_t read = 0, content_reader* reader = nullptr) {
        const char* name = "xl/worksheets/sheet1.xml";
        sxml_parser parser(sxml_no_text_nodes | sxml_check_prefixes | sxml_check_end_tags);
        parser.init();
        parser.set_content_reader(reader);
        xml_node_t* current = nullptr;
        SXML_NODE_HANDLER handler = [&](const xml_node_t* n) { return f(n); };
        if (read == 0) read = xml.size() ? xml.size() : 1;
        std::string window;
        size_t pos = 0;
        while (pos < xml.size()) {
            // At least as many new bytes as are carried, as the loader reads.
            const size_t n = std::min(xml.size() - pos, std::max(read, window.size()));
            window.append(xml.data() + pos, n);
            pos += n;
            size_t leftover = 0;
            parser.parse(name, window.data(), window.size(), leftover, current, handler);
            window.erase(0, window.size() - std::min(leftover, window.size()));
        }
        parser.finish(name, window.data(), window.size(), current, handler);
    }
    void read(std::string_view xml, size_t read_size = 0, bool plain_cells = false) {
        sheet_reader reader(*sheet);
        parse(xml, [&](const xml_node_t* n) { return sheet->assign_node_(n); }, read_size,
              plain_cells ? &reader : nullptr);
        wb->after_loading__();
    }
    std::string write() {
        wb->get_shared_string_table()->init_import_export_map();
        std::string out = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        {
            kiv::xml::xml_writer w([&](const char* text, uint32_t n) { out.append(text, n); });
            kiv::worktable_part_xml writer(static_cast<const kiv::worktable_part_t&>(table().get_part()));
            writer.set_target(&w, &table());
            writer.write_cols__();
            writer.write_sheetData__();
            writer.write_conditionalFormatting__();
            writer.write_dataValidations__();
        }
        return out + "</worksheet>";
    }
    // The shared-strings part as written after write().
    std::string write_strings() {
        auto& part = static_cast<kiv::shared_string_table_part_t&>(wb->get_shared_string_table()->get_part());
        std::string out;
        part.create_output_resolver(kiv::file_format_enum::xlsx);
        part.set_xml_writer([&](const char* text, uint32_t n) { out.append(text, n); });
        part.output();
        part.release_xml_writer();
        return out;
    }
};

// Reads of 1 to 64 bytes, or the loader's usual 64 KB.
size_t read_size(uint8_t choice) { return choice >= 192 ? size_t{64} << 10 : size_t{1} + choice % 64; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t read = read_size(data[0]);
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string sheet, strings;
    bool refused = false;
    {
        book b(strings_xml);
        try {
            b.read(input, read, true);
            sheet = b.write();
        } catch (const std::exception&) {
            refused = true;  // refused, or an error code the table cannot name
        }
        if (!refused) strings = b.write_strings();
    }
    // The parser's own way, on the whole text, gives the same outcome and cells.
    {
        book whole(strings_xml);
        bool whole_refused = false;
        std::string whole_sheet;
        try {
            whole.read(input);
            whole_sheet = whole.write();
        } catch (const std::exception&) {
            whole_refused = true;
        }
        if (whole_refused != refused || whole_sheet != sheet) __builtin_trap();
    }
    if (refused) return 0;
    // What we wrote reads back and writes the same text.
    book again(strings);
    again.read(sheet);
    if (again.write() != sheet) __builtin_trap();
    return 0;
}
