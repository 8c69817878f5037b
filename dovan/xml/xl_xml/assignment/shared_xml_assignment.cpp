#include "dovan/xml/xl_xml/assignment/shared_xml_assignment.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "common/include/a1_text.h"
#include "common/include/ascii.h"
#include "common/include/convert.h"
#include "common/include/errors.h"
#include "common/source/xml/xml_text.h"
#include "dovan/xml/xl_xml/assignment/element_records.h"
#include "dovan/xml/xl_xml/enums/sheet_enums.h"
#include "mta/table/style/records/color.h"
#include "mta/table/style/records/font.h"
#include "mta/table/style/style_enums.h"

namespace kiv {

namespace {

[[noreturn]] void throw_empty_number(const xml_value& value) {
    throw value_error(value, "is missing", "failed to convert string to number(empty string).");
}

[[noreturn]] void throw_not_a_number(const xml_value& value, std::string_view problem) {
    throw value_error(value, std::string(problem), "failed to convert string to number: " + std::string(value.text));
}

// What is wrong with a text that does not read as a number of T, as messages
// word it.
template <typename T>
std::string_view number_problem(const char* text) {
    const std::optional<double> x = to_number_or_none<double>(text, true);
    if (!x) {
        // Past the largest double, or no number at all.
        const std::string_view t(text);
        const bool digits = t.find_first_of("0123456789") != std::string_view::npos &&
                            t.find_first_not_of("0123456789+-.eE \t\r\n") == std::string_view::npos;
        return digits ? "lies outside the range the attribute allows" : "is no number";
    }
    if (!std::isfinite(*x)) return "is no finite number";
    if (std::is_integral_v<T> && *x != std::floor(*x)) return "is no whole number";
    return "lies outside the range the attribute allows";
}

// How a font property element's "val" is read.
enum class font_val_enum {
    flag,       // boolean; true when absent
    charset,    // int; required
    family,     // int within font_family_enum; required
    size,       // double; required
    underline,  // underline_enum name; "single" when absent
    vert_align, // v_align_run_enum name; required
    scheme,     // font_scheme_enum name; unchanged when absent
    color,      // the colour element
};

struct font_property {
    const char* element;
    font_val_enum kind;
    bool mta::font_t::*flag;
    uint16_t given;  // the font's mark of the property; 0 for none
};

constexpr std::array<font_property, 14> font_properties{{
    {"b", font_val_enum::flag, &mta::font_t::b, mta::font_t::given_b},
    {"i", font_val_enum::flag, &mta::font_t::i, mta::font_t::given_i},
    {"strike", font_val_enum::flag, &mta::font_t::strike, mta::font_t::given_strike},
    {"outline", font_val_enum::flag, &mta::font_t::outline, mta::font_t::given_outline},
    {"shadow", font_val_enum::flag, &mta::font_t::shadow, mta::font_t::given_shadow},
    {"condense", font_val_enum::flag, &mta::font_t::condense, mta::font_t::given_condense},
    {"extend", font_val_enum::flag, &mta::font_t::extend, mta::font_t::given_extend},
    {"charset", font_val_enum::charset, nullptr, mta::font_t::given_charset},
    {"family", font_val_enum::family, nullptr, mta::font_t::given_family},
    {"sz", font_val_enum::size, nullptr, 0},
    {"u", font_val_enum::underline, nullptr, mta::font_t::given_underline},
    {"vertAlign", font_val_enum::vert_align, nullptr, mta::font_t::given_vert_align},
    {"scheme", font_val_enum::scheme, nullptr, mta::font_t::given_scheme},
    {"color", font_val_enum::color, nullptr, 0},
}};

}  // namespace

std::string quoted_value(const char* value) {
    constexpr size_t shown = 64;  // bytes of a long value a message shows
    const std::string_view text = value ? std::string_view(value) : std::string_view();
    if (text.size() <= shown + 16) return std::string(text);
    // Cut before a UTF-8 continuation byte, never inside a character.
    size_t cut = shown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "\u2026 (" + std::to_string(text.size()) + " bytes)";
}

bool string_to_boolean(const char* text, bool trim) {
    if (!text) return false;
    std::string_view v(text);
    if (trim) {
        while (!v.empty() && is_c_space(v.front())) v.remove_prefix(1);
        while (!v.empty() && is_c_space(v.back())) v.remove_suffix(1);
    }
    if (v == "1") return true;
    if (v.size() != 4) return false;
    static constexpr char lower[] = "true";
    for (size_t k = 0; k < 4; ++k)
        if ((v[k] | 0x20) != lower[k]) return false;
    return true;
}

template <typename T>
std::optional<T> read_attr_number(const char* value, std::string_view* problem) {
    std::optional<T> number;
    if (value) number = to_number_or_none<T>(value, true);
    if constexpr (std::is_floating_point_v<T>) {
        if (number && !std::isfinite(*number)) number.reset();
    }
    if (!number && problem) *problem = value ? number_problem<T>(value) : std::string_view("is missing");
    return number;
}

template <typename T>
T attr_number(const xml_value& value) {
    std::string_view problem;
    if (const std::optional<T> number = read_attr_number<T>(value.text, &problem)) return *number;
    if (!value.text) throw_empty_number(value);
    throw_not_a_number(value, problem);
}

template std::optional<unsigned char> read_attr_number<unsigned char>(const char*, std::string_view*);
template std::optional<unsigned short> read_attr_number<unsigned short>(const char*, std::string_view*);
template std::optional<int> read_attr_number<int>(const char*, std::string_view*);
template std::optional<long> read_attr_number<long>(const char*, std::string_view*);
template std::optional<unsigned long> read_attr_number<unsigned long>(const char*, std::string_view*);
template std::optional<double> read_attr_number<double>(const char*, std::string_view*);
template unsigned char attr_number<unsigned char>(const xml_value&);
template unsigned short attr_number<unsigned short>(const xml_value&);
template int attr_number<int>(const xml_value&);
template long attr_number<long>(const xml_value&);
template unsigned long attr_number<unsigned long>(const xml_value&);
template double attr_number<double>(const xml_value&);

std::optional<uint32_t> read_argb(const char* value) {
    const std::string_view text = value ? std::string_view(value) : std::string_view();
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    uint32_t argb = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9' ? c - '0'
                          : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                                   : -1;
        if (digit < 0) return std::nullopt;
        argb = argb << 4 | uint32_t(digit);
    }
    return text.size() == 6 ? argb | 0xFF000000u : argb;
}

