// Row edits that take a table's totals row, through the C functions: the
// table loses its totals row (the count, and its columns' totals functions,
// labels and formulas) and its data rows stay data, as the model and
// python3-openpyxl reading the saved file show; edits that would take the
// header row or every data row are refused and change nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "interface/kiv.h"
#include "interface/worksheet_impl.h"
#include "interface_fixture.h"
#include "mta/table/utils/table_definition/tabledef.h"
#include "package/package_util.h"

namespace table_totals_edit {

using namespace package_test;
using interface_test::message;

// A sheet with table Sales over A1:C6 as the reference spreadsheet
// application writes it: columns Item, Qty and Price, four data rows, a
// totals row with the label Total, a sum of Qty and a custom formula under
// Price; "below" stands in A8.
entry_list sales_package() {
    const std::string main_ns = ns_main;
    const std::string sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<worksheet xmlns=\"" + main_ns + "\" xmlns:r=\"" + ns_rel +
        "\"><dimension ref=\"A1:C8\"/><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>3</v></c><c r=\"B2\"><v>1</v></c><c r=\"C2\"><v>2.5</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>4</v></c><c r=\"B3\"><v>2</v></c><c r=\"C3\"><v>3</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"s\"><v>5</v></c><c r=\"B4\"><v>3</v></c><c r=\"C4\"><v>4</v></c></row>"
        "<row r=\"5\"><c r=\"A5\" t=\"s\"><v>6</v></c><c r=\"B5\"><v>4</v></c><c r=\"C5\"><v>1</v></c></row>"
        "<row r=\"6\"><c r=\"A6\" t=\"s\"><v>7</v></c><c r=\"B6\"><f>SUBTOTAL(109,Sales[Qty])</f><v>10</v></c>"
        "<c r=\"C6\"><f>MAX(Sales[Price])*2</f><v>8</v></c></row>"
        "<row r=\"8\"><c r=\"A8\" t=\"s\"><v>8</v></c></row>"
        "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
        "footer=\"0.3\"/><tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts></worksheet>";
    const std::string table =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<table xmlns=\"" + main_ns +
        "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"xr xr3\" "
        "xmlns:xr=\"http://schemas.microsoft.com/office/spreadsheetml/2014/revision\" "
        "xmlns:xr3=\"http://schemas.microsoft.com/office/spreadsheetml/2016/revision3\" id=\"1\" "
        "xr:uid=\"{6E5B7F10-2C4B-4A51-9B0D-1F2E3D4C5B6A}\" name=\"Sales\" displayName=\"Sales\" ref=\"A1:C6\" "
        "totalsRowCount=\"1\"><autoFilter ref=\"A1:C5\" xr:uid=\"{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}\"/>"
        "<tableColumns count=\"3\">"
        "<tableColumn id=\"1\" xr3:uid=\"{11111111-2222-4333-8444-555555555555}\" name=\"Item\" totalsRowLabel=\"Total\"/>"
        "<tableColumn id=\"2\" xr3:uid=\"{21111111-2222-4333-8444-555555555555}\" name=\"Qty\" totalsRowFunction=\"sum\"/>"
        "<tableColumn id=\"3\" xr3:uid=\"{31111111-2222-4333-8444-555555555555}\" name=\"Price\" "
        "totalsRowFunction=\"custom\"><totalsRowFormula>MAX(Sales[Price])*2</totalsRowFormula></tableColumn>"
        "</tableColumns><tableStyleInfo name=\"TableStyleMedium2\" showFirstColumn=\"0\" showLastColumn=\"0\" "
        "showRowStripes=\"1\" showColumnStripes=\"0\"/></table>";
    std::string strings = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<sst xmlns=\"" + main_ns +
                          "\" count=\"9\" uniqueCount=\"9\">";
    for (const char* text : {"Item", "Qty", "Price", "a", "b", "c", "d", "Total", "below"})
        strings += std::string("<si><t>") + text + "</t></si>";
    strings += "</sst>";
    return minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/tables/table1.xml", CT("table+xml")},
                        {"/xl/sharedStrings.xml", sst_ct}})},
        {"xl/_rels/workbook.xml.rels", rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
                                             rel("rId2", R("sharedStrings"), "sharedStrings.xml")})},
        {"xl/worksheets/sheet1.xml", sheet},
        {"xl/worksheets/_rels/sheet1.xml.rels", rels({rel("rId1", R("table"), "../tables/table1.xml")})},
        {"xl/tables/table1.xml", table},
        {"xl/sharedStrings.xml", strings},
    });
}

