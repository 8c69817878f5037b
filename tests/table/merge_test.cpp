// Merging cells: refusals, the one value a merged area keeps, and the queries.
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using kiv::mta::Table;
using kiv::test::cell_text;
using kiv::test::last_message;
using kiv::test::range;

// Every refusal is checked by the message it leaves; the count of one area and the 9 in A1 at the
// end then show that no refused call touched the sheet.
TEST(Merge, RefusalsLeaveTheirMessagesAndChangeNothing) {
    Table t = kiv::test::make_sheet();
    auto& m = t.get_merge_cell_manager();
    ASSERT_NE(t.get_tabledef_manager().add_tabledef(kiv::mta::tabledef_type_enum::worksheet, "T", range(5, 5, 8, 8)),
              nullptr);
    // Rows and columns count from 1, so row 0 makes the range invalid before any area or table
    // matters.
    EXPECT_FALSE(m.merge(range(0, 1, 2, 2), false));
    EXPECT_EQ(last_message(), "The range(0,1,2,2) is invalid.");
    // D4:E5 shares just the cell E5 with the table at E5:H8, and that single cell is enough to
    // refuse the merge.
    EXPECT_FALSE(m.merge(range(4, 4, 5, 5), false));
    EXPECT_EQ(last_message(), "Merge cell range includes table.");
    ASSERT_TRUE(m.merge(range(1, 1, 2, 2), false));
    ASSERT_TRUE(t.set_value(1, 1, 9));
    // A range equal to an existing area contains it, so merging the same cells twice is refused
    // rather than accepted as a repeat.
    EXPECT_FALSE(m.merge(range(1, 1, 2, 2), false));
    EXPECT_EQ(last_message(),
              "The range(1,1,2,2) intersects with another merged cells (1, 1) - (2, 2). merging cells failed.");
    EXPECT_FALSE(m.merge(range(1, 1, 3, 3), false));  // the area lies inside
    EXPECT_EQ(m.merge_count(), 1u);
    EXPECT_EQ(cell_text(t, 1, 1), "int:9");
}

// A single cell is no error, but it must not become an area: callers get true while the count
// stays at 0.
TEST(Merge, OneCellIsAcceptedAndStoresNothing) {
    Table t = kiv::test::make_sheet();
    auto& m = t.get_merge_cell_manager();
    EXPECT_TRUE(m.merge(range(1, 1, 1, 1), false));
    EXPECT_EQ(m.merge_count(), 0u);
}

TEST(Merge, AnAreaCrossingTheNewRangeIsReplaced) {
    Table t = kiv::test::make_sheet();
    auto& m = t.get_merge_cell_manager();
    ASSERT_TRUE(m.merge(range(2, 2, 3, 3), false));  // B2:C3
    // B2:C3 lies wholly inside A1:D4, so this is refused and the area survives for the next step.
    EXPECT_FALSE(m.merge(range(1, 1, 4, 4), false));
    // C3:E5 shares only C3 with the old area and does not contain it, so the old area is dropped
    // and the new one stands alone in the list.
    ASSERT_TRUE(m.merge(range(3, 3, 5, 5), false));
    EXPECT_EQ(m.get_merge_cells(), std::vector<kiv::range_t>{range(3, 3, 5, 5)});
}

