// The built-in spreadsheet functions, known by name and number only.
#pragma once

#include <string_view>

#include "mta/formula/parser/token.h"

namespace kiv::mta::formula {

namespace buildin_func {
struct buildin_func_info_t {
    int flags;   // kept, not read
    int number;  // 1 to 489
};
}  // namespace buildin_func

class formula_function {
public:
    // The number of a function name, ASCII letters in any case; 0 when unknown.
    static function_opcode_t function_opcode(std::string_view name);
    // The number of a function name as files write it: the "_xlfn." and
    // "_xlws." prefixes (letters in any case, "_xlfn._xlws." too) are passed
    // over; 0 when unknown.
    static function_opcode_t file_function_opcode(std::string_view name);
    // The upper-case name of a function number; empty when no function has it.
    static std::string_view get_function_name(function_opcode_t number);
    // What files write before the function's name: "_xlfn." for functions
    // newer than the file format's first edition, "_xlfn._xlws." for FILTER
    // and SORT, "" for the others and for unknown numbers.
    static std::string_view file_prefix(function_opcode_t number);
};

}  // namespace kiv::mta::formula