// The table as openpyxl reads it, its column A and what stands under Qty
// below the table's last row: "ref totalsRowCount filter | column:function:
// label:formula ... | A1..A8 | B under the table".
constexpr const char* table_script = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
t = ws.tables['Sales']
columns = ' '.join('%s:%s:%s:%s' % (c.name, c.totalsRowFunction, c.totalsRowLabel,
                                    c.totalsRowFormula.attr_text if c.totalsRowFormula is not None else None)
                   for c in t.tableColumns)
last = openpyxl.utils.cell.range_boundaries(t.ref)[3]
print(t.ref, t.totalsRowCount, t.autoFilter.ref if t.autoFilter is not None else None, '|', columns, '|',
      ','.join(str(ws.cell(r, 1).value) for r in range(1, 9)), '|', ws.cell(last + 1, 2).value)
)PY";

class TableTotalsEdit : public interface_test::scratch_test {
protected:
    void SetUp() override {
        scratch_test::SetUp();
        write_package(file("sales.xlsx"), sales_package());
    }
    void TearDown() override {
        if (doc_) doc_release(doc_);
        scratch_test::TearDown();
    }
    void load() {
        if (doc_) doc_release(doc_);
        doc_ = doc_load(file("sales.xlsx").c_str());
        ASSERT_NE(doc_, nullptr) << message();
        ws_ = wb_get_sheet(doc_get_workbook(doc_), 0);
        td_ = ws_get_tabledef_by_name(ws_, "Sales");
        ASSERT_NE(td_, nullptr) << message();
    }
    std::string range() const {
        int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        td_range(td_, &r1, &c1, &r2, &c2);
        return std::to_string(r1) + "," + std::to_string(c1) + ":" + std::to_string(r2) + "," + std::to_string(c2);
    }
    // Each column's totals function, label and formula as the model holds them.
    std::string totals() const {
        const auto* worktable = static_cast<kiv::iWorksheet_impl*>(ws_)->get_worktable();
        const kiv::mta::tabledef_t* table = worktable->get_tabledef_manager().get_tabledef("Sales");
        std::string out = std::to_string(table->get_total_count());
        for (unsigned long i = 0; i < table->get_column_num(); ++i) {
            const kiv::mta::tabledef_column_t c = table->get_column(i);
            out += " " + std::to_string(td_totals_row_func(td_, static_cast<int>(i))) + "/" + c.totals_row_label +
                   "/" + c.totals_row_formula;
        }
        return out;
    }
    std::string openpyxl_view(const std::string& path) {
        const auto [status, output] = run_python(file("table.py"), table_script, path);
        EXPECT_EQ(status, 0) << output;
        return output;
    }

    kiv_document* doc_ = nullptr;
    kiv_worksheet* ws_ = nullptr;
    kiv_tabledef* td_ = nullptr;
};

