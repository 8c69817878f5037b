/*
 * Translates cell references and ranges between text such as "B2:C4" and row and column numbers
 * counted from 1. The readers share the letter arithmetic of letter_value but differ in how they
 * refuse text: the string_to_ functions run through column_of, row_of and range_of and throw,
 * while the read_ functions return false and leave a default range or an empty set. The writers go
 * the other way through append_cell; to_a1 checks the cell first, to_a1_range_string does not.
 */
#include "common/include/a1_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "common/include/ascii.h"
#include "common/include/column_name.h"

namespace kiv {

namespace {

// Upper and lower case both count from 1 to 26. The comparison with 'a' separates the cases only
// for letters, so callers test is_ascii_letter first.
int letter_value(char c) { return (c >= 'a' ? c - 'a' : c - 'A') + 1; }

// The column of the leading letters. Columns are kept in 16 bits: letters
// naming a column past 65,535 are refused rather than wrapped onto another
// column. No sheet limit is applied here (XFE gives 16385).
std::uint16_t column_of(std::string_view text) {
    std::uint32_t value = 0;
    for (char c : text) {
        if (!is_ascii_letter(c)) break;
        // Base 26 without a zero digit: "XFD" runs 24, then 24 * 26 + 6 = 630, then 630 * 26 + 4 =
        // 16384.
        value = value * 26 + static_cast<std::uint32_t>(letter_value(c));
        // Stopping at the first excess keeps a long run of letters from wrapping the 32-bit value
        // back into range.
        if (value > std::numeric_limits<std::uint16_t>::max()) break;
    }
    if (value == 0 || value > std::numeric_limits<std::uint16_t>::max())
        throw std::runtime_error("Wrong cell reference: " + std::string(text));
    return static_cast<std::uint16_t>(value);
}

int row_of(std::string_view text) {
    // Whatever stands before the first digit is skipped, so "B$12" gives 12; text after the digits
    // is ignored.
    std::size_t start = 0;
    while (start < text.size() && !is_ascii_digit(text[start])) ++start;
    if (start == text.size()) throw std::runtime_error("Wrong row identifier: " + std::string(text));
    int row = 0;
    auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + text.size(), row);
    (void)ptr;
    // The scan starts on a digit, so overflow is the one failure from_chars can report here.
    if (ec == std::errc::result_out_of_range) {
        throw std::out_of_range("Row number out of range: " + std::string(text));
    }
    return row;
}

[[noreturn]] void wrong_range(std::string_view text) {
    throw std::runtime_error("string_to_cell_range(): Wrong range string: " + std::string(text));
}

// The first end may lack letters or digits, which leaves 0 in that field, and text without a colon
// sets both ends alike. The second end goes through column_of and row_of, so it needs both parts
// and its column stops at 65,535. A throw from there leaves range.first already filled.
void range_of(std::string_view text, range_t& range) {
    range = range_t{};
    constexpr std::int64_t int_max = std::numeric_limits<int>::max();
    std::int64_t col = 0;
    std::int64_t row = 0;
    std::size_t i = 0;
    for (; i < text.size() && is_ascii_letter(text[i]); ++i) {
        col = col * 26 + letter_value(text[i]);
        // Tested after each letter, so the 64-bit sum cannot overflow however long the text is.
        if (col > int_max) wrong_range(text);
    }
    for (; i < text.size() && is_ascii_digit(text[i]); ++i) {
        row = row * 10 + (text[i] - '0');
        if (row > int_max) wrong_range(text);
    }
    range.first.col = static_cast<int>(col);
    range.first.row = static_cast<int>(row);
    if (i == text.size()) {
        range.last.col = range.first.col;
        range.last.row = range.first.row;
        return;
    }
    if (text[i] != ':') wrong_range(text);
    const std::string_view rest = text.substr(i + 1);
    range.last.col = column_of(rest);
    range.last.row = row_of(rest);
}

// Null reads as empty text: string_to_column and string_to_row then throw, while string_to_range
// stores zeros.
std::string_view view_of(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// Nothing is checked: a column below 1 adds no letters, so row 0 and column 0 come out as "0".
void append_cell(std::string& out, int row, int col) {
    out += to_column_name(col);
    out += std::to_string(row);
}

}  // namespace

std::string to_a1(int row, int col) {
    if (!is_valid_cell(row, col)) return {};
    std::string text;
    append_cell(text, row, col);
    return text;
}

std::string to_range_string(const range_t& range) {
    // An end that is_valid_cell refuses is written as nothing, so the colon can stand alone.
    return to_a1(range.first.row, range.first.col) + ":" + to_a1(range.last.row, range.last.col);
}

std::string to_ref_string(const range_t& range) {
    if (range.first.row == range.last.row && range.first.col == range.last.col)
        return to_a1(range.first.row, range.first.col);
    return to_range_string(range);
}

std::string to_a1_range_string(const range_t& range) {
    std::string text;
    append_cell(text, range.first.row, range.first.col);
    text += ':';
    append_cell(text, range.last.row, range.last.col);
    return text;
}

std::uint16_t string_to_column(const char* text) { return column_of(view_of(text)); }

int string_to_row(const char* text) { return row_of(view_of(text)); }

void string_to_ref(const char* text, coord_t& coord) {
    // The column is stored before the row is read, so a throw for the row leaves the new column
    // beside the old row.
    coord.col = string_to_column(text);
    coord.row = string_to_row(text);
}

void string_to_range(const char* text, range_t& range) { range_of(view_of(text), range); }

namespace {

// Calls `take` with each run of the text between white space, in order,
// until it returns false; false when it did.
template <typename Take>
bool for_each_word(std::string_view text, Take take) {
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_c_space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_c_space(text[i])) ++i;
        // White space at the end of the text leads to an empty run, which must not reach `take`.
        if (i == start) break;
        if (!take(text.substr(start, i - start))) return false;
    }
    return true;
}

}  // namespace

