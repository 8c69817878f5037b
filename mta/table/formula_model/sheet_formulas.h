// The formulas and defined names of a workbook following a rename or the
// deletion of one of its sheets.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::mta {
class Table;
struct tabledef_ref;
}

namespace kiv::mta::formula {

class formula_cell;

// `sheet` has just been renamed from `old_name` (the table already carries
// its new name): the formulas of the workbook (cells, shared and array
// formulas) and the defined names that name it are printed anew; their
// results stay. Formulas and names whose text did not parse and that name
// the new name are parsed again: the formulas among them, those reading
// such a name and everything depending on them lose their results.
// Texts keeping a reference to a sheet the workbook lacked (Sheet9!A1) that
// name the new name read the sheet from then on, as the saved text does
// when it is loaded again.
void follow_sheet_rename(Table& sheet, std::string_view old_name);

// `sheet` has just been added: the texts keeping a reference to a sheet of
// its name read it from then on, as follow_sheet_rename makes them.
void follow_sheet_added(Table& sheet);

// A table of the name has just been made on a sheet of the workbook: the
// formulas that named it alone before (SUM(Sales), a name the workbook
// lacked) read its data rows from then on and lose their results.
void follow_table_added(Table& sheet, std::string_view name);

// A name has just been defined (`sheet` is any sheet of the workbook): the
// formulas reading it, themselves or through other names, read what it
// gives from then on; they and everything depending on them lose their
// results.
void follow_name_defined(Table& sheet, std::string_view name);

// The formulas whose own texts a deletion of `sheet` with the tables named
// in `tables` may change (see follow_sheet_delete): those reading its cells,
// and those naming its tables or the names scoped to it; its own formulas
// excepted. In the order of a walk over the workbook's formulas
// (table_formula_model::workbook_formula_cells__), each once.
std::vector<formula_cell*> sheet_delete_cells(Table& sheet, const std::vector<std::string>& tables);
// The formulas whose own texts a rename of `sheet` (carrying its new name)
// may change: those reading its cells (its own among them), naming the
// names scoped to it, or naming its new name (a reference kept to a sheet
// the workbook lacked, a text that did not parse). In the same order, each
// once.
std::vector<formula_cell*> sheet_rename_cells(Table& sheet);
// The formulas naming one of the tables, themselves or through the names
// they read, in the same order.
std::vector<formula_cell*> cells_naming_tables(Table& sheet, const std::vector<std::string>& tables);

// `sheet` is about to be deleted with the tables (list objects) named in
// `tables`: every reference of the other sheets' formulas and of the
// defined names to its cells, to names scoped to it or to those tables
// becomes #REF! (a 3-D reference ending on it ends on the next sheet
// inward), and the formulas that held one, those reading a name that did,
// and everything depending on them lose their results.
void follow_sheet_delete(Table& sheet, const std::vector<std::string>& tables);

// Tables or columns of them went (an edit deleted them): every structured
// reference of the workbook's formulas and defined names that `gone` picks
// becomes #REF! or, a span of columns that kept some, is narrowed to them
// (see drop_structured_references), and the formulas that held one, those reading a name that
// did, and everything depending on them lose their results. `sheet` is any
// sheet of the workbook; its structured_refs_removed_ follows, told the
// names of the whole tables that went (`tables`). Only the formulas naming
// those tables or the tables `narrowed` names (whose columns went) are
// looked at.
void follow_table_removal(Table& sheet, const std::function<bool(tabledef_ref&)>& gone,
                          const std::vector<std::string>& tables, const std::vector<std::string>& narrowed = {});

}  // namespace kiv::mta::formula
