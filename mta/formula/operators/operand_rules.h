// Rules the value operators share: kinds of operand values, numbers read
// from texts, date-time serials, the array rule, case-blind text order and
// error operands. Internal to the operators.
#pragma once

#include <compare>
#include <concepts>
#include <optional>
#include <string_view>

#include "mta/formula/parser/token.h"

namespace kiv::mta::formula::operand {

using datetime_t = datetime_base_t<1900, true>;

template <typename T>
concept number_v = std::same_as<T, double>;
template <typename T>
concept boolean_v = std::same_as<T, bool>;
template <typename T>
concept numeric_v = number_v<T> || boolean_v<T>;
template <typename T>
concept text_v = std::same_as<T, std::string_view>;
template <typename T>
concept datetime_v = std::same_as<T, datetime_t>;
template <typename T>
concept array_v = std::same_as<T, matrix_t>;
// A number, boolean, text or date-time.
template <typename T>
concept scalar_v = numeric_v<T> || text_v<T> || datetime_v<T>;
// A scalar or an array: every kind an operator computes with.
template <typename T>
concept value_v = scalar_v<T> || array_v<T>;

inline double as_number(double value) { return value; }
inline double as_number(bool value) { return value ? 1.0 : 0.0; }
// The day serial: one day is 1.0, the 1900 system's day 0 is 0.0.
inline double as_number(const datetime_t& value) { return value.serial(); }

inline token_value_t number(double value) { return token_value_t{std::in_place_index<0>, value}; }
inline token_value_t boolean(bool value) { return token_value_t{std::in_place_index<1>, value}; }
inline token_value_t error(err::formula_error_enum code) {
    return token_value_t{std::in_place_index<11>, formula_error(code)};
}

// The number a text holds: the text without leading and trailing blanks
// (space, tab, line feed, vertical tab, form feed, carriage return) read
// whole as a decimal number ('.' point, optional '-', optional exponent, the
// words inf, infinity and nan). An empty text gives 0 when `empty_is_zero`;
// anything else that is not such a number gives nothing.
std::optional<double> text_number(std::string_view text, bool empty_is_zero);

// The array rule: an array of the array operand's size (the right one's
// when both are arrays) with every element empty.
matrix_t empty_array_like(const token_value_t& left, const token_value_t& right);

// Orders two UTF-8 texts by character, ignoring letter case (letters fold
// to small ones); bytes that are no valid UTF-8 sort after every character.
std::strong_ordering compare_text(std::string_view left, std::string_view right);

// The error the left operand holds, else the right one's, else null.
const formula_error* first_error(const token_value_t& left, const token_value_t& right);

// Throws std::runtime_error "unsupported parameter combination".
[[noreturn]] void refuse();

}  // namespace kiv::mta::formula::operand
