// The ws_ functions of the C layer: each forwards to one worksheet operation,
// an int flag argument becoming a bool and a bool result 0 or 1; a null
// handle is refused with a message, and so is a handle the registry does not
// hold (its document released) before anything of it is read
// (handle_registry.h).
#include "interface/boundary.h"
#include "interface/handle_memory.h"
#include "interface/handle_registry.h"
#include "interface/cell_objects.h"
#include "interface/kiv.h"

namespace {

using kiv::handle_memory::given_out;
using kiv::interface_detail::null_worksheet;

}  // namespace

extern "C" {

// Carries C calls on a sheet handle to the C++ worksheet object, covering cells, styles, row and
// column sizes, view settings and page setup. KIV_CALL_ON comes first in each function because the
// next step dereferences ws; its last argument is what the caller gets back when the handle is
// refused. Style and rich text handles coming in also pass KIV_ARGUMENT, and those going out pass
// given_out. Other values that are not flags go through unchanged, so ranges and null strings are
// left for the worksheet to judge. No state is kept here between calls.
int ws_min_row(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->min_row();
}

int ws_min_col(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->min_col();
}

int ws_max_row(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->max_row();
}

int ws_max_col(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->max_col();
}

// The pointer is the one the worksheet returned. No copy is made here, so how long it stays valid
// is settled by the worksheet, not by this layer.
const char* ws_name(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, nullptr);
    return ws->name();
}

// A 0 covers both a name the worksheet turned down and a refused handle, so the return value alone
// does not tell the two apart.
int ws_set_name(kiv_worksheet* ws, const char* name) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->set_name(name) ? 1 : 0);
}

int ws_ws_type(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->sheet_type();
}

SheetStateEnum ws_get_ws_state(const kiv_worksheet* ws) {
    // A refused handle reads as a visible sheet, so this result cannot serve as a test for a bad
    // handle.
    KIV_CALL_ON(ws, null_worksheet, SHEET_VISIBLE);
    return ws->get_sheet_state();
}

int ws_cell_type(const kiv_worksheet* ws, int row, int col) {
    // Refusal gives -1 here, not the 0 that ws_ws_type gives, so a caller testing for 0 would miss
    // it.
    KIV_CALL_ON(ws, null_worksheet, -1);
    return ws->cell_type(row, col);
}

int ws_contains_formula(const kiv_worksheet* ws, int row, int col) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->contains_formula(row, col) ? 1 : 0);
}

int ws_contains_richtext(const kiv_worksheet* ws, int row, int col) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->contains_richtext(row, col) ? 1 : 0);
}

// A refused handle gives 0.0, which is also what a cell holding zero gives. ws_cell_type on the
// same handle answers -1 when it is refused, so it can be asked first where the difference
// matters.
double ws_get_num(const kiv_worksheet* ws, int row, int col) {
    KIV_CALL_ON(ws, null_worksheet, 0.0);
    return ws->get_num(row, col);
}

const char* ws_get_text(const kiv_worksheet* ws, int row, int col) {
    KIV_CALL_ON(ws, null_worksheet, nullptr);
    return ws->get_text(row, col);
}

int ws_get_boolean(const kiv_worksheet* ws, int row, int col) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    // A false cell value and a refused handle both come out as 0.
    return (ws->get_boolean(row, col) ? 1 : 0);
}

double ws_get_datetime(const kiv_worksheet* ws, int row, int col) {
    KIV_CALL_ON(ws, null_worksheet, 0.0);
    return ws->get_datetime(row, col);
}

kiv_richtext* ws_get_richtext(const kiv_worksheet* ws, int row, int col) {
    KIV_CALL_ON(ws, null_worksheet, nullptr);
    // The object passes through given_out on its way to the caller; returning the worksheet's
    // pointer directly would skip that step. The style getters below follow the same rule.
    return given_out(ws->get_richtext(row, col));
}

const char* ws_get_formula_expr(const kiv_worksheet* ws, int row, int col) {
    KIV_CALL_ON(ws, null_worksheet, nullptr);
    return ws->get_formula_expr(row, col);
}

int ws_get_error(const kiv_worksheet* ws, int row, int col) {
    // As in ws_cell_type, -1 marks refusal, which keeps it apart from an error code of 0.
    KIV_CALL_ON(ws, null_worksheet, -1);
    return ws->get_error(row, col);
}

int ws_set_num(kiv_worksheet* ws, int row, int col, double value) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->set_num(row, col, value) ? 1 : 0);
}

int ws_set_text(kiv_worksheet* ws, int row, int col, const char* text) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->set_text(row, col, text) ? 1 : 0);
}

