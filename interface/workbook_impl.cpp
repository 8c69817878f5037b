#include "interface/workbook_impl.h"

#include <limits>
#include <string>

#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "interface/boundary.h"
#include "interface/cell_objects.h"
#include "interface/document_impl.h"
#include "interface/worksheet_impl.h"

namespace kiv {

using interface_detail::guard;

iWorkbook::~iWorkbook() = default;

iWorkbook_impl::iWorkbook_impl(iDocument_impl& document)
    : m_workbook(document.workbook()), m_document(&document), m_cell_objects(std::make_unique<cell_object_store>()) {
    m_worksheets.max_load_factor(1.0f);
    const auto count = static_cast<size_t>(m_workbook->get_worksheet_count());
    for (size_t i = 0; i < count; ++i) {
        worksheet_t* worksheet = m_workbook->get_worksheet(i);
        if (!worksheet) continue;
        std::string name(m_workbook->get_sheet_name(i));
        if (m_worksheets.count(name)) continue;
        m_worksheets.emplace(std::move(name), std::make_unique<iWorksheet_impl>(*this, *worksheet));
    }
}

iWorkbook_impl::~iWorkbook_impl() = default;

iWorksheet* iWorkbook_impl::add_worksheet(const char* name) {
    const auto doc = m_document->share_lock();
    std::lock_guard lock(m_mutex);
    try {
        worksheet_t* worksheet = m_workbook->add_worksheet(name ? name : "", std::numeric_limits<size_t>::max());
        if (!worksheet) return nullptr;
        auto object = std::make_unique<iWorksheet_impl>(*this, *worksheet);
        iWorksheet_impl* result = object.get();
        m_worksheets.insert_or_assign(std::string(worksheet->get_name()), std::move(object));
        return result;
    } catch (const std::exception& e) {
        std::string message = std::string("Failed to add a worksheet: ") + e.what();
        runtime_message::get().add_msg(message);
    } catch (...) {
        add_msg("Failed to add a worksheet: Unknown error occurred.");
    }
    return nullptr;
}

int iWorkbook_impl::sheet_count() const {
    const auto doc = m_document->share_lock();
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_worksheets.size());
}

const char* iWorkbook_impl::sheet_name(int position) const {
    const auto doc = m_document->share_lock();
    std::lock_guard lock(m_mutex);
    return guard<const char*>(nullptr, [&]() -> const char* {
        const std::string_view name = m_workbook->get_sheet_name(position);
        if (name.empty()) return nullptr;
        const auto it = m_worksheets.find(std::string(name));
        return it == m_worksheets.end() ? nullptr : it->first.c_str();
    });
}

iWorksheet_impl* iWorkbook_impl::get_any_iworksheet_impl__() const {
    std::lock_guard lock(m_mutex);
    return m_worksheets.empty() ? nullptr : m_worksheets.begin()->second.get();
}

void iWorkbook_impl::rekey_worksheet__(const std::string& old_name, const std::string& new_name) {
    std::lock_guard lock(m_mutex);
    auto node = m_worksheets.extract(old_name);
    if (node.empty()) return;
    node.key() = new_name;
    m_worksheets.insert(std::move(node));
}

}  // namespace kiv
