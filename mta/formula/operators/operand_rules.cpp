/*
 * Supplies the steps that the arithmetic and comparison operators share: reading a number from a
 * text, shaping an empty array result, ordering texts and finding an error operand. Text ordering
 * walks both strings together, decoding one UTF-8 character from each, folding it to its small
 * letter through a table of code point runs, and stopping at the first difference. The operators
 * look for an error operand before they dispatch on kinds, and call the throwing function for
 * pairs they cannot compute. No mutable state is kept between calls.
 */
#include "mta/formula/operators/operand_rules.h"

#include <cstdint>
#include <stdexcept>
#include <system_error>

#include <fast_float/fast_float.h>

namespace kiv::mta::formula::operand {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Lower-case mapping of the letters of Latin, Greek and Cyrillic scripts
// and the full-width Latin letters: a run of code points either moves by a
// fixed distance or, where capitals and small letters alternate, moves its
// capitals (the even or the odd code points) up by one.
enum class run_kind : std::uint8_t { shift, even_up, odd_up };
// Both ends belong to the run; `delta` is read only for `shift` runs.
struct case_run {
    char32_t first;
    char32_t last;
    run_kind kind;
    std::int32_t delta;
};
// Runs must stay in ascending order without overlap, since fold stops at the first run that starts
// beyond the character. Code points in the gaps, such as the multiplication sign 0xD7, stay
// unchanged.
constexpr case_run case_runs[] = {
    {0x00C0, 0x00D6, run_kind::shift, 32},   {0x00D8, 0x00DE, run_kind::shift, 32},
    {0x0100, 0x012F, run_kind::even_up, 1},  {0x0130, 0x0130, run_kind::shift, 0x69 - 0x130},
    {0x0132, 0x0137, run_kind::even_up, 1},  {0x0139, 0x0148, run_kind::odd_up, 1},
    {0x014A, 0x0177, run_kind::even_up, 1},  {0x0178, 0x0178, run_kind::shift, 0xFF - 0x178},
    {0x0179, 0x017E, run_kind::odd_up, 1},   {0x017F, 0x017F, run_kind::shift, 0x73 - 0x17F},
    {0x0386, 0x0386, run_kind::shift, 38},   {0x0388, 0x038A, run_kind::shift, 37},
    {0x038C, 0x038C, run_kind::shift, 64},   {0x038E, 0x038F, run_kind::shift, 63},
    {0x0391, 0x03A1, run_kind::shift, 32},   {0x03A3, 0x03AB, run_kind::shift, 32},
    {0x03C2, 0x03C2, run_kind::shift, 1},    {0x0400, 0x040F, run_kind::shift, 80},
    {0x0410, 0x042F, run_kind::shift, 32},   {0x0460, 0x0481, run_kind::even_up, 1},
    {0x048A, 0x04BF, run_kind::even_up, 1},  {0x1E00, 0x1E95, run_kind::even_up, 1},
    {0x1E9E, 0x1E9E, run_kind::shift, 0xDF - 0x1E9E}, {0x1EA0, 0x1EFF, run_kind::even_up, 1},
    {0xFF21, 0xFF3A, run_kind::shift, 32},
};

char32_t fold(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    for (const case_run& run : case_runs) {
        if (c < run.first) break;
        if (c > run.last) continue;
        switch (run.kind) {
        // The sum is signed because some distances are negative: 0x178 moves by -121 to 0xFF.
        case run_kind::shift: return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
        // 0x100 becomes 0x101, while 0x101 is already small and stays.
        case run_kind::even_up: return c % 2 == 0 ? c + 1 : c;
        case run_kind::odd_up: return c % 2 == 1 ? c + 1 : c;
        }
    }
    return c;
}

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The character at text[i] and its length in bytes; a byte that starts no
// valid sequence stands for itself above the last code point.
char32_t decode(std::string_view text, std::size_t i, std::size_t& length) {
    // Requires i < text.size(); later bytes are read only after `left` has shown that they exist.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char b0 = byte(0);
    const std::size_t left = text.size() - i;
    // Stays 1 for ASCII and for invalid bytes, so the caller's loop moves forward in every case.
    length = 1;
    // Lead bytes 0xC0 and 0xC1 are left out because they could only begin overlong forms. Bytes C3
    // 89 give (3 << 6) | 9 = 0xC9.
    if (b0 >= 0xC2 && b0 <= 0xDF && left >= 2 && continuation(byte(1))) {
        length = 2;
        return static_cast<char32_t>(((b0 & 0x1F) << 6) | (byte(1) & 0x3F));
    }
    // The extra tests reject overlong forms after 0xE0 and surrogates after 0xED.
    if (b0 >= 0xE0 && b0 <= 0xEF && left >= 3 && continuation(byte(1)) && continuation(byte(2)) &&
        !(b0 == 0xE0 && byte(1) < 0xA0) && !(b0 == 0xED && byte(1) >= 0xA0)) {
        length = 3;
        return static_cast<char32_t>(((b0 & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
    }
    // Likewise rejects overlong forms after 0xF0 and values above 0x10FFFF after 0xF4.
    if (b0 >= 0xF0 && b0 <= 0xF4 && left >= 4 && continuation(byte(1)) && continuation(byte(2)) &&
        continuation(byte(3)) && !(b0 == 0xF0 && byte(1) < 0x90) && !(b0 == 0xF4 && byte(1) >= 0x90)) {
        length = 4;
        return static_cast<char32_t>(((b0 & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
                                     (byte(3) & 0x3F));
    }
    return b0 < 0x80 ? char32_t{b0} : char32_t{0x110000} + b0;
}

}  // namespace

std::optional<double> text_number(std::string_view text, bool empty_is_zero) {
    // Tested before trimming, so a text of blanks alone gives nothing even when `empty_is_zero` is
    // set.
    if (text.empty()) return empty_is_zero ? std::optional<double>(0.0) : std::nullopt;
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const char* last = text.data() + text.size();
    const auto result = fast_float::from_chars(text.data(), last, value, fast_float::chars_format::general);
    // The parse must end exactly at the last character: "12 kg" stops after 12 and gives nothing.
    if (result.ec != std::errc() || result.ptr != last) return std::nullopt;
    return value;
}

// With no array on either side, std::get throws std::bad_variant_access.
matrix_t empty_array_like(const token_value_t& left, const token_value_t& right) {
    const matrix_t* shape = std::get_if<matrix_t>(&right);
    if (!shape) shape = &std::get<matrix_t>(left);
    const auto size = shape->size();
    return matrix_t(size.row, size.column);
}

std::strong_ordering compare_text(std::string_view left, std::string_view right) {
    if (left == right) {
        return std::strong_ordering::equal;
    }
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < left.size() && j < right.size()) {
        const auto a = static_cast<unsigned char>(left[i]);
        const auto b = static_cast<unsigned char>(right[j]);
        char32_t ca;
        char32_t cb;
        if (a < 0x80 && b < 0x80) {
            ca = fold(a);
            cb = fold(b);
            ++i;
            ++j;
        } else {
            // The positions advance separately because equal folded characters can differ in
            // length: U+017F takes two bytes and folds to the one-byte "s".
            std::size_t la;
            std::size_t lb;
            ca = fold(decode(left, i, la));
            cb = fold(decode(right, j, lb));
            i += la;
            j += lb;
        }
        if (ca != cb) return ca <=> cb;
    }
    // At least one remainder is 0 here, so a text that is a prefix of the other sorts first: "ab"
    // against "ABC" compares 0 with 1. Texts differing only in case come out equal.
    return (left.size() - i) <=> (right.size() - j);
}

// The pointer refers into the operand itself, so it is valid only while that operand lives
// unchanged; the operators copy the error out at once.
const formula_error* first_error(const token_value_t& left, const token_value_t& right) {
    if (const auto* e = std::get_if<formula_error>(&left)) return e;
    return std::get_if<formula_error>(&right);
}

void refuse() { throw std::runtime_error("unsupported parameter combination"); }

}  // namespace kiv::mta::formula::operand
