#include "mta/formula/parser/formula_parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fast_float/fast_float.h>

#include "common/include/ascii.h"
#include "common/include/errors.h"
#include "mta/formula/parser/cell_address.h"
#include "mta/formula/parser/formula_lexer.h"
#include "mta/formula/parser/function_names.h"
#include "mta/table/formula_model/model_context.h"
#include "mta/table/table.h"

namespace kiv::mta::formula {

namespace {

using err::formula_error_enum;

bool starts_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equal_ascii_nocase(text.substr(0, prefix.size()), prefix);
}

// Names of functions the function table lacks, as files write them: newer
// functions ("_xlfn.LET"), add-in functions ("_xll.") and functions another
// program defined ("__xludf."); something must follow the prefix.
bool is_unknown_function_name(std::string_view name) {
    for (std::string_view prefix : {std::string_view("_xlfn."), std::string_view("_xll."),
                                    std::string_view("__xludf.")}) {
        if (starts_nocase(name, prefix)) return name.size() > prefix.size();
    }
    return false;
}

// A name a call may give a function the table lacks without a prefix (one
// another program defines, a name standing for a LAMBDA): letters, digits,
// "_", "." and "\\", not starting with a digit or a point.
bool is_plain_function_name(std::string_view name) {
    if (name.empty() || (name.front() >= '0' && name.front() <= '9') || name.front() == '.') return false;
    // A prefix of files' function names names nothing alone.
    for (std::string_view prefix : {std::string_view("_xlfn."), std::string_view("_xll."),
                                    std::string_view("__xludf."), std::string_view("_xlpm.")}) {
        if (starts_nocase(name, prefix) && name.size() == prefix.size()) return false;
    }
    for (char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
        if (!letter && !(c >= '0' && c <= '9') && c != '_' && c != '.' && c != '\\') return false;
    }
    return true;
}

// A parameter of such a function ("_xlpm.x" in LET and LAMBDA).
bool is_parameter_name(std::string_view name) {
    constexpr std::string_view prefix = "_xlpm.";
    return starts_nocase(name, prefix) && name.size() > prefix.size();
}

// Whether a name may be a defined name the workbook lacks: letters, digits,
// "_", ".", "\\" and "?", not starting with a digit or a point (Foo, Tax.Rate,
// Größe). Texts of other shapes name nothing a workbook can define.
bool is_name_form(std::string_view name) {
    if (name.empty() || (name.front() >= '0' && name.front() <= '9') || name.front() == '.' ||
        name.front() == '?')
        return false;
    // Files' prefixes of functions and parameters begin no name.
    for (std::string_view prefix : {std::string_view("_xlfn."), std::string_view("_xll."),
                                    std::string_view("__xludf."), std::string_view("_xlpm."),
                                    std::string_view("_xlws.")}) {
        if (starts_nocase(name, prefix)) return false;
    }
    for (char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
        if (!letter && !(c >= '0' && c <= '9') && c != '_' && c != '.' && c != '\\' && c != '?') return false;
    }
    return true;
}

// A reference to a sheet the workbook lacks, or to a name of another
// workbook: the text as written, which no edit of this workbook moves; it
// reads as #REF!.
token_t kept_reference_token(std::string_view text) {
    token_t token{formula_error(err::formula_error_enum::ref)};
    token.set_owned_text(std::string(text));
    return token;
}

// A function token for a name the function table lacks: function number 0,
// the name kept as written.
token_t unknown_function_token(std::string_view name) {
    token_t token(function_opcode_t{0});
    token.set_owned_text(std::string(name));
    return token;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_c_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_c_space(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && is_c_space(s.back())) s.remove_suffix(1);
    return s;
}

// The cell error value of an error literal (#N/A, #REF!, ...), letters in
// any case.
std::optional<error_value_enum> error_literal(std::string_view text) {
    for (int code = 0; code <= 8; ++code) {
        if (equal_ascii_nocase(text, error_value_text(code))) return static_cast<error_value_enum>(code);
    }
    return std::nullopt;
}

// Characters a sheet name cannot hold.
bool valid_sheet_name(std::string_view sheet) {
    return !sheet.empty() && sheet.find_first_of("\\/?*[]:") == std::string_view::npos;
}

// A name split at its sheet prefix: Sheet1!A1, 'My Sheet'!A1, !A1 (the
// formula's own sheet), [1]Sheet1!A1 and 'C:\data\[Book1.xlsx]Sheet1'!A1
// (another workbook).
struct prefixed_name_t {
    std::string book;   // the other workbook: directory and file name; empty for this workbook
    std::string sheet;  // quotes undone
    std::string_view rest;  // the text after the "!", never empty
};

// The quoted form 'text'!rest, doubled quotes inside standing for one.
std::optional<prefixed_name_t> split_quoted_prefix(std::string_view name) {
    std::string content;
    std::size_t i = 1;
    for (; i < name.size(); ++i) {
        if (name[i] == '\'') {
            if (i + 1 < name.size() && name[i + 1] == '\'') {
                content += '\'';
                ++i;
                continue;
            }
            break;
        }
        content += name[i];
    }
    if (i + 2 >= name.size() || name[i + 1] != '!') return std::nullopt;
    prefixed_name_t out;
    out.rest = name.substr(i + 2);
    const auto open = content.find('[');
    const auto close = content.rfind(']');
    if (open == std::string::npos && close == std::string::npos) {
        if (content.empty()) return std::nullopt;
        out.sheet = std::move(content);
        return out;
    }
    // Directory, [file name], sheet; one pair of brackets.
    if (open == std::string::npos || close == std::string::npos || close < open + 2 ||
        content.find('[', open + 1) != std::string::npos || content.find(']') != close ||
        content.find_first_of("/\\", open) < close) {
        return std::nullopt;  // the file name holds no brackets and no folders
    }
    out.book = content.substr(0, open) + content.substr(open + 1, close - open - 1);
    out.sheet = content.substr(close + 1);
    // '[1]'!A:A names no sheet, as [1]!A:A does.
    if (!out.sheet.empty() && !valid_sheet_name(out.sheet)) return std::nullopt;
    return out;
}

// No value when the name has no sheet or workbook prefix.
std::optional<prefixed_name_t> split_prefix(std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (name.front() == '\'') return split_quoted_prefix(name);
    if (name.front() == '[') {
        // [book]sheet!rest
        const auto close = name.find(']');
        if (close == std::string_view::npos || close < 2) return std::nullopt;
        const auto bang = name.find('!', close);
        if (bang == std::string_view::npos || bang + 1 >= name.size()) return std::nullopt;
        prefixed_name_t out;
        out.book = std::string(name.substr(1, close - 1));
        if (out.book.find_first_of("['") != std::string::npos || out.book.back() == '/' || out.book.back() == '\\') {
            return std::nullopt;  // no file name
        }
        out.sheet = std::string(name.substr(close + 1, bang - close - 1));
        out.rest = name.substr(bang + 1);
        if (!out.sheet.empty() && !valid_sheet_name(out.sheet)) return std::nullopt;
        return out;
    }
    const auto special = name.find_first_of("!['");
    if (special == std::string_view::npos || name[special] != '!' || special + 1 >= name.size()) {
        return std::nullopt;
    }
    // A ":" parts the ends of a span; the other characters no sheet name
    // holds make no prefix (St]1!A1 names nothing).
    if (name.substr(0, special).find_first_of("\\/?*]") != std::string_view::npos) return std::nullopt;
    prefixed_name_t out;
    out.sheet = std::string(name.substr(0, special));
    out.rest = name.substr(special + 1);
    return out;
}

// Decides what a name of the formula text means.
class token_resolver_t {
public:
    virtual ~token_resolver_t() = default;
    // The token of the lexer token's name; null when it cannot be made.
    virtual std::unique_ptr<token_t> parse(const lexer_token_t& token) const = 0;
    // A range over whole columns (A:C) or whole rows (1:3) written as the
    // two texts around a ":", the first with an optional sheet prefix; null
    // when they are not such a pair. `whole` is the text of both and the ":".
    virtual std::unique_ptr<token_t> parse_line_range(std::string_view first, std::string_view last,
                                                      std::string_view whole) const = 0;
    // Whether the text names a sheet of this workbook, plainly (no quotes).
    virtual bool is_sheet_name(std::string_view text) const = 0;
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

