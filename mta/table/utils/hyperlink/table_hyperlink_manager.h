// The hyperlinks of one sheet.
#pragma once

namespace kiv::mta {

class Table;

class table_hyperlink_manager {
public:
    explicit table_hyperlink_manager(Table& table) : table_(&table) {}
    // A copy of `other`'s hyperlinks bound to `table`.
    table_hyperlink_manager(Table& table, const table_hyperlink_manager& /*other*/) : table_(&table) {}
    Table& table() const { return *table_; }

private:
    Table* table_;
};

}  // namespace kiv::mta
