// Sheets whose names read as cells (S1, S3, R2C2): name:name! is a span of
// sheets whenever both names are sheets of the workbook, in formulas set and
// read from files alike, and such names print quoted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/formula_test_util.h"
#include "mta/formula/parser/cell_address.h"
#include "mta/formula/parser/formula_parser.h"
#include "mta/formula/parser/formula_printer.h"

namespace {

using kiv::mta::Table;
using kiv::mta::formula::token_t;
using kiv::test::last_message;

// Sheets S1, S2, S3, Data, R2C2 and Calc, in that order.
class CellLikeSheets : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"S1", "S2", "S3", "Data", "R2C2", "Calc"}) sheets_.push_back(&book_.add(name));
    }

    Table& sheet(int i) { return *sheets_[static_cast<std::size_t>(i)]; }
    int id(int i) { return sheet(i).get_table_id(); }

    // The one reference or range a text gives at A10 of a sheet, as
    // "first table-last table:r1,c1:r2,c2"; the message when it fails.
    std::string reference(int on, const std::string& text) {
        const kiv::coord_t at{id(on), 10, 1};
        kiv::mta::formula::formula_parser parser(sheet(on).get_formula_context(), at, text);
        if (!parser.parse()) return last_message();
        const auto& tokens = parser.get_tokens();
        if (tokens.size() != 1) return "tokens: " + std::to_string(tokens.size());
        kiv::range_t r;
        if (const auto* one = std::get_if<kiv::ref_t>(&tokens[0].get_value())) {
            r = kiv::range_t{*one, *one};
        } else if (const auto* range = std::get_if<kiv::range_t>(&tokens[0].get_value())) {
            r = *range;
        } else {
            return "no reference";
        }
        using kiv::mta::formula::designated_col;
        using kiv::mta::formula::designated_row;
        return std::to_string(r.first.table_id) + "-" + std::to_string(r.last.table_id) + ":" +
               std::to_string(designated_row(r.first, at)) + "," + std::to_string(designated_col(r.first, at)) + ":" +
               std::to_string(designated_row(r.last, at)) + "," + std::to_string(designated_col(r.last, at));
    }
    std::string ids(int first, int last, const char* cells) {
        return std::to_string(id(first)) + "-" + std::to_string(id(last)) + ":" + cells;
    }

    kiv::test::workbook_sheets book_;
    std::vector<Table*> sheets_;
};

TEST_F(CellLikeSheets, TwoSheetNamesAroundAColonAreASpan) {
    // On every sheet, the span's own ones included, and in either order.
    for (int on : {0, 2, 3}) {
        EXPECT_EQ(reference(on, "S1:S3!A1"), ids(0, 2, "1,1:1,1")) << on;
        EXPECT_EQ(reference(on, "s3:S1!$B$2:C4"), ids(2, 0, "2,2:4,3")) << on;
        EXPECT_EQ(reference(on, "Data:R2C2!B2"), ids(3, 4, "2,2:2,2")) << on;
        EXPECT_EQ(reference(on, "'S1:S2'!A1"), ids(0, 1, "1,1:1,1")) << on;
        EXPECT_EQ(reference(on, "S2:S3!A:A"), ids(1, 2, "1,1:1048576,1")) << on;
    }
    // A name that is no sheet leaves the cell it reads as: a range on the
    // other name's sheet, or no reference when that is another sheet.
    EXPECT_EQ(reference(2, "S9:S3!B1"), ids(2, 2, "1,2:9,19"));
    EXPECT_EQ(reference(2, "A1:S3!B1"), ids(2, 2, "1,1:1,2"));
    EXPECT_EQ(reference(0, "A1:S3!B1"), "Invalid reference: A1:S3!B1");
}

TEST_F(CellLikeSheets, FileFormulasReadTheSpanAndKeepTheirText) {
    const std::pair<int, const char*> files[] = {{0, "SUM(S1:S3!A2)"}, {2, "SUM(S1:S3!A2)+S2!B1"}, {3, "S1:S3!A2"}};
    for (auto [on, text] : files) kiv::test::import_formula(sheet(on), 1, 1, text);
    for (auto [on, text] : files) sheet(on).get_formula_model().parse_formulas__();
    const char* printed[] = {"SUM('S1:S3'!A2)", "SUM('S1:S3'!A2)+'S2'!B1", "'S1:S3'!A2"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto [on, text] = files[i];
        const auto* cell = sheet(on).get_formula_cell__(1, 1);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(sheet(on).get_formula_expr(1, 1), text);
        EXPECT_EQ(kiv::mta::formula::print_formula(cell->get_tokens(), cell->get_position()), printed[i]);
        ASSERT_TRUE(sheet(on).manually_set_formula_value(1, 1, kiv::mta::cell_value_t{1.0}));
    }
    // A value on the middle sheet drops every result.
    ASSERT_TRUE(sheet(1).set_value(2, 1, 5.0));
    for (auto [on, text] : files) EXPECT_FALSE(sheet(on).get_formula_cell__(1, 1)->has_value()) << text;
}

TEST_F(CellLikeSheets, SetFormulasAndNamesStoreSuchNamesQuoted) {
    ASSERT_TRUE(sheet(5).set_formula(1, 1, "SUM(S1:S3!A1)+S2!A1+R2C2!B1+SUM(Data:S1!A1)+Data!A1")) << last_message();
    EXPECT_EQ(sheet(5).get_formula_expr(1, 1), "SUM('S1:S3'!A1)+'S2'!A1+'R2C2'!B1+SUM('Data:S1'!A1)+Data!A1");
    const auto* cell = sheet(5).get_formula_cell__(1, 1);
    EXPECT_EQ(kiv::mta::formula::print_formula(cell->get_tokens(), cell->get_position()),
              sheet(5).get_formula_expr(1, 1));
    ASSERT_TRUE(sheet(5).set_defined_name({"Span", -1}, "SUM(S1:S3!$A$1)+Data!$A$1")) << last_message();
    EXPECT_EQ(sheet(5).get_defined_name_expr({"Span", -1}), "SUM('S1:S3'!$A$1)+Data!$A$1");
    // A name read from a file keeps its text.
    std::string name = "Kept", text = "SUM(S1:S3!$A$1)";
    kiv::mta::defined_name_prop props;
    ASSERT_TRUE(sheet(5).set_defined_name_(name, text, props, -1));
    EXPECT_EQ(sheet(5).get_defined_name_expr({"Kept", -1}), "SUM(S1:S3!$A$1)");
}

}  // namespace
