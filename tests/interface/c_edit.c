/* A C99 client of libkiv.so editing a sheet's grid through the ws_
   functions: whole-row and band edits, their refusals, merged areas,
   outlines, data bounds and the summary settings; then, where this build
   writes xlsx packages, the merges, outline and moved values read back
   after a save and a load. Usage: test_c_edit <scratch folder>. Exits 0
   when every check holds, 1 on a failed check, 77 (a skip) when all but the
   round trip held and this build cannot write xlsx packages. */
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "interface/kiv.h"

#include "c_check.h"

/* The edited sheet as the round trip expects it. */
static void read_back(const kiv_worksheet* ws, const char* when) {
    char what[160];
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0, collapsed = -1;
#define CHECK(ok, name)                                    \
    do {                                                   \
        snprintf(what, sizeof what, "%s: %s", when, name); \
        check(ok, what);                                   \
    } while (0)
    CHECK(ws_get_num(ws, 7, 1) == 6 && ws_cell_type(ws, 1, 1) == 0, "values one row down");
    CHECK(ws_merged_num(ws) == 1 && ws_merged_range(ws, 0, &r1, &c1, &r2, &c2) == 1, "one merged area");
    CHECK(r1 == 3 && c1 == 2 && r2 == 4 && c2 == 4, "the area moved with its rows");
    CHECK(ws_row_outline_level(ws, 5, &collapsed) == 1 && collapsed == 0, "row 5 at level 1");
    CHECK(ws_row_outline_level(ws, 6, NULL) == 2 && ws_max_row_outline_level(ws) == 2, "row 6 at level 2");
    CHECK(ws_col_outline_level(ws, 5, NULL) == 1 && ws_col_outline_level(ws, 7, NULL) == 0,
          "columns 6 and 7 are now 5 and 6");
#undef CHECK
}

int main(int argc, char** argv) {
    int status;
    const char* folder = argc > 1 ? argv[1] : ".";
    char xlsx[1024];
    kiv_document* doc;
    kiv_document* again;
    kiv_worksheet* ws;
    int row = -5, col = -5, collapsed = -1, i;

    mkdir(folder, 0777);
    snprintf(xlsx, sizeof xlsx, "%s/edits.xlsx", folder);
    doc = doc_create();
    ws = wb_add_worksheet(doc_get_workbook(doc), "Data");
    check(ws != NULL, "a worksheet");
    if (!ws) return 1;

    /* Refusals. */
    check(ws_insert_row(ws, 0, 1) == 0 && message_is("The startRow out of range."), "insert before row 0");
    check(ws_insert_row(ws, 3, 0) == 0 && message_is("Insert at least one row."), "insert no rows");
    check(ws_shift_range_up(ws, 1, 3, 1, 1) == 0 && message_is("The startRow or endRow out of range."),
          "shift above the first row");
    check(ws_first_data_cell(ws, &row, &col) == 0 && row == -5, "no data yet");
    check(ws_merged_range(ws, 0, NULL, NULL, NULL, NULL) == 0 && message_is("Index out of range."), "no area yet");
    check(ws_insert_row(NULL, 1, 1) == 0 && message_is("The worksheet handle is null."), "null worksheet");

    /* shift_range_up(1, 3, 10, 2) deletes rows 8 and 9 of columns 1..3. */
    for (i = 7; i <= 11; ++i) {
        ws_set_num(ws, i, 1, i);
        ws_set_num(ws, i, 4, i);
    }
    check(ws_shift_range_up(ws, 1, 3, 10, 2) == 1, "shift up");
    check(ws_get_num(ws, 8, 1) == 10 && ws_get_num(ws, 9, 1) == 11 && ws_get_num(ws, 8, 4) == 8, "band moved");
    check(ws_first_data_cell(ws, &row, &col) == 1 && row == 7 && col == 1, "first data cell");
    check(ws_last_data_cell(ws, &row, &col) == 1 && row == 11 && col == 4, "last data cell");
    ws_clear_contents(ws, 1, 1, 20, 4);

    /* A ninth outline level is refused. */
    for (i = 0; i < 9; ++i) ws_group_rows(ws, 2, 4, 0);
    check(message_is("The highest level of the outline is 8.") && ws_row_outline_level(ws, 3, NULL) == 8,
          "level 8 at most");
    ws_delete_row_outline(ws);
    ws_group_cols(ws, 2, 2, 1);
    check(ws_col_outline_level(ws, 2, &collapsed) == 1 && collapsed == 1, "a collapsed column group");
    ws_delete_col_outline(ws);
    check(ws_max_row_outline_level(ws) == 0 && ws_max_col_outline_level(ws) == 0, "outlines removed");
    ws_set_group_summary_below(ws, 0);
    ws_set_group_summary_right(ws, 7);
    check(ws_group_summary_below(ws) == 0 && ws_group_summary_right(ws) == 1, "summary settings");

    /* The edits that go through a save and a load. */
    for (i = 1; i <= 6; ++i) ws_set_num(ws, i, 1, i);
    ws_set_text(ws, 2, 3, "merged");
    check(ws_merge(ws, 3, 4, 2, 2) == 1 && text_is(ws_get_text(ws, 2, 2), "merged"), "merge");
    check(ws_merge(ws, 1, 1, 5, 5) == 0, "a range holding an area is refused");
    ws_group_rows(ws, 4, 5, 0);
    ws_group_rows(ws, 5, 5, 0);
    ws_group_cols(ws, 6, 7, 1);
    check(ws_insert_row(ws, 1, 1) == 1 && ws_delete_col(ws, 5, 0) == 1, "row and column edits");
    read_back(ws, "in memory");
    check(ws_unmerge(ws, 9, 9) == 0, "no area at I9");
    ws_set_bg_picture(ws, NULL);
    check(message_is("The image file name cannot be empty."), "null picture path");
    if (failures) return 1;

    status = save_and_release(doc, xlsx);
    if (status != 0) return status;
    again = doc_load(xlsx);
    check(again != NULL, "doc_load");
    if (again) {
        read_back(wb_get_sheet(doc_get_workbook(again), 0), "loaded");
        doc_release(again);
    }
    return failures ? 1 : 0;
}
