#include "dovan/core/components/src/worksheet.h"

#include "common/source/xml/sxml_parser.h"

namespace kiv {

worksheet_t::worksheet_t(xml_part_t& part) : component_base_t(part) {}

worksheet_t::~worksheet_t() = default;

xml::sxml::status_t worksheet_t::assign_node_(const xml::sxml::xml_node_t*) {
    return xml::sxml::status_t::skipped;
}

}  // namespace kiv
