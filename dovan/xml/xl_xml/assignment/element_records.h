// Records filled by the element readers that several parts share: the icon set of
// a conditional format and the anchor of an embedded object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mta/table/utils/table_definition/filter_enums.h"

namespace kiv {

// A cfvo element: a threshold of a colour scale, data bar or icon set.
struct Cfvo {
    bool gte = true;
    int type = 0;  // mta::cfvo_type_enum
    std::string val;
};

// The iconSet element of a conditional format (its cfvo children are read by the
// conditional-format reader).
struct icon_set {
    bool percent = true;
    bool reverse = false;
    bool showValue = true;
    mta::icon_set_type_enum iconSet = mta::icon_set_type_enum::___3TrafficLights1;
    std::vector<Cfvo> cfvos;
};

}  // namespace kiv

namespace kiv::mta {

// The anchor of an embedded object: two corners, each a cell (0-based row and
// column as the part writes them) and an offset into it in EMU.
struct Anchor {
    int from_row = 0;
    int from_col = 0;
    int64_t from_col_off = 0;
    int64_t from_row_off = 0;
    int to_row = 0;
    int to_col = 0;
    int64_t to_col_off = 0;
    int64_t to_row_off = 0;
    int order = 0;
    bool moveWithCells = false;
    bool sizeWithCells = false;
};

}  // namespace kiv::mta
