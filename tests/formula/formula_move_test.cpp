// Formulas, names and their records follow row and column edits: references
// into the moved band shift, references to deleted cells become #REF!, ranges
// grow and shrink, shared formula groups stay groups while their cells read
// alike, and the results an edit makes out of date are dropped.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/include/a1_text.h"
#include "formula/formula_test_util.h"
#include "mta/formula/formula_cell_register.h"
#include "mta/formula/parser/cell_address.h"

namespace {

using kiv::coord_t;
using kiv::mta::Table;
using kiv::mta::formula::formula_cell;
using kiv::mta::formula::formula_prop_t;
using kiv::mta::formula::formula_type_enum;
using kiv::mta::formula::opcode_t;

std::string text(const Table& t, int row, int col) { return std::string(t.get_formula_expr(row, col)); }

TEST(FormulaMove, ReferencesFollowRowEditsOnEverySheet) {
    kiv::test::workbook_sheets book;
    Table& main = book.add("Main");
    Table& other = book.add("Other");
    ASSERT_TRUE(main.set_value(10, 1, 5.0));
    ASSERT_TRUE(main.set_formula(1, 2, "=$A$10+A5"));
    ASSERT_TRUE(other.set_formula(1, 2, "=Main!A5*2"));
    ASSERT_TRUE(main.set_formula(2, 11, "=A$6+$A7"));
    ASSERT_TRUE(main.insert_row(1, 16384, 4, 2));
    EXPECT_EQ(text(main, 1, 2), "$A$12+A7");
    EXPECT_EQ(text(other, 1, 2), "Main!A7*2");
    EXPECT_EQ(text(main, 2, 11), "A$8+$A9");
    ASSERT_TRUE(main.delete_row(1, 16384, 9, 9));
    EXPECT_EQ(text(main, 2, 11), "A$8+#REF!");
    EXPECT_EQ(text(main, 1, 2), "$A$11+A7");
    // An edit of another sheet leaves them alone.
    ASSERT_TRUE(other.insert_row(1, 16384, 1, 3));
    EXPECT_EQ(text(main, 1, 2), "$A$11+A7");
    EXPECT_EQ(text(other, 4, 2), "Main!A7*2");
}

TEST(FormulaMove, FormulasMoveWithTheirCells) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    ASSERT_TRUE(t.set_formula(5, 2, "=A5*2+$A$1+A1"));
    ASSERT_TRUE(t.insert_row(1, 16384, 3, 2));
    EXPECT_FALSE(t.has_formula(5, 2));
    EXPECT_EQ(text(t, 7, 2), "A7*2+$A$1+A1");
    ASSERT_TRUE(t.insert_col(1, 1048576, 1, 1));
    EXPECT_EQ(text(t, 7, 3), "B7*2+$B$1+B1");
    ASSERT_TRUE(t.delete_col(1, 1048576, 2, 2));
    EXPECT_EQ(text(t, 7, 2), "#REF!*2+#REF!+#REF!");
}

TEST(FormulaMove, AnotherWorkbooksCellsStayWhenTheFormulaMoves) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    ASSERT_TRUE(t.set_formula(5, 3, "=[1]Other!A1:B2+[1]Other!C3+A5"));
    ASSERT_TRUE(t.insert_row(1, 16384, 3, 2));
    EXPECT_EQ(text(t, 7, 3), "[1]Other!A1:B2+[1]Other!C3+A7");
    ASSERT_TRUE(t.delete_col(1, 1048576, 1, 1));
    EXPECT_EQ(text(t, 7, 2), "[1]Other!A1:B2+[1]Other!C3+#REF!");
}

TEST(FormulaMove, RangesGrowShrinkAndBreak) {
    struct case_t {
        const char* formula;
        bool insert;
        int at;
        int count;
        const char* expected;
    };
    const case_t cases[] = {
        {"SUM(A2:A8)", true, 5, 2, "SUM(A2:A10)"},     // an insertion inside grows it
        {"SUM(A2:A8)", true, 2, 2, "SUM(A4:A10)"},     // at its first row it moves
        {"SUM(A2:A8)", true, 9, 2, "SUM(A2:A8)"},      // after it nothing changes
        {"SUM(A2:A8)", false, 3, 2, "SUM(A2:A6)"},     // a deletion inside shrinks it
        {"SUM(A2:A8)", false, 1, 3, "SUM(A1:A5)"},     // a cut at its start
        {"SUM(A2:A8)", false, 7, 4, "SUM(A2:A6)"},     // a cut at its end
        {"SUM(A2:A8)", false, 2, 7, "SUM(#REF!)"},     // wholly deleted
        {"SUM($A$2:$A$8)", false, 3, 2, "SUM($A$2:$A$6)"},
        {"SUM(A:A)", true, 2, 5, "SUM(A:A)"},          // whole columns stay
        {"SUM(2:4)", true, 3, 1, "SUM(2:5)"},
    };
    for (const case_t& c : cases) {
        kiv::test::workbook_sheets book;
        Table& t = book.add("Sheet1");
        ASSERT_TRUE(t.set_formula(30, 3, c.formula)) << c.formula;
        if (c.insert) {
            ASSERT_TRUE(t.insert_row(1, 16384, c.at, c.count));
        } else {
            ASSERT_TRUE(t.delete_row(1, 16384, c.at, c.at + c.count - 1));
        }
        const int row = c.insert ? 30 + c.count : 30 - c.count;
        EXPECT_EQ(text(t, row, 3), c.expected) << c.formula << (c.insert ? " insert " : " delete ") << c.at;
    }
}

TEST(FormulaMove, BandEditsMoveOnlyTheBand) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    ASSERT_TRUE(t.set_formula(1, 4, "=A5+B5+SUM(A5:B6)"));
    // Rows open in column A only: B5 stays, and a range across the band's border too.
    ASSERT_TRUE(t.manually_set_formula_value(1, 4, kiv::mta::cell_value_t{1.0}));
    ASSERT_TRUE(t.insert_row(1, 1, 3, 2));
    EXPECT_EQ(text(t, 1, 4), "A7+B5+SUM(A5:B6)");
    EXPECT_FALSE(t.get_formula_cell__(1, 4)->has_value());  // the range reads other cells now
}

