// The td_ functions of the C layer: each forwards to one operation of the
// table-definition object, an int flag becoming a bool and a bool result 0 or
// 1; a null handle is refused with a message, and so is a handle the registry
// does not hold (its document released) before anything of it is read
// (handle_registry.h).
#include "interface/boundary.h"
#include "interface/handle_registry.h"
#include "interface/kiv.h"

namespace {

// The text given to KIV_CALL_ON by each function below, so a null table handle is reported in the
// same words whichever function got it.
constexpr const char* null_tabledef = "The table handle is null.";

}  // namespace

extern "C" {

const char* td_name(const kiv_tabledef* td) {
    // The last argument is what the caller gets back when the handle is refused: null for texts, 0
    // for int results, and nothing in the void functions, which leave it empty.
    KIV_CALL_ON(td, null_tabledef, nullptr);
    return td->name();
}

// Pass null for a bound that is not wanted; the object skips it. When the handle is refused the
// four variables keep what they held, so a caller should set them beforehand.
void td_range(const kiv_tabledef* td, int* first_row, int* first_col, int* last_row, int* last_col) {
    KIV_CALL_ON(td, null_tabledef, );
    td->range(first_row, first_col, last_row, last_col);
}

const char* td_display_name(const kiv_tabledef* td) {
    KIV_CALL_ON(td, null_tabledef, nullptr);
    return td->display_name();
}

void td_set_display_name(kiv_tabledef* td, const char* name) {
    KIV_CALL_ON(td, null_tabledef, );
    td->set_display_name(name);
}

const char* td_comment(const kiv_tabledef* td) {
    KIV_CALL_ON(td, null_tabledef, nullptr);
    return td->comment();
}

void td_set_comment(kiv_tabledef* td, const char* comment) {
    KIV_CALL_ON(td, null_tabledef, );
    td->set_comment(comment);
}

const char* td_col_name(const kiv_tabledef* td, int index) {
    KIV_CALL_ON(td, null_tabledef, nullptr);
    return td->col_name(index);
}

int td_set_col_name(kiv_tabledef* td, int index, const char* name) {
    KIV_CALL_ON(td, null_tabledef, 0);
    // A 0 can come from a refused handle, a null name, an index outside the columns or a name the
    // worktable turns down.
    return td->set_col_name(index, name) ? 1 : 0;
}

int td_insert_col(kiv_tabledef* td, int index, const char* name) {
    KIV_CALL_ON(td, null_tabledef, 0);
    return td->insert_col(index, name) ? 1 : 0;
}

void td_delete_col_by_index(kiv_tabledef* td, int index) {
    KIV_CALL_ON(td, null_tabledef, );
    td->delete_col_by_index(index);
}

void td_delete_col(kiv_tabledef* td, const char* name) {
    KIV_CALL_ON(td, null_tabledef, );
    td->delete_col(name);
}

void td_set_totals_row_label(kiv_tabledef* td, const char* label) {
    KIV_CALL_ON(td, null_tabledef, );
    td->set_totals_row_label(label);
}

void td_set_display_total(kiv_tabledef* td, int show) {
    KIV_CALL_ON(td, null_tabledef, );
    // Whatever is not 0 counts as true, so 2 and -1 show the row just as 1 does.
    td->set_display_total(show != 0);
}

TotalsFuncEnum td_totals_row_func(const kiv_tabledef* td, int index) {
    // A refused handle gives the same value as a column without a function.
    KIV_CALL_ON(td, null_tabledef, TOTALS_FUNC_NONE);
    return td->totals_row_func(index);
}

void td_set_totals_row_func(kiv_tabledef* td, int index, TotalsFuncEnum func) {
    KIV_CALL_ON(td, null_tabledef, );
    // The value is passed on unchecked, since C lets a caller put other integers into an enum; the
    // object refuses what lies outside 0 to 9.
    td->set_totals_row_func(index, func);
}

const char* td_style_name(const kiv_tabledef* td) {
    KIV_CALL_ON(td, null_tabledef, nullptr);
    return td->style_name();
}

void td_set_style_name(kiv_tabledef* td, const char* name) {
    KIV_CALL_ON(td, null_tabledef, );
    td->set_style_name(name);
}

void td_set_preset_style(kiv_tabledef* td, int number) {
    KIV_CALL_ON(td, null_tabledef, );
    // The number's range is checked by the object, not here.
    td->set_preset_style(number);
}

int td_row_strips(const kiv_tabledef* td) {
    KIV_CALL_ON(td, null_tabledef, 0);
    return td->row_strips() ? 1 : 0;
}

void td_set_row_strips(kiv_tabledef* td, int strips) {
    KIV_CALL_ON(td, null_tabledef, );
    td->set_row_strips(strips != 0);
}

}  // extern "C"
