/*
 * Exercises Column, which stores one column's cells as typed blocks: neighbouring rows of one
 * element type share a block. Styles are held by row alongside the values, and formula cells are
 * objects that know their own position, so inserting, deleting or moving rows has to keep values,
 * styles and formula positions in step. Most setters and row edits count rows from 1, whereas
 * is_empty, get_element_type, move_to and the column's data extent use 0-based positions. The last
 * test covers spare capacity in blocks.
 */
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using kiv::mta::Column;
using kiv::mta::formula::formula_cell;
using kiv::test::cell_text;

class ColumnTest : public ::testing::Test {
protected:
    kiv::mta::Table table = kiv::test::make_sheet();
    // Tests create further columns and go on using col, so this reference must stay valid while
    // the container grows.
    Column& col = table.create_column_if_not_exists(1);

    // Makes a formula cell placed in column 1, the column of col. The caller hands the raw pointer
    // to set_value, and the column owns the cell from then on; row must be the row it is stored
    // in, or its position starts out wrong.
    formula_cell* new_formula(int row, const char* expr) {
        return new formula_cell(table.get_formula_context(), {0, row, 1}, expr);
    }
};

TEST_F(ColumnTest, NewColumnIsOneEmptyBlockAndEqualNeighboursShareABlock) {
    Column c(table, 10);
    EXPECT_EQ(c.cells().block_size(), 1u);
    c.set_value(10, 1.5);
    // Writing the last of ten rows splits the single empty block into nine empty rows and one
    // double.
    EXPECT_EQ(c.cells().block_size(), 2u);
    Column d(table, 10);
    for (int r = 1; r <= 3; ++r) d.set_value(r, r);
    // Three ints in a row merge into one block of size 3, followed by the seven empty rows.
    EXPECT_EQ(d.cells().block_size(), 2u);
    EXPECT_EQ(d.cells().begin()->size, 3u);
}

TEST_F(ColumnTest, RolesAndElementTypes) {
    col.set_value(1, 5);
    col.set_value(2, 5LL);
    col.set_value(3, 2.5);
    col.set_value(4, kiv::mta::mtv_string_type{0});
    col.set_value(5, true);
    col.set_value(6, kiv::mta::mtv_error_type{6});
    col.set_value(7, new_formula(7, "A1"));
    // These numbers follow the kind() of a cell view and not its get_cell_role(): an error is 9
    // here but has role 6 in a view.
    const int roles[] = {1, 2, 3, 4, 6, 9, 8, 0};
    for (int r = 1; r <= 8; ++r) EXPECT_EQ(col.get_cell_role(r), roles[r - 1]) << r;
    // Takes a 0-based position, unlike the calls around it: 0 is the int in row 1 and 7 is the
    // empty row 8, for which mdds uses -1.
    EXPECT_EQ(col.get_element_type(0), 5);
    EXPECT_EQ(col.get_element_type(1), 7);
    EXPECT_EQ(col.get_element_type(7), -1);
    // An invalid row and a row holding something else both give null, so callers cannot tell the
    // two apart.
    EXPECT_EQ(col.get_formula_cell(0), nullptr);
    EXPECT_EQ(col.get_formula_cell(1), nullptr);
    ASSERT_NE(col.get_formula_cell(7), nullptr);
    EXPECT_EQ(col.get_formula_cell(7)->get_expr(), "A1");
}

TEST_F(ColumnTest, InsertRowMovesValuesStylesAndFormulaRows) {
    col.set_value(4, 4);
    col.set_value(5, 5);
    col.set_value(6, new_formula(6, "B6"));
    col.set_style_id(5, 5, 3);
    // Fills the last two rows, exactly those that an insertion of two rows pushes out.
    col.set_value(kiv::max_rows - 1, 99);
    col.set_value(kiv::max_rows, 100);
    // The second argument is a count: two rows go in before row 5, so 5 becomes 7, 6 becomes 8 and
    // row 4 stays. Style 3 travels with its value and the new rows start with style 0. The
    // column's length does not change.
    col.insert_row(5, 2);
    EXPECT_EQ(cell_text(table, 4, 1), "int:4");
    EXPECT_EQ(cell_text(table, 5, 1), "empty");
    EXPECT_EQ(cell_text(table, 6, 1), "empty");
    EXPECT_EQ(cell_text(table, 7, 1), "int:5");
    EXPECT_EQ(cell_text(table, 8, 1), "formula:B6");
    EXPECT_EQ(col.get_formula_cell(8)->get_position().row, 8);
    EXPECT_EQ(col.get_style_id(5), 0);
    EXPECT_EQ(col.get_style_id(7), 3);
    EXPECT_FALSE(col.has_value(kiv::max_rows - 1, kiv::max_rows));  // pushed off the end
    EXPECT_EQ(col.size(), kiv::max_rows);
}

