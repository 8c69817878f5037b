/*
 * Exercises the settings object for one cell format on its own, with no workbook behind it. Each
 * part of a format has a value and an apply flag, and border lines carry marks of their own, so
 * the tests keep checking which of the three decides an outcome. The first tests cover setters,
 * unapplying and equality, the middle ones merge one object into another, and the last ones derive
 * a single cell's settings from those of a range. Every test builds its own objects, so their
 * order does not matter.
 */
#include "mta/table/style/settings/style_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kiv::mta;
using bf = border_t;

// With style 0 and the default colour this must equal an empty line, because the range tests use
// line(0) to say that nothing was copied to a side.
line_style line(int style, uint32_t rgb = 0) {
    line_style l;
    l.style = style;
    l.color.rgb = rgb;
    return l;
}

font_t bold_font() {
    font_t f;
    f.name = "Arial";
    f.sz = 10;
    f.b = true;
    return f;
}

TEST(StyleSettings, NumberFormatSetters) {
    style_settings_t s;
    s.set_numfmt_code("");
    EXPECT_EQ(s.get_numfmt_code(), "");
    EXPECT_EQ(s.get_apply_flags(), 0u);

    // Storing a code neither looks up nor assigns an id, so the id stays 0 while the flag goes up.
    s.set_numfmt_code("0.000");
    EXPECT_EQ(s.get_numfmt_code(), "0.000");
    EXPECT_EQ(s.get_numfmt_id(), 0);
    EXPECT_EQ(s.get_apply_flags(), uint64_t(apply_number_format));
    s.set_numfmt_code("");  // an empty view changes nothing
    EXPECT_EQ(s.get_numfmt_code(), "0.000");

    // Setting an id drops the code stored before, so the two cannot name different formats.
    s.set_numfmt_id(4);
    EXPECT_EQ(s.get_numfmt_id(), 4);
    EXPECT_EQ(s.get_numfmt_code(), "");

    style_settings_t c;
    // The copy_ functions store a value without raising its apply flag, unlike the set_ functions.
    // The merge tests use this to build a part that is present but not applied.
    c.copy_numfmt_id(9);
    c.copy_border(bf{});
    EXPECT_EQ(c.get_numfmt_id(), 9);
    EXPECT_EQ(c.get_apply_flags(), 0u);
}

TEST(StyleSettings, SettersSetTheirFlagAndUnapplyClearsIt) {
    style_settings_t s;
    s.set_font(bold_font());
    s.set_fill(fill_t{});
    s.set_border(bf{});
    s.set_alignment(alignment_t{});
    // Only the hidden bit is given, yet the whole protection part becomes applied, and locked
    // keeps its initial value of true.
    s.set_hidden(true);
    s.set_numfmt_id(2);
    EXPECT_EQ(s.get_apply_flags(), uint64_t(apply_all));
    EXPECT_TRUE(s.get_protection().hidden);
    EXPECT_TRUE(s.get_protection().locked);

    s.font().i = true;  // in place: flags untouched
    EXPECT_TRUE(s.get_font().i);

    s.unapply_font();
    s.unapply_fill();
    s.unapply_border();
    s.unapply_alignment();
    EXPECT_EQ(s.get_font(), font_t());
    EXPECT_EQ(s.get_apply_flags(), uint64_t(apply_number_format | apply_protection));
    // Unapplying protection clears both bits instead of restoring the initial locked = true. Such
    // an object therefore differs from a new one, which is why empty() is false for it in the next
    // test.
    s.unapply_protection();
    EXPECT_FALSE(s.get_protection().hidden);
    EXPECT_FALSE(s.get_protection().locked);
    // This leaves the code "General", whereas a new object has an empty code, so again the result
    // does not count as empty.
    s.unapply_numfmt();
    EXPECT_EQ(s.get_numfmt_code(), "General");
    EXPECT_EQ(s.get_apply_flags(), 0u);
}

TEST(StyleSettings, EqualityAndEmptiness) {
    style_settings_t a, b;
    EXPECT_TRUE(a.empty());
    b.set_xfId(5);
    EXPECT_EQ(a, b);  // xfId does not take part

    b = a;
    b.set_quote_pre(true);
    EXPECT_NE(a, b);
    b = a;
    b.set_pivot_button(true);
    EXPECT_NE(a, b);

    // A part not applied still takes part, and so does a flag alone.
    b = a;
    b.font().b = true;
    EXPECT_NE(a, b);
    b = a;
    b.set_font(font_t());
    EXPECT_NE(a, b);
    EXPECT_FALSE(b.empty());

    style_settings_t n;
    n.unapply_numfmt();
    EXPECT_FALSE(n.empty());
    style_settings_t p;
    p.unapply_protection();
    EXPECT_FALSE(p.empty());

    b.init();
    EXPECT_TRUE(b.empty());

    // Copies keep every field, xfId included.
    style_settings_t src;
    src.set_xfId(3);
    src.set_numfmt_code("0.0");
    src.set_border(bf{});
    style_settings_t copy(src);
    EXPECT_EQ(copy, src);
    // Checked apart from the equality above, which ignores xfId and would pass even if the copy
    // lost it.
    EXPECT_EQ(copy.get_xfId(), 3);
}

