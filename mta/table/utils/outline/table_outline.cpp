/*
 * Changes and reads the signed outline levels of an axis, held as runs of equal value in levels_.
 * Grouping and ungrouping share one body that checks the whole span before it writes, so a refused
 * call changes nothing. The readers split a value into magnitude and sign, and the searches step
 * over runs instead of lines. Line insertion and deletion are left to the array once the count is
 * known to fit an int.
 */
#include "mta/table/utils/outline/table_outline.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/include/errors.h"

namespace kiv::mta {

namespace {

// One level deeper, keeping the collapsed mark.
int deeper(int v) { return v >= 0 ? v + 1 : v - 1; }

// One level shallower, keeping the mark; 0 stays 0.
int shallower(int v) { return v == 0 ? 0 : (v > 0 ? v - 1 : v + 1); }

}  // namespace

table_outline::table_outline(int first, int count, bool /*rows*/) : levels_(first, count, 0) {}

// Swapping with a fresh array over the same bounds leaves the source a usable axis.
table_outline::table_outline(table_outline&& other) noexcept : levels_(other.levels_.lowest(), other.levels_.highest(), 0) {
    std::swap(levels_, other.levels_);
}

table_outline& table_outline::operator=(table_outline&& other) noexcept {
    if (this != &other) {
        levels_ = std::move(other.levels_);
        // The bounds come from the destination because the source's array has just been moved
        // from.
        other.levels_ = segment_array<int, int>(levels_.lowest(), levels_.highest(), 0);
    }
    return *this;
}

void table_outline::group(int first, int last, bool collapse) { group_or_ungroup__(true, first, last, collapse); }

// The collapse argument has no effect here: it is read only when grouping.
void table_outline::ungroup(int first, int last) { group_or_ungroup__(false, first, last, true); }

void table_outline::group_or_ungroup__(bool group, int first, int last, bool collapse) {
    const int lo = std::min(first, last);
    const int hi = std::max(first, last);
    if (lo < levels_.lowest() || hi > levels_.highest()) return;
    if (group) {
        for (auto it = levels_.find_run(lo); it != levels_.end() && it->start <= hi; ++it) {
            if (std::abs(it->value) >= highest_level) {
                std::string msg = "The highest level of the outline is " + std::to_string(highest_level) + ".";
                runtime_message::get().add_msg(msg);
                return;
            }
        }
    }
    // Piece by piece: each piece is the overlap of the span with one run.
    int pos = lo;
    while (true) {
        // The run is looked up again on each pass because set_value may change the runs. With 1..4
        // at 0 and 5..10 at -1, grouping 3..7 uncollapsed writes 1 to 3..4, then -2 to 5..7.
        auto it = levels_.find_run(pos);
        const int v = it->value;
        const int end = std::min(levels_.run_end(it), hi);
        // Ungrouping a line at -1 gives 0, so the collapsed mark goes with the last level.
        int nv = group ? deeper(v) : shallower(v);
        if (group && collapse) nv = -std::abs(nv);
        levels_.set_value(pos, end, nv);
        if (end >= hi) break;
        pos = end + 1;
    }
}

int table_outline::get_level(int line, bool& collapsed) const {
    collapsed = false;
    if (line < levels_.lowest() || line > levels_.highest()) return -1;
    const int level = levels_.get(line);
    collapsed = level < 0;
    return std::abs(level);
}

bool table_outline::collapsed(int line) const {
    bool mark = false;
    get_level(line, mark);
    return mark;
}

void table_outline::set_collapsed(int line, bool collapsed) {
    if (line < levels_.lowest() || line > levels_.highest()) return;
    // The run holding the line, not the axis's first run.
    const auto it = levels_.find_run(line);
    const int magnitude = std::abs(it->value);
    levels_.set_value(it->start, line, collapsed ? -magnitude : magnitude);
}

int table_outline::max_level() const {
    int best = 0;
    for (const auto& run : levels_.runs()) best = std::max(best, std::abs(run.value));
    return best;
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
    // Relies on neighbouring runs having different values: the last run is 0, so the one before it
    // is not.
    return runs.back().start - 1;
}

void table_outline::insert_lines(int line, std::uint64_t count) {
    if (count == 0 || line < levels_.lowest() || line > levels_.highest()) return;
    // More lines than remain below the line all come out at level 0.
    const std::uint64_t room = static_cast<std::uint64_t>(levels_.highest() - line) + 1;
    levels_.insert(line, static_cast<int>(std::min(count, room)), 0);
}

void table_outline::delete_lines(int line, std::uint64_t count) {
    if (count == 0 || line < levels_.lowest()) return;
    // Capping the count keeps the sum from overflowing, and a capped span still ends past the axis
    // and is refused. The same test turns away a line beyond the last.
    const long long last = static_cast<long long>(line) + static_cast<long long>(std::min<std::uint64_t>(count, 1ull << 40)) - 1;
    if (last > levels_.highest()) return;
    levels_.remove(line, static_cast<int>(last));
}

}  // namespace kiv::mta
