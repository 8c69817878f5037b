// Dependency tracking: the dependency index, the graph, the workbook's
// formula register, reference collection, dirty marking through the cell
// table and the circular check.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "formula/formula_test_util.h"
#include "mta/formula/cell_tracker.h"
#include "mta/formula/formula_cell_register.h"
#include "mta/formula/formula_interpreter.h"
#include "mta/formula/graph.h"
#include "mta/table/utils/defined_name/defined_name_manager.h"

namespace {

using kiv::range_set_t;
using kiv::range_t;
using kiv::mta::cell_tracker;
using kiv::mta::Table;
using kiv::mta::formula::formula_cell;
using kiv::test::at;
using kiv::test::cells_of;
using kiv::test::ref_text;
using kiv::test::references;
using graph_t = kiv::mta::formula::graph::graph_t<range_t, range_t::hash>;

// A single cell is a range whose two ends are equal. The tracker and graph tests pass these bare
// coordinates on table 1 straight to the structure under test, so they need no workbook.
range_t cell1(int row, int col) { return cells_of(1, row, col, row, col); }

// Turns a refusal into text, so a test can compare the exact message. Exceptions of other types
// pass through and fail the calling test.
std::string invalid_argument_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    // Reached when f returns normally. The text differs from the expected messages, so a missing
    // refusal shows up as a readable mismatch.
    return "(nothing thrown)";
}

// ---- Dependency index ----

TEST(CellTracker, RecordsQueriesAndRemovals) {
    cell_tracker tracker;
    EXPECT_TRUE(tracker.empty());
    // add takes the formula first and the range it reads second.
    tracker.add(cell1(1, 2), cells_of(1, 1, 1, 3, 1));  // B1 on A1:A3
    EXPECT_EQ(tracker.query_dirty_cells(cell1(2, 1)), range_set_t{cell1(1, 2)});
    EXPECT_TRUE(tracker.query_dirty_cells(cell1(4, 1)).empty());
    // Same row and column as the hit on A2 above, but on table 2: a match needs the table as well
    // as the cell to lie inside the recorded range.
    EXPECT_TRUE(tracker.query_dirty_cells(cells_of(2, 2, 1, 2, 1)).empty());  // another table
    // The arguments run the other way round from add: first the range that was read, then the
    // formula. Both must name the recorded pair.
    tracker.remove(cells_of(1, 1, 1, 3, 1), cell1(1, 2));
    EXPECT_TRUE(tracker.query_dirty_cells(cell1(2, 1)).empty());
    EXPECT_TRUE(tracker.empty());

    // A referenced range over tables 1 to 3 is found from table 2.
    range_t three = cells_of(1, 5, 5, 6, 6);
    // cells_of puts both ends on one table, so moving the last end alone makes the range span
    // tables 1 to 3 over rows and columns 5 to 6.
    three.last.table_id = 3;
    tracker.add(cell1(1, 1), three);
    EXPECT_EQ(tracker.get_affected_cell_ranges(cells_of(2, 6, 6, 6, 6)), range_set_t{cell1(1, 1)});

    // A range that is read may span tables, as above, but a formula's own position may not. Here
    // the ends lie on tables 1 and 2.
    range_t split = cell1(1, 1);
    split.last.table_id = 2;
    // The message prints rows and columns without the tables, so the refused range looks like a
    // plain single cell in it.
    EXPECT_EQ(invalid_argument_text([&] { tracker.add(split, cell1(9, 9)); }),
              "cell_tracker_t::add: invalid formula range: (1,1,1,1)");
    // The formula is the second argument here, so the split range moves to that place to trigger
    // the same kind of refusal.
    EXPECT_EQ(invalid_argument_text([&] { tracker.remove(cell1(9, 9), split); }),
              "cell_tracker_t::remove: invalid source range: src=(1,1,1,1)");
}

