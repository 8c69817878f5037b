// The formula texts around tables: column renames reaching texts that hold
// the name escaped, a table removed leaving #REF! where its name stood
// alone, the tables' column formulas moving with row and column edits, and
// the totals function writing its formula into the totals cell; plus the
// fit-to-pages setting, as the saved file and python3-openpyxl show them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "interface/worksheet_impl.h"
#include "interface_fixture.h"
#include "mta/table/utils/table_definition/tabledef.h"
#include "python_runner.h"

namespace table_texts {

using interface_test::message;

constexpr const char* uncalculated =
    "The cell does not contain a numerical value or is a formula cell that has not been calculated yet.";

bool have_openpyxl() { return test_python::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") == 0; }

// Sheet Data: table T over A1:B5, columns Qty (1 to 4) and Amt (10 to 40);
// sheet Other beside it.
class TableTexts : public interface_test::document_test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(document_test::SetUp());
        ws_ = wb_->add_worksheet("Data");
        other_ = wb_->add_worksheet("Other");
        ASSERT_NE(other_, nullptr);
        table_ = static_cast<kiv::iWorksheet_impl*>(ws_)->get_worktable();
        td_ = ws_->add_tabledef("T", 1, 1, 5, 2);
        ASSERT_NE(td_, nullptr) << run_msg();
        ASSERT_TRUE(td_->set_col_name(0, "Qty"));
        ASSERT_TRUE(td_->set_col_name(1, "Amt"));
        for (int row = 2; row <= 5; ++row) {
            ws_->set_num(row, 1, row - 1);
            ws_->set_num(row, 2, 10 * (row - 1));
        }
    }
    kiv::mta::tabledef_t& model(kiv::iWorksheet* ws = nullptr, const char* name = "T") {
        auto* table = static_cast<kiv::iWorksheet_impl*>(ws ? ws : ws_)->get_worktable();
        return *table->get_tabledef_manager().get_tabledef(name);
    }
    // Sets the column formulas of a column of a table.
    void set_column_formulas(kiv::mta::tabledef_t& table, unsigned long index, std::string calculated,
                             std::string totals) {
        std::deque<kiv::mta::tabledef_column_t> columns;
        for (unsigned long i = 0; i < table.get_column_num(); ++i) columns.push_back(table.get_column(i));
        columns[index].calculated_column_formula = std::move(calculated);
        columns[index].totals_row_formula = std::move(totals);
        table.set_columns(columns);
    }
    // A conditional format and a validation on the sheet with these formulas.
    static void add_records(kiv::worktable_t& sheet, const std::string& format_text,
                            const std::string& validation_text) {
        auto& data = sheet.get_data();
        kiv::conditional_formatting format;
        format.sqref.insert(kiv::range_t{{0, 2, 1, true, false, false}, {0, 5, 1, true, false, false}});
        kiv::cf_rule rule;
        rule.type = 10;  // expression
        rule.priority = 1;
        rule.formulas.push_back(kiv::formula_rule{format_text, ""});
        format.rules.push_back(rule);
        data.conditional_formats.push_back(format);
        kiv::data_validation validation;
        validation.type = 1;  // custom
        validation.sqref.insert(kiv::range_t{{0, 2, 2, true, false, false}, {0, 5, 2, true, false, false}});
        validation.formula1 = validation_text;
        if (!data.validations) data.validations.emplace();
        data.validations->list.push_back(validation);
    }
    std::string formula(kiv::iWorksheet* ws, int row, int col) const {
        const char* text = ws->get_formula_expr(row, col);
        return text ? text : "(none)";
    }
    std::vector<int> range() const {
        int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        td_->range(&r1, &c1, &r2, &c2);
        return {r1, c1, r2, c2};
    }

    kiv::iWorksheet* ws_ = nullptr;
    kiv::iWorksheet* other_ = nullptr;
    kiv::worktable_t* table_ = nullptr;
    kiv::iTabledef* td_ = nullptr;
};

