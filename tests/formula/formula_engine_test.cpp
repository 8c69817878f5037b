// The formula engine: errors, tokens, the lexer, cell address text, the
// parser with its resolvers, and printing tokens back to formula text.
#include <gtest/gtest.h>

#include <array>

#include <charconv>
#include <deque>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "mta/formula/parser/cell_address.h"
#include "common/include/column_name.h"
#include "mta/formula/parser/formula_lexer.h"
#include "mta/formula/parser/formula_parser.h"
#include "mta/formula/parser/formula_printer.h"
#include "mta/formula/parser/function_names.h"
#include "table/table_fixture.h"

namespace {

using kiv::coord_t;
using kiv::max_cols;
using kiv::max_rows;
using kiv::ref_t;
using kiv::mta::Table;
using kiv::mta::tabledef_item_enum;
using kiv::mta::tabledef_ref;
using kiv::mta::formula::formula_error;
using kiv::mta::formula::formula_function;
using kiv::mta::formula::function_opcode_t;
using kiv::mta::formula::opcode_t;
using kiv::mta::formula::token_t;
using kiv::test::last_message;
namespace err = kiv::mta::formula::err;

// Reduces tokens to their opcode numbers so that a whole formula compares as one list. In the
// tables below 700 is a number, 701 a text, 704 a cell, 705 a range, 707 a structured reference,
// 708 a name, 1000 a function and -1 an error.
std::vector<int> kinds(const std::vector<token_t>& tokens) {
    std::vector<int> out;
    for (const auto& t : tokens) out.push_back(static_cast<int>(t.get_opcode()));
    return out;
}

// A document stand-in: reference mode, registered keys of other workbooks
// and the ranges of one table, Table1 (B2:D10, columns Qty and Price).
class fake_access : public kiv::mta::document_model_access {
public:
    // Mode 3 has formula text read as A1 and mode 4 as R1C1; the tests also pass other numbers to
    // see them refused.
    explicit fake_access(int mode) : mode_(mode) {}
    int get_ref_mode() const override { return mode_; }
    std::string_view get_group_name(int) const override { return {}; }
    kiv::range_set_t get_table_ref_range(const coord_t& cell, std::string_view table, tabledef_item_enum item,
                                         std::string_view first, std::string_view last) const override {
        // Keeps the last question as one string, so a test can check that the table, item, columns
        // and row all reached the document unchanged.
        asked = std::string(table) + "|" + std::to_string(static_cast<int>(item)) + "|" + std::string(first) + "|" +
                std::string(last) + "|" + std::to_string(cell.row);
        // Any other table name gets an empty set; Table1 gets B2:D10 whatever columns or item are
        // asked for.
        if (table != "Table1") return {};
        return {kiv::test::range(2, 2, 10, 4)};
    }
    void init() override {}
    bool load_all_ext_ref() override { return true; }
    // Gives each new combination of file, sheet and grid the next negative number: the first is
    // -1, the second -2. Negative ids are how a reference into another workbook is told from one
    // to a sheet.
    int add_ext_key(const std::string& file, const std::string& sheet, const std::string& grid) override {
        const std::string key = file + "|" + sheet + "|" + grid;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // A known key gets its old number back: index 0 gives -1, the number handed out when
            // it was added.
            if (keys[i] == key) return -static_cast<int>(i) - 1;
        }
        keys.push_back(key);
        // The key is already in the list, so the size is its position counted from one.
        return -static_cast<int>(keys.size());
    }
    void add_ext_ref(int, kiv::range_t) override {}
    bool contains_ext_group(const std::string&, const std::string&) const override { return false; }
    bool contains_ext_key(const std::string&, const std::string&, const std::string&) const override { return false; }
    bool contains_ext_range(const std::string&, const std::string&, const std::string&,
                            const kiv::range_t&) const override {
        return false;
    }
    bool contains_ext_ref(const std::string&, const std::string&, const std::string&, const coord_t&) const override {
        return false;
    }
    void remove_all_ext_keys() override {}

    std::vector<std::string> keys;
    // Mutable because the const query above writes to it.
    mutable std::string asked;

private:
    int mode_;
};

// ---- Errors and tokens ----

TEST(FormulaErrors, CodesValuesAndTexts) {
    formula_error none;
    EXPECT_EQ(none.get_code(), err::formula_error_enum::none);
    // A cell has no error value for "none", so even an empty error converts to ref; callers have
    // to look at the code to tell the two apart.
    EXPECT_EQ(none.get_err_value(), kiv::mta::error_value_enum::ref);
    EXPECT_EQ(none.err_msg(), "");
    EXPECT_EQ(formula_error(kiv::mta::error_value_enum::spill).get_code(), err::formula_error_enum::spill);
    EXPECT_EQ(formula_error(kiv::mta::error_value_enum::spill).err_msg(), "Spill error");
    // The values 0 to 8 are the ones that convert, as the loop below checks. 9 lies outside them
    // and gives the code none.
    EXPECT_EQ(formula_error(static_cast<kiv::mta::error_value_enum>(9)).get_code(), err::formula_error_enum::none);
    EXPECT_EQ(formula_error(err::formula_error_enum::div0).err_msg(), "Divided by zero");
    // A text passed in takes the place of the built-in one for that code.
    EXPECT_EQ(formula_error(err::formula_error_enum::div0, "mine").err_msg(), "mine");
    // These codes belong to the engine alone. They have no text, and as a cell value they fall
    // back to ref.
    for (auto code : {err::formula_error_enum::stack, err::formula_error_enum::paren}) {
        EXPECT_EQ(formula_error(code).err_msg(), "");
        EXPECT_EQ(formula_error(code).get_err_value(), kiv::mta::error_value_enum::ref);
    }
    // Goes from cell value to engine code and back for each value, so no two of them may share a
    // code.
    for (int v = 0; v <= 8; ++v) {
        const auto value = static_cast<kiv::mta::error_value_enum>(v);
        EXPECT_EQ(formula_error(value).get_err_value(), value);
    }
    // The error can be caught as a std::exception, but what() is not where its text is found;
    // err_msg() is.
    try {
        throw formula_error(err::formula_error_enum::name);
    } catch (const std::exception& e) {
        EXPECT_STRNE(e.what(), "Undefined name");
    }
}

TEST(FormulaTokens, KindConstructorRefusesOperandKinds) {
    token_t plus(opcode_t::add);
    EXPECT_EQ(plus.get_opcode(), opcode_t::add);
    // A token made from its kind alone still has a value, the number 0.
    EXPECT_EQ(std::get<double>(plus.get_value()), 0.0);
    // A name is an operand, yet its kind is accepted here. The value is then the variant's first
    // alternative and not a name key, so it has to be filled in before it is read as one.
    EXPECT_EQ(token_t(opcode_t::defined_name).get_value().index(), 0u);
    for (opcode_t kind : {opcode_t::number, opcode_t::reference, opcode_t::table_ref, opcode_t::function,
                          opcode_t::array, opcode_t::error}) {
        // These kinds mean nothing without a value, so the constructor throws. ADD_FAILURE is
        // reached only if it did not.
        try {
            token_t t(kind);
            ADD_FAILURE() << static_cast<int>(kind);
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "This opcode cannot be instantiated by this constructor");
        }
    }
    tabledef_ref ref{"Table1", "Qty", "Price", tabledef_item_enum::data};
    // The constructor takes the strings out of ref although ref is passed as an ordinary variable,
    // so ref is empty afterwards, as the second check below shows.
    token_t table(ref);
    EXPECT_EQ(table.get_opcode(), opcode_t::table_ref);
    EXPECT_TRUE(ref.table_name.empty() && ref.first_column.empty() && ref.last_column.empty());
    EXPECT_EQ(std::get<tabledef_ref>(table.get_value()).last_column, "Price");
    EXPECT_EQ(table.ext_path(), nullptr);
    // Unlike the table reference, an error is copied: the source is const and keeps its text.
    const formula_error source(err::formula_error_enum::div0, "why");
    const token_t error(source);
    EXPECT_EQ(std::get<formula_error>(error.get_value()).err_msg(), "why");
    EXPECT_EQ(source.err_msg(), "why");
}

TEST(FormulaTokens, BuiltInFunctionNumbersAndFilePrefixes) {
    // The lookup ignores letter case and gives 0 for a name it does not know. It trims nothing and
    // strips no prefix, so " SUM" and "_xlfn.SUM" are unknown to it.
    const std::pair<const char*, int> cases[] = {{"now", 321}, {"Now", 321}, {"SUM", 420}, {"ABS", 1},
                                                 {"SWITCH", 428}, {"SYD", 429}, {"XMATCH", 480}, {"ZTEST", 489},
                                                 {"TRUE", 452}, {"FALSE", 158}, {"", 0}, {"FOO", 0},
                                                 {"SUM(", 0}, {" SUM", 0}, {"_xlfn.SUM", 0}};
    for (auto [name, number] : cases) {
        EXPECT_EQ(static_cast<int>(formula_function::function_opcode(name)), number) << name;
    }
    // The lookup for file text strips the prefixes first, in any letter case and also both
    // together, and still takes a plain name. A prefix with nothing behind it gives 0.
    const std::pair<const char*, int> file_names[] = {{"_xlfn.XMATCH", 480}, {"_XLFN.xmatch", 480},
                                                      {"_xlfn._xlws.SORT", 405}, {"_xlws.SORT", 405},
                                                      {"_xlfn.", 0}, {"_xlfn.NOPE", 0}, {"SUM", 420}};
    for (auto [name, number] : file_names) {
        EXPECT_EQ(static_cast<int>(formula_function::file_function_opcode(name)), number) << name;
    }
    EXPECT_EQ(formula_function::get_function_name(function_opcode_t{428}), "SWITCH");
    EXPECT_EQ(formula_function::get_function_name(function_opcode_t{0}), "");
    // 490 lies just past ZTEST, which is 489. Numbers outside the table give an empty name, as 0
    // does.
    EXPECT_EQ(formula_function::get_function_name(function_opcode_t{490}), "");
    // Goes from the name to its number and on to the prefix that files need for it. Older
    // functions need none, and some need both parts, as FILTER does.
    auto prefix = [](const char* name) {
        return std::string(formula_function::file_prefix(formula_function::function_opcode(name)));
    };
    EXPECT_EQ(prefix("SUM"), "");
    EXPECT_EQ(prefix("IFERROR"), "");
    EXPECT_EQ(prefix("CONCAT"), "_xlfn.");
    EXPECT_EQ(prefix("STDEV.S"), "_xlfn.");
    EXPECT_EQ(prefix("AGGREGATE"), "_xlfn.");
    EXPECT_EQ(prefix("FILTER"), "_xlfn._xlws.");
    EXPECT_EQ(formula_function::file_prefix(function_opcode_t{0}), "");
}

