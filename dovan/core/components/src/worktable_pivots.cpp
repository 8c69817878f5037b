// The pivot tables of a sheet under row and column edits: a report moves
// whole with the lines inserted or deleted before it, and an edit that
// would change part of one is refused, as a report is rebuilt only by its
// own refresh.
#include <string>
#include <utility>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/pivot_table.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "mta/formula/formula_shift.h"

namespace kiv {

namespace {

template <typename F>
void for_each_pivot_table(const xml_part_t& sheet, F&& f) {
    for (const auto& child : *sheet.get_child_parts()) {
        if (child->get_type_id() != part_type::pivot_table) continue;
        const auto* part = dynamic_cast<const pivot_table_part_t*>(child.get());
        if (pivot_table_t* pivot = part ? part->get_pivot_table() : nullptr) f(*pivot);
    }
}

}  // namespace

bool worktable_t::kept_areas_whole_(const mta::formula::line_edit_t& edit) const {
    using effect_t = pivot_table_t::edit_effect_t;
    const pivot_table_t* first = nullptr;
    for_each_pivot_table(get_part(), [&](const pivot_table_t& pivot) {
        if (pivot.effect_of(edit) != effect_t::changes_part) return;
        const range_t& at = pivot.get_location();
        if (!first || std::make_pair(at.first.row, at.first.col) <
                          std::make_pair(first->get_location().first.row, first->get_location().first.col))
            first = &pivot;
    });
    if (!first) return true;
    const std::string name = first->get_name();
    const std::string message = "This operation would change part of the pivot table " +
                                (name.empty() ? std::string() : name + " ") + "in " +
                                to_range_string(first->get_location()) + " of sheet " + std::string(get_name()) + ".";
    add_msg(message.c_str());
    return false;
}

void worktable_t::move_pivot_tables__(const mta::formula::line_edit_t& edit) {
    for_each_pivot_table(get_part(), [&](pivot_table_t& pivot) { pivot.follow(edit); });
}

}  // namespace kiv
