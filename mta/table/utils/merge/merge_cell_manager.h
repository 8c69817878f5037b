// The merged areas of one cell table. No two areas overlap, no area is a
// single cell and every area lies inside the sheet. Ranges handed out have
// their top-left corner first, table id 0 and the marker flag set.
#pragma once

#include <memory>
#include <vector>

#include "common/include/coord.h"

namespace kiv::mta {

class Table;

class merge_cell_manager_t {
public:
    explicit merge_cell_manager_t(Table& table);
    ~merge_cell_manager_t();
    merge_cell_manager_t(const merge_cell_manager_t&) = delete;
    merge_cell_manager_t& operator=(const merge_cell_manager_t&) = delete;

    // Records the range as a merged area, replacing the areas that cross its
    // edge or contain it, and keeps one value: the first non-empty cell,
    // scanning row by row, moves to the top-left cell and every other cell
    // of the range is cleared. `from_file` is set by the sheet reader: a
    // loaded area is only recorded, its cells stay as the file holds them. A
    // single cell answers true and stores nothing. Refuses (false, message,
    // nothing changed) an invalid range, a range meeting a table and a range
    // that contains an existing area.
    bool merge(const range_t& range, bool from_file);
    // Removes the area containing the cell; false when none does. Cells keep
    // their values and formats.
    bool unmerge(int row, int col);
    // Removes every area overlapping the range when all lie wholly inside it;
    // false (nothing removed) otherwise.
    bool unmerge(const range_t& range);
    // True when every area overlapping the range lies wholly inside it.
    bool can_unmerge(const range_t& range) const;
    unsigned long merge_count() const;
    // The index-th area in the order of get_merge_cells; false with "Index
    // out of range." for an index outside 0..merge_count - 1. The list is
    // made once after each change, so walking every index costs one listing.
    bool merged_range(int index, range_t& out) const;
    // A range holding every merged area, into `out`; false when the sheet
    // has none. It is the smallest such range but after areas were unmerged
    // (it then may reach past them until the next row or column edit).
    // Answers without a search.
    bool get_bounds(range_t& out) const;
    // Every merged area inside the table, by first row, then first column.
    std::vector<range_t> get_merge_cells() const;
    // The area containing the cell, if any (a point query).
    bool get_merge(int row, int col, range_t& out) const;
    // The same for a position; its table id is not looked at.
    bool get_merge(const coord_t& cell, range_t& out) const;
    // An area that overlaps the range (corners in either order), if any.
    bool find_overlapping(const range_t& range, range_t& out) const;

    // Row and column edits of the sheet. A row edit takes the band of
    // columns first_col..last_col (either order); a column edit the band of
    // rows. Tests refuse (false, message) bad arguments, a merged area that
    // overlaps the moving block (the band from the edited line to the
    // table's end) without lying wholly inside it, and an insertion that
    // would push an area past the table's last row (column); edits run the
    // same checks and then move the areas of the block. A deletion drops the
    // areas lying in the deleted lines and cuts an area that begins among
    // them to begin at the first deleted line; an area cut down to one cell
    // is dropped.
    bool test_insert_row(int first_col, int last_col, int row, int count) const;
    bool insert_row(int first_col, int last_col, int row, int count);
    bool test_delete_row(int first_col, int last_col, int first_row, int last_row) const;
    bool delete_row(int first_col, int last_col, int first_row, int last_row);
    bool test_insert_col(int first_row, int last_row, int col, int count) const;
    bool insert_col(int first_row, int last_row, int col, int count);
    bool test_delete_col(int first_row, int last_row, int first_col, int last_col) const;
    bool delete_col(int first_row, int last_row, int first_col, int last_col);

private:
    // Moves the first value of the area, found at (row, col) (col 0: none),
    // to its top-left cell and clears the rest.
    void keep_first_value__(int r1, int c1, int r2, int c2, int row, int col);

    struct impl;
    Table& table_;
    std::unique_ptr<impl> impl_;
};

}  // namespace kiv::mta
