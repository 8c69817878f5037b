/*
 * Checks the rules by which style records count as equal, empty or unset. Most tests build one
 * record, copy it, change a single field and compare the two, so a failure points to the field
 * whose comparison changed. Colours, fonts and gradient stops compare exactly, while a gradient's
 * own numbers allow a small tolerance. The larger records, differential formats and whole style
 * sheets, are also copied or moved to see what arrives and, for sheets, what stays behind. The
 * tests share only a colour helper and can run in any order.
 */
#include "mta/table/style/records/style_sheet.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kiv::mta;

// Assigns theme directly rather than through set_theme, so a theme of 0 would not be told apart
// from no colour here. The callers in these tests pass values other than 0.
kiv::color_t theme_color(uint16_t theme, double tint = 0) {
    kiv::color_t c;
    c.theme = theme;
    c.tint = tint;
    return c;
}

TEST(Records, ColourFieldsAllTakePart) {
    const kiv::color_t base = theme_color(3, 0.25);
    // Each call starts from a fresh copy of base, so the changes never add up and every
    // expectation below rests on one field.
    auto changed = [&](auto mutate) {
        kiv::color_t c = base;
        mutate(c);
        return c;
    };
    EXPECT_TRUE(kiv::same_color(base, base));
    EXPECT_FALSE(kiv::same_color(base, changed([](auto& c) { c.auto_ = true; })));
    EXPECT_FALSE(kiv::same_color(base, changed([](auto& c) { c.indexed = 64; })));
    EXPECT_FALSE(kiv::same_color(base, changed([](auto& c) { c.theme = 4; })));
    EXPECT_FALSE(kiv::same_color(base, changed([](auto& c) { c.rgb = 0xFF000000; })));
    EXPECT_FALSE(kiv::same_color(base, changed([](auto& c) { c.tint = 0.2500001; })));
    // same_color takes no shortcut for identical objects: a NaN tint makes a colour unequal even
    // to itself, unlike a font with a NaN size.
    const kiv::color_t nan_tint = changed([](auto& c) { c.tint = NAN; });
    EXPECT_FALSE(kiv::same_color(nan_tint, nan_tint));
}

// Theme 0, indexed 0 and rgb 00000000 are colours, not the absence of one:
// such a font or fill is not folded into one without a colour, nor into one
// with another of the three. A value other than 0 is the same colour with or
// without its mark.
TEST(Records, ZeroColoursAreColoursOfTheirOwn) {
    const kiv::color_t none;
    kiv::color_t theme0, indexed0, rgb0, theme4;
    theme0.set_theme(0);
    indexed0.set_indexed(0);
    rgb0.set_rgb(0);
    theme4.set_theme(4);
    for (const kiv::color_t* c : {&theme0, &indexed0, &rgb0}) {
        EXPECT_FALSE(c->is_none());
        EXPECT_FALSE(kiv::same_color(*c, none));
    }
    EXPECT_FALSE(kiv::same_color(theme0, indexed0));
    EXPECT_FALSE(kiv::same_color(theme0, rgb0));
    EXPECT_FALSE(kiv::same_color(indexed0, rgb0));
    EXPECT_TRUE(kiv::same_color(theme4, theme_color(4)));
    // A theme replaces an rgb value and the other way round.
    kiv::color_t swapped = rgb0;
    // set_theme has to drop the rgb mark as well as add its own. If both stayed, swapped would
    // differ from theme0 although both values are 0.
    swapped.set_theme(0);
    EXPECT_TRUE(kiv::same_color(swapped, theme0));
    swapped.set_rgb(0);
    EXPECT_TRUE(kiv::same_color(swapped, rgb0));

    font_t white, plain;
    white.color = theme0;
    EXPECT_FALSE(white == plain);
    fill_t grey, empty_fill;
    grey.patternType = 1;
    grey.fgColor = theme0;
    grey.fgColor.tint = -0.05;
    empty_fill.patternType = 1;
    EXPECT_FALSE(same_fill(grey, empty_fill));
    fill_t coloured;
    // The indexed value is 0, so only its mark can keep this fill from being empty.
    coloured.bgColor = indexed0;
    EXPECT_FALSE(coloured.empty());
}

