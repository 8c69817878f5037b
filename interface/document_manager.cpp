#include "interface/document_manager.h"

#include <utility>

#include "common/include/errors.h"
#include "interface/boundary.h"
#include "dovan/document/document.h"
#include "interface/csv_policy_impl.h"
#include "interface/document_impl.h"
#include "interface/handle_memory.h"
#include "interface/handle_registry.h"
#include "mta/table/csv/csv_policy.h"

namespace kiv {

namespace {

constexpr const char* not_registered = "Internal logic error: Unable to find the idocument to update.";

// Builds a package document in the library's own layout, as every new
// document starts.
std::unique_ptr<xml_document_t> new_package_document() {
    auto document = std::make_unique<xml_document_t>();
    document->set_current_file_format(file_format_enum::grid);
    return document;
}

// Leaves the text of the exception in flight, or `unknown` for one outside
// the library's and the standard family.
void report_exception(const char* unknown) {
    try {
        throw;
    } catch (const std::exception& e) {
        add_msg(interface_detail::exception_text(e));
    } catch (...) {
        add_msg(unknown);
    }
}

}  // namespace

idocument_manager& idocument_manager::get() {
    static idocument_manager registry;
    return registry;
}

// The calling thread's message store exists before the registry, so it is
// destroyed after it; the handle registry and the handle objects' memory as
// well, as documents leave the one and give back the other when they are
// destroyed.
idocument_manager::idocument_manager() {
    handle_memory::prepare();
    (void)runtime_message::get();
    (void)handle_registry::get();
}

idocument_manager::~idocument_manager() {
    m_policies.clear();
    m_documents.clear();
}

iDocument_impl* idocument_manager::create_idocument() {
    try {
        auto package = new_package_document();
        package->create_blank_document();
        return add_idocument__(std::make_unique<iDocument_impl>(std::move(package)), {});
    } catch (...) {
        report_exception("Unknown error occurred.");
        return nullptr;
    }
}

iDocument_impl* idocument_manager::load_idocument(const char* path) {
    if (!path || !*path) {
        add_msg("The file name can not be empty.");
        return nullptr;
    }
    const std::string name(path);
    bool taken = false;
    try {
        std::lock_guard lock(m_mutex);
        taken = search_idocument__(name) || !m_loading.insert(name).second;
    } catch (...) {
        report_exception("Unknown error occurred.");
        return nullptr;
    }
    if (taken) {
        std::string message = "File " + name + " has been loaded.";
        runtime_message::get().add_msg(message);
        return nullptr;
    }

    iDocument_impl* result = nullptr;
    try {
        auto package = new_package_document();
        package->load(path, false);
        auto document = std::make_unique<iDocument_impl>(std::move(package));
        std::lock_guard lock(m_mutex);
        m_loading.erase(name);
        const iDocument* key = document.get();
        result = document.get();
        m_documents.emplace(key, entry_t{std::move(document), name});
        return result;
    } catch (...) {
        {
            std::lock_guard lock(m_mutex);
            m_loading.erase(name);
        }
        report_exception(("Unknown error occurred while reading " + name + ".").c_str());
        return nullptr;
    }
}

iCSVPolicy_impl* idocument_manager::create_csv_policy() {
    try {
        auto policy = std::make_unique<iCSVPolicy_impl>();
        iCSVPolicy_impl* result = policy.get();
        const iCSVPolicy* key = result;
        handle_registry::get().add(key, handle_kind::policy, handle_registry::get().free_standing());
        std::lock_guard lock(m_mutex);
        m_policies.emplace(key, std::move(policy));
        return result;
    } catch (...) {
        report_exception("Unknown error occurred.");
        return nullptr;
    }
}

iDocument_impl* idocument_manager::load_csv(const char* path, const iCSVPolicy* policy) {
    if (!path || !*path) {
        add_msg("The file name can not be empty.");
        return nullptr;
    }
    try {
        // The load reads its own copy of the settings: the policy may serve
        // other loads, and may die with its document while this one runs.
        std::unique_ptr<mta::csv::csv_policy_t> settings;
        if (policy) {
            std::unique_lock lock(m_mutex);
            const iCSVPolicy_impl* found = nullptr;
            if (const auto it = m_policies.find(policy); it != m_policies.end()) {
                found = it->second.get();
            } else {
                for (const auto& [key, entry] : m_documents) {
                    if (entry.document->get_csv_policy() == policy) found = entry.document->get_csv_policy();
                }
            }
            if (found) settings = std::make_unique<mta::csv::csv_policy_t>(found->get_policy());
            lock.unlock();
            if (!found) {
                add_msg("Unknown CSV policy.");
                return nullptr;
            }
        }

        auto package = new_package_document();
        if (!package->load_csv(path, settings.get())) return nullptr;
        auto document = std::make_unique<iDocument_impl>(std::move(package));
        document->set_from_csv();
        iDocument_impl* result = document.get();

        std::lock_guard lock(m_mutex);
        if (policy) {
            if (const auto it = m_policies.find(policy); it != m_policies.end()) {
                // From now on the policy dies with the document.
                handle_registry::get().add(policy, handle_kind::policy, document->control());
                document->set_csv_policy(std::move(it->second));
                m_policies.erase(it);
            }
        }
        const iDocument* key = result;
        // A CSV file is no package: the document has no file name to save to.
        m_documents.emplace(key, entry_t{std::move(document), std::string()});
        return result;
    } catch (...) {
        report_exception("Unknown error occurred.");
        return nullptr;
    }
}

bool idocument_manager::update_mapping(const iDocument* document, std::string_view path) {
    bool found = false;
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_documents.find(document); it != m_documents.end()) {
            it->second.name.assign(path);
            found = true;
        }
    }
    if (!found) add_msg(not_registered);
    return found;
}

void idocument_manager::delete_idocument(iDocument* document) {
    std::shared_ptr<iDocument_impl> doomed = find_idocument(document);
    if (!doomed) {
        add_msg(not_registered);
        return;
    }
    {
        // Calls under way end first (a save under way completes and keeps
        // its name); calls that start now wait behind this and are refused.
        const auto sole = doomed->sole_lock();
        bool found = false;
        {
            std::lock_guard lock(m_mutex);
            if (const auto it = m_documents.find(static_cast<const void*>(document)); it != m_documents.end()) {
                m_documents.erase(it);
                found = true;
            }
        }
        if (!found) {
            // Another thread's release came first.
            add_msg(interface_detail::released_document);
            return;
        }
        doomed->mark_released();
    }
    // Destroyed outside both locks, by the last holder of the document.
}

std::shared_ptr<iDocument_impl> idocument_manager::find_idocument(const void* handle) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_documents.find(handle);
    return it == m_documents.end() ? nullptr : it->second.document;
}

std::string idocument_manager::get_file_name(const iDocument* document) const {
    if (!document) return {};
    std::lock_guard lock(m_mutex);
    const auto it = m_documents.find(document);
    return it == m_documents.end() ? std::string() : it->second.name;
}

iDocument_impl* idocument_manager::add_idocument__(std::unique_ptr<iDocument_impl> document, std::string_view name) {
    iDocument_impl* result = document.get();
    const iDocument* key = result;
    std::lock_guard lock(m_mutex);
    m_documents.emplace(key, entry_t{std::move(document), std::string(name)});
    return result;
}

iDocument_impl* idocument_manager::search_idocument__(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (const auto& [key, entry] : m_documents) {
        if (entry.name == name) return entry.document.get();
    }
    return nullptr;
}

}  // namespace kiv
