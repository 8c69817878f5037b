/*
 * Keeps merged areas in a segment tree over columns 1..16384 and finds the one holding a cell.
 * Insertion and erasure split an area's columns into nodes and keep a full copy of the area in the
 * row_run of each, so the copies must stay equal. nodes_, occupied_, per_level_ and level_mask_
 * describe the same contents and must change together: queries follow the mask and the bits, then
 * dereference the map entry untested. Areas reaching past the columns go to outside_, a plain list
 * scanned after the tree.
 */
#include "mta/table/utils/merge/merge_point_index.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace kiv::mta {

std::pair<std::size_t, std::size_t> merge_point_index::row_run::after__(int row) const {
    // The first chunk beginning after the row; the place is in the one before.
    const auto next = std::upper_bound(chunks_.begin(), chunks_.end(), row,
                                       [](int r, const chunk& k) { return r < k.first_row(0); });
    if (next == chunks_.begin()) return {0, 0};
    const std::size_t c = static_cast<std::size_t>(next - chunks_.begin()) - 1;
    const chunk& k = chunks_[c];
    const auto it = std::upper_bound(k.items.begin(), k.items.end(), row - k.shift,
                                     [](int r, const area_t& a) { return r < a.r1; });
    // Running off a chunk becomes the start of the next, so place 0 in a chunk after the first
    // means that the area before it ends the previous chunk.
    if (it == k.items.end()) return {c + 1, 0};
    return {c, static_cast<std::size_t>(it - k.items.begin())};
}

void merge_point_index::row_run::insert(const area_t& area) {
    if (chunks_.empty()) {
        chunks_.push_back(chunk{0, {area}});
        return;
    }
    // Into the last chunk beginning at the area's row or before it (the
    // first chunk when none does).
    auto [c, i] = after__(area.r1);
    // c may be one past the last chunk here, so the step back also keeps the index valid.
    if (i == 0 && c > 0) {
        --c;
        i = chunks_[c].items.size();
    }
    chunk& k = chunks_[c];
    area_t stored = area;
    stored.r1 -= k.shift;
    stored.r2 -= k.shift;
    k.items.insert(k.items.begin() + static_cast<std::ptrdiff_t>(i), stored);
    if (k.items.size() < chunk_max) return;
    // At 128 areas the chunk splits into 64 and 64; the upper half takes the same shift, so its
    // stored rows still read right. k is cut first because inserting into chunks_ may leave it
    // dangling.
    chunk upper{k.shift, std::vector<area_t>(k.items.begin() + chunk_max / 2, k.items.end())};
    k.items.resize(chunk_max / 2);
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(c) + 1, std::move(upper));
}

bool merge_point_index::row_run::erase(const area_t& area) {
    // The last area beginning at the area's row or before it.
    auto [c, i] = after__(area.r1);
    if (i > 0) {
        --i;
    } else if (c > 0) {
        --c;
        i = chunks_[c].items.size() - 1;
    } else {
        return false;
    }
    chunk& k = chunks_[c];
    // Areas of a node share no row, so no other area can match; the test comes before any change.
    if (!(k.at(i) == area)) return false;
    k.items.erase(k.items.begin() + static_cast<std::ptrdiff_t>(i));
    // after__, front and back read a chunk's first or last item untested, so an emptied chunk must
    // go.
    if (k.items.empty()) chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c));
    return true;
}

bool merge_point_index::row_run::find(int row, area_t& out) const {
    auto [c, i] = after__(row);
    if (i > 0) {
        out = chunks_[c].at(i - 1);
    } else if (c > 0) {
        out = chunks_[c - 1].at(chunks_[c - 1].items.size() - 1);
    } else {
        return false;
    }
    // Earlier areas end sooner, so this one candidate decides. `out` is already written and counts
    // only when the answer is true.
    return out.r2 >= row;
}

