#include "mta/table/style/manager/style_manager.h"

#include "common/include/errors.h"
#include "mta/table/style/records/style_sheet.h"
#include "styles/styles_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace kiv::mta;

using styles_test::last_message;
void clear_message() { kiv::add_msg(""); }

font_t font(const char* name, double size) {
    font_t f;
    f.name = name;
    f.sz = size;
    return f;
}

// The message of the kiv::mta_error that `fn` throws, or "" when it throws none.
template <class Fn>
std::string thrown(Fn fn) {
    try {
        fn();
    } catch (const kiv::mta_error& e) {
        return e.what();
    }
    return "";
}

TEST(StyleManager, NewManagerHoldsTheNormalStyle) {
    style_manager_t m;
    const style_sheet& sh = m.get_style_sheet();
    EXPECT_EQ(m.cell_xf_size(), 1u);
    EXPECT_EQ(sh.fonts.size(), 1u);
    EXPECT_EQ(sh.fonts[0].name, "Calibri");
    ASSERT_EQ(sh.fills.size(), 2u);
    EXPECT_EQ(sh.fills[0].patternType, 0);
    EXPECT_EQ(sh.fills[1].patternType, 11);  // gray125
    EXPECT_EQ(sh.borders.size(), 1u);
    ASSERT_EQ(sh.cellStyleXfs.size(), 1u);
    EXPECT_EQ(sh.cellStyleXfs[0].apply, 0x3fu);
    EXPECT_EQ(sh.cellXfs[0].apply, 0u);
    ASSERT_EQ(sh.cellStyles.count("normal"), 1u);
    EXPECT_EQ(sh.cellStyles.at("normal").builtinId, 0);
    EXPECT_FALSE(sh.cellStyles.at("normal").customBuiltin);

    auto normal = m.get_named_style("normal");
    ASSERT_TRUE(normal);
    EXPECT_EQ(m.get_style_by_id(0), *normal);
    EXPECT_EQ(normal->get_numfmt_code(), "General");
    EXPECT_EQ(m.apply_style(*normal), 0);
    EXPECT_EQ(m.cell_xf_size(), 1u);
}

TEST(StyleManager, DefaultSettingsGetAFormatOfTheirOwn) {
    style_manager_t m;
    const style_settings_t plain;  // empty code, unlike "normal"'s "General"
    EXPECT_EQ(m.apply_style(plain), 1);
    EXPECT_EQ(m.apply_style(plain), 1);
    EXPECT_EQ(m.cell_xf_size(), 2u);
    EXPECT_EQ(m.get_style_sheet().cellXfs[1], m.get_style_sheet().cellXfs[0]);

    // A font equal to the default font is still a font of its own.
    style_settings_t f;
    f.set_font(m.get_default_font());
    const uint16_t id = m.apply_style(f);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(m.get_style_sheet().fonts.size(), 2u);
    EXPECT_EQ(m.get_font_id(id), 1);
    EXPECT_EQ(m.apply_style(f), id);
}

TEST(StyleManager, SettingsRoundTripThroughIds) {
    style_manager_t m;
    style_settings_t s;
    s.set_font(font("Arial", 12));
    fill_t fill;
    fill.patternType = 1;
    fill.fgColor.rgb = 0xFFFF0000;
    s.set_fill(fill);
    border_t b;
    b.top.style = 1;
    b.flags = border_t::top_set;
    s.set_border(b);
    alignment_t a;
    a.wrapText = true;
    s.set_alignment(a);
    s.set_lock(false);
    s.set_numfmt_id(10);
    const uint16_t id = m.apply_style(s);

    style_settings_t back;
    ASSERT_TRUE(m.get_style_by_id(id, back));
    EXPECT_EQ(back.get_font(), s.get_font());
    EXPECT_TRUE(same_fill(back.get_fill(), fill));
    EXPECT_EQ(back.get_border(), b);
    EXPECT_TRUE(back.get_alignment().wrapText);
    EXPECT_FALSE(back.get_protection().locked);
    EXPECT_EQ(back.get_numfmt_id(), 10);
    EXPECT_EQ(back.get_numfmt_code(), "0.00%");
    EXPECT_EQ(back.get_apply_flags(), uint64_t(apply_all));
    EXPECT_EQ(m.apply_style(back), id);

    // Out of range: false and the settings untouched; by value the default state.
    style_settings_t untouched = s;
    EXPECT_FALSE(m.get_style_by_id(999, untouched));
    EXPECT_EQ(untouched, s);
    EXPECT_TRUE(m.get_style_by_id(999).empty());
    EXPECT_EQ(m.get_font_id(999), -1);
    EXPECT_FALSE(m.check_style_id(999));
}