// The dependencies go in with the later formula first, so returning them in insertion order would
// give C1 before B1 and fail.
TEST(CellTracker, SortsDirtyFormulasInDependencyOrder) {
    cell_tracker tracker;
    tracker.add(cell1(1, 3), cell1(1, 2));  // C1 on B1
    tracker.add(cell1(1, 2), cell1(1, 1));  // B1 on A1
    EXPECT_EQ(tracker.query_and_sort_dirty_cells(cell1(1, 1)), (std::vector<range_t>{cell1(1, 2), cell1(1, 3)}));

    // A volatile formula is always dirty; an extra set is part of the result.
    tracker.add_volatile(cell1(7, 7));
    // Nothing reads row 50, column 50, so the volatile formula is the whole answer.
    EXPECT_EQ(tracker.query_dirty_cells(cell1(50, 50)), range_set_t{cell1(7, 7)});
    // This cell was never added to the tracker and depends on nothing in it. It has to come
    // through into the result all the same.
    const range_set_t extra{cell1(8, 8)};
    auto sorted = tracker.query_and_sort_dirty_cells(range_set_t{cell1(1, 1)}, &extra);
    // Dependencies fix just B1 before C1; the places of the volatile and the extra cell are left
    // open. Sorting by row and column makes the comparison one of contents, as the order was
    // checked above.
    std::sort(sorted.begin(), sorted.end(), [](const range_t& a, const range_t& b) {
        return std::make_pair(a.first.row, a.first.col) < std::make_pair(b.first.row, b.first.col);
    });
    EXPECT_EQ(sorted, (std::vector<range_t>{cell1(1, 2), cell1(1, 3), cell1(7, 7), cell1(8, 8)}));
    tracker.remove_volatile(cell1(7, 7));
    EXPECT_TRUE(tracker.query_dirty_cells(cell1(50, 50)).empty());
}

// Each row reads the row above it, so an edit of A1 dirties a chain 99,999 formulas deep. A walk
// using one stack frame per formula would risk running out of stack.
TEST(CellTracker, ALongChainSortsWithoutDeepRecursion) {
    cell_tracker tracker;
    constexpr int n = 100000;
    for (int r = 2; r <= n; ++r) tracker.add(cell1(r, 1), cell1(r - 1, 1));
    const auto sorted = tracker.query_and_sort_dirty_cells(cell1(1, 1));
    ASSERT_EQ(sorted.size(), static_cast<std::size_t>(n - 1));
    // The edited A1 is no formula and is not in the result, so index 0 holds A2 and row r sits at
    // index r - 2.
    for (int r = 2; r <= n; ++r) ASSERT_EQ(sorted[static_cast<std::size_t>(r - 2)], cell1(r, 1));
}

// ---- Graph ----

