// Tokens of a number-format code, the bracket items of a section and the
// rules that each section of a code is built into.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::numfmt {

// Kind of a token; 0 and 12 are not used.
enum class token_kind_enum : int32_t {
    symbol = 1,             // ".", "%", "," or a bracket text (see symbol_token_t)
    locale = 2,             // an international bracket item, "$" included
    general = 3,            // the word General
    digit = 4,              // "0", "#" or "?"
    date_part = 5,          // date letter runs
    time_part = 6,          // time letter runs, AM/PM, bracketed time items, fractions of seconds
    fraction_slash = 7,     // "/"
    exponent = 8,           // "E+" or "E-"
    text_placeholder = 9,   // "@"
    literal = 10,           // literal text
    decimal_point = 11,     // "." inside a number rule
    scale_comma = 13,       // "," that scales by 1000
    group_separator = 14,   // "," between grouped digits
    skip_width = 15,        // "_" and the character after it
    fill = 16,              // "*" and the character after it
    section_separator = 17, // ";"
    error = 18,             // the single token of an error rule
};

// Sub-kinds of a symbol token.
enum class symbol_enum : int32_t { bracket = 1, dot = 6, percent = 7, comma = 9 };

// Sub-kinds of a digit token.
enum class digit_enum : int32_t { zero = 0, hash = 1, question = 2 };

// Parts of date and time tokens; 1 to 6 are AM/PM markers, 18 to 20 bracketed items.
enum class datetime_part_enum : int32_t {
    none = 0,
    ampm_a_p = 1,     // "a/p"
    ampm_a_P = 2,     // "a/P"
    ampm_A_p = 3,     // "A/p"
    ampm_A_P = 4,     // "A/P"
    ampm_am_pm = 5,   // "am/pm" in any case
    ampm_cjk = 6,     // the CJK morning/afternoon marker
    aaa = 7,          // three or more a's (count 3 or 4)
    b = 8,            // b's (count 2 or 4)
    era = 9,          // lower-case e's (count 1 or 2)
    g = 10,           // g's (count 1 to 3)
    year = 11,        // count 2 or 4
    month = 12,       // count 1 to 5
    day = 13,         // count 1 to 4
    hour = 14,        // count 1 or 2
    minute = 15,      // count 1 to 5
    second = 16,      // count 1 or 2
    fraction = 17,    // "." and one to three "0" in a date-time section
    hours_total = 18,   // "[h...]": count is the bracket text's length
    minutes_total = 19, // "[m...]"
    seconds_total = 20, // "[s...]"
};

// Kind of a rule; 1 is not used, 0 means "no rule".
enum class rule_kind_enum : int32_t {
    none = 0,
    general = 2,
    number = 3,
    date = 4,
    time = 5,
    datetime = 6,
    fraction = 7,
    exponential = 8,
    empty = 9,
    literal = 10,
    text = 11,
    error = 12,
};

// Comparison operator of a condition item.
enum class compare_op_enum : int32_t { eq = 1, gt = 2, ge = 3, lt = 4, le = 5, ne = 6 };

// Kind of a colour item: 0 a palette number, else a named colour.
enum class color_kind_enum : int32_t {
    numbered = 0, black = 1, blue = 2, cyan = 3, green = 4, magenta = 5, red = 6, white = 7, yellow = 8,
};

// A bare token: the kinds without further fields.
struct token_t {
    token_kind_enum kind;
    explicit token_t(token_kind_enum k) : kind(k) {}
    virtual ~token_t() = default;
};

// A symbol or locale token: sub-kind and text (empty for ".", "%" and ",").
struct symbol_token_t : token_t {
    symbol_enum sub_kind;
    std::string text;
    symbol_token_t(symbol_enum sub, std::string t, token_kind_enum k = token_kind_enum::symbol)
        : token_t(k), sub_kind(sub), text(std::move(t)) {}
};

// A digit placeholder.
struct digit_token_t : token_t {
    digit_enum sub_kind;
    explicit digit_token_t(digit_enum sub) : token_t(token_kind_enum::digit), sub_kind(sub) {}
};

// A date or time part with its count.
struct datetime_token_t : token_t {
    datetime_part_enum part;
    int32_t count;
    datetime_token_t(token_kind_enum k, datetime_part_enum p, int32_t c) : token_t(k), part(p), count(c) {}
};

// A literal, skip-width or fill token with its UTF-8 text.
struct literal_token_t : token_t {
    std::string text;
    explicit literal_token_t(std::string t, token_kind_enum k = token_kind_enum::literal)
        : token_t(k), text(std::move(t)) {}
};

using token_ptr = std::unique_ptr<token_t>;
using token_list = std::vector<token_ptr>;

