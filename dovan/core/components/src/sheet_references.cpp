#include "dovan/core/components/src/sheet_references.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <string>
#include <vector>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/kept_lines.h"
#include "dovan/core/components/src/kept_part_refs.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worktable.h"
#include "mta/formula/formula_shift.h"
#include "mta/formula/parser/formula_printer.h"
#include "mta/formula/sheet_references.h"
#include "mta/formula/text_length.h"
#include "mta/table/formula_model/sheet_formulas.h"
#include "mta/table/formula_model/table_formula_model.h"

namespace kiv {

namespace {

using mta::formula::token_t;

// A renamed table answers to its old name for a while: texts are read as
// they were written.
class old_name_t {
public:
    old_name_t(worktable_t* table, std::string_view old_name) : table_(table) {
        if (!table_) return;
        now_.assign(table_->get_name());
        table_->set_name(old_name);
    }
    ~old_name_t() {
        if (table_) table_->set_name(now_);
    }
    old_name_t(const old_name_t&) = delete;
    old_name_t& operator=(const old_name_t&) = delete;

private:
    worktable_t* table_;
    std::string now_;
};

// What becomes of a text that reads the sheet.
struct sheet_change_t {
    worktable_t* table = nullptr;
    int table_id = 0;
    bool deleted = false;
    std::string_view old_name;              // a rename's old name
    std::vector<std::string> tables;        // a deletion's tables (list objects)
    std::vector<int> order;                 // a deletion's sheets in tab order, the deleted one among them

    // Rewrites a formula text read at `at`; a text that does not parse, or
    // does not read the sheet, stays as it is.
    void apply(std::string& text, const mta::formula::table_formula_model& model, const coord_t& at) const {
        if (text.empty()) return;
        try {
            std::vector<token_t> tokens;
            {
                const old_name_t as_written(deleted ? nullptr : table, old_name);
                tokens = model.parse_a1_expr(at, text);
            }
            if (tokens.empty()) return;
            if (deleted) {
                if (!mta::formula::drop_table_references(tokens, table_id, tables, order)) return;
            } else {
                if (!mta::formula::reads_table(tokens, table_id)) return;
                // Read on the sheet itself, a reference without its name
                // reads it too: only a text that names it changes.
                if (at.table_id == table_id && !mta::formula::text_names_sheet(text, old_name)) return;
            }
            text = mta::formula::print_formula(tokens, at);
        } catch (const std::exception&) {
            // kept as it is
        }
    }
};

// An edit that moves no line: the kept XML is walked for its formulas only.
mta::formula::line_edit_t no_lines() {
    mta::formula::line_edit_t edit;
    edit.table_id = INT_MIN;
    edit.band_first = 1;
    edit.band_last = max_cols;
    edit.at = max_rows + 1;
    edit.count = 1;
    edit.limit = max_rows;
    return edit;
}

// The texts of one worktable that may name the sheet.
void follow_in_records(worktable_t& holder, const sheet_change_t& change) {
    const int id = holder.get_table_id();
    const mta::formula::table_formula_model& model = holder.get_formula_model();
    // Formulas of formats and validations are read and printed at one cell,
    // so their relative references read as they did.
    const coord_t home{id, 1, 1};
    worktable_data& data = holder.get_data();
    for (conditional_formatting& format : data.conditional_formats)
        for (cf_rule& rule : format.rules)
            for (formula_rule& formula : rule.formulas) change.apply(formula.text, model, home);
    if (data.validations) {
        for (data_validation& validation : data.validations->list) {
            change.apply(validation.formula1, model, home);
            change.apply(validation.formula2, model, home);
        }
    }

    // The tables' column formulas, read where their cells are.
    holder.edit_column_formulas__([&](std::string& text, const coord_t& at) { change.apply(text, model, at); });

    // Internal locations are read on no sheet: one without a sheet name
    // stays without.
    const coord_t nowhere{0, 1, 1};
    mta::table_hyperlink_manager& links = holder.get_hyperlink_manager();
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (links.is_external(i)) continue;
        std::string location(links.location(i));
        change.apply(location, model, nowhere);
        if (location != links.location(i)) links.set_location(i, location);
    }

    const mta::formula::line_edit_t edit = no_lines();
    const kept_lines_t lines{edit, id, std::string_view{},
                             [&](std::string& text, const coord_t& from, const coord_t&) {
                                 change.apply(text, model, coord_t{0, from.row, from.col});
                             }};
    for (auto& [element, xml] : data.kept_elements) move_kept_lines(xml, lines);
}

void follow_everywhere(workbook_t& workbook, worktable_t& table, const sheet_change_t& change) {
    const message_keeper keep;
    std::vector<worktable_t*> tables = workbook.get_all_worktables();
    for (worktable_t* holder : tables) {
        if (change.deleted && holder == &table) continue;
        follow_in_records(*holder, change);
    }
    // The charts and pivot caches kept as read.
    const mta::formula::table_formula_model& model = table.get_formula_model();
    const auto rewrite = [&](std::string& text) { change.apply(text, model, coord_t{0, 1, 1}); };
    if (change.deleted) {
        follow_sheet_delete_in_kept_parts(workbook, table, rewrite);
        follow_table_removal_in_kept_parts(workbook, change.tables);
    } else {
        follow_sheet_rename_in_kept_parts(workbook, table, change.old_name, rewrite);
    }
}

}  // namespace

