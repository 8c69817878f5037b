// Number texts of CSV fields.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mta/table/csv/csv_number_parsers.h"

namespace {

using kiv::parse::parse_fraction_strict;
using kiv::parse::thousand_separated_number_parser;

// EXPECT_EQ compares doubles exactly, so a result off by one unit in the last place fails here; a
// tolerance would hide the rounding error this test looks for.
TEST(CsvNumberParsers, ToNumberIsCorrectlyRounded) {
    // Digits are converted as a whole, not accumulated by tenths.
    EXPECT_EQ(kiv::to_number("0.3", '.'), 0.3);
    EXPECT_EQ(kiv::to_number("-0.1", '.'), -0.1);
    EXPECT_EQ(kiv::to_number("123456.789", '.'), 123456.789);
    EXPECT_EQ(kiv::to_number("0,3", ','), 0.3);
    EXPECT_EQ(kiv::to_number(" +2.5e2 ", '.'), 250.0);
    EXPECT_EQ(kiv::to_number("5.", '.'), 5.0);
    EXPECT_EQ(kiv::to_number("5.e1", '.'), 50.0);
    EXPECT_EQ(kiv::to_number(".25", '.'), 0.25);
    // The two ends of the range differ: a value too small for a double becomes zero, while one too
    // large, 1e400 below, is no number.
    EXPECT_EQ(kiv::to_number("1e-400", '.'), 0.0);
    // "1,5" is refused only because the decimal character is a point here; "0,3" passes above with
    // a comma.
    for (const char* bad : {"", "  ", "+", "-", ".", "1e", "1e+", "1.5.", "1,5", "12a", "inf", "nan", "1e400",
                            "- 1"}) {
        EXPECT_EQ(kiv::to_number(bad, '.'), std::nullopt) << bad;
    }
}

TEST(CsvNumberParsers, ThousandsSeparatedNumbers) {
    struct case_t {
        const char* text;
        char thousands, decimal;
        // With check on, digit groups must have the right length: "12,34" is an error. With it
        // off, the separators are just dropped and the same text gives 1234.
        bool check;
        // Digits per group after the first. Two makes "1,00,00" read as 10000; zero is refused
        // even for "1,234".
        int group;
        int error;
        double value;
    };
    // The first group may be shorter than the rest but not longer, so "1234,567" fails. One
    // separator after a full group is accepted at the end, but none at the start, doubled or in
    // the fraction.
    const case_t cases[] = {
        {"1,234,567.89", ',', '.', true, 3, 0, 1234567.89},
        {"1,234,", ',', '.', true, 3, 0, 1234},
        {" -12,345 ", ',', '.', true, 3, 0, -12345},
        {"1.234,5", '.', ',', true, 3, 0, 1234.5},
        {"1,00,00", ',', '.', true, 2, 0, 10000},
        {"12,34", ',', '.', true, 3, 22, 0},
        {"1234,567", ',', '.', true, 3, 22, 0},
        {",123", ',', '.', true, 3, 22, 0},
        {"1,,234", ',', '.', true, 3, 22, 0},
        {"1.5,000", ',', '.', true, 3, 22, 0},
        {"1.2.3", ',', '.', true, 3, 22, 0},
        {"1,2 3", ',', '.', true, 3, 22, 0},
        {"12,34", ',', '.', false, 3, 0, 1234},
        {".", ',', '.', true, 3, 22, 0},
        {"", ',', '.', true, 3, 22, 0},
        {"1,234", ',', '.', true, 0, 22, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = thousand_separated_number_parser::parse_number(c.text, c.thousands, c.decimal, c.check, c.group);
        EXPECT_EQ(r.error, c.error);
        // Rejected rows carry 0 only as a filler, so their value is not compared.
        if (c.error == 0) {
            EXPECT_EQ(r.value, c.value);
        }
    }
}

TEST(CsvNumberParsers, ParseNumberWithAccountingAndCurrency) {
    // Folds the success flag and the out parameter into one optional, so a single comparison
    // checks both; groups are fixed at three digits.
    auto parse = [](std::string_view text, std::string_view currency = "", bool accounting = true,
                    char decimal = '.', char thousands = ',') -> std::optional<double> {
        double out = 0;
        if (!kiv::parse::parse_number(out, text, decimal, accounting, currency, thousands, 3)) return std::nullopt;
        return out;
    };
    EXPECT_EQ(parse("1,234.50"), 1234.5);
    EXPECT_EQ(parse("(1,234)"), -1234.0);
    EXPECT_EQ(parse("( 0.3 )"), -0.3);
    // Parentheses already give the sign, so either explicit sign inside them is refused.
    EXPECT_EQ(parse("(+5)"), std::nullopt);
    EXPECT_EQ(parse("(-5)"), std::nullopt);
    EXPECT_EQ(parse("()"), std::nullopt);
    EXPECT_EQ(parse("(5)", "", false), std::nullopt);
    // The currency may stand before or after the number, also inside parentheses, but not on both
    // sides and not alone.
    EXPECT_EQ(parse("EUR 12", "EUR"), 12.0);
    EXPECT_EQ(parse("12 EUR", "EUR"), 12.0);
    EXPECT_EQ(parse("(EUR 1,000.5)", "EUR"), -1000.5);
    EXPECT_EQ(parse("EUR 12 EUR", "EUR"), std::nullopt);
    EXPECT_EQ(parse("EUR", "EUR"), std::nullopt);
    EXPECT_EQ(parse("$12", "EUR"), std::nullopt);
    EXPECT_EQ(parse("1.234,5", "", true, ',', '.'), 1234.5);
    EXPECT_EQ(parse("12,5", "", true, ',', '.'), 12.5);
    EXPECT_EQ(parse("abc"), std::nullopt);
}

TEST(CsvNumberParsers, StrictFractions) {
    EXPECT_EQ(parse_fraction_strict("3/4"), 0.75);
    EXPECT_EQ(parse_fraction_strict("  3/4  "), 0.75);
    EXPECT_EQ(parse_fraction_strict("1 1/2"), 1.5);
    // A negative mixed number is negative as a whole.
    EXPECT_EQ(parse_fraction_strict("-1 1/2"), -1.5);
    EXPECT_EQ(parse_fraction_strict("-3/4"), -0.75);
    EXPECT_EQ(parse_fraction_strict("7"), 7.0);
    // Blanks are allowed around the whole text, but not beside the slash, and just one separates
    // the whole part from the fraction. The last numerator exceeds 64 bits.
    for (const char* bad : {"", "   ", "1/0", "1  1/2", "1 /2", "1/ 2", "1/2x", "a/b", "1 1/0", "1/2/3",
                            "99999999999999999999/2"}) {
        EXPECT_EQ(parse_fraction_strict(bad), std::nullopt) << bad;
    }
}

}  // namespace
