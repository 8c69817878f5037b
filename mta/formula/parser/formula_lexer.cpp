#include "mta/formula/parser/formula_lexer.h"

#include <cstdint>
#include <string>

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
        case ' ': case '(': case ')': case ',': case ';': case '{': case '}':
            return true;
        default:
            return false;
    }
}

// Ends a number or a name outside quotes and brackets.
bool is_terminator(char c) { return is_operator_char(c) || is_separator_char(c); }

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
        // A run of spaces gives one token, for its first space.
        if (text_[pos_] == ' ' && pos_ > 0 && text_[pos_ - 1] == ' ') {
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
        // Digits and at most one point, ending at the end or at a terminator.
        bool point = false;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c >= '0' && c <= '9') {
                ++pos_;
            } else if (c == '.' && !point) {
                point = true;
                ++pos_;
            } else {
                break;
            }
        }
        if (pos_ == text_.size() || is_terminator(text_[pos_])) {
            push_token(lexer_opcode_t::number);
            return;
        }
        // A name; inside quotes and brackets every character belongs to it.
        std::string closers;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (!closers.empty() && c == closers.back()) {
                closers.pop_back();
            } else if (c == '\'') {
                closers.push_back('\'');
            } else if (c == '[') {
                closers.push_back(']');
            } else if (closers.empty() && is_terminator(c)) {
                break;
            }
            ++pos_;
        }
        push_token(lexer_opcode_t::name);
    }

    std::string_view text_;
    std::uint64_t mark_ = 0;
    std::uint64_t pos_ = 0;
};

formula_lexer_t::formula_lexer_t(std::string_view text) : tokenizer_(std::make_unique<tokenizer_t>(text)) {}

formula_lexer_t::~formula_lexer_t() = default;

void formula_lexer_t::tokenize() { tokenizer_->run(); }

std::vector<lexer_token_t>& formula_lexer_t::lexer_tokens() { return tokenizer_->tokens_; }

}  // namespace kiv::mta::formula
