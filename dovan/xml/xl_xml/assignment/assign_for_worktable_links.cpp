// The grid reader's elements around the cells: merged areas, hyperlinks,
// protected ranges, part references and the elements kept whole.
#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/core/components/src/worktable_data.h"
#include "dovan/parts/part.h"
#include "dovan/xml/xl_xml/assignment/assign_for_worktable.h"

namespace kiv {

namespace {

using attr_list = std::vector<const xml::sxml::node_attr_t*>;

// Appends the element and everything below it as XML text, walking the tree
// in document order without recursion; the top element also gets `extra`
// attributes (after its own). False, part of the tree written, when an
// element lies more than max_kept_depth levels deep (the top one is level 1).
bool keep_tree(xml::xml_writer& w, const xml_node_t* root, const attr_list& extra) {
    const xml_node_t* node = root;
    int depth = 1;
    for (;;) {
        bool descend = false;
        if (node->type == 2 || node->type == 3) {
            if (node->value) w.value(node->value);
        } else if (node->type == 1 || node->type == 0) {
            if (depth > max_kept_depth) return false;
            w.label(node->name ? node->name : "");
            w.attr(node->attributes);
            if (node == root)
                for (const auto* a : extra) w.attr(a->name, a->value ? a->value : "");
            if (!node->first_child && !(node->value && *node->value)) {
                w.self_close();
            } else {
                w.close();
                if (node->first_child)
                    descend = true;
                else {
                    w.value(node->value);
                    w.close(node->name ? node->name : "");
                }
            }
        }
        if (descend) {
            node = node->first_child;
            ++depth;
            continue;
        }
        // Up to the nearest element with a next sibling, closing those left.
        while (node != root && !node->next_sibling) {
            node = node->parent;
            --depth;
            w.close(node->name ? node->name : "");
        }
        if (node == root) return true;
        node = node->next_sibling;
    }
}

// Whether an element of the name lies below the node (document order, no recursion).
bool holds_element(const xml_node_t* root, const char* name) {
    const xml_node_t* node = root->first_child;
    while (node) {
        if (node->type == 1 && name_is(node->name, name)) return true;
        if (node->first_child) {
            node = node->first_child;
            continue;
        }
        while (node != root && !node->next_sibling) node = node->parent;
        node = node == root ? nullptr : node->next_sibling;
    }
    return false;
}

using prefix_set = std::unordered_set<std::string_view>;

// The namespace prefixes a tree uses: those of its element and attribute
// names and those that markup-compatibility attributes name in their values
// (Requires="x14", mc:Ignorable="x14ac xr"). Walked without recursion.
prefix_set used_prefixes(const xml_node_t* root) {
    prefix_set prefixes;
    const xml_node_t* node = root;
    while (node) {
        if (node->has_prefix && node->name) prefixes.emplace(node->name, node->prefix_length);
        for (const auto* a = node->attributes; a; a = a->next) {
            if (!a->name) continue;
            const std::string_view name = a->name;
            if (a->prefix_length) prefixes.insert(name.substr(0, a->prefix_length));
            const size_t colon = name.find(':');
            const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
            if ((local == "Requires" || local == "Ignorable") && a->value) {
                std::string_view list = a->value;
                while (!list.empty()) {
                    const size_t blank = list.find(' ');
                    if (blank != 0) prefixes.insert(list.substr(0, blank));
                    list.remove_prefix(blank == std::string_view::npos ? list.size() : blank + 1);
                }
            }
        }
        if (node->first_child) {
            node = node->first_child;
            continue;
        }
        while (node != root && !node->next_sibling) node = node->parent;
        node = node == root ? nullptr : node->next_sibling;
    }
    return prefixes;
}

// The declarations, on the element's ancestors, of the prefixes its tree uses
// that it does not declare itself; the nearest one of each prefix.
attr_list inherited_declarations(const xml_node_t* node) {
    attr_list extra;
    const prefix_set used = used_prefixes(node);
    prefix_set taken;
    for (const xml_node_t* up = node->parent; up; up = up->parent) {
        for (const auto* a = up->attributes; a; a = a->next) {
            const std::string_view attr = a->name ? a->name : "";
            if (attr.substr(0, 6) != "xmlns:") continue;
            const std::string_view prefix = attr.substr(6);
            if (used.count(prefix) && !get_attr_value(a->name, node->attributes) && taken.insert(prefix).second)
                extra.push_back(a);
        }
    }
    return extra;
}

}  // namespace

std::string part_label(const xml_part_t& part) {
    for (const xml_part_t* p = &part; p; p = p->get_parent())
        if (p->get_read_id() && *p->get_target()) return p->get_target();
    return part.get_name();
}

std::optional<std::string> keep_element_in_scope(const xml_node_t* node) {
    return keep_element_xml(node, inherited_declarations(node));
}

std::optional<std::string> keep_element_xml(const xml_node_t* node, const attr_list& extra) {
    xml::xml_writer w;
    if (!keep_tree(w, node, extra)) return std::nullopt;
    return std::string(w.buffered());
}

std::string assign_for_worktable::part_name__() const { return part_label(m_table.get_part()); }

void refuse_deep_element(const xml_node_t* node, const xml_part_t& part) {
    std::string message = "The element ";
    message += node && node->name ? node->name : "";
    message += " of " + part_label(part) + " nests more than " + std::to_string(max_kept_depth) +
               " levels deep and is left out.";
    runtime_message::get().add_msg(message);
}

status_t assign_for_worktable::assign_merge_cells(const xml_node_t* node) {
    if (!name_is(node->name, "mergeCell")) {
        if (node->closed && name_is(node->name, "mergeCells")) report_left_out__();
        return status_t::done;
    }
    static constexpr std::array<const char*, 1> names{"ref"};
    const auto v = read_attrs(node, names);
    range_t range;
    const char* ref = v[0] ? v[0] : "";
    // An area that cannot be merged is left out, with a message; the others stay.
    try {
        string_to_range(ref, range);
    } catch (const std::exception&) {
        // Whole rows ("1:1") or columns ("B:C"), and "$" marks, as some
        // writers give them: the range they cover.
        if (!read_sheet_area(ref, range)) {
            left_out__(node->name, "ref", ref, "is no range", "it is left out");
            return status_t::done;
        }
    }
    if (!is_valid_cell(range.first.row, range.first.col) || !is_valid_cell(range.last.row, range.last.col)) {
        left_out__(node->name, "ref", ref, "names cells outside the sheet", "it is left out");
        return status_t::done;
    }
    // A single cell merges nothing.
    if (range.first.row == range.last.row && range.first.col == range.last.col) return status_t::done;
    // Areas of a file never overlap: of two that do, the later one is left
    // out (the manager's rule for edits would replace the earlier one).
    mta::merge_cell_manager_t& merges = m_table.get_merge_cell_manager();
    range_t other;
    if (merges.find_overlapping(range, other)) {
        left_out__(node->name, "ref", ref, "overlaps the merged area " + to_ref_string(other) + " read before it",
                   "it is left out");
        return status_t::done;
    }
    if (!merges.merge(range, true)) {
        // Refused by the manager (a table over the area): its reason.
        std::string why = runtime_message::get().text();
        if (!why.empty() && why.back() == '.') why.pop_back();
        left_out__(node->name, "ref", ref, "cannot be merged (" + why + ")", "it is left out");
    }
    return status_t::done;
}

status_t assign_for_worktable::assign_hyperlinks(const xml_node_t* node) {
    if (!name_is(node->name, "hyperlink")) return status_t::skipped;
    if (!first_visit__(node)) return status_t::done;
    static constexpr std::array<const char*, 5> names{"display", "r:id", "location", "ref", "tooltip"};
    const auto v = read_attrs(node, names);
    mta::table_hyperlink_manager::Hyperlink link;
    link.display = attr_text(v[0]);
    link.external = v[1] ? v[1] : "";
    link.location = attr_text(v[2]);
    // The range places the link: one whose range names no cells of the
    // sheet is left out.
    if (v[3] && !read_range__(node, "ref", v[3], link.range, "the hyperlink is left out")) return status_t::done;
    link.tooltip = attr_text(v[4]);
    m_data.hyperlinks.push_back(std::move(link));
    return status_t::done;
}

status_t assign_for_worktable::assign_protectedRanges(const xml_node_t* node) {
    if (name_is(node->name, "protectedRange")) {
        if (!first_visit__(node)) return status_t::done;
        static constexpr std::array<const char*, 7> names{"algorithmName", "hashValue", "name",    "saltValue",
                                                          "spinCount",     "sqref",     "password"};
        const auto v = read_attrs(node, names);
        protected_range record;
        if (v[0]) record.algorithmName = int(hash_algorithm_value(v[0]));
        if (v[1]) record.hashValue = v[1];
        if (v[3]) record.saltValue = v[3];
        if (v[4]) record.spinCount = attr_number<int>(v[4]);
        // The legacy hash of the range's password.
        if (v[6]) record.password = v[6];
        m_range_name = attr_text(v[2]);
        // An sqref may list several ranges: the first is the range, the
        // others follow it. A range outside the sheet refuses the record.
        bool first = true;
        m_refused_range = false;
        for_each_listed_area(v[5] ? v[5] : "", [&](std::string_view, const std::optional<range_t>& area) {
            if (m_refused_range) return;
            m_refused_range = !area;
            const range_t range = area.value_or(range_t{});
            if (first)
                record.sqref = range;
            else
                record.more_sqref.push_back(range);
            first = false;
        });
        if (m_refused_range || first) {
            m_refused_range = true;
            refuse_areas__(("protected range \"" + m_range_name + "\"").c_str(), node);
            return status_t::done;
        }
        m_data.protected_ranges.try_emplace(m_range_name, std::move(record));
        return status_t::done;
    }
    if (name_is(node->name, "securityDescriptor")) {
        if (node->value && !m_refused_range)
            m_data.protected_ranges[m_range_name].securityDescriptor.emplace_back(node->value);
        return status_t::done;
    }
    return status_t::skipped;
}

status_t assign_for_worktable::assign_part_reference(const xml_node_t* node) {
    const int level = node_level(node);
    const bool table_part = level == 3 && name_is(node->name, "tablePart");
    if (level != 2 && !table_part) return status_t::skipped;
    // The writers name the parts the model holds, found by their types: an
    // element naming a part kept as read for its relationship's type (a
    // table whose relationship says "abc") would name nothing, and is kept
    // as read too, so that the part stays what the sheet shows.
    if (const char* id = get_attr_value("r:id", node->attributes);
        id && m_table.relationships_part().get_part_container().names_kept_part(id, m_table.get_part().get_type_id())) {
        if (!node->closed) return status_t::skipped;
        keep__(node->name, node);
        return status_t::done;
    }
    if (table_part) return status_t::done;
    // The background picture and the header and footer drawing are known by
    // the parts these name; the drawing is the sheet's only one, and its id
    // tells it from the header and footer pictures' drawing (drawingHF).
    std::string* rid = name_is(node->name, "picture")           ? &m_data.background_rid
                       : name_is(node->name, "legacyDrawingHF") ? &m_data.legacy_drawing_hf_rid
                       : name_is(node->name, "drawing")         ? &m_data.drawing_rid
                                                                : nullptr;
    if (rid)
        if (const char* value = get_attr_value("r:id", node->attributes)) *rid = value;
    return status_t::done;
}

status_t assign_for_worktable::assign_dimension(const xml_node_t* node) {
    if (!name_is(node->name, "dimension") || node_level(node) != 2) return status_t::skipped;
    // Only a hint (the used range is written back as the table's own): a
    // value that does not read is left out with a message.
    const char* ref = get_attr_value("ref", node->attributes);
    range_t range;
    if (!read_sheet_area(ref ? ref : "", range)) {
        try {
            string_to_range(ref ? ref : "", range);
        } catch (const std::exception&) {
            range = range_t{};
            report_value__(node->name, "ref", ref, "is no range", "it is left out");
        }
    }
    m_data.dimension = range;
    return status_t::done;
}

status_t assign_for_worktable::assign_AlternateContents(const xml_node_t* node) {
    if (node_level(node) != 2) return status_t::skipped;
    if (!node->closed) return status_t::skipped;
    if (!name_is(node->name, "controls") && !holds_element(node, "controls")) return status_t::skipped;
    // The namespaces declared on the part's root that the element does not
    // declare itself, so that its prefixes (mc, x14, xdr, r) stay bound.
    keep__("controls", node);
    return status_t::done;
}

status_t assign_for_worktable::assign_kept(const xml_node_t* node) {
    if (node_level(node) != 2) return status_t::skipped;
    if (!node->closed) return status_t::skipped;
    keep__(node->name, node);
    return status_t::done;
}

status_t assign_for_worktable::assign_ignoredErrors(const xml_node_t* node) {
    if (node_level(node) != 2) return status_t::skipped;
    if (!node->closed) return status_t::skipped;
    // The records, or no value when the element is kept whole.
    const auto read = [&]() -> std::optional<ignored_errors_t> {
        ignored_errors_t record;
        std::vector<const xml_node_t*> refused;  // ignoredError elements naming places outside the sheet
        for (const auto* a = node->attributes; a; a = a->next) {
            const std::string_view name = a->name ? a->name : "";
            if (name != "xmlns" && name.substr(0, 6) != "xmlns:") return std::nullopt;
        }
        for (const xml_node_t* child = node->first_child; child; child = child->next_sibling) {
            if (child->type != 1) continue;
            if (name_is(child->name, "extLst") && record.ext_xml.empty()) {
                auto text = keep_element_in_scope(child);
                if (!text) return std::nullopt;
                record.ext_xml = std::move(*text);
                continue;
            }
            if (!name_is(child->name, "ignoredError") || child->first_child) return std::nullopt;
            ignored_error error;
            bool outside = false;  // the sqref reads, but names a place outside the sheet
            for (const auto* a = child->attributes; a; a = a->next) {
                const std::string_view name = a->name ? a->name : "";
                const char* value = a->value ? a->value : "";
                // An attribute of another namespace needs its declaration.
                if (name.find(':') != std::string_view::npos) return std::nullopt;
                if (name == "sqref") {
                    try {
                        string_to_cell_range_set(value, error.sqref);
                    } catch (const std::exception&) {
                        return std::nullopt;
                    }
                    outside = !error.sqref.empty() && !read_sheet_range_set(value, error.sqref);
                } else {
                    error.attributes.emplace_back(name, value);
                }
            }
            if (outside) {
                refused.push_back(child);
                continue;
            }
            if (error.sqref.empty()) return std::nullopt;
            record.errors.push_back(std::move(error));
        }
        if (record.errors.empty() && refused.empty()) return std::nullopt;
        for (const xml_node_t* child : refused) refuse_areas__("ignored error", child);
        return record;
    };
    if (m_data.ignored_errors) {
        // A second element is kept as read.
        keep__("ignoredErrors", node);
        return status_t::done;
    }
    if (auto record = read())
        m_data.ignored_errors = std::move(*record);
    else
        keep__("ignoredErrors", node);
    return status_t::done;
}

status_t assign_for_worktable::assign_extLst(const xml_node_t* node) {
    if (node_level(node) != 2) return status_t::skipped;
    if (!node->closed) return status_t::skipped;
    keep__("extLst", node);
    return status_t::done;
}

void assign_for_worktable::keep__(const char* name, const xml_node_t* node) {
    // With the declarations on the part's root of the prefixes the tree uses
    // (x14, xm, xdr, xr, ...) that the element does not declare itself, so
    // that they stay bound where it is written.
    if (auto text = keep_element_in_scope(node))
        m_data.kept_elements.emplace_back(name, std::move(*text));
    else
        refuse_deep_element(node, m_table.get_part());
}

}  // namespace kiv
