#include "mta/formula/parser/formula_syntax.h"

#include <cmath>
#include <system_error>
#include <vector>

#include <fast_float/fast_float.h>

#include "common/include/ascii.h"
#include "mta/formula/parser/formula_lexer.h"
#include "mta/types/cell_types.h"

namespace kiv::mta::formula {

namespace {

bool is_high(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// The length of the error literal (#N/A, #REF!, ...) the text starts with,
// letters in any case; 0 when none.
std::size_t error_literal_at(std::string_view text) {
    for (int code = 0; code <= 8; ++code) {
        const std::string_view literal = error_value_text(code);
        if (text.size() >= literal.size() && equal_ascii_nocase(text.substr(0, literal.size()), literal)) return literal.size();
    }
    return 0;
}

// Characters a name may hold outside quotes and brackets, besides the marks
// "!", "#", "@" and "]" that have places of their own.
bool is_name_char(char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || is_high(c) || c == '_' || c == '.' || c == '\\' || c == '?' || c == '$';
}

// A name that can be called: a function's, its "@" left out.
bool is_function_name(std::string_view name) {
    if (name.empty() || is_ascii_digit(name.front())) return false;
    for (char c : name)
        if (!is_ascii_letter(c) && !is_ascii_digit(c) && !is_high(c) && c != '_' && c != '.' && c != '\\' && c != '?') return false;
    return true;
}

// Where a name part holding "$" stops being a cell, column or row
// reference ($A$1, A$1, $A, $1): the offset of the first character out of
// place, or of the last "$" when the part ends too early ("$A$"); the first
// "$" of a part that holds other characters than letters and digits (a
// name, which holds none). npos when it is one.
std::size_t misplaced_in_reference(std::string_view part) {
    for (char c : part)
        if (c != '$' && !is_ascii_letter(c) && !is_ascii_digit(c)) return part.find('$');
    std::size_t i = 0;
    if (i < part.size() && part[i] == '$') ++i;
    const std::size_t letters_at = i;
    while (i < part.size() && is_ascii_letter(part[i])) ++i;
    const bool letters = i > letters_at;
    if (i < part.size() && part[i] == '$') {
        if (!letters) return i;  // "$$A1", "$$1"
        ++i;
    }
    const std::size_t digits_at = i;
    while (i < part.size() && is_ascii_digit(part[i])) ++i;
    const bool digits = i > digits_at;
    if (i < part.size()) return i;  // "A1$", "A$$1", "$A1B"
    // "$" alone, or a "$" before a row that is missing ("$A$").
    if ((!letters && !digits) || (letters && !digits && part[digits_at - 1] == '$' && digits_at - 1 > letters_at))
        return part.rfind('$');
    return std::string_view::npos;
}

class checker_t {
public:
    explicit checker_t(std::string_view text) : text_(text) {
        formula_lexer_t lexer(text);
        lexer.tokenize();
        tokens_.swap(lexer.lexer_tokens());
    }

    formula_syntax_t run() {
        formula_syntax_t out;
        if (!scan()) {
            out.fault = std::move(fault_);
            return out;
        }
        if (changed_) {
            file_.append(text_.substr(copied_));
            out.file_form = std::move(file_);
        }
        return out;
    }

private:
    enum class opener_t { paren, call, array };

    struct open_t {
        opener_t kind;
        std::size_t at;  // offset of the opening character
    };

    // ---- messages ----

    // The 1-based position of the character at the byte offset.
    std::string position(std::size_t offset) const {
        std::size_t n = 0;
        for (std::size_t i = 0; i < offset && i < text_.size(); ++i)
            if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++n;
        return std::to_string(n + 1);
    }

    bool fail(const std::string& what) {
        fault_ = "Invalid formula: " + what + ".";
        return false;
    }
    bool fail_at(std::string_view what, std::size_t offset, std::string_view after = "") {
        return fail(std::string(what) + " at position " + position(offset) + std::string(after));
    }
    bool no_operand_after(std::size_t op) {
        return fail_at("the operator '" + op_text(op) + "'", tokens_[op].start(), " has no operand after it");
    }
    bool after_operand(std::size_t i) {
        return fail_at("'" + formula_excerpt(tokens_[i].text_in(text_)) + "'", tokens_[i].start(),
                       " follows an operand without an operator between them");
    }
    bool array_holds_constants(std::size_t offset) {
        return fail_at("the array constant", stack_.back().at,
                       " holds something other than numbers, texts, TRUE, FALSE and error values (position " +
                           position(offset) + ")");
    }

    // ---- tokens ----

    char first_char(std::size_t i) const { return text_[tokens_[i].start()]; }
    bool is(std::size_t i, lexer_opcode_t kind) const { return tokens_[i].get_lexer_opcode() == kind; }
    bool is_sep(std::size_t i, char c) const { return is(i, lexer_opcode_t::sep) && first_char(i) == c; }
    bool adjacent(std::size_t a, std::size_t b) const { return tokens_[a].stop() + 1 == tokens_[b].start(); }
    bool in_array() const { return !stack_.empty() && stack_.back().kind == opener_t::array; }

    // The operator at token i with the character joined to it ("<>", "<=", ">=").
    std::string op_text(std::size_t i) const {
        std::string op(1, first_char(i));
        if (i + 1 < tokens_.size() && is(i + 1, lexer_opcode_t::op) && adjacent(i, i + 1)) {
            const char next = first_char(i + 1);
            if ((op == "<" && (next == '>' || next == '=')) || (op == ">" && next == '=')) op += next;
        }
        return op;
    }

    // Whether token i starts an operand.
    bool starts_operand(std::size_t i) const {
        switch (tokens_[i].get_lexer_opcode()) {
            case lexer_opcode_t::name:
            case lexer_opcode_t::number:
            case lexer_opcode_t::string:
            case lexer_opcode_t::open_string: return true;
            case lexer_opcode_t::sep: return first_char(i) == '(' || first_char(i) == '{';
            default: return false;
        }
    }

    // Whether the number at token i is a row of a range of whole rows (1:3):
    // a ":" stands beside it, white space aside.
    bool is_row_number(std::size_t i) const {
        auto colon = [this](std::size_t k) { return is(k, lexer_opcode_t::op) && first_char(k) == ':'; };
        auto space = [this](std::size_t k) { return is(k, lexer_opcode_t::sep) && is_xml_space(first_char(k)); };
        std::size_t before = i;
        while (before > 0 && space(before - 1)) --before;
        if (before > 0 && colon(before - 1)) return true;
        std::size_t after = i + 1;
        while (after < tokens_.size() && space(after)) ++after;
        return after < tokens_.size() && colon(after);
    }

    // Whether token i starts a constant: a number (not a row), a text or an
    // array.
    bool starts_constant(std::size_t i) const {
        switch (tokens_[i].get_lexer_opcode()) {
            case lexer_opcode_t::number: return !is_row_number(i);
            case lexer_opcode_t::string:
            case lexer_opcode_t::open_string: return true;
            case lexer_opcode_t::sep: return first_char(i) == '{';
            default: return false;
        }
    }

    // ---- the file's form ----

    void replace(std::size_t from, std::size_t to, std::string_view with) {
        file_.append(text_.substr(copied_, from - copied_));
        file_.append(with);
        copied_ = to;
        changed_ = true;
    }

    // ---- the scan ----

    bool scan() {
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            bool ok = true;
            const bool after_call = closed_call_;
            closed_call_ = false;
            switch (tokens_[i].get_lexer_opcode()) {
                case lexer_opcode_t::sep: ok = separator(i, after_call); break;
                case lexer_opcode_t::op: ok = op(i); break;  // may take the next token too
                case lexer_opcode_t::number: ok = number(i); break;
                case lexer_opcode_t::string:
                    if (!expect_) return after_operand(i);
                    operand(true);
                    break;
                case lexer_opcode_t::open_string:
                    return fail_at("the text", tokens_[i].start() - 1, " is not closed");
                case lexer_opcode_t::name: ok = name(i); break;
            }
            if (!ok) return false;
        }
        if (!stack_.empty()) {
            const open_t& open = stack_.back();
            return fail_at(open.kind == opener_t::array ? "'{'" : "'('", open.at, " is not closed");
        }
        if (expect_) {
            if (last_op_ != none) return no_operand_after(last_op_);
            return fail("the formula holds no operand");
        }
        return true;
    }

    // An operand ends here; `constant` when it is a number, a text or an
    // array (a percent sign after it changes nothing).
    void operand(bool constant = false) {
        expect_ = false;
        last_op_ = none;
        constant_ = constant;
    }

    // `after_call`: the token before closed a call, whose result a "(" may
    // call in turn (a LAMBDA's).
    bool separator(std::size_t i, bool after_call) {
        const char c = first_char(i);
        const std::size_t at = tokens_[i].start();
        if (is_xml_space(c)) {
            // White space between two operands is the intersection, which
            // takes references: 1 2 or A1 "x" intersect nothing.
            if (expect_ || i + 1 >= tokens_.size() || !starts_operand(i + 1)) return true;
            if (in_array()) return array_holds_constants(at);
            if (constant_ || starts_constant(i + 1))
                return fail_at("the space (an intersection)", at, " joins a constant: only references intersect");
            expect_ = true;
            last_op_ = none;
            return true;
        }
        switch (c) {
            case '(':
                if (in_array()) return array_holds_constants(at);
                if (!expect_) {
                    // A call: the function's name stands right before it.
                    const bool named = i > 0 && is(i - 1, lexer_opcode_t::name) && adjacent(i - 1, i) &&
                                       is_function_name(called_name(i - 1));
                    if (!named && !after_call) return after_operand(i);
                    stack_.push_back({opener_t::call, at});
                    expect_ = true;
                    last_op_ = none;
                    return true;
                }
                stack_.push_back({opener_t::paren, at});
                last_op_ = none;
                return true;
            case ')':
                if (stack_.empty() || stack_.back().kind == opener_t::array)
                    return fail_at("')'", at, " closes no '('");
                if (expect_) {
                    if (last_op_ != none) return no_operand_after(last_op_);
                    // "()" alone holds nothing; a call may end with an
                    // empty argument, or take none.
                    if (stack_.back().kind == opener_t::paren) return fail_at("'('", stack_.back().at, " holds nothing");
                }
                closed_call_ = stack_.back().kind == opener_t::call;
                stack_.pop_back();
                operand();
                return true;
            case ',':
                if (!stack_.empty() && stack_.back().kind == opener_t::call) {
                    if (expect_ && last_op_ != none) return no_operand_after(last_op_);
                    expect_ = true;  // an argument may be empty
                    last_op_ = none;
                    return true;
                }
                if (in_array()) return array_separator();
                // The union of two references.
                if (expect_) {
                    if (last_op_ != none) return no_operand_after(last_op_);
                    return fail_at("','", at, " has no operand before it");
                }
                expect_ = true;
                last_op_ = i;
                return true;
            case ';':
                if (in_array()) return array_separator();
                return fail_at("the character ';'", at, " has no place here");
            case '{':
                if (in_array()) return array_holds_constants(at);
                if (!expect_) return after_operand(i);
                stack_.push_back({opener_t::array, at});
                last_op_ = none;
                return true;
            case '}':
                if (!in_array()) return fail_at("'}'", at, " closes no '{'");
                if (expect_) return fail_at("the array constant", stack_.back().at, " has an empty element");
                stack_.pop_back();
                operand(true);
                return true;
            default: return fail_at(std::string("the character '") + c + "'", at, " has no place here");
        }
    }

    bool array_separator() {
        if (expect_) return fail_at("the array constant", stack_.back().at, " has an empty element");
        expect_ = true;
        last_op_ = none;
        return true;
    }

    bool op(std::size_t& i) {
        const char c = first_char(i);
        if (expect_) {
            if (c == '-' || c == '+') {
                last_op_ = i;  // a sign
                return true;
            }
            return fail_at("the operator '" + op_text(i) + "'", tokens_[i].start(), " has no operand before it");
        }
        if (c == '%') return true;  // a percent follows its operand
        if (in_array()) return array_holds_constants(tokens_[i].start());
        const std::size_t first = i;
        if (op_text(i).size() == 2) ++i;  // "<>", "<=", ">="
        expect_ = true;
        last_op_ = first;
        return true;
    }

    bool number(std::size_t i) {
        if (!expect_) return after_operand(i);
        const std::string_view s = tokens_[i].text_in(text_);
        double value = 0.0;
        const auto res = fast_float::from_chars(s.data(), s.data() + s.size(), value);
        if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size() || std::isinf(value))
            return fail_at("'" + formula_excerpt(s) + "'", tokens_[i].start(), " is not a number");
        operand(!is_row_number(i));
        return true;
    }

