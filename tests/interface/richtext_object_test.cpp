// The rich-text object: runs with their fonts, and the style objects that
// give a run's font back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/handle_memory.h"
#include "interface/handle_registry.h"
#include "interface/richtext_impl.h"
#include "interface/style_impl.h"
#include "interface/workbook_impl.h"
#include "object_fixture.h"

namespace {

using interface_test::last;

// Each test starts with an empty rich text made by the fixture's workbook. Tests that make styles,
// or expect text() to give one, call with_sheet() first, because text() refuses to give a style
// while the workbook has no worksheet.
class Richtext : public interface_test::workbook_test {
protected:
    void SetUp() override {
        workbook_test::SetUp();
        rt_ = wb_->make_richtext();
        ASSERT_NE(rt_, nullptr);
    }
    // The cast reaches the implementation's rich_text_copy(), through which the tests see each
    // run's stored font and space_preserve flag.
    kiv::mta::rich_text runs() const { return static_cast<kiv::iRichtext_impl*>(rt_)->rich_text_copy(); }
    // Passing null for the style makes text() work without a worksheet. Each text becomes a
    // std::string at once, so the list can be compared after further edits.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (int i = 0; i < rt_->segments_num(); ++i) out.emplace_back(rt_->text(i, nullptr));
        return out;
    }

    kiv::iRichtext* rt_ = nullptr;
};

TEST_F(Richtext, ANewRichTextIsEmpty) {
    EXPECT_EQ(rt_->segments_num(), 0);
    // With no runs the text is a null pointer, not an empty string.
    EXPECT_EQ(rt_->plain_text(), nullptr);
}

TEST_F(Richtext, RunsTakeTheWholeFontOfTheirStyle) {
    with_sheet();
    kiv::iStyle* bold = wb_->make_normal_style();
    bold->set_bold(true);
    bold->set_font_color(0xFFFF0000);
    rt_->append("plain", nullptr);
    rt_->append(" bold", bold);
    EXPECT_EQ(rt_->segments_num(), 2);
    EXPECT_STREQ(rt_->plain_text(), "plain bold");

    const kiv::mta::rich_text text = runs();
    // A null style leaves the run with a default-constructed font, while the styled run must equal
    // the style's font as a whole. space_preserve follows the text: 0 for "plain", 1 for " bold"
    // with its leading space.
    EXPECT_EQ(text.get_run(0)->font, kiv::mta::font_t{});
    EXPECT_EQ(text.get_run(0)->space_preserve, 0);
    EXPECT_EQ(text.get_run(1)->font, static_cast<kiv::iStyle_impl*>(bold)->get_style_settings().get_font());
    EXPECT_EQ(text.get_run(1)->space_preserve, 1);
}

TEST_F(Richtext, EmptyTextsAreIgnoredSilentlyNullTextsWithAMessage) {
    rt_->append("", nullptr);
    rt_->insert(0, "", nullptr);
    rt_->append("x", nullptr);
    rt_->modify(0, "", nullptr);
    EXPECT_EQ(texts(), std::vector<std::string>{"x"});
    EXPECT_EQ(last(), "");
    rt_->append(nullptr, nullptr);
    EXPECT_EQ(last(), "The text is null.");
    // Clears the message append() left, so the next check can pass only if modify() reports the
    // null itself.
    kiv::add_msg("");
    rt_->modify(0, nullptr, nullptr);
    EXPECT_EQ(last(), "The text is null.");
    EXPECT_EQ(texts(), std::vector<std::string>{"x"});
}

