#include "mta/table/table_runs.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "mta/table/table.h"

namespace kiv::mta {

namespace {

using row_item = table_row_set::row_item;

// Adds a mark to every row of the gathered spans, keeping the other marks.
template <typename Mark>
void add_mark(table_row_set::runs_t& runs, const std::vector<std::pair<int, int>>& spans, Mark mark) {
    for (const auto& [first, last] : spans) {
        int row = first;
        while (row <= last) {
            auto it = runs.find_run(row);
            const int piece_end = std::min(runs.run_end(it), last);
            row_item item = it->value;
            mark(item);
            runs.set_value(row, piece_end, item);
            row = piece_end + 1;
        }
    }
}

}  // namespace

table_row_set::table_row_set() : runs_(1, max_rows, row_item{}) {}

table_row_set& table_row_set::operator()(const Table& table) {
    runs_.clear();
    const auto& cols = table.columns();
    // Cells: non-empty blocks of the cell storage.
    for (int c = 1; c <= cols.size(); ++c) {
        const auto& cells = cols[c].cells();
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            if (it->type == mdds::mtv::element_type_empty) continue;
            const int first = static_cast<int>(it->position) + 1;
            const int last = static_cast<int>(it->position + it->size);
            add_mark(runs_, {{first, std::min(last, max_rows)}}, [](row_item& i) { i.cells = 1; });
        }
    }
    // Cell styles: a temporary array gathers the styled rows of every column first.
    segment_array<int, std::uint8_t> styled(1, max_rows, 0);
    bool any_style = false;
    for (int c = 1; c <= cols.size(); ++c) {
        const Column& column = cols[c];
        if (column.is_style_empty()) continue;
        const auto& arr = column.styles().array();
        for (auto it = arr.begin(); it != arr.end(); ++it) {
            if (it->value == 0) continue;
            styled.set_value(it->start + 1, std::min(arr.run_end(it) + 1, max_rows), 1);
            any_style = true;
        }
    }
    auto gathered = [](const auto& arr, auto pred) {
        std::vector<std::pair<int, int>> spans;
        for (auto it = arr.begin(); it != arr.end(); ++it) {
            if (pred(it->value)) spans.emplace_back(it->start, arr.run_end(it));
        }
        return spans;
    };
    if (any_style) {
        add_mark(runs_, gathered(styled, [](std::uint8_t v) { return v != 0; }), [](row_item& i) { i.cell_styles = 1; });
    }
    add_mark(runs_, gathered(table.row_attrs(), [](const detail::row_attr_t& a) { return !(a == detail::row_attr_t{}); }),
             [](row_item& i) { i.row_attrs = 1; });
    add_mark(runs_, gathered(table.get_row_outline_const().levels(), [](int level) { return level != 0; }),
             [](row_item& i) { i.outline = 1; });
    return *this;
}

table_col_attrs::table_col_attrs() : runs_(1, max_cols, col_item{}) {}

table_col_attrs& table_col_attrs::operator()(const Table& table, const segment_array<int, detail::col_attr_t>& attrs) {
    const auto& outline = table.get_col_outline_const();
    const int first_levelled = outline.first_data_line().value_or(0);
    const int last_levelled = outline.last_data_line().value_or(0);
    for (auto it = attrs.begin(); it != attrs.end(); ++it) {
        if (it->value == attrs.default_value()) continue;
        col_item item;
        item.style_id = it->value.style_id;
        item.flags = static_cast<std::uint8_t>(it->value.flags & 0x3f);
        const int last = attrs.run_end(it);
        for (int c = it->start; c <= last; ++c) {
            item.width = 0;
            if (it->value.flags & 0x02) {
                item.width = table.get_custom_col_width(c, c, width_unit_enum::character).value_or(0);
            }
            item.outline_level = (c >= first_levelled && c <= last_levelled) ? table.col_outline_level(c) : 0;
            runs_.set_value(c, c, item);
        }
    }
    return *this;
}

}  // namespace kiv::mta