TEST(StyleSettings, ThickLines) {
    // medium .. thick count as thick; none, thin, dashed, dashDot, dashDotDot, dotted, hair do not.
    for (int style = 0; style <= 13; ++style) {
        // The lines are written in place, without marks or the border flag, so the answer depends
        // on the line style alone: 6 is not thick, 7 is.
        style_settings_t s;
        s.border().top = line(style);
        s.border().bottom = line(style);
        EXPECT_EQ(s.thick_top(), style >= 7) << style;
        EXPECT_EQ(s.thick_bottom(), style >= 7) << style;
    }
}

TEST(StyleSettings, MergeNonBorderParts) {
    style_settings_t cell;
    cell.set_font(bold_font());
    cell.set_numfmt_id(4);
    cell.set_quote_pre(true);

    // Number format given by code only: the id is taken (0) and the code dropped.
    style_settings_t other;
    other.set_numfmt_code("0.00");
    cell.apply_cell_settings(other);
    EXPECT_EQ(cell.get_numfmt_id(), 0);
    EXPECT_EQ(cell.get_numfmt_code(), "");
    EXPECT_TRUE(cell.get_apply_flags() & apply_number_format);
    EXPECT_EQ(cell.get_font(), bold_font());  // not applied in other: kept
    EXPECT_FALSE(cell.quote_pre());           // both bits always copied

    style_settings_t fill_only;
    fill_t f;
    f.patternType = 1;
    fill_only.set_fill(f);
    fill_only.set_pivot_button(true);
    // A merge leaves the target's cell style alone: the 7 given here must not replace the 0 in
    // cell.
    fill_only.set_xfId(7);
    cell.apply_cell_settings(fill_only);
    EXPECT_EQ(cell.get_fill().patternType, 1);
    EXPECT_TRUE(cell.privot_button());
    EXPECT_EQ(cell.get_xfId(), 0);
}

TEST(StyleSettings, MergeBorderTakesOnlyMarkedLines) {
    style_settings_t cell;
    bf mine;
    mine.left = line(1, 0xFF000001);
    mine.top = line(2, 0xFF000002);
    mine.horizontal = line(3);
    mine.flags = bf::left_set | bf::top_set | bf::outline;
    cell.set_border(mine);

    style_settings_t other;
    bf theirs;
    theirs.left = line(13);
    theirs.top = line(12, 0xFF0000FF);
    theirs.bottom = line(7);
    theirs.horizontal = line(5);
    // Left (13) and bottom (7) differ from the target but are unmarked, so they must not come
    // across: left stays 1 and bottom stays empty.
    theirs.flags = bf::top_set | bf::horizontal_set;
    other.set_border(theirs);

    style_settings_t merged = cell;
    merged.apply_cell_settings(other);
    bf want = mine;
    // The flags need no change here, since the target had its top line marked already.
    want.top = theirs.top;
    EXPECT_EQ(merged.get_border(), want);  // only the top line; horizontal not in a cell merge
    EXPECT_TRUE(merged.get_apply_flags() & apply_border);

    merged = cell;
    // A range merge also takes the inner lines. The target's horizontal line had style 3 but no
    // mark; it becomes 5 and gains the mark.
    merged.apply_range_settings(other);
    want.horizontal = theirs.horizontal;
    want.flags |= bf::horizontal_set;
    EXPECT_EQ(merged.get_border(), want);

    // A border applied with no line marked changes nothing; nor does one not applied.
    style_settings_t unmarked;
    unmarked.set_border(theirs);
    // The border flag stays up and only the marks are cleared. With no line to take, the target
    // must not gain the border flag either.
    unmarked.border().flags = 0;
    style_settings_t plain;
    plain.apply_cell_settings(unmarked);
    EXPECT_EQ(plain.get_border(), bf());
    EXPECT_EQ(plain.get_apply_flags(), 0u);
    style_settings_t not_applied;
    // The opposite case: the lines are marked but the part is not applied, so the marks alone have
    // no effect.
    not_applied.copy_border(theirs);
    plain.apply_range_settings(not_applied);
    EXPECT_EQ(plain.get_border(), bf());
}

TEST(StyleSettings, MergeDiagonalAddsItsDirections) {
    style_settings_t cell;
    // The target starts with the down direction only. The merge adds the source's up direction to
    // it instead of replacing it, so both remain, together with the new line.
    cell.border().flags = bf::diagonal_down;
    style_settings_t other;
    bf d;
    d.diagonal = line(1);
    d.flags = bf::diagonal_up | bf::diagonal_set;
    other.set_border(d);
    cell.apply_cell_settings(other);
    EXPECT_EQ(cell.get_border().flags, bf::diagonal_down | bf::diagonal_up | bf::diagonal_set);
    EXPECT_EQ(cell.get_border().diagonal, line(1));
}

