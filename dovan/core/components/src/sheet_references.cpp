#include "dovan/core/components/src/sheet_references.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/kept_lines.h"
#include "dovan/core/components/src/kept_part_refs.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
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
    std::string new_name;                   // and its new one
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
    // they read. A reference kept to a sheet the workbook lacked that a
    // rename gives its name becomes #REF!: the renamed sheet is not the one
    // it meant.
    bool rewrite(std::vector<token_t>& tokens) const {
        if (deleted) return mta::formula::drop_table_references(tokens, table_id, tables, order);
        const bool dropped = mta::formula::drop_kept_references(tokens, new_name);
        return mta::formula::reads_table(tokens, table_id) || dropped;
    }

    // The same for the tokens of `text`, read at `at`: read on the sheet
    // itself, a reference without its name reads it too, so only a text
    // that names it changes with a rename.
    bool rewrite_text(std::vector<token_t>& tokens, std::string_view text, const coord_t& at) const {
        if (deleted || at.table_id != table_id) return rewrite(tokens);
        const bool dropped = mta::formula::drop_kept_references(tokens, new_name);
        return dropped || (mta::formula::reads_table(tokens, table_id) && mta::formula::text_names_sheet(text, old_name));
    }

    // Rewrites a formula text read at `at`; a text that does not parse, or
    // does not read the sheet, stays as it is.
    void apply(std::string& text, const mta::formula::table_formula_model& model, const coord_t& at) const {
        if (text.empty()) return;
        try {
            std::vector<token_t> tokens = parse(model, text, at);
            if (tokens.empty() || !rewrite_text(tokens, text, at)) return;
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
    change.new_name.assign(table.get_name());
    return change;
}

sheet_change_t delete_change(worktable_t& table) {
    sheet_change_t change;
    change.table = &table;
    change.table_id = table.get_table_id();
    change.deleted = true;
    change.order = table.sheet_order();
    // Its tables, by the names formulas know them by (another sheet's table
    // may have the same name).
    for (const auto& [name, tabledef] : table.get_tabledef_manager().tabledef())
        if (tabledef) change.tables.emplace_back(tabledef->reference_name());
    return change;
}

// The kept parts not read yet are read (once) as they were written, the
// renamed sheet by its old name.
void read_kept_parts_as_written(workbook_t& workbook, worktable_t& table, std::string_view old_name) {
    const old_name_t as_written(&table, old_name);
    workbook.kept_part_refs__().entries();
}

// The kept parts that name the sheet or, deleted, its tables, and, renamed,
// those naming its new name when the workbook lacked it; the charts of a
// deleted sheet go with it.
kept_part_scope_t kept_scope(worktable_t& table, const sheet_change_t& change) {
    kept_part_scope_t scope;
    scope.sheet = change.table_id;
    scope.tables = change.tables;
    if (!change.deleted) scope.unknown = change.new_name;
    if (change.deleted) {
        const worksheet_t* sheet = table.get_worksheet__();
        scope.gone = sheet ? &sheet->get_part() : &table.get_part();
    }
    return scope;
}

// The texts of one worktable's records that may name the sheet.
void follow_in_records(worktable_t& holder, const sheet_change_t& change) {
    const mta::formula::table_formula_model& model = holder.get_formula_model();
    holder.walk_record_texts__(
        [&](std::string& text, const worktable_t::record_text_t& place) { change.apply(text, model, place.at); });
}

void follow_everywhere(workbook_t& workbook, worktable_t& table, const sheet_change_t& change) {
    const message_keeper keep;
    std::vector<worktable_t*> tables = workbook.get_all_worktables();
    for (worktable_t* holder : tables) {
        if (change.deleted && holder == &table) continue;
        follow_in_records(*holder, change);
    }
    // The charts and pivot caches kept as read, read at A1 on no sheet.
    const mta::formula::table_formula_model& model = table.get_formula_model();
    walk_kept_part_texts(
        workbook, kept_scope(table, change),
        [&](std::string& text, const kept_part_text_t&) { change.apply(text, model, coord_t{0, 1, 1}); }, true);
}

// The refusal naming the first text of the workbook that `change` would
// make longer than a file may hold: the formulas of cells and defined names
// (from the tokens they hold), and the texts of every sheet's records (see
// worktable_t::walk_record_texts__). Only the texts that `may_grow` picks
// (by their text, cheaply) are rewritten, on copies, to be measured;
// nothing changes. A deleted sheet's own texts go with it and are not
// measured.
std::string sheet_change_fault(worktable_t& table, const sheet_change_t& change,
                               const std::function<bool(std::string_view)>& may_grow) {
    const int id = change.table_id;
    worktable_t::text_pass_t pass;
    pass.gone = change.deleted ? id : INT_MIN;
    pass.wanted = may_grow;
    pass.kept = kept_scope(table, change);
    pass.cell = [&](const mta::formula::formula_cell& cell) -> std::optional<std::string> {
        const std::vector<token_t>& held = cell.get_tokens();
        const mta::formula::shown_text_t shown = cell.get_display_expr();
        const std::string_view text = shown;
        const bool tables = !change.tables.empty() && std::any_of(held.begin(), held.end(), [](const token_t& token) {
            return token.get_opcode() == mta::formula::opcode_t::table_ref;
        });
        const bool kept = !change.deleted && mta::formula::holds_kept_reference(held, change.new_name);
        if (!may_grow(text) || !(tables || kept || mta::formula::reads_table(held, id))) return std::nullopt;
        const coord_t at = cell.get_position();
        std::vector<token_t> tokens = mta::formula::copy_tokens(held);
        if (!change.rewrite_text(tokens, text, at)) return std::nullopt;
        return mta::formula::print_formula(tokens, at);
    };
    pass.name = [&](std::vector<token_t>& tokens, const coord_t&) { return change.rewrite(tokens); };
    pass.record = [&](worktable_t& holder, std::string& text, const worktable_t::record_text_t& place) {
        change.apply(text, holder.get_formula_model(), place.at);
    };
    // Only the formulas reading the sheet or naming it, its tables or names
    // change.
    std::vector<mta::formula::formula_cell*> cells = change.deleted
                                                         ? mta::formula::sheet_delete_cells(table, change.tables)
                                                         : mta::formula::sheet_rename_cells(table);
    pass.cells = &cells;
    return table.grown_texts_fault__(pass);
}

}  // namespace

