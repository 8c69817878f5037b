// Merged areas under many row and column edits: a grid of areas takes
// random insertions and deletions of rows and columns (across the sheet or
// in a band), merges and unmerges, and after each the sheet holds exactly
// the areas a plain model of the rules gives, refusing the same edits.
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using kiv::mta::Table;
using kiv::test::range;

struct mm_area {
    int r1, c1, r2, c2;
    friend bool operator==(const mm_area&, const mm_area&) = default;
};

bool mm_meets(const mm_area& a, const mm_area& b) { return a.r1 <= b.r2 && b.r1 <= a.r2 && a.c1 <= b.c2 && b.c1 <= a.c2; }
bool mm_inside(const mm_area& a, const mm_area& b) {
    return a.r1 >= b.r1 && a.c1 >= b.c1 && a.r2 <= b.r2 && a.c2 <= b.c2;
}

std::string mm_text(const mm_area& a) {
    return "(" + std::to_string(a.r1) + "," + std::to_string(a.c1) + ":" + std::to_string(a.r2) + "," +
           std::to_string(a.c2) + ")";
}

// The model: the areas, and the rules of merges and edits.
struct mm_model {
    int rows, cols;
    std::vector<mm_area> areas;

    std::vector<mm_area> sorted() const {
        std::vector<mm_area> v = areas;
        std::sort(v.begin(), v.end(), [](const mm_area& a, const mm_area& b) { return std::tie(a.r1, a.c1) < std::tie(b.r1, b.c1); });
        return v;
    }

    // A range containing an area is refused; areas it crosses are replaced.
    bool merge(const mm_area& m) {
        if (m.r1 == m.r2 && m.c1 == m.c2) return true;
        for (const mm_area& a : areas)
            if (mm_meets(a, m) && mm_inside(a, m)) return false;
        std::erase_if(areas, [&](const mm_area& a) { return mm_meets(a, m); });
        areas.push_back(m);
        return true;
    }

    bool unmerge_cell(int row, int col) {
        return std::erase_if(areas, [&](const mm_area& a) { return mm_meets(a, {row, col, row, col}); }) != 0;
    }

    // An edit along rows (or columns): lines from `first` on within the band
    // move; an area meeting them must lie wholly among them.
    bool edit(bool row_edit, bool insert, int band_a, int band_b, int first, int last) {
        const int count = last - first + 1;
        const int limit = row_edit ? rows : cols;
        const mm_area block = row_edit ? mm_area{first, band_a, rows, band_b} : mm_area{band_a, first, band_b, cols};
        for (const mm_area& a : areas) {
            if (!mm_meets(a, block)) continue;
            if (!mm_inside(a, block)) return false;
            if (insert && (row_edit ? a.r2 : a.c2) + count > limit) return false;
        }
        std::vector<mm_area> out;
        for (mm_area a : areas) {
            if (!mm_meets(a, block)) {
                out.push_back(a);
                continue;
            }
            int& lo = row_edit ? a.r1 : a.c1;
            int& hi = row_edit ? a.r2 : a.c2;
            if (insert) {
                lo += count;
                hi += count;
            } else {
                if (hi <= last) continue;
                lo = lo > last ? lo - count : first;
                hi -= count;
                if (a.r1 == a.r2 && a.c1 == a.c2) continue;
            }
            out.push_back(a);
        }
        areas = std::move(out);
        return true;
    }
};

void mm_expect_same(const Table& t, const mm_model& model, const std::string& step, bool every_index) {
    const auto& m = t.get_merge_cell_manager();
    const std::vector<mm_area> expected = model.sorted();
    ASSERT_EQ(m.merge_count(), expected.size()) << step;
    const std::vector<kiv::range_t> held = m.get_merge_cells();
    ASSERT_EQ(held.size(), expected.size()) << step;
    for (std::size_t i = 0; i < held.size(); ++i) {
        const mm_area& a = expected[i];
        ASSERT_EQ(held[i], range(a.r1, a.c1, a.r2, a.c2)) << step << ": area " << i << " should be " << mm_text(a);
    }
    // The bounds hold every area (the cell table's quick test before its
    // point query).
    kiv::range_t bounds;
    ASSERT_EQ(m.get_bounds(bounds), !expected.empty()) << step;
    for (const mm_area& a : expected) {
        ASSERT_TRUE(bounds.first.row <= a.r1 && bounds.first.col <= a.c1 && a.r2 <= bounds.last.row &&
                    a.c2 <= bounds.last.col)
            << step << mm_text(a);
    }
    // The point queries at each area's corners and just outside them.
    for (const mm_area& a : expected) {
        kiv::range_t found;
        ASSERT_TRUE(m.get_merge(a.r2, a.c2, found) && found == range(a.r1, a.c1, a.r2, a.c2)) << step << mm_text(a);
        ASSERT_TRUE(m.get_merge(a.r1, a.c1, found)) << step << mm_text(a);
        if (a.r1 > 1 && m.get_merge(a.r1 - 1, a.c1, found)) {
            ASSERT_NE(found, range(a.r1, a.c1, a.r2, a.c2)) << step;
        }
    }
    if (!every_index) return;
    for (std::size_t i = 0; i < held.size(); ++i) {
        kiv::range_t r;
        ASSERT_TRUE(m.merged_range(static_cast<int>(i), r)) << step;
        ASSERT_EQ(r, held[i]) << step;
    }
}

