// Row and column edits, merged areas, outlines, data bounds and the
// background picture through the worksheet object; and a sheet edited so,
// saved, loaded and read back, and read by python3-openpyxl.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "interface/workbook_impl.h"
#include "interface/worksheet_impl.h"
#include "interface_fixture.h"
#include "package/package_util.h"
#include "mta/table/utils/drawing/image/table_image.h"
#include "python_runner.h"

namespace worksheet_edit {

using interface_test::message;

class Edit : public ::testing::Test {
protected:
    void SetUp() override {
        doc_ = create_document();
        ASSERT_NE(doc_, nullptr);
        wb_ = doc_->get_workbook();
        ws_ = wb_->add_worksheet("Data");
        ASSERT_NE(ws_, nullptr);
        table_ = static_cast<kiv::iWorksheet_impl*>(ws_)->get_worktable();
        mark();
    }
    void TearDown() override { doc_->release(); }

    void mark() { kiv::add_msg("untouched"); }
    double num(int row, int col) const { return ws_->cell_type(row, col) == 1 ? ws_->get_num(row, col) : -1; }

    kiv::iDocument* doc_ = nullptr;
    kiv::iWorkbook* wb_ = nullptr;
    kiv::iWorksheet* ws_ = nullptr;
    kiv::worktable_t* table_ = nullptr;
};

TEST_F(Edit, WholeRowsCarryTheirAttributesAndOutlineBandsMoveOnlyCells) {
    for (int col = 1; col <= 4; ++col) {
        ws_->set_num(5, col, 50 + col);
        ws_->set_num(6, col, 60 + col);
    }
    ws_->set_row_hidden(5, 5, true);
    ws_->set_custom_row_height(6, 6, 30, ROW_HEIGHT_POINT);
    ws_->group_rows(5, 6, false);

    ASSERT_TRUE(ws_->insert_row(5, 2));
    EXPECT_EQ(ws_->cell_type(5, 1), 0);
    EXPECT_EQ(num(7, 1), 51);
    EXPECT_EQ(num(8, 4), 64);
    EXPECT_FALSE(ws_->row_hidden(5));
    EXPECT_TRUE(ws_->row_hidden(7));
    double height = 0;
    EXPECT_TRUE(ws_->is_default_row_height(6, 0));
    EXPECT_TRUE(ws_->get_custom_row_height(8, 8, &height, ROW_HEIGHT_POINT));
    EXPECT_EQ(height, 30);
    EXPECT_EQ(ws_->row_outline_level(5, nullptr), 0);
    EXPECT_EQ(ws_->row_outline_level(7, nullptr), 1);
    EXPECT_EQ(ws_->row_outline_level(8, nullptr), 1);

    // A band of columns 2..3: only its cells move; hidden rows, heights and
    // the outline stay on their rows.
    ASSERT_TRUE(ws_->shift_range_down(2, 3, 7, 1));
    EXPECT_EQ(num(7, 1), 51);
    EXPECT_EQ(ws_->cell_type(7, 2), 0);
    EXPECT_EQ(num(8, 2), 52);
    EXPECT_EQ(num(9, 3), 63);
    EXPECT_EQ(num(8, 4), 64);
    EXPECT_TRUE(ws_->row_hidden(7));
    EXPECT_FALSE(ws_->row_hidden(8));
    EXPECT_TRUE(ws_->get_custom_row_height(8, 8, &height, ROW_HEIGHT_POINT));
    EXPECT_EQ(ws_->row_outline_level(9, nullptr), 0);

    // Deleting a whole row above the group moves it up; a last row of 0
    // stands for the first.
    ASSERT_TRUE(ws_->delete_row(3, 0));
    EXPECT_EQ(ws_->row_outline_level(6, nullptr), 1);
    EXPECT_EQ(ws_->row_outline_level(7, nullptr), 1);
    EXPECT_EQ(ws_->row_outline_level(8, nullptr), 0);
    EXPECT_TRUE(ws_->row_hidden(6));
    EXPECT_EQ(num(6, 1), 51);
}

TEST_F(Edit, WholeColumnsAndColumnBands) {
    ws_->set_num(1, 2, 12);
    ws_->set_num(2, 2, 22);
    ws_->set_col_hidden(2, 2, true);
    ws_->group_cols(2, 2, false);

    ASSERT_TRUE(ws_->insert_col(2, 1));
    EXPECT_EQ(num(1, 3), 12);
    EXPECT_TRUE(ws_->col_hidden(3));
    EXPECT_FALSE(ws_->col_hidden(2));
    EXPECT_EQ(ws_->col_outline_level(3, nullptr), 1);

    // Row 1 only: B2's neighbour in row 2 stays.
    ASSERT_TRUE(ws_->shift_range_left(1, 1, 3, 1));
    EXPECT_EQ(num(1, 2), 12);
    EXPECT_EQ(num(2, 3), 22);
    EXPECT_TRUE(ws_->col_hidden(3));

    ASSERT_TRUE(ws_->shift_range_right(2, 2, 1, 2));
    EXPECT_EQ(num(2, 5), 22);

    ASSERT_TRUE(ws_->delete_col(1, 2));
    EXPECT_EQ(num(2, 3), 22);
    EXPECT_TRUE(ws_->col_hidden(1));
    EXPECT_EQ(ws_->col_outline_level(1, nullptr), 1);
}

TEST_F(Edit, ShiftRangeUpDeletesTheRowsAboveWithinTheBand) {
    for (int row = 7; row <= 11; ++row)
        for (int col = 1; col <= 4; ++col) ws_->set_num(row, col, row * 10 + col);
    ASSERT_TRUE(ws_->shift_range_up(1, 3, 10, 2));
    // Rows 8 and 9 of columns 1..3 went: row 10 is now row 8.
    EXPECT_EQ(num(7, 1), 71);
    EXPECT_EQ(num(8, 1), 101);
    EXPECT_EQ(num(9, 3), 113);
    EXPECT_EQ(ws_->cell_type(10, 2), 0);
    EXPECT_EQ(num(8, 4), 84);
    EXPECT_EQ(num(11, 4), 114);
}

TEST_F(Edit, RefusedEditsLeaveTheirMessageAndChangeNothing) {
    ws_->set_num(5, 2, 1);
    ws_->merge(4, 1, 6, 2);
    ASSERT_EQ(num(4, 1), 1);
    struct {
        const char* what;
        std::function<bool()> edit;
        const char* message;
    } cases[] = {
        {"row 0", [&] { return ws_->insert_row(0, 1); }, "The startRow out of range."},
        {"column past the sheet", [&] { return ws_->insert_col(16385, 1); }, "The startCol out of range."},
        {"delete row 0", [&] { return ws_->delete_row(0, 2); }, "The startRow or endRow out of range."},
        {"delete past the sheet", [&] { return ws_->delete_col(1, 16385); }, "The startCol or endCol out of range."},
        {"band column 0", [&] { return ws_->shift_range_down(0, 3, 5, 1); }, "The startCol or endCol out of range."},
        {"band row past the sheet", [&] { return ws_->shift_range_right(1, 1048577, 5, 1); },
         "The startRow or endRow out of range."},
        {"up past the first row", [&] { return ws_->shift_range_up(1, 3, 2, 2); }, "The startRow or endRow out of range."},
        {"left past the first column", [&] { return ws_->shift_range_left(1, 3, 1, 1); },
         "The startCol or endCol out of range."},
        {"no rows", [&] { return ws_->insert_row(2, 0); }, "Insert at least one row."},
        {"negative rows", [&] { return ws_->insert_row(2, -1); }, "Insert at least one row."},
        {"no columns", [&] { return ws_->insert_col(2, 0); }, "Insert at least one column."},
        {"negative band", [&] { return ws_->shift_range_down(1, 3, 2, -1); }, "Insert at least one row."},
        {"cut merged area", [&] { return ws_->shift_range_down(2, 3, 5, 1); },
         "This operation will cause some merged cells to unmerge."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mark();
        EXPECT_FALSE(c.edit());
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(num(4, 1), 1);
        EXPECT_EQ(ws_->merged_num(), 1);
    }

    ws_->set_num(1048576, 3, 9);
    EXPECT_FALSE(ws_->insert_row(1, 1));
    EXPECT_EQ(message(), "Cannot insert row because it would push non-empty cells off the end of the table.");
    ws_->set_num(2, 16384, 9);
    EXPECT_FALSE(ws_->insert_col(3, 2));
    EXPECT_EQ(message(), "Cannot insert column because it would push non-empty cells off the end of the table.");
    EXPECT_EQ(num(4, 1), 1);
    EXPECT_EQ(num(1048576, 3), 9);
}

TEST_F(Edit, MergeKeepsTheFirstValueAndTheFormats) {
    ws_->set_num(2, 2, 22);
    ws_->set_text(3, 3, "c3");
    kiv::iStyle* bold = wb_->make_normal_style();
    bold->set_bold(true);
    ws_->set_cell_style(3, 3, bold);

    ASSERT_TRUE(ws_->merge(3, 3, 1, 1));
    EXPECT_EQ(num(1, 1), 22);
    EXPECT_EQ(ws_->cell_type(2, 2), 0);
    EXPECT_EQ(ws_->cell_type(3, 3), 0);
    EXPECT_TRUE(ws_->cell_style(3, 3)->bold());
    EXPECT_EQ(ws_->merged_num(), 1);
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    ASSERT_TRUE(ws_->merged_range(0, &r1, &c1, &r2, &c2));
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{1, 1, 3, 3}));
    EXPECT_TRUE(ws_->merged_range(0, nullptr, nullptr, nullptr, nullptr));
    for (int index : {-1, 1}) {
        EXPECT_FALSE(ws_->merged_range(index, &r1, &c1, &r2, &c2));
        EXPECT_EQ(message(), "Index out of range.");
    }

