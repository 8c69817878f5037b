// The writer of a VML drawing part.
#pragma once

#include <cstdint>
#include <string_view>

#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/xml/xl_xml/output/output_handler.h"

namespace kiv {

namespace mta::utils {
class cell_comment;
struct note_box;
}

class vml_drawing_part_xml : public output_handler {
public:
    explicit vml_drawing_part_xml(const vml_drawing_part& part) : part_(part) {}
    // Writes the drawing into the part's XML writer: the shape layout (the
    // idmap data as read, else 1) and the note shape type, the elements kept
    // as read (with the shape types they refer to), then, when the part holds
    // the sheet's notes, one note shape per comment in row order. Notes are
    // numbered _x0000_s1025 on (from the first id of the idmap's block when
    // the drawing was read with another), past every id the kept elements use.
    void output() const override;
    // One note shape for the comment of the 0-based row and column: shown or
    // hidden as the comment is, at the anchor read with it when it has one,
    // drawn as its file drew it, else as the default box.
    void write_shape__(int row, int col) const;

private:
    // A note drawn as read: the shape's own markup with the id, the place,
    // the cell and the visibility given afresh.
    void write_box__(const mta::utils::note_box& box, int row, int col, bool visible, std::string_view anchor) const;

    const vml_drawing_part& part_;
    mutable xml::xml_writer* writer_ = nullptr;
    mutable const mta::utils::cell_comment* comments_ = nullptr;
    mutable uint64_t next_shape_ = 1025;
};

}  // namespace kiv
