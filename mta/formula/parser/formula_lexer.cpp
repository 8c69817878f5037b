#include "mta/formula/parser/formula_lexer.h"

#include <cstdint>
#include <string>

#include "common/include/ascii.h"
#include "mta/types/cell_types.h"

namespace kiv::mta::formula {

namespace {

bool is_operator_char(char c) {
    switch (c) {
        case '%': case '&': case '*': case '+': case '-': case '/': case ':': case '<': case '=': case '>': case '^':
            return true;
        default:
            return false;
    }
}

bool is_separator_char(char c) {
    switch (c) {
        case ' ': case '\t': case '\n': case '\r': case '(': case ')': case ',': case ';': case '{': case '}':
            return true;
        default:
            return false;
    }
}

// Ends a number or a name outside quotes and brackets.
bool is_terminator(char c) { return is_operator_char(c) || is_separator_char(c); }

// The length of the error literal (#DIV/0!, #N/A, ...) that `text` starts
// with, letters in any case, when the end of the text or a terminator follows
// it; 0 otherwise.
std::size_t error_literal_length(std::string_view text) {
    for (int code = 0; code <= 8; ++code) {
        const std::string_view literal = error_value_text(code);
        if (text.size() < literal.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < literal.size() && same; ++i) same = ascii_upper(text[i]) == literal[i];
        if (same && (text.size() == literal.size() || is_terminator(text[literal.size()]))) return literal.size();
    }
    return 0;
}

}  // namespace

class formula_lexer_t::tokenizer_t {
public:
    explicit tokenizer_t(std::string_view text) : text_(text) {}

    bool is_operator(char c) const { return is_operator_char(c); }
    bool is_seperator(char c) const { return is_separator_char(c); }

    // Appends a token of `kind` over mark..pos - 1 and moves mark to pos.
    void push_token(lexer_opcode_t kind) {
        tokens_.emplace_back(kind, mark_, pos_ - 1);
        mark_ = pos_;
    }

    void run() {
        tokens_.clear();
        mark_ = pos_ = 0;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (is_seperator(c)) {
                separator();
            } else if (c == '"') {
                string();
            } else if (is_operator(c)) {
                ++pos_;
                push_token(lexer_opcode_t::op);
            } else {
                word();
            }
        }
    }

    std::vector<lexer_token_t> tokens_;

private:
    void separator() {
        // A run of white space gives one token, for its first character.
        if (is_xml_space(text_[pos_]) && pos_ > 0 && is_xml_space(text_[pos_ - 1])) {
            mark_ = ++pos_;
            return;
        }
        ++pos_;
        push_token(lexer_opcode_t::sep);
    }

    void string() {
        mark_ = ++pos_;
        while (pos_ < text_.size()) {
            if (text_[pos_] == '"') {
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                    pos_ += 2;
                    continue;
                }
                push_token(lexer_opcode_t::string);
                mark_ = ++pos_;
                return;
            }
            ++pos_;
        }
        push_token(lexer_opcode_t::open_string);
    }

    void word() {
        if (text_[pos_] == '#') {
            if (const std::size_t n = error_literal_length(text_.substr(pos_)); n != 0) {
                pos_ += n;
                push_token(lexer_opcode_t::name);
                return;
            }
        }
        if (number()) {
            push_token(lexer_opcode_t::number);
            return;
        }
        // A name. Inside quotes everything up to the closing quote belongs to
        // it; inside brackets everything up to the matching bracket, a quote
        // there escaping the character after it.
        std::string closers;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (!closers.empty() && closers.back() == '\'') {
                if (c == '\'') closers.pop_back();
            } else if (!closers.empty()) {
                if (c == ']') {
                    closers.pop_back();
                } else if (c == '[') {
                    closers.push_back(']');
                } else if (c == '\'' && pos_ + 1 < text_.size()) {
                    ++pos_;  // the escaped character
                }
            } else if (c == '\'') {
                closers.push_back('\'');
            } else if (c == '[') {
                closers.push_back(']');
            } else if (is_terminator(c)) {
                break;
            }
            ++pos_;
        }
        push_token(lexer_opcode_t::name);
    }

    // Digits with at most one point, then an optional exponent (E, an
    // optional sign, digits); a number only when it ends at the end of the
    // text or at a terminator. Otherwise pos stays where the test stopped.
    bool number() {
        bool point = false;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (is_ascii_digit(c)) {
                ++pos_;
            } else if (c == '.' && !point) {
                point = true;
                ++pos_;
            } else {
                break;
            }
        }
        if (pos_ > mark_ && pos_ < text_.size() && (text_[pos_] == 'E' || text_[pos_] == 'e')) {
            std::size_t p = pos_ + 1;
            if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
            if (p < text_.size() && is_ascii_digit(text_[p]) && !(pos_ == mark_ + 1 && text_[mark_] == '.')) {
                while (p < text_.size() && is_ascii_digit(text_[p])) ++p;
                pos_ = p;
            }
        }
        return pos_ == text_.size() || is_terminator(text_[pos_]);
    }

    std::string_view text_;
    std::uint64_t mark_ = 0;
    std::uint64_t pos_ = 0;
};

formula_lexer_t::formula_lexer_t(std::string_view text) : tokenizer_(std::make_unique<tokenizer_t>(text)) {}

formula_lexer_t::~formula_lexer_t() = default;

void formula_lexer_t::tokenize() { tokenizer_->run(); }

std::vector<lexer_token_t>& formula_lexer_t::lexer_tokens() { return tokenizer_->tokens_; }

std::string formula_excerpt(std::string_view text) {
    constexpr std::size_t limit = 64;
    if (text.size() <= limit) return std::string(text);
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "...";
}

}  // namespace kiv::mta::formula
