// The writer of a drawing part: one anchor per ordinary picture of the
// sheet, and the anchors kept as read (charts, shapes, groups, linked
// pictures), in the order the drawing held them.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dovan/parts/internal/src/image_part.h"
#include "dovan/xml/xl_xml/output/output_handler.h"
#include "mta/table/utils/drawing/image/table_image.h"

namespace kiv {

struct drawing_anchor_t;
struct kept_anchor_t;
struct kept_cell_anchor_t;
struct kept_xml_t;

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
    // Kept text with its holes filled in: relationship ids as saved, the
    // picture's image and shape id, the current values of the cells.
    void write_kept__(const kept_xml_t& kept, const std::vector<kept_cell_anchor_t>* cells, int picture_id,
                      long shape_id) const;

private:
    // Child part ids and external relationship ids as read, mapped to the
    // ids they are saved under.
    std::string saved_id__(const std::string& read_id) const;
    // The anchor the picture was read from; null for one made otherwise.
    const drawing_anchor_t* read_picture__(int picture_id) const;
    // The saved image part showing the picture; null when none does.
    const image_part_t* image_part_of__(int picture_id) const;

    const drawings_part_t& part_;
    mutable xml::xml_writer* writer_ = nullptr;
    // Shape ids given so far, and the id each picture is written with.
    mutable std::map<int, long> shape_ids_;
    // The relationships that name no part, by the id read: the id saved.
    mutable std::map<std::string, std::string> saved_other_ids_;
};

}  // namespace kiv
