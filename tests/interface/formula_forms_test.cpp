// Formula forms through the C functions: texts that are no formula are
// refused; 3-D references read a span of sheets that follows renames,
// deletions, insertions and moves of sheets and writes into any of them; a
// table's name alone reads its data rows and follows the table; a range read
// for one value makes the result depend on where the formula stands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "interface_fixture.h"
#include "python_runner.h"

namespace formula_forms {

class FormulaForms : public interface_test::c_document_test {
protected:
    kiv_worksheet* sheet(const char* name) {
        kiv_worksheet* ws = wb_add_worksheet(wb_, name);
        EXPECT_NE(ws, nullptr) << run_msg();
        return ws;
    }
    static void formula(kiv_worksheet* ws, int row, int col, const char* text, double result) {
        ASSERT_TRUE(ws_set_formula(ws, row, col, text)) << text << ": " << run_msg();
        ASSERT_TRUE(ws_set_formula_num(ws, row, col, result)) << run_msg();
    }
    // Whether the formula cell holds its result (-1: none, or no formula).
    static bool has_result(kiv_worksheet* ws, int row, int col) { return ws_cell_type(ws, row, col) != -1; }
    // Saves and loads the document back; false when the package layer is missing.
    bool reload() {
        const std::string path = file("reloaded.xlsx");
        if (!doc_save(doc_, path.c_str())) return false;
        doc_release(doc_);
        doc_ = load_document(path.c_str());
        EXPECT_NE(doc_, nullptr) << run_msg();
        wb_ = doc_ ? doc_get_workbook(doc_) : nullptr;
        return doc_ != nullptr;
    }
};

TEST_F(FormulaForms, TextsThatAreNoFormulaAreRefused) {
    kiv_worksheet* ws = sheet("Sheet1");
    for (const char* bad : {"SUM(", "1+", ")(", "SUM(A1:A3"}) {
        EXPECT_EQ(ws_set_formula(ws, 1, 1, bad), 0) << bad;
        EXPECT_EQ(std::string(run_msg()).rfind("Invalid formula: ", 0), 0u) << run_msg();
        EXPECT_EQ(ws_contains_formula(ws, 1, 1), 0) << bad;
    }
    ASSERT_TRUE(ws_set_formula(ws, 1, 1, "=SUM(A2:A3)")) << run_msg();
    EXPECT_EQ(ws_set_formula(ws, 1, 1, "SUM(A2:A3"), 0);
    EXPECT_EQ(text(ws, 1, 1), "SUM(A2:A3)");  // a refusal leaves the cell as it was
    ASSERT_TRUE(ws_set_formula(ws, 2, 1, "@B1:B3+C1#")) << run_msg();
    EXPECT_EQ(text(ws, 2, 1), "B1:B3+_xlfn.ANCHORARRAY(C1)");
}

// Sheets Calc, Jan, Feb, Mar, Apr; B2 holds 1, 2, 3 and 100 on the last four.
class ThreeD : public FormulaForms {
protected:
    void SetUp() override {
        FormulaForms::SetUp();
        calc_ = sheet("Calc");
        const char* months[] = {"Jan", "Feb", "Mar", "Apr"};
        const double values[] = {1, 2, 3, 100};
        for (int i = 0; i < 4; ++i) {
            month_[i] = sheet(months[i]);
            ws_set_num(month_[i], 2, 2, values[i]);
            ws_set_num(month_[i], 3, 2, 10 * values[i]);
        }
        formula(calc_, 1, 1, "SUM(Jan:Mar!B2)", 6);
        formula(calc_, 2, 1, "SUM('Jan:Mar'!$B$2:$B$3)", 66);
        formula(calc_, 3, 1, "A1*2", 12);
        formula(calc_, 4, 1, "SUM(Apr!B2)", 100);
    }

