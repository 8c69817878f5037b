#include "mta/table/table_runs.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "mta/table/table.h"

namespace kiv::mta {

namespace {

using row_item = table_row_set::row_item;
using spans_t = std::vector<std::pair<int, int>>;  // 1-based row spans

// The union of spans that several columns yield, each column in order:
// the columns' next spans are merged as they come, and spans that overlap
// or touch are joined. The result is disjoint and in order.
template <typename Source>
spans_t merged(std::vector<Source>& sources) {
    using head_t = std::pair<int, std::size_t>;  // (first row, source)
    std::priority_queue<head_t, std::vector<head_t>, std::greater<head_t>> heads;
    for (std::size_t k = 0; k < sources.size(); ++k) {
        if (sources[k].next()) heads.emplace(sources[k].span.first, k);
    }
    spans_t out;
    while (!heads.empty()) {
        const std::size_t k = heads.top().second;
        heads.pop();
        const auto span = sources[k].span;
        if (sources[k].next()) heads.emplace(sources[k].span.first, k);
        if (!out.empty() && span.first <= out.back().second + 1) {
            out.back().second = std::max(out.back().second, span.second);
        } else {
            out.push_back(span);
        }
    }
    return out;
}

// The rows of a column's non-empty cell blocks.
struct cell_blocks {
    cell_store_t::const_iterator it, end;
    std::pair<int, int> span;

    bool next() {
        while (it != end && it->type == mdds::mtv::element_type_empty) ++it;
        if (it == end) return false;
        span = {static_cast<int>(it->position) + 1, std::min(static_cast<int>(it->position + it->size), max_rows)};
        ++it;
        return true;
    }
};

// The rows of a column's runs of style ids other than 0 (keys are rows minus one).
struct styled_runs {
    const cell_style_array::array_t* arr;
    cell_style_array::array_t::const_iterator it;
    std::pair<int, int> span;