// A grid of areas of a few shapes over the first two thirds of a table of
// rows x cols, every `spacing_r` rows and `spacing_c` columns (the rest
// leaves room for insertions), then `edits` random steps checked after every
// `check_every`-th one and the last.
void mm_random_edits(int rows, int cols, int spacing_r, int spacing_c, int edits, int check_every, unsigned seed) {
    Table t(kiv::Rect<long long>{}, rows, cols);
    auto& m = t.get_merge_cell_manager();
    std::mt19937 gen(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    mm_model model{rows, cols, {}};
    for (int r = 1; r + 1 <= rows * 2 / 3; r += spacing_r) {
        for (int c = 1; c + 2 <= cols * 2 / 3; c += spacing_c) {
            const int shape = pick(0, 3);
            const mm_area a{r, c, r + (shape >= 1 ? 1 : 0), c + (shape == 1 ? 0 : shape == 3 ? 2 : 1)};
            ASSERT_TRUE(m.merge(range(a.r1, a.c1, a.r2, a.c2), true));
            ASSERT_TRUE(model.merge(a));
        }
    }
    mm_expect_same(t, model, "the grid", true);
    int refused = 0;
    for (int step = 0; step < edits; ++step) {
        const int op = pick(0, 11);
        std::string what;
        bool done = false, expected = false;
        if (op == 0) {
            const int r1 = pick(1, rows - 1), c1 = pick(1, cols - 1);
            const mm_area a{r1, c1, std::min(rows, r1 + pick(0, 4)), std::min(cols, c1 + pick(0, 4))};
            what = "merge " + mm_text(a);
            done = m.merge(range(a.r1, a.c1, a.r2, a.c2), true);
            expected = model.merge(a);
        } else if (op == 1) {
            const int row = pick(1, rows), col = pick(1, cols);
            what = "unmerge at " + std::to_string(row) + "," + std::to_string(col);
            done = m.unmerge(row, col);
            expected = model.unmerge_cell(row, col);
        } else {
            const bool row_edit = op % 2 == 0, insert = op % 4 < 2;
            const int lines = row_edit ? rows : cols, across = row_edit ? cols : rows;
            // Across the sheet most of the time, else in a band (often refused).
            int band_a = 1, band_b = across;
            if (pick(0, 2) == 0) {
                band_a = pick(1, across);
                band_b = pick(band_a, across);
            }
            const int first = pick(1, lines), last = std::min(lines, first + pick(0, 2));
            what = std::string(insert ? "insert " : "delete ") + (row_edit ? "rows " : "columns ") +
                   std::to_string(first) + ".." + std::to_string(last) + " in band " + std::to_string(band_a) + ".." +
                   std::to_string(band_b);
            const int count = last - first + 1;
            if (row_edit)
                done = insert ? t.insert_row(band_a, band_b, first, count) : t.delete_row(band_a, band_b, first, last);
            else
                done = insert ? t.insert_col(band_a, band_b, first, count) : t.delete_col(band_a, band_b, first, last);
            expected = model.edit(row_edit, insert, band_a, band_b, first, last);
            refused += done ? 0 : 1;
        }
        const std::string step_text = "step " + std::to_string(step) + ": " + what;
        ASSERT_EQ(done, expected) << step_text << " (" << kiv::test::last_message() << ")";
        if (step % check_every == check_every - 1 || step + 1 == edits)
            mm_expect_same(t, model, step_text, step + 1 == edits);
        if (testing::Test::HasFatalFailure()) return;
    }
    // Both kinds of answer were seen.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, edits / 2);
    EXPECT_GT(m.merge_count(), 0u);
}

TEST(MergeModel, AGridOfAreasFollowsRandomEdits) { mm_random_edits(120, 80, 3, 4, 100, 1, 49); }

// Under AddressSanitizer (an unoptimised build) a quarter of the grid, about
// 2,500 areas, keeps the test to a second or two.
#if defined(__SANITIZE_ADDRESS__)
constexpr int mm_large_rows = 300, mm_large_cols = 225;
#else
constexpr int mm_large_rows = 600, mm_large_cols = 450;
#endif

TEST(MergeModel, TenThousandAreasFollowRandomEdits) {
    mm_random_edits(mm_large_rows, mm_large_cols, 3, 4, 100, 10, 4949);
}

// Hundreds of areas over the same few columns, stacked down a tall sheet:
// row edits move long runs of them at once, in bands that take all of the
// stack's columns or only some.
TEST(MergeModel, ATallStackOfAreasFollowsRandomEdits) { mm_random_edits(3000, 8, 3, 4, 200, 5, 77); }

}  // namespace
