// The content of a VML drawing part: the comment note shapes read from it and,
// kept as read, every other drawing element (form controls and their shape
// types), which the notes written afresh on saving must not lose.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dovan/core/components/src/component_base.h"
#include "dovan/parts/relationship_references.h"

namespace kiv {

namespace xml::sxml {
struct node_attr_t;
}  // namespace xml::sxml

namespace mta::utils {

// A note shape as read, but for what the writer gives from the comment: the
// shape's id, its place (Anchor), its cell (Row, Column) and whether it is
// shown (Visible, and the visibility of the style). Names are as read, with
// their prefixes.
struct note_box {
    using attributes_t = std::vector<std::pair<std::string, std::string>>;
    std::string name;  // the shape element ("v:shape")
    // The shape's attributes in document order but its ids (id and o:spid),
    // "style" without its visibility, then the declarations of the drawing's
    // root the shape uses and the writer does not make there.
    attributes_t attributes;
    std::string spid_name;  // the o:spid attribute's name as read; empty: none
    std::string type;       // the shape type it refers to, without the '#'
    std::string before;     // the shape's children before its ClientData, as XML
    std::string client_data_name;
    attributes_t client_data_attributes;
    // The ClientData's children in order, as (local name, XML); the four the
    // writer gives (Anchor, Row, Column, Visible) hold no XML, only their place.
    attributes_t client_data;
    std::string after;  // the shape's children after its ClientData, as XML

    // The prefixes bound where the box's children are written: those the
    // drawing's root binds, then the box's own declarations.
    std::vector<namespace_binding_t> bindings() const;
    // Calls `named` with each relationship id of its drawing the box names
    // (a picture that fills it), in its attributes and its children. The
    // box does not change once read: the ids are found once.
    void relationship_ids(const std::function<void(std::string_view id)>& named) const;

private:
    void find_relationship_ids__(const std::function<void(std::string_view id)>& named) const;
    mutable std::optional<std::vector<std::string>> relationship_ids_;
};

}  // namespace mta::utils

// The namespaces a VML drawing is written with, on its root.
inline constexpr std::string_view vml_namespace = "urn:schemas-microsoft-com:vml";
inline constexpr std::string_view vml_office_namespace = "urn:schemas-microsoft-com:office:office";
inline constexpr std::string_view vml_sheet_namespace = "urn:schemas-microsoft-com:office:excel";
// The id of the shape type of notes, which the writer gives a drawing with notes.
inline constexpr std::string_view note_shape_type_id = "_x0000_t202";
// The prefixes the writer binds on the drawing's root.
inline constexpr namespace_binding_t vml_root_bindings[] = {
    {"v", vml_namespace}, {"o", vml_office_namespace}, {"x", vml_sheet_namespace}};

class vml_drawing_t : public component_base_t {
public:
    // One note shape: its 0-based row and column, whether it is shown (it
    // has a Visible element: the visibility of its style does not count),
    // its anchor text as read (empty when it has none) and how its box is
    // drawn (null when it could not be kept). The parsed shape is released
    // once read, so the record keeps no pointer to it (null).
    struct shape_t {
        const xml::sxml::xml_node_t* node = nullptr;
        int row = 0;
        int col = 0;
        bool visible = false;
        std::string anchor;
        std::shared_ptr<const mta::utils::note_box> box;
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
    // The ids the kept elements and shape types name, and the boxes of the
    // notes written here (the parent worktable's, when the part holds its
    // notes): their pictures.
    void kept_relationship_ids(const std::function<void(std::string_view id)>& named) const override;

    // The note records in reading order.
    const std::vector<shape_t>& get_shapes() const { return shapes_; }
    // Appends a record (0-based row and column).
    void add_shape(int row, int col) { shapes_.push_back(shape_t{nullptr, row, col, false, {}, nullptr}); }
    // The kept elements in reading order, and the kept shape types.
    const std::vector<kept_t>& get_kept() const { return kept_; }
    // The same for the edits that move the kept shapes with their cells.
    std::vector<kept_t>& get_kept() { return kept_; }
    const std::vector<shape_type_t>& get_shape_types() const { return shape_types_; }
    // The idmap "data" read; empty when none was read.
    const std::string& get_idmap_data() const { return idmap_data_; }
    // The largest number N of a shape id "_x0000_sN" a kept element uses; 0: none.
    uint32_t get_max_kept_shape_number() const { return max_kept_shape_number_; }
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
    // The note's box, for the writer to draw it again; null when an element
    // of it nests too deep to be kept.
    std::shared_ptr<const mta::utils::note_box> read_box__(const xml::sxml::xml_node_t* shape,
                                                             const xml::sxml::xml_node_t* client_data) const;
    // The declarations of the drawing's root that the writer does not make
    // there and `node` does not make itself.
    static std::vector<const xml::sxml::node_attr_t*> root_declarations__(const xml::sxml::xml_node_t* node);
    // Keeps an element (not a note) as XML, noting the shape ids it uses.
    void keep__(const xml::sxml::xml_node_t* node, bool shape_type);

    std::vector<shape_t> shapes_;
    std::vector<kept_t> kept_;
    std::vector<shape_type_t> shape_types_;
    std::string idmap_data_;
    uint32_t max_kept_shape_number_ = 0;
    bool holds_notes_ = false;
};

}  // namespace kiv
