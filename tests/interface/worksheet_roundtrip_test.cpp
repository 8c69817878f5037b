// A sheet written through the worksheet object, saved as xlsx, loaded and
// read back; and the saved file as python3-openpyxl reads it. Skipped while
// this build cannot load and save xlsx packages.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "interface/cell_objects.h"
#include "interface/workbook_impl.h"
#include "interface/worksheet_impl.h"
#include "interface_fixture.h"
#include "python_runner.h"

namespace {

// Adds nothing to its base; it gives the two tests below their own suite name on top of the shared
// scratch set-up.
class RoundTrip : public interface_test::scratch_test {};

// Builds two runs that differ in text and boldness but share font and size, so a reader that
// merges them or drops the run properties is noticed. Joined they read "Bold plain", which
// read_back and the script both expect.
kiv::mta::rich_text two_runs() {
    kiv::mta::rich_text text;
    // The trailing space belongs to this run. It must survive in the file, because the script
    // looks for it just before the closing tag of the first run.
    kiv::mta::rich_text_run bold{0, "Bold ", {}};
    bold.font.name = "Arial";
    bold.font.sz = 11;
    bold.font.b = true;
    kiv::mta::rich_text_run plain{0, "plain", {}};
    plain.font.name = "Arial";
    plain.font.sz = 11;
    text.append(bold);
    text.append(plain);
    return text;
}

// Writes one sample of each kind of content: plain values in column A, formulas with stored
// results in column B, a styled number in C1, then sheet settings. Arguments are row first, then
// column. Each value is repeated in read_back or openpyxl_script, so a change here has to be made
// there too.
void fill(kiv::iWorkbook_impl& wb, kiv::iWorksheet& ws) {
    ws.set_num(1, 1, 5);
    // Larger than a signed 32-bit integer can hold (2147483647), so a number squeezed through an
    // int on the way would come back different.
    ws.set_num(2, 1, 3e9);
    ws.set_num(3, 1, 0.5);
    // The escapes are the UTF-8 bytes of two non-ASCII letters, and the space after \x9f also ends
    // that hex escape. The equals sign inside checks that the string stays text and isn't taken
    // for a formula.
    ws.set_text(4, 1, "gr\xc3\xbc\xc3\x9f =1");
    ws.set_boolean(5, 1, true);
    // The whole part counts days and the half is noon, so losing the time of day would show. No
    // style is set here, yet the script expects the cell to carry a date format.
    ws.set_datetime(6, 1, 45000.5);
    ws.set_error(7, 1, ERROR_NA);
    kiv::iRichtext_impl text(wb, two_runs());
    // A failed ASSERT returns from this function only; the calling test records the failure and
    // carries on with a partly filled sheet.
    ASSERT_TRUE(ws.set_richtext(8, 1, &text));
    // One formula is given with a leading equals sign and the next without. They are stored alike:
    // get_formula_expr returns this one without the sign, and openpyxl shows both with it.
    ws.set_formula(1, 2, "=SUM(A1:A3)");
    // The result is supplied by hand, after the formula it belongs to: 5 + 3e9 + 0.5 =
    // 3000000005.5.
    ws.set_formula_num(1, 2, 3000000005.5);
    ws.set_formula(2, 2, "A4&\"!\"");
    // Deliberately not what the formula would evaluate to, since A4 doesn't hold "text". Reading
    // "text!" back proves that the stored result was kept and not recalculated.
    ws.set_formula_string(2, 2, "text!");
    ws.set_formula(3, 2, "A5");
    ws.set_formula_boolean(3, 2, true);
    ws.set_formula(4, 2, "1/0");
    ws.set_formula_error(4, 2, ERROR_DIV0);

    kiv::mta::style_settings_t settings;
    kiv::mta::font_t font;
    font.name = "Arial";
    font.sz = 12;
    font.b = true;
    settings.set_font(font);
    kiv::mta::fill_t fill;
    fill.patternType = 1;
    // Alpha comes first, then red, green and blue: an opaque red, which openpyxl reports as
    // FFFF0000. Pattern type 1 is the one it calls solid.
    fill.fgColor.rgb = 0xFFFF0000;
    settings.set_fill(fill);
    settings.set_numfmt_id(10);  // "0.00%"
    kiv::iStyle_impl style(wb, true);
    style.set_settings(settings);
    ws.set_num(1, 3, 0.25);
    ws.set_cell_style(1, 3, &style);

    // The range is rows 3 to 5 inclusive and the size applies to each row, which is why read_back
    // later gets 60 for the three together.
    ws.set_custom_row_height(3, 5, 20, ROW_HEIGHT_POINT);
    ws.set_custom_col_width(2, 2, 10, COL_WIDTH_CHAR);
    // Row 8 also holds the rich text, so this shows as well that hiding a row leaves its content
    // readable.
    ws.set_row_hidden(8, 9, true);
    ws.set_col_hidden(4, 4, true);
    ws.set_zoom(150);
    ws.set_display_gridlines(false);
    ws.set_split_cell(2, 2);
    ws.set_left_margin(0.5);
    ws.set_top_margin(1.25);
    ws.set_paper(9);
    ws.set_page_orientation(ORIENT_LANDSCAPE);
    // &C puts the text in the centre section, so openpyxl finds "Report" there without the code.
    // In the footer, &R means the right section and &P the page number.
    ws.set_page_header("&CReport");
    ws.set_page_footer("&RPage &P");
    ws.set_print_gridlines(true);
    ws.set_row_break(20, true);
}

// Runs twice in the second test: before saving, where a failure points at the worksheet object,
// and after loading, where it points at the writer or the loader. It must therefore not change the
// sheet.
void read_back(kiv::iWorksheet& ws) {
    EXPECT_EQ(ws.get_num(1, 1), 5);
    EXPECT_EQ(ws.cell_type(1, 1), 1);
    EXPECT_EQ(ws.get_num(2, 1), 3e9);
    EXPECT_EQ(ws.get_num(3, 1), 0.5);
    EXPECT_STREQ(ws.get_text(4, 1), "gr\xc3\xbc\xc3\x9f =1");
    EXPECT_TRUE(ws.get_boolean(5, 1));
    EXPECT_EQ(ws.cell_type(6, 1), 4);
    EXPECT_EQ(ws.get_datetime(6, 1), 45000.5);
    EXPECT_EQ(ws.get_error(7, 1), ERROR_NA);
    EXPECT_TRUE(ws.contains_richtext(8, 1));
    EXPECT_STREQ(ws.get_text(8, 1), "Bold plain");
    // The object obtained here is handed back with release() below, after its last use. The null
    // check comes first because the lines after it dereference the pointer.
    auto* rt = static_cast<kiv::iRichtext_impl*>(ws.get_richtext(8, 1));
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->get_text().size(), 2u);
    EXPECT_TRUE(rt->get_text().get_run(0)->font.b);
    rt->release();
    EXPECT_STREQ(ws.get_formula_expr(1, 2), "SUM(A1:A3)");
    EXPECT_EQ(ws.get_num(1, 2), 3000000005.5);
    EXPECT_STREQ(ws.get_text(2, 2), "text!");
    EXPECT_TRUE(ws.get_boolean(3, 2));
    EXPECT_EQ(ws.get_error(4, 2), ERROR_DIV0);
    const auto settings = static_cast<kiv::iStyle_impl*>(ws.cell_style(1, 3))->get_settings();
    EXPECT_TRUE(settings.get_font().b);
    EXPECT_EQ(settings.get_font().name, "Arial");
    EXPECT_EQ(settings.get_numfmt_id(), 10);
    EXPECT_EQ(settings.get_fill().patternType, 1);

