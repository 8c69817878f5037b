// The value operators: arithmetic, comparison and text joining over operand
// values, with the values empty cells stand for.
#include <gtest/gtest.h>

#include <charconv>
#include <stdexcept>
#include <string>
#include <vector>

#include "mta/formula/operators/value_operators.h"

namespace {

using namespace kiv::mta::formula;
using kiv::mta::defined_name_key;
using kiv::mta::tabledef_ref;
using code = err::formula_error_enum;
using datetime_t = kiv::datetime_base_t<1900, true>;
using op_fn = token_value_t (*)(const token_value_t&, const token_value_t&);

token_value_t num(double v) { return token_value_t{std::in_place_index<0>, v}; }
token_value_t tf(bool v) { return token_value_t{std::in_place_index<1>, v}; }
// The value holds a view, not a copy, so the characters must outlive it; the literals used in the
// cases do.
token_value_t txt(std::string_view v) { return token_value_t{std::in_place_index<2>, v}; }
token_value_t date(double serial) { return token_value_t{std::in_place_index<3>, datetime_t(serial)}; }
// Built from a count of microseconds instead of a serial, which lets a case place two datetimes
// exactly one microsecond apart.
token_value_t micros(std::int64_t count) {
    return token_value_t{std::in_place_index<3>, datetime_t::from_micros(count)};
}
token_value_t arr(std::size_t rows, std::size_t cols) {
    matrix_t m(rows, cols, 7.0);  // elements set, so an empty result shows
    return token_value_t{std::in_place_index<10>, std::move(m)};
}
token_value_t error(code c, std::string message = {}) {
    return token_value_t{std::in_place_index<11>, formula_error(c, std::move(message))};
}
token_value_t ref() { return token_value_t{std::in_place_index<4>, kiv::ref_t{0, 1, 1, true, false, false}}; }
token_value_t range() { return token_value_t{std::in_place_index<5>, kiv::range_t{}}; }

const char* error_name(code c) {
    switch (c) {
    case code::div0: return "#DIV/0!";
    case code::value: return "#VALUE!";
    case code::num: return "#NUM!";
    case code::na: return "#N/A";
    case code::ref: return "#REF!";
    default: return "#?";
    }
}

// std::to_chars without a precision gives the shortest digits that read back as the same double,
// so 45000.5 stays "45000.5" while any rounding difference shows. It writes no terminator, hence
// the string is built from the start and end pointers.
std::string shortest(double v) {
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// A result as text: 7, TRUE, 'ab', date 45000.5, #DIV/0!, array 2x3.
std::string show(const token_value_t& v) {
    switch (v.index()) {
    case 0: return shortest(std::get<0>(v));
    case 1: return std::get<1>(v) ? "TRUE" : "FALSE";
    case 2: return "'" + std::string(std::get<2>(v)) + "'";
    case 3: return "date " + shortest(std::get<3>(v).serial());
    case 10: {
        const matrix_t& m = std::get<10>(v);
        std::string out = "array " + std::to_string(m.size().row) + "x" + std::to_string(m.size().column);
        for (std::size_t r = 0; r < m.size().row; ++r) {
            for (std::size_t c = 0; c < m.size().column; ++c) {
                // One element with content is enough to spoil the text: an operator that handed
                // back its operand, filled with 7.0 by arr, would show "array 2x3 not empty" and
                // fail the case.
                if (m.get_type(r, c) != mdds::mtm::element_empty) return out + " not empty";
            }
        }
        return out;
    }
    case 11: return error_name(std::get<11>(v).get_code());
    // References, names and opcodes all show as "other", so a failure message tells their place in
    // the expression but not their kind.
    default: return "other";
    }
}

struct op_case {
    token_value_t left;
    const char* op;
    token_value_t right;
    std::string expected;
};

op_fn function_of(std::string_view op) {
    static const std::pair<std::string_view, op_fn> table[] = {
        {"+", plus_op},       {"-", sub_op},         {"*", mul_op},      {"/", div_op},
        {"^", pow_op},        {"=", equal_cmp},      {"<>", not_equal_cmp}, {"<", less_cmp},
        {"<=", less_equal_cmp}, {">", greater_cmp}, {">=", greater_equal_cmp},
    };
    for (const auto& [name, fn] : table) {
        if (name == op) return fn;
    }
    // A mistyped operator in a case raises an exception, which fails the test instead of skipping
    // the case.
    throw std::logic_error("no operator " + std::string(op));
}

void check(const std::vector<op_case>& cases) {
    // A mismatch is reported with both operands and the loop goes on, so one run lists each
    // failing case of the table.
    for (const op_case& c : cases) {
        EXPECT_EQ(show(function_of(c.op)(c.left, c.right)), c.expected)
            << show(c.left) << " " << c.op << " " << show(c.right);
    }
}

// ---------------------------------------------------------------- arithmetic

TEST(ArithmeticOperators, NumbersAndBooleans) {
    // Booleans count as 1 and 0. A result that is not finite becomes #NUM!: 1e308*10 and 10^400
    // overflow, a negative base with exponent 1/3 has no real result in pow, and 0^-1 is infinite,
    // which gives #NUM! here and not #DIV/0!.
    check({
        {num(1), "+", num(2), "3"},      {num(7), "-", num(10), "-3"},     {num(6), "*", num(7), "42"},
        {num(1), "/", num(8), "0.125"},  {num(2), "^", num(10), "1024"},   {tf(true), "+", tf(true), "2"},
        {tf(true), "*", tf(false), "0"}, {tf(true), "/", tf(true), "1"},   {num(2), "-", tf(true), "1"},
        {num(0), "^", num(0), "1"},      {num(-8), "^", num(1.0 / 3), "#NUM!"},
        {num(0), "^", num(-1), "#NUM!"}, {num(10), "^", num(400), "#NUM!"}, {num(1e308), "*", num(10), "#NUM!"},
    });
}

// The divisor is tested after it is read as a number, so FALSE, " 0 " and -0.0 all count as zero,
// as does an empty text beside another text. 0/0 must give #DIV/0! too, although the plain
// division would yield NaN and so #NUM!.
TEST(ArithmeticOperators, DivisionByZeroIsDivZeroError) {
    check({
        {num(1), "/", num(0), "#DIV/0!"},       {num(0), "/", num(0), "#DIV/0!"},
        {num(1), "/", tf(false), "#DIV/0!"},    {tf(false), "/", tf(false), "#DIV/0!"},
        {num(1), "/", num(-0.0), "#DIV/0!"},    {txt("1"), "/", txt(""), "#DIV/0!"},
        {num(5), "/", txt(" 0 "), "#DIV/0!"},   {date(45000), "/", num(0), "#DIV/0!"},
    });
}

// White space around the digits, an exponent and a leading point are accepted; a plus sign, a
// decimal comma, hex digits, a percent sign and an unfinished exponent are not. "inf" and "nan" do
// read as numbers, so they fail later, as results that are not finite: #NUM! instead of #VALUE!.
TEST(ArithmeticOperators, TextsReadAsNumbers) {
    check({
        {num(1), "+", txt("2"), "3"},         {txt("2"), "+", num(1), "3"},
        {txt(" 2 "), "*", txt("3"), "6"},     {txt("1e3"), "+", num(0), "1000"},
        {txt("\t7\n"), "+", num(0), "7"},     {txt("-.5"), "*", num(2), "-1"},
        {txt("5"), "-", num(3), "2"},         {num(3), "-", txt("5"), "-2"},
        {txt("8"), "/", num(2), "4"},         {num(2), "/", txt("8"), "0.25"},
        {txt("2"), "^", num(3), "8"},         {tf(true), "+", txt("1"), "2"},
        {txt("+1"), "+", num(0), "#VALUE!"},  {txt("1,5"), "+", num(0), "#VALUE!"},
        {txt("0x10"), "+", num(0), "#VALUE!"}, {txt("abc"), "-", num(1), "#VALUE!"},
        {txt("5%"), "+", num(0), "#VALUE!"},  {txt("1e"), "+", num(0), "#VALUE!"},
        {txt("inf"), "+", num(1), "#NUM!"},   {txt("-Infinity"), "*", num(1), "#NUM!"},
        {txt("nan"), "-", num(1), "#NUM!"},
    });
}

// The kind of the other operand matters: ""-"4" is 0-4 = -4, but ""+1 is #VALUE!. A text of two
// spaces is not empty and fails even beside a text, and "x"+"" fails because of the x.
TEST(ArithmeticOperators, EmptyTextCountsZeroOnlyBesideAnotherText) {
    check({
        {txt(""), "+", txt(""), "0"},       {txt(""), "-", txt("4"), "-4"},
        {txt("  "), "+", txt("1"), "#VALUE!"}, {txt(""), "+", num(1), "#VALUE!"},
        {num(1), "+", txt(""), "#VALUE!"},  {txt(""), "+", date(45000), "#VALUE!"},
        {txt("x"), "+", txt(""), "#VALUE!"},
    });
}

// A datetime on either side makes the result a datetime, so 3 minus the datetime with serial 2 is
// the datetime with serial 1, and two datetimes add up to one as well. A serial beyond what a
// datetime can hold, as from 45000*1e300, gives #NUM!.
TEST(ArithmeticOperators, DateTimes) {
    check({
        {date(45000.25), "+", num(1), "date 45001.25"},
        {num(1), "+", date(45000.25), "date 45001.25"},
        {date(45000.25), "+", tf(true), "date 45001.25"},
        {date(45000.25), "-", num(1), "date 44999.25"},
        {num(3), "-", date(2), "date 1"},
        {date(45000.25), "+", txt("1"), "date 45001.25"},
        {txt("1"), "+", date(45000.25), "date 45001.25"},
        {date(45000), "-", txt("abc"), "#VALUE!"},
        {date(45000), "+", txt(""), "#VALUE!"},
        {date(45000), "+", date(1), "date 45001"},
        {date(45000), "*", num(1e300), "#NUM!"},
        {date(45000), "^", num(400), "#NUM!"},
    });
}

// Compares the microsecond counts, where a small error would show. Half a day is 43200000000 of
// them. 1/86400 has no exact binary form, so the second check holds just when the sum is rounded
// to the nearest count and not cut off below 1000000.
TEST(ArithmeticOperators, DateTimePlusHalfADayIsTwelveHoursLater) {
    const auto start = std::get<datetime_t>(date(45000.25));
    const auto later = std::get<datetime_t>(plus_op(date(45000.25), num(0.5)));
    EXPECT_EQ(later.micros - start.micros, 12LL * 3600 * 1000000);
    const auto second = std::get<datetime_t>(plus_op(date(45000), num(1.0 / 86400)));
    EXPECT_EQ(second.micros - std::get<datetime_t>(date(45000)).micros, 1000000);
}

// Subtraction of two datetimes is the exception to the rule that a datetime operand gives a
// datetime: the result is a plain number. One microsecond is 1/86400000000 of a day and must not
// be lost on the way.
TEST(ArithmeticOperators, DateTimeMinusDateTimeIsNumberOfDays) {
    check({
        {date(45000.75), "-", date(44999.25), "1.5"},
        {date(44999.25), "-", date(45000.75), "-1.5"},
        {micros(1), "-", micros(0), shortest(1.0 / 86400000000)},
    });
    // counts too far apart for a 64-bit difference still give the days
    const token_value_t far = sub_op(micros(INT64_MAX), micros(INT64_MIN));
    // The index is asserted first because std::get below would throw on another kind. The counts
    // lie about 1.8e19 apart, twice what a signed 64-bit integer holds, which makes some 213.5
    // million days; a wrapped difference would be far outside the tolerance of one day.
    ASSERT_EQ(far.index(), 0u);
    EXPECT_NEAR(std::get<double>(far), 2.0 * 9.223372036854775807e18 / 86400000000, 1);
}

// With two arrays the right one sets the size, so 2x3 + 4x5 is 4x5. The other operand is not read
// as a number: "x" beside an array gives no #VALUE!.
TEST(ArithmeticOperators, ArrayGivesEmptyArrayOfItsSize) {
    check({
        {arr(2, 3), "+", num(1), "array 2x3"},      {num(1), "+", arr(2, 3), "array 2x3"},
        {arr(2, 3), "+", arr(4, 5), "array 4x5"},   {arr(2, 3), "/", txt("x"), "array 2x3"},
        {date(1), "*", arr(1, 2), "array 1x2"},     {tf(true), "^", arr(3, 1), "array 3x1"},
    });
}

TEST(ArithmeticOperators, ErrorOperandGivesThatError) {
    for (const char* op : {"+", "-", "*", "/", "^"}) {
        const op_fn fn = function_of(op);
        // The left error wins over whatever stands on the right: a text that is no number, a
        // second error, even a reference, which beside a plain value makes the operator throw. Its
        // message has to come through along with its code.
        for (const auto& other : {num(1), tf(true), txt("x"), date(1), arr(1, 1), ref(), error(code::num)}) {
            const token_value_t result = fn(error(code::na, "lookup failed"), other);
            ASSERT_EQ(show(result), "#N/A") << op << " " << show(other);
            EXPECT_EQ(std::get<formula_error>(result).err_msg(), "lookup failed");
        }
        EXPECT_EQ(show(fn(num(1), error(code::ref))), "#REF!") << op;
        EXPECT_EQ(show(fn(txt(""), error(code::value))), "#VALUE!") << op;
    }
}

// Operands that are not values end in an exception, not in an error value. They are tried on both
// sides, and beside an array too, so the array rule must not answer before the operand kinds are
// checked.
TEST(ArithmeticOperators, NonValueOperandIsRefused) {
    const std::vector<token_value_t> others = {
        ref(),
        range(),
        token_value_t{std::in_place_index<6>, kiv::range_set_t{}},
        token_value_t{std::in_place_index<7>, defined_name_key{"x", -1}},
        token_value_t{std::in_place_index<8>, tabledef_ref{}},
        token_value_t{std::in_place_index<9>, function_opcode_t{1}},
    };
    for (const char* op : {"+", "-", "*", "/", "^"}) {
        const op_fn fn = function_of(op);
        for (const auto& other : others) {
            for (const auto& value : {num(1), txt("1"), arr(1, 1)}) {
                try {
                    fn(other, value);
                    // Reached when the call returned instead of throwing; an exception that is no
                    // std::runtime_error passes the handler and fails the test as well.
                    ADD_FAILURE() << op << " index " << other.index();
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "unsupported parameter combination");
                }
                EXPECT_THROW(fn(value, other), std::runtime_error);
            }
        }
    }
}

// ---------------------------------------------------------------- comparison

TEST(ComparisonOperators, TextsCompareWithoutLetterCase) {
    // "_" before "A" fixes the direction of the folding: "_" is 0x5F, between "A" (0x41) and "a"
    // (0x61), so it sorts first when letters are compared in lower case and would sort last in
    // upper case. Folding works on whole characters, as the two forms of Ÿ show, which share no
    // UTF-8 byte.
    check({
        {txt("a"), "=", txt("A"), "TRUE"},       {txt("a"), "<>", txt("A"), "FALSE"},
        {txt("B"), "<", txt("a"), "FALSE"},      {txt("a"), "<", txt("B"), "TRUE"},
        {txt("a"), "<", txt("A"), "FALSE"},      {txt("a"), "<=", txt("A"), "TRUE"},
        {txt("Zebra"), ">", txt("apple"), "TRUE"}, {txt("_"), "<", txt("A"), "TRUE"},
        {txt("ÄÖÜ"), "=", txt("äöü"), "TRUE"},   {txt("ПРИВЕТ"), "=", txt("привет"), "TRUE"},
        {txt("ΣΟΦΊΑ"), "=", txt("σοφία"), "TRUE"}, {txt("Ÿ"), "=", txt("ÿ"), "TRUE"},
        // a byte that starts no character matches no letter
        {txt("\xC4"), "=", txt("Ä"), "FALSE"},   {txt("\xC4"), "=", txt("ä"), "FALSE"},
        {txt("\xFF"), ">", txt("\xF0\x9F\x98\x80"), "TRUE"},
    });
}

// White space is not trimmed here, unlike when a text is read as a number, and a text that is the
// beginning of another sorts before it, the empty one first.
TEST(ComparisonOperators, TextsOfOneKind) {
    check({
        {txt("abc"), "=", txt("abc"), "TRUE"}, {txt("abc"), "=", txt("abc "), "FALSE"},
        {txt(""), "=", txt(""), "TRUE"},       {txt("abc"), "<", txt("abd"), "TRUE"},
        {txt("ab"), "<", txt("abc"), "TRUE"},  {txt(""), "<", txt("a"), "TRUE"},
        {txt("abc"), ">=", txt("ABC"), "TRUE"}, {txt("abd"), ">", txt("ABC"), "TRUE"},
    });
}

// Operands of different kinds are ranked and not converted: "1" adds up as 1 in arithmetic, yet
// 1="1" and TRUE=1 are FALSE. Datetimes rank with the numbers, so even the empty text is greater
// than a datetime and FALSE is greater than 100.
TEST(ComparisonOperators, KindsRankNumbersThenTextsThenBooleans) {
    check({
        {num(5), "<", txt("a"), "TRUE"},          {txt("a"), ">", num(1000000), "TRUE"},
        {tf(true), ">", txt("zzz"), "TRUE"},      {txt("zzz"), "<", tf(false), "TRUE"},
        {tf(false), ">", num(100), "TRUE"},       {num(1), "<", tf(true), "TRUE"},
        {date(1), "<", txt(""), "TRUE"},          {tf(false), ">=", date(99999), "TRUE"},
        {num(1), "=", txt("1"), "FALSE"},         {tf(true), "=", num(1), "FALSE"},
        {num(1), "<>", txt("1"), "TRUE"},         {tf(false), "<", tf(true), "TRUE"},
        {tf(true), "=", tf(true), "TRUE"},
    });
}

// A datetime meets a number by its serial, while two datetimes must differ at a single
// microsecond. NaN is unordered, so both < and >= are FALSE for it; an operator written as the
// negation of its opposite would answer TRUE to one of them.
TEST(ComparisonOperators, NumbersAndDateTimes) {
    const double s = 45000.25;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    check({
        {date(s), "=", num(s), "TRUE"},          {num(s), "=", date(s), "TRUE"},
        {date(s), "<", num(s + 0.5), "TRUE"},    {num(s + 1), ">", date(s), "TRUE"},
        {num(s + 1), "<", date(s), "FALSE"},     {num(s - 1), "<", date(s), "TRUE"},
        {micros(10), "=", micros(11), "FALSE"},  {micros(10), "<", micros(11), "TRUE"},
        {micros(11), ">=", micros(11), "TRUE"},  {num(2), "<=", num(2), "TRUE"},
        {num(nan), "=", num(nan), "FALSE"},      {num(nan), "<>", num(nan), "TRUE"},
        {num(nan), "<", num(1), "FALSE"},        {num(nan), ">=", num(1), "FALSE"},
    });
}

// Errors are passed on and not compared, so #N/A = #N/A is #N/A and not TRUE. They also win over
// an array on either side, and over a reference under <, which would throw beside a plain value.
TEST(ComparisonOperators, ErrorOperands) {
    check({
        // two errors: the left one, in every operator
        {error(code::na), "=", error(code::na), "#N/A"},
        {error(code::na), "<>", error(code::na), "#N/A"},
        {error(code::div0), "=", error(code::num), "#DIV/0!"},
        {error(code::num), "<=", error(code::div0), "#NUM!"},
        // beside a value the error is the result
        {error(code::na), "=", num(1), "#N/A"},       {txt("x"), "<>", error(code::div0), "#DIV/0!"},
        {error(code::na), "<", num(1), "#N/A"},       {num(1), ">=", error(code::ref), "#REF!"},
        {error(code::na), ">", error(code::num), "#N/A"}, {arr(1, 2), "<", error(code::num), "#NUM!"},
        {error(code::value), "=", arr(1, 2), "#VALUE!"},
        // beside a reference too
        {error(code::na), "=", ref(), "#N/A"},        {ref(), "<>", error(code::na), "#N/A"},
        {error(code::na), "<", ref(), "#N/A"},
    });
}

// Equality with a reference has an answer, namely not equal, even for a reference beside an
// identical one; an order does not, so the four ordering operators throw.
TEST(ComparisonOperators, NonValueOperands) {
    check({
        {ref(), "=", num(1), "FALSE"},   {ref(), "<>", num(1), "TRUE"},
        {num(1), "=", range(), "FALSE"}, {arr(1, 1), "=", ref(), "FALSE"},
        {ref(), "=", ref(), "FALSE"},
    });
    for (const char* op : {"<", "<=", ">", ">="}) {
        const op_fn fn = function_of(op);
        EXPECT_THROW(fn(ref(), num(1)), std::runtime_error) << op;
        EXPECT_THROW(fn(txt("a"), range()), std::runtime_error) << op;
        try {
            // An array on the left does not hide an operand that has no value: the kinds are
            // checked before the array result is made.
            fn(arr(1, 1), token_value_t{std::in_place_index<9>, function_opcode_t{1}});
            ADD_FAILURE() << op;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "unsupported parameter combination");
        }
    }
}

