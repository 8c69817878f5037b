// Row and column insertion and deletion of the cell table.
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kiv::max_cols;
using kiv::max_rows;
using kiv::mta::height_unit_enum;
using kiv::mta::Table;
using kiv::mta::width_unit_enum;
using kiv::test::cell_text;
using kiv::test::last_message;
using kiv::test::range;

// Flag bit of a row or column with a custom size. It is kept apart from the size itself, so the
// tests check that both move together.
constexpr unsigned custom_size_bit = 0x02;

// Column `col` of rows first..last as "v1 v2 ..." with "." for empty cells.
std::string column_values(const Table& t, int col, int first, int last) {
    std::string s;
    for (int r = first; r <= last; ++r) {
        // Drops the type, so "int:52" becomes "52". A text without a colon would stay whole,
        // because npos + 1 is 0.
        const std::string c = cell_text(t, r, col);
        s += (s.empty() ? "" : " ") + (c == "empty" ? std::string(".") : c.substr(c.find(':') + 1));
    }
    return s;
}

// Rows 1..8 of columns 1..6 hold row * 10 + column.
void fill_grid(Table& t) {
    // Each value names the place it started from: a 32 found in row 5 came from row 3. This reads
    // clearly only while rows and columns have one digit.
    for (int r = 1; r <= 8; ++r)
        for (int c = 1; c <= 6; ++c) t.set_value(r, c, r * 10 + c);
}

// A band over all columns moves whole rows, with their attributes, heights and outline levels as
// well as their cells. insert_row takes the two band columns, the starting row and a count, so two
// rows at 5 send row 5 to 7 and row 6 to 8.
TEST(TableEdit, WholeSheetRowInsertionMovesAttributesSizesOutlineAndCells) {
    Table t = kiv::test::make_sheet();
    t.set_row_hidden(5, true);
    t.set_custom_row_height(5, 5, 30, height_unit_enum::point);
    t.set_row_outline_level_(5, 6, 2);
    t.set_value(5, 1, 5);
    // A second value far to the right shows that the move reaches distant columns too.
    t.set_value(5, 300, 6);
    ASSERT_TRUE(t.insert_row(1, max_cols, 5, 2));
    // The new rows start bare and take nothing from the hidden, outlined row they pushed down.
    for (int r : {5, 6}) {
        EXPECT_FALSE(t.row_hidden(r)) << r;
        EXPECT_EQ(t.row_outline_level(r), 0) << r;
        EXPECT_EQ(t.get_row_attr_(r).flags & custom_size_bit, 0u) << r;
        EXPECT_TRUE(t.is_default_row_height(r, r)) << r;
    }
    EXPECT_TRUE(t.row_hidden(7));
    EXPECT_EQ(t.row_outline_level(7), 2);
    EXPECT_EQ(t.row_outline_level(8), 2);
    EXPECT_EQ(t.row_outline_level(9), 0);
    // The height moves with its row and its custom-size bit.
    EXPECT_TRUE(t.get_row_attr_(7).flags & custom_size_bit);
    // Stops the test if there is no height, as the next line dereferences the result.
    ASSERT_TRUE(t.get_custom_row_height(7, 7, height_unit_enum::point));
    EXPECT_DOUBLE_EQ(*t.get_custom_row_height(7, 7, height_unit_enum::point), 30);
    EXPECT_EQ(cell_text(t, 7, 1), "int:5");
    EXPECT_EQ(cell_text(t, 7, 300), "int:6");
    EXPECT_EQ(cell_text(t, 5, 1), "empty");
}