    // A single cell is no area; a range holding an area is refused; an
    // invalid range names itself.
    EXPECT_TRUE(ws_->merge(5, 5, 5, 5));
    EXPECT_EQ(ws_->merged_num(), 1);
    EXPECT_FALSE(ws_->merge(1, 1, 4, 4));
    EXPECT_NE(message().find("The range(1,1,4,4) intersects with another merged cells "), std::string::npos)
        << message();
    EXPECT_FALSE(ws_->merge(0, 1, 2, 2));
    EXPECT_EQ(message(), "The range(0,1,2,2) is invalid.");
    EXPECT_EQ(ws_->merged_num(), 1);

    mark();
    EXPECT_FALSE(ws_->unmerge(9, 9));
    EXPECT_FALSE(ws_->unmerge(0, 1));
    EXPECT_EQ(message(), "untouched");
    EXPECT_TRUE(ws_->unmerge(2, 2));
    EXPECT_EQ(ws_->merged_num(), 0);
    EXPECT_EQ(num(1, 1), 22);
}

TEST_F(Edit, OutlineLevelsStopAtEight) {
    for (int i = 0; i < 8; ++i) ws_->group_rows(4, 2, false);
    EXPECT_EQ(message(), "untouched");
    ws_->group_rows(2, 4, false);
    EXPECT_EQ(message(), "The highest level of the outline is 8.");
    EXPECT_EQ(ws_->row_outline_level(3, nullptr), 8);
    EXPECT_EQ(ws_->max_row_outline_level(), 8);
    ws_->ungroup_rows(2, 3);
    EXPECT_EQ(ws_->row_outline_level(2, nullptr), 7);
    EXPECT_EQ(ws_->row_outline_level(4, nullptr), 8);

    bool collapsed = true;
    EXPECT_EQ(ws_->row_outline_level(0, &collapsed), -1);
    EXPECT_FALSE(collapsed);
    ws_->group_cols(3, 5, true);
    EXPECT_EQ(ws_->col_outline_level(4, &collapsed), 1);
    EXPECT_TRUE(collapsed);
    ws_->group_cols(3, 16385, false);  // reaches outside the sheet: ignored
    EXPECT_EQ(ws_->max_col_outline_level(), 1);
    ws_->ungroup_cols(5, 5);
    ws_->ungroup_cols(5, 5);  // stays at 0
    EXPECT_EQ(ws_->col_outline_level(5, &collapsed), 0);

    ws_->delete_row_outline();
    ws_->delete_col_outline();
    EXPECT_EQ(ws_->max_row_outline_level(), 0);
    EXPECT_EQ(ws_->max_col_outline_level(), 0);

    EXPECT_TRUE(ws_->group_summary_below());
    EXPECT_TRUE(ws_->group_summary_right());
    ws_->set_group_summary_below(false);
    ws_->set_group_summary_right(false);
    EXPECT_FALSE(ws_->group_summary_below());
    EXPECT_FALSE(ws_->group_summary_right());
}

