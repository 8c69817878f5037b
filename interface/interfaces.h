// The interface classes that C++ clients receive from the library. Every
// object belongs to the library: a client frees a document only through
// release(), and everything obtained through a document dies with it.
// Texts are UTF-8; a failed operation returns its failure value (false,
// null, -1) and leaves a message that run_msg() returns. A text argument
// that is not valid UTF-8 is refused with "The text is not valid UTF-8."
// and changes nothing.
#pragma once

#include "enum.h"
#include "export.h"

namespace kiv {

class iWorkbook;
class iWorksheet;
class iStyle;
class iRichtext;
class iTabledef;

// An open workbook document.
class KIV_API iDocument {
public:
    // The document's workbook; lives until the document is released.
    virtual iWorkbook* get_workbook() = 0;
    // Saves the document as an xlsx package to `path`; a null path saves to
    // the xlsx file the document was loaded from or last saved to. A
    // document made anew or loaded from CSV has no such file until it is
    // saved with a path, so a CSV file is never written over as xlsx. False
    // when the workbook has no worksheet, there is no file name, or writing
    // fails (the message names the path and the system's reason).
    virtual bool save(const char* path) const = 0;
    // Writes the active sheet as CSV (comma, double quotes) to `path`; a null
    // or empty path names the file after the sheet, in the working folder.
    // False when the active sheet is no worksheet or writing fails.
    virtual bool save_to_csv(const char* path) const = 0;
    // Closes the document and frees it with everything obtained through it.
    // Waits for calls on the document that are under way.
    virtual void release() = 0;

protected:
    // Objects are freed only by the library (release, or with their
    // document): `delete` through an interface pointer does not compile.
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

protected:
    // Freed by the library only, as documents are.
    virtual ~iCSVPolicy();
};

// The workbook of a document: its settings, its sheets (positions are
// 0-based, in tab order), its defined names, its named cell styles and the
// rich texts it hands out. Without a worksheet, the style and name
// operations refuse with a message.
class KIV_API iWorkbook {
public:
    // The 1904 date system instead of the 1900 one.
    virtual bool is_date1904() const = 0;
    virtual void set_date1904(bool flag) = 0;
    // A1 references instead of R1C1 ones.
    virtual bool is_a1_ref_mode() const = 0;
    virtual void set_a1_ref_mode(bool flag) = 0;
    // When formulas are recalculated.
    virtual CalcTypeEnum get_calc_mode() const = 0;
    // A value outside CalcTypeEnum is refused with a message.
    virtual void set_calc_mode(CalcTypeEnum mode) = 0;
    // Appends a worksheet; a null or empty name gives the next free "SheetN".
    // Null, with a message, for a name of more than 31 characters, one
    // holding any of [ ] : * ? / \, one beginning or ending with an
    // apostrophe, "History" in any letter case, or one a sheet has (letter
    // case ignored: "DATA" beside "Data" is refused).
    virtual iWorksheet* add_worksheet(const char* name) = 0;
    // Inserts a worksheet before the position; a negative position or one
    // past the last sheet appends. Refuses names as add_worksheet does. The
    // active sheet stays active.
    virtual iWorksheet* insert_worksheet(int position, const char* name) = 0;
    // Moves the sheet at the 0-based position `from` to the 1-based place
    // `to`, 1 to the number of sheets (that number makes it the last);
    // nothing when it stands there already (to == from + 1). A position or
    // place outside the sheets leaves "Index out of range: ..." and changes
    // nothing. The active sheet stays active wherever it moves to.
    virtual void shift_sheet(int from, int to) = 0;
    // Deletes a worksheet; "Index out of range." outside the sheets. Its
    // worksheet object and the objects below it (tables) are freed, once the
    // calls under way on the document end: C functions refuse their handles
    // from then on, a C++ caller must not use them. The active sheet stays
    // active; when it is the one deleted, the next visible sheet (else the
    // nearest visible one before it) becomes active. References to the sheet
    // become #REF! (see wb_delete_sheet); a deletion that would make a text
    // longer than 8,192 characters as stored is refused with a message
    // naming it and its length, and deletes nothing.
    virtual void delete_sheet(int position) = 0;
    // Number of worksheets (the sheets that have a worksheet object). The
    // 0-based positions that get_sheet, sheet_type and sheet_name take count
    // every sheet, chart, dialog and macro sheets too: a loaded workbook may
    // have more positions than worksheets. Walk the positions from 0 while
    // sheet_type gives a kind (not 0).
    virtual int sheet_count() const = 0;
    // The worksheet at the position, counted over every sheet; null with
    // "Index out of range." outside the sheets, null without message for a
    // chart, dialog or macro sheet.
    virtual iWorksheet* get_sheet(int position) const = 0;
    // The sheet's kind: 1 worksheet, 2 chart sheet, 3 dialog or macro sheet
    // (or a sheet part of a kind the library does not know, kept as read);
    // 0 outside the sheets.
    virtual int sheet_type(int position) const = 0;
    // Visible, hidden or very hidden; 0 with "Index out of range." outside.
    virtual SheetStateEnum get_sheet_state(int position) const = 0;
    virtual void set_sheet_state(int position, SheetStateEnum state) = 0;
    // The name of the worksheet at the 0-based position; null outside the
    // list and for a sheet that is no worksheet.
    // Points into this object's storage; valid while the sheet keeps its name.
    virtual const char* sheet_name(int position) const = 0;
    // Refuses with a message a null or empty name, one add_worksheet
    // refuses, one another sheet has (letter case ignored) and the sheet's
    // own current name; another letter case of its own name is taken.
    virtual void rename_sheet(int position, const char* name) = 0;
    // Position of the active sheet; -1 with a message when there is none.
    virtual int get_active_sheet() const = 0;
    // Makes the sheet active; its tab becomes the only selected one.
    virtual bool set_active_sheet(int position) = 0;
    // Defines `name` as `expr` (sheet names before references, no "="),
    // scoped to the sheet named `scope` or, when null, to the workbook.
    // False with a message for a bad, duplicate or unparsable definition; a
    // name no formula could name (blanks or operators in it, a digit first,
    // a cell reference, TRUE or FALSE, a table's name) is refused, as
    // wb_set_defined_name says.
    virtual bool set_defined_name(const char* name, const char* expr, const char* scope) = 0;
    // Number of defined names, of every scope.
    virtual int defined_mame_num() const = 0;
    // The index-th name; `local` (may be null) tells whether a sheet scopes
    // it. Null, `local` untouched, outside the names.
    virtual const char* get_defined_mame(int index, bool* local) const = 0;
    // The name of the sheet that scopes the index-th name; null for a
    // workbook-scoped name or outside the names.
    virtual const char* get_local_mame(int index) const = 0;
    // The index-th name's expression; null outside the names.
    virtual const char* get_defined_mame_expr(int index) const = 0;
    // Deletes the index-th name; nothing outside the names.
    virtual void delete_defined_name(int index) = 0;
    // A new style object holding the named cell style: the workbook's own
    // style of that name, else the built-in style of that key; built-in
    // styles are found by lower-case keys such as "normal" and "good" ("Good"
    // finds nothing unless the workbook has its own style of that name).
    // Null when none.
    virtual iStyle* get_named_style(const char* name) = 0;
    // Adds a named cell style made from the style object, which then refers
    // to it; returns a new style object of it. Null with "Duplicate style
    // name: <name>" for a name the workbook or the built-in styles have.
    virtual iStyle* add_custom_style(const char* name, iStyle* style) = 0;
    // Replaces the format of a named style; false for an unknown name.
    virtual bool modify_named_style(const char* name, const iStyle* style) = 0;
    // A new style object of the "normal" style.
    virtual iStyle* make_normal_style() = 0;
    // A new empty rich text.
    virtual iRichtext* make_richtext() = 0;

protected:
    // Freed by the library only, as documents are.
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
    // A copy of the cell's rich text in this worksheet's one result object,
    // which every call refills: valid until the next get_richtext on this
    // worksheet or the document's release; releasing it only empties it.
    // Null otherwise.
    virtual iRichtext* get_richtext(int row, int col) const = 0;
    // The formula without "="; null for a cell without formula.
    virtual const char* get_formula_expr(int row, int col) const = 0;
    // The error as an ErrorCodeEnum value, 0 for a cell without error, -1 on
    // failure (outside the sheet, a formula not yet calculated).
    virtual int get_error(int row, int col) const = 0;
    // Integral values are stored as integers, others as doubles; NaN and
    // the infinities are refused.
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
    // Stores the formula text, trimmed and without a leading "="; a text that
    // is no formula is refused (see ws_set_formula in kiv.h).
    virtual bool set_formula(int row, int col, const char* expr) = 0;
    // Set the cached result of the cell's formula; false for a cell without
    // formula (and for a number that is NaN or an infinity).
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
    // At most 409 points a row; a negative height changes nothing, NaN and
    // the infinities are refused.
    virtual void set_custom_row_height(int first, int last, double height, RowHeightUnitEnum unit) = 0;
    virtual bool is_default_col_width(int first, int last) const = 0;
    virtual bool get_custom_col_width(int first, int last, double* width, ColWidthUnitEnum unit) const = 0;
    // At most 255 characters a column; a negative width changes nothing,
    // NaN and the infinities are refused.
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