// Texts hold a column name with ' # [ ] escaped by a quote; renaming such a
// column reaches every text, not only the cells' formulas.
TEST_F(TableTexts, RenamingAColumnWhoseNameIsEscapedReachesEveryText) {
    struct named {
        const char* name;
        const char* escaped;
    };
    const named cases[] = {{"Q#", "Q'#"}, {"It's", "It''s"}, {"a[1]", "a'[1']"}};
    for (const named& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(td_->set_col_name(0, c.name)) << message();
        const std::string column = std::string("[") + c.escaped + "]";
        auto& data = table_->get_data();
        data.conditional_formats.clear();
        data.validations.reset();
        data.kept_elements.clear();
        add_records(*table_, "SUM(T" + column + ")>1", "COUNT(T" + column + ")>0");
        data.kept_elements.emplace_back(
            "extLst",
            "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" "
            "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:conditionalFormattings>"
            "<x14:conditionalFormatting xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\">"
            "<x14:cfRule type=\"expression\" priority=\"2\" id=\"{A}\"><xm:f>COUNT(T" +
                column +
                ")&gt;1</xm:f></x14:cfRule><xm:sqref>A2:A5</xm:sqref></x14:conditionalFormatting>"
                "</x14:conditionalFormattings></ext></extLst>");
        set_column_formulas(model(), 1, "T[[#This Row]," + column + "]*10", "SUM(T" + column + ")");
        ASSERT_TRUE(ws_->set_formula(1, 4, ("SUM(T" + column + ")").c_str())) << message();

        ASSERT_TRUE(td_->set_col_name(0, "N")) << message();
        EXPECT_EQ(formula(ws_, 1, 4), "SUM(T[N])");
        EXPECT_EQ(data.conditional_formats.front().rules.front().formulas.front().text, "SUM(T[N])>1");
        EXPECT_EQ(data.validations->list.front().formula1, "COUNT(T[N])>0");
        EXPECT_NE(data.kept_elements.back().second.find("<xm:f>COUNT(T[N])&gt;1</xm:f>"), std::string::npos)
            << data.kept_elements.back().second;
        EXPECT_EQ(model().get_column(1).calculated_column_formula, "T[[#This Row],[N]]*10");
        EXPECT_EQ(model().get_column(1).totals_row_formula, "SUM(T[N])");
    }
}

// ws_delete_tabledef: the table's name alone reads #REF! in the records of
// every sheet, as it does in the cells' formulas; other names, and a column
// range of the table's name (T:T), stay, through a rename too.
TEST_F(TableTexts, DeletingATableLeavesRefErrorsWhereItsNameStoodAlone) {
    ASSERT_TRUE(other_->set_formula(1, 1, "ROWS(T)"));
    add_records(*table_, "ROWS(T)>1", "COUNT(t)+COUNT(Other!A1)>0");
    kiv::worktable_t& other_sheet = *static_cast<kiv::iWorksheet_impl*>(other_)->get_worktable();
    add_records(other_sheet, "SUM(T[Amt])+ROWS(T)>1", "TX+SUM(T:T)>0");
    ASSERT_NE(ws_->set_tabledef_name(0, "Sales"), nullptr) << message();
    EXPECT_EQ(table_->get_data().validations->list.front().formula1, "COUNT(Sales)+COUNT(Other!A1)>0");
    EXPECT_EQ(other_sheet.get_data().validations->list.front().formula1, "TX+SUM(T:T)>0");
    ASSERT_TRUE(ws_->delete_tabledef("Sales"));
    EXPECT_EQ(formula(other_, 1, 1), "ROWS(#REF!)");
    const auto& data = table_->get_data();
    EXPECT_EQ(data.conditional_formats.front().rules.front().formulas.front().text, "ROWS(#REF!)>1");
    EXPECT_EQ(data.validations->list.front().formula1, "COUNT(#REF!)+COUNT(Other!A1)>0");
    const auto& other = other_sheet.get_data();
    EXPECT_EQ(other.conditional_formats.front().rules.front().formulas.front().text, "SUM(#REF!)+ROWS(#REF!)>1");
    EXPECT_EQ(other.validations->list.front().formula1, "TX+SUM(T:T)>0");
}

