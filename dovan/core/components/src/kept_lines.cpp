#include "dovan/core/components/src/kept_lines.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "common/include/a1_text.h"
#include "common/include/ascii.h"
#include "common/include/text_case.h"
#include "common/source/xml/xml_text.h"

namespace kiv {

namespace {

using mta::formula::line_edit_t;
using mta::image::edit_as_enum;
using mta::image::two_cell_region_t;

constexpr size_t npos = std::string_view::npos;

std::string_view trimmed(std::string_view v) {
    while (!v.empty() && is_xml_space(v.front())) v.remove_prefix(1);
    while (!v.empty() && is_xml_space(v.back())) v.remove_suffix(1);
    return v;
}

// ---- XML read as spans of the text ----

struct attr_span {
    std::string_view name;
    size_t begin = 0;  // the blanks before the name
    size_t value_begin = 0;
    size_t value_end = 0;  // the closing quote
    char quote = '"';
};

struct element_span {
    std::string_view name;
    std::string_view local;  // the name without its prefix
    size_t begin = 0;        // '<' of the start tag
    size_t start_end = 0;    // after the start tag
    size_t content_end = 0;  // '<' of the end tag
    size_t end = 0;          // after the end tag
    bool closed = false;     // its end tag (or "/>") was read
    bool plain = true;       // its content is text alone
    int parent = -1;
    std::vector<attr_span> attrs;
    std::vector<int> children;
};

// The elements of a text in document order (a parent before its children),
// with the places of their tags, attributes and texts. An end tag closes the
// innermost open element of its name, and the elements opened inside that
// one and never closed (as `<br>` in some drawings) end there without
// content of their own. False for a text that does not read so.
bool read_spans(std::string_view text, std::vector<element_span>& elements) {
    const size_t n = text.size();
    std::vector<int> open;
    const auto at = [&](size_t i, std::string_view s) { return i <= n && text.substr(i, s.size()) == s; };
    const auto markup_inside = [&] {
        if (!open.empty()) elements[static_cast<size_t>(open.back())].plain = false;
    };
    size_t i = 0;
    while ((i = text.find('<', i)) != npos) {
        if (at(i, "<!--") || at(i, "<![CDATA[") || at(i, "<?") || at(i, "<!")) {
            const std::string_view close = at(i, "<!--")        ? "-->"
                                           : at(i, "<![CDATA[") ? "]]>"
                                           : at(i, "<?")        ? "?>"
                                                                : ">";
            const size_t j = text.find(close, i + 2);
            if (j == npos) return false;
            markup_inside();
            i = j + close.size();
            continue;
        }
        if (at(i, "</")) {
            size_t q = i + 2;
            while (q < n && !is_xml_space(text[q]) && text[q] != '>') ++q;
            const std::string_view name = text.substr(i + 2, q - i - 2);
            const size_t gt = text.find('>', q);
            if (gt == npos) return false;
            const auto match = std::find_if(open.rbegin(), open.rend(),
                                            [&](int e) { return elements[static_cast<size_t>(e)].name == name; });
            if (match == open.rend()) return false;
            const int target = *match;
            while (open.back() != target) {
                element_span& left = elements[static_cast<size_t>(open.back())];
                left.content_end = left.end = left.start_end;
                left.plain = false;
                open.pop_back();
            }
            element_span& e = elements[static_cast<size_t>(target)];
            e.content_end = i;
            e.end = gt + 1;
            e.closed = true;
            open.pop_back();
            i = gt + 1;
            continue;
        }
        element_span e;
        size_t k = i + 1;
        while (k < n && !is_xml_space(text[k]) && text[k] != '>' && text[k] != '/') ++k;
        if (k == i + 1) return false;
        e.name = text.substr(i + 1, k - i - 1);
        const size_t colon = e.name.find(':');
        e.local = colon == npos ? e.name : e.name.substr(colon + 1);
        e.begin = i;
        bool empty = false;
        for (;;) {
            const size_t before = k;
            while (k < n && is_xml_space(text[k])) ++k;
            if (k >= n) return false;
            if (text[k] == '>') {
                ++k;
                break;
            }
            if (text[k] == '/') {
                if (k + 1 >= n || text[k + 1] != '>') return false;
                k += 2;
                empty = true;
                break;
            }
            if (k == before) return false;
            size_t m = k;
            while (m < n && !is_xml_space(text[m]) && text[m] != '=' && text[m] != '>' && text[m] != '/') ++m;
            attr_span a;
            a.name = text.substr(k, m - k);
            a.begin = before;
            while (m < n && is_xml_space(text[m])) ++m;
            if (a.name.empty() || m >= n || text[m] != '=') return false;
            ++m;
            while (m < n && is_xml_space(text[m])) ++m;
            if (m >= n || (text[m] != '"' && text[m] != '\'')) return false;
            a.quote = text[m];
            a.value_begin = m + 1;
            a.value_end = text.find(a.quote, m + 1);
            if (a.value_end == npos) return false;
            e.attrs.push_back(a);
            k = a.value_end + 1;
        }
        e.start_end = k;
        e.parent = open.empty() ? -1 : open.back();
        const int index = static_cast<int>(elements.size());
        if (e.parent >= 0) {
            elements[static_cast<size_t>(e.parent)].children.push_back(index);
            elements[static_cast<size_t>(e.parent)].plain = false;
        }
        if (empty) {
            e.content_end = e.end = e.start_end;
            e.closed = true;
        }
        elements.push_back(std::move(e));
        if (!empty) open.push_back(index);
        i = k;
    }
    return open.empty() && !elements.empty();
}

// A text with its character and entity references resolved; a reference
// that does not read stays as written.
std::string decoded(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const size_t semi = raw[i] == '&' ? raw.find(';', i) : npos;
        if (semi == npos || semi - i > 10) {
            out += raw[i];
            continue;
        }
        const std::string_view ref = raw.substr(i + 1, semi - i - 1);
        static constexpr std::pair<std::string_view, char> named[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        const auto found =
            std::find_if(std::begin(named), std::end(named), [&](const auto& p) { return p.first == ref; });
        if (found != std::end(named)) {
            out += found->second;
            i = semi;
            continue;
        }
        uint32_t code = 0;
        const bool hex = ref.size() > 1 && ref[0] == '#' && (ref[1] == 'x' || ref[1] == 'X');
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        if (ref.empty() || ref[0] != '#' || digits.empty() || ec != std::errc() ||
            end != digits.data() + digits.size() || code == 0 || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            out += raw[i];
            continue;
        }
        xml::append_utf8(out, code);
        i = semi;
    }
    return out;
}

// A value written inside `quote` (an attribute), or as element text (0).
std::string escaped(std::string_view value, char quote) {
    std::string out;
    for (const char c : value) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"' && quote == '"') out += "&quot;";
        else if (c == '\'' && quote == '\'') out += "&apos;";
        else out += c;
    }
    return out;
}

bool flag_of(const std::optional<std::string>& value) {
    if (!value) return false;
    std::string v(trimmed(*value));
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return v == "1" || v == "true";
}

template <typename Number>
std::optional<Number> number_of(std::string_view text) {
    text = trimmed(text);
    Number value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// ---- A1 references with their "$" markers ----

struct a1_end {
    int row = 0;
    int col = 0;
    bool col_abs = false;
    bool row_abs = false;
};

struct a1_area {
    a1_end first;
    a1_end last;
    bool range = false;  // written as two ends

    range_t as_range() const {
        range_t r;
        r.first.row = first.row;
        r.first.col = first.col;
        r.last.row = last.row;
        r.last.col = last.col;
        return r;
    }
};

bool read_end(std::string_view& text, a1_end& end) {
    size_t i = 0;
    if (i < text.size() && text[i] == '$') end.col_abs = (++i, true);
    int col = 0, letters = 0;
    for (; i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])); ++i) {
        if (++letters > 3) return false;
        col = col * 26 + (std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
    }
    if (i < text.size() && text[i] == '$') end.row_abs = (++i, true);
    int row = 0, digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (++digits > 7) return false;
        row = row * 10 + (text[i] - '0');
    }
    if (!letters || !digits || !is_valid_cell(row, col)) return false;
    end.row = row;
    end.col = col;
    text.remove_prefix(i);
    return true;
}

