// The content of a drawing part: the picture anchors read from the drawing
// XML, kept until each picture has been placed on the sheet.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dovan/core/components/src/component_base.h"
#include "dovan/core/components/src/part_readers.h"
#include "dovan/parts/subpart_container.h"
#include "mta/table/utils/drawing/image/table_image.h"

namespace kiv {

class image_part_t;
class worktable_t;

// XML kept as read, cut where the save puts in what it decides:
// pieces[0] holes[0] pieces[1] ... holes[n-1] pieces[n].
struct kept_xml_t {
    struct hole_t {
        enum kind_enum : int {
            relationship = 0,  // a relationship id, by the id as read
            picture_image = 1, // the relationship id of the picture's image
            shape_id = 2,      // the shape id the picture is written with
            marker = 3,        // a value of a from or to cell of a cell anchor
        };
        int kind = relationship;
        std::string rel_id;  // relationship: the id as read
        int anchor = 0;      // marker: the cell anchor it belongs to
        int field = 0;       // marker: from col, colOff, row, rowOff, then to's (0 to 7)
    };
    std::vector<std::string> pieces;
    std::vector<hole_t> holes;

    bool empty() const { return pieces.empty(); }
    // Whether a relationship hole names the id (as read).
    bool names(std::string_view id) const;
};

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
    // The picture's name and alternative text as the drawing gives them.
    std::string name;
    std::string descr;
    // The anchor's position among all anchors of the drawing; -1 unknown.
    int order = -1;

    // What the picture model does not hold, as read: the extent (cx, cy)
    // and the position (x, y) in EMU (-1 when not read), the picture
    // element (its link, cropping, transform, effects, extensions) and the
    // client data element; empty when not read.
    std::int64_t ext_cx = -1, ext_cy = -1, pos_x = -1, pos_y = -1;
    kept_xml_t picture;
    std::string client_data;
    // The picture's shape id as read; -1 when it has none.
    long shape_id = -1;
};

// A cell anchor inside a kept anchor (the anchor itself, or one in an
// alternate-content block), so that its cells follow row and column edits.
struct kept_cell_anchor_t {
    int kind = drawing_anchor_t::two_cell_anchor;  // one cell or two cells
    int edit_as = static_cast<int>(mta::image::edit_as_enum::twoCell);
    // From and (two cells) to; a one-cell anchor uses the from cell only.
    mta::image::two_cell_region_t region;
    // False when a cell value did not read as a number: the anchor stays.
    bool movable = true;
};

// An anchor the picture model does not hold (a chart, a shape, a connector,
// a group, a linked picture, an alternate-content block), kept as its XML
// text. The text is cut at each relationship id it names, so that the ids
// can follow the numbering the drawing's relationships get at save, and at
// the values of its cells, which follow row and column edits.
struct kept_anchor_t {
    int order = -1;
    kept_xml_t xml;
    std::vector<kept_cell_anchor_t> cells;
};

class drawings_t : public component_base_t {
public:
    using image_info = drawing_anchor_t;
    using anchor_map_t = drawing_anchor_map_t;

    explicit drawings_t(xml_part_t& part);
    ~drawings_t() override;

    // Hands every node to the drawing reader; on the first node a new empty
    // anchor map replaces the held one, the kept content is cleared and the
    // reader is made over them (the installed maker's, else the drawing
    // part's own reader). Status 2 when the maker makes none.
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

    // ---- what the drawing holds besides its pictures ----
    // Anchors kept as read, in the drawing's order.
    void add_kept_anchor(kept_anchor_t anchor) { kept_.push_back(std::move(anchor)); }
    const std::vector<kept_anchor_t>& get_kept_anchors() const { return kept_; }
    // Whether a kept anchor names the relationship id (as read).
    bool kept_anchors_refer_to(std::string_view id) const;
    // Rows or columns inserted (count lines at `at`) or deleted (`at` to
    // at + count - 1) on the sheet, across the band of columns (rows)
    // band_first..band_last: the cells of the kept anchors follow, as a
    // picture's would.
    void move_kept_anchors(bool rows, bool insert, int band_first, int band_last, int at, int count);
    // Shape ids (cNvPr ids) the kept anchors use; pictures take others.
    void add_kept_shape_id(long id) { kept_shape_ids_.insert(id); }
    const std::set<long>& get_kept_shape_ids() const { return kept_shape_ids_; }
    // The namespace declarations (and the list of ignorable prefixes) of the
    // drawing's root element as read: name and value.
    using attribute_list_t = std::vector<std::pair<std::string, std::string>>;
    void set_root_attributes(attribute_list_t attributes) { root_attributes_ = std::move(attributes); }
    const attribute_list_t& get_root_attributes() const { return root_attributes_; }
    // The relationships of the drawing that name no part, as read: targets
    // outside the package, and places inside the workbook ("#Sheet1!A1").
    void set_external_relationships(std::vector<relationship_t> items) { external_ = std::move(items); }
    const std::vector<relationship_t>& get_external_relationships() const { return external_; }
    // The position among the drawing's anchors of a picture placed from a
    // read anchor; -1 for a picture made otherwise.
    int picture_order(int picture_id) const;
    // The anchor a picture was placed from; null for a picture made otherwise.
    const drawing_anchor_t* read_picture(int picture_id) const;

private:
    // A picture has been placed from the anchor: it takes the anchor's name
    // and alternative text, and the anchor (moved in; the caller drops it) is
    // kept for what the picture model does not hold.
    void picture_placed__(worktable_t& worktable, int picture_id, drawing_anchor_t&& anchor);

    std::unique_ptr<anchor_map_t> anchors_;
    std::unique_ptr<part_reader_t> reader_;
    std::vector<kept_anchor_t> kept_;
    std::set<long> kept_shape_ids_;
    attribute_list_t root_attributes_;
    std::vector<relationship_t> external_;
    std::map<int, drawing_anchor_t> read_pictures_;
};

}  // namespace kiv
