// The content of a pivot-table part: the pivot table's location; the rest of
// the part's XML is kept as its parse tree and written back.
#pragma once

#include "common/include/coord.h"
#include "dovan/core/components/src/component_base.h"

namespace kiv {

class pivot_table_t : public component_base_t {
public:
    // The location starts with both ends at row 0, column 0, marker set.
    explicit pivot_table_t(xml_part_t& part);
    ~pivot_table_t() override;

    // Nodes are not handled yet (status 2).
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;

    const range_t& get_location() const { return location_; }

private:
    range_t location_;
};

}  // namespace kiv
