/*
 * Checks num_fmt_t, the table that links number format codes to ids. Ids below 164 belong to
 * built-in codes and are answered by static lookups, while custom codes are stored per table and
 * numbered from 164. add() looks for a built-in code first, then for a stored one, and only then
 * takes a new id; add_from_part() skips the first step. The later tests cover how a value selects
 * one section of a code, since the kind of format depends on that section.
 */
#include "number_format/num_fmt.h"
#include "number_format/num_fmt_impl.h"

#include "common/include/errors.h"
#include "styles/styles_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using kiv::mta::num_fmt_t;
using kiv::numfmt::rule_kind_enum;

using styles_test::last_message;

// The lookup goes from text to id and needs an exact match: an empty code, an unknown code and
// "general" in lower case give -1.
TEST(NumFmtTable, BuiltinCodesMapToTheirLowestId) {
    struct Case { const char* code; int id; };
    const Case cases[] = {
        {"General", 0}, {"0", 1}, {"0.00", 2}, {"#,##0", 3}, {"m/d/yyyy", 14}, {"h:mm:ss", 21},
        {"m/d/yyyy h:mm", 22}, {"#,##0_);(#,##0)", 37},
        {R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))", 44},
        {"[h]:mm:ss", 46}, {"@", 49}, {"", -1}, {"0.000", -1}, {"general", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(num_fmt_t::get_builtin_numfmt_id(c.code), c.id) << c.code;

    // Repeated ids hold the codes of the ids they repeat.
    struct Repeat { int id; int same_as; };
    const Repeat repeats[] = {
        {23, 0}, {26, 0}, {27, 14}, {31, 14}, {32, 21}, {35, 21}, {36, 14}, {50, 14}, {58, 14}, {59, 1},
        {68, 10}, {69, 12}, {70, 13}, {71, 14}, {72, 14}, {73, 15}, {75, 17}, {76, 20}, {78, 22}, {79, 45},
        {81, 47}, {82, 0}, {163, 0},
    };
    // Comparing through the repeated id keeps the code texts out of this table.
    // BuiltinCodesMapToTheirLowestId covers the other direction, where "m/d/yyyy" gives 14 and not
    // 27 or 71.
    for (const auto& r : repeats) {
        EXPECT_EQ(num_fmt_t::get_builtin_numfmt_code(r.id), num_fmt_t::get_builtin_numfmt_code(r.same_as)) << r.id;
    }
    EXPECT_EQ(num_fmt_t::get_builtin_numfmt_code(13), "# ?\?/??");
    EXPECT_EQ(num_fmt_t::get_builtin_numfmt_code(48), "##0.0E+0");
    EXPECT_EQ(num_fmt_t::get_builtin_numfmt_code(164), "");
    EXPECT_EQ(num_fmt_t::get_builtin_numfmt_code(-1), "");
}

TEST(NumFmtTable, BuiltinSectionKinds) {
    struct Case { int id; double value; rule_kind_enum kind; };
    // The value matters because it picks the section: id 42 is a number format for 5 and -5 but
    // text for 0. NaN compares false with everything and so ends in the same section as 0 there.
    const Case cases[] = {
        {0, 1, rule_kind_enum::general},
        {14, -3, rule_kind_enum::date},
        {18, 0.5, rule_kind_enum::time},
        {22, 1, rule_kind_enum::datetime},
        {48, 1, rule_kind_enum::exponential},
        {49, 1, rule_kind_enum::text},
        {42, 5, rule_kind_enum::number},
        {42, -5, rule_kind_enum::number},
        {42, 0, rule_kind_enum::text},
        {42, NAN, rule_kind_enum::text},
        {5, NAN, rule_kind_enum::number},
        {31, 1, rule_kind_enum::date},
        {164, 1, rule_kind_enum::none},
        {-1, 1, rule_kind_enum::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(num_fmt_t::get_builtin_numfmt_type(c.id, c.value), int(c.kind)) << c.id << " " << c.value;
    }
    EXPECT_EQ(num_fmt_t::impl::get_builtin_rule_type("0.000", 1), 0);
}

TEST(NumFmtTable, AddGetAndEraseCustomCodes) {
    num_fmt_t t;
    // A built-in code gets its fixed id without being stored, so size() stays 0 and get("General")
    // below finds nothing.
    EXPECT_EQ(t.add("General"), 0);
    EXPECT_EQ(t.add("0.00"), 2);
    EXPECT_EQ(t.add("m/d/yyyy"), 14);
    EXPECT_EQ(t.size(), 0);

    EXPECT_EQ(t.add("0.000"), 164);
    EXPECT_EQ(t.add("yyyy-mm-dd"), 165);
    EXPECT_EQ(t.add("0.000"), 164);
    EXPECT_EQ(t.size(), 2);
    EXPECT_EQ(t.get("yyyy-mm-dd"), 165);
    EXPECT_EQ(t.get("General"), -1);
    EXPECT_EQ(t.get(165), "yyyy-mm-dd");
    EXPECT_EQ(t.get(2), "");
    EXPECT_EQ(t.get(166), "");

    // The view points into the table's own storage. Callers may keep it while other ids are
    // erased, so erase() must not shift the remaining codes.
    const std::string_view kept = t.get(165);
    t.erase(164);
    EXPECT_EQ(t.get(164), "");
    EXPECT_EQ(t.get("0.000"), -1);
    EXPECT_EQ(t.size(), 1);
    EXPECT_EQ(t.get(165), "yyyy-mm-dd");
    EXPECT_EQ(kept.data(), t.get(165).data());  // the other slot did not move

    // Ids that are not registered are ignored.
    for (int id : {163, -1, 166, 1000, 164}) t.erase(id);
    EXPECT_EQ(t.size(), 1);

    EXPECT_EQ(t.add("#,##0.000"), 164);  // the freed id first
    EXPECT_EQ(t.add("0.0000"), 166);
    // The list is ordered by id and not by time of adding: "#,##0.000" was added after
    // "yyyy-mm-dd" but comes first with the reused 164.
    const auto listed = t.sorted_numfmts();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], (std::pair<int, std::string_view>(164, "#,##0.000")));
    EXPECT_EQ(listed[1], (std::pair<int, std::string_view>(165, "yyyy-mm-dd")));
    EXPECT_EQ(listed[2], (std::pair<int, std::string_view>(166, "0.0000")));
}

