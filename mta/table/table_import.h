// The rows a sheet reader reads, stored column by column: each column's
// values of consecutive rows are gathered and stored in one step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "mta/table/cell/cell_view.h"
#include "mta/types/cell_types.h"

namespace kiv::mta {

class Table;

// Takes rows as Table::set_imported_row_cells_ does and leaves the table as
// it would, except that the values and styles of a row may reach the table
// later: all of them by flush() (and by the destructor). Formula cells are
// stored at once, the values and styles gathered before them in their
// column first.
// Not copyable; one per sheet being read.
class imported_rows_store {
public:
    // `batch`: the values gathered per column at most before they are stored
    // (long runs reach the column in few large steps).
    explicit imported_rows_store(Table& table, std::size_t batch = 65536);
    // Flushes; a failure there is dropped (the table keeps what it stored).
    ~imported_rows_store();
    imported_rows_store(const imported_rows_store&) = delete;
    imported_rows_store& operator=(const imported_rows_store&) = delete;

    // Stores the row. Throws mta_error "Unknown cell value type found when
    // storing cell value." for a cell of another kind than 1, 2, 3, 4, 6, 7,
    // 8 or 9, std::runtime_error for an error code of 9 or more, and what
    // the table throws for a column outside the sheet; the cells before it
    // are stored.
    void add(const imported_row_cells& row);
    // Stores every gathered value.
    void flush();

private:
    enum kind_t : std::uint8_t { none, int32, int64, real, flag, text, error };
    struct pending_t {
        kind_t kind = none;
        int first_row = 0;
        std::size_t count = 0;
        std::vector<std::int32_t> int32s;
        std::vector<std::int64_t> int64s;
        std::vector<double> reals;
        std::unique_ptr<bool[]> flags;  // grown as values come
        std::size_t flag_room = 0;
        std::vector<mtv_string_type> texts;
        std::vector<mtv_error_type> errors;
        int style_first = 0;         // the run of rows of one style id
        std::size_t style_count = 0;
        int style_id = 0;
        // The column is listed in active_ (styled_): a run that starts
        // again lists it once.
        bool active = false;
        bool styled = false;
    };

    // The column's pending values, after storing those a value of `kind` at
    // `row` cannot continue.
    pending_t& pending_for__(int row, int col, kind_t kind);
    void flush__(int col, pending_t& p);
    // Gathers the style id of the cell, after storing the run it cannot continue.
    void add_style__(int row, int col, int style_id);
    void flush_style__(int col, pending_t& p);

    Table& table_;
    const std::size_t batch_;
    std::vector<pending_t> pending_;  // by column
    std::vector<int> active_;         // columns with pending values
    std::vector<int> styled_;         // columns with a pending run of styles
    imported_row_cells formula_row_;  // one formula cell at a time, for the table
};

}  // namespace kiv::mta
