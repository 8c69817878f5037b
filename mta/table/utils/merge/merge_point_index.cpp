#include "mta/table/utils/merge/merge_point_index.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace kiv::mta {

// The nodes of the canonical split of the area's columns.
int merge_point_index::nodes_of__(const area_t& area, node_list& out) {
    int n = 0;
    std::uint32_t l = static_cast<std::uint32_t>(leaf_count + area.c1 - 1);
    std::uint32_t r = static_cast<std::uint32_t>(leaf_count + area.c2);  // one past the last
    for (; l < r; l >>= 1, r >>= 1) {
        if (l & 1) out[static_cast<std::size_t>(n++)] = l++;
        if (r & 1) out[static_cast<std::size_t>(n++)] = --r;
    }
    return n;
}

int merge_point_index::level_of__(std::uint32_t node) { return level_count - std::bit_width(node); }

void merge_point_index::insert(const area_t& area) {
    ++size_;
    if (area.c1 < 1 || area.c2 > leaf_count) {
        outside_.push_back(area);
        return;
    }
    if (occupied_.empty()) occupied_.assign(2 * leaf_count / 64, 0);
    node_list nodes;
    const int n = nodes_of__(area, nodes);
    for (int i = 0; i < n; ++i) {
        const std::uint32_t node = nodes[static_cast<std::size_t>(i)];
        nodes_[node].emplace(area.r1, area);
        occupied_[node >> 6] |= std::uint64_t{1} << (node & 63);
        const int level = level_of__(node);
        if (per_level_[level]++ == 0) level_mask_ |= 1u << level;
    }
}

bool merge_point_index::erase(const area_t& area) {
    if (area.c1 < 1 || area.c2 > leaf_count) {
        const auto it = std::find(outside_.begin(), outside_.end(), area);
        if (it == outside_.end()) return false;
        outside_.erase(it);
        --size_;
        return true;
    }
    node_list nodes;
    const int n = nodes_of__(area, nodes);
    // An area is held in all of its nodes or in none.
    const auto first = nodes_.find(nodes[0]);
    if (first == nodes_.end()) return false;
    const auto held = first->second.find(area.r1);
    if (held == first->second.end() || !(held->second == area)) return false;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t node = nodes[static_cast<std::size_t>(i)];
        const auto it = nodes_.find(node);
        it->second.erase(area.r1);
        if (it->second.empty()) {
            nodes_.erase(it);
            occupied_[node >> 6] &= ~(std::uint64_t{1} << (node & 63));
        }
        const int level = level_of__(node);
        if (--per_level_[level] == 0) level_mask_ &= ~(1u << level);
    }
    --size_;
    return true;
}

bool merge_point_index::find(int row, int col, area_t& out) const {
    if (col >= 1 && col <= leaf_count) {
        const std::uint32_t leaf = static_cast<std::uint32_t>(leaf_count + col - 1);
        for (unsigned mask = level_mask_; mask != 0; mask &= mask - 1) {
            const std::uint32_t node = leaf >> std::countr_zero(mask);
            if (!occupied__(node)) continue;
            const row_map& areas = nodes_.find(node)->second;
            auto it = areas.upper_bound(row);
            if (it == areas.begin()) continue;
            --it;
            if (it->second.r2 >= row) {
                out = it->second;
                return true;
            }
        }
    }
    for (const area_t& a : outside_) {
        if (a.r1 <= row && row <= a.r2 && a.c1 <= col && col <= a.c2) {
            out = a;
            return true;
        }
    }
    return false;
}

void merge_point_index::overlapping(const area_t& rect, std::vector<area_t>& out) const {
    for_each_overlapping(rect, [&](const area_t& a) {
        out.push_back(a);
        return true;
    });
}

void merge_point_index::all(std::vector<area_t>& out) const {
    out.reserve(out.size() + size_);
    overlapping(area_t{std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                       std::numeric_limits<int>::max()},
                out);
}

void merge_point_index::clear() {
    nodes_.clear();
    occupied_.clear();
    per_level_.fill(0);
    level_mask_ = 0;
    outside_.clear();
    size_ = 0;
}

}  // namespace kiv::mta
