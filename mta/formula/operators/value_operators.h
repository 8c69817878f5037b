// The value operators of formulas: arithmetic, comparison and text joining
// over resolved operand values (numbers, booleans, texts, date-times,
// arrays and formula errors). Each is a pure function of its two operands:
// no state, no lock, no cell read. Spreadsheet errors are returned as
// formula_error values, never thrown.
#pragma once

#include <string>

#include "mta/formula/parser/token.h"

namespace kiv::mta::formula {

// Arithmetic: "+", "-", "*", "/" and "^" (the C library's pow).
// - A boolean counts 1 or 0. A text counts as the number it holds once its
//   leading and trailing blanks are dropped ('.' decimal point, optional
//   '-', optional exponent, inf and nan; no '+', separators or percent);
//   an empty text counts 0 only beside another text.
// - A date-time takes part by its day serial and gives a date-time (12:00
//   is half a day); one date-time minus another gives a number of days.
// - Error values: #VALUE! for a text that holds no number, #DIV/0! for a
//   divisor of zero, #NUM! for a result that is not finite or a date-time
//   out of range. An error operand gives that error (the left one first).
// - An array operand gives an array of its size (the right one's when both
//   are arrays) with every element empty.
// Throws std::runtime_error "unsupported parameter combination" for a
// reference, range, range set, defined name, table reference or function.
token_value_t plus_op(const token_value_t& left, const token_value_t& right);
token_value_t sub_op(const token_value_t& left, const token_value_t& right);
token_value_t mul_op(const token_value_t& left, const token_value_t& right);
token_value_t div_op(const token_value_t& left, const token_value_t& right);
token_value_t pow_op(const token_value_t& left, const token_value_t& right);

// Equality, "=" and "<>": a boolean. Numbers and date-times compare by
// value (a date-time by its serial beside a number), booleans by value,
// texts by their characters without letter case. Values of different kinds
// are unequal; no text is read as a number. An error operand gives that
// error (the left one when both are errors), whatever the other operand;
// pairs holding a reference or another kind that is no value are unequal.
// Arrays follow the array rule above, except that a text on the left of an
// array is unequal to it. Never throws.
token_value_t equal_cmp(const token_value_t& left, const token_value_t& right);
token_value_t not_equal_cmp(const token_value_t& left, const token_value_t& right);

// Ordering, "<", "<=", ">" and ">=": a boolean. Values of one kind compare
// as equality does (false < true, texts by character without letter case);
// across kinds numbers and date-times come first, then texts, then booleans,
// whatever the values (5 < "a", "zzz" < FALSE). A NaN is unordered: every
// ordering with it is false. An error operand gives that error (the left
// one first); arrays follow the array rule. Throws std::runtime_error
// "unsupported parameter combination" for a reference, range, range set,
// defined name, table reference or function.
token_value_t less_cmp(const token_value_t& left, const token_value_t& right);
token_value_t less_equal_cmp(const token_value_t& left, const token_value_t& right);
token_value_t greater_cmp(const token_value_t& left, const token_value_t& right);
token_value_t greater_equal_cmp(const token_value_t& left, const token_value_t& right);

// Text joining, "&": the texts of both operands joined, written into
// `storage` (replacing its content); the result is a view of `storage`, so
// the caller keeps that string alive and in place as long as the view. A
// number is written with up to 15 significant digits ("0.5", "1E+20"), a
// date-time as its serial, a boolean as TRUE or FALSE. An error operand
// gives that error (the left one first); arrays follow the array rule.
// Throws as the arithmetic operators do.
token_value_t concat_op(const token_value_t& left, const token_value_t& right, std::string& storage);

// The value an empty cell stands for as an operand of the operator `kind`
// beside `other` (null when the other operand is an empty cell as well):
// "" in text joining; in a comparison "" beside a text and false beside a
// boolean; 0 everywhere else.
token_value_t empty_cell_operand(opcode_t kind, const token_value_t* other);

}  // namespace kiv::mta::formula
