#include "dovan/xml/xl_xml/assignment/assign_for_drawings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>

#include "common/include/attr_lookup.h"
#include "common/include/errors.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/parts/part.h"

namespace kiv {

template <typename T>
bool string_to_number(std::string_view text, T& out) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return false;
    text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

template bool string_to_number<int>(std::string_view, int&);
template bool string_to_number<long>(std::string_view, long&);
template bool string_to_number<long long>(std::string_view, long long&);

namespace {

using xml::sxml::node_attr_t;

// An attribute by its name without prefix; null when absent.
xml_value attr_by_local_name(const xml_node_t* node, const char* local) {
    return local_attribute_of(node, local);
}

bool is_relationships_namespace(std::string_view uri) {
    return uri == "http://schemas.openxmlformats.org/officeDocument/2006/relationships" ||
           uri == "http://purl.oclc.org/ooxml/officeDocument/relationships";
}

// The prefix a namespace declaration declares ("" for the default), or null
// when the attribute declares none.
const char* declared_prefix(const char* name) {
    if (std::strncmp(name, "xmlns", 5) != 0) return nullptr;
    if (name[5] == '\0') return "";
    return name[5] == ':' ? name + 6 : nullptr;
}

// The attributes of a node in document order (the parser lists them last first).
void attributes_of(const xml_node_t* node, std::vector<const node_attr_t*>& list) {
    list.clear();
    for (const node_attr_t* a = node->attributes; a; a = a->next) list.push_back(a);
    std::reverse(list.begin(), list.end());
}

std::vector<const node_attr_t*> attributes_of(const xml_node_t* node) {
    std::vector<const node_attr_t*> list;
    attributes_of(node, list);
    return list;
}

// Whether `node` is the blip of the picture element `pic`: the child of its
// own blipFill, not one in the fills of its shape properties or elsewhere.
bool is_own_blip(const xml_node_t* node, const xml_node_t* pic) {
    const xml_node_t* fill = node->parent;
    return pic && fill && fill->parent == pic && name_is(local_name_of(fill->name), "blipFill");
}

// A row or column of the part (0-based) as the model's (1-based); the
// largest int stays, so that the sheet refuses it.
int one_based(int value) { return value == INT_MAX ? value : value + 1; }


// Two attributes in EMU, each a 64-bit number within the drawing's
// coordinate range; false when one is missing or is not.
bool coordinate_pair(const xml_node_t* node, const char* first, const char* second, std::int64_t& a,
                     std::int64_t& b) {
    const char* ta = attr_by_local_name(node, first);
    const char* tb = attr_by_local_name(node, second);
    long long va = 0, vb = 0;
    if (!ta || !tb || !string_to_number(ta, va) || !string_to_number(tb, vb)) return false;
    if (!mta::image::is_coordinate(va) || !mta::image::is_coordinate(vb)) return false;
    a = va;
    b = vb;
    return true;
}

// EMU as whole pixels (the fraction dropped), kept within int: the EMU
// read stay with the anchor and are written back while the pixels hold.
int pixels(std::int64_t emu) {
    return static_cast<int>(std::clamp<std::int64_t>(emu / mta::image::emu_per_pixel, INT_MIN, INT_MAX));
}

}  // namespace

assign_for_drawings_t::assign_for_drawings_t(drawings_t& drawings, anchor_map_t& anchors)
    : drawings_(drawings), anchors_(anchors) {}

assign_for_drawings_t::~assign_for_drawings_t() = default;

void assign_for_drawings_t::reset__() {
    working_ = drawing_anchor_t{};
    working_id_.clear();
    picture_seen_ = false;
    kind_ = anchor_kind::none;
    child_ = nullptr;
    child_name_.clear();
}

void assign_for_drawings_t::read_root__(const xml_node_t* root) {
    root_namespaces_.clear();
    root_declarations_.clear();
    for (const node_attr_t* a : attributes_of(root)) {
        if (const char* prefix = declared_prefix(a->name)) {
            root_namespaces_.emplace_back(prefix, a->value ? a->value : "");
            root_declarations_.emplace_back(a->name, a->value ? a->value : "");
        } else if (name_is(local_name_of(a->name), "Ignorable")) {
            root_declarations_.emplace_back(a->name, a->value ? a->value : "");
        }
    }
    drawings_.set_root_attributes(root_declarations_);
    // The relationships that name no part (targets outside the package,
    // places in the workbook) are read before the part; kept anchors and
    // pictures' links may name them.
    std::vector<relationship_t> external;
    for (const relationship_t& item : drawings_.get_part().rels_items())
        if (!item.names_part()) external.push_back(item);
    drawings_.set_external_relationships(std::move(external));
}

status_t assign_for_drawings_t::assign_node__(const xml_node_t* node) {
    if (!node || !node->name) return status_t::skipped;
    const int depth = node_level(node);
    if (depth <= 1) {
        if (first_visit__(node)) {
            read_root__(node);
            reset__();
        }
        return status_t::done;
    }
    if (depth == 2) {
        status_t status = status_t::kept;
        if (first_visit__(node)) status = open_anchor__(node);
        if (node->closed) status = close_anchor__(node);
        return status;
    }
    // Inside an anchor: the node stays in the tree until the anchor closes.
    if (depth == 3 && first_visit__(node)) {
        child_ = node;
        child_name_ = local_name__(node);
    }
    if (kind_ != anchor_kind::picture_anchor || !child_) return status_t::kept;
    if (child_name_ == "from") {
        assign_from(node);
    } else if (child_name_ == "to") {
        assign_to(node);
    } else if (child_name_ == "pic") {
        assign_pic(node);
    } else if (child_name_ == "pos") {
        if (node == child_ && first_visit__(node)) assign_pos(node);
    } else if (child_name_ == "ext") {
        if (node == child_ && first_visit__(node)) assign_ext(node);
    }
    return status_t::kept;
}

status_t assign_for_drawings_t::open_anchor__(const xml_node_t* anchor) {
    reset__();
    working_.order = next_order_++;
    const char* name = local_name__(anchor);
    if (name_is(name, "twoCellAnchor")) return assign_twoCellAnchor(anchor);
    if (name_is(name, "oneCellAnchor")) return assign_oneCellAnchor(anchor);
    if (name_is(name, "absoluteAnchor")) return assign_absoluteAnchor(anchor);
    kind_ = anchor_kind::other;
    return status_t::kept;
}

status_t assign_for_drawings_t::assign_twoCellAnchor(const xml_node_t* node) {
    kind_ = anchor_kind::picture_anchor;
    working_.kind = drawing_anchor_t::two_cell_anchor;
    // Without editAs the anchor moves and resizes with its cells.
    if (const char* edit_as = attr_by_local_name(node, "editAs")) {
        using mta::image::edit_as_enum;
        if (name_is(edit_as, "oneCell"))
            working_.edit_as = static_cast<int>(edit_as_enum::oneCell);
        else if (name_is(edit_as, "twoCell"))
            working_.edit_as = static_cast<int>(edit_as_enum::twoCell);
        else if (name_is(edit_as, "absolute"))
            working_.edit_as = static_cast<int>(edit_as_enum::absolute);
    }
    return status_t::kept;
}

status_t assign_for_drawings_t::assign_oneCellAnchor(const xml_node_t*) {
    kind_ = anchor_kind::picture_anchor;
    working_.kind = drawing_anchor_t::one_cell_anchor;
    return status_t::kept;
}

status_t assign_for_drawings_t::assign_absoluteAnchor(const xml_node_t*) {
    kind_ = anchor_kind::picture_anchor;
    working_.kind = drawing_anchor_t::absolute_anchor;
    return status_t::kept;
}

void assign_for_drawings_t::read_marker__(const xml_node_t* node, int& row, int& col, std::int64_t& row_offset,
                                          std::int64_t& col_offset) {
    // The cell values hold text only: they arrive once, closed.
    if (node == child_ || !node->closed) return;
    const char* name = local_name__(node);
    const bool is_row = name_is(name, "row"), is_col = name_is(name, "col");
    const bool is_row_offset = name_is(name, "rowOff"), is_col_offset = name_is(name, "colOff");
    if (!(is_row || is_col || is_row_offset || is_col_offset)) return;
    // An empty text is none.
    const char* text = node->value && *node->value ? node->value : nullptr;
    std::string_view problem;
    const std::optional<std::int64_t> number = is_row || is_col
                                                   ? std::optional<std::int64_t>(read_attr_number<int>(text, &problem))
                                                   : read_attr_number<long>(text, &problem);
    if (!number) {
        // The cell or offset places the picture: it is left out.
        left_out__(name, "text", node->value ? node->value : "", problem, "the picture is left out");
        kind_ = anchor_kind::left_out;
        return;
    }
    if (is_row) row = one_based(int(*number));
    if (is_col) col = one_based(int(*number));
    if (is_row_offset) row_offset = *number;
    if (is_col_offset) col_offset = *number;
}

status_t assign_for_drawings_t::assign_from(const xml_node_t* node) {
    if (working_.kind == drawing_anchor_t::one_cell_anchor) {
        auto& r = working_.one_cell;
        read_marker__(node, r.row, r.col, r.row_offset, r.col_offset);
    } else if (working_.kind == drawing_anchor_t::two_cell_anchor) {
        auto& r = working_.two_cell;
        read_marker__(node, r.from_row, r.from_col, r.from_row_offset, r.from_col_offset);
    }
    return status_t::kept;
}

status_t assign_for_drawings_t::assign_to(const xml_node_t* node) {
    auto& r = working_.two_cell;
    read_marker__(node, r.to_row, r.to_col, r.to_row_offset, r.to_col_offset);
    return status_t::kept;
}

status_t assign_for_drawings_t::assign_pic(const xml_node_t* node) {
    picture_seen_ = true;
    if (!first_visit__(node)) return status_t::kept;
    const char* name = local_name__(node);
    // The picture's image is the blip of its own blipFill; a blip elsewhere
    // in it (the hidden fill of its shape properties, say) is kept as read.
    if (name_is(name, "blip") && is_own_blip(node, child_)) {
        // Only the relationships namespace's attributes name relationships;
        // they are the ones renumbered when the drawing is written.
        const char* embed = get_attr_value("r:embed", node->attributes);
        const char* link = get_attr_value("r:link", node->attributes);
        // A picture linked to a file outside the package (no embedded
        // image) is kept as read, with its external relationship.
        // An image named in another namespace names no relationship either:
        // the anchor is kept as read, as a linked one is.
        // A blip naming no image at all (nor an empty name) leaves the
        // picture out, as one whose image is missing is.
        const auto given = [](const char* text) { return text && *text; };
        if (given(embed)) {
            working_id_ = embed;
        } else if (!given(link) && !given(attr_by_local_name(node, "embed")) &&
                   !given(attr_by_local_name(node, "link"))) {
            left_out__(node->name, "r:embed", embed, embed ? "names no image" : "is missing",
                       "the picture is left out");
            kind_ = anchor_kind::left_out;
        }
    } else if (name_is(name, "cNvPr") && node->parent && name_is(local_name__(node->parent), "nvPicPr")) {
        if (const char* text = attr_by_local_name(node, "name")) working_.name = text;
        if (const char* text = attr_by_local_name(node, "descr")) working_.descr = text;
    }
    return status_t::kept;
}

status_t assign_for_drawings_t::assign_pos(const xml_node_t* node) {
    std::int64_t x = 0, y = 0;
    if (!coordinate_pair(node, "x", "y", x, y)) return leave_out_anchor__(node, "x", "y");
    working_.absolute_region.x = pixels(x);
    working_.absolute_region.y = pixels(y);
    working_.pos_x = x;
    working_.pos_y = y;
    return status_t::kept;
}

status_t assign_for_drawings_t::assign_ext(const xml_node_t* node) {
    std::int64_t cx = 0, cy = 0;
    if (!coordinate_pair(node, "cx", "cy", cx, cy)) return leave_out_anchor__(node, "cx", "cy");
    const int width = pixels(cx), height = pixels(cy);
    working_.ext_cx = cx;
    working_.ext_cy = cy;
    if (working_.kind == drawing_anchor_t::one_cell_anchor) {
        working_.one_cell.width = width;
        working_.one_cell.height = height;
    } else if (working_.kind == drawing_anchor_t::absolute_anchor) {
        working_.absolute_region.width = width;
        working_.absolute_region.height = height;
    }
    return status_t::kept;
}

status_t assign_for_drawings_t::leave_out_anchor__(const xml_node_t* node, const char* first, const char* second) {
    // The first of the two that does not read is named.
    long long number = 0;
    const char* value = attr_by_local_name(node, first);
    const char* attribute = first;
    if (value && string_to_number(value, number) && mta::image::is_coordinate(number)) {
        value = attr_by_local_name(node, second);
        attribute = second;
    }
    left_out__(local_name__(node), attribute, value, value ? "is no coordinate of the drawing" : "is missing",
               "the picture is left out");
    kind_ = anchor_kind::left_out;
    return status_t::kept;
}

status_t assign_for_drawings_t::close_anchor__(const xml_node_t* anchor) {
    // A picture read from a block that stands in for a Choice the library
    // does not read (a web extension's frame, say) is not what the anchor
    // holds: the anchor is kept as read, the whole block with it.
    if (kind_ != anchor_kind::other && holds_unread_choice(anchor)) {
        keep_anchor__(anchor);
        reset__();
        return status_t::done;
    }
    if (kind_ == anchor_kind::left_out) {
        reset__();
        return status_t::done;
    }
    if (kind_ == anchor_kind::picture_anchor && picture_seen_ && !working_id_.empty()) {
        // What the picture model does not hold goes with the anchor: the
        // picture element and the client data, as read.
        for (const xml_node_t* child = anchor->first_child; child; child = child->next_sibling) {
            const char* name = local_name__(child);
            if (name_is(name, "pic") && working_.picture.empty())
                working_.picture = keep__(child, true, nullptr);
            else if (name_is(name, "clientData"))
                working_.client_data = keep__(child, false, nullptr).pieces.front();
        }
        anchors_.emplace(working_id_, std::move(working_));
    } else {
        keep_anchor__(anchor);
    }
    reset__();
    return status_t::done;
}

void assign_for_drawings_t::keep_anchor__(const xml_node_t* anchor) {
    kept_anchor_t kept;
    kept.order = working_.order;
    kept.xml = keep__(anchor, false, &kept.cells);
    drawings_.add_kept_anchor(std::move(kept));
}

kept_xml_t assign_for_drawings_t::keep__(const xml_node_t* top, bool picture, std::vector<kept_cell_anchor_t>* cells) {
    using hole_t = kept_xml_t::hole_t;
    kept_xml_t kept;
    // One writer serves every call: a picture's text is short.
    xml::xml_writer& w = keep_writer_;
    std::string& buffer = keep_buffer_;
    w.empty_stream();
    buffer.clear();
    // A piece is copied out at its own size: the buffer keeps its room for
    // the next one.
    auto cut = [&](hole_t hole) {
        w.submit();
        kept.pieces.emplace_back(buffer);
        buffer.clear();
        kept.holes.push_back(std::move(hole));
    };

    // The namespaces in scope, innermost last; a mark per open element. The
    // text starts with the declarations it is read under and does not make
    // itself: the root's for an anchor, those between the anchor and it for
    // an element inside one (the writer gives the root its own).
    std::vector<std::pair<std::string, std::string>> scope = root_namespaces_;
    drawings_t::attribute_list_t inherited;
    if (node_level(top) <= 2) {
        for (const auto& [name, value] : root_declarations_)
            if (declared_prefix(name.c_str())) inherited.emplace_back(name, value);
    } else {
        std::vector<const xml_node_t*> above;
        for (const xml_node_t* n = top->parent; n && n->parent; n = n->parent) above.push_back(n);
        for (auto it = above.rbegin(); it != above.rend(); ++it)
            for (const node_attr_t* a : attributes_of(*it))
                if (const char* prefix = declared_prefix(a->name)) {
                    scope.emplace_back(prefix, a->value ? a->value : "");
                    inherited.emplace_back(a->name, a->value ? a->value : "");
                }
    }
    std::vector<size_t> marks;
    auto resolve = [&scope](std::string_view prefix) -> std::string_view {
        for (auto it = scope.rbegin(); it != scope.rend(); ++it)
            if (it->first == prefix) return it->second;
        return {};
    };
    // The cell anchors open around the element (node, index into cells).
    std::vector<std::pair<const xml_node_t*, int>> open_anchors;

    // The field of a from or to value (0 to 7) of the innermost cell anchor;
    // -1 for any other element.
    auto marker_field = [&](const xml_node_t* node) {
        if (!cells || open_anchors.empty() || !node->parent || !node->parent->parent) return -1;
        if (node->parent->parent != open_anchors.back().first) return -1;
        const char* marker = local_name__(node->parent);
        const int base = name_is(marker, "from") ? 0 : name_is(marker, "to") ? 4 : -1;
        if (base < 0) return -1;
        static constexpr std::array<const char*, 4> names{"col", "colOff", "row", "rowOff"};
        const char* name = local_name__(node);
        for (size_t k = 0; k < names.size(); ++k)
            if (name_is(name, names[k])) return base + static_cast<int>(k);
        return -1;
    };
    // Reads a from or to value into its cell anchor; false when it is no number.
    auto read_field = [&](int field, const char* text) {
        kept_cell_anchor_t& anchor = (*cells)[static_cast<size_t>(open_anchors.back().second)];
        auto& r = anchor.region;
        const bool to = field >= 4;
        if (field % 2 == 0) {
            int value = 0;
            if (!string_to_number(text, value) || value < 0 || value == INT_MAX) return false;
            (field % 4 == 0 ? (to ? r.to_col : r.from_col) : (to ? r.to_row : r.from_row)) = value + 1;
        } else {
            long long value = 0;
            if (!string_to_number(text, value)) return false;
            (field % 4 == 1 ? (to ? r.to_col_offset : r.from_col_offset) : (to ? r.to_row_offset : r.from_row_offset)) =
                value;
        }
        return true;
    };

    // Writes the start tag; answers whether the element has content.
    std::vector<const node_attr_t*> attributes;
    auto open = [&](const xml_node_t* node) {
        marks.push_back(scope.size());
        // Text among an element's children (mixed content) is written as read.
        if (node->type == 2 || node->type == 3) {
            if (node->value) w.value(node->value);
            return false;
        }
        attributes_of(node, attributes);
        for (const node_attr_t* a : attributes)
            if (const char* prefix = declared_prefix(a->name)) scope.emplace_back(prefix, a->value ? a->value : "");
        w.label(node->name);
        if (node == top) {
            for (const auto& [name, value] : inherited) {
                bool own = false;
                for (const node_attr_t* a : attributes) own = own || name == a->name;
                if (!own) w.attr(name, value);
            }
        }
        const char* local = local_name__(node);
        if (cells && (name_is(local, "twoCellAnchor") || name_is(local, "oneCellAnchor"))) {
            kept_cell_anchor_t anchor;
            if (name_is(local, "oneCellAnchor")) {
                anchor.kind = drawing_anchor_t::one_cell_anchor;
            } else if (const char* edit_as = attr_by_local_name(node, "editAs")) {
                using mta::image::edit_as_enum;
                if (name_is(edit_as, "oneCell"))
                    anchor.edit_as = static_cast<int>(edit_as_enum::oneCell);
                else if (name_is(edit_as, "absolute"))
                    anchor.edit_as = static_cast<int>(edit_as_enum::absolute);
            }
            cells->push_back(anchor);
            open_anchors.emplace_back(node, static_cast<int>(cells->size()) - 1);
        }
        const bool shape_properties =
            name_is(local, "cNvPr") && (!picture || (node->parent && name_is(local_name__(node->parent), "nvPicPr")));
        const bool blip = picture && name_is(local, "blip") && is_own_blip(node, top);
        for (const node_attr_t* a : attributes) {
            const char* value = a->value ? a->value : "";
            const bool relationship =
                a->prefix_length && is_relationships_namespace(resolve(std::string_view(a->name, a->prefix_length)));
            const bool shape_id = shape_properties && name_is(a->name, "id");
            if (relationship || (picture && shape_id)) {
                w.text(" ");
                w.text(a->name);
                w.text("=\"");
                hole_t hole;
                if (shape_id) {
                    hole.kind = hole_t::shape_id;
                    long id = 0;
                    if (string_to_number(value, id)) working_.shape_id = id;
                } else if (blip && name_is(local_name_of(a->name), "embed")) {
                    hole.kind = hole_t::picture_image;
                } else {
                    hole.rel_id = value;
                }
                cut(std::move(hole));
                w.text("\"");
                continue;
            }
            if (shape_id) {
                int id = 0;
                if (string_to_number(value, id)) drawings_.add_kept_shape_id(id);
            }
            w.attr(a->name, value);
        }
        const bool text = node->value && *node->value;
        if (!node->first_child && !text) {
            w.self_close();
            return false;
        }
        w.close();
        if (text) {
            const int field = node->first_child ? -1 : marker_field(node);
            if (field >= 0 && read_field(field, node->value)) {
                hole_t hole;
                hole.kind = hole_t::marker;
                hole.anchor = open_anchors.back().second;
                hole.field = field;
                cut(std::move(hole));
            } else {
                if (field >= 0) (*cells)[static_cast<size_t>(open_anchors.back().second)].movable = false;
                w.value(node->value);
            }
        }
        return true;
    };
    std::vector<bool> has_end_tag;
    auto finish = [&](const xml_node_t* node) {
        if (has_end_tag.back()) w.close(node->name);
        has_end_tag.pop_back();
        scope.resize(marks.back());
        marks.pop_back();
        if (!open_anchors.empty() && open_anchors.back().first == node) open_anchors.pop_back();
    };

    // A walk without recursion: kept content may nest deeply.
    const xml_node_t* node = top;
    for (;;) {
        has_end_tag.push_back(open(node));
        if (node->first_child) {
            node = node->first_child;
            continue;
        }
        finish(node);
        while (node != top && !node->next_sibling) {
            node = node->parent;
            finish(node);
        }
        if (node == top) break;
        node = node->next_sibling;
    }
    w.submit();
    kept.pieces.emplace_back(buffer);
    buffer.clear();
    return kept;
}

}  // namespace kiv
