#include "table_fixture.h"

#include <gtest/gtest.h>

namespace {

using kiv::mta::style_settings_t;
using kiv::mta::Table;
using kiv::test::last_message;
using kiv::test::range;

style_settings_t bold() {
    style_settings_t s;
    kiv::mta::font_t f;
    f.name = "Calibri";
    f.sz = 11;
    f.b = true;
    s.set_font(f);
    return s;
}

style_settings_t red_font() {
    style_settings_t s;
    kiv::mta::font_t f;
    f.name = "Calibri";
    f.sz = 11;
    f.color.rgb = 0xFFFF0000;
    s.set_font(f);
    return s;
}

style_settings_t thin_box() {
    style_settings_t s;
    kiv::mta::border_t b;
    for (auto* line : {&b.left, &b.right, &b.top, &b.bottom, &b.horizontal, &b.vertical}) line->style = 1;
    for (auto f : {kiv::mta::border_t::left_set, kiv::mta::border_t::right_set, kiv::mta::border_t::top_set,
                   kiv::mta::border_t::bottom_set, kiv::mta::border_t::horizontal_set,
                   kiv::mta::border_t::vertical_set}) {
        b.set(f, true);
    }
    s.set_border(b);
    return s;
}

TEST(TableStyle, ColumnFontWinsOverRowFontWhereTheyCross) {
    Table t = kiv::test::make_sheet();
    t.set_row_style(2, bold());
    t.set_col_style(3, red_font());
    const auto crossing = t.get_cell_style(2, 3);
    // The column's applied font replaces the row's, so red is shown, not bold.
    EXPECT_EQ(crossing.get_font().color.rgb, 0xFFFF0000u);
    EXPECT_FALSE(crossing.get_font().b);
    EXPECT_TRUE(t.get_cell_style(2, 5).get_font().b);
    EXPECT_EQ(t.get_cell_style(7, 3).get_font().color.rgb, 0xFFFF0000u);
    // Neither styled: the workbook's normal style.
    EXPECT_EQ(t.get_cell_style(9, 9), t.get_style_manager().get_style_by_id(0));
}

TEST(TableStyle, AWrittenCellTakesItsRowStyleOnlyWhenItHadNoStyleOfItsOwn) {
    Table t = kiv::test::make_sheet();
    t.set_row_style(4, bold());
    EXPECT_TRUE(t.set_value(4, 2, 1.0));
    const unsigned short own = t.columns()[2].get_style_id(4);
    EXPECT_NE(own, 0);
    EXPECT_TRUE(t.get_style_manager().get_style_by_id(own).get_font().b);
    // The cell below is not touched by the write above it.
    EXPECT_EQ(t.columns()[2].get_style_id(5), 0);
    // A cell with a style of its own keeps it when written.
    t.set_cell_style(4, 3, red_font());
    const unsigned short red = t.columns()[3].get_style_id(4);
    t.set_value(4, 3, 2);
    EXPECT_EQ(t.columns()[3].get_style_id(4), red);
}

TEST(TableStyle, AFormulaCellKeepsItsOwnStyleAsAValueCellDoes) {
    Table t = kiv::test::make_sheet();
    t.set_row_style(4, bold());
    t.set_cell_style(4, 3, red_font());
    const unsigned short red = t.columns()[3].get_style_id(4);
    ASSERT_TRUE(t.set_formula(4, 3, "=1+1"));
    EXPECT_EQ(t.columns()[3].get_style_id(4), red);
    EXPECT_FALSE(t.get_cell_style(4, 3).get_font().b);
    // Without a style of its own the formula cell takes its row's style.
    ASSERT_TRUE(t.set_formula(4, 5, "=2"));
    EXPECT_TRUE(t.get_cell_style(4, 5).get_font().b);
    EXPECT_NE(t.columns()[5].get_style_id(4), 0);

    // A table header name written back after a clear follows the same rule.
    ASSERT_NE(t.get_tabledef_manager().add_tabledef(kiv::mta::tabledef_type_enum::worksheet, "T", range(8, 2, 10, 3)),
              nullptr);
    t.set_row_style(8, bold());
    t.set_cell_style(8, 2, red_font());
    const unsigned short header_red = t.columns()[2].get_style_id(8);
    t.delete_range_value(range(8, 2, 8, 2));
    EXPECT_EQ(t.columns()[2].get_style_id(8), header_red);
    EXPECT_FALSE(t.get_cell_style(8, 2).get_font().b);
}

TEST(TableStyle, RangeGetsAFramingBorderAndInnerLines) {
    Table t = kiv::test::make_sheet();
    t.set_range_style(range(2, 2, 4, 4), thin_box());
    const auto b2 = t.get_cell_style(2, 2).get_border();
    const auto c3 = t.get_cell_style(3, 3).get_border();
    const auto d4 = t.get_cell_style(4, 4).get_border();
    EXPECT_EQ(b2.left.style, 1);
    EXPECT_EQ(b2.top.style, 1);
    EXPECT_EQ(c3.left.style, 1);
    EXPECT_EQ(c3.right.style, 1);
    EXPECT_EQ(c3.top.style, 1);
    EXPECT_EQ(c3.bottom.style, 1);
    EXPECT_EQ(d4.right.style, 1);
    EXPECT_EQ(d4.bottom.style, 1);
}

TEST(TableStyle, RangesOutsideTheGridAndRefusals) {
    Table t = kiv::test::make_sheet();
    t.set_range_style(range(0, 0, 2000000, 20000), bold());
    EXPECT_EQ(t.columns().size(), 1);
    EXPECT_EQ(t.columns()[1].get_style_id(1), 0);
    t.set_range_style(range(5, 5, 5, 20000), bold());  // clipped to row 5, columns 5..16384
    EXPECT_TRUE(t.get_cell_style(5, kiv::max_cols).get_font().b);
    EXPECT_FALSE(t.get_cell_style(5, 4).get_font().b);

    kiv::add_msg("");
    EXPECT_FALSE(t.set_cell_style(0, 1, bold()));
    EXPECT_EQ(last_message(), "Invalid row or column.");
    t.set_row_outline_level_(1, 3, 9);
    EXPECT_EQ(last_message(), "Illegal outline level.");
    EXPECT_EQ(t.row_outline_level(2), 0);
    t.set_row_outline_level_(1, 3, 2);
    EXPECT_EQ(t.row_outline_level(2), 2);
    t.set_column_outline_level_(2, 2, 12);  // columns are checked like rows
    EXPECT_EQ(last_message(), "Illegal outline level.");
    EXPECT_EQ(t.col_outline_level(2), 0);
    t.set_column_outline_level_(1, 2, 3);
    t.set_col_collapsed(2);
    EXPECT_TRUE(t.col_collapsed(2));
    EXPECT_FALSE(t.row_collapsed(2));
}

TEST(TableStyle, WholeColumnsRestyleOnlyStoredCells) {
    Table t = kiv::test::make_sheet();
    t.set_value(10, 3, 1.0);
    t.set_range_style(range(1, 3, kiv::max_rows, 5), bold());
    EXPECT_NE(t.columns()[3].get_style_id(10), 0);  // a cell with a value
    EXPECT_EQ(t.columns()[3].get_style_id(11), 0);  // empty cells get no own style
    EXPECT_TRUE(t.get_cell_style(11, 3).get_font().b);  // but show the column's
    EXPECT_TRUE(t.get_col_style(4).get_font().b);
}

TEST(TableStyle, RestoreDropsARepeatedStyleAndKeepsOneBetweenTwoLines) {
    Table t = kiv::test::make_sheet();
    t.set_col_style(2, bold());
    t.set_cell_style(3, 2, t.get_col_style(2));
    ASSERT_NE(t.columns()[2].get_style_id(3), 0);
    t.restore_cell_style_(3, 2);
    EXPECT_EQ(t.columns()[2].get_style_id(3), 0);

    t.set_row_style(5, red_font());
    t.set_cell_style(5, 2, t.get_col_style(2));
    const unsigned short own = t.columns()[2].get_style_id(5);
    t.restore_cell_style_(5, 2);  // both the row and the column are styled
    EXPECT_EQ(t.columns()[2].get_style_id(5), own);

    // Clearing a range drops the repeated style too.
    t.set_cell_style(7, 2, t.get_col_style(2));
    t.delete_range_value(range(7, 2, 7, 2));
    EXPECT_EQ(t.columns()[2].get_style_id(7), 0);
}

TEST(TableStyle, RowAttributesHiddenAndThickBits) {
    Table t = kiv::test::make_sheet();
    t.set_row_hidden(5, true);
    EXPECT_TRUE(t.row_hidden(5));
    EXPECT_FALSE(t.row_hidden(6));
    kiv::add_msg("");
    EXPECT_FALSE(t.row_hidden(0));
    EXPECT_EQ(last_message(), "Row out of range.");
    t.set_row_style(5, bold());
    t.remove_row_style(5, 5);
    EXPECT_TRUE(t.row_hidden(5));
    EXPECT_EQ(t.get_row_attr_(5).style_id, 0);
    t.set_custom_row_height(6, 6, 30, kiv::mta::height_unit_enum::point);
    t.set_thick_top_(6);
    EXPECT_FALSE(t.thick_top(6));  // a row with a height of its own is left alone
    t.set_thick_top_(7);
    EXPECT_TRUE(t.thick_top(7));
    t.set_col_hidden(3, true);
    EXPECT_TRUE(t.col_hidden(3));
}

// On a sheet whose rows are hidden unless said otherwise, every row no one
// gave a word of its own is hidden: those inserted, and those a deletion
// leaves at the end. A row styled through the table applies its style.
TEST(TableStyle, RowDefaultsHoldForEveryRowWithoutAWordOfItsOwn) {
    Table t = kiv::test::make_sheet();
    t.set_row_hidden(2, true);
    t.set_row_style(3, bold());
    EXPECT_NE(t.get_row_attr_(3).flags & kiv::mta::detail::row_custom_format, 0);
    t.set_row_defaults_(kiv::mta::detail::row_attr_t{0, 0x10});
    t.set_row_hidden(4, false);
    for (const auto& [row, hidden] : {std::pair{1, true}, {2, true}, {3, false}, {4, false}, {5, true}})
        EXPECT_EQ(t.row_hidden(row), hidden) << row;
    t.remove_row_style(3, 3);
    EXPECT_EQ(t.get_row_attr_(3), kiv::mta::detail::row_attr_t{});  // shown, as the row says
    ASSERT_TRUE(t.insert_row(1, kiv::max_cols, 1, 2));
    for (const auto& [row, hidden] : {std::pair{1, true}, {2, true}, {5, false}, {6, false}, {7, true}})
        EXPECT_EQ(t.row_hidden(row), hidden) << row;
    ASSERT_TRUE(t.delete_row(1, kiv::max_cols, 5, 6));
    EXPECT_TRUE(t.row_hidden(5));
    EXPECT_TRUE(t.row_hidden(kiv::max_rows));
}

TEST(TableStyle, DateTimeAndRichTextSetters) {
    Table t = kiv::test::make_sheet();
    t.set_cell_style(1, 1, bold());
    EXPECT_TRUE(t.set_datetime(1, 1, kiv::datetime_base_t<1900, true>::from_micros(0)));
    EXPECT_EQ(kiv::test::cell_text(t, 1, 1), "double:25567");
    const auto s = t.get_cell_style(1, 1);
    EXPECT_EQ(s.get_numfmt_id(), 14);
    EXPECT_TRUE(s.get_font().b);  // the rest of the style is kept

    kiv::mta::rich_text rt;
    kiv::mta::rich_text_run run;
    run.text = "rich";
    rt.append(run);
    const unsigned short unknown = 999;
    kiv::add_msg("");
    EXPECT_FALSE(t.set_rich_text(2, 1, rt, &unknown));
    EXPECT_EQ(last_message(), "No such style id.");
    EXPECT_EQ(kiv::test::cell_text(t, 2, 1), "empty");
    EXPECT_TRUE(t.set_rich_text(2, 1, rt, nullptr));
    EXPECT_EQ(kiv::test::cell_text(t, 2, 1), "text:rich");
    const unsigned short zero = 0;
    EXPECT_TRUE(t.set_rich_text(3, 1, rt, &zero));
}

TEST(TableStyle, DefaultStyleAndFont) {
    Table t = kiv::test::make_sheet();
    EXPECT_TRUE(t.set_default_style(bold()));
    EXPECT_TRUE(t.get_default_style().get_font().b);
    EXPECT_FALSE(t.set_default_style_id(60000));
    kiv::mta::font_t f = t.get_default_font();
    f.name = "Arial";
    t.set_default_font(f);
    EXPECT_EQ(t.get_default_style().get_font().name, "Arial");
}

}  // namespace

