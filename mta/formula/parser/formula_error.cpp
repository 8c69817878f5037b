/*
 * Maps between error codes and cell error values, which lie one apart, and supplies default
 * messages on demand.
 */
#include "mta/formula/parser/formula_error.h"

namespace kiv::mta::formula {

namespace {

// Fixed texts of codes 1 to 9.
constexpr std::string_view fixed_texts[] = {
    "Range disjoint",  "Divided by zero", "Incompatible type", "Invalid reference", "Undefined name",
    "Outside domain",  "Invalid range",   "Invalid value",     "Spill error",
};

// Guards both the shift to a cell error value and the index into fixed_texts, so the range must
// match that table's length.
bool is_cell_error_code(int code) { return code >= 1 && code <= 9; }

}  // namespace

formula_error::formula_error(error_value_enum value) {
    const int v = static_cast<int>(value);
    // A value outside 0 to 8 leaves code_ at none.
    if (v >= 0 && v <= 8) code_ = static_cast<err::formula_error_enum>(v + 1);
}

formula_error::~formula_error() = default;

error_value_enum formula_error::get_err_value() const {
    const int code = static_cast<int>(code_);
    return is_cell_error_code(code) ? static_cast<error_value_enum>(code - 1) : error_value_enum::ref;
}

std::string_view formula_error::err_msg() const {
    if (message_.empty()) {
        const int code = static_cast<int>(code_);
        if (!is_cell_error_code(code)) return {};
        message_ = fixed_texts[code - 1];
    }
    // The view points into this object's own string, so it must not outlive the error.
    return message_;
}

}  // namespace kiv::mta::formula