// ---- Lexer ----

std::string lex(std::string_view text) {
    // Writes each lexer token as its kind number and its slice of the text, so "A1+B1" becomes
    // 5[A1]1[+]5[B1]. Kind 5 is a name or address, 3 a number, 4 a string, 1 an operator, 2 a
    // bracket, separator or blank, and 0 a string that is never closed.
    kiv::mta::formula::formula_lexer_t lexer(text);
    lexer.tokenize();
    std::string out;
    for (const auto& t : lexer.lexer_tokens()) {
        out += std::to_string(static_cast<int>(t.get_lexer_opcode())) + "[" + std::string(t.text_in(text)) + "]";
    }
    return out;
}

TEST(FormulaLexer, SlicesOfTheText) {
    // The slices leave out the quotes around a string but keep doubled quotes inside it, so
    // undoubling is left to the parser. A run of blanks comes out as a single one. Names are not
    // checked here: 1.2.3 and 'abc+1 are both names to the lexer.
    const std::pair<const char*, const char*> cases[] = {
        {"SUM(A1:B2, 3)", "5[SUM]2[(]5[A1]1[:]5[B2]2[,]2[ ]3[3]2[)]"},
        {"1.2.3+.5", "5[1.2.3]1[+]3[.5]"},
        {"A1  +B1", "5[A1]2[ ]1[+]5[B1]"},
        {"<=", "1[<]1[=]"},
        {"'My Sheet'!A1+Table1[[#Headers],[Col 1]]", "5['My Sheet'!A1]1[+]5[Table1[[#Headers],[Col 1]]]"},
        {"'abc+1", "5['abc+1]"},
        {"\"ab\"\"c\"&\"\"", "4[ab\"\"c]1[&]4[]"},
        {"\"abc", "0[abc]"},
        {"   ", "2[ ]"},
        {"", ""},
        // Exponents belong to their number.
        {"1.5E-3*2e10+1E+5", "3[1.5E-3]1[*]3[2e10]1[+]3[1E+5]"},
        {"1E+X", "5[1E]1[+]5[X]"},
        {".E5", "5[.E5]"},
        // Error literals are single names, in any case.
        {"IF(A1,#DIV/0!,#n/a)", "5[IF]2[(]5[A1]2[,]5[#DIV/0!]2[,]5[#n/a]2[)]"},
        {"#SPILL!&#NULL!", "5[#SPILL!]1[&]5[#NULL!]"},
        {"#N/AB", "5[#N]1[/]5[AB]"},
        // A quote inside brackets escapes the next character.
        {"Table1[Col'#1]+1", "5[Table1[Col'#1]]1[+]3[1]"},
        {"Table1[a']b]*2", "5[Table1[a']b]]1[*]3[2]"},
        {"'It''s'!A1-1", "5['It''s'!A1]1[-]3[1]"},
        {"'C:\\d\\[B.xlsx]S 1'!A1:B2", "5['C:\\d\\[B.xlsx]S 1'!A1]1[:]5[B2]"},
        {"[1]Sheet1!A1", "5[[1]Sheet1!A1]"},
        {"1:1", "3[1]1[:]3[1]"},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(lex(text), expected) << text;

    // stop() is the index of the last character and not one past it, so an empty string has a
    // stop() one below its start(). Code that takes a length from the two has to allow for that.
    const std::string_view empty = "\"\"";
    kiv::mta::formula::formula_lexer_t lexer(empty);
    lexer.tokenize();
    ASSERT_EQ(lexer.lexer_tokens().size(), 1u);
    EXPECT_EQ(lexer.lexer_tokens()[0].get_lexer_opcode(), kiv::mta::formula::lexer_opcode_t::string);
    EXPECT_EQ(lexer.lexer_tokens()[0].stop() + 1, lexer.lexer_tokens()[0].start());
}

// ---- Cell address text ----

TEST(FormulaAddress, ColumnNames) {
    // Letters count from 1 and have no zero: AA is 1*26 + 1 = 27, ZZ is 26*26 + 26 = 702, and 703
    // starts the names of three letters. Zero and negative numbers give an empty name.
    const std::pair<int, const char*> names[] = {{1, "A"},    {26, "Z"},    {27, "AA"},     {52, "AZ"}, {53, "BA"},
                                                 {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}, {0, ""},   {-3, ""}};
    for (auto [n, text] : names) EXPECT_EQ(kiv::to_column_name(n), text) << n;
    EXPECT_EQ(kiv::mta::formula::to_column_num("aa"), 27);
    // Empty text gives the number 0 and not an empty optional, so a caller that needs a real
    // column has to check for 0 as well.
    EXPECT_EQ(kiv::mta::formula::to_column_num(""), 0);
    EXPECT_FALSE(kiv::mta::formula::to_column_num("A1").has_value());
}

TEST(FormulaAddress, A1TextInStoredForm) {
    using kiv::mta::formula::a1_to_address;
    // The origin is C5, the cell the relative addresses below are seen from.
    const coord_t origin{0, 5, 3};
    // An absolute part is stored as it is, a relative one as its offset plus one, wrapped into the
    // sheet. From C5, D7 has row 7-5+1 = 3 and column 4-3+1 = 2. A1 has row 1-5+1 = -3, stored as
    // 1048573, and column 1-3+1 = -1, stored as 16383.
    const std::pair<const char*, ref_t> accepted[] = {
        {"$A$1", {0, 1, 1, true, true, true}},
        {"C5", {0, 1, 1, true, false, false}},
        {"A1", {0, 1048573, 16383, true, false, false}},
        {"a1", {0, 1048573, 16383, true, false, false}},
        {"A$1", {0, 1, 16383, true, true, false}},
        {"$A1", {0, 1048573, 1, true, false, true}},
        {"$XFD$1048576", {0, max_rows, max_cols, true, true, true}},
        {"D7", {0, 3, 2, true, false, false}},
    };
    for (const auto& [text, ref] : accepted) {
        const auto got = a1_to_address(text, origin);
        ASSERT_TRUE(got.has_value()) << text;
        EXPECT_EQ(*got, ref) << text;
        // Printing undoes the wrap, so each text comes back as it was read; only the lower-case
        // "a1" changes, to capitals.
        EXPECT_EQ(kiv::mta::formula::to_a1_text(*got, origin), text[0] == 'a' ? "A1" : text);
    }
    // Beyond the sheet: refused rather than wrapped onto another cell.
    for (const char* bad : {"A", "1", "A0", "1A", "A1B", "A1$", "$$A1", "A$$1", "A-1", "", "A99999999999", "XFE1",
                            "A1048577", "$XFE$1"}) {
        // The row in A99999999999 does not even fit a 32-bit int, so reading the digits has to
        // stop before it overflows.
        EXPECT_FALSE(a1_to_address(bad, origin).has_value()) << bad;
    }
}

TEST(FormulaAddress, R1C1Text) {
    using kiv::mta::formula::r1c1_to_address;
    const coord_t origin{0, 5, 3};
    // A plain number is absolute, a number in square brackets is an offset, and no number means
    // the origin's own row or column. R[1]C[-2] from C5 is row 6 and column 1, so A6.
    const std::pair<const char*, const char*> accepted[] = {
        {"R1C1", "$A$1"}, {"r1c1", "$A$1"}, {"R[1]C[-2]", "A6"}, {"RC", "C5"}, {"R2C", "C$2"}, {"R[-4]C[+1]", "D1"},
    };
    for (auto [text, a1] : accepted) {
        const auto got = r1c1_to_address(text, origin);
        ASSERT_TRUE(got.has_value()) << text;
        EXPECT_EQ(kiv::mta::formula::to_a1_text(*got, origin), a1) << text;
    }
    // Both parts are needed, so R1 or C3 alone is refused. R[-5]C1 would be row 0, and R1C16385 is
    // one column past the last.
    for (const char* bad : {"R1", "C3", "R[1C1", "R1C1X", "R0C1", "R[-5]C1", "R1C16385", "", "X1"}) {
        EXPECT_FALSE(r1c1_to_address(bad, origin).has_value()) << bad;
    }
}

// Areas as formulas name them: read, then written back in the same form
// ("$" marks of cells dropped); whole lines span the sheet.
TEST(FormulaAddress, AreasReadAndWrittenAsFormulasNameThem) {
    using kiv::mta::formula::a1_to_area;
    using kiv::mta::formula::to_area_text;
    struct area_case {
        const char* text;
        int r1, c1, r2, c2;
        const char* written;
    };
    // The corners are expected in order, top left first, whichever way round the text names them:
    // c3:a1 and A1:C3 are the same area.
    const area_case cases[] = {
        {"B2", 2, 2, 2, 2, "B2"},
        {"$B$2", 2, 2, 2, 2, "B2"},
        {"c3:a1", 1, 1, 3, 3, "A1:C3"},
        {"A9:XFD10", 9, 1, 10, max_cols, "A9:XFD10"},
        {"$A9:$XFD10", 9, 1, 10, max_cols, "A9:XFD10"},
        {"3:9", 3, 1, 9, max_cols, "3:9"},
        {"$9:3", 3, 1, 9, max_cols, "3:9"},
        {"1:1048576", 1, 1, max_rows, max_cols, "1:1048576"},
        {"D:B", 1, 2, max_rows, 4, "B:D"},
        {"$H:$H", 1, 8, max_rows, 8, "H:H"},
        {"A:XFD", 1, 1, max_rows, max_cols, "A:XFD"},
    };
    for (const area_case& c : cases) {
        const auto area = a1_to_area(c.text);
        ASSERT_TRUE(area.has_value()) << c.text;
        // The four numbers are compared as one array, so a failure shows all of them together.
        EXPECT_EQ((std::array{area->first.row, area->first.col, area->last.row, area->last.col}),
                  (std::array{c.r1, c.c1, c.r2, c.c2}))
            << c.text;
        EXPECT_EQ(to_area_text(*area), c.written) << c.text;
        // Reading the written form gives an equal area, so nothing of the "$" marks may remain in
        // the area itself.
        EXPECT_EQ(a1_to_area(c.written), area) << c.text;
    }
    // Both ends have to be of one kind: two cells, two columns or two rows. A lone column or row
    // is no area, while a lone cell is.
    for (const char* bad : {"", ":", "A", "3", "A1:", ":B2", "A:3", "3:A", "A1:3", "0:2", "1:1048577", "A:XFE",
                            "$$1:2", "A1:B2:C3", "Sheet1!A1", "A1 B2", "XFE1"}) {
        EXPECT_FALSE(a1_to_area(bad).has_value()) << bad;
    }
    // A range that was never set has no cells to name and gives an empty text.
    EXPECT_EQ(to_area_text(kiv::range_t{}), "");
}

// ---- Parser ----

// A workbook of five sheets; formulas are parsed on Sheet1, by default at
// row 5, column 3 (C5).
class FormulaWorkbook : public ::testing::Test {
protected:
    // Builds the sheets in a fixed order, which id() relies on: 0 is Sheet1, 1 Sheet2, 2 My Sheet,
    // 3 It's and 4 the sheet named 2019.
    void SetUp() override {
        for (const char* name : {"Sheet1", "Sheet2", "My Sheet", "It's", "2019"}) {
            auto& t = sheets.emplace_back(std::make_unique<Table>(kiv::Rect<long long>{}, max_rows, max_cols));
            t->set_name(name);
            t->Register(1, group);
        }
        access = new fake_access(3);
        // Only Sheet1 gets a document. Several tests use Sheet2 to see what happens without one.
        s1().set_doc_model_access(*access);
        kiv::add_msg("");
    }

    Table& s1() { return *sheets[0]; }
    Table& s2() { return *sheets[1]; }
    int id(int i) const { return sheets[static_cast<std::size_t>(i)]->get_table_id(); }
    coord_t at(int row = 5, int col = 3) const { return coord_t{id(0), row, col}; }

    std::vector<token_t> parse(std::string_view text, coord_t cell) {
        // The text is copied into a deque because adding at its end does not move the strings
        // already there, so the tokens of earlier parses keep valid views.
        const std::string& kept = texts.emplace_back(text);
        return s1().get_formula_model().parse_formula_expr(cell, kept, false);
    }
    std::vector<token_t> parse(std::string_view text) { return parse(text, at()); }

    // The message of a failing parse.
    std::string failure(std::string_view text) {
        // Clears the message first, so that a parse which fails without one returns an empty
        // string and not the words of an earlier failure.
        kiv::add_msg("");
        // Success is told by there being tokens, so this helper is of no use for empty or blank
        // text, which parses to none.
        if (!parse(text).empty()) return "parsed";
        return last_message();
    }

    std::string print(std::string_view text, coord_t cell) {
        // Parses and prints for the same cell, which makes the relative references come back as
        // they were typed.
        return kiv::mta::formula::print_formula(parse(text, cell), cell);
    }
    std::string print(std::string_view text) { return print(text, at()); }

    // Parses each text and checks its kinds; its printed form must parse to
    // the same kinds.
    template <typename Cases>
    void expect_kinds_and_round_trip(const Cases& cases) {
        for (const auto& [text, expected] : cases) {
            kiv::add_msg("");
            EXPECT_EQ(kinds(parse(text)), expected) << text << " / " << last_message();
            // Printing parses the text once more, so the printed form comes from tokens of its own
            // and not from the ones just compared.
            const std::string printed = print(text);
            EXPECT_EQ(kinds(parse(printed)), expected) << text << " printed " << printed;
        }
    }

    // Each test takes the next number, so its sheets are registered in a group apart from the
    // equally named sheets of other tests.
    static inline int next_group = 9100;
    int group = next_group++;
    std::vector<std::unique_ptr<Table>> sheets;
    std::deque<std::string> texts;  // the tokens' views point into these
    fake_access* access = nullptr;  // owned by Sheet1
};

TEST_F(FormulaWorkbook, KindsOfTokens) {
    // Several characters have more than one kind. A minus is 304 as a sign and 301 between
    // operands. A comma is 110 between arguments, 201 inside plain brackets and 108 inside braces.
    // A blank between two references is the intersection, 202. A bracket that is not matched, as
    // in "(1" or "1)", still parses when no call is open.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"1+2", {700, 300, 700}},
        {"A1 + B1", {704, 300, 704}},
        {"A1 B1", {704, 202, 704}},
        {"-1", {304, 700}},
        {" -1", {304, 700}},
        {"2*-1", {700, 302, 304, 700}},
        {"1<>2", {700, 401, 700}},
        {"1<=2", {700, 404, 700}},
        {"1>=2", {700, 405, 700}},
        {"A1:B2", {705}},
        {"A1:B2:C3", {705}},
        {"SUM(1,2)", {1000, 100, 700, 110, 700, 101}},
        {"(1,2)", {100, 700, 201, 700, 101}},
        {"{1,2;3,4}", {104, 700, 108, 700, 109, 700, 108, 700, 105}},
        {"SUM({1,2},3)", {1000, 100, 104, 700, 108, 700, 105, 110, 700, 101}},
        {"\"a\"&\"b\"", {701, 500, 701}},
        {"now()", {1000, 100, 101}},
        {"PI()", {1000, 100, 101}},
        {"TRUE", {1000}},
        {"(1", {100, 700}},
        {"1)", {700, 101}},
        {"   ", {}},
        {"", {}},
        // A minus after a closing bracket or a percent is the binary one.
        {"SUM(A1)-1", {1000, 100, 704, 101, 301, 700}},
        {"(1)-1", {100, 700, 101, 301, 700}},
        {"5%-1", {700, 306, 301, 700}},
        {"\"a\"&-1", {701, 500, 304, 700}},
        // Plain brackets inside a call do not end it.
        {"IF((A1>0),1,2)", {1000, 100, 100, 704, 403, 700, 101, 110, 700, 110, 700, 101}},
        {"SUM((A1,B1),2)", {1000, 100, 100, 704, 201, 704, 101, 110, 700, 101}},
        // A ":" that joins no second reference stays an operator.
        {"A1:", {704, 200}},
        {"A1:INDEX(B1:B3,1)", {704, 200, 1000, 100, 705, 110, 700, 101}},
        // The grammar of files.
        {"1.5E-3", {700}},
        {"#DIV/0!", {-1}},
        {"IFERROR(A1,#N/A)", {1000, 100, 704, 110, -1, 101}},
        {"{1,#N/A;\"x\",TRUE}", {104, 700, 108, -1, 109, 701, 108, 1000, 105}},
        {"Sheet2!$A:$C", {705}},
        {"1:1", {705}},
        {"$A:A", {705}},
        {"Table1[@Price]*2", {707, 302, 700}},
        {"[1]Sheet1!A1", {704}},
        {"_xlfn.CONCAT(A1,B1)", {1000, 100, 704, 110, 704, 101}},
    };
    // The message is cleared for each text, so the one printed on a failure belongs to that text.
    for (const auto& [text, expected] : cases) {
        kiv::add_msg("");
        EXPECT_EQ(kinds(parse(text)), expected) << text << " / " << last_message();
    }
}

