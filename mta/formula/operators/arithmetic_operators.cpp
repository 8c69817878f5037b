// "+", "-", "*", "/" and "^" over operand values: one double dispatch over
// both operands' kinds, shared by the five operators.
#include <cmath>
#include <cstdint>

#include "mta/formula/operators/operand_rules.h"
#include "mta/formula/operators/value_operators.h"
#include "mta/formula/overloaded.h"

namespace kiv::mta::formula {

namespace {

using namespace operand;
using code = err::formula_error_enum;

enum class op_t { add = 0, sub = 1, mul = 2, div = 3, pow = 4 };

constexpr double micros_per_day = 86400000000.0;

double apply(op_t op, double left, double right) {
    switch (op) {
    case op_t::add: return left + right;
    case op_t::sub: return left - right;
    case op_t::mul: return left * right;
    case op_t::div: return left / right;
    case op_t::pow: return std::pow(left, right);
    }
    return 0;
}

// Numbers: #DIV/0! for a zero divisor, #NUM! for a result not finite.
token_value_t number_result(op_t op, double left, double right) {
    if (op == op_t::div && right == 0) return error(code::div0);
    const double result = apply(op, left, right);
    return std::isfinite(result) ? number(result) : error(code::num);
}

// Serials of date-time arithmetic: the date-time of the resulting serial;
// #NUM! where it is not finite or its microsecond count would not fit 64
// bits.
token_value_t datetime_result(op_t op, double left, double right) {
    if (op == op_t::div && right == 0) return error(code::div0);
    const double serial = apply(op, left, right);
    if (!(std::fabs(serial * micros_per_day) < 9.2e18)) return error(code::num);
    return token_value_t{std::in_place_index<3>, datetime_t(serial)};
}

// Two date-times: their difference is a number of days, exact to the
// microsecond; other operations combine their serials.
token_value_t datetime_pair(op_t op, const datetime_t& left, const datetime_t& right) {
    if (op != op_t::sub) return datetime_result(op, left.serial(), right.serial());
    std::int64_t micros = 0;
    if (__builtin_sub_overflow(left.micros, right.micros, &micros)) {
        return number_result(op, left.serial(), right.serial());
    }
    return number(static_cast<double>(micros) / micros_per_day);
}

// A number with a text on either side: the text's number stands where the
// text stood; #VALUE! when the text holds none (an empty text included).
token_value_t double_op(op_t op, double value, std::string_view text, bool text_left) {
    const auto read = text_number(text, false);
    if (!read) return error(code::value);
    return text_left ? number_result(op, *read, value) : number_result(op, value, *read);
}

// Two texts: an empty text counts 0 here.
token_value_t string_op(op_t op, std::string_view left, std::string_view right) {
    const auto a = text_number(left, true);
    const auto b = text_number(right, true);
    if (!a || !b) return error(code::value);
    return number_result(op, *a, *b);
}

// A date-time with a text on either side.
token_value_t datetime_op(op_t op, const datetime_t& value, std::string_view text, bool text_left) {
    const auto read = text_number(text, false);
    if (!read) return error(code::value);
    return text_left ? datetime_result(op, *read, value.serial())
                     : datetime_result(op, value.serial(), *read);
}

// An array on either side or both: the operation and the other value do
// not matter.
token_value_t matrix_op(op_t, const token_value_t& left, const token_value_t& right) {
    return token_value_t{std::in_place_index<10>, empty_array_like(left, right)};
}

token_value_t arithmetic(op_t op, const token_value_t& left, const token_value_t& right) {
    if (const formula_error* e = first_error(left, right)) return *e;
    return std::visit(
        overloaded{
            [op](const numeric_v auto& a, const numeric_v auto& b) {
                return number_result(op, as_number(a), as_number(b));
            },
            [op](const numeric_v auto& a, const text_v auto& b) { return double_op(op, as_number(a), b, false); },
            [op](const text_v auto& a, const numeric_v auto& b) { return double_op(op, as_number(b), a, true); },
            [op](const text_v auto& a, const text_v auto& b) { return string_op(op, a, b); },
            [op](const datetime_v auto& a, const numeric_v auto& b) {
                return datetime_result(op, as_number(a), as_number(b));
            },
            [op](const numeric_v auto& a, const datetime_v auto& b) {
                return datetime_result(op, as_number(a), as_number(b));
            },
            [op](const datetime_v auto& a, const datetime_v auto& b) { return datetime_pair(op, a, b); },
            [op](const datetime_v auto& a, const text_v auto& b) { return datetime_op(op, a, b, false); },
            [op](const text_v auto& a, const datetime_v auto& b) { return datetime_op(op, b, a, true); },
            [&](const array_v auto&, const value_v auto&) { return matrix_op(op, left, right); },
            [&](const scalar_v auto&, const array_v auto&) { return matrix_op(op, left, right); },
            [](const auto&, const auto&) -> token_value_t { refuse(); },
        },
        left, right);
}

}  // namespace

token_value_t plus_op(const token_value_t& left, const token_value_t& right) {
    return arithmetic(op_t::add, left, right);
}
token_value_t sub_op(const token_value_t& left, const token_value_t& right) {
    return arithmetic(op_t::sub, left, right);
}
token_value_t mul_op(const token_value_t& left, const token_value_t& right) {
    return arithmetic(op_t::mul, left, right);
}
token_value_t div_op(const token_value_t& left, const token_value_t& right) {
    return arithmetic(op_t::div, left, right);
}
token_value_t pow_op(const token_value_t& left, const token_value_t& right) {
    return arithmetic(op_t::pow, left, right);
}

}  // namespace kiv::mta::formula
