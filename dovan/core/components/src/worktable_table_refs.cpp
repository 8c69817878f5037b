// Structured references following their tables: a table or a column renamed
// is named anew by every formula text of the workbook that names it, a
// table or a column removed leaves #REF! where the texts named it, and a
// table changed in any way that moves the cells its references name has
// the formulas reading tables collect their references again.
#include <algorithm>
#include <cctype>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "common/include/text_case.h"
#include "dovan/core/components/src/kept_lines.h"
#include "dovan/core/components/src/kept_part_refs.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worktable.h"
#include "mta/formula/formula_cell.h"
#include "mta/formula/formula_shift.h"
#include "mta/formula/parser/formula_printer.h"
#include "mta/formula/parser/formula_syntax.h"
#include "mta/formula/parser/tabledef_ref.h"
#include "mta/formula/text_length.h"
#include "mta/formula/parser/token.h"
#include "mta/formula/sheet_references.h"
#include "mta/table/formula_model/sheet_formulas.h"
#include "mta/table/utils/table_definition/tabledef.h"

namespace kiv {

namespace {

using mta::formula::token_t;

// Renames the table of the structured references naming `from`; true when
// one did.
bool rename_refs(std::vector<token_t>& tokens, std::string_view from, std::string_view to) {
    bool changed = false;
    for (token_t& token : tokens) {
        if (token.get_opcode() != mta::formula::opcode_t::table_ref) continue;
        auto& ref = std::get<mta::tabledef_ref>(token.get_value());
        if (!same_text_nocase(ref.table_name, from)) continue;
        ref.table_name = std::string(to);
        changed = true;
    }
    return changed;
}

// Renames column `from` of table `table` in the structured references
// naming it (also those written without the table's name in its own
// cells); true when one did.
bool rename_column_refs(std::vector<token_t>& tokens, std::string_view table, std::string_view from,
                        std::string_view to) {
    bool changed = false;
    for (token_t& token : tokens) {
        if (token.get_opcode() != mta::formula::opcode_t::table_ref) continue;
        auto& ref = std::get<mta::tabledef_ref>(token.get_value());
        if (!same_text_nocase(ref.table_name, table)) continue;
        for (std::string* column : {&ref.first_column, &ref.last_column}) {
            if (column->empty() || !same_text_nocase(*column, from)) continue;
            *column = std::string(to);
            changed = true;
        }
    }
    return changed;
}

// A column name as structured references write it: ' # [ ] escaped by a
// quote.
std::string escaped_column(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '\'' || c == '#' || c == '[' || c == ']') out += '\'';
        out += c;
    }
    return out;
}

// Where a table's column formulas stand: a calculated column's formula reads
// from the first data row, a totals row's from the table's last row.
struct column_formula_frame_t {
    int data_top;
    int bottom;
    int left;
};

column_formula_frame_t column_formula_frame(const mta::tabledef_t& table) {
    const range_t& r = table.get_range();
    return {std::min(r.first.row, r.last.row) + (table.get_header_count() ? 1 : 0), std::max(r.first.row, r.last.row),
            std::min(r.first.col, r.last.col)};
}

}  // namespace

void worktable_t::edit_formula_text__(std::string& text, const mta::formula::table_formula_model& model,
                                      const coord_t& at, const token_edit_t& edit) {
    if (text.empty() || (edit.wanted && !edit.wanted(text))) return;
    if (edit.text) edit.text(text);
    const message_keeper keep;
    try {
        auto tokens = model.parse_a1_expr(at, text);
        if (!tokens.empty() && edit.tokens(tokens)) text = mta::formula::print_formula(tokens, at);
    } catch (const std::exception&) {
        // kept as read
    }
}

std::vector<worktable_t*> worktable_t::workbook_worktables__() {
    std::vector<worktable_t*> tables;
    try {
        if (const workbook_t* workbook = get_workbook_()) tables = workbook->get_all_worktables();
    } catch (const general_error&) {
        // a worktable outside a workbook has only itself
    }
    if (std::find(tables.begin(), tables.end(), this) == tables.end()) tables.push_back(this);
    return tables;
}

