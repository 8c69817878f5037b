#include "interface/document_impl.h"

#include <string>
#include <utility>

#include "common/include/errors.h"
#include "dovan/document/document.h"
#include "interface/boundary.h"
#include "interface/csv_policy_impl.h"
#include "interface/document_manager.h"
#include "interface/workbook_impl.h"

namespace kiv {

using interface_detail::guard;

iDocument::~iDocument() = default;

namespace {

// A control block that goes back to the pool unless handed on.
struct control_holder {
    document_control* control = handle_registry::get().take_control();
    ~control_holder() { handle_registry::get().give_back(control); }
    document_control* release() { return std::exchange(control, nullptr); }
};

}  // namespace

iDocument_impl::iDocument_impl(std::unique_ptr<xml_document_t> document) : m_control(nullptr) {
    control_holder control;
    m_control = control.control;
    m_document = std::move(document);
    m_workbook = std::make_unique<iWorkbook_impl>(*this);
    m_undo = &undo::undo_manager::instance();
    control.release();
}

// The workbook object goes first (with every object below it, each leaving
// the handle registry), then the package document, then the policy; the
// control block goes back to the pool last.
iDocument_impl::~iDocument_impl() {
    m_workbook.reset();
    m_document.reset();
    m_policy.reset();
    handle_registry::get().give_back(m_control);
}

void iDocument_impl::mark_released() {
    m_released = true;
    m_control->generation.fetch_add(1, std::memory_order_relaxed);
}

bool iDocument_impl::released__() const {
    if (!m_released) return false;
    add_msg(interface_detail::released_document);
    return true;
}

iWorkbook* iDocument_impl::get_workbook() { return m_workbook.get(); }

bool iDocument_impl::save(const char* path) const {
    const auto lock = sole_lock();
    if (released__()) return false;
    m_workbook->sweep_retired__();
    return guard(false, [&] {
        if (!m_workbook->get_any_iworksheet_impl__()) {
            add_msg("At least one worksheet needs to be added.");
            return false;
        }
        std::string target = path ? std::string(path) : std::string(idocument_manager::get().get_file_name(this));
        if (!path && target.empty()) {
            // Never over the CSV file it was read from: that would replace
            // the text by a package.
            add_msg(m_from_csv ? "Saved file name can not be empty: a document read from CSV is saved as xlsx only to a "
                                 "path given."
                               : "Saved file name can not be empty.");
            return false;
        }
        m_document->save(target.c_str(), file_format_enum::xlsx);
        return idocument_manager::get().update_mapping(this, target);
    });
}

bool iDocument_impl::save_to_csv(const char* path) const {
    const auto lock = sole_lock();
    if (released__()) return false;
    m_workbook->sweep_retired__();
    return guard(false, [&] { return m_document->save_to_csv(path ? path : "", nullptr); });
}

void iDocument_impl::release() { idocument_manager::get().delete_idocument(this); }

void iDocument_impl::set_csv_policy(std::unique_ptr<iCSVPolicy_impl> policy) { m_policy = std::move(policy); }

workbook_t* iDocument_impl::workbook() { return m_document->get_workbook(); }

void iDocument_impl::push_undo_command(std::unique_ptr<undo::undo_command_base>& command) const {
    m_undo->push(command);
}

}  // namespace kiv