std::optional<a1_area> read_area(std::string_view text) {
    a1_area area;
    if (!read_end(text, area.first)) return std::nullopt;
    area.last = area.first;
    if (text.empty()) return area;
    if (text.front() != ':') return std::nullopt;
    text.remove_prefix(1);
    if (!read_end(text, area.last) || !text.empty()) return std::nullopt;
    area.range = true;
    return area;
}

std::string text_of(const a1_end& end) {
    const std::string plain = to_a1(end.row, end.col);
    const size_t digit = plain.find_first_of("0123456789");
    if (digit == std::string::npos) return plain;
    return (end.col_abs ? "$" : "") + plain.substr(0, digit) + (end.row_abs ? "$" : "") + plain.substr(digit);
}

// Two ends, or one where both ends are the same cell written alike.
std::string text_of(const a1_area& area) {
    const a1_end& a = area.first;
    const a1_end& b = area.last;
    const bool one = a.row == b.row && a.col == b.col && a.row_abs == b.row_abs && a.col_abs == b.col_abs;
    return area.range && !one ? text_of(a) + ":" + text_of(b) : text_of(a);
}

// The area after the edit; no value when all its cells are deleted.
std::optional<a1_area> moved_area(const a1_area& area, const line_edit_t& edit) {
    const auto moved = mta::formula::shift_area(area.as_range(), edit);
    if (!moved) return std::nullopt;
    a1_area out = area;
    out.first.row = moved->first.row;
    out.first.col = moved->first.col;
    out.last.row = moved->last.row;
    out.last.col = moved->last.col;
    return out;
}

// A place (a view's top-left or active cell) after the edit: on a deleted
// line it takes the line after the gap.
a1_end placed(const a1_end& cell, const line_edit_t& edit) {
    const coord_t moved = edit.moved(coord_t{edit.table_id, cell.row, cell.col});
    a1_end out = cell;
    if (moved.row == 0) {
        (edit.rows ? out.row : out.col) = edit.at;
    } else {
        out.row = moved.row;
        out.col = moved.col;
    }
    return out;
}

// The blank-separated areas of a text; no value when one does not read.
std::optional<std::vector<a1_area>> read_areas(std::string_view text) {
    std::vector<a1_area> areas;
    while (true) {
        text = trimmed(text);
        if (text.empty()) break;
        size_t cut = 0;
        while (cut < text.size() && !is_xml_space(text[cut])) ++cut;
        const auto area = read_area(text.substr(0, cut));
        if (!area) return std::nullopt;
        areas.push_back(*area);
        text.remove_prefix(cut);
    }
    return areas;
}

std::string text_of(const std::vector<a1_area>& areas) {
    std::string out;
    for (const a1_area& a : areas) out += (out.empty() ? "" : " ") + text_of(a);
    return out;
}

// The top-left cell of the first area, top to bottom, then left to right.
coord_t top_left(const std::vector<a1_area>& areas, int table_id) {
    coord_t best{table_id, 1, 1};
    bool found = false;
    for (const a1_area& a : areas) {
        const int row = std::min(a.first.row, a.last.row), col = std::min(a.first.col, a.last.col);
        if (!found || std::tie(row, col) < std::tie(best.row, best.col)) best = coord_t{table_id, row, col};
        found = true;
    }
    return best;
}