    // A name is a function only when "(" follows it at once: Rate, Date or
    // Year alone are cells or defined names. TRUE and FALSE alone stay the
    // functions they are with "()".
    std::unique_ptr<token_t> parse(const lexer_token_t& token) const override {
        const std::string_view name = token.text_in(text_);
        const bool call = token.stop() + 1 < text_.size() && text_[token.stop() + 1] == '(';
        const auto fn = formula_function::file_function_opcode(name);
        if (static_cast<int>(fn) != 0 && (call || equal_ascii_nocase(name, "TRUE") || equal_ascii_nocase(name, "FALSE"))) {
            return std::make_unique<token_t>(fn);
        }
        if (call && is_unknown_function_name(name)) return std::make_unique<token_t>(unknown_function_token(name));
        if (auto ref = cell_address(name)) {
            ref->table_id = cell_->table_id;
            return std::make_unique<token_t>(*ref);
        }
        if (call && is_plain_function_name(name)) return std::make_unique<token_t>(unknown_function_token(name));
        if (auto prefixed = split_prefix(name)) return parse_prefixed(name, *prefixed);
        const auto bracket = name.find('[');
        if (bracket == 0) {
            // [Price], [@Price], [[#This Row],[Price]]: the table holding the
            // formula's cell.
            if (const tabledef_t* table = table_at_cell()) {
                if (auto ref = parse_table_ref(name, bracket, std::string(table->reference_name()))) return ref;
            }
        } else if (bracket != std::string_view::npos && name.find_first_of("'!") > bracket) {
            if (auto ref = parse_table_ref(name, bracket, std::string(name.substr(0, bracket)))) return ref;
        } else if (context_.has_table(name)) {
            // A table's name alone: its data rows. Tables and names share
            // one namespace; should a file hold both, the table is meant.
            tabledef_ref ref;
            ref.table_name = std::string(name);
            ref.bare = true;
            return std::make_unique<token_t>(ref);
        }
        return parse_defined_name(name);
    }

    std::unique_ptr<token_t> parse_line_range(std::string_view, std::string_view, std::string_view) const override {
        return nullptr;
    }

protected:
    // The cell address of the resolver's notation, in stored form.
    virtual std::optional<ref_t> cell_address(std::string_view text) const = 0;

    static std::unique_ptr<token_t> error_token(formula_error_enum code) {
        return std::make_unique<token_t>(formula_error(code));
    }

    // The table id of a sheet of this workbook, compared without letter case;
    // an empty name is the formula's own sheet. No value for an unknown sheet.
    std::optional<int> sheet_table_id(std::string_view sheet) const {
        if (sheet.empty() || equal_ascii_nocase(sheet, context_.get_table_name())) return context_.get_table_id();
        const Table* self = context_.get_table(context_.get_table_id());
        const Table* other = self ? self->get_table_in_group(sheet) : nullptr;
        if (!other) return std::nullopt;
        return other->get_table_id();
    }

