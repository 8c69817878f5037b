// The grid reader's elements around the cells: merged areas, hyperlinks,
// protected ranges, part references and the elements kept whole.
#include <array>
#include <string>
#include <vector>

#include "common/include/a1_text.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/core/components/src/worktable_data.h"
#include "dovan/xml/xl_xml/assignment/assign_for_worktable.h"

namespace kiv {

namespace {

// Appends the element and everything below it as XML text; the top element
// also gets `extra` attributes (after its own).
void keep_tree(xml::xml_writer& w, const xml_node_t* node, const std::vector<const xml::sxml::node_attr_t*>& extra = {}) {
    if (node->type == 2 || node->type == 3) {
        if (node->value) w.value(node->value);
        return;
    }
    if (node->type != 1 && node->type != 0) return;
    const std::string_view name = node->name ? node->name : "";
    w.label(name);
    w.attr(node->attributes);
    for (const auto* a : extra) w.attr(a->name, a->value ? a->value : "");
    if (!node->first_child && !(node->value && *node->value)) {
        w.self_close();
        return;
    }
    w.close();
    if (!node->first_child) w.value(node->value);
    for (const xml_node_t* child = node->first_child; child; child = child->next_sibling) keep_tree(w, child);
    w.close(name);
}

// Whether an element of the name lies below the node.
bool holds_element(const xml_node_t* node, const char* name) {
    for (const xml_node_t* child = node->first_child; child; child = child->next_sibling)
        if ((child->type == 1 && name_is(child->name, name)) || holds_element(child, name)) return true;
    return false;
}

}  // namespace

std::string keep_element_xml(const xml_node_t* node) {
    xml::xml_writer w;
    keep_tree(w, node);
    return std::string(w.buffered());
}

status_t assign_for_worktable::assign_merge_cells(const xml_node_t* node) {
    if (!name_is(node->name, "mergeCell")) return status_t::done;
    static constexpr std::array<const char*, 1> names{"ref"};
    const auto v = read_attrs(node, names);
    range_t range;
    string_to_range(v[0] ? v[0] : "", range);
    // Areas of a file never overlap: an area that would replace others
    // (the manager's rule for edits) fails the load as a refused one does.
    mta::merge_cell_manager_t& merges = m_table.get_merge_cell_manager();
    const auto before = merges.merge_count();
    if (!merges.merge(range, true)) return status_t::failed;
    const bool single = range.first.row == range.last.row && range.first.col == range.last.col;
    return single || merges.merge_count() == before + 1 ? status_t::done : status_t::failed;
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
    string_to_range(v[3] ? v[3] : "", link.range);
    link.tooltip = attr_text(v[4]);
    m_data.hyperlinks.push_back(std::move(link));
    return status_t::done;
}

status_t assign_for_worktable::assign_protectedRanges(const xml_node_t* node) {
    if (name_is(node->name, "protectedRange")) {
        if (!first_visit__(node)) return status_t::done;
        static constexpr std::array<const char*, 6> names{"algorithmName", "hashValue", "name",
                                                          "saltValue",     "spinCount", "sqref"};
        const auto v = read_attrs(node, names);
        protected_range record;
        if (v[0]) record.algorithmName = int(hash_algorithm_value(v[0]));
        if (v[1]) record.hashValue = v[1];
        if (v[3]) record.saltValue = v[3];
        if (v[4]) record.spinCount = attr_number<int>(v[4]);
        // An sqref may list several ranges: the first is the range, the
        // others follow it.
        const std::string_view sqref = v[5] ? v[5] : "";
        size_t at = 0;
        bool first = true;
        while (at <= sqref.size()) {
            size_t end = sqref.find(' ', at);
            if (end == std::string_view::npos) end = sqref.size();
            if (end > at || first) {
                range_t range;
                string_to_range(std::string(sqref.substr(at, end - at)).c_str(), range);
                if (first)
                    record.sqref = range;
                else
                    record.more_sqref.push_back(range);
                first = false;
            }
            at = end + 1;
        }
        m_range_name = attr_text(v[2]);
        m_data.protected_ranges.try_emplace(m_range_name, std::move(record));
        return status_t::done;
    }
    if (name_is(node->name, "securityDescriptor")) {
        if (node->value) m_data.protected_ranges[m_range_name].securityDescriptor.emplace_back(node->value);
        return status_t::done;
    }
    return status_t::skipped;
}

status_t assign_for_worktable::assign_part_reference(const xml_node_t* node) {
    return node_level(node) == 2 ? status_t::done : status_t::skipped;
}

status_t assign_for_worktable::assign_dimension(const xml_node_t* node) {
    if (!name_is(node->name, "dimension") || node_level(node) != 2) return status_t::skipped;
    const char* ref = get_attr_value("ref", node->attributes);
    range_t range;
    string_to_range(ref ? ref : "", range);
    m_data.dimension = range;
    return status_t::done;
}

status_t assign_for_worktable::assign_AlternateContents(const xml_node_t* node) {
    if (node_level(node) != 2) return status_t::skipped;
    if (!node->closed) return status_t::skipped;
    if (!name_is(node->name, "controls") && !holds_element(node, "controls")) return status_t::skipped;
    // The namespaces declared on the part's root that the element does not
    // declare itself, so that its prefixes (mc, x14, xdr, r) stay bound.
    std::vector<const xml::sxml::node_attr_t*> extra;
    for (const auto* a = node->parent ? node->parent->attributes : nullptr; a; a = a->next) {
        const std::string_view name = a->name ? a->name : "";
        if (name.substr(0, 6) == "xmlns:" && !get_attr_value(a->name, node->attributes)) extra.push_back(a);
    }
    xml::xml_writer w;
    keep_tree(w, node, extra);
    m_data.kept_elements.emplace_back("controls", std::string(w.buffered()));
    return status_t::done;
}

status_t assign_for_worktable::assign_kept(const xml_node_t* node) {
    if (node_level(node) != 2) return status_t::skipped;
    if (!node->closed) return status_t::skipped;
    m_data.kept_elements.emplace_back(node->name, keep_element_xml(node));
    return status_t::done;
}

}  // namespace kiv
