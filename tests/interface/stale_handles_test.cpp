// Handles kept after their object died never reach a later object while
// fewer than 2^20 handles have been made since: the memory of handle objects
// gives no address out again before that. And the address space it holds
// stays bounded however many handles a process makes. Every kind of handle (document, workbook, worksheet,
// style, rich text, table, CSV policy), used as the handle of a call and as
// an argument, once released and once racing its release on other threads.
// And released styles and rich texts give their memory back at once.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "interface/handle_memory.h"
#include "interface/handle_registry.h"
#include "interface_fixture.h"

namespace {

constexpr const char* stale_refused = "The document handle is unknown or released.";

// The handles of one document of every kind.
struct stale_set {
    kiv_document* doc = nullptr;
    kiv_workbook* wb = nullptr;
    kiv_worksheet* ws = nullptr;
    kiv_style* style = nullptr;
    kiv_richtext* rt = nullptr;
    kiv_tabledef* td = nullptr;
    kiv_csv_policy* policy = nullptr;

    std::vector<const void*> addresses() const { return {doc, wb, ws, style, rt, td, policy}; }
};

// A document read from `csv` under a new policy (a blank one with a sheet
// for an empty path), with a second sheet, a table, a style and a rich text;
// 7 in its cell A1 of the second sheet.
stale_set make_stale_set(const std::string& csv) {
    stale_set s;
    if (csv.empty()) {
        s.doc = doc_create();
        if (!s.doc || !wb_add_worksheet(doc_get_workbook(s.doc), "First")) return s;
    } else {
        s.policy = doc_create_csv_policy();
        s.doc = doc_load_csv(csv.c_str(), s.policy);
    }
    if (!s.doc) return s;
    s.wb = doc_get_workbook(s.doc);
    s.ws = wb_add_worksheet(s.wb, "More");
    ws_set_num(s.ws, 1, 1, 7);
    s.style = ws_get_cell_style(s.ws, 1, 1);
    s.rt = wb_make_richtext(s.wb);
    rt_append(s.rt, "run", nullptr);
    s.td = ws_add_tabledef(s.ws, "T", 3, 1, 5, 2);
    return s;
}

class StaleHandles : public interface_test::scratch_test {};

TEST_F(StaleHandles, NoLaterObjectTakesTheAddressOfADeadOne) {
    const std::string csv = write("in.csv", "1,2\n3,4\n");
    stale_set stale = make_stale_set(csv);
    ASSERT_TRUE(stale.doc && stale.ws && stale.style && stale.rt && stale.td) << run_msg();
    // Objects that die while their document lives: a released style and
    // rich text, and a deleted sheet with its table.
    kiv_style* released_style = wb_make_normal_style(stale.wb);
    kiv_richtext* released_rt = wb_make_richtext(stale.wb);
    kiv_worksheet* deleted_ws = wb_add_worksheet(stale.wb, "Gone");
    kiv_tabledef* deleted_td = ws_add_tabledef(deleted_ws, "G", 1, 1, 2, 2);
    ASSERT_TRUE(released_style && released_rt && deleted_td) << run_msg();
    style_release(released_style);
    rt_release(released_rt);
    wb_delete_sheet(stale.wb, 2);
    doc_release(stale.doc);

    const std::vector<const void*> first = stale.addresses();
    std::set<const void*> dead(first.begin(), first.end());
    dead.insert({released_style, released_rt, deleted_ws, deleted_td});

    // 1,000 documents made and released in between, the same objects each
    // (one in ten read from CSV, so with a policy: a load costs more).
    for (int i = 0; i < 1000; ++i) {
        const stale_set s = make_stale_set(i % 10 == 0 ? csv : std::string());
        ASSERT_TRUE(s.doc && s.td) << i << ": " << run_msg();
        for (const void* p : s.addresses()) ASSERT_TRUE(!p || dead.count(p) == 0) << i;
        kiv_style* style = wb_make_normal_style(s.wb);
        ASSERT_EQ(dead.count(style), 0u);
        style_release(style);
        doc_release(s.doc);
    }

    // A live document, made last, is what a stale call would reach.
    stale_set live = make_stale_set(csv);
    ASSERT_TRUE(live.doc && live.td) << run_msg();
    for (const void* p : live.addresses()) ASSERT_EQ(dead.count(p), 0u);

    const auto refused = [](const char* name, bool accepted) {
        EXPECT_FALSE(accepted) << name;
        EXPECT_EQ(std::string(run_msg()), stale_refused) << name;
    };
    refused("doc_get_workbook", doc_get_workbook(stale.doc) != nullptr);
    refused("doc_save", doc_save(stale.doc, file("never.xlsx").c_str()) != 0);
    wb_delete_sheet(stale.wb, 0);
    refused("wb_delete_sheet", false);
    refused("wb_add_worksheet", wb_add_worksheet(stale.wb, "New") != nullptr);
    refused("ws_set_num", ws_set_num(stale.ws, 1, 1, 99) != 0);
    wb_delete_sheet(stale.wb, 0);
    refused("ws_get_num", ws_get_num(deleted_ws, 1, 1) != 0);
    style_set_bold(stale.style, 1);
    refused("style_set_bold", false);
    style_release(released_style);
    refused("style_release", false);
    rt_append(stale.rt, "more", nullptr);
    refused("rt_append", false);
    rt_release(released_rt);
    refused("rt_release", false);
    td_set_display_name(stale.td, "Changed");
    refused("td_set_display_name", false);
    td_set_display_name(deleted_td, "Changed");
    refused("td_set_display_name of a deleted sheet", false);
    refused("set_delimiter", set_delimiter(stale.policy, ';'));
    // As arguments of calls on the live document.
    ws_set_cell_style(live.ws, 1, 1, stale.style);
    refused("ws_set_cell_style", false);
    refused("ws_set_richtext", ws_set_richtext(live.ws, 1, 1, released_rt) != 0);

    // The live document is as it was made.
    EXPECT_EQ(wb_sheet_count(live.wb), 2);
    EXPECT_EQ(ws_get_num(live.ws, 1, 1), 7.0);
    EXPECT_EQ(style_bold(ws_cell_style(live.ws, 1, 1)), 0);
    EXPECT_STREQ(td_display_name(live.td), "T");
    EXPECT_EQ(rt_segments_num(live.rt), 1);
    EXPECT_EQ(style_bold(live.style), 0);
    EXPECT_EQ(get_delimiter(live.policy), ',');
    doc_release(live.doc);
}

// One thread makes and releases documents (releasing a style and a rich
// text of each first); the others call on every handle it publishes. A call
// that starts after the thread reported the object released is refused, and
// nothing reaches the document that stays open.
TEST_F(StaleHandles, CallsRacingReleasesAreNeverAcceptedLate) {
    kiv_document* kept = doc_create();
    kiv_worksheet* kept_ws = wb_add_worksheet(doc_get_workbook(kept), "Kept");
    ASSERT_NE(kept_ws, nullptr);
    ASSERT_EQ(ws_set_num(kept_ws, 1, 1, 42), 1);

    struct published {
        kiv_worksheet* ws;
        kiv_style* style;
        kiv_richtext* rt;
    };
    constexpr int rounds = 80;
    std::vector<published> handles(rounds);
    std::atomic<int> made{-1};           // the last round whose handles are published
    std::atomic<int> objects_gone{-1};   // the last round whose style and rich text are released
    std::atomic<int> released{-1};       // the last round whose document is released
    std::atomic<long> late_accepted{0};
    std::atomic<long> calls{0};

    std::thread maker([&] {
        for (int i = 0; i < rounds; ++i) {
            kiv_document* doc = doc_create();
            kiv_workbook* wb = doc_get_workbook(doc);
            published p{wb_add_worksheet(wb, "S"), nullptr, nullptr};
            p.style = wb_make_normal_style(wb);
            p.rt = wb_make_richtext(wb);
            rt_append(p.rt, "run", nullptr);
            handles[static_cast<size_t>(i)] = p;
            made.store(i, std::memory_order_release);
            // The round's releases wait for a call of the callers, so that
            // calls race every round however fast rounds go.
            for (const long before = calls.load(); calls.load() == before;) std::this_thread::yield();
            style_release(p.style);
            rt_release(p.rt);
            objects_gone.store(i, std::memory_order_release);
            std::this_thread::yield();
            doc_release(doc);
            released.store(i, std::memory_order_release);
        }
    });
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t) {
        callers.emplace_back([&, t] {
            unsigned seed = static_cast<unsigned>(t) * 7919u + 1u;
            while (released.load(std::memory_order_acquire) < rounds - 1) {
                const int newest = made.load(std::memory_order_acquire);
                if (newest < 0) continue;
                seed = seed * 1103515245u + 12345u;
                const int i = static_cast<int>(seed % static_cast<unsigned>(newest + 1));
                const published p = handles[static_cast<size_t>(i)];
                // What the caller knows before its calls start.
                const bool doc_gone = released.load(std::memory_order_acquire) >= i;
                const bool objects_dead = objects_gone.load(std::memory_order_acquire) >= i;
                const bool ws_ok = ws_set_num(p.ws, 1, 1, 1) != 0;
                const bool style_ok = (style_set_font_size(p.style, 12), style_font_size(p.style) == 12);
                kiv_style* argument = objects_dead ? p.style : nullptr;
                const bool rt_ok = (rt_modify(p.rt, 0, "x", argument), rt_segments_num(p.rt) == 1);
                calls += 4;
                if ((doc_gone && ws_ok) || (objects_dead && (style_ok || rt_ok))) ++late_accepted;
            }
        });
    }
    maker.join();
    for (std::thread& c : callers) c.join();

