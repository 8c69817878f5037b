// The formula engine's error value: a token value, a cached formula result
// and the exception an evaluation throws. Codes 1 to 9 are the cell error
// values plus one; 0 means no error.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "mta/types/cell_types.h"

namespace kiv::mta::formula {

namespace err {
enum class formula_error_enum : int {
    none = 0,
    null_ = 1,          // #NULL!
    div0 = 2,           // #DIV/0!
    value = 3,          // #VALUE!
    ref = 4,            // #REF!
    name = 5,           // #NAME?
    num = 6,            // #NUM!
    na = 7,             // #N/A
    getting_data = 8,   // #GETTING_DATA
    spill = 9,          // #SPILL!
    stack = 10,         // empty value stack or wrong data on it
    paren = 11,         // an opening parenthesis left open
    bad_operator = 13,  // an operator the interpreter cannot apply
};
}  // namespace err

class formula_error : public std::exception {
public:
    formula_error() = default;
    explicit formula_error(err::formula_error_enum code) : code_(code) {}
    formula_error(err::formula_error_enum code, std::string message) : code_(code), message_(std::move(message)) {}
    // Code value + 1 for the nine cell error values, 0 for anything else.
    explicit formula_error(error_value_enum value);
    formula_error(const formula_error&) = default;
    formula_error& operator=(const formula_error&) = default;
    ~formula_error() override;

    err::formula_error_enum get_code() const { return code_; }
    // The cell error value: code - 1 for codes 1 to 9, else #REF!.
    error_value_enum get_err_value() const;
    // The message; when empty, codes 1 to 9 fill in their fixed text on the
    // first call (not thread-safe until then); other codes give "".
    std::string_view err_msg() const;

private:
    err::formula_error_enum code_ = err::formula_error_enum::none;
    mutable std::string message_;
};

}  // namespace kiv::mta::formula
