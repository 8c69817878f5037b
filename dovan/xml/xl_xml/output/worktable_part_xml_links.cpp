// The grid writer's elements around the cells: merged areas, hyperlinks,
// protection, protected ranges, part references and kept elements.
#include <array>
#include <cstring>
#include <string>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/core/components/src/worktable_data.h"
#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/parts/relationship_references.h"
#include "dovan/xml/xl_xml/enums/sheet_enums.h"
#include "dovan/xml/xl_xml/output/worktable_part_xml.h"
#include "dovan/xml/xl_xml/output/xml_output_helpers.h"
#include "mta/formula/parser/cell_address.h"

namespace kiv {

namespace {

constexpr std::string_view vml_drawing_type =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";

// The first child of the part of the type (or, for a null type, of the
// relationship type) that has a relationship id.
const xml_part_t* child_of(const xml_part_t& part, int type, std::string_view relationship) {
    for (const auto& child : *part.get_child_parts()) {
        const bool match = type ? child->get_type_id() == type
                                : child->relationship_type_constant() &&
                                      relationship == child->relationship_type_constant();
        if (match && child->get_read_id()) return child.get();
    }
    return nullptr;
}

void write_reference(xml::xml_writer& w, std::string_view element, const xml_part_t* child) {
    if (!child) return;
    w.label(element);
    w.attr("r:id", child->get_read_id());
    w.self_close();
}

// The first relationship id the kept text names; empty when none.
std::string first_named_id(std::string_view text) {
    std::string first;
    for_each_relationship_reference(text, worksheet_root_bindings, [&first](std::string_view id) {
        if (first.empty()) first = id;
    });
    return first;
}

// The algorithm name as the protection elements spell it; empty for none.
std::string_view hash_algorithm_name(int algorithm) {
    if (algorithm <= 0 || static_cast<size_t>(algorithm) > mta::HASH_ALGORITHM_NAME_ARRAY.size()) return {};
    const compiler_string& name = mta::HASH_ALGORITHM_NAME_ARRAY[static_cast<size_t>(algorithm) - 1];
    return {name.ptr, static_cast<size_t>(name.len)};
}

}  // namespace

void worktable_part_xml::write_mergeCells__() const {
    const std::vector<range_t> areas = table_->get_merge_cell_manager().get_merge_cells();
    if (areas.empty()) return;
    xml::xml_writer& w = *writer_;
    w.label("mergeCells");
    w.attr("count", std::to_string(areas.size()));
    w.close();
    for (const range_t& area : areas) {
        w.label("mergeCell");
        w.attr("ref", to_range_string(area));
        w.self_close();
    }
    w.close("mergeCells");
}

void worktable_part_xml::write_hyperlinks__(relationship_ids_t* ids) const {
    const mta::table_hyperlink_manager& links = table_->get_hyperlink_manager();
    if (links.size() == 0) return;
    relationship_ids_t own(part_.get_child_parts()->size() + 1);
    if (!ids) ids = &own;
    xml::xml_writer& w = *writer_;
    w.label("hyperlinks");
    w.close();
    for (size_t i = 0; i < links.size(); ++i) {
        w.label("hyperlink");
        w.attr("ref", to_ref_string(links.get_range(i)));
        // An external link may name a place inside its target too; a link
        // read with neither target nor location is written with neither.
        if (links.is_external(i)) {
            w.attr("r:id", ids->next());
            if (!links.target_location(i).empty()) w.xstring_attr("location", links.target_location(i));
        } else if (!links.location(i).empty()) {
            w.xstring_attr("location", links.location(i));
        }
        if (!links.display(i).empty()) w.xstring_attr("display", links.display(i));
        if (!links.tooltip(i).empty()) w.xstring_attr("tooltip", links.tooltip(i));
        w.self_close();
    }
    w.close("hyperlinks");
}

void worktable_part_xml::write_sheetProtection__() const {
    const sheet_protection& p = table_->get_data().protection;
    if (!p.sheet) return;
    xml::xml_writer& w = *writer_;
    w.label("sheetProtection");
    if (const std::string_view name = hash_algorithm_name(p.algorithmName); !name.empty())
        w.attr("algorithmName", name);
    if (!p.hashValue.empty()) w.attr("hashValue", p.hashValue);
    if (!p.saltValue.empty()) w.attr("saltValue", p.saltValue);
    if (p.spinCount != 0) w.attr("spinCount", std::to_string(p.spinCount));
    w.attr("sheet", "1");
    if (!p.password.empty()) w.attr("password", p.password);
    // Bits 0 to 3 default to allowed, the others to protected: each is
    // written where it differs from that default.
    static constexpr std::array<const char*, 15> names{
        "selectLockedCells", "selectUnlockedCells", "objects",          "scenarios",     "autoFilter",
        "insertColumns",     "insertRows",          "insertHyperlinks", "deleteColumns", "deleteRows",
        "formatCells",       "formatColumns",       "formatRows",       "sort",          "pivotTables"};
    for (size_t k = 0; k < names.size(); ++k) {
        const bool set = (p.flags >> k) & 1;
        if (k < 4 && set) w.attr(names[k], "1");
        if (k >= 4 && !set) w.attr(names[k], "0");
    }
    w.self_close();
}

void worktable_part_xml::write_protectedRanges__() const {
    const auto& ranges = table_->get_data().protected_ranges;
    if (ranges.empty()) return;
    xml::xml_writer& w = *writer_;
    w.label("protectedRanges");
    w.close();
    for (const auto& [name, r] : ranges) {
        w.label("protectedRange");
        if (!r.password.empty()) w.attr("password", r.password);
        if (const std::string_view algorithm = hash_algorithm_name(r.algorithmName); !algorithm.empty())
            w.attr("algorithmName", algorithm);
        if (!r.hashValue.empty()) w.attr("hashValue", r.hashValue);
        if (!r.saltValue.empty()) w.attr("saltValue", r.saltValue);
        if (r.spinCount != 0) w.attr("spinCount", std::to_string(r.spinCount));
        // Whole rows and columns as read ("3:9", "B:D").
        const auto whole = [](const range_t& area) {
            return (area.first.col_abs && area.last.col_abs) || (area.first.row_abs && area.last.row_abs);
        };
        std::string sqref = whole(r.sqref) ? mta::formula::to_area_text(r.sqref) : to_range_string(r.sqref);
        for (const range_t& more : r.more_sqref) sqref += ' ' + mta::formula::to_area_text(more);
        w.attr("sqref", sqref);
        w.xstring_attr("name", name);
        if (r.securityDescriptor.empty()) {
            w.self_close();
            continue;
        }
        w.close();
        for (const std::string& descriptor : r.securityDescriptor) {
            w.label("securityDescriptor");
            w.close();
            w.value(descriptor);
            w.close("securityDescriptor");
        }
        w.close("protectedRange");
    }
    w.close("protectedRanges");
}

void worktable_part_xml::write_reference__(std::string_view element, const xml_part_t* child) const {
    // The element kept as read that names a part kept as read: the first
    // whose relationship the save holds (one the save lost goes with a
    // message of the saver's).
    const xml_part_t& owner = relationships_owner__();
    const std::string* kept = nullptr;
    if (table_)
        for (const auto& [name, text] : table_->get_data().kept_elements)
            if (name == element && !owner.lost_relationship(first_named_id(text))) {
                kept = &text;
                break;
            }
    if (!child) {
        if (kept) writer_->text(*kept);
        return;
    }
    write_reference(*writer_, element, child);
    // A sheet names one part of each of these: the part the model holds (a
    // drawing made for a picture added, the notes' drawing made for
    // comments) takes the place of the one kept as read.
    if (kept)
        add_msg(("The part " + std::string(owner.get_target()) + " keeps a " + std::string(element) +
                 " element as read that names the relationship " + first_named_id(*kept) + ", a part of a type " +
                 "the library does not read; the sheet's own " + std::string(element) +
                 " takes its place, and the element kept as read is left out.")
                    .c_str());
}

void worktable_part_xml::write_drawing__() const {
    write_reference__("drawing", child_of(part_, part_type::drawing, {}));
}

void worktable_part_xml::write_legacyDrawing__() const {
    // The drawing of the notes when there is one, else the first VML drawing
    // but the header and footer pictures' one.
    const xml_part_t* notes = table_ ? table_->get_notes_drawing_part__() : nullptr;
    if (notes && notes->get_read_id()) {
        write_reference__("legacyDrawing", notes);
        return;
    }
    for (const auto& child : *part_.get_child_parts()) {
        const char* type = child->relationship_type_constant();
        if (!type || vml_drawing_type != type || !child->get_read_id()) continue;
        if (table_ && table_->is_header_footer_drawing__(*child)) continue;
        write_reference__("legacyDrawing", child.get());
        return;
    }
    write_reference__("legacyDrawing", nullptr);
}

void worktable_part_xml::write_legacyDrawingHF__() const {
    const xml_part_t* found = nullptr;
    if (table_)
        for (const auto& child : *part_.get_child_parts())
            if (child->get_read_id() && table_->is_header_footer_drawing__(*child)) {
                found = child.get();
                break;
            }
    write_reference__("legacyDrawingHF", found);
}

void worktable_part_xml::write_background_picture__() const {
    // Only the image the sheet's picture element names (or one set on the
    // sheet): other images of the sheet, such as an embedded object's
    // preview, are no background.
    const xml_part_t* image = table_ ? table_->get_background_image_part__() : nullptr;
    write_reference__("picture", image && image->get_read_id() ? image : nullptr);
}

void worktable_part_xml::write_tabledef_parts__() const {
    std::vector<const char*> ids;
    for (const auto& child : *part_.get_child_parts())
        if (child->get_type_id() == part_type::table_definition && child->get_read_id())
            ids.push_back(child->get_read_id());
    // The tablePart elements kept as read, which name tables kept as read,
    // join the model's in the one tableParts element, but those whose
    // relationship the save lost (the saver tells of them).
    std::vector<const std::string*> kept;
    if (table_) {
        const xml_part_t& owner = relationships_owner__();
        for (const auto& [name, text] : table_->get_data().kept_elements)
            if (name == "tablePart" && !owner.lost_relationship(first_named_id(text))) kept.push_back(&text);
    }
    if (ids.empty() && kept.empty()) return;
    xml::xml_writer& w = *writer_;
    w.label("tableParts");
    w.attr("count", std::to_string(ids.size() + kept.size()));
    w.close();
    for (const char* id : ids) {
        w.label("tablePart");
        w.attr("r:id", id);
        w.self_close();
    }
    for (const std::string* text : kept) w.text(*text);
    w.close("tableParts");
}

void worktable_part_xml::write_kept__(std::string_view element) const {
    for (const auto& [name, text] : table_->get_data().kept_elements)
        if (name == element) write_kept_xml(*writer_, text, relationships_owner__(), worksheet_root_bindings);
}

const xml_part_t& worktable_part_xml::relationships_owner__() const {
    return table_ ? table_->relationships_part() : part_;
}

}  // namespace kiv
