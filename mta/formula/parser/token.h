// Formula tokens: what the parser makes of a formula text and what formula
// cells, defined names and the interpreter keep. String values and defined-
// name keys are views into the parsed text: whoever keeps the tokens keeps
// that text alive. A string with doubled quotes views a text its token owns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <mdds/multi_type_matrix.hpp>

#include "common/include/coord.h"
#include "common/include/datetime.h"
#include "mta/formula/parser/formula_error.h"
#include "mta/formula/parser/tabledef_ref.h"
#include "mta/table/utils/defined_name/defined_name_key.h"

namespace kiv::mta::formula {

// The kind of a formula token.
enum class opcode_t : std::int32_t {
    open_paren = 100,      // (
    close_paren = 101,     // )
    array_open = 104,      // { start of a constant array
    array_close = 105,     // } end of a constant array
    semicolon = 106,       // ; outside a constant array
    comma = 107,           // , as a lexer character only
    array_col_sep = 108,   // column separator inside a constant array
    array_row_sep = 109,   // row separator inside a constant array
    arg_sep = 110,         // argument separator inside a function call
    space = 111,           // space as a lexer character only
    range_op = 200,        // : not joining two references
    union_op = 201,        // , outside function calls and arrays
    intersect_op = 202,    // a space between two operands
    add = 300,
    sub = 301,
    mul = 302,
    div = 303,
    neg = 304,             // unary minus
    pow = 305,
    percent = 306,         // postfix %
    eq = 400,
    ne = 401,
    lt = 402,
    gt = 403,
    le = 404,
    ge = 405,
    concat = 500,          // &
    number = 700,
    string = 701,
    boolean = 702,
    datetime = 703,
    reference = 704,       // value: ref_t
    range = 705,           // value: range_t
    multi_range = 706,     // value: a set of ranges
    table_ref = 707,       // value: tabledef_ref
    defined_name = 708,    // value: defined_name_key
    function = 1000,       // value: function_opcode_t
    array = 1001,          // value: matrix_t
    error = -1,            // value: formula_error
};

// The number of a built-in function, 1 to 489; 0 is no function.
enum class function_opcode_t : std::int32_t {};

// An array of numbers, booleans, strings and empties.
using matrix_t = mdds::multi_type_matrix<mdds::mtm::std_string_trait>;

// A token's value; the index of each alternative is fixed.
using token_value_t = std::variant<double,                     // 0 number (700)
                                   bool,                       // 1 boolean (702)
                                   std::string_view,           // 2 string (701), a view
                                   datetime_base_t<1900, true>,  // 3 date-time (703)
                                   ref_t,                      // 4 reference (704)
                                   range_t,                    // 5 range (705)
                                   range_set_t,                // 6 set of ranges (706)
                                   defined_name_key,           // 7 defined name (708)
                                   tabledef_ref,               // 8 structured reference (707)
                                   function_opcode_t,          // 9 built-in function (1000)
                                   matrix_t,                   // 10 array (1001)
                                   formula_error>;             // 11 error (-1)

class token_t {
public:
    // An operator or separator with the value 0.0. Throws std::invalid_argument
    // "This opcode cannot be instantiated by this constructor" for the
    // operand kinds 700 to 707, 1000, 1001 and -1.
    explicit token_t(opcode_t kind);
    explicit token_t(double value) : kind_(opcode_t::number), value_(value) {}
    explicit token_t(bool value) : kind_(opcode_t::boolean), value_(value) {}
    // Keeps the view, not a copy of the characters.
    explicit token_t(std::string_view value) : kind_(opcode_t::string), value_(value) {}
    explicit token_t(const datetime_base_t<1900, true>& value) : kind_(opcode_t::datetime), value_(value) {}
    explicit token_t(const ref_t& value) : kind_(opcode_t::reference), value_(value) {}
    explicit token_t(const range_t& value) : kind_(opcode_t::range), value_(value) {}
    explicit token_t(const range_set_t& value) : kind_(opcode_t::multi_range), value_(value) {}
    explicit token_t(const defined_name_key& value) : kind_(opcode_t::defined_name), value_(value) {}
    // Moves the names out of `value`, which is left with empty names.
    explicit token_t(tabledef_ref& value);
    explicit token_t(function_opcode_t value) : kind_(opcode_t::function), value_(value) {}
    // Moves the array out of `value`.
    explicit token_t(matrix_t& value);
    explicit token_t(const formula_error& value) : kind_(opcode_t::error), value_(value) {}

    token_t(token_t&&) noexcept = default;
    token_t& operator=(token_t&&) noexcept = default;
    ~token_t();
    // A copy owning copies of the token's strings (a string value viewing
    // the owned text views the copy's); views into a formula's text still
    // view that text.
    token_t copy() const;

    opcode_t get_opcode() const { return kind_; }
    const token_value_t& get_value() const { return value_; }
    token_value_t& get_value() { return value_; }

    // For a reference into another workbook: the workbook's path, the whole
    // reference text and the sheet name; null for every other token.
    const std::string* ext_path() const { return ext_path_.get(); }
    const std::string* ext_text() const { return ext_text_.get(); }
    const std::string* ext_sheet() const { return ext_sheet_.get(); }
    void set_ext_strings(std::string path, std::string text, std::string sheet);

    // A text the token owns, kept as its second string: the name as written
    // of a function the function table lacks (and of its parameters), or a
    // string value whose doubled quotes were made single, which the value
    // views. The view stays valid while the token lives, moves included.
    const std::string* owned_text() const { return ext_text_.get(); }
    std::string_view set_owned_text(std::string text);

private:
    token_t(opcode_t kind, const token_value_t& value) : kind_(kind), value_(value) {}

    opcode_t kind_;
    token_value_t value_;
    std::unique_ptr<std::string> ext_path_;
    std::unique_ptr<std::string> ext_text_;
    std::unique_ptr<std::string> ext_sheet_;
};

// A copy of each token (token_t::copy).
std::vector<token_t> copy_tokens(const std::vector<token_t>& tokens);

// The kind of a lexer token.
enum class lexer_opcode_t : std::int32_t {
    open_string = 0,  // a string literal without its closing quote
    op = 1,           // an operator character
    sep = 2,          // a separator character
    number = 3,
    string = 4,       // a string literal (the slice excludes the quotes)
    name = 5,         // anything else: references, functions, names, words
};

// A classified slice of a formula text: offsets of its first and last
// character (inclusive; an empty slice has stop = start - 1).
class lexer_token_t {
public:
    lexer_token_t(lexer_opcode_t kind, std::uint64_t start, std::uint64_t stop)
        : kind_(kind), start_(start), stop_(stop) {}
    lexer_opcode_t get_lexer_opcode() const { return kind_; }
    std::uint64_t start() const { return start_; }
    std::uint64_t stop() const { return stop_; }
    void start(std::uint64_t value) { start_ = value; }
    void stop(std::uint64_t value) { stop_ = value; }
    // The slice of `text` the token covers.
    std::string_view text_in(std::string_view text) const { return text.substr(start_, stop_ + 1 - start_); }

private:
    lexer_opcode_t kind_;
    std::uint64_t start_;
    std::uint64_t stop_;
};

}  // namespace kiv::mta::formula
