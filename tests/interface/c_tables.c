/* A C99 client of libkiv.so working on tables through the ws_ table
   functions and the td_ functions. Exits 0 when every check holds, 1 on a
   failed check. */
#include <stdio.h>
#include <string.h>

#include "interface/kiv.h"

#include "c_check.h"

/* Puts one table on sheet Data and takes it through a single running scenario: create, edit, add
   and drop the totals row, rename, delete. Each step starts from the extent and column names the
   earlier ones left, so the blocks can't be reordered freely. range_is compares the whole extent
   at once, as first row, first column, last row, last column, after steps that should grow, shrink
   or restore it. Refused calls are recognised by their message, and by their result where one is
   checked. */
static int range_is(const kiv_tabledef* td, int r1, int c1, int r2, int c2) {
    int a = 0, b = 0, c = 0, d = 0;
    td_range(td, &a, &b, &c, &d);
    return a == r1 && b == c1 && c == r2 && d == c2;
}

int main(void) {
    kiv_document* doc = doc_create();
    kiv_workbook* wb = doc_get_workbook(doc);
    kiv_worksheet* ws = wb_add_worksheet(wb, "Data");
    kiv_worksheet* other = wb_add_worksheet(wb, "Other");
    kiv_tabledef* td;
    kiv_tabledef* renamed;
    int row = -1;

    check(ws != NULL && other != NULL, "two worksheets");
    if (!ws || !other) return 1;

    /* The worksheet's table functions. */
    td = ws_add_tabledef(ws, "List1", 3, 3, 1, 1);
    check(td != NULL, "add List1 over A1:C3");
    if (!td) return 1;
    /* The corners went in as (3,3) and (1,1), yet the range reads back from the top left. */
    check(range_is(td, 1, 1, 3, 3), "List1 covers A1:C3");
    /* Cells count from 1 but table columns from 0, so column 1 has its header in cell (1, 2). */
    check(text_is(ws_get_text(ws, 1, 2), td_col_name(td, 1)), "column names in the header row");
    check(ws_add_tabledef(ws, "List1", 5, 5, 6, 6) == NULL && message_is("Table already exists."), "second List1");
    /* Neither another sheet nor another letter case makes the name free again. */
    check(ws_add_tabledef(other, "list1", 5, 5, 6, 6) == NULL && message_is("Table already exists."),
          "t1 on another sheet");
    check(ws_add_tabledef(ws, "List2", 0, 1, 2, 2) == NULL && message_is("The table range is invalid."), "row 0");
    check(ws_add_tabledef(ws, "My Table", 5, 5, 6, 6) == NULL && strstr(run_msg(), "invalid") != NULL,
          "a name with a space");
    check(ws_tabledef_count(ws) == 1 && text_is(ws_get_tabledef_name(ws, 0), "List1"), "one table, List1");
    check(ws_get_tabledef(ws, 0) == td && ws_get_tabledef_by_name(ws, "List1") == td, "found by index and name");
    check(ws_get_tabledef(ws, 1) == NULL && message_is("Index out of range."), "index 1");
    check(ws_get_tabledef(NULL, 0) == NULL && message_is("The worksheet handle is null."), "null worksheet");

    /* td_ functions. */
    check(text_is(td_name(td), "List1"), "td_name");
    td_set_display_name(td, "My list");
    /* A space in a display name is replaced, while the same character in a new table's name was
       refused above. */
    check(text_is(td_display_name(td), "My_list"), "display name with '_'");
    check(td_comment(td) == NULL, "no comment");
    td_set_comment(td, "note");
    check(text_is(td_comment(td), "note"), "comment");
    check(td_set_col_name(td, 1, "Price") == 1 && text_is(ws_get_text(ws, 1, 2), "Price"), "rename column 1");
    check(td_set_col_name(td, 2, "Price") == 0 && message_is("The setting column name already exists."),
          "duplicate column name");
    check(td_insert_col(td, 0, "First") == 1 && range_is(td, 1, 1, 3, 4), "insert a first column");
    /* The table now has columns 0 to 3, so index 4 is refused: this call can't append. */
    check(td_insert_col(td, 4, "End") == 0 && message_is("The column index is out of range."), "insert after last");
    td_delete_col(td, "First");
    /* The insert had moved Price from index 1 to 2; deleting First brings it back. */
    check(range_is(td, 1, 1, 3, 3) && text_is(td_col_name(td, 1), "Price"), "delete a column by name");
    td_delete_col_by_index(td, 9);
    check(message_is("Index out of range."), "delete column 9");
    td_set_display_total(td, 2);
    /* The flag 2 counts as on, and the last row goes from 3 to 4. */
    check(range_is(td, 1, 1, 4, 3) && text_is(ws_get_text(ws, 4, 1), "Total"), "totals row on");
    td_set_display_total(td, 0);
    check(range_is(td, 1, 1, 3, 3), "totals row off");
    /* The totals row is off here, so the label has to be kept until the function below brings the
       row back. */
    td_set_totals_row_label(td, "All");
    td_set_totals_row_func(td, 1, TOTALS_FUNC_MAX);
    check(range_is(td, 1, 1, 4, 3) && td_totals_row_func(td, 1) == TOTALS_FUNC_MAX,
          "a function adds the totals row");
    check(text_is(ws_get_text(ws, 4, 1), "All"), "the label in the totals row");
    td_set_totals_row_func(td, 1, (TotalsFuncEnum)10);
    check(message_is("func: Invalid parameter value. Please refer to enum TotalsFuncEnum in enum.h"), "func 10");
    td_set_preset_style(td, 59);
    check(text_is(td_style_name(td), "TableStyleDark11"), "preset 59");
    td_set_preset_style(td, 60);
    check(message_is("No such table list style number."), "preset 60");
    td_set_style_name(td, "TableStyleLight2");
    check(text_is(td_style_name(td), "TableStyleLight2"), "style by name");
    td_set_row_strips(td, 0);
    check(td_row_strips(td) == 0, "no row stripes");
    check(td_name(NULL) == NULL && message_is("The table handle is null."), "null table");

    /* Renaming replaces the handle; the old one fails from then on. */
    check(ws_set_tabledef_name(ws, 0, "Sales") == 1, "rename to Sales");
    check(ws_set_tabledef_name(ws, 3, "X") == 0 && message_is("Index out of range."), "rename index 3");
    renamed = ws_get_tabledef_by_name(ws, "Sales");
    check(renamed != NULL && renamed != td && text_is(td_name(renamed), "Sales"), "the new handle");
    check(td_name(td) == NULL && message_is("The table no longer exists."), "the old handle");
    /* No row is -1, so an unchanged value shows that nothing was written. */
    td_range(td, &row, NULL, NULL, NULL);
    check(row == -1, "the old handle writes nothing");

    check(ws_delete_tabledef(ws, "missing") == 0, "delete a missing table");
    check(ws_delete_tabledef(ws, "Sales") == 1 && ws_tabledef_count(ws) == 0, "delete Sales");
    /* This handle was valid until the delete, so deleting must end it just as renaming ended td. */
    check(td_col_name(renamed, 0) == NULL && message_is("The table no longer exists."), "a deleted table's handle");

    doc_release(doc);
    if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