    EXPECT_EQ(late_accepted.load(), 0) << "of " << calls.load() << " calls";
    EXPECT_GT(calls.load(), 0);
    EXPECT_EQ(ws_get_num(kept_ws, 1, 1), 42.0);
    EXPECT_EQ(ws_cell_type(kept_ws, 2, 1), 0);
    doc_release(kept);
}

// Resident memory of the process in kB.
long stale_rss_kb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

TEST_F(StaleHandles, ReleasedStylesAndRichTextsGiveTheirMemoryBack) {
    kiv_document* doc = doc_create();
    kiv_workbook* wb = doc_get_workbook(doc);
    kiv_worksheet* ws = wb_add_worksheet(wb, "Data");
    ASSERT_NE(ws, nullptr);
    kiv_style* bold = wb_make_normal_style(wb);
    style_set_bold(bold, 1);
    ws_set_cell_style(ws, 1, 1, bold);
    style_release(bold);

    const auto cycles = [&](int count) {
        for (int i = 0; i < count; ++i) {
            kiv_style* style = ws_get_cell_style(ws, 1, 1);
            ASSERT_NE(style, nullptr);
            style_release(style);
            kiv_richtext* rt = wb_make_richtext(wb);
            rt_append(rt, "some text of a run", nullptr);
            rt_release(rt);
        }
    };
    // The first cycles settle what is made once.
    cycles(1000);
    const std::size_t entries = kiv::handle_registry::get().size();
    const kiv::handle_memory::usage_t usage = kiv::handle_memory::usage();
    const long rss = stale_rss_kb();
    cycles(100000);
    EXPECT_EQ(kiv::handle_registry::get().size(), entries);
    EXPECT_EQ(kiv::handle_memory::usage().objects, usage.objects);
    // Pages go back as they empty; a few may wait to go together.
    EXPECT_LE(kiv::handle_memory::usage().page_bytes, usage.page_bytes + (std::size_t{512} << 10));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // 200,000 objects kept would be over 50 MB. (The sanitizers hold freed
    // heap memory back, and keep shadow memory of their own.)
    EXPECT_LT(stale_rss_kb() - rss, 8 * 1024);
#else
    (void)rss;
#endif
    doc_release(doc);
}

