/*
 * Ties a worksheet object's lifetime to the handle registry: construction finds or adds the
 * sheet's worktable, builds the cell object over it and registers the handle; destruction takes
 * the handle out before the members go. Names are read from the model, and name() keeps its own
 * copy for the caller.
 */
#include "interface/worksheet_impl.h"

#include "common/include/errors.h"
#include "common/include/rect.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "interface/document_impl.h"
#include "interface/workbook_impl.h"
#include "interface/worktable_impl.h"

namespace kiv {

iWorksheet::~iWorksheet() = default;

iWorksheet_impl::iWorksheet_impl(iWorkbook_impl& workbook, worksheet_t& worksheet)
    : m_worksheet(&worksheet), m_workbook(workbook), m_worktable(worksheet.get_active_worktable()) {
    if (!m_worktable) m_worktable = worksheet.add_worktable(Rect<long long>{});
    if (!m_worktable) throw vantor_error("The worksheet has no worktable.");
    m_worktable->set_name(worksheet.get_name());
    m_cells = std::make_unique<iWorktable_impl>(*this, *m_worktable);
    // Comes last, so a throw above leaves no handle registered. The destructor must remove the
    // same iWorksheet address.
    handle_registry::get().add(static_cast<const iWorksheet*>(this), handle_kind::worksheet,
                               workbook.get_idocument_impl().control());
}

iWorksheet_impl::~iWorksheet_impl() { handle_registry::get().remove(static_cast<const iWorksheet*>(this)); }

const char* iWorksheet_impl::name() const {
    const auto doc = m_workbook.get_idocument_impl().share_lock();
    std::lock_guard lock(m_mutex);
    // The name lives in the workbook's sheet list, which the workbook lock guards.
    const auto workbook = m_workbook.lock_workbook();
    const std::string_view name = m_worksheet->get_name();
    if (name.empty()) return nullptr;
    // Assigned only on a change, so repeated calls keep earlier pointers valid.
    if (m_name != name) m_name.assign(name);
    return m_name.c_str();
}

std::string_view iWorksheet_impl::get_sheet_name() const { return m_worksheet->get_name(); }

}  // namespace kiv
