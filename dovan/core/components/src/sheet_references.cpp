#include "dovan/core/components/src/sheet_references.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <functional>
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

    // The tokens of a text read at `at` as it was written (a renamed sheet
    // by its old name).
    std::vector<token_t> parse(const mta::formula::table_formula_model& model, std::string_view text,
                               const coord_t& at) const {
        const old_name_t as_written(deleted ? nullptr : table, old_name);
        return model.parse_a1_expr(at, text);
    }

    // What the change makes of the tokens; false when it leaves them as
    // they read.
    bool rewrite(std::vector<token_t>& tokens) const {
        if (deleted) return mta::formula::drop_table_references(tokens, table_id, tables, order);
        return mta::formula::reads_table(tokens, table_id);
    }

    // Rewrites a formula text read at `at`; a text that does not parse, or
    // does not read the sheet, stays as it is.
    void apply(std::string& text, const mta::formula::table_formula_model& model, const coord_t& at) const {
        if (text.empty()) return;
        try {
            std::vector<token_t> tokens = parse(model, text, at);
            if (tokens.empty() || !rewrite(tokens)) return;
            // Read on the sheet itself, a reference without its name reads
            // it too: only a text that names it changes with a rename.
            if (!deleted && at.table_id == table_id && !mta::formula::text_names_sheet(text, old_name)) return;
            text = mta::formula::print_formula(tokens, at);
        } catch (const std::exception&) {
            // kept as it is
        }
    }
};

sheet_change_t rename_change(worktable_t& table, std::string_view old_name) {
    sheet_change_t change;
    change.table = &table;
    change.table_id = table.get_table_id();
    change.old_name = old_name;
    return change;
}

sheet_change_t delete_change(worktable_t& table) {
    sheet_change_t change;
    change.table = &table;
    change.table_id = table.get_table_id();
    change.deleted = true;
    change.order = table.sheet_order();
    for (const auto& [name, tabledef] : table.get_tabledef_manager().tabledef()) {
        change.tables.emplace_back(name);
        if (tabledef && tabledef->get_display_name() != name) change.tables.emplace_back(tabledef->get_display_name());
    }
    return change;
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

    // The XML kept as read, its formulas read on no sheet.
    for (auto& [element, xml] : data.kept_elements)
        edit_kept_formulas(xml, id, [&](std::string& text, const coord_t& at) {
            change.apply(text, model, coord_t{0, at.row, at.col});
        });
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

// The refusal naming the first text of the workbook that `change` would
// make longer than a file may hold: the formulas of cells and defined
// names, of conditional formats and validations and the tables' column
// formulas and the formulas of the XML kept as read (the sheets'
// extensions, among others). Only those `may_grow` picks (by their text,
// cheaply) are rewritten, on copies, to be measured; nothing changes. A
// deleted sheet's own texts go with it and are not measured.
std::string sheet_change_fault(workbook_t& workbook, worktable_t& table, const sheet_change_t& change,
                               const std::function<bool(std::string_view)>& may_grow) {
    const message_keeper keep;
    const int id = change.table_id;
    const auto concerned = [&](const std::vector<token_t>& tokens) {
        return mta::formula::reads_table(tokens, id) ||
               (!change.tables.empty() && std::any_of(tokens.begin(), tokens.end(), [](const token_t& token) {
                    return token.get_opcode() == mta::formula::opcode_t::table_ref;
                }));
    };
    std::string fault;
    const auto measure = [&](std::string_view text, const mta::formula::table_formula_model& model, const coord_t& at,
                             const std::string& what) {
        if (!fault.empty() || !may_grow(text)) return;
        std::string copy(text);
        change.apply(copy, model, at);
        fault = mta::formula::grown_text_fault(what, copy);
    };
    const mta::formula::table_formula_model& model = table.get_formula_model();
    for (const mta::formula::formula_cell* cell : model.workbook_formula_cells__()) {
        const coord_t at = cell->get_position();
        if ((change.deleted && at.table_id == id) || cell->get_tokens().empty() || !concerned(cell->get_tokens()))
            continue;
        const mta::Table* sheet = mta::Table::get_table(at.table_id);
        measure(cell->get_display_expr(), model, at,
                "the formula in cell " + (sheet ? std::string(sheet->get_name()) + "!" : std::string()) +
                    to_a1(at.row, at.col));
        if (!fault.empty()) return fault;
    }
    fault = table.get_defined_name_manager().grown_text_fault__(
        [&](std::string_view text, const coord_t& origin) { return change.parse(model, text, origin); },
        [&](std::vector<token_t>& tokens, const coord_t&) { return change.rewrite(tokens); }, may_grow,
        change.deleted ? id : INT_MIN);
    if (!fault.empty()) return fault;
    for (worktable_t* holder : workbook.get_all_worktables()) {
        if (change.deleted && holder == &table) continue;
        const mta::formula::table_formula_model& holder_model = holder->get_formula_model();
        const coord_t home{holder->get_table_id(), 1, 1};
        const std::string sheet(holder->get_name());
        worktable_data& data = holder->get_data();
        for (const conditional_formatting& format : data.conditional_formats)
            for (const cf_rule& rule : format.rules)
                for (const formula_rule& formula : rule.formulas)
                    measure(formula.text, holder_model, home, "the formula of a conditional format on sheet " + sheet);
        if (data.validations) {
            for (const data_validation& validation : data.validations->list) {
                measure(validation.formula1, holder_model, home, "the formula of a data validation on sheet " + sheet);
                measure(validation.formula2, holder_model, home, "the formula of a data validation on sheet " + sheet);
            }
        }
        holder->edit_column_formulas__([&](std::string& text, const coord_t& at) {
            measure(text, holder_model, at, "a column formula of a table on sheet " + sheet);
        });
        // The XML kept as read: an element too short to hold a text that
        // could pass the limit is not read.
        for (const auto& [element, xml] : data.kept_elements) {
            if (!fault.empty() || !may_grow(xml)) continue;
            std::string copy = xml;
            edit_kept_formulas(copy, holder->get_table_id(), [&](std::string& text, const coord_t& at) {
                measure(text, holder_model, coord_t{0, at.row, at.col}, "a formula kept as read on sheet " + sheet);
            });
        }
        if (!fault.empty()) return fault;
    }
    return {};
}

}  // namespace

