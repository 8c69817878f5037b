// A cell border of seven lines with its flag word.
#pragma once

#include "mta/table/style/records/color.h"

#include <cstdint>

namespace kiv::mta {

// One border line.
struct line_style {
    int style = 0;  // border_style_enum: 0 none, 1 thin, ..., 12 double, 13 thick
    kiv::color_t color;

    // Different style or any different colour field.
    bool operator!=(const line_style& other) const;
    bool operator==(const line_style& other) const { return !(*this != other); }
};

struct border_t {
    // Bits of the flag word; 10 to 15 are not used. The "set" bits say which lines a
    // partial border imposes when settings are merged into a cell; in a
    // differential format read from a styles part, which lines it gives a
    // style ("none" included: that line is taken away from the cell).
    enum flag : uint16_t {
        diagonal_down = 0x001,
        diagonal_up = 0x002,
        outline = 0x004,
        left_set = 0x008,
        right_set = 0x010,
        top_set = 0x020,
        bottom_set = 0x040,
        horizontal_set = 0x080,
        vertical_set = 0x100,
        diagonal_set = 0x200,
        used_bits = 0x3FF,
    };

    line_style left;        // XML "left" or "start"
    line_style right;       // XML "right" or "end"
    line_style top;
    line_style bottom;
    line_style horizontal;  // between the rows of a styled range
    line_style vertical;    // between the columns of a styled range
    line_style diagonal;
    uint16_t flags = 0;

    bool has(flag f) const { return (flags & f) != 0; }
    void set(flag f, bool on) { flags = on ? uint16_t(flags | f) : uint16_t(flags & ~f); }

    // Equal to itself; otherwise the seven lines and flag bits 0 to 9 equal.
    bool operator==(const border_t& other) const;
};

}  // namespace kiv::mta
