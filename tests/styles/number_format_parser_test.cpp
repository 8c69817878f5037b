/*
 * Checks number_format_t, which parses a number format code into up to four sections, each with a
 * rule and optional bracket items such as a colour, a condition or a locale. Failure shows in two
 * ways: malformed text makes the constructor throw numfmt_error, while a well-formed code that
 * breaks a rule leaves is_valid() false. Most tests are tables of codes whose tokens are compared
 * as text made by describe(). There a literal stands in quotes, and a date or time item is a
 * letter and kind number followed by its length, so "yyyy" gives D11:4.
 */
#include "number_format/number_format.h"
#include "number_format/num_fmt.h"
#include "styles/numfmt_describe.h"

#include "common/include/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace kiv::numfmt;
using kiv::numfmt::test::describe;

// at() throws for a missing section, which fails the test. The reference points into f, so f must
// be a named object that outlives it and still holds its sections.
const section_t& section(const number_format_t& f, size_t i) { return *f.sections().at(i); }
const rule_base_t& rule(const number_format_t& f, size_t i = 0) { return *section(f, i).rule; }
std::string tokens_of(const number_format_t& f, size_t i = 0) { return describe(rule(f, i).tokens); }

// Gives the rule as its concrete type. Throwing on another type makes the test fail with a
// message, where using the null pointer would crash the whole run.
template <class R>
const R& rule_as(const number_format_t& f, size_t i = 0) {
    const R* r = dynamic_cast<const R*>(section(f, i).rule.get());
    if (!r) throw std::runtime_error("unexpected rule type");
    return *r;
}

TEST(NumberFormatParser, ValidityOfWholeCodes) {
    struct Case { const char* code; bool valid; size_t sections; };
    // A final ";" opens no section, so "0;" has one and ";;" has two empty ones. The section count
    // separates two kinds of refusal: a code refused as a whole keeps no sections, while "ss.0000"
    // keeps one section marked as an error. The fourth section must be text or General, hence
    // "0;0;0;@" passes and "0;0;0;x" does not.
    const Case cases[] = {
        {"", false, 0},
        {"[Red]", false, 0},
        {"[Red];", true, 1},
        {"0;", true, 1},
        {";0", true, 2},
        {";;", true, 2},
        {"0;0;0;0;0", false, 0},
        {"0;0;0;General", true, 4},
        {"0;0;0;x", false, 0},
        {"0;0;0;@", true, 4},
        {"[>100]0;[<-100]0;[=0]0", false, 0},
        {"[>100]0;0;@", true, 3},
        {"General0", false, 0},
        {"General@", false, 0},
        {"yyyy General", false, 0},
        {"@ @", false, 0},
        {"[h]:[mm]", false, 0},
        {"General[h]", true, 1},
        {"[h]General", false, 0},
        {"[$\xE2\x82\xAC-407][$$-409]0", false, 0},
        {"@;x", true, 2},
        {"@;General", false, 0},
        {"@;yyyy", false, 0},
        {"@;0", true, 2},
        {"0.0e+00", false, 1},  // an era-year part and a digit: an error section
        {"0[", true, 1},
        {"\"abc", true, 1},
        {"ss.0000", false, 1},
        {"yyyy0", false, 1},
        {"?/#1", false, 0},
        {"?/? ?", false, 0},
        {"?/?/?", false, 0},
        {"#.0 ?/?", false, 0},
        {"#,# ?/?", false, 0},
        {"0/", false, 0},
        {"/0", false, 0},
        {"0/2147483647", false, 0},
        {"0.0E+", false, 0},
        {"E+0", false, 0},
        {"%", false, 0},
        {"_(", false, 0},
    };
    for (const auto& c : cases) {
        number_format_t f(c.code);
        EXPECT_EQ(f.is_valid(), c.valid) << c.code;
        EXPECT_EQ(f.sections().size(), c.sections) << c.code;
    }
}

TEST(NumberFormatParser, EveryBuiltinCodeIsValid) {
    // The loop includes the ids that repeat another id's code, so no built-in id can return a text
    // that the parser refuses.
    for (int id = 0; id < kiv::mta::num_fmt_t::first_custom_id; ++id) {
        const auto code = kiv::mta::num_fmt_t::get_builtin_numfmt_code(id);
        EXPECT_TRUE(number_format_t(code).is_valid()) << id << " " << code;
    }
}