TEST_F(FormulaWorkbook, NumbersAndTexts) {
    // The values are compared exactly: a parsed number has to be the same double that the compiler
    // makes of the literal.
    const std::pair<const char*, double> numbers[] = {{"1.5E-3", 0.0015}, {"2e10", 2e10}, {"1E+308", 1e308},
                                                      {".5", 0.5},        {"7.", 7.0}};
    for (auto [text, value] : numbers) EXPECT_EQ(std::get<double>(parse(text).at(0).get_value()), value) << text;
    // String values are views into the parsed text; a doubled quote stands
    // for one, in a text the token owns.
    const auto plain = parse("\"abc\"");
    // The pointer is one past the opening quote of the stored text, which proves that nothing was
    // copied. texts.back() is that text only until the next parse.
    EXPECT_EQ(std::get<std::string_view>(plain.at(0).get_value()).data(), texts.back().data() + 1);
    EXPECT_EQ(plain.at(0).owned_text(), nullptr);
    const std::pair<const char*, const char*> strings[] = {
        {"\"ab\"\"c\"", "ab\"c"}, {"\"\"\"\"", "\""}, {"\"\"\"x\"\"\"", "\"x\""}, {"\"\"", ""}};
    for (auto [text, value] : strings) {
        // The tokens are kept in a variable because a text with doubled quotes is a view into its
        // token and would be gone with it.
        const auto tokens = parse(text);
        ASSERT_EQ(kinds(tokens), std::vector<int>{701}) << text;
        EXPECT_EQ(std::get<std::string_view>(tokens[0].get_value()), value) << text;
    }
    // The owned text moves with its token.
    std::vector<token_t> moved = parse("\"a\"\"b\"&1");
    std::vector<token_t> elsewhere;
    // The value is a view into text its own token holds, and a short string is usually kept inside
    // the string object. Moving the token therefore has to point the view at the new place;
    // clearing the old vector would expose one that still looks back.
    for (auto& t : moved) elsewhere.push_back(std::move(t));
    moved.clear();
    EXPECT_EQ(std::get<std::string_view>(elsewhere.at(0).get_value()), "a\"b");
    const auto error = std::get<formula_error>(parse("#spill!").at(0).get_value());
    EXPECT_EQ(error.get_err_value(), kiv::mta::error_value_enum::spill);
}

