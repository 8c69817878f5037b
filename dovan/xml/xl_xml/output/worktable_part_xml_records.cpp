// The grid writer's records around the cells: conditional formats, data
// validations, the used range, phonetic settings, the sort state, the header
// and footer drawing, embedded objects and web publishing items.
#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/include/a1_text.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/core/components/src/worktable_data.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/xml/xl_xml/enums/cf_enums.h"
#include "dovan/xml/xl_xml/enums/sheet_enums.h"
#include "dovan/xml/xl_xml/output/auto_filter_xml.h"
#include "dovan/xml/xl_xml/output/worktable_part_xml.h"
#include "dovan/xml/xl_xml/output/xml_output_helpers.h"
#include "mta/formula/parser/cell_address.h"
#include "mta/table/style/records/color.h"

namespace kiv {

namespace {

// The ranges of an sqref in the order the set holds them (the order read),
// separated by blanks, whole rows and columns as read ("3:9", "B:D").
std::string sqref_text(const range_set_t& ranges) {
    // Ranges without a text add nothing, so the result is empty when no range can be written. The
    // callers test for that to leave out the whole record.
    std::string text;
    for (const range_t& r : ranges) {
        const std::string area = mta::formula::to_area_text(r);
        if (area.empty()) continue;
        // The blank goes in after the test for an empty area, so a skipped range leaves no doubled
        // or leading blank: B:D, a skipped one and 3:9 give "B:D 3:9".
        if (!text.empty()) text += ' ';
        text += area;
    }
    return text;
}

// Takes the number a record holds and writes the name the table has for it. The table's length
// comes from its type, so tables of different sizes share this one helper.
template <size_t N>
void enum_attr(xml::xml_writer& w, std::string_view name, const std::array<compiler_string, N>& names, int v) {
    w.attr(name, enum_value_name(names, v));
}

// Fits attributes whose absence means false. Those that default to true are written by hand as "0"
// where the flag is clear, so swapping the two forms would change what a reader sees.
void flag_attr(xml::xml_writer& w, std::string_view name, bool set) {
    if (set) w.attr(name, "1");
}

// A colour of a colour scale or data bar. Every colour is written, one that
// has nothing set as theme 0, so that colours and thresholds stay paired.
void write_cf_color(xml::xml_writer& w, const color_t& color) {
    if (!color.is_none()) {
        write_full_color(w, "color", color);
        return;
    }
    w.label("color");
    w.attr("theme", "0");
    w.self_close();
}

// Writes the thresholds in list order, which is also what pairs them with the colours written
// after them. An absent gte means true, so it appears just where the record has it false.
void write_cfvos(xml::xml_writer& w, const std::vector<Cfvo>& cfvos) {
    for (const Cfvo& c : cfvos) {
        w.label("cfvo");
        enum_attr(w, "type", mta::ENUM_NAMES_OF_cfvo_type_enum, c.type);
        if (!c.val.empty()) w.xstring_attr("val", c.val);
        if (!c.gte) w.attr("gte", "0");
        w.self_close();
    }
}

// `owner`: the part whose relationships its extension names.
void write_cf_rule(xml::xml_writer& w, const cf_rule& r, const xml_part_t& owner) {
    // From label() until close() or self_close() the start tag is open and takes attributes. Each
    // attribute therefore has to be written before the first child element.
    w.label("cfRule");
    enum_attr(w, "type", mta::ENUM_NAMES_OF_cf_type_enum, r.type);
    // A negative dxfId means the rule has no format of its own. 0 is a valid index and is written.
    if (r.dxfId >= 0) w.attr("dxfId", std::to_string(r.dxfId));
    w.attr("priority", std::to_string(r.priority));
    flag_attr(w, "stopIfTrue", r.stopIfTrue);
    if (!r.aboveAverage) w.attr("aboveAverage", "0");
    flag_attr(w, "percent", r.percent);
    flag_attr(w, "bottom", r.bottom);
    // As with dxfId, a negative number means none here and for timePeriod, while 0 picks a name
    // from the table. For rank and stdDev further down it is 0 that means absent.
    if (r.operator_ >= 0) enum_attr(w, "operator", mta::ENUM_NAMES_OF_cf_operator_enum, r.operator_);
    if (!r.text.empty()) w.xstring_attr("text", r.text);
    if (r.timePeriod >= 0) enum_attr(w, "timePeriod", mta::ENUM_NAMES_OF_time_period_enum, r.timePeriod);
    if (r.rank != 0) w.attr("rank", std::to_string(r.rank));
    if (r.stdDev != 0) w.attr("stdDev", std::to_string(r.stdDev));
    flag_attr(w, "equalAverage", r.equalAverage);
    if (r.formulas.empty() && !r.colorScale && !r.dataBar && !r.iconSet) {
        w.self_close();
        return;
    }
    w.close();
    // The children follow the sequence the schema sets for cfRule: formulas, colour scale, data
    // bar, icon set, then the extension list. Moving one of these blocks makes the sheet invalid.
    for (const formula_rule& f : r.formulas) {
        w.label("formula");
        if (!f.space.empty()) w.attr("xml:space", f.space);
        w.close();
        w.xstring_value(f.text);
        w.close("formula");
    }
    if (r.colorScale) {
        w.label("colorScale");
        w.close();
        // Thresholds come first as a group, then the colours, matched by position: with three of
        // each, the second colour belongs to the second cfvo.
        write_cfvos(w, r.colorScale->cfvos);
        for (const color_t& c : r.colorScale->colors) write_cf_color(w, c);
        w.close("colorScale");
    }
    if (r.dataBar) {
        const data_bar& bar = *r.dataBar;
        w.label("dataBar");
        // 10 and 90 are the lengths a reader assumes when the attributes are absent. A bar with 10
        // and 80 gets just maxLength="80".
        if (bar.minLength != 10) w.attr("minLength", std::to_string(bar.minLength));
        if (bar.maxLength != 90) w.attr("maxLength", std::to_string(bar.maxLength));
        if (!bar.showValue) w.attr("showValue", "0");
        w.close();
        write_cfvos(w, bar.cfvos);
        for (const color_t& c : bar.colors) write_cf_color(w, c);
        w.close("dataBar");
    }
    if (r.iconSet) {
        const icon_set& icons = *r.iconSet;
        w.label("iconSet");
        // This set is the format's default and goes without a name. The showValue and percent
        // flags default to true, reverse to false, hence the two ways of writing them.
        if (icons.iconSet != mta::icon_set_type_enum::___3TrafficLights1)
            enum_attr(w, "iconSet", mta::ENUM_NAMES_OF_icon_set_type_enum, int(icons.iconSet));
        if (!icons.showValue) w.attr("showValue", "0");
        if (!icons.percent) w.attr("percent", "0");
        flag_attr(w, "reverse", icons.reverse);
        w.close();
        write_cfvos(w, icons.cfvos);
        w.close("iconSet");
    }
    // The extension text is XML kept from reading, and relationship ids in it belong to `owner`,
    // so the part passed in has to be the one the sheet's elements refer to.
    if (!r.ext_lst.empty()) write_kept_xml(w, r.ext_lst, owner, worksheet_root_bindings);
    w.close("cfRule");
}

// An empty text would still give an element with nothing in it. The caller tests for that first,
// as an empty formula is to have no element.
void write_text_element(xml::xml_writer& w, std::string_view name, const std::string& text) {
    w.label(name);
    w.close();
    w.xstring_value(text);
    w.close(name);
}

// One corner of an object's anchor. The xdr prefix is not declared here but on the oleObjects
// element, so this can be used just inside that element.
void write_anchor_corner(xml::xml_writer& w, std::string_view name, int col, int64_t col_off, int row,
                         int64_t row_off) {
    w.label(name);
    w.close();
    // The array fixes the order of the four children, which the schema prescribes: column, column
    // offset, row, row offset.
    const std::pair<std::string_view, std::string> parts[] = {{"xdr:col", std::to_string(col)},
                                                              {"xdr:colOff", std::to_string(col_off)},
                                                              {"xdr:row", std::to_string(row)},
                                                              {"xdr:rowOff", std::to_string(row_off)}};
    for (const auto& [element, value] : parts) {
        w.label(element);
        w.close();
        w.value(value);
        w.close(element);
    }
    w.close(name);
}

// `rid` is the id of this save, already looked up by the caller. When it is empty the element is
// written without r:id.
void write_object_pr(xml::xml_writer& w, const object_prop& p, const std::string& rid) {
    w.label("objectPr");
    // Each flag where it differs from the format's default.
    const std::pair<const char*, bool> on_by_default[] = {{"locked", p.locked},     {"defaultSize", p.defaultSize},
                                                          {"print", p.print},       {"autoFill", p.autoFill},
                                                          {"autoLine", p.autoLine}, {"autoPict", p.autoPict}};
    for (const auto& [name, set] : on_by_default)
        if (!set) w.attr(name, "0");
    flag_attr(w, "disabled", p.disabled);
    flag_attr(w, "uiObject", p.uiObject);
    flag_attr(w, "dde", p.dde);
    if (!p.macro.empty()) w.xstring_attr("macro", p.macro);
    if (!p.altText.empty()) w.xstring_attr("altText", p.altText);
    if (!rid.empty()) w.attr("r:id", rid);
    // The anchor is written in every case, so this element has no self-closing form.
    w.close();
    const mta::Anchor& a = p.anchor;
    w.label("anchor");
    flag_attr(w, "moveWithCells", a.moveWithCells);
    flag_attr(w, "sizeWithCells", a.sizeWithCells);
    w.close();
    write_anchor_corner(w, "from", a.from_col, a.from_col_off, a.from_row, a.from_row_off);
    write_anchor_corner(w, "to", a.to_col, a.to_col_off, a.to_row, a.to_row_off);
    w.close("anchor");
    w.close("objectPr");
}

}  // namespace

// Translates an id from the file read into the one its part has now: a child read under rId3 and
// saved as rId1 turns "rId3" into "rId1". Records that hold just the old id need this, since the
// numbers can change between reading and saving.
std::string worktable_part_xml::current_rid__(std::string_view original) const {
    // A record without an id names no part. Returning here keeps the empty text from being
    // compared with the children's ids.
    if (original.empty()) return {};
    // The worktable's own part is searched before its parent. Ids are unique just within one part,
    // so where both have a child read under the same id, the worktable's wins.
    const xml_part_t* owners[] = {&part_, part_.get_parent()};
    for (const xml_part_t* owner : owners) {
        if (!owner) continue;
        for (const auto& child : *owner->get_child_parts())
            if (child->get_read_id() && original == child->get_original_read_id()) return child->get_read_id();
    }
    return {};
}

void worktable_part_xml::write_conditionalFormatting__() const {
    xml::xml_writer& w = *writer_;
    for (const conditional_formatting& format : table_->get_data().conditional_formats) {
        // Ranges outside the sheet (row or column 0) are not written: one
        // without any range left is left out, as it reads back.
        const std::string sqref = sqref_text(format.sqref);
        // The schema wants at least one cfRule in the element, so a format without rules is
        // dropped like one without ranges.
        if (format.rules.empty() || sqref.empty()) continue;
        w.label("conditionalFormatting");
        flag_attr(w, "pivot", format.pivot);
        w.attr("sqref", sqref);
        w.close();
        // Rules go out in list order, but which one takes precedence is told by each rule's
        // priority attribute, not by its place.
        for (const cf_rule& rule : format.rules) write_cf_rule(w, rule, relationships_owner__());
        w.close("conditionalFormatting");
    }
}

void worktable_part_xml::write_dataValidations__() const {
    const auto& validations = table_->get_data().validations;
    if (!validations) return;
    const auto& list = validations->list;
    // Counts with the same test the loop below uses to skip validations, so that the count
    // attribute matches the elements written: three validations, one of them without a writable
    // range, give 2. A change to one test must be made to the other.
    const size_t count = static_cast<size_t>(
        std::count_if(list.begin(), list.end(), [](const data_validation& dv) { return !sqref_text(dv.sqref).empty(); }));
    if (count == 0) return;
    xml::xml_writer& w = *writer_;
    w.label("dataValidations");
    flag_attr(w, "disablePrompts", validations->disablePrompts);
    if (validations->xWindow != 0) w.attr("xWindow", std::to_string(validations->xWindow));
    if (validations->yWindow != 0) w.attr("yWindow", std::to_string(validations->yWindow));
    w.attr("count", std::to_string(count));
    w.close();
    for (const data_validation& dv : list) {
        // A validation whose ranges all lie outside the sheet is left out.
        const std::string sqref = sqref_text(dv.sqref);
        if (sqref.empty()) continue;
        w.label("dataValidation");
        // Four attributes are left out at one particular number each: 0 for type, 1 for errorStyle
        // and for imeMode, 6 for operator. As these are not all 0, a zeroed record would not write
        // the same as one holding these numbers.
        if (dv.type != 0) enum_attr(w, "type", mta::ENUM_NAMES_OF_data_validation_type_enum, dv.type);
        if (dv.errorStyle != 1)
            enum_attr(w, "errorStyle", mta::ENUM_NAMES_OF_data_validation_error_style_enum, dv.errorStyle);
        if (dv.imeMode != 1) enum_attr(w, "imeMode", mta::ENUM_NAMES_OF_data_validation_ime_mode_enum, dv.imeMode);
        if (dv.operator_ != 6)
            enum_attr(w, "operator", mta::ENUM_NAMES_OF_data_validation_operator_enum, dv.operator_);
        flag_attr(w, "allowBlank", dv.allowBlank);
        // In the format a set showDropDown hides the arrow in the cell. The flag is passed on as
        // held, without being turned round.
        flag_attr(w, "showDropDown", dv.showDropDown);
        flag_attr(w, "showInputMessage", dv.showInputMessage);
        flag_attr(w, "showErrorMessage", dv.showErrorMessage);
        if (!dv.errorTitle.empty()) w.xstring_attr("errorTitle", dv.errorTitle);
        if (!dv.error.empty()) w.xstring_attr("error", dv.error);
        if (!dv.promptTitle.empty()) w.xstring_attr("promptTitle", dv.promptTitle);
        if (!dv.prompt.empty()) w.xstring_attr("prompt", dv.prompt);
        w.attr("sqref", sqref);
        // Either formula may be missing by itself. The short form is for a validation with
        // neither, and formula1 goes before formula2 as the schema orders them.
        if (dv.formula1.empty() && dv.formula2.empty()) {
            w.self_close();
            continue;
        }
        w.close();
        if (!dv.formula1.empty()) write_text_element(w, "formula1", dv.formula1);
        if (!dv.formula2.empty()) write_text_element(w, "formula2", dv.formula2);
        w.close("dataValidation");
    }
    w.close("dataValidations");
}

void worktable_part_xml::write_dimension__() const {
    // The stored dimension serves just as a switch: its presence lets the element be written,
    // while the range comes from the cells held now.
    if (!table_->get_data().dimension) return;
    // The cells the file holds, not the columns the table has made room
    // for: a reload gives the same; an empty sheet says A1.
    range_t used;
    // Rows and columns count from 1, so four ones mean A1. This start value stays when
    // data_range() returns nothing.
    used.first.row = used.first.col = used.last.row = used.last.col = 1;
    if (const auto held = table_->data_range()) used = *held;
    xml::xml_writer& w = *writer_;
    w.label("dimension");
    w.attr("ref", to_ref_string(used));
    w.self_close();
}

void worktable_part_xml::write_phoneticPr__() const {
    const auto& phonetic = table_->get_data().phonetic_pr;
    if (!phonetic) return;
    // An absent type reads as noConversion and an absent alignment as
    // noControl: the type is always written (files name noConversion
    // themselves), the alignment when it is another.
    xml::xml_writer& w = *writer_;
    w.label("phoneticPr");
    w.attr("fontId", std::to_string(phonetic->fontId));
    enum_attr(w, "type", mta::ENUM_NAMES_OF_phonetic_type_enum, int(phonetic->type));
    if (phonetic->alignment != mta::phonetic_alignment_enum::noControl)
        enum_attr(w, "alignment", mta::ENUM_NAMES_OF_phonetic_alignment_enum, int(phonetic->alignment));
    w.self_close();
}

void worktable_part_xml::write_sortState__() const {
    if (const auto& state = table_->get_data().sort_state) write_sort_state(*writer_, *state);
}

void worktable_part_xml::write_drawingHF__() const {
    const auto& hf = table_->get_data().drawing_hf;
    if (!hf) return;
    // The record holds the id from the file read. It has to be translated, as writing it unchanged
    // could name another part of this save.
    const std::string rid = current_rid__(hf->rid);
    if (rid.empty()) return;  // the drawing it names is not saved
    xml::xml_writer& w = *writer_;
    w.label("drawingHF");
    w.attr("r:id", rid);
    // Attributes go out in the order of this table. An id of 0 counts as not set and is left out:
    // lho 0 and lhe 3 give just lhe="3".
    const std::pair<const char*, int> ids[] = {
        {"lho", hf->lho}, {"lhe", hf->lhe}, {"lhf", hf->lhf}, {"cho", hf->cho}, {"che", hf->che}, {"chf", hf->chf},
        {"rho", hf->rho}, {"rhe", hf->rhe}, {"rhf", hf->rhf}, {"lfo", hf->lfo}, {"lfe", hf->lfe}, {"lff", hf->lff},
        {"cfo", hf->cfo}, {"cfe", hf->cfe}, {"cff", hf->cff}, {"rfo", hf->rfo}, {"rfe", hf->rfe}, {"rff", hf->rff}};
    for (const auto& [name, id] : ids)
        if (id != 0) w.attr(name, std::to_string(id));
    w.self_close();
}

void worktable_part_xml::write_oleObjects__() const {
    const auto& objects = table_->get_data().ole_objects;
    if (objects.empty()) return;
    xml::xml_writer& w = *writer_;
    w.label("oleObjects");
    // Declared here because the anchor corners inside objectPr use this prefix. The r and mc
    // prefixes used below are not declared in this method, so an element around this one has to
    // bind them.
    w.attr("xmlns:xdr", "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing");
    w.close();
    // The object; with `properties` its objectPr too.
    const auto write_object = [&](const ole_object& o, bool properties) {
        w.label("oleObject");
        if (!o.progId.empty()) w.xstring_attr("progId", o.progId);
        if (o.dvAspect != 0) enum_attr(w, "dvAspect", mta::ENUM_NAMES_OF_data_view_aspect_type_enum, o.dvAspect);
        if (!o.link.empty()) w.xstring_attr("link", o.link);
        if (o.oleUpdate != 0) enum_attr(w, "oleUpdate", mta::ENUM_NAMES_OF_ole_update_enum, o.oleUpdate);
        flag_attr(w, "autoLoad", o.autoLoad);
        w.attr("shapeId", std::to_string(o.shapeId));
        // A part held by the object itself goes before the id it was read under, which is looked
        // up just when there is no such part or it has no id. If neither gives an id, the object
        // is still written, without r:id.
        const std::string rid = o.part && o.part->get_read_id() ? o.part->get_read_id() : current_rid__(o.rid);
        if (!rid.empty()) w.attr("r:id", rid);
        if (!properties || !o.object_pr) {
            w.self_close();
            return;
        }
        w.close();
        const object_prop& p = *o.object_pr;
        // The part of the properties is separate from the object's own, and its id is found in the
        // same two steps.
        write_object_pr(w, p, p.part && p.part->get_read_id() ? p.part->get_read_id() : current_rid__(p.rid));
        w.close("oleObject");
    };
    for (const ole_object& o : objects) {
        if (o.choice_requires.empty()) {
            write_object(o, true);
            continue;
        }
        // Read from an alternate-content block: written back in one, with
        // the object without its properties for readers that lack them.
        w.label("mc:AlternateContent");
        w.close();
        w.label("mc:Choice");
        // Requires lists namespace prefixes, and each must be bound where it is used. The
        // declarations read with the block are therefore repeated on this element: a prefix x14
        // becomes xmlns:x14.
        for (const auto& [prefix, uri] : o.choice_namespaces) w.xstring_attr("xmlns:" + prefix, uri);
        w.xstring_attr("Requires", o.choice_requires);
        w.close();
        write_object(o, true);
        w.close("mc:Choice");
        w.label("mc:Fallback");
        w.close();
        // The same object again, with the same shapeId and r:id. A reader takes one of the two
        // branches, so it is not there twice.
        write_object(o, false);
        w.close("mc:Fallback");
        w.close("mc:AlternateContent");
    }
    w.close("oleObjects");
}

void worktable_part_xml::write_webPublishItems__() const {
    const auto& items = table_->get_data().web_publish_items;
    if (items.empty()) return;
    xml::xml_writer& w = *writer_;
    w.label("webPublishItems");
    // The loop skips no item, so the size of the list is the right count. If a skip is ever added,
    // this has to be counted as for the data validations.
    w.attr("count", std::to_string(items.size()));
    w.close();
    for (const web_publish_item& item : items) {
        w.label("webPublishItem");
        w.attr("id", std::to_string(item.id));
        // The schema requires divId and destinationFile, so both are written even when empty,
        // unlike sourceObject and title.
        w.xstring_attr("divId", item.divId);
        enum_attr(w, "sourceType", mta::ENUM_NAMES_OF_web_source_type_enum, int(item.sourceType));
        // Rows count from 1, so a first row of 0 marks an item without a source range.
        if (item.sourceRef.first.row > 0) w.attr("sourceRef", to_ref_string(item.sourceRef));
        if (!item.sourceObject.empty()) w.xstring_attr("sourceObject", item.sourceObject);
        w.xstring_attr("destinationFile", item.destinationFile);
        if (!item.title.empty()) w.xstring_attr("title", item.title);
        flag_attr(w, "autoRepublish", item.autoRepublish);
        w.self_close();
    }
    w.close("webPublishItems");
}

void worktable_part_xml::write_ignoredErrors__() const {
    const auto& record = table_->get_data().ignored_errors;
    if (!record) return;
    xml::xml_writer& w = *writer_;
    // The outer element is opened at the first error that still has a range. That way the list is
    // walked once and no empty ignoredErrors element is begun.
    bool open = false;
    for (const ignored_error& error : record->errors) {
        const std::string sqref = sqref_text(error.sqref);
        if (sqref.empty()) continue;
        if (!open) {
            w.label("ignoredErrors");
            w.close();
            open = true;
        }
        w.label("ignoredError");
        w.attr("sqref", sqref);
        // The attributes are held as pairs of name and value and go out in their stored order,
        // without being interpreted here.
        for (const auto& [name, value] : error.attributes) w.attr(name, value);
        w.self_close();
    }
    // The element needs an ignoredError: without one, nothing is written.
    if (!open) return;
    // The extension comes after the last ignoredError, where the schema places it, and goes with
    // the element when no error is left.
    write_kept_xml(w, record->ext_xml, relationships_owner__(), worksheet_root_bindings);
    w.close("ignoredErrors");
}

}  // namespace kiv