void worktable_t::edit_column_formulas__(const std::function<void(std::string& text, const coord_t& at)>& edit) {
    const int id = get_table_id();
    // A calculated column's formula reads from its first data cell, a
    // totals row's from its own cell. Most tables have no column formula:
    // the walk visits the tables the manager lists as holding one.
    for (mta::tabledef_t* table : get_tabledef_manager().tables_with_column_formulas()) {
        const auto [top, bottom, left] = column_formula_frame(*table);
        std::deque<mta::tabledef_column_t> columns;
        bool changed = false;
        for (unsigned long i = 0; i < table->get_column_num(); ++i) {
            mta::tabledef_column_t column = table->get_column(i);
            const int col = left + static_cast<int>(i);
            const std::string calculated = column.calculated_column_formula;
            const std::string totals = column.totals_row_formula;
            if (!calculated.empty()) edit(column.calculated_column_formula, coord_t{id, top, col});
            if (!totals.empty()) edit(column.totals_row_formula, coord_t{id, bottom, col});
            changed = changed || calculated != column.calculated_column_formula || totals != column.totals_row_formula;
            columns.push_back(std::move(column));
        }
        if (changed) table->set_columns(columns);
    }
}

void worktable_t::rewrite_record_refs__(const token_edit_t& edit) {
    const mta::formula::table_formula_model& model = get_formula_model();
    walk_record_texts__([&](std::string& text, const record_text_t& place) {
        // Hyperlink locations name no table.
        if (place.kind != record_text_t::kind_t::link) edit_formula_text__(text, model, place.at, edit);
    });
}

void worktable_t::rewrite_structured_refs__(const token_edit_t& edit, const kept_part_scope_t& kept) {
    get_formula_model().rewrite_formulas__(edit.tokens);
    {
        const message_keeper keep;
        get_defined_name_manager().rewrite_names__(*this, edit.tokens);
    }
    for (worktable_t* table : workbook_worktables__()) table->rewrite_record_refs__(edit);
    // The charts and pivot caches kept as read that name the tables.
    if (workbook_t* workbook = holding_workbook__()) {
        const mta::formula::table_formula_model& model = get_formula_model();
        walk_kept_part_texts(
            *workbook, kept,
            [&](std::string& text, const kept_part_text_t&) { edit_formula_text__(text, model, coord_t{0, 1, 1}, edit); },
            true);
    }
}

namespace {

// The edit renaming the table known as `from` to `to` in formula texts.
worktable_t::token_edit_t table_rename_edit(std::string_view from, std::string_view to) {
    worktable_t::token_edit_t edit;
    edit.tokens = [from, to](std::vector<token_t>& tokens) { return rename_refs(tokens, from, to); };
    edit.wanted = [from](std::string_view text) { return contains_nocase(text, from); };
    // The table's name alone is a reference to it too (SUM(Table1)).
    edit.text = [from, to](std::string& text) {
        if (mta::formula::text_names_sheet(text, from)) mta::formula::rename_bare_name(text, from, to);
    };
    return edit;
}

// The edit renaming column `from` of the table known as `table` to `to`.
worktable_t::token_edit_t column_rename_edit(std::string_view table, std::string_view from, std::string_view to) {
    worktable_t::token_edit_t edit;
    edit.tokens = [table, from, to](std::vector<token_t>& tokens) {
        return rename_column_refs(tokens, table, from, to);
    };
    // Texts hold the name escaped (Q'# for Q#).
    edit.wanted = [from, escaped = escaped_column(from)](std::string_view text) {
        return contains_nocase(text, from) || contains_nocase(text, escaped);
    };
    return edit;
}

// How often `part` stands in `text`, letter case aside.
std::size_t count_nocase(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    if (part.empty()) return n;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (same_text_nocase(text.substr(i, part.size()), part)) ++n;
    return n;
}

}  // namespace

bool worktable_t::rename_fits__(const token_edit_t& edit, std::string_view table, std::string_view from,
                                std::string_view to) {
    const std::string fault = rename_fault__(edit, table, from, to);
    if (fault.empty()) return true;
    add_msg(fault.c_str());
    return false;
}

