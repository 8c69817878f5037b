// Forms that other writers give valid files, which used to refuse the whole
// file or lose part of it: whole rows and columns as merged areas and used
// ranges, values that name nothing (an empty style id, colours too short to
// be one, a rule operator and a sheet state of their own), a differential
// format's extLst, recently used colours beside a palette, and a row 409.5
// points high. Each loads, leaves a message naming part, element and value
// where it reads a value as another, and saves so that python3-openpyxl
// reads the copy as it reads the original.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/core/components/src/worktable_data.h"
#include "dovan/document/document.h"
#include "mta/table/style/manager/style_manager.h"
#include "mta/table/style/records/style_sheet.h"
#include "mta/table/utils/merge/merge_cell_manager.h"
#include "package/openpyxl_view.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

// Applies the changes one after another over the whole text, so a later pair also sees what an
// earlier one put in. A pair whose first string does not occur changes nothing and reports
// nothing, so a mistyped pattern leaves the text as it was. The first string must not be empty:
// find would then match at every position and the loop would not end while the second string adds
// text.
std::string wf_replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& changes) {
    // The search goes on behind the text just put in, at + to.size(), not at the match. That lets
    // a replacement contain its own pattern: "<sheetData>" becomes
    // "<sheetPr>...</sheetPr><sheetData>" once for each original match. Starting again at the
    // match would find the new "<sheetData>" and repeat without end.
    for (const auto& [from, to] : changes)
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

// Runs the text version over the content of each entry and leaves the entry names alone. Every
// part is searched, content types and relationships too, so a pattern has to be specific enough to
// hit just the part it is meant for. The list is taken by value, so the caller's package stays as
// it was.
entry_list wf_replaced(entry_list entries, const std::vector<std::pair<std::string, std::string>>& changes) {
    for (auto& entry : entries) entry.second = wf_replaced(entry.second, changes);
    return entries;
}

// The index counts sheets from 0 in workbook order. The result refers into the document, so the
// document has to outlive each use of it. Nothing is checked here, so a test makes sure the load
// went through before it asks for a sheet.
kiv::worktable_t& wf_sheet(kiv::xml_document_t& doc, size_t index) {
    return *doc.get_workbook()->get_worksheet(index)->get_active_worktable();
}

// Turns each merged area into text of the form "(first row,first column,last row,last column)",
// counted from 1, so that A3:B4 gives "(3,1,4,2)". The order is the one the merge manager hands
// out, and the tests compare whole lists, so a change of that order shows up as a failure too.
std::vector<std::string> wf_merges(const kiv::worktable_t& table) {
    std::vector<std::string> out;
    for (const kiv::range_t& r : table.get_merge_cell_manager().get_merge_cells()) out.push_back(r.to_string());
    return out;
}

// Compares what openpyxl reads of two files in the sections named; answers
// the report (empty when openpyxl is missing).
std::string wf_openpyxl_pair(const temp_dir_t& dir, const std::string& sections, const std::string& left,
                             const std::string& right) {
    // An empty report tells the caller to skip the comparison, so the tests still run on a machine
    // without the Python package. The other checks of each test do not depend on it.
    if (!have_openpyxl()) return {};
    // The sections and both paths go into single quotes because a section name may hold a space,
    // as "conditional format" does. None of the three strings may therefore contain a single quote
    // itself.
    const auto [status, output] = run_openpyxl_view(dir, "'" + sections + "' pair '" + left + "' '" + right + "'");
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns a string. After a failed run the output is still handed back, and the
    // caller looks for the difference count in it as well.
    EXPECT_EQ(status, 0) << output;
    return output;
}

// ---- a workbook as LibreOffice writes it ----

const std::string lo_main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                            std::string(ns_rel) + "\"";

// Spells out each row attribute with its default value instead of leaving it off, with booleans as
// "false" and not "0". The cells are inserted as finished XML, and their references must lie in
// row r.
std::string lo_row(int r, const std::string& cells) {
    return "<row r=\"" + std::to_string(r) +
           "\" customFormat=\"false\" ht=\"12.8\" hidden=\"false\" customHeight=\"false\" outlineLevel=\"0\" "
           "collapsed=\"false\">" + cells + "</row>";
}

// The three arguments go into the XML as they are, so they must be escaped already. The text in
// after lands between sheetData and printOptions, which is where the schema's fixed order of
// elements has both mergeCells and conditionalFormatting. The dimension is not checked against the
// rows, which is how the first sheet gets its "1:4".
std::string lo_sheet(const std::string& dimension, const std::string& rows, const std::string& after) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet " + lo_main +
           "><sheetPr filterMode=\"false\"><pageSetUpPr fitToPage=\"false\"/></sheetPr><dimension ref=\"" + dimension +
           "\"/><sheetViews><sheetView showFormulas=\"false\" showGridLines=\"true\" showRowColHeaders=\"true\" "
           "showZeros=\"true\" rightToLeft=\"false\" tabSelected=\"true\" showOutlineSymbols=\"true\" "
           "defaultGridColor=\"true\" view=\"normal\" topLeftCell=\"A1\" colorId=\"64\" zoomScale=\"100\" "
           "zoomScaleNormal=\"100\" zoomScalePageLayoutView=\"100\" workbookViewId=\"0\"><selection pane=\"topLeft\" "
           "activeCell=\"A1\" activeCellId=\"0\" sqref=\"A1\"/></sheetView></sheetViews><sheetFormatPr "
           "defaultRowHeight=\"12.8\" zeroHeight=\"false\" outlineLevelRow=\"0\" outlineLevelCol=\"0\"></sheetFormatPr>"
           "<cols><col collapsed=\"false\" customWidth=\"false\" hidden=\"false\" outlineLevel=\"0\" max=\"1025\" "
           "min=\"1\" style=\"0\" width=\"11.52\"/></cols><sheetData>" + rows + "</sheetData>" + after +
           "<printOptions headings=\"false\" gridLines=\"false\" gridLinesSet=\"true\" horizontalCentered=\"false\" "
           "verticalCentered=\"false\"/><pageMargins left=\"0.7875\" right=\"0.7875\" top=\"1.05277777777778\" "
           "bottom=\"1.05277777777778\" header=\"0.7875\" footer=\"0.7875\"/><pageSetup paperSize=\"9\" scale=\"100\" "
           "firstPageNumber=\"1\" fitToWidth=\"1\" fitToHeight=\"1\" pageOrder=\"downThenOver\" orientation=\"portrait\" "
           "blackAndWhite=\"false\" draft=\"false\" cellComments=\"none\" useFirstPageNumber=\"true\" "
           "horizontalDpi=\"300\" verticalDpi=\"300\" copies=\"1\"/><headerFooter differentFirst=\"false\" "
           "differentOddEven=\"false\"><oddHeader>&amp;C&amp;A</oddHeader><oddFooter>&amp;CPage &amp;P</oddFooter>"
           "</headerFooter></worksheet>";
}