std::string_view colour_value_problem(const char* value) {
    const std::string_view text = value ? std::string_view(value) : std::string_view();
    const bool hex = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
    });
    // One to five digits ("0", "FF") are what some writers give for no colour.
    if (hex && !text.empty() && text.size() < 6) return "is too short to be a colour";
    return "is not 6 or 8 hexadecimal digits";
}

std::string attr_text(const char* value) { return value ? xml::xstring_decode(value) : std::string(); }

bool holds_unread_choice(const xml_node_t* element) {
    // A walk without recursion: the tree may nest deeply.
    const xml_node_t* node = element ? element->first_child : nullptr;
    while (node) {
        if (node->alternate & xml::sxml::alternate_unread) return true;
        if (node->first_child) {
            node = node->first_child;
            continue;
        }
        while (node != element && !node->next_sibling) node = node->parent;
        node = node == element ? nullptr : node->next_sibling;
    }
    return false;
}

shared_xml_assignment::~shared_xml_assignment() = default;

status_t shared_xml_assignment::read_again__(const xml_node_t* node, const value_error& e, size_t left_out_before) {
    // Values the reading leaves out before a conversion throws are left out
    // again when the node is read again: counted once.
    const auto leave_out = [this](const value_error& error, size_t before) {
        m_left_out = before;
        if (before == 0) m_first_left_out.clear(), m_left_out_told = 0;
        leave_out_value__(error);
    };
    leave_out(e, left_out_before);
    for (;;) {
        const size_t before = m_left_out;
        try {
            const status_t status = assign_node__(node);
            if (node->type == 0 && node->closed && !node->parent) report_left_out__();
            return status;
        } catch (const value_error& again) {
            leave_out(again, before);
        }
    }
}

