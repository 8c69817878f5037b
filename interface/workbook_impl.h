// The workbook object of a document: its worksheet objects, keyed by sheet
// name. Every operation holds the document lock shared, then its own mutex.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "interface/interfaces.h"

namespace kiv {

class cell_object_store;
class iDocument_impl;
class iWorksheet_impl;
class workbook_t;

class iWorkbook_impl final : public iWorkbook {
public:
    // One worksheet object per worksheet of the document's workbook; of two
    // sheets with one name the first keeps its object.
    explicit iWorkbook_impl(iDocument_impl& document);
    ~iWorkbook_impl() override;
    iWorkbook_impl(const iWorkbook_impl&) = delete;
    iWorkbook_impl& operator=(const iWorkbook_impl&) = delete;

    // The model refuses a name of more than 31 characters ("Worksheet name
    // cannot contain more than 31 characters.") and a name a worksheet has
    // ("Duplicate sheet name."); an exception leaves "Failed to add a
    // worksheet: " and its text.
    iWorksheet* add_worksheet(const char* name) override;
    int sheet_count() const override;
    // Points into this object's storage; valid while the sheet keeps its name.
    const char* sheet_name(int position) const override;

    workbook_t* get_workbook() { return m_workbook; }
    const workbook_t* get_workbook() const { return m_workbook; }
    iDocument_impl& get_idocument_impl() const { return *m_document; }
    // The worksheet object that stands first in the map; null when none.
    // Takes the object's mutex only (callers hold the document lock).
    iWorksheet_impl* get_any_iworksheet_impl__() const;

    // ---- cell objects and sheet renames of the worksheet objects ----
    // The style and rich-text objects handed out to clients.
    cell_object_store& cell_objects() { return *m_cell_objects; }
    // Re-keys the worksheet object from the old sheet name to the new one.
    void rekey_worksheet__(const std::string& old_name, const std::string& new_name);

private:
    mutable std::mutex m_mutex;
    workbook_t* m_workbook;
    iDocument_impl* m_document;
    std::unordered_map<std::string, std::unique_ptr<iWorksheet_impl>> m_worksheets;
    std::unique_ptr<cell_object_store> m_cell_objects;
};

}  // namespace kiv