// The sides are not alike. A text on the left of = or <> settles the answer by kind, FALSE or
// TRUE, while the same pair turned round, or a text left of <, gives an array. For two arrays the
// right one sets the size, as in arithmetic.
TEST(ComparisonOperators, Arrays) {
    check({
        {arr(2, 3), "=", num(1), "array 2x3"},    {arr(2, 3), "<>", num(1), "array 2x3"},
        {num(1), "<", arr(2, 3), "array 2x3"},    {arr(2, 3), ">=", txt("x"), "array 2x3"},
        {arr(2, 3), "=", txt("x"), "array 2x3"},  {arr(1, 1), "=", arr(3, 2), "array 3x2"},
        {txt("x"), "=", arr(2, 3), "FALSE"},      {txt("x"), "<>", arr(2, 3), "TRUE"},
        {txt("x"), "<", arr(2, 3), "array 2x3"},
    });
}

// ------------------------------------------------------------- text joining

TEST(ConcatOperator, JoinsTheTextsOfValues) {
    // Numbers are written with at most 15 significant digits: 0.1+0.2, which is stored as
    // 0.30000000000000004, joins as 0.3, and 123456789012345 just fits. Negative zero loses its
    // sign, and a datetime joins as its serial.
    const struct {
        token_value_t left;
        token_value_t right;
        std::string expected;
    } cases[] = {
        {txt("ab"), txt("cd"), "'abcd'"},        {num(1), txt("x"), "'1x'"},
        {txt(""), num(0.5), "'0.5'"},            {num(1.0 / 3), txt(""), "'0.333333333333333'"},
        {num(0.1 + 0.2), txt(""), "'0.3'"},      {num(1e20), txt(""), "'1E+20'"},
        {num(-0.0), txt(""), "'0'"},             {num(123456789012345), txt(""), "'123456789012345'"},
        {tf(true), num(1), "'TRUE1'"},           {tf(false), txt("!"), "'FALSE!'"},
        {date(45000.5), txt(""), "'45000.5'"},   {error(code::na), txt("x"), "#N/A"},
        {txt("x"), error(code::value), "#VALUE!"}, {arr(2, 2), txt("x"), "array 2x2"},
        {txt("x"), arr(1, 3), "array 1x3"},
    };
    for (const auto& c : cases) {
        // The joined text lives in this string and the result views it, so it has to outlast the
        // call to show; a new one per case keeps the cases apart.
        std::string storage;
        EXPECT_EQ(show(concat_op(c.left, c.right, storage)), c.expected) << show(c.left) << " & " << show(c.right);
    }
    std::string storage;
    EXPECT_THROW(concat_op(txt("x"), ref(), storage), std::runtime_error);
}

