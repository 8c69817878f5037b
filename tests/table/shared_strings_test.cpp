/*
 * Checks the shared string store, rich text and the text setters of the table through what they
 * give back. The store tests build their own stores, write with add, add_rich_text, add_many or
 * remove, and read back by index. The last test goes through Table::m_shared_strings, a static
 * member that outlives its table, so it takes the indexes from the cell blocks and assumes no
 * number. Sequence errors show up as the last runtime message, which is blanked before the call
 * under test.
 */
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using kiv::mta::rich_text;
using kiv::mta::rich_text_run;
using kiv::mta::shared_strings_t;
using kiv::mta::xml_space_enum;

// Makes one run per text, in the order given. The run is a named local because append also writes
// to its argument, as RunsMarksAndSequenceErrors shows.
rich_text make_rich(std::initializer_list<const char*> texts, bool bold_first = false) {
    rich_text rt;
    bool first = true;
    for (const char* t : texts) {
        rich_text_run run;
        run.text = t;
        // Only the first run turns bold: {"ab", "c"} gives a bold "ab" and a plain "c".
        run.font.b = bold_first && first;
        rt.append(run);
        first = false;
    }
    return rt;
}

TEST(SharedStrings, EqualTextsShareAnEntryAndKindsStayApart) {
    shared_strings_t store;
    const int a = store.add(xml_space_enum::___default, "abc");
    // The space mode is no part of the lookup: the same text with another mode finds the old
    // entry, and the mode of the first add stays.
    EXPECT_EQ(store.add(xml_space_enum::preserve, "abc"), a);
    xml_space_enum space = xml_space_enum::preserve;
    EXPECT_EQ(store.get_string(a, &space), "abc");
    EXPECT_EQ(space, xml_space_enum::___default);  // the second add did not change it

    rich_text rt = make_rich({"abc"});
    const int r = store.add_rich_text(rt);
    EXPECT_NE(r, a);
    EXPECT_FALSE(store.is_richtext(a));
    EXPECT_TRUE(store.is_richtext(r));
    EXPECT_EQ(store.get_string(r), "abc");
    EXPECT_EQ(rt.size(), 0u);  // the store took the runs over

    rich_text same = make_rich({"abc"});
    EXPECT_EQ(store.add_rich_text(same), r);
    EXPECT_EQ(same.size(), 1u);  // found: the argument keeps its runs

    rich_text bold = make_rich({"ab", "c"}, true);
    const int b = store.add_rich_text(bold);
    EXPECT_NE(b, r);  // same characters, other formatting
    EXPECT_EQ(store.size(), 2u);
}

TEST(SharedStrings, BadIndexesAndRemovalReuseTheSlot) {
    shared_strings_t store;
    xml_space_enum space = xml_space_enum::preserve;
    // A bad index gives a view with null data and leaves the space argument alone. Comparing with
    // "" would not show this, since a null view equals an empty one.
    EXPECT_EQ(store.get_string(-1, &space).data(), nullptr);
    EXPECT_EQ(space, xml_space_enum::preserve);
    EXPECT_EQ(store.get_rich_text(7), nullptr);
    const int a = store.add(xml_space_enum::___default, "one");
    store.add(xml_space_enum::___default, "two");
    // A plain entry gives null as well, so a null result alone does not tell a bad index from a
    // plain text.
    EXPECT_EQ(store.get_rich_text(a), nullptr);
    store.remove(a);
    EXPECT_EQ(store.get_string(a), "");
    EXPECT_EQ(store.size(), 1u);
    // The next new text takes the freed index, so an index kept after remove may later name
    // another text: here the one of "one" now reads "three".
    EXPECT_EQ(store.add(xml_space_enum::___default, "three"), a);
    store.remove(99);  // ignored
}

TEST(SharedStrings, ConcurrentAddsAgreeOnIndexes) {
    shared_strings_t store;
    // One list per thread, all made before the threads start, so each thread writes only to its
    // own list and the test needs no lock.
    std::vector<std::vector<int>> seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Each thread goes four times through the same 500 texts. Which index a text gets
                // depends on the thread that comes first, so only agreement and the final count
                // are checked.
                const std::string text = "text " + std::to_string(i % 500);
                seen[static_cast<size_t>(t)].push_back(store.add(xml_space_enum::___default, text));
                (void)store.get_string(seen[static_cast<size_t>(t)].back());
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(store.size(), 500u);
    for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[static_cast<size_t>(t)], seen[0]);
}

