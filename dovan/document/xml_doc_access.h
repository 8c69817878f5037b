// The document access of one cell table: its view of the document for the
// reference mode, sheet names, structured-reference ranges and references
// into other workbooks, with the register of those references and the
// other workbooks it opened.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dovan/document/ext_registry.h"
#include "mta/table/table/document_model_access.h"

namespace kiv {

class external_document_t;
class xml_document_t;

// Made by each worktable for its own cell table, which owns it. Used by one
// thread at a time, like its table.
class xml_doc_access : public mta::document_model_access {
public:
    explicit xml_doc_access(xml_document_t& document);
    // Destroys the external documents last to first, then the register.
    ~xml_doc_access() override;
    xml_doc_access(const xml_doc_access&) = delete;
    xml_doc_access& operator=(const xml_doc_access&) = delete;

    // The document's reference mode.
    int get_ref_mode() const override;
    // The name of the worksheet whose worktable has that table id; empty when none.
    std::string_view get_group_name(int table_id) const override;
    // The ranges the workbook's table of that name answers; empty when unknown.
    range_set_t get_table_ref_range(const coord_t& cell, std::string_view table_name, mta::tabledef_item_enum item,
                                    std::string_view first_column, std::string_view last_column) const override;
    // Whether the workbook has a table of that name or display name.
    bool has_table_named(std::string_view name) const override;
    // The table ids of the worksheets' active worktables in tab order.
    std::vector<int> sheet_order() const override;
    // Forgets the registered references (remove_all_ext_keys).
    void init() override;
    // Opens (once per file) and loads the workbook of every registered key
    // with a file name; false when an external document cannot be made.
    // Load failures pass out.
    bool load_all_ext_ref() override;
    int add_ext_key(const std::string& file, const std::string& sheet, const std::string& grid) override;
    void add_ext_ref(int key_id, range_t range) override;
    bool contains_ext_group(const std::string& file, const std::string& sheet) const override;
    bool contains_ext_key(const std::string& file, const std::string& sheet, const std::string& grid) const override;
    bool contains_ext_range(const std::string& file, const std::string& sheet, const std::string& grid,
                            const range_t& range) const override;
    bool contains_ext_ref(const std::string& file, const std::string& sheet, const std::string& grid,
                          const coord_t& cell) const override;
    void remove_all_ext_keys() override;

    xml_document_t& get_document() const { return document_; }
    const ext_registry_t& get_registry() const { return registry_; }
    // The external documents opened so far, in the order of opening.
    const std::vector<std::unique_ptr<external_document_t>>& get_ext_documents() const { return ext_documents_; }

private:
    xml_document_t& document_;
    std::vector<std::unique_ptr<external_document_t>> ext_documents_;
    ext_registry_t registry_;
};

}  // namespace kiv
