#include "mta/types/cell_style_array.h"
#include "mta/types/segment_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using arr_t = kiv::segment_array<int, int>;

// Runs as "start:value" pairs, e.g. "1:0 3:5 8:0".
std::string runs(const arr_t& a) {
    std::string s;
    for (const auto& r : a.runs()) s += (s.empty() ? "" : " ") + std::to_string(r.start) + ":" + std::to_string(r.value);
    return s;
}

// Every key answers the same as a plain vector that received the same writes.
void expect_matches(const arr_t& a, const std::vector<int>& model) {
    for (int k = a.lowest(); k <= a.highest(); ++k) ASSERT_EQ(a.get(k), model[static_cast<size_t>(k - a.lowest())]) << "key " << k;
    for (size_t i = 1; i < a.runs().size(); ++i) {
        ASSERT_NE(a.runs()[i - 1].value, a.runs()[i].value) << "equal neighbours in " << runs(a);
        ASSERT_LT(a.runs()[i - 1].start, a.runs()[i].start) << runs(a);
    }
    ASSERT_EQ(a.runs().front().start, a.lowest());
}

TEST(SegmentArray, SetValueCases) {
    struct Case { int a, b, v; const char* expected; };
    const Case cases[] = {
        {7, 3, 5, "1:0 3:5 8:0"},        // reversed span
        {-5, 2, 5, "1:5 3:0"},           // clipped at the low end
        {18, 40, 5, "1:0 18:5"},         // clipped at the high end
        {30, 40, 5, "1:0"},              // wholly outside: nothing
        {1, 20, 5, "1:5"},               // whole range
        {20, 20, 5, "1:0 20:5"},         // last key only
    };
    for (const auto& c : cases) {
        arr_t a(1, 20, 0);
        auto it = a.set_value(c.a, c.b, c.v);
        EXPECT_EQ(runs(a), c.expected) << c.a << ".." << c.b;
        if (std::string(c.expected) == "1:0") {
            EXPECT_EQ(it, a.end());
        }
    }
}

TEST(SegmentArray, SplitAndMergeBack) {
    arr_t a(1, 100, 0);
    a.set_value(10, 50, 7);
    a.set_value(20, 20, 3);
    EXPECT_EQ(runs(a), "1:0 10:7 20:3 21:7 51:0");
    a.set_value(20, 20, 7);
    EXPECT_EQ(runs(a), "1:0 10:7 51:0");
    // Filling the gap between two equal neighbours leaves one run.
    a.set_value(60, 70, 7);
    a.set_value(51, 59, 7);
    EXPECT_EQ(runs(a), "1:0 10:7 71:0");
}

TEST(SegmentArray, RandomWritesAgreeWithAPlainVector) {
    arr_t a(1, 64, 0);
    std::vector<int> model(64, 0);
    unsigned seed = 12345;
    auto next = [&] { seed = seed * 1103515245 + 12345; return static_cast<int>((seed >> 16) & 0x7fff); };
    for (int i = 0; i < 3000; ++i) {
        const int x = next() % 70 - 3, y = next() % 70 - 3, v = next() % 3;
        const int op = next() % 5;
        if (op < 4) {
            a.set_value(x, y, v);
            for (int k = std::max(1, std::min(x, y)); k <= std::min(64, std::max(x, y)); ++k) model[static_cast<size_t>(k - 1)] = v;
        } else {
            const int lo = std::min(x, y), hi = std::max(x, y);
            a.remove(lo, hi);
            if (lo >= 1 && hi <= 64) {
                model.erase(model.begin() + (lo - 1), model.begin() + hi);
                model.resize(64, 0);
            }
        }
        expect_matches(a, model);
        if (HasFatalFailure()) return;
    }
}

