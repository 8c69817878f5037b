// A font record; also the format of a rich-text run.
#pragma once

#include "mta/table/style/records/color.h"

#include <string>

namespace kiv::mta {

struct font_t {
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

    // Equal to itself; otherwise every field equal (name byte for byte, size exactly).
    bool operator==(const font_t& other) const;
};

}  // namespace kiv::mta
