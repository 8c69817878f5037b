/*
 * Turns a style sheet in memory into the XML of the styles part. The entry point takes the writer
 * from the part, checks that there is a style sheet, opens the root element and runs the section
 * writers, which all append to that one writer. The helpers in the anonymous namespace write
 * single records and are shared by cell formats and differential formats, with a bool choosing the
 * form. A tag is begun with label, takes its attributes, and is then ended by close or self_close,
 * so attributes must come before either. Records refer to each other by position, so the
 * referenced lists are written in stored order with no entry skipped.
 */
#include "dovan/xml/xl_xml/output/workbook_styles_part_xml.h"

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "common/include/errors.h"
#include "common/source/xml/xml_writer.h"
#include "mta/table/style/style_enums.h"
#include "dovan/xml/xl_xml/output/xml_output_helpers.h"
#include "mta/table/style/records/style_sheet.h"

namespace kiv {

namespace {

// Pairs each attribute name with its bit in xf_t::apply; write_xf_rest walks the table, so its
// order is the order of the attributes. The size must match the number of entries: a spare slot
// would hold an empty name with bit 0, which the style form would write as a nameless attribute.
constexpr std::array<std::pair<std::string_view, uint64_t>, 6> apply_attributes{{
    {"applyNumberFormat", mta::apply_number_format},
    {"applyFont", mta::apply_font},
    {"applyFill", mta::apply_fill},
    {"applyBorder", mta::apply_border},
    {"applyAlignment", mta::apply_alignment},
    {"applyProtection", mta::apply_protection},
}};

// "<name count="n"" followed by ">" when there are entries, else "/>"; answers
// whether the element was left open.
bool open_list(xml::xml_writer& w, std::string_view name, size_t count) {
    w.label(name);
    w.attr("count", std::to_string(count));
    // After false the element is already complete, so the caller must return without closing it.
    // Callers that have ruled out an empty list beforehand can ignore the answer.
    if (count == 0) {
        w.self_close();
        return false;
    }
    w.close();
    return true;
}

// <font> with its property elements.
void write_font(xml::xml_writer& w, const mta::font_t& font) {
    w.label("font");
    w.close();
    write_font_properties(w, font, "name");
    w.close("font");
}

// <gradientFill> with its stops.
void write_gradient(xml::xml_writer& w, const mta::gradien_fill& g) {
    w.label("gradientFill");
    const std::pair<std::string_view, double> numbers[] = {
        {"degree", g.degree}, {"left", g.left}, {"right", g.right}, {"top", g.top}, {"bottom", g.bottom}};
    // Zero is left out, as it is the schema's default for these numbers: a gradient with degree 45
    // and four zero sides gets the degree attribute alone.
    for (const auto& [name, x] : numbers)
        if (x != 0.0) w.attr(name, double_text(x));
    // Any type other than 1 comes out as linear, and the attribute is written in both cases.
    w.attr("type", g.type == 1 ? "path" : "linear");
    if (g.stops.empty()) {
        w.self_close();
        return;
    }
    w.close();
    for (const auto& stop : g.stops) {
        w.label("stop");
        w.attr("position", double_text(stop.position));
        // A stop without a colour still gets its element, so its position is kept.
        if (stop.color.is_none()) {
            w.self_close();
            continue;
        }
        w.close();
        write_full_color(w, "color", stop.color);
        w.close("stop");
    }
    w.close("gradientFill");
}

// <fill>: the gradient when it is not the default one, else the pattern (a fill
// holds one or the other). A differential fill writes patternType only when
// it gives one ("none" included): one without keeps the type of the cell it
// is laid over.
void write_fill(xml::xml_writer& w, const mta::fill_t& fill, bool dxf) {
    w.label("fill");
    w.close();
    // Only a gradient that differs from a newly made one counts. This branch closes the fill
    // itself, because the pattern code below is skipped.
    if (!(fill.gradient == mta::gradien_fill{})) {
        write_gradient(w, fill.gradient);
        w.close("fill");
        return;
    }
    w.label("patternFill");
    if (!dxf || fill.has_pattern())
        w.attr("patternType", enum_value_name(mta::ENUM_NAMES_OF_pattern_type_enum, fill.patternType));
    // One colour is enough to give the pattern a body. Both colour calls are then made, and the
    // unset one writes nothing.
    if (fill.fgColor.is_none() && fill.bgColor.is_none()) {
        w.self_close();
    } else {
        w.close();
        write_full_color(w, "fgColor", fill.fgColor);
        write_full_color(w, "bgColor", fill.bgColor);
        w.close("patternFill");
    }
    w.close("fill");
}

// <border> with its seven lines. A differential border also writes the style
// "none" of a line it gives that style: the line is taken away from the cell.
void write_border(xml::xml_writer& w, const mta::border_t& b, bool dxf) {
    w.label("border");
    if (b.has(mta::border_t::diagonal_up)) w.attr("diagonalUp", "1");
    if (b.has(mta::border_t::diagonal_down)) w.attr("diagonalDown", "1");
    if (b.has(mta::border_t::outline)) w.attr("outline", "1");
    w.close();
    using B = mta::border_t;
    // Ties each line to its element name and to the flag that tells whether a differential border
    // gave it. All seven elements are written, a line with neither style nor colour as an empty
    // one.
    const std::tuple<std::string_view, const mta::line_style*, B::flag> lines[] = {
        {"left", &b.left, B::left_set},
        {"right", &b.right, B::right_set},
        {"top", &b.top, B::top_set},
        {"bottom", &b.bottom, B::bottom_set},
        {"diagonal", &b.diagonal, B::diagonal_set},
        {"horizontal", &b.horizontal, B::horizontal_set},
        {"vertical", &b.vertical, B::vertical_set}};
    for (const auto& [name, line, set] : lines) {
        w.label(name);
        // For a left line of style 0 with left_set, the differential form writes the name of style
        // 0, while the cell form leaves the attribute out.
        if (line->style || (dxf && b.has(set)))
            w.attr("style", enum_value_name(mta::ENUM_NAMES_OF_border_style_enum, line->style));
        if (line->color.is_none()) {
            w.self_close();
            continue;
        }
        w.close();
        write_full_color(w, "color", line->color);
        w.close(name);
    }
    w.close("border");
}

// Compares with a new record, so write_xf_rest can leave out an alignment that says nothing. A new
// field must be covered by that equality and also be added by hand to write_alignment.
bool alignment_has_settings(const mta::alignment_t& a) { return !(a == mta::alignment_t{}); }

// <alignment> with the fields that are set.
void write_alignment(xml::xml_writer& w, const mta::alignment_t& a) {
    w.label("alignment");
    // Zero means unset for each field here, so a differential alignment with all fields zero still
    // gives an element, but one without attributes.
    if (a.horizontal) w.attr("horizontal", enum_value_name(mta::ENUM_NAMES_OF_h_align_enum, a.horizontal));
    if (a.indent) w.attr("indent", std::to_string(a.indent));
    if (a.justifyLastLine) w.attr("justifyLastLine", "1");
    if (a.readingOrder) w.attr("readingOrder", std::to_string(a.readingOrder));
    if (a.relativeIndent) w.attr("relativeIndent", std::to_string(a.relativeIndent));
    if (a.shrinkToFit) w.attr("shrinkToFit", "1");
    if (a.textRotation) w.attr("textRotation", std::to_string(a.textRotation));
    if (a.vertical) w.attr("vertical", enum_value_name(mta::ENUM_NAMES_OF_v_align_enum, a.vertical));
    if (a.wrapText) w.attr("wrapText", "1");
    w.self_close();
}

// <protection> with hidden "1" and locked "0" where they differ from the default.
void write_protection(xml::xml_writer& w, const mta::Protection& p) {
    w.label("protection");
    if (p.hidden) w.attr("hidden", "1");
    if (!p.locked) w.attr("locked", "0");
    w.self_close();
}

// The attributes after the ids and the body of an <xf>; `style_format` selects
// the cellStyleXfs form (apply flags written when clear, as "0").
void write_xf_rest(xml::xml_writer& w, const mta::xf_t& xf, bool style_format) {
    for (const auto& [name, bit] : apply_attributes) {
        // With only the font bit set, the style form writes the five other attributes as "0" and
        // omits applyFont, while the cell form writes applyFont="1" and nothing else.
        const bool set = (xf.apply & bit) != 0;
        if (style_format && !set) w.attr(name, "0");
        if (!style_format && set) w.attr(name, "1");
    }
    if (xf.has(mta::xf_t::pivot_button)) w.attr("pivotButton", "1");
    if (xf.has(mta::xf_t::quote_prefix)) w.attr("quotePrefix", "1");
    // The same two tests as in write_protection, so the element is written only when it will have
    // an attribute.
    const bool protection = xf.protection.hidden || !xf.protection.locked;
    if (!alignment_has_settings(xf.alignment) && !protection && xf.ext_lst.empty()) {
        w.self_close();
        return;
    }
    // The children follow the schema's order: alignment, protection, extLst.
    w.close();
    if (alignment_has_settings(xf.alignment)) write_alignment(w, xf.alignment);
    if (protection) write_protection(w, xf.protection);
    // The extLst as read (cell checkboxes, ...).
    if (!xf.ext_lst.empty()) w.text(xf.ext_lst);
    w.close("xf");
}

}  // namespace

// Without a writer this returns quietly; with a writer but no style sheet it throws before
// anything is written. The section writers use writer_ and sheet_ unchecked, so they rely on this
// method having run its checks first.
void workbook_styles_part_xml::output() const {
    writer_ = part_.get_xml_writer();
    if (!writer_) return;
    if (!sheet_) throw dovan_error("The styles part has no style sheet to write.");
    xml::xml_writer& w = *writer_;
    write_xml_declaration(w);
    w.label("styleSheet");
    w.attr("xmlns", spreadsheetml_namespace);
    w.attr("xmlns:x16r2", "http://schemas.microsoft.com/office/spreadsheetml/2015/02/main");
    w.attr("xmlns:x14ac", "http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac");
    // Each prefix listed here must be bound on this element, as the two attributes above do. The
    // mc prefix may be declared after its use, since attribute order has no meaning in XML.
    w.attr("mc:Ignorable", "x14ac x16r2");
    w.attr("xmlns:mc", markup_compatibility_namespace);
    w.close();
    // The schema fixes this sequence, with extLst last; moving a call would make the part invalid.
    write_numFmts();
    write_fonts();
    write_fills();
    write_borders();
    write_cellStyleXfs();
    write_cellXfs();
    write_cellStyles();
    write_dxfs();
    write_tableStyles();
    write_colors();
    if (!sheet_->extLst.empty()) w.text(sheet_->extLst);
    w.close("styleSheet");
}

// The count and the entries come from the same list, taken once. Without custom formats the
// element is left out altogether.
void workbook_styles_part_xml::write_numFmts() const {
    const auto formats = sheet_->numFmts.sorted_numfmts();
    if (formats.empty()) return;
    xml::xml_writer& w = *writer_;
    open_list(w, "numFmts", formats.size());
    for (const auto& [id, code] : formats) {
        w.label("numFmt");
        w.attr("numFmtId", std::to_string(id));
        w.xstring_attr("formatCode", code);
        w.self_close();
    }
    w.close("numFmts");
}

// An empty list still gives an element with count 0, unlike numFmts. An xf's fontId is a position
// in this list, so fontId 2 means the third font written.
void workbook_styles_part_xml::write_fonts() const {
    xml::xml_writer& w = *writer_;
    if (!open_list(w, "fonts", sheet_->fonts.size())) return;
    for (const mta::font_t& font : sheet_->fonts) write_font(w, font);
    w.close("fonts");
}

// Passing false selects the cell form, in which a pattern fill states its patternType even when
// none was given.
void workbook_styles_part_xml::write_fills() const {
    xml::xml_writer& w = *writer_;
    if (!open_list(w, "fills", sheet_->fills.size())) return;
    for (const mta::fill_t& fill : sheet_->fills) write_fill(w, fill, false);
    w.close("fills");
}

// A borderId counts from 0 in this list, so a border without any visible line must still be
// written to keep the later positions right.
void workbook_styles_part_xml::write_borders() const {
    xml::xml_writer& w = *writer_;
    if (!open_list(w, "borders", sheet_->borders.size())) return;
    for (const mta::border_t& border : sheet_->borders) write_border(w, border, false);
    w.close("borders");
}

// These formats carry no xfId, because they are what the xfId of a cell format points to.
void workbook_styles_part_xml::write_cellStyleXfs() const {
    if (sheet_->cellStyleXfs.empty()) return;
    xml::xml_writer& w = *writer_;
    open_list(w, "cellStyleXfs", sheet_->cellStyleXfs.size());
    for (const mta::xf_t& xf : sheet_->cellStyleXfs) {
        w.label("xf");
        w.attr("borderId", std::to_string(xf.borderId));
        w.attr("fillId", std::to_string(xf.fillId));
        w.attr("fontId", std::to_string(xf.fontId));
        w.attr("numFmtId", std::to_string(xf.numFmtId));
        write_xf_rest(w, xf, true);
    }
    w.close("cellStyleXfs");
}

// The ids must precede write_xf_rest, which ends the tag. Cells refer to these entries by
// position, so the order must stay as stored.
void workbook_styles_part_xml::write_cellXfs() const {
    xml::xml_writer& w = *writer_;
    if (!open_list(w, "cellXfs", sheet_->cellXfs.size())) return;
    for (const mta::xf_t& xf : sheet_->cellXfs) {
        w.label("xf");
        w.attr("numFmtId", std::to_string(xf.numFmtId));
        w.attr("fontId", std::to_string(xf.fontId));
        w.attr("fillId", std::to_string(xf.fillId));
        w.attr("borderId", std::to_string(xf.borderId));
        w.attr("xfId", std::to_string(xf.xfId));
        write_xf_rest(w, xf, false);
    }
    w.close("cellXfs");
}

void workbook_styles_part_xml::write_cellStyles() const {
    if (sheet_->cellStyles.empty()) return;
    // By format index, then name: the same order whatever the map's.
    std::vector<std::pair<const std::string*, const mta::cell_style*>> styles;
    // The pairs hold pointers into the map, which must not change until the styles are written.
    for (const auto& [name, style] : sheet_->cellStyles) styles.emplace_back(&name, &style);
    std::sort(styles.begin(), styles.end(), [](const auto& a, const auto& b) {
        // Styles (2, "Good"), (0, "Normal") and (2, "Bad") come out as Normal, Bad, Good.
        return a.second->xfId != b.second->xfId ? a.second->xfId < b.second->xfId : *a.first < *b.first;
    });
    xml::xml_writer& w = *writer_;
    open_list(w, "cellStyles", styles.size());
    for (const auto& [name, style] : styles) {
        w.label("cellStyle");
        w.xstring_attr("name", *name);
        w.attr("xfId", std::to_string(style->xfId));
        // Id 0 is a real built-in style, so only a negative value means that there is none.
        if (style->builtinId >= 0) w.attr("builtinId", std::to_string(style->builtinId));
        if (style->customBuiltin) w.attr("customBuiltin", "1");
        if (style->hidden) w.attr("hidden", "1");
        if (style->iLevel) w.attr("iLevel", std::to_string(style->iLevel));
        w.self_close();
    }
    w.close("cellStyles");
}

// Conditional formats and table styles name these entries by position, so one with no parts is
// still written, as an empty element. The parts that are present go out in the schema's order.
void workbook_styles_part_xml::write_dxfs() const {
    if (sheet_->dxfs.empty()) return;
    xml::xml_writer& w = *writer_;
    open_list(w, "dxfs", sheet_->dxfs.size());
    for (const mta::dxf_t& dxf : sheet_->dxfs) {
        w.label("dxf");
        w.close();
        if (dxf.font) write_font(w, *dxf.font);
        if (dxf.numFmt) {
            w.label("numFmt");
            w.attr("numFmtId", std::to_string(dxf.numFmt->first));
            w.xstring_attr("formatCode", dxf.numFmt->second);
            w.self_close();
        }
        if (dxf.fill) write_fill(w, *dxf.fill, true);
        if (dxf.alignment) write_alignment(w, *dxf.alignment);
        if (dxf.protection) {
            // Both values are spelled out, unlike in write_protection, which omits the defaults: a
            // differential format that has a protection thus states locked "1" as well.
            w.label("protection");
            w.attr("hidden", dxf.protection->hidden ? "1" : "0");
            w.attr("locked", dxf.protection->locked ? "1" : "0");
            w.self_close();
        }
        if (dxf.border) write_border(w, *dxf.border, true);
        // The extLst as read (a checkbox, ...), the format's last child.
        if (!dxf.ext_lst.empty()) w.text(dxf.ext_lst);
        w.close("dxf");
    }
    w.close("dxfs");
}

void workbook_styles_part_xml::write_tableStyles() const {
    const mta::table_styles& t = sheet_->tableStyles;
    // Default style names alone are enough to keep the element, which then has count 0 and no
    // body.
    if (t.styles.empty() && t.defaultTableStyle.empty() && t.defaultPivotStyle.empty()) return;
    xml::xml_writer& w = *writer_;
    w.label("tableStyles");
    w.attr("count", std::to_string(t.styles.size()));
    if (!t.defaultTableStyle.empty()) w.xstring_attr("defaultTableStyle", t.defaultTableStyle);
    if (!t.defaultPivotStyle.empty()) w.xstring_attr("defaultPivotStyle", t.defaultPivotStyle);
    if (t.styles.empty()) {
        w.self_close();
        return;
    }
    w.close();
    for (const mta::table_style& style : t.styles) {
        w.label("tableStyle");
        w.xstring_attr("name", style.name);
        // The schema takes both flags as true when absent, so only false needs writing.
        if (!style.pivot) w.attr("pivot", "0");
        if (!style.table) w.attr("table", "0");
        w.attr("count", std::to_string(style.elements.size()));
        if (style.elements.empty()) {
            w.self_close();
            continue;
        }
        w.close();
        for (const mta::table_style_element& e : style.elements) {
            w.label("tableStyleElement");
            w.attr("type", enum_value_name(mta::ENUM_NAMES_OF_table_style_type_enum, e.type));
            if (e.size) w.attr("size", std::to_string(e.size));
            // Written even when 0, since that is the position of the first differential format.
            w.attr("dxfId", std::to_string(e.dxfId));
            w.self_close();
        }
        w.close("tableStyle");
    }
    w.close("tableStyles");
}

void workbook_styles_part_xml::write_colors() const {
    const mta::style_colors& c = sheet_->colors;
    // A colour with no part set writes nothing, and mruColors holds at least one.
    const bool recent = std::any_of(c.mruColors.begin(), c.mruColors.end(),
                                    [](const color_t& color) { return !color.is_none(); });
    // Leaves out the whole element when neither list would have content, for instance when
    // mruColors holds only unset colours.
    if (c.indexedColors.empty() && !recent) return;
    xml::xml_writer& w = *writer_;
    w.label("colors");
    w.close();
    if (!c.indexedColors.empty()) {
        w.label("indexedColors");
        w.close();
        // A colour's place in this palette is its index, so each entry is written, duplicates
        // included.
        for (const uint64_t argb : c.indexedColors) {
            w.label("rgbColor");
            w.attr("rgb", argb_text(argb));
            w.self_close();
        }
        w.close("indexedColors");
    }
    // Both lists when the file has both, in the schema's order.
    if (recent) {
        w.label("mruColors");
        w.close();
        // Unset entries drop out here; the test on recent ensures that at least one colour
        // remains.
        for (const color_t& color : c.mruColors) write_full_color(w, "color", color);
        w.close("mruColors");
    }
    w.close("colors");
}

}  // namespace kiv
