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
#include "common/include/a1_text.h"
#include "common/include/coord.h"
#include "dovan/parts/part.h"
#include "dovan/xml/xl_xml/assignment/assign_for_worktable.h"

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

// A number that places an anchor, within [least, most]: a text that is no
// number reads as 0 (or the end of the range nearer to it), a number outside
// the range as its nearer end. `problem` tells why the text was not taken
// as given; empty when it was.
std::int64_t bounded_number(const char* text, std::int64_t least, std::int64_t most, std::string_view outside,
                            std::string_view& problem) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const std::int64_t zero = std::clamp<std::int64_t>(0, least, most);
    problem = {};
    std::string_view whole = text ? std::string_view(text) : std::string_view();
    const size_t first = whole.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        problem = "is missing";
        return zero;
    }
    long long value = 0;
    if (string_to_number(whole, value)) {
        if (value >= least && value <= most) return value;
        problem = outside;
        return value < least ? least : most;
    }
    // A whole number past 64 bits lies past one end.
    whole = whole.substr(first, whole.find_last_not_of(blanks) - first + 1);
    const bool negative = whole.front() == '-';
    if (whole.front() == '-' || whole.front() == '+') whole.remove_prefix(1);
    if (!whole.empty() && whole.find_first_not_of("0123456789") == std::string_view::npos) {
        problem = outside;
        return negative ? least : most;
    }
    problem = "is no number";
    return zero;
}

// The kind of graphic a graphic frame shows, as messages name it.
const char* graphic_kind(const xml_node_t* frame) {
    for (const xml_node_t* graphic = frame->first_child; graphic; graphic = graphic->next_sibling) {
        if (!graphic->name || !name_is(local_name_of(graphic->name), "graphic")) continue;
        for (const xml_node_t* data = graphic->first_child; data; data = data->next_sibling) {
            if (!data->name || !name_is(local_name_of(data->name), "graphicData")) continue;
            const char* given = attr_by_local_name(data, "uri");
            const std::string_view uri = given ? given : "";
            if (uri.ends_with("/chart") || uri.find("chartex") != std::string_view::npos) return "chart";
            if (uri.find("timeslicer") != std::string_view::npos) return "timeline";
            if (uri.find("slicer") != std::string_view::npos) return "slicer";
            if (uri.ends_with("/diagram")) return "diagram";
        }
    }
    return "graphic frame";
}

// What an anchor (or an alternate-content choice in it) shows, as messages
// name it.
const char* object_of(const xml_node_t* anchor, int depth = 0) {
    for (const xml_node_t* child = anchor->first_child; child; child = child->next_sibling) {
        if (!child->name) continue;
        const char* name = local_name_of(child->name);
        if (name_is(name, "pic")) return "picture";
        if (name_is(name, "sp")) return "shape";
        if (name_is(name, "grpSp")) return "group of shapes";
        if (name_is(name, "cxnSp")) return "connector";
        if (name_is(name, "graphicFrame")) return graphic_kind(child);
        if (name_is(name, "contentPart")) return "content part";
        // An alternate-content block (around an anchor or inside one) shows
        // what its first choice shows.
        if (name_is(name, "AlternateContent") && depth < 4)
            for (const xml_node_t* choice = child->first_child; choice; choice = choice->next_sibling)
                if (choice->name) return object_of(choice, depth + 1);
        if ((name_is(name, "twoCellAnchor") || name_is(name, "oneCellAnchor") || name_is(name, "absoluteAnchor")) &&
            depth < 4)
            return object_of(child, depth + 1);
    }
    return "drawing object";
}

// The elements that place an anchor: 0 from, 1 to, 2 pos, 3 ext; -1 for any other.
int place_element(const char* local) {
    static constexpr std::array<const char*, 4> names{"from", "to", "pos", "ext"};
    for (size_t k = 0; k < names.size(); ++k)
        if (name_is(local, names[k])) return static_cast<int>(k);
    return -1;
}

