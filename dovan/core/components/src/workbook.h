// The content of the workbook part: the document it belongs to and the styles
// and shared-strings components of the workbook.
#pragma once

#include "dovan/core/components/src/component_base.h"

namespace kiv {

class external_document_t;
class shared_string_table_t;
class workbook_style_t;

class workbook_t : public component_base_t {
public:
    explicit workbook_t(xml_part_t& part);
    ~workbook_t() override;

    // Nodes are not handled yet (status 2).
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;

    // The document that owns the workbook part (not owned); null until set.
    xml_document_t* get_document() const { return document_; }
    void set_document(xml_document_t* document) { document_ = document; }
    // The external document this workbook was read for (not owned); null for a host workbook.
    external_document_t* get_external_document() const { return external_document_; }
    void set_external_document(external_document_t* document) { external_document_ = document; }

    // The styles component (not owned); null until the styles part is filed.
    workbook_style_t* get_workbook_styles() const { return styles_; }
    void set_workbook_styles__(workbook_style_t* styles) { styles_ = styles; }
    // The shared-strings component (not owned); null until that part is filed.
    shared_string_table_t* get_shared_string_table() const { return shared_strings_; }
    void set_shared_string_table__(shared_string_table_t* table) { shared_strings_ = table; }

    // Finishes a load; true.
    bool after_loading__();

private:
    xml_document_t* document_ = nullptr;
    external_document_t* external_document_ = nullptr;
    workbook_style_t* styles_ = nullptr;
    shared_string_table_t* shared_strings_ = nullptr;
};

}  // namespace kiv