TEST(StyleManager, FormatsDifferingOnlyInCellStyleShareAnId) {
    style_manager_t m;
    style_settings_t mine;
    mine.set_font(font("Mine", 9));
    m.add_custom_style("Mine", mine);
    ASSERT_EQ(mine.get_xfId(), 1);

    // Every part applied, so the two formats differ only in the cell style they name.
    style_settings_t a;
    a.set_numfmt_id(3);
    a.set_font(font("Arial", 10));
    a.set_fill(fill_t{});
    a.set_border(border_t{});
    a.set_alignment(alignment_t{});
    a.set_protection(Protection{});
    style_settings_t b = a;
    b.set_xfId(1);
    const uint16_t ida = m.apply_style(a);
    EXPECT_EQ(m.apply_style(a), ida);
    EXPECT_EQ(m.apply_style(b), ida);
    EXPECT_EQ(m.get_style_by_id(ida).get_xfId(), 0);  // the one made first
}

// Adds answer the first equal record of each list, also where a loaded
// sheet holds the same record twice, and follow a format changed in place.
TEST(StyleManager, TheFirstEqualRecordIsAnswered) {
    fill_t red;
    red.patternType = 1;
    red.fgColor.rgb = 0xFFFF0000;
    auto sh = std::make_unique<style_sheet>();
    sh->fonts = {font("Calibri", 11), font("A", 10), font("B", 10), font("A", 10)};
    sh->fills = {fill_t{}, fill_t{}, red, red};
    sh->fills[1].patternType = 11;
    sh->borders.resize(1);
    sh->cellStyleXfs.resize(1);
    xf_t on_a, on_b;
    on_a.fontId = 1;
    on_b.fontId = 2;
    sh->cellXfs = {xf_t{}, on_b, on_b, on_a, on_a};
    style_manager_t m;
    m.import_from(std::move(sh));
    const auto font_style = [](const font_t& f) {
        style_settings_t s;
        s.set_font(f);
        return s;
    };
    EXPECT_EQ(m.apply_style(font_style(font("B", 10))), 1);
    EXPECT_EQ(m.apply_style(font_style(font("A", 10))), 3);
    style_settings_t filled;
    filled.set_fill(red);
    const uint16_t id = m.apply_style(filled);
    EXPECT_EQ(m.get_style_sheet().cellXfs[id].fillId, 2);
    EXPECT_EQ(m.apply_style(filled), id);

    // Sizes of 0 and -0 are one size; a NaN size equals nothing, not even
    // itself; gradients within a millionth are one gradient.
    const size_t fonts = m.get_style_sheet().fonts.size();
    const uint16_t zero = m.apply_style(font_style(font("Z", 0.0)));
    EXPECT_EQ(m.apply_style(font_style(font("Z", -0.0))), zero);
    m.apply_style(font_style(font("N", std::nan(""))));
    m.apply_style(font_style(font("N", std::nan(""))));
    EXPECT_EQ(m.get_style_sheet().fonts.size(), fonts + 3);
    fill_t gradient;
    gradient.gradient.degree = 45;
    style_settings_t g;
    g.set_fill(gradient);
    const uint16_t first = m.apply_style(g);
    gradient.gradient.degree = 45 + 1e-7;
    g.set_fill(gradient);
    EXPECT_EQ(m.apply_style(g), first);

    // A named style's format changed in place is found as what it is now.
    style_manager_t n;
    style_settings_t before;
    before.set_font(font("Before", 9));
    n.add_custom_style("Mine", before);
    const int mine = before.get_xfId();
    style_settings_t after;
    after.set_font(font("After", 9));
    ASSERT_TRUE(n.modify_named_style("Mine", after));
    ASSERT_EQ(n.get_style_sheet().cellStyles.at("Mine").xfId, mine);
    n.add_custom_style("Same", after);
    EXPECT_EQ(after.get_xfId(), mine);
    n.add_custom_style("Old", before);
    EXPECT_NE(before.get_xfId(), mine);
    EXPECT_EQ(n.get_style_sheet().cellStyleXfs.size(), size_t(mine) + 2);
}