// The placing elements an anchor of the kind holds, in their order.
std::vector<int> places_of(int kind) {
    if (kind == drawing_anchor_t::two_cell_anchor) return {0, 1};
    if (kind == drawing_anchor_t::one_cell_anchor) return {0, 3};
    return {2, 3};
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
    // The anchor's place is read when it closes, with the whole anchor at hand.
    if (kind_ == anchor_kind::picture_anchor && child_ && child_name_ == "pic") assign_pic(node);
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
    // A picture whose image is kept as read for its relationship's type (one
    // the tables do not list) is no picture the model can show: its anchor
    // is kept as read with it, as a chart's is.
    const xml_part_t& part = drawings_.get_part();
    if (kind_ == anchor_kind::picture_anchor && picture_seen_ && !working_id_.empty() &&
        !part.get_part_container().names_kept_part(working_id_, part.get_type_id())) {
        kept_cell_anchor_t place;
        place.kind = working_.kind;
        read_place__(anchor, place);
        const auto& r = place.region;
        switch (working_.kind) {
            case drawing_anchor_t::two_cell_anchor: working_.two_cell = r; break;
            case drawing_anchor_t::one_cell_anchor:
                working_.one_cell.row = r.from_row;
                working_.one_cell.col = r.from_col;
                working_.one_cell.row_offset = r.from_row_offset;
                working_.one_cell.col_offset = r.from_col_offset;
                working_.one_cell.width = pixels(place.ext_cx);
                working_.one_cell.height = pixels(place.ext_cy);
                break;
            default:
                working_.absolute_region.x = pixels(place.pos_x);
                working_.absolute_region.y = pixels(place.pos_y);
                working_.absolute_region.width = pixels(place.ext_cx);
                working_.absolute_region.height = pixels(place.ext_cy);
                working_.pos_x = place.pos_x;
                working_.pos_y = place.pos_y;
                break;
        }
        if (working_.kind != drawing_anchor_t::two_cell_anchor) {
            working_.ext_cx = place.ext_cx;
            working_.ext_cy = place.ext_cy;
        }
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

std::string assign_for_drawings_t::part_name__() const { return part_label(drawings_.get_part()); }

void assign_for_drawings_t::read_place__(const xml_node_t* anchor, kept_cell_anchor_t& place) const {
    using mta::image::max_coordinate;
    using mta::image::min_coordinate;
    const std::string object = object_of(anchor);
    const std::string_view full = anchor->name;
    place.prefix = std::string(full.substr(0, full.size() - std::strlen(local_name__(anchor))));
    const std::string& prefix = place.prefix;
    // The first of each placing element the anchor's kind has.
    std::array<const xml_node_t*, 4> found{};
    const std::vector<int> order = places_of(place.kind);
    for (const xml_node_t* child = anchor->first_child; child; child = child->next_sibling) {
        const int element = child->name ? place_element(local_name__(child)) : -1;
        if (element >= 0 && !found[static_cast<size_t>(element)] &&
            std::find(order.begin(), order.end(), element) != order.end())
            found[static_cast<size_t>(element)] = child;
    }
    const auto kept = [&object](std::int64_t value) {
        return "it is read as " + std::to_string(value) + "; the " + object + " is kept";
    };
    const auto tell = [&](const xml_node_t* node, const std::string& what) {
        add_msg((part_name__() + ", element " + node->name + ": " + what + ".").c_str());
    };

    // From and to: col, colOff, row, rowOff each (0-based cells).
    std::array<std::int64_t, 8> cells{};
    static constexpr std::array<const char*, 4> values{"col", "colOff", "row", "rowOff"};
    for (size_t m = 0; m < 2; ++m) {
        const xml_node_t* marker = found[m];
        if (!marker) continue;
        std::array<bool, 4> given{};
        for (const xml_node_t* v = marker->first_child; v; v = v->next_sibling) {
            size_t k = 0;
            while (k < values.size() && !(v->name && name_is(local_name__(v), values[k]))) ++k;
            if (k == values.size() || given[k]) continue;
            given[k] = true;
            const bool cell = k % 2 == 0;
            const std::int64_t most = k == 0 ? max_cols - 1 : k == 2 ? max_rows - 1 : max_coordinate;
            std::string_view problem;
            const std::int64_t value = bounded_number(v->value, cell ? 0 : min_coordinate, most,
                                                      cell ? "lies outside the sheet" : "is no coordinate of the drawing",
                                                      problem);
            cells[4 * m + k] = value;
            if (!problem.empty()) report_value__(v->name, "text", v->value ? v->value : "", problem, kept(value));
        }
        for (size_t k = 0; k < values.size(); ++k)
            if (!given[k]) tell(marker, "its " + prefix + values[k] + " is missing; " + kept(0));
    }
    const bool two_cells = place.kind == drawing_anchor_t::two_cell_anchor;
    if (place.kind != drawing_anchor_t::absolute_anchor) {
        const auto cell_of = [&cells](size_t m) {
            return to_a1(static_cast<int>(cells[4 * m + 2]) + 1, static_cast<int>(cells[4 * m]) + 1);
        };
        if (!found[0] && two_cells && found[1]) {
            std::copy(cells.begin() + 4, cells.end(), cells.begin());
            tell(anchor, "its " + prefix + "from is missing; the " + object + " is placed from the cell of its " +
                             prefix + "to, " + cell_of(0));
        } else if (found[0] && two_cells && !found[1]) {
            std::copy(cells.begin(), cells.begin() + 4, cells.begin() + 4);
            tell(anchor, "its " + prefix + "to is missing; the " + object + " ends at the cell of its " + prefix +
                             "from, " + cell_of(0));
        } else if (!found[0]) {
            tell(anchor, "its " + prefix + "from" + (two_cells ? " and " + prefix + "to are" : std::string(" is")) +
                             " missing; the " + object + " is placed at the cell A1");
        }
        auto& r = place.region;
        r.from_col = static_cast<int>(cells[0]) + 1;
        r.from_col_offset = cells[1];
        r.from_row = static_cast<int>(cells[2]) + 1;
        r.from_row_offset = cells[3];
        r.to_col = static_cast<int>(cells[4]) + 1;
        r.to_col_offset = cells[5];
        r.to_row = static_cast<int>(cells[6]) + 1;
        r.to_row_offset = cells[7];
    }

    // Position and extent, in EMU.
    const auto pair = [&](const xml_node_t* node, const char* first, const char* second, std::int64_t least,
                          std::int64_t& a, std::int64_t& b) {
        std::int64_t* out[2] = {&a, &b};
        const char* names[2] = {first, second};
        for (size_t k = 0; k < 2; ++k) {
            const char* text = attr_by_local_name(node, names[k]);
            std::string_view problem;
            *out[k] = bounded_number(text, least, max_coordinate, "is no coordinate of the drawing", problem);
            if (!problem.empty()) report_value__(node->name, names[k], text ? text : "", problem, kept(*out[k]));
        }
    };
    if (place.kind == drawing_anchor_t::absolute_anchor) {
        // A position before the sheet's top left corner lies outside it.
        if (found[2])
            pair(found[2], "x", "y", 0, place.pos_x, place.pos_y);
        else
            tell(anchor, "its " + prefix + "pos is missing; the " + object + " is placed at the sheet's top left corner");
    }
    if (place.kind == drawing_anchor_t::two_cell_anchor) return;
    if (!found[3]) {
        tell(anchor, "its " + prefix + "ext is missing; the " + object + " is read with no size");
        return;
    }
    if (object != "picture") {
        pair(found[3], "cx", "cy", 0, place.ext_cx, place.ext_cy);
        return;
    }
    // A picture's extent is both sides or none: one that cannot be read, or
    // a side of 0 beside one that is not, leaves the picture with no size
    // (the size of its image), as one without an extent.
    static constexpr std::array<const char*, 2> sides{"cx", "cy"};
    std::array<std::int64_t, 2> extent{};
    std::array<std::string_view, 2> problems;
    std::array<bool, 2> unread{};
    for (size_t k = 0; k < sides.size(); ++k) {
        extent[k] = bounded_number(attr_by_local_name(found[3], sides[k]), 0, max_coordinate,
                                   "is no coordinate of the drawing", problems[k]);
        unread[k] = problems[k] == "is missing" || problems[k] == "is no number";
    }
    bool sized = !unread[0] && !unread[1];
    // A side read as the nearest coordinate is told first, one that cannot
    // be read last: the message that stays says what became of the picture.
    for (const bool last : {false, true})
        for (size_t k = 0; k < sides.size(); ++k) {
            if (problems[k].empty() || unread[k] != last) continue;
            const char* text = attr_by_local_name(found[3], sides[k]);
            report_value__(found[3]->name, sides[k], text ? text : "", problems[k],
                           last ? "the " + object + " is read with no size" : kept(extent[k]));
        }
    if (sized && (extent[0] == 0) != (extent[1] == 0)) {
        sized = false;
        tell(found[3], "its cx " + std::to_string(extent[0]) + " and cy " + std::to_string(extent[1]) +
                           " give no size; the " + object + " is read with no size");
    }
    place.ext_cx = sized ? extent[0] : 0;
    place.ext_cy = sized ? extent[1] : 0;
}

void assign_for_drawings_t::keep_anchor__(const xml_node_t* anchor) {
    kept_anchor_t kept;
    kept.order = working_.order;
    // An alternate-content block at the top shows what its first choice shows.
    kept.object = name_is(local_name__(anchor), "AlternateContent") && anchor->first_child
                      ? object_of(anchor->first_child)
                      : object_of(anchor);
    kept.xml = keep__(anchor, false, &kept.cells);
    drawings_.add_kept_anchor(std::move(kept));
}

kept_xml_t assign_for_drawings_t::keep__(const xml_node_t* top, bool picture, std::vector<kept_cell_anchor_t>* places) {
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

    // The anchors open around the element: the node, its index into
    // `places`, and how many of its placing elements are written.
    struct open_anchor_t {
        const xml_node_t* node;
        int index;
        size_t placed;
    };
    std::vector<open_anchor_t> open_anchors;
    // Writes the placing elements of the innermost anchor up to `upto` of
    // its order (all when past the end), each as a hole the anchor's place fills.
    auto write_places = [&](size_t upto) {
        open_anchor_t& open = open_anchors.back();
        const std::vector<int> order = places_of((*places)[static_cast<size_t>(open.index)].kind);
        for (; open.placed < order.size() && open.placed <= upto; ++open.placed) {
            hole_t hole;
            hole.kind = hole_t::place;
            hole.anchor = open.index;
            hole.field = order[open.placed];
            cut(std::move(hole));
        }
    };
    // Whether the node is a placing element of the innermost anchor, which
    // its place writes; before the anchor's first other child, the placing
    // elements it lacks are written.
    auto placed_by_anchor = [&](const xml_node_t* node) {
        if (open_anchors.empty() || node->parent != open_anchors.back().node) return false;
        const int element = node->name && node->type != 2 && node->type != 3 ? place_element(local_name__(node)) : -1;
        const std::vector<int> order = places_of((*places)[static_cast<size_t>(open_anchors.back().index)].kind);
        const auto at = std::find(order.begin(), order.end(), element);
        if (at == order.end()) {
            write_places(order.size());
            return false;
        }
        // A placing element repeated, or after a later one, is written once.
        write_places(static_cast<size_t>(at - order.begin()));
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
        const char* local = local_name__(node);
        // A hyperlink of a shape or a picture is an element that can go alone.
        if (name_is(local, "hlinkClick") || name_is(local, "hlinkHover")) {
            hole_t hole;
            hole.kind = hole_t::optional_begin;
            cut(std::move(hole));
        }
        w.label(node->name);
        if (node == top) {
            for (const auto& [name, value] : inherited) {
                bool own = false;
                for (const node_attr_t* a : attributes) own = own || name == a->name;
                if (!own) w.attr(name, value);
            }
        }
        const bool anchor = name_is(local, "twoCellAnchor") || name_is(local, "oneCellAnchor") ||
                            name_is(local, "absoluteAnchor");
        if (places && anchor && node->first_child) {
            kept_cell_anchor_t place;
            if (name_is(local, "oneCellAnchor")) {
                place.kind = drawing_anchor_t::one_cell_anchor;
            } else if (name_is(local, "absoluteAnchor")) {
                place.kind = drawing_anchor_t::absolute_anchor;
            } else if (const char* edit_as = attr_by_local_name(node, "editAs")) {
                using mta::image::edit_as_enum;
                if (name_is(edit_as, "oneCell"))
                    place.edit_as = static_cast<int>(edit_as_enum::oneCell);
                else if (name_is(edit_as, "absolute"))
                    place.edit_as = static_cast<int>(edit_as_enum::absolute);
            }
            read_place__(node, place);
            places->push_back(std::move(place));
            open_anchors.push_back({node, static_cast<int>(places->size()) - 1, 0});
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
        if (text) w.value(node->value);
        return true;
    };
    std::vector<bool> has_end_tag;
    auto finish = [&](const xml_node_t* node) {
        if (!open_anchors.empty() && open_anchors.back().node == node) {
            write_places(SIZE_MAX);
            open_anchors.pop_back();
        }
        if (has_end_tag.back()) w.close(node->name);
        has_end_tag.pop_back();
        scope.resize(marks.back());
        marks.pop_back();
        if (node->name && node->type != 2 && node->type != 3 &&
            (name_is(local_name__(node), "hlinkClick") || name_is(local_name__(node), "hlinkHover"))) {
            hole_t hole;
            hole.kind = hole_t::optional_end;
            cut(std::move(hole));
        }
    };

    // A walk without recursion: kept content may nest deeply. The placing
    // elements of an anchor are left out here: its place writes them.
    const xml_node_t* node = top;
    for (;;) {
        if (node == top || !placed_by_anchor(node)) {
            has_end_tag.push_back(open(node));
            if (node->first_child) {
                node = node->first_child;
                continue;
            }
            finish(node);
        }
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