// Deleting the totals row's sheet row, alone or with data rows or rows
// below, or a band shifted up over it, leaves the table without totals
// row: its last data row stays a data row, and no totals function, label
// or formula is left to land on it.
TEST_F(TableTotalsEdit, AnEditTakingTheTotalsRowLeavesTheTableWithoutOne) {
    struct case_t {
        const char* what;
        int (*edit)(kiv_worksheet*);
        const char* range;
        const char* column_a;  // A1..A8 after the edit
    };
    const case_t cases[] = {
        {"the totals row", [](kiv_worksheet* ws) { return ws_delete_row(ws, 6, 0); }, "1,1:5,3",
         "Item,a,b,c,d,None,below,None"},
        {"the last data row and the totals row", [](kiv_worksheet* ws) { return ws_delete_row(ws, 5, 6); },
         "1,1:4,3", "Item,a,b,c,None,below,None,None"},
        {"the totals row and the rows below", [](kiv_worksheet* ws) { return ws_delete_row(ws, 6, 9); },
         "1,1:5,3", "Item,a,b,c,d,None,None,None"},
        {"a band over the table shifted up over the totals row",
         [](kiv_worksheet* ws) { return ws_shift_range_up(ws, 1, 3, 7, 1); }, "1,1:5,3",
         "Item,a,b,c,d,None,below,None"},
        {"a wider band shifted up over a data row and the totals row",
         [](kiv_worksheet* ws) { return ws_shift_range_up(ws, 1, 5, 8, 3); }, "1,1:4,3",
         "Item,a,b,c,below,None,None,None"},
    };
    const bool openpyxl = have_openpyxl();
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(load());
        ASSERT_EQ(totals(), "1 0/Total/ 1// 5//MAX(Sales[Price])*2");
        ASSERT_EQ(c.edit(ws_), 1) << message();
        EXPECT_EQ(range(), c.range);
        EXPECT_EQ(totals(), "0 0// 0// 0//");
        // The last data row keeps its values; nothing is written under it.
        const int last = c.range[4] - '0';
        EXPECT_EQ(ws_contains_formula(ws_, last, 2), 0);
        EXPECT_EQ(ws_get_num(ws_, last, 2), last - 1);
        EXPECT_EQ(ws_cell_type(ws_, last + 1, 2), 0);
        const std::string path = file("edited.xlsx");
        ASSERT_EQ(doc_save(doc_, path.c_str()), 1) << message();
        if (openpyxl) {
            const std::string filter = std::string("A1:C") + c.range[4];
            EXPECT_EQ(openpyxl_view(path), filter + " None " + filter +
                                               " | Item:None:None:None Qty:None:None:None Price:None:None:None | " +
                                               c.column_a + " | None\n");
        }
    }

    // A totals row turned on again is a new one: the label Total and no
    // function of the row that went.
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_EQ(ws_delete_row(ws_, 6, 6), 1) << message();
    td_set_display_total(td_, 1);
    EXPECT_EQ(range(), "1,1:6,3");
    EXPECT_EQ(totals(), "1 0/Total/ 0// 0//");
    EXPECT_STREQ(ws_get_text(ws_, 6, 1), "Total");
    EXPECT_EQ(ws_cell_type(ws_, 6, 2), 0);
    EXPECT_EQ(ws_cell_type(ws_, 6, 3), 0);
    const std::string path = file("again.xlsx");
    ASSERT_EQ(doc_save(doc_, path.c_str()), 1) << message();
    if (!openpyxl) GTEST_SKIP() << "python3-openpyxl is not installed";
    EXPECT_EQ(openpyxl_view(path),
              "A1:C6 1 A1:C5 | Item:None:Total:None Qty:None:None:None Price:None:None:None | "
              "Item,a,b,c,d,Total,below,None | None\n");
}