int shared_xml_assignment::node_level(const xml_node_t* node) const {
    if (!node) return 0;
    // The parser gives every linked node its depth; a node it never linked
    // (a comment, a declaration) stands alone.
    // The markup-compatibility wrappers above it do not count.
    return node->depth ? int(node->depth) - int(node->wrappers) : 1;
}

const xml_node_t* shared_xml_assignment::parent_level(const xml_node_t* node, int level) const {
    if (level <= 0 || !node) return nullptr;
    const int own = node_level(node);
    if (own < level) return nullptr;
    if (own == level) return node;
    // The dispatch keys, levels 1 and 2, are one step away whatever the depth.
    if (level == 2 && node->top) return node->top;
    if (level == 1 && node->top) return node->top->parent;
    for (int steps = own - level; steps > 0;) {
        node = node->parent;
        if (!(node->alternate & xml::sxml::alternate_wrapper)) --steps;
    }
    return node;
}

int shared_xml_assignment::enum_value_pos(const char* text, const char* list) const {
    return get_enum_value_position(list, text);
}

mta::algorithm_name_enum shared_xml_assignment::hash_algorithm_value(const xml_value& value) const {
    const int position = enum_value_pos(value.text, mta::HASH_ALGORITHM_NAMES);
    if (position < 0)
        throw value_error(value, unknown_name_problem, "Enumeration subscript out of bounds: -1\"");
    return mta::get_algorithm_name_enum_value(position + 1);
}

std::optional<long> read_attr_unsigned(const char* value, std::string_view* problem) {
    const std::optional<unsigned long> number = read_attr_number<unsigned long>(value, problem);
    if (!number) return std::nullopt;
    if (*number > 0xFFFFFFFFul) {
        if (problem) *problem = "lies outside the range the attribute allows";
        return std::nullopt;
    }
    return long(*number);
}

long attr_unsigned(const xml_value& value) {
    std::string_view problem;
    if (const std::optional<long> number = read_attr_unsigned(value.text, &problem)) return *number;
    if (!value.text) throw_empty_number(value);
    throw_not_a_number(value, problem);
}

std::optional<int> read_attr_index(const char* value, std::string_view* problem) {
    const std::optional<long> number = read_attr_unsigned(value, problem);
    if (!number) return std::nullopt;
    return *number > INT_MAX ? INT_MAX : int(*number);
}

int attr_index(const xml_value& value) {
    const long number = attr_unsigned(value);
    return number > INT_MAX ? INT_MAX : int(number);
}

int attr_number_within(const xml_value& value, int least, int most) {
    const int number = attr_number<int>(value);
    if (number < least || number > most)
        throw value_error(value, "lies outside the range the attribute allows",
                          "Enumeration subscript out of bounds: " + std::to_string(number) + "\"");
    return number;
}

const char* shared_xml_assignment::local_name__(const xml_node_t* node) { return local_name_of(node->name); }

const xml_node_t* shared_xml_assignment::near_named__(const xml_node_t* node, const char* name, int steps) {
    for (; node && steps >= 0; node = node->parent, --steps)
        if (name_is(node->name, name) || name_is(local_name__(node), name)) return node;
    return nullptr;
}

