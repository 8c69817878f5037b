// Runs of rows and columns that carry something, for the sheet and CSV
// writers: they walk runs, not single lines.
#pragma once

#include <cstdint>

#include "mta/table/style/rc/rc_attr.h"
#include "mta/types/segment_array.h"

namespace kiv::mta {

class Table;

// For every row (1..1048576), which kinds of content it has.
class table_row_set {
public:
    struct row_item {
        std::uint8_t cells = 0;        // some column holds a value in the row
        std::uint8_t cell_styles = 0;  // some cell of the row has a style of its own
        std::uint8_t row_attrs = 0;    // the row's attribute word is not the default one, or it has a height
        std::uint8_t outline = 0;      // the row has an outline level
        friend bool operator==(const row_item&, const row_item&) = default;
    };
    using runs_t = segment_array<int, row_item>;

    table_row_set();
    // Rebuilds the set from the table.
    table_row_set& operator()(const Table& table);
    const runs_t& runs() const { return runs_; }

private:
    runs_t runs_;
};

// For every column with a non-default attribute word, a stored width or an
// outline level, what the cols element needs.
class table_col_attrs {
public:
    struct col_item {
        unsigned short style_id = 0;
        std::uint8_t flags = 0;       // the seven low flag bits of the column attribute
        int outline_level = 0;
        double width = 0;             // stored width in characters, 0 when none
        bool has_width = false;       // the column has a stored width (0 is one)
        bool operator==(const col_item& o) const {
            return style_id == o.style_id && (flags & 0x7f) == (o.flags & 0x7f) && outline_level == o.outline_level &&
                   width == o.width && has_width == o.has_width;
        }
    };
    using runs_t = segment_array<int, col_item>;

    table_col_attrs();
    // Adds the runs of the table's column attributes.
    table_col_attrs& operator()(const Table& table, const segment_array<int, detail::col_attr_t>& attrs);
    const runs_t& runs() const { return runs_; }

private:
    runs_t runs_;
};

}  // namespace kiv::mta
