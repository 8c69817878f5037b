/*
 * Turns text into numbers and back, sorts values into the value_kind_ classes, and holds small
 * helpers for hexadecimal colours, ASCII case, UTF-8 length, relationship ids and password hashes.
 * Number parsing is strict and has one core, to_number_or_none; to_number only adds the exception.
 * Most text helpers work on bytes and do not depend on the locale.
 */
#include "common/include/convert.h"

#include "common/include/ascii.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include <fast_float/fast_float.h>

namespace kiv {

namespace {

// A finite text whose value does not fit a double: it overflowed to infinity
// or a non-zero mantissa underflowed to zero.
bool double_out_of_range(std::string_view text, double value) {
    std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    const bool spelled_special = i < text.size() && (text[i] == 'i' || text[i] == 'I' ||
                                                     text[i] == 'n' || text[i] == 'N');
    // "inf" and "nan" are spelled out in the text, so an infinity from them is not an overflow.
    if (spelled_special) return false;
    if (std::isinf(value)) return true;
    if (value != 0.0) return false;
    // Only the mantissa is searched: "1e-999" read as 0 has lost its 1 and is out of range, while
    // "0.0e5" is a true zero although its exponent has a digit.
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] >= '1' && text[i] <= '9') return true;
    }
    return false;
}

}  // namespace

template <typename T>
std::optional<T> to_number_or_none(std::string_view text, bool trim) {
    std::string_view rest = text;
    if (trim) {
        while (!rest.empty() && is_c_space(rest.front())) rest.remove_prefix(1);
        while (!rest.empty() && is_c_space(rest.back())) rest.remove_suffix(1);
    }
    // from_chars takes no leading plus, so one is dropped here; "++5" still fails.
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);

    T value{};
    bool ok = false;
    if (!rest.empty()) {
        const char* first = rest.data();
        const char* last = first + rest.size();
        if constexpr (std::is_same_v<T, double>) {
            auto result = fast_float::from_chars(first, last, value, fast_float::chars_format::general);
            // The parse must use up the whole text, so "12abc" fails instead of giving 12. The
            // same holds for integers below, where "300" as unsigned char fails by its range.
            ok = result.ec == std::errc() && result.ptr == last && !double_out_of_range(rest, value);
        } else {
            auto result = std::from_chars(first, last, value, 10);
            ok = result.ec == std::errc() && result.ptr == last;
        }
    }
    if (!ok) return std::nullopt;
    return value;
}

template <typename T>
T to_number(std::string_view text, bool trim) {
    const std::optional<T> value = to_number_or_none<T>(text, trim);
    // Text out of range throws invalid_argument too; there is no separate out_of_range here.
    if (!value) throw std::invalid_argument("failed to convert string to number: " + std::string(text));
    return *value;
}

// The template bodies live in this source file, so other sources can link only against the types
// listed here. A new type needs a line for both functions.
template unsigned char to_number<unsigned char>(std::string_view, bool);
template unsigned short to_number<unsigned short>(std::string_view, bool);
template int to_number<int>(std::string_view, bool);
template long to_number<long>(std::string_view, bool);
template unsigned long to_number<unsigned long>(std::string_view, bool);
template double to_number<double>(std::string_view, bool);
template std::optional<unsigned char> to_number_or_none<unsigned char>(std::string_view, bool);
template std::optional<unsigned short> to_number_or_none<unsigned short>(std::string_view, bool);
template std::optional<int> to_number_or_none<int>(std::string_view, bool);
template std::optional<long> to_number_or_none<long>(std::string_view, bool);
template std::optional<unsigned long> to_number_or_none<unsigned long>(std::string_view, bool);
template std::optional<double> to_number_or_none<double>(std::string_view, bool);

// Classifies by form first: an optional sign, digits and at most one point. "1e5" is therefore
// text and "2.0" a double even though it is whole; only text without a point is then sized as an
// integer. Empty text leaves the magnitude at 0 and counts as value_kind_int.
int variant_type(const char* text) {
    if (!text) return value_kind_none;
    const char* p = text;
    if (*p == '-' || *p == '+') ++p;
    bool point = false;
    for (; *p; ++p) {
        if (is_ascii_digit(*p)) continue;
        if (*p != '.') return value_kind_text;
        if (point) return value_kind_text;
        point = true;
    }
    if (point) return value_kind_double;

    // The signed value clamped at the 64-bit limits, as atoll gives it.
    const bool negative = *text == '-';
    const char* digits = text + ((*text == '-' || *text == '+') ? 1 : 0);
    unsigned long long magnitude = 0;
    const bool overflow = std::from_chars(digits, p, magnitude).ec == std::errc::result_out_of_range;
    constexpr unsigned long long max_positive = std::numeric_limits<long long>::max();
    long long value;
    if (negative) {
        // The lowest 64-bit value has a magnitude one above max_positive, so it takes the clamped
        // branch and is still exact; negating it as a long long would overflow.
        value = (overflow || magnitude > max_positive) ? std::numeric_limits<long long>::min()
                                                       : -static_cast<long long>(magnitude);
    } else {
        value = (overflow || magnitude > max_positive) ? std::numeric_limits<long long>::max()
                                                       : static_cast<long long>(magnitude);
    }
    // The value fits 32 bits if the cast leaves it unchanged: 2147483648 turns into -2147483648
    // and so counts as 64-bit.
    return value == static_cast<long long>(static_cast<std::int32_t>(value)) ? value_kind_int : value_kind_int64;
}

