#include "dovan/core/components/src/worktable.h"

#include "common/source/xml/sxml_parser.h"

namespace kiv {

worktable_t::worktable_t(xml_part_t& part)
    : component_base_t(part), mta::Table(Rect<long long>{}, max_rows, max_cols) {}

worktable_t::~worktable_t() = default;

xml::sxml::status_t worktable_t::assign_node_(const xml::sxml::xml_node_t*) {
    return xml::sxml::status_t::skipped;
}

}  // namespace kiv
