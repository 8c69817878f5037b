// The pivot tables of a sheet under row and column edits and cell writes: a
// report, with its page fields, moves whole with the lines inserted or
// deleted before it, and an edit or a write that would change any of it is
// refused, as a report is rebuilt only by its own refresh.
#include <algorithm>
#include <string>
#include <utility>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/pivot_table.h"
#include "dovan/core/components/src/worktable.h"
#include "mta/formula/formula_shift.h"

namespace kiv {

void worktable_t::pivot_table_placed__(pivot_table_t& pivot) {
    if (std::find(pivot_tables_.begin(), pivot_tables_.end(), &pivot) == pivot_tables_.end())
        pivot_tables_.push_back(&pivot);
    keeps_areas_();
}

void worktable_t::pivot_table_gone__(const pivot_table_t& pivot) { std::erase(pivot_tables_, &pivot); }

bool worktable_t::refuse_pivot__(const std::function<bool(const pivot_table_t&)>& hit) const {
    const pivot_table_t* first = nullptr;
    for (const pivot_table_t* pivot : pivot_tables_) {
        if (!hit(*pivot)) continue;
        const range_t& at = pivot->get_location();
        if (!first || std::make_pair(at.first.row, at.first.col) <
                          std::make_pair(first->get_location().first.row, first->get_location().first.col))
            first = pivot;
    }
    if (!first) return true;
    const std::string name = first->get_name();
    const std::string message = "This operation would change part of the pivot table " +
                                (name.empty() ? std::string() : name + " ") + "in " +
                                to_range_string(first->get_location()) + " of sheet " + std::string(get_name()) + ".";
    add_msg(message.c_str());
    return false;
}

bool worktable_t::kept_areas_whole_(const mta::formula::line_edit_t& edit) const {
    return refuse_pivot__([&](const pivot_table_t& pivot) {
        return pivot.effect_of(edit) == pivot_table_t::edit_effect_t::changes_part;
    }) && kept_tables_whole__(edit);
}

bool worktable_t::kept_areas_untouched_(const range_t& cells) const {
    // Every cell write of the sheet asks: the refusal alone is dear.
    for (const pivot_table_t* pivot : pivot_tables_)
        if (pivot->holds_any_of(cells))
            return refuse_pivot__([&](const pivot_table_t& held) { return held.holds_any_of(cells); });
    return true;
}

void worktable_t::move_pivot_tables__(const mta::formula::line_edit_t& edit) {
    for (pivot_table_t* pivot : pivot_tables_) pivot->follow(edit);
}

}  // namespace kiv
