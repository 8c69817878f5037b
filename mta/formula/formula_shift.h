// Moving formula references when rows or columns of a sheet are inserted or
// deleted. A reference into the moved band follows its cell; a reference to
// a deleted cell becomes #REF!; a range an insertion falls inside grows and
// a range a deletion cuts shrinks; a range wholly deleted becomes #REF!.
// A 3-D reference over several sheets does not move (see span_holds_edit).
#pragma once

#include <optional>
#include <vector>

#include "common/include/coord.h"
#include "mta/formula/parser/token.h"

namespace kiv::mta::formula {

// One row or column edit of one table. Lines are rows for a row edit and
// columns for a column edit; the band is the columns (rows) it spans.
struct line_edit_t {
    bool rows = true;     // a row edit; else a column edit
    bool insert = true;   // an insertion; else a deletion
    int table_id = 0;     // the edited table
    int band_first = 1;   // the columns (rows) the edit spans
    int band_last = 1;
    int at = 1;           // the first inserted or deleted line
    int count = 0;        // the lines inserted or deleted
    int limit = 1;        // the table's last line
    // The workbook's sheets (table ids) in tab order, for the 3-D references
    // (Sheet2:Sheet4!A1) whose span holds the edited table; empty: every
    // 3-D reference stays as it is.
    std::vector<int> sheets{};

    int last_deleted() const { return at + count - 1; }
    bool deleted(int line) const { return !insert && line >= at && line <= last_deleted(); }
    bool in_band(int cross) const { return cross >= band_first && cross <= band_last; }
    // Where a line moves: 0 when it is deleted or pushed beyond the table.
    int moved(int line) const {
        if (line < at) return line;
        if (insert) return static_cast<long long>(line) + count > limit ? 0 : line + count;
        return line <= last_deleted() ? 0 : line - count;
    }
    // Where a cell of the table moves (row, column); row and column 0 when
    // it is deleted. Cells of other tables stay.
    coord_t moved(const coord_t& cell) const;
};

// Whether a 3-D reference's span (its first and last sheets, in the edit's
// tab order) holds the edited table. An edit of one sheet of a span moves
// none of the reference's cells: the reference only grows or shrinks when
// lines go in or out inside it (as it would on that sheet alone), and becomes
// #REF! when all its lines go.
bool span_holds_edit(const range_t& r, const line_edit_t& edit);

// What moving a formula's tokens changed.
struct shift_result_t {
    bool text = false;     // a reference now designates another cell: the text reads differently
    // A reference became #REF!, a range grew or shrank, or a range reads
    // cells that moved unlike the others (across the band's border, whole
    // lines): what it reads is not what it read.
    bool meaning = false;
    bool tokens = false;   // a token's stored value changed (a relative part seen from the new place)
};

// Moves the references of `tokens`, read at cell `from`, for the edit, and
// stores their relative parts as seen from `to` (where the formula's cell
// stands after the edit). References into other workbooks stay.
shift_result_t shift_tokens(std::vector<token_t>& tokens, const coord_t& from, const coord_t& to,
                            const line_edit_t& edit);

// The range a record over cells of the edited table covers after the edit
// (a conditional format's or a validation's area, an array formula's range):
// it moves with its cells, grows when lines are inserted inside it and
// shrinks when a deletion cuts it; no value when all its cells are deleted.
// A range outside the band, or across its border, stays as it is.
std::optional<range_t> shift_area(const range_t& area, const line_edit_t& edit);

// What an edit does to an area that moves only whole, never grows, shrinks
// or goes (a pivot table's report, a table the library keeps as read): the
// edit leaves it (its lines lie before the first edited line, or its cells
// outside the band), moves it (lines inserted or deleted before it, the band
// holding all its cells across), or would change part of it (a line
// inserted or deleted inside it, any of its lines deleted, its last line
// pushed past the table's end, or a band holding only some of its cells
// across).
enum class whole_area_effect_t { leaves, moves, changes_part };
whole_area_effect_t whole_area_effect(const range_t& area, const line_edit_t& edit);

// One part of an area after an edit: its cells, and how far along the
// edited lines the cell now at its first cell moved (negative: up or left).
struct area_part_t {
    range_t area;
    int moved_by = 0;
};

// The parts an area falls into under the edit, as shift_area moves them:
// an area across the band's border whose cells inside the band move, or
// go, splits into the part inside the band, which moves with its cells, and
// the parts beside the band, which stay. Parts whose cells are all deleted
// are left out; an area of another table is one part that stays.
std::vector<area_part_t> shift_area_parts(const range_t& area, const line_edit_t& edit);

}  // namespace kiv::mta::formula
