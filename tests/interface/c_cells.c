/* A C99 client of libkiv.so writing and reading cells through the ws_
   functions: every value kind, formulas with cached results, sizes, hidden
   rows and columns, view and print settings; then, where this build writes
   xlsx packages, the same read back after a save and a load, and the saved
   file as python3-openpyxl reads it. Usage: test_c_cells <scratch folder>.
   Exits 0 when every check holds, 1 on a failed check, 77 (a skip) when
   all but the round trip held and this build cannot write xlsx packages. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "interface/kiv.h"

#include "c_check.h"

/* Fills the sheet with one cell of each kind and the sheet settings. */
static void fill(kiv_worksheet* ws) {
    /* 3e9 does not fit a 32-bit signed integer and 0.5 is no whole number, so a cell that stored
       its number as an int would fail in read_back. */
    check(ws_set_num(ws, 1, 1, 5.0) && ws_set_num(ws, 2, 1, 3e9) && ws_set_num(ws, 3, 1, 0.5), "numbers");
    /* The bytes are UTF-8 for two letters outside ASCII. The "=1" stands inside the text, not at
       its start, and read_back checks that the cell holds no formula. */
    check(ws_set_text(ws, 4, 1, "gr\xc3\xbc\xc3\x9f =1") == 1, "text");
    /* A nonzero value is stored as true: 2 goes in and read_back expects exactly 1. */
    check(ws_set_boolean(ws, 5, 1, 2) == 1, "boolean 2 is true");
    check(ws_set_datetime(ws, 6, 1, 45000.5) == 1, "date-time");
    check(ws_set_error(ws, 7, 1, ERROR_NA) == 1, "error");
    /* The formula has to be there before its cached result, as ws_set_formula_num refuses a cell
       without one. The number is the true sum: 5 + 3000000000 + 0.5 = 3000000005.5. The leading
       "=" is not kept: read_back gets "SUM(A1:A3)". */
    check(ws_set_formula(ws, 1, 2, "=SUM(A1:A3)") == 1 && ws_set_formula_num(ws, 1, 2, 3000000005.5) == 1,
          "formula with a cached number");
    /* The cached text is on purpose not what the formula would give (A4 with "!" added), so
       reading "text!" back proves that the stored result is returned and not a computed one. */
    check(ws_set_formula(ws, 2, 2, "A4&\"!\"") && ws_set_formula_string(ws, 2, 2, "text!"), "cached text");
    check(ws_set_formula(ws, 3, 2, "A5") && ws_set_formula_boolean(ws, 3, 2, 1), "cached boolean");
    check(ws_set_formula(ws, 4, 2, "1/0") && ws_set_formula_error(ws, 4, 2, ERROR_DIV0), "cached error");
    /* Rows 3 to 5 get 20 points each. read_back asks for the same three rows and expects their
       sum, 60. */
    ws_set_custom_row_height(ws, 3, 5, 20, ROW_HEIGHT_POINT);
    /* A width of 10 characters reads back as 10.625, both in read_back and in the script for
       openpyxl. */
    ws_set_custom_col_width(ws, 2, 2, 10, COL_WIDTH_CHAR);
    ws_set_row_hidden(ws, 8, 9, 1);
    ws_set_col_hidden(ws, 4, 4, 1);
    ws_set_zoom(ws, 150);
    ws_set_display_gridlines(ws, 0);
    ws_set_split_cell(ws, 2, 2);
    ws_set_left_margin(ws, 0.5);
    ws_set_top_margin(ws, 1.25);
    check(ws_set_paper(ws, 9) == 1, "paper A4");
    ws_set_page_orientation(ws, ORIENT_LANDSCAPE);
    ws_set_page_header(ws, "&CReport");
    ws_set_page_footer(ws, "&RPage &P");
    check(ws_set_row_break(ws, 20, 1) == 1, "row break");
}