// Two sheets: "Merged" (listed with state "show") with the used range
// "1:4", row 1 merged whole ("1:1") over the title and A3:B4 merged, B2 with
// an empty style id, a bold font whose colour is "0" (A1) and a solid fill
// whose colour is "FF" (C2); "Rules" with an expression rule whose operator
// is "expression".
entry_list lo_package() {
    const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    const std::string rels_type = "application/vnd.openxmlformats-package.relationships+xml";
    // This piece ends with the closing tag of the xf it belongs to. Each use must follow an xf
    // start tag left open, and a second closing tag after it would break the XML. The format of
    // the title has its own alignment, centred, and so does not use it.
    const std::string cell_xf =
        "<alignment horizontal=\"general\" vertical=\"bottom\" textRotation=\"0\" wrapText=\"false\" indent=\"0\" "
        "shrinkToFit=\"false\"/><protection locked=\"true\" hidden=\"false\"/></xf>";
    // The odd values are reached through indexes counted from 0. A1 has s="1", the second xf of
    // cellXfs, which has fontId 1, the bold font with colour "0". C2 has s="2", the third xf, with
    // fillId 2, the solid fill with colour "FF". Shared string 0 is "Title" and 1 is "filled", and
    // the rule's dxfId 0 is the one entry of dxfs. Reordering any of these lists moves the values
    // to other cells.
    return {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "content-types\"><Override PartName=\"/_rels/.rels\" ContentType=\"" + rels_type + "\"/><Override "
         "PartName=\"/xl/_rels/workbook.xml.rels\" ContentType=\"" + rels_type + "\"/><Override PartName=\"/xl/"
         "sharedStrings.xml\" ContentType=\"" + ct + "sharedStrings+xml\"/><Override PartName=\"/xl/worksheets/"
         "sheet1.xml\" ContentType=\"" + ct + "worksheet+xml\"/><Override PartName=\"/xl/worksheets/sheet2.xml\" "
         "ContentType=\"" + ct + "worksheet+xml\"/><Override PartName=\"/xl/workbook.xml\" ContentType=\"" + ct +
         "sheet.main+xml\"/><Override PartName=\"/xl/styles.xml\" ContentType=\"" + ct + "styles+xml\"/></Types>"},
        {"_rels/.rels", rels({rel("rId1", R("officeDocument"), "xl/workbook.xml")})},
        {"xl/_rels/workbook.xml.rels",
         rels({rel("rId1", R("styles"), "styles.xml"), rel("rId2", R("worksheet"), "worksheets/sheet1.xml"),
               rel("rId3", R("worksheet"), "worksheets/sheet2.xml"), rel("rId4", R("sharedStrings"), "sharedStrings.xml")})},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<workbook " + lo_main +
             "><fileVersion appName=\"Calc\"/><workbookPr backupFile=\"false\" showObjects=\"all\" "
             "date1904=\"false\"/><workbookProtection/><bookViews><workbookView showHorizontalScroll=\"true\" "
             "showVerticalScroll=\"true\" showSheetTabs=\"true\" xWindow=\"0\" yWindow=\"0\" windowWidth=\"16384\" "
             "windowHeight=\"8192\" tabRatio=\"500\" firstSheet=\"0\" activeTab=\"0\"/></bookViews><sheets><sheet "
             "name=\"Merged\" sheetId=\"1\" state=\"show\" r:id=\"rId2\"/><sheet name=\"Rules\" sheetId=\"2\" "
             "state=\"visible\" r:id=\"rId3\"/></sheets><calcPr iterateCount=\"100\" refMode=\"A1\" iterate=\"false\" "
             "iterateDelta=\"0.001\"/></workbook>"},
        {"xl/styles.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<styleSheet xmlns=\"" + std::string(ns_main) +
             "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"General\"/></numFmts><fonts count=\"2\">"
             "<font><sz val=\"10\"/><name val=\"Arial\"/><family val=\"2\"/></font><font><b val=\"true\"/><sz "
             "val=\"10\"/><color rgb=\"0\"/><name val=\"Arial\"/><family val=\"2\"/></font></fonts><fills "
             "count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
             "</fill><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF\"/><bgColor indexed=\"64\"/>"
             "</patternFill></fill></fills><borders count=\"1\"><border diagonalUp=\"false\" diagonalDown=\"false\">"
             "<left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count=\"1\"><xf "
             "numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyFont=\"true\" applyBorder=\"true\" "
             "applyAlignment=\"true\" applyProtection=\"true\">" + cell_xf + "</cellStyleXfs><cellXfs count=\"3\"><xf "
             "numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyFont=\"false\" applyBorder=\"false\" "
             "applyAlignment=\"false\" applyProtection=\"false\" xfId=\"0\">" + cell_xf + "<xf numFmtId=\"164\" "
             "fontId=\"1\" fillId=\"0\" borderId=\"0\" applyFont=\"true\" applyBorder=\"false\" applyAlignment=\"true\" "
             "applyProtection=\"false\" xfId=\"0\"><alignment horizontal=\"center\" vertical=\"bottom\" "
             "textRotation=\"0\" wrapText=\"false\" indent=\"0\" shrinkToFit=\"false\"/><protection locked=\"true\" "
             "hidden=\"false\"/></xf><xf numFmtId=\"164\" fontId=\"0\" fillId=\"2\" borderId=\"0\" applyFont=\"false\" "
             "applyBorder=\"false\" applyAlignment=\"false\" applyProtection=\"false\" xfId=\"0\">" + cell_xf +
             "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Default\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
             "<dxfs count=\"1\"><dxf><font><b val=\"1\"/><color rgb=\"FF9C0006\"/></font><fill><patternFill>"
             "<bgColor rgb=\"FFFFC7CE\"/></patternFill></fill></dxf></dxfs></styleSheet>"},
        {"xl/sharedStrings.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst xmlns=\"" + std::string(ns_main) +
             "\" count=\"2\" uniqueCount=\"2\"><si><t xml:space=\"preserve\">Title</t></si><si><t "
             "xml:space=\"preserve\">filled</t></si></sst>"},
        {"xl/worksheets/sheet1.xml",
         lo_sheet("1:4",
                  lo_row(1, "<c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c>") +
                      lo_row(2, "<c r=\"A2\" s=\"0\" t=\"n\"><v>1</v></c><c r=\"B2\" s=\"\" t=\"n\"><v>2</v></c><c "
                                "r=\"C2\" s=\"2\" t=\"s\"><v>1</v></c>") +
                      lo_row(3, "<c r=\"A3\" s=\"0\" t=\"n\"><v>3</v></c>") +
                      lo_row(4, "<c r=\"C4\" s=\"0\" t=\"n\"><v>4</v></c>"),
                  "<mergeCells count=\"2\"><mergeCell ref=\"1:1\"/><mergeCell ref=\"A3:B4\"/></mergeCells>")},
        {"xl/worksheets/sheet2.xml",
         lo_sheet("A1:A3",
                  lo_row(1, "<c r=\"A1\" s=\"0\" t=\"n\"><v>1</v></c>") +
                      lo_row(2, "<c r=\"A2\" s=\"0\" t=\"n\"><v>2</v></c>") +
                      lo_row(3, "<c r=\"A3\" s=\"0\" t=\"n\"><v>3</v></c>"),
                  "<conditionalFormatting sqref=\"A1:A3\"><cfRule type=\"expression\" priority=\"1\" "
                  "aboveAverage=\"0\" equalAverage=\"0\" bottom=\"0\" percent=\"0\" rank=\"0\" text=\"\" dxfId=\"0\" "
                  "operator=\"expression\"><formula>A1&gt;1</formula></cfRule></conditionalFormatting>")},
    };
}

