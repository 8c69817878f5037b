// The dependency index of formulas: for every table id, the extent of each
// range that formulas reference, with the formula ranges that reference it,
// and the set of volatile formula ranges. It answers which formulas turn
// dirty when cells change, and in which order to calculate them. It takes
// no lock: its owner (the formula register) guards it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/include/coord.h"

namespace kiv::mta {

class cell_tracker {
public:
    cell_tracker();
    ~cell_tracker();
    cell_tracker(const cell_tracker&) = delete;
    cell_tracker& operator=(const cell_tracker&) = delete;

    // True when no table holds a record (the volatile set is not looked at).
    bool empty() const;
    // Records that `formula` depends on `referenced`, in the tree of every
    // table id from the referenced range's first to its last. Throws
    // std::invalid_argument "cell_tracker_t::add: invalid formula range:
    // (r1,c1,r2,c2)" when the formula range spans two tables. A new reader
    // may be clean while what it reads is marked dirty: the owner moves its
    // epoch on (dirty_marks.h), as for add_volatile.
    void add(const range_t& formula, const range_t& referenced);
    // Removes that record; a missing one changes nothing. Throws
    // std::invalid_argument "cell_tracker_t::remove: invalid source range:
    // src=(r1,c1,r2,c2)" when the formula range spans two tables.
    void remove(const range_t& referenced, const range_t& formula);
    // Many records change at once: see rect_index::begin_batch.
    void begin_batch();
    void end_batch();
    void add_volatile(const range_t& formula);
    void remove_volatile(const range_t& formula);
    // Walks the formula ranges that depend, directly or through others, on
    // `cells`, and every volatile one with what depends on it. `reach(f, w,
    // more)` marks f, which reads the range w, and answers whether the walk
    // goes on through it: false when f was marked in this walk, or in an
    // earlier walk of the same epoch (dirty_marks.h), which went on through
    // it then. It may instead put narrower ranges for the walk to go on
    // through into `more`: a range whose first end has the marker clear
    // stands for several formulas (a shared formula group), which it may
    // reach in part. The readers of a range that a walk of this epoch went
    // through all are passed over at once, unless such a range is among
    // them. Cost: what is newly marked, not what was marked before.
    template <typename Reach>
    void walk_dependents(const range_t& cells, std::uint64_t epoch, Reach&& reach) const {
        walk_dependents__(cells, epoch, reach_fn(std::forward<Reach>(reach)));
    }
    // The formula ranges that reference cells of `range` directly (the tree
    // of its first table id only).
    range_set_t get_affected_cell_ranges(const range_t& range) const;
    // Calls `f` with each of those, a range as often as it references cells
    // of `range`: the cost of what it finds, without a set to keep.
    void for_each_affected(const range_t& range, const std::function<void(const range_t& formula)>& f) const;
    // Every formula range that depends, directly or through other formulas,
    // on the given ranges, and every volatile formula range.
    range_set_t query_dirty_cells(const range_t& range) const;
    range_set_t query_dirty_cells(const range_set_t& ranges) const;
    // The same in calculation order: each formula after every dirty formula
    // it depends on; the ranges of `extra` are part of the result.
    std::vector<range_t> query_and_sort_dirty_cells(const range_t& range) const;
    std::vector<range_t> query_and_sort_dirty_cells(const range_set_t& ranges,
                                                    const range_set_t* extra = nullptr) const;

private:
    using reach_fn = std::function<bool(const range_t&, const range_t&, std::vector<range_t>&)>;
    void walk_dependents__(const range_t& cells, std::uint64_t epoch, const reach_fn& reach) const;

    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace kiv::mta
