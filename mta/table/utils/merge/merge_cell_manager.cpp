#include "mta/table/utils/merge/merge_cell_manager.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "common/include/errors.h"
#include "mta/table/cell/cell_blocks.h"
#include "mta/table/table.h"
#include "mta/table/utils/merge/merge_point_index.h"
#include "mta/table/utils/table_validation.h"

namespace kiv::mta {

namespace {

using area_t = merge_point_index::area_t;

range_t to_range(const area_t& a) {
    return range_t{{0, a.r1, a.c1, true, false, false}, {0, a.r2, a.c2, true, false, false}};
}

area_t to_area(const range_t& r) {
    return {std::min(r.first.row, r.last.row), std::min(r.first.col, r.last.col), std::max(r.first.row, r.last.row),
            std::max(r.first.col, r.last.col)};
}

bool inside(const area_t& inner, const area_t& outer) {
    return inner.r1 >= outer.r1 && inner.c1 >= outer.c1 && inner.r2 <= outer.r2 && inner.c2 <= outer.c2;
}

// "(r1, c1) - (r2, c2)", the corners of an area as the messages give them.
std::string area_text(const area_t& a) {
    return "(" + std::to_string(a.r1) + ", " + std::to_string(a.c1) + ") - (" + std::to_string(a.r2) + ", " +
           std::to_string(a.c2) + ")";
}

// Along an axis: rows (row_axis) or columns (col_axis).
constexpr int row_axis = 0;
constexpr int col_axis = 1;

int& lo_of(area_t& a, int axis) { return axis == row_axis ? a.r1 : a.c1; }
int& hi_of(area_t& a, int axis) { return axis == row_axis ? a.r2 : a.c2; }

// The block an edit along `axis` moves: lines from..line_count on the axis,
// band_a..band_b (ordered) across it.
area_t block_area(int axis, int from, int line_count, int band_a, int band_b) {
    return axis == row_axis ? area_t{from, band_a, line_count, band_b} : area_t{band_a, from, band_b, line_count};
}

bool is_single_cell(const area_t& a) { return a.r1 == a.r2 && a.c1 == a.c2; }

const char* const unmerge_msg = "This operation will cause some merged cells to unmerge.";
const char* const push_row_msg = "Cannot insert row because it would push merged cells off the end of the table.";
const char* const push_col_msg = "Cannot insert column because it would push merged cells off the end of the table.";

// The first non-empty cell of rows r1..r2 and columns c1..c2, scanning row
// by row, each row from left to right; {0, 0} when all are empty. Each held
// column is searched once, block by block.
std::pair<int, int> first_value_cell(const Table& t, int r1, int c1, int r2, int c2) {
    int best_row = INT_MAX, best_col = 0;
    const int last_held = std::min(c2, t.columns().size());
    for (int c = c1; c <= last_held; ++c) {
        const auto& cells = t.columns()[c].cells();
        if (static_cast<std::size_t>(r1) > cells.size()) continue;
        auto pos = cells.position(static_cast<std::size_t>(r1 - 1));
        std::size_t offset = pos.second;
        for (auto it = pos.first; it != cells.end(); ++it, offset = 0) {
            const int row = static_cast<int>(it->position + offset) + 1;
            if (row > r2 || row >= best_row) break;
            if (it->type != mdds::mtv::element_type_empty) {
                best_row = row;
                best_col = c;
                break;
            }
        }
    }
    return best_col ? std::pair(best_row, best_col) : std::pair(0, 0);
}

// Moves the value of one cell into another, empty cell, keeping both cells'
// formats: plain values are copied, a formula cell moves as a whole.
void move_cell_value(Table& t, int from_row, int from_col, int to_row, int to_col) {
    Column& source = t.columns()[from_col];
    Column& target = t.create_column_if_not_exists(to_col);
    const auto& cells = source.cells();
    const auto at = static_cast<std::size_t>(from_row - 1);
    switch (source.data_block(from_row).first->type) {
        case mdds::mtv::element_type_boolean: target.set_value(to_row, cells.get<bool>(at)); break;
        case mdds::mtv::element_type_int32: target.set_value(to_row, static_cast<int>(cells.get<std::int32_t>(at))); break;
        case mdds::mtv::element_type_int64:
            target.set_value(to_row, static_cast<long long>(cells.get<std::int64_t>(at)));
            break;
        case mdds::mtv::element_type_double: target.set_value(to_row, cells.get<double>(at)); break;
        case element_type_string_index: target.set_value(to_row, cells.get<mtv_string_type>(at)); break;
        case element_type_error: target.set_value(to_row, cells.get<mtv_error_type>(at)); break;
        case element_type_formula: {
            formula::formula_cell* cell = source.release_formula_cell(from_row);
            // The cell's record follows its position.
            cell->set_row__(to_row);
            cell->set_col__(to_col);
            target.set_value(to_row, cell);
            break;
        }
        default: break;
    }
}

}  // namespace

// The index answers which area holds a cell and which areas meet a range.
// Beside it: a range holding every area (the smallest one, but for areas
// removed since the last edit of lines), and the areas in the order they are
// handed out, made when first asked for after a change.
struct merge_cell_manager_t::impl {
    merge_point_index index;
    area_t bounds{};
    // Lookups are const and may come from more than one reader at a time.
    mutable std::mutex listed_mutex;
    mutable std::vector<range_t> listed;
    mutable bool listed_valid = false;
    // The areas an edit moves; kept between edits with its room.
    std::vector<area_t> scratch;

