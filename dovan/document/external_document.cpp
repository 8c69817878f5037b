/*
 * Loads another workbook for the formulas of a host document. Both load methods set workbook_only_
 * before they load, since create_main_part turns it into the new part's sub-part setting. The
 * contains methods pass their question back to the host's register under this document's own file
 * name.
 */
#include "dovan/document/external_document.h"

#include "dovan/core/components/src/workbook.h"
#include "dovan/document/xml_doc_access.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"

namespace kiv {

external_document_t::external_document_t(const xml_doc_access& host, const std::string& file_name) : host_(host) {
    set_path__(file_name);
}

external_document_t::~external_document_t() = default;

xml_part_t* external_document_t::create_main_part(const char* relationship_type) {
    if (!relationship_type || part_container::which_part(relationship_type) != part_type::workbook) return nullptr;
    if (xml_part_t* existing = get_workbook_part()) return existing;
    xml_part_t* part = get_root_container().create_part(nullptr, relationship_type, nullptr, false);
    if (auto* workbook = dynamic_cast<workbook_t*>(part->get_component())) {
        workbook->set_document(this);
        workbook->set_external_document(this);
    }
    part->set_load_sub_parts(!workbook_only_);
    set_workbook_part__(part);
    return part;
}

void external_document_t::load_ext_workbook() {
    workbook_only_ = true;
    // The local copy keeps the pointer valid while load stores the path in the document again.
    const std::string path = name();
    load(path.c_str(), false);
}

void external_document_t::load_ext_document() {
    workbook_only_ = false;
    const std::string path = name();
    load(path.c_str(), true);
}

bool external_document_t::contains_sheet(const char* sheet) const {
    // Null becomes an empty name first, because a std::string cannot be built from a null pointer.
    return host_.contains_ext_group(name(), sheet ? sheet : "");
}

bool external_document_t::contains_grid(const char* sheet, const char* grid) const {
    return host_.contains_ext_key(name(), sheet ? sheet : "", grid ? grid : "");
}

}  // namespace kiv
