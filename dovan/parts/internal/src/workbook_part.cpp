/*
 * Builds the tree of workbook, sheet and worktable parts, each of which makes its own component in
 * its constructor. When a package is read, create_child_part decides whether a relationship
 * becomes a part; add_sub_part ties a new child to the parent's component before the child list
 * takes ownership. For saving, the children are reordered, relationship ids are given out, and
 * file numbers are derived from the sheets' places in the workbook. Components refer to parts and
 * to each other by raw pointers, while the part tree owns them.
 */
#include "dovan/parts/internal/src/workbook_part.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/include/errors.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/workbook_style.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "dovan/document/external_document.h"
#include "dovan/xml/xl_xml/output/workbook_part_xml.h"
#include "dovan/xml/xl_xml/output/worksheet_part_xml.h"
#include "dovan/xml/xl_xml/output/worktable_part_xml.h"
#include "mta/table/table.h"

namespace kiv {

namespace {

// The type id of a part: as filed, else from its relationship type.
int type_of(const xml_part_t& part) {
    if (part.get_type_id() > 0) return part.get_type_id();
    const char* type = part.relationship_type_constant();
    // Without a relationship type the result is 0, below the factory's first id, so no case or
    // comparison here matches it.
    return type ? part_container::which_part(type) : 0;
}

// Null both when the part has no component and when its component is of another class, so one test
// by the caller covers the two.
template <typename Component>
Component* component_of(const xml_part_t& part) {
    return dynamic_cast<Component*>(part.get_component());
}

file_format_enum current_format(const xml_part_t& part) { return part.get_current_file_format(); }

}  // namespace

// ---- workbook_part_t ----

std::atomic<int> workbook_part_t::m_seq_num{0};

workbook_part_t::workbook_part_t(xml_part_t* parent)
    : xml_part_t(parent, *get_part_type_info(part_type::workbook)) {
    create_workbook__();
    // fetch_add returns the value before the addition, so the first workbook gets 1 and the second
    // 2. Relaxed order is enough, as only the number's uniqueness matters. The destructor hands
    // the part's current number to release_group, so it must stay the same for the part's whole
    // life.
    set_sequence_number(m_seq_num.fetch_add(1, std::memory_order_relaxed) + 1);
}

// The workbook's tables go with the parts below it: the registry lets their
// shared managers and string store go with the last of them.
workbook_part_t::~workbook_part_t() { mta::Table::m_registry.release_group(get_sequence_number()); }

// For a format other than xlsx nothing is set here, and the part keeps the handler it had.
void workbook_part_t::create_output_resolver(file_format_enum format) {
    if (format == file_format_enum::xlsx) set_output_handler(std::make_unique<workbook_part_xml>(*this));
}

// The raw pointer is taken before set_component, because the unique_ptr gives the object up there.
// The caller only borrows the result. The worksheet and worktable parts make their components in
// the same way.
workbook_t* workbook_part_t::create_workbook__() {
    auto component = std::make_unique<workbook_t>(*this);
    workbook_t* made = component.get();
    set_component(std::move(component));
    return made;
}

workbook_t* workbook_part_t::get_workbook_component() const { return component_of<workbook_t>(*this); }

// Filters what is read. If is_created() holds, the base makes the child without a test; otherwise
// only shared strings and the sheets that the external document contains become parts, and null is
// returned for the rest, styles included.
xml_part_t* workbook_part_t::create_child_part(const char* relationship_type, const char* read_id) {
    if (is_created()) return xml_part_t::create_child_part(relationship_type, read_id);
    const int type = relationship_type ? part_container::which_part(relationship_type) : 0;
    if (type == part_type::shared_strings) return xml_part_t::create_child_part(relationship_type, read_id);
    if (type != part_type::worksheet || !read_id) return nullptr;
    const workbook_t* workbook = get_workbook_component();
    const external_document_t* external = workbook ? workbook->get_external_document() : nullptr;
    if (!external) return nullptr;
    // Goes from relationship id to sheet name to external document: for "rId3", the first entry
    // with that rid supplies the name to look for, and its answer is final. The workbook's sheet
    // list has to be filled before this call, since an empty list refuses each sheet.
    for (const Sheet& entry : workbook->get_sheets()) {
        if (entry.rid != read_id) continue;
        if (!external->contains_sheet(entry.name.c_str())) return nullptr;
        return xml_part_t::create_child_part(relationship_type, read_id);
    }
    return nullptr;
}

// The component links are set while part still owns the object: after the move into the child list
// the local pointer is empty. The object itself does not move, so the pointers given to the
// workbook stay valid as long as the child list keeps the part.
void workbook_part_t::add_sub_part(std::unique_ptr<xml_part_t> part, bool) {
    if (!part) return;
    workbook_t* workbook = get_workbook_component();
    switch (type_of(*part)) {
        case part_type::shared_strings:
            if (workbook) workbook->set_shared_string_table__(component_of<shared_string_table_t>(*part));
            get_child_parts()->add_existing_part(std::move(part), true);
            return;
        case part_type::styles:
            if (workbook) workbook->set_workbook_styles__(component_of<workbook_style_t>(*part));
            get_child_parts()->add_existing_part(std::move(part), true);
            return;
        case part_type::worksheet:
            if (workbook) {
                const char* rid = part->get_original_read_id();
                // The sheet takes its number from the workbook's entry for its relationship id,
                // replacing the one it had.
                part->set_sequence_number(workbook->get_worksheet_id__(rid));
                // A sheet made in memory is not in the list yet: only a read
                // sheet has an entry to be tied to.
                if (rid && *rid) workbook->match_worksheet__(component_of<worksheet_t>(*part), rid);
            }
            break;
        default: break;
    }
    // Sheets and the types without a case end here; shared strings and styles have returned above,
    // as they are filed with the other flag value.
    get_child_parts()->add_existing_part(std::move(part), false);
}

// Does two separate jobs: when saving it reorders the child parts, otherwise the relationship
// items that are still to be turned into parts.
void workbook_part_t::reorder_subparts(bool saving) {
    if (saving) {
        // The other parts keep their order; the styles and shared strings go
        // after them, each styles part before a shared-strings part that
        // follows it in the reversed walk.
        auto& parts = get_child_parts()->get_part_list();
        // Example: strings, sheet1, styles, sheet2 becomes sheet1, sheet2, styles, strings. The
        // sheets come first because the strings' export list is filled while they are written, and
        // set_unsaved_subpart decides by that list whether the strings part keeps its id.
        part_container::part_list ordered, tail;
        for (auto& part : parts) {
            const int type = part->get_type_id();
            if (type != part_type::shared_strings && type != part_type::styles) ordered.push_back(std::move(part));
        }
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            // The first loop moved the other parts out and left null pointers in their places.
            if (!*it) continue;
            const int type = (*it)->get_type_id();
            if (type == part_type::shared_strings) {
                tail.push_back(std::move(*it));
            } else {
                // Walking backwards over styles, strings meets the strings first, so the styles
                // part is inserted before it. In the order strings, styles the tail is still
                // empty, and the strings are simply appended after the styles.
                const bool before_strings = !tail.empty() && tail.back()->get_type_id() == part_type::shared_strings;
                tail.insert(before_strings ? std::prev(tail.end()) : tail.end(), std::move(*it));
            }
        }
        for (auto& part : tail) ordered.push_back(std::move(part));
        parts = std::move(ordered);
        return;
    }
    auto& items = rels_items();
    std::vector<relationship_t> ordered;
    ordered.reserve(items.size());
    // Styles and shared strings are put ahead of the sheets, whose cells refer to both. Only the
    // first item of each of these types is copied, and the loop below skips the type altogether,
    // so a second one does not stay in the list.
    for (const char* first : {relationship_type::styles, relationship_type::shared_strings}) {
        const auto found = std::find_if(items.begin(), items.end(),
                                        [first](const relationship_t& item) { return item.type == first; });
        if (found != items.end()) ordered.push_back(*found);
    }
    for (const relationship_t& item : items)
        if (item.type != relationship_type::styles && item.type != relationship_type::shared_strings)
            ordered.push_back(item);
    items = std::move(ordered);
}