    // ---- inserting and deleting rows and columns, background picture ----
    // Whole rows and columns: `count` lines open before `row` (`col`); rows
    // (columns) first..last go, a last of 0 standing for first. Row heights,
    // column widths, attributes and the outline move with them. A refused
    // edit leaves a message and changes nothing.
    virtual bool insert_row(int row, int count) = 0;
    virtual bool delete_row(int first, int last) = 0;
    virtual bool insert_col(int col, int count) = 0;
    virtual bool delete_col(int first, int last) = 0;
    // Edits within a band of columns (rows): only the cells of the band
    // move, sizes and attributes stay. shift_range_down opens `count` rows
    // at `row`; shift_range_up moves the cells from `row` on up by `count`
    // rows, deleting rows row - count .. row - 1 of the band. The column
    // twins work alike.
    virtual bool shift_range_down(int first_col, int last_col, int row, int count) = 0;
    virtual bool shift_range_up(int first_col, int last_col, int row, int count) = 0;
    virtual bool shift_range_right(int first_row, int last_row, int col, int count) = 0;
    virtual bool shift_range_left(int first_row, int last_row, int col, int count) = 0;
    // The sheet's background picture from an image file; an unreadable file
    // leaves "Failed to load file: " and the path.
    virtual void set_bg_picture(const char* path) = 0;

