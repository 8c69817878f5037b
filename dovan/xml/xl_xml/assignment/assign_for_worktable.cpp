// The sheet grid reader: dispatch, rows, cells, values, formulas, inline
// strings and columns.
#include "dovan/xml/xl_xml/assignment/assign_for_worktable.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <fast_float/fast_float.h>

#include "common/include/a1_text.h"
#include "common/include/ascii.h"
#include "common/include/convert.h"
#include "common/include/errors.h"
#include "common/source/xml/xml_text.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/part.h"
#include "dovan/xml/xl_xml/assignment/assign_for_shared_string_table.h"
#include "dovan/xml/xl_xml/assignment/iso_datetime.h"
#include "mta/table/cell/shared_strings.h"
#include "mta/table/style/manager/style_manager.h"
#include "mta/table/style/settings/style_settings.h"

namespace kiv {

namespace {

// The grid's elements below the worksheet, by the name of the node's
// ancestor at level 2.
constexpr std::array<named_handler<assign_for_worktable>, 31> grid_groups{{
    {"cols", &assign_for_worktable::assign_cols},
    {"sheetData", &assign_for_worktable::assign_sheet_data},
    {"mergeCells", &assign_for_worktable::assign_merge_cells},
    {"autoFilter", &assign_for_worktable::assign_autoFilter},
    {"cellWatches", &assign_for_worktable::assign_kept},
    {"conditionalFormatting", &assign_for_worktable::assign_conditionalFormatting},
    {"mc:AlternateContent", &assign_for_worktable::assign_AlternateContents},
    {"controls", &assign_for_worktable::assign_AlternateContents},
    {"customProperties", &assign_for_worktable::assign_kept},
    {"dataConsolidate", &assign_for_worktable::assign_kept},
    {"dataValidations", &assign_for_worktable::assign_dataValidations},
    {"dimension", &assign_for_worktable::assign_dimension},
    {"drawing", &assign_for_worktable::assign_part_reference},
    {"drawingHF", &assign_for_worktable::assign_drawingHF},
    {"extLst", &assign_for_worktable::assign_extLst},
    {"hyperlinks", &assign_for_worktable::assign_hyperlinks},
    {"ignoredErrors", &assign_for_worktable::assign_ignoredErrors},
    {"legacyDrawing", &assign_for_worktable::assign_part_reference},
    {"legacyDrawingHF", &assign_for_worktable::assign_part_reference},
    {"oleObjects", &assign_for_worktable::assign_oleObjects},
    {"phoneticPr", &assign_for_worktable::assign_phoneticPr},
    {"picture", &assign_for_worktable::assign_part_reference},
    {"protectedRanges", &assign_for_worktable::assign_protectedRanges},
    {"scenarios", &assign_for_worktable::assign_kept},
    {"sheetCalcPr", &assign_for_worktable::assign_kept},
    {"sheetPr", &assign_for_worktable::assign_sheetPr},
    {"sheetProtection", &assign_for_worktable::assign_sheetProtection},
    {"smartTags", &assign_for_worktable::assign_kept},
    {"sortState", &assign_for_worktable::assign_sortState},
    {"tableParts", &assign_for_worktable::assign_part_reference},
    {"webPublishItems", &assign_for_worktable::assign_webPublishItems},
}};

[[noreturn]] void cell_data_error() { throw loading_error("Cell data error."); }

// The number of an attribute of the grid as attr_number reads it; none when
// the text does not read as one.
template <typename T>
std::optional<T> grid_number(const char* value) {
    return read_attr_number<T>(value);
}

// An outline level of a row or column, 0 to 7; none for any other text.
std::optional<int> outline_level(const char* value) {
    const auto level = grid_number<int>(value);
    return level && *level >= 0 && *level <= 7 ? level : std::nullopt;
}

// A plain A1 reference (capital letters, then digits, nothing else); false
// for any other text, which the general parsers then read.
bool plain_a1(const char* p, int& row, int& col) {
    int c = 0, letters = 0;
    for (; *p >= 'A' && *p <= 'Z'; ++p) {
        if (++letters > 3) return false;
        c = c * 26 + (*p - 'A' + 1);
    }
    int r = 0, digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 7) return false;
        r = r * 10 + (*p - '0');
    }
    if (!letters || !digits || *p) return false;
    row = r;
    col = c;
    return true;
}

// A non-negative decimal of at most nine digits; false for any other text.
bool plain_int(const char* p, int& value) {
    int v = 0, digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 9) return false;
        v = v * 10 + (*p - '0');
    }
    if (!digits || *p) return false;
    value = v;
    return true;
}

// The value kind that a cell's t attribute gives; `kind` when t names none.
std::uint8_t kind_of_type(const char* t, std::uint8_t kind) {
    switch (t[0]) {
    case 'n': return t[1] ? kind : 3;
    case 'b': return t[1] ? kind : 6;
    case 's': return !t[1] ? 4 : std::strcmp(t, "str") == 0 ? 8 : kind;
    case 'i': return std::strcmp(t, "inlineStr") == 0 ? 4 : kind;
    case 'd': return t[1] ? kind : 7;
    case 'e': return t[1] ? kind : 9;
    default: return kind;
    }
}

// The value of a number's text (blanks around it allowed). A number past the
// largest double is the largest finite double of its sign: writers print
// that double with too few digits, and the printed number rounds past it.
double read_number(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    double x = 0;
    const auto parsed = fast_float::from_chars(p, end, x);
    if (parsed.ec == std::errc() && parsed.ptr == end && std::isfinite(x)) return x;
    // Blanks and a leading '+' as to_number takes them.
    const auto blank_byte = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (p < end && blank_byte(*p)) ++p;
    while (end > p && blank_byte(end[-1])) --end;
    if (p < end && *p == '+') ++p;
    const char* digits = p < end && *p == '-' ? p + 1 : p;
    if (digits < end && ((*digits >= '0' && *digits <= '9') || *digits == '.')) {
        const auto again = fast_float::from_chars(p, end, x);
        if ((again.ec == std::errc() || again.ec == std::errc::result_out_of_range) && again.ptr == end &&
            std::isinf(x))
            return std::copysign(DBL_MAX, x);
    }
    return to_number<double>(text, true);
}

