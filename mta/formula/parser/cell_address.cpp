/*
 * Converts cell text to references and back in two steps. The parsers first work out plain
 * one-based row and column numbers and check them against the sheet, then to_stored_reference
 * rewrites the relative parts as seen from the formula's cell. Printing runs the other way through
 * designated_row and designated_col, so the same stored reference names another cell when read
 * from another origin. Areas differ: they hold plain positions, and their absolute flags tell
 * whole rows and columns from ordinary ranges. The name tests share the A1 parser but use a looser
 * R1C1 reader that ignores the sheet's limits.
 */
#include "mta/formula/parser/cell_address.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "common/include/a1_text.h"
#include "common/include/ascii.h"
#include "common/include/column_name.h"

namespace kiv::mta::formula {

namespace {

constexpr int int_max = std::numeric_limits<int>::max();

// value * base + digit, or false when it would pass the int range.
bool accumulate(int& value, int base, int digit) {
    // Dividing before multiplying keeps the int from overflowing, which would be undefined
    // behaviour. With base 10 and 214748364 read so far, digit 7 still fits and gives 2147483647,
    // while digit 8 lowers the bound to 214748363 and is refused.
    if (value > (int_max - digit) / base) return false;
    value = value * base + digit;
    return true;
}

// With target and origin both on the sheet the result lies in 1 to limit: lines from the origin
// onwards count up from 1, lines before it count down from limit. Row 5 seen from row 7 has diff
// -2 and is stored as 1048576 - 2 + 1 = 1048575.
int stored_part(int target, int origin, int limit) {
    const long long diff = static_cast<long long>(target) - origin;
    return static_cast<int>(diff >= 0 ? diff + 1 : limit + diff + 1);
}

// Undoes stored_part: 1048575 seen from row 7 gives 1048580 % 1048576 = 4, hence row 5. The
// remainder takes the sign of the dividend, so a stored 0 seen from row 1 yields -1 and needs
// limit added to land on the last line.
int unwrapped_part(int stored, int origin, int limit) {
    const long long zero_based = (static_cast<long long>(stored) - 1 + origin - 1) % limit;
    return static_cast<int>((zero_based < 0 ? zero_based + limit : zero_based) + 1);
}

}  // namespace

std::optional<int> to_column_num(std::string_view letters) {
    int value = 0;
    for (char c : letters) {
        c = ascii_upper(c);
        if (c < 'A' || c > 'Z') return std::nullopt;
        // Letters act as digits 1 to 26 with no zero, so AB is 1 * 26 + 2 = 28. Only the int range
        // is checked here; a1_to_line applies the column limit itself.
        if (!accumulate(value, 26, c - 'A' + 1)) return std::nullopt;
    }
    return value;
}

// Overwrites plain line numbers in place, so it must run just once per reference: a second pass
// would take a stored distance for a line number.
void to_stored_reference(ref_t& ref, const coord_t& origin) {
    if (!ref.row_abs) ref.row = stored_part(ref.row, origin.row, max_rows);
    if (!ref.col_abs) ref.col = stored_part(ref.col, origin.col, max_cols);
}

int designated_row(const ref_t& ref, const coord_t& origin) {
    return ref.row_abs ? ref.row : unwrapped_part(ref.row, origin.row, max_rows);
}

int designated_col(const ref_t& ref, const coord_t& origin) {
    return ref.col_abs ? ref.col : unwrapped_part(ref.col, origin.col, max_cols);
}

// A '$' belongs to the column until a letter has been seen and to the row after that. B7 seen from
// D10 ends up with row 1048574 and column 16383.
std::optional<ref_t> a1_to_address(std::string_view text, const coord_t& origin) {
    int row = 0;
    int col = 0;
    bool row_abs = false;
    bool col_abs = false;
    bool seen_letter = false;
    bool seen_digit = false;
    for (char c : text) {
        c = ascii_upper(c);
        if (c >= 'A' && c <= 'Z') {
            if (seen_digit || row_abs) return std::nullopt;  // letters after the row part
            if (!accumulate(col, 26, c - 'A' + 1)) return std::nullopt;
            seen_letter = true;
        } else if (is_ascii_digit(c)) {
            if (!seen_letter) return std::nullopt;
            if (!accumulate(row, 10, c - '0')) return std::nullopt;
            seen_digit = true;
        } else if (c == '$') {
            if (seen_digit) return std::nullopt;
            if (!seen_letter) {
                if (col_abs) return std::nullopt;
                col_abs = true;
            } else {
                if (row_abs) return std::nullopt;
                row_abs = true;
            }
        } else {
            return std::nullopt;
        }
    }
    // A missing part has not been caught so far: "B", "B$" and an empty text arrive with row or
    // col still 0 and depend on this check.
    if (!is_valid_cell(row, col)) return std::nullopt;
    ref_t ref{0, row, col, true, row_abs, col_abs};
    to_stored_reference(ref, origin);
    return ref;
}

std::optional<line_ref_t> a1_to_line(std::string_view text) {
    line_ref_t line;
    if (!text.empty() && text.front() == '$') {
        line.absolute = true;
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    if (is_ascii_digit(text.front())) {
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), line.number);
        // The number must use up the whole text, so "7B" is refused although from_chars reads the
        // 7.
        if (ec != std::errc() || ptr != text.data() + text.size() || line.number < 1 || line.number > max_rows)
            return std::nullopt;
        return line;
    }
    const auto col = to_column_num(text);
    if (!col || *col < 1 || *col > max_cols) return std::nullopt;
    line.is_column = true;
    line.number = *col;
    return line;
}