    void changed() {
        const std::lock_guard lock(listed_mutex);
        listed_valid = false;
        listed.clear();
    }

    void add(const area_t& a) {
        index.insert(a);
        if (index.size() == 1) {
            bounds = a;
        } else {
            bounds = {std::min(bounds.r1, a.r1), std::min(bounds.c1, a.c1), std::max(bounds.r2, a.r2),
                      std::max(bounds.c2, a.c2)};
        }
        changed();
    }

    void erase(const area_t& a) {
        if (index.erase(a)) changed();
    }

    // The smallest range holding every area, after an edit moved many.
    void recompute_bounds() { index.bounds(bounds); }

    std::vector<area_t> overlapping(const area_t& rect) const {
        std::vector<area_t> out;
        index.overlapping(rect, out);
        return out;
    }

    // Whether every area overlapping the block lies wholly inside it (else
    // a message), and for an insertion of `count` lines along the axis,
    // whether none would be pushed past the table's last line, line_count;
    // the areas are appended to `found` when given.
    bool collect(const area_t& block, int axis, int count, int line_count, std::vector<area_t>* found) const {
        // An area crossing the block's edge refuses before one pushed too far.
        const char* refusal = nullptr;
        index.for_each_overlapping(block, [&](const area_t& a) {
            if (!inside(a, block)) {
                refusal = unmerge_msg;
                return false;
            }
            if (count > 0 && static_cast<long long>(axis == row_axis ? a.r2 : a.c2) + count > line_count)
                refusal = axis == row_axis ? push_row_msg : push_col_msg;
            if (found) found->push_back(a);
            return true;
        });
        if (refusal) add_msg(refusal);
        return !refusal;
    }

    bool collect(const area_t& block, std::vector<area_t>* found) const { return collect(block, row_axis, 0, 0, found); }

    // The areas an insertion of `count` lines at `at` along the axis moves;
    // false (message) when one crosses the block's edge or would be pushed
    // past the table's last line.
    bool collect_insert(int axis, int at, int count, int band_a, int band_b, int line_count,
                        std::vector<area_t>* found) const {
        return collect(block_area(axis, at, line_count, band_a, band_b), axis, count, line_count, found);
    }

    // Opens `count` lines at `at` along the axis within the band. Rows move
    // in place in the index; columns are its keys, so the areas moving
    // right are taken out and put back.
    bool insert_lines(int axis, int at, int count, int band_a, int band_b, int line_count) {
        if (axis == row_axis) {
            if (!collect_insert(axis, at, count, band_a, band_b, line_count, nullptr)) return false;
            index.shift_rows(at, band_a, band_b, count);
        } else {
            std::vector<area_t>& moving = scratch;
            moving.clear();
            if (!collect_insert(axis, at, count, band_a, band_b, line_count, &moving)) return false;
            if (moving.empty()) return true;
            // Each node lists its areas by row: taken out last first, none
            // of those left behind has to move up.
            for (auto it = moving.rbegin(); it != moving.rend(); ++it) index.erase(*it);
            for (area_t a : moving) {
                lo_of(a, axis) += count;
                hi_of(a, axis) += count;
                index.insert(a);
            }
        }
        changed();
        recompute_bounds();
        return true;
    }

