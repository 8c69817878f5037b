// Threads working on one document at once: the workbook object beside the
// worksheet, worktable, style and rich-text objects below it, and the
// managers that all cell tables of a workbook share.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "interface/document_impl.h"
#include "interface/document_lock.h"
#include "object_fixture.h"

namespace {

using interface_test::last;

// Ends the test program when the threads have not finished in time: two
// threads waiting on each other's locks never would.
class watchdog {
public:
    explicit watchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
              const auto until = std::chrono::steady_clock::now() + limit;
              while (!m_done && std::chrono::steady_clock::now() < until)
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              if (!m_done) {
                  std::fputs("deadlock: the threads did not finish\n", stderr);
                  std::_Exit(1);
              }
          }) {}
    ~watchdog() {
        m_done = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

class Threads : public interface_test::workbook_test {};

TEST_F(Threads, WorkbookAndObjectsBelowItWorkAtOnce) {
    kiv::iWorksheet* fixed = wb_->add_worksheet("Fixed");
    ASSERT_NE(fixed, nullptr);
    kiv::iRichtext* rt = wb_->make_richtext();
    kiv::iStyle* font = wb_->make_normal_style();
    font->set_bold(true);
    rt->append("run", font);
    constexpr int rounds = 300;
    std::atomic<int> failures{0};
    watchdog guard(std::chrono::seconds(60));

    // The workbook's own operations: sheets, names, styles.
    std::thread workbook([&] {
        for (int i = 0; i < rounds; ++i) {
            const std::string name = "Tmp" + std::to_string(i);
            if (!wb_->insert_worksheet(0, name.c_str())) ++failures;
            wb_->set_sheet_state(0, SHEET_HIDDEN);
            wb_->rename_sheet(0, (name + "r").c_str());
            if (!wb_->set_defined_name(("Fixed_" + std::to_string(i)).c_str(), "Fixed!$A$1", "Fixed")) ++failures;
            for (int n = 0; n < wb_->defined_mame_num(); ++n) wb_->get_defined_mame_expr(n);
            if (kiv::iStyle* s = wb_->get_named_style("normal")) s->release();
            wb_->delete_sheet(0);
        }
    });
    // Objects below the workbook, each calling into it while holding its own lock.
    std::thread below([&] {
        for (int i = 0; i < rounds; ++i) {
            if (std::string(fixed->name()) != "Fixed") ++failures;
            kiv::iStyle* style = nullptr;
            if (!rt->text(0, &style) || !style || !style->bold()) ++failures;
            const std::string code = "0.0\"b" + std::to_string(i) + "\"";
            if (style && style->set_numfmt_code(code.c_str()) < 164) ++failures;
            if (style) style->release();
        }
    });
    // Cells of the sheet, and the worksheet's scratch style used by a client
    // while the worksheet fills it again.
    kiv::iStyle* scratch = fixed->cell_style(1, 1);
    std::thread cells([&] {
        for (int i = 0; i < rounds; ++i) {
            if (!fixed->set_num(1, 1, i)) ++failures;
            if (!fixed->set_formula(2, 1, "SUM(Fixed!A1:A1)")) ++failures;
            fixed->set_cell_style(1, 1, font);
            if (fixed->cell_style(1, 1) != scratch) ++failures;
        }
    });
    std::thread client([&] {
        for (int i = 0; i < rounds; ++i) {
            const std::string code = "0.0\"s" + std::to_string(i) + "\"";
            if (scratch->set_numfmt_code(code.c_str()) < 164) ++failures;
        }
    });
    workbook.join();
    below.join();
    cells.join();
    client.join();
    EXPECT_EQ(failures, 0) << last();
    EXPECT_EQ(wb_->sheet_count(), 1);
    EXPECT_EQ(wb_->defined_mame_num(), rounds);
}

// Style objects register number formats and define names through the one
// style manager and defined-name manager of their workbook, each thread
// through objects of its own.
TEST_F(Threads, SharedManagersAreGuarded) {
    with_sheet();
    wb_->add_worksheet("Second");
    constexpr int threads = 4;
    constexpr int rounds = 200;
    std::vector<kiv::iStyle*> styles;
    for (int t = 0; t < threads; ++t) styles.push_back(wb_->make_normal_style());
    std::vector<std::vector<int>> ids(threads);
    watchdog guard(std::chrono::seconds(60));

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                const std::string tag = std::to_string(t) + "_" + std::to_string(i);
                ids[t].push_back(styles[t]->set_numfmt_code(("0.00\"" + tag + "\"").c_str()));
                wb_->set_defined_name(("Name" + tag).c_str(), "Second!$B$2", t % 2 ? "Second" : nullptr);
            }
        });
    }
    for (auto& w : workers) w.join();

    std::set<int> distinct;
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < rounds; ++i) {
            const int id = ids[t][i];
            ASSERT_GE(id, 164);
            distinct.insert(id);
            ASSERT_TRUE(styles[0]->set_numfmt_id(id));
            const std::string tag = std::to_string(t) + "_" + std::to_string(i);
            EXPECT_EQ(std::string(styles[0]->numfmt_code()), "0.00\"" + tag + "\"");
        }
    }
    EXPECT_EQ(distinct.size(), size_t{threads * rounds});
    EXPECT_EQ(wb_->defined_mame_num(), threads * rounds);
}