namespace {

style_settings_t protection_only(bool locked) {
    style_settings_t s;
    s.set_lock(locked);
    return s;
}

// Columns holding a cell of their own in the row.
int cells_styled_in_row(const Table& t, int row) {
    int n = 0;
    for (int c = 1; c <= t.columns().size(); ++c) n += t.columns()[c].get_style_id(row) != 0;
    return n;
}

// Every column formatted only for protection, as protecting a range
// (unlocked) or lifting the protection (locked) leaves a sheet: styling rows
// makes no crossing cells, and every cell of a styled row still shows the
// row's style with the columns' protection.
TEST(TableStyle, RowStylesMakeNoCellsUnderColumnsFormattedOnlyForProtection) {
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked columns" : "unlocked columns");
        Table t = kiv::test::make_sheet();
        t.set_table_style(protection_only(locked));
        t.set_row_style(2, 4, bold());
        for (int r = 2; r <= 4; ++r) EXPECT_EQ(cells_styled_in_row(t, r), 0) << r;
        EXPECT_LE(t.columns().size(), 1);
        for (int c : {1, 700, kiv::max_cols}) {
            const auto shown = t.get_cell_style(3, c);
            EXPECT_TRUE(shown.get_font().b) << c;
            EXPECT_EQ(shown.get_protection().locked, locked) << c;
        }
        EXPECT_FALSE(t.get_cell_style(5, 9).get_font().b);
        EXPECT_EQ(t.get_cell_style(5, 9).get_protection().locked, locked);
        // A value written later keeps both, as before.
        t.set_value(3, 2, 1.0);
        EXPECT_TRUE(t.get_cell_style(3, 2).get_font().b);
        EXPECT_EQ(t.get_cell_style(3, 2).get_protection().locked, locked);
        EXPECT_EQ(cells_styled_in_row(t, 3), 1);
        EXPECT_EQ(t.columns().size(), 2);
    }
}

