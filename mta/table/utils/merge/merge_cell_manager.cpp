#include "mta/table/utils/merge/merge_cell_manager.h"

#include <algorithm>
#include <string>
#include <utility>

#include <mdds/rtree.hpp>

#include "common/include/errors.h"
#include "mta/table/table.h"
#include "mta/table/utils/table_validation.h"

namespace kiv::mta {

namespace {

using rtree_t = mdds::rtree<int, int>;

range_t to_range(const rtree_t::extent_type& e) {
    return range_t{{0, e.start.d[0], e.start.d[1], true, false, false}, {0, e.end.d[0], e.end.d[1], true, false, false}};
}

rtree_t::extent_type to_extent(const range_t& r) {
    return {{std::min(r.first.row, r.last.row), std::min(r.first.col, r.last.col)},
            {std::max(r.first.row, r.last.row), std::max(r.first.col, r.last.col)}};
}

bool inside(const rtree_t::extent_type& inner, const rtree_t::extent_type& outer) {
    return inner.start.d[0] >= outer.start.d[0] && inner.start.d[1] >= outer.start.d[1] &&
           inner.end.d[0] <= outer.end.d[0] && inner.end.d[1] <= outer.end.d[1];
}

std::string range_text(const range_t& r) {
    std::string s = "(";
    for (int v : {r.first.row, r.first.col, r.last.row, r.last.col}) {
        if (s.size() > 1) s += ',';
        s += std::to_string(v);
    }
    s += ')';
    return s;
}

// Extents hold (row, column) points: axis 0 runs along rows, axis 1 along columns.
constexpr int row_axis = 0;
constexpr int col_axis = 1;

// The block an edit along `axis` moves: lines from..line_count on the axis,
// band_a..band_b (ordered) across it.
rtree_t::extent_type block_extent(int axis, int from, int line_count, int band_a, int band_b) {
    rtree_t::extent_type e;
    e.start.d[axis] = from;
    e.end.d[axis] = line_count;
    e.start.d[1 - axis] = band_a;
    e.end.d[1 - axis] = band_b;
    return e;
}

bool is_single_cell(const rtree_t::extent_type& e) {
    return e.start.d[0] == e.end.d[0] && e.start.d[1] == e.end.d[1];
}

const char* const unmerge_msg = "This operation will cause some merged cells to unmerge.";

}  // namespace

struct merge_cell_manager_t::impl {
    rtree_t tree;

    // The areas overlapping the block; false (message) when one of them is
    // not wholly inside it.
    bool collect(const rtree_t::extent_type& block, std::vector<rtree_t::extent_type>* found) const {
        auto results = tree.search(block, mdds::detail::rtree::search_type::overlap);
        for (auto it = results.begin(); it != results.end(); ++it) {
            if (!inside(it.extent(), block)) {
                add_msg(unmerge_msg);
                return false;
            }
            if (found) found->push_back(it.extent());
        }
        return true;
    }

    void erase(const rtree_t::extent_type& e) {
        auto found = tree.search(e, mdds::detail::rtree::search_type::match);
        if (found.begin() != found.end()) tree.erase(found.begin());
    }

    // Opens `count` lines at `at` along the axis within the band.
    bool insert_lines(int axis, int at, int count, int band_a, int band_b, int line_count) {
        std::vector<rtree_t::extent_type> moving;
        if (!collect(block_extent(axis, at, line_count, band_a, band_b), &moving)) return false;
        for (const auto& e : moving) erase(e);
        for (auto e : moving) {
            e.start.d[axis] += count;
            e.end.d[axis] += count;
            tree.insert(e, 0);
        }
        return true;
    }

