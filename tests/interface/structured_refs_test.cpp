// Structured references through the worksheet objects: the cells each form
// names, what formulas reading them calculate to, results dropped when a
// cell of the table changes or the table changes, and formula texts
// following a renamed table, in memory, in the saved file and as
// python3-openpyxl reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "common/include/a1_text.h"
#include "interface/worksheet_impl.h"
#include "interface_fixture.h"
#include "mta/formula/formula_cell.h"
#include "mta/table/formula_model/table_formula_model.h"
#include "mta/table/utils/table_definition/tabledef.h"
#include "python_runner.h"

namespace structured_refs {

using interface_test::message;

constexpr const char* uncalculated =
    "The cell does not contain a numerical value or is a formula cell that has not been calculated yet.";

// A range as A1 text, one cell as its cell.
std::string a1(const kiv::range_t& r) {
    const std::string text = kiv::to_a1_range_string(r);
    const auto colon = text.find(':');
    return colon != std::string::npos && text.substr(0, colon) == text.substr(colon + 1) ? text.substr(0, colon) : text;
}

// The ranges the formula at the cell reads, as A1 texts, sorted.
std::vector<std::string> reads_of(const kiv::worktable_t& table, int row, int col) {
    const kiv::mta::formula::formula_cell* cell = table.get_formula_cell__(row, col);
    std::vector<std::string> out;
    if (!cell) return {"no formula"};
    for (const auto& token : cell->reference_tokens()) out.push_back(a1(std::get<kiv::range_t>(token.get_value())));
    std::sort(out.begin(), out.end());
    return out;
}

// Sheet Data: table T over A1:B5, columns Qty (1, 2, 3, 4) and Amt (10, 20,
// 30, 80); sheet Other beside it.
class StructuredRefs : public interface_test::document_test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(document_test::SetUp());
        ws_ = wb_->add_worksheet("Data");
        other_ = wb_->add_worksheet("Other");
        ASSERT_NE(ws_, nullptr);
        ASSERT_NE(other_, nullptr);
        table_ = static_cast<kiv::iWorksheet_impl*>(ws_)->get_worktable();
        td_ = ws_->add_tabledef("T", 1, 1, 5, 2);
        ASSERT_NE(td_, nullptr) << run_msg();
        ASSERT_TRUE(td_->set_col_name(0, "Qty"));
        ASSERT_TRUE(td_->set_col_name(1, "Amt"));
        const double amounts[] = {10, 20, 30, 80};
        for (int row = 2; row <= 5; ++row) {
            ws_->set_num(row, 1, row - 1);
            ws_->set_num(row, 2, amounts[row - 2]);
        }
    }
    // The ranges the formula at the cell reads, as A1 texts, sorted.
    std::vector<std::string> reads(int row, int col) const { return reads(*table_, row, col); }
    static std::vector<std::string> reads(const kiv::worktable_t& table, int row, int col) {
        return reads_of(table, row, col);
    }
    void calculate() { table_->get_formula_model().calculate_full(); }
    // The formula's number, or the message of its failure.
    std::string number(kiv::iWorksheet* ws, int row, int col) const {
        kiv::add_msg("");
        const double value = ws->get_num(row, col);
        const std::string said = message();
        if (!said.empty()) return said;
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text;
    }
    std::string error(int row, int col) const { return std::to_string(static_cast<int>(ws_->get_error(row, col))); }

    kiv::iWorksheet* ws_ = nullptr;
    kiv::iWorksheet* other_ = nullptr;
    kiv::worktable_t* table_ = nullptr;
    kiv::iTabledef* td_ = nullptr;
};

