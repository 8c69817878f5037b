/*
 * Turns token lists into rule objects, and the text of bracket items into condition, color, switch
 * and international objects. Number parsing is the shared base: the fraction and exponential
 * parsers split their list at a marker token and hand each side to number_rule_t::parse. The rule
 * parsers move tokens out of the caller's list, so a list must be treated as spent after a call,
 * even one that returned null. Null means that the input doesn't fit that kind of rule or item;
 * the date-time parser can also answer with an error rule, and a condition with a malformed number
 * throws.
 */
#include "number_format/rule.h"

#include "common/include/ascii.h"
#include "common/include/errors.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>

namespace kiv::numfmt {

namespace {

// Doubles as the overflow mark: last_digit_run_value returns it for a run that doesn't fit, and
// get_denominator refuses a literal whose value equals it.
constexpr int32_t max_fixed_denominator = INT32_MAX;

bool is_kind(const token_ptr& t, token_kind_enum k) { return t && t->kind == k; }
bool is_digit_token(const token_ptr& t) { return is_kind(t, token_kind_enum::digit); }

token_ptr make_token(token_kind_enum k) { return std::make_unique<token_t>(k); }

// Value of the last run of decimal digits in `text`, 0 when it has none; a run too
// large for an int gives the largest int.
int32_t last_digit_run_value(std::string_view text) {
    // Both scans run backwards, so an earlier run is ignored: "3 of 16 x" skips " x", takes "16"
    // and never sees the 3.
    size_t end = text.size();
    while (end > 0 && !is_ascii_digit(text[end - 1])) --end;
    size_t begin = end;
    while (begin > 0 && is_ascii_digit(text[begin - 1])) --begin;
    if (begin == end) return 0;
    int32_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end, value);
    (void)ptr;
    return ec == std::errc() ? value : max_fixed_denominator;
}

// atoi of the "C" locale: white space, an optional sign, then digits; anything after
// the digits is ignored and a text without digits gives 0. A number out of the int
// range gives 0 (the callers accept only small numbers).
int32_t c_atoi(std::string_view text) {
    size_t p = 0;
    while (p < text.size() && is_c_space(text[p])) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    // 64 bits wide, so that the sign can be applied before the int range is tested; -2147483648
    // would not fit as a positive int.
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data() + p, text.data() + text.size(), value);
    (void)ptr;
    // Covers a text without digits as well as a number too long for 64 bits.
    if (ec != std::errc()) return 0;
    if (negative) value = -value;
    return (value < INT32_MIN || value > INT32_MAX) ? 0 : int32_t(value);
}

// strtod of the "C" locale over the whole of `text`: white space, a sign, a decimal
// or hexadecimal number, an infinity or a NaN. Returns how many bytes were used
// (0 when nothing converts) and reports an out-of-range value in `range_error`.
size_t c_strtod(std::string_view text, double& value, bool& range_error) {
    range_error = false;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    while (p != end && is_c_space(*p)) ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // The sign has been consumed above, and the number parser accepts a minus of its own, so
    // without this test "--5" would convert.
    if (p == end || *p == '+' || *p == '-') return 0;

    double v = 0;
    const char* used = nullptr;
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        auto r = std::from_chars(p + 2, end, v, std::chars_format::hex);
        // Without a hexadecimal digit after "0x" the pointer hasn't moved; `used` stays null and
        // the decimal branch below reads just the "0", leaving the "x" unused.
        if (r.ptr != p + 2) {
            used = r.ptr;
            range_error = r.ec == std::errc::result_out_of_range;
        }
    }
    if (!used) {
        auto r = fast_float::from_chars(p, end, v);
        if (r.ec != std::errc()) return 0;
        used = r.ptr;
        // The words for infinity and NaN are legitimate input, so the range tests below apply only
        // to values written with digits.
        const bool special = ascii_lower(*p) == 'i' || ascii_lower(*p) == 'n';
        if (!special) {
            // A subnormal result counts as out of range too: 1e-310 can be represented, but only
            // with reduced precision.
            if (std::isinf(v) || std::fpclassify(v) == FP_SUBNORMAL) {
                range_error = true;
            } else if (v == 0) {
                // Underflow to zero: a non-zero digit before the exponent.
                for (const char* q = p; q != used && *q != 'e' && *q != 'E'; ++q) {
                    // Tells a true zero from a vanished one: "0.00e5" has no digit from 1 to 9
                    // before its exponent and stays valid.
                    if (*q >= '1' && *q <= '9') { range_error = true; break; }
                }
            }
        }
    }
    value = negative ? -v : v;
    // Counted from the start of the text, including white space and sign, so a caller can compare
    // it with the full length to detect trailing characters.
    return size_t(used - begin);
}

}  // namespace