// ---- anchors ----

// An anchor's eight values as the files write them: from column, offset,
// row, offset, then the same for the to cell; lines from 0.
using anchor_values = std::array<std::int64_t, 8>;

two_cell_region_t region_of(const anchor_values& v) {
    two_cell_region_t r;
    r.from_col = static_cast<int>(v[0]) + 1;
    r.from_col_offset = v[1];
    r.from_row = static_cast<int>(v[2]) + 1;
    r.from_row_offset = v[3];
    r.to_col = static_cast<int>(v[4]) + 1;
    r.to_col_offset = v[5];
    r.to_row = static_cast<int>(v[6]) + 1;
    r.to_row_offset = v[7];
    return r;
}

anchor_values values_of(const two_cell_region_t& r) {
    return {r.from_col - 1, r.from_col_offset, r.from_row - 1, r.from_row_offset,
            r.to_col - 1,   r.to_col_offset,   r.to_row - 1,   r.to_row_offset};
}

// Whether a value read as the anchor's k-th is one it can hold: lines
// within the sheet.
bool anchor_value_fits(size_t k, std::int64_t value) { return k % 2 == 1 || (value >= 0 && value < max_rows); }

// ---- the edit of one text ----

// Lists that go with their last record: the list's name and the record's
// (empty: any element).
constexpr std::pair<std::string_view, std::string_view> lists_of_records[] = {
    {"cellWatches", "cellWatch"},
    {"smartTags", "cellSmartTags"},
    {"scenarios", "scenario"},
    {"scenario", "inputCells"},
    {"dataRefs", "dataRef"},
    {"rowBreaks", "brk"},
    {"colBreaks", "brk"},
    {"conditionalFormattings", "conditionalFormatting"},
    {"dataValidations", "dataValidation"},
    {"sparklineGroups", "sparklineGroup"},
    {"sparklineGroup", "sparklines"},
    {"sparklines", "sparkline"},
    {"protectedRanges", "protectedRange"},
    {"ext", ""},
    {"extLst", "ext"},
};

// The formula texts of a VML shape's client data.
constexpr std::string_view vml_formulas[] = {"FmlaLink", "FmlaRange", "FmlaTxbx", "FmlaPict", "FmlaGroup"};

class kept_editor {
public:
    kept_editor(std::string_view text, const kept_lines_t& lines) : text_(text), lines_(lines), e_(lines.edit) {}

    kept_moved_t run(std::string& out) {
        if (!read_spans(text_, el_)) return kept_moved_t::unchanged;
        dropped_.assign(el_.size(), 0);
        gone_.assign(el_.size(), 0);
        done_.assign(el_.size(), 0);
        added_.assign(el_.size(), 0);
        for (size_t i = 0; i < el_.size(); ++i) {
            const int parent = el_[i].parent;
            if (parent >= 0 && gone_[static_cast<size_t>(parent)]) {
                gone_[i] = 1;
                continue;
            }
            // The parts of a record that split were edited with it.
            if (parent >= 0 && done_[static_cast<size_t>(parent)]) {
                done_[i] = 1;
                continue;
            }
            // An element left open (as <br>) is read past, never edited.
            if (el_[i].closed) visit(static_cast<int>(i));
        }
        for (size_t i = el_.size(); i-- > 0;)
            if (!gone_[i]) settle(static_cast<int>(i));
        if (edits_.empty()) return kept_moved_t::unchanged;
        bool all_gone = true;
        for (size_t i = 0; i < el_.size(); ++i)
            if (el_[i].parent < 0 && !dropped_[i]) all_gone = false;
        if (all_gone) {
            out.clear();
            return kept_moved_t::removed;
        }
        out = applied();
        return kept_moved_t::changed;
    }

private:
    struct edit_t {
        size_t begin;
        size_t end;
        std::string text;
    };

    const element_span& at(int e) const { return el_[static_cast<size_t>(e)]; }

    const attr_span* attr_named(int e, std::string_view name) const {
        for (const attr_span& a : at(e).attrs)
            if (a.name == name) return &a;
        return nullptr;
    }
    std::optional<std::string> attr(int e, std::string_view name) const {
        const attr_span* a = attr_named(e, name);
        if (!a) return std::nullopt;
        return decoded(text_.substr(a->value_begin, a->value_end - a->value_begin));
    }
    // The first child element of the local name; -1 when none.
    int child(int e, std::string_view local) const {
        for (const int c : at(e).children)
            if (at(c).local == local) return c;
        return -1;
    }
    // The text of an element that holds text alone; none for another.
    std::optional<std::string> leaf_text(int e) const {
        if (e < 0 || !at(e).closed || !at(e).plain) return std::nullopt;
        return decoded(text_.substr(at(e).start_end, at(e).content_end - at(e).start_end));
    }

    void set_attr(const attr_span& a, const std::string& value) {
        edits_.push_back({a.value_begin, a.value_end, escaped(value, a.quote)});
    }
    void remove_attr(const attr_span& a) { edits_.push_back({a.begin, a.value_end + 1, {}}); }
    void set_text(int e, const std::string& value) {
        // An empty element (<x/>) has no place for a text; its text is empty
        // and nothing moves it.
        if (at(e).start_end == at(e).end) return;
        edits_.push_back({at(e).start_end, at(e).content_end, escaped(value, 0)});
    }
    bool drop(int e) {
        if (e < 0 || !at(e).closed) return false;
        dropped_[static_cast<size_t>(e)] = 1;
        gone_[static_cast<size_t>(e)] = 1;
        edits_.push_back({at(e).begin, at(e).end, {}});
        return true;
    }

