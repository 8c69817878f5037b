#include "dovan/core/components/src/workbook.h"

#include "common/source/xml/sxml_parser.h"

namespace kiv {

workbook_t::workbook_t(xml_part_t& part) : component_base_t(part) {}

workbook_t::~workbook_t() = default;

xml::sxml::status_t workbook_t::assign_node_(const xml::sxml::xml_node_t*) {
    return xml::sxml::status_t::skipped;
}

bool workbook_t::after_loading__() { return true; }

}  // namespace kiv