    kiv_worksheet* calc_ = nullptr;
    kiv_worksheet* month_[4] = {};
};

TEST_F(ThreeD, WritesInTheSpanDropTheResultsThatReadIt) {
    EXPECT_EQ(text(calc_, 2, 1), "SUM('Jan:Mar'!$B$2:$B$3)");
    ws_set_num(month_[3], 2, 2, 7);  // Apr: outside the span
    EXPECT_TRUE(has_result(calc_, 1, 1));
    EXPECT_FALSE(has_result(calc_, 4, 1));
    ws_set_num(month_[1], 2, 2, 5);  // Feb: inside
    EXPECT_FALSE(has_result(calc_, 1, 1));
    EXPECT_FALSE(has_result(calc_, 2, 1));
    EXPECT_FALSE(has_result(calc_, 3, 1));  // reads A1
    formula(calc_, 1, 1, "SUM(Jan:Mar!B2)", 9);
    // The references are read again from the saved file.
    if (!reload()) SKIP_WHILE_XLSX_MISSING();
    calc_ = wb_get_sheet(wb_, 0);
    EXPECT_EQ(text(calc_, 1, 1), "SUM(Jan:Mar!B2)");
    ASSERT_TRUE(has_result(calc_, 1, 1));
    ws_set_num(wb_get_sheet(wb_, 3), 2, 2, 4);  // Mar
    EXPECT_FALSE(has_result(calc_, 1, 1));
}

TEST_F(ThreeD, RenamesRewriteTheEndsOfTheSpan) {
    wb_rename_sheet(wb_, 1, "Start X");
    EXPECT_EQ(text(calc_, 1, 1), "SUM('Start X:Mar'!B2)");
    wb_rename_sheet(wb_, 2, "Middle");  // Feb
    EXPECT_EQ(text(calc_, 1, 1), "SUM('Start X:Mar'!B2)");
    wb_rename_sheet(wb_, 3, "End");
    EXPECT_EQ(text(calc_, 2, 1), "SUM('Start X:End'!$B$2:$B$3)");
    EXPECT_TRUE(has_result(calc_, 1, 1));  // the same cells
}

TEST_F(ThreeD, DeletedEndsMoveInwardAndAGoneSpanIsRef) {
    wb_delete_sheet(wb_, 2);  // Feb, inside: the text stays, the sheets read change
    EXPECT_EQ(text(calc_, 1, 1), "SUM(Jan:Mar!B2)");
    EXPECT_FALSE(has_result(calc_, 1, 1));
    EXPECT_FALSE(has_result(calc_, 3, 1));
    EXPECT_TRUE(has_result(calc_, 4, 1));
    wb_delete_sheet(wb_, 1);  // Jan
    EXPECT_EQ(text(calc_, 1, 1), "SUM(Mar!B2)");
    EXPECT_EQ(text(calc_, 2, 1), "SUM(Mar!$B$2:$B$3)");
    formula(calc_, 1, 1, text(calc_, 1, 1).c_str(), 3);
    ws_set_num(wb_get_sheet(wb_, 1), 2, 2, 30);  // Mar
    EXPECT_FALSE(has_result(calc_, 1, 1));
    wb_delete_sheet(wb_, 1);
    EXPECT_EQ(text(calc_, 1, 1), "SUM(#REF!)");
}

TEST_F(ThreeD, TheSpanEndsOnWhateverSheetsStandBetween) {
    ASSERT_NE(wb_insert_worksheet(wb_, 5, "After"), nullptr);  // after Apr: outside
    EXPECT_TRUE(has_result(calc_, 1, 1));
    ASSERT_NE(wb_insert_worksheet(wb_, 2, "Inside"), nullptr);  // between Jan and Feb
    EXPECT_FALSE(has_result(calc_, 1, 1));
    formula(calc_, 1, 1, "SUM(Jan:Mar!B2)", 6);
    ws_set_num(wb_get_sheet(wb_, 2), 2, 2, 1);  // a cell of the new sheet is read
    EXPECT_FALSE(has_result(calc_, 1, 1));
    formula(calc_, 1, 1, "SUM(Jan:Mar!B2)", 7);
    wb_shift_sheet(wb_, 5, 2);  // Apr goes before Jan: still outside
    EXPECT_TRUE(has_result(calc_, 1, 1));
    wb_shift_sheet(wb_, 1, 4);  // and then between Inside and Feb
    EXPECT_FALSE(has_result(calc_, 1, 1));
    formula(calc_, 1, 1, "SUM(Jan:Mar!B2)", 107);
    ws_set_num(wb_get_sheet(wb_, 3), 2, 2, 1);
    EXPECT_FALSE(has_result(calc_, 1, 1));
}

// As LibreOffice does: an edit of one sheet of the span moves none of the
// reference's cells, but resizes a range it cuts or falls inside.
TEST_F(ThreeD, RowEditsOnOneSheetOfTheSpan) {
    ASSERT_TRUE(ws_insert_row(month_[1], 1, 1));
    EXPECT_EQ(text(calc_, 1, 1), "SUM(Jan:Mar!B2)");
    EXPECT_EQ(text(calc_, 2, 1), "SUM('Jan:Mar'!$B$2:$B$3)");
    EXPECT_FALSE(has_result(calc_, 1, 1));  // Feb's B2 is another cell now
    ASSERT_TRUE(ws_insert_row(month_[1], 3, 2));
    EXPECT_EQ(text(calc_, 2, 1), "SUM(Jan:Mar!$B$2:$B$5)");
    ASSERT_TRUE(ws_delete_row(month_[2], 2, 2));  // Mar
    EXPECT_EQ(text(calc_, 1, 1), "SUM(#REF!)");
    EXPECT_EQ(text(calc_, 2, 1), "SUM(Jan:Mar!$B$2:$B$4)");
    formula(calc_, 2, 1, text(calc_, 2, 1).c_str(), 1);
    ASSERT_TRUE(ws_insert_row(month_[3], 1, 1));  // Apr: outside the span
    EXPECT_TRUE(has_result(calc_, 2, 1));
    ASSERT_TRUE(ws_insert_col(calc_, 1, 1));  // the formulas' own sheet, outside the span
    EXPECT_EQ(text(calc_, 2, 2), "SUM(Jan:Mar!$B$2:$B$4)");
    EXPECT_TRUE(has_result(calc_, 2, 2));
}

// The same for columns, on the span's first sheet: a range the deleted
// column cuts shrinks, one it holds whole becomes #REF!.
TEST_F(ThreeD, ColumnEditsOnOneSheetOfTheSpan) {
    formula(calc_, 5, 1, "SUM(Jan:Mar!B2:C3)", 66);
    ASSERT_TRUE(ws_insert_col(month_[0], 1, 1));  // Jan
    EXPECT_EQ(text(calc_, 1, 1), "SUM(Jan:Mar!B2)");
    EXPECT_EQ(text(calc_, 5, 1), "SUM(Jan:Mar!B2:C3)");
    EXPECT_FALSE(has_result(calc_, 1, 1));
    EXPECT_FALSE(has_result(calc_, 5, 1));
    ASSERT_TRUE(ws_delete_col(month_[0], 1, 0));
    ASSERT_TRUE(ws_delete_col(month_[0], 2, 0));  // Jan's column B
    EXPECT_EQ(text(calc_, 1, 1), "SUM(#REF!)");
    EXPECT_EQ(text(calc_, 2, 1), "SUM(#REF!)");
    EXPECT_EQ(text(calc_, 5, 1), "SUM(Jan:Mar!B2:B3)");
}

// Sheets S1, S2, S3 and Calc, the first three named like cells: A1 holds 1,
// 2, 3 and A2 10, 20, 30 on them. S1:S3!A1 written without quotes is the
// span of the three sheets, as LibreOffice reads it, and is stored quoted.
class CellLikeSpan : public FormulaForms {
protected:
    void SetUp() override {
        FormulaForms::SetUp();
        for (int i = 0; i < 3; ++i) {
            s_[i] = sheet(("S" + std::to_string(i + 1)).c_str());
            ws_set_num(s_[i], 1, 1, i + 1);
            ws_set_num(s_[i], 2, 1, 10 * (i + 1));
        }
        calc_ = sheet("Calc");
        formula(s_[0], 1, 2, "SUM(S1:S3!A1)", 6);  // on the span's sheets too
        formula(s_[2], 1, 2, "SUM(S1:S3!A2)", 60);
        formula(calc_, 1, 1, "=SUM(S1:S3!A1)", 6);
        formula(calc_, 2, 1, "S2!A1*2", 4);
    }
    std::vector<std::string> texts() {
        return {text(s_[0], 1, 2), text(s_[2], 1, 2), text(calc_, 1, 1), text(calc_, 2, 1)};
    }
    std::vector<bool> results() {
        return {has_result(s_[0], 1, 2), has_result(s_[2], 1, 2), has_result(calc_, 1, 1), has_result(calc_, 2, 1)};
    }
    void set_results() {
        formula(s_[0], 1, 2, text(s_[0], 1, 2).c_str(), 0);
        formula(s_[2], 1, 2, text(s_[2], 1, 2).c_str(), 0);
        formula(calc_, 1, 1, text(calc_, 1, 1).c_str(), 0);
        formula(calc_, 2, 1, text(calc_, 2, 1).c_str(), 0);
    }