TEST_F(FormulaWorkbook, ReferencesBelongToTheFormulasSheet) {
    auto ref_of = [this](const char* text) { return std::get<ref_t>(parse(text).at(0).get_value()); };
    EXPECT_EQ(ref_of("$A$1"), (ref_t{id(0), 1, 1, true, true, true}));
    EXPECT_EQ(ref_of("C5"), (ref_t{id(0), 1, 1, true, false, false}));
    EXPECT_EQ(ref_of("A1"), (ref_t{id(0), 1048573, 16383, true, false, false}));
    // The other sheet changes just the table id; row and column are still stored as seen from C5.
    // Row 7 is 7-5+1 = 3, and column B is 2-3+1 = 0, which wraps to 16384.
    EXPECT_EQ(ref_of("Sheet2!B7"), (ref_t{id(1), 3, 16384, true, false, false}));
    // Sheet names without letter case, quoted with doubled quotes, or empty.
    EXPECT_EQ(ref_of("sheet2!B7").table_id, id(1));
    EXPECT_EQ(ref_of("'SHEET2'!B7").table_id, id(1));
    EXPECT_EQ(ref_of("'My Sheet'!B7").table_id, id(2));
    EXPECT_EQ(ref_of("'It''s'!B7").table_id, id(3));
    EXPECT_EQ(ref_of("'2019'!B7").table_id, id(4));
    // An empty name before the "!" stands for the sheet the formula is on.
    EXPECT_EQ(ref_of("!B7").table_id, id(0));
    EXPECT_EQ(ref_of("SHEET1!B7").table_id, id(0));
    // LOG10 followed by "(" is the function; alone, the cell in column LOG.
    EXPECT_EQ(parse("LOG10(2)").at(0).get_opcode(), opcode_t::function);
    EXPECT_EQ(kiv::mta::formula::print_formula(parse("LOG10"), at()), "LOG10");
    EXPECT_EQ(parse("LOG10").at(0).get_opcode(), opcode_t::reference);
}

TEST_F(FormulaWorkbook, RangesJoinThePositionsTheirEndsDesignate) {
    auto range_of = [this](const char* text) { return std::get<kiv::range_t>(parse(text).at(0).get_value()); };
    // At C5 the stored relative row of A1 is larger than that of A10; the
    // range still runs from A1 to A10, and $A$1 keeps its anchors alone.
    const auto plain = range_of("A1:A10");
    // Seen from C5 the stored row of A1 is 1048573 and that of A10 is 6. Ordering the ends by
    // their stored numbers would turn the range round, so they are ordered by the rows they
    // designate.
    EXPECT_EQ(kiv::mta::formula::to_a1_text(plain.first, at()), "A1");
    EXPECT_EQ(kiv::mta::formula::to_a1_text(plain.last, at()), "A10");
    const auto mixed = range_of("$A$1:A10");
    EXPECT_EQ(mixed.first, (ref_t{id(0), 1, 1, true, true, true}));
    EXPECT_EQ(kiv::mta::formula::to_a1_text(mixed.last, at()), "A10");
    EXPECT_EQ(range_of("B2:A1"), range_of("A1:B2"));
    // Rows and columns are ordered apart, and each takes its "$" along: column B and row 2 are the
    // absolute ones, so the corner they meet in is $B$2.
    EXPECT_EQ(print("$B1:A$2"), "A1:$B$2");
    // A further ":" widens the range to take in the new cell: C3:A1 is A1:C3, and B5 stretches it
    // to row 5.
    EXPECT_EQ(print("C3:A1:B5"), "A1:C5");
    EXPECT_EQ(print("A1:B2:C3"), "A1:C3");
    EXPECT_EQ(print("'My Sheet'!$A$1:B2"), "'My Sheet'!$A$1:B2");
    // The second end may name the sheet again, in any letter case. With nothing before its "!" it
    // takes the sheet of the first end, here Sheet2 and not the formula's sheet.
    EXPECT_EQ(print("'My Sheet'!A1:'my sheet'!B2+Sheet2!A1:!B2"), "'My Sheet'!A1:B2+Sheet2!A1:B2");
    EXPECT_EQ(range_of("'My Sheet'!$A$1:B2").last.table_id, id(2));
}

TEST_F(FormulaWorkbook, WholeColumnsAndRows) {
    const auto cols = std::get<kiv::range_t>(parse("Sheet2!$A:$C").at(0).get_value());
    // Whole columns are an ordinary range from row 1 to the last row. The rows are absolute, so
    // the range keeps its full height from whichever cell it is seen.
    EXPECT_EQ(cols.first, (ref_t{id(1), 1, 1, true, true, true}));
    EXPECT_EQ(cols.last, (ref_t{id(1), max_rows, 3, true, true, true}));
    const auto rows = std::get<kiv::range_t>(parse("1:1").at(0).get_value());
    // The row in 1:1 has no "$" and is stored relative to C5, so it has to be turned back into a
    // position before it is compared.
    EXPECT_EQ(kiv::mta::formula::designated_row(rows.first, at()), 1);
    EXPECT_EQ(rows.first.col, 1);
    EXPECT_EQ(rows.last.col, max_cols);
    EXPECT_TRUE(rows.first.col_abs && rows.last.col_abs);
    EXPECT_EQ(print("C:A"), "A:C");
    // The mark stays with its own row when the two ends are put in order.
    EXPECT_EQ(print("$3:1"), "1:$3");
    // A sheet the workbook lacks keeps the text whole.
    EXPECT_EQ(print("SUM(Nope!A:A)"), "SUM(Nope!A:A)");
    // Not lines: a row beyond the sheet, a column beyond XFD, mixed kinds.
    EXPECT_EQ(failure("A:1"), "Error in parsing formula: :1");
    // XFE is one past the last column, so it cannot be a column and both texts are read as names,
    // with the ":" left as an operator.
    EXPECT_EQ(kinds(parse("XFE:XFE")), std::vector<int>({708, 200, 708}));
    EXPECT_EQ(failure("1:1048577"), "Error in parsing formula: 1:1048577");
}

TEST_F(FormulaWorkbook, StructuredReferences) {
    // Returns an empty reference when the parse fails, so the checks that follow report the case
    // by its text and do not read a missing token.
    auto ref_of = [this](const char* text) {
        const auto tokens = parse(text);
        EXPECT_EQ(kinds(tokens), std::vector<int>{707}) << text << " / " << last_message();
        return tokens.empty() ? tabledef_ref{} : std::get<tabledef_ref>(tokens[0].get_value());
    };
    struct case_t {
        const char* text;
        const char* first;
        const char* last;
        int item;
        int items;
    };
    // The last number is a sum of the item words in the text: 1 for #Headers, 2 for #This Row or
    // "@", 4 for #Data, 8 for #Totals and 16 for #All. [#Headers],[#Data] is thus 5, and 0 means
    // that none was written. The number before it is 2 except in the cases with #Totals and #All.
    const case_t cases[] = {
        {"Table1[Price]", "Price", "", 2, 0},
        {"Table1[@Price]", "Price", "", 2, 2},
        {"Table1[@[Unit Price]]", "Unit Price", "", 2, 2},
        {"Table1[[#Headers],[Price]]", "Price", "", 2, 1},
        {"Table1[[Price],[#Totals]]", "Price", "", 8, 8},
        {"Table1[[#All]]", "", "", 16, 16},
        {"Table1[#All]", "", "", 16, 16},
        {"Table1[[#This Row],[Qty]:[Price]]", "Qty", "Price", 2, 2},
        {"Table1[[Qty]:[Price]]", "Qty", "Price", 2, 0},
        {"Table1[[#Headers],[#Data],[Qty]]", "Qty", "", 2, 5},
        {"Table1[Col'#1]", "Col#1", "", 2, 0},
        {"Table1[Unit Price  ]", "Unit Price", "", 2, 0},
        {"Table1[]", "", "", 2, 0},
    };
    for (const auto& c : cases) {
        const auto ref = ref_of(c.text);
        EXPECT_EQ(ref.table_name, "Table1") << c.text;
        EXPECT_EQ(ref.first_column, c.first) << c.text;
        EXPECT_EQ(ref.last_column, c.last) << c.text;
        EXPECT_EQ(static_cast<int>(ref.item), c.item) << c.text;
        EXPECT_EQ(ref.items, c.items) << c.text;
    }
    // An escaped bracket does not end the reference, and the reference
    // need not end the formula.
    EXPECT_EQ(kinds(parse("SUM(Table1[Col'#1],Table1[a']b])+1")),
              std::vector<int>({1000, 100, 707, 110, 707, 101, 300, 700}));
    // The apostrophe only marks the bracket as part of the name and is not kept: a']b is the
    // column a]b.
    EXPECT_EQ(std::get<tabledef_ref>(parse("Table1[a']b]").at(0).get_value()).first_column, "a]b");
    // [Price] is refused because no table of this sheet covers C5, not because of its form. An
    // apostrophe before an ordinary letter, as in Col'x, is refused too, and so is text outside
    // the brackets.
    for (const char* bad : {"Table1[[A],[B],[C]]", "Table1[[[Price]]]", "[Price]", "Table1[Col'x]", "Table1[#Nope]",
                            "Table1[[A]x[B]]", "Table1[A]B"}) {
        EXPECT_EQ(failure(bad), std::string("Undefined name: ") + bad);
    }
}

