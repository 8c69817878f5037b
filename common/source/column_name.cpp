#include "common/include/column_name.h"

#include <algorithm>

namespace kiv {

std::string to_column_name(int column) {
    std::string name;
    // Unsigned arithmetic keeps the largest int well defined.
    for (unsigned c = column > 0 ? static_cast<unsigned>(column) : 0u; c > 0; c = (c - 1) / 26) {
        name.push_back(static_cast<char>('A' + (c - 1) % 26));
    }
    std::reverse(name.begin(), name.end());
    return name;
}

}  // namespace kiv
