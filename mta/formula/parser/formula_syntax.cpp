#include "mta/formula/parser/formula_syntax.h"
#include "mta/formula/text_length.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

#include <fast_float/fast_float.h>

#include "common/include/ascii.h"
#include "mta/formula/parser/cell_address.h"
#include "mta/formula/parser/formula_lexer.h"
#include "mta/formula/parser/function_names.h"
#include "mta/formula/parser/stored_function_names.h"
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

// Whether a name part is a reference in R1C1 notation with an offset in
// brackets (R[1]C[1], RC[-2], R[3], C[1], R2C[1]), letters in any case. An
// A1 formula cannot hold one; R2C3 without brackets may be a defined name.
bool is_r1c1_offset_reference(std::string_view part) {
    std::size_t i = 0;
    bool any = false;
    bool bracket = false;
    auto axis = [&](char letter) {
        if (i >= part.size() || (part[i] != letter && part[i] != letter + ('a' - 'A'))) return true;
        ++i;
        any = true;
        if (i < part.size() && part[i] == '[') {
            std::size_t j = i + 1;
            if (j < part.size() && (part[j] == '-' || part[j] == '+')) ++j;
            const std::size_t digits = j;
            while (j < part.size() && is_ascii_digit(part[j])) ++j;
            if (j == digits || j >= part.size() || part[j] != ']') return false;
            i = j + 1;
            bracket = true;
        } else {
            while (i < part.size() && is_ascii_digit(part[i])) ++i;
        }
        return true;
    };
    return axis('R') && axis('C') && any && bracket && i == part.size();
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equal_ascii_nocase(text.substr(0, prefix.size()), prefix);
}

// Whether a name may be a parameter of LET or LAMBDA: letters, digits, "_"
// and ".", not reading as a cell reference, TRUE or FALSE.
bool is_parameter_like(std::string_view name) {
    if (name.empty() || is_ascii_digit(name.front()) || name.front() == '.') return false;
    for (char c : name)
        if (!is_ascii_letter(c) && !is_ascii_digit(c) && !is_high(c) && c != '_' && c != '.') return false;
    return !reads_as_cell_reference(name) && !equal_ascii_nocase(name, "TRUE") && !equal_ascii_nocase(name, "FALSE");
}

constexpr std::string_view parameter_prefix = "_xlpm.";

class checker_t {
public:
    checker_t(std::string_view text, std::string_view this_table) : text_(text), this_table_(this_table) {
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
        if (!edits_.empty()) out.file_form = apply_edits();
        return out;
    }

private:
    enum class opener_t { paren, call, array };
    // What a call binds: LET and LAMBDA declare parameters.
    enum class binder_t { none, let, lambda };

    struct open_t {
        opener_t kind;
        std::size_t at;  // offset of the opening character
        binder_t binder = binder_t::none;
        int argument = 0;       // of a call: the argument under way, from 0
        std::size_t sep = 0;    // of a call: the token opening that argument
        bool constant = true;   // of a parenthesis: it holds constants only
        int row_values = 1;     // of an array: values in the row under way
        int first_row = 0;      // of an array: values in its first row (0 until it ends)
    };

    // A name that LET or LAMBDA declared (as written, without "_xlpm.";
    // names compare without ASCII case), and the depth of the call that
    // binds it.
    struct binding_t {
        std::string name;
        std::size_t depth;
    };

    // A change of the text towards its stored form: [from, to) becomes
    // `text`; from == to inserts.
    struct edit_t {
        std::size_t from;
        std::size_t to;
        std::string text;
        std::size_t order;  // edits made earlier come first among equals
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

    bool intersects_constant(std::size_t space) {
        return fail_at("the space (an intersection)", space, " joins a constant: only references intersect");
    }
    bool unites_constant(std::size_t comma) {
        return fail_at("','", comma, " (a union) joins a constant: only references unite");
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
            case lexer_opcode_t::name: return is_constant_name(i);
            default: return false;
        }
    }

    // Whether the name at token i is a constant: TRUE or FALSE not called,
    // or an error value.
    bool is_constant_name(std::size_t i) const {
        const std::string_view name = tokens_[i].text_in(text_);
        if (equal_ascii_nocase(name, "TRUE") || equal_ascii_nocase(name, "FALSE")) return !is_call(i);
        return !name.empty() && name.front() == '#' && error_literal_at(name) == name.size();
    }