// The same workbook in the forms python3-openpyxl reads: what the library
// reads each value of its own forms as.
const std::vector<std::pair<std::string, std::string>> lo_plain_forms = {
    {"state=\"show\"", "state=\"visible\""},
    {"<mergeCell ref=\"1:1\"/>", "<mergeCell ref=\"A1:XFD1\"/>"},
    {" operator=\"expression\"", ""},
    {"<color rgb=\"0\"/>", ""},
    {"<fgColor rgb=\"FF\"/>", ""},
    {"<dimension ref=\"1:4\"/>", "<dimension ref=\"A1:C4\"/>"},
    {" s=\"\"", ""},
};

// Loads the workbook, checks what each odd value was read as, saves it, and then checks the copy
// three ways: by its XML, by loading it again, and through openpyxl against the plain twin.
TEST(WrittenForms, LibreOfficeWholeRowsAndOwnValuesLoadAndSaveAsTheyRead) {
    temp_dir_t dir;
    const std::string path = dir.file("lo_forms.xlsx");
    const std::string plain = dir.file("lo_forms_plain.xlsx");
    write_package(path, lo_package());
    // The twin comes from the same package with the replacements applied, so the two differ in
    // just the listed forms. The leading space in the patterns for s and operator makes them match
    // a whole attribute, and type="expression" of the same rule stays untouched.
    write_package(plain, wf_replaced(lo_package(), lo_plain_forms));

    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(path.c_str(), false));
    // ASSERT stops the test here when a sheet is absent, because the lines below index both sheets
    // without a check. The size checks further down guard the rules, fonts and fills in the same
    // way.
    ASSERT_EQ(doc.get_workbook()->get_sheets().size(), 2u);
    // State 0 stands for a visible sheet. The part says "show", so this is the value after the
    // replacement; the saved workbook part is checked for it further down.
    EXPECT_EQ(doc.get_workbook()->get_sheets()[0].state, 0);
    kiv::worktable_t& merged = wf_sheet(doc, 0);
    // A whole row is held as explicit bounds: "1:1" has no columns, so it gets columns 1 to 16384.
    // That last column is XFD, since 24*676 + 6*26 + 4 = 16384. Both areas are kept, so the whole
    // row does not push out the ordinary A3:B4.
    EXPECT_EQ(wf_merges(merged), (std::vector<std::string>{"(1,1,1,16384)", "(3,1,4,2)"}));
    // B2 carries s="", and an empty text names no entry of cellXfs. The cell ends up with style id
    // 0, the same as a cell without the attribute.
    EXPECT_EQ(merged.get_cell(2, 2).style_id(), 0);
    const auto& rules = wf_sheet(doc, 1).get_data().conditional_formats;
    ASSERT_EQ(rules.size(), 1u);
    ASSERT_EQ(rules[0].rules.size(), 1u);
    // The value -1 means that the rule has no operator. The rule itself must survive, which the
    // two size checks above make sure of before it is indexed.
    EXPECT_EQ(rules[0].rules[0].operator_, -1);
    const kiv::mta::style_sheet& styles = merged.get_style_manager().get_style_sheet();
    ASSERT_EQ(styles.fonts.size(), 2u);
    // The font and the fill stay in their lists and lose just the colour. Dropping the whole entry
    // would shift the indexes that cell formats use, which is why the sizes are checked first.
    EXPECT_TRUE(styles.fonts[1].color.is_none());
    ASSERT_EQ(styles.fills.size(), 3u);
    EXPECT_TRUE(styles.fills[2].fgColor.is_none());

    const std::string saved = dir.file("lo_forms_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const entry_list after = read_package(saved);
    const std::string sheet = entry_of(after, "xl/worksheets/sheet1.xml");
    // The whole row is written with both corners, A1:XFD1, and not in the short form "1:1" it was
    // read from.
    EXPECT_NE(sheet.find("<mergeCell ref=\"A1:XFD1\"/>"), std::string::npos) << sheet;
    // The used range on saving follows the cells: A1 is the first and C4 gives the last row and
    // the last column. The merged row 1 reaches to column XFD but does not widen the range, or
    // this would read A1:XFD4.
    EXPECT_NE(sheet.find("<dimension ref=\"A1:C4\"/>"), std::string::npos) << sheet;
    // A visible sheet is written without a state attribute, so the word must not occur in the part
    // at all. This covers both sheets, the one listed with "show" and the one listed with
    // "visible".
    EXPECT_EQ(entry_of(after, "xl/workbook.xml").find("state="), std::string::npos) << entry_of(after, "xl/workbook.xml");

    kiv::xml_document_t again;
    ASSERT_NO_THROW(again.load(saved.c_str(), false));
    // The copy says A1:XFD1 where the source said 1:1, so equal lists show that both spellings
    // load as the same range. The reference merged still points into doc, which has to be alive
    // here.
    EXPECT_EQ(wf_merges(wf_sheet(again, 0)), wf_merges(merged));

    // The saved copy is compared with the plain twin and not with the source package, because the
    // twin holds the same content in forms openpyxl can read. An empty report means openpyxl is
    // not installed, and the check is then skipped.
    const std::string report = wf_openpyxl_pair(dir, "sheets,F,C,merges,conditional format,style", plain, saved);
    if (!report.empty()) {
        EXPECT_NE(report.find(" differences 0\n"), std::string::npos) << report;
    }
}

