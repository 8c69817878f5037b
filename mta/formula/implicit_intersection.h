// Implicit intersection: a formula of one cell (not an array formula) that
// reads a range of several cells where one value is expected takes the cell
// of the range on its own row or column, so its result depends on where it
// stands. A range is read for one value when it is the formula's whole
// value, an operand of an arithmetic, comparison or text operator, or an
// argument a function takes as a value (ABS(Rg), the criteria of SUMIF);
// SUM(Rg), INDEX(Rg,2) and the branches of IF take it whole.
#pragma once

#include <functional>
#include <vector>

#include "mta/formula/parser/token.h"

namespace kiv::mta::formula {

// The parsed tokens of a defined name; null when there is none.
using name_tokens_t = std::function<const std::vector<token_t>*(const defined_name_key&)>;

// Whether the tokens read a range of several cells (directly, through a
// name, a table or a function passing a range on) for one value. A function
// the table lacks is taken to want values; a name is read through its own
// tokens.
bool reads_by_intersection(const std::vector<token_t>& tokens, const name_tokens_t& names);

}  // namespace kiv::mta::formula
