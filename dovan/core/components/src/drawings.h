// The content of a drawing part: the picture anchors read from the drawing
// XML, kept until each picture has been placed on the sheet.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "dovan/core/components/src/component_base.h"
#include "dovan/core/components/src/part_readers.h"
#include "mta/table/utils/drawing/image/table_image.h"

namespace kiv {

class image_part_t;

// One picture anchor of a drawing, in the picture manager's region types.
// Only the region named by the kind is meaningful. Rows and columns are
// 1-based, extents and positions in pixels, offsets in EMU.
struct drawing_anchor_t {
    enum kind_enum : int { absolute_anchor = 0, one_cell_anchor = 1, two_cell_anchor = 2 };

    int kind = two_cell_anchor;
    // An mta::image::edit_as_enum value; the drawing's default is twoCell.
    int edit_as = static_cast<int>(mta::image::edit_as_enum::twoCell);
    mta::image::two_cell_region_t two_cell;
    mta::image::one_cell_region_t one_cell;
    mta::image::absolute_region_t absolute_region;
};

class drawings_t : public component_base_t {
public:
    using image_info = drawing_anchor_t;
    using anchor_map_t = drawing_anchor_map_t;

    explicit drawings_t(xml_part_t& part);
    ~drawings_t() override;

    // Hands every node to the drawing reader; on the first node a new empty
    // anchor map replaces the held one and the reader is made over it.
    // Status 2 without a reader.
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;

    // Places the picture whose anchor was read under the image part's read
    // id on the worktable of the drawing part's parent. Answers the picture
    // id, 0 when no anchor (or no worktable) fits, or the worktable's
    // negative refusal (the anchor is then kept). A placed anchor is erased
    // and its picture id joins the image part's ids; the reader goes with
    // the last anchor.
    int set_image(image_part_t& image_part, const char* bytes, uint32_t size);

    // Places every anchor read under the image part's read id on the
    // worktable of the drawing part's parent, with the part's bytes, and
    // drops those anchors (also those of an unknown kind, which place
    // nothing). Without a parent worktable every anchor stays. Answers the
    // number of pictures placed; the worktable's refusals leave their message.
    int place_read_pictures(image_part_t& image_part);

    // The anchors not yet placed; null before the first node.
    anchor_map_t* get_anchors() const { return anchors_.get(); }

private:
    std::unique_ptr<anchor_map_t> anchors_;
    std::unique_ptr<part_reader_t> reader_;
};

}  // namespace kiv
