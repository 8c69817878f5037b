// The content of a VML drawing part: the comment note shapes read from it and,
// kept as read, every other drawing element (form controls and their shape
// types), which the notes written afresh on saving must not lose.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dovan/core/components/src/component_base.h"

namespace kiv {

// The namespaces a VML drawing is written with, on its root.
inline constexpr std::string_view vml_namespace = "urn:schemas-microsoft-com:vml";
inline constexpr std::string_view vml_office_namespace = "urn:schemas-microsoft-com:office:office";
inline constexpr std::string_view vml_sheet_namespace = "urn:schemas-microsoft-com:office:excel";

class vml_drawing_t : public component_base_t {
public:
    // One note shape: its 0-based row and column, whether it is shown and
    // its anchor text as read (empty when it has none). The parsed shape is
    // released once read, so the record keeps no pointer to it (null).
    struct shape_t {
        const xml::sxml::xml_node_t* node = nullptr;
        int row = 0;
        int col = 0;
        bool visible = false;
        std::string anchor;
    };
    // A drawing element other than a note, as XML text, and the id of the
    // shape type it refers to ("#id" without the '#'; empty for none).
    struct kept_t {
        std::string xml;
        std::string type;
    };
    // A shape type other than the note type, by its id, as XML text.
    struct shape_type_t {
        std::string id;
        std::string xml;
    };

    explicit vml_drawing_t(xml_part_t& part);
    ~vml_drawing_t() override;

    // Each element below the root is read once its end tag arrives (the nodes
    // below it are held until then); names are matched without their prefix.
    // A "shape" whose ClientData has ObjectType "Note" and a Row and Column
    // becomes a note record; "shapelayout" gives the idmap data; a
    // "shapetype" other than _x0000_t202 and every other element are kept as
    // XML. Every node is consumed (status 1) but those held for their element.
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;

    // The note records in reading order.
    const std::vector<shape_t>& get_shapes() const { return shapes_; }
    // Appends a record (0-based row and column).
    void add_shape(int row, int col) { shapes_.push_back(shape_t{nullptr, row, col, false, {}}); }
    // The kept elements in reading order, and the kept shape types.
    const std::vector<kept_t>& get_kept() const { return kept_; }
    // The same for the edits that move the kept shapes with their cells.
    std::vector<kept_t>& get_kept() { return kept_; }
    const std::vector<shape_type_t>& get_shape_types() const { return shape_types_; }
    // The idmap "data" read; empty when none was read.
    const std::string& get_idmap_data() const { return idmap_data_; }
    // The largest number N of a shape id "_x0000_sN" a kept element uses; 0: none.
    uint32_t get_max_kept_shape_number() const { return max_kept_shape_number_; }
    // Whether a kept element refers to a relationship of the part (an image
    // by o:relid or r:id): its XML is then only right with the part's ids as read.
    bool refers_to_relationships() const { return refers_to_relationships_; }
    // Whether the sheet's notes are written here: true once a note was read
    // or when the part was made for the sheet's comments.
    bool holds_notes() const { return holds_notes_ || !shapes_.empty(); }
    void set_holds_notes(bool holds) { holds_notes_ = holds; }

    // Moves or drops the records for an edit of (action, axis, index, count):
    // action 1 inserts count lines at index, 2 deletes index to index +
    // count - 1; axis 1 rows, 2 columns; index 1-based. A record on a deleted
    // line goes. 0, or -1 (no change) for another action or axis.
    int update_cell_comments(uint8_t action, uint8_t axis, int index, int count);

private:
    // Reads a note shape into a record; false when the shape is no note.
    bool read_note__(const xml::sxml::xml_node_t* shape);
    // Keeps an element (not a note) as XML, noting the shape ids it uses.
    void keep__(const xml::sxml::xml_node_t* node, bool shape_type);

    std::vector<shape_t> shapes_;
    std::vector<kept_t> kept_;
    std::vector<shape_type_t> shape_types_;
    std::string idmap_data_;
    uint32_t max_kept_shape_number_ = 0;
    bool refers_to_relationships_ = false;
    bool holds_notes_ = false;
};

}  // namespace kiv