    // The first and last sheets of a prefix: one sheet, or the span of a 3-D
    // reference (Sheet2:Sheet4, the two in any order). No value when a sheet
    // is unknown.
    std::optional<std::pair<int, int>> sheet_ids(std::string_view sheet) const {
        const auto colon = sheet.find(':');
        if (colon == std::string_view::npos) {
            const auto id = sheet_table_id(sheet);
            if (!id) return std::nullopt;
            return std::make_pair(*id, *id);
        }
        const std::string_view first = sheet.substr(0, colon);
        const std::string_view last = sheet.substr(colon + 1);
        if (first.empty() || last.empty()) return std::nullopt;
        const auto a = sheet_table_id(first);
        const auto b = sheet_table_id(last);
        if (!a || !b) return std::nullopt;
        return std::make_pair(*a, *b);
    }

public:
    // A sheet's name decides, whatever it looks like: with sheets S1 and S3,
    // S1:S3!A1 is the span, not the range from the cell S1 to S3!A1.
    bool is_sheet_name(std::string_view text) const override {
        return !text.empty() && text.find_first_of("!['") == std::string_view::npos &&
               sheet_table_id(text).has_value();
    }

protected:
    // The table id of another workbook's sheet as the document registers it;
    // 0 when the table has no document.
    int book_table_id(const prefixed_name_t& prefixed) const {
        int id = 0;
        if (!context_.get_table_id(id, prefixed.book, prefixed.sheet, "")) id = 0;
        return id;
    }

    // A cell on the named sheet, a name scoped to it, or a reference into
    // another workbook.
    std::unique_ptr<token_t> parse_prefixed(std::string_view name, const prefixed_name_t& prefixed) const {
        if (!prefixed.book.empty()) {
            auto ref = cell_address(prefixed.rest);
            // A name of another workbook ([0]!Nm, [1]Sheet1!Nm) keeps its text.
            if (!ref || prefixed.sheet.empty()) return kept_token(name, prefixed.rest);
            ref->table_id = book_table_id(prefixed);
            auto token = std::make_unique<token_t>(*ref);
            token->set_ext_strings(prefixed.book, std::string(name), prefixed.sheet);
            return token;
        }
        const auto ids = sheet_ids(prefixed.sheet);
        if (!ids) return kept_token(name, prefixed.rest);  // a sheet the workbook lacks
        if (auto ref = cell_address(prefixed.rest)) {
            ref->table_id = ids->first;
            if (ids->first == ids->second) return std::make_unique<token_t>(*ref);
            // A cell of every sheet of a span: a range whose ends lie on the
            // span's first and last sheets.
            ref_t last = *ref;
            last.table_id = ids->second;
            return std::make_unique<token_t>(range_t{*ref, last});
        }
        if (ids->first != ids->second) return error_token(formula_error_enum::ref);  // names are not read across sheets
        return find_defined_name(defined_name_key{prefixed.rest, ids->first});
    }

    // A name without a sheet: the one scoped to the formula's sheet, else the
    // workbook's.
    std::unique_ptr<token_t> parse_defined_name(std::string_view name) const {
        if (cell_->table_id > 0 && context_.has_defined_name(defined_name_key{name, cell_->table_id})) {
            return std::make_unique<token_t>(defined_name_key{name, cell_->table_id});
        }
        return find_defined_name(defined_name_key{name, -1});
    }

    // A name the workbook lacks is a name all the same (#NAME? until it is
    // defined); only a text no name can have is an error.
    std::unique_ptr<token_t> find_defined_name(const defined_name_key& key) const {
        if (!context_.has_defined_name(key) && !is_name_form(key.name)) return error_token(formula_error_enum::name);
        return std::make_unique<token_t>(key);
    }

    // The text of a prefixed name kept as written, when what follows the
    // "!" is a cell, a range's end or a name; else the error token.
    static std::unique_ptr<token_t> kept_token(std::string_view name, std::string_view rest) {
        if (is_name_form(rest) || a1_to_address(rest, coord_t{0, 1, 1}))
            return std::make_unique<token_t>(kept_reference_token(name));
        return error_token(formula_error_enum::ref);
    }

    // The table of the formula's sheet that holds the formula's cell; null
    // when none does (a defined name's text is parsed at no sheet).
    const tabledef_t* table_at_cell() const {
        if (cell_->table_id <= 0) return nullptr;
        const Table* sheet = context_.get_table(cell_->table_id);
        if (!sheet && cell_->table_id == context_.get_table_id()) {
            if (const auto* own = dynamic_cast<const formula_model_context*>(&context_)) sheet = &own->table();
        }
        return sheet ? sheet->get_tabledef_manager().tabledef_at(cell_->row, cell_->col) : nullptr;
    }