    // Whether "(" follows the name at token i at once: a call.
    bool is_call(std::size_t i) const { return i + 1 < tokens_.size() && is_sep(i + 1, '(') && adjacent(i, i + 1); }

    bool is_space(std::size_t i) const { return is(i, lexer_opcode_t::sep) && is_xml_space(first_char(i)); }

    // The first token from i on that is no white space; the end when none.
    std::size_t skip_spaces(std::size_t i) const {
        while (i < tokens_.size() && is_space(i)) ++i;
        return i;
    }

    // The token closing the parenthesis or brace at token i; the last token
    // when none does (the scan then refuses the text).
    std::size_t closing(std::size_t i) const {
        int depth = 0;
        for (std::size_t k = i; k < tokens_.size(); ++k) {
            if (!is(k, lexer_opcode_t::sep)) continue;
            const char c = first_char(k);
            if (c == '(' || c == '{') ++depth;
            if ((c == ')' || c == '}') && --depth == 0) return k;
        }
        return tokens_.size() - 1;
    }

    // The last token of the operand that starts at token i: a name (with
    // its call), a parenthesis, an array, a number or a text; a range
    // joins the operands at both sides of its ":".
    std::size_t operand_end(std::size_t i) const {
        auto primary = [this](std::size_t k) {
            if (is(k, lexer_opcode_t::name)) return is_call(k) ? closing(k + 1) : k;
            if (is_sep(k, '(') || is_sep(k, '{')) return closing(k);
            return k;
        };
        std::size_t end = primary(i);
        for (;;) {
            const std::size_t colon = skip_spaces(end + 1);
            if (colon >= tokens_.size() || !is(colon, lexer_opcode_t::op) || first_char(colon) != ':') break;
            const std::size_t next = skip_spaces(colon + 1);
            if (next >= tokens_.size() || !starts_operand(next)) break;
            end = primary(next);
        }
        return end;
    }

    // The offset just past token i (a text's closing quote included).
    std::size_t end_offset(std::size_t i) const {
        return tokens_[i].stop() + (is(i, lexer_opcode_t::string) ? 2 : 1);
    }

    // ---- the file's form ----

    void replace(std::size_t from, std::size_t to, std::string with) {
        edits_.push_back({from, to, std::move(with), edits_.size()});
    }
    void insert(std::size_t at, std::string with) { edits_.push_back({at, at, std::move(with), edits_.size()}); }

    // The text with the edits made. Edits never overlap; an insertion goes
    // before a change that starts where it stands (it closes what ends
    // there).
    std::string apply_edits() {
        std::sort(edits_.begin(), edits_.end(), [](const edit_t& a, const edit_t& b) {
            if (a.from != b.from) return a.from < b.from;
            const bool a_inserts = a.from == a.to;
            const bool b_inserts = b.from == b.to;
            if (a_inserts != b_inserts) return a_inserts;
            return a.order < b.order;
        });
        std::string out;
        std::size_t copied = 0;
        for (const edit_t& e : edits_) {
            out.append(text_.substr(copied, e.from - copied));
            out.append(e.text);
            copied = e.to;
        }
        out.append(text_.substr(copied));
        return out;
    }

    // The "@" of implicit intersection at `at` (token i), applying to the
    // operand from token `first` on. Before a reference or a name that
    // begins the formula it changes nothing (a formula of one cell
    // intersects anyway) and goes; elsewhere a file writes it as the
    // function _xlfn.SINGLE around its operand.
    void intersection_mark(std::size_t i, std::size_t at, std::size_t first) {
        const bool begins = skip_spaces(0) == i;
        if (begins && is(first, lexer_opcode_t::name) && !is_call(first)) {
            replace(at, at + 1, "");
            return;
        }
        replace(at, at + 1, "_xlfn.SINGLE(");
        insert(end_offset(operand_end(first)), ")");
    }

    // The binding of a name, or null.
    const binding_t* bound(std::string_view name) const {
        for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
            if (equal_ascii_nocase(it->name, name)) return &*it;
        return nullptr;
    }

