/*
 * Writes a sheet's drawing XML by merging the pictures in its image manager with anchors kept as
 * text from reading. output fills the writer, the saved relationship ids and the shape-id map,
 * which the const helpers share through mutable members, so it has to run before them.
 * write_drawing_info__ orders the items, gives each written picture a shape id and picks the
 * writer for its anchor type, which in turn calls write_image__. Kept text goes through
 * write_kept__, which puts current ids and positions into its holes. write_ext_target_rels writes
 * the relationships under the same saved ids.
 */
#include "dovan/xml/xl_xml/output/drawings_part_xml.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/drawings.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/xml/xl_xml/output/xml_output_helpers.h"

namespace kiv {

namespace {

using mta::image::edit_as_enum;
using mta::image::image_anchor_type_enum;
using mta::image::table_image_purpose_enum;

constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
constexpr std::string_view drawing_namespace = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
constexpr std::string_view main_namespace = "http://schemas.openxmlformats.org/drawingml/2006/main";
using mta::image::emu_per_pixel;

// One cell corner: 0-based cell and its offset (EMU); the element names
// take the prefix ("xdr:").
void write_marker(xml::xml_writer& w, std::string_view prefix, std::string_view name, int row, int col,
                  std::int64_t row_offset, std::int64_t col_offset) {
    // The full name is built once because the closing tag must repeat it exactly, prefix included.
    const std::string marker = std::string(prefix) + std::string(name);
    w.label(marker);
    w.close();
    const auto element = [&w, prefix](std::string_view tag, std::int64_t number) {
        const std::string full = std::string(prefix) + std::string(tag);
        w.label(full);
        w.close();
        w.value(std::to_string(number));
        w.close(full);
    };
    // The model counts cells from 1 and the file from 0, so column 3 is written as 2. The offsets
    // are already in EMU and pass unchanged. The four elements must keep this order, which the
    // drawing schema fixes.
    element("col", std::int64_t{col} - 1);
    element("colOff", col_offset);
    element("row", std::int64_t{row} - 1);
    element("rowOff", row_offset);
    w.close(marker);
}

// An element of two EMU attributes (a position or an extent).
void write_pair(xml::xml_writer& w, const std::string& name, const char* first, std::int64_t a, const char* second,
                std::int64_t b) {
    w.label(name);
    w.attr(first, std::to_string(a));
    w.attr(second, std::to_string(b));
    w.self_close();
}

// An extent in pixels; the EMU values read are written while the model
// holds the pixels they gave (no pixel holds a fraction of one).
void write_extent(xml::xml_writer& w, int width, int height, const drawing_anchor_t* read, int read_width,
                  int read_height) {
    // Both sizes must still match for either EMU value to be reused. If 100 by 50 pixels were read
    // and the width is now 120, the height is recomputed from its pixels too. A negative ext_cx or
    // ext_cy also rules out reuse.
    const bool as_read = read && read->ext_cx >= 0 && read->ext_cy >= 0 && width == read_width && height == read_height;
    w.label("xdr:ext");
    // The pixel count is widened before the multiplication, so a large size doesn't overflow int.
    w.attr("cx", std::to_string(as_read ? read->ext_cx : std::int64_t{width} * emu_per_pixel));
    w.attr("cy", std::to_string(as_read ? read->ext_cy : std::int64_t{height} * emu_per_pixel));
    w.self_close();
}

// Anchors need a clientData element, so an empty one is written when none was kept. Kept client
// data is a whole element already and goes out as raw text.
void write_client_data(xml::xml_writer& w, const drawing_anchor_t* read) {
    if (read && !read->client_data.empty()) {
        w.text(read->client_data);
        return;
    }
    w.label("xdr:clientData");
    w.self_close();
}

// May return null, which callers test before use.
const drawings_t* drawings_of(const drawings_part_t& part) { return part.get_drawings(); }

}  // namespace

void drawings_part_xml::output() const {
    writer_ = part_.get_xml_writer();
    if (!writer_) return;
    // Both maps are emptied so that a second output doesn't pick up ids from an earlier one.
    shape_ids_.clear();
    saved_other_ids_.clear();
    // Must be filled before any kept text is written, since saved_id__ looks up external ids here.
    // If an id occurs twice, emplace keeps the first entry.
    for (const auto& [item, id] : part_.saved_external_relationships()) saved_other_ids_.emplace(item.id, id);
    xml::xml_writer& w = *writer_;
    w.text(declaration);
    w.label("xdr:wsDr");
    // These two declarations are written unconditionally and skipped in the loop below, because a
    // repeated attribute would make the XML malformed.
    w.attr("xmlns:xdr", drawing_namespace);
    w.attr("xmlns:a", main_namespace);
    // The declarations the drawing was read with, for the anchors kept as read.
    if (const drawings_t* drawings = drawings_of(part_))
        for (const auto& [name, value] : drawings->get_root_attributes())
            if (name != "xmlns:xdr" && name != "xmlns:a") w.attr(name, value);
    w.close();
    write_drawing_info__();
    w.close("xdr:wsDr");
}

const image_part_t* drawings_part_xml::image_part_of__(int picture_id) const {
    // A part without a read id is not saved.
    const image_part_t* part = part_.picture_part(picture_id);
    // A null result makes write_drawing_info__ leave the picture out, so no anchor points at an
    // image that isn't saved.
    return part && part->get_read_id() ? part : nullptr;
}

// Looks among the child parts first and then among the external relationships; the result is empty
// when neither knows the id.
std::string drawings_part_xml::saved_id__(const std::string& read_id) const {
    // Anchors and links whose ids name nothing are not written (write_kept__).
    if (const char* id = part_.get_child_read_id(read_id.c_str())) return id;
    const auto found = saved_other_ids_.find(read_id);
    return found == saved_other_ids_.end() ? std::string() : found->second;
}

void drawings_part_xml::write_drawing_info__() const {
    const xml_part_t* parent = part_.get_parent();
    // When the parent's component isn't a worktable, no pictures are collected, but kept anchors
    // are still written.
    auto* worktable = parent ? dynamic_cast<worktable_t*>(parent->get_component()) : nullptr;
    const drawings_t* drawings = drawings_of(part_);

    // Pictures read from the drawing and kept anchors go back in the order
    // they were read; pictures made since follow, by id.
    using key_t = std::tuple<std::int64_t, std::int64_t>;
    // Exactly one of picture and kept is set, and the loops below use that to tell the two kinds
    // apart. Both are borrowed pointers into the drawing or the image manager.
    struct item_t {
        key_t key;
        const picture_t* picture;
        const kept_anchor_t* kept;
    };
    std::vector<item_t> items;
    std::set<long> kept_ids;
    if (drawings) {
        for (const kept_anchor_t& kept : drawings->get_kept_anchors())
            items.push_back({key_t{kept.order, 0}, nullptr, &kept});
        kept_ids = drawings->get_kept_shape_ids();
    }

    // Declared outside the block so that it is held until the function returns, because items
    // points into the image manager. std::mutex is not recursive, so nothing called below may lock
    // it again.
    std::unique_lock<std::mutex> lock;
    if (worktable) {
        auto& images = worktable->get_image_manager();
        lock = std::unique_lock<std::mutex>(images.mutex());
        const int table_id = worktable->get_table_id();
        for (const auto& picture : images) {
            const auto& image = picture.second;
            // Images with another purpose or belonging to another table are passed over.
            if (image.purpose() != table_image_purpose_enum::picture || image.table_id() != table_id) continue;
            const int order = drawings ? drawings->picture_order(picture.first) : -1;
            // With kept anchors at orders 0 and 2, a read picture at order 1 and new pictures 9
            // and 7, the sequence is 0, 1, 2, then 7 and 9. The maximum first component puts new
            // pictures behind all that were read.
            const key_t key = order >= 0 ? key_t{order, 0} : key_t{std::numeric_limits<std::int64_t>::max(), picture.first};
            items.push_back({key, &picture, nullptr});
        }
    }
    // On equal keys the stable sort leaves kept anchors ahead of pictures, as they were added
    // first.
    std::stable_sort(items.begin(), items.end(), [](const item_t& a, const item_t& b) { return a.key < b.key; });

    // Shape ids: a picture read from the drawing keeps its own, unless an
    // anchor written before has it; others take their picture id, unless
    // anything else has it; a taken id gives way to one past all others.
    std::set<long> taken = kept_ids;
    // Reserves the ids of all read pictures before any is handed out, so a new picture can't take
    // one that a later item owns.
    for (const item_t& item : items)
        if (const drawing_anchor_t* read = item.picture ? read_picture__(item.picture->first) : nullptr)
            if (read->shape_id > 0) taken.insert(read->shape_id);
    // taken holds every reserved id, while used holds those already given to a picture. A read
    // picture finds its own id in taken, so it has to be checked against used instead.
    std::set<long> used;
    for (const item_t& item : items) {
        if (item.kept) {
            // An anchor that names what the drawing no longer holds is not written.
            if (drawings && item.kept->xml.names_only([drawings](std::string_view id) { return drawings->resolves(id); }))
                write_kept_anchor__(*item.kept);
            continue;
        }
        const picture_t& picture = *item.picture;
        if (!image_part_of__(picture.first)) continue;  // nothing to show
        const drawing_anchor_t* read = read_picture__(picture.first);
        const bool own = read && read->shape_id > 0;
        // Say the kept ids are {3} and two pictures were both read with id 5. The first keeps 5;
        // the second finds it used and gets 6, one past the highest. A new picture with id 3 then
        // collides with the kept anchor and gets 7.
        long shape_id = own ? read->shape_id : picture.first;
        if (used.contains(shape_id) || (own ? kept_ids.contains(shape_id) : taken.contains(shape_id)))
            shape_id = std::max(taken.empty() ? 0 : *taken.rbegin(), used.empty() ? 0 : *used.rbegin()) + 1;
        taken.insert(shape_id);
        used.insert(shape_id);
        // Recorded before the anchor is written, because write_image__ looks the id up there.
        shape_ids_[picture.first] = shape_id;
        switch (picture.second.anchor_type()) {
            case image_anchor_type_enum::absolute: write_drawing_absolute_picture__(picture); break;
            case image_anchor_type_enum::one_cell: write_drawing_image_with_one_cell__(picture); break;
            case image_anchor_type_enum::two_cells: write_drawing_image_with_two_cells__(picture); break;
        }
    }
}

void drawings_part_xml::write_drawing_image_with_two_cells__(const picture_t& picture) const {
    xml::xml_writer& w = *writer_;
    const auto& image = picture.second;
    w.label("xdr:twoCellAnchor");
    // Without editAs the picture moves and resizes with its cells.
    if (image.edit_as() == edit_as_enum::absolute) w.attr("editAs", "absolute");
    if (image.edit_as() == edit_as_enum::oneCell) w.attr("editAs", "oneCell");
    w.close();
    const auto& r = image.two_cell();
    write_marker(w, "xdr:", "from", r.from_row, r.from_col, r.from_row_offset, r.from_col_offset);
    write_marker(w, "xdr:", "to", r.to_row, r.to_col, r.to_row_offset, r.to_col_offset);
    write_image__(picture);
    // Client data follows the picture element, as the schema orders an anchor's children.
    write_client_data(w, read_picture__(picture.first));
    w.close("xdr:twoCellAnchor");
}

void drawings_part_xml::write_drawing_image_with_one_cell__(const picture_t& picture) const {
    xml::xml_writer& w = *writer_;
    const auto& r = picture.second.one_cell();
    const drawing_anchor_t* read = read_picture__(picture.first);
    // A picture read with another kind of anchor has no matching one-cell size to compare with. It
    // is treated as new: the extent comes from pixels and the client data is empty.
    if (read && read->kind != drawing_anchor_t::one_cell_anchor) read = nullptr;
    w.label("xdr:oneCellAnchor");
    w.close();
    write_marker(w, "xdr:", "from", r.row, r.col, r.row_offset, r.col_offset);
    write_extent(w, r.width, r.height, read, read ? read->one_cell.width : 0, read ? read->one_cell.height : 0);
    write_image__(picture);
    write_client_data(w, read);
    w.close("xdr:oneCellAnchor");
}

void drawings_part_xml::write_drawing_absolute_picture__(const picture_t& picture) const {
    xml::xml_writer& w = *writer_;
    const auto& r = picture.second.absolute();
    const drawing_anchor_t* read = read_picture__(picture.first);
    // As with one-cell anchors, data read for another kind of anchor is ignored.
    if (read && read->kind != drawing_anchor_t::absolute_anchor) read = nullptr;
    // Position and extent are judged separately, so moving a picture leaves its exact size as
    // read, and resizing it leaves its exact position.
    const bool pos_as_read = read && read->pos_x >= 0 && read->pos_y >= 0 && read->absolute_region.x == r.x &&
                             read->absolute_region.y == r.y;
    w.label("xdr:absoluteAnchor");
    w.close();
    w.label("xdr:pos");
    w.attr("x", std::to_string(pos_as_read ? read->pos_x : std::int64_t{r.x} * emu_per_pixel));
    w.attr("y", std::to_string(pos_as_read ? read->pos_y : std::int64_t{r.y} * emu_per_pixel));
    w.self_close();
    write_extent(w, r.width, r.height, read, read ? read->absolute_region.width : 0,
                 read ? read->absolute_region.height : 0);
    write_image__(picture);
    write_client_data(w, read);
    w.close("xdr:absoluteAnchor");
}

void drawings_part_xml::write_image__(const picture_t& picture) const {
    xml::xml_writer& w = *writer_;
    const int id = picture.first;
    const auto& image = picture.second;
    // Falls back to the picture id if write_drawing_info__ gave none.
    const auto given = shape_ids_.find(id);
    const long shape_id = given == shape_ids_.end() ? id : given->second;
    if (const drawing_anchor_t* read = read_picture__(id); read && !read->picture.empty()) {
        // The picture element as read: its link, cropping, transform,
        // effects and extensions stay.
        write_kept__(read->picture, nullptr, id, shape_id);
        return;
    }

    w.label("xdr:pic");
    w.close();
    w.label("xdr:nvPicPr");
    w.close();
    w.label("xdr:cNvPr");
    w.attr("id", std::to_string(shape_id));
    // An unnamed picture gets a name from its id, such as "picture 7", since the name attribute is
    // required.
    w.attr("name", image.name().empty() ? "picture " + std::to_string(id) : image.name());
    if (!image.descr().empty()) w.attr("descr", image.descr());
    w.close();
    w.close("xdr:cNvPr");
    w.label("xdr:cNvPicPr");
    w.close();
    w.label("a:picLocks");
    w.attr("noChangeAspect", "1");
    w.self_close();
    w.close("xdr:cNvPicPr");
    w.close("xdr:nvPicPr");

    w.label("xdr:blipFill");
    w.close();
    w.label("a:blip");
    // The r prefix is declared on this element because the root declares only xdr and a by itself;
    // without it r:embed would be unbound.
    w.attr("xmlns:r", relationships_namespace);
    if (const image_part_t* part = image_part_of__(id)) w.attr("r:embed", part->get_read_id());
    w.self_close();
    // Stretching over an empty fillRect makes the image fill the whole shape.
    w.label("a:stretch");
    w.close();
    w.label("a:fillRect");
    w.self_close();
    w.close("a:stretch");
    w.close("xdr:blipFill");

    w.label("xdr:spPr");
    w.close();
    // A picture shape needs a geometry; a plain rectangle takes no adjustments, hence the empty
    // list.
    w.label("a:prstGeom");
    w.attr("prst", "rect");
    w.close();
    w.label("a:avLst");
    w.self_close();
    w.close("a:prstGeom");
    w.close("xdr:spPr");
    w.close("xdr:pic");
}

// A kept anchor supplies cell regions but no picture, so the picture and shape ids passed are zero
// placeholders.
void drawings_part_xml::write_kept_anchor__(const kept_anchor_t& anchor) const {
    write_kept__(anchor.xml, &anchor.cells, 0, 0);
}

void drawings_part_xml::write_kept__(const kept_xml_t& kept, const std::vector<kept_cell_anchor_t>* cells,
                                     int picture_id, long shape_id) const {
    using hole_t = kept_xml_t::hole_t;
    xml::xml_writer& w = *writer_;
    const drawings_t* drawings = drawings_of(part_);
    // Pieces and holes alternate: piece k is followed by hole k, and a last piece may have no
    // hole. Three pieces and two holes give piece 0, hole 0, piece 1, hole 1, piece 2.
    for (size_t k = 0; k < kept.pieces.size(); ++k) {
        w.text(kept.pieces[k]);
        if (k >= kept.holes.size()) continue;
        const hole_t& hole = kept.holes[k];
        if (hole.kind == hole_t::optional_begin) {
            // The element goes when an id in it names nothing.
            size_t end = k + 1;
            bool names = true;
            // depth finds the end that belongs to this begin, past any nested optional parts. An
            // unresolved id in a nested part drops the outer element too, and without a drawing no
            // id resolves.
            for (int depth = 1; end < kept.holes.size(); ++end) {
                const int kind = kept.holes[end].kind;
                depth += kind == hole_t::optional_begin ? 1 : kind == hole_t::optional_end ? -1 : 0;
                if (depth == 0) break;
                if (kind == hole_t::relationship && !(drawings && drawings->resolves(kept.holes[end].rel_id)))
                    names = false;
            }
            // With begin at hole 1, an unresolved id at hole 2 and end at hole 3, k becomes 3 and
            // the loop moves on to piece 4, so pieces 2 and 3 are dropped. If no matching end was
            // found, nothing is skipped.
            if (!names && end < kept.holes.size()) k = end;
            continue;
        }
        switch (hole.kind) {
            case hole_t::picture_image:
                if (const image_part_t* part = image_part_of__(picture_id)) w.value(part->get_read_id());
                break;
            case hole_t::shape_id: w.value(std::to_string(shape_id)); break;
            case hole_t::place: {
                // A negative anchor turns into a huge unsigned number, so this one comparison
                // rejects both ends of the range. Text kept for a picture comes with no cells and
                // writes nothing here.
                if (!cells || static_cast<size_t>(hole.anchor) >= cells->size()) break;
                const kept_cell_anchor_t& place = (*cells)[static_cast<size_t>(hole.anchor)];
                const auto& r = place.region;
                // field selects the element: 0 for from, 1 for to, 2 for pos, and other values for
                // ext. The prefix is the anchor's own, as its text may not use xdr.
                if (hole.field == 0)
                    write_marker(w, place.prefix, "from", r.from_row, r.from_col, r.from_row_offset, r.from_col_offset);
                else if (hole.field == 1)
                    write_marker(w, place.prefix, "to", r.to_row, r.to_col, r.to_row_offset, r.to_col_offset);
                else if (hole.field == 2)
                    write_pair(w, place.prefix + "pos", "x", place.pos_x, "y", place.pos_y);
                else
                    write_pair(w, place.prefix + "ext", "cx", place.ext_cx, "cy", place.ext_cy);
                break;
            }
            // Reached when the optional part was kept; the marker itself produces no text.
            case hole_t::optional_end: break;
            // Remaining kinds are relationship ids, replaced by the id they are saved under.
            default: w.value(saved_id__(hole.rel_id)); break;
        }
    }
}

const drawing_anchor_t* drawings_part_xml::read_picture__(int picture_id) const {
    const drawings_t* drawings = drawings_of(part_);
    return drawings ? drawings->read_picture(picture_id) : nullptr;
}

void drawings_part_xml::write_ext_target_rels(xml::xml_writer& w) const {
    // Walks the same list that output copies into saved_other_ids_, so the ids in the anchors
    // match those in the relationship file. It uses the writer passed in, not the drawing's.
    for (const auto& [item, id] : part_.saved_external_relationships()) {
        w.label("Relationship");
        w.attr("Id", id);
        w.attr("Type", item.type);
        w.attr("Target", item.target);
        if (!item.internal) w.attr("TargetMode", "External");
        w.self_close();
    }
}

}  // namespace kiv