// Equality without regard to ASCII letter case. The lengths must match, so it never accepts a
// prefix; callers that want one cut the text first, as color_t::parse does with its first five
// characters.
bool compare(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// ---- rules -------------------------------------------------------------------

std::unique_ptr<rule_base_t> rule_base_t::make_error_rule(token_list& tokens, std::string_view) {
    // The caller's tokens are dropped and replaced by a single error token, which the new rule
    // then takes over. The message is not kept.
    tokens.clear();
    tokens.push_back(make_token(token_kind_enum::error));
    return std::make_unique<rule_base_t>(rule_kind_enum::error, std::move(tokens));
}

// Works in two passes: the first gives symbols their meaning and counts digits, the second
// rebuilds the list from right to left, because groups of three are counted from the decimal
// point. Null comes back only for an empty list.
std::unique_ptr<number_rule_t> number_rule_t::parse(token_list& tokens) {
    if (tokens.empty()) return nullptr;
    auto rule = std::make_unique<number_rule_t>();
    const size_t n = tokens.size();
    int percent = 0;
    int scale = 0;

    // Classify.
    for (size_t i = 0; i < n; ++i) {
        token_ptr& t = tokens[i];
        if (t->kind == token_kind_enum::digit) {
            ++rule->digits;
            // Only digits before the first decimal point count as integer digits: "#0.00" has four
            // digits, two of them integer digits.
            if (rule->decimal_points == 0) ++rule->integer_digits;
        } else if (t->kind == token_kind_enum::symbol) {
            switch (as_symbol(*t).sub_kind) {
            case symbol_enum::dot:
                t = make_token(token_kind_enum::decimal_point);
                ++rule->decimal_points;
                break;
            case symbol_enum::percent:
                t = std::make_unique<literal_token_t>("%");
                ++percent;
                break;
            case symbol_enum::comma:
                // A comma groups only when it stands directly between two digit tokens. In "#,##0"
                // it does; in "0,," neither comma does, so both scale and the factor becomes 1000
                // * 1000.
                if (i != 0 && i + 1 < n && is_digit_token(tokens[i - 1]) && is_digit_token(tokens[i + 1])) {
                    t = make_token(token_kind_enum::group_separator);
                    rule->grouping = true;
                } else {
                    t = make_token(token_kind_enum::scale_comma);
                    ++scale;
                }
                break;
            // Other symbols keep their kind here and are left out when the list is rebuilt.
            default:
                break;
            }
        }
    }

    // Rebuild from the last token, inserting a separator before every three
    // integer digits of a grouped number.
    const int32_t integer_digits = rule->integer_digits;
    token_list out;
    out.reserve(n + 4);
    int group = 0;
    int to_come = integer_digits;
    // Walking from the right, digits belong to the fraction until all decimal points are passed;
    // only then may they be grouped. In "#,##0.00" the last two zeros are copied as they are.
    int points_to_pass = rule->decimal_points;
    // Updates the counts in the rule along with the list. The local integer_digits keeps the
    // number from the code, which the branches below depend on.
    auto add_hash = [&] {
        out.push_back(std::make_unique<digit_token_t>(digit_enum::hash));
        ++rule->integer_digits;
        ++rule->digits;
    };
    for (size_t k = n; k-- > 0;) {
        token_ptr& t = tokens[k];
        if (t->kind == token_kind_enum::digit && rule->grouping && points_to_pass == 0) {
            if (integer_digits > 3 || to_come - 1 > 0) {
                // The separator is added only when another digit follows a full group, so six
                // digits get one between the groups but none in front of the leftmost.
                if (group == 3) {
                    out.push_back(make_token(token_kind_enum::group_separator));
                    group = 0;
                }
                ++group;
                out.push_back(std::move(t));
                --to_come;
            } else {
                if (integer_digits != 3) {
                    out.push_back(std::move(t));
                    add_hash();
                }
                out.push_back(make_token(token_kind_enum::group_separator));
                add_hash();
                to_come = 0;
            }
        } else if (t->kind == token_kind_enum::decimal_point) {
            --points_to_pass;
            out.push_back(std::move(t));
        } else if (t->kind != token_kind_enum::symbol) {
            out.push_back(std::move(t));
        }
    }
    std::reverse(out.begin(), out.end());

    if (scale > 0) {
        auto at = out.end();
        if (!out.empty() && out.back()->kind == token_kind_enum::decimal_point) --at;
        out.insert(at, make_token(token_kind_enum::scale_comma));
    }
    // Each sign multiplies the factor: "0%" gives 100, "0%%" gives 10000, and no percent sign
    // gives 1. The scale factor grows by 1000 per scaling comma in the same way.
    rule->percent_factor = std::pow(100.0, percent);
    rule->scale_factor = std::pow(1000.0, scale);
    rule->tokens = std::move(out);
    tokens.clear();
    return rule;
}

// Makes one pass that moves tokens to the new list. A null return in the middle leaves moved-out,
// empty pointers in the caller's list, so it can't be tried with another parser.
rule_ptr datetime_rule_t::parse(token_list& tokens) {
    if (tokens.empty()) return nullptr;
    token_list out;
    out.reserve(tokens.size());
    bool twelve_hour = false;
    bool bracket_seen = false;
    bool has_date = false;
    bool has_time = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        token_ptr& t = tokens[i];
        switch (t->kind) {
        case token_kind_enum::date_part:
        case token_kind_enum::time_part: {
            const auto part = int(as_datetime(*t).part);
            if (part >= 1 && part <= 5) twelve_hour = true;
            if (part >= 18 && part <= 20) {
                // At most one part from this range may appear in a section; a second one rejects
                // the whole list.
                if (bracket_seen) return nullptr;
                bracket_seen = true;
            }
            (t->kind == token_kind_enum::date_part ? has_date : has_time) = true;
            out.push_back(std::move(t));
            break;
        }
        case token_kind_enum::symbol:
            if (as_symbol(*t).sub_kind == symbol_enum::dot) {
                // A dot claims the run of zeros right after it: ".00" becomes a fraction part of
                // width 2, a dot without zeros becomes plain text, and four or more zeros make an
                // error rule.
                size_t j = i + 1;
                while (j < tokens.size() && is_digit_token(tokens[j]) &&
                       as_digit(*tokens[j]).sub_kind == digit_enum::zero) {
                    ++j;
                }
                const auto zeros = int32_t(j - i - 1);
                if (zeros == 0) {
                    out.push_back(std::make_unique<literal_token_t>("."));
                } else if (zeros <= 3) {
                    out.push_back(std::make_unique<datetime_token_t>(token_kind_enum::time_part,
                                                                     datetime_part_enum::fraction, zeros));
                    // A fraction of a second counts as time, so it turns a section that otherwise
                    // has only date parts into a datetime one.
                    has_time = true;
                } else {
                    tokens.clear();
                    return make_error_rule(tokens, "too many digits in fraction of second");
                }
                // Leaves i on the last zero taken; the loop's increment then moves to the token
                // after the run.
                i = j - 1;
            } else {
                out.push_back(std::move(t));
            }
            break;
        // Zeros after a dot were consumed above, so this sees only digits elsewhere, such as the
        // "#" in ".0#".
        case token_kind_enum::digit:
            tokens.clear();
            return make_error_rule(tokens, "digit in date-time section");
        default:
            out.push_back(std::move(t));
            break;
        }
    }
    // A section with both sorts of part, or with neither, is a datetime.
    const rule_kind_enum kind = (has_date && !has_time)   ? rule_kind_enum::date
                                : (has_time && !has_date) ? rule_kind_enum::time
                                                          : rule_kind_enum::datetime;
    auto rule = std::make_unique<datetime_rule_t>(kind);
    rule->twelve_hour = twelve_hour;
    rule->tokens = std::move(out);
    tokens.clear();
    return rule;
}

