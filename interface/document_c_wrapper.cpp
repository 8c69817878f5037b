// The doc_ functions and the workbook functions of the C layer: each
// forwards to one operation; a null handle is refused with a message, and a
// document handle the registry does not hold (never given out, or released)
// as well.
#include <memory>

#include "interface/boundary.h"
#include "interface/handle_memory.h"
#include "interface/handle_registry.h"
#include "interface/document_impl.h"
#include "interface/document_manager.h"
#include "interface/kiv.h"

using kiv::handle_memory::given_out;
using kiv::interface_detail::null_handle;
using kiv::interface_detail::null_workbook;

namespace {

constexpr const char* null_document = "The document handle is null.";
constexpr const char* dead_document = "The document handle is unknown or released.";

// The document behind the handle, kept alive for the call; null, with the
// message, for a null, unknown or released handle. The handle is looked up
// by its value: a released document's memory is not read.
std::shared_ptr<kiv::iDocument_impl> live_document(const kiv_document* doc) {
    if (null_handle(doc, null_document)) return nullptr;
    auto found = kiv::idocument_manager::get().find_idocument(doc);
    if (!found) kiv::add_msg(dead_document);
    return found;
}

}  // namespace

extern "C" {

kiv_document* doc_create(void) { return create_document(); }

kiv_csv_policy* doc_create_csv_policy(void) { return create_csv_policy(); }

kiv_document* doc_load(const char* path) { return load_document(path); }

kiv_document* doc_load_csv(const char* path, const kiv_csv_policy* policy) { return load_csv(path, policy); }

kiv_workbook* doc_get_workbook(kiv_document* doc) {
    const auto document = live_document(doc);
    return document ? given_out(document->get_workbook()) : nullptr;
}

int doc_save(kiv_document* doc, const char* path) {
    const auto document = live_document(doc);
    return document && document->save(path) ? 1 : 0;
}

int doc_save_to_csv(kiv_document* doc, const char* path) {
    const auto document = live_document(doc);
    return document && document->save_to_csv(path) ? 1 : 0;
}

void doc_release(kiv_document* doc) {
    if (const auto document = live_document(doc)) document->release();
}

kiv_worksheet* wb_add_worksheet(kiv_workbook* wb, const char* name) {
    KIV_CALL_ON(wb, null_workbook, nullptr);
    return given_out(wb->add_worksheet(name));
}

int wb_sheet_count(const kiv_workbook* wb) {
    KIV_CALL_ON(wb, null_workbook, -1);
    return wb->sheet_count();
}

const char* wb_sheet_name(const kiv_workbook* wb, int position) {
    KIV_CALL_ON(wb, null_workbook, nullptr);
    return wb->sheet_name(position);
}

}  // extern "C"
