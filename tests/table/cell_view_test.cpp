/*
 * Checks how cells come back out of a table and how an imported row gets in. Table::get_cell gives
 * a cell_t view whose kind tells how the value is stored and whose role tells what sort of content
 * it is, so several kinds can share one role. On the import side cell_raw_t records are appended
 * to an imported_row_cells, which gathers style runs and value positions as they arrive, and
 * set_imported_row_cells_ then stores the whole row in the table.
 */
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kiv::mta::cell_raw_t;
using kiv::mta::cell_t;
using kiv::mta::error_value_enum;
using kiv::mta::imported_row_cells;
using kiv::mta::Table;

// Builds one record as the import path takes it. The formula text is left at its default, so a
// formula cell needs formula_expr set afterwards, and std::nullopt makes a cell that is present
// but has no value.
cell_raw_t raw(int row, int col, int style, std::uint8_t kind, std::optional<kiv::mta::cell_value_t> value) {
    cell_raw_t r;
    r.row = row;
    r.col = col;
    r.style_id = style;
    r.kind = kind;
    r.value = std::move(value);
    return r;
}

TEST(CellView, UnwrittenCellsAndCoordinates) {
    Table t = kiv::test::make_sheet();
    // Neither cell was written, yet both coordinates are legal, so get_cell must answer with an
    // empty view instead of throwing.
    for (auto [r, c] : {std::pair{5, 1}, {5, 300}}) {
        const cell_t v = t.get_cell(r, c);
        EXPECT_EQ(v.kind(), 0);
        EXPECT_EQ(v.get_cell_role(), 1);
        EXPECT_EQ(v.style_id(), 0);
        EXPECT_EQ(v.string_index(), -1);
        EXPECT_FALSE(v.value());
        EXPECT_TRUE(v.get_text().empty());
        EXPECT_FALSE(v.get_error());
        EXPECT_TRUE(v.get_formula_expr().empty());
        EXPECT_FALSE(v.get_num_value(nullptr));
    }
    // Coordinates start at 1, so row 0 lies just before the legal range and column max_cols + 1
    // just after it.
    for (auto [r, c] : {std::pair{0, 1}, {1, kiv::max_cols + 1}}) {
        try {
            t.get_cell(r, c);
            FAIL();
        } catch (const kiv::mta_error& e) {
            EXPECT_STREQ(e.what(), "Fatal error: Illegal cell coordinates.");
        }
    }
}

TEST(CellView, KindsRolesAndDates) {
    Table t = kiv::test::make_sheet();
    t.set_value(1, 1, 7);
    // 2^53 + 1 is the first whole number a double cannot hold. The cell keeps it as int64, and
    // get_num_value rounds it to 9007199254740992, which is why the check below casts the same
    // way.
    t.set_value(2, 1, (1LL << 53) + 1);
    t.set_value(3, 1, true);
    t.set_value(4, 1, kiv::mta::mtv_error_type{6});
    t.set_string(5, 1, "hello");
    t.set_datetime(6, 1, kiv::datetime_base_t<1900, true>(45356.0));
    struct Case { int row; int kind; int role; };
    // Each case is row, expected kind, expected role. The int and the int64 differ in kind, 1 and
    // 2, but share role 2.
    for (const Case& c : {Case{1, 1, 2}, Case{2, 2, 2}, Case{3, 6, 4}, Case{4, 9, 6}, Case{5, 4, 3}, Case{6, 3, 5}}) {
        const cell_t v = t.get_cell(c.row, 1);
        EXPECT_EQ(v.kind(), c.kind) << c.row;
        EXPECT_EQ(v.get_cell_role(), c.role) << c.row;
    }
    double x = 0;
    EXPECT_TRUE(t.get_cell(2, 1).get_num_value(&x));
    EXPECT_EQ(x, static_cast<double>((1LL << 53) + 1));
    EXPECT_EQ(t.get_cell(5, 1).get_text(), "hello");
    EXPECT_EQ(*t.get_cell(4, 1).get_error(), error_value_enum::na);

    // A date: the number first, the date-time role once asked for.
    const cell_t date = t.get_cell(6, 1);
    EXPECT_TRUE(date.get_num_value(&x));
    EXPECT_EQ(x, 45356.0);
    EXPECT_EQ(date.get_cell_role(), 5);
    // Asking for the role changes what this view answers, although it is const: from then on it no
    // longer passes for a number. The change stays in the view, since the loop above asked another
    // view of the same cell for its role and the number could still be read here.
    EXPECT_FALSE(date.get_num_value(&x));
}

