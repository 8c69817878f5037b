// Outline (grouping) levels along one axis of a sheet. A line's level is
// 0 when not grouped; a negative level marks a collapsed group.
#pragma once

#include <optional>

#include "mta/types/segment_array.h"

namespace kiv::mta {

class table_outline {
public:
    // Lines first..first + count - 1; `rows` tells the axis.
    table_outline(int first, int count, bool rows);

    // The level's magnitude and whether it is collapsed; -1 outside the axis.
    int get_level(int line, bool& collapsed) const;
    // Stores the first run's level magnitude over the lines from the first
    // run's start up to `line`, negated when collapsing.
    void set_collapsed(int line, bool collapsed);
    // Stores `level` over lines first..last.
    void set_level__(int first, int last, int level) { levels_.set_value(first, last, level); }
    // The first / last line whose level is not 0.
    std::optional<int> first_data_line() const;
    std::optional<int> last_data_line() const;
    // Opens `count` level-0 lines at `position`.
    void insert_lines(int position, int count);
    // Removes lines position..position + count - 1.
    void delete_lines(int position, int count);

    bool rows() const { return rows_; }
    const segment_array<int, int>& levels() const { return levels_; }

private:
    segment_array<int, int> levels_;
    bool rows_;
};

}  // namespace kiv::mta