// A code read from a file keeps a custom id even when its text is a built-in's
// (built-in formats are shown differently from place to place); a caller's
// code still finds the built-in id first.
TEST(NumFmtTable, ACodeFromAPartWithABuiltinsTextStaysCustom) {
    num_fmt_t t;
    EXPECT_EQ(t.add_from_part("m/d/yyyy"), 164);
    EXPECT_EQ(t.add_from_part("General"), 165);
    EXPECT_EQ(t.add_from_part("m/d/yyyy"), 164);
    EXPECT_EQ(t.size(), 2);
    EXPECT_EQ(t.get(164), "m/d/yyyy");
    EXPECT_EQ(t.get("m/d/yyyy"), 164);
    // The stored copy with id 164 does not hide the built-in one, because add() tries the built-in
    // codes first.
    EXPECT_EQ(t.add("m/d/yyyy"), 14);
    EXPECT_EQ(t.add("General"), 0);
    // Both ways of adding share one set of custom ids, so a code stored by one is found by the
    // other.
    EXPECT_EQ(t.add("0.000"), 166);
    EXPECT_EQ(t.add_from_part("0.000"), 166);
    EXPECT_EQ(t.size(), 3);
    EXPECT_TRUE(t.is_datetime("m/d/yyyy", 1.0));
    EXPECT_FALSE(t.is_datetime("General", 1.0));
    EXPECT_EQ(t.sorted_numfmts().front(), (std::pair<int, std::string_view>(164, "m/d/yyyy")));
    t.erase(164);
    EXPECT_EQ(t.get("m/d/yyyy"), -1);
    EXPECT_EQ(t.add("m/d/yyyy"), 14);
    EXPECT_EQ(t.size(), 2);
}

TEST(NumFmtTable, FreedIdsAreReusedSmallestFirst) {
    num_fmt_t t;
    // The codes are runs of three to seven zeros, none of them built in, and take ids 164 to 168.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t.add(std::string(size_t(i + 3), '0')), 164 + i);
    // Freeing the larger id first shows that reuse goes by size and not by order of erasing: 165
    // comes back before 167, and then 169 follows the highest id handed out.
    t.erase(167);
    t.erase(165);
    EXPECT_EQ(t.add("0.#"), 165);
    EXPECT_EQ(t.add("#.0"), 167);
    EXPECT_EQ(t.add("0.0#"), 169);
}

