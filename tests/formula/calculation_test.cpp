// Evaluation of formulas and calculation in dependency order, on the
// calling thread and on worker threads.
#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "formula/formula_test_util.h"
#include "mta/formula/calculation.h"
#include "mta/formula/formula_cell_queue.h"
#include "mta/formula/formula_interpreter.h"
#include "mta/table/cell/cell_view.h"

namespace {

using kiv::mta::Table;
using kiv::mta::formula::formula_cell;
using kiv::mta::formula::formula_cell_queue_t;
using kiv::mta::formula::formula_value_t;
using kiv::mta::formula::opcode_t;
using kiv::mta::formula::token_t;
using kiv::test::last_message;

// The cached value of a formula as text: 7, "ab", TRUE, #DIV/0!, an error
// with its message as #VALUE!(message), "none" without a value.
std::string value_text(const formula_cell& cell) {
    // Gives each kind of value a distinct spelling, so one string comparison checks both type and
    // content: the number 7 is 7, while the text 7 is in quotes.
    const auto& v = cell.get_formula_value();
    if (!v) return "none";
    switch (v->index()) {
        case 0: {
            char buf[32];
            // to_chars writes the shortest digits that read back as the same double, so 7.0 gives
            // 7 and 0.05 gives 0.05. 32 characters are enough for any double in that form.
            return std::string(buf, std::to_chars(buf, buf + sizeof buf, std::get<0>(*v)).ptr);
        }
        case 1: return "\"" + std::get<1>(*v) + "\"";
        case 2: return std::get<2>(*v) ? "TRUE" : "FALSE";
        case 3: return "date:" + std::to_string(std::get<3>(*v).serial());
        case 4: return "array";
        default: {
            const auto& e = std::get<5>(*v);
            const int code = static_cast<int>(e.get_code());
            // Codes 1 to 9 have a sheet text such as #DIV/0!. Any other code is written as a
            // number, so code 11 would give error11 and could not be mistaken for "none".
            std::string text = code >= 1 && code <= 9 ? kiv::mta::cell_t::get_error_string(e.get_err_value())
                                                      : "error" + std::to_string(code);
            // Messages other than the code's fixed text are shown.
            const std::string_view message = e.err_msg();
            // An error built from the code alone carries the fixed text. Comparing with it leaves
            // a plain division error as #DIV/0! and adds a message only where the evaluation
            // supplied its own.
            const kiv::mta::formula::formula_error plain(e.get_code());
            if (!message.empty() && message != plain.err_msg()) text += "(" + std::string(message) + ")";
            return text;
        }
    }
}

// A missing formula throws with its position, which fails the test there instead of letting it
// follow a null pointer.
formula_cell& formula_at(Table& t, int row, int col) {
    formula_cell* f = t.get_formula_cell__(row, col);
    if (!f) throw std::runtime_error("no formula at " + std::to_string(row) + "," + std::to_string(col));
    return *f;
}

std::string value_at(Table& t, int row, int col) { return value_text(formula_at(t, row, col)); }

// ---- Evaluation ----

struct eval_case {
    const char* formula;
    const char* expected;
};

// Inputs: A1 5, A2 "a", A3 TRUE, A4 a formula giving #DIV/0!, A5 " 7 ";
// A9 and below are empty.
class Evaluation : public ::testing::Test {
protected:
    void SetUp() override {
        sheet_ = &book_.add("Sheet1");
        ASSERT_TRUE(sheet_->set_value(1, 1, 5.0));
        ASSERT_TRUE(sheet_->set_string(2, 1, "a"));
        ASSERT_TRUE(sheet_->set_value(3, 1, true));
        // A4 has no error yet at this point. It gets one when eval calculates the whole sheet.
        ASSERT_TRUE(sheet_->set_formula(4, 1, "1/0"));
        ASSERT_TRUE(sheet_->set_string(5, 1, " 7 "));
    }

    // Puts the text into C1, replacing the formula of the previous case, and calculates
    // everything. Each way to fail returns its own string, so a table of cases shows whether a
    // formula was refused, not parsed, threw or gave a wrong value.
    std::string eval(const char* text) {
        if (!sheet_->set_formula(1, 3, text)) return "refused: " + last_message();
        if (formula_at(*sheet_, 1, 3).get_tokens().empty()) return "unparsed";
        try {
            sheet_->get_formula_model().calculate_full();
        } catch (const std::exception& e) {
            return std::string("threw: ") + e.what();
        }
        return value_at(*sheet_, 1, 3);
    }