TEST_F(StructuredRefs, EachFormReadsTheTableCellsItNames) {
    struct Case {
        int row;
        const char* text;
        std::vector<std::string> cells;
    };
    const Case cases[] = {
        {3, "T[Qty]", {"A2:A5"}},
        {3, "t[amt]", {"B2:B5"}},
        {3, "T[#All]", {"A1:B5"}},
        {3, "T[#Data]", {"A2:B5"}},
        {3, "T[]", {"A2:B5"}},
        {3, "T[#Headers]", {"A1:B1"}},
        {3, "T[#Totals]", {}},
        {3, "T[[#This Row],[Qty]]", {"A3"}},
        {4, "T[@Amt]", {"B4"}},
        {4, "T[@]", {"A4:B4"}},
        {3, "T[[Amt]:[Qty]]", {"A2:B5"}},
        {3, "T[[#Headers],[#Data],[Amt]]", {"B1:B5"}},
        {3, "T[[#Headers],[Qty]]", {"A1"}},
        {1, "T[@Qty]", {}},  // the header row is no data row
        {9, "T[@Qty]", {}},
        {3, "T[Nope]", {}},
        {3, "Nope[Qty]", {}},
        {3, "T[Qty]+T[Amt]", {"A2:A5", "B2:B5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(ws_->set_formula(c.row, 4, c.text)) << message();
        EXPECT_EQ(reads(c.row, 4), c.cells);
    }
    // Another sheet reads the table's cells on the table's sheet.
    ASSERT_TRUE(other_->set_formula(2, 1, "T[@Amt]"));
    const auto* cell = static_cast<kiv::iWorksheet_impl*>(other_)->get_worktable()->get_formula_cell__(2, 1);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->reference_tokens().size(), 1u);
    const auto& read = std::get<kiv::range_t>(cell->reference_tokens().front().get_value());
    EXPECT_EQ(read.first.table_id, table_->get_table_id());
    EXPECT_EQ(a1(read), "B2");

    // A totals row adds its own part.
    td_->set_display_total(true);
    ASSERT_TRUE(ws_->set_formula(3, 4, "T[#Totals]"));
    EXPECT_EQ(reads(3, 4), std::vector<std::string>{"A6:B6"});
    ASSERT_TRUE(ws_->set_formula(3, 4, "T[[#Data],[#Totals],[Qty]]"));
    EXPECT_EQ(reads(3, 4), std::vector<std::string>{"A2:A6"});
    ASSERT_TRUE(ws_->set_formula(3, 4, "T[Qty]"));
    EXPECT_EQ(reads(3, 4), std::vector<std::string>{"A2:A5"});
}

TEST_F(StructuredRefs, TheInterpreterReadsThemAsTheRangesTheyName) {
    ASSERT_TRUE(ws_->set_formula(2, 4, "T[[#This Row],[Qty]]*2"));
    ASSERT_TRUE(ws_->set_formula(3, 4, "T[[#This Row],[Qty]]*2"));
    ASSERT_TRUE(ws_->set_formula(4, 4, "T[@Amt]-T[@Qty]"));
    ASSERT_TRUE(ws_->set_formula(5, 4, "T[@Amt]"));
    ASSERT_TRUE(other_->set_formula(3, 1, "T[@Qty]+100"));
    // Under an operator a column reads as the range it names does.
    ASSERT_TRUE(ws_->set_formula(2, 5, "T[Qty]*2"));
    ASSERT_TRUE(ws_->set_formula(2, 6, "A2:A5*2"));
    ASSERT_TRUE(ws_->set_formula(3, 5, "T[Nope]+1"));
    ASSERT_TRUE(ws_->set_formula(9, 5, "T[@Qty]+1"));
    calculate();
    static_cast<kiv::iWorksheet_impl*>(other_)->get_worktable()->get_formula_model().calculate_full();
    EXPECT_EQ(number(ws_, 2, 4), "2");
    EXPECT_EQ(number(ws_, 3, 4), "4");
    EXPECT_EQ(number(ws_, 4, 4), "27");
    EXPECT_EQ(number(ws_, 5, 4), "80");
    EXPECT_EQ(number(other_, 3, 1), "102");
    EXPECT_EQ(ws_->cell_type(2, 5), ws_->cell_type(2, 6));
    EXPECT_EQ(error(2, 5), error(2, 6));
    EXPECT_EQ(ws_->get_error(3, 5), ERROR_REF);
    EXPECT_EQ(ws_->get_error(9, 5), ERROR_VALUE);

    // A new value is read at the next calculation.
    ws_->set_num(3, 1, 7);
    calculate();
    EXPECT_EQ(number(ws_, 3, 4), "14");
}

TEST_F(StructuredRefs, WritingACellOfTheTableDropsTheResultsReadingIt) {
    ASSERT_TRUE(ws_->set_formula(1, 4, "SUM(T[Amt])"));
    ASSERT_TRUE(ws_->set_formula_num(1, 4, 140));
    ASSERT_TRUE(ws_->set_formula(2, 4, "D1*2"));
    ASSERT_TRUE(ws_->set_formula_num(2, 4, 280));
    ASSERT_TRUE(ws_->set_formula(3, 4, "T[[#This Row],[Qty]]*2"));
    ASSERT_TRUE(ws_->set_formula_num(3, 4, 4));
    ASSERT_TRUE(other_->set_formula(1, 1, "T[#Headers]"));
    ASSERT_TRUE(other_->set_formula_string(1, 1, "Qty"));
    const std::string path = file("kept.xlsx");
    ASSERT_TRUE(doc_->save(path.c_str())) << run_msg();
    ASSERT_NO_FATAL_FAILURE(reload(path));
    ws_ = doc_->get_workbook()->get_sheet(0);
    other_ = doc_->get_workbook()->get_sheet(1);
    table_ = static_cast<kiv::iWorksheet_impl*>(ws_)->get_worktable();
    EXPECT_EQ(number(ws_, 1, 4), "140");
    EXPECT_EQ(reads(1, 4), std::vector<std::string>{"B2:B5"});

    // A data cell of the other column: D3 reads Qty, not Amt.
    ws_->set_num(4, 1, 9);
    EXPECT_EQ(number(ws_, 1, 4), "140");
    EXPECT_EQ(number(ws_, 3, 4), "4");
    ws_->set_num(3, 1, 5);  // Qty of D3's row
    EXPECT_EQ(number(ws_, 3, 4), uncalculated);
    ws_->set_num(4, 2, 35);  // an amount
    EXPECT_EQ(number(ws_, 1, 4), uncalculated);
    EXPECT_EQ(number(ws_, 2, 4), uncalculated);
    EXPECT_STREQ(other_->get_text(1, 1), "Qty");

    const std::string saved = file("dropped.xlsx");
    ASSERT_TRUE(doc_->save(saved.c_str())) << run_msg();
    const std::string sheet = interface_test::package_entry(saved, "xl/worksheets/sheet1.xml");
    for (const char* cell : {"D1", "D2", "D3"}) {
        const auto found = interface_test::regex_groups(sheet, (std::string("<c r=\"") + cell + "\"[^>]*>(.*?)</c>").c_str());
        ASSERT_EQ(found.size(), 1u) << cell << " in " << sheet;
        EXPECT_EQ(found[0].find("<v>"), std::string::npos) << cell << ": " << found[0];
    }
    const std::string workbook = interface_test::package_entry(saved, "xl/workbook.xml");
    EXPECT_NE(workbook.find("fullCalcOnLoad=\"1\""), std::string::npos) << workbook;
}

TEST_F(StructuredRefs, ATableAddedRemovedOrChangedDropsTheResultsReadingIt) {
    // Written before the table exists: it reads nothing until it does.
    ASSERT_TRUE(ws_->set_formula(1, 6, "SUM(Late[Qty])"));
    ASSERT_TRUE(ws_->set_formula_num(1, 6, 0));
    ASSERT_TRUE(ws_->set_formula(2, 6, "F1+1"));
    ASSERT_TRUE(ws_->set_formula_num(2, 6, 1));
    EXPECT_EQ(reads(1, 6), std::vector<std::string>{});
    ws_->set_text(10, 1, "Qty");  // the header cells name the columns
    ASSERT_NE(ws_->add_tabledef("Late", 10, 1, 12, 2), nullptr) << run_msg();
    EXPECT_EQ(reads(1, 6), std::vector<std::string>{"A11:A12"});
    EXPECT_EQ(number(ws_, 1, 6), uncalculated);
    EXPECT_EQ(number(ws_, 2, 6), uncalculated);

    // A totals row changes what #All reads.
    ASSERT_TRUE(ws_->set_formula(1, 4, "SUM(T[#All])"));
    ASSERT_TRUE(ws_->set_formula_num(1, 4, 150));
    ASSERT_TRUE(ws_->set_formula(2, 4, "SUM(T[Qty])"));
    ASSERT_TRUE(ws_->set_formula_num(2, 4, 10));
    td_->set_display_total(true);
    EXPECT_EQ(number(ws_, 1, 4), uncalculated);
    EXPECT_EQ(number(ws_, 2, 4), "10");

    // A column renamed: the text follows it and reads the same cells.
    ASSERT_TRUE(ws_->set_formula_num(2, 4, 10));
    ASSERT_TRUE(td_->set_col_name(0, "Count"));
    EXPECT_STREQ(ws_->get_formula_expr(2, 4), "SUM(T[Count])");
    EXPECT_EQ(number(ws_, 2, 4), "10");
    EXPECT_EQ(reads(2, 4), std::vector<std::string>{"A2:A5"});

    // A table deleted.
    ASSERT_TRUE(ws_->set_formula(11, 6, "Late[[#This Row],[Qty]]"));
    ASSERT_TRUE(ws_->set_formula_num(11, 6, 0));
    ASSERT_TRUE(ws_->delete_tabledef("Late"));
    EXPECT_EQ(number(ws_, 11, 6), uncalculated);
    EXPECT_EQ(reads(11, 6), std::vector<std::string>{});
}

// Each workbook keeps its own index of its tables' names: formulas set by
// turns in two documents whose tables share their names read each their
// own table, and a table added, renamed or removed in one reaches the
// other's lookups not at all and its own at once.
TEST_F(StructuredRefs, EachWorkbookFindsItsOwnTables) {
    kiv::iDocument* second = create_document();
    ASSERT_NE(second, nullptr);
    kiv::iWorksheet* ws2 = second->get_workbook()->add_worksheet("Data");
    ASSERT_NE(ws2, nullptr);
    const kiv::worktable_t& table2 = *static_cast<kiv::iWorksheet_impl*>(ws2)->get_worktable();
    ws2->set_text(3, 4, "Qty");
    ws2->set_text(3, 5, "Amt");
    ASSERT_NE(ws2->add_tabledef("T", 3, 4, 9, 5), nullptr) << run_msg();
    for (int row = 1; row <= 4; ++row) {
        ASSERT_TRUE(ws_->set_formula(row, 8, "SUM(T[Qty])+SUM(Late[Qty])"));
        ASSERT_TRUE(ws2->set_formula(row, 8, "SUM(T[Amt])+SUM(Late[Qty])"));
        EXPECT_EQ(reads(row, 8), std::vector<std::string>{"A2:A5"});
        EXPECT_EQ(reads(table2, row, 8), std::vector<std::string>{"E4:E9"});
    }

    // Added in the second document only.
    ws2->set_text(20, 1, "Qty");
    ASSERT_NE(ws2->add_tabledef("Late", 20, 1, 22, 2), nullptr) << run_msg();
    ASSERT_TRUE(ws_->set_formula(5, 8, "SUM(Late[Qty])"));
    ASSERT_TRUE(ws2->set_formula(5, 8, "SUM(Late[Qty])"));
    EXPECT_EQ(reads(5, 8), std::vector<std::string>{});
    EXPECT_EQ(reads(table2, 5, 8), std::vector<std::string>{"A21:A22"});

    // Renamed in the second document: the first still finds its own T.
    int t_index = 0;
    while (std::string(ws2->get_tabledef_name(t_index)) != "T") ++t_index;
    ASSERT_NE(ws2->set_tabledef_name(t_index, "U"), nullptr) << run_msg();
    ASSERT_TRUE(ws_->set_formula(6, 8, "SUM(T[Qty])"));
    ASSERT_TRUE(ws2->set_formula(6, 8, "SUM(U[Amt])"));
    EXPECT_EQ(reads(6, 8), std::vector<std::string>{"A2:A5"});
    EXPECT_EQ(reads(table2, 6, 8), std::vector<std::string>{"E4:E9"});

    // Removed from the first document: the second's lookups stand.
    ASSERT_TRUE(ws_->delete_tabledef("T"));
    ASSERT_TRUE(ws2->set_formula(7, 8, "SUM(U[Qty])+SUM(Late[Qty])"));
    EXPECT_EQ(reads(table2, 7, 8), (std::vector<std::string>{"A21:A22", "D4:D9"}));
    second->release();
}

// Deleting a table's column, all its columns, or the table itself turns the
// references naming what went into #REF!, as references to deleted cells.
TEST_F(StructuredRefs, ATableOrColumnDeletedLeavesRefErrorsInTheTextsNamingIt) {
    struct placed {
        int row;
        const char* text;
    };
    const placed formulas[] = {{1, "SUM(T[Amt])"}, {2, "A1*2"}, {3, "SUM(T[Qty])"}, {4, "T[#All]"}};
    for (const placed& f : formulas) {
        ASSERT_TRUE(other_->set_formula(f.row, 1, f.text));
        ASSERT_TRUE(other_->set_formula_num(f.row, 1, 1));
    }
    ASSERT_TRUE(ws_->delete_col(2, 2));  // Amt
    EXPECT_STREQ(other_->get_formula_expr(1, 1), "SUM(#REF!)");
    EXPECT_EQ(number(other_, 1, 1), uncalculated);
    EXPECT_EQ(number(other_, 2, 1), uncalculated);
    EXPECT_STREQ(other_->get_formula_expr(3, 1), "SUM(T[Qty])");  // still there

    ASSERT_TRUE(ws_->delete_col(1, 1));  // the last column: the table goes
    EXPECT_STREQ(other_->get_formula_expr(3, 1), "SUM(#REF!)");
    EXPECT_STREQ(other_->get_formula_expr(4, 1), "#REF!");
    EXPECT_EQ(number(other_, 4, 1), uncalculated);

    // Deleted through the worksheet.
    ASSERT_NE(ws_->add_tabledef("U", 1, 1, 3, 1), nullptr) << run_msg();
    ASSERT_TRUE(other_->set_formula(5, 1, "COUNT(U[Column1])"));
    ASSERT_TRUE(other_->set_formula_num(5, 1, 2));
    ASSERT_TRUE(ws_->delete_tabledef("U"));
    EXPECT_STREQ(other_->get_formula_expr(5, 1), "COUNT(#REF!)");
    EXPECT_EQ(number(other_, 5, 1), uncalculated);
}

// Row edits below a table leave it and the formulas reading it as they
// are; a row deletion taking a whole table turns the references naming it
// into #REF!.
TEST_F(StructuredRefs, RowEditsBelowATableLeaveItAndRemoveTheTablesTheyTake) {
    ws_->set_text(8, 4, "N");
    ws_->set_num(9, 4, 1);
    ws_->set_num(10, 4, 2);
    kiv::iTabledef* below = ws_->add_tabledef("U", 8, 4, 10, 4);
    ASSERT_NE(below, nullptr) << run_msg();
    const auto range_of = [](const kiv::iTabledef* t) {
        int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        t->range(&r1, &c1, &r2, &c2);
        return std::vector<int>{r1, c1, r2, c2};
    };
    ASSERT_TRUE(other_->set_formula(1, 1, "SUM(T[Qty])"));
    ASSERT_TRUE(other_->set_formula_num(1, 1, 10));
    ASSERT_TRUE(other_->set_formula(2, 1, "SUM(U[N])"));
    ASSERT_TRUE(other_->set_formula_num(2, 1, 3));

    ASSERT_TRUE(ws_->insert_row(7, 1));
    EXPECT_EQ(range_of(below), (std::vector<int>{9, 4, 11, 4}));
    EXPECT_EQ(range_of(td_), (std::vector<int>{1, 1, 5, 2}));
    EXPECT_EQ(number(other_, 1, 1), "10");
    EXPECT_EQ(number(other_, 2, 1), "3");

    ASSERT_TRUE(ws_->delete_row(9, 11));
    EXPECT_EQ(ws_->tabledef_count(), 1);
    EXPECT_STREQ(other_->get_formula_expr(2, 1), "SUM(#REF!)");
    EXPECT_EQ(number(other_, 2, 1), uncalculated);
    EXPECT_STREQ(other_->get_formula_expr(1, 1), "SUM(T[Qty])");
    EXPECT_EQ(number(other_, 1, 1), "10");
}

// A column renamed is named anew wherever a text names it: cell formulas
// in each form, defined names, conditional formats and validations (also
// those of the sheet's extensions), and other columns' formulas. Names with
// the characters a reference escapes are read and written escaped.
TEST_F(StructuredRefs, RenamingAColumnRewritesEveryTextNamingIt) {
    struct placed {
        int row;
        int col;
        const char* text;
        const char* renamed;
    };
    const placed formulas[] = {
        {1, 4, "SUM(T[Qty])", "SUM(T[Count])"},
        {2, 4, "T[[#This Row],[Qty]]*2", "T[[#This Row],[Count]]*2"},
        {3, 4, "T[@Qty]+1", "T[[#This Row],[Count]]+1"},
        {4, 4, "SUM(T[[Qty]:[Amt]])", "SUM(T[[Count]:[Amt]])"},
        {5, 4, "SUM(t[qty])+SUM(T[Amt])", "SUM(t[Count])+SUM(T[Amt])"},
        {6, 4, "SUM(Other[Qty])", "SUM(Other[Qty])"},  // another table's column
    };
    for (const placed& f : formulas) {
        ASSERT_TRUE(ws_->set_formula(f.row, f.col, f.text)) << f.text << ": " << message();
        ASSERT_TRUE(ws_->set_formula_num(f.row, f.col, 1));
    }
    ASSERT_TRUE(other_->set_formula(1, 1, "T[[#Headers],[Qty]]"));
    ASSERT_TRUE(wb_->set_defined_name("Counts", "T[Qty]", nullptr)) << message();
    auto& data = table_->get_data();
    kiv::conditional_formatting format;
    format.sqref.insert(kiv::range_t{{0, 2, 1, true, false, false}, {0, 5, 1, true, false, false}});
    kiv::cf_rule rule;
    rule.type = 10;  // expression
    rule.priority = 1;
    rule.formulas.push_back(kiv::formula_rule{"T[@Qty]>1", ""});
    format.rules.push_back(rule);
    data.conditional_formats.push_back(format);
    kiv::data_validation validation;
    validation.type = 1;  // custom
    validation.sqref.insert(kiv::range_t{{0, 2, 2, true, false, false}, {0, 5, 2, true, false, false}});
    validation.formula1 = "COUNT(T[Qty])>0";
    data.validations.emplace();
    data.validations->list.push_back(validation);
    data.kept_elements.emplace_back(
        "extLst",
        "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" "
        "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:conditionalFormattings>"
        "<x14:conditionalFormatting xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\">"
        "<x14:cfRule type=\"expression\" priority=\"2\" id=\"{A}\"><xm:f>COUNT(T[Qty])&gt;1</xm:f></x14:cfRule>"
        "<xm:sqref>A2:A5</xm:sqref></x14:conditionalFormatting></x14:conditionalFormattings></ext></extLst>");
    kiv::mta::tabledef_t* model_table = table_->get_tabledef_manager().get_tabledef("T");
    ASSERT_NE(model_table, nullptr);
    std::deque<kiv::mta::tabledef_column_t> columns{model_table->get_column(0), model_table->get_column(1)};
    columns[1].calculated_column_formula = "T[[#This Row],[Qty]]*10";
    columns[1].totals_row_formula = "SUM(T[Qty])";
    model_table->set_columns(columns);

    ASSERT_TRUE(td_->set_col_name(0, "Count")) << message();
    for (const placed& f : formulas) {
        SCOPED_TRACE(f.text);
        EXPECT_STREQ(ws_->get_formula_expr(f.row, f.col), f.renamed);
        EXPECT_EQ(number(ws_, f.row, f.col), "1");  // the same cells: the results stay
    }
    EXPECT_EQ(reads(1, 4), std::vector<std::string>{"A2:A5"});
    EXPECT_STREQ(other_->get_formula_expr(1, 1), "T[[#Headers],[Count]]");
    EXPECT_STREQ(wb_->get_defined_mame_expr(0), "T[Count]");
    EXPECT_EQ(data.conditional_formats.front().rules.front().formulas.front().text, "T[[#This Row],[Count]]>1");
    EXPECT_EQ(data.validations->list.front().formula1, "COUNT(T[Count])>0");
    EXPECT_NE(data.kept_elements.back().second.find("<xm:f>COUNT(T[Count])&gt;1</xm:f>"), std::string::npos)
        << data.kept_elements.back().second;
    EXPECT_EQ(model_table->get_column(1).calculated_column_formula, "T[[#This Row],[Count]]*10");
    EXPECT_EQ(model_table->get_column(1).totals_row_formula, "SUM(T[Count])");

    // Escaped characters on both sides of a rename.
    ASSERT_TRUE(td_->set_col_name(0, "Q'ty #[1]")) << message();
    EXPECT_STREQ(ws_->get_formula_expr(1, 4), "SUM(T[Q''ty '#'[1']])");
    EXPECT_EQ(reads(1, 4), std::vector<std::string>{"A2:A5"});
    ASSERT_TRUE(td_->set_col_name(0, "N")) << message();
    EXPECT_STREQ(ws_->get_formula_expr(1, 4), "SUM(T[N])");
    EXPECT_STREQ(ws_->get_formula_expr(4, 4), "SUM(T[[N]:[Amt]])");
    EXPECT_EQ(number(ws_, 1, 4), "1");

    const std::string path = file("columns.xlsx");
    ASSERT_TRUE(doc_->save(path.c_str())) << run_msg();
    ASSERT_NO_FATAL_FAILURE(reload(path));
    ws_ = doc_->get_workbook()->get_sheet(0);
    table_ = static_cast<kiv::iWorksheet_impl*>(ws_)->get_worktable();
    EXPECT_STREQ(ws_->get_formula_expr(2, 4), "T[[#This Row],[N]]*2");
    EXPECT_EQ(reads(2, 4), std::vector<std::string>{"A2"});
}

// The texts beside the cells follow a table's rename and read #REF! once it
// is removed: conditional formats, validations, the extension's records and
// another table's column formulas.
TEST_F(StructuredRefs, RecordsFollowATableRenamedAndThenRemoved) {
    auto& data = static_cast<kiv::iWorksheet_impl*>(other_)->get_worktable()->get_data();
    kiv::conditional_formatting format;
    format.sqref.insert(kiv::range_t{{0, 2, 1, true, false, false}, {0, 5, 1, true, false, false}});
    kiv::cf_rule rule;
    rule.type = 10;  // expression
    rule.priority = 1;
    rule.formulas.push_back(kiv::formula_rule{"COUNT(T[Qty])>1", ""});
    format.rules.push_back(rule);
    data.conditional_formats.push_back(format);
    kiv::data_validation validation;
    validation.type = 1;  // custom
    validation.sqref.insert(kiv::range_t{{0, 2, 2, true, false, false}, {0, 5, 2, true, false, false}});
    validation.formula1 = "SUM(T[Amt])>0";
    data.validations.emplace();
    data.validations->list.push_back(validation);
    data.kept_elements.emplace_back(
        "extLst",
        "<extLst><ext uri=\"{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}\" "
        "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:dataValidations "
        "count=\"1\" xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"><x14:dataValidation "
        "type=\"custom\"><x14:formula1><xm:f>COUNT(T[Qty])</xm:f></x14:formula1><xm:sqref>C2:C5</xm:sqref>"
        "</x14:dataValidation></x14:dataValidations></ext></extLst>");
    ASSERT_NE(other_->add_tabledef("Near", 10, 1, 12, 2), nullptr) << message();
    auto* near = static_cast<kiv::iWorksheet_impl*>(other_)->get_worktable()->get_tabledef_manager().get_tabledef("Near");
    ASSERT_NE(near, nullptr);
    std::deque<kiv::mta::tabledef_column_t> columns{near->get_column(0), near->get_column(1)};
    columns[0].calculated_column_formula = "SUM(T[Qty])";
    columns[1].totals_row_formula = "SUM(T[#All])";
    near->set_columns(columns);

    ASSERT_NE(ws_->set_tabledef_name(0, "Sales"), nullptr) << message();
    EXPECT_EQ(data.conditional_formats.front().rules.front().formulas.front().text, "COUNT(Sales[Qty])>1");
    EXPECT_EQ(data.validations->list.front().formula1, "SUM(Sales[Amt])>0");
    EXPECT_NE(data.kept_elements.back().second.find("<xm:f>COUNT(Sales[Qty])</xm:f>"), std::string::npos);
    EXPECT_EQ(near->get_column(0).calculated_column_formula, "SUM(Sales[Qty])");
    EXPECT_EQ(near->get_column(1).totals_row_formula, "SUM(Sales[#All])");

    ASSERT_TRUE(ws_->delete_col(2, 2));  // the column Amt
    EXPECT_EQ(data.validations->list.front().formula1, "SUM(#REF!)>0");
    EXPECT_EQ(data.conditional_formats.front().rules.front().formulas.front().text, "COUNT(Sales[Qty])>1");
    ASSERT_TRUE(ws_->delete_tabledef("Sales"));
    EXPECT_EQ(data.conditional_formats.front().rules.front().formulas.front().text, "COUNT(#REF!)>1");
    EXPECT_NE(data.kept_elements.back().second.find("<xm:f>COUNT(#REF!)</xm:f>"), std::string::npos);
    EXPECT_EQ(near->get_column(0).calculated_column_formula, "SUM(#REF!)");
    EXPECT_EQ(near->get_column(1).totals_row_formula, "SUM(#REF!)");
}

const char* renamed_script = R"(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb['Data']
assert ws['D1'].value == '=SUM(Revenue[Amt])', ws['D1'].value
assert ws['D2'].value == '=Revenue[[#This Row],[Qty]]*2', ws['D2'].value
assert wb['Other']['A1'].value == '=Revenue[#Headers]', wb['Other']['A1'].value
assert wb.defined_names['Totals'].attr_text == 'Revenue[#Totals]', wb.defined_names['Totals'].attr_text
assert list(ws.tables.keys()) == ['Sales'], list(ws.tables.keys())
assert ws.tables['Sales'].displayName == 'Revenue', ws.tables['Sales'].displayName
rules = [r.formula for cf in ws.conditional_formatting for r in cf.rules]
assert rules == [['Revenue[[#This Row],[Qty]]>1']], rules
assert [dv.formula1 for dv in ws.data_validations.dataValidation] == ['COUNT(Revenue[Qty])>0']
column = ws.tables['Sales'].tableColumns[1].calculatedColumnFormula
assert column.attr_text == 'Revenue[[#This Row],[Qty]]*10', column.attr_text
)";