TEST_F(Richtext, InsertBeforeARunOrAppend) {
    rt_->append("b", nullptr);
    // -1 appends, giving b, c. Index 2 equals the number of runs and also appends: b, c, d. Index
    // 0 puts a in front, and 99, far past the end, appends e.
    rt_->insert(-1, "c", nullptr);
    rt_->insert(2, "d", nullptr);
    rt_->insert(0, "a", nullptr);
    rt_->insert(99, "e", nullptr);
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST_F(Richtext, RunsOutsideTheTextAreRefused) {
    rt_->append("a", nullptr);
    rt_->append("b", nullptr);
    // With two runs the valid indexes are 0 and 1, so 2 is the first one past the end. Unlike
    // insert(), remove() and modify() do not fall back to the last run.
    for (const int bad : {2, -1}) {
        kiv::add_msg("");
        rt_->remove(bad);
        EXPECT_EQ(last(), "Sequence number error.");
        kiv::add_msg("");
        rt_->modify(bad, "z", nullptr);
        EXPECT_EQ(last(), "Sequence number error.");
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b"}));

    rt_->modify(1, "B", nullptr);
    rt_->remove(0);
    EXPECT_EQ(texts(), std::vector<std::string>{"B"});
}

TEST_F(Richtext, TextOutsideTheRunsLeavesTheStyleAlone) {
    with_sheet();
    rt_->append("a", nullptr);
    // A non-null marker that is never dereferenced: it shows that text() does not write to the
    // style at all, not even null.
    kiv::iStyle* untouched = reinterpret_cast<kiv::iStyle*>(0x1);
    EXPECT_EQ(rt_->text(1, &untouched), nullptr);
    EXPECT_EQ(rt_->text(-1, &untouched), nullptr);
    EXPECT_EQ(untouched, reinterpret_cast<kiv::iStyle*>(0x1));
    EXPECT_EQ(last(), "");
}

// The style a run gives back carries all of the run's font, not only its
// name and size.
TEST_F(Richtext, TextGivesTheRunsWholeFont) {
    with_sheet();
    kiv::iStyle* font = wb_->make_normal_style();
    font->set_font("Courier New", 12);
    font->set_bold(true);
    font->set_italic(true);
    font->set_strikeout(true);
    font->set_underline(UNDERLINE_DOUBLE);
    font->set_font_vert_align(VERTALIGN_SUBSCRIPT);
    font->set_font_color(0xFF00B050);
    rt_->append("styled", font);

    kiv::iStyle* style = nullptr;
    EXPECT_STREQ(rt_->text(0, &style), "styled");
    ASSERT_NE(style, nullptr);
    EXPECT_STREQ(style->font_name(), "Courier New");
    EXPECT_EQ(style->font_size(), 12);
    EXPECT_TRUE(style->bold());
    EXPECT_TRUE(style->italic());
    EXPECT_TRUE(style->strikeout());
    EXPECT_EQ(style->underlined(), UNDERLINE_DOUBLE);
    EXPECT_EQ(style->font_vert_align(), VERTALIGN_SUBSCRIPT);
    EXPECT_EQ(style->font_color(), 0xFF00B050u);
    style->release();
}

// A run without a font of its own gives the normal style's font; a run that
// sets only some fields takes the normal name and size.
TEST_F(Richtext, TextFillsWhatTheRunLeavesOpenFromTheNormalStyle) {
    with_sheet();
    kiv::iStyle* normal = wb_->make_normal_style();
    kiv::iStyle* bold_only = wb_->make_normal_style();
    // The font is unapplied before bold is set, so bold is the one font field this run brings
    // along.
    bold_only->unapply_font();
    bold_only->set_bold(true);
    rt_->append("plain", nullptr);
    rt_->append("bold", bold_only);

    kiv::iStyle* plain = nullptr;
    kiv::iStyle* bold = nullptr;
    rt_->text(0, &plain);
    rt_->text(1, &bold);
    ASSERT_TRUE(plain && bold);
    // Comparing with a fresh normal style keeps the test independent of what the default font is.
    for (kiv::iStyle* s : {plain, bold}) {
        EXPECT_STREQ(s->font_name(), normal->font_name());
        EXPECT_EQ(s->font_size(), normal->font_size());
    }
    EXPECT_FALSE(plain->bold());
    EXPECT_TRUE(bold->bold());
}

TEST_F(Richtext, TextWithAStyleNeedsAWorksheet) {
    rt_->append("a", nullptr);
    kiv::iStyle* style = nullptr;
    // The run exists, but asking for its style without a worksheet fails the whole call: no text
    // comes back and the style stays null. The same run is readable below when no style is asked
    // for.
    EXPECT_EQ(rt_->text(0, &style), nullptr);
    EXPECT_EQ(style, nullptr);
    EXPECT_EQ(last(), "At least one worksheet is required, please add a worksheet first.");
    EXPECT_STREQ(rt_->text(0, nullptr), "a");
}

TEST_F(Richtext, ReleaseDestroysHandedOutObjectsAndEmptiesOthers) {
    // This object is built on the stack, not handed out by the workbook, so release() may only
    // empty it. It must still take new runs afterwards.
    kiv::iRichtext_impl own(*static_cast<kiv::iWorkbook_impl*>(wb_));
    own.append("x", nullptr);
    own.release();
    EXPECT_EQ(own.segments_num(), 0);
    own.append("y", nullptr);
    EXPECT_EQ(own.segments_num(), 1);
    // A handed-out rich text is destroyed: its handle leaves the registry.
    rt_->append("x", nullptr);
    kiv::handle_registry::entry_t entry;
    ASSERT_TRUE(kiv::handle_registry::get().find(rt_, entry));
    // Counted right before the release, so the difference of one is the rich text alone.
    const std::size_t objects = kiv::handle_memory::usage().objects;
    rt_->release();
    // rt_ no longer points to a live object here and serves only as the key to look up.
    EXPECT_FALSE(kiv::handle_registry::get().find(rt_, entry));
    EXPECT_EQ(kiv::handle_memory::usage().objects, objects - 1);
}

}  // namespace