// The quarantine of a test, the library's own again at its end.
struct test_quarantine {
    explicit test_quarantine(std::uint64_t handles) { kiv::handle_memory::set_quarantine_for_tests(handles); }
    ~test_quarantine() { kiv::handle_memory::set_quarantine_for_tests(0); }
    test_quarantine(const test_quarantine&) = delete;
    test_quarantine& operator=(const test_quarantine&) = delete;
};

// Addresses of dead handles wait until 2^20 handles of their kind have been
// given out since, then serve again: a stale handle of any of the last 2^20
// of its kind given out is refused, and a process making handles without
// end holds a bounded address space.
TEST(HandleMemory, AddressesWaitOutTheQuarantineThenServeAgain) {
    namespace hm = kiv::handle_memory;
    constexpr std::size_t size = 200;  // a size class of its own: no handle class has it
    constexpr auto kind = hm::kind_t::policy;
    const auto given = [] { return hm::usage().given[static_cast<std::size_t>(kind)]; };
    void* first = hm::allocate(size, kind);
    hm::given(first);
    const std::uint64_t given_first = given();
    hm::deallocate(first, size);
    // Handles given out and released one after another, as a long-lived
    // client makes them: 2 quarantines' worth (nothing else gives out
    // policies here).
    std::size_t reserved_after_one = 0;
    std::uint64_t first_again = 0;  // given count when the first address served again
    for (std::uint64_t i = 0; i < 2 * hm::quarantine + 8192; ++i) {
        void* p = hm::allocate(size, kind);
        hm::given(p);
        if (p == first && first_again == 0) first_again = given();
        hm::deallocate(p, size);
        if (i == hm::quarantine + 4096) reserved_after_one = hm::usage().reserved_bytes;
    }
    EXPECT_EQ(given(), given_first + 2 * hm::quarantine + 8192);
    ASSERT_NE(first_again, 0u) << "the address never served again";
    EXPECT_GE(first_again - given_first, hm::quarantine);
    // After the first quarantine every page comes back to serve: no more
    // address space is taken (one reservation of slack).
    EXPECT_LE(hm::usage().reserved_bytes, reserved_after_one + (std::size_t{64} << 20));
}

