// The columns of one cell table, created on demand up to the highest column
// asked for and never more than 16384. Rows and columns are 1-based.
#pragma once

#include <deque>
#include <optional>

#include <mdds/multi_type_matrix.hpp>

#include "common/include/coord.h"
#include "mta/table/cell/column.h"

namespace kiv::mta {

using range_matrix_t = mdds::multi_type_matrix<mdds::mtm::std_string_trait>;

class column_container {
public:
    // `count` empty columns of `rows` rows each.
    column_container(Table& table, int rows, int count);
    column_container(const column_container&) = default;
    column_container(column_container&&) noexcept = default;
    column_container& operator=(const column_container&) = default;
    column_container& operator=(column_container&&) noexcept = default;
    ~column_container();

    // Holds min(count, 16384) columns: appends empty ones or destroys the tail.
    void resize(unsigned long count);
    // Number of held columns.
    int size() const { return static_cast<int>(columns_.size()); }
    Column& operator[](int col) { return columns_[static_cast<std::size_t>(col - 1)]; }
    const Column& operator[](int col) const { return columns_[static_cast<std::size_t>(col - 1)]; }

    // The first row in which some column has a value or a style.
    std::optional<int> first_data_row() const;
    // The last such row within columns first_col..last_col (0, 0: all).
    std::optional<int> last_data_row(int first_col, int last_col) const;
    // 1 whenever a column is held.
    std::optional<int> first_data_col() const;
    // (0, 0): the number of held columns; otherwise the last column with a
    // value or style within rows first_row..last_row.
    std::optional<int> last_data_col(int first_row, int last_row) const;

    void insert_row(int row, unsigned long count);
    void remove_row(int row, unsigned long count);
    // Inserts `count` empty columns before `col` (1..size() + 1).
    void insert_col(int col, unsigned long count);
    // Destroys columns min(a, b)..min(max(a, b), size()).
    void remove_col(int a, int b);

    // Row insertion and deletion within a band of columns.
    void shift_row_down(int first_col, int last_col, int row, unsigned long count);
    void shift_row_up(int first_col, int last_col, int row, unsigned long count);
    // Column insertion and deletion within a band of rows.
    void shift_col_right(int first_row, int last_row, int col, unsigned long count);
    void shift_col_left(int a, int b, int col, unsigned long count);

    // Points the container and its columns at another table.
    void rebind__(Table& table);

    // The values of the range (its last column cut to size() by the caller).
    range_matrix_t get_range_value(const range_t& range) const;
    // Writes the values of the range into `out` from its (0, 0) on; `out`
    // may be larger than the range (its other elements are left alone).
    void fill_range_value(const range_t& range, range_matrix_t& out) const;

private:
    // Formula cells of the columns from `from_col` on take their column's number.
    void renumber_formulas__(int from_col);

    std::deque<Column> columns_;
    int rows_;
    Table* table_;
};

}  // namespace kiv::mta