// Edits that would take the header row or every data row, and a band that
// cuts the table, are refused: the table keeps its rows and its totals.
TEST_F(TableTotalsEdit, EditsTakingTheHeaderOrEveryDataRowAreRefused) {
    struct case_t {
        const char* what;
        int (*edit)(kiv_worksheet*);
        const char* message;
    };
    const case_t cases[] = {
        {"the header row", [](kiv_worksheet* ws) { return ws_delete_row(ws, 1, 1); },
         "The operation would delete table header."},
        {"a band shifted up over the header row", [](kiv_worksheet* ws) { return ws_shift_range_up(ws, 1, 3, 2, 1); },
         "The operation would delete table header."},
        {"every data row and the totals row", [](kiv_worksheet* ws) { return ws_delete_row(ws, 2, 6); },
         "The operation would delete all cells in a table."},
        {"every data row", [](kiv_worksheet* ws) { return ws_delete_row(ws, 2, 5); },
         "The operation would delete all cells in a table."},
        {"a band cutting the table", [](kiv_worksheet* ws) { return ws_shift_range_up(ws, 1, 2, 7, 1); },
         "The operation would move cells in a table."},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(load());
        EXPECT_EQ(c.edit(ws_), 0);
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(range(), "1,1:6,3");
        EXPECT_EQ(totals(), "1 0/Total/ 1// 5//MAX(Sales[Price])*2");
        EXPECT_STREQ(ws_get_text(ws_, 6, 1), "Total");
        EXPECT_STREQ(ws_get_formula_expr(ws_, 6, 2), "SUBTOTAL(109,Sales[Qty])");
    }
}

// A totals row takes the row below the table: a value, a formula or a merged
// area there is refused by td_set_display_total and td_set_totals_row_func
// alike, with a message naming the cell, and nothing changes (no row, no
// function, no label); formats alone do not count. A function kept while
// the row was hidden shows in its cell again, so the function and the cell
// agree.
TEST_F(TableTotalsEdit, ATotalsRowWritesOverNoData) {
    struct case_t {
        const char* what;
        void (*below)(kiv_worksheet*, kiv_workbook*);  // what stands under the table, in row 6
        const char* message;            // empty: the totals row is added
    };
    const case_t cases[] = {
        {"a value under the label", [](kiv_worksheet* ws, kiv_workbook*) { ASSERT_EQ(ws_set_num(ws, 6, 1, 999), 1); },
         "The totals row would write over cell A6, which holds a value."},
        {"a text under a function", [](kiv_worksheet* ws, kiv_workbook*) { ASSERT_EQ(ws_set_text(ws, 6, 2, "note"), 1); },
         "The totals row would write over cell B6, which holds a value."},
        {"a formula", [](kiv_worksheet* ws, kiv_workbook*) { ASSERT_EQ(ws_set_formula(ws, 6, 3, "B2*2"), 1); },
         "The totals row would write over cell C6, which holds a formula."},
        {"a merged area", [](kiv_worksheet* ws, kiv_workbook*) { ASSERT_EQ(ws_merge(ws, 6, 2, 7, 4), 1); },
         "The totals row would write over cell B6, which lies in the merged cells B6:D7."},
        {"formats alone",
         [](kiv_worksheet* ws, kiv_workbook* wb) {
             kiv_style* bold = wb_make_normal_style(wb);
             ASSERT_NE(bold, nullptr);
             style_set_bold(bold, 1);
             ws_set_range_style(ws, 6, 1, 6, 3, bold);
             style_release(bold);
         },
         ""},
        {"data beside the table", [](kiv_worksheet* ws, kiv_workbook*) { ASSERT_EQ(ws_set_num(ws, 6, 4, 5), 1); }, ""},
    };
    const std::string kept = "1 0/Total/ 1// 5//MAX(Sales[Price])*2";
    const bool openpyxl = have_openpyxl();
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(load());
        // Hidden, the row's values go and the columns keep their functions.
        td_set_display_total(td_, 0);
        ASSERT_EQ(range(), "1,1:5,3");
        ASSERT_EQ(totals(), "0" + kept.substr(1));
        ASSERT_EQ(ws_cell_type(ws_, 6, 2), 0);
        ASSERT_NO_FATAL_FAILURE(c.below(ws_, doc_get_workbook(doc_)));
        // Row 6 as the sheet holds it: each cell's type, number and formula.
        const auto row6 = [this] {
            std::string out;
            for (int col = 1; col <= 4; ++col) {
                const char* f = ws_get_formula_expr(ws_, 6, col);
                out += std::to_string(ws_cell_type(ws_, 6, col)) + ":" + std::to_string(ws_get_num(ws_, 6, col)) +
                       ":" + (f ? f : "") + " ";
            }
            return out + std::to_string(ws_merged_num(ws_));
        };
        const std::string before = row6();
        if (*c.message) {
            for (int by_function : {0, 1}) {
                SCOPED_TRACE(by_function ? "td_set_totals_row_func" : "td_set_display_total");
                kiv::add_msg("untouched");
                if (by_function)
                    td_set_totals_row_func(td_, 0, TOTALS_FUNC_COUNT);
                else
                    td_set_display_total(td_, 1);
                EXPECT_EQ(message(), c.message);
                EXPECT_EQ(range(), "1,1:5,3");
                EXPECT_EQ(totals(), "0" + kept.substr(1));
                EXPECT_EQ(row6(), before);
            }
            continue;
        }
        td_set_display_total(td_, 1);
        EXPECT_EQ(range(), "1,1:6,3") << message();
        EXPECT_EQ(totals(), kept);
        EXPECT_STREQ(ws_get_text(ws_, 6, 1), "Total");
        EXPECT_STREQ(ws_get_formula_expr(ws_, 6, 2), "SUBTOTAL(109,Sales[Qty])");
        EXPECT_STREQ(ws_get_formula_expr(ws_, 6, 3), "MAX(Sales[Price])*2");
        const std::string path = file("shown.xlsx");
        ASSERT_EQ(doc_save(doc_, path.c_str()), 1) << message();
        if (openpyxl) {
            EXPECT_EQ(openpyxl_view(path),
                      "A1:C6 1 A1:C5 | Item:None:Total:None Qty:sum:None:None Price:custom:None:MAX(Sales[Price])*2 | "
                      "Item,a,b,c,d,Total,None,below | None\n");
        }
    }
}

