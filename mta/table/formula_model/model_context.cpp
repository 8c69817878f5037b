/*
 * Answers formula parsing and evaluation queries from the live state of a single table. The
 * context holds only a reference to that table and caches nothing, so a change of reference mode,
 * size or name shows in the next call, and the table must outlive the context. Lookups by table id
 * go through the static registry instead and can reach other tables. Formula cells are stored and
 * fetched through the table, while their release goes to the formula model.
 */
#include "mta/table/formula_model/model_context.h"

#include <algorithm>

#include "mta/table/table.h"

namespace kiv::mta::formula {

namespace {

// Both ends count, so modes 1 and 4 pass; in mode 0 or 5 no character is accepted as a separator.
bool separator_mode(int mode) { return mode >= 1 && mode <= 4; }

}  // namespace

int formula_model_context::get_reference_mode() const { return table_.formula_ref_mode(); }

bool formula_model_context::is_matrix_col_sep(char c) const {
    return c == ',' && separator_mode(get_reference_mode());
}

bool formula_model_context::is_matrix_row_sep(char c) const {
    return c == ';' && separator_mode(get_reference_mode());
}

// Same test as is_matrix_col_sep, so a comma satisfies both; the caller has to know whether it is
// inside an array or an argument list.
bool formula_model_context::is_func_arg_sep(char c) const { return c == ',' && separator_mode(get_reference_mode()); }

std::string_view formula_model_context::get_table_name() const { return table_.get_name(); }

std::string_view formula_model_context::get_group_name() const { return table_.get_group_name(); }

range_t formula_model_context::get_table_span(int /*table_id*/) const {
    const int id = table_.get_table_id();
    const int rows = table_.row_count();
    const int cols = table_.col_count();
    // The min keeps the start from passing the end when the table is empty: 5 rows by 3 columns
    // gives (1,1) to (5,3), but 0 by 0 gives (0,0) to (0,0).
    return range_t{{id, std::min(1, rows), std::min(1, cols), true, false, false},
                   {id, rows, cols, true, false, false}};
}

bool formula_model_context::is_registered_table_id(int table_id) const {
    return Table::get_table(table_id) != nullptr;
}

Table* formula_model_context::get_table(int table_id) const { return Table::get_table(table_id); }

int formula_model_context::get_table_id() const { return table_.get_table_id(); }

bool formula_model_context::get_table_id(int& out, std::string_view book, std::string_view sheet,
                                         std::string_view grid) const {
    // The table takes the names innermost first, the reverse of this signature. All three are
    // string views, so a swapped pair would still compile.
    return table_.get_table_id(out, grid, sheet, book);
}

bool formula_model_context::has_defined_name(const defined_name_key& key) const {
    return table_.get_defined_name_manager().has(key);
}

defined_name_manager& formula_model_context::get_defined_name_manager() const {
    return table_.get_defined_name_manager();
}

const std::vector<token_t>* formula_model_context::get_tokens_for_defined_name(const defined_name_key& key) const {
    return table_.get_defined_name_tokens(key);
}

range_set_t formula_model_context::get_table_ref_range(const coord_t& cell, std::string_view table_name,
                                                       tabledef_item_enum item, std::string_view first_column,
                                                       std::string_view last_column) const {
    const document_model_access* access = table_.get_doc_model_access();
    if (!access) return {};
    return access->get_table_ref_range(cell, table_name, item, first_column, last_column);
}

bool formula_model_context::has_table(std::string_view name) const { return table_.workbook_has_table(name); }

std::vector<int> formula_model_context::sheet_span(int first, int last) const { return table_.sheet_span(first, last); }

table_formula_model& formula_model_context::get_formula_model() const { return table_.get_formula_model(); }

void formula_model_context::set_formula_cell(formula_cell* cell) { table_.set_formula_cell_(cell); }

formula_cell* formula_model_context::get_formula_cell(const coord_t& pos) const {
    return table_.get_formula_cell__(pos.row, pos.col);
}

void formula_model_context::release_formula_cell(formula_cell& cell) { get_formula_model().release__(cell); }

std::vector<formula_cell*> formula_model_context::collect_formula_cells() const {
    std::vector<formula_cell*> cells;
    const column_container& columns = table_.columns();
    // Columns are numbered from 1, so the bound is inclusive.
    for (int c = 1; c <= columns.size(); ++c) {
        const auto& store = columns[c].cells();
        for (auto it = store.begin(); it != store.end(); ++it) {
            if (it->type != element_type_formula) continue;
            // One store entry is a block that can hold several formula cells, hence the inner
            // loop.
            for (auto f = formula_block::begin(*it->data); f != formula_block::end(*it->data); ++f) {
                // Null slots are skipped, so callers can dereference each pointer returned. The
                // pointers are borrowed from the columns.
                if (*f) cells.push_back(*f);
            }
        }
    }
    return cells;
}

}  // namespace kiv::mta::formula