TEST(StyleManager, NumberFormats) {
    style_manager_t m;
    style_settings_t s;
    s.set_numfmt_code("0.00");
    const uint16_t id = m.apply_style(s);
    EXPECT_EQ(m.get_style_sheet().cellXfs[id].numFmtId, 2);

    style_settings_t custom;
    custom.set_numfmt_code("0.000");
    EXPECT_EQ(m.get_style_sheet().cellXfs[m.apply_style(custom)].numFmtId, 164);
    EXPECT_EQ(m.get_numfmt_code(164), "0.000");
    EXPECT_TRUE(m.has_numfmt_id(164));

    style_settings_t bad;
    bad.set_numfmt_id(170);
    const size_t before = m.cell_xf_size();
    EXPECT_EQ(thrown([&] { m.apply_style(bad); }), "The number format id is invalid.");
    bad.set_numfmt_id(-3);
    EXPECT_EQ(thrown([&] { m.apply_style(bad); }), "The number format id is invalid.");
    EXPECT_EQ(m.cell_xf_size(), before);

    EXPECT_EQ(m.add_numfmt_code("0.0000"), 165);
    EXPECT_EQ(m.add_numfmt_code("General"), 0);
    EXPECT_EQ(m.add_numfmt_code(""), -1);
    EXPECT_EQ(m.get_numfmt_code(14), "m/d/yyyy");
    EXPECT_EQ(m.get_numfmt_code(-1), "");
    EXPECT_EQ(m.get_numfmt_code(170), "");
    EXPECT_FALSE(m.has_numfmt_id(170));
    EXPECT_FALSE(m.has_numfmt_id(-1));
    EXPECT_TRUE(m.is_datetime_format(uint16_t(14), 1.0));
    EXPECT_FALSE(m.is_datetime_format(uint16_t(2), 1.0));
    EXPECT_FALSE(m.is_datetime_format(uint16_t(170), 1.0));
    EXPECT_TRUE(m.is_datetime_format("[h]:mm:ss", 1.0));
}

TEST(StyleManager, QuotePrefixDoesNotReachTheFormat) {
    style_manager_t m;
    style_settings_t s;
    s.set_numfmt_id(1);
    const uint16_t id = m.apply_style(s);
    s.set_quote_pre(true);
    EXPECT_EQ(m.apply_style(s), id);
    EXPECT_FALSE(m.get_style_by_id(id).quote_pre());
}

TEST(StyleManager, CustomAndBuiltinStyles) {
    style_manager_t m;
    style_settings_t s;
    s.set_font(font("Mine", 9));
    EXPECT_EQ(thrown([&] { m.add_custom_style("good", s); }), "Duplicate style name: good");
    EXPECT_TRUE(m.add_custom_style("Mine", s));
    const int mine_xf = s.get_xfId();
    EXPECT_EQ(mine_xf, 1);
    EXPECT_EQ(thrown([&] { m.add_custom_style("Mine", s); }), "Duplicate style name: Mine");
    EXPECT_EQ(m.get_applied_builtin_style_name(mine_xf), "Mine");
    EXPECT_EQ(m.get_named_style("Mine")->get_font(), font("Mine", 9));

    // Modifying a workbook style replaces its format in place.
    style_settings_t other;
    other.set_font(font("Other", 10));
    EXPECT_TRUE(m.modify_named_style("Mine", other));
    EXPECT_EQ(m.get_style_sheet().cellStyleXfs.size(), 2u);
    EXPECT_EQ(m.get_named_style("Mine")->get_font(), font("Other", 10));

    // A built-in style becomes a workbook style marked as changed.
    EXPECT_TRUE(m.modify_named_style("accent1", other));
    const auto& styles = m.get_style_sheet().cellStyles;
    ASSERT_EQ(styles.count("accent1"), 1u);
    EXPECT_TRUE(styles.at("accent1").customBuiltin);
    EXPECT_EQ(styles.at("accent1").builtinId, 29);

    clear_message();
    EXPECT_FALSE(m.modify_named_style("Nope", other));
    EXPECT_EQ(last_message(), "No style named Nope.");

    // A built-in style not yet in the workbook reads from the catalogue.
    auto good = m.get_named_style("good");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->get_xfId(), 0);
    EXPECT_EQ(good->get_font().color.rgb, 0xFF006100u);
    EXPECT_EQ(good->get_apply_flags(), 0x06u);
    EXPECT_EQ(m.get_named_style("nothing"), nullptr);
    EXPECT_EQ(m.get_named_style(""), nullptr);
}