int type_of_double(double x) {
    const double r = std::round(x);
    // Written as a negated "less than" so that NaN, and the infinities, whose difference from
    // themselves is NaN, end up as doubles.
    if (!(std::fabs(x - r) < 2.220446049250313e-16)) return value_kind_double;
    if (r >= -2147483648.0 && r <= 2147483647.0) return value_kind_int;
    // The upper bound is exclusive because 2^63 itself does not fit; the double nearest to the
    // largest 64-bit integer is 2^63.
    if (r >= -9223372036854775808.0 && r < 9223372036854775808.0) return value_kind_int64;
    return value_kind_double;
}

// The tolerance is absolute: 1e-7 equals 2e-7, and large neighbouring values differ. It is not
// transitive, so it cannot serve as the equality of a sorted or hashed key.
bool DoubleIsEqual(double a, double b) { return std::fabs(a - b) <= 1e-6; }

std::string trim_double_string(double x) {
    // The longest double has 309 digits before the point; with sign, point and six decimals that
    // is 317 characters.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 6);
    std::string text(buffer, result.ptr);
    // 2.5 goes from "2.500000" to "2.5", and 3 from "3.000000" to "3". Without a point, as in
    // "inf", nothing is cut.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

std::uint32_t HexStringToNumber(const char* text) {
    if (!text || !*text) throw std::invalid_argument("HexStringToNumber(): empty hexadecimal text");
    std::uint32_t value = 0;
    // At most eight digits are read, which fills the 32 bits; anything after them is neither used
    // nor checked.
    for (int i = 0; i < 8 && text[i]; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            throw std::invalid_argument(std::string("HexStringToNumber(): not a hexadecimal text: ") + text);
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

int RGB2String(char* out, unsigned long argb) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // Highest four bits first: 0xFF336699 gives "FF336699". Exactly eight characters are written
    // and no terminating zero, so the caller supplies the room and the end.
    for (int i = 0; i < 8; ++i) out[i] = digits[(argb >> (28 - 4 * i)) & 0xF];
    return 0;
}

char* strupr(char* text) {
    for (char* p = text; p && *p; ++p) {
        // Only ASCII letters change, so the bytes of multi-byte UTF-8 characters stay intact.
        // Works in place and returns null for null.
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    }
    return text;
}

char* strlwr(char* text) {
    for (char* p = text; p && *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    }
    return text;
}

// Steps by the length each lead byte announces, without checking the bytes that follow. A stray
// continuation byte counts as one character, and so does a sequence cut off at the end, since the
// step past the end stops the loop.
std::size_t utf8_strlen(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xC0 && lead <= 0xDF) {
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            i += 3;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            i += 4;
        } else {
            i += 1;
        }
    }
    return count;
}

std::size_t measure(const char* text) { return text ? std::char_traits<char>::length(text) : 0; }

std::string platform_related_pathfile(std::string_view path) { return std::string(path); }

// Takes the first run of digits: "rId12" gives 12. Null or text without a digit throws
// invalid_argument, a number beyond int out_of_range.
int string_to_relationship_id(const char* text) {
    const char* p = text;
    while (p && *p && !is_ascii_digit(*p)) ++p;
    if (!p || !*p) throw std::invalid_argument(std::string("no relationship id number in: ") + (text ? text : ""));
    const char* end = p;
    while (is_ascii_digit(*end)) ++end;
    int value = 0;
    if (std::from_chars(p, end, value).ec == std::errc::result_out_of_range) {
        throw std::out_of_range(std::string("relationship id out of range: ") + text);
    }
    return value;
}

// `length` counts bytes, and that many must be readable. Null or a length below 1 gives 0.
unsigned short GetPasswordHash(const char* password, int length) {
    if (!password || length <= 0) return 0;
    unsigned hash = 0;
    for (int i = length - 1; i >= 0; --i) {
        hash ^= static_cast<unsigned char>(password[i]);
        // Rotates left within 15 bits, the top bit coming back at the bottom. For "a" the value
        // 0x61 becomes 0xC2; with the length 1 and the constant mixed in, the result is 0xCE88.
        hash = ((hash << 1) & 0x7FFF) | ((hash >> 14) & 1);
    }
    return static_cast<unsigned short>((hash ^ static_cast<unsigned>(length) ^ 0xCE4B) & 0xFFFF);
}

}  // namespace kiv
