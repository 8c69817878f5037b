/* Reads a workbook received from elsewhere: for every sheet (or only the one
   named), its name and used range, then every cell of that range that holds
   something, with its type and value. Build it as minimal.c:
     cc read.c $(pkg-config --cflags --libs kiv) -Wl,-rpath,$(pkg-config --variable=libdir kiv) -o read
   Usage: read <file.xlsx> [sheet name] */
#include <stdio.h>
#include <string.h>

#include <kiv/kiv.h>

static void print_date(double serial) {
    int year, month, day, hour, minute, second, millisecond;
    /* ws_get_datetime gives a serial of the 1900 date system in every
       workbook, so decode_datetime serves 1904 workbooks too. A serial
       below 1 is a time of day alone (its day, 1900-01-00, is no date). */
    decode_datetime(serial, &year, &month, &day, &hour, &minute, &second, &millisecond);
    if (serial < 1) {
        printf("%02d:%02d:%02d", hour, minute, second);
    } else {
        printf("%04d-%02d-%02d", year, month, day);
        if (hour || minute || second || millisecond) printf(" %02d:%02d:%02d", hour, minute, second);
    }
    if (millisecond) printf(".%03d", millisecond);
}

/* The value of a cell (a formula's cached result) of the given type. Every
   getter answers a cell of another type with 0, 0.0 or NULL and a message,
   which cannot be told from a real 0: ask ws_cell_type first. */
static void print_value(const kiv_worksheet* ws, int row, int col, int type) {
    static const char* const errors[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?",
                                         "#NUM!",  "#N/A",    "#GETTING_DATA", "#SPILL!"};
    int error;
    switch (type) {
        case 1:
            printf("number %.15g", ws_get_num(ws, row, col));
            break;
        case 2:
            printf("%s \"%s\"", ws_contains_richtext(ws, row, col) ? "rich text" : "text", ws_get_text(ws, row, col));
            break;
        case 3:
            printf("boolean %s", ws_get_boolean(ws, row, col) ? "TRUE" : "FALSE");
            break;
        case 4:
            printf("date-time ");
            print_date(ws_get_datetime(ws, row, col));
            break;
        case 5:
            error = ws_get_error(ws, row, col);
            printf("error %s", error >= 1 && error <= 9 ? errors[error - 1] : "?");
            break;
        default:
            printf("type %d", type);
            break;
    }
}

/* The most cells of a sheet's used range that print_sheet looks at. */
#define MAX_CELLS 1000000L

static void print_sheet(const kiv_worksheet* ws) {
    int first_row, first_col, last_row, last_col, row, col;
    long looked = 0;
    char first[16], last[16], ref[16];
    printf("Sheet \"%s\"", ws_name(ws));
    /* ws_min_row .. ws_max_row are the limits of every sheet (1 to 1048576);
       the used range is what ws_first_data_cell and ws_last_data_cell give
       (cells with a value or a format). */
    if (!ws_first_data_cell(ws, &first_row, &first_col) || !ws_last_data_cell(ws, &last_row, &last_col)) {
        printf(": empty\n");
        return;
    }
    row_col_to_a1(first_row, first_col, first);
    row_col_to_a1(last_row, last_col, last);
    printf(" %s:%s\n", first, last);
    for (row = first_row; row <= last_row; ++row) {
        for (col = first_col; col <= last_col; ++col) {
            int type, formula;
            /* One formatted cell far out (XFD1048576) makes the used range
               the whole sheet, 1.7e10 cells: look at a bounded number. */
            if (++looked > MAX_CELLS) {
                printf("  ... stopped after %ld cells of the range\n", MAX_CELLS);
                return;
            }
            /* A formula reads as the type of its cached result; -1 when the
               program that wrote the file stored none (this library
               calculates nothing). */
            type = ws_cell_type(ws, row, col);
            formula = ws_contains_formula(ws, row, col);
            if (type == 0) continue;
            row_col_to_a1(row, col, ref);
            printf("  %s ", ref);
            if (formula) {
                printf("formula =%s, ", ws_get_formula_expr(ws, row, col));
                if (type == -1) {
                    printf("no cached result\n");
                    continue;
                }
                printf("cached ");
            }
            print_value(ws, row, col, type);
            printf("\n");
        }
    }
}

int main(int argc, char** argv) {
    const char* wanted = argc > 2 ? argv[2] : NULL;
    kiv_document* doc;
    kiv_workbook* wb;
    int found = 0, kind, i;
    if (argc < 2) {
        fprintf(stderr, "usage: read <file.xlsx> [sheet name]\n");
        return 2;
    }
    doc = load_document(argv[1]);
    if (!doc) {
        /* Read the message after the call that failed, never as another
           argument of that same call. */
        fprintf(stderr, "loading failed: %s\n", run_msg());
        return 1;
    }
    wb = doc_get_workbook(doc);
    /* The positions count every sheet, chart, dialog and macro sheets too
       (wb_sheet_count counts only worksheets): walk them while
       wb_sheet_type gives a kind, and read the worksheets (kind 1). A sheet
       is found by name among them. */
    for (i = 0; (kind = wb_sheet_type(wb, i)) != 0; ++i) {
        const kiv_worksheet* ws;
        const char* name;
        if (kind != 1) {
            if (!wanted) printf("Sheet %d: %s, no cells\n", i + 1, kind == 2 ? "a chart sheet" : "a dialog or macro sheet");
            continue;
        }
        name = wb_sheet_name(wb, i);
        if (wanted && (!name || strcmp(name, wanted) != 0)) continue;
        ws = wb_get_sheet(wb, i);
        if (ws) print_sheet(ws);
        found = 1;
    }
    doc_release(doc);
    if (wanted && !found) {
        fprintf(stderr, "no sheet named \"%s\"\n", wanted);
        return 1;
    }
    return 0;
}
