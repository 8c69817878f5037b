#include "dovan/core/components/src/pivot_table.h"

#include <cstring>
#include <string>

#include "common/include/a1_text.h"
#include "common/include/attr_lookup.h"
#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/parts/part.h"
#include "mta/formula/formula_shift.h"

namespace kiv {

using xml::sxml::status_t;

namespace {

bool is_location(const xml::sxml::xml_node_t* node) {
    return node && node->name && std::strcmp(node->name, "location") == 0;
}

// The first and last line of the location on an axis (1 rows, else columns).
int& low_of(range_t& r, uint8_t axis) { return axis == 1 ? r.first.row : r.first.col; }
int& high_of(range_t& r, uint8_t axis) { return axis == 1 ? r.last.row : r.last.col; }

}  // namespace

pivot_table_t::pivot_table_t(xml_part_t& part) : component_base_t(part) {
    location_.first.marker = true;
    location_.last.marker = true;
}

pivot_table_t::~pivot_table_t() = default;

status_t pivot_table_t::assign_node_(const xml::sxml::xml_node_t* node) {
    if (!is_location(node)) return status_t::skipped;
    const char* ref = get_attr_value("ref", node->attributes);
    range_t read;
    if (ref && read_sheet_area(ref, read)) {
        read.first.marker = true;
        read.last.marker = true;
        location_ = read;
        location_read_ = true;
        return status_t::skipped;
    }
    // A location of no place: the pivot table stays as it was read, and
    // its location is written back as it came.
    location_read_ = false;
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
    range_t r = location_;
    if (action == 1) {
        if (axis != 1 && axis != 2) return false;
        return low_of(r, axis) < index && index <= high_of(r, axis);
    }
    const uint8_t a = axis == 1 ? 1 : 2;
    const int lo = low_of(r, a);
    const int hi = high_of(r, a);
    const long long end = static_cast<long long>(index) + count;
    return (index == lo && end <= hi) || (index > lo && end == static_cast<long long>(hi) + 1) ||
           (lo < index && index <= hi) || (lo < end && end <= hi);
}

int pivot_table_t::UpdateRef(uint8_t action, uint8_t axis, int index, int count) {
    if ((action != 1 && action != 2) || (axis != 1 && axis != 2)) return -1;
    if (!location_read_) return 0;
    int& lo = low_of(location_, axis);
    int& hi = high_of(location_, axis);
    if (action == 1) {
        if (index <= lo) {
            lo += count;
            hi += count;
        }
    } else if (static_cast<long long>(index) + count <= lo) {
        lo -= count;
        hi -= count;
    }
    return 0;
}

std::string pivot_table_t::get_name() const {
    const xml::sxml::xml_node_t* root = get_part().get_root_node();
    const char* name = root ? get_attr_value("name", root->attributes) : nullptr;
    return name ? name : "";
}

pivot_table_t::edit_effect_t pivot_table_t::effect_of(const mta::formula::line_edit_t& edit) const {
    if (!location_read_ || edit.count < 1) return edit_effect_t::leaves;
    const uint8_t axis = edit.rows ? 1 : 2;
    range_t r = location_;
    const int lo = low_of(r, axis);
    const int hi = high_of(r, axis);
    const int cross_lo = low_of(r, edit.rows ? 2 : 1);
    const int cross_hi = high_of(r, edit.rows ? 2 : 1);
    if (edit.band_last < cross_lo || edit.band_first > cross_hi) return edit_effect_t::leaves;
    const bool whole = edit.band_first <= 1 && edit.band_last >= (edit.rows ? max_cols : max_rows);
    // A band moves or deletes the cells of its columns from its first line on.
    if (!whole) return edit.at <= hi ? edit_effect_t::changes_part : edit_effect_t::leaves;
    if (edit.insert) {
        if (IntersectedWith(1, axis, edit.at, edit.count)) return edit_effect_t::changes_part;
        if (edit.at > lo) return edit_effect_t::leaves;
        return static_cast<long long>(hi) + edit.count > edit.limit ? edit_effect_t::changes_part
                                                                     : edit_effect_t::moves;
    }
    if (edit.at <= hi && edit.last_deleted() >= lo) return edit_effect_t::changes_part;
    return edit.at < lo ? edit_effect_t::moves : edit_effect_t::leaves;
}

void pivot_table_t::follow(const mta::formula::line_edit_t& edit) {
    if (effect_of(edit) != edit_effect_t::moves) return;
    UpdateRef(edit.insert ? 1 : 2, edit.rows ? 1 : 2, edit.at, edit.count);
}

void pivot_table_t::write_kept_tree(xml::xml_writer& w) const {
    const xml::sxml::xml_node_t* node = get_part().get_root_node();
    if (!node) return;
    w.label("?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?");
    w.close();
    const std::string ref = to_range_string(location_);
    while (node) {
        // Text among an element's children (mixed content) is written as read.
        if (node->type == 2 || node->type == 3) {
            if (node->value) w.value(node->value);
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
