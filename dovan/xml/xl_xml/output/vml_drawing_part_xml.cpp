/*
 * Writes a sheet's legacy VML drawing: the shape layout, the shape types in use, the elements kept
 * from reading, and one box per cell note. `output` sets the writer, the comments and the next
 * shape number, which the two helpers then share, so they depend on it having run. A note with a
 * stored box is rebuilt from that box by `write_box__`; others get a standard box put together
 * from the constants below. Each note takes the next number, which keeps shape ids distinct.
 */
#include "dovan/xml/xl_xml/output/vml_drawing_part_xml.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <unordered_set>

#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/vml_drawing.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/xml/xl_xml/output/xml_output_helpers.h"
#include "mta/table/utils/comment/cell_comment.h"

namespace kiv {

namespace {

// `note_style` refers to this shape type by its id, so the two texts have to change together.
constexpr std::string_view note_shape_type_xml =
    "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\">"
    "<v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype>";

// Ends in the middle of the style value: `write_shape__` adds "visible" or "hidden", and
// `note_body` begins with the quote that closes it. The pieces form valid markup only in that
// order.
constexpr std::string_view note_style =
    " type=\"#_x0000_t202\" style='position:absolute; margin-left:1015.5pt;margin-top:9pt;width:96pt;"
    "height:63.5pt;z-index:1; visibility:";

constexpr std::string_view note_body =
    "' fillcolor=\"infoBackground [80]\" strokecolor=\"none [81]\" o:insetmode=\"auto\">"
    "<v:fill color2=\"infoBackground [80]\"/><v:shadow color=\"none [81]\" obscured=\"t\"/>"
    "<v:path o:connecttype=\"none\"/><v:textbox style='mso-direction-alt:auto'><div style='text-align:left'/>"
    "</v:textbox><x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/>";

// The first shape number of the first id block an idmap "data" list names
// (blocks of 1024 numbers; "2,3" names blocks 2 and 3); 1025 without one.
uint32_t first_block_id(std::string_view data) {
    while (!data.empty() && (data.front() == ' ' || data.front() == ',')) data.remove_prefix(1);
    // Stays 0 when the text does not begin with a number, which the check below turns into block
    // 1. For "2,3" parsing stops at the comma, so the block is 2 and the result 2 * 1024 + 1 =
    // 2049.
    uint32_t block = 0;
    const auto [end, ec] = std::from_chars(data.data(), data.data() + data.size(), block);
    (void)end;
    // The upper limit keeps the product within 32 bits: 4000000 * 1024 + 1 is 4096000001, below
    // 2^32.
    if (ec != std::errc() || block == 0 || block > 4000000) block = 1;
    return block * 1024 + 1;
}

}  // namespace

void vml_drawing_part_xml::output() const {
    writer_ = part_.get_xml_writer();
    const vml_drawing_t* drawing = part_.get_vml_drawing();
    if (!writer_ || !drawing) return;
    xml::xml_writer& w = *writer_;
    const xml_part_t* parent = part_.get_parent();
    const auto* table = parent ? dynamic_cast<const worktable_t*>(parent->get_component()) : nullptr;
    // Notes belong only to the part the sheet names as its notes drawing. For another drawing the
    // pointer is null, the list of notes stays empty, and only the kept elements are written.
    comments_ = table && table->get_notes_drawing_part__() == &part_ ? &table->get_comments() : nullptr;
    // Notes are numbered from the first id of the drawing's id block (1025
    // for block 1, the default; 2049 for a drawing read with block 2), past
    // every shape id of the kept elements.
    next_shape_ = std::max<uint64_t>(first_block_id(drawing->get_idmap_data()),
                                     uint64_t{drawing->get_max_kept_shape_number()} + 1);

    w.label("xml");
    w.attr("xmlns:v", vml_namespace);
    w.attr("xmlns:o", vml_office_namespace);
    w.attr("xmlns:x", vml_sheet_namespace);
    w.close();
    w.text("<o:shapelayout v:ext=\"edit\">");
    w.label("o:idmap");
    w.attr("v:ext", "edit");
    // An empty list is written as block 1, the same block `first_block_id` assumes, so the ids of
    // the notes fall into the block declared here.
    w.attr("data", drawing->get_idmap_data().empty() ? std::string_view("1") : drawing->get_idmap_data());
    w.self_close();
    w.text("</o:shapelayout>");
    const std::vector<coord_t> notes = comments_ ? sorted_comment_cells(*comments_) : std::vector<coord_t>();
    // The shape types the kept elements and the notes' own boxes refer to;
    // the notes' type when there are notes or a kept element uses it.
    std::unordered_set<std::string_view> used;
    // The set holds views, not copies, so the type names must stay alive until the shape types are
    // written.
    for (const vml_drawing_t::kept_t& kept : drawing->get_kept()) used.insert(kept.type);
    // `comments_` needs no check in here, since `notes` is empty when it is null.
    for (const coord_t& cell : notes)
        if (const mta::utils::note_box* box = comments_->box(cell.row, cell.col)) used.insert(box->type);
    if (!notes.empty() || used.count(note_shape_type_id)) w.text(note_shape_type_xml);
    // Types that nothing refers to are dropped. They come before the shapes that use them.
    for (const vml_drawing_t::shape_type_t& type : drawing->get_shape_types())
        if (used.count(type.id)) write_kept_xml(w, type.xml, part_, vml_root_bindings);
    for (const vml_drawing_t::kept_t& kept : drawing->get_kept()) write_kept_xml(w, kept.xml, part_, vml_root_bindings);
    // The comment cells count from 1, Row and Column in VML from 0: a note on B3 is (3, 2) here
    // and is written as row 2, column 1.
    for (const coord_t& cell : notes) write_shape__(cell.row - 1, cell.col - 1);
    w.text("</xml>");
}

// Rebuilds a stored note shape around its own name, attributes and children, while the comment
// decides id, visibility, anchor, row and column. `row` and `col` count from 0.
void vml_drawing_part_xml::write_box__(const mta::utils::note_box& box, int row, int col, bool visible,
                                       std::string_view anchor) const {
    xml::xml_writer& w = *writer_;
    const std::string id = "_x0000_s" + std::to_string(next_shape_++);
    w.label(box.name);
    w.attr("id", id);
    if (!box.spid_name.empty()) w.attr(box.spid_name, id);
    const std::string_view visibility = visible ? "visibility:visible" : "visibility:hidden";
    // The box's children and attributes name the drawing's relationships (a
    // picture that fills it): one the drawing lost goes with what names it.
    const bool loses = part_.loses_relationships();
    // The bindings are only needed to recognise relationship attributes, so they are gathered only
    // when the drawing has lost relationships.
    const std::vector<namespace_binding_t> scope = loses ? box.bindings() : std::vector<namespace_binding_t>();
    const relationship_attributes_t relationship_attributes(scope);
    const auto lost = [&](std::string_view name, std::string_view value) {
        return loses && relationship_attributes.names_relationship(name) && part_.lost_relationship(value);
    };
    const auto kept = [&](std::string_view xml) { write_kept_xml(w, xml, part_, scope); };
    for (const auto& [name, value] : box.attributes) {
        if (lost(name, value)) continue;
        if (name != "style") {
            w.attr(name, value);
            continue;
        }
        // Appended at the end because the last declaration of a property wins: "width:96pt"
        // becomes "width:96pt;visibility:hidden", and an earlier visibility is overridden.
        w.attr(name, value.empty() ? std::string(visibility) : value + ";" + std::string(visibility));
    }
    w.close();
    kept(box.before);
    w.label(box.client_data_name);
    for (const auto& [name, value] : box.client_data_attributes)
        if (!lost(name, value)) w.attr(name, value);
    w.close();
    // The children the comment decides take their own places, or those the
    // format gives them when the shape had none: the anchor after the move
    // and size settings, the visible mark after the column.
    const size_t colon = box.client_data_name.find(':');
    const std::string prefix = colon == std::string::npos ? std::string() : box.client_data_name.substr(0, colon + 1);
    const auto has = [&box](std::string_view local) {
        return std::any_of(box.client_data.begin(), box.client_data.end(),
                           [&](const auto& child) { return child.first == local; });
    };
    const auto element = [&](std::string_view local, std::string_view text) {
        w.label(prefix + std::string(local));
        if (text.empty()) {
            w.self_close();
            return;
        }
        w.close();
        w.value(text);
        w.close(prefix + std::string(local));
    };
    // Set only when the shape has no such child of its own. Otherwise the loop replaces the child
    // where it stands.
    bool insert_anchor = !anchor.empty() && !has("Anchor");
    bool insert_visible = visible && !has("Visible");
    std::unordered_set<std::string_view> given;  // each of the four once
    for (const auto& [local, xml] : box.client_data) {
        // With MoveWithCells, SizeWithCells and AutoFill as children, the anchor goes in just
        // before AutoFill.
        if (insert_anchor && local != "MoveWithCells" && local != "SizeWithCells") {
            element("Anchor", anchor);
            insert_anchor = false;
        }
        if (local == "Anchor" || local == "Row" || local == "Column" || local == "Visible") {
            // A repeated Anchor, Row, Column or Visible is dropped. The first is rewritten from
            // the comment, or left out if the comment has no anchor or is hidden.
            if (!given.insert(local).second) continue;
        } else {
            kept(xml);
            continue;
        }
        if (local == "Anchor" && !anchor.empty()) element("Anchor", anchor);
        if (local == "Row") element("Row", std::to_string(row));
        if (local == "Column") element("Column", std::to_string(col));
        // Runs after Column has been written, so an added mark lands right behind it.
        if ((local == "Visible" && visible) || (local == "Column" && insert_visible)) {
            element("Visible", {});
            insert_visible = false;
        }
    }
    // Reached when the loop found no place: no child besides the move and size settings for the
    // anchor, no Column for the visible mark.
    if (insert_anchor) element("Anchor", anchor);
    if (insert_visible) element("Visible", {});
    w.close(box.client_data_name);
    kept(box.after);
    w.close(box.name);
}

// Takes a cell counted from 0, as it is written to the file, and adds 1 for each lookup in the
// comments.
void vml_drawing_part_xml::write_shape__(int row, int col) const {
    xml::xml_writer& w = *writer_;
    const bool visible = comments_ && comments_->visible(row + 1, col + 1);
    const std::string_view anchor = comments_ ? comments_->anchor(row + 1, col + 1) : std::string_view();
    // A stored box takes precedence over the standard one, so a note keeps the look it was read
    // with.
    if (const mta::utils::note_box* box = comments_ ? comments_->box(row + 1, col + 1) : nullptr) {
        write_box__(*box, row, col, visible, anchor);
        return;
    }
    w.text("<v:shape id=\"_x0000_s");
    w.text(std::to_string(next_shape_++));
    w.text("\"");
    w.text(note_style);
    w.text(visible ? "visible" : "hidden");
    w.text(note_body);
    if (!anchor.empty()) {
        w.text("<x:Anchor>");
        // The anchor is data and goes through `value`, while the markup around it is written with
        // `text`.
        w.value(anchor);
        w.text("</x:Anchor>");
    }
    w.text("<x:AutoFill>False</x:AutoFill><x:Row>");
    w.text(std::to_string(row));
    w.text("</x:Row><x:Column>");
    w.text(std::to_string(col));
    w.text("</x:Column>");
    // Says the same as the visibility in the style above; both come from `visible`, so they cannot
    // disagree.
    if (visible) w.text("<x:Visible/>");
    w.text("</x:ClientData></v:shape>");
}

}  // namespace kiv