// Each kind counts its own handles, and only those given out: handles of
// other kinds and objects no caller got leave a dead handle's address
// waiting.
TEST(HandleMemory, OnlyHandlesOfItsKindGivenOutEndAQuarantine) {
    namespace hm = kiv::handle_memory;
    constexpr std::uint64_t q = 4096;
    const test_quarantine quarantine(q);
    constexpr std::size_t size = 216;  // a size class of its own
    constexpr auto kind = hm::kind_t::tabledef;
    const auto given = [] { return hm::usage().given[static_cast<std::size_t>(kind)]; };
    const auto cycle = [](hm::kind_t k, bool give) {
        void* p = hm::allocate(size, k);
        if (give) hm::given(p);
        hm::deallocate(p, size);
        return p;
    };
    void* first = hm::allocate(size, kind);
    hm::given(first);
    hm::given(first);  // with no handle of the kind given out between, the same as once
    const std::uint64_t given_first = given();
    hm::deallocate(first, size);

    for (std::uint64_t i = 0; i < 4 * q; ++i) {
        ASSERT_NE(cycle(hm::kind_t::style, true), first) << i;
        ASSERT_NE(cycle(kind, false), first) << i;
    }
    EXPECT_EQ(given(), given_first);

    std::uint64_t first_again = 0;  // handles of the kind given out since, when it served again
    for (std::uint64_t i = 0; i < 4 * q && first_again == 0; ++i)
        if (cycle(kind, true) == first) first_again = given() - given_first;
    ASSERT_NE(first_again, 0u) << "the address never served again";
    EXPECT_GE(first_again, q);
}

