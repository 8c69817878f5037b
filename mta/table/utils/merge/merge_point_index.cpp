#include "mta/table/utils/merge/merge_point_index.h"

#include <algorithm>
#include <bit>
#include <iterator>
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

void merge_point_index::scan_nodes__(const area_t& rect, std::vector<area_t>& out) const {
    const int c1 = std::max(rect.c1, 1), c2 = std::min(rect.c2, leaf_count);
    if (size_ != outside_.size() && c1 <= c2 && rect.r1 <= rect.r2) {
        for (unsigned mask = level_mask_; mask != 0; mask &= mask - 1) {
            const int level = std::countr_zero(mask);
            // The nodes of this level over columns c1..c2 are a run of indexes.
            const std::uint32_t lo = static_cast<std::uint32_t>(leaf_count + c1 - 1) >> level;
            const std::uint32_t hi = static_cast<std::uint32_t>(leaf_count + c2 - 1) >> level;
            for (std::uint32_t word = lo >> 6; word <= hi >> 6; ++word) {
                std::uint64_t bits = occupied_[word];
                if (word == lo >> 6) bits &= ~std::uint64_t{0} << (lo & 63);
                if (word == hi >> 6 && (hi & 63) != 63) bits &= (std::uint64_t{1} << ((hi & 63) + 1)) - 1;
                for (; bits != 0; bits &= bits - 1) {
                    const std::uint32_t node = (word << 6) | static_cast<std::uint32_t>(std::countr_zero(bits));
                    // The node's first column.
                    const int first = static_cast<int>((node << level) - leaf_count) + 1;
                    const int last = first + (1 << level) - 1;
                    const row_map& areas = nodes_.find(node)->second;
                    // The areas over rows r1..r2: the last one starting at
                    // r1 or before it, when it reaches r1, and those after.
                    auto it = areas.upper_bound(rect.r1);
                    if (it != areas.begin() && std::prev(it)->second.r2 >= rect.r1) --it;
                    for (; it != areas.end() && it->first <= rect.r2; ++it) {
                        // An area sits in several nodes: it is reported by the
                        // one holding the first of its columns the rectangle meets.
                        const int met = std::max(it->second.c1, c1);
                        if (met >= first && met <= last) out.push_back(it->second);
                    }
                }
            }
        }
    }
}

void merge_point_index::overlapping(const area_t& rect, std::vector<area_t>& out) const {
    scan_nodes__(rect, out);
    for (const area_t& a : outside_) {
        if (a.r1 <= rect.r2 && rect.r1 <= a.r2 && a.c1 <= rect.c2 && rect.c1 <= a.c2) out.push_back(a);
    }
}

void merge_point_index::all(std::vector<area_t>& out) const {
    out.reserve(out.size() + size_);
    scan_nodes__(area_t{std::numeric_limits<int>::min(), 1, std::numeric_limits<int>::max(), leaf_count}, out);
    out.insert(out.end(), outside_.begin(), outside_.end());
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