    kiv::test::workbook_sheets book_;
    Table* sheet_ = nullptr;
};

// Powers group from the left, so 2^3^2 is 8^2 = 64, and a sign binds tighter than a power, so -2^2
// is (-2)^2 = 4. & comes after +, so 1&2+3 joins "1" and "5" to "15".
TEST_F(Evaluation, OperatorsPrecedenceAndTheirErrors) {
    // Text counts as a number if it reads as one: "1e3" does, "+1" does not. In comparisons
    // numbers come before text and text before booleans, letter case is ignored, and an error on
    // either side is the result.
    const eval_case cases[] = {
        {"1+2*3", "7"},
        {"2^3^2", "64"},
        {"-2^2", "4"},
        {"2*50%", "1"},
        {"50%", "0.5"},
        {"-50%", "-0.5"},
        {"(1+2)*3", "9"},
        {"10-4-3", "3"},
        {"2^-1", "0.5"},
        {"\"1e3\"+0", "1000"},
        {"\"+1\"+0", "#VALUE!"},
        {"\"\"+\"\"", "0"},
        {"\"\"+1", "#VALUE!"},
        {"0^0", "1"},
        {"\"inf\"+1", "#NUM!"},
        {"1/0", "#DIV/0!"},
        {"1/0+\"x\"", "#DIV/0!"},
        {"TRUE()+FALSE", "1"},
        {"1/0=1/0", "#DIV/0!"},
        {"1/0<>(0^-1)", "#DIV/0!"},
        {"\"x\"<1/0", "#DIV/0!"},
        {"5<\"a\"", "TRUE"},
        {"TRUE>\"zzz\"", "TRUE"},
        {"\"a\"=\"A\"", "TRUE"},
        {"\"B\"<\"a\"", "FALSE"},
        {"1+1=2", "TRUE"},
        {"\"a\"&1&TRUE", "\"a1TRUE\""},
        {"1&2+3", "\"15\""},
        {"{1,2}", "#VALUE!(An error ocured while interpreting constant array.)"},
    };
    for (const auto& c : cases) EXPECT_EQ(eval(c.formula), c.expected) << c.formula;
}

// A reference passes on its cell's value or error, so A4=A4 is #DIV/0! and not TRUE. An empty cell
// acts as 0 beside a number and as "" beside text, and gives 0 when it is the whole formula.
TEST_F(Evaluation, ReferencesGiveTheValuesOfTheirCells) {
    // The text " 7 " in A5 counts as 7 despite its blanks, so A5*2 is 14. A range of one cell
    // works as that cell, so A1:A1+1 is 6, while A1:A2+1 is an error.
    const eval_case cases[] = {
        {"A1+1", "6"},
        {"A1", "5"},
        {"$A$1*A1", "25"},
        {"-A1", "-5"},
        {"A1%", "0.05"},
        {"A2&\"b\"", "\"ab\""},
        {"A2", "\"a\""},
        {"A3+1", "2"},
        {"A5*2", "14"},
        {"A4+1", "#DIV/0!"},
        {"A4=A4", "#DIV/0!"},
        {"A4<>A4", "#DIV/0!"},
        {"A4=1", "#DIV/0!"},
        {"A9+1", "1"},
        {"A9&\"x\"", "\"x\""},
        {"A9=0", "TRUE"},
        {"A9=\"\"", "TRUE"},
        {"A9", "0"},
        {"-A9", "0"},
        {"A1:A2+1", "#VALUE!(unsupported parameter combination)"},
        {"A1:A1+1", "6"},
    };
    for (const auto& c : cases) EXPECT_EQ(eval(c.formula), c.expected) << c.formula;
}

// Built-in functions are not evaluated: a formula calling one has no
// result, and a result it had before (as read from a file) is dropped.
TEST_F(Evaluation, FunctionCallsHaveNoResultAndDropTheCachedOne) {
    Table& data = book_.add("Data");
    ASSERT_TRUE(data.set_value(2, 2, 4.0));
    // The call is hidden inside a name, so Total+1 shows that a function reached through a defined
    // name also leaves the formula without a result.
    ASSERT_TRUE(sheet_->set_defined_name({"Total", -1}, "SUM(Data!$B$2,1)"));
    // The calls stand alone, beside operators and behind an error. In 1/0=SUM(1) the #DIV/0! of
    // the left side does not become the result, because the call takes the result away altogether.
    const char* formulas[] = {"SUM(A1,A2)", "ROUND(A1/3,2)", "A1+SUM(A1:A3)", "SUM(1,2)",  "SUM(1,2)+10",
                              "TODAY()",    "PI()*2",        "NA()",          "NOW()",     "Total+1",
                              "TRUE(1)",    "IF(A3,1,2)",    "1/0=SUM(1)",    "_xlfn.LAMBDA(1)"};
    for (const char* text : formulas) {
        ASSERT_TRUE(sheet_->set_formula(1, 3, text)) << text;
        // 99 plays the result read from a file. If it outlived the calculation, the text would be
        // 99 instead of "none".
        ASSERT_TRUE(sheet_->manually_set_formula_value(1, 3, kiv::mta::cell_value_t{99.0}));
        EXPECT_EQ(eval(text), "none") << text;
    }
    // A function the library does not know by name has the number 0.
    ASSERT_TRUE(sheet_->set_formula(1, 3, "SUM(1)"));
    auto& tokens = formula_at(*sheet_, 1, 3).tokens__();
    ASSERT_EQ(tokens.front().get_opcode(), opcode_t::function);
    // Only the token is exchanged and the formula's text stays. The calculation is then called
    // directly, because eval would set the formula again and so undo the exchange.
    tokens.front() = token_t(kiv::mta::formula::function_opcode_t{0});
    ASSERT_TRUE(sheet_->manually_set_formula_value(1, 3, kiv::mta::cell_value_t{1.0}));
    sheet_->get_formula_model().calculate_full();
    EXPECT_EQ(value_at(*sheet_, 1, 3), "none");
    // TRUE and FALSE alone or with "()" are constants, not calls.
    EXPECT_EQ(eval("TRUE"), "TRUE");
    // A3 is TRUE, so FALSE()=A3 is FALSE. The same spelling with an argument, TRUE(1), is among
    // the calls above.
    EXPECT_EQ(eval("FALSE()=A3"), "FALSE");
}

// The references inside the arguments are still followed: an edit of an
// input marks the formula dirty, and recalculating it gives no result.
TEST_F(Evaluation, ReferencesInsideFunctionCallsAreTracked) {
    ASSERT_TRUE(sheet_->set_formula(2, 3, "ROUND(A1/3,2)+B7"));
    formula_cell& f = formula_at(*sheet_, 2, 3);
    // The list holds A1 from inside ROUND and B7 from outside it, in the order of the text. A
    // single cell is a range whose two corners are equal.
    EXPECT_EQ(kiv::test::references(f),
              (std::vector<std::string>{kiv::test::ref_text(sheet_->get_table_id(), 1, 1, 1, 1),
                                        kiv::test::ref_text(sheet_->get_table_id(), 7, 2, 7, 2)}));
    // The old result has to be there before the edit. After the edit the formula is dirty, and
    // calculating it must remove 1.67 rather than keep it.
    ASSERT_TRUE(sheet_->manually_set_formula_value(2, 3, kiv::mta::cell_value_t{1.67}));
    ASSERT_TRUE(sheet_->set_value(1, 1, 6.0));
    EXPECT_TRUE(f.is_dirty());
    sheet_->get_formula_model().calculate_dirty();
    EXPECT_EQ(value_at(*sheet_, 2, 3), "none");
}

// What no cell can hold, and the engine's own error codes, are no result.
// An empty array comes only from a file: a client cannot set one.
TEST_F(Evaluation, ARangeOrAnArrayAsTheWholeFormulaHasNoResult) {
    for (const char* text : {"A1:A2", "{}", "{}+1"}) {
        // The text goes to the formula model directly, past the table's own set_formula, because
        // that is how an empty array can get into a cell at all.
        sheet_->get_formula_model().set_formula(kiv::test::at(*sheet_, 1, 3), text);
        ASSERT_TRUE(sheet_->manually_set_formula_value(1, 3, kiv::mta::cell_value_t{3.0}));
        sheet_->get_formula_model().calculate_full();
        EXPECT_EQ(value_at(*sheet_, 1, 3), "none") << text;
    }
}

// A formula that is a defined name alone gives what the name stands for.
TEST_F(Evaluation, ANameAloneGivesTheValueItStandsFor) {
    ASSERT_TRUE(sheet_->set_defined_name({"Rate", -1}, "Sheet1!$A$1"));
    ASSERT_TRUE(sheet_->set_defined_name({"Label", -1}, "Sheet1!$A$2"));
    ASSERT_TRUE(sheet_->set_defined_name({"Half", -1}, "0.5"));
    ASSERT_TRUE(sheet_->set_defined_name({"Inputs", -1}, "Sheet1!$A$1:$A$3"));
    // A name may refer to another name: Twice is Rate*2, which is A1*2 = 10.
    ASSERT_TRUE(sheet_->set_defined_name({"Twice", -1}, "Rate*2"));
    EXPECT_EQ(eval("Rate"), "5");
    // A leading equals sign is accepted and changes nothing.
    EXPECT_EQ(eval("=Rate"), "5");
    EXPECT_EQ(eval("Label"), "\"a\"");
    EXPECT_EQ(eval("Half"), "0.5");
    EXPECT_EQ(eval("Twice"), "10");
    // The name stands for three cells, and one cell cannot hold a range, so there is no result,
    // just as for A1:A2 written out.
    EXPECT_EQ(eval("Inputs"), "none");
}

TEST_F(Evaluation, NowMarksTheCellVolatile) {
    ASSERT_TRUE(sheet_->set_formula(1, 3, "NOW()"));
    // The flag is set as soon as the formula is, without any calculation.
    EXPECT_TRUE(formula_at(*sheet_, 1, 3).is_volatile());
}

TEST_F(Evaluation, ReferencesToOtherSheetsAndDefinedNames) {
    // Adding a sheet must not move the first one, since sheet_ is still used afterwards. Data!B2
    // holds 4, so the cases give 4*5 = 20, 4+1 = 5 and 4^2 = 16.
    Table& other = book_.add("Data");
    ASSERT_TRUE(other.set_value(2, 2, 4.0));
    ASSERT_TRUE(sheet_->set_defined_name({"MyRate", -1}, "Data!$B$2"));
    EXPECT_EQ(eval("Data!B2*A1"), "20");
    EXPECT_EQ(eval("MyRate+1"), "5");
    EXPECT_EQ(eval("'Data'!$B$2^2"), "16");
}

TEST(EvaluationAlone, ATableOutsideTheRegistryReadsItsOwnCells) {
    Table t = kiv::test::make_sheet();
    ASSERT_TRUE(t.set_value(1, 1, 2.0));
    ASSERT_TRUE(t.set_formula(1, 2, "A1*3"));
    ASSERT_TRUE(t.set_formula(1, 3, "B1+1"));
    // C1 reads B1, which is itself a formula, so the order matters even without a workbook: 2*3 =
    // 6 first, then 6+1 = 7.
    t.get_formula_model().calculate_full();
    EXPECT_EQ(value_at(t, 1, 2), "6");
    EXPECT_EQ(value_at(t, 1, 3), "7");

    // A failure on a table without a name names the cell alone; an
    // evaluation outside a calculation tells it just the same.
    ASSERT_TRUE(t.set_formula(2, 2, "A1 A2"));
    // interpret evaluates this one cell on the spot, with no queue and no dependency order. It
    // still stores the error in the cell and reports the message.
    formula_at(t, 2, 2).interpret();
    EXPECT_EQ(value_at(t, 2, 2), "#VALUE!(The intersection of ranges is not supported.)");
    EXPECT_EQ(last_message(), "Formula at B2: The intersection of ranges is not supported.");
}

// Token lists that the parser does not make, as a damaged or hand-built
// formula may hold them.
TEST_F(Evaluation, TokenListsWithoutAnOperandOrACloseParen) {
    ASSERT_TRUE(sheet_->set_formula(1, 3, "(1+2)"));
    auto& tokens = formula_at(*sheet_, 1, 3).tokens__();
    // Tokens are kept in the order of the text with the parentheses included, so the last of the
    // five is the closing one that is removed next.
    ASSERT_EQ(tokens.size(), 5u);
    tokens.pop_back();  // "(", 1, "+", 2
    // 3 is also what the complete formula would give, so only "none" proves that the damaged one
    // neither kept nor produced a value.
    ASSERT_TRUE(sheet_->manually_set_formula_value(1, 3, kiv::mta::cell_value_t{3.0}));
    sheet_->get_formula_model().calculate_full();
    EXPECT_EQ(value_at(*sheet_, 1, 3), "none");  // the engine's own code 11 is no result

    // Setting a formula again builds a new token list, so the damage done above does not carry
    // over.
    ASSERT_TRUE(sheet_->set_formula(1, 3, "2*2"));
    auto& starts_with_operator = formula_at(*sheet_, 1, 3).tokens__();
    starts_with_operator.erase(starts_with_operator.begin());  // "*", 2
    sheet_->get_formula_model().calculate_full();
    // Here the error is stored as a value, unlike the missing parenthesis above. Its message
    // "#VALUE" is not the fixed text of the code, which is why it appears in brackets.
    EXPECT_EQ(value_at(*sheet_, 1, 3), "#VALUE!(#VALUE)");
}

TEST_F(Evaluation, DeepNestingEvaluatesWithoutRecursionUpToTheBound) {
    // Texts this long come from files only: ws_set_formula refuses them.
    auto eval_loaded = [this](const std::string& text) {
        // Import stores the text and parsing is a separate step, as when a file is loaded. An
        // empty token list afterwards means that the parser rejected the text.
        kiv::test::import_formula(*sheet_, 1, 3, text);
        sheet_->get_formula_model().parse_formulas__();
        if (formula_at(*sheet_, 1, 3).get_tokens().empty()) return std::string("unparsed");
        sheet_->get_formula_model().calculate_full();
        return value_at(*sheet_, 1, 3);
    };
    // A function calling itself once per parenthesis would run out of stack long before this
    // depth, so both parsing and evaluation have to keep their own stack.
    constexpr int parens = 100000;
    std::string nested = std::string(parens, '(') + "7" + std::string(parens, ')');
    EXPECT_EQ(eval_loaded(nested), "7");
    // The number of signs is even, so they cancel out and leave 3. Losing a single one would give
    // -3.
    std::string signs = std::string(1000000, '-') + "3";
    EXPECT_EQ(eval_loaded(signs), "3");

    // Past the bound: one more pending operator than allowed.
    ASSERT_TRUE(sheet_->set_formula(1, 3, "-1"));
    auto& tokens = formula_at(*sheet_, 1, 3).tokens__();
    // One token for the sign and one for the number.
    ASSERT_EQ(tokens.size(), 2u);
    std::vector<token_t> deep;
    deep.reserve(kiv::mta::formula::formula_interpreter::max_depth + 2);
    // These signs together with the one already in "-1" make max_depth + 1 pending operators,
    // exactly one more than the bound. With one fewer the formula would still be within it.
    for (std::size_t i = 0; i < kiv::mta::formula::formula_interpreter::max_depth; ++i) deep.emplace_back(opcode_t::neg);
    for (auto& token : tokens) deep.push_back(std::move(token));
    // tokens refers to the list inside the cell, so this assignment is what changes the formula.
    // The two original tokens were moved to the end, so the number stays last.
    tokens = std::move(deep);
    sheet_->get_formula_model().calculate_full();
    EXPECT_EQ(value_at(*sheet_, 1, 3), "#VALUE!(The formula is nested too deeply.)");
}

// ---- Calculation ----

class Calculation : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        sheet_ = &book_.add("Sheet1");
        // The parameter is the number of calculation threads. Every test of this fixture runs with
        // each value, so its expected results must not depend on threading.
        sheet_->get_formula_model().set_calc_threads(static_cast<std::uint64_t>(GetParam()));
    }

    kiv::test::workbook_sheets book_;
    Table* sheet_ = nullptr;
};