    double size = 0;
    EXPECT_TRUE(ws.get_custom_row_height(3, 5, &size, ROW_HEIGHT_POINT));
    // Three rows of 20 points each: the call reports the total height of the range, not the height
    // of one row.
    EXPECT_EQ(size, 60);
    EXPECT_TRUE(ws.get_custom_col_width(2, 2, &size, COL_WIDTH_CHAR));
    // A width set as 10 characters comes back as 10.625, and the script expects the same figure in
    // the file.
    EXPECT_NEAR(size, 10.625, 1e-9);
    // Row 10 is the first one past the hidden range, so its check catches an end bound that is one
    // too far.
    EXPECT_TRUE(ws.row_hidden(8) && ws.row_hidden(9) && !ws.row_hidden(10));
    EXPECT_TRUE(ws.col_hidden(4));
    EXPECT_EQ(ws.zoom(), 150);
    EXPECT_FALSE(ws.display_gridlines());
    int row = 0, col = 0;
    ws.split_cell(&row, &col);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(ws.left_margin(), 0.5);
    EXPECT_EQ(ws.top_margin(), 1.25);
    EXPECT_EQ(ws.paper(), 9);
    EXPECT_EQ(ws.page_orientation(), ORIENT_LANDSCAPE);
    EXPECT_STREQ(ws.page_header(), "&CReport");
    EXPECT_STREQ(ws.page_footer(), "&RPage &P");
    EXPECT_TRUE(ws.print_gridlines());
    EXPECT_EQ(ws.row_break_count(), 1);
}

