// The styles part's dispatch and its number formats, fonts, fills, borders and
// colour lists; the end of the part.
#include "dovan/xml/xl_xml/assignment/assign_for_workbook_style.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "common/include/convert.h"
#include "common/include/errors.h"
#include "dovan/xml/xl_xml/assignment/assign_for_worktable.h"
#include "mta/table/style/builtin/builtin_styles.h"
#include "mta/table/style/style_enums.h"

namespace kiv {

namespace {

constexpr std::array<named_handler<assign_for_workbook_style_t>, 10> style_groups{{
    {"numFmts", &assign_for_workbook_style_t::assign_numFmts},
    {"fonts", &assign_for_workbook_style_t::assign_fonts},
    {"fills", &assign_for_workbook_style_t::assign_fills},
    {"borders", &assign_for_workbook_style_t::assign_borders},
    {"cellStyleXfs", &assign_for_workbook_style_t::assign_cellStyleXfs},
    {"cellXfs", &assign_for_workbook_style_t::assign_cellXfs},
    {"cellStyles", &assign_for_workbook_style_t::assign_cellStyles},
    {"dxfs", &assign_for_workbook_style_t::assign_dxfs},
    {"tableStyles", &assign_for_workbook_style_t::assign_tableStyles},
    {"colors", &assign_for_workbook_style_t::assign_colors},
}};

// The line of a border that a line element names; null for any other name.
mta::line_style* border_line(mta::border_t& b, const char* name) {
    if (name_is(name, "left") || name_is(name, "start")) return &b.left;
    if (name_is(name, "right") || name_is(name, "end")) return &b.right;
    if (name_is(name, "top")) return &b.top;
    if (name_is(name, "bottom")) return &b.bottom;
    if (name_is(name, "diagonal")) return &b.diagonal;
    if (name_is(name, "horizontal")) return &b.horizontal;
    if (name_is(name, "vertical")) return &b.vertical;
    return nullptr;
}

}  // namespace

assign_for_workbook_style_t::assign_for_workbook_style_t(mta::style_sheet& sheet, const xml_part_t* part)
    : m_sheet(sheet), m_part(part) {}

assign_for_workbook_style_t::~assign_for_workbook_style_t() = default;

status_t assign_for_workbook_style_t::assign_node__(const xml_node_t* node) {
    if (node->type == 0) {
        if (!node->closed) return status_t::skipped;
        end_of_part();
        return status_t::done;
    }
    const xml_node_t* group = parent_level(node, 2);
    if (!group) return status_t::skipped;
    for (const auto& g : style_groups)
        if (name_is(group->name, g.name)) return (this->*g.handler)(node);
    if (name_is(group->name, "extLst")) return assign_extLst(node);
    return status_t::skipped;
}

// ---- extensions ----

status_t assign_for_workbook_style_t::assign_extLst(const xml_node_t* node) {
    // Kept whole once it has closed; the nodes below it stay in the tree until then.
    if (node_level(node) != 2 || !node->closed) return status_t::skipped;
    if (std::optional<std::string> kept = keep_element_in_scope(node))
        m_sheet.extLst += *kept;
    else
        refuse_deep__(node);
    return status_t::done;
}

std::string assign_for_workbook_style_t::part_name__() const {
    std::string label = m_part ? part_label(*m_part) : std::string();
    return label.empty() ? std::string("The styles part") : label;
}

void assign_for_workbook_style_t::unknown_attribute__(const xml_node_t* node,
                                                      const xml::sxml::node_attr_t* attribute) const {
    // A namespace declaration is no attribute; an attribute of a later version
    // or another namespace says nothing the model holds.
    const std::string_view name = attribute->name ? attribute->name : "";
    if (name == "xmlns" || name.starts_with("xmlns:")) return;
    report_value__(node->name, attribute->name, attribute->value, "is an attribute the library does not read",
                   "it is left out");
}

void assign_for_workbook_style_t::refuse_deep__(const xml_node_t* node) const {
    if (m_part) {
        refuse_deep_element(node, *m_part);
        return;
    }
    std::string message = "The element " + std::string(node->name ? node->name : "") +
                          " of the styles part nests more than " + std::to_string(max_kept_depth) +
                          " levels deep and is left out.";
    runtime_message::get().add_msg(message);
}

// ---- number formats ----

status_t assign_for_workbook_style_t::assign_numFmts(const xml_node_t* node) {
    if (name_is(node->name, "numFmts")) {
        if (first_visit__(node)) m_numfmt = {0, std::string()};
        return status_t::done;
    }
    if (!name_is(node->name, "numFmt")) return status_t::skipped;
    if (!first_visit__(node)) return status_t::done;
    // The id is what the cell formats name the format by: a format whose id
    // cannot be used is left out.
    const char* id_text = get_attr_value("numFmtId", node->attributes);
    std::string_view problem;
    if (id_text && !read_attr_index(id_text, &problem)) {
        left_out__(node->name, "numFmtId", id_text, problem, "the number format is left out");
        return status_t::done;
    }
    assign_numFmt(m_numfmt, node);
    const auto& [file_id, code] = m_numfmt;
    // A built-in id declared with its own text stays that built-in format; any
    // other declaration is a custom code, kept as written even when its text is a
    // built-in's (those are shown differently from place to place).
    const bool builtin = file_id >= 0 && file_id < mta::num_fmt_t::first_custom_id &&
                         !code.empty() && code == mta::num_fmt_t::get_builtin_numfmt_code(file_id);
    const int id = builtin ? file_id : m_sheet.numFmts.add_from_part(code);
    if (id >= 0) m_numfmt_ids.insert_or_assign(file_id, id);
    m_numfmt = {0, std::string()};
    return status_t::done;
}

status_t assign_for_workbook_style_t::assign_numFmt(std::pair<int, std::string>& numfmt, const xml_node_t* node) {
    static constexpr std::array<const char*, 2> names{"numFmtId", "formatCode"};
    const auto v = read_attrs(node, names);
    if (v[0]) numfmt.first = attr_index(v[0]);
    if (v[1]) numfmt.second = attr_text(v[1]);
    return status_t::done;
}

// ---- fonts ----

status_t assign_for_workbook_style_t::assign_fonts(const xml_node_t* node) {
    if (name_is(node->name, "font")) {
        // An element without children arrives once, closed: reset, then add.
        if (first_visit__(node)) m_font = mta::font_t{};
        if (node->closed) m_sheet.fonts.push_back(m_font);
        return status_t::done;
    }
    if (parent_is(node, "font")) {
        assign_font(m_font, node);
        return status_t::done;
    }
    return status_t::done;
}

status_t assign_for_workbook_style_t::assign_font(mta::font_t& font, const xml_node_t* node) {
    return assign_font_property__(node, font, "name");
}

// ---- fills ----

status_t assign_for_workbook_style_t::assign_fills(const xml_node_t* node) {
    if (name_is(node->name, "fill")) {
        if (first_visit__(node)) m_fill = mta::fill_t{};
        if (node->closed) m_sheet.fills.push_back(m_fill);
        return status_t::done;
    }
    // A fill's content lies at most three levels below it (gradientFill, stop, color).
    if (node_level(node) > 6) return status_t::done;
    const xml_node_t* fill = parent_level(node, 3);
    if (fill && name_is(fill->name, "fill") && first_visit__(node)) return assign_fill(m_fill, node);
    return status_t::done;
}

status_t assign_for_workbook_style_t::assign_fill(mta::fill_t& fill, const xml_node_t* node) {
    if (!first_visit__(node)) return status_t::done;
    const char* name = node->name;
    if (name_is(name, "patternFill")) {
        if (const xml_value v = attribute_of(node, "patternType"))
            fill.patternType = int(mta::get_pattern_type_enum_value(v));
        return status_t::done;
    }
    if (name_is(name, "fgColor")) return assign_element_color(node, fill.fgColor);
    if (name_is(name, "bgColor")) return assign_element_color(node, fill.bgColor);
    if (name_is(name, "gradientFill")) {
        mta::gradien_fill& g = fill.gradient;
        for (const xml::sxml::node_attr_t* a = node->attributes; a; a = a->next) {
            if (name_is(a->name, "degree")) g.degree = attr_number<double>(attr_of(node, a));
            else if (name_is(a->name, "left")) g.left = attr_number<double>(attr_of(node, a));
            else if (name_is(a->name, "top")) g.top = attr_number<double>(attr_of(node, a));
            else if (name_is(a->name, "right")) g.right = attr_number<double>(attr_of(node, a));
            else if (name_is(a->name, "bottom")) g.bottom = attr_number<double>(attr_of(node, a));
            else if (name_is(a->name, "type")) {
                if (name_is(a->value, "linear")) g.type = 0;
                else if (name_is(a->value, "path")) g.type = 1;
            } else {
                unknown_attribute__(node, a);
            }
        }
        return status_t::done;
    }
    if (name_is(name, "stop")) {
        mta::gradien_fill::Stop stop;
        for (const xml::sxml::node_attr_t* a = node->attributes; a; a = a->next) {
            if (name_is(a->name, "position"))
                stop.position = attr_number<double>(attr_of(node, a));
            else
                unknown_attribute__(node, a);
        }
        fill.gradient.stops.push_back(stop);
        return status_t::done;
    }
    if (name_is(name, "color") && parent_is(node, "stop")) {
        if (fill.gradient.stops.empty()) return status_t::done;
        return assign_element_color(node, fill.gradient.stops.back().color);
    }
    return status_t::skipped;
}

// ---- borders ----

void assign_for_workbook_style_t::open_border__(mta::border_t& border, const xml_node_t* node) {
    border = mta::border_t{};
    static constexpr std::array<const char*, 3> names{"diagonalUp", "diagonalDown", "outline"};
    const auto v = read_attrs(node, names);
    border.set(mta::border_t::diagonal_up, string_to_boolean(v[0], false));
    border.set(mta::border_t::diagonal_down, string_to_boolean(v[1], false));
    border.set(mta::border_t::outline, string_to_boolean(v[2], false));
}

status_t assign_for_workbook_style_t::assign_borders(const xml_node_t* node) {
    if (name_is(node->name, "border")) {
        if (first_visit__(node)) open_border__(m_border, node);
        if (node->closed) m_sheet.borders.push_back(m_border);
        return status_t::done;
    }
    const xml_node_t* parent = node->parent;
    if (parent_is(node, "border") || (parent && parent_is(parent, "border"))) assign_border(m_border, node);
    return status_t::done;
}

status_t assign_for_workbook_style_t::assign_border(mta::border_t& border, const xml_node_t* node) {
    if (mta::line_style* line = border_line(border, node->name)) {
        for (const xml::sxml::node_attr_t* a = node->attributes; a; a = a->next)
            if (name_is(a->name, "style")) line->style = int(mta::get_border_style_enum_value(attr_of(node, a)));
        return status_t::done;
    }
    if (name_is(node->name, "color")) {
        color_t color;
        assign_element_color(node, color);
        if (mta::line_style* line = node->parent ? border_line(border, node->parent->name) : nullptr)
            line->color = color;
    }
    return status_t::done;
}

// ---- colour lists ----

status_t assign_for_workbook_style_t::assign_colors(const xml_node_t* node) {
    if (name_is(node->name, "rgbColor")) {
        if (first_visit__(node))
            if (const char* v = get_attr_value("rgb", node->attributes))
                m_sheet.colors.indexedColors.push_back(palette_entry__(node, v));
        return status_t::done;
    }
    if (name_is(node->name, "color")) {
        if (node->status != uint32_t(status_t::done)) {
            color_t color;
            assign_element_color(node, color);
            m_sheet.colors.mruColors.push_back(color);
        }
        return status_t::done;
    }
    return status_t::skipped;
}

uint64_t assign_for_workbook_style_t::palette_entry__(const xml_node_t* node, const char* rgb) const {
    if (const std::optional<uint32_t> argb = read_argb(rgb)) return *argb;
    // Leaving the entry out would move every later one to another index: it
    // keeps the colour of the default palette at its place.
    const size_t index = m_sheet.colors.indexedColors.size();
    uint64_t fallback = 0xFF000000u;
    const auto& defaults = mta::builtin_style_tables::get().indexed_colors;
    if (const auto it = defaults.find(int(index));
        it != defaults.end() && it->second.size() == 7 && it->second[0] == '#')
        fallback = read_argb(it->second.c_str() + 1).value_or(fallback);
    report_value__(node->name, "rgb", rgb, colour_value_problem(rgb),
                   "palette entry " + std::to_string(index) + " keeps its default colour");
    return fallback;
}

// ---- end of the part ----

void assign_for_workbook_style_t::end_of_part() {
    auto remap = [this](int& id) {
        if (const auto it = m_numfmt_ids.find(id); it != m_numfmt_ids.end()) id = it->second;
    };
    for (mta::xf_t& xf : m_sheet.cellStyleXfs) remap(xf.numFmtId);
    for (mta::xf_t& xf : m_sheet.cellXfs) remap(xf.numFmtId);
    // A differential format carries its own code: it follows the renumbering
    // when its id named the same code in the list.
    for (mta::dxf_t& dxf : m_sheet.dxfs) {
        if (!dxf.numFmt) continue;
        const auto it = m_numfmt_ids.find(dxf.numFmt->first);
        if (it == m_numfmt_ids.end()) continue;
        const std::string_view code = it->second < mta::num_fmt_t::first_custom_id
                                          ? mta::num_fmt_t::get_builtin_numfmt_code(it->second)
                                          : m_sheet.numFmts.get(it->second);
        if (code == dxf.numFmt->second) dxf.numFmt->first = it->second;
    }
    m_numfmt_ids.clear();
    check_indexes__();
}

namespace {

// Index `id` into a list of `size` records: kept when it addresses one, else 0
// with a message naming what refers to it. Answers whether it was kept.
bool check_index(int& id, size_t size, const char* list, const std::string& owner) {
    if (id >= 0 && size_t(id) < size) return true;
    std::string message = "The styles part refers to " + std::string(list) + " " + std::to_string(id) + " in " +
                          owner + ", which does not exist; " + list + " 0 is used instead.";
    runtime_message::get().add_msg(message);
    id = 0;
    return false;
}

// A default record at index 0 when the list is empty but something refers to it.
template <class T>
void ensure_first(std::vector<T>& list) {
    if (list.empty()) list.emplace_back();
}

}  // namespace

void assign_for_workbook_style_t::check_indexes__() {
    if (m_sheet.cellXfs.empty() && m_sheet.cellStyleXfs.empty() && m_sheet.cellStyles.empty()) return;
    // Index 0, where the checks fall back to, must exist.
    ensure_first(m_sheet.fonts);
    ensure_first(m_sheet.fills);
    ensure_first(m_sheet.borders);
    if (m_sheet.cellStyleXfs.empty()) {
        mta::xf_t normal;
        normal.apply = mta::apply_all;
        m_sheet.cellStyleXfs.push_back(normal);
    }
    const auto check_xfs = [this](std::vector<mta::xf_t>& list, const std::string& owner, bool has_style) {
        for (size_t k = 0; k < list.size(); ++k) {
            mta::xf_t& xf = list[k];
            const std::string who = owner + (" " + std::to_string(k));
            check_index(xf.fontId, m_sheet.fonts.size(), "font", who);
            check_index(xf.fillId, m_sheet.fills.size(), "fill", who);
            check_index(xf.borderId, m_sheet.borders.size(), "border", who);
            if (has_style) check_index(xf.xfId, m_sheet.cellStyleXfs.size(), "cell style format", who);
            const int id = xf.numFmtId;
            const bool known = (id >= 0 && id < mta::num_fmt_t::first_custom_id) || !m_sheet.numFmts.get(id).empty();
            if (!known) check_index(xf.numFmtId, 0, "number format", who);
        }
    };
    check_xfs(m_sheet.cellStyleXfs, "cell style format", false);
    check_xfs(m_sheet.cellXfs, "cell format", true);
    for (auto& [name, style] : m_sheet.cellStyles)
        check_index(style.xfId, m_sheet.cellStyleXfs.size(), "cell style format", "cell style \"" + name + "\"");
}

}  // namespace kiv