TEST_P(Calculation, ChainsAndFansComputeAfterTheirPrecedents) {
    Table& t = *sheet_;
    ASSERT_TRUE(t.set_value(1, 1, 1.0));
    // Column B: a chain over column A's first cell; column C: each reads B
    // of its row and the C above; column D: independent of each other.
    constexpr int rows = 2000;
    // Row r of B holds r, C sums B down to that row, which is r*(r+1)/2, and D is 2*r. Each column
    // B cell has to wait for the one above it, while the cells of D could be calculated side by
    // side.
    for (int r = 1; r <= rows; ++r) {
        ASSERT_TRUE(t.set_formula(r, 2, r == 1 ? "A1" : "B" + std::to_string(r - 1) + "+1"));
        ASSERT_TRUE(t.set_formula(r, 3, r == 1 ? "B1" : "C" + std::to_string(r - 1) + "+B" + std::to_string(r)));
        ASSERT_TRUE(t.set_formula(r, 4, "B" + std::to_string(r) + "*2"));
    }
    t.get_formula_model().calculate_full();
    // Steps of 111 sample rows 1, 112 and so on up to 1999. The last row, 2000, is missed and so
    // is checked on its own after the loop.
    for (int r = 1; r <= rows; r += 111) {
        EXPECT_EQ(value_at(t, r, 2), std::to_string(r)) << r;
        EXPECT_EQ(value_at(t, r, 3), std::to_string(r * (r + 1) / 2)) << r;
        EXPECT_EQ(value_at(t, r, 4), std::to_string(2 * r)) << r;
    }
    EXPECT_EQ(value_at(t, rows, 3), std::to_string(rows * (rows + 1) / 2));
}

