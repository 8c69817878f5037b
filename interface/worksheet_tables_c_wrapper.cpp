// The ws_ functions of a sheet's tables: each forwards to one worksheet
// operation; a null handle is refused with a message, and so is a handle the
// registry does not hold (its document released) before anything of it is
// read (handle_registry.h).
#include "interface/boundary.h"
#include "interface/handle_memory.h"
#include "interface/handle_registry.h"
#include "interface/kiv.h"

namespace {

using kiv::handle_memory::given_out;
using kiv::interface_detail::null_worksheet;

}  // namespace

extern "C" {

int ws_tabledef_count(const kiv_worksheet* ws) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->tabledef_count();
}

const char* ws_get_tabledef_name(const kiv_worksheet* ws, int index) {
    KIV_CALL_ON(ws, null_worksheet, nullptr);
    return ws->get_tabledef_name(index);
}

int ws_set_tabledef_name(kiv_worksheet* ws, int index, const char* name) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->set_tabledef_name(index, name) ? 1 : 0;
}

kiv_tabledef* ws_get_tabledef(const kiv_worksheet* ws, int index) {
    KIV_CALL_ON(ws, null_worksheet, nullptr);
    return given_out(ws->get_tabledef(index));
}

kiv_tabledef* ws_get_tabledef_by_name(const kiv_worksheet* ws, const char* name) {
    KIV_CALL_ON(ws, null_worksheet, nullptr);
    return given_out(ws->get_tabledef_by_name(name));
}

kiv_tabledef* ws_add_tabledef(kiv_worksheet* ws, const char* name, int row1, int col1, int row2, int col2) {
    KIV_CALL_ON(ws, null_worksheet, nullptr);
    return given_out(ws->add_tabledef(name, row1, col1, row2, col2));
}

int ws_delete_tabledef(kiv_worksheet* ws, const char* name) {
    KIV_CALL_ON(ws, null_worksheet, 0);
    return ws->delete_tabledef(name) ? 1 : 0;
}

}  // extern "C"