// A range border whose seven lines are told apart by their styles, all marked.
style_settings_t framed_range() {
    style_settings_t s;
    bf b;
    b.left = line(1);
    b.right = line(2);
    b.top = line(3);
    b.bottom = line(4);
    b.horizontal = line(5);
    b.vertical = line(6);
    b.diagonal = line(7);
    b.flags = bf::used_bits;  // every line marked, both diagonals, outline
    s.set_border(b);
    s.set_font(bold_font());
    // A non-zero cell style, so that the position tests can show that derived cells do not inherit
    // it.
    s.set_xfId(4);
    return s;
}

// Each position function picks a source for every side of the cell: an outer edge takes the
// range's own line, an edge inside the range takes the inner one. In a single row, the left cell
// gets left 1 and right 6 (vertical), while an internal cell gets 6 on both sides. Only the three
// column regions keep the horizontal line as such, since they still have rows to separate.
TEST(StyleSettings, RangePositions) {
    using op = style_settings_t (style_settings_t::*)() const;
    struct row {
        const char* name;
        op fn;
        int left, right, top, bottom, horizontal;  // line styles; 0 = empty and unmarked
    };
    // L=1 R=2 T=3 B=4 H=5 V=6 as made by framed_range().
    const row rows[] = {
        {"top_cell_on_single_col", &style_settings_t::top_cell_on_single_col_settings, 1, 2, 3, 5, 0},
        {"internal_cell_on_single_col", &style_settings_t::internal_cell_on_single_col_settings, 1, 2, 5, 5, 0},
        {"bottom_cell_on_single_col", &style_settings_t::bottom_cell_on_single_col_settings, 1, 2, 5, 4, 0},
        {"top_on_row_region", &style_settings_t::top_on_row_region_settings, 1, 2, 3, 5, 0},
        {"internal_on_row_region", &style_settings_t::internal_on_row_region_settings, 1, 2, 5, 5, 0},
        {"bottom_on_row_region", &style_settings_t::bottom_on_row_region_settings, 1, 2, 5, 4, 0},
        {"left_cell_on_single_row", &style_settings_t::left_cell_on_single_row_settings, 1, 6, 3, 4, 0},
        {"internal_cell_on_single_row", &style_settings_t::internal_cell_on_single_row_settings, 6, 6, 3, 4, 0},
        {"right_cell_on_single_row", &style_settings_t::right_cell_on_single_row_settings, 6, 2, 3, 4, 0},
        {"left_on_col_region", &style_settings_t::left_on_col_region_settings, 1, 6, 3, 4, 5},
        {"internal_on_col_region", &style_settings_t::internal_on_col_region_settings, 6, 6, 3, 4, 5},
        {"right_on_col_region", &style_settings_t::right_on_col_region_settings, 6, 2, 3, 4, 5},
    };
    const style_settings_t range = framed_range();
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const style_settings_t got = (range.*r.fn)();
        const bf& b = got.get_border();
        EXPECT_EQ(b.left, line(r.left));
        EXPECT_EQ(b.right, line(r.right));
        EXPECT_EQ(b.top, line(r.top));
        EXPECT_EQ(b.bottom, line(r.bottom));
        EXPECT_EQ(b.horizontal, line(r.horizontal));
        EXPECT_EQ(b.vertical, line(0));
        EXPECT_EQ(b.diagonal, line(7));
        uint16_t marks = bf::left_set | bf::right_set | bf::top_set | bf::bottom_set | bf::diagonal_set |
                         bf::diagonal_down | bf::diagonal_up;
        if (r.horizontal) marks |= bf::horizontal_set;
        EXPECT_EQ(b.flags, marks);  // never the vertical mark nor the outline bit
        EXPECT_EQ(got.get_font(), bold_font());
        // Parts that the range does not apply, such as fill and number format, stay unapplied in
        // the derived cell.
        EXPECT_EQ(got.get_apply_flags(), uint64_t(apply_font | apply_border));
        EXPECT_EQ(got.get_xfId(), 0);
    }
}

TEST(StyleSettings, RangePositionsLeaveUnmarkedSourcesEmpty) {
    style_settings_t range = framed_range();
    // The line styles are still stored; only their marks are gone. An internal cell of a column
    // takes its top and bottom from the horizontal line, now unmarked, so both are empty. The
    // marked top line is not used for this position, which leaves left as the only mark.
    range.border().flags = bf::left_set | bf::top_set;  // no inner lines, no diagonal
    const style_settings_t inner = range.internal_cell_on_single_col_settings();
    EXPECT_EQ(inner.get_border().top, line(0));
    EXPECT_EQ(inner.get_border().bottom, line(0));
    EXPECT_EQ(inner.get_border().diagonal, line(0));
    EXPECT_EQ(inner.get_border().flags, bf::left_set);

    // Without the border flag no line is copied at all.
    range.unapply_border();
    // The left line and its mark are written in place, which does not raise the border flag again.
    // The missing flag alone must stop the copy, while the font is still carried over.
    range.border().left = line(1);
    range.border().flags = bf::left_set;
    const style_settings_t top = range.top_cell_on_single_col_settings();
    EXPECT_EQ(top.get_border(), bf());
    EXPECT_EQ(top.get_apply_flags(), uint64_t(apply_font));
}

}  // namespace
