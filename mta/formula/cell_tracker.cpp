#include "mta/formula/cell_tracker.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "mta/formula/graph.h"
#include "mta/formula/rect_index.h"

namespace kiv::mta {

namespace {

struct set_is_live {
    bool operator()(const range_set_t& s) const { return !s.empty(); }
};

using tree_t = formula::rect_index<range_set_t, set_is_live>;

tree_t::extent_type extent_of(const range_t& r) { return tree_t::extent_of(r); }

std::string numbers(const range_t& r) {
    return std::to_string(r.first.row) + "," + std::to_string(r.first.col) + "," + std::to_string(r.last.row) +
           "," + std::to_string(r.last.col);
}

}  // namespace

struct cell_tracker::impl {
    std::unordered_map<int, tree_t> trackers;
    range_set_t volatiles;

    tree_t& get_tracker_or_expand(int table_id) { return trackers[table_id]; }

    const tree_t* find(int table_id) const {
        auto it = trackers.find(table_id);
        return it == trackers.end() ? nullptr : &it->second;
    }

    // Calls f with each formula range that references cells of `range`
    // directly (a formula may come more than once).
    template <typename F>
    void for_each_affected(const range_t& range, F&& f) const {
        const tree_t* tree = find(range.first.table_id);
        if (!tree) return;
        tree->for_each_overlapping(extent_of(range), [&f](const range_set_t& s) {
            for (const range_t& a : s) f(a);
        });
    }

    range_set_t get_affected_cell_ranges(const range_t& range) const {
        range_set_t out;
        for_each_affected(range, [&out](const range_t& a) { out.insert(a); });
        return out;
    }
};

cell_tracker::cell_tracker() : impl_(std::make_unique<impl>()) {}

cell_tracker::~cell_tracker() = default;

bool cell_tracker::empty() const {
    for (const auto& [id, tree] : impl_->trackers) {
        if (!tree.empty()) return false;
    }
    return true;
}

void cell_tracker::add(const range_t& formula, const range_t& referenced) {
    if (formula.first.table_id != formula.last.table_id) {
        throw std::invalid_argument("cell_tracker_t::add: invalid formula range: (" + numbers(formula) + ")");
    }
    const auto extent = extent_of(referenced);
    for (int t = referenced.first.table_id; t <= referenced.last.table_id; ++t) {
        tree_t& tree = impl_->get_tracker_or_expand(t);
        if (range_set_t* found = tree.find(extent)) {
            found->insert(formula);
        } else {
            tree.insert(extent).insert(formula);
        }
    }
}

void cell_tracker::remove(const range_t& referenced, const range_t& formula) {
    if (formula.first.table_id != formula.last.table_id) {
        throw std::invalid_argument("cell_tracker_t::remove: invalid source range: src=(" + numbers(formula) + ")");
    }
    const auto extent = extent_of(referenced);
    for (int t = referenced.first.table_id; t <= referenced.last.table_id; ++t) {
        auto tree = impl_->trackers.find(t);
        if (tree == impl_->trackers.end()) continue;
        range_set_t* found = tree->second.find(extent);
        if (!found || found->erase(formula) == 0) continue;
        if (found->empty()) tree->second.killed(extent);
    }
}

void cell_tracker::begin_batch() {
    for (auto& [id, tree] : impl_->trackers) tree.begin_batch();
}

void cell_tracker::end_batch() {
    for (auto& [id, tree] : impl_->trackers) tree.end_batch();
}

void cell_tracker::add_volatile(const range_t& formula) { impl_->volatiles.insert(formula); }

void cell_tracker::remove_volatile(const range_t& formula) { impl_->volatiles.erase(formula); }

range_set_t cell_tracker::get_affected_cell_ranges(const range_t& range) const {
    return impl_->get_affected_cell_ranges(range);
}

range_set_t cell_tracker::query_dirty_cells(const range_t& range) const {
    return query_dirty_cells(range_set_t{range});
}

range_set_t cell_tracker::query_dirty_cells(const range_set_t& ranges) const {
    range_set_t result = impl_->volatiles;
    range_set_t working = ranges;
    working.insert(impl_->volatiles.begin(), impl_->volatiles.end());
    while (!working.empty()) {
        range_set_t next;
        for (const range_t& w : working) {
            impl_->for_each_affected(w, [&](const range_t& a) {
                if (result.insert(a).second) next.insert(a);
            });
        }
        working.swap(next);
    }
    return result;
}

std::vector<range_t> cell_tracker::query_and_sort_dirty_cells(const range_t& range) const {
    return query_and_sort_dirty_cells(range_set_t{range});
}

std::vector<range_t> cell_tracker::query_and_sort_dirty_cells(const range_set_t& ranges,
                                                              const range_set_t* extra) const {
    using graph_t = formula::graph::graph_t<range_t, range_t::hash>;
    range_set_t dirty;
    std::vector<std::pair<range_t, range_t>> edges;  // (dependent, precedent)

    // The modified cells are no formulas: their dependents carry no order yet.
    range_set_t working;
    for (const range_t& w : ranges) {
        impl_->for_each_affected(w, [&](const range_t& a) {
            if (dirty.insert(a).second) working.insert(a);
        });
    }
    working.insert(impl_->volatiles.begin(), impl_->volatiles.end());
    if (extra) working.insert(extra->begin(), extra->end());
    while (!working.empty()) {
        range_set_t next;
        for (const range_t& w : working) {
            // A formula referencing w twice records one edge.
            for (const range_t& a : impl_->get_affected_cell_ranges(w)) {
                edges.emplace_back(a, w);
                if (dirty.insert(a).second) next.insert(a);
            }
        }
        working.swap(next);
    }
    dirty.insert(impl_->volatiles.begin(), impl_->volatiles.end());
    if (extra) dirty.insert(extra->begin(), extra->end());

    graph_t graph;
    for (const range_t& d : dirty) graph.add_vertex(d);
    for (const auto& [from, to] : edges) graph.add_edge(from, to);
    return graph.topological_sort();
}

}  // namespace kiv::mta