int ws_set_boolean(kiv_worksheet* ws, int row, int col, int value) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    // Comparing with 0 makes every nonzero int true, so 1, 2 and -1 all store the same boolean.
    return (ws->set_boolean(row, col, value != 0) ? 1 : 0);
}

int ws_set_datetime(kiv_worksheet* ws, int row, int col, double serial) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->set_datetime(row, col, serial) ? 1 : 0);
}

int ws_set_richtext(kiv_worksheet* ws, int row, int col, kiv_richtext* text) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    // The sheet is checked before the text, so when both are bad it is the sheet that gets
    // refused. Either refusal returns 0, the same as a set_richtext that reports false.
    KIV_ARGUMENT(text, 0);
    return (ws->set_richtext(row, col, text) ? 1 : 0);
}

// The code is passed on without a range check. C lets an int outside the enum through, so such a
// value reaches the worksheet as it is.
int ws_set_error(kiv_worksheet* ws, int row, int col, ErrorCodeEnum code) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->set_error(row, col, code) ? 1 : 0);
}

int ws_set_formula(kiv_worksheet* ws, int row, int col, const char* expr) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->set_formula(row, col, expr) ? 1 : 0);
}

// Takes a value and no expression: the expression goes in through ws_set_formula, a separate call
// on the same row and column. The string, boolean, datetime and error forms below are split from
// it in the same way.
int ws_set_formula_num(kiv_worksheet* ws, int row, int col, double value) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->set_formula_num(row, col, value) ? 1 : 0);
}

int ws_set_formula_string(kiv_worksheet* ws, int row, int col, const char* text) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->set_formula_string(row, col, text) ? 1 : 0);
}

int ws_set_formula_boolean(kiv_worksheet* ws, int row, int col, int value) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    // The int is reduced to true or false first, so passing 5 sets the same formula result as
    // passing 1.
    return (ws->set_formula_boolean(row, col, value != 0) ? 1 : 0);
}

int ws_set_formula_datetime(kiv_worksheet* ws, int row, int col, double serial) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->set_formula_datetime(row, col, serial) ? 1 : 0);
}

int ws_set_formula_error(kiv_worksheet* ws, int row, int col, ErrorCodeEnum code) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->set_formula_error(row, col, code) ? 1 : 0);
}

void ws_clear_contents(kiv_worksheet* ws, int row1, int col1, int row2, int col2) {
    // The empty third argument is the return value of a void function. A refused handle leaves the
    // cells alone and gives the caller nothing to test.
    KIV_CALL_ON(ws, null_worksheet, );
    ws->clear_contents(row1, col1, row2, col2);
}

void ws_set_cell_style(kiv_worksheet* ws, int row, int col, kiv_style* style) {
    KIV_CALL_ON(ws, null_worksheet, );
    // A refused style ends the call before the worksheet operation runs, so the cell keeps the
    // style it had.
    KIV_ARGUMENT(style, );
    ws->set_cell_style(row, col, style);
}

// Goes to the worksheet's cell_style, while ws_get_cell_style goes to get_style. The C names are
// nearly alike but the operations are separate, so one call cannot be swapped for the other
// without comparing the two.
kiv_style* ws_cell_style(const kiv_worksheet* ws, int row, int col) {
    KIV_CALL_ON(ws, null_worksheet, nullptr);
    return given_out(ws->cell_style(row, col));
}

kiv_style* ws_get_cell_style(const kiv_worksheet* ws, int row, int col) {
    KIV_CALL_ON(ws, null_worksheet, nullptr);
    return given_out(ws->get_style(row, col));
}

void ws_set_range_style(kiv_worksheet* ws, int row1, int col1, int row2, int col2, kiv_style* style) {
    KIV_CALL_ON(ws, null_worksheet, );
    KIV_ARGUMENT(style, );
    // The corners are neither sorted nor clipped here: a range given from (9, 4) to (2, 1) reaches
    // the worksheet in that order.
    ws->set_range_style(row1, col1, row2, col2, style);
}

int ws_is_default_row_height(const kiv_worksheet* ws, int first, int last) {
    // The 0 for a refused handle reads as "not default". A caller who then asks
    // ws_get_custom_row_height gets 0 there too, and no height.
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->is_default_row_height(first, last) ? 1 : 0);
}

// Read the height after a return of 1: a refused handle returns 0 before anything has been written
// through the pointer.
int ws_get_custom_row_height(const kiv_worksheet* ws, int first, int last, double* height, RowHeightUnitEnum unit) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->get_custom_row_height(first, last, height, unit) ? 1 : 0);
}

