// The autoFilter and sortState records that a sheet, a table and a custom
// sheet view own: a filter range with its filter columns, and a sort range
// with its sort conditions. Field names follow the XML attribute names;
// absent sub-records are null.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/include/coord.h"
#include "mta/table/utils/table_definition/filter_enums.h"

namespace kiv::mta {

// A copy of an owned record; null for null.
template <typename T>
std::unique_ptr<T> copy_owned(const std::unique_ptr<T>& from) {
    return from ? std::make_unique<T>(*from) : nullptr;
}

// Value of a dateGroupItem field that the element leaves out.
inline constexpr std::uint16_t date_group_absent = 65535;

// The colorFilter element.
struct color_filter_t {
    bool cellColor = false;
    int dxfId = -1;  // -1: none
};

// One customFilter element.
struct custom_filter_t {
    filter_operator_enum operator_ = filter_operator_enum::equal;
    std::string val;
};

// The customFilters element with its filters in document order.
struct custom_filters_t {
    bool and_ = false;
    std::vector<custom_filter_t> filters;
};

// The dynamicFilter element; valIso and maxValIso are day serials of the
// 1900 date system (0: absent).
struct dynamic_filter_t {
    dynamic_filter_type_enum type = dynamic_filter_type_enum::null;
    double maxValIso = 0;
    double valIso = 0;
    double val = 0;
};

// One dateGroupItem element; absent fields hold date_group_absent.
struct date_group_item_t {
    datetime_grouping_enum dateTimeGrouping = datetime_grouping_enum::year;
    std::uint16_t year = date_group_absent;
    std::uint16_t month = date_group_absent;
    std::uint16_t day = date_group_absent;
    std::uint16_t hour = date_group_absent;
    std::uint16_t minute = date_group_absent;
    std::uint16_t second = date_group_absent;
};

// The filters element: the values of its filter elements (val is the last
// of them) and its date groups.
struct filters_t {
    bool blank = false;
    calendar_type_enum calendarType = calendar_type_enum::none;
    std::string val;
    std::vector<std::string> values;
    std::vector<date_group_item_t> date_groups;
};

// The iconFilter element.
struct icon_filter_t {
    icon_set_type_enum iconSet = icon_set_type_enum::___3Arrows;
    int iconId = -1;  // -1: none
};

// The top10 element; top is the schema's default (the greatest values).
struct top10_t {
    bool top = true;
    bool percent = false;
    double val = 0;
    double filterVal = 0;
};

// One filterColumn element; colId -1 when the element carries none (such a
// column is not written back). The filter button shows unless showButton
// says otherwise.
struct filter_column_t {
    bool hiddenButton = false;
    bool showButton = true;
    int colId = -1;
    std::unique_ptr<color_filter_t> color_filter;
    std::unique_ptr<custom_filters_t> custom_filters;
    std::unique_ptr<dynamic_filter_t> dynamic_filter;
    std::unique_ptr<filters_t> filters;
    std::unique_ptr<icon_filter_t> icon_filter;
    std::unique_ptr<top10_t> top10;

    filter_column_t() = default;
    // A copy owns copies of the sub-records.
    filter_column_t(const filter_column_t& other)
        : hiddenButton(other.hiddenButton),
          showButton(other.showButton),
          colId(other.colId),
          color_filter(copy_owned(other.color_filter)),
          custom_filters(copy_owned(other.custom_filters)),
          dynamic_filter(copy_owned(other.dynamic_filter)),
          filters(copy_owned(other.filters)),
          icon_filter(copy_owned(other.icon_filter)),
          top10(copy_owned(other.top10)) {}
    filter_column_t& operator=(const filter_column_t& other) {
        if (this != &other) *this = filter_column_t(other);
        return *this;
    }
    filter_column_t(filter_column_t&&) noexcept = default;
    filter_column_t& operator=(filter_column_t&&) noexcept = default;
};

// The sortCondition element.
struct sort_condition_t {
    bool descending = false;
    sort_by_enum sortBy = sort_by_enum::value;
    icon_set_type_enum iconSet = icon_set_type_enum::___3Arrows;
    range_t ref;
    int dxfId = -1;   // -1: none
    int iconId = -1;  // -1: none
    std::string customList;
};

// The sortState element with its sort conditions (the sort keys), in
// document order: the first is the primary key.
struct sort_state_t {
    bool caseSensitive = false;
    bool columnSort = false;
    sort_method_enum sortMethod = sort_method_enum::none;
    range_t ref;
    std::vector<sort_condition_t> conditions;
};

// The autoFilter element: each filterColumn is a record of its own, in
// document order.
struct auto_filter_t {
    range_t ref;
    std::vector<filter_column_t> columns;
    std::unique_ptr<sort_state_t> sort_state;

    auto_filter_t() = default;
    // A copy owns a copy of the sort state.
    auto_filter_t(const auto_filter_t& other)
        : ref(other.ref), columns(other.columns), sort_state(copy_owned(other.sort_state)) {}
    auto_filter_t& operator=(const auto_filter_t& other) {
        if (this != &other) *this = auto_filter_t(other);
        return *this;
    }
    auto_filter_t(auto_filter_t&&) noexcept = default;
    auto_filter_t& operator=(auto_filter_t&&) noexcept = default;
};

// Moving the filter and sort ranges that a sheet or a table keeps when rows
// (columns) are inserted or deleted. Either record may be null. A range
// never set (line 0 at both edges) stays; a sort state whose range closes
// up, or whose conditions' ranges all close up, is dropped, and so is a
// filter whose range closes up.

// Applies `map` (an edge's line, whether it is a last edge -> its new line)
// to the rows or columns of the filter range, the filter's sort state and
// the separate sort state. A sort condition whose range closes up goes; a
// sort state goes when its range closes up or its last condition goes.
void map_filter_refs(std::unique_ptr<auto_filter_t>& filter, std::unique_ptr<sort_state_t>& sort, bool rows,
                     const std::function<int(int, bool)>& map);

// An insertion of `count` lines before line `at`: edges from `at` on move;
// with `grow_last`, a last edge on the line just before `at` moves too (lines
// inserted at a table's totals row lengthen its data rows). An edge pushed
// past `limit` (the last line of the sheet) stops there when it is a last
// edge; a range whose first edge is pushed past goes. Filter columns keep
// their sheet column.
void filter_refs_insert(std::unique_ptr<auto_filter_t>& filter, std::unique_ptr<sort_state_t>& sort, bool rows,
                        int at, int count, bool grow_last, int limit);

// A deletion of lines first..last: lines below move back; an edge in the
// deleted lines closes up on them (a first edge on the line after them, a
// last edge on the line before). A filter column whose column goes is dropped.
void filter_refs_delete(std::unique_ptr<auto_filter_t>& filter, std::unique_ptr<sort_state_t>& sort, bool rows,
                        int first, int last);

}  // namespace kiv::mta