fraction_rule_t::~fraction_rule_t() = default;

// Splits what stands left of the slash. The last run of digits is the numerator, and what precedes
// it is the integer part only if it contains a digit too: "# ?" splits into "# " and "?", while a
// literal followed by "?" goes to the numerator whole.
void fraction_rule_t::get_numerator(token_list& left, token_list& integer_part, token_list& numerator) {
    size_t k = left.size();
    while (k > 0 && !is_digit_token(left[k - 1])) --k;
    if (k == 0) return;  // no digits: the numerator stays empty
    while (k > 0 && is_digit_token(left[k - 1])) --k;
    size_t split = 0;  // first token of the numerator
    if (k > 0) {
        // The token just before the run is not a digit, so the search for earlier digits can stop
        // there.
        const size_t marker = k - 1;
        if (std::any_of(left.begin(), left.begin() + marker, is_digit_token)) split = marker + 1;
    }
    for (size_t i = 0; i < left.size(); ++i) {
        (i < split ? integer_part : numerator).push_back(std::move(left[i]));
    }
    left.clear();
}

// Accepts either digit placeholders, counted in `digits`, or a fixed number spelled by literals,
// returned in `fixed_value`. Zeros touching a literal number are ambiguous and are merged into it,
// as in "100" arriving as literal "1" and two zero tokens. False means that the denominator is
// malformed.
bool fraction_rule_t::get_denominator(token_list& right, int32_t& digits, int32_t& fixed_value, int32_t& unused) {
    unused = 0;
    digits = 0;
    fixed_value = 0;
    bool closed = false;
    // The reworked list is built in `out`: the token "before" one is out.back().
    token_list out;
    out.reserve(right.size());
    auto literal_ending_in_digit = [&] {
        if (out.empty() || out.back()->kind != token_kind_enum::literal) return false;
        const std::string& s = as_literal(*out.back()).text;
        return !s.empty() && is_ascii_digit(s.back());
    };
    for (token_ptr& t : right) {
        if (t->kind == token_kind_enum::digit) {
            if (literal_ending_in_digit()) {
                // Only a zero can continue a literal number; a "#" or "?" directly after one is
                // refused.
                if (as_digit(*t).sub_kind != digit_enum::zero) return false;
                as_literal(*out.back()).text += '0';
                continue;
            }
            // Placeholders must form one run: after a literal has followed them, a further
            // placeholder is refused.
            if (closed) return false;
            ++digits;
            out.push_back(std::move(t));
        } else if (t->kind == token_kind_enum::literal) {
            literal_token_t& lit = as_literal(*t);
            if (!lit.text.empty() && is_ascii_digit(lit.text.front())) {
                size_t zeros = 0;
                // Zeros collected just before a literal number turn out to be its leading digits,
                // so they are taken back from the list and from the count: two zeros and "5"
                // become "005".
                while (!out.empty() && is_digit_token(out.back())) {
                    if (as_digit(*out.back()).sub_kind != digit_enum::zero) return false;
                    out.pop_back();
                    ++zeros;
                    --digits;
                }
                lit.text.insert(0, zeros, '0');
                if (literal_ending_in_digit()) {
                    as_literal(*out.back()).text += lit.text;
                    if (digits > 0) closed = true;
                    continue;
                }
            }
            out.push_back(std::move(t));
            if (digits > 0) closed = true;
        } else {
            return false;
        }
    }
    right = std::move(out);
    // With placeholders left the denominator is variable, and fixed_value stays 0.
    if (digits > 0) return true;
    for (size_t k = right.size(); k-- > 0;) {
        if (!is_kind(right[k], token_kind_enum::literal)) continue;
        fixed_value = last_digit_run_value(as_literal(*right[k]).text);
        // A number that is too large makes the search go on to the literal before it; if no
        // literal gives a smaller value, the result is false.
        if (fixed_value != max_fixed_denominator) return true;
    }
    return fixed_value != max_fixed_denominator;
}

