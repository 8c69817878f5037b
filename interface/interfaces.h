// The interface classes that C++ clients receive from the library. Every
// object belongs to the library: a client frees a document only through
// release(), and everything obtained through a document dies with it.
// Texts are UTF-8; a failed operation returns its failure value (false,
// null, -1) and leaves a message that run_msg() returns.
#pragma once

#include "interface/enum.h"
#include "interface/export.h"

namespace kiv {

class iWorkbook;
class iWorksheet;
class iStyle;
class iRichtext;

// An open workbook document.
class KIV_API iDocument {
public:
    // The document's workbook; lives until the document is released.
    virtual iWorkbook* get_workbook() = 0;
    // Saves the document as an xlsx package to `path`; a null path saves to
    // the file the document was loaded from or last saved to. False when the
    // workbook has no worksheet, there is no file name, or writing fails.
    virtual bool save(const char* path) const = 0;
    // Writes the active sheet as CSV (comma, double quotes) to `path`; a null
    // or empty path names the file after the sheet, in the working folder.
    // False when the active sheet is no worksheet or writing fails.
    virtual bool save_to_csv(const char* path) const = 0;
    // Closes the document and frees it with everything obtained through it.
    // Waits for calls on the document that are under way.
    virtual void release() = 0;
    virtual ~iDocument();
};

// How a CSV file is read into a new document. Characters of the quote, the
// delimiter and the trimmed set must not overlap: a setting that makes them
// overlap stays in effect and leaves a message.
class KIV_API iCSVPolicy {
public:
    // The field delimiter (",").
    virtual char get_delimiter() const = 0;
    // Sets the delimiter; false when it overlaps the quote or a trim character.
    virtual bool set_delimiter(char delimiter) = 0;
    // The quote character ('"'), also while quoting is off.
    virtual char get_quote() const = 0;
    // Sets the quote character and switches quoting on.
    virtual void set_quote(char quote) = 0;
    // Switches quoting off: quote characters are plain text.
    virtual void set_no_quote() = 0;
    virtual bool is_quote_enabled() const = 0;
    // Adds a character cut from both ends of every field.
    virtual void add_trim_char(char c) = 0;
    virtual void clear_trim_chars() = 0;
    // Fields of the 1-based column are not loaded.
    virtual void ignore_column(int column) = 0;
    // Decimal point of numbers written as text (".").
    virtual char decimal_symbol() const = 0;
    // Not checked here: a load refuses a decimal symbol equal to the separator.
    virtual void set_decimal_symbol(char c) = 0;
    // Separator of digit groups in numbers written as text (",").
    virtual char thousand_separator() const = 0;
    virtual void set_thousand_separator(char c) = 0;
    // Digits between separators (3).
    virtual int group_size() const = 0;
    virtual void set_group_size(int size) = 0;
    // Sign allowed before or after a number; "" when none.
    virtual const char* currency_sign() const = 0;
    // A null sign is refused with a message; an empty one is ignored.
    virtual void set_currency_sign(const char* sign) = 0;
    // Format that text fields are tried against as date-times; null when none.
    virtual const char* datetime_format() const = 0;
    // A null or empty format is ignored.
    virtual void set_datetime_format(const char* format) = 0;
    virtual ~iCSVPolicy();
};

// The workbook of a document: its sheets.
class KIV_API iWorkbook {
public:
    // Appends a worksheet; a null or empty name gives the next free "SheetN".
    // Null for a name of more than 31 characters or one a worksheet has.
    virtual iWorksheet* add_worksheet(const char* name) = 0;
    // Number of worksheets.
    virtual int sheet_count() const = 0;
    // The name of the sheet at the 0-based position; null outside the list.
    virtual const char* sheet_name(int position) const = 0;
    virtual ~iWorkbook();
};

// One worksheet of a workbook. Rows and columns are 1-based (1..1048576,
// 1..16384). Getters of a cell of another kind leave a message and give 0,
// false or null; a refused setter leaves a message and changes nothing.
class KIV_API iWorksheet {
public:
    // The sheet limits: 1, 1, 1048576, 16384.
    virtual int min_row() const = 0;
    virtual int min_col() const = 0;
    virtual int max_row() const = 0;
    virtual int max_col() const = 0;
    // The sheet's name; null when it has none.
    virtual const char* name() const = 0;
    // Renames the sheet; false for a null, empty, too long (over 31
    // characters), invalid UTF-8 or taken name (its own included).
    virtual bool set_name(const char* name) = 0;
    // 1 for a worksheet.
    virtual int sheet_type() const = 0;
    virtual SheetStateEnum get_sheet_state() const = 0;