std::string worktable_t::rename_fault__(const token_edit_t& edit, std::string_view table, std::string_view from,
                                       std::string_view to) {
    // Each place naming `from` (or its escaped form) may become `to`
    // escaped, in brackets of its own: only a text that could pass the limit
    // so is printed to be measured.
    const std::string escaped = escaped_column(from);
    const std::size_t per_name = 2 * to.size() + 4;
    const auto may_grow = [&](std::string_view text) {
        std::size_t names = count_nocase(text, from);
        if (escaped != from) names += count_nocase(text, escaped);
        return names && text.size() + names * per_name > mta::formula::max_formula_length;
    };
    text_pass_t pass = token_pass__(edit, may_grow);
    pass.kept.tables.emplace_back(table);
    return grown_texts_fault__(pass);
}

worktable_t::text_pass_t worktable_t::token_pass__(const token_edit_t& edit,
                                                   const std::function<bool(std::string_view)>& may_grow) {
    text_pass_t pass;
    pass.wanted = may_grow;
    pass.cell = [&edit, may_grow](const mta::formula::formula_cell& cell) -> std::optional<std::string> {
        const mta::formula::shown_text_t shown = cell.get_display_expr();
        const std::string_view text = shown;
        if (may_grow && !may_grow(text)) return std::nullopt;
        if (edit.wanted && !edit.wanted(text)) return std::nullopt;
        std::vector<token_t> tokens = mta::formula::copy_tokens(cell.get_tokens());
        if (!edit.tokens(tokens)) return std::nullopt;
        return mta::formula::print_formula(tokens, cell.get_position());
    };
    pass.name = [&edit](std::vector<token_t>& tokens, const coord_t&) { return edit.tokens(tokens); };
    pass.record = [&edit](worktable_t& holder, std::string& text, const record_text_t& place) {
        if (place.kind != record_text_t::kind_t::link)
            edit_formula_text__(text, holder.get_formula_model(), place.at, edit);
    };
    return pass;
}

bool worktable_t::table_rename_fits__(std::string_view from, std::string_view to) {
    if (from.empty() || to.empty() || from == to) return true;
    return rename_fits__(table_rename_edit(from, to), from, from, to);
}

bool worktable_t::column_rename_fits__(std::string_view table, std::string_view from, std::string_view to) {
    if (table.empty() || from.empty() || to.empty() || from == to) return true;
    return rename_fits__(column_rename_edit(table, from, to), table, from, to);
}

void worktable_t::rename_table_refs__(std::string_view from, std::string_view to) {
    if (from.empty() || to.empty() || from == to) return;
    kept_part_scope_t kept;
    kept.tables.emplace_back(from);
    rewrite_structured_refs__(table_rename_edit(from, to), kept);
    table_refs_changed__({std::string(from), std::string(to)});
}

void worktable_t::rename_column_refs__(std::string_view table, std::string_view from, std::string_view to) {
    if (table.empty() || from.empty() || to.empty() || from == to) return;
    kept_part_scope_t kept;
    kept.tables.emplace_back(table);
    rewrite_structured_refs__(column_rename_edit(table, from, to), kept);
}

namespace {

// Whether a structured reference names one of the tables.
bool names_one_of(const mta::tabledef_ref& ref, const std::vector<std::string>& names) {
    return std::any_of(names.begin(), names.end(), [&ref](const std::string& name) {
        return !name.empty() && same_text_nocase(name, ref.table_name);
    });
}

}  // namespace

std::string worktable_t::table_removal_fault__(const std::vector<std::string>& names,
                                               const std::vector<range_t>& areas,
                                               const std::function<bool(mta::tabledef_ref&)>& gone) {
    const token_edit_t edit = removal_edit__(gone, names);
    text_pass_t pass = token_pass__(edit, nullptr);
    pass.kept.tables = names;
    // Only the formulas naming the tables change.
    const std::vector<mta::formula::formula_cell*> cells = mta::formula::cells_naming_tables(*this, names);
    pass.cells = &cells;
    // The formulas of the deleted cells go with them.
    const int id = get_table_id();
    const auto cell = pass.cell;
    pass.cell = [&, cell](const mta::formula::formula_cell& formula) -> std::optional<std::string> {
        const coord_t at = formula.get_position();
        for (const range_t& r : areas)
            if (at.table_id == id && at.row >= r.first.row && at.row <= r.last.row && at.col >= r.first.col &&
                at.col <= r.last.col)
                return std::nullopt;
        return cell(formula);
    };
    return grown_texts_fault__(pass);
}

