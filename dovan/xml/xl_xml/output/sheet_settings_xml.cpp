/*
 * Turns a worksheet's settings records into XML elements at the writer's current position. Each
 * element follows one pattern: `label` opens the start tag, `attr` adds to it, and then either
 * `self_close` ends an empty element, or `close()` ends the start tag and `close(name)` follows
 * the children. Attributes therefore have to come before `close()`, and a function that may write
 * nothing decides so before its first `label`. Most values are compared with a default-constructed
 * record, so the defaults live in the record types. No state is kept between calls; the order of
 * the elements is up to the caller.
 */
#include "dovan/xml/xl_xml/output/sheet_settings_xml.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/include/a1_text.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/worksheet_data.h"
#include "dovan/core/components/src/worktable_data.h"
#include "dovan/xml/xl_xml/output/xml_output_helpers.h"
#include "mta/formula/parser/cell_address.h"
#include "mta/table/table.h"

namespace kiv {

namespace {

// Takes int64_t so that the narrower integer fields of the records pass through one helper without
// losing range.
void attr_int(xml::xml_writer& w, std::string_view name, int64_t value) { w.attr(name, std::to_string(value)); }

// <pane>
void write_pane(xml::xml_writer& w, const view_pane& pane) {
    w.label("pane");
    w.attr("activePane", enum_value_name(mta::ENUM_NAMES_OF_pane_enum, int(pane.activePane)));
    w.attr("state", enum_value_name(mta::ENUM_NAMES_OF_pane_state_enum, int(pane.state)));
    // Empty when the cell has no A1 text; the attribute is then left out, as in the view and
    // selection writers.
    const std::string top_left = to_a1(pane.topLeftCell.row, pane.topLeftCell.col);
    if (!top_left.empty()) w.attr("topLeftCell", top_left);
    // 0 is what a reader takes for an absent split, as the reference
    // spreadsheet application leaves it out.
    if (pane.xSplit != 0) w.attr("xSplit", double_text(pane.xSplit));
    if (pane.ySplit != 0) w.attr("ySplit", double_text(pane.ySplit));
    w.self_close();
}

// <selection>: the pane when not the top-left one, the active cell with the
// position of its range in the list when not the first, and the ranges.
void write_selection(xml::xml_writer& w, const view_selection& s) {
    w.label("selection");
    if (s.pane != 0) w.attr("pane", enum_value_name(mta::ENUM_NAMES_OF_pane_enum, s.pane));
    // A cell outside the sheet has no A1 text: it is left out.
    if (const std::string active = to_a1(s.active_row, s.active_col); !active.empty()) w.attr("activeCell", active);
    // The active cell's range counted in the order the ranges are written.
    int64_t active_id = s.activeCellId;
    // Text and position grow together in one pass over the ranges. With A1, a range that has no
    // text, and C3 as the active range, the result is sqref="A1 C3" and activeCellId="1", not 2.
    std::string text;
    int64_t position = 0;
    for (const range_t& r : s.sqref) {
        // Whole rows and columns as formulas write them ("3:9", "B:D").
        const std::string area = mta::formula::to_area_text(r);
        // Skipped before `position` moves on, so that the position counts only ranges that really
        // appear in sqref.
        if (area.empty()) continue;
        // Matched by value, so of two equal ranges the later one decides. Without an active range,
        // or when it is not in the list, the id stored in the record stays.
        if (s.active_range && r == *s.active_range) active_id = position;
        if (!text.empty()) text += ' ';
        text += area;
        ++position;
    }
    // 0 names the first range, which is also what a missing attribute means.
    if (active_id != 0) attr_int(w, "activeCellId", active_id);
    if (!text.empty()) w.attr("sqref", text);
    w.self_close();
}

// <sheetView> with its pane and selections. Each flag is written where it
// differs from what its absence means (sheet_view_flag::defaults).
void write_sheet_view(xml::xml_writer& w, const sheet_view& v) {
    namespace flag = sheet_view_flag;
    // Tests one bit of the view's packed flags. Below, a bit that is usually set is tested with
    // `!` and written as "0", and a bit that is usually clear is written as "1", so a view with
    // the default flags adds none of these attributes.
    const auto on = [&v](uint16_t bit) { return (v.flags & bit) != 0; };
    w.label("sheetView");
    if (v.view != 0) w.attr("view", enum_value_name(mta::ENUM_NAMES_OF_sheet_view_type_enum, v.view));
    if (!on(flag::defaultGridColor)) w.attr("defaultGridColor", "0");
    // Compared with a fresh view rather than a literal, so a changed default in the type is
    // followed here too.
    if (v.colorId != sheet_view{}.colorId) attr_int(w, "colorId", v.colorId);
    if (on(flag::rightToLeft)) w.attr("rightToLeft", "1");
    if (on(flag::showFormulas)) w.attr("showFormulas", "1");
    if (!on(flag::showGridLines)) w.attr("showGridLines", "0");
    if (!on(flag::showOutlineSymbols)) w.attr("showOutlineSymbols", "0");
    if (!on(flag::showRowColHeaders)) w.attr("showRowColHeaders", "0");
    if (!on(flag::showRuler)) w.attr("showRuler", "0");
    if (!on(flag::showWhiteSpace)) w.attr("showWhiteSpace", "0");
    if (!on(flag::showZeros)) w.attr("showZeros", "0");
    if (on(flag::tabSelected)) w.attr("tabSelected", "1");
    if (on(flag::windowProtection)) w.attr("windowProtection", "1");
    // A cell outside the sheet (read from "A0", say) has no A1 text: it is left out.
    const std::string top_left = to_a1(v.topLeftCell.row, v.topLeftCell.col);
    if (!top_left.empty()) w.attr("topLeftCell", top_left);
    // Written even when 0: the format requires this attribute on every sheetView.
    attr_int(w, "workbookViewId", v.workbookViewId);
    // A zoom of 0 is left out. Other values are written even if they are the usual ones, so a
    // stored 100 gives zoomScale="100".
    const std::pair<std::string_view, int64_t> zooms[] = {{"zoomScale", v.zoomScale},
                                                      {"zoomScaleNormal", v.zoomScaleNormal},
                                                      {"zoomScalePageLayoutView", v.zoomScalePageLayoutView},
                                                      {"zoomScaleSheetLayoutView", v.zoomScaleSheetLayoutView}};
    for (const auto& [name, zoom] : zooms)
        if (zoom != 0) attr_int(w, name, zoom);
    // Ends the start tag, so attributes have to be added above this line. The pane goes before the
    // selections because the schema fixes that order of children.
    w.close();
    if (v.pane) write_pane(w, *v.pane);
    for (const view_selection& s : v.selections) write_selection(w, s);
    w.close("sheetView");
}

// A flag attribute where it differs from what its absence means (`usual`).
struct flag_attr_t {
    std::string_view name;
    bool on;
    // The callers here take it from a default-constructed record of the same type as `on`.
    bool usual;
};

// Keeps the order of the list. A flag that is off but usually on gives "0", one that is on but
// usually off gives "1", and equal values give nothing.
void write_flag_attrs(xml::xml_writer& w, std::initializer_list<flag_attr_t> flags) {
    for (const flag_attr_t& f : flags)
        if (f.on != f.usual) w.attr(f.name, f.on ? "1" : "0");
}

// Asks beforehand whether `write_flag_attrs` would write something for the same list. A caller can
// then leave out the whole element, which is no longer possible once `label` has opened it. Both
// functions have to use the same comparison.
bool any_flag_differs(std::initializer_list<flag_attr_t> flags) {
    for (const flag_attr_t& f : flags)
        if (f.on != f.usual) return true;
    return false;
}

}  // namespace

void write_sheet_views(xml::xml_writer& w, const std::vector<sheet_view>& views) {
    w.label("sheetViews");
    // Closed as a start tag rather than self-closed, so an empty list still gives a matching pair
    // of tags.
    w.close();
    for (const sheet_view& v : views) write_sheet_view(w, v);
    w.close("sheetViews");
}

void write_sheet_format_pr(xml::xml_writer& w, const std::optional<sheet_format_pr>& record) {
    w.label("sheetFormatPr");
    // Returns here because everything below dereferences the record.
    if (!record) {
        w.attr("defaultRowHeight", "15");
        w.self_close();
        return;
    }
    const sheet_format_pr& r = *record;
    // These flags are off when absent, so only a set one is written. The same holds for the
    // outline levels below, where 0 is left out.
    const std::pair<std::string_view, bool> flags[] = {{"customHeight", r.customHeight},
                                                       {"zeroHeight", r.zeroHeight},
                                                       {"thickTop", r.thickTop},
                                                       {"thickBottom", r.thickBottom}};
    for (const auto& [name, on] : flags)
        if (on) w.attr(name, "1");
    const std::pair<std::string_view, int64_t> levels[] = {{"outlineLevelRow", r.outlineLevelRow},
                                                       {"outlineLevelCol", r.outlineLevelCol}};
    for (const auto& [name, value] : levels)
        if (value != 0) attr_int(w, name, value);
    // The sizes as read, 0 included (a default width of 0 hides the columns).
    if (r.baseColWidth) attr_int(w, "baseColWidth", *r.baseColWidth);
    // The test asks whether the optional holds a value, not whether the value is nonzero: a held 0
    // is written, an empty optional is not.
    if (r.defaultRowHeight) w.attr("defaultRowHeight", double_text(*r.defaultRowHeight));
    if (r.defaultColWidth) w.attr("defaultColWidth", double_text(*r.defaultColWidth));
    w.self_close();
}

void write_sheet_pr(xml::xml_writer& w, const std::optional<sheet_prop>& record, const mta::Table& table) {
    // True as soon as one of the four outline settings leaves its default. The same four
    // conditions are tested again inside outlinePr, so that element has at least one attribute
    // whenever it is opened; a setting added there belongs here too.
    const bool outline = table.apply_styles || !table.show_outline_symbols || !table.summary_below ||
                         !table.summary_right;
    // Either source is enough for the element. With outline settings alone, sheetPr comes out
    // without attributes and holds only outlinePr.
    if (!record && !outline) return;
    w.label("sheetPr");
    if (record) {
        const sheet_prop& p = *record;
        if (!p.codeName.empty()) w.xstring_attr("codeName", p.codeName);
        // Supplies the value each flag has by default, so only flags that were changed reach the
        // file.
        const sheet_prop usual;
        write_flag_attrs(w, {{"enableFormatConditionsCalculation", p.enableFormatConditionsCalculation,
                              usual.enableFormatConditionsCalculation},
                             {"filterMode", p.filterMode, usual.filterMode},
                             {"published", p.published, usual.published},
                             {"syncHorizontal", p.syncHorizontal, usual.syncHorizontal},
                             {"syncVertical", p.syncVertical, usual.syncVertical},
                             {"transitionEntry", p.transitionEntry, usual.transitionEntry},
                             {"transitionEvaluation", p.transitionEvaluation, usual.transitionEvaluation}});
        const std::string sync = to_a1(p.syncRef.row, p.syncRef.col);
        if (!sync.empty()) w.attr("syncRef", sync);
    }
    w.close();
    // The schema fixes the order of the children: tabColor, outlinePr, pageSetUpPr. Moving one of
    // these blocks would give an invalid part.
    if (record) write_full_color(w, "tabColor", record->tab_color);
    if (outline) {
        w.label("outlinePr");
        if (table.apply_styles) w.attr("applyStyles", "1");
        if (!table.summary_below) w.attr("summaryBelow", "0");
        if (!table.summary_right) w.attr("summaryRight", "0");
        if (!table.show_outline_symbols) w.attr("showOutlineSymbols", "0");
        w.self_close();
    }
    if (record) {
        const sheet_prop usual;
        // Held in a variable because it is used twice, first to decide whether pageSetUpPr is
        // needed and then to write its attributes.
        const std::initializer_list<flag_attr_t> flags{{"autoPageBreaks", record->autoPageBreaks, usual.autoPageBreaks},
                                                       {"fitToPage", record->fitToPage, usual.fitToPage}};
        if (any_flag_differs(flags)) {
            w.label("pageSetUpPr");
            write_flag_attrs(w, flags);
            w.self_close();
        }
    }
    w.close("sheetPr");
}

void write_print_options(xml::xml_writer& w, const print_options_t& r) {
    const print_options_t usual;
    // The record's fields are reduced to bool with `!= 0` on both sides, so two different nonzero
    // values count as equal.
    const std::initializer_list<flag_attr_t> flags{
        {"gridLines", r.gridLines != 0, usual.gridLines != 0},
        {"gridLinesSet", r.gridLinesSet != 0, usual.gridLinesSet != 0},
        {"headings", r.headings != 0, usual.headings != 0},
        {"horizontalCentered", r.horizontalCentered != 0, usual.horizontalCentered != 0},
        {"verticalCentered", r.verticalCentered != 0, usual.verticalCentered != 0}};
    // Decided before `label`, so a sheet with default options gets no empty printOptions element.
    if (!any_flag_differs(flags)) return;
    w.label("printOptions");
    write_flag_attrs(w, flags);
    w.self_close();
}

void write_page_margins(xml::xml_writer& w, const page_margins_t& r) {
    // Past this point all six margins are written, whichever one was changed, since the format
    // requires all of them on the element.
    if (r == page_margins_t{}) return;
    w.label("pageMargins");
    // A margin still at its initial value (never set) is written as the
    // file format's default, ten times that value (given as written, since
    // 0.07 * 10 is not the double 0.7).
    const page_margins_t unset;
    // The exact comparison of doubles works here because an untouched margin holds the very same
    // value as the one in `unset`. If only left was set, to 0.5, the element gets 0.5 for left,
    // 0.7 for right, 0.75 for top and bottom, and 0.3 for header and footer.
    const auto or_default = [](double value, double initial, double file_default) {
        return value == initial ? file_default : value;
    };
    const std::pair<std::string_view, double> margins[] = {{"left", or_default(r.left, unset.left, 0.7)},
                                                           {"right", or_default(r.right, unset.right, 0.7)},
                                                           {"top", or_default(r.top, unset.top, 0.75)},
                                                           {"bottom", or_default(r.bottom, unset.bottom, 0.75)},
                                                           {"header", or_default(r.header, unset.header, 0.3)},
                                                           {"footer", or_default(r.footer, unset.footer, 0.3)}};
    for (const auto& [name, value] : margins) w.attr(name, double_text(value));
    w.self_close();
}

void write_page_setup(xml::xml_writer& w, const page_setup_t& r, std::string_view printer_settings_rid) {
    // A printer-settings id alone is enough to write the element, because its r:id attribute is
    // what refers to that part.
    if (printer_settings_rid.empty() && r == page_setup_t{}) return;
    namespace bit = page_setup_attr;
    // An attribute is written when the element had it (or, for paperSize
    // and pageOrder, when the sheet was made here) or when its value is not
    // the default: a file's pageSetup comes back with the attributes it had.
    const auto given = [&](uint32_t attr) { return (r.written & attr) != 0; };
    // With the bit set, a `copies` equal to its default is still written; without the bit it
    // appears only once it differs.
    const auto number = [&](std::string_view name, uint32_t attr, int64_t value, int64_t usual) {
        if (given(attr) || value != usual) w.attr(name, std::to_string(value));
    };
    // `flag_bit` selects the value in `flags`, while `attr` selects the mark in `written`; the two
    // masks are separate and must not be swapped. For usePrinterDefaults the usual value is true,
    // so without its mark a set flag writes nothing and a cleared one writes "false".
    const auto flag = [&](std::string_view name, uint32_t attr, uint8_t flag_bit, bool usual) {
        const bool on = (r.flags & flag_bit) != 0;
        if (given(attr) || on != usual) w.attr(name, on ? "true" : "false");
    };
    w.label("pageSetup");
    // paperSize and pageOrder depend on their bits alone. Their values are not compared with a
    // default, so whoever sets one has to set its bit in `written` as well.
    if (given(bit::paperSize)) w.attr("paperSize", std::to_string(r.paperSize));
    if (given(bit::pageOrder))
        w.attr("pageOrder", enum_value_name(mta::ENUM_NAMES_OF_page_order_enum, int(r.pageOrder)));
    flag("blackAndWhite", bit::blackAndWhite, page_setup_flag::blackAndWhite, false);
    flag("draft", bit::draft, page_setup_flag::draft, false);
    flag("useFirstPageNumber", bit::useFirstPageNumber, page_setup_flag::useFirstPageNumber, false);
    flag("usePrinterDefaults", bit::usePrinterDefaults, page_setup_flag::usePrinterDefaults, true);
    if (given(bit::cellComments) || r.cellComments != mta::print_comments_enum::none)
        w.attr("cellComments", enum_value_name(mta::ENUM_NAMES_OF_print_comments_enum, int(r.cellComments)));
    if (given(bit::errors) || r.errors != page_setup_t{}.errors)
        w.attr("errors", enum_value_name(mta::ENUM_NAMES_OF_print_error_enum, int(r.errors)));
    if (given(bit::orientation) || r.orientation != mta::orientation_enum::___default)
        w.attr("orientation", enum_value_name(mta::ENUM_NAMES_OF_orientation_enum, int(r.orientation)));
    // Defaults for the numeric attributes below.
    const page_setup_t usual;
    number("copies", bit::copies, r.copies, usual.copies);
    number("firstPageNumber", bit::firstPageNumber, r.firstPageNumber, usual.firstPageNumber);
    number("fitToHeight", bit::fitToHeight, r.fitToHeight, usual.fitToHeight);
    number("fitToWidth", bit::fitToWidth, r.fitToWidth, usual.fitToWidth);
    number("horizontalDpi", bit::horizontalDpi, r.horizontalDpi, usual.horizontalDpi);
    number("scale", bit::scale, r.scale, usual.scale);
    number("verticalDpi", bit::verticalDpi, r.verticalDpi, usual.verticalDpi);
    // Joins number and unit name without a space, as the format expects of a measure, for example
    // 297mm.
    const auto measure = [](double value, mta::universal_measure_enum unit) {
        return double_text(value) + enum_value_name(mta::ENUM_NAMES_OF_universal_measure_enum, int(unit));
    };
    if (given(bit::paperHeight) || r.paperHeight != 0)
        w.attr("paperHeight", measure(r.paperHeight, r.paper_height_unit));
    if (given(bit::paperWidth) || r.paperWidth != 0) w.attr("paperWidth", measure(r.paperWidth, r.paper_width_unit));
    // Uses the r prefix without declaring it, so an enclosing element has to bind it to the
    // relationships namespace.
    if (!printer_settings_rid.empty()) w.attr("r:id", printer_settings_rid);
    w.self_close();
}

void write_header_footer(xml::xml_writer& w, const header_footer& r) {
    // Compares the whole record, so one changed flag or one text is enough to write the element.
    if (r == header_footer{}) return;
    w.label("headerFooter");
    const header_footer usual;
    write_flag_attrs(w, {{"alignWithMargins", r.alignWithMargins, usual.alignWithMargins},
                         {"differentFirst", r.differentFirst, usual.differentFirst},
                         {"differentOddEven", r.differentOddEven, usual.differentOddEven},
                         {"scaleWithDoc", r.scaleWithDoc, usual.scaleWithDoc}});
    w.close();
    // Holds pointers so that the six texts are not copied. The order is the one the schema
    // demands: odd, even, first, each with header before footer.
    const std::pair<std::string_view, const std::string*> texts[] = {
        {"oddHeader", &r.oddHeader},     {"oddFooter", &r.oddFooter},     {"evenHeader", &r.evenHeader},
        {"evenFooter", &r.evenFooter}, {"firstHeader", &r.firstHeader}, {"firstFooter", &r.firstFooter}};
    for (const auto& [name, text] : texts) {
        // An empty text gets no element; with only flags changed, headerFooter has attributes and
        // no children.
        if (text->empty()) continue;
        w.label(name);
        w.close();
        w.xstring_value(*text);
        w.close(name);
    }
    w.close("headerFooter");
}

void write_page_breaks(xml::xml_writer& w, std::string_view element,
                       const std::unordered_map<int, page_break>& breaks) {
    if (breaks.empty()) return;
    // Copied into a vector because an unordered_map has no defined order. Sorting by id makes the
    // output ascending and the same on each run; ids are map keys, so no two are equal.
    std::vector<std::pair<int, page_break>> sorted(breaks.begin(), breaks.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Breaks at 20 (manual) and 5 (automatic) give count 2 and manualBreakCount 1, and are written
    // as 5, then 20.
    const auto manual = std::count_if(sorted.begin(), sorted.end(), [](const auto& e) { return e.second.manual; });
    w.label(element);
    attr_int(w, "count", int(sorted.size()));
    attr_int(w, "manualBreakCount", int(manual));
    w.close();
    for (const auto& [id, brk] : sorted) {
        w.label("brk");
        attr_int(w, "id", id);
        // 0 is what a missing min or max means, so it is left out; `id` is written in any case.
        if (brk.min != 0) attr_int(w, "min", brk.min);
        if (brk.max != 0) attr_int(w, "max", brk.max);
        if (brk.manual) w.attr("man", "1");
        if (brk.pt) w.attr("pt", "1");
        w.self_close();
    }
    w.close(element);
}

}  // namespace kiv
