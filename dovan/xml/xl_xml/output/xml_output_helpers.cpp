/*
 * Turns numbers, colours and font records into XML written through a writer that the caller
 * supplies. No state is kept between calls, so the output follows the order of the calls. An
 * element with attributes is built in a fixed sequence: its label, then its attributes, then
 * self_close. Font output takes its colour and its single-value elements from the local helpers,
 * and numbers become text before they reach the writer.
 */
#include "dovan/xml/xl_xml/output/xml_output_helpers.h"

#include <algorithm>
#include <charconv>
#include <tuple>

#include "common/include/convert.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/parts/part.h"
#include "mta/table/style/style_enums.h"
#include "mta/table/style/records/font.h"
#include "mta/table/utils/comment/cell_comment.h"

namespace kiv {

void write_xml_declaration(xml::xml_writer& w) {
    // The label carries both question marks because the declaration goes through the calls for an
    // ordinary tag. It takes close rather than self_close, as it must not end in a slash.
    w.label("?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?");
    w.close();
}

void write_kept_xml(xml::xml_writer& w, std::string_view text, const xml_part_t& owner,
                    std::span<const namespace_binding_t> outer) {
    // The text is searched for references only when the owner has lost relationships. When that
    // yields no mended text, control falls through and the original is written.
    if (owner.loses_relationships())
        if (const std::optional<std::string> mended = drop_kept_relationship_references(
                text, outer, [&owner](std::string_view id) { return owner.lost_relationship(id); })) {
            w.text(*mended);
            return;
        }
    w.text(text);
}

bool needs_space_preserve(std::string_view text) {
    const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // The emptiness test must come first, since front and back are undefined on an empty view. "
    // a" gives true, "a b" gives false.
    return !text.empty() && (white(text.front()) || white(text.back()));
}

std::string double_text(double x) {
    // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so
    // the conversion fits without an error check.
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, x);
    return std::string(buffer, r.ptr);
}

std::string argb_text(uint64_t argb) {
    char text[8];
    RGB2String(text, static_cast<unsigned long>(argb));
    // The array has no room for a terminator, so the length is passed explicitly.
    return std::string(text, 8);
}

void write_full_color(xml::xml_writer& w, std::string_view name, const color_t& color) {
    if (color.is_none()) return;
    w.label(name);
    if (color.auto_) w.attr("auto", "1");
    if (color.has_indexed()) w.attr("indexed", std::to_string(color.indexed));
    if (color.has_theme()) w.attr("theme", std::to_string(color.theme));
    if (color.has_rgb()) w.attr("rgb", argb_text(color.rgb));
    if (color.tint != 0.0) w.attr("tint", double_text(color.tint));
    w.self_close();
}

namespace {

// The colour of a font or run: "indexed" alone when set, else the other parts.
void write_font_color(xml::xml_writer& w, const color_t& c) {
    // This test precedes the others, so an indexed colour drops its auto, theme, rgb and tint
    // here, whereas write_full_color writes them side by side.
    if (c.has_indexed()) {
        w.label("color");
        w.attr("indexed", std::to_string(c.indexed));
        w.self_close();
        return;
    }
    if (c.is_none()) return;
    w.label("color");
    if (c.auto_) w.attr("auto", "1");
    // An rgb value displaces the theme: a colour with theme 4, an rgb and a tint is written with
    // rgb and tint only.
    if (c.has_theme() && !c.has_rgb()) w.attr("theme", std::to_string(c.theme));
    if (c.has_rgb()) w.attr("rgb", argb_text(c.rgb));
    if (c.tint != 0.0) w.attr("tint", double_text(c.tint));
    w.self_close();
}

void write_val(xml::xml_writer& w, std::string_view element, std::string_view value) {
    w.label(element);
    w.attr("val", value);
    w.self_close();
}

// The shortest fixed-notation text that reads back as the same double.
std::string fixed_text(double x) {
    // Fixed notation spells out every digit, so 1e300 needs 301 characters.
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : double_text(x);
}

}  // namespace

void write_font_properties(xml::xml_writer& w, const mta::font_t& f, std::string_view name_element,
                           bool comment_form) {
    // A property given as off (a differential format's) is written with its off value.
    const uint16_t off = f.given_off();
    const auto given = [off](uint16_t mark) { return (off & mark) != 0; };
    using F = mta::font_t;
    // Size, colour and name are not checked against the off marks: a zero size or an empty name is
    // simply left out.
    if (f.sz != 0.0) write_val(w, "sz", comment_form ? fixed_text(f.sz) : double_text(f.sz));
    write_font_color(w, f.color);
    if (!f.name.empty()) {
        w.label(name_element);
        w.xstring_attr("val", f.name);
        w.self_close();
    }
    // Family 0 is left out unless its mark is set, which yields val="0".
    if (f.family || given(F::given_family)) write_val(w, "family", std::to_string(f.family));
    if (f.charset || given(F::given_charset)) write_val(w, "charset", std::to_string(f.charset));
    // The array order is the order of the elements in the output.
    const std::tuple<std::string_view, bool, uint16_t> flags[] = {
        {"condense", f.condense, F::given_condense}, {"extend", f.extend, F::given_extend},
        {"outline", f.outline, F::given_outline},    {"shadow", f.shadow, F::given_shadow},
        {"strike", f.strike, F::given_strike},       {"b", f.b, F::given_b},
        {"i", f.i, F::given_i}};
    for (const auto& [element, on, mark] : flags) {
        if (!on && !given(mark)) continue;
        // Only bold that is on becomes bare, because an element without val means true. Bold given
        // as off still needs val="0".
        if (comment_form && on && element == "b") {
            w.label("b");
            w.self_close();
        } else {
            write_val(w, element, on ? "1" : "0");
        }
    }
    if (f.underline || given(F::given_underline))
        write_val(w, "u", enum_value_name(mta::ENUM_NAMES_OF_underline_enum, f.underline));
    if (f.vertAlign || given(F::given_vert_align))
        write_val(w, "vertAlign", enum_value_name(mta::ENUM_NAMES_OF_v_align_run_enum, f.vertAlign));
    if (f.scheme || given(F::given_scheme))
        write_val(w, "scheme", enum_value_name(mta::ENUM_NAMES_OF_font_scheme_enum, f.scheme));
}

std::vector<coord_t> sorted_comment_cells(const mta::utils::cell_comment& comments) {
    std::vector<coord_t> cells = comments.get_comment_coords();
    // Row decides first, so row 1, column 3 precedes row 2, column 1.
    std::sort(cells.begin(), cells.end(),
              [](const coord_t& a, const coord_t& b) { return std::tie(a.row, a.col) < std::tie(b.row, b.col); });
    return cells;
}

}  // namespace kiv
