/*
 * Backs image parts with a component that reports done for any XML node.
 */
#include "dovan/core/components/src/image.h"

#include "common/source/xml/sxml_parser.h"

namespace kiv {

image_t::image_t(xml_part_t& part) : component_base_t(part) {}

image_t::~image_t() = default;

// The pointer is never read, so null is accepted.
xml::sxml::status_t image_t::assign_node_(const xml::sxml::xml_node_t*) {
    return xml::sxml::status_t::done;
}

}  // namespace kiv