TEST(NumberFormatParser, MalformedCodesThrowTheirMessages) {
    // The code is a std::string because the last row has a zero byte in the middle; a const char*
    // would end there and drop the bad byte after it.
    struct Case { std::string code; const char* message; };
    // "\", "*" and "_" each take the character that follows, so a code that ends right after one
    // of them is malformed. In a condition, text left over after the number is an error too, even
    // the single space in "[>5 ]".
    const Case cases[] = {
        {"[>=abc]0", "parsing error."},
        {"[>5 ]0", "parsing error."},
        {"[> ]0", "parsing error."},
        {"0\\", "Invalid character in format code."},
        {"0*", "Invalid character in format code."},
        {"0_", "Invalid character in format code."},
        {"a\\", "Invalid character in format code."},
        {"\xFF", "Invalid character in format code."},
        {"0\xC3", "Invalid character in format code."},              // lead byte at the end
        {"\\\xC3", "Invalid character in format code."},             // cut sequence after "\"
        {"\"\xC3\"", "Invalid character in format code."},           // quoted text
        {"\xED\xA0\x80", "Invalid character in format code."},       // surrogate
        {"x\x80y", "Invalid character in format code."},             // stray continuation byte
        {std::string("0\0\xF0", 3), "Invalid character in format code."},
    };
    for (const auto& c : cases) {
        try {
            number_format_t f(c.code);
            // Reached only when the constructor accepts the code.
            ADD_FAILURE() << "no exception for " << c.code;
        } catch (const kiv::numfmt::numfmt_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.code;
        }
    }
    // Well-formed multi-byte text is fine everywhere.
    EXPECT_TRUE(number_format_t("0 \xE2\x82\xAC \\\xC3\xA9 \"\xF0\x9F\x98\x80\"").is_valid());
}

TEST(NumberFormatParser, TrailingAAndLookAheadsStayInsideTheCode) {
    // One or two a's that begin no AM/PM marker join the literal run with the byte
    // after them; at the end of the code there is no such byte.
    struct Case { const char* code; const char* tokens; };
    // "Gener" falls short of the keyword and is read letter by letter: G and e are date items of
    // their own, while n and r stay literals. A capital E without a sign after it is a literal as
    // well.
    const Case cases[] = {
        {"a", "'a'"},
        {"aa", "'aa'"},
        {"0a", "0 'a'"},
        {"a0", "'a0'"},
        {"ay", "D11:2"},
        {"a\"q\"", "'q'"},
        {"a/", "'a/'"},
        {"A/", "'A/'"},
        {"E", "'E'"},
        {"0E", "0 'E'"},
        {"General", "G"},
        {"Gener", "T10:1 D9:1 'n' D9:1 'r'"},
    };
    for (const auto& c : cases) {
        number_format_t f(c.code);
        ASSERT_FALSE(f.sections().empty()) << c.code;
        EXPECT_EQ(tokens_of(f), c.tokens) << c.code;
    }
}

TEST(NumberFormatParser, MonthsAndMinutes) {
    struct Case { const char* code; const char* tokens; };
    // The letter m means month (kind 12) or minute (kind 15), depending on its neighbours. After
    // an hour it becomes a minute at once, as in "h:mm". Otherwise it starts as a month, and a
    // later seconds item walks back to turn it into a minute, as in "mm:ss". In "mmm h:mm:ss" the
    // nearer m is already a minute, so the walk ends there and "mmm" stays a month.
    const Case cases[] = {
        {"[h]:mm", "T18:1 ':' D15:2"},     // a bracketed time item came before
        {"h:mm", "T14:1 ':' T15:2"},
        {"mm:ss", "D15:2 ':' T16:2"},
        {"yyyy mm ss", "D11:4 ' ' D15:2 ' ' T16:2"},
        {"mm dd ss", "D12:2 ' ' D13:2 ' ' T16:2"},   // the walk stops at the day
        {"mmmmmm d", "D12:4 ' ' D13:1"},
        // Seconds after a minute leave an earlier month alone.
        {"mmm h:mm:ss", "D12:3 ' ' T14:1 ':' T15:2 ':' T16:2"},
        {"d-mmm-yy h:mm:ss", "D13:1 '-' D12:3 '-' D11:2 ' ' T14:1 ':' T15:2 ':' T16:2"},
        {"h:mm AM/PM", "T14:1 ':' T15:2 ' ' T5:0"},
        {"A/P a/p A/p a/P", "T4:0 ' ' T1:0 ' ' T3:0 ' ' T2:0"},
        {"aaaa bbb e gggg", "T7:4 ' ' D8:4 ' ' D9:1 ' ' T10:3"},
        {"hh:mm:ss.000", "T14:2 ':' T15:2 ':' T16:2 T17:3"},
        {"ss.", "T16:2 '.'"},
        {"ss.0000", "ERR"},
        {"yyyy0", "ERR"},
    };
    for (const auto& c : cases) {
        number_format_t f(c.code);
        // Validity is not required here, because the two ERR rows are invalid and still have a
        // section to describe.
        ASSERT_FALSE(f.sections().empty()) << c.code;
        EXPECT_EQ(tokens_of(f), c.tokens) << c.code;
    }
}