TEST(StyleManager, ModifyingAStyleLeavesStylesSharingItsFormatAlone) {
    style_manager_t m;
    style_settings_t s;
    s.set_font(font("Same", 9));
    style_settings_t t = s;
    m.add_custom_style("A", s);
    m.add_custom_style("B", t);
    ASSERT_EQ(s.get_xfId(), t.get_xfId());  // equal styles share one format

    style_settings_t change;
    change.set_font(font("Changed", 12));
    EXPECT_TRUE(m.modify_named_style("A", change));
    EXPECT_EQ(m.get_named_style("A")->get_font(), font("Changed", 12));
    EXPECT_EQ(m.get_named_style("B")->get_font(), font("Same", 9));
    const int a_xf = m.get_style_sheet().cellStyles.at("A").xfId;
    EXPECT_NE(a_xf, t.get_xfId());

    // Once A has a format of its own it is replaced in place.
    EXPECT_TRUE(m.modify_named_style("A", s));
    EXPECT_EQ(m.get_style_sheet().cellStyles.at("A").xfId, a_xf);
    EXPECT_EQ(m.get_named_style("A")->get_font(), font("Same", 9));
}

TEST(StyleManager, NegativeCellStyleAddsTheBuiltinStyle) {
    style_manager_t m;
    style_settings_t s;
    s.set_xfId(-26);  // "good"
    const uint16_t id = m.apply_style(s);
    const auto& sh = m.get_style_sheet();
    ASSERT_EQ(sh.cellStyles.count("good"), 1u);
    const int xf = sh.cellStyles.at("good").xfId;
    EXPECT_EQ(sh.cellXfs[id].xfId, xf);
    EXPECT_EQ(sh.fonts[size_t(sh.cellXfs[id].fontId)].color.rgb, 0xFF006100u);
    EXPECT_EQ(m.apply_style(s), id);

    // Built-in ids without a style, and ids beyond the catalogue, are refused.
    for (int bad : {-1, -14, -54, -100000, -2147483647 - 1}) {
        style_settings_t b;
        b.set_xfId(bad);
        EXPECT_EQ(thrown([&] { m.apply_style(b); }), "The cell style index is invalid.") << bad;
    }
    EXPECT_EQ(last_message(), "No such built-in style name.");
    style_settings_t beyond;
    beyond.set_xfId(99);
    EXPECT_EQ(thrown([&] { m.apply_style(beyond); }), "The cell style index is invalid.");
}

TEST(StyleManager, ModifyingNormalChangesTheDefaultFormat) {
    style_manager_t m;
    style_settings_t s;
    s.set_font(font("Arial", 10));
    s.set_numfmt_id(2);
    fill_t fill;
    fill.patternType = 1;
    s.set_fill(fill);
    EXPECT_TRUE(m.modify_named_style("normal", s));
    const auto& sh = m.get_style_sheet();
    EXPECT_EQ(sh.fonts[0], font("Arial", 10));
    EXPECT_EQ(sh.cellXfs[0].numFmtId, 0);
    EXPECT_EQ(sh.cellXfs[0].apply, 0u);
    EXPECT_EQ(sh.cellStyleXfs[0].apply, 0x3fu);
    EXPECT_EQ(sh.fills[size_t(sh.cellXfs[0].fillId)].patternType, 1);
    EXPECT_TRUE(sh.cellStyles.at("normal").customBuiltin);
    EXPECT_EQ(m.get_default_font(), font("Arial", 10));

    m.set_default_font(font("Courier", 8));
    EXPECT_EQ(m.get_style_by_id(0).get_font(), font("Courier", 8));
}

