/*
 * Exercises column_container, which holds a table's columns, through the operations that span
 * several columns: resizing, finding the data extent, shifting cells inside a band of rows or
 * columns, and reading a range as a matrix. The fixture writes through the table and edits through
 * the container, both acting on the same cells. The formula tests add that a cell changing column
 * must take its own position and its record in the formula model along.
 */
#include "table_fixture.h"

#include <gtest/gtest.h>

namespace {

using kiv::test::cell_text;
using kiv::test::range;

class ContainerTest : public ::testing::Test {
protected:
    kiv::mta::Table table = kiv::test::make_sheet();
    // Refers into table, so table has to stay declared first: members are initialised in the order
    // of declaration.
    kiv::mta::column_container& cols = table.columns();

    void put(int row, int col, int v) { table.set_value(row, col, v); }
};

TEST_F(ContainerTest, ResizeStopsAtTheSheetLimit) {
    // A request beyond the limit is cut down to max_cols, not refused.
    cols.resize(20000);
    EXPECT_EQ(cols.size(), kiv::max_cols);
    cols.resize(0);
    EXPECT_EQ(cols.size(), 0);
    EXPECT_FALSE(cols.first_data_col());
}

TEST_F(ContainerTest, DataExtent) {
    put(7, 3, 1);
    put(4, 5, 1);
    EXPECT_EQ(cols.first_data_row(), 4);
    // Here 0, 0 means all columns. Limiting the search to columns 4 to 5 leaves out the value in
    // row 7 of column 3, so the answer drops to 4.
    EXPECT_EQ(cols.last_data_row(0, 0), 7);
    EXPECT_EQ(cols.last_data_row(4, 5), 4);
    // A style without a value counts as data, which moves the first data row from 4 to 2.
    cols[2].set_style_id(2, 1);
    EXPECT_EQ(cols.first_data_row(), 2);

    put(1, 200, 1);
    EXPECT_EQ(cols.first_data_col(), 1);
    EXPECT_EQ(cols.last_data_col(0, 0), 200);
    cols[200].clear_range_value(1, 1);
    // Clearing the value does not change the answer for 0, 0. Naming the rows 1 to max_rows does
    // leave column 200 out and gives 5, so the two calls are not interchangeable.
    EXPECT_EQ(cols.last_data_col(0, 0), 200);
    EXPECT_EQ(cols.last_data_col(1, kiv::max_rows), 5);
}

TEST_F(ContainerTest, ShiftRowUpAndDownWithinABand) {
    for (int c = 1; c <= 4; ++c) put(7, c, c);
    // Takes two rows out at row 5 in columns 1 to 3, so row 7 lands in row 5.
    cols.shift_row_up(1, 3, 5, 2);
    EXPECT_EQ(cell_text(table, 5, 1), "int:1");
    EXPECT_EQ(cell_text(table, 5, 3), "int:3");
    EXPECT_EQ(cell_text(table, 7, 4), "int:4");  // outside the band
    // Puts three rows in at row 1 of column 2 alone: its value goes from row 5 to row 8 and column
    // 1 stays.
    cols.shift_row_down(2, 2, 1, 3);
    EXPECT_EQ(cell_text(table, 8, 2), "int:2");
    EXPECT_EQ(cell_text(table, 5, 1), "int:1");
    cols.shift_row_down(1, 1, 0, 1);  // bad row: nothing
    cols.shift_row_down(1, 1, 1, 0);  // zero count: nothing
    EXPECT_EQ(cell_text(table, 5, 1), "int:1");
}

TEST_F(ContainerTest, ShiftColLeftWithinABandAndOverWholeHeight) {
    for (int c = 1; c <= 5; ++c) {
        put(1, c, c);
        put(11, c, 10 * c);
    }
    // For rows 1 to 10 column 2 is taken out and the cells to its right move one to the left. The
    // container keeps its five columns, because row 11 still uses them.
    cols.shift_col_left(1, 10, 2, 1);
    EXPECT_EQ(cell_text(table, 1, 2), "int:3");
    EXPECT_EQ(cell_text(table, 1, 4), "int:5");
    EXPECT_EQ(cell_text(table, 1, 5), "empty");
    EXPECT_EQ(cell_text(table, 11, 2), "int:20");  // below the band nothing moved
    EXPECT_EQ(cols.size(), 5);

    // A band over the full height removes the column itself, so the size drops to 4 and row 11
    // moves as well.
    cols.shift_col_left(1, kiv::max_rows, 2, 1);
    EXPECT_EQ(cols.size(), 4);
    EXPECT_EQ(cell_text(table, 11, 2), "int:30");
}

TEST_F(ContainerTest, ShiftColRight) {
    for (int c = 1; c <= 5; ++c) put(1, c, c);
    put(20, 1, 99);
    cols.shift_col_right(1, 10, 8, 2);  // right of the band's data: nothing
    EXPECT_EQ(cols.size(), 5);
    // Two columns open up at column 2, so column 5 moves to 7 and the container grows to hold it.
    cols.shift_col_right(1, 10, 2, 2);
    EXPECT_EQ(cols.size(), 7);
    EXPECT_EQ(cell_text(table, 1, 2), "empty");
    EXPECT_EQ(cell_text(table, 1, 3), "empty");
    EXPECT_EQ(cell_text(table, 1, 4), "int:2");
    EXPECT_EQ(cell_text(table, 1, 7), "int:5");
    EXPECT_EQ(cell_text(table, 20, 1), "int:99");
}

TEST_F(ContainerTest, GetRangeValueGivesOneElementKindPerCellKind) {
    table.set_value(2, 2, 1.5);
    table.set_value(3, 2, kiv::mta::mtv_error_type{6});
    table.create_column_if_not_exists(3).set_value(3, kiv::mta::mtv_string_type{kiv::mta::Table::m_shared_strings.add(
                                        kiv::mta::xml_space_enum::___default, "x")});
    table.set_value(2, 3, 5000000000LL);
    // Matrix indexes are 0-based and relative to the range: (1, 0) is row 3, column 2. Errors and
    // shared strings both arrive as text.
    auto m = cols.get_range_value(range(2, 2, 3, 3));
    ASSERT_EQ(m.size().row, 2u);
    ASSERT_EQ(m.size().column, 2u);
    EXPECT_EQ(m.get_type(0, 0), mdds::mtm::element_numeric);
    EXPECT_EQ(m.get_numeric(0, 0), 1.5);
    EXPECT_EQ(m.get_string(1, 0), "#N/A");
    EXPECT_EQ(m.get_string(1, 1), "x");
    EXPECT_EQ(m.get_numeric(0, 1), 5000000000.0);  // 64-bit integers become numeric
}

}  // namespace

