#include "dovan/core/components/src/pivot_table.h"

#include "common/source/xml/sxml_parser.h"

namespace kiv {

pivot_table_t::pivot_table_t(xml_part_t& part) : component_base_t(part) {
    location_.first.marker = true;
    location_.last.marker = true;
}

pivot_table_t::~pivot_table_t() = default;

xml::sxml::status_t pivot_table_t::assign_node_(const xml::sxml::xml_node_t*) {
    return xml::sxml::status_t::skipped;
}

}  // namespace kiv
