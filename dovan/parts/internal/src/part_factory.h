// Makes the part object of a part type.
#pragma once

#include <memory>

namespace kiv {

class xml_part_t;

// A new object of the class of type id 1..77 under parent (not linked into the
// parent's container). Throws part_container_error for another id; a class
// constructor's exception passes on.
std::unique_ptr<xml_part_t> make_part(int type_id, xml_part_t* parent);

}  // namespace kiv
