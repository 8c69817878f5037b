// Structured references following their tables: a table renamed is named
// anew by every formula text of the workbook that names it, and a table
// changed in any way that moves the cells its references name has the
// formulas reading tables collect their references again.
#include <algorithm>
#include <cctype>
#include <deque>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "common/include/errors.h"
#include "common/include/text_case.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worktable.h"
#include "mta/formula/parser/formula_printer.h"
#include "mta/formula/parser/tabledef_ref.h"
#include "mta/formula/parser/token.h"
#include "mta/formula/sheet_references.h"
#include "mta/table/formula_model/sheet_formulas.h"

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

// A formula text read at `at` with the references of table `from` renamed;
// a text that does not parse, or names no such reference, stays.
void rename_in_text(std::string& text, const mta::formula::table_formula_model& model, const coord_t& at,
                    std::string_view from, std::string_view to) {
    // The table's name alone is a reference to it too (SUM(Table1)); the
    // table already has its new name, which the text then reads.
    if (text.empty() || !mta::formula::text_names_sheet(text, from)) return;
    mta::formula::rename_bare_name(text, from, to);
    if (text.find('[') == std::string::npos) return;
    try {
        auto tokens = model.parse_a1_expr(at, text);
        if (!tokens.empty() && rename_refs(tokens, from, to)) text = mta::formula::print_formula(tokens, at);
    } catch (const std::exception&) {
        // kept as read
    }
}

// The top-left cell of a record's areas; A1 without areas.
coord_t top_left(const range_set_t& areas, int table_id) {
    coord_t at{table_id, 0, 0};
    for (const range_t& r : areas) {
        const int row = std::min(r.first.row, r.last.row);
        const int col = std::min(r.first.col, r.last.col);
        if (at.row == 0 || row < at.row || (row == at.row && col < at.col)) {
            at.row = row;
            at.col = col;
        }
    }
    if (at.row == 0) at = coord_t{table_id, 1, 1};
    return at;
}

}  // namespace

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

void worktable_t::rename_table_in_records__(std::string_view from, std::string_view to) {
    const int id = get_table_id();
    const mta::formula::table_formula_model& model = get_formula_model();
    const message_keeper keep;
    for (conditional_formatting& format : data_.conditional_formats) {
        const coord_t at = top_left(format.sqref, id);
        for (cf_rule& rule : format.rules)
            for (formula_rule& formula : rule.formulas) rename_in_text(formula.text, model, at, from, to);
    }
    if (data_.validations) {
        for (auto& validation : data_.validations->list) {
            const coord_t at = top_left(validation.sqref, id);
            rename_in_text(validation.formula1, model, at, from, to);
            rename_in_text(validation.formula2, model, at, from, to);
        }
    }
    // The tables' column formulas: a calculated column's reads from its
    // first data cell, a totals row's from its own cell.
    for (const auto& [name, table] : get_tabledef_manager().tabledef()) {
        const range_t& r = table->get_range();
        const int top = std::min(r.first.row, r.last.row) + (table->get_header_count() ? 1 : 0);
        const int bottom = std::max(r.first.row, r.last.row);
        const int left = std::min(r.first.col, r.last.col);
        std::deque<mta::tabledef_column_t> columns;
        bool changed = false;
        for (unsigned long i = 0; i < table->get_column_num(); ++i) {
            mta::tabledef_column_t column = table->get_column(i);
            const int col = left + static_cast<int>(i);
            const std::string calculated = column.calculated_column_formula;
            const std::string totals = column.totals_row_formula;
            rename_in_text(column.calculated_column_formula, model, coord_t{id, top, col}, from, to);
            rename_in_text(column.totals_row_formula, model, coord_t{id, bottom, col}, from, to);
            changed = changed || calculated != column.calculated_column_formula || totals != column.totals_row_formula;
            columns.push_back(std::move(column));
        }
        if (changed) table->set_columns(columns);
    }
}

void worktable_t::rename_table_refs__(std::string_view from, std::string_view to) {
    if (from.empty() || to.empty() || from == to) return;
    auto rename = [from, to](std::vector<token_t>& tokens) { return rename_refs(tokens, from, to); };
    get_formula_model().rewrite_formulas__(rename);
    {
        const message_keeper keep;
        get_defined_name_manager().rewrite_names__(*this, rename);
    }
    for (worktable_t* table : workbook_worktables__()) table->rename_table_in_records__(from, to);
    table_refs_changed__();
}

void worktable_t::drop_table_refs__(const std::vector<std::string>& names) {
    mta::formula::follow_table_removal(*this, [&names](const mta::tabledef_ref& ref) {
        return std::any_of(names.begin(), names.end(),
                           [&ref](const std::string& name) { return !name.empty() && same_text_nocase(name, ref.table_name); });
    });
}

void worktable_t::table_refs_changed__() { get_formula_model().rebind_table_refs__(); }

}  // namespace kiv
