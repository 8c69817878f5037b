// The value of one cell as views and imported cells carry it.
#pragma once

#include <string_view>
#include <variant>

#include "common/include/datetime.h"
#include "mta/types/cell_types.h"

namespace kiv::mta {

class rich_text;
namespace formula {
class formula_cell;
}

// Alternatives in this order: int, long long, double, text, bool, date-time,
// rich text, formula cell, error value.
using cell_value_t = std::variant<int, long long, double, std::string_view, bool, datetime_base_t<1900, true>,
                                  rich_text*, formula::formula_cell*, error_value_enum>;

}  // namespace kiv::mta
