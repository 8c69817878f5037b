// Argument validation of sheet edits and the edits of the merged-cell manager.
#include "table_fixture.h"

#include "mta/table/utils/table_validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using kiv::max_cols;
using kiv::max_rows;
using kiv::mta::Table;
using kiv::mta::table_validation;
using kiv::test::last_message;
using kiv::test::range;

// Both ends go in by reference, and an accepted pair comes back ascending whichever way round it
// was given: 7, 3 returns as 3, 7. Rows and columns count from 1, so 0 is already out of range.
TEST(TableValidation, BandsAreCheckedThenOrdered) {
    Table t = kiv::test::make_sheet();
    table_validation v(t);
    int a = 7, b = 3;
    EXPECT_TRUE(v.chk_row_param(a, b));
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 7);
    a = 0, b = 3;
    EXPECT_FALSE(v.chk_row_param(a, b));
    EXPECT_EQ(last_message(), "Start row or end row out of range.");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 3);
    a = 20, b = max_cols + 1;
    EXPECT_FALSE(v.chk_col_param(a, b));
    EXPECT_EQ(last_message(), "Start column or end column out of range.");
    EXPECT_EQ(a, 20);
}

// The swap happens before the range check, so a refused pair can still come back reordered:
// max_rows + 1, 5 is refused and returns as 5, max_rows + 1. A caller cannot count on its
// arguments being untouched after a failed deletion check.
TEST(TableValidation, DeletionsAreOrderedThenChecked) {
    Table t = kiv::test::make_sheet();
    table_validation v(t);
    int a = 9, b = 2;
    EXPECT_TRUE(v.chk_delete_row_param(a, b));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 9);
    a = max_rows + 1, b = 5;
    EXPECT_FALSE(v.chk_delete_row_param(a, b));
    EXPECT_EQ(last_message(), "Delete row out of range.");
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, max_rows + 1);
    a = 0, b = 1;
    EXPECT_FALSE(v.chk_delete_col_param(a, b));
    EXPECT_EQ(last_message(), "Delete column out of range.");
}

TEST(TableValidation, InsertionsCheckPositionThenCount) {
    Table t = kiv::test::make_sheet();
    table_validation v(t);
    struct case_t {
        bool rows;
        int at, count;
        const char* message;  // null: accepted with the count unchanged
    };
    // The last valid line is still a legal place to insert. Position 0 with count 0 breaks both
    // rules and must report the position, which pins the order of the two checks.
    const case_t cases[] = {
        {true, max_rows, 1, nullptr},
        {true, max_rows + 1, 1, "Insert row out of range."},
        {true, 5, 0, "Insert at least one row."},
        {true, 0, 0, "Insert row out of range."},
        {false, max_cols, 1, nullptr},
        {false, max_cols + 1, 1, "Insert column out of range."},
        {false, 3, -1, "Insert at least one column."},
    };
    for (const auto& c : cases) {
        // Clearing the message keeps the text of an earlier case from satisfying this one.
        kiv::add_msg("");
        // The check takes the count by reference and may lower it, so it works on a copy and the
        // table's own value stays available for comparison.
        int count = c.count;
        const bool ok = c.rows ? v.chk_insert_row_param(c.at, count) : v.chk_insert_col_param(c.at, count);
        EXPECT_EQ(ok, c.message == nullptr) << c.at << "," << c.count;
        if (c.message) {
            EXPECT_EQ(last_message(), c.message);
        }
        EXPECT_EQ(count, c.count);
    }
}

TEST(TableValidation, ACountBeyondTheSheetIsCutToTheLinesLeft) {
    Table t = kiv::test::make_sheet();
    // Data near both far edges makes the sheet's used extent almost full, so the cases below show
    // that the cut depends on the insertion point and not on where the data ends.
    t.set_value(max_rows - 2, 1, 1);
    t.set_value(1, max_cols - 1, 1);
    table_validation v(t);
    int count = 2;
    EXPECT_TRUE(v.chk_insert_row_param(10, count));
    EXPECT_EQ(count, 2);  // fits
    count = 100;
    // Rows max_rows - 9 to max_rows are 10 lines, so a count of 100 is accepted and lowered to 10.
    EXPECT_TRUE(v.chk_insert_row_param(max_rows - 9, count));
    EXPECT_EQ(count, 10);
    count = 5;
    EXPECT_TRUE(v.chk_insert_row_param(2, count));
    EXPECT_EQ(count, 5);  // past the end of the data but no more than the rows left
    count = 4;
    // Only columns max_cols - 1 and max_cols remain from here, so 4 becomes 2.
    EXPECT_TRUE(v.chk_insert_col_param(max_cols - 1, count));
    EXPECT_EQ(count, 2);
}

