// A formula at one cell: its expression text, properties and cached result.
// Once stored in a column, the column owns it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/include/coord.h"
#include "mta/formula/formula_prop.h"

namespace kiv::mta::formula {

class model_context;

// A formula's cached result: 0 number, 1 text, 2 boolean.
using formula_value_t = std::variant<double, std::string, bool>;

class formula_cell {
public:
    formula_cell(model_context& context, const coord_t& position, std::string_view expression);
    formula_cell(model_context& context, const coord_t& position, std::string_view expression,
                 const formula_prop_t& props);
    formula_cell(const formula_cell&) = delete;
    formula_cell& operator=(const formula_cell&) = delete;
    // Releases the formula at its own position through the context.
    ~formula_cell();

    // The formula text without the leading "=".
    std::string_view get_expr() const { return expression_; }
    void set_expr__(std::string_view text) { expression_.assign(text); }
    const formula_prop_t& get_props() const { return props_; }
    // Table id, row and column (1-based) of the cell.
    const coord_t& get_position() const { return position_; }
    // Moves the cell's stored row; the column calls it when rows shift.
    void set_row__(int row) { position_.row = row; }
    model_context& get_context() const { return context_; }

    bool has_value() const { return value_.has_value(); }
    const std::optional<formula_value_t>& get_formula_value() const { return value_; }
    void set_formula_value(std::optional<formula_value_t> value) { value_ = std::move(value); }
    // The role of the cached result: 0 none, 2 number, 3 text, 4 boolean.
    int get_formula_role() const;
    // Drops the cached result.
    void set_dirty() { value_.reset(); }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    model_context& context_;
    coord_t position_;
    std::string expression_;
    formula_prop_t props_;
    std::optional<formula_value_t> value_;
};

// Destroys and frees the formula cell behind `cell`; null does nothing.
void release_formula_cell(void* cell);

}  // namespace kiv::mta::formula
