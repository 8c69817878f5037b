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
#include "interface/boundary.h"
#include "interface/document_impl.h"
#include "interface/workbook_impl.h"
#include "interface/worksheet_impl.h"
#include "interface/worktable_impl.h"

namespace kiv {

namespace {

bool valid_row(int row) { return row >= 1 && row <= max_rows; }
bool valid_col(int col) { return col >= 1 && col <= max_cols; }

bool refuse(const char* message) {
    add_msg(message);
    return false;
}

// Runs `body` under the document lock (shared), the worktable object's mutex
// and then the workbook lock, in that order; an exception leaves its text
// and gives `failure`.
template <class R, class F>
R under_locks(iDocument_impl& document, std::mutex& mutex, iWorksheet_impl& worksheet, R failure, F&& body) {
    const auto doc = document.share_lock();
    std::lock_guard lock(mutex);
    const auto workbook = worksheet.get_iworkbook_impl().lock_workbook();
    return interface_detail::guard(failure, std::forward<F>(body));
}

range_t ordered_range(int row1, int col1, int row2, int col2) {
    range_t range;
    range.first.row = std::min(row1, row2);
    range.first.col = std::min(col1, col2);
    range.last.row = std::max(row1, row2);
    range.last.col = std::max(col1, col2);
    range.first.marker = range.last.marker = true;
    return range;
}

}  // namespace

// ---- inserting and deleting rows and columns ----

bool iWorktable_impl::insert_row(int col1, int col2, int row, int count) {
    if (!valid_row(row)) return refuse("The startRow out of range.");
    if (!valid_col(col1) || !valid_col(col2)) return refuse("The startCol or endCol out of range.");
    return under_locks(m_document, m_mutex, m_worksheet, false,
                       [&] { return m_worktable.insert_row(col1, col2, row, count); });
}

bool iWorktable_impl::delete_row(int col1, int col2, int row1, int row2) {
    if (!valid_row(row1) || !valid_row(row2)) return refuse("The startRow or endRow out of range.");
    if (!valid_col(col1) || !valid_col(col2)) return refuse("The startCol or endCol out of range.");
    return under_locks(m_document, m_mutex, m_worksheet, false,
                       [&] { return m_worktable.delete_row(col1, col2, row1, row2); });
}

bool iWorktable_impl::insert_col(int row1, int row2, int col, int count) {
    if (!valid_col(col)) return refuse("The startCol out of range.");
    if (!valid_row(row1) || !valid_row(row2)) return refuse("The startRow or endRow out of range.");
    return under_locks(m_document, m_mutex, m_worksheet, false,
                       [&] { return m_worktable.insert_col(row1, row2, col, count); });
}

bool iWorktable_impl::delete_col(int row1, int row2, int col1, int col2) {
    if (!valid_col(col1) || !valid_col(col2)) return refuse("The startCol or endCol out of range.");
    if (!valid_row(row1) || !valid_row(row2)) return refuse("The startRow or endRow out of range.");
    return under_locks(m_document, m_mutex, m_worksheet, false,
                       [&] { return m_worktable.delete_col(row1, row2, col1, col2); });
}

// ---- data bounds ----

bool iWorktable_impl::first_data_cell(int* row, int* col) const {
    int first_row = 0;
    int first_col = 0;
    under_locks(m_document, m_mutex, m_worksheet, 0, [&] {
        first_row = m_worktable.first_data_row();
        // The cell table's first_data_col counts every column it has made
        // room for; a column holds data when one of its cells has a value
        // or a style.
        const auto& columns = m_worktable.columns();
        for (int c = 1; c <= columns.size(); ++c) {
            if (columns[c].first_data_row()) {
                first_col = c;
                break;
            }
        }
        return 0;
    });
    if (!valid_row(first_row) || !valid_col(first_col)) return false;
    if (row) *row = first_row;
    if (col) *col = first_col;
    return true;
}

bool iWorktable_impl::last_data_cell(int* row, int* col) const {
    int last_row = 0;
    int last_col = 0;
    under_locks(m_document, m_mutex, m_worksheet, 0, [&] {
        last_row = m_worktable.last_data_row(0, 0);
        // (0, 0) would give the number of columns made room for.
        last_col = m_worktable.last_data_col(1, max_rows);
        return 0;
    });
    if (!valid_row(last_row) || !valid_col(last_col)) return false;
    if (row) *row = last_row;
    if (col) *col = last_col;
    return true;
}

// ---- merged areas ----

int iWorktable_impl::merged_num() const {
    return under_locks(m_document, m_mutex, m_worksheet, 0, [&] {
        return static_cast<int>(m_worktable.get_merge_cell_manager().merge_count());
    });
}

bool iWorktable_impl::merged_range(int index, int* row1, int* col1, int* row2, int* col2) const {
    return under_locks(m_document, m_mutex, m_worksheet, false, [&] {
        range_t area;
        if (!m_worktable.get_merge_cell_manager().merged_range(index, area)) return false;
        if (row1) *row1 = area.first.row;
        if (col1) *col1 = area.first.col;
        if (row2) *row2 = area.last.row;
        if (col2) *col2 = area.last.col;
        return true;
    });
}

bool iWorktable_impl::merge(int row1, int col1, int row2, int col2) {
    const range_t range = ordered_range(row1, col1, row2, col2);
    return under_locks(m_document, m_mutex, m_worksheet, false,
                       [&] { return m_worktable.get_merge_cell_manager().merge(range, false); });
}

bool iWorktable_impl::unmerge(int row, int col) {
    if (!is_valid_cell(row, col)) return false;
    return under_locks(m_document, m_mutex, m_worksheet, false,
                       [&] { return m_worktable.get_merge_cell_manager().unmerge(row, col); });
}

// ---- outlines ----

void iWorktable_impl::group_rows(int first, int last, bool collapsed) {
    under_locks(m_document, m_mutex, m_worksheet, 0, [&] {
        m_worktable.get_row_outline().group(first, last, collapsed);
        return 0;
    });
}

void iWorktable_impl::ungroup_rows(int first, int last) {
    under_locks(m_document, m_mutex, m_worksheet, 0, [&] {
        m_worktable.get_row_outline().ungroup(first, last);
        return 0;
    });
}

void iWorktable_impl::group_cols(int first, int last, bool collapsed) {
    under_locks(m_document, m_mutex, m_worksheet, 0, [&] {
        m_worktable.get_col_outline().group(first, last, collapsed);
        return 0;
    });
}

void iWorktable_impl::ungroup_cols(int first, int last) {
    under_locks(m_document, m_mutex, m_worksheet, 0, [&] {
        m_worktable.get_col_outline().ungroup(first, last);
        return 0;
    });
}

int iWorktable_impl::row_outline_level(int row, bool* collapsed) const {
    bool folded = false;
    const int level = under_locks(m_document, m_mutex, m_worksheet, -1,
                                  [&] { return m_worktable.get_row_outline_const().get_level(row, folded); });
    if (collapsed) *collapsed = level >= 0 && folded;
    return level;
}

int iWorktable_impl::col_outline_level(int col, bool* collapsed) const {
    bool folded = false;
    const int level = under_locks(m_document, m_mutex, m_worksheet, -1,
                                  [&] { return m_worktable.get_col_outline_const().get_level(col, folded); });
    if (collapsed) *collapsed = level >= 0 && folded;
    return level;
}

int iWorktable_impl::max_row_outline_level() const {
    return under_locks(m_document, m_mutex, m_worksheet, 0,
                       [&] { return m_worktable.get_row_outline_const().max_level(); });
}

int iWorktable_impl::max_col_outline_level() const {
    return under_locks(m_document, m_mutex, m_worksheet, 0,
                       [&] { return m_worktable.get_col_outline_const().max_level(); });
}

void iWorktable_impl::delete_row_outline() {
    under_locks(m_document, m_mutex, m_worksheet, 0, [&] {
        m_worktable.get_row_outline().remove_all();
        return 0;
    });
}

void iWorktable_impl::delete_col_outline() {
    under_locks(m_document, m_mutex, m_worksheet, 0, [&] {
        m_worktable.get_col_outline().remove_all();
        return 0;
    });
}

bool iWorktable_impl::group_summary_below() const {
    return under_locks(m_document, m_mutex, m_worksheet, true, [&] { return m_worktable.summary_below; });
}

void iWorktable_impl::set_group_summary_below(bool value) {
    under_locks(m_document, m_mutex, m_worksheet, 0, [&] {
        m_worktable.summary_below = value;
        return 0;
    });
}

bool iWorktable_impl::group_summary_right() const {
    return under_locks(m_document, m_mutex, m_worksheet, true, [&] { return m_worktable.summary_right; });
}

void iWorktable_impl::set_group_summary_right(bool value) {
    under_locks(m_document, m_mutex, m_worksheet, 0, [&] {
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
    const std::string copy(path);
    under_locks(m_document, m_mutex, m_worksheet, 0, [&] {
        if (!copy.empty()) m_worktable.set_background_picture(copy, false);
        return 0;
    });
}

}  // namespace kiv
