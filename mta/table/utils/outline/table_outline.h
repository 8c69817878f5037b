// Outline (grouping) levels along one axis of a sheet, rows or columns.
// A line's value is a signed level: its magnitude is the grouping depth (0
// when not grouped, at most 8) and a negative value marks the line
// collapsed. Lines are 1-based. Callers serialise access.
#pragma once

#include <cstdint>
#include <optional>

#include "mta/types/segment_array.h"

namespace kiv::mta {

class table_outline {
public:
    // The deepest grouping level.
    static constexpr int highest_level = 8;

    // Lines first..count, all at level 0; `rows` tells the axis and is not kept.
    table_outline(int first, int count, bool rows);
    table_outline(const table_outline&) = default;
    table_outline& operator=(const table_outline&) = default;
    // Takes the levels over; the source is left with every line at level 0.
    table_outline(table_outline&& other) noexcept;
    table_outline& operator=(table_outline&& other) noexcept;

    // Stores `level` unchanged over lines first..last (either order, clamped
    // to the axis); no check of its own.
    void set_level__(int first, int last, int level) { levels_.set_value(first, last, level); }
    // Raises every line of first..last (either order) one level, collapsing
    // them when `collapse`. A span reaching outside the axis changes nothing;
    // a line already at the highest level leaves "The highest level of the
    // outline is 8." and changes nothing.
    void group(int first, int last, bool collapse);
    // Lowers every line of first..last (either order) one level; lines at 0
    // stay. A span reaching outside the axis changes nothing.
    void ungroup(int first, int last);
    // The shared body of group and ungroup.
    void group_or_ungroup__(bool group, int first, int last, bool collapse);

    // The level's magnitude, `collapsed` telling the mark; -1 (not
    // collapsed) for a line outside the axis.
    int get_level(int line, bool& collapsed) const;
    // Whether the line carries the collapsed mark; false outside the axis.
    bool collapsed(int line) const;
    // Sets or clears the collapsed mark of the lines from the start of the
    // line's run up to the line. Nothing outside the axis.
    void set_collapsed(int line, bool collapsed);
    // The largest level magnitude of all lines.
    int max_level() const;
    // The first line whose level is not 0; none when there is no such line.
    std::optional<int> first_data_line() const;
    // The last line whose level is not 0; none when there is no such line.
    std::optional<int> last_data_line() const;

    // Opens `count` lines at level 0 at `line`; the levels there and below
    // move down, those pushed past the last line are lost. Nothing for a
    // line outside the axis.
    void insert_lines(int line, std::uint64_t count);
    // Removes lines line..line + count - 1; the freed lines at the end read
    // level 0. Nothing when the span is empty or reaches outside the axis.
    void delete_lines(int line, std::uint64_t count);
    // Every line back to level 0.
    void remove_all() { levels_.clear(); }

    int first_line() const { return levels_.lowest(); }
    int last_line() const { return levels_.highest(); }
    const segment_array<int, int>& levels() const { return levels_; }

private:
    segment_array<int, int> levels_;
};

}  // namespace kiv::mta
