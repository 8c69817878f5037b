// An index of merged areas: which area, if any, holds a cell, and which
// areas meet a rectangle. The areas never overlap. It is a segment tree over
// the sheet's columns: an area sits in the few nodes its column span splits
// into, and the areas of one node all share that node's columns, so their
// rows never overlap and a node keeps them ordered by first row. A point
// query walks the cell's column from its leaf to the root, visiting only the
// nodes that hold areas; a rectangle's query visits, on each level holding
// areas, the nodes over its columns that hold areas, found word by word in
// a bitmap, and in each the run of areas over its rows. Every operation
// ends after a number of steps bounded by the nodes and areas it visits.
// A node keeps its areas in chunks of a few dozen, each chunk's rows
// counted from an offset of its own, so that moving every area of a band of
// columns from a row on down (or up) changes the areas of one chunk per
// node and the offsets of the chunks after it.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <unordered_map>
#include <vector>

#include "common/include/coord.h"

namespace kiv::mta {

class merge_point_index {
public:
    // An area: rows r1..r2, columns c1..c2, r1 <= r2 and c1 <= c2.
    struct area_t {
        int r1, c1, r2, c2;
        bool operator==(const area_t&) const = default;
    };

    // Adds an area that overlaps none held.
    void insert(const area_t& area);
    // Removes the area; false (nothing changed) when it is not held.
    bool erase(const area_t& area);
    // The area holding the cell into `out`; false when none does.
    bool find(int row, int col, area_t& out) const;
    // Calls f(area) for every area meeting the rectangle (borders included),
    // each once, until f answers false; false when it did.
    template <typename F>
    bool for_each_overlapping(const area_t& rect, F&& f) const;
    // Appends every area meeting the rectangle to `out`, each once.
    void overlapping(const area_t& rect, std::vector<area_t>& out) const;
    // Appends every area to `out`, each once.
    void all(std::vector<area_t>& out) const;
    // Moves every area lying in columns c1..c2 that begins at row `from` or
    // after it by `count` rows (up when negative). The caller sees to it
    // that no area meeting those rows and columns reaches outside them, and
    // that the moved areas meet none of those left in place.
    void shift_rows(int from, int c1, int c2, int count);
    // The smallest range holding every area, into `out`; false when there is
    // none. Costs a step per node holding areas.
    bool bounds(area_t& out) const;
    void clear();
    std::size_t size() const { return size_; }

private:
    static constexpr int leaf_count = max_cols;  // a power of two
    static constexpr int level_count = 15;       // leaves are level 0, the root level 14
    static_assert(leaf_count == 1 << (level_count - 1));

    // The areas of one node: they never share a row, so first rows order
    // them and order their last rows too.
    class row_run {
    public:
        void insert(const area_t& area);
        bool erase(const area_t& area);
        bool empty() const { return chunks_.empty(); }
        // The area holding the row into `out`; false when none does.
        bool find(int row, area_t& out) const;
        // Calls f(area) for every area meeting rows first..last, in order,
        // until f answers false; false when it did.
        template <typename F>
        bool for_each_over(int first, int last, F&& f) const;
        // Moves every area beginning at `row` or after it by `count` rows.
        void shift_from(int row, int count);
        area_t front() const { return chunks_.front().at(0); }
        area_t back() const { return chunks_.back().at(chunks_.back().items.size() - 1); }

    private:
        // Areas as stored: their rows less `shift`.
        struct chunk {
            int shift = 0;
            std::vector<area_t> items;
            area_t at(std::size_t i) const {
                area_t a = items[i];
                a.r1 += shift;
                a.r2 += shift;
                return a;
            }
            int first_row(std::size_t i) const { return items[i].r1 + shift; }
        };
        static constexpr std::size_t chunk_max = 128;  // a full chunk splits in two
        // The chunk and place of the first area beginning after `row`; the
        // place is inside its chunk, or the chunk is one past the last.
        std::pair<std::size_t, std::size_t> after__(int row) const;
        std::vector<chunk> chunks_;
    };

