/*
 * Answers a cell table's questions about its document by two routes. Names, table ranges and sheet
 * order are read from the live workbook on each call, and a document without a workbook gives an
 * empty or false answer. References into other workbooks go to the registry, which has to be
 * filled before load_all_ext_ref opens the files, as the external documents ask this object which
 * sheets and grids are referenced.
 */
#include "dovan/document/xml_doc_access.h"

#include <new>

#include "dovan/core/components/src/table_definition.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "dovan/document/external_document.h"
#include "mta/table/utils/table_definition/tabledef.h"

namespace kiv {

xml_doc_access::xml_doc_access(xml_document_t& document) : document_(document) {}

xml_doc_access::~xml_doc_access() {
    // The documents go before the register they may still ask, last first.
    while (!ext_documents_.empty()) ext_documents_.pop_back();
}

int xml_doc_access::get_ref_mode() const { return document_.get_ref_mode(); }

std::string_view xml_doc_access::get_group_name(int table_id) const { return document_.get_worksheet_name(table_id); }

range_set_t xml_doc_access::get_table_ref_range(const coord_t& cell, std::string_view table_name,
                                                mta::tabledef_item_enum item, std::string_view first_column,
                                                std::string_view last_column) const {
    const workbook_t* workbook = document_.get_workbook();
    if (!workbook) return {};
    const mta::tabledef_t* table = find_reference_table(*workbook, table_name);
    // Only the row of the cell is passed on; its column has no influence on the ranges.
    return table ? table->ref_ranges(static_cast<int>(item), cell.row, first_column, last_column) : range_set_t{};
}

bool xml_doc_access::has_table_named(std::string_view name) const {
    const workbook_t* workbook = document_.get_workbook();
    return workbook && find_reference_table(*workbook, name) != nullptr;
}

std::vector<int> xml_doc_access::sheet_order() const {
    std::vector<int> ids;
    const workbook_t* workbook = document_.get_workbook();
    if (!workbook) return ids;
    ids.reserve(workbook->get_sheets().size());
    for (const Sheet& sheet : workbook->get_sheets()) {
        // Tabs without a worksheet or an active worktable are skipped, so an index in the result
        // is not always the tab position: with three tabs and no worksheet on the second, the
        // third tab's id is at index 1.
        if (!sheet.worksheet) continue;
        if (const worktable_t* table = sheet.worksheet->get_active_worktable()) ids.push_back(table->get_table_id());
    }
    return ids;
}

// Documents already opened stay in ext_documents_; only the register is cleared.
void xml_doc_access::init() { registry_.remove_all_ext_keys(); }

bool xml_doc_access::load_all_ext_ref() {
    // This walks the registry's own map, not a copy, so no key may be added or removed here while
    // a document loads: that could invalidate the iteration.
    for (const auto& [key, id] : registry_.get_keys()) {
        if (key.file.empty()) continue;
        external_document_t* found = nullptr;
        for (const auto& document : ext_documents_)
            if (document->name() == key.file) {
                found = document.get();
                break;
            }
        if (!found) {
            // The nothrow form turns a failed allocation of the object into the false answer. The
            // document keeps a reference to this access, which therefore must outlive it.
            auto made = std::unique_ptr<external_document_t>(new (std::nothrow) external_document_t(*this, key.file));
            if (!made) return false;
            found = made.get();
            // Stored before loading, so a document whose load throws stays in the list and is
            // found again on the next call. The raw pointer survives the move and any growth of
            // the vector, since only the owning pointer changes place.
            ext_documents_.push_back(std::move(made));
        }
        found->load_ext_document();
    }
    return true;
}

int xml_doc_access::add_ext_key(const std::string& file, const std::string& sheet, const std::string& grid) {
    return registry_.add_ext_key(file, sheet, grid);
}

void xml_doc_access::add_ext_ref(int key_id, range_t range) { registry_.add_ext_ref(key_id, range); }

bool xml_doc_access::contains_ext_group(const std::string& file, const std::string& sheet) const {
    return registry_.contains_ext_group(file, sheet);
}

bool xml_doc_access::contains_ext_key(const std::string& file, const std::string& sheet,
                                      const std::string& grid) const {
    return registry_.contains_ext_key(file, sheet, grid);
}

bool xml_doc_access::contains_ext_range(const std::string& file, const std::string& sheet, const std::string& grid,
                                        const range_t& range) const {
    return registry_.contains_ext_range(file, sheet, grid, range);
}

bool xml_doc_access::contains_ext_ref(const std::string& file, const std::string& sheet, const std::string& grid,
                                      const coord_t& cell) const {
    return registry_.contains_ext_ref(file, sheet, grid, cell);
}

void xml_doc_access::remove_all_ext_keys() { registry_.remove_all_ext_keys(); }

}  // namespace kiv
