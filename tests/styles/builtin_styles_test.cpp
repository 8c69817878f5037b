/*
 * Checks the tables of built-in cell styles, fonts, fills, borders, palette colours and table
 * style names that builtin_style_tables::get() returns. The tables refer to each other by index: a
 * named style holds a builtinId into the name vector and an xfId into the format records, and a
 * format record holds the ids of its font, fill and border. The tests follow those links, so
 * inserting or moving a record shifts the numbers expected here. They read the tables through a
 * const reference and depend on no order among themselves.
 */
#include "mta/table/style/builtin/builtin_styles.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace kiv::mta;

const builtin_style_tables& tables() { return builtin_style_tables::get(); }

TEST(BuiltinStyles, TableSizes) {
    const auto& t = tables();
    EXPECT_EQ(t.indexed_colors.size(), 66u);
    EXPECT_EQ(t.builtin_fonts.size(), 18u);
    EXPECT_EQ(t.builtin_fills.size(), 33u);
    EXPECT_EQ(t.builtin_borders.size(), 10u);
    EXPECT_EQ(t.builtin_cell_style_xfs.size(), 47u);
    EXPECT_EQ(t.builtin_cell_style_names.size(), 54u);
    EXPECT_EQ(t.builtin_cell_styles.size(), 47u);
    EXPECT_EQ(t.preset_table_style_names.size(), 60u);
    EXPECT_EQ(t.preset_table_styles.size(), 60u);
}

TEST(BuiltinStyles, NamedStylesAreConsistent) {
    const auto& t = tables();
    std::set<int> formats;
    for (const auto& [key, style] : t.builtin_cell_styles) {
        SCOPED_TRACE(std::string(key));
        // at() throws on an id outside the vector, so a bad builtinId or xfId fails the test
        // instead of reading past the end.
        const std::string& name = t.builtin_cell_style_names.at(size_t(style.builtinId));
        EXPECT_EQ(key, name);
        EXPECT_EQ(key.data(), name.data());  // the key views the name vector
        EXPECT_TRUE(style.customBuiltin);
        EXPECT_FALSE(style.hidden);
        EXPECT_EQ(style.iLevel, 0);
        formats.insert(style.xfId);
        const xf_t& f = t.builtin_cell_style_xfs.at(size_t(style.xfId));
        // These limits are the sizes that TableSizes expects for the same tables. Adding a font,
        // fill or border means raising both numbers.
        EXPECT_LT(f.fontId, 18);
        EXPECT_LT(f.fillId, 33);
        EXPECT_LT(f.borderId, 10);
        EXPECT_EQ(f.xfId, 0);
        EXPECT_TRUE(f.protection.locked);
        EXPECT_FALSE(f.protection.hidden);
    }
    // With 47 styles, 47 distinct ids running from 0 to 46 leave no gap and no format shared by
    // two styles.
    EXPECT_EQ(formats.size(), 47u);
    EXPECT_EQ(*formats.begin(), 0);
    EXPECT_EQ(*formats.rbegin(), 46);
    // Seven of the 54 ids have an empty name, which leaves the 47 named styles. Ids outside the
    // vector, 54 and -1, give the same empty result, so a caller cannot tell the two cases apart
    // from the name.
    for (int id : {1, 2, 8, 9, 12, 13, 14}) EXPECT_EQ(t.style_name(id), "") << id;
    EXPECT_EQ(t.style_name(53), "explanatoryText");
    EXPECT_EQ(t.style_name(54), "");
    EXPECT_EQ(t.style_name(-1), "");
}

TEST(BuiltinStyles, LookupIsExact) {
    const auto& t = tables();
    const cell_style* normal = t.find_style("normal");
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->xfId, 0);
    EXPECT_EQ(normal->builtinId, 0);
    EXPECT_EQ(t.builtin_cell_style_xfs[0].apply, 0x3fu);
    for (const char* miss : {"Normal", "NORMAL", "normal ", ""}) EXPECT_EQ(t.find_style(miss), nullptr) << miss;
}

TEST(BuiltinStyles, SpotChecks) {
    const auto& t = tables();
    struct row {
        const char* key;
        int format, builtin_id, numfmt, font, fill, border;
        // A bit mask: comma sets 0x01 for its number format, title 0x02 for its font, good adds
        // 0x04 for its fill and heading1 0x08 for its border. The bits do not follow from the ids:
        // heading4 has 0x0a although its border id is 0.
        uint64_t apply;
    };
    // The accent rows advance together by four per accent and one per shade: accent3pct40 lies 10
    // after accent1 in format (23 to 33), builtin id (29 to 39) and fill (9 to 19).
    const row rows[] = {
        {"comma", 1, 3, 43, 1, 0, 0, 0x01},        {"percent", 5, 5, 9, 1, 0, 0, 0x01},
        {"title", 6, 15, 0, 2, 0, 0, 0x02},        {"heading1", 7, 16, 0, 3, 0, 1, 0x0a},
        {"heading2", 8, 17, 0, 4, 0, 2, 0x0a},     {"heading3", 9, 18, 0, 5, 0, 3, 0x0a},
        {"heading4", 10, 19, 0, 5, 0, 0, 0x0a},    {"good", 11, 26, 0, 6, 2, 0, 0x06},
        {"checkCell", 18, 23, 0, 13, 7, 7, 0x0e},  {"note", 20, 10, 0, 1, 8, 8, 0x0c},
        {"total", 22, 25, 0, 16, 0, 9, 0x0a},      {"accent1", 23, 29, 0, 17, 9, 0, 0x06},
        {"accent3pct40", 33, 39, 0, 1, 19, 0, 0x06}, {"accent6pct60", 46, 52, 0, 1, 32, 0, 0x06},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.key);
        const cell_style* s = t.find_style(r.key);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->xfId, r.format);
        EXPECT_EQ(s->builtinId, r.builtin_id);
        const xf_t& f = t.builtin_cell_style_xfs[size_t(r.format)];
        EXPECT_EQ(f.numFmtId, r.numfmt);
        EXPECT_EQ(f.fontId, r.font);
        EXPECT_EQ(f.fillId, r.fill);
        EXPECT_EQ(f.borderId, r.border);
        EXPECT_EQ(f.apply, r.apply);
    }
}

