/*
 * Carries filter and sort ranges along when rows or columns are inserted or deleted. Insertion and
 * deletion each build a map from an old edge to a new one and hand it to map_filter_refs, which
 * edits the ranges and drops those that close up. Column ids are offsets from the filter's first
 * column, so they must be recomputed before that call moves the range.
 */
#include "mta/table/utils/table_definition/auto_filter.h"

#include <algorithm>
#include <utility>

namespace kiv::mta {

void map_filter_refs(std::unique_ptr<auto_filter_t>& filter, std::unique_ptr<sort_state_t>& sort, bool rows,
                     const std::function<int(int, bool)>& map) {
    auto edit = [&](range_t& r) {
        int& first = rows ? r.first.row : r.first.col;
        int& last = rows ? r.last.row : r.last.col;
        if (first == 0 && last == 0) return;  // never set
        first = map(first, false);
        last = map(last, true);
    };
    auto closed_up = [rows](const range_t& r) { return rows ? r.first.row > r.last.row : r.first.col > r.last.col; };
    auto edit_state = [&](std::unique_ptr<sort_state_t>& state) {
        if (!state) return;
        edit(state->ref);
        std::vector<sort_condition_t>& conditions = state->conditions;
        const bool had_conditions = !conditions.empty();
        for (sort_condition_t& c : conditions) edit(c.ref);
        std::erase_if(conditions, [&](const sort_condition_t& c) { return closed_up(c.ref); });
        // A state that had no conditions to begin with is judged by its range alone.
        if (closed_up(state->ref) || (had_conditions && conditions.empty())) state.reset();
    };
    if (filter) {
        edit(filter->ref);
        edit_state(filter->sort_state);
        if (closed_up(filter->ref)) filter.reset();
    }
    edit_state(sort);
}

void filter_refs_insert(std::unique_ptr<auto_filter_t>& filter, std::unique_ptr<sort_state_t>& sort, bool rows,
                        int at, int count, bool grow_last, int limit) {
    if (count <= 0) return;
    auto map = [&](int v, bool last) {
        if (v < at && !(last && grow_last && v == at - 1)) return v;
        // Added in 64 bits so that a large count cannot overflow before the comparison with the
        // limit.
        const long long to = static_cast<long long>(v) + count;
        if (to <= limit) return static_cast<int>(to);
        return last ? limit : limit + 1;  // a first edge past the end closes the range up
    };
    if (!rows && filter) {
        const int first = filter->ref.first.col;
        const int moved = map(first, false);
        // With a range from column 2, id 3 is column 5; two columns inserted at 4 make it 7, so
        // the id becomes 5. Inserted at 1, they move both and the id stays 3.
        for (filter_column_t& c : filter->columns)
            if (c.colId >= 0) c.colId = map(first + c.colId, false) - moved;
    }
    map_filter_refs(filter, sort, rows, map);
}

void filter_refs_delete(std::unique_ptr<auto_filter_t>& filter, std::unique_ptr<sort_state_t>& sort, bool rows,
                        int first, int last) {
    if (first > last) std::swap(first, last);
    const int count = last - first + 1;
    // Deleting 4..6 turns 5..9 into 4..6, while 5..6 becomes 4..3, which counts as closed up.
    auto map = [&](int v, bool is_last) { return v < first ? v : v > last ? v - count : is_last ? first - 1 : first; };
    if (!rows && filter) {
        const int moved = map(filter->ref.first.col, false);
        std::vector<filter_column_t> kept;
        for (filter_column_t& c : filter->columns) {
            const int col = filter->ref.first.col + c.colId;
            if (c.colId >= 0 && col >= first && col <= last) continue;  // its column goes
            // With a range from column 2, id 5 is column 7; deleting 4..6 makes it 4, so the id
            // becomes 2.
            if (c.colId >= 0) c.colId = map(col, false) - moved;
            kept.push_back(std::move(c));
        }
        filter->columns = std::move(kept);
    }
    map_filter_refs(filter, sort, rows, map);
}

}  // namespace kiv::mta