TEST(NumberFormatParser, DateTimeRuleKindsAndTwelveHourFlag) {
    struct Case { const char* code; rule_kind_enum kind; bool twelve; };
    // Only AM/PM sets the twelve-hour flag in these rows; the fourth row, with its multi-byte text
    // around a slash, leaves it false. "General[h]" counts as a time format because the bracketed
    // hour outweighs the keyword.
    const Case cases[] = {
        {"yyyy-mm-dd", rule_kind_enum::date, false},
        {"h:mm", rule_kind_enum::time, false},
        {"h:mm AM/PM", rule_kind_enum::time, true},
        {"\xE4\xB8\x8A\xE5\x8D\x88/\xE4\xB8\x8B\xE5\x8D\x88h:mm", rule_kind_enum::time, false},
        {"m/d/yyyy h:mm", rule_kind_enum::datetime, false},
        {"General[h]", rule_kind_enum::time, false},
    };
    for (const auto& c : cases) {
        number_format_t f(c.code);
        ASSERT_TRUE(f.is_valid()) << c.code;
        EXPECT_EQ(rule(f).kind, c.kind) << c.code;
        EXPECT_EQ(rule_as<datetime_rule_t>(f).twelve_hour, c.twelve) << c.code;
        EXPECT_EQ(section(f, 0).kind, section_kind_enum::other) << c.code;
    }
}

TEST(NumberFormatParser, ScientificNeedsUpperCaseE) {
    number_format_t plus("0.0E+00");
    number_format_t minus("0.0E-00");
    ASSERT_TRUE(plus.is_valid());
    ASSERT_TRUE(minus.is_valid());
    const auto& e = rule_as<exponential_rule_t>(plus);
    EXPECT_EQ(e.kind, rule_kind_enum::exponential);
    // The rule's own list stays empty because its tokens are split between mantissa and exponent.
    // The sign after E is in neither of them: "E+00" and "E-00" give the same exponent tokens.
    EXPECT_TRUE(e.tokens.empty());
    EXPECT_EQ(describe(e.mantissa->tokens), "0 . 0");
    EXPECT_EQ(e.mantissa->decimal_points, 1);
    EXPECT_EQ(describe(e.exponent->tokens), "0 0");
    EXPECT_EQ(describe(rule_as<exponential_rule_t>(minus).exponent->tokens), "0 0");

    // A lower-case e is a date item, and digits cannot follow one in the same section, so this
    // ends as an error section.
    number_format_t lower("0.0e+00");
    EXPECT_FALSE(lower.is_valid());
    EXPECT_EQ(section(lower, 0).kind, section_kind_enum::error);
}

