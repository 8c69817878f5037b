// The autoFilter and sortState element readers.
#include <array>
#include <stdexcept>
#include <string>

#include "common/include/a1_text.h"
#include "dovan/xml/xl_xml/assignment/iso_datetime.h"
#include "dovan/xml/xl_xml/assignment/shared_xml_assignment.h"
#include "mta/table/utils/table_definition/auto_filter.h"

namespace kiv {

namespace {

// A date-time attribute of a dynamic filter: an ISO date-time, or a serial.
double iso_attr(const xml_value& text) {
    // The ISO reading is tried first and signals refusal by an empty result, so a text it does not
    // take falls through to the number reading. A text that is neither makes attr_number throw
    // value_error naming the attribute; assign_node then drops that attribute alone and reads the
    // node again.
    if (const auto serial = iso_datetime_serial(text.text, false)) return *serial;
    return attr_number<double>(text);
}

// The finest field a dateGroupItem gives: its grouping when it names none.
mta::datetime_grouping_enum implied_grouping(const mta::date_group_item_t& item) {
    using g = mta::datetime_grouping_enum;
    // Tested from finest to coarsest, so the first field present wins: year 2024 with month 5
    // gives month, and adding hour 9 gives hour even though day is absent. The year is not tested,
    // because it is also the answer when no field is given.
    if (item.second != mta::date_group_absent) return g::second;
    if (item.minute != mta::date_group_absent) return g::minute;
    if (item.hour != mta::date_group_absent) return g::hour;
    if (item.day != mta::date_group_absent) return g::day;
    if (item.month != mta::date_group_absent) return g::month;
    return g::year;
}

}  // namespace

status_t shared_xml_assignment::assignment_autoFilter(const xml_node_t* node,
                                                      std::unique_ptr<mta::auto_filter_t>& filter) const {
    // Names are matched without their namespace prefix.
    if (name_is(local_name__(node), "autoFilter")) {
        // The visit after the end tag must stop here; going on would replace the filter its
        // children have filled by an empty one.
        if (!first_visit__(node)) return status_t::done;
        filter = std::make_unique<mta::auto_filter_t>();
        // The range places the filter: one without a range that reads is
        // left out with its columns.
        if (const char* ref = get_attr_value("ref", node->attributes))
            if (!read_range__(node, "ref", ref, filter->ref, "the filter is left out")) filter.reset();
        return status_t::done;
    }
    // The pointer is null both before any autoFilter start tag and after one whose ref was
    // refused, so the children of a refused filter drop out here without a flag of their own.
    if (!filter) return status_t::skipped;
    // What the filter reads lies at most two levels below a sortState or a
    // filterColumn (filterColumn, filters, filter).
    if (near_named__(node, "sortState", 2)) return assignment_sortState(node, filter->sort_state);
    if (near_named__(node, "filterColumn", 2)) return assignment_autoFilter_filterColumn(node, *filter);
    return status_t::skipped;
}

status_t shared_xml_assignment::assignment_autoFilter_filterColumn(const xml_node_t* node,
                                                                   mta::auto_filter_t& filter) const {
    const char* name = local_name__(node);
    // True on the start tag, or on the single visit of an element without children. Each branch
    // tests it, so that an end tag neither rebuilds a record nor appends a second entry.
    const bool first = first_visit__(node);
    // Nodes arrive in document order: those below a filterColumn belong to
    // the column its start tag began.
    if (name_is(name, "filterColumn")) {
        if (!first) return status_t::done;
        static constexpr std::array<const char*, 3> names{"colId", "hiddenButton", "showButton"};
        // The values come back in the order of the names array, so the indices below must change
        // together with it.
        const auto v = read_attrs(node, names);
        // The column places its criteria: a column of no number that reads
        // is left out with them (its nodes find no open column).
        std::optional<unsigned short> id;
        // Reading as unsigned short also refuses numbers outside that type: a colId of "-1" or
        // "70000" leaves the column out just as "abc" does.
        if (v[0]) id = identifying_number__<unsigned short>(node, "colId", v[0], "the filter column is left out");
        // A missing colId does not leave the column out; it keeps the record's default number. The
        // flag is set afresh at each filterColumn start tag, so a refused column does not affect
        // the one after it.
        m_column_left_out = v[0] && !id;
        if (m_column_left_out) return status_t::done;
        mta::filter_column_t& column = filter.columns.emplace_back();
        if (id) column.colId = *id;
        if (v[1]) column.hiddenButton = string_to_boolean(v[1], false);
        if (v[2]) column.showButton = string_to_boolean(v[2], false);
        return status_t::done;
    }
    // The flag matters when earlier columns exist: without it, the criteria of a refused column
    // would land in the column before it, which is still the last in the list.
    if (filter.columns.empty() || m_column_left_out) return status_t::skipped;
    mta::filter_column_t& column = filter.columns.back();
    if (name_is(name, "colorFilter")) {
        if (!first) return status_t::done;
        static constexpr std::array<const char*, 2> names{"cellColor", "dxfId"};
        const auto v = read_attrs(node, names);
        // The record is attached before dxfId is converted. If that conversion throws, the second
        // reading replaces the record with a new one, so nothing of the first attempt remains.
        column.color_filter = std::make_unique<mta::color_filter_t>();
        if (v[0]) column.color_filter->cellColor = string_to_boolean(v[0], false);
        if (v[1]) column.color_filter->dxfId = attr_number<int>(v[1]);
    } else if (name_is(name, "customFilters")) {
        if (!first) return status_t::done;
        column.custom_filters = std::make_unique<mta::custom_filters_t>();
        if (const char* v = get_attr_value("and", node->attributes))
            column.custom_filters->and_ = string_to_boolean(v, false);
    } else if (name_is(name, "customFilter")) {
        // A customFilter with no customFilters record to hold it is answered done and adds
        // nothing.
        if (!first || !column.custom_filters) return status_t::done;
        static constexpr std::array<const char*, 2> names{"operator", "val"};
        const auto v = read_attrs(node, names);
        mta::custom_filter_t entry;
        if (v[0]) entry.operator_ = mta::get_filter_operator_enum_value(v[0]);
        if (v[1] && *v[1]) entry.val = attr_text(v[1]);
        // Appended only after the conversions have succeeded. A value_error from the operator has
        // the node read again, and an entry appended earlier would then stand twice.
        column.custom_filters->filters.push_back(std::move(entry));
    } else if (name_is(name, "dynamicFilter")) {
        if (!first) return status_t::done;
        static constexpr std::array<const char*, 4> names{"type", "val", "valIso", "maxValIso"};
        const auto v = read_attrs(node, names);
        // Filled aside and moved into the column at the end, so a conversion that throws leaves
        // the column as it was. With type and val good and valIso "abc", the first reading throws
        // and the second keeps type and val.
        auto record = std::make_unique<mta::dynamic_filter_t>();
        if (v[0]) record->type = mta::get_dynamic_filter_type_enum_value(v[0]);
        if (v[1]) record->val = attr_number<double>(v[1]);
        if (v[2]) record->valIso = iso_attr(v[2]);
        if (v[3]) record->maxValIso = iso_attr(v[3]);
        column.dynamic_filter = std::move(record);
    } else if (name_is(name, "filters")) {
        if (!first) return status_t::done;
        static constexpr std::array<const char*, 2> names{"blank", "calendarType"};
        const auto v = read_attrs(node, names);
        auto record = std::make_unique<mta::filters_t>();
        if (v[0]) record->blank = string_to_boolean(v[0], false);
        if (v[1]) record->calendarType = mta::get_calendar_type_enum_value(v[1]);
        column.filters = std::move(record);
    } else if (name_is(name, "filter")) {
        if (!first || !column.filters) return status_t::done;
        const char* v = get_attr_value("val", node->attributes);
        // An empty val adds no entry. Otherwise values collects the texts in document order, while
        // val holds the latest one.
        if (v && *v) {
            column.filters->val = attr_text(v);
            column.filters->values.push_back(column.filters->val);
        }
    } else if (name_is(name, "dateGroupItem")) {
        if (!first || !column.filters) return status_t::done;
        static constexpr std::array<const char*, 7> names{"dateTimeGrouping", "year", "month", "day",
                                                          "hour",             "minute", "second"};
        const auto v = read_attrs(node, names);
        mta::date_group_item_t item;
        // Same order as the names after dateTimeGrouping, hence the shift by one: k = 0 stores
        // v[1], the year, and k = 5 stores v[6], the second.
        std::uint16_t* fields[] = {&item.year, &item.month, &item.day, &item.hour, &item.minute, &item.second};
        for (size_t k = 0; k < 6; ++k)
            if (v[k + 1]) *fields[k] = attr_number<unsigned short>(v[k + 1]);
        // Has to follow the loop, since implied_grouping looks at the fields just read. A grouping
        // name that is refused is gone on the second reading, so the item then falls back to the
        // implied one.
        item.dateTimeGrouping = v[0] ? mta::get_datetime_grouping_enum_value(v[0]) : implied_grouping(item);
        column.filters->date_groups.push_back(item);
    } else if (name_is(name, "iconFilter")) {
        if (!first) return status_t::done;
        static constexpr std::array<const char*, 2> names{"iconSet", "iconId"};
        const auto v = read_attrs(node, names);
        auto record = std::make_unique<mta::icon_filter_t>();
        if (v[0]) record->iconSet = mta::get_icon_set_type_enum_value(v[0]);
        if (v[1]) record->iconId = attr_number<int>(v[1]);
        column.icon_filter = std::move(record);
    } else if (name_is(name, "top10")) {
        if (!first) return status_t::done;
        static constexpr std::array<const char*, 4> names{"top", "percent", "val", "filterVal"};
        const auto v = read_attrs(node, names);
        auto record = std::make_unique<mta::top10_t>();
        if (v[0]) record->top = string_to_boolean(v[0], false);
        if (v[1]) record->percent = string_to_boolean(v[1], false);
        if (v[2]) record->val = attr_number<double>(v[2]);
        if (v[3]) record->filterVal = attr_number<double>(v[3]);
        column.top10 = std::move(record);
    } else {
        // Unknown names leave here as skipped; the branches above that did not return early meet
        // at the done below.
        return status_t::skipped;
    }
    return status_t::done;
}

status_t shared_xml_assignment::assignment_sortState(const xml_node_t* node,
                                                     std::unique_ptr<mta::sort_state_t>& state) const {
    if (name_is(local_name__(node), "sortState")) {
        // The end tag must not start a new record, which would lose the conditions appended since
        // the start tag.
        if (!first_visit__(node)) return status_t::done;
        static constexpr std::array<const char*, 4> names{"caseSensitive", "columnSort", "ref", "sortMethod"};
        const auto v = read_attrs(node, names);
        auto record = std::make_unique<mta::sort_state_t>();
        // The range places the sort: one without a range that reads is left
        // out with its conditions.
        state.reset();
        // The held state is already cleared, so a refused ref leaves none, and the sortCondition
        // elements that follow find nothing to join. A missing ref is accepted and the record
        // keeps its default range.
        if (v[2] && !read_range__(node, "ref", v[2], record->ref, "the sort state is left out")) return status_t::done;
        if (v[0]) record->caseSensitive = string_to_boolean(v[0], false);
        if (v[1]) record->columnSort = string_to_boolean(v[1], false);
        if (v[3]) record->sortMethod = mta::get_sort_method_enum_value(v[3]);
        state = std::move(record);
        return status_t::done;
    }
    if (!name_is(local_name__(node), "sortCondition")) return status_t::skipped;
    // Conditions of a sort state that was left out are answered done and dropped.
    if (!state || !first_visit__(node)) return status_t::done;
    static constexpr std::array<const char*, 7> names{"customList", "descending", "dxfId", "iconId",
                                                      "iconSet",    "ref",        "sortBy"};
    const auto v = read_attrs(node, names);
    mta::sort_condition_t c;
    // The range places the condition: one without a range that reads is left out.
    if (v[5] && !read_range__(node, "ref", v[5], c.ref, "the sort condition is left out")) return status_t::done;
    if (v[0]) c.customList = attr_text(v[0]);
    if (v[1]) c.descending = string_to_boolean(v[1], false);
    if (v[2]) c.dxfId = attr_number<int>(v[2]);
    if (v[3]) c.iconId = attr_number<int>(v[3]);
    if (v[4]) c.iconSet = mta::get_icon_set_type_enum_value(v[4]);
    if (v[6]) c.sortBy = mta::get_sort_by_enum_value(v[6]);
    // Comes last because the conversions above can throw. With dxfId "x" and iconId "y" the node
    // is read three times, losing one attribute after each failure, yet one condition is appended.
    state->conditions.push_back(std::move(c));
    return status_t::done;
}

}  // namespace kiv