// Both operands view the string that receives the result. Clearing it before they are read would
// give an empty text, so the join must be made first. Afterwards just the result is read, since
// growing the string may leave the operand views dangling.
TEST(ConcatOperator, OperandMayViewTheStorage) {
    std::string storage = "abc";
    const token_value_t result = concat_op(txt(storage), txt(storage), storage);
    EXPECT_EQ(std::get<std::string_view>(result), "abcabc");
    // Equal addresses prove that the result views the storage itself and not a buffer of the
    // operator's own.
    EXPECT_EQ(std::get<std::string_view>(result).data(), storage.data());
}

// --------------------------------------------------------------- empty cells

TEST(EmptyCellOperand, ZeroInArithmeticEmptyTextInJoining) {
    // The helper passes the address of the other operand; a temporary such as num(5) lives until
    // the whole expression is done, so the pointer stays valid during the call.
    const auto empty_beside = [](opcode_t kind, const token_value_t& other) {
        return empty_cell_operand(kind, &other);
    };
    EXPECT_EQ(show(plus_op(empty_beside(opcode_t::add, num(5)), num(5))), "5");
    EXPECT_EQ(show(mul_op(num(3), empty_beside(opcode_t::mul, num(3)))), "0");
    EXPECT_EQ(show(div_op(num(3), empty_beside(opcode_t::div, num(3)))), "#DIV/0!");
    EXPECT_EQ(show(plus_op(empty_beside(opcode_t::add, txt("2")), txt("2"))), "2");
    EXPECT_EQ(show(sub_op(empty_beside(opcode_t::sub, txt("x")), txt("x"))), "#VALUE!");
    // An empty text beside a datetime would be #VALUE!, so this case shows that the empty cell
    // stands for the number 0 here.
    EXPECT_EQ(show(plus_op(empty_beside(opcode_t::add, date(45000)), date(45000))), "date 45000");
    // A null pointer says that the other operand is an empty cell as well.
    EXPECT_EQ(show(plus_op(empty_cell_operand(opcode_t::add, nullptr), empty_cell_operand(opcode_t::add, nullptr))),
              "0");

    std::string storage;
    EXPECT_EQ(show(concat_op(empty_beside(opcode_t::concat, txt("x")), txt("x"), storage)), "'x'");
    EXPECT_EQ(show(concat_op(num(7), empty_beside(opcode_t::concat, num(7)), storage)), "'7'");
    EXPECT_EQ(show(concat_op(empty_cell_operand(opcode_t::concat, nullptr),
                             empty_cell_operand(opcode_t::concat, nullptr), storage)),
              "''");
}