TEST_F(StructuredRefs, RenamingTheTableRewritesEveryTextNamingIt) {
    ASSERT_TRUE(ws_->set_formula(1, 4, "SUM(T[Amt])"));
    ASSERT_TRUE(ws_->set_formula_num(1, 4, 140));
    ASSERT_TRUE(ws_->set_formula(2, 4, "T[[#This Row],[Qty]]*2"));
    ASSERT_TRUE(ws_->set_formula_num(2, 4, 2));
    ASSERT_TRUE(ws_->set_formula(3, 4, "Other[Qty]+1"));  // another table's name, kept
    ASSERT_TRUE(other_->set_formula(1, 1, "t[#Headers]"));
    ASSERT_TRUE(wb_->set_defined_name("Totals", "T[#Totals]", nullptr)) << message();
    auto& data = table_->get_data();
    kiv::conditional_formatting format;
    format.sqref.insert(kiv::range_t{{0, 2, 1, true, false, false}, {0, 5, 1, true, false, false}});
    kiv::cf_rule rule;
    rule.type = 10;  // expression
    rule.priority = 1;
    rule.formulas.push_back(kiv::formula_rule{"T[@Qty]>1", ""});
    format.rules.push_back(rule);
    data.conditional_formats.push_back(format);
    kiv::data_validation validation;
    validation.type = 1;  // custom
    validation.sqref.insert(kiv::range_t{{0, 2, 2, true, false, false}, {0, 5, 2, true, false, false}});
    validation.formula1 = "COUNT(T[Qty])>0";
    data.validations.emplace();
    data.validations->list.push_back(validation);

    kiv::mta::tabledef_t* model_table = table_->get_tabledef_manager().get_tabledef("T");
    ASSERT_NE(model_table, nullptr);
    std::deque<kiv::mta::tabledef_column_t> columns{model_table->get_column(0), model_table->get_column(1)};
    columns[1].calculated_column_formula = "T[[#This Row],[Qty]]*10";
    model_table->set_columns(columns);

    kiv::iTabledef* sales = ws_->set_tabledef_name(0, "Sales");
    ASSERT_NE(sales, nullptr) << message();
    EXPECT_STREQ(sales->display_name(), "Sales");
    EXPECT_STREQ(ws_->get_formula_expr(1, 4), "SUM(Sales[Amt])");
    EXPECT_STREQ(ws_->get_formula_expr(2, 4), "Sales[[#This Row],[Qty]]*2");
    EXPECT_STREQ(ws_->get_formula_expr(3, 4), "Other[Qty]+1");
    EXPECT_STREQ(other_->get_formula_expr(1, 1), "Sales[#Headers]");
    EXPECT_STREQ(wb_->get_defined_mame_expr(0), "Sales[#Totals]");
    // The this-row mark prints in its long form, as files hold it.
    EXPECT_EQ(data.conditional_formats.front().rules.front().formulas.front().text, "Sales[[#This Row],[Qty]]>1");
    EXPECT_EQ(data.validations->list.front().formula1, "COUNT(Sales[Qty])>0");
    EXPECT_EQ(model_table->get_column(1).calculated_column_formula, "Sales[[#This Row],[Qty]]*10");
    // The same cells: the results stay.
    EXPECT_EQ(number(ws_, 1, 4), "140");
    EXPECT_EQ(number(ws_, 2, 4), "2");
    EXPECT_EQ(reads(1, 4), std::vector<std::string>{"B2:B5"});

    // The display name is what formulas name the table by.
    sales->set_display_name("Revenue");
    EXPECT_STREQ(sales->name(), "Sales");
    EXPECT_STREQ(ws_->get_formula_expr(1, 4), "SUM(Revenue[Amt])");
    EXPECT_STREQ(other_->get_formula_expr(1, 1), "Revenue[#Headers]");
    EXPECT_STREQ(wb_->get_defined_mame_expr(0), "Revenue[#Totals]");
    EXPECT_EQ(number(ws_, 1, 4), "140");
    ws_->set_num(2, 2, 11);
    EXPECT_EQ(number(ws_, 1, 4), uncalculated);

    const std::string path = file("renamed.xlsx");
    ASSERT_TRUE(doc_->save(path.c_str())) << run_msg();
    ASSERT_NO_FATAL_FAILURE(reload(path));
    ws_ = doc_->get_workbook()->get_sheet(0);
    table_ = static_cast<kiv::iWorksheet_impl*>(ws_)->get_worktable();
    EXPECT_STREQ(ws_->get_formula_expr(2, 4), "Revenue[[#This Row],[Qty]]*2");
    EXPECT_EQ(reads(2, 4), std::vector<std::string>{"A2"});
    calculate();
    EXPECT_EQ(number(ws_, 2, 4), "2");

    if (test_python::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string script = write("check.py", renamed_script);
    EXPECT_EQ(test_python::system("/usr/bin/python3 " + script + " " + path), 0);
}

}  // namespace structured_refs