    // ---- cell values ----
    // 0 empty, 1 number, 2 text, 3 boolean, 4 date-time, 5 error (a formula:
    // its cached result's); -1 outside the sheet or for a formula not yet calculated.
    virtual int cell_type(int row, int col) const = 0;
    virtual bool contains_formula(int row, int col) const = 0;
    virtual bool contains_richtext(int row, int col) const = 0;
    // The number (or a formula's cached number); 0.0 with a message otherwise.
    virtual double get_num(int row, int col) const = 0;
    // The text (a rich text's plain text, or a formula's cached text); null
    // otherwise. Valid until the cell changes.
    virtual const char* get_text(int row, int col) const = 0;
    virtual bool get_boolean(int row, int col) const = 0;
    // The date-time as a day serial of the 1900 date system.
    virtual double get_datetime(int row, int col) const = 0;
    // A copy of the cell's rich text in a new object that the client
    // releases (else it dies with the document); null otherwise.
    virtual iRichtext* get_richtext(int row, int col) const = 0;
    // The formula without "="; null for a cell without formula.
    virtual const char* get_formula_expr(int row, int col) const = 0;
    // The error as an ErrorCodeEnum value, 0 for a cell without error, -1 on
    // failure (outside the sheet, a formula not yet calculated).
    virtual int get_error(int row, int col) const = 0;
    // Integral values are stored as integers, others as doubles.
    virtual bool set_num(int row, int col, double value) = 0;
    // "" empties the cell; a text starting with "=" stays text.
    virtual bool set_text(int row, int col, const char* text) = 0;
    virtual bool set_boolean(int row, int col, bool value) = 0;
    // A day serial from 0 to 2958465.99999; the cell gets number format 14.
    virtual bool set_datetime(int row, int col, double serial) = 0;
    // Stores a copy of the rich text.
    virtual bool set_richtext(int row, int col, iRichtext* text) = 0;
    virtual bool set_error(int row, int col, ErrorCodeEnum code) = 0;

    // ---- formulas and cached results (no calculation happens) ----
    // Stores the formula text, trimmed and without a leading "=".
    virtual bool set_formula(int row, int col, const char* expr) = 0;
    // Set the cached result of the cell's formula; false for a cell without formula.
    virtual bool set_formula_num(int row, int col, double value) = 0;
    virtual bool set_formula_string(int row, int col, const char* text) = 0;
    virtual bool set_formula_boolean(int row, int col, bool value) = 0;
    virtual bool set_formula_datetime(int row, int col, double serial) = 0;
    virtual bool set_formula_error(int row, int col, ErrorCodeEnum code) = 0;
    // Clears values and formulas of a range (corners in any order); styles stay.
    virtual void clear_contents(int row1, int col1, int row2, int col2) = 0;

    // ---- styles, sizes, hidden rows and columns ----
    virtual void set_cell_style(int row, int col, iStyle* style) = 0;
    // The cell's format in the sheet's scratch style object, which the next
    // cell_style, row_style or col_style call overwrites.
    virtual iStyle* cell_style(int row, int col) const = 0;
    // The cell's format in a new style object that the client releases.
    virtual iStyle* get_style(int row, int col) const = 0;
    virtual void set_range_style(int row1, int col1, int row2, int col2, iStyle* style) = 0;
    // True when every row of first..last (only `first` when last is 0) has the default height.
    virtual bool is_default_row_height(int first, int last) const = 0;
    // The summed height of the rows; false when one of them has the default height.
    virtual bool get_custom_row_height(int first, int last, double* height, RowHeightUnitEnum unit) const = 0;
    // At most 409 points a row.
    virtual void set_custom_row_height(int first, int last, double height, RowHeightUnitEnum unit) = 0;
    virtual bool is_default_col_width(int first, int last) const = 0;
    virtual bool get_custom_col_width(int first, int last, double* width, ColWidthUnitEnum unit) const = 0;
    // At most 255 characters a column.
    virtual void set_custom_col_width(int first, int last, double width, ColWidthUnitEnum unit) = 0;
    virtual iStyle* row_style(int row) = 0;
    virtual void remove_row_style(int row) = 0;
    virtual void set_row_style(int first, int last, iStyle* style) = 0;
    virtual iStyle* col_style(int col) = 0;
    virtual void remove_col_style(int col) = 0;
    virtual void set_col_style(int first, int last, iStyle* style) = 0;
    virtual bool row_hidden(int row) const = 0;
    virtual void set_row_hidden(int first, int last, bool hidden) = 0;
    virtual bool col_hidden(int col) const = 0;
    virtual void set_col_hidden(int first, int last, bool hidden) = 0;

