// The attributes of a formula element as a sheet part states them.
#pragma once

#include <cstdint>

#include "common/include/coord.h"

namespace kiv::mta::formula {

enum class formula_type_enum : int { normal = 0, shared = 1, array = 2, dataTable = 3 };

// The si of a shared formula's first cell whose si could not be read: the
// cells of its ref that follow no other group follow it (a file's si is
// never negative).
inline constexpr int unindexed_si = -1;

struct formula_prop_t {
    // 0x01 ca, 0x02 aca, 0x04 bx, 0x08 del1, 0x10 del2, 0x20 dt2D, 0x40 dtr
    std::uint8_t flags = 0;
    formula_type_enum type = formula_type_enum::normal;
    int si = 0;
    coord_t r1;
    coord_t r2;
    range_t ref{{0, 0, 0, true, false, false}, {0, 0, 0, true, false, false}};
};

}  // namespace kiv::mta::formula