TEST(NumFmtTable, RefusedCodesLeaveAMessageAndTheTableUnchanged) {
    num_fmt_t t;
    EXPECT_EQ(t.add("0.0"), 164);
    EXPECT_EQ(t.add(""), -1);
    EXPECT_EQ(last_message(), "Number format code cannot be empty.");
    // A code that parses but is not valid gives -1 and a message, while a malformed one makes the
    // parser throw. Neither uses up an id: "#0" still gets 165 below.
    EXPECT_EQ(t.add("General@"), -1);
    EXPECT_EQ(last_message(), "The number format code is not valid.");
    EXPECT_THROW(t.add("[>=abc]0"), kiv::numfmt::numfmt_error);
    EXPECT_THROW(t.add("0\\"), kiv::numfmt::numfmt_error);
    EXPECT_EQ(t.size(), 1);
    EXPECT_EQ(t.add("0.0"), 164);
    EXPECT_EQ(t.add("#0"), 165);
}

TEST(NumFmtTable, DateTimeTest) {
    num_fmt_t t;
    for (const char* code : {"m/d/yyyy", "h:mm AM/PM", "m/d/yyyy h:mm", "[h]:mm:ss", "mm:ss.0"}) {
        for (double v : {-1.0, 0.0, 45000.5}) EXPECT_TRUE(t.is_datetime(code, v)) << code << " " << v;
    }
    for (const char* code : {"General", "0.00E+00", "@", "0.000", "yyyy"}) {
        EXPECT_FALSE(t.is_datetime(code, 1)) << code;  // "yyyy" is not registered
    }
    ASSERT_EQ(t.add("yyyy"), 164);
    EXPECT_TRUE(t.is_datetime("yyyy", 1));
    // The answer belongs to the section chosen by the value: 5 uses "0", and -5 uses "yyyy".
    ASSERT_EQ(t.add("0;yyyy"), 165);
    EXPECT_FALSE(t.is_datetime("0;yyyy", 5));
    EXPECT_TRUE(t.is_datetime("0;yyyy", -5));
    // No condition holds for 5: two sections, not below 0, so the first.
    ASSERT_EQ(t.add("[>10]hh;0.0"), 166);
    EXPECT_TRUE(t.is_datetime("[>10]hh;0.0", 10.0000001));
    EXPECT_TRUE(t.is_datetime("[>10]hh;0.0", 5));
    EXPECT_FALSE(t.is_datetime("[>10]hh;0.0", -1));
    ASSERT_EQ(t.add("@;yyyy"), -1);
}

TEST(NumFmtTable, ValueSection) {
    // take_sections() hands the sections over, so they outlive the temporary parser.
    auto sections_of = [](const char* code) { return kiv::numfmt::number_format_t(code).take_sections(); };
    struct Case { const char* code; double value; int section; };
    // An explicit condition is tried with a tolerance, so 100 - 1e-7 still meets ">=100". When no
    // condition holds, the sign decides: 50 falls back to section 0 and -5 to section 1. With
    // three plain sections the last one takes zero and NaN.
    const Case cases[] = {
        {"[>=100]0;0", 100, 0},
        {"[>=100]0;0", 100 - 1e-7, 0},
        {"[>=100]0;0", 50, 0},
        {"[>=100]0;0", -5, 1},
        {"0;[<0]0", NAN, 1},
        {"0;0;0", 3.5, 0},
        {"0;0;0", -3.5, 1},
        {"0;0;0", 0, 2},
        {"0;0;0", NAN, 2},
        {"0;0;0;@", -1, 1},
        {"0", -7, 0},
        {"@;0", -7, 0},
        {"0;[=5]0", 5.0000005, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(num_fmt_t::impl::get_value_section(sections_of(c.code), c.value), c.section)
            << c.code << " " << c.value;
    }
    EXPECT_EQ(num_fmt_t::impl::get_value_section({}, 1), -1);
}

TEST(NumFmtTable, MoveLeavesTheSourceUsableAndEmpty) {
    num_fmt_t a;
    ASSERT_EQ(a.add("0.0"), 164);
    const std::string_view code = a.get(164);
    num_fmt_t b;
    b = std::move(a);
    // The same address in b shows that the move hands over the storage itself, so a view taken
    // from a stays valid as long as b keeps the code.
    EXPECT_EQ(b.get(164).data(), code.data());
    EXPECT_EQ(b.size(), 1);
    EXPECT_EQ(a.size(), 0);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(a.get("0.0"), -1);
    EXPECT_EQ(a.get(164), "");
    EXPECT_TRUE(a.sorted_numfmts().empty());
    // Numbering starts again at 164, so the move must reset the source's id counter along with its
    // codes.
    EXPECT_EQ(a.add("0.00000"), 164);
}

}  // namespace
