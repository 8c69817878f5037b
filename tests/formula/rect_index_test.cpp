// The spatial index of the formula records, checked against a plain list of
// rectangles under random insertions, removals and searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "mta/formula/rect_index.h"

namespace {

// Drives a rectangle index and a plain vector of extents and ids through the same random steps and
// fails where the two disagree. Each seed gives one run: rectangles are inserted, emptied or
// searched for, and at intervals all of them are shifted down a row in one batch. The index holds
// only values, so the vector keeps the extents needed to find, empty and compare them. A run ends
// by draining both and using the index once more.
struct rix_value {
    int id = 0;  // 0: emptied
};
struct rix_is_live {
    bool operator()(const rix_value& v) const { return v.id != 0; }
};
using rix_index = kiv::mta::formula::rect_index<rix_value, rix_is_live>;
using rix_extent = rix_index::extent_type;

struct rix_entry {
    rix_extent e;
    int id;
};

bool rix_meets(const rix_extent& a, const rix_extent& b) {
    return a.start.d[0] <= b.end.d[0] && b.start.d[0] <= a.end.d[0] && a.start.d[1] <= b.end.d[1] &&
           b.start.d[1] <= a.end.d[1];
}

bool rix_same(const rix_extent& a, const rix_extent& b) {
    return a.start.d[0] == b.start.d[0] && a.start.d[1] == b.start.d[1] && a.end.d[0] == b.end.d[0] &&
           a.end.d[1] == b.end.d[1];
}

// The ids an overlapping search reports (each must come once), sorted.
std::vector<int> rix_found(const rix_index& index, const rix_extent& q) {
    std::vector<int> found;
    index.for_each_overlapping(q, [&](const rix_value& v) { found.push_back(v.id); });
    // The index may report in whatever order it likes. Duplicates are kept, so an id reported
    // twice makes the list longer than the expected one and fails the comparison.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<int> rix_expected(const std::vector<rix_entry>& plain, const rix_extent& q) {
    std::vector<int> expected;
    for (const rix_entry& x : plain) {
        if (rix_meets(x.e, q)) expected.push_back(x.id);
    }
    std::sort(expected.begin(), expected.end());
    return expected;
}

// Rectangles of every shape a sheet holds: cells, short and tall runs,
// blocks, whole columns and rows, the whole sheet.
rix_extent rix_random_extent(std::mt19937& rng, int rows, int cols) {
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int r = pick(1, rows), c = pick(1, cols);
    int h = 1, w = 1;
    // Eight equally likely shapes. The default is reached by 7 alone and gives the whole sheet
    // once in 21 draws, otherwise two cells one above the other.
    switch (pick(0, 7)) {
        case 0: break;
        case 1: h = pick(1, 3); break;
        case 2: h = pick(1, 40); w = pick(1, 3); break;
        case 3: h = pick(1, 300); w = pick(1, 30); break;
        case 4: w = pick(1, 100); break;
        case 5: return rix_extent{{{1, c}}, {{1048576, c + pick(0, 2)}}};
        case 6: return rix_extent{{{r, 1}}, {{r + pick(0, 2), 16384}}};
        default: return pick(0, 20) == 0 ? rix_extent{{{1, 1}}, {{1048576, 16384}}} : rix_extent{{{r, c}}, {{r + 1, c}}};
    }
    // Ends are inclusive, hence the -1: r = 10 with h = 3 covers rows 10..12.
    return rix_extent{{{r, c}}, {{r + h - 1, c + w - 1}}};
}

TEST(RectIndex, SearchesAgreeWithAPlainScanThroughInsertionsAndRemovals) {
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // A small sheet area packs rectangles together; a large one spreads them.
        const int rows = seed % 2 ? 200 : 20000, cols = seed % 2 ? 30 : 500;
        rix_index index;
        std::vector<rix_entry> plain;
        // Ids start at 1 because 0 marks an emptied value.
        int next_id = 1;
        for (int step = 0; step < 6000; ++step) {
            const int op = std::uniform_int_distribution<int>(0, 9)(rng);
            // Batches as row edits make them: every entry goes, then comes back moved.
            if (step % 1500 == 1499) {
                index.begin_batch();
                std::vector<rix_entry> moved;
                // Every entry is emptied before the first one returns. Moving them one at a time
                // could land a cell from row 5 on the one still waiting in row 6.
                for (rix_entry& x : plain) {
                    rix_value* v = index.find(x.e);
                    ASSERT_NE(v, nullptr);
                    v->id = 0;
                    index.killed(x.e);
                    x.e.start.d[0] += 1;
                    x.e.end.d[0] += 1;
                }
                for (const rix_entry& x : plain) {
                    ASSERT_EQ(index.find(x.e), nullptr);
                    index.insert(x.e).id = x.id;
                }
                index.end_batch();
            } else if (op < 5 || plain.empty()) {
                const rix_extent e = rix_random_extent(rng, rows, cols);
                // An extent identifies one entry, so a repeated draw only checks that both sides
                // hold the same id and inserts nothing.
                if (rix_value* v = index.find(e)) {
                    const auto it = std::find_if(plain.begin(), plain.end(),
                                                 [&](const rix_entry& x) { return rix_same(x.e, e); });
                    ASSERT_NE(it, plain.end());
                    EXPECT_EQ(v->id, it->id);
                    continue;
                }
                ASSERT_TRUE(std::none_of(plain.begin(), plain.end(),
                                         [&](const rix_entry& x) { return rix_same(x.e, e); }));
                rix_value& added = index.insert(e);
                EXPECT_EQ(added.id, 0);
                // A new value counts as emptied until it gets its id, so this must come before the
                // next search.
                added.id = next_id;
                plain.push_back({e, next_id++});
            } else if (op < 8) {
                // The branch above takes every step with an empty list, so size() - 1 cannot wrap
                // around here.
                const std::size_t at = std::uniform_int_distribution<std::size_t>(0, plain.size() - 1)(rng);
                rix_value* v = index.find(plain[at].e);
                ASSERT_NE(v, nullptr);
                EXPECT_EQ(v->id, plain[at].id);
                // The id is cleared first, so the value is already dead when killed() is told of
                // its extent.
                v->id = 0;
                index.killed(plain[at].e);
                EXPECT_EQ(index.find(plain[at].e), nullptr);
                plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(at));
            } else {
                const rix_extent q = rix_random_extent(rng, rows, cols);
                ASSERT_EQ(rix_found(index, q), rix_expected(plain, q)) << "step " << step;
            }
            ASSERT_EQ(index.empty(), plain.empty());
        }
        // Emptied one by one in random order (tiles left empty are swept
        // meanwhile), the index holds nothing and starts afresh.
        std::shuffle(plain.begin(), plain.end(), rng);
        while (!plain.empty()) {
            index.find(plain.back().e)->id = 0;
            index.killed(plain.back().e);
            plain.pop_back();
            // Searches run when the remaining count is a multiple of 25, including the final 0,
            // where nothing may be found.
            if (plain.size() % 25 != 0) continue;
            const rix_extent q = rix_random_extent(rng, rows, cols);
            ASSERT_EQ(rix_found(index, q), rix_expected(plain, q));
        }
        EXPECT_TRUE(index.empty());
        int hits = 0;
        index.for_each_overlapping(rix_extent{{{1, 1}}, {{1048576, 16384}}}, [&](const rix_value&) { ++hits; });
        EXPECT_EQ(hits, 0);
        index.insert(rix_extent{{{3, 3}}, {{4, 4}}}).id = 1;
        EXPECT_EQ(index.find(rix_extent{{{3, 3}}, {{4, 4}}})->id, 1);
    }
}

}  // namespace
