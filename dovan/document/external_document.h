// A second document opened read-only on another workbook file, so that the
// host document's formulas can read the cells they reference there. It
// loads only the workbook part's sheet list and defined names, the shared
// strings and the sheets and grids the host references.
#pragma once

#include <string>

#include "dovan/document/document.h"

namespace kiv {

class xml_doc_access;

class external_document_t : public xml_document_t {
public:
    // Bound to the document access of the host (not owned), for the file name.
    external_document_t(const xml_doc_access& host, const std::string& file_name);
    ~external_document_t() override;

    // Only the workbook relationship gets a part (the one workbook part,
    // created with its created flag clear); any other type answers null.
    xml_part_t* create_main_part(const char* relationship_type) override;

    // Loads the sheet list of the workbook part only. Load errors pass out.
    void load_ext_workbook();
    // Loads the sheet list and the referenced sheets. Load errors pass out.
    void load_ext_document();
    // Whether the host references some grid of the sheet (null: empty name).
    bool contains_sheet(const char* sheet) const;
    // Whether the host references that grid of the sheet (null: empty name).
    bool contains_grid(const char* sheet, const char* grid) const;

    const xml_doc_access& get_host_access() const { return host_; }
    bool is_workbook_only() const { return workbook_only_; }

private:
    const xml_doc_access& host_;
    bool workbook_only_ = false;
};

}  // namespace kiv
