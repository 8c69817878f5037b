// The defined-name operations of the interface, over the defined-name
// manager that every cell table of one workbook shares. Callers hold the
// workbook lock (iWorkbook_impl::lock_workbook) for the whole call, which
// guards that manager; `table` gives the formula model that parses the
// expressions. Refusals leave their message.
#pragma once

namespace kiv::mta {
class Table;
}

namespace kiv::interface_detail {

// Defines `name` as `expr`, scoped to the sheet named `scope` (its table id)
// or to the workbook when `scope` is null. False with "The defined name can
// not be empty.", "The defined name expression can not be empty.", "No such
// local name." or the table's parse and duplicate messages.
bool define_name(mta::Table& table, const char* name, const char* expr, const char* scope);
// Number of names of every scope.
int defined_name_count(const mta::Table& table);
// The index-th name; *local (when not null) tells whether a sheet scopes it.
// Null, *local untouched, outside the names.
const char* defined_name(const mta::Table& table, int index, bool* local);
// The name of the sheet that scopes the index-th name; null for a
// workbook-scoped name, outside the names, or for a sheet without name.
const char* defined_name_scope(const mta::Table& table, int index);
// The index-th name's expression (without "="); null outside the names.
const char* defined_name_expr(const mta::Table& table, int index);
// Removes the index-th name alone; nothing outside the names.
void delete_defined_name(mta::Table& table, int index);

}  // namespace kiv::interface_detail
