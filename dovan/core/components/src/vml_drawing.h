// The content of a VML drawing part: the comment note shapes read from it.
#pragma once

#include <cstdint>
#include <vector>

#include "dovan/core/components/src/component_base.h"

namespace kiv {

class vml_drawing_t : public component_base_t {
public:
    // One note shape: its 0-based row and column. The parsed "v:shape" node
    // is released once read, so the record keeps no pointer to it (null).
    struct shape_t {
        const xml::sxml::xml_node_t* node = nullptr;
        int row = 0;
        int col = 0;
    };

    explicit vml_drawing_t(xml_part_t& part);
    ~vml_drawing_t() override;

    // A "v:shape" starts a pending shape; the integer texts of its "x:Row"
    // and "x:Column" complete it, and the record is appended once both are
    // read (row and column 0 included). Every node is consumed (status 1).
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;

    // The shapes in reading order.
    const std::vector<shape_t>& get_shapes() const { return shapes_; }
    // Appends a record (0-based row and column).
    void add_shape(int row, int col) { shapes_.push_back(shape_t{nullptr, row, col}); }

    // Moves or drops the records for an edit of (action, axis, index, count):
    // action 1 inserts count lines at index, 2 deletes index to index +
    // count - 1; axis 1 rows, 2 columns; index 1-based. A record on a deleted
    // line goes. 0, or -1 (no change) for another action or axis.
    int update_cell_comments(uint8_t action, uint8_t axis, int index, int count);

private:
    std::vector<shape_t> shapes_;
    bool pending_shape_ = false;
    int pending_row_ = -1;
    int pending_col_ = -1;
};

}  // namespace kiv