TEST(EmptyCellOperand, ComparesAsZeroEmptyTextOrFalse) {
    const auto empty_beside = [](opcode_t kind, const token_value_t& other) {
        return empty_cell_operand(kind, &other);
    };
    EXPECT_EQ(show(equal_cmp(empty_beside(opcode_t::eq, num(0)), num(0))), "TRUE");
    EXPECT_EQ(show(equal_cmp(empty_beside(opcode_t::eq, txt("")), txt(""))), "TRUE");
    EXPECT_EQ(show(equal_cmp(empty_beside(opcode_t::eq, tf(false)), tf(false))), "TRUE");
    EXPECT_EQ(show(less_cmp(empty_beside(opcode_t::lt, txt("a")), txt("a"))), "TRUE");
    // Here the empty cell is 0 on the right side, and -1 > 0 is FALSE; the next case reads it as 0
    // beside a datetime, 0 <= 1.
    EXPECT_EQ(show(greater_cmp(num(-1), empty_beside(opcode_t::gt, num(-1)))), "FALSE");
    EXPECT_EQ(show(less_equal_cmp(empty_beside(opcode_t::le, date(1)), date(1))), "TRUE");
    EXPECT_EQ(show(equal_cmp(empty_cell_operand(opcode_t::eq, nullptr), empty_cell_operand(opcode_t::eq, nullptr))),
              "TRUE");
}

}  // namespace
