// The content of a worksheet part: its worktables, views, print and page setup.
#pragma once

#include "dovan/core/components/src/component_base.h"

namespace kiv {

class worksheet_t : public component_base_t {
public:
    explicit worksheet_t(xml_part_t& part);
    ~worksheet_t() override;

    // Nodes are not handled yet (status 2).
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;
};

}  // namespace kiv
