// The writer of a worksheet part: the sheet's settings and, through the grid
// writer of its worktable, every grid element, in the part's order.
#pragma once

#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/xml/xl_xml/output/output_handler.h"

namespace kiv {

class worksheet_t;
class worktable_part_xml;

class worksheet_part_xml : public output_handler {
public:
    explicit worksheet_part_xml(const worksheet_part_t& part) : part_(part) {}
    // Writes the worksheet element; nothing when the document is not xlsx or
    // the part has no worksheet.
    void output() const override;
    // One Relationship per external hyperlink of the active worktable,
    // numbered as the hyperlinks element numbers them (link_ids of the part).
    void write_ext_target_rels(xml::xml_writer& w) const override;

    void write_sheetViews__() const;
    void write_sheetFormatPr__() const;
    void write_printOptions__() const;
    void write_pageMargins__() const;
    void write_pageSetup__() const;
    void write_headerFooter__() const;
    void write_rowBreaks__() const;
    void write_colBreaks__() const;

private:
    const worksheet_part_t& part_;
    mutable xml::xml_writer* writer_ = nullptr;
    mutable const worksheet_t* sheet_ = nullptr;
};

}  // namespace kiv