TEST_F(Edit, DataBoundsNeedNotBeOneCell) {
    int row = -5, col = -5;
    EXPECT_FALSE(ws_->first_data_cell(&row, &col));
    EXPECT_FALSE(ws_->last_data_cell(&row, &col));
    EXPECT_EQ(row, -5);
    EXPECT_EQ(message(), "untouched");
    ws_->set_num(5, 2, 1);
    ws_->set_text(2, 4, "x");
    ASSERT_TRUE(ws_->first_data_cell(&row, &col));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 2);
    ASSERT_TRUE(ws_->last_data_cell(&row, nullptr));
    EXPECT_EQ(row, 5);
    ASSERT_TRUE(ws_->last_data_cell(nullptr, &col));
    EXPECT_EQ(col, 4);

    // Columns the table made room for hold no data of their own.
    ws_->set_num(1, 9, 1);
    ws_->clear_contents(1, 9, 1, 9);
    ASSERT_TRUE(ws_->last_data_cell(&row, &col));
    EXPECT_EQ(col, 4);
}

TEST_F(Edit, BackgroundPicture) {
    auto& images = table_->get_image_manager();
    ws_->set_bg_picture(nullptr);
    EXPECT_EQ(message(), "The image file name cannot be empty.");
    const std::string missing = interface_test::data_file("images/missing.png");
    ws_->set_bg_picture(missing.c_str());
    EXPECT_EQ(message(), "Failed to load file: " + missing);
    EXPECT_LT(images.get_backgroun_image_id(table_->get_table_id()), 0);
    ws_->set_bg_picture(interface_test::data_file("images/real.png").c_str());
    EXPECT_GT(images.get_backgroun_image_id(table_->get_table_id()), 0);
}

class EditRoundTrip : public interface_test::scratch_test {};

void edit(kiv::iWorksheet& ws) {
    for (int row = 1; row <= 6; ++row) ws.set_num(row, 1, row);
    ws.set_text(2, 3, "merged");
    ASSERT_TRUE(ws.merge(2, 2, 3, 4));
    ws.group_rows(4, 5, false);
    ws.group_rows(5, 5, false);
    ws.group_cols(6, 7, true);
    ASSERT_TRUE(ws.insert_row(1, 1));   // everything one row down
    ASSERT_TRUE(ws.delete_col(5, 0));  // columns 6..7 become 5..6
}

void read_back(kiv::iWorksheet& ws) {
    EXPECT_EQ(ws.cell_type(1, 1), 0);
    EXPECT_EQ(ws.get_num(7, 1), 6);
    EXPECT_STREQ(ws.get_text(3, 2), "merged");
    ASSERT_EQ(ws.merged_num(), 1);
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    ASSERT_TRUE(ws.merged_range(0, &r1, &c1, &r2, &c2));
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{3, 2, 4, 4}));
    EXPECT_EQ(ws.row_outline_level(5, nullptr), 1);
    EXPECT_EQ(ws.row_outline_level(6, nullptr), 2);
    EXPECT_EQ(ws.row_outline_level(7, nullptr), 0);
    bool collapsed = false;
    EXPECT_EQ(ws.col_outline_level(5, &collapsed), 1);
    EXPECT_EQ(ws.col_outline_level(7, nullptr), 0);
}

