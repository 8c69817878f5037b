#include "mta/table/utils/merge/merge_cell_manager.h"

#include <string>

#include <mdds/rtree.hpp>

#include "common/include/errors.h"
#include "mta/table/table.h"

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

}  // namespace

struct merge_cell_manager_t::impl {
    rtree_t tree;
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

}  // namespace kiv::mta