// The value of a boolean cell's text: 1 or 0, true or false in any letter
// case, or a number (true when not 0), blanks around it allowed. Throws
// std::invalid_argument for any other text, which leaves the cell out.
bool read_boolean(std::string_view text) {
    if (text.size() == 1 && (text[0] == '0' || text[0] == '1')) return text[0] == '1';
    while (!text.empty() && is_c_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_c_space(text.back())) text.remove_suffix(1);
    if (equal_ascii_nocase(text, "true")) return true;
    if (equal_ascii_nocase(text, "false")) return false;
    double x = 0;
    const auto parsed = fast_float::from_chars(text.data(), text.data() + text.size(), x);
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || !std::isfinite(x))
        throw std::invalid_argument("not a boolean");
    return x != 0;
}

// A number of a cell: an int, a 64-bit integer or a double, the narrowest
// that holds the value exactly.
void type_number(std::string_view text, std::uint8_t& kind, std::optional<mta::cell_value_t>& value) {
    // One parse as a double: integers of up to 15 digits come out exact.
    const double x = read_number(text);
    if (std::isfinite(x) && x == std::trunc(x)) {
        if (x >= INT_MIN && x <= INT_MAX) {
            value = static_cast<int>(x);
            kind = 1;
            return;
        }
        if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) {
            value = static_cast<long long>(x);
            kind = 2;
            return;
        }
    }
    value = x;
    kind = 3;
}

}  // namespace

assign_for_worktable::assign_for_worktable(worktable_t& table, shared_string_table_t* strings, bool date1904)
    : m_table(table),
      m_data(table.get_data()),
      m_strings(strings),
      m_date1904(date1904),
      m_loaded_in_full(table.get_part().is_created()),
      m_store(table) {}

assign_for_worktable::~assign_for_worktable() = default;

status_t assign_for_worktable::assign_node__(const xml_node_t* node) {
    // The cell elements first, by their own names at any depth.
    if (const char* n = node->name) {
        switch (n[0]) {
        case 'c':
            if (!n[1]) return assign_sheetData_c(node);
            break;
        case 'v':
            if (!n[1]) return assign_sheetData_v(node);
            break;
        case 'f':
            if (!n[1]) return assign_sheetData_f(node);
            break;
        case 'r':
            if (n[1] == 'o' && n[2] == 'w' && !n[3]) return assign_sheetData_row(node);
            break;
        case 'i':
            if (n[1] == 's' && !n[2]) return assign_sheetData_is(node);
            break;
        default: break;
        }
    }
    if (node->type == 0) return status_t::skipped;
    const xml_node_t* top = parent_level(node, 2);
    if (!top) return status_t::skipped;
    for (const auto& g : grid_groups)
        if (name_is(top->name, g.name)) return (this->*g.handler)(node);
    return status_t::skipped;
}

// ---- sheetData ----

status_t assign_for_worktable::assign_sheet_data(const xml_node_t* node) {
    if (node->closed && name_is(node->name, "sheetData")) {
        m_store.flush();
        report_left_out__();
    }
    // The descendants of an inline string go to the inline-string reader; its
    // elements lie at most three levels below it (r, rPr, b).
    int steps = 3;
    for (const xml_node_t* p = node->parent; p && steps > 0; p = p->parent, --steps) {
        if (name_is(p->name, "is")) return assign_sheetData_is(node);
        if (name_is(p->name, "c") || name_is(p->name, "sheetData")) break;
    }
    return status_t::kept;
}

status_t assign_for_worktable::assign_sheetData_row(const xml_node_t* node) {
    if (first_visit__(node)) {
        open_row__(node);
        if (!m_row_accepted) return node->closed ? status_t::done : status_t::kept;
    }
    if (node->closed) {
        m_row_accepted = false;
        if (std::exchange(m_row_placed_late, false))
            apply_row_attributes__(read_attrs(node, row_attribute_names), m_row_number);
        flush_row__();
    }
    return status_t::done;
}

void assign_for_worktable::open_row__(const xml_node_t* node) {
    const auto v = read_attrs(node, row_attribute_names);
    int row = m_row_number + 1;  // a row without r follows the one before
    bool placed_late = false;
    if (v[0]) {
        const auto read = grid_number<int>(v[0]);
        if (read && *read >= 1 && *read <= max_rows) {
            row = *read;
        } else {
            // A row of no place: its cells are placed as a row without r
            // places them, and its attributes go to the row of its last
            // cell when it ends.
            left_out__("row", "r", v[0], read ? "names no row of the sheet" : "is no row number",
                       "its cells are placed by their own references, or as the row after the one before");
            placed_late = true;
        }
    }
    m_row_number = row;
    m_last_col = 0;
    m_row_accepted = m_loaded_in_full || accepts_row__(row);
    if (!m_row_accepted) return;
    if (placed_late)
        m_row_placed_late = true;
    else
        apply_row_attributes__(v, row);
}