// ---- each value read as another leaves its message; others still refuse ----

entry_list wf_styled_package(const std::string& workbook, const std::string& sheet, const std::string& styles) {
    // A part must be declared twice to be found in a package: its content type, and a relationship
    // from the workbook. Both are given here for the styles part. The workbook text passed in must
    // refer to its sheet as rId1, since rId2 is the styles part.
    return minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/styles.xml", CT("styles+xml")}})},
        {"xl/_rels/workbook.xml.rels",
         rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"), rel("rId2", R("styles"), "styles.xml")})},
        {"xl/workbook.xml", workbook},
        {"xl/worksheets/sheet1.xml", sheet},
        {"xl/styles.xml", styles},
    });
}

// Starts from one valid package and breaks a single value of it in each round. The load must
// succeed, the message must match word for word, and the cell's value must still be there.
TEST(WrittenForms, EachValueReadAsAnotherNamesPartElementAndValue) {
    const std::string workbook = workbook_xml({{"Sheet1", "rId1"}});
    // Of several cells with an empty style id the first is named.
    const std::string cells =
        "<sheetData><row r=\"2\"><c r=\"B2\" s=\"1\"><v>2</v></c><c r=\"C2\" s=\"1\"><v>3</v></c></row></sheetData>";
    // Kept apart from the sheet because just two of the cases put it in, behind sheetData, where
    // the schema allows it. The type attribute also says "expression" and is valid there; the
    // value under test is the operator.
    const std::string rule = "<conditionalFormatting sqref=\"B2\"><cfRule type=\"expression\" dxfId=\"0\" "
                             "priority=\"1\" operator=\"expression\"><formula>B2&gt;1</formula></cfRule>"
                             "</conditionalFormatting>";
    // The valid base that the changes start from. It has two cell formats so that s="1" of the
    // cells names a real one, one font with a colour of eight digits for the colour cases to
    // replace, and one differential format for dxfId 0 of the rule.
    const std::string styles =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"") + ns_main +
        "\"><fonts count=\"1\"><font><sz val=\"10\"/><color rgb=\"00FF0000\"/><name val=\"Arial\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
        "</fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/><xf numFmtId=\"0\" "
        "fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellXfs><dxfs count=\"1\"><dxf><font><b/></font></dxf></dxfs>"
        "</styleSheet>";
    const std::string sheet_part = "xl/worksheets/sheet1.xml, element ";
    // One round of the loop: a name for the failure output, the replacement that breaks the
    // package, and the exact text expected from the message store after the load.
    struct case_t {
        const char* what;
        // Applied to each part of the package, so the pattern alone decides where it lands: s="1"
        // hits the cells B2 and C2, r:id="rId1" the sheet entry of the workbook, and the rgb text
        // the one font colour.
        std::pair<std::string, std::string> change;  // in any part
        std::string message;                         // empty: the load is refused
    };
    // Three kinds of message are told apart. "0" and "FF" are hexadecimal but too short for a
    // colour, while seven digits or "FG" fail as not being 6 or 8 hexadecimal digits. "expression"
    // and "show" get their own wording, and "shown" is reported as an unknown name. The change
    // s="1" hits two cells: an empty or blank id names the first one, and "x" also gives the count
    // of 2. For the unknown operator, the pattern expression">< matches at the end of the start
    // tag and so misses the type attribute.
    const case_t cases[] = {
        {"empty style id", {"s=\"1\"", "s=\"\""},
         sheet_part + "c (cell B2): the s \"\" is no style id; the cell is read without a style."},
        {"style id of blanks", {"s=\"1\"", "s=\" \""},
         sheet_part + "c (cell B2): the s \" \" is no style id; the cell is read without a style."},
        {"font colour 0", {"rgb=\"00FF0000\"", "rgb=\"0\""},
         "xl/styles.xml, element color: the rgb \"0\" is too short to be a colour; it is read as no colour."},
        {"tab colour FF", {"<sheetData>", "<sheetPr><tabColor rgb=\"FF\"/></sheetPr><sheetData>"},
         sheet_part + "tabColor: the rgb \"FF\" is too short to be a colour; it is read as no colour."},
        {"rule operator", {"</sheetData>", "</sheetData>" + rule},
         sheet_part + "cfRule: the operator \"expression\" is no operator of a rule; the rule is read without one."},
        {"sheet state", {"r:id=\"rId1\"", "state=\"show\" r:id=\"rId1\""},
         "xl/workbook.xml, element sheet: the state \"show\" is no sheet state; the sheet is read as visible."},
        {"used range", {"<sheetData>", "<dimension ref=\"A1:$\"/><sheetData>"},
         sheet_part + "dimension: the ref \"A1:$\" is no range; it is left out."},
        {"style id x", {"s=\"1\"", "s=\"x\""},
         sheet_part + "c (cell B2): the s \"x\" is no style id; the cell is read without a style. It is the first of "
                      "2 values of the part that cannot be read and are left out."},
        {"colour of seven digits", {"rgb=\"00FF0000\"", "rgb=\"0FF0000\""},
         "xl/styles.xml, element color: the rgb \"0FF0000\" is not 6 or 8 hexadecimal digits; it is read as no "
         "colour."},
        {"colour not hexadecimal", {"rgb=\"00FF0000\"", "rgb=\"FG\""},
         "xl/styles.xml, element color: the rgb \"FG\" is not 6 or 8 hexadecimal digits; it is read as no colour."},
        {"unknown operator", {"</sheetData>", "</sheetData>" + wf_replaced(rule, {{"expression\"><", "shown\"><"}})},
         sheet_part + "cfRule: the operator \"shown\" is none of the names the attribute takes; it is left out."},
        {"unknown state", {"r:id=\"rId1\"", "state=\"shown\" r:id=\"rId1\""},
         "xl/workbook.xml, element sheet: the state \"shown\" is none of the names the attribute takes; the sheet is "
         "read as visible."},
    };
    temp_dir_t dir;
    for (const case_t& c : cases) {
        // Adds the name of the case to each failure below, since all rounds share the same lines
        // of code.
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("values.xlsx");
        // All rounds use the same path. Removing the package of the round before makes sure that
        // each one is written from nothing; on the first round there is none, and the failed
        // removal is ignored.
        std::remove(path.c_str());
        write_package(path, wf_replaced(wf_styled_package(workbook, sheet_xml(cells), styles), {c.change}));
        // Plants a known text in the message store, which outlives a single document. The check
        // after the load asks for the exact message, so a load that left the store alone would
        // show "before" and fail instead of passing on an older message.
        kiv::runtime_message::get().add_msg("before");
        kiv::xml_document_t doc;
        ASSERT_NO_THROW(doc.load(path.c_str(), false));
        // Compares the whole text, not a part of it, so an extra message or a leftover of "before"
        // fails as well.
        EXPECT_EQ(kiv::runtime_message::get().text(), c.message);
        ASSERT_EQ(doc.get_workbook()->get_sheets().size(), 1u);
        // Whatever was wrong with the attribute, the content of B2 must not be lost. Each change
        // leaves the value 2 of that cell in the sheet, so it must be there in each round.
        EXPECT_EQ(wf_sheet(doc, 0).get_cell(2, 2).value().has_value(), true);
    }
}

