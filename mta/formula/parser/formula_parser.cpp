#include "mta/formula/parser/formula_parser.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include <fast_float/fast_float.h>

#include "common/include/errors.h"
#include "mta/formula/parser/cell_address.h"
#include "mta/formula/parser/formula_lexer.h"
#include "mta/formula/parser/function_names.h"
#include "mta/table/formula_model/model_context.h"
#include "mta/table/table.h"

namespace kiv::mta::formula {

namespace {

using err::formula_error_enum;

// Decides what a name of the formula text means.
class token_resolver_t {
public:
    virtual ~token_resolver_t() = default;
    // The token of the lexer token's name; null when the mode resolves no names.
    virtual std::unique_ptr<token_t> parse(const lexer_token_t& token) const = 0;
    virtual char get_column_sep() const = 0;
    virtual char get_row_sep() const = 0;
    virtual char get_argument_sep() const = 0;
};

class excel_token_resolver_t : public token_resolver_t {
public:
    excel_token_resolver_t(const coord_t& cell, std::string_view text, model_context& context)
        : cell_(&cell), text_(text), context_(context) {}
    char get_column_sep() const override { return ','; }
    char get_row_sep() const override { return ';'; }
    char get_argument_sep() const override { return ','; }

protected:
    static std::unique_ptr<token_t> error_token(formula_error_enum code) {
        return std::make_unique<token_t>(formula_error(code));
    }

    // The table id a sheet prefix names: an empty prefix or the formula's own
    // sheet gives its table's id; another sheet must belong to the same
    // workbook. No value when no such sheet exists.
    std::optional<int> parse_ref_prefix(std::string_view sheet) const {
        if (sheet.empty() || sheet == context_.get_table_name()) return context_.get_table_id();
        const Table* self = context_.get_table(context_.get_table_id());
        const Table* other = self ? self->get_table_in_group(sheet) : nullptr;
        if (!other) return std::nullopt;
        return other->get_table_id();
    }

    // A defined-name token when the manager holds the key, else #NAME?.
    std::unique_ptr<token_t> parse_defined_name(std::string_view name, int local_sheet_id) const {
        const defined_name_key key{name, local_sheet_id};
        if (!context_.has_defined_name(key)) return error_token(formula_error_enum::name);
        return std::make_unique<token_t>(key);
    }

    const coord_t* cell_;
    std::string_view text_;
    model_context& context_;
};

class excel_a1 final : public excel_token_resolver_t {
public:
    using excel_token_resolver_t::excel_token_resolver_t;

