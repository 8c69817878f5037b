// A font record; also the format of a rich-text run.
#pragma once

#include "mta/table/style/records/color.h"

#include <cstdint>
#include <string>

namespace kiv::mta {

struct font_t {
    // Marks of the properties a differential format gives although they are
    // off (<b val="0"/>, <u val="none"/>): such a format takes the property
    // away from the cell, where one that leaves it out leaves the cell's as it
    // is. Only differential formats read from a styles part carry marks; a
    // mark counts while its property holds its off value.
    enum given_t : uint16_t {
        given_b = 0x001,
        given_i = 0x002,
        given_strike = 0x004,
        given_outline = 0x008,
        given_shadow = 0x010,
        given_condense = 0x020,
        given_extend = 0x040,
        given_underline = 0x080,
        given_vert_align = 0x100,
        given_scheme = 0x200,
        given_family = 0x400,
        given_charset = 0x800,
    };

    std::string name;     // font name
    double sz = 0.0;      // size in points
    kiv::color_t color;
    int family = 0;       // font_family_enum
    int scheme = 0;       // font_scheme_enum
    int charset = 0;      // character set number
    int underline = 0;    // underline_enum
    int vertAlign = 0;    // v_align_run_enum
    bool b = false;       // bold
    bool i = false;       // italic
    bool strike = false;
    bool outline = false;
    bool shadow = false;
    bool condense = false;
    bool extend = false;
    uint16_t given = 0;   // given_t marks

    // The marks of the properties that are given and hold their off value.
    uint16_t given_off() const;

    // Equal to itself; otherwise every field equal (name byte for byte, size
    // exactly) and the same properties given although off.
    bool operator==(const font_t& other) const;
};

}  // namespace kiv::mta