    kiv_worksheet* s_[3] = {};
    kiv_worksheet* calc_ = nullptr;
};

using texts_t = std::vector<std::string>;
using results_t = std::vector<bool>;

TEST_F(CellLikeSpan, ReadsEverySheetOfTheSpanAndIsSavedQuoted) {
    const texts_t quoted{"SUM('S1:S3'!A1)", "SUM('S1:S3'!A2)", "SUM('S1:S3'!A1)", "'S2'!A1*2"};
    EXPECT_EQ(texts(), quoted);
    ws_set_num(s_[1], 1, 1, 5);  // S2's A1: the middle sheet
    EXPECT_EQ(results(), (results_t{false, true, false, false}));
    set_results();
    if (!reload()) SKIP_WHILE_XLSX_MISSING();
    for (int i = 0; i < 3; ++i) s_[i] = wb_get_sheet(wb_, i);
    calc_ = wb_get_sheet(wb_, 3);
    EXPECT_EQ(texts(), quoted);
    EXPECT_EQ(results(), (results_t{true, true, true, true}));
    ws_set_num(s_[2], 2, 1, 7);  // S3's A2
    EXPECT_EQ(results(), (results_t{true, false, true, true}));
}

TEST_F(CellLikeSpan, RenamesAndDeletionsOfItsSheetsRewriteIt) {
    wb_rename_sheet(wb_, 2, "Q");
    EXPECT_EQ(texts(), (texts_t{"SUM('S1:Q'!A1)", "SUM('S1:Q'!A2)", "SUM('S1:Q'!A1)", "'S2'!A1*2"}));
    EXPECT_EQ(results(), (results_t{true, true, true, true}));  // the same cells
    wb_rename_sheet(wb_, 0, "A1");
    wb_rename_sheet(wb_, 1, "Mid");
    EXPECT_EQ(texts(), (texts_t{"SUM('A1:Q'!A1)", "SUM('A1:Q'!A2)", "SUM('A1:Q'!A1)", "Mid!A1*2"}));
    wb_delete_sheet(wb_, 2);  // Q, the span's last: the span ends on the sheet before
    EXPECT_EQ(text(s_[0], 1, 2), "SUM('A1:Mid'!A1)");
    EXPECT_EQ(text(calc_, 1, 1), "SUM('A1:Mid'!A1)");
    EXPECT_FALSE(has_result(s_[0], 1, 2));
    EXPECT_FALSE(has_result(calc_, 1, 1));
    EXPECT_TRUE(has_result(calc_, 2, 1));
}

// As LibreOffice does: an edit of the middle sheet moves none of the
// span's cells, but drops the results that read its cells.
TEST_F(CellLikeSpan, RowEditsOfTheMiddleSheetDropTheResultsThatReadIt) {
    ASSERT_TRUE(ws_insert_row(s_[1], 1, 1));
    EXPECT_EQ(texts(), (texts_t{"SUM('S1:S3'!A1)", "SUM('S1:S3'!A2)", "SUM('S1:S3'!A1)", "'S2'!A2*2"}));
    EXPECT_EQ(results(), (results_t{false, false, false, true}));
    set_results();
    ASSERT_TRUE(ws_delete_row(s_[1], 3, 3));
    EXPECT_EQ(texts(), (texts_t{"SUM('S1:S3'!A1)", "SUM('S1:S3'!A2)", "SUM('S1:S3'!A1)", "'S2'!A2*2"}));
    EXPECT_EQ(results(), (results_t{true, true, true, true}));  // no cell read moved
    ASSERT_TRUE(ws_delete_row(s_[1], 1, 1));
    EXPECT_EQ(texts(), (texts_t{"SUM(#REF!)", "SUM('S1:S3'!A2)", "SUM(#REF!)", "'S2'!A1*2"}));
    EXPECT_EQ(results(), (results_t{false, false, false, true}));
}

// Moves keep what formulas name; a span reads the sheets between its ends.
TEST_F(CellLikeSpan, SheetMovesKeepTheSheetsFormulasName) {
    wb_shift_sheet(wb_, 3, 1);  // Calc first: outside the span
    EXPECT_EQ(texts(), (texts_t{"SUM('S1:S3'!A1)", "SUM('S1:S3'!A2)", "SUM('S1:S3'!A1)", "'S2'!A1*2"}));
    EXPECT_EQ(results(), (results_t{true, true, true, true}));
    wb_shift_sheet(wb_, 2, 4);  // S2 last: out of the span
    EXPECT_EQ(std::string(wb_sheet_name(wb_, 3)), "S2");
    EXPECT_EQ(results(), (results_t{false, false, false, true}));
    set_results();
    ws_set_num(s_[1], 1, 1, 9);  // S2, outside the span now
    EXPECT_EQ(results(), (results_t{true, true, true, false}));
    ws_set_num(s_[0], 1, 1, 9);
    EXPECT_EQ(results(), (results_t{false, true, false, false}));
}

// Sheet Data: table Tx over A1:B4 (Qty 1, 2, 3; Amt 10, 20, 30).
class BareTables : public FormulaForms {
protected:
    void SetUp() override {
        FormulaForms::SetUp();
        data_ = sheet("Data");
        calc_ = sheet("Calc");
        ws_set_text(data_, 1, 1, "Qty");
        ws_set_text(data_, 1, 2, "Amt");
        for (int row = 2; row <= 4; ++row) {
            ws_set_num(data_, row, 1, row - 1);
            ws_set_num(data_, row, 2, 10 * (row - 1));
        }
        ASSERT_NE(ws_add_tabledef(data_, "Tx", 1, 1, 4, 2), nullptr) << run_msg();
        formula(calc_, 1, 1, "ROWS(Tx)", 3);
        formula(calc_, 2, 1, "SUM(Tx)", 66);
        formula(calc_, 3, 1, "COUNTA(Tx[#All])+ROWS(tx)", 11);
        formula(data_, 6, 1, "SUM(Tx[Qty])+Tx", 6);
    }