    std::unique_ptr<token_t> parse(const lexer_token_t& token) const override {
        const std::string_view name = token.text_in(text_);
        if (const auto fn = formula_function::function_opcode(name); static_cast<int>(fn) != 0) {
            return std::make_unique<token_t>(fn);
        }
        // A reference that names no sheet keeps table id 0.
        if (auto ref = a1_to_address(name, *cell_)) return std::make_unique<token_t>(*ref);
        const auto special = name.find_first_of("!['");
        if (special != std::string_view::npos) {
            if (name[special] == '!' && special + 1 < name.size()) {
                return parse_ref_a1_with_prefix(name.substr(0, special), name.substr(special + 1));
            }
            if (name[special] == '\'' && special == 0) {
                const auto close = name.find('\'', 1);
                if (close != std::string_view::npos && close + 2 < name.size() && name[close + 1] == '!') {
                    const std::string_view sheet = name.substr(1, close - 1);
                    if (sheet.find('!') == std::string_view::npos) {
                        return parse_ref_a1_with_prefix(sheet, name.substr(close + 2));
                    }
                }
            }
            // Structured table references and references into other
            // workbooks are not resolved: they end as undefined names.
        }
        return parse_defined_name(name, -1);
    }

private:
    // A cell reference on the named sheet, else a name scoped to that sheet.
    std::unique_ptr<token_t> parse_ref_a1_with_prefix(std::string_view sheet, std::string_view rest) const {
        const auto sheet_id = parse_ref_prefix(sheet);
        if (!sheet_id) return error_token(formula_error_enum::ref);
        if (auto ref = a1_to_address(rest, *cell_)) {
            ref->table_id = *sheet_id;
            return std::make_unique<token_t>(*ref);
        }
        return parse_defined_name(rest, *sheet_id);
    }
};

class excel_r1c1 final : public excel_token_resolver_t {
public:
    using excel_token_resolver_t::excel_token_resolver_t;
    std::unique_ptr<token_t> parse(const lexer_token_t&) const override { return nullptr; }
};

bool in_range(int kind, int lo, int hi) { return kind >= lo && kind <= hi; }

int kind_of(opcode_t op) { return static_cast<int>(op); }

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_white(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_white(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

struct formula_parser::impl {
    coord_t cell;
    std::string_view text;
    std::unique_ptr<token_resolver_t> resolver;
    std::vector<lexer_token_t> lexer_tokens;
    std::optional<token_t> current;
    std::optional<token_t> pending;
    std::vector<token_t> tokens;
    std::size_t cursor = 0;
    bool in_array = false;
    int call_depth = 0;

    std::string_view text_of(std::size_t i) const { return lexer_tokens[i].text_in(text); }

    // The kind a lexer token compares as: operators and separators by their
    // character, numbers 700, strings 701, names and open strings 0.
    int to_token_opcode(std::size_t i) const {
        const lexer_token_t& t = lexer_tokens[i];
        switch (t.get_lexer_opcode()) {
            case lexer_opcode_t::op:
            case lexer_opcode_t::sep:
                switch (text[t.start()]) {
                    case '%': return 306;
                    case '*': return 302;
                    case '+': return 300;
                    case '-': return 301;
                    case '/': return 303;
                    case ':': return 200;
                    case '<': return 402;
                    case '=': return 400;
                    case '>': return 403;
                    case '^': return 305;
                    case '&': return 500;
                    case ' ': return 111;
                    case '(': return 100;
                    case ')': return 101;
                    case ',': return 107;
                    case ';': return 106;
                    case '{': return 104;
                    case '}': return 105;
                    default: return 0;
                }
            case lexer_opcode_t::number: return 700;
            case lexer_opcode_t::string: return 701;
            default: return 0;
        }
    }

    bool is_op_or_sep(std::size_t i) const { return in_range(to_token_opcode(i), 100, 599); }

    void parse_operator() {
        int kind = to_token_opcode(cursor);
        const char c = text[lexer_tokens[cursor].start()];
        const bool has_next = cursor + 1 < lexer_tokens.size();
        if (c == '-') {
            const bool first = cursor == 0;
            const bool after_op = !tokens.empty() && (in_range(kind_of(tokens.back().get_opcode()), 100, 199) ||
                                                      in_range(kind_of(tokens.back().get_opcode()), 300, 499));
            kind = (first || after_op) ? 304 : 301;
        } else if (c == '<' && has_next && (to_token_opcode(cursor + 1) == 403 || to_token_opcode(cursor + 1) == 400)) {
            kind = to_token_opcode(cursor + 1) == 403 ? 401 : 404;
            ++cursor;
        } else if (c == '>' && has_next && to_token_opcode(cursor + 1) == 400) {
            kind = 405;
            ++cursor;
        }
        current.emplace(static_cast<opcode_t>(kind));
    }

    void parse_separator() {
        const char c = text[lexer_tokens[cursor].start()];
        if (c == ' ') {
            parse_space();
            return;
        }
        if (c == '(' && !tokens.empty() && tokens.back().get_opcode() == opcode_t::function) ++call_depth;
        if (c == ')' && call_depth > 0) --call_depth;
        if (c == '{') in_array = true;
        if (c == '}') in_array = false;
        int kind = to_token_opcode(cursor);
        if (in_array && c == resolver->get_column_sep()) {
            kind = 108;
        } else if (in_array && c == resolver->get_row_sep()) {
            kind = 109;
        } else if (c == ',') {
            kind = (call_depth > 0 && c == resolver->get_argument_sep()) ? 110 : 201;
        }
        current.emplace(static_cast<opcode_t>(kind));
    }

    // A space between two operands is an intersection; otherwise nothing.
    void parse_space() {
        if (tokens.empty() || cursor == 0 || cursor + 1 >= lexer_tokens.size()) return;
        if (is_op_or_sep(cursor - 1) || is_op_or_sep(cursor + 1)) return;
        current.emplace(opcode_t::intersect_op);
    }

    double get_lexer_token_value() const {
        const std::string_view raw = text_of(cursor);
        const std::string_view s = trim(raw);
        double value = 0.0;
        const auto res = fast_float::from_chars(s.data(), s.data() + s.size(), value);
        if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size() || std::isinf(value)) {
            throw std::runtime_error("value overflow: " + std::string(raw));
        }
        return value;
    }

    // Joins the current reference into the pending reference or range: each
    // end takes the smaller and the larger stored row and column.
    void range_opr() {
        range_t range;
        if (pending->get_opcode() == opcode_t::reference) {
            const ref_t r = std::get<ref_t>(pending->get_value());
            range = range_t{r, r};
        } else {
            range = std::get<range_t>(pending->get_value());
        }
        const ref_t& cur = std::get<ref_t>(current->get_value());
        range.first.row = std::min(range.first.row, cur.row);
        range.first.col = std::min(range.first.col, cur.col);
        range.last.row = std::max(range.last.row, cur.row);
        range.last.col = std::max(range.last.col, cur.col);
        range.last.table_id = range.first.table_id;
        pending.emplace(range);
        current.reset();
    }

    static void fail(std::string message) { runtime_message::get().add_msg(message); }

    bool run() {
        if (text.empty()) return true;
        {
            formula_lexer_t lexer(text);
            lexer.tokenize();
            lexer_tokens.swap(lexer.lexer_tokens());
        }
        for (cursor = 0; cursor < lexer_tokens.size(); ++cursor) {
            const lexer_token_t& lt = lexer_tokens[cursor];
            switch (lt.get_lexer_opcode()) {
                case lexer_opcode_t::op: parse_operator(); break;
                case lexer_opcode_t::sep: parse_separator(); break;
                case lexer_opcode_t::number: current.emplace(get_lexer_token_value()); break;
                case lexer_opcode_t::string: current.emplace(text_of(cursor)); break;
                case lexer_opcode_t::name:
                    if (auto t = resolver->parse(lt)) current.emplace(std::move(*t));
                    break;
                case lexer_opcode_t::open_string: break;
            }
            if (!current) {
                if (lt.get_lexer_opcode() == lexer_opcode_t::sep && text[lt.start()] == ' ') continue;
                fail("Error in parsing formula: " + std::string(text_of(cursor)));
                return false;
            }
            if (current->get_opcode() == opcode_t::reference) {
                if (pending) range_opr();
                if (cursor + 1 < lexer_tokens.size() && to_token_opcode(cursor + 1) == 200) {
                    if (!pending) pending.emplace(std::move(*current));
                    current.reset();
                    ++cursor;  // the ":" joins the next reference
                    continue;
                }
            }
            if (current && current->get_opcode() == opcode_t::error) {
                const auto& error = std::get<formula_error>(current->get_value());
                fail(std::string(error.err_msg()) + ": " + std::string(text_of(cursor)));
                return false;
            }
            if (pending) {
                current = std::move(pending);
                pending.reset();
            }
            tokens.push_back(std::move(*current));
            current.reset();
        }
        if (in_array || call_depth != 0) throw std::runtime_error("Incomplete parentheses.");
        return true;
    }
};

formula_parser::formula_parser(model_context& context, const coord_t& cell, std::string_view text)
    : impl_(std::make_unique<impl>()) {
    impl_->cell = cell;
    impl_->text = text;
    switch (context.get_reference_mode()) {
        case 1:  // a table without a document: A1
        case 3: impl_->resolver = std::make_unique<excel_a1>(impl_->cell, text, context); break;
        case 4: impl_->resolver = std::make_unique<excel_r1c1>(impl_->cell, text, context); break;
        default: throw general_error("formula parser: cell reference mode error.");
    }
}

formula_parser::~formula_parser() = default;

bool formula_parser::parse() { return impl_->run(); }

std::vector<token_t>& formula_parser::get_tokens() { return impl_->tokens; }

const std::vector<token_t>& formula_parser::get_tokens() const { return impl_->tokens; }

}  // namespace kiv::mta::formula