TEST(Graph, CyclesAndOrderOnChainsOfAMillion) {
    // Vertices without edges are a case of their own: the check has to cope with a graph where
    // there is nothing to follow.
    graph_t edgeless;
    edgeless.add_vertex(cell1(1, 1));
    edgeless.add_vertex(cell1(1, 2));
    EXPECT_FALSE(edgeless.is_cyclic());
    graph_t two;
    two.add_edge(cell1(1, 1), cell1(1, 2));
    two.add_edge(cell1(1, 2), cell1(1, 1));
    EXPECT_TRUE(two.is_cyclic());

    constexpr int n = 1000000;
    graph_t chain;
    // An edge runs from the dependent cell to the cell it reads. Adding them from the last row up
    // means the sorted order, A1 first, is the reverse of the order of insertion.
    for (int r = n; r >= 2; --r) chain.add_edge(cell1(r, 1), cell1(r - 1, 1));  // row r depends on row r - 1
    EXPECT_FALSE(chain.is_cyclic());
    const auto order = chain.topological_sort();
    ASSERT_EQ(order.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(order.front(), cell1(1, 1));
    EXPECT_EQ(order.back(), cell1(n, 1));
    // A1 now depends on the last row, which closes one loop through all million vertices, so the
    // cycle is found only by following the full length of the chain.
    chain.add_edge(cell1(1, 1), cell1(n, 1));
    EXPECT_TRUE(chain.is_cyclic());
}

// ---- Register ----

TEST(FormulaRegister, RangesOverTwoTablesAreRefused) {
    // A query for formulas must stay on one table. The refusal is an exception and not an empty
    // set, which could be mistaken for "no formulas here".
    kiv::mta::formula::formula_cell_register reg;
    range_t split = cells_of(1, 1, 1, 2, 2);
    split.last.table_id = 2;
    EXPECT_EQ(invalid_argument_text([&] { (void)reg.get_formulas_in_range(split); }), "range:(1,1,2,2)");
    EXPECT_TRUE(reg.empty());
    EXPECT_FALSE(reg.has_dependencies());
}

TEST(FormulaRegister, ReplacingAFormulaKeepsOneRecordWithTheNewReferences) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    const int id = t.get_table_id();
    ASSERT_TRUE(t.set_formula(1, 2, "=A1"));
    ASSERT_TRUE(t.set_formula(1, 2, "=A2"));
    EXPECT_EQ(t.get_formula_model().get_formulas_in_range(cells_of(id, 1, 1, 10, 10)), range_set_t{cells_of(id, 1, 2, 1, 2)});
    // The formula has not been marked since it was set, so a dirty state after the edit of A1
    // could come only from the replaced reference to A1 still being recorded.
    const formula_cell* b1 = t.get_formula_cell__(1, 2);
    ASSERT_TRUE(t.set_value(1, 1, 1.0));
    EXPECT_FALSE(b1->is_dirty());
    ASSERT_TRUE(t.set_value(2, 1, 1.0));
    EXPECT_TRUE(b1->is_dirty());
    // Overwritten by a value, the formula leaves no record.
    ASSERT_TRUE(t.set_value(1, 2, 3.0));
    EXPECT_TRUE(t.get_formula_model().get_formulas_in_range(cells_of(id, 1, 1, 10, 10)).empty());
    // The line above asks by the formula's position, this one by the cell it read. Both the record
    // and the dependency on A2 have to be gone.
    EXPECT_TRUE(t.get_formula_model().formula_register().get_dirty_formula_cells(cells_of(id, 2, 1, 2, 1)).empty());
}

TEST(FormulaRegister, ShiftedFormulasKeepTheirRecordsAndFollowTheirCells) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    const int id = t.get_table_id();
    // B1 to B5 each read the cell to their left, so a row insertion moves a formula and its source
    // together.
    for (int r = 1; r <= 5; ++r) ASSERT_TRUE(t.set_formula(r, 2, "=A" + std::to_string(r) + "*2"));
    ASSERT_TRUE(t.insert_row(1, kiv::max_cols, 2, 1));
    // B1 stays and B2 to B5 move to B3 to B6. The queried area reaches row 10, so a lost or
    // doubled record would change the count of 5.
    EXPECT_EQ(t.get_formula_model().get_formulas_in_range(cells_of(id, 1, 2, 10, 2)).size(), 5u);
    // B4 (was B3) reads the cell that moved with it, A4.
    EXPECT_EQ(references(*t.get_formula_cell__(4, 2)), (std::vector<std::string>{ref_text(id, 4, 1, 4, 1)}));
    // The deleted column A is the one these formulas read. Losing their source must not cost them
    // their records, which have to move one column left with them.
    ASSERT_TRUE(t.delete_col(1, kiv::max_rows, 1, 1));  // column B becomes A
    EXPECT_EQ(t.get_formula_model().get_formulas_in_range(cells_of(id, 1, 1, 10, 1)).size(), 5u);
    EXPECT_TRUE(t.get_formula_model().get_formulas_in_range(cells_of(id, 1, 2, 10, 2)).empty());
}

