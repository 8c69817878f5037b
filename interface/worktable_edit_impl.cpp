// The worktable object's edits of the grid: inserting and deleting rows and
// columns within a band, merged areas, outlines and their summary settings,
// the data bounds and the background picture. The cell table and the
// managers beside it do the work; this layer checks the bounds, takes the
// locks and turns exceptions into messages.
#include <algorithm>
#include <mutex>
#include <string>

#include "common/include/coord.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/worktable.h"
#include "interface/worktable_ops.h"

namespace kiv {

using interface_detail::ordered_range;
using interface_detail::valid_col;
using interface_detail::valid_row;

// ---- inserting and deleting rows and columns ----

bool iWorktable_impl::insert_row(int col1, int col2, int row, int count) {
    // The row and both ends of the column band are checked before any lock is taken, and the first
    // failing check decides the message. The count is not looked at here: it goes to the cell
    // table as given, and the table's answer is the result.
    if (!valid_row(row)) return refuse("The startRow out of range.");
    if (!valid_col(col1) || !valid_col(col2)) return refuse("The startCol or endCol out of range.");
    return locked__(false,
                       [&] { return m_worktable.insert_row(col1, col2, row, count); });
}

// The ends are checked one by one but not sorted: row1 = 7 with row2 = 3 passes these checks and
// reaches the cell table in that order, unlike merge, which orders its corners first.
bool iWorktable_impl::delete_row(int col1, int col2, int row1, int row2) {
    if (!valid_row(row1) || !valid_row(row2)) return refuse("The startRow or endRow out of range.");
    if (!valid_col(col1) || !valid_col(col2)) return refuse("The startCol or endCol out of range.");
    return locked__(false,
                       [&] { return m_worktable.delete_row(col1, col2, row1, row2); });
}

bool iWorktable_impl::insert_col(int row1, int row2, int col, int count) {
    // The mirror of insert_row: here the column is the position and the two rows bound the band.
    // The position is checked first, so a call wrong in both gets the column's message.
    if (!valid_col(col)) return refuse("The startCol out of range.");
    if (!valid_row(row1) || !valid_row(row2)) return refuse("The startRow or endRow out of range.");
    return locked__(false,
                       [&] { return m_worktable.insert_col(row1, row2, col, count); });
}

bool iWorktable_impl::delete_col(int row1, int row2, int col1, int col2) {
    if (!valid_col(col1) || !valid_col(col2)) return refuse("The startCol or endCol out of range.");
    if (!valid_row(row1) || !valid_row(row2)) return refuse("The startRow or endRow out of range.");
    return locked__(false,
                       [&] { return m_worktable.delete_col(row1, row2, col1, col2); });
}

// ---- data bounds ----

bool iWorktable_impl::first_data_cell(int* row, int* col) const {
    // An empty optional stands both for a sheet without a data range and for a failed call, so
    // either returns false and leaves the outputs as they were. The range is copied out, and the
    // caller's pointers, each of which may be null, are written after the locks are released.
    const auto range = locked__(std::optional<range_t>{}, [&] { return m_worktable.data_range(); });
    if (!range) return false;
    if (row) *row = range->first.row;
    if (col) *col = range->first.col;
    return true;
}

bool iWorktable_impl::last_data_cell(int* row, int* col) const {
    // Reads the range afresh under its own locks. The corners from this call and from
    // first_data_cell belong together only if no edit comes between the two.
    const auto range = locked__(std::optional<range_t>{}, [&] { return m_worktable.data_range(); });
    if (!range) return false;
    if (row) *row = range->last.row;
    if (col) *col = range->last.col;
    return true;
}

// ---- merged areas ----

int iWorktable_impl::merged_num() const {
    return locked__(0, [&] {
        return static_cast<int>(m_worktable.get_merge_cell_manager().merge_count());
    });
}

bool iWorktable_impl::merged_range(int index, int* row1, int* col1, int* row2, int* col2) const {
    return locked__(false, [&] {
        range_t area;
        // The manager decides whether the index exists and fills the area. The outputs are written
        // only after it agrees, so a false result leaves the caller's variables untouched.
        if (!m_worktable.get_merge_cell_manager().merged_range(index, area)) return false;
        if (row1) *row1 = area.first.row;
        if (col1) *col1 = area.first.col;
        if (row2) *row2 = area.last.row;
        if (col2) *col2 = area.last.col;
        return true;
    });
}

bool iWorktable_impl::merge(int row1, int col1, int row2, int col2) {
    // Merged areas are kept with the marker flag set.
    range_t range = ordered_range(row1, col1, row2, col2);
    range.first.marker = range.last.marker = true;
    return locked__(false,
                       [&] { return m_worktable.get_merge_cell_manager().merge(range, false); });
}

bool iWorktable_impl::unmerge(int row, int col) {
    // A cell outside the table ends the call before the locks are taken; for one inside, the
    // manager's answer is the result.
    if (!is_valid_cell(row, col)) return false;
    return locked__(false,
                       [&] { return m_worktable.get_merge_cell_manager().unmerge(row, col); });
}

// ---- outlines ----

void iWorktable_impl::group_rows(int first, int last, bool collapsed) {
    // The 0 that the lambda returns only matches the type of the fallback argument and is dropped.
    // The span and the collapsed flag go to the outline as given; this layer does not check or
    // sort them.
    locked__(0, [&] {
        m_worktable.get_row_outline().group(first, last, collapsed);
        return 0;
    });
}

void iWorktable_impl::ungroup_rows(int first, int last) {
    locked__(0, [&] {
        m_worktable.get_row_outline().ungroup(first, last);
        return 0;
    });
}

void iWorktable_impl::group_cols(int first, int last, bool collapsed) {
    locked__(0, [&] {
        m_worktable.get_col_outline().group(first, last, collapsed);
        return 0;
    });
}

void iWorktable_impl::ungroup_cols(int first, int last) {
    locked__(0, [&] {
        m_worktable.get_col_outline().ungroup(first, last);
        return 0;
    });
}

int iWorktable_impl::row_outline_level(int row, bool* collapsed) const {
    bool folded = false;
    const int level = locked__(-1,
                                  [&] { return m_worktable.get_row_outline_const().get_level(row, folded); });
    // The flag counts only together with a usable level: after a failed call the level is -1, and
    // the caller gets false whatever was left in folded. Level 2 with folded set gives true.
    if (collapsed) *collapsed = level >= 0 && folded;
    return level;
}

int iWorktable_impl::col_outline_level(int col, bool* collapsed) const {
    bool folded = false;
    const int level = locked__(-1,
                                  [&] { return m_worktable.get_col_outline_const().get_level(col, folded); });
    // Same rule as for rows: a negative level forces the flag to false.
    if (collapsed) *collapsed = level >= 0 && folded;
    return level;
}

int iWorktable_impl::max_row_outline_level() const {
    // The fallback is 0 here and not -1 as for a single row's level, so the number alone does not
    // tell a failed call from a highest level of 0.
    return locked__(0,
                       [&] { return m_worktable.get_row_outline_const().max_level(); });
}

int iWorktable_impl::max_col_outline_level() const {
    return locked__(0,
                       [&] { return m_worktable.get_col_outline_const().max_level(); });
}

void iWorktable_impl::delete_row_outline() {
    locked__(0, [&] {
        // Rows and columns have separate outline objects, so this leaves the column groups alone;
        // delete_col_outline does the other half.
        m_worktable.get_row_outline().remove_all();
        return 0;
    });
}

void iWorktable_impl::delete_col_outline() {
    locked__(0, [&] {
        m_worktable.get_col_outline().remove_all();
        return 0;
    });
}

bool iWorktable_impl::group_summary_below() const {
    // A failed read reports true, so callers cannot tell it from a stored true except by the
    // message.
    return locked__(true, [&] { return m_worktable.summary_below; });
}

void iWorktable_impl::set_group_summary_below(bool value) {
    locked__(0, [&] {
        m_worktable.summary_below = value;
        return 0;
    });
}

bool iWorktable_impl::group_summary_right() const {
    return locked__(true, [&] { return m_worktable.summary_right; });
}

void iWorktable_impl::set_group_summary_right(bool value) {
    locked__(0, [&] {
        m_worktable.summary_right = value;
        return 0;
    });
}

// ---- background picture ----

void iWorktable_impl::set_bg_picture(const char* path) {
    if (!path) {
        add_msg("The image file name cannot be empty.");
        return;
    }
    // Built only after the null check, because constructing a std::string from a null pointer is
    // undefined.
    const std::string copy(path);
    locked__(0, [&] {
        // An empty path is passed over without a message from here and the present background
        // stays, while a null path is reported above.
        if (!copy.empty()) m_worktable.set_background_picture(copy, false);
        return 0;
    });
}

}  // namespace kiv
