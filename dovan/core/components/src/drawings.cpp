#include "dovan/core/components/src/drawings.h"

#include "common/source/xml/sxml_parser.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/internal/src/image_part.h"
#include "dovan/parts/part.h"

namespace kiv {

using xml::sxml::status_t;

drawings_t::drawings_t(xml_part_t& part) : component_base_t(part) {}

drawings_t::~drawings_t() = default;

status_t drawings_t::assign_node_(const xml::sxml::xml_node_t* node) {
    if (!reader_) {
        const auto make = get_part_reader_makers().drawings;
        if (!make) return status_t::skipped;
        anchors_ = std::make_unique<anchor_map_t>();
        reader_ = make(*this, *anchors_);
        if (!reader_) return status_t::skipped;
    }
    return reader_->assign_node(node);
}

int drawings_t::set_image(image_part_t& image_part, const char* bytes, uint32_t size) {
    if (!anchors_) return 0;
    const auto found = anchors_->find(image_part.get_original_read_id());
    if (found == anchors_->end()) return 0;
    xml_part_t* parent = get_part().get_parent();
    auto* worktable = parent ? dynamic_cast<worktable_t*>(parent->get_component()) : nullptr;
    if (!worktable) return 0;

    const drawing_anchor_t& a = found->second;
    int id = 0;
    switch (a.kind) {
        case drawing_anchor_t::absolute_anchor: {
            const auto& r = a.absolute_region;
            id = worktable->add_mem_absolute_image(bytes, size, r.x, r.y, r.width, r.height, r.scale, &image_part);
            break;
        }
        case drawing_anchor_t::one_cell_anchor: {
            const auto& r = a.one_cell;
            id = worktable->add_mem_image_with_one_cell(bytes, size, static_cast<int>(r.row), static_cast<int>(r.col),
                                                        r.width, r.height, r.scale, static_cast<int>(r.col_offset),
                                                        static_cast<int>(r.row_offset), &image_part);
            break;
        }
        case drawing_anchor_t::two_cell_anchor: {
            const auto& r = a.two_cell;
            id = worktable->add_xml_mem_image_with_two_cells(a.edit_as, bytes, size, r.from_row, r.from_col,
                                                             r.to_row, r.to_col, r.from_col_offset,
                                                             r.from_row_offset, r.to_col_offset, r.to_row_offset);
            break;
        }
        default: return 0;
    }
    if (id < 0) return id;
    anchors_->erase(found);
    if (anchors_->empty()) reader_.reset();
    return id;
}

}  // namespace kiv
