// The cell comments of one sheet.
#pragma once

namespace kiv::mta {
class Table;
}

namespace kiv::mta::utils {

class cell_comment {
public:
    explicit cell_comment(const Table& table) : table_(&table) {}
    const Table& table() const { return *table_; }

private:
    const Table* table_;
};

}  // namespace kiv::mta::utils
