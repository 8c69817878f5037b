// The tables (list objects) of one sheet.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/include/coord.h"

namespace kiv::mta {

class Table;

enum class tabledef_type_enum : int { worksheet = 0, queryTable = 1, xml = 2 };

// One table: its name, range (header row first) and column names.
class tabledef_t {
public:
    // A table of `owner` over the range, one column named "Column" + i
    // (i from 0) per column of the range.
    tabledef_t(Table& owner, std::string name, int id, const range_t& range);

    const std::string& get_name() const { return name_; }
    int get_id() const { return id_; }
    const range_t& get_range() const { return range_; }
    // The first row of the table's range.
    range_t get_header_range() const;
    // The name of the index-th column, 0-based from the range's first column;
    // empty when out of range.
    std::string_view get_column_name(std::size_t index) const;
    std::size_t get_column_num() const { return columns_.size(); }
    // The name a column added by a sheet insertion gets: "column" + N, N one
    // more than the largest number following "column" (any case) in the
    // existing names (1 when none).
    std::string next_column_name() const;

    // Edits on behalf of the table manager.
    // Moves the range along rows (columns) by `delta`; the first row
    // (column) stays when `keep_first` is set, so the table lengthens.
    void move_rows__(int delta, bool keep_first);
    void move_cols__(int delta);
    // Opens `count` automatically named columns at column index `at`
    // (1 <= at), writes their names into the header cells and widens the range.
    void widen__(std::size_t at, std::size_t count);
    // Drops the column records at indexes at..at + count - 1; the range is
    // set by the caller.
    void narrow__(std::size_t at, std::size_t count);
    void set_range__(const range_t& range) { range_ = range; }

private:
    Table* owner_;
    std::string name_;
    int id_;
    range_t range_;
    std::vector<std::string> columns_;
};

class tabledef_manager_t {
public:
    explicit tabledef_manager_t(Table& table);
    ~tabledef_manager_t();
    tabledef_manager_t(const tabledef_manager_t&) = delete;
    tabledef_manager_t& operator=(const tabledef_manager_t&) = delete;

    // Creates a table over the range; null with a message on refusal.
    tabledef_t* add_tabledef(tabledef_type_enum type, std::string_view name, const range_t& range);
    unsigned long size() const { return tables_.size(); }
    // (name, table) pairs of every table, in the manager's order.
    std::vector<std::pair<std::string_view, tabledef_t*>> tabledef() const;
    tabledef_t* get_tabledef(std::string_view name) const;
    // Removes the table of that name; false when absent.
    bool delete_tabledef(std::string_view name);
    // False when the range shares a cell with a table of the sheet.
    bool can_merge_cells(const range_t& range) const;

    // Row and column edits of the sheet, with the cell table's arguments: a
    // row edit takes the band of columns first_col..last_col (either order),
    // a column edit the band of rows. Tests refuse (false, message) bad
    // arguments, a table of the moving block (the band from the edited line
    // to the sheet's end) that sticks out of the band, a table that would be
    // pushed past the sheet's end, and a row deletion that would take a
    // table's header row or all its data rows but not the whole table.
    // Edits run their test, then move, lengthen, widen, narrow or remove
    // the tables of the block.
    bool test_insert_row(int first_col, int last_col, int row, int count) const;
    bool insert_row(int first_col, int last_col, int row, int count);
    bool test_delete_row(int first_col, int last_col, int first_row, int last_row) const;
    bool delete_row(int first_col, int last_col, int first_row, int last_row);
    bool test_insert_col(int first_row, int last_row, int col, int count) const;
    bool insert_col(int first_row, int last_row, int col, int count);
    bool test_delete_col(int first_row, int last_row, int first_col, int last_col) const;
    bool delete_col(int first_row, int last_row, int first_col, int last_col);

private:
    // The tables sharing a cell with rows r1..r2 and columns c1..c2.
    std::vector<tabledef_t*> meeting__(int r1, int r2, int c1, int c2) const;
    // Removes and destroys the table.
    void erase__(const tabledef_t* table);

    Table& table_;
    std::unordered_map<std::string, std::unique_ptr<tabledef_t>> tables_;
};

}  // namespace kiv::mta