// The document lock: shared holders run together, also taking it twice,
// but never beside a sole holder, and sole holders one at a time.
TEST(DocumentLock, SoleHoldersExcludeEveryOtherHolder) {
    kiv::document_lock lock;
    std::atomic<int> inside{0};  // shared holders inside
    std::atomic<bool> sole_in{false};
    std::atomic<int> overlaps{0};
    int first = 0, second = 0;  // written by sole holders only, always equal
    watchdog guard(std::chrono::seconds(60));

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                lock.lock_shared();
                ++inside;
                if (i % 100 == 0) lock.lock_shared();  // again, while holding it
                if (sole_in || first != second) ++overlaps;
                if (i % 100 == 0) lock.unlock_shared();
                --inside;
                lock.unlock_shared();
            }
        });
    }
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                lock.lock();
                if (inside != 0 || sole_in.exchange(true)) ++overlaps;
                ++first;
                ++second;
                sole_in = false;
                lock.unlock();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(first, 1000);
    EXPECT_EQ(second, 1000);
}

// A sole holder that waits is not overtaken: shared holders that come after
// it wait until it is done. A thread that holds the lock shared takes it
// again at once, even while the sole holder waits (it would wait for this
// very thread otherwise).
TEST(DocumentLock, AWaitingSoleHolderGoesFirstButLetsHoldersReenter) {
    kiv::document_lock lock;
    watchdog guard(std::chrono::seconds(60));
    std::atomic<bool> sole_done{false};
    std::atomic<bool> late_saw_sole_done{false};

    lock.lock_shared();
    std::thread sole([&] {
        lock.lock();
        sole_done = true;
        lock.unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the sole holder waits by now
    EXPECT_FALSE(sole_done);
    std::thread late([&] {
        lock.lock_shared();
        late_saw_sole_done = sole_done.load();
        lock.unlock_shared();
    });
    lock.lock_shared();  // re-entry: must not wait for the sole holder
    lock.lock_shared();
    lock.unlock_shared();
    lock.unlock_shared();
    EXPECT_FALSE(sole_done);
    lock.unlock_shared();
    sole.join();
    late.join();
    EXPECT_TRUE(sole_done);
    EXPECT_TRUE(late_saw_sole_done) << "a later shared holder overtook the waiting sole holder";
}

// A thread inside a call on the document (here: holding its lock shared, as
// an operation calling another does) makes further calls while a save waits
// for it; they run at once, and a call of another thread waits for the save.
TEST(DocumentLock, CallsOfAThreadInsideACallRunWhileASaveWaits) {
    kiv_document* doc = doc_create();
    kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), "Inner");
    ASSERT_NE(ws, nullptr);
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kiv_inner_save_" + std::to_string(::getpid()) + ".xlsx"))
                                 .string();
    std::filesystem::remove(path);
    watchdog guard(std::chrono::seconds(60));
    std::atomic<bool> saved{false};
    std::atomic<bool> other_after_save{false};
    std::thread save, other;
    {
        const auto outer = static_cast<kiv::iDocument_impl*>(doc)->share_lock();
        save = std::thread([&] {
            EXPECT_EQ(doc_save(doc, path.c_str()), 1) << run_msg();
            saved = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the save waits by now
        other = std::thread([&] {
            ws_set_num(ws, 2, 1, 2);
            // The save writes the file before it lets go of the lock.
            other_after_save = std::filesystem::exists(path);
        });
        EXPECT_EQ(ws_set_num(ws, 1, 1, 1), 1);
        EXPECT_EQ(ws_get_num(ws, 1, 1), 1.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(saved);
    }
    save.join();
    other.join();
    EXPECT_TRUE(saved);
    EXPECT_TRUE(other_after_save) << "a call overtook the waiting save";
    doc_release(doc);
    std::filesystem::remove(path);
}

// Saving waits for the calls under way only, not for every call other
// threads keep making: with threads setting and reading cells without pause,
// a save still ends (it once waited until they stopped).
TEST(DocumentLock, SavingEndsWhileOtherThreadsKeepCalling) {
    kiv_document* doc = doc_create();
    kiv_workbook* wb = doc_get_workbook(doc);
    kiv_worksheet* ws = wb_add_worksheet(wb, "Busy");
    ASSERT_NE(ws, nullptr);
    const std::string path = (std::filesystem::temp_directory_path() /
                             ("kiv_busy_save_" + std::to_string(::getpid()) + ".xlsx"))
                                .string();
    watchdog guard(std::chrono::seconds(120));
    constexpr int threads = 6;
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::atomic<long> calls{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
        callers.emplace_back([&, t] {
            ++started;
            for (int i = 0; !stop; ++i) {
                ws_set_num(ws, t + 1, 1 + i % 50, i);
                ws_get_num(ws, t + 1, 1 + i % 50);
                ++calls;
            }
        });
    }
    while (started < threads || calls < 1000) std::this_thread::yield();

    const auto begin = std::chrono::steady_clock::now();
    const int saved = doc_save(doc, path.c_str());
    const auto waited = std::chrono::steady_clock::now() - begin;
    const long during = calls;
    stop = true;
    for (auto& t : callers) t.join();

    EXPECT_EQ(saved, 1) << run_msg();
    // Generous: the point is that it ends while the callers still run.
    EXPECT_LT(waited, std::chrono::seconds(30));
    std::printf("save with %d calling threads: %.1f ms (%ld calls before it ended)\n", threads,
                std::chrono::duration<double, std::milli>(waited).count(), during);
    doc_release(doc);
    std::filesystem::remove(path);
}

}  // namespace
