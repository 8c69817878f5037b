// Files whose text or sort keys used to be lost on a load and a save: a
// string item whose plain text comes before its runs, macro and dialog
// sheets (kept as read) whose cells name shared strings by position, and
// sort states of several keys. Each fixture is written entry by entry in the
// form its writer gives it; python3-openpyxl reads the saved copy as it
// reads the original.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/include/a1_text.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "mta/table/table.h"
#include "mta/table/utils/table_definition/auto_filter.h"
#include "mta/table/utils/table_definition/tabledef.h"
#include "package/openpyxl_view.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

constexpr const char* decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* ns_mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr const char* ns_x14ac = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac";
constexpr const char* ns_xm = "http://schemas.microsoft.com/office/excel/2006/main";
constexpr const char* margins =
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>";

// The root attributes of a sheet as the reference spreadsheet application writes them.
std::string sheet_root_attrs() {
    return std::string(" xmlns=\"") + ns_main + "\" xmlns:r=\"" + ns_rel + "\" xmlns:mc=\"" + ns_mc +
           "\" mc:Ignorable=\"x14ac\" xmlns:x14ac=\"" + ns_x14ac + "\"";
}

std::string app_sheet(const std::string& body) {
    return decl + std::string("<worksheet") + sheet_root_attrs() + ">" + body + "</worksheet>";
}

// A row as the application writes it.
std::string row(int r, const std::string& cells) {
    return "<row r=\"" + std::to_string(r) + "\" spans=\"1:3\" x14ac:dyDescent=\"0.25\">" + cells + "</row>";
}

std::string shared_cell(const std::string& ref, int index) {
    return "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(index) + "</v></c>";
}

std::string app_styles() {
    return decl + std::string("<styleSheet xmlns=\"") + ns_main + "\" xmlns:mc=\"" + ns_mc +
           "\" mc:Ignorable=\"x14ac\" xmlns:x14ac=\"" + ns_x14ac +
           "\"><fonts count=\"1\" x14ac:knownFonts=\"1\"><font><sz val=\"11\"/><color theme=\"1\"/>"
           "<name val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
           "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/>"
           "<diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
           "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
           "borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
           "builtinId=\"0\"/></cellStyles><dxfs count=\"1\"><dxf><fill><patternFill><bgColor rgb=\"FFFFC7CE\"/>"
           "</patternFill></fill></dxf></dxfs><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium2\" "
           "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
}

// A sheet of the workbook: its name, relationship type (full URI), target
// below xl/ and content type.
struct book_sheet {
    std::string name, rel_type, target, content_type;
};

// A package as the application writes one: the sheets in tab order, the
// styles, the shared strings (when given) and `extra` entries (name, data,
// content type of an Override, or empty).
entry_list app_package(const std::vector<book_sheet>& sheets, const std::string& strings,
                       const std::vector<std::pair<std::string, std::string>>& extra_entries = {},
                       const std::vector<std::pair<std::string, std::string>>& extra_overrides = {},
                       const std::string& workbook_type = CT("sheet.main+xml"), const std::string& defined_names = {}) {
    std::vector<std::pair<std::string, std::string>> overrides{{"/xl/workbook.xml", workbook_type}};
    std::vector<std::string> workbook_rels;
    std::string sheet_list;
    int n = 0;
    for (const book_sheet& s : sheets) {
        ++n;
        overrides.emplace_back("/xl/" + s.target, s.content_type);
        workbook_rels.push_back(rel("rId" + std::to_string(n), s.rel_type, s.target));
        sheet_list += "<sheet name=\"" + s.name + "\" sheetId=\"" + std::to_string(n) + "\" r:id=\"rId" +
                      std::to_string(n) + "\"/>";
    }
    overrides.emplace_back("/xl/styles.xml", CT("styles+xml"));
    workbook_rels.push_back(rel("rId" + std::to_string(++n), R("styles"), "styles.xml"));
    if (!strings.empty()) {
        overrides.emplace_back("/xl/sharedStrings.xml", sst_ct);
        workbook_rels.push_back(rel("rId" + std::to_string(++n), R("sharedStrings"), "sharedStrings.xml"));
    }
    for (const auto& o : extra_overrides) overrides.push_back(o);
    const std::string workbook =
        decl + std::string("<workbook xmlns=\"") + ns_main + "\" xmlns:r=\"" + ns_rel +
        "\"><fileVersion appName=\"xl\" lastEdited=\"7\" lowestEdited=\"7\" rupBuild=\"22228\"/>"
        "<workbookPr defaultThemeVersion=\"166925\"/><bookViews><workbookView xWindow=\"-120\" yWindow=\"-120\" "
        "windowWidth=\"29040\" windowHeight=\"15840\"/></bookViews><sheets>" +
        sheet_list + "</sheets>" + defined_names + "<calcPr calcId=\"191029\"/></workbook>";
    entry_list entries{
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}}, overrides)},
        {"_rels/.rels", rels({rel("rId1", R("officeDocument"), "xl/workbook.xml")})},
        {"xl/workbook.xml", workbook},
        {"xl/_rels/workbook.xml.rels", rels(workbook_rels)},
        {"xl/styles.xml", app_styles()},
    };
    if (!strings.empty()) entries.emplace_back("xl/sharedStrings.xml", strings);
    for (const auto& e : extra_entries) entries.push_back(e);
    return entries;
}

