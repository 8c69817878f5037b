// Attribute words of rows and columns: a style id and one byte of flags.
#pragma once

#include <cstdint>

namespace kiv::mta::detail {

// Row flags: bit 0 customFormat (the row's style applies to it), 1
// customHeight, 3 collapsed (the row's own mark as a file gives it), 4
// hidden, 5 ph, 6 thickTop, 7 thickBot.
inline constexpr std::uint8_t row_custom_format = 0x01;
inline constexpr std::uint8_t row_collapsed_mark = 0x08;
struct row_attr_t {
    unsigned short style_id = 0;
    std::uint8_t flags = 0;
    friend bool operator==(const row_attr_t&, const row_attr_t&) = default;
};

// Column flags: bit 0 bestFit, 1 customWidth, 2 outline level given,
// 3 collapsed given, 4 hidden, 5 phonetic, 6 the file gave the column no
// width. The high bit is not compared.
inline constexpr std::uint8_t col_width_left_out = 0x40;
struct col_attr_t {
    unsigned short style_id = 0;
    std::uint8_t flags = 0;
    friend bool operator==(const col_attr_t& a, const col_attr_t& b) {
        return a.style_id == b.style_id && (a.flags & 0x7f) == (b.flags & 0x7f);
    }
};

}  // namespace kiv::mta::detail
