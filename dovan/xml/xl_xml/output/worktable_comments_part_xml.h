// The writer of a comments part.
#pragma once

#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/xml/xl_xml/output/output_handler.h"

namespace kiv {

namespace mta {
struct font_t;
}

class worktable_comments_part_xml : public output_handler {
public:
    explicit worktable_comments_part_xml(const worktable_comments_part& part) : part_(part) {}
    // Writes the comments of the parent worktable into the part's XML writer:
    // the authors the comments use (in the order of the sheet's author list),
    // then each comment in cell order with its runs. A comment without an
    // author names an empty author. Nothing without a writer or a worktable.
    void output() const override;
    // One run's properties: <rPr>, the font's elements as in the shared
    // strings (the size in fixed notation, bold as a bare <b/>), </rPr>.
    void write_rPr__(const mta::font_t& font) const;

private:
    const worktable_comments_part& part_;
    mutable xml::xml_writer* writer_ = nullptr;
};

}  // namespace kiv