    // Whether a name part reads as a cell in R1C1 notation alone (R, C, RC,
    // R1C, RC1, R2C3, letters in any case): no name can have it, and an A1
    // formula cannot mean the cell. R and C beside a ":" are whole columns.
    bool bare_r1c1(std::size_t i, std::string_view part) const {
        const char first = part.empty() ? '\0' : ascii_upper(part.front());
        if ((first != 'R' && first != 'C') || a1_to_address(part, coord_t{0, 1, 1}) || !reads_as_cell_reference(part))
            return false;
        const bool letters = std::all_of(part.begin(), part.end(), [](char c) { return is_ascii_letter(c); });
        if (letters) {
            const std::size_t next = skip_spaces(i + 1);
            if (next < tokens_.size() && is(next, lexer_opcode_t::op) && first_char(next) == ':') return false;
            std::size_t before = i;
            while (before > 0 && is_space(before - 1)) --before;
            if (before > 0 && is(before - 1, lexer_opcode_t::op) && first_char(before - 1) == ':') return false;
        }
        return true;
    }

    // The parameter a name declares (`declaration`: it stands where LET or
    // LAMBDA declares one), its "_xlpm." prefix aside, when it reads as a
    // cell reference (A1, x1, R, RC): a file's parameter cannot have that
    // name. Empty otherwise.
    static std::string_view declared_cell(bool declaration, std::string_view name) {
        if (!declaration) return {};
        const std::string_view key = starts_with_nocase(name, parameter_prefix) ? name.substr(parameter_prefix.size()) : name;
        return reads_as_cell_reference(key) ? key : std::string_view{};
    }

    // Whether token i stands where LET or LAMBDA declares a parameter: an
    // argument of its own followed by ",", for LET one of the odd ones.
    bool declaration_at(std::size_t i) const {
        if (stack_.empty() || stack_.back().kind != opener_t::call || stack_.back().binder == binder_t::none) return false;
        const open_t& call = stack_.back();
        if (call.binder == binder_t::let && call.argument % 2 != 0) return false;
        if (skip_spaces(call.sep + 1) != i) return false;
        const std::size_t next = skip_spaces(i + 1);
        return next < tokens_.size() && is_sep(next, ',');
    }

    // Whether the name is a parameter that LET or LAMBDA declares where it
    // stands (`declaration`, see declaration_at).
    static bool declares(bool declaration, std::string_view name) {
        if (!declaration) return false;
        if (starts_with_nocase(name, parameter_prefix)) return name.size() > parameter_prefix.size();
        return is_parameter_like(name);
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
                    ok = operand(true);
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

    // An operand ends here; `constant` when it is a number, a text, an
    // array, TRUE, FALSE, an error value or a parenthesis of these (a
    // percent sign after it changes nothing). False when it is the right
    // side of an intersection and a constant.
    bool operand(bool constant = false) {
        expect_ = false;
        last_op_ = none;
        constant_ = constant;
        if (!constant && !stack_.empty()) stack_.back().constant = false;
        if (intersection_ != none && stack_.size() == intersection_depth_) {
            const std::size_t space = intersection_;
            intersection_ = none;
            if (constant) return intersects_constant(space);
        }
        if (union_ != none && stack_.size() == union_depth_) {
            const std::size_t comma = union_;
            union_ = none;
            if (constant) return unites_constant(comma);
        }
        return true;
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
            if (constant_ || starts_constant(i + 1)) return intersects_constant(at);
            expect_ = true;
            last_op_ = none;
            // What follows may still turn out a constant: A1 (1).
            intersection_ = at;
            intersection_depth_ = stack_.size();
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
                    open_t call{opener_t::call, at};
                    call.sep = i;
                    if (named) {
                        const std::string_view fn = called_name(i - 1);
                        if (equal_ascii_nocase(fn, "LET") || equal_ascii_nocase(fn, "_xlfn.LET")) {
                            call.binder = binder_t::let;
                        } else if (equal_ascii_nocase(fn, "LAMBDA") || equal_ascii_nocase(fn, "_xlfn.LAMBDA")) {
                            call.binder = binder_t::lambda;
                        }
                    }
                    stack_.push_back(call);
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
                {
                    const bool constant = !closed_call_ && stack_.back().constant;
                    // The parameters of a LET or LAMBDA end with it.
                    while (!bindings_.empty() && bindings_.back().depth == stack_.size()) bindings_.pop_back();
                    stack_.pop_back();
                    return operand(constant);
                }
            case ',':
                if (!stack_.empty() && stack_.back().kind == opener_t::call) {
                    if (expect_ && last_op_ != none) return no_operand_after(last_op_);
                    ++stack_.back().argument;
                    stack_.back().sep = i;
                    expect_ = true;  // an argument may be empty
                    last_op_ = none;
                    return true;
                }
                if (in_array()) return array_separator(i, false);
                // The union of two references: a constant on either side
                // (A1*2,5, (5,A1)) is no reference, which no program reads.
                if (expect_) {
                    if (last_op_ != none) return no_operand_after(last_op_);
                    return fail_at("','", at, " has no operand before it");
                }
                if (constant_) return unites_constant(at);
                expect_ = true;
                last_op_ = i;
                union_ = at;
                union_depth_ = stack_.size();
                return true;
            case ';':
                if (in_array()) return array_separator(i, true);
                return fail_at("the character ';'", at, " has no place here");
            case '{':
                if (in_array()) return array_holds_constants(at);
                if (!expect_) return after_operand(i);
                stack_.push_back({opener_t::array, at});
                row_at_ = at + 1;
                last_op_ = none;
                return true;
            case '}':
                if (!in_array()) return fail_at("'}'", at, " closes no '{'");
                if (expect_) return fail_at("the array constant", stack_.back().at, " has an empty element");
                if (!row_ends()) return false;
                stack_.pop_back();
                return operand(true);
            default: return fail_at(std::string("the character '") + c + "'", at, " has no place here");
        }
    }