// A band of some columns shifts cells only in those columns. Row attributes, heights and outline
// levels belong to the whole row, which the other columns still use, so they stay at row 3 while
// the 32 moves down to row 5.
TEST(TableEdit, BandRowInsertionMovesOnlyTheBandsCells) {
    Table t = kiv::test::make_sheet();
    fill_grid(t);
    t.set_row_hidden(3, true);
    t.set_custom_row_height(3, 3, 30, height_unit_enum::point);
    t.set_row_outline_level_(3, 3, 1);
    ASSERT_TRUE(t.insert_row(3, 2, 3, 2));  // band ends in either order
    // Ten rows are read, two more than the grid, so that the values pushed down by two remain
    // visible.
    EXPECT_EQ(column_values(t, 1, 1, 10), "11 21 31 41 51 61 71 81 . .");
    EXPECT_EQ(column_values(t, 2, 1, 10), "12 22 . . 32 42 52 62 72 82");
    EXPECT_EQ(column_values(t, 3, 1, 10), "13 23 . . 33 43 53 63 73 83");
    EXPECT_EQ(column_values(t, 4, 1, 10), "14 24 34 44 54 64 74 84 . .");
    EXPECT_TRUE(t.row_hidden(3));
    EXPECT_FALSE(t.row_hidden(5));
    EXPECT_EQ(t.row_outline_level(3), 1);
    EXPECT_DOUBLE_EQ(*t.get_custom_row_height(3, 3, height_unit_enum::point), 30);
}

TEST(TableEdit, InsertionMayNotPushDataOffTheSheet) {
    Table t = kiv::test::make_sheet();
    // Six rows are free below this value, so six is the largest count that fits and seven is
    // refused.
    t.set_value(max_rows - 6, 2, 1);
    kiv::add_msg("");
    EXPECT_FALSE(t.insert_row(1, max_cols, max_rows - 100, 10));
    EXPECT_EQ(last_message(), "Cannot insert row because it would push non-empty cells off the end of the table.");
    // The insertion point does not matter: data anywhere in the band counts.
    EXPECT_FALSE(t.test_insert_row(1, max_cols, max_rows, 7));
    // Data outside the band does not count.
    EXPECT_TRUE(t.test_insert_row(3, 10, 1, 10));
    // The largest count that fits puts the value exactly on the last row.
    ASSERT_TRUE(t.insert_row(1, max_cols, 1, 6));
    EXPECT_EQ(cell_text(t, max_rows, 2), "int:1");

    // The same limit for columns: two are free to the right, so a count of three fails and two
    // lands on max_cols.
    t.set_value(1, max_cols - 2, 1);
    EXPECT_FALSE(t.insert_col(1, max_rows, 1, 3));
    EXPECT_EQ(last_message(), "Cannot insert column because it would push non-empty cells off the end of the table.");
    ASSERT_TRUE(t.insert_col(1, max_rows, 1, 2));
    EXPECT_EQ(cell_text(t, 1, max_cols), "int:1");
    // Counts below one are refused.
    EXPECT_FALSE(t.insert_row(1, 5, 1, 0));
    EXPECT_EQ(last_message(), "Insert at least one row.");
    EXPECT_FALSE(t.insert_col(1, 5, 1, -2));
    EXPECT_EQ(last_message(), "Insert at least one column.");
}