std::unique_ptr<fraction_rule_t> fraction_rule_t::parse(token_list& tokens) {
    const auto slash = std::find_if(tokens.begin(), tokens.end(),
                                    [](const token_ptr& t) { return is_kind(t, token_kind_enum::fraction_slash); });
    // Something must stand on both sides of the slash. This is the one failure that leaves the
    // caller's tokens untouched.
    if (slash == tokens.end() || slash == tokens.begin() || slash + 1 == tokens.end()) return nullptr;
    token_list left(std::make_move_iterator(tokens.begin()), std::make_move_iterator(slash));
    token_list right(std::make_move_iterator(slash + 1), std::make_move_iterator(tokens.end()));
    tokens.clear();

    token_list integer_part;
    token_list numerator;
    get_numerator(left, integer_part, numerator);
    if (numerator.empty()) return nullptr;
    int32_t digits = 0;
    int32_t fixed_value = 0;
    int32_t unused = 0;
    if (!get_denominator(right, digits, fixed_value, unused)) return nullptr;

    auto rule = std::make_unique<fraction_rule_t>();
    // Integer part and numerator must be whole numbers without a decimal point or grouping comma.
    auto plain = [](const std::unique_ptr<number_rule_t>& r) { return r && r->decimal_points == 0 && !r->grouping; };
    if (!integer_part.empty()) {
        rule->integer_part = number_rule_t::parse(integer_part);
        if (!plain(rule->integer_part)) return nullptr;
    }
    rule->numerator = number_rule_t::parse(numerator);
    if (!plain(rule->numerator)) return nullptr;
    // Needs no such test, since get_denominator lets only digits and literals through.
    rule->denominator = number_rule_t::parse(right);
    if (!rule->denominator) return nullptr;
    rule->fixed_denominator = fixed_value;
    return rule;
}

