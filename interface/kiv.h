/* The C functions of the library. They compile as C99 and as C++.

   Handles are pointers the library hands out and owns; a client frees a
   document only with doc_release, and every handle obtained through a
   document (workbook, worksheets, styles, rich texts, tables, the CSV policy
   it took) dies with it. A style or rich text made anew dies with its
   style_release or rt_release, a worksheet and its tables with
   wb_delete_sheet. Every function here checks its handle (and a style or
   rich text handed as an argument) before reading anything of it: a handle
   whose object died, or one the library never gave out, is refused with
   "The document handle is unknown or released.", also by a call that was
   waiting while the object was being released. Handles are counted by kind
   (document, workbook, worksheet, style, rich text, table, CSV policy) as
   functions here return them, every time (an object returned again, as
   ws_cell_style, ws_get_richtext, wb_get_sheet and doc_get_workbook do,
   counts again): the address of an object that died is not given to a
   later one until 2^20 (1,048,576) more handles of its kind have been
   returned after its last return, so a kept handle among the last 2^20 of
   its kind returned never reaches another object, whatever handles of
   other kinds and objects never returned come and go; one kept longer may
   (free handles when done with them).
   (A table that an edit removed refuses calls with "The table no longer
   exists." until the document is next saved or held alone by a release.)
   C++ callers calling a method of an object that died get no such check.
   Texts are UTF-8 (others are refused with "The text is not
   valid UTF-8."). A failed call returns its failure value
   (NULL, 0, -1) and leaves a message that run_msg() returns: each thread has
   its own last message, which later successes do not clear. A NULL handle is
   refused with a message. */
#ifndef KIV_INTERFACE_KIV_H
#define KIV_INTERFACE_KIV_H

#include <stddef.h> /* wchar_t */

#include "enum.h"
#include "export.h"