    // ---- view ----
    // Zoom in percent; set_zoom ignores values outside 10..400.
    virtual int zoom() const = 0;
    virtual void set_zoom(int percent) = 0;
    virtual bool right_to_left() const = 0;
    virtual void set_right_to_left(bool value) = 0;
    // Cells of the first view; 0, 0 when absent. Null out-parameters are skipped.
    virtual void topleft_cell(int* row, int* col) const = 0;
    virtual void set_topleft_cell(int row, int col) = 0;
    virtual void active_cell(int* row, int* col) const = 0;
    virtual void set_active_cell(int row, int col) = 0;
    // The cell at which the view's panes split (frozen panes).
    virtual void split_cell(int* row, int* col) const = 0;
    virtual void set_split_cell(int row, int col) = 0;
    virtual bool display_gridlines() const = 0;
    virtual void set_display_gridlines(bool show) = 0;

    // ---- page breaks ----
    virtual int row_break_count() const = 0;
    // The row of the index-th break; -1 outside.
    virtual int row_break(int index) const = 0;
    // Adds (true) or removes (false) the break above the row.
    virtual bool set_row_break(int row, bool set) = 0;
    virtual int col_break_count() const = 0;
    virtual int col_break(int index) const = 0;
    virtual bool set_col_break(int col, bool set) = 0;

    // ---- printing ----
    virtual bool print_gridlines() const = 0;
    virtual void set_print_gridlines(bool value) = 0;
    virtual bool print_headings() const = 0;
    virtual void set_print_headings(bool value) = 0;
    virtual bool h_centered_printing() const = 0;
    virtual void set_h_centered_printing(bool value) = 0;
    virtual bool v_centered_printing() const = 0;
    virtual void set_v_centered_printing(bool value) = 0;
    // Margins in inches; a negative value stores 0.
    virtual double left_margin() const = 0;
    virtual void set_left_margin(double inches) = 0;
    virtual double right_margin() const = 0;
    virtual void set_right_margin(double inches) = 0;
    virtual double top_margin() const = 0;
    virtual void set_top_margin(double inches) = 0;
    virtual double bottom_margin() const = 0;
    virtual void set_bottom_margin(double inches) = 0;
    virtual double header_margin() const = 0;
    virtual void set_header_margin(double inches) = 0;
    virtual double footer_margin() const = 0;
    virtual void set_footer_margin(double inches) = 0;
    // Paper size id 1..118 (9 is A4).
    virtual int paper() const = 0;
    virtual bool set_paper(int id) = 0;
    // Scale in percent; values outside 10..400 are ignored.
    virtual int print_scale() const = 0;
    virtual void set_print_scale(int percent) = 0;
    virtual PageOrientEnum page_orientation() const = 0;
    virtual void set_page_orientation(PageOrientEnum orientation) = 0;
    virtual PrintErrorEnum print_errors() const = 0;
    virtual void set_print_errors(PrintErrorEnum way) = 0;
    // Pages to fit the sheet to; values of 0 and below are ignored.
    virtual int fit_page_height() const = 0;
    virtual void set_fit_page_height(int pages) = 0;
    virtual int fit_page_width() const = 0;
    virtual void set_fit_page_width(int pages) = 0;
    // Header and footer texts; null when empty. A null text empties them.
    virtual const char* page_header() const = 0;
    virtual void set_page_header(const char* text) = 0;
    virtual const char* page_footer() const = 0;
    virtual void set_page_footer(const char* text) = 0;

    virtual ~iWorksheet();
};

}  // namespace kiv