std::unique_ptr<exponential_rule_t> exponential_rule_t::parse(token_list& tokens) {
    const auto e = std::find_if(tokens.begin(), tokens.end(),
                                [](const token_ptr& t) { return is_kind(t, token_kind_enum::exponent); });
    // With both sides known to be non-empty, neither number_rule_t::parse call below can return
    // null.
    if (e == tokens.end() || e == tokens.begin() || e + 1 == tokens.end()) return nullptr;
    token_list mantissa(std::make_move_iterator(tokens.begin()), std::make_move_iterator(e));
    token_list exponent(std::make_move_iterator(e + 1), std::make_move_iterator(tokens.end()));
    tokens.clear();
    auto rule = std::make_unique<exponential_rule_t>();
    rule->mantissa = number_rule_t::parse(mantissa);
    rule->exponent = number_rule_t::parse(exponent);
    return rule;
}

// ---- bracket items -------------------------------------------------------------

std::unique_ptr<condition_t> condition_t::parse(std::string_view text) {
    struct op_text { std::string_view text; compare_op_enum op; };
    // The first match wins, so ">=" must stand before ">", and "<=" and "<>" before "<"; otherwise
    // ">=100" would be read as ">" with the value "=100".
    static constexpr std::array<op_text, 6> ops{{
        {">=", compare_op_enum::ge}, {">", compare_op_enum::gt}, {"=", compare_op_enum::eq},
        {"<=", compare_op_enum::le}, {"<>", compare_op_enum::ne}, {"<", compare_op_enum::lt},
    }};
    const auto found = std::find_if(ops.begin(), ops.end(), [&](const op_text& o) { return text.starts_with(o.text); });
    if (found == ops.end()) return nullptr;
    const std::string_view rest = text.substr(found->text.size());
    if (rest.empty()) return nullptr;
    double value = 0;
    bool range_error = false;
    const size_t used = c_strtod(rest, value, range_error);
    // Tested before the length, so an out-of-range number gives null rather than an exception.
    if (range_error) return nullptr;
    // Any remainder throws: for ">100x" three of four characters are used, and for ">abc" none.
    if (used != rest.size()) throw numfmt_error("parsing error.");
    auto c = std::make_unique<condition_t>();
    c->op = found->op;
    c->value = value;
    return c;
}