TEST_F(ColumnTest, DeleteRowMovesUpAndLowersFormulaRows) {
    col.set_value(2, 2);
    col.set_value(5, 5);
    col.set_value(9, new_formula(9, "C9"));
    col.set_style_id(6, 6, 4);
    col.set_style_id(kiv::max_rows, kiv::max_rows, 7);
    // Here the second argument is the last row, not a count: rows 3 and 4 go, so 5 becomes 3 and 9
    // becomes 7. Styles move up by two as well, and two unstyled rows fill the end to keep the
    // length.
    col.delete_row(3, 4);
    EXPECT_EQ(cell_text(table, 2, 1), "int:2");
    EXPECT_EQ(cell_text(table, 3, 1), "int:5");
    EXPECT_EQ(cell_text(table, 7, 1), "formula:C9");
    // The formula cell reports the row it now stands in.
    EXPECT_EQ(col.get_formula_cell(7)->get_position().row, 7);
    EXPECT_EQ(col.get_style_id(4), 4);
    EXPECT_EQ(col.get_style_id(kiv::max_rows), 0);
    EXPECT_EQ(col.get_style_id(kiv::max_rows - 2), 7);
    EXPECT_EQ(col.size(), kiv::max_rows);
    try {
        col.delete_row(4, 3);
        FAIL() << "expected an exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Start row is larger than the end row.");
    }
}

TEST_F(ColumnTest, MoveToTransfersCellsAndStylesAndRefusesItself) {
    Column& target = table.create_column_if_not_exists(2);
    col.set_value(10, 1.25);
    col.set_style_id(10, 2);
    col.set_value(11, new_formula(11, "D1"));
    // Remembered so that the check after the move can tell the same object from an equal copy.
    formula_cell* moved = col.get_formula_cell(11);
    col.move_to(9, 10, target);  // 0-based positions: rows 10 and 11
    EXPECT_EQ(cell_text(table, 10, 2), "double:1.25");
    EXPECT_EQ(target.get_style_id(10), 2);
    EXPECT_EQ(target.get_formula_cell(11), moved);  // the same cell, new owner
    // is_empty also looks at styles, so this shows that style 2 left row 10 together with the
    // value.
    EXPECT_TRUE(col.is_empty(9));
    EXPECT_TRUE(col.is_empty(10));
    try {
        col.move_to(0, 1, col);
        FAIL() << "expected an exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "You cannot transfer between the same container.");
    }
}

// Row edits skip the blocks of columns without formula cells; formula cells
// that came in by a move, or after an edit found none, still follow.
TEST_F(ColumnTest, FormulaRowsFollowEditsWhateverWayTheCellsCameIn) {
    Column& target = table.create_column_if_not_exists(2);
    target.set_value(3, 2.5);
    target.insert_row(1, 1);  // finds no formula cell
    col.set_value(5, new_formula(5, "A1"));
    // The target's earlier edit found no formula cell. Were its blocks still skipped after this
    // move, the cell would end up in row 7 and go on reporting row 5.
    col.move_to(4, 4, target);  // row 5
    // Two rows go in at row 2: the double, already pushed from row 3 to 4 by the first insertion,
    // reaches 6 and the formula goes from 5 to 7.
    target.insert_row(2, 2);
    ASSERT_NE(target.get_formula_cell(7), nullptr);
    EXPECT_EQ(target.get_formula_cell(7)->get_position().row, 7);
    EXPECT_EQ(cell_text(table, 6, 2), "double:2.5");
    // The source column lost its only formula cell; a new one still follows.
    col.insert_row(1, 1);
    col.set_value(3, new_formula(3, "B1"));
    col.delete_row(1, 1);
    ASSERT_NE(col.get_formula_cell(2), nullptr);
    EXPECT_EQ(col.get_formula_cell(2)->get_position().row, 2);
    // A column that takes another's cells by a move assignment takes their formula cells too.
    Column moved(table, col.size());
    moved = std::move(col);
    // The formula was in row 2 after the deletion above, so three new rows at the top bring it to
    // 5.
    moved.insert_row(1, 3);
    ASSERT_NE(moved.get_formula_cell(5), nullptr);
    EXPECT_EQ(moved.get_formula_cell(5)->get_position().row, 5);
}

