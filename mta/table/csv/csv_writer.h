// Writing CSV fields: the quoting rule that the reader undoes.
#pragma once

#include <string>
#include <string_view>

namespace kiv::mta::csv {

// Appends the field to `out`, enclosed in quotes (inner quotes doubled) only
// when it holds the delimiter, the quote character, CR or LF.
void append_csv_field(std::string& out, std::string_view text, char delimiter = ',', char quote = '"');

}  // namespace kiv::mta::csv
