/*
 * Holds what was read from a drawing's XML and carries it over to the sheet. Nodes go through
 * assign_node_ to a reader made over a map of picture anchors, keyed by the id each image was read
 * under. As image parts come in, set_image or place_read_pictures turns their anchors into
 * pictures of the parent worktable and moves them to read_pictures_, keyed by picture id.
 * resolve_relationships has to follow the placing, because it drops the anchors still waiting.
 * join comes after that, since it does not take over waiting anchors.
 */
#include "dovan/core/components/src/drawings.h"

#include <algorithm>
#include <cstdint>

#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/internal/src/image_part.h"
#include "dovan/parts/part.h"
#include "dovan/xml/xl_xml/assignment/assign_for_drawings.h"
#include "dovan/xml/xl_xml/assignment/assign_for_worktable.h"

namespace kiv {

using xml::sxml::status_t;

drawings_t::drawings_t(xml_part_t& part) : component_base_t(part) {}

drawings_t::~drawings_t() = default;

status_t drawings_t::assign_node_(const xml::sxml::xml_node_t* node) {
    // A missing reader marks the start of a read, and only then is the state of the previous one
    // wiped. The map has to exist before the reader, which is handed a reference to it, and must
    // not be replaced while that reader is in use.
    if (!reader_) {
        anchors_ = std::make_unique<anchor_map_t>();
        kept_.clear();
        kept_shape_ids_.clear();
        root_attributes_.clear();
        external_.clear();
        read_pictures_.clear();
        // A maker installed (by a test) wins over the drawing reader.
        if (const auto make = get_part_reader_makers().drawings)
            reader_ = make(*this, *anchors_);
        else
            reader_ = std::make_unique<assign_for_drawings_t>(*this, *anchors_);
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
    // Null stands both for a drawing without a parent and for a parent whose component is missing
    // or is no worktable, as dynamic_cast turns null into null.
    return parent ? dynamic_cast<worktable_t*>(parent->get_component()) : nullptr;
}

}  // namespace

int drawings_t::set_image(image_part_t& image_part) {
    if (!anchors_) return 0;
    // The first anchor read for the image part.
    const auto found = anchors_->lower_bound(image_part.get_original_read_id());
    // lower_bound stops at the next greater id when the wanted one is absent: with rId1 and rId3
    // in the map, rId2 lands on rId3, so the key is compared too.
    if (found == anchors_->end() || found->first != image_part.get_original_read_id()) return 0;
    worktable_t* worktable = parent_worktable(get_part());
    if (!worktable) return 0;

    const img::image_bytes_t bytes = image_part.image_bytes();
    drawing_anchor_t& a = found->second;
    int id = 0;
    switch (a.kind) {
        case drawing_anchor_t::absolute_anchor:
            id = worktable->add_mem_absolute_image(bytes, a.absolute_region, &image_part);
            break;
        case drawing_anchor_t::one_cell_anchor:
            id = worktable->add_mem_image_with_one_cell(bytes, a.one_cell, &image_part);
            break;
        case drawing_anchor_t::two_cell_anchor:
            id = worktable->add_xml_mem_image_with_two_cells(edit_as_of(a.edit_as), bytes, a.two_cell);
            break;
        default: return 0;
    }
    // A refusal returns before the erase, so the anchor can be tried again. An answer of 0 goes on
    // to the erase with no picture recorded.
    if (id < 0) return id;
    // The image part names its pictures, so that removing one finds it.
    if (id > 0) {
        image_part.add_image_id(id);
        picture_placed__(*worktable, id, std::move(a));
    }
    anchors_->erase(found);
    // Without a reader, the next node given to assign_node_ begins a new read, which also clears
    // the kept anchors and the read pictures.
    if (anchors_->empty()) reader_.reset();
    return id;
}

int drawings_t::place_read_pictures(image_part_t& image_part) {
    worktable_t* worktable = parent_worktable(get_part());
    if (!anchors_ || !worktable) return 0;
    // The part's bytes as it holds them: packed ones are not inflated.
    const img::image_bytes_t bytes = image_part.image_bytes();
    const auto [first, last] = anchors_->equal_range(image_part.get_original_read_id());
    int placed = 0;
    for (auto it = first; it != last; ++it) {
        drawing_anchor_t& a = it->second;
        int id = 0;
        switch (a.kind) {
            case drawing_anchor_t::two_cell_anchor:
                if (bytes.size > UINT32_MAX) {  // no image file is that long
                    add_msg("Failed to load memory image.");
                    break;
                }
                id = worktable->add_mem_image_with_two_cells(edit_as_of(a.edit_as), bytes, a.two_cell, &image_part);
                break;
            case drawing_anchor_t::one_cell_anchor:
                id = worktable->add_mem_image_with_one_cell(bytes, a.one_cell, &image_part);
                break;
            case drawing_anchor_t::absolute_anchor:
                id = worktable->add_mem_absolute_image(bytes, a.absolute_region, &image_part);
                break;
            default: break;
        }
        if (id > 0) {
            picture_placed__(*worktable, id, std::move(a));
            ++placed;
        }
    }
    // Erased in one go after the loop, so the iterators stay valid inside it. Refused anchors go
    // as well, unlike in set_image, and the reader stays even when the map is now empty.
    anchors_->erase(first, last);
    return placed;
}

bool drawings_t::resolves(std::string_view id) const {
    if (get_part().get_child_read_id(std::string(id).c_str())) return true;
    return std::any_of(external_.begin(), external_.end(), [id](const relationship_t& item) { return item.id == id; });
}

void drawings_t::resolve_relationships() {
    const std::string part = part_label(get_part());
    const auto names_something = [this](std::string_view id) { return resolves(id); };
    // What is still in the map was not claimed by a placing call. Without a parent worktable the
    // anchors stay and no message is given for them.
    if (anchors_ && parent_worktable(get_part())) {
        // Pictures whose image part was not read.
        const auto& items = get_part().rels_items();
        for (const auto& [id, anchor] : *anchors_) {
            const std::string& named = id;
            const bool listed = std::any_of(items.begin(), items.end(),
                                            [&named](const relationship_t& item) { return item.id == named; });
            add_msg((part + ", element a:blip: the r:embed \"" + id + "\" " +
                     (listed ? "names an image that is not read" : "names no relationship of the drawing") +
                     "; the picture is left out.")
                        .c_str());
        }
        anchors_->clear();
    }
    reader_.reset();
    const auto tell_links = [&part](const std::vector<std::string>& ids, std::string_view object) {
        for (const std::string& id : ids)
            add_msg((part + ": a hyperlink of a " + std::string(object) + " names the relationship " + id +
                     ", which names nothing the package holds; the hyperlink is left out.")
                        .c_str());
    };
    std::vector<kept_anchor_t> kept;
    kept.reserve(kept_.size());
    for (kept_anchor_t& anchor : kept_) {
        // Optional elements are cut first, and names_only tests just the ids outside them, so a
        // dead hyperlink costs the link while a dead chart id costs the whole anchor. With pieces
        // A, B, C, D and holes begin, relationship, end, dropping the link leaves the single piece
        // AD and no holes.
        tell_links(anchor.xml.drop_optional(names_something), anchor.object);
        std::string missing;
        if (!anchor.xml.names_only(names_something, &missing)) {
            add_msg((part + ": a " + anchor.object + " names the relationship " + missing +
                     ", which names nothing the package holds; the " + anchor.object + " is left out.")
                        .c_str());
            continue;
        }
        kept.push_back(std::move(anchor));
    }
    kept_ = std::move(kept);
    // These pictures have already been placed, so only their optional elements can go; no picture
    // is removed here.
    for (auto& [id, anchor] : read_pictures_) tell_links(anchor.picture.drop_optional(names_something), "picture");
}

void drawings_t::join(drawings_t& other, const std::function<std::string(const std::string&)>& rename) {
    // The joining anchors come after every anchor of this drawing.
    int next = 0;
    // With orders 0, 1 and 4 here, next becomes 5, and the other drawing's orders 0 and 1 turn
    // into 5 and 6. An order of -1 does not raise next.
    for (const kept_anchor_t& anchor : kept_) next = std::max(next, anchor.order + 1);
    for (const auto& [id, anchor] : read_pictures_) next = std::max(next, anchor.order + 1);
    const auto rename_holes = [&rename](kept_xml_t& xml) {
        // The external relationships below go through the same renaming, so that holes and
        // relationships still match by id. Holes of the other kinds carry no read id and are left
        // alone.
        for (kept_xml_t::hole_t& hole : xml.holes)
            if (hole.kind == kept_xml_t::hole_t::relationship) hole.rel_id = rename(hole.rel_id);
    };
    for (kept_anchor_t& anchor : other.kept_) {
        anchor.order += next;
        rename_holes(anchor.xml);
        kept_.push_back(std::move(anchor));
    }
    for (auto& [id, anchor] : other.read_pictures_) {
        anchor.order += next;
        rename_holes(anchor.picture);
        read_pictures_.insert_or_assign(id, std::move(anchor));
    }
    kept_shape_ids_.insert(other.kept_shape_ids_.begin(), other.kept_shape_ids_.end());
    // Declarations of prefixes this drawing does not declare; kept anchors
    // carry their own, so a prefix declared otherwise here stays as it is.
    for (auto& [name, value] : other.root_attributes_) {
        const std::string& declared = name;
        const auto same = std::find_if(root_attributes_.begin(), root_attributes_.end(),
                                       [&declared](const auto& attribute) { return attribute.first == declared; });
        if (same == root_attributes_.end()) {
            root_attributes_.emplace_back(std::move(name), std::move(value));
        } else if (name.ends_with("Ignorable")) {
            // The ignorable prefixes of both.
            std::string list = same->second;
            // Spaces around both strings make the search match whole prefixes, so x1 is not taken
            // for a part of x14. Joining "a14 xr" to "x14 a14" gives "x14 a14 xr". Repeated spaces
            // yield empty prefixes, which are skipped, and the last prefix ends at the size of the
            // value.
            for (size_t at = 0; at < value.size();) {
                const size_t end = std::min(value.find(' ', at), value.size());
                const std::string prefix = value.substr(at, end - at);
                if (!prefix.empty() && (" " + list + " ").find(" " + prefix + " ") == std::string::npos)
                    list += (list.empty() ? "" : " ") + prefix;
                at = end + 1;
            }
            same->second = std::move(list);
        }
    }
    for (relationship_t item : other.external_) {
        item.id = rename(item.id);
        external_.push_back(std::move(item));
    }
    other.kept_.clear();
    other.read_pictures_.clear();
    other.kept_shape_ids_.clear();
    other.root_attributes_.clear();
    other.external_.clear();
}

bool kept_xml_t::names(std::string_view id) const {
    for (const hole_t& hole : holes)
        if (hole.kind == hole_t::relationship && hole.rel_id == id) return true;
    return false;
}

bool drawings_t::kept_anchors_refer_to(std::string_view id) const {
    for (const kept_anchor_t& anchor : kept_)
        if (anchor.xml.names(id)) return true;
    return false;
}

void drawings_t::move_kept_anchors(bool rows, bool insert, int band_first, int band_last, int at, int count) {
    using mta::image::table_image_t;
    if (count <= 0) return;
    for (kept_anchor_t& anchor : kept_) {
        for (kept_cell_anchor_t& cells : anchor.cells) {
            if (cells.kind == drawing_anchor_t::absolute_anchor) continue;  // placed by position alone
            // The cells move as a picture's of the same anchor would.
            table_image_t moved(0, nullptr, mta::image::table_image_purpose_enum::picture);
            const bool one_cell = cells.kind == drawing_anchor_t::one_cell_anchor;
            auto& r = cells.region;
            if (one_cell) {
                mta::image::one_cell_region_t region;
                region.row = r.from_row;
                region.col = r.from_col;
                region.row_offset = r.from_row_offset;
                region.col_offset = r.from_col_offset;
                moved.anchor_with_one_cell(region);
            } else {
                moved.anchor_with_two_cells(r, edit_as_of(cells.edit_as));
            }
            if (insert)
                moved.insert_lines(rows, band_first, band_last, at, count);
            else
                moved.delete_lines(rows, band_first, band_last, at, at + count - 1);
            if (one_cell) {
                const auto& m = moved.one_cell();
                r.from_row = m.row;
                r.from_col = m.col;
                r.from_row_offset = m.row_offset;
                r.from_col_offset = m.col_offset;
            } else {
                r = moved.two_cell();
            }
        }
    }
}

int drawings_t::picture_order(int picture_id) const {
    const auto found = read_pictures_.find(picture_id);
    return found == read_pictures_.end() ? -1 : found->second.order;
}

const drawing_anchor_t* drawings_t::read_picture(int picture_id) const {
    const auto found = read_pictures_.find(picture_id);
    // The pointer leads into the map and holds until a new read or a join into another drawing
    // removes the entry; adding other pictures does not disturb it, as std::map leaves its entries
    // in place.
    return found == read_pictures_.end() ? nullptr : &found->second;
}

void drawings_t::picture_placed__(worktable_t& worktable, int picture_id, drawing_anchor_t&& anchor) {
    // Name and text are set as a pair, so when only one was read the other is set to empty. The
    // manager's mutex covers both the lookup and the changes made through the pointer; a caller
    // must not hold it already, because std::mutex is not recursive.
    if (!anchor.name.empty() || !anchor.descr.empty()) {
        auto& images = worktable.get_image_manager();
        const std::lock_guard<std::mutex> lock(images.mutex());
        if (mta::image::table_image_t* picture = images.get_table_image_by_id(picture_id)) {
            picture->set_name(anchor.name);
            picture->set_descr(anchor.descr);
        }
    }
    // Comes last, because the move empties the anchor whose name and text are used above. The
    // anchor is recorded even when the manager finds no picture of that id.
    read_pictures_.insert_or_assign(picture_id, std::move(anchor));
}

}  // namespace kiv