void ws_set_custom_row_height(kiv_worksheet* ws, int first, int last, double height, RowHeightUnitEnum unit) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_custom_row_height(first, last, height, unit);
}

int ws_is_default_col_width(const kiv_worksheet* ws, int first, int last) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->is_default_col_width(first, last) ? 1 : 0);
}

// Works like ws_get_custom_row_height, but the unit is a different enum. C accepts a constant of
// the row enum here without complaint, and its number would then be taken as a column unit.
int ws_get_custom_col_width(const kiv_worksheet* ws, int first, int last, double* width, ColWidthUnitEnum unit) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->get_custom_col_width(first, last, width, unit) ? 1 : 0);
}

void ws_set_custom_col_width(kiv_worksheet* ws, int first, int last, double width, ColWidthUnitEnum unit) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_custom_col_width(first, last, width, unit);
}

// Takes a non-const sheet, unlike ws_cell_style, so a caller holding a const handle cannot pass it
// here without a cast. ws_col_style is the same.
kiv_style* ws_row_style(kiv_worksheet* ws, int row) {
    KIV_CALL_ON(ws, null_worksheet, nullptr);
    return given_out(ws->row_style(row));
}

void ws_remove_row_style(kiv_worksheet* ws, int row) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->remove_row_style(row);
}

void ws_set_row_style(kiv_worksheet* ws, int first, int last, kiv_style* style) {
    KIV_CALL_ON(ws, null_worksheet, );
    KIV_ARGUMENT(style, );
    ws->set_row_style(first, last, style);
}

kiv_style* ws_col_style(kiv_worksheet* ws, int col) {
    KIV_CALL_ON(ws, null_worksheet, nullptr);
    return given_out(ws->col_style(col));
}

void ws_remove_col_style(kiv_worksheet* ws, int col) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->remove_col_style(col);
}

void ws_set_col_style(kiv_worksheet* ws, int first, int last, kiv_style* style) {
    KIV_CALL_ON(ws, null_worksheet, );
    KIV_ARGUMENT(style, );
    ws->set_col_style(first, last, style);
}

int ws_row_hidden(const kiv_worksheet* ws, int row) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->row_hidden(row) ? 1 : 0);
}

// One call both hides and shows: a nonzero flag passes true and 0 passes false, for the same first
// and last.
void ws_set_row_hidden(kiv_worksheet* ws, int first, int last, int hidden) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_row_hidden(first, last, hidden != 0);
}

int ws_col_hidden(const kiv_worksheet* ws, int col) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->col_hidden(col) ? 1 : 0);
}

void ws_set_col_hidden(kiv_worksheet* ws, int first, int last, int hidden) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_col_hidden(first, last, hidden != 0);
}

int ws_zoom(const kiv_worksheet* ws) {
    // Feeding the result straight into ws_set_zoom would hand on this 0 when the handle read from
    // was refused.
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->zoom();
}

void ws_set_zoom(kiv_worksheet* ws, int percent) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_zoom(percent);
}

int ws_right_to_left(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->right_to_left() ? 1 : 0);
}

void ws_set_right_to_left(kiv_worksheet* ws, int value) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_right_to_left(value != 0);
}

// The worksheet writes row and col. On a refused handle they keep what the caller had in them, and
// with no return value, presetting both is the way to notice. ws_active_cell and ws_split_cell
// behave alike.
void ws_topleft_cell(const kiv_worksheet* ws, int* row, int* col) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->topleft_cell(row, col);
}

void ws_set_topleft_cell(kiv_worksheet* ws, int row, int col) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_topleft_cell(row, col);
}

void ws_active_cell(const kiv_worksheet* ws, int* row, int* col) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->active_cell(row, col);
}

void ws_set_active_cell(kiv_worksheet* ws, int row, int col) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_active_cell(row, col);
}

void ws_split_cell(const kiv_worksheet* ws, int* row, int* col) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->split_cell(row, col);
}

void ws_set_split_cell(kiv_worksheet* ws, int row, int col) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_split_cell(row, col);
}

int ws_display_gridlines(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->display_gridlines() ? 1 : 0);
}

void ws_set_display_gridlines(kiv_worksheet* ws, int show) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_display_gridlines(show != 0);
}

// The count bounds a walk over ws_row_break. Since a refused handle gives 0, such a loop simply
// runs no times.
int ws_row_break_count(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->row_break_count();
}

// Takes a position among the breaks, not a row number; ws_set_row_break is the one that takes the
// row.
int ws_row_break(const kiv_worksheet* ws, int index) {
    KIV_CALL_ON(ws, null_worksheet, -1);
    return ws->row_break(index);
}