// A function whose formula a cell does not take (a loaded table's display
// name that no formula can name) changes nothing: on a table with a totals
// row the column keeps its function and its cell, and on one without, no
// row is added.
TEST_F(TableTotalsEdit, AFunctionWhoseFormulaIsRefusedChangesNothing) {
    entry_list package = sales_package();
    for (auto& [name, bytes] : package)
        if (name == "xl/tables/table1.xml") bytes.replace(bytes.find("displayName=\"Sales\""), 19, "displayName=\"1Sales\"");
    write_package(file("sales.xlsx"), package);
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_STREQ(td_display_name(td_), "1Sales");
    const std::string before = totals();
    ASSERT_EQ(before, "1 0/Total/ 1// 5//MAX(Sales[Price])*2");
    const std::string refused = "Invalid formula: '1Sales[Price]' at position 14 is neither a number nor a name.";
    td_set_totals_row_func(td_, 2, TOTALS_FUNC_SUM);
    EXPECT_EQ(message(), refused);
    EXPECT_EQ(totals(), before);
    EXPECT_STREQ(ws_get_formula_expr(ws_, 6, 3), "MAX(Sales[Price])*2");

    td_set_display_total(td_, 0);
    ASSERT_EQ(range(), "1,1:5,3");
    kiv::add_msg("untouched");
    td_set_totals_row_func(td_, 2, TOTALS_FUNC_SUM);
    EXPECT_EQ(message(), refused);
    EXPECT_EQ(range(), "1,1:5,3");
    EXPECT_EQ(totals(), "0" + before.substr(1));
    EXPECT_EQ(ws_cell_type(ws_, 6, 1), 0);
}