TEST(FormulaMove, SharedGroupsMoveAndStayGroups) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    formula_prop_t master;
    master.type = formula_type_enum::shared;
    master.si = 0;
    master.ref = kiv::range_t{{0, 1, 2, true, false, false}, {0, 3, 2, true, false, false}};
    formula_prop_t follower;
    follower.type = formula_type_enum::shared;
    follower.si = 0;
    kiv::test::import_formula(t, 1, 2, "A1*2", master);
    kiv::test::import_formula(t, 2, 2, "", follower);
    kiv::test::import_formula(t, 3, 2, "", follower);
    t.get_formula_model().parse_formulas__();
    ASSERT_TRUE(t.insert_row(1, 16384, 2, 2));
    EXPECT_EQ(text(t, 1, 2), "A1*2");
    EXPECT_EQ(text(t, 4, 2), "A4*2");
    EXPECT_EQ(text(t, 5, 2), "A5*2");
    const formula_cell* first = t.get_formula_cell__(1, 2);
    EXPECT_EQ(first->get_props().type, formula_type_enum::shared);
    EXPECT_EQ(first->get_props().ref.last.row, 5);
    EXPECT_EQ(t.get_formula_model().shared_use_count(0), 3);
    EXPECT_TRUE(t.get_formula_cell__(4, 2)->get_expr().empty());  // still a follower, written without text
    // Rows opened in column A only: the cells no longer read alike.
    ASSERT_TRUE(t.insert_row(1, 1, 5, 1));
    EXPECT_EQ(text(t, 5, 2), "A6*2");
    EXPECT_EQ(t.get_formula_cell__(5, 2)->get_props().type, formula_type_enum::normal);
    EXPECT_EQ(t.get_formula_cell__(1, 2)->get_props().type, formula_type_enum::normal);
    EXPECT_EQ(text(t, 4, 2), "A4*2");
}

TEST(FormulaMove, ArrayFormulaRangesMove) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    formula_prop_t array;
    array.type = formula_type_enum::array;
    array.ref = kiv::range_t{{0, 2, 3, true, false, false}, {0, 4, 3, true, false, false}};
    kiv::test::import_formula(t, 2, 3, "A2:A4*2", array);
    t.get_formula_model().parse_formulas__();
    ASSERT_TRUE(t.insert_row(1, 16384, 1, 1));
    const formula_cell* f = t.get_formula_cell__(3, 3);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(text(t, 3, 3), "A3:A5*2");
    EXPECT_EQ(f->get_props().ref.first.row, 3);
    EXPECT_EQ(f->get_props().ref.last.row, 5);
}

// An array formula's range follows every edit that moves, grows or shrinks
// it, also when neither its first cell nor its references move: random
// arrays and whole-line edits, the range checked against the lines the edit
// keeps (a deletion) or opens inside it (an insertion).
TEST(FormulaMove, ArrayRangesFollowEditsThatLeaveTheirTextAlone) {
    std::mt19937 rng(20261216);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int cut = 0;
    for (int round = 0; round < 300; ++round) {
        kiv::test::workbook_sheets book;
        Table& t = book.add("Sheet1");
        const int r1 = pick(2, 8), c1 = pick(2, 8);
        const int r2 = r1 + pick(0, 3), c2 = c1 + pick(0, 3);
        formula_prop_t array;
        array.type = formula_type_enum::array;
        array.ref = kiv::range_t{{0, r1, c1, true, false, false}, {0, r2, c2, true, false, false}};
        // A text whose references no edit here moves, or none at all.
        const std::string expr = pick(0, 1) ? "$A$1*2" : "1+2";
        kiv::test::import_formula(t, r1, c1, expr, array);
        t.get_formula_model().parse_formulas__();
        const bool rows = pick(0, 1) == 1;
        const bool insert = pick(0, 1) == 1;
        const int count = pick(1, 3);
        // Half the edits fall among the array's lines.
        const int at = pick(0, 1) ? pick(2, 12) : pick(rows ? r1 : c1, rows ? r2 + 1 : c2 + 1);
        // Where a line of the array goes; 0 when deleted.
        auto moved = [&](int line) {
            if (line < at) return line;
            if (insert) return line + count;
            return line < at + count ? 0 : line - count;
        };
        const int first = rows ? r1 : c1;
        const int last = rows ? r2 : c2;
        int new_first = 0, new_last = 0;
        for (int line = first; line <= last; ++line) {
            if (const int to = moved(line)) {
                if (!new_first) new_first = to;
                new_last = to;
            }
        }
        SCOPED_TRACE(std::string(insert ? "insert " : "delete ") + (rows ? "rows " : "columns ") + std::to_string(at) +
                     "+" + std::to_string(count) + " over " + kiv::to_a1(r1, c1) + ":" + kiv::to_a1(r2, c2));
        const bool done = rows ? (insert ? t.insert_row(1, 16384, at, count) : t.delete_row(1, 16384, at, at + count - 1))
                               : (insert ? t.insert_col(1, 1048576, at, count)
                                         : t.delete_col(1, 1048576, at, at + count - 1));
        // A deletion taking its first line (its formula) but not every line
        // would leave the other results as constants: refused.
        ASSERT_EQ(done, moved(first) != 0 || new_first == 0) << kiv::test::last_message();
        if (moved(first) == 0) {
            // Gone whole, or refused whole.
            const formula_cell* f = t.get_formula_cell__(r1, c1);
            EXPECT_EQ(f != nullptr, !done);
            continue;
        }
        const int row = rows ? new_first : r1;
        const int col = rows ? c1 : new_first;
        const formula_cell* f = t.get_formula_cell__(row, col);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(text(t, row, col), expr);
        const auto& ref = f->get_props().ref;
        EXPECT_EQ(kiv::to_a1(ref.first.row, ref.first.col) + ":" + kiv::to_a1(ref.last.row, ref.last.col),
                  kiv::to_a1(row, col) + ":" + (rows ? kiv::to_a1(new_last, c2) : kiv::to_a1(r2, new_last)));
        // The register knows the formula by its new range.
        EXPECT_EQ(t.get_formula_model().get_formulas_in_range(ref).size(), 1u);
        if (new_last - new_first != last - first) ++cut;
    }
    EXPECT_GT(cut, 50);  // the edits cut or widened arrays often
}

