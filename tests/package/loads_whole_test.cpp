// Files that once loaded as less than they hold: content types without an
// Override (or none at all) that left every sheet empty, sheet entries that
// name a part that is no sheet, a workbook that lists no sheet, and texts
// escaping a lone surrogate that came back as other text. Each loads with
// what it holds, says what it leaves out, and saves so that
// python3-openpyxl reads the same.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/include/errors.h"
#include "interface/kiv.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

const std::string lw_declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// A workbook as the reference spreadsheet application writes one: a sheet
// "Data" with the shared string "hello" in A1 and 42 in B1, styles, shared
// strings and a theme; `sheets` replaces the sheet list, `types` the
// content types, `strings` the shared-string items, `cells` the first row.
entry_list lw_package(const std::string& types, const std::string& sheets = "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>",
                      const std::string& strings = "<si><t>hello</t></si>",
                      const std::string& cells = "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>42</v></c>",
                      const std::string& workbook_tail = "") {
    const std::string main = ns_main;
    return {
        {"[Content_Types].xml", types},
        {"_rels/.rels", lw_declaration + "<Relationships xmlns=\"" + ns_pkg_rels + "\">" +
                            rel("rId1", R("officeDocument"), "xl/workbook.xml") + "</Relationships>"},
        {"xl/workbook.xml",
         lw_declaration + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + ns_rel + "\"><bookViews><workbookView "
         "xWindow=\"-120\" yWindow=\"-120\" windowWidth=\"29040\" windowHeight=\"15720\" activeTab=\"1\"/>"
         "</bookViews><sheets>" + sheets + "</sheets>" + workbook_tail + "<calcPr calcId=\"191029\"/></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         lw_declaration + "<Relationships xmlns=\"" + ns_pkg_rels + "\">" + rel("rId3", R("theme"), "theme/theme1.xml") +
             rel("rId1", R("worksheet"), "worksheets/sheet1.xml") + rel("rId5", R("sharedStrings"), "sharedStrings.xml") +
             rel("rId4", R("styles"), "styles.xml") + "</Relationships>"},
        {"xl/worksheets/sheet1.xml",
         lw_declaration + "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + ns_rel + "\"><dimension ref=\"A1:B1\"/>"
         "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>"
         "<sheetData><row r=\"1\">" + cells + "</row></sheetData><pageMargins left=\"0.7\" right=\"0.7\" "
         "top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>"},
        {"xl/theme/theme1.xml", lw_declaration + "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                                                 "name=\"Office Theme\"><a:themeElements/></a:theme>"},
        {"xl/styles.xml",
         lw_declaration + "<styleSheet xmlns=\"" + main + "\"><fonts count=\"1\"><font><sz val=\"11\"/><name "
         "val=\"Calibri\"/></font></fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill>"
         "<patternFill patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/>"
         "<bottom/><diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
         "fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
         "fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" "
         "xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>"},
        {"xl/sharedStrings.xml", lw_declaration + "<sst xmlns=\"" + main + "\">" + strings + "</sst>"},
    };
}

// The package's content types as the reference application writes them.
std::string lw_typed() {
    return content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                         {{"/xl/workbook.xml", CT("sheet.main+xml")},
                          {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                          {"/xl/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"},
                          {"/xl/styles.xml", CT("styles+xml")},
                          {"/xl/sharedStrings.xml", CT("sharedStrings+xml")}});
}

// Runs a python3-openpyxl script on a file; its output.
std::string lw_openpyxl(const temp_dir_t& dir, const std::string& script, const std::string& path) {
    const auto [status, output] =
        run_python(dir.file("lw.py"), "import sys, warnings, openpyxl\nwarnings.simplefilter('ignore')\n" + script, path);
    EXPECT_EQ(status, 0) << output;
    return output;
}

constexpr const char* lw_values = "wb = openpyxl.load_workbook(sys.argv[1])\n"
                                  "print(wb.sheetnames, [[c.value for c in r] for r in wb.worksheets[0].iter_rows()])\n";