    kiv_worksheet* data_ = nullptr;
    kiv_worksheet* calc_ = nullptr;
};

TEST_F(BareTables, ATablesNameAloneReadsItsDataRows) {
    ws_set_num(data_, 6, 3, 1);  // outside the table
    EXPECT_TRUE(has_result(calc_, 2, 1));
    ws_set_num(data_, 3, 2, 25);
    EXPECT_FALSE(has_result(calc_, 2, 1));
    EXPECT_FALSE(has_result(calc_, 3, 1));
}

TEST_F(BareTables, TheNameFollowsTheTable) {
    ASSERT_TRUE(ws_set_tabledef_name(data_, 0, "Sales")) << run_msg();
    EXPECT_EQ(text(calc_, 1, 1), "ROWS(Sales)");
    EXPECT_EQ(text(calc_, 3, 1), "COUNTA(Sales[#All])+ROWS(Sales)");
    EXPECT_EQ(text(data_, 6, 1), "SUM(Sales[Qty])+Sales");
    if (!reload()) SKIP_WHILE_XLSX_MISSING();
    calc_ = wb_get_sheet(wb_, 1);
    EXPECT_EQ(text(calc_, 2, 1), "SUM(Sales)");
    ASSERT_TRUE(ws_delete_tabledef(wb_get_sheet(wb_, 0), "Sales"));
    EXPECT_EQ(text(calc_, 1, 1), "ROWS(#REF!)");
    EXPECT_EQ(text(calc_, 3, 1), "COUNTA(#REF!)+ROWS(#REF!)");
    EXPECT_FALSE(has_result(calc_, 3, 1));
}

TEST_F(BareTables, DeletingItsSheetLeavesRef) {
    wb_delete_sheet(wb_, 0);
    EXPECT_EQ(text(calc_, 2, 1), "SUM(#REF!)");
    EXPECT_EQ(text(calc_, 3, 1), "COUNTA(#REF!)+ROWS(#REF!)");
    EXPECT_FALSE(has_result(calc_, 2, 1));
}

// A file may hold a defined name and a table of one name, as no program
// makes them: the table is meant, as the reference application reads it.
TEST_F(BareTables, ATableOutranksADefinedNameOfItsName) {
    ASSERT_TRUE(wb_set_defined_name(wb_, "Zz", "Calc!$D$1", nullptr)) << run_msg();
    const std::string saved = file("both.xlsx");
    if (!doc_save(doc_, saved.c_str())) SKIP_WHILE_XLSX_MISSING();
    const std::string script = write("rename.py",
                                     "import sys, zipfile\n"
                                     "src, dst = sys.argv[1], sys.argv[2]\n"
                                     "with zipfile.ZipFile(src) as a, zipfile.ZipFile(dst, 'w') as b:\n"
                                     "    for i in a.infolist():\n"
                                     "        data = a.read(i.filename)\n"
                                     "        if i.filename == 'xl/workbook.xml':\n"
                                     "            data = data.replace(b'name=\"Zz\"', b'name=\"Tx\"')\n"
                                     "        b.writestr(i, data)\n");
    const std::string both = file("both_named.xlsx");
    ASSERT_EQ(test_python::system("/usr/bin/python3 " + script + " " + saved + " " + both), 0);
    doc_release(doc_);
    doc_ = load_document(both.c_str());
    ASSERT_NE(doc_, nullptr) << run_msg();
    wb_ = doc_get_workbook(doc_);
    ASSERT_STREQ(wb_get_defined_name(wb_, 0, nullptr), "Tx");
    data_ = wb_get_sheet(wb_, 0);
    calc_ = wb_get_sheet(wb_, 1);
    ASSERT_TRUE(has_result(calc_, 2, 1));
    ws_set_num(calc_, 1, 4, 5);  // the name's cell
    EXPECT_TRUE(has_result(calc_, 2, 1));
    ws_set_num(data_, 2, 1, 5);  // the table's
    EXPECT_FALSE(has_result(calc_, 2, 1));
}

// Sheet D: C5 4, C6 9; the name Rg over D!$C$5:$C$6. Sheet Calc reads it
// for one value (the cell on the formula's row) and whole.
class Intersections : public FormulaForms {
protected:
    void SetUp() override {
        FormulaForms::SetUp();
        d_ = sheet("D");
        calc_ = sheet("Calc");
        ws_set_num(d_, 5, 3, 4);
        ws_set_num(d_, 6, 3, 9);
        ASSERT_TRUE(wb_set_defined_name(wb_, "Rg", "D!$C$5:$C$6", nullptr)) << run_msg();
        formula(calc_, 5, 5, "Rg", 4);
        formula(calc_, 6, 5, "D!$C$5:$C$6*2", 18);
        formula(calc_, 5, 6, "SUM(Rg)", 13);
        formula(calc_, 6, 6, "ABS(Rg)", 9);
    }

