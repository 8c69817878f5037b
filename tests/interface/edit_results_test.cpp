// Row, column and band edits through the C functions drop the results of
// the formulas whose inputs they change (a name or table they resize, a
// range across a band's border, a position), in memory and in the saved
// file, which then asks the program opening it to calculate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "interface_fixture.h"
#include "python_runner.h"

namespace edit_results {

// Builds a three-sheet workbook whose formulas carry results set by hand, saves and reloads it,
// then edits rows and ranges and checks which results survive. loaded() supplies the document and
// its caller releases it; formula() stores a formula with its number, and has_result() tells
// whether a cell still has one. The test makes one edit per sheet, checking memory after each,
// then saves once and looks for the same outcome in the sheets' XML and, where openpyxl is
// installed, through Python.
class EditResults : public interface_test::scratch_test {
protected:
    // A workbook whose formulas hold results, saved and loaded again so
    // that the results are the file's.
    kiv_document* loaded() {
        kiv_document* doc = create_document();
        kiv_workbook* wb = doc_get_workbook(doc);
        kiv_worksheet* data = wb_add_worksheet(wb, "Data");
        for (int row = 1; row <= 10; ++row) ws_set_num(data, row, 1, row);
        EXPECT_TRUE(wb_set_defined_name(wb, "Nm", "Data!$A$1:$A$10", nullptr)) << run_msg();
        // 55 is 1+2+...+10. B2 reads the name only through B1, so its 110 can go stale only by way
        // of B1's result.
        formula(data, 1, 2, "SUM(Nm)", 55);
        formula(data, 2, 2, "B1*2", 110);
        // ROW(A5) depends on where A5 stands, not on what it holds, so only a move of the
        // reference changes its result.
        formula(data, 5, 3, "ROW(A5)", 5);
        // T over A1:B5 with Qty and Amt.
        kiv_worksheet* tab = wb_add_worksheet(wb, "Tab");
        ws_set_text(tab, 1, 1, "Qty");
        ws_set_text(tab, 1, 2, "Amt");
        // Rows 2 to 5 under the header; 10+20+30+80 gives the 140 stored in D1.
        const double amounts[] = {10, 20, 30, 80};
        for (int i = 0; i < 4; ++i) {
            ws_set_num(tab, i + 2, 1, i + 1);
            ws_set_num(tab, i + 2, 2, amounts[i]);
        }
        EXPECT_NE(ws_add_tabledef(tab, "T", 1, 1, 5, 2), nullptr) << run_msg();
        formula(tab, 1, 4, "SUM(T[Amt])", 140);
        // E1 = SUM(A1:B3) over 1..6.
        kiv_worksheet* band = wb_add_worksheet(wb, "Band");
        for (int row = 1; row <= 3; ++row) {
            ws_set_num(band, row, 1, row);
            ws_set_num(band, row, 2, row + 3);
        }
        formula(band, 1, 5, "SUM(A1:B3)", 21);
        formula(band, 2, 5, "SUM(A1:A3)", 6);
        const std::string first = file("first.xlsx");
        EXPECT_TRUE(doc_save(doc, first.c_str())) << run_msg();
        doc_release(doc);
        return load_document(first.c_str());
    }

    // The formula goes in first, since the number is stored as the result of the formula already
    // in the cell. A failed ASSERT leaves only this helper, so the caller runs on.
    static void formula(kiv_worksheet* ws, int row, int col, const char* text, double result) {
        ASSERT_TRUE(ws_set_formula(ws, row, col, text)) << run_msg();
        ASSERT_TRUE(ws_set_formula_num(ws, row, col, result)) << run_msg();
    }

