// A1 and R1C1 cell text of formulas: column letters to numbers, cell text to
// the stored form of a reference and back. In a formula token an absolute
// row or column holds its number; a relative one holds its distance from the
// formula's own cell plus one, wrapped around the sheet (the formula's own
// row stores 1).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/include/coord.h"

namespace kiv::mta::formula {

// The number of column letters (a to z count as A to Z); 0 for an empty
// text; no value for any other character.
std::optional<int> to_column_num(std::string_view letters);

// Converts the relative parts of `ref` into their stored form as seen from
// `origin` (limits 1048576 rows and 16384 columns); absolute parts stay.
void to_stored_reference(ref_t& ref, const coord_t& origin);

// The row and the column a stored reference designates as seen from
// `origin`: absolute parts as they are, relative parts unwrapped.
int designated_row(const ref_t& ref, const coord_t& origin);
int designated_col(const ref_t& ref, const coord_t& origin);

// The reference of an A1 cell text such as B7, $B$7 or b$7 as seen from
// `origin`, in stored form, marker set, table id 0; no value when the text
// is not a cell address or lies beyond the sheet (XFE1, A1048577).
std::optional<ref_t> a1_to_address(std::string_view text, const coord_t& origin);

// The reference of an R1C1 cell text: R2C3 (absolute), R[1]C[-2] (relative
// to `origin`), R and C without a number meaning the formula's own row or
// column. Stored form, marker set, table id 0; no value for other texts, a
// missing row or column part, or a cell beyond the sheet.
std::optional<ref_t> r1c1_to_address(std::string_view text, const coord_t& origin);

// Whether a name reads as a cell reference in A1 or R1C1 notation, letters
// in any case: A1, $B$7, XFD1048576, R1C1, R2C, RC[1], R, C, C3, R[-1].
bool reads_as_cell_reference(std::string_view name);

// Whether a text has the form of a workbook name (a defined name or a
// table name): a letter (any non-ASCII character counts as one), '_' or '\'
// first, then letters, digits, '_', '.' and '\', at most 255 bytes. Names
// that read as cell references are refused apart.
bool has_name_form(std::string_view name);

// Whether a name is TRUE or FALSE in some letter case: formulas read it as
// the logical value, never as a name.
bool reads_as_logical_value(std::string_view name);

// One end of a range of whole lines as a formula writes it: a column ("C",
// "$C", letters in any case) or a row ("7", "$7"), with its number and
// whether it is absolute. No value for any other text or a line beyond the
// sheet.
struct line_ref_t {
    bool is_column = false;
    bool absolute = false;
    int number = 0;
};
std::optional<line_ref_t> a1_to_line(std::string_view text);

// The cells an A1 area without a sheet names, read as formulas read their
// references: a cell (B2, $B$2), a range of two cells (A1:C3, any corners),
// whole columns (B:D) or whole rows (3:9). The range runs from its top-left
// to its bottom-right cell. Whole lines are marked as formulas mark them:
// whole rows span every column with both column parts absolute, whole
// columns every row with both row parts absolute; every other field is 0
// ("$" marks of cells are not kept). No value for any other text or a place
// beyond the sheet.
std::optional<range_t> a1_to_area(std::string_view text);

// The A1 text of an area as formulas write it, without "$" marks: whole rows
// ("3:9"; the whole sheet "1:1048576") and whole columns ("B:D") where the
// area is marked so (a1_to_area), else a cell ("B2") or a range ("A1:C3",
// also "A1:XFD3"). Empty when an end lies outside the sheet.
std::string to_area_text(const range_t& area);

// The A1 text of a stored reference as seen from `origin` ("$B$7", "C5"),
// without a sheet.
std::string to_a1_text(const ref_t& ref, const coord_t& origin);
// The same text, appended to `out`.
void append_a1_text(std::string& out, const ref_t& ref, const coord_t& origin);

}  // namespace kiv::mta::formula
