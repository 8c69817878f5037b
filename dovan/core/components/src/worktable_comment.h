// The content of a comments part; the comments themselves live in the worktable's comment store.
#pragma once

#include "dovan/core/components/src/component_base.h"

namespace kiv {

class worktable_comment_t : public component_base_t {
public:
    explicit worktable_comment_t(xml_part_t& part);
    ~worktable_comment_t() override;

    // Nodes are not handled yet (status 2).
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;
};

}  // namespace kiv
