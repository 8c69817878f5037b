// The sheet grid: rows, cells, values, formulas, inline strings and columns
// read into a worktable and written back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "common/include/datetime.h"
#include "common/include/errors.h"
#include "grid_book.h"
#include "mta/formula/formula_cell.h"
#include "mta/table/table.h"

namespace {

using grid_test::grid_book;
using grid_test::worksheet;
using kiv::mta::cell_t;
using xml_test::thrown_text;

// Wraps row elements in a sheetData element. A test that also needs cols puts them in front of the
// result, because they stand beside sheetData and not inside it. The string_view is copied into a
// std::string first, as it cannot be joined to a literal with + directly.
std::string sheet_data(std::string_view rows) { return "<sheetData>" + std::string(rows) + "</sheetData>"; }

// ---- a table of cases: read, written as expected, written again the same ----

struct grid_case {
    // Printed when a case fails; the loop below sets no trace, so this is what tells the cases
    // apart.
    const char* name;
    const char* input;     // children of the worksheet element
    const char* expected;  // cols and sheetData as written
};

// Input and expected text differ where reading changes a value. 123456789012345678 is read as a
// double, whose neighbours are 16 apart there, and comes back as 123456789012345680.
// 1.797693134862316E+308 is rounded up past the largest double and is held at it. In the strings
// case A1 uses index 1 first, so "one" is written as 0, "zero" as 1, the inline text as 2, and D1
// is 0 again. In the collapsed case row 4 holds neither a mark that is set nor a cell, so it is
// not written, while row 5 stays for its cell.
const grid_case cases[] = {
    {"integral texts become integers",
     "<sheetData><row r=\"1\"><c r=\"A1\"><v>3</v></c><c r=\"B1\"><v>3.0</v></c><c r=\"C1\"><v>-0</v></c>"
     "<c r=\"D1\" t=\"n\"><v>3.5</v></c></row></sheetData>",
     "<sheetData><row r=\"1\"><c r=\"A1\"><v>3</v></c><c r=\"B1\"><v>3</v></c><c r=\"C1\"><v>0</v></c>"
     "<c r=\"D1\"><v>3.5</v></c></row></sheetData>"},
    {"large numbers",
     "<sheetData><row r=\"2\"><c r=\"A2\"><v>3000000000</v></c><c r=\"B2\"><v>-3000000000</v></c>"
     "<c r=\"C2\"><v>1E+300</v></c><c r=\"D2\"><v>123456789012345678</v></c></row></sheetData>",
     "<sheetData><row r=\"2\"><c r=\"A2\"><v>3000000000</v></c><c r=\"B2\"><v>-3000000000</v></c>"
     "<c r=\"C2\"><v>1e+300</v></c><c r=\"D2\"><v>123456789012345680</v></c></row></sheetData>"},
    {"numbers past the largest double are the largest double of their sign",
     "<sheetData><row r=\"1\"><c r=\"A1\"><v>1.797693134862316E+308</v></c>"
     "<c r=\"B1\"><v>-1.797693134862316E+308</v></c><c r=\"C1\"><v> 1e999 </v></c>"
     "<c r=\"D1\"><f>A1</f><v>1.797693134862316E+308</v></c></row></sheetData>",
     "<sheetData><row r=\"1\"><c r=\"A1\"><v>1.7976931348623157e+308</v></c>"
     "<c r=\"B1\"><v>-1.7976931348623157e+308</v></c><c r=\"C1\"><v>1.7976931348623157e+308</v></c>"
     "<c r=\"D1\"><f>A1</f><v>1.7976931348623157e+308</v></c></row></sheetData>"},
    {"doubles keep every digit",
     "<sheetData><row r=\"1\"><c r=\"A1\"><v>0.0000001</v></c><c r=\"B1\"><v>1.23456789</v></c>"
     "<c r=\"C1\"><v>0.1</v></c><c r=\"D1\"><v>-2.5E-10</v></c></row></sheetData>",
     "<sheetData><row r=\"1\"><c r=\"A1\"><v>1e-07</v></c><c r=\"B1\"><v>1.23456789</v></c>"
     "<c r=\"C1\"><v>0.1</v></c><c r=\"D1\"><v>-2.5e-10</v></c></row></sheetData>"},
    {"booleans and errors",
     "<sheetData><row r=\"1\"><c r=\"A1\" t=\"b\"><v>TRUE</v></c><c r=\"B1\" t=\"b\"><v> False </v></c>"
     "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" t=\"e\"><v>#SPILL!</v></c><c r=\"E1\" t=\"e\"><v>#N/A</v></c>"
     "<c r=\"F1\" t=\"b\"><v>2</v></c><c r=\"G1\" t=\"b\"><v>0.0</v></c></row></sheetData>",
     "<sheetData><row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"b\"><v>0</v></c>"
     "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" t=\"e\"><v>#SPILL!</v></c><c r=\"E1\" t=\"e\"><v>#N/A</v></c>"
     "<c r=\"F1\" t=\"b\"><v>1</v></c><c r=\"G1\" t=\"b\"><v>0</v></c></row></sheetData>"},
    {"shared and inline strings, numbered in order of use",
     "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
     "<c r=\"C1\" t=\"inlineStr\"><is><t>inline</t></is></c><c r=\"D1\" t=\"s\"><v>1</v></c></row></sheetData>",
     "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
     "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>0</v></c></row></sheetData>"},
    {"styled empty cells and styled values",
     "<sheetData><row r=\"3\"><c r=\"B3\" s=\"5\"/><c r=\"C3\" s=\"2\"><v>7</v></c></row></sheetData>",
     "<sheetData><row r=\"3\"><c r=\"B3\" s=\"5\"/><c r=\"C3\" s=\"2\"><v>7</v></c></row></sheetData>"},
    {"formulas keep their text and cached results",
     "<sheetData><row r=\"1\"><c r=\"A1\" t=\"b\"><f>TRUE()</f><v>1</v></c>"
     "<c r=\"B1\" t=\"e\"><f>NA()</f><v>#N/A</v></c><c r=\"C1\" t=\"str\"><f>\"a\"&amp;\"bc\"</f><v>abc</v></c>"
     "<c r=\"D1\"><f>A2*3</f><v>7.5</v></c><c r=\"E1\"><f>A2+1</f><v></v></c>"
     "<c r=\"F1\" t=\"str\"><f>\"\"</f><v></v></c></row></sheetData>",
     "<sheetData><row r=\"1\"><c r=\"A1\" t=\"b\"><f>TRUE()</f><v>1</v></c>"
     "<c r=\"B1\" t=\"e\"><f>NA()</f><v>#N/A</v></c><c r=\"C1\" t=\"str\"><f>\"a\"&amp;\"bc\"</f><v>abc</v></c>"
     "<c r=\"D1\"><f>A2*3</f><v>7.5</v></c><c r=\"E1\"><f>A2+1</f></c>"
     "<c r=\"F1\" t=\"str\"><f>\"\"</f><v></v></c></row></sheetData>"},
    {"formula properties",
     "<sheetData><row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:A2\" ca=\"1\">{1;2}</f><v>1</v></c></row>"
     "</sheetData>",
     "<sheetData><row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:A2\" ca=\"1\">{1;2}</f><v>1</v></c></row>"
     "</sheetData>"},
    {"a text result without its formula is a text",
     "<sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>plain</v></c></row></sheetData>",
     "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData>"},
    {"row attributes",
     "<sheetData><row r=\"2\" hidden=\"1\"><c r=\"A2\"><v>1</v></c></row>"
     "<row r=\"3\" hidden=\"0\" outlineLevel=\"2\"><c r=\"A3\"><v>1</v></c></row>"
     "<row r=\"4\" s=\"3\" customFormat=\"1\"><c r=\"A4\"><v>1</v></c></row>"
     "<row r=\"5\" ht=\"30\" customHeight=\"1\"/><row r=\"6\" ht=\"30\"><c r=\"A6\"><v>1</v></c></row>"
     "<row r=\"7\" thickBot=\"1\" thickTop=\"true\" ph=\"1\"/><row r=\"8\" hidden=\"1\"/>"
     "<row r=\"9\" ht=\"12.8\" customHeight=\"false\"/></sheetData>",
     "<sheetData><row r=\"2\" hidden=\"1\"><c r=\"A2\"><v>1</v></c></row>"
     "<row r=\"3\" outlineLevel=\"2\"><c r=\"A3\"><v>1</v></c></row>"
     "<row r=\"4\" s=\"3\" customFormat=\"1\"><c r=\"A4\"><v>1</v></c></row>"
     "<row r=\"5\" customHeight=\"1\" ht=\"30\"></row><row r=\"6\" ht=\"30\"><c r=\"A6\"><v>1</v></c></row>"
     "<row r=\"7\" thickBot=\"1\" thickTop=\"1\" ph=\"1\"></row><row r=\"8\" hidden=\"1\"></row>"
     "<row r=\"9\" ht=\"12.8\"></row></sheetData>"},
    {"collapsed marks by their value",
     "<cols><col min=\"1\" max=\"1\" width=\"9\" collapsed=\"false\"/>"
     "<col min=\"2\" max=\"3\" width=\"9\" hidden=\"true\" outlineLevel=\"1\"/>"
     "<col min=\"4\" max=\"4\" width=\"9\" collapsed=\"true\"/></cols>"
     "<sheetData><row r=\"2\" outlineLevel=\"1\" hidden=\"1\"/><row r=\"3\" collapsed=\"1\"/>"
     "<row r=\"4\" collapsed=\"false\"/><row r=\"5\" collapsed=\"0\"><c r=\"A5\"><v>1</v></c></row></sheetData>",
     "<cols><col min=\"1\" max=\"1\" width=\"9\"/><col min=\"2\" max=\"3\" width=\"9\" hidden=\"1\" outlineLevel=\"1\"/>"
     "<col min=\"4\" max=\"4\" width=\"9\" collapsed=\"1\"/></cols>"
     "<sheetData><row r=\"2\" hidden=\"1\" outlineLevel=\"1\"></row><row r=\"3\" collapsed=\"1\"></row>"
     "<row r=\"5\"><c r=\"A5\"><v>1</v></c></row></sheetData>"},
    {"rows and cells without r follow the ones before",
     "<sheetData><row r=\"4\"><c r=\"B4\"><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row></sheetData>",
     "<sheetData><row r=\"4\"><c r=\"B4\"><v>1</v></c><c r=\"C4\"><v>2</v></c></row>"
     "<row r=\"5\"><c r=\"A5\"><v>3</v></c></row></sheetData>"},
    {"dates written as text",
     "<sheetData><row r=\"1\"><c r=\"A1\" t=\"d\"><v>2024-02-28T12:00:00</v></c><c r=\"B1\" t=\"d\">"
     "<v>1900-01-01</v></c></row></sheetData>",
     "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>45350.5</v></c><c r=\"B1\" s=\"2\"><v>1</v></c></row></sheetData>"},
    {"columns",
     "<cols><col min=\"2\" max=\"3\" width=\"12.5\" customWidth=\"1\"/><col min=\"4\" max=\"4\" width=\"20\"/>"
     "<col min=\"5\" max=\"5\" width=\"9\" hidden=\"1\" style=\"2\" outlineLevel=\"1\"/></cols><sheetData/>",
     "<cols><col min=\"2\" max=\"3\" width=\"12.5\" customWidth=\"1\"/><col min=\"4\" max=\"4\" width=\"20\"/>"
     "<col min=\"5\" max=\"5\" style=\"2\" width=\"9\" hidden=\"1\" outlineLevel=\"1\"/></cols><sheetData/>"},
    {"columns of width 0 and without a width",
     "<cols><col min=\"1\" max=\"1\" width=\"0\" customWidth=\"1\" hidden=\"1\"/><col min=\"2\" max=\"2\" hidden=\"1\"/>"
     "<col min=\"3\" max=\"3\" style=\"2\"/><col min=\"4\" max=\"4\" width=\"0\"/></cols><sheetData/>",
     "<cols><col min=\"1\" max=\"1\" width=\"0\" customWidth=\"1\" hidden=\"1\"/><col min=\"2\" max=\"2\" hidden=\"1\"/>"
     "<col min=\"3\" max=\"3\" style=\"2\"/><col min=\"4\" max=\"4\" width=\"0\"/></cols><sheetData/>"},
    {"an empty sheet",
     "<dimension ref=\"A1\"/><sheetData/>",
     "<sheetData/>"},
};

// The written grid as a document of its own, for the tree comparison.
std::string as_document(const std::string& grid) { return "<g>" + grid + "</g>"; }

// Runs each case through two books: the first shows that the input is written as expected, the
// second that the written text is stable, so that repeated loading and saving does not drift.
TEST(GridPart, CasesReadAndWriteBack) {
    // Given to each case, though only the shared-string case refers to it. Two strings are the
    // least that can show renumbering, because that case uses index 1 before index 0.
    const std::string strings = grid_test::sst({"zero", "one"});
    for (const grid_case& c : cases) {
        grid_book source;
        // The strings are read before the grid, since a cell with t="s" holds only an index and is
        // checked against the table as it is read.
        source.read_strings(strings);
        source.read_grid(c.input);
        const std::string first = source.write_grid();
        // The comparison gives an empty text for equal trees and a list of differences otherwise.
        // It is made on trees because the expected texts put r first in a row, while the writer
        // puts attributes such as ht and customHeight before it.
        EXPECT_EQ(xml_test::compare_xml(as_document(c.expected), as_document(first)), "") << c.name << "\n" << first;
        // What we wrote reads back and writes the same text again.
        grid_book again;
        // The second book needs the strings as the first one wrote them, not the original table.
        // After renumbering, index 0 means "one"; read against the original table it would turn
        // into "zero". They are asked for after write_grid, as the numbers follow the order in
        // which the cells use the strings.
        again.read_strings(source.write_strings());
        again.read_grid(first);
        // Both texts come from the same writer, so here they must be equal character by character,
        // attribute order included.
        EXPECT_EQ(again.write_grid(), first) << c.name;
    }
}

// ---- values as the table holds them ----

TEST(GridPart, ValueKinds) {
    // The kind a number gets depends on its value and not on its spelling: "3" and "3.0" both
    // become an int, 3000000000 exceeds the int limit of 2147483647 and becomes a long long, and
    // 3.5 and 1E+300 become doubles.
    grid_book b;
    b.read_grid(sheet_data("<row r=\"1\"><c r=\"A1\"><v>3</v></c><c r=\"B1\"><v>3.0</v></c><c r=\"C1\"><v>3.5</v></c>"
                           "<c r=\"D1\"><v>3000000000</v></c><c r=\"E1\"><v>-3000000000</v></c>"
                           "<c r=\"F1\"><v>1E+300</v></c><c r=\"G1\" t=\"b\"><v>TRUE</v></c>"
                           "<c r=\"H1\" t=\"b\"><v>FALSE</v></c><c r=\"I1\" t=\"e\"><v>#SPILL!</v></c>"
                           "<c r=\"J1\"><v> 12 </v></c></row>"));
    const kiv::worktable_t& t = b.table();
    struct expected {
        // Column number counted from 1, so 1 is A and 10 is J. The table's calls take the row
        // first and then the column.
        int col;
        // The number kind() returns. The checks below show what is held for each: 1 an int, 2 a
        // long long, 3 a double, 6 a bool and 9 an error value. Other tests here use 0 for a cell
        // without a value and 4 for a text.
        int kind;
    };
    // Naming the type on the first element is enough for the list; the remaining braces are
    // converted to it. The column is printed on failure, as the line number is the same for all
    // ten.
    for (const expected e : {expected{1, 1}, {2, 1}, {3, 3}, {4, 2}, {5, 2}, {6, 3}, {7, 6}, {8, 6}, {9, 9}, {10, 1}})
        EXPECT_EQ(t.get_cell(1, e.col).kind(), e.kind) << e.col;
    EXPECT_EQ(std::get<int>(*t.get_cell(1, 2).value()), 3);
    // std::get throws when another type is held, so this checks the stored type as well as the
    // number.
    EXPECT_EQ(std::get<long long>(*t.get_cell(1, 5).value()), -3000000000LL);
    EXPECT_EQ(std::get<double>(*t.get_cell(1, 6).value()), 1e300);
    EXPECT_TRUE(std::get<bool>(*t.get_cell(1, 7).value()));
    EXPECT_FALSE(std::get<bool>(*t.get_cell(1, 8).value()));
    EXPECT_EQ(t.get_cell(1, 9).get_error(), kiv::mta::error_value_enum(8));
    // The spaces around "12" do not count: the value is an int, not a text and not a double.
    EXPECT_EQ(std::get<int>(*t.get_cell(1, 10).value()), 12);
}

// Checks the two halves of a formula cell apart: its expression, and the result the file stored
// with it. The result's type follows the cell's t attribute, as a formula cell has no value of its
// own kind.
TEST(GridPart, FormulasKeepTextAndCachedResults) {
    grid_book b;
    b.read_grid(sheet_data("<row r=\"1\"><c r=\"A1\" t=\"b\"><f>TRUE()</f><v>1</v></c>"
                           "<c r=\"B1\" t=\"e\"><f>NA()</f><v>#N/A</v></c>"
                           "<c r=\"C1\" t=\"str\"><f>\"a\"&amp;\"b_x0041_\"</f><v>abc</v></c>"
                           "<c r=\"D1\"><f>1+2</f><v>3</v></c><c r=\"E1\"><f>1+2</f></c></row>"));
    const kiv::worktable_t& t = b.table();
    // Gives the optional stored result of the formula in row 1. It may be dereferenced for columns
    // 1 to 4; E1 has no v element, so that column is asked through has_value instead.
    const auto result = [&](int col) { return t.get_cell(1, col).formula()->get_formula_value(); };
    EXPECT_EQ(t.get_cell(1, 1).get_formula_expr(), "TRUE()");
    EXPECT_EQ(std::get<bool>(*result(1)), true);
    // A stored error is held as the formula engine's own error type and is turned back into a cell
    // error value by get_err_value. The 6 is the value #N/A reads as, here and in plain error
    // cells.
    EXPECT_EQ(std::get<kiv::mta::formula::formula_error>(*result(2)).get_err_value(), kiv::mta::error_value_enum(6));
    // Two layers of escaping are undone in the formula's text: the XML entity &amp; becomes &, and
    // _x0041_ becomes the character with hexadecimal code 41, an A. So "b_x0041_" is read as "bA".
    EXPECT_EQ(t.get_cell(1, 3).get_formula_expr(), "\"a\"&\"bA\"");
    EXPECT_EQ(std::get<std::string>(*result(3)), "abc");
    // A stored numeric result is a double even when it is integral, unlike a plain cell, where the
    // same text 3 gives an int. A std::get<int> would throw here.
    EXPECT_EQ(std::get<double>(*result(4)), 3.0);
    EXPECT_FALSE(t.get_cell(1, 5).formula()->has_value());
}

// Starts from the table and not from a file, so it tests the writer alone: one formula per row,
// each with a different type of result, and the t attribute must follow from that type.
TEST(GridPart, CachedResultsOfFormulasSetInMemoryAreWritten) {
    grid_book b;
    kiv::worktable_t& t = b.table();
    // The leading = is accepted but is not part of the expression; the file gets B1*2. The
    // formulas set below come without it and are stored the same way.
    ASSERT_TRUE(t.set_formula(1, 1, "=B1*2"));
    ASSERT_TRUE(t.manually_set_formula_value(1, 1, kiv::mta::cell_value_t{4.25}));
    ASSERT_TRUE(t.set_formula(2, 1, "\"x\""));
    // A text result is written in place with t="str", not through the shared strings, so the
    // expected cell holds x itself and not an index.
    ASSERT_TRUE(t.manually_set_formula_value(2, 1, kiv::mta::cell_value_t{std::string_view("x")}));
    ASSERT_TRUE(t.set_formula(3, 1, "1>0"));
    ASSERT_TRUE(t.manually_set_formula_value(3, 1, kiv::mta::cell_value_t{true}));
    ASSERT_TRUE(t.set_formula(4, 1, "1/0"));
    ASSERT_TRUE(t.manually_set_formula_value(4, 1, kiv::mta::cell_value_t{kiv::mta::error_value_enum(1)}));
    // No result is set for this one. It must be written without a v element, which a reader takes
    // as "no result stored", as E1 in the test above shows.
    ASSERT_TRUE(t.set_formula(5, 1, "B5"));
    ASSERT_TRUE(t.set_formula(6, 1, "B6"));
    ASSERT_TRUE(t.manually_set_formula_value(6, 1, kiv::mta::cell_value_t{kiv::datetime_base_t<1900, true>(45350.5)}));
    // An error code of the formula engine's own is no cell error value: no v.
    ASSERT_TRUE(t.set_formula(7, 1, "B7"));
    // Goes to the formula cell itself, because manually_set_formula_value takes a cell value, and
    // an error that exists only inside the formula engine cannot be expressed as one.
    t.get_formula_cell__(7, 1)->set_formula_value(kiv::mta::formula::formula_value_t{
        kiv::mta::formula::formula_error(kiv::mta::formula::err::formula_error_enum::stack)});
    const std::string expected =
        "<sheetData><row r=\"1\"><c r=\"A1\"><f>B1*2</f><v>4.25</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"str\"><f>\"x\"</f><v>x</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"b\"><f>1&gt;0</f><v>1</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>"
        "<row r=\"5\"><c r=\"A5\"><f>B5</f></c></row>"
        // A cached date-time: its serial in a date format, as files hold it.
        "<row r=\"6\"><c r=\"A6\" s=\"1\"><f>B6</f><v>45350.5</v></c></row>"
        "<row r=\"7\"><c r=\"A7\"><f>B7</f></c></row></sheetData>";
    EXPECT_EQ(xml_test::compare_xml(as_document(expected), as_document(b.write_grid())), "");
}

// The result is held as a 1900-system date-time even in a 1904 workbook; the change of system
// happens on writing: 45350.5 - 1462 = 43888.5. Without it the saved date would be 1462 days off
// when the file is opened.
TEST(GridPart, CachedDateTimesOfA1904WorkbookAreWrittenAsItsSerials) {
    grid_book b(true);
    kiv::worktable_t& t = b.table();
    // Makes sure the constructor's argument has reached the table. Otherwise a failure below could
    // come from the setup as well as from the conversion.
    ASSERT_TRUE(t.is_date1904());
    ASSERT_TRUE(t.set_formula(1, 1, "B1"));
    // 2024-02-28 12:00 is 45350.5 in the 1900 system and 1462 less in the 1904 one.
    ASSERT_TRUE(t.manually_set_formula_value(1, 1, kiv::mta::cell_value_t{kiv::datetime_base_t<1900, true>(45350.5)}));
    // The cell also gets style 1 although none was set on it: the number alone would be shown as a
    // plain number, so the writer adds a date format for it.
    EXPECT_EQ(b.write_grid(),
              "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><f>B1</f><v>43888.5</v></c></row></sheetData>");
}

// An error cell whose text is no error value (a writer's untranslated
// formula) keeps its text and leaves a message naming the cell; the rest of
// the sheet loads.
TEST(GridPart, ErrorCellsWithOtherTextsKeepTheText) {
    // One case with a formula and one without, since the text ends up in different places: as the
    // formula's stored result, or as the cell's own value. The second one also shows that error
    // names are matched by case: "#SPILL!" is an error value, "#spill!" is not.
    const struct {
        const char* cell;
        const char* message;
    } cases[] = {
        {"<c r=\"B2\" t=\"e\"><f>'O''Brien'!B2+1</f><v>#\"'O''Brien'!B2+1\"</v></c>",
         "Sheet \"Sheet1\", cell B2: the error cell holds \"#\"'O''Brien'!B2+1\"\", which is no error value; it is "
         "kept as the text result of its formula."},
        {"<c r=\"B2\" t=\"e\"><v>#spill!</v></c>",
         "Sheet \"Sheet1\", cell B2: the error cell holds \"#spill!\", which is no error value; it is kept as a text."},
    };
    for (const auto& c : cases) {
        grid_book b;
        // Replaces the message left by an earlier case or test, so that the check below can only
        // be met by a message from this read.
        kiv::add_msg("");
        // The bad cell stands between two good ones. A2 shows that what was read before it is
        // kept, and C2 that the reader goes on behind it.
        b.read_grid(sheet_data("<row r=\"2\"><c r=\"A2\"><v>1</v></c>" + std::string(c.cell) +
                               "<c r=\"C2\" t=\"e\"><v>#N/A</v></c></row>"));
        EXPECT_EQ(xml_test::last_message(), c.message);
        const kiv::worktable_t& t = b.table();
        EXPECT_EQ(std::get<int>(*t.get_cell(2, 1).value()), 1);
        // C2 is an error cell too, so the fallback for B2 must not carry over to the next cell of
        // the same type.
        EXPECT_EQ(t.get_cell(2, 3).get_error(), kiv::mta::error_value_enum(6));
        const cell_t cell = t.get_cell(2, 2);
        // Tells the two cases apart by what was loaded. If the formula of the first case were
        // lost, the else branch would run and fail on the text it expects.
        if (cell.formula()) {
            EXPECT_EQ(cell.get_formula_expr(), "'O''Brien'!B2+1");
            EXPECT_EQ(std::get<std::string>(*cell.formula()->get_formula_value()), "#\"'O''Brien'!B2+1\"");
        } else {
            EXPECT_EQ(cell.kind(), 4);
            EXPECT_EQ(cell.get_text(), "#spill!");
        }
    }
}

// "inf" and "nan" read as numbers could only be written back as texts no
// other program reads: the loaded cell keeps its text, with a message.
TEST(GridPart, NumberCellsThatAreNoFiniteNumberKeepTheirText) {
    // Both plain number forms are covered, without t and with t="n", and a formula's stored
    // result. These words differ from a number that is merely too large: 1e999 has digits and is
    // read as the largest double, as the table of cases shows.
    const struct {
        const char* cell;
        const char* text;
        const char* message;
    } cases[] = {
        {"<c r=\"B2\"><v>inf</v></c>", "inf",
         "Sheet \"Sheet1\", cell B2: the number cell holds \"inf\", which is no finite number; it is kept as a text."},
        {"<c r=\"B2\" t=\"n\"><v>-Infinity</v></c>", "-Infinity",
         "Sheet \"Sheet1\", cell B2: the number cell holds \"-Infinity\", which is no finite number; it is kept as a "
         "text."},
        {"<c r=\"B2\"><f>A2/0</f><v>nan</v></c>", "nan",
         "Sheet \"Sheet1\", cell B2: the number cell holds \"nan\", which is no finite number; it is kept as the "
         "text result of its formula."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        grid_book b;
        // Clears the last message, so that a case which leaves none fails instead of finding the
        // text of the one before.
        kiv::add_msg("");
        b.read_grid(sheet_data("<row r=\"2\"><c r=\"A2\"><v>1</v></c>" + std::string(c.cell) +
                               "<c r=\"C2\"><v>2.5</v></c></row>"));
        EXPECT_EQ(xml_test::last_message(), c.message);
        const kiv::worktable_t& t = b.table();
        EXPECT_EQ(std::get<int>(*t.get_cell(2, 1).value()), 1);
        EXPECT_EQ(std::get<double>(*t.get_cell(2, 3).value()), 2.5);
        const cell_t cell = t.get_cell(2, 2);
        // The formula in the third case keeps its expression, and only its result turns into a
        // text; the other two cells become text cells of kind 4.
        if (cell.formula()) {
            EXPECT_EQ(std::get<std::string>(*cell.formula()->get_formula_value()), c.text);
        } else {
            EXPECT_EQ(cell.kind(), 4);
            EXPECT_EQ(cell.get_text(), c.text);
        }
        EXPECT_NE(b.write_grid().find("<c r=\"B2\" t=\"s"), std::string::npos);  // "s" or "str"
    }
}

// A date cell whose text has no serial in the workbook's date system (a day
// before its first, or no date at all) keeps its text, with a message naming
// the cell; the rest of the sheet loads, and the text is saved as a text.
TEST(GridPart, DateCellsWithoutASerialKeepTheirText) {
    // The cases cover the ways a date can fail: a day before the first one of the 1900 system, a
    // time one hour before the 1904 system begins, a day that February does not have, a bare
    // serial number, which is no date text, and an old date as a formula's result.
    const struct {
        // Chosen per case because the limit differs: 1903-12-31 is a valid day in the 1900 system
        // but lies before the start of the 1904 one.
        bool date1904;
        const char* cell;
        const char* text;
        // The part of the message that differs between a plain cell and a formula; the rest of the
        // sentence is built in the loop.
        const char* kept_as;
    } cases[] = {
        {false, "<c r=\"B2\" t=\"d\"><v>1899-12-29</v></c>", "1899-12-29", "a text"},
        {true, "<c r=\"B2\" t=\"d\"><v>1903-12-31T23:00:00</v></c>", "1903-12-31T23:00:00", "a text"},
        {false, "<c r=\"B2\" t=\"d\"><v>2024-02-30</v></c>", "2024-02-30", "a text"},
        {false, "<c r=\"B2\" t=\"d\"><v>45000</v></c>", "45000", "a text"},
        {false, "<c r=\"B2\" t=\"d\"><f>A2</f><v>1066-10-14</v></c>", "1066-10-14", "the text result of its formula"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        grid_book b(c.date1904);
        kiv::add_msg("");
        b.read_grid(sheet_data("<row r=\"2\"><c r=\"A2\" t=\"d\"><v>2024-02-28</v></c>" + std::string(c.cell) +
                               "<c r=\"C2\"><v>2.5</v></c></row>"));
        // The message quotes the text exactly as the file had it, including the time part where
        // there is one, so that the user can find and correct the value.
        EXPECT_EQ(xml_test::last_message(), "Sheet \"Sheet1\", cell B2: the date cell holds \"" + std::string(c.text) +
                                                "\", which is no date of the workbook's date system; it is kept as " +
                                                c.kept_as + ".");
        const kiv::worktable_t& t = b.table();
        // Role 5 is what a date-time cell has in these tests. A2 holds a date that is valid in
        // both systems, so one check serves all the cases and shows that the failure beside it
        // does not affect other date cells.
        EXPECT_EQ(t.get_cell_role(2, 1), 5);
        EXPECT_EQ(std::get<double>(*t.get_cell(2, 3).value()), 2.5);
        const cell_t cell = t.get_cell(2, 2);
        if (cell.formula()) {
            EXPECT_EQ(std::get<std::string>(*cell.formula()->get_formula_value()), c.text);
            // A formula's text result is written with t="str" and the text in place.
            EXPECT_NE(b.write_grid().find("<c r=\"B2\" t=\"str\">"), std::string::npos);
        } else {
            EXPECT_EQ(cell.kind(), 4);
            EXPECT_EQ(cell.get_text(), c.text);
            // A plain text goes through the shared strings instead, with t="s". In neither branch
            // may the cell be saved with t="d", or the next load would report it again.
            EXPECT_NE(b.write_grid().find("<c r=\"B2\" t=\"s\">"), std::string::npos);
        }
    }
}

// A value that is no finite number and reaches the table some other way is
// written as the #NUM! error, never as "inf" or "nan".
TEST(GridPart, NumbersThatAreNoFiniteNumberAreWrittenAsNumErrors) {
    // Bypasses the reader, which turns such texts away, by setting the values in the table
    // directly: positive infinity and NaN as cell values and negative infinity as a formula's
    // result. So the writer needs its own check.
    grid_book b;
    kiv::worktable_t& t = b.table();
    ASSERT_TRUE(t.set_value(1, 1, std::numeric_limits<double>::infinity()));
    ASSERT_TRUE(t.set_value(1, 2, std::nan("")));
    ASSERT_TRUE(t.set_formula(1, 3, "A1"));
    ASSERT_TRUE(t.manually_set_formula_value(1, 3, kiv::mta::cell_value_t{-std::numeric_limits<double>::infinity()}));
    // C1 keeps its formula beside the error; only the result is replaced. The exact comparison
    // also rules out an "inf" or "nan" left anywhere in the output.
    EXPECT_EQ(b.write_grid(),
              "<sheetData><row r=\"1\"><c r=\"A1\" t=\"e\"><v>#NUM!</v></c><c r=\"B1\" t=\"e\"><v>#NUM!</v></c>"
              "<c r=\"C1\" t=\"e\"><f>A1</f><v>#NUM!</v></c></row></sheetData>");
}

// ---- formulas reach the workbook's formula model ----

TEST(GridPart, FormulasAreParsedOnceTheWorkbookIsLoaded) {
    // The second sheet has to exist, because the shared formula refers to Later!$A$1. b.table() is
    // the first sheet, Grid; b.book.table(1) below is Later, as sheets are counted from 0 there.
    grid_book b(false, {"Grid", "Later"});
    // Holds a shared group and an array formula. B1 carries the text and the range of group 0,
    // while B2 and B3 name only the group number. C1 holds the array formula for C1:C2, and C2
    // stands in the file as a plain value.
    const std::string grid =
        "<sheetData><row r=\"1\"><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" si=\"0\">A1*2+Later!$A$1</f><v>2</v></c>"
        "<c r=\"C1\"><f t=\"array\" ref=\"C1:C2\">A1:A2*10</f><v>10</v></c></row>"
        "<row r=\"2\"><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>4</v></c><c r=\"C2\"><v>20</v></c></row>"
        "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row></sheetData>";
    b.read_grid(grid);
    kiv::worktable_t& t = b.table();
    // Nothing is parsed while the file is read: later sheets and names may not exist yet.
    for (int r = 1; r <= 3; ++r) {
        // The formula cells exist right after reading, followers included, but hold no tokens yet.
        // The pointer is asserted first, because the next line dereferences it.
        ASSERT_NE(t.get_formula_cell__(r, 2), nullptr) << r;
        EXPECT_FALSE(t.get_formula_cell__(r, 2)->is_parsed()) << r;
    }
    // Counts the cells that share group 0: the one with the text and its two followers.
    EXPECT_EQ(t.get_formula_model().shared_use_count(0), 3);
    // Ends the loading of the whole workbook and parses the formulas. It has to run after the
    // grids are read, once the sheets a formula may name are there.
    b.book.wb->after_loading__();

    for (int r = 1; r <= 3; ++r) {
        const kiv::mta::formula::formula_cell* f = t.get_formula_cell__(r, 2);
        EXPECT_TRUE(f->is_parsed()) << r;
        EXPECT_FALSE(f->get_tokens().empty()) << r;
        // Each follower shows the group's formula moved to its own row: the relative A1 becomes A2
        // in B2 and A3 in B3, while the absolute $A$1 on the other sheet stays.
        EXPECT_EQ(t.get_formula_expr(r, 2), "A" + std::to_string(r) + "*2+Later!$A$1");
    }
    const kiv::mta::formula::formula_cell* array = t.get_formula_cell__(1, 3);
    ASSERT_NE(array, nullptr);
    EXPECT_TRUE(array->is_parsed());
    EXPECT_FALSE(array->get_tokens().empty());
    EXPECT_EQ(array->get_props().type, kiv::mta::formula::formula_type_enum::array);
    // Parsing must not throw away the stored result, or a freshly opened file would show empty
    // cells until it is calculated.
    EXPECT_EQ(std::get<double>(*array->get_formula_value()), 10.0);
    // Written back as read: the followers without text.
    EXPECT_EQ(xml_test::compare_xml(as_document(grid), as_document(b.write_grid())), "");
    // The group depends on the other sheet's cell: an edit there drops its results.
    ASSERT_TRUE(b.book.table(1)->set_value(1, 1, 5.0));
    for (int r = 1; r <= 3; ++r) EXPECT_TRUE(t.get_formula_cell__(r, 2)->is_dirty()) << r;
    // The array formula reads only A1:A2 of its own sheet, so the edit must leave its result
    // alone. This guards against marking more formulas than needed.
    EXPECT_FALSE(array->is_dirty());
    // A result that is out of date is left out rather than saved as if it were current. The three
    // differences are the v elements of B1, B2 and B3: the number after sheetData counts the rows
    // from 0, and column B comes first in each row.
    EXPECT_EQ(xml_test::compare_xml(as_document(grid), as_document(b.write_grid())),
              "/g[0]/sheetData[0]/row[0]/c: child v missing\n/g[0]/sheetData[1]/row[0]/c: child v missing\n"
              "/g[0]/sheetData[2]/row[0]/c: child v missing\n");
}

// ---- failures ----

// The message a grid reader left last, from "element " on (the part's name
// before it is the package's).
std::string gp_last_message() {
    // Cuts the text in front of "element " off, so that the expected messages need not repeat it.
    // When the word is missing, the whole text is returned, and a failing check shows the message
    // that was really left.
    const std::string text = kiv::runtime_message::get().text();
    const size_t at = text.find("element ");
    return at == std::string::npos ? text : text.substr(at);
}

// A value its cell's kind cannot hold leaves the cell out, with a message
// naming it; the row's other cells stay. A formula keeps its formula and
// goes without its cached result.
TEST(GridPart, ValuesThatDoNotFitTheirCellAreLeftOut) {
    // Each case breaks one rule of its cell type. "1e999x" fails because of the x after the
    // number, although "1e999" alone is read. A shared-string index can fail in two ways with
    // different messages: "x" is no index at all, while "1" and "-1" are numbers that name no
    // entry.
    const struct {
        // Placed between A1 and C1, which must keep their values in each case. Where it holds a
        // formula, that formula is A1*2, as the check below expects.
        const char* cell;  // B1
        const char* message;
    } cases[] = {
        {"<c r=\"B1\"><v>abc</v></c>", "element v (cell B1): the text \"abc\" is no number; the cell is left out."},
        {"<c r=\"B1\" t=\"n\"><v>1e999x</v></c>",
         "element v (cell B1): the text \"1e999x\" is no number; the cell is left out."},
        {"<c r=\"B1\" t=\"s\"><v>1</v></c>",
         "element v (cell B1): the text \"1\" names no shared string; the cell is left out."},
        {"<c r=\"B1\" t=\"s\"><v>x</v></c>",
         "element v (cell B1): the text \"x\" is no shared-string index; the cell is left out."},
        {"<c r=\"B1\"><f>A1*2</f><v>abc</v></c>",
         "element v (cell B1): the text \"abc\" is no number; the formula is read without its cached result."},
        {"<c r=\"B1\" t=\"s\"><f>A1*2</f><v>x</v></c>",
         "element v (cell B1): the text \"x\" is no shared-string index; the formula is read without its cached "
         "result."},
        {"<c r=\"B1\" t=\"b\"><v>abc</v></c>",
         "element v (cell B1): the text \"abc\" is no boolean value; the cell is left out."},
        {"<c r=\"B1\" t=\"b\"><v>yes</v></c>",
         "element v (cell B1): the text \"yes\" is no boolean value; the cell is left out."},
        {"<c r=\"B1\" t=\"b\"><v>inf</v></c>",
         "element v (cell B1): the text \"inf\" is no boolean value; the cell is left out."},
        {"<c r=\"B1\" t=\"b\"><f>A1*2</f><v>abc</v></c>",
         "element v (cell B1): the text \"abc\" is no boolean value; the formula is read without its cached "
         "result."},
        {"<c r=\"B1\" t=\"s\"><v>-1</v></c>",
         "element v (cell B1): the text \"-1\" names no shared string; the cell is left out."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        grid_book b;
        // The table has one string, at index 0, which makes index 1 the first one out of range.
        b.read_strings(grid_test::sst({"only"}));
        b.read_grid(sheet_data("<row r=\"1\"><c r=\"A1\"><v>1</v></c>" + std::string(c.cell) +
                               "<c r=\"C1\"><v>3</v></c></row>"));
        EXPECT_EQ(gp_last_message(), c.message);
        const kiv::worktable_t& t = b.table();
        EXPECT_EQ(std::get<int>(*t.get_cell(1, 1).value()), 1);
        EXPECT_EQ(std::get<int>(*t.get_cell(1, 3).value()), 3);
        const cell_t cell = t.get_cell(1, 2);
        if (cell.formula()) {
            EXPECT_EQ(t.get_formula_expr(1, 2), "A1*2");
            // The bad result must count as not stored, not as zero or as an empty text, since
            // either could pass for a real result.
            EXPECT_FALSE(cell.formula()->has_value());
        } else {
            // Kind 0 means that no value was stored, so the bad text is not kept as a text here.
            // This differs from "inf" in a number cell and from a bad date, which do stay as
            // texts.
            EXPECT_EQ(cell.kind(), 0);
        }
    }
}

// A row whose r names no row is placed as a row without r: its cells stand
// where their own references say, or, naming none, in the row after the one
// before, and the row's attributes go to the row of its last cell; a message
// names the r. The rows around it stay.
TEST(GridPart, RowsOfNoPlaceAreReadAsRowsWithoutNumber) {
    // The common end of the messages; each case supplies only the beginning with the r that was
    // not usable.
    const char* placed = "its cells are placed by their own references, or as the row after the one before.";
    // The cases are built so that the value 9 ends up in B2 by different routes: named by the
    // cell's own r, following A2 in the same row, or counted from the row after row 1. 1048577 is
    // one more than the last row. In the last case the bad row has no cells at all, and its
    // attributes still go to row 2.
    const struct {
        const char* row;  // between rows 1 and 3
        const char* message;
        bool formula;  // B2 holds the formula A1
        bool attributes;  // row 2 is 20 points high and hidden
    } cases[] = {
        {"<row r=\"0\"><c r=\"B2\"><v>9</v></c></row>", "element row: the r \"0\" names no row of the sheet; ", false,
         false},
        {"<row r=\"-2\" ht=\"20\" customHeight=\"1\" hidden=\"1\"><c r=\"A2\"><v>8</v></c><c><v>9</v></c></row>",
         "element row: the r \"-2\" names no row of the sheet; ", false, true},
        {"<row r=\"1048577\"><c><v>8</v></c><c r=\"B2\"><v>9</v></c></row>",
         "element row: the r \"1048577\" names no row of the sheet; ", false, false},
        {"<row r=\"two\" ht=\"20\" customHeight=\"1\" hidden=\"1\"><c r=\"B2\"><f>A1</f><v>9</v></c></row>",
         "element row: the r \"two\" is no row number; ", true, true},
        {"<row r=\"abc\" ht=\"20\" customHeight=\"1\" hidden=\"1\"><c t=\"b\"><v>1</v></c><c><f>A1</f><v>9</v></c>"
         "</row>",
         "element row: the r \"abc\" is no row number; ", true, true},
        {"<row r=\"\" ht=\"20\" customHeight=\"1\" hidden=\"1\"/><row><c r=\"B2\"><v>9</v></c></row>",
         "element row: the r \"\" is no row number; ", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        grid_book b;
        // Row 1 comes first so that "the row after the one before" is row 2. Row 3 has a good r
        // again, and its second cell has none, so B3 shows that counting continues correctly after
        // the bad row.
        b.read_grid(sheet_data("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + std::string(c.row) +
                               "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c><v>4</v></c></row>"));
        EXPECT_EQ(gp_last_message(), std::string(c.message) + placed);
        const kiv::worktable_t& t = b.table();
        EXPECT_EQ(std::get<int>(*t.get_cell(1, 1).value()), 1);
        EXPECT_EQ(std::get<int>(*t.get_cell(3, 2).value()), 4);
        EXPECT_EQ(t.has_formula(2, 2), c.formula);
        if (c.formula) {
            const auto cached = t.get_formula_cell__(2, 2)->get_formula_value();
            // Asserted before the value is taken: dereferencing an empty optional is undefined and
            // would not give a readable failure.
            ASSERT_TRUE(cached.has_value());
            EXPECT_EQ(std::get<double>(*cached), 9.0);
        } else {
            EXPECT_EQ(std::get<int>(*t.get_cell(2, 2).value()), 9);
        }
        // The flag in the case covers both marks, because the rows that have one also have the
        // other.
        EXPECT_EQ(t.row_hidden(2), c.attributes);
        EXPECT_EQ(t.get_custom_row_height(2, 2, kiv::mta::height_unit_enum::point).has_value(), c.attributes);
        // The attributes belong to row 2 alone; placing the row wrongly would show up as a hidden
        // neighbour.
        EXPECT_FALSE(t.row_hidden(1));
        EXPECT_FALSE(t.row_hidden(3));
    }
}

// A cell that names no place of the sheet is left out with what it holds;
// the cells around it stay.
TEST(GridPart, CellsOfNoPlaceAreLeftOut) {
    // Two sorts of failure with different messages: a text that is no cell reference, such as
    // "1A", and a proper reference outside the sheet. A1048577 is one row too far, and XFE is
    // column 16385, one past the last column, XFD.
    const struct {
        const char* rows;  // between rows 1 and 3
        const char* message;
    } cases[] = {
        {"<row r=\"2\"><c r=\"0\"><v>9</v></c></row>",
         "element c (row 2): the r \"0\" is no cell reference; the cell is left out."},
        {"<row r=\"2\"><c r=\"\" t=\"inlineStr\"><is><t>x</t></is></c></row>",
         "element c (row 2): the r \"\" is no cell reference; the cell is left out."},
        {"<row r=\"2\"><c r=\"1A\"><f>A1</f><v>9</v></c></row>",
         "element c (row 2): the r \"1A\" is no cell reference; the cell is left out."},
        {"<row r=\"2\"><c r=\"A1048577\"><v>9</v></c></row>",
         "element c (row 2): the r \"A1048577\" names no cell of the sheet; the cell is left out."},
        {"<row r=\"2\"><c r=\"XFE2\" s=\"3\"><v>9</v></c></row>",
         "element c (row 2): the r \"XFE2\" names no cell of the sheet; the cell is left out."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        grid_book b;
        b.read_grid(sheet_data("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + std::string(c.rows) +
                               "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c><v>4</v></c></row>"));
        EXPECT_EQ(gp_last_message(), c.message);
        const kiv::worktable_t& t = b.table();
        EXPECT_EQ(std::get<int>(*t.get_cell(1, 1).value()), 1);
        EXPECT_EQ(std::get<int>(*t.get_cell(3, 2).value()), 4);
        // Looks along the row, not just at one cell, in case the rejected cell was placed at some
        // default position.
        for (int col = 1; col <= 3; ++col) EXPECT_EQ(t.get_cell(2, col).kind(), 0) << col;
        EXPECT_FALSE(t.has_formula(2, 2));
        // Row 2 is missing from the output altogether. The rejected cell leaves no trace there,
        // not even the style that one of the cases gives it.
        EXPECT_EQ(b.write_grid(), "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"3\">"
                                  "<c r=\"A3\"><v>3</v></c><c r=\"B3\"><v>4</v></c></row></sheetData>");
    }
}

// A number of a row's or a column's attribute that does not read is left
// out alone: the row or the columns keep the others.
TEST(GridPart, AttributeNumbersThatDoNotReadAreLeftOutAlone) {
    grid_book b;
    // Eight numbers do not read: the width "wide", the style "bold", the outlineLevel "one" and
    // the min "first" in the columns, then the ht "tall", the s "x" of cell A2, and the s "x" and
    // the outlineLevel "deep" of row 3. The total in the message below has to follow when a value
    // is added or removed here.
    b.read_grid("<cols><col min=\"2\" max=\"3\" width=\"wide\" style=\"4\" hidden=\"1\"/>"
                "<col min=\"4\" max=\"4\" width=\"20\" style=\"bold\" outlineLevel=\"one\"/>"
                "<col min=\"first\" max=\"6\" width=\"30\" hidden=\"1\"/></cols>" +
                sheet_data("<row r=\"2\" ht=\"tall\" customHeight=\"1\" s=\"4\" customFormat=\"1\" hidden=\"1\" "
                           "outlineLevel=\"1\"><c r=\"A2\" s=\"x\"><v>2</v></c></row>"
                           "<row r=\"3\" ht=\"30\" customHeight=\"1\" s=\"x\" outlineLevel=\"deep\"/>"));
    kiv::worktable_t& t = b.table();
    // The row keeps all but its height: no custom height without one.
    EXPECT_TRUE(t.row_hidden(2));
    EXPECT_EQ(t.get_row_attr_(2).style_id, 4);
    // Compares the flags as a whole, so a mark that was set by mistake fails the check just as a
    // missing one does.
    EXPECT_EQ(t.get_row_attr_(2).flags, 0x01 | 0x10);
    EXPECT_EQ(t.row_outline_level(2), 1);
    EXPECT_FALSE(t.get_custom_row_height(2, 2, kiv::mta::height_unit_enum::point));
    EXPECT_EQ(std::get<int>(*t.get_cell(2, 1).value()), 2);
    // The cell's unreadable s gives it the default style 0; it does not take over style 4 from its
    // row.
    EXPECT_EQ(t.get_cell(2, 1).style_id(), 0);
    EXPECT_EQ(t.get_row_attr_(3).style_id, 0);
    EXPECT_EQ(t.row_outline_level(3), 0);
    // Compares the optional with a number, which also fails when no height is stored at all.
    EXPECT_EQ(t.get_custom_row_height(3, 3, kiv::mta::height_unit_enum::point), 30.0);
    // The columns keep all but the attribute; a col without its columns is left out.
    EXPECT_TRUE(t.col_hidden(3));
    EXPECT_EQ(t.get_col_attr_(2).style_id, 4);
    EXPECT_FALSE(t.get_custom_col_width(2, 2, kiv::mta::width_unit_enum::character));
    EXPECT_EQ(t.get_col_attr_(4).style_id, 0);
    EXPECT_EQ(t.col_outline_level(4), 0);
    EXPECT_NEAR(*t.get_custom_col_width(4, 4, kiv::mta::width_unit_enum::character), 20.0, 1e-6);
    // This col had a readable max of 6 and hidden="1", but without its min there is no range to
    // apply them to, and column 6 alone must not be guessed from the max.
    EXPECT_FALSE(t.col_hidden(6));
    // One message for them all, naming the first value.
    EXPECT_EQ(gp_last_message(),
              "element col (columns 2 to 3): the width \"wide\" is no number; the columns keep the default width. "
              "It is the first of 8 values of the part that cannot be read and are left out.");
    // Shows that the bad values are gone from the file and do not come back as 0 or as their old
    // text. Columns 2 to 3 have no width attribute, column 4 has no style, and row 2 has neither
    // ht nor customHeight.
    EXPECT_EQ(b.write_grid(),
              "<cols><col min=\"2\" max=\"3\" style=\"4\" hidden=\"1\"/><col min=\"4\" max=\"4\" width=\"20\"/></cols>"
              "<sheetData><row s=\"4\" customFormat=\"1\" r=\"2\" hidden=\"1\" outlineLevel=\"1\"><c r=\"A2\"><v>2</v></c>"
              "</row><row customHeight=\"1\" ht=\"30\" r=\"3\"></row></sheetData>");
}

// A cell whose t names no cell type is read as a cell without t: a number,
// or left out when its text is none; each t is counted among the values
// left out.
TEST(GridPart, CellsOfNoTypeAreReadAsCellsWithoutAType) {
    // B1 counts twice, once for its t and once for the text "abc", which is no number either. With
    // the t of A1 and the t of C1 that makes the four values the message names.
    grid_book b;
    b.read_grid(sheet_data("<row r=\"1\"><c r=\"A1\" t=\"x\"><v>5</v></c><c r=\"B1\" t=\"\"><v>abc</v></c>"
                           "<c r=\"C1\" t=\"bool\"><v>1</v></c><c r=\"D1\" t=\"b\"><v>1</v></c></row>"));
    const kiv::worktable_t& t = b.table();
    EXPECT_EQ(std::get<int>(*t.get_cell(1, 1).value()), 5);
    EXPECT_EQ(t.get_cell(1, 2).kind(), 0);
    // "bool" is not the name of the boolean type, so C1 holds the int 1. D1, with the same text
    // and the proper t="b", holds true.
    EXPECT_EQ(std::get<int>(*t.get_cell(1, 3).value()), 1);
    EXPECT_TRUE(std::get<bool>(*t.get_cell(1, 4).value()));
    EXPECT_EQ(gp_last_message(),
              "element c (cell A1): the t \"x\" is no cell type; the cell is read as a cell without a type. It is "
              "the first of 4 values of the part that cannot be read and are left out.");
}

// Every cell type with every kind of value its text may not read as (and a
// row number of each): the sheet loads, the cell beside it stays, and what
// is written reads back and writes the same again.
TEST(GridPart, EveryCellTypeWithEveryBadValueLoadsAndWritesBack) {
    const char* const values[] = {"abc", "-1", "NaN", "1e999", "99999999999", "", "0.5", "#FOO!", "2024-13-45"};
    // nullptr stands for a cell without a t attribute, and "x" for a type that does not exist.
    const char* const types[] = {nullptr, "n", "b", "s", "d", "e", "str", "inlineStr", "x"};
    std::vector<std::string> rows;
    for (const char* type : types) {
        // The test for nullptr is needed before the pointer is used, since building a std::string
        // from a null pointer is undefined.
        const std::string t = type ? std::string(" t=\"") + type + "\"" : std::string();
        for (const char* value : values) {
            const std::string v = "<v>" + std::string(value) + "</v>";
            rows.push_back("<row r=\"1\"><c r=\"A1\"" + t + ">" + v + "</c><c r=\"B1\"><v>2</v></c></row>");
            rows.push_back("<row r=\"1\"><c r=\"A1\"" + t + "><f>B1</f>" + v + "</c><c r=\"B1\"><v>2</v></c></row>");
            // Puts the text into an inline string for each type, so the is element also turns up
            // in cells whose type does not call for it.
            rows.push_back("<row r=\"1\"><c r=\"A1\"" + t + "><is><t>" + value + "</t></is></c><c r=\"B1\"><v>2</v></c></row>");
        }
    }
    // Here the value is the row's r and the cells are sound. Each r is unusable and nothing comes
    // before the row, so it has to land in row 1, where B1 is then looked up.
    for (const char* value : values)
        rows.push_back(std::string("<row r=\"") + value + "\" hidden=\"1\"><c><v>1</v></c><c r=\"B1\"><v>2</v></c></row>");
    for (const std::string& row : rows) {
        SCOPED_TRACE(row);
        grid_book b;
        b.read_strings(grid_test::sst({"only"}));
        ASSERT_NO_THROW(b.read_grid(sheet_data(row)));
        // Holds for all the sheets, because each of them has the value 2 in B1 beside or after the
        // odd part.
        EXPECT_EQ(std::get<int>(*b.table().get_cell(1, 2).value()), 2);
        // Written before the strings are asked for below, so that the string numbers in this text
        // and the table given to the second book belong together.
        const std::string first = b.write_grid();
        grid_book again;
        again.read_strings(b.write_strings());
        ASSERT_NO_THROW(again.read_grid(first)) << first;
        // Compares with the first output and not with the input: the first load may repair or drop
        // a value, but the second must find nothing left to change.
        EXPECT_EQ(again.write_grid(), first);
    }
}

// Each value left out is counted; a single one keeps its own message.
TEST(GridPart, OneValueLeftOutKeepsItsOwnMessage) {
    // The counterpart to the test with eight bad values: with a count of one, the sentence "It is
    // the first of ..." must not be added.
    grid_book b;
    b.read_grid(sheet_data("<row r=\"1\" ht=\"x\"><c r=\"A1\"><v>1</v></c></row>"));
    EXPECT_EQ(gp_last_message(), "element row (row 1): the ht \"x\" is no number; the row keeps the default height.");
}

// A formula whose ref, r1, r2, si or t cannot be used is left out with a
// message: its cell keeps the cached value as a value. Its followers find no
// group when the sheet's formulas are read, and keep theirs too.
TEST(GridPart, AFormulaOfNoPlaceLeavesItsValue) {
    // Each case breaks one attribute the formula needs for its place or its type. "At" has no row
    // number, XFE2 lies past the last column, "Q" is a column without a row, and "x" cannot name
    // the group that this formula, having no text of its own, depends on.
    const struct {
        const char* rows;
        const char* message;
    } cases[] = {
        // A formula range must name cells: a row or column 0 would make the group's first cell a follower.
        {"<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"At:A3\" si=\"0\">B1</f><v>7</v></c></row>",
         "element f (cell A1): the ref \"At:A3\" names no range of the sheet; the cell keeps its value without the "
         "formula."},
        {"<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:XFE2\">B1</f><v>7</v></c></row>",
         "element f (cell A1): the ref \"A1:XFE2\" names no range of the sheet; the cell keeps its value without the "
         "formula."},
        // (A group's first cell whose si is no number keeps its formula: its
        // ref places it, and its followers are read through it.)
        {"<row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"x\"/><v>7</v></c></row>",
         "element f (cell A1): the si \"x\" is no number; the cell keeps its value without the formula."},
        {"<row r=\"1\"><c r=\"A1\"><f t=\"shared-ish\" ref=\"A1:A2\" si=\"0\">B1</f><v>7</v></c></row>",
         "element f (cell A1): the t \"shared-ish\" is none of the names the attribute takes; the cell keeps its value "
         "without the formula."},
        {"<row r=\"1\"><c r=\"A1\"><f t=\"dataTable\" ref=\"A1\" r1=\"Q\">B1</f><v>7</v></c></row>",
         "element f (cell A1): the r1 \"Q\" names no cell of the sheet; the cell keeps its value without the formula."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        grid_book book;
        // Leaving out the formula must not end the load. thrown_text turns an exception into text,
        // so a failure shows what was thrown together with the case.
        EXPECT_EQ(thrown_text([&] { book.read_grid(sheet_data(c.rows)); }), "<nothing thrown>");
        EXPECT_EQ(gp_last_message(), c.message);
        // The stored 7 stays as an ordinary int of kind 1, so the user keeps the number that was
        // last seen even though the formula is lost.
        EXPECT_EQ(book.table().get_cell(1, 1).kind(), 1);
        EXPECT_EQ(book.table().get_cell(1, 1).formula(), nullptr);
    }
}

// A cell placed past the last column is left out with a message, as a cell
// whose r names such a column is; the rest of its row stays.
TEST(GridPart, PositionsPastTheSheet) {
    grid_book past;
    EXPECT_EQ(thrown_text([&] {
                  // XFD is column 16384, the last one, so the next cell without an r would be in
                  // column 16385. Row 2 starts again at column A, which shows that the failed
                  // position does not carry over.
                  past.read_grid(sheet_data("<row r=\"1\"><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>"
                                            "<row r=\"2\"><c><v>3</v></c></row>"));
              }),
              "<nothing thrown>");
    EXPECT_EQ(gp_last_message(), "element c (row 1): the r \"\" is missing, and the cell would follow the last column "
                                 "of the sheet; the cell is left out.");
    EXPECT_EQ(std::get<int>(*past.table().get_cell(1, 16384).value()), 1);
    EXPECT_EQ(std::get<int>(*past.table().get_cell(2, 1).value()), 3);
    // The last row and column are fine.
    grid_book ok;
    // The far corner of the sheet is a valid place; a limit that is off by one would reject it.
    ok.read_grid(sheet_data("<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>"));
    EXPECT_EQ(ok.table().get_cell(1048576, 16384).kind(), 1);
    // A cell naming another row than its row element stands where it names.
    grid_book placed;
    // The cell B2 sits inside the element of row 1, and its own r decides. The C1 after it goes
    // back to row 1, so a stray reference does not move the rest of the row.
    placed.read_grid(sheet_data("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B2\" s=\"0\"><v>2</v></c>"
                                "<c r=\"C1\"><v>3</v></c></row>"));
    // The first element fixes the type as a tuple of three ints, and the other braces are
    // converted to it. Each entry is row, column and expected value.
    for (const auto& [row, col, value] : {std::tuple{1, 1, 1}, {2, 2, 2}, {1, 3, 3}})
        EXPECT_EQ(std::get<int>(*placed.table().get_cell(row, col).value()), value) << row << "," << col;
}

TEST(GridPart, DeclaredSizesAllocateNothing) {
    // The dimension, the spans and the col range all announce the largest possible sheet, while
    // only three cells exist. Storage has to follow the cells, or a tiny file could claim memory
    // for 16384 columns of 1048576 rows.
    grid_book b;
    b.read_grid("<dimension ref=\"A1:XFD1048576\"/><cols><col min=\"1\" max=\"16384\" width=\"9\"/></cols>"
                "<sheetData><row r=\"1\" spans=\"1:16384\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
                "<row r=\"1048576\" spans=\"1:16384\"><c r=\"B1048576\"><v>3</v></c></row></sheetData>");
    const kiv::worktable_t& t = b.table();
    EXPECT_EQ(t.columns().size(), 2);  // columns follow the cells
    // Row attributes are kept as runs of equal rows. The two far-apart rows may give at most three
    // runs, whatever the number of rows between them.
    EXPECT_LE(t.row_attrs().run_count(), 3u);
    EXPECT_EQ(std::get<int>(*t.get_cell(1048576, 2).value()), 3);
}

TEST(GridPart, RowsAndColumnsKeepTheirAttributes) {
    // One col element covers columns 3 and 4. The checks below look at one or the other, so the
    // attributes must have been applied across the range and not just to its first column.
    grid_book b;
    b.read_grid("<cols><col min=\"3\" max=\"4\" width=\"12.5\" hidden=\"1\" style=\"7\" outlineLevel=\"2\"/></cols>"
                + sheet_data("<row r=\"2\" hidden=\"1\" s=\"4\" customFormat=\"1\" outlineLevel=\"1\"/>"
                             "<row r=\"3\" ht=\"30\"/><row r=\"4\" ht=\"30\" customHeight=\"1\"/>"));
    kiv::worktable_t& t = b.table();
    EXPECT_TRUE(t.row_hidden(2));
    EXPECT_EQ(t.get_row_attr_(2).style_id, 4);
    EXPECT_EQ(t.row_outline_level(2), 1);
    // A height without customHeight is kept, without the custom-height mark.
    EXPECT_EQ(t.get_custom_row_height(3, 3, kiv::mta::height_unit_enum::point), 30.0);
    // Tells the two heights apart: rows 3 and 4 both return 30 points, but row 3 carries no flag,
    // so customHeight is not written for it.
    EXPECT_EQ(t.get_row_attr_(3).flags, 0);
    EXPECT_EQ(t.get_custom_row_height(4, 4, kiv::mta::height_unit_enum::point), 30.0);
    EXPECT_TRUE(t.col_hidden(3));
    EXPECT_EQ(t.get_col_attr_(4).style_id, 7);
    EXPECT_EQ(t.col_outline_level(4), 2);
    // Compared with a small tolerance, unlike the row heights above, which must match exactly.
    EXPECT_NEAR(*t.get_custom_col_width(3, 3, kiv::mta::width_unit_enum::character), 12.5, 1e-6);
}

// A column the file gave no width keeps none when its other marks go.
TEST(GridPart, AColumnWithoutAWidthWhoseMarksAreClearedIsNotWritten) {
    grid_book b;
    b.read_grid("<cols><col min=\"2\" max=\"2\" hidden=\"1\"/><col min=\"4\" max=\"4\" hidden=\"1\"/></cols><sheetData/>");
    // Hidden was the one thing stored for column 2, so clearing it leaves nothing to write. A
    // default width filled in on loading would show up here as a col element that the file never
    // had.
    b.table().set_col_hidden(2, false);
    EXPECT_EQ(b.write_grid(), "<cols><col min=\"4\" max=\"4\" hidden=\"1\"/></cols><sheetData/>");
    b.table().set_col_hidden(4, false);
    // With the last column gone the cols element itself must go too, as an empty one is not
    // written.
    EXPECT_EQ(b.write_grid(), "<sheetData/>");
}

TEST(GridPart, AnEmptySheetWritesAnEmptySheetDataAndNoCols) {
    // Nothing is read into this book, so the writer has to cope with a table in its initial state.
    grid_book b;
    EXPECT_EQ(b.write_grid(), "<sheetData/>");
}

// ---- styles and dates ----

constexpr const char* date_styles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
    "<borders count=\"1\"><border/></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
    "</styleSheet>";

TEST(GridPart, DateCellsReadAsDateTimes) {
    grid_book b;
    // The styles are read before the grid. Style 1 has number format 14, a date format, and this
    // alone decides that the number in a cell is a date: A1 and B1 hold the same 45350.5, but A1
    // gets role 5 and B1 role 2.
    b.read_styles(date_styles);
    b.read_grid(sheet_data("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45350.5</v></c><c r=\"B1\"><v>45350.5</v></c>"
                           "<c r=\"C1\" s=\"1\" t=\"d\"><v>2024-02-28T12:00:00</v></c></row>"));
    const kiv::worktable_t& t = b.table();
    EXPECT_EQ(t.get_cell_role(1, 1), 5);
    EXPECT_EQ(t.get_cell_role(1, 2), 2);
    EXPECT_EQ(t.get_cell_role(1, 3), 5);
    int y = 0, m = 0, d = 0;
    kiv::datetime_base_t<1900, true>::decode_date(std::get<double>(*t.get_cell(1, 3).value()), &y, &m, &d);
    // Packs the date into one number so that a single check covers it: 2024 * 10000 + 2 * 100 + 28
    // = 20240228.
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240228);
    // The text date is stored as the same serial that A1 has as a number; the half is the time,
    // 12:00.
    EXPECT_EQ(std::get<double>(*t.get_cell(1, 3).value()), 45350.5);
}

// A date written as text in a cell whose style has no date-time format gets
// one (a date's, a time's, or both by the text), keeping the rest of its
// style; it is written back as a serial.
TEST(GridPart, DateTextsWithoutADateFormatGetOne) {
    grid_book b;
    b.read_styles(date_styles);
    // A1 is a date, B1 has both parts, C1 is a time alone, D1 is a second date, E1 already has a
    // date style, and F1 has the type d but no value.
    b.read_grid(sheet_data("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2024-02-28</v></c>"
                           "<c r=\"B1\" t=\"d\"><v>2024-02-28T12:00:00Z</v></c><c r=\"C1\" t=\"d\"><v>10:30:00</v></c>"
                           "<c r=\"D1\" t=\"d\"><v>2024-03-01</v></c><c r=\"E1\" s=\"1\" t=\"d\"><v>2024-03-01T06:00:00</v></c>"
                           "<c r=\"F1\" t=\"d\"/></row>"));
    const kiv::worktable_t& t = b.table();
    // Reads the number format behind the cell's style and not the style's id, as the ids of styles
    // added while loading depend on their order.
    const auto format = [&](int col) { return t.get_cell(1, col).get_style().get_numfmt_id(); };
    for (int col = 1; col <= 5; ++col) EXPECT_EQ(t.get_cell_role(1, col), 5) << col;
    EXPECT_EQ(format(1), 14);
    // 22 is the built-in format with date and time, 14 above is the date alone, and 21 below is a
    // time with seconds.
    EXPECT_EQ(format(2), 22);
    EXPECT_EQ(format(3), 21);
    // Two cells with the same need share one added style. Without that, a column of dates would
    // add a style for each cell.
    EXPECT_EQ(t.get_cell(1, 4).style_id(), t.get_cell(1, 1).style_id());
    EXPECT_EQ(t.get_cell(1, 5).style_id(), 1);  // its own format is a date's
    // No value means no date to format, so F1 stays empty and gets no style, in spite of its
    // t="d".
    EXPECT_EQ(t.get_cell(1, 6).kind(), 0);
    EXPECT_EQ(t.get_cell(1, 6).style_id(), 0);
    // A time without a date is a fraction of a day: 10:30 is 10.5 hours of 24, or 0.4375.
    EXPECT_EQ(std::get<double>(*t.get_cell(1, 3).value()), 10.5 / 24);
    const std::string written = b.write_grid();
    EXPECT_EQ(written.find("t=\"d\""), std::string::npos) << written;
    // The style id is looked up rather than written out, since it was assigned during loading. The
    // Z at the end of the text has not shifted the time: the serial still ends in .5 for 12:00.
    EXPECT_NE(written.find("<c r=\"B1\" s=\"" + std::to_string(t.get_cell(1, 2).style_id()) + "\"><v>45350.5</v></c>"),
              std::string::npos)
        << written;
}

// A formula's date-time result written as text is a date-time result.
TEST(GridPart, DateResultsOfFormulasAreDateTimes) {
    // Runs for both date systems because the result in memory must not depend on them: it is
    // 45350.5 in the 1900 system either way. Only the writer takes the 1462 days off for a 1904
    // workbook.
    for (const bool date1904 : {false, true}) {
        grid_book b(date1904);
        b.read_grid(sheet_data("<row r=\"1\"><c r=\"A1\" t=\"d\"><f>NOW()</f><v>2024-02-28T12:00:00</v></c></row>"));
        const auto& result = *b.table().get_cell(1, 1).formula()->get_formula_value();
        using date = kiv::datetime_base_t<1900, true>;
        // Asserted first, so that a result kept as a plain number or a text gives a clear failure
        // and not an exception from std::get.
        ASSERT_TRUE(std::holds_alternative<date>(result)) << date1904;
        EXPECT_EQ(std::get<date>(result), date(45350.5));
    }
}

TEST(GridPart, InlineStringsKeepTheirPhoneticRuns) {
    grid_book b;
    b.read_grid(sheet_data("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t><rPh sb=\"0\" eb=\"1\"><t>ek</t></rPh>"
                           "<phoneticPr fontId=\"1\"/></is></c><c r=\"B1\"><v>2</v></c></row>"));
    // The cell's text is the base text alone; the "ek" of the phonetic run must not be joined to
    // it.
    EXPECT_EQ(b.table().get_cell(1, 1).get_text(), "x");
    // Shows that the reader leaves the nested is element at the right place and goes on with the
    // next cell.
    EXPECT_EQ(std::get<int>(*b.table().get_cell(1, 2).value()), 2);
    // The returned text is not needed here. The call is made because the strings are numbered as
    // the cells using them are written, so it has to come before write_strings.
    b.write_grid();
    const std::string strings = b.write_strings();
    // The inline string has become a shared one, and its phonetic run and properties must move
    // with it unchanged and in the same order.
    EXPECT_NE(strings.find("<si><t>x</t><rPh sb=\"0\" eb=\"1\"><t>ek</t></rPh><phoneticPr fontId=\"1\"/></si>"),
              std::string::npos)
        << strings;
}

}  // namespace
