#include "dovan/core/components/src/drawings.h"

#include <cstdint>

#include "common/include/errors.h"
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

namespace {

using mta::image::edit_as_enum;

// An editAs value as read; anything unknown is the drawing's default.
edit_as_enum edit_as_of(int value) {
    return value >= 0 && value <= 2 ? static_cast<edit_as_enum>(value) : edit_as_enum::twoCell;
}

worktable_t* parent_worktable(const xml_part_t& drawing) {
    xml_part_t* parent = drawing.get_parent();
    return parent ? dynamic_cast<worktable_t*>(parent->get_component()) : nullptr;
}

}  // namespace

int drawings_t::set_image(image_part_t& image_part, const char* bytes, uint32_t size) {
    if (!anchors_) return 0;
    // The first anchor read for the image part.
    const auto found = anchors_->lower_bound(image_part.get_original_read_id());
    if (found == anchors_->end() || found->first != image_part.get_original_read_id()) return 0;
    worktable_t* worktable = parent_worktable(get_part());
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
            id = worktable->add_mem_image_with_one_cell(bytes, size, r.row, r.col, r.width, r.height, r.scale,
                                                        static_cast<int>(r.col_offset),
                                                        static_cast<int>(r.row_offset), &image_part);
            break;
        }
        case drawing_anchor_t::two_cell_anchor: {
            const auto& r = a.two_cell;
            id = worktable->add_xml_mem_image_with_two_cells(edit_as_of(a.edit_as), bytes, size, r.from_row,
                                                             r.from_col, r.to_row, r.to_col, r.from_row_offset,
                                                             r.from_col_offset, r.to_row_offset, r.to_col_offset);
            break;
        }
        default: return 0;
    }
    if (id < 0) return id;
    // The image part names its pictures, so that removing one finds it.
    if (id > 0) image_part.add_image_id(id);
    anchors_->erase(found);
    if (anchors_->empty()) reader_.reset();
    return id;
}

int drawings_t::place_read_pictures(image_part_t& image_part) {
    worktable_t* worktable = parent_worktable(get_part());
    if (!anchors_ || !worktable) return 0;
    const char* bytes = image_part.get_raw_data();
    const uint64_t size = image_part.get_raw_size();
    const auto [first, last] = anchors_->equal_range(image_part.get_original_read_id());
    int placed = 0;
    for (auto it = first; it != last; ++it) {
        const drawing_anchor_t& a = it->second;
        int id = 0;
        switch (a.kind) {
            case drawing_anchor_t::two_cell_anchor: {
                const auto& r = a.two_cell;
                if (size > UINT32_MAX) {  // no image file is that long
                    add_msg("Failed to load memory image.");
                    break;
                }
                id = worktable->add_mem_image_with_two_cells(edit_as_of(a.edit_as), bytes, static_cast<uint32_t>(size),
                                                             r.from_row, r.from_col, r.to_row, r.to_col,
                                                             r.from_row_offset, r.from_col_offset, r.to_row_offset,
                                                             r.to_col_offset, &image_part);
                break;
            }
            case drawing_anchor_t::one_cell_anchor: {
                const auto& r = a.one_cell;
                id = worktable->add_mem_image_with_one_cell(bytes, size, r.row, r.col, r.width, r.height, r.scale,
                                                            static_cast<int>(r.col_offset),
                                                            static_cast<int>(r.row_offset), &image_part);
                break;
            }
            case drawing_anchor_t::absolute_anchor: {
                const auto& r = a.absolute_region;
                id = worktable->add_mem_absolute_image(bytes, size, r.x, r.y, r.width, r.height, r.scale,
                                                       &image_part);
                break;
            }
            default: break;
        }
        if (id > 0) ++placed;
    }
    anchors_->erase(first, last);
    return placed;
}

}  // namespace kiv
