// The content of a VML drawing part: the comment note shapes read from it.
#pragma once

#include <vector>

#include "dovan/core/components/src/component_base.h"

namespace kiv {

class vml_drawing_t : public component_base_t {
public:
    // One note shape: its parsed "v:shape" node and its 0-based row and column.
    struct shape_t {
        const xml::sxml::xml_node_t* node = nullptr;
        int row = 0;
        int col = 0;
    };

    explicit vml_drawing_t(xml_part_t& part);
    ~vml_drawing_t() override;

    // Nodes are not handled yet (status 2).
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;

    // The shapes in reading order.
    const std::vector<shape_t>& get_shapes() const { return shapes_; }

private:
    std::vector<shape_t> shapes_;
};

}  // namespace kiv