    // Table1[Price], Table1[@Price], Table1[[#Headers],[Price]],
    // Table1[[#This Row],[Qty]:[Price]], Table1[@[Unit Price]], Table1[#All],
    // and the same without the table name (`open` 0), for `table_name`;
    // a quote escapes the character after it. Null when the brackets do not
    // form such a reference.
    static std::unique_ptr<token_t> parse_table_ref(std::string_view name, std::size_t open, std::string table_name) {
        tabledef_ref ref;
        ref.table_name = std::move(table_name);
        ref.implied_table = open == 0;
        int depth = 1;
        std::size_t last = open;  // the last bracket met
        for (std::size_t i = open + 1; i < name.size(); ++i) {
            const char c = name[i];
            if (depth == 0) return nullptr;  // text after the closing bracket
            if (c == '\'') {
                ++i;  // escaped: part of the segment
                continue;
            }
            if (c == '[') {
                if (++depth > 2) return nullptr;
                std::string between;
                for (char b : name.substr(last + 1, i - last - 1)) {
                    if (b != ' ') between += b;
                }
                if (between.size() == 1) {
                    if (between[0] == '@') {
                        set_item(ref, tabledef_item_enum::this_row);
                    } else if (between[0] != ',' && between[0] != ':') {
                        return nullptr;
                    }
                }
                last = i;
            } else if (c == ']') {
                if (--depth < 0) return nullptr;
                std::string_view segment = name.substr(last + 1, i - last - 1);
                if (segment.find_first_not_of(' ') == std::string_view::npos) continue;
                if (name[last] == ']') {
                    // A column without its own brackets after a bracketed
                    // item, as in [[#This Row],Qty]: the separator goes.
                    segment.remove_prefix(std::min(segment.find_first_not_of(' '), segment.size()));
                    if (segment.front() != ',' && segment.front() != ':') return nullptr;
                    segment.remove_prefix(1);
                    const auto start = segment.find_first_not_of(' ');
                    if (start == std::string_view::npos) return nullptr;
                    segment.remove_prefix(start);
                }
                if (!table_segment(ref, segment)) return nullptr;
                last = i;
            }
        }
        if (depth != 0) return nullptr;
        return std::make_unique<token_t>(ref);
    }

    static void set_item(tabledef_ref& ref, tabledef_item_enum item) {
        ref.item = item;
        ref.items |= static_cast<int>(item);
    }

    // One bracketed segment: a keyword or a column name.
    static bool table_segment(tabledef_ref& ref, std::string_view segment) {
        static constexpr std::pair<std::string_view, tabledef_item_enum> keywords[] = {
            {"#All", tabledef_item_enum::all},         {"#Data", tabledef_item_enum::data},
            {"#Headers", tabledef_item_enum::headers}, {"#Totals", tabledef_item_enum::totals},
            {"#This Row", tabledef_item_enum::this_row},
        };
        if (segment.front() == '#') {
            for (auto [keyword, item] : keywords) {
                if (equal_ascii_nocase(segment, keyword)) {
                    set_item(ref, item);
                    return true;
                }
            }
            return false;
        }
        const auto first = segment.find_first_not_of(' ');
        if (segment[first] == '@') {
            // The this-row mark written straight before the column name.
            set_item(ref, tabledef_item_enum::this_row);
            segment.remove_prefix(first + 1);
            if (trim(segment).empty()) return true;
            if (trim(segment).front() == '@') return false;  // a second mark
        }
        ref.item = tabledef_item_enum::this_row;
        return ref.set_column(trim_right(segment));
    }

    const coord_t* cell_;
    std::string_view text_;
    model_context& context_;
};

class excel_a1 final : public excel_token_resolver_t {
public:
    using excel_token_resolver_t::excel_token_resolver_t;

    std::unique_ptr<token_t> parse_line_range(std::string_view first, std::string_view last,
                                              std::string_view whole) const override {
        std::optional<prefixed_name_t> prefixed;
        if (first.find_first_of("!'[") != std::string_view::npos) {
            prefixed = split_prefix(first);
            if (!prefixed) return nullptr;
            first = prefixed->rest;
        }
        const auto a = a1_to_line(first);
        const auto b = a1_to_line(last);
        if (!a || !b || a->is_column != b->is_column) return nullptr;
        int table_id = cell_->table_id;
        int last_table_id = table_id;
        if (prefixed && !prefixed->book.empty()) {
            table_id = last_table_id = book_table_id(*prefixed);
        } else if (prefixed) {
            const auto ids = sheet_ids(prefixed->sheet);
            if (!ids) return std::make_unique<token_t>(kept_reference_token(whole));
            table_id = ids->first;
            last_table_id = ids->second;
        }
        const bool columns = a->is_column;
        auto end = [&](const line_ref_t& l, bool first_end) {
            ref_t r{first_end ? table_id : last_table_id, 0, 0, true, false, false};
            if (columns) {
                r.col = l.number;
                r.col_abs = l.absolute;
                r.row = first_end ? 1 : max_rows;
                r.row_abs = true;
            } else {
                r.row = l.number;
                r.row_abs = l.absolute;
                r.col = first_end ? 1 : max_cols;
                r.col_abs = true;
            }
            to_stored_reference(r, *cell_);
            return r;
        };
        const bool swap = a->number > b->number;
        range_t range{end(swap ? *b : *a, true), end(swap ? *a : *b, false)};
        auto token = std::make_unique<token_t>(range);
        if (prefixed && !prefixed->book.empty()) token->set_ext_strings(prefixed->book, std::string(whole), prefixed->sheet);
        return token;
    }

protected:
    std::optional<ref_t> cell_address(std::string_view text) const override { return a1_to_address(text, *cell_); }

};

class excel_r1c1 final : public excel_token_resolver_t {
public:
    using excel_token_resolver_t::excel_token_resolver_t;

protected:
    std::optional<ref_t> cell_address(std::string_view text) const override {
        return r1c1_to_address(text, *cell_);
    }
};

bool in_range(int kind, int lo, int hi) { return kind >= lo && kind <= hi; }

int kind_of(opcode_t op) { return static_cast<int>(op); }

}  // namespace