std::optional<range_t> a1_to_area(std::string_view text) {
    // Plain positions: the references as seen from A1, where relative and
    // absolute parts designate the same lines.
    const coord_t origin{0, 1, 1};
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    bool whole_rows = false, whole_cols = false;
    const std::size_t colon = text.find(':');
    const std::string_view first = text.substr(0, colon);
    // A lone cell serves as both corners, so it takes the same path as a range.
    const std::string_view last = colon == std::string_view::npos ? first : text.substr(colon + 1);
    const auto a = a1_to_address(first, origin);
    const auto b = a ? a1_to_address(last, origin) : std::nullopt;
    // A mix such as "A1:B" goes to the other branch and fails there, since a1_to_line reads "A1"
    // neither as a column nor as a row.
    if (a && b) {
        r1 = designated_row(*a, origin);
        c1 = designated_col(*a, origin);
        r2 = designated_row(*b, origin);
        c2 = designated_col(*b, origin);
    } else {
        if (colon == std::string_view::npos) return std::nullopt;
        const auto x = a1_to_line(first);
        const auto y = a1_to_line(last);
        if (!x || !y || x->is_column != y->is_column) return std::nullopt;
        if (x->is_column) {
            r1 = 1, r2 = max_rows, c1 = x->number, c2 = y->number;
        } else {
            c1 = 1, c2 = max_cols, r1 = x->number, r2 = y->number;
        }
        whole_cols = x->is_column;
        whole_rows = !x->is_column;
    }
    range_t area;
    // The flags are crossed on purpose: whole columns fix the row parts, whole rows the column
    // parts. to_area_text relies on these marks to print "B:D" again.
    area.first.row_abs = area.last.row_abs = whole_cols;
    area.first.col_abs = area.last.col_abs = whole_rows;
    // Each axis is sorted by itself, so "C1:A3" becomes A1 to C3 even though neither corner was
    // typed.
    area.first.row = std::min(r1, r2);
    area.first.col = std::min(c1, c2);
    area.last.row = std::max(r1, r2);
    area.last.col = std::max(c1, c2);
    return area;
}

std::string to_area_text(const range_t& area) {
    const ref_t& a = area.first;
    const ref_t& b = area.last;
    if (!is_valid_cell(a.row, a.col) || !is_valid_cell(b.row, b.col)) return {};
    std::string out;
    // Rows are tested first, so a whole sheet marked both ways prints as "1:1048576". Without the
    // marks, full width alone still prints as a range.
    if (a.col_abs && b.col_abs && a.col == 1 && b.col == max_cols) {
        out = std::to_string(a.row) + ':' + std::to_string(b.row);
    } else if (a.row_abs && b.row_abs && a.row == 1 && b.row == max_rows) {
        append_column_name(out, a.col);
        out += ':';
        append_column_name(out, b.col);
    } else {
        out = to_a1(a.row, a.col);
        if (a.row != b.row || a.col != b.col) out += ':' + to_a1(b.row, b.col);
    }
    return out;
}

