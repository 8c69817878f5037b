// Pieces that several part writers share: number texts, colours and the font
// property elements of fonts and rich-text runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/include/coord.h"
#include "dovan/parts/relationship_references.h"

namespace kiv {

struct color_t;
class xml_part_t;

namespace mta {
struct font_t;
namespace utils {
class cell_comment;
}
}  // namespace mta

namespace xml {
class xml_writer;
}

// The namespaces the part writers declare.
inline constexpr std::string_view spreadsheetml_namespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view relationships_namespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view markup_compatibility_namespace =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr std::string_view x14ac_namespace = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac";
inline constexpr std::string_view x15_namespace = "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main";

// The prefixes the worksheet and workbook writers bind on the part's root,
// where the elements they keep as read are written.
inline constexpr namespace_binding_t worksheet_root_bindings[] = {
    {"", spreadsheetml_namespace},
    {"r", relationships_namespace},
    {"mc", markup_compatibility_namespace},
    {"x14ac", x14ac_namespace}};
inline constexpr namespace_binding_t workbook_root_bindings[] = {
    {"", spreadsheetml_namespace},
    {"r", relationships_namespace},
    {"x15", x15_namespace},
    {"mc", markup_compatibility_namespace}};

// Writes elements kept as read, whose relationship ids name relationships
// of `owner`: as they are, or without the elements that name one the part
// lost in this save (xml_part_t::lost_relationship). `outer` binds the
// prefixes where they are written.
void write_kept_xml(xml::xml_writer& w, std::string_view text, const xml_part_t& owner,
                    std::span<const namespace_binding_t> outer);

// The XML declaration every part that has one begins with.
void write_xml_declaration(xml::xml_writer& w);

// Whether a text begins or ends with white space (blank, tab, line end),
// which readers keep only under xml:space="preserve".
bool needs_space_preserve(std::string_view text);

// The shortest text that reads back as the same double: "0.1", "2",
// "1e-07", "1.23456789". Every double of a part is written this way, so that a
// value read from a file is written back as it was and round numbers stay round.
std::string double_text(double x);
// The low 32 bits of an ARGB value as eight capital hexadecimal digits.
std::string argb_text(uint64_t argb);

// A colour element `name` with "auto", "indexed", "theme", "rgb" and "tint", each
// only when set; nothing for a colour with no part set.
void write_full_color(xml::xml_writer& w, std::string_view name, const color_t& color);

// The property elements of a font or a run, each only when it differs from the
// default: sz, color, the name (element `name_element`: "name" in the styles
// part, "rFont" in runs), family, charset, condense, extend, outline, shadow,
// strike, b, i, u, vertAlign, scheme.
// With `comment_form`, as the comments part writes them: the size in fixed
// notation without trailing zeros ("10.5", never an exponent) and bold as a
// bare <b/>.
void write_font_properties(xml::xml_writer& w, const mta::font_t& font, std::string_view name_element,
                           bool comment_form = false);

}  // namespace kiv

namespace kiv {

// The commented cells of a sheet in row order, then column order: the order
// the comments and their notes are written in.
std::vector<coord_t> sorted_comment_cells(const mta::utils::cell_comment& comments);

}  // namespace kiv