// A table's calculated-column and totals-row formulas move with every row
// and column edit as its cells' formulas do: after each edit each reads as
// the formula of the cell it stands for (the first data cell, the totals
// cell), and a table on another sheet reading the edited one follows too.
TEST_F(TableTexts, ColumnFormulasMoveWithEveryRowAndColumnEdit) {
    td_->set_display_total(true);  // A1:B6
    ASSERT_EQ(range(), (std::vector<int>{1, 1, 6, 2}));
    const char* amount = "T[[#This Row],[Qty]]*2+$D$1";
    const char* total = "SUM(T[Amt])+$D$1";
    const char* quantity = "E2*10";
    set_column_formulas(model(), 0, quantity, "");
    set_column_formulas(model(), 1, amount, total);
    // The cells the formulas stand for hold them too.
    for (int row = 2; row <= 5; ++row) {
        ASSERT_TRUE(ws_->set_formula(row, 1, ("E" + std::to_string(row) + "*10").c_str())) << message();
        ASSERT_TRUE(ws_->set_formula(row, 2, amount)) << message();
    }
    ASSERT_TRUE(ws_->set_formula(6, 2, total)) << message();
    ASSERT_NE(other_->add_tabledef("U", 1, 1, 3, 1), nullptr) << message();
    set_column_formulas(model(other_, "U"), 0, "Data!$D$1*2", "");

    struct edit_t {
        const char* what;
        bool (kiv::iWorksheet::*call)(int, int);
        int first;
        int second;  // the count of an insertion, the last line of a deletion
    };
    const edit_t edits[] = {
        {"a row above", &kiv::iWorksheet::insert_row, 1, 1},         // A2:B7
        {"two columns left", &kiv::iWorksheet::insert_col, 1, 2},    // C2:D7
        {"two rows inside", &kiv::iWorksheet::insert_row, 5, 2},     // C2:D9, rows 5 and 6 empty
        {"the first data row", &kiv::iWorksheet::delete_row, 3, 3},  // C2:D8
        {"the row above", &kiv::iWorksheet::delete_row, 1, 1},       // C1:D7
        {"a column inside", &kiv::iWorksheet::insert_col, 4, 1},     // C1:E7
        {"the columns left", &kiv::iWorksheet::delete_col, 1, 2},    // A1:C7
        {"the empty rows", &kiv::iWorksheet::delete_row, 3, 4},      // A1:C5
    };
    for (const edit_t& e : edits) {
        SCOPED_TRACE(e.what);
        ASSERT_TRUE((ws_->*e.call)(e.first, e.second)) << message();
        const std::vector<int> r = range();
        kiv::mta::tabledef_t& table = model();
        const unsigned long last = table.get_column_num() - 1;
        EXPECT_EQ(table.get_column(0).calculated_column_formula, formula(ws_, r[0] + 1, r[1]));
        EXPECT_EQ(table.get_column(last).calculated_column_formula, formula(ws_, r[0] + 1, r[3]));
        EXPECT_EQ(table.get_column(last).totals_row_formula, formula(ws_, r[2], r[3]));
    }
    // D1 went down a row, right three columns, up a row and left two.
    EXPECT_EQ(range(), (std::vector<int>{1, 1, 5, 3}));
    EXPECT_EQ(model().get_column(2).calculated_column_formula, "T[[#This Row],[Qty]]*2+$E$1");
    EXPECT_EQ(model().get_column(2).totals_row_formula, "SUM(T[Amt])+$E$1");
    EXPECT_EQ(model(other_, "U").get_column(0).calculated_column_formula, "Data!$E$1*2");

    // As saved.
    const std::string path = save("moved.xlsx");
    const std::string part = interface_test::package_entry(path, "", "table1.xml");
    EXPECT_NE(part.find("<calculatedColumnFormula>T[[#This Row],[Qty]]*2+$E$1</calculatedColumnFormula>"),
              std::string::npos)
        << part;
}

const char* totals_script = R"(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb['Data']
t = ws.tables['Sales']
assert t.ref == 'A1:C6', t.ref
assert ws['A6'].value == 'Total', ws['A6'].value
assert ws['C6'].value == '=SUBTOTAL(109,Sales[Net])', ws['C6'].value
columns = t.tableColumns
assert [c.totalsRowFunction for c in columns] == [None, None, 'sum'], [c.totalsRowFunction for c in columns]
)";