TEST(CellView, RichTextAndErrorStrings) {
    Table t = kiv::test::make_sheet();
    kiv::mta::rich_text rt;
    // The runs differ in font, so the text is really split in two. get_text joins them to "rich",
    // and the cell has kind 5 instead of a plain string's 4 while the role stays 3.
    kiv::mta::rich_text_run a, b;
    a.text = "ri";
    a.font.b = true;
    b.text = "ch";
    rt.append(a);
    rt.append(b);
    t.set_rich_string(1, 1, rt);
    const cell_t v = t.get_cell(1, 1);
    EXPECT_EQ(v.kind(), 5);
    EXPECT_EQ(v.get_cell_role(), 3);
    EXPECT_EQ(v.get_text(), "rich");
    EXPECT_NE(v.get_rich_text(), nullptr);
    EXPECT_EQ(cell_t::get_error_string(error_value_enum::na), "#N/A");
    EXPECT_EQ(cell_t::get_error_string(error_value_enum::getting_data), "#GETTING_DATA");
    EXPECT_THROW(cell_t::get_error_string(static_cast<error_value_enum>(9)), kiv::mta_error);

    // A code no error value has, stored behind the table's checks.
    t.create_column_if_not_exists(1).set_value(2, kiv::mta::mtv_error_type{9});
    try {
        // The throw comes from get_cell itself, before anyone asks the view for its error.
        t.get_cell(2, 1);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Enumeration subscript out of bounds: 9\"");
    }
}

TEST(ImportedRow, StyleRunsValuePositionsAndRowCheck) {
    imported_row_cells row;
    // Columns 1 and 2 carry style 5 and join into one run. The gap at column 3 ends it, so column
    // 4 opens a second run although its style is the same.
    for (auto [col, v] : {std::pair{1, 1}, {2, 2}, {4, 3}}) {
        auto r = raw(3, col, 5, 1, v);
        row.append(r);
    }
    // With style 0 and no value this cell adds neither a style run nor a value position, but it
    // still counts among the cells.
    auto bare = raw(3, 6, 0, 1, std::nullopt);
    row.append(bare);
    ASSERT_EQ(row.styles().size(), 2u);
    EXPECT_EQ(row.styles()[0].first_col, 1);
    EXPECT_EQ(row.styles()[0].last_col, 2);
    EXPECT_EQ(row.styles()[1].first_col, 4);
    // These are 0-based indexes into cells(), not column numbers: column 4 is entry 2.
    EXPECT_EQ(row.value_cells(), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(row.cells().size(), 4u);
    // A row object holds cells of a single row. The earlier cells set it to 3, so a cell of row 4
    // is refused.
    auto other = raw(4, 1, 0, 1, 1);
    try {
        row.append(other);
        FAIL();
    } catch (const kiv::loading_error& e) {
        EXPECT_STREQ(e.what(), "xml file error: row is 4");
    }
}

TEST(ImportedRow, TableStoresTheRowAsRead) {
    Table t = kiv::test::make_sheet();
    t.get_style_manager().apply_style(kiv::mta::style_settings_t{});  // a second format, id 1
    const int text = Table::m_shared_strings.add(kiv::mta::xml_space_enum::___default, "imported");
    imported_row_cells row;
    // The kind decides how the value is read. Under kind 4 the int is an index into the shared
    // strings and comes back as "imported", while under kind 1 an int is just a number. Kind 7
    // stores its serial as a plain double.
    std::vector<cell_raw_t> cells = {raw(2, 1, 1, 1, 11), raw(2, 2, 0, 2, 12LL), raw(2, 3, 0, 7, 45000.0),
                                     raw(2, 4, 0, 4, text), raw(2, 5, 0, 6, false),
                                     raw(2, 6, 0, 9, error_value_enum::div0)};
    // A formula cell brings its result, 7.5, as the value and its expression, without a leading
    // "=", in a field of its own.
    cell_raw_t f = raw(2, 7, 0, 8, 7.5);
    f.formula_expr = "A2*2";
    cells.push_back(f);
    for (auto& c : cells) row.append(c);
    t.set_imported_row_cells_(row);
    EXPECT_EQ(kiv::test::cell_text(t, 2, 1), "int:11");
    EXPECT_EQ(t.columns()[1].get_style_id(2), 1);
    EXPECT_EQ(kiv::test::cell_text(t, 2, 2), "int64:12");
    EXPECT_EQ(kiv::test::cell_text(t, 2, 3), "double:45000");
    EXPECT_EQ(t.columns()[3].get_style_id(2), 0);  // a date serial gets no new style
    EXPECT_EQ(kiv::test::cell_text(t, 2, 4), "text:imported");
    EXPECT_EQ(kiv::test::cell_text(t, 2, 5), "bool:0");
    EXPECT_EQ(kiv::test::cell_text(t, 2, 6), "error:1");
    const cell_t formula = t.get_cell(2, 7);
    EXPECT_EQ(formula.kind(), 8);
    EXPECT_EQ(formula.get_formula_expr(), "A2*2");
    EXPECT_EQ(formula.get_cell_role(), 2);
    // The formula model recorded the loaded formula.
    EXPECT_EQ(t.get_formula_model().get_formulas_in_range(kiv::test::range(1, 1, 5, 10)).size(), 1u);

    imported_row_cells bad;
    // Kind 5 is what a view reports for rich text, but it is not accepted from an imported row.
    // append takes the cell without complaint, and the error comes only when the row is stored.
    auto unknown = raw(3, 1, 0, 5, 1);
    bad.append(unknown);
    try {
        t.set_imported_row_cells_(bad);
        FAIL();
    } catch (const kiv::mta_error& e) {
        EXPECT_STREQ(e.what(), "Unknown cell value type found when storing cell value.");
    }
}

}  // namespace
