// Handles of a released document through the C functions: every family
// refuses them without reading freed memory (run under AddressSanitizer),
// also when the call was waiting behind the release; released styles and
// rich texts handed as arguments; null styles and texts; a save racing a
// release.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/include/errors.h"
#include "interface/handle_registry.h"
#include "interface_fixture.h"
#include "interface/kiv.h"

namespace {

constexpr const char* gone_document = "The document handle is unknown or released.";

// Returning a std::string makes the comparisons with the expected texts go by characters, not by
// address.
std::string released_message() { return run_msg(); }

// Runs each call after clearing the message and expects `message` from it.
void expect_released_refusals(const std::vector<std::pair<const char*, std::function<void()>>>& calls,
                              const char* message) {
    for (const auto& [name, call] : calls) {
        // The calls of one list expect the same text. Without clearing, a call that refused
        // silently would pass on the message left by the one before it. For calls that return
        // nothing, the message is the only sign of the refusal.
        kiv::add_msg("");
        call();
        EXPECT_EQ(released_message(), message) << name;
    }
}

// Adds nothing to scratch_test, whose file() and write() supply the paths.
class ReleasedHandles : public interface_test::scratch_test {};

TEST_F(ReleasedHandles, EveryFamilyRefusesTheHandlesOfAReleasedDocument) {
    // There is one registry for the whole process, so the tests compare with the size at their
    // start and not with zero.
    const std::size_t entries_before = kiv::handle_registry::get().size();
    const std::string csv = write("in.csv", "a,b\n1,2\n");
    // The policy is handed to the load and not released separately. After doc_release its handle
    // is refused along with the others, and its entry must be gone as well.
    kiv_csv_policy* policy = doc_create_csv_policy();
    ASSERT_NE(policy, nullptr);
    kiv_document* doc = doc_load_csv(csv.c_str(), policy);
    ASSERT_NE(doc, nullptr) << released_message();
    kiv_workbook* wb = doc_get_workbook(doc);
    kiv_worksheet* ws = wb_get_sheet(wb, 0);
    ASSERT_NE(ws, nullptr);
    kiv_style* style = wb_get_named_style(wb, "normal");
    kiv_richtext* rt = wb_make_richtext(wb);
    kiv_tabledef* td = ws_add_tabledef(ws, "Kept", 1, 1, 2, 2);
    ASSERT_TRUE(style && rt && td) << released_message();
    EXPECT_GT(kiv::handle_registry::get().size(), entries_before);

    doc_release(doc);
    // Every object of the document left the registry.
    EXPECT_EQ(kiv::handle_registry::get().size(), entries_before);

    int row = 0, col = 0;
    // The value returned on refusal depends on the call: -1 for counts, so that 0 stays a real
    // count, null for pointers, and 0 for calls that report success. A getter such as ws_get_num
    // returns 0.0, which a cell could also hold, so there the message alone tells a refusal. The
    // last entry releases the document a second time, which is refused like any other call.
    expect_released_refusals(
        {{"ws_set_num", [&] { EXPECT_EQ(ws_set_num(ws, 1, 1, 1), 0); }},
         {"ws_get_num", [&] { EXPECT_EQ(ws_get_num(ws, 1, 1), 0.0); }},
         {"ws_get_text", [&] { EXPECT_EQ(ws_get_text(ws, 1, 1), nullptr); }},
         {"ws_name", [&] { EXPECT_EQ(ws_name(ws), nullptr); }},
         {"ws_last_data_cell", [&] { EXPECT_EQ(ws_last_data_cell(ws, &row, &col), 0); }},
         {"ws_insert_row", [&] { EXPECT_EQ(ws_insert_row(ws, 1, 1), 0); }},
         {"ws_add_hyperlink", [&] { EXPECT_EQ(ws_add_hyperlink(ws, "https://example.com", 1, 1, 1, 1), 0); }},
         {"ws_get_tabledef", [&] { EXPECT_EQ(ws_get_tabledef(ws, 0), nullptr); }},
         {"ws_set_cell_style", [&] { ws_set_cell_style(ws, 1, 1, style); }},
         {"wb_sheet_count", [&] { EXPECT_EQ(wb_sheet_count(wb), -1); }},
         {"wb_add_worksheet", [&] { EXPECT_EQ(wb_add_worksheet(wb, "More"), nullptr); }},
         {"wb_get_named_style", [&] { EXPECT_EQ(wb_get_named_style(wb, "normal"), nullptr); }},
         {"style_bold", [&] { EXPECT_EQ(style_bold(style), 0); }},
         {"style_set_bold", [&] { style_set_bold(style, 1); }},
         {"style_release", [&] { style_release(style); }},
         {"rt_segments_num", [&] { EXPECT_EQ(rt_segments_num(rt), -1); }},
         {"rt_append", [&] { rt_append(rt, "x", nullptr); }},
         {"rt_release", [&] { rt_release(rt); }},
         {"td_name", [&] { EXPECT_EQ(td_name(td), nullptr); }},
         {"td_set_comment", [&] { td_set_comment(td, "x"); }},
         {"get_delimiter", [&] { EXPECT_EQ(get_delimiter(policy), '\0'); }},
         {"set_datetime_format", [&] { set_datetime_format(policy, "yyyy"); }},
         {"doc_get_workbook", [&] { EXPECT_EQ(doc_get_workbook(doc), nullptr); }},
         {"doc_save", [&] { EXPECT_EQ(doc_save(doc, file("never.xlsx").c_str()), 0); }},
         {"doc_release", [&] { doc_release(doc); }}},
        gone_document);
    // The refused doc_save must not have created its target either.
    EXPECT_FALSE(std::filesystem::exists(file("never.xlsx")));

    // A handle given to the wrong family is refused, not read as another kind.
    kiv_document* live = doc_create();
    kiv_worksheet* sheet = wb_add_worksheet(doc_get_workbook(live), "S");
    kiv::add_msg("");
    // The cast hands over a handle that is registered and live but of another kind. The registry
    // therefore has to check the kind as well as the presence, and the message differs from the
    // one for a released handle.
    EXPECT_EQ(style_bold(reinterpret_cast<kiv_style*>(sheet)), 0);
    EXPECT_EQ(released_message(), "The handle is not a style handle.");
    // The wrong use did no harm to the sheet, which still takes a value.
    EXPECT_EQ(ws_set_num(sheet, 1, 1, 2), 1);
    doc_release(live);
    EXPECT_EQ(kiv::handle_registry::get().size(), entries_before);
}

// The control block of a released document is reused by later documents: the
// old handles stay refused, the new ones work, and the registry does not grow.
TEST_F(ReleasedHandles, OldHandlesStayRefusedWhenLaterDocumentsReuseTheirPlaces) {
    const std::size_t entries_before = kiv::handle_registry::get().size();
    std::vector<kiv_worksheet*> old_sheets;
    // Each round leaves one dead worksheet handle behind. Only its address is kept, to be tried
    // against the document created after the loop.
    for (int i = 0; i < 50; ++i) {
        kiv_document* doc = doc_create();
        kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), "S");
        ASSERT_EQ(ws_set_num(ws, 1, 1, i), 1);
        doc_release(doc);
        old_sheets.push_back(ws);
    }
    kiv_document* doc = doc_create();
    kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), "S");
    for (kiv_worksheet* old : old_sheets) {
        if (old == ws) continue;  // the allocator gave the address to the new sheet
        kiv::add_msg("");
        // A live document now exists that may occupy the same places, yet the old handle must not
        // reach its sheet.
        EXPECT_EQ(ws_set_num(old, 1, 1, 1), 0);
        EXPECT_EQ(released_message(), gone_document);
    }
    EXPECT_EQ(ws_set_num(ws, 1, 1, 7), 1);
    EXPECT_EQ(ws_get_num(ws, 1, 1), 7.0);
    doc_release(doc);
    // After 51 documents the size is back where it began, so no round left an entry behind.
    EXPECT_EQ(kiv::handle_registry::get().size(), entries_before);
}

