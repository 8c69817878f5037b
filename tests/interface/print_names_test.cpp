// A sheet's print area and print titles are names scoped to that sheet
// (_xlnm.Print_Area, _xlnm.Print_Titles), set through the workbook's defined
// names: the saved file gives them to python3-openpyxl as the sheet's print
// settings, and they read back here.
#include <gtest/gtest.h>

#include <string>

#include "interface_fixture.h"
#include "package/package_util.h"

namespace print_names {

// The print area's ranges without their sheet (openpyxl 3.0 gives a list of
// them, later versions one text with the sheet's name).
constexpr const char* openpyxl_print_check = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for name in ('Report', 'Other'):
    ws = wb[name]
    area = ws.print_area
    if isinstance(area, str):
        area = area.split(',')
    if area is not None:
        area = ','.join(a.split('!')[-1] for a in area)
    print(name, area, ws.print_title_rows, ws.print_title_cols)
)PY";

class PrintNames : public interface_test::document_test {};

TEST_F(PrintNames, AreaAndTitlesScopedToASheetAreItsPrintSettings) {
    kiv::iWorksheet* report = wb_->add_worksheet("Report");
    ASSERT_NE(wb_->add_worksheet("Other"), nullptr);
    for (int row = 1; row <= 20; ++row) {
        report->set_text(row, 1, "item");
        report->set_num(row, 2, row);
    }
    ASSERT_TRUE(wb_->set_defined_name("_xlnm.Print_Area", "Report!$A$1:$C$20", "Report")) << run_msg();
    ASSERT_TRUE(wb_->set_defined_name("_xlnm.Print_Titles", "Report!$1:$2,Report!$A:$A", "Report")) << run_msg();

    const std::string path = save("print.xlsx");
    ASSERT_NO_FATAL_FAILURE(reload(path));
    ASSERT_EQ(wb_->defined_mame_num(), 2);
    for (int i = 0; i < 2; ++i) {
        bool local = false;
        const std::string name = wb_->get_defined_mame(i, &local);
        EXPECT_TRUE(local) << name;
        EXPECT_STREQ(wb_->get_local_mame(i), "Report") << name;
        EXPECT_STREQ(wb_->get_defined_mame_expr(i),
                     name == "_xlnm.Print_Area" ? "Report!$A$1:$C$20" : "Report!$1:$2,Report!$A:$A")
            << name;
    }

    if (!package_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const auto [status, output] = package_test::run_python(file("check.py"), openpyxl_print_check, path);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output, "Report $A$1:$C$20 $1:$2 $A:$A\nOther None None None\n");
}

}  // namespace print_names
