/*
 * Checks how a table's rows and columns are summed up as runs: stretches of neighbours that share
 * the same marks or attributes. A test fills a fresh sheet, calls a table_row_set or
 * table_col_attrs object with the table, and reads the runs back from that object. The call's
 * result can be passed straight on to row_runs, which turns row runs into one comparable string.
 * The last test checks the runs against a plain cell-by-cell reading of the same table.
 */
#include "mta/table/table_runs.h"

#include "table_fixture.h"

#include <gtest/gtest.h>

namespace {

using kiv::mta::Table;
using kiv::mta::table_col_attrs;
using kiv::mta::table_row_set;

// Runs as "start:marks" with marks as four digits (cells, styles, attrs, outline).
std::string row_runs(const table_row_set& set) {
    std::string s;
    // A run gives its first row and no end: it lasts until the next run starts. So "1:1000 6:0000"
    // says that rows 1 to 5 hold cells and that nothing is marked from row 6 on.
    for (const auto& r : set.runs().runs()) {
        s += (s.empty() ? "" : " ") + std::to_string(r.start) + ":" + std::to_string(r.value.cells) +
             std::to_string(r.value.cell_styles) + std::to_string(r.value.row_attrs) + std::to_string(r.value.outline);
    }
    return s;
}

TEST(TableRuns, EmptyTable) {
    Table t = kiv::test::make_sheet();
    table_row_set rows;
    EXPECT_EQ(row_runs(rows(t)), "1:0000");
    table_col_attrs cols;
    EXPECT_EQ(cols(t, t.col_attrs()).runs().run_count(), 1u);
}

TEST(TableRuns, RowMarksFromCellsStylesAttributesAndOutlines) {
    Table t = kiv::test::make_sheet();
    for (int r = 1; r <= 3; ++r) t.set_value(r, 1, r);
    for (int r = 2; r <= 5; ++r) t.set_value(r, 3, r);
    table_row_set rows;
    // Rows 1..3 of column 1 and rows 2..5 of column 3 overlap, and their union 1..5 comes out as a
    // single run.
    EXPECT_EQ(row_runs(rows(t)), "1:1000 6:0000");

    t.set_row_hidden(10, true);
    t.set_row_outline_level_(12, 12, 1);
    t.create_column_if_not_exists(4).set_style_id(kiv::max_rows, 2);
    // The same object is filled again and shows no leftovers of the first call. The style on the
    // last row, 1048576, needs no closing run, as the sheet ends there.
    EXPECT_EQ(row_runs(rows(t)), "1:1000 6:0000 10:0010 11:0000 12:0001 13:0000 1048576:0100");
}

TEST(TableRuns, ColumnRunsSplitOnOutlineLevels) {
    Table t = kiv::test::make_sheet();
    kiv::mta::style_settings_t s;
    s.set_numfmt_id(2);
    t.set_col_style(2, 4, s);
    t.set_custom_col_width(2, 4, 12, kiv::mta::width_unit_enum::character);
    // Framing gives the three columns different styles; give them one again.
    const auto attr = t.get_col_attr_(2);
    t.set_col_attr_(2, 4, attr);
    table_col_attrs cols;
    cols(t, t.col_attrs());
    EXPECT_EQ(cols.runs().run_count(), 3u);  // default, columns 2..4, default
    EXPECT_GT(cols.runs().get(3).width, 12.0);

    t.set_column_outline_level_(3, 3, 1);
    table_col_attrs split;
    split(t, t.col_attrs());
    // Level 1 on column 3 cuts 2..4 into three: default, 2, 3, 4, default.
    EXPECT_EQ(split.runs().run_count(), 5u);
    EXPECT_EQ(split.runs().get(3).outline_level, 1);
    EXPECT_EQ(split.runs().get(4).outline_level, 0);
}

TEST(TableRuns, OverlappingMarksMatchARowByRowReading) {
    // Alternate columns row by row, styled cells crossing the value runs,
    // hidden rows and outline levels over both, and the sheet's last rows.
    Table t = kiv::test::make_sheet();
    // Odd rows go to column 2 and even rows to column 1, so neither column has two filled rows in
    // a row, yet together they fill 1..200.
    for (int r = 1; r <= 200; ++r) t.set_value(r, 1 + r % 2, r);
    for (int r = 300; r <= 310; ++r) t.set_value(r, 4, r);
    t.create_column_if_not_exists(3).set_style_id(150, 260, 2);
    t.create_column_if_not_exists(5).set_style_id(255, 305, 2);
    t.create_column_if_not_exists(6).set_style_id(kiv::max_rows - 1, kiv::max_rows, 2);
    for (int r : {1, 199, 200, 201, 305, 400}) t.set_row_hidden(r, true);
    t.set_row_outline_level_(190, 320, 1);
    t.set_row_outline_level_(kiv::max_rows, kiv::max_rows, 2);

    table_row_set rows;
    rows(t);
    const auto& runs = rows.runs();
    auto expected = [&](int r) {
        table_row_set::row_item item;
        for (int c = 1; c <= t.columns().size(); ++c) {
            if (t.columns()[c].has_value(r, r)) item.cells = 1;
            if (t.columns()[c].get_style_id(r) != 0) item.cell_styles = 1;
        }
        item.row_attrs = t.row_hidden(r) ? 1 : 0;
        item.outline = t.row_outline_level(r) != 0 ? 1 : 0;
        return item;
    };
    // Row 500 lies past the last mark of the upper block, hidden row 400, so every run edge there
    // is compared.
    for (int r = 1; r <= 500; ++r) EXPECT_EQ(runs.get(r), expected(r)) << "row " << r;
    for (int r = kiv::max_rows - 3; r <= kiv::max_rows; ++r) EXPECT_EQ(runs.get(r), expected(r)) << "row " << r;
    // Neighbouring runs differ: every run is as long as it can be.
    for (std::size_t i = 1; i < runs.runs().size(); ++i) EXPECT_FALSE(runs.runs()[i - 1].value == runs.runs()[i].value);
}

}  // namespace