const char* openpyxl_script = R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])['Data']
assert [str(r) for r in ws.merged_cells.ranges] == ['B3:D4'], ws.merged_cells.ranges
assert ws['A7'].value == 6 and ws['A1'].value is None and ws['B3'].value == 'merged'
levels = {r: ws.row_dimensions[r].outlineLevel for r in (4, 5, 6, 7)}
assert levels == {4: 0, 5: 1, 6: 2, 7: 0}, levels
assert ws.column_dimensions['E'].outlineLevel == 1, ws.column_dimensions['E'].outlineLevel
)";

TEST_F(EditRoundTrip, MergesOutlinesAndMovedValuesComeBack) {
    const std::string path = file("edits.xlsx");
    kiv_document* doc = create_document();
    kiv::iWorksheet* ws = doc->get_workbook()->add_worksheet("Data");
    ASSERT_NE(ws, nullptr);
    edit(*ws);
    read_back(*ws);
    SAVE_AND_RELEASE(doc, path);
    kiv_document* again = load_document(path.c_str());
    ASSERT_NE(again, nullptr) << run_msg();
    kiv::iWorksheet* sheet = again->get_workbook()->get_sheet(0);
    ASSERT_NE(sheet, nullptr);
    read_back(*sheet);
    again->release();

    const std::string script = write("check.py", openpyxl_script);
    EXPECT_EQ(test_python::system("/usr/bin/python3 " + script + " " + path), 0);
}

// Array formulas over several cells, as the reference application writes
// them (the first cell holds the formula and the range, the others their
// results), cut or widened by whole-row and whole-column edits: each range
// grows or shrinks with its lines, also when neither its first cell nor its
// references move, so a value beside it never becomes part of it; python3-
// openpyxl reads the saved ranges.
TEST_F(EditRoundTrip, ArrayFormulaRangesGrowAndShrinkWithTheirLines) {
    const std::string rows =
        "<row r=\"1\" spans=\"2:13\"><c r=\"B1\"><v>1</v></c><c r=\"C1\"><v>10</v></c>"
        "<c r=\"E1\"><f t=\"array\" ref=\"E1:G1\">TRANSPOSE(B1:B3)</f><v>1</v></c><c r=\"F1\"><v>2</v></c>"
        "<c r=\"G1\"><v>3</v></c><c r=\"H1\"><v>7</v></c>"
        "<c r=\"K1\"><f t=\"array\" ref=\"K1:K3\">B1+C1</f><v>11</v></c>"
        "<c r=\"M1\"><f t=\"array\" ref=\"M1:M3\">B1:B3*C1:C3</f><v>10</v></c></row>"
        "<row r=\"2\" spans=\"2:13\"><c r=\"B2\"><v>2</v></c><c r=\"C2\"><v>20</v></c><c r=\"K2\"><v>11</v></c>"
        "<c r=\"M2\"><v>40</v></c></row>"
        "<row r=\"3\" spans=\"2:13\"><c r=\"B3\"><v>3</v></c><c r=\"C3\"><v>30</v></c><c r=\"K3\"><v>11</v></c>"
        "<c r=\"M3\"><v>90</v></c></row>"
        "<row r=\"4\" spans=\"2:13\"><c r=\"K4\"><v>99</v></c></row>";
    const std::string sheet = package_test::sheet_xml(
        "<dimension ref=\"B1:M4\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
        "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>" + rows + "</sheetData>"
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>");
    const std::string source = file("arrays.xlsx");
    package_test::write_package(source, package_test::minimal_package({{"xl/worksheets/sheet1.xml", sheet}}));
    // Each array's first cell, range and formula, and where 99 and 7 stand.
    constexpr const char* script = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
arrays = {k: v for k, v in ws.formula_attributes.items() if v.get('t') == 'array'}
out = []
for row in ws.iter_rows():
    for c in row:
        if c.coordinate in arrays: out.append('%s %s %s' % (c.coordinate, arrays[c.coordinate]['ref'], c.value))
        elif c.value in (7, 99): out.append('%s=%s' % (c.coordinate, c.value))
print(' | '.join(out))
)PY";
    struct case_t {
        const char* what;
        int (*edit)(kiv_worksheet*);
        const char* arrays;  // as openpyxl reads them
    };
    const case_t cases[] = {
        {"the last row of two arrays deleted", [](kiv_worksheet* ws) { return ws_delete_row(ws, 3, 3); },
         "E1 E1:G1 =TRANSPOSE(B1:B2) | H1=7 | K1 K1:K2 =B1+C1 | M1 M1:M2 =B1:B2*C1:C2 | K3=99"},
        {"the last column of an array deleted", [](kiv_worksheet* ws) { return ws_delete_col(ws, 7, 7); },
         "E1 E1:F1 =TRANSPOSE(B1:B3) | G1=7 | J1 J1:J3 =B1+C1 | L1 L1:L3 =B1:B3*C1:C3 | J4=99"},
        {"a row inserted inside", [](kiv_worksheet* ws) { return ws_insert_row(ws, 2, 1); },
         "E1 E1:G1 =TRANSPOSE(B1:B4) | H1=7 | K1 K1:K4 =B1+C1 | M1 M1:M4 =B1:B4*C1:C4 | K5=99"},
        {"two columns inserted inside", [](kiv_worksheet* ws) { return ws_insert_col(ws, 6, 2); },
         "E1 E1:I1 =TRANSPOSE(B1:B3) | J1=7 | M1 M1:M3 =B1+C1 | O1 O1:O3 =B1:B3*C1:C3 | M4=99"},
    };
    const bool openpyxl = package_test::have_openpyxl();
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        kiv_document* doc = load_document(source.c_str());
        if (!doc) SKIP_WHILE_XLSX_MISSING();
        ASSERT_NE(doc, nullptr) << run_msg();
        ASSERT_EQ(c.edit(wb_get_sheet(doc_get_workbook(doc), 0)), 1) << run_msg();
        const std::string path = file("edited.xlsx");
        ASSERT_TRUE(doc_save(doc, path.c_str())) << run_msg();
        doc_release(doc);
        // What loads again saves alike.
        kiv_document* again = load_document(path.c_str());
        ASSERT_NE(again, nullptr) << run_msg();
        const std::string twice = file("twice.xlsx");
        ASSERT_TRUE(doc_save(again, twice.c_str())) << run_msg();
        doc_release(again);
        EXPECT_EQ(package_test::entry_of(package_test::read_package(twice), "xl/worksheets/sheet1.xml"),
                  package_test::entry_of(package_test::read_package(path), "xl/worksheets/sheet1.xml"));
        if (!openpyxl) continue;
        const auto [status, output] = package_test::run_python(file("arrays.py"), script, path);
        ASSERT_EQ(status, 0) << output;
        EXPECT_EQ(output, std::string(c.arrays) + "\n");
    }
    // Rows taking an array's first cell (its formula) but not all its cells
    // would leave the others as constants: refused.
    kiv_document* doc = load_document(source.c_str());
    ASSERT_NE(doc, nullptr) << run_msg();
    EXPECT_EQ(ws_delete_row(wb_get_sheet(doc_get_workbook(doc), 0), 1, 2), 0);
    EXPECT_EQ(message().rfind("This operation would change part of the array formula in ", 0), 0u) << message();
    doc_release(doc);
}

}  // namespace worksheet_edit

