// A sheet's formula model: creates, records, removes and parses the sheet's
// formulas, keeps its shared formulas and marks the formulas that depend on
// modified cells. Each cell table owns one over its formula context.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "common/include/coord.h"
#include "mta/formula/formula_cell.h"
#include "mta/formula/parser/token.h"

namespace kiv::mta::formula {

class model_context;

// The formula operations a cell table asks for.
class formula_mode_t {
public:
    virtual ~formula_mode_t() = default;
    // One-cell ranges (marker set, not absolute) of the recorded formulas
    // inside the range. Throws std::invalid_argument "range:(r1,c1,r2,c2)"
    // when the range's ends carry different table ids.
    virtual range_set_t get_formulas_in_range(const range_t& range) const = 0;
    // Creates a formula cell holding exactly `expression` and stores it at
    // the position (table id, row, column), replacing what the cell held.
    virtual void set_formula(const coord_t& position, std::string_view expression) = 0;
    // Drops the records of the formulas in the range; the cells stay.
    // Throws std::invalid_argument when the range lies on another table.
    virtual void remove_formulas(const range_t& range) = 0;
    // The tokens of the expression as seen from the position; empty when
    // parsing fails (the reason is the last message). Parser exceptions pass.
    virtual std::vector<token_t> parse_formula_expr(const coord_t& position, std::string_view expression,
                                                    bool flag) const = 0;
    // Marks dirty (or, with calculate, calculates) the formulas whose tokens
    // reference the ranges.
    virtual void set_modified_cells(const range_set_t& ranges, bool calculate) = 0;
    // Calculates every formula of the sheet, or of a range (null: all).
    virtual void calculate_full() = 0;
    virtual void calculate_range(const range_t* range) = 0;
};

class table_formula_model : public formula_mode_t {
public:
    explicit table_formula_model(model_context& context);
    ~table_formula_model() override;
    table_formula_model(const table_formula_model&) = delete;
    table_formula_model& operator=(const table_formula_model&) = delete;

    range_set_t get_formulas_in_range(const range_t& range) const override;
    void set_formula(const coord_t& position, std::string_view expression) override;
    void remove_formulas(const range_t& range) override;
    std::vector<token_t> parse_formula_expr(const coord_t& position, std::string_view expression,
                                            bool flag) const override;
    void set_modified_cells(const range_set_t& ranges, bool calculate) override;
    void calculate_full() override;
    void calculate_range(const range_t* range) override;

    // parse_formula_expr in A1 mode whatever the sheet's reference mode:
    // formulas and names read from files are A1 text.
    std::vector<token_t> parse_a1_expr(const coord_t& position, std::string_view expression) const;

    // Takes the cell over: does the shared-formula bookkeeping, records it
    // and stores it through the context. A follower of an unknown shared
    // formula throws kiv::formula_exception "Shared formula not found."; the
    // cell is then destroyed, neither recorded nor stored.
    void set_formula__(formula_cell* cell);
    // Moves the record of the formula at `from` to row `row` of its column.
    void move_formula__(const coord_t& from, int row);
    // Moves the record of the formula at `from` to (row, col).
    void move_formula_to__(const coord_t& from, int row, int col);

    model_context& context() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace kiv::mta::formula
