// Text-to-number conversion, value kinds of numbers, colour and
// relationship-id text, C-string helpers and the legacy password hash.
// Nothing here keeps state or depends on the process locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// Strict base-10 conversion of the whole text to T. With `trim`, leading and
// trailing " \t\n\v\f\r" are dropped first; then one leading "+" is dropped.
// Throws std::invalid_argument "failed to convert string to number: <text>"
// (the text as passed in) when nothing is left, the text is not a number of
// T, the value lies outside T (a "-" for unsigned types, a double that
// overflows to infinity or underflows to zero) or characters are left over.
// Doubles accept fixed and scientific notation with "." and inf, infinity
// and nan in any case. Defined for unsigned char, unsigned short, int, long,
// unsigned long and double.
template <typename T>
T to_number(std::string_view text, bool trim);
// The same conversion without exceptions: none where to_number throws.
template <typename T>
std::optional<T> to_number_or_none(std::string_view text, bool trim);

extern template unsigned char to_number<unsigned char>(std::string_view, bool);
extern template unsigned short to_number<unsigned short>(std::string_view, bool);
extern template int to_number<int>(std::string_view, bool);
extern template long to_number<long>(std::string_view, bool);
extern template unsigned long to_number<unsigned long>(std::string_view, bool);
extern template double to_number<double>(std::string_view, bool);
extern template std::optional<unsigned char> to_number_or_none<unsigned char>(std::string_view, bool);
extern template std::optional<unsigned short> to_number_or_none<unsigned short>(std::string_view, bool);
extern template std::optional<int> to_number_or_none<int>(std::string_view, bool);
extern template std::optional<long> to_number_or_none<long>(std::string_view, bool);
extern template std::optional<unsigned long> to_number_or_none<unsigned long>(std::string_view, bool);
extern template std::optional<double> to_number_or_none<double>(std::string_view, bool);

// Value kinds shared by variant_type and type_of_double.
enum value_kind_enum : int {
    value_kind_none = 0,    // no value (null text)
    value_kind_int = 1,     // 32-bit signed integer
    value_kind_int64 = 2,   // 64-bit signed integer
    value_kind_double = 3,  // double
    value_kind_text = 4,    // text that is not a number
};

// Kind of numeric text: 0 for null; an optional sign, digits and at most
// one "." give 1 or 2 (by whether the clamped 64-bit value fits 32 bits) or
// 3 when a "." is present; anything else 4. "" and a lone sign give 1.
int variant_type(const char* text);

// Kind of a number: 1 or 2 for values within 2.220446049250313e-16 of an
// integer of the 32-bit or 64-bit range, else 3 (NaN, infinities and
// integral values of magnitude 2^63 and above included).
int type_of_double(double x);

// True when |a - b| <= 1e-6; false when either is NaN.
bool DoubleIsEqual(double a, double b);

// Fixed-point text of x with six decimals, then trailing "0"s and a trailing
// "." removed (0.5 "0.5", 100 "100", 1e-7 "0", -0.0 "-0").
std::string trim_double_string(double x);

// Value of the hexadecimal digits of `text` (either case), the first being
// the most significant; at most the first eight are read, and never past
// the terminator. Throws std::invalid_argument for a null or empty text or
// a non-hexadecimal character among those read.
std::uint32_t HexStringToNumber(const char* text);

// Writes the low 32 bits of argb as eight capital hexadecimal digits into
// out[0..7], without a terminator; returns 0.
int RGB2String(char* out, unsigned long argb);

// Upper-cases (lower-cases) the ASCII letters of text in place; returns
// text, null for null.
char* strupr(char* text);
char* strlwr(char* text);

// Number of UTF-8 characters, judged by lead bytes only: a stray
// continuation byte or 0xF8..0xFF counts as one, a sequence cut short by the
// end of the text counts as one.
std::size_t utf8_strlen(std::string_view text);

// Length of text; 0 for null.
std::size_t measure(const char* text);

// The path as this platform spells it (unchanged here).
std::string platform_related_pathfile(std::string_view path);

// The number after the leading non-digits ("rId12" gives 12). Throws
// std::invalid_argument when no digit is found and std::out_of_range
// beyond the int range.
int string_to_relationship_id(const char* text);

// Legacy 16-bit sheet-protection password hash over the first `length`
// bytes of password; 0 when length <= 0 or password is null.
unsigned short GetPasswordHash(const char* password, int length);

}  // namespace kiv
