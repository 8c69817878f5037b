/*
 * Reads numbers by checking the characters by hand and leaving the conversion to fast_float or
 * std::from_chars. to_number and the grouped parser copy what they accept into a number_text, with
 * the decimal character turned into a point and thousands characters left out, then ask it for the
 * value. The free parse_number strips parentheses and currency, tries to_number, and falls back on
 * the grouped parser. parse_fraction_strict stands apart and works on 64-bit integers.
 */
#include "mta/table/csv/csv_number_parsers.h"

#include "common/include/ascii.h"

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <string>

namespace kiv {

namespace {

inline bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim_blanks(std::string_view t) {
    std::size_t a = 0, b = t.size();
    while (a < b && is_blank(t[a])) ++a;
    while (b > a && is_blank(t[b - 1])) --b;
    return t.substr(a, b - a);
}

// Number text in the form fast_float reads ("." as decimal point); short
// texts stay on the stack.
class number_text {
public:
    void push(char c) {
        // The 65th character moves the text to big_: the 64 held so far are copied there once, and
        // from then on value() reads big_ because it is no longer empty.
        if (size_ < sizeof(small_)) {
            small_[size_++] = c;
            return;
        }
        if (big_.empty()) big_.assign(small_, size_);
        big_.push_back(c);
        ++size_;
    }
    std::size_t size() const { return size_; }
    // The value, correctly rounded; none when it is not finite.
    std::optional<double> value() const {
        const char* p = big_.empty() ? small_ : big_.data();
        double d = 0;
        const auto r = fast_float::from_chars(p, p + size_, d);
        if (r.ec != std::errc() || r.ptr != p + size_ || !std::isfinite(d)) return std::nullopt;
        return d;
    }

private:
    char small_[64];
    std::size_t size_ = 0;
    std::string big_;
};

// An optional "-" and at least one digit, as a 64-bit integer.
bool read_integer(std::string_view t, std::size_t& i, long long& out) {
    const std::size_t begin = i;
    if (i < t.size() && t[i] == '-') ++i;
    const std::size_t digits = i;
    while (i < t.size() && is_ascii_digit(t[i])) ++i;
    // A lone "-" or a missing digit is refused here, a value beyond 64 bits by std::from_chars
    // below. i may have moved by then, so callers give up on failure instead of trying another
    // form.
    if (i == digits) return false;
    const auto r = std::from_chars(t.data() + begin, t.data() + i, out);
    return r.ec == std::errc() && r.ptr == t.data() + i;
}

bool only_spaces_from(std::string_view t, std::size_t i) {
    for (; i < t.size(); ++i) {
        if (t[i] != ' ') return false;
    }
    return true;
}

}  // namespace

std::optional<double> to_number(std::string_view text, char decimal) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && is_blank(text[i])) ++i;
    if (i == n) return std::nullopt;
    number_text out;
    if (text[i] == '+' || text[i] == '-') {
        if (text[i] == '-') out.push('-');
        if (++i == n) return std::nullopt;
    }
    std::size_t digits = 0;
    for (; i < n && is_ascii_digit(text[i]); ++i, ++digits) out.push(text[i]);
    if (i < n && text[i] == decimal) {
        ++i;
        // The point is copied only when a digit follows: "5." goes on as "5", ".5" as ".5", and a
        // lone decimal character is refused by the digit count below.
        if (i < n && is_ascii_digit(text[i])) {
            out.push('.');
            for (; i < n && is_ascii_digit(text[i]); ++i, ++digits) out.push(text[i]);
        }
    }
    if (digits == 0) return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        out.push('e');
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) out.push(text[i++]);
        std::size_t exp_digits = 0;
        for (; i < n && is_ascii_digit(text[i]); ++i, ++exp_digits) out.push(text[i]);
        if (exp_digits == 0) return std::nullopt;
    }
    while (i < n && is_blank(text[i])) ++i;
    if (i != n) return std::nullopt;
    return out.value();
}

namespace parse {

thousand_separated_number_parser::result_t thousand_separated_number_parser::parse_number(
    std::string_view text, char thousands, char decimal, bool check_groups, int group) {
    constexpr int invalid = 22;
    constexpr int out_of_range = 34;
    if (group < 1 || text.empty()) return {invalid, 0};
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && is_blank(text[i])) ++i;
    if (i == n) return {invalid, 0};
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';