namespace worksheet_edit {

// A data table as the reference application writes it: the formula =A1*10
// in C3 computed for the inputs 1..5 in B4:B8 put into A1, the results in
// C4:C8 (the first holding the f element of type dataTable); an array
// formula {=B4:B8*2} over E4:E8 beside it.
std::string data_table_sheet() {
    std::string rows = "<row r=\"1\"><c r=\"A1\"><v>2</v></c></row><row r=\"3\"><c r=\"C3\"><f>A1*10</f><v>20</v></c></row>";
    for (int row = 4; row <= 8; ++row) {
        const std::string r = std::to_string(row);
        const std::string x = std::to_string(row - 3);
        rows += "<row r=\"" + r + "\"><c r=\"B" + r + "\"><v>" + x + "</v></c><c r=\"C" + r + "\">" +
                (row == 4 ? "<f t=\"dataTable\" ref=\"C4:C8\" dt2D=\"0\" dtr=\"0\" r1=\"A1\"/>" : "") + "<v>" + x +
                "0</v></c><c r=\"E" + r + "\">" + (row == 4 ? "<f t=\"array\" ref=\"E4:E8\">B4:B8*2</f>" : "") +
                "<v>" + std::to_string(2 * (row - 3)) + "</v></c></row>";
    }
    return package_test::sheet_xml("<dimension ref=\"A1:E8\"/><sheetData>" + rows + "</sheetData>");
}

// The data table's range and input cell move with their cells, so that
// other programs still find the table; an edit through its block (or the
// array's) is refused with a message naming it and changes nothing; an
// input cell deleted is marked so (del1), as files mark it.
TEST_F(EditRoundTrip, DataTablesMoveWithTheirCellsAndEditsThroughThemAreRefused) {
    const std::string source = file("table.xlsx");
    package_test::write_package(source, package_test::minimal_package({{"xl/worksheets/sheet1.xml", data_table_sheet()}}));
    // openpyxl reads the values (a data table's first cell as "="); the f
    // elements' attributes are read from the sheet part itself.
    constexpr const char* script = R"PY(
import sys, zipfile, openpyxl
import xml.etree.ElementTree as ET
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml'))
out = []
for c in root.iterfind('.//m:c', ns):
    f = c.find('m:f', ns)
    if f is None or f.get('t') not in ('array', 'dataTable'): continue
    out.append(c.get('r') + ' ' + ' '.join('%s=%s' % (a, f.get(a)) for a in ('t', 'ref', 'r1', 'del1') if f.get(a)))
print(' | '.join(out), '|', ','.join(str(ws.cell(r, c).value) for r in (4, 8) for c in range(1, 7)))
)PY";
    struct case_t {
        const char* what;
        std::function<int(kiv_worksheet*)> edit;
        const char* refusal;  // null: the edit is made
        const char* read;     // as openpyxl reads the saved file
    };
    const char* table_cut = "This operation would change part of the data table in C4:C8 of sheet Sheet1.";
    const char* array_cut = "This operation would change part of the array formula in E4:E8 of sheet Sheet1.";
    const case_t cases[] = {
        {"a column inserted before it", [](kiv_worksheet* ws) { return ws_insert_col(ws, 1, 1); }, nullptr,
         "D4 t=dataTable ref=D4:D8 r1=B1 | F4 t=array ref=F4:F8 | None,None,1,=,None,=C4:C8*2,None,None,5,50,None,10"},
        {"two rows inserted above it", [](kiv_worksheet* ws) { return ws_insert_row(ws, 2, 2); }, nullptr,
         "C6 t=dataTable ref=C6:C10 r1=A1 | E6 t=array ref=E6:E10 | None,None,None,None,None,None,None,3,30,None,6,None"},
        {"the input's column deleted", [](kiv_worksheet* ws) { return ws_delete_col(ws, 1, 1); }, nullptr,
         "B4 t=dataTable ref=B4:B8 r1=A1 del1=1 | D4 t=array ref=D4:D8 | 1,=,None,=A4:A8*2,None,None,5,50,None,10,None,None"},
        {"a row inserted inside", [](kiv_worksheet* ws) { return ws_insert_row(ws, 6, 1); }, table_cut, nullptr},
        {"a row deleted inside", [](kiv_worksheet* ws) { return ws_delete_row(ws, 8, 8); }, table_cut, nullptr},
        {"cells shifted down through it", [](kiv_worksheet* ws) { return ws_shift_range_down(ws, 3, 3, 6, 1); },
         table_cut, nullptr},
        // Across both, the one standing first is named.
        {"cells shifted right across both", [](kiv_worksheet* ws) { return ws_shift_range_right(ws, 5, 9, 3, 1); },
         table_cut, nullptr},
        {"cells shifted left across the array", [](kiv_worksheet* ws) { return ws_shift_range_left(ws, 1, 5, 6, 1); },
         array_cut, nullptr},
        {"cells shifted right across the array", [](kiv_worksheet* ws) { return ws_shift_range_right(ws, 6, 9, 5, 1); },
         array_cut, nullptr},
        {"the array's first row deleted", [](kiv_worksheet* ws) { return ws_shift_range_up(ws, 5, 5, 5, 1); },
         array_cut, nullptr},
        {"the first row of both deleted", [](kiv_worksheet* ws) { return ws_delete_row(ws, 4, 4); }, table_cut,
         nullptr},
        {"the data table's first row deleted", [](kiv_worksheet* ws) { return ws_shift_range_up(ws, 1, 3, 5, 1); },
         table_cut, nullptr},
        // The table is its formula row and its inputs' column with the
        // results: an edit between them, or taking one without the rest,
        // would leave the results computed from other cells.
        {"a row inserted below the formula row", [](kiv_worksheet* ws) { return ws_insert_row(ws, 4, 1); },
         table_cut, nullptr},
        {"the formula row deleted", [](kiv_worksheet* ws) { return ws_delete_row(ws, 3, 3); }, table_cut, nullptr},
        {"a column inserted after the inputs", [](kiv_worksheet* ws) { return ws_insert_col(ws, 3, 1); }, table_cut,
         nullptr},
        {"the inputs' column deleted", [](kiv_worksheet* ws) { return ws_delete_col(ws, 2, 2); }, table_cut, nullptr},
        {"the formula row's cells deleted", [](kiv_worksheet* ws) { return ws_shift_range_up(ws, 1, 3, 4, 1); },
         table_cut, nullptr},
        {"the inputs' cells shifted right", [](kiv_worksheet* ws) { return ws_shift_range_right(ws, 4, 8, 2, 1); },
         table_cut, nullptr},
        {"a row inserted above the formula row", [](kiv_worksheet* ws) { return ws_insert_row(ws, 3, 1); }, nullptr,
         "C5 t=dataTable ref=C5:C9 r1=A1 | E5 t=array ref=E5:E9 | None,None,=A1*10,None,None,None,None,4,40,None,8,None"},
    };
    const bool openpyxl = package_test::have_openpyxl();
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        kiv_document* doc = load_document(source.c_str());
        if (!doc) SKIP_WHILE_XLSX_MISSING();
        ASSERT_NE(doc, nullptr) << run_msg();
        kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
        const std::string unchanged = file("unchanged.xlsx");
        ASSERT_TRUE(doc_save(doc, unchanged.c_str())) << run_msg();
        const int done = c.edit(ws);
        const std::string path = file("edited.xlsx");
        ASSERT_TRUE(doc_save(doc, path.c_str())) << run_msg();
        doc_release(doc);
        const std::string sheet = package_test::entry_of(package_test::read_package(path), "xl/worksheets/sheet1.xml");
        if (c.refusal) {
            EXPECT_EQ(done, 0);
            EXPECT_EQ(message(), c.refusal);
            EXPECT_EQ(sheet, package_test::entry_of(package_test::read_package(unchanged), "xl/worksheets/sheet1.xml"));
            continue;
        }
        ASSERT_EQ(done, 1) << message();
        if (!openpyxl) continue;
        const auto [status, output] = package_test::run_python(file("table.py"), script, path);
        ASSERT_EQ(status, 0) << output;
        EXPECT_EQ(output, std::string(c.read) + "\n");
    }
}

