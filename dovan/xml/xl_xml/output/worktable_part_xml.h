// The writer of a sheet's grid: the cols and sheetData elements (and the
// sheetPr and autoFilter around them) from a worktable. In an xlsx package
// the worksheet writer points it at its own output and calls the element
// writers in the part's order; in the library's own layout output() writes
// the stand-alone grid part.
#pragma once

#include <string>
#include <string_view>

#include "dovan/xml/xl_xml/output/output_handler.h"
#include "mta/table/style/rc/rc_attr.h"

namespace kiv {

class relationship_ids_t;
class shared_string_table_t;
class worktable_part_t;
class xml_part_t;
class worktable_t;

namespace mta {
class cell_t;
}

class worktable_part_xml : public output_handler {
public:
    // Writer and worktable stay null until output() or set_target().
    explicit worktable_part_xml(const worktable_part_t& part);

    // Writes the grid part: the declaration, a worksheet element with its
    // namespaces, sheetPr, cols, sheetData, mergeCells, autoFilter, and the
    // drawing, legacyDrawing and tableParts references to its child parts.
    void output() const override;

    // Points the element writers at `writer` and `table` (neither owned).
    // Shared strings are numbered through the table's workbook.
    void set_target(xml::xml_writer* writer, const worktable_t* table) const;

    // Each writes its element, or nothing, at the writer's position.
    // sheetPr: the sheet properties and outline settings.
    void write_sheetPr__() const;
    // cols: one col per run of columns with equal attributes.
    void write_cols__() const;
    // sheetData: the rows with their cells (always written, also empty).
    void write_sheetData__() const;
    // autoFilter: the sheet's filter.
    void write_autoFilter__() const;
    // mergeCells: the merged areas.
    void write_mergeCells__() const;
    // hyperlinks: external ones get their r:id from `ids` (one each, in
    // order) and the place inside their target as location, the others
    // their location (none when empty); display and tooltip when set.
    // Without ids the numbers follow the part's child parts.
    void write_hyperlinks__(relationship_ids_t* ids) const;
    // sheetProtection: nothing unless the sheet is protected.
    void write_sheetProtection__() const;
    // protectedRanges: the protected and editable ranges.
    void write_protectedRanges__() const;
    // drawing, legacyDrawing, legacyDrawingHF, picture, tableParts:
    // references to the child parts of the worktable's part by their
    // relationship ids, and the elements of these names kept as read
    // (which name parts kept as read for their relationships' types): a
    // kept tablePart joins the model's in one tableParts; a kept element
    // of the others is written where the model names no part of its own,
    // else left out with a message.
    void write_drawing__() const;
    void write_legacyDrawing__() const;
    void write_legacyDrawingHF__() const;
    void write_background_picture__() const;
    void write_tabledef_parts__() const;
    // Every element kept whole as read under the name `element`, as read:
    // the saver kept the ids it names (write_kept_xml).
    void write_kept__(std::string_view element) const;
    // The part whose relationships the sheet's elements name: in a package
    // the sheet's part, else the worktable's.
    const xml_part_t& relationships_owner__() const;
    // conditionalFormatting: one element per format read or made, with its
    // rules; a format without rules or ranges is left out.
    void write_conditionalFormatting__() const;
    // dataValidations: the validations with ranges, nothing when none.
    void write_dataValidations__() const;
    // ignoredErrors: the records read, with their ranges as edits left
    // them; nothing when none is left.
    void write_ignoredErrors__() const;
    // dimension: the table's used range, when the sheet was read with one.
    void write_dimension__() const;
    // phoneticPr, sortState, drawingHF, oleObjects, webPublishItems: their
    // records as read; drawingHF and the objects' r:id name the child parts
    // by their ids of this save (left out when the part is gone).
    void write_phoneticPr__() const;
    void write_sortState__() const;
    void write_drawingHF__() const;
    void write_oleObjects__() const;
    void write_webPublishItems__() const;
    // The start tag of a row with its attributes.
    void write_row__(int row, const mta::detail::row_attr_t& attr) const;
    // One c element. Throws std::runtime_error "Enumeration subscript out of
    // bounds: N\"" for an error code of 9 or more.
    void write_cell__(const mta::cell_t& cell) const;

private:
    // The element naming the child (null: none), else the element of that
    // name kept as read (write_reference__ above).
    void write_reference__(std::string_view element, const xml_part_t* child) const;
    // The id of this save of the child part (of the worktable's part or of
    // its sheet's part) that was read under `original`; empty when none.
    std::string current_rid__(std::string_view original) const;

    const worktable_part_t& part_;
    mutable xml::xml_writer* writer_ = nullptr;
    mutable const worktable_t* table_ = nullptr;
    mutable shared_string_table_t* strings_ = nullptr;
    mutable bool any_row_height_ = false;  // some row of the table has a height of its own
};

}  // namespace kiv