TEST_F(FormulaWorkbook, StructuredReferencesResolveThroughTheDocument) {
    auto& context = s1().get_formula_context();
    // Parsed and then looked up for the same cell, B7. The document is told that cell, since #This
    // Row depends on its row.
    const auto tokens = parse("Table1[[#Headers],[Qty]:[Price]]", at(7, 2));
    const auto& ref = std::get<tabledef_ref>(tokens.at(0).get_value());
    const auto ranges =
        context.get_table_ref_range(at(7, 2), ref.table_name, ref.item, ref.first_column, ref.last_column);
    EXPECT_EQ(ranges, kiv::range_set_t{kiv::test::range(2, 2, 10, 4)});
    // The 2 is the reference's item field, which stays 2 with #Headers; the 7 is the row of the
    // asking cell.
    EXPECT_EQ(access->asked, "Table1|2|Qty|Price|7");
    EXPECT_TRUE(context.get_table_ref_range(at(), "Other", ref.item, "", "").empty());
    // A sheet without a document has no tables.
    EXPECT_TRUE(s2().get_formula_context().get_table_ref_range(at(), "Table1", ref.item, "", "").empty());
}

TEST_F(FormulaWorkbook, ReferencesIntoOtherWorkbooks) {
    struct case_t {
        const char* text;
        const char* path;
        const char* sheet;
    };
    const case_t cases[] = {
        {"[1]Sheet1!A1", "1", "Sheet1"},
        {"'C:\\data\\[Book1.xlsx]Sheet1'!A1", "C:\\data\\Book1.xlsx", "Sheet1"},
        {"'[Book1.xlsx]My Sheet'!$B$2", "Book1.xlsx", "My Sheet"},
        {"'/home/u/[b''s.xlsx]It''s'!A1", "/home/u/b's.xlsx", "It's"},
    };
    for (const auto& c : cases) {
        const auto tokens = parse(c.text);
        ASSERT_EQ(kinds(tokens), std::vector<int>{704}) << c.text << " / " << last_message();
        const token_t& t = tokens[0];
        ASSERT_NE(t.ext_path(), nullptr);
        // The path is the folder and the file name with the square brackets taken out, and doubled
        // quotes are undone: /home/u/[b''s.xlsx] gives /home/u/b's.xlsx. The text as written is
        // kept beside it for printing.
        EXPECT_EQ(*t.ext_path(), c.path);
        EXPECT_EQ(*t.ext_text(), c.text);
        EXPECT_EQ(*t.ext_sheet(), c.sheet);
        // The fake document numbers keys below zero, so a negative table id here shows that the
        // reference was registered with it.
        EXPECT_LT(std::get<ref_t>(t.get_value()).table_id, 0) << c.text;
    }
    // The last part, the grid, is empty because the text names just a file and a sheet.
    EXPECT_EQ(access->keys.front(), "1|Sheet1|");
    EXPECT_EQ(access->keys.size(), 4u);
    // A range keeps the strings, its text covering both ends.
    const auto range = parse("[1]Sheet1!A1:B2+1");
    ASSERT_EQ(kinds(range), std::vector<int>({705, 300, 700}));
    EXPECT_EQ(*range[0].ext_text(), "[1]Sheet1!A1:B2");
    EXPECT_EQ(*range[0].ext_sheet(), "Sheet1");
    // The key for file 1 and Sheet1 was the first one registered. Asking for it again gives the
    // same -1, and the last end of the range carries it as well.
    EXPECT_EQ(std::get<kiv::range_t>(range[0].get_value()).last.table_id, -1);
    EXPECT_EQ(*parse("[1]Sheet1!$A:$A")[0].ext_text(), "[1]Sheet1!$A:$A");
    // Without a document the reference is kept with table id 0.
    const auto& kept = texts.emplace_back("[2]Data!C3");
    // Sheet2 has no document to register the key with. Its model is called directly because the
    // helper parses on Sheet1.
    const auto orphan = s2().get_formula_model().parse_formula_expr({id(1), 1, 1}, kept, false);
    ASSERT_EQ(kinds(orphan), std::vector<int>{704});
    EXPECT_EQ(std::get<ref_t>(orphan[0].get_value()).table_id, 0);
    EXPECT_EQ(*orphan[0].ext_path(), "2");
    // A name of another workbook is kept as written, #REF! here.
    const auto name = parse("[1]!Total+1");
    ASSERT_EQ(kinds(name), std::vector<int>({-1, 300, 700}));
    // The token is an error, yet it owns the text as written, and that is what printing gives back
    // in place of #REF!.
    EXPECT_EQ(*name[0].owned_text(), "[1]!Total");
    EXPECT_EQ(print("[1]!Total+1"), "[1]!Total+1");
    // Sheet names that cannot be are refused.
    for (const char* bad : {"'C:\\x\\[B.xlsx]a/b'!A1", "'[]S'!A1", "St]1!A1", "a?b!A1", "x\\y!B2:C3"}) {
        // What matters here is that these texts are refused, so the wording of the message is left
        // open.
        EXPECT_NE(failure(bad), "parsed") << bad;
    }
}

TEST_F(FormulaWorkbook, DefinedNamesByScope) {
    // A key is a name and a scope, -1 for the whole workbook or else a sheet's table id, so both
    // Tax entries exist side by side. All three are set through Sheet1, including the one that
    // belongs to Sheet2.
    ASSERT_TRUE(s1().set_defined_name({"Tax", -1}, "Sheet2!$B$1"));
    ASSERT_TRUE(s1().set_defined_name({"Tax", id(0)}, "Sheet1!$B$2"));
    ASSERT_TRUE(s1().set_defined_name({"Local", id(1)}, "Sheet2!$B$3"));
    auto key_of = [this](const char* text) {
        const auto tokens = parse(text);
        EXPECT_EQ(kinds(tokens), std::vector<int>{708}) << text << " / " << last_message();
        return tokens.empty() ? kiv::mta::defined_name_key{} : std::get<kiv::mta::defined_name_key>(tokens[0].get_value());
    };
    // Without a sheet the formula's sheet's own name comes first.
    EXPECT_EQ(key_of("Tax").local_sheet_id, id(0));
    // The same text seen from Sheet2, which has no Tax of its own, falls back to the workbook's.
    EXPECT_EQ(std::get<kiv::mta::defined_name_key>(parse("Tax", {id(1), 1, 1}).at(0).get_value()).local_sheet_id, -1);
    EXPECT_EQ(key_of("Sheet2!Local").local_sheet_id, id(1));
    EXPECT_EQ(key_of("Sheet2!Local").name, "Local");
    // Names not defined in the scope asked for are names all the same.
    EXPECT_EQ(key_of("Local").local_sheet_id, -1);
    // A sheet written in front stays in the key even though that sheet has no such name.
    EXPECT_EQ(key_of("Sheet1!Local").local_sheet_id, id(0));
}