void shared_xml_assignment::report_value__(const char* element, const char* attribute, const char* value,
                                           std::string_view problem, std::string_view reading,
                                           std::string_view where) const {
    std::string message = part_name__();
    if (message.empty()) message = "A part";
    message += ", element ";
    message += element ? element : "";
    message += where;
    message += ": the ";
    message += attribute;
    message += " \"";
    message += quoted_value(value);
    message += "\" ";
    message += problem;
    message += "; ";
    message += reading;
    message += '.';
    runtime_message::get().add_msg(message);
}

void shared_xml_assignment::leave_out_value__(const value_error& e) const {
    // The conversion names the value it was given: an attribute of an
    // element of the part, or an element's text. The tree is the reader's
    // own copy of the part; what is taken out of it is read as absent.
    const xml_value& value = e.source;
    auto* element = const_cast<xml_node_t*>(value.element);
    if (!element || !value.text) throw;
    if (!value.attribute) {
        // The element's text goes; the element stays, as one without text.
        if (element->value != value.text) throw;
        element->value = nullptr;
        left_out__(element->name, "text", value.text, e.problem, "it is left out");
        return;
    }
    xml::sxml::node_attr_t** link = &element->attributes;
    while (*link && *link != value.attribute) link = &(*link)->next;
    // Already taken out: the reader passed a value it read before.
    if (!*link) throw;
    *link = value.attribute->next;
    left_out__(element->name, value.attribute->name, value.attribute->value, e.problem, "it is left out");
}

void shared_xml_assignment::left_out__(const char* element, const char* attribute, const char* value,
                                       std::string_view problem, std::string_view reading,
                                       std::string_view where) const {
    report_value__(element, attribute, value, problem, reading, where);
    if (m_left_out++ == 0) {
        m_first_left_out = runtime_message::get().text();
        m_left_out_told = 1;
    }
}

bool shared_xml_assignment::read_range__(const xml_node_t* node, const char* attribute, const char* value,
                                         range_t& range, std::string_view reading) const {
    if (value && read_sheet_area(value, range)) return true;
    left_out__(node->name, attribute, value, value ? "names no range of the sheet" : "is missing", reading);
    return false;
}

void shared_xml_assignment::report_left_out__() const {
    // One message for them all: the first value, and how many came after it.
    if (m_left_out <= m_left_out_told) return;
    m_left_out_told = m_left_out;
    std::string message = m_first_left_out + " It is the first of " + std::to_string(m_left_out) +
                          " values of the part that cannot be read and are left out.";
    runtime_message::get().add_msg(message);
}

status_t shared_xml_assignment::assign_element_color(const xml_node_t* node, color_t& color) const {
    static constexpr std::array<const char*, 5> names{"auto", "indexed", "rgb", "theme", "tint"};
    const auto v = read_attrs(node, names);
    color = color_t{};
    if (v[0]) color.auto_ = string_to_boolean(v[0], false);
    // A part the element gives counts also when its value is 0.
    if (v[1]) color.set_indexed(attr_number<unsigned short>(v[1]));
    // An rgb value that is not one leaves only that part out.
    if (v[2]) {
        if (const std::optional<uint32_t> argb = read_argb(v[2]))
            color.set_rgb(*argb);
        else
            report_value__(node->name, "rgb", v[2], colour_value_problem(v[2]), "it is read as no colour");
    }
    if (v[3]) color.set_theme(attr_number<unsigned short>(v[3]));
    if (v[4]) color.tint = attr_number<double>(v[4]);
    return status_t::done;
}

status_t shared_xml_assignment::assign_element_iconSet(const xml_node_t* node, icon_set& icons) const {
    static constexpr std::array<const char*, 4> names{"iconSet", "percent", "reverse", "showValue"};
    const auto v = read_attrs(node, names);
    if (v[0]) icons.iconSet = mta::get_icon_set_type_enum_value(v[0]);
    if (v[1]) icons.percent = string_to_boolean(v[1], false);
    if (v[2]) icons.reverse = string_to_boolean(v[2], false);
    if (v[3]) icons.showValue = string_to_boolean(v[3], false);
    return status_t::done;
}