TEST(TableEdit, ArgumentsOutsideTheTableAreRefusedWithoutChange) {
    Table t = kiv::test::make_sheet();
    fill_grid(t);
    struct case_t {
        // The four edits share one signature. a and b are the ends of the band; c and d are start
        // and count for an insertion, but first and last for a deletion.
        bool (Table::*edit)(int, int, int, int);
        int a, b, c, d;
        const char* message;
    };
    // Each case has one bad argument, either 0 or one past the limit, so the message can only come
    // from that one.
    const case_t cases[] = {
        {&Table::insert_row, 1, 5, 0, 1, "Starting row out of range."},
        {&Table::insert_row, 0, 5, 1, 1, "Column out of range."},
        {&Table::insert_row, 1, max_cols + 1, 1, 1, "Column out of range."},
        {&Table::delete_row, 1, 5, 2, 0, "Row out of range."},
        {&Table::delete_row, 1, 5, max_rows + 1, 2, "Row out of range."},
        {&Table::delete_row, 0, 5, 1, 2, "Column out of range."},
        {&Table::insert_col, 1, 5, 0, 1, "Starting column out of range."},
        {&Table::insert_col, 0, 5, 1, 1, "Row out of range."},
        {&Table::delete_col, 1, 5, 0, 2, "Column out of range."},
        {&Table::delete_col, 1, max_rows + 1, 1, 2, "Row out of range."},
    };
    for (const auto& c : cases) {
        // Neighbouring cases expect the same text, so a message left from the case before would
        // hide a missing one.
        kiv::add_msg("");
        EXPECT_FALSE((t.*c.edit)(c.a, c.b, c.c, c.d)) << c.message;
        EXPECT_EQ(last_message(), c.message);
    }
    // No refused edit may have moved anything. Row 9 is read too, since a shift down by one would
    // show there.
    for (int col = 1; col <= 6; ++col) {
        const std::string d = std::to_string(col);
        EXPECT_EQ(column_values(t, col, 1, 9), "1" + d + " 2" + d + " 3" + d + " 4" + d + " 5" + d + " 6" + d + " 7" + d +
                                                   " 8" + d + " .");
    }
}

TEST(TableEdit, BandRowDeletionTakesEitherOrder) {
    Table t = kiv::test::make_sheet();
    fill_grid(t);
    // Both pairs are given high end first. Rows 5 to 8 move up to 3 to 6, which leaves rows 7 and
    // 8 of the band empty.
    ASSERT_TRUE(t.delete_row(5, 2, 4, 3));  // columns 2 to 5, rows 3 to 4
    EXPECT_EQ(column_values(t, 1, 1, 8), "11 21 31 41 51 61 71 81");
    for (int c = 2; c <= 5; ++c) {
        const std::string d = std::to_string(c);
        EXPECT_EQ(column_values(t, c, 1, 8), "1" + d + " 2" + d + " 5" + d + " 6" + d + " 7" + d + " 8" + d + " . .");
    }
    // Column 6 lies just outside the band and keeps its values, like column 1 above.
    EXPECT_EQ(column_values(t, 6, 1, 8), "16 26 36 46 56 66 76 86");
}

TEST(TableEdit, WholeSheetRowDeletionMovesOutlineAttributesAndSizesUp) {
    Table t = kiv::test::make_sheet();
    t.set_row_outline_level_(3, 4, 1);
    t.set_row_outline_level_(5, 6, 3);
    t.set_row_hidden(6, true);
    t.set_custom_row_height(6, 6, 40, height_unit_enum::point);
    // Gives the very last row a height, so that the shift can be seen at the end of the sheet: it
    // lands on max_rows - 2.
    t.set_custom_row_height(max_rows, max_rows, 20, height_unit_enum::point);
    t.set_value(6, 1, 6);
    // delete_row takes a first and a last row, not a count. Rows 3 and 4 go, and rows 5 and 6 take
    // their places with level 3, the hidden flag and the height.
    ASSERT_TRUE(t.delete_row(1, max_cols, 3, 4));
    EXPECT_EQ(t.row_outline_level(3), 3);
    EXPECT_EQ(t.row_outline_level(4), 3);
    EXPECT_EQ(t.row_outline_level(5), 0);
    EXPECT_TRUE(t.row_hidden(4));
    EXPECT_FALSE(t.row_hidden(6));
    EXPECT_DOUBLE_EQ(*t.get_custom_row_height(4, 4, height_unit_enum::point), 40);
    // Row 6 now has what row 8 had. A height copied up without clearing its old place would still
    // be found here.
    EXPECT_TRUE(t.is_default_row_height(6, 6));
    EXPECT_EQ(cell_text(t, 4, 1), "int:6");
    // The last rows are freed: default size, no attribute.
    EXPECT_DOUBLE_EQ(*t.get_custom_row_height(max_rows - 2, max_rows - 2, height_unit_enum::point), 20);
    EXPECT_TRUE(t.is_default_row_height(max_rows - 1, max_rows));
    EXPECT_EQ(t.get_row_attr_(max_rows).flags, 0);
}

