/* A C99 client of libkiv.so placing pictures, hyperlinks and protection on
   a sheet through the ws_ functions, then reading them back after a save
   and a load, with cells addressed and dated through the conversion
   utilities. Usage: test_c_features <scratch folder> <png file>. Exits 0
   when every check holds, 1 on a failed check, 77 (a skip) when all but the
   round trip held and this build cannot write xlsx packages. */
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "interface/kiv.h"

#include "c_check.h"

/* Expects the state main leaves behind, before the save and again after the load. A change to what
   main adds or removes has to be matched here. */
static void read_back(kiv_worksheet* ws, const char* when) {
    char what[160];
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
#define CHECK(ok, name)                                    \
    do {                                                   \
        snprintf(what, sizeof what, "%s: %s", when, name); \
        check(ok, what);                                   \
    } while (0)
    /* Of the three pictures main adds, the absolute one is removed again. Those at B2 and B9
       remain. */
    CHECK(ws_image_num(ws) == 2, "two pictures");
    /* The id is looked up by position and not assumed, so the check does not depend on the ids a
       loaded file gets. */
    CHECK(ws_get_anchored_cell(ws, ws_get_image_id(ws, 0), &r1, &c1) == 1 && r1 == 2 && c1 == 2,
          "the first picture at B2");
    /* This call also fills the four corners that the next check compares, so the two must stay in
       this order. */
    CHECK(ws_hyperlink_num(ws) == 1 && text_is(ws_hyperlink(ws, 0, &r1, &c1, &r2, &c2), "Data!D5"),
          "the link to D5");
    /* main gives the columns in reverse, 2 then 1; they come back in order, 1 then 2. */
    CHECK(r1 == 1 && c1 == 1 && r2 == 1 && c2 == 2, "over A1:B1");
    CHECK(ws_is_protected(ws) == 1, "protected");
    /* main stored the sum of encode_date and encode_time, so this also checks that encode_datetime
       gives exactly the same number. */
    CHECK(ws_get_datetime(ws, 5, 4) == encode_datetime(2024, 2, 29, 12, 30, 0, 0), "the date in D5");
    /* main gave the range no name, so "Range 1" is the automatic one. */
    CHECK(ws_editable_range_count(ws) == 1 &&
              text_is(ws_get_editable_range(ws, 0, NULL, NULL, NULL, NULL), "Range 1"),
          "one editable range");
#undef CHECK
}