std::string sst(const std::string& items, int count) {
    const std::string n = std::to_string(count);
    return decl + std::string("<sst xmlns=\"") + ns_main + "\" count=\"" + n + "\" uniqueCount=\"" + n + "\">" +
           items + "</sst>";
}

const kiv::worktable_t& table_of(const kiv::xml_document_t& doc, size_t sheet) {
    return *doc.get_workbook()->get_worksheet(sheet)->get_active_worktable();
}

// What openpyxl reads of the two files in the sections named, compared; the
// report ends with the number of differences.
std::string openpyxl_pair(const temp_dir_t& dir, const std::string& sections, const std::string& left,
                          const std::string& right) {
    const auto [status, output] = run_openpyxl_view(dir, sections + " pair '" + left + "' '" + right + "'");
    EXPECT_EQ(status, 0) << output;
    return output;
}

bool no_differences(const std::string& report) { return report.find(" differences 0\n") != std::string::npos; }

// ---- a plain text before the runs of an item ----

// Written by a reporting tool: the plain text of an item, then a run
// without properties. Beside it an item of the application with phonetic
// runs after its text and runs, and the same form as an inline string.
TEST(TextBeforeRuns, SharedAndInlineItemsKeepTheirPlainText) {
    const std::string strings = sst(
        "<si><t>ARREST BOOKINGS for </t><r><t>01/30/17</t></r></si>"
        "<si><t>\xE6\x9D\xB1\xE4\xBA\xAC</t><rPh sb=\"0\" eb=\"2\"><t>\xE3\x83\x88\xE3\x82\xA6\xE3\x82\xAD\xE3\x83\xA7"
        "\xE3\x82\xA6</t></rPh><phoneticPr fontId=\"1\" type=\"noConversion\"/></si>"
        "<si><t xml:space=\"preserve\">Total: </t><r><rPr><b/><sz val=\"11\"/><color theme=\"1\"/><rFont "
        "val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></rPr><t>42</t></r><rPh sb=\"0\" eb=\"5\">"
        "<t>phonetic</t></rPh><phoneticPr fontId=\"1\"/></si>",
        3);
    const std::string sheet = app_sheet(
        "<dimension ref=\"A1:A4\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
        "<sheetFormatPr defaultRowHeight=\"15\" x14ac:dyDescent=\"0.25\"/><sheetData>" +
        row(1, shared_cell("A1", 0)) + row(2, shared_cell("A2", 1)) + row(3, shared_cell("A3", 2)) +
        row(4, "<c r=\"A4\" t=\"inlineStr\"><is><t>ARREST BOOKINGS for </t><r><t>01/30/17</t></r></is></c>") +
        "</sheetData>" + margins);
    temp_dir_t dir;
    const std::string original = dir.file("bookings.xlsx");
    write_package(original, app_package({{"Bookings", R("worksheet"), "worksheets/sheet1.xml", CT("worksheet+xml")}},
                                        strings, {{"xl/worksheets/sheet1.xml", sheet}}));

    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(original.c_str(), false));
    const kiv::worktable_t& t = table_of(doc, 0);
    EXPECT_EQ(t.get_cell(1, 1).get_text(), "ARREST BOOKINGS for 01/30/17");
    EXPECT_EQ(t.get_cell(2, 1).get_text(), "\xE6\x9D\xB1\xE4\xBA\xAC");
    EXPECT_EQ(t.get_cell(3, 1).get_text(), "Total: 42");
    EXPECT_EQ(t.get_cell(4, 1).get_text(), "ARREST BOOKINGS for 01/30/17");

    const std::string saved = dir.file("saved.xlsx");
    ASSERT_NO_THROW(doc.save(saved.c_str(), kiv::file_format_enum::xlsx));
    // The plain text is the first run, without run properties; the phonetic
    // runs stay after the runs.
    const std::string written = entry_of(read_package(saved), "xl/sharedStrings.xml");
    EXPECT_NE(written.find("<si><r><rPr></rPr><t xml:space=\"preserve\">ARREST BOOKINGS for </t></r><r><rPr></rPr>"
                           "<t>01/30/17</t></r></si>"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("<t xml:space=\"preserve\">Total: </t></r><r><rPr><sz val=\"11\"/>"),
              std::string::npos)
        << written;

    kiv::xml_document_t again;
    ASSERT_NO_THROW(again.load(saved.c_str(), false));
    EXPECT_EQ(table_of(again, 0).get_cell(1, 1).get_text(), "ARREST BOOKINGS for 01/30/17");
    EXPECT_EQ(table_of(again, 0).get_cell(3, 1).get_text(), "Total: 42");

    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string report = openpyxl_pair(dir, "sheets,F,C", original, saved);
    EXPECT_TRUE(no_differences(report)) << report;
    EXPECT_EQ(report.find("cells 0 "), std::string::npos) << report;
}