std::string sheet_rename_fault(workbook_t& workbook, worktable_t& table, std::string_view old_name) {
    read_kept_parts_as_written(workbook, table, old_name);
    // Each "!" of a text may stand after the name, twice in a 3-D reference
    // (Q:Q!A1), quoted with its quotes doubled: only a text that could pass
    // the limit so is printed to be measured.
    const std::size_t per_mark = 2 * (2 * table.get_name().size() + 2);
    return sheet_change_fault(table, rename_change(table, old_name), [per_mark](std::string_view text) {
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
    return sheet_change_fault(table, change, [per_mark, tables](std::string_view text) {
        const auto marks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '!'));
        return (marks && text.size() + marks * per_mark > mta::formula::max_formula_length) ||
               (tables && mta::formula::may_outgrow_limit(text.size()));
    });
}

void follow_sheet_rename(workbook_t& workbook, worktable_t& table, std::string_view old_name) {
    read_kept_parts_as_written(workbook, table, old_name);
    mta::formula::follow_sheet_rename(table, old_name);
    follow_everywhere(workbook, table, rename_change(table, old_name));
}

void follow_sheet_delete(workbook_t& workbook, worktable_t& table) {
    const sheet_change_t change = delete_change(table);
    mta::formula::follow_sheet_delete(table, change.tables);
    follow_everywhere(workbook, table, change);
}

}  // namespace kiv
