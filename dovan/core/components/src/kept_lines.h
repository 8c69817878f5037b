// Cell references in XML kept as read following row and column edits: the
// sheet elements the library does not model (cell watches, smart tags,
// scenarios, consolidation sources, form controls, the sheet's extensions),
// the custom views, the shapes of a VML drawing, the form controls'
// property parts and the threads of notes (threaded comments). The text is
// edited in place: everything but the moved references stays as it was,
// byte for byte.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    // For a newer conditional format or validation (in the sheet's
    // extensions) whose areas the edit moves apart: a formula of the record
    // read at `read_at` (where its formulas were read before the edit), for
    // the cells of one part, whose first cell stood at `from` and stands at
    // `to`; printed as read at `print_at` when it reads differently there
    // (always with `reprint`). Null: such a record stays whole.
    std::function<std::string(const std::string& text, const coord_t& read_at, const coord_t& from, const coord_t& to,
                              const coord_t& print_at, bool reprint)>
        split_formula = nullptr;
    // Whether a newer conditional format rule's id is one a rule of the
    // sheet links its extension to; null: none is.
    std::function<bool(std::string_view id)> linked_rule = nullptr;

    bool own() const { return edit.table_id == table_id; }
};

enum class kept_moved_t { unchanged, changed, removed };

// Moves the references of one element (or document) kept as XML text.
// A newer conditional format or validation whose areas the edit moves
// apart (an area across a band's border) splits as the sheet's own records
// do: the part that stays (else the first) keeps the record, and each part
// whose formulas then read differently becomes a copy of the record after
// it, its formulas read from its own first cell; a copy's rules get ids of
// their own. A record holding a rule that a rule of the sheet links to stays
// whole, as that rule does.
// On the edited sheet's own XML, cells and areas move with their cells:
// a record of one cell whose cell is deleted goes, an area shrinks and a
// record whose areas are all deleted goes, and a list left without its
// records goes with them (counts follow); places (a view's top-left or
// active cell) on deleted lines move to the line after the gap, and
// anchors move as pictures of their kind do. Formulas move on every sheet.
// A text that does not read as XML, and a value that does not read as a
// reference, stay as they are. `removed`: the whole element went.
kept_moved_t move_kept_lines(std::string& xml, const kept_lines_t& lines);

// Runs `edit` over every formula text of one element (or document) kept as
// XML, read where move_kept_lines reads it (the top-left cell of its
// record's areas on table `table_id`, else A1), moving nothing else; the
// text is edited in place. True when a formula changed.
bool edit_kept_formulas(std::string& xml, int table_id,
                        const std::function<void(std::string& text, const coord_t& at)>& edit);

// The attributes of one element of a kept XML text, decoded, in their order;
// an attribute whose value an edit empties to no value goes, and one it
// appends is written at the end of the start tag.
using kept_attrs_t = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The root element of a text kept as XML: its local name, the namespace
// its prefix (or none) stands for as the element itself declares it (empty
// when it declares none), and its attributes, decoded, in their order; none
// when the text does not read as XML.
struct kept_root_t {
    std::string local;
    std::string name_space;
    kept_attrs_t attrs;
};
std::optional<kept_root_t> read_kept_root(std::string_view xml);

// Runs `edit` over the attributes of every element of the local name
// (without its prefix) in one element (or document) kept as XML; the rest
// of the text stays byte for byte. True when an attribute changed.
bool edit_kept_attributes(std::string& xml, std::string_view local, const std::function<void(kept_attrs_t&)>& edit);

// Moves a two-cell region (1-based lines) as a picture anchored by it moves
// under the edit-as mode: two cells move and size with their cells, one
// cell moves keeping its size, absolute stays.
void move_anchor_region(mta::image::two_cell_region_t& region, mta::image::edit_as_enum mode,
                        const mta::formula::line_edit_t& edit);

}  // namespace kiv