// Whole columns and marked cells merge as the range they cover, found at
// any of their cells at once; they are saved as A1 ranges and read back alike.
// The used range is the one cell B1, columns the merges cover holding no data.
TEST(WrittenForms, WholeColumnsAndMarkedCellsMergeAsTheirRanges) {
    temp_dir_t dir;
    const std::string path = dir.file("whole.xlsx");
    // The three areas use forms of their own: B:C has no rows, $H$3:I4 has dollar signs on one
    // corner, and E$1:$F2 mixes them within the corners. The used range also has the form of whole
    // columns, although B1 is the one cell present.
    write_package(path, minimal_package({{"xl/worksheets/sheet1.xml",
                                          sheet_xml("<dimension ref=\"B:C\"/><sheetData><row r=\"1\"><c r=\"B1\">"
                                                    "<v>5</v></c></row></sheetData><mergeCells count=\"3\"><mergeCell "
                                                    "ref=\"B:C\"/><mergeCell ref=\"$H$3:I4\"/><mergeCell "
                                                    "ref=\"E$1:$F2\"/></mergeCells>")}}));
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(path.c_str(), false));
    kiv::worktable_t& t = wf_sheet(doc, 0);
    // Whole columns run from row 1 to 1048576, the last row of a sheet, and the dollar signs have
    // no effect on the range. The expected list is ordered by first row and then first column,
    // which is not the order in the part: there H3:I4 stands before E1:F2.
    EXPECT_EQ(wf_merges(t), (std::vector<std::string>{"(1,2,1048576,3)", "(1,5,2,6)", "(3,8,4,9)"}));
    kiv::range_t found;
    // Row 1048576, column 3 is the far corner of B:C and holds no cell of its own. Finding the
    // merge there shows that the lookup works on the bounds of the range and not on stored cells.
    // The range comes back through the last argument, and the next line checks that it is the
    // whole one.
    ASSERT_TRUE(t.get_merge_cell_manager().get_merge(1048576, 3, found));
    EXPECT_EQ(found.to_string(), "(1,2,1048576,3)");
    // B1 is the top left cell of the merged columns, so it is the one whose value the merged area
    // shows; merging must not clear it.
    EXPECT_EQ(t.get_cell(1, 2).value().has_value(), true);

    const std::string saved = dir.file("whole_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const std::string sheet = entry_of(read_package(saved), "xl/worksheets/sheet1.xml");
    // The saved references have both corners written out and no dollar signs. The used range is
    // written as the single reference B1, without a colon, because first and last cell are the
    // same.
    for (const char* ref : {"<mergeCell ref=\"B1:C1048576\"/>", "<mergeCell ref=\"H3:I4\"/>",
                            "<mergeCell ref=\"E1:F2\"/>", "<dimension ref=\"B1\"/>"})
        EXPECT_NE(sheet.find(ref), std::string::npos) << ref << " in " << sheet;
    kiv::xml_document_t again;
    ASSERT_NO_THROW(again.load(saved.c_str(), false));
    // Compares with the list of the first document, so the explicit B1:C1048576 must load as the
    // same range that B:C did.
    EXPECT_EQ(wf_merges(wf_sheet(again, 0)), wf_merges(t));
}

