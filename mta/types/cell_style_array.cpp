/*
 * Finds where one column's styled rows begin and end from its runs of ids, and uses the last one
 * to judge whether an insertion fits; insert_row does not make that check itself.
 */
#include "mta/types/cell_style_array.h"

#include <cstdint>

namespace kiv::mta {

style_settings_t cell_style_array::get_range_style(int, int) const { return style_settings_t{}; }

std::optional<int> cell_style_array::first_data_row() const {
    for (const auto& run : styles_.runs()) {
        if (run.value != styles_.default_value()) return run.start;
    }
    return std::nullopt;
}

std::optional<int> cell_style_array::last_data_row() const {
    const auto& runs = styles_.runs();
    const auto& last = runs.back();
    if (last.value == styles_.default_value()) {
        if (runs.size() == 1) return std::nullopt;
        // Relies on neighbouring runs differing in value: with runs starting at 0 (id 5) and 4
        // (default), the last styled row is 3.
        return last.start - 1;
    }
    return styles_.highest();
}

void cell_style_array::move_to(int first, int last, cell_style_array& other) {
    // Copy before the reset, or other would receive only defaults.
    other.styles_.copy_from(styles_, first, last, first);
    styles_.set_value(first, last, styles_.default_value());
}

bool cell_style_array::test_insert_row(int row, int n) const {
    auto last = last_data_row();
    if (!last || *last < row) return true;
    // Summed as 32-bit signed integers: a sum that wraps refuses.
    const auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(*last) + static_cast<std::uint32_t>(n));
    // With keys 0..9 and the last styled row 7, n = 2 gives 9 and fits; n = 3 gives 10 and is
    // refused.
    return sum >= styles_.lowest() && sum <= styles_.highest();
}

void cell_style_array::insert_row(int row, int n, unsigned short style_id) {
    styles_.insert(row, n, style_id);
}

}  // namespace kiv::mta