TEST(StyleManager, NamesAndMessages) {
    style_manager_t m;
    EXPECT_EQ(m.get_builtin_style_id("good"), 26);
    clear_message();
    EXPECT_EQ(m.get_builtin_style_id("Good"), -1);
    EXPECT_EQ(last_message(), "");
    EXPECT_EQ(m.get_builtin_style_id(""), -1);
    EXPECT_EQ(last_message(), "The name cannot be empty.");

    EXPECT_EQ(m.get_applied_builtin_style_name(0), "normal");
    EXPECT_EQ(m.get_applied_builtin_style_name(1), "");
    EXPECT_EQ(last_message(), "xfId out of range.");
    clear_message();
    EXPECT_EQ(m.get_applied_builtin_style_name(-1), "");
    EXPECT_EQ(last_message(), "xfId out of range.");

    EXPECT_EQ(style_manager_t::get_table_style(0), "TableStyleLight1");
    EXPECT_EQ(style_manager_t::get_table_style(59), "TableStyleDark11");
    EXPECT_EQ(style_manager_t::get_table_style(60), "");
    EXPECT_EQ(style_manager_t::get_table_style(-1), "");
    EXPECT_TRUE(style_manager_t::has_table_style("TableStyleMedium9"));
    EXPECT_FALSE(style_manager_t::has_table_style(""));
    EXPECT_FALSE(m.is_text_style(0));
}

TEST(StyleManager, InitDiscardsEverything) {
    style_manager_t m;
    style_settings_t s;
    s.set_font(font("Arial", 10));
    m.apply_style(s);
    m.add_numfmt_code("0.000");
    m.init();
    EXPECT_EQ(m.cell_xf_size(), 1u);
    EXPECT_EQ(m.get_style_sheet().fonts.size(), 1u);
    EXPECT_EQ(m.get_numfmt_code(164), "");
}

TEST(StyleManager, Export) {
    style_manager_t from;
    style_settings_t normal;
    normal.set_font(font("Arial", 10));
    from.modify_named_style("normal", normal);
    style_settings_t mine;
    mine.set_font(font("Mine", 9));
    from.add_custom_style("Mine", mine);
    style_settings_t with_code;
    with_code.set_numfmt_code("0.000");
    with_code.set_xfId(mine.get_xfId());
    from.modify_named_style("Mine", with_code);  // Mine's format now has number format 164

    style_manager_t to;
    to.add_numfmt_code("0.0");  // takes 164 in the target
    from.export_normal_style(to);
    EXPECT_EQ(to.get_default_font(), font("Arial", 10));
    EXPECT_TRUE(to.get_style_sheet().cellStyles.at("normal").customBuiltin);

    std::unordered_map<int, int> map;
    from.export_custom_cell_styles(map, to);
    const auto& sh = to.get_style_sheet();
    ASSERT_EQ(sh.cellStyles.count("Mine"), 1u);
    const int n = sh.cellStyles.at("Mine").xfId;
    EXPECT_EQ(map.at(mine.get_xfId()), n);
    EXPECT_EQ(sh.cellStyleXfs[size_t(n)].numFmtId, 165);
    EXPECT_EQ(to.get_numfmt_code(165), "0.000");
    EXPECT_EQ(to.get_named_style("Mine")->get_font(), font("Mine", 9));
}

