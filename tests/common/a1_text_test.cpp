/*
 * Checks the conversions between A1 text and row and column numbers in both directions: column
 * names, the cell and range writers, the parsers that throw, the sheet readers that return false
 * instead, and the hash and text form of a range. Rows and columns count from 1, and 0 stands for
 * a part that is absent. Most tests walk a table of inputs and stream the input into the
 * assertion, so a failure names its case. The parsers differ in what they accept and in what they
 * leave behind on failure, and these tests pin those differences.
 */
#include "common/include/a1_text.h"
#include "common/include/column_name.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Arguments run row, column, row, column, the reverse of A1 order: "B3" is make_range(3, 2, 3, 2).
// Table id and flags keep their defaults, which matters because range equality compares flags too.
kiv::range_t make_range(int r1, int c1, int r2, int c2) {
    kiv::range_t r;
    r.first.row = r1;
    r.first.col = c1;
    r.last.row = r2;
    r.last.col = c2;
    return r;
}

// Runs `f` and returns the text of the exception of type E it throws.
template <typename E, typename F>
std::string thrown_text(F&& f) {
    // Catches E and types derived from it; another exception escapes and fails the test.
    // std::out_of_range is a logic_error, so asking for std::runtime_error does not catch it.
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    // Returned rather than reported here, so a missing exception shows up as a text mismatch in
    // the caller.
    return "<nothing thrown>";
}

TEST(ColumnName, BijectiveBase26) {
    struct Case { int col; const char* name; };
    // There is no zero digit, so Z carries into a longer name: 702 = 26*26 + 26 is "ZZ" and 703 =
    // 676 + 26 + 1 is "AAA". XFD is 24*676 + 6*26 + 4 = 16384. Zero and negative numbers give an
    // empty name.
    const Case cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"},
                          {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}, {0, ""}, {-3, ""}};
    for (const auto& c : cases) EXPECT_EQ(kiv::to_column_name(c.col), c.name) << c.col;
    // No upper bound is checked.
    EXPECT_EQ(kiv::to_column_name(16385), "XFE");
}

TEST(A1Text, ToA1InsideAndOutsideTheSheet) {
    struct Case { int row; int col; const char* text; };
    // Both limits are inclusive, and each is overstepped by one on its own, so a missing test on
    // either side would show.
    const Case cases[] = {{1, 1, "A1"}, {3, 28, "AB3"}, {1048576, 16384, "XFD1048576"},
                          {0, 1, ""}, {1, 0, ""}, {1048577, 1, ""}, {1, 16385, ""}};
    for (const auto& c : cases) EXPECT_EQ(kiv::to_a1(c.row, c.col), c.text) << c.row << "," << c.col;
}

TEST(A1Text, RangeStrings) {
    EXPECT_EQ(kiv::to_range_string(make_range(1, 1, 3, 3)), "A1:C3");
    EXPECT_EQ(kiv::to_range_string(make_range(2, 2, 2, 2)), "B2:B2");
    // An end outside the sheet turns into empty text but the colon stays, so the result is not a
    // readable range.
    EXPECT_EQ(kiv::to_range_string(make_range(1, 1, 1048577, 3)), "A1:");
    // Written without any validity test.
    EXPECT_EQ(kiv::to_a1_range_string(make_range(0, 0, 1048577, 16385)), "0:XFE1048577");
    EXPECT_EQ(kiv::to_a1_range_string(make_range(5, 2, 7, 4)), "B5:D7");
}

TEST(A1Text, StringToColumn) {
    EXPECT_EQ(kiv::string_to_column("A1"), 1);
    EXPECT_EQ(kiv::string_to_column("a1"), 1);
    // The row digits are optional for this parser, but at least one leading letter is required;
    // "$" does not count as one.
    EXPECT_EQ(kiv::string_to_column("XFD"), 16384);
    EXPECT_EQ(kiv::string_to_column("xfd7"), 16384);
    for (const char* bad : {"$A$1", "", "12"}) {
        EXPECT_EQ(thrown_text<std::runtime_error>([&] { kiv::string_to_column(bad); }),
                  std::string("Wrong cell reference: ") + bad);
    }
    EXPECT_THROW(kiv::string_to_column(nullptr), std::runtime_error);
}

// Letters naming a column past 65,535 used to wrap in 16 bits: CRXQ1 read as
// A1 and DQDT7 as XFD7, so a reference could land on another cell.
TEST(A1Text, ColumnsPast65535AreRefusedNotWrapped) {
    // CRXO is 3*17576 + 18*676 + 24*26 + 15 = 65535, the last column accepted; CRXP is the first
    // one refused.
    EXPECT_EQ(kiv::string_to_column("CRXO1"), 65535);
    EXPECT_EQ(kiv::string_to_column("XFE1"), 16385);  // no sheet limit in this parser
    for (const char* bad : {"CRXP1", "CRXQ1", "DQDT7", "ZZZZZZZZZZZZZZZZ1"}) {
        EXPECT_EQ(thrown_text<std::runtime_error>([&] { kiv::string_to_column(bad); }),
                  std::string("Wrong cell reference: ") + bad);
        // The cell parser has to refuse the same columns with the same message.
        kiv::coord_t c{};
        EXPECT_EQ(thrown_text<std::runtime_error>([&] { kiv::string_to_ref(bad, c); }),
                  std::string("Wrong cell reference: ") + bad);
    }
}

