// A style object of one document applied in another: the format applied is
// the style's own, its custom number format included, though the ids of
// custom formats are each workbook's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "interface/kiv.h"
#include "interface_fixture.h"
#include "python_runner.h"

namespace cross_document_style {

// The fixture adds nothing of its own: file() and write() come from scratch_test and supply the
// paths of the saved workbook, the reader script and its output. The test styles one document with
// another's style objects, checks the result through the C functions, then has openpyxl read the
// saved file.
class CrossDocumentStyle : public interface_test::scratch_test {};

TEST_F(CrossDocumentStyle, ACustomNumberFormatGoesAsItsCode) {
    kiv_document* source = doc_create();
    kiv_workbook* source_wb = doc_get_workbook(source);
    ASSERT_NE(wb_add_worksheet(source_wb, "Source"), nullptr);
    kiv_style* metres = wb_make_normal_style(source_wb);
    kiv_style* grams = wb_make_normal_style(source_wb);
    // Ids below 164 are kept for built-in formats, so a workbook's custom formats count up from
    // 164.
    ASSERT_EQ(style_set_numfmt(metres, "0.0\" m\""), 164);
    ASSERT_EQ(style_set_numfmt(grams, "0.000\" kg\""), 165);  // an id the target has not
    style_set_bold(grams, 1);

    kiv_document* target = doc_create();
    kiv_workbook* wb = doc_get_workbook(target);
    kiv_worksheet* ws = wb_add_worksheet(wb, "Target");
    kiv_style* dollars = wb_make_normal_style(wb);
    ASSERT_EQ(style_set_numfmt(dollars, "#,##0.00\" $\""), 164);  // the id of another code in the source
    ws_set_cell_style(ws, 1, 1, dollars);
    // Copied by id, metres (164) would show dollars in A3, and grams (165) would name a format the
    // target lacks.
    ws_set_cell_style(ws, 2, 1, grams);
    ws_set_cell_style(ws, 3, 1, metres);
    // The corners go row, column, row, column: this is A4:B4. B4 never gets a value, so its check
    // below covers a styled empty cell.
    ws_set_range_style(ws, 4, 1, 4, 2, grams);
    ws_set_row_style(ws, 6, 6, metres);
    // The numbers are written after the styles, so the checks also show that storing a value keeps
    // the cell's format.
    for (int row = 1; row <= 6; ++row) ASSERT_TRUE(ws_set_num(ws, row, 1, 1.5)) << run_msg();

    struct expected_t {
        int row, col;
        const char* code;
    };
    const expected_t cells[] = {{1, 1, "#,##0.00\" $\""}, {2, 1, "0.000\" kg\""}, {3, 1, "0.0\" m\""},
                                {4, 2, "0.000\" kg\""},   {6, 1, "0.0\" m\""}};
    for (const expected_t& e : cells) {
        kiv_style* applied = ws_cell_style(ws, e.row, e.col);
        ASSERT_NE(applied, nullptr) << run_msg();
        // The code is compared, not the id, since the target may number the formats it takes in as
        // it likes.
        EXPECT_STREQ(style_numfmt_code(applied), e.code) << e.row << "," << e.col;
    }
    EXPECT_EQ(style_bold(ws_cell_style(ws, 2, 1)), 1);
    // The source's formats stay as they were.
    EXPECT_STREQ(style_numfmt_code(metres), "0.0\" m\"");
    // Applying grams elsewhere must not renumber it to an id of the target.
    EXPECT_EQ(style_numfmt_id(grams), 165);

    const std::string saved = file("target.xlsx");
    ASSERT_TRUE(doc_save(target, saved.c_str())) << run_msg();
    doc_release(target);
    doc_release(source);
    // The probe exits non-zero when the import fails. The checks above have run by then, so a skip
    // gives up just the reading by openpyxl.
    if (test_python::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) {
        GTEST_SKIP() << "python3-openpyxl is not installed";
    }
    const std::string script = write("read.py",
                                     "import sys, openpyxl\n"
                                     "ws = openpyxl.load_workbook(sys.argv[1])['Target']\n"
                                     "for ref in ('A1', 'A2', 'A3', 'B4', 'A6'):\n"
                                     "    print(ws[ref].number_format)\n"
                                     "print(ws['A2'].font.b)\n");
    const std::string out = file("read.txt");
    ASSERT_EQ(test_python::system("/usr/bin/python3 " + script + " " + saved + " > " + out), 0);
    // One line for each of the five cells, then the bold flag of A2.
    EXPECT_EQ(interface_test::read_file(out),
              "#,##0.00\" $\"\n0.000\" kg\"\n0.0\" m\"\n0.000\" kg\"\n0.0\" m\"\nTrue\n");
}

}  // namespace cross_document_style
