/*
 * Turns a filter or sort description held in memory into spreadsheet XML through the caller's
 * streaming writer. An element is opened with label, takes its attributes, and is then either
 * self-closed or closed to receive children, so attributes have to come before children and each
 * branch must end the element exactly once. write_auto_filter passes its columns to the helpers
 * and its sort state to write_sort_state, which can also be called alone. Optional settings are
 * mostly left out when they hold their default or unset value, and no state is kept between calls.
 */
#include "dovan/xml/xl_xml/output/auto_filter_xml.h"

#include <algorithm>
#include <string>

#include "common/include/a1_text.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/xml/xl_xml/assignment/iso_datetime.h"
#include "dovan/xml/xl_xml/output/xml_output_helpers.h"
#include "mta/table/utils/table_definition/auto_filter.h"

namespace kiv {

namespace {

using namespace mta;

// <colorFilter>
void write_color_filter(xml::xml_writer& w, const color_filter_t& f) {
    w.label("colorFilter");
    // A negative index means that no format was given; 0 is a real index and is written.
    if (f.dxfId >= 0) w.attr("dxfId", std::to_string(f.dxfId));
    w.attr("cellColor", f.cellColor ? "1" : "0");
    w.self_close();
}

// <customFilters> with one <customFilter> per entry.
void write_custom_filters(xml::xml_writer& w, const custom_filters_t& f) {
    w.label("customFilters");
    if (f.and_) w.attr("and", "1");  // "or" when absent
    w.close();
    // Entries keep their list order, and the operator is spelled out for each of them, even where
    // a reader would assume it.
    for (const custom_filter_t& c : f.filters) {
        w.label("customFilter");
        w.attr("operator", enum_value_name(ENUM_NAMES_OF_filter_operator_enum, int(c.operator_)));
        w.xstring_attr("val", c.val);
        w.self_close();
    }
    w.close("customFilters");
}

// <dynamicFilter>; its ISO values as date-times.
void write_dynamic_filter(xml::xml_writer& w, const dynamic_filter_t& f) {
    w.label("dynamicFilter");
    if (f.type != dynamic_filter_type_enum::null)
        w.attr("type", enum_value_name(ENUM_NAMES_OF_dynamic_filter_type_enum, int(f.type)));
    // Zero stands for no date here, so neither bound appears unless it was set.
    if (f.valIso != 0) w.attr("valIso", iso_datetime_text(f.valIso));
    if (f.maxValIso != 0) w.attr("maxValIso", iso_datetime_text(f.maxValIso));
    if (f.val != 0) w.attr("val", double_text(f.val));
    w.self_close();
}

// <dateGroupItem>
void write_date_group(xml::xml_writer& w, const date_group_item_t& d) {
    w.label("dateGroupItem");
    // Unset fields hold date_group_absent rather than 0, because 0 is a real hour, minute or
    // second. With year 2024, month 3 and the rest absent, only year="2024" and month="3" are
    // written, followed by the grouping.
    const std::pair<std::string_view, std::uint16_t> fields[] = {{"year", d.year}, {"month", d.month},
                                                                 {"day", d.day},   {"hour", d.hour},
                                                                 {"minute", d.minute}, {"second", d.second}};
    for (const auto& [name, value] : fields)
        if (value != date_group_absent) w.attr(name, std::to_string(value));
    w.attr("dateTimeGrouping", enum_value_name(ENUM_NAMES_OF_datetime_grouping_enum, int(d.dateTimeGrouping)));
    w.self_close();
}

// <filters> with its filter values and date groups.
void write_filters(xml::xml_writer& w, const filters_t& f) {
    w.label("filters");
    if (f.blank) w.attr("blank", "true");
    if (f.calendarType != calendar_type_enum::none)
        w.attr("calendarType", enum_value_name(ENUM_NAMES_OF_calendar_type_enum, int(f.calendarType)));
    // With no value and no date group there is nothing to nest, so the element ends here with only
    // its attributes, for example when just blank cells are selected.
    if (f.values.empty() && f.val.empty() && f.date_groups.empty()) {
        w.self_close();
        return;
    }
    w.close();
    const auto write_value = [&w](const std::string& text) {
        w.label("filter");
        w.xstring_attr("val", text);
        w.self_close();
    };
    // The single val is a fallback for an empty list. With values "a" and "b" and val "a", two
    // filter elements result, not three; with no values and val "a", one does.
    if (f.values.empty() && !f.val.empty()) write_value(f.val);
    for (const std::string& value : f.values) write_value(value);
    for (const date_group_item_t& d : f.date_groups) write_date_group(w, d);
    w.close("filters");
}

// <iconFilter>
void write_icon_filter(xml::xml_writer& w, const icon_filter_t& f) {
    w.label("iconFilter");
    w.attr("iconSet", enum_value_name(ENUM_NAMES_OF_icon_set_type_enum, int(f.iconSet)));
    // Icon 0 is a valid choice, so only a negative id is treated as absent.
    if (f.iconId >= 0) w.attr("iconId", std::to_string(f.iconId));
    w.self_close();
}

// <top10>; top is written only when it is not the default.
void write_top10(xml::xml_writer& w, const top10_t& f) {
    w.label("top10");
    // top counts as true and percent as false when absent, so each is written only in the opposite
    // case. Both numbers below are written whatever they hold.
    if (!f.top) w.attr("top", "0");
    if (f.percent) w.attr("percent", "1");
    w.attr("val", double_text(f.val));
    w.attr("filterVal", double_text(f.filterVal));
    w.self_close();
}

// <filterColumn> with the sub-records present.
void write_filter_column(xml::xml_writer& w, const filter_column_t& c) {
    w.label("filterColumn");
    if (c.hiddenButton) w.attr("hiddenButton", "true");
    if (!c.showButton) w.attr("showButton", "false");
    w.attr("colId", std::to_string(c.colId));
    w.close();
    // The sub-records are tested independently, and each one present is written in this fixed
    // order. A column with none of them still gets its element, which carries the button settings
    // and colId.
    if (c.color_filter) write_color_filter(w, *c.color_filter);
    if (c.custom_filters) write_custom_filters(w, *c.custom_filters);
    if (c.dynamic_filter) write_dynamic_filter(w, *c.dynamic_filter);
    if (c.filters) write_filters(w, *c.filters);
    if (c.icon_filter) write_icon_filter(w, *c.icon_filter);
    if (c.top10) write_top10(w, *c.top10);
    w.close("filterColumn");
}

// A range counts as unset only when all four coordinates are zero; a single nonzero one is enough
// for it to be written.
bool is_empty_range(const range_t& r) { return r.first.row == 0 && r.first.col == 0 && r.last.row == 0 && r.last.col == 0; }

}  // namespace

// Chooses between an empty element and one with children before closing the start tag, since that
// choice can't be undone in a streaming writer.
void write_auto_filter(xml::xml_writer& w, const auto_filter_t& filter) {
    w.label("autoFilter");
    // A filter read without its range is written without one, as read.
    if (!is_empty_range(filter.ref)) w.attr("ref", to_a1_range_string(filter.ref));
    // A column without its colId cannot be written.
    const auto written = [](const filter_column_t& c) { return c.colId >= 0; };
    // none_of is also true for an empty list, so a filter with no columns, or only columns that
    // lack a colId, ends here unless it has a sort state.
    if (std::none_of(filter.columns.begin(), filter.columns.end(), written) && !filter.sort_state) {
        w.self_close();
        return;
    }
    w.close();
    // Uses the same test as the check above, so the two agree on which columns count. If only a
    // sort state is present, this loop writes nothing.
    for (const filter_column_t& c : filter.columns)
        if (written(c)) write_filter_column(w, c);
    // The sort state is nested inside autoFilter, so it must be written before the closing tag,
    // and it follows the columns.
    if (filter.sort_state) write_sort_state(w, *filter.sort_state);
    w.close("autoFilter");
}

// Writes at the current position, so the caller must already have closed the start tag of the
// enclosing element.
void write_sort_state(xml::xml_writer& w, const sort_state_t& state) {
    w.label("sortState");
    if (state.sortMethod != sort_method_enum::none)
        w.attr("sortMethod", enum_value_name(ENUM_NAMES_OF_sort_method_enum, int(state.sortMethod)));
    if (state.columnSort) w.attr("columnSort", "1");
    if (state.caseSensitive) w.attr("caseSensitive", "1");
    if (!is_empty_range(state.ref)) w.attr("ref", to_a1_range_string(state.ref));
    if (state.conditions.empty()) {
        w.self_close();
        return;
    }
    w.close();
    // The order of the conditions carries meaning: the first is the primary key and later ones
    // break ties, so they must not be rearranged.
    for (const sort_condition_t& c : state.conditions) {
        w.label("sortCondition");
        if (c.descending) w.attr("descending", "1");
        if (c.sortBy != sort_by_enum::value)
            w.attr("sortBy", enum_value_name(ENUM_NAMES_OF_sort_by_enum, int(c.sortBy)));
        if (c.dxfId >= 0) w.attr("dxfId", std::to_string(c.dxfId));
        if (c.iconId >= 0) w.attr("iconId", std::to_string(c.iconId));
        // The three-arrow set is the default and is left out unless an icon is chosen. With iconId
        // 0 and that set, both attributes are written; with iconId -1 and that set, neither is;
        // with iconId -1 and another set, only iconSet is.
        if (c.iconId >= 0 || c.iconSet != icon_set_type_enum::___3Arrows)
            w.attr("iconSet", enum_value_name(ENUM_NAMES_OF_icon_set_type_enum, int(c.iconSet)));
        if (!c.customList.empty()) w.xstring_attr("customList", c.customList);
        // A condition read without its range sorts the whole range.
        const range_t& sorted = is_empty_range(c.ref) ? state.ref : c.ref;
        // If the condition and the sort state both lack a range, ref is left out altogether.
        if (!is_empty_range(sorted)) w.attr("ref", to_a1_range_string(sorted));
        w.self_close();
    }
    w.close("sortState");
}

}  // namespace kiv