// A style sheet as a file may give it: indexes past the ends of their lists.
std::unique_ptr<style_sheet> sheet_with_bad_indexes() {
    auto sh = std::make_unique<style_sheet>();
    sh->fonts.push_back(font("Calibri", 11));
    sh->fills.emplace_back();
    sh->borders.emplace_back();
    xf_t normal;
    normal.apply = apply_all;
    sh->cellStyleXfs.push_back(normal);
    xf_t zero = normal;
    zero.apply = 0;
    sh->cellXfs.push_back(zero);
    xf_t bad;
    bad.xfId = 40;
    bad.fontId = 99;
    bad.fillId = -5;
    bad.borderId = 1000;
    bad.numFmtId = 3;
    bad.apply = apply_number_format | apply_font;
    sh->cellXfs.push_back(bad);
    sh->cellStyleXfs.push_back(bad);
    cell_style normal_style;
    normal_style.builtinId = 0;
    sh->cellStyles.emplace("normal", normal_style);
    cell_style broken;
    broken.xfId = 77;
    sh->cellStyles.emplace("Broken", broken);
    sh->cellStyles.emplace("BadParts", cell_style{1, -1, 0, false, false});
    return sh;
}

TEST(StyleManager, IndexesFromFilesAreChecked) {
    style_manager_t m;
    m.import_from(sheet_with_bad_indexes());
    EXPECT_EQ(m.cell_xf_size(), 2u);

    // The parts of a format read as the first record of their list; the cell style as 0.
    style_settings_t s;
    ASSERT_TRUE(m.get_style_by_id(1, s));
    EXPECT_EQ(s.get_font(), font("Calibri", 11));
    EXPECT_EQ(s.get_xfId(), 0);
    EXPECT_EQ(s.get_numfmt_id(), 3);
    EXPECT_EQ(m.apply_style(s), 2);  // settings read back apply again
    EXPECT_EQ(m.get_font_id(1), 99);

    auto parts = m.get_named_style("BadParts");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->get_font(), font("Calibri", 11));
    EXPECT_EQ(parts->get_xfId(), 0);

    // A style whose format index is past the list has no settings, and modifying it
    // gives it a format of its own rather than writing past the list.
    EXPECT_EQ(m.get_named_style("Broken"), nullptr);
    style_settings_t change;
    change.set_font(font("Arial", 10));
    EXPECT_TRUE(m.modify_named_style("Broken", change));
    const int idx = m.get_style_sheet().cellStyles.at("Broken").xfId;
    EXPECT_EQ(idx, 2);
    EXPECT_EQ(m.get_named_style("Broken")->get_font(), font("Arial", 10));

    style_manager_t target;
    std::unordered_map<int, int> map;
    m.export_custom_cell_styles(map, target);  // reads parts past their lists as the first record
    EXPECT_EQ(target.get_named_style("BadParts")->get_font(), font("Calibri", 11));
}

TEST(StyleManager, EmptyImportedSheetStaysUsable) {
    style_manager_t m;
    m.import_from(std::make_unique<style_sheet>());
    EXPECT_FALSE(m.check_style_id(0));
    EXPECT_EQ(m.get_default_font(), font_t());
    const style_settings_t plain;
    EXPECT_EQ(m.apply_style(plain), 0);  // made as format 0, not answered with a missing one
    EXPECT_EQ(m.cell_xf_size(), 1u);
    style_settings_t n;
    n.set_font(font("Arial", 10));
    EXPECT_TRUE(m.modify_named_style("normal", n));
    EXPECT_EQ(m.get_default_font(), font("Arial", 10));
    EXPECT_EQ(m.get_style_sheet().cellStyleXfs.size(), 1u);
}

