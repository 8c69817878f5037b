/*
 * Reads the workbook element node by node into the workbook model. assign_node__ looks up the
 * second-level element a node belongs to and passes the node to that element's handler, while a
 * fixed set of other elements is kept as XML text by assign_kept. Sheets take two steps:
 * assign_sheets adds each entry as it comes and notes its problems in m_sheets_read, and
 * settle_sheets__ replaces unusable ids and names when the list closes, because a fresh value has
 * to be chosen against the whole list. A relationship id listed twice is given a relationship of
 * its own on the way in.
 */
#include "dovan/xml/xl_xml/assignment/assign_for_workbook.h"

#include <algorithm>
#include <array>
#include <climits>
#include <set>
#include <unordered_set>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "dovan/parts/subpart_container.h"
#include "dovan/xml/xl_xml/assignment/assign_for_worktable.h"
#include "dovan/xml/xl_xml/assignment/workbook_fields.h"
#include "dovan/xml/xl_xml/enums/workbook_enums.h"

namespace kiv {

namespace {

// The children of the workbook element that are read, by name.
constexpr std::array<named_handler<assign_for_workbook_t>, 8> workbook_elements{{
    {"bookViews", &assign_for_workbook_t::assign_bookViews},
    {"calcPr", &assign_for_workbook_t::assign_calcPr},
    {"definedNames", &assign_for_workbook_t::assign_definedNames},
    {"externalReferences", &assign_for_workbook_t::assign_externalReferences},
    {"pivotCaches", &assign_for_workbook_t::assign_pivotCaches},
    {"sheets", &assign_for_workbook_t::assign_sheets},
    {"workbookPr", &assign_for_workbook_t::assign_workbookPr},
    {"workbookProtection", &assign_for_workbook_t::assign_workbookProtection},
}};

// The children of the workbook element that are kept whole as read.
constexpr std::array<const char*, 11> kept_names{
    "fileVersion",         "fileSharing",   "functionGroups", "oleSize",        "customWorkbookViews",
    "smartTagPr",          "smartTagTypes", "webPublishing",  "fileRecoveryPr", "webPublishObjects",
    "extLst"};

// The namespace declarations of the workbook element that the kept text of
// `node` needs for its prefixes to stay bound: those of prefixes the text
// uses that the element does not declare itself, and that the writer does
// not declare alike on its own workbook element.
std::string inherited_namespaces(const xml_node_t* node, std::string_view text) {
    // These entries must agree with what the writer declares on its workbook element. One listed
    // here but not written there would leave its prefix unbound in the kept text.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> written{{
        {"xmlns:r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
        {"xmlns:x15", "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main"},
        {"xmlns:mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
    }};
    xml::xml_writer w;
    // Looking at the parent alone is enough, since assign_kept passes only second-level elements
    // and their parent is the root.
    for (const auto* a = node->parent ? node->parent->attributes : nullptr; a; a = a->next) {
        const std::string_view name = a->name ? a->name : "";
        const std::string_view value = a->value ? a->value : "";
        // A default namespace (plain "xmlns") fails the prefix test and is not carried. A prefix
        // the element declares itself is passed over, as a second declaration would repeat an
        // attribute, which XML forbids.
        if (!name.starts_with("xmlns:") || get_attr_value(a->name, node->attributes)) continue;
        bool declared = false;
        // Name and URI must both match. A prefix the writer binds to another URI still counts as
        // undeclared, so the kept element gets its own binding and keeps its meaning.
        for (const auto& [n, v] : written) declared = declared || (n == name && v == value);
        // An element or attribute name with the prefix ("<p:" or " p:");
        // a text that only looks so costs a declaration, nothing more.
        const std::string prefix = std::string(name.substr(6)) + ':';
        // The 6 characters of "xmlns:" are cut off above, so "xmlns:ab" is looked for as "<ab:"
        // and " ab:". Closing tags need no search, since their opening tag has the same prefix.
        const bool used = text.find('<' + prefix) != std::string_view::npos ||
                          text.find(' ' + prefix) != std::string_view::npos;
        if (!declared && used) w.attr(name, value);
    }
    return std::string(w.buffered());
}

// Some callers test for the attribute first, while others pass an absent one straight in, so this
// must accept a null value.
bool as_flag(const char* value) { return string_to_boolean(value, false); }

// The flags of a table whose attributes the element carries.
template <typename Record, size_t N>
void read_flags(const xml_node_t* node, const std::array<workbook_fields::flag_t<Record>, N>& flags,
                Record& record) {
    // Only attributes that are present are assigned; the others leave the record's own defaults in
    // place.
    for (const auto& flag : flags)
        if (const char* v = get_attr_value(flag.name, node->attributes)) record.*flag.field = as_flag(v);
}

// A workbookView element; the view records which attributes it gave.
workbook_view read_view(const xml_node_t* node) {
    // The order of these names is used three times: by the bits table below, by the fixed indices
    // into v, and by the two loops that start at 6 and 8. Inserting a name means changing all of
    // them.
    static constexpr std::array<const char*, 13> names{
        "autoFilterDateGrouping", "showSheetTabs", "minimized", "showHorizontalScroll", "showVerticalScroll",
        "visibility", "activeTab", "firstSheet", "tabRatio", "windowHeight", "windowWidth", "xWindow", "yWindow"};
    static constexpr std::array<uint16_t, 13> bits{
        workbook_view::attr_autoFilterDateGrouping, workbook_view::attr_showSheetTabs, workbook_view::attr_minimized,
        workbook_view::attr_showHorizontalScroll,   workbook_view::attr_showVerticalScroll,
        workbook_view::attr_visibility,             workbook_view::attr_activeTab,  workbook_view::attr_firstSheet,
        workbook_view::attr_tabRatio,               workbook_view::attr_windowHeight,
        workbook_view::attr_windowWidth,            workbook_view::attr_xWindow,    workbook_view::attr_yWindow};
    const auto v = read_attrs(node, names);
    workbook_view view;
    // The bit records that the attribute was there, whatever its value, so one that repeats the
    // default still counts as given.
    for (size_t k = 0; k < names.size(); ++k)
        if (v[k]) view.given |= bits[k];
    if (v[0]) view.autoFilterDateGrouping = as_flag(v[0]);
    if (v[1]) view.showSheetTabs = as_flag(v[1]);
    if (v[2]) view.minimized = as_flag(v[2]);
    if (v[3]) view.showHorizontalScroll = as_flag(v[3]);
    if (v[4]) view.showVerticalScroll = as_flag(v[4]);
    if (v[5]) view.visibility = mta::get_sheet_state_enum_value(v[5]);
    // activeTab and firstSheet are sheet positions: one past int's range is
    // past the last sheet, as int's largest is. The window size and the tab
    // ratio are kept as read; xWindow and yWindow are ints.
    int* const positions[] = {&view.activeTab, &view.firstSheet};
    // k = 0 reads v[6] into activeTab and k = 1 reads v[7] into firstSheet. The value is read as a
    // long and clamped before the cast: where long has 64 bits, 3000000000 becomes 2147483647
    // instead of wrapping to a negative position.
    for (size_t k = 0; k < 2; ++k)
        if (v[6 + k])
            *positions[k] = static_cast<int>(std::clamp<long>(attr_number<long>(v[6 + k]), std::numeric_limits<int>::min(),
                                                              std::numeric_limits<int>::max()));
    // These are 64-bit fields, so v[8] to v[10] are stored without clamping.
    int64_t* const sizes[] = {&view.tabRatio, &view.windowHeight, &view.windowWidth};
    for (size_t k = 0; k < 3; ++k)
        if (v[8 + k]) *sizes[k] = attr_number<long>(v[8 + k]);
    if (v[11]) view.xWindow = attr_number<int>(v[11]);
    if (v[12]) view.yWindow = attr_number<int>(v[12]);
    return view;
}

// The attributes of a sheet element.
constexpr std::array<const char*, 4> sheet_attributes{"r:id", "name", "sheetId", "state"};

// A definedName element with its expression text.
loaded_name_t read_defined_name(const xml_node_t* node) {
    // The position of a name is its bit in props.flags: function is 1, hidden 2, publishToServer
    // 4, workbookParameter 8 and xlm 16. A hidden xlm name therefore gets 2 + 16 = 18. Reordering
    // the list would change what the stored flags mean.
    static constexpr std::array<const char*, 5> flag_names{"function", "hidden", "publishToServer",
                                                          "workbookParameter", "xlm"};
    static constexpr std::array<const char*, 8> names{"functionGroupId", "comment", "customMenu",
                                                     "description", "help", "shortcutKey",
                                                     "statusBar", "name"};
    loaded_name_t name;
    const auto flags = read_attrs(node, flag_names);
    for (size_t bit = 0; bit < flags.size(); ++bit)
        if (as_flag(flags[bit])) name.props.flags |= 1u << bit;
    const auto v = read_attrs(node, names);
    if (v[0]) name.props.function_group_id = attr_number<int>(v[0]);
    name.props.comment = attr_text(v[1]);
    name.props.custom_menu = attr_text(v[2]);
    name.props.description = attr_text(v[3]);
    name.props.help = attr_text(v[4]);
    name.props.shortcut_key = attr_text(v[5]);
    name.props.status_bar = attr_text(v[6]);
    name.name = attr_text(v[7]);
    // The expression is the element's text, not one of its attributes.
    name.expression = attr_text(node->value);
    return name;
}

}  // namespace

assign_for_workbook_t::assign_for_workbook_t(workbook_t& workbook) : m_workbook(workbook) {}

assign_for_workbook_t::~assign_for_workbook_t() = default;

status_t assign_for_workbook_t::assign_node__(const xml_node_t* node) {
    // Only the opening of the root is handled here. Its closing has no second-level element above
    // it and ends as skipped below.
    if (node->type == 0 && name_is(node->name, "workbook") && !node->closed) {
        if (const xml_value v = attribute_of(node, "conformance"))
            m_workbook.data_for_reader__().conformance = mta::get_conformance_class_enum_value(v);
        return status_t::done;
    }
    // This is the node itself or its ancestor at level 2, so a handler receives nodes of any depth
    // below its element. That is why the handlers check node->name again: a "sheet" node reaches
    // assign_sheets through "sheets".
    const xml_node_t* element = parent_level(node, 2);
    if (!element) return status_t::skipped;
    for (const auto& e : workbook_elements)
        if (name_is(element->name, e.name)) return (this->*e.handler)(node);
    for (const char* name : kept_names)
        if (name_is(element->name, name)) return assign_kept(node);
    return status_t::skipped;
}

status_t assign_for_workbook_t::assign_kept(const xml_node_t* node) {
    // The element is taken whole once it has closed; the nodes below it stay
    // in the tree until then.
    if (node_level(node) != 2 || !node->closed) return status_t::skipped;
    // No text comes back for an element nested too deeply. It is then reported and dropped, and
    // the reading goes on with the next element.
    std::optional<std::string> kept = keep_element_xml(node);
    if (!kept) {
        refuse_deep_element(node, m_workbook.get_part());
        return status_t::done;
    }
    std::string text = std::move(*kept);
    const std::string name = node->name;
    // The declarations go right behind the element's name, which relies on the text starting with
    // "<" and that name. For "<extLst>" the place is 1 + 6 = 7, just before the ">". The argument
    // is worked out from the text before the insertion changes it.
    text.insert(1 + name.size(), inherited_namespaces(node, text));
    m_workbook.data_for_reader__().kept_elements.emplace_back(name, std::move(text));
    return status_t::done;
}

status_t assign_for_workbook_t::assign_workbookProtection(const xml_node_t* node) {
    if (!name_is(node->name, "workbookProtection")) return status_t::skipped;
    if (!first_visit__(node)) return status_t::done;
    // The first three are flags; the other twelve must stay in the order of the texts array below.
    static constexpr std::array<const char*, 15> names{
        "lockStructure",          "lockWindows",          "lockRevision",
        "workbookPassword",       "workbookPasswordCharacterSet",
        "revisionsPassword",      "revisionsPasswordCharacterSet",
        "revisionsAlgorithmName", "revisionsHashValue",   "revisionsSaltValue",
        "revisionsSpinCount",     "workbookAlgorithmName", "workbookHashValue",
        "workbookSaltValue",      "workbookSpinCount"};
    const auto v = read_attrs(node, names);
    auto protection = std::make_unique<workbook_protection>();
    protection->lockStructure = as_flag(v[0]);
    protection->lockWindows = as_flag(v[1]);
    protection->lockRevision = as_flag(v[2]);
    std::string* const texts[] = {&protection->workbookPassword,       &protection->workbookPasswordCharacterSet,
                                  &protection->revisionsPassword,      &protection->revisionsPasswordCharacterSet,
                                  &protection->revisionsAlgorithmName, &protection->revisionsHashValue,
                                  &protection->revisionsSaltValue,     &protection->revisionsSpinCount,
                                  &protection->workbookAlgorithmName,  &protection->workbookHashValue,
                                  &protection->workbookSaltValue,      &protection->workbookSpinCount};
    // texts[k] belongs to v[3 + k]: texts[7], revisionsSpinCount, takes v[10]. Spin counts stay
    // text like the hashes and salts, so they are not checked as numbers here.
    for (size_t k = 0; k < std::size(texts); ++k)
        if (v[3 + k]) *texts[k] = v[3 + k];
    // The object is set even when the element had no attributes, so a non-null protection means
    // that the element was present. A later element replaces an earlier one whole.
    m_workbook.data_for_reader__().protection = std::move(protection);
    return status_t::done;
}

status_t assign_for_workbook_t::assign_sheets(const xml_node_t* node) {
    if (name_is(node->name, "sheets")) {
        // The ids and names can be settled only now, when every entry of the list is known.
        if (node->closed) settle_sheets__();
        return status_t::skipped;
    }
    if (!name_is(node->name, "sheet")) return status_t::skipped;
    if (!first_visit__(node)) return status_t::done;
    const auto v = read_attrs(node, sheet_attributes);
    const std::vector<Sheet>& sheets = m_workbook.data_for_reader__().sheets;
    // A sheet is never left out for its own attributes: an id or a name
    // that cannot be used is replaced when the list ends, a state by visible.
    Sheet sheet;
    sheet.kind = 1;
    if (v[0]) sheet.rid = v[0];
    sheet.name = attr_text(v[1]);
    // The name must be read before this call, which puts it in its messages. The id that comes
    // back may be a fresh one.
    if (!sheet.rid.empty()) sheet.rid = repeated_sheet__(node, sheet.rid, sheet.name);
    // The size is taken before the sheet is added, so it is the index that settle_sheets__ later
    // uses to find this entry. The raw attribute texts are kept for its messages, and a non-empty
    // id_problem tells it to replace the id.
    sheet_read_t read{sheets.size(), v[1] ? v[1] : "", v[2] ? v[2] : "", v[2] ? "" : "is missing"};
    if (v[2]) {
        std::string_view problem;
        if (const std::optional<int> id = read_attr_number<int>(v[2], &problem)) {
            sheet.sheet_id = *id;
            // An id such as 0 or -3 reads as a number but is marked for replacement. It stays in
            // the sheet until the list closes.
            if (sheet.sheet_id < 1) read.id_problem = "is no sheet id";
        } else {
            read.id_problem = problem;
        }
    }
    if (v[3] && std::string_view(v[3].text) == "show") {
        // As some writers give a visible sheet.
        report_value__(node->name, "state", "show", "is no sheet state", "the sheet is read as visible");
    } else if (v[3]) {
        // Only a known state is stored. An unknown one is reported and leaves the sheet's default
        // state.
        const auto state = enum_from_name_or_none<mta::sheet_state_enum>(mta::ENUM_LIST_OF_sheet_state_enum, v[3]);
        if (state)
            sheet.state = int(*state);
        else
            left_out__(node->name, "state", v[3], unknown_name_problem,
                       "the sheet is read as visible");
    }
    m_sheets_read.push_back(std::move(read));
    m_workbook.add_read_sheet__(std::move(sheet));
    return status_t::done;
}

std::string assign_for_workbook_t::repeated_sheet__(const xml_node_t* node, const std::string& rid,
                                                    const std::string& name) {
    // Only the workbook read from a package has relationships of its own.
    xml_part_t& part = m_workbook.get_part();
    if (!part.is_created()) return rid;
    std::vector<relationship_t>& items = part.rels_items();
    // The index from id to position is built on the first call and extended by hand below when a
    // copy is added. try_emplace keeps the first of two relationships with the same id.
    if (m_relationships.empty())
        for (size_t k = 0; k < items.size(); ++k) m_relationships.try_emplace(items[k].id, k);
    const auto found = m_relationships.find(rid);
    if (found == m_relationships.end()) return rid;
    const relationship_t item = items[found->second];
    const bool sheet = item.names_part() && is_sheet_part_type(part_container::which_part(item.type));
    // The id is recorded before the kind of part is checked; a failed insertion means an earlier
    // entry named it.
    const bool repeated = !m_sheet_rids.insert(rid).second;
    // A relationship that names no sheet part is handed back as it is, even when repeated, so no
    // copy is made of it.
    if (!sheet) return rid;
    const std::string where = " (sheet \"" + name + "\")";
    if (!repeated) {
        // This catches two different ids for one part. If rId1 and rId4 share a target, the entry
        // with rId4 is reported as naming the part of rId1, but keeps rId4, since it already has a
        // relationship of its own.
        const auto [earlier, first] = m_sheet_targets.try_emplace(item.target, rid);
        if (!first)
            report_value__(node->name, "r:id", rid.c_str(),
                           "names the part " + item.target + " of an earlier entry (" + earlier->second + ")",
                           "the entry is read as a sheet of its own, a copy of that part", where);
        return rid;
    }
    // The same relationship listed again: the entry reads its part as a copy
    // of its own, through a relationship to the same target under a fresh
    // id. The loader bounds the copies by the cells they add, whichever
    // relationship names them.
    // Not an id a later entry may name for a relationship the file lost or
    // never held: that entry would read the copy.
    const std::string fresh = part_container::made_relationship_id(
        m_last_fresh_id, [this](const std::string& id) { return m_relationships.contains(id); });
    relationship_t copy = item;
    copy.id = fresh;
    // The size before push_back is the index the copy will have, so this line must come first.
    m_relationships.try_emplace(fresh, items.size());
    items.push_back(std::move(copy));
    // The fresh id counts as used, so a later entry that names it is treated as a repeat and gets
    // another copy.
    m_sheet_rids.insert(fresh);
    report_value__(node->name, "r:id", rid.c_str(), "names the sheet of an earlier entry",
                   "the entry is read as a sheet of its own, a copy of that sheet", where);
    return fresh;
}

void assign_for_workbook_t::settle_sheets__() {
    std::vector<Sheet>& sheets = m_workbook.data_for_reader__().sheets;
    int next_id = 1;
    // The result is one past the largest id: 1, 5 and 5 give 6. INT_MAX contributes 1 instead,
    // because adding to it would overflow; ids 2147483647, 2 and 2 give 3.
    for (const Sheet& sheet : sheets) next_id = std::max(next_id, sheet.sheet_id < INT_MAX ? sheet.sheet_id + 1 : 1);
    std::set<int> ids;
    for (const sheet_read_t& read : m_sheets_read) {
        // An entry without a sheet at its position is passed over, which keeps the index below in
        // range.
        if (read.position >= sheets.size()) continue;
        Sheet& sheet = sheets[read.position];
        std::string_view problem = read.id_problem;
        // Ids already known to be bad are not inserted, thanks to the short circuit. Of several
        // equal ids the first keeps its value and the later ones are replaced.
        if (problem.empty() && !ids.insert(sheet.sheet_id).second) problem = "is the id of an earlier sheet";
        if (problem.empty()) continue;
        // A fresh id: past every id read, and a free one below it once those run out.
        while (next_id < INT_MAX && ids.count(next_id)) ++next_id;
        // With ids 1, 5 and 5 the third sheet gets 6. Recording it in ids makes the next
        // replacement move on to 7.
        sheet.sheet_id = next_id;
        ids.insert(next_id);
        left_out__("sheet", "sheetId", read.id.c_str(), problem,
                   "the sheet is given the id " + std::to_string(sheet.sheet_id), " (sheet \"" + sheet.name + "\")");
    }
    // Names are compared by their letter-case-free keys: those of every name
    // of the list (a fresh name is none of them), and those of the names
    // before the entry at hand.
    std::unordered_set<std::u32string> listed, earlier;
    for (const Sheet& sheet : sheets) listed.insert(workbook_t::sheet_name_key(sheet.name));
    // The counter runs on across entries, so numbers already tried are not tried again.
    int fresh_number = 0;
    // Entries were recorded in order of position, so one iterator can advance alongside the loop.
    auto read = m_sheets_read.begin();
    for (size_t position = 0; position < sheets.size(); ++position) {
        Sheet& sheet = sheets[position];
        while (read != m_sheets_read.end() && read->position < position) ++read;
        std::u32string key = workbook_t::sheet_name_key(sheet.name);
        // A sheet that was not read from this list is never renamed, though its name still counts
        // in listed and earlier.
        const bool read_here = read != m_sheets_read.end() && read->position == position;
        std::string_view problem = !read_here          ? ""
                                   : sheet.name.empty() ? "is empty"
                                   : earlier.contains(key) ? "is the name of an earlier sheet"
                                                           : "";
        if (!problem.empty()) {
            // A fresh name "SheetN" that no sheet of the list has.
            std::string name;
            // The loop condition stores the new name's key in key, which is what goes into earlier
            // at the end. With "Data", "Data" and "Sheet1", the second sheet skips "Sheet1", which
            // the list holds further down, and becomes "Sheet2"; the third keeps its name.
            do name = "Sheet" + std::to_string(++fresh_number);
            while (listed.contains(key = workbook_t::sheet_name_key(name)));
            listed.insert(key);
            sheet.name = name;
            // The message quotes the attribute as read, since sheet.name already holds the
            // replacement. A problem is set only when read points at this sheet, so the iterator
            // is valid here.
            left_out__("sheet", "name", read->name.c_str(), problem, "the sheet is named \"" + name + "\"");
        }
        earlier.insert(std::move(key));
    }
    // Without this, a further "sheets" element would settle the same entries again.
    m_sheets_read.clear();
}

std::string assign_for_workbook_t::part_name__() const { return part_label(m_workbook.get_part()); }

status_t assign_for_workbook_t::assign_definedNames(const xml_node_t* node) {
    if (name_is(node->name, "definedNames")) return status_t::done;
    if (!name_is(node->name, "definedName")) return status_t::skipped;
    if (!first_visit__(node)) return status_t::done;
    // A name whose localSheetId is no sheet position is read in the
    // workbook's scope, with a message.
    loaded_name_t name = read_defined_name(node);
    if (const char* local = get_attr_value("localSheetId", node->attributes)) {
        // The message quotes the name, so the element has to be read before this. An unusable
        // position ends as -1; without the attribute the field keeps its default.
        const std::optional<int> position = identifying_number__<int>(
            node, "localSheetId", local, "the name \"" + name.name + "\" is read in the workbook's scope");
        name.local_sheet_id = position.value_or(-1);
    }
    m_workbook.add_loaded_name(std::move(name));
    return status_t::done;
}

status_t assign_for_workbook_t::assign_bookViews(const xml_node_t* node) {
    if (name_is(node->name, "bookViews")) return status_t::done;
    if (!name_is(node->name, "workbookView")) return status_t::skipped;
    // Views are appended in document order, one for each workbookView, even one without
    // attributes.
    if (first_visit__(node)) m_workbook.get_views().push_back(read_view(node));
    return status_t::done;
}

status_t assign_for_workbook_t::assign_externalReferences(const xml_node_t* node) {
    if (!name_is(node->name, "externalReference")) return status_t::skipped;
    if (first_visit__(node)) {
        const char* rid = get_attr_value("r:id", node->attributes);
        // A reference without an r:id still takes its place as an empty string, so those after it
        // keep their positions in the list.
        m_workbook.data_for_reader__().external_references.emplace_back(rid ? rid : "");
    }
    return status_t::done;
}

status_t assign_for_workbook_t::assign_pivotCaches(const xml_node_t* node) {
    if (!name_is(node->name, "pivotCache")) return status_t::skipped;
    if (first_visit__(node)) {
        static constexpr std::array<const char*, 2> names{"cacheId", "r:id"};
        const auto v = read_attrs(node, names);
        // Both values are kept as text, and a missing one becomes an empty string instead of
        // dropping the entry.
        m_workbook.data_for_reader__().pivot_caches.push_back({v[0] ? v[0] : "", v[1] ? v[1] : ""});
    }
    return status_t::done;
}

status_t assign_for_workbook_t::assign_workbookPr(const xml_node_t* node) {
    if (!name_is(node->name, "workbookPr")) return status_t::skipped;
    if (!first_visit__(node)) return status_t::done;
    workbook_properties_t& pr = m_workbook.data_for_reader__().workbook_pr;
    // date1904 is not among the names read one by one below, so set_date1904 passes on whatever
    // this call or the default left in it. The call must stay ahead of that line.
    read_flags(node, workbook_fields::workbook_pr_flags, pr);
    static constexpr std::array<const char*, 4> names{"showObjects", "updateLinks", "codeName",
                                                     "defaultThemeVersion"};
    const auto v = read_attrs(node, names);
    if (v[0]) pr.showObjects = mta::get_objects_enum_value(v[0]);
    if (v[1]) pr.updateLinks = mta::get_update_links_enum_value(v[1]);
    if (v[2]) pr.codeName = attr_text(v[2]);
    if (v[3]) pr.defaultThemeVersion = attr_number<int>(v[3]);
    // The cell tables read and write date-times in the workbook's system.
    m_workbook.set_date1904(pr.date1904);
    return status_t::done;
}

status_t assign_for_workbook_t::assign_calcPr(const xml_node_t* node) {
    if (!name_is(node->name, "calcPr")) return status_t::skipped;
    if (!first_visit__(node)) return status_t::done;
    calc_properties_t& pr = m_workbook.data_for_reader__().calc_pr;
    // As with workbookPr, an attribute that is absent here or below leaves the value already in
    // the record.
    read_flags(node, workbook_fields::calc_pr_flags, pr);
    static constexpr std::array<const char*, 6> names{"calcId",       "calcMode",     "refMode",
                                                     "iterateCount", "iterateDelta", "concurrentManualCount"};
    const auto v = read_attrs(node, names);
    if (v[0]) pr.calcId = attr_number<int>(v[0]);
    if (v[1]) pr.calcMode = mta::get_calc_mode_enum_value(v[1]);
    if (v[2]) pr.refMode = int(mta::get_ref_mode_enum_value(v[2]));
    if (v[3]) pr.iterateCount = attr_number<int>(v[3]);
    if (v[4]) pr.iterateDelta = attr_number<double>(v[4]);
    if (v[5]) pr.concurrentManualCount = attr_number<int>(v[5]);
    return status_t::done;
}

}  // namespace kiv