    bool spans_whole_sheet() const { return e_.band_first <= 1 && e_.band_last >= (e_.rows ? max_cols : max_rows); }

    void visit(int e) {
        const std::string_view local = at(e).local;
        if ((local == "conditionalFormatting" || local == "dataValidation") && split_record(e)) {
            done_[static_cast<size_t>(e)] = 1;
            return;
        }
        if (local == "f") return formula_text(e, frame_of(e));
        if (local == "controlPr") {
            formula_attr(e, "linkedCell");
            formula_attr(e, "listFillRange");
            return;
        }
        if (local == "formControlPr") {
            for (const char* name : {"fmlaLink", "fmlaRange", "fmlaTxbx", "fmlaGroup"}) formula_attr(e, name);
            return;
        }
        if (local == "dataRef") return data_ref(e);
        if (local == "ClientData") return client_data(e);
        if (!lines_.own()) return;
        if (local == "cellWatch" || local == "cellSmartTags" || local == "inputCells") return cell_attr(e, "r");
        // A threaded comment (and each reply) stays on its note's cell.
        if (local == "threadedComment") return cell_attr(e, "ref");
        if (local == "scenarios") return areas_attr(e, "sqref");
        if (local == "customSheetView" || local == "pane") return place_attr(e, "topLeftCell");
        if (local == "selection") {
            place_attr(e, "activeCell");
            return places_attr(e, "sqref");
        }
        if (local == "autoFilter") return auto_filter(e);
        if (local == "sortState" || local == "sortCondition") return area_attr(e, "ref");
        if (local == "brk") return page_break(e);
        if (local == "sqref") return sqref_text(e);
        if (local == "anchor") return object_anchor(e);
    }

    // The elements of the local name under `e`, in document order.
    void descendants(int e, std::string_view local, std::vector<int>& out) const {
        for (const int c : at(e).children) {
            if (at(c).local == local) out.push_back(c);
            descendants(c, local, out);
        }
    }

    // A newer conditional format or validation (under its list) whose areas
    // the edit moves apart splits; false leaves it to the other visits (it
    // moves whole, or goes).
    bool split_record(int e) {
        if (!lines_.own() || !lines_.split_formula || at(e).parent < 0) return false;
        const std::string_view list = at(at(e).parent).local;
        if (list != "conditionalFormattings" && list != "dataValidations") return false;
        const int sqref = child(e, "sqref");
        const auto text = leaf_text(sqref);
        const auto areas = text ? read_areas(*text) : std::nullopt;
        if (!areas || areas->empty()) return false;
        std::map<int, std::vector<a1_area>> groups;
        for (const a1_area& area : *areas) {
            for (const auto& part : mta::formula::shift_area_parts(area.as_range(), e_)) {
                a1_area moved = area;
                moved.first.row = part.area.first.row;
                moved.first.col = part.area.first.col;
                moved.last.row = part.area.last.row;
                moved.last.col = part.area.last.col;
                groups[part.moved_by].push_back(moved);
            }
        }
        if (groups.size() < 2) return false;

        std::vector<int> formulas;
        descendants(e, "f", formulas);
        std::vector<std::string> before;
        for (const int f : formulas) before.push_back(leaf_text(f).value_or(std::string{}));
        const int id = lines_.table_id;
        const coord_t read_at = top_left(*areas, id);
        const auto texts = [&](const std::vector<a1_area>& part, int moved_by, const coord_t& print_at,
                               bool reprint) {
            const coord_t to = top_left(part, id);
            coord_t from = to;
            (e_.rows ? from.row : from.col) -= moved_by;
            std::vector<std::string> out;
            for (const std::string& formula : before)
                out.push_back(lines_.split_formula(formula, read_at, from, to, print_at, reprint));
            return out;
        };
        // A rule linked from one of the sheet's rules moves as that rule
        // does, which splits only for formulas of its own: the record stays whole.
        std::vector<int> rules;
        descendants(e, "cfRule", rules);
        const bool linked = lines_.linked_rule && std::any_of(rules.begin(), rules.end(), [&](int rule) {
            const auto rule_id = attr(rule, "id");
            return rule_id && lines_.linked_rule(*rule_id);
        });
        // The part that stays, else the first, keeps the record; a part
        // whose formulas read alike from the whole joins it.
        auto base = groups.count(0) ? groups.find(0) : groups.begin();
        const std::vector<a1_area> base_areas = base->second;
        const int base_by = base->first;
        groups.erase(base);
        std::vector<a1_area> kept = base_areas;
        std::vector<std::pair<std::vector<a1_area>, std::vector<std::string>>> copies;
        for (auto& [by, part] : groups) {
            std::vector<a1_area> both = kept;
            both.insert(both.end(), part.begin(), part.end());
            const coord_t joined = top_left(both, id);
            if (linked || texts(base_areas, base_by, joined, true) == texts(part, by, joined, true)) {
                kept = std::move(both);
                continue;
            }
            copies.emplace_back(part, texts(part, by, top_left(part, id), false));
        }
        const std::vector<std::string> kept_texts = texts(base_areas, base_by, top_left(kept, id), false);
        if (text_of(kept) != *text) set_text(sqref, text_of(kept));
        for (size_t i = 0; i < formulas.size(); ++i)
            if (kept_texts[i] != before[i]) set_text(formulas[i], kept_texts[i]);
        for (const auto& [part, part_texts] : copies) {
            edits_.push_back({at(e).end, at(e).end, copy_of(e, sqref, formulas, rules, text_of(part), part_texts)});
            ++added_[static_cast<size_t>(at(e).parent)];
        }
        return true;
    }

