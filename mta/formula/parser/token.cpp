/*
 * Builds, copies and destroys formula tokens, whose string value may view a text the token itself
 * owns. Tokens can only be moved implicitly, so duplicates go through copy(). set_ext_strings and
 * set_owned_text write the same second string, so the later call replaces the earlier text.
 */
#include "mta/formula/parser/token.h"

#include <stdexcept>
#include <vector>

namespace kiv::mta::formula {

namespace {

bool is_operand_kind(opcode_t kind) {
    const auto k = static_cast<std::int32_t>(kind);
    return (k >= 700 && k <= 707) || k == 1000 || k == 1001 || k == -1;
}

}  // namespace

token_t::token_t(opcode_t kind) : kind_(kind), value_(0.0) {
    if (is_operand_kind(kind)) throw std::invalid_argument("This opcode cannot be instantiated by this constructor");
}

token_t::token_t(tabledef_ref& value) : kind_(opcode_t::table_ref), value_(std::move(value)) {
    // A moved-from string has unspecified content, so clearing is what makes the names surely
    // empty.
    value.table_name.clear();
    value.first_column.clear();
    value.last_column.clear();
    value.items = 0;
    value.implied_table = false;
}

token_t::token_t(matrix_t& value) : kind_(opcode_t::array), value_(std::move(value)) {}

token_t::~token_t() {
    // The strings go before the value.
    ext_path_.reset();
    ext_text_.reset();
    ext_sheet_.reset();
}

token_t token_t::copy() const {
    token_t out(kind_, value_);
    const auto copied = [](const std::unique_ptr<std::string>& text) {
        return text ? std::make_unique<std::string>(*text) : nullptr;
    };
    out.ext_path_ = copied(ext_path_);
    out.ext_text_ = copied(ext_text_);
    out.ext_sheet_ = copied(ext_sheet_);
    const auto* view = std::get_if<std::string_view>(&value_);
    // Addresses are compared, not characters: a view of this token's own text must move to the
    // copy's string, or it would dangle once this token dies.
    if (view && ext_text_ && view->data() == ext_text_->data())
        out.value_ = std::string_view(*out.ext_text_).substr(0, view->size());
    return out;
}

// A copy of each token (token_t::copy).
std::vector<token_t> copy_tokens(const std::vector<token_t>& tokens) {
    std::vector<token_t> out;
    out.reserve(tokens.size());
    for (const token_t& token : tokens) out.push_back(token.copy());
    return out;
}

void token_t::set_ext_strings(std::string path, std::string text, std::string sheet) {
    ext_path_ = std::make_unique<std::string>(std::move(path));
    ext_text_ = std::make_unique<std::string>(std::move(text));
    ext_sheet_ = std::make_unique<std::string>(std::move(sheet));
}

std::string_view token_t::set_owned_text(std::string text) {
    // The string object sits on the heap, so views of even a short text survive a move of the
    // token.
    ext_text_ = std::make_unique<std::string>(std::move(text));
    return *ext_text_;
}

}  // namespace kiv::mta::formula
