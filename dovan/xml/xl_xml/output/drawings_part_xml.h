// The writer of a drawing part: one anchor per ordinary picture of the
// sheet, and the anchors kept as read (charts, shapes, groups, linked
// pictures), in the order the drawing held them.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "dovan/parts/internal/src/image_part.h"
#include "dovan/xml/xl_xml/output/output_handler.h"
#include "mta/table/utils/drawing/image/table_image.h"

namespace kiv {

struct kept_anchor_t;

class drawings_part_xml : public output_handler {
public:
    explicit drawings_part_xml(const drawings_part_t& part) : part_(part) {}

    // Writes the part through the part's XML writer.
    void output() const override;
    // The external relationships the kept anchors name, under the ids they
    // get here (numbered after the drawing's child parts).
    void write_ext_target_rels(xml::xml_writer& w) const override;

    using picture_t = std::pair<const int, mta::image::table_image_t>;

    // Walks the sheet's pictures and the kept anchors.
    void write_drawing_info__() const;
    void write_drawing_image_with_two_cells__(const picture_t& picture) const;
    void write_drawing_image_with_one_cell__(const picture_t& picture) const;
    void write_drawing_absolute_picture__(const picture_t& picture) const;
    // The picture element of picture `id`.
    void write_image__(const picture_t& picture) const;
    void write_kept_anchor__(const kept_anchor_t& anchor) const;

private:
    // Child part ids and external relationship ids as read, mapped to the
    // ids they are saved under.
    std::string saved_id__(const std::string& read_id) const;
    // The image part holding the picture; null when none does.
    const image_part_t* image_part_of__(int picture_id) const;

    const drawings_part_t& part_;
    mutable xml::xml_writer* writer_ = nullptr;
    // Shape ids given so far, and the id each picture is written with.
    mutable std::map<int, long> shape_ids_;
};

}  // namespace kiv