#ifdef __cplusplus
#include "interfaces.h"
typedef kiv::iDocument kiv_document;
typedef kiv::iCSVPolicy kiv_csv_policy;
typedef kiv::iWorkbook kiv_workbook;
typedef kiv::iWorksheet kiv_worksheet;
typedef kiv::iStyle kiv_style;
typedef kiv::iRichtext kiv_richtext;
extern "C" {
#else
#include <stdbool.h>
typedef struct kiv_document kiv_document;
typedef struct kiv_csv_policy kiv_csv_policy;
typedef struct kiv_workbook kiv_workbook;
typedef struct kiv_worksheet kiv_worksheet;
typedef struct kiv_style kiv_style;
typedef struct kiv_richtext kiv_richtext;
#endif

/* Who owns what a function returns:
   - A returned text (const char*) belongs to the library: never free it.
     Each function below says how long its text stays valid; none outlives
     the document (or CSV policy) it came from, and copying a text you keep
     is always safe.
   - Documents (create_document, load_document, load_csv, doc_create,
     doc_load, doc_load_csv) are freed with doc_release. Everything obtained
     through a document (its workbook, worksheets, tables, style and
     rich-text objects, the CSV policy it took over) dies with it.
   - CSV policies (create_csv_policy, doc_create_csv_policy) are never freed
     by the client: a CSV load that succeeds takes its policy over, which
     then dies with that document; a policy no load took over lives until
     the library is unloaded.
   - lib_version and get_version return a constant text that lives as long
     as the library is loaded.
   - Style and rich-text objects that a function makes anew (said where it
     does) may be given back earlier with style_release or rt_release; the
     others are owned by the sheet or workbook that handed them out. */

/* ---- entry points ---- */

/* A new blank document (no worksheet yet); NULL on failure. */
KIV_API kiv_document* create_document(void);
/* The document loaded from an xlsx package. NULL for a NULL or empty path,
   a path a document is open under ("File <path> has been loaded."), a file
   that is no xlsx package ("Unrecognized file type: <path>", followed in
   parentheses by the reason: the system's when the file is missing,
   unreadable or a folder, else what was found, such as an empty file, no
   zip archive or no [Content_Types].xml) or broken content. A load that
   succeeds leaves run_msg() as it was when the file had nothing to tell;
   else it holds what was left out or changed: one message per part that had
   a fault (the first value of the part left out, and how many there were),
   and one per relationship or entry left out, joined by spaces in the order
   the parts were read; past about 4,000 bytes the rest are counted ("(N more
   messages are left out.)"). */
KIV_API kiv_document* load_document(const char* path);
/* A new CSV policy with default settings; the library owns it (it lives
   until a load takes it over, else until the library is unloaded). */
KIV_API kiv_csv_policy* create_csv_policy(void);
/* A new document holding the CSV file's rows in one worksheet. A NULL policy
   reads the first line as a header (not stored) and keeps every row after
   it, whatever its length, storing each field as the text it is ("1" stays
   the text 1); a policy reads every line as a row and reads numbers, dates
   and booleans. A date before 1900-01-01 (the first day of the 1900 date
   system the document gets) or past 9999-12-31 stays text, as its field
   reads, under any date format. The document takes the policy over: the handle stays usable
   until the document is released. NULL on failure ("Cannot open file
   <path>: <reason>" for a file that cannot be opened; a zip archive, such
   as an xlsx or ods workbook, or an OLE compound file, such as an xls
   workbook, is refused with a message saying which it is: load an xlsx
   package with load_document). A file that begins with a UTF-16 byte-order
   mark (FF FE or FE FF, as a "Unicode Text" export has it) is read as
   UTF-16 in that byte order, every character kept; a code unit that is no
   character there (a surrogate without its pair, a byte left over at the
   end) is read as U+FFFD, with the message "Line N of the UTF-16 file holds
   a surrogate without its pair or a byte left over at the end: it is read
   as U+FFFD." (or "K such are") on success. One that begins with a UTF-32
   mark (FF FE 00 00 or 00 00 FE FF) is read as UTF-32 alike ("Line N of
   the UTF-32 file holds a value that is no character or bytes left over at
   the end: ..."). Other text is read as UTF-8; a
   file that is not (a legacy file in Latin-1, say) is read as Windows-1252
   from its first line that is not UTF-8 on, with the message "Line N of the
   file is not UTF-8: the file is read as Windows-1252 from that line on."
   on success: no text that is not UTF-8 is stored. */
KIV_API kiv_document* load_csv(const char* path, const kiv_csv_policy* policy);
/* The calling thread's last message; "" before any. Valid until this
   thread's next message: copy it before the next call to keep it. Always
   UTF-8: a byte of a quoted name or file text that is not becomes U+FFFD.
   Call it after the call that failed has returned, not as another argument
   of that call: C leaves the order in which arguments are evaluated open,
   so in printf("%d %s", doc_save(doc, path), run_msg()) the message may be
   read before the save runs. */
KIV_API const char* run_msg(void);
/* The library's version, "0.2.0" (get_version gives the same text). The
   text is constant: it stays valid while the library is loaded. */
KIV_API const char* lib_version(void);
KIV_API const char* get_version(void);

/* ---- documents ---- */

/* The same as create_document, create_csv_policy, load_document and
   load_csv. */
KIV_API kiv_document* doc_create(void);
KIV_API kiv_csv_policy* doc_create_csv_policy(void);
KIV_API kiv_document* doc_load(const char* path);
KIV_API kiv_document* doc_load_csv(const char* path, const kiv_csv_policy* policy);
/* The document's workbook. */
KIV_API kiv_workbook* doc_get_workbook(kiv_document* doc);
/* Saves as xlsx; a NULL path saves to the xlsx file the document was loaded
   from or last saved to. A document made anew or loaded from CSV has no
   such file until it is saved with a path: NULL is refused then, so a CSV
   file is never written over as xlsx. 1 or 0.
   Missing folders of the path are made. Both saves write a new hidden file
   beside the target, ".NAME.kiv-" and 8 random letters and digits (NAME
   the target's file name, at most its first 64 bytes), that replaces the
   target only when complete (synced to the disk first), so the target is
   always whole, the old file or the new one; a failed save deletes the new
   file, a save killed midway leaves it behind. The target keeps its
   permissions; a symbolic link stays a link and the file it names gets the
   content (the new file is made beside that one); a path leading to a
   folder, device, FIFO or socket is refused and left as it was. A failure's
   message names the path and the system's reason ("No space left on
   device", "Permission denied", ...). A save that succeeds but leaves
   something out says what in run_msg(): a digital signature, or an element
   kept as read whose relationship the copy does not hold. */
KIV_API int doc_save(kiv_document* doc, const char* path);
/* Writes the active sheet as CSV: UTF-8 beginning with a byte-order mark
   (EF BB BF), commas between fields, double quotes around a field that
   needs them, line feeds between rows; every number that shows as a date
   or time (ws_cell_type 4: a stored number or a formula's cached result,
   whole or not) as its format shows it: under a format that shows a date,
   the date read in the workbook's date system, "2024-01-01" (with
   " hh:mm:ss" when it has a time); under one that shows a time alone
   (hh:mm), the time of day, "12:00:00" for 0.5 and 45000.5 alike; under an
   elapsed format ([h]:mm:ss), the time it counts, "36:00:00" for 1.5.
   Seconds with a fraction get it (".5"). A NULL or empty path names the file
   after the sheet, in the working folder. Missing folders of the path are
   made, and the file is replaced as doc_save replaces one. 1 or 0. */
KIV_API int doc_save_to_csv(kiv_document* doc, const char* path);
/* Frees the document and everything obtained through it. */
KIV_API void doc_release(kiv_document* doc);

/* ---- CSV policy (results pass through unchanged) ---- */

KIV_API char get_delimiter(const kiv_csv_policy* policy);
KIV_API bool set_delimiter(kiv_csv_policy* policy, char delimiter);
KIV_API char get_quote(const kiv_csv_policy* policy);
KIV_API void set_quote(kiv_csv_policy* policy, char quote);
KIV_API void set_no_quote(kiv_csv_policy* policy);
KIV_API bool is_quote_enabled(const kiv_csv_policy* policy);
KIV_API void add_trim_char(kiv_csv_policy* policy, char c);
KIV_API void clear_trim_chars(kiv_csv_policy* policy);
/* The fields of the 1-based column are not read: that column of the sheet
   stays empty, and the fields after it keep their columns. */
KIV_API void ignore_column(kiv_csv_policy* policy, int column);
KIV_API char decimal_symbol(const kiv_csv_policy* policy);
KIV_API void set_decimal_symbol(kiv_csv_policy* policy, char c);
KIV_API char thousand_separator(const kiv_csv_policy* policy);
KIV_API void set_thousand_separator(kiv_csv_policy* policy, char c);
KIV_API int group_size(const kiv_csv_policy* policy);
KIV_API void set_group_size(kiv_csv_policy* policy, int size);
/* The policy's texts, valid until they are set again or the policy dies. */
KIV_API const char* currency_sign(const kiv_csv_policy* policy);
KIV_API void set_currency_sign(kiv_csv_policy* policy, const char* sign);
KIV_API const char* datetime_format(const kiv_csv_policy* policy);
/* A format that text fields are tried against before they are read as
   numbers; a field it matches whole becomes a date-time cell. strftime-style
   specifiers: %Y year, %y two-digit year, %m month, %d day, %b (%h) and %B
   month name, %a and %A weekday name, %H hour, %I hour of 12 with %p (AM,
   PM), %M minute, %S second (a fraction may follow), %z offset (+hhmm),
   %Z UTC, %n and %t white space, %% a percent sign; a number after the %
   limits the digits read, and %* reads a field without keeping it. Other
   characters match themselves. "%Y-%m-%d %H:%M" reads "2024-01-31 07:08".
   A NULL or empty format is ignored; once set, a format can be replaced but
   not removed. ISO 8601 dates are read without a format. */
KIV_API void set_datetime_format(kiv_csv_policy* policy, const char* format);

/* ---- workbooks ---- */

/* Appends a worksheet; a NULL or empty name gives the next free "SheetN".
   NULL, with a message, for a name of more than 31 characters, one holding
   any of [ ] : * ? / \, one beginning or ending with an apostrophe,
   "History" in any letter case, or one a sheet has, letter case ignored. */
KIV_API kiv_worksheet* wb_add_worksheet(kiv_workbook* wb, const char* name);
/* Number of worksheets (the sheets that have a worksheet handle); -1 for a
   NULL handle. The 0-based positions that wb_get_sheet, wb_sheet_type and
   wb_sheet_name take count every sheet of the workbook, chart, dialog and
   macro sheets too: a loaded workbook may have more positions than
   worksheets. Walk the positions from 0 while wb_sheet_type gives a kind
   (not 0), and take wb_get_sheet of those of kind 1. */
KIV_API int wb_sheet_count(const kiv_workbook* wb);
/* Name of the worksheet at the 0-based position; NULL outside the list and
   for a sheet that is no worksheet (a chart, dialog or macro sheet). Valid
   until the sheet is renamed or deleted. */
KIV_API const char* wb_sheet_name(const kiv_workbook* wb, int position);

/* ---- worksheets: cells, formulas, styles, sizes, view and print settings ----
   Rows and columns are 1-based; int results of yes/no questions are 0 or 1.
   The cells of an array formula of several cells, and a data table's
   results, are computed together and change only as a whole: a value,
   text or formula set into one of them, ws_clear_contents or ws_merge over
   part of them, and the table calls that would write a header or totals
   cell into them (ws_add_tabledef, td_set_col_name, td_set_display_total,
   td_set_totals_row_func) are refused ("This operation would change part
   of the array formula in K1:L3 of sheet Sheet1.", or "... the data table
   in C4:C8 ...") and change nothing. A cell holding no result to be seen
   is part of its block all the same. A pivot table's report, with its page
   fields and the blank row below them, changes only with its own refresh:
   the same calls, ws_delete_tabledef and td_insert_col over it, and a table
   placed over any of its cells, are refused wherever they meet it, even
   holding it whole ("This operation would change part of the pivot table
   Sums in A3:B7 of sheet Pivot."). */

/* Sheet limits: 1, 1, 1048576, 16384. */
KIV_API int ws_min_row(const kiv_worksheet* ws);
KIV_API int ws_min_col(const kiv_worksheet* ws);
KIV_API int ws_max_row(const kiv_worksheet* ws);
KIV_API int ws_max_col(const kiv_worksheet* ws);
/* The sheet name; NULL when empty. Valid until the next ws_name call on this
   handle. */
KIV_API const char* ws_name(const kiv_worksheet* ws);
/* Renames the sheet; 0 for an empty, too long, taken or invalid UTF-8 name
   and one wb_add_worksheet refuses (as wb_rename_sheet). */
KIV_API int ws_set_name(kiv_worksheet* ws, const char* name);
/* 1 for a worksheet. */
KIV_API int ws_ws_type(const kiv_worksheet* ws);
KIV_API SheetStateEnum ws_get_ws_state(const kiv_worksheet* ws);
/* 0 empty, 1 number, 2 text, 3 boolean, 4 date-time, 5 error; -1 outside the
   sheet or for a formula without cached result. A formula cell has the type
   of its cached result. A number, stored or a formula's cached one, is 4
   when its cell's number format is a date-time format and it is a day
   serial of the calendar in the workbook's date system (0 to the end of
   9999-12-31: a larger or negative number stays 1 under any format); a
   formula's cached date-time reads the same way, as the file it is saved
   to holds it. */
KIV_API int ws_cell_type(const kiv_worksheet* ws, int row, int col);
KIV_API int ws_contains_formula(const kiv_worksheet* ws, int row, int col);
KIV_API int ws_contains_richtext(const kiv_worksheet* ws, int row, int col);
/* The number or a formula's cached number (a cached date-time as its serial
   as stored, as a dated number gives it); 0.0 with a message otherwise. */
KIV_API double ws_get_num(const kiv_worksheet* ws, int row, int col);
/* The text (plain text of rich text, or a formula's cached text); NULL otherwise.
   Valid until the cell changes. */
KIV_API const char* ws_get_text(const kiv_worksheet* ws, int row, int col);
KIV_API int ws_get_boolean(const kiv_worksheet* ws, int row, int col);
/* Day serial of the 1900 date system, also in a workbook of the 1904 date
   system (whose ws_get_num gives the number as stored, 1462 less; decode it
   with decode_date1904), for a stored number or a formula's cached result of
   type 4; 0.0 with a message for a plain number. */
KIV_API double ws_get_datetime(const kiv_worksheet* ws, int row, int col);
/* A copy of the cell's rich text in the worksheet handle's one result object,
   which every call on that handle refills: it stays valid until the next
   ws_get_richtext on the same handle or doc_release. rt_release on it only
   empties it; it stays usable. NULL for other cells. */
KIV_API kiv_richtext* ws_get_richtext(const kiv_worksheet* ws, int row, int col);
/* The formula without "=", in the form it is stored and saved in (which
   ws_set_formula may have changed from the text typed: _xlfn.CONCAT for
   CONCAT, see there), for a formula set as for one loaded; NULL for a cell
   without formula. Valid until the cell changes or an edit of the workbook
   reprints it: a row or column edit, a rename of a sheet, table or table
   column the text names, or a deletion of such a sheet or column. */
KIV_API const char* ws_get_formula_expr(const kiv_worksheet* ws, int row, int col);
/* ErrorCodeEnum value of an error cell, 0 for other cells, -1 on failure. */
KIV_API int ws_get_error(const kiv_worksheet* ws, int row, int col);
/* Integral values within 64 bits are stored as integers, others as doubles;
   NaN and the infinities are refused. */
KIV_API int ws_set_num(kiv_worksheet* ws, int row, int col, double value);
/* "" empties the cell; a text starting with "=" stays text. */
KIV_API int ws_set_text(kiv_worksheet* ws, int row, int col, const char* text);
KIV_API int ws_set_boolean(kiv_worksheet* ws, int row, int col, int value);
/* A day serial 0 to 2958465.99999 of the 1900 date system; the cell gets
   number format 14. A workbook of the 1904 system stores it 1462 less, but
   a serial below 1, a time of day alone, as itself (that time on
   1904-01-01, the system's first day: ws_get_datetime then gives it 1462
   more, as every date-time of such a workbook); a serial from 1 up to 1462,
   a day before 1904-01-01, is refused with a message and the cell is left
   as it was. ws_set_formula_datetime takes its serial alike. */
KIV_API int ws_set_datetime(kiv_worksheet* ws, int row, int col, double serial);
KIV_API int ws_set_richtext(kiv_worksheet* ws, int row, int col, kiv_richtext* text);
KIV_API int ws_set_error(kiv_worksheet* ws, int row, int col, ErrorCodeEnum code);
/* Stores the formula text, trimmed and without a leading "="; nothing is
   calculated. A text no program can read as a formula (an unclosed
   parenthesis, bracket, quote or text, an operator without an operand, a
   character out of place) is refused with "Invalid formula: " and what is
   wrong, with its position, and the cell is left as it was: among them a
   "$" out of place ($$A1, A$$1), a "!" without a sheet before it (!A1,
   A1!!B1), a quote after it ('S1'!'A1'), an intersection (a space between
   operands) with a constant (1 2, A1 TRUE, A1 #N/A, A1 (1)), a reference in
   R1C1 notation (R[1]C[1], and R, C, RC, R1C, RC1, R2C3 in any letter
   case, which no name can have; R:R and C:D stay whole columns), a
   parameter of LET or LAMBDA that reads as a cell reference (LET(A1,...),
   LAMBDA(x1,...), LET(r,...)), an array constant with rows of different
   lengths ({1,2;3}), a this-row reference without a table name ([@Qty])
   in a cell of no table, and a text longer than 8,192 characters as
   stored; names, functions and sheets the workbook lacks are no fault. A
   name the workbook lacks (Foo, Tax.Rate) is #NAME? until it is defined,
   and then the formula reads it; a reference to a sheet the workbook lacks
   (Sheet9!A1, Sheet9!A1:B2) or to another workbook's name ([0]!Nm,
   Book1.xlsx!Nm) keeps its text through every edit and is #REF!, while the
   formula's other references move with the edits. Adding a sheet of that
   name makes such a reference read the sheet (what the saved text means
   when it is loaded again); renaming a sheet to that name turns it into
   #REF!, the renamed sheet not being the one it meant. The charts' series
   and the pivot caches' sources kept as read follow the same rule.
   An edit or rename that would make a stored formula text longer than
   8,192 characters and longer than it was (a row or column edit moving
   references, a sheet, table or column rename, a sheet, table or table
   column deletion turning references into #REF!) is refused as a whole, naming the text and its length ("This operation
   would make the formula in cell Sheet1!A1 34397 characters long as
   stored; a formula may have at most 8,192."), and changes nothing.
   The text is stored in the form files hold and other programs read, which
   ws_get_formula_expr gives back (a change from earlier versions, which
   stored these as typed): a function newer than the file format's first
   edition, called, under its stored name in upper case (concat(A1) as
   _xlfn.CONCAT(A1), FILTER as _xlfn._xlws.FILTER); LET and LAMBDA
   parameters with "_xlpm." (LET(x,1,x+1) as _xlfn.LET(_xlpm.x,1,_xlpm.x+1));
   the this-row mark as [#This Row] with the table's name (T[@Amt] as
   T[[#This Row],[Amt]], [@Amt] inside the table T likewise); the "@" of
   implicit intersection left out where it begins the formula before a
   reference or a name (@A1:A3 as A1:A3) and stored as _xlfn.SINGLE
   elsewhere (SUM(@A2:A4) as SUM(_xlfn.SINGLE(A2:A4))); a spill reference
   A1# as _xlfn.ANCHORARRAY(A1); and a sheet name that reads as a cell
   reference quoted ('S1:S3'!A1 for S1:S3!A1 over the sheets S1 to S3).
   Texts, sheet names, defined names and names already prefixed stay. */
KIV_API int ws_set_formula(kiv_worksheet* ws, int row, int col, const char* expr);
/* Cached results of a formula cell; 0 for a cell without formula (and for a
   number that is NaN or an infinity). A cached date-time (a day serial as
   ws_set_datetime takes it) is saved as files hold it, a number with a date
   format: the cell gets number format 14, as ws_set_datetime gives it,
   unless its format already shows the value as a date-time. */
KIV_API int ws_set_formula_num(kiv_worksheet* ws, int row, int col, double value);
KIV_API int ws_set_formula_string(kiv_worksheet* ws, int row, int col, const char* text);
KIV_API int ws_set_formula_boolean(kiv_worksheet* ws, int row, int col, int value);
KIV_API int ws_set_formula_datetime(kiv_worksheet* ws, int row, int col, double serial);
KIV_API int ws_set_formula_error(kiv_worksheet* ws, int row, int col, ErrorCodeEnum code);
/* Clears values and formulas of a range; styles stay. */
KIV_API void ws_clear_contents(kiv_worksheet* ws, int row1, int col1, int row2, int col2);
/* Lays the style over the cell's format: each part the style sets (number
   format, font, fill, alignment, protection, and each border line it sets)
   replaces the cell's, and the parts it leaves unset stay as the cell has
   them, so a style that sets only a fill keeps the cell's date format. The
   style's quote prefix replaces the cell's. */
KIV_API void ws_set_cell_style(kiv_worksheet* ws, int row, int col, kiv_style* style);
/* The cell's format in the sheet's scratch style object (overwritten by the
   next ws_cell_style, ws_row_style or ws_col_style); the sheet owns it: do
   not release it. */
KIV_API kiv_style* ws_cell_style(const kiv_worksheet* ws, int row, int col);
/* The cell's format in a new style object; release it when done. */
KIV_API kiv_style* ws_get_cell_style(const kiv_worksheet* ws, int row, int col);
/* Lays the style over the format of each cell of the range as
   ws_set_cell_style does; of its border lines each cell takes those on its
   side of the range (the outer lines on the range's edges, the inner ones
   between its cells). A whole row or column range styles the rows or
   columns, as ws_set_row_style and ws_set_col_style. */
KIV_API void ws_set_range_style(kiv_worksheet* ws, int row1, int col1, int row2, int col2, kiv_style* style);
KIV_API int ws_is_default_row_height(const kiv_worksheet* ws, int first, int last);
/* Summed height of the rows; 0 when one of them has the default height. */
KIV_API int ws_get_custom_row_height(const kiv_worksheet* ws, int first, int last, double* height, RowHeightUnitEnum unit);
/* Heights (at most 409 points) and widths (at most 255 characters): a
   negative size changes nothing; NaN and the infinities are refused. */
KIV_API void ws_set_custom_row_height(kiv_worksheet* ws, int first, int last, double height, RowHeightUnitEnum unit);
KIV_API int ws_is_default_col_width(const kiv_worksheet* ws, int first, int last);
KIV_API int ws_get_custom_col_width(const kiv_worksheet* ws, int first, int last, double* width, ColWidthUnitEnum unit);
KIV_API void ws_set_custom_col_width(kiv_worksheet* ws, int first, int last, double width, ColWidthUnitEnum unit);
/* The row's (column's) format in the scratch style object of ws_cell_style;
   the sheet owns it: do not release it. */
KIV_API kiv_style* ws_row_style(kiv_worksheet* ws, int row);
KIV_API void ws_remove_row_style(kiv_worksheet* ws, int row);
KIV_API void ws_set_row_style(kiv_worksheet* ws, int first, int last, kiv_style* style);
KIV_API kiv_style* ws_col_style(kiv_worksheet* ws, int col);
KIV_API void ws_remove_col_style(kiv_worksheet* ws, int col);
KIV_API void ws_set_col_style(kiv_worksheet* ws, int first, int last, kiv_style* style);
/* Hidden rows and columns. On a loaded sheet whose rows are hidden unless
   said otherwise, the rows its file does not list (and rows inserted) are
   hidden. */
KIV_API int ws_row_hidden(const kiv_worksheet* ws, int row);
KIV_API void ws_set_row_hidden(kiv_worksheet* ws, int first, int last, int hidden);
KIV_API int ws_col_hidden(const kiv_worksheet* ws, int col);
KIV_API void ws_set_col_hidden(kiv_worksheet* ws, int first, int last, int hidden);
/* View: zoom in percent (10 to 400; ws_zoom gives 0 for a sheet that sets
   none, as a new sheet: it shows at 100%), right-to-left, top-left, active
   and split cells (0, 0 when absent), gridlines. */
KIV_API int ws_zoom(const kiv_worksheet* ws);
KIV_API void ws_set_zoom(kiv_worksheet* ws, int percent);
KIV_API int ws_right_to_left(const kiv_worksheet* ws);
KIV_API void ws_set_right_to_left(kiv_worksheet* ws, int value);
KIV_API void ws_topleft_cell(const kiv_worksheet* ws, int* row, int* col);
KIV_API void ws_set_topleft_cell(kiv_worksheet* ws, int row, int col);
KIV_API void ws_active_cell(const kiv_worksheet* ws, int* row, int* col);
KIV_API void ws_set_active_cell(kiv_worksheet* ws, int row, int col);
/* Frozen panes: ws_set_split_cell(ws, row, col) keeps the rows above the
   cell and the columns left of it in view when the sheet scrolls (2, 1
   freezes a header row; 1, 1 freezes nothing). ws_split_cell gives that
   cell back (for panes split but not frozen in a loaded file, their
   top-left cell); 0, 0 without panes. */
KIV_API void ws_split_cell(const kiv_worksheet* ws, int* row, int* col);
KIV_API void ws_set_split_cell(kiv_worksheet* ws, int row, int col);
KIV_API int ws_display_gridlines(const kiv_worksheet* ws);
KIV_API void ws_set_display_gridlines(kiv_worksheet* ws, int show);
/* Manual page breaks. */
KIV_API int ws_row_break_count(const kiv_worksheet* ws);
KIV_API int ws_row_break(const kiv_worksheet* ws, int index);
KIV_API int ws_set_row_break(kiv_worksheet* ws, int row, int set);
KIV_API int ws_col_break_count(const kiv_worksheet* ws);
KIV_API int ws_col_break(const kiv_worksheet* ws, int index);
KIV_API int ws_set_col_break(kiv_worksheet* ws, int col, int set);
/* Printing: flags, margins in inches (a negative margin stores 0; NaN and
   the infinities are refused), paper id 1 to 118, scale 10 to 400,
   orientation, printed errors, pages to fit to, header and footer. A new
   sheet prints on A4 (9) at scale 100 with errors as displayed; a loaded
   sheet whose page setup leaves a setting out reads it as the file format
   says its absence means (letter paper, 1). Turning printed gridlines off
   leaves none asked for in a saved file. */
KIV_API int ws_print_gridlines(const kiv_worksheet* ws);
KIV_API void ws_set_print_gridlines(kiv_worksheet* ws, int value);
KIV_API int ws_print_headings(const kiv_worksheet* ws);
KIV_API void ws_set_print_headings(kiv_worksheet* ws, int value);
KIV_API int ws_h_centered_printing(const kiv_worksheet* ws);
KIV_API void ws_set_h_centered_printing(kiv_worksheet* ws, int value);
KIV_API int ws_v_centered_printing(const kiv_worksheet* ws);
KIV_API void ws_set_v_centered_printing(kiv_worksheet* ws, int value);
KIV_API double ws_left_margin(const kiv_worksheet* ws);
KIV_API void ws_set_left_margin(kiv_worksheet* ws, double inches);
KIV_API double ws_right_margin(const kiv_worksheet* ws);
KIV_API void ws_set_right_margin(kiv_worksheet* ws, double inches);
KIV_API double ws_top_margin(const kiv_worksheet* ws);
KIV_API void ws_set_top_margin(kiv_worksheet* ws, double inches);
KIV_API double ws_bottom_margin(const kiv_worksheet* ws);
KIV_API void ws_set_bottom_margin(kiv_worksheet* ws, double inches);
KIV_API double ws_header_margin(const kiv_worksheet* ws);
KIV_API void ws_set_header_margin(kiv_worksheet* ws, double inches);
KIV_API double ws_footer_margin(const kiv_worksheet* ws);
KIV_API void ws_set_footer_margin(kiv_worksheet* ws, double inches);
KIV_API int ws_paper(const kiv_worksheet* ws);
KIV_API int ws_set_paper(kiv_worksheet* ws, int id);
KIV_API int ws_print_scale(const kiv_worksheet* ws);
KIV_API void ws_set_print_scale(kiv_worksheet* ws, int percent);
KIV_API PageOrientEnum ws_page_orientation(const kiv_worksheet* ws);
KIV_API void ws_set_page_orientation(kiv_worksheet* ws, PageOrientEnum orientation);
KIV_API PrintErrorEnum ws_print_errors(const kiv_worksheet* ws);
KIV_API void ws_set_print_errors(kiv_worksheet* ws, PrintErrorEnum way);
/* Fit to pages: the sheet is printed on this many pages high and wide, 0
   meaning as many as needed (width 1 and height 0: one page wide). Setting
   either turns fitting to pages on; a negative count leaves a message and
   changes nothing. */
KIV_API int ws_fit_page_height(const kiv_worksheet* ws);
KIV_API void ws_set_fit_page_height(kiv_worksheet* ws, int pages);
KIV_API int ws_fit_page_width(const kiv_worksheet* ws);
KIV_API void ws_set_fit_page_width(kiv_worksheet* ws, int pages);
/* The header and footer texts; valid until they are set again. */
KIV_API const char* ws_page_header(const kiv_worksheet* ws);
KIV_API void ws_set_page_header(kiv_worksheet* ws, const char* text);
KIV_API const char* ws_page_footer(const kiv_worksheet* ws);
KIV_API void ws_set_page_footer(kiv_worksheet* ws, const char* text);

/* ---- worksheets: inserting and deleting rows and columns, outlines, merges,
   data bounds ---- */

/* The row and column edits below (whole lines and bands) move formulas,
   names, tables, the sheet's records and the references of the charts and
   pivot caches kept as read with their cells. An edit is
   refused with "This operation will cause some merged cells to unmerge."
   when a merged area begins before the first inserted or deleted row
   (column) and reaches it, or lies across a band's border; files often hold
   such areas. An array formula's range grows when lines are inserted inside
   it and shrinks when a deletion cuts it, whether or not its text changes;
   a data table's range and input cells move with their cells. An edit that
   would move part of an array or a data table across a band's border,
   delete an array's first row (column) without the rest, or open or delete
   lines inside a data table is refused ("This operation would change part
   of the array formula in K1:L3 of sheet Sheet1.") and changes nothing. A
   pivot table's report moves with whole lines inserted or deleted before
   it; an edit that would change part of one (lines opened inside it, any
   of its lines deleted, a band moving any of its cells) is refused ("This
   operation would change part of the pivot table Sums in A3:E14 of sheet
   Pivot.") and changes nothing. */
/* Opens count whole rows before row; heights, attributes and the outline
   move with the rows. A count below 1 gives "Insert at least one row.". */
KIV_API int ws_insert_row(kiv_worksheet* ws, int row, int count);
/* Deletes whole rows first..last (a last of 0 stands for first). */
KIV_API int ws_delete_row(kiv_worksheet* ws, int first, int last);
/* Opens count whole columns before col. */
KIV_API int ws_insert_col(kiv_worksheet* ws, int col, int count);
/* Deletes whole columns first..last (a last of 0 stands for first). */
KIV_API int ws_delete_col(kiv_worksheet* ws, int first, int last);
/* Moves the cells of columns first_col..last_col from row on down by count
   rows; sizes and attributes of the rows stay. */
KIV_API int ws_shift_range_down(kiv_worksheet* ws, int first_col, int last_col, int row, int count);
/* Moves the cells of the column band from row on up by count rows, deleting
   rows row - count .. row - 1 of the band. */
KIV_API int ws_shift_range_up(kiv_worksheet* ws, int first_col, int last_col, int row, int count);
/* The column twins: rows first_row..last_row move right from col, or left
   over the count columns before col. */
KIV_API int ws_shift_range_right(kiv_worksheet* ws, int first_row, int last_row, int col, int count);
KIV_API int ws_shift_range_left(kiv_worksheet* ws, int first_row, int last_row, int col, int count);
/* The sheet's background picture from an image file; an unreadable file
   leaves "Failed to load file: " and the path. */
KIV_API void ws_set_bg_picture(kiv_worksheet* ws, const char* path);
/* The first (last) row and column holding data; 0 and nothing written for
   an empty sheet. NULL out-parameters are skipped. */
KIV_API int ws_first_data_cell(const kiv_worksheet* ws, int* row, int* col);
KIV_API int ws_last_data_cell(const kiv_worksheet* ws, int* row, int* col);
/* The number of merged areas. */
KIV_API int ws_merged_num(const kiv_worksheet* ws);
/* The corners of the index-th merged area; "Index out of range." outside
   0 .. ws_merged_num - 1. */
KIV_API int ws_merged_range(const kiv_worksheet* ws, int index, int* row1, int* col1, int* row2, int* col2);
/* Merges a range (corners in any order): the first value row by row moves to
   the top-left cell, the other cells are emptied, formats stay. A range
   containing another merged area or meeting a table is refused. Merging
   empties cells as ws_clear_contents does and is refused where it is: over
   part of an array formula of several cells or of a data table's results
   (K2:M2 over the array K1:L3); so is a range whose first value is such a
   block's formula, which would keep it without its other cells. A refusal
   changes nothing. */
KIV_API int ws_merge(kiv_worksheet* ws, int row1, int col1, int row2, int col2);
/* Splits the merged area holding the cell; 0 without message when none does. */
KIV_API int ws_unmerge(kiv_worksheet* ws, int row, int col);
/* Raises the outline level of rows first..last by one (at most 8: "The
   highest level of the outline is 8."); a non-zero collapsed folds them. */
KIV_API void ws_group_rows(kiv_worksheet* ws, int first, int last, int collapsed);
/* Lowers the outline level of rows first..last by one. */
KIV_API void ws_ungroup_rows(kiv_worksheet* ws, int first, int last);
/* The column twins of ws_group_rows and ws_ungroup_rows. */
KIV_API void ws_group_cols(kiv_worksheet* ws, int first, int last, int collapsed);
KIV_API void ws_ungroup_cols(kiv_worksheet* ws, int first, int last);
/* The row's (column's) outline level, -1 outside the sheet; *collapsed (may
   be NULL) gets 1 for a folded line, else 0. */
KIV_API int ws_row_outline_level(const kiv_worksheet* ws, int row, int* collapsed);
KIV_API int ws_col_outline_level(const kiv_worksheet* ws, int col, int* collapsed);
/* The highest row (column) outline level, 0 when nothing is grouped. */
KIV_API int ws_max_row_outline_level(const kiv_worksheet* ws);
KIV_API int ws_max_col_outline_level(const kiv_worksheet* ws);
/* Every row (column) back to outline level 0. */
KIV_API void ws_delete_row_outline(kiv_worksheet* ws);
KIV_API void ws_delete_col_outline(kiv_worksheet* ws);
/* Whether group summary rows sit below their details (1, the default). */
KIV_API int ws_group_summary_below(const kiv_worksheet* ws);
KIV_API void ws_set_group_summary_below(kiv_worksheet* ws, int below);
/* Whether group summary columns sit right of their details (1, the default). */
KIV_API int ws_group_summary_right(const kiv_worksheet* ws);
KIV_API void ws_set_group_summary_right(kiv_worksheet* ws, int right);


/* ---- worksheets: pictures, hyperlinks and protection ---- */

/* Pictures from image files (BMP, JPEG, PNG, GIF, TIFF, ICO). Each add
   returns the picture's id (odd numbers from 3 up, unique in the workbook),
   or -1 with a message and nothing stored: a NULL path gives "The image
   file cannot be empty.", an unreadable file "Failed to load file: " and the
   path, a bad size "Incorrect image size or scaling factor." (also a scale
   that would make a side longer than the largest int of pixels).
   A picture over the cells row1..row2, col1..col2 (corners in any order)
   that moves and sizes with them; the row and column after the range must
   lie in the sheet ("Row or column is out of range."). */
KIV_API int ws_add_cell_image(kiv_worksheet* ws, const char* path, int row1, int col1, int row2, int col2);
/* The same as ws_add_cell_image; the last four arguments are not used. */
KIV_API int ws_add_image_with_two_cells(kiv_worksheet* ws, const char* path, int row1, int col1, int row2, int col2,
                                        int unused1, int unused2, int unused3, int unused4);
/* A picture at one cell, offset by col_offset and row_offset (EMU), of cx
   by cy pixels; 0 by 0 takes the image's own size times scale. */
KIV_API int ws_add_image_with_one_cell(kiv_worksheet* ws, const char* path, int row, int col, int cx, int cy,
                                       double scale, int col_offset, int row_offset);
/* A picture at the position x, y in pixels, sized as above. */
KIV_API int ws_add_absolute_image(kiv_worksheet* ws, const char* path, int x, int y, int cx, int cy, double scale);
/* The sheet's pictures, its background picture included. */
KIV_API int ws_image_num(const kiv_worksheet* ws);
/* The id of the sheet's index-th picture; -1 outside. */
KIV_API int ws_get_image_id(const kiv_worksheet* ws, int index);
/* 1 absolute, 2 one cell, 3 two cells; 0 with "No such image id.". */
KIV_API int ws_image_anchor_type(const kiv_worksheet* ws, int id);
/* The anchor (from) cell of a cell-anchored picture, or the position of an
   absolute one; 0 with a message for the other kind or an unknown id.
   NULL out-parameters are skipped. */
KIV_API int ws_get_anchored_cell(kiv_worksheet* ws, int id, int* row, int* col);
KIV_API int ws_get_absolute_coord(kiv_worksheet* ws, int id, int* x, int* y);
/* Removes a picture of the workbook by id ("No such image id."). */
KIV_API void ws_delete_image(kiv_worksheet* ws, int id);
/* Remove the sheet's pictures anchored at the cell, or its absolute
   pictures at the position; nothing when there are none. */
KIV_API void ws_remove_image(kiv_worksheet* ws, int row, int col);
KIV_API void ws_remove_absolute_image(kiv_worksheet* ws, int x, int y);

/* A hyperlink over a range (corners in any order): a cell, range or defined
   name ("Sheet2!A1") links into the workbook, any other text is an outside
   target. Its cells get the link look (theme colour 10, single underline).
   0 with a message for a NULL text or a range outside the sheet. */
KIV_API int ws_add_hyperlink(kiv_worksheet* ws, const char* text, int row1, int col1, int row2, int col2);
KIV_API int ws_hyperlink_num(const kiv_worksheet* ws);
/* The first hyperlink covering the cell; -1 when none does. */
KIV_API int ws_hyperlink_index(const kiv_worksheet* ws, int row, int col);
/* The index-th hyperlink's location or target and its corners; NULL
   outside. Valid until the sheet's hyperlinks change. */
KIV_API const char* ws_hyperlink(kiv_worksheet* ws, int index, int* row1, int* col1, int* row2, int* col2);
/* Removes it and takes the link look from its cells; 0 outside. */
KIV_API int ws_delete_hyperlink(kiv_worksheet* ws, int index);

/* Whether the sheet is protected. */
KIV_API int ws_is_protected(const kiv_worksheet* ws);
/* Protects the sheet against the actions of items. A password may hold
   ASCII letters, digits and punctuation other than '`' and '~' (else 0 with
   "The password contains illegal characters." and a line of advice); it is
   stored as its legacy 16-bit hash only. NULL or "": no password. */
KIV_API int ws_protect(kiv_worksheet* ws, SheetProtectEnum items, const char* password);
/* Lifts the protection; every cell is locked again, other formats stay. */
KIV_API void ws_unprotect(kiv_worksheet* ws);
/* Locks only the range's cells and protects the sheet; "The range is
   invalid." outside the sheet. */
KIV_API int ws_protect_range(kiv_worksheet* ws, int row1, int col1, int row2, int col2);
/* Adds an editable range named "Range N" (N one more than the largest in
   use) and protects the sheet. */
KIV_API int ws_set_editable_range(kiv_worksheet* ws, int row1, int col1, int row2, int col2);
KIV_API int ws_editable_range_count(const kiv_worksheet* ws);
/* The index-th editable range's name and corners (NULL pointers are
   skipped); NULL with "Index out of range.". Valid until the editable
   ranges change. */
KIV_API const char* ws_get_editable_range(const kiv_worksheet* ws, int index, int* row1, int* col1, int* row2,
                                          int* col2);
/* 0 with "Index out of range.". */
KIV_API int ws_delete_editable_range(kiv_worksheet* ws, int index);

/* ---- worksheets: tables, and table definitions (td_) ---- */

/* A table (list object) of a worksheet. The worksheet owns it: the handle
   stays valid while the table lives. After the table is deleted, renamed,
   or dropped by an edit over its whole range every td_ call on it fails
   with "The table no longer exists.", until the document is next held
   alone (saved, exported as CSV, a style or rich text released, a sheet
   deleted), which frees the object: from then on its handle is refused as
   a released one. */
#ifdef __cplusplus
typedef kiv::iTabledef kiv_tabledef;
#else
typedef struct kiv_tabledef kiv_tabledef;
#endif

/* Tables are counted in no fixed order; adding, renaming or deleting one
   changes it. */
KIV_API int ws_tabledef_count(const kiv_worksheet* ws);
/* The index-th table's name; NULL with "The index out of range.". Valid
   until the table is renamed or deleted. */
KIV_API const char* ws_get_tabledef_name(const kiv_worksheet* ws, int index);
/* Renames the index-th table: 1, or 0 with a message (a name that is not
   valid, as ws_add_tabledef says). Handles of the table obtained before
   stop working. */
KIV_API int ws_set_tabledef_name(kiv_worksheet* ws, int index, const char* name);
/* The index-th table; NULL with "Index out of range.". */
KIV_API kiv_tabledef* ws_get_tabledef(const kiv_worksheet* ws, int index);
/* NULL with "No table named with the given name." when absent. */
KIV_API kiv_tabledef* ws_get_tabledef_by_name(const kiv_worksheet* ws, const char* name);
/* A table over the range (corners in any order); its header row takes the
   column names (what the cells hold, else "Column" and the column's
   0-based place in the table: "Column0", "Column1", ...). Names start
   with a letter, '_' or '\' and hold letters, digits, '_', '.' and '\';
   they do not read as a cell reference (A1, R2, C, R1C1, ...), and no
   other table (by its name or display name) nor defined name of the
   workbook has them in any letter case ("Table already exists.", "The
   table name is taken by a defined name."). (A loaded file keeps the names
   it holds: tables of different sheets may share a name there, each known
   to formulas by its own display name.) A header row (the range's
   first row) with a cell in an array formula of several cells or in a data
   table's results is refused, the message naming the array or data table.
   NULL with a message on refusal. */
KIV_API kiv_tabledef* ws_add_tabledef(kiv_worksheet* ws, const char* name, int row1, int col1, int row2, int col2);
/* Deletes the table and its cells' values and styles; 0 without message
   when the sheet has no table of that name, 0 with the message when
   clearing its cells would change part of an array formula or a data
   table. */
KIV_API int ws_delete_tabledef(kiv_worksheet* ws, const char* name);

/* The td_ texts are valid until the table changes (a rename, a column
   renamed, added or deleted, a new comment or style) or goes. */
/* The table's name, which tells it from the other tables of its sheet,
   and its range (NULL pointers are skipped). */
KIV_API const char* td_name(const kiv_tabledef* td);
KIV_API void td_range(const kiv_tabledef* td, int* first_row, int* first_col, int* last_row, int* last_col);
/* The display name ("" when none: formulas then use the name), the name
   formulas use, one table's in the workbook; setting it turns
   blanks into '_', follows the rules of table names (a refusal leaves a
   message) and renames the table in every text naming it. */
KIV_API const char* td_display_name(const kiv_tabledef* td);
KIV_API void td_set_display_name(kiv_tabledef* td, const char* name);
/* The comment, NULL when empty; an empty text changes nothing. */
KIV_API const char* td_comment(const kiv_tabledef* td);
KIV_API void td_set_comment(kiv_tabledef* td, const char* comment);
/* Column names by 0-based index; NULL outside the columns. Renaming writes
   the header cell and renames the column in every text naming it
   (T[Old] becomes T[New]); names are unique in the table, letter case
   ignored ("amt" beside "Amt" is refused, as T[amt] would read Amt), and a
   column may take its own name in other letters. */
KIV_API const char* td_col_name(const kiv_tabledef* td, int index);
KIV_API int td_set_col_name(kiv_tabledef* td, int index, const char* name);
/* Inserts a sheet column over the table's rows before the column at index. */
KIV_API int td_insert_col(kiv_tabledef* td, int index, const char* name);
/* Deletes a column's sheet cells over the table's rows; the last column
   takes the table with it. */
KIV_API void td_delete_col_by_index(kiv_tabledef* td, int index);
KIV_API void td_delete_col(kiv_tabledef* td, const char* name);
/* The first column's totals-row label (the cell is not rewritten). */
KIV_API void td_set_totals_row_label(kiv_tabledef* td, const char* label);
/* Adds a totals row below the table (its first cell gets the label, or
   "Total", and each column's totals function its formula) or removes it
   with its values (the columns keep their functions). A row below the
   table holding, over its columns, a value, a formula or a merged area is
   not written over: the call changes nothing and leaves a message naming
   the cell ("The totals row would write over cell B7, which holds a
   value."); so it does for another table below ("This work would move
   cells in table."), a table ending on the sheet's last row, and a row
   meeting an array formula of several cells or a data table's results,
   even in cells holding no result (the message names the array or data
   table). Removing the row is refused where clearing it would change part
   of one. Formats alone below the table do not count. */
KIV_API void td_set_display_total(kiv_tabledef* td, int show);
/* A column's totals function; TOTALS_FUNC_NONE outside the columns.
   Setting one on a table without totals row adds the row first, refused as
   td_set_display_total refuses it. A built-in function writes its formula
   into the column's totals cell, as SUBTOTAL(109,Table1[Amount]) for a
   sum, left for the program opening the file to calculate; custom keeps
   the cell's formula, and is refused for a column with neither a totals
   formula nor a formula in its totals cell ("A custom totals function
   keeps the formula of its totals cell: column Qty of table Sales has none
   (cell B6)."); none clears a formula the cell holds and leaves a
   label. A refusal (the row, or a formula the cell does not take) changes
   nothing and leaves its message; an index outside the columns changes
   nothing. */
KIV_API TotalsFuncEnum td_totals_row_func(const kiv_tabledef* td, int index);
KIV_API void td_set_totals_row_func(kiv_tabledef* td, int index, TotalsFuncEnum func);
/* The table style, NULL when none; only the 60 preset names are taken.
   Preset numbers count from 0: 0..20 light (0 is "TableStyleLight1", 20
   "TableStyleLight21"), 21..48 medium (21 is "TableStyleMedium1"), 49..59
   dark ("No such table list style number." otherwise). */
KIV_API const char* td_style_name(const kiv_tabledef* td);
KIV_API void td_set_style_name(kiv_tabledef* td, const char* name);
KIV_API void td_set_preset_style(kiv_tabledef* td, int number);
/* Striped rows. */
KIV_API int td_row_strips(const kiv_tabledef* td);
KIV_API void td_set_row_strips(kiv_tabledef* td, int strips);


/* ---- workbooks: settings, sheets, defined names, named styles ----
   Flags are ints (any non-zero value is true) and come back as 0 or 1.
   Positions are 0-based in tab order. A NULL handle gives 0, -1 for
   positions and counts, or NULL, with a message. */

/* The 1904 date system. */
KIV_API int wb_is_date1904(const kiv_workbook* wb);
KIV_API void wb_set_date1904(kiv_workbook* wb, int flag);
/* A1 references (else R1C1). */
KIV_API int wb_is_a1_ref_mode(const kiv_workbook* wb);
KIV_API void wb_set_a1_ref_mode(kiv_workbook* wb, int flag);
KIV_API CalcTypeEnum wb_get_calc_mode(const kiv_workbook* wb);
/* A value outside CalcTypeEnum is refused with a message. */
KIV_API void wb_set_calc_mode(kiv_workbook* wb, CalcTypeEnum mode);
/* Inserts a worksheet before the position; a negative position or one past
   the last sheet appends. Names as wb_add_worksheet takes them. The active
   sheet stays active. */
KIV_API kiv_worksheet* wb_insert_worksheet(kiv_workbook* wb, int position, const char* name);
/* Moves the sheet at the 0-based position `from` to the 1-based place `to`,
   1 to the number of sheets (wb_shift_sheet(wb, 0, 2) makes the first sheet
   the second, wb_shift_sheet(wb, 0, n) the last of n); nothing when it stands
   there already (to == from + 1). A position or place outside the sheets
   leaves "Index out of range: ..." and changes nothing. The active sheet
   stays active wherever it moves to. */
KIV_API void wb_shift_sheet(kiv_workbook* wb, int from, int to);
/* Deletes the worksheet with its objects (after the calls under way on the
   document): its handle and its tables' are refused from then on. The
   active sheet stays active; when it is the one deleted, the next visible
   sheet (else the nearest visible one before it) becomes active.
   References to the sheet, to names scoped to it and to its tables become
   #REF! in the other sheets' formulas, defined names, the formulas of
   their conditional formats, validations and table columns, and the
   charts' formulas and pivot caches' sources kept as read (the end of a
   3-D reference Q:R!A1 moves to the next sheet inward). A deletion that
   would make such a text longer than 8,192 characters as stored is
   refused and deletes nothing ("This operation would make the formula in
   cell Sheet1!A1 9827 characters long as stored; a formula may have at
   most 8,192."). */
KIV_API void wb_delete_sheet(kiv_workbook* wb, int position);
/* The worksheet at the 0-based position, counted over every sheet (see
   wb_sheet_count: positions may run past wb_sheet_count - 1). NULL with
   "Index out of range." outside the sheets, NULL without message for a
   chart, dialog or macro sheet. */
KIV_API kiv_worksheet* wb_get_sheet(const kiv_workbook* wb, int position);
/* The kind of the sheet at the 0-based position: 1 a worksheet, 2 a chart
   sheet, 3 a dialog or macro sheet (or a sheet part of a kind the library
   does not know, kept as read); 0 outside the sheets. Sheets of kinds 2 and
   3 are kept as read and saved back; only worksheets have handles. */
KIV_API int wb_sheet_type(const kiv_workbook* wb, int position);
KIV_API SheetStateEnum wb_get_sheet_state(const kiv_workbook* wb, int position);
KIV_API void wb_set_sheet_state(kiv_workbook* wb, int position, SheetStateEnum state);
/* Refuses with a message NULL and empty names, names wb_add_worksheet
   refuses, a name another sheet has (letter case ignored) and the sheet's
   own name; another letter case of its own name is taken. */
KIV_API void wb_rename_sheet(kiv_workbook* wb, int position, const char* name);
/* -1 with a message when the workbook has no sheet. */
KIV_API int wb_get_active_sheet(const kiv_workbook* wb);
/* Makes the sheet active; its tab becomes the only selected one (a group
   of selected tabs read from a file ends). */
KIV_API int wb_set_active_sheet(kiv_workbook* wb, int position);
/* Defines `name` as `expr` (for example "Sheet1!$A$1:$A$9"), scoped to the
   sheet named `scope`, or to the workbook when `scope` is NULL; a scope no
   sheet has gives "No such local name: no sheet named " and the scope. The
   text is refused and stored as ws_set_formula refuses and stores it (a
   leading "=" is dropped: "=0.05" is stored as 0.05): LET
   and LAMBDA are taken (LAMBDA(x,x*2) is stored as
   _xlfn.LAMBDA(_xlpm.x,_xlpm.x*2)), newer functions take their prefixes and
   a sheet name that reads as a cell reference is kept quoted ('S2'!$A$1).
   The text may name what the workbook lacks, so names may be defined in
   any order: a name it reads that is not defined yet is #NAME? until it is
   (Rate*2 before Rate), and a sheet the workbook lacks is #REF! (Sheet9!$A$1),
   as in a formula. A name a formula could not name is refused: it starts
   with a letter, '_' or '\\' and holds only letters, digits, '_', '.' and
   '\\' (not "My Rate", "1abc", "a+b" or "x!y"), reads as no cell ("A1",
   "R1C1"), is neither TRUE nor FALSE, and is no table's name or display
   name, letter case ignored. A name the scope already holds, letter case
   ignored ("rate" beside "Rate"), is refused with "Duplicate defined
   name."; the same name in another scope is taken. Names loaded from a
   file are kept as read. */
KIV_API int wb_set_defined_name(kiv_workbook* wb, const char* name, const char* expr, const char* scope);
KIV_API int wb_defined_name_num(const kiv_workbook* wb);
/* The index-th name; *local (when `local` is not NULL) becomes 1 for a
   sheet-scoped name. NULL outside the names. */
KIV_API const char* wb_get_defined_name(const kiv_workbook* wb, int index, int* local);
/* The scoping sheet's name; NULL for a workbook-scoped name. The texts of
   the defined-name getters are valid until a name is added or deleted, the
   sheet is renamed, or a row or column edit rewrites the expressions. */
KIV_API const char* wb_get_local_name(const kiv_workbook* wb, int index);
KIV_API const char* wb_get_defined_name_expr(const kiv_workbook* wb, int index);
KIV_API void wb_delete_defined_name(kiv_workbook* wb, int index);
/* A new style object of the named style: the workbook's own style of that
   name, else the built-in style of that key; built-in styles are found by
   lower-case keys such as "normal" and "good" ("Good" gives NULL unless the
   workbook has its own style of that name). Release it with style_release. */
KIV_API kiv_style* wb_get_named_style(kiv_workbook* wb, const char* name);
/* Adds a named style made from `style`; a new style object of it (release it
   with style_release). */
KIV_API kiv_style* wb_add_custom_style(kiv_workbook* wb, const char* name, kiv_style* style);
KIV_API int wb_modify_named_style(kiv_workbook* wb, const char* name, const kiv_style* style);
/* A new style object of the "normal" style; release it with style_release. */
KIV_API kiv_style* wb_make_normal_style(kiv_workbook* wb);
/* A new empty rich text; release it with rt_release. */
KIV_API kiv_richtext* wb_make_richtext(kiv_workbook* wb);

/* ---- styles ----
   Colours are ARGB values 0xAARRGGBB, alpha in the top byte (0xFFFF0000
   is opaque red; encode_argb makes one). A NULL handle gives 0, -1 or NULL
   with a message. */

/* The number format's id (built-in, or 164 on for new codes); -1 on failure. */
KIV_API int style_set_numfmt(kiv_style* style, const char* code);
/* The number format code; valid until the next style_numfmt_code call on
   this style object. */
KIV_API const char* style_numfmt_code(const kiv_style* style);
KIV_API int style_numfmt_id(const kiv_style* style);
KIV_API int style_set_numfmt_id(kiv_style* style, int id);
/* Size in points; 0 keeps the size; one outside 1 to 409 is refused and
   nothing changes. */
KIV_API void style_set_font(kiv_style* style, const char* name, int size);
/* The font name; valid until the style object's font changes. */
KIV_API const char* style_font_name(const kiv_style* style);
KIV_API int style_font_size(const kiv_style* style);
/* 1 to 409 points; other sizes are refused. */
KIV_API void style_set_font_size(kiv_style* style, int size);
KIV_API int style_italic(const kiv_style* style);
KIV_API void style_set_italic(kiv_style* style, int flag);
KIV_API int style_strikeout(const kiv_style* style);
KIV_API void style_set_strikeout(kiv_style* style, int flag);
KIV_API unsigned long style_font_color(const kiv_style* style);
KIV_API void style_set_font_color(kiv_style* style, unsigned long argb);
KIV_API int style_bold(const kiv_style* style);
KIV_API void style_set_bold(kiv_style* style, int flag);
KIV_API VertAlignRunEnum style_font_vert_align(const kiv_style* style);
KIV_API void style_set_font_vert_align(kiv_style* style, VertAlignRunEnum value);
KIV_API UnderlineEnum style_underlined(const kiv_style* style);
KIV_API void style_set_underline(kiv_style* style, UnderlineEnum value);
KIV_API BorderStyleEnum style_border(const kiv_style* style, BorderIndexEnum line);
KIV_API int style_set_border(kiv_style* style, BorderIndexEnum line, BorderStyleEnum value);
KIV_API unsigned long style_border_color(const kiv_style* style, BorderIndexEnum line);
KIV_API int style_set_border_color(kiv_style* style, BorderIndexEnum line, unsigned long argb);
KIV_API PatternTypeEnum style_fill_pattern(const kiv_style* style);
KIV_API void style_set_fill_pattern(kiv_style* style, PatternTypeEnum pattern);
KIV_API unsigned long style_pattern_fg_color(const kiv_style* style);
KIV_API void style_set_pattern_fg_color(kiv_style* style, unsigned long argb);
KIV_API unsigned long style_pattern_bg_color(const kiv_style* style);
KIV_API void style_set_pattern_bg_color(kiv_style* style, unsigned long argb);
KIV_API HAlignEnum style_align_h(const kiv_style* style);
KIV_API void style_set_align_h(kiv_style* style, HAlignEnum value);
KIV_API VAlignEnum style_align_v(const kiv_style* style);
KIV_API void style_set_align_v(kiv_style* style, VAlignEnum value);
KIV_API int style_wrap(const kiv_style* style);
KIV_API void style_set_wrap(kiv_style* style, int flag);
/* Degrees, -90 to 90. */
KIV_API int style_rotation(const kiv_style* style);
KIV_API void style_set_rotation(kiv_style* style, int degrees);
KIV_API int style_indent(const kiv_style* style);
KIV_API void style_set_indent(kiv_style* style, int indent);
KIV_API int style_shrink_to_fit(const kiv_style* style);
KIV_API void style_set_shrink_to_fit(kiv_style* style, int flag);
KIV_API int style_cell_locked(const kiv_style* style);
KIV_API void style_set_cell_locked(kiv_style* style, int flag);
KIV_API int style_cell_hidden(const kiv_style* style);
KIV_API void style_set_cell_hidden(kiv_style* style, int flag);
KIV_API void style_unapply_numfmt(kiv_style* style);
KIV_API void style_unapply_font(kiv_style* style);
KIV_API void style_unapply_fill(kiv_style* style);
KIV_API void style_unapply_border(kiv_style* style);
KIV_API void style_unapply_alignment(kiv_style* style);
KIV_API void style_unapply_protection(kiv_style* style);
/* Gives the style object back and frees it (after the calls under way on
   its document); later calls on it (another release too) are refused with a
   message. The scratch style of ws_cell_style is reset instead. */
KIV_API void style_release(kiv_style* style);

/* ---- rich texts ----
   Runs are numbered from 0. A NULL handle gives -1 or NULL with a message. */

KIV_API int rt_segments_num(const kiv_richtext* rt);
/* All runs' texts joined; NULL when empty. Valid until the next
   rt_plain_text call on this object. */
KIV_API const char* rt_plain_text(const kiv_richtext* rt);
/* The run's text; when `style` is not NULL, *style becomes a new style object
   with the run's font (release it with style_release). NULL outside the runs.
   Valid until the rich text's runs change. */
KIV_API const char* rt_text(const kiv_richtext* rt, int run, kiv_style** style);
/* A NULL `style` gives the run no font of its own. */
KIV_API void rt_append(kiv_richtext* rt, const char* text, const kiv_style* style);
KIV_API void rt_insert(kiv_richtext* rt, int run, const char* text, const kiv_style* style);
KIV_API void rt_remove(kiv_richtext* rt, int run);
KIV_API void rt_modify(kiv_richtext* rt, int run, const char* text, const kiv_style* style);
/* Gives the rich text back and frees it (after the calls under way on its
   document); later calls on it (another release too) are refused with a
   message. The result object of ws_get_richtext is emptied instead and
   stays usable. */
KIV_API void rt_release(kiv_richtext* rt);

/* ---- conversion utilities ---- */

/* The three text producers take a buffer without its size: called with a
   NULL buffer they return the length of the text (elements, without the
   terminator); the caller then passes a buffer of at least that length + 1,
   into which the text and a terminating zero are copied. */

/* The UTF-8 text's length in bytes, copied unchanged; -1 for NULL. */
KIV_API int to_ansi_string(const char* text, char* buffer);
/* The text's code points as wide characters (UTF-32); -1 for NULL and, with
   "Invalid UTF-8 sequence in internal string", for text that is no UTF-8. */
KIV_API int to_wide_string(const char* text, wchar_t* buffer);
/* Row and column of an A1 reference ("b7" gives 7 and 2; letters in either
   case, no "$"): 1, or 0 leaving the out-values untouched for a row or
   column of 0 ("A0", no message) and for text that is no reference ("Wrong
   cell reference: <text>", "Wrong row identifier: <text>"). The sheet
   limits are not applied ("XFE1" gives column 16385); a column past 65535
   is no reference. NULL text sets both out-values to 0 and returns 0. */
KIV_API int a1_to_row_col(const char* ref, int* row, int* col);
/* The same for wide text; text that is no UTF-32 (negative values,
   surrogates, values above 0x10FFFF) gives 0 with "Failed to convert from
   wide string". */
KIV_API int wide_a1_to_row_col(const wchar_t* ref, int* row, int* col);
/* The A1 text of a cell (row 3, column 28 gives "AB3"); a cell outside the
   sheet (rows 1..1048576, columns 1..16384) gives "" and 0. */
KIV_API int row_col_to_a1(int row, int col, char* buffer);

/* Colours as 0xRRGGBB or 0xAARRGGBB. The encoders neither mask nor check:
   a component past 255 spills into the next, a negative one sets every
   higher bit. */
KIV_API void decode_rgb(unsigned long color, int* red, int* green, int* blue);
KIV_API unsigned long encode_rgb(int red, int green, int blue);
KIV_API void decode_argb(unsigned long color, int* red, int* green, int* blue, int* alpha);
KIV_API unsigned long encode_argb(int red, int green, int blue, int alpha);

/* Dates and times of the 1900 system (serial 1 is 1900-01-01, serial 60 the
   fictitious 1900-02-29) and of the 1904 system (serial 0 is 1904-01-01).
   The decoders write through each non-NULL pointer; NaN, infinities and
   serials past the 64-bit microsecond range are held at the range's ends. */
KIV_API void decode_date(double serial, int* year, int* month, int* day);
KIV_API void decode_date1904(double serial, int* year, int* month, int* day);
/* The time of day, also of a negative serial (-0.25 gives 18:00), to the
   nearest millisecond (43591.2972222222, 07:08 as files store it, gives
   07:08:00.000). */
KIV_API void decode_time(double serial, int* hour, int* minute, int* second, int* millisecond);
/* Date and time of one serial rounded to the millisecond first: a time that
   rounds up to midnight (23:59:59.9996) gives 00:00:00.000 of the next day.
   decode_date alone does not round. */
KIV_API void decode_datetime(double serial, int* year, int* month, int* day, int* hour, int* minute, int* second,
                             int* millisecond);
KIV_API void decode_datetime1904(double serial, int* year, int* month, int* day, int* hour, int* minute,
                                 int* second, int* millisecond);
/* The serial of a date; 0 for an invalid one (and for 1900-01-00). */
KIV_API double encode_date(int year, int month, int day);
KIV_API double encode_date1904(int year, int month, int day);
/* The fraction of a day; an hour outside 0..23, or a minute or second
   outside 0..59, gives 2.2250738585072014e-308. The millisecond is added as
   it is, also past 999 or below 0. */
KIV_API double encode_time(int hour, int minute, int second, int millisecond);
/* Date and time together; 2.2250738585072014e-308 when either is invalid. */
KIV_API double encode_datetime(int year, int month, int day, int hour, int minute, int second, int millisecond);
KIV_API double encode_datetime1904(int year, int month, int day, int hour, int minute, int second,
                                   int millisecond);

#ifdef __cplusplus
}
#endif

#endif /* KIV_INTERFACE_KIV_H */
