// Combines the rectangles of several cell tables into one table.
#pragma once

#include <initializer_list>
#include <optional>
#include <vector>

namespace kiv::mta {
class Table;
}

namespace kiv::mta::tools {

class table_combiner {
public:
    struct rect_value {
        int tag;
        const Table* table;
    };

    // Records one table's rectangle: inclusive corners {x1, y1, x2, y2} in EMU.
    void add(std::initializer_list<long long> corners, const rect_value& value);
    // Always empty: tables are not combined.
    std::optional<Table> combine() const;

private:
    struct entry {
        long long x1, y1, x2, y2;
        rect_value value;
    };
    std::vector<entry> entries_;
};

}  // namespace kiv::mta::tools
