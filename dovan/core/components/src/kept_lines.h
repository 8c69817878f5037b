// Cell references in XML kept as read following row and column edits: the
// sheet elements the library does not model (cell watches, smart tags,
// scenarios, consolidation sources, form controls, the sheet's extensions),
// the custom views, the shapes of a VML drawing and the form controls'
// property parts. The text is edited in place: everything but the moved
// references stays as it was, byte for byte.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/include/coord.h"
#include "mta/formula/formula_shift.h"
#include "mta/table/utils/drawing/image/table_image.h"

namespace kiv {

// What an edit asks of one sheet's kept XML.
struct kept_lines_t {
    const mta::formula::line_edit_t& edit;
    int table_id = 0;               // the table whose XML it is
    std::string_view edited_sheet;  // the name of the edited table's sheet
    // Moves the references of a formula text read at `from` as it is read
    // at `to` (the formula's place before and after the edit); null leaves
    // formulas as they are.
    std::function<void(std::string& text, const coord_t& from, const coord_t& to)> move_formula;

    bool own() const { return edit.table_id == table_id; }
};

enum class kept_moved_t { unchanged, changed, removed };

// Moves the references of one element (or document) kept as XML text.
// On the edited sheet's own XML, cells and areas move with their cells:
// a record of one cell whose cell is deleted goes, an area shrinks and a
// record whose areas are all deleted goes, and a list left without its
// records goes with them (counts follow); places (a view's top-left or
// active cell) on deleted lines move to the line after the gap, and
// anchors move as pictures of their kind do. Formulas move on every sheet.
// A text that does not read as XML, and a value that does not read as a
// reference, stay as they are. `removed`: the whole element went.
kept_moved_t move_kept_lines(std::string& xml, const kept_lines_t& lines);

// Moves a two-cell region (1-based lines) as a picture anchored by it moves
// under the edit-as mode: two cells move and size with their cells, one
// cell moves keeping its size, absolute stays.
void move_anchor_region(mta::image::two_cell_region_t& region, mta::image::edit_as_enum mode,
                        const mta::formula::line_edit_t& edit);

}  // namespace kiv
