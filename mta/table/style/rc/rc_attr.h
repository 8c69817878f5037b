// Attribute words of rows and columns: a style id and one byte of flags.
#pragma once

#include <cstdint>

namespace kiv::mta::detail {

// Row flags: bit 0 customFormat, 1 customHeight, 4 hidden, 5 ph, 6 thickTop, 7 thickBot.
struct row_attr_t {
    unsigned short style_id = 0;
    std::uint8_t flags = 0;
    friend bool operator==(const row_attr_t&, const row_attr_t&) = default;
};

// Column flags: bit 0 bestFit, 1 customWidth, 2 outline level given,
// 3 collapsed given, 4 hidden, 5 phonetic. The two high bits are not compared.
struct col_attr_t {
    unsigned short style_id = 0;
    std::uint8_t flags = 0;
    friend bool operator==(const col_attr_t& a, const col_attr_t& b) {
        return a.style_id == b.style_id && (a.flags & 0x3f) == (b.flags & 0x3f);
    }
};

}  // namespace kiv::mta::detail
