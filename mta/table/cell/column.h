// One column of a cell table: a multi-type vector of cell values, one element
// per row (row r at position r - 1), and the style id of every row.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "mta/table/cell/cell_blocks.h"
#include "mta/table/cell/rich_text.h"
#include "mta/table/style/settings/style_settings.h"
#include "common/include/datetime.h"
#include "mta/types/cell_style_array.h"

namespace kiv::mta {

class Table;

class Column {
public:
    using store_t = cell_store_t;
    using iterator = store_t::iterator;
    using const_position_type = store_t::const_position_type;

    // A column of `rows` empty, unstyled cells.
    Column(Table& table, int rows);
    // Copying fails with the vector's element-block error when the column
    // holds formula cells: they are never duplicated.
    Column(const Column& other);
    Column(Column&& other) noexcept;
    Column& operator=(const Column& other);
    Column& operator=(Column&& other) noexcept;
    ~Column();

    // Stores a value at the 1-based row; a formula cell there is deleted.
    // Supported: int, long long, double, bool, mtv_error_type,
    // mtv_string_type and formula::formula_cell* (the column takes it over).
    template <typename T>
    iterator set_value(int row, const T& value);
    // Stores values first..last at the rows from `row` on, as set_value
    // would one after the other (in one step). Supported: std::int32_t,
    // std::int64_t, double, bool and mtv_string_type.
    template <typename T>
    void set_values(int row, const T* first, const T* last);
    // Gives the block of numbers, booleans or texts holding the 1-based row
    // room for `count` values from its start, so that values appended to it
    // later are not moved; other blocks, and blocks already that large, are
    // left as they are. Values are not changed.
    void reserve_block(int row, std::size_t count);
    // Frees the room of the value blocks that use less than half of it.
    void trim_blocks();

    // Stores the text through the table's string store; an empty text
    // clears the cell. A text starting with a blank keeps xml:space preserve.
    void set_string(int row, std::string_view text);
    // Stores the rich text through the string store (which may take its runs over).
    void set_rich_string(int row, rich_text& text);

    // Stores the value's day serial under the table's date system and gives
    // the cell number format 14, the rest of its style kept.
    void set_datetime(int row, const datetime_base_t<1900, true>& value);
    // Gives the cell number format 14, the rest of its style kept.
    void give_date_format(int row);

    // Rows first..last (1-based) become empty; styles are untouched.
    void clear_range_value(int first, int last);

    // The block and offset of the cell at the 1-based row.
    const_position_type data_block(int row) const;
    // The block id of the cell at the 0-based position, -1 when empty.
    int get_element_type(int position) const;
    // The kind of the cell's value: 0 empty, 1 int, 2 long long, 3 double,
    // 4 text, 6 bool, 8 formula, 9 error.
    int get_cell_role(int row) const;
    // The formula cell at the 1-based row, still owned by the column; null
    // when the row lies outside the column or holds no formula.
    formula::formula_cell* get_formula_cell(int row) const;
    // Takes the formula cell at the 1-based row out of the column and leaves
    // the cell empty; the caller owns the result. Null (nothing changed) when
    // the cell holds no formula.
    formula::formula_cell* release_formula_cell(int row);

    // Style id of the 1-based row; 0 for a row outside the column.
    unsigned short get_style_id(int row) const;
    void set_style_id(int first, int last, unsigned short id);
    void set_style_id(int row, unsigned short id) { set_style_id(row, row, id); }
    void clear_range_style(int first, int last) { set_style_id(first, last, 0); }
    // The settings of the row's style id from the table's style manager.
    style_settings_t get_style(int row) const;
    // Styles rows min(a, b)..max(a, b); a border frames the block.
    void apply_style(int a, int b, const style_settings_t& settings);
    // Merges the settings into every cell that has a value or a style of its own.
    void apply_style_to_non_default(const style_settings_t& settings);

    bool is_empty() const { return is_value_empty() && is_style_empty(); }
    bool is_empty(int position) const { return is_value_empty(position) && is_style_empty(position); }
    bool is_value_empty() const;
    bool is_value_empty(int position) const;
    bool is_style_empty() const;
    bool is_style_empty(int position) const;
    // Whether a cell of the 1-based rows first..last holds a value.
    bool has_value(int first, int last) const;
    // Whether a 0-based key between a and b (either order) has a style.
    bool has_style(int a, int b) const;
    // Whether a 1-based row of first..last holds a value or a style.
    bool has_data(int first, int last) const;

    // 0-based positions of the first and last cell with a value or style.
    std::optional<int> first_data_row() const;
    std::optional<int> last_data_row() const;
    // True when opening n rows at the 1-based row pushes no value or style
    // past the column's last row.
    bool test_insert_row(int row, int n) const;

    // Opens n empty, unstyled rows at the 1-based row; cells pushed past the
    // last row are dropped. Formula cells below keep their stored row in step.
    void insert_row(int row, int n);
    // Removes rows first..last (1-based); later rows move up. Throws
    // std::out_of_range when first > last.
    void delete_row(int first, int last);
    // Moves cells and styles of 0-based positions first..last to the same
    // positions of `target`. Moving into itself throws the vector's error.
    void move_to(int first, int last, Column& target);
    // Copies plain values of rows min(a, b)..max(a, b) into `target`; styles
    // are not copied and target rows facing a formula cell are left as they were.
    void copy_to(int a, int b, Column& target) const;

    // Formula cells of rows first..last (1-based) take `col` as their column.
    void set_formula_col__(int first, int last, int col);

    int size() const { return static_cast<int>(cells_.size()); }
    const store_t& cells() const { return cells_; }
    const cell_style_array& styles() const { return styles_; }
    Table& table() const { return *table_; }
    void rebind__(Table& table) { table_ = &table; }

private:
    void shift_formula_rows__(int from_row, int delta);

    store_t cells_;
    Table* table_;
    cell_style_array styles_;
    // False when the column surely holds no formula cell, so that row edits
    // need not visit its blocks; set when one comes in, cleared by a visit
    // that finds none.
    bool may_hold_formulas_ = false;
};

extern template Column::iterator Column::set_value<int>(int, const int&);
extern template Column::iterator Column::set_value<long long>(int, const long long&);
extern template Column::iterator Column::set_value<double>(int, const double&);
extern template Column::iterator Column::set_value<bool>(int, const bool&);
extern template Column::iterator Column::set_value<mtv_error_type>(int, const mtv_error_type&);
extern template Column::iterator Column::set_value<mtv_string_type>(int, const mtv_string_type&);
extern template Column::iterator Column::set_value<formula::formula_cell*>(int, formula::formula_cell* const&);
extern template void Column::set_values<std::int32_t>(int, const std::int32_t*, const std::int32_t*);
extern template void Column::set_values<std::int64_t>(int, const std::int64_t*, const std::int64_t*);
extern template void Column::set_values<double>(int, const double*, const double*);
extern template void Column::set_values<bool>(int, const bool*, const bool*);
extern template void Column::set_values<mtv_string_type>(int, const mtv_string_type*, const mtv_string_type*);
extern template void Column::set_values<mtv_error_type>(int, const mtv_error_type*, const mtv_error_type*);

}  // namespace kiv::mta
