// Compares what two loaded documents hold, as a load, a save and a load must
// keep it: the sheets (names, order, kinds and states), the date system, each
// cell's value (kind and value; numbers exactly, a NaN equal to a NaN),
// formula text and cached result, each cell's effective style by value (font,
// fill, border, number format code, alignment, protection; not by id), the
// styles of rows and columns, their sizes, the sheets' tables (name, range,
// style, columns), pictures (anchor, image type and size) and comments
// (cell, author, visibility, runs), and the defined names (scope, expression
// and hidden flag).
//
// Every item is written out in one canonical text, and two items are the same
// when their texts are; a difference names the sheet, the cell (or the row,
// column or name) and both texts. The texts of cells and styles are built only
// where a quick test of the values cannot show them equal: numbers, plain
// texts, booleans and formulas are compared as they are held, and a pair of
// styles found equal once is not compared again, so the cost of a cell is a
// few look-ups. Shared by the package fuzz target and the package tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "common/include/a1_text.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "mta/formula/formula_cell.h"
#include "mta/table/cell/column.h"
#include "mta/table/cell/rich_text.h"
#include "mta/table/table.h"
#include "mta/table/utils/comment/cell_comment.h"
#include "mta/table/utils/defined_name/defined_name_manager.h"
#include "mta/table/utils/drawing/image/image.h"
#include "mta/table/utils/drawing/image/table_image.h"
#include "mta/table/utils/table_definition/tabledef.h"
#include "mta/types/cell_types.h"