void assign_for_worktable::apply_row_attributes__(const row_attributes_t& v, int row) {
    mta::detail::row_attr_t attr;
    // collapsed (bit 3) is the row's own mark, kept to be written back.
    const std::pair<size_t, std::uint8_t> bits[] = {{3, 0x01}, {4, 0x02}, {5, 0x08}, {7, 0x10},
                                                    {6, 0x20}, {9, 0x40}, {8, 0x80}};
    for (const auto& [index, bit] : bits)
        if (string_to_boolean(v[index], false)) attr.flags = std::uint8_t(attr.flags | bit);
    if (v[5]) m_table.get_row_outline().set_collapsed(row, string_to_boolean(v[5], false));
    // A number that does not read is left out alone, with a message: the
    // row keeps the rest.
    const auto where = [&] { return " (row " + std::to_string(row) + ")"; };
    // A height without customHeight is kept too, and written back without it:
    // the attribute word stored below leaves its custom-height bit as read.
    // A stored height may reach 409.5 points, half a point past what callers set.
    if (v[10]) {
        if (const auto height = grid_number<double>(v[10])) {
            m_table.save_rows_height_(row, row, *height);
        } else {
            // customHeight marks the height given: there is none.
            attr.flags = std::uint8_t(attr.flags & ~0x02);
            left_out__("row", "ht", v[10], "is no number", "the row keeps the default height", where());
        }
    }
    if (v[11]) {
        if (const auto level = outline_level(v[11]))
            m_table.set_row_outline_level_(row, row, *level);
        else
            left_out__("row", "outlineLevel", v[11], "is no number", "the row is read without an outline level",
                       where());
    }
    if (v[12]) {
        if (const auto style = grid_number<unsigned short>(v[12]))
            attr.style_id = *style;
        else
            left_out__("row", "s", v[12], "is no style id", "the row is read without a style", where());
    }
    m_table.set_row_attr_(row, row, attr);
}

bool assign_for_worktable::accepts_row__(int row) const { return m_table.accepts_external_row__(row); }

void assign_for_worktable::read_cell_attributes__(const xml_node_t* node) {
    const char* r = nullptr;
    const char* s = nullptr;
    const char* t = nullptr;
    const char* cm = nullptr;
    const char* vm = nullptr;
    for (const xml::sxml::node_attr_t* a = node->attributes; a; a = a->next) {
        const char* n = a->name;
        if (!n[0]) continue;
        if (n[1]) {
            // The cell's metadata: a dynamic-array formula (cm), a rich value
            // such as a picture in the cell (vm).
            if (n[1] == 'm' && !n[2]) {
                if (n[0] == 'c') cm = a->value;
                if (n[0] == 'v') vm = a->value;
            }
            continue;
        }
        if (n[0] == 'r')
            r = a->value;
        else if (n[0] == 's')
            s = a->value;
        else if (n[0] == 't')
            t = a->value;
    }
    if (!apply_cell_attributes__(r, s, t, true)) {
        // A cell of no place: it is left out, and what it holds with it.
        const char* problem = "names no cell of the sheet";
        if (!r) {
            problem = "is missing, and the cell would follow the last column of the sheet";
        } else {
            try {
                string_to_column(r);
                string_to_row(r);
            } catch (const std::exception&) {
                problem = "is no cell reference";
            }
        }
        left_out__("c", "r", r, problem, "the cell is left out", " (row " + std::to_string(m_row_number) + ")");
        m_cell_left_out = true;
        return;
    }
    if ((cm || vm) && m_loaded_in_full) {
        // Kept as read, to be written back with the cell; a value that is no
        // index is left out, the cell kept.
        for (const auto& [name, value] : {std::pair{"cm", cm}, std::pair{"vm", vm}}) {
            if (!value) continue;
            int index = 0;
            if (!plain_int(value, index)) {
                std::string message = "Sheet \"" + std::string(m_table.get_group_name__()) + "\", cell " +
                                      to_a1(m_cell.row, m_cell.col) + ": the " + name + " \"" + value +
                                      "\" is no metadata index; it is left out.";
                runtime_message::get().add_msg(message);
                continue;
            }
            if (name[0] == 'c')
                m_table.set_cm_idx__(m_cell.row, m_cell.col, index);
            else
                m_table.set_vm_idx__(m_cell.row, m_cell.col, index);
        }
    }
}

bool assign_for_worktable::apply_cell_attributes__(const char* r, const char* s, const char* t, bool report) {
    // A cell of no place answers false; the caller leaves it out (or to the
    // parser's nodes), whatever its row and column now hold.
    if (r) {
        if (!plain_a1(r, m_cell.row, m_cell.col)) {
            try {
                m_cell.col = string_to_column(r);
                m_cell.row = string_to_row(r);
            } catch (const std::exception&) {
                return false;
            }
        }
        if (!is_valid_cell(m_cell.row, m_cell.col)) return false;
    } else {
        // A cell without r follows the one before in its row; past the
        // last column it has no place.
        m_cell.row = m_row_number;
        m_cell.col = m_last_col + 1;
        if (!is_valid_cell(m_cell.row, m_cell.col)) return false;
    }
    // A cell that comes again in its row (or goes back in it) replaces what
    // the row holds there: the cells so far go to the table first, so that
    // the row holds no more cells than the sheet has columns.
    if (!m_row.cells().empty() && m_row.row() == m_cell.row && m_cell.col <= m_row.cells().back().col) {
        m_store.add(m_row);
        m_row.clear();
        m_texts_used = 0;
    }
    m_last_col = m_cell.col;
    if (s && !plain_int(s, m_cell.style_id)) {
        // An empty s, as some writers give a cell without a style, is no
        // style; the first such cell of the part is reported. Any other text
        // that is no style id is left out, with a message.
        if (!std::all_of(s, s + std::strlen(s), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; })) {
            if (const auto style = grid_number<int>(s); style && *style >= 0) {
                m_cell.style_id = *style;
            } else {
                if (!report) return false;
                m_cell.style_id = 0;
                left_out__("c", "s", s, "is no style id", "the cell is read without a style",
                           " (cell " + to_a1(m_cell.row, m_cell.col) + ")");
            }
        } else if (!std::exchange(m_empty_style_reported, true)) {
            report_value__("c", "s", s, "is no style id", "the cell is read without a style",
                           " (cell " + to_a1(m_cell.row, m_cell.col) + ")");
        }
    }
    if (t) {
        constexpr std::uint8_t no_type = 0xFF;
        const std::uint8_t kind = kind_of_type(t, no_type);
        if (kind == no_type) {
            // Read as a cell without t: its value is a number, or it is left out.
            if (!report) return false;
            left_out__("c", "t", t, "is no cell type", "the cell is read as a cell without a type",
                       " (cell " + to_a1(m_cell.row, m_cell.col) + ")");
            return true;
        }
        m_cell.kind = kind;
        m_cell.cached_kind = m_cell.kind;
        // An inline string's text comes in its is element (which makes the
        // cell a string); a v in its place is a text: a formula's result, as
        // some writers give it, or the cell's own text. It is no index into
        // the shared strings.
        if (m_cell.kind == 4 && t[0] == 'i') m_cell.kind = m_cell.cached_kind = 8;
    }
    return true;
}