TEST(FormulaMove, EditsDropTheResultsOfRangesTheyResizeAndKeepTheOthers) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    ASSERT_TRUE(t.set_formula(1, 2, "=SUM(A2:A8)"));
    ASSERT_TRUE(t.set_formula(1, 3, "=B1*2"));
    ASSERT_TRUE(t.set_formula(1, 4, "=A20"));
    auto clean = [&t] {
        for (int c = 2; c <= 4; ++c) ASSERT_TRUE(t.manually_set_formula_value(1, c, kiv::mta::cell_value_t{1.0}));
    };
    clean();
    // Rows opened after the range move nothing it reads.
    ASSERT_TRUE(t.insert_row(1, 16384, 12, 2));
    for (int c = 2; c <= 4; ++c) EXPECT_TRUE(t.get_formula_cell__(1, c)->has_value()) << c;
    // Rows opened inside the range are cells it reads now (blank ones count).
    ASSERT_TRUE(t.insert_row(1, 16384, 3, 2));
    EXPECT_FALSE(t.get_formula_cell__(1, 2)->has_value());
    EXPECT_FALSE(t.get_formula_cell__(1, 3)->has_value());
    EXPECT_TRUE(t.get_formula_cell__(1, 4)->has_value());  // the same cell, moved
    clean();
    ASSERT_TRUE(t.delete_row(1, 16384, 4, 4));
    EXPECT_FALSE(t.get_formula_cell__(1, 2)->has_value());  // its range lost a cell
    EXPECT_FALSE(t.get_formula_cell__(1, 3)->has_value());  // reads it
    EXPECT_TRUE(t.get_formula_cell__(1, 4)->has_value());   // the same cell, moved
}

TEST(FormulaMove, NamesMoveAndTheirReadersFollow) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    ASSERT_TRUE(t.set_defined_name({"TaxRate", -1}, "Sheet1!$A$10"));
    ASSERT_TRUE(t.set_formula(1, 3, "=TaxRate*2"));
    ASSERT_TRUE(t.manually_set_formula_value(1, 3, kiv::mta::cell_value_t{1.0}));
    ASSERT_TRUE(t.insert_row(1, 16384, 4, 2));
    EXPECT_EQ(t.get_defined_name_expr({"TaxRate", -1}), "Sheet1!$A$12");
    EXPECT_TRUE(t.get_formula_cell__(1, 3)->has_value());
    ASSERT_TRUE(t.set_value(10, 1, 3.0));  // the name's old cell
    EXPECT_FALSE(t.get_formula_cell__(1, 3)->is_dirty());
    ASSERT_TRUE(t.set_value(12, 1, 3.0));  // its new cell
    EXPECT_TRUE(t.get_formula_cell__(1, 3)->is_dirty());
}

// Whether the formula at the cell still holds a result.
bool kept_result(const Table& t, int row, int col) {
    const formula_cell* f = t.get_formula_cell__(row, col);
    return f && f->has_value();
}

void give_result(Table& t, int row, int col) {
    ASSERT_TRUE(t.manually_set_formula_value(row, col, kiv::mta::cell_value_t{1.0})) << row << "," << col;
}

TEST(FormulaMove, BandEditsDropTheResultsOfRangesAcrossTheBandsBorder) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    const char* formulas[] = {"=SUM(A1:B3)", "=SUM(A1:A3)", "=SUM(A10:B12)", "=A1+C1", "=F2*2"};
    for (int row = 1; row <= 5; ++row) {
        ASSERT_TRUE(t.set_formula(row, 5, formulas[row - 1]));
        give_result(t, row, 5);
    }
    ASSERT_TRUE(t.set_formula(2, 6, "=E1"));
    give_result(t, 2, 6);
    // B1:B3 shifted down by 3 rows, in column B alone: the formulas outside
    // the band keep their texts.
    ASSERT_TRUE(t.insert_row(2, 2, 1, 3));
    EXPECT_EQ(text(t, 1, 5), "SUM(A1:B3)");
    EXPECT_FALSE(kept_result(t, 1, 5));  // B1:B3 are other cells now
    EXPECT_TRUE(kept_result(t, 2, 5));   // column A did not move
    EXPECT_FALSE(kept_result(t, 3, 5));  // B10:B12 moved under it
    EXPECT_TRUE(kept_result(t, 4, 5));
    EXPECT_FALSE(kept_result(t, 2, 6));  // reads E1
    EXPECT_FALSE(kept_result(t, 5, 5));  // reads F2
}