namespace kiv::roundtrip {

namespace detail {

// A number in a text that is equal for equal values and differs otherwise:
// 21 significant digits hold every double and every 64-bit integer exactly.
// Every NaN is "nan", and -0 is 0.
inline std::string number_text(long double value) {
    if (std::isnan(value)) return "nan";
    if (value == 0) return "0";
    char text[64];
    std::snprintf(text, sizeof text, "%.21Lg", value);
    return text;
}

inline std::string in_quotes(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", u);
            out += code;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

inline std::string color_text(const color_t& c) {
    if (c.is_none()) return "none";
    std::string out;
    if (c.auto_) out += "auto ";
    if (c.has_indexed()) out += "indexed " + std::to_string(c.indexed) + " ";
    if (c.has_theme()) out += "theme " + std::to_string(c.theme) + " ";
    if (c.has_rgb()) {
        char rgb[24];
        std::snprintf(rgb, sizeof rgb, "rgb %08llX ", static_cast<unsigned long long>(c.rgb));
        out += rgb;
    }
    if (c.tint != 0 || std::isnan(c.tint)) out += "tint " + number_text(c.tint) + " ";
    out.pop_back();
    return out;
}

inline std::string font_text(const mta::font_t& f) {
    std::string out = "font " + in_quotes(f.name) + " " + number_text(f.sz) + "pt colour (" + color_text(f.color) +
                      ") family " + std::to_string(f.family) + " scheme " + std::to_string(f.scheme) + " charset " +
                      std::to_string(f.charset) + " underline " + std::to_string(f.underline) + " vertAlign " +
                      std::to_string(f.vertAlign);
    const std::pair<bool, const char*> flags[] = {{f.b, "bold"},         {f.i, "italic"},     {f.strike, "strike"},
                                                  {f.outline, "outline"}, {f.shadow, "shadow"}, {f.condense, "condense"},
                                                  {f.extend, "extend"}};
    for (const auto& [on, name] : flags)
        if (on) out += std::string(" ") + name;
    return out;
}

inline std::string fill_text(const mta::fill_t& f) {
    std::string out = "fill pattern " + std::to_string(f.patternType) + " fg (" + color_text(f.fgColor) + ") bg (" +
                      color_text(f.bgColor) + ")";
    const mta::gradien_fill& g = f.gradient;
    if (!(g == mta::gradien_fill{})) {
        out += " gradient type " + std::to_string(g.type) + " degree " + number_text(g.degree) + " box " +
               number_text(g.left) + "," + number_text(g.right) + "," + number_text(g.top) + "," +
               number_text(g.bottom) + " stops";
        for (const auto& stop : g.stops) out += " " + number_text(stop.position) + ":(" + color_text(stop.color) + ")";
    }
    return out;
}

inline std::string border_text(const mta::border_t& b) {
    const std::pair<const char*, const mta::line_style*> lines[] = {
        {"left", &b.left},         {"right", &b.right},       {"top", &b.top},          {"bottom", &b.bottom},
        {"horizontal", &b.horizontal}, {"vertical", &b.vertical}, {"diagonal", &b.diagonal}};
    std::string out = "border";
    for (const auto& [name, line] : lines)
        if (line->style != 0 || !line->color.is_none())
            out += std::string(" ") + name + " " + std::to_string(line->style) + " (" + color_text(line->color) + ")";
    if (b.has(mta::border_t::diagonal_down)) out += " diagonalDown";
    if (b.has(mta::border_t::diagonal_up)) out += " diagonalUp";
    if (b.has(mta::border_t::outline)) out += " outline";
    return out;
}

inline std::string alignment_text(const mta::alignment_t& a) {
    std::string out = "alignment h " + std::to_string(a.horizontal) + " v " + std::to_string(a.vertical) +
                      " indent " + std::to_string(a.indent) + " relativeIndent " + std::to_string(a.relativeIndent) +
                      " rotation " + std::to_string(a.textRotation) + " readingOrder " +
                      std::to_string(a.readingOrder);
    if (a.wrapText) out += " wrap";
    if (a.shrinkToFit) out += " shrink";
    if (a.justifyLastLine) out += " justifyLastLine";
    return out;
}

// The effective settings of a style by value, part by part; the cell style
// it is based on (xfId) and the apply flags are not part of it.
// A number format given by id alone is looked up in the style manager.
inline std::vector<std::pair<const char*, std::string>> style_parts(const mta::style_settings_t& s,
                                                                    const mta::style_manager_t& styles) {
    std::string_view code = s.get_numfmt_code();
    if (code.empty()) code = styles.get_numfmt_code(s.get_numfmt_id());
    const mta::Protection& p = s.get_protection();
    return {{"number format", code.empty() ? "id " + std::to_string(s.get_numfmt_id()) : in_quotes(code)},
            {"font", font_text(s.get_font())},
            {"fill", fill_text(s.get_fill())},
            {"border", border_text(s.get_border())},
            {"alignment", alignment_text(s.get_alignment())},
            {"protection", std::string(p.locked ? "locked" : "unlocked") + (p.hidden ? " hidden" : "") +
                               (s.quote_pre() ? " quotePrefix" : "")}};
}

inline std::string rich_text_text(const mta::rich_text& text) {
    std::string out = "rich text";
    for (unsigned long i = 0; i < text.size(); ++i) {
        const mta::rich_text_run* run = text.get_run(i);
        out += " [" + in_quotes(run->text) + " " + font_text(run->font) + "]";
    }
    return out;
}

inline std::string cached_text(const mta::formula::formula_cell& formula) {
    const auto& value = formula.get_formula_value();
    if (!value) return "no cached result";
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, double>)
                return "cached number " + number_text(v);
            else if constexpr (std::is_same_v<T, std::string>)
                return "cached text " + in_quotes(v);
            else if constexpr (std::is_same_v<T, bool>)
                return std::string("cached boolean ") + (v ? "TRUE" : "FALSE");
            else if constexpr (std::is_same_v<T, datetime_base_t<1900, true>>)
                return "cached date-time " + number_text(v.serial());
            else if constexpr (std::is_same_v<T, mta::formula::formula_error>)
                return "cached error " + std::string(mta::error_value_text(static_cast<int>(v.get_err_value())));
            else
                return "cached array " + std::to_string(v.size().row) + "x" + std::to_string(v.size().column);
        },
        *value);
}

// The value of a cell: its kind and value, a formula's text and cached result.
inline std::string value_text(const mta::cell_t& cell) {
    const auto& value = cell.value();
    if (!value) return "empty";
    return std::visit(
        [&](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long long> || std::is_same_v<T, double>)
                return "number " + number_text(static_cast<long double>(v));
            else if constexpr (std::is_same_v<T, bool>)
                return std::string("boolean ") + (v ? "TRUE" : "FALSE");
            else if constexpr (std::is_same_v<T, datetime_base_t<1900, true>>)
                return "date-time " + number_text(v.serial());
            else if constexpr (std::is_same_v<T, mta::error_value_enum>)
                return "error " + std::string(mta::error_value_text(static_cast<int>(v)));
            else if constexpr (std::is_same_v<T, mta::formula::formula_cell*>) {
                std::string out = "formula " + in_quotes(v->get_display_expr().view());
                const auto& props = v->get_props();
                if (props.type == mta::formula::formula_type_enum::array) {
                    const range_t ref = v->get_formula_range();
                    out += " array " + to_a1(ref.first.row, ref.first.col) + ":" + to_a1(ref.last.row, ref.last.col);
                }
                return out + " " + cached_text(*v);
            } else {  // texts and rich texts
                if (cell.kind() == 5 && cell.get_rich_text()) return rich_text_text(*cell.get_rich_text());
                return "text " + in_quotes(cell.get_text());
            }
        },
        *value);
}

