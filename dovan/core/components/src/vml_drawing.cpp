#include "dovan/core/components/src/vml_drawing.h"

#include "common/source/xml/sxml_parser.h"

namespace kiv {

vml_drawing_t::vml_drawing_t(xml_part_t& part) : component_base_t(part) {}

vml_drawing_t::~vml_drawing_t() = default;

xml::sxml::status_t vml_drawing_t::assign_node_(const xml::sxml::xml_node_t*) {
    return xml::sxml::status_t::skipped;
}

}  // namespace kiv