TEST(FormulaMove, EditsDropTheResultsOfPositionsThatMoved) {
    enum kind_t { insert_rows, delete_rows, insert_cols, band_down };
    struct case_t {
        const char* formula;
        int row;
        int col;
        kind_t kind;
        int at;
        bool kept;
    };
    const case_t cases[] = {
        {"ROW(A5)", 5, 3, delete_rows, 3, false},        // A5 is A4 now, and C5 is C4
        {"ROW(A5)", 5, 3, insert_rows, 10, true},        // nothing moved
        {"ROW()", 5, 3, insert_rows, 2, false},          // its own row moved
        {"ROW()", 5, 3, insert_rows, 6, true},
        {"COLUMN(D1)", 10, 1, insert_cols, 4, false},    // D1 is E1 now
        {"COLUMN(D1)*2", 10, 1, insert_cols, 5, true},
        {"COLUMN()", 1, 8, insert_cols, 2, false},
        {"ROWS(A1:A5)", 10, 3, insert_rows, 3, false},   // the range grew
        {"SUM(A1:A5)", 10, 3, insert_rows, 1, true},     // every cell moved alike
        {"SUM(A:A)", 1, 3, delete_rows, 50, false},      // whole columns lost a cell
        {"MATCH(1,A:A,0)", 1, 3, insert_rows, 50, false},
        {"ROW(B5)", 20, 3, band_down, 1, false},         // the band moved B5, not the formula
        {"SUBTOTAL(109,A1:A5)", 10, 3, insert_rows, 1, true},   // hidden marks move with whole rows
        {"SUBTOTAL(109,B1:B5)", 10, 3, band_down, 1, false},    // not with a band's cells
        {"INDIRECT(\"A5\")", 1, 3, insert_rows, 10, false},  // the text names other cells now
        {"OFFSET(A1,4,0)", 1, 3, insert_rows, 3, false},
        {"FORMULATEXT(A9)", 1, 3, insert_rows, 7, false},
    };
    for (const case_t& c : cases) {
        kiv::test::workbook_sheets book;
        Table& t = book.add("Sheet1");
        ASSERT_TRUE(t.set_formula(c.row, c.col, std::string("=") + c.formula)) << c.formula;
        give_result(t, c.row, c.col);
        int row = c.row;
        int col = c.col;
        switch (c.kind) {
            case insert_rows:
                ASSERT_TRUE(t.insert_row(1, 16384, c.at, 1));
                if (c.at <= row) ++row;
                break;
            case delete_rows:
                ASSERT_TRUE(t.delete_row(1, 16384, c.at, c.at));
                if (c.at < row) --row;
                break;
            case insert_cols:
                ASSERT_TRUE(t.insert_col(1, 1048576, c.at, 1));
                if (c.at <= col) ++col;
                break;
            case band_down: ASSERT_TRUE(t.insert_row(2, 2, c.at, 3)); break;
        }
        EXPECT_EQ(kept_result(t, row, col), c.kept) << c.formula << " now " << text(t, row, col);
    }
}

TEST(FormulaMove, EditsDropTheResultsOfReadersOfNamesTheyChange) {
    kiv::test::workbook_sheets book;
    Table& data = book.add("Data");
    Table& report = book.add("Report");
    for (int row = 1; row <= 10; ++row) ASSERT_TRUE(data.set_value(row, 1, static_cast<double>(row)));
    ASSERT_TRUE(data.set_defined_name({"Nm", -1}, "Data!$A$1:$A$10"));
    ASSERT_TRUE(data.set_defined_name({"Last", -1}, "Data!$A$20"));
    ASSERT_TRUE(data.set_defined_name({"Pair", -1}, "Data!$A$30:$B$31"));
    const char* formulas[] = {"=SUM(Nm)", "=A1*2", "=Last*2", "=ROW(Last)", "=SUM(Pair)"};
    for (int row = 1; row <= 5; ++row) {
        ASSERT_TRUE(report.set_formula(row, 1, formulas[row - 1]));
        give_result(report, row, 1);
    }
    ASSERT_TRUE(data.delete_row(1, 16384, 3, 3));
    EXPECT_EQ(data.get_defined_name_expr({"Nm", -1}), "Data!$A$1:$A$9");
    EXPECT_FALSE(kept_result(report, 1, 1));  // the name lost a cell
    EXPECT_FALSE(kept_result(report, 2, 1));  // reads the first
    EXPECT_TRUE(kept_result(report, 3, 1));   // the same cell, moved with its name
    EXPECT_FALSE(kept_result(report, 4, 1));  // its row is another
    EXPECT_TRUE(kept_result(report, 5, 1));
    for (int row = 1; row <= 5; ++row) give_result(report, row, 1);
    // Column B alone shifted: the name keeps its text, its cells are others.
    ASSERT_TRUE(data.insert_row(2, 2, 25, 2));
    EXPECT_EQ(data.get_defined_name_expr({"Pair", -1}), "Data!$A$29:$B$30");
    EXPECT_FALSE(kept_result(report, 5, 1));
    EXPECT_TRUE(kept_result(report, 1, 1));
    EXPECT_TRUE(kept_result(report, 3, 1));
}

TEST(FormulaMove, EditsDropTheResultsOfReadersOfTablesTheyResize) {
    kiv::test::workbook_sheets book;
    Table& sheet = book.add("Sheet1");
    Table& report = book.add("Report");
    ASSERT_TRUE(sheet.set_string(1, 1, "Qty"));
    ASSERT_TRUE(sheet.set_string(1, 2, "Amt"));
    ASSERT_NE(sheet.get_tabledef_manager().add_tabledef(kiv::mta::tabledef_type_enum::worksheet, "T",
                                                        kiv::test::cells_of(0, 1, 1, 5, 2)),
              nullptr);
    const char* formulas[] = {"=SUM(T[Amt])", "=A1*2", "=ROW(T[Amt])", "=SUM(t[Qty])"};
    auto reset = [&] {
        for (int row = 1; row <= 4; ++row) give_result(report, row, 1);
    };
    for (int row = 1; row <= 4; ++row) ASSERT_TRUE(report.set_formula(row, 1, formulas[row - 1]));
    reset();
    // Rows above it move the table whole: sums stay, positions do not.
    ASSERT_TRUE(sheet.insert_row(1, 16384, 1, 2));
    EXPECT_TRUE(kept_result(report, 1, 1));
    EXPECT_TRUE(kept_result(report, 2, 1));
    EXPECT_FALSE(kept_result(report, 3, 1));
    EXPECT_TRUE(kept_result(report, 4, 1));
    reset();
    // A row inside it: it shrinks.
    ASSERT_TRUE(sheet.delete_row(1, 16384, 5, 5));
    EXPECT_FALSE(kept_result(report, 1, 1));
    EXPECT_FALSE(kept_result(report, 2, 1));
    EXPECT_FALSE(kept_result(report, 4, 1));  // table names are read in any case
    reset();
    // Rows below it change nothing.
    ASSERT_TRUE(sheet.insert_row(1, 16384, 20, 2));
    for (int row = 1; row <= 4; ++row) EXPECT_TRUE(kept_result(report, row, 1)) << row;
    // A column inside it widens it.
    ASSERT_TRUE(sheet.insert_col(1, 1048576, 2, 1));
    EXPECT_FALSE(kept_result(report, 1, 1));
}

