// The tables (list objects) of one sheet.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/include/coord.h"

namespace kiv::mta {

class Table;

enum class tabledef_type_enum : int { worksheet = 0, queryTable = 1, xml = 2 };

// One table: its name, range (header row first) and column names.
class tabledef_t {
public:
    tabledef_t(std::string name, int id, const range_t& range);

    const std::string& get_name() const { return name_; }
    int get_id() const { return id_; }
    const range_t& get_range() const { return range_; }
    // The first row of the table's range.
    range_t get_header_range() const;
    // The name of the index-th column, 0-based from the range's first column;
    // empty when out of range.
    std::string_view get_column_name(std::size_t index) const;

private:
    std::string name_;
    int id_;
    range_t range_;
    std::vector<std::string> columns_;
};

class tabledef_manager_t {
public:
    explicit tabledef_manager_t(Table& table);
    ~tabledef_manager_t();
    tabledef_manager_t(const tabledef_manager_t&) = delete;
    tabledef_manager_t& operator=(const tabledef_manager_t&) = delete;

    // Creates a table over the range; null with a message on refusal.
    tabledef_t* add_tabledef(tabledef_type_enum type, std::string_view name, const range_t& range);
    unsigned long size() const { return tables_.size(); }
    // (name, table) pairs of every table, in the manager's order.
    std::vector<std::pair<std::string_view, tabledef_t*>> tabledef() const;
    tabledef_t* get_tabledef(std::string_view name) const;
    // Removes the table of that name; false when absent.
    bool delete_tabledef(std::string_view name);
    // False when the range shares a cell with a table of the sheet.
    bool can_merge_cells(const range_t& range) const;

private:
    Table& table_;
    std::unordered_map<std::string, std::unique_ptr<tabledef_t>> tables_;
};

}  // namespace kiv::mta