TEST(NumberFormatParser, NumberRuleTokensAndFigures) {
    struct Case {
        const char* code;
        const char* tokens;
        int points, integers, digits;
        bool grouping;
        double percent, scale;
    };
    // In the tokens, GS is a grouping comma and SC a scaling comma. A comma between digits groups:
    // "0,0" is padded with "#" until the thousands place exists, giving 4 integer digits. A comma
    // at the edge of the digits scales by 1000, so "0,," gives 1e6. These rows carry one SC more
    // than the code has commas, so the factor cannot be found by counting SC tokens. Each "%"
    // multiplies by 100 and stays as a literal, so "0%%" gives 10000.
    const Case cases[] = {
        {"#,##0", "# GS GS # # 0", 0, 4, 4, true, 1, 1},
        {"0.00", "0 . 0 0", 1, 1, 3, false, 1, 1},
        {"0,", "0 SC SC", 0, 1, 1, false, 1, 1000},
        {",0", "SC 0 SC", 0, 1, 1, false, 1, 1000},
        {"0,,", "0 SC SC SC", 0, 1, 1, false, 1, 1e6},
        {"0,.0", "0 SC . 0 SC", 1, 1, 2, false, 1, 1000},
        {"0.0,", "0 . 0 SC SC", 1, 1, 2, false, 1, 1000},
        {"0,.", "0 SC SC .", 1, 1, 1, false, 1, 1000},
        {"0,0", "# GS # 0 GS 0", 0, 4, 4, true, 1, 1},
        {"#,##", "# GS GS # #", 0, 4, 4, true, 1, 1},
        {"00,0", "# GS 0 GS 0", 0, 4, 4, true, 1, 1},
        {"0.0,0", "# GS # 0 . 0 GS 0", 1, 3, 5, true, 1, 1},
        {"#,###,##0", "# GS GS # # # GS GS # # 0", 0, 7, 7, true, 1, 1},
        {"0.0%", "0 . 0 '%'", 1, 1, 2, false, 100, 1},
        {"0%%", "0 '%' '%'", 0, 1, 1, false, 10000, 1},
    };
    for (const auto& c : cases) {
        number_format_t f(c.code);
        // Must come before rule_as, which throws when a refused code has no number rule and would
        // end the test without naming the code.
        ASSERT_TRUE(f.is_valid()) << c.code;
        const auto& r = rule_as<number_rule_t>(f);
        EXPECT_EQ(section(f, 0).kind, section_kind_enum::number) << c.code;
        EXPECT_EQ(describe(r.tokens), c.tokens) << c.code;
        EXPECT_EQ(r.decimal_points, c.points) << c.code;
        EXPECT_EQ(r.integer_digits, c.integers) << c.code;
        // digits counts both sides of the point, integer_digits the left side alone: "0.00" has 3
        // and 1.
        EXPECT_EQ(r.digits, c.digits) << c.code;
        EXPECT_EQ(r.grouping, c.grouping) << c.code;
        EXPECT_EQ(r.percent_factor, c.percent) << c.code;
        EXPECT_EQ(r.scale_factor, c.scale) << c.code;
    }
}

TEST(NumberFormatParser, FractionParts) {
    struct Case { const char* code; const char* integer; const char* numerator; const char* denominator; int fixed; };
    // The last digit group before the slash is the numerator, and what stands before it forms the
    // integer part. A literal denominator gives its leading digits as the fixed value: "01" gives
    // 1, "5 x" gives 5, and "x" gives 0.
    const Case cases[] = {
        {"# ?/?", "# ' '", "?", "?", 0},
        {"?/4", "", "?", "'4'", 4},
        {"?/10", "", "?", "'10'", 10},
        {"0 0/x", "0 ' '", "0", "'x'", 0},
        {"?/01", "", "?", "'01'", 1},
        {"# ?\?/??", "# ' '", "? ?", "? ?", 0},
        {"0/5 x", "", "0", "'5 x'", 5},
    };
    for (const auto& c : cases) {
        number_format_t f(c.code);
        ASSERT_TRUE(f.is_valid()) << c.code;
        const auto& r = rule_as<fraction_rule_t>(f);
        EXPECT_TRUE(r.tokens.empty());
        // integer_part is null when nothing precedes the numerator, as in "?/4"; the table shows
        // that as an empty string.
        EXPECT_EQ(r.integer_part ? describe(r.integer_part->tokens) : "", c.integer) << c.code;
        EXPECT_EQ(describe(r.numerator->tokens), c.numerator) << c.code;
        EXPECT_EQ(describe(r.denominator->tokens), c.denominator) << c.code;
        EXPECT_EQ(r.fixed_denominator, c.fixed) << c.code;
    }
}