TEST_P(Calculation, ACycleKeepsItsValuesAndIsNamedWhileTheRestCalculates) {
    Table& t = *sheet_;
    ASSERT_TRUE(t.set_value(1, 1, 2.0));
    ASSERT_TRUE(t.set_formula(2, 2, "C2+1"));  // B2 and C2 read each other
    ASSERT_TRUE(t.set_formula(2, 3, "B2+A1"));
    ASSERT_TRUE(t.set_formula(2, 4, "B2*10"));  // reads the cycle
    ASSERT_TRUE(t.set_formula(3, 2, "B3+1"));   // reads itself
    ASSERT_TRUE(t.set_formula(4, 2, "A1*3"));
    // 7 and 8 do not fit the formulas, since C2+1 would be 9, so finding them afterwards shows
    // that the cycle was left alone rather than calculated once.
    ASSERT_TRUE(t.manually_set_formula_value(2, 2, kiv::mta::cell_value_t{7.0}));
    ASSERT_TRUE(t.manually_set_formula_value(2, 3, kiv::mta::cell_value_t{8.0}));
    // Clears the last message, so the one checked at the end must come from this calculation.
    kiv::runtime_message::get().add_msg("");
    t.get_formula_model().calculate_full();
    EXPECT_EQ(value_at(t, 2, 2), "7");
    EXPECT_EQ(value_at(t, 2, 3), "8");
    // B3 reads only itself and never had a value, so keeping its value means still having none.
    EXPECT_EQ(value_at(t, 3, 2), "none");
    // D2 uses the value that the cycle kept, 7*10. Reading a cycle does not make a cell part of
    // it, which the flags below confirm.
    EXPECT_EQ(value_at(t, 2, 4), "70");
    EXPECT_EQ(value_at(t, 4, 2), "6");
    EXPECT_FALSE(formula_at(t, 2, 2).is_not_circular());
    EXPECT_FALSE(formula_at(t, 3, 2).is_not_circular());
    EXPECT_TRUE(formula_at(t, 2, 4).is_not_circular());
    // There are two cycles, but the last message names just the first in sheet order, B2.
    EXPECT_EQ(last_message(), "Circular reference: Sheet1!B2 and the cells of its cycle keep their values.");
}

