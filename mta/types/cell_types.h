// Value types stored in the cells of a cell table.
#pragma once

#include <string_view>

namespace kiv::mta {

// Cell error values.
enum class error_value_enum : int {
    null_ = 0,      // "#NULL!"
    div0 = 1,       // "#DIV/0!"
    value = 2,      // "#VALUE!"
    ref = 3,        // "#REF!"
    name = 4,       // "#NAME?"
    num = 5,        // "#NUM!"
    na = 6,         // "#N/A"
    getting_data = 7,  // "#GETTING_DATA"
    spill = 8,      // "#SPILL!"
};

// The text of an error code 0..8; an empty text for any other code.
std::string_view error_value_text(int code);
// The code 0..8 as the enumeration; throws std::runtime_error
// "Enumeration subscript out of bounds: N\"" for any other value.
error_value_enum get_error_value_enum_value(int value);

// The xml:space setting kept with a text: 0 default, 1 preserve.
enum class xml_space_enum : int { ___default = 0, preserve = 1 };

// A cell's index into the process-wide shared-string store.
struct mtv_string_type {
    int index = 0;
    friend bool operator==(const mtv_string_type&, const mtv_string_type&) = default;
};

// A cell error value: a code of error_value_enum.
struct mtv_error_type {
    int code = 0;
    friend bool operator==(const mtv_error_type&, const mtv_error_type&) = default;
};

// Kinds of a cell's value.
enum class cell_value_kind : int {
    empty = 0,
    int32 = 1,
    int64 = 2,
    number = 3,
    text = 4,
    rich_text = 5,
    boolean = 6,
    date = 7,
    formula = 8,
    error = 9,
};

// Roles of a cell as the cell view reports them.
enum class cell_role : int {
    none = 0,   // a formula without a cached result
    empty = 1,
    number = 2,
    text = 3,
    boolean = 4,
    datetime = 5,
    error = 6,
};

}  // namespace kiv::mta
