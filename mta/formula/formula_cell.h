// A formula at one cell: its expression text, properties and cached result.
// Once stored in a column, the column owns it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <mdds/multi_type_matrix.hpp>

#include "common/include/coord.h"
#include "common/include/datetime.h"
#include "mta/types/cell_value.h"
#include "mta/formula/formula_prop.h"
#include "mta/formula/parser/formula_error.h"

namespace kiv::mta::formula {

class model_context;

// A formula's cached result: 0 number, 1 text, 2 boolean, 3 date-time,
// 4 array, 5 formula error.
using formula_value_t = std::variant<double, std::string, bool, datetime_base_t<1900, true>,
                                     mdds::multi_type_matrix<mdds::mtm::std_string_trait>, formula_error>;

// 0 new, 1 recorded by its sheet's formula model, 3 excluded from evaluation.
enum class formula_status_enum : std::uint8_t { new_ = 0, registered = 1, excluded = 3 };

class formula_cell {
public:
    // Default properties (type normal), no cached value, status new.
    formula_cell(model_context& context, const coord_t& position, std::string_view expression);
    formula_cell(model_context& context, const coord_t& position, std::string_view expression,
                 const formula_prop_t& props);
    formula_cell(const formula_cell&) = delete;
    formula_cell& operator=(const formula_cell&) = delete;
    // A recorded cell releases the formula at its own position through the context.
    ~formula_cell();

    // The formula text without the leading "=".
    std::string_view get_expr() const { return expression_; }
    void set_expr__(std::string_view text) { expression_.assign(text); }
    const formula_prop_t& get_props() const { return props_; }
    // Table id, row and column (1-based) of the cell.
    const coord_t& get_position() const { return position_; }
    // Moves the cell's stored row (the column calls it when rows shift); a
    // recorded cell moves its record with it.
    void set_row__(int row);
    // Moves the cell's stored column (the container calls it when a band of
    // columns shifts); a recorded cell moves its record with it.
    void set_col__(int col);
    model_context& get_context() const { return context_; }
    // The ref range for an array formula, else the cell's own one-cell range.
    range_t get_formula_range() const;
    formula_status_enum get_status() const { return status_; }
    void set_status__(formula_status_enum status) { status_ = status; }

    bool has_value() const { return value_.has_value(); }
    const std::optional<formula_value_t>& get_formula_value() const { return value_; }
    // Replaces the cached result, an empty optional included.
    void set_formula_value(std::optional<formula_value_t> value) { value_ = std::move(value); }
    // Converts a cell value into the cached result: numbers become doubles,
    // a text view and a rich text's plain text become owned text, an error
    // value becomes its formula error; a formula-cell pointer, a null rich
    // text and an empty optional leave the cached result as it is.
    void set_formula_value(const std::optional<cell_value_t>& value);
    // The role of the cached result: 0 none, 2 number, 3 text, 4 boolean,
    // 5 date-time, 6 error. Throws the text "The value type of the formula
    // cannot be an array." (a const char*) for an array.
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
    formula_status_enum status_ = formula_status_enum::new_;
};

// Destroys and frees the formula cell behind `cell`; null does nothing.
void release_formula_cell(void* cell);

}  // namespace kiv::mta::formula
