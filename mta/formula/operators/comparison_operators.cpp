// "=", "<>", "<", "<=", ">" and ">=" over operand values: one double
// dispatch for equality and one for the four orderings.
#include <compare>

#include "mta/formula/operators/operand_rules.h"
#include "mta/formula/operators/value_operators.h"
#include "mta/formula/overloaded.h"

namespace kiv::mta::formula {

namespace {

using namespace operand;

// Kinds in comparison order: numbers and date-times (by value), texts,
// booleans.
template <typename T>
constexpr int rank() {
    // scalar_order passes only scalar kinds, so what falls through to 2 is a boolean.
    if constexpr (number_v<T> || datetime_v<T>) return 0;
    else if constexpr (text_v<T>) return 1;
    else return 2;
}

// Order of two values of one rank.
std::partial_ordering order(double a, double b) { return a <=> b; }
std::partial_ordering order(double a, const datetime_t& b) { return a <=> b.serial(); }
std::partial_ordering order(const datetime_t& a, double b) { return a.serial() <=> b; }
// Two date-times compare by their integer microsecond counts, so rounding in a floating-point
// serial cannot make close moments equal.
std::partial_ordering order(const datetime_t& a, const datetime_t& b) { return a.micros <=> b.micros; }
std::partial_ordering order(bool a, bool b) { return a <=> b; }
std::partial_ordering order(std::string_view a, std::string_view b) { return compare_text(a, b); }

// Different ranks settle the order by kind alone: 5 against the text "3" is 0 <=> 1, so the number
// is less and the text is not read as a number. The branch must be `if constexpr`, because `order`
// has no overload for such mixed pairs.
template <typename A, typename B>
std::partial_ordering scalar_order(const A& a, const B& b) {
    if constexpr (rank<A>() != rank<B>()) return rank<A>() <=> rank<B>();
    else return order(a, b);
}

// At least one operand must be an array, which the visitor branches calling this ensure.
token_value_t array_result(const token_value_t& left, const token_value_t& right) {
    return token_value_t{std::in_place_index<10>, empty_array_like(left, right)};
}

// Equality: a boolean, or an array (then `negate` does not apply).
token_value_t equality(bool negate, const token_value_t& left, const token_value_t& right) {
    // Errors leave before the dispatch, so even "<>" between an error and a number returns the
    // error, not a boolean.
    if (const formula_error* e = first_error(left, right)) return *e;
    return std::visit(
        overloaded{
            [&](const scalar_v auto& a, const scalar_v auto& b) {
                // `negate` flips the test: for 2 and 2, "=" gives false != true, hence true, and
                // "<>" gives true != true, hence false. A NaN is unordered, so "=" is false and
                // "<>" true.
                return boolean(negate != (scalar_order(a, b) == 0));
            },
            [&](const array_v auto&, const value_v auto&) { return array_result(left, right); },
            [&](const scalar_v auto& a, const array_v auto&) {
                // A text left of an array gives one boolean, false for "=" and true for "<>"; with
                // the array on the left, the branch above answers with an array.
                if constexpr (text_v<std::remove_cvref_t<decltype(a)>>) return boolean(negate);
                else return array_result(left, right);
            },
            [&](const auto&, const auto&) { return boolean(negate); },
        },
        left, right);
}

enum class order_t { less, less_equal, greater, greater_equal };

// An unordered pair, as with a NaN, fails all four tests and gives false.
bool answer(order_t op, std::partial_ordering ord) {
    switch (op) {
    case order_t::less: return ord < 0;
    case order_t::less_equal: return ord <= 0;
    case order_t::greater: return ord > 0;
    case order_t::greater_equal: return ord >= 0;
    }
    return false;
}

token_value_t ordering(order_t op, const token_value_t& left, const token_value_t& right) {
    if (const formula_error* e = first_error(left, right)) return *e;
    // Kinds outside value_v end in a throw here, while equality answers them with a boolean.
    return std::visit(
        overloaded{
            [op](const scalar_v auto& a, const scalar_v auto& b) { return boolean(answer(op, scalar_order(a, b))); },
            [&](const array_v auto&, const value_v auto&) { return array_result(left, right); },
            [&](const scalar_v auto&, const array_v auto&) { return array_result(left, right); },
            [](const auto&, const auto&) -> token_value_t { refuse(); },
        },
        left, right);
}

}  // namespace

token_value_t equal_cmp(const token_value_t& left, const token_value_t& right) {
    return equality(false, left, right);
}
token_value_t not_equal_cmp(const token_value_t& left, const token_value_t& right) {
    return equality(true, left, right);
}
token_value_t less_cmp(const token_value_t& left, const token_value_t& right) {
    return ordering(order_t::less, left, right);
}
token_value_t less_equal_cmp(const token_value_t& left, const token_value_t& right) {
    return ordering(order_t::less_equal, left, right);
}
token_value_t greater_cmp(const token_value_t& left, const token_value_t& right) {
    return ordering(order_t::greater, left, right);
}
token_value_t greater_equal_cmp(const token_value_t& left, const token_value_t& right) {
    return ordering(order_t::greater_equal, left, right);
}

}  // namespace kiv::mta::formula
