// The worksheet object's row and column edits, merged areas, outlines, data
// bounds and background picture, forwarded to its worktable object. The
// whole-line edits give the worktable the full band of the other axis; the
// shift_range_* edits give it the band they were called with.
#include <climits>

#include "common/include/coord.h"
#include "interface/worksheet_impl.h"
#include "interface/worktable_impl.h"

namespace kiv {

namespace {

// line - count, or 0 (no line, refused by the bound check) when that leaves
// the range of int.
int line_minus(int line, int count) {
    const long long result = static_cast<long long>(line) - count;
    return result < INT_MIN || result > INT_MAX ? 0 : static_cast<int>(result);
}

}  // namespace

bool iWorksheet_impl::insert_row(int row, int count) { return m_cells->insert_row(1, max_cols, row, count); }
bool iWorksheet_impl::delete_row(int first, int last) {
    return m_cells->delete_row(1, max_cols, first, last == 0 ? first : last);
}
bool iWorksheet_impl::insert_col(int col, int count) { return m_cells->insert_col(1, max_rows, col, count); }
bool iWorksheet_impl::delete_col(int first, int last) {
    return m_cells->delete_col(1, max_rows, first, last == 0 ? first : last);
}

bool iWorksheet_impl::shift_range_down(int first_col, int last_col, int row, int count) {
    return m_cells->insert_row(first_col, last_col, row, count);
}
// The `count` rows above `row` go, so the cells from `row` on move up.
bool iWorksheet_impl::shift_range_up(int first_col, int last_col, int row, int count) {
    return m_cells->delete_row(first_col, last_col, line_minus(row, count), line_minus(row, 1));
}
bool iWorksheet_impl::shift_range_right(int first_row, int last_row, int col, int count) {
    return m_cells->insert_col(first_row, last_row, col, count);
}
bool iWorksheet_impl::shift_range_left(int first_row, int last_row, int col, int count) {
    return m_cells->delete_col(first_row, last_row, line_minus(col, count), line_minus(col, 1));
}

void iWorksheet_impl::set_bg_picture(const char* path) { m_cells->set_bg_picture(path); }

bool iWorksheet_impl::first_data_cell(int* row, int* col) const { return m_cells->first_data_cell(row, col); }
bool iWorksheet_impl::last_data_cell(int* row, int* col) const { return m_cells->last_data_cell(row, col); }
int iWorksheet_impl::merged_num() const { return m_cells->merged_num(); }
bool iWorksheet_impl::merged_range(int index, int* row1, int* col1, int* row2, int* col2) const {
    return m_cells->merged_range(index, row1, col1, row2, col2);
}
bool iWorksheet_impl::merge(int row1, int col1, int row2, int col2) { return m_cells->merge(row1, col1, row2, col2); }
bool iWorksheet_impl::unmerge(int row, int col) { return m_cells->unmerge(row, col); }

void iWorksheet_impl::group_rows(int first, int last, bool collapsed) { m_cells->group_rows(first, last, collapsed); }
void iWorksheet_impl::ungroup_rows(int first, int last) { m_cells->ungroup_rows(first, last); }
void iWorksheet_impl::group_cols(int first, int last, bool collapsed) { m_cells->group_cols(first, last, collapsed); }
void iWorksheet_impl::ungroup_cols(int first, int last) { m_cells->ungroup_cols(first, last); }
int iWorksheet_impl::row_outline_level(int row, bool* collapsed) const {
    return m_cells->row_outline_level(row, collapsed);
}
int iWorksheet_impl::col_outline_level(int col, bool* collapsed) const {
    return m_cells->col_outline_level(col, collapsed);
}
int iWorksheet_impl::max_row_outline_level() const { return m_cells->max_row_outline_level(); }
int iWorksheet_impl::max_col_outline_level() const { return m_cells->max_col_outline_level(); }
void iWorksheet_impl::delete_row_outline() { m_cells->delete_row_outline(); }
void iWorksheet_impl::delete_col_outline() { m_cells->delete_col_outline(); }
bool iWorksheet_impl::group_summary_below() const { return m_cells->group_summary_below(); }
void iWorksheet_impl::set_group_summary_below(bool below) { m_cells->set_group_summary_below(below); }
bool iWorksheet_impl::group_summary_right() const { return m_cells->group_summary_right(); }
void iWorksheet_impl::set_group_summary_right(bool right) { m_cells->set_group_summary_right(right); }

}  // namespace kiv
