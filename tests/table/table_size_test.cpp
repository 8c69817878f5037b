/*
 * Checks row heights and column widths: defaults, custom sizes, sizes loaded from a file, and
 * finding the cell at a coordinate. Sizes go in as points, characters or inches and are summed in
 * EMU, where 15 points are 190500. Setting a custom size also sets a flag on the row or column and
 * changes the table's rectangle, so the tests look at all three. Refusals differ by entry point:
 * some calls ignore a bad size, others throw.
 */
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using kiv::mta::height_unit_enum;
using kiv::mta::Table;
using kiv::mta::width_unit_enum;

TEST(TableSize, DefaultsAndUnitConversions) {
    Table t = kiv::test::make_sheet();
    EXPECT_DOUBLE_EQ(t.get_default_row_height(height_unit_enum::point), 15);
    // 8.625 characters of 8 pixels are 69 pixels, or 69 x 9525 = 657225 EMU, the column width that
    // the cell lookup below counts with.
    EXPECT_DOUBLE_EQ(t.get_default_col_width(width_unit_enum::character), 8.625);
    EXPECT_TRUE(t.is_default_row_height(1, kiv::max_rows));
    EXPECT_FALSE(t.get_custom_row_height(1, 1, height_unit_enum::point));
    EXPECT_DOUBLE_EQ(Table::calc_column_width__(8), 8.625);
    // Widths are cut to 255 characters before the conversion, so 300 and 255 give the same result.
    EXPECT_DOUBLE_EQ(Table::calc_column_width__(300), Table::calc_column_width__(255));
    t.set_default_row_height(500, height_unit_enum::point);
    // 500 points are cut to 409 without an error, whereas zero and negative defaults below throw.
    EXPECT_DOUBLE_EQ(t.get_default_row_height(height_unit_enum::point), 409);
    for (double bad : {0.0, -1.0}) {
        try {
            t.set_default_row_height(bad, height_unit_enum::point);
            FAIL();
        } catch (const kiv::general_error& e) {
            EXPECT_STREQ(e.what(), "The default row height cannot be less than or equal to 0.");
        }
    }
    EXPECT_THROW(t.set_default_col_width(0, width_unit_enum::character), kiv::general_error);
}

TEST(TableSize, CustomHeightsSumSetBitsAndGrowTheRectangle) {
    Table t = kiv::test::make_sheet();
    t.set_rect({0, 0, 1000, 1000});
    t.set_custom_row_height(3, 5, 20, height_unit_enum::point);
    // The getter returns the sum over the range: three rows of 20 points are 60.
    EXPECT_DOUBLE_EQ(*t.get_custom_row_height(3, 5, height_unit_enum::point), 60);
    // Reversed bounds are put in order when reading; the setter further down ignores them instead.
    EXPECT_DOUBLE_EQ(*t.get_custom_row_height(5, 3, height_unit_enum::point), 60);
    // Row 2 has no height of its own, and one such row is enough for the whole range to give no
    // value.
    EXPECT_FALSE(t.get_custom_row_height(2, 5, height_unit_enum::point));
    EXPECT_TRUE(t.get_row_attr_(4).flags & 0x02);
    EXPECT_FALSE(t.get_row_attr_(6).flags & 0x02);
    // The rectangle grows by the difference from the default: 20 points are 254000 EMU, so three
    // rows add 3 x 63500 = 190500 and the height becomes 191500.
    EXPECT_EQ(t.get_rect().height, 1000 + 3 * 254000 - 3 * 190500);
    EXPECT_FALSE(t.is_default_row_height(3, 3));
    // Row 0 is not in the sheet, so it does not count as having the default height.
    EXPECT_FALSE(t.is_default_row_height(0, 0));

    t.set_custom_row_height(2, 1, 30, height_unit_enum::point);   // reversed: nothing
    t.set_custom_row_height(1, 1, -3, height_unit_enum::point);   // negative: nothing
    EXPECT_TRUE(t.is_default_row_height(1, 2));
    EXPECT_THROW(t.get_custom_row_height(0, 1, height_unit_enum::point), kiv::general_error);

    t.set_custom_col_width(2, 2, 1, width_unit_enum::inch);
    EXPECT_DOUBLE_EQ(*t.get_custom_col_width(2, 2, width_unit_enum::inch), 1);
    EXPECT_TRUE(t.get_col_attr_(2).flags & 0x02);
}