// Hiding and showing the totals row again, the columns' functions and their
// cells agree; a function set on a table without totals row adds the row
// and writes the functions the columns hold.
TEST_F(TableTotalsEdit, FunctionsAndTotalsCellsAgreeAfterHidingAndShowing) {
    ASSERT_NO_FATAL_FAILURE(load());
    td_set_display_total(td_, 0);
    td_set_totals_row_func(td_, 0, TOTALS_FUNC_COUNT);
    EXPECT_EQ(range(), "1,1:6,3") << message();
    EXPECT_EQ(totals(), "1 3/Total/ 1// 5//MAX(Sales[Price])*2");
    EXPECT_STREQ(ws_get_formula_expr(ws_, 6, 1), "SUBTOTAL(103,Sales[Item])");
    EXPECT_STREQ(ws_get_formula_expr(ws_, 6, 2), "SUBTOTAL(109,Sales[Qty])");
    EXPECT_STREQ(ws_get_formula_expr(ws_, 6, 3), "MAX(Sales[Price])*2");
    // A function set while the row is hidden shows the row again, with
    // every column's function in its cell.
    td_set_display_total(td_, 0);
    td_set_totals_row_func(td_, 2, TOTALS_FUNC_MAX);
    EXPECT_EQ(range(), "1,1:6,3") << message();
    EXPECT_EQ(totals(), "1 3/Total/ 1// 7//");
    EXPECT_STREQ(ws_get_formula_expr(ws_, 6, 3), "SUBTOTAL(104,Sales[Price])");
    const std::string path = file("agree.xlsx");
    ASSERT_EQ(doc_save(doc_, path.c_str()), 1) << message();
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    constexpr const char* script = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
t = ws.tables['Sales']
print(t.ref, [c.totalsRowFunction for c in t.tableColumns], [ws.cell(6, c).value for c in range(1, 4)])
)PY";
    const auto [status, output] = run_python(file("agree.py"), script, path);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output, "A1:C6 ['count', 'sum', 'max'] ['=SUBTOTAL(103,Sales[Item])', '=SUBTOTAL(109,Sales[Qty])', "
                      "'=SUBTOTAL(104,Sales[Price])']\n");
}

}  // namespace table_totals_edit

namespace table_totals_edit {

// Custom keeps a formula: the column's totals formula or the one its totals
// cell holds. A column with neither would leave totalsRowFunction="custom"
// with nothing to compute: refused with a message naming the column and its
// cell, and nothing changes, with the totals row shown or hidden.
TEST_F(TableTotalsEdit, ACustomFunctionWithoutAFormulaIsRefused) {
    ASSERT_NO_FATAL_FAILURE(load());
    // Item's totals cell holds the label, Qty's its SUBTOTAL: custom keeps
    // Qty's formula, and Price's own.
    td_set_totals_row_func(td_, 1, TOTALS_FUNC_CUSTOM);
    EXPECT_EQ(totals(), "1 0/Total/ 5//SUBTOTAL(109,Sales[Qty]) 5//MAX(Sales[Price])*2");
    const std::string before = totals();
    td_set_totals_row_func(td_, 0, TOTALS_FUNC_CUSTOM);
    EXPECT_EQ(message(), "A custom totals function keeps the formula of its totals cell: column Item of table Sales "
                         "has none (cell A6).");
    EXPECT_EQ(totals(), before);
    EXPECT_STREQ(ws_get_formula_expr(ws_, 6, 1), nullptr);

    // Hidden, the row is not added for it.
    td_set_display_total(td_, 0);
    ASSERT_EQ(range(), "1,1:5,3");
    td_set_totals_row_func(td_, 0, TOTALS_FUNC_CUSTOM);
    EXPECT_EQ(message(), "A custom totals function keeps the formula of its totals cell: column Item of table Sales "
                         "has none (cell A6).");
    EXPECT_EQ(range(), "1,1:5,3");
    EXPECT_EQ(totals(), "0" + before.substr(1));
    // A column that keeps its formula takes custom while hidden, and shows it.
    td_set_totals_row_func(td_, 2, TOTALS_FUNC_CUSTOM);
    EXPECT_EQ(range(), "1,1:6,3") << message();
    EXPECT_STREQ(ws_get_formula_expr(ws_, 6, 3), "MAX(Sales[Price])*2");
}

}  // namespace table_totals_edit