TEST_F(ReleasedHandles, ReleasedStylesAndRichTextsAsArgumentsAreRefused) {
    kiv_document* doc = doc_create();
    kiv_workbook* wb = doc_get_workbook(doc);
    kiv_worksheet* ws = wb_add_worksheet(wb, "Data");
    ASSERT_EQ(ws_set_num(ws, 1, 1, 5), 1);
    kiv_style* bold = wb_get_named_style(wb, "normal");
    // Made bold before the release so that a wrongly accepted style would show: the cell and row
    // checks below would then read 1 instead of 0.
    style_set_bold(bold, 1);
    style_release(bold);
    kiv_richtext* rt = wb_make_richtext(wb);
    rt_append(rt, "text", nullptr);
    rt_release(rt);
    kiv_richtext* live_rt = wb_make_richtext(wb);

    // The worksheet, workbook and live_rt are all live here, so the refusal can only come from the
    // released style passed as an argument.
    expect_released_refusals({{"ws_set_cell_style", [&] { ws_set_cell_style(ws, 1, 1, bold); }},
                              {"ws_set_range_style", [&] { ws_set_range_style(ws, 1, 1, 2, 2, bold); }},
                              {"ws_set_row_style", [&] { ws_set_row_style(ws, 1, 2, bold); }},
                              {"ws_set_col_style", [&] { ws_set_col_style(ws, 1, 2, bold); }},
                              {"wb_add_custom_style", [&] { EXPECT_EQ(wb_add_custom_style(wb, "Mine", bold), nullptr); }},
                              {"wb_modify_named_style", [&] { EXPECT_EQ(wb_modify_named_style(wb, "normal", bold), 0); }},
                              {"rt_append", [&] { rt_append(live_rt, "x", bold); }},
                              {"rt_insert", [&] { rt_insert(live_rt, 0, "x", bold); }}},
                             gone_document);
    // The refused calls must also have no effect: live_rt has no segment, the cell and the row are
    // not bold, and no style named "Mine" exists.
    EXPECT_EQ(rt_segments_num(live_rt), 0);
    EXPECT_EQ(style_bold(ws_cell_style(ws, 1, 1)), 0);
    EXPECT_EQ(style_bold(ws_row_style(ws, 1)), 0);
    EXPECT_EQ(wb_get_named_style(wb, "Mine"), nullptr);

    kiv::add_msg("");
    EXPECT_EQ(ws_set_richtext(ws, 2, 1, rt), 0);
    EXPECT_EQ(released_message(), gone_document);
    // The cell at row 2 was never written, and the refused rich text must leave it that way.
    EXPECT_EQ(ws_cell_type(ws, 2, 1), 0);

    // A style of another document that was released is refused as well; one
    // of a live document is taken.
    kiv_document* other = doc_create();
    kiv_workbook* other_wb = doc_get_workbook(other);
    ASSERT_NE(wb_add_worksheet(other_wb, "O"), nullptr);
    kiv_style* foreign = wb_get_named_style(other_wb, "normal");
    // Italic marks the foreign style, so the cells show whether it was applied: row 3 takes it
    // while its document lives, row 4 must not once that document is released.
    style_set_italic(foreign, 1);
    ws_set_cell_style(ws, 3, 1, foreign);
    EXPECT_EQ(style_italic(ws_cell_style(ws, 3, 1)), 1);
    doc_release(other);
    kiv::add_msg("");
    // The same handle that worked for row 3. Only the release of the other document lies between
    // the two calls.
    ws_set_cell_style(ws, 4, 1, foreign);
    EXPECT_EQ(released_message(), gone_document);
    EXPECT_EQ(style_italic(ws_cell_style(ws, 4, 1)), 0);
    doc_release(doc);
}

