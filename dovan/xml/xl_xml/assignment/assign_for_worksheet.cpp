// The worksheet settings reader.
#include "dovan/xml/xl_xml/assignment/assign_for_worksheet.h"

#include <array>
#include <string>

#include "common/include/a1_text.h"
#include "dovan/xml/xl_xml/assignment/assign_for_worktable.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worksheet_data.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/part.h"
#include "dovan/xml/xl_xml/enums/sheet_enums.h"
#include "dovan/xml/xl_xml/enums/workbook_enums.h"

namespace kiv {

namespace {

// The settings elements, by the name of the node's ancestor at level 2.
constexpr std::array<named_handler<assign_for_worksheet_t>, 9> sheet_groups{{
    {"sheetViews", &assign_for_worksheet_t::assign_sheetViews},
    {"customSheetViews", &assign_for_worksheet_t::assign_customSheetViews},
    {"pageSetup", &assign_for_worksheet_t::assign_pageSetup},
    {"printOptions", &assign_for_worksheet_t::assign_printOptions},
    {"pageMargins", &assign_for_worksheet_t::assign_pageMargins},
    {"rowBreaks", &assign_for_worksheet_t::assign_rowBreaks},
    {"colBreaks", &assign_for_worksheet_t::assign_colBreaks},
    {"headerFooter", &assign_for_worksheet_t::assign_headerFooter},
    {"sheetFormatPr", &assign_for_worksheet_t::assign_sheetFormatPr},
}};

// An absent attribute keeps `initial`, so a caller passes the field's present value and a missing
// attribute changes nothing. A given one is converted with false as the second argument, not with
// `initial`.
bool flag(const char* value, bool initial) { return value ? string_to_boolean(value, false) : initial; }

}  // namespace

assign_for_worksheet_t::assign_for_worksheet_t(worksheet_t& sheet) : m_sheet(sheet), m_data(sheet.get_data()) {}

std::string assign_for_worksheet_t::part_name__() const { return part_label(m_sheet.get_part()); }

// A sheet named Data gives the prefix `Sheet "Data": ` with its trailing space, ready for the
// message text to follow; a sheet without a name gives no prefix.
std::string assign_for_worksheet_t::message_origin__() const {
    const std::string_view name = m_sheet.get_name();
    return name.empty() ? std::string() : "Sheet \"" + std::string(name) + "\": ";
}

// The ancestor at level 2, which for a node at that level is the node itself, picks the handler.
// The handler still gets the node that arrived, so it sees the whole subtree of its element one
// node at a time. An element the table does not list is skipped.
status_t assign_for_worksheet_t::assign_node__(const xml_node_t* node) {
    if (!node || node->type != 1) return status_t::skipped;
    const xml_node_t* top = parent_level(node, 2);
    if (!top) return status_t::skipped;
    for (const auto& g : sheet_groups)
        if (name_is(top->name, g.name)) return (this->*g.handler)(node);
    return status_t::skipped;
}

// The flag lets the clearing happen once per reader. Without it a second sheetView, or the same
// one arriving again, would wipe what was read before. A part without any sheetView leaves the
// views as they were.
status_t assign_for_worksheet_t::assign_sheetViews(const xml_node_t* node) {
    // The views read take the place of the new sheet's own view.
    if (!m_views_read && name_is(node->name, "sheetView")) {
        m_data.views.clear();
        m_views_read = true;
    }
    return assignment_sheetViews(node, m_data.views);
}

status_t assign_for_worksheet_t::assign_customSheetViews(const xml_node_t* node) {
    // The element is kept whole and read into the custom views once it has
    // closed, so that it can be written back as read; with the declarations of
    // the prefixes it uses that the sheet's root made (xr of an autoFilter's
    // xr:uid), which the written root does not repeat.
    if (node_level(node) != 2 || !node->closed) return status_t::skipped;
    auto text = keep_element_in_scope(node);
    // An element that could not be kept is not read either: the message is left, and both the
    // stored text and the custom views stay unchanged.
    if (!text) {
        refuse_deep_element(node, m_sheet.get_part());
        return status_t::done;
    }
    m_data.custom_views_xml = std::move(*text);
    // The views in document order; `part` follows the child of the view that
    // holds the node (level 4), set as the walk enters it.
    const xml_node_t* part = nullptr;
    // A walk in document order without recursion: first down to a child, else on to the next
    // sibling, else up until an ancestor has one. The whole subtree is present, because the
    // element has closed.
    const xml_node_t* at = node->first_child;
    while (at) {
        if (at->type == 1) {
            // With customSheetViews at level 2, a customSheetView is at level 3, its rowBreaks at
            // level 4 and a break inside that at level 5. The break is thus read with `part` still
            // on rowBreaks.
            if (node_level(at) == 4) part = at;
            // At level 3 `part` may still point into the view before, so null is passed instead.
            read_custom_view__(at, node_level(at) >= 4 ? part : nullptr);
        }
        if (at->first_child && at->type == 1) {
            at = at->first_child;
            continue;
        }
        while (at && at != node && !at->next_sibling) at = at->parent;
        // Stopping the climb at `node` keeps the walk inside this element; without that test it
        // would go on into the settings that follow customSheetViews.
        at = (at && at != node) ? at->next_sibling : nullptr;
    }
    return status_t::done;
}

// A customSheetView element appends a record; the nodes below it fill the last record, so a view
// must be visited before its children, as the walk above does.
status_t assign_for_worksheet_t::read_custom_view__(const xml_node_t* node, const xml_node_t* part) {
    if (name_is(node->name, "customSheetView")) {
        if (!first_visit__(node)) return status_t::done;
        // Values come back in the order of the names: v[9] is "scale", v[16] is "state". A name
        // added or moved here shifts the indexes used below.
        static constexpr std::array<const char*, 20> names{
            "colorId",      "filter",         "filterUnique", "fitToPage",      "guid",
            "hiddenColumns", "hiddenRows",    "outlineSymbols", "printArea",    "scale",
            "showAutoFilter", "showFormulas", "showGridLines", "showPageBreaks", "showRowCol",
            "showRuler",    "state",          "topLeftCell",  "view",           "zeroValues"};
        const auto v = read_attrs(node, names);
        custom_sheet_view view;
        if (v[0]) view.colorId = attr_unsigned(v[0]);
        view.filter = flag(v[1], view.filter);
        view.filterUnique = flag(v[2], view.filterUnique);
        view.fitToPage = flag(v[3], view.fitToPage);
        if (v[4]) view.guid = v[4];
        view.hiddenColumns = flag(v[5], view.hiddenColumns);
        view.hiddenRows = flag(v[6], view.hiddenRows);
        view.outlineSymbols = flag(v[7], view.outlineSymbols);
        view.printArea = flag(v[8], view.printArea);
        if (v[9]) view.scale = attr_unsigned(v[9]);
        view.showAutoFilter = flag(v[10], view.showAutoFilter);
        view.showFormulas = flag(v[11], view.showFormulas);
        view.showGridLines = flag(v[12], view.showGridLines);
        view.showPageBreaks = flag(v[13], view.showPageBreaks);
        view.showRowCol = flag(v[14], view.showRowCol);
        view.showRuler = flag(v[15], view.showRuler);
        if (v[16]) view.state = mta::get_sheet_state_enum_value(v[16]);
        if (v[17]) view.topLeftCell = attr_cell(v[17]);
        if (v[18]) view.view = int(mta::get_sheet_view_type_enum_value(v[18]));
        view.zeroValues = flag(v[19], view.zeroValues);
        m_data.custom_views.push_back(std::move(view));
        return status_t::done;
    }
    // The test for an empty list must come before back(), which is undefined on an empty vector.
    if (!part || m_data.custom_views.empty()) return status_t::skipped;
    custom_sheet_view& view = m_data.custom_views.back();
    // The choice goes by `part`, not by the node's own name, so deeper nodes reach the same reader
    // as the element that holds them.
    if (name_is(part->name, "autoFilter")) {
        assignment_autoFilter(node, view.auto_filter);
        return status_t::done;
    }
    // The comma drops the reader's own status and returns done; pageSetup below passes its status
    // on.
    if (name_is(part->name, "rowBreaks")) return assignment_pageBreak(node, view.row_breaks), status_t::done;
    if (name_is(part->name, "colBreaks")) return assignment_pageBreak(node, view.col_breaks), status_t::done;
    if (name_is(part->name, "headerFooter")) return assignment_headerFooter(node, view.header_footer_), status_t::done;
    if (name_is(part->name, "pageMargins")) return assignment_pageMargins(node, view.page_margins), status_t::done;
    if (name_is(part->name, "pageSetup")) return assignment_pageSetup(node, view.page_setup);
    if (name_is(part->name, "printOptions")) return assignment_printOptions(node, view.print_options), status_t::done;
    if (name_is(part->name, "pane")) return assignment_pane(node, view.pane), status_t::done;
    if (name_is(part->name, "selection")) {
        // Created at the first selection node only, so later nodes add to the same object instead
        // of resetting it.
        if (!view.selection) view.selection.emplace();
        return assignment_selection(node, *view.selection), status_t::done;
    }
    return status_t::skipped;
}

status_t assign_for_worksheet_t::assign_pageSetup(const xml_node_t* node) {
    return assignment_pageSetup(node, m_data.page_setup);
}

status_t assign_for_worksheet_t::assign_printOptions(const xml_node_t* node) {
    return assignment_printOptions(node, m_data.print_options);
}

status_t assign_for_worksheet_t::assign_pageMargins(const xml_node_t* node) {
    return assignment_pageMargins(node, m_data.page_margins);
}

// Row and column breaks share one reader; only the list they go into differs.
status_t assign_for_worksheet_t::assign_rowBreaks(const xml_node_t* node) {
    return assignment_pageBreak(node, m_data.row_breaks);
}

status_t assign_for_worksheet_t::assign_colBreaks(const xml_node_t* node) {
    return assignment_pageBreak(node, m_data.col_breaks);
}

status_t assign_for_worksheet_t::assign_headerFooter(const xml_node_t* node) {
    return assignment_headerFooter(node, m_data.header_footer_);
}

// The settings must be read before the table is given its row defaults, which are worked out from
// them. Without an active table, or while no settings are held, the table step is left out and the
// reader's status is returned all the same.
status_t assign_for_worksheet_t::assign_sheetFormatPr(const xml_node_t* node) {
    const status_t status = assignment_sheetFormatPr(node, m_data.format_pr);
    // The rows the part does not list are as the sheet says its rows are;
    // those it lists say what they are themselves.
    if (worktable_t* table = m_sheet.get_active_worktable(); table && m_data.format_pr)
        table->set_row_defaults_(m_data.format_pr->row_defaults());
    return status;
}

}  // namespace kiv