TEST(BuiltinStyles, RecordContents) {
    const auto& t = tables();
    const font_t& h1 = t.builtin_fonts[3];
    EXPECT_EQ(h1.name, "Calibri");
    EXPECT_EQ(h1.sz, 15);
    EXPECT_TRUE(h1.b);
    EXPECT_EQ(h1.color.theme, 3);
    EXPECT_EQ(h1.family, 2);
    EXPECT_EQ(h1.scheme, 1);  // minor
    EXPECT_EQ(t.builtin_fonts[2].name, "Calibri Light");
    EXPECT_EQ(t.builtin_fonts[2].scheme, 2);  // major
    EXPECT_EQ(t.builtin_fonts[0].scheme, 0);
    EXPECT_TRUE(t.builtin_fonts[15].i);
    EXPECT_EQ(t.builtin_fonts[15].color.rgb, 0xFF7F7F7Fu);
    EXPECT_TRUE(t.builtin_fonts[13].color.is_none());

    EXPECT_EQ(t.builtin_fills[1].patternType, 11);  // gray125
    EXPECT_TRUE(t.builtin_fills[0].empty());
    const fill_t& a3p40 = t.builtin_fills[19];
    EXPECT_EQ(a3p40.patternType, 1);
    EXPECT_EQ(a3p40.fgColor.theme, 6);
    // The tint is compared exactly, so the table must hold this very double and not a rounded 0.6.
    EXPECT_EQ(a3p40.fgColor.tint, 0.59999389629810485);
    EXPECT_EQ(a3p40.bgColor.indexed, 65);
    EXPECT_EQ(t.builtin_fills[32].fgColor.theme, 9);
    EXPECT_EQ(t.builtin_fills[32].fgColor.tint, 0.39997558519241921);
    EXPECT_TRUE(t.builtin_fills[9].bgColor.is_none());

    const border_t& thick = t.builtin_borders[1];
    EXPECT_EQ(thick.bottom.style, 13);
    EXPECT_EQ(thick.bottom.color.theme, 4);
    EXPECT_EQ(thick.top.style, 0);
    EXPECT_EQ(thick.flags, 0);
    EXPECT_EQ(t.builtin_borders[2].bottom.color.tint, 0.499984740745262);
    EXPECT_EQ(t.builtin_borders[3].bottom.style, 7);  // medium
    const border_t& check = t.builtin_borders[7];
    for (const line_style* l : {&check.left, &check.right, &check.top, &check.bottom}) {
        EXPECT_EQ(l->style, 12);  // double
        EXPECT_EQ(l->color.rgb, 0xFF3F3F3Fu);
    }
    EXPECT_EQ(check.diagonal.style, 0);
    const border_t& total = t.builtin_borders[9];
    EXPECT_EQ(total.top.style, 1);
    EXPECT_EQ(total.bottom.style, 12);
    EXPECT_EQ(total.left.style, 0);
}

TEST(BuiltinStyles, Palette) {
    const auto& c = tables().indexed_colors;
    EXPECT_EQ(c.at(0), "#000000");
    EXPECT_EQ(c.at(1), "#FFFFFF");
    EXPECT_EQ(c.at(2), "#FF0000");
    EXPECT_EQ(c.at(22), "#C0C0C0");
    EXPECT_EQ(c.at(63), "#333333");
    // Entries 64 and 65 hold names, so code that reads the palette cannot expect "#RRGGBB" in each
    // entry.
    EXPECT_EQ(c.at(64), "System Foreground");
    EXPECT_EQ(c.at(65), "System Background");
    EXPECT_EQ(c.count(66), 0u);
}

TEST(BuiltinStyles, PresetTableStyles) {
    const auto& t = tables();
    // The index runs through Light 1-21 at 0-20, Medium 1-28 at 21-48 and Dark 1-11 at 49-59; both
    // ends of each range are checked.
    EXPECT_EQ(t.preset_table_style_name(0), "TableStyleLight1");
    EXPECT_EQ(t.preset_table_style_name(20), "TableStyleLight21");
    EXPECT_EQ(t.preset_table_style_name(21), "TableStyleMedium1");
    EXPECT_EQ(t.preset_table_style_name(48), "TableStyleMedium28");
    EXPECT_EQ(t.preset_table_style_name(49), "TableStyleDark1");
    EXPECT_EQ(t.preset_table_style_name(59), "TableStyleDark11");
    EXPECT_EQ(t.preset_table_style_name(60), "");
    EXPECT_EQ(t.preset_table_style_name(-1), "");
    for (const char* yes : {"TableStyleLight1", "TableStyleMedium28", "TableStyleDark11"})
        EXPECT_TRUE(t.is_preset_table_style(yes)) << yes;
    for (const char* no : {"TableStyleMedium29", "tablestylelight1", "", "TableStyleLight01"})
        EXPECT_FALSE(t.is_preset_table_style(no)) << no;
}

}  // namespace