status_t shared_xml_assignment::assignment_richtext_rPr(const xml_node_t* node, mta::font_t& font) const {
    return assign_font_property__(node, font, "rFont");
}

status_t shared_xml_assignment::assign_font_property__(const xml_node_t* node, mta::font_t& font,
                                                       const char* name_element, bool mark_given) const {
    // Other programs may write the elements with a prefix.
    const char* local = local_name__(node);
    if (name_is(local, name_element)) {
        if (const char* v = get_attr_value("val", node->attributes)) font.name = attr_text(v);
        return status_t::done;
    }
    const font_property* property = nullptr;
    for (const font_property& p : font_properties)
        if (name_is(local, p.element)) property = &p;
    if (!property) return status_t::skipped;
    const xml_value v = attribute_of(node, "val");
    // The charset, family, sz and vertAlign elements need their "val" (one
    // the library cannot use has been left out of the element): without it
    // they say nothing. A scheme element without "val" gives nothing either.
    const bool needs_val = property->kind != font_val_enum::flag && property->kind != font_val_enum::underline &&
                           property->kind != font_val_enum::color;
    if (!v && needs_val) return status_t::done;
    switch (property->kind) {
    case font_val_enum::flag: font.*(property->flag) = v ? string_to_boolean(v, false) : true; break;
    case font_val_enum::charset: font.charset = attr_number<int>(v); break;
    case font_val_enum::family:
        font.family = attr_number_within(v, 0, int(mta::ENUM_NAMES_OF_font_family_enum.size()) - 1);
        break;
    case font_val_enum::size: font.sz = attr_number<double>(v); break;
    case font_val_enum::underline: font.underline = v ? int(mta::get_underline_enum_value(v)) : 1; break;
    case font_val_enum::vert_align: font.vertAlign = int(mta::get_v_align_run_enum_value(v)); break;
    case font_val_enum::scheme:
        if (v) font.scheme = int(mta::get_font_scheme_enum_value(v));
        break;
    case font_val_enum::color: return assign_element_color(node, font.color);
    }
    // Marked once the value is read: one that cannot be used gives nothing.
    if (mark_given) font.given = uint16_t(font.given | property->given);
    return status_t::done;
}

bool shared_xml_assignment::assign_element_anchor(const xml_node_t* node, mta::Anchor& anchor,
                                                  std::string_view reading) const {
    const char* name = local_name__(node);
    if (name_is(name, "anchor")) {
        static constexpr std::array<const char*, 3> names{"moveWithCells", "sizeWithCells", "order"};
        const auto v = read_attrs(node, names);
        if (v[0]) anchor.moveWithCells = string_to_boolean(v[0], false);
        if (v[1]) anchor.sizeWithCells = string_to_boolean(v[1], false);
        if (v[2]) anchor.order = attr_number<int>(v[2]);
        return true;
    }
    const bool col = name_is(name, "col"), row = name_is(name, "row");
    const bool col_off = name_is(name, "colOff"), row_off = name_is(name, "rowOff");
    if (!(col || row || col_off || row_off)) return true;
    const char* corner = node->parent ? local_name__(node->parent) : "";
    const bool from = name_is(corner, "from");
    if (!from && !name_is(corner, "to")) return true;
    std::string_view problem;
    const std::optional<long> number = col || row ? std::optional<long>(read_attr_number<int>(node->value, &problem))
                                                  : read_attr_number<long>(node->value, &problem);
    if (!number) {
        left_out__(node->name, "text", node->value, problem, reading);
        return false;
    }
    if (col) (from ? anchor.from_col : anchor.to_col) = int(*number);
    if (row) (from ? anchor.from_row : anchor.to_row) = int(*number);
    if (col_off) (from ? anchor.from_col_off : anchor.to_col_off) = *number;
    if (row_off) (from ? anchor.from_row_off : anchor.to_row_off) = *number;
    return true;
}

}  // namespace kiv
