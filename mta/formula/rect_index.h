// A spatial index of rectangles of cells with exact and overlapping
// searches. Rectangles of more than one cell live on mdds's R-tree; single
// cells, the common case, in a map ordered by column and row, where an
// insertion costs a fraction of the R-tree's, with a hash index beside it
// for exact searches. Entries are never erased from
// the R-tree (its erase can corrupt the tree when it re-inserts orphaned
// nodes): an entry whose value the owner has emptied stays as a dead entry,
// is found again by an exact search, and the tree is rebuilt from its live
// entries once the dead ones outnumber them.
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

// IsLive: a function object telling whether a value is live.
template <typename V, typename IsLive>
class rect_index {
    using tree_t = mdds::rtree<int, V>;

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
        if (batch_) {
            auto p = pending_.find(key4__(e));
            if (p != pending_.end()) return &p->second.second;
        }
        if (tree_.empty()) return nullptr;
        auto found = tree_.search(e, tree_t::search_type::match);
        auto it = found.begin();
        return it == found.end() ? nullptr : &*it;
    }

    // Adds a rectangle that has no entry yet.
    void insert(const extent_type& e, V&& value) {
        if (e.is_point()) {
            auto [it, inserted] = points_[e.start.d[1]].emplace(e.start.d[0], std::move(value));
            if (inserted) point_index_.emplace(key__(e), &it->second);
            return;
        }
        if (batch_) {
            pending_.emplace(key4__(e), std::make_pair(e, std::move(value)));
            return;
        }
        tree_.insert(e, std::move(value));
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
        if (pending_.empty() && dead_ * 2 <= size_) return;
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
        if (batch_) {
            auto p = pending_.find(key4__(e));
            if (p != pending_.end()) {
                pending_.erase(p);
                return;
            }
        }
        ++dead_;
        if (!batch_ && dead_ > 1024 && dead_ * 2 > size_) compact__();
    }
    void revived(const extent_type& e) {
        if (!e.is_point()) --dead_;
    }

    // Calls f with each live value whose rectangle meets `e` (borders included).
    template <typename F>
    void for_each_overlapping(const extent_type& e, F&& f) const {
        for (auto c = points_.lower_bound(e.start.d[1]); c != points_.end() && c->first <= e.end.d[1]; ++c) {
            for (auto r = c->second.lower_bound(e.start.d[0]); r != c->second.end() && r->first <= e.end.d[0]; ++r) {
                if (IsLive{}(r->second)) f(r->second);
            }
        }
        for (const auto& [key, item] : pending_) {
            const extent_type& x = item.first;
            if (x.start.d[0] <= e.end.d[0] && e.start.d[0] <= x.end.d[0] && x.start.d[1] <= e.end.d[1] &&
                e.start.d[1] <= x.end.d[1] && IsLive{}(item.second))
                f(item.second);
        }
        if (tree_.empty()) return;
        auto found = tree_.search(e, tree_t::search_type::overlap);
        for (auto it = found.cbegin(); it != found.cend(); ++it) {
            if (IsLive{}(*it)) f(*it);
        }
    }

    bool empty() const { return points_.empty() && size_ == dead_ && pending_.empty(); }

private:
    void compact__() {
        typename tree_t::bulk_loader loader;
        std::size_t live = 0;
        if (!tree_.empty()) {
            auto all = tree_.search(tree_.extent(), tree_t::search_type::overlap);
            for (auto it = all.begin(); it != all.end(); ++it) {
                if (!IsLive{}(*it)) continue;
                loader.insert(it.extent(), std::move(*it));
                ++live;
            }
        }
        for (auto& [key, item] : pending_) {
            if (!IsLive{}(item.second)) continue;
            loader.insert(item.first, std::move(item.second));
            ++live;
        }
        pending_.clear();
        tree_ = loader.pack();
        size_ = live;
        dead_ = 0;
    }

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

    std::map<int, std::map<int, V>> points_;  // column -> row -> value
    // The same single cells by (column, row), for exact searches.
    std::unordered_map<std::uint64_t, V*> point_index_;
    tree_t tree_;
    // Multi-cell rectangles added during a batch, not yet in the tree.
    std::unordered_map<key4_t, std::pair<extent_type, V>, key4_hash> pending_;
    bool batch_ = false;
    std::size_t size_ = 0;  // entries in the tree, dead ones included
    std::size_t dead_ = 0;
};

}  // namespace kiv::mta::formula
