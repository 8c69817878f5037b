// Sheet elements the library keeps as read (cell watches, smart tags,
// scenarios, consolidation sources, custom views, form controls, the
// sheet's extensions) and the embedded objects' anchors follow row and
// column edits of their sheet as its cells do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dovan/core/components/src/kept_lines.h"
#include "grid_book.h"

namespace {

using grid_test::grid_book;

// Start tag of the worksheet root, left open: whoever uses it must append the closing tag after
// the sheet's children. It binds the prefixes r, mc, xdr, x14 and xm because the texts below use
// them without declaring them themselves.
constexpr const char* kept_sheet_open =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
    "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" "
    "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\">";

using kept_edit = document_test::table_edit_t;

// Used as the last row of a band that starts at row 1, so a column edit spans the full height of
// the sheet. A smaller number there, such as 3, limits the edit to those rows.
constexpr int every_row = kiv::max_rows;
// The same for row edits: a band from 1 to this column shifts whole rows, while a band ending
// earlier shifts only the cells in its columns.
constexpr int every_col = kiv::max_cols;

// The sheet `children` after the edit, as saved: `expected` is the element
// as written then; empty when it is not written at all (`gone` names it).
struct kept_case {
    // Printed with each failed check, as all cases run inside one test and the line number alone
    // would not tell them apart.
    const char* name;
    const char* children;
    // Band first, then lines, all counted from 1. The first two numbers are the band's first and
    // last line across the edit. The third is where the edit starts. The fourth is a count for an
    // insertion but the last line for a deletion: insert_row with 3, 2 puts two rows before row 3,
    // while delete_row with 3, 5 removes rows 3 to 5.
    kept_edit edit;
    // Looked up as one unbroken piece of the saved sheet, so it may be a fragment, but attribute
    // order and spacing must match exactly.
    const char* expected;
    // A text that must not occur in the saved sheet. It is given without the closing bracket, so
    // the element is found whatever attributes it carries. Left empty, nothing is checked for
    // absence.
    const char* gone = "";
};

// Runs one case from start to end: reads a sheet with no cells and the given children, applies the
// edit to its table and returns the saved XML. With no cell data present, what moves in the result
// is the kept elements alone.
std::string kept_after_edit(const kept_case& c) {
    // A new book for each case, so the edit of one case cannot shift the elements of the next.
    grid_book b;
    b.read_sheet(std::string(kept_sheet_open) + "<sheetData/>" + c.children + "</worksheet>");
    // A refused edit is recorded as a failure and the sheet is still written. The fatal ASSERT
    // form cannot be used here, since it needs a function returning void.
    EXPECT_TRUE(c.edit.apply(b.table())) << c.name;
    return b.write_sheet();
}

// The two cells differ in both row and column, so a case can delete or shift one and leave the
// other: a band of rows 1 to 3 holds B3 but not D5.
constexpr const char* watches = "<cellWatches><cellWatch r=\"B3\"/><cellWatch r=\"D5\"/></cellWatches>";
constexpr const char* tags =
    "<smartTags><cellSmartTags r=\"C2\"><cellSmartTag type=\"0\"/></cellSmartTags></smartTags>";
// The current and show indexes count from 0, so 1 means the second scenario, High. Low has B2 as
// its only input, which lets the deletion of row 2 empty one scenario while the other keeps both
// of its cells.
constexpr const char* scenarios =
    "<scenarios current=\"1\" show=\"1\" sqref=\"B2:B3 D4\"><scenario name=\"Low\" count=\"1\">"
    "<inputCells r=\"B2\" val=\"1\"/></scenario><scenario name=\"High\" count=\"2\"><inputCells r=\"B3\" val=\"9\"/>"
    "<inputCells r=\"D4\" val=\"5\"/></scenario></scenarios>";
// Four kinds of source: this sheet named in lower case, another sheet with the same range, a
// defined name, and a range with no sheet. The first two share A1:B4, so only the sheet name can
// explain a different result.
constexpr const char* consolidation =
    "<dataConsolidate function=\"sum\"><dataRefs count=\"4\"><dataRef ref=\"A1:B4\" sheet=\"sheet1\"/>"
    "<dataRef ref=\"A1:B4\" sheet=\"Other\"/><dataRef name=\"Named\"/><dataRef ref=\"C2:C3\"/></dataRefs>"
    "</dataConsolidate>";
// The filter's colId counts from 0 at the left column of its range: 2 in A2:D9 is column C. A
// column inserted before B therefore widens the range to A2:E9 and raises colId to 3. Guid, pane
// splits and break extents are in the text to show that they stay as they are.
constexpr const char* views =
    "<customSheetViews><customSheetView guid=\"{1}\" topLeftCell=\"B3\"><pane xSplit=\"1\" ySplit=\"2\" "
    "topLeftCell=\"B3\" activePane=\"bottomRight\" state=\"frozen\"/><selection pane=\"bottomRight\" "
    "activeCell=\"C4\" sqref=\"C4:D6 F9\"/><rowBreaks count=\"2\" manualBreakCount=\"2\"><brk id=\"3\" "
    "max=\"16383\" man=\"1\"/><brk id=\"8\" max=\"16383\" man=\"1\"/></rowBreaks><autoFilter ref=\"A2:D9\">"
    "<filterColumn colId=\"2\"><filters><filter val=\"x\"/></filters></filterColumn></autoFilter>"
    "</customSheetView></customSheetViews>";
// A check box moving with its cells, keeping its size, that shows F2.
constexpr const char* controls =
    "<mc:AlternateContent><mc:Choice Requires=\"x14\"><controls><mc:AlternateContent><mc:Choice Requires=\"x14\">"
    "<control shapeId=\"1025\" r:id=\"rId9\" name=\"Check Box 1\"><controlPr defaultSize=\"0\" linkedCell=\"$F$2\">"
    "<anchor moveWithCells=\"1\"><from><xdr:col>1</xdr:col><xdr:colOff>10</xdr:colOff><xdr:row>2</xdr:row>"
    "<xdr:rowOff>20</xdr:rowOff></from><to><xdr:col>3</xdr:col><xdr:colOff>30</xdr:colOff><xdr:row>4</xdr:row>"
    "<xdr:rowOff>40</xdr:rowOff></to></anchor></controlPr></control></mc:Choice></mc:AlternateContent></controls>"
    "</mc:Choice></mc:AlternateContent>";
// A data bar whose extension reads E2 and a sparkline of B2:D2 in E2.
constexpr const char* extensions =
    "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\"><x14:conditionalFormattings>"
    "<x14:conditionalFormatting><x14:cfRule type=\"dataBar\" id=\"{A}\"><x14:dataBar><x14:cfvo type=\"formula\">"
    "<xm:f>$E$2</xm:f></x14:cfvo><x14:cfvo type=\"autoMax\"/></x14:dataBar></x14:cfRule><xm:sqref>A2:A5</xm:sqref>"
    "</x14:conditionalFormatting></x14:conditionalFormattings></ext>"
    "<ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\"><x14:sparklineGroups><x14:sparklineGroup>"
    "<x14:sparklines><x14:sparkline><xm:f>Sheet1!B2:D2</xm:f><xm:sqref>E2</xm:sqref></x14:sparkline>"
    "</x14:sparklines></x14:sparklineGroup></x14:sparklineGroups></ext></extLst>";
// An embedded object moving and sizing with its cells.
constexpr const char* objects =
    "<oleObjects><oleObject progId=\"Package\" shapeId=\"1026\"><objectPr defaultSize=\"0\"><anchor "
    "moveWithCells=\"1\" sizeWithCells=\"1\"><from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1"
    "</xdr:row><xdr:rowOff>0</xdr:rowOff></from><to><xdr:col>4</xdr:col><xdr:colOff>5</xdr:colOff><xdr:row>6"
    "</xdr:row><xdr:rowOff>7</xdr:rowOff></to></anchor></objectPr></oleObject></oleObjects>";

// Published ranges and the synchronised scrolling's cell.
constexpr const char* publishing =
    "<sheetPr syncHorizontal=\"1\" syncRef=\"C4\"/><webPublishItems count=\"2\"><webPublishItem id=\"1\" "
    "divId=\"a\" sourceType=\"range\" sourceRef=\"B2:C5\" destinationFile=\"a.htm\"/><webPublishItem id=\"2\" "
    "divId=\"b\" sourceType=\"range\" sourceRef=\"E3\" destinationFile=\"b.htm\"/></webPublishItems>";

// Each case is independent and compares text, not parsed values. Where records are dropped, the
// expected text also holds the lowered count attribute, so a list whose count no longer matches
// its entries fails too.
TEST(KeptLines, KeptSheetElementsFollowEditsOfTheirSheet) {
    // Anchor rows and columns count from 0, unlike the edits. The embedded object ends in column
    // 4, which is E, so two columns inserted before C move that corner to 6, while its start in
    // column 1 (B) stays. Deleting rows 6 to 9 removes anchor rows 5 to 8: the end corner in row 6
    // lands on 5 and its offset drops from 7 to 0, as the row it measured into is gone.
    const kept_case cases[] = {
        {"watches below inserted rows", watches, {kept_edit::insert_row, 1, every_col, 3, 2},
         "<cellWatches><cellWatch r=\"B5\"/><cellWatch r=\"D7\"/></cellWatches>"},
        {"a watch on a deleted row goes", watches, {kept_edit::delete_row, 1, every_col, 3, 3},
         "<cellWatches><cellWatch r=\"D4\"/></cellWatches>"},
        {"the watches go with their last cell", watches, {kept_edit::delete_row, 1, every_col, 3, 5}, "",
         "<cellWatches"},
        {"a band of rows 1 to 3 moves B3 alone", watches, {kept_edit::insert_col, 1, 3, 1, 1},
         "<cellWatches><cellWatch r=\"C3\"/><cellWatch r=\"D5\"/></cellWatches>"},
        {"a smart tag's cell moves", tags, {kept_edit::insert_col, 1, every_row, 2, 2},
         "<smartTags><cellSmartTags r=\"E2\"><cellSmartTag type=\"0\"/></cellSmartTags></smartTags>"},
        {"smart tags go with their cell", tags, {kept_edit::delete_col, 1, every_row, 3, 3}, "", "<smartTags"},
        // The first scenario loses its only input cell and goes; the current
        // and shown indexes follow the second.
        {"scenarios", scenarios, {kept_edit::delete_row, 1, every_col, 2, 2},
         "<scenarios current=\"0\" show=\"0\" sqref=\"B2 D3\"><scenario name=\"High\" count=\"2\">"
         "<inputCells r=\"B2\" val=\"9\"/><inputCells r=\"D3\" val=\"5\"/></scenario></scenarios>"},
        // Sources on this sheet (named in any letter case, or not named)
        // move; those on another sheet or through a name stay.
        {"consolidation sources", consolidation, {kept_edit::insert_row, 1, every_col, 2, 1},
         "<dataRefs count=\"4\"><dataRef ref=\"A1:B5\" sheet=\"sheet1\"/><dataRef ref=\"A1:B4\" sheet=\"Other\"/>"
         "<dataRef name=\"Named\"/><dataRef ref=\"C3:C4\"/></dataRefs>"},
        {"deleted consolidation sources go", consolidation, {kept_edit::delete_row, 1, every_col, 1, 4},
         "<dataConsolidate function=\"sum\"><dataRefs count=\"2\"><dataRef ref=\"A1:B4\" sheet=\"Other\"/>"
         "<dataRef name=\"Named\"/></dataRefs></dataConsolidate>"},
        {"custom view, rows inserted", views, {kept_edit::insert_row, 1, every_col, 3, 2},
         "<customSheetView guid=\"{1}\" topLeftCell=\"B5\"><pane xSplit=\"1\" ySplit=\"2\" topLeftCell=\"B5\" "
         "activePane=\"bottomRight\" state=\"frozen\"/><selection pane=\"bottomRight\" activeCell=\"C6\" "
         "sqref=\"C6:D8 F11\"/><rowBreaks count=\"2\" manualBreakCount=\"2\"><brk id=\"5\" max=\"16383\" man=\"1\"/>"
         "<brk id=\"10\" max=\"16383\" man=\"1\"/></rowBreaks><autoFilter ref=\"A2:D11\">"},
        // Places on deleted rows take the row after the gap; the break
        // below row 4 goes with it.
        {"custom view, rows deleted", views, {kept_edit::delete_row, 1, every_col, 3, 4},
         "<customSheetView guid=\"{1}\" topLeftCell=\"B3\"><pane xSplit=\"1\" ySplit=\"2\" topLeftCell=\"B3\" "
         "activePane=\"bottomRight\" state=\"frozen\"/><selection pane=\"bottomRight\" activeCell=\"C3\" "
         "sqref=\"C3:D4 F7\"/><rowBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"6\" max=\"16383\" man=\"1\"/>"
         "</rowBreaks><autoFilter ref=\"A2:D7\">"},
        // The filtered column C goes with the filter's column.
        {"custom view, a column deleted", views, {kept_edit::delete_col, 1, every_row, 3, 3},
         "<selection pane=\"bottomRight\" activeCell=\"C4\" sqref=\"C4:C6 E9\"/><rowBreaks count=\"2\" "
         "manualBreakCount=\"2\"><brk id=\"3\" max=\"16383\" man=\"1\"/><brk id=\"8\" max=\"16383\" man=\"1\"/>"
         "</rowBreaks><autoFilter ref=\"A2:C9\"></autoFilter></customSheetView>"},
        {"custom view, a column inserted", views, {kept_edit::insert_col, 1, every_row, 2, 1},
         "<autoFilter ref=\"A2:E9\"><filterColumn colId=\"3\">"},
        // Breaks span the sheet: a narrower band leaves them.
        {"custom view, rows inserted in a band", views, {kept_edit::insert_row, 1, 3, 1, 1},
         "<brk id=\"3\" max=\"16383\" man=\"1\"/><brk id=\"8\" max=\"16383\" man=\"1\"/>"},
        // Moving keeping its size: rows above move both corners, a row
        // inside moves neither.
        {"a control below inserted rows", controls, {kept_edit::insert_row, 1, every_col, 1, 1},
         "<controlPr defaultSize=\"0\" linkedCell=\"$F$3\"><anchor moveWithCells=\"1\"><from><xdr:col>1</xdr:col>"
         "<xdr:colOff>10</xdr:colOff><xdr:row>3</xdr:row><xdr:rowOff>20</xdr:rowOff></from><to><xdr:col>3</xdr:col>"
         "<xdr:colOff>30</xdr:colOff><xdr:row>5</xdr:row><xdr:rowOff>40</xdr:rowOff></to></anchor>"},
        {"a control over an inserted row", controls, {kept_edit::insert_row, 1, every_col, 4, 1},
         "<xdr:row>2</xdr:row><xdr:rowOff>20</xdr:rowOff></from><to><xdr:col>3</xdr:col><xdr:colOff>30</xdr:colOff>"
         "<xdr:row>4</xdr:row>"},
        {"extensions below inserted rows", extensions, {kept_edit::insert_row, 1, every_col, 1, 1},
         "<x14:cfvo type=\"formula\"><xm:f>$E$3</xm:f></x14:cfvo><x14:cfvo type=\"autoMax\"/></x14:dataBar>"
         "</x14:cfRule><xm:sqref>A3:A6</xm:sqref>"},
        {"a sparkline and its data move", extensions, {kept_edit::insert_col, 1, every_row, 1, 1},
         "<x14:sparkline><xm:f>Sheet1!C2:E2</xm:f><xm:sqref>F2</xm:sqref></x14:sparkline>"},
        // The data bar's extension goes with its cells (column A); the
        // sparkline's list stays.
        {"an extension goes with its cells", extensions, {kept_edit::delete_row, 1, 1, 2, 5},
         "<ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\"><x14:sparklineGroups>", "<x14:conditionalFormattings"},
        {"extensions go with all their records", extensions, {kept_edit::delete_row, 1, every_col, 2, 5}, "",
         "<extLst"},
        {"an embedded object sizes with its cells", objects, {kept_edit::insert_col, 1, every_row, 3, 2},
         "<from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff>"
         "</from><to><xdr:col>6</xdr:col><xdr:colOff>5</xdr:colOff><xdr:row>6</xdr:row>"},
        {"an embedded object's corner on a deleted row", objects, {kept_edit::delete_row, 1, every_col, 6, 9},
         "<to><xdr:col>4</xdr:col><xdr:colOff>5</xdr:colOff><xdr:row>5</xdr:row><xdr:rowOff>0</xdr:rowOff></to>"},
        {"published ranges, rows deleted", publishing, {kept_edit::delete_row, 1, every_col, 3, 4},
         "<webPublishItems count=\"1\"><webPublishItem id=\"1\" divId=\"a\" sourceType=\"range\" "
         "sourceRef=\"B2:C3\" destinationFile=\"a.htm\"/></webPublishItems>"},
        {"the scrolling's cell on a deleted row", publishing, {kept_edit::delete_row, 1, every_col, 3, 4},
         "<sheetPr syncHorizontal=\"1\" syncRef=\"C3\">"},
    };
    // The checks in the loop are non-fatal, so one failing case does not hide the results of those
    // after it.
    for (const kept_case& c : cases) {
        const std::string xml = kept_after_edit(c);
        // An empty expected text has to be skipped: find returns position 0 for it, so the check
        // would pass without proving anything.
        if (*c.expected) {
            EXPECT_NE(xml.find(c.expected), std::string::npos) << c.name << "\n" << xml;
        }
        // Skipped when empty for the opposite reason: an empty text is found in every string, so
        // the check for absence would fail each time.
        if (*c.gone) {
            EXPECT_EQ(xml.find(c.gone), std::string::npos) << c.name << "\n" << xml;
        }
    }
}

// An edit of one sheet moves the consolidation sources and the control
// links of another sheet that name it; that sheet's own cells stay.
TEST(KeptLines, ReferencesOfOtherSheetsFollowAnEditOfTheSheetTheyName) {
    // The edited sheet comes first and the sheet holding the references second; the indexes 0 and
    // 1 below follow this order.
    grid_book b(false, {"Data", "Report"});
    b.read_sheet(std::string(kept_sheet_open) + "<sheetData/></worksheet>", 0);
    // The second sheet holds references of both kinds: its own (the watch, the source without a
    // sheet, the control's anchor) and ones that name Data. The two sources have the same range,
    // A2:B6, so only the sheet attribute separates them. The control's link is changed from $F$2
    // to Data!$F$2 for this test; the 4 is the length of the replaced text.
    b.read_sheet(std::string(kept_sheet_open) +
                     "<sheetData/><cellWatches><cellWatch r=\"A5\"/></cellWatches><dataConsolidate>"
                     "<dataRefs count=\"2\"><dataRef ref=\"A2:B6\" sheet=\"Data\"/><dataRef ref=\"A2:B6\"/></dataRefs>"
                     "</dataConsolidate>" +
                     std::string(controls).replace(std::string(controls).find("$F$2"), 4, "Data!$F$2") + "</worksheet>",
                 1);
    // Three rows go in above row 1 of Data, so any reference into that sheet moves down by 3. The
    // test stops here if the edit is refused, as the checks below would have nothing to show.
    ASSERT_TRUE(b.table().insert_row(1, every_col, 1, 3));
    // Writes the second sheet's part, not the edited one, since the references under test are
    // stored there.
    const std::string xml = xml_test::written_text(b.book.sheet(1)->get_part());
    EXPECT_NE(xml.find("<cellWatch r=\"A5\"/>"), std::string::npos) << xml;
    // Both sources are matched as one text: the one on Data goes from rows 2 to 6 to rows 5 to 9,
    // and its neighbour directly after it is unchanged.
    EXPECT_NE(xml.find("<dataRef ref=\"A5:B9\" sheet=\"Data\"/><dataRef ref=\"A2:B6\"/>"), std::string::npos) << xml;
    // The link moves from row 2 to row 5 although the control itself sits on the sheet that was
    // not edited.
    EXPECT_NE(xml.find("linkedCell=\"Data!$F$5\""), std::string::npos) << xml;
    // The control's upper corner keeps its row: the anchor belongs to the cells of its own sheet,
    // unlike the link.
    EXPECT_NE(xml.find("<xdr:row>2</xdr:row>"), std::string::npos) << xml;
}

// Drawings as other programs write them need not be well-formed XML (an
// unclosed <br> in a note's text): their shapes move all the same. A text
// that does not read as XML stays as it is.
TEST(KeptLines, TextsThatDoNotReadAsXmlStayAsTheyAre) {
    const kiv::mta::formula::line_edit_t edit{true, true, 1, 1, every_col, 1, 1, every_row};
    // Built by hand so that move_kept_lines can be called on a bare text, with no workbook, part
    // or saver involved.
    const kiv::kept_lines_t lines{edit, 1, "Sheet1", nullptr};
    // Holds two traps ahead of the real anchor: a br that is never closed, and a comment
    // containing an x:Anchor start tag. Taking the commented tag for the real one would lose the
    // numbers that have to move.
    const std::string shape =
        "<v:shape><v:textbox><div>a<br>b</div></v:textbox><!-- <x:Anchor> --><x:ClientData ObjectType=\"Button\">"
        "<x:Anchor>0, 0, 1, 0, 2, 0, 3, 0</x:Anchor></x:ClientData></v:shape>";
    std::string text = "<xml>" + shape + "</xml>";
    // The result must report a change as well as make it, despite the unclosed br inside the text
    // box.
    EXPECT_EQ(kiv::move_kept_lines(text, lines), kiv::kept_moved_t::changed);
    EXPECT_NE(text.find("<div>a<br>b</div>"), std::string::npos) << text;
    // Of the eight numbers the third and seventh are the top and bottom rows; each rises by one, 1
    // to 2 and 3 to 4. Columns and offsets keep their values.
    EXPECT_NE(text.find("<x:Anchor>0, 0, 2, 0, 2, 0, 4, 0</x:Anchor>"), std::string::npos) << text;
    // Each text breaks in a different way: a root never closed, an end tag with no start, an
    // attribute value without quotes, an element closed by its parent's end tag, a text cut off
    // inside a tag, and a comment that never ends. Each also contains an anchor or a B3 that could
    // be moved, so leaving it alone is a real outcome and not for lack of anything to edit.
    const std::string bad_texts[] = {"<xml>" + shape,
                                     shape + "</xml>",
                                     "<cellWatches><cellWatch r=B3/></cellWatches>",
                                     "<cellWatches><cellWatch r=\"B3\"></cellWatches>",
                                     "<cellWatches><cellWatch r=\"B3\"",
                                     "<cellWatches><cellWatch r=\"B3\"/><!-- </cellWatches>"};
    for (const std::string& bad : bad_texts) {
        // A copy is passed because move_kept_lines edits its argument in place; the original stays
        // available for the comparison and the failure message.
        std::string kept = bad;
        EXPECT_EQ(kiv::move_kept_lines(kept, lines), kiv::kept_moved_t::unchanged) << bad;
        // Checked besides the return value, so that a text changed in part before the error was
        // met, yet reported as unchanged, also fails.
        EXPECT_EQ(kept, bad);
    }
}

}  // namespace
