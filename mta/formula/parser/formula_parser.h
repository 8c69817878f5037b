// Turns the text of one formula at one cell into a flat vector of formula
// tokens in the order they are written. Names are resolved in the reference
// mode of the formula's sheet: A1 (3, and the default 1 of a table without a
// document) resolves cell references, ranges, sheet prefixes, built-in
// functions and defined names; R1C1 (4) resolves no name.
#pragma once

#include <memory>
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
    ~formula_parser();
    formula_parser(const formula_parser&) = delete;
    formula_parser& operator=(const formula_parser&) = delete;

    // Parses once. False, with the reason as the last message, when a part
    // of the text gives no token. Throws std::runtime_error "Incomplete
    // parentheses." for an unclosed function call or array and "value
    // overflow: " + text for a number that does not convert.
    bool parse();
    std::vector<token_t>& get_tokens();
    const std::vector<token_t>& get_tokens() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace kiv::mta::formula