TEST_F(FormulaWorkbook, FailuresSayWhereAndQuoteABoundedPart) {
    // These failures give an empty token list and a message. The quoted part is cut to 64 bytes
    // and "..." added. In the last case the two bytes of the accented letter would be the 64th and
    // 65th, so the cut moves back to 63.
    const std::pair<std::string, std::string> failing[] = {
        {"1+\"abc", "Error in parsing formula: abc"},
        {"My'Sheet'!B7", "Undefined name: My'Sheet'!B7"},
        {"Sheet2!", "Undefined name: Sheet2!"},
        {"_xlfn.NOSUCH", "Undefined name: _xlfn.NOSUCH"},
        // A ":" beside a number that is no row joins nothing.
        {"A1:5+1", "Error in parsing formula: A1:5"},
        {"1.5:2", "Error in parsing formula: 1.5:2"},
        // A range runs on one sheet.
        {"A1:Sheet2!B2", "Invalid reference: A1:Sheet2!B2"},
        {"[1]S!A1:[2]S!B2", "Invalid reference: [1]S!A1:[2]S!B2"},
        {"\"" + std::string(70, 'y'), "Error in parsing formula: " + std::string(64, 'y') + "..."},
        // A cut never splits a character.
        {"\"" + std::string(63, 'z') + "\xc3\xa9" + "z", "Error in parsing formula: " + std::string(63, 'z') + "..."},
    };
    for (const auto& [text, message] : failing) EXPECT_EQ(failure(text), message) << text;
    // These texts throw instead: an open call or an open brace, and a number that has no value as
    // a double. 1E999 is too large, and a lone "." has no digits. The same limit of 64 bytes holds
    // for their text.
    const std::pair<std::string, std::string> throwing[] = {
        {"SUM(1", "Incomplete parentheses."},
        {"{1,2", "Incomplete parentheses."},
        {"IF((1),2", "Incomplete parentheses."},
        {".", "value overflow: ."},
        {"1E999", "value overflow: 1E999"},
        {std::string(400, '9'), "value overflow: " + std::string(64, '9') + "..."},
    };
    for (const auto& [text, message] : throwing) {
        try {
            parse(text);
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST_F(FormulaWorkbook, ReferenceModes) {
    // Takes the place of the access made in SetUp. Sheet1 owned that object, so the fixture's own
    // pointer is not used in the rest of this test.
    s1().set_doc_model_access(*new fake_access(4));
    EXPECT_EQ(kinds(parse("1+2")), std::vector<int>({700, 300, 700}));
    // R1C1 text: cells, ranges, sheets and functions.
    EXPECT_EQ(kinds(parse("SUM(R1C1:R[1]C[1],Sheet2!RC)")), std::vector<int>({1000, 100, 705, 110, 704, 101}));
    // From C5, R[1]C[-1] is one row down and one column left, B6, while R2C2 is absolute. Printing
    // gives A1 notation even when the text was read as R1C1.
    EXPECT_EQ(kiv::mta::formula::print_formula(parse("R[1]C[-1]+R2C2"), at()), "B6+$B$2");
    EXPECT_EQ(kinds(parse("A1")), std::vector<int>{708});  // a name in R1C1 text
    // File text is A1 whatever the mode.
    const auto& kept = texts.emplace_back("Sheet2!$A$1+B2");
    EXPECT_EQ(kinds(s1().get_formula_model().parse_a1_expr(at(), kept)), std::vector<int>({704, 300, 704}));
    // The mode is checked before the text matters: even a lone number, which holds no reference,
    // throws in these modes.
    for (int mode : {0, 2, 5}) {
        s1().set_doc_model_access(*new fake_access(mode));
        try {
            parse("1");
            ADD_FAILURE() << mode;
        } catch (const kiv::general_error& e) {
            EXPECT_STREQ(e.what(), "formula parser: cell reference mode error.");
        }
    }
}

// ---- Printing ----

TEST(FormulaPrinter, NumbersAndSheetNames) {
    using kiv::mta::formula::number_text;
    // The shorter of the plain and the exponent form is printed, so 100 stays as it is but 100000
    // becomes 1E+5. The exponent has a capital E and a sign, and no leading zero: 1.5E-7.
    const std::pair<double, const char*> numbers[] = {{0.0015, "0.0015"}, {1e20, "1E+20"}, {1.5e-7, "1.5E-7"},
                                                      {2.5, "2.5"},       {0.1, "0.1"},    {100, "100"},
                                                      {1e308, "1E+308"},  {-3, "-3"},
                                                      {7, "7"},           {100000, "1E+5"},
                                                      {120, "120"},       {0, "0"},
                                                      {999999999999999, "999999999999999"},
                                                      {-123456789012345, "-123456789012345"},
                                                      {1000000000000001, "1000000000000001"}};
    for (auto [value, text] : numbers) EXPECT_EQ(number_text(value), text) << value;
    // Whole numbers print as the shortest round-trip form has them.
    std::mt19937_64 rng(20261216);
    for (int i = 0; i < 2000; ++i) {
        const auto digits = std::uniform_int_distribution<int>(1, 16)(rng);
        long long whole = std::uniform_int_distribution<long long>(1, 9'999'999'999'999'999LL)(rng);
        // Cuts a draw of up to 16 digits down: for digits = 3, thirteen divisions by ten are made.
        // Without this nearly all the numbers would have 15 or 16 digits.
        for (int d = 16; d > digits; --d) whole /= 10;
        // Above 2^53 the conversion rounds. The expected text is made from the rounded double and
        // not from the integer, so the comparison still holds.
        const double value = (i % 2 ? -1.0 : 1.0) * static_cast<double>(whole);
        char shortest[64];
        // to_chars writes no terminating zero, so the string has to be built from the end pointer
        // it returns.
        const auto end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
        const std::string expected(shortest, end);
        if (expected.find('e') != std::string::npos) continue;  // exponent forms are spelt E+n
        EXPECT_EQ(number_text(value), expected) << value;
    }
    using kiv::mta::formula::sheet_prefix_text;
    // A name is quoted when it holds a character such as a blank or "-", starts with a digit, or
    // could be read as a cell. XFE1 lies past the last column and is no cell, so it needs no
    // quotes. Letters beyond ASCII need none either.
    const std::pair<const char*, const char*> sheets[] = {
        {"Sheet1", "Sheet1"},   {"My Sheet", "'My Sheet'"}, {"It's", "'It''s'"}, {"2019", "'2019'"},
        {"A1", "'A1'"},         {"R1C1", "'R1C1'"},         {"Data_2.x", "Data_2.x"}, {"", "''"},
        {"a-b", "'a-b'"},       {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        // Cells in either notation: R and C alone are a whole row and column.
        {"S1", "'S1'"},         {"xfd1048576", "'xfd1048576'"}, {"RC", "'RC'"}, {"R", "'R'"},
        {"c", "'c'"},           {"R2C", "'R2C'"},           {"XFE1", "XFE1"},     {"RCX", "RCX"},
    };
    for (auto [sheet, text] : sheets) EXPECT_EQ(sheet_prefix_text(sheet), text) << sheet;
}

// Formula texts of the kinds files hold, as spreadsheet programs and
// openpyxl write them, with their canonical form ("" when it is the same).
TEST_F(FormulaWorkbook, ParsePrintRoundTrip) {
    // One name in each scope: the workbook's, one of Sheet2 and one of the formula's own sheet.
    // The cases that print a name with or without its sheet depend on these three.
    ASSERT_TRUE(s1().set_defined_name({"TaxRate", -1}, "Sheet2!$B$1"));
    ASSERT_TRUE(s1().set_defined_name({"Local", id(1)}, "Sheet2!$B$3"));
    ASSERT_TRUE(s1().set_defined_name({"Mine", id(0)}, "Sheet2!$B$4"));
    // The canonical form has no blanks except as an intersection, function names in capitals with
    // the prefix files need, sheet names as the workbook spells them, and no sheet name for the
    // formula's own sheet. Text that cannot be resolved, such as Sheet9!A1:+B2, comes back just as
    // it was.
    const std::pair<const char*, const char*> cases[] = {
        {"SUM(A1:B2, 3)", "SUM(A1:B2,3)"},
        {"sum(a1:b2)", "SUM(A1:B2)"},
        {"A1 + B1 * 2", "A1+B1*2"},
        {"ROUND(A1*1.2,2)", ""},
        {"IF(A1<>\"\",A1/B1,\"-\")", ""},
        {"IF(AND(A1>=1,A1<=10),\"in\",\"out\")", ""},
        {"\"He said \"\"hi\"\"\"&A1", ""},
        {"_xlfn.XLOOKUP(A1,Sheet2!A:A,Sheet2!B:B)", ""},
        {"_xlfn._xlws.SORT(A1:A5)", ""},
        {"_xlfn.STDEV.S(A1:A3)", ""},
        {"CONCAT(A1,B1)", "_xlfn.CONCAT(A1,B1)"},
        {"IFERROR(VLOOKUP(A1,Sheet2!$A$1:$C$100,3,FALSE),0)", ""},
        {"'My Sheet'!A1+Sheet2!$B$2", ""},
        {"'It''s'!A1", ""},
        {"'2019'!B2", ""},
        {"sheet2!A1", "Sheet2!A1"},
        {"'Sheet2'!A1", "Sheet2!A1"},
        {"Sheet1!A1", "A1"},
        {"Sheet2!$A:$C", ""},
        {"SUM(1:1)", ""},
        {"SUM($1:$3)", ""},
        {"COUNTA(A:A)", ""},
        {"Table1[Price]", ""},
        {"SUM(Table1[Unit Price])", ""},
        {"Table1[@Price]", "Table1[[#This Row],[Price]]"},
        {"Table1[[#This Row],[Price]]", ""},
        {"Table1[[#Headers],[Price]]", ""},
        {"Table1[[#All]]", "Table1[#All]"},
        {"Table1[[Qty]:[Price]]", ""},
        {"Table1[Col'#1]", ""},
        {"Table1[[a,b]]", ""},
        {"[1]Sheet1!A1", ""},
        {"[1]Sheet1!A1:B2", ""},
        {"'[1]My Sheet'!$C$3", ""},
        {"'C:\\data\\[Book1.xlsx]Sheet1'!A1", ""},
        // Another workbook's lines without a sheet name.
        {"A1+[1]!A:A", ""},
        {"'[1]'!$B:$C", "[1]!$B:$C"},
        {"'C:\\d\\[B 1.xlsx]'!2:3", ""},
        {"#DIV/0!", ""},
        {"IFERROR(A1,#N/A)", ""},
        {"#ref!+1", "#REF!+1"},
        {"Sheet1!#REF!", "#REF!"},
        {"1.5E-3", "0.0015"},
        {"1E+20", ""},
        {"1e-7", "1E-7"},
        {"2.50", "2.5"},
        {"0.1+0.2", ""},
        {"{1,2;3,4}", ""},
        {"{\"a\",TRUE;-1,#N/A}", ""},
        {"SUM({1,2},3)", ""},
        {"50%", ""},
        {"A1*10%", ""},
        {"-A1", ""},
        {"+A1", "A1"},
        {"--A1", ""},
        {"-(-1)", ""},
        {"2^-1", ""},
        {"(A1:B2 B1:C3)", ""},
        {"SUM((A1,B1),2)", ""},
        {"SUM(A1)-1", ""},
        {"A1:INDEX(B:B,2)", ""},
        {"TaxRate*2", ""},
        {"Sheet2!Local", ""},
        // A name of the formula's sheet keeps its sheet when the sheet lacks
        // it: alone it would read as the workbook's.
        {"Sheet1!Mine", "Mine"},
        {"Sheet1!Nm", ""},
        {"!Nm+1", "Sheet1!Nm+1"},
        // A plus sign after ":" changes nothing: the range's ends are the
        // texts around it.
        {"A1:+B2", "A1:B2"},
        {"SUM(T:+D)", "SUM(D:T)"},
        {"SUM(T: D)", "SUM(D:T)"},
        {"SUM(1: +3)", "SUM(1:3)"},
        {"Sheet9!A1:+B2", ""},
        {"Sheet1:'My Sheet'!#REF!", "Sheet1:#REF!"},
        // A sheet prefix after a ":" joining no references is quoted: it
        // would read as a span of sheets.
        {"TaxRate: Sheet2!A1", "TaxRate:'Sheet2'!A1"},
        {"TaxRate:+Sheet2!Local", "TaxRate:'Sheet2'!Local"},
        {"TaxRate: Sheet9!A1", "TaxRate:'Sheet9'!A1"},
        {"D:!Ra:e", "D:'Sheet1'!E:RA"},
        {"true", "TRUE"},
        {"NOW()", ""},
        {"$b7+B$7", "$B7+B$7"},
        {"'My Sheet'!$A$1:B2", ""},
        {"DATE(2024,1,31)-TODAY()", ""},
        {"TEXT(A1,\"0.00%\")", ""},
    };
    for (const auto& [text, canonical] : cases) {
        // An empty second entry stands for the text itself; the test reads its first character,
        // which is then the terminating zero.
        const std::string expected = *canonical ? canonical : text;
        kiv::add_msg("");
        const std::string printed = print(text);
        EXPECT_EQ(printed, expected) << text << " / " << last_message();
        // The canonical form must be a fixed point. Otherwise a formula would change a little each
        // time it is printed and read again.
        EXPECT_EQ(print(printed), printed) << text;
        // Equal text alone would not show that the meaning survived, so the tokens of both forms
        // are compared too.
        EXPECT_EQ(kinds(parse(printed)), kinds(parse(text))) << text;
    }
}

// ---- The grammar of files and of typed text ----

TEST_F(FormulaWorkbook, FunctionNamesNeedTheirOpeningBracket) {
    // Each of these is also the name of a function. Defined as names, they show that the opening
    // bracket decides between the two.
    for (const char* name : {"Rate", "Date", "Value", "Price", "Year"}) {
        ASSERT_TRUE(s1().set_defined_name({name, -1}, "Sheet2!$B$1")) << name;
    }
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"Rate*2", {708, 302, 700}},
        {"RATE(1,2,3)", {1000, 100, 700, 110, 700, 110, 700, 101}},
        {"Date-Year", {708, 301, 708}},
        {"VALUE(Value)+Price", {1000, 100, 708, 101, 300, 708}},
        // TRUE and FALSE stay what they are with "()".
        {"TRUE", {1000}},
        {"false", {1000}},
        {"IF(A1,TRUE,FALSE())", {1000, 100, 704, 110, 1000, 110, 1000, 100, 101, 101}},
    };
    expect_kinds_and_round_trip(cases);
    EXPECT_EQ(print("VALUE(Value)+Price"), "VALUE(Value)+Price");
    // Without brackets the two constants are still function tokens, with the same numbers as in
    // the function table.
    EXPECT_EQ(static_cast<int>(std::get<function_opcode_t>(parse("true").at(0).get_value())), 452);
    EXPECT_EQ(static_cast<int>(std::get<function_opcode_t>(parse("FALSE").at(0).get_value())), 158);
    // Without such a name, and with white space before the bracket.
    // NPV alone is a name the workbook lacks.
    EXPECT_EQ(kinds(parse("NPV")), std::vector<int>{708});
    // A blank before the bracket takes the call away: SUM is then a name, the blank an
    // intersection, and (A1) an operand in brackets.
    EXPECT_EQ(kinds(parse("SUM (A1)")), std::vector<int>({708, 202, 100, 704, 101}));
}

TEST_F(FormulaWorkbook, PlusSignsMakeNoToken) {
    // Since a plus sign before an operand leaves no token, it is also gone from the printed form,
    // and the round trip compares the shorter text with the same kinds.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"+A1", {704}},
        {"1+ +1", {700, 300, 700}},
        {"1++1", {700, 300, 700}},
        {"-+1", {304, 700}},
        {"+-1", {304, 700}},
        {"2^+1", {700, 305, 700}},
        {"SUM(+A1,(+1))", {1000, 100, 704, 110, 100, 700, 101, 101}},
        {"A1>+1", {704, 403, 700}},
        {"{+1}", {104, 700, 105}},
        // A plus with nothing after it stays the operator.
        {"+", {300}},
        {"1+", {700, 300}},
    };
    expect_kinds_and_round_trip(cases);
    EXPECT_EQ(print("1+ +A1"), "1+A1");
    EXPECT_EQ(print("-+A1"), "-A1");
}

// What follows a ":" reads alike whatever stands before it, a reference
// or not: a row deletion that turns A1 into #REF! leaves the rest as it
// read. Two texts around a ":" are whole columns or rows wherever an operand
// begins; a name that "(" follows is a call.
TEST_F(FormulaWorkbook, TextAfterAColonReadsAlikeAfterAnyOperand) {
    // In the first tail Br and Cd are two columns and make one range. In the second C is followed
    // by a bracket and is a call, so Br is left alone and becomes a name. In the last 3:4 forms
    // the rows, which again leaves Br a name.
    const std::pair<const char*, std::vector<int>> tails[] = {
        {":Br:Cd", {200, 705}},
        {":Br :C(1)", {200, 708, 200, 1000, 100, 700, 101}},
        {": Br:+Cd*2", {200, 705, 302, 700}},
        {":Br: 3:4", {200, 708, 200, 705}},
    };
    for (const auto& [tail, expected] : tails) {
        for (const std::string head : {"A1", "#REF!", "Rate", "(1)"}) {
            // The number of tokens the head makes by itself: three for (1) and one for each of the
            // others. They are skipped so that only the tail is compared.
            const std::size_t skip = parse(head).size();
            const std::string text = head + tail;
            const std::vector<int> all = kinds(parse(text));
            // A failed parse gives no tokens, and the iterator below would then point past the
            // end; the assertion stops the test before that.
            ASSERT_GE(all.size(), skip) << text << " / " << last_message();
            EXPECT_EQ(std::vector<int>(all.begin() + static_cast<std::ptrdiff_t>(skip), all.end()), expected) << text;
            const std::string printed = print(text);
            EXPECT_EQ(kinds(parse(printed)), all) << text << " printed " << printed;
        }
    }
}

TEST_F(FormulaWorkbook, WhiteSpaceBesideBracketsIsAnIntersection) {
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"(A1:C3 B2:D4) C3", {100, 705, 202, 705, 101, 202, 704}},
        {"A1:C3 (B2:D4)", {705, 202, 100, 705, 101}},
        {"(A1) (B1)", {100, 704, 101, 202, 100, 704, 101}},
        {"SUM(A1:B2) C1", {1000, 100, 705, 101, 202, 704}},
        // Next to separators, operators and inside brackets it is nothing.
        {"SUM( A1 , B1 )", {1000, 100, 704, 110, 704, 101}},
        {"( A1 )+ ( 1 )", {100, 704, 101, 300, 100, 700, 101}},
        {"(A1) -1", {100, 704, 101, 301, 700}},
    };
    expect_kinds_and_round_trip(cases);
    EXPECT_EQ(print("(A1:C3 B2:D4) C3"), "(A1:C3 B2:D4) C3");
    // However many blanks stand between two operands, they are one intersection and print as one
    // blank.
    EXPECT_EQ(print("A1:C3  (B2:D4)"), "A1:C3 (B2:D4)");
    // "<" or ">" parted from the "=" or ">" that would join it, by blanks
    // or by plus signs, which make no token.
    const std::pair<std::string, std::string> refused[] = {
        {"A1< >B1", "Error in parsing formula: < >"},
        {"1<\t=2", "Error in parsing formula: <\t="},
        {"1>  =2", "Error in parsing formula: >  ="},
        {">+\n=(A2)", "Error in parsing formula: >+\n="},
        {"1<+>2", "Error in parsing formula: <+>"},
    };
    // The two characters are not joined across a gap into one operator. The message quotes the
    // text from the first to the second with whatever lies between, so "1<\t=2" gives the tab too.
    for (const auto& [text, message] : refused) EXPECT_EQ(failure(text), message) << text;
    EXPECT_EQ(kinds(parse("1> <2")), std::vector<int>({700, 403, 402, 700}));  // prints as "><", the same two
}

