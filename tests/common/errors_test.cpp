#include "common/include/errors.h"

#include <gtest/gtest.h>

#include <string>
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

TEST(LastMessage, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    // Messages quote names and texts read from files: whatever they hold,
    // the stored text is UTF-8.
    auto& store = kiv::runtime_message::get();
    struct case_t {
        std::string given, stored;
    };
    const case_t cases[] = {
        {"can not open file in zip: xl/\xff.xml", "can not open file in zip: xl/\xEF\xBF\xBD.xml"},
        {"cut \xC3", "cut \xEF\xBF\xBD"},                                  // a sequence cut short
        {"\xC0\xAF overlong", "\xEF\xBF\xBD\xEF\xBF\xBD overlong"},    // an overlong slash
        {"\xED\xA0\x80 surrogate", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD surrogate"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},  // kept
    };
    for (const case_t& c : cases) {
        store.add_msg(c.given.c_str());
        EXPECT_EQ(store.text(), c.stored) << c.given;
        std::string taken = c.given;
        store.add_msg(taken);
        EXPECT_EQ(store.text(), c.stored) << c.given;
    }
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

// A gathering tells every message left while it was open, a group's as its
// last, in order and within its limit; side work under a keeper is not told,
// and one message alone stays as it was left.
TEST(LastMessage, AGatheringTellsEveryMessageOnceInOrder) {
    kiv::runtime_message& store = kiv::runtime_message::get();
    {
        kiv::message_gathering gathering;
        kiv::add_msg("Only one.");
        gathering.tell();
        EXPECT_STREQ(store.c_str(), "Only one.");
    }
    {
        kiv::message_gathering gathering;
        kiv::add_msg("First.");
        {
            kiv::message_group part;
            kiv::add_msg("A value.");
            kiv::add_msg("Its summary.");
        }
        {
            kiv::message_keeper keeper;
            kiv::add_msg("Side work.");
        }
        kiv::add_msg("Its summary.");
        {
            kiv::message_gathering inner;  // gathers nothing: the outer one is open
            kiv::add_msg("Last.");
            inner.tell();
            EXPECT_STREQ(store.c_str(), "Last.");
        }
        gathering.tell();
        EXPECT_STREQ(store.c_str(), "First. Its summary. Last.");
    }
    kiv::add_msg("After.");
    EXPECT_STREQ(store.c_str(), "After.");
    {
        kiv::message_gathering gathering;
        const std::string long_message(1500, 'x');
        for (int i = 0; i < 400; ++i) kiv::add_msg_text(long_message + std::to_string(i));
        gathering.tell();
        const std::string told = store.text();
        EXPECT_LE(told.size(), kiv::message_gathering::limit + 60);
        EXPECT_TRUE(told.starts_with(long_message + "0 " + long_message + "1 ")) << told.substr(0, 40);
        EXPECT_TRUE(told.ends_with("1 (398 more messages are left out.)")) << told.substr(told.size() - 60);
    }
}
