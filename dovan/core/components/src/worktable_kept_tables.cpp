// The tables of a sheet whose parts the library keeps as read: a query table
// or an XML-mapped table, a table the sheet's manager refused, and a table
// part under a relationship type the library does not read. None is among
// the sheet's tables, yet each stands over cells of the sheet and goes by a
// name: its name and id are held from new tables, and row and column edits
// move it whole (its range, and the ranges of its filter and sort state,
// rewritten in its bytes) or are refused, as a pivot table's report is.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "common/source/xml/xml_namespaces.h"
#include "dovan/core/components/src/kept_lines.h"
#include "dovan/core/components/src/table_definition.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "mta/formula/formula_shift.h"
#include "mta/table/utils/table_definition/tabledef.h"

namespace kiv {

namespace {

using mta::formula::line_edit_t;
using mta::formula::whole_area_effect_t;

// The elements of a table part whose "ref" is a range of the sheet.
constexpr std::string_view ranged_elements[] = {"table", "autoFilter", "sortState", "sortCondition"};

const std::string* attr_value(const kept_attrs_t& attrs, std::string_view name) {
    for (const auto& [key, value] : attrs)
        if (key == name && value) return &*value;
    return nullptr;
}

// Whether the part is a table kept as read: a table part whose table the
// model does not hold, or a part of an unread relationship type declared as
// a table.
bool kept_table_part(const xml_part_t& part) {
    if (!part.has_raw_data()) return false;
    if (part.get_type_id() == part_type::table_definition) return true;
    if (part.get_type_id() != part_type::kept) return false;
    std::string_view type = part.get_content_type();
    if (type.empty() && part.content_type_constant()) type = part.content_type_constant();
    const char* table_type = get_part_type_info(part_type::table_definition)->content_type;
    return table_type && type == table_type;
}

// The range moved along the edited lines by `by` (the edit moves it whole).
range_t moved_by(range_t range, const line_edit_t& edit, int by) {
    (edit.rows ? range.first.row : range.first.col) += by;
    (edit.rows ? range.last.row : range.last.col) += by;
    return range;
}

}  // namespace

void worktable_t::find_kept_tables__() {
    kept_tables_.clear();
    for (const auto& child : *get_part().get_child_parts()) {
        xml_part_t& part = *child;
        if (!kept_table_part(part)) continue;
        const auto root = read_kept_root(part.raw_text());
        if (!root || root->local != "table") continue;
        const char* prefix = xml::canonical_prefix(root->name_space);
        if (!prefix || *prefix) continue;  // not the spreadsheet namespace
        kept_table_t table;
        table.part = &part;
        // A table whose ref does not read keeps its name; edits leave it.
        const std::string* ref = attr_value(root->attrs, "ref");
        table.placed = ref && read_sheet_area(*ref, table.range);
        table.range.first.table_id = table.range.last.table_id = get_table_id();
        if (const std::string* name = attr_value(root->attrs, "name")) table.name = *name;
        if (const std::string* display = attr_value(root->attrs, "displayName")) table.display_name = *display;
        if (const std::string* id = attr_value(root->attrs, "id"))
            std::from_chars(id->data(), id->data() + id->size(), table.id);
        if (const std::string* type = attr_value(root->attrs, "tableType")) table.type = *type;
        get_tabledef_manager().hold_kept_table(table.name, table.display_name, table.id);
        kept_tables_.push_back(std::move(table));
    }
}

bool worktable_t::kept_tables_whole__(const line_edit_t& edit) const {
    const kept_table_t* first = nullptr;
    for (const kept_table_t& table : kept_tables_) {
        if (!table.placed ||
            mta::formula::whole_area_effect(table.range, edit) != whole_area_effect_t::changes_part)
            continue;
        if (!first || std::make_pair(table.range.first.row, table.range.first.col) <
                          std::make_pair(first->range.first.row, first->range.first.col))
            first = &table;
    }
    if (!first) return true;
    const std::string kind = first->type == "queryTable" ? "query table "
                             : first->type == "xml"      ? "XML table "
                                                         : "table ";
    const std::string& name = first->display_name.empty() ? first->name : first->display_name;
    const std::string message = "This operation would change part of the " + kind +
                                (name.empty() ? std::string() : name + " ") + "in " +
                                to_range_string(first->range) + " of sheet " + std::string(get_name()) +
                                ", which is kept as read.";
    add_msg(message.c_str());
    return false;
}

void worktable_t::move_kept_tables__(const line_edit_t& edit) {
    const int by = edit.insert ? edit.count : -edit.count;
    for (kept_table_t& table : kept_tables_) {
        if (!table.placed || mta::formula::whole_area_effect(table.range, edit) != whole_area_effect_t::moves)
            continue;
        table.range = moved_by(table.range, edit, by);
        std::string text = table.part->raw_text();
        bool changed = false;
        for (const std::string_view local : ranged_elements) {
            changed |= edit_kept_attributes(text, local, [&](kept_attrs_t& attrs) {
                for (auto& [key, value] : attrs) {
                    range_t range;
                    if (key != "ref" || !value || !read_sheet_area(*value, range)) continue;
                    const range_t moved = moved_by(range, edit, by);
                    if (is_valid_cell(moved.first.row, moved.first.col) &&
                        is_valid_cell(moved.last.row, moved.last.col))
                        value = to_ref_string(moved);
                }
            });
        }
        if (!changed) continue;
        xml_part_t::raw_buffer_t bytes(new char[text.size() + 1]);
        std::copy(text.begin(), text.end(), bytes.get());
        bytes[text.size()] = '\0';
        table.part->set_raw_data(std::move(bytes), text.size());
    }
}

}  // namespace kiv
