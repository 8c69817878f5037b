/*
 * Builds the catalogue from constant rows that refer to one another by position: a style row holds
 * indexes into the font, fill and border rows, and its own position becomes its format index. The
 * private constructor does all the work in one pass: it expands the rows into records, fills the
 * name lists, then builds lookup containers whose keys view those lists. Callers reach the single
 * instance through get() and read it through the lookups, which answer null, empty or false for
 * names and numbers outside the catalogue. Inserting or reordering a row therefore means adjusting
 * each index that points past it.
 */
#include "mta/table/style/builtin/builtin_styles.h"

#include "mta/table/style/style_enums.h"

#include <cstdint>
#include <cstdio>

namespace kiv::mta {

namespace {

// The default indexed colour palette, RRGGBB, indexes 0..63.
constexpr std::array<uint32_t, 64> default_palette{
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,  //
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,  //
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,  //
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,  //
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,  //
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,  //
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,  //
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// A colour as the tables write it.
struct color_row {
    // The kind decides how `value` is read: a theme number, a packed colour or a palette index. A
    // default row has kind none.
    enum kind_t : uint8_t { none, theme, argb, indexed } kind = none;
    uint32_t value = 0;
    double tint = 0.0;

    // Sets just the member that matches the kind, plus the tint for a theme colour; a tint on
    // another kind would be dropped. Kind none returns the default colour_t state untouched, which
    // is how a row says it has no colour of its own.
    kiv::color_t make() const {
        kiv::color_t c;
        switch (kind) {
            case theme: c.theme = uint16_t(value), c.tint = tint; break;
            case argb: c.rgb = value; break;
            case indexed: c.indexed = uint16_t(value); break;
            case none: break;
        }
        return c;
    }
};

// These helpers keep the rows below constexpr and short: theme(4, 0.4) becomes {theme, 4, 0.4},
// while argb and indexed fix the tint at 0.
constexpr color_row no_color{};
constexpr color_row theme(uint32_t n, double tint = 0.0) { return {color_row::theme, n, tint}; }
constexpr color_row argb(uint32_t v) { return {color_row::argb, v, 0.0}; }
constexpr color_row indexed(uint32_t n) { return {color_row::indexed, n, 0.0}; }

// The number in the name and the tint add up to about 1: pct20 goes with a tint near 0.8, pct40
// with 0.6 and pct60 with 0.4, so the lower the percentage, the stronger the tint.
constexpr double tint_pct20 = 0.79998168889431442;
constexpr double tint_pct40 = 0.59999389629810485;
constexpr double tint_pct60 = 0.39997558519241921;

// The enum values are kept as int because the rows and the font record's scheme take plain
// numbers.
constexpr int scheme_none = int(font_scheme_enum::none);
constexpr int scheme_minor = int(font_scheme_enum::minor);
constexpr int scheme_major = int(font_scheme_enum::major);

// Rows are brace-initialised by position, so the field order here must match font_rows. The array
// size is fixed by font_count: an extra row fails to compile, but a missing one compiles as a
// zeroed row with a null name.
struct font_row {
    const char* name;
    double sz;
    bool bold;
    bool italic;
    color_row color;
    int scheme;
};

// Every built-in font has family 2, charset 0, no underline, baseline alignment.
constexpr std::array<font_row, builtin_style_tables::font_count> font_rows{{
    {"Calibri", 11, false, false, theme(1), scheme_none},          // 0 normal
    {"Calibri", 11, false, false, theme(1), scheme_minor},         // 1 number styles, note, accent tints
    {"Calibri Light", 18, false, false, theme(3), scheme_major},   // 2 title
    {"Calibri", 15, true, false, theme(3), scheme_minor},          // 3 heading1
    {"Calibri", 13, true, false, theme(3), scheme_minor},          // 4 heading2
    {"Calibri", 11, true, false, theme(3), scheme_minor},          // 5 heading3, heading4
    {"Calibri", 11, false, false, argb(0xFF006100), scheme_minor}, // 6 good
    {"Calibri", 11, false, false, argb(0xFF9C0006), scheme_minor}, // 7 bad
    {"Calibri", 11, false, false, argb(0xFF9C5700), scheme_minor}, // 8 neutral
    {"Calibri", 11, false, false, argb(0xFF3F3F76), scheme_minor}, // 9 input
    {"Calibri", 11, true, false, argb(0xFF3F3F3F), scheme_minor},  // 10 output
    {"Calibri", 11, true, false, argb(0xFFFA7D00), scheme_minor},  // 11 calculation
    {"Calibri", 11, false, false, argb(0xFFFA7D00), scheme_minor}, // 12 linkedCell
    {"Calibri", 11, true, false, no_color, scheme_minor},          // 13 checkCell
    {"Calibri", 11, false, false, argb(0xFFFF0000), scheme_minor}, // 14 warningText
    {"Calibri", 11, false, true, argb(0xFF7F7F7F), scheme_minor},  // 15 explanatoryText
    {"Calibri", 11, true, false, theme(1), scheme_minor},          // 16 total
    {"Calibri", 11, false, false, no_color, scheme_minor},         // 17 accent1..accent6
}};

// A fill before expansion; no_color in fg or bg leaves that colour of the record at its default.
struct fill_row {
    int pattern;
    color_row fg;
    color_row bg;
};

// pattern_gray125 appears in fill 1 alone, which no style row refers to. The entry still holds its
// place: without it, good would no longer find its fill at index 2.
constexpr int pattern_none = int(pattern_type_enum::none);
constexpr int pattern_solid = int(pattern_type_enum::solid);
constexpr int pattern_gray125 = int(pattern_type_enum::gray125);

// Fills 0..8; fills 9..32 are four per accent (see accent_fill_rows).
constexpr std::array<fill_row, 9> plain_fill_rows{{
    {pattern_none, no_color, no_color},           // 0
    {pattern_gray125, no_color, no_color},        // 1
    {pattern_solid, argb(0xFFC6EFCE), no_color},  // 2 good
    {pattern_solid, argb(0xFFFFC7CE), no_color},  // 3 bad
    {pattern_solid, argb(0xFFFFEB9C), no_color},  // 4 neutral
    {pattern_solid, argb(0xFFFFCC99), no_color},  // 5 input
    {pattern_solid, argb(0xFFF2F2F2), no_color},  // 6 output, calculation
    {pattern_solid, argb(0xFFA5A5A5), no_color},  // 7 checkCell
    {pattern_solid, argb(0xFFFFFFCC), no_color},  // 8 note
}};

// The four fills of accent k (theme k + 3): plain, then the three tints.
fill_row accent_fill_row(int k, int variant) {
    static constexpr double tints[4] = {0.0, tint_pct20, tint_pct40, tint_pct60};
    // Accent 1 is theme colour 4 and accent 6 is theme colour 9.
    const uint32_t t = uint32_t(k + 3);
    if (variant == 0) return {pattern_solid, theme(t), no_color};
    // Tinted variants also get indexed colour 65 as background, the palette entry named "System
    // Background"; the plain variant above leaves the background unset.
    return {pattern_solid, theme(t, tints[variant]), indexed(65)};
}

// Lines of a border: a set of the outer lines, all of one style and colour.
enum line_mask : uint8_t { left_line = 1, right_line = 2, top_line = 4, bottom_line = 8, box_lines = 15 };

// Lines sharing one look. A mask of 0 draws nothing, whatever the style and colour say.
struct lines_row {
    uint8_t mask;
    int style;
    color_row color;
};

// Two groups are enough for borders that mix looks: total needs a thin top and a double bottom
// line, while the other rows leave the second group as no_lines.
struct border_row {
    lines_row first;
    lines_row second;
};

constexpr int line_thin = int(border_style_enum::thin);
constexpr int line_medium = int(border_style_enum::medium);
constexpr int line_double = int(border_style_enum::___double);
constexpr int line_thick = int(border_style_enum::thick);
constexpr lines_row no_lines{0, 0, no_color};

constexpr std::array<border_row, builtin_style_tables::border_count> border_rows{{
    {no_lines, no_lines},                                                                        // 0
    {{bottom_line, line_thick, theme(4)}, no_lines},                                             // 1 heading1
    {{bottom_line, line_thick, theme(4, 0.499984740745262)}, no_lines},                          // 2 heading2
    {{bottom_line, line_medium, theme(4, 0.39997558519241921)}, no_lines},                       // 3 heading3
    {{box_lines, line_thin, argb(0xFF7F7F7F)}, no_lines},                                        // 4 input, calculation
    {{box_lines, line_thin, argb(0xFF3F3F3F)}, no_lines},                                        // 5 output
    {{bottom_line, line_double, argb(0xFFFF8001)}, no_lines},                                    // 6 linkedCell
    {{box_lines, line_double, argb(0xFF3F3F3F)}, no_lines},                                      // 7 checkCell
    {{box_lines, line_thin, argb(0xFFB2B2B2)}, no_lines},                                        // 8 note
    {{top_line, line_thin, theme(4)}, {bottom_line, line_double, theme(4)}},                     // 9 total
}};

// Touches just the sides named in the mask, so two calls on the same border add up. Should both
// masks name a side, the later call wins.
void put_lines(border_t& b, const lines_row& row) {
    const line_style line{row.style, row.color.make()};
    if (row.mask & left_line) b.left = line;
    if (row.mask & right_line) b.right = line;
    if (row.mask & top_line) b.top = line;
    if (row.mask & bottom_line) b.bottom = line;
}

// One named built-in style; its position in style_rows() is its format index.
struct style_row {
    // An owned string, since the accent keys are put together at run time.
    std::string key;
    int builtin_id;
    int numfmt_id;
    int font;
    int fill;
    int border;
    // Bit mask copied to the format. Across the rows, 0x01 goes with a number format, 0x02 with a
    // font, 0x04 with a fill and 0x08 with a border; good, with font and fill, has 0x06.
    uint64_t apply;
};

// Returns the rows in format-index order: 23 listed ones, then 24 accent rows, which together must
// match cell_style_xf_count (47).
std::vector<style_row> style_rows() {
    std::vector<style_row> rows{
        {"normal", 0, 0, 0, 0, 0, 0x3f},
        {"comma", 3, 43, 1, 0, 0, 0x01},
        {"comma0", 6, 41, 1, 0, 0, 0x01},
        {"currency", 4, 44, 1, 0, 0, 0x01},
        {"currency0", 7, 42, 1, 0, 0, 0x01},
        {"percent", 5, 9, 1, 0, 0, 0x01},
        {"title", 15, 0, 2, 0, 0, 0x02},
        {"heading1", 16, 0, 3, 0, 1, 0x0a},
        {"heading2", 17, 0, 4, 0, 2, 0x0a},
        {"heading3", 18, 0, 5, 0, 3, 0x0a},
        {"heading4", 19, 0, 5, 0, 0, 0x0a},
        {"good", 26, 0, 6, 2, 0, 0x06},
        {"bad", 27, 0, 7, 3, 0, 0x06},
        {"neutral", 28, 0, 8, 4, 0, 0x06},
        {"input", 20, 0, 9, 5, 4, 0x0e},
        {"output", 21, 0, 10, 6, 5, 0x0e},
        {"calculation", 22, 0, 11, 6, 4, 0x0e},
        {"linkedCell", 24, 0, 12, 0, 6, 0x0a},
        {"checkCell", 23, 0, 13, 7, 7, 0x0e},
        {"warningText", 11, 0, 14, 0, 0, 0x02},
        {"note", 10, 0, 1, 8, 8, 0x0c},
        {"explanatoryText", 53, 0, 15, 0, 0, 0x02},
        {"total", 25, 0, 16, 0, 9, 0x0a},
    };
    // accentK, accentKpct20, accentKpct40, accentKpct60 for K = 1..6.
    static constexpr const char* suffixes[4] = {"", "pct20", "pct40", "pct60"};
    // Ids and fills advance in step, four per accent. For accent2pct40, k = 2 and v = 2 give id 29
    // + 4 + 2 = 35, fill 9 + 4 + 2 = 15 and position 23 + 4 + 2 = 29. The plain variant takes font
    // 17, which has no colour, and the tinted ones take font 1.
    for (int k = 1; k <= 6; ++k)
        for (int v = 0; v < 4; ++v)
            rows.push_back({"accent" + std::to_string(k) + suffixes[v], 29 + 4 * (k - 1) + v, 0, v == 0 ? 17 : 1,
                            9 + 4 * (k - 1) + v, 0, 0x06});
    return rows;
}

// Preset table style families in preset-number order.
struct preset_family {
    const char* prefix;
    int count;
};
constexpr std::array<preset_family, 3> preset_families{{
    {"TableStyleLight", 21},
    {"TableStyleMedium", 28},
    {"TableStyleDark", 11},
}};

}  // namespace

builtin_style_tables::builtin_style_tables() {
    indexed_colors.max_load_factor(1.0f);
    for (size_t i = 0; i < default_palette.size(); ++i) {
        // Eight bytes hold exactly "#", six digits and the terminator. The zero padding keeps
        // small values at full width: 0x0000FF becomes "#0000FF".
        char text[8];
        std::snprintf(text, sizeof text, "#%06X", unsigned(default_palette[i]));
        indexed_colors.emplace(int(i), text);
    }
    // These two entries are names, not "#RRGGBB" text, so a caller that parses the value must
    // handle them separately.
    indexed_colors.emplace(64, "System Foreground");
    indexed_colors.emplace(65, "System Background");

    for (size_t i = 0; i < font_rows.size(); ++i) {
        const font_row& r = font_rows[i];
        font_t& f = builtin_fonts[i];
        f.name = r.name;
        f.sz = r.sz;
        f.b = r.bold;
        f.i = r.italic;
        f.color = r.color.make();
        f.family = 2;
        f.scheme = r.scheme;
    }

    auto make_fill = [](const fill_row& r) {
        fill_t f;
        f.patternType = r.pattern;
        f.fgColor = r.fg.make();
        f.bgColor = r.bg.make();
        return f;
    };
    // The plain rows fill slots 0..8 and the accent loop continues at 9, ending at 9 + 4 * 5 + 3 =
    // 32, the last slot of fill_count.
    for (size_t i = 0; i < plain_fill_rows.size(); ++i) builtin_fills[i] = make_fill(plain_fill_rows[i]);
    for (int k = 1; k <= 6; ++k)
        for (int v = 0; v < 4; ++v) builtin_fills[size_t(9 + 4 * (k - 1) + v)] = make_fill(accent_fill_row(k, v));

    for (size_t i = 0; i < border_rows.size(); ++i) {
        put_lines(builtin_borders[i], border_rows[i].first);
        put_lines(builtin_borders[i], border_rows[i].second);
    }

    const std::vector<style_row> rows = style_rows();
    // Sized up front because ids are assigned out of order and have gaps; an id no row uses keeps
    // an empty name.
    builtin_cell_style_names.resize(builtin_id_count);
    // Position i is not range-checked against the format array, nor the id against the names, so
    // both must stay within the header's counts. Ids must also be unique: a repeated one would
    // overwrite the earlier key here, and the second style would then be lost when the map is
    // filled.
    for (size_t i = 0; i < rows.size(); ++i) {
        const style_row& r = rows[i];
        xf_t& xf = builtin_cell_style_xfs[i];
        xf.numFmtId = r.numfmt_id;
        xf.fontId = r.font;
        xf.fillId = r.fill;
        xf.borderId = r.border;
        xf.apply = r.apply;
        builtin_cell_style_names[size_t(r.builtin_id)] = r.key;
    }
    builtin_cell_styles.max_load_factor(1.0f);
    // A separate pass, run once the names are final, because the map keys are views. They point
    // into builtin_cell_style_names rather than at rows[i].key, as `rows` is destroyed when the
    // constructor ends.
    for (size_t i = 0; i < rows.size(); ++i) {
        cell_style c;
        c.xfId = int(i);
        c.builtinId = rows[i].builtin_id;
        c.customBuiltin = true;
        builtin_cell_styles.emplace(std::string_view(builtin_cell_style_names[size_t(c.builtinId)]), c);
    }

    // Numbers run on across the families: 0 is TableStyleLight1, 21 is TableStyleMedium1 and 49 is
    // TableStyleDark1.
    preset_table_style_names.reserve(preset_table_style_count);
    for (const preset_family& family : preset_families)
        for (int n = 1; n <= family.count; ++n)
            preset_table_style_names.push_back(family.prefix + std::to_string(n));
    preset_table_styles.max_load_factor(1.0f);
    // Views are taken after the last push_back; a reallocation in between could move the strings
    // and leave keys dangling.
    for (const std::string& name : preset_table_style_names) preset_table_styles.insert(std::string_view(name));
}

const builtin_style_tables& builtin_style_tables::get() {
    // Callers share this object by reference. A member-wise copy would carry map and set keys
    // still pointing at the source's strings, so the type is not copyable.
    static const builtin_style_tables tables;
    return tables;
}

const cell_style* builtin_style_tables::find_style(std::string_view name) const {
    if (name.empty()) return nullptr;
    // The pointer returned refers into the map, which does not change after construction, so it
    // can be kept while the catalogue exists.
    const auto it = builtin_cell_styles.find(name);
    return it == builtin_cell_styles.end() ? nullptr : &it->second;
}

std::string_view builtin_style_tables::style_name(int id) const {
    // The sign is tested before the cast to size_t, which would turn a negative id into a huge
    // index. An id in range without a style, such as 8, passes and yields its empty name.
    if (id < 0 || id >= builtin_id_count) return {};
    return builtin_cell_style_names[size_t(id)];
}

std::string_view builtin_style_tables::preset_table_style_name(int n) const {
    if (n < 0 || n >= preset_table_style_count) return {};
    return preset_table_style_names[size_t(n)];
}

bool builtin_style_tables::is_preset_table_style(std::string_view name) const {
    return !name.empty() && preset_table_styles.count(name) != 0;
}

}  // namespace kiv::mta
