// The style ids of the cells of one column: keys are 0-based rows.
#pragma once

#include <optional>

#include "mta/table/style/settings/style_settings.h"
#include "mta/types/segment_array.h"

namespace kiv::mta {

class cell_style_array {
public:
    using array_t = segment_array<int, unsigned short>;

    // Keys 0..rows - 1, all with the default style id 0.
    explicit cell_style_array(int rows) : styles_(0, rows - 1, 0) {}

    void set_style_id(int first, int last, unsigned short style_id) { styles_.set_value(first, last, style_id); }
    // The key must lie within 0..rows - 1.
    unsigned short get_style_id(int row) const { return styles_.get(row); }

    // The style of keys first..last: default settings (nothing applied, locked),
    // whatever the span and the ids stored.
    style_settings_t get_range_style(int first, int last) const;

    // The start of the first run whose id is not the default; empty when none.
    std::optional<int> first_data_row() const;
    // The last key whose id is not the default; empty when none.
    std::optional<int> last_data_row() const;

    // other's keys first..last take this array's ids; these keys become default.
    void move_to(int first, int last, cell_style_array& other);
    // True when opening n keys at `row` pushes no styled key past the end.
    bool test_insert_row(int row, int n) const;
    // Opens n keys at `row` with `style_id`; runs pushed past the end are dropped.
    void insert_row(int row, int n, unsigned short style_id);
    void delete_row(int first, int last) { styles_.remove(first, last); }

    const array_t& array() const { return styles_; }
    array_t& array() { return styles_; }

private:
    array_t styles_;
};

}  // namespace kiv::mta
