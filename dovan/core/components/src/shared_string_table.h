// The content of the shared-strings part: the numbering between the part's
// string indexes and the process-wide string store.
#pragma once

#include "dovan/core/components/src/component_base.h"

namespace kiv {

class shared_string_table_t : public component_base_t {
public:
    explicit shared_string_table_t(xml_part_t& part);
    ~shared_string_table_t() override;

    // Nodes are not handled yet (status 2).
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;
};

}  // namespace kiv
