#include "mta/table/formula_model/sheet_formulas.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "common/include/errors.h"
#include "common/include/text_case.h"
#include "mta/formula/formula_cell.h"
#include "mta/formula/formula_cell_register.h"
#include "mta/formula/parser/formula_printer.h"
#include "mta/formula/sheet_references.h"
#include "mta/table/formula_model/table_formula_model.h"
#include "mta/table/table.h"
#include "mta/table/utils/defined_name/defined_name_manager.h"

namespace kiv::mta::formula {

namespace {

bool reads_names(const formula_cell& cell) {
    for (const token_t& token : cell.get_tokens())
        if (token.get_opcode() == opcode_t::defined_name) return true;
    return false;
}

// The cell's text printed anew from its tokens: a follower of a shared
// formula read without a text of its own prints it when asked for.
void reprint(formula_cell& cell) {
    if (cell.get_expr().empty()) {
        cell.display_changed__();
    } else {
        cell.set_expr__(print_formula(cell.get_tokens(), cell.get_position()));
    }
}

// Shared formula groups take their first cell's new text.
void settle(const std::unordered_set<int>& table_ids) {
    for (int id : table_ids)
        if (Table* table = Table::get_table(id)) table->get_formula_model().settle_groups__();
}

// The formulas lose their results, and so does every formula depending on
// them.
void drop_results(formula_cell_register& reg, const std::vector<formula_cell*>& cells) {
    for (formula_cell* cell : cells) {
        cell->mark_dirty__();
        reg.mark_dirty(formula_cell_register::formula_range_of(*cell));
    }
}

}  // namespace

namespace {

// Parses the cell's text again where it stands and records what it reads
// now; false, the cell left as it was, when the text does not parse.
bool read_again(formula_cell& cell, formula_cell_register& reg) {
    const coord_t at = cell.get_position();
    Table* table = Table::get_table(at.table_id);
    if (!table) return false;
    std::vector<token_t> tokens;
    try {
        tokens = table->get_formula_model().parse_a1_expr(at, cell.get_expr());
    } catch (const std::exception&) {
        tokens.clear();
    }
    if (tokens.empty()) return false;
    reg.Unregister(cell);
    const std::string text(cell.get_expr());
    cell.set_tokens__(std::move(tokens), text);
    reg.Register(cell);
    return true;
}

// Records the cells anew, for the references they read now, and drops
// their results and those of every formula depending on them.
void record_again(formula_cell_register& reg, const std::vector<formula_cell*>& cells) {
    if (cells.empty()) return;
    reg.begin_batch();
    // Unregistering reads the references recorded; registering again reads
    // those the names give now.
    for (formula_cell* cell : cells) reg.Unregister(*cell);
    for (formula_cell* cell : cells) reg.Register(*cell);
    reg.end_batch();
    drop_results(reg, cells);
}

// `sheet` has just taken its name, renamed from `old_name` or (without one)
// added: the texts naming it are printed anew, and those that named it when
// no sheet had its name read it now.
void follow_sheet_name(Table& sheet, const std::string* old_name) {
    const message_keeper keep;
    const int id = sheet.get_table_id();
    const std::string new_name(sheet.get_name());
    table_formula_model& model = sheet.get_formula_model();
    formula_cell_register& reg = model.formula_register();
    defined_name_manager& names = sheet.get_defined_name_manager();

    // A reference kept to a sheet the workbook lacked reads no sheet a
    // rename gives that name: it becomes #REF!, and the formulas reading
    // the names holding one read anew. A new sheet of the name is the sheet
    // such a text meant: it reads it.
    std::vector<std::string> names_changed;
    if (old_name) {
        names.rewrite_names__(
            sheet, [&](std::vector<token_t>& tokens) { return drop_kept_references(tokens, new_name); },
            &names_changed);
        names.rewrite_names__(sheet, [id](std::vector<token_t>& tokens) { return reads_table(tokens, id); });
    }
    std::vector<std::string> names_parsed =
        names.reparse_names__(sheet, new_name, [&](std::string_view text) { return text_names_sheet(text, new_name); });
    names_parsed.insert(names_parsed.end(), names_changed.begin(), names_changed.end());
    // The formulas reading a name that now reads otherwise.
    const std::vector<formula_cell*> readers = reg.cells_naming(names_parsed);
    const std::unordered_set<const formula_cell*> reading(readers.begin(), readers.end());

    // A rename prints anew the texts reading the sheet (sheet_rename_cells);
    // a new sheet concerns only the texts naming it. The readers above
    // read anew.
    std::vector<formula_cell*> cells = old_name ? sheet_rename_cells(sheet) : reg.cells_naming(new_name);
    cells.insert(cells.end(), readers.begin(), readers.end());
    std::vector<formula_cell*> parsed;
    std::vector<formula_cell*> reread;
    std::unordered_set<int> reprinted;
    std::unordered_set<const formula_cell*> seen;
    for (formula_cell* cell : cells) {
        if (!seen.insert(cell).second) continue;
        const coord_t at = cell->get_position();
        const std::vector<token_t>& held = cell->get_tokens();
        const bool dropped = old_name && !held.empty() && holds_kept_reference(held, new_name) &&
                             drop_kept_references(cell->tokens__(), new_name);
        // The sheet's own formulas read it without its name, unless they
        // were written with it.
        if (dropped || (old_name && !held.empty() && reads_table(held, id) &&
                        (at.table_id != id || text_names_sheet(cell->get_display_expr().view(), *old_name)))) {
            reprint(*cell);
            reprinted.insert(at.table_id);
        }
        if (dropped) {
            reg.names_changed(*cell);
            parsed.push_back(cell);  // its result goes
            continue;
        }
        // A text that did not parse, or (a new sheet) kept a reference to a
        // sheet of the new name, may now read it: it is parsed again as it
        // reads now, its references to the renamed sheet under the sheet's
        // new name.
        const bool kept = held.empty() ? cell->is_parsed() : !old_name && holds_kept_reference(held, new_name);
        if (kept && !cell->get_expr().empty() && text_names_sheet(cell->get_expr(), new_name) &&
            read_again(*cell, reg)) {
            parsed.push_back(cell);
        } else if (reading.count(cell) != 0) {
            reread.push_back(cell);
        }
    }
    settle(reprinted);
    drop_results(reg, parsed);
    record_again(reg, reread);
}

}  // namespace

void follow_sheet_rename(Table& sheet, std::string_view old_name) {
    const std::string old(old_name);
    follow_sheet_name(sheet, &old);
}

void follow_sheet_added(Table& sheet) { follow_sheet_name(sheet, nullptr); }

namespace {

// Whether the tokens read the name, themselves or through the names they
// read (a few levels deep, as names within names go).
bool reads_name(const std::vector<token_t>& tokens, std::string_view name, const defined_name_manager& names,
                int depth = 0) {
    for (const token_t& token : tokens) {
        const auto* key = std::get_if<defined_name_key>(&token.get_value());
        if (!key || token.get_opcode() != opcode_t::defined_name) continue;
        if (same_text_nocase(key->name, name)) return true;
        if (depth >= 8) continue;
        if (const std::vector<token_t>* inner = names.get_tokens(*key); inner && reads_name(*inner, name, names, depth + 1))
            return true;
    }
    return false;
}

}  // namespace

void follow_table_added(Table& sheet, std::string_view name) {
    const message_keeper keep;
    table_formula_model& model = sheet.get_formula_model();
    formula_cell_register& reg = model.formula_register();
    std::vector<formula_cell*> changed;
    for (formula_cell* cell : reg.cells_naming(name)) {
        if (cell->get_expr().empty() || !reads_names(*cell)) continue;
        const bool named = std::any_of(cell->get_tokens().begin(), cell->get_tokens().end(), [&](const token_t& t) {
            const auto* key = std::get_if<defined_name_key>(&t.get_value());
            return key && t.get_opcode() == opcode_t::defined_name && same_text_nocase(key->name, name);
        });
        if (named && read_again(*cell, reg)) changed.push_back(cell);
    }
    drop_results(reg, changed);
}

void follow_name_defined(Table& sheet, std::string_view name) {
    const message_keeper keep;
    table_formula_model& model = sheet.get_formula_model();
    formula_cell_register& reg = model.formula_register();
    const defined_name_manager& names = sheet.get_defined_name_manager();
    std::vector<formula_cell*> changed;
    for (formula_cell* cell : reg.cells_naming(name))
        if (reads_name(cell->get_tokens(), name, names)) changed.push_back(cell);
    record_again(reg, changed);
}

namespace {

// Runs `drop` over the workbook's defined names, then over `cells` (every
// formula whose tokens `drop` may change; those of sheet `skip` excepted)
// and the readers of the names it changed: a formula it changed is printed
// anew, and it, the readers of a changed name and every formula depending
// on them lose their results.
void drop_references(Table& sheet, const std::function<bool(std::vector<token_t>&)>& drop,
                     std::vector<formula_cell*> cells, int skip = 0) {
    const message_keeper keep;
    table_formula_model& model = sheet.get_formula_model();
    formula_cell_register& reg = model.formula_register();
    std::vector<std::string> names_changed;
    sheet.get_defined_name_manager().rewrite_names__(sheet, drop, &names_changed);
    const std::vector<formula_cell*> readers = reg.cells_naming(names_changed);
    const std::unordered_set<const formula_cell*> via_name(readers.begin(), readers.end());
    cells.insert(cells.end(), readers.begin(), readers.end());
    sort_by_place(cells);

    std::vector<formula_cell*> moved;
    std::vector<formula_cell*> changed;
    std::unordered_set<int> reprinted;
    // A list shared by a group's cells is changed once for all of them.
    formula_cell::shared_edits_t done;
    reg.begin_batch();
    for (formula_cell* cell : cells) {
        if (skip != 0 && cell->get_position().table_id == skip) continue;  // goes with its sheet
        // Unregistering reads the references recorded, not the tokens.
        reg.Unregister(*cell);
        moved.push_back(cell);
        if (cell->edit_shared_tokens__(drop, done)) {
            reprint(*cell);
            reprinted.insert(cell->get_position().table_id);
            changed.push_back(cell);
        } else if (via_name.count(cell) != 0) {
            changed.push_back(cell);
        }
    }
    for (formula_cell* cell : moved) reg.Register(*cell);
    reg.end_batch();
    settle(reprinted);
    drop_results(reg, changed);
}

}  // namespace

namespace {

// In the order of a walk over the workbook's formulas.
std::vector<formula_cell*> in_walk_order(std::vector<formula_cell*> cells) {
    std::sort(cells.begin(), cells.end(), [](const formula_cell* a, const formula_cell* b) {
        const coord_t& p = a->get_position();
        const coord_t& q = b->get_position();
        return std::tie(p.table_id, p.col, p.row) < std::tie(q.table_id, q.col, q.row);
    });
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    return cells;
}

}  // namespace

namespace {

// The formulas reading the sheet's cells, and those naming one of `named`
// or a name scoped to the sheet (held by it or not), in no order; a cell
// may come twice.
std::vector<formula_cell*> cells_naming_sheet(Table& sheet, const std::vector<std::string>& named) {
    const int id = sheet.get_table_id();
    formula_cell_register& reg = sheet.get_formula_model().formula_register();
    std::vector<formula_cell*> cells = reg.cells_naming(named);
    for (const auto& more : {reg.cells_scoped_to(id), reg.cells_reading(id)})
        cells.insert(cells.end(), more.begin(), more.end());
    return cells;
}

}  // namespace

std::vector<formula_cell*> sheet_delete_cells(Table& sheet, const std::vector<std::string>& tables) {
    const int id = sheet.get_table_id();
    std::vector<formula_cell*> cells = cells_naming_sheet(sheet, tables);
    std::erase_if(cells, [id](const formula_cell* cell) { return cell->get_position().table_id == id; });
    return in_walk_order(std::move(cells));
}

std::vector<formula_cell*> sheet_rename_cells(Table& sheet) {
    return in_walk_order(cells_naming_sheet(sheet, {std::string(sheet.get_name())}));
}

std::vector<formula_cell*> cells_naming_tables(Table& sheet, const std::vector<std::string>& tables) {
    return in_walk_order(sheet.get_formula_model().formula_register().cells_naming(tables));
}

void follow_sheet_delete(Table& sheet, const std::vector<std::string>& tables) {
    const int id = sheet.get_table_id();
    const std::vector<int> order = sheet.sheet_order();
    drop_references(
        sheet, [&](std::vector<token_t>& tokens) { return drop_table_references(tokens, id, tables, order); },
        sheet_delete_cells(sheet, tables), id);
}

void follow_table_removal(Table& sheet, const std::function<bool(tabledef_ref&)>& gone,
                          const std::vector<std::string>& tables, const std::vector<std::string>& narrowed) {
    std::vector<std::string> named = tables;
    named.insert(named.end(), narrowed.begin(), narrowed.end());
    drop_references(
        sheet, [&](std::vector<token_t>& tokens) { return drop_structured_references(tokens, gone); },
        cells_naming_tables(sheet, named));
    sheet.structured_refs_removed_(gone, tables);
}

}  // namespace kiv::mta::formula