std::string sheet_rename_fault(workbook_t& workbook, worktable_t& table, std::string_view old_name) {
    const message_keeper keep;
    const int id = table.get_table_id();
    // Each "!" of a text may stand after the name, twice in a 3-D reference
    // (Q:Q!A1), quoted with its quotes doubled: only a text that could pass
    // the limit so is printed to be measured.
    const std::size_t per_mark = 2 * (2 * table.get_name().size() + 2);
    const auto may_grow = [per_mark](std::string_view text) {
        const auto marks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '!'));
        return marks && text.size() + marks * per_mark > mta::formula::max_formula_length;
    };
    const auto parse_as_written = [&](const mta::formula::table_formula_model& model, std::string_view text,
                                      const coord_t& at) {
        const old_name_t as_written(&table, old_name);
        return model.parse_a1_expr(at, text);
    };
    mta::formula::table_formula_model& model = table.get_formula_model();
    for (const mta::formula::formula_cell* cell : model.workbook_formula_cells__()) {
        const std::string_view text = cell->get_display_expr();
        if (cell->get_tokens().empty() || !may_grow(text) || !mta::formula::reads_table(cell->get_tokens(), id))
            continue;
        const coord_t at = cell->get_position();
        if (at.table_id == id && !mta::formula::text_names_sheet(text, old_name)) continue;
        std::vector<token_t> tokens;
        try {
            tokens = parse_as_written(model, text, at);
        } catch (const std::exception&) {
            continue;
        }
        if (tokens.empty()) continue;
        const mta::Table* sheet = mta::Table::get_table(at.table_id);
        std::string fault = mta::formula::grown_text_fault(
            "the formula in cell " + (sheet ? std::string(sheet->get_name()) + "!" : std::string()) + to_a1(at.row, at.col),
            mta::formula::print_formula(tokens, at));
        if (!fault.empty()) return fault;
    }
    std::string fault = table.get_defined_name_manager().grown_text_fault__(
        [&](std::string_view text, const coord_t& origin) { return parse_as_written(model, text, origin); },
        [id](std::vector<token_t>& tokens, const coord_t&) { return mta::formula::reads_table(tokens, id); },
        may_grow);
    if (!fault.empty()) return fault;
    // The records' formulas, rewritten on copies as the rename would.
    sheet_change_t change;
    change.table = &table;
    change.table_id = id;
    change.old_name = old_name;
    for (worktable_t* holder : workbook.get_all_worktables()) {
        const mta::formula::table_formula_model& holder_model = holder->get_formula_model();
        const coord_t home{holder->get_table_id(), 1, 1};
        const std::string sheet(holder->get_name());
        const auto measure = [&](const std::string& text, const coord_t& at, const std::string& what) {
            if (!fault.empty() || !may_grow(text)) return;
            std::string copy = text;
            change.apply(copy, holder_model, at);
            fault = mta::formula::grown_text_fault(what, copy);
        };
        worktable_data& data = holder->get_data();
        for (const conditional_formatting& format : data.conditional_formats)
            for (const cf_rule& rule : format.rules)
                for (const formula_rule& formula : rule.formulas)
                    measure(formula.text, home, "the formula of a conditional format on sheet " + sheet);
        if (data.validations) {
            for (const data_validation& validation : data.validations->list) {
                measure(validation.formula1, home, "the formula of a data validation on sheet " + sheet);
                measure(validation.formula2, home, "the formula of a data validation on sheet " + sheet);
            }
        }
        holder->edit_column_formulas__([&](std::string& text, const coord_t& at) {
            measure(text, at, "a column formula of a table on sheet " + sheet);
        });
        if (!fault.empty()) return fault;
    }
    return {};
}

void follow_sheet_rename(workbook_t& workbook, worktable_t& table, std::string_view old_name) {
    {
        // The kept parts are read (once) as they were written.
        const old_name_t as_written(&table, old_name);
        workbook.kept_part_refs__().entries();
    }
    mta::formula::follow_sheet_rename(table, old_name);
    sheet_change_t change;
    change.table = &table;
    change.table_id = table.get_table_id();
    change.old_name = old_name;
    follow_everywhere(workbook, table, change);
}

void follow_sheet_delete(workbook_t& workbook, worktable_t& table) {
    sheet_change_t change;
    change.table = &table;
    change.table_id = table.get_table_id();
    change.deleted = true;
    change.order = table.sheet_order();
    for (const auto& [name, tabledef] : table.get_tabledef_manager().tabledef()) {
        change.tables.emplace_back(name);
        if (tabledef && tabledef->get_display_name() != name) change.tables.emplace_back(tabledef->get_display_name());
    }
    mta::formula::follow_sheet_delete(table, change.tables);
    follow_everywhere(workbook, table, change);
}

}  // namespace kiv