// The first non-empty cell, row by row, moves to the top-left cell; the
// rest of the area is cleared.
TEST(Merge, TheFirstValueMovesToTheTopLeftCell) {
    // `fill` writes the cells before the merge, and `a1` is the type and value expected in A1, so
    // a number that changed its type on the move would fail too.
    struct case_t {
        const char* what;
        std::function<void(Table&)> fill;
        std::string a1;  // A1 afterwards; every other cell of A1:B2 is empty
    };
    const case_t cases[] = {
        {"B1 only", [](Table& t) { t.set_value(1, 2, 5); }, "int:5"},
        {"A1 and B2", [](Table& t) { t.set_value(1, 1, 1); t.set_value(2, 2, 2); }, "int:1"},
        {"row 1 before row 2", [](Table& t) { t.set_string(2, 1, "x"); t.set_value(1, 2, 7); }, "int:7"},
        {"text", [](Table& t) { t.set_string(2, 2, "last"); }, "text:last"},
        {"double", [](Table& t) { t.set_value(2, 1, 2.5); }, "double:2.5"},
        {"64-bit", [](Table& t) { t.set_value(1, 2, 1LL << 40); }, "int64:1099511627776"},
        {"boolean", [](Table& t) { t.set_value(2, 2, true); }, "bool:1"},
        // An error value is a value like any other.
        {"error", [](Table& t) { t.set_value(1, 2, kiv::mta::mtv_error_type{6}); }, "error:6"},
        {"nothing", [](Table&) {}, "empty"},
    };
    // Each case gets its own sheet, because an area or value left by the case before would change
    // the answer of the next merge.
    for (const auto& c : cases) {
        Table t = kiv::test::make_sheet();
        c.fill(t);
        ASSERT_TRUE(t.get_merge_cell_manager().merge(range(1, 1, 2, 2), false)) << c.what;
        EXPECT_EQ(cell_text(t, 1, 1), c.a1) << c.what;
        EXPECT_EQ(cell_text(t, 1, 2), "empty") << c.what;
        EXPECT_EQ(cell_text(t, 2, 1), "empty") << c.what;
        EXPECT_EQ(cell_text(t, 2, 2), "empty") << c.what;
    }
}

// B3 holds the only content of A2:C3, so the formula moves to A2. The move has three parts that
// must agree: the cell's text, the formula cell with its own position and result, and the record
// in the formula model.
TEST(Merge, AFormulaMovesWholeWithItsRecordAndResult) {
    Table t = kiv::test::make_sheet();
    ASSERT_TRUE(t.set_formula(3, 2, "SUM(1,2)"));
    // The result is set by hand, so the 3.0 found at A2 later can only have been carried along
    // with the formula.
    ASSERT_TRUE(t.manually_set_formula_value(3, 2, kiv::mta::cell_value_t{3.0}));
    ASSERT_TRUE(t.get_merge_cell_manager().merge(range(2, 1, 3, 3), false));  // A2:C3
    EXPECT_EQ(cell_text(t, 2, 1), "formula:SUM(1,2)");
    EXPECT_EQ(cell_text(t, 3, 2), "empty");
    const auto* f = t.get_formula_cell__(2, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->get_position().row, 2);
    EXPECT_EQ(f->get_position().col, 1);
    ASSERT_TRUE(f->get_formula_value().has_value());
    EXPECT_EQ(std::get<double>(*f->get_formula_value()), 3.0);
    const auto recorded = t.get_formula_model().get_formulas_in_range(range(1, 1, 10, 10));
    // Exactly one record may remain: a second would mean that B3 was still listed beside A2.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded.begin()->first.row, 2);
    EXPECT_EQ(recorded.begin()->first.col, 1);
    // The moved cell is an ordinary formula cell of A2 from now on.
    ASSERT_TRUE(t.set_value(2, 1, 4));
    // Writing a plain number over A2 has to take the formula's record with it, which works only if
    // the record was moved to A2 and not left under B3.
    EXPECT_TRUE(t.get_formula_model().get_formulas_in_range(range(1, 1, 10, 10)).empty());
}

// The value sits in the very last cell of a 100000 by 300 area, so the search must reach the far
// corner, while the clearing must stop at row 100000 and leave the 2 in the row below.
TEST(Merge, FarValuesAndFormatsStay) {
    Table t = kiv::test::make_sheet();
    ASSERT_TRUE(t.set_value(100000, 300, 1));   // the value found last in a tall, wide area
    ASSERT_TRUE(t.set_value(100001, 1, 2));     // below the area
    kiv::mta::style_settings_t bold;
    auto font = bold.get_font();
    font.b = true;
    bold.set_font(font);
    ASSERT_TRUE(t.set_cell_style(1, 1, bold));
    // The style id is read before the merge and compared after it: A1 receives a value but must
    // keep its own bold format.
    const unsigned short a1_style = t.columns()[1].get_style_id(1);
    ASSERT_TRUE(t.get_merge_cell_manager().merge(range(1, 1, 100000, 300), false));
    EXPECT_EQ(cell_text(t, 1, 1), "int:1");
    EXPECT_EQ(cell_text(t, 100000, 300), "empty");
    EXPECT_EQ(cell_text(t, 100001, 1), "int:2");
    EXPECT_EQ(t.columns()[1].get_style_id(1), a1_style);
    // An area beyond the columns held has nothing to move.
    ASSERT_TRUE(t.get_merge_cell_manager().merge(range(1, 5000, 2, 5001), false));
    EXPECT_EQ(t.get_merge_cell_manager().merge_count(), 2u);
}