namespace structured_refs {

// A span of columns (T[[JAN]:[MAR]]) loses only the columns an edit
// deletes, as a range of cells does, whatever items it names with them;
// #REF! only when every column of it goes. Random spans and deleted column
// runs on a fixed seed, each text against the columns a plain model keeps.
TEST_F(StructuredRefs, ASpanOfColumnsLosesOnlyTheColumnsDeleted) {
    ASSERT_TRUE(other_->set_formula(1, 1, "SUM(T[[Qty]:[Amt]])"));
    ASSERT_TRUE(ws_->delete_col(1, 1));
    EXPECT_STREQ(other_->get_formula_expr(1, 1), "SUM(T[Amt])");
    EXPECT_EQ(number(other_, 1, 1), uncalculated);

    const char* names[] = {"X", "JAN", "FEB", "MAR", "APR", "MAY"};
    const char* items[] = {"", "[#Totals],", "[#All],", "[#Data],"};
    std::mt19937 rng(20261216);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 40; ++round) {
        kiv::iWorksheet* sheet = wb_->add_worksheet(("M" + std::to_string(round)).c_str());
        ASSERT_NE(sheet, nullptr) << message();
        for (int c = 0; c < 6; ++c) sheet->set_text(1, 3 + c, names[c]);
        const std::string table = "Tab_" + std::to_string(round);
        ASSERT_NE(sheet->add_tabledef(table.c_str(), 1, 3, 4, 8), nullptr) << message();
        int a = pick(0, 4), b = pick(a + 1, 5);
        const std::string item = items[pick(0, 3)];
        const std::string text = "COUNT(" + table + "[" + item + "[" + names[a] + "]:[" + names[b] + "]])";
        ASSERT_TRUE(other_->set_formula(2, 1, text.c_str())) << text << ": " << message();
        const int first = pick(0, 5), last = pick(first, std::min(first + 2, 5));
        SCOPED_TRACE(text + " without " + names[first] + ".." + names[last]);
        ASSERT_TRUE(sheet->delete_col(3 + first, 3 + last)) << message();
        std::vector<std::string> kept;
        for (int c = a; c <= b; ++c)
            if (c < first || c > last) kept.emplace_back(names[c]);
        std::string expected;
        if (kept.empty()) {
            expected = "COUNT(#REF!)";
        } else if (kept.size() == 1) {
            expected = "COUNT(" + table + (item.empty() ? "[" + kept[0] + "]" : "[" + item + "[" + kept[0] + "]]") + ")";
        } else {
            expected = "COUNT(" + table + "[" + item + "[" + kept.front() + "]:[" + kept.back() + "]])";
        }
        EXPECT_STREQ(other_->get_formula_expr(2, 1), expected.c_str());
    }
}