// The formulas are set in the reverse of their calculation order, so the expected result cannot
// come from the order of entry.
TEST(FormulaRegister, FormulasOfAnAreaInCalculationOrder) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    Table& other = book.add("Other");
    const int id = t.get_table_id();
    ASSERT_TRUE(t.set_formula(1, 4, "=SUM(B1:C1)"));  // after both formulas of its range
    ASSERT_TRUE(t.set_formula(1, 3, "=B1*2"));
    ASSERT_TRUE(t.set_formula(1, 2, "=A1"));
    ASSERT_TRUE(t.set_formula(1, 5, "=7"));  // references nothing: not listed
    // This formula reads D1 but lies on another sheet, so it must not appear in the lists for
    // Sheet1.
    ASSERT_TRUE(other.set_formula(1, 1, "=Sheet1!D1"));
    auto& reg = t.get_formula_model().formula_register();
    auto& context = t.get_formula_context();
    // A null area means the whole sheet of the given context. Three formulas qualify: B1, C1 and
    // D1.
    const auto whole = reg.sort_dirty_formulas_in_range(context, nullptr);
    ASSERT_EQ(whole.size(), 3u);
    // Gives a formula's index in the list. Comparing indexes states which formula must precede
    // which without spelling out the whole list.
    auto place = [&whole](const range_t& r) { return std::find(whole.begin(), whole.end(), r) - whole.begin(); };
    EXPECT_LT(place(cells_of(id, 1, 2, 1, 2)), place(cells_of(id, 1, 3, 1, 3)));
    EXPECT_LT(place(cells_of(id, 1, 3, 1, 3)), place(cells_of(id, 1, 4, 1, 4)));
    EXPECT_EQ(reg.sort_dirty_formulas_full(context), whole);
    // C1 to E1 leaves out B1, although C1 reads it: an area limits which formulas are listed and
    // does not pull in what they depend on. E1 lies inside but reads nothing, so it stays out too.
    const range_t right = cells_of(id, 1, 3, 1, 5);
    EXPECT_EQ(reg.sort_dirty_formulas_in_range(context, &right),
              (std::vector<range_t>{cells_of(id, 1, 3, 1, 3), cells_of(id, 1, 4, 1, 4)}));
}

TEST(FormulaRegister, FormulasSharingAReferenceKeepItWhileRowsShift) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    // All five formulas record the same source, A1. When one is moved onto the next one's old
    // position, removing the old pair must not take away the pair that has just arrived there.
    for (int r = 2; r <= 6; ++r) ASSERT_TRUE(t.set_formula(r, 2, "=$A$1*2"));
    // Each formula passes through the position of the next while rows shift.
    ASSERT_TRUE(t.insert_row(1, kiv::max_cols, 2, 1));
    ASSERT_TRUE(t.set_value(1, 1, 1.0));
    // The formulas went from rows 2 to 6 to rows 3 to 7. One lost dependency would leave its row
    // unmarked, and the row number in the output tells which.
    for (int r = 3; r <= 7; ++r) EXPECT_TRUE(t.get_formula_cell__(r, 2)->is_dirty()) << r;
    ASSERT_TRUE(t.delete_row(1, kiv::max_cols, 2, 2));
    // Storing a result, here an empty one, resets the formulas between the two edits. Without
    // this, marks left from the first edit could satisfy the last loop by themselves.
    for (int r = 2; r <= 6; ++r) t.get_formula_cell__(r, 2)->set_formula_value(std::optional<kiv::mta::formula::formula_value_t>{});
    ASSERT_TRUE(t.set_value(1, 1, 2.0));
    for (int r = 2; r <= 6; ++r) EXPECT_TRUE(t.get_formula_cell__(r, 2)->is_dirty()) << r;
}