    number_text out;
    if (negative) out.push('-');
    bool after_decimal = false;
    bool any_digit = false;
    int current = 0;            // digits of the group being read
    int groups = 0;             // groups recorded
    bool groups_ok = true;      // every recorded group but the first has `group` digits
    int first_group = 0;        // digits of the leftmost group
    // Takes the length of each finished group. "1,234,567.8" with group 3 records 1, 3 and 3 and
    // passes; "12,34" records 2 and 2, and the second length clears groups_ok.
    auto record = [&](int len) {
        if (groups == 0) {
            first_group = len;
        } else if (len != group) {
            groups_ok = false;
        }
        ++groups;
    };
    // Thousands characters are tested before blanks, so a space can be the thousands character and
    // "1 234" is read as 1234. Any other blank must begin the trailing run.
    for (; i < n; ++i) {
        const char c = text[i];
        if (is_ascii_digit(c)) {
            out.push(c);
            any_digit = true;
            if (!after_decimal) ++current;
        } else if (c == thousands) {
            if (!check_groups) continue;
            if (after_decimal || current == 0) return {invalid, 0};
            record(current);
            current = 0;
        } else if (c == decimal) {
            if (after_decimal) return {invalid, 0};
            // The decimal character closes the last integer group. Later digits are not counted in
            // current, so the fraction may have any length.
            if (check_groups && current > 0) record(current);
            current = 0;
            after_decimal = true;
            out.push('.');
        } else if (is_blank(c)) {
            while (i < n && is_blank(text[i])) ++i;
            if (i != n) return {invalid, 0};
            break;
        } else {
            return {invalid, 0};
        }
    }
    if (check_groups) {
        if (!after_decimal && current > 0) record(current);
        // groups is 0 for a text such as ".5", which has no integer digits to check. An undivided
        // "1234" is one group of 4 and fails with group 3.
        if (groups > 0 && (first_group < 1 || first_group > group || !groups_ok)) return {invalid, 0};
    }
    if (!any_digit) return {invalid, 0};
    const auto v = out.value();
    if (!v) return {out_of_range, 0};
    return {0, *v};
}

bool parse_number(double& out, std::string_view text, char decimal, bool accounting, std::string_view currency,
                  char thousands, int group) {
    std::string_view t = trim_blanks(text);
    if (t.empty()) return false;
    bool negative = false;
    if (accounting && t.size() >= 2 && t.front() == '(' && t.back() == ')') {
        t = trim_blanks(t.substr(1, t.size() - 2));
        // The parentheses already make the number negative, so a sign right inside them is
        // refused: "( 12 )" gives -12, "(-12)" gives nothing.
        if (t.empty() || t.front() == '+' || t.front() == '-') return false;
        negative = true;
    }
    if (!currency.empty() && currency.size() <= t.size()) {
        const bool starts = t.starts_with(currency);
        const bool ends = t.ends_with(currency);
        // A text that is nothing but the currency sign both starts and ends with it, so it is
        // refused here just like "$5$".
        if (starts && ends) return false;
        if (starts) t = trim_blanks(t.substr(currency.size()));
        if (ends) t = trim_blanks(t.substr(0, t.size() - currency.size()));
        if (t.empty()) return false;
    }
    // to_number goes first because it takes undivided digits and exponents, such as "1234" with
    // group 3 or "1e3", which the grouped parser refuses.
    std::optional<double> v = to_number(t, decimal);
    if (!v) {
        const auto r = thousand_separated_number_parser::parse_number(t, thousands, decimal, true, group);
        if (r.error != 0) return false;
        v = r.value;
    }
    out = negative ? -*v : *v;
    return true;
}

std::optional<double> parse_fraction_strict(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) return std::nullopt;
    // The sign is taken from the text because whole cannot carry it when it is 0: "-0 1/2" has to
    // give 0 - 0.5 = -0.5.
    const bool negative = text[i] == '-';
    long long whole = 0;
    if (!read_integer(text, i, whole)) return std::nullopt;
    if (i == text.size()) return static_cast<double>(whole);
    long long num = 0, den = 0;
    if (text[i] == '/') {
        ++i;
        if (!read_integer(text, i, den) || den == 0 || !only_spaces_from(text, i)) return std::nullopt;
        return static_cast<double>(whole) / static_cast<double>(den);
    }
    // A mixed number: exactly one space, then num/den.
    if (text[i] != ' ') return std::nullopt;
    ++i;
    if (!read_integer(text, i, num) || i >= text.size() || text[i] != '/') return std::nullopt;
    ++i;
    if (!read_integer(text, i, den) || den == 0 || !only_spaces_from(text, i)) return std::nullopt;
    const double part = static_cast<double>(num) / static_cast<double>(den);
    return negative ? static_cast<double>(whole) - part : static_cast<double>(whole) + part;
}

}  // namespace parse
}  // namespace kiv