// Called after each child written: the shared strings keep an id only once
// a sheet exported a string. Numbering the children again gives every part
// the id it had, so it is needed only when the strings part lost its id; the
// part is found through the workbook, not by a walk over every sheet.
void workbook_part_t::set_unsaved_subpart() {
    xml_part_t* child = nullptr;
    const workbook_t* workbook = get_workbook_component();
    // The workbook's table counts only if its part hangs directly under this workbook and is filed
    // as shared strings; otherwise the walk below looks for the part among the children.
    if (shared_string_table_t* table = workbook ? workbook->get_shared_string_table() : nullptr;
        table && table->get_part().get_parent() == this && table->get_part().get_type_id() == part_type::shared_strings)
        child = &table->get_part();
    for (auto it = get_child_parts()->begin(); !child && it != get_child_parts()->end(); ++it)
        if ((*it)->get_type_id() == part_type::shared_strings) child = it->get();
    if (!child) return;
    const auto* strings = component_of<shared_string_table_t>(*child);
    // A part without a shared-string component is treated like one with an empty export list and
    // loses its id.
    if (strings && !strings->get_export_list().empty()) {
        if (!child->get_read_id()) generate_child_read_id();
    } else {
        child->set_read_id("");
    }
}

// A sheet is numbered by its position in the workbook's list, not by its place among the child
// parts. A negative position, which also stands for a missing workbook, gives no number.
std::optional<uint32_t> workbook_part_t::get_child_sn(const xml_part_t* part) const {
    if (part && type_of(*part) == part_type::worksheet) {
        const workbook_t* workbook = get_workbook_component();
        const int position = workbook ? workbook->get_worksheet_index(component_of<worksheet_t>(*part)) : -1;
        if (position < 0) return std::nullopt;
        return static_cast<uint32_t>(position);
    }
    return xml_part_t::get_child_sn(part);
}