    // ---- pictures ----
    // Pictures from image files (BMP, JPEG, PNG, GIF, TIFF, ICO); each add
    // answers the picture's id (odd numbers from 3 up, unique in the
    // workbook), or -1 with a message, storing nothing. A picture over the
    // cells row1..row2, col1..col2 (corners in any order), moving and sizing
    // with them; the row or column after the range must exist too.
    virtual int add_cell_image(const char* path, int row1, int col1, int row2, int col2) = 0;
    // The same; the last four arguments are not used.
    virtual int add_image_with_two_cells(const char* path, int row1, int col1, int row2, int col2, int, int, int,
                                         int) = 0;
    // A picture at one cell with offsets (EMU) and an extent cx by cy in
    // pixels; 0 by 0 takes the image's own size times the scale.
    virtual int add_image_with_one_cell(const char* path, int row, int col, int cx, int cy, double scale,
                                        int col_offset, int row_offset) = 0;
    // A picture at a position x, y in pixels, extent as above.
    virtual int add_absolute_image(const char* path, int x, int y, int cx, int cy, double scale) = 0;
    // The sheet's pictures, its background picture included.
    virtual int image_num() const = 0;
    // The id of the index-th picture; -1 outside.
    virtual int get_image_id(int index) const = 0;
    // 1 absolute, 2 one cell, 3 two cells; 0 with "No such image id.".
    virtual int image_anchor_type(int id) const = 0;
    // The anchor (from) cell of a cell-anchored picture; null pointers are skipped.
    virtual bool get_anchored_cell(int id, int* row, int* col) = 0;
    // The position of an absolutely anchored picture.
    virtual bool get_absolute_coord(int id, int* x, int* y) = 0;
    // Removes a picture of the workbook by id ("No such image id.").
    virtual void delete_image(int id) = 0;
    // Remove the sheet's pictures anchored at the cell, or the absolute
    // pictures at the position; nothing when there are none.
    virtual void remove_image(int row, int col) = 0;
    virtual void remove_absolute_image(int x, int y) = 0;