// A worksheet handle kept from a released document, while another document
// adds and deletes sheets, each bringing a scratch style and a rich-text
// result that no caller gets: as long as fewer worksheet handles than the
// quarantine were returned since, no object takes its address. A style
// handle kept stays refused all along, as no style was returned meanwhile.
TEST(HandleMemory, AKeptSheetHandleWaitsForSheetsReturned) {
    constexpr int q = 64;
    const test_quarantine quarantine(q);
    kiv_document* gone = doc_create();
    kiv_workbook* gone_wb = doc_get_workbook(gone);
    kiv_worksheet* stale = wb_add_worksheet(gone_wb, "Kept");
    kiv_style* stale_style = wb_make_normal_style(gone_wb);
    ASSERT_TRUE(stale && stale_style) << run_msg();
    doc_release(gone);

    kiv_document* doc = doc_create();
    kiv_workbook* wb = doc_get_workbook(doc);
    for (int sheets = 1; sheets <= 8 * q; ++sheets) {
        kiv_worksheet* ws = wb_add_worksheet(wb, "New");
        ASSERT_NE(ws, nullptr) << run_msg();
        if (sheets < q) {
            ASSERT_NE(ws, stale) << sheets;
            EXPECT_EQ(ws_set_text(stale, 1, 1, "x"), 0) << sheets;
            EXPECT_STREQ(run_msg(), stale_refused) << sheets;
        }
        style_set_bold(stale_style, 1);
        EXPECT_STREQ(run_msg(), stale_refused) << sheets;
        wb_delete_sheet(wb, 0);
    }
    doc_release(doc);
}

// Every return of a handle counts, not only its first: an object returned
// again waits out the quarantine from its last return. For each function
// that returns an object a caller may already hold (the sheet's scratch
// style, its rich-text result, a sheet, the workbook): the object is
// returned, then more handles of its kind than the quarantine, then the
// object again; once it dies, no new handle of its kind takes its address
// before the quarantine has passed again, and the kept handle is refused.
TEST(HandleMemory, AHandleReturnedAgainWaitsFromItsLastReturn) {
    constexpr int q = 256;
    const test_quarantine quarantine(q);
    kiv_document* doc = doc_create();
    kiv_workbook* wb = doc_get_workbook(doc);
    ASSERT_NE(wb_add_worksheet(wb, "First"), nullptr) << run_msg();
    struct case_t {
        const char* name;
        // The object, returned (again) by the function under test.
        std::function<const void*(kiv_worksheet* sheet)> get;
        // Makes one handle of its kind (returned) and releases it; its address.
        std::function<const void*()> another;
        // A call through the kept handle.
        std::function<void(const void* kept)> call;
        bool dies_with_the_document;
    };
    const std::vector<case_t> cases = {
        {"ws_cell_style", [](kiv_worksheet* sheet) { return static_cast<const void*>(ws_cell_style(sheet, 1, 1)); },
         [&] {
             kiv_style* s = wb_make_normal_style(wb);
             style_release(s);
             return static_cast<const void*>(s);
         },
         [](const void* kept) { style_bold(static_cast<const kiv_style*>(kept)); },
         false},
        {"ws_get_richtext", [](kiv_worksheet* sheet) { return static_cast<const void*>(ws_get_richtext(sheet, 1, 1)); },
         [&] {
             kiv_richtext* r = wb_make_richtext(wb);
             rt_release(r);
             return static_cast<const void*>(r);
         },
         [](const void* kept) { rt_append(static_cast<kiv_richtext*>(const_cast<void*>(kept)), "x", nullptr); },
         false},
        {"wb_get_sheet", [&](kiv_worksheet*) { return static_cast<const void*>(wb_get_sheet(wb, 1)); },
         [&] {
             kiv_worksheet* other = wb_add_worksheet(wb, "Other");
             wb_delete_sheet(wb, wb_sheet_count(wb) - 1);
             return static_cast<const void*>(other);
         },
         [](const void* kept) { ws_set_num(static_cast<kiv_worksheet*>(const_cast<void*>(kept)), 1, 1, 1); },
         false},
        {"doc_get_workbook", nullptr,
         [] {
             kiv_document* other = doc_create();
             const void* got = doc_get_workbook(other);
             doc_release(other);
             return got;
         },
         [](const void* kept) { wb_sheet_count(static_cast<const kiv_workbook*>(kept)); },
         true},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        kiv_document* owner = c.dies_with_the_document ? doc_create() : doc;
        kiv_workbook* owner_wb = doc_get_workbook(owner);
        kiv_worksheet* sheet = wb_add_worksheet(owner_wb, "Kept");
        ASSERT_NE(sheet, nullptr) << run_msg();
        kiv_richtext* text = wb_make_richtext(owner_wb);
        rt_append(text, "text", nullptr);
        ASSERT_TRUE(ws_set_richtext(sheet, 1, 1, text)) << run_msg();
        rt_release(text);
        const auto get = [&] { return c.get ? c.get(sheet) : static_cast<const void*>(doc_get_workbook(owner)); };
        const void* kept = get();
        ASSERT_NE(kept, nullptr) << run_msg();
        for (int i = 0; i < q + 32; ++i) ASSERT_NE(c.another(), nullptr) << run_msg();
        ASSERT_EQ(get(), kept);
        if (c.dies_with_the_document)
            doc_release(owner);
        else
            wb_delete_sheet(owner_wb, 1);
        for (int i = 1; i <= q; ++i) {
            ASSERT_NE(c.another(), kept) << "new handle " << i << " took the kept one's address";
            ws_set_num(nullptr, 1, 1, 0);  // leaves a message of its own first
            c.call(kept);
            ASSERT_STREQ(run_msg(), stale_refused) << i;
        }
    }
    doc_release(doc);
}

