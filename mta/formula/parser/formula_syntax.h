// Whether a formula text is one a spreadsheet program can read, judged on its
// form alone: parentheses, braces, brackets, quotes and texts closed, every
// operator with its operands, no character where none can stand. Names are
// not looked up: a function or a name the workbook lacks, a sheet it does not
// have or another workbook's reference are forms like any other.
#pragma once

#include <string>
#include <string_view>

namespace kiv::mta::formula {

struct formula_syntax_t {
    // Empty for a formula; otherwise why the text is none, as a message
    // ("Invalid formula: ...", naming the character's position, 1-based).
    std::string fault;
    // The text as a file holds it, when it differs from the one checked:
    // the "@" of implicit intersection (which a formula of one cell applies
    // anyway) left out, and a spill reference A1# written
    // _xlfn.ANCHORARRAY(A1). Empty when the text is already in that form.
    std::string file_form;
};

// Checks a formula text without its leading "=".
formula_syntax_t check_formula_syntax(std::string_view text);

}  // namespace kiv::mta::formula
