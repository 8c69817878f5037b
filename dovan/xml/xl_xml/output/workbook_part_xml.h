// The writer of the workbook part.
#pragma once

#include <string_view>

#include "dovan/parts/internal/src/workbook_part.h"
#include "mta/table/utils/defined_name/defined_name_key.h"
#include "dovan/xml/xl_xml/output/output_handler.h"

namespace kiv {

class workbook_t;
struct workbook_data;

class workbook_part_xml : public output_handler {
public:
    explicit workbook_part_xml(const workbook_part_t& part) : part_(part) {}
    // Restarts the export numbering of the shared strings (the sheets are
    // written next), drops the part's kept relationship items and writes the
    // part: workbookPr, workbookProtection, bookViews, sheets,
    // externalReferences, definedNames, calcPr and pivotCaches, each element
    // only when it has something to say but sheets, which is always there,
    // and the elements kept as read in their places among them. Nothing without a workbook component or an XML writer. Throws
    // dovan_error "Fatal internal error: ..." for a workbook without any
    // worktable, whose defined names cannot be reached.
    void output() const override;

    // The element writers, in the order output calls them.
    void write_workbookPr() const;
    void write_bookViews() const;
    // One sheet element per sheet entry that has a part to point at, with the
    // relationship id the saver gave that part.
    void write_sheets() const;
    // The names of the workbook's defined-name manager with every property
    // they were read with; a name scoped to a sheet that is gone is left out.
    void write_defined_names() const;
    void write_calcPr() const;
    void write_workbookProtection() const;
    // The references and caches whose parts are saved, by their new ids.
    void write_externalReferences() const;
    void write_pivotCaches() const;
    // The kept elements of that name, as read, with their r:id values
    // renumbered as the saver renumbered the parts.
    void write_kept(std::string_view element) const;

private:
    void write_name_texts__(const mta::defined_name_prop& props) const;
    void write_name_flags__(const mta::defined_name_prop& props) const;

    const workbook_part_t& part_;
    mutable xml::xml_writer* writer_ = nullptr;
    mutable const workbook_t* workbook_ = nullptr;
    mutable const workbook_data* data_ = nullptr;
};

}  // namespace kiv