// Objects no caller got do not hold their page while an object given out
// beside them waits: their places serve new objects at once, and the
// address space held grows with the objects waiting, not with the pages
// they stood on.
TEST(HandleMemory, ObjectsNeverGivenOutDoNotHoldTheirPage) {
    namespace hm = kiv::handle_memory;
    const test_quarantine quarantine(std::uint64_t{1} << 30);  // no quarantine ends here
    constexpr std::size_t size = 232;                           // a size class of its own
    constexpr auto kind = hm::kind_t::policy;
    std::vector<void*> first(16);
    for (void*& p : first) p = hm::allocate(size, kind);
    hm::given(first[3]);
    for (void* p : first) hm::deallocate(p, size);
    const hm::usage_t before = hm::usage();
    for (int round = 0; round < 1000; ++round) {
        std::vector<void*> made(15);
        for (void*& p : made) {
            p = hm::allocate(size, kind);
            ASSERT_NE(p, first[3]) << round;
        }
        for (void* p : made) {
            ASSERT_NE(std::find(first.begin(), first.end(), p), first.end()) << "a new page for " << round;
            hm::deallocate(p, size);
        }
    }
    EXPECT_EQ(hm::usage().page_bytes, before.page_bytes);

    // Through the C functions: sheets, each with a scratch style and a
    // rich-text result no caller gets, made and deleted, while a style, a
    // rich text, sheets, documents and workbooks are returned and die.
    kiv_document* doc = doc_create();
    kiv_workbook* wb = doc_get_workbook(doc);
    ASSERT_NE(wb_add_worksheet(wb, "First"), nullptr);
    const auto round = [&] {
        for (int s = 0; s < 8; ++s) {
            kiv_worksheet* ws = wb_add_worksheet(wb, nullptr);
            ASSERT_NE(ws, nullptr) << run_msg();
            ws_set_text(ws, 1, 1, "text");
            ws_set_num(ws, 2, 1, 1);
        }
        style_release(ws_get_cell_style(wb_get_sheet(wb, 0), 1, 1));
        rt_release(wb_make_richtext(wb));
        while (wb_sheet_count(wb) > 1) wb_delete_sheet(wb, 1);
        for (int d = 0; d < 4; ++d) {
            kiv_document* other = doc_create();
            (void)doc_get_workbook(other);
            doc_release(other);
        }
    };
    for (int i = 0; i < 50; ++i) round();
    const hm::usage_t settled = hm::usage();
    for (int i = 0; i < 400; ++i) round();
    const hm::usage_t after = hm::usage();
    const std::size_t held = after.page_bytes + after.waiting_page_bytes;
    const std::size_t held_before = settled.page_bytes + settled.waiting_page_bytes;
    const std::size_t waiting = after.waiting - settled.waiting;
    EXPECT_GT(waiting, 400u * 8);
    // The objects waiting take their own places (under 200 bytes each, on
    // average), a few pages apart; a page per round and kind would be
    // 20 KiB a round.
    EXPECT_LE(held - held_before, waiting * 256 + (std::size_t{256} << 10))
        << "waiting " << waiting << ", held " << held - held_before;
    doc_release(doc);
}