namespace {

TEST(ContainerFormulas, ShiftedFormulaCellsKnowTheirNewColumnAndRecord) {
    kiv::mta::Table table = kiv::test::make_sheet();
    table.Register(1, 91000);
    ASSERT_TRUE(table.set_formula(3, 4, "=A1"));
    table.set_value(3, 6, 1);
    table.columns().shift_col_left(1, 10, 2, 1);  // D3 moves to C3
    auto* f = table.columns()[3].get_formula_cell(3);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->get_position().col, 3);
    // The model finds formulas by position, so the move must replace the record too. A single hit
    // in column 3 shows that none was left behind at column 4.
    const auto found = table.get_formula_model().get_formulas_in_range(kiv::test::range(1, 1, 10, 10));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->first.col, 3);

    table.columns().remove_col(1, 1);  // whole columns: C becomes B
    EXPECT_EQ(table.columns()[2].get_formula_cell(3)->get_position().col, 2);
}

TEST(ContainerFormulas, ATableWithFormulaCellsCannotBeMovedOrCopied) {
    kiv::mta::Table table = kiv::test::make_sheet();
    ASSERT_TRUE(table.set_formula(1, 1, "=1+1"));
    EXPECT_ANY_THROW(kiv::mta::Table moved(std::move(table)));
    EXPECT_ANY_THROW(kiv::mta::Table copied(table));
    // The expression is kept without the "=" it was entered with. Reading it after both attempts
    // shows that a refused move takes nothing out of the table.
    EXPECT_EQ(table.get_formula_expr(1, 1), "1+1");  // the source is untouched
}

}  // namespace