// ---- plain cells straight from the text ----

namespace {

const char* skip_blanks(const char* p, const char* end) {
    while (p < end && is_xml_space(*p)) ++p;
    return p;
}

bool starts(const char* p, const char* end, std::string_view literal) {
    return static_cast<size_t>(end - p) >= literal.size() && std::memcmp(p, literal.data(), literal.size()) == 0;
}

// Bytes that end a run of plain text: the quotes (in attribute values), a
// reference, markup, NUL and a CR (which the parser reads as a line end);
// in attribute values also a tab or LF (which it reads as a space).
struct stop_table {
    bool stops[256] = {};
    constexpr explicit stop_table(bool value) {
        for (unsigned char c : {'"', '\'', '&', '<', '\0', '\r'}) stops[c] = true;
        if (value) stops[static_cast<unsigned char>('\t')] = stops[static_cast<unsigned char>('\n')] = true;
    }
};
constexpr stop_table text_stops(false);
constexpr stop_table value_stops(true);

const char* plain_run(const char* p, const char* end, const stop_table& stops = text_stops) {
    while (p < end && !stops.stops[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

// Whether a node's name is `want`, compared in place character by
// character: asked for every row, it costs the same wherever the name lies.
bool named(const char* name, std::string_view want) {
    if (!name) return false;
    for (const char c : want)
        if (*name++ != c) return false;
    return *name == '\0';
}

}  // namespace

size_t assign_for_worktable::read_content(const xml_node_t* element, const char* text, size_t length) {
    // Only a row of sheetData, whose cells the parser would hand here.
    if (!m_row_accepted || !named(element->name, "row")) return 0;
    const xml_node_t* data = element->parent;
    if (!data || !named(data->name, "sheetData") || !data->parent || data->parent->type != 0) return 0;
    const char* const end = text + length;
    const char* done = text;
    for (;;) {
        const char* next = read_plain_cell__(skip_blanks(done, end), end);
        if (!next) break;
        done = next;
    }
    return static_cast<size_t>(done - text);
}

const char* assign_for_worktable::read_plain_cell__(const char* p, const char* end) {
    // The cell starts afresh, as every cell the parser reads does.
    if (m_cell.row || m_cell.col || m_cell.kind || m_cell.style_id || m_cell.cached_kind || m_cell.value || m_has_formula ||
        !m_cell.formula_expr.empty())
        return nullptr;
    // <c, then the end of the name.
    if (end - p < 3 || p[0] != '<' || p[1] != 'c') return nullptr;
    p += 2;
    if (!is_xml_space(*p) && *p != '>' && *p != '/') return nullptr;
    // Attributes: r, s and t once each; values without references or markup.
    constexpr size_t room = 32;
    char values[3][room];
    size_t sizes[3] = {0, 0, 0};
    bool present[3] = {false, false, false};
    for (;;) {
        p = skip_blanks(p, end);
        if (p >= end) return nullptr;
        if (*p == '>' || *p == '/') break;
        const int which = *p == 'r' ? 0 : *p == 's' ? 1 : *p == 't' ? 2 : -1;
        if (which < 0 || present[which]) return nullptr;
        ++p;
        if (p < end && *p != '=') p = skip_blanks(p, end);
        if (p >= end || *p != '=') return nullptr;
        ++p;
        if (p < end && *p != '"' && *p != '\'') p = skip_blanks(p, end);
        if (p >= end || (*p != '"' && *p != '\'')) return nullptr;
        const char quote = *p++;
        const char* const value = p;
        for (;;) {
            p = plain_run(p, end, value_stops);
            if (p >= end || *p == quote) break;
            if (*p != '"' && *p != '\'') return nullptr;  // a reference, markup, NUL or line end
            ++p;  // the other quote
        }
        if (p >= end) return nullptr;
        const size_t size = static_cast<size_t>(p - value);
        if (size >= room) return nullptr;
        // A whole room's copy where the text allows it is a fixed move.
        if (static_cast<size_t>(end - value) >= room)
            std::memcpy(values[which], value, room);
        else
            std::memcpy(values[which], value, size);
        values[which][size] = '\0';
        sizes[which] = size;
        present[which] = true;
        ++p;
    }
    // A t of "str" (or "inlineStr") makes the cell a formula's text, which the parser's way keeps.
    if (present[2] && ((sizes[2] == 3 && std::memcmp(values[2], "str", 3) == 0) ||
                       (sizes[2] == 9 && std::memcmp(values[2], "inlineStr", 9) == 0)))
        return nullptr;
    const char* value = nullptr;  // the v text; null without one or when empty
    size_t value_size = 0;
    if (*p == '/') {
        if (end - p < 2 || p[1] != '>') return nullptr;
        p += 2;
    } else {
        ++p;
        if (p < end && *p != '<') p = skip_blanks(p, end);
        if (starts(p, end, "<v>")) {
            p += 3;
            const char* const start = p;
            for (;;) {
                p = plain_run(p, end);
                if (p >= end || *p == '<') break;
                if (*p != '"' && *p != '\'') return nullptr;  // a reference, NUL or CR
                ++p;  // a quote
            }
            if (!starts(p, end, "</v>")) return nullptr;
            value = start;
            value_size = static_cast<size_t>(p - start);
            p += 4;
            if (p < end && *p != '<') p = skip_blanks(p, end);
        } else if (starts(p, end, "<v/>")) {
            p += 4;
            if (p < end && *p != '<') p = skip_blanks(p, end);
        }
        if (!starts(p, end, "</c>")) return nullptr;
        p += 4;
    }
    // The cell's nodes would give the same calls; a failure, and a value
    // that cannot be read, leaves the cell to the parser, whose nodes
    // report it.
    const int last_col = m_last_col;
    try {
        if (!apply_cell_attributes__(present[0] ? values[0] : nullptr, present[1] ? values[1] : nullptr,
                                     present[2] ? values[2] : nullptr, false)) {
            m_cell = mta::cell_raw_t{};
            m_last_col = last_col;
            return nullptr;
        }
        if (value_size) {
            // The value's text, NUL-terminated, as a node would hold it.
            char small[64];
            const char* text = small;
            if (value_size < sizeof small) {
                if (static_cast<size_t>(end - value) >= sizeof small)
                    std::memcpy(small, value, sizeof small);
                else
                    std::memcpy(small, value, value_size);
                small[value_size] = '\0';
            } else {
                m_plain_value.assign(value, value_size);
                text = m_plain_value.c_str();
            }
            if (m_cell.kind == 8)
                assign_cell_value(text, m_cell);
            else
                type_value__(std::string_view(text, value_size), m_cell, m_cell.kind);
        } else if (m_cell.kind == 8 && m_cell.cached_kind == 8) {
            assign_cell_value("", m_cell);
        }
        end_cell__();
    } catch (...) {
        m_cell = mta::cell_raw_t{};
        m_last_col = last_col;
        m_kept_text = 0;
        return nullptr;
    }
    return p;
}

status_t assign_for_worktable::assign_sheetData_c(const xml_node_t* node) {
    if (!m_row_accepted) return status_t::kept;
    if (first_visit__(node)) read_cell_attributes__(node);
    if (!node->closed) return status_t::kept;
    if (m_cell_left_out) {
        // Nothing of it is kept (plain cells read from the text are never left out).
        m_cell = mta::cell_raw_t{};
        m_cell_left_out = false;
        m_has_formula = false;
        m_kept_text = 0;
        return status_t::done;
    }
    end_cell__();
    return status_t::done;
}

void assign_for_worktable::end_cell__() {
    // A formula keeps an error text as such, to be written back as read.
    if (m_kept_text == 'e' && m_has_formula) m_cell.cached_kind = 9;
    if (m_kept_text) report_kept_text__();
    if (m_cell.kind == 7 && m_cell.value) date_style__();
    if (m_cell.kind == 8 && !m_has_formula) {
        // A formula result without its formula (t="str" alone) is a plain text.
        const std::string_view* text = m_cell.value ? std::get_if<std::string_view>(&*m_cell.value) : nullptr;
        // An array formula's member keeps even an empty text: the array gave it.
        if (text && (!text->empty() || array_member__(m_cell.row, m_cell.col))) {
            mta::shared_strings_t& store = m_strings ? m_strings->get_string_store() : m_table.string_store();
            const auto space = !text->empty() && text->front() == ' ' ? mta::xml_space_enum::preserve : mta::xml_space_enum::___default;
            m_cell.value = store.add(space, *text);
            m_cell.kind = 4;
        } else {
            m_cell.value.reset();
            m_cell.kind = 0;
        }
    }
    const bool formula = m_has_formula;
    // A cell naming another row than the cells before it in its row element
    // is placed by its own reference: the cells so far go on as a row of
    // their own (their texts stay kept until the element ends).
    if (!m_row.cells().empty() && m_row.row() != m_cell.row) {
        m_store.add(m_row);
        m_row.clear();
    }
    m_row.append(m_cell);
    m_row_number = m_row.row();
    if (formula) {
        m_cell = mta::cell_raw_t{};
    } else {
        // Only an f element changes the formula properties: the rest starts afresh.
        m_cell.row = 0;
        m_cell.col = 0;
        m_cell.kind = 0;
        m_cell.style_id = 0;
        m_cell.formula_expr = {};
        m_cell.cached_kind = 0;
        m_cell.value.reset();
    }
    m_has_formula = false;
}

bool assign_for_worktable::array_member__(int row, int col) {
    for (auto it = m_arrays.upper_bound(col); it != m_arrays.begin();) {
        --it;
        const range_t& r = it->second;
        if (r.last.row < row) {
            it = m_arrays.erase(it);
            continue;
        }
        // One that begins below the row (rows out of order) hides none.
        if (r.first.row > row) continue;
        return col <= r.last.col;
    }
    return false;
}

void assign_for_worktable::date_style__() {
    // A date written as text holds its serial now: without a date-time
    // format of its own it gets one, a date's, a time's or both by the text.
    const double serial = std::get<double>(*m_cell.value);
    mta::style_manager_t& styles = m_table.get_style_manager();
    const auto id = static_cast<std::uint16_t>(m_cell.style_id);
    mta::style_settings_t style = styles.get_style_by_id(id);
    const bool dated = style.get_numfmt_code().empty()
                           ? styles.is_datetime_format(static_cast<std::uint16_t>(style.get_numfmt_id()), serial)
                           : styles.is_datetime_format(style.get_numfmt_code(), serial);
    if (dated) return;
    // 14 m/d/yyyy, 21 h:mm:ss, 22 m/d/yyyy h:mm
    const int format = m_date_kind == 'T' ? 21 : m_date_kind == 'D' ? 14 : 22;
    const auto key = std::make_pair(static_cast<int>(id), format);
    auto it = m_date_styles.find(key);
    if (it == m_date_styles.end()) {
        style.set_numfmt_id(format);
        it = m_date_styles.emplace(key, static_cast<int>(styles.apply_style(style))).first;
    }
    m_cell.style_id = it->second;
}

void assign_for_worktable::report_kept_text__() {
    const char* what = m_kept_text == 'e'   ? "the error cell holds \""
                       : m_kept_text == 'n' ? "the number cell holds \""
                                            : "the date cell holds \"";
    const char* why = m_kept_text == 'e'   ? "\", which is no error value; it is kept as "
                      : m_kept_text == 'n' ? "\", which is no finite number; it is kept as "
                                           : "\", which is no date of the workbook's date system; it is kept as ";
    m_kept_text = 0;
    const std::string_view* text = m_cell.value ? std::get_if<std::string_view>(&*m_cell.value) : nullptr;
    std::string message = "Sheet \"" + std::string(m_table.get_group_name__()) + "\", cell " +
                          to_a1(m_cell.row, m_cell.col) + ": " + what +
                          std::string(text ? *text : std::string_view{}) + why +
                          (m_has_formula ? "the text result of its formula." : "a text.");
    runtime_message::get().add_msg(message);
}

status_t assign_for_worktable::assign_sheetData_v(const xml_node_t* node) {
    if (!m_row_accepted || !node->closed || m_cell_left_out) return status_t::kept;
    // An empty v holds no value, but for the empty text a formula gave.
    if (node->value && *node->value)
        assign_cell_value(node->value, m_cell);
    else if (m_cell.kind == 8 && m_cell.cached_kind == 8)
        assign_cell_value("", m_cell);
    return status_t::kept;
}

status_t assign_for_worktable::assign_sheetData_f(const xml_node_t* node) {
    if (!m_loaded_in_full || !m_row_accepted || m_cell_left_out) return status_t::kept;
    if (first_visit__(node)) {
        static constexpr std::array<const char*, 13> names{"aca", "bx", "ca", "del1", "del2", "dt2D", "dtr",
                                                           "r1",  "r2", "ref", "si", "t", "xml:space"};
        auto v = read_attrs(node, names);
        // The range of an array or shared formula (cells of the sheet, with
        // or without "$" marks or a sheet prefix), the cells of a data table
        // (r1, r2), a shared formula's si and the type place the formula: a
        // formula whose ref, r1, r2, si or t cannot be used is left out, and
        // the cell keeps its cached result as its value. A value the type
        // does not use (an si of a formula that is not shared, the r2 of a
        // one-variable data table) is ignored when it cannot be read.
        size_t bad = names.size();  // the attribute that cannot be used
        std::string problem;
        static constexpr const char* types[] = {"normal", "shared", "array", "dataTable"};
        int type = -1;
        for (int k = 0; k < 4 && v[11]; ++k)
            if (std::strcmp(v[11], types[k]) == 0) type = k;
        if (v[11] && type < 0) bad = 11, problem = unknown_name_problem;
        const int kind = type < 0 ? 0 : type;
        const bool data_table = kind == 3;
        // Attribute k is used by the formula's type.
        const auto used = [&](size_t k) {
            switch (k) {
            case 7: return data_table;                                  // r1
            case 8: return data_table && string_to_boolean(v[5], false);  // r2 (dt2D)
            case 9: return kind != 0;                                   // ref
            case 10: return kind == 1;                                  // si
            default: return true;
            }
        };
        range_t ref;
        if (v[9] && bad == names.size() && !read_record_area(v[9].text, ref)) {
            if (used(9))
                bad = 9, problem = "names no range of the sheet";
            else
                v[9] = {};
        }
        coord_t r1{}, r2{};
        for (size_t k = 7; k < 9 && bad == names.size(); ++k) {
            if (!v[k]) continue;
            range_t input;
            if (!read_record_area(v[k].text, input) || !(input.first == input.last)) {
                if (used(k))
                    bad = k, problem = "names no cell of the sheet";
                else
                    v[k] = {};
                continue;
            }
            coord_t& cell = k == 7 ? r1 : r2;
            cell.row = input.first.row;
            cell.col = input.first.col;
        }
        int si = 0;
        if (v[10] && bad == names.size()) {
            std::string_view si_problem;
            if (const std::optional<int> index = read_attr_index(v[10], &si_problem))
                si = *index;
            else if (used(10))
                bad = 10, problem = si_problem;
            else
                v[10] = {};
        }
        // The first cell of a shared formula (it has a ref) whose si cannot
        // be read keeps its formula: its followers are the cells of its ref
        // that follow no other group's first cell.
        const bool unindexed = bad == 10 && kind == 1 && v[9];
        if (unindexed) {
            left_out__("f", names[bad], v[bad], problem,
                           "the cell is the first of a shared formula that the cells of its ref follow, unless they "
                           "follow another",
                           " (cell " + to_a1(m_cell.row, m_cell.col) + ")");
            v[10] = {};
            si = mta::formula::unindexed_si;
        } else if (bad != names.size()) {
            left_out__("f", names[bad], v[bad], problem, "the cell keeps its value without the formula",
                       " (cell " + to_a1(m_cell.row, m_cell.col) + ")");
            return status_t::kept;
        }
        auto& props = m_cell.formula_props;
        // Attribute k of the seven flags sets flag bit: aca 1, bx 2, ca 0, del1 3, del2 4, dt2D 5, dtr 6.
        static constexpr std::uint8_t bits[] = {0x02, 0x04, 0x01, 0x08, 0x10, 0x20, 0x40};
        for (size_t k = 0; k < 7; ++k) {
            if (!v[k]) continue;
            props.flags = string_to_boolean(v[k], false) ? std::uint8_t(props.flags | bits[k])
                                                         : std::uint8_t(props.flags & ~bits[k]);
        }
        if (v[7]) props.r1 = r1;
        if (v[8]) props.r2 = r2;
        if (v[9]) props.ref = ref;
        if (v[10] || unindexed) props.si = si;
        if (type >= 0) props.type = mta::formula::formula_type_enum(type);
        if (type == 2 && v[9]) m_arrays[ref.first.col] = ref;
        m_cell.kind = 8;
        m_has_formula = true;
    }
    if (node->closed && m_has_formula) m_cell.formula_expr = keep_text__(node->value ? node->value : "");
    return status_t::kept;
}

status_t assign_for_worktable::assign_sheetData_is(const xml_node_t* node) {
    if (!m_row_accepted || m_cell_left_out) return status_t::kept;
    if (!m_strings) cell_data_error();
    if (!m_inline) {
        m_inline = std::make_unique<assign_for_shared_string_table_t>(*m_strings);
        m_inline->set_part_name(part_name__());
    }
    const status_t answer = m_inline->assign_node(node);
    if (node->closed && name_is(node->name, "is")) {
        if (m_has_formula) {
            // The text result of the cell's formula.
            m_cell.value = m_strings->get_string_store().get_string(m_inline->get_last_stored_id());
            m_cell.cached_kind = 8;
        } else {
            m_cell.value = m_inline->get_last_stored_id();
            m_cell.kind = 4;
        }
        if (m_inline->last_inline_replaced()) invalid_text__();
    }
    // What the inline reader leaves (the children of a phonetic run) stays
    // until the element above it ends; it is no node of the sheet's settings.
    return answer == status_t::skipped ? status_t::kept : answer;
}

std::string_view assign_for_worktable::keep_text__(std::string_view text) {
    if (m_texts_used == m_texts.size()) m_texts.emplace_back();
    std::string& kept = m_texts[m_texts_used++];
    if (xml::xstring_decode_replacing(text, kept)) invalid_text__();
    return kept;
}

void assign_for_worktable::invalid_text__() {
    if (m_invalid_text_reported) return;
    m_invalid_text_reported = true;
    std::string message = "Sheet \"" + std::string(m_table.get_group_name__()) + "\", cell " +
                          to_a1(m_cell.row, m_cell.col) +
                          ": the text holds bytes that are not UTF-8; each was read as U+FFFD.";
    runtime_message::get().add_msg(message);
}

void assign_for_worktable::flush_row__() {
    if (!m_row.cells().empty()) m_store.add(m_row);
    m_row.clear();
    m_texts_used = 0;
}

// ---- values ----

void assign_for_worktable::keep_as_text__(std::string_view text, mta::cell_raw_t& cell, char why) {
    cell.kind = 8;
    cell.cached_kind = 8;
    cell.value = keep_text__(text);
    m_kept_text = why;
}

bool assign_for_worktable::assign_cell_value(const char* text, mta::cell_raw_t& cell) {
    try {
        const std::uint8_t kind = cell.kind == 8 ? cell.cached_kind : cell.kind;
        if (kind == 9 && !is_error_text(text)) {
            // An error cell whose text is no error value (a writer's formula it
            // could not translate).
            keep_as_text__(text, cell, 'e');
        } else if (cell.kind == 8) {
            // A formula's cached result, typed by the cell's t.
            if (cell.cached_kind == 8)
                cell.value = keep_text__(text);
            else
                type_value__(text, cell, cell.cached_kind);
        } else {
            type_value__(text, cell, cell.kind);
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        value_left_out__(text, cell);
    }
    return true;
}

void assign_for_worktable::value_left_out__(const char* text, mta::cell_raw_t& cell) {
    // A number or a boolean that does not read, or a shared string's index
    // that does not read or names no string.
    const std::uint8_t kind = cell.kind == 8 ? cell.cached_kind : cell.kind;
    const char* problem = kind == 6 ? "is no boolean value" : "is no number";
    if (kind == 4 || kind == 5) {
        int position = 0;
        problem = plain_int(text, position) || grid_number<int>(text) ? "names no shared string"
                                                                      : "is no shared-string index";
    }
    const std::string where = " (cell " + to_a1(cell.row, cell.col) + ")";
    if (cell.kind == 8) {
        // The formula stays; its result is found again when it is calculated.
        cell.value.reset();
        left_out__("v", "text", text, problem, "the formula is read without its cached result", where);
        return;
    }
    cell.value.reset();
    m_cell_left_out = true;
    left_out__("v", "text", text, problem, "the cell is left out", where);
}

void assign_for_worktable::type_value__(std::string_view text, mta::cell_raw_t& cell, std::uint8_t kind) {
    const bool cached = cell.kind == 8;
    std::uint8_t& target = cached ? cell.cached_kind : cell.kind;
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
        type_number(text, target, cell.value);
        if (target == 3 && !std::isfinite(std::get<double>(*cell.value))) {
            // "inf" or "nan": no other program reads such a number, and it
            // could not be written back.
            keep_as_text__(text, cell, 'n');
        }
        return;
    case 4:
    case 5: {
        int position = 0;
        if (!plain_int(text.data(), position)) position = to_number<int>(text, true);
        const int id = m_strings ? m_strings->ask_imported_id(position) : INT_MAX;
        if (id == INT_MAX) cell_data_error();
        // A formula keeps its cached text itself; entries of the store stay put.
        if (cached)
            cell.value = m_strings->get_string_store().get_string(id);
        else
            cell.value = id;
        return;
    }
    case 6: cell.value = read_boolean(text); return;
    case 7: {
        const auto serial = iso_datetime_serial(text, m_date1904);
        if (!serial) {
            // No serial of the date system: before its first day, or no
            // date at all.
            keep_as_text__(text, cell, 'd');
            return;
        }
        if (cached) {
            // A formula's date-time result, whatever the sheet's date system.
            cell.value = m_table.serial_to_datetime(*serial);
            return;
        }
        cell.value = *serial;
        // The format it will get: a time alone, a date alone, or both.
        m_date_kind = text.size() >= 3 && text[2] == ':' ? 'T'
                      : std::fmod(*serial, 1.0) == 0    ? 'D'
                                                        : 'B';
        return;
    }
    case 9: cell.value = get_err_type(text.data()); return;
    default: return;
    }
}

namespace {

constexpr const char* error_names[] = {"#NULL!", "#DIV/0!", "#VALUE!",        "#REF!",  "#NAME?",
                                       "#NUM!",  "#N/A",    "#GETTING_DATA", "#SPILL!"};

// The index of an error value's text; -1 for any other text.
int error_index(const char* text) {
    if (text)
        for (int k = 0; k < 9; ++k)
            if (std::strcmp(text, error_names[k]) == 0) return k;
    return -1;
}

}  // namespace

bool assign_for_worktable::is_error_text(const char* text) { return error_index(text) >= 0; }

mta::error_value_enum assign_for_worktable::get_err_type(const char* text) {
    const int k = error_index(text);
    if (k < 0) throw vantor_error("Illegal error message string.");
    return mta::error_value_enum(k);
}

// ---- cols ----

status_t assign_for_worktable::assign_cols(const xml_node_t* node) {
    if (!name_is(node->name, "col") || !first_visit__(node)) return status_t::skipped;
    static constexpr std::array<const char*, 10> names{"bestFit", "collapsed", "customWidth", "hidden", "max",
                                                       "min",     "outlineLevel", "phonetic", "style", "width"};
    const auto v = read_attrs(node, names);
    mta::detail::col_attr_t attr;
    const std::pair<size_t, std::uint8_t> bits[] = {{0, 0x01}, {2, 0x02}, {3, 0x10}, {7, 0x20}};
    for (const auto& [index, bit] : bits)
        if (string_to_boolean(v[index], false)) attr.flags = std::uint8_t(attr.flags | bit);
    // collapsed="false" (as some writers put on every column) is no mark.
    if (string_to_boolean(v[1], false)) attr.flags = std::uint8_t(attr.flags | 0x08);
    // A number that does not read is left out, with a message; without its
    // columns the col says nothing.
    // The col is placed by its min and max: one of them that is no column
    // of the sheet leaves the col out.
    const auto last = v[4] ? grid_number<int>(v[4]) : std::optional<int>(0);
    const auto first = v[5] ? grid_number<int>(v[5]) : std::optional<int>(0);
    if (!first || !last) {
        left_out__("col", first ? "max" : "min", first ? v[4] : v[5], "is no column number", "the col is left out");
        return status_t::done;
    }
    for (const auto& [read, name, text] : {std::tuple{*first, "min", v[5]}, std::tuple{*last, "max", v[4]}}) {
        if (read < 1 || read > max_cols) {
            left_out__("col", name, text, text ? "names no column of the sheet" : "is missing", "the col is left out");
            return status_t::done;
        }
    }
    const auto where = [&] { return " (columns " + std::to_string(*first) + " to " + std::to_string(*last) + ")"; };
    if (v[6]) {
        if (const auto level = outline_level(v[6])) {
            attr.flags = std::uint8_t(attr.flags | 0x04);
            m_table.set_column_outline_level_(*first, *last, *level);
        } else {
            left_out__("col", "outlineLevel", v[6], "is no number", "the columns are read without an outline level",
                       where());
        }
    }
    if (v[8]) {
        if (const auto style = grid_number<unsigned short>(v[8]))
            attr.style_id = *style;
        else
            left_out__("col", "style", v[8], "is no style id", "the columns are read without a style", where());
    }
    auto width_read = v[9] ? grid_number<double>(v[9]) : std::nullopt;
    if (width_read && *width_read < 0) width_read.reset();
    if (v[9] && !width_read)
        left_out__("col", "width", v[9], "is no number", "the columns keep the default width", where());
    if (width_read) {
        const int first_col = *first, last_col = *last;
        const double width = *width_read;
        m_table.save_columns_width_(first_col, last_col, width);
        // An infinite width is stored as the largest and written as that.
        if (auto kept = m_table.get_custom_col_width(first_col, first_col, mta::width_unit_enum::character);
            kept && std::isfinite(width))
            m_data.col_widths_as_read[*kept] = width;
    } else {
        // Written back without a width, not with the default one.
        attr.flags = std::uint8_t(attr.flags | mta::detail::col_width_left_out);
    }
    m_table.set_col_attr_(*first, *last, attr);
    return status_t::done;
}

// ---- elements read into the worktable's records ----

status_t assign_for_worktable::assign_autoFilter(const xml_node_t* node) {
    return assignment_autoFilter(node, m_data.auto_filter);
}

status_t assign_for_worktable::assign_sortState(const xml_node_t* node) {
    return assignment_sortState(node, m_data.sort_state);
}

status_t assign_for_worktable::assign_sheetPr(const xml_node_t* node) {
    return assignment_sheetPr(node, &m_table, m_data.sheet_pr);
}

status_t assign_for_worktable::assign_sheetProtection(const xml_node_t* node) {
    return assignment_sheetProtection(node, m_data.protection);
}

status_t assign_for_worktable::assign_phoneticPr(const xml_node_t* node) {
    return assignment_phoneticPr(node, m_data.phonetic_pr);
}

status_t assign_for_worktable::assign_oleObjects(const xml_node_t* node) {
    // An object given twice, for readers with and without the newer
    // properties, reaches the reader once, through the branch of its
    // markup-compatibility block that is read. The element's tree stays
    // until it closes: when a block in it is read through a stand-in for a
    // Choice the library does not read, the objects read from it are not
    // what it holds, and the element is kept as read, whole.
    if (node_level(node) == 2 && name_is(node->name, "oleObjects")) {
        if (first_visit__(node)) m_objects_before = m_data.ole_objects.size();
        if (!node->closed) return status_t::kept;
        if (holds_unread_choice(node)) {
            m_data.ole_objects.resize(m_objects_before);
            keep__("oleObjects", node);
        }
        return status_t::done;
    }
    assignment_oleObjects(node, m_data.ole_objects);
    return status_t::kept;
}

status_t assign_for_worktable::assign_webPublishItems(const xml_node_t* node) {
    return assignment_webPublishItems(node, m_data.web_publish_items);
}

status_t assign_for_worktable::assign_drawingHF(const xml_node_t* node) {
    return assignment_drawingHF(node, m_data.drawing_hf);
}

}  // namespace kiv
