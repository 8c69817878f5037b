// The content of a pivot-table part: the pivot table's location; the rest of
// the part's XML is kept as its parse tree and written back.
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

class pivot_table_t : public component_base_t {
public:
    // The location starts with both ends at row 0, column 0, marker set.
    explicit pivot_table_t(xml_part_t& part);
    ~pivot_table_t() override;

    // A "location" element gives the location from its "ref" (an area as
    // read_sheet_area reads it); every node is kept (status 2), so that the
    // whole tree stays for the writer. A location whose ref is missing or
    // names no area leaves a message, and the part is kept as read: the
    // ref is written back as it came, and edits of the sheet leave it.
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;

    const range_t& get_location() const { return location_; }
    // The pivot table's name, from the "name" of the kept tree's root; empty
    // when it has none.
    std::string get_name() const;
    void set_location(const range_t& location) {
        location_ = location;
        location_read_ = true;
    }

    // The edits take (action, axis, index, count): action 1 inserts count
    // lines at index, 2 deletes index to index + count - 1; axis 1 is rows,
    // 2 columns; index is 1-based.
    // Whether the edit cuts through the location.
    bool IntersectedWith(uint8_t action, uint8_t axis, int index, int count) const;
    // Moves the location for an edit that does not cut it; 0, or -1 (and no
    // change) for an action or axis other than 1 and 2.
    int UpdateRef(uint8_t action, uint8_t axis, int index, int count);

    // What a row or column edit of its sheet does to the report. Whole
    // lines (a band over the whole sheet) inserted or deleted wholly before
    // the location move it (UpdateRef); whole lines inserted inside it, or
    // deleting any of its lines, the whole included, or pushing it off the
    // sheet, change part of it; a narrower band meeting its columns (rows)
    // changes part of it when it moves or deletes any of its cells. Any
    // other edit leaves it. A location kept as read is always left.
    enum class edit_effect_t { leaves, moves, changes_part };
    edit_effect_t effect_of(const mta::formula::line_edit_t& edit) const;
    // Moves the location with an edit effect_of answers `moves` for.
    void follow(const mta::formula::line_edit_t& edit);

    // Writes the kept parse tree of the part, declaration first, with the
    // location's "ref" replaced by the current location when it was read;
    // nothing without a kept tree.
    void write_kept_tree(xml::xml_writer& writer) const;

private:
    range_t location_;
    bool location_read_ = false;  // the location names an area of the sheet
};

}  // namespace kiv