int ws_set_row_break(kiv_worksheet* ws, int row, int set) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->set_row_break(row, set != 0) ? 1 : 0);
}

int ws_col_break_count(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->col_break_count();
}

int ws_col_break(const kiv_worksheet* ws, int index) {
    KIV_CALL_ON(ws, null_worksheet, -1);
    return ws->col_break(index);
}

int ws_set_col_break(kiv_worksheet* ws, int col, int set) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->set_col_break(col, set != 0) ? 1 : 0);
}

// Separate from ws_display_gridlines: each has its own worksheet operation, and neither setter
// here calls the other's.
int ws_print_gridlines(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->print_gridlines() ? 1 : 0);
}

void ws_set_print_gridlines(kiv_worksheet* ws, int value) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_print_gridlines(value != 0);
}

int ws_print_headings(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->print_headings() ? 1 : 0);
}

void ws_set_print_headings(kiv_worksheet* ws, int value) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_print_headings(value != 0);
}

int ws_h_centered_printing(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->h_centered_printing() ? 1 : 0);
}

void ws_set_h_centered_printing(kiv_worksheet* ws, int value) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_h_centered_printing(value != 0);
}

int ws_v_centered_printing(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->v_centered_printing() ? 1 : 0);
}

void ws_set_v_centered_printing(kiv_worksheet* ws, int value) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_v_centered_printing(value != 0);
}

// No unit conversion happens in any of the margin functions. The setters name their value inches
// and hand it on as it is, and 0.0 can be a real margin as well as a refusal.
double ws_left_margin(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0.0);
    return ws->left_margin();
}

void ws_set_left_margin(kiv_worksheet* ws, double inches) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_left_margin(inches);
}

double ws_right_margin(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0.0);
    return ws->right_margin();
}

void ws_set_right_margin(kiv_worksheet* ws, double inches) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_right_margin(inches);
}

double ws_top_margin(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0.0);
    return ws->top_margin();
}

void ws_set_top_margin(kiv_worksheet* ws, double inches) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_top_margin(inches);
}

double ws_bottom_margin(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0.0);
    return ws->bottom_margin();
}

void ws_set_bottom_margin(kiv_worksheet* ws, double inches) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_bottom_margin(inches);
}

double ws_header_margin(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0.0);
    return ws->header_margin();
}

void ws_set_header_margin(kiv_worksheet* ws, double inches) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_header_margin(inches);
}

double ws_footer_margin(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0.0);
    return ws->footer_margin();
}

void ws_set_footer_margin(kiv_worksheet* ws, double inches) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_footer_margin(inches);
}

int ws_paper(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->paper();
}

// Reports 1 or 0, where ws_set_print_scale and ws_set_page_orientation return nothing, so a paper
// id the worksheet turns down can be noticed.
int ws_set_paper(kiv_worksheet* ws, int id) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return (ws->set_paper(id) ? 1 : 0);
}

int ws_print_scale(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->print_scale();
}

void ws_set_print_scale(kiv_worksheet* ws, int percent) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_print_scale(percent);
}

PageOrientEnum ws_page_orientation(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, ORIENT_DEFAULT);
    return ws->page_orientation();
}

void ws_set_page_orientation(kiv_worksheet* ws, PageOrientEnum orientation) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_page_orientation(orientation);
}

PrintErrorEnum ws_print_errors(const kiv_worksheet* ws) {
    // The refusal value is a regular member of the enum, as ORIENT_DEFAULT is for the orientation,
    // so neither works as an error mark.
    KIV_CALL_ON(ws, null_worksheet, PRINT_ERROR_NA);
    return ws->print_errors();
}

void ws_set_print_errors(kiv_worksheet* ws, PrintErrorEnum way) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_print_errors(way);
}

int ws_fit_page_height(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->fit_page_height();
}

// Height and width in pages are two operations, so a caller who wants both limits has to make both
// calls.
void ws_set_fit_page_height(kiv_worksheet* ws, int pages) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_fit_page_height(pages);
}

int ws_fit_page_width(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->fit_page_width();
}

void ws_set_fit_page_width(kiv_worksheet* ws, int pages) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_fit_page_width(pages);
}

const char* ws_page_header(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, nullptr);
    return ws->page_header();
}

// The text is not parsed or checked here, and since nothing is returned, the caller does not learn
// from this call whether it was taken.
void ws_set_page_header(kiv_worksheet* ws, const char* text) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_page_header(text);
}

const char* ws_page_footer(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, nullptr);
    return ws->page_footer();
}

void ws_set_page_footer(kiv_worksheet* ws, const char* text) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->set_page_footer(text);
}

}  // extern "C"