// The merged areas, top to bottom, then left to right.
std::vector<kiv::range_t> areas(const Table& t) {
    // The list is held by value, so sorting it leaves the manager's own order alone, and the tests
    // need not depend on that order.
    auto v = t.get_merge_cell_manager().get_merge_cells();
    // Merged areas do not overlap, so no two share a top-left corner and comparing that corner
    // alone gives a definite order.
    std::sort(v.begin(), v.end(), [](const kiv::range_t& x, const kiv::range_t& y) {
        return std::pair(x.first.row, x.first.col) < std::pair(y.first.row, y.first.col);
    });
    return v;
}

TEST(MergeEdit, RowInsertionMovesAreasOfTheBlockOrRefuses) {
    // The area always starts as rows 1 to 2, columns 1 to 2. A refused case expects that same area
    // in its last field, so a refusal must also change nothing.
    struct case_t {
        int first_col, last_col, row;
        bool ok;
        kiv::range_t after;
    };
    const case_t cases[] = {
        {1, max_cols, 2, false, range(1, 1, 2, 2)},  // the area reaches the insertion row from above
        {1, max_cols, 1, true, range(2, 1, 3, 2)},
        {1, max_cols, 3, true, range(1, 1, 2, 2)},
        {3, 10, 1, true, range(1, 1, 2, 2)},  // outside the band
        {2, 10, 1, false, range(1, 1, 2, 2)},  // sticks out of the band
        {10, 1, 1, true, range(2, 1, 3, 2)},   // band ends in either order
    };
    for (const auto& c : cases) {
        Table t = kiv::test::make_sheet();
        auto& m = t.get_merge_cell_manager();
        ASSERT_TRUE(m.merge(range(1, 1, 2, 2), false));
        kiv::add_msg("");
        // The test call runs first on the same manager and must not move anything. If it did, the
        // accepted insertion at row 1 would end at rows 3 to 4 instead of 2 to 3.
        EXPECT_EQ(m.test_insert_row(c.first_col, c.last_col, c.row, 1), c.ok) << c.first_col << ".." << c.last_col << " @" << c.row;
        EXPECT_EQ(m.insert_row(c.first_col, c.last_col, c.row, 1), c.ok);
        if (!c.ok) {
            EXPECT_EQ(last_message(), "This operation will cause some merged cells to unmerge.");
        }
        // Stops the test here if the area was lost, since the next line indexes the first element.
        ASSERT_EQ(areas(t).size(), 1u);
        EXPECT_EQ(areas(t)[0], c.after) << c.first_col << ".." << c.last_col << " @" << c.row;
    }
}

TEST(MergeEdit, RowDeletionRemovesMovesCutsOrRefuses) {
    // The two edges are treated differently. An area that starts above the deleted rows and
    // reaches into them is refused, while one that starts among them loses its top. With rows 3 to
    // 6 and deletion of 2 to 4, rows 5 and 6 survive and close up to 2 and 3.
    struct case_t {
        kiv::range_t area;
        int first, last;
        bool ok;
        std::vector<kiv::range_t> after;
    };
    const case_t cases[] = {
        {range(1, 1, 2, 2), 1, 2, true, {}},
        {range(1, 1, 2, 2), 2, 3, false, {range(1, 1, 2, 2)}},
        {range(5, 1, 6, 2), 2, 3, true, {range(3, 1, 4, 2)}},
        {range(3, 1, 6, 2), 2, 4, true, {range(2, 1, 3, 2)}},  // begins among the deleted rows: cut
        {range(3, 1, 5, 1), 2, 4, true, {}},                    // cut down to one cell: gone
    };
    for (const auto& c : cases) {
        Table t = kiv::test::make_sheet();
        auto& m = t.get_merge_cell_manager();
        ASSERT_TRUE(m.merge(c.area, false));
        kiv::add_msg("");
        // The row ends are passed last first, so every case with two different ends also covers
        // reversed arguments.
        EXPECT_EQ(m.test_delete_row(1, max_cols, c.last, c.first), c.ok);
        EXPECT_EQ(m.delete_row(1, max_cols, c.last, c.first), c.ok);
        if (!c.ok) {
            EXPECT_EQ(last_message(), "This operation will cause some merged cells to unmerge.");
        }
        EXPECT_EQ(areas(t), c.after) << c.first << ".." << c.last;
        EXPECT_EQ(m.merge_count(), c.after.size());
    }
}

