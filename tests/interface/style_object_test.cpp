// The style object: number formats through the workbook's table, fonts,
// borders, fills, alignment and protection with the public enumerations.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "interface/handle_memory.h"
#include "interface/handle_registry.h"
#include "interface/style_impl.h"
#include "interface/workbook_impl.h"
#include "mta/table/style/settings/style_settings.h"
#include "object_fixture.h"

namespace {

using interface_test::enum_refusal;
using interface_test::last;

// Drives the style object through its public setters and checks each effect twice, by reading it
// back through the interface and by looking at the model settings underneath. Two objects share
// one workbook and so one number format table: style_ is handed out by the workbook, while blank_
// is built directly and starts from the defaults. Refused calls report through a last message that
// stays until it is replaced, so tests clear it with add_msg("") where a stale text could pass for
// a new one. SetUp needs its order: base fixture, sheet, then styles.
class Style : public interface_test::workbook_test {
protected:
    void SetUp() override {
        workbook_test::SetUp();
        // Number format calls are refused while the workbook has no worksheet, so the sheet has to
        // exist before the tests use them.
        with_sheet();
        style_ = wb_->make_normal_style();
        ASSERT_NE(style_, nullptr);
        blank_ = std::make_unique<kiv::iStyle_impl>(*static_cast<kiv::iWorkbook_impl*>(wb_));
    }
    const kiv::mta::style_settings_t& settings(kiv::iStyle* style) const {
        return static_cast<kiv::iStyle_impl*>(style)->get_style_settings();
    }
    // Gives write access, so a test can plant values that the public setters would not produce,
    // such as a fractional font size.
    kiv::mta::style_settings_t& settings(kiv::iStyle_impl& style) const { return style.get_style_settings(); }

