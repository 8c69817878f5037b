// The document object: owns one package document, its workbook object and
// the CSV policy it was loaded under.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "common/include/undo_history.h"
#include "interface/document_lock.h"
#include "interface/handle_registry.h"
#include "interface/handle_memory.h"
#include "interface/interfaces.h"

namespace kiv {

class iCSVPolicy_impl;
class iWorkbook_impl;
class workbook_t;
class xml_document_t;

class iDocument_impl final : public iDocument, public handle_allocated<handle_memory::kind_t::document> {
public:
    // Takes the package document and builds the workbook object over it;
    // what that throws passes on, the package document destroyed.
    explicit iDocument_impl(std::unique_ptr<xml_document_t> document);
    ~iDocument_impl() override;
    iDocument_impl(const iDocument_impl&) = delete;
    iDocument_impl& operator=(const iDocument_impl&) = delete;

    iWorkbook* get_workbook() override;
    // False with "At least one worksheet needs to be added." for a workbook
    // without worksheet, "Saved file name can not be empty." for a null path
    // and no registered name, or the saver's message; the target becomes the
    // document's registered name.
    bool save(const char* path) const override;
    // The package document's CSV export of the active sheet (a null path as "").
    bool save_to_csv(const char* path) const override;
    // Asks the registry to destroy this document.
    void release() override;

    // Marks the document as read from a CSV file: a save without a path is
    // refused until a save with a path gave it a package to save to.
    void set_from_csv() { m_from_csv = true; }

    // Takes the policy over, destroying the one held before.
    void set_csv_policy(std::unique_ptr<iCSVPolicy_impl> policy);
    // The policy held; null when none.
    const iCSVPolicy_impl* get_csv_policy() const { return m_policy.get(); }
    // The package document's workbook content.
    workbook_t* workbook();
    // Hands the command to the process-wide undo history.
    void push_undo_command(std::unique_ptr<undo::undo_command_base>& command) const;

    // The document lock. Every call on an object obtained through the
    // document holds it shared for the call; save, CSV export and release
    // (of the document, a style, a rich text, or a sheet by its deletion)
    // hold it alone, so they wait for calls under way and no call runs
    // during them; calls that start while they wait wait behind them. Taken
    // before any object's own mutex; a thread that holds it may take it
    // shared again (one operation calling another).
    shared_hold share_lock() const { return shared_hold(m_control->lock); }
    std::unique_lock<document_lock> sole_lock() const { return std::unique_lock(m_control->lock); }

    // The block holding the lock and the generation the document's handles
    // are registered under; it outlives the document (pooled).
    document_control* control() const { return m_control; }
    // Called by the registry under the lock held alone, once the document is
    // unregistered: its handles are refused from now on, and a save or CSV
    // export that waited for the lock is refused instead of writing.
    void mark_released();

private:
    // True, with the message left, once the document was released; called
    // under the lock.
    bool released__() const;

    document_control* m_control;
    bool m_released = false;  // guarded by the lock
    bool m_from_csv = false;
    std::unique_ptr<iCSVPolicy_impl> m_policy;
    std::unique_ptr<xml_document_t> m_document;
    std::unique_ptr<iWorkbook_impl> m_workbook;
    undo::undo_manager* m_undo;
};

}  // namespace kiv