TEST(TableEdit, WholeSheetColumnEditsMoveAttributesWidthsAndOutline) {
    Table t = kiv::test::make_sheet();
    t.set_col_hidden(2, true);
    t.set_custom_col_width(3, 3, 20, width_unit_enum::character);
    // The width is read back instead of taken as 20, so that later checks compare two answers of
    // the table in the same unit.
    const double width = *t.get_custom_col_width(3, 3, width_unit_enum::character);
    t.set_column_outline_level_(2, 2, 1);
    t.set_value(1, 3, 3);
    ASSERT_TRUE(t.delete_col(1, max_rows, 2, 2));
    // The hidden flag and outline level went with the deleted column, and the old column 3 that
    // now stands here had neither.
    EXPECT_FALSE(t.col_hidden(2));
    EXPECT_EQ(t.col_outline_level(2), 0);
    // Column 3 is now column 2, with its width and custom-width bit.
    EXPECT_TRUE(t.get_col_attr_(2).flags & custom_size_bit);
    ASSERT_TRUE(t.get_custom_col_width(2, 2, width_unit_enum::character));
    EXPECT_DOUBLE_EQ(*t.get_custom_col_width(2, 2, width_unit_enum::character), width);
    EXPECT_TRUE(t.is_default_col_width(3, 3));
    EXPECT_EQ(cell_text(t, 1, 2), "int:3");

    // The row band is reversed but still covers all rows, so widths and attributes move too:
    // column 2 goes to 5.
    ASSERT_TRUE(t.insert_col(max_rows, 1, 1, 3));
    EXPECT_DOUBLE_EQ(*t.get_custom_col_width(5, 5, width_unit_enum::character), width);
    EXPECT_TRUE(t.get_col_attr_(5).flags & custom_size_bit);
    // Columns 1 to 3 are new, so column 2 no longer has the width it held before.
    EXPECT_TRUE(t.is_default_col_width(2, 2));
    EXPECT_EQ(cell_text(t, 1, 5), "int:3");
}

TEST(TableEdit, BandColumnEditsMoveCellsOnly) {
    Table t = kiv::test::make_sheet();
    fill_grid(t);
    t.set_col_hidden(3, true);
    // Only rows 2 and 3 open a gap at column 2. Rows 1 and 4 next to the band keep their cells,
    // and the hidden flag stays on column 3.
    ASSERT_TRUE(t.insert_col(2, 3, 2, 1));
    EXPECT_EQ(cell_text(t, 2, 2), "empty");
    EXPECT_EQ(cell_text(t, 2, 3), "int:22");
    EXPECT_EQ(cell_text(t, 2, 7), "int:26");
    EXPECT_EQ(cell_text(t, 1, 2), "int:12");
    EXPECT_EQ(cell_text(t, 4, 2), "int:42");
    EXPECT_TRUE(t.col_hidden(3));
    EXPECT_FALSE(t.col_hidden(4));
    // This does not undo the insertion. Row 2 now reads 21, empty, 22, 23 and so on; columns 2 and
    // 3 hold the gap and the 22, so the 23 moves into column 2.
    ASSERT_TRUE(t.delete_col(3, 2, 2, 3));  // rows 2 to 3, columns 2 to 3
    EXPECT_EQ(cell_text(t, 2, 2), "int:23");
    EXPECT_EQ(cell_text(t, 3, 2), "int:33");
    EXPECT_EQ(cell_text(t, 3, 3), "int:34");
    EXPECT_EQ(cell_text(t, 4, 2), "int:42");
    EXPECT_TRUE(t.col_hidden(3));
}