TEST_P(Calculation, AnEditRecalculatesExactlyItsDependents) {
    Table& t = *sheet_;
    ASSERT_TRUE(t.set_value(1, 1, 1.0));
    ASSERT_TRUE(t.set_value(1, 2, 10.0));
    ASSERT_TRUE(t.set_formula(2, 1, "A1*2"));
    ASSERT_TRUE(t.set_formula(3, 1, "A2+1"));
    ASSERT_TRUE(t.set_formula(2, 2, "B1*2"));
    t.get_formula_model().calculate_full();
    // Starting point: A2 is 1*2 = 2 and A3 is 2+1 = 3.
    ASSERT_EQ(value_at(t, 3, 1), "3");
    // A stand-in result on a formula that does not depend on A1 shows
    // whether it is calculated again.
    ASSERT_TRUE(t.manually_set_formula_value(2, 2, kiv::mta::cell_value_t{-1.0}));

    ASSERT_TRUE(t.set_value(1, 1, 5.0));  // marks A2 and A3 dirty
    EXPECT_TRUE(formula_at(t, 3, 1).is_dirty());
    t.get_formula_model().calculate_dirty();
    EXPECT_EQ(value_at(t, 2, 1), "10");
    EXPECT_EQ(value_at(t, 3, 1), "11");
    EXPECT_EQ(value_at(t, 2, 2), "-1");
    EXPECT_FALSE(formula_at(t, 3, 1).is_dirty());

    ASSERT_TRUE(t.set_value(1, 1, 6.0));
    // With true as the second argument the call also calculates: A3 becomes 6*2+1 = 13 without a
    // separate calculation call.
    t.get_formula_model().set_modified_cells({kiv::test::range(1, 1, 1, 1)}, true);
    EXPECT_EQ(value_at(t, 3, 1), "13");
    EXPECT_EQ(value_at(t, 2, 2), "-1");

    // A range calculates its own formulas only.
    ASSERT_TRUE(t.set_value(1, 2, 1.0));
    const kiv::range_t b = kiv::test::range(1, 2, 9, 2);
    t.get_formula_model().calculate_range(&b);
    EXPECT_EQ(value_at(t, 2, 2), "2");
    EXPECT_EQ(value_at(t, 3, 1), "13");
}