TEST(FormulaRegister, EachWorkbookHasItsOwnAndATableBringsItsFormulasAlong) {
    kiv::test::workbook_sheets book;
    kiv::test::workbook_sheets other_book;
    Table& one = book.add("One");
    Table& two = book.add("Two");
    Table& three = other_book.add("Three");
    // The addresses are compared: tables of one workbook share a single register object, which is
    // how an edit on one sheet finds formulas on another.
    EXPECT_EQ(&one.get_formula_model().formula_register(), &two.get_formula_model().formula_register());
    EXPECT_NE(&one.get_formula_model().formula_register(), &three.get_formula_model().formula_register());

    // Formulas set before the table joins a workbook move to its register.
    Table loose = kiv::test::make_sheet();
    ASSERT_TRUE(loose.set_formula(1, 2, "=A1*2"));
    // A table outside a workbook already has its formulas registered, so joining one has to carry
    // over existing records and not just start recording.
    EXPECT_EQ(loose.get_formula_cell__(1, 2)->get_status(), kiv::mta::formula::formula_status_enum::registered);
    loose.set_name("Loose");
    loose.Register(1, 22999);
    // The id is read after Register, because the formula's position and its record are both
    // expected to carry the id the table has from then on.
    const int id = loose.get_table_id();
    EXPECT_EQ(loose.get_formula_cell__(1, 2)->get_position().table_id, id);
    EXPECT_EQ(loose.get_formula_model().formula_register().get_formulas_in_range(cells_of(id, 1, 1, 5, 5)),
              range_set_t{cells_of(id, 1, 2, 1, 2)});
    // Finding the record by position does not prove that the dependency came along. This edit
    // does, since it must reach B1 through the register.
    ASSERT_TRUE(loose.set_value(1, 1, 3.0));
    EXPECT_TRUE(loose.get_formula_cell__(1, 2)->is_dirty());
}

// ---- Dirty marking through the cell table ----

// An edit stops at the formulas an earlier edit marked as long as no formula
// of the same workbook took a result since: results taken in another
// workbook leave those marks trusted, and one taken in the same workbook
// does not.
TEST(DirtyMarking, ResultsTakenInAnotherWorkbookKeepTheMarksTrusted) {
    kiv::test::workbook_sheets book;
    kiv::test::workbook_sheets other_book;
    Table& t = book.add("Edited");
    Table& other = other_book.add("Other");
    constexpr std::size_t n = 50;
    // All 50 formulas read all of A1:A50, so an edit of any one of those rows concerns every
    // formula, and the count returned is either all or nothing.
    for (int r = 1; r <= static_cast<int>(n); ++r) ASSERT_TRUE(t.set_formula(r, 2, "=SUM($A$1:$A$50)"));
    ASSERT_TRUE(other.set_formula(1, 2, "=A1*2"));
    auto& reg = t.get_formula_model().formula_register();
    // Calls the register directly and stores no value, because the number of newly marked formulas
    // is what the test needs to see.
    const auto edit = [&](int row) { return reg.mark_dirty(cells_of(t.get_table_id(), row, 1, row, 1)); };
    EXPECT_EQ(edit(1), n);
    EXPECT_EQ(edit(2), 0u);
    for (int k = 1; k <= 20; ++k) {
        ASSERT_TRUE(other.set_value(1, 1, k));  // the other workbook's formula turns dirty ...
        ASSERT_TRUE(other.manually_set_formula_value(1, 2, kiv::mta::cell_value_t{2.0 * k}));  // ... and clean
        // The rows run from 3 to 22, inside the range that is read, so 0 means that the marks were
        // trusted and not that the edit missed the formulas.
        EXPECT_EQ(edit(2 + k), 0u) << k;
    }
    // One result in the same workbook is enough to end the trust in the marks: the next edit
    // counts all 50 formulas again, not just the one that became clean.
    ASSERT_TRUE(t.manually_set_formula_value(5, 2, kiv::mta::cell_value_t{1.0}));
    EXPECT_EQ(edit(30), n);
    EXPECT_TRUE(t.get_formula_cell__(5, 2)->is_dirty());
}