TEST(Records, FontEquality) {
    font_t a;
    a.name = "Calibri";
    a.sz = 11;
    a.color = theme_color(1);
    a.family = 2;
    a.scheme = 2;
    font_t b = a;
    EXPECT_TRUE(a == b);
    // The size must be held and compared as a double: near 11 a float moves in steps of about
    // 0.00000095, so 11.0000001 would round back to 11.
    b.sz = 11.0000001;  // sizes compare exactly
    EXPECT_FALSE(a == b);
    b = a;
    b.name = "calibri";
    EXPECT_FALSE(a == b);
    b = a;
    b.extend = true;
    EXPECT_FALSE(a == b);
    b = a;
    b.color.tint = 0.1;
    EXPECT_FALSE(a == b);

    font_t nan_size = a;
    nan_size.sz = NAN;
    // The copy holds the same NaN, so it matches in every field and still compares unequal; only
    // identity makes a NaN-sized font equal.
    const font_t copy = nan_size;
    EXPECT_TRUE(nan_size == nan_size);  // the same object
    EXPECT_FALSE(nan_size == copy);
}

// A differential font's property given as off differs from one left out; a
// mark on a property that is on says nothing more.
TEST(Records, SettingsGivenAsOffInDifferentialFontsAndFills) {
    font_t off;
    off.given = font_t::given_b | font_t::given_underline;
    EXPECT_FALSE(off == font_t{});
    // given_off reports the given marks whose property is off. Here both are off, so both bits
    // come back; once b and underline are set below, the same marks yield 0.
    EXPECT_EQ(off.given_off(), font_t::given_b | font_t::given_underline);
    font_t bold = off;
    bold.b = true;
    bold.underline = 2;
    EXPECT_EQ(bold.given_off(), 0);
    font_t plain_bold;
    plain_bold.b = true;
    plain_bold.underline = 2;
    EXPECT_TRUE(bold == plain_bold);
    font_t italic_off;
    italic_off.given = font_t::given_i;
    // Both fonts have every property off; they differ only in which ones are given as off.
    EXPECT_FALSE(italic_off == off);

    fill_t none_given;
    // The mark alone makes the fill non-empty and unlike a default one. With patternType 1, as
    // below, it no longer counts.
    none_given.pattern_given = true;
    EXPECT_FALSE(none_given.empty());
    EXPECT_FALSE(same_fill(none_given, fill_t{}));
    fill_t solid_given = none_given;
    solid_given.patternType = 1;
    fill_t solid;
    solid.patternType = 1;
    EXPECT_TRUE(same_fill(solid_given, solid));
}

TEST(Records, GradientsCompareNumbersWithinOneMillionthAndStopsExactly) {
    fill_t a;
    a.patternType = 0;
    a.gradient.degree = 90;
    a.gradient.stops = {{theme_color(4), 0.0}, {theme_color(5), 1.0}};

    // A member pointer picks the number to shift, so one loop covers degree and the four edges.
    // For example, degree 90 plus 5e-07 stays equal and 90 plus 2e-06 does not.
    struct Case { double gradien_fill::*field; double delta; bool equal; };
    const Case cases[] = {
        {&gradien_fill::degree, 5e-07, true},  {&gradien_fill::degree, 2e-06, false},
        {&gradien_fill::left, 1e-06, true},    {&gradien_fill::right, -2e-06, false},
        {&gradien_fill::top, 9e-07, true},     {&gradien_fill::bottom, 1.5e-06, false},
    };
    for (const auto& c : cases) {
        fill_t b = a;
        b.gradient.*c.field += c.delta;
        EXPECT_EQ(a.gradient == b.gradient, c.equal) << c.delta;
        EXPECT_EQ(same_fill(a, b), c.equal) << c.delta;
    }

    fill_t moved_stop = a;
    // A shift of 5e-07 is within the tolerance granted to degree above, yet it separates two
    // stops.
    moved_stop.gradient.stops[1].position = 1.0 - 5e-07;
    EXPECT_FALSE(a.gradient == moved_stop.gradient);
    fill_t recoloured = a;
    recoloured.gradient.stops[1].color = theme_color(6);
    EXPECT_FALSE(a.gradient == recoloured.gradient);
    fill_t fewer = a;
    fewer.gradient.stops.pop_back();
    EXPECT_FALSE(a.gradient == fewer.gradient);
    fill_t path = a;
    path.gradient.type = 1;
    EXPECT_FALSE(a.gradient == path.gradient);

    fill_t pattern = a;
    pattern.patternType = 1;
    EXPECT_FALSE(same_fill(a, pattern));
    fill_t fg = a;
    fg.fgColor.rgb = 0xFFFF0000;
    EXPECT_FALSE(same_fill(a, fg));
}