    // The text of record `e` with its areas and formula texts replaced and
    // its rules given ids of their own.
    std::string copy_of(int e, int sqref, const std::vector<int>& formulas, const std::vector<int>& rules,
                        const std::string& areas, const std::vector<std::string>& texts) const {
        std::vector<edit_t> inside;
        const auto replace_text = [&](int x, const std::string& value) {
            if (at(x).start_end == at(x).end) return;  // <x/> has no text
            inside.push_back({at(x).start_end, at(x).content_end, escaped(value, 0)});
        };
        replace_text(sqref, areas);
        for (size_t i = 0; i < formulas.size(); ++i) replace_text(formulas[i], texts[i]);
        for (const int rule : rules)
            if (const attr_span* a = attr_named(rule, "id"))
                inside.push_back({a->value_begin, a->value_end, escaped(new_rule_id(), a->quote)});
        std::sort(inside.begin(), inside.end(), [](const edit_t& x, const edit_t& y) { return x.begin < y.begin; });
        std::string out;
        size_t pos = at(e).begin;
        for (const edit_t& edit : inside) {
            out.append(text_.substr(pos, edit.begin - pos));
            out += edit.text;
            pos = edit.end;
        }
        out.append(text_.substr(pos, at(e).end - pos));
        return out;
    }

    // A rule id of the form the files use: a GUID in braces.
    static std::string new_rule_id() {
        thread_local std::mt19937_64 random{std::random_device{}()};
        static constexpr char hex[] = "0123456789ABCDEF";
        std::string id = "{";
        for (int i = 0; i < 32; ++i) {
            if (i == 8 || i == 12 || i == 16 || i == 20) id += '-';
            id += hex[random() & 15];
        }
        return id + "}";
    }

    // A record of one cell: it moves with its cell and goes with it.
    void cell_attr(int e, std::string_view name) {
        const attr_span* a = attr_named(e, name);
        const auto area = a ? read_area(*attr(e, name)) : std::nullopt;
        if (!area || area->range) return;
        const coord_t moved = e_.moved(coord_t{e_.table_id, area->first.row, area->first.col});
        if (moved.row == 0) {
            drop(e);
            return;
        }
        a1_end end = area->first;
        end.row = moved.row;
        end.col = moved.col;
        if (end.row != area->first.row || end.col != area->first.col) set_attr(*a, text_of(end));
    }

    // A record of one area: it moves, grows and shrinks with its cells and
    // goes with the last of them.
    void area_attr(int e, std::string_view name) {
        const attr_span* a = attr_named(e, name);
        const auto area = a ? read_area(*attr(e, name)) : std::nullopt;
        if (!area) return;
        const auto moved = moved_area(*area, e_);
        if (!moved) {
            drop(e);
            return;
        }
        const std::string text = text_of(*moved);
        if (text != text_of(*area)) set_attr(*a, text);
    }

    // The areas after the edit (those deleted left out); none when one does
    // not read.
    std::optional<std::vector<a1_area>> moved_areas(const std::string& text) const {
        const auto areas = read_areas(text);
        if (!areas) return std::nullopt;
        std::vector<a1_area> out;
        for (const a1_area& area : *areas)
            if (const auto moved = moved_area(area, e_)) out.push_back(*moved);
        return out;
    }

    // An attribute listing areas; an attribute left without areas goes.
    void areas_attr(int e, std::string_view name) {
        const attr_span* a = attr_named(e, name);
        if (!a) return;
        const std::string before = *attr(e, name);
        const auto moved = moved_areas(before);
        if (!moved) return;
        if (moved->empty()) {
            if (!read_areas(before)->empty()) remove_attr(*a);
            return;
        }
        const std::string text = text_of(*moved);
        if (text != text_of(*read_areas(before))) set_attr(*a, text);
    }

    // An element whose text lists areas (xm:sqref): the element holding it
    // goes with the last of them.
    void sqref_text(int e) {
        const auto before = leaf_text(e);
        if (!before) return;
        const auto moved = moved_areas(*before);
        if (!moved) return;
        if (moved->empty()) {
            if (!read_areas(*before)->empty()) drop(at(e).parent);
            return;
        }
        const std::string text = text_of(*moved);
        if (text != text_of(*read_areas(*before))) set_text(e, text);
    }

    void place_attr(int e, std::string_view name) {
        const attr_span* a = attr_named(e, name);
        const auto area = a ? read_area(*attr(e, name)) : std::nullopt;
        if (!area || area->range) return;
        const a1_end end = placed(area->first, e_);
        if (end.row != area->first.row || end.col != area->first.col) set_attr(*a, text_of(end));
    }

    // A selection's areas: one wholly deleted becomes the cell it leaves
    // its place to.
    void places_attr(int e, std::string_view name) {
        const attr_span* a = attr_named(e, name);
        const auto areas = a ? read_areas(*attr(e, name)) : std::nullopt;
        if (!areas || areas->empty()) return;
        std::vector<a1_area> out;
        for (const a1_area& area : *areas) {
            if (const auto moved = moved_area(area, e_)) {
                out.push_back(*moved);
                continue;
            }
            a1_area cell;
            cell.first = cell.last = placed(area.first, e_);
            out.push_back(cell);
        }
        const std::string text = text_of(out);
        if (text != text_of(*areas)) set_attr(*a, text);
    }

    // A page break of a custom view sits above (left of) line id + 1 and
    // moves with that line; edits across the whole sheet move it.
    void page_break(int e) {
        const int parent = at(e).parent;
        if (parent < 0 || !spans_whole_sheet()) return;
        if (at(parent).local != (e_.rows ? "rowBreaks" : "colBreaks")) return;
        const attr_span* a = attr_named(e, "id");
        const auto id = a ? number_of<int>(*attr(e, "id")) : std::nullopt;
        if (!id || *id < 0 || *id >= e_.limit) return;
        const int to = e_.moved(*id + 1);
        if (to == 0) {
            drop(e);
            return;
        }
        if (to - 1 != *id) set_attr(*a, std::to_string(to - 1));
    }

