// The writer of the workbook part.
#pragma once

#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/xml/xl_xml/output/output_handler.h"

namespace kiv {

class workbook_t;
struct workbook_data;

class workbook_part_xml : public output_handler {
public:
    explicit workbook_part_xml(const workbook_part_t& part) : part_(part) {}
    // Restarts the export numbering of the shared strings (the sheets are
    // written next), drops the part's kept relationship items and writes the
    // part: workbookPr, bookViews, sheets, definedNames and calcPr, each
    // element only when it has something to say but sheets, which is always
    // there. Nothing without a workbook component or an XML writer. Throws
    // dovan_error "Fatal internal error: ..." for a workbook without any
    // worktable, whose defined names cannot be reached.
    void output() const override;

    // The element writers, in the order output calls them.
    void write_workbookPr() const;
    void write_bookViews() const;
    // One sheet element per sheet entry that has a part to point at, with the
    // relationship id the saver gave that part.
    void write_sheets() const;
    // The names of the workbook's defined-name manager; a name scoped to a
    // sheet that is gone is left out.
    void write_defined_names() const;
    void write_calcPr() const;

private:
    const workbook_part_t& part_;
    mutable xml::xml_writer* writer_ = nullptr;
    mutable const workbook_t* workbook_ = nullptr;
    mutable const workbook_data* data_ = nullptr;
};

}  // namespace kiv