// Takes the first worktable part found, in child order, and skips sheets that have none yet. Null
// means that no sheet has one.
worktable_t* workbook_part_t::get_any_worktable() {
    for (const auto& sheet : *get_child_parts()) {
        if (sheet->get_type_id() != part_type::worksheet) continue;
        for (const auto& table : *sheet->get_child_parts())
            if (table->get_type_id() == part_type::worktable) return component_of<worktable_t>(*table);
    }
    return nullptr;
}

const worktable_t* workbook_part_t::get_any_worktable() const {
    // The cast selects the non-const overload; without it this method would call itself without
    // end.
    const worktable_t* found = const_cast<workbook_part_t*>(this)->get_any_worktable();
    if (!found) throw dovan_error("Fatal internal error: Please check function workbook_part_t::get_any_worktable().");
    return found;
}

// Keeps the last result together with the tree_changes() value it was built at, and walks the tree
// again only when that value differs. The mutex covers both, because this const method rewrites
// them. The caller gets a copy of the list, which a later rebuild does not touch, but the
// worktables in it are still owned by their parts.
std::vector<worktable_t*> workbook_part_t::get_all_worktables() const {
    const std::lock_guard lock(worktables_mutex_);
    const uint64_t tree = tree_changes();
    if (tree == worktables_at_) return worktables_;
    worktables_.clear();
    for (const auto& sheet : *get_child_parts()) {
        if (sheet->get_type_id() != part_type::worksheet) continue;
        for (const auto& table : *sheet->get_child_parts())
            if (table->get_type_id() == part_type::worktable)
                if (auto* worktable = component_of<worktable_t>(*table)) worktables_.push_back(worktable);
    }
    worktables_at_ = tree;
    return worktables_;
}

// ---- worksheet_part_t ----

worksheet_part_t::worksheet_part_t(xml_part_t* parent)
    : xml_part_t(parent, *get_part_type_info(part_type::worksheet)) {
    create_worksheet__();
}

worksheet_part_t::~worksheet_part_t() = default;

void worksheet_part_t::create_output_resolver(file_format_enum format) {
    if (format == file_format_enum::xlsx) set_output_handler(std::make_unique<worksheet_part_xml>(*this));
}

worksheet_t* worksheet_part_t::create_worksheet__() {
    auto component = std::make_unique<worksheet_t>(*this);
    worksheet_t* made = component.get();
    set_component(std::move(component));
    return made;
}

worksheet_t* worksheet_part_t::get_worksheet() const { return component_of<worksheet_t>(*this); }

// Goes through the parent part, so it is null for a sheet without a parent or under a part whose
// component is not a workbook.
workbook_t* worksheet_part_t::get_workbook__() const {
    return get_parent() ? component_of<workbook_t>(*get_parent()) : nullptr;
}

xml_part_t* worksheet_part_t::get_alone_worktable_part__() const {
    for (const auto& child : *get_child_parts())
        if (child->get_type_id() == part_type::worktable) return child.get();
    return nullptr;
}

int worksheet_part_t::add_image(const char*, int, int, double) { return 0; }