TEST(StyleManager, StyleIdsDoNotWrap) {
    // A sheet holding as many cell formats as 16-bit ids can address (0 to 0xFFFE).
    auto sh = std::make_unique<style_sheet>();
    sh->fonts.emplace_back();
    sh->fills.emplace_back();
    sh->borders.emplace_back();
    sh->cellStyleXfs.emplace_back();
    sh->cellXfs.resize(style_manager_t::max_cell_xfs);
    for (int i = 1; i < 50; ++i) {
        sh->cellXfs[size_t(i)].numFmtId = i;
        sh->cellXfs[size_t(i)].apply = apply_number_format;
    }
    for (size_t i = 50; i < sh->cellXfs.size(); ++i) sh->cellXfs[i].fontId = int(i);  // all distinct
    style_manager_t m;
    m.import_from(std::move(sh));

    style_settings_t fresh;
    fresh.set_font(font("Arial", 10));
    EXPECT_EQ(thrown([&] { m.apply_style(fresh); }), "The style sheet cannot hold more than 65535 cell formats.");
    EXPECT_EQ(m.cell_xf_size(), style_manager_t::max_cell_xfs);

    // An equal format that already exists is still found.
    style_settings_t existing;
    existing.set_numfmt_id(7);
    EXPECT_EQ(m.apply_style(existing), 7);
    EXPECT_EQ(m.cell_xf_size(), style_manager_t::max_cell_xfs);
}


// A style sheet as the styles-part reader hands it over from a file of another
// program: its own fonts, the normal style named "Normal" and a localised "good",
// and cell formats without apply attributes.
std::unique_ptr<style_sheet> sheet_from_another_program() {
    auto sh = std::make_unique<style_sheet>();
    font_t bold = font("Arial", 10);
    bold.b = true;
    sh->fonts = {font("Arial", 10), bold, font("Arial", 12)};
    sh->fills.resize(2);
    sh->fills[1].patternType = 11;
    sh->borders.resize(1);
    xf_t base;  // cellStyleXfs entries without apply attributes apply everything
    base.apply = apply_all;
    xf_t good = base;
    good.fontId = 2;
    sh->cellStyleXfs = {base, good};
    xf_t plain;
    xf_t bold_date;
    bold_date.numFmtId = 14;
    bold_date.fontId = 1;
    xf_t unknown_code;  // a custom number format the file never defines
    unknown_code.numFmtId = 200;
    xf_t good_cell;  // the "good" style's own font is not a part of its own
    good_cell.xfId = 1;
    good_cell.fontId = 2;
    sh->cellXfs = {plain, bold_date, unknown_code, good_cell};
    sh->cellStyles.emplace("Normal", cell_style{0, 0, 0, false, false});
    sh->cellStyles.emplace("Gut", cell_style{1, 26, 0, false, false});
    return sh;
}

style_settings_t yellow_fill() {
    style_settings_t s;
    fill_t f;
    f.patternType = 1;
    f.fgColor.rgb = 0xFFFFFF00;
    s.set_fill(f);
    return s;
}

TEST(StyleManager, ALoadedFormatKeepsItsPartsWhenEdited) {
    style_manager_t m;
    m.import_from(sheet_from_another_program());
    const style_sheet& sh = m.get_style_sheet();
    // Parts that differ from the cell style count as applied; the rest stay as read.
    EXPECT_EQ(sh.cellXfs[0].apply, 0u);
    EXPECT_EQ(sh.cellXfs[1].apply, apply_number_format | apply_font);
    EXPECT_EQ(sh.cellXfs[2].apply, 0u);
    EXPECT_EQ(sh.cellXfs[3].apply, 0u);
    EXPECT_EQ(m.apply_style(m.get_style_by_id(1)), 1);  // read back, it is the same format

    // A fill laid over the bold date cell, as a cell's style is edited.
    style_settings_t s = m.get_style_by_id(1);
    s.apply_cell_settings(yellow_fill());
    const style_settings_t edited = m.get_style_by_id(m.apply_style(s));
    EXPECT_EQ(edited.get_numfmt_id(), 14);
    EXPECT_TRUE(edited.get_font().b);
    EXPECT_EQ(edited.get_fill().fgColor.rgb, 0xFFFFFF00u);

    // A number format without a code falls back to the cell style's rather than failing.
    style_settings_t u = m.get_style_by_id(2);
    u.apply_cell_settings(yellow_fill());
    EXPECT_EQ(m.get_style_by_id(m.apply_style(u)).get_numfmt_id(), 0);
    // A part equal to the cell style's is kept through the cell style.
    style_settings_t g = m.get_style_by_id(3);
    g.apply_cell_settings(yellow_fill());
    EXPECT_EQ(m.get_style_by_id(m.apply_style(g)).get_font(), font("Arial", 12));
}