TEST(Records, EmptyFill) {
    EXPECT_TRUE(fill_t{}.empty());
    fill_t near_default;
    // Emptiness uses the same tolerance as equality, so a degree of 5e-07 still counts as the
    // default.
    near_default.gradient.degree = 5e-07;
    EXPECT_TRUE(near_default.empty());
    fill_t with_stop;
    // The stop holds only default values; having a stop at all is what makes the fill non-empty.
    with_stop.gradient.stops.push_back({});
    EXPECT_FALSE(with_stop.empty());
    fill_t solid;
    solid.patternType = 1;
    EXPECT_FALSE(solid.empty());
    fill_t tinted;
    // A tint counts even when no theme, index or rgb value is there for it to modify.
    tinted.bgColor.tint = -0.5;
    EXPECT_FALSE(tinted.empty());
}

TEST(Records, BorderEqualityUsesLinesAndTenFlagBits) {
    border_t a;
    a.left.style = 1;
    a.left.color.indexed = 64;
    a.set(border_t::diagonal_up, true);
    border_t b = a;
    EXPECT_TRUE(a == b);

    b.set(border_t::top_set, true);
    EXPECT_FALSE(a == b);
    // 0x022 is 0x020 plus 0x002: set adds the second flag and leaves the one copied from a in
    // place.
    EXPECT_EQ(b.flags, 0x022);
    b = a;
    b.flags |= 0xFC00;  // bits 10 to 15 never take part
    EXPECT_TRUE(a == b);
    b = a;
    b.diagonal.style = 12;
    EXPECT_FALSE(a == b);
    b = a;
    b.vertical.color.rgb = 1;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a.left != b.right);
    EXPECT_FALSE(a.left != a.left);
}

TEST(Records, CellFormatEqualityIgnoresXfId) {
    xf_t a;
    a.numFmtId = 14;
    a.fontId = 1;
    a.apply = apply_number_format | apply_font;
    xf_t b = a;
    // Formats differing only in xfId compare equal, so code that must keep them apart has to
    // compare xfId itself.
    b.xfId = 3;
    EXPECT_TRUE(a == b);

    xf_t quote = a;
    quote.set(xf_t::quote_prefix, true);
    EXPECT_FALSE(a == quote);
    xf_t flag = a;
    // The apply bit counts by itself, although the protection values are the same in both formats.
    flag.apply |= apply_protection;
    EXPECT_FALSE(a == flag);
    xf_t unlocked = a;
    unlocked.protection.locked = false;
    EXPECT_FALSE(a == unlocked);
    xf_t wrapped = a;
    wrapped.alignment.wrapText = true;
    EXPECT_FALSE(a == wrapped);
    EXPECT_TRUE(xf_t{}.protection.locked);
}