// A built-in totals function writes its SUBTOTAL formula into the totals
// cell, with no result until a calculation; the formula follows renames and
// column edits; none clears it and leaves a label; custom keeps it.
TEST_F(TableTexts, ATotalsFunctionWritesItsFormulaIntoTheTotalsCell) {
    struct func_t {
        TotalsFuncEnum func;
        const char* text;
    };
    const func_t funcs[] = {
        {TOTALS_FUNC_AVERAGE, "SUBTOTAL(101,T[Amt])"}, {TOTALS_FUNC_COUNT_NUMS, "SUBTOTAL(102,T[Amt])"},
        {TOTALS_FUNC_COUNT, "SUBTOTAL(103,T[Amt])"},   {TOTALS_FUNC_MAX, "SUBTOTAL(104,T[Amt])"},
        {TOTALS_FUNC_MIN, "SUBTOTAL(105,T[Amt])"},     {TOTALS_FUNC_STDDEV, "SUBTOTAL(107,T[Amt])"},
        {TOTALS_FUNC_VAR, "SUBTOTAL(110,T[Amt])"},     {TOTALS_FUNC_SUM, "SUBTOTAL(109,T[Amt])"},
    };
    for (const func_t& f : funcs) {
        td_->set_totals_row_func(1, f.func);
        EXPECT_EQ(formula(ws_, 6, 2), f.text);
    }
    EXPECT_EQ(range(), (std::vector<int>{1, 1, 6, 2}));
    EXPECT_EQ(ws_->get_text(6, 1), std::string("Total"));
    kiv::add_msg("");
    ws_->get_num(6, 2);
    EXPECT_EQ(message(), uncalculated);

    // None on the labelled column leaves its label; on the other it clears
    // the formula; custom keeps the cell's formula as the column's.
    td_->set_totals_row_func(0, TOTALS_FUNC_NONE);
    EXPECT_EQ(ws_->get_text(6, 1), std::string("Total"));
    td_->set_totals_row_func(1, TOTALS_FUNC_NONE);
    EXPECT_FALSE(ws_->contains_formula(6, 2));
    td_->set_totals_row_func(1, TOTALS_FUNC_SUM);
    td_->set_totals_row_func(1, TOTALS_FUNC_CUSTOM);
    EXPECT_EQ(formula(ws_, 6, 2), "SUBTOTAL(109,T[Amt])");
    EXPECT_EQ(model().get_column(1).totals_row_formula, "SUBTOTAL(109,T[Amt])");
    td_->set_totals_row_func(1, TOTALS_FUNC_SUM);
    EXPECT_EQ(model().get_column(1).totals_row_formula, "");

    // Names needing their own brackets or escapes.
    ASSERT_TRUE(td_->set_col_name(1, "Net [x], $")) << message();
    td_->set_totals_row_func(1, TOTALS_FUNC_MAX);
    EXPECT_EQ(formula(ws_, 6, 2), "SUBTOTAL(104,T[[Net '[x'], $]])");
    td_->set_totals_row_func(1, TOTALS_FUNC_SUM);

    // Renames and a column inserted in the table.
    ASSERT_TRUE(td_->set_col_name(1, "Net")) << message();
    ASSERT_NE(ws_->set_tabledef_name(0, "Sales"), nullptr) << message();
    ASSERT_TRUE(ws_->insert_col(2, 1)) << message();
    EXPECT_EQ(formula(ws_, 6, 3), "SUBTOTAL(109,Sales[Net])");

    const std::string path = save("totals.xlsx");
    const std::string part = interface_test::package_entry(path, "", "table1.xml");
    EXPECT_NE(part.find("totalsRowFunction=\"sum\""), std::string::npos) << part;
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string script = write("check.py", totals_script);
    EXPECT_EQ(test_python::system("/usr/bin/python3 " + script + " " + path), 0);
}

const char* fit_script = R"(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
expected = {'Wide': (1, 0), 'High': (None, 3), 'Plain': (None, None)}
for name, (width, height) in expected.items():
    ws = wb[name]
    fit = ws.sheet_properties.pageSetUpPr is not None and ws.sheet_properties.pageSetUpPr.fitToPage
    assert bool(fit) == (name != 'Plain'), (name, fit)
    got = (ws.page_setup.fitToWidth, ws.page_setup.fitToHeight)
    assert got == (width, height), (name, got)
)";

// Fit to pages: setting either count turns fitting on (fitToPage), a width
// of 1 is written, 0 means as many pages as needed, negative counts are
// refused with a message.
TEST_F(TableTexts, FitToPagesTurnsFittingOnAndTakesZero) {
    kiv::iWorksheet* wide = wb_->add_worksheet("Wide");
    kiv::iWorksheet* high = wb_->add_worksheet("High");
    ASSERT_NE(wb_->add_worksheet("Plain"), nullptr);
    wide->set_fit_page_width(1);
    wide->set_fit_page_height(0);
    EXPECT_EQ(wide->fit_page_height(), 0);
    high->set_fit_page_height(3);
    kiv::add_msg("");
    high->set_fit_page_width(-1);
    EXPECT_EQ(message(), "The number of pages to fit to cannot be negative.");
    high->set_fit_page_height(-2);
    EXPECT_EQ(high->fit_page_height(), 3);
    EXPECT_EQ(high->fit_page_width(), 1);

    const std::string path = save("fit.xlsx");
    ASSERT_NO_FATAL_FAILURE(reload(path));
    EXPECT_EQ(wb_->get_sheet(2)->fit_page_height(), 0);
    EXPECT_EQ(wb_->get_sheet(3)->fit_page_height(), 3);
    const std::string again = save("again.xlsx");
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string script = write("check.py", fit_script);
    for (const std::string& file : {path, again})
        EXPECT_EQ(test_python::system("/usr/bin/python3 " + script + " " + file), 0) << file;
}

}  // namespace table_texts
