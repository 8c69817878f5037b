// Whether a formula text is one a spreadsheet program can read, judged on its
// form alone: parentheses, braces, brackets, quotes and texts closed, every
// operator with its operands, no character where none can stand. Names are
// not looked up: a function or a name the workbook lacks, a sheet it does not
// have or another workbook's reference are forms like any other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kiv::mta::formula {

struct formula_syntax_t {
    // Empty for a formula; otherwise why the text is none, as a message
    // ("Invalid formula: ...", naming the character's position, 1-based).
    std::string fault;
    // The text as a file holds it, when it differs from the one checked
    // (other programs read the stored text, not what the user typed):
    // - a function newer than the file format's first edition called with
    //   its stored name, in upper case (_xlfn.CONCAT(A1), _xlfn._xlws.FILTER);
    // - the parameters of LET and LAMBDA with "_xlpm." where they are
    //   declared and used (_xlfn.LET(_xlpm.x,1,_xlpm.x+1));
    // - the this-row mark of a table reference as the item [#This Row], with
    //   the table's name (T[@Amt] as T[[#This Row],[Amt]]);
    // - the "@" of implicit intersection left out where it begins the
    //   formula before a reference or a name (which a formula of one cell
    //   intersects anyway), elsewhere written _xlfn.SINGLE(x) for @x;
    // - a spill reference A1# written _xlfn.ANCHORARRAY(A1).
    // Texts inside strings, sheet names and defined names never change, nor
    // names already prefixed. Empty when the text is already in that form.
    std::string file_form;
};

// Checks a formula text without its leading "=". `this_table` is the name
// of the table holding the formula's cell (empty when none), which a
// this-row reference without a table name ([@Amt]) stands for; with none,
// such a reference is a fault.
formula_syntax_t check_formula_syntax(std::string_view text, std::string_view this_table = {});

// The longest formula text a file may hold, in characters, without "=".
inline constexpr std::size_t max_formula_length = 8192;

// Empty when the stored text of a formula (its file form) is within
// max_formula_length characters; otherwise the message that refuses it.
std::string stored_length_fault(std::string_view stored);

}  // namespace kiv::mta::formula