TEST(NumberFormatParser, FixedDenominatorTooLargeForAnIntIsRefused) {
    // 2147483647 marks a denominator that does not fit; larger numbers saturate to it
    // rather than wrapping into some other value.
    EXPECT_FALSE(number_format_t("0/2147483647").is_valid());
    EXPECT_FALSE(number_format_t("0/99999999999").is_valid());
    EXPECT_FALSE(number_format_t("0/4294967297").is_valid());  // would wrap to 1
    // The largest denominator that is accepted, one below the marker value.
    EXPECT_TRUE(number_format_t("0/2147483646").is_valid());
    // An earlier literal is read instead; one without digits gives 0.
    number_format_t f("0/\"x\"99999999999");
    ASSERT_TRUE(f.is_valid());
    EXPECT_EQ(rule_as<fraction_rule_t>(f).fixed_denominator, 0);
}

TEST(NumberFormatParser, BracketItems) {
    number_format_t locale("[$\xE2\x82\xAC-407]#,##0.00");
    ASSERT_TRUE(locale.is_valid());
    EXPECT_EQ(section(locale, 0).international->text, "\xE2\x82\xAC-407");
    // rfind with position 0 can match only at the start, so this tests the prefix and ignores the
    // number tokens after it.
    EXPECT_EQ(tokens_of(locale).rfind("LOC($\xE2\x82\xAC-407) ", 0), 0u) << tokens_of(locale);

    number_format_t colours("[Red][Blue]0");
    // Both colours are allowed in one section, and the later one replaces the earlier.
    EXPECT_EQ(section(colours, 0).color->kind, color_kind_enum::blue);

    struct ColorCase { const char* code; bool has; color_kind_enum kind; int number; };
    // Colour names are read without regard to case, and numbers from 1 to 56 are accepted. A space
    // or plus sign may precede the number and text may follow it, so "[COLOR+3x]" gives 3. An item
    // that fails these rules is dropped and the section stays valid without a colour.
    const ColorCase color_cases[] = {
        {"[Color56]0", true, color_kind_enum::numbered, 56},
        {"[Color57]0", false, {}, 0},
        {"[Color0]0", false, {}, 0},
        {"[color 7]0", true, color_kind_enum::numbered, 7},
        {"[COLOR+3x]0", true, color_kind_enum::numbered, 3},
        {"[Color99999999999]0", false, {}, 0},
        {"[GREEN]0", true, color_kind_enum::green, 0},
        {"[Magenta]0", true, color_kind_enum::magenta, 0},
        {"[Colo]0", false, {}, 0},
    };
    for (const auto& c : color_cases) {
        number_format_t f(c.code);
        ASSERT_TRUE(f.is_valid()) << c.code;
        const auto& col = section(f, 0).color;
        ASSERT_EQ(col != nullptr, c.has) << c.code;
        if (col) {
            EXPECT_EQ(col->kind, c.kind) << c.code;
            EXPECT_EQ(col->number, c.number) << c.code;
        }
    }

    struct SwitchCase { const char* code; int value; };
    // The value is 15 plus the digit, for digits 1 to 4: DBNum1 gives 16 and DBNum4 gives 19.
    // Other numbers, or none, leave the section without a switch, which the comparison below shows
    // as 0.
    const SwitchCase switch_cases[] = {
        {"[DBNum4]0", 19}, {"[dbnum1]0", 16}, {"[DBNum5]0", 0}, {"[dbnum]0", 0}, {"[DBNum10]0", 0},
    };
    for (const auto& c : switch_cases) {
        number_format_t f(c.code);
        ASSERT_TRUE(f.is_valid()) << c.code;
        const auto& s = section(f, 0).switch_;
        EXPECT_EQ(s ? s->value : 0, c.value) << c.code;
    }
}

