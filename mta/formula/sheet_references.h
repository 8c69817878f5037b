// References to one sheet in a formula's tokens, for sheet renames and
// deletions. A sheet is known by the id of its cell table: a rename keeps the
// id (the tokens stay and only their text reads differently), a deletion
// turns every reference to the sheet into #REF!.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "mta/formula/parser/token.h"

namespace kiv::mta::formula {

// Whether a token reads the table: a cell or a range on it, a set of ranges
// one of which lies on it, a name scoped to it. References into other
// workbooks read none of this workbook's tables.
bool token_reads_table(const token_t& token, int table_id);
bool reads_table(const std::vector<token_t>& tokens, int table_id);
// Adds the ids of the tables the tokens read (those token_reads_table
// answers for) to `ids`, in one pass over the tokens.
void collect_tables_read(const std::vector<token_t>& tokens, std::unordered_set<int>& ids);

// Turns every token that reads the table, and every structured reference to
// one of `tables` (the tables that went with the sheet; names compared
// without letter case), into #REF!; a 3-D reference whose first or last
// sheet it is keeps its other sheets, that end moving to the next sheet of
// `order` (the workbook's sheets in tab order, the table still among them).
// True when a token changed.
bool drop_table_references(std::vector<token_t>& tokens, int table_id, const std::vector<std::string>& tables = {},
                           const std::vector<int>& order = {});

// Turns every structured reference that `gone` picks (its table or a column
// it names no longer exists) into #REF!; `gone` may instead narrow a span of
// columns to those it kept (T[[JAN]:[MAR]] without JAN is T[[FEB]:[MAR]]),
// naming other columns than it did. True when a token changed.
bool drop_structured_references(std::vector<token_t>& tokens, const std::function<bool(tabledef_ref&)>& gone);

// Writes `to` for every bare name `from` of a formula text (a table named
// alone, SUM(Table1)), letters compared without case; a name that a call,
// brackets, a sheet prefix or a range's colon go with is another thing.
// True when one was.
bool rename_bare_name(std::string& text, std::string_view from, std::string_view to);

// Adds the sheets that a reference kept as written (to a sheet the workbook
// lacked when it was read) names, as prefixed_sheets gives them, in lower
// case; nothing for any other token. A sheet taking one of these names
// concerns the text holding the token.
void add_kept_sheets(const token_t& token, std::vector<std::string>& out);

// Whether the tokens hold a reference kept as written (to a sheet the
// workbook lacked, or another workbook's name) whose text names the sheet.
bool holds_kept_reference(const std::vector<token_t>& tokens, std::string_view sheet);

// Turns every reference kept as written to a sheet the workbook lacked whose
// prefix names `sheet` (an end of a span included; letters compared without
// case) into #REF!: a sheet renamed to that name is not the sheet the text
// meant, and printed, the text would read it. References into other
// workbooks stay. True when one was turned.
bool drop_kept_references(std::vector<token_t>& tokens, std::string_view sheet);

// Whether a text names a sheet, plainly or quoted as a reference prefix
// writes it, letters compared without case.
bool text_names_sheet(std::string_view text, std::string_view sheet);

// The sheets a formula text names in the prefixes of its references, each
// end of a span apart and without a workbook in brackets: Sheet9!A1,
// 'No Such'!A1:B2, S1:S3!A1 and [1]Data!A1 name Sheet9, No Such, S1 and S3,
// and Data. Texts in double quotes name none.
std::vector<std::string> prefixed_sheets(std::string_view text);

}  // namespace kiv::mta::formula