// The cells of an array formula of several cells and a data table's results
// are computed together: a value, text or formula written into one of them,
// or a clear of part of them, is refused with a message naming the block
// and changes nothing; cleared whole, the block goes; cells beside them and
// the table's inputs take writes as any cell does.
TEST_F(EditRoundTrip, CellsOfArraysAndDataTablesChangeOnlyAsAWhole) {
    const std::string source = file("blocks.xlsx");
    package_test::write_package(source, package_test::minimal_package({{"xl/worksheets/sheet1.xml", data_table_sheet()}}));
    const std::string table_cut = "This operation would change part of the data table in C4:C8 of sheet Sheet1.";
    const std::string array_cut = "This operation would change part of the array formula in E4:E8 of sheet Sheet1.";
    struct case_t {
        const char* what;
        std::function<int(kiv_worksheet*)> write;
        const std::string* refusal;
    };
    const case_t cases[] = {
        {"a number into the array", [](kiv_worksheet* ws) { return ws_set_num(ws, 5, 5, 1); }, &array_cut},
        {"a number into its first cell", [](kiv_worksheet* ws) { return ws_set_num(ws, 4, 5, 1); }, &array_cut},
        {"a text into the array", [](kiv_worksheet* ws) { return ws_set_text(ws, 8, 5, "x"); }, &array_cut},
        {"an empty text into the array", [](kiv_worksheet* ws) { return ws_set_text(ws, 6, 5, ""); }, &array_cut},
        {"a formula into the array", [](kiv_worksheet* ws) { return ws_set_formula(ws, 6, 5, "1+1"); }, &array_cut},
        {"a boolean into the array", [](kiv_worksheet* ws) { return ws_set_boolean(ws, 7, 5, 1); }, &array_cut},
        {"a number into the results", [](kiv_worksheet* ws) { return ws_set_num(ws, 6, 3, 1); }, &table_cut},
        {"part of the array cleared",
         [](kiv_worksheet* ws) {
             ws_clear_contents(ws, 5, 4, 9, 5);  // answers nothing
             return 0;
         },
         &array_cut},
        {"part of the results cleared",
         [](kiv_worksheet* ws) {
             ws_clear_contents(ws, 1, 1, 4, 3);
             return 0;
         },
         &table_cut},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        kiv_document* doc = load_document(source.c_str());
        if (!doc) SKIP_WHILE_XLSX_MISSING();
        ASSERT_NE(doc, nullptr) << run_msg();
        kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
        const std::string unchanged = file("unchanged.xlsx");
        ASSERT_TRUE(doc_save(doc, unchanged.c_str())) << run_msg();
        kiv::add_msg("");
        const int done = c.write(ws);
        EXPECT_EQ(done, 0);
        EXPECT_EQ(message(), *c.refusal);
        const std::string path = file("written.xlsx");
        ASSERT_TRUE(doc_save(doc, path.c_str())) << run_msg();
        doc_release(doc);
        EXPECT_EQ(package_test::entry_of(package_test::read_package(path), "xl/worksheets/sheet1.xml"),
                  package_test::entry_of(package_test::read_package(unchanged), "xl/worksheets/sheet1.xml"));
    }

    kiv_document* doc = load_document(source.c_str());
    ASSERT_NE(doc, nullptr) << run_msg();
    kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
    // Inputs, the formula row and cells beside the blocks are ordinary cells.
    EXPECT_EQ(ws_set_num(ws, 5, 2, 7), 1) << message();
    EXPECT_EQ(ws_set_num(ws, 1, 1, 3), 1) << message();
    EXPECT_EQ(ws_set_formula(ws, 3, 3, "A1*100"), 1) << message();
    EXPECT_EQ(ws_set_num(ws, 9, 5, 1), 1) << message();
    EXPECT_EQ(ws_set_num(ws, 4, 6, 1), 1) << message();
    // Cleared whole (with cells around them), the blocks go and their cells
    // take writes.
    ws_clear_contents(ws, 3, 3, 8, 5);
    EXPECT_EQ(ws_contains_formula(ws, 4, 5), 0);
    EXPECT_EQ(ws_contains_formula(ws, 4, 3), 0);
    EXPECT_EQ(ws_set_num(ws, 5, 5, 1), 1) << message();
    EXPECT_EQ(ws_set_num(ws, 6, 3, 1), 1) << message();
    doc_release(doc);
}

}  // namespace worksheet_edit

