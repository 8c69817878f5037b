// The merged areas' index: its point and rectangle queries answer as a scan
// of the areas does, alone and inside the merge manager under merges,
// unmerges and row and column edits.
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "mta/table/utils/merge/merge_point_index.h"

namespace {

using area_t = kiv::mta::merge_point_index::area_t;
using kiv::mta::Table;
using kiv::test::range;

bool holds(const area_t& a, int row, int col) { return a.r1 <= row && row <= a.r2 && a.c1 <= col && col <= a.c2; }

bool overlap(const area_t& a, const area_t& b) {
    return a.r1 <= b.r2 && b.r1 <= a.r2 && a.c1 <= b.c2 && b.c1 <= a.c2;
}

std::string text(const area_t& a) {
    return std::to_string(a.r1) + "," + std::to_string(a.c1) + ":" + std::to_string(a.r2) + "," + std::to_string(a.c2);
}

// Every cell of the grid, and the cells next to each area's corners, find
// the area a scan finds.
void expect_same_as_scan(const kiv::mta::merge_point_index& index, const std::vector<area_t>& areas, int rows,
                         int cols) {
    ASSERT_EQ(index.size(), areas.size());
    auto check = [&](int r, int c) {
        const area_t* expected = nullptr;
        for (const auto& a : areas) {
            if (holds(a, r, c)) expected = &a;
        }
        area_t found{};
        const bool hit = index.find(r, c, found);
        ASSERT_EQ(hit, expected != nullptr) << r << "," << c;
        if (hit) {
            ASSERT_EQ(found, *expected) << r << "," << c << " found " << text(found);
        }
    };
    for (int r = 0; r <= rows + 1; ++r) {
        for (int c = 0; c <= cols + 1; ++c) check(r, c);
    }
    for (const auto& a : areas) {
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) {
                check(a.r1 + dr, a.c1 + dc);
                check(a.r2 + dr, a.c2 + dc);
            }
        }
    }
}