TEST_F(ReleasedHandles, NullStylesAndTextsLeaveAMessage) {
    kiv_document* doc = doc_create();
    kiv_workbook* wb = doc_get_workbook(doc);
    kiv_worksheet* ws = wb_add_worksheet(wb, "Data");
    kiv_richtext* rt = wb_make_richtext(wb);
    rt_append(rt, "one", nullptr);
    // A null style gets a message of its own, apart from the one for released handles.
    expect_released_refusals({{"ws_set_row_style", [&] { ws_set_row_style(ws, 1, 1, nullptr); }},
                              {"ws_set_col_style", [&] { ws_set_col_style(ws, 1, 1, nullptr); }}},
                             "The style handle is null.");
    // The null style in these calls is not what is refused: the rt_append above passed one as well
    // and added its text. Here the null text is at fault.
    expect_released_refusals({{"rt_append", [&] { rt_append(rt, nullptr, nullptr); }},
                              {"rt_insert", [&] { rt_insert(rt, 0, nullptr, nullptr); }},
                              {"rt_modify", [&] { rt_modify(rt, 0, nullptr, nullptr); }}},
                             "The text is null.");
    // None of the three refused calls changed the text, not even rt_modify, which was aimed at the
    // existing segment 0.
    EXPECT_STREQ(rt_plain_text(rt), "one");
    // An empty text still adds nothing, silently.
    kiv::add_msg("");
    rt_append(rt, "", nullptr);
    EXPECT_EQ(released_message(), "");
    EXPECT_EQ(rt_segments_num(rt), 1);
    doc_release(doc);
}