// ---- dirty sets against a brute-force closure ----

// The cells a formula reads, from its tokens as they now stand.
std::vector<std::pair<int, int>> cells_read(const formula_cell& f) {
    std::vector<std::pair<int, int>> out;
    const coord_t at = f.get_position();
    for (const auto& token : f.get_tokens()) {
        if (token.get_opcode() == opcode_t::reference) {
            const auto& r = std::get<kiv::ref_t>(token.get_value());
            out.emplace_back(kiv::mta::formula::designated_row(r, at), kiv::mta::formula::designated_col(r, at));
        } else if (token.get_opcode() == opcode_t::range) {
            const auto& r = std::get<kiv::range_t>(token.get_value());
            const int r1 = kiv::mta::formula::designated_row(r.first, at);
            const int r2 = kiv::mta::formula::designated_row(r.last, at);
            const int c1 = kiv::mta::formula::designated_col(r.first, at);
            const int c2 = kiv::mta::formula::designated_col(r.last, at);
            for (int row = std::min(r1, r2); row <= std::max(r1, r2); ++row) {
                for (int col = std::min(c1, c2); col <= std::max(c1, c2); ++col) out.emplace_back(row, col);
            }
        }
    }
    return out;
}

TEST(FormulaMove, DirtySetsEqualTheClosureOverRandomGraphsWithEdits) {
    std::mt19937 rng(20261215);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 30; ++round) {
        kiv::test::workbook_sheets book;
        Table& t = book.add("Sheet1");
        const int size = 12;
        for (int i = 0; i < 25; ++i) {
            const int row = pick(1, size);
            const int col = pick(1, size);
            std::string text = kiv::mta::formula::to_a1_text(kiv::ref_t{0, pick(1, size), pick(1, size), true, true, true},
                                                             coord_t{0, 1, 1});
            if (pick(0, 2) == 0) text = "SUM(" + text + ":" + "$" + std::string(1, char('A' + pick(0, 5))) + "$" +
                                        std::to_string(pick(1, size)) + ")";
            if (pick(0, 1)) text += "+" + std::string(1, char('A' + pick(0, size - 1))) + std::to_string(pick(1, size));
            t.set_formula(row, col, "=" + text);
        }
        for (int step = 0; step < 6; ++step) {
            const int at = pick(1, size);
            switch (pick(0, 3)) {
                case 0: t.insert_row(1, 16384, at, pick(1, 2)); break;
                case 1: t.delete_row(1, 16384, at, at + pick(0, 1)); break;
                case 2: t.insert_col(1, 1048576, at, pick(1, 2)); break;
                default: t.delete_col(1, 1048576, at, at + pick(0, 1)); break;
            }
            // Every formula clean, then one input edited.
            std::map<std::pair<int, int>, formula_cell*> formulas;
            for (int row = 1; row <= size + 8; ++row) {
                for (int col = 1; col <= size + 8; ++col) {
                    if (formula_cell* f = t.get_formula_cell__(row, col)) {
                        formulas[{row, col}] = f;
                        t.manually_set_formula_value(row, col, kiv::mta::cell_value_t{0.0});
                        // The text reads as the tokens do.
                        auto reparsed = t.parse_formula_expr(f->get_position(), std::string(f->get_expr()).c_str());
                        ASSERT_EQ(reparsed.size(), f->get_tokens().size()) << f->get_expr();
                    }
                }
            }
            const int row = pick(1, size + 4);
            const int col = pick(1, size + 4);
            if (formulas.count({row, col})) continue;
            ASSERT_TRUE(t.set_value(row, col, 1.0));
            std::set<std::pair<int, int>> dirty{{row, col}};
            for (bool grew = true; grew;) {
                grew = false;
                for (const auto& [at, f] : formulas) {
                    if (dirty.count(at)) continue;
                    for (const auto& cell : cells_read(*f)) {
                        if (dirty.count(cell)) {
                            dirty.insert(at);
                            grew = true;
                            break;
                        }
                    }
                }
            }
            for (const auto& [at, f] : formulas) {
                EXPECT_EQ(f->is_dirty(), dirty.count(at) == 1)
                    << "round " << round << " step " << step << " formula at " << at.first << "," << at.second
                    << " " << f->get_expr() << " after editing " << row << "," << col;
            }
        }
    }
}

