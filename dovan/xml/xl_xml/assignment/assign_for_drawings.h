// The reader of a drawing part: every anchor holding an embedded picture
// becomes an anchor record, keyed by the relationship id of its image, that
// the drawing component places on the sheet once the image part is read.
// Every other anchor (charts, shapes, connectors, groups, linked pictures,
// alternate-content blocks) is kept as its XML text, and so are the root's
// namespace declarations and the drawing's external relationships, so that
// the drawing is written back with all it held. Element and attribute names
// are matched without their namespace prefix.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/drawings.h"
#include "dovan/core/components/src/part_readers.h"
#include "dovan/xml/xl_xml/assignment/shared_xml_assignment.h"

namespace kiv {

// The whole text as a decimal number of T: white space (" \t\n\v\f\r") at
// both ends is skipped, then one leading "+"; a leading "-" is allowed. False
// for an empty or blank text, a lone "+", anything that is not a complete
// decimal integer, and a value outside T; the out value is then untouched.
template <typename T>
bool string_to_number(std::string_view text, T& out);

extern template bool string_to_number<int>(std::string_view, int&);
extern template bool string_to_number<long>(std::string_view, long&);
extern template bool string_to_number<long long>(std::string_view, long long&);

class assign_for_drawings_t final : public shared_xml_assignment {
public:
    using anchor_map_t = drawing_anchor_map_t;

    // Fills `anchors` and the kept content of `drawings` (neither owned).
    assign_for_drawings_t(drawings_t& drawings, anchor_map_t& anchors);
    ~assign_for_drawings_t() override;

protected:
    // The reading of every node, which the entry (assign_node) calls.
    // Every node of the part. Nodes inside an anchor stay in the parse tree
    // until the anchor closes; the anchor is then stored (a picture) or kept
    // as text, and released. A picture whose blip names no image of the
    // drawing is left out with a message.
    status_t assign_node__(const xml_node_t* node) override;

public:
    // An anchor opens: its kind (and for two cells the editAs mode).
    status_t assign_twoCellAnchor(const xml_node_t* node);
    status_t assign_oneCellAnchor(const xml_node_t* node);
    status_t assign_absoluteAnchor(const xml_node_t* node);
    // A node inside the picture element of an anchor (the element included).
    status_t assign_pic(const xml_node_t* node);

protected:
    // The drawing part's entry name, which messages start with.
    std::string part_name__() const override;

private:
    // `left_out`: a picture anchor whose image cannot be named, dropped when it closes.
    enum class anchor_kind { none, picture_anchor, other, left_out };

    void reset__();
    void read_root__(const xml_node_t* root);
    status_t open_anchor__(const xml_node_t* anchor);
    status_t close_anchor__(const xml_node_t* anchor);
    // The place of an anchor whose subtree is read (its from and to cells,
    // its position and extent, as `place.kind` has them), made sound: a
    // value that is no number reads as 0, one outside the sheet or the
    // drawing as the nearest one within, a missing value as 0, a missing
    // from or to as the other corner (both: the cell A1), a missing
    // position as 0, 0 and a missing extent as none; each is told, naming
    // the kind of object the anchor shows.
    void read_place__(const xml_node_t* anchor, kept_cell_anchor_t& place) const;
    // The anchor's subtree as text, cut at the relationship ids it names and
    // at the elements that place it.
    void keep_anchor__(const xml_node_t* anchor);
    // The subtree of `top` as text, cut at the relationship ids it names;
    // with `picture`, also at the picture's image and shape id. `places`
    // (when not null) gets the places of the anchors of the subtree, whose
    // placing elements are cut out and written from them.
    kept_xml_t keep__(const xml_node_t* top, bool picture, std::vector<kept_cell_anchor_t>* places);

    drawings_t& drawings_;
    anchor_map_t& anchors_;
    drawing_anchor_t working_;
    std::string working_id_;
    bool picture_seen_ = false;
    anchor_kind kind_ = anchor_kind::none;
    // The anchor's child being read (depth 3), and its local name.
    const xml_node_t* child_ = nullptr;
    std::string child_name_;
    int next_order_ = 0;
    // The root's namespace declarations: prefix ("" for the default) and URI.
    std::vector<std::pair<std::string, std::string>> root_namespaces_;
    drawings_t::attribute_list_t root_declarations_;
    // The text keep__ writes, and its writer.
    std::string keep_buffer_;
    xml::xml_writer keep_writer_{[this](const char* text, uint32_t length) { keep_buffer_.append(text, length); }};
};

}  // namespace kiv