namespace {

// One part of an R1C1 text at `pos`: the letter, then a number (absolute),
// a bracketed signed number (relative) or nothing (relative 0). Sets the
// target line and the absolute flag; false when the text does not fit.
bool r1c1_part(std::string_view text, std::size_t& pos, char letter, int origin, int limit, int& line, bool& abs) {
    if (pos >= text.size() || ascii_upper(text[pos]) != letter) return false;
    ++pos;
    const bool bracket = pos < text.size() && text[pos] == '[';
    if (bracket) ++pos;
    bool negative = false;
    if (bracket && pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    int number = 0;
    const std::size_t digits_at = pos;
    while (pos < text.size() && is_ascii_digit(text[pos])) {
        if (!accumulate(number, 10, text[pos] - '0')) return false;
        ++pos;
    }
    const bool has_digits = pos > digits_at;
    if (bracket) {
        if (!has_digits || pos >= text.size() || text[pos] != ']') return false;
        ++pos;
        abs = false;
        line = origin + (negative ? -number : number);
    } else if (has_digits) {
        abs = true;
        line = number;
    } else {
        abs = false;
        line = origin;
    }
    // Relative steps do not wrap around the sheet here: R[-1] seen from row 1 gives 0 and is
    // refused, as is R0.
    return line >= 1 && line <= limit;
}

}  // namespace

std::optional<ref_t> r1c1_to_address(std::string_view text, const coord_t& origin) {
    std::size_t pos = 0;
    ref_t ref{0, 0, 0, true, false, false};
    if (!r1c1_part(text, pos, 'R', origin.row, max_rows, ref.row, ref.row_abs)) return std::nullopt;
    if (!r1c1_part(text, pos, 'C', origin.col, max_cols, ref.col, ref.col_abs)) return std::nullopt;
    if (pos != text.size()) return std::nullopt;
    // Until here ref holds plain target lines. R[1]C[-2] seen from D5 is row 6, column 2, and is
    // stored as row 2, column 16383.
    to_stored_reference(ref, origin);
    return ref;
}

namespace {

// An R1C1 part without limits: the letter, then digits, a bracketed signed
// number or nothing.
bool loose_r1c1_part(std::string_view text, std::size_t& pos, char letter) {
    // Leaves pos alone when the letter is absent but moves it before a malformed bracket fails;
    // reads_as_cell_reference tells the two cases apart by that.
    if (pos >= text.size() || ascii_upper(text[pos]) != letter) return false;
    ++pos;
    if (pos < text.size() && text[pos] == '[') {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        const std::size_t digits_at = pos;
        while (pos < text.size() && is_ascii_digit(text[pos])) ++pos;
        if (pos == digits_at || pos >= text.size() || text[pos] != ']') return false;
        ++pos;
        return true;
    }
    while (pos < text.size() && is_ascii_digit(text[pos])) ++pos;
    return true;
}

}  // namespace

bool reads_as_cell_reference(std::string_view name) {
    if (a1_to_address(name, coord_t{0, 1, 1})) return true;
    // R1C1: a row part, a column part or both.
    std::size_t pos = 0;
    const bool row = loose_r1c1_part(name, pos, 'R');
    // A moved pos means a broken row part such as "R[", whereas an unmoved one lets a column part
    // stand alone, as in "C3".
    if (!row && pos != 0) return false;
    const std::size_t col_at = pos;
    const bool col = loose_r1c1_part(name, pos, 'C');
    if (!col && pos != col_at) return false;
    return (row || col) && pos == name.size();
}

bool has_name_form(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    // Plain char may be signed, which would make bytes of non-ASCII characters negative and the
    // 0x80 test fail.
    const auto first = static_cast<unsigned char>(name[0]);
    if (!(is_ascii_letter(name[0]) || first >= 0x80 || first == '_' || first == '\\')) return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (!(is_ascii_letter(ch) || is_ascii_digit(ch) || c >= 0x80 || c == '_' || c == '.' || c == '\\'))
            return false;
    }
    return true;
}

bool reads_as_logical_value(std::string_view name) {
    return equal_ascii_nocase(name, "TRUE") || equal_ascii_nocase(name, "FALSE");
}

std::string to_a1_text(const ref_t& ref, const coord_t& origin) {
    std::string text;
    append_a1_text(text, ref, origin);
    return text;
}

void append_a1_text(std::string& out, const ref_t& ref, const coord_t& origin) {
    if (ref.col_abs) out += '$';
    append_column_name(out, designated_col(ref, origin));
    if (ref.row_abs) out += '$';
    // Sixteen characters hold any int, and to_chars writes no terminating zero, so the end pointer
    // gives the length.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, designated_row(ref, origin)).ptr;
    out.append(digits, end);
}

}  // namespace kiv::mta::formula