bool worktable_t::table_removal_fits__(const mta::tabledef_t& table) {
    const std::vector<std::string> names{std::string(table.reference_name())};
    const std::string fault = table_removal_fault__(names, {table.get_range()}, [&names](const mta::tabledef_ref& ref) {
        return names_one_of(ref, names);
    });
    if (fault.empty()) return true;
    add_msg(fault.c_str());
    return false;
}

void worktable_t::drop_table_refs__(const std::vector<std::string>& names) {
    // The records follow through structured_refs_removed_.
    mta::formula::follow_table_removal(
        *this,
        [&names](const mta::tabledef_ref& ref) { return names_one_of(ref, names); }, names);
}

worktable_t::token_edit_t worktable_t::removal_edit__(const std::function<bool(mta::tabledef_ref&)>& gone,
                                                     const std::vector<std::string>& tables) {
    token_edit_t edit;
    edit.tokens = [gone](std::vector<token_t>& tokens) {
        return mta::formula::drop_structured_references(tokens, gone);
    };
    // Only a text naming a table (with a bracket, or a removed table's name
    // alone) holds a structured reference.
    edit.wanted = [tables](std::string_view text) {
        return text.find('[') != std::string_view::npos ||
               std::any_of(tables.begin(), tables.end(),
                           [text](const std::string& name) { return contains_nocase(text, name); });
    };
    // A removed table's name alone no longer reads as the table once it is
    // gone: it reads #REF! as the parsed formulas do.
    edit.text = [tables](std::string& text) {
        for (const std::string& name : tables)
            if (!name.empty()) mta::formula::rename_bare_name(text, name, "#REF!");
    };
    return edit;
}

void worktable_t::structured_refs_removed_(const std::function<bool(mta::tabledef_ref&)>& gone,
                                           const std::vector<std::string>& tables) {
    const token_edit_t edit = removal_edit__(gone, tables);
    for (worktable_t* table : workbook_worktables__()) table->rewrite_record_refs__(edit);
    // The charts and pivot caches kept as read: a removal of columns names
    // no table, and reaches every part naming one.
    if (workbook_t* workbook = holding_workbook__()) {
        kept_part_scope_t kept;
        kept.tables = tables;
        kept.any_table = true;
        const mta::formula::table_formula_model& model = get_formula_model();
        walk_kept_part_texts(
            *workbook, kept,
            [&](std::string& text, const kept_part_text_t&) { edit_formula_text__(text, model, coord_t{0, 1, 1}, edit); },
            true);
    }
}

namespace {

// The SUBTOTAL function number of a built-in totals function; 0 for none
// and custom.
int subtotal_number(mta::totals_row_func_enum func) {
    using enum mta::totals_row_func_enum;
    switch (func) {
        case average: return 101;
        case countNums: return 102;
        case count: return 103;
        case max: return 104;
        case min: return 105;
        case stdDev: return 107;
        case sum: return 109;
        case var: return 110;
        default: return 0;
    }
}

// A column of a table as a structured reference writes it: Table1[Amount],
// Table1[[a,b]] for a name that needs its own brackets.
std::string column_reference(std::string_view table, std::string_view column) {
    const bool bracketed = column.find_first_of("\t\n\r,:.\"{}$^&*+=-<>/@") != std::string_view::npos ||
                           (!column.empty() && column.back() == ' ');
    const std::string name = escaped_column(column);
    return std::string(table) + (bracketed ? "[[" + name + "]]" : "[" + name + "]");
}

}  // namespace

std::string worktable_t::totals_function_formula__(const mta::tabledef_t& table, unsigned long index,
                                                   mta::totals_row_func_enum func) const {
    const int number = subtotal_number(func);
    if (!number || index >= table.get_column_num()) return std::string();
    return "SUBTOTAL(" + std::to_string(number) + "," +
           column_reference(table.reference_name(), table.get_column_name(index)) + ")";
}

bool worktable_t::custom_totals_settable__(const mta::tabledef_t& table, unsigned long index) const {
    if (!table.get_column(index).totals_row_formula.empty()) return true;
    // The totals cell: the table's last row, or the row a totals row would
    // take below it.
    const range_t& r = table.get_range();
    const int row = std::max(r.first.row, r.last.row) + (table.display_totals_row() ? 0 : 1);
    const int col = std::min(r.first.col, r.last.col) + static_cast<int>(index);
    if (table.display_totals_row() && get_cell(row, col).formula()) return true;
    const std::string message = "A custom totals function keeps the formula of its totals cell: column " +
                                std::string(table.get_column_name(index)) + " of table " +
                                std::string(table.reference_name()) + " has none (cell " + to_a1(row, col) + ").";
    add_msg(message.c_str());
    return false;
}

