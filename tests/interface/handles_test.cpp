// Handles used after they are gone, through the C functions: a released or
// unknown document handle, released styles and rich texts, a worksheet whose
// sheet was deleted (all refused with one message: their objects are gone);
// and the one rich-text result object of a worksheet.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "interface/handle_registry.h"
#include "interface/kiv.h"

namespace {

constexpr const char* handle_gone = "The document handle is unknown or released.";

std::string handles_message() { return run_msg(); }

// Runs each call after clearing the message and expects `message` from it.
void expect_refusals(const std::vector<std::pair<const char*, std::function<void()>>>& calls, const char* message) {
    for (const auto& [name, call] : calls) {
        kiv::add_msg("");
        call();
        EXPECT_EQ(handles_message(), message) << name;
    }
}

class Handles : public ::testing::Test {
protected:
    void SetUp() override {
        doc_ = doc_create();
        ASSERT_NE(doc_, nullptr);
        wb_ = doc_get_workbook(doc_);
        ws_ = wb_add_worksheet(wb_, "Data");
        ASSERT_NE(ws_, nullptr);
    }
    void TearDown() override { doc_release(doc_); }

    kiv_document* doc_ = nullptr;
    kiv_workbook* wb_ = nullptr;
    kiv_worksheet* ws_ = nullptr;
};

TEST(HandlesOfDocuments, ReleasedAndUnknownDocumentsAreRefused) {
    constexpr const char* refused = "The document handle is unknown or released.";
    kiv_document* doc = doc_create();
    ASSERT_NE(doc, nullptr);
    doc_release(doc);
    int not_a_document = 0;
    auto* unknown = reinterpret_cast<kiv_document*>(&not_a_document);
    for (kiv_document* handle : {doc, unknown}) {
        expect_refusals({{"doc_release", [&] { doc_release(handle); }},
                         {"doc_get_workbook", [&] { EXPECT_EQ(doc_get_workbook(handle), nullptr); }},
                         {"doc_save", [&] { EXPECT_EQ(doc_save(handle, "never.xlsx"), 0); }},
                         {"doc_save_to_csv", [&] { EXPECT_EQ(doc_save_to_csv(handle, "never.csv"), 0); }}},
                        refused);
    }
    // A live document is unaffected.
    kiv_document* live = doc_create();
    EXPECT_NE(doc_get_workbook(live), nullptr);
    doc_release(live);
}

TEST_F(Handles, ReleasedStylesAndRichTextsRefuseEveryCall) {
    const std::size_t entries = kiv::handle_registry::get().size();
    kiv_style* style = wb_get_named_style(wb_, "normal");
    ASSERT_NE(style, nullptr);
    kiv_richtext* rt = wb_make_richtext(wb_);
    rt_append(rt, "kept", style);
    style_set_bold(style, 1);
    style_release(style);
    rt_release(rt);
    // Both objects are gone at once, with their registry entries.
    EXPECT_EQ(kiv::handle_registry::get().size(), entries);

    expect_refusals({{"style_release", [&] { style_release(style); }},
                     {"style_bold", [&] { EXPECT_EQ(style_bold(style), 0); }},
                     {"style_set_bold", [&] { style_set_bold(style, 1); }},
                     {"style_font_size", [&] { EXPECT_EQ(style_font_size(style), -1); }},
                     {"style_set_numfmt", [&] { EXPECT_EQ(style_set_numfmt(style, "0.0"), -1); }},
                     {"style_numfmt_code", [&] { EXPECT_EQ(style_numfmt_code(style), nullptr); }},
                     {"style_unapply_font", [&] { style_unapply_font(style); }}},
                    handle_gone);
    expect_refusals({{"rt_release", [&] { rt_release(rt); }},
                     {"rt_segments_num", [&] { EXPECT_EQ(rt_segments_num(rt), -1); }},
                     {"rt_plain_text", [&] { EXPECT_EQ(rt_plain_text(rt), nullptr); }},
                     {"rt_text", [&] { EXPECT_EQ(rt_text(rt, 0, nullptr), nullptr); }},
                     {"rt_append", [&] { rt_append(rt, "more", nullptr); }},
                     {"rt_insert", [&] { rt_insert(rt, 0, "more", nullptr); }},
                     {"rt_modify", [&] { rt_modify(rt, 0, "more", nullptr); }},
                     {"rt_remove", [&] { rt_remove(rt, 0); }}},
                    handle_gone);

    // Objects handed out later are not touched by the old handles' refusals.
    kiv_style* fresh = wb_get_named_style(wb_, "normal");
    EXPECT_EQ(style_bold(fresh), 0);
    style_set_bold(fresh, 1);
    EXPECT_EQ(style_bold(fresh), 1);
}

TEST_F(Handles, AWorksheetWhoseSheetWasDeletedRefusesEveryCall) {
    ASSERT_EQ(ws_set_num(ws_, 1, 1, 5), 1);
    ASSERT_EQ(ws_set_text(ws_, 2, 1, "kept"), 1);
    kiv_tabledef* table = ws_add_tabledef(ws_, "Sales", 1, 1, 3, 2);
    ASSERT_NE(table, nullptr) << handles_message();
    kiv_worksheet* other = wb_add_worksheet(wb_, "Other");
    ASSERT_NE(other, nullptr);
    kiv_style* style = wb_get_named_style(wb_, "normal");

    const std::size_t entries = kiv::handle_registry::get().size();
    wb_delete_sheet(wb_, 0);
    ASSERT_EQ(wb_sheet_count(wb_), 1);
    // The worksheet object went with the sheet, and with it its table's
    // object, its scratch style and its rich-text result.
    EXPECT_EQ(kiv::handle_registry::get().size(), entries - 4);

    int row = 7, col = 7;
    expect_refusals(
        {{"ws_get_num", [&] { EXPECT_EQ(ws_get_num(ws_, 1, 1), 0.0); }},
         {"ws_get_text", [&] { EXPECT_EQ(ws_get_text(ws_, 2, 1), nullptr); }},
         {"ws_cell_type", [&] { EXPECT_EQ(ws_cell_type(ws_, 1, 1), -1); }},
         {"ws_get_richtext", [&] { EXPECT_EQ(ws_get_richtext(ws_, 1, 1), nullptr); }},
         {"ws_set_num", [&] { EXPECT_EQ(ws_set_num(ws_, 1, 1, 6), 0); }},
         {"ws_set_text", [&] { EXPECT_EQ(ws_set_text(ws_, 1, 1, "x"), 0); }},
         {"ws_set_formula", [&] { EXPECT_EQ(ws_set_formula(ws_, 1, 1, "1+1"), 0); }},
         {"ws_clear_contents", [&] { ws_clear_contents(ws_, 1, 1, 5, 5); }},
         {"ws_set_range_style", [&] { ws_set_range_style(ws_, 1, 1, 2, 2, style); }},
         {"ws_cell_style", [&] { EXPECT_EQ(ws_cell_style(ws_, 1, 1), nullptr); }},
         {"ws_insert_row", [&] { EXPECT_EQ(ws_insert_row(ws_, 1, 1), 0); }},
         {"ws_merge", [&] { EXPECT_EQ(ws_merge(ws_, 5, 5, 6, 6), 0); }},
         {"ws_last_data_cell", [&] { EXPECT_EQ(ws_last_data_cell(ws_, &row, &col), 0); }},
         {"ws_tabledef_count", [&] { EXPECT_EQ(ws_tabledef_count(ws_), 0); }},
         {"ws_add_tabledef", [&] { EXPECT_EQ(ws_add_tabledef(ws_, "More", 5, 5, 6, 6), nullptr); }},
         {"ws_add_hyperlink", [&] { EXPECT_EQ(ws_add_hyperlink(ws_, "https://example.com", 1, 1, 1, 1), 0); }},
         {"ws_name", [&] { EXPECT_EQ(ws_name(ws_), nullptr); }},
         {"ws_set_name", [&] { EXPECT_EQ(ws_set_name(ws_, "Again"), 0); }},
         {"ws_zoom", [&] { EXPECT_EQ(ws_zoom(ws_), 0); }},
         {"ws_set_row_break", [&] { EXPECT_EQ(ws_set_row_break(ws_, 3, 1), 0); }},
         {"ws_max_row", [&] { EXPECT_EQ(ws_max_row(ws_), 0); }},
         {"td_name", [&] { EXPECT_EQ(td_name(table), nullptr); }}},
        handle_gone);
    EXPECT_EQ(row, 7);

    // The workbook and its other sheet go on; a new sheet may take the old name.
    EXPECT_EQ(ws_set_num(other, 1, 1, 1), 1);
    kiv_worksheet* again = wb_add_worksheet(wb_, "Data");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ws_cell_type(again, 1, 1), 0);
    EXPECT_EQ(ws_set_num(again, 1, 1, 2), 1);
    EXPECT_EQ(ws_get_num(ws_, 1, 1), 0.0);
    EXPECT_EQ(handles_message(), handle_gone);
}

