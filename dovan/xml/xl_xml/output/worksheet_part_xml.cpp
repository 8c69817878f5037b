// The worksheet part writer.
#include "dovan/xml/xl_xml/output/worksheet_part_xml.h"

#include <string>

#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/part_types.h"
#include "dovan/xml/xl_xml/output/sheet_settings_xml.h"
#include "dovan/xml/xl_xml/output/worktable_part_xml.h"
#include "dovan/xml/xl_xml/output/xml_output_helpers.h"

namespace kiv {

namespace {

// The worktable part of the sheet's active worktable; null when none.
const worktable_part_t* active_table_part(const worksheet_t& sheet) {
    // Null in two cases: the sheet has no active worktable, or that worktable's part is of another
    // type and the cast fails. Callers have to test the result.
    const worktable_t* table = sheet.get_active_worktable();
    return table ? dynamic_cast<const worktable_part_t*>(&table->get_part()) : nullptr;
}

// The part the sheet read under the relationship id `original` (a child of
// the sheet's part or, in a package, of its worktable's part) that is saved
// now; null when none.
const xml_part_t* part_read_as(const xml_part_t& sheet_part, const worksheet_t& sheet, std::string_view original) {
    // An empty id names no part; without this return it would match a child whose original id is
    // empty too.
    if (original.empty()) return nullptr;
    // The sheet's own part is searched first, so it wins when both owners have a child read under
    // the same id: relationship ids are unique only within one owner.
    const xml_part_t* owners[] = {&sheet_part, active_table_part(sheet)};
    for (const xml_part_t* owner : owners) {
        if (!owner) continue;
        // A child without a current id is passed over even when its original id matches, since the
        // caller needs the current one. A part read as rId3 and now saved as rId1 is found by
        // "rId3", and the page setup then gets rId1.
        for (const auto& child : *owner->get_child_parts())
            if (child->get_read_id() && original == child->get_original_read_id()) return child.get();
    }
    return nullptr;
}

}  // namespace

void worksheet_part_xml::output() const {
    // The write_ methods of this class use writer_ and sheet_ without a null test, so both are set
    // and tested here before the first of them runs.
    writer_ = part_.get_xml_writer();
    sheet_ = part_.get_worksheet();
    if (!writer_ || !sheet_ || part_.get_current_file_format() != file_format_enum::xlsx) return;
    const worktable_t* table = sheet_->get_active_worktable();
    const worktable_part_t* table_part = active_table_part(*sheet_);
    xml::xml_writer& w = *writer_;
    w.label("worksheet");
    w.attr("xmlns", spreadsheetml_namespace);
    w.attr("xmlns:r", relationships_namespace);
    w.attr("xmlns:mc", markup_compatibility_namespace);
    w.attr("mc:Ignorable", "x14ac");
    w.attr("xmlns:x14ac", x14ac_namespace);
    w.close();
    // sheetData is a required child of worksheet, so a sheet without a usable grid still gets an
    // empty one. A table whose part is not a worktable part ends up here as well.
    if (!table || !table_part) {
        write_sheetViews__();
        write_sheetFormatPr__();
        w.label("sheetData");
        w.self_close();
        w.close("worksheet");
        return;
    }
    // The grid writer shares this writer, so its elements land inside the open worksheet element.
    // set_target comes before its first write_ call because it supplies the writer and the table
    // those calls use.
    worktable_part_xml grid(*table_part);
    grid.set_target(writer_, table);
    relationship_ids_t link_ids = part_.link_ids();
    // From here to the closing tag the calls follow the element sequence of the worksheet schema,
    // which is why sheet settings and grid elements alternate. A reader may reject elements that
    // are out of order, so a new one has to go in at its schema position.
    grid.write_sheetPr__();
    grid.write_dimension__();
    write_sheetViews__();
    write_sheetFormatPr__();
    grid.write_cols__();
    grid.write_sheetData__();
    grid.write_kept__("sheetCalcPr");
    grid.write_sheetProtection__();
    grid.write_protectedRanges__();
    grid.write_kept__("scenarios");
    grid.write_autoFilter__();
    grid.write_sortState__();
    grid.write_kept__("dataConsolidate");
    write_kept_xml(w, sheet_->get_data().custom_views_xml, part_, worksheet_root_bindings);
    grid.write_mergeCells__();
    grid.write_phoneticPr__();
    grid.write_conditionalFormatting__();
    grid.write_dataValidations__();
    grid.write_hyperlinks__(&link_ids);
    write_printOptions__();
    write_pageMargins__();
    write_pageSetup__();
    write_headerFooter__();
    write_rowBreaks__();
    write_colBreaks__();
    grid.write_kept__("customProperties");
    grid.write_kept__("cellWatches");
    grid.write_ignoredErrors__();
    grid.write_kept__("ignoredErrors");
    grid.write_kept__("smartTags");
    grid.write_drawing__();
    grid.write_legacyDrawing__();
    grid.write_legacyDrawingHF__();
    grid.write_drawingHF__();
    grid.write_background_picture__();
    grid.write_oleObjects__();
    // An oleObjects element holding a block the library does not read is kept as read.
    grid.write_kept__("oleObjects");
    grid.write_kept__("controls");
    grid.write_webPublishItems__();
    grid.write_tabledef_parts__();
    grid.write_kept__("extLst");
    w.close("worksheet");
}

// Works from its argument and the part alone, not from writer_ or sheet_, so it does not depend on
// output() having run.
void worksheet_part_xml::write_ext_target_rels(xml::xml_writer& w) const {
    const worksheet_t* sheet = part_.get_worksheet();
    const worktable_t* table = sheet ? sheet->get_active_worktable() : nullptr;
    if (!table || part_.get_current_file_format() != file_format_enum::xlsx) return;
    const mta::table_hyperlink_manager& links = table->get_hyperlink_manager();
    relationship_ids_t ids = part_.link_ids();
    for (size_t i = 0; i < links.size(); ++i) {
        // Skipped before ids.next(), so a link inside the workbook uses up no id: with external,
        // internal, external, the third link gets the second id.
        if (!links.is_external(i)) continue;
        w.label("Relationship");
        w.attr("Id", ids.next());
        w.attr("Type", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink");
        w.attr("Target", links.location(i));
        // Without this mode the target would be resolved as a part inside the package.
        w.attr("TargetMode", "External");
        w.self_close();
    }
}

void worksheet_part_xml::write_sheetViews__() const { write_sheet_views(*writer_, sheet_->get_data().views); }

void worksheet_part_xml::write_sheetFormatPr__() const {
    write_sheet_format_pr(*writer_, sheet_->get_data().format_pr);
}

void worksheet_part_xml::write_printOptions__() const {
    write_print_options(*writer_, sheet_->get_data().print_options);
}

void worksheet_part_xml::write_pageMargins__() const {
    write_page_margins(*writer_, sheet_->get_data().page_margins);
}

void worksheet_part_xml::write_pageSetup__() const {
    // The printer settings the sheet was given, else those its page setup
    // was read with, by their id of this save.
    const xml_part_t* settings = sheet_->get_printer_settings_part();
    // page_setup.rid is the id from reading, which may differ from the one of this save, so it
    // serves only to find the part and is not written itself.
    if (!settings) settings = part_read_as(part_, *sheet_, sheet_->get_data().page_setup.rid);
    // Settings given to the sheet may have no id yet, unlike those part_read_as finds; that case
    // and the lack of any settings both pass an empty id.
    const char* rid = settings ? settings->get_read_id() : nullptr;
    write_page_setup(*writer_, sheet_->get_data().page_setup, rid ? rid : "");
}

void worksheet_part_xml::write_headerFooter__() const {
    write_header_footer(*writer_, sheet_->get_data().header_footer_);
}

void worksheet_part_xml::write_rowBreaks__() const {
    // Row and column breaks go through the same function; the element name and the list passed
    // have to match.
    write_page_breaks(*writer_, "rowBreaks", sheet_->get_data().row_breaks);
}

void worksheet_part_xml::write_colBreaks__() const {
    write_page_breaks(*writer_, "colBreaks", sheet_->get_data().col_breaks);
}

}  // namespace kiv
