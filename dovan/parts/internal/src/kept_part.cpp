/*
 * Builds a kept part whose base gets the stored copy of the relationship type, not the caller's
 * view, which may end first.
 */
#include "dovan/parts/internal/src/kept_part.h"

namespace kiv {

kept_part_t::kept_part_t(xml_part_t* parent, std::string_view relationship_type, std::string_view entry_name)
    : detail::kept_part_texts_t(relationship_type),
      xml_part_t(parent, "", this->relationship_type.c_str(), nullptr, "", "", nullptr),
      entry_name_(entry_name) {}

kept_part_t::~kept_part_t() = default;

}  // namespace kiv
