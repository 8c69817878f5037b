#include "dovan/core/components/src/shared_string_table.h"

#include "common/source/xml/sxml_parser.h"

namespace kiv {

shared_string_table_t::shared_string_table_t(xml_part_t& part) : component_base_t(part) {}

shared_string_table_t::~shared_string_table_t() = default;

xml::sxml::status_t shared_string_table_t::assign_node_(const xml::sxml::xml_node_t*) {
    return xml::sxml::status_t::skipped;
}

}  // namespace kiv