// With true as the second argument only the area is recorded. A1 stays empty and B1 keeps its 5,
// where a merge with false would have moved the 5 to A1 and cleared the rest.
TEST(Merge, AnAreaReadFromAFileLeavesTheCellsAsRead) {
    Table t = kiv::test::make_sheet();
    ASSERT_TRUE(t.set_value(1, 2, 5));
    ASSERT_TRUE(t.set_value(2, 2, 6));
    ASSERT_TRUE(t.get_merge_cell_manager().merge(range(1, 1, 2, 2), true));
    EXPECT_EQ(t.get_merge_cell_manager().merge_count(), 1u);
    EXPECT_EQ(cell_text(t, 1, 1), "empty");
    EXPECT_EQ(cell_text(t, 1, 2), "int:5");
    EXPECT_EQ(cell_text(t, 2, 2), "int:6");
}

TEST(Merge, Queries) {
    Table t = kiv::test::make_sheet();
    auto& m = t.get_merge_cell_manager();
    ASSERT_TRUE(m.merge(range(1, 1, 3, 3), false));
    ASSERT_TRUE(m.merge(range(10, 2, 12, 2), false));
    kiv::range_t out;
    // With two areas the valid indexes are 0 and 1, so -1 and 2 test the nearest misses on either
    // side.
    for (int index : {-1, 2}) {
        // Clearing the message first keeps the second pass from succeeding on the text left by the
        // first.
        kiv::add_msg("");
        EXPECT_FALSE(m.merged_range(index, out));
        EXPECT_EQ(last_message(), "Index out of range.");
    }
    std::vector<kiv::range_t> listed;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(m.merged_range(i, out));
        listed.push_back(out);
    }
    // Reading by index and reading the whole list must give the same areas in the same order.
    EXPECT_EQ(listed, m.get_merge_cells());
    // Row 11, column 2 is in the middle of the second area, so any covered cell finds it, not just
    // the top-left one.
    EXPECT_TRUE(m.get_merge(kiv::coord_t{7, 11, 2}, out));
    EXPECT_EQ(out, range(10, 2, 12, 2));  // table id 0, marker set, not absolute
    EXPECT_TRUE(m.get_merge(2, 2, out));
    EXPECT_EQ(out, range(1, 1, 3, 3));
    EXPECT_FALSE(m.get_merge(4, 1, out));
    // Unmerging by a cell keeps the values.
    ASSERT_TRUE(t.set_value(1, 1, 8));
    kiv::add_msg("");
    // D4 belongs to no area: the answer is false, but no message is left, which the check for an
    // empty message below relies on.
    EXPECT_FALSE(m.unmerge(4, 4));
    EXPECT_TRUE(m.unmerge(2, 2));
    EXPECT_EQ(last_message(), "");
    EXPECT_EQ(cell_text(t, 1, 1), "int:8");
    EXPECT_EQ(m.merge_count(), 1u);
}

TEST(Merge, UnmergingARangeTakesOnlyWholeAreas) {
    Table t = kiv::test::make_sheet();
    auto& m = t.get_merge_cell_manager();
    ASSERT_TRUE(m.merge(range(1, 1, 2, 2), false));
    ASSERT_TRUE(m.merge(range(5, 1, 6, 2), false));
    EXPECT_FALSE(m.can_unmerge(range(1, 1, 5, 5)));  // cuts A5:B6
    // The refusal is for the whole call: A1:B2 fits inside the range, yet it stays merged because
    // A5:B6 is cut.
    EXPECT_FALSE(m.unmerge(range(1, 1, 5, 5)));
    EXPECT_EQ(m.merge_count(), 2u);
    EXPECT_TRUE(m.unmerge(range(1, 1, 6, 6)));
    EXPECT_EQ(m.merge_count(), 0u);
    // A range that holds no area still answers true, unlike unmerging by a cell, which answers
    // false when it finds nothing.
    EXPECT_TRUE(m.unmerge(range(1, 1, 6, 6)));  // none left
}

}  // namespace