// A thread remembers its last lookup while no entry of the handle's own
// document leaves the registry; a release in any other document leaves it
// standing. The handle's release is seen whichever document its address
// serves next: here a style of another document takes it, and that
// document is released, while the thread that looked the handle up last
// makes no call.
TEST(HandleMemory, ALookupKeptByAThreadSeesItsHandleReleasedWhateverDocumentTakesItsAddress) {
    const test_quarantine quarantine(8);
    kiv_document* a = doc_create();
    ASSERT_NE(wb_add_worksheet(doc_get_workbook(a), "A"), nullptr) << run_msg();
    kiv_style* kept = wb_make_normal_style(doc_get_workbook(a));
    ASSERT_NE(kept, nullptr) << run_msg();
    style_set_bold(kept, 1);
    ASSERT_EQ(style_bold(kept), 1);  // this thread's last lookup
    style_release(kept);
    bool taken = false;
    std::thread([&] {
        kiv_document* b = doc_create();
        kiv_workbook* wb_b = doc_get_workbook(b);
        if (!wb_add_worksheet(wb_b, "B")) return;
        for (int i = 0; i < 100000 && !taken; ++i) taken = wb_make_normal_style(wb_b) == kept;
        doc_release(b);
    }).join();
    ASSERT_TRUE(taken) << "no style of the other document took the address";
    ws_set_num(nullptr, 1, 1, 0);  // leaves a message of its own first
    style_bold(kept);
    EXPECT_STREQ(run_msg(), stale_refused);
    doc_release(a);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A process that runs out of address space gets a failure with a message
// saying so, and goes on working once handles are released. (In a process
// of its own under an address-space limit; the sanitizers reserve far more
// address space than any limit would leave.)
// Holds style handles under an address-space limit until one fails, then
// releases them and makes more; exits 0 when the failure said "Out of
// memory" and the later handles came.
[[noreturn]] void exhaust_and_recover() {
    kiv_document* doc = doc_create();
    kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), "Data");
    if (!ws) std::exit(2);
    std::ifstream status("/proc/self/status");
    long vm_kb = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) vm_kb = std::stol(line.substr(7));
    std::vector<kiv_style*> kept;
    kept.reserve(4000000);
    const rlim_t limit = static_cast<rlim_t>(vm_kb + 96 * 1024) * 1024;
    const rlimit address_space{limit, limit};
    if (vm_kb == 0 || ::setrlimit(RLIMIT_AS, &address_space) != 0) std::exit(3);
    for (;;) {
        kiv_style* style = ws_get_cell_style(ws, 1, 1);
        if (!style) break;
        kept.push_back(style);
        if (kept.size() == kept.capacity()) std::exit(4);
    }
    const std::string message = run_msg();
    if (message.rfind("Out of memory", 0) != 0) {
        std::fprintf(stderr, "message: %s\n", message.c_str());
        std::exit(5);
    }
    for (kiv_style* style : kept) style_release(style);
    for (int i = 0; i < 1000; ++i) {
        kiv_style* style = ws_get_cell_style(ws, 1, 1);
        if (!style) std::exit(6);
        style_release(style);
    }
    std::exit(0);
}

TEST(HandleMemory, RunningOutOfMemoryLeavesAMessageAndIsNotForGood) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exhaust_and_recover(), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