// Typed views of a token; the caller has checked the kind.
inline symbol_token_t& as_symbol(token_t& t) { return static_cast<symbol_token_t&>(t); }
inline digit_token_t& as_digit(token_t& t) { return static_cast<digit_token_t&>(t); }
inline datetime_token_t& as_datetime(token_t& t) { return static_cast<datetime_token_t&>(t); }
inline literal_token_t& as_literal(token_t& t) { return static_cast<literal_token_t&>(t); }
inline const symbol_token_t& as_symbol(const token_t& t) { return static_cast<const symbol_token_t&>(t); }
inline const digit_token_t& as_digit(const token_t& t) { return static_cast<const digit_token_t&>(t); }
inline const datetime_token_t& as_datetime(const token_t& t) { return static_cast<const datetime_token_t&>(t); }
inline const literal_token_t& as_literal(const token_t& t) { return static_cast<const literal_token_t&>(t); }

// A rule without further fields (general, empty, literal, text, error); owns its tokens.
struct rule_base_t {
    rule_kind_enum kind;
    token_list tokens;
    explicit rule_base_t(rule_kind_enum k, token_list t = {}) : kind(k), tokens(std::move(t)) {}
    virtual ~rule_base_t() = default;

    // Destroys the tokens, leaves one error token in `tokens` and returns an error
    // rule that takes the list over. The message is not kept.
    static std::unique_ptr<rule_base_t> make_error_rule(token_list& tokens, std::string_view message);
};

using rule_ptr = std::unique_ptr<rule_base_t>;

// A number section: digits, decimal points, grouping, percent and scaling.
struct number_rule_t : rule_base_t {
    int32_t decimal_points = 0;
    int32_t integer_digits = 0;  // the "#" added for grouping included
    int32_t digits = 0;          // all digit placeholders
    bool grouping = false;
    double percent_factor = 1;   // 100 per "%"
    double scale_factor = 1;     // 1000 per scaling ","
    number_rule_t() : rule_base_t(rule_kind_enum::number) {}

    // Takes the tokens of one section over; null only for an empty list.
    static std::unique_ptr<number_rule_t> parse(token_list& tokens);
};

// A date, time or date-time section.
struct datetime_rule_t : rule_base_t {
    bool twelve_hour = false;
    explicit datetime_rule_t(rule_kind_enum k) : rule_base_t(k) {}

    // Null for an empty list or a second bracketed time item; an error rule for
    // digits it cannot place.
    static rule_ptr parse(token_list& tokens);
};

// A fraction section; its own token list stays empty.
struct fraction_rule_t : rule_base_t {
    std::unique_ptr<number_rule_t> integer_part;  // null without an integer part
    std::unique_ptr<number_rule_t> numerator;
    std::unique_ptr<number_rule_t> denominator;
    int32_t fixed_denominator = 0;                // 0 unless the denominator is a number
    fraction_rule_t() : rule_base_t(rule_kind_enum::fraction) {}
    ~fraction_rule_t() override;

    // Null when the tokens are no well-formed fraction.
    static std::unique_ptr<fraction_rule_t> parse(token_list& tokens);
    // Splits the tokens left of the slash into integer part and numerator.
    static void get_numerator(token_list& left, token_list& integer_part, token_list& numerator);
    // Reworks the tokens right of the slash in place; false when they are no denominator.
    static bool get_denominator(token_list& right, int32_t& digits, int32_t& fixed_value, int32_t& unused);
};

// A scientific section; its own token list stays empty.
struct exponential_rule_t : rule_base_t {
    std::unique_ptr<number_rule_t> mantissa;
    std::unique_ptr<number_rule_t> exponent;
    exponential_rule_t() : rule_base_t(rule_kind_enum::exponential) {}

    // Null when the part before or after the exponent is empty.
    static std::unique_ptr<exponential_rule_t> parse(token_list& tokens);
};

// A comparison item such as "[>=100]".
struct condition_t {
    compare_op_enum op = compare_op_enum::eq;
    double value = 0;

    // Null when the text is no condition; throws numfmt_error "parsing error." when
    // the value is not a number through to the end of the text.
    static std::unique_ptr<condition_t> parse(std::string_view text);
    // Whether the condition holds for `x`, with a tolerance of 1e-6 for equality.
    bool holds(double x) const;
};

// A number-format colour item such as "[Red]" or "[Color12]".
struct color_t {
    color_kind_enum kind = color_kind_enum::numbered;
    int32_t number = 0;  // 1 to 56 for a palette colour, 0 for the named colours

    // Null when the text is no colour.
    static std::unique_ptr<color_t> parse(std::string_view text);
};

// A "[DBNum1]" to "[DBNum4]" item.
struct switch_t {
    int32_t value = 0;  // 16 to 19

    // Null when the text is no DBNum item.
    static std::unique_ptr<switch_t> parse(std::string_view text);
};

// An international item "[$...]": the text after the "$".
struct international_t {
    std::string text;

    // Null when the text does not start with "$".
    static std::unique_ptr<international_t> parse(std::string_view text);
};

// Whether both texts have the same length and equal bytes after ASCII lower-casing.
bool compare(std::string_view a, std::string_view b);

}  // namespace kiv::numfmt