    kiv::iStyle* style_ = nullptr;
    // Owned here, so release() on it must reset the object and not free it; otherwise the pointer
    // would delete it a second time.
    std::unique_ptr<kiv::iStyle_impl> blank_;  // as a worktable object keeps its scratch style
};

TEST_F(Style, ANewStyleObjectHasTheDefaults) {
    kiv::iStyle& s = *blank_;
    EXPECT_TRUE(s.locked());
    EXPECT_FALSE(s.hidden());
    EXPECT_EQ(s.numfmt_id(), 0);
    EXPECT_EQ(s.font_size(), 0);
    EXPECT_STREQ(s.font_name(), "");
    EXPECT_EQ(s.fill_pattern(), PATTERN_NONE);
    EXPECT_EQ(s.border(BORDER_LEFT), BORDER_NONE);
    // The defaults above, locked included, are read while no group is marked as applied.
    EXPECT_EQ(settings(*blank_).get_apply_flags(), 0u);
    // Unapplying protection does not bring back the default: locked goes from true to false. Only
    // release(), tested last, is shown to restore true.
    s.unapply_protection();
    EXPECT_FALSE(s.locked());
}

TEST_F(Style, NumberFormatCodesAreRegisteredInTheWorkbook) {
    // A built-in code resolves to its fixed id and takes no custom slot, which is why the first
    // custom code below still gets 164 and the next one 165.
    EXPECT_EQ(style_->set_numfmt_code("0.00"), 2);
    EXPECT_EQ(style_->numfmt_id(), 2);
    EXPECT_STREQ(style_->numfmt_code(), "0.00");

    EXPECT_EQ(style_->set_numfmt_code("0.000\" kg\""), 164);
    EXPECT_STREQ(style_->numfmt_code(), "0.000\" kg\"");
    EXPECT_EQ(blank_->set_numfmt_code("#,##0.0000"), 165);
    // The table is the workbook's: another object finds the same id.
    EXPECT_EQ(blank_->set_numfmt_code("0.000\" kg\""), 164);
    // Only the number format bit is tested, because style_ comes from the workbook and may carry
    // other flags.
    EXPECT_EQ(settings(style_).get_apply_flags() & 0x01, 0x01u);

    EXPECT_EQ(style_->set_numfmt_code(nullptr), -1);
    EXPECT_EQ(last(), "Number format code cannot be empty.");
    kiv::add_msg("");
    EXPECT_EQ(style_->set_numfmt_code("[>=abc]0"), -1);
    EXPECT_EQ(last(), "parsing error.");
    // Both refused codes left the earlier format in place.
    EXPECT_EQ(style_->numfmt_id(), 164);
}

TEST_F(Style, NumberFormatIdsMustExist) {
    EXPECT_TRUE(style_->set_numfmt_id(14));
    EXPECT_EQ(style_->numfmt_id(), 14);
    EXPECT_NE(style_->numfmt_code(), nullptr);
    EXPECT_FALSE(style_->set_numfmt_id(9999));
    EXPECT_EQ(last(), "No such number format ID.");
    EXPECT_FALSE(style_->set_numfmt_id(-1));
    EXPECT_EQ(style_->numfmt_id(), 14);
    // Unapplying falls back to id 0, the general format.
    style_->unapply_numfmt();
    EXPECT_EQ(style_->numfmt_id(), 0);
}

TEST_F(Style, NumberFormatsNeedAWorksheet) {
    kiv_document* doc = create_document();
    kiv::iStyle_impl orphan(*static_cast<kiv::iWorkbook_impl*>(doc->get_workbook()));
    const std::string refusal = "At least one worksheet is required, please add a worksheet first.";
    EXPECT_EQ(orphan.set_numfmt_code("0.00"), -1);
    EXPECT_EQ(last(), refusal);
    // All three refusals have the same text, so without clearing it the later checks would pass on
    // the first message.
    kiv::add_msg("");
    EXPECT_FALSE(orphan.set_numfmt_id(2));
    EXPECT_EQ(last(), refusal);
    kiv::add_msg("");
    EXPECT_EQ(orphan.numfmt_code(), nullptr);
    EXPECT_EQ(last(), refusal);
    doc->release();
}

TEST_F(Style, FontFields) {
    kiv::iStyle& s = *blank_;
    s.set_font("Arial", 14);
    // A size of 0 means keep the current one: the name changes and 14 stays.
    s.set_font("Verdana", 0);
    EXPECT_STREQ(s.font_name(), "Verdana");
    EXPECT_EQ(s.font_size(), 14);
    // A null name refuses the whole call, so the valid size 9 is not taken either.
    s.set_font(nullptr, 9);
    EXPECT_EQ(last(), "Font name cannot be empty.");
    EXPECT_EQ(s.font_size(), 14);
    // The model keeps fractional sizes but the getter returns whole points, cut and not rounded:
    // 10.9 reads as 10.
    settings(*blank_).font().sz = 10.9;
    EXPECT_EQ(s.font_size(), 10);

    // A theme colour is planted first to show that setting an explicit colour resets the theme
    // index to 0.
    settings(*blank_).font().color.theme = 4;
    s.set_font_color(0xFF112233);
    EXPECT_EQ(s.font_color(), 0xFF112233u);
    EXPECT_EQ(settings(*blank_).get_font().color.theme, 0);

    s.set_bold(true);
    s.set_italic(true);
    s.set_strikeout(true);
    EXPECT_TRUE(s.bold() && s.italic() && s.strikeout());
    s.set_underline(UNDERLINE_DOUBLE_ACCOUNTING);
    s.set_font_vert_align(VERTALIGN_SUPERSCRIPT);
    EXPECT_EQ(s.underlined(), UNDERLINE_DOUBLE_ACCOUNTING);
    EXPECT_EQ(s.font_vert_align(), VERTALIGN_SUPERSCRIPT);

    s.set_underline(static_cast<UnderlineEnum>(5));
    EXPECT_EQ(last(), enum_refusal("underline", "UnderlineEnum"));
    s.set_font_vert_align(static_cast<VertAlignRunEnum>(-1));
    EXPECT_EQ(last(), enum_refusal("v_alignRun", "VertAlignRunEnum"));
    EXPECT_EQ(s.underlined(), UNDERLINE_DOUBLE_ACCOUNTING);
    EXPECT_EQ(s.font_vert_align(), VERTALIGN_SUPERSCRIPT);
    // Every font setter marks the same single bit, and the refused calls add none.
    EXPECT_EQ(settings(*blank_).get_apply_flags(), 0x02u);

    s.unapply_font();
    EXPECT_FALSE(s.bold());
    EXPECT_EQ(settings(*blank_).get_apply_flags(), 0u);
}

// Every public border style maps to its model style and back.
TEST_F(Style, BorderStylesMapBothWays) {
    // Indexed by the public style; for example public 2, BORDER_MEDIUM, is model 7. Each model
    // value from 0 to 13 occurs once, so the way back is unambiguous.
    const int model[] = {0, 1, 7, 13, 12, 2, 8, 3, 9, 4, 10, 11, 5, 6};
    for (int style = 0; style <= 13; ++style) {
        ASSERT_TRUE(blank_->set_border(BORDER_TOP, static_cast<BorderStyleEnum>(style)));
        EXPECT_EQ(settings(*blank_).get_border().top.style, model[style]);
        EXPECT_EQ(blank_->border(BORDER_TOP), style);
    }
}

TEST_F(Style, BorderGroupsSetTheirLines) {
    kiv::iStyle& s = *blank_;
    ASSERT_TRUE(s.set_border(BORDER_OUTER, BORDER_MEDIUM));
    // A reference to the live settings, so the flag checks after the later colour call see its
    // changes.
    const auto& b = settings(*blank_).get_border();
    for (const auto* line : {&b.left, &b.right, &b.top, &b.bottom}) EXPECT_EQ(line->style, 7);
    for (const BorderIndexEnum line : {BORDER_LEFT, BORDER_RIGHT, BORDER_TOP, BORDER_BOTTOM})
        EXPECT_EQ(s.border(line), BORDER_MEDIUM);
    // A group can be set but not read: it gives BORDER_NONE even when its four lines agree.
    EXPECT_EQ(s.border(BORDER_OUTER), BORDER_NONE);
    EXPECT_EQ(s.border(BORDER_HORIZONTAL), BORDER_NONE);
    // One bit for each outer line, 0x08 to 0x40, adds up to 0x78. Colouring the two inner lines
    // adds 0x80 and 0x100, giving 0x1F8, so a colour alone marks a line as set.
    EXPECT_EQ(b.flags, 0x078);

    ASSERT_TRUE(s.set_border_color(BORDER_INNER, 0xFF00FF00));
    EXPECT_EQ(s.border_color(BORDER_HORIZONTAL), 0xFF00FF00u);
    EXPECT_EQ(s.border_color(BORDER_VERTICAL), 0xFF00FF00u);
    EXPECT_EQ(s.border_color(BORDER_INNER), 0u);
    EXPECT_EQ(b.flags, 0x1F8);
    EXPECT_EQ(settings(*blank_).get_apply_flags(), 0x08u);
}

TEST_F(Style, DiagonalsShareOneLine) {
    kiv::iStyle& s = *blank_;
    s.set_border(BORDER_DIAGONAL_DOWN, BORDER_THIN);
    // Both directions share one style and colour and differ only in their flags. Removing the
    // upward one must therefore leave the thin style for the downward one.
    s.set_border(BORDER_DIAGONAL_UP, BORDER_NONE);
    const auto& b = settings(*blank_).get_border();
    EXPECT_EQ(b.diagonal.style, 1);
    EXPECT_TRUE(b.has(kiv::mta::border_t::diagonal_down));
    EXPECT_FALSE(b.has(kiv::mta::border_t::diagonal_up));
    EXPECT_TRUE(b.has(kiv::mta::border_t::diagonal_set));
    EXPECT_EQ(s.border(BORDER_DIAGONAL_DOWN), BORDER_THIN);
    EXPECT_EQ(s.border(BORDER_DIAGONAL_UP), BORDER_NONE);

    s.set_border_color(BORDER_DIAGONAL_DOWN, 0xFFFF0000);
    EXPECT_EQ(s.border_color(BORDER_DIAGONAL_DOWN), 0xFFFF0000u);
    EXPECT_EQ(s.border_color(BORDER_DIAGONAL_UP), 0u);
    // With the last direction gone, the shared style is cleared too.
    s.set_border(BORDER_DIAGONAL_DOWN, BORDER_NONE);
    EXPECT_EQ(b.diagonal.style, 0);
}

TEST_F(Style, BadBorderArgumentsAreRefused) {
    // The values just past either end of the enumeration.
    for (const int line : {10, -1}) {
        kiv::add_msg("");
        EXPECT_FALSE(blank_->set_border(static_cast<BorderIndexEnum>(line), BORDER_THIN));
        EXPECT_EQ(last(), enum_refusal("index", "BorderIndexEnum"));
        kiv::add_msg("");
        EXPECT_EQ(blank_->border(static_cast<BorderIndexEnum>(line)), BORDER_NONE);
        // The getter's BORDER_NONE looks the same as an unset line, so the message is what tells a
        // bad index apart.
        EXPECT_EQ(last(), enum_refusal("index", "BorderIndexEnum"));
        kiv::add_msg("");
        EXPECT_FALSE(blank_->set_border_color(static_cast<BorderIndexEnum>(line), 1));
        EXPECT_EQ(last(), enum_refusal("index", "BorderIndexEnum"));
    }
    EXPECT_FALSE(blank_->set_border(BORDER_LEFT, static_cast<BorderStyleEnum>(14)));
    EXPECT_EQ(last(), enum_refusal("style", "BorderStyleEnum"));
    EXPECT_EQ(settings(*blank_).get_apply_flags(), 0u);
}

// Every public pattern maps to its model pattern and back.
TEST_F(Style, FillPatternsMapBothWays) {
    // Indexed by the public pattern; for example public 4 is model 17. The values 0 to 18 each
    // occur once, so the mapping can be reversed.
    const int model[] = {0, 1, 7, 2, 17, 11, 10, 6, 5, 3, 4, 9, 8, 15, 14, 12, 13, 16, 18};
    for (int pattern = 0; pattern <= 18; ++pattern) {
        blank_->set_fill_pattern(static_cast<PatternTypeEnum>(pattern));
        EXPECT_EQ(settings(*blank_).get_fill().patternType, model[pattern]);
        EXPECT_EQ(blank_->fill_pattern(), pattern);
    }
    blank_->set_fill_pattern(static_cast<PatternTypeEnum>(19));
    EXPECT_EQ(last(), enum_refusal("pattern", "PatternTypeEnum"));
    // The refused value leaves the pattern from the last turn of the loop, 18.
    EXPECT_EQ(blank_->fill_pattern(), PATTERN_LIGHT_GRID);

    blank_->set_pattern_fg_color(0xFF0000FF);
    blank_->set_pattern_bg_color(0xFFFFFFFF);
    // Changing the pattern must keep both colours set before it.
    blank_->set_fill_pattern(PATTERN_GRAY_125);
    EXPECT_EQ(blank_->pattern_fg_color(), 0xFF0000FFu);
    EXPECT_EQ(blank_->pattern_bg_color(), 0xFFFFFFFFu);
}

TEST_F(Style, AlignmentAndRotation) {
    kiv::iStyle& s = *blank_;
    s.set_align_h(HALIGN_DISTRIBUTED);
    s.set_align_v(VALIGN_TOP);
    EXPECT_EQ(s.align_h(), HALIGN_DISTRIBUTED);
    EXPECT_EQ(s.align_v(), VALIGN_TOP);
    s.set_align_h(static_cast<HAlignEnum>(8));
    EXPECT_EQ(last(), enum_refusal("h_alignment", "HAlignEnum"));
    s.set_align_v(static_cast<VAlignEnum>(5));
    EXPECT_EQ(last(), enum_refusal("v_alignment", "VAlignEnum"));
    EXPECT_EQ(s.align_h(), HALIGN_DISTRIBUTED);

    struct rotation {
        int set, stored, read;
    };
    // Angles are clamped to -90 to 90, and negative ones are stored as 90 minus the angle: -45 is
    // stored as 135 and reads back as 90 - 135 = -45, while -100 becomes -90 and is stored as 180.
    for (const auto& r : {rotation{-45, 135, -45}, rotation{120, 90, 90}, rotation{-100, 180, -90},
                          rotation{-1, 91, -1}, rotation{30, 30, 30}}) {
        s.set_rotation(r.set);
        EXPECT_EQ(settings(*blank_).get_alignment().textRotation, r.stored) << r.set;
        EXPECT_EQ(s.rotation(), r.read) << r.set;
    }
    // The setter cannot store more than 180, so 255 is planted; the getter applies the same
    // formula to it, 90 - 255 = -165.
    settings(*blank_).alignment().textRotation = 255;  // vertical text of a loaded file
    EXPECT_EQ(s.rotation(), -165);

    s.set_indent(3);
    kiv::add_msg("");
    // Unlike a bad enumeration value, a negative indent is ignored without a message.
    s.set_indent(-1);
    EXPECT_EQ(s.indent(), 3);
    EXPECT_EQ(last(), "");
    s.set_wrap(true);
    s.set_shrink_to_fit(true);
    EXPECT_TRUE(s.wrap() && s.shrink_to_fit());
    s.unapply_alignment();
    EXPECT_EQ(s.indent(), 0);
}

TEST_F(Style, ProtectionAndUnapplyAll) {
    kiv::iStyle& s = *blank_;
    s.set_hidden(true);
    s.set_locked(false);
    EXPECT_TRUE(s.hidden());
    EXPECT_FALSE(s.locked());
    s.set_bold(true);
    s.set_fill_pattern(PATTERN_SOLID);
    // Clears the protection, font and fill bits together and resets the values behind them.
    s.unapply_all();
    EXPECT_EQ(settings(*blank_).get_apply_flags(), 0u);
    EXPECT_FALSE(s.bold());
    EXPECT_EQ(s.fill_pattern(), PATTERN_NONE);
}

TEST_F(Style, ReleaseDestroysHandedOutObjectsAndResetsOthers) {
    // A scratch style (not the workbook's) is reset to the defaults.
    blank_->set_bold(true);
    blank_->set_locked(false);
    blank_->release();
    EXPECT_FALSE(blank_->bold());
    EXPECT_TRUE(blank_->locked());
    EXPECT_EQ(settings(*blank_).get_apply_flags(), 0u);
    // A handed-out style is destroyed: its handle leaves the registry.
    kiv::handle_registry::entry_t entry;
    // The handle must be registered beforehand, or its absence after the release would prove
    // nothing.
    ASSERT_TRUE(kiv::handle_registry::get().find(style_, entry));
    // Compared as a difference, since other handles are alive at the same time.
    const std::size_t objects = kiv::handle_memory::usage().objects;
    style_->release();
    // The object is gone by now, so style_ serves only as a lookup key.
    EXPECT_FALSE(kiv::handle_registry::get().find(style_, entry));
    EXPECT_EQ(kiv::handle_memory::usage().objects, objects - 1);
}

}  // namespace
