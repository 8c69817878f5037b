#include "dovan/core/components/src/workbook_style.h"

#include "common/source/xml/sxml_parser.h"

namespace kiv {

workbook_style_t::workbook_style_t(xml_part_t& part) : component_base_t(part) {}

workbook_style_t::~workbook_style_t() = default;

xml::sxml::status_t workbook_style_t::assign_node_(const xml::sxml::xml_node_t*) {
    return xml::sxml::status_t::skipped;
}

}  // namespace kiv