    // A custom view's filter: its range moves as an area, and under a
    // column edit its filter columns, counted from the range's first
    // column, follow their columns (those deleted go).
    void auto_filter(int e) {
        const attr_span* a = attr_named(e, "ref");
        const auto area = a ? read_area(*attr(e, "ref")) : std::nullopt;
        if (!area) return;
        const auto moved = moved_area(*area, e_);
        if (!moved) {
            drop(e);
            return;
        }
        if (text_of(*moved) != text_of(*area)) set_attr(*a, text_of(*moved));
        const int top = std::min(area->first.row, area->last.row), bottom = std::max(area->first.row, area->last.row);
        if (e_.rows || !e_.in_band(top) || !e_.in_band(bottom)) return;
        const int first = std::min(area->first.col, area->last.col);
        const int moved_first = std::min(moved->first.col, moved->last.col);
        for (const int c : at(e).children) {
            if (at(c).local != "filterColumn") continue;
            const attr_span* id = attr_named(c, "colId");
            const auto col = id ? number_of<int>(*attr(c, "colId")) : std::nullopt;
            if (!col || *col < 0 || *col > max_cols) continue;
            const int to = e_.moved(first + *col);
            if (to == 0) {
                drop(c);
                continue;
            }
            if (to - moved_first != *col) set_attr(*id, std::to_string(to - moved_first));
        }
    }

    // A consolidation source: its range moves when it lies on the edited
    // sheet (named by "sheet", or the holding sheet without one); one read
    // through a name or from another workbook stays.
    void data_ref(int e) {
        if (attr_named(e, "name")) return;
        for (const attr_span& a : at(e).attrs)
            if (a.name.size() > 3 && a.name.substr(a.name.size() - 3) == ":id") return;
        const auto sheet = attr(e, "sheet");
        bool here = lines_.own();
        if (sheet) {
            const std::string_view edited = lines_.edited_sheet;
            here =
                !edited.empty() && same_text_nocase(*sheet, edited);
        }
        if (here) area_attr(e, "ref");
    }

    // The place a formula is read at before and after the edit: the
    // top-left cell of the areas of the record holding it (its xm:sqref),
    // else A1.
    std::pair<coord_t, coord_t> frame_of(int e) const {
        const coord_t a1{lines_.table_id, 1, 1};
        int up = at(e).parent;
        for (int level = 0; level < 4 && up >= 0; ++level, up = at(up).parent) {
            const auto text = leaf_text(child(up, "sqref"));
            if (!text) continue;
            const auto areas = read_areas(*text);
            if (!areas || areas->empty()) break;
            const coord_t from = top_left(*areas, lines_.table_id);
            coord_t to = from;
            if (lines_.own())
                if (const auto moved = moved_areas(*text); moved && !moved->empty())
                    to = top_left(*moved, lines_.table_id);
            return {from, to};
        }
        return {a1, a1};
    }

    void formula_text(int e, const std::pair<coord_t, coord_t>& frame) {
        const auto before = leaf_text(e);
        if (!before || before->empty() || !lines_.move_formula) return;
        std::string text = *before;
        lines_.move_formula(text, frame.first, frame.second);
        if (text != *before) set_text(e, text);
    }

    void formula_attr(int e, std::string_view name) {
        const attr_span* a = attr_named(e, name);
        if (!a || !lines_.move_formula) return;
        const std::string before = *attr(e, name);
        if (before.empty()) return;
        std::string text = before;
        const coord_t a1{lines_.table_id, 1, 1};
        lines_.move_formula(text, a1, a1);
        if (text != before) set_attr(*a, text);
    }

    // An embedded object's or a form control's anchor (from and to cells,
    // 0-based, with offsets): moveWithCells and sizeWithCells say how it
    // follows its cells; without either it stays.
    void object_anchor(int e) {
        const bool size = flag_of(attr(e, "sizeWithCells"));
        if (!size && !flag_of(attr(e, "moveWithCells"))) return;
        std::array<int, 8> fields{};  // the elements holding the values
        anchor_values values{};
        for (size_t corner = 0; corner < 2; ++corner) {
            const int holder = child(e, corner ? "to" : "from");
            if (holder < 0) return;
            const std::string_view names[] = {"col", "colOff", "row", "rowOff"};
            for (size_t k = 0; k < 4; ++k) {
                const int f = child(holder, names[k]);
                const auto text = leaf_text(f);
                if (!text) return;
                const auto value = number_of<std::int64_t>(*text);
                if (!value || !anchor_value_fits(k, *value)) return;
                fields[corner * 4 + k] = f;
                values[corner * 4 + k] = *value;
            }
        }
        two_cell_region_t r = region_of(values);
        move_anchor_region(r, size ? edit_as_enum::twoCell : edit_as_enum::oneCell, e_);
        const anchor_values after = values_of(r);
        for (size_t k = 0; k < after.size(); ++k)
            if (after[k] != values[k]) set_text(fields[k], std::to_string(after[k]));
    }

    // A VML shape's anchor text: left column and offset, top row and offset,
    // right column and offset, bottom row and offset, lines from 0.
    void vml_anchor(int e, edit_as_enum mode, const line_edit_t& edit) {
        const auto text = leaf_text(e);
        if (!text) return;
        anchor_values v{};
        std::string_view rest = *text;
        for (size_t k = 0; k < v.size(); ++k) {
            const size_t comma = rest.find(',');
            if ((comma == npos) != (k + 1 == v.size())) return;
            const auto value = number_of<std::int64_t>(rest.substr(0, comma));
            if (!value || !anchor_value_fits(k, *value)) return;
            v[k] = *value;
            if (comma != npos) rest.remove_prefix(comma + 1);
        }
        two_cell_region_t r = region_of(v);
        move_anchor_region(r, mode, edit);
        const anchor_values after = values_of(r);
        if (after == v) return;
        std::string out;
        for (const std::int64_t n : after) out += (out.empty() ? "" : ", ") + std::to_string(n);
        set_text(e, out);
    }