// Whether two numbers have the same text: equal values, or both NaN.
inline bool same_number(long double a, long double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The number a cell value holds, when it holds one.
inline bool number_of(const mta::cell_value_t& value, long double& out) {
    if (const int* i = std::get_if<int>(&value))
        out = *i;
    else if (const long long* l = std::get_if<long long>(&value))
        out = static_cast<long double>(*l);
    else if (const double* d = std::get_if<double>(&value))
        out = *d;
    else
        return false;
    return true;
}

// Whether two formulas' cached results have the same text.
inline bool same_cached(const mta::formula::formula_cell& a, const mta::formula::formula_cell& b) {
    const auto& va = a.get_formula_value();
    const auto& vb = b.get_formula_value();
    if (!va || !vb) return !va && !vb;
    const double* x = std::get_if<double>(&*va);
    const double* y = std::get_if<double>(&*vb);
    if (x && y) return same_number(*x, *y);
    return cached_text(a) == cached_text(b);
}

// Whether two cells' values have the same text (value_text), told from the
// values where they allow it and from the texts otherwise.
inline bool same_value(const mta::cell_t& a, const mta::cell_t& b) {
    const auto& va = a.value();
    const auto& vb = b.value();
    if (!va || !vb) return !va && !vb;
    long double x = 0, y = 0;
    if (number_of(*va, x) && number_of(*vb, y)) return same_number(x, y);
    if (a.kind() == 4 && b.kind() == 4 && std::holds_alternative<std::string_view>(*va) &&
        std::holds_alternative<std::string_view>(*vb))
        return a.get_text() == b.get_text();
    const bool* p = std::get_if<bool>(&*va);
    const bool* q = std::get_if<bool>(&*vb);
    if (p && q) return *p == *q;
    mta::formula::formula_cell* const* f = std::get_if<mta::formula::formula_cell*>(&*va);
    mta::formula::formula_cell* const* g = std::get_if<mta::formula::formula_cell*>(&*vb);
    if (f && g && *f && *g) {
        const bool array_f = (*f)->get_props().type == mta::formula::formula_type_enum::array;
        const bool array_g = (*g)->get_props().type == mta::formula::formula_type_enum::array;
        if ((*f)->get_display_expr() == (*g)->get_display_expr().view() && !array_f && !array_g)
            return same_cached(**f, **g);
    }
    return value_text(a) == value_text(b);
}

// Adds [start, end) ranges of 1-based lines where something may change.
inline void add_runs_of_column_values(const mta::Column& column, std::vector<std::pair<int, int>>& out) {
    for (const auto& block : column.cells())
        if (block.type != mdds::mtv::element_type_empty)
            out.emplace_back(static_cast<int>(block.position) + 1, static_cast<int>(block.position + block.size) + 1);
}

// The first lines of the runs of a run-length array (keys shifted by `offset`).
template <typename Runs>
void add_run_starts(const Runs& runs, int offset, std::set<int>& out) {
    for (const auto& run : runs) out.insert(static_cast<int>(run.start) + offset);
}

inline void add_size_starts(const mta::rc_hw<int, long long>& sizes, std::set<int>& out) {
    for (auto it = sizes.tree().begin(); it != sizes.tree().end(); ++it) out.insert(it.key());
}

class comparer {
public:
    explicit comparer(std::size_t limit) : limit_(limit) {}

    bool full() const { return differences_.size() >= limit_; }
    std::vector<std::string> take() { return std::move(differences_); }

    void differ(const std::string& where, const std::string& first, const std::string& second) {
        if (first == second || full()) return;
        differences_.push_back(where + ": first load " + first + "; second load " + second);
    }

    // A cell's effective style is its own style, or else its row's style
    // with its column's over it: Table::get_cell_style reads nothing else.
    // A key names it by those ids (the own id; or the row's and the column's
    // ids above it; or a bit of its own for a place outside the table), and
    // the style of id n (of a row or a column, say) has the key n.
    static constexpr std::uint64_t outside_key = std::uint64_t{1} << 48;

    static std::uint64_t style_key(const mta::Table& t, unsigned short own, int row, int col) {
        if (!t.valid_row(row) || !t.valid_col(col)) return outside_key;
        if (own != 0) return own;
        return std::uint64_t{t.row_attrs().get(row).style_id} << 16 |
               std::uint64_t{t.col_attrs().get(col).style_id} << 32;
    }

    // Each part of two styles that differs: the styles of keys ka and kb,
    // whose settings style_a() and style_b() give. A pair of keys whose
    // styles were found equal is not compared again. `where` gives the place.
    template <typename Where, typename StyleA, typename StyleB>
    void differ_style(const Where& where, const mta::Table& ta, std::uint64_t ka, const StyleA& style_a,
                      const mta::Table& tb, std::uint64_t kb, const StyleB& style_b) {
        if (full()) return;
        const std::pair<std::uint64_t, std::uint64_t> keys{ka, kb};
        if (same_styles_.count(keys)) return;
        const auto pa = style_parts(style_a(), ta.get_style_manager());
        const auto pb = style_parts(style_b(), tb.get_style_manager());
        bool same = true;
        for (std::size_t i = 0; i < pa.size(); ++i) {
            if (pa[i].second == pb[i].second) continue;
            same = false;
            differ(where() + " " + pa[i].first, pa[i].second, pb[i].second);
        }
        if (same) same_styles_.insert(keys);
    }

    void workbooks(const workbook_t& a, const workbook_t& b) {
        differ("workbook date system", a.is_date1904() ? "1904" : "1900", b.is_date1904() ? "1904" : "1900");
        const auto& sa = a.get_sheets();
        const auto& sb = b.get_sheets();
        differ("workbook sheet count", std::to_string(sa.size()), std::to_string(sb.size()));
        for (std::size_t i = 0; i < std::min(sa.size(), sb.size()) && !full(); ++i) {
            const std::string where = "sheet " + std::to_string(i + 1);
            differ(where + " name", in_quotes(sa[i].name), in_quotes(sb[i].name));
            differ(where + " kind and state", sheet_text(sa[i]), sheet_text(sb[i]));
            const mta::Table* ta = table_of(sa[i]);
            const mta::Table* tb = table_of(sb[i]);
            differ(where + " grid", ta ? "present" : "none", tb ? "present" : "none");
            if (ta && tb) tables("sheet " + in_quotes(sa[i].name), *ta, *tb);
        }
        names(a, b);
    }

private:
    static std::string sheet_text(const Sheet& s) {
        return "kind " + std::to_string(s.kind) + " state " + std::to_string(s.state);
    }

    static const mta::Table* table_of(const Sheet& s) {
        return s.worksheet ? s.worksheet->get_active_worktable() : nullptr;
    }

    void tables(const std::string& sheet, const mta::Table& a, const mta::Table& b) {
        same_styles_.clear();  // a table may have a style manager of its own
        cells(sheet, a, b);
        lines(sheet, a, b);
        lists(sheet, a, b);
        pictures(sheet, a, b);
        comments(sheet, a, b);
    }

    // Two lists of texts, entry by entry.
    void differ_lists(const std::string& what, const std::vector<std::string>& a, const std::vector<std::string>& b) {
        differ(what + " count", std::to_string(a.size()), std::to_string(b.size()));
        for (std::size_t i = 0; i < std::min(a.size(), b.size()) && !full(); ++i)
            differ(what + " " + std::to_string(i + 1), a[i], b[i]);
    }

    // The tables (list objects) of a sheet, in the manager's order.
    static std::vector<std::string> list_texts(const mta::Table& t) {
        std::vector<std::string> out;
        const mta::tabledef_manager_t& manager = t.get_tabledef_manager();
        for (unsigned long i = 0; i < manager.size(); ++i) {
            const mta::tabledef_t* table = manager.get_tabledef(manager.get_tabledef_name(i));
            if (!table) continue;
            const mta::tabledef_data_t& d = table->data();
            std::string text = in_quotes(manager.get_tabledef_name(i)) + " display " + in_quotes(d.display_name) +
                               " ref " + to_range_text(d.range) + " type " + std::to_string(int(d.type)) +
                               " style " + in_quotes(d.style_name) + (d.show_row_stripes ? " stripes" : "") +
                               " header rows " + std::to_string(d.attr.header_row_count) + " totals rows " +
                               std::to_string(d.attr.totals_row_count) + " columns";
            for (const mta::tabledef_column_t& c : d.columns) {
                text += " " + in_quotes(c.name) + "#" + std::to_string(c.id) + "/" +
                        std::to_string(int(c.totals_row_function));
                if (!c.totals_row_label.empty()) text += " label " + in_quotes(c.totals_row_label);
                if (!c.calculated_column_formula.empty()) text += " = " + in_quotes(c.calculated_column_formula);
                if (!c.totals_row_formula.empty()) text += " total = " + in_quotes(c.totals_row_formula);
            }
            out.push_back(std::move(text));
        }
        return out;
    }

    static std::string to_range_text(const range_t& r) {
        return to_a1(r.first.row, r.first.col) + ":" + to_a1(r.last.row, r.last.col);
    }

    void lists(const std::string& sheet, const mta::Table& a, const mta::Table& b) {
        differ_lists(sheet + " table", list_texts(a), list_texts(b));
    }

    // The pictures of a sheet (background pictures apart), in the order of
    // their anchors: kind, cells, offsets, extent and image.
    static std::vector<std::string> picture_texts(const mta::Table& t) {
        std::vector<std::string> out;
        for (const auto& [id, p] : t.get_image_manager()) {
            if (p.table_id() != t.get_table_id()) continue;
            const bool background = p.purpose() == mta::image::table_image_purpose_enum::background;
            std::string text = background ? "background" : "picture";
            switch (p.anchor_type()) {
                case mta::image::image_anchor_type_enum::two_cells: {
                    const auto& r = p.two_cell();
                    text += " two cells " + std::to_string(int(p.edit_as())) + " " + to_a1(r.from_row, r.from_col) +
                            "+" + std::to_string(r.from_col_offset) + "," + std::to_string(r.from_row_offset) + " " +
                            to_a1(r.to_row, r.to_col) + "+" + std::to_string(r.to_col_offset) + "," +
                            std::to_string(r.to_row_offset);
                    break;
                }
                case mta::image::image_anchor_type_enum::one_cell: {
                    const auto& r = p.one_cell();
                    text += " one cell " + to_a1(r.row, r.col) + "+" + std::to_string(r.col_offset) + "," +
                            std::to_string(r.row_offset) + " " + std::to_string(r.width) + "x" +
                            std::to_string(r.height);
                    break;
                }
                case mta::image::image_anchor_type_enum::absolute: {
                    const auto& r = p.absolute();
                    text += " absolute " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                            std::to_string(r.width) + "x" + std::to_string(r.height);
                    break;
                }
            }
            if (const auto& image = p.image())
                text += " image type " + std::to_string(int(image->get_type())) + " of " +
                        std::to_string(image->get_data_size()) + " bytes";
            out.push_back(std::move(text));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    void pictures(const std::string& sheet, const mta::Table& a, const mta::Table& b) {
        differ_lists(sheet + " picture", picture_texts(a), picture_texts(b));
    }

    // The comments of a sheet by cell: author, visibility and runs.
    static std::vector<std::string> comment_texts(const mta::Table& t) {
        std::vector<std::string> out;
        const mta::utils::cell_comment& notes = t.get_comments();
        for (const coord_t& at : notes.get_comment_coords()) {
            std::string text = to_a1(at.row, at.col) + " by " + in_quotes(notes.get_author(at.row, at.col)) +
                               (notes.visible(at.row, at.col) ? " shown" : " hidden");
            if (const mta::rich_text* runs = notes.richtext(at.row, at.col)) text += " " + rich_text_text(*runs);
            out.push_back(std::move(text));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    void comments(const std::string& sheet, const mta::Table& a, const mta::Table& b) {
        differ_lists(sheet + " comment", comment_texts(a), comment_texts(b));
    }

    void cell(const std::string& sheet, const mta::Table& a, const mta::Table& b, int row, int col) {
        const mta::cell_t va = a.get_cell(row, col);
        const mta::cell_t vb = b.get_cell(row, col);
        const auto where = [&] { return sheet + " cell " + to_a1(row, col); };
        if (!same_value(va, vb)) differ(where() + " value", value_text(va), value_text(vb));
        differ_style([&] { return where() + " style"; }, a, style_key(a, va.style_id(), row, col),
                     [&] { return a.get_cell_style(row, col); }, b, style_key(b, vb.style_id(), row, col),
                     [&] { return b.get_cell_style(row, col); });
    }

    // Every cell holding a value in either table, and every run of cells
    // with a style of their own in either.
    void cells(const std::string& sheet, const mta::Table& a, const mta::Table& b) {
        // The rows where a row's style may change, the same for every column.
        std::set<int> row_set{1};
        add_run_starts(a.row_attrs(), 0, row_set);
        add_run_starts(b.row_attrs(), 0, row_set);
        const std::vector<int> row_starts(row_set.begin(), row_set.end());
        const int columns = std::max(a.columns().size(), b.columns().size());
        for (int col = 1; col <= columns && !full(); ++col) {
            const mta::Column* ca = col <= a.columns().size() ? &a.columns()[col] : nullptr;
            const mta::Column* cb = col <= b.columns().size() ? &b.columns()[col] : nullptr;
            std::vector<std::pair<int, int>> runs;
            if (ca) add_runs_of_column_values(*ca, runs);
            if (cb) add_runs_of_column_values(*cb, runs);
            std::sort(runs.begin(), runs.end());
            std::vector<std::pair<int, int>> compared;  // [first, end) runs of rows, in order
            for (const auto& [first, end] : runs) {
                const int from = compared.empty() ? first : std::max(first, compared.back().second);
                for (int row = from; row < end && !full(); ++row) cell(sheet, a, b, row, col);
                if (!compared.empty() && first <= compared.back().second)
                    compared.back().second = std::max(compared.back().second, end);
                else
                    compared.emplace_back(first, end);
            }
            const auto value_compared = [&compared](int row) {
                const auto it = std::upper_bound(compared.begin(), compared.end(), std::pair{row, INT32_MAX});
                return it != compared.begin() && row < std::prev(it)->second;
            };
            // A cell's own style holds over a run of its column; where neither
            // has one, the row and column styles compared below decide.
            std::set<int> own_starts;
            if (ca) add_run_starts(ca->styles().array(), 1, own_starts);
            if (cb) add_run_starts(cb->styles().array(), 1, own_starts);
            std::vector<int> starts;
            starts.reserve(own_starts.size() + row_starts.size());
            std::set_union(own_starts.begin(), own_starts.end(), row_starts.begin(), row_starts.end(),
                           std::back_inserter(starts));
            for (const int row : starts) {
                if (full()) break;
                if (row < 1 || row > a.row_count() || value_compared(row)) continue;
                const unsigned short own_a = ca ? ca->get_style_id(row) : 0;
                const unsigned short own_b = cb ? cb->get_style_id(row) : 0;
                if (own_a != 0 || own_b != 0)
                    differ_style([&] { return sheet + " cell " + to_a1(row, col) + " style"; }, a,
                                 style_key(a, own_a, row, col), [&] { return a.get_cell_style(row, col); }, b,
                                 style_key(b, own_b, row, col), [&] { return b.get_cell_style(row, col); });
            }
        }
    }

    // Row and column styles and sizes, run by run.
    void lines(const std::string& sheet, const mta::Table& a, const mta::Table& b) {
        const auto& styles_a = a.get_style_manager();
        const auto& styles_b = b.get_style_manager();
        differ(sheet + " default row height", std::to_string(a.default_row_height_emu()),
               std::to_string(b.default_row_height_emu()));
        differ(sheet + " default column width", std::to_string(a.default_col_width_emu()),
               std::to_string(b.default_col_width_emu()));

        std::set<int> rows;
        add_run_starts(a.row_attrs(), 0, rows);
        add_run_starts(b.row_attrs(), 0, rows);
        for (const int row : rows) {
            if (full()) return;
            const auto ia = a.row_attrs().get(row).style_id, ib = b.row_attrs().get(row).style_id;
            if (ia != 0 || ib != 0)
                differ_style([&] { return sheet + " row " + std::to_string(row) + " style"; }, a, ia,
                             [&] { return styles_a.get_style_by_id(ia); }, b, ib,
                             [&] { return styles_b.get_style_by_id(ib); });
        }
        std::set<int> cols;
        add_run_starts(a.col_attrs(), 0, cols);
        add_run_starts(b.col_attrs(), 0, cols);
        for (const int col : cols) {
            if (full()) return;
            const auto ia = a.col_attrs().get(col).style_id, ib = b.col_attrs().get(col).style_id;
            if (ia != 0 || ib != 0)
                differ_style([&] { return sheet + " column " + column_name(col) + " style"; }, a, ia,
                             [&] { return styles_a.get_style_by_id(ia); }, b, ib,
                             [&] { return styles_b.get_style_by_id(ib); });
        }

        sizes(sheet + " row ", " height", a.row_heights(), b.row_heights(), false);
        sizes(sheet + " column ", " width", a.col_widths(), b.col_widths(), true);
    }

    static std::string column_name(int col) {
        const std::string a1 = to_a1(1, col);
        return a1.substr(0, a1.find_first_of("0123456789"));
    }

    void sizes(const std::string& prefix, const char* what, const mta::rc_hw<int, long long>& a,
               const mta::rc_hw<int, long long>& b, bool columns) {
        std::set<int> starts;
        add_size_starts(a, starts);
        add_size_starts(b, starts);
        using size_t_ = mta::rc_hw<int, long long>;
        const auto is_default = [](const size_t_::value_t v) { return !v.found || v.value == size_t_::default_marker; };
        const auto text = [&](const size_t_::value_t v) {
            return is_default(v) ? std::string("default") : std::to_string(v.value) + " EMU";
        };
        for (const int line : starts) {
            if (full()) return;
            if (line < a.first_key() || line > a.last_key()) continue;
            const size_t_::value_t va = a.get_value(line), vb = b.get_value(line);
            if (is_default(va) ? is_default(vb) : !is_default(vb) && va.value == vb.value) continue;
            differ(prefix + (columns ? column_name(line) : std::to_string(line)) + what, text(va), text(vb));
        }
    }

    // Defined names by scope (the sheet's name) and name.
    void names(const workbook_t& a, const workbook_t& b) {
        const auto map_a = names_of(a), map_b = names_of(b);
        for (const auto& [key, value] : map_a) {
            const auto it = map_b.find(key);
            differ("defined name " + key, value, it == map_b.end() ? "missing" : it->second);
        }
        for (const auto& [key, value] : map_b)
            if (!map_a.count(key)) differ("defined name " + key, "missing", value);
    }

    static std::map<std::string, std::string> names_of(const workbook_t& book) {
        std::map<std::string, std::string> out;
        const worktable_t* any = book.get_any_worktable();
        if (!any) return out;
        const mta::defined_name_manager& names = any->get_defined_name_manager();
        for (unsigned long i = 0; i < names.size(); ++i) {
            const int local = names.get_local_id(i);
            std::string scope = "workbook";
            if (local != -1) {
                const int position = book.get_worksheet_sn__(local);
                scope = position >= 0 && static_cast<std::size_t>(position) < book.get_sheets().size()
                            ? "sheet " + in_quotes(book.get_sheets()[static_cast<std::size_t>(position)].name)
                            : "table id " + std::to_string(local);
            }
            // Of a name's other properties the workbook writes the hidden flag
            // only: the rest (comment, description, function, ...) is kept in
            // memory as read but is not saved, so it is not compared.
            const mta::defined_name_prop* p = names.get_props(i);
            const std::string value =
                in_quotes(names.get_expr(i)) + (p && (p->flags & 0x2) ? " hidden" : "");
            out[in_quotes(names.get_name(i)) + " (" + scope + ")"] = value;
        }
        return out;
    }

    struct key_pair_hash {
        std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& keys) const {
            return std::hash<std::uint64_t>{}(keys.first * 0x9E3779B97F4A7C15ull ^ keys.second);
        }
    };

    std::size_t limit_;
    std::vector<std::string> differences_;
    // Pairs of style keys of the sheet being compared whose styles are equal.
    std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, key_pair_hash> same_styles_;
};

}  // namespace detail

// The differences between what two loaded documents hold, at most `limit` of
// them; empty when they hold the same.
inline std::vector<std::string> differences(const xml_document_t& first, const xml_document_t& second,
                                            std::size_t limit = 20) {
    detail::comparer compare(limit);
    const workbook_t* a = first.get_workbook();
    const workbook_t* b = second.get_workbook();
    if (!a || !b) {
        compare.differ("workbook", a ? "present" : "none", b ? "present" : "none");
        return compare.take();
    }
    compare.workbooks(*a, *b);
    return compare.take();
}

}  // namespace kiv::roundtrip