TEST(A1Text, StringToRow) {
    EXPECT_EQ(kiv::string_to_row("AB12"), 12);
    // Everything before the first digit is skipped, so the minus is no sign, and reading stops at
    // the first character after the digits. Row 0 is passed on, leaving the range check to the
    // caller.
    EXPECT_EQ(kiv::string_to_row("A-5"), 5);
    EXPECT_EQ(kiv::string_to_row("$A$7x9"), 7);
    EXPECT_EQ(kiv::string_to_row("A0"), 0);
    EXPECT_EQ(thrown_text<std::runtime_error>([] { kiv::string_to_row("ABC"); }), "Wrong row identifier: ABC");
    // Too many digits raise a different exception type than missing digits do, so a handler for
    // std::runtime_error alone does not cover both.
    EXPECT_THROW(kiv::string_to_row("A99999999999"), std::out_of_range);
}

TEST(A1Text, StringToRefKeepsTableId) {
    // The fields are table id, row, column. Parsing fills in only the last two: "c42" gives row
    // 42, column 3.
    kiv::coord_t c{7, 0, 0};
    kiv::string_to_ref("c42", c);
    EXPECT_EQ(c, (kiv::coord_t{7, 42, 3}));
    EXPECT_EQ(thrown_text<std::runtime_error>([&] { kiv::string_to_ref("$A$1", c); }),
              "Wrong cell reference: $A$1");
}

TEST(A1Text, StringToRangeAccepts) {
    struct Case { const char* text; kiv::range_t expected; };
    // A single reference sets both ends. An absent half becomes 0 instead of an error, so callers
    // that need a real cell must test for it.
    const Case cases[] = {
        {"B2", make_range(2, 2, 2, 2)},
        {"A1:C3", make_range(1, 1, 3, 3)},
        {"a1:c3", make_range(1, 1, 3, 3)},
        {"A1:B2XY", make_range(1, 1, 2, 2)},   // the rest after the last row is ignored
        {"", make_range(0, 0, 0, 0)},
        {"AB", make_range(0, 28, 0, 28)},       // letters alone: row 0
        {"12", make_range(12, 0, 12, 0)},       // digits alone: column 0
    };
    for (const auto& c : cases) {
        kiv::range_t r;
        r.first.marker = r.last.row_abs = true;  // every field is reset
        r.first.table_id = 9;
        kiv::string_to_range(c.text, r);
        EXPECT_EQ(r, c.expected) << c.text;
    }
}

TEST(A1Text, StringToRangeRefuses) {
    struct Case { const char* text; const char* message; };
    // The first end is read leniently, the second is not: "A" passes in "A:B", then "B" fails for
    // want of a row. The last two messages before the overflow cases therefore match those of the
    // row and column parsers.
    const Case cases[] = {
        {"A1B2", "string_to_cell_range(): Wrong range string: A1B2"},
        {"A$1", "string_to_cell_range(): Wrong range string: A$1"},
        {"$A1", "string_to_cell_range(): Wrong range string: $A1"},
        {"A1 ", "string_to_cell_range(): Wrong range string: A1 "},
        {"A:B", "Wrong row identifier: B"},
        {"A1:", "Wrong cell reference: "},
        // A first end beyond the int range is refused rather than wrapped.
        {"A99999999999", "string_to_cell_range(): Wrong range string: A99999999999"},
        {"ZZZZZZZZZ1", "string_to_cell_range(): Wrong range string: ZZZZZZZZZ1"},
    };
    for (const auto& c : cases) {
        kiv::range_t r;
        EXPECT_EQ(thrown_text<std::runtime_error>([&] { kiv::string_to_range(c.text, r); }), c.message)
            << c.text;
    }
}

TEST(A1Text, RangeSetDropsDuplicatesAndKeepsEarlierTokensOnError) {
    kiv::range_set_t set;
    set.insert(make_range(9, 9, 9, 9));
    // Runs of spaces, tabs and line feeds separate tokens without producing empty ones. A size of
    // 2 also shows that the earlier range at row 9 was cleared.
    kiv::string_to_cell_range_set("A1 B2:C3  A1\t\nB2:C3", set);
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.count(make_range(1, 1, 1, 1)));
    EXPECT_TRUE(set.count(make_range(2, 2, 3, 3)));

    kiv::string_to_cell_range_set("", set);
    EXPECT_TRUE(set.empty());
    kiv::string_to_cell_range_set("   ", set);
    EXPECT_TRUE(set.empty());

    // Tokens are inserted as they are read: A1 and D4 stay, "$B$2" throws, and C3 is never
    // reached. A caller that catches the exception holds a partial set.
    EXPECT_THROW(kiv::string_to_cell_range_set("A1 D4 $B$2 C3", set), std::runtime_error);
    EXPECT_EQ(set.size(), 2u);
    EXPECT_FALSE(set.count(make_range(3, 3, 3, 3)));
}