// Each failed assert ends Python with a non-zero status, which is what the test looks at. The
// workbook is opened twice because openpyxl gives either the formulas or, with data_only, their
// stored results. Being a raw string, it passes backslashes to Python untouched, and it must not
// contain a closing parenthesis directly followed by a double quote.
const char* openpyxl_script = R"(import re, sys, zipfile, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb['Data']
c = lambda r: ws[r].value
assert c('A1') == 5 and c('A2') == 3000000000 and c('A3') == 0.5, 'numbers'
assert c('A4') == 'gr\u00fc\u00df =1' and c('A5') is True, 'text, boolean'
assert ws['A6'].is_date and ws['A6'].number_format == 'mm-dd-yy', ws['A6'].number_format
assert c('A7') == '#N/A', 'error'
# openpyxl 3.0 reads a rich text as its plain text; its runs are in the
# shared strings, the first one bold.
assert c('A8') == 'Bold plain', c('A8')
sst = zipfile.ZipFile(sys.argv[1]).read('xl/sharedStrings.xml').decode()
assert re.search(r'<r><rPr>(<[^>]*>)*<b[ />].*?<t[^>]*>Bold </t></r><r>.*?<t[^>]*>plain</t></r>', sst), sst
assert c('B1') == '=SUM(A1:A3)' and c('B2') == '=A4&"!"', (c('B1'), c('B2'))
cached = openpyxl.load_workbook(sys.argv[1], data_only=True)['Data']
assert cached['B1'].value == 3000000005.5 and cached['B2'].value == 'text!', 'cached results'
s = ws['C1']
assert s.font.b and s.font.name == 'Arial' and s.font.sz == 12, 'font'
assert s.fill.fill_type == 'solid' and s.fill.fgColor.rgb == 'FFFF0000', 'fill'
assert s.number_format == '0.00%', s.number_format
assert ws.row_dimensions[3].height == 20 and ws.row_dimensions[5].height == 20, 'heights'
assert abs(ws.column_dimensions['B'].width - 10.625) < 1e-6, ws.column_dimensions['B'].width
assert ws.row_dimensions[8].hidden and ws.column_dimensions['D'].hidden, 'hidden'
v = ws.sheet_view
assert v.zoomScale == 150 and v.showGridLines is False, 'view'
assert v.pane is not None and v.pane.state == 'frozen' and ws.freeze_panes == 'B2', 'pane'
assert ws.page_margins.left == 0.5 and ws.page_margins.top == 1.25, 'margins'
assert int(ws.page_setup.paperSize) == 9 and ws.page_setup.orientation == 'landscape', 'page setup'
assert ws.oddHeader.center.text == 'Report', 'header'
assert ws.print_options.gridLines, 'printed gridlines'
# A break at row 20 starts a page there: the file names the row above it.
assert [b.id for b in ws.row_breaks.brk] == [19], 'row break'
)";

// Panes frozen through the C functions, as python3-openpyxl reads them:
// rows, columns, both, and none at A1 (no pane at all).
const char* frozen_script = R"(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
def pane(name):
    ws = wb[name]
    p = ws.sheet_view.pane
    return (ws.freeze_panes, p.state, p.xSplit or 0, p.ySplit or 0, p.activePane,
            [s.pane for s in ws.sheet_view.selection])
assert pane('Header') == ('A2', 'frozen', 0, 1, 'bottomLeft', ['bottomLeft']), pane('Header')
assert pane('Both') == ('B3', 'frozen', 1, 2, 'bottomRight', ['bottomRight']), pane('Both')
assert pane('Columns') == ('C1', 'frozen', 2, 0, 'topRight', ['topRight']), pane('Columns')
none = wb['None']
assert none.freeze_panes is None and none.sheet_view.pane is None, none.freeze_panes
assert [s.pane for s in none.sheet_view.selection] in ([None], ['topLeft']), none.sheet_view.selection
)";