int main(int argc, char** argv) {
    int status;
    const char* folder = argc > 1 ? argv[1] : ".";
    const char* png = argc > 2 ? argv[2] : "real.png";
    char xlsx[1024];
    kiv_document* doc;
    kiv_document* again;
    kiv_worksheet* ws;
    int id, x = -1, y = -1, row = 0, col = 0, year = 0, month = 0, day = 0, hour = 0;
    char a1[16];
    wchar_t wide[8];

    mkdir(folder, 0777);
    snprintf(xlsx, sizeof xlsx, "%s/features.xlsx", folder);
    doc = doc_create();
    ws = wb_add_worksheet(doc_get_workbook(doc), "Data");
    check(ws != NULL, "a worksheet");
    if (!ws) return 1;

    /* Pictures. */
    id = ws_add_cell_image(ws, png, 2, 2, 4, 3);
    /* The corners are row 2, column 2 and row 4, column 3. Anchor type 3 is a picture held by two
       cells, and type 2, seen further down, by one. */
    check(id == 3 && ws_image_anchor_type(ws, id) == 3, "a picture over B2:C4");
    /* Row 1048576 is the last row of a sheet, and an end there is refused already. */
    check(ws_add_image_with_two_cells(ws, png, 1, 1, 1048576, 1, 0, 0, 0, 0) == -1 &&
              message_is("Row or column is out of range."),
          "a picture reaching past the last row");
    /* One extent of zero is refused, while both zero with a scale is accepted, as the calls for
       the absolute picture and the one at B9 show. */
    check(ws_add_image_with_one_cell(ws, png, 5, 5, 100, 0, 1.0, 0, 0) == -1 &&
              message_is("Incorrect image size or scaling factor."),
          "one extent zero");
    check(ws_add_absolute_image(ws, NULL, 0, 0, 0, 0, 1.0) == -1 && message_is("The image file cannot be empty."),
          "a null path");
    id = ws_add_absolute_image(ws, png, 10, 20, 0, 0, 1.0);
    /* The ids go from 3 to 5 although three calls failed in between: a refused picture uses up no
       id. */
    check(id == 5 && ws_get_absolute_coord(ws, id, &x, &y) == 1 && x == 10 && y == 20, "an absolute picture");
    check(ws_get_anchored_cell(ws, id, NULL, NULL) == 0 && message_is("This image is not anchored with cells."),
          "no cell of an absolute picture");
    /* The picture is found by its coordinates here, not by its id. */
    ws_remove_absolute_image(ws, 10, 20);
    check(ws_image_num(ws) == 1, "the absolute picture removed");
    id = ws_add_image_with_one_cell(ws, png, 9, 2, 0, 0, 0.5, 0, 0);
    /* The id is 7 and not 5 again: the id of a removed picture is not reused. */
    check(id == 7 && ws_image_anchor_type(ws, id) == 2, "a picture at B9");
    /* Nothing is returned, so the message alone shows that the id was not found. */
    ws_delete_image(ws, 99);
    check(message_is("No such image id."), "an unknown id");

    /* The conversion utilities address and date a cell. */
    check(a1_to_row_col("d5", &row, &col) == 1 && row == 5 && col == 4, "d5 is row 5, column 4");
    /* The result is the length without the terminating zero. With NULL nothing is written, so a
       caller can ask for the length first and then provide the buffer; to_wide_string works the
       same way. */
    check(row_col_to_a1(row, col, NULL) == 2 && row_col_to_a1(row, col, a1) == 2 && text_is(a1, "D5"), "back to D5");
    check(to_wide_string(a1, NULL) == 2 && to_wide_string(a1, wide) == 2 && wide[0] == L'D' && wide[2] == 0,
          "D5 widened");
    /* The date is the whole part and the time the fraction of a day, so adding them gives one
       date-time value. 12:30 is 12.5 / 24, about 0.5208. */
    check(ws_set_datetime(ws, row, col, encode_date(2024, 2, 29) + encode_time(12, 30, 0, 0)) == 1, "a date in D5");
    decode_datetime(ws_get_datetime(ws, row, col), &year, &month, &day, &hour, NULL, NULL, NULL);
    check(year == 2024 && month == 2 && day == 29 && hour == 12, "the date read back");
    /* Red takes the highest byte: 255 * 65536 + 128 * 256 + 0 = 0xFF8000. */
    check(encode_rgb(255, 128, 0) == 0xFF8000ul, "a colour");

    /* Hyperlinks. */
    check(ws_add_hyperlink(ws, "Data!D5", 1, 2, 1, 1) == 1, "a link over A1:B1");
    check(ws_add_hyperlink(ws, NULL, 1, 1, 1, 1) == 0 && message_is("The hyperlink text cannot be empty."),
          "a null link text");
    check(ws_add_hyperlink(ws, "https://example.com/", 3, 3, 3, 3) == 1, "an outside target");
    /* Links are numbered from 0, so the second one is 1, and -1 means that no link covers the
       cell. */
    check(ws_hyperlink_index(ws, 3, 3) == 1 && ws_hyperlink_index(ws, 9, 9) == -1, "links found by cell");
    /* The second call fails because only link 0 is left, which is the one read_back expects. */
    check(ws_delete_hyperlink(ws, 1) == 1 && ws_delete_hyperlink(ws, 1) == 0, "the outside target removed");

    /* Protection. */
    check(ws_protect(ws, PROTECT_DEFAULT, "two words") == 0 && strstr(run_msg(), "illegal characters") != NULL &&
              ws_is_protected(ws) == 0,
          "a password with a space");
    /* The refused password just before left the sheet unprotected, so it is the editable range
       itself that turns protection on. */
    check(ws_set_editable_range(ws, 10, 1, 12, 3) == 1 && ws_is_protected(ws) == 1, "an editable range");
    check(ws_protect(ws, PROTECT_DEFAULT, "Secret1!") == 1, "protected with a password");
    /* 0 is also the answer for an unprotected sheet; the message makes the difference. */
    check(ws_is_protected(NULL) == 0 && message_is("The worksheet handle is null."), "a null worksheet");
    read_back(ws, "in memory");
    if (failures) return 1;

    status = save_and_release(doc, xlsx);
    if (status != 0) return status;
    again = doc_load(xlsx);
    check(again != NULL, "doc_load");
    if (again) {
        /* The old ws went with the released document, so the handle has to be taken anew from the
           loaded one. */
        ws = wb_get_sheet(doc_get_workbook(again), 0);
        read_back(ws, "loaded");
        /* No password is asked for, although the sheet was protected with one. */
        ws_unprotect(ws);
        check(ws_is_protected(ws) == 0, "unprotected");
        doc_release(again);
    }
    return failures ? 1 : 0;
}