// Many formulas reading one range, and array formulas whose ranges cover
// several cells, keep their records through random row and column edits:
// editing a cell leaves dirty exactly the formulas that read it, directly or
// through other formulas.
TEST(FormulaMove, ManyReadersAndArrayFormulasKeepTheirRecordsOverRandomEdits) {
    std::mt19937 rng(20261216);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto cell_text = [&pick](int size) {
        return std::string(1, char('A' + pick(0, size - 1))) + std::to_string(pick(1, size));
    };
    for (int round = 0; round < 20; ++round) {
        kiv::test::workbook_sheets book;
        Table& t = book.add("Sheet1");
        const int size = 16;
        // Array formulas two rows high in columns J to L, three rows apart.
        for (int i = 0; i < 8; ++i) {
            const int row = 1 + 3 * pick(0, 4);
            const int col = pick(10, 12);
            if (t.get_formula_cell__(row, col)) continue;
            formula_prop_t array;
            array.type = formula_type_enum::array;
            array.ref = kiv::range_t{{0, row, col, true, false, false}, {0, row + 1, col, true, false, false}};
            kiv::test::import_formula(t, row, col, "A" + std::to_string(row) + ":A" + std::to_string(row + 1) + "*2",
                                      array);
        }
        t.get_formula_model().parse_formulas__();
        // More than a dozen readers of one range, each with a cell of its own.
        for (int i = 0; i < 30; ++i) {
            const int row = pick(1, size);
            const int col = pick(3, 8);
            std::string text = "=SUM($A$1:$B$3)+" + cell_text(size);
            if (pick(0, 2) == 0) text += "+" + cell_text(size);
            t.set_formula(row, col, text);
        }
        for (int step = 0; step < 8; ++step) {
            const int at = pick(1, size);
            switch (pick(0, 4)) {
                case 0:
                case 1: t.insert_row(1, 16384, at, pick(1, 2)); break;
                case 2: t.delete_row(1, 16384, at, at + pick(0, 1)); break;
                case 3: t.insert_col(1, 1048576, at, 1); break;
                default: t.delete_col(1, 1048576, at, at); break;
            }
            // Every formula clean, and the cells each covers.
            std::map<std::pair<int, int>, formula_cell*> formulas;
            std::map<std::pair<int, int>, std::pair<int, int>> covered;  // cell -> the formula covering it
            for (int row = 1; row <= size + 20; ++row) {
                for (int col = 1; col <= size + 4; ++col) {
                    formula_cell* f = t.get_formula_cell__(row, col);
                    if (!f) continue;
                    formulas[{row, col}] = f;
                    t.manually_set_formula_value(row, col, kiv::mta::cell_value_t{0.0});
                    const auto& props = f->get_props();
                    if (props.type == formula_type_enum::array) {
                        for (int r = props.ref.first.row; r <= props.ref.last.row; ++r) {
                            for (int c = props.ref.first.col; c <= props.ref.last.col; ++c) covered[{r, c}] = {row, col};
                        }
                    }
                    covered[{row, col}] = {row, col};
                }
            }
            const int row = pick(1, size + 4);
            const int col = pick(1, size + 4);
            if (covered.count({row, col})) continue;
            ASSERT_TRUE(t.set_value(row, col, 1.0));
            std::set<std::pair<int, int>> dirty;  // formulas
            std::set<std::pair<int, int>> changed{{row, col}};
            for (bool grew = true; grew;) {
                grew = false;
                for (const auto& [place, f] : formulas) {
                    if (dirty.count(place)) continue;
                    for (const auto& cell : cells_read(*f)) {
                        if (!changed.count(cell)) continue;
                        dirty.insert(place);
                        for (const auto& [c, owner] : covered) {
                            if (owner == place) changed.insert(c);
                        }
                        grew = true;
                        break;
                    }
                }
            }
            for (const auto& [place, f] : formulas) {
                EXPECT_EQ(f->is_dirty(), dirty.count(place) == 1)
                    << "round " << round << " step " << step << " formula at " << place.first << "," << place.second
                    << " " << f->get_expr() << " after editing " << row << "," << col;
            }
        }
    }
}

// Edits with calculations, results and new formulas between them, in random
// order: after every edit, every formula that reads the edited cell,
// directly or through other formulas, is dirty, whatever was calculated
// since the edits before (one formula, a range of them, the dirty ones, all),
// whatever results were set by hand or read with the formulas, and with
// array formulas and volatile ones among them. (Marking passes over
// formulas an earlier edit marked: this shows it never passes over one
// whose dependents could be clean.)
TEST(DirtyClosure, EveryEditLeavesWhatReadsItDirtyAcrossCalculations) {
    std::mt19937 rng(20270105);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    constexpr int rows = 10;
    // Inputs in columns A to C, formulas in D to H.
    auto any_cell = [&pick] { return std::string(1, char('A' + pick(0, 7))) + std::to_string(pick(1, rows)); };
    auto formula_text = [&] {
        std::string text;
        switch (pick(0, 4)) {
            case 0: text = "SUM($A$1:$C$" + std::to_string(pick(1, rows)) + ")"; break;
            case 1: text = "SUM(D" + std::to_string(pick(1, rows)) + ":H" + std::to_string(pick(1, rows)) + ")"; break;
            case 2: text = "NOW()*0+" + any_cell(); break;
            default: text = any_cell(); break;
        }
        if (pick(0, 1)) text += "+" + any_cell();
        return text;
    };
    int checks = 0;
    for (int round = 0; round < 15; ++round) {
        kiv::test::workbook_sheets book;
        Table& t = book.add("Sheet1");
        auto& model = t.get_formula_model();
        model.set_calc_threads(1);  // in order on this thread: the marks are the point here
        // Formulas read from a file with their results, array formulas two
        // rows high among them, then formulas set as a client sets them.
        for (int i = 0; i < 12; ++i) {
            const int row = pick(1, rows - 1);
            const int col = pick(4, 8);
            if (t.get_formula_cell__(row, col) || t.get_formula_cell__(row + 1, col)) continue;
            kiv::mta::imported_row_cells cells;
            kiv::mta::cell_raw_t raw;
            raw.row = row;
            raw.col = col;
            raw.kind = 8;
            const std::string text = formula_text();
            raw.formula_expr = text;
            raw.value = kiv::mta::cell_value_t{1.0};
            if (i % 3 == 0) {
                raw.formula_props.type = formula_type_enum::array;
                raw.formula_props.ref =
                    kiv::range_t{{0, row, col, true, false, false}, {0, row + 1, col, true, false, false}};
            }
            cells.append(raw);
            t.set_imported_row_cells_(cells);
        }
        model.parse_formulas__();
        for (int i = 0; i < 12; ++i) t.set_formula(pick(1, rows), pick(4, 8), "=" + formula_text());

        for (int step = 0; step < 80; ++step) {
            const int action = pick(0, 11);
            if (action <= 4) {
                // An edit of a cell no formula covers.
                std::map<std::pair<int, int>, formula_cell*> formulas;
                std::map<std::pair<int, int>, std::pair<int, int>> covered;
                for (int row = 1; row <= rows + 1; ++row) {
                    for (int col = 1; col <= 8; ++col) {
                        formula_cell* f = t.get_formula_cell__(row, col);
                        if (!f) continue;
                        formulas[{row, col}] = f;
                        const auto& props = f->get_props();
                        if (props.type == formula_type_enum::array) {
                            for (int r = props.ref.first.row; r <= props.ref.last.row; ++r)
                                for (int c = props.ref.first.col; c <= props.ref.last.col; ++c) covered[{r, c}] = {row, col};
                        }
                        covered[{row, col}] = {row, col};
                    }
                }
                const int row = pick(1, rows);
                const int col = pick(1, 8);
                if (covered.count({row, col})) continue;
                ASSERT_TRUE(t.set_value(row, col, static_cast<double>(step)));
                std::set<std::pair<int, int>> dirty;
                std::set<std::pair<int, int>> changed{{row, col}};
                for (bool grew = true; grew;) {
                    grew = false;
                    for (const auto& [place, f] : formulas) {
                        if (dirty.count(place)) continue;
                        for (const auto& cell : cells_read(*f)) {
                            if (!changed.count(cell)) continue;
                            dirty.insert(place);
                            for (const auto& [c, owner] : covered)
                                if (owner == place) changed.insert(c);
                            grew = true;
                            break;
                        }
                    }
                }
                for (const auto& place : dirty) {
                    ++checks;
                    EXPECT_TRUE(formulas[place]->is_dirty())
                        << "round " << round << " step " << step << ": formula at " << place.first << ","
                        << place.second << " " << formulas[place]->get_expr() << " after editing " << row << ","
                        << col;
                }
                continue;
            }
            switch (action) {
                case 5: {  // one formula
                    const int row = pick(1, rows);
                    const int col = pick(4, 8);
                    const kiv::range_t one = kiv::test::cells_of(0, row, col, row, col);
                    model.calculate_range(&one);
                    break;
                }
                case 6: {  // a range of them
                    const int r1 = pick(1, rows);
                    const int c1 = pick(4, 8);
                    const kiv::range_t area = kiv::test::cells_of(0, r1, c1, pick(r1, rows), pick(c1, 8));
                    model.calculate_range(&area);
                    break;
                }
                case 7: model.calculate_dirty(); break;
                case 8: model.calculate_full(); break;
                case 9:  // a result set by hand
                    t.manually_set_formula_value(pick(1, rows), pick(4, 8), kiv::mta::cell_value_t{2.0});
                    break;
                default: {  // a new formula, in an empty cell or in place of one
                    const int row = pick(1, rows);
                    const int col = pick(4, 8);
                    const formula_cell* there = t.get_formula_cell__(row, col);
                    if (there && there->get_props().type == formula_type_enum::array) break;
                    t.set_formula(row, col, "=" + formula_text());
                    break;
                }
            }
        }
    }
    EXPECT_GT(checks, 500);
}

}  // namespace