    kiv_worksheet* d_ = nullptr;
    kiv_worksheet* calc_ = nullptr;
};

TEST_F(Intersections, MovingTheFormulaDropsItsResult) {
    ASSERT_TRUE(ws_insert_row(calc_, 1, 1));
    EXPECT_FALSE(has_result(calc_, 6, 5));
    EXPECT_FALSE(has_result(calc_, 7, 5));
    EXPECT_FALSE(has_result(calc_, 7, 6));
    EXPECT_TRUE(has_result(calc_, 6, 6));  // SUM reads the range whole
    ASSERT_TRUE(ws_insert_col(calc_, 1, 1));
    EXPECT_TRUE(has_result(calc_, 6, 7));
}

TEST_F(Intersections, MovingTheRangeDropsTheResult) {
    ASSERT_TRUE(ws_insert_row(d_, 1, 1));
    EXPECT_STREQ(wb_get_defined_name_expr(wb_, 0), "D!$C$6:$C$7");
    EXPECT_EQ(text(calc_, 6, 5), "D!$C$6:$C$7*2");
    EXPECT_FALSE(has_result(calc_, 5, 5));
    EXPECT_FALSE(has_result(calc_, 6, 5));
    EXPECT_FALSE(has_result(calc_, 6, 6));
    EXPECT_TRUE(has_result(calc_, 5, 6));
}

}  // namespace formula_forms