TEST(SegmentArray, RemoveCases) {
    arr_t a(1, 10, 0);
    a.set_value(8, 10, 4);
    a.remove(8, 10);  // the last keys: the run goes, a default run ends the array
    EXPECT_EQ(runs(a), "1:0");

    arr_t b(1, 10, 0);
    b.set_value(3, 4, 2);
    b.set_value(5, 6, 9);
    b.remove(3, 4);
    EXPECT_EQ(runs(b), "1:0 3:9 5:0");
    for (auto [x, y] : {std::pair{5, 4}, {0, 3}, {9, 11}}) {
        arr_t c = b;
        c.remove(x, y);
        EXPECT_EQ(runs(c), runs(b)) << x << ".." << y;
    }
}

TEST(SegmentArray, CopyFromAnotherArrayAndOntoItself) {
    arr_t src(1, 20, 0), dst(1, 20, 0);
    src.set_value(3, 6, 1);
    src.set_value(7, 9, 2);
    dst.copy_from(src, 5, 8, 5);
    EXPECT_EQ(runs(dst), "1:0 5:1 7:2 9:0");

    arr_t self = src;
    self.copy_from(self, 1, 20, 1);
    EXPECT_EQ(runs(self), runs(src));
    // Overlapping copy within one array reads the unchanged source.
    self.copy_from(self, 4, 9, 3);
    EXPECT_EQ(runs(self), "1:0 3:1 8:2 10:0");
}

TEST(SegmentArray, InsertOpensKeysAndDropsRunsPastTheEnd) {
    arr_t a(1, 10, 0);
    a.set_value(4, 6, 3);
    a.set_value(9, 10, 8);
    a.insert(5, 2, 0);
    EXPECT_EQ(runs(a), "1:0 4:3 5:0 7:3 9:0");
}

// A new default takes the keys of the old one, joining the runs it meets,
// and fills what remove and clear leave.
TEST(SegmentArray, NewDefaultTakesTheKeysOfTheOldOne) {
    arr_t a(1, 10, 0);
    a.set_value(3, 4, 5);
    a.set_value(7, 7, 2);
    a.set_default(2);
    EXPECT_EQ(runs(a), "1:2 3:5 5:2");
    EXPECT_EQ(a.default_value(), 2);
    a.remove(3, 4);
    EXPECT_EQ(runs(a), "1:2");
    a.set_value(1, 1, 0);
    a.clear();
    EXPECT_EQ(runs(a), "1:2");
}

TEST(CellStyleArray, DataRowsAndInsertTest) {
    kiv::mta::cell_style_array s(100);
    EXPECT_FALSE(s.first_data_row());
    EXPECT_FALSE(s.last_data_row());
    EXPECT_TRUE(s.test_insert_row(0, 1000));
    s.set_style_id(10, 19, 4);
    EXPECT_EQ(s.first_data_row(), 10);
    EXPECT_EQ(s.last_data_row(), 19);
    EXPECT_TRUE(s.test_insert_row(20, 1000));  // all styles lie before the row
    EXPECT_TRUE(s.test_insert_row(5, 80));
    EXPECT_FALSE(s.test_insert_row(5, 81));
    s.insert_row(5, 81, 0);  // keys 10..19 move to 91..100: the last one falls off
    EXPECT_EQ(s.first_data_row(), 91);
    EXPECT_EQ(s.last_data_row(), 99);
    s.insert_row(50, 50, 0);  // the run now starts past the end: dropped
    EXPECT_EQ(s.last_data_row(), std::nullopt);
    s.set_style_id(99, 99, 2);
    EXPECT_EQ(s.last_data_row(), 99);
    EXPECT_FALSE(s.test_insert_row(1, 2147483647));  // a sum that wraps refuses
}

TEST(CellStyleArray, RangeStyleIsTheDefaultSettings) {
    kiv::mta::cell_style_array s(100);
    s.set_style_id(10, 19, 4);
    for (auto [first, last] : {std::pair{10, 19}, {0, 99}, {50, 5}}) {
        const kiv::mta::style_settings_t got = s.get_range_style(first, last);
        EXPECT_TRUE(got.empty()) << first << ".." << last;
        EXPECT_EQ(got.get_apply_flags(), 0u);
        EXPECT_TRUE(got.get_protection().locked);
    }
}

}  // namespace
