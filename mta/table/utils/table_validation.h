// Checks and normalises the arguments of a row or column insertion or
// deletion before a sheet-feature manager moves its records. Bound to one
// cell table for one question; every refusal replaces the last message and
// answers false, nothing is thrown. Rows and columns are 1-based.
#pragma once

namespace kiv::mta {

class Table;

class table_validation {
public:
    explicit table_validation(const Table& table) : table_(table) {}

    // Both rows valid ("Start row or end row out of range."); then ordered.
    bool chk_row_param(int& first, int& last) const;
    // Both columns valid ("Start column or end column out of range."); then ordered.
    bool chk_col_param(int& first, int& last) const;
    // The row valid ("Insert row out of range."), then count >= 1 ("Insert at
    // least one row."). A count that would carry the table's data past the
    // last row is cut to the rows from `row` to the end when it exceeds them.
    bool chk_insert_row_param(int row, int& count) const;
    // The column twin ("Insert column out of range.", "Insert at least one column.").
    bool chk_insert_col_param(int col, int& count) const;
    // Orders the pair first, then both rows valid ("Delete row out of range.").
    bool chk_delete_row_param(int& first, int& last) const;
    // Orders the pair first, then both columns valid ("Delete column out of range.").
    bool chk_delete_col_param(int& first, int& last) const;

private:
    const Table& table_;
};

}  // namespace kiv::mta