    // ---- data bounds and merged areas ----
    // The first (last) row and column holding data, not necessarily of one
    // cell; false and nothing written for an empty sheet.
    virtual bool first_data_cell(int* row, int* col) const = 0;
    virtual bool last_data_cell(int* row, int* col) const = 0;
    virtual int merged_num() const = 0;
    // The index-th merged area's corners (null pointers are skipped).
    virtual bool merged_range(int index, int* row1, int* col1, int* row2, int* col2) const = 0;
    // Merges a range (corners in any order): the first value row by row
    // moves to the top-left cell and the other cells are emptied; formats
    // stay. A range containing another merged area is refused.
    virtual bool merge(int row1, int col1, int row2, int col2) = 0;
    // Splits the area holding the cell; false without message when none does.
    virtual bool unmerge(int row, int col) = 0;

    // ---- tables ----
    // Tables are counted in no fixed order; the order changes when tables
    // are added, renamed or deleted.
    virtual int tabledef_count() const = 0;
    // Null with "The index out of range." outside 0..count-1.
    virtual const char* get_tabledef_name(int index) const = 0;
    // Renames the index-th table; the table's former object then fails every
    // operation. The name follows the rules of add_tabledef.
    virtual iTabledef* set_tabledef_name(int index, const char* name) = 0;
    virtual iTabledef* get_tabledef(int index) const = 0;
    virtual iTabledef* get_tabledef_by_name(const char* name) const = 0;
    // A table over the range (corners in any order) whose header row takes
    // the column names. Refuses a name another table of the workbook has as
    // its name or display name, in any letter case ("Table already
    // exists."), a defined name's ("The table name is taken by a defined
    // name."), a name that is not valid (letters, digits, '_', '.' and '\',
    // not starting with a digit or '.') or reads as a cell reference (A1,
    // R2, C, R1C1), a range outside the sheet ("The table range is
    // invalid.") or meeting another table.
    virtual iTabledef* add_tabledef(const char* name, int row1, int col1, int row2, int col2) = 0;
    // Deletes the table with its cells' values and styles; false without
    // message when the sheet has no table of that name.
    virtual bool delete_tabledef(const char* name) = 0;

    // ---- outlines ----
    // Raise (lower) the outline level of the rows first..last by one, at
    // most to level 8; `collapsed` marks the raised rows collapsed.
    virtual void group_rows(int first, int last, bool collapsed) = 0;
    virtual void ungroup_rows(int first, int last) = 0;
    virtual void group_cols(int first, int last, bool collapsed) = 0;
    virtual void ungroup_cols(int first, int last) = 0;
    // The outline level (0 when not grouped); -1 outside the sheet.
    virtual int row_outline_level(int row, bool* collapsed) const = 0;
    virtual int col_outline_level(int col, bool* collapsed) const = 0;
    virtual int max_row_outline_level() const = 0;
    virtual int max_col_outline_level() const = 0;
    // Every row (column) back to level 0.
    virtual void delete_row_outline() = 0;
    virtual void delete_col_outline() = 0;
    // Where the summary rows (columns) of groups sit: below (right of) the
    // details when true.
    virtual bool group_summary_below() const = 0;
    virtual void set_group_summary_below(bool below) = 0;
    virtual bool group_summary_right() const = 0;
    virtual void set_group_summary_right(bool right) = 0;