void string_to_cell_range_set(std::string_view text, range_set_t& ranges) {
    ranges.clear();
    for_each_word(text, [&ranges](std::string_view word) {
        range_t range;
        // A word that range_of refuses throws out of the whole call, with the ranges of the
        // earlier words still in the set.
        range_of(word, range);
        ranges.insert(range);
        return true;
    });
}

bool read_sheet_range(std::string_view text, range_t& range) {
    try {
        range_of(text, range);
    } catch (const std::exception&) {
        // range_of may have filled the first end before it threw.
        range = range_t{};
        return false;
    }
    // The ends keep their written order: "B2:A1" is not swapped, unlike in read_sheet_area.
    if (is_valid_cell(range.first.row, range.first.col) && is_valid_cell(range.last.row, range.last.col)) return true;
    range = range_t{};
    return false;
}

namespace {

// One end of an area: an optional "$", column letters, an optional "$", row
// digits, and nothing else; a part left out gives 0. False when the text is
// not of that form (it is empty, say) or a number passes the sheet.
bool area_end(std::string_view text, int& row, int& col) {
    std::size_t i = 0;
    std::int64_t c = 0;
    std::int64_t r = 0;
    if (i < text.size() && text[i] == '$') ++i;
    const std::size_t letters = i;
    for (; i < text.size() && is_ascii_letter(text[i]); ++i) {
        c = c * 26 + letter_value(text[i]);
        if (c > max_cols) return false;
    }
    const bool has_letters = i > letters;
    // After letters a "$" marks the row that must follow; without letters
    // the leading one did.
    const bool row_mark = has_letters && i < text.size() && text[i] == '$';
    if (row_mark) ++i;
    const std::size_t digits = i;
    for (; i < text.size() && is_ascii_digit(text[i]); ++i) {
        r = r * 10 + (text[i] - '0');
        if (r > max_rows) return false;
    }
    const bool has_digits = i > digits;
    // Refuses leftover characters, an end with neither part, such as a lone "$", and a row mark
    // without a row, such as "A$".
    if (i != text.size() || (!has_letters && !has_digits) || (row_mark && !has_digits)) return false;
    // A row of 0 means "left out" to the caller, so a written 0 is refused; otherwise "A0:B0"
    // would read as the whole columns A to B.
    if (has_digits && r == 0) return false;
    row = static_cast<int>(r);
    col = static_cast<int>(c);
    return true;
}

}  // namespace

bool read_sheet_area(std::string_view text, range_t& range) {
    range = range_t{};
    const std::size_t colon = text.find(':');
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (!area_end(text.substr(0, colon), r1, c1)) return false;
    if (colon == std::string_view::npos) {
        // Whole rows and columns name both ends.
        if (r1 == 0 || c1 == 0) return false;
        r2 = r1;
        c2 = c1;
    } else if (!area_end(text.substr(colon + 1), r2, c2)) {
        return false;
    }
    // A missing part is filled in only when both ends lack it. "C:A" gets rows 1 and max_rows, and
    // the min and max below order it as columns 1 to 3. A mixed pair such as "A:5" keeps its zeros
    // for is_valid_cell to judge.
    if (r1 == 0 && r2 == 0 && c1 > 0 && c2 > 0) {
        r1 = 1;  // whole columns
        r2 = max_rows;
    } else if (c1 == 0 && c2 == 0 && r1 > 0 && r2 > 0) {
        c1 = 1;  // whole rows
        c2 = max_cols;
    }
    if (!is_valid_cell(r1, c1) || !is_valid_cell(r2, c2)) return false;
    range.first.row = std::min(r1, r2);
    range.first.col = std::min(c1, c2);
    range.last.row = std::max(r1, r2);
    range.last.col = std::max(c1, c2);
    return true;
}

bool read_record_area(std::string_view text, range_t& range) {
    // No area holds "!": the last one ends the prefix, a quoted name included.
    const std::size_t bang = text.rfind('!');
    if (bang != std::string_view::npos) {
        // "!A1" has an empty prefix and is refused. The range is reset here because
        // read_sheet_area, which otherwise does so, is not reached.
        if (bang == 0) {
            range = range_t{};
            return false;
        }
        text.remove_prefix(bang + 1);
    }
    return read_sheet_area(text, range);
}

bool read_sheet_range_set(std::string_view text, range_set_t& ranges) {
    ranges.clear();
    const bool read = for_each_word(text, [&ranges](std::string_view word) {
        range_t range;
        if (!read_sheet_range(word, range)) return false;
        ranges.insert(range);
        return true;
    });
    // All or nothing: one refused word drops the ranges already read. Text without words also
    // returns false.
    if (!read) ranges.clear();
    return read && !ranges.empty();
}

}  // namespace kiv
