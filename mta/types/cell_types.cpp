/*
 * Maps error codes to display texts and to the enumeration; both functions rely on codes 0 to 8
 * running in the same order as the texts array and the enumerators.
 */
#include "mta/types/cell_types.h"

#include "common/include/enum_names.h"

namespace kiv::mta {

std::string_view error_value_text(int code) {
    static constexpr std::string_view texts[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?",
                                                 "#NUM!",  "#N/A",    "#GETTING_DATA", "#SPILL!"};
    if (code < 0 || code >= static_cast<int>(std::size(texts))) return {};
    return texts[code];
}

error_value_enum get_error_value_enum_value(int value) {
    if (value < 0 || value > 8) throw_enum_out_of_bounds(value);
    return static_cast<error_value_enum>(value);
}

}  // namespace kiv::mta