TEST_P(Calculation, AFailingFormulaShowsValueErrorAndTheOthersAreCalculated) {
    Table& t = *sheet_;
    // Row r holds r<2, which is TRUE in row 1 and FALSE below. The tokens are number, operator,
    // number, so index 1 is the operator replaced in row 30.
    for (int r = 1; r <= 40; ++r) ASSERT_TRUE(t.set_formula(r, 1, std::to_string(r) + "<2"));
    // An operator kind no operation exists for.
    formula_at(t, 30, 1).tokens__()[1] = token_t(static_cast<opcode_t>(406));
    ASSERT_TRUE(t.set_formula(20, 2, "(A1:A3 A2:B2)"));  // an intersection
    ASSERT_TRUE(t.set_formula(21, 2, "B20+1"));          // reads a failed cell
    ASSERT_TRUE(t.set_value(1, 3, 1.0));
    ASSERT_TRUE(t.set_formula(22, 2, "C1:(1)"));  // ":" between a reference and a number
    kiv::runtime_message::get().add_msg("");
    kiv::mta::formula::calc_report_t report;
    std::vector<kiv::mta::formula::formula_cell*> cells;
    for (int r = 1; r <= 40; ++r) cells.push_back(&formula_at(t, r, 1));
    for (int r = 20; r <= 22; ++r) cells.push_back(&formula_at(t, r, 2));
    // The cells are passed directly to obtain the report, which is declared beforehand because the
    // macro puts the assignment in a block of its own.
    ASSERT_NO_THROW(report = kiv::mta::formula::calculate_cells(cells, static_cast<std::uint64_t>(GetParam())));
    EXPECT_EQ(report.evaluated, 43u);
    // 43 cells are 40 in column A and 3 in column B. The failures are A30, B20 and B22. B21 shows
    // the same error as B20 but only inherited it, so it is not counted.
    EXPECT_EQ(report.failed, 3u);
    EXPECT_EQ(value_at(t, 30, 1), "#VALUE!(The operator cannot be applied.)");
    EXPECT_EQ(value_at(t, 20, 2), "#VALUE!(The intersection of ranges is not supported.)");
    EXPECT_EQ(value_at(t, 21, 2), "#VALUE!(The intersection of ranges is not supported.)");
    EXPECT_EQ(value_at(t, 22, 2), "#VALUE!(Type mismatch, region operation cannot be performed.)");
    EXPECT_EQ(value_at(t, 1, 1), "TRUE");
    EXPECT_EQ(value_at(t, 40, 1), "FALSE");
    // A cell left pending after a failure elsewhere would keep waiting for a result, so the flag
    // is checked on the whole column.
    for (int r = 1; r <= 40; ++r) EXPECT_FALSE(formula_at(t, r, 1).is_pending()) << r;
    // The first failed cell in sheet order is named.
    EXPECT_EQ(last_message(), "Formula at Sheet1!B20: The intersection of ranges is not supported.");

    // Through the formula model as well.
    ASSERT_NO_THROW(t.get_formula_model().calculate_full());
    EXPECT_EQ(value_at(t, 30, 1), "#VALUE!(The operator cannot be applied.)");
    EXPECT_EQ(value_at(t, 39, 1), "FALSE");
}

