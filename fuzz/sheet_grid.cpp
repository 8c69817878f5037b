// Feeds arbitrary bytes as a worksheet part through the sheet grid reader of
// a workbook with a small shared-strings part. A load either succeeds or
// throws; what loaded is written (cells, conditional formats and
// validations), and that text (with the strings written
// beside it) reads back and writes the same text again.
#include <cstddef>
#include <cstdint>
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

    template <typename F>
    static void parse(std::string_view xml, F f) {
        sxml_parser parser(sxml_no_text_nodes | sxml_check_prefixes | sxml_check_end_tags);
        parser.init();
        xml_node_t* current = nullptr;
        std::string buffer(xml);
        size_t leftover = 0;
        SXML_NODE_HANDLER handler = [&](const xml_node_t* n) { return f(n); };
        parser.parse("xl/worksheets/sheet1.xml", buffer.data(), buffer.size(), leftover, current, handler);
        buffer.erase(0, buffer.size() - leftover);
        parser.finish("xl/worksheets/sheet1.xml", buffer.data(), buffer.size(), current, handler);
    }
    void read(std::string_view xml) {
        parse(xml, [&](const xml_node_t* n) { return sheet->assign_node_(n); });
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string sheet, strings;
    {
        book b(strings_xml);
        try {
            b.read(input);
            sheet = b.write();
        } catch (const std::exception&) {
            return 0;  // refused, or an error code the table cannot name
        }
        strings = b.write_strings();
    }
    // What we wrote reads back and writes the same text.
    book again(strings);
    again.read(sheet);
    if (again.write() != sheet) __builtin_trap();
    return 0;
}