// Writes two runs, the first bold, into column 1 of the row.
void put_rich_text(kiv_workbook* wb, kiv_worksheet* ws, int row, const char* first, const char* second) {
    kiv_richtext* rt = wb_make_richtext(wb);
    kiv_style* bold = wb_get_named_style(wb, "normal");
    style_set_bold(bold, 1);
    rt_append(rt, first, bold);
    rt_append(rt, second, nullptr);
    ASSERT_EQ(ws_set_richtext(ws, row, 1, rt), 1);
    rt_release(rt);
    style_release(bold);
}

TEST_F(Handles, EachWorksheetKeepsOneRichTextResult) {
    put_rich_text(wb_, ws_, 1, "bold ", "plain");
    put_rich_text(wb_, ws_, 2, "two ", "runs");
    kiv_worksheet* other = wb_add_worksheet(wb_, "Other");
    put_rich_text(wb_, other, 1, "other ", "sheet");

    kiv_richtext* result = ws_get_richtext(ws_, 1, 1);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(rt_plain_text(result), "bold plain");
    kiv_style* font = nullptr;
    ASSERT_STREQ(rt_text(result, 0, &font), "bold ");
    EXPECT_EQ(style_bold(font), 1);

    // The next call on the handle refills the same object; calls on another
    // worksheet have their own object and leave this one alone.
    kiv_richtext* other_result = ws_get_richtext(other, 1, 1);
    EXPECT_NE(other_result, result);
    EXPECT_STREQ(rt_plain_text(result), "bold plain");
    EXPECT_EQ(ws_get_richtext(ws_, 2, 1), result);
    EXPECT_STREQ(rt_plain_text(result), "two runs");
    EXPECT_STREQ(rt_plain_text(other_result), "other sheet");

    // Many calls reuse the one object (they once made a new one each time).
    for (int i = 0; i < 100000; ++i) ASSERT_EQ(ws_get_richtext(ws_, 1 + i % 2, 1), result);

    // Releasing the result only empties it; it stays usable, and the cell
    // is not changed through it.
    rt_release(result);
    EXPECT_EQ(rt_segments_num(result), 0);
    rt_append(result, "edited", nullptr);
    EXPECT_STREQ(rt_plain_text(result), "edited");
    EXPECT_STREQ(ws_get_text(ws_, 2, 1), "two runs");
    EXPECT_EQ(ws_get_richtext(ws_, 1, 1), result);
    EXPECT_EQ(rt_segments_num(result), 2);

    // A cell without rich text gives null and leaves the result as it was.
    ws_set_text(ws_, 3, 1, "plain");
    EXPECT_EQ(ws_get_richtext(ws_, 3, 1), nullptr);
    EXPECT_EQ(handles_message(), "The cell does not contain a rich text.");
    EXPECT_STREQ(rt_plain_text(result), "bold plain");
}

}  // namespace