TEST(DirtyMarking, AnEditMarksItsDependentsAndDropsTheirValues) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    ASSERT_TRUE(t.set_formula(1, 2, "=SUM(A1:A3)"));
    ASSERT_TRUE(t.set_formula(1, 3, "=B1*2"));
    ASSERT_TRUE(t.set_formula(1, 4, "=A5"));
    ASSERT_TRUE(t.manually_set_formula_value(1, 2, kiv::mta::cell_value_t{6.0}));
    ASSERT_TRUE(t.manually_set_formula_value(1, 3, kiv::mta::cell_value_t{12.0}));
    // Text inside A1:A3 counts as an edit like a number does. B1 is reached directly and C1 only
    // through B1.
    ASSERT_TRUE(t.set_string(2, 1, "x"));
    for (int c : {2, 3}) {
        const formula_cell* f = t.get_formula_cell__(1, c);
        EXPECT_TRUE(f->is_dirty()) << c;
        EXPECT_FALSE(f->has_value()) << c;  // computed from cells that changed since
        EXPECT_FALSE(f->get_formula_value().has_value()) << c;
        EXPECT_EQ(f->get_formula_role(), 0) << c;
    }
    EXPECT_FALSE(t.get_formula_cell__(1, 4)->is_dirty());
    // Clearing a range counts as an edit; setting a value makes it clean.
    ASSERT_TRUE(t.manually_set_formula_value(1, 4, kiv::mta::cell_value_t{0.0}));
    // Table id 0 stands for the sheet the call is made on. A4:A6 covers A5, the cell that D1
    // reads.
    t.delete_range_value(cells_of(0, 4, 1, 6, 1));
    EXPECT_TRUE(t.get_formula_cell__(1, 4)->is_dirty());
}

// Both sheets hold the same formula at the same place, so only the table id tells their
// dependencies apart. An unprefixed A1 belongs to the formula's own sheet.
TEST(DirtyMarking, EditsStayOnTheirOwnSheet) {
    kiv::test::workbook_sheets book;
    Table& one = book.add("One");
    Table& two = book.add("Two");
    ASSERT_TRUE(one.set_formula(1, 2, "=A1"));
    ASSERT_TRUE(two.set_formula(1, 2, "=A1"));
    ASSERT_TRUE(one.set_formula(2, 2, "=Two!A1"));
    ASSERT_TRUE(two.set_value(1, 1, 1.0));
    EXPECT_FALSE(one.get_formula_cell__(1, 2)->is_dirty());
    EXPECT_TRUE(two.get_formula_cell__(1, 2)->is_dirty());
    EXPECT_TRUE(one.get_formula_cell__(2, 2)->is_dirty());  // across sheets by its prefix
}

TEST(DirtyMarking, VolatileFormulasAreDirtyAfterAnyEdit) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    ASSERT_TRUE(t.set_formula(1, 1, "=NOW()"));
    EXPECT_TRUE(t.get_formula_cell__(1, 1)->is_volatile());
    ASSERT_TRUE(t.set_value(500, 500, 1));
    EXPECT_TRUE(t.get_formula_cell__(1, 1)->is_dirty());
}

TEST(DirtyMarking, ModifiedRangesWithoutATableAreTheModelsOwnSheet) {
    kiv::test::workbook_sheets book;
    Table& one = book.add("One");
    Table& two = book.add("Two");
    ASSERT_TRUE(one.set_formula(1, 2, "=A1*2"));
    ASSERT_TRUE(two.set_formula(1, 2, "=A1*2"));
    // The formula needs a result first, or the later check that the result is dropped would hold
    // without anything having happened.
    ASSERT_TRUE(one.manually_set_formula_value(1, 2, kiv::mta::cell_value_t{4.0}));
    // Table id 0 on both ends: the cells of the sheet the model belongs to.
    one.get_formula_model_().set_modified_cells(range_set_t{cells_of(0, 1, 1, 1, 1)}, false);
    EXPECT_TRUE(one.get_formula_cell__(1, 2)->is_dirty());
    EXPECT_FALSE(two.get_formula_cell__(1, 2)->is_dirty());
    EXPECT_FALSE(one.get_formula_cell__(1, 2)->get_formula_value().has_value());  // the result is dropped
    // A result set afterwards makes it clean again.
    ASSERT_TRUE(one.manually_set_formula_value(1, 2, kiv::mta::cell_value_t{6.0}));
    EXPECT_FALSE(one.get_formula_cell__(1, 2)->is_dirty());
    EXPECT_EQ(std::get<double>(*one.get_formula_cell__(1, 2)->get_formula_value()), 6.0);
    // A range of another sheet reaches that sheet's dependents.
    one.get_formula_model_().set_modified_cells(range_set_t{cells_of(two.get_table_id(), 1, 1, 1, 1)}, false);
    EXPECT_TRUE(two.get_formula_cell__(1, 2)->is_dirty());
}