    // ---- hyperlinks ----
    // A hyperlink over a range (corners in any order): a cell, range or
    // defined name ("Sheet2!A1") links into the workbook, anything else is
    // an outside target. Its cells get the link look (theme colour 10,
    // single underline).
    virtual bool add_hyperlink(const char* text, int row1, int col1, int row2, int col2) = 0;
    virtual int hyperlink_num() const = 0;
    // The first hyperlink covering the cell; -1 when none does.
    virtual int hyperlink_index(int row, int col) const = 0;
    // The index-th hyperlink's location or target, and its corners; null
    // outside. Valid until the sheet's hyperlinks change.
    virtual const char* hyperlink(int index, int* row1, int* col1, int* row2, int* col2) = 0;
    // Removes it and takes the link look from its cells; false outside.
    virtual bool delete_hyperlink(int index) = 0;

    // ---- protection ----
    virtual bool is_protected() const = 0;
    // Protects the sheet against the actions of `items`; a password (ASCII
    // letters, digits and punctuation other than '`' and '~') is stored as
    // its legacy hash only. Null or empty: no password.
    virtual bool protect(SheetProtectEnum items, const char* password) = 0;
    // Lifts the protection; every cell becomes locked again.
    virtual void unprotect() = 0;
    // Locks only the range's cells and protects the sheet.
    virtual bool protect_range(int row1, int col1, int row2, int col2) = 0;
    // Adds an editable range named "Range N" and protects the sheet.
    virtual bool set_editable_range(int row1, int col1, int row2, int col2) = 0;
    virtual int editable_range_count() const = 0;
    // The index-th editable range's name and corners; null with "Index out
    // of range.". Valid until the editable ranges change.
    virtual const char* get_editable_range(int index, int* row1, int* col1, int* row2, int* col2) const = 0;
    virtual bool delete_editable_range(int index) = 0;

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
    // Frozen panes: set_split_cell(row, col) keeps the rows above the cell
    // and the columns left of it in view (2, 1 freezes a header row); 1, 1
    // freezes nothing. split_cell gives that cell back (for panes split but
    // not frozen in a loaded file, their top-left cell); 0, 0 without panes.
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
    // Margins in inches; a negative value stores 0, NaN and the infinities
    // are refused.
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
    // Pages to fit the sheet to, 0 meaning as many as needed; setting either
    // turns fitting to pages on; a negative count leaves a message and
    // changes nothing.
    virtual int fit_page_height() const = 0;
    virtual void set_fit_page_height(int pages) = 0;
    virtual int fit_page_width() const = 0;
    virtual void set_fit_page_width(int pages) = 0;
    // Header and footer texts; null when empty. A null text empties them.
    virtual const char* page_header() const = 0;
    virtual void set_page_header(const char* text) = 0;
    virtual const char* page_footer() const = 0;
    virtual void set_page_footer(const char* text) = 0;

protected:
    // Freed by the library only, as documents are.
    virtual ~iWorksheet();
};

// An editable copy of one cell format: number format, font, border, fill,
// alignment and protection, each marked applied by its setters. Changing it
// changes no cell. Colours are ARGB values (0xAARRGGBB). Setters refuse a
// value outside their enumeration with a message and change nothing.
class KIV_API iStyle {
public:
    // Registers the code in the workbook and takes it: the built-in id of a
    // built-in code, else a custom id from 164 on; -1 with a message for a
    // null, empty or invalid code or a workbook without worksheet.
    virtual int set_numfmt_code(const char* code) = 0;
    // The code of the number format; null when it has none.
    virtual const char* numfmt_code() const = 0;
    virtual int numfmt_id() const = 0;
    // False with "No such number format ID." for an id the workbook lacks.
    virtual bool set_numfmt_id(int id) = 0;
    // Font name (a null name is refused) and size in points (0 keeps the
    // size; one outside 1 to 409 is refused, the name left as it was).
    virtual void set_font(const char* name, int size) = 0;
    virtual const char* font_name() const = 0;
    // Points, truncated.
    virtual int font_size() const = 0;
    // 1 to 409 points; other sizes are refused.
    virtual void set_font_size(int size) = 0;
    virtual bool italic() const = 0;
    virtual void set_italic(bool flag) = 0;
    virtual bool strikeout() const = 0;
    virtual void set_strikeout(bool flag) = 0;
    virtual unsigned long font_color() const = 0;
    virtual void set_font_color(unsigned long argb) = 0;
    virtual bool bold() const = 0;
    virtual void set_bold(bool flag) = 0;
    virtual VertAlignRunEnum font_vert_align() const = 0;
    virtual void set_font_vert_align(VertAlignRunEnum value) = 0;
    virtual UnderlineEnum underlined() const = 0;
    virtual void set_underline(UnderlineEnum value) = 0;
    // Style of one line; 0 for the groups BORDER_OUTER and BORDER_INNER.
    virtual BorderStyleEnum border(BorderIndexEnum line) const = 0;
    // Sets one line or a group of lines; false with a message for a bad value.
    virtual bool set_border(BorderIndexEnum line, BorderStyleEnum style) = 0;
    virtual unsigned long border_color(BorderIndexEnum line) const = 0;
    virtual bool set_border_color(BorderIndexEnum line, unsigned long argb) = 0;
    virtual PatternTypeEnum fill_pattern() const = 0;
    virtual void set_fill_pattern(PatternTypeEnum pattern) = 0;
    virtual unsigned long pattern_fg_color() const = 0;
    virtual void set_pattern_fg_color(unsigned long argb) = 0;
    virtual unsigned long pattern_bg_color() const = 0;
    virtual void set_pattern_bg_color(unsigned long argb) = 0;
    virtual HAlignEnum align_h() const = 0;
    virtual void set_align_h(HAlignEnum value) = 0;
    virtual VAlignEnum align_v() const = 0;
    virtual void set_align_v(VAlignEnum value) = 0;
    virtual bool wrap() const = 0;
    virtual void set_wrap(bool flag) = 0;
    // Text rotation in degrees, -90 to 90.
    virtual int rotation() const = 0;
    // Clamped to -90 to 90.
    virtual void set_rotation(int degrees) = 0;
    virtual int indent() const = 0;
    // A negative indent is ignored.
    virtual void set_indent(int indent) = 0;
    virtual bool shrink_to_fit() const = 0;
    virtual void set_shrink_to_fit(bool flag) = 0;
    virtual bool locked() const = 0;
    virtual void set_locked(bool flag) = 0;
    virtual bool hidden() const = 0;
    virtual void set_hidden(bool flag) = 0;
    // Each clears its part and marks it not applied.
    virtual void unapply_numfmt() = 0;
    virtual void unapply_font() = 0;
    virtual void unapply_fill() = 0;
    virtual void unapply_border() = 0;
    virtual void unapply_alignment() = 0;
    virtual void unapply_protection() = 0;
    virtual void unapply_all() = 0;
    // Gives the object back to its workbook, which frees it once the calls
    // under way on the document end: C functions refuse its handle from then
    // on, a C++ caller must not use it. A worksheet's scratch style (of
    // cell_style, row_style, col_style) is reset instead.
    virtual void release() = 0;

protected:
    // Freed by the library only, as documents are.
    virtual ~iStyle();
};

// Formatted text: runs of text, each with its own font. Run numbers are
// 0-based; a negative one counts as past the end.
class KIV_API iRichtext {
public:
    // Number of runs.
    virtual int segments_num() const = 0;
    // The runs' texts joined; null when empty. Valid until the next call or change.
    virtual const char* plain_text() const = 0;
    // The text of a run, and when `style` is not null a new style object
    // holding the run's font over the "normal" style; null outside the runs
    // (`style` untouched). Valid until the run changes.
    virtual const char* text(int run, iStyle** style) const = 0;
    // Adds a run with the font of `style` (none when null); a null or empty
    // text is ignored.
    virtual void append(const char* text, const iStyle* style) = 0;
    // Adds a run before the given one; at or past the end it appends.
    virtual void insert(int run, const char* text, const iStyle* style) = 0;
    // "Sequence number error." outside the runs.
    virtual void remove(int run) = 0;
    // Replaces a run; "Sequence number error." outside the runs.
    virtual void modify(int run, const char* text, const iStyle* style) = 0;
    // Gives the object back to its workbook, which frees it once the calls
    // under way on the document end: C functions refuse its handle from then
    // on, a C++ caller must not use it. The result object of get_richtext is
    // emptied instead and stays usable.
    virtual void release() = 0;

protected:
    // Freed by the library only, as documents are.
    virtual ~iRichtext();
};

// One table (list object) of a worksheet. Column indexes are 0-based
// positions in the table. The object belongs to its worksheet: after the
// table is deleted, renamed, or dropped by an edit over its whole range, it
// fails every operation with "The table no longer exists." until the
// document is next saved or exported, or a style, rich text or sheet of it
// is released or deleted: that frees it.
class KIV_API iTabledef {
public:
    virtual const char* name() const = 0;
    // First row, first column, last row, last column; null pointers are skipped.
    virtual void range(int* first_row, int* first_col, int* last_row, int* last_col) const = 0;
    // "" when the table has none.
    virtual const char* display_name() const = 0;
    // Blanks become '_'; an empty text changes nothing. The display name is
    // the name formulas use: it follows the rules of table names, and every
    // text naming the table takes it.
    virtual void set_display_name(const char* name) = 0;
    // Null when empty.
    virtual const char* comment() const = 0;
    // An empty text changes nothing.
    virtual void set_comment(const char* comment) = 0;
    // Null outside the columns.
    virtual const char* col_name(int index) const = 0;
    // Renames a column and writes the name into its header cell; every text
    // naming the column takes the new name. Column names are unique in the
    // table with letter case ignored, as structured references read them.
    virtual bool set_col_name(int index, const char* name) = 0;
    // Inserts a sheet column over the table's rows before the column at
    // index; the name follows set_col_name's rule.
    virtual bool insert_col(int index, const char* name) = 0;
    // Deleting the only column deletes the table.
    virtual void delete_col_by_index(int index) = 0;
    virtual void delete_col(const char* name) = 0;
    // The first column's totals-row label; the cell is not rewritten.
    virtual void set_totals_row_label(const char* label) = 0;
    // Adds (writing the label, or "Total", under the first column) or removes the totals row.
    virtual void set_display_total(bool show) = 0;
    // TOTALS_FUNC_NONE outside the columns.
    virtual TotalsFuncEnum totals_row_func(int index) const = 0;
    // A table without totals row gets one first; a built-in function
    // writes its SUBTOTAL formula into the totals cell (see
    // td_set_totals_row_func in kiv.h).
    virtual void set_totals_row_func(int index, TotalsFuncEnum func) = 0;
    // Null when empty.
    virtual const char* style_name() const = 0;
    // Only the 60 preset table style names are taken; others are ignored.
    virtual void set_style_name(const char* name) = 0;
    // Counted from 0: 0..20 light (0 is "TableStyleLight1"), 21..48 medium,
    // 49..59 dark.
    virtual void set_preset_style(int number) = 0;
    virtual bool row_strips() const = 0;
    virtual void set_row_strips(bool strips) = 0;

protected:
    // Freed by the library only, as documents are.
    virtual ~iTabledef();
};

}  // namespace kiv
