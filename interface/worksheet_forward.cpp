// The worksheet object's cell operations, forwarded to its worktable object,
// and its sheet-level operations: name, kind, state, view, page breaks and
// print settings.
#include <cmath>
#include <string>

#include "common/include/coord.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "interface/boundary.h"
#include "interface/document_impl.h"
#include "interface/enum_message.h"
#include "interface/workbook_impl.h"
#include "interface/worksheet_impl.h"
#include "interface/worktable_impl.h"

namespace kiv {

namespace {

constexpr const char* invalid_cell_coordinate = "Invalid cell coordinate.";

using interface_detail::enum_message;

}  // namespace

template <class R, class F>
R iWorksheet_impl::sheet__(R failure, F&& body) const {
    const auto doc = get_idocument_impl().share_lock();
    std::lock_guard lock(m_mutex);
    // The sheet's name, kind and state live in the workbook's sheet list.
    const auto workbook = m_workbook.lock_workbook();
    // The locks are locals that outlive this call, so body runs and its result is formed while all
    // three are held.
    return interface_detail::guard(failure, std::forward<F>(body));
}

iDocument_impl& iWorksheet_impl::get_idocument_impl() const { return m_workbook.get_idocument_impl(); }

// ---- sheet ----

// The sheet limits.
int iWorksheet_impl::min_row() const { return m_cells->min_row(); }
// The limits and the cell operations further down go straight to the worktable object; none of the
// locks of sheet__ is taken here.
int iWorksheet_impl::min_col() const { return m_cells->min_col(); }
int iWorksheet_impl::max_row() const { return m_cells->max_row(); }
int iWorksheet_impl::max_col() const { return m_cells->max_col(); }

bool iWorksheet_impl::set_name(const char* name) {
    if (!name) {
        add_msg("The new name can not be empty.");
        return false;
    }
    // Tested before any lock is taken, so bad text ends the call with the model untouched.
    if (interface_detail::invalid_utf8(name)) return false;
    return sheet__(false, [&] {
        workbook_t& workbook = *m_workbook.get_workbook();
        // Copied and not just viewed: the rename changes the text behind get_name, and the
        // rekeying below still needs the old name.
        const std::string old_name(m_worksheet->get_name());
        const int position = workbook.get_worksheet_index(m_worksheet);
        // A sheet that is not found has position -1, which becomes the largest size_t and so
        // matches no real sheet; mapping it to 0 would aim the rename at the first one. A refused
        // rename returns before the rekeying, so the old key stays in use.
        if (!workbook.rename_worksheet(static_cast<size_t>(position < 0 ? -1 : position), name)) return false;
        // Must follow a successful rename: the workbook object finds this object by name, and
        // without this step a lookup under the new name would miss it.
        m_workbook.rekey_worksheet__(old_name, std::string(name));
        return true;
    });
}

int iWorksheet_impl::sheet_type() const {
    return sheet__(0, [&] {
        const workbook_t& workbook = *m_workbook.get_workbook();
        const int position = workbook.get_worksheet_index(m_worksheet);
        // A sheet missing from the list is answered here with 0, the same value as after an
        // exception, so a caller cannot tell the two apart.
        return position < 0 ? 0 : workbook.get_sheet_type(static_cast<size_t>(position));
    });
}

SheetStateEnum iWorksheet_impl::get_sheet_state() const {
    return sheet__(SHEET_VISIBLE, [&] {
        const workbook_t& workbook = *m_workbook.get_workbook();
        const int position = workbook.get_worksheet_index(m_worksheet);
        // Unlike sheet_type, this does not answer for a missing sheet itself: -1 goes on as the
        // largest size_t, and the workbook decides what to make of it.
        return static_cast<SheetStateEnum>(workbook.get_sheet_state(static_cast<size_t>(position < 0 ? -1 : position)));
    });
}

// ---- forwarded cell operations ----

int iWorksheet_impl::cell_type(int row, int col) const { return m_cells->cell_type(row, col); }
// The guard turns an exception into false; the plain forwards around it add no handling of their
// own.
bool iWorksheet_impl::contains_formula(int row, int col) const {
    return interface_detail::guard(false, [&] { return m_cells->contains_formula(row, col); });
}
bool iWorksheet_impl::contains_richtext(int row, int col) const { return m_cells->contains_richtext(row, col); }
double iWorksheet_impl::get_num(int row, int col) const { return m_cells->get_num(row, col); }
const char* iWorksheet_impl::get_text(int row, int col) const { return m_cells->get_text(row, col); }
bool iWorksheet_impl::get_boolean(int row, int col) const { return m_cells->get_boolean(row, col); }
double iWorksheet_impl::get_datetime(int row, int col) const { return m_cells->get_datetime(row, col); }
iRichtext* iWorksheet_impl::get_richtext(int row, int col) const { return m_cells->get_richtext(row, col); }
const char* iWorksheet_impl::get_formula_expr(int row, int col) const { return m_cells->get_formula_expr(row, col); }
int iWorksheet_impl::get_error(int row, int col) const { return m_cells->get_error(row, col); }
// For this and the setters that follow, the bool is the worktable object's own answer, and row and
// col are not checked here.
bool iWorksheet_impl::set_num(int row, int col, double value) { return m_cells->set_num(row, col, value); }
bool iWorksheet_impl::set_text(int row, int col, const char* text) { return m_cells->set_text(row, col, text); }
bool iWorksheet_impl::set_boolean(int row, int col, bool value) { return m_cells->set_boolean(row, col, value); }
bool iWorksheet_impl::set_datetime(int row, int col, double serial) { return m_cells->set_datetime(row, col, serial); }
bool iWorksheet_impl::set_richtext(int row, int col, iRichtext* text) { return m_cells->set_richtext(row, col, text); }
bool iWorksheet_impl::set_error(int row, int col, ErrorCodeEnum code) { return m_cells->set_error(row, col, code); }
bool iWorksheet_impl::set_formula(int row, int col, const char* expr) { return m_cells->set_formula(row, col, expr); }
bool iWorksheet_impl::set_formula_num(int row, int col, double value) {
    return m_cells->set_formula_num(row, col, value);
}
bool iWorksheet_impl::set_formula_string(int row, int col, const char* text) {
    return m_cells->set_formula_string(row, col, text);
}
bool iWorksheet_impl::set_formula_boolean(int row, int col, bool value) {
    return m_cells->set_formula_boolean(row, col, value);
}
bool iWorksheet_impl::set_formula_datetime(int row, int col, double serial) {
    return m_cells->set_formula_datetime(row, col, serial);
}
bool iWorksheet_impl::set_formula_error(int row, int col, ErrorCodeEnum code) {
    return m_cells->set_formula_error(row, col, code);
}
void iWorksheet_impl::clear_contents(int row1, int col1, int row2, int col2) {
    m_cells->clear_contents(row1, col1, row2, col2);
}
// Checks the cell before forwarding, so an invalid one never reaches the worktable object.
// set_range_style does no such check here and hands its corners on as given.
void iWorksheet_impl::set_cell_style(int row, int col, iStyle* style) {
    if (!is_valid_cell(row, col)) {
        add_msg("invalid cell.");
        return;
    }
    m_cells->set_cell_style(row, col, style);
}
iStyle* iWorksheet_impl::cell_style(int row, int col) const { return m_cells->cell_style(row, col); }
iStyle* iWorksheet_impl::get_style(int row, int col) const { return m_cells->get_style(row, col); }
void iWorksheet_impl::set_range_style(int row1, int col1, int row2, int col2, iStyle* style) {
    m_cells->set_range_style(row1, col1, row2, col2, style);
}
bool iWorksheet_impl::is_default_row_height(int first, int last) const {
    return m_cells->is_default_row_height(first, last);
}
// height and unit travel together with no conversion here, so the number stays in the caller's
// unit until the worktable object handles it. Column widths work the same way.
bool iWorksheet_impl::get_custom_row_height(int first, int last, double* height, RowHeightUnitEnum unit) const {
    return m_cells->get_custom_row_height(first, last, height, unit);
}
void iWorksheet_impl::set_custom_row_height(int first, int last, double height, RowHeightUnitEnum unit) {
    m_cells->set_custom_row_height(first, last, height, unit);
}
bool iWorksheet_impl::is_default_col_width(int first, int last) const {
    return m_cells->is_default_col_width(first, last);
}
bool iWorksheet_impl::get_custom_col_width(int first, int last, double* width, ColWidthUnitEnum unit) const {
    return m_cells->get_custom_col_width(first, last, width, unit);
}
void iWorksheet_impl::set_custom_col_width(int first, int last, double width, ColWidthUnitEnum unit) {
    m_cells->set_custom_col_width(first, last, width, unit);
}
iStyle* iWorksheet_impl::row_style(int row) { return m_cells->row_style(row); }
void iWorksheet_impl::remove_row_style(int row) { m_cells->remove_row_style(row); }
void iWorksheet_impl::set_row_style(int first, int last, iStyle* style) { m_cells->set_row_style(first, last, style); }
iStyle* iWorksheet_impl::col_style(int col) { return m_cells->col_style(col); }
void iWorksheet_impl::remove_col_style(int col) { m_cells->remove_col_style(col); }
void iWorksheet_impl::set_col_style(int first, int last, iStyle* style) { m_cells->set_col_style(first, last, style); }
bool iWorksheet_impl::row_hidden(int row) const { return m_cells->row_hidden(row); }
void iWorksheet_impl::set_row_hidden(int first, int last, bool hidden) { m_cells->set_row_hidden(first, last, hidden); }
bool iWorksheet_impl::col_hidden(int col) const { return m_cells->col_hidden(col); }
void iWorksheet_impl::set_col_hidden(int first, int last, bool hidden) { m_cells->set_col_hidden(first, last, hidden); }

// ---- view ----

int iWorksheet_impl::zoom() const {
    // The failure value 0 lies outside the 10..400 that set_zoom lets through, so it cannot be
    // mistaken for a zoom set there.
    return sheet__(0, [&] { return m_worksheet->zoom(); });
}

void iWorksheet_impl::set_zoom(int percent) {
    // Both ends are allowed: 10 and 400 pass, while 9 and 401 return with no message and no
    // change.
    if (percent < 10 || percent > 400) return;
    // sheet__ has to return an R, so a body with nothing to report ends in a dummy 0. It matches
    // the int deduced from the failure value and is then dropped; the other void setters do the
    // same.
    sheet__(0, [&] {
        m_worksheet->set_zoom(percent);
        return 0;
    });
}

bool iWorksheet_impl::right_to_left() const {
    return sheet__(false, [&] { return m_worksheet->right_to_left(); });
}

void iWorksheet_impl::set_right_to_left(bool value) {
    sheet__(0, [&] {
        m_worksheet->set_right_to_left(value);
        return 0;
    });
}

namespace {

// A null pointer is skipped, so a caller may ask for the row or the column alone.
void zero(int* row, int* col) {
    if (row) *row = 0;
    if (col) *col = 0;
}

}  // namespace

void iWorksheet_impl::topleft_cell(int* row, int* col) const {
    // Done before the locks and the guard: if the model throws before it writes, the caller reads
    // 0, 0 and not leftover values. Rows and columns count from 1, so 0, 0 is never a real cell.
    zero(row, col);
    sheet__(0, [&] {
        m_worksheet->topleft_cell(row, col);
        return 0;
    });
}

void iWorksheet_impl::set_topleft_cell(int row, int col) {
    // Checked ahead of sheet__, so a bad cell costs no lock and cannot change the model.
    if (!is_valid_cell(row, col)) {
        add_msg(invalid_cell_coordinate);
        return;
    }
    // The model's bool becomes an int only to suit sheet__; this method is void, so the result is
    // dropped.
    sheet__(0, [&] { return m_worksheet->set_topleft_cell(row, col) ? 1 : 0; });
}

void iWorksheet_impl::active_cell(int* row, int* col) const {
    zero(row, col);
    sheet__(0, [&] {
        m_worksheet->active_cell(row, col);
        return 0;
    });
}

void iWorksheet_impl::set_active_cell(int row, int col) {
    if (!is_valid_cell(row, col)) {
        add_msg(invalid_cell_coordinate);
        return;
    }
    sheet__(0, [&] { return m_worksheet->set_active_cell(row, col) ? 1 : 0; });
}

void iWorksheet_impl::split_cell(int* row, int* col) const {
    zero(row, col);
    sheet__(0, [&] {
        m_worksheet->split_cell(row, col);
        return 0;
    });
}

// A row or column of 0 is refused like any other invalid cell, so the 0, 0 that split_cell starts
// from cannot be handed back here.
void iWorksheet_impl::set_split_cell(int row, int col) {
    if (!is_valid_cell(row, col)) {
        add_msg(invalid_cell_coordinate);
        return;
    }
    sheet__(0, [&] { return m_worksheet->set_split(row, col) ? 1 : 0; });
}

bool iWorksheet_impl::display_gridlines() const {
    // The model knows this setting as display_lines; getter and setter have to name the same one
    // to stay a pair.
    return sheet__(false, [&] { return m_worksheet->display_lines(); });
}

void iWorksheet_impl::set_display_gridlines(bool show) {
    sheet__(0, [&] {
        m_worksheet->set_display_lines(show);
        return 0;
    });
}

// ---- page breaks ----

int iWorksheet_impl::row_break_count() const {
    // A failure reads as 0 breaks, so a loop over the count does nothing.
    return sheet__(0, [&] { return m_worksheet->row_break_count(); });
}

int iWorksheet_impl::row_break(int index) const {
    // The failure value -1 cannot be the row of a break made through set_row_break, which takes
    // rows from 1 up.
    return sheet__(-1, [&] { return m_worksheet->row_break(index); });
}

bool iWorksheet_impl::set_row_break(int row, bool set) {
    // Both ends are accepted: 1 and 1048576 pass, 0 and 1048577 are refused. The test also applies
    // when set is false, so clearing a break needs a valid row too.
    if (row < 1 || row > max_rows) {
        add_msg("Row out of range.");
        return false;
    }
    return sheet__(false, [&] { return m_worksheet->set_row_break(row, set); });
}

int iWorksheet_impl::col_break_count() const {
    return sheet__(0, [&] { return m_worksheet->col_break_count(); });
}

int iWorksheet_impl::col_break(int index) const {
    return sheet__(-1, [&] { return m_worksheet->col_break(index); });
}

bool iWorksheet_impl::set_col_break(int col, bool set) {
    // The same rule for columns, with 16384 as the last one accepted and 16385 the first one
    // refused.
    if (col < 1 || col > max_cols) {
        add_msg("Column out of range.");
        return false;
    }
    return sheet__(false, [&] { return m_worksheet->set_col_break(col, set); });
}

// ---- printing ----

#define KIV_SHEET_FLAG(getter, setter)                                   \
    bool iWorksheet_impl::getter() const {                               \
        return sheet__(false, [&] { return m_worksheet->getter(); });    \
    }                                                                    \
    void iWorksheet_impl::setter(bool value) {                           \
        sheet__(0, [&] {                                                 \
            m_worksheet->setter(value);                                  \
            return 0;                                                    \
        });                                                              \
    }

// Each line defines a getter and a setter that call model methods of the same names, so a new flag
// must be named alike in both classes. A getter gives false on an exception, which looks the same
// as a flag that is off.
KIV_SHEET_FLAG(print_gridlines, set_print_gridlines)
KIV_SHEET_FLAG(print_headings, set_print_headings)
KIV_SHEET_FLAG(h_centered_printing, set_h_centered_printing)
KIV_SHEET_FLAG(v_centered_printing, set_v_centered_printing)
#undef KIV_SHEET_FLAG

#define KIV_SHEET_MARGIN(getter, setter)                                 \
    double iWorksheet_impl::getter() const {                             \
        return sheet__(0.0, [&] { return m_worksheet->getter(); });      \
    }                                                                    \
    void iWorksheet_impl::setter(double inches) {                        \
        if (!std::isfinite(inches)) {                                    \
            add_msg(interface_detail::not_finite);                       \
            return;                                                      \
        }                                                                \
        sheet__(0, [&] {                                                 \
            m_worksheet->setter(inches < 0 ? 0.0 : inches);              \
            return 0;                                                    \
        });                                                              \
    }

KIV_SHEET_MARGIN(left_margin, set_left_margin)
KIV_SHEET_MARGIN(right_margin, set_right_margin)
KIV_SHEET_MARGIN(top_margin, set_top_margin)
KIV_SHEET_MARGIN(bottom_margin, set_bottom_margin)
KIV_SHEET_MARGIN(header_margin, set_header_margin)
KIV_SHEET_MARGIN(footer_margin, set_footer_margin)
#undef KIV_SHEET_MARGIN

int iWorksheet_impl::paper() const {
    return sheet__(0, [&] { return m_worksheet->paper(); });
}

bool iWorksheet_impl::set_paper(int id) {
    // The id is not tested here; the model judges it, and its false comes back just like the false
    // for an exception.
    return sheet__(false, [&] { return m_worksheet->set_paper(id); });
}

int iWorksheet_impl::print_scale() const {
    return sheet__(0, [&] { return m_worksheet->print_scale(); });
}

void iWorksheet_impl::set_print_scale(int percent) {
    // A negative percent is dropped without a message. 0 and everything above it goes on to the
    // model, as no upper limit is applied here.
    if (percent < 0) return;
    sheet__(0, [&] {
        m_worksheet->set_print_scale(percent);
        return 0;
    });
}

PageOrientEnum iWorksheet_impl::page_orientation() const {
    return sheet__(ORIENT_DEFAULT, [&] {
        const int value = static_cast<int>(m_worksheet->print_orientation());
        // Only 1 and 2 are carried over. 0 or an unknown number such as 7 becomes ORIENT_DEFAULT,
        // so the caller does not receive a value outside the enumeration.
        return value == 1 || value == 2 ? static_cast<PageOrientEnum>(value) : ORIENT_DEFAULT;
    });
}

void iWorksheet_impl::set_page_orientation(PageOrientEnum orientation) {
    // Tested as an int because a caller can cast any number to the enumeration. 0, 1 and 2 pass;
    // -1 or 3 leaves a message and the model as it was.
    const int value = static_cast<int>(orientation);
    if (value < 0 || value > 2) {
        enum_message("orientation", "PageOrientEnum");
        return;
    }
    sheet__(0, [&] {
        // The public and the model enumeration are tied by number alone, so their values have to
        // stay in step. The same holds for set_print_errors.
        m_worksheet->set_print_orientation(static_cast<mta::orientation_enum>(value));
        return 0;
    });
}

PrintErrorEnum iWorksheet_impl::print_errors() const {
    return sheet__(PRINT_ERROR_NA, [&] {
        const int value = static_cast<int>(m_worksheet->print_errors());
        // 0, 1 and 2 pass through unchanged; 3 and every other number give PRINT_ERROR_NA. That is
        // also the failure value, so it does not prove that the sheet was read.
        return value >= 0 && value < 3 ? static_cast<PrintErrorEnum>(value) : PRINT_ERROR_NA;
    });
}

void iWorksheet_impl::set_print_errors(PrintErrorEnum way) {
    const int value = static_cast<int>(way);
    // The range here is one wider than the getter's test: 3 is accepted and reads back through the
    // getter's fallback.
    if (value < 0 || value > 3) {
        enum_message("way", "PrintErrorEnum");
        return;
    }
    sheet__(0, [&] {
        m_worksheet->set_print_errors(static_cast<mta::print_error_enum>(value));
        return 0;
    });
}

int iWorksheet_impl::fit_page_height() const {
    // Height goes with the model's vertical page count and width with the horizontal one; each
    // getter and its setter must use the same axis.
    return sheet__(0, [&] { return m_worksheet->v_pages_fit(); });
}

void iWorksheet_impl::set_fit_page_height(int pages) {
    // No range test is made here, so the model receives the number as given, and so it does for
    // the width.
    sheet__(0, [&] {
        m_worksheet->set_v_pages_fit(pages);
        return 0;
    });
}

int iWorksheet_impl::fit_page_width() const {
    return sheet__(0, [&] { return m_worksheet->h_pages_fit(); });
}

void iWorksheet_impl::set_fit_page_width(int pages) {
    sheet__(0, [&] {
        m_worksheet->set_h_pages_fit(pages);
        return 0;
    });
}

const char* iWorksheet_impl::page_header() const {
    // R is spelled out because nullptr alone would make it std::nullptr_t, which cannot hold the
    // text pointer.
    return sheet__<const char*>(nullptr, [&]() -> const char* {
        const std::string_view text = m_worksheet->page_header();
        // Null stands both for an empty header and for a failure. Otherwise the pointer leads into
        // the model's own text and no copy is kept here, which is why a change of header ends its
        // validity.
        return text.empty() ? nullptr : text.data();
    });
}

void iWorksheet_impl::set_page_header(const char* text) {
    // Runs before the locks, so a refused text leaves the old header in place.
    if (interface_detail::invalid_utf8(text)) return;
    sheet__(0, [&] {
        // Null is passed on as empty text, so a caller can clear the header with it; making a
        // string from a null pointer would be undefined.
        m_worksheet->set_page_header(text ? text : "");
        return 0;
    });
}

const char* iWorksheet_impl::page_footer() const {
    return sheet__<const char*>(nullptr, [&]() -> const char* {
        const std::string_view text = m_worksheet->page_footer();
        // Same contract as page_header: null when empty, otherwise a pointer into the model's
        // text.
        return text.empty() ? nullptr : text.data();
    });
}

void iWorksheet_impl::set_page_footer(const char* text) {
    if (interface_detail::invalid_utf8(text)) return;
    sheet__(0, [&] {
        // Null clears the footer in the same way as the header.
        m_worksheet->set_page_footer(text ? text : "");
        return 0;
    });
}

}  // namespace kiv