TEST(Records, DifferentialFormatParts) {
    dxf_t a;
    dxf_t b;
    EXPECT_TRUE(a == b);
    b.alignment.emplace();  // empty but present
    EXPECT_FALSE(a == b);
    a.alignment.emplace();
    EXPECT_TRUE(a == b);

    a.numFmt = {{164, "0.0"}};
    // The id is 164 on both sides, so the format code has to be compared too.
    b.numFmt = {{164, "0.00"}};
    EXPECT_FALSE(a == b);
    b.numFmt = a.numFmt;
    a.fill.emplace();
    b.fill.emplace();
    // Fills inside a differential format keep the gradient tolerance, so 5e-07 against the default
    // degree is still equal.
    b.fill->gradient.degree = 5e-07;
    EXPECT_TRUE(a == b);
    b.fill->bgColor.theme = 2;
    EXPECT_FALSE(a == b);
    // A format that is a checkbox (its extLst) is no plain one.
    b.fill = a.fill;
    b.ext_lst = "<extLst/>";
    EXPECT_FALSE(a == b);
    a.ext_lst = b.ext_lst;
    EXPECT_TRUE(a == b);

    dxf_t copy(b);
    EXPECT_TRUE(copy == b);
    dxf_t moved(std::move(copy));
    EXPECT_TRUE(moved == b);
    // No font was ever set, so neither the copy nor the move may turn an absent part into a
    // present, empty one.
    EXPECT_FALSE(moved.font.has_value());
}

TEST(Records, StyleSheetMoveLeavesTheSourceEmpty) {
    style_sheet a;
    a.colors.indexedColors = {0xFF000000};
    a.colors.mruColors = {theme_color(1)};
    // The checks after the move look this format up by id 164, so the test stops here if another
    // id is given out.
    ASSERT_EQ(a.numFmts.add("0.0"), 164);
    a.fonts.resize(2);
    a.borders.resize(1);
    a.fills.resize(2);
    a.cellStyleXfs.resize(1);
    a.cellXfs.resize(3);
    a.cellStyles["Normal"] = cell_style{0, 0, 0, false, false};
    a.dxfs.resize(1);
    a.tableStyles.defaultTableStyle = "TableStyleMedium2";
    a.tableStyles.defaultPivotStyle = "PivotStyleLight16";
    // The single element is left at its defaults; its type of 27 is what the check on b expects
    // after the move.
    a.tableStyles.styles.push_back({true, false, "Mine", {table_style_element{}}});

    style_sheet b;
    b = std::move(a);
    EXPECT_EQ(b.numFmts.get(164), "0.0");
    EXPECT_EQ(b.fonts.size(), 2u);
    EXPECT_EQ(b.cellXfs.size(), 3u);
    EXPECT_EQ(b.cellStyles.at("Normal").builtinId, 0);
    EXPECT_EQ(b.tableStyles.styles.at(0).elements.at(0).type, 27);
    EXPECT_EQ(b.tableStyles.defaultPivotStyle, "PivotStyleLight16");

    // NOLINTBEGIN(bugprone-use-after-move)
    EXPECT_TRUE(a.colors.indexedColors.empty());
    EXPECT_TRUE(a.colors.mruColors.empty());
    EXPECT_EQ(a.numFmts.size(), 0);
    EXPECT_TRUE(a.fonts.empty() && a.borders.empty() && a.fills.empty());
    EXPECT_TRUE(a.cellStyleXfs.empty() && a.cellXfs.empty() && a.cellStyles.empty() && a.dxfs.empty());
    // The standard leaves a moved-from string valid but with unspecified contents, so these names
    // are empty only if the sheet's move sees to it.
    EXPECT_TRUE(a.tableStyles.defaultTableStyle.empty());
    EXPECT_TRUE(a.tableStyles.defaultPivotStyle.empty());
    EXPECT_TRUE(a.tableStyles.styles.empty());
    // NOLINTEND(bugprone-use-after-move)

    style_sheet c(std::move(b));
    // Looks up by code rather than by id, so both directions must survive a move assignment
    // followed by a move construction.
    EXPECT_EQ(c.numFmts.get("0.0"), 164);
    EXPECT_EQ(c.cellStyles.max_load_factor(), 1.0f);
}

TEST(Records, Defaults) {
    const cell_style cs;
    // The default must not be 0, since 0 is a real value: the "Normal" style above carries it.
    EXPECT_EQ(cs.builtinId, -1);
    const table_style_element e;
    EXPECT_EQ(e.type, 27);
    EXPECT_EQ(e.size, 0);
    const line_style l;
    EXPECT_EQ(l.style, 0);
    EXPECT_TRUE(l.color.is_none());
    EXPECT_EQ(style_sheet().cellStyles.max_load_factor(), 1.0f);
}

}  // namespace