// ---- a workbook as the reference spreadsheet application writes it ----

const std::string ref_xfpb = "http://schemas.microsoft.com/office/spreadsheetml/2022/featurepropertybag";

// Builds the styles part with a full palette followed by two recently used colours, and two
// differential formats: 0 has a font, and 1 holds nothing but an extLst. The extension declares
// its namespace prefix on its own element, so its text stays complete when it is carried over as
// it stands.
std::string ref_styles() {
    std::string palette;
    // Fills all 64 places of the palette with computed colours. The factor 37 is odd, so the first
    // component differs for each k below 256 and a swapped or lost entry can be told. For k = 1
    // the entry is FF255B0D (37, 91, 13), and for k = 63 it is FF1B6533, as 63*37 = 2331 leaves 27
    // after the mask.
    for (int k = 0; k < 64; ++k) {
        // Eight digits and the closing zero byte fill the buffer exactly. The masks below keep
        // each component within 0 to 255 and so at two digits; without them snprintf would cut the
        // longer text short.
        char rgb[9];
        std::snprintf(rgb, sizeof rgb, "FF%02X%02X%02X", (k * 37) & 0xFF, (k * 91) & 0xFF, (k * 13) & 0xFF);
        palette += "<rgbColor rgb=\"" + std::string(rgb) + "\"/>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<styleSheet xmlns=\"" +
           std::string(ns_main) +
           "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14ac x16r2 "
           "xr\" xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" xmlns:x16r2=\"http://"
           "schemas.microsoft.com/office/spreadsheetml/2015/02/main\" xmlns:xr=\"http://schemas.microsoft.com/office/"
           "spreadsheetml/2014/revision\"><fonts count=\"1\" x14ac:knownFonts=\"1\"><font><sz val=\"11\"/><color "
           "theme=\"1\"/><name val=\"Aptos Narrow\"/><family val=\"2\"/><scheme val=\"minor\"/></font></fonts><fills "
           "count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
           "</fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/><xf "
           "numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"><extLst><ext uri=\"{C7286773-470A-"
           "42A8-94C5-96B5CB345126}\" xmlns:xfpb=\"" + ref_xfpb + "\"><xfpb:xfComplement i=\"0\"/></ext></extLst>"
           "</xf></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
           "</cellStyles><dxfs count=\"2\"><dxf><font><b/><color rgb=\"FF9C0006\"/></font></dxf><dxf><extLst><ext "
           "uri=\"{0417FA29-78FA-4A13-93AC-8FF0FAFDF519}\" xmlns:xfpb=\"" + ref_xfpb + "\"><xfpb:DXFComplement "
           "i=\"0\"/></ext></extLst></dxf></dxfs><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium2\" "
           "defaultPivotStyle=\"PivotStyleLight16\"/><colors><indexedColors>" + palette + "</indexedColors>"
           "<mruColors><color rgb=\"FF7030A0\"/><color rgb=\"FFC00000\"/></mruColors></colors><extLst><ext "
           "uri=\"{EB79DEF2-80B8-43e5-95BD-54CBDDF9020C}\" xmlns:x14=\"http://schemas.microsoft.com/office/"
           "spreadsheetml/2009/9/main\"><x14:slicerStyles defaultSlicerStyle=\"SlicerStyleLight1\"/></ext></extLst>"
           "</styleSheet>";
}

// Sheet "Tasks": the table "Tasks" A1:B3 whose column "Done" holds
// checkboxes (cell format 1) and has differential format 1 as its data
// format, a checkbox there too; row 2 is 409.5 points high.
entry_list ref_package() {
    // The prolog and the namespaces are kept in strings because several parts repeat them. A
    // prefix listed in mc:Ignorable must be declared on the same root or above, so the two
    // attributes have to be changed together.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    const std::string x14ac = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac";
    const std::string xr = "http://schemas.microsoft.com/office/spreadsheetml/2014/revision";
    const std::string xr3 = "http://schemas.microsoft.com/office/spreadsheetml/2016/revision3";
    const std::string mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
    // Indexes tie the parts together. Cells B2 and B3 have s="1", the second cell format, and the
    // column Done has dataDxfId="1", the second differential format; both carry an extension with
    // i="0". In the property bag part the ids count the bags from 0: both lists at the end name
    // bag 2, which names bag 1, which names the Checkbox, bag 0. Adding or moving a bag changes
    // these ids.
    return {
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/tables/table1.xml", CT("table+xml")},
                        {"/xl/styles.xml", CT("styles+xml")},
                        {"/xl/sharedStrings.xml", CT("sharedStrings+xml")},
                        {"/xl/featurePropertyBag/featurePropertyBag.xml",
                         "application/vnd.ms-excel.featurepropertybag+xml"}})},
        {"_rels/.rels", rels({rel("rId1", R("officeDocument"), "xl/workbook.xml")})},
        {"xl/_rels/workbook.xml.rels",
         rels({rel("rId3", R("styles"), "styles.xml"), rel("rId4", R("sharedStrings"), "sharedStrings.xml"),
               rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
               rel("rId5", "http://schemas.microsoft.com/office/2022/11/relationships/FeaturePropertyBag",
                   "featurePropertyBag/featurePropertyBag.xml")})},
        {"xl/workbook.xml",
         head + "<workbook xmlns=\"" + ns_main + "\" xmlns:r=\"" + ns_rel + "\" xmlns:mc=\"" + mc +
             "\" mc:Ignorable=\"x15\" xmlns:x15=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\">"
             "<fileVersion appName=\"xl\" lastEdited=\"7\" lowestEdited=\"7\" rupBuild=\"28127\"/><workbookPr "
             "defaultThemeVersion=\"202300\"/><bookViews><workbookView xWindow=\"-120\" yWindow=\"-120\" "
             "windowWidth=\"29040\" windowHeight=\"15720\"/></bookViews><sheets><sheet name=\"Tasks\" sheetId=\"1\" "
             "r:id=\"rId1\"/></sheets><calcPr calcId=\"191029\"/></workbook>"},
        {"xl/styles.xml", ref_styles()},
        {"xl/sharedStrings.xml",
         head + "<sst xmlns=\"" + ns_main + "\" count=\"4\" uniqueCount=\"4\"><si><t>Task</t></si><si><t>Done</t>"
             "</si><si><t>Plan</t></si><si><t>Ship</t></si></sst>"},
        {"xl/worksheets/sheet1.xml",
         head + "<worksheet xmlns=\"" + ns_main + "\" xmlns:r=\"" + ns_rel + "\" xmlns:mc=\"" + mc +
             "\" mc:Ignorable=\"x14ac xr\" xmlns:x14ac=\"" + x14ac + "\" xmlns:xr=\"" + xr +
             "\" xr:uid=\"{5B3E8C51-2A0D-4C4B-8F1E-0C6A9E1D2F01}\"><dimension ref=\"A1:B3\"/><sheetViews><sheetView "
             "tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\" "
             "x14ac:dyDescent=\"0.25\"/><cols><col min=\"1\" max=\"1\" width=\"12.7109375\" customWidth=\"1\"/></cols>"
             "<sheetData><row r=\"1\" spans=\"1:2\" x14ac:dyDescent=\"0.25\"><c r=\"A1\" t=\"s\"><v>0</v></c><c "
             "r=\"B1\" t=\"s\"><v>1</v></c></row><row r=\"2\" spans=\"1:2\" ht=\"409.5\" customHeight=\"1\" "
             "x14ac:dyDescent=\"0.25\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" s=\"1\" t=\"b\"><v>1</v></c></row>"
             "<row r=\"3\" spans=\"1:2\" x14ac:dyDescent=\"0.25\"><c r=\"A3\" t=\"s\"><v>3</v></c><c r=\"B3\" s=\"1\" "
             "t=\"b\"><v>0</v></c></row></sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
             "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/><tableParts count=\"1\"><tablePart r:id=\"rId1\"/>"
             "</tableParts></worksheet>"},
        {"xl/worksheets/_rels/sheet1.xml.rels", rels({rel("rId1", R("table"), "../tables/table1.xml")})},
        {"xl/tables/table1.xml",
         head + "<table xmlns=\"" + ns_main + "\" xmlns:mc=\"" + mc + "\" mc:Ignorable=\"xr xr3\" xmlns:xr=\"" + xr +
             "\" xmlns:xr3=\"" + xr3 + "\" id=\"1\" xr:uid=\"{0C1D2E3F-4A5B-4C6D-8E9F-A0B1C2D3E4F5}\" name=\"Tasks\" "
             "displayName=\"Tasks\" ref=\"A1:B3\" totalsRowShown=\"0\"><autoFilter ref=\"A1:B3\" "
             "xr:uid=\"{1D2E3F4A-5B6C-4D7E-9FA0-B1C2D3E4F5A6}\"/><tableColumns count=\"2\"><tableColumn id=\"1\" "
             "xr3:uid=\"{2E3F4A5B-6C7D-4E8F-A0B1-C2D3E4F5A6B7}\" name=\"Task\"/><tableColumn id=\"2\" "
             "xr3:uid=\"{3F4A5B6C-7D8E-4F90-B1C2-D3E4F5A6B7C8}\" name=\"Done\" dataDxfId=\"1\"/></tableColumns>"
             "<tableStyleInfo name=\"TableStyleMedium2\" showFirstColumn=\"0\" showLastColumn=\"0\" "
             "showRowStripes=\"1\" showColumnStripes=\"0\"/></table>"},
        {"xl/featurePropertyBag/featurePropertyBag.xml",
         head + "<FeaturePropertyBags xmlns=\"" + ref_xfpb + "\"><bag type=\"Checkbox\"/><bag type=\"XFControls\">"
             "<bagId k=\"CellControl\">0</bagId></bag><bag type=\"XFComplement\"><bagId k=\"XFControls\">1</bagId>"
             "</bag><bag type=\"XFComplements\" extRef=\"XFComplementsMapperExtRef\"><a k=\"MappedFeaturePropertyBags\">"
             "<bagId>2</bagId></a></bag><bag type=\"DXFComplements\" extRef=\"DXFComplementsMapperExtRef\"><a "
             "k=\"MappedFeaturePropertyBags\"><bagId>2</bagId></a></bag></FeaturePropertyBags>"},
    };
}