void merge_point_index::row_run::shift_from(int row, int count) {
    // Searching from row - 1 gives the first area beginning at the row or after it.
    auto [c, i] = after__(row - 1);
    if (c == chunks_.size()) return;
    if (i > 0) {
        // The chunk holding the row: its areas from the row on, one by one.
        chunk& k = chunks_[c];
        for (; i < k.items.size(); ++i) {
            k.items[i].r1 += count;
            k.items[i].r2 += count;
        }
        ++c;
    }
    for (; c < chunks_.size(); ++c) chunks_[c].shift += count;
}

// The nodes of the canonical split of the area's columns.
int merge_point_index::nodes_of__(const area_t& area, node_list& out) {
    int n = 0;
    // Columns 2..4 give l = 16385 and r = 16388: the odd l yields leaf 16385 (column 2), and one
    // level up 8193 (columns 3..4), where the ends meet. Each level adds two nodes at most, which
    // is what node_list has room for.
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
    // One bit per node number, 512 words, allocated on first use; until then level_mask_ is 0 and
    // keeps queries from reading it.
    if (occupied_.empty()) occupied_.assign(2 * leaf_count / 64, 0);
    node_list nodes;
    const int n = nodes_of__(area, nodes);
    for (int i = 0; i < n; ++i) {
        const std::uint32_t node = nodes[static_cast<std::size_t>(i)];
        nodes_[node].insert(area);
        occupied_[node >> 6] |= std::uint64_t{1} << (node & 63);
        const int level = level_of__(node);
        // Counts entries, not areas: an area with two nodes on one level counts twice, and erase
        // takes both back.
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
    for (int i = 0; i < n; ++i) {
        const std::uint32_t node = nodes[static_cast<std::size_t>(i)];
        const auto it = nodes_.find(node);
        if (it == nodes_.end() || !it->second.erase(area)) {
            // The split depends only on the columns, so the first node already tells whether the
            // area is held, with nothing changed yet.
            if (i == 0) return false;
            continue;  // not reached while the nodes agree
        }
        if (it->second.empty()) {
            // The map entry and its bit go together, since find dereferences the entry on the
            // strength of the bit.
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
            // Shifting a leaf by the level gives its ancestor there: column 3 is leaf 16386, and
            // at level 1 node 8193.
            const std::uint32_t node = leaf >> std::countr_zero(mask);
            if (!occupied__(node)) continue;
            if (nodes_.find(node)->second.find(row, out)) return true;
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

// An area within the band has all its nodes there, so its copies move alike. If one over columns
// 2..4 met a band of 3..4, only its copy in node 8193 would move, and erase could no longer match
// both.
void merge_point_index::shift_rows(int from, int c1, int c2, int count) {
    c1 = std::max(c1, 1);
    c2 = std::min(c2, leaf_count);
    if (count == 0 || c1 > c2 || size_ == outside_.size()) return;
    // Only the nodes lying wholly over columns c1..c2 move: the areas of a
    // node reaching past them lie outside the band.
    for_each_node__(*this, c1, c2, [&](row_run& run, int first, int last) {
        if (first >= c1 && last <= c2) run.shift_from(from, count);
        return true;
    });
}

bool merge_point_index::bounds(area_t& out) const {
    bool any = false;
    const auto widen = [&](const area_t& a) {
        out = any ? area_t{std::min(out.r1, a.r1), std::min(out.c1, a.c1), std::max(out.r2, a.r2), std::max(out.c2, a.c2)}
                  : a;
        any = true;
    };
    for (const auto& [node, areas] : nodes_) {
        // Last rows follow first rows within a node; its areas span its columns.
        const int level = level_of__(node);
        // Node 8193 at level 1 gives 16386 - 16384 + 1 = 3, so columns 3..4. An area's nodes cover
        // exactly its columns, so widening by nodes adds none that no area has.
        const int first = static_cast<int>((node << level) - leaf_count) + 1;
        widen(area_t{areas.front().r1, first, areas.back().r2, first + (1 << level) - 1});
    }
    for (const area_t& a : outside_) widen(a);
    return any;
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