    using node_list = std::array<std::uint32_t, 2 * level_count>;
    static int nodes_of__(const area_t& area, node_list& out);
    static int level_of__(std::uint32_t node);
    bool occupied__(std::uint32_t node) const { return (occupied_[node >> 6] >> (node & 63)) & 1; }
    // Calls f(run, first, last) for each node holding areas over columns
    // c1..c2 (within the sheet), level by level, with the first and last
    // column of the node; stops when f answers false, and then answers false.
    template <typename Self, typename F>
    static bool for_each_node__(Self& self, int c1, int c2, F&& f);

    std::unordered_map<std::uint32_t, row_run> nodes_;
    std::vector<std::uint64_t> occupied_;           // one bit per node holding areas
    std::array<std::size_t, level_count> per_level_{};  // entries per level
    unsigned level_mask_ = 0;                        // levels with entries
    std::vector<area_t> outside_;                   // areas reaching past the sheet's columns
    std::size_t size_ = 0;
};

template <typename F>
bool merge_point_index::row_run::for_each_over(int first, int last, F&& f) const {
    // The last area beginning at `first` or before it, when it reaches
    // `first`, then those beginning after it up to `last`.
    auto [c, i] = after__(first);
    if (i > 0) {
        if (chunks_[c].at(i - 1).r2 >= first) --i;
    } else if (c > 0 && chunks_[c - 1].at(chunks_[c - 1].items.size() - 1).r2 >= first) {
        --c;
        i = chunks_[c].items.size() - 1;
    }
    for (; c < chunks_.size(); ++c, i = 0) {
        const chunk& k = chunks_[c];
        for (; i < k.items.size(); ++i) {
            const area_t a = k.at(i);
            if (a.r1 > last) return true;
            if (!f(a)) return false;
        }
    }
    return true;
}

template <typename Self, typename F>
bool merge_point_index::for_each_node__(Self& self, int c1, int c2, F&& f) {
    for (unsigned mask = self.level_mask_; mask != 0; mask &= mask - 1) {
        const int level = std::countr_zero(mask);
        // The nodes of this level over columns c1..c2 are a run of indexes.
        const std::uint32_t lo = static_cast<std::uint32_t>(leaf_count + c1 - 1) >> level;
        const std::uint32_t hi = static_cast<std::uint32_t>(leaf_count + c2 - 1) >> level;
        for (std::uint32_t word = lo >> 6; word <= hi >> 6; ++word) {
            std::uint64_t bits = self.occupied_[word];
            if (word == lo >> 6) bits &= ~std::uint64_t{0} << (lo & 63);
            if (word == hi >> 6 && (hi & 63) != 63) bits &= (std::uint64_t{1} << ((hi & 63) + 1)) - 1;
            for (; bits != 0; bits &= bits - 1) {
                const std::uint32_t node = (word << 6) | static_cast<std::uint32_t>(std::countr_zero(bits));
                const int first = static_cast<int>((node << level) - leaf_count) + 1;
                const int last = first + (1 << level) - 1;
                if (!f(self.nodes_.find(node)->second, first, last)) return false;
            }
        }
    }
    return true;
}

template <typename F>
bool merge_point_index::for_each_overlapping(const area_t& rect, F&& f) const {
    const int c1 = std::max(rect.c1, 1), c2 = std::min(rect.c2, leaf_count);
    if (size_ != outside_.size() && c1 <= c2 && rect.r1 <= rect.r2) {
        const bool go_on = for_each_node__(*this, c1, c2, [&](const row_run& run, int first, int last) {
            return run.for_each_over(rect.r1, rect.r2, [&](const area_t& a) {
                // An area sits in several nodes: it is reported by the one
                // holding the first of its columns the rectangle meets.
                const int met = std::max(a.c1, c1);
                return met < first || met > last || f(a);
            });
        });
        if (!go_on) return false;
    }
    for (const area_t& a : outside_) {
        if (a.r1 <= rect.r2 && rect.r1 <= a.r2 && a.c1 <= rect.c2 && rect.c1 <= a.c2 && !f(a)) return false;
    }
    return true;
}

}  // namespace kiv::mta
