// The content of the styles part: the style sheet read from it until a sheet takes it.
#pragma once

#include "dovan/core/components/src/component_base.h"

namespace kiv {

class workbook_style_t : public component_base_t {
public:
    explicit workbook_style_t(xml_part_t& part);
    ~workbook_style_t() override;

    // Nodes are not handled yet (status 2).
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;
};

}  // namespace kiv
