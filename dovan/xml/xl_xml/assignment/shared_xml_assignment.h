// The base of every part reader, with the element readers that several parts
// share (colours, icon sets, run properties, anchors).
//
// A part's component creates its reader on the part's first node and hands it
// every node. An element with child elements reaches the reader twice: after
// its start tag (status 2, not closed) and after its end tag (closed, with the
// status the first answer left). An element without child elements reaches it
// once, closed, status 2, its text complete. Readers answer done for what they
// take and skipped for what they do not know; a value that does not convert
// throws, and the parser turns the exception into the load's parsing error.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "common/include/attr_lookup.h"
#include "common/source/xml/sxml_parser.h"
#include "dovan/xml/xl_xml/enums/sheet_enums.h"

namespace kiv {

struct color_t;
struct icon_set;

namespace mta {
struct font_t;
struct Anchor;
}  // namespace mta

using xml::sxml::status_t;
using xml::sxml::xml_node_t;

// True for "1" or for "true" in any letter case; false for anything else and for
// null. With `trim`, white space (tab, LF, VT, FF, CR, blank) is removed at both
// ends first.
bool string_to_boolean(const char* text, bool trim);

class shared_xml_assignment {
public:
    virtual ~shared_xml_assignment();

    // Nodes from the node up to the top, itself included: the part's root element
    // has level 1, its children level 2.
    int node_level(const xml_node_t* node) const;
    // The node's ancestor (or the node) at `level`; null when the node lies higher
    // or the level is 0 or less.
    const xml_node_t* parent_level(const xml_node_t* node, int level) const;
    // Position of `text` among the whole entries of a comma-separated list (no
    // "___" prefixes), or -1.
    int enum_value_pos(const char* text, const char* list) const;
    // The algorithm of a hash algorithm name as the protection elements spell it
    // ("SHA-512" gives SHA512); throws std::runtime_error "Enumeration subscript
    // out of bounds: -1\"" for a name not in that list.
    mta::algorithm_name_enum hash_algorithm_value(const char* text) const;

    // A colour element of any name (color, fgColor, tabColor, ...): resets the
    // record, then reads auto, indexed, rgb, theme and tint; theme wins over rgb.
    status_t assign_element_color(const xml_node_t* node, color_t& color) const;
    // The iconSet element: iconSet, percent, reverse and showValue when present.
    status_t assign_element_iconSet(const xml_node_t* node, icon_set& icons) const;
    // One child of a run's rPr element into the run's font; skipped for a name it
    // does not know. A missing "val" of sz, charset, family or vertAlign throws
    // std::invalid_argument "failed to convert string to number(empty string).".
    status_t assignment_richtext_rPr(const xml_node_t* node, mta::font_t& font) const;
    // The anchor element of an embedded object or a node below it; position
    // elements are matched without their namespace prefix.
    status_t assign_element_anchor(const xml_node_t* node, mta::Anchor& anchor) const;

protected:
    // One font property element into `font` (the run properties and the styles
    // part's fonts share it); `name_element` names the element holding the font
    // name ("rFont" in runs, "name" in the styles part). Skipped for other names.
    status_t assign_font_property__(const xml_node_t* node, mta::font_t& font, const char* name_element) const;
    // Whether this visit is the element's first (its status is still 2).
    static bool first_visit__(const xml_node_t* node) { return node->status == uint32_t(status_t::skipped); }
    // The element name without its namespace prefix.
    static const char* local_name__(const xml_node_t* node);
};

// The values of the attributes `names` of `node`, null where absent.
template <std::size_t N>
std::array<const char*, N> read_attrs(const xml_node_t* node, const std::array<const char*, N>& names) {
    std::array<const char*, N> values = names;
    get_attr_value(values.data(), N, node ? node->attributes : nullptr);
    return values;
}

// The number in an attribute value (white space trimmed, one leading "+"
// allowed); a null value throws std::invalid_argument "failed to convert string
// to number(empty string).", a malformed one "failed to convert string to
// number: <text>".
template <typename T>
T attr_number(const char* value);

// An attribute's text as an escaped string decoded (_xHHHH_ sequences), empty
// for null; throws std::runtime_error for text that is not UTF-8.
std::string attr_text(const char* value);

}  // namespace kiv
