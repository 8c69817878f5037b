// A worktable: the content of a worktable part and, in the same object, the
// cell table of its worksheet.
#pragma once

#include "dovan/core/components/src/component_base.h"
#include "mta/table/table.h"

namespace kiv {

class worktable_t : public component_base_t, public mta::Table {
public:
    // A cell table of 1,048,576 rows and 16,384 columns with an empty rectangle.
    explicit worktable_t(xml_part_t& part);
    ~worktable_t() override;

    // Nodes are not handled yet (status 2).
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;
};

}  // namespace kiv