TEST(TableSize, NotANumberIsNoSize) {
    // Every ordered comparison with NaN is false, so a check written as "size <= 0" would let it
    // through. One stored NaN would then spoil the sums over rows and the rectangle.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Table t = kiv::test::make_sheet();
    t.set_rect({0, 0, 1000, 1000});
    t.set_custom_row_height(2, 4, nan, height_unit_enum::point);
    t.set_custom_col_width(2, 4, nan, width_unit_enum::character);
    EXPECT_TRUE(t.is_default_row_height(1, kiv::max_rows));
    EXPECT_TRUE(t.is_default_col_width(1, kiv::max_cols));
    EXPECT_FALSE(t.get_row_attr_(3).flags & 0x02);
    EXPECT_FALSE(t.get_col_attr_(3).flags & 0x02);
    EXPECT_EQ(t.get_rect().height, 1000);
    EXPECT_EQ(t.get_rect().width, 1000);
    try {
        t.set_default_row_height(nan, height_unit_enum::point);
        FAIL();
    } catch (const kiv::general_error& e) {
        EXPECT_STREQ(e.what(), "The default row height cannot be less than or equal to 0.");
    }
    try {
        t.set_default_col_width(nan, width_unit_enum::character);
        FAIL();
    } catch (const kiv::general_error& e) {
        EXPECT_STREQ(e.what(), "The default column width cannot be less than or equal to 0.");
    }
    EXPECT_DOUBLE_EQ(t.get_default_row_height(height_unit_enum::point), 15);
    EXPECT_DOUBLE_EQ(t.get_default_col_width(width_unit_enum::character), 8.625);
    // Summing over the whole sheet would show a NaN row anywhere. The product, 199753728000, does
    // not fit in 32 bits, hence the LL.
    EXPECT_EQ(t.row_heights().get_sum_value(t.default_row_height_emu(), 1, kiv::max_rows),
              190500LL * kiv::max_rows);
}

// A file may store a row 409.5 points high, half a point past what callers
// may set; each keeps its own limit.
TEST(TableSize, RowHeightsFromAFileReachHalfAPointFurther) {
    Table t = kiv::test::make_sheet();
    t.set_rect({0, 0, 1000, 1000});
    t.save_rows_height_(2, 3, 409.5);
    t.save_rows_height_(4, 4, 500);
    t.set_custom_row_height(5, 5, 409.5, height_unit_enum::point);
    EXPECT_DOUBLE_EQ(*t.get_custom_row_height(2, 2, height_unit_enum::point), 409.5);
    EXPECT_DOUBLE_EQ(*t.get_custom_row_height(4, 4, height_unit_enum::point), 409.5);
    EXPECT_DOUBLE_EQ(*t.get_custom_row_height(5, 5, height_unit_enum::point), 409);
    EXPECT_TRUE(t.get_row_attr_(3).flags & 0x02);
    // Rows 2 to 4 are held at 409.5 points, 409.5 x 12700 = 5200650 EMU, and row 5 at 409 points,
    // 5194300 EMU.
    EXPECT_EQ(t.get_rect().height, 1000 + 3 * (5200650 - 190500) + (5194300 - 190500));
    // Rows outside the sheet and sizes below 0 are no sizes.
    t.save_rows_height_(0, 1, 20);
    t.save_rows_height_(kiv::max_rows + 1, kiv::max_rows + 1, 20);
    t.save_rows_height_(1, 1, -1);
    EXPECT_TRUE(t.is_default_row_height(1, 1));
}

TEST(TableSize, ColumnWidthsFromAFile) {
    Table t = kiv::test::make_sheet();
    t.save_columns_width_(1, 3, 300);
    // 255 characters of 8 pixels, no padding: 255 x 8 x 9525 EMU.
    EXPECT_EQ(t.col_widths().get_value(2).value, 255LL * 8 * 9525);
    // A start before column 1, an end past the last column and a negative width. Unlike the row
    // loader, which skips such input, the column loader throws.
    for (auto [a, b, w] : {std::tuple{0, 2, 5.0}, {1, kiv::max_cols + 1, 5.0}, {1, 1, -2.0}}) {
        try {
            t.save_columns_width_(a, b, w);
            FAIL() << a << ".." << b << " " << w;
        } catch (const kiv::loading_error& e) {
            EXPECT_STREQ(e.what(), "Error reading column width.");
        }
    }
}

TEST(TableSize, LocateCellWalksBothWays) {
    Table t = kiv::test::make_sheet();
    // Row 1 covers 0 to 190499, so 285750 falls halfway into row 2, at offset 95250.
    auto at = t.locate_cell({0, 190500 * 3 / 2});
    EXPECT_EQ(at.row, 2);
    EXPECT_EQ(at.col, 1);
    EXPECT_EQ(at.rect.y, 190500);
    EXPECT_EQ(at.rect.height, 190500);
    EXPECT_EQ(at.row_offset, 95250);
    EXPECT_EQ(at.col_offset, 0);
    // A coordinate on a border belongs to the row that starts there, with offset 0.
    EXPECT_EQ(t.locate_cell({0, 190500}).row, 2);
    EXPECT_EQ(t.locate_cell({0, 190500}).row_offset, 0);
    // Ten full columns and 5 EMU lead into column 11; a hundred full rows and 7 EMU lead into row
    // 101.
    const auto far = t.locate_cell({657225 * 10 + 5, 190500 * 100 + 7});
    EXPECT_EQ(far.row, 101);
    EXPECT_EQ(far.col, 11);
    const auto back = t.locate_cell({0, 190500 * 3 / 2});  // walking back answers as from the top
    EXPECT_EQ(back.row, 2);
    EXPECT_EQ(back.row_offset, 95250);

    // Zero-height rows cover no coordinate.
    t.set_custom_row_height(2, 3, 0, height_unit_enum::point);
    // Rows 2 and 3 now have no height, so rows 2, 3 and 4 all start at 190500 and the row with a
    // height wins. The heights change after earlier lookups, whose results must not linger.
    EXPECT_EQ(t.locate_cell({0, 190500}).row, 4);
}

}  // namespace
