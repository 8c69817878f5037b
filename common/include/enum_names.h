// Enumerations that occur in the XML of package parts. Each is defined once by the
// list of its XML names; an enumerator's value is its position in the list. A name
// that cannot be an identifier ("double", "3Arrows") carries the prefix "___" in the
// list, and only there.
//
//   KIV_XML_ENUM(sort_method_enum, none, pinYin, stroke);
//
// defines, in the current namespace, the scoped enumeration sort_method_enum, its
// list text ENUM_LIST_OF_sort_method_enum ("none, pinYin, stroke") and its name
// array ENUM_NAMES_OF_sort_method_enum (one compiler_string per enumerator).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "common/include/attr_lookup.h"

namespace kiv {

// One entry of a name list: a view into the list text, prefix included.
struct compiler_string {
    const char* ptr = nullptr;
    int len = 0;

    // The entry's XML name: the text without a leading "___"; empty for a null or
    // empty entry.
    std::string to_string_() const;
};

// 0-based position of `text` in the comma-separated `list` (an entry "___x" also
// matches "x"), or -1; -1 for a null list or text. Case-sensitive, no trimming.
int get_enum_value_position(const char* list, const char* text);

// What is wrong with a name that is not in its list, as messages word it.
inline constexpr const char* unknown_name_problem = "is none of the names the attribute takes";

// Throws value_error "invalid enumeration string value: \"<text>\"" (its
// source `value`, its problem "is none of the names the attribute takes").
[[noreturn]] void throw_invalid_enum_name(const xml_value& value);
// Throws std::runtime_error "Enumeration subscript out of bounds: <value>\"".
[[noreturn]] void throw_enum_out_of_bounds(int value);

// The enumerator named `value` in `list`; throws for a name not in the list.
template <class E>
E enum_value_from_name(const char* list, const xml_value& value) {
    const int pos = get_enum_value_position(list, value.text);
    if (pos < 0) throw_invalid_enum_name(value);
    return E(pos);
}

// The enumerator named `text` in `list`; none for a name not in the list.
template <class E>
std::optional<E> enum_from_name_or_none(const char* list, const char* text) {
    const int pos = get_enum_value_position(list, text);
    if (pos < 0) return std::nullopt;
    return E(pos);
}

// `value` as an enumerator of an enumeration of `count` values; throws outside 0..count-1.
template <class E>
E enum_value_from_int(int value, int count) {
    if (value < 0 || value >= count) throw_enum_out_of_bounds(value);
    return E(value);
}

// The XML name of value `v`, or the empty text when v lies outside the enumeration.
template <size_t N>
std::string enum_value_name(const std::array<compiler_string, N>& names, int v) {
    return (v >= 0 && size_t(v) < N) ? names[size_t(v)].to_string_() : std::string();
}

namespace enum_detail {

constexpr size_t count_names(const char* list) {
    if (*list == '\0') return 0;
    size_t n = 1;
    for (const char* p = list; *p; ++p) n += *p == ',' ? 1 : 0;
    return n;
}

template <size_t N>
constexpr std::array<compiler_string, N> split_names(const char* list) {
    std::array<compiler_string, N> out{};
    size_t k = 0;
    const char* p = list;
    while (k < N) {
        while (*p == ' ') ++p;
        const char* begin = p;
        while (*p && *p != ',' && *p != ' ') ++p;
        out[k++] = compiler_string{begin, int(p - begin)};
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
    }
    return out;
}

}  // namespace enum_detail
}  // namespace kiv

// Defines an enumeration with its list text and name array (see the top of this file).
#define KIV_XML_ENUM(name, ...)                                                       \
    enum class name : int { __VA_ARGS__ };                                            \
    inline constexpr char ENUM_LIST_OF_##name[] = #__VA_ARGS__;                       \
    inline constexpr auto ENUM_NAMES_OF_##name =                                      \
        ::kiv::enum_detail::split_names<::kiv::enum_detail::count_names(ENUM_LIST_OF_##name)>( \
            ENUM_LIST_OF_##name)

// Defines the list text and name array of an enumeration declared elsewhere (its
// enumerators must be these names in this order).
#define KIV_XML_ENUM_NAMES(name, ...)                                                 \
    inline constexpr char ENUM_LIST_OF_##name[] = #__VA_ARGS__;                       \
    inline constexpr auto ENUM_NAMES_OF_##name =                                      \
        ::kiv::enum_detail::split_names<::kiv::enum_detail::count_names(ENUM_LIST_OF_##name)>( \
            ENUM_LIST_OF_##name)

// Defines `fn` (const xml_value&) -> name: the reader's lookup of an XML name.
#define KIV_XML_ENUM_READER(fn, name)                                                     \
    inline name fn(const ::kiv::xml_value& value) {                                       \
        return ::kiv::enum_value_from_name<name>(ENUM_LIST_OF_##name, value);             \
    }

// Defines get_<name>_value (const xml_value&) -> name: the reader's lookup of an XML name.
#define KIV_XML_ENUM_READ(name) KIV_XML_ENUM_READER(get_##name##_value, name)

// Defines get_<name>_value (int) -> name: the range check of a number.
#define KIV_XML_ENUM_RANGE_CHECK(name)                                                   \
    inline name get_##name##_value(int value) {                                          \
        return ::kiv::enum_value_from_int<name>(value, int(ENUM_NAMES_OF_##name.size())); \
    }