// After a rename of the table or of a column, the this-row reference to a
// whole row keeps the form files hold (T[[#This Row]]): other programs do
// not read T[#This Row].
TEST_F(StructuredRefs, TheWholeThisRowKeepsItsStoredFormThroughRenames) {
    ASSERT_TRUE(ws_->set_formula(3, 4, "COLUMNS(T[@])+T[@Qty]"));
    EXPECT_STREQ(ws_->get_formula_expr(3, 4), "COLUMNS(T[[#This Row]])+T[[#This Row],[Qty]]");
    ASSERT_TRUE(td_->set_col_name(0, "Count"));
    EXPECT_STREQ(ws_->get_formula_expr(3, 4), "COLUMNS(T[[#This Row]])+T[[#This Row],[Count]]");
    td_->set_display_name("Sales");
    EXPECT_STREQ(ws_->get_formula_expr(3, 4), "COLUMNS(Sales[[#This Row]])+Sales[[#This Row],[Count]]");
}

// hand_table_names.xlsx: tables of one name T on the sheets First (display
// name T_1) and Second (display name T). Formulas know a table by its
// display name: Second!D1 =SUM(T[x]) and D3 =SUM(T[y]) read Second's table,
// D2 =SUM(T_1[x]) First's. What removes or renames First's table, or a
// column of it, reaches D2 alone.
TEST(TableNamesOfTwoSheets, EditsOfOneTableReachOnlyTheTextsNamingItsDisplayName) {
    struct Case {
        const char* edit;
        void (*run)(kiv::iWorkbook& wb);
        const char* d2;  // Second!D2 after the edit; D1 and D3 read as before
    };
    static const auto table_of_first = [](kiv::iWorkbook& wb) {
        kiv::iTabledef* td = wb.get_sheet(0)->get_tabledef_by_name("T");
        EXPECT_NE(td, nullptr) << run_msg();
        return td;
    };
    const Case cases[] = {
        {"the table deleted", [](kiv::iWorkbook& wb) { EXPECT_TRUE(wb.get_sheet(0)->delete_tabledef("T")); },
         "SUM(#REF!)"},
        {"its rows deleted", [](kiv::iWorkbook& wb) { EXPECT_TRUE(wb.get_sheet(0)->delete_row(1, 3)); }, "SUM(#REF!)"},
        {"its cells shifted up", [](kiv::iWorkbook& wb) { EXPECT_TRUE(wb.get_sheet(0)->shift_range_up(1, 2, 4, 3)); },
         "SUM(#REF!)"},
        {"its columns deleted", [](kiv::iWorkbook& wb) { EXPECT_TRUE(wb.get_sheet(0)->delete_col(1, 2)); },
         "SUM(#REF!)"},
        {"its sheet deleted", [](kiv::iWorkbook& wb) { wb.delete_sheet(0); }, "SUM(#REF!)"},
        {"its column y deleted", [](kiv::iWorkbook& wb) { EXPECT_TRUE(wb.get_sheet(0)->delete_col(2, 2)); },
         "SUM(T_1[x])"},
        {"its column y deleted by name", [](kiv::iWorkbook& wb) { table_of_first(wb)->delete_col("y"); },
         "SUM(T_1[x])"},
        {"its column x renamed", [](kiv::iWorkbook& wb) { EXPECT_TRUE(table_of_first(wb)->set_col_name(0, "z")); },
         "SUM(T_1[z])"},
        {"renamed", [](kiv::iWorkbook& wb) { EXPECT_NE(wb.get_sheet(0)->set_tabledef_name(0, "U"), nullptr); },
         "SUM(T_1[x])"},
        {"its display name set", [](kiv::iWorkbook& wb) { table_of_first(wb)->set_display_name("Q"); }, "SUM(Q[x])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        kiv::iDocument* doc = load_document(interface_test::data_file("xlsx/hand_table_names.xlsx").c_str());
        ASSERT_NE(doc, nullptr) << run_msg();
        kiv::iWorkbook& wb = *doc->get_workbook();
        kiv::iWorksheet* second = wb.get_sheet(1);
        ASSERT_NE(second, nullptr);
        const kiv::worktable_t& cells = *static_cast<kiv::iWorksheet_impl*>(second)->get_worktable();
        // As read: both tables named T, each known by its display name.
        kiv::iTabledef* shown = wb.get_sheet(0)->get_tabledef(0);
        ASSERT_NE(shown, nullptr);
        EXPECT_STREQ(shown->name(), "T");
        EXPECT_STREQ(shown->display_name(), "T_1");
        ASSERT_NE(second->get_tabledef(0), nullptr);
        EXPECT_STREQ(second->get_tabledef(0)->name(), "T");
        EXPECT_STREQ(second->get_tabledef(0)->display_name(), "T");
        EXPECT_EQ(reads_of(cells, 1, 4), std::vector<std::string>{"A2:A3"});
        EXPECT_EQ(reads_of(cells, 3, 4), std::vector<std::string>{"B2:B3"});

        c.run(wb);
        second = wb.get_sheet(wb.get_sheet(1) ? 1 : 0);
        EXPECT_STREQ(second->get_formula_expr(1, 4), "SUM(T[x])");
        EXPECT_STREQ(second->get_formula_expr(2, 4), c.d2);
        EXPECT_STREQ(second->get_formula_expr(3, 4), "SUM(T[y])");
        EXPECT_EQ(reads_of(cells, 1, 4), std::vector<std::string>{"A2:A3"});
        EXPECT_EQ(reads_of(cells, 3, 4), std::vector<std::string>{"B2:B3"});
        doc->release();
    }
}

}  // namespace structured_refs
