// Conversions between cell positions and plain A1 text ("B3", "A1:C3").
// Rows and columns are 1-based. The syntax has no "$" markers and no sheet
// prefixes. The parsers throw standard exceptions and never check a parsed
// row or column against the sheet limits: callers do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/include/coord.h"

namespace kiv {

// Column letters then the decimal row (row 3, column 28 gives "AB3");
// "" when the cell is outside the sheet limits.
std::string to_a1(int row, int col);

// to_a1 of both ends joined by ":", also when the ends are equal; an end
// outside the limits contributes "".
std::string to_range_string(const range_t& range);

// One cell as its reference alone ("B2"), a larger range as to_range_string
// gives it ("B2:C3"): the form of selections, merged areas and hyperlinks.
std::string to_ref_string(const range_t& range);

// "A1:B2" shape without any validity test: a column of 0 or below writes
// no letters and the row is written as it is.
std::string to_a1_range_string(const range_t& range);

// Value of the leading letters (either case; "XFD" is 16384). Throws
// std::runtime_error "Wrong cell reference: <text>" when there is no leading
// letter (an empty or null text included) or the value passes 65535.
std::uint16_t string_to_column(const char* text);

// Value of the decimal digits that start at the first digit of the text
// ("AB12" gives 12, "A-5" gives 5; row 0 is returned as it is). Throws
// std::runtime_error "Wrong row identifier: <text>" when there is no digit
// and std::out_of_range beyond the int range.
int string_to_row(const char* text);

// Sets coord's column, then its row, from A1 text; the table id is kept.
// Throws as string_to_column and string_to_row.
void string_to_ref(const char* text, coord_t& coord);

// Parses one cell ("B2", a range of one cell) or a two-cell range ("A1:C3")
// into `range`, every other field 0. Letters alone give row 0, digits alone
// column 0, an empty text an all-zero range; anything after the last row's
// digits is ignored. Throws std::runtime_error
// "string_to_cell_range(): Wrong range string: <text>" for a byte out of
// place in the first end (a "$" included) or a first end beyond the int
// range, and the errors of string_to_column and string_to_row for the last.
void string_to_range(const char* text, range_t& range);

// Empties `ranges`, then inserts the range of each white-space separated
// token (equal ranges once). A bad token throws as string_to_range and
// leaves the ranges of the earlier tokens in the set.
void string_to_cell_range_set(std::string_view text, range_set_t& ranges);

// The readers of records that name areas of the sheet (validations,
// conditional formats, protected ranges, ignored errors): these throw
// nothing, so that a record naming no place of the sheet is refused alone.
// One cell or range of the sheet, as string_to_range reads it; false, the
// range all zero, when the text does not read or an end lies outside the
// sheet (row or column 0 included: "F1:F0").
bool read_sheet_range(std::string_view text, range_t& range);
// An area as files write the ranges of merged cells and of the used range:
// one cell or a range of two cells, each part with or without a "$" mark
// ("$A$1:B$2"), whole rows ("1:4", "$1:$2", which read as columns 1 to
// 16384) or whole columns ("B:C", rows 1 to 1048576); the first end is the
// top-left corner. False, the range all zero, when the text is none of these
// or an end lies outside the sheet.
bool read_sheet_area(std::string_view text, range_t& range);
// An area as read_sheet_area reads it, after a sheet prefix some writers
// give the place of a record ("Sheet1!A1:B2", "'My sheet'!$A$1"): a record
// of a sheet part lies on that sheet, so the prefix is passed over.
bool read_record_area(std::string_view text, range_t& range);
// The white-space separated cells and ranges of an sqref, as
// string_to_cell_range_set reads them; false, the set emptied, when one does
// not read as read_sheet_range reads it, or when there is none.
bool read_sheet_range_set(std::string_view text, range_set_t& ranges);

}  // namespace kiv