// Has two paths. With a read id on a part that was not created in memory, only a worktable is
// made, and only if the external document has a grid for it. In the other case, xlsx children that
// are not worktables are handed down to the sheet's worktable part.
xml_part_t* worksheet_part_t::create_child_part(const char* relationship_type, const char* read_id) {
    const int type = relationship_type ? part_container::which_part(relationship_type) : 0;
    if (read_id && !is_created()) {
        if (type != part_type::worktable) return nullptr;
        const workbook_t* workbook = get_workbook__();
        const external_document_t* external = workbook ? workbook->get_external_document() : nullptr;
        worksheet_t* worksheet = get_worksheet();
        if (!external || !worksheet) return nullptr;
        // The workbook needs no test of its own here, since external is non-null only when the
        // workbook was found.
        const std::string sheet(workbook->get_sheet_name(static_cast<const void*>(worksheet)));
        // One matching name is enough: the part is made at the first worktable whose sheet and
        // table name the external document knows, and refused if none matches.
        for (const auto& [rid, table] : worksheet->get_worktables())
            if (external->contains_grid(sheet.c_str(), table->get_name().c_str()))
                return xml_part_t::create_child_part(relationship_type, read_id);
        return nullptr;
    }
    if (current_format(*this) == file_format_enum::xlsx && type != part_type::worktable) {
        worksheet_t* worksheet = get_worksheet();
        // The sheet's worktable holds its parts; it is made here when the
        // relationships come before the sheet's XML.
        worktable_t* table = worksheet ? worksheet->get_active_worktable() : nullptr;
        if (!table && worksheet) table = worksheet->add_worktable(Rect<long long>{});
        // The new part therefore becomes a grandchild of the sheet, which is why id numbering and
        // relationship counting below look one level deeper.
        if (table) return table->get_part().create_child_part(relationship_type, read_id);
    }
    return xml_part_t::create_child_part(relationship_type, read_id);
}

void worksheet_part_t::add_sub_part(std::unique_ptr<xml_part_t> part, bool) {
    if (!part) return;
    const char* type = part->relationship_type_constant();
    // The constant may be null, which strcmp does not accept, so it is tested first. The worksheet
    // gets a borrowed pointer, taken before the part moves into the child list.
    if (type && std::strcmp(type, relationship_type::printer_settings) == 0)
        if (worksheet_t* worksheet = get_worksheet()) worksheet->set_printer_settings_part(part.get());
    get_child_parts()->add_existing_part(std::move(part), false);
}

// For xlsx, numbers the sheet's direct children and its worktables' children as one list, since
// they share the sheet's relationships. A sheet with printer settings and a worktable holding a
// drawing and a table numbers three parts; the worktable itself gets no id.
size_t worksheet_part_t::generate_child_read_id() {
    if (current_format(*this) != file_format_enum::xlsx) return xml_part_t::generate_child_read_id();
    // A part with nothing to say gets no id: it is neither written nor listed,
    // and the sheet's elements that refer to parts leave it out.
    std::vector<xml_part_t*> parts;
    for (const auto& child : *get_child_parts()) {
        if (child->get_type_id() != part_type::worktable) {
            parts.push_back(child.get());
            continue;
        }
        for (const auto& grandchild : *child->get_child_parts()) parts.push_back(grandchild.get());
    }
    std::unordered_set<std::string> kept;
    kept_relationship_ids(kept);
    // Copied before kept is moved into the numbering call. Together with the ids added afterwards,
    // the set holds each id in use on this sheet, both kept and newly given.
    taken_ids_ = kept;
    const size_t count = number_relationships__(parts, std::move(kept), false);
    for (const xml_part_t* part : parts)
        if (const char* id = part->get_read_id()) taken_ids_.insert(id);
    return count;
}

// For xlsx, a worktable is replaced by its children, hence the minus 1. Printer settings plus a
// worktable with 3 children, 1 kept item and 2 links give 2 + 1 + 2 + (3 - 1) = 7.
size_t worksheet_part_t::get_rels_size(file_format_enum format) const {
    size_t size = get_child_parts()->size() + kept_relationship_items().size();
    if (format != file_format_enum::xlsx) return size;
    if (const worksheet_t* worksheet = get_worksheet()) size += worksheet->get_link_size();
    for (const auto& child : *get_child_parts())
        if (child->get_type_id() == part_type::worktable) size += child->get_child_parts()->size() - 1;
    return size;
}

// A worktable gets 0 if the sheet lists it and no number otherwise; the position among several
// worktables plays no part.
std::optional<uint32_t> worksheet_part_t::get_child_sn(const xml_part_t* part) const {
    if (part && type_of(*part) == part_type::worktable) {
        const worksheet_t* worksheet = get_worksheet();
        const auto* table = component_of<worktable_t>(*part);
        if (worksheet && table)
            for (const auto& [rid, listed] : worksheet->get_worktables())
                if (listed == table) return 0u;
        return std::nullopt;
    }
    return xml_part_t::get_child_sn(part);
}