// A column that differs in more than protection keeps its crossing cells;
// the columns that differ only in protection need none.
TEST(TableStyle, ACrossingCellStaysWhereTheColumnStyleReallyDiffers) {
    Table t = kiv::test::make_sheet();
    t.set_table_style(protection_only(false));
    t.set_col_style(6, red_font());
    t.set_row_style(2, bold());
    EXPECT_EQ(cells_styled_in_row(t, 2), 1);
    EXPECT_NE(t.columns()[6].get_style_id(2), 0);
    const auto crossing = t.get_cell_style(2, 6);
    EXPECT_EQ(crossing.get_font().color.rgb, 0xFFFF0000u);
    EXPECT_FALSE(crossing.get_protection().locked);
    EXPECT_TRUE(t.get_cell_style(2, 9).get_font().b);
    EXPECT_FALSE(t.get_cell_style(2, 9).get_protection().locked);

    // Only some columns unlocked: a reader shows the row's style where the
    // file lists no cell, so the unlocked ones get crossing cells.
    Table some = kiv::test::make_sheet();
    some.set_col_style(3, 5, protection_only(false));
    some.set_row_style(2, bold());
    EXPECT_EQ(cells_styled_in_row(some, 2), 3);
    EXPECT_FALSE(some.get_cell_style(2, 4).get_protection().locked);
    EXPECT_TRUE(some.get_cell_style(2, 6).get_protection().locked);
    // Locked-only columns are shown alike with or without a cell.
    Table locked = kiv::test::make_sheet();
    locked.set_col_style(3, 5, protection_only(true));
    locked.set_row_style(2, bold());
    EXPECT_EQ(cells_styled_in_row(locked, 2), 0);
}

// Columns styled after the rows: a created column's crossing cells are made
// only where they show otherwise than the row.
TEST(TableStyle, ColumnStylesCrossStyledRowsOnlyWhereTheyShowOtherwise) {
    Table t = kiv::test::make_sheet();
    t.set_row_style(3, 6, bold());
    t.set_value(1, 2, 1.0);
    t.set_col_style(2, protection_only(true));
    for (int r = 3; r <= 6; ++r) EXPECT_EQ(t.columns()[2].get_style_id(r), 0) << r;
    t.set_col_style(2, protection_only(false));
    for (int r = 3; r <= 6; ++r) {
        EXPECT_NE(t.columns()[2].get_style_id(r), 0) << r;
        EXPECT_FALSE(t.get_cell_style(r, 2).get_protection().locked) << r;
        EXPECT_TRUE(t.get_cell_style(r, 2).get_font().b) << r;
    }
}

}  // namespace
