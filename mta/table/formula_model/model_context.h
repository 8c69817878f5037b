// The formula engine's view of one sheet. Each cell table owns one
// formula_model_context, built over itself; every operation forwards to it.
#pragma once

#include <string_view>
#include <vector>

#include "common/include/coord.h"
#include "mta/formula/parser/tabledef_ref.h"

namespace kiv::mta {
class Table;
class defined_name_manager;
struct defined_name_key;
}  // namespace kiv::mta

namespace kiv::mta::formula {

class token_t;
class formula_cell;
class table_formula_model;

class model_context {
public:
    // The formula reference mode: 3 A1, 4 R1C1; 1 for a table without a document.
    virtual int get_reference_mode() const = 0;
    // ',' (array columns), ';' (array rows) and ',' (function arguments) in modes 1 to 4.
    virtual bool is_matrix_col_sep(char c) const = 0;
    virtual bool is_matrix_row_sep(char c) const = 0;
    virtual bool is_func_arg_sep(char c) const = 0;
    // The table's own name.
    virtual std::string_view get_table_name() const = 0;
    // The name of the worksheet holding the table; empty without a document.
    virtual std::string_view get_group_name() const = 0;
    // The whole table as a range of its own id; the argument is not used.
    virtual range_t get_table_span(int table_id) const = 0;
    virtual bool is_registered_table_id(int table_id) const = 0;
    // The registered table with that id, or null.
    virtual Table* get_table(int table_id) const = 0;
    // The table's own id (0 until registered).
    virtual int get_table_id() const = 0;
    // The table id of a reference's prefix (workbook, sheet, grid names);
    // false when it cannot be resolved.
    virtual bool get_table_id(int& out, std::string_view book, std::string_view sheet,
                              std::string_view grid) const = 0;
    virtual bool has_defined_name(const defined_name_key& key) const = 0;
    // The defined-name manager the table uses.
    virtual defined_name_manager& get_defined_name_manager() const = 0;
    // The parsed tokens of a defined name; null when there is none.
    virtual const std::vector<token_t>* get_tokens_for_defined_name(const defined_name_key& key) const = 0;
    // The ranges of a structured table reference; empty without a document.
    virtual range_set_t get_table_ref_range(const coord_t& cell, std::string_view table_name,
                                            tabledef_item_enum item, std::string_view first_column,
                                            std::string_view last_column) const = 0;
    virtual table_formula_model& get_formula_model() const = 0;
    // Whether the workbook has a table (list object) of that name or
    // display name, letters in any case; a bare name that is one is a
    // structured reference to its data rows.
    virtual bool has_table(std::string_view name) const {
        (void)name;
        return false;
    }
    // The table ids of a 3-D reference's sheets, from `first` to `last` in
    // tab order; the two ends alone where the order is not known.
    virtual std::vector<int> sheet_span(int first, int last) const {
        return first == last ? std::vector<int>{first} : std::vector<int>{first, last};
    }
    // Stores the cell at its own row and column; the column owns it from then on.
    virtual void set_formula_cell(formula_cell* cell) = 0;
    // The formula cell at the position's row and column, or null; the
    // position's table id is not used.
    virtual formula_cell* get_formula_cell(const coord_t& pos) const = 0;
    // Lets the formula model drop its records of the cell (the cell's
    // destructor calls it while the cell still stands in its column).
    virtual void release_formula_cell(formula_cell& cell) = 0;
    // Every formula cell stored in the table, column by column.
    virtual std::vector<formula_cell*> collect_formula_cells() const = 0;
    virtual ~model_context() = default;
};

// The context of one cell table.
class formula_model_context : public model_context {
public:
    explicit formula_model_context(Table& table) : table_(table) {}

    int get_reference_mode() const override;
    bool is_matrix_col_sep(char c) const override;
    bool is_matrix_row_sep(char c) const override;
    bool is_func_arg_sep(char c) const override;
    std::string_view get_table_name() const override;
    std::string_view get_group_name() const override;
    range_t get_table_span(int table_id) const override;
    bool is_registered_table_id(int table_id) const override;
    Table* get_table(int table_id) const override;
    int get_table_id() const override;
    bool get_table_id(int& out, std::string_view book, std::string_view sheet, std::string_view grid) const override;
    bool has_defined_name(const defined_name_key& key) const override;
    defined_name_manager& get_defined_name_manager() const override;
    const std::vector<token_t>* get_tokens_for_defined_name(const defined_name_key& key) const override;
    range_set_t get_table_ref_range(const coord_t& cell, std::string_view table_name, tabledef_item_enum item,
                                    std::string_view first_column, std::string_view last_column) const override;
    table_formula_model& get_formula_model() const override;
    bool has_table(std::string_view name) const override;
    std::vector<int> sheet_span(int first, int last) const override;
    void set_formula_cell(formula_cell* cell) override;
    formula_cell* get_formula_cell(const coord_t& pos) const override;
    void release_formula_cell(formula_cell& cell) override;
    std::vector<formula_cell*> collect_formula_cells() const override;

    Table& table() const { return table_; }

private:
    Table& table_;
};

}  // namespace kiv::mta::formula