TEST_F(ColumnTest, CopyOfFormulaColumnIsRefusedAndCopyToSkipsFormulas) {
    col.set_value(1, 1);
    col.set_value(2, new_formula(2, "E1"));
    col.set_value(3, kiv::mta::mtv_error_type{2});
    // One formula cell is enough to make the copy constructor throw.
    EXPECT_ANY_THROW(Column copy(col));
    Column& target = table.create_column_if_not_exists(3);
    target.set_value(2, 42);
    // Covers rows 1 to 3. Row 2 holds a formula in the source, so the target's 42 is neither
    // overwritten nor cleared.
    col.copy_to(3, 1, target);
    EXPECT_EQ(cell_text(table, 1, 3), "int:1");
    EXPECT_EQ(cell_text(table, 2, 3), "int:42");
    EXPECT_EQ(cell_text(table, 3, 3), "error:2");
}

TEST_F(ColumnTest, EmptinessAndDataExtent) {
    EXPECT_TRUE(col.is_empty());
    EXPECT_FALSE(col.first_data_row());
    col.set_style_id(5, 5, 1);  // row 5 = position 4
    // A style alone makes a cell non-empty but leaves it value-empty. has_data and has_value draw
    // the same line.
    EXPECT_FALSE(col.is_empty(4));
    EXPECT_TRUE(col.is_value_empty(4));
    EXPECT_TRUE(col.has_data(5, 5));
    EXPECT_FALSE(col.has_value(5, 5));
    col.set_value(8, 3);
    // The extent is given as positions: 4 is the styled row 5, and 7 is the value in row 8.
    EXPECT_EQ(col.first_data_row(), 4);
    EXPECT_EQ(col.last_data_row(), 7);
    // Nothing stands at or below row 9, so a large insertion there loses no data.
    EXPECT_TRUE(col.test_insert_row(9, 1000));
    // The value in row 8 may move down by max_rows - 8 at most, which puts it in the very last
    // row. One row more would push it out.
    EXPECT_TRUE(col.test_insert_row(1, kiv::max_rows - 8));
    EXPECT_FALSE(col.test_insert_row(1, kiv::max_rows - 7));
    // Clears values only, so the style of row 5 is still there afterwards.
    col.clear_range_value(1, 10);
    EXPECT_TRUE(col.is_value_empty());
    EXPECT_EQ(col.get_style_id(5), 1);
    EXPECT_EQ(col.get_style_id(0), 0);
}

// Room reserved in a block takes later appends without moving the values;
// trimming gives back the room of blocks that use less than half of it.
TEST_F(ColumnTest, ReservedRoomTakesAppendsInPlaceAndTrimGivesItBack) {
    using doubles = mdds::mtv::double_element_block;
    // Looks the block up anew on each call, because edits and trimming may change which block
    // holds a row.
    auto block = [](const Column& c, int row) { return c.data_block(row).first->data; };
    const std::vector<double> head = {1.5, 2.5, 3.5};
    col.set_values(1, head.data(), head.data() + head.size());
    // Any row of a block will do to name it: reserving through row 2 gives room to the block that
    // starts at row 1.
    col.reserve_block(2, 100000);
    EXPECT_GE(doubles::capacity(*block(col, 1)), 100000u);
    // The address of the first value. If it is unchanged after 40000 appends, the block was never
    // reallocated: 3 + 40000 values fit in the reserved 100000.
    const double* before = &doubles::at(*block(col, 1), 0);
    const std::vector<double> more(40000, 4.5);
    col.set_values(4, more.data(), more.data() + more.size());
    EXPECT_EQ(&doubles::at(*block(col, 1), 0), before);
    EXPECT_EQ(cell_text(table, 3, 1), "double:3.5");
    EXPECT_EQ(cell_text(table, 40003, 1), "double:4.5");
    EXPECT_EQ(cell_text(table, 40004, 1), "empty");

    // A block using more than half of its room keeps it; empty cells, bad
    // rows and blocks of other kinds are left alone.
    Column& other = table.create_column_if_not_exists(2);
    const std::vector<int> ints(600, 7);
    other.set_values(1, ints.data(), ints.data() + ints.size());
    other.set_value(601, kiv::mta::mtv_error_type{2});
    other.reserve_block(1, 1000);
    other.reserve_block(601, 1000);
    other.reserve_block(700, 1000);
    other.reserve_block(0, 1000);
    other.reserve_block(kiv::max_rows + 1, 1000);
    // This block uses 40003 of at least 100000 places, less than half, and is cut to exactly
    // 40003. The int block uses 600 of 1000 and keeps its room.
    col.trim_blocks();
    other.trim_blocks();
    EXPECT_EQ(doubles::capacity(*block(col, 1)), 40003u);
    EXPECT_EQ(mdds::mtv::int32_element_block::capacity(*block(other, 1)), 1000u);
    EXPECT_EQ(cell_text(table, 40003, 1), "double:4.5");
    EXPECT_EQ(cell_text(table, 600, 2), "int:7");
    EXPECT_EQ(cell_text(table, 601, 2), "error:2");
}

}  // namespace