// A format's extLst as read (a cell checkbox) is part of the format: a
// format without it never matches it, and it travels with the settings.
TEST(StyleManager, AFormatsExtensionListCountsInItsEquality) {
    const std::string checkbox = "<extLst><ext uri=\"{C7286773-470A-42A8-94C5-96B5CB345126}\"/></extLst>";
    auto sheet = sheet_from_another_program();
    xf_t box = sheet->cellXfs[0];
    box.ext_lst = checkbox;
    EXPECT_FALSE(box == sheet->cellXfs[0]);
    sheet->cellXfs.push_back(box);
    style_manager_t m;
    m.import_from(std::move(sheet));
    // Settings in the default state build a format equal to format 0 but
    // for the extLst of format 4: it gets one of its own.
    EXPECT_EQ(m.apply_style(style_settings_t{}), 5);
    const style_settings_t read = m.get_style_by_id(4);
    EXPECT_EQ(read.get_ext_lst(), checkbox);
    EXPECT_EQ(m.apply_style(read), 4);
    // A font laid over it keeps the extLst; the settings compare by it.
    style_settings_t bold = read;
    font_t f = bold.get_font();
    f.b = true;
    style_settings_t over;
    over.set_font(f);
    bold.apply_cell_settings(over);
    EXPECT_EQ(m.get_style_by_id(m.apply_style(bold)).get_ext_lst(), checkbox);
    style_settings_t plain = read;
    plain.set_ext_lst("");
    EXPECT_FALSE(plain == read);
}

TEST(StyleManager, BuiltinStylesAreFoundByTheirId) {
    style_manager_t m;
    m.import_from(sheet_from_another_program());
    const style_sheet& sh = m.get_style_sheet();
    const size_t styles = sh.cellStyles.size();

    // "normal" is the file's "Normal", so the default format answers to its settings.
    auto normal = m.get_named_style("normal");
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->get_font(), font("Arial", 10));
    EXPECT_EQ(m.apply_style(*normal), 0);
    EXPECT_EQ(m.cell_xf_size(), 4u);

    // "good" is the file's "Gut": applying it or changing it adds no second style of id 26.
    auto good = m.get_named_style("good");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->get_font(), font("Arial", 12));
    style_settings_t based_on_good;
    based_on_good.set_xfId(-26);
    based_on_good.set_fill(yellow_fill().get_fill());
    EXPECT_EQ(m.get_style_sheet().cellXfs[m.apply_style(based_on_good)].xfId, 1);
    style_settings_t bigger;
    bigger.set_font(font("Arial", 14));
    EXPECT_TRUE(m.modify_named_style("good", bigger));
    EXPECT_EQ(m.get_named_style("Gut")->get_font(), font("Arial", 14));

    // Changing "normal" changes the file's "Normal".
    style_settings_t n = *normal;
    n.set_font(font("Arial", 11));
    EXPECT_TRUE(m.modify_named_style("normal", n));
    EXPECT_EQ(m.get_default_font(), font("Arial", 11));
    EXPECT_TRUE(sh.cellStyles.at("Normal").customBuiltin);
    EXPECT_EQ(sh.cellStyles.size(), styles);
    EXPECT_EQ(sh.cellStyles.count("normal"), 0u);
    EXPECT_EQ(sh.cellStyles.count("good"), 0u);

    // Exporting into another such workbook finds its normal and good styles the same way.
    auto other = sheet_from_another_program();
    auto renamed = other->cellStyles.extract("Gut");
    renamed.key() = "Good";
    other->cellStyles.insert(std::move(renamed));
    style_manager_t to;
    to.import_from(std::move(other));
    m.export_normal_style(to);
    std::unordered_map<int, int> map;
    m.export_custom_cell_styles(map, to);
    EXPECT_EQ(to.get_default_font(), font("Arial", 11));
    EXPECT_EQ(to.get_style_sheet().cellStyles.size(), styles);
    EXPECT_TRUE(to.get_style_sheet().cellStyles.at("Normal").customBuiltin);
}

}  // namespace
