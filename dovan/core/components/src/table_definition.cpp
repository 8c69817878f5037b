#include "dovan/core/components/src/table_definition.h"

#include "common/source/xml/sxml_parser.h"

namespace kiv {

table_definition_t::table_definition_t(xml_part_t& part) : component_base_t(part) {}

table_definition_t::~table_definition_t() = default;

xml::sxml::status_t table_definition_t::assign_node_(const xml::sxml::xml_node_t*) {
    return xml::sxml::status_t::skipped;
}

}  // namespace kiv
