// The workbook functions of the C layer beyond the first three: each forwards
// to one operation; flags cross as ints; a null handle is refused with a
// message, and so is a handle the registry does not hold (its document
// released) before anything of it is read (handle_registry.h).
#include "interface/boundary.h"
#include "interface/handle_memory.h"
#include "interface/handle_registry.h"
#include "interface/kiv.h"
#include "interface/workbook_impl.h"

using kiv::handle_memory::given_out;
using kiv::interface_detail::null_workbook;

extern "C" {

int wb_is_date1904(const kiv_workbook* wb) {
    // The third macro argument is what the function returns when the handle is refused. Here 0 is
    // an ordinary answer too, so a caller can tell a refusal from "no" by the message alone.
    KIV_CALL_ON(wb, null_workbook, 0);
    return wb->is_date1904() ? 1 : 0;
}

void wb_set_date1904(kiv_workbook* wb, int flag) {
    // The third argument is empty because this function has no value to return on refusal.
    KIV_CALL_ON(wb, null_workbook, );
    // Any non-zero flag counts as set: 1, 2 and -1 all become true.
    wb->set_date1904(flag != 0);
}

int wb_is_a1_ref_mode(const kiv_workbook* wb) {
    KIV_CALL_ON(wb, null_workbook, 0);
    return wb->is_a1_ref_mode() ? 1 : 0;
}

void wb_set_a1_ref_mode(kiv_workbook* wb, int flag) {
    KIV_CALL_ON(wb, null_workbook, );
    wb->set_a1_ref_mode(flag != 0);
}

CalcTypeEnum wb_get_calc_mode(const kiv_workbook* wb) {
    // A refused handle gives CALC_AUTO, which is also what the workbook object answers for a mode
    // it has no case for.
    KIV_CALL_ON(wb, null_workbook, CALC_AUTO);
    return wb->get_calc_mode();
}

void wb_set_calc_mode(kiv_workbook* wb, CalcTypeEnum mode) {
    KIV_CALL_ON(wb, null_workbook, );
    wb->set_calc_mode(mode);
}

kiv_worksheet* wb_insert_worksheet(kiv_workbook* wb, int position, const char* name) {
    KIV_CALL_ON(wb, null_workbook, nullptr);
    return given_out(wb->insert_worksheet(position, name));
}

void wb_shift_sheet(kiv_workbook* wb, int from, int to) {
    KIV_CALL_ON(wb, null_workbook, );
    wb->shift_sheet(from, to);
}

// With the document held alone: the sheet's objects are destroyed at once.
void wb_delete_sheet(kiv_workbook* wb, int position) {
    // The macro already holds the document alone, so the call below must be the variant that takes
    // no document lock. Going through delete_sheet would ask for the sole lock a second time on
    // the same thread.
    KIV_SOLE_CALL_ON(wb, null_workbook, );
    // delete_sheet_locked__ is not part of the iWorkbook interface, hence the cast down to the
    // implementing class.
    static_cast<kiv::iWorkbook_impl*>(wb)->delete_sheet_locked__(position);
}

kiv_worksheet* wb_get_sheet(const kiv_workbook* wb, int position) {
    KIV_CALL_ON(wb, null_workbook, nullptr);
    return given_out(wb->get_sheet(position));
}

int wb_sheet_type(const kiv_workbook* wb, int position) {
    KIV_CALL_ON(wb, null_workbook, 0);
    return wb->sheet_type(position);
}

SheetStateEnum wb_get_sheet_state(const kiv_workbook* wb, int position) {
    KIV_CALL_ON(wb, null_workbook, SHEET_VISIBLE);
    return wb->get_sheet_state(position);
}

void wb_set_sheet_state(kiv_workbook* wb, int position, SheetStateEnum state) {
    KIV_CALL_ON(wb, null_workbook, );
    wb->set_sheet_state(position, state);
}

void wb_rename_sheet(kiv_workbook* wb, int position, const char* name) {
    KIV_CALL_ON(wb, null_workbook, );
    wb->rename_sheet(position, name);
}

int wb_get_active_sheet(const kiv_workbook* wb) {
    // Position 0 is a real sheet, so refusal is reported as -1 here and not as 0 like in the
    // neighbouring functions.
    KIV_CALL_ON(wb, null_workbook, -1);
    return wb->get_active_sheet();
}

int wb_set_active_sheet(kiv_workbook* wb, int position) {
    KIV_CALL_ON(wb, null_workbook, 0);
    return wb->set_active_sheet(position) ? 1 : 0;
}

int wb_set_defined_name(kiv_workbook* wb, const char* name, const char* expr, const char* scope) {
    KIV_CALL_ON(wb, null_workbook, 0);
    return wb->set_defined_name(name, expr, scope) ? 1 : 0;
}

int wb_defined_name_num(const kiv_workbook* wb) {
    KIV_CALL_ON(wb, null_workbook, 0);
    return wb->defined_mame_num();
}

const char* wb_get_defined_name(const kiv_workbook* wb, int index, int* local) {
    KIV_CALL_ON(wb, null_workbook, nullptr);
    // Starts as false because the workbook object leaves the flag unwritten when there is no
    // worksheet; the caller then still receives a defined 0.
    bool flag = false;
    const char* name = wb->get_defined_mame(index, &flag);
    // A null `local` means the caller does not want the flag. When the handle is refused this line
    // is not reached, and the caller's int keeps its old value.
    if (local) *local = flag ? 1 : 0;
    return name;
}

const char* wb_get_local_name(const kiv_workbook* wb, int index) {
    KIV_CALL_ON(wb, null_workbook, nullptr);
    return wb->get_local_mame(index);
}

const char* wb_get_defined_name_expr(const kiv_workbook* wb, int index) {
    KIV_CALL_ON(wb, null_workbook, nullptr);
    return wb->get_defined_mame_expr(index);
}

void wb_delete_defined_name(kiv_workbook* wb, int index) {
    KIV_CALL_ON(wb, null_workbook, );
    wb->delete_defined_name(index);
}

kiv_style* wb_get_named_style(kiv_workbook* wb, const char* name) {
    KIV_CALL_ON(wb, null_workbook, nullptr);
    return given_out(wb->get_named_style(name));
}

kiv_style* wb_add_custom_style(kiv_workbook* wb, const char* name, kiv_style* style) {
    KIV_CALL_ON(wb, null_workbook, nullptr);
    // The style is a second handle and gets its own check, after the workbook's and before the
    // call uses it, since it may belong to a document other than this one.
    KIV_ARGUMENT(style, nullptr);
    return given_out(wb->add_custom_style(name, style));
}

int wb_modify_named_style(kiv_workbook* wb, const char* name, const kiv_style* style) {
    KIV_CALL_ON(wb, null_workbook, 0);
    KIV_ARGUMENT(style, 0);
    // A result of 0 covers a refused handle, a refused argument and a style that could not be
    // modified.
    return wb->modify_named_style(name, style) ? 1 : 0;
}

kiv_style* wb_make_normal_style(kiv_workbook* wb) {
    KIV_CALL_ON(wb, null_workbook, nullptr);
    return given_out(wb->make_normal_style());
}

kiv_richtext* wb_make_richtext(kiv_workbook* wb) {
    KIV_CALL_ON(wb, null_workbook, nullptr);
    return given_out(wb->make_richtext());
}

}  // extern "C"
