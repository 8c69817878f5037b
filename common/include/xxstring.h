// A UTF-8 text made from wide text, or turned into it. Wide text holds
// UTF-32 code points in wchar_t (32 bits, signed here): negative values,
// surrogates and values above 0x10FFFF are no code points.
#pragma once

#include <cstddef>
#include <string>

namespace kiv {

class xxstring {
public:
    xxstring() = default;
    // A null or empty text gives "". Throws std::runtime_error "Failed to
    // convert from wide string" for a text that is no UTF-32.
    explicit xxstring(const wchar_t* text);

    // Replaces the held text by the UTF-8 form of `length` code points and
    // answers true; false, the text unchanged, when they are no UTF-32.
    bool try_convert_utf32_to_utf8(const wchar_t* text, std::size_t length);
    // The code points of `length` bytes of UTF-8. Throws std::runtime_error
    // "Invalid UTF-8 sequence in internal string" for bytes that are no UTF-8.
    std::wstring convert_utf8_to_utf32(const char* text, std::size_t length) const;

    const std::string& str() const { return text_; }
    const char* c_str() const { return text_.c_str(); }

private:
    std::string text_;
};

}  // namespace kiv