TEST(MergeEdit, ColumnEditsMirrorTheRowEdits) {
    Table t = kiv::test::make_sheet();
    auto& m = t.get_merge_cell_manager();
    ASSERT_TRUE(m.merge(range(2, 3, 3, 4), false));   // C2:D3
    ASSERT_TRUE(m.merge(range(10, 1, 11, 2), false));  // A10:B11, outside the row band below
    // C2:D3 starts in column 3 and reaches column 4, so inserting at 4 would split it.
    EXPECT_FALSE(m.insert_col(1, max_rows, 4, 2));
    EXPECT_EQ(last_message(), "This operation will cause some merged cells to unmerge.");
    EXPECT_FALSE(m.test_insert_col(3, 5, 1, 1));  // C2:D3 sticks out of rows 3..5
    // Limiting the band to rows 1 to 5 is what lets this succeed: A10:B11 spans columns 1 to 2 and
    // would be split by an insertion at column 2 if its rows were included.
    ASSERT_TRUE(m.insert_col(1, 5, 2, 2));
    EXPECT_EQ(areas(t), (std::vector<kiv::range_t>{range(2, 5, 3, 6), range(10, 1, 11, 2)}));
    ASSERT_TRUE(m.delete_col(5, 1, 6, 2));  // columns 2..6 over rows 1..5
    EXPECT_EQ(areas(t), std::vector<kiv::range_t>{range(10, 1, 11, 2)});
    ASSERT_TRUE(m.delete_col(1, max_rows, 1, 1));  // A10:B11 is cut to A10:A11
    EXPECT_EQ(areas(t), std::vector<kiv::range_t>{range(10, 1, 11, 1)});
    // The area is now one column wide, so this deletion takes all of it.
    ASSERT_TRUE(m.delete_col(1, max_rows, 1, 1));
    EXPECT_EQ(m.merge_count(), 0u);
}

TEST(MergeEdit, ArgumentChecks) {
    Table t = kiv::test::make_sheet();
    auto& m = t.get_merge_cell_manager();
    struct case_t {
        std::function<bool()> call;
        const char* message;
    };
    // Each call has exactly one bad argument, so the message identifies the check that refused it.
    // The wording is not uniform: row 0 gives different texts from test_insert_row and insert_row.
    const case_t cases[] = {
        {[&] { return m.test_insert_row(1, 5, 0, 1); }, "Starting row out of range."},
        {[&] { return m.test_insert_row(1, max_cols + 1, 1, 1); }, "Column out of range."},
        {[&] { return m.insert_row(1, 5, 0, 1); }, "Insert row out of range."},
        {[&] { return m.insert_row(0, 5, 1, 1); }, "Start column or end column out of range."},
        {[&] { return m.test_delete_row(0, 3, 1, 2); }, "Illegal range parameters"},
        {[&] { return m.test_delete_row(1, 3, 0, 2); }, "Delete row out of range."},
        {[&] { return m.test_insert_col(1, 10, 0, 1); }, "Insert column out of range."},
        {[&] { return m.test_insert_col(0, 10, 1, 1); }, "Start row or end row out of range."},
        {[&] { return m.test_delete_col(0, 10, 1, 1); }, "Start row or end row out of range."},
        {[&] { return m.delete_col(1, 10, 2, max_cols + 1); }, "Delete column out of range."},
    };
    for (const auto& c : cases) {
        // Needed here because neighbouring cases can expect the same text, which a stale message
        // would match.
        kiv::add_msg("");
        EXPECT_FALSE(c.call()) << c.message;
        EXPECT_EQ(last_message(), c.message);
    }
}

TEST(MergeEdit, AreasAreNotPushedPastTheSheetsEnd) {
    Table t = kiv::test::make_sheet();
    auto& m = t.get_merge_cell_manager();
    ASSERT_TRUE(m.merge(range(max_rows - 1, 1, max_rows, 2), false));
    // This area leaves one free column to its right, so a shift by one fits and a shift by two
    // does not.
    ASSERT_TRUE(m.merge(range(1, max_cols - 2, 2, max_cols - 1), false));
    ASSERT_TRUE(t.set_value(1, 1, 1));
    kiv::add_msg("");
    // The top area has room to move down five rows, but the one ending at max_rows does not, and
    // that alone refuses the whole insertion.
    EXPECT_FALSE(t.insert_row(1, max_cols, 1, 5));
    EXPECT_EQ(last_message(), "Cannot insert row because it would push merged cells off the end of the table.");
    EXPECT_FALSE(m.insert_row(1, max_cols, 1, 5));
    // The area's last column would become max_cols + 1. The other area lies left of column 3 and
    // plays no part.
    EXPECT_FALSE(t.insert_col(1, max_rows, 3, 2));
    EXPECT_EQ(last_message(), "Cannot insert column because it would push merged cells off the end of the table.");
    EXPECT_FALSE(m.test_insert_col(1, max_rows, 3, 2));
    // Nothing moved: cells and areas are where they were.
    EXPECT_EQ(kiv::test::cell_text(t, 1, 1), "int:1");
    EXPECT_EQ(areas(t), (std::vector<kiv::range_t>{range(1, max_cols - 2, 2, max_cols - 1),
                                                   range(max_rows - 1, 1, max_rows, 2)}));
    // What still fits moves.
    ASSERT_TRUE(t.insert_col(1, max_rows, 3, 1));
    // The shifted area now ends exactly on max_cols, which is still allowed.
    EXPECT_EQ(areas(t), (std::vector<kiv::range_t>{range(1, max_cols - 1, 2, max_cols),
                                                   range(max_rows - 1, 1, max_rows, 2)}));
    EXPECT_EQ(m.merge_count(), m.get_merge_cells().size());
}

}  // namespace