// The readers of records' sqrefs refuse, without throwing, what names no
// place of the sheet: row or column 0, ends past the sheet, unreadable text.
TEST(A1Text, SheetRangesAreReadWithoutThrowing) {
    struct case_t {
        const char* text;
        bool read;
        kiv::range_t range;
    };
    const case_t cases[] = {
        {"B3", true, make_range(3, 2, 3, 2)},
        {"A1:XFD1048576", true, make_range(1, 1, 1048576, 16384)},
        {"F1:F0", false, {}},
        {"F0", false, {}},
        {"A0:B2", false, {}},
        {"XFE1", false, {}},
        {"A1:A1048577", false, {}},
        {"3", false, {}},
        {"$A$1", false, {}},
        {"A1:", false, {}},
        {"", false, {}},
    };
    for (const case_t& c : cases) {
        // Filled with sevens so that a refusal has to reset the range to its default, not merely
        // leave it alone.
        kiv::range_t range = make_range(7, 7, 7, 7);
        EXPECT_EQ(kiv::read_sheet_range(c.text, range), c.read) << c.text;
        EXPECT_TRUE(range == c.range) << c.text;
    }
    kiv::range_set_t set;
    EXPECT_TRUE(kiv::read_sheet_range_set(" A1\tB2:C3 A1 ", set));
    EXPECT_EQ(set.size(), 2u);
    // One range outside the sheet refuses the whole list; so does an empty one.
    EXPECT_FALSE(kiv::read_sheet_range_set("F1:F0 H1", set));
    // Unlike string_to_cell_range_set, a failure leaves nothing behind.
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(kiv::read_sheet_range_set("  ", set));
}

// Merged areas and used ranges as files write them: "$" marks, whole rows
// and whole columns read as the ranges they cover; the rest is refused.
TEST(A1Text, SheetAreasTakeMarksWholeRowsAndWholeColumns) {
    struct case_t {
        const char* text;
        bool read;
        kiv::range_t range;
    };
    // The absent half is widened to the sheet's limits: "1:4" runs to column 16384, "B:C" to row
    // 1048576. Reversed columns are put in order. Whole rows or columns need the colon, both ends
    // must be of the same kind, and one "$" may stand directly before letters or digits.
    const case_t cases[] = {
        {"B3", true, make_range(3, 2, 3, 2)},
        {"$A$1:B$2", true, make_range(1, 1, 2, 2)},
        {"1:1", true, make_range(1, 1, 1, 16384)},
        {"$1:$2", true, make_range(1, 1, 2, 16384)},
        {"1:4", true, make_range(1, 1, 4, 16384)},
        {"B:C", true, make_range(1, 2, 1048576, 3)},
        {"$XFD:$XFD", true, make_range(1, 16384, 1048576, 16384)},
        {"C:B", true, make_range(1, 2, 1048576, 3)},
        {"1048576:1048576", true, make_range(1048576, 1, 1048576, 16384)},
        {"1", false, {}},
        {"B", false, {}},
        {"0:1", false, {}},
        {"1:1048577", false, {}},
        {"A:XFE", false, {}},
        {"A1:3", false, {}},
        {"B:2", false, {}},
        {"$$1:$2", false, {}},
        {"A$:B2", false, {}},
        {"1:", false, {}},
        {":1", false, {}},
        {"A1:B2:C3", false, {}},
        {"", false, {}},
    };
    for (const case_t& c : cases) {
        kiv::range_t range = make_range(7, 7, 7, 7);
        EXPECT_EQ(kiv::read_sheet_area(c.text, range), c.read) << c.text;
        EXPECT_TRUE(range == c.range) << c.text;
    }
}

TEST(RangeHash, MixesSixIntegersAndIgnoresFlags) {
    kiv::range_t a = make_range(1, 2, 3, 4);
    kiv::range_t b = a;
    b.first.row_abs = true;
    EXPECT_EQ(kiv::range_t::hash{}(a), kiv::range_t::hash{}(b));
    EXPECT_FALSE(a == b);
    // The set keeps ranges that differ only in their flags apart.
    kiv::range_set_t set{a, b};
    EXPECT_EQ(set.size(), 2u);
    // hash_combine over 0, 1, 2, 0, 3, 4 from seed 0, computed by hand.
    std::size_t seed = 0;
    // The order is table id, row, column of the first end, then of the last. Pinning the exact
    // value means that any change to the mixing or its order fails here.
    for (std::int64_t v : {0, 1, 2, 0, 3, 4}) {
        seed ^= static_cast<std::size_t>(v) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    }
    EXPECT_EQ(kiv::range_t::hash{}(a), seed);
}

TEST(RangeText, FourNumbersInParentheses) {
    // Plain row, column, row, column with no validity test, so zero and negative numbers are
    // printed as they are.
    EXPECT_EQ(make_range(2, 3, 4, 5).to_string(), "(2,3,4,5)");
    EXPECT_EQ(make_range(0, 1, 2, 2).to_string(), "(0,1,2,2)");
    EXPECT_EQ(make_range(-1, 16384, 1048576, 7).to_string(), "(-1,16384,1048576,7)");
}

}  // namespace