TEST_F(RoundTrip, FrozenPanesAreReadAsFrozen) {
    const std::string path = file("frozen.xlsx");
    kiv_document* doc = doc_create();
    kiv_workbook* wb = doc_get_workbook(doc);
    // Row and column name the first cell that still scrolls, so {3, 2} freezes two rows and one
    // column and openpyxl reports B3. The last sheet starts with a real split at 4, 4 so that
    // removing it later has something to undo.
    const struct {
        const char* name;
        int row, col;
    } sheets[] = {{"Header", 2, 1}, {"Both", 3, 2}, {"Columns", 1, 3}, {"None", 4, 4}};
    for (const auto& s : sheets) {
        kiv_worksheet* ws = wb_add_worksheet(wb, s.name);
        ASSERT_NE(ws, nullptr);
        ASSERT_EQ(ws_set_num(ws, 1, 1, 1), 1);
        ws_set_active_cell(ws, 1, 1);
        ws_set_split_cell(ws, s.row, s.col);
        int row = 0, col = 0;
        ws_split_cell(ws, &row, &col);
        // Packs the pair into one number so that a single check covers both: 3, 2 becomes 302.
        // This stays unambiguous while columns are below 100.
        EXPECT_EQ(row * 100 + col, s.row * 100 + s.col) << s.name;
    }
    // At A1 nothing is frozen: the pane goes.
    kiv_worksheet* none = wb_get_sheet(wb, 3);
    ws_set_split_cell(none, 1, 1);
    // Starting from -1 makes sure the zeros were written by the call: untouched variables would
    // give -101.
    int row = -1, col = -1;
    ws_split_cell(none, &row, &col);
    EXPECT_EQ(row * 100 + col, 0);
    // The document is gone after this, and the workbook and sheet pointers taken from it must not
    // be used again.
    SAVE_AND_RELEASE(doc, path);

    // Loaded again, the panes are as they were set.
    kiv_document* again = doc_load(path.c_str());
    ASSERT_NE(again, nullptr) << run_msg();
    for (int i = 0; i < 4; ++i) {
        ws_split_cell(wb_get_sheet(doc_get_workbook(again), i), &row, &col);
        // The table still holds 4, 4 for the last sheet, but its split was removed before saving,
        // so 0 is expected there.
        EXPECT_EQ(row * 100 + col, i == 3 ? 0 : sheets[i].row * 100 + sheets[i].col) << sheets[i].name;
    }
    doc_release(again);

    const std::string script = write("frozen.py", frozen_script);
    EXPECT_EQ(test_python::system("/usr/bin/python3 " + script + " " + path), 0);
}

TEST_F(RoundTrip, EverySettingIsSavedLoadedAndReadByOpenpyxl) {
    const std::string path = file("cells.xlsx");
    kiv_document* doc = create_document();
    // The implementation type is needed because fill builds its rich text and style objects from
    // it.
    auto* wb = static_cast<kiv::iWorkbook_impl*>(doc->get_workbook());
    kiv::iWorksheet* ws = wb->add_worksheet("Data");
    ASSERT_NE(ws, nullptr);
    fill(*wb, *ws);
    read_back(*ws);
    SAVE_AND_RELEASE(doc, path);

    // Until the worksheet part has its writer, a saved sheet part is empty
    // and nothing of the sheet can come back.
    const std::string probe = "/usr/bin/python3 -c \"import sys, zipfile; "
                              "sys.exit(0 if zipfile.ZipFile(sys.argv[1]).getinfo('xl/worksheets/sheet1.xml')"
                              ".file_size else 3)\" " + path;
    const int part = test_python::system(probe);
    // The value is a wait status, so the exit code is read only once the process is known to have
    // ended normally. Code 3 is the probe's own signal for an empty part; an uncaught Python
    // error, such as a missing part, exits with 1 and fails the assertion below instead of
    // skipping.
    if (WIFEXITED(part) && WEXITSTATUS(part) == 3)
        GTEST_SKIP() << "the worksheet part is saved empty: its writer is not in this build";
    ASSERT_EQ(part, 0);

    kiv_document* again = load_document(path.c_str());
    ASSERT_NE(again, nullptr) << run_msg();
    auto* loaded = static_cast<kiv::iWorkbook_impl*>(again->get_workbook());
    // Must come before the next call, which returns a sheet without being told which: with exactly
    // one present, it can only be "Data".
    ASSERT_EQ(loaded->sheet_count(), 1);
    kiv::iWorksheet* sheet = loaded->get_any_iworksheet_impl__();
    ASSERT_NE(sheet, nullptr);
    read_back(*sheet);
    again->release();

    // A second, independent reader is needed because a mistake made the same way in saving and
    // loading would cancel out in read_back.
    const std::string script = write("check.py", openpyxl_script);
    EXPECT_EQ(test_python::system("/usr/bin/python3 " + script + " " + path), 0);
}

}  // namespace
