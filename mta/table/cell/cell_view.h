// Single cells in and out of the cell table: a read view of one cell, one
// cell as the sheet reader parsed it, and one row of such cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mta/formula/formula_prop.h"
#include "mta/table/style/settings/style_settings.h"
#include "mta/types/cell_value.h"

namespace kiv::mta {

class Table;

// One cell as read from a sheet part, before the table stores it.
struct cell_raw_t {
    int row = 0;
    int col = 0;
    std::uint8_t kind = 0;          // value kind: 1, 2, 3, 4, 6, 7, 8 or 9
    int style_id = 0;               // the low 16 bits are the style id
    formula::formula_prop_t formula_props;
    std::string_view formula_expr;  // held by the reader while the row is read
    // For a formula: the kind of its cached result; 9 with a text value is
    // an error cell's text that is no error value.
    std::uint8_t cached_kind = 0;
    std::optional<cell_value_t> value;  // for a formula: its cached result
};

// The raw cells of one row with runs of equal style.
class imported_row_cells {
public:
    struct style_segment {
        int first_col;
        int last_col;
        int style_id;
    };

    // Takes the cell over. Throws loading_error "xml file error: row is N"
    // for a cell of another row than the first one's.
    void append(cell_raw_t& raw);
    // Empties the record for the next row, keeping its storage.
    void clear() {
        row_ = 0;
        cells_.clear();
        styles_.clear();
        value_cells_.clear();
    }

    int row() const { return row_; }
    const std::vector<cell_raw_t>& cells() const { return cells_; }
    const std::vector<style_segment>& styles() const { return styles_; }
    // Positions in cells() of the cells with a value or a formula.
    const std::vector<std::size_t>& value_cells() const { return value_cells_; }

private:
    int row_ = 0;
    std::vector<cell_raw_t> cells_;
    std::vector<style_segment> styles_;
    std::vector<std::size_t> value_cells_;
};

// A read view of one cell: value, kind, role and style id at once. It owns
// nothing: texts point into the string store, formulas into the column.
class cell_t {
public:
    // Reads the cell; throws mta_error "Fatal error: Illegal cell coordinates."
    // outside the table.
    cell_t(const Table& table, int row, int col);
    // A view of a raw cell.
    cell_t(const Table& table, const cell_raw_t& raw);

    // For a number (role 2, kind 1..3): the value as a double.
    bool get_num_value(double* out) const;
    // The number the cell shows: a stored number, or a formula's cached
    // number or date-time (as the day serial of the table's date system,
    // which is how a file holds it); empty for every other cell.
    std::optional<double> get_number() const {
        if (!value_) return std::nullopt;
        switch (kind_) {
            case 1: return std::get<int>(*value_);
            case 2: return static_cast<double>(std::get<long long>(*value_));
            case 3: return std::get<double>(*value_);
            case 8: return cached_number__();
            default: return std::nullopt;
        }
    }
    // The role. A number, stored or a formula's cached one (get_number), is
    // 5 when it shows as a date-time under the cell's style
    // (Table::is_date_number: a date-time format and a serial within the
    // calendar), else 2; a formula's cached date-time reads the same way.
    int get_cell_role() const;
    // The date-time of a cell of role 5, read under the table's date system
    // (Table::is_date1904); empty for every other cell (plain numbers
    // included).
    std::optional<datetime_base_t<1900, true>> get_datetime() const;
    style_settings_t get_style() const;
    std::string_view get_text() const;
    const rich_text* get_rich_text() const;
    std::string_view get_formula_expr() const;
    std::optional<error_value_enum> get_error() const;
    // "#NULL!" .. "#SPILL!"; throws mta_error for another value.
    static std::string get_error_string(error_value_enum value);

    int row() const { return row_; }
    int col() const { return col_; }
    unsigned short style_id() const { return style_id_; }
    int string_index() const { return string_index_; }
    const std::optional<cell_value_t>& value() const { return value_; }
    std::uint8_t kind() const { return kind_; }
    formula::formula_cell* formula() const;

    void get_cell__();

private:
    // A formula's cached number, or its cached date-time as a serial of the
    // table's date system.
    std::optional<double> cached_number__() const;
    const Table* table_;
    int row_;
    int col_;
    unsigned short style_id_ = 0;
    int string_index_ = -1;
    std::optional<cell_value_t> value_;
    std::uint8_t kind_ = 0;
    mutable int role_ = 1;
};

}  // namespace kiv::mta
