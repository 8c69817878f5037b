// The hyperlinks of one sheet, in the order they were added; a hyperlink is
// addressed by its index.
#pragma once

#include <string>
#include <string_view>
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
    };

    explicit table_hyperlink_manager(Table& table) : table_(&table) {}
    // A copy of `other`'s hyperlinks bound to `table`.
    table_hyperlink_manager(Table& table, const table_hyperlink_manager& other)
        : table_(&table), links_(other.links_) {}
    Table& table() const { return *table_; }

    // Records a hyperlink over the range with `text` as its location or
    // target. With `parse` the text decides: exactly one cell reference,
    // range or defined name makes it internal, anything else external (parser
    // exceptions pass); without, `external` decides. False, nothing recorded,
    // when the range does not lie in the table.
    bool add_link__(const range_t& range, std::string_view text, bool parse, bool external);

    std::size_t size() const { return links_.size(); }
    // The hyperlink's range; a default range past the end.
    range_t get_range(std::size_t i) const { return i < links_.size() ? links_[i].range : range_t{}; }
    // False past the end.
    bool is_external(std::size_t i) const { return i < links_.size() && !links_[i].external.empty(); }
    // The location or target; empty past the end.
    std::string_view location(std::size_t i) const {
        return i < links_.size() ? std::string_view(links_[i].location) : std::string_view{};
    }

private:
    Table* table_;
    std::vector<Hyperlink> links_;
};

}  // namespace kiv::mta
