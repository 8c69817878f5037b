// The element readers of sheet properties, format properties, protection,
// phonetic properties, embedded objects and web publishing items.
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "common/include/a1_text.h"
#include "dovan/core/components/src/worksheet_data.h"
#include "dovan/core/components/src/worktable_data.h"
#include "dovan/xml/xl_xml/assignment/shared_xml_assignment.h"
#include "mta/table/table.h"

namespace kiv {

namespace {

// The protected actions a sheetProtection element names when it gives none:
// everything but selecting cells and editing objects and scenarios.
constexpr int schema_protected_actions = 0x7ff0;

// names and flags run in parallel and must both hold at least count entries. A flag whose
// attribute is missing keeps its value, so the defaults have to be in place before the call.
void read_flags(const xml_node_t* node, const char* const* names, bool* const* flags, size_t count) {
    for (size_t k = 0; k < count; ++k)
        if (const char* v = get_attr_value(names[k], node->attributes)) *flags[k] = string_to_boolean(v, false);
}

}  // namespace

// Takes sheetPr and its children in separate calls. The sheetPr call creates the record that
// pageSetUpPr and tabColor then fill, so it must come first; outlinePr writes to the table instead
// and does not need the record.
status_t shared_xml_assignment::assignment_sheetPr(const xml_node_t* node, mta::Table* table,
                                                   std::optional<sheet_prop>& record) const {
    const char* name = node->name;
    const bool first = first_visit__(node);
    if (name_is(name, "sheetPr")) {
        if (!first) return status_t::done;
        // emplace starts an empty record and would throw away page setup flags or a tab colour
        // stored before it.
        sheet_prop& p = record.emplace();
        static constexpr const char* flag_names[] = {"enableFormatConditionsCalculation", "filterMode", "published",
                                                     "syncHorizontal", "syncVertical", "transitionEntry",
                                                     "transitionEvaluation"};
        bool* const flags[] = {&p.enableFormatConditionsCalculation, &p.filterMode, &p.published,
                               &p.syncHorizontal, &p.syncVertical, &p.transitionEntry, &p.transitionEvaluation};
        read_flags(node, flag_names, flags, 7);
        // attr_cell throws when the text names no single cell, for example when it spans several
        // cells.
        if (const xml_value v = attribute_of(node, "syncRef")) p.syncRef = attr_cell(v);
        if (const char* v = get_attr_value("codeName", node->attributes)) p.codeName = attr_text(v);
        return status_t::done;
    }
    if (name_is(name, "outlinePr")) {
        // Without a table there is nowhere to keep the outline settings; the element still counts
        // as handled.
        if (!first || !table) return status_t::done;
        static constexpr const char* names[] = {"applyStyles", "showOutlineSymbols", "summaryBelow", "summaryRight"};
        bool* const flags[] = {&table->apply_styles, &table->show_outline_symbols, &table->summary_below,
                               &table->summary_right};
        read_flags(node, names, flags, 4);
        return status_t::done;
    }
    if (name_is(name, "pageSetUpPr")) {
        // A pageSetUpPr that arrives before its sheetPr has no record to go to and is passed over
        // as done.
        if (!first || !record) return status_t::done;
        static constexpr const char* names[] = {"autoPageBreaks", "fitToPage"};
        bool* const flags[] = {&record->autoPageBreaks, &record->fitToPage};
        read_flags(node, names, flags, 2);
        return status_t::done;
    }
    if (name_is(name, "tabColor")) {
        if (!first || !record) return status_t::done;
        // The status of the colour reader is passed on as it is, unlike in the other branches,
        // which return done themselves.
        return assign_element_color(node, record->tab_color);
    }
    return status_t::skipped;
}

// Creates a new record whenever the element is read, so the optional also tells whether the sheet
// had format properties. Attributes left out keep the initial values of sheet_format_pr.
status_t shared_xml_assignment::assignment_sheetFormatPr(const xml_node_t* node,
                                                         std::optional<sheet_format_pr>& record) const {
    if (!name_is(node->name, "sheetFormatPr")) return status_t::skipped;
    if (!first_visit__(node)) return status_t::done;
    static constexpr std::array<const char*, 9> names{"baseColWidth",    "customHeight",    "zeroHeight",
                                                      "thickTop",        "thickBottom",     "defaultColWidth",
                                                      "defaultRowHeight", "outlineLevelCol", "outlineLevelRow"};
    const auto v = read_attrs(node, names);
    sheet_format_pr& r = record.emplace();
    if (v[0]) r.baseColWidth = attr_number<long>(v[0]);
    // These four follow baseColWidth in names, so flag k is read from v[k + 1]: thickTop is
    // flags[2] and v[3].
    bool* flags[] = {&r.customHeight, &r.zeroHeight, &r.thickTop, &r.thickBottom};
    for (size_t k = 0; k < 4; ++k)
        if (v[k + 1]) *flags[k] = string_to_boolean(v[k + 1], false);
    // NaN or an infinity is no size: read as absent. A size of 0 is kept: it
    // hides the lines that have no size of their own.
    const auto size = [](const xml_value& text) -> std::optional<double> {
        const double x = attr_number<double>(text);
        if (std::isfinite(x)) return x;
        return std::nullopt;
    };
    // A size that is not finite assigns an empty optional, which leaves the same state as a
    // missing attribute.
    if (v[5]) r.defaultColWidth = size(v[5]);
    if (v[6]) r.defaultRowHeight = size(v[6]);
    // Outline levels are read as unsigned char, a narrower type than the other numbers here.
    if (v[7]) r.outlineLevelCol = attr_number<unsigned char>(v[7]);
    if (v[8]) r.outlineLevelRow = attr_number<unsigned char>(v[8]);
    return status_t::done;
}

// Turns the fifteen action attributes into one bit mask and keeps the sheet switch and the
// password data in fields of their own.
status_t shared_xml_assignment::assignment_sheetProtection(const xml_node_t* node, sheet_protection& record) const {
    if (!name_is(node->name, "sheetProtection")) return status_t::skipped;
    if (!first_visit__(node)) return status_t::done;
    // Attribute k of this list is the action of bit k.
    static constexpr std::array<const char*, 21> names{
        "selectLockedCells", "selectUnlockedCells", "objects",       "scenarios",     "autoFilter",
        "insertColumns",     "insertRows",          "insertHyperlinks", "deleteColumns", "deleteRows",
        "formatCells",       "formatColumns",       "formatRows",    "sort",          "pivotTables",
        "sheet",             "algorithmName",       "spinCount",     "hashValue",     "saltValue", "password"};
    const auto v = read_attrs(node, names);
    record = sheet_protection{};
    // The mask covers bits 4 to 14, so an element without action attributes has autoFilter to
    // pivotTables set and the first four actions clear. It must be assigned before the loop, which
    // changes single bits of it.
    record.flags = schema_protected_actions;
    // A given attribute overrides its default in either direction. formatCells has index 10, so
    // formatCells="0" clears 0x400 and turns 0x7ff0 into 0x7bf0, while objects="1" sets bit 2.
    for (size_t k = 0; k < 15; ++k) {
        if (!v[k]) continue;
        if (string_to_boolean(v[k], false))
            record.flags |= 1 << k;
        else
            record.flags &= ~(1 << k);
    }
    // Index 15 is past the action bits: sheet goes to its own member and does not appear in flags.
    if (v[15]) record.sheet = string_to_boolean(v[15], false);
    if (v[16]) record.algorithmName = int(hash_algorithm_value(v[16]));
    if (v[17]) record.spinCount = attr_number<int>(v[17]);
    // Hash, salt and password are stored as the attribute gives them; no attr_text conversion is
    // applied, unlike for names and titles elsewhere.
    if (v[18]) record.hashValue = v[18];
    if (v[19]) record.saltValue = v[19];
    if (v[20]) record.password = v[20];
    return status_t::done;
}

status_t shared_xml_assignment::assignment_phoneticPr(const xml_node_t* node,
                                                      std::optional<mta::phonetic_prop>& record) const {
    if (!name_is(node->name, "phoneticPr")) return status_t::skipped;
    if (!first_visit__(node)) return status_t::done;
    static constexpr std::array<const char*, 3> names{"type", "alignment", "fontId"};
    const auto v = read_attrs(node, names);
    // Filled locally and assigned at the end, so an exception during the reading leaves the
    // caller's record as it was.
    mta::phonetic_prop r;
    if (v[0]) r.type = mta::get_phonetic_type_enum_value(v[0]);
    if (v[1]) r.alignment = mta::get_phonetic_alignment_enum_value(v[1]);
    if (v[2]) r.fontId = attr_number<int>(v[2]);
    record = r;
    return status_t::done;
}

// Stores the Requires text of a Choice element and resolves the prefixes in it to namespace URIs.
// For "x14 xr" it looks up xmlns:x14 and then xmlns:xr, and keeps a pair for each one found.
void shared_xml_assignment::read_choice_requires__(const xml_node_t* choice, std::string& requires_text,
                                                   std::vector<std::pair<std::string, std::string>>& namespaces) {
    const char* text = get_attr_value("Requires", choice->attributes);
    // A missing and an empty Requires attribute both count as "x14", so requires_text is not empty
    // afterwards and the loop below has at least one round.
    requires_text = text && *text ? text : "x14";
    namespaces.clear();
    // Each prefix named, with the declaration in scope for it.
    std::string_view rest = requires_text;
    // rest is a view into requires_text, which therefore must not be changed while the loop runs.
    while (!rest.empty()) {
        const size_t blank = rest.find(' ');
        // On the last prefix blank is npos; substr then takes the whole remainder, and the next
        // line empties rest to end the loop.
        const std::string prefix(rest.substr(0, blank));
        rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
        // Two blanks in a row, or one at the start, give an empty prefix, which would otherwise
        // search for the bare name "xmlns:".
        if (prefix.empty()) continue;
        const std::string name = "xmlns:" + prefix;
        // Walks from the Choice element up through its parents and stops at the nearest
        // declaration, as XML scoping asks. A prefix declared nowhere on that path gets no entry,
        // so namespaces can be shorter than the list of prefixes.
        for (const xml_node_t* n = choice; n; n = n->parent)
            if (const char* uri = get_attr_value(name.c_str(), n->attributes)) {
                namespaces.emplace_back(prefix, uri);
                break;
            }
    }
}

// Depends on document order: oleObject appends an object, objectPr adds properties to the last
// one, and any other element is offered to the anchor of those properties. No path returns
// skipped, so unknown elements are reported as done too.
status_t shared_xml_assignment::assignment_oleObjects(const xml_node_t* node, std::vector<ole_object>& objects) const {
    const char* name = node->name;
    if (name_is(name, "oleObjects")) return status_t::done;
    const bool first = first_visit__(node);
    if (name_is(name, "oleObject")) {
        if (!first) return status_t::done;
        static constexpr std::array<const char*, 7> names{"autoLoad", "dvAspect", "r:id",   "link",
                                                          "progId",   "oleUpdate", "shapeId"};
        const auto v = read_attrs(node, names);
        ole_object o;
        if (v[0]) o.autoLoad = string_to_boolean(v[0], false);
        if (v[1]) o.dvAspect = int(mta::get_data_view_aspect_type_enum_value(v[1]));
        if (v[2]) o.rid = v[2];
        if (v[3]) o.link = attr_text(v[3]);
        if (v[4]) o.progId = attr_text(v[4]);
        if (v[5]) o.oleUpdate = int(mta::get_ole_update_enum_value(v[5]));
        if (v[6]) o.shapeId = attr_number<int>(v[6]);
        // The requirements are recorded when the object sits directly inside a Choice element;
        // otherwise choice_requires and choice_namespaces keep their initial values.
        if (node->parent && name_is(local_name__(node->parent), "Choice"))
            read_choice_requires__(node->parent, o.choice_requires, o.choice_namespaces);
        objects.push_back(std::move(o));
        return status_t::done;
    }
    // From here on the element belongs to an object read earlier; without one there is nothing to
    // attach it to.
    if (objects.empty()) return status_t::done;
    // This reference holds for the rest of the call because nothing is appended to objects after
    // it.
    ole_object& last = objects.back();
    if (name_is(name, "objectPr")) {
        if (!first) return status_t::done;
        static constexpr std::array<const char*, 12> names{"autoFill", "autoLine", "autoPict", "dde",
                                                           "defaultSize", "disabled", "locked", "print",
                                                           "uiObject", "r:id", "altText", "macro"};
        const auto v = read_attrs(node, names);
        // The anchor lives inside these properties, so emplace has to run before the anchor
        // elements arrive, and it discards an anchor read earlier.
        object_prop& p = last.object_pr.emplace();
        bool* flags[] = {&p.autoFill,    &p.autoLine, &p.autoPict, &p.dde,     &p.defaultSize,
                         &p.disabled,    &p.locked,   &p.print,    &p.uiObject};
        // The first nine names are the flags, in the order of the pointers; the relationship id
        // and the texts start at index 9.
        for (size_t k = 0; k < 9; ++k)
            if (v[k]) *flags[k] = string_to_boolean(v[k], false);
        if (v[9]) p.rid = v[9];
        if (v[10]) p.altText = attr_text(v[10]);
        if (v[11]) p.macro = attr_text(v[11]);
        return status_t::done;
    }
    // Once a bad anchor has reset the properties below, the remaining anchor elements of that
    // object end here, so no half-filled anchor is built from them.
    if (!last.object_pr || !first) return status_t::done;
    // A cell or offset of the anchor that is no number places nothing: the
    // object goes on without its properties and anchor (the file format's
    // older form).
    if (!assign_element_anchor(node, last.object_pr->anchor,
                               "the object is read without its properties and anchor (objectPr)"))
        last.object_pr.reset();
    return status_t::done;
}

// The container element is accepted without reading anything; each webPublishItem is collected in
// a local item and appended when complete.
status_t shared_xml_assignment::assignment_webPublishItems(const xml_node_t* node,
                                                           std::vector<web_publish_item>& items) const {
    if (name_is(node->name, "webPublishItems")) return status_t::done;
    if (!name_is(node->name, "webPublishItem")) return status_t::skipped;
    if (!first_visit__(node)) return status_t::done;
    static constexpr std::array<const char*, 8> names{"autoRepublish",   "sourceType", "sourceRef",    "id",
                                                      "destinationFile", "divId",      "sourceObject", "title"};
    const auto v = read_attrs(node, names);
    web_publish_item item;
    if (v[0]) item.autoRepublish = string_to_boolean(v[0], false);
    if (v[1]) item.sourceType = mta::get_web_source_type_enum_value(v[1]);
    // attr_range throws on text that names no range. The item has not been appended at that point,
    // so the list keeps its earlier state.
    if (v[2]) item.sourceRef = attr_range(v[2]);
    if (v[3]) item.id = attr_number<int>(v[3]);
    if (v[4]) item.destinationFile = attr_text(v[4]);
    if (v[5]) item.divId = attr_text(v[5]);
    if (v[6]) item.sourceObject = attr_text(v[6]);
    if (v[7]) item.title = attr_text(v[7]);
    // The item is moved because it holds several strings and is not used again.
    items.push_back(std::move(item));
    return status_t::done;
}

}  // namespace kiv
