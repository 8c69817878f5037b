/*
 * Appends each rectangle with its value to a list, setting corners missing from the input to 0 and
 * ignoring values after the fourth.
 */
#include "mta/table/utils/combiner/table_combiner.h"

#include "mta/table/table.h"

namespace kiv::mta::tools {

void table_combiner::add(std::initializer_list<long long> corners, const rect_value& value) {
    long long c[4] = {0, 0, 0, 0};
    int i = 0;
    for (long long v : corners) {
        if (i == 4) break;
        c[i++] = v;
    }
    entries_.push_back({c[0], c[1], c[2], c[3], value});
}

std::optional<Table> table_combiner::combine() const { return std::nullopt; }

}  // namespace kiv::mta::tools