    // The name of token i as a call would use it: its "@" left out.
    std::string_view called_name(std::size_t i) const {
        std::string_view name = tokens_[i].text_in(text_);
        if (!name.empty() && name.front() == '@') name.remove_prefix(1);
        return name;
    }

    bool name(std::size_t i) {
        const std::string_view name = tokens_[i].text_in(text_);
        const std::size_t start = tokens_[i].start();
        if (!expect_) return after_operand(i);
        if (name == "@") {
            // The implicit intersection of what follows.
            if (i + 1 >= tokens_.size() || !adjacent(i, i + 1) || !starts_operand(i + 1))
                return fail_at("'@'", start, " has no operand after it");
            if (in_array()) return array_holds_constants(start);
            replace(start, start + 1, "");
            last_op_ = none;
            return true;
        }
        if (in_array()) {
            if (!equal_ascii_nocase(name, "TRUE") && !equal_ascii_nocase(name, "FALSE") &&
                error_literal_at(name) != name.size())
                return array_holds_constants(start);
            operand();
            return true;
        }
        if (is_ascii_digit(name.front()))
            return fail_at("'" + formula_excerpt(name) + "'", start, " is neither a number nor a name");
        // Inside quotes and brackets everything belongs to the name, as the
        // lexer reads it.
        std::vector<std::size_t> opened;  // offsets of the open quote or brackets, innermost last
        bool in_quote = false;
        bool spill = false;
        // The part after the sheet prefix ("!"): where it starts, whether a
        // "!" came before it, and whether it holds a "$" (a reference then).
        std::size_t part_at = name.front() == '@' ? 1 : 0;
        bool prefixed = false;
        std::size_t dollar = none;  // the part's first "$"
        for (std::size_t k = 0; k < name.size(); ++k) {
            const char c = name[k];
            const std::size_t at = start + k;
            if (in_quote) {
                if (c == '\'') {
                    in_quote = false;
                    opened.pop_back();
                }
                continue;
            }
            if (!opened.empty()) {
                if (c == ']') {
                    opened.pop_back();
                } else if (c == '[') {
                    opened.push_back(at);
                } else if (c == '\'' && k + 1 < name.size()) {
                    ++k;  // the escaped character
                }
                continue;
            }
            if (c == '\'') {
                in_quote = true;
                opened.push_back(at);
            } else if (c == '[') {
                opened.push_back(at);
            } else if (c == ']') {
                return fail_at("']'", at, " closes no '['");
            } else if (c == '@') {
                if (k != 0) return fail_at("the character '@'", at, " has no place here");
            } else if (c == '#') {
                if (const std::size_t n = error_literal_at(name.substr(k)); n != 0 && (k == 0 || name[k - 1] == '!')) {
                    k += n - 1;
                } else if (k + 1 == name.size() && k > 0 && name[k - 1] != '!' && name[k - 1] != '@') {
                    spill = true;  // the cells a formula spills into
                } else {
                    return fail_at("'" + formula_excerpt(name.substr(k)) + "'", at, " is no error value");
                }
            } else if (c == '!') {
                // "!A1" and "A1!!B1" name no sheet; a name has one prefix.
                if (k == part_at) return fail_at("'!'", at, " has no sheet name before it");
                if (prefixed) return fail_at("the character '!'", at, " has no place here");
                if (k + 1 == name.size()) return fail_at("'!'", at, " has no reference after it");
                // A sheet name with "$" is written quoted.
                if (dollar != none) return fail_at("the character '$'", start + dollar, " has no place here");
                prefixed = true;
                part_at = k + 1;
            } else if (!is_name_char(c)) {
                return fail_at(std::string("the character '") + c + "'", at, " has no place here");
            } else if (c == '$' && dollar == none) {
                dollar = k;
            }
        }
        if (!opened.empty()) {
            const std::size_t at = opened.back();
            return fail_at(text_[at] == '\'' ? "the quote" : "'['", at, " is not closed");
        }
        if (dollar != none && !misplaced_dollar(name, start, part_at, name.size() - (spill ? 1 : 0))) return false;
        const bool marked = name.front() == '@';
        if (spill) {
            const std::string_view target = name.substr(marked ? 1 : 0, name.size() - (marked ? 2 : 1));
            replace(start, start + name.size(), "_xlfn.ANCHORARRAY(" + std::string(target) + ")");
        } else if (marked) {
            replace(start, start + 1, "");
        }
        operand();
        return true;
    }

    // Checks the part [from, to) of a name at `start` that holds a "$": it
    // must be a cell, column or row reference ($A$1, $A, $1). False, with
    // the character out of place, when it is not.
    bool misplaced_dollar(std::string_view name, std::size_t start, std::size_t from, std::size_t to) {
        const std::size_t bad = misplaced_in_reference(name.substr(from, to - from));
        if (bad == std::string_view::npos) return true;
        return fail_at(std::string("the character '") + name[from + bad] + "'", start + from + bad, " has no place here");
    }

    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    std::string_view text_;
    std::vector<lexer_token_t> tokens_;
    std::vector<open_t> stack_;
    bool expect_ = true;       // an operand comes next
    std::size_t last_op_ = none;  // the operator waiting for that operand, if any
    std::string fault_;
    std::string file_;
    std::size_t copied_ = 0;  // the text up to here is in file_
    bool changed_ = false;
    bool closed_call_ = false;  // the last token closed a call
    bool constant_ = false;     // the last operand is a number, a text or an array
};

}  // namespace

formula_syntax_t check_formula_syntax(std::string_view text) { return checker_t(text).run(); }

}  // namespace kiv::mta::formula
