// The merged areas of one cell table. No two areas overlap and no area is a
// single cell. Ranges handed out have their top-left corner first.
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

    // Records the range as a merged area, replacing the areas it crosses.
    // Refuses (false, message) an invalid range, a range meeting a table and
    // a range that contains an existing area.
    bool merge(const range_t& range, bool from_file);
    // Removes the area containing the cell; false when none does.
    bool unmerge(int row, int col);
    // Removes every area overlapping the range when all lie wholly inside it.
    bool unmerge(const range_t& range);
    // True when every area overlapping the range lies wholly inside it.
    bool can_unmerge(const range_t& range) const;
    unsigned long merge_count() const;
    // Every merged area, corners normalised.
    std::vector<range_t> get_merge_cells() const;
    // The area containing the cell, if any.
    bool get_merge(int row, int col, range_t& out) const;

    // Row and column edits of the sheet. A row edit takes the band of
    // columns first_col..last_col (either order); a column edit the band of
    // rows. Tests refuse (false, message) bad arguments and a merged area
    // that overlaps the moving block (the band from the edited line to the
    // table's end) without lying wholly inside it; edits run the same checks
    // and then move the areas of the block. A deletion drops the areas lying
    // in the deleted lines and cuts an area that begins among them to begin
    // at the first deleted line.
    bool test_insert_row(int first_col, int last_col, int row, int count) const;
    bool insert_row(int first_col, int last_col, int row, int count);
    bool test_delete_row(int first_col, int last_col, int first_row, int last_row) const;
    bool delete_row(int first_col, int last_col, int first_row, int last_row);
    bool test_insert_col(int first_row, int last_row, int col, int count) const;
    bool insert_col(int first_row, int last_row, int col, int count);
    bool test_delete_col(int first_row, int last_row, int first_col, int last_col) const;
    bool delete_col(int first_row, int last_row, int first_col, int last_col);

private:
    struct impl;
    Table& table_;
    std::unique_ptr<impl> impl_;
};

}  // namespace kiv::mta