    // A VML shape's client data. A note's cell (Row, Column) moves with the
    // cell, the shape going with it, and its box with its edges, as the
    // notes written from the comments do. Another shape moves as its flags
    // say, read as office programs read them: MoveWithCells present, it
    // stays; SizeWithCells present, it moves keeping its size; neither, it
    // moves and sizes with its cells. Formulas move on every sheet.
    void client_data(int e) {
        const coord_t a1{lines_.table_id, 1, 1};
        for (const int c : at(e).children)
            if (std::find(std::begin(vml_formulas), std::end(vml_formulas), at(c).local) != std::end(vml_formulas))
                formula_text(c, {a1, a1});
        if (!lines_.own()) return;
        const int anchor = child(e, "Anchor");
        const int row_el = child(e, "Row"), col_el = child(e, "Column");
        const auto row_text = leaf_text(row_el), col_text = leaf_text(col_el);
        const int row = row_text ? number_of<int>(*row_text).value_or(-1) : -1;
        const int col = col_text ? number_of<int>(*col_text).value_or(-1) : -1;
        const bool cell = row >= 0 && col >= 0 && is_valid_cell(row + 1, col + 1);
        if (attr(e, "ObjectType") == std::optional<std::string>("Note")) {
            if (!cell) return;
            const coord_t moved = e_.moved(coord_t{e_.table_id, row + 1, col + 1});
            if (moved.row == 0) {
                drop(at(e).parent);
                return;
            }
            if (moved.row != row + 1) set_text(row_el, std::to_string(moved.row - 1));
            if (moved.col != col + 1) set_text(col_el, std::to_string(moved.col - 1));
            if (anchor >= 0 && e_.in_band(e_.rows ? col + 1 : row + 1)) {
                line_edit_t whole = e_;
                whole.band_first = 1;
                whole.band_last = e_.rows ? max_cols : max_rows;
                vml_anchor(anchor, edit_as_enum::twoCell, whole);
            }
            return;
        }
        if (child(e, "MoveWithCells") >= 0) return;
        const bool keeps_size = child(e, "SizeWithCells") >= 0;
        if (anchor >= 0) vml_anchor(anchor, keeps_size ? edit_as_enum::oneCell : edit_as_enum::twoCell, e_);
        if (!cell) return;
        a1_end where;
        where.row = row + 1;
        where.col = col + 1;
        where = placed(where, e_);
        if (where.row != row + 1) set_text(row_el, std::to_string(where.row - 1));
        if (where.col != col + 1) set_text(col_el, std::to_string(where.col - 1));
    }

    // After the element's children: a list that lost records recounts them,
    // a list left without them goes, and the scenarios' current and shown
    // indexes follow the scenarios that stay.
    void settle(int e) {
        const element_span& x = at(e);
        std::vector<int> lost, kept;
        for (const int c : x.children) (dropped_[static_cast<size_t>(c)] ? lost : kept).push_back(c);
        const size_t copies = added_[static_cast<size_t>(e)];
        if (lost.empty()) {
            // Records split off count with the list.
            if (const attr_span* count = attr_named(e, "count"); count && copies)
                set_attr(*count, std::to_string(kept.size() + copies));
            return;
        }
        if (const attr_span* count = attr_named(e, "count")) set_attr(*count, std::to_string(kept.size() + copies));
        if (const attr_span* manual = attr_named(e, "manualBreakCount")) {
            const auto n = std::count_if(kept.begin(), kept.end(), [&](int c) { return flag_of(attr(c, "man")); });
            set_attr(*manual, std::to_string(n));
        }
        if (x.local == "scenarios") {
            for (const char* name : {"current", "show"}) {
                const attr_span* a = attr_named(e, name);
                const auto index = a ? number_of<int>(*attr(e, name)) : std::nullopt;
                if (!index || *index < 0) continue;
                int position = 0, shift = 0;
                bool gone = false;
                for (const int c : x.children) {
                    if (at(c).local != "scenario") continue;
                    if (position == *index) gone = dropped_[static_cast<size_t>(c)] != 0;
                    if (position < *index && dropped_[static_cast<size_t>(c)]) ++shift;
                    ++position;
                }
                if (gone)
                    remove_attr(*a);
                else if (shift)
                    set_attr(*a, std::to_string(*index - shift));
            }
        }
        for (const auto& entry : lists_of_records) {
            if (x.local != entry.first) continue;
            const auto& record = entry.second;
            const auto named = [&](int c) { return record.empty() || at(c).local == record; };
            if (std::any_of(lost.begin(), lost.end(), named) && std::none_of(kept.begin(), kept.end(), named)) {
                drop(e);
                return;
            }
        }
    }

    std::string applied() {
        // At one place, text put in comes before the element that starts there.
        std::sort(edits_.begin(), edits_.end(), [](const edit_t& x, const edit_t& y) {
            if (x.begin != y.begin) return x.begin < y.begin;
            const bool x_put = x.begin == x.end, y_put = y.begin == y.end;
            if (x_put != y_put) return x_put;
            return x.end > y.end;
        });
        std::string out;
        out.reserve(text_.size());
        size_t pos = 0;
        for (const edit_t& edit : edits_) {
            if (edit.begin < pos) continue;  // inside an element that goes
            out.append(text_.substr(pos, edit.begin - pos));
            out += edit.text;
            pos = edit.end;
        }
        out.append(text_.substr(pos));
        return out;
    }