    bool next() {
        while (it != arr->end() && it->value == 0) ++it;
        if (it == arr->end()) return false;
        span = {it->start + 1, std::min(arr->run_end(it) + 1, max_rows)};
        ++it;
        return true;
    }
};

// The spans of a run-length array's runs whose value passes `pred`, joined
// where they touch.
template <typename Arr, typename Pred>
spans_t gathered(const Arr& arr, Pred pred) {
    spans_t spans;
    for (auto it = arr.begin(); it != arr.end(); ++it) {
        if (!pred(it->value)) continue;
        const int first = static_cast<int>(it->start), last = static_cast<int>(arr.run_end(it));
        if (!spans.empty() && spans.back().second + 1 == first) {
            spans.back().second = last;
        } else {
            spans.emplace_back(first, last);
        }
    }
    return spans;
}

// The four marks' spans, each disjoint and in order, written into `runs`
// in one sweep from the first row to the last: every piece between two
// consecutive span ends takes the marks of the spans covering it.
void sweep(table_row_set::runs_t& runs, const spans_t (&marks)[4]) {
    std::size_t next[4] = {0, 0, 0, 0};
    int row = 1;
    for (;;) {
        // The marks holding at `row`, and the first row where that changes.
        row_item item;
        std::uint8_t* bytes[4] = {&item.cells, &item.cell_styles, &item.row_attrs, &item.outline};
        long long change = static_cast<long long>(max_rows) + 1;
        bool any_left = false;
        for (int m = 0; m < 4; ++m) {
            const spans_t& spans = marks[m];
            while (next[m] < spans.size() && spans[next[m]].second < row) ++next[m];
            if (next[m] == spans.size()) continue;
            any_left = true;
            const auto& [first, last] = spans[next[m]];
            if (first <= row) {
                *bytes[m] = 1;
                change = std::min<long long>(change, static_cast<long long>(last) + 1);
            } else {
                change = std::min<long long>(change, first);
            }
        }
        if (!any_left) return;
        const int piece_end = static_cast<int>(std::min<long long>(change - 1, max_rows));
        if (!(item == row_item{})) runs.set_value(row, piece_end, item);
        if (piece_end >= max_rows) return;
        row = piece_end + 1;
    }
}

}  // namespace

table_row_set::table_row_set() : runs_(1, max_rows, row_item{}) {}

table_row_set& table_row_set::operator()(const Table& table) {
    runs_.clear();
    const auto& cols = table.columns();
    spans_t marks[4];
    // Cells: non-empty blocks of the cell storage; cell styles: runs of
    // style ids other than 0.
    std::vector<cell_blocks> blocks;
    std::vector<styled_runs> styled;
    for (int c = 1; c <= cols.size(); ++c) {
        const Column& column = cols[c];
        blocks.push_back({column.cells().begin(), column.cells().end(), {}});
        if (!column.is_style_empty()) {
            const auto& arr = column.styles().array();
            styled.push_back({&arr, arr.begin(), {}});
        }
    }
    marks[0] = merged(blocks);
    marks[1] = merged(styled);
    // Rows whose word differs from the one rows take by default.
    const detail::row_attr_t& usual = table.row_defaults();
    marks[2] = gathered(table.row_attrs(), [&usual](const detail::row_attr_t& a) { return !(a == usual); });
    // A row with a height of its own counts as one with attributes: a height
    // read without customHeight leaves the attribute word empty.
    const auto& heights = table.row_heights().tree();
    spans_t sized;
    for (auto it = heights.begin(); it != heights.end(); ++it)
        if (it.value() != rc_hw<int, long long>::default_marker)
            sized.emplace_back(it.key(), std::min(it.end_key() - 1, max_rows));
    if (!sized.empty()) {
        sized.insert(sized.end(), marks[2].begin(), marks[2].end());
        std::sort(sized.begin(), sized.end());
        marks[2].clear();
        for (const auto& span : sized) {
            if (!marks[2].empty() && span.first <= marks[2].back().second + 1)
                marks[2].back().second = std::max(marks[2].back().second, span.second);
            else
                marks[2].push_back(span);
        }
    }
    marks[3] = gathered(table.get_row_outline_const().levels(), [](int level) { return level != 0; });
    sweep(runs_, marks);
    return *this;
}

table_col_attrs::table_col_attrs() : runs_(1, max_cols, col_item{}) {}

table_col_attrs& table_col_attrs::operator()(const Table& table, const segment_array<int, detail::col_attr_t>& attrs) {
    // Every column that has a non-default attribute word, a stored width or
    // an outline level gets its item; the others keep the default one.
    std::vector<std::pair<int, int>> spans;
    for (auto it = attrs.begin(); it != attrs.end(); ++it)
        if (!(it->value == attrs.default_value())) spans.emplace_back(it->start, attrs.run_end(it));
    const auto& widths = table.col_widths().tree();
    for (auto it = widths.begin(); it != widths.end(); ++it)
        if (it.value() != rc_hw<int, long long>::default_marker)
            spans.emplace_back(it.key(), std::min(it.end_key() - 1, max_cols));
    const auto& levels = table.get_col_outline_const().levels();
    for (auto it = levels.begin(); it != levels.end(); ++it)
        if (it->value != 0) spans.emplace_back(it->start, levels.run_end(it));
    std::sort(spans.begin(), spans.end());
    int done = 0;  // columns up to here have their item
    for (const auto& [first, last] : spans) {
        for (int c = std::max(first, done + 1); c <= last; ++c) {
            const detail::col_attr_t attr = attrs.get(c);
            col_item item;
            item.style_id = attr.style_id;
            item.flags = static_cast<std::uint8_t>(attr.flags & 0x7f);
            const auto width = table.get_custom_col_width(c, c, width_unit_enum::character);
            item.width = width.value_or(0);
            item.has_width = width.has_value();
            item.outline_level = table.col_outline_level(c);
            runs_.set_value(c, c, item);
        }
        done = std::max(done, last);
    }
    return *this;
}

}  // namespace kiv::mta
