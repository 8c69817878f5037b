// The length limit of stored formula texts, for the edits and renames that
// rewrite texts: they refuse, naming the text, rather than store one that
// other programs cannot read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mta/formula/parser/formula_syntax.h"

namespace kiv::mta::formula {

// The characters of a UTF-8 text (its bytes that begin a character).
std::size_t text_characters(std::string_view text);

// Whether a text of `bytes` bytes may pass max_formula_length once an edit
// of rows or columns moves its references: a reference grows at most
// fivefold (A1 to XFD1048576, 1:1 to 1048576:1048576, A1 to #REF!), so a
// shorter text never does and is not printed to be measured.
inline bool may_outgrow_limit(std::size_t bytes) { return bytes * 5 > max_formula_length; }

// Empty when `stored` fits max_formula_length; else the refusal of the
// operation that would store it: "This operation would make " + `what` +
// " N characters long as stored; a formula may have at most 8,192.".
std::string grown_text_fault(std::string_view what, std::string_view stored);

}  // namespace kiv::mta::formula