// Without an Override a package is still an xlsx package: its parts are
// read as their relationships name them, cells and all, and the saved copy
// declares every part.
TEST(LoadsWhole, ContentTypesWithoutOverridesKeepTheCells) {
    temp_dir_t dir;
    struct lw_case {
        const char* what;
        std::string types;
        std::string message;  // the sheet's message, the last the load tells
    };
    const std::string read_so = "; it is read as its relationship names it";
    const std::vector<lw_case> cases = {
        {"Defaults only", content_types({{"rels", rels_ct}, {"xml", CT("sheet.main+xml")}}, {}),
         "The content type of xl/worksheets/sheet1.xml is " + CT("sheet.main+xml") + " where " +
             CT("worksheet+xml") + " is expected" + read_so + "."},
        {"an empty file", "", "Cannot find the content type of xl/worksheets/sheet1.xml" + read_so + " (WorksheetPart)."},
        {"a byte-order mark alone", "\xEF\xBB\xBF",
         "Cannot find the content type of xl/worksheets/sheet1.xml" + read_so + " (WorksheetPart)."},
    };
    for (const lw_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("types.xlsx");
        write_package(path, lw_package(c.types));
        kiv_document* doc = doc_load(path.c_str());
        ASSERT_NE(doc, nullptr) << run_msg();
        // Every part read so is told, the sheet last.
        EXPECT_TRUE(std::string_view(run_msg()).ends_with(" " + c.message)) << run_msg();
        EXPECT_NE(std::string_view(run_msg()).find("xl/styles.xml"), std::string_view::npos) << run_msg();
        kiv_worksheet* sheet = wb_get_sheet(doc_get_workbook(doc), 0);
        ASSERT_NE(sheet, nullptr);
        EXPECT_STREQ(ws_get_text(sheet, 1, 1), "hello");
        EXPECT_EQ(ws_get_num(sheet, 1, 2), 42.0);
        const std::string saved = dir.file("types_saved.xlsx");
        EXPECT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
        doc_release(doc);
        const std::string types = entry_of(read_package(saved), "[Content_Types].xml");
        EXPECT_NE(types.find("<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + CT("worksheet+xml")),
                  std::string::npos)
            << types;
        if (!have_openpyxl()) continue;
        EXPECT_EQ(lw_openpyxl(dir, lw_values, saved), "['Data'] [['hello', 42]]\n");
    }
}

// A sheet entry whose relationship names the theme, the styles or the shared
// strings is no sheet: it is left out with a message, the positions after
// it move up (the active tab and a sheet-scoped name follow their sheet),
// and the saved workbook lists the real sheet alone.
TEST(LoadsWhole, SheetEntriesOfPartsThatAreNoSheetAreLeftOut) {
    temp_dir_t dir;
    const std::string path = dir.file("phantoms.xlsx");
    write_package(path, lw_package(lw_typed(),
                                   "<sheet name=\"Theme\" sheetId=\"2\" r:id=\"rId3\"/>"
                                   "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>"
                                   "<sheet name=\"Styles\" sheetId=\"3\" r:id=\"rId4\"/>"
                                   "<sheet name=\"Strings\" sheetId=\"4\" r:id=\"rId5\"/>",
                                   "<si><t>hello</t></si>", "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>42</v></c>",
                                   "<definedNames><definedName name=\"Local\" localSheetId=\"1\">Data!$B$1"
                                   "</definedName></definedNames>"));
    kiv_document* doc = doc_load(path.c_str());
    ASSERT_NE(doc, nullptr) << run_msg();
    // The entries are left out from the last, each with its message.
    EXPECT_STREQ(run_msg(), "The sheet Strings names the relationship rId5, whose part xl/sharedStrings.xml is no "
                            "sheet (SharedStringTablePart); it is left out. The sheet Styles names the relationship "
                            "rId4, whose part xl/styles.xml is no sheet (WorkbookStylesPart); it is left out. The sheet "
                            "Theme names the relationship rId3, whose part xl/theme/theme1.xml is no sheet "
                            "(ThemePart); it is left out.");
    kiv_workbook* wb = doc_get_workbook(doc);
    EXPECT_EQ(wb_sheet_count(wb), 1);
    EXPECT_STREQ(wb_sheet_name(wb, 0), "Data");
    EXPECT_EQ(wb_sheet_type(wb, 0), 1);
    for (int position : {1, 2, 3}) EXPECT_EQ(wb_sheet_type(wb, position), 0) << position;
    EXPECT_EQ(wb_get_active_sheet(wb), 0);
    const std::string saved = dir.file("phantoms_saved.xlsx");
    ASSERT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
    doc_release(doc);

    const entry_list copy = read_package(saved);
    const std::string workbook = entry_of(copy, "xl/workbook.xml");
    const size_t sheets = workbook.find("<sheets>");
    ASSERT_NE(sheets, std::string::npos) << workbook;
    const std::string list = workbook.substr(sheets, workbook.find("</sheets>") - sheets);
    EXPECT_EQ(list.find("<sheet "), list.rfind("<sheet ")) << list;
    EXPECT_NE(list.find("name=\"Data\""), std::string::npos) << list;
    EXPECT_NE(workbook.find("<definedName name=\"Local\" localSheetId=\"0\">Data!$B$1</definedName>"),
              std::string::npos)
        << workbook;
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is missing";
    EXPECT_EQ(lw_openpyxl(dir, lw_values + std::string("print([(n.name, n.localSheetId) for n in wb.defined_names.definedName])\n"), saved),
              "['Data'] [['hello', 42]]\n[('Local', 0)]\n");
}

// A workbook that lists no sheet loads with a message; it cannot be saved as
// it is, but a caller may add a sheet and save. (One whose only entries name
// parts that are no sheet is refused, as one whose entries name parts the
// package lacks.)
TEST(LoadsWhole, AWorkbookWithoutSheetsLoadsAndTakesANewSheet) {
    temp_dir_t dir;
    const std::string no_sheet =
        "The workbook xl/workbook.xml lists no sheet; it loads without sheets, and a sheet must be added before it "
        "is saved.";
    for (const std::string& sheets : {std::string()}) {
        SCOPED_TRACE(sheets);
        const std::string path = dir.file("empty.xlsx");
        write_package(path, lw_package(lw_typed(), sheets));
        kiv_document* doc = doc_load(path.c_str());
        ASSERT_NE(doc, nullptr) << run_msg();
        EXPECT_EQ(std::string(run_msg()), no_sheet);
        kiv_workbook* wb = doc_get_workbook(doc);
        EXPECT_EQ(wb_sheet_count(wb), 0);
        EXPECT_EQ(wb_sheet_type(wb, 0), 0);
        const std::string saved = dir.file("empty_saved.xlsx");
        EXPECT_FALSE(doc_save(doc, saved.c_str()));
        EXPECT_STREQ(run_msg(), "At least one worksheet needs to be added.");

        kiv_worksheet* added = wb_add_worksheet(wb, "Added");
        ASSERT_NE(added, nullptr) << run_msg();
        EXPECT_TRUE(ws_set_num(added, 2, 3, 7.5));
        EXPECT_EQ(wb_get_active_sheet(wb), 0);
        ASSERT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
        doc_release(doc);
        if (!have_openpyxl()) continue;
        EXPECT_EQ(lw_openpyxl(dir, lw_values, saved), "['Added'] [[None, None, None], [None, None, 7.5]]\n");
    }
}

// A text escaping a lone surrogate (_xD801_), which UTF-8 cannot hold, is
// kept as written and saved as written, so other readers read the saved
// copy as they read the original; an escaped surrogate pair is one
// character, and a literal escape of another character is still escaped.
TEST(LoadsWhole, EscapesOfLoneSurrogatesAreSavedAsRead) {
    temp_dir_t dir;
    const std::string path = dir.file("surrogates.xlsx");
    write_package(path, lw_package(lw_typed(), "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>",
                                   "<si><t>a_xD801_b</t></si><si><t>_xD83D__xDE00_ and _xDC37_</t></si>",
                                   "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                                   "<c r=\"C1\" t=\"inlineStr\"><is><t>c_xDBFF_</t></is></c>"));
    kiv_document* doc = doc_load(path.c_str());
    ASSERT_NE(doc, nullptr) << run_msg();
    kiv_worksheet* sheet = wb_get_sheet(doc_get_workbook(doc), 0);
    EXPECT_STREQ(ws_get_text(sheet, 1, 1), "a_xD801_b");
    EXPECT_STREQ(ws_get_text(sheet, 1, 2), "\xF0\x9F\x98\x80 and _xDC37_");
    EXPECT_STREQ(ws_get_text(sheet, 1, 3), "c_xDBFF_");
    ASSERT_TRUE(ws_set_text(sheet, 1, 4, "_x0041_"));
    const std::string saved = dir.file("surrogates_saved.xlsx");
    ASSERT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
    doc_release(doc);

    const std::string strings = entry_of(read_package(saved), "xl/sharedStrings.xml");
    for (const char* text : {"<t>a_xD801_b</t>", "<t>\xF0\x9F\x98\x80 and _xDC37_</t>", "<t>c_xDBFF_</t>",
                             "<t>_x005F_x0041_</t>"})
        EXPECT_NE(strings.find(text), std::string::npos) << text << " in " << strings;
    // openpyxl reads the lone surrogates' cells of both alike (it leaves the
    // escapes of a pair as written, where the copy holds the character).
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is missing";
    const std::string texts = "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                              "print(ascii([ws.cell(1, c).value for c in (1, 3)]))\n";
    EXPECT_EQ(lw_openpyxl(dir, texts, saved), lw_openpyxl(dir, texts, path));
}

// A chart sheet between two worksheets (as python3-openpyxl writes one)
// keeps its position with its kind, 2: wb_sheet_count counts the two
// worksheets, the positions count all three, wb_get_sheet and
// wb_sheet_name give NULL for the chart sheet, and the walk of the
// positions while wb_sheet_type gives a kind reaches the worksheet after
// it. The saved copy keeps the chart sheet with its drawing and chart, and
// loads again the same, as python3-openpyxl reads it too.
TEST(LoadsWhole, AChartSheetKeepsItsPositionAndKind) {
    temp_dir_t dir;
    const auto kinds_of = [](const std::string& path) {
        kiv_document* doc = doc_load(path.c_str());
        EXPECT_NE(doc, nullptr) << run_msg();
        if (!doc) return std::string();
        kiv_workbook* wb = doc_get_workbook(doc);
        std::string out = std::to_string(wb_sheet_count(wb)) + ":";
        for (int i = 0, kind; (kind = wb_sheet_type(wb, i)) != 0; ++i) {
            kiv::add_msg("untouched");
            const kiv_worksheet* ws = wb_get_sheet(wb, i);
            const char* name = wb_sheet_name(wb, i);
            out += " " + std::to_string(kind) + (ws ? std::string(ws_name(ws)) : std::string("-")) +
                   (name ? std::string("/") + name : std::string());
            if (!ws) {
                EXPECT_STREQ(run_msg(), "untouched");
            }
        }
        doc_release(doc);
        return out;
    };
    const std::string original = xlsx_fixture("openpyxl_chart_sheet");
    EXPECT_EQ(kinds_of(original), "2: 1First/First 2- 1After/After");

    kiv_document* doc = doc_load(original.c_str());
    ASSERT_NE(doc, nullptr) << run_msg();
    const std::string saved = dir.file("chart_sheet_saved.xlsx");
    ASSERT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
    doc_release(doc);
    EXPECT_EQ(kinds_of(saved), "2: 1First/First 2- 1After/After");
    const entry_list copy = read_package(saved);
    const std::string workbook = entry_of(copy, "xl/workbook.xml");
    EXPECT_NE(workbook.find("name=\"Chart\""), std::string::npos) << workbook;
    EXPECT_NE(entry_of(copy, "[Content_Types].xml").find(CT("chartsheet+xml")), std::string::npos);
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is missing";
    EXPECT_EQ(lw_openpyxl(dir,
                          "wb = openpyxl.load_workbook(sys.argv[1])\n"
                          "print([(ws.title, type(ws).__name__, len(ws._charts)) for ws in wb._sheets])\n"
                          "print([[c.value for c in r] for r in wb['After'].iter_rows()])\n",
                          saved),
              "[('First', 'Worksheet', 0), ('Chart', 'Chartsheet', 1), ('After', 'Worksheet', 0)]\n"
              "[['after the chart', 7]]\n");
}


// Entries that list one sheet part again read copies of it, whichever
// relationship names the part: together the copies add no more cells than
// the sheets read once hold (a copy counts at least one), and the entries
// past that are left out with one message, so that a small file cannot make
// a workbook of any size.
TEST(LoadsWhole, SheetCopiesAddNoMoreCellsThanTheSheetsHold) {
    temp_dir_t dir;
    std::string sheets = "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>";
    for (int k = 2; k <= 5; ++k)
        sheets += "<sheet name=\"Copy" + std::to_string(k) + "\" sheetId=\"" + std::to_string(k) + "\" r:id=\"rId1\"/>";
    sheets += "<sheet name=\"Eight\" sheetId=\"8\" r:id=\"rId8\"/><sheet name=\"Nine\" sheetId=\"9\" r:id=\"rId9\"/>";
    entry_list package = lw_package(lw_typed(), sheets);
    for (auto& [name, data] : package)
        if (name == "xl/_rels/workbook.xml.rels")
            data.insert(data.find("</Relationships>"), rel("rId8", R("worksheet"), "worksheets/sheet1.xml") +
                                                           rel("rId9", R("worksheet"), "worksheets/sheet1.xml"));
    const std::string path = dir.file("copies.xlsx");
    write_package(path, package);
    kiv_document* doc = doc_load(path.c_str());
    ASSERT_NE(doc, nullptr) << run_msg();
    // The sheet holds 2 cells: one copy of it fits, the 5 other entries not.
    EXPECT_TRUE(std::string_view(run_msg()).ends_with(
        "The workbook lists 5 sheet entries that read a sheet part again past the cells its sheets hold (the first "
        "by the relationship rId9); they are left out."))
        << run_msg();
    kiv_workbook* wb = doc_get_workbook(doc);
    ASSERT_EQ(wb_sheet_count(wb), 2);
    EXPECT_STREQ(wb_sheet_name(wb, 0), "Data");
    EXPECT_STREQ(wb_sheet_name(wb, 1), "Eight");
    EXPECT_EQ(ws_get_num(wb_get_sheet(wb, 1), 1, 2), 42.0);
    const std::string saved = dir.file("copies_saved.xlsx");
    ASSERT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
    doc_release(doc);
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is missing";
    EXPECT_EQ(lw_openpyxl(dir, "print(openpyxl.load_workbook(sys.argv[1]).sheetnames)\n", saved),
              "['Data', 'Eight']\n");
}

}  // namespace