// Runs each test of the fixture once with one thread and once with four.
INSTANTIATE_TEST_SUITE_P(Threads, Calculation, ::testing::Values(1, 4));

// ---- Queue ----

TEST(FormulaQueue, ThreadCount) {
    // The first argument is the requested number and the second the number of processors. A
    // request of 0 takes the processors but at least 2, which also covers an unknown count given
    // as 0. An explicit request wins, so 5 on 2 processors is 5.
    EXPECT_EQ(formula_cell_queue_t::thread_count(0, 8), 8u);
    EXPECT_EQ(formula_cell_queue_t::thread_count(0, 2), 2u);
    EXPECT_EQ(formula_cell_queue_t::thread_count(0, 0), 2u);
    EXPECT_EQ(formula_cell_queue_t::thread_count(0, 3), 3u);
    EXPECT_EQ(formula_cell_queue_t::thread_count(5, 2), 5u);
}

// Columns have no digit for zero, so 1 is subtracted before each step. 26 gives "Z" and ends. 27
// gives "A" with 1 left over, which puts another "A" in front: "AA".
std::string column_letters(int c) {
    std::string s;
    for (; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

// Cells of one sheet: a chain in row 1 (B1 = A1 + 1, C1 = B1 + 1, ...).
std::vector<formula_cell*> chain(Table& t, int length) {
    // A1 is 0, so the cell at index i of the returned list must calculate to i + 1. The list
    // follows the chain, each cell right after the one it reads.
    EXPECT_TRUE(t.set_value(1, 1, 0.0));
    std::vector<formula_cell*> cells;
    for (int c = 2; c <= length + 1; ++c) {
        EXPECT_TRUE(t.set_formula(1, c, column_letters(c - 1) + "1+1"));
        cells.push_back(t.get_formula_cell__(1, c));
    }
    return cells;
}

TEST(FormulaQueue, BoundedPendingResultsCollectedInListOrder) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    std::vector<formula_cell*> cells = chain(t, 5);
    // The cells are marked pending before the queue gets them, as in the other queue tests.
    for (formula_cell* c : cells) c->set_pending__();
    // The queue receives a copy of the list, so the original remains for comparing the order of
    // collection.
    formula_cell_queue_t queue(std::vector<formula_cell*>(cells), 2);
    queue.set_batch_size(1);
    std::vector<formula_cell*> collected;
    queue.set_on_collected([&](formula_cell* c) { collected.push_back(c); });
    queue.calc();
    // Results are collected in the order of the list, whichever thread finishes first.
    EXPECT_EQ(collected, cells);
    EXPECT_LE(queue.max_pending(), 2u);
    EXPECT_GE(queue.max_pending(), 1u);
    EXPECT_EQ(value_text(*cells.back()), "5");

    // An empty list must let calc return at once instead of waiting for a result that will not
    // come.
    formula_cell_queue_t empty({}, 2);
    empty.calc();
    EXPECT_EQ(empty.max_pending(), 0u);
}

TEST(FormulaQueue, CellsWaitForThePrecedentsTheyRead) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    std::vector<formula_cell*> cells = chain(t, 300);
    // Thread timing differs from run to run, so the same chain is calculated several times to give
    // a wrong order more chances to show.
    for (int round = 0; round < 5; ++round) {
        for (formula_cell* c : cells) c->set_dirty();
        for (formula_cell* c : cells) c->set_pending__();
        formula_cell_queue_t queue(std::vector<formula_cell*>(cells), 4);
        queue.set_batch_size(1);
        queue.calc();
        // 300 needs all 300 additions in order. A cell evaluated before the one it reads would
        // leave the end of the chain with another value.
        ASSERT_EQ(value_text(*cells.back()), "300");
    }
}

