// Row and column edits call add and remove for every reference they move.
// This unit stays below the size from which GCC bounds the inlining done in
// a whole unit (--param large-unit-insns): past it, the calls add and
// remove make to hash and measure a range were left out of line, and a row
// edit over formulas cost about 1% more. The graph of the calculation order
// is built in graph.cpp for that reason; mind it when adding code here.
#include "mta/formula/cell_tracker.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "mta/formula/graph.h"
#include "mta/formula/rect_index.h"

namespace kiv::mta {

namespace {

// The formula ranges that reference one range, each once. Most ranges have
// one reader, kept in place with no memory of its own; more readers go to a
// list, indexed once it is long, so that adding and removing one costs the
// same however many read the range.
class readers_t {
public:
    bool empty() const { return count_ == 0; }

    // Whether f was not there yet.
    bool insert(const range_t& f) {
        if (count_ == 0) {
            one_ = f;
            count_ = 1;
            return true;
        }
        if (one_ == f) return false;
        if (!more_) more_ = std::make_unique<more_t>();
        if (place__(f) != none) return false;
        std::vector<range_t>& list = more_->list;
        list.push_back(f);
        if (!more_->at.empty()) {
            more_->at.emplace(f, static_cast<std::uint32_t>(list.size() - 1));
        } else if (list.size() > indexed_from) {
            for (std::size_t i = 0; i < list.size(); ++i) more_->at.emplace(list[i], static_cast<std::uint32_t>(i));
        }
        ++count_;
        return true;
    }

    // Whether f was there.
    bool erase(const range_t& f) {
        if (count_ == 0) return false;
        if (one_ == f) {
            if (count_ > 1) {
                one_ = more_->list.back();
                drop__(static_cast<std::uint32_t>(more_->list.size() - 1));
            }
            --count_;
            return true;
        }
        if (!more_) return false;
        const std::uint32_t i = place__(f);
        if (i == none) return false;
        drop__(i);
        --count_;
        return true;
    }

    template <typename F>
    void for_each(F&& f) const {
        if (count_ == 0) return;
        f(one_);
        if (more_) {
            for (const range_t& r : more_->list) f(r);
        }
    }

private:
    static constexpr std::uint32_t none = UINT32_MAX;
    static constexpr std::size_t indexed_from = 16;

    // The place of f in the list; none when it is not listed.
    std::uint32_t place__(const range_t& f) const {
        const std::vector<range_t>& list = more_->list;
        if (!more_->at.empty()) {
            auto it = more_->at.find(f);
            return it == more_->at.end() ? none : it->second;
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] == f) return static_cast<std::uint32_t>(i);
        }
        return none;
    }

    // Takes the i-th listed range out; the last one takes its place.
    void drop__(std::uint32_t i) {
        std::vector<range_t>& list = more_->list;
        if (!more_->at.empty()) {
            more_->at.erase(list[i]);
            if (i + 1 != list.size()) more_->at[list.back()] = i;
        }
        if (i + 1 != list.size()) list[i] = list.back();
        list.pop_back();
        if (list.empty()) more_->at.clear();
    }

    struct more_t {
        std::vector<range_t> list;
        std::unordered_map<range_t, std::uint32_t, range_t::hash> at;  // kept once the list is long
    };
    range_t one_{};
    std::uint32_t count_ = 0;
    std::unique_ptr<more_t> more_;

public:
    // The epoch of the last dirty walk that reached every reader here
    // (dirty_marks.h); 0 for none.
    mutable std::uint64_t walked = 0;
};

struct readers_are_live {
    bool operator()(const readers_t& s) const { return !s.empty(); }
};

using tree_t = formula::rect_index<readers_t, readers_are_live>;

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
        tree->for_each_overlapping(extent_of(range), [&f](const readers_t& s) { s.for_each(f); });
    }

    template <typename F>
    void for_each_affected_entry(const range_t& range, F&& f) const {
        const tree_t* tree = find(range.first.table_id);
        if (!tree) return;
        tree->for_each_overlapping(extent_of(range), f);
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
        if (readers_t* found = tree.find(extent)) {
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
        readers_t* found = tree->second.find(extent);
        if (!found || !found->erase(formula)) continue;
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

void cell_tracker::for_each_affected(const range_t& range, const std::function<void(const range_t& formula)>& f) const {
    impl_->for_each_affected(range, f);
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

void cell_tracker::walk_dependents__(const range_t& cells, std::uint64_t epoch, const reach_fn& reach) const {
    std::vector<range_t> todo;
    for (const range_t& v : impl_->volatiles) {
        if (reach(v, v, todo)) todo.push_back(v);
    }
    const auto expand = [&](const range_t& w) {
        impl_->for_each_affected_entry(w, [&](const readers_t& readers) {
            if (readers.walked == epoch) return;
            bool in_part = false;
            readers.for_each([&](const range_t& a) {
                in_part = in_part || !a.first.marker;
                if (reach(a, w, todo)) todo.push_back(a);
            });
            // Each reader is marked, and gone through in this walk at the
            // latest; a group reached in part may be reached further.
            if (!in_part) readers.walked = epoch;
        });
    };
    expand(cells);
    while (!todo.empty()) {
        const range_t w = todo.back();
        todo.pop_back();
        expand(w);
    }
}

std::vector<range_t> cell_tracker::query_and_sort_dirty_cells(const range_t& range) const {
    return query_and_sort_dirty_cells(range_set_t{range});
}

std::vector<range_t> cell_tracker::query_and_sort_dirty_cells(const range_set_t& ranges,
                                                              const range_set_t* extra) const {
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

    return formula::graph::topological_order(dirty, edges);
}

}  // namespace kiv::mta
