// The content of a drawing part: the picture anchors read from the drawing
// XML, kept until each picture has been placed on the sheet.
#pragma once

#include <cstdint>
#include <functional>
#include <algorithm>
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
            place = 3,         // an element that places a kept anchor (field: 0 from, 1 to, 2 pos, 3 ext)
            // The text between an optional_begin and its optional_end is an
            // element that can go alone (a hyperlink of a shape or a
            // picture): it goes when a relationship it names names nothing.
            optional_begin = 4,
            optional_end = 5,
        };
        int kind = relationship;
        std::string rel_id;  // relationship: the id as read
        int anchor = 0;      // place: the anchor it belongs to
        int field = 0;       // place: the element
    };
    std::vector<std::string> pieces;
    std::vector<hole_t> holes;

    bool empty() const { return pieces.empty(); }
    // Whether a relationship hole names the id (as read).
    bool names(std::string_view id) const;
    // Takes out the optional elements that name a relationship id for which
    // `names_something` is false; answers the ids they named, each once.
    template <typename Pred>
    std::vector<std::string> drop_optional(Pred names_something);
    // Whether every relationship hole outside the optional elements names
    // an id for which `names_something` is true; `missing` (when not null)
    // gets the first that does not.
    template <typename Pred>
    bool names_only(Pred names_something, std::string* missing = nullptr) const;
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

// The place of an anchor inside a kept anchor (the anchor itself, or one in
// an alternate-content block), as read and made sound: its from and to
// cells, which follow row and column edits, and its position and extent.
// The elements that place it are written from here.
struct kept_cell_anchor_t {
    int kind = drawing_anchor_t::two_cell_anchor;  // absolute, one cell or two cells
    int edit_as = static_cast<int>(mta::image::edit_as_enum::twoCell);
    // From and (two cells) to; a one-cell anchor uses the from cell only.
    mta::image::two_cell_region_t region;
    // Position (absolute) and extent (absolute, one cell), in EMU.
    std::int64_t pos_x = 0, pos_y = 0, ext_cx = 0, ext_cy = 0;
    // The anchor's namespace prefix with its colon ("xdr:"; empty for the
    // default namespace), which the elements written take.
    std::string prefix;
};

// An anchor the picture model does not hold (a chart, a shape, a connector,
// a group, a linked picture, an alternate-content block), kept as its XML
// text. The text is cut at each relationship id it names, so that the ids
// can follow the numbering the drawing's relationships get at save, and at
// the values of its cells, which follow row and column edits.
struct kept_anchor_t {
    int order = -1;
    // What it shows, as messages name it ("chart", "shape").
    std::string object;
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
    int set_image(image_part_t& image_part);

    // Places every anchor read under the image part's read id on the
    // worktable of the drawing part's parent, with the part's bytes (shared
    // as the part holds them, packed ones left packed), and
    // drops those anchors (also those of an unknown kind, which place
    // nothing). Without a parent worktable every anchor stays. Answers the
    // number of pictures placed; the worktable's refusals leave their message.
    int place_read_pictures(image_part_t& image_part);

    // Once the drawing's children are read: what names a relationship that
    // names nothing read (a missing part, one left out, an id the drawing
    // does not list) is left out with a message: a picture whose image was
    // not read, a kept anchor (a chart whose part is gone), a hyperlink of a
    // shape or a picture (the element alone). The reader goes.
    void resolve_relationships();
    // Whether the id (as read) names a child part read or an external
    // relationship of the drawing: the one test of what a saved id names.
    bool resolves(std::string_view id) const;

    // Takes in what another drawing of the same sheet read (after the
    // children of its part have been read and its relationships resolved):
    // its anchors and pictures follow this drawing's, with every
    // relationship id renamed by `rename`, and its declarations and external
    // relationships join this drawing's. The other is left empty.
    void join(drawings_t& other, const std::function<std::string(const std::string&)>& rename);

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

template <typename Pred>
std::vector<std::string> kept_xml_t::drop_optional(Pred names_something) {
    std::vector<std::string> dropped;
    if (holes.empty()) return dropped;
    std::vector<std::string> kept_pieces{pieces.empty() ? std::string() : pieces.front()};
    std::vector<hole_t> kept_holes;
    size_t k = 0;
    while (k < holes.size()) {
        if (holes[k].kind == hole_t::optional_begin) {
            // The element runs to its end mark; it goes when an id in it names nothing.
            size_t end = k + 1;
            int depth = 1;
            bool keep = true;
            std::vector<std::string> ids;
            for (; end < holes.size(); ++end) {
                depth += holes[end].kind == hole_t::optional_begin ? 1 : holes[end].kind == hole_t::optional_end ? -1 : 0;
                if (depth == 0) break;
                if (holes[end].kind == hole_t::relationship && !names_something(holes[end].rel_id)) {
                    keep = false;
                    ids.push_back(holes[end].rel_id);
                }
            }
            if (!keep && end < holes.size()) {
                for (std::string& id : ids)
                    if (std::find(dropped.begin(), dropped.end(), id) == dropped.end()) dropped.push_back(std::move(id));
                kept_pieces.back() += pieces[end + 1];
                k = end + 1;
                continue;
            }
        }
        kept_holes.push_back(std::move(holes[k]));
        kept_pieces.push_back(std::move(pieces[k + 1]));
        ++k;
    }
    pieces = std::move(kept_pieces);
    holes = std::move(kept_holes);
    return dropped;
}

template <typename Pred>
bool kept_xml_t::names_only(Pred names_something, std::string* missing) const {
    int depth = 0;
    for (const hole_t& hole : holes) {
        depth += hole.kind == hole_t::optional_begin ? 1 : hole.kind == hole_t::optional_end ? -1 : 0;
        if (depth == 0 && hole.kind == hole_t::relationship && !names_something(hole.rel_id)) {
            if (missing) *missing = hole.rel_id;
            return false;
        }
    }
    return true;
}

}  // namespace kiv
