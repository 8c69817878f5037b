// Helpers shared by the tests of row and column sizes.
#pragma once

#include <cstdint>
#include <string>

#include "mta/table/style/rc/flat_segment_tree.h"

namespace table_test {

constexpr long long M = INT64_MAX;  // the default marker

// Runs as "key:value" with "M" for the marker, e.g. "1:M 3:20 6:M".
inline std::string runs(const dsst::flat_segment_tree& t) {
    std::string s;
    for (auto it = t.begin(); it != t.end(); ++it)
        s += (s.empty() ? "" : " ") + std::to_string(it.key()) + ":" + (it.value() == M ? "M" : std::to_string(it.value()));
    return s;
}

}  // namespace table_test