TEST_F(FormulaWorkbook, TabsAndLineBreaksAreWhiteSpace) {
    // A tab or line break counts as a blank: it is an intersection between two references and
    // nothing beside an operator or separator. A line break of two characters is still one gap.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"SUM(A1,\nB1)", {1000, 100, 704, 110, 704, 101}},
        {"A1\t+\r\nB1", {704, 300, 704}},
        {"A1\nB1", {704, 202, 704}},
        {"(A1:B2)\t\tB1", {100, 705, 101, 202, 704}},
        {"\tA1 :\nB2", {705}},
        {"IF(A1>0,\r\n  \"a\tb\",\r\n  \"c\")", {1000, 100, 704, 403, 700, 110, 701, 110, 701, 101}},
    };
    expect_kinds_and_round_trip(cases);
    EXPECT_EQ(print("A1\t+\r\nB1"), "A1+B1");
    // The line break was an intersection, so it comes back as a single blank. The line break
    // beside the plus above is simply dropped.
    EXPECT_EQ(print("A1\r\nB1"), "A1 B1");
    EXPECT_EQ(print("\"a\tb\"&\"\n\""), "\"a\tb\"&\"\n\"");  // kept inside texts
}

TEST_F(FormulaWorkbook, StructuredReferencesWithoutATableName) {
    // B2:D2 is filled first and becomes the header row of the table laid over B2:D10. C5, where
    // texts are parsed by default, lies inside it, and that is how a reference without a table
    // name finds Sales.
    ASSERT_TRUE(s1().set_string(2, 2, "Item"));
    ASSERT_TRUE(s1().set_string(2, 3, "Q1"));
    ASSERT_TRUE(s1().set_string(2, 4, "Q2"));
    ASSERT_NE(s1().get_tabledef_manager().add_tabledef(kiv::mta::tabledef_type_enum::worksheet, "Sales",
                                                       kiv::test::range(2, 2, 10, 4)),
              nullptr)
        << last_message();
    struct case_t {
        const char* text;
        const char* printed;  // "" when as written
        const char* first;
        const char* last;
        int items;
    };
    // "@" is printed as the #This Row item it stands for, and a bare column beside an item gets
    // its own brackets. Neither gains the table's name.
    const case_t cases[] = {
        {"[Q1]", "", "Q1", "", 0},
        {"[@Q1]", "[[#This Row],[Q1]]", "Q1", "", 2},
        {"[[#This Row],[Q1]]", "", "Q1", "", 2},
        {"[[#This Row],Q1]", "[[#This Row],[Q1]]", "Q1", "", 2},  // as libxlsxwriter writes it
        {"[[#Headers],[Q1]:[Q2]]", "", "Q1", "Q2", 1},
        {"[#Totals]", "", "", "", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto tokens = parse(c.text);
        ASSERT_EQ(kinds(tokens), std::vector<int>{707}) << last_message();
        const auto& ref = std::get<tabledef_ref>(tokens[0].get_value());
        EXPECT_EQ(ref.table_name, "Sales");
        // The token holds the table's real name, and this flag records that the text did not have
        // it. Printing relies on the flag to leave the name out again.
        EXPECT_TRUE(ref.implied_table);
        EXPECT_EQ(ref.first_column, c.first);
        EXPECT_EQ(ref.last_column, c.last);
        EXPECT_EQ(ref.items, c.items);
        const std::string printed = print(c.text);
        EXPECT_EQ(printed, *c.printed ? c.printed : c.text);
        const auto again = parse(printed);
        ASSERT_EQ(kinds(again), std::vector<int>{707});
        const auto& back = std::get<tabledef_ref>(again[0].get_value());
        EXPECT_EQ(back.table_name, "Sales");
        EXPECT_EQ(back.first_column, ref.first_column);
        EXPECT_EQ(back.items, ref.items);
    }
    EXPECT_EQ(print("SUBTOTAL(109,[Q1])"), "SUBTOTAL(109,[Q1])");
    // With the table's name it prints with it; the bare column form too.
    EXPECT_FALSE(std::get<tabledef_ref>(parse("Sales[Q1]").at(0).get_value()).implied_table);
    EXPECT_EQ(print("Sales[[#This Row],Q2]"), "Sales[[#This Row],[Q2]]");
    // Outside every table, or as a defined name's text, it names nothing.
    EXPECT_EQ(failure("Table1[[#This Row]x]"), "Undefined name: Table1[[#This Row]x]");
    kiv::add_msg("");
    // Row 11 is the first one below the table, which ends at row 10, so there is no table to take
    // the name from.
    EXPECT_TRUE(parse("[Q1]", at(11, 3)).empty());
    EXPECT_EQ(last_message(), "Undefined name: [Q1]");
    // A position with table id 0 belongs to no sheet, although its row and column would lie inside
    // the table.
    EXPECT_TRUE(parse("[Q1]", coord_t{0, 5, 3}).empty());
}

TEST_F(FormulaWorkbook, FunctionsTheTableLacksKeepTheirNames) {
    // A parameter such as _xlpm.x has the kind of a function, 1000, but no bracket follows it. The
    // calls nest: in the last case _xlpm.v is still known inside the SUM within LET.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"_xlfn.LET(_xlpm.x,A1,_xlpm.x+1)", {1000, 100, 1000, 110, 704, 110, 1000, 300, 700, 101}},
        {"_xlfn.LAMBDA(_xlpm.a,_xlpm.a*2)(3)", {1000, 100, 1000, 110, 1000, 302, 700, 101, 100, 700, 101}},
        {"_xll.MyAddin(A1:B2)", {1000, 100, 705, 101}},
        {"__xludf.DUMMYFUNCTION(\"x\")", {1000, 100, 701, 101}},
        {"SUM(_xlfn.NOSUCH(1),_xlfn.CONCAT(A1))", {1000, 100, 1000, 100, 700, 101, 110, 1000, 100, 704, 101, 101}},
        {"_xlfn.LET(_xlpm.v,SUM(_xlpm.v,1),_xlpm.v)", {1000, 100, 1000, 110, 1000, 100, 1000, 110, 700, 101, 110, 1000, 101}},
    };
    expect_kinds_and_round_trip(cases);
    for (const auto& [text, expected] : cases) EXPECT_EQ(print(text), text);
    // LET is in the function table; LAMBDA is not, and keeps its spelling.
    EXPECT_EQ(print("_xlfn.let(_xlpm.X,1,_xlpm.X)"), "_xlfn.LET(_xlpm.X,1,_xlpm.X)");
    const auto lambda = parse("_xlfn.lambda(_xlpm.X,_xlpm.X)");
    // The function, the opening bracket, the parameter, the comma, the parameter again and the
    // closing bracket; index 2 below is thus the first _xlpm.X.
    ASSERT_EQ(lambda.size(), 6u);
    // The number 0 says that the function table has no such entry. The name then lives in the
    // token's own text, in the letter case it was typed in.
    EXPECT_EQ(static_cast<int>(std::get<function_opcode_t>(lambda[0].get_value())), 0);
    ASSERT_NE(lambda[0].owned_text(), nullptr);
    EXPECT_EQ(*lambda[0].owned_text(), "_xlfn.lambda");
    EXPECT_EQ(*lambda[2].owned_text(), "_xlpm.X");
    // A token of another workbook owns its text as well; the missing path is what tells this one
    // apart from it.
    EXPECT_EQ(lambda[0].ext_path(), nullptr);
    EXPECT_EQ(print("_xlfn.lambda(_xlpm.X,_xlpm.X)"), "_xlfn.lambda(_xlpm.X,_xlpm.X)");
    // Parameters belong inside such a call; a prefix alone names nothing.
    for (const char* bad : {"_xlpm.x", "SUM(_xlpm.x)", "_xlfn.(1)", "_xlfn.X"}) {
        EXPECT_NE(failure(bad), "parsed") << bad;
    }
    // The missing bracket of an open call throws here as it does for other functions, and does not
    // end in a message.
    EXPECT_THROW(parse("_xlfn.LET(_xlpm.x,1"), std::runtime_error);
}