TEST(MergePointIndex, AnswersAsAScanUnderRandomInsertsAndErases) {
    std::mt19937 gen(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    kiv::mta::merge_point_index index;
    std::vector<area_t> areas;
    // A small grid, plus areas far out on the sheet's columns (wide spans
    // reach the upper levels of the tree) and past them.
    constexpr int rows = 40, cols = 40;
    for (int step = 0; step < 600; ++step) {
        if (!areas.empty() && pick(0, 2) == 0) {
            const auto i = static_cast<std::size_t>(pick(0, static_cast<int>(areas.size()) - 1));
            ASSERT_TRUE(index.erase(areas[i]));
            ASSERT_FALSE(index.erase(areas[i]));
            areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            area_t a{};
            switch (pick(0, 3)) {
                case 0: {  // wide
                    const int c1 = pick(1, kiv::max_cols);
                    a = {pick(1, rows), c1, 0, pick(c1, kiv::max_cols)};
                    break;
                }
                case 1:  // reaching past the sheet's columns
                    a = {pick(1, rows), pick(kiv::max_cols - 3, kiv::max_cols), 0, kiv::max_cols + pick(1, 3)};
                    break;
                default: {
                    const int c1 = pick(1, cols);
                    a = {pick(1, rows), c1, 0, std::min(cols, c1 + pick(0, 6))};
                    break;
                }
            }
            a.r2 = std::min(rows, a.r1 + pick(0, 5));
            bool free = true;
            for (const auto& b : areas) free = free && !overlap(a, b);
            if (!free) continue;
            index.insert(a);
            areas.push_back(a);
        }
        if (step % 50 == 0) expect_same_as_scan(index, areas, rows, cols);
    }
    expect_same_as_scan(index, areas, rows, cols);
    // An area not held, or held under other rows, is not erased.
    EXPECT_FALSE(index.erase({rows + 10, 1, rows + 11, 2}));
    index.clear();
    expect_same_as_scan(index, {}, rows, cols);
}

// Rectangle queries answer as a scan: every area meeting the rectangle,
// each once, for rectangles of every size, over areas narrow and wide (up
// to the whole sheet's columns) and past the sheet's columns.
TEST(MergePointIndex, RectangleQueriesAnswerAsAScan) {
    std::mt19937 gen(11);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    const auto by_corner = [](std::vector<area_t> v) {
        std::sort(v.begin(), v.end(), [](const area_t& a, const area_t& b) {
            return std::tie(a.r1, a.c1, a.r2, a.c2) < std::tie(b.r1, b.c1, b.r2, b.c2);
        });
        return v;
    };
    kiv::mta::merge_point_index index;
    std::vector<area_t> areas;
    constexpr int rows = 200;
    while (areas.size() < 400) {
        area_t a{};
        switch (pick(0, 4)) {
            case 0: {  // anywhere on the sheet's columns, up to all of them
                const int c1 = pick(1, kiv::max_cols);
                a = {pick(1, rows), c1, 0, pick(c1, kiv::max_cols)};
                break;
            }
            case 1: a = {pick(1, rows), pick(kiv::max_cols - 3, kiv::max_cols), 0, kiv::max_cols + pick(1, 3)}; break;
            default: {
                const int c1 = pick(1, 60);
                a = {pick(1, rows), c1, 0, c1 + pick(0, 6)};
                break;
            }
        }
        a.r2 = std::min(rows, a.r1 + pick(0, 3));
        if (std::any_of(areas.begin(), areas.end(), [&](const area_t& b) { return overlap(a, b); })) continue;
        index.insert(a);
        areas.push_back(a);
    }
    std::vector<area_t> all;
    index.all(all);
    ASSERT_EQ(by_corner(all), by_corner(areas));
    for (int q = 0; q < 2000; ++q) {
        const int c1 = pick(0, 1) ? pick(1, 70) : pick(1, kiv::max_cols + 2);
        const int c2 = pick(0, 3) ? std::min(kiv::max_cols + 4, c1 + pick(0, 10)) : pick(c1, kiv::max_cols + 4);
        const int r1 = pick(0, rows + 1);
        const area_t rect{r1, c1, r1 + pick(0, q % 10 == 0 ? rows : 5), c2};
        std::vector<area_t> expected, found;
        for (const auto& a : areas)
            if (overlap(a, rect)) expected.push_back(a);
        index.overlapping(rect, found);
        ASSERT_EQ(by_corner(found), by_corner(expected)) << "rectangle " << text(rect);
    }
}

// Long runs of areas over the same few columns (so that a node keeps them
// in many pieces) take random inserts, erases and row moves of whole bands
// or of some of their columns, interleaved, and answer as the list of areas
// moved by hand.
TEST(MergePointIndex, RowMovesOfLongRunsAnswerAsAList) {
    std::mt19937 gen(23);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    kiv::mta::merge_point_index index;
    std::vector<area_t> areas;
    constexpr int rows = 6000;
    const std::pair<int, int> shapes[] = {{1, 2}, {1, 2}, {1, 2}, {1, 1}, {2, 2}, {1, 4}, {3, 4}};
    const std::pair<int, int> bands[] = {{1, kiv::max_cols}, {1, 2}, {1, 4}, {3, 4}, {2, 9}};
    const auto check = [&](const std::string& step) {
        ASSERT_EQ(index.size(), areas.size()) << step;
        area_t b{};
        ASSERT_EQ(index.bounds(b), !areas.empty()) << step;
        area_t expected_bounds = areas.empty() ? area_t{} : areas[0];
        for (const auto& a : areas) {
            expected_bounds = {std::min(expected_bounds.r1, a.r1), std::min(expected_bounds.c1, a.c1),
                               std::max(expected_bounds.r2, a.r2), std::max(expected_bounds.c2, a.c2)};
            area_t found{};
            ASSERT_TRUE(index.find(a.r1, a.c1, found) && found == a) << step << " " << text(a);
            ASSERT_TRUE(index.find(a.r2, a.c2, found) && found == a) << step << " " << text(a);
        }
        if (!areas.empty()) {
            ASSERT_EQ(b, expected_bounds) << step;
        }
        for (int q = 0; q < 20; ++q) {
            const int r1 = pick(0, rows), c1 = pick(1, 4);
            const area_t rect{r1, c1, r1 + pick(0, 40), pick(c1, 5)};
            std::vector<area_t> expected, found;
            for (const auto& a : areas)
                if (overlap(a, rect)) expected.push_back(a);
            index.overlapping(rect, found);
            const auto by_row = [](const area_t& x, const area_t& y) { return std::tie(x.r1, x.c1) < std::tie(y.r1, y.c1); };
            std::sort(expected.begin(), expected.end(), by_row);
            std::sort(found.begin(), found.end(), by_row);
            ASSERT_EQ(found, expected) << step << " rectangle " << text(rect);
        }
    };
    int moves = 0;
    for (int step = 0; step < 8000; ++step) {
        const int op = pick(0, 9);
        if (op <= 3) {
            const auto [c1, c2] = shapes[pick(0, 6)];
            const int r1 = pick(1, rows);
            const area_t a{r1, c1, r1 + pick(0, 2), c2};
            if (std::none_of(areas.begin(), areas.end(), [&](const area_t& b) { return overlap(a, b); })) {
                index.insert(a);
                areas.push_back(a);
            }
        } else if (op == 4 && !areas.empty()) {
            const auto i = static_cast<std::size_t>(pick(0, static_cast<int>(areas.size()) - 1));
            ASSERT_TRUE(index.erase(areas[i]));
            areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            // Only moves the caller would make: no area meeting the band
            // from the row on reaches outside it, and rows moved up land on
            // rows free in the band.
            const auto [c1, c2] = bands[pick(0, 4)];
            const int from = pick(2, rows), count = pick(0, 1) ? pick(1, 5) : -pick(1, 5);
            const area_t block{from, c1, std::numeric_limits<int>::max(), c2};
            const area_t landing{from + count, c1, from - 1, c2};
            const bool allowed = std::all_of(areas.begin(), areas.end(), [&](const area_t& a) {
                const bool in_block = overlap(a, block);
                if (in_block && !(a.r1 >= from && a.c1 >= c1 && a.c2 <= c2)) return false;
                return count > 0 || !overlap(a, landing);
            });
            if (!allowed || from + count < 1) continue;
            index.shift_rows(from, c1, c2, count);
            for (auto& a : areas) {
                if (overlap(a, block)) {
                    a.r1 += count;
                    a.r2 += count;
                }
            }
            ++moves;
        }
        if (step % 200 == 199) check("step " + std::to_string(step));
        if (testing::Test::HasFatalFailure()) return;
    }
    check("the end");
    EXPECT_GT(moves, 1000);
    EXPECT_GT(areas.size(), 1500u);
}

std::vector<area_t> manager_areas(const Table& t) {
    std::vector<area_t> out;
    for (const auto& r : t.get_merge_cell_manager().get_merge_cells()) {
        out.push_back({r.first.row, r.first.col, r.last.row, r.last.col});
    }
    return out;
}

// The manager's point query against a scan of the areas it lists, over
// every cell of a small table.
void expect_point_query_matches_list(const Table& t, const std::string& step) {
    const auto& m = t.get_merge_cell_manager();
    const auto areas = manager_areas(t);
    ASSERT_EQ(areas.size(), m.merge_count()) << step;
    for (int r = 0; r <= t.row_count() + 1; ++r) {
        for (int c = 0; c <= t.col_count() + 1; ++c) {
            const area_t* expected = nullptr;
            for (const auto& a : areas) {
                if (holds(a, r, c)) expected = &a;
            }
            kiv::range_t found;
            const bool hit = m.get_merge(r, c, found);
            ASSERT_EQ(hit, expected != nullptr) << step << " at " << r << "," << c;
            if (hit) {
                ASSERT_EQ(found, range(expected->r1, expected->c1, expected->r2, expected->c2)) << step;
            }
        }
    }
}

TEST(MergePointIndex, PointQueriesStayInStepWithTheListUnderRandomEdits) {
    constexpr int rows = 30, cols = 20;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        Table t(kiv::Rect<long long>{}, rows, cols);
        auto& m = t.get_merge_cell_manager();
        std::mt19937 gen(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
        for (int step = 0; step < 300; ++step) {
            const int op = pick(0, 9);
            std::string what;
            if (op <= 3) {
                const int r1 = pick(1, rows), c1 = pick(1, cols);
                const int r2 = std::min(rows, r1 + pick(0, 4)), c2 = std::min(cols, c1 + pick(0, 4));
                m.merge(range(r1, c1, r2, c2), op == 0);
                what = "merge";
            } else if (op == 4) {
                m.unmerge(pick(1, rows), pick(1, cols));
                what = "unmerge cell";
            } else if (op == 5) {
                const int r1 = pick(1, rows), c1 = pick(1, cols);
                m.unmerge(range(r1, c1, std::min(rows, r1 + pick(0, 8)), std::min(cols, c1 + pick(0, 8))));
                what = "unmerge range";
            } else {
                // Bands either whole or cut, so that some edits are refused.
                const bool whole = pick(0, 1) == 0;
                const int line = pick(1, op <= 7 ? rows : cols);
                const int count = pick(1, 3);
                const int band_end = whole ? (op <= 7 ? cols : rows) : pick(1, op <= 7 ? cols : rows);
                const int band_start = whole ? 1 : pick(1, band_end);
                switch (op) {
                    case 6: m.insert_row(band_start, band_end, line, count); what = "insert rows"; break;
                    case 7: m.delete_row(band_start, band_end, line, std::min(rows, line + count - 1)); what = "delete rows"; break;
                    case 8: m.insert_col(band_start, band_end, line, count); what = "insert columns"; break;
                    default: m.delete_col(band_start, band_end, line, std::min(cols, line + count - 1)); what = "delete columns"; break;
                }
            }
            expect_point_query_matches_list(t, "seed " + std::to_string(seed) + " step " + std::to_string(step) +
                                                   " (" + what + ")");
            if (testing::Test::HasFatalFailure()) return;
        }
        EXPECT_GT(m.merge_count(), 0u);
    }
}

// The set path refuses exactly the covered cells of the areas, wherever
// they moved to.
TEST(MergePointIndex, TheSetPathFollowsMovedAreas) {
    Table t = kiv::test::make_sheet();
    auto& m = t.get_merge_cell_manager();
    ASSERT_TRUE(m.merge(range(2, 2, 3, 4), false));  // B2:D3
    ASSERT_TRUE(m.insert_row(1, kiv::max_cols, 1, 2));   // now B4:D5
    ASSERT_TRUE(m.insert_col(1, kiv::max_rows, 1, 1));   // now C4:E5
    EXPECT_TRUE(t.set_value(3, 3, 1));
    EXPECT_TRUE(t.set_value(4, 3, 1));   // the top-left cell
    EXPECT_FALSE(t.set_value(5, 5, 1));
    EXPECT_FALSE(t.set_value(4, 4, 1));
    EXPECT_TRUE(t.set_value(3, 4, 1));   // where the area was
    ASSERT_TRUE(m.delete_row(1, kiv::max_cols, 1, 1));  // now C3:E4
    EXPECT_FALSE(t.set_value(4, 5, 1));
    EXPECT_TRUE(t.set_value(5, 5, 1));
    ASSERT_TRUE(m.unmerge(4, 4));
    EXPECT_TRUE(t.set_value(4, 5, 1));
}

}  // namespace