// The two sheets share one register, so both threads add formulas and mark dependents in it at the
// same time.
TEST(DirtyMarking, EditsOnTwoSheetsOfAWorkbookRunOnTwoThreads) {
    kiv::test::workbook_sheets book;
    Table& one = book.add("One");
    Table& two = book.add("Two");
    constexpr int n = 20000;
    // Each sheet's formulas read the other sheet, whose edits mark them
    // while this sheet's own thread stores cells.
    auto work = [](Table& self, const std::string& other) {
        for (int r = 1; r <= n; ++r) {
            self.set_formula(r, 2, "=" + other + "!A" + std::to_string(r) + "+A" + std::to_string(r));
            // 7919 and 20000 have no common factor, so the rows hit are a permutation of 1 to n: r
            // = 1 gives 7920, r = 2 gives 15839, r = 3 gives 3758. Edits thus land on rows with
            // and without a formula already reading them.
            self.set_value((r * 7919) % n + 1, 1, static_cast<double>(r));
        }
    };
    std::thread a([&] { work(one, "Two"); });
    std::thread b([&] { work(two, "One"); });
    a.join();
    b.join();
    for (Table* t : {&one, &two}) {
        // The register is read only after both joins. The count must be exact, since each thread
        // set one formula in each of its n rows and a lost update would lower it.
        EXPECT_EQ(t->get_formula_model().get_formulas_in_range(cells_of(0, 1, 1, n, 5)).size(),
                  static_cast<std::size_t>(n));
    }
    // Resets the formula, so that the mark checked below has to come from the edit on the other
    // sheet, through a dependency recorded while both threads ran.
    one.get_formula_cell__(1, 2)->set_formula_value(std::optional<kiv::mta::formula::formula_value_t>{});
    ASSERT_TRUE(two.set_value(1, 1, 0.5));
    EXPECT_TRUE(one.get_formula_cell__(1, 2)->is_dirty());
}

// ---- Reference collection ----

TEST(ReferenceCollection, RelativeReferencesReachTheLastRowAndColumn) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    const int id = t.get_table_id();
    // Seen from B2, these relative references lie far off: A1048576 is 1048574 rows down and one
    // column left, XFD1 is one row up and 16382 columns right.
    ASSERT_TRUE(t.set_formula(2, 2, "=A1048576+XFD1+A1+$C$3"));
    // The references are expected in the order in which the formula names them, not sorted by
    // position.
    EXPECT_EQ(references(*t.get_formula_cell__(2, 2)),
              (std::vector<std::string>{ref_text(id, 1048576, 1, 1048576, 1), ref_text(id, 1, 16384, 1, 16384),
                                        ref_text(id, 1, 1, 1, 1), ref_text(id, 3, 3, 3, 3)}));
    ASSERT_TRUE(t.set_value(1048576, 1, 1.0));
    EXPECT_TRUE(t.get_formula_cell__(2, 2)->is_dirty());
}