TEST(TableEdit, MergedAreasMoveOrRefuse) {
    Table t = kiv::test::make_sheet();
    // A reference to the table's own manager, so it shows the merged areas as they stand after
    // each edit.
    auto& merges = t.get_merge_cell_manager();
    ASSERT_TRUE(merges.merge(range(1, 1, 2, 2), false));
    t.set_value(1, 1, 1);
    t.set_value(3, 1, 3);
    kiv::add_msg("");
    // Row 2 lies inside the merged area, so new rows there would split it. The edit is refused
    // before any cell moves, while an insertion at row 1 pushes the area down whole.
    EXPECT_FALSE(t.insert_row(1, max_cols, 2, 1));
    EXPECT_EQ(last_message(), "This operation will cause some merged cells to unmerge.");
    EXPECT_EQ(cell_text(t, 3, 1), "int:3");
    ASSERT_TRUE(t.insert_row(1, max_cols, 1, 1));
    ASSERT_EQ(merges.get_merge_cells().size(), 1u);
    EXPECT_EQ(merges.get_merge_cells()[0], range(2, 1, 3, 2));
    EXPECT_EQ(cell_text(t, 2, 1), "int:1");
    // Column 2 is only half of the merged area, so deleting it is refused.
    EXPECT_FALSE(t.delete_col(1, max_rows, 2, 3));
    EXPECT_EQ(last_message(), "This operation will cause some merged cells to unmerge.");
    // These rows hold the whole area, so it goes with them instead of blocking the deletion. The 3
    // went from row 3 to 4 by the insertion and is now in row 2.
    ASSERT_TRUE(t.delete_row(1, max_cols, 2, 3));
    EXPECT_EQ(merges.merge_count(), 0u);
    EXPECT_EQ(cell_text(t, 2, 1), "int:3");
}

TEST(TableEdit, TablesMoveGrowOrRefuse) {
    Table t = kiv::test::make_sheet();
    auto& defs = t.get_tabledef_manager();
    ASSERT_NE(defs.add_tabledef(kiv::mta::tabledef_type_enum::worksheet, "T", range(1, 3, 4, 6)), nullptr);
    for (int c = 3; c <= 6; ++c) t.set_string(1, c, "H" + std::to_string(c), true);
    // Column 4 lies inside the table, so the table grows from columns 3 to 6 to columns 3 to 7.
    // The new column gets a name, which is also written into its header cell.
    ASSERT_TRUE(t.insert_col(1, max_rows, 4, 1));
    const auto* def = defs.get_tabledef("T");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->get_range(), range(1, 3, 4, 7));
    EXPECT_EQ(def->get_column_name(1), "column4");
    EXPECT_EQ(cell_text(t, 1, 4), "text:column4");
    EXPECT_EQ(cell_text(t, 1, 5), "text:H4");
    // A band that cuts the table refuses.
    kiv::add_msg("");
    // The band starts at column 4 but the table at column 3, so only part of its rows would move.
    EXPECT_FALSE(t.insert_row(4, max_cols, 2, 1));
    EXPECT_EQ(last_message(), "The operation would move cells in a table.");
    // Rows 1 and 2 include the header row but not the whole table. Deleting all of its rows, as at
    // the end, is allowed.
    EXPECT_FALSE(t.delete_row(1, max_cols, 1, 2));
    EXPECT_EQ(last_message(), "The operation would delete table header.");
    ASSERT_TRUE(t.insert_row(1, max_cols, 3, 2));
    // Read through the pointer fetched before the insertion: the definition is updated in place.
    EXPECT_EQ(def->get_range(), range(1, 3, 6, 7));
    // Removes two columns before the table and its first one. Five columns become four starting at
    // column 1, and "column4" moves from index 1 to 0.
    ASSERT_TRUE(t.delete_col(1, max_rows, 1, 3));
    EXPECT_EQ(def->get_range(), range(1, 1, 6, 4));
    EXPECT_EQ(def->get_column_name(0), "column4");
    EXPECT_EQ(cell_text(t, 1, 1), "text:column4");
    ASSERT_TRUE(t.delete_row(1, max_cols, 1, 6));
    // Looked up by name again, because def must not be used once the definition is gone.
    EXPECT_EQ(defs.get_tabledef("T"), nullptr);
}

}  // namespace
