/*
 * Ties package parts to the model components that hold their content and to the writers that save
 * it. Apart from the printer settings, a part's constructor installs a fresh component, and
 * create_output_resolver later attaches an xlsx writer built on the part itself. The component
 * getters cast without a check, so they rely on the matching create method being what filled the
 * slot. Several empty() overrides look beyond the part, to the parent's worktable or to the child
 * parts, so the answer depends on where the part stands in the tree and can change as the sheet is
 * edited.
 */
#include "dovan/parts/internal/src/content_parts.h"

#include <string_view>

#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/core/components/src/workbook_style.h"
#include "dovan/core/components/src/vml_drawing.h"
#include "dovan/core/components/src/worktable_comment.h"
#include "dovan/core/components/src/pivot_table.h"
#include "dovan/core/components/src/table_definition.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "mta/table/style/manager/style_manager.h"
#include "dovan/xml/xl_xml/output/shared_string_table_part_xml.h"
#include "dovan/xml/xl_xml/output/workbook_styles_part_xml.h"
#include "dovan/xml/xl_xml/output/vml_drawing_part_xml.h"
#include "dovan/xml/xl_xml/output/worktable_comments_part_xml.h"
#include "dovan/xml/xl_xml/output/pivot_table_part_xml.h"
#include "dovan/xml/xl_xml/output/table_definition_part_xml.h"
#include "dovan/xml/xl_xml/output/spreadsheet_printer_settings_part_xml.h"

