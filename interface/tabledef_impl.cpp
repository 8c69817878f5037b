/*
 * Carries out the reads and edits made through one table handle of a worktable. Each operation
 * ends up in table__, which locks the handle, enters the worktable's table section and runs the
 * operation's body on the model table only if that table still exists. Null texts are refused
 * before a lock is taken. Edits that change what formulas read ask the worktable first whether
 * they fit, or let the model refuse them, then change the model, and last have the worktable bring
 * the structured references up to date. The handle finds its table by the name it was built with,
 * while formulas use the display name.
 */
#include "interface/tabledef_impl.h"

#include <algorithm>
#include <string>

#include "common/include/errors.h"
#include "dovan/core/components/src/worktable.h"
#include "interface/boundary.h"
#include "interface/document_impl.h"
#include "interface/enum_message.h"
#include "interface/worktable_impl.h"
#include "mta/table/style/manager/style_manager.h"
#include "mta/table/utils/table_definition/tabledef.h"

namespace kiv {

namespace {

using interface_detail::invalid_utf8;
using mta::totals_row_func_enum;

constexpr const char* table_gone = "The table no longer exists.";
constexpr const char* empty_col_name = "Column name cannot be empty.";

// The public totals functions, in their order, as the model numbers them.
constexpr totals_row_func_enum model_funcs[] = {
    totals_row_func_enum::none,    totals_row_func_enum::sum,   totals_row_func_enum::average,
    totals_row_func_enum::count,   totals_row_func_enum::countNums, totals_row_func_enum::custom,
    totals_row_func_enum::min,     totals_row_func_enum::max,   totals_row_func_enum::stdDev,
    totals_row_func_enum::var,
};

// Searches model_funcs backwards, from model value to position, and the position is the public
// value: max stands at index 7 and comes back as 7. A model value not in the array comes back as
// none. The bound 10 has to follow the array's length.
TotalsFuncEnum public_func(totals_row_func_enum func) {
    for (int i = 0; i < 10; ++i)
        if (model_funcs[i] == func) return static_cast<TotalsFuncEnum>(i);
    return TOTALS_FUNC_NONE;
}

// Null for an empty text: the returned texts are the model's own strings.
const char* or_null(std::string_view text) { return text.empty() ? nullptr : text.data(); }

// The name formulas read the table by, as the edits of formulas take it.
std::vector<std::string> table_names_of(const mta::tabledef_t& table) { return {std::string(table.reference_name())}; }

// Column indexes count from zero: with three columns 0, 1 and 2 pass, while 3 and -1 do not.
// Callers cast the index to unsigned long only after this check.
bool in_columns(const mta::tabledef_t& table, int index) {
    return index >= 0 && static_cast<unsigned long>(index) < table.get_column_num();
}

}  // namespace

iTabledef::~iTabledef() = default;

iTabledef_impl::iTabledef_impl(iWorktable_impl& worktable, std::string_view name, mta::tabledef_t* table)
    : m_worktable(worktable), m_name(name), m_table(table) {
    // Registered under the address of the iTabledef base, which need not equal that of the whole
    // object. The destructor removes it through the same cast, so both must change together. The
    // worktable's document control goes with the entry.
    handle_registry::get().add(static_cast<const iTabledef*>(this), handle_kind::tabledef,
                               worktable.get_idocument_impl().control());
}

iTabledef_impl::~iTabledef_impl() { handle_registry::get().remove(static_cast<const iTabledef*>(this)); }

// Compares m_table with what the manager now holds under the name and never reads through it, so
// this may be asked after the table has been freed, as the delete operations do. Finding no table,
// or another one under the same name, means this handle's table is gone.
bool iTabledef_impl::alive__() const {
    if (m_retired.load()) return false;
    return m_worktable.get_worktable().get_tabledef_manager().get_tabledef(m_name) == m_table;
}

// Runs the body on the live table and returns its result. The result starts out as the failure
// value, which is therefore what the caller gets when the table is gone. Bodies run with m_mutex
// held, so they must not call this object's public operations, which would lock it again.
template <class R, class F>
R iTabledef_impl::table__(R failure, F&& body) const {
    // The handle's mutex comes first and the worktable's section second; code taking both has to
    // keep this order.
    std::lock_guard lock(m_mutex);
    R result = failure;
    m_worktable.with_tables__([&] {
        if (!alive__()) {
            add_msg(table_gone);
            return;
        }
        result = body(*m_table);
    });
    return result;
}

// The name given at construction, not the display name: set_display_name leaves it as it is, and
// alive__ depends on it to find the table.
const char* iTabledef_impl::name() const {
    return table__<const char*>(nullptr, [&](mta::tabledef_t&) { return m_name.c_str(); });
}

void iTabledef_impl::range(int* first_row, int* first_col, int* last_row, int* last_col) const {
    // table__ stores the body's result in a variable, so R cannot be void; bodies with nothing to
    // report return a 0 that is ignored.
    table__(0, [&](mta::tabledef_t& table) {
        const range_t& r = table.get_range();
        if (first_row) *first_row = r.first.row;
        if (first_col) *first_col = r.first.col;
        if (last_row) *last_row = r.last.row;
        if (last_col) *last_col = r.last.col;
        return 0;
    });
}

const char* iTabledef_impl::display_name() const {
    // The model keeps the display name in a string: never null.
    return table__<const char*>(nullptr, [&](mta::tabledef_t& table) { return table.get_display_name().data(); });
}

void iTabledef_impl::set_display_name(const char* name) {
    if (!name) {
        add_msg("Display name cannot be empty.");
        return;
    }
    if (invalid_utf8(name)) return;
    std::string text(name);
    // Done before the comparison and the name rules, so both see the final text: "Sales 2024"
    // becomes "Sales_2024", and changes nothing on a table already displayed under that name.
    std::replace(text.begin(), text.end(), ' ', '_');
    table__(0, [&](mta::tabledef_t& table) {
        // A table read without a display name was known by its name.
        const std::string before(table.reference_name());
        // An empty or unchanged name is passed over without a message.
        if (text.empty() || text == table.get_display_name()) return 0;
        // The display name is the name formulas use: the rules of table
        // names hold for it.
        if (const char* refused = m_worktable.table_name_refusal__(text, &table)) {
            add_msg(refused);
            return 0;
        }
        // Asked before the model is touched, so a refusal leaves the display name and the formulas
        // as they were.
        if (!m_worktable.get_worktable().table_rename_fits__(before, text)) return 0;
        table.set_display_name(text);
        // Structured references name the table by its display name.
        if (!text.empty() && text != before) m_worktable.get_worktable().rename_table_refs__(before, text);
        return 0;
    });
}

const char* iTabledef_impl::comment() const {
    return table__<const char*>(nullptr, [&](mta::tabledef_t& table) { return or_null(table.get_comments()); });
}

// Only null is refused. An empty text is passed to the model, and comment() reports an empty
// comment as null.
void iTabledef_impl::set_comment(const char* comment) {
    if (!comment) {
        add_msg("Comment cannot be empty.");
        return;
    }
    if (invalid_utf8(comment)) return;
    table__(0, [&](mta::tabledef_t& table) {
        table.set_comments(comment);
        return 0;
    });
}

const char* iTabledef_impl::col_name(int index) const {
    return table__<const char*>(nullptr, [&](mta::tabledef_t& table) -> const char* {
        // An index outside the columns gives null without a message, unlike in set_col_name.
        if (!in_columns(table, index)) return nullptr;
        return table.get_column_name(static_cast<unsigned long>(index)).data();
    });
}

bool iTabledef_impl::set_col_name(int index, const char* name) {
    if (!name) {
        add_msg(empty_col_name);
        return false;
    }
    if (invalid_utf8(name)) return false;
    return table__(false, [&](mta::tabledef_t& table) {
        if (!in_columns(table, index)) {
            add_msg("The column index is out of range.");
            return false;
        }
        // A copy, because the old name is still needed to find the references after the model has
        // taken the new one.
        const std::string before(table.get_column_name(static_cast<unsigned long>(index)));
        if (!m_worktable.get_worktable().column_rename_fits__(table.reference_name(), before, name)) return false;
        // The references are rewritten only once the model has accepted the name; otherwise
        // formulas would name a column that does not exist.
        if (!table.set_column_name(static_cast<unsigned long>(index), name)) return false;
        // The texts naming the column follow it: they read the same cells.
        m_worktable.get_worktable().rename_column_refs__(table.reference_name(), before, name);
        m_worktable.get_worktable().table_refs_changed__(table_names_of(table));
        return true;
    });
}

bool iTabledef_impl::insert_col(int index, const char* name) {
    if (!name) {
        add_msg(empty_col_name);
        return false;
    }
    if (invalid_utf8(name)) return false;
    return table__(false, [&](mta::tabledef_t& table) {
        // The index must be that of an existing column: with three columns 0 to 2 are accepted,
        // and 3, the place after the last, is refused.
        if (!in_columns(table, index)) {
            add_msg("The column index is out of range.");
            return false;
        }
        if (!table.insert_column(static_cast<unsigned long>(index), name)) return false;
        m_worktable.get_worktable().table_refs_changed__(table_names_of(table));
        return true;
    });
}

void iTabledef_impl::delete_col_by_index(int index) {
    table__(0, [&](mta::tabledef_t& table) {
        if (!in_columns(table, index)) {
            add_msg("Index out of range.");
            return 0;
        }
        // Copied before the deletion, which may free the table; after it the body must not use
        // `table` again, only this copy and m_name.
        const std::vector<std::string> names = table_names_of(table);
        table.delete_column(static_cast<unsigned long>(index));
        // Deleting the only column removes the table from the manager (and
        // frees it): its part goes too, and this object leaves the map.
        if (!alive__()) m_worktable.delete_tabledef_locked__(m_name);
        m_worktable.get_worktable().table_refs_changed__(names);
        return 0;
    });
}

void iTabledef_impl::delete_col(const char* name) {
    if (!name) {
        add_msg(empty_col_name);
        return;
    }
    table__(0, [&](mta::tabledef_t& table) {
        // The same order as in delete_col_by_index: names first, then the deletion, then the check
        // whether the table survived it.
        const std::vector<std::string> names = table_names_of(table);
        table.delete_column(std::string_view(name));
        if (!alive__()) m_worktable.delete_tabledef_locked__(m_name);
        m_worktable.get_worktable().table_refs_changed__(names);
        return 0;
    });
}

void iTabledef_impl::set_totals_row_label(const char* label) {
    if (!label) {
        add_msg("Label cannot be empty.");
        return;
    }
    if (invalid_utf8(label)) return;
    table__(0, [&](mta::tabledef_t& table) {
        table.set_totals_row_label(label);
        return 0;
    });
}

void iTabledef_impl::set_display_total(bool show) {
    table__(0, [&](mta::tabledef_t& table) {
        worktable_t& sheet = m_worktable.get_worktable();
        // Read before the manager changes it: the functions are written only when the row goes
        // from hidden to shown, not when it was already there.
        const bool shown = table.display_totals_row();
        // The manager refuses a totals row that would run into another table
        // or write over cells holding data.
        if (!sheet.get_tabledef_manager().set_display_totals_row(m_name, show)) return 0;
        // The columns' functions show in the new row again.
        if (show && !shown) sheet.write_totals_functions__(table);
        sheet.table_refs_changed__(table_names_of(table));
        return 0;
    });
}

TotalsFuncEnum iTabledef_impl::totals_row_func(int index) const {
    return table__(TOTALS_FUNC_NONE, [&](mta::tabledef_t& table) {
        // Here too a bad index gives no message, and the answer is the same as for a column
        // without a function.
        if (!in_columns(table, index)) return TOTALS_FUNC_NONE;
        return public_func(table.get_totals_row_func(static_cast<unsigned long>(index)));
    });
}

void iTabledef_impl::set_totals_row_func(int index, TotalsFuncEnum func) {
    const int value = static_cast<int>(func);
    // The value indexes model_funcs, whose ten entries are 0 to 9, so it has to be checked before
    // use.
    if (value < 0 || value > 9) {
        interface_detail::enum_message("func", "TotalsFuncEnum");
        return;
    }
    table__(0, [&](mta::tabledef_t& table) {
        if (!in_columns(table, index)) return 0;
        worktable_t& sheet = m_worktable.get_worktable();
        const auto column = static_cast<unsigned long>(index);
        // A function needs a totals row to show in: a table without one gets
        // a new row below its data (the last data row stays data). What
        // would refuse the function refuses it before the row is added.
        if (!table.display_totals_row()) {
            if (!sheet.totals_function_settable__(table, column, model_funcs[value])) return 0;
            if (!sheet.get_tabledef_manager().set_display_totals_row(m_name, true)) return 0;
            // Writes the functions the columns already have into the new row; the one asked for
            // follows below, for this column alone.
            sheet.write_totals_functions__(table);
            sheet.table_refs_changed__(table_names_of(table));
        }
        // The totals cell shows the function's result (a SUBTOTAL formula).
        sheet.set_totals_row_func__(table, column, model_funcs[value]);
        return 0;
    });
}

const char* iTabledef_impl::style_name() const {
    return table__<const char*>(nullptr, [&](mta::tabledef_t& table) { return or_null(table.get_style_name()); });
}

void iTabledef_impl::set_style_name(const char* name) {
    if (!name) {
        add_msg("Style name cannot be empty.");
        return;
    }
    table__(0, [&](mta::tabledef_t& table) {
        // A name the style manager does not know leaves the table's style unchanged, without a
        // message.
        if (mta::style_manager_t::has_table_style(name)) table.set_style_name(name);
        return 0;
    });
}

void iTabledef_impl::set_preset_style(int number) {
    const std::string name(mta::style_manager_t::get_table_style(number));
    // Both conditions must hold: a number from 0 to 59 and a style name found for it. So 60 is
    // refused, and so is a number in range that yields no name.
    if (number < 0 || number > 59 || name.empty()) {
        add_msg("No such table list style number.");
        return;
    }
    // Called outside table__, as set_style_name takes the mutex itself.
    set_style_name(name.c_str());
}

bool iTabledef_impl::row_strips() const {
    return table__(false, [&](mta::tabledef_t& table) { return table.row_strips(); });
}

void iTabledef_impl::set_row_strips(bool strips) {
    table__(0, [&](mta::tabledef_t& table) {
        table.set_row_strips(strips);
        return 0;
    });
}

}  // namespace kiv