// ---- macro and dialog sheets ----

// A workbook with macros as the application saves one: the worksheet
// "Data", the macro sheet "Macro1" (whose Auto_Open name starts its macro)
// and the dialog sheet "Dialog1", each with text cells; the macro sheet
// names the strings after those the worksheet uses.
entry_list macro_package() {
    const std::string strings =
        sst("<si><t>Region</t></si><si><t>Auto_Open</t></si><si><t>North</t></si><si><t>Units</t></si>"
            "<si><t>Hello from the macro</t></si><si><t>Dialog caption</t></si><si><t>Macro note</t></si>",
            7);
    const std::string data = app_sheet(
        "<dimension ref=\"A1:B2\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
        "<sheetFormatPr defaultRowHeight=\"15\" x14ac:dyDescent=\"0.25\"/><sheetData>" +
        row(1, shared_cell("A1", 0) + shared_cell("B1", 3)) + row(2, shared_cell("A2", 2) + "<c r=\"B2\"><v>12</v></c>") +
        "</sheetData>" + margins);
    const std::string macro =
        decl + std::string("<xm:macrosheet") + sheet_root_attrs() + " xmlns:xm=\"" + ns_xm +
        "\"><sheetPr/><dimension ref=\"A1:B4\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
        "<sheetFormatPr defaultRowHeight=\"15\" x14ac:dyDescent=\"0.25\"/><sheetData>" +
        row(1, shared_cell("A1", 1) + shared_cell("B1", 6)) +
        row(2, "<c r=\"A2\" t=\"b\"><f>ALERT(A4)</f><v>1</v></c>") +
        row(3, "<c r=\"A3\" t=\"b\"><f>RETURN()</f><v>1</v></c>") + row(4, shared_cell("A4", 4)) + "</sheetData>" +
        margins + "</xm:macrosheet>";
    const std::string dialog = decl + std::string("<dialogsheet xmlns=\"") + ns_main + "\" xmlns:r=\"" + ns_rel +
                               "\"><sheetPr/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
                               "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData><row r=\"1\">" +
                               shared_cell("A1", 5) + "</row></sheetData>" + margins + "</dialogsheet>";
    return app_package(
        {{"Data", R("worksheet"), "worksheets/sheet1.xml", CT("worksheet+xml")},
         {"Macro1", "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet", "macrosheets/sheet1.xml",
          "application/vnd.ms-excel.macrosheet+xml"},
         {"Dialog1", R("dialogsheet"), "dialogsheets/sheet1.xml", CT("dialogsheet+xml")}},
        strings,
        {{"xl/worksheets/sheet1.xml", data}, {"xl/macrosheets/sheet1.xml", macro},
         {"xl/dialogsheets/sheet1.xml", dialog}},
        {}, "application/vnd.ms-excel.sheet.macroEnabled.main+xml",
        "<definedNames><definedName name=\"Auto_Open\">Macro1!$A$1</definedName></definedNames>");
}

