#include "mta/types/cell_types.h"

namespace kiv::mta {

std::string_view error_value_text(int code) {
    static constexpr std::string_view texts[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?",
                                                 "#NUM!",  "#N/A",    "#GETTING_DATA", "#SPILL!"};
    if (code < 0 || code >= static_cast<int>(std::size(texts))) return {};
    return texts[code];
}

}  // namespace kiv::mta