TEST(ReferenceCollection, NamesExpandAndANameInsideItselfGivesRef) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    const int id = t.get_table_id();
    ASSERT_TRUE(t.set_defined_name({"Pair", -1}, "Sheet1!$A$1:$A$2"));
    std::string loop = "Loop";
    std::string text = "Loop+Pair";
    kiv::mta::defined_name_prop props;
    ASSERT_TRUE(t.set_defined_name_(loop, text, props, -1));  // read from a file: parsed on load
    kiv::test::import_formula(t, 1, 3, "Loop+B1");
    // The name and the formula were stored as text. They have to be parsed before references can
    // be collected from them.
    t.parse_loaded_formulas_();
    formula_cell* f = t.get_formula_cell__(1, 3);
    // Loop expands to Loop+Pair. The inner Loop yields an error, yet collection goes on to Pair's
    // A1:A2 and then to B1, so the formula still depends on both.
    EXPECT_EQ(references(*f), (std::vector<std::string>{ref_text(id, 1, 1, 2, 1), ref_text(id, 1, 2, 1, 2)}));
    kiv::mta::formula::formula_interpreter run(*f);
    // The helper above returns just the references, so collection is run once more here to read
    // the error it leaves.
    run.get_reference_tokens();
    EXPECT_EQ(run.get_error(), 4);
}

// ---- Circular check ----

TEST(CircularCheck, CyclesThroughCellsAndRanges) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    ASSERT_TRUE(t.set_formula(1, 2, "=$A$1+1"));
    // The result is true when no cycle is found and false when there is one.
    EXPECT_TRUE(t.get_formula_cell__(1, 2)->check_circular__());
    ASSERT_TRUE(t.set_formula(1, 1, "=B1"));
    EXPECT_FALSE(t.get_formula_cell__(1, 2)->check_circular__());
    // Read after the check, this gives the same verdict without walking the references again.
    EXPECT_FALSE(t.get_formula_cell__(1, 2)->is_not_circular());

    ASSERT_TRUE(t.set_formula(1, 4, "=SUM(C1:C3)"));
    // A formula inside the summed range is no cycle by itself; C2 reads nothing. The cycle comes
    // when C2 is replaced by one that reads D1.
    ASSERT_TRUE(t.set_formula(2, 3, "=7"));
    EXPECT_TRUE(t.get_formula_cell__(1, 4)->check_circular__());
    ASSERT_TRUE(t.set_formula(2, 3, "=D1"));  // inside the summed range
    EXPECT_FALSE(t.get_formula_cell__(1, 4)->check_circular__());
}

// Under AddressSanitizer (an unoptimised build with large stack frames) a
// fifth of the chain already lies far past what a recursive walk survives,
// and building a million formulas there takes minutes.
#if defined(__SANITIZE_ADDRESS__)
constexpr int chain_cells = 200000;
#else
constexpr int chain_cells = 1000000;
#endif

TEST(CircularCheck, AChainOfAMillionFormulaCells) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    constexpr int n = chain_cells;
    // A plain value in A1 ends the chain, so the first check must walk back from the last row to
    // A1 and find no cycle.
    ASSERT_TRUE(t.set_value(1, 1, 1.0));
    for (int r = 2; r <= n; ++r) ASSERT_TRUE(t.set_formula(r, 1, "=A" + std::to_string(r - 1)));
    EXPECT_TRUE(t.get_formula_cell__(n, 1)->check_circular__());
    // Replacing the value in A1 by a reference to the last row turns the whole chain into one
    // loop.
    ASSERT_TRUE(t.set_formula(1, 1, "=A" + std::to_string(n)));
    EXPECT_FALSE(t.get_formula_cell__(n, 1)->check_circular__());
    // One edit at the start of the chain reaches its end.
    ASSERT_TRUE(t.set_value(1, 1, 2.0));
    // The value put back into A1 also breaks the loop, and the mark has to pass through n - 1
    // formulas to arrive here.
    EXPECT_TRUE(t.get_formula_cell__(n, 1)->is_dirty());
}

}  // namespace