// For each cell of the kept sheets that names a shared string: the entry,
// the cell and the text its index names in the file's strings ("past the
// end" when it names none), one line each.
constexpr const char* kept_texts_script = R"PY(
import re, sys, zipfile
import xml.etree.ElementTree as ET
NS = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
names = z.namelist()
texts = []
if 'xl/sharedStrings.xml' in names:
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).iter(NS + 'si'):
        texts.append((si.findtext(NS + 't') or '') + ''.join(r.findtext(NS + 't') or '' for r in si.findall(NS + 'r')))
for name in sorted(n for n in names if re.match(r'xl/(macrosheets|dialogsheets)/[^/]*\.xml$', n)):
    for c in ET.fromstring(z.read(name)).iter(NS + 'c'):
        if c.get('t') == 's':
            i = int(c.find(NS + 'v').text)
            print(name, c.get('r'), repr(texts[i]) if i < len(texts) else 'past the end')
)PY";

TEST(KeptSheetStrings, MacroAndDialogSheetsNameTheSameTextsAfterASave) {
    temp_dir_t dir;
    const std::string original = dir.file("macros.xlsm");
    write_package(original, macro_package());
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(original.c_str(), false));
    // A macro or dialog sheet is a sheet of kind 3, without worksheet content.
    const auto kinds = [](kiv::xml_document_t& d) {
        std::string out;
        for (size_t i = 0; i < 4; ++i) out += std::to_string(d.get_workbook()->get_sheet_type(i));
        return out;
    };
    EXPECT_EQ(kinds(doc), "1330");
    EXPECT_EQ(doc.get_workbook()->get_worksheet(size_t{1}), nullptr);
    const std::string saved = dir.file("saved.xlsm");
    ASSERT_NO_THROW(doc.save(saved.c_str(), kiv::file_format_enum::xlsx));
    const entry_list written = read_package(saved);
    // The kept sheets are written as they were read.
    const entry_list before = read_package(original);
    EXPECT_EQ(entry_of(written, "xl/macrosheets/sheet1.xml"), entry_of(before, "xl/macrosheets/sheet1.xml"));
    EXPECT_EQ(entry_of(written, "xl/dialogsheets/sheet1.xml"), entry_of(before, "xl/dialogsheets/sheet1.xml"));

    const std::string script = dir.file("kept_texts.py");
    std::ofstream(script) << kept_texts_script;
    const auto texts_of = [&](const std::string& path) {
        const auto [status, output] = run_command("/usr/bin/python3 '" + script + "' '" + path + "'");
        EXPECT_EQ(status, 0) << output;
        return output;
    };
    const std::string expected =
        "xl/dialogsheets/sheet1.xml A1 'Dialog caption'\n"
        "xl/macrosheets/sheet1.xml A1 'Auto_Open'\n"
        "xl/macrosheets/sheet1.xml B1 'Macro note'\n"
        "xl/macrosheets/sheet1.xml A4 'Hello from the macro'\n";
    EXPECT_EQ(texts_of(original), expected);
    EXPECT_EQ(texts_of(saved), expected);

    // The worksheet's texts and a second round through the library stay.
    kiv::xml_document_t again;
    ASSERT_NO_THROW(again.load(saved.c_str(), false));
    EXPECT_EQ(kinds(again), "1330");
    EXPECT_EQ(table_of(again, 0).get_cell(1, 1).get_text(), "Region");
    EXPECT_EQ(table_of(again, 0).get_cell(2, 1).get_text(), "North");
    const std::string twice = dir.file("twice.xlsm");
    ASSERT_NO_THROW(again.save(twice.c_str(), kiv::file_format_enum::xlsx));
    EXPECT_EQ(texts_of(twice), expected);

    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string report = openpyxl_pair(dir, "sheets,F,C,name", original, saved);
    EXPECT_TRUE(no_differences(report)) << report;
    EXPECT_EQ(report.find("cells 0 "), std::string::npos) << report;
}