    // Removes lines first..last along the axis within the band.
    bool delete_lines(int axis, int first, int last, int band_a, int band_b, int line_count) {
        std::vector<rtree_t::extent_type> moving;
        if (!collect(block_extent(axis, first, line_count, band_a, band_b), &moving)) return false;
        const int count = last - first + 1;
        for (const auto& e : moving) erase(e);
        for (auto e : moving) {
            if (e.end.d[axis] <= last) continue;  // wholly among the deleted lines
            // An area beginning among the deleted lines keeps its lines after them.
            e.start.d[axis] = e.start.d[axis] > last ? e.start.d[axis] - count : first;
            e.end.d[axis] -= count;
            if (!is_single_cell(e)) tree.insert(e, 0);
        }
        return true;
    }
};

merge_cell_manager_t::merge_cell_manager_t(Table& table) : table_(table), impl_(std::make_unique<impl>()) {}
merge_cell_manager_t::~merge_cell_manager_t() = default;

bool merge_cell_manager_t::merge(const range_t& range, bool /*from_file*/) {
    if (!table_.valid_range(range)) {
        std::string msg = "The range" + range_text(range) + " is invalid.";
        runtime_message::get().add_msg(msg);
        return false;
    }
    if (range.first == range.last) return true;
    if (!table_.get_tabledef_manager().can_merge_cells(range)) {
        add_msg("Merge cell range includes table.");
        return false;
    }
    const auto extent = to_extent(range);
    std::vector<rtree_t::extent_type> crossing;
    auto results = impl_->tree.search(extent, mdds::detail::rtree::search_type::overlap);
    for (auto it = results.begin(); it != results.end(); ++it) {
        if (inside(it.extent(), extent)) {
            std::string msg = "The range" + range_text(range) + " intersects with another merged cells " +
                              it.extent().to_string() + ". merging cells failed.";
            runtime_message::get().add_msg(msg);
            return false;
        }
        crossing.push_back(it.extent());
    }
    for (const auto& e : crossing) {
        auto found = impl_->tree.search(e, mdds::detail::rtree::search_type::match);
        if (found.begin() != found.end()) impl_->tree.erase(found.begin());
    }
    impl_->tree.insert(extent, 0);
    return true;
}

bool merge_cell_manager_t::unmerge(int row, int col) {
    if (!table_.valid_coord(row, col)) return false;
    auto found = impl_->tree.search({row, col}, mdds::detail::rtree::search_type::overlap);
    if (found.begin() == found.end()) return false;
    impl_->tree.erase(found.begin());
    return true;
}

bool merge_cell_manager_t::unmerge(const range_t& range) {
    if (!can_unmerge(range)) return false;
    const auto extent = to_extent(range);
    for (;;) {
        auto found = impl_->tree.search(extent, mdds::detail::rtree::search_type::overlap);
        if (found.begin() == found.end()) break;
        impl_->tree.erase(found.begin());
    }
    return true;
}

bool merge_cell_manager_t::can_unmerge(const range_t& range) const {
    const auto extent = to_extent(range);
    auto results = impl_->tree.search(extent, mdds::detail::rtree::search_type::overlap);
    for (auto it = results.begin(); it != results.end(); ++it) {
        if (!inside(it.extent(), extent)) return false;
    }
    return true;
}

unsigned long merge_cell_manager_t::merge_count() const { return impl_->tree.size(); }

std::vector<range_t> merge_cell_manager_t::get_merge_cells() const {
    std::vector<range_t> out;
    if (impl_->tree.empty()) return out;
    rtree_t::extent_type whole{{1, 1}, {std::max(table_.row_count(), 1), std::max(table_.col_count(), 1)}};
    auto results = impl_->tree.search(whole, mdds::detail::rtree::search_type::overlap);
    for (auto it = results.begin(); it != results.end(); ++it) out.push_back(to_range(it.extent()));
    return out;
}

bool merge_cell_manager_t::get_merge(int row, int col, range_t& out) const {
    auto results = impl_->tree.search({row, col}, mdds::detail::rtree::search_type::overlap);
    if (results.begin() == results.end()) return false;
    out = to_range(results.begin().extent());
    return true;
}

bool merge_cell_manager_t::test_insert_row(int first_col, int last_col, int row, int /*count*/) const {
    if (!table_.valid_row(row)) {
        add_msg("Starting row out of range.");
        return false;
    }
    if (!table_.valid_col(first_col) || !table_.valid_col(last_col)) {
        add_msg("Column out of range.");
        return false;
    }
    if (first_col > last_col) std::swap(first_col, last_col);
    return impl_->collect(block_extent(row_axis, row, table_.row_count(), first_col, last_col), nullptr);
}

bool merge_cell_manager_t::insert_row(int first_col, int last_col, int row, int count) {
    table_validation v(table_);
    if (!v.chk_insert_row_param(row, count) || !v.chk_col_param(first_col, last_col)) return false;
    return impl_->insert_lines(row_axis, row, count, first_col, last_col, table_.row_count());
}

bool merge_cell_manager_t::test_delete_row(int first_col, int last_col, int first_row, int last_row) const {
    table_validation v(table_);
    if (!v.chk_delete_row_param(first_row, last_row)) return false;
    if (!table_.valid_coord(first_row, first_col) || !table_.valid_coord(last_row, last_col)) {
        add_msg("Illegal range parameters");
        return false;
    }
    if (!v.chk_col_param(first_col, last_col)) return false;
    return impl_->collect(block_extent(row_axis, first_row, table_.row_count(), first_col, last_col), nullptr);
}

bool merge_cell_manager_t::delete_row(int first_col, int last_col, int first_row, int last_row) {
    table_validation v(table_);
    if (!v.chk_delete_row_param(first_row, last_row) || !v.chk_col_param(first_col, last_col)) return false;
    return impl_->delete_lines(row_axis, first_row, last_row, first_col, last_col, table_.row_count());
}

bool merge_cell_manager_t::test_insert_col(int first_row, int last_row, int col, int count) const {
    table_validation v(table_);
    if (!v.chk_insert_col_param(col, count) || !v.chk_row_param(first_row, last_row)) return false;
    return impl_->collect(block_extent(col_axis, col, table_.col_count(), first_row, last_row), nullptr);
}

bool merge_cell_manager_t::insert_col(int first_row, int last_row, int col, int count) {
    table_validation v(table_);
    if (!v.chk_insert_col_param(col, count) || !v.chk_row_param(first_row, last_row)) return false;
    return impl_->insert_lines(col_axis, col, count, first_row, last_row, table_.col_count());
}

bool merge_cell_manager_t::test_delete_col(int first_row, int last_row, int first_col, int last_col) const {
    table_validation v(table_);
    if (!v.chk_delete_col_param(first_col, last_col) || !v.chk_row_param(first_row, last_row)) return false;
    return impl_->collect(block_extent(col_axis, first_col, table_.col_count(), first_row, last_row), nullptr);
}

bool merge_cell_manager_t::delete_col(int first_row, int last_row, int first_col, int last_col) {
    table_validation v(table_);
    if (!v.chk_delete_col_param(first_col, last_col) || !v.chk_row_param(first_row, last_row)) return false;
    return impl_->delete_lines(col_axis, first_col, last_col, first_row, last_row, table_.col_count());
}

}  // namespace kiv::mta
