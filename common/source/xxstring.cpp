/*
 * Converts between wide text, read as one code point per wchar_t, and the UTF-8 kept in text_,
 * refusing surrogates and out-of-range values.
 */
#include "common/include/xxstring.h"

#include <utf8cpp/utf8.h>

#include <cwchar>
#include <iterator>
#include <stdexcept>

namespace kiv {

namespace {

bool is_code_point(wchar_t c) {
    // wchar_t may be signed; widened, a negative unit stays negative and fails the range test.
    const long long value = static_cast<long long>(c);
    return value >= 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

}  // namespace

xxstring::xxstring(const wchar_t* text) {
    if (!text) return;
    if (!try_convert_utf32_to_utf8(text, std::wcslen(text)))
        throw std::runtime_error("Failed to convert from wide string");
}

bool xxstring::try_convert_utf32_to_utf8(const wchar_t* text, std::size_t length) {
    // Every unit is checked before anything is built, so a false return leaves text_ as it was.
    for (std::size_t i = 0; i < length; ++i)
        if (!is_code_point(text[i])) return false;
    std::string out;
    // A lower bound: U+20AC alone takes three bytes, so out may still grow.
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) utf8::append(static_cast<char32_t>(text[i]), std::back_inserter(out));
    text_ = std::move(out);
    return true;
}

std::wstring xxstring::convert_utf8_to_utf32(const char* text, std::size_t length) const {
    if (length == 0) return {};
    if (!utf8::is_valid(text, text + length)) throw std::runtime_error("Invalid UTF-8 sequence in internal string");
    std::wstring out;
    out.reserve(length);
    for (const char* it = text; it != text + length;) out.push_back(static_cast<wchar_t>(utf8::next(it, text + length)));
    return out;
}

}  // namespace kiv
