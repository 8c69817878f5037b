// Opening and removing lines in the size tree and in rc_hw.
#include "mta/table/style/rc/flat_segment_tree.h"
#include "mta/table/style/rc/rc_hw.h"
#include "table/rc_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using tree_t = dsst::flat_segment_tree;
using rc_t = kiv::mta::rc_hw<int, long long>;
using table_test::M;

using table_test::runs;

// Leaves are ordered, neighbours differ, the count matches and every key
// reads the model's value both ways.
void check_against(const tree_t& t, const std::vector<long long>& model, int lo) {
    std::size_t leaves = 1;
    ASSERT_EQ(t.begin().key(), lo);
    for (auto it = t.begin(); it != t.end(); ++it, ++leaves) {
        auto next = it;
        ++next;
        ASSERT_LT(it.key(), it.end_key()) << runs(t);
        if (next != t.end()) {
            ASSERT_NE(it.value(), next.value()) << runs(t);
        }
        auto back = next;
        --back;
        ASSERT_EQ(back, it);
    }
    ASSERT_EQ(t.leaf_size(), leaves);
    for (std::size_t i = 0; i < model.size(); ++i) {
        const int k = lo + static_cast<int>(i);
        ASSERT_EQ(t.search({}, k).first.value(), model[i]) << "key " << k << " in " << runs(t);
        ASSERT_EQ(t.search_tree({}, k).first.value(), model[i]) << "key " << k << " in " << runs(t);
    }
}

TEST(FlatSegmentTreeShift, Cases) {
    struct case_t {
        bool right;
        int a, b;  // shift_right(a, b) or shift_left(a, b)
        const char* expected;
    };
    // Start: 1:M 3:20 6:M 8:30 10:M over keys 1..10.
    const case_t cases[] = {
        {true, 4, 3, "1:M 3:20 4:M 7:20 9:M"},      // opens inside a run, 30 falls off
        {true, 3, 1, "1:M 4:20 7:M 9:30"},          // at a run start
        {true, 1, 2, "1:M 5:20 8:M 10:30"},         // at the first key
        {true, 1, 10, "1:M"},                       // everything pushed off
        {true, 10, 5, "1:M 3:20 6:M 8:30 10:M"},    // the last key only
        {true, 6, 0, "1:M 3:20 6:M 8:30 10:M"},     // nothing to open
        {true, 11, 1, "1:M 3:20 6:M 8:30 10:M"},    // outside
        {false, 4, 6, "1:M 3:20 4:M 6:30 8:M"},     // runs join the gap
        {false, 3, 6, "1:M 5:30 7:M"},              // a whole run goes, equal neighbours join
        {false, 1, 3, "1:20 4:M 6:30 8:M"},         // from the first key
        {false, 6, 8, "1:M 3:20 6:30 8:M"},         // a later run moves back
        {false, 5, 11, "1:M 3:20 5:M"},             // to the end
        {false, 0, 20, "1:M"},                      // clipped to everything
        {false, 5, 5, "1:M 3:20 6:M 8:30 10:M"},    // empty span
    };
    for (const auto& c : cases) {
        tree_t t(1, 11, M);
        t.insert(3, 6, 20);
        t.insert(8, 10, 30);
        if (c.right) {
            t.shift_right(c.a, c.b);
        } else {
            t.shift_left(c.a, c.b);
        }
        EXPECT_EQ(runs(t), c.expected) << (c.right ? "right " : "left ") << c.a << "," << c.b;
    }
}

TEST(FlatSegmentTreeShift, RandomisedAgainstVector) {
    constexpr int lo = 1, hi = 200;
    std::mt19937 rng(77);
    const long long values[] = {M, 0, 1, 2};
    for (int round = 0; round < 30; ++round) {
        tree_t t(lo, hi, M);
        std::vector<long long> model(hi - lo, M);
        for (int step = 0; step < 80; ++step) {
            const int a = lo - 3 + static_cast<int>(rng() % (hi - lo + 6));
            const int len = static_cast<int>(rng() % 30);
            switch (rng() % 3) {
                case 0: {
                    const long long v = values[rng() % 4];
                    t.insert(a, a + len, v);
                    for (int k = std::max(a, lo); k < std::min(a + len, hi); ++k) model[k - lo] = v;
                    break;
                }
                case 1: {
                    t.shift_right(a, len);
                    if (len > 0 && a >= lo && a < hi) {
                        const auto at = model.begin() + (a - lo);
                        model.insert(at, static_cast<std::size_t>(len), M);
                        model.resize(hi - lo);
                    }
                    break;
                }
                default: {
                    t.shift_left(a, a + len);
                    const int s = std::max(a, lo), e = std::min(a + len, hi);
                    if (s < e) {
                        model.erase(model.begin() + (s - lo), model.begin() + (e - lo));
                        model.resize(hi - lo, M);
                    }
                    break;
                }
            }
            check_against(t, model, lo);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(RcHwShift, LinesMoveWithTheirSizes) {
    rc_t r(1, 100);
    r.set_value(5, 5, 300);
    r.set_value(99, 100, 7);
    // Cursor somewhere in the middle before the edit.
    r.locate(10, 1000);
    r.insert_lines(5, 2);
    EXPECT_EQ(r.get_value(5).value, rc_t::default_marker);
    EXPECT_EQ(r.get_value(6).value, rc_t::default_marker);
    EXPECT_EQ(r.get_value(7).value, 300);
    EXPECT_EQ(r.get_value(100).value, rc_t::default_marker);  // 99 and 100 fell off
    EXPECT_EQ(r.cursor_line(), 1);
    EXPECT_EQ(r.get_sum_value(10, 1, 7), 6 * 10 + 300);

    r.remove_lines(2, 1);  // either order
    EXPECT_EQ(r.get_value(5).value, 300);
    EXPECT_EQ(r.get_value(99).value, rc_t::default_marker);
    EXPECT_EQ(r.get_value(100).value, rc_t::default_marker);
    r.set_value(100, 100, 9);
    r.remove_lines(100, 100);
    EXPECT_EQ(r.get_value(100).value, rc_t::default_marker);

    // Outside the lines nothing changes.
    r.insert_lines(101, 3);
    r.insert_lines(0, 3);
    r.remove_lines(0, 4);
    r.remove_lines(99, 101);
    EXPECT_EQ(r.get_value(5).value, 300);
    EXPECT_EQ(r.locate(10, 4 * 10 + 5).line, 5);
}

}  // namespace
