// Splits a formula text (without its leading "=") into lexer tokens in one
// pass over the bytes: operator characters, separator characters, numbers
// (with an optional exponent, 1.5E-3), string literals and names. An error
// literal (#DIV/0!, #N/A) is one name; inside quotes and brackets every
// character belongs to the name, a quote inside brackets escaping the next.
// Tabs and line breaks are white space like the space, and a run of white
// space is one separator token. It never fails and looks nothing up.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mta/formula/parser/token.h"

namespace kiv::mta::formula {

class formula_lexer_t {
public:
    // Keeps the view: the text must outlive the lexer and its tokens.
    explicit formula_lexer_t(std::string_view text);
    ~formula_lexer_t();
    formula_lexer_t(const formula_lexer_t&) = delete;
    formula_lexer_t& operator=(const formula_lexer_t&) = delete;

    // Scans the text, replacing the tokens of an earlier call.
    void tokenize();
    // The tokens in text order; the caller may swap them out.
    std::vector<lexer_token_t>& lexer_tokens();

    class tokenizer_t;

private:
    std::unique_ptr<tokenizer_t> tokenizer_;
};

// A part of a formula as messages quote it: at most 64 bytes, cut on a
// character boundary and marked with "..." when cut.
std::string formula_excerpt(std::string_view text);

}  // namespace kiv::mta::formula
