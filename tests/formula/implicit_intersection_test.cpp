// Which formulas read a range of several cells for one value (and take the
// cell on their own row or column): the whole value, operands of operators,
// value arguments of functions, through names, tables and functions that
// pass ranges on; not ranges that functions take whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/formula_test_util.h"
#include "mta/formula/implicit_intersection.h"
#include "mta/formula/parser/formula_parser.h"

namespace {

using kiv::mta::Table;

class ImplicitIntersection : public ::testing::Test {
protected:
    void SetUp() override {
        sheet_ = &book_.add("Sheet1");
        book_.add("Sheet2");
        // Three names, three outcomes: Rg is two cells, Twice an expression that multiplies them,
        // and One a single cell that leaves nothing to intersect.
        ASSERT_TRUE(sheet_->set_defined_name({"Rg", -1}, "Sheet1!$C$5:$C$6"));
        ASSERT_TRUE(sheet_->set_defined_name({"Twice", -1}, "Sheet1!$C$5:$C$6*2"));
        ASSERT_TRUE(sheet_->set_defined_name({"One", -1}, "Sheet1!$C$5"));
        ASSERT_NE(sheet_->get_tabledef_manager().add_tabledef(kiv::mta::tabledef_type_enum::worksheet, "Sales",
                                                               kiv::test::range(10, 1, 12, 2)),
                  nullptr);
    }

    // Parses the text as a formula of E5 and judges its tokens; nothing is calculated. A failed
    // parse is reported but does not stop the test.
    bool intersects(const std::string& text) {
        kiv::mta::formula::formula_parser parser(sheet_->get_formula_context(), kiv::test::at(*sheet_, 5, 5), text);
        EXPECT_TRUE(parser.parse()) << text << ": " << kiv::test::last_message();
        // Names are opened through this callback, which lets Twice count by the multiplication
        // inside it even under SUM.
        return kiv::mta::formula::reads_by_intersection(
            parser.get_tokens(), [this](const kiv::mta::defined_name_key& key) {
                return sheet_->get_formula_context().get_tokens_for_defined_name(key);
            });
    }

    kiv::test::workbook_sheets book_;
    Table* sheet_ = nullptr;
};

// Where the range ends up decides: IF hands Rg on to the + in SUM(IF(A1,Rg,0)+1), so SUM does not
// take it whole. A1:A2 A1:B1 counts too, although the two share just A1.
TEST_F(ImplicitIntersection, RangesReadForOneValue) {
    for (const char* text :
         {"A1:A3", "(A1:A3)", "-A1:A3", "A1:A3%", "A1:A3+1", "1&B1:B2", "A1:A3=1", "Rg", "Rg*2", "Twice",
          "SUM(Twice)", "Sheet2!$C$5:$C$6", "ABS(A1:A3)", "ROUND(Rg,1)", "FOOBAR(A1:A3)", "SUMIF(A1:A3,B1:B3)",
          "INDEX(A1:A3,1)", "IF(A1,Rg,0)", "IF(A1:A3,1,0)", "SUM(IF(A1,Rg,0)+1)", "Sales", "Sales[Column1]",
          "A:A", "2:3", "Sheet1:Sheet2!A1", "(A1:A3,B1)", "_xlfn.LET(_xlpm.x,A1:A3,_xlpm.x+1)", "A1:A2 A1:B1"}) {
        EXPECT_TRUE(intersects(text)) << text;
    }
}

// Counterparts of the cases above: SUMIF takes its first and third ranges whole while the single
// B1 serves as criterion, A1:A1 spans one cell, and the quoted A1:A3 is a text.
TEST_F(ImplicitIntersection, RangesTakenWholeOrSingleCells) {
    for (const char* text :
         {"A1", "A1+B1", "A1:A1*2", "One*2", "SUM(A1:A3)", "SUM(Rg)+1", "COUNT(Sales)", "ROWS(Sales)+1",
          "SUM(Sheet1:Sheet2!A1)", "VLOOKUP(A1,A1:C9,2,0)", "SUMIF(A1:A3,B1,C1:C3)", "MATCH(B1,A1:A3,0)",
          "IF(A1>0,SUM(Rg),0)", "Sales[[#This Row],[Column1]]*2", "{1,2;3,4}", "\"A1:A3\"", "TRUE"}) {
        EXPECT_FALSE(intersects(text)) << text;
    }
}

}  // namespace