namespace kiv {

// ---- shared_string_table_part_t ----

shared_string_table_part_t::shared_string_table_part_t(xml_part_t* parent)
    : xml_part_t(parent, *get_part_type_info(part_type::shared_strings)) {
    create_shared_string_table();
}

shared_string_table_part_t::~shared_string_table_part_t() = default;

void shared_string_table_part_t::create_output_resolver(file_format_enum format) {
    if (format == file_format_enum::xlsx)
        set_output_handler(std::make_unique<shared_string_table_part_xml>(*this));
}

shared_string_table_t* shared_string_table_part_t::create_shared_string_table() {
    auto component = std::make_unique<shared_string_table_t>(*this);
    // The pointer is taken before the move, which leaves component null. The part owns the object,
    // so a pointer returned earlier must not be used once another create call has replaced the
    // component.
    shared_string_table_t* made = component.get();
    set_component(std::move(component));
    return made;
}

shared_string_table_t* shared_string_table_part_t::get_shared_string_table() const {
    // The cast is unchecked: a component of another type installed through set_component would be
    // misread here.
    return static_cast<shared_string_table_t*>(get_component());
}

// ---- workbook_styles_part_t ----

workbook_styles_part_t::workbook_styles_part_t(xml_part_t* parent)
    : xml_part_t(parent, *get_part_type_info(part_type::styles)) {
    create_workbook_styles();
}

workbook_styles_part_t::~workbook_styles_part_t() = default;

void workbook_styles_part_t::create_output_resolver(file_format_enum format) {
    if (format != file_format_enum::xlsx) return;
    // The writer is held under its own type because set_style_sheet is called on it first. Where
    // the parent is no workbook part, or the workbook has no worktable, that call is skipped and
    // the writer is installed without one. It gets the address of the manager's style sheet, not a
    // copy.
    auto writer = std::make_unique<workbook_styles_part_xml>(*this);
    // The workbook's sheets share one style manager, whose style sheet is written.
    if (auto* workbook = dynamic_cast<workbook_part_t*>(get_parent()))
        if (worktable_t* table = workbook->get_any_worktable())
            writer->set_style_sheet(&table->get_style_manager().get_style_sheet());
    // The handover comes last, since the move leaves writer null.
    set_output_handler(std::move(writer));
}

workbook_style_t* workbook_styles_part_t::create_workbook_styles() {
    auto component = std::make_unique<workbook_style_t>(*this);
    workbook_style_t* made = component.get();
    set_component(std::move(component));
    return made;
}

workbook_style_t* workbook_styles_part_t::get_workbook_styles() const {
    return static_cast<workbook_style_t*>(get_component());
}

// ---- vml_drawing_part ----

vml_drawing_part::vml_drawing_part(xml_part_t* parent)
    : xml_part_t(parent, *get_part_type_info(part_type::vml_drawing)) {
    create_vml_drawing_();
}

vml_drawing_part::~vml_drawing_part() = default;

void vml_drawing_part::create_output_resolver(file_format_enum format) {
    if (format == file_format_enum::xlsx) set_output_handler(std::make_unique<vml_drawing_part_xml>(*this));
}

vml_drawing_t* vml_drawing_part::create_vml_drawing_() {
    auto component = std::make_unique<vml_drawing_t>(*this);
    vml_drawing_t* made = component.get();
    set_component(std::move(component));
    return made;
}

vml_drawing_t* vml_drawing_part::get_vml_drawing() const {
    return static_cast<vml_drawing_t*>(get_component());
}

// ---- worktable_comments_part ----

worktable_comments_part::worktable_comments_part(xml_part_t* parent)
    : xml_part_t(parent, *get_part_type_info(part_type::comments)) {
    create_worksheet_comments();
}

worktable_comments_part::~worktable_comments_part() = default;

void worktable_comments_part::create_output_resolver(file_format_enum format) {
    if (format == file_format_enum::xlsx)
        set_output_handler(std::make_unique<worktable_comments_part_xml>(*this));
}

worktable_comment_t* worktable_comments_part::create_worksheet_comments() {
    auto component = std::make_unique<worktable_comment_t>(*this);
    worktable_comment_t* made = component.get();
    set_component(std::move(component));
    return made;
}

worktable_comment_t* worktable_comments_part::get_worktable_comment() const {
    return static_cast<worktable_comment_t*>(get_component());
}

// ---- pivot_table_part_t ----

pivot_table_part_t::pivot_table_part_t(xml_part_t* parent)
    : xml_part_t(parent, *get_part_type_info(part_type::pivot_table)) {
    create_pivotTable();
}

pivot_table_part_t::~pivot_table_part_t() = default;

void pivot_table_part_t::create_output_resolver(file_format_enum format) {
    if (format == file_format_enum::xlsx) set_output_handler(std::make_unique<pivot_table_part_xml>(*this));
}

pivot_table_t* pivot_table_part_t::create_pivotTable() {
    auto component = std::make_unique<pivot_table_t>(*this);
    pivot_table_t* made = component.get();
    set_component(std::move(component));
    return made;
}

pivot_table_t* pivot_table_part_t::get_pivot_table() const {
    return static_cast<pivot_table_t*>(get_component());
}

bool pivot_table_part_t::empty() const {
    // A pivot table is read through its cache definition: one whose
    // definition was left out (missing from the package, or cut) names a
    // cache no saved package holds, and is left out with it. A definition
    // kept as read for its relationship's type (Type="abc") is saved, and
    // the pivot table with it.
    if (!get_root_node()) return true;
    // The content type registered for cache definitions, which a child kept as read is compared
    // with below.
    const std::string_view definition = get_part_type_info(part_type::pivot_cache_definition)->content_type;
    for (const auto& child : *get_child_parts()) {
        const char* type = child->relationship_type_constant();
        // Only the end of the relationship type is compared, so the transitional and strict Open
        // XML namespaces both match. The null test must come first, since a string_view cannot be
        // built from a null pointer.
        if (type && std::string_view(type).ends_with("/pivotCacheDefinition")) return false;
        // This catches a definition whose relationship type is unusual: a kept child with type
        // "abc" fails the test above but still counts by its content type.
        if (child->get_type_id() == part_type::kept && child->get_content_type() == definition) return false;
    }
    // Also reached when the part has no children at all.
    return true;
}

// ---- table_definition_part_t ----

table_definition_part_t::table_definition_part_t(xml_part_t* parent)
    : xml_part_t(parent, *get_part_type_info(part_type::table_definition)) {
    create_tableDefinition__();
}

table_definition_part_t::~table_definition_part_t() = default;

void table_definition_part_t::create_output_resolver(file_format_enum format) {
    if (format == file_format_enum::xlsx)
        set_output_handler(std::make_unique<table_definition_part_xml>(*this));
}

table_definition_t* table_definition_part_t::create_tableDefinition__() {
    auto component = std::make_unique<table_definition_t>(*this);
    table_definition_t* made = component.get();
    set_component(std::move(component));
    return made;
}

table_definition_t* table_definition_part_t::get_table_definition() const {
    return static_cast<table_definition_t*>(get_component());
}

const mta::tabledef_t* table_definition_part_t::get_tabledef() const {
    const table_definition_t* definition = get_table_definition();
    // Null either way: without a component, or with one that finds no table.
    return definition ? definition->get_tabledef() : nullptr;
}

bool table_definition_part_t::keeps_read_bytes() const {
    const table_definition_t* definition = get_table_definition();
    // An empty name stands for a part no table came from. A missing component is treated alike,
    // and the null test keeps the name from being asked of it.
    return !definition || definition->get_tabledef_name().empty();
}

// Either one is enough to save the part: raw bytes keep it even when it has no table, and a table
// keeps it even without raw bytes.
bool table_definition_part_t::empty() const { return !has_raw_data() && !get_tabledef(); }

bool vml_drawing_part::empty() const {
    const vml_drawing_t* drawing = get_vml_drawing();
    if (!drawing) return true;
    // Elements kept as read are reason enough to write the part, whatever the sheet's comments, so
    // they are tested before the parent is looked at.
    if (!drawing->get_kept().empty()) return false;
    // Null when the parent's component is no worktable; such a drawing, with nothing kept, counts
    // as empty.
    const auto* table = get_parent() ? dynamic_cast<const worktable_t*>(get_parent()->get_component()) : nullptr;
    // Only the drawing the sheet names as its notes drawing answers for the comments. A second VML
    // drawing under the same sheet with nothing kept is therefore empty even if the sheet has
    // comments.
    return !table || table->get_notes_drawing_part__() != this || table->get_comments().size() == 0;
}

bool worktable_comments_part::empty() const {
    const xml_part_t* parent = get_parent();
    const auto* table = parent ? dynamic_cast<const worktable_t*>(parent->get_component()) : nullptr;
    // A table found here also proves that parent is not null, which the loop below relies on.
    if (!table || table->get_comments().size() == 0) return true;
    // The first comments part in child order writes the sheet's comments. With parts A and B in
    // that order, A gets false and B gets true, so the comments are not saved twice.
    for (const auto& child : *parent->get_child_parts())
        if (child->get_type_id() == part_type::comments) return child.get() != this;
    // Reached when the parent lists no comments part, not even this one.
    return true;
}

// ---- spreadsheet_printer_settings_part_t ----

spreadsheet_printer_settings_part_t::spreadsheet_printer_settings_part_t(xml_part_t* parent)
    : xml_part_t(parent, *get_part_type_info(part_type::printer_settings)) {}

spreadsheet_printer_settings_part_t::~spreadsheet_printer_settings_part_t() = default;

// Nothing is parsed and no component is made, here or in the constructor, so get_component has no
// model object of this class to offer.
bool spreadsheet_printer_settings_part_t::data_handler() { return true; }

void spreadsheet_printer_settings_part_t::create_output_resolver(file_format_enum format) {
    if (format == file_format_enum::xlsx)
        set_output_handler(std::make_unique<spreadsheet_printer_settings_part_xml>(*this));
}

// Its bytes are its content: without them it has nothing to say.
bool spreadsheet_printer_settings_part_t::empty() const { return !has_raw_data(); }

}  // namespace kiv