// A text the worksheet gains after loading goes after the strings the kept
// sheets hold their places for; texts the worksheet shares with them take
// the slots they had.
TEST(KeptSheetStrings, NewTextsFollowTheHeldSlots) {
    temp_dir_t dir;
    const std::string original = dir.file("macros.xlsm");
    write_package(original, macro_package());
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(original.c_str(), false));
    kiv::worktable_t& t = *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
    ASSERT_TRUE(t.set_string(3, 1, "Added later", false));
    ASSERT_TRUE(t.set_string(3, 2, "Hello from the macro", false));
    const std::string saved = dir.file("saved.xlsm");
    ASSERT_NO_THROW(doc.save(saved.c_str(), kiv::file_format_enum::xlsx));
    const std::string strings = entry_of(read_package(saved), "xl/sharedStrings.xml");
    const std::string expected_items =
        "<si><t>Region</t></si><si><t>Auto_Open</t></si><si><t>North</t></si><si><t>Units</t></si>"
        "<si><t>Hello from the macro</t></si><si><t>Dialog caption</t></si><si><t>Macro note</t></si>"
        "<si><t>Added later</t></si></sst>";
    EXPECT_NE(strings.find(expected_items), std::string::npos) << strings;
    const std::string sheet = entry_of(read_package(saved), "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<c r=\"A3\" t=\"s\"><v>7</v></c><c r=\"B3\" t=\"s\"><v>4</v></c>"), std::string::npos)
        << sheet;
}

// ---- sort states of several keys ----

// A sheet sorted through its filter by two keys (Units descending, then
// Region), a range of another sheet sorted by three keys (cell colour, a
// custom list, an icon), and a table sorted by two keys, as the application
// writes them.
entry_list sorted_package() {
    const std::string strings =
        sst("<si><t>Region</t></si><si><t>Units</t></si><si><t>Rank</t></si><si><t>North</t></si>"
            "<si><t>South</t></si><si><t>East</t></si><si><t>Low</t></si><si><t>High</t></si>",
            8);
    std::string rows = row(1, shared_cell("A1", 0) + shared_cell("B1", 1) + shared_cell("C1", 2));
    const int regions[] = {3, 4, 5, 3, 4};
    for (int r = 2; r <= 6; ++r)
        rows += row(r, shared_cell("A" + std::to_string(r), regions[r - 2]) + "<c r=\"B" + std::to_string(r) +
                           "\"><v>" + std::to_string(40 - 5 * r) + "</v></c>" +
                           shared_cell("C" + std::to_string(r), r % 2 ? 6 : 7));
    const std::string view = "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
                             "<sheetFormatPr defaultRowHeight=\"15\" x14ac:dyDescent=\"0.25\"/>";
    const std::string filtered = app_sheet(
        "<dimension ref=\"A1:C6\"/>" + view + "<sheetData>" + rows +
        "</sheetData><autoFilter ref=\"A1:C6\"><sortState ref=\"A2:C6\"><sortCondition descending=\"1\" "
        "ref=\"B2:B6\"/><sortCondition ref=\"A2:A6\"/></sortState></autoFilter>" +
        margins);
    const std::string sorted = app_sheet(
        "<dimension ref=\"A1:C6\"/>" + view + "<sheetData>" + rows +
        "</sheetData><sortState ref=\"A2:C6\"><sortCondition sortBy=\"cellColor\" ref=\"A2:A6\" dxfId=\"0\"/>"
        "<sortCondition descending=\"1\" ref=\"C2:C6\" customList=\"Low,High\"/><sortCondition sortBy=\"icon\" "
        "ref=\"B2:B6\" iconSet=\"3Arrows\" iconId=\"1\"/></sortState>" +
        margins);
    const std::string tabled = app_sheet(
        "<dimension ref=\"A1:C6\"/>" + view + "<sheetData>" + rows + "</sheetData>" + margins +
        "<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>");
    const std::string table =
        decl + std::string("<table xmlns=\"") + ns_main +
        "\" id=\"1\" name=\"Sales\" displayName=\"Sales\" ref=\"A1:C6\" totalsRowShown=\"0\"><autoFilter "
        "ref=\"A1:C6\"/><sortState ref=\"A2:C6\"><sortCondition ref=\"C2:C6\"/><sortCondition descending=\"1\" "
        "ref=\"B2:B6\"/></sortState><tableColumns count=\"3\"><tableColumn id=\"1\" name=\"Region\"/><tableColumn "
        "id=\"2\" name=\"Units\"/><tableColumn id=\"3\" name=\"Rank\"/></tableColumns><tableStyleInfo "
        "name=\"TableStyleMedium2\" showFirstColumn=\"0\" showLastColumn=\"0\" showRowStripes=\"1\" "
        "showColumnStripes=\"0\"/></table>";
    return app_package({{"Filtered", R("worksheet"), "worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"Sorted", R("worksheet"), "worksheets/sheet2.xml", CT("worksheet+xml")},
                        {"Tabled", R("worksheet"), "worksheets/sheet3.xml", CT("worksheet+xml")}},
                       strings,
                       {{"xl/worksheets/sheet1.xml", filtered},
                        {"xl/worksheets/sheet2.xml", sorted},
                        {"xl/worksheets/sheet3.xml", tabled},
                        {"xl/worksheets/_rels/sheet3.xml.rels", rels({rel("rId1", R("table"), "../tables/table1.xml")})},
                        {"xl/tables/table1.xml", table}},
                       {{"/xl/tables/table1.xml", CT("table+xml")}});
}

// Every sortState element of the package's XML entries, its attributes
// sorted and its conditions in order, one line each, sorted.
constexpr const char* sort_states_script = R"PY(
import sys, zipfile
import xml.etree.ElementTree as ET
NS = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
DEFAULTS = {'descending': '0', 'sortBy': 'value', 'iconSet': '3Arrows', 'caseSensitive': '0', 'columnSort': '0',
            'sortMethod': 'none'}
def attrs(e):
    return ' '.join('%s=%s' % kv for kv in sorted(e.attrib.items()) if DEFAULTS.get(kv[0]) != kv[1])
z = zipfile.ZipFile(sys.argv[1])
lines = []
for name in z.namelist():
    if name.endswith('.xml') and (name.startswith('xl/worksheets/') or name.startswith('xl/tables/')):
        for s in ET.fromstring(z.read(name)).iter(NS + 'sortState'):
            lines.append(attrs(s) + ' | ' + ' | '.join(attrs(c) for c in s.findall(NS + 'sortCondition')))
print('\n'.join(sorted(lines)))
)PY";