// Equality has an absolute tolerance of 1e-6, which eq, ge, le and ne share; gt and lt are exact.
// With the value 100, x = 99.9999995 satisfies eq, ge, le and also lt. A NaN satisfies no
// operator.
bool condition_t::holds(double x) const {
    constexpr double tolerance = 1e-6;
    const bool near = std::fabs(x - value) <= tolerance;
    switch (op) {
    case compare_op_enum::eq: return near;
    case compare_op_enum::gt: return x > value;
    case compare_op_enum::ge: return x > value || near;
    case compare_op_enum::lt: return x < value;
    case compare_op_enum::le: return x < value || near;
    case compare_op_enum::ne: return std::fabs(x - value) > tolerance;
    }
    return false;
}

std::unique_ptr<color_t> color_t::parse(std::string_view text) {
    // The order is tied to color_kind_enum, whose value is the index plus one: "black" gives 1 and
    // "yellow" 8. Reordering the names changes the colors.
    static constexpr std::array<std::string_view, 8> names{
        "black", "blue", "cyan", "green", "magenta", "red", "white", "yellow"};
    for (size_t i = 0; i < names.size(); ++i) {
        if (compare(text, names[i])) {
            auto c = std::make_unique<color_t>();
            c->kind = color_kind_enum(i + 1);
            return c;
        }
    }
    // Six characters leave at least one after "color". "Color7" gives number 7, while "Color0" and
    // "Color57" fall outside 1 to 56 and give null.
    if (text.size() >= 6 && compare(text.substr(0, 5), "color")) {
        const int32_t n = c_atoi(text.substr(5));
        if (n >= 1 && n <= 56) {
            auto c = std::make_unique<color_t>();
            c->number = n;
            return c;
        }
    }
    return nullptr;
}

std::unique_ptr<switch_t> switch_t::parse(std::string_view text) {
    // The length is tested first, which makes reading the sixth character valid.
    if (text.size() != 6 || !compare(text.substr(0, 5), "dbnum") || text[5] < '1' || text[5] > '4') return nullptr;
    auto s = std::make_unique<switch_t>();
    // Maps the digits 1 to 4 to 16 to 19, so "DBNum3" gives 18.
    s->value = 16 + (text[5] - '1');
    return s;
}

std::unique_ptr<international_t> international_t::parse(std::string_view text) {
    if (text.empty() || text.front() != '$') return nullptr;
    auto item = std::make_unique<international_t>();
    // Keeps everything after the "$" as it stands, without checking it; a lone "$" gives an empty
    // text.
    item->text = std::string(text.substr(1));
    return item;
}

}  // namespace kiv::numfmt
