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
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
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
    // Appends every area meeting the rectangle (borders included) to `out`,
    // each once.
    void overlapping(const area_t& rect, std::vector<area_t>& out) const;
    // Appends every area to `out`, each once.
    void all(std::vector<area_t>& out) const;
    void clear();
    std::size_t size() const { return size_; }

private:
    static constexpr int leaf_count = max_cols;  // a power of two
    static constexpr int level_count = 15;       // leaves are level 0, the root level 14
    static_assert(leaf_count == 1 << (level_count - 1));

    using row_map = std::map<int, area_t>;  // by first row

    using node_list = std::array<std::uint32_t, 2 * level_count>;
    static int nodes_of__(const area_t& area, node_list& out);
    static int level_of__(std::uint32_t node);
    // The areas held in the nodes that meet the rectangle, each once.
    void scan_nodes__(const area_t& rect, std::vector<area_t>& out) const;
    bool occupied__(std::uint32_t node) const { return (occupied_[node >> 6] >> (node & 63)) & 1; }

    std::unordered_map<std::uint32_t, row_map> nodes_;
    std::vector<std::uint64_t> occupied_;           // one bit per node holding areas
    std::array<std::size_t, level_count> per_level_{};  // entries per level
    unsigned level_mask_ = 0;                        // levels with entries
    std::vector<area_t> outside_;                   // areas reaching past the sheet's columns
    std::size_t size_ = 0;
};

}  // namespace kiv::mta
