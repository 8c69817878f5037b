// The process-wide document registry: creates, loads and owns every open
// document, and keeps the CSV policies not yet given to a CSV load.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kiv {

class iCSVPolicy;
class iCSVPolicy_impl;
class iDocument;
class iDocument_impl;

// Refusals and caught exceptions leave their message and give null or
// false; nothing is thrown. The registry mutex guards both maps and is never
// held while a message is stored or a document loads.
class idocument_manager {
public:
    // The registry, built on first use and destroyed at unload (policies
    // first, then every document with all it owns).
    static idocument_manager& get();

    ~idocument_manager();
    idocument_manager(const idocument_manager&) = delete;
    idocument_manager& operator=(const idocument_manager&) = delete;

    // A new blank registered document (workbook, styles, shared strings).
    iDocument_impl* create_idocument();
    // A new document loaded from the xlsx package at path, registered under
    // the path. Refuses a null or empty path ("The file name can not be
    // empty.") and a path a document is registered or being loaded under
    // ("File <path> has been loaded."); load errors give their text.
    iDocument_impl* load_idocument(const char* path);
    // A new policy with default settings, kept here until a CSV load takes it.
    iCSVPolicy_impl* create_csv_policy();
    // A new document holding the CSV file under the policy's settings (null:
    // the CSV defaults); registered without a file name, so a save needs a
    // path. A policy kept here moves into the document. Refuses a null or
    // empty path ("The file name can not be empty.") and a policy that is
    // neither kept here nor held by an open document ("Unknown CSV policy.");
    // a failing loader leaves its message and nothing is registered.
    iDocument_impl* load_csv(const char* path, const iCSVPolicy* policy);

    // Replaces the document's registered file name; false when the document
    // is not registered ("Internal logic error: Unable to find the idocument
    // to update.").
    bool update_mapping(const iDocument* document, std::string_view path);
    // Unregisters the document, waits for the calls under way on it and
    // destroys it (or leaves that to the last find_idocument holder); an
    // unknown or released document leaves the message above. The handle is
    // compared as a value, never read.
    void delete_idocument(iDocument* document);
    // The registered document behind a handle, kept alive while the result
    // is held; null for a handle that is not (or no longer) registered. The
    // handle is compared as a value, never read.
    std::shared_ptr<iDocument_impl> find_idocument(const void* handle) const;
    // The registered file name; empty for a null or unknown document.
    std::string get_file_name(const iDocument* document) const;

private:
    idocument_manager();

    struct entry_t {
        std::shared_ptr<iDocument_impl> document;
        std::string name;
    };

    // Registers the document under a copy of the name and returns it.
    iDocument_impl* add_idocument__(std::unique_ptr<iDocument_impl> document, std::string_view name);
    // The document registered under exactly that name; null for "" or none.
    // Called under the mutex.
    iDocument_impl* search_idocument__(std::string_view name) const;

    mutable std::mutex m_mutex;
    std::unordered_map<const iCSVPolicy*, std::unique_ptr<iCSVPolicy_impl>> m_policies;
    std::unordered_map<const void*, entry_t> m_documents;
    // Paths being loaded: reserved with the name check in one lock scope, so
    // one path is never loaded twice at once.
    std::unordered_set<std::string> m_loading;
};

}  // namespace kiv