struct formula_parser::impl {
    coord_t cell;
    std::string_view text;
    std::unique_ptr<token_resolver_t> resolver;
    std::vector<lexer_token_t> lexer_tokens;
    std::optional<token_t> current;
    std::optional<token_t> pending;
    std::size_t pending_start = 0;  // offset of the pending reference's text
    bool pending_joined = false;    // the pending token is a range a ":" joined
    std::vector<token_t> tokens;
    std::size_t cursor = 0;
    bool in_array = false;
    // What an open parenthesis opens: a binding call is one of LET or of a
    // function the table lacks (LAMBDA), whose "_xlpm." parameters may stand
    // anywhere inside it.
    enum paren_t : char { plain_paren, call_paren, binding_call_paren };
    // The open parentheses, innermost last.
    std::vector<paren_t> parens;
    // Set when the current lexer token makes no token (a unary plus).
    bool skipped = false;
    // Unquoted sheet prefixes that read as cells (S1!A1, S1:S3!A1): the
    // offsets of their first character and of their "!".
    std::vector<std::pair<std::size_t, std::size_t>> cell_like_prefixes;

    // Notes the prefix of a name at offset `start` when it is unquoted and
    // a sheet name of it reads as a cell reference.
    void note_prefix(std::size_t start, std::string_view name) {
        if (name.empty() || name.front() == '\'' || name.front() == '[') return;
        const auto bang = name.find('!');
        if (bang == std::string_view::npos || bang == 0 || name.find_first_of("['") < bang) return;
        const std::string_view prefix = name.substr(0, bang);
        const auto colon = prefix.find(':');
        const bool cell_like = colon == std::string_view::npos
                                   ? reads_as_cell_reference(prefix)
                                   : reads_as_cell_reference(prefix.substr(0, colon)) ||
                                         reads_as_cell_reference(prefix.substr(colon + 1));
        if (cell_like) cell_like_prefixes.emplace_back(start, start + bang);
    }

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
                    case ' ':
                    case '\t':
                    case '\n':
                    case '\r': return 111;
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

    // The first lexer token from i on that is not a space.
    std::size_t skip_spaces(std::size_t i) const {
        while (i < lexer_tokens.size() && to_token_opcode(i) == 111) ++i;
        return i;
    }

    // The first lexer token from i on that is neither a space nor a plus
    // sign: after a ":", a sign changes nothing (A1:+B2 is A1:B2, T:+D the
    // columns T to D), so the range's other end comes after it.
    std::size_t skip_signs(std::size_t i) const {
        while (i < lexer_tokens.size() && (to_token_opcode(i) == 111 || to_token_opcode(i) == 300)) ++i;
        return i;
    }

    // Whether "(" follows the lexer token at once.
    bool opens_call(std::size_t i) const {
        const std::size_t after = lexer_tokens[i].stop() + 1;
        return after < text.size() && text[after] == '(';
    }

    bool is_operand_text(std::size_t i) const {
        const auto kind = lexer_tokens[i].get_lexer_opcode();
        return kind == lexer_opcode_t::name || kind == lexer_opcode_t::number;
    }

    // Whether a "+" or "-" here is a sign: at the start, and after an
    // opening bracket, a separator or an operator (a pending "A1:" included);
    // a closing bracket and a percent end an operand.
    bool sign_position() const {
        if (pending) return true;
        if (tokens.empty()) return true;
        const int last = kind_of(tokens.back().get_opcode());
        return in_range(last, 100, 599) && last != 101 && last != 105 && last != 306;
    }

    // False, with the message, for "<" or ">" parted from the "=" or ">"
    // that would make one operator with it, by blanks or plus signs
    // ("A1< >B1", "A1>+=B1"): printed, the two would read as one.
    bool parse_operator() {
        int kind = to_token_opcode(cursor);
        const char c = text[lexer_tokens[cursor].start()];
        const bool has_next = cursor + 1 < lexer_tokens.size();
        if (c == '-') {
            kind = sign_position() ? 304 : 301;
        } else if (c == '+') {
            // A plus sign changes nothing and makes no token; one that ends
            // the text stays the operator it always was.
            if (sign_position() && skip_spaces(cursor + 1) < lexer_tokens.size()) {
                skipped = true;
                return true;
            }
        } else if (c == '<' && has_next && (to_token_opcode(cursor + 1) == 403 || to_token_opcode(cursor + 1) == 400)) {
            kind = to_token_opcode(cursor + 1) == 403 ? 401 : 404;
            ++cursor;
        } else if (c == '>' && has_next && to_token_opcode(cursor + 1) == 400) {
            kind = 405;
            ++cursor;
        }
        if (kind == 402 || kind == 403) {
            std::size_t next = cursor + 1;
            while (next < lexer_tokens.size() && (to_token_opcode(next) == 111 || to_token_opcode(next) == 300)) ++next;
            if (next != cursor + 1 && next < lexer_tokens.size()) {
                const int after = to_token_opcode(next);
                if (after == 400 || (kind == 402 && after == 403)) return fail_span(lexer_tokens[cursor].start(), next);
            }
        }
        current.emplace(static_cast<opcode_t>(kind));
        return true;
    }

    void parse_separator() {
        const char c = text[lexer_tokens[cursor].start()];
        if (is_xml_space(c)) {
            parse_space();
            return;
        }
        if (c == '(') {
            paren_t paren = plain_paren;
            if (!tokens.empty() && tokens.back().get_opcode() == opcode_t::function) {
                static const function_opcode_t let = formula_function::function_opcode("LET");
                const auto number = std::get<function_opcode_t>(tokens.back().get_value());
                paren = static_cast<int>(number) == 0 || number == let ? binding_call_paren : call_paren;
            }
            parens.push_back(paren);
        }
        if (c == ')' && !parens.empty()) parens.pop_back();
        if (c == '{') in_array = true;
        if (c == '}') in_array = false;
        int kind = to_token_opcode(cursor);
        if (in_array && c == resolver->get_column_sep()) {
            kind = 108;
        } else if (in_array && c == resolver->get_row_sep()) {
            kind = 109;
        } else if (c == ',') {
            const bool in_call = !parens.empty() && parens.back() != plain_paren;
            kind = (in_call && c == resolver->get_argument_sep()) ? 110 : 201;
        }
        current.emplace(static_cast<opcode_t>(kind));
    }

