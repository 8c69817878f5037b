// A spatial index of rectangles of cells with exact and overlapping
// searches. Single cells, the common case, live in a map ordered by column
// and row, where an insertion costs a fraction of an R-tree's, with a hash
// index beside it for exact searches. Rectangles of more than one cell live
// in a hash map by their corners, which answers exact searches and holds
// their values at fixed addresses, and mdds's R-tree points to those values
// for overlapping searches. Entries are never erased from the R-tree (its
// erase can corrupt the tree when it re-inserts orphaned nodes): an entry
// whose value the owner has emptied stays as a dead entry, is found again
// by an exact search, and the tree is rebuilt from its live entries once the
// dead ones outnumber them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include <mdds/rtree.hpp>

#include "common/include/coord.h"

namespace kiv::mta::formula {

// Nodes of at most 16 entries: with mdds's default of 100, each insertion
// weighs the overlap of up to 100 children pairwise and each search looks
// at up to 100 boxes per node, which made loading and editing many
// formulas of ranges cost more per formula the more there were.
struct rect_index_trait {
    static constexpr std::size_t dimensions = 2;
    static constexpr std::size_t min_node_size = 6;
    static constexpr std::size_t max_node_size = 16;
    static constexpr std::size_t max_tree_depth = 100;
    static constexpr bool enable_forced_reinsertion = true;
    static constexpr std::size_t reinsertion_size = 5;
};

// IsLive: a function object telling whether a value is live.
template <typename V, typename IsLive>
class rect_index {
    using tree_t = mdds::rtree<int, V*, rect_index_trait>;

public:
    using extent_type = typename tree_t::extent_type;

    // The rectangle of a range, corners in any order.
    static extent_type extent_of(const range_t& r) {
        return extent_type{{std::min(r.first.row, r.last.row), std::min(r.first.col, r.last.col)},
                           {std::max(r.first.row, r.last.row), std::max(r.first.col, r.last.col)}};
    }

    // The value stored at exactly this rectangle, live or dead; null when none.
    V* find(const extent_type& e) {
        if (e.is_point()) {
            auto it = point_index_.find(key__(e));
            return it == point_index_.end() ? nullptr : it->second;
        }
        auto it = rects_.find(key4__(e));
        return it == rects_.end() ? nullptr : &it->second.value;
    }

    // Adds a rectangle that has no entry yet.
    void insert(const extent_type& e, V&& value) {
        if (e.is_point()) {
            auto [it, inserted] = points_[e.start.d[1]].emplace(e.start.d[0], std::move(value));
            if (inserted) point_index_.emplace(key__(e), &it->second);
            return;
        }
        const key4_t key = key4__(e);
        auto [it, inserted] = rects_.try_emplace(key, rect_t{e, std::move(value), !batch_, pending_.size()});
        if (!inserted) return;
        if (batch_) {
            pending_.push_back(key);
            ++pending_live_;
            return;
        }
        tree_.insert(e, &it->second.value);
        ++size_;
    }

    // Many entries change at once (rows inserted under many formulas): the
    // rectangles added until end_batch are kept aside and the tree is built
    // anew from all live entries at the end, which costs far less than
    // inserting them one by one.
    void begin_batch() { batch_ = true; }
    void end_batch() {
        if (!batch_) return;
        batch_ = false;
        if (pending_live_ == 0 && dead_ * 2 <= size_) {
            pending_.clear();
            return;
        }
        compact__();
    }

    // The owner turned the live entry of the rectangle dead, or a dead one
    // live again. Values found before are not to be used after `killed`.
    void killed(const extent_type& e) {
        if (e.is_point()) {
            auto c = points_.find(e.start.d[1]);
            if (c == points_.end()) return;
            if (c->second.erase(e.start.d[0]) != 0) point_index_.erase(key__(e));
            if (c->second.empty()) points_.erase(c);
            return;
        }
        auto it = rects_.find(key4__(e));
        if (it == rects_.end()) return;
        if (!it->second.in_tree) {
            // Not in the tree yet: it simply goes (its key in pending_ is
            // passed over from now on).
            rects_.erase(it);
            --pending_live_;
            return;
        }
        ++dead_;
        if (!batch_ && dead_ > 1024 && dead_ * 2 > size_) compact__();
    }
    void revived(const extent_type& e) {
        if (e.is_point()) return;
        auto it = rects_.find(key4__(e));
        if (it != rects_.end() && it->second.in_tree) --dead_;
    }