TEST(SortKeys, EveryConditionComesBackInOrder) {
    temp_dir_t dir;
    const std::string original = dir.file("sorted.xlsx");
    write_package(original, sorted_package());
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(original.c_str(), false));

    const auto& filter = table_of(doc, 0).get_data().auto_filter;
    ASSERT_TRUE(filter && filter->sort_state);
    const auto& keys = filter->sort_state->conditions;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_TRUE(keys[0].descending);
    EXPECT_EQ(kiv::to_range_string(keys[0].ref), "B2:B6");
    EXPECT_FALSE(keys[1].descending);
    EXPECT_EQ(kiv::to_range_string(keys[1].ref), "A2:A6");
    const auto& sheet_sort = table_of(doc, 1).get_data().sort_state;
    ASSERT_TRUE(sheet_sort);
    ASSERT_EQ(sheet_sort->conditions.size(), 3u);
    EXPECT_EQ(sheet_sort->conditions[1].customList, "Low,High");
    EXPECT_EQ(sheet_sort->conditions[2].iconId, 1);

    const std::string saved = dir.file("saved.xlsx");
    ASSERT_NO_THROW(doc.save(saved.c_str(), kiv::file_format_enum::xlsx));
    const std::string script = dir.file("sort_states.py");
    std::ofstream(script) << sort_states_script;
    const auto states_of = [&](const std::string& path) {
        const auto [status, output] = run_command("/usr/bin/python3 '" + script + "' '" + path + "'");
        EXPECT_EQ(status, 0) << output;
        return output;
    };
    // The filter's, the sheet's and the table's, each with its keys in order.
    const std::string expected =
        "ref=A2:C6 | descending=1 ref=B2:B6 | ref=A2:A6\n"
        "ref=A2:C6 | dxfId=0 ref=A2:A6 sortBy=cellColor | customList=Low,High descending=1 ref=C2:C6 | iconId=1 "
        "ref=B2:B6 sortBy=icon\n"
        "ref=A2:C6 | ref=C2:C6 | descending=1 ref=B2:B6\n";
    EXPECT_EQ(states_of(original), expected);
    EXPECT_EQ(states_of(saved), expected);

    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string report = openpyxl_pair(dir, "sheets,F,C,autofilter,table", original, saved);
    EXPECT_TRUE(no_differences(report)) << report;
}

}  // namespace
