// The content of a pivot-table part: the pivot table's location and where
// its page fields stand; the rest of the part's XML is kept as its parse
// tree and written back.
#pragma once

#include <cstdint>
#include <string>

#include "common/include/coord.h"
#include "dovan/core/components/src/component_base.h"

namespace kiv {

namespace xml {
class xml_writer;
}
namespace mta::formula {
struct line_edit_t;
}

class worktable_t;

class pivot_table_t : public component_base_t {
public:
    // The location starts with both ends at row 0, column 0, marker set.
    explicit pivot_table_t(xml_part_t& part);
    ~pivot_table_t() override;

    // A "location" element gives the location from its "ref" (an area as
    // read_sheet_area reads it) and the grid of page fields above it from
    // its "rowPageCount" and "colPageCount"; the root's "pageOverThenDown"
    // and "pageWrap" and the "pageField" elements say how many there are
    // and, without those counts, how they are laid out. Every node is kept
    // (status 2), so that the whole tree stays for the writer. A location
    // whose ref is missing or names no area leaves a message, and the part
    // is kept as read: the ref is written back as it came, and edits of the
    // sheet leave it. A count that is no number is left out with a message.
    // The first location read places the pivot table on its sheet's
    // worktable, which guards its areas from then on.
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;

    const range_t& get_location() const { return location_; }
    // The pivot table's name, from the "name" of the kept tree's root; empty
    // when it has none.
    std::string get_name() const;
    void set_location(const range_t& location) {
        location_ = location;
        location_read_ = true;
        held__();
    }

    // The areas of its sheet the pivot table holds, which only its own
    // refresh writes: its report (the location) and, when it has page
    // fields, the rows above the report holding them with the blank row
    // between, over the columns they take. The page fields stand in
    // rowPageCount rows, from the row rowPageCount + 1 above the report's
    // first on, up to colPageCount of them side by side in a row from the
    // report's first column, each a label and a value cell with a blank
    // column between neighbours. Kept to the sheet: a report with no room
    // above it for its page fields holds what lies on it. None for a
    // location kept as read.
    struct held_areas_t {
        int count = 0;
        range_t areas[2];
    };
    const held_areas_t& held_areas() const { return held_; }
    // Whether `cells` (ordered) meet an area it holds.
    bool holds_any_of(const range_t& cells) const {
        for (int i = 0; i < held_.count; ++i) {
            const range_t& a = held_.areas[i];
            if (cells.first.row <= a.last.row && a.first.row <= cells.last.row && cells.first.col <= a.last.col &&
                a.first.col <= cells.last.col)
                return true;
        }
        return false;
    }

    // The edits take (action, axis, index, count): action 1 inserts count
    // lines at index, 2 deletes index to index + count - 1; axis 1 is rows,
    // 2 columns; index is 1-based.
    // Whether the edit cuts through the location.
    bool IntersectedWith(uint8_t action, uint8_t axis, int index, int count) const;
    // Moves the location for an edit that does not cut it; 0, or -1 (and no
    // change) for an action or axis other than 1 and 2.
    int UpdateRef(uint8_t action, uint8_t axis, int index, int count);

    // What a row or column edit of its sheet does to the areas it holds,
    // which stand and move as one: each moves only whole
    // (mta::formula::whole_area_effect), so lines inserted or deleted before
    // them, in a band holding all their cells across, move them (UpdateRef
    // moves the location, the page fields standing by it); an edit that
    // would change part of one, or move one and leave another, changes part
    // of them. Any other edit leaves them. A location kept as read is
    // always left.
    enum class edit_effect_t { leaves, moves, changes_part };
    edit_effect_t effect_of(const mta::formula::line_edit_t& edit) const;
    // Moves the location with an edit effect_of answers `moves` for.
    void follow(const mta::formula::line_edit_t& edit);

    // The sheet it placed itself on (see assign_node_) goes first.
    void sheet_gone__() { sheet_ = nullptr; }

    // Writes the kept parse tree of the part, declaration first, with the
    // location's "ref" replaced by the current location when it was read;
    // nothing without a kept tree.
    void write_kept_tree(xml::xml_writer& writer) const;

private:
    // The page fields' rows and how many stand side by side in the widest.
    struct page_grid_t {
        int rows = 0;
        int across = 0;
    };
    page_grid_t page_grid__() const;
    // Sets held_ from the location and the page fields as they stand.
    void held__();
    // A count of the location (or the pageWrap of the root) as read: -1
    // when absent or no count, with a message for the latter.
    int read_count__(const xml::sxml::xml_node_t* node, const char* name) const;

    range_t location_;
    bool location_read_ = false;  // the location names an area of the sheet
    int row_page_count_ = -1;     // the location's rowPageCount; -1 when not read
    int col_page_count_ = -1;     // its colPageCount
    int page_wrap_ = -1;          // the root's pageWrap
    bool page_over_then_down_ = false;
    int page_fields_ = 0;         // the pageField elements read
    held_areas_t held_;           // what held_areas gives, kept by held__
    worktable_t* sheet_ = nullptr;  // the sheet that guards the areas, told when this goes
};

}  // namespace kiv
