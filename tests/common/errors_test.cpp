#include "common/include/errors.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Errors, MakeWhereTakesBaseNameAfterEitherSeparator) {
    struct Case { const char* file; int line; const char* expected; };
    const Case cases[] = {
        {"a/b\\c/d", 12, "d:12"},
        {"plain.cpp", 7, "plain.cpp:7"},
        {"dir/", 3, ":3"},
        {"", 0, ":0"},
        {"x\\y.cpp", -4, "y.cpp:-4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kiv::general_error::make_where(c.file, c.line), c.expected) << c.file;
    }
}

TEST(Errors, WhatIsMessageAloneAndWhereNamesThrowSite) {
    try {
        throw kiv::mta_error("bad cell");
    } catch (const kiv::general_error& e) {
        EXPECT_STREQ(e.what(), "bad cell");
        EXPECT_EQ(e.where().rfind("errors_test.cpp:", 0), 0u) << e.where();
    }
    kiv::general_error defaulted("m", kiv::source_location{});
    EXPECT_EQ(defaulted.where(), ":0");
}

TEST(Errors, CopiedArchiveErrorKeepsMessageAndLocation) {
    kiv::archive_error original("zip broken");
    kiv::archive_error copy(original);
    EXPECT_STREQ(copy.what(), "zip broken");
    EXPECT_EQ(copy.where(), original.where());
    EXPECT_THROW(throw copy, kiv::general_error);
}

TEST(LastMessage, EachMessageReplacesThePreviousOne) {
    auto& store = kiv::runtime_message::get();
    store.add_msg("first");
    store.add_msg("second");
    EXPECT_STREQ(store.c_str(), "second");

    std::string text = "taken over";
    store.add_msg(text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(store.text(), "taken over");
}

TEST(LastMessage, ConcurrentWritersLeaveOneWholeMessage) {
    auto& store = kiv::runtime_message::get();
    std::thread a([&] { for (int i = 0; i < 2000; ++i) store.add_msg("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"); });
    std::thread b([&] { for (int i = 0; i < 2000; ++i) store.add_msg("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"); });
    a.join();
    b.join();
    const std::string t = store.text();
    EXPECT_TRUE(t == std::string(30, 'a') || t == std::string(30, 'b'));
}

}  // namespace
