// The worksheet object over one worksheet of the model: it makes sure the
// sheet has a worktable, named after the sheet.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "interface/interfaces.h"

namespace kiv {

class iWorkbook_impl;
class worksheet_t;
class worktable_t;

class iWorksheet_impl final : public iWorksheet {
public:
    // Takes the worksheet's active worktable, adding one when it has none,
    // and names its cell table after the sheet; throws what the model throws.
    iWorksheet_impl(iWorkbook_impl& workbook, worksheet_t& worksheet);
    ~iWorksheet_impl() override;
    iWorksheet_impl(const iWorksheet_impl&) = delete;
    iWorksheet_impl& operator=(const iWorksheet_impl&) = delete;

    // The name the workbook's sheet list records; null when empty. Points
    // into this object and stays valid until the sheet's name changes.
    const char* name() const override;

    iWorkbook_impl& get_iworkbook_impl() const { return m_workbook; }
    std::string_view get_sheet_name() const;
    worktable_t* get_worktable() const { return m_worktable; }

private:
    mutable std::mutex m_mutex;
    worksheet_t* m_worksheet;
    iWorkbook_impl& m_workbook;
    worktable_t* m_worktable;
    // The last name handed out; the sheet list itself moves when sheets are added.
    mutable std::string m_name;
};

}  // namespace kiv