namespace {

// Every cell of the first rows and columns as text (kiv::test::cell_text),
// with the formula properties that the edits may change.
std::string sheet_dump(const Table& t) {
    std::string out;
    for (int row = 1; row <= 16; ++row) {
        for (int col = 1; col <= 16; ++col) {
            const std::string cell = kiv::test::cell_text(t, row, col);
            if (cell == "empty") continue;
            out += kiv::to_a1(row, col) + "=" + cell;
            if (const formula_cell* f = t.get_formula_cell__(row, col)) {
                const formula_prop_t& p = f->get_props();
                out += " t" + std::to_string(static_cast<int>(p.type)) + " ref " + kiv::to_a1(p.ref.first.row, p.ref.first.col) +
                       ":" + kiv::to_a1(p.ref.last.row, p.ref.last.col) + " r1 " + std::to_string(p.r1.row) + "," +
                       std::to_string(p.r1.col) + " flags " + std::to_string(p.flags);
            }
            out += "; ";
        }
    }
    return out;
}

}  // namespace

// The cells of an array formula or a data table are one block: a row or
// column edit, over the whole sheet or a band (the shifts of cells), that
// would move part of one across the band's border, delete an array's first
// line without the rest, or open or delete lines inside a data table (its
// results with their formula row and inputs' column) is refused with a message naming the range, and changes nothing. Otherwise a
// data table's range and its input cell move with their cells, an input
// cell deleted is marked deleted (del1). Random blocks and edits on a fixed
// seed, against a plain model of the rule.
TEST(FormulaMove, EditsThatWouldCutAnArrayOrADataTableAreRefused) {
    std::mt19937 rng(20261217);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int refused = 0, moved_tables = 0;
    for (int round = 0; round < 400; ++round) {
        kiv::test::workbook_sheets book;
        Table& t = book.add("Sheet1");
        const bool data_table = pick(0, 1) == 1;
        const int r1 = pick(3, 7), c1 = pick(3, 7);
        const int r2 = r1 + pick(0, 3), c2 = c1 + pick(1, 3);
        formula_prop_t props;
        props.type = data_table ? formula_type_enum::dataTable : formula_type_enum::array;
        props.ref = kiv::range_t{{0, r1, c1, true, false, false}, {0, r2, c2, true, false, false}};
        if (data_table) props.r1 = coord_t{0, 1, pick(1, 3)};
        // The block's results, as a file holds them, stored before its
        // formula: once it stands, no write changes part of it.
        for (int row = r1; row <= r2; ++row) {
            for (int col = c1; col <= c2; ++col) {
                if (row != r1 || col != c1) {
                    ASSERT_TRUE(t.set_value(row, col, 7.0));
                }
            }
        }
        kiv::test::import_formula(t, r1, c1, data_table ? "" : "$A$1*2", props);
        t.get_formula_model().parse_formulas__();

        const bool rows = pick(0, 1) == 1;
        const bool insert = pick(0, 1) == 1;
        const int count = pick(1, 2);
        const int at = pick(1, 11);
        const bool whole = pick(0, 2) == 0;
        const int band_first = whole ? 1 : pick(1, 10);
        const int band_last = whole ? (rows ? 16384 : 1048576) : pick(band_first, 11);
        // The plain model: lines along the edit, cross lines across it. A
        // data table is its results with the formula row above them and the
        // inputs' column left of them.
        const int fr1 = data_table ? r1 - 1 : r1, fc1 = data_table ? c1 - 1 : c1;
        const int first = rows ? fr1 : fc1, last = rows ? r2 : c2;
        const int cross_first = rows ? fc1 : fr1, cross_last = rows ? c2 : r2;
        const int end = at + count - 1;  // the last deleted line
        bool cut = false;
        if (last >= at && cross_last >= band_first && cross_first <= band_last) {
            if (cross_first < band_first || cross_last > band_last) {
                cut = true;
            } else if (insert) {
                cut = data_table && at > first;
            } else if (at <= last && end >= first && !(at <= first && end >= last)) {
                cut = data_table || (first >= at && first <= end);
            }
        }
        const std::string before = sheet_dump(t);
        const std::string what = std::string(insert ? "insert " : "delete ") + (rows ? "rows " : "columns ") +
                                 std::to_string(at) + "+" + std::to_string(count) + " in band " +
                                 std::to_string(band_first) + ".." + std::to_string(band_last) + " over " +
                                 (data_table ? "data table " : "array ") + kiv::to_a1(r1, c1) + ":" + kiv::to_a1(r2, c2);
        SCOPED_TRACE(what);
        const bool done = rows ? (insert ? t.insert_row(band_first, band_last, at, count)
                                         : t.delete_row(band_first, band_last, at, end))
                               : (insert ? t.insert_col(band_first, band_last, at, count)
                                         : t.delete_col(band_first, band_last, at, end));
        ASSERT_EQ(done, !cut) << kiv::test::last_message();
        if (!done) {
            ++refused;
            EXPECT_EQ(kiv::test::last_message(), std::string("This operation would change part of the ") +
                                                     (data_table ? "data table" : "array formula") + " in " +
                                                     kiv::to_a1(r1, c1) + ":" + kiv::to_a1(r2, c2) + " of sheet Sheet1.");
            EXPECT_EQ(sheet_dump(t), before);
            continue;
        }
        if (!data_table) continue;
        // Where a cell goes: lines from `at` on within the band move.
        auto moved = [&](int row, int col) -> coord_t {
            int& line = rows ? row : col;
            const int cross = rows ? col : row;
            if (cross < band_first || cross > band_last || line < at) return {0, row, col};
            if (insert) {
                line += count;
            } else if (line <= end) {
                return {0, 0, 0};
            } else {
                line -= count;
            }
            return {0, row, col};
        };
        const coord_t anchor = moved(r1, c1);
        const formula_cell* f = anchor.row ? t.get_formula_cell__(anchor.row, anchor.col) : nullptr;
        if (!anchor.row) continue;  // deleted whole
        ASSERT_NE(f, nullptr);
        const coord_t far = moved(r2, c2);
        const formula_prop_t& p = f->get_props();
        EXPECT_EQ(kiv::to_a1(p.ref.first.row, p.ref.first.col) + ":" + kiv::to_a1(p.ref.last.row, p.ref.last.col),
                  kiv::to_a1(anchor.row, anchor.col) + ":" + kiv::to_a1(far.row, far.col));
        const coord_t input = moved(props.r1.row, props.r1.col);
        if (input.row) {
            EXPECT_EQ(kiv::to_a1(p.r1.row, p.r1.col), kiv::to_a1(input.row, input.col));
            EXPECT_EQ(p.flags & 0x08, 0);
        } else {
            EXPECT_EQ(kiv::to_a1(p.r1.row, p.r1.col), kiv::to_a1(props.r1.row, props.r1.col));
            EXPECT_EQ(p.flags & 0x08, 0x08);  // del1
        }
        if (anchor.row != r1 || anchor.col != c1 || input.row != props.r1.row || input.col != props.r1.col)
            ++moved_tables;
    }
    EXPECT_GT(refused, 60);
    EXPECT_GT(moved_tables, 20);  // fewer than arrays: edits through the frame are refused
}

