// The process-wide registry of cell tables: gives each table its id (from 1,
// never reused) and lets the tables of one group (one workbook) share their
// style, defined-name and image managers, formula register and string store.
// A group's state lives until its workbook releases it and its last table
// has unregistered, whichever comes last.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace kiv::mta {

class Table;
class shared_strings_t;
namespace formula {
class formula_cell_register;
}

class table_registry_t {
public:
    table_registry_t();
    ~table_registry_t();
    table_registry_t(const table_registry_t&) = delete;
    table_registry_t& operator=(const table_registry_t&) = delete;

    // Gives the table an id and the group's managers; nothing when the
    // table is registered already.
    void Register(Table& table, int document_id, int group_id);
    // Removes the table; nothing for an unknown id.
    void Unregister(int table_id);
    // The registered table with that id, or null.
    Table* get_table(int table_id) const;
    // A registered table whose name equals `name` byte for byte, or null.
    Table* get_table(std::string_view name) const;
    // A registered table of one group (one workbook) whose name equals
    // `name` without regard to the case of ASCII letters, or null.
    Table* get_table(std::string_view name, int group_id) const;
    // The registered table with that id has taken a new name.
    void renamed(int table_id);
    // The formula register of one group (one workbook), made on first use.
    formula::formula_cell_register& formula_register(int group_id);
    // The registered tables of one group (one workbook), in no particular order.
    std::vector<Table*> get_group_tables(int group_id) const;
    // The string store of one group (one workbook), made on first use. Its
    // holders keep it alive after the group is released.
    std::shared_ptr<shared_strings_t> string_store(int group_id);
    // The group's owner (its workbook) is gone: its managers and store go
    // now, or with its last table when tables of it are still registered.
    void release_group(int group_id);

    // The number of registered tables, and of groups holding state.
    std::size_t table_count() const;
    std::size_t group_count() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace kiv::mta