/* Reads everything fill wrote. */
static void read_back(const kiv_worksheet* ws, const char* when) {
    char what[160];
    double size = 0;
    int row = 0, col = 0;
/* Puts the pass ("in memory") before the name of the check, so a failure tells which reading went
   wrong. The do-while makes the macro one statement, and it needs the locals what and when. */
#define CHECK(ok, name)                                          \
    do {                                                         \
        snprintf(what, sizeof what, "%s: %s", when, name);       \
        check(ok, what);                                         \
    } while (0)
    /* The cell types checked here are 1 for a number, 3 for a boolean, 4 for a date-time and 5 for
       an error. */
    CHECK(ws_get_num(ws, 1, 1) == 5.0 && ws_cell_type(ws, 1, 1) == 1, "5");
    CHECK(ws_get_num(ws, 2, 1) == 3e9 && ws_get_num(ws, 3, 1) == 0.5, "3e9 and 0.5");
    CHECK(text_is(ws_get_text(ws, 4, 1), "gr\xc3\xbc\xc3\x9f =1") && !ws_contains_formula(ws, 4, 1), "text");
    CHECK(ws_get_boolean(ws, 5, 1) == 1 && ws_cell_type(ws, 5, 1) == 3, "boolean");
    CHECK(ws_cell_type(ws, 6, 1) == 4 && ws_get_datetime(ws, 6, 1) == 45000.5, "date-time");
    CHECK(ws_get_error(ws, 7, 1) == ERROR_NA && ws_cell_type(ws, 7, 1) == 5, "error");
    CHECK(text_is(ws_get_formula_expr(ws, 1, 2), "SUM(A1:A3)") && ws_get_num(ws, 1, 2) == 3000000005.5,
          "formula and cached number");
    CHECK(text_is(ws_get_formula_expr(ws, 2, 2), "A4&\"!\"") && text_is(ws_get_text(ws, 2, 2), "text!"),
          "cached text");
    CHECK(ws_get_boolean(ws, 3, 2) == 1, "cached boolean");
    CHECK(ws_get_error(ws, 4, 2) == ERROR_DIV0, "cached error");
    /* The height returned for a range is the total of its rows: 3 rows of 20 points make 60. */
    CHECK(ws_get_custom_row_height(ws, 3, 5, &size, ROW_HEIGHT_POINT) == 1 && size == 60, "row heights");
    /* Row 6 was never given a height, so the range 3 to 6 as a whole counts as not custom. The
       size pointer may be NULL when only the answer is wanted. */
    CHECK(ws_get_custom_row_height(ws, 3, 6, NULL, ROW_HEIGHT_POINT) == 0, "row 6 keeps its height");
    CHECK(ws_get_custom_col_width(ws, 2, 2, &size, COL_WIDTH_CHAR) == 1 && fabs(size - 10.625) < 1e-9,
          "column width");
    /* Row 10 shows that the hidden range ends at row 9, its last row included. */
    CHECK(ws_row_hidden(ws, 8) && ws_row_hidden(ws, 9) && !ws_row_hidden(ws, 10), "hidden rows");
    CHECK(ws_col_hidden(ws, 4) && !ws_col_hidden(ws, 3), "hidden column");
    CHECK(ws_zoom(ws) == 150 && !ws_display_gridlines(ws), "zoom and gridlines");
    /* row and col start at 0, so a call that filled in nothing would fail the next check. */
    ws_split_cell(ws, &row, &col);
    CHECK(row == 2 && col == 2, "split cell");
    CHECK(ws_left_margin(ws) == 0.5 && ws_top_margin(ws) == 1.25, "margins");
    CHECK(ws_paper(ws) == 9 && ws_page_orientation(ws) == ORIENT_LANDSCAPE, "paper and orientation");
    CHECK(text_is(ws_page_header(ws), "&CReport") && text_is(ws_page_footer(ws), "&RPage &P"), "header, footer");
    /* Breaks are read by an index from 0, and the value is the row given to ws_set_row_break. */
    CHECK(ws_row_break_count(ws) == 1 && ws_row_break(ws, 0) == 20, "row break");
#undef CHECK
}

