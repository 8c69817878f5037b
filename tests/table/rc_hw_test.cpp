/*
 * Checks how line sizes are stored as runs of equal values and how a coordinate is turned into a
 * line. The lower level is a tree over half-open key ranges, searched run by run or through an
 * index that a lookup builds and an insert makes invalid. On top of it, `rc_hw` takes inclusive
 * line ranges, marks lines without a size of their own, and gets the default size with each sum or
 * walk. Its cursor stays where the last walk ended, so tests repeat a question from different
 * cursors. The random tests compare both levels with plain vectors.
 */
#include "mta/table/style/rc/flat_segment_tree.h"
#include "mta/table/style/rc/rc_hw.h"
#include "table/rc_util.h"

#include "common/include/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using tree_t = dsst::flat_segment_tree;
using rc_t = kiv::mta::rc_hw<int, long long>;
using line_t = rc_t::line_t;
using table_test::M;
constexpr long long row_h = 190500;  // 15 points

using table_test::runs;

// Only `general_error` is turned into text; another exception escapes and fails the test. The
// fixed text for no throw matches none of the expected messages, so a missing throw shows up as a
// difference.
template <typename F>
std::string thrown_text(F&& f) {
    try {
        f();
    } catch (const kiv::general_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST(FlatSegmentTree, InsertCases) {
    // `start` is inclusive and `end` exclusive; `changed` is the expected answer to whether the
    // step altered a key.
    struct step_t { int start, end; long long value; bool changed; };
    struct case_t { std::vector<step_t> steps; const char* expected; };
    // The expected text lists each run as start:value. Inserting 20 over 3..6 gives "1:M 3:20
    // 6:M": keys 3, 4 and 5 hold 20, and M resumes at 6.
    const case_t cases[] = {
        {{{3, 6, 20, true}}, "1:M 3:20 6:M"},
        {{{3, 6, 20, true}, {6, 7, 20, true}}, "1:M 3:20 7:M"},               // extends the run
        {{{3, 6, 20, true}, {1, 3, 20, true}}, "1:20 6:M"},                   // joins from the front
        {{{3, 6, 20, true}, {4, 5, 20, false}}, "1:M 3:20 6:M"},              // inside an equal run
        {{{3, 6, 20, true}, {6, 7, 30, true}, {6, 7, 20, true}}, "1:M 3:20 7:M"},  // back to a neighbour
        {{{2, 4, 5, true}, {6, 8, 5, true}, {4, 6, 5, true}}, "1:M 2:5 8:M"},  // fills the gap
        {{{2, 4, 5, true}, {6, 8, 7, true}, {3, 7, 9, true}}, "1:M 2:5 3:9 7:7 8:M"},  // across runs
        {{{-5, 3, 1, true}, {9, 50, 2, true}}, "1:1 3:M 9:2"},                // clipped at both ends
        {{{1, 11, 4, true}}, "1:4"},                                          // the whole range
        {{{5, 5, 4, false}, {20, 30, 4, false}, {6, 2, 4, false}}, "1:M"},    // empty spans
    };
    for (const auto& c : cases) {
        tree_t t(1, 11, M);
        std::string trace;
        for (const auto& s : c.steps) {
            auto [pos, changed] = t.insert(s.start, s.end, s.value);
            EXPECT_EQ(changed, s.changed) << s.start << ".." << s.end << " in " << c.expected;
            if (pos != t.end()) {
                // A span may start before the first key, so -5 is raised to 1 before asking
                // whether the returned run holds it.
                const int k = std::max(s.start, 1);
                EXPECT_TRUE(pos.key() <= k && k < pos.end_key()) << "returned run does not hold the start";
            }
        }
        const std::string got = runs(t);
        EXPECT_EQ(got, c.expected);
        // Each run has one leaf and a closing leaf marks the end, so "1:M" with its single colon
        // counts two leaves.
        EXPECT_EQ(t.leaf_size(), static_cast<std::size_t>(std::count(got.begin(), got.end(), ':') + 1));
    }
}

TEST(FlatSegmentTree, SearchOutsideAndIndexCounts) {
    tree_t t(1, 101, M);
    // The end key is exclusive: keys 1 to 100 can be found, while 0 and 101 report false in the
    // second member.
    EXPECT_FALSE(t.search({}, 0).second);
    EXPECT_FALSE(t.search_tree({}, 101).second);
    EXPECT_EQ(t.search_tree({}, 100).first.value(), M);
    EXPECT_TRUE(t.is_tree_valid());  // built by the lookup
    t.insert(10, 20, 3);
    EXPECT_FALSE(t.is_tree_valid());
    EXPECT_THROW(tree_t(5, 5, 0), kiv::general_error);

    // Every level pairs the nodes below it, rounding up, until one root is left. Nine leaves need
    // 5 + 3 + 2 + 1 = 11 nodes; eight need only 4 + 2 + 1 = 7.
    const std::pair<std::size_t, std::size_t> counts[] = {{2, 1}, {3, 3}, {4, 3}, {5, 6}, {8, 7}, {9, 11}};
    for (auto [leaves, nonleaf] : counts) EXPECT_EQ(dsst::__st::tree_builder::nonleaf_count(leaves), nonleaf) << leaves;
    // A store that is not reserved in full is refused rather than reallocated under the nodes.
    std::vector<dsst::__st::nonleaf_node> store;
    // Three leaves need 2 + 1 = 3 index nodes, more than the one reserved here.
    store.reserve(1);
    dsst::__st::node a, b, c;
    a.key = 1, b.key = 2, c.key = 3;
    a.next = &b, b.prev = &a, b.next = &c, c.prev = &b;
    EXPECT_EQ(dsst::__st::tree_builder::build(&a, 3, store), nullptr);
}

// Random inserts against a plain vector: runs stay merged, and every lookup
// (linear, through the index, with good, stale-free and no hints) agrees.
TEST(FlatSegmentTree, RandomisedAgainstVector) {
    constexpr int lo = 1, hi = 300;
    std::mt19937 rng(2024);
    // With so few values, neighbouring spans often get the same one, which exercises the joining
    // of runs.
    const long long values[] = {M, 0, 1, 2, 190500};
    for (int round = 0; round < 20; ++round) {
        tree_t t(lo, hi, M);
        std::vector<long long> model(hi - lo, M);
        tree_t::const_iterator hint;
        for (int step = 0; step < 60; ++step) {
            // Starts run from -4 to 304 around the valid keys 1 to 299, and lengths from 0 to 39,
            // so clipped, outside and empty spans all occur.
            const int a = lo - 5 + static_cast<int>(rng() % (hi - lo + 10));
            const int b = a + static_cast<int>(rng() % 40);
            const long long v = values[rng() % 5];
            auto [pos, changed] = t.insert(rng() % 2 ? hint : tree_t::const_iterator(), a, b, v);
            bool model_changed = false;
            for (int k = std::max(a, lo); k < std::min(b, hi); ++k) {
                model_changed |= model[k - lo] != v;
                model[k - lo] = v;
            }
            ASSERT_EQ(changed, model_changed);
            // The old hint may point into a run that this insert joined or overwrote, so it is
            // replaced by the returned run when there is one.
            if (pos != t.end()) hint = pos;

            // Counting starts at 1 for the closing leaf, which the loop never visits.
            std::size_t leaves = 1;
            for (auto it = t.begin(); it != t.end(); ++it, ++leaves) {
                auto next = it;
                ++next;
                ASSERT_LT(it.key(), it.end_key());
                if (next != t.end()) {
                    ASSERT_NE(it.value(), next.value()) << runs(t);
                }
            }
            ASSERT_EQ(t.leaf_size(), leaves);

            for (int q = 0; q < 30; ++q) {
                const int k = lo + static_cast<int>(rng() % (hi - lo));
                // Testing q by 2 and by 3 gives every mix of hints: at q = 0 neither search has
                // one, at 1 both do, at 2 only the index search and at 3 only the linear one.
                const auto lin = t.search(q % 2 ? hint : tree_t::const_iterator(), k);
                const auto idx = t.search_tree(q % 3 ? hint : tree_t::const_iterator(), k);
                ASSERT_TRUE(lin.second && idx.second);
                ASSERT_EQ(lin.first, idx.first) << "key " << k;
                ASSERT_EQ(idx.first.value(), model[k - lo]) << "key " << k;
                ASSERT_TRUE(idx.first.key() <= k && k < idx.first.end_key());
                hint = idx.first;
            }
        }
    }
}

TEST(RcHw, SumsOverTheKeyRange) {
    rc_t rows(1, 1048576);
    EXPECT_EQ(rows.get_sum_value(row_h, 1, 1048576), 1048576LL * row_h);
    // A reversed range is empty and sums to 0, while a range with an end outside the lines throws.
    EXPECT_EQ(rows.get_sum_value(row_h, 5, 4), 0);
    for (auto [a, b] : {std::pair{0, 1}, {1, 1048577}, {1048577, 1048577}, {-3, -1}})
        EXPECT_EQ(thrown_text([&] { rows.get_sum_value(row_h, a, b); }), "Key out of range.") << a << ".." << b;

    rows.set_value(3, 5, 254000);
    EXPECT_EQ(rows.get_sum_value(row_h, 3, 5), 3 * 254000);
    // Rows 3 to 5 inclusive have their own size, which leaves 10 - 3 = 7 rows at the default.
    EXPECT_EQ(rows.get_sum_value(row_h, 1, 10), 7 * row_h + 3 * 254000);
    EXPECT_EQ(rows.get_sum_value(row_h, 4, 4), 254000);
}

TEST(RcHw, SumSaturates) {
    rc_t lines(1, 100);
    EXPECT_EQ(lines.get_sum_value(INT64_MAX / 50, 1, 100), INT64_MAX);      // the default alone
    lines.set_value(10, 20, INT64_MAX / 4);
    EXPECT_EQ(lines.get_sum_value(1, 1, 100), INT64_MAX);
    // Five lines of a quarter of the maximum exceed it, so the product of one run must be capped;
    // the three lines asked for next still fit and are exact.
    EXPECT_EQ(lines.get_sum_value(1, 10, 14), INT64_MAX);                  // one run overflows
    EXPECT_EQ(lines.get_sum_value(1, 10, 12), INT64_MAX / 4 * 3);
    lines.set_value(10, 20, INT64_MIN / 4);
    // The total is about 2.75 times INT64_MIN, so the answer is exactly the minimum; the 80 lines
    // of size 1 after the run must not lift it.
    EXPECT_EQ(lines.get_sum_value(1, 1, 100), INT64_MIN);
}

TEST(RcHw, ValuesAndMerging) {
    rc_t rows(1, 1048576);
    EXPECT_EQ(rows.get_value(7).value, M);
    EXPECT_TRUE(rows.get_value(7).found);
    EXPECT_FALSE(rows.get_value(0).found);
    EXPECT_FALSE(rows.get_value(1048577).found);
    EXPECT_TRUE(rows.get_value(1048576).found);

    EXPECT_TRUE(rows.set_value(3, 5, 254000));
    // Three runs, starting at 1, 3 and 6, and the closing leaf make 4. Giving row 6 another size
    // splits off a fifth, and giving it its neighbour's size joins them again.
    EXPECT_EQ(rows.tree().leaf_size(), 4u);
    EXPECT_TRUE(rows.set_value(6, 6, 381000));
    EXPECT_EQ(rows.tree().leaf_size(), 5u);
    EXPECT_TRUE(rows.set_value(6, 6, 254000));  // back to its neighbour's size
    EXPECT_EQ(rows.tree().leaf_size(), 4u);
    EXPECT_FALSE(rows.set_value(4, 4, 254000));
    EXPECT_EQ(rows.get_value(6).value, 254000);
    EXPECT_EQ(rows.get_value(7).value, M);
    EXPECT_TRUE(rows.set_value(3, 6, rc_t::default_marker));  // all back to the default
    EXPECT_EQ(rows.tree().leaf_size(), 2u);
    EXPECT_FALSE(rows.set_value(5, 4, 1));
    // As an exclusive end, INT_MAX + 1 would overflow, so such a last line has to be clipped
    // first.
    EXPECT_TRUE(rows.set_value(1048576, INT_MAX, 7));  // clipped to the last line
    EXPECT_EQ(rows.get_value(1048576).value, 7);
    // The key after the last line must be representable too, so INT_MAX itself is refused as a
    // last line.
    EXPECT_EQ(thrown_text([] { rc_t(1, INT_MAX); }), "Key out of range.");
    EXPECT_EQ(thrown_text([] { rc_t(5, 4); }), "Key out of range.");
}

TEST(RcHw, DefaultSpans) {
    rc_t cols(1, 16384);
    EXPECT_TRUE(cols.all_default(1, 16384));
    cols.set_value(2, 2, 914400);
    EXPECT_FALSE(cols.all_default(1, 3));
    EXPECT_TRUE(cols.all_default(5, 3));
    EXPECT_FALSE(cols.all_default(0, 1));   // not a column
    EXPECT_TRUE(cols.any_default(3, 1));
    EXPECT_FALSE(cols.any_default(2, 2));
    // The two questions treat a line outside the range differently: `all_default` answers false,
    // `any_default` throws.
    EXPECT_EQ(thrown_text([&] { cols.any_default(0, 2); }), "Key out of range.");
}

TEST(RcHw, WalkOverDefaultRows) {
    rc_t rows(1, 1048576);
    // The answer is the line, its start and its size: one and a half rows down lies in row 2,
    // which starts at `row_h`.
    EXPECT_EQ(rows.locate(row_h, row_h * 3 / 2), (line_t{2, row_h, row_h}));
    EXPECT_EQ(rows.cursor_line(), 2);
    EXPECT_EQ(rows.cursor_start(), row_h);
    EXPECT_EQ(rows.locate(row_h, row_h), (line_t{2, row_h, row_h}));  // on the boundary
    EXPECT_EQ(rows.locate(row_h, 0), (line_t{1, 0, row_h}));
    EXPECT_EQ(rows.locate(row_h, -row_h * 3 / 2), (line_t{2, row_h, row_h}));  // by absolute value
    EXPECT_EQ(rows.locate(row_h, 1000 * row_h + 5), (line_t{1001, 1000 * row_h, row_h}));
    EXPECT_EQ(rows.locate(row_h, row_h * 3 / 2), (line_t{2, row_h, row_h}));  // walking back
    // Past the last row: the last row.
    EXPECT_EQ(rows.locate(row_h, INT64_MIN), (line_t{1048576, 1048575 * row_h, row_h}));
    // From the last row the walk must come all the way back to row 1, with the start returning to
    // exactly 0.
    EXPECT_EQ(rows.locate(row_h, 5), (line_t{1, 0, row_h}));
    // A change of sizes puts the cursor back at the top.
    rows.locate(row_h, 50 * row_h);
    rows.set_value(2, 2, 2 * row_h);
    // The cursor's start was summed from the old sizes, so keeping it after the change would shift
    // every later answer. With row 2 doubled, row 3 starts at 3 * `row_h`.
    EXPECT_EQ(rows.cursor_line(), 1);
    EXPECT_EQ(rows.cursor_start(), 0);
    EXPECT_EQ(rows.locate(row_h, 3 * row_h), (line_t{3, 3 * row_h, row_h}));
}

TEST(RcHw, ZeroSizeLinesCoverNothing) {
    rc_t rows(1, 100);
    // Rows 2 and 3 take no space, so row 1 ends and row 4 starts at the same coordinate, `row_h`,
    // and row 4 must be the answer there.
    rows.set_value(2, 3, 0);
    for (long long from : {0LL, 50 * row_h}) {  // from the top and walking back
        rows.locate(row_h, from);
        EXPECT_EQ(rows.locate(row_h, row_h), (line_t{4, row_h, row_h})) << from;
        rows.locate(row_h, from);
        EXPECT_EQ(rows.locate(row_h, row_h - 1), (line_t{1, 0, row_h})) << from;
    }
    // The cursor on a zero-size line, asked for its own start.
    rows.traversed_forward_(row_h, row_h);
    EXPECT_EQ(rows.locate(row_h, row_h), (line_t{4, row_h, row_h}));

    // Every line at size 0, or negative sizes: no division by zero, no endless walk.
    rc_t flat(1, 50);
    // No line covers a coordinate when all sizes are 0, so the walk ends at the last line.
    EXPECT_EQ(flat.locate(0, 12345), (line_t{50, 0, 0}));
    EXPECT_EQ(flat.locate(0, 0), (line_t{50, 0, 0}));
    flat.set_value(1, 50, -row_h);
    EXPECT_EQ(flat.locate(row_h, 77), (line_t{50, 0, 0}));
    flat.set_value(10, 10, row_h);
    EXPECT_EQ(flat.locate(row_h, 77), (line_t{10, 0, row_h}));
}

// The walk against a plain layout of random sizes (zeros among them), with
// coordinates asked in random order so that both walks run from all sorts
// of cursors.
TEST(RcHw, RandomisedWalkAgainstLayout) {
    constexpr int n = 60;
    std::mt19937 rng(7);
    const long long sizes[] = {M, 0, 1, 7, row_h};
    for (int round = 0; round < 30; ++round) {
        rc_t lines(1, n);
        std::vector<long long> model(n + 1, M);
        // Every fifth round has a default of 0, so all lines without a size of their own vanish
        // from the layout.
        const long long def = round % 5 == 0 ? 0 : 3 + round;
        for (int s = 0; s < 12; ++s) {
            const int a = 1 + static_cast<int>(rng() % n);
            const int b = std::min(n, a + static_cast<int>(rng() % 8));
            const long long v = sizes[rng() % 5];
            lines.set_value(a, b, v);
            for (int k = a; k <= b; ++k) model[k] = v;
        }
        std::vector<long long> start(n + 2, 0);
        // Each start is the sum of the sizes before it; `start[n + 1]` is the total height.
        for (int k = 1; k <= n; ++k) start[k + 1] = start[k] + (model[k] == M ? def : model[k]);
        for (int q = 0; q < 200; ++q) {
            // Coordinates reach up to 19 past the total, where the expected answer is the last
            // line set up below.
            const long long y = static_cast<long long>(rng() % static_cast<unsigned>(start[n + 1] + 20));
            line_t want{n, start[n], model[n] == M ? def : model[n]};
            for (int k = 1; k <= n; ++k) {
                const long long size = model[k] == M ? def : model[k];
                if (size > 0 && start[k] <= y && y < start[k] + size) {
                    want = {k, start[k], size};
                    break;
                }
            }
            ASSERT_EQ(lines.locate(def, y), want) << "y " << y << " round " << round;
            ASSERT_EQ(lines.cursor_line(), want.line);
            // The tree setting changes every 50 questions, on at 0 and 100 and off at 50 and 150,
            // so each round checks both ways without moving the cursor back.
            if (q % 50 == 0) lines.set_use_tree(q % 100 == 0);
        }
    }
}

}  // namespace