TEST_F(FormulaWorkbook, PrintingAtAnotherCellAndOfDroppedSheets) {
    // Relative references print as seen from the cell they are printed for.
    const auto tokens = parse("A1+$B$2", at());
    // A1 is stored as four rows up and two columns left of C5. From D6 the same offsets lead to
    // B2, while $B$2 stays where it is.
    EXPECT_EQ(kiv::mta::formula::print_formula(tokens, coord_t{id(0), 6, 4}), "B2+$B$2");
    // Printed for another sheet, the sheet is named.
    EXPECT_EQ(kiv::mta::formula::print_formula(tokens, coord_t{id(1), 5, 3}), "Sheet1!A1+Sheet1!$B$2");
    // A sheet that left the workbook gives #REF!.
    const auto on_2019 = parse("'2019'!A1+1");
    // The tokens were made while the sheet existed and still hold its table id. This leaves an
    // empty pointer at index 4, so id(4) cannot be called after it.
    sheets[4].reset();
    EXPECT_EQ(kiv::mta::formula::print_formula(on_2019, at()), "#REF!+1");
}

// ---- The sheet's formula context ----

TEST_F(FormulaWorkbook, ContextSeparatorsFollowTheReferenceModeAndTheSpanIsTheSheets) {
    // One reference to the context is kept while the document is exchanged under it, so the
    // answers below have to come from the mode at the time of each call.
    auto& context = s1().get_formula_context();
    for (int mode = 0; mode <= 5; ++mode) {
        s1().set_doc_model_access(*new fake_access(mode));
        // In the modes 1 to 4 the comma parts columns and arguments and the semicolon parts rows.
        // In 0 and 5 no character is a separator at all.
        const bool known = mode >= 1 && mode <= 4;
        EXPECT_EQ(context.is_matrix_col_sep(','), known) << mode;
        EXPECT_EQ(context.is_func_arg_sep(','), known) << mode;
        EXPECT_EQ(context.is_matrix_row_sep(';'), known) << mode;
        for (char c : {';', '.', ' ', '\t'}) {
            EXPECT_FALSE(context.is_matrix_col_sep(c)) << mode << c;
            EXPECT_FALSE(context.is_func_arg_sep(c)) << mode << c;
        }
        for (char c : {',', '.', ' '}) EXPECT_FALSE(context.is_matrix_row_sep(c)) << mode << c;
    }
    // The span is the context's own sheet whatever id is asked for.
    const ref_t first{id(0), 1, 1, true, false, false};
    const ref_t last{id(0), max_rows, max_cols, true, false, false};
    // 99 and the id of Sheet2 both give the full size of Sheet1, with Sheet1's own id at either
    // end. A caller that wants another sheet's span has to ask that sheet's context.
    EXPECT_EQ(context.get_table_span(99), (kiv::range_t{first, last}));
    EXPECT_EQ(context.get_table_span(id(1)), (kiv::range_t{first, last}));
}

}  // namespace
