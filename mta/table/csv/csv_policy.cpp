/*
 * Sets up import defaults, with header guessing turned off, and stores trim characters twice.
 */
#include "mta/table/csv/csv_policy.h"

namespace kiv::mta::csv {

csv_policy_t::csv_policy_t() { format.header_row(-1).chunk_size(10000000); }

void csv_policy_t::set_trim_chars(const std::vector<char>& chars) {
    trim_chars = chars;
    format.trim(chars);
}

}  // namespace kiv::mta::csv
