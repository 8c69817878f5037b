// Turns the text of one formula at one cell into a flat vector of formula
// tokens in the order they are written. Names are resolved in a reference
// mode: A1 (3, and the default 1 of a table without a document) or R1C1 (4).
// Both resolve built-in functions (also with the "_xlfn." and "_xlws."
// prefixes of files), cell references with sheet prefixes (the sheet found
// by name without letter case; an unknown sheet is an invalid reference),
// 3-D references over a span of sheets (Sheet2:Sheet4!A1, 'S 2:S3'!B1:C4: a
// range whose ends carry the span's first and last sheets), references into
// other workbooks, structured table references, a table's name alone (its
// data rows; a table outranks a defined name of its name), error literals
// and defined names; A1 also whole columns and rows (A:C, 1:3).
// A reference without a sheet gets the table id of the formula's cell.
// A name is a function only when "(" follows it at once (TRUE and FALSE
// also alone); functions the table lacks ("_xlfn.", "_xll.", "__xludf.", or
// a plain name such as a LAMBDA's) are calls of function number 0 keeping
// their names; inside them and LET, "_xlpm." parameters are function tokens
// of number 0 as well. A structured reference without a table name is one
// to the table holding the formula's cell. Tabs and line breaks are white space;
// white space between operands (a closing bracket ending one, an opening
// bracket starting one) is an intersection. A plus sign makes no token.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/include/coord.h"
#include "mta/formula/parser/token.h"

namespace kiv::mta::formula {

class model_context;

class formula_parser {
public:
    // Keeps the text (it must outlive the parser and its tokens). Throws
    // kiv::general_error "formula parser: cell reference mode error." when
    // the context's reference mode is not 1, 3 or 4.
    formula_parser(model_context& context, const coord_t& cell, std::string_view text);
    // The same in the given reference mode, whatever the context's (file
    // formulas are A1 text in every mode).
    formula_parser(model_context& context, const coord_t& cell, std::string_view text, int reference_mode);
    ~formula_parser();
    formula_parser(const formula_parser&) = delete;
    formula_parser& operator=(const formula_parser&) = delete;

    // Parses once. False, with the reason as the last message, when a part
    // of the text gives no token: "Undefined name: " or "Invalid reference: "
    // and the name, "Error in parsing formula: " and the text (an open
    // string, "<" or ">" parted by white space from the "=" or ">" that
    // would join it). Throws std::runtime_error "Incomplete parentheses." for an
    // unclosed function call or array and "value overflow: " + text for a
    // number that does not convert. Messages quote at most 64 bytes of the
    // formula, marking a cut with "...".
    bool parse();
    std::vector<token_t>& get_tokens();
    const std::vector<token_t>& get_tokens() const;
    // After a successful parse: the text with every unquoted sheet prefix
    // whose sheet name reads as a cell reference quoted ('S1:S3'!A1,
    // 'R1C1'!B2), as files hold them; empty when the text has none.
    std::string quoted_sheets_text() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace kiv::mta::formula
