// Number texts of CSV fields: plain decimals with a chosen decimal character,
// thousands-separated numbers, accounting and currency forms, and fractions.
// Blanks are " \t\n\v\f\r". Nothing here throws, locks or keeps state.
#pragma once

#include <optional>
#include <string_view>

namespace kiv {

// A decimal number: blanks, an optional sign, digits with at most one
// `decimal` character (at least one digit; a decimal character not followed
// by a digit is ignored), an optional exponent ("e" or "E", optional sign,
// digits), blanks. Correctly rounded. None when the text is anything else or
// the value is beyond the double range.
std::optional<double> to_number(std::string_view text, char decimal);

namespace parse {

// Numbers whose integer part may be split into groups by a thousands character.
struct thousand_separated_number_parser {
    struct result_t {
        int error = 0;      // 0 on success, 22 for a text that is not such a number, 34 out of range
        double value = 0;
    };
    // Leading blanks, one optional sign, digits, thousands characters and one
    // decimal character, trailing blanks. With `check_groups` the leftmost
    // group has 1 to `group` digits and every other group exactly `group`
    // (a thousands character after the decimal or after an empty group is
    // refused); without, thousands characters are ignored.
    static result_t parse_number(std::string_view text, char thousands, char decimal, bool check_groups,
                                 int group);
};

// A number as people write it in a table: blanks around it, with `accounting`
// a negative number in parentheses "(12)", a currency sign before or after it
// (not both) with blanks between, then a plain decimal (to_number) or a
// thousands-separated number with groups checked. False, `out` untouched,
// otherwise.
bool parse_number(double& out, std::string_view text, char decimal, bool accounting, std::string_view currency,
                  char thousands, int group);

// "n", "n/d" or "n a/d" (one space) with decimal integers, d not 0, leading and
// trailing spaces allowed. "n a/d" is n + a/d away from zero ("-1 1/2" is
// -1.5). None for anything else.
std::optional<double> parse_fraction_strict(std::string_view text);

}  // namespace parse
}  // namespace kiv