bool worktable_t::totals_function_settable__(const mta::tabledef_t& table, unsigned long index,
                                             mta::totals_row_func_enum func) const {
    if (index >= table.get_column_num()) return false;
    if (func == mta::totals_row_func_enum::custom) return custom_totals_settable__(table, index);
    const std::string text = totals_function_formula__(table, index, func);
    if (text.empty()) return true;
    const mta::formula::formula_syntax_t syntax = mta::formula::check_formula_syntax(text);
    if (syntax.fault.empty()) return true;
    add_msg(syntax.fault.c_str());
    return false;
}

bool worktable_t::set_totals_row_func__(mta::tabledef_t& table, unsigned long index, mta::totals_row_func_enum func) {
    if (index >= table.get_column_num()) return false;
    // Custom without a formula would leave a function files cannot compute.
    if (func == mta::totals_row_func_enum::custom && !custom_totals_settable__(table, index)) return false;
    if (!table.display_totals_row()) {
        table.set_totals_row_func(index, func);
        return true;
    }
    const mta::totals_row_func_enum was = table.get_totals_row_func(index);
    const range_t& r = table.get_range();
    const int row = std::max(r.first.row, r.last.row);
    const int col = std::min(r.first.col, r.last.col) + static_cast<int>(index);
    const mta::tabledef_column_t column = table.get_column(index);
    const mta::formula::formula_cell* formula = get_cell(row, col).formula();
    if (const std::string text = totals_function_formula__(table, index, func); !text.empty()) {
        // The function is the cell's formula: one that cannot be set leaves
        // the column as it was.
        if (!set_formula(row, col, text)) return false;
        table.set_totals_row_func(index, func);
        if (!column.totals_row_formula.empty()) table.set_totals_row_formula(index, std::string());
    } else if (func == mta::totals_row_func_enum::custom) {
        table.set_totals_row_func(index, func);
        if (column.totals_row_formula.empty() && formula)
            table.set_totals_row_formula(index, formula->get_display_expr().str());
    } else {
        // A label is text, no formula: it stays. A cell the clear may not
        // change leaves the column as it was.
        if (was != mta::totals_row_func_enum::none && formula &&
            !delete_range_value(range_t{{get_table_id(), row, col, true, false, false},
                                        {get_table_id(), row, col, true, false, false}}))
            return false;
        table.set_totals_row_func(index, func);
        if (!column.totals_row_formula.empty()) table.set_totals_row_formula(index, std::string());
    }
    return true;
}

void worktable_t::write_totals_functions__(mta::tabledef_t& table) {
    if (!table.display_totals_row()) return;
    const range_t& r = table.get_range();
    const int row = std::max(r.first.row, r.last.row);
    const int left = std::min(r.first.col, r.last.col);
    for (unsigned long i = 0; i < table.get_column_num(); ++i) {
        const mta::totals_row_func_enum func = table.get_totals_row_func(i);
        if (func == mta::totals_row_func_enum::none) continue;
        bool written = false;
        if (func == mta::totals_row_func_enum::custom) {
            // The column's own formula, as the totals cell held it.
            const std::string text = table.get_column(i).totals_row_formula;
            written = !text.empty() && set_formula(row, left + static_cast<int>(i), text);
        } else {
            written = set_totals_row_func__(table, i, func);
        }
        // A function whose formula cannot stand in the cell goes: the column
        // and its cell say the same.
        if (!written) table.set_totals_row_func(i, mta::totals_row_func_enum::none);
    }
}