TEST(NumberFormatParser, Conditions) {
    struct Case { const char* code; bool has; compare_op_enum op; double value; };
    // The number may have a leading space, a sign, an exponent or a hexadecimal form: 0x1p-2 is 1
    // times 2 to the power -2, or 0.25. A value too large or too small for a double drops the
    // condition but keeps the section, so 1e999 and 1e-400 leave none. 0e-400 is exactly zero and
    // is kept.
    const Case cases[] = {
        {"[>=100]0", true, compare_op_enum::ge, 100},
        {"[>1.5]0", true, compare_op_enum::gt, 1.5},
        {"[=0]0", true, compare_op_enum::eq, 0},
        {"[<=-2e3]0", true, compare_op_enum::le, -2000},
        {"[<>5]0", true, compare_op_enum::ne, 5},
        {"[<.5]0", true, compare_op_enum::lt, 0.5},
        {"[= +7]0", true, compare_op_enum::eq, 7},
        {"[>0x10]0", true, compare_op_enum::gt, 16},
        {"[>0x1p-2]0", true, compare_op_enum::gt, 0.25},
        {"[<inf]0", true, compare_op_enum::lt, INFINITY},
        {"[>]0", false, {}, 0},
        {"[>1e999]0", false, {}, 0},
        {"[>-1e999]0", false, {}, 0},
        {"[>1e-400]0", false, {}, 0},
        {"[>0e-400]0", true, compare_op_enum::gt, 0},
    };
    for (const auto& c : cases) {
        number_format_t f(c.code);
        ASSERT_TRUE(f.is_valid()) << c.code;
        const auto& cond = section(f, 0).condition;
        // Checked first because a dropped condition is a null pointer.
        ASSERT_EQ(cond != nullptr, c.has) << c.code;
        if (cond) {
            EXPECT_EQ(cond->op, c.op) << c.code;
            EXPECT_EQ(cond->value, c.value) << c.code;
        }
    }
    // NaN is tested apart from the table because it does not equal itself, so EXPECT_EQ would fail
    // even on a correct result.
    number_format_t nan_value("[>nan]0");
    ASSERT_TRUE(nan_value.sections().at(0)->condition);
    EXPECT_TRUE(std::isnan(nan_value.sections()[0]->condition->value));
}

TEST(NumberFormatParser, ConditionToleranceIsOneMillionth) {
    struct Case { compare_op_enum op; double x; bool holds; };
    // The tolerance widens "=", ">=" and "<=": 4.9999995 is 0.0000005 below 5 and still meets
    // ">=5", while 4.99999 misses by 0.00001. "<>" excludes the same band around 5. ">" and "<"
    // use no tolerance, so 5.0000001 is already greater. NaN meets neither "=" nor "<>", so code
    // must not treat one as the negation of the other.
    const Case cases[] = {
        {compare_op_enum::eq, 5.0000009, true}, {compare_op_enum::eq, 5.000002, false},
        {compare_op_enum::ge, 4.9999995, true}, {compare_op_enum::ge, 4.99999, false},
        {compare_op_enum::gt, 5.0000001, true}, {compare_op_enum::gt, 5, false},
        {compare_op_enum::le, 5.0000005, true}, {compare_op_enum::le, 5.00001, false},
        {compare_op_enum::lt, 4.9999999, true}, {compare_op_enum::lt, 5, false},
        {compare_op_enum::ne, 5.0000005, false}, {compare_op_enum::ne, 5.00001, true},
        {compare_op_enum::eq, NAN, false},  {compare_op_enum::ne, NAN, false},
    };
    for (const auto& c : cases) {
        condition_t cond;
        cond.op = c.op;
        cond.value = 5;
        EXPECT_EQ(cond.holds(c.x), c.holds) << int(c.op) << " " << c.x;
    }
}

TEST(NumberFormatParser, SectionsKindsAndItems) {
    // The ";" closes the section and makes it a valid empty one that keeps its colour; "[Red]"
    // without it is refused.
    number_format_t red("[Red];");
    ASSERT_EQ(red.sections().size(), 1u);
    EXPECT_EQ(rule(red).kind, rule_kind_enum::empty);
    EXPECT_EQ(section(red, 0).color->kind, color_kind_enum::red);

    number_format_t f(";0");
    EXPECT_EQ(rule(f, 0).kind, rule_kind_enum::empty);
    EXPECT_EQ(rule(f, 1).kind, rule_kind_enum::number);

    number_format_t text("@;x");
    EXPECT_EQ(rule(text, 0).kind, rule_kind_enum::text);
    EXPECT_EQ(rule(text, 1).kind, rule_kind_enum::text);  // the text flag stays set
    EXPECT_EQ(section(text, 1).kind, section_kind_enum::text);

    // Without a digit placeholder the point, comma and percent sign have no numeric meaning and
    // stay literals.
    number_format_t literal("\"x\".,%");
    EXPECT_EQ(rule(literal).kind, rule_kind_enum::literal);
    EXPECT_EQ(tokens_of(literal), "'x' '.' ',' '%'");

    number_format_t general("General \"kg\"");
    EXPECT_EQ(section(general, 0).kind, section_kind_enum::general);
    EXPECT_EQ(tokens_of(general), "G ' ' 'kg'");

    number_format_t fills("_(* #,##0_)");
    // "*" takes the next character as its fill, here a space, which is why two spaces stand before
    // the first "#".
    EXPECT_EQ(tokens_of(fills), "_( *  # GS GS # # 0 _)");
}

