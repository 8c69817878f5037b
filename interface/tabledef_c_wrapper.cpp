// The td_ functions of the C layer: each forwards to one operation of the
// table-definition object, an int flag becoming a bool and a bool result 0
// or 1; a null handle is refused with a message.
#include "interface/boundary.h"
#include "interface/kiv.h"

using kiv::interface_detail::null_handle;

namespace {

constexpr const char* null_tabledef = "The table handle is null.";

}  // namespace

extern "C" {

const char* td_name(const kiv_tabledef* td) {
    if (null_handle(td, null_tabledef)) return nullptr;
    return td->name();
}

void td_range(const kiv_tabledef* td, int* first_row, int* first_col, int* last_row, int* last_col) {
    if (null_handle(td, null_tabledef)) return;
    td->range(first_row, first_col, last_row, last_col);
}

const char* td_display_name(const kiv_tabledef* td) {
    if (null_handle(td, null_tabledef)) return nullptr;
    return td->display_name();
}

void td_set_display_name(kiv_tabledef* td, const char* name) {
    if (null_handle(td, null_tabledef)) return;
    td->set_display_name(name);
}

const char* td_comment(const kiv_tabledef* td) {
    if (null_handle(td, null_tabledef)) return nullptr;
    return td->comment();
}

void td_set_comment(kiv_tabledef* td, const char* comment) {
    if (null_handle(td, null_tabledef)) return;
    td->set_comment(comment);
}

const char* td_col_name(const kiv_tabledef* td, int index) {
    if (null_handle(td, null_tabledef)) return nullptr;
    return td->col_name(index);
}

int td_set_col_name(kiv_tabledef* td, int index, const char* name) {
    if (null_handle(td, null_tabledef)) return 0;
    return td->set_col_name(index, name) ? 1 : 0;
}

int td_insert_col(kiv_tabledef* td, int index, const char* name) {
    if (null_handle(td, null_tabledef)) return 0;
    return td->insert_col(index, name) ? 1 : 0;
}

void td_delete_col_by_index(kiv_tabledef* td, int index) {
    if (null_handle(td, null_tabledef)) return;
    td->delete_col_by_index(index);
}

void td_delete_col(kiv_tabledef* td, const char* name) {
    if (null_handle(td, null_tabledef)) return;
    td->delete_col(name);
}

void td_set_totals_row_label(kiv_tabledef* td, const char* label) {
    if (null_handle(td, null_tabledef)) return;
    td->set_totals_row_label(label);
}

void td_set_display_total(kiv_tabledef* td, int show) {
    if (null_handle(td, null_tabledef)) return;
    td->set_display_total(show != 0);
}

TotalsFuncEnum td_totals_row_func(const kiv_tabledef* td, int index) {
    if (null_handle(td, null_tabledef)) return TOTALS_FUNC_NONE;
    return td->totals_row_func(index);
}

void td_set_totals_row_func(kiv_tabledef* td, int index, TotalsFuncEnum func) {
    if (null_handle(td, null_tabledef)) return;
    td->set_totals_row_func(index, func);
}

const char* td_style_name(const kiv_tabledef* td) {
    if (null_handle(td, null_tabledef)) return nullptr;
    return td->style_name();
}

void td_set_style_name(kiv_tabledef* td, const char* name) {
    if (null_handle(td, null_tabledef)) return;
    td->set_style_name(name);
}

void td_set_preset_style(kiv_tabledef* td, int number) {
    if (null_handle(td, null_tabledef)) return;
    td->set_preset_style(number);
}

int td_row_strips(const kiv_tabledef* td) {
    if (null_handle(td, null_tabledef)) return 0;
    return td->row_strips() ? 1 : 0;
}

void td_set_row_strips(kiv_tabledef* td, int strips) {
    if (null_handle(td, null_tabledef)) return;
    td->set_row_strips(strips != 0);
}

}  // extern "C"