    std::string_view text_;
    const kept_lines_t& lines_;
    const line_edit_t& e_;
    std::vector<element_span> el_;
    std::vector<char> dropped_;  // the element goes
    std::vector<char> gone_;     // it or an element holding it goes
    std::vector<char> done_;     // edited with a record that split
    std::vector<size_t> added_;  // records split off into the list
    std::vector<edit_t> edits_;
};

// Texts an edit of another sheet can change hold one of these.
constexpr std::string_view formula_marks[] = {"f>", "Fmla", "fmla", "dataRef", "linkedCell", "listFillRange"};

}  // namespace

kept_moved_t move_kept_lines(std::string& xml, const kept_lines_t& lines) {
    if (lines.edit.count <= 0) return kept_moved_t::unchanged;
    if (!lines.own() && std::none_of(std::begin(formula_marks), std::end(formula_marks),
                                     [&](std::string_view mark) { return xml.find(mark) != std::string::npos; }))
        return kept_moved_t::unchanged;
    std::string out;
    const kept_moved_t result = kept_editor(xml, lines).run(out);
    if (result != kept_moved_t::unchanged) xml = std::move(out);
    return result;
}

bool edit_kept_formulas(std::string& xml, int table_id,
                        const std::function<void(std::string& text, const coord_t& at)>& edit) {
    // An edit of no table that moves no line: only the formulas are visited.
    line_edit_t none;
    none.table_id = INT_MIN;
    none.band_first = 1;
    none.band_last = max_cols;
    none.at = max_rows + 1;
    none.count = 1;
    none.limit = max_rows;
    const kept_lines_t lines{none, table_id, std::string_view{},
                             [&edit](std::string& text, const coord_t& from, const coord_t&) { edit(text, from); }};
    return move_kept_lines(xml, lines) == kept_moved_t::changed;
}

std::optional<kept_root_t> read_kept_root(std::string_view xml) {
    std::vector<element_span> elements;
    if (!read_spans(xml, elements) || elements.empty()) return std::nullopt;
    const element_span& root = elements.front();
    kept_root_t out;
    out.local = std::string(root.local);
    const std::string_view prefix =
        root.name.size() > root.local.size() ? root.name.substr(0, root.name.size() - root.local.size() - 1)
                                             : std::string_view{};
    const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
    for (const attr_span& a : root.attrs) {
        std::string value = decoded(xml.substr(a.value_begin, a.value_end - a.value_begin));
        if (a.name == declaration) out.name_space = value;
        out.attrs.emplace_back(std::string(a.name), std::move(value));
    }
    return out;
}

bool edit_kept_attributes(std::string& xml, std::string_view local, const std::function<void(kept_attrs_t&)>& edit) {
    if (xml.find(local) == std::string::npos) return false;
    std::vector<element_span> elements;
    if (!read_spans(xml, elements)) return false;
    struct replacement {
        size_t begin;
        size_t end;
        std::string text;
    };
    std::vector<replacement> edits;
    for (const element_span& e : elements) {
        if (e.local != local) continue;
        kept_attrs_t attrs;
        for (const attr_span& a : e.attrs)
            attrs.emplace_back(std::string(a.name), decoded(std::string_view(xml).substr(a.value_begin, a.value_end - a.value_begin)));
        const kept_attrs_t before = attrs;
        edit(attrs);
        if (attrs == before) continue;
        for (const attr_span& a : e.attrs) {
            const auto now = std::find_if(attrs.begin(), attrs.end(), [&a](const auto& p) { return p.first == a.name; });
            const auto was = std::find_if(before.begin(), before.end(), [&a](const auto& p) { return p.first == a.name; });
            if (now == attrs.end() || !now->second) {
                edits.push_back({a.begin, a.value_end + 1, {}});
            } else if (now->second != was->second) {
                edits.push_back({a.value_begin, a.value_end, escaped(*now->second, a.quote)});
            }
        }
        // New attributes go before the end of the start tag ("/>" or ">").
        size_t close = e.start_end - 1;
        if (close > e.begin && xml[close - 1] == '/') --close;
        std::string added;
        for (const auto& [name, value] : attrs) {
            if (!value) continue;
            // Clang 14 does not let a lambda capture a structured binding:
            // the lambda takes a plain reference to it.
            const auto& wanted = name;
            const bool known =
                std::any_of(e.attrs.begin(), e.attrs.end(), [&](const attr_span& a) { return a.name == wanted; });
            if (!known) added += " " + name + "=\"" + escaped(*value, '"') + "\"";
        }
        if (!added.empty()) edits.push_back({close, close, std::move(added)});
    }
    if (edits.empty()) return false;
    std::sort(edits.begin(), edits.end(), [](const replacement& x, const replacement& y) { return x.begin < y.begin; });
    std::string out;
    out.reserve(xml.size());
    size_t pos = 0;
    for (const replacement& r : edits) {
        out.append(xml, pos, r.begin - pos);
        out += r.text;
        pos = r.end;
    }
    out.append(xml, pos, std::string::npos);
    xml = std::move(out);
    return true;
}

void move_anchor_region(two_cell_region_t& region, edit_as_enum mode, const line_edit_t& edit) {
    if (mode == edit_as_enum::absolute || edit.count <= 0) return;
    mta::image::table_image_t moved(0, nullptr, mta::image::table_image_purpose_enum::picture);
    moved.anchor_with_two_cells(region, mode);
    if (edit.insert)
        moved.insert_lines(edit.rows, edit.band_first, edit.band_last, edit.at, edit.count);
    else
        moved.delete_lines(edit.rows, edit.band_first, edit.band_last, edit.at, edit.last_deleted());
    region = moved.two_cell();
}

}  // namespace kiv
