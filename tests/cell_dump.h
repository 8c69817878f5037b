// Cell values of a loaded document in the text form the python3-openpyxl
// dumps of the file tests compare with: a kind ("n", "s", "b", "e", "f",
// "array"; empty for none) and a value.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "mta/formula/formula_cell.h"
#include "mta/table/table.h"

namespace cell_dump {

using kind_value = std::pair<std::string, std::string>;

// Backslash, line feed, tab and carriage return as escapes, as the dumps write them.
inline std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// A number with every digit a double holds.
inline std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// A cell's value; a formula as "=text".
inline kind_value cell_value(const kiv::mta::cell_t& cell) {
    const auto& value = cell.value();
    if (!value) return {};
    return std::visit(
        [&](const auto& v) -> kind_value {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long long> || std::is_same_v<T, double>)
                return {"n", number(static_cast<double>(v))};
            else if constexpr (std::is_same_v<T, bool>)
                return {"b", v ? "1" : "0"};
            else if constexpr (std::is_same_v<T, kiv::datetime_base_t<1900, true>>)
                return {"n", number(v.serial())};
            else if constexpr (std::is_same_v<T, kiv::mta::error_value_enum>)
                return {"e", std::string(kiv::mta::error_value_text(static_cast<int>(v)))};
            else if constexpr (std::is_same_v<T, kiv::mta::formula::formula_cell*>)
                return {"f", escaped("=" + std::string(cell.get_formula_expr()))};
            else {  // texts and rich texts
                const std::string_view text = cell.get_text();
                return text.empty() ? kind_value{} : kind_value{"s", escaped(text)};
            }
        },
        *value);
}

// A formula's cached result; empty when none.
inline kind_value cached_value(const kiv::mta::formula::formula_cell& formula) {
    const auto& value = formula.get_formula_value();
    if (!value) return {};
    return std::visit(
        [](const auto& v) -> kind_value {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, double>)
                return {"n", number(v)};
            else if constexpr (std::is_same_v<T, std::string>)
                return v.empty() ? kind_value{} : kind_value{"s", escaped(v)};
            else if constexpr (std::is_same_v<T, bool>)
                return {"b", v ? "1" : "0"};
            else if constexpr (std::is_same_v<T, kiv::datetime_base_t<1900, true>>)
                return {"n", number(v.serial())};
            else if constexpr (std::is_same_v<T, kiv::mta::formula::formula_error>)
                return {"e", std::string(kiv::mta::error_value_text(static_cast<int>(v.get_err_value())))};
            else
                return {"array", ""};
        },
        *value);
}

}  // namespace cell_dump
