// Short text forms of number-format tokens, for comparing token lists in tests.
#pragma once

#include "number_format/number_format.h"

#include <string>

namespace kiv::numfmt::test {

// "0", "#", "?" digits; "GS" group separator; "SC" scale comma; "." decimal point;
// 'x' literal; Dp:c / Tp:c date and time parts; LOC(x) locale; G general; ERR error.
inline std::string describe(const token_t& t) {
    const token_t& tt = t;
    switch (t.kind) {
    case token_kind_enum::digit: return std::string(1, "0#?"[int(as_digit(tt).sub_kind)]);
    case token_kind_enum::symbol: return "S" + std::to_string(int(as_symbol(tt).sub_kind));
    case token_kind_enum::locale: return "LOC(" + as_symbol(tt).text + ")";
    case token_kind_enum::general: return "G";
    case token_kind_enum::date_part:
        return "D" + std::to_string(int(as_datetime(tt).part)) + ":" + std::to_string(as_datetime(tt).count);
    case token_kind_enum::time_part:
        return "T" + std::to_string(int(as_datetime(tt).part)) + ":" + std::to_string(as_datetime(tt).count);
    case token_kind_enum::fraction_slash: return "/";
    case token_kind_enum::exponent: return "E";
    case token_kind_enum::text_placeholder: return "@";
    case token_kind_enum::literal: return "'" + as_literal(tt).text + "'";
    case token_kind_enum::decimal_point: return ".";
    case token_kind_enum::scale_comma: return "SC";
    case token_kind_enum::group_separator: return "GS";
    case token_kind_enum::skip_width: return "_" + as_literal(tt).text;
    case token_kind_enum::fill: return "*" + as_literal(tt).text;
    case token_kind_enum::section_separator: return ";";
    case token_kind_enum::error: return "ERR";
    }
    return "?kind";
}

inline std::string describe(const token_list& tokens) {
    std::string out;
    for (const auto& t : tokens) {
        if (!out.empty()) out += ' ';
        out += t ? describe(*t) : "null";
    }
    return out;
}

}  // namespace kiv::numfmt::test
