// Column letters of a column number.
#pragma once

#include <string>

namespace kiv {

// The capital letters of a 1-based column (1 "A", 27 "AA", 16384 "XFD"),
// bijective base 26 with no upper bound; "" for a column of 0 or below.
std::string to_column_name(int column);
// The same letters, appended to `out`.
void append_column_name(std::string& out, int column);

}  // namespace kiv