// Follows four things through a load, a save and a second load: the extension of the differential
// format, the recent colours beside the palette, the row height, and the index that ties the table
// column to its format.
TEST(WrittenForms, CheckboxDataFormatRecentColoursAndTallestRowComeBack) {
    temp_dir_t dir;
    const std::string path = dir.file("ref_forms.xlsx");
    write_package(path, ref_package());
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(path.c_str(), false));
    kiv::worktable_t& t = wf_sheet(doc, 0);
    // The height is compared as an optional, so a row without a custom height fails instead of
    // being read as some default. The exact comparison of doubles is sound because 409.5 has an
    // exact binary form.
    EXPECT_EQ(t.get_custom_row_height(2, 2, kiv::mta::height_unit_enum::point), std::optional<double>(409.5));
    const kiv::mta::style_sheet& styles = t.get_style_manager().get_style_sheet();
    ASSERT_EQ(styles.dxfs.size(), 2u);
    // The first format has no extension and must stay without one, which shows that the text from
    // the second was not attached to the wrong entry.
    EXPECT_TRUE(styles.dxfs[0].ext_lst.empty());
    // The extension is held as XML text, so it is searched for the element itself. The second
    // format has no other content, and it still has to count as an entry, or dataDxfId 1 would
    // point past the list.
    EXPECT_NE(styles.dxfs[1].ext_lst.find("<xfpb:DXFComplement i=\"0\"/>"), std::string::npos);
    // The palette and the recent colours are two lists of the same parent element. The sizes 64
    // and 2 show that neither is dropped for the other nor run together with it.
    EXPECT_EQ(styles.colors.indexedColors.size(), 64u);
    EXPECT_EQ(styles.colors.mruColors.size(), 2u);

    const std::string saved = dir.file("ref_forms_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const entry_list after = read_package(saved);
    const std::string saved_styles = entry_of(after, "xl/styles.xml");
    // The searched text starts at the opening dxf and ends with the closing dxfs. It therefore
    // also checks that the format gained no further elements, that the namespace declaration is
    // still there, and that this entry is the last, at index 1.
    EXPECT_NE(saved_styles.find("<dxf><extLst><ext uri=\"{0417FA29-78FA-4A13-93AC-8FF0FAFDF519}\" xmlns:xfpb=\"" +
                                ref_xfpb + "\"><xfpb:DXFComplement i=\"0\"/></ext></extLst></dxf></dxfs>"),
              std::string::npos)
        << saved_styles;
    // Starts at the end of the palette to fix the order as well: the schema wants indexedColors
    // before mruColors. The two colours must also keep their own order, latest first or not, as
    // they were read.
    EXPECT_NE(saved_styles.find("</indexedColors><mruColors><color rgb=\"FF7030A0\"/><color rgb=\"FFC00000\"/>"
                                "</mruColors></colors>"),
              std::string::npos)
        << saved_styles;
    const std::string sheet = entry_of(after, "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("ht=\"409.5\""), std::string::npos) << sheet;
    const std::string table = entry_of(after, "xl/tables/table1.xml");
    // Finds the name first and then searches backwards for the start of its element, because the
    // attributes may stand in any order. The space behind tableColumn keeps the enclosing
    // tableColumns from matching.
    const size_t done = table.rfind("<tableColumn ", table.find("name=\"Done\""));
    // Looks no further than the end of this element, so an attribute of the other column cannot
    // satisfy the check. This relies on the column being written as an empty element that closes
    // with "/>". Should no column be found, substr throws and the test fails.
    EXPECT_NE(table.substr(done, table.find("/>", done) - done).find(" dataDxfId=\"1\""), std::string::npos) << table;

    kiv::xml_document_t again;
    ASSERT_NO_THROW(again.load(saved.c_str(), false));
    // Refers into the second document, while styles still refers into the first; both have to stay
    // alive for the comparison below.
    const kiv::mta::style_sheet& read_again = wf_sheet(again, 0).get_style_manager().get_style_sheet();
    ASSERT_EQ(read_again.dxfs.size(), 2u);
    // Compares the whole format by its own equality, after the search above looked at the text
    // alone.
    EXPECT_TRUE(read_again.dxfs[1] == styles.dxfs[1]);
    EXPECT_EQ(read_again.colors.mruColors.size(), 2u);
    EXPECT_EQ(wf_sheet(again, 0).get_custom_row_height(2, 2, kiv::mta::height_unit_enum::point),
              std::optional<double>(409.5));

    // Here the source package itself is the left side, with no plain twin, so the copy has to read
    // the same as what was loaded. The row section is included for the height and the table
    // section for the column.
    const std::string report = wf_openpyxl_pair(dir, "sheets,F,C,style,row,table", path, saved);
    if (!report.empty()) {
        EXPECT_NE(report.find(" differences 0\n"), std::string::npos) << report;
    }
}

}  // namespace
