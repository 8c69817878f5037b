// The content of a table part: the name of the table definition it holds.
#pragma once

#include "dovan/core/components/src/component_base.h"

namespace kiv {

class table_definition_t : public component_base_t {
public:
    explicit table_definition_t(xml_part_t& part);
    ~table_definition_t() override;

    // Nodes are not handled yet (status 2).
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;
};

}  // namespace kiv