namespace {

// A table column's formula, one for all the cells of its column: read at
// `read_at`, as it stands in the cell `from`, which the edit moves to `to`;
// printed anew at `print_at` unless the text as it is reads the same there.
// A text that does not parse stays.
void move_column_formula(std::string& text, const mta::formula::table_formula_model& model, const coord_t& read_at,
                         const coord_t& from, const coord_t& to, const coord_t& print_at,
                         const mta::formula::line_edit_t& edit) {
    if (text.empty()) return;
    try {
        auto tokens = model.parse_a1_expr(read_at, text);
        if (tokens.empty()) return;
        const bool moved = mta::formula::shift_tokens(tokens, from, to, edit).text;
        if (!moved && read_at == from && from == to && to == print_at) return;
        std::string printed = mta::formula::print_formula(tokens, print_at);
        // The same formula seen from the new place: the text keeps the form
        // it was written in.
        if (printed == mta::formula::print_formula(model.parse_a1_expr(print_at, text), print_at)) return;
        text = std::move(printed);
    } catch (const std::exception&) {
        // kept as read
    }
}

}  // namespace

void worktable_t::lines_editing_(const mta::formula::line_edit_t&) {
    edit_places_.clear();
    for (const auto& [name, table] : get_tabledef_manager().tabledef()) {
        column_formula_places_t places;
        const column_formula_frame_t frame = column_formula_frame(*table);
        const int left = frame.left;
        for (unsigned long i = 0; i < table->get_column_num(); ++i) {
            const mta::tabledef_column_t column = table->get_column(i);
            if (!column.calculated_column_formula.empty() || !column.totals_row_formula.empty())
                places.columns.emplace_back(column.name, left + static_cast<int>(i));
        }
        if (places.columns.empty()) continue;
        places.table = std::string(name);
        places.data_top = frame.data_top;
        places.bottom = frame.bottom;
        places.data_last = places.bottom - (table->display_totals_row() ? 1 : 0);
        edit_places_.push_back(std::move(places));
    }
}

void worktable_t::follow_column_formulas__(const mta::formula::line_edit_t& edit) {
    const int id = get_table_id();
    const mta::formula::table_formula_model& model = get_formula_model();
    if (id != edit.table_id) {
        // The tables stay where they are.
        edit_column_formulas__([&](std::string& text, const coord_t& at) {
            move_column_formula(text, model, at, at, at, at, edit);
        });
        return;
    }
    const std::vector<column_formula_places_t> places = std::move(edit_places_);
    edit_places_.clear();
    for (const column_formula_places_t& before : places) {
        mta::tabledef_t* table = get_tabledef_manager().get_tabledef(before.table);
        if (!table) continue;  // the edit took it
        const auto [top, bottom, left] = column_formula_frame(*table);
        // The sheet column each column with formulas stood in before the edit.
        std::unordered_map<std::string_view, int> was_at;
        for (const auto& [name, col] : before.columns) was_at.emplace(name, col);
        std::deque<mta::tabledef_column_t> columns;
        bool changed = false;
        for (unsigned long i = 0; i < table->get_column_num(); ++i) {
            mta::tabledef_column_t column = table->get_column(i);
            const auto was = was_at.find(column.name);
            if (was != was_at.end()) {
                const int col = left + static_cast<int>(i);
                const std::string calculated = column.calculated_column_formula;
                const std::string totals = column.totals_row_formula;
                // A calculated column's formula as it stands in a data cell
                // the edit keeps (the first one, or the first after the
                // deleted rows), printed for the first data cell.
                coord_t from{id, before.data_top, was->second};
                coord_t to = edit.moved(from);
                if (to.row == 0 && edit.last_deleted() < before.data_last) {
                    from.row = edit.last_deleted() + 1;
                    to = edit.moved(from);
                }
                const coord_t first{id, top, col};
                move_column_formula(column.calculated_column_formula, model, coord_t{id, before.data_top, was->second},
                                    from, to.row == 0 ? first : to, first, edit);
                // A totals row's formula at its own cell.
                const coord_t own{id, before.bottom, was->second};
                const coord_t moved = edit.moved(own);
                const coord_t last{id, bottom, col};
                move_column_formula(column.totals_row_formula, model, own, own, moved.row == 0 ? last : moved, last,
                                    edit);
                changed = changed || calculated != column.calculated_column_formula ||
                          totals != column.totals_row_formula;
            }
            columns.push_back(std::move(column));
        }
        if (changed) table->set_columns(columns);
    }
}

void worktable_t::table_refs_changed__(const std::vector<std::string>& tables) {
    get_formula_model().rebind_table_refs__(tables);
}

}  // namespace kiv
