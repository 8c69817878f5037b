// The relationship ids that the XML the components keep as read names: the
// saver keeps them as they are, and numbers the relationships the model
// makes around them (xml_part_t::generate_child_read_id).
#include <string_view>

#include "dovan/core/components/src/vml_drawing.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/parts/relationship_references.h"
#include "dovan/xml/xl_xml/output/xml_output_helpers.h"
#include "mta/table/utils/comment/cell_comment.h"

namespace kiv {

// Covers the kept elements, the extension lists of conditional formatting rules and that of the
// ignored errors. Repeated ids are not filtered out, so `named` may receive one more than once.
void worktable_t::kept_relationship_ids(const std::function<void(std::string_view)>& named) const {
    // The root's bindings go along because a fragment may use namespace prefixes that only the
    // root element declares.
    for (const auto& [element, xml] : data_.kept_elements) for_each_relationship_reference(xml, worksheet_root_bindings, named);
    for (const conditional_formatting& format : data_.conditional_formats)
        for (const cf_rule& rule : format.rules)
            if (!rule.ext_lst.empty()) for_each_relationship_reference(rule.ext_lst, worksheet_root_bindings, named);
    if (data_.ignored_errors && !data_.ignored_errors->ext_xml.empty())
        for_each_relationship_reference(data_.ignored_errors->ext_xml, worksheet_root_bindings, named);
}

void worksheet_t::kept_relationship_ids(const std::function<void(std::string_view)>& named) const {
    if (!data_.custom_views_xml.empty())
        for_each_relationship_reference(data_.custom_views_xml, worksheet_root_bindings, named);
    // The worktables are included, so a caller asking the worksheet need not ask them as well.
    for (const auto& [rid, table] : worktables_) table->kept_relationship_ids(named);
}

void workbook_t::kept_relationship_ids(const std::function<void(std::string_view)>& named) const {
    for (const auto& [element, xml] : data_.kept_elements) for_each_relationship_reference(xml, workbook_root_bindings, named);
}

// Reports the ids in the drawing's own kept XML and shape types, then, for a notes drawing, those
// in the boxes of the cell comments.
void vml_drawing_t::kept_relationship_ids(const std::function<void(std::string_view)>& named) const {
    for (const kept_t& kept : kept_) for_each_relationship_reference(kept.xml, vml_root_bindings, named);
    for (const shape_type_t& type : shape_types_) for_each_relationship_reference(type.xml, vml_root_bindings, named);
    const xml_part_t* parent = get_part().get_parent();
    const auto* table = parent ? dynamic_cast<const worktable_t*>(parent->get_component()) : nullptr;
    // The comments belong to the worktable, not to this drawing. Without the comparison, another
    // VML drawing under the same worktable would report the note boxes' ids as its own.
    if (!table || table->get_notes_drawing_part__() != &get_part()) return;
    // A comment may have no box, in which case it adds no ids.
    const mta::utils::cell_comment& comments = table->get_comments();
    for (const coord_t& cell : comments.get_comment_coords())
        if (const mta::utils::note_box* box = comments.box(cell.row, cell.col)) box->relationship_ids(named);
}

}  // namespace kiv