    // White space between two operands is an intersection, a closing
    // bracket ending the first and an opening one starting the second
    // counting as operands: "(A1:C3 B2:D4) C3", "A1:C3 (B2:D4)". Elsewhere
    // it is nothing.
    void parse_space() {
        if (cursor == 0 || cursor + 1 >= lexer_tokens.size()) return;
        if (tokens.empty() && !pending) return;
        const int before = to_token_opcode(cursor - 1);
        const int after = to_token_opcode(cursor + 1);
        const bool ends_operand = before == 101 || !is_op_or_sep(cursor - 1);
        const bool starts_operand = after == 100 || !is_op_or_sep(cursor + 1);
        if (ends_operand && starts_operand) current.emplace(opcode_t::intersect_op);
    }

    // A string literal: its doubled quotes stand for one, which the token
    // holds in a text of its own; others view the formula text.
    void parse_string() {
        const std::string_view raw = text_of(cursor);
        if (raw.find("\"\"") == std::string_view::npos) {
            current.emplace(raw);
            return;
        }
        std::string value;
        value.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            value += raw[i];
            if (raw[i] == '"') ++i;  // the second quote of the pair
        }
        current.emplace(std::string_view{});
        current->get_value() = current->set_owned_text(std::move(value));
    }

    double get_lexer_token_value() const {
        const std::string_view raw = text_of(cursor);
        const std::string_view s = trim(raw);
        double value = 0.0;
        const auto res = fast_float::from_chars(s.data(), s.data() + s.size(), value);
        if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size() || std::isinf(value)) {
            throw std::runtime_error("value overflow: " + formula_excerpt(raw));
        }
        return value;
    }

    // A name token: an error literal (also after a sheet prefix, as in
    // Sheet1!#REF!), else what the resolver makes of it.
    void parse_name() {
        const std::string_view name = text_of(cursor);
        const auto bang = name.rfind('!', name.size() >= 2 ? name.size() - 2 : 0);
        const std::string_view tail = name.front() == '#' ? name : bang == std::string_view::npos
                                                                        ? std::string_view{}
                                                                        : name.substr(bang + 1);
        if (!tail.empty() && tail.front() == '#') {
            if (const auto error = error_literal(tail)) {
                current.emplace(formula_error(*error));
                literal_error = true;
                return;
            }
        }
        if (is_parameter_name(name) &&
            std::find(parens.begin(), parens.end(), binding_call_paren) != parens.end()) {
            // A parameter of LET or LAMBDA, kept as written.
            current.emplace(unknown_function_token(name));
            return;
        }
        if (auto t = resolver->parse(lexer_tokens[cursor])) current.emplace(std::move(*t));
    }

    // Joins the current reference into the pending reference or range. Rows
    // and columns are compared as the positions they designate; each keeps
    // its own absolute flag, so $A$1:A10 stays as written and B2:A1 becomes
    // A1:B2. A reference into another workbook keeps its strings, its text
    // growing to cover the whole range.
    void range_opr() {
        range_t range;
        // A cell of a span of sheets (S1:S2!$D$10) is one cell too: the
        // reference after its ":" is its last end, with that reference's
        // own "$" flags, as after a cell of one sheet.
        const bool single = pending->get_opcode() == opcode_t::reference || (!pending_joined && is_span(*pending));
        if (pending->get_opcode() == opcode_t::reference) {
            const ref_t r = std::get<ref_t>(pending->get_value());
            range = range_t{r, r};
        } else {
            range = std::get<range_t>(pending->get_value());
        }
        const ref_t& cur = std::get<ref_t>(current->get_value());
        auto order_rows = [this](ref_t& lo, ref_t& hi, const ref_t& c) {
            if (designated_row(c, cell) < designated_row(lo, cell)) {
                lo.row = c.row;
                lo.row_abs = c.row_abs;
            }
            if (designated_row(c, cell) > designated_row(hi, cell)) {
                hi.row = c.row;
                hi.row_abs = c.row_abs;
            }
        };
        auto order_cols = [this](ref_t& lo, ref_t& hi, const ref_t& c) {
            if (designated_col(c, cell) < designated_col(lo, cell)) {
                lo.col = c.col;
                lo.col_abs = c.col_abs;
            }
            if (designated_col(c, cell) > designated_col(hi, cell)) {
                hi.col = c.col;
                hi.col_abs = c.col_abs;
            }
        };
        if (single) {
            // A single reference: the current one is the last end unless it
            // lies before.
            range.last.row = cur.row;
            range.last.row_abs = cur.row_abs;
            range.last.col = cur.col;
            range.last.col_abs = cur.col_abs;
            if (designated_row(range.last, cell) < designated_row(range.first, cell)) {
                std::swap(range.first.row, range.last.row);
                std::swap(range.first.row_abs, range.last.row_abs);
            }
            if (designated_col(range.last, cell) < designated_col(range.first, cell)) {
                std::swap(range.first.col, range.last.col);
                std::swap(range.first.col_abs, range.last.col_abs);
            }
        } else {
            order_rows(range.first, range.last, cur);
            order_cols(range.first, range.last, cur);
        }
        // A range of one sheet; a 3-D range keeps its span.
        if (!is_span(*pending)) range.last.table_id = range.first.table_id;
        token_t joined(range);
        if (const std::string* path = pending->ext_path()) {
            const std::size_t stop = lexer_tokens[cursor].stop();
            joined.set_ext_strings(*path, std::string(text.substr(pending_start, stop + 1 - pending_start)),
                                   *pending->ext_sheet());
        }
        pending.emplace(std::move(joined));
        pending_joined = true;
        current.reset();
    }

    // Whether the current reference can end the pending range: written
    // without a sheet or with an empty one (it takes the range's), or on the
    // range's own sheet.
    bool joins_pending() const {
        const std::string_view written = text_of(cursor);
        if (written.find('!') == std::string_view::npos || written.front() == '!') return true;
        const ref_t& cur = std::get<ref_t>(current->get_value());
        const int pending_id = pending->get_opcode() == opcode_t::reference
                                   ? std::get<ref_t>(pending->get_value()).table_id
                                   : std::get<range_t>(pending->get_value()).first.table_id;
        if (cur.table_id != pending_id) return false;
        const std::string* a = pending->ext_path();
        const std::string* b = current->ext_path();
        if (!a || !b) return !a && !b;
        return *a == *b && *pending->ext_sheet() == *current->ext_sheet();
    }

    // A cell or range of a span of sheets (Sheet2:Sheet4!A1).
    static bool is_span(const token_t& token) {
        if (token.get_opcode() != opcode_t::range || token.ext_path()) return false;
        const range_t& r = std::get<range_t>(token.get_value());
        return r.first.table_id != r.last.table_id;
    }

    // Sheet2:Sheet4!A1 written without quotes reads as three lexer tokens,
    // a sheet, ":" and the prefixed rest: they become one name when both
    // names are sheets of the workbook, also names that read as cells
    // (S1:S3!A1).
    void join_sheet_span() {
        if (cursor + 2 >= lexer_tokens.size()) return;
        const lexer_token_t& first = lexer_tokens[cursor];
        const lexer_token_t& colon = lexer_tokens[cursor + 1];
        lexer_token_t& rest = lexer_tokens[cursor + 2];
        if (first.get_lexer_opcode() != lexer_opcode_t::name || to_token_opcode(cursor + 1) != 200 ||
            rest.get_lexer_opcode() != lexer_opcode_t::name || first.stop() + 1 != colon.start() ||
            colon.stop() + 1 != rest.start())
            return;
        const std::string_view after = text_of(cursor + 2);
        const auto bang = after.find('!');
        if (bang == std::string_view::npos || bang == 0 || after.find_first_of("['") < bang) return;
        // An error value (Name:#REF!, as a sheet's error prints) names no sheet.
        if (error_literal(after)) return;
        const std::string_view before = text_of(cursor);
        if (!resolver->is_sheet_name(before) || !resolver->is_sheet_name(after.substr(0, bang))) {
            // A span naming a sheet the workbook lacks (Sheet2:Sheet9!A1)
            // is kept whole; a cell before the ":" begins a range instead.
            if (before.find_first_of("!['") != std::string_view::npos || !is_name_form(before) ||
                a1_to_address(before, coord_t{0, 1, 1}))
                return;
        }
        rest.start(first.start());
        cursor += 2;
    }

    // Extends the kept reference that lexer token `first` begins over a
    // ":" and the range's other end that follow it.
    void keep_range_end(std::size_t first) {
        std::size_t end = cursor;
        for (;;) {
            const std::size_t colon = skip_spaces(end + 1);
            const std::size_t second = skip_signs(colon + 1);
            if (second >= lexer_tokens.size() || to_token_opcode(colon) != 200 || !is_operand_text(second)) break;
            end = second;
        }
        if (end == cursor) return;
        const std::size_t start = lexer_tokens[first].start();
        current.emplace(kept_reference_token(text.substr(start, lexer_tokens[end].stop() + 1 - start)));
        cursor = end;
    }

    // A ":" beside a number that is no row (A1:5, 1.5:2) joins nothing.
    bool beside_range_op(opcode_t kind) const {
        if (tokens.empty()) return false;
        const opcode_t last = tokens.back().get_opcode();
        return (kind == opcode_t::range_op && last == opcode_t::number) ||
               (kind == opcode_t::number && last == opcode_t::range_op);
    }

    // The lexer token before the current one, spaces passed over.
    std::size_t previous_lexer_token() const {
        std::size_t i = cursor;
        while (i > 0 && to_token_opcode(i - 1) == 111) --i;
        return i == 0 ? 0 : i - 1;
    }

    // Fails quoting the text from offset `start` to the end of lexer token `last`.
    bool fail_span(std::size_t start, std::size_t last) const {
        last = std::min(last, lexer_tokens.size() - 1);
        const std::size_t stop = lexer_tokens[last].stop();
        fail("Error in parsing formula: " + formula_excerpt(text.substr(start, stop + 1 - start)));
        return false;
    }

    static void fail(std::string message) { runtime_message::get().add_msg(message); }

    // A pending reference that no second reference followed: it goes out as
    // it is, followed by the ":" range operator.
    void flush_pending() {
        tokens.push_back(std::move(*pending));
        pending.reset();
        tokens.emplace_back(opcode_t::range_op);
    }

    bool literal_error = false;

    bool run() {
        if (text.empty()) return true;
        {
            formula_lexer_t lexer(text);
            lexer.tokenize();
            lexer_tokens.swap(lexer.lexer_tokens());
        }
        for (cursor = 0; cursor < lexer_tokens.size(); ++cursor) {
            join_sheet_span();
            const lexer_token_t& lt = lexer_tokens[cursor];
            const std::size_t first_lexer_token = cursor;
            literal_error = false;
            skipped = false;
            if (is_operand_text(cursor)) {
                // Whole columns or rows: two texts around a ":", spaces aside,
                // wherever an operand begins (after "A1:" too, so that the
                // text reads alike whatever stands before it). A name that
                // "(" follows is a call, not a column.
                const std::size_t colon = skip_spaces(cursor + 1);
                const std::size_t second = skip_signs(colon + 1);
                if (second < lexer_tokens.size() && to_token_opcode(colon) == 200 && is_operand_text(second) &&
                    !opens_call(second)) {
                    const std::size_t stop = lexer_tokens[second].stop();
                    auto whole = text.substr(lt.start(), stop + 1 - lt.start());
                    if (auto t = resolver->parse_line_range(text_of(cursor), text_of(second), whole)) {
                        if (t->get_opcode() != opcode_t::error) note_prefix(lt.start(), text_of(cursor));
                        current.emplace(std::move(*t));
                        cursor = second;
                    }
                }
            }
            if (!current) {
                switch (lt.get_lexer_opcode()) {
                    case lexer_opcode_t::op:
                        if (!parse_operator()) return false;
                        break;
                    case lexer_opcode_t::sep: parse_separator(); break;
                    case lexer_opcode_t::number: current.emplace(get_lexer_token_value()); break;
                    case lexer_opcode_t::string: parse_string(); break;
                    case lexer_opcode_t::name:
                        parse_name();
                        if (current && current->get_opcode() != opcode_t::error) note_prefix(lt.start(), text_of(cursor));
                        break;
                    case lexer_opcode_t::open_string: break;
                }
            }
            if (!current) {
                if (skipped) continue;
                if (lt.get_lexer_opcode() == lexer_opcode_t::sep && is_xml_space(text[lt.start()])) continue;
                fail("Error in parsing formula: " + formula_excerpt(text_of(cursor)));
                return false;
            }
            if (current->get_opcode() == opcode_t::error && current->owned_text()) {
                // A kept reference takes the range it begins whole
                // (Sheet9!A1:B2): no part of it moves with edits.
                keep_range_end(first_lexer_token);
            } else if (current->get_opcode() == opcode_t::error && !literal_error) {
                const auto& error = std::get<formula_error>(current->get_value());
                const std::size_t stop = lexer_tokens[cursor].stop();
                const std::size_t start = lexer_tokens[first_lexer_token].start();
                fail(std::string(error.err_msg()) + ": " + formula_excerpt(text.substr(start, stop + 1 - start)));
                return false;
            }
            if (current->get_opcode() == opcode_t::reference || is_span(*current)) {
                if (pending && (is_span(*current) || !joins_pending())) {
                    // A range cannot run from one sheet to another.
                    const std::size_t stop = lexer_tokens[cursor].stop();
                    fail("Invalid reference: " + formula_excerpt(text.substr(pending_start, stop + 1 - pending_start)));
                    return false;
                }
                if (pending) range_opr();
                const std::size_t next = skip_spaces(cursor + 1);  // spaces before the ":" make nothing
                if (next < lexer_tokens.size() && to_token_opcode(next) == 200) {
                    if (!pending) {
                        pending.emplace(std::move(*current));
                        pending_start = lt.start();
                        pending_joined = false;
                    }
                    current.reset();
                    cursor = next;  // the ":" joins the next reference
                    continue;
                }
            }
            if (pending && current) {
                // Something other than a reference after "A1:".
                if (current->get_opcode() == opcode_t::number) return fail_span(pending_start, cursor);
                flush_pending();
            }
            if (current && beside_range_op(current->get_opcode())) {
                const std::size_t last = current->get_opcode() == opcode_t::range_op ? skip_spaces(cursor + 1) : cursor;
                return fail_span(lexer_tokens[previous_lexer_token()].start(), last);
            }
            tokens.push_back(std::move(pending ? *pending : *current));
            pending.reset();
            current.reset();
        }
        if (pending) flush_pending();
        if (in_array || std::any_of(parens.begin(), parens.end(), [](paren_t p) { return p != plain_paren; })) {
            throw std::runtime_error("Incomplete parentheses.");
        }
        return true;
    }
};

