// The writer of a VML drawing part.
#pragma once

#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/xml/xl_xml/output/output_handler.h"

namespace kiv {

class vml_drawing_part_xml : public output_handler {
public:
    explicit vml_drawing_part_xml(const vml_drawing_part& part) : part_(part) {}
    // Takes the part's XML writer; the part's elements are not written yet.
    void output() const override { writer_ = part_.get_xml_writer(); }

private:
    const vml_drawing_part& part_;
    mutable xml::xml_writer* writer_ = nullptr;
};

}  // namespace kiv