std::string sheet_rename_fault(workbook_t& workbook, worktable_t& table, std::string_view old_name) {
    // Each "!" of a text may stand after the name, twice in a 3-D reference
    // (Q:Q!A1), quoted with its quotes doubled: only a text that could pass
    // the limit so is printed to be measured.
    const std::size_t per_mark = 2 * (2 * table.get_name().size() + 2);
    return sheet_change_fault(workbook, table, rename_change(table, old_name), [per_mark](std::string_view text) {
        const auto marks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '!'));
        return marks && text.size() + marks * per_mark > mta::formula::max_formula_length;
    });
}

std::string sheet_delete_fault(workbook_t& workbook, worktable_t& table) {
    const sheet_change_t change = delete_change(table);
    // A reference after a "!" becomes #REF! (Q!A1, a name scoped to the
    // sheet, Q!N) or, the end of a 3-D reference, takes the name of the
    // next sheet inward, quoted with its quotes doubled; a structured
    // reference to a table of the sheet (T, T[x]) becomes #REF!, at most
    // five times its length. Only a text that could pass the limit so is
    // printed to be measured.
    std::size_t longest = 0;
    for (worktable_t* holder : workbook.get_all_worktables()) longest = std::max(longest, holder->get_name().size());
    const std::size_t per_mark = 2 * longest + 2 + 5;
    const bool tables = !change.tables.empty();
    return sheet_change_fault(workbook, table, change, [per_mark, tables](std::string_view text) {
        const auto marks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '!'));
        return (marks && text.size() + marks * per_mark > mta::formula::max_formula_length) ||
               (tables && mta::formula::may_outgrow_limit(text.size()));
    });
}

void follow_sheet_rename(workbook_t& workbook, worktable_t& table, std::string_view old_name) {
    {
        // The kept parts are read (once) as they were written.
        const old_name_t as_written(&table, old_name);
        workbook.kept_part_refs__().entries();
    }
    mta::formula::follow_sheet_rename(table, old_name);
    follow_everywhere(workbook, table, rename_change(table, old_name));
}

void follow_sheet_delete(workbook_t& workbook, worktable_t& table) {
    const sheet_change_t change = delete_change(table);
    mta::formula::follow_sheet_delete(table, change.tables);
    follow_everywhere(workbook, table, change);
}

}  // namespace kiv
