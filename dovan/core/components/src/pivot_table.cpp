/*
 * Reads where a pivot table stands on its sheet, works out which cells it holds, and moves its
 * location with row and column edits. assign_node_ gathers the location, the counts and the number
 * of page fields as nodes arrive, and held__ then rebuilds the held areas from the grid
 * page_grid__ gives. For an edit, effect_of judges those areas, and follow hands one that moves
 * them to UpdateRef, which shifts the location and rebuilds the areas. write_kept_tree writes the
 * part's tree back with the current location in it.
 */
#include "dovan/core/components/src/pivot_table.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/include/a1_text.h"
#include "common/include/attr_lookup.h"
#include "common/include/convert.h"
#include "common/include/errors.h"
#include "common/include/text_case.h"
#include "common/source/xml/sxml_parser.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/part.h"
#include "mta/formula/formula_shift.h"

namespace kiv {

using xml::sxml::status_t;

namespace {

// A null node or a node without a name answers false, so callers may pass node->parent unchecked.
bool is_named(const xml::sxml::xml_node_t* node, const char* local) {
    return node && node->name && std::strcmp(local_name_of(node->name), local) == 0;
}

bool is_location(const xml::sxml::xml_node_t* node) { return is_named(node, "location"); }

// The first and last line of the location on an axis (1 rows, else columns).
int& low_of(range_t& r, uint8_t axis) { return axis == 1 ? r.first.row : r.first.col; }
// Both helpers return references, so UpdateRef changes location_ through them.
int& high_of(range_t& r, uint8_t axis) { return axis == 1 ? r.last.row : r.last.col; }

}  // namespace

pivot_table_t::pivot_table_t(xml_part_t& part) : component_base_t(part) {
    location_.first.marker = true;
    location_.last.marker = true;
}

// sheet_ is null when no sheet took the pivot table or when sheet_gone__ cleared it, so a sheet
// that went first is not called.
pivot_table_t::~pivot_table_t() {
    if (sheet_) sheet_->pivot_table_gone__(*this);
}

// -1 stands for an absent count and for an unusable one. page_grid__ tests for values of at least
// 1, so a 0 passes here without a message but has the same effect there as an absent count.
int pivot_table_t::read_count__(const xml::sxml::xml_node_t* node, const char* name) const {
    const char* text = get_attr_value(name, node->attributes);
    if (!text) return -1;
    const std::optional<int> count = to_number_or_none<int>(text, true);
    if (count && *count >= 0) return *count;
    std::string message = get_part().get_target();
    if (message.empty()) message = get_part().get_name();
    message += std::string(", element ") + local_name_of(node->name) + ": the " + name + " \"" + text +
               "\" is no count and is left out; the page fields are placed without it.";
    runtime_message::get().add_msg(message);
    return -1;
}

status_t pivot_table_t::assign_node_(const xml::sxml::xml_node_t* node) {
    if (!node) return status_t::skipped;
    if (node->type == 0) {
        // The root says how page fields are laid out when the location does not.
        page_wrap_ = read_count__(node, "pageWrap");
        const char* over = get_attr_value("pageOverThenDown", node->attributes);
        page_over_then_down_ = over && (std::strcmp(over, "1") == 0 || same_text_nocase(over, "true"));
        // The root, the location and the page fields arrive in separate calls, so the areas are
        // rebuilt after each; until a location is read they stay empty.
        held__();
        return status_t::skipped;
    }
    // One visit per page field: its only one, or its last.
    if (is_named(node, "pageField") && node->closed && is_named(node->parent, "pageFields")) {
        ++page_fields_;
        held__();
        return status_t::skipped;
    }
    if (!is_location(node)) return status_t::skipped;
    const char* ref = get_attr_value("ref", node->attributes);
    range_t read;
    if (ref && read_sheet_area(ref, read)) {
        // location_ is replaced whole below, so the markers the constructor set must be set again.
        read.first.marker = true;
        read.last.marker = true;
        location_ = read;
        row_page_count_ = read_count__(node, "rowPageCount");
        col_page_count_ = read_count__(node, "colPageCount");
        location_read_ = true;
        held__();
        if (!sheet_) {
            // The sheet guards the areas the pivot table holds from now on.
            const xml_part_t* sheet = get_part().get_parent();
            // The cast gives null when the parent's component is no worktable; sheet_ then stays
            // null and a later location tries again.
            sheet_ = sheet ? dynamic_cast<worktable_t*>(sheet->get_component()) : nullptr;
            if (sheet_) sheet_->pivot_table_placed__(*this);
        }
        return status_t::skipped;
    }
    // A location of no place: the pivot table stays as it was read, and
    // its location is written back as it came.
    location_read_ = false;
    // With location_read_ false this empties the held areas, so effect_of answers leaves and
    // UpdateRef moves nothing.
    held__();
    std::string message = get_part().get_target();
    if (message.empty()) message = get_part().get_name();
    message += ", element location: the ref ";
    message += ref ? "\"" + std::string(ref) + "\" names no range of the sheet" : std::string("is missing");
    message += "; the pivot table is kept as read, and does not move with edits of the sheet.";
    runtime_message::get().add_msg(message);
    return status_t::skipped;
}

bool pivot_table_t::IntersectedWith(uint8_t action, uint8_t axis, int index, int count) const {
    if (!location_read_) return false;
    // A copy, because low_of and high_of take a non-const reference and this method is const.
    range_t r = location_;
    if (action == 1) {
        if (axis != 1 && axis != 2) return false;
        // For rows 3 to 10, an insert at 3 pushes the whole location down and at 11 misses it; 4
        // to 10 cut it.
        return low_of(r, axis) < index && index <= high_of(r, axis);
    }
    const uint8_t a = axis == 1 ? 1 : 2;
    const int lo = low_of(r, a);
    const int hi = high_of(r, a);
    const long long end = static_cast<long long>(index) + count;
    // `end` is the line after the last deleted one. For rows 3 to 10, deleting 1 to 2 gives end 3
    // and no cut, while deleting 1 to 3 gives end 4 and a cut. Deleting exactly 3 to 10 gives end
    // 11 and answers false, as no part would remain.
    return (index == lo && end <= hi) || (index > lo && end == static_cast<long long>(hi) + 1) ||
           (lo < index && index <= hi) || (lo < end && end <= hi);
}

int pivot_table_t::UpdateRef(uint8_t action, uint8_t axis, int index, int count) {
    if ((action != 1 && action != 2) || (axis != 1 && axis != 2)) return -1;
    if (!location_read_) return 0;
    int& lo = low_of(location_, axis);
    int& hi = high_of(location_, axis);
    if (action == 1) {
        // For rows 5 to 9, inserting 2 at row 5 gives 7 to 11, and deleting 2 from row 3 gives 3
        // to 7. An edit that meets neither condition leaves the location alone and still answers
        // 0.
        if (index <= lo) {
            lo += count;
            hi += count;
        }
    } else if (static_cast<long long>(index) + count <= lo) {
        lo -= count;
        hi -= count;
    }
    held__();
    return 0;
}

std::string pivot_table_t::get_name() const {
    const xml::sxml::xml_node_t* root = get_part().get_root_node();
    const char* name = root ? get_attr_value("name", root->attributes) : nullptr;
    return name ? name : "";
}

pivot_table_t::page_grid_t pivot_table_t::page_grid__() const {
    const int fields = page_fields_;
    // Past this point there is at least one field, so the divisors below are at least 1.
    if (fields == 0) return {};
    page_grid_t grid;
    if (row_page_count_ >= 1) {
        grid.rows = std::min(row_page_count_, fields);
        // Without a column count the division rounds up: 5 fields in 2 rows take 3 across.
        grid.across = col_page_count_ >= 1 ? std::min(col_page_count_, fields) : (fields + grid.rows - 1) / grid.rows;
        return grid;
    }
    // Without the counts: down the rows first unless the root says across,
    // pageWrap fields to a column (row) when it gives a number.
    const int wrap = page_wrap_ >= 1 ? std::min(page_wrap_, fields) : fields;
    if (page_over_then_down_) {
        grid.across = wrap;
        grid.rows = (fields + wrap - 1) / wrap;
    } else {
        grid.rows = wrap;
        grid.across = (fields + wrap - 1) / wrap;
    }
    return grid;
}

void pivot_table_t::held__() {
    held_ = held_areas_t{};
    if (!location_read_) return;
    held_.areas[held_.count++] = location_;
    const page_grid_t grid = page_grid__();
    const int blank_row = location_.first.row - 1;
    if (grid.rows == 0 || blank_row < 1) return;
    range_t page = location_;
    // A report from row 10 with 2 rows of page fields has its blank row at 9 and holds rows 7 to 9
    // above it.
    page.first.row = std::max(1, blank_row - grid.rows);
    page.last.row = blank_row;
    // Each field takes three columns, less the blank after the last: 2 across from column 1 end at
    // column 5. The sum is made in long long before it is capped at max_cols.
    page.last.col = static_cast<int>(
        std::min<long long>(max_cols, static_cast<long long>(page.first.col) + 3LL * grid.across - 2));
    held_.areas[held_.count++] = page;
}

pivot_table_t::edit_effect_t pivot_table_t::effect_of(const mta::formula::line_edit_t& edit) const {
    using mta::formula::whole_area_effect_t;
    if (!location_read_ || edit.count < 1) return edit_effect_t::leaves;
    // The report and its page fields move together: an edit that would move
    // one and leave another changes the pivot table.
    bool moved = false, left = false;
    for (int i = 0; i < held_.count; ++i) {
        const whole_area_effect_t effect = mta::formula::whole_area_effect(held_.areas[i], edit);
        if (effect == whole_area_effect_t::changes_part) return edit_effect_t::changes_part;
        (effect == whole_area_effect_t::moves ? moved : left) = true;
    }
    // With a report from row 10 and page fields held in rows 7 to 9, rows inserted at 10 would
    // part the two.
    if (moved && left) return edit_effect_t::changes_part;
    return moved ? edit_effect_t::moves : edit_effect_t::leaves;
}

void pivot_table_t::follow(const mta::formula::line_edit_t& edit) {
    if (effect_of(edit) != edit_effect_t::moves) return;
    // The location alone is shifted; UpdateRef calls held__, which places the page fields' area
    // anew above it.
    UpdateRef(edit.insert ? 1 : 2, edit.rows ? 1 : 2, edit.at, edit.count);
}

void pivot_table_t::write_kept_tree(xml::xml_writer& w) const {
    const xml::sxml::xml_node_t* node = get_part().get_root_node();
    if (!node) return;
    w.label("?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?");
    w.close();
    // Built before the loop, since the attribute views below point into this string.
    const std::string ref = to_range_string(location_);
    while (node) {
        // Text among an element's children (mixed content) is written as read.
        if (node->type == 2 || node->type == 3) {
            if (node->value) w.value(node->value);
            // Text nodes advance through skip and elements through write_next_node; each branch
            // must move `node` on or the loop would not end.
            node = w.skip(node);
            continue;
        }
        w.label(node->name ? node->name : "");
        if (is_location(node)) {
            for (const xml::sxml::node_attr_t* a = node->attributes; a; a = a->next) {
                if (!a->name) continue;
                const bool own = location_read_ && std::strcmp(a->name, "ref") == 0;
                w.attr(a->name, own ? std::string_view(ref) : std::string_view(a->value ? a->value : ""));
            }
        } else {
            w.attr(node->attributes);
        }
        node = w.write_next_node(node);
    }
}

}  // namespace kiv