TEST(FormulaQueue, AFailureWithTheQueueFullDoesNotStopTheOtherCells) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Sheet1");
    std::vector<formula_cell*> cells = chain(t, 60);
    // cells[1] is C1 with the formula B1+1, and index 1 of its tokens is the plus sign. The rest
    // of the chain depends on this cell.
    cells[1]->tokens__()[1] = token_t(static_cast<opcode_t>(406));
    ASSERT_TRUE(t.set_formula(2, 1, "5"));
    cells.push_back(t.get_formula_cell__(2, 1));  // reads no failed cell
    for (formula_cell* c : cells) c->set_pending__();
    kiv::mta::formula::failure_log_t failures;
    // calc runs on another thread, so a queue that gets stuck is reported by the time limit below.
    auto run = std::async(std::launch::async, [&] {
        formula_cell_queue_t queue(std::vector<formula_cell*>(cells), 1);
        queue.set_batch_size(1);
        queue.set_failures(&failures);
        queue.calc();
    });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "calc did not return";
    // get passes on an exception thrown by calc, and from here on the cells can be read because
    // the other thread is done with them.
    ASSERT_NO_THROW(run.get());
    EXPECT_EQ(value_text(*cells[0]), "1");
    EXPECT_EQ(value_text(*cells[1]), "#VALUE!(The operator cannot be applied.)");
    // Index 59 is the last cell of the chain, as the independent A2 was appended at index 60. The
    // error has travelled through 58 cells to get there.
    EXPECT_EQ(value_text(*cells[59]), "#VALUE!(The operator cannot be applied.)");  // reads it through the chain
    EXPECT_EQ(value_text(*cells.back()), "5");
    const auto told = failures.take();
    // Only the cell where the failure began is logged. The cells that took over its error add
    // nothing, so one mistake gives one message.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].cell, cells[1]);
    for (formula_cell* c : cells) EXPECT_FALSE(c->is_pending());
}

}  // namespace
