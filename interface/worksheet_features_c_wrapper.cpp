// The ws_ functions of pictures, hyperlinks and sheet protection: each
// forwards to one worksheet operation, a bool result becoming 0 or 1; a null
// handle is refused with a message, and so is a handle the registry does not
// hold (its document released) before anything of it is read
// (handle_registry.h).
#include "interface/boundary.h"
#include "interface/handle_registry.h"
#include "interface/kiv.h"

namespace {

using kiv::interface_detail::null_worksheet;

}  // namespace

extern "C" {

// The third KIV_CALL_ON argument is what a refused handle returns, here -1. The worksheet's own
// int comes back unconverted, since it is a number and not a bool.
int ws_add_cell_image(kiv_worksheet* ws, const char* path, int row1, int col1, int row2, int col2) {
    KIV_CALL_ON(ws, null_worksheet, -1);
    return ws->add_cell_image(path, row1, col1, row2, col2);
}

// The last four ints are passed on in the order given; the worksheet object's declaration leaves
// them unnamed.
int ws_add_image_with_two_cells(kiv_worksheet* ws, const char* path, int row1, int col1, int row2, int col2, int unused1, int unused2,
                                int unused3, int unused4) {
    KIV_CALL_ON(ws, null_worksheet, -1);
    return ws->add_image_with_two_cells(path, row1, col1, row2, col2, unused1, unused2, unused3, unused4);
}

// The column offset comes before the row offset although row comes before col. These are all plain
// ints, so two of them swapped would still compile.
int ws_add_image_with_one_cell(kiv_worksheet* ws, const char* path, int row, int col, int cx, int cy, double scale,
                               int col_offset, int row_offset) {
    KIV_CALL_ON(ws, null_worksheet, -1);
    return ws->add_image_with_one_cell(path, row, col, cx, cy, scale, col_offset, row_offset);
}

int ws_add_absolute_image(kiv_worksheet* ws, const char* path, int x, int y, int cx, int cy, double scale) {
    KIV_CALL_ON(ws, null_worksheet, -1);
    return ws->add_absolute_image(path, x, y, cx, cy, scale);
}

// A refused handle counts as 0 pictures, so a caller looping up to the count does nothing.
int ws_image_num(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->image_num();
}

// Turns a position into the id that the anchor, coordinate and ws_delete_image calls take; a
// position must not be passed to them in its place.
int ws_get_image_id(const kiv_worksheet* ws, int index) {
    KIV_CALL_ON(ws, null_worksheet, -1);
    return ws->get_image_id(index);
}

int ws_image_anchor_type(const kiv_worksheet* ws, int id) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->image_anchor_type(id);
}

// With a refused handle nothing is written to row and col, so read them only after a result of 1.
int ws_get_anchored_cell(kiv_worksheet* ws, int id, int* row, int* col) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->get_anchored_cell(id, row, col) ? 1 : 0;
}

int ws_get_absolute_coord(kiv_worksheet* ws, int id, int* x, int* y) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->get_absolute_coord(id, x, y) ? 1 : 0;
}

void ws_delete_image(kiv_worksheet* ws, int id) {
    // The third argument is left empty because a void function has no value to return on refusal.
    KIV_CALL_ON(ws, null_worksheet, );
    ws->delete_image(id);
}

// Picks by cell, where ws_delete_image picks by id; neither reports whether a picture was removed.
void ws_remove_image(kiv_worksheet* ws, int row, int col) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->remove_image(row, col);
}

void ws_remove_absolute_image(kiv_worksheet* ws, int x, int y) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->remove_absolute_image(x, y);
}

// A result of 0 covers both a refused handle and a link that the worksheet did not add.
int ws_add_hyperlink(kiv_worksheet* ws, const char* text, int row1, int col1, int row2, int col2) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->add_hyperlink(text, row1, col1, row2, col2) ? 1 : 0;
}

int ws_hyperlink_num(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->hyperlink_num();
}

// Refusal gives -1 and not 0, because 0 could be read as a position.
int ws_hyperlink_index(const kiv_worksheet* ws, int row, int col) {
    KIV_CALL_ON(ws, null_worksheet, -1);
    return ws->hyperlink_index(row, col);
}

// The text pointer is handed through without a copy. A refused handle gives null and leaves the
// four outputs unwritten.
const char* ws_hyperlink(kiv_worksheet* ws, int index, int* row1, int* col1, int* row2, int* col2) {
    KIV_CALL_ON(ws, null_worksheet, nullptr);
    return ws->hyperlink(index, row1, col1, row2, col2);
}

int ws_delete_hyperlink(kiv_worksheet* ws, int index) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->delete_hyperlink(index) ? 1 : 0;
}

int ws_is_protected(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->is_protected() ? 1 : 0;
}

// Neither items nor password is checked here; both reach the worksheet as given.
int ws_protect(kiv_worksheet* ws, SheetProtectEnum items, const char* password) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->protect(items, password) ? 1 : 0;
}

void ws_unprotect(kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, );
    ws->unprotect();
}

int ws_protect_range(kiv_worksheet* ws, int row1, int col1, int row2, int col2) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->protect_range(row1, col1, row2, col2) ? 1 : 0;
}

int ws_set_editable_range(kiv_worksheet* ws, int row1, int col1, int row2, int col2) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->set_editable_range(row1, col1, row2, col2) ? 1 : 0;
}

int ws_editable_range_count(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->editable_range_count();
}

// As with ws_hyperlink, null on refusal comes with the four outputs unwritten, so test the pointer
// before using the corners.
const char* ws_get_editable_range(const kiv_worksheet* ws, int index, int* row1, int* col1, int* row2, int* col2) {
    KIV_CALL_ON(ws, null_worksheet, nullptr);
    return ws->get_editable_range(index, row1, col1, row2, col2);
}

int ws_delete_editable_range(kiv_worksheet* ws, int index) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->delete_editable_range(index) ? 1 : 0;
}

}  // extern "C"