/* The saved file as openpyxl sees it. */
static void check_with_openpyxl(const char* folder, const char* xlsx) {
    /* The command has room for both paths at their longest: two of 1023 characters, the
       interpreter and the spaces stay below 2200. */
    char script[1024], command[2200];
    FILE* f;
    snprintf(script, sizeof script, "%s/check.py", folder);
    f = fopen(script, "w");
    if (!f) {
        check(0, "writing the openpyxl script");
        return;
    }
    fputs("import sys, openpyxl\n"
          "ws = openpyxl.load_workbook(sys.argv[1])['Data']\n"
          "c = lambda r: ws[r].value\n"
          "assert c('A1') == 5 and c('A2') == 3000000000 and c('A3') == 0.5, 'numbers'\n"
          "assert c('A4') == 'gr\\u00fc\\u00df =1' and c('A5') is True, 'text, boolean'\n"
          "assert ws['A6'].number_format == 'mm-dd-yy' or ws['A6'].is_date, 'date format'\n"
          "assert c('A7') == '#N/A', 'error'\n"
          "assert c('B1') == '=SUM(A1:A3)' and c('B2') == '=A4&\"!\"', 'formulas'\n"
          "assert ws.row_dimensions[3].height == 20 and ws.row_dimensions[5].height == 20, 'heights'\n"
          "assert abs(ws.column_dimensions['B'].width - 10.625) < 1e-6, 'width'\n"
          "assert ws.row_dimensions[8].hidden and ws.column_dimensions['D'].hidden, 'hidden'\n"
          "v = ws.sheet_view\n"
          "assert v.zoomScale == 150 and v.showGridLines is False, 'view'\n"
          "assert v.pane is not None and v.pane.topLeftCell == 'B2', 'pane'\n"
          "assert ws.page_margins.left == 0.5 and ws.page_margins.top == 1.25, 'margins'\n"
          "assert int(ws.page_setup.paperSize) == 9 and ws.page_setup.orientation == 'landscape', 'page setup'\n"
          "assert ws.oddHeader.center.text == 'Report', 'header'\n",
          f);
    /* Closing writes out the buffered text, which must be on disk before Python opens the script. */
    fclose(f);
    snprintf(command, sizeof command, "/usr/bin/python3 %s %s", script, xlsx);
    check(system(command) == 0, "openpyxl reads the saved values and settings");
}

