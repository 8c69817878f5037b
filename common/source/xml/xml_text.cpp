/*
 * Checks UTF-8 and turns _xHHHH_ escapes back into characters. Decoding runs in two passes:
 * invalid_utf8_offset looks through the whole text, then decode_escapes copies it and replaces the
 * escapes without checking the bytes again. The strict form throws when the first pass finds a bad
 * byte, while the replacing form repairs the text before the second pass. x_escape_decodes_at
 * alone decides what counts as an escape, and xml_writer asks it too, so writing and reading
 * agree.
 */
#include "common/source/xml/xml_text.h"

#include <cstring>
#include <stdexcept>

namespace kiv::xml {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The UTF-16 code unit of an _xHHHH_ sequence at p, or -1 when none starts there.
int x_escape_at(const char* p, const char* end) {
    // The length test comes first, so that p[0] to p[6] can be read. The 'x' must be lower case,
    // though the digits may be in either case.
    if (end - p < 7 || p[0] != '_' || p[1] != 'x' || p[6] != '_') return -1;
    int unit = 0;
    for (int i = 2; i < 6; ++i) {
        const int h = hex_value(p[i]);
        if (h < 0) return -1;
        // For _x4E2D_ the unit grows 4, 78, 1250, 20013, which is 0x4E2D.
        unit = unit * 16 + h;
    }
    return unit;
}

// Whether a code unit is a high (leading) or a low (trailing) surrogate.
bool is_high_surrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
// Both tests are false for -1, so a result of x_escape_at can be passed in unchecked.
bool is_low_surrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

bool x_escape_decodes_at(const char* p, const char* end) {
    const int unit = x_escape_at(p, end);
    if (unit < 0 || is_low_surrogate(unit)) return false;
    // A high surrogate counts only with a low one right behind it: _xD83D__xDE00_ decodes, _xD83D_
    // alone does not.
    return !is_high_surrogate(unit) || is_low_surrogate(x_escape_at(p + 7, end));
}

// Each continuation byte carries six bits: U+20AC is written as E2 82 AC. Surrogates are not
// rejected here, so callers must pair them first.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

size_t utf8_sequence_length(const char* p, const char* end, uint32_t* code_point) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(p[i]); };
    const unsigned char lead = byte(0);
    size_t n = 0;
    uint32_t cp = 0;
    // The smallest code point that needs n bytes; anything below it is an overlong form, as E0 80
    // 80 would be for 0.
    uint32_t least = 0;
    if (lead < 0x80) {
        if (code_point) *code_point = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, cp = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, cp = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, cp = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (end - p < static_cast<ptrdiff_t>(n)) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i) & 0x3Fu);
    }
    // ED A0 80, for one, has the right shape but gives 0xD800, a surrogate. On failure *code_point
    // is left unset.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (code_point) *code_point = cp;
    return n;
}

size_t invalid_utf8_offset(std::string_view text) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* p = begin; p < end;) {
        // ASCII eight bytes at a time.
        uint64_t word = 0;
        // A set top bit in any of the eight bytes marks non-ASCII, whatever the byte order; memcpy
        // allows p to be unaligned.
        if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0)) {
            p += 8;
            continue;
        }
        if (static_cast<unsigned char>(*p) < 0x80) {
            ++p;
            continue;
        }
        const size_t n = utf8_sequence_length(p, end, nullptr);
        if (n == 0) return static_cast<size_t>(p - begin);
        p += n;
    }
    return std::string_view::npos;
}

namespace {

// The escapes of a text known to be well-formed UTF-8 turned into their characters.
void decode_escapes(std::string_view text, std::string& out) {
    // Cleared before text is read, so text must not be a view of out.
    out.clear();
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const void* found = std::char_traits<char>::find(p, static_cast<size_t>(end - p), '_');
        const char* underscore = found ? static_cast<const char*>(found) : end;
        out.append(p, underscore);
        p = underscore;
        if (p == end) break;
        // A lone surrogate's escape is kept as written (x_escape_decodes_at).
        if (!x_escape_decodes_at(p, end)) {
            // Only the underscore is passed over, since the next character may begin an escape:
            // "__x0041_" gives "_A".
            out += '_';
            ++p;
            continue;
        }
        const int unit = x_escape_at(p, end);
        if (is_high_surrogate(unit)) {
            const int low = x_escape_at(p + 7, end);
            // For D83D and DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
            append_utf8(out, 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) +
                                 (static_cast<uint32_t>(low) - 0xDC00));
            p += 14;
            continue;
        }
        append_utf8(out, static_cast<uint32_t>(unit));
        // The decoded character is not scanned again, so "_x005F_x0041_" gives the text "_x0041_"
        // and not "A".
        p += 7;
    }
}

}  // namespace

void xstring_decode(std::string_view text, std::string& out) {
    // Checked before out is touched, so out keeps its old contents when this throws.
    if (const size_t bad = invalid_utf8_offset(text); bad != std::string_view::npos)
        throw std::runtime_error("invalid UTF-8 text (byte " + std::to_string(bad) + ").");
    decode_escapes(text, out);
}

void replace_invalid_utf8(std::string_view text, size_t bad, std::string& out) {
    out.assign(text.data(), bad);
    const char* p = text.data() + bad;
    const char* const end = text.data() + text.size();
    while (p < end) {
        const size_t n = static_cast<unsigned char>(*p) < 0x80 ? 1 : utf8_sequence_length(p, end, nullptr);
        if (n == 0) {
            out.append("\xEF\xBF\xBD");  // U+FFFD
            // Moves on by one byte, so a cut sequence gives one U+FFFD per byte: E2 82 followed by
            // 'A' becomes two of them and 'A'.
            ++p;
        } else {
            out.append(p, n);
            p += n;
        }
    }
}

bool xstring_decode_replacing(std::string_view text, std::string& out) {
    const size_t bad = invalid_utf8_offset(text);
    if (bad == std::string_view::npos) {
        decode_escapes(text, out);
        return false;
    }
    std::string repaired;
    replace_invalid_utf8(text, bad, repaired);
    decode_escapes(repaired, out);
    return true;
}

std::string xstring_decode(std::string_view text) {
    std::string out;
    xstring_decode(text, out);
    return out;
}

}  // namespace kiv::xml
