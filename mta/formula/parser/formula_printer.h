// Prints formula tokens back to formula text (without the leading "=") in
// one canonical form: function names in upper case with the prefixes files
// need ("_xlfn."; functions the table lacks and their parameters as they
// were written), no spaces outside texts but the intersection's single
// space, quotes in texts doubled, no plus signs, numbers in their shortest
// round-trip form, sheet names quoted only where they must be (a 3-D
// reference's two together, 'S 2:S3'!A1), whole columns and rows as A:C and
// 1:3, structured references without a table name, or as the table's name
// alone, where they were written so. Parsing the printed text at the same
// cell gives the same tokens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/include/coord.h"
#include "mta/formula/parser/token.h"

namespace kiv::mta::formula {

// The text of the tokens of a formula at `origin` (relative references are
// measured from it). A reference on the origin's table, or of table id 0,
// is written without a sheet; another table's is written with its sheet's
// name, and a table that is no longer registered gives #REF! in its place.
std::string print_formula(const std::vector<token_t>& tokens, const coord_t& origin);

// A sheet name as a reference prefix writes it (without the "!"): quoted,
// with doubled quotes inside, when it is empty, starts with a digit or a
// point, holds anything but ASCII letters, digits, "_", "." and non-ASCII
// bytes, or reads as a cell reference in A1 or R1C1 notation (S1, RC, R).
std::string sheet_prefix_text(std::string_view sheet);

// A number in its shortest round-trip form, exponents as E+20 or E-7.
std::string number_text(double value);
// The same text, appended to `out`.
void append_number_text(std::string& out, double value);

}  // namespace kiv::mta::formula
