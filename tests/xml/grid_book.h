// A one-sheet workbook for the sheet grid tests: reads a styles part, a
// shared-strings part and a sheet's XML through the components as the
// package loader hands them over, and writes the grid and the strings back.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/source/xml/xml_writer.h"
#include "document/document_fixture.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/core/components/src/workbook_style.h"
#include "dovan/parts/part.h"
#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/xml/xl_xml/output/worktable_part_xml.h"
#include "part_test_util.h"

namespace grid_test {

inline constexpr const char* worksheet_open =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";

// A worksheet part's text around the given children.
inline std::string worksheet(std::string_view children) {
    return std::string(worksheet_open) + std::string(children) + "</worksheet>";
}

// A shared-strings part of the given plain texts.
inline std::string sst(std::initializer_list<std::string_view> texts) {
    std::string xml = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (std::string_view t : texts) xml += "<si><t>" + std::string(t) + "</t></si>";
    return xml + "</sst>";
}

struct grid_book {
    document_test::book_t book;

    // `sheets`: the names of the workbook's sheets; the grid is the first one's.
    explicit grid_book(bool date1904 = false, std::vector<std::string> sheets = {"Sheet1"}) : book(std::move(sheets)) {
        book.doc.set_current_file_format(kiv::file_format_enum::xlsx);
        book.wb->set_date1904(date1904);
    }
    kiv::worktable_t& table() { return *book.table(0); }
    kiv::shared_string_table_t& strings() { return *book.wb->get_shared_string_table(); }

    // Reads a styles part into the workbook (before the sheet).
    void read_styles(std::string_view xml) {
        kiv::workbook_style_t& styles = *book.wb->get_workbook_styles();
        xml_test::feed(xml, [&](const kiv::xml::sxml::xml_node_t* n) { return styles.get_part().assign_node(n); },
                       "xl/styles.xml");
    }
    // Reads a shared-strings part.
    void read_strings(std::string_view xml) {
        xml_test::feed(xml, [&](const kiv::xml::sxml::xml_node_t* n) { return strings().get_part().assign_node(n); },
                       "xl/sharedStrings.xml");
    }
    // Reads a worksheet part's text through the part of the sheet at
    // `index`, as the package loader hands it over.
    void read_sheet(std::string_view xml, size_t index = 0) {
        kiv::worksheet_t& sheet = *book.sheet(index);
        const std::string name = "xl/worksheets/sheet" + std::to_string(index + 1) + ".xml";
        xml_test::feed(xml, [&](const kiv::xml::sxml::xml_node_t* n) { return sheet.get_part().assign_node(n); },
                       name.c_str());
    }
    // Reads the children of a worksheet element.
    void read_grid(std::string_view children) { read_sheet(worksheet(children)); }

    // The cols and sheetData elements as the grid writer writes them, the
    // strings numbered afresh in order of use.
    std::string write_grid() {
        strings().init_import_export_map();
        std::string out;
        {
            kiv::xml::xml_writer w([&](const char* text, uint32_t n) { out.append(text, n); });
            kiv::worktable_part_xml writer(static_cast<const kiv::worktable_part_t&>(table().get_part()));
            writer.set_target(&w, &table());
            writer.write_cols__();
            writer.write_sheetData__();
        }
        return out;
    }
    // The worksheet part of the first sheet as the saver writes it.
    std::string write_sheet() {
        strings().init_import_export_map();
        return xml_test::written_text(book.sheet(0)->get_part());
    }
    // The shared-strings part as written after write_grid.
    std::string write_strings() {
        return xml_test::written_text(strings().get_part());
    }
};

}  // namespace grid_test
