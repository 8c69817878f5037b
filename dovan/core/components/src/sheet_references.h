// A workbook following the rename or the deletion of one of its sheets:
// the formulas of cells and defined names, the formulas of conditional
// formats and validations, internal hyperlink locations and the formulas of
// the XML kept as read that name the sheet.
#pragma once

#include <string>
#include <string_view>

namespace kiv {

class workbook_t;
class worktable_t;

// `table` (a cell table of the workbook's sheets) has just been renamed
// from `old_name`: every text naming it is printed anew with its new name.
// Formulas whose text did not parse and that name the new name are parsed
// again and lose their results.
void follow_sheet_rename(workbook_t& workbook, worktable_t& table, std::string_view old_name);

// `table` (a cell table of the workbook's sheets) has just taken its new
// name, from `old_name`, and nothing has followed yet: the refusal naming
// the first formula, defined name or record formula that the new name would
// make longer than a file may hold, with its length; empty when none.
// Nothing changes.
std::string sheet_rename_fault(workbook_t& workbook, worktable_t& table, std::string_view old_name);

// `table` (a cell table of the sheet about to be deleted) and every text
// reading it are as they were: the refusal naming the first formula,
// defined name or record formula of the other sheets that the deletion would
// make longer than a file may hold (Q!A1 becoming #REF!, a table's T
// becoming #REF!, a 3-D reference taking the next sheet's name), with its
// length; empty when none. Nothing changes.
std::string sheet_delete_fault(workbook_t& workbook, worktable_t& table);

// `table` is about to go with its sheet: every reference to it, to names
// scoped to it and to its tables (list objects) becomes #REF!; formulas
// that held one, or read a name that did, lose their results with every
// formula depending on them. A hyperlink into it leads to #REF!.
void follow_sheet_delete(workbook_t& workbook, worktable_t& table);

}  // namespace kiv