    // Whether the formula cell holds a number; without one, ws_get_num
    // leaves the uncalculated message.
    static bool has_result(kiv_worksheet* ws, int row, int col) {
        // Both signs are needed: a nonzero value counts as a result even if the message is one
        // left by an earlier call. The results loaded() stores are all nonzero, so a 0 here is not
        // one of them.
        const double value = ws_get_num(ws, row, col);
        const std::string message = run_msg();
        if (message.find("has not been calculated") != std::string::npos && value == 0.0) return false;
        return true;
    }
};

TEST_F(EditResults, EditsDropTheResultsTheyMakeStaleInMemoryAndInTheSavedFile) {
    kiv_document* doc = loaded();
    if (!doc) SKIP_WHILE_XLSX_MISSING();
    ASSERT_NE(doc, nullptr) << run_msg();
    kiv_workbook* wb = doc_get_workbook(doc);
    kiv_worksheet* data = wb_get_sheet(wb, 0);
    kiv_worksheet* tab = wb_get_sheet(wb, 1);
    kiv_worksheet* band = wb_get_sheet(wb, 2);
    ASSERT_TRUE(has_result(data, 1, 2));
    EXPECT_EQ(ws_get_num(data, 1, 2), 55);
    ASSERT_TRUE(has_result(tab, 1, 4));
    ASSERT_TRUE(has_result(band, 1, 5));

    // Row 3 lies inside Nm, which shrinks to nine rows and would now sum to 52. C5 moves up to C4
    // and its reference becomes A4, so the old 5 is wrong too.
    ASSERT_TRUE(ws_delete_row(data, 3, 3)) << run_msg();
    EXPECT_STREQ(wb_get_defined_name_expr(wb, 0), "Data!$A$1:$A$9");
    EXPECT_FALSE(has_result(data, 1, 2));
    EXPECT_FALSE(has_result(data, 2, 2));
    EXPECT_STREQ(ws_get_formula_expr(data, 4, 3), "ROW(A4)");
    EXPECT_FALSE(has_result(data, 4, 3));

    // Takes the table's row with Amt 20, so SUM(T[Amt]) would be 120 though its text needs no
    // change.
    ASSERT_TRUE(ws_delete_row(tab, 3, 3)) << run_msg();
    EXPECT_FALSE(has_result(tab, 1, 4));

    // The shift moves cells of column B only, part of A1:B3, so the reference in E1 keeps its text
    // while the cells under it change.
    ASSERT_TRUE(ws_shift_range_down(band, 2, 2, 1, 3)) << run_msg();
    EXPECT_STREQ(ws_get_formula_expr(band, 1, 5), "SUM(A1:B3)");
    EXPECT_FALSE(has_result(band, 1, 5));
    EXPECT_TRUE(has_result(band, 2, 5));  // column A stayed
    EXPECT_EQ(ws_get_num(band, 2, 5), 6);

    const std::string saved = file("saved.xlsx");
    ASSERT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
    doc_release(doc);

    const std::string workbook = interface_test::package_entry(saved, "xl/workbook.xml");
    // This attribute makes a spreadsheet program recalculate on opening, which fills in the cells
    // saved without a value.
    EXPECT_NE(workbook.find("fullCalcOnLoad=\"1\""), std::string::npos) << workbook;
    // Each formula cell of the saved sheets with its value element, if any.
    const auto cells = [&saved](const char* part) {
        // The optional value group matches formula cells with or without a result, which proves
        // that the empty lists from with_value below are not due to missing formulas.
        return interface_test::regex_groups(interface_test::package_entry(saved, part),
                                            "<c r=\"([A-Z]+[0-9]+)\"[^>]*><f>[^<]*</f>(?:<v>)?");
    };
    const auto with_value = [&saved](const char* part) {
        return interface_test::regex_groups(interface_test::package_entry(saved, part),
                                            "<c r=\"([A-Z]+[0-9]+)\"[^>]*><f>[^<]*</f><v>");
    };
    EXPECT_EQ(cells("xl/worksheets/sheet1.xml"), (std::vector<std::string>{"B1", "B2", "C4"}));
    EXPECT_TRUE(with_value("xl/worksheets/sheet1.xml").empty());
    EXPECT_EQ(cells("xl/worksheets/sheet2.xml"), (std::vector<std::string>{"D1"}));
    EXPECT_TRUE(with_value("xl/worksheets/sheet2.xml").empty());
    EXPECT_EQ(with_value("xl/worksheets/sheet3.xml"), (std::vector<std::string>{"E2"}));

    if (test_python::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) {
        GTEST_SKIP() << "python3-openpyxl is not installed";
    }
    const std::string script = write("read.py",
                                     "import sys, openpyxl\n"
                                     "wb = openpyxl.load_workbook(sys.argv[1])\n"
                                     "print(wb['Data']['B1'].value, wb['Data']['C4'].value, wb['Tab']['D1'].value,\n"
                                     "      wb['Band']['E1'].value, wb.defined_names['Nm'].attr_text)\n");
    const std::string out = file("read.txt");
    ASSERT_EQ(test_python::system("/usr/bin/python3 " + script + " " + saved + " > " + out), 0);
    // openpyxl returns formulas as text with a leading "=" unless asked for cached values, while
    // the name's attr_text comes without one.
    EXPECT_EQ(interface_test::read_file(out), "=SUM(Nm) =ROW(A4) =SUM(T[Amt]) =SUM(A1:B3) Data!$A$1:$A$9\n");
}

}  // namespace edit_results
