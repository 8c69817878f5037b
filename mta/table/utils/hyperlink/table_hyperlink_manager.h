// The hyperlinks of one sheet, in the order they were added; a hyperlink is
// addressed by its index. Each covers a range of cells and points into the
// workbook (a cell, a range or a defined name) or outside it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/include/coord.h"

namespace kiv::mta {

class Table;

class table_hyperlink_manager {
public:
    struct Hyperlink {
        range_t range;         // the cells it covers
        std::string external;  // "yes" when it points outside the workbook
        std::string display;
        std::string location;  // a place in the workbook, or the external target
        std::string tooltip;
        // The place inside an external target that a file gave beside it (a
        // page's fragment, a cell of another workbook); empty otherwise.
        std::string target_location{};
    };

    explicit table_hyperlink_manager(Table& table) : table_(&table) {}
    // A copy of `other`'s hyperlinks bound to `table`.
    table_hyperlink_manager(Table& table, const table_hyperlink_manager& other)
        : table_(&table), links_(other.links_) {}
    // Takes `other`'s hyperlinks over, bound to `table`.
    table_hyperlink_manager(Table& table, table_hyperlink_manager&& other)
        : table_(&table), links_(std::move(other.links_)) {}
    Table& table() const { return *table_; }

    // Records a hyperlink over the range with `text` as its location or
    // target. With `parse` the text decides: one cell reference, range or
    // defined name (a reference to a sheet not known here included) makes it
    // internal, anything else external, a text the parser rejects included;
    // without, `external` decides. False, nothing recorded, when the range
    // does not lie in the table.
    bool add_link__(const range_t& range, std::string_view text, bool parse, bool external);
    // add_link__ with parsing; the range's cells then get the hyperlink look
    // (theme colour 10, single underline).
    bool add(const range_t& range, std::string_view text);
    // Removes the hyperlink and gives its cells' fonts back a plain colour
    // and no underline. Nothing past the end.
    void erase(std::size_t i);
    // Nothing past the end.
    void set_display(std::size_t i, std::string_view text);
    void set_tooltip(std::size_t i, std::string_view text);
    void set_target_location(std::size_t i, std::string_view text);
    // Replaces the location (a sheet renamed or deleted); nothing past the end.
    void set_location(std::size_t i, std::string_view text) {
        if (i < links_.size()) links_[i].location = std::string(text);
    }

    std::size_t size() const { return links_.size(); }
    // The hyperlink's range; a default range past the end.
    range_t get_range(std::size_t i) const { return i < links_.size() ? links_[i].range : range_t{}; }
    // False past the end.
    bool is_external(std::size_t i) const { return i < links_.size() && !links_[i].external.empty(); }
    // The location or target; empty past the end.
    std::string_view location(std::size_t i) const { return field(i, &Hyperlink::location); }
    // The display text; empty past the end.
    std::string_view display(std::size_t i) const { return field(i, &Hyperlink::display); }
    // The tooltip; empty past the end.
    std::string_view tooltip(std::size_t i) const { return field(i, &Hyperlink::tooltip); }
    // The place inside an external target; empty past the end.
    std::string_view target_location(std::size_t i) const { return field(i, &Hyperlink::target_location); }
    // The index of the first hyperlink covering the cell; size() when none.
    std::size_t find(int row, int col) const;

    // Row and column edits of the table (band ends and lines in order, as
    // the table checked them): a hyperlink whose columns (for a row edit) or
    // rows (for a column edit) lie within the band moves with its cells,
    // grows when lines are inserted inside it and is cut when some of its
    // lines are deleted; one whose lines are all deleted goes.
    void insert_row(int first_col, int last_col, int row, int count);
    void delete_row(int first_col, int last_col, int first_row, int last_row);
    void insert_col(int first_row, int last_row, int col, int count);
    void delete_col(int first_row, int last_row, int first_col, int last_col);

private:
    std::string_view field(std::size_t i, std::string Hyperlink::*member) const {
        return i < links_.size() ? std::string_view(links_[i].*member) : std::string_view{};
    }
    // Whether the text names a place inside the workbook.
    bool is_internal__(std::string_view text) const;
    // Gives every cell of the range the hyperlink look, or takes it away.
    void restyle__(const range_t& range, bool linked);
    // Lets `keep` update each hyperlink in order and drops those it answers
    // false for, in one pass.
    template <typename Keep>
    void keep_if__(Keep keep) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < links_.size(); ++i) {
            if (!keep(links_[i])) continue;
            if (kept != i) links_[kept] = std::move(links_[i]);
            ++kept;
        }
        links_.resize(kept);
    }
    void insert_lines__(bool rows, int band_a, int band_b, int at, int count);
    void delete_lines__(bool rows, int band_a, int band_b, int first, int last);

    Table* table_;
    std::vector<Hyperlink> links_;
};

}  // namespace kiv::mta
