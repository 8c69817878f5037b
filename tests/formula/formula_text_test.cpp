// Formula texts as a sheet takes them: what cells holding them calculate to,
// the references they track, and the defined names a definition refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/formula_test_util.h"

namespace {

using kiv::mta::Table;
using kiv::test::last_message;

// The cached result of the formula at a cell: a number, a text in quotes,
// "none" or "other".
std::string result_at(Table& t, int row, int col) {
    const kiv::mta::formula::formula_cell* cell = t.get_formula_cell__(row, col);
    if (!cell) return "no formula";
    if (cell->get_tokens().empty()) return "unparsed";
    const auto& v = cell->get_formula_value();
    if (!v) return "none";
    if (v->index() == 0) {
        // std::to_string writes six decimals, so 10 becomes "10.000000"; trimming the zeros stops
        // at the point, which keeps the zero of 10, and the bare point goes next. 0.5 ends as
        // "0.5".
        std::string n = std::to_string(std::get<0>(*v));
        n.erase(n.find_last_not_of('0') + 1);
        if (n.back() == '.') n.pop_back();
        return n;
    }
    // Quotes go around the text without doubling those inside it, so a"b shows as "a"b".
    if (v->index() == 1) return "\"" + std::get<1>(*v) + "\"";
    return "other";
}

// A1 5, B1 2; the workbook names Rate (B1) and Year (A1).
class FormulaText : public ::testing::Test {
protected:
    void SetUp() override {
        sheet_ = &book_.add("Sheet1");
        ASSERT_TRUE(sheet_->set_value(1, 1, 5.0));
        ASSERT_TRUE(sheet_->set_value(1, 2, 2.0));
        ASSERT_TRUE(sheet_->set_defined_name({"Rate", -1}, "Sheet1!$B$1"));
        ASSERT_TRUE(sheet_->set_defined_name({"Year", -1}, "Sheet1!$A$1"));
    }

    // Owns the sheets; sheet_ points into it and is valid as long as this object lives.
    kiv::test::workbook_sheets book_;
    Table* sheet_ = nullptr;
};

TEST_F(FormulaText, CellsCalculateWhatTheTextSays) {
    const std::pair<const char*, const char*> cases[] = {
        {"\"a\"\"b\"", "\"a\"b\""},
        {"\"say \"\"hi\"\"\"&A1", "\"say \"hi\"5\""},
        {"\"\"\"\"&\"\"", "\"\"\""},
        {"+A1", "5"},
        {"=+A1*2", "10"},
        {"1+ +1", "2"},
        {"-+A1", "-5"},
        {"Rate*Year", "10"},
        {"A1\t+\r\nB1", "7"},
    };
    // The nine formulas fill A3 to A11, below the inputs A1 and B1 that they read.
    int row = 3;
    for (const auto& [text, expected] : cases) {
        ASSERT_TRUE(sheet_->set_formula(row, 1, text)) << text << ": " << last_message();
        ++row;
    }
    // One full calculation after the last formula is set brings the cached results up to date for
    // result_at; row then goes back to 3 to pair the cells with their cases again.
    sheet_->get_formula_model().calculate_full();
    row = 3;
    for (const auto& [text, expected] : cases) EXPECT_EQ(result_at(*sheet_, row++, 1), expected) << text;
}

TEST_F(FormulaText, ArgumentsOfFunctionsTheTableLacksAreTracked) {
    // A2 is row 2, column 1 and B1:B2 runs from row 1 to row 2 in column 2, so the list must be
    // those two in text order; the _xlpm.x parameter adds none.
    ASSERT_TRUE(sheet_->set_formula(3, 3, "_xlfn.LET(_xlpm.x,A2,_xlpm.x+B1:B2)"));
    const auto* cell = sheet_->get_formula_cell__(3, 3);
    ASSERT_NE(cell, nullptr);
    ASSERT_FALSE(cell->get_tokens().empty());
    const int id = sheet_->get_table_id();
    EXPECT_EQ(kiv::test::references(*cell),
              (std::vector<std::string>{kiv::test::ref_text(id, 2, 1, 2, 1), kiv::test::ref_text(id, 1, 2, 2, 2)}));
    EXPECT_EQ(sheet_->get_formula_expr(3, 3), "_xlfn.LET(_xlpm.x,A2,_xlpm.x+B1:B2)");
}

TEST_F(FormulaText, DefinedNamesThatReadAsCellsAreRefused) {
    for (const char* name : {"Nm4", "A1", "xfd1048576", "$B$2", "R1C1", "r1c1", "R2C", "RC", "RC[-1]", "R[2]C3", "C3",
                             "R", "C", "r", "R1"}) {
        // Posting an empty message first makes sure that the text checked below comes from this
        // refusal and is not left over from the name before.
        kiv::add_msg("");
        EXPECT_FALSE(sheet_->set_defined_name({name, -1}, "Sheet1!$A$1")) << name;
        EXPECT_EQ(last_message(), "The defined name is not valid: it reads as a cell reference.") << name;
        EXPECT_FALSE(sheet_->has_defined_name({name, -1})) << name;
    }
    // Near misses: XFE is one column past XFD, the last one of the sheet grid, and A1B and R1C1x
    // carry a letter too many to be a reference.
    for (const char* name : {"XFE1", "A1B", "R1C1x", "CR", "Row", "Cell1", "RC1A", "_A1"}) {
        EXPECT_TRUE(sheet_->set_defined_name({name, -1}, "Sheet1!$A$1")) << name << ": " << last_message();
    }
    // A file's names are kept as the file holds them.
    std::string name = "C3";
    std::string expr = "Sheet1!$A$1";
    kiv::mta::defined_name_prop props;
    EXPECT_TRUE(sheet_->set_defined_name_(name, expr, props, -1));
}

}  // namespace