formula_parser::formula_parser(model_context& context, const coord_t& cell, std::string_view text)
    : formula_parser(context, cell, text, context.get_reference_mode()) {}

formula_parser::formula_parser(model_context& context, const coord_t& cell, std::string_view text, int mode)
    : impl_(std::make_unique<impl>()) {
    impl_->cell = cell;
    impl_->text = text;
    switch (mode) {
        case 1:  // a table without a document: A1
        case 3: impl_->resolver = std::make_unique<excel_a1>(impl_->cell, text, context); break;
        case 4: impl_->resolver = std::make_unique<excel_r1c1>(impl_->cell, text, context); break;
        default: throw general_error("formula parser: cell reference mode error.");
    }
}

formula_parser::~formula_parser() = default;

bool formula_parser::parse() { return impl_->run(); }

std::vector<token_t>& formula_parser::get_tokens() { return impl_->tokens; }

std::string formula_parser::quoted_sheets_text() const {
    if (impl_->cell_like_prefixes.empty()) return {};
    std::string out;
    out.reserve(impl_->text.size() + 2 * impl_->cell_like_prefixes.size());
    std::size_t copied = 0;
    for (const auto& [first, bang] : impl_->cell_like_prefixes) {
        // An unquoted sheet name holds no quote to double.
        out.append(impl_->text.substr(copied, first - copied));
        out += '\'';
        out.append(impl_->text.substr(first, bang - first));
        out += '\'';
        copied = bang;
    }
    out.append(impl_->text.substr(copied));
    return out;
}

const std::vector<token_t>& formula_parser::get_tokens() const { return impl_->tokens; }

}  // namespace kiv::mta::formula