namespace worksheet_edit {

// The used range a sheet has in memory is the one its saved file gives on
// loading, and the file's dimension says it: random row and column inserts
// and deletes, band shifts, clears, writes and styles on a fixed seed over a
// sheet of values, formulas, array formulas and styled empty cells (edits an
// array refuses change nothing); the sheet's CSV is the one of the file
// loaded again. Columns the table made room for and emptied since are no
// part of either.
std::string a1(int row, int col) {
    std::string name;
    for (; col > 0; col = (col - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (col - 1) % 26));
    return name + std::to_string(row);
}

// "B2:K9" from the first and last data cells, "A1" for a sheet without data
// (a one-cell range as that cell).
std::string used_range(kiv_worksheet* ws) {
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    const bool first = ws_first_data_cell(ws, &r1, &c1) != 0;
    const bool last = ws_last_data_cell(ws, &r2, &c2) != 0;
    EXPECT_EQ(first, last);
    if (!first) return "A1";
    return r1 == r2 && c1 == c2 ? a1(r1, c1) : a1(r1, c1) + ":" + a1(r2, c2);
}

TEST_F(EditRoundTrip, UsedRangeIsWhatTheSavedFileGivesAfterRandomEdits) {
    std::mt19937 rng(20261217);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    std::string rows;
    for (int row = 1; row <= 9; ++row) {
        const std::string r = std::to_string(row);
        rows += "<row r=\"" + r + "\">";
        if (row <= 3)
            rows += "<c r=\"B" + r + "\"><v>" + r + "</v></c><c r=\"C" + r + "\"><v>" + r + "0</v></c>";
        if (row == 1)
            rows += "<c r=\"E1\"><f t=\"array\" ref=\"E1:G1\">TRANSPOSE(B1:B3)</f><v>1</v></c>"
                    "<c r=\"F1\"><v>2</v></c><c r=\"G1\"><v>3</v></c><c r=\"H1\"><v>7</v></c>";
        if (row <= 3)
            rows += "<c r=\"K" + r + "\">" + (row == 1 ? "<f t=\"array\" ref=\"K1:K3\">B1+C1</f>" : "") +
                    "<v>11</v></c><c r=\"M" + r + "\">" +
                    (row == 1 ? "<f t=\"array\" ref=\"M1:M3\">B1:B3*C1:C3</f>" : "") + "<v>10</v></c>";
        if (row == 4) rows += "<c r=\"K4\"><v>99</v></c>";
        if (row == 6) rows += "<c r=\"D6\"><f>SUM(B1:C3)</f><v>66</v></c><c r=\"F6\"><t>x</t></c>";
        if (row >= 7)
            rows += "<c r=\"C" + r + "\">" + (row == 7 ? "<f t=\"array\" ref=\"C7:E9\">$B$1+2</f>" : "") +
                    "<v>3</v></c><c r=\"D" + r + "\"><v>3</v></c><c r=\"E" + r + "\"><v>3</v></c>";
        rows += "</row>";
    }
    const std::string source = file("used.xlsx");
    package_test::write_package(
        source, package_test::minimal_package(
                    {{"xl/worksheets/sheet1.xml",
                      package_test::sheet_xml("<dimension ref=\"B1:M9\"/><sheetData>" + rows + "</sheetData>")}}));
    kiv_document* doc = load_document(source.c_str());
    if (!doc) SKIP_WHILE_XLSX_MISSING();
    ASSERT_NE(doc, nullptr) << run_msg();
    kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
    // A new font size over rows first..last of column `line`, or through
    // `set` over whole rows or columns first..last (which keep their format
    // in records of their own, not in cells).
    auto style = [&](int first, int last, int line, void (*set)(kiv_worksheet*, int, int, kiv_style*)) {
        kiv_style* s = ws_get_cell_style(ws, first, std::max(line, 1));
        style_set_font_size(s, 8 + pick(1, 20));
        if (set)
            set(ws, first, last, s);
        else
            ws_set_range_style(ws, first, line, last, line, s);
        style_release(s);
    };
    style(12, 12, 2, nullptr);  // styled cells without values
    style(2, 3, 15, nullptr);
    const std::string path = file("saved.xlsx");
    const std::string copy = file("copy.xlsx");
    const std::string csv = file("saved.csv");
    const std::string csv_again = file("again.csv");
    for (int step = 0; step < 50; ++step) {
        const int kind = pick(0, 14);
        const int at = pick(1, 16);
        const int count = pick(1, 4);
        const int other = pick(1, 14);
        const std::string what = std::to_string(step) + ": kind " + std::to_string(kind) + " at " + std::to_string(at) +
                           " count " + std::to_string(count) + " other " + std::to_string(other);
        switch (kind) {
            case 0: ws_insert_row(ws, at, count); break;
            case 1: ws_delete_row(ws, at, at + count - 1); break;
            case 2: ws_insert_col(ws, at, count); break;
            case 3: ws_delete_col(ws, at, at + count - 1); break;
            case 4: ws_shift_range_down(ws, other, other + count, at, count); break;
            case 5: ws_shift_range_up(ws, other, other + count, at, count); break;
            case 6: ws_shift_range_right(ws, other, other + count, at, count); break;
            case 7: ws_shift_range_left(ws, other, other + count, at, count); break;
            case 8: ws_clear_contents(ws, at, other, at + count, other + count); break;
            case 9: ws_set_num(ws, at, other, step); break;
            case 10: style(at, at + count - 1, other, nullptr); break;
            case 11: ws_set_formula(ws, at, other, "SUM(B1:B3)"); break;
            case 12: style(other, other, 0, ws_set_col_style); break;
            case 13: style(at, at + count - 1, 0, ws_set_row_style); break;
            case 14: ws_clear_contents(ws, 1, 1, kiv::max_rows, kiv::max_cols); break;  // styles stay
        }
        SCOPED_TRACE(what);
        const std::string used = used_range(ws);
        ASSERT_TRUE(doc_save(doc, path.c_str())) << run_msg();
        const std::string sheet = package_test::entry_of(package_test::read_package(path), "xl/worksheets/sheet1.xml");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(sheet, found, std::regex("<dimension ref=\"([^\"]*)\"/>"))) << sheet;
        EXPECT_EQ(found[1].str(), used) << sheet;
        // The document keeps its file open: a copy is loaded.
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        kiv_document* again = load_document(copy.c_str());
        ASSERT_NE(again, nullptr) << run_msg();
        EXPECT_EQ(used_range(wb_get_sheet(doc_get_workbook(again), 0)), used) << sheet;
        // Its CSV has as many fields too.
        ASSERT_TRUE(doc_save_to_csv(doc, csv.c_str())) << run_msg();
        ASSERT_TRUE(doc_save_to_csv(again, csv_again.c_str())) << run_msg();
        EXPECT_EQ(interface_test::read_file(csv), interface_test::read_file(csv_again)) << sheet;
        doc_release(again);
    }
    doc_release(doc);
}

}  // namespace worksheet_edit
