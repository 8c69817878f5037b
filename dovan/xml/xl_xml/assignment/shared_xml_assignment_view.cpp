// The sheet view element readers: views, panes, selections and the
// selections of pivot tables with their areas.
#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/worksheet_data.h"
#include "dovan/xml/xl_xml/assignment/shared_xml_assignment.h"
#include "mta/formula/parser/cell_address.h"

namespace kiv {

namespace {

// A cell of a view (topLeftCell, activeCell), read as formulas read a cell
// (some writers give "$A$1"); none when it cannot be read.
std::optional<coord_t> view_cell(const char* text) {
    // The text may parse as an area of many cells, so the next line accepts it only when both
    // corners are equal: "B2" passes and "B2:C3" gives none.
    const auto area = mta::formula::a1_to_area(text);
    if (!area || !(area->first == area->last)) return std::nullopt;
    return coord_t{0, area->first.row, area->first.col};
}

// A view's top-left cell; one that cannot be read is left out with a message.
void read_top_left(const char* text, coord_t& cell, std::string_view element, const std::string& origin) {
    // When the text cannot be read, cell keeps the value it had, and the user gets a message
    // instead of an exception, so the rest of the view is still read.
    if (const auto read = view_cell(text)) {
        cell = *read;
        return;
    }
    std::string message = origin + "The top-left cell \"" + std::string(text) + "\" of a " + std::string(element) +
                          " cannot be read and is left out.";
    runtime_message::get().add_msg(message);
}

// The first `count` values are flags: value k sets or clears bit k.
template <std::size_t N>
void read_flag_bits(const std::array<xml_value, N>& values, size_t count, uint16_t& flags) {
    // Besides count, the loop is bounded by the array size and by the 16 bits of flags, so neither
    // an index nor a shift can run past its end.
    for (size_t k = 0; k < count && k < N && k < 16; ++k) {
        const char* v = values[k];
        if (!v) continue;
        // Index and bit are the same number: showGridLines is name 3 of the sheet view, so it
        // stands for bit 3, which is 8.
        const uint16_t bit = uint16_t(1u << k);
        flags = string_to_boolean(v, false) ? uint16_t(flags | bit) : uint16_t(flags & ~bit);
    }
}

// The sheetView element into a new view appended to the list.
void read_sheet_view(const xml_node_t* node, std::vector<sheet_view>& views, const std::string& origin) {
    // The first eleven names are flags whose position is their bit in view.flags, so they cannot
    // be reordered freely. Index 11 is the view type, 12 the top-left cell, and 13 to 18 are
    // numbers.
    static constexpr std::array<const char*, 19> names{
        "defaultGridColor", "rightToLeft",    "showFormulas",   "showGridLines",   "showOutlineSymbols",
        "showRowColHeaders", "showRuler",     "showWhiteSpace", "showZeros",       "tabSelected",
        "windowProtection", "view",           "topLeftCell",    "colorId",         "workbookViewId",
        "zoomScale",        "zoomScaleNormal", "zoomScalePageLayoutView", "zoomScaleSheetLayoutView"};
    const auto v = read_attrs(node, names);
    sheet_view view;
    // Must precede read_flag_bits, which leaves the bits of missing attributes as they are.
    view.flags = sheet_view_flag::defaults;
    read_flag_bits(v, 11, view.flags);
    if (v[11]) view.view = int(mta::get_sheet_view_type_enum_value(v[11]));
    if (v[12]) read_top_left(v[12], view.topLeftCell, "sheet view", origin);
    // Unsigned 32-bit numbers in the file format, kept as read.
    int64_t* numbers[] = {&view.colorId,         &view.workbookViewId,          &view.zoomScale,
                          &view.zoomScaleNormal, &view.zoomScalePageLayoutView, &view.zoomScaleSheetLayoutView};
    // The numbers start at index 13, so zoomScale, index 15, goes to numbers[2].
    for (size_t k = 0; k < 6; ++k)
        if (v[k + 13]) *numbers[k] = attr_unsigned(v[k + 13]);
    // Appended after the attributes are read, so an exception adds no half-read view. The pane and
    // selection elements that follow find this view through views.back().
    views.push_back(std::move(view));
}

// Appends one pivot selection to the list; its area is still missing then and is filled by the
// pivotArea element that follows.
void read_pivot_selection(const xml_node_t* node, std::vector<pivot_view_selection>& list) {
    static constexpr std::array<const char*, 17> names{
        "data",  "extendable", "label", "showHeader", "r:id", "axis", "pane", "activeRow",   "activeCol",
        "click", "count",      "dimension", "max",    "min",  "previousRow", "previousCol", "start"};
    const auto v = read_attrs(node, names);
    pivot_view_selection s;
    bool* flags[] = {&s.data, &s.extendable, &s.label, &s.showHeader};
    for (size_t k = 0; k < 4; ++k)
        if (v[k]) *flags[k] = string_to_boolean(v[k], false);
    if (v[4]) s.rid = v[4];
    if (v[5]) s.axis = mta::get_axis_enum_value(v[5]);
    if (v[6]) s.pane = mta::get_pane_enum_value(v[6]);
    int64_t* numbers[] = {&s.activeRow, &s.activeCol, &s.click,       &s.count,       &s.dimension,
                          &s.max,       &s.min,       &s.previousRow, &s.previousCol, &s.start};
    // Ten numbers from index 7 on: max is name 12 and goes to numbers[5].
    for (size_t k = 0; k < 10; ++k)
        if (v[k + 7]) *numbers[k] = attr_unsigned(v[k + 7]);
    list.push_back(std::move(s));
}

}  // namespace

// The strict counterpart of view_cell: missing text, unreadable text and an area of more than one
// cell all throw, each as a value_error that carries the value concerned.
coord_t attr_cell(const xml_value& value) {
    const char* text = value.text;
    range_t range;
    if (!text || !read_record_area(text, range) || !(range.first == range.last))
        throw value_error(value, text ? "names no cell of the sheet" : "is missing",
                          "Wrong cell reference: " + std::string(text ? text : ""));
    return coord_t{0, range.first.row, range.first.col};
}

// Splits the text at white space and hands over each word with its parsed area. A word that does
// not parse is passed on with an empty optional, so the callback sees it and can count or report
// it. The words are views into the caller's text.
void for_each_listed_area(std::string_view text,
                          const std::function<void(std::string_view, const std::optional<range_t>&)>& take) {
    while (!text.empty()) {
        const size_t start = text.find_first_not_of(" \t\n\r\v\f");
        // Nothing but white space is left, as with trailing blanks.
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        // find_first_of gives npos for the last word; min turns that into the length of the text,
        // which remove_prefix below needs because it may not go past the end.
        const size_t end = std::min(text.find_first_of(" \t\n\r\v\f"), text.size());
        const std::string_view word = text.substr(0, end);
        take(word, mta::formula::a1_to_area(word));
        text.remove_prefix(end);
    }
}

// All or nothing: one unreadable word empties the whole set and gives false. Text without any word
// gives false too, so true means at least one area was stored.
bool read_area_list(std::string_view text, range_set_t& areas) {
    areas.clear();
    bool read = true;
    for_each_listed_area(text, [&](std::string_view, const std::optional<range_t>& area) {
        // Once a word has failed, later areas are not inserted either, since the set is cleared at
        // the end anyway.
        if (area && read)
            areas.insert(*area);
        else
            read = false;
    });
    if (!read) areas.clear();
    return read && !areas.empty();
}

// Accepts areas of any size, unlike attr_cell, but throws in the same way on missing or unreadable
// text.
range_t attr_range(const xml_value& value) {
    const char* text = value.text;
    range_t range;
    if (!text || !read_record_area(text, range))
        throw value_error(value, text ? "names no range of the sheet" : "is missing",
                          "string_to_cell_range(): Wrong range string: " + std::string(text ? text : ""));
    return range;
}

// Takes the elements of the sheet views one node per call and attaches them by position: pane,
// selection and pivotSelection go to the last view, and pivotArea with its children to the last
// pivot selection of that view.
status_t shared_xml_assignment::assignment_sheetViews(const xml_node_t* node, std::vector<sheet_view>& views) const {
    const char* name = node->name;
    if (name_is(name, "sheetViews")) return status_t::done;
    if (name_is(name, "sheetView")) {
        if (first_visit__(node)) read_sheet_view(node, views, message_origin__());
        return status_t::done;
    }
    const bool known = name_is(name, "pane") || name_is(name, "selection") || name_is(name, "pivotSelection") ||
                       name_is(name, "pivotArea") || name_is(name, "reference") || name_is(name, "x");
    if (!known) return status_t::skipped;
    // The name was checked first, so a known element without a view is done, while a foreign one
    // has already been returned as skipped.
    if (views.empty() || !first_visit__(node)) return status_t::done;
    sheet_view& view = views.back();
    if (name_is(name, "pane")) return assignment_pane(node, view.pane);
    if (name_is(name, "selection")) {
        view_selection selection;
        read_selection__(node, selection);
        view.selections.push_back(std::move(selection));
        return status_t::done;
    }
    if (name_is(name, "pivotSelection")) {
        read_pivot_selection(node, view.pivot_selections);
        return status_t::done;
    }
    // pivotArea, reference and x remain here, and they need a pivotSelection read before them in
    // the same view.
    if (view.pivot_selections.empty()) return status_t::done;
    return assignment_pivotArea(node, view.pivot_selections.back().area);
}

status_t shared_xml_assignment::assignment_pane(const xml_node_t* node, std::optional<view_pane>& pane) const {
    if (!name_is(node->name, "pane")) return status_t::skipped;
    if (!first_visit__(node)) return status_t::done;
    static constexpr std::array<const char*, 5> names{"activePane", "state", "topLeftCell", "xSplit", "ySplit"};
    const auto v = read_attrs(node, names);
    // Filled locally and stored whole at the end, so a second pane replaces the first instead of
    // mixing with it.
    view_pane record;
    if (v[0]) record.activePane = mta::get_pane_enum_value(v[0]);
    if (v[1]) record.state = mta::get_pane_state_enum_value(v[1]);
    // A bad top-left cell costs no more than that one value; the split positions and the state are
    // still taken.
    if (v[2]) read_top_left(v[2], record.topLeftCell, "pane", message_origin__());
    if (v[3]) record.xSplit = attr_number<double>(v[3]);
    if (v[4]) record.ySplit = attr_number<double>(v[4]);
    pane = record;
    return status_t::done;
}

// Reads into the selection the caller passes, without clearing it first, so members whose
// attributes are missing keep what the caller had there.
status_t shared_xml_assignment::assignment_selection(const xml_node_t* node, view_selection& selection) const {
    if (!name_is(node->name, "selection")) return status_t::skipped;
    read_selection__(node, selection);
    return status_t::done;
}

void shared_xml_assignment::read_selection__(const xml_node_t* node, view_selection& selection) const {
    static constexpr std::array<const char*, 4> names{"activeCell", "activeCellId", "pane", "sqref"};
    const auto v = read_attrs(node, names);
    // A selection concerns only how the sheet opens: an active cell or a
    // range of the list that cannot be read is left out alone, with a
    // message, and the rest of the selection is kept.
    // The numbers first: one that does not read has the node read again
    // without it, which must not tell the other values twice.
    if (v[1]) selection.activeCellId = attr_unsigned(v[1]);
    if (v[2]) selection.pane = int(mta::get_pane_enum_value(v[2]));
    // Captures this for message_origin__, which puts the source of the value in front of the
    // message.
    const auto leave_out = [this](std::string_view what, std::string_view text) {
        std::string message = message_origin__() + "The " + std::string(what) + " \"" + std::string(text) +
                              "\" of a sheet view's selection cannot be read and is left out.";
        runtime_message::get().add_msg(message);
    };
    if (v[0]) {
        if (const auto active = view_cell(v[0])) {
            selection.active_row = active->row;
            selection.active_col = active->col;
        } else {
            leave_out("active cell", v[0].text);
        }
    }
    // Without sqref the ranges and active_range of the selection stay as they were.
    if (!v[3]) return;
    // Each range of the list as formulas read a reference: cells, ranges,
    // whole rows and whole columns. activeCellId counts the list as written.
    std::vector<std::optional<range_t>> listed;
    // An unreadable range still takes a place in listed, as an empty optional. Dropping it would
    // shift the ranges behind it and make activeCellId point to the wrong one.
    for_each_listed_area(v[3].text, [&](std::string_view word, const std::optional<range_t>& area) {
        listed.push_back(area);
        if (!area) leave_out("range", word);
    });
    // The set receives the readable ranges, while the lookup below goes through listed, which has
    // the order and the gaps of the written text.
    selection.sqref.clear();
    for (const auto& range : listed)
        if (range) selection.sqref.insert(*range);
    const int64_t id = selection.activeCellId;
    selection.active_range.reset();
    // The sign is tested before the cast, which would turn a negative id into a huge index. An id
    // past the end of the list leaves active_range empty and activeCellId unchanged.
    if (id >= 0 && static_cast<uint64_t>(id) < listed.size()) {
        // With three ranges listed and the second unreadable, id 2 finds the third range, while id
        // 1 finds an empty place and is set to 0 below.
        selection.active_range = listed[size_t(id)];
        // The range it named is left out: it names none of those kept.
        if (!selection.active_range) selection.activeCellId = 0;
    }
}

// Handles pivotArea and its descendants over several calls: pivotArea creates the area, reference
// appends to it, and x fills the last reference. That order is needed, since a child without its
// parent is passed over as done.
status_t shared_xml_assignment::assignment_pivotArea(const xml_node_t* node, std::optional<pivot_area>& area) const {
    const char* name = node->name;
    if (name_is(name, "pivotArea")) {
        if (!first_visit__(node)) return status_t::done;
        static constexpr std::array<const char*, 12> names{
            "cacheIndex", "collapsedLevelsAreSubtotals", "dataOnly", "grandRow", "grandCol",      "labelOnly",
            "outline",    "axis",                        "type",     "offset",   "fieldPosition", "field"};
        const auto v = read_attrs(node, names);
        // emplace starts a new area and with it an empty list of references.
        pivot_area& a = area.emplace();
        bool* flags[] = {&a.cacheIndex, &a.collapsedLevelsAreSubtotals, &a.dataOnly, &a.grandRow,
                         &a.grandCol,   &a.labelOnly,                   &a.outline};
        for (size_t k = 0; k < 7; ++k)
            if (v[k]) *flags[k] = string_to_boolean(v[k], false);
        if (v[7]) a.axis = mta::get_axis_enum_value(v[7]);
        if (v[8]) a.type = mta::get_pivot_area_type_enum_value(v[8]);
        // Throws when the text names no range, unlike the cells and ranges of a sheet view's
        // selection, which are left out with a message.
        if (v[9]) a.offset = attr_range(v[9]);
        if (v[10]) a.fieldPosition = attr_number<long>(v[10]);
        if (v[11]) a.field = attr_number<int>(v[11]);
        return status_t::done;
    }
    if (name_is(name, "reference")) {
        if (!area || !first_visit__(node)) return status_t::done;
        static constexpr std::array<const char*, 17> names{
            "avgSubtotal",  "byPosition",      "countASubtotal", "countSubtotal", "defaultSubtotal", "maxSubtotal",
            "minSubtotal",  "productSubtotal", "relative",       "selected",      "stdDevPSubtotal", "stdDevSubtotal",
            "sumSubtotal",  "varPSubtotal",    "varSubtotal",    "field",         "count"};
        const auto v = read_attrs(node, names);
        Reference reference;
        // 15 keeps field and count, the last two names, out of the flags. The position is the bit
        // again: sumSubtotal, index 12, is bit 12, or 4096.
        read_flag_bits(v, 15, reference.flags);
        if (v[15]) reference.field = attr_number<long>(v[15]);
        if (v[16]) reference.count = attr_number<long>(v[16]);
        area->references.push_back(reference);
        return status_t::done;
    }
    if (name_is(name, "x")) {
        // The checks run from left to right, so references is not looked at before the area is
        // known to exist, nor back() called on an empty list.
        if (area && !area->references.empty() && first_visit__(node))
            if (const xml_value v = attribute_of(node, "v")) area->references.back().x = attr_number<long>(v);
        return status_t::done;
    }
    return status_t::skipped;
}

}  // namespace kiv
