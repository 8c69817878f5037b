// UTF-8 checks and the escaped-string form of texts in package parts: a text
// the format defines as an escaped string writes a character that XML cannot
// carry as _xHHHH_ (four hexadecimal digits of a UTF-16 code unit) and a '_'
// that would begin such a sequence as _x005F_ (xml_writer::xstring_value);
// readers turn the sequences back with xstring_decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv::xml {

// Length (1 to 4) of the well-formed UTF-8 sequence at p, which must lie
// before end; 0 for an ill-formed one (a stray continuation byte, an overlong
// form, a surrogate, a code point past U+10FFFF or a sequence cut by end).
// The code point goes to *code_point when it is not null.
size_t utf8_sequence_length(const char* p, const char* end, uint32_t* code_point);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void append_utf8(std::string& out, uint32_t cp);

// Offset of the first byte of text that is not well-formed UTF-8; npos when
// the whole text is.
size_t invalid_utf8_offset(std::string_view text);

// Whether the whole text is well-formed UTF-8.
inline bool is_valid_utf8(std::string_view text) { return invalid_utf8_offset(text) == std::string_view::npos; }

// The text with each byte that is no part of well-formed UTF-8 replaced by
// U+FFFD, as xml_writer writes such a byte, into out (replaced). `bad` is
// the offset of the first such byte (from invalid_utf8_offset).
void replace_invalid_utf8(std::string_view text, size_t bad, std::string& out);

// Whether the text at p (before end) begins with an _xHHHH_ sequence that
// xstring_decode turns into a character: not the escape of a lone surrogate,
// which UTF-8 cannot hold and which is kept as written.
bool x_escape_decodes_at(const char* p, const char* end);

// The text of an escaped string: each _xHHHH_ (hexadecimal digits in either
// case) becomes its character, a high and a low surrogate in a row become one
// character, and a lone surrogate is kept as it is written. Throws
// std::runtime_error "invalid UTF-8 text (byte <offset>)." when the text is
// not well-formed UTF-8.
std::string xstring_decode(std::string_view text);
// The same into out (replaced).
void xstring_decode(std::string_view text, std::string& out);
// xstring_decode, but a byte that is no part of well-formed UTF-8 becomes
// U+FFFD (replace_invalid_utf8) instead of failing; answers whether one did.
bool xstring_decode_replacing(std::string_view text, std::string& out);

}  // namespace kiv::xml
