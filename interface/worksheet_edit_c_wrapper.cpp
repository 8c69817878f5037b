// The ws_ functions for row and column edits, merged areas, outlines, data
// bounds and the background picture: each forwards to one worksheet
// operation, an int flag becoming a bool, a bool result 0 or 1 and a bool
// out-parameter an int one; a null handle is refused with a message, and so
// is a handle the registry does not hold (its document released) before
// anything of it is read (handle_registry.h).
#include "interface/boundary.h"
#include "interface/handle_registry.h"
#include "interface/kiv.h"

namespace {

using kiv::interface_detail::null_worksheet;

}  // namespace

extern "C" {

// Carries C calls that move, merge and group rows and columns to the worksheet object, which
// passes them to its worktable. Whole-line edits and the ws_shift_range_ calls end in the same
// worktable inserts and deletes; they differ in the band of the other axis, which is full for the
// former and the caller's own for the latter. The outline level getters for a single row or column
// return -1 on a refused handle, while the other int functions return 0.
int ws_insert_row(kiv_worksheet* ws, int row, int count) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->insert_row(row, count) ? 1 : 0;
}

// A last of 0 means the single row first: (5, 0) deletes rows 5 to 5, while (5, 7) deletes 5 to 7.
// The worksheet object does this replacement, and other values of last go on unchanged.
int ws_delete_row(kiv_worksheet* ws, int first, int last) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->delete_row(first, last) ? 1 : 0;
}

int ws_insert_col(kiv_worksheet* ws, int col, int count) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->insert_col(col, count) ? 1 : 0;
}

// The 0 shorthand holds for columns too: (3, 0) deletes column 3 alone.
int ws_delete_col(kiv_worksheet* ws, int first, int last) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->delete_col(first, last) ? 1 : 0;
}

// Becomes an insert of count rows at row, limited to columns first_col to last_col.
int ws_shift_range_down(kiv_worksheet* ws, int first_col, int last_col, int row, int count) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->shift_range_down(first_col, last_col, row, count) ? 1 : 0;
}

// Becomes a delete of the count rows above row. With row 10 and count 3, rows 7 to 9 go within the
// given columns, and what stood in row 10 lands in row 7.
int ws_shift_range_up(kiv_worksheet* ws, int first_col, int last_col, int row, int count) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->shift_range_up(first_col, last_col, row, count) ? 1 : 0;
}

int ws_shift_range_right(kiv_worksheet* ws, int first_row, int last_row, int col, int count) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->shift_range_right(first_row, last_row, col, count) ? 1 : 0;
}

// The same arithmetic on columns: col 6 and count 2 delete columns 4 to 5 in the given rows. A
// difference outside the range of int becomes 0, which the bound check refuses.
int ws_shift_range_left(kiv_worksheet* ws, int first_row, int last_row, int col, int count) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->shift_range_left(first_row, last_row, col, count) ? 1 : 0;
}

void ws_set_bg_picture(kiv_worksheet* ws, const char* path) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_bg_picture(path);
}

int ws_first_data_cell(const kiv_worksheet* ws, int* row, int* col) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->first_data_cell(row, col) ? 1 : 0;
}

int ws_last_data_cell(const kiv_worksheet* ws, int* row, int* col) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->last_data_cell(row, col) ? 1 : 0;
}

int ws_merged_num(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->merged_num();
}

// The index runs over the areas counted by ws_merged_num. On a refused handle the four out-values
// stay as the caller left them.
int ws_merged_range(const kiv_worksheet* ws, int index, int* row1, int* col1, int* row2, int* col2) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->merged_range(index, row1, col1, row2, col2) ? 1 : 0;
}

int ws_merge(kiv_worksheet* ws, int row1, int col1, int row2, int col2) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->merge(row1, col1, row2, col2) ? 1 : 0;
}

// Takes one cell rather than the two corners ws_merge needs.
int ws_unmerge(kiv_worksheet* ws, int row, int col) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->unmerge(row, col) ? 1 : 0;
}

void ws_group_rows(kiv_worksheet* ws, int first, int last, int collapsed) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->group_rows(first, last, collapsed != 0);
}

void ws_ungroup_rows(kiv_worksheet* ws, int first, int last) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->ungroup_rows(first, last);
}

void ws_group_cols(kiv_worksheet* ws, int first, int last, int collapsed) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->group_cols(first, last, collapsed != 0);
}

void ws_ungroup_cols(kiv_worksheet* ws, int first, int last) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->ungroup_cols(first, last);
}

int ws_row_outline_level(const kiv_worksheet* ws, int row, int* collapsed) {
    KIV_CALL_ON(ws, null_worksheet, -1);
    // The worksheet writes a bool, which cannot be aimed at the caller's int, so a local one takes
    // it. Starting at false gives a defined 0 should the call leave it unset.
    bool flag = false;
    const int level = ws->row_outline_level(row, &flag);
    // A null collapsed is allowed for a caller who wants just the level.
    if (collapsed) *collapsed = flag ? 1 : 0;
    return level;
}

int ws_col_outline_level(const kiv_worksheet* ws, int col, int* collapsed) {
    KIV_CALL_ON(ws, null_worksheet, -1);
    bool flag = false;
    const int level = ws->col_outline_level(col, &flag);
    if (collapsed) *collapsed = flag ? 1 : 0;
    return level;
}

int ws_max_row_outline_level(const kiv_worksheet* ws) {
    // Refusal gives 0 here, not the -1 of ws_row_outline_level, so it looks like a sheet whose
    // maximum level is 0.
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->max_row_outline_level();
}

int ws_max_col_outline_level(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->max_col_outline_level();
}

void ws_delete_row_outline(kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->delete_row_outline();
}

void ws_delete_col_outline(kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->delete_col_outline();
}

int ws_group_summary_below(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->group_summary_below() ? 1 : 0;
}

void ws_set_group_summary_below(kiv_worksheet* ws, int below) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_group_summary_below(below != 0);
}

int ws_group_summary_right(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->group_summary_right() ? 1 : 0;
}

// Columns have their own flag; ws_set_group_summary_below goes to a different operation.
void ws_set_group_summary_right(kiv_worksheet* ws, int right) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_group_summary_right(right != 0);
}

}  // extern "C"