namespace {

// A formula recorded with a text too short to pass the length limit under
// an edit, which an edit then makes long enough, is measured by the edits
// after it, as one recorded long is; a formula cleared is not.
TEST(FormulaMove, TextsAnEditMakesLongAreMeasuredFromThenOn) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    std::string formula = "A9";
    for (int i = 1; i < 546; ++i) formula += "+A9";  // 1,637 characters
    ASSERT_TRUE(t.set_formula(1, 2, "=" + formula));
    const kiv::mta::formula::formula_cell_register& reg = t.get_formula_model().formula_register();
    EXPECT_TRUE(reg.long_text_cells().empty());
    ASSERT_TRUE(t.insert_row(1, 16384, 5, 1));  // A10 throughout: 2,183 characters
    std::vector<formula_cell*> long_texts = reg.long_text_cells();
    ASSERT_EQ(long_texts.size(), 1u);
    EXPECT_EQ(long_texts.front()->get_position().row, 1);
    EXPECT_EQ(long_texts.front()->get_display_expr().size(), 2183u);
    // Recorded long: a formula set so, and one moved by an edit.
    ASSERT_TRUE(t.set_formula(3, 2, "=" + std::string(long_texts.front()->get_display_expr())));
    ASSERT_TRUE(t.insert_row(1, 16384, 2, 1));
    long_texts = reg.long_text_cells();
    std::set<int> rows;
    for (const formula_cell* cell : long_texts) rows.insert(cell->get_position().row);
    EXPECT_EQ(rows, (std::set<int>{1, 4}));
    t.delete_range_value(kiv::test::cells_of(0, 1, 2, 1, 2));
    ASSERT_EQ(reg.long_text_cells().size(), 1u);
    EXPECT_EQ(reg.long_text_cells().front()->get_position().row, 4);
}

}  // namespace