    // A "," or, with `row`, a ";" of an array constant.
    bool array_separator(std::size_t i, bool row) {
        if (expect_) return fail_at("the array constant", stack_.back().at, " has an empty element");
        if (row) {
            if (!row_ends()) return false;
            row_at_ = tokens_[i].start() + 1;
        } else {
            ++stack_.back().row_values;
        }
        expect_ = true;
        last_op_ = none;
        return true;
    }

    // A row of the array constant ends: every row has as many values as
    // the first.
    bool row_ends() {
        open_t& array = stack_.back();
        const int values = array.row_values;
        array.row_values = 1;
        if (array.first_row == 0) {
            array.first_row = values;
            return true;
        }
        if (values == array.first_row) return true;
        return fail_at("the array constant", array.at,
                       " has rows of different lengths: " + std::to_string(array.first_row) +
                           (array.first_row == 1 ? " value" : " values") + " in its first row, " +
                           std::to_string(values) + " in the row at position " + position(row_at_));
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
        // Other programs read a range only where ":" joins its ends at once:
        // after "T: D" or "T:+D" they read the names T and D, where this
        // library would read the columns T to D.
        if (c == ':' && i + 1 < tokens_.size() && (is_space(i + 1) || (is(i + 1, lexer_opcode_t::op) &&
                                                                         (first_char(i + 1) == '+' ||
                                                                          first_char(i + 1) == '-'))))
            return fail_at("the range operator ':'", tokens_[i].start(),
                           " is followed by a blank or a sign: a range joins its ends at once");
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
        return operand(!is_row_number(i));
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
            intersection_mark(i, start, i + 1);
            last_op_ = none;
            return true;
        }
        if (in_array()) {
            if (!equal_ascii_nocase(name, "TRUE") && !equal_ascii_nocase(name, "FALSE") &&
                error_literal_at(name) != name.size())
                return array_holds_constants(start);
            return operand(true);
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
        // The part's first bracket (Table1[...]) and where it closes.
        std::size_t bracket = none;
        std::size_t bracket_end = none;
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
                    if (opened.empty() && bracket_end == none) bracket_end = k;
                } else if (c == '[') {
                    opened.push_back(at);
                } else if (c == '\'' && k + 1 < name.size()) {
                    ++k;  // the escaped character
                }
                continue;
            }
            if (c == '\'') {
                // Only a sheet name is quoted, before its "!".
                if (prefixed) return fail_at("the quote", at, " has no place after the sheet name's '!'");
                in_quote = true;
                opened.push_back(at);
            } else if (c == '[') {
                if (bracket == none) bracket = k;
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
                bracket = bracket_end = none;  // a workbook's [1] or [Book1.xlsx] before it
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
        if (is_r1c1_offset_reference(name.substr(part_at)))
            return fail_at("'" + formula_excerpt(name.substr(part_at)) + "'", start + part_at,
                           " is a reference in R1C1 notation, which a formula in A1 notation cannot hold");
        const bool marked = name.front() == '@';
        const std::size_t body_at = marked ? 1 : 0;
        const std::string_view body = name.substr(body_at);
        const bool call = is_call(i);
        const bool declaration = !call && declaration_at(i);
        if (const std::string_view parameter = declared_cell(declaration, body); !parameter.empty())
            return fail_at("'" + formula_excerpt(parameter) + "'", start + body_at,
                           " cannot name a parameter of LET or LAMBDA: it reads as a cell reference");
        if (!call && bare_r1c1(i, name.substr(part_at)))
            return fail_at("'" + formula_excerpt(name.substr(part_at)) + "'", start + part_at,
                           " is a reference in R1C1 notation, which a formula in A1 notation cannot hold");
        if (marked) intersection_mark(i, start, i);
        if (spill) {
            replace(start + body_at, start + name.size(), "_xlfn.ANCHORARRAY(" + std::string(body.substr(0, body.size() - 1)) + ")");
        } else if (bracket != none && bracket >= part_at && bracket_end + 1 == name.size() && name[bracket + 1] == '@') {
            if (!this_row(name, start, part_at, bracket)) return false;
        } else if (call) {
            // A function newer than the file format's first edition is
            // stored with its prefix; a LAMBDA held in a parameter is called
            // by the parameter's stored name.
            if (const std::string_view stored = stored_function_name(body); !stored.empty()) {
                replace(start + body_at, start + name.size(), std::string(stored));
            } else if (bound(body) && static_cast<int>(formula_function::function_opcode(body)) == 0) {
                insert(start + body_at, std::string(parameter_prefix));
            }
        } else if (declares(declaration, body)) {
            const bool written = starts_with_nocase(body, parameter_prefix);
            if (!written) insert(start + body_at, std::string(parameter_prefix));
            std::string key(written ? body.substr(parameter_prefix.size()) : body);
            bindings_.push_back({std::move(key), stack_.size()});
        } else if (!bindings_.empty() && bound(body)) {
            insert(start + body_at, std::string(parameter_prefix));
        }
        return operand(!call && is_constant_name(i));
    }

    // A structured reference with the this-row mark (Table1[@Amt],
    // [@[Unit Price]], Table1[@[A]:[B]], Table1[@]) is stored with the item
    // a file knows, [#This Row], and a table's name: Table1[[#This Row],[Amt]].
    // Without a table name it is the table holding the formula's cell; a
    // cell in no table has no row of a table to read: refused (false).
    bool this_row(std::string_view name, std::size_t start, std::size_t part_at, std::size_t bracket) {
        std::string_view table = name.substr(part_at, bracket - part_at);
        if (table.empty()) table = this_table_;
        if (table.empty())
            return fail_at("'" + formula_excerpt(name.substr(part_at)) + "'", start + part_at,
                           " names no table, and the cell is in none whose row it could read");
        const std::string_view columns = name.substr(bracket + 2, name.size() - bracket - 3);
        std::string stored(table);
        stored += "[[#This Row]";
        if (!columns.empty()) {
            stored += ',';
            if (columns.front() == '[') {
                stored += columns;
            } else {
                stored += '[';
                stored += columns;
                stored += ']';
            }
        }
        stored += ']';
        replace(start + part_at, start + name.size(), std::move(stored));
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
    std::string_view this_table_;  // the table holding the formula's cell, if any
    std::vector<lexer_token_t> tokens_;
    std::vector<open_t> stack_;
    bool expect_ = true;       // an operand comes next
    std::size_t last_op_ = none;  // the operator waiting for that operand, if any
    std::string fault_;
    std::vector<edit_t> edits_;
    std::vector<binding_t> bindings_;  // the parameters in force, innermost last
    bool closed_call_ = false;  // the last token closed a call
    bool constant_ = false;     // the last operand is a constant
    // The intersection (a space) whose right side is under way, and the
    // depth of parentheses where that side ends.
    std::size_t intersection_ = none;
    std::size_t intersection_depth_ = 0;
    // The same for a union (a ',' outside a call's arguments).
    std::size_t union_ = none;
    std::size_t union_depth_ = 0;
    std::size_t row_at_ = 0;  // where the row under way of an array constant starts
};

}  // namespace

formula_syntax_t check_formula_syntax(std::string_view text, std::string_view this_table) {
    return checker_t(text, this_table).run();
}

std::string stored_length_fault(std::string_view stored) {
    const std::size_t characters = text_characters(stored);
    static_assert(max_formula_length == 8192, "the message names the limit");
    if (characters <= max_formula_length) return {};
    return "Invalid formula: the formula is " + std::to_string(characters) +
           " characters long as stored (with the prefixes files need, without \"=\"); a formula may have at most "
           "8,192.";
}

}  // namespace kiv::mta::formula
