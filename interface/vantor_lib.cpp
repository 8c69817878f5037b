// The entry points of the library: the registry's create and load requests,
// the last message and the version.
#include "common/include/errors.h"
#include "interface/csv_policy_impl.h"
#include "interface/document_impl.h"
#include "interface/document_manager.h"
#include "interface/handle_memory.h"
#include "interface/kiv.h"

namespace {

constexpr const char* version_text = "0.2.0";

}  // namespace

extern "C" {

// The manager is reached through get(), and the document it makes passes through given_out on its
// way to the caller, as do the handles from load_document, create_csv_policy and load_csv below.
kiv_document* create_document(void) { return kiv::handle_memory::given_out(kiv::idocument_manager::get().create_idocument()); }

kiv_document* load_document(const char* path) { return kiv::handle_memory::given_out(kiv::idocument_manager::get().load_idocument(path)); }

kiv_csv_policy* create_csv_policy(void) { return kiv::handle_memory::given_out(kiv::idocument_manager::get().create_csv_policy()); }

kiv_document* load_csv(const char* path, const kiv_csv_policy* policy) {
    return kiv::handle_memory::given_out(kiv::idocument_manager::get().load_csv(path, policy));
}

const char* run_msg(void) { return kiv::runtime_message::get().c_str(); }

// Gives a string literal with static storage: the caller must not free it, and it stays valid
// while the library is loaded.
const char* lib_version(void) { return version_text; }

const char* get_version(void) { return lib_version(); }

}  // extern "C"
