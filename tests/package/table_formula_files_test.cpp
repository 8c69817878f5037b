// Formulas of table cells in a file libxlsxwriter wrote: the structured
// references without a table name ([Qty], [[#This Row],Qty]) resolve to the
// table holding the cell, and python3-openpyxl reads the formulas we save as
// the file held them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "mta/formula/formula_cell.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

kiv::worktable_t* sheet_table(kiv::xml_document_t& doc, const std::string& name) {
    for (kiv::Sheet& sheet : doc.get_workbook()->get_sheets()) {
        if (sheet.name == name && sheet.worksheet) return sheet.worksheet->get_active_worktable();
    }
    return nullptr;
}

// The structured reference among a formula cell's tokens.
const kiv::mta::tabledef_ref* table_ref_of(const kiv::mta::formula::formula_cell& cell) {
    for (const auto& token : cell.get_tokens()) {
        if (token.get_opcode() == kiv::mta::formula::opcode_t::table_ref) {
            return &std::get<kiv::mta::tabledef_ref>(token.get_value());
        }
    }
    return nullptr;
}

// Sheet "Sales": the table Sales A1:D6 (Item, Qty, Price, Total) with the
// calculated column D2:D5 `[[#This Row],Qty]*[[#This Row],Price]` and the
// totals B6 `SUBTOTAL(109,[Qty])`, C6 `SUBTOTAL(101,[Price])`.
TEST(TableFormulaFiles, ReferencesWithoutATableNameResolveToTheCellsTable) {
    kiv::xml_document_t doc;
    doc.load(xlsx_fixture("lxw_tables").c_str(), false);
    kiv::worktable_t* sales = sheet_table(doc, "Sales");
    ASSERT_NE(sales, nullptr);
    struct case_t {
        int row;
        int col;
        const char* column;
        int items;
    };
    for (const case_t& c : {case_t{2, 4, "Qty", 2}, case_t{5, 4, "Qty", 2}, case_t{6, 2, "Qty", 0},
                            case_t{6, 3, "Price", 0}}) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
        const kiv::mta::formula::formula_cell* cell = sales->get_formula_cell__(c.row, c.col);
        ASSERT_NE(cell, nullptr);
        const kiv::mta::tabledef_ref* ref = table_ref_of(*cell);
        ASSERT_NE(ref, nullptr) << "tokens: " << cell->get_tokens().size();
        EXPECT_EQ(ref->table_name, "Sales");
        EXPECT_EQ(ref->first_column, c.column);
        EXPECT_EQ(ref->items, c.items);
    }
    EXPECT_EQ(sales->get_formula_expr(6, 2), "SUBTOTAL(109,[Qty])");

    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    temp_dir_t dir;
    const std::string saved = dir.file("saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const std::string script = dir.file("formulas.py");
    std::ofstream(script) << "import sys, openpyxl\n"
                             "ws = openpyxl.load_workbook(sys.argv[1])['Sales']\n"
                             "print(ws['D2'].value, ws['B6'].value, ws['C6'].value)\n";
    const auto [status, output] = run_command("/usr/bin/python3 " + script + " '" + saved + "'");
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output, "=[[#This Row],Qty]*[[#This Row],Price] =SUBTOTAL(109,[Qty]) =SUBTOTAL(101,[Price])\n");
}

}  // namespace