    // Removes lines first..last along the axis within the band.
    bool delete_lines(int axis, int first, int last, int band_a, int band_b, int line_count) {
        const area_t block = block_area(axis, first, line_count, band_a, band_b);
        std::vector<area_t>& moving = scratch;
        moving.clear();
        // Rows: only the areas beginning among the deleted rows are taken
        // out, the rest move in place. Columns: every area of the block.
        if (!collect(block, axis == row_axis ? nullptr : &moving)) return false;
        const int count = last - first + 1;
        if (axis == row_axis) index.overlapping(block_area(axis, first, last, band_a, band_b), moving);
        for (auto it = moving.rbegin(); it != moving.rend(); ++it) index.erase(*it);
        if (axis == row_axis) index.shift_rows(last + 1, band_a, band_b, -count);
        for (area_t a : moving) {
            if (hi_of(a, axis) <= last) continue;  // wholly among the deleted lines
            // An area beginning among the deleted lines keeps its lines after them.
            lo_of(a, axis) = lo_of(a, axis) > last ? lo_of(a, axis) - count : first;
            hi_of(a, axis) -= count;
            if (!is_single_cell(a)) index.insert(a);
        }
        changed();
        recompute_bounds();
        return true;
    }
};

merge_cell_manager_t::merge_cell_manager_t(Table& table) : table_(table), impl_(std::make_unique<impl>()) {}
merge_cell_manager_t::~merge_cell_manager_t() = default;

bool merge_cell_manager_t::merge(const range_t& range, bool from_file) {
    if (!table_.valid_range(range)) {
        add_msg_text("The range" + range.to_string() + " is invalid.");
        return false;
    }
    if (range.first == range.last) return true;
    if (!table_.get_tabledef_manager().can_merge_cells(range)) {
        add_msg("Merge cell range includes table.");
        return false;
    }
    const area_t area = to_area(range);
    const std::vector<area_t> crossing = impl_->overlapping(area);
    for (const area_t& a : crossing) {
        if (inside(a, area)) {
            add_msg_text("The range" + range.to_string() + " intersects with another merged cells " + area_text(a) +
                         ". merging cells failed.");
            return false;
        }
    }
    // A loaded sheet keeps the cells as its file holds them; cells keep
    // their formats either way (a merge applies no format part of its own).
    std::pair<int, int> kept{0, 0};
    if (!from_file) {
        // Merging empties the cells as a clear does, and is refused where a
        // clear is; nor may the value kept be the formula of an array or a
        // data table of several cells, whose other cells it would empty.
        const auto cells = [](int r1, int c1, int r2, int c2) {
            return range_t{{0, r1, c1, true, false, false}, {0, r2, c2, true, false, false}};
        };
        if (!table_.can_clear_range(cells(area.r1, area.c1, area.r2, area.c2))) return false;
        kept = first_value_cell(table_, area.r1, area.c1, area.r2, area.c2);
        if (kept.second != 0 && !table_.can_clear_range(cells(kept.first, kept.second, kept.first, kept.second)))
            return false;
    }
    for (const area_t& a : crossing) impl_->erase(a);
    impl_->add(area);
    if (!from_file) keep_first_value__(area.r1, area.c1, area.r2, area.c2, kept.first, kept.second);
    return true;
}

void merge_cell_manager_t::keep_first_value__(int r1, int c1, int r2, int c2, int row, int col) {
    if (col == 0) return;
    if (row != r1 || col != c1) move_cell_value(table_, row, col, r1, c1);
    table_.delete_range_value(range_t{{0, r1, c1, true, false, false}, {0, r2, c2, true, false, false}}, true);
}

bool merge_cell_manager_t::unmerge(int row, int col) {
    if (!table_.valid_coord(row, col)) return false;
    area_t a;
    if (!impl_->index.find(row, col, a)) return false;
    impl_->erase(a);
    return true;
}

bool merge_cell_manager_t::unmerge(const range_t& range) {
    if (!can_unmerge(range)) return false;
    for (const area_t& a : impl_->overlapping(to_area(range))) impl_->erase(a);
    return true;
}

bool merge_cell_manager_t::can_unmerge(const range_t& range) const {
    const area_t area = to_area(range);
    const std::vector<area_t> meeting = impl_->overlapping(area);
    return std::all_of(meeting.begin(), meeting.end(), [&](const area_t& a) { return inside(a, area); });
}

unsigned long merge_cell_manager_t::merge_count() const { return impl_->index.size(); }

bool merge_cell_manager_t::get_bounds(range_t& out) const {
    if (impl_->index.size() == 0) return false;
    out = to_range(impl_->bounds);
    return true;
}

std::vector<range_t> merge_cell_manager_t::get_merge_cells() const {
    std::vector<area_t> all;
    impl_->index.all(all);
    // By first row, then first column; areas moved past the table's last
    // line are not handed out.
    std::sort(all.begin(), all.end(),
              [](const area_t& a, const area_t& b) { return a.r1 != b.r1 ? a.r1 < b.r1 : a.c1 < b.c1; });
    const area_t whole{1, 1, std::max(table_.row_count(), 1), std::max(table_.col_count(), 1)};
    std::vector<range_t> out;
    out.reserve(all.size());
    for (const area_t& a : all)
        if (a.r1 <= whole.r2 && a.c1 <= whole.c2 && a.r2 >= whole.r1 && a.c2 >= whole.c1) out.push_back(to_range(a));
    return out;
}

bool merge_cell_manager_t::merged_range(int index, range_t& out) const {
    if (index < 0 || static_cast<unsigned long>(index) >= merge_count()) {
        add_msg("Index out of range.");
        return false;
    }
    // Callers walk the areas by index: the list is made once per change.
    const std::lock_guard lock(impl_->listed_mutex);
    if (!impl_->listed_valid) {
        impl_->listed = get_merge_cells();
        impl_->listed_valid = true;
    }
    if (static_cast<std::size_t>(index) >= impl_->listed.size()) return false;
    out = impl_->listed[static_cast<std::size_t>(index)];
    return true;
}

bool merge_cell_manager_t::get_merge(const coord_t& cell, range_t& out) const {
    return get_merge(cell.row, cell.col, out);
}

bool merge_cell_manager_t::get_merge(int row, int col, range_t& out) const {
    area_t a;
    if (!impl_->index.find(row, col, a)) return false;
    out = to_range(a);
    return true;
}

bool merge_cell_manager_t::find_overlapping(const range_t& range, range_t& out) const {
    bool found = false;
    impl_->index.for_each_overlapping(to_area(range), [&](const area_t& a) {
        out = to_range(a);
        found = true;
        return false;
    });
    return found;
}

bool merge_cell_manager_t::test_insert_row(int first_col, int last_col, int row, int count) const {
    if (!table_.valid_row(row)) {
        add_msg("Starting row out of range.");
        return false;
    }
    if (!table_.valid_col(first_col) || !table_.valid_col(last_col)) {
        add_msg("Column out of range.");
        return false;
    }
    if (first_col > last_col) std::swap(first_col, last_col);
    return impl_->collect_insert(row_axis, row, count, first_col, last_col, table_.row_count(), nullptr);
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
    return impl_->collect(block_area(row_axis, first_row, table_.row_count(), first_col, last_col), nullptr);
}

bool merge_cell_manager_t::delete_row(int first_col, int last_col, int first_row, int last_row) {
    table_validation v(table_);
    if (!v.chk_delete_row_param(first_row, last_row) || !v.chk_col_param(first_col, last_col)) return false;
    return impl_->delete_lines(row_axis, first_row, last_row, first_col, last_col, table_.row_count());
}

bool merge_cell_manager_t::test_insert_col(int first_row, int last_row, int col, int count) const {
    table_validation v(table_);
    if (!v.chk_insert_col_param(col, count) || !v.chk_row_param(first_row, last_row)) return false;
    return impl_->collect_insert(col_axis, col, count, first_row, last_row, table_.col_count(), nullptr);
}

bool merge_cell_manager_t::insert_col(int first_row, int last_row, int col, int count) {
    table_validation v(table_);
    if (!v.chk_insert_col_param(col, count) || !v.chk_row_param(first_row, last_row)) return false;
    return impl_->insert_lines(col_axis, col, count, first_row, last_row, table_.col_count());
}

bool merge_cell_manager_t::test_delete_col(int first_row, int last_row, int first_col, int last_col) const {
    table_validation v(table_);
    if (!v.chk_delete_col_param(first_col, last_col) || !v.chk_row_param(first_row, last_row)) return false;
    return impl_->collect(block_area(col_axis, first_col, table_.col_count(), first_row, last_row), nullptr);
}

bool merge_cell_manager_t::delete_col(int first_row, int last_row, int first_col, int last_col) {
    table_validation v(table_);
    if (!v.chk_delete_col_param(first_col, last_col) || !v.chk_row_param(first_row, last_row)) return false;
    return impl_->delete_lines(col_axis, first_col, last_col, first_row, last_row, table_.col_count());
}

}  // namespace kiv::mta