TEST(NumberFormatParser, FormatTypeOfAValue) {
    struct Case { const char* code; double value; rule_kind_enum kind; };
    // A refused code such as "General@" has the kind none. Otherwise the value picks the section:
    // with "0;[>=5]@", 4 fails the condition and falls back to the number section, while 5 gets
    // the text one.
    const Case cases[] = {
        {"[<0]0.0;@", -1, rule_kind_enum::number},
        {"@", 5, rule_kind_enum::text},
        {"@", -5, rule_kind_enum::text},
        {"General@", 1, rule_kind_enum::none},
        {"0;[>=5]@", 5, rule_kind_enum::text},
        {"0;[>=5]@", 5.0000001, rule_kind_enum::text},
        {"0;[>=5]@", 6, rule_kind_enum::text},
        {"0;[>=5]@", 4, rule_kind_enum::number},
        {"0;[<>5]@", 4, rule_kind_enum::text},
        {"0;[<>5]@", 6, rule_kind_enum::text},
        {"0;[<>5]@", 5, rule_kind_enum::number},
        {"yyyy;[<0]0.0", -5, rule_kind_enum::number},
        {"yyyy;[<0]0.0", 5, rule_kind_enum::date},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(number_format_t(c.code).get_format_type(c.value), int(c.kind)) << c.code << " " << c.value;
    }
}

TEST(NumberFormatParser, LongCodesFromAFileParseWhole) {
    // Shapes that a naive tokenizer handles in quadratic time: unclosed brackets and
    // quotes, many seconds runs after date parts, a long merged denominator.
    std::string brackets(100000, '[');
    // An opening bracket without a closing one is plain text, so the whole run must come back as a
    // single literal.
    number_format_t b(brackets);
    ASSERT_TRUE(b.is_valid());
    EXPECT_EQ(tokens_of(b), "'" + brackets + "'");

    std::string quotes = "0" + std::string(100000, '"');
    EXPECT_TRUE(number_format_t(quotes).is_valid());

    std::string seconds;
    // Each "e s " gives four tokens, an era year, a second and two spaces, so 50000 rounds give
    // the 200000 expected below.
    for (int i = 0; i < 50000; ++i) seconds += "e s ";
    number_format_t sec(seconds);
    ASSERT_TRUE(sec.is_valid());
    EXPECT_EQ(rule(sec).kind, rule_kind_enum::datetime);
    EXPECT_EQ(rule(sec).tokens.size(), 200000u);

    std::string months = "mm";
    for (int i = 0; i < 50000; ++i) months += " ss";
    // Each of the 50000 seconds items could walk back over the ones before it. The leading "mm"
    // must still end as a minute.
    number_format_t m(months);
    ASSERT_TRUE(m.is_valid());
    EXPECT_EQ(describe(*rule(m).tokens.front()), "D15:2");

    // The denominator has 100001 digits, far beyond an int, and is refused; the next code has the
    // same form with a value that fits, 100000.
    EXPECT_FALSE(number_format_t("?/1" + std::string(100000, '0')).is_valid());
    number_format_t fixed("?/1" + std::string(5, '0'));
    ASSERT_TRUE(fixed.is_valid());
    EXPECT_EQ(rule_as<fraction_rule_t>(fixed).fixed_denominator, 100000);
}

TEST(NumberFormatParser, TakeSectionsLeavesAnEmptyList) {
    number_format_t f("0;0");
    auto taken = f.take_sections();
    EXPECT_EQ(taken.size(), 2u);
    EXPECT_TRUE(f.sections().empty());
    // Validity depends on the sections still being there, so is_valid() has to be asked before
    // take_sections().
    EXPECT_FALSE(f.is_valid());
}

}  // namespace
