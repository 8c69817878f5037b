/*
 * Sorts the elements under a VML drawing's root into cell notes, which become records that can
 * move with their rows and columns, and other content, which is kept as XML text. Each element
 * waits until it is closed; a shape is then tried as a note and, if it is none, goes the way of
 * the other kept elements. A note's record holds its cell, visibility and anchor, and its box
 * holds the rest of the shape in pieces. Both ways carry over the namespace declarations of the
 * root that the element lacks, since the text is taken out from under that root. A box can also
 * list the relationship ids its pieces name.
 */
#include "dovan/core/components/src/vml_drawing.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

#include "common/include/attr_lookup.h"
#include "common/source/xml/sxml_parser.h"
#include "dovan/xml/xl_xml/assignment/assign_for_worktable.h"

namespace kiv {

using xml::sxml::status_t;
using xml::sxml::xml_node_t;

namespace {

// The declarations the writer puts on the drawing's root.
constexpr std::string_view written_namespaces[][2] = {
    {"xmlns:v", vml_namespace},
    {"xmlns:o", vml_office_namespace},
    {"xmlns:x", vml_sheet_namespace},
};
constexpr std::string_view shape_id_prefix = "_x0000_s";

std::string_view local_name(const char* name) { return local_name_of(name); }

// The value of the attribute whose name without prefix is `local`; null when none.
const char* local_attr(const xml_node_t* node, const char* local) {
    return get_local_attr_value(local, node->attributes);
}

// The first child element of the local name; null when none.
const xml_node_t* child_named(const xml_node_t* node, std::string_view local) {
    // Direct children alone are searched; nodes that are not elements (type other than 1) are
    // passed over.
    for (const xml_node_t* child = node->first_child; child; child = child->next_sibling)
        if (child->type == 1 && local_name(child->name) == local) return child;
    return nullptr;
}

// The result is a view into the given text and lives no longer than it does; null reads as empty.
std::string_view trimmed(const char* text) {
    std::string_view v = text ? text : "";
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
    return v;
}

// The non-negative integer text of an element; -1 when it holds none.
int integer_of(const xml_node_t* node) {
    const std::string_view text = trimmed(node ? node->value : nullptr);
    int value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be the number: "12" gives 12, while "12a", "-3", an empty text and a
    // number too large for int all give -1.
    return ec == std::errc() && end == text.data() + text.size() && value >= 0 ? value : -1;
}

// Blanks inside the text go too, so "Visibility : hidden" becomes "visibility:hidden". The result
// serves comparisons, not output.
std::string lower_without_blanks(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Whether a note is shown: a Visible element in its ClientData (empty, or
// with a text other than false). The spreadsheet application shows the note
// by that element alone, whatever visibility the shape's style gives.
bool note_visible(const xml_node_t* client_data) {
    const xml_node_t* visible = child_named(client_data, "Visible");
    if (!visible) return false;
    const std::string flag = lower_without_blanks(trimmed(visible->value));
    // An empty element leaves an empty flag, which differs from all three words and so counts as
    // shown; " False " becomes "false" and hides the note.
    return flag != "false" && flag != "f" && flag != "0";
}

// A style ("a:1; b:2;visibility:hidden") without its visibility declaration
// and without blank declarations; the others without the blanks and line
// breaks around them ("a:1;b:2").
std::string style_without_visibility(std::string_view style) {
    std::string out;
    while (!style.empty()) {
        const size_t semicolon = style.find(';');
        std::string_view declaration = style.substr(0, semicolon);
        // Without a further semicolon the rest of the style is the last declaration, and emptying
        // the view ends the loop.
        style.remove_prefix(semicolon == std::string_view::npos ? style.size() : semicolon + 1);
        while (!declaration.empty() && std::isspace(static_cast<unsigned char>(declaration.front())))
            declaration.remove_prefix(1);
        while (!declaration.empty() && std::isspace(static_cast<unsigned char>(declaration.back())))
            declaration.remove_suffix(1);
        const std::string compact = lower_without_blanks(declaration);
        // The compact form serves this test alone; the declaration goes out with its own case and
        // inner blanks. "width:5pt; Visibility : hidden;" gives "width:5pt": the second compacts
        // to "visibility:hidden", whose part before the colon matches.
        if (compact.empty() || compact.substr(0, compact.find(':')) == "visibility") continue;
        if (!out.empty()) out += ';';
        out += declaration;
    }
    return out;
}

// The attributes of a parsed element in document order (the parser lists
// them last first).
std::vector<const xml::sxml::node_attr_t*> in_document_order(const xml::sxml::node_attr_t* list) {
    std::vector<const xml::sxml::node_attr_t*> order;
    for (const auto* a = list; a; a = a->next) order.push_back(a);
    std::reverse(order.begin(), order.end());
    return order;
}

// The children of ClientData that the writer gives from the comment.
bool written_from_comment(std::string_view local) {
    return local == "Anchor" || local == "Row" || local == "Column" || local == "Visible";
}

// The number N of a shape id "_x0000_sN"; 0 for another id.
uint32_t shape_number(const char* id) {
    const std::string_view text = id ? id : "";
    if (text.substr(0, shape_id_prefix.size()) != shape_id_prefix) return 0;
    const std::string_view digits = text.substr(shape_id_prefix.size());
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits have to fill the rest of the id: "_x0000_s1025" gives 1025, while "_x0000_s1025a" and
    // a number beyond 32 bits give 0, which never raises a maximum.
    return ec == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

}  // namespace

}  // namespace kiv

namespace kiv::mta::utils {

// The root's bindings come first and the box's own declarations follow. "xmlns:v" is cut after 6
// characters to the prefix "v", and plain "xmlns" after 5 to the empty prefix of the default
// namespace.
std::vector<namespace_binding_t> note_box::bindings() const {
    std::vector<namespace_binding_t> scope(std::begin(vml_root_bindings), std::end(vml_root_bindings));
    for (const auto& [name, value] : attributes)
        if (name == "xmlns" || name.starts_with("xmlns:"))
            scope.emplace_back(std::string_view(name).substr(name.size() > 5 ? 6 : 5), value);
    return scope;
}

// The first call scans the box and stores the ids; later calls replay the stored list. The box
// must therefore be filled before the first call, as a piece added afterwards is not scanned while
// the list is held.
void note_box::relationship_ids(const std::function<void(std::string_view)>& named) const {
    if (!relationship_ids_) {
        std::vector<std::string> found;
        find_relationship_ids__([&found](std::string_view id) { found.emplace_back(id); });
        relationship_ids_ = std::move(found);
    }
    for (const std::string& id : *relationship_ids_) named(id);
}

void note_box::find_relationship_ids__(const std::function<void(std::string_view)>& named) const {
    // An attribute of the box names a relationship only as o:relid or under
    // a prefix the box binds to a relationships namespace itself; most
    // boxes have neither, and their children are read in the root's scope.
    const auto may_name = [](const attributes_t& list) {
        // A loose test on purpose of speed: a value that merely contains "relationships" costs the
        // fuller lookup below, where each attribute name is still checked.
        return std::any_of(list.begin(), list.end(), [](const auto& a) {
            return a.first.ends_with(":relid") || a.second.find("relationships") != std::string::npos;
        });
    };
    // Declared outside the branch because the span may view it until the last scan below; inside,
    // it would be gone before the children are read.
    std::vector<namespace_binding_t> own;
    std::span<const namespace_binding_t> scope = vml_root_bindings;
    if (may_name(attributes) || may_name(client_data_attributes)) {
        own = bindings();
        scope = own;
        const relationship_attributes_t relationship_attributes(scope);
        for (const attributes_t* list : {&attributes, &client_data_attributes})
            for (const auto& [name, value] : *list)
                if (relationship_attributes.names_relationship(name)) named(value);
    }
    // An id named in several places is reported each time, as nothing here removes duplicates.
    for (const std::string* xml : {&before, &after}) for_each_relationship_reference(*xml, scope, named);
    for (const auto& [local, xml] : client_data) for_each_relationship_reference(xml, scope, named);
}

}  // namespace kiv::mta::utils

namespace kiv {

vml_drawing_t::vml_drawing_t(xml_part_t& part) : component_base_t(part) {}

vml_drawing_t::~vml_drawing_t() = default;

status_t vml_drawing_t::assign_node_(const xml_node_t* node) {
    // The root itself (type 0) needs no work here; its declarations are read later, from its
    // children.
    if (!node || node->type == 0 || !node->parent) return status_t::done;
    // Below an element of the root: held until that element has been read.
    if (node->parent->type != 0) return status_t::skipped;
    if (node->type != 1 || !node->name) return status_t::done;
    // An open element may still lack children, such as the ClientData that decides whether a shape
    // is a note, so it is left until it is closed.
    if (!node->closed) return status_t::skipped;
    const std::string_view name = local_name(node->name);
    if (name == "shapelayout") {
        // Of the whole shapelayout element the idmap's data is all that is stored; a later one
        // with data replaces it.
        if (const xml_node_t* idmap = child_named(node, "idmap"))
            if (const char* data = local_attr(idmap, "data")) idmap_data_ = data;
        return status_t::done;
    }
    if (name == "shapetype") {
        const char* id = local_attr(node, "id");
        // The shape type with the notes' own id is dropped; a type without an id is kept, under an
        // empty one.
        if (!id || id != note_shape_type_id) keep__(node, true);
        return status_t::done;
    }
    // A shape that turns out not to be a note falls through to be kept as XML, as does an element
    // of any other name.
    if (name == "shape" && read_note__(node)) return status_t::done;
    keep__(node, false);
    return status_t::done;
}

// Takes a shape as a note when its ClientData has the ObjectType "Note" and gives both Row and
// Column, which count from 0. False means that nothing was recorded and the caller still has to
// keep the shape.
bool vml_drawing_t::read_note__(const xml_node_t* shape) {
    const xml_node_t* data = child_named(shape, "ClientData");
    const char* type = data ? local_attr(data, "ObjectType") : nullptr;
    if (!type || std::string_view(type) != "Note") return false;
    const int row = integer_of(child_named(data, "Row"));
    const int col = integer_of(child_named(data, "Column"));
    if (row < 0 || col < 0) return false;
    // The box is null when a piece of the shape could not be kept. The note is recorded all the
    // same, with its cell, visibility and anchor, and the shape is not kept as XML besides.
    shape_t record{nullptr, row, col, note_visible(data), {}, read_box__(shape, data)};
    if (const xml_node_t* anchor = child_named(data, "Anchor")) record.anchor = std::string(trimmed(anchor->value));
    shapes_.push_back(std::move(record));
    return true;
}

// Takes the shape apart into its attributes, the children before and after ClientData, and the
// children of ClientData. What belongs to the single note (id, visibility, cell and anchor) is
// left out. Null when the text of a child could not be had.
std::shared_ptr<const mta::utils::note_box> vml_drawing_t::read_box__(const xml_node_t* shape,
                                                                      const xml_node_t* client_data) const {
    auto box = std::make_shared<mta::utils::note_box>();
    box->name = shape->name;
    bool styled = false;
    for (const auto* a : in_document_order(shape->attributes)) {
        const std::string_view name = a->name ? a->name : "";
        const std::string_view value = a->value ? a->value : "";
        if (name == "id") continue;
        // The value goes the way of the id, but the attribute's full name is stored because its
        // prefix depends on the file.
        if (local_name(a->name) == "spid") {
            box->spid_name = name;
            continue;
        }
        if (name == "style") {
            box->attributes.emplace_back(name, style_without_visibility(value));
            styled = true;
            continue;
        }
        box->attributes.emplace_back(name, value);
    }
    // The style carries the visibility the writer gives the note.
    if (!styled) box->attributes.emplace_back("style", std::string());
    // These cannot repeat an attribute already in the list, since declarations the shape makes
    // itself are left out of them.
    for (const auto* a : root_declarations__(shape)) box->attributes.emplace_back(a->name, a->value ? a->value : "");
    // The attribute also stays in the list as read; this copy has no '#', so "#abc" gives "abc".
    if (const char* type = local_attr(shape, "type")) {
        std::string_view ref = trimmed(type);
        if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
        box->type = ref;
    }
    const auto kept = [this](const xml_node_t* node, std::string& out) {
        // Asked for without the root's declarations, which the box already carries among its
        // attributes.
        std::optional<std::string> text = keep_element_xml(node);
        if (!text) {
            refuse_deep_element(node, get_part());
            return false;
        }
        out += *text;
        return true;
    };
    bool after = false;
    for (const xml_node_t* child = shape->first_child; child; child = child->next_sibling) {
        if (child->type != 1) continue;
        // Compared by address, so a second ClientData element would be kept as an ordinary child
        // after the first.
        if (child == client_data) {
            after = true;
            continue;
        }
        if (!kept(child, after ? box->after : box->before)) return nullptr;
    }
    box->client_data_name = client_data->name;
    for (const auto* a : in_document_order(client_data->attributes))
        box->client_data_attributes.emplace_back(a->name ? a->name : "", a->value ? a->value : "");
    for (const xml_node_t* child = client_data->first_child; child; child = child->next_sibling) {
        if (child->type != 1) continue;
        const std::string_view local = local_name(child->name);
        std::string text;
        if (!written_from_comment(local) && !kept(child, text)) return nullptr;
        // A child written from the comment is entered with an empty text, which marks its place in
        // the order.
        box->client_data.emplace_back(local, std::move(text));
    }
    return box;
}

// Climbs to the root and returns its namespace declarations that the node lacks, leaving out those
// the writer puts there. The pointers lead into the root's attribute list and hold as long as the
// parsed tree does.
std::vector<const xml::sxml::node_attr_t*> vml_drawing_t::root_declarations__(const xml_node_t* node) {
    const xml_node_t* root = node->parent;
    while (root && root->type != 0) root = root->parent;
    std::vector<const xml::sxml::node_attr_t*> extra;
    for (const auto* a = root ? root->attributes : nullptr; a; a = a->next) {
        const std::string_view attr = a->name ? a->name : "";
        if (attr != "xmlns" && attr.substr(0, 6) != "xmlns:") continue;
        const std::string_view uri = a->value ? a->value : "";
        // Prefix and namespace both have to match: a root that binds "xmlns:v" to another
        // namespace still has that declaration carried along.
        const bool written = std::any_of(std::begin(written_namespaces), std::end(written_namespaces),
                                         [&](const auto& ns) { return attr == ns[0] && uri == ns[1]; });
        if (!written && !get_attr_value(a->name, node->attributes)) extra.push_back(a);
    }
    return extra;
}

void vml_drawing_t::keep__(const xml_node_t* node, bool shape_type) {
    // The element keeps the namespaces declared on the drawing's root that
    // it does not declare itself, but for those the writer declares there.
    std::optional<std::string> text = keep_element_xml(node, root_declarations__(node));
    if (!text) {
        refuse_deep_element(node, get_part());
        return;
    }
    // The shape ids anywhere in the element: "id" and o:spid.
    for (const xml_node_t* n = node; n;) {
        for (const auto* a = n->attributes; a; a = a->next) {
            const std::string_view attr = a->name ? a->name : "";
            if (attr == "id" || local_name(a->name) == "spid")
                max_kept_shape_number_ = std::max(max_kept_shape_number_, shape_number(a->value));
        }
        // Walks the element in document order without recursion, so deep nesting uses no stack. At
        // the end of a branch it climbs to the nearest ancestor with a next sibling, stopping at
        // the element itself so that its own siblings are not visited.
        if (n->first_child) {
            n = n->first_child;
            continue;
        }
        while (n != node && !n->next_sibling) n = n->parent;
        n = n == node ? nullptr : n->next_sibling;
    }
    if (shape_type) {
        const char* id = local_attr(node, "id");
        shape_types_.push_back(shape_type_t{id ? id : "", std::move(*text)});
        return;
    }
    const char* type = local_attr(node, "type");
    std::string_view ref = type ? trimmed(type) : std::string_view();
    // Without the '#' the reference has the form of the ids stored with the shape types, so the
    // two can be compared.
    if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
    kept_.push_back(kept_t{std::move(*text), std::string(ref)});
}

// Moves the notes for lines inserted (action 1) or deleted (action 2), on rows for axis 1 and
// columns for axis 2. Another action or axis gives -1 and changes nothing; otherwise the result is
// 0, even if no note moved.
int vml_drawing_t::update_cell_comments(uint8_t action, uint8_t axis, int index, int count) {
    if ((action != 1 && action != 2) || (axis != 1 && axis != 2)) return -1;
    // The first line after the affected ones, computed in 64 bits so that a large index plus count
    // does not overflow.
    const long long end = static_cast<long long>(index) + count;
    for (auto it = shapes_.begin(); it != shapes_.end();) {
        int& v = axis == 1 ? it->row : it->col;
        // The index counts lines from 1 and the records from 0, hence the 1 added before they are
        // compared.
        const long long line = static_cast<long long>(v) + 1;
        if (action == 1) {
            if (index <= line) v += count;
        } else if (line >= index) {
            if (line >= end) {
                v -= count;
            } else {
                // Erasing already yields the next note, so the step at the loop's end has to be
                // passed by or one would be missed.
                it = shapes_.erase(it);
                continue;
            }
        }
        ++it;
    }
    return 0;
}

}  // namespace kiv
