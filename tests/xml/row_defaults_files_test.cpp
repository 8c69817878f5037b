// Rows and columns that differ from their sheet's defaults only by being
// listed (an empty row shown on a sheet whose rows are hidden unless said
// otherwise, a row without the thick border the sheet gives its rows) are
// read as they say and saved as they were read; so are a customHeight
// without a height and a row style without customFormat.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "part_test_util.h"

namespace {

using rows_attributes = std::map<std::string, std::string>;

// The attributes of every element of the name in the tree, in document
// order, without those the library does not keep (spans, dyDescent).
void rows_collect(const xml_test::element_t& e, const std::string& name, std::vector<rows_attributes>& out) {
    if (e.name == name) {
        rows_attributes a = e.attributes;
        a.erase("spans");
        a.erase("x14ac:dyDescent");
        out.push_back(std::move(a));
    }
    for (const auto& child : e.children) rows_collect(child, name, out);
}

std::vector<rows_attributes> rows_elements(const std::string& package, int sheet, const std::string& name) {
    std::vector<rows_attributes> out;
    const std::string entry = "xl/worksheets/sheet" + std::to_string(sheet) + ".xml";
    rows_collect(xml_test::parse_tree(xml_test::zip_entry(package, entry)), name, out);
    return out;
}

kiv::worktable_t& rows_table(kiv::xml_document_t& doc, size_t sheet) {
    return *doc.get_workbook()->get_worksheet(sheet)->get_active_worktable();
}

// What python3-openpyxl reads of each sheet's format and listed rows and
// columns, every attribute as it would write it.
constexpr const char* rows_openpyxl_script =
    "import openpyxl\n"
    "for path in PATHS:\n"
    "    for ws in openpyxl.load_workbook(path).worksheets:\n"
    "        print(ws.title, sorted(dict(ws.sheet_format).items()))\n"
    "        for r in sorted(ws.row_dimensions):\n"
    "            print(r, sorted(dict(ws.row_dimensions[r]).items()))\n"
    "        for c in sorted(ws.column_dimensions):\n"
    "            print(c, sorted(dict(ws.column_dimensions[c]).items()))\n"
    "    print('--')\n";

TEST(RowDefaultsFiles, RowsAndColumnsAreSavedAsReadBesideTheirSheetsDefaults) {
    if (!xml_test::loads_xlsx_packages()) GTEST_SKIP() << "this build does not load xlsx packages";
    const std::string original = xml_test::fixture("hand_row_defaults");
    kiv::xml_document_t doc;
    doc.load(original.c_str(), false);
    // Sheet "Shown": the rows listed are shown unless they say hidden; the
    // rest are hidden.
    const kiv::worktable_t& shown = rows_table(doc, 0);
    for (const auto& [row, hidden] : std::vector<std::pair<int, bool>>{
             {1, false}, {2, false}, {3, false}, {4, true}, {5, false}, {6, true}, {kiv::max_rows, true}})
        EXPECT_EQ(shown.row_hidden(row), hidden) << row;
    // Sheet "Heights": customHeight without a height keeps the default one.
    const kiv::worktable_t& heights = rows_table(doc, 1);
    EXPECT_NE(heights.get_row_attr_(2).flags & 0x02, 0);
    EXPECT_TRUE(heights.is_default_row_height(2, 2));
    // Sheet "Thick": the rows not listed have thick bottom borders, row 2 not.
    const kiv::worktable_t& thick = rows_table(doc, 2);
    EXPECT_FALSE(thick.thick_bottom(2));
    EXPECT_TRUE(thick.thick_bottom(4));

    const std::string saved = xml_test::temp_path("row_defaults_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    for (int sheet = 1; sheet <= 3; ++sheet) {
        SCOPED_TRACE(sheet);
        for (const char* name : {"row", "col", "sheetFormatPr"})
            EXPECT_EQ(rows_elements(saved, sheet, name), rows_elements(original, sheet, name)) << name;
    }

    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const auto [status, output] = xml_test::run_python("PATHS = [r'" + original + "', r'" + saved + "']\n" +
                                                       rows_openpyxl_script);
    ASSERT_EQ(status, 0) << output;
    const size_t half = output.find("--\n");
    ASSERT_NE(half, std::string::npos) << output;
    EXPECT_EQ(output.substr(half + 3), output.substr(0, half + 3));
}

// Rows shown, hidden or inserted on such a sheet read back as they were
// left; a column hidden there without a width of its own takes the sheet's
// default width.
TEST(RowDefaultsFiles, EditsOnASheetWhoseRowsAreHiddenReadBackAsLeft) {
    if (!xml_test::loads_xlsx_packages()) GTEST_SKIP() << "this build does not load xlsx packages";
    const std::string base = xml_test::fixture("hand_row_defaults");
    std::string heights = xml_test::zip_entry(base, "xl/worksheets/sheet2.xml");
    const std::string format = "defaultRowHeight=\"15.75\"";
    heights.replace(heights.find(format), format.size(), format + " defaultColWidth=\"20.5\"");
    const std::string original = xml_test::temp_path("row_defaults_edit.xlsx");
    xml_test::copy_zip_replacing(base, original, {{"xl/worksheets/sheet2.xml", heights}});
    kiv::xml_document_t doc;
    doc.load(original.c_str(), false);
    kiv::worktable_t& shown = rows_table(doc, 0);
    shown.set_row_hidden(8, false);
    shown.set_row_hidden(1, true);
    ASSERT_TRUE(shown.insert_row(1, kiv::max_cols, 3, 2));
    std::vector<bool> before;
    for (int row = 1; row <= 14; ++row) before.push_back(shown.row_hidden(row));
    EXPECT_EQ(before, (std::vector<bool>{true, false, true, true, false, true, false, true, true, false, true, true,
                                         true, true}));
    rows_table(doc, 1).set_col_hidden(7, true);

    const std::string saved = xml_test::temp_path("row_defaults_edit_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    kiv::xml_document_t again;
    again.load(saved.c_str(), false);
    std::vector<bool> after;
    for (int row = 1; row <= 14; ++row) after.push_back(rows_table(again, 0).row_hidden(row));
    EXPECT_EQ(after, before);
    const auto cols = rows_elements(saved, 2, "col");
    ASSERT_FALSE(cols.empty());
    EXPECT_EQ(cols.back(), (rows_attributes{{"min", "7"}, {"max", "7"}, {"width", "20.5"}, {"hidden", "1"}}));
}

}  // namespace
