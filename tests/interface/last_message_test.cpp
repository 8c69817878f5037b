// The last message: one per thread, kept after successes, and the messages
// of worker threads reaching the thread they work for.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/include/errors.h"
#include "interface/kiv.h"

namespace {

TEST(LastMessage, EmptyAtFirstAndKeptAfterSuccesses) {
    // A thread that has not failed yet reads "".
    std::thread fresh([] {
        EXPECT_STREQ(run_msg(), "");
        EXPECT_EQ(load_document(""), nullptr);
        EXPECT_STREQ(run_msg(), "The file name can not be empty.");
        kiv_document* doc = create_document();
        ASSERT_NE(doc, nullptr);
        EXPECT_NE(lib_version(), nullptr);
        doc_release(doc);
        EXPECT_STREQ(run_msg(), "The file name can not be empty.");
    });
    fresh.join();
}

TEST(LastMessage, TwoThreadsFailingAtOnceEachReadTheirOwn) {
    std::atomic<int> ready{0};
    auto fail_repeatedly = [&ready](std::string path, int* mismatches) {
        const std::string expected = "Unrecognized file type: " + path;
        ++ready;
        while (ready < 2) std::this_thread::yield();
        for (int i = 0; i < 300; ++i) {
            if (load_document(path.c_str()) != nullptr || expected != run_msg()) ++*mismatches;
        }
    };
    int a = 0, b = 0;
    std::thread first(fail_repeatedly, "/nonexistent/first.xlsx", &a);
    std::thread second(fail_repeatedly, "/nonexistent/second.xlsx", &b);
    first.join();
    second.join();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
}

TEST(LastMessage, PointerStaysValidWhileOtherThreadsFail) {
    EXPECT_EQ(load_document(nullptr), nullptr);
    const char* mine = run_msg();
    std::thread other([] {
        for (int i = 0; i < 100; ++i) load_document("/nonexistent/other.xlsx");
    });
    other.join();
    EXPECT_STREQ(mine, "The file name can not be empty.");
    EXPECT_EQ(mine, run_msg());
}

TEST(LastMessage, WorkerThreadMessagesReachTheCallingThread) {
    kiv::add_msg("before");
    kiv::runtime_message& caller = kiv::runtime_message::get();
    std::string worker_own;
    std::thread worker([&caller, &worker_own] {
        kiv::add_msg("the worker's own");
        {
            kiv::runtime_message::worker_scope scope(caller);
            kiv::add_msg("left by a worker");
        }
        worker_own = run_msg();
    });
    worker.join();
    EXPECT_STREQ(run_msg(), "left by a worker");
    EXPECT_EQ(worker_own, "the worker's own");
}

TEST(LastMessage, EachNewThreadStartsEmpty) {
    for (int i = 0; i < 50; ++i) {
        std::thread t([i] {
            EXPECT_STREQ(run_msg(), "");
            const std::string text = "thread " + std::to_string(i);
            kiv::add_msg(text.c_str());
            EXPECT_EQ(text, run_msg());
        });
        t.join();
    }
}

}  // namespace