// ---- worktable_part_t ----

worktable_part_t::worktable_part_t(xml_part_t* parent)
    : xml_part_t(parent, *get_part_type_info(part_type::worktable)) {
    create_worktable__();
}

worktable_part_t::~worktable_part_t() = default;

void worktable_part_t::create_output_resolver(file_format_enum format) {
    if (format == file_format_enum::xlsx) set_output_handler(std::make_unique<worktable_part_xml>(*this));
}

worktable_t* worktable_part_t::create_worktable__() {
    auto component = std::make_unique<worktable_t>(*this);
    worktable_t* made = component.get();
    set_component(std::move(component));
    return made;
}

worktable_t* worktable_part_t::get_worktable_() const { return component_of<worktable_t>(*this); }

xml_part_t* worktable_part_t::get_drawings_part() const {
    for (const auto& child : *get_child_parts())
        if (child->get_type_id() == part_type::drawing) return child.get();
    return nullptr;
}

bool worktable_part_t::match_read_id_(const xml_part_t* part) const {
    worktable_t* table = get_worktable_();
    if (!part || !table || !table->get_data().hyperlinks.empty()) return false;
    const std::string_view rid = part->get_original_read_id();
    // An object can name its part by its own rid or by the one in its object_pr, and the first
    // match ends the search. The link is the whole effect, as the return value is false on each
    // path.
    for (ole_object& object : table->get_data().ole_objects) {
        if (object.rid == rid) {
            object.part = const_cast<xml_part_t*>(part);
            return false;
        }
        if (object.object_pr && object.object_pr->rid == rid) {
            object.object_pr->part = const_cast<xml_part_t*>(part);
            return false;
        }
    }
    return false;
}

// A worktable has one drawing: a second request returns the part already there, and the new read
// id is not used. The parameter does not hide the constants, because a name before :: is looked up
// only among namespaces and types.
xml_part_t* worktable_part_t::create_child_part(const char* relationship_type, const char* read_id) {
    if (relationship_type && std::strcmp(relationship_type, relationship_type::drawing) == 0)
        if (xml_part_t* drawing = get_drawings_part()) return drawing;
    return xml_part_t::create_child_part(relationship_type, read_id);
}

void worktable_part_t::add_sub_part(std::unique_ptr<xml_part_t> part, bool) {
    if (!part) return;
    // An empty id is not matched, as it would tie the part to an object whose rid is empty too.
    if (*part->get_original_read_id()) match_read_id_(part.get());
    if (type_of(*part) == part_type::table_definition)
        if (worktable_t* table = get_worktable_()) table->add_tabledef_part__(part.get());
    get_child_parts()->add_existing_part(std::move(part), false);
}

// Gives a part that is alone of its type the position of its sheet, so its file number follows the
// sheet's. Table definitions are numbered by the base, and so are parts that are not under a sheet
// of a workbook.
std::optional<uint32_t> worktable_part_t::get_child_sn(const xml_part_t* part) const {
    if (!part) return std::nullopt;
    const int type = type_of(*part);
    if (type == part_type::table_definition) return xml_part_t::get_child_sn(part);
    const xml_part_t* sheet_part = get_parent();
    const auto* worksheet = sheet_part ? component_of<worksheet_t>(*sheet_part) : nullptr;
    const workbook_t* workbook = sheet_part && sheet_part->get_parent()
                                     ? component_of<workbook_t>(*sheet_part->get_parent())
                                     : nullptr;
    if (!workbook || !worksheet) return xml_part_t::get_child_sn(part);
    // Counts by type_of, so children whose type id is not filed yet are included through their
    // relationship type.
    const size_t same_type = static_cast<size_t>(std::count_if(
        get_child_parts()->begin(), get_child_parts()->end(),
        [type](const auto& child) { return type_of(*child) == type; }));
    if (same_type > 1) {
        // Several children of one type: numbers past the sheets' positions,
        // counted across the document, keep their file names apart.
        const std::optional<uint32_t> serial = xml_part_t::get_child_sn(part);
        if (!serial) return std::nullopt;
        // With 3 sheets and a serial of 2, the number is 3 + 2 = 5.
        return static_cast<uint32_t>(workbook->get_worksheet_count()) + *serial;
    }
    const int position = workbook->get_worksheet_index(worksheet);
    if (position < 0) return std::nullopt;
    return static_cast<uint32_t>(position);
}

}  // namespace kiv
