#include "dovan/core/components/src/worktable_comment.h"

#include "common/source/xml/sxml_parser.h"

namespace kiv {

worktable_comment_t::worktable_comment_t(xml_part_t& part) : component_base_t(part) {}

worktable_comment_t::~worktable_comment_t() = default;

xml::sxml::status_t worktable_comment_t::assign_node_(const xml::sxml::xml_node_t*) {
    return xml::sxml::status_t::skipped;
}

}  // namespace kiv