    // Calls f with each live value whose rectangle meets `e` (borders included).
    template <typename F>
    void for_each_overlapping(const extent_type& e, F&& f) const {
        for (auto c = points_.lower_bound(e.start.d[1]); c != points_.end() && c->first <= e.end.d[1]; ++c) {
            for (auto r = c->second.lower_bound(e.start.d[0]); r != c->second.end() && r->first <= e.end.d[0]; ++r) {
                if (IsLive{}(r->second)) f(r->second);
            }
        }
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            auto it = rects_.find(pending_[i]);
            if (it == rects_.end() || it->second.in_tree || it->second.pending_at != i) continue;
            const extent_type& x = it->second.extent;
            if (x.start.d[0] <= e.end.d[0] && e.start.d[0] <= x.end.d[0] && x.start.d[1] <= e.end.d[1] &&
                e.start.d[1] <= x.end.d[1] && IsLive{}(it->second.value))
                f(it->second.value);
        }
        if (tree_.empty()) return;
        auto found = tree_.search(e, tree_t::search_type::overlap);
        for (auto it = found.cbegin(); it != found.cend(); ++it) {
            if (IsLive{}(**it)) f(**it);
        }
    }

    bool empty() const { return points_.empty() && size_ == dead_ && pending_live_ == 0; }

private:
    // A rectangle of more than one cell, its value, whether the tree has it,
    // and else where its key stands in pending_ (an earlier place holds the
    // key of a rectangle that went).
    struct rect_t {
        extent_type extent;
        V value;
        bool in_tree;
        std::size_t pending_at;
    };

    struct key4_t {
        int a, b, c, d;
        friend bool operator==(const key4_t&, const key4_t&) = default;
    };
    struct key4_hash {
        std::size_t operator()(const key4_t& k) const noexcept {
            std::size_t seed = 0;
            for (int v : {k.a, k.b, k.c, k.d}) seed = hash_combine(seed, v);
            return seed;
        }
    };
    static key4_t key4__(const extent_type& e) { return {e.start.d[0], e.start.d[1], e.end.d[0], e.end.d[1]}; }

    static std::uint64_t key__(const extent_type& e) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.start.d[1])) << 32) |
               static_cast<std::uint32_t>(e.start.d[0]);
    }

    // The tree anew from the live rectangles; the dead ones go.
    void compact__() {
        typename tree_t::bulk_loader loader;
        std::size_t live = 0;
        for (auto it = rects_.begin(); it != rects_.end();) {
            if (!IsLive{}(it->second.value)) {
                it = rects_.erase(it);
                continue;
            }
            it->second.in_tree = true;
            loader.insert(it->second.extent, &it->second.value);
            ++live;
            ++it;
        }
        pending_.clear();
        pending_live_ = 0;
        tree_ = loader.pack();
        size_ = live;
        dead_ = 0;
    }

    std::map<int, std::map<int, V>> points_;  // column -> row -> value
    // The same single cells by (column, row), for exact searches.
    std::unordered_map<std::uint64_t, V*> point_index_;
    // Every rectangle of more than one cell, live or dead, by its corners.
    std::unordered_map<key4_t, rect_t, key4_hash> rects_;
    tree_t tree_;
    // The keys of the rectangles added during a batch, not yet in the tree.
    std::vector<key4_t> pending_;
    std::size_t pending_live_ = 0;  // the rectangles of those keys that are still there
    bool batch_ = false;
    std::size_t size_ = 0;  // entries in the tree, dead ones included
    std::size_t dead_ = 0;
};

}  // namespace kiv::mta::formula