// Adding texts in bulk gives what adding them one by one gives: repeats
// within and across batches, long texts, a rich entry of the same text and
// a freed index taken again.
TEST(SharedStrings, AddManyAgreesWithAddOneByOne) {
    // Both stores start alike, with a rich "t5" that the plain "t5" must not find and one free
    // index left by "gone".
    shared_strings_t many, single;
    for (shared_strings_t* store : {&many, &single}) {
        rich_text rt = make_rich({"t5"});
        store->add_rich_text(rt);
        store->remove(store->add(xml_space_enum::___default, "gone"));
    }
    std::vector<std::string> owned;
    for (int i = 0; i < 300; ++i) {
        // Repeats are far apart: i = 1 and i = 131 both give "t7", since 917 % 130 is 7.
        owned.push_back(i % 3 ? "t" + std::to_string(i * 7 % 130) : "a longer text than fits inline " + std::to_string(i % 40));
    }
    // The views point into owned, which must not change from here on.
    std::vector<std::string_view> texts(owned.begin(), owned.end());
    std::vector<xml_space_enum> spaces(texts.size(), xml_space_enum::___default);
    // Only the first "t7" asks for preserve. Its repeat at 131 asks for the default but must still
    // read back as preserve.
    spaces[1] = xml_space_enum::preserve;
    std::vector<int> indexes(texts.size(), -7);
    many.add_many(texts.data(), spaces.data(), texts.size(), indexes.data());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // single takes the texts in batch order, so equal indexes mean that add_many numbers new
        // texts in that order too.
        ASSERT_EQ(indexes[i], single.add(spaces[i], texts[i])) << i;
        xml_space_enum space = xml_space_enum::___default, expected = xml_space_enum::___default;
        EXPECT_EQ(many.get_string(indexes[i], &space), texts[i]);
        (void)single.get_string(indexes[i], &expected);
        EXPECT_EQ(space, expected);
        EXPECT_FALSE(many.is_richtext(indexes[i]));
    }
    EXPECT_EQ(many.size(), single.size());
    std::vector<int> again(texts.size(), -7);
    many.add_many(texts.data(), spaces.data(), texts.size(), again.data());
    EXPECT_EQ(again, indexes);
    EXPECT_EQ(many.size(), single.size());
}

TEST(RichText, RunsMarksAndSequenceErrors) {
    rich_text rt;
    struct Case { const char* text; int flag; };
    // A blank at either end sets the mark, a leading tab does not. The mark is set both in the
    // argument and in the stored run.
    for (const Case& c : {Case{" x", 1}, Case{"x ", 1}, Case{"x", 0}, Case{"", 0}, Case{"\tx", 0}}) {
        rich_text_run run;
        run.text = c.text;
        rt.append(run);
        EXPECT_EQ(run.space_preserve, c.flag) << '"' << c.text << '"';
        EXPECT_EQ(rt.get_run(rt.size() - 1)->space_preserve, c.flag);
    }
    EXPECT_EQ(rt.get_string(), " xx x\tx");

    rich_text two = make_rich({"a", "b"});
    rich_text_run run;
    run.text = "c";
    // insert accepts a position past the end and appends, while remove and modify below refuse 3,
    // one past the last of three runs.
    two.insert(5, run);
    EXPECT_EQ(two.get_string(), "abc");
    kiv::add_msg("");
    two.remove(3);
    EXPECT_EQ(kiv::test::last_message(), "Sequence number error.");
    // Both calls give the same message, so without this the second check could pass on the first
    // one's text.
    kiv::add_msg("");
    two.modify(3, run);
    EXPECT_EQ(kiv::test::last_message(), "Sequence number error.");
    EXPECT_EQ(two.size(), 3u);
    two.modify(0, run);
    EXPECT_EQ(two.get_string(), "cbc");
}

TEST(RichText, PlainStringAndEquality) {
    // Plain means a single run without formatting: no run, two runs or a font name each rule it
    // out.
    EXPECT_FALSE(rich_text{}.is_plain_string());
    EXPECT_TRUE(make_rich({"x"}).is_plain_string());
    EXPECT_FALSE(make_rich({"x", "y"}).is_plain_string());
    rich_text named = make_rich({"x"});
    rich_text_run run = *named.get_run(0);
    run.font.name = "Arial";
    named.modify(0, run);
    EXPECT_FALSE(named.is_plain_string());

    rich_text a = make_rich({"p", "q"});
    rich_text b = make_rich({"p", "q"});
    (void)a.get_string();  // a cached concatenation does not matter
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == make_rich({"p", "q"}, true));
}

TEST(TableText, SetStringStoresClearsAndKeepsStyle) {
    kiv::mta::Table t = kiv::test::make_sheet();
    EXPECT_TRUE(t.set_string(1, 1, " lead"));
    EXPECT_TRUE(t.set_string(2, 1, "trail "));
    auto idx = [&](int row) {
        // Reads the index straight from the block, so the cell must hold a text when this is
        // called.
        auto pos = t.columns()[1].data_block(row);
        return kiv::test::elem<kiv::mta::string_index_block>(pos.first->data, pos.second).index;
    };
    xml_space_enum space{};
    kiv::mta::Table::m_shared_strings.get_string(idx(1), &space);
    EXPECT_EQ(space, xml_space_enum::preserve);
    kiv::mta::Table::m_shared_strings.get_string(idx(2), &space);
    // A trailing blank alone keeps the default mode here, unlike in a rich text run.
    EXPECT_EQ(space, xml_space_enum::___default);

    t.columns()[1].set_style_id(1, 6);
    // An empty string empties the cell instead of storing a text, and the style set before stays.
    EXPECT_TRUE(t.set_string(1, 1, ""));
    EXPECT_EQ(kiv::test::cell_text(t, 1, 1), "empty");
    EXPECT_EQ(t.columns()[1].get_style_id(1), 6);

    rich_text rt = make_rich({"r", "t"}, true);
    EXPECT_TRUE(t.set_rich_string(3, 1, rt));
    EXPECT_EQ(kiv::test::cell_text(t, 3, 1), "text:rt");
    EXPECT_FALSE(t.set_string(0, 1, "x"));
}

}  // namespace
