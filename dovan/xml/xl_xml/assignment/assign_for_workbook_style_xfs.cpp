// The styles part's cell formats, named styles, differential formats and table styles.
#include <array>
#include <climits>
#include <optional>
#include <string>

#include "common/include/errors.h"
#include "dovan/xml/xl_xml/assignment/assign_for_workbook_style.h"
#include "dovan/xml/xl_xml/assignment/assign_for_worktable.h"
#include "mta/table/style/style_enums.h"

namespace kiv {

namespace {

// Whether a node lies below an element `name` that lies below the dxf element.
// What a dxf holds lies at most four levels below it (fill, gradientFill,
// stop, color): a deeper node is in no part that is read.
bool inside_dxf_part(const xml_node_t* node, const char* name) {
    int steps = 4;
    for (const xml_node_t* p = node->parent; p && steps > 0 && !name_is(p->name, "dxf"); p = p->parent, --steps)
        if (name_is(p->name, name)) return true;
    return false;
}

bool alignment_is_set(const mta::alignment_t& a) { return !(a == mta::alignment_t{}); }

// The flag that marks the line a border line element names as set; 0 for
// any other name.
mta::border_t::flag line_set_flag(const char* name) {
    using b = mta::border_t;
    if (name_is(name, "left") || name_is(name, "start")) return b::left_set;
    if (name_is(name, "right") || name_is(name, "end")) return b::right_set;
    if (name_is(name, "top")) return b::top_set;
    if (name_is(name, "bottom")) return b::bottom_set;
    if (name_is(name, "diagonal")) return b::diagonal_set;
    if (name_is(name, "horizontal")) return b::horizontal_set;
    if (name_is(name, "vertical")) return b::vertical_set;
    return mta::border_t::flag(0);
}

}  // namespace

// ---- cell formats ----

status_t assign_for_workbook_style_t::assign_cellStyleXfs(const xml_node_t* node) {
    return assign_xfs__(m_sheet.cellStyleXfs, mta::apply_all, node);
}

status_t assign_for_workbook_style_t::assign_cellXfs(const xml_node_t* node) {
    return assign_xfs__(m_sheet.cellXfs, 0, node);
}

status_t assign_for_workbook_style_t::assign_xfs__(std::vector<mta::xf_t>& list, uint64_t default_apply,
                                                   const xml_node_t* node) {
    // A format's children lie at level 4; a format's extLst is kept whole
    // once it has closed, and the nodes below it stay in the tree until then.
    const int level = node_level(node);
    if (level > 4) return status_t::skipped;
    if (level == 4 && name_is(node->name, "extLst")) {
        if (!node->closed) return status_t::skipped;
        if (list.empty()) return status_t::done;
        if (std::optional<std::string> kept = keep_element_in_scope(node))
            list.back().ext_lst += *kept;
        else
            refuse_deep__(node);
        return status_t::done;
    }
    if (!first_visit__(node)) return status_t::done;
    if (name_is(node->name, "xf")) {
        mta::xf_t xf;
        xf.apply = default_apply;
        assign_xf(xf, node);
        list.push_back(xf);
    } else if (name_is(node->name, "alignment") && !list.empty()) {
        assign_alignment(list.back().alignment, node);
    } else if (name_is(node->name, "protection") && !list.empty()) {
        assign_protection(list.back().protection, node);
    }
    return status_t::done;
}

status_t assign_for_workbook_style_t::assign_xf(mta::xf_t& xf, const xml_node_t* node) {
    static constexpr std::array<const char*, 13> names{
        "xfId",      "fontId",        "fillId",        "borderId",        "numFmtId",
        "applyNumberFormat", "applyFont", "applyFill", "applyBorder", "applyAlignment",
        "applyProtection",   "pivotButton", "quotePrefix"};
    static constexpr std::array<uint64_t, 6> apply_bits{mta::apply_number_format, mta::apply_font,
                                                        mta::apply_fill,          mta::apply_border,
                                                        mta::apply_alignment,     mta::apply_protection};
    const auto v = read_attrs(node, names);
    int* const ids[] = {&xf.xfId, &xf.fontId, &xf.fillId, &xf.borderId, &xf.numFmtId};
    static constexpr const char* lists[] = {"cell style format", "font", "fill", "border"};
    for (size_t k = 0; k < 5; ++k) {
        if (!v[k]) continue;
        const int id = attr_index(v[k]);
        if (k < 4 && id == INT_MAX) {
            // Past int's range, so past the end of any list: named with the
            // file's value, where the check of indexes would name INT_MAX.
            left_out__(node->name, names[k], v[k], std::string("names no ") + lists[k] + " of the part",
                       std::string(lists[k]) + " 0 is used instead");
            *ids[k] = 0;
            continue;
        }
        *ids[k] = id;
    }
    for (size_t k = 0; k < apply_bits.size(); ++k) {
        if (!v[5 + k]) continue;
        xf.apply = string_to_boolean(v[5 + k], false) ? (xf.apply | apply_bits[k]) : (xf.apply & ~apply_bits[k]);
    }
    if (v[11]) xf.set(mta::xf_t::pivot_button, string_to_boolean(v[11], false));
    if (v[12]) xf.set(mta::xf_t::quote_prefix, string_to_boolean(v[12], false));
    return status_t::done;
}

status_t assign_for_workbook_style_t::assign_alignment(mta::alignment_t& a, const xml_node_t* node) {
    if (!first_visit__(node)) return status_t::done;
    for (const xml::sxml::node_attr_t* at = node->attributes; at; at = at->next) {
        const char* n = at->name;
        const xml_value v = attr_of(node, at);
        if (name_is(n, "horizontal")) a.horizontal = int(mta::get_h_align_enum_value(v));
        else if (name_is(n, "vertical")) a.vertical = int(mta::get_v_align_enum_value(v));
        else if (name_is(n, "wrapText")) a.wrapText = string_to_boolean(v, false);
        else if (name_is(n, "shrinkToFit")) a.shrinkToFit = string_to_boolean(v, false);
        else if (name_is(n, "justifyLastLine")) a.justifyLastLine = string_to_boolean(v, false);
        else if (name_is(n, "relativeIndent")) a.relativeIndent = attr_number<int>(v);
        else if (name_is(n, "indent")) a.indent = attr_number<int>(v);
        else if (name_is(n, "readingOrder")) a.readingOrder = attr_number<int>(v);
        else if (name_is(n, "textRotation")) a.textRotation = attr_number<int>(v);
        else unknown_attribute__(node, at);
    }
    return status_t::done;
}

status_t assign_for_workbook_style_t::assign_protection(mta::Protection& p, const xml_node_t* node) {
    static constexpr std::array<const char*, 2> names{"hidden", "locked"};
    const auto v = read_attrs(node, names);
    if (v[0]) p.hidden = string_to_boolean(v[0], false);
    if (v[1]) p.locked = string_to_boolean(v[1], false);
    return status_t::done;
}

// ---- named cell styles ----

status_t assign_for_workbook_style_t::assign_cellStyles(const xml_node_t* node) {
    if (!name_is(node->name, "cellStyle") || !first_visit__(node)) return status_t::done;
    static constexpr std::array<const char*, 6> names{"customBuiltin", "hidden", "name",
                                                      "xfId",          "builtinId", "iLevel"};
    const auto v = read_attrs(node, names);
    mta::cell_style style;
    style.customBuiltin = string_to_boolean(v[0], false);
    style.hidden = string_to_boolean(v[1], false);
    if (v[3]) style.xfId = attr_index(v[3]);
    if (v[4]) style.builtinId = attr_number<int>(v[4]);
    if (v[5]) style.iLevel = attr_number<int>(v[5]);
    m_sheet.cellStyles.insert_or_assign(attr_text(v[2]), style);
    return status_t::done;
}

// ---- differential formats ----

status_t assign_for_workbook_style_t::assign_dxfs(const xml_node_t* node) {
    // A format's extLst (a checkbox's link to its feature properties, ...) is
    // kept whole once it has closed, as a cell format's is.
    if (m_in_dxf_ext || (name_is(node->name, "extLst") && node_level(node) == 4)) {
        if (!name_is(node->name, "extLst") || node_level(node) != 4) return status_t::skipped;
        m_in_dxf_ext = !node->closed;
        if (!node->closed) return status_t::skipped;
        if (std::optional<std::string> kept = keep_element_in_scope(node))
            m_dxf_ext += *kept;
        else
            refuse_deep__(node);
        return status_t::done;
    }
    if (name_is(node->name, "dxf")) {
        // An element without children arrives once, closed: reset, then add.
        if (first_visit__(node)) {
            m_numfmt = {0, std::string()};
            m_font = mta::font_t{};
            m_fill = mta::fill_t{};
            m_border = mta::border_t{};
            m_alignment = mta::alignment_t{};
            m_protection = mta::Protection{false, false};
            m_dxf_ext.clear();
        }
        if (!node->closed) return status_t::done;
        mta::dxf_t dxf;
        dxf.ext_lst = std::move(m_dxf_ext);
        m_dxf_ext.clear();
        if (m_numfmt.first != 0 || !m_numfmt.second.empty()) dxf.numFmt = m_numfmt;
        if (!(m_font == mta::font_t{})) dxf.font = m_font;
        if (!m_fill.empty()) dxf.fill = m_fill;
        if (!(m_border == mta::border_t{})) dxf.border = m_border;
        if (alignment_is_set(m_alignment)) dxf.alignment = m_alignment;
        if (m_protection.hidden || m_protection.locked) dxf.protection = m_protection;
        m_sheet.dxfs.push_back(std::move(dxf));
        return status_t::done;
    }
    // A setting given as off ("take it away from the cell") stays apart from
    // one left out ("leave the cell's as it is"): the font marks what it
    // gives, the fill whether it gives its pattern type, and the border which
    // lines it gives a style.
    if (parent_is(node, "font")) {
        assign_font_property__(node, m_font, "name", true);
        return status_t::done;
    }
    if (inside_dxf_part(node, "fill")) {
        if (name_is(node->name, "patternFill") && first_visit__(node) &&
            get_attr_value("patternType", node->attributes))
            m_fill.pattern_given = true;
        assign_fill(m_fill, node);
        return status_t::done;
    }
    if (name_is(node->name, "border") && first_visit__(node)) {
        // The diagonal and outline flags; the lines follow as children.
        open_border__(m_border, node);
        return status_t::done;
    }
    if (parent_is(node, "border") || (node->parent && parent_is(node->parent, "border"))) {
        if (parent_is(node, "border") && get_attr_value("style", node->attributes))
            if (const mta::border_t::flag set = line_set_flag(node->name)) m_border.set(set, true);
        assign_border(m_border, node);
        return status_t::done;
    }
    if (name_is(node->name, "numFmt")) return assign_numFmt(m_numfmt, node);
    if (name_is(node->name, "alignment")) return assign_alignment(m_alignment, node);
    if (name_is(node->name, "protection")) return assign_protection(m_protection, node);
    if (name_is(node->name, "font") || name_is(node->name, "fill") || name_is(node->name, "border"))
        return status_t::done;
    return status_t::skipped;
}

// ---- table styles ----

status_t assign_for_workbook_style_t::assign_tableStyles(const xml_node_t* node) {
    if (!first_visit__(node)) return status_t::done;
    mta::table_styles& styles = m_sheet.tableStyles;
    if (name_is(node->name, "tableStyles")) {
        static constexpr std::array<const char*, 2> names{"defaultTableStyle", "defaultPivotStyle"};
        const auto v = read_attrs(node, names);
        if (v[0]) styles.defaultTableStyle = attr_text(v[0]);
        if (v[1]) styles.defaultPivotStyle = attr_text(v[1]);
        return status_t::done;
    }
    if (name_is(node->name, "tableStyle")) {
        static constexpr std::array<const char*, 3> names{"table", "pivot", "name"};
        const auto v = read_attrs(node, names);
        mta::table_style style;
        style.table = !v[0] || string_to_boolean(v[0], false);
        style.pivot = !v[1] || string_to_boolean(v[1], false);
        style.name = attr_text(v[2]);
        styles.styles.push_back(std::move(style));
        return status_t::done;
    }
    if (name_is(node->name, "tableStyleElement")) {
        if (styles.styles.empty()) return status_t::done;  // no table style to belong to
        static constexpr std::array<const char*, 3> names{"type", "dxfId", "size"};
        const auto v = read_attrs(node, names);
        mta::table_style_element element;
        // The type names the part of the table the element styles: an
        // element of no type that reads is left out.
        if (v[0]) {
            const auto type =
                enum_from_name_or_none<mta::table_style_type_enum>(mta::ENUM_LIST_OF_table_style_type_enum, v[0]);
            if (!type) {
                left_out__(node->name, "type", v[0], unknown_name_problem,
                           "the element is left out");
                return status_t::done;
            }
            element.type = int(*type);
        }
        if (v[1]) element.dxfId = attr_number<int>(v[1]);
        if (v[2]) element.size = attr_number<int>(v[2]);
        styles.styles.back().elements.push_back(element);
        return status_t::done;
    }
    return status_t::skipped;
}

}  // namespace kiv
