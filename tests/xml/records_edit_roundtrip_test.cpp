// A sheet that openpyxl wrote, edited through the cell table and saved:
// openpyxl reads its conditional format, validation, filter, protected range
// and page breaks where the edits moved them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "part_test_util.h"

namespace {

// What openpyxl reads of the sheet "Data" (the protected range from the
// sheet's XML, as openpyxl 3.0 does not read it) and of the list's sheet.
constexpr const char* openpyxl_records = R"(
import re, sys, zipfile, openpyxl
path = sys.argv[1]
wb = openpyxl.load_workbook(path)
ws = wb["Data"]
for cf in ws.conditional_formatting:
    print("cf", str(cf.sqref), [f for r in cf.rules for f in r.formula])
for dv in ws.data_validations.dataValidation:
    print("dv", str(dv.sqref), dv.type, dv.formula1)
af = ws.auto_filter
print("filter", af.ref, [c.colId for c in af.filterColumn], af.sortState.ref,
      [c.ref for c in af.sortState.sortCondition])
print("breaks", [b.id for b in ws.row_breaks.brk], [b.id for b in ws.col_breaks.brk])
print("kinds", [ws.cell(row=r, column=2).value for r in (2, 3, 4, 5, 6)])
with zipfile.ZipFile(path) as z:
    print("protected", re.findall(r"<protectedRange [^>]*>", z.read("xl/worksheets/sheet1.xml").decode()))
print("list", [wb["Lists"].cell(row=r, column=1).value for r in (1, 2, 6)])
)";

TEST(RecordsEditFiles, EditsOfALoadedSheetMoveItsRecordsAndOpenpyxlReadsThemMoved) {
    if (!xml_test::loads_xlsx_packages()) GTEST_SKIP() << "this build does not load xlsx packages";
    kiv::xml_document_t doc;
    doc.load(xml_test::fixture("openpyxl_edit_records").c_str(), false);
    kiv::workbook_t& wb = *doc.get_workbook();
    kiv::worktable_t& data = *wb.get_worksheet("Data")->get_active_worktable();
    kiv::worktable_t& lists = *wb.get_worksheet("Lists")->get_active_worktable();
    // Two rows open at row 3, column B goes, and the list's sheet gains a
    // first row.
    ASSERT_TRUE(data.insert_row(1, kiv::max_cols, 3, 2));
    ASSERT_TRUE(data.delete_col(1, kiv::max_rows, 2, 2));
    ASSERT_TRUE(lists.insert_row(1, kiv::max_cols, 1, 1));
    const std::string saved = xml_test::temp_path("edit_records.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);

    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const auto [status, output] =
        xml_test::run_python("import sys\nsys.argv = ['x', '" + saved + "']\n" + openpyxl_records);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output,
              "cf A2:C12 ['$A2>$C$7']\n"
              "dv B2:B12 list Lists!$A$2:$A$6\n"
              "filter A1:C12 [1] B2:B12 ['B2:B12']\n"
              "breaks [7] [1]\n"
              "kinds ['blue', None, None, 'red', 'blue']\n"
              "protected ['<protectedRange sqref=\"C10:C10\" name=\"Edit\"/>']\n"
              "list [None, 'red', 'white']\n");
}

}  // namespace
