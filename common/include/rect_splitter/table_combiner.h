// Collects the rectangles of several cell tables to combine them into one.
// Only collecting is done: the combined result is always empty.
#pragma once

#include <initializer_list>
#include <optional>
#include <vector>

#include "common/include/errors.h"

namespace kiv::mta {
class Table;
}

namespace kiv::mta::tools {

class table_combiner {
public:
    // What a rectangle stands for: a table id and the table.
    struct rect_value {
        int id = 0;
        const Table* table = nullptr;
    };
    // One collected rectangle, inclusive corners in EMU.
    struct entry {
        long long x1, y1, x2, y2;
        rect_value value;
    };

    // Records a rectangle given as exactly four coordinates {x1, y1, x2, y2};
    // any other count throws general_error "Wrong number of parameters.".
    void add(std::initializer_list<long long> corners, const rect_value& value) {
        if (corners.size() != 4) throw general_error("Wrong number of parameters.");
        const long long* c = corners.begin();
        entries_.push_back({c[0], c[1], c[2], c[3], value});
    }
    // The rectangles collected so far.
    const std::vector<entry>& entries() const { return entries_; }
    // Always empty: tables are not combined.
    template <typename TableT = Table>
    std::optional<TableT> combine() const {
        return std::nullopt;
    }

private:
    std::vector<entry> entries_;
};

}  // namespace kiv::mta::tools
