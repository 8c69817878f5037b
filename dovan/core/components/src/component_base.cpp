/*
 * Lets a part's content read its part's raw bytes and passes updates to the child parts. seek_ and
 * read_ share one position, kept in the component rather than in the part, so code that uses both
 * must expect either to move it. The default virtuals do nothing, and subclasses override what
 * they need.
 */
#include "dovan/core/components/src/component_base.h"

#include <cstring>

#include "common/source/xml/sxml_parser.h"
#include "dovan/parts/part.h"

namespace kiv {

component_base_t::component_base_t(xml_part_t& part) : part_(part) {}

component_base_t::~component_base_t() = default;

void component_base_t::broadcast(context_t& context) const {
    // A child without a component is passed over. The default update does nothing, so the
    // broadcast goes deeper only where an override carries it on.
    for (const auto& child : *part_.get_child_parts())
        if (component_base_t* component = child->get_component()) component->update(context);
}

void component_base_t::update(context_t&) {}

void component_base_t::kept_relationship_ids(const std::function<void(std::string_view)>&) const {}

size_t component_base_t::read_content_(const xml::sxml::xml_node_t*, const char*, size_t) { return 0; }

xml_document_t* component_base_t::get_document_() const { return part_.get_document(); }

workbook_t* component_base_t::get_workbook_() const { return part_.get_workbook(); }

size_t component_base_t::read_(void* destination, size_t element_size, size_t count) {
    if (!destination || element_size == 0 || count == 0) return 0;
    const size_t size = part_.get_raw_size();
    if (!part_.has_raw_data() || read_position_ >= size) return 0;
    const size_t remaining = size - static_cast<size_t>(read_position_);
    size_t wanted = 0;
    // An overflowing product is cut to the remaining bytes, like one that is too large. With 10
    // bytes left, 3 elements of 4 bytes copy 10 bytes but answer 2.
    if (__builtin_mul_overflow(element_size, count, &wanted) || wanted > remaining) wanted = remaining;
    std::memcpy(destination, part_.get_raw_data() + read_position_, wanted);
    read_position_ += wanted;
    return wanted / element_size;
}

bool component_base_t::seek_(int64_t offset, int origin) {
    if (!part_.has_raw_data()) return false;
    switch (origin) {
        // No bounds are checked here; a position past the end shows up as 0 from read_.
        case 0: read_position_ = static_cast<uint64_t>(offset); return true;
        case 1: read_position_ += static_cast<uint64_t>(offset); return true;
        case 2: read_position_ = part_.get_raw_size() + static_cast<uint64_t>(offset); return true;
        default: return false;
    }
}

bool component_base_t::is_part_end_(const xml::sxml::xml_node_t* node) {
    return node && !node->parent && node->closed && node->type <= 1;
}

const xml::sxml::xml_node_t* component_base_t::top_node_below_root_(const xml::sxml::xml_node_t* node) {
    if (!node || !node->parent) return nullptr;
    if (node->top) return node->top;
    while (node->parent->parent) node = node->parent;
    return node;
}

}  // namespace kiv
