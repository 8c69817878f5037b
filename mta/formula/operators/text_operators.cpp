// "&" over operand values, and the value an empty cell stands for.
#include <charconv>
#include <cmath>

#include "mta/formula/operators/operand_rules.h"
#include "mta/formula/operators/value_operators.h"
#include "mta/formula/overloaded.h"

namespace kiv::mta::formula {

namespace {

using namespace operand;

// Appends a number with up to 15 significant digits, the exponent written
// "E+20" as a sheet shows it; false for a number that is not finite.
bool append_number(std::string& out, double value) {
    if (!std::isfinite(value)) return false;
    if (value == 0) value = 0;  // no "-0"
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    for (char* p = buf; p != result.ptr; ++p) out += *p == 'e' ? 'E' : *p;
    return true;
}

// Appends the text of a value; false when it has none.
bool append_text(std::string& out, const token_value_t& value) {
    switch (value.index()) {
    case 0: return append_number(out, std::get<0>(value));
    case 1: out += std::get<1>(value) ? "TRUE" : "FALSE"; return true;
    case 2: out += std::get<2>(value); return true;
    case 3: return append_number(out, std::get<3>(value).serial());
    default: return false;
    }
}

}  // namespace

token_value_t concat_op(const token_value_t& left, const token_value_t& right, std::string& storage) {
    if (const formula_error* e = first_error(left, right)) return *e;
    return std::visit(
        overloaded{
            [&](const scalar_v auto&, const scalar_v auto&) {
                std::string text;
                if (!append_text(text, left) || !append_text(text, right)) {
                    return error(err::formula_error_enum::num);
                }
                storage = std::move(text);
                return token_value_t{std::in_place_index<2>, std::string_view(storage)};
            },
            [&](const array_v auto&, const value_v auto&) {
                return token_value_t{std::in_place_index<10>, empty_array_like(left, right)};
            },
            [&](const scalar_v auto&, const array_v auto&) {
                return token_value_t{std::in_place_index<10>, empty_array_like(left, right)};
            },
            [](const auto&, const auto&) -> token_value_t { refuse(); },
        },
        left, right);
}

token_value_t empty_cell_operand(opcode_t kind, const token_value_t* other) {
    if (kind == opcode_t::concat) return token_value_t{std::in_place_index<2>, std::string_view()};
    const bool comparison = kind >= opcode_t::eq && kind <= opcode_t::ge;
    if (comparison && other && std::holds_alternative<std::string_view>(*other)) {
        return token_value_t{std::in_place_index<2>, std::string_view()};
    }
    if (comparison && other && std::holds_alternative<bool>(*other)) return boolean(false);
    return number(0);
}

}  // namespace kiv::mta::formula
