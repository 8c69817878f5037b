#include "mta/table/utils/outline/table_outline.h"

#include <cstdlib>

namespace kiv::mta {

table_outline::table_outline(int first, int count, bool rows) : levels_(first, first + count - 1, 0), rows_(rows) {}

int table_outline::get_level(int line, bool& collapsed) const {
    collapsed = false;
    if (line < levels_.lowest() || line > levels_.highest()) return -1;
    const int level = levels_.get(line);
    collapsed = level < 0;
    return std::abs(level);
}

void table_outline::set_collapsed(int line, bool collapsed) {
    if (levels_.runs().empty()) return;
    const auto& first = levels_.runs().front();
    const int magnitude = std::abs(first.value);
    levels_.set_value(first.start, line, collapsed ? -magnitude : magnitude);
}

std::optional<int> table_outline::first_data_line() const {
    for (const auto& run : levels_.runs()) {
        if (run.value != 0) return run.start;
    }
    return std::nullopt;
}

std::optional<int> table_outline::last_data_line() const {
    const auto& runs = levels_.runs();
    if (runs.back().value != 0) return levels_.highest();
    if (runs.size() == 1) return std::nullopt;
    return runs.back().start - 1;
}

void table_outline::insert_lines(int position, int count) { levels_.insert(position, count, 0); }

void table_outline::delete_lines(int position, int count) {
    if (count <= 0) return;
    levels_.remove(position, position + count - 1);
}

}  // namespace kiv::mta