// Threads calling on a worksheet while the main thread releases its document:
// every call either runs before the release or is refused, including calls
// that were waiting behind it; none reads freed memory, none hangs.
TEST_F(ReleasedHandles, CallsDuringAReleaseEndInARefusal) {
    constexpr int kThreads = 4;
    for (int run = 0; run < 100; ++run) {
        kiv_document* doc = doc_create();
        kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), "Busy");
        ASSERT_NE(ws, nullptr);
        std::atomic<int> started{0};
        std::atomic<bool> released{false};
        std::atomic<int> late_successes{0};
        std::atomic<int> wrong_messages{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value because the loop goes on changing it. Each
            // thread writes to its own row, t + 1.
            threads.emplace_back([&, t] {
                ++started;
                // There is no upper limit: a thread leaves only when a call is refused. A release
                // that went unnoticed would therefore hang the test at the joins.
                for (int i = 0;; ++i) {
                    // Read before the call, not after it. The flag is set once doc_release has
                    // returned, so a success with the flag already seen means that a released
                    // document took a write. Read afterwards, it would also count calls that
                    // rightly ran before the release.
                    const bool after = released.load();
                    // The column runs from 1 to 50 and starts over: i = 49 gives 50, i = 50 gives
                    // 1.
                    if (ws_set_num(ws, t + 1, i % 50 + 1, i) == 1) {
                        if (after) ++late_successes;
                        continue;
                    }
                    if (released_message() != gone_document) ++wrong_messages;
                    break;
                }
            });
        }
        while (started < kThreads) std::this_thread::yield();
        // Odd runs give the threads 200 microseconds to get calls under way, and even runs release
        // at once, so the release meets them at different stages.
        if (run % 2) std::this_thread::sleep_for(std::chrono::microseconds(200));
        doc_release(doc);
        released = true;
        // Joined before the assertions, which can leave the test: destroying a thread that is
        // still joinable would end the program.
        for (auto& thread : threads) thread.join();
        ASSERT_EQ(late_successes, 0) << "run " << run;
        ASSERT_EQ(wrong_messages, 0) << "run " << run;
    }
}

// A save and a release of one document at once: the save either completes
// and reports success (the file loads), or the release came first and the
// save is refused without writing.
TEST_F(ReleasedHandles, ASaveRacingAReleaseReportsWhatItDid) {
    int saved = 0, refused = 0;
    for (int run = 0; run < 30; ++run) {
        // Each run has a path of its own, so a file saved by an earlier run cannot pass for the
        // result of this one.
        const std::string path = file(("race" + std::to_string(run) + ".xlsx").c_str());
        kiv_document* doc = doc_create();
        kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), "Race");
        ASSERT_EQ(ws_set_num(ws, 1, 1, run), 1);
        std::atomic<bool> go{false};
        // Neither this nor the message is atomic. The saver thread writes them, and the main
        // thread reads them only after the join.
        int result = -1;
        std::string message;
        std::thread saver([&] {
            while (!go) std::this_thread::yield();
            result = doc_save(doc, path.c_str());
            message = released_message();
        });
        go = true;
        // Runs 1, 4, 7 and so on up to 28, ten of the 30, give the save a head start. In the
        // others the release follows at once.
        if (run % 3 == 1) std::this_thread::sleep_for(std::chrono::microseconds(300));
        doc_release(doc);
        saver.join();
        if (result == 1) {
            ++saved;
            // A reported success is checked by loading the file: the cell must hold this run's
            // number, so a file that is incomplete or holds another value fails.
            kiv_document* loaded = doc_load(path.c_str());
            ASSERT_NE(loaded, nullptr) << released_message();
            EXPECT_EQ(ws_get_num(wb_get_sheet(doc_get_workbook(loaded), 0), 1, 1), run);
            doc_release(loaded);
        } else {
            ++refused;
            EXPECT_EQ(message, gone_document) << "run " << run;
            // A refused save has to leave no file at all, not even an empty one.
            EXPECT_FALSE(std::filesystem::exists(path)) << "run " << run;
        }
    }
    // Only the sum is fixed. How the runs divide between saved and refused depends on thread
    // timing, so neither count is required to be above zero.
    EXPECT_EQ(saved + refused, 30);
}

}  // namespace