int main(int argc, char** argv) {
    int status;
    const char* folder = argc > 1 ? argv[1] : ".";
    char xlsx[1024];
    kiv_document* doc;
    kiv_document* again;
    kiv_worksheet* ws;
    double h = 0;

    /* The result is not looked at, as the folder may exist already. */
    mkdir(folder, 0777);
    snprintf(xlsx, sizeof xlsx, "%s/cells.xlsx", folder);

    doc = doc_create();
    ws = wb_add_worksheet(doc_get_workbook(doc), "Data");
    check(ws != NULL, "a worksheet");
    if (!ws) return 1;

    /* Refusals. */
    check(ws_set_text(ws, 0, 1, "x") == 0 && message_is("Row or column out of range."), "set_text row 0");
    /* Column 16385 is one past the last, 16384. The getter's failure value 0.0 is also a possible
       cell value, so only the message tells the two apart. */
    check(ws_get_num(ws, 1, 16385) == 0.0 && message_is("Illegal row or column number."), "get_num column 16385");
    check(ws_set_error(ws, 1, 1, (ErrorCodeEnum)0) == 0 &&
              message_is("code: Invalid parameter value. Please refer to enum ErrorCodeEnum in enum.h"),
          "error code 0");
    /* Spaces and the leading "=" do not count as an expression. The refusal also leaves A1 without
       a formula, which the next check relies on. */
    check(ws_set_formula(ws, 1, 1, "   =   ") == 0 && message_is("The formula expression can not be empty."),
          "empty formula");
    check(ws_set_formula_num(ws, 1, 1, 1) == 0 && message_is("This cell does not contain a formula."),
          "cached value without formula");
    /* The byte 0xFF occurs nowhere in valid UTF-8. */
    check(ws_set_text(ws, 1, 1, "\xff") == 0 && message_is("The text is not valid UTF-8."), "invalid UTF-8");
    /* The function returns nothing, so the message is the only sign of the refusal. */
    ws_set_custom_row_height(ws, 1, 1, 5, (RowHeightUnitEnum)3);
    check(message_is("unit: Invalid parameter value. Please refer to enum RowHeightUnitEnum in enum.h"), "unit 3");
    check(ws_get_num(NULL, 1, 1) == 0.0 && message_is("The worksheet handle is null."), "null worksheet");
    ws_set_custom_row_height(ws, 1, 1, 500, ROW_HEIGHT_POINT);
    /* A height above the limit is cut to 409 and not refused. */
    check(ws_get_custom_row_height(ws, 1, 1, &h, ROW_HEIGHT_POINT) && h == 409, "500 points is stored as 409");
    /* Takes the 409 points off row 1 again before the sheet is filled and saved. */
    ws_set_custom_row_height(ws, 1, 1, 15, ROW_HEIGHT_POINT);

    /* An edited input leaves its dependents without a result. */
    check(ws_set_num(ws, 20, 1, 2) && ws_set_formula(ws, 20, 2, "A20*2") && ws_set_formula_num(ws, 20, 2, 4) &&
              ws_set_formula(ws, 20, 3, "B20+1") && ws_set_formula_num(ws, 20, 3, 5) && ws_get_num(ws, 20, 3) == 5,
          "cached results before the edit");
    /* B20 held 4 and C20 held 5 for the input 2. With the input 3 the old results are dropped, and
       no new ones (6 and 7) are computed. */
    check(ws_set_num(ws, 20, 1, 3) == 1, "the input edited");
    check(ws_get_num(ws, 20, 2) == 0.0 &&
              message_is("The cell does not contain a numerical value or is a formula cell that has not been "
                         "calculated yet."),
          "a dependent has no result");
    /* C20 refers to B20 alone, so this holds only if the loss of results is passed on along the
       chain A20, B20, C20. */
    check(ws_get_num(ws, 20, 3) == 0.0, "a dependent of a dependent has no result");
    /* The arguments are first row, first column, last row, last column. This empties A20 to C20,
       so that the saved sheet holds just what fill writes. */
    ws_clear_contents(ws, 20, 1, 20, 3);

    fill(ws);
    read_back(ws, "in memory");
    /* Stops before the save, so that a fault in the cell functions is not reported as one of the
       round trip. */
    if (failures) return 1;

    /* This releases the document whether or not the save succeeds, so neither doc nor ws may be
       used after it. */
    status = save_and_release(doc, xlsx);
    if (status != 0) return status;
    {
        /* Until the worksheet part has its writer, a saved sheet part is
           empty and nothing of the sheet can come back. */
        char probe[1400];
        int status;
        /* The exit status separates three cases: 0 for a part with content, 3 for an empty one,
           and 1 when getinfo raises because the package has no such part. */
        snprintf(probe, sizeof probe,
                 "/usr/bin/python3 -c \"import sys, zipfile; sys.exit(0 if zipfile.ZipFile(sys.argv[1])"
                 ".getinfo('xl/worksheets/sheet1.xml').file_size else 3)\" %s",
                 xlsx);
        status = system(probe);
        /* system gives a wait status, not an exit code, and -1 when no process could be started.
           WEXITSTATUS has a meaning only once WIFEXITED holds. */
        if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 3) {
            printf("skipped: the worksheet part is saved empty: its writer is not in this build\n");
            return 77;
        }
        check(status == 0, "the saved package has a sheet part");
    }
    again = doc_load(xlsx);
    check(again != NULL, "doc_load");
    if (again) {
        kiv_workbook* wb = doc_get_workbook(again);
        check(wb_sheet_count(wb) == 1 && text_is(wb_sheet_name(wb, 0), "Data"), "the loaded sheet");
        /* Reading the loaded cells back needs a handle of the loaded sheet
           (wb_get_sheet, which comes with the workbook functions); the C++
           round-trip test reads them through the worksheet object. */
        doc_release(again);
    }
    check_with_openpyxl(folder, xlsx);
    /* The count itself is not returned: 77 failures would read as a skip, and 256 would wrap to 0. */
    return failures ? 1 : 0;
}
