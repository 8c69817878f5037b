// The content of an image part: an image part has no XML, its bytes are the part's raw bytes.
#pragma once

#include "dovan/core/components/src/component_base.h"

namespace kiv {

class image_t : public component_base_t {
public:
    explicit image_t(xml_part_t& part);
    ~image_t() override;

    // Every node is consumed and nothing is kept.
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;
};

}  // namespace kiv
