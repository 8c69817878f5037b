// The content of a drawing part: the picture anchors read from the drawing XML.
#pragma once

#include "dovan/core/components/src/component_base.h"

namespace kiv {

class drawings_t : public component_base_t {
public:
    explicit drawings_t(xml_part_t& part);
    ~drawings_t() override;

    // Nodes are not handled yet (status 2).
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;
};

}  // namespace kiv
