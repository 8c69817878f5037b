// Formulas moved by row edits are saved as moved: reloaded here and read by
// python3-openpyxl with the texts the edits gave them.
#include <gtest/gtest.h>

#include <string>

#include "document/document_fixture.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using package_test::have_openpyxl;
using package_test::run_command;
using package_test::temp_dir_t;

// Builds formulas on two sheets, shifts the rows they refer to, then checks the rewritten texts
// after a save and reload, first through the document and then through openpyxl. The formulas sit
// in rows 1 to 3, above both edits, so their own addresses stay put.
TEST(FormulaMovePackage, MovedFormulasSaveReloadAndReadInOtherPrograms) {
    document_test::book_t book({"Main", "Other"});
    kiv::worktable_t* main = book.table(0);
    kiv::worktable_t* other = book.table(1);
    ASSERT_TRUE(main->set_value(10, 1, 5.0));
    ASSERT_TRUE(main->set_formula(1, 2, "=$A$10+A5"));
    ASSERT_TRUE(other->set_formula(1, 2, "=Main!A5*2"));
    ASSERT_TRUE(main->set_formula(2, 11, "=A$6+$A7"));
    ASSERT_TRUE(main->set_formula(3, 3, "=SUM(A2:A12)"));
    // Two rows go in at row 4, so A5 becomes A7, $A$10 becomes $A$12 and the SUM range ends at
    // A14.
    ASSERT_TRUE(main->insert_row(1, 16384, 4, 2));
    // Deletes row 9 alone, where $A7 had landed, hence its #REF!; $A$12 drops back to $A$11 and
    // A14 to A13.
    ASSERT_TRUE(main->delete_row(1, 16384, 9, 9));

    temp_dir_t dir;
    const std::string path = dir.file("moved.xlsx");
    book.doc.save(path.c_str(), kiv::file_format_enum::xlsx);

    kiv::xml_document_t loaded;
    loaded.load(path.c_str(), false);
    kiv::worktable_t* main2 = loaded.get_workbook()->get_worksheet(0)->get_active_worktable();
    kiv::worktable_t* other2 = loaded.get_workbook()->get_worksheet(1)->get_active_worktable();
    EXPECT_EQ(main2->get_formula_expr(1, 2), "$A$11+A7");
    EXPECT_EQ(main2->get_formula_expr(2, 11), "A$8+#REF!");
    EXPECT_EQ(main2->get_formula_expr(3, 3), "SUM(A2:A13)");
    // A reference from another sheet must follow edits made on Main.
    EXPECT_EQ(other2->get_formula_expr(1, 2), "Main!A7*2");
    EXPECT_TRUE(main2->get_cell(11, 1).value().has_value());  // the 5 moved from A10 to A11

    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const auto [status, out] = run_command(
        "/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1]); "
        "print(wb['Main']['B1'].value, wb['Main']['K2'].value, wb['Main']['C3'].value, wb['Other']['B1'].value)\" '" +
        path + "'");
    ASSERT_EQ(status, 0) << out;
    // openpyxl returns formula texts with the leading equals sign, which get_formula_expr omits.
    EXPECT_EQ(out, "=$A$11+A7 =A$8+#REF! =SUM(A2:A13) =Main!A7*2\n");
}

}  // namespace
