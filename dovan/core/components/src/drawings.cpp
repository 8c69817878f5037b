#include "dovan/core/components/src/drawings.h"

#include "common/source/xml/sxml_parser.h"

namespace kiv {

drawings_t::drawings_t(xml_part_t& part) : component_base_t(part) {}

drawings_t::~drawings_t() = default;

xml::sxml::status_t drawings_t::assign_node_(const xml::sxml::xml_node_t*) {
    return xml::sxml::status_t::skipped;
}

}  // namespace kiv
