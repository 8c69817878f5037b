// Packages other programs write that the loader once refused or loaded
// empty: an optional part of an unexpected content type, relationships to
// parts the package does not hold, parts without a content type, workbooks
// whose sheets cannot be found, XML in another encoding than UTF-8 and entry
// names with backslashes. Each loads whole (and saves so that
// python3-openpyxl reads the same values), or is refused with a message that
// says why, leaving its path free for a later load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "cell_dump.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/concrete_resolver/excel_resolver.h"
#include "dovan/document/document.h"
#include "interface/kiv.h"
#include "package/openpyxl_view.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

// These relationship and content types are written into the fixtures as they stand, and some are
// searched for again in the saved copies. A changed character would therefore alter both what the
// loader is given and what a test looks for. The task pane type, for one, goes into the root
// relationships and is later the key by which the kept part is found.
constexpr const char* lf_core_rel = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
constexpr const char* lf_app_rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
constexpr const char* lf_taskpanes_rel = "http://schemas.microsoft.com/office/2011/relationships/webextensiontaskpanes";
constexpr const char* lf_webextension_rel = "http://schemas.microsoft.com/office/2011/relationships/webextension";
constexpr const char* lf_core_ct = "application/vnd.openxmlformats-package.core-properties+xml";
constexpr const char* lf_app_ct = "application/vnd.openxmlformats-officedocument.extended-properties+xml";
constexpr const char* lf_theme_ct = "application/vnd.openxmlformats-officedocument.theme+xml";

// ---------------------------------------------------------------- fixtures

// A relationship file as LibreOffice writes it: the declaration without
// standalone, the items on one line and a line break before the end tag.
std::string lf_lo_rels(const std::vector<std::string>& items) {
    // The items are whole elements, appended in the order given and without escaping, so each must
    // be well-formed XML already. An empty list still gives a valid relationship file, with only
    // the line break between its tags.
    std::string out = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"") + ns_pkg_rels + "\">";
    for (const auto& item : items) out += item;
    return out + "\n</Relationships>";
}

// A workbook of one sheet, "Tabelle1", holding a shared text in A1, a
// number in B1 and a row of another height, as LibreOffice 24.2 saves it
// (its part names and order, its namespaces, its relationship ids). Entries
// named in `without` are left out of the package; `types` replaces the
// content types when not empty; `extra` entries are added.
entry_list lf_libreoffice_package(const std::vector<std::string>& without = {}, const std::string& types = "",
                               const entry_list& extra = {}, const std::vector<std::string>& more_root_rels = {}) {
    // The namespace is copied into a std::string so that the + chains below, which otherwise join
    // literals, have a string to start from.
    const std::string main = ns_main;
    std::string content_types = types;
    // An empty text means the usual content types, so this parameter cannot ask for an empty part.
    // Parts named in without keep their Override here: a package without docProps/app.xml still
    // declares a type for it, and what the loader meets is a relationship to a part that is
    // absent, not a part that is unknown.
    if (content_types.empty())
        content_types =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"png\" ContentType=\"image/png\"/>"
            "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
            "<Override PartName=\"/_rels/.rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Override PartName=\"/docProps/core.xml\" ContentType=\"" + std::string(lf_core_ct) + "\"/>"
            "<Override PartName=\"/docProps/app.xml\" ContentType=\"" + std::string(lf_app_ct) + "\"/>"
            "<Override PartName=\"/xl/_rels/workbook.xml.rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" + CT("sharedStrings+xml") + "\"/>"
            "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + CT("worksheet+xml") + "\"/>"
            "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + CT("sheet.main+xml") + "\"/>"
            "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + CT("styles+xml") + "\"/>\n"
            "</Types>";
    // The ids rId1 to rId3 are taken here, so relationships passed in more_root_rels must start at
    // rId4, as the task pane test does. A second item with one of these ids would make the
    // relationship file ambiguous.
    std::vector<std::string> root_rels = {rel("rId1", R("officeDocument"), "xl/workbook.xml"),
                                          rel("rId2", lf_core_rel, "docProps/core.xml"),
                                          rel("rId3", lf_app_rel, "docProps/app.xml")};
    for (const auto& r : more_root_rels) root_rels.push_back(r);
    // The parts depend on each other by number and id. The sheet entry names rId2, which the
    // workbook relationships give to worksheets/sheet1.xml, and A1 holds index 0, the one shared
    // string. Row 2 has a custom height of 30.5, so a comparison of row heights has something to
    // find. A change to one of these parts has to be carried over to the others.
    entry_list entries = {
        {"_rels/.rels", lf_lo_rels(root_rels)},
        {"docProps/core.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
         "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-05-02T10:11:12Z</dcterms:created>"
         "<dc:language>de-DE</dc:language><cp:revision>1</cp:revision></cp:coreProperties>"},
        {"docProps/app.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"><Template></Template>"
         "<TotalTime>0</TotalTime><Application>LibreOffice/24.2.2.2$Linux_X86_64 LibreOffice_project/420$Build-2"
         "</Application><AppVersion>15.0000</AppVersion></Properties>"},
        {"xl/_rels/workbook.xml.rels",
         lf_lo_rels({rel("rId1", R("styles"), "styles.xml"), rel("rId2", R("worksheet"), "worksheets/sheet1.xml"),
                  rel("rId3", R("sharedStrings"), "sharedStrings.xml")})},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + ns_rel + "\"><fileVersion appName=\"Calc\"/>"
         "<workbookPr backupFile=\"false\" showObjects=\"all\" date1904=\"false\"/><workbookProtection/>"
         "<bookViews><workbookView showHorizontalScroll=\"true\" showVerticalScroll=\"true\" showSheetTabs=\"true\" "
         "xWindow=\"0\" yWindow=\"0\" windowWidth=\"16384\" windowHeight=\"8192\" tabRatio=\"500\" firstSheet=\"0\" "
         "activeTab=\"0\"/></bookViews><sheets><sheet name=\"Tabelle1\" sheetId=\"1\" state=\"visible\" r:id=\"rId2\"/>"
         "</sheets><calcPr iterateCount=\"100\" refMode=\"A1\" iterate=\"false\" iterateDelta=\"0.001\"/></workbook>"},
        {"xl/styles.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<styleSheet xmlns=\"" + main + "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"General\"/>"
         "</numFmts><fonts count=\"1\"><font><sz val=\"10\"/><name val=\"Arial\"/><family val=\"2\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
         "</fill></fills><borders count=\"1\"><border diagonalUp=\"false\" diagonalDown=\"false\"><left/><right/><top/>"
         "<bottom/><diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"164\" fontId=\"0\" "
         "fillId=\"0\" borderId=\"0\" applyFont=\"true\" applyBorder=\"true\" applyAlignment=\"true\" "
         "applyProtection=\"true\"><alignment horizontal=\"general\" vertical=\"bottom\" textRotation=\"0\" "
         "wrapText=\"false\" indent=\"0\" shrinkToFit=\"false\"/><protection locked=\"true\" hidden=\"false\"/></xf>"
         "</cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
         "applyFont=\"false\" applyBorder=\"false\" applyAlignment=\"false\" applyProtection=\"false\"/></cellXfs>"
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>"},
        {"xl/worksheets/sheet1.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + ns_rel + "\" "
         "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
         "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" "
         "xmlns:xr2=\"http://schemas.microsoft.com/office/spreadsheetml/2015/revision2\" "
         "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><sheetPr filterMode=\"false\">"
         "<pageSetUpPr fitToPage=\"false\"/></sheetPr><dimension ref=\"A1:B2\"/><sheetViews><sheetView "
         "showFormulas=\"false\" showGridLines=\"true\" showRowColHeaders=\"true\" showZeros=\"true\" "
         "rightToLeft=\"false\" tabSelected=\"true\" showOutlineSymbols=\"true\" defaultGridColor=\"true\" "
         "view=\"normal\" topLeftCell=\"A1\" colorId=\"64\" zoomScale=\"100\" zoomScaleNormal=\"100\" "
         "zoomScalePageLayoutView=\"100\" workbookViewId=\"0\"><selection pane=\"topLeft\" activeCell=\"A1\" "
         "activeCellId=\"0\" sqref=\"A1\"/></sheetView></sheetViews><sheetFormatPr defaultColWidth=\"11.53515625\" "
         "defaultRowHeight=\"12.8\" zeroHeight=\"false\" outlineLevelRow=\"0\" outlineLevelCol=\"0\"></sheetFormatPr>"
         "<sheetData><row r=\"1\" customFormat=\"false\" ht=\"12.8\" hidden=\"false\" customHeight=\"false\" "
         "outlineLevel=\"0\" collapsed=\"false\"><c r=\"A1\" s=\"0\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"0\" "
         "t=\"n\"><v>42.5</v></c></row><row r=\"2\" customFormat=\"false\" ht=\"30.5\" hidden=\"false\" "
         "customHeight=\"true\" outlineLevel=\"0\" collapsed=\"false\"><c r=\"A2\" s=\"0\" t=\"n\"><v>7</v></c></row>"
         "</sheetData><pageMargins left=\"0.7875\" right=\"0.7875\" top=\"1.05277777777778\" "
         "bottom=\"1.05277777777778\" header=\"0.7875\" footer=\"0.7875\"/></worksheet>"},
        {"xl/sharedStrings.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<sst xmlns=\"" + main + "\" count=\"1\" uniqueCount=\"1\"><si><t xml:space=\"preserve\">Gr\xC3\xBC\xC3\x9F"
         "e aus K\xC3\xB6ln</t></si></sst>"},
        {"[Content_Types].xml", content_types},
    };
    // The filter keeps the order of the entries and compares whole names, so a misspelt name in
    // without drops nothing and raises no error. The kept entries are moved out of the local list,
    // which is not used afterwards.
    entry_list out;
    for (auto& entry : entries) {
        bool dropped = false;
        for (const auto& name : without) dropped = dropped || entry.first == name;
        if (!dropped) out.push_back(std::move(entry));
    }
    // Extra entries come last and are not checked against the names already present. To replace a
    // part, name it in without and pass the new text here; passing it here alone would put two
    // entries of the same name into the list.
    for (const auto& e : extra) out.push_back(e);
    return out;
}

// A workbook of two sheets as the reference spreadsheet application saves
// it, with a theme and a query connection; `without` and `types` as above.
entry_list lf_reference_package(const std::vector<std::string>& without = {}, const std::string& types = "",
                             const std::string& workbook_rels = "") {
    const std::string main = ns_main;
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    std::string content_types = types;
    // As in the package above, an empty text selects the full set of content types. A caller that
    // wants almost none passes the result of lf_reference_types, which is never empty because it
    // holds at least the rels Default.
    if (content_types.empty())
        content_types = declaration +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + CT("sheet.main+xml") + "\"/>"
                        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + CT("worksheet+xml") + "\"/>"
                        "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"" + CT("worksheet+xml") + "\"/>"
                        "<Override PartName=\"/xl/theme/theme1.xml\" ContentType=\"" + std::string(lf_theme_ct) + "\"/>"
                        "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + CT("styles+xml") + "\"/>"
                        "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" + CT("sharedStrings+xml") + "\"/>"
                        "<Override PartName=\"/xl/connections.xml\" ContentType=\"" + CT("connections+xml") + "\"/>"
                        "<Override PartName=\"/docProps/core.xml\" ContentType=\"" + std::string(lf_core_ct) + "\"/>"
                        "<Override PartName=\"/docProps/app.xml\" ContentType=\"" + std::string(lf_app_ct) + "\"/></Types>";
    // Both sheets share this opening tag. The prefixes listed in mc:Ignorable have to be declared
    // on the element, which is why the four revision and extension namespaces are here although
    // the sheets use only x14ac, for the row descent.
    const std::string sheet_head = declaration + "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + ns_rel +
                                   "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                                   "mc:Ignorable=\"x14ac xr xr2 xr3\" "
                                   "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" "
                                   "xmlns:xr=\"http://schemas.microsoft.com/office/spreadsheetml/2014/revision\" "
                                   "xmlns:xr2=\"http://schemas.microsoft.com/office/spreadsheetml/2015/revision2\" "
                                   "xmlns:xr3=\"http://schemas.microsoft.com/office/spreadsheetml/2016/revision3\">";
    // The order of the relationships is part of the fixture. The root file lists app.xml before
    // core.xml, and the workbook file lists sheet2 before sheet1 and the connections. The test of
    // parts without a content type expects its messages in just that order: app, core, sheet2,
    // connections. Sorting the items by id would break that expectation, while the sheets
    // themselves are found by id.
    entry_list entries = {
        {"[Content_Types].xml", content_types},
        {"_rels/.rels", declaration + "<Relationships xmlns=\"" + ns_pkg_rels + "\">" +
                            rel("rId3", lf_app_rel, "docProps/app.xml") + rel("rId2", lf_core_rel, "docProps/core.xml") +
                            rel("rId1", R("officeDocument"), "xl/workbook.xml") + "</Relationships>"},
        {"xl/workbook.xml",
         declaration + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + ns_rel + "\"><fileVersion appName=\"xl\" "
         "lastEdited=\"7\" lowestEdited=\"7\" rupBuild=\"27328\"/><workbookPr defaultThemeVersion=\"202300\"/>"
         "<bookViews><workbookView xWindow=\"-120\" yWindow=\"-120\" windowWidth=\"29040\" windowHeight=\"15720\"/>"
         "</bookViews><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"More\" sheetId=\"2\" "
         "r:id=\"rId2\"/></sheets><calcPr calcId=\"191029\"/></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         workbook_rels.empty()
             ? declaration + "<Relationships xmlns=\"" + ns_pkg_rels + "\">" +
                   rel("rId3", R("theme"), "theme/theme1.xml") + rel("rId2", R("worksheet"), "worksheets/sheet2.xml") +
                   rel("rId1", R("worksheet"), "worksheets/sheet1.xml") + rel("rId6", R("connections"), "connections.xml") +
                   rel("rId5", R("sharedStrings"), "sharedStrings.xml") + rel("rId4", R("styles"), "styles.xml") +
                   "</Relationships>"
             : workbook_rels},
        {"xl/worksheets/sheet1.xml",
         sheet_head + "<dimension ref=\"A1:B2\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/>"
         "</sheetViews><sheetFormatPr defaultRowHeight=\"15\" x14ac:dyDescent=\"0.25\"/><sheetData><row r=\"1\" "
         "spans=\"1:2\" x14ac:dyDescent=\"0.25\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>3.25</v></c></row>"
         "<row r=\"2\" spans=\"1:2\" ht=\"24\" customHeight=\"1\" x14ac:dyDescent=\"0.25\"><c r=\"A2\" t=\"s\"><v>1</v>"
         "</c></row></sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
         "footer=\"0.3\"/></worksheet>"},
        {"xl/worksheets/sheet2.xml",
         sheet_head + "<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
         "<sheetFormatPr defaultRowHeight=\"15\" x14ac:dyDescent=\"0.25\"/><sheetData><row r=\"1\" spans=\"1:1\" "
         "x14ac:dyDescent=\"0.25\"><c r=\"A1\"><v>-1</v></c></row></sheetData><pageMargins left=\"0.7\" right=\"0.7\" "
         "top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>"},
        {"xl/theme/theme1.xml",
         declaration + "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "name=\"Office Theme\"><a:themeElements><a:clrScheme name=\"Office\"/><a:fontScheme name=\"Office\"/>"
         "<a:fmtScheme name=\"Office\"/></a:themeElements></a:theme>"},
        {"xl/styles.xml",
         declaration + "<styleSheet xmlns=\"" + main + "\"><fonts count=\"1\"><font><sz val=\"11\"/><color "
         "theme=\"1\"/><name val=\"Aptos Narrow\"/><family val=\"2\"/><scheme val=\"minor\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
         "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/>"
         "<diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
         "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
         "borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
         "builtinId=\"0\"/></cellStyles></styleSheet>"},
        {"xl/sharedStrings.xml",
         declaration + "<sst xmlns=\"" + main + "\" count=\"2\" uniqueCount=\"2\"><si><t>Name</t></si><si><t>"
         "\xE2\x82\xAC 12 \xE2\x80\x93 caf\xC3\xA9</t></si></sst>"},
        {"xl/connections.xml",
         declaration + "<connections xmlns=\"" + main + "\"><connection id=\"1\" "
         "keepAlive=\"1\" name=\"Query - Table1\" type=\"5\" refreshedVersion=\"8\" background=\"1\"><dbPr "
         "connection=\"Provider=Microsoft.Mashup.OleDb.1;Location=Table1\" command=\"SELECT * FROM [Table1]\"/>"
         "</connection></connections>"},
        {"docProps/core.xml",
         declaration + "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
         "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator>Kim</dc:creator><dcterms:created "
         "xsi:type=\"dcterms:W3CDTF\">2024-03-01T08:00:00Z</dcterms:created></cp:coreProperties>"},
        {"docProps/app.xml",
         declaration + "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"><Application>Microsoft "
         "Excel</Application><DocSecurity>0</DocSecurity></Properties>"},
    };
    // The same filter as for the other package, without extra entries. Content types and
    // relationships of a dropped part stay, so dropping xl/theme/theme1.xml leaves rId3 pointing
    // at nothing, which is what the tests of missing parts need.
    entry_list out;
    for (auto& entry : entries) {
        bool dropped = false;
        for (const auto& name : without) dropped = dropped || entry.first == name;
        if (!dropped) out.push_back(std::move(entry));
    }
    return out;
}

// The reference package's [Content_Types].xml without the xml Default and
// with only the Overrides given.
std::string lf_reference_types(const std::vector<std::pair<std::string, std::string>>& overrides) {
    // Leaving out the xml Default is what makes a part untyped: with it, a part without an
    // Override would count as application/xml instead of having no type. The rels Default stays,
    // so the relationship files keep theirs.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>";
    // An empty list adds nothing, and the package then declares a type for its relationship files
    // alone. That is the case in which even the workbook has to be recognised by its relationship.
    for (const auto& [name, type] : overrides) out += "<Override PartName=\"" + name + "\" ContentType=\"" + type + "\"/>";
    return out + "</Types>";
}

// ---------------------------------------------------------------- checks

std::string lf_last_message() { return kiv::runtime_message::get().text(); }

// Loads the package; answers the error text, or "" when it loads. The last
// message of a load that succeeds is left in `message`.
std::string lf_load(kiv::xml_document_t& doc, const std::string& path, std::string* message = nullptr) {
    // The runtime message outlives a single load, so it is set to an empty text first. Without
    // this, a load that says nothing would hand back the message of an earlier one, and a test
    // expecting silence or one exact message would judge the wrong load.
    kiv::runtime_message::get().add_msg("");
    try {
        doc.load(path.c_str(), false);
    } catch (const std::exception& e) {
        // On failure the text of the exception is the answer and message is left as the caller had
        // it. Callers therefore assert that the answer is empty before they look at message.
        return e.what();
    }
    // Read straight after the load, before another load or save can put a newer text in its place.
    if (message) *message = lf_last_message();
    return "";
}

// Gives the kind and the text of a cell as a pair: a cell holding 7 compares equal to the pair of
// n and 7, and .second is the text alone. The sheet counts from 0, while row and column count from
// 1, so (doc, 0, 2, 1) is A2 of the first sheet. Nothing is checked on the way to the cell, so the
// load must have been asserted before.
cell_dump::kind_value lf_value_at(kiv::xml_document_t& doc, size_t sheet, int row, int col) {
    return cell_dump::cell_value(doc.get_workbook()->get_worksheet(sheet)->get_active_worktable()->get_cell(row, col));
}

// Whether python3-openpyxl reads the same sheets, values and row heights
// in both files; the differences otherwise.
void lf_expect_same_in_openpyxl(const temp_dir_t& dir, const std::string& original, const std::string& saved) {
    // GTEST_SKIP returns from this helper and not from the test that called it. The test is marked
    // as skipped but its remaining steps still run, so code after a call must not rely on the
    // comparison having taken place.
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is missing";
    // The comparison is limited to sheets, values and row heights. Anything else that differs
    // between the original and the saved copy, such as a styles part written anew, does not count
    // here.
    const auto [status, output] = run_openpyxl_view(dir, "sheets,F,C,row pair '" + original + "' '" + saved + "'");
    EXPECT_EQ(status, 0) << output;
    // The exit status and the printed count are checked separately, so a script that ends well
    // without having compared anything does not pass.
    EXPECT_NE(output.find(" differences 0"), std::string::npos) << output;
    // Two files that both read as empty would also show no differences. A count of zero cells is
    // therefore a failure. The trailing space and the word before the number keep the search
    // exact: "cells 10 " does not contain "cells 0 ".
    EXPECT_EQ(output.find("cells 0 "), std::string::npos) << output;
}

// Through the public functions: the load fails with the message, a second
// load of the path is not taken for a document already loaded, and a good
// file at the path then loads.
void lf_expect_refused_publicly(const std::string& path, const std::string& message, const entry_list& good) {
    // The steps build on each other: refuse, refuse again, then replace the file and load it. The
    // second refusal must give the same message, because a path still registered after the first
    // one would be answered in another way. The last load shows that the failure left nothing
    // behind that blocks the path.
    EXPECT_EQ(doc_load(path.c_str()), nullptr);
    EXPECT_EQ(std::string(run_msg()), message);
    EXPECT_EQ(doc_load(path.c_str()), nullptr);
    EXPECT_EQ(std::string(run_msg()), message);
    // The good package overwrites the refused one at the same path. A different path would prove
    // nothing about the path being free.
    write_package(path, good);
    kiv_document* doc = doc_load(path.c_str());
    EXPECT_NE(doc, nullptr) << run_msg();
    // The document is released because callers go round a loop with a single path. A document left
    // open would still hold that path when the next package is written there and expected to be
    // refused. The check for null keeps a failed load from being released.
    if (doc) doc_release(doc);
}

// ---------------------------------------------------------------- tests

// LibreOffice 24.2 declares the task panes of web extensions by its xml
// Default only (application/xml): the part is kept as read, with its content
// type, its bytes and its own relationships. A part the library models,
// declared so, is read as its relationship names it.
TEST(LoaderForms, APartOfAnUnexpectedContentTypeLoads) {
    // The directory holds the files of all the steps below, and some paths are written more than
    // once, so the order of writing, loading and comparing matters.
    temp_dir_t dir;
    const std::string taskpanes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<wetp:taskpanes "
        "xmlns:wetp=\"http://schemas.microsoft.com/office/webextensions/taskpanes/2010/11\"><wetp:taskpane "
        "dockstate=\"right\" visibility=\"0\" width=\"350\" row=\"4\"><wetp:webextensionref "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"rId1\"/>"
        "</wetp:taskpane></wetp:taskpanes>";
    const std::string webextension =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<we:webextension "
        "xmlns:we=\"http://schemas.microsoft.com/office/webextensions/webextension/2010/11\" "
        "id=\"{52811C31-4593-43B8-A697-EB873422D156}\"><we:reference id=\"wa200005502\" version=\"1.0.0.11\" "
        "store=\"en-US\" storeType=\"OMEX\"/><we:alternateReferences/><we:properties/><we:bindings/><we:snapshot "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"/></we:webextension>";
    // The usual content types are taken from the fixture itself and extended, so they follow when
    // the fixture changes. Only the web extension gets an Override; the task panes part is left to
    // the xml Default, which is the situation under test.
    std::string types = entry_of(lf_libreoffice_package(), "[Content_Types].xml");
    // The new Override goes in front of the line break that ends the list. The search relies on
    // the fixture writing that line break before the end tag; without it the position would not be
    // found and insert would throw.
    types.insert(types.find("\n</Types>"),
                 "<Override PartName=\"/xl/webextensions/webextension1.xml\" "
                 "ContentType=\"application/vnd.ms-office.webextension+xml\"/>");
    const std::string original = dir.file("taskpanes.xlsx");
    // The target webextension1.xml is relative to the folder of taskpanes.xml, so it means
    // xl/webextensions/webextension1.xml. The task panes hang on the package root as rId4, the
    // first id the fixture leaves free.
    write_package(original,
                  lf_libreoffice_package({}, types,
                                      {{"xl/webextensions/taskpanes.xml", taskpanes},
                                       {"xl/webextensions/_rels/taskpanes.xml.rels",
                                        lf_lo_rels({rel("rId1", lf_webextension_rel, "webextension1.xml")})},
                                       {"xl/webextensions/webextension1.xml", webextension}},
                                      {rel("rId4", lf_taskpanes_rel, "xl/webextensions/taskpanes.xml")}));
    {
        kiv::xml_document_t doc;
        std::string message;
        // An assertion and not an expectation, since the steps below go through the workbook's
        // pointers and would crash on a document that did not load.
        ASSERT_EQ(lf_load(doc, original, &message), "");
        EXPECT_EQ(message,
                  "The content type of xl/webextensions/taskpanes.xml is application/xml where "
                  "application/vnd.ms-office.webextensiontaskpanes+xml is expected; the part is kept as read, with "
                  "the content type its relationship names.");
        // The expected text is split after \x9F because the letter e that follows is a hexadecimal
        // digit and would otherwise be taken into the escape. The check shows that the odd part
        // did not keep the rest of the workbook from being read.
        EXPECT_EQ(lf_value_at(doc, 0, 1, 1).second, "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln");
        const std::string saved = dir.file("taskpanes_saved.xlsx");
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        const entry_list copy = read_package(saved);
        const std::string root = entry_of(copy, "_rels/.rels");
        // The saved relationship is found by its type, not by its id, which the writer may assign
        // afresh.
        const size_t item = root.find(lf_taskpanes_rel);
        ASSERT_NE(item, std::string::npos) << root;
        // The 8 is the length of Target=" so the position is that of the first character of the
        // path, and the path runs up to the next quotation mark. The search starts at the type, so
        // it counts on Target being written after Type within the item. Reading the path here,
        // instead of assuming it, lets the writer choose the name of the part.
        const size_t target = root.find("Target=\"", item) + 8;
        const std::string kept = root.substr(target, root.find('"', target) - target);
        // Both parts have to come back byte for byte. The web extension is reached only through
        // the relationship file of the task panes, so finding it in the copy shows that this
        // second level was followed too.
        EXPECT_EQ(entry_of(copy, kept), taskpanes);
        EXPECT_EQ(entry_of(copy, "xl/webextensions/webextension1.xml"), webextension);
        // The xml Default said only that it is XML: the copy declares what it is.
        EXPECT_NE(entry_of(copy, "[Content_Types].xml")
                      .find("PartName=\"/" + kept + "\" ContentType=\"application/vnd.ms-office.webextensiontaskpanes+xml\""),
                  std::string::npos);
        lf_expect_same_in_openpyxl(dir, original, saved);
    }

    // The shared strings and the sheet declared by the Default alone are read.
    std::string plain = types;
    // Both Overrides are cut out from their opening to the end of the tag: the search for />
    // starts at the Override, and the 2 takes in those two characters. What stays for these parts
    // is the Default for xml, so the shared strings and the sheet are both application/xml.
    for (const std::string part : {"/xl/sharedStrings.xml", "/xl/worksheets/sheet1.xml"}) {
        const size_t at = plain.find("<Override PartName=\"" + part + "\"");
        plain.erase(at, plain.find("/>", at) + 2 - at);
    }
    const std::string defaults = dir.file("defaults.xlsx");
    // No extra entries are passed, so the web extension parts are absent although an Override for
    // one of them stays in the types. No relationship leads there, and the test looks just at the
    // two parts whose types were removed.
    write_package(defaults, lf_libreoffice_package({}, plain));
    kiv::xml_document_t doc;
    std::string message;
    ASSERT_EQ(lf_load(doc, defaults, &message), "");
    // More than one part is reported in this load, so the test searches for the wording instead of
    // comparing the whole message. An empty argument to CT leaves what the spreadsheet content
    // types have in common, so the search does not depend on which part is named first.
    EXPECT_NE(message.find(" is application/xml where " + CT("")), std::string::npos) << message;
    EXPECT_NE(message.find("; it is read as its relationship names it."), std::string::npos) << message;
    // A1 needs both parts: the sheet gives the index and the shared strings give the text. A2,
    // checked next, is a plain number and needs the sheet alone, so the two checks together show
    // which part failed.
    EXPECT_EQ(lf_value_at(doc, 0, 1, 1).second, "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln");
    EXPECT_EQ(lf_value_at(doc, 0, 2, 1), (cell_dump::kind_value{"n", "7"}));
    const std::string saved = dir.file("defaults_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    // openpyxl finds the shared strings by their Override, so it cannot read
    // the original: the copy holds what the package with its Overrides holds.
    const std::string typed = dir.file("typed.xlsx");
    // The comparison file is the same workbook with its full content types. It has to be a package
    // openpyxl can read, or the comparison would fail on the original and say nothing about the
    // copy.
    write_package(typed, lf_libreoffice_package());
    lf_expect_same_in_openpyxl(dir, typed, saved);

    // The workbook itself of another content type is still refused.
    std::string other = types;
    // The first match is the Override of the workbook, as no other part in the list has this type.
    // The new type is a real one but belongs to a sheet, which shows that the tolerance for other
    // parts does not reach the workbook.
    other.replace(other.find(CT("sheet.main+xml")), CT("sheet.main+xml").size(), CT("worksheet+xml"));
    write_package(defaults, lf_libreoffice_package({}, other));
    kiv::xml_document_t refused;
    // The path defaults.xlsx is used again here, so this step has to stay behind the load and save
    // of the package written there before. The refusal names the type that was found.
    EXPECT_EQ(lf_load(refused, defaults), "The content type of xl/workbook.xml does not match: " + CT("worksheet+xml"));
}

// A relationship to a part the package does not hold is left out with a
// message naming the part, and the rest loads; without its styles the
// workbook has the default styles. Without the workbook nothing loads.
TEST(LoaderForms, ARelationshipToAMissingPartIsLeftOut) {
    temp_dir_t dir;
    struct Case {
        const char* what;
        entry_list package;
        std::string message;
        // The part that must also be absent from the saved copy, or empty where the copy has to
        // hold the part after all. That is the case for the styles, which the library writes
        // itself when the file had none.
        std::string gone;
    };
    // Each case drops one part and leaves its relationship and its Override in place. The two
    // packages give the relationship files in different orders and with different ids, so the
    // message cannot depend on one program's layout.
    const std::vector<Case> cases = {
        {"LibreOffice without its application properties", lf_libreoffice_package({"docProps/app.xml"}),
         "The part docProps/app.xml, which _rels/.rels names, is not in the package; the relationship is left out.",
         "docProps/app.xml"},
        {"LibreOffice without its styles", lf_libreoffice_package({"xl/styles.xml"}),
         "The part xl/styles.xml, which xl/_rels/workbook.xml.rels names, is not in the package; the relationship "
         "is left out.",
         ""},
        {"the reference application without its theme", lf_reference_package({"xl/theme/theme1.xml"}),
         "The part xl/theme/theme1.xml, which xl/_rels/workbook.xml.rels names, is not in the package; the "
         "relationship is left out.",
         "xl/theme/theme1.xml"},
        {"the reference application without its connections", lf_reference_package({"xl/connections.xml"}),
         "The part xl/connections.xml, which xl/_rels/workbook.xml.rels names, is not in the package; the "
         "relationship is left out.",
         "xl/connections.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string original = dir.file("missing.xlsx");
        write_package(original, c.package);
        kiv::xml_document_t doc;
        std::string message;
        ASSERT_EQ(lf_load(doc, original, &message), "");
        // The whole message is compared, so a second message about the same part, or one about an
        // unrelated part, makes the case fail.
        EXPECT_EQ(message, c.message);
        // Checked in all four cases, though it matters most where styles.xml was dropped: the
        // workbook must then have a default set, because the later save and the cells' formats go
        // through it.
        ASSERT_NE(doc.get_workbook()->get_workbook_styles(), nullptr);
        const std::string saved = dir.file("missing_saved.xlsx");
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        const entry_list copy = read_package(saved);
        EXPECT_TRUE(has_entry(copy, "xl/styles.xml"));
        // The part must be gone from the package and from the relationships alike. A relationship
        // written again without its part would make the saved copy as incomplete as the original.
        if (!c.gone.empty()) {
            EXPECT_FALSE(has_entry(copy, c.gone));
            // Only the file name is searched for, since a target is relative to the part that owns
            // it: xl/theme/theme1.xml stands in the workbook relationships as theme/theme1.xml.
            // The full path would never be found there and the check would pass without testing
            // anything.
            const std::string file_name = c.gone.substr(c.gone.rfind('/') + 1);
            for (const auto& [name, text] : copy) {
                if (name.ends_with(".rels")) {
                    EXPECT_EQ(text.find(file_name), std::string::npos) << name;
                }
            }
        }
        lf_expect_same_in_openpyxl(dir, original, saved);
    }

    // The limit of the tolerance: the workbook is reached by a relationship just as the other
    // parts are, but without it there is nothing to load, so the message is an error and not a
    // note.
    const std::string path = dir.file("no_workbook.xlsx");
    write_package(path, lf_libreoffice_package({"xl/workbook.xml"}));
    kiv::xml_document_t doc;
    EXPECT_EQ(lf_load(doc, path),
              "The corresponding file in the relationship file _rels/.rels cannot be found: xl/workbook.xml");
}

// A sheet whose part has no content type (no Override, no Default for its
// extension) is read as its relationship names it, and saved with one.
TEST(LoaderForms, ASheetWithoutAContentTypeIsReadByItsRelationship) {
    temp_dir_t dir;
    const std::string original = dir.file("untyped.xlsx");
    // Five parts have an Override. The second sheet, the connections and both property parts have
    // neither an Override nor a Default, so these four are the ones the message below has to name.
    write_package(original, lf_reference_package({}, lf_reference_types({{"/xl/workbook.xml", CT("sheet.main+xml")},
                                                                   {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                                                                   {"/xl/styles.xml", CT("styles+xml")},
                                                                   {"/xl/sharedStrings.xml", CT("sharedStrings+xml")},
                                                                   {"/xl/theme/theme1.xml", lf_theme_ct}})));
    kiv::xml_document_t doc;
    std::string message;
    ASSERT_EQ(lf_load(doc, original, &message), "");
    // The connections are read so too: every part read so is told, in the order read.
    EXPECT_EQ(message, "Cannot find the content type of docProps/app.xml; it is read as its relationship names it "
                       "(ExtendedFilePropertiesPart). Cannot find the content type of docProps/core.xml; it is read as "
                       "its relationship names it (CoreFilePropertiesPart). Cannot find the content type of "
                       "xl/worksheets/sheet2.xml; it is read as its relationship names it (WorksheetPart). Cannot find "
                       "the content type of xl/connections.xml; it is read as its relationship names it "
                       "(ConnectionsPart).");
    // Asserted before the second sheet is reached by its position in the next line. If the untyped
    // sheet had been dropped, position 1 would not exist.
    ASSERT_EQ(doc.get_workbook()->get_sheets().size(), 2u);
    EXPECT_EQ(lf_value_at(doc, 1, 1, 1), (cell_dump::kind_value{"n", "-1"}));
    EXPECT_EQ(lf_value_at(doc, 0, 2, 1).second, "\xE2\x82\xAC 12 \xE2\x80\x93 caf\xC3\xA9");
    const std::string saved = dir.file("untyped_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const std::string types = entry_of(read_package(saved), "[Content_Types].xml");
    // The search text ends right after the content type and leaves out the closing quotation mark,
    // so it does not depend on how the writer closes the tag.
    EXPECT_NE(types.find("<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"" + CT("worksheet+xml")),
              std::string::npos)
        << types;
    // openpyxl cannot read the original (it finds parts by content type): the
    // copy holds what the same package with its content types holds.
    const std::string typed = dir.file("typed.xlsx");
    write_package(typed, lf_reference_package());
    lf_expect_same_in_openpyxl(dir, typed, saved);

    // With no content type at all, the workbook is read so as well.
    const std::string bare = dir.file("bare.xlsx");
    // The package is the same but its types name no part at all. Here the message is not compared;
    // what counts is that both sheets and a shared string can be read when the workbook itself is
    // found through the root relationship.
    write_package(bare, lf_reference_package({}, lf_reference_types({})));
    kiv::xml_document_t all;
    ASSERT_EQ(lf_load(all, bare), "");
    ASSERT_EQ(all.get_workbook()->get_sheets().size(), 2u);
    EXPECT_EQ(lf_value_at(all, 0, 1, 1).second, "Name");
}

// A workbook that lists sheets of which none can be read is refused, with
// the reason; the path stays free for a later load.
TEST(LoaderForms, AWorkbookWhoseSheetsCannotBeReadIsRefused) {
    temp_dir_t dir;
    struct Case {
        // The label printed by SCOPED_TRACE. It is a bare pointer, so the text behind it has to
        // outlive the loop over the cases; the literals do, and the cases added further down point
        // into an array of this test.
        const char* what;
        entry_list package;
        std::string message;
    };
    // Not const, because the cases with other relationship types are added below. Each message
    // gives the number of sheets listed and then a single reason, that of the first sheet: with
    // two unreadable sheets, Data is named and More is not.
    std::vector<Case> cases = {
        {"no relationship file of the workbook", lf_reference_package({"xl/_rels/workbook.xml.rels"}),
         "The workbook xl/workbook.xml lists 2 sheets, but the package has no relationship file "
         "xl/_rels/workbook.xml.rels to find their parts by; the workbook cannot be loaded."},
        {"no sheet part", lf_libreoffice_package({"xl/worksheets/sheet1.xml"}),
         "The workbook xl/workbook.xml lists 1 sheet and none of them can be read; the workbook cannot be loaded. "
         "The part xl/worksheets/sheet1.xml, which xl/_rels/workbook.xml.rels names, is not in the package; the "
         "relationship is left out."},
        {"relationships that name no sheet",
         lf_reference_package({}, "",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Relationships xmlns=\"" +
                               std::string(ns_pkg_rels) + "\">" + rel("rId4", R("styles"), "styles.xml") +
                               "</Relationships>"),
         "The workbook xl/workbook.xml lists 2 sheets and none of them can be read; the workbook cannot be loaded. "
         "The sheet Data names the relationship rId1, which xl/_rels/workbook.xml.rels does not hold."},
        {"relationships of another type",
         lf_reference_package({}, "",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Relationships xmlns=\"" +
                               std::string(ns_pkg_rels) + "\">" + rel("rId1", R("styles"), "styles.xml") +
                               rel("rId2", R("theme"), "theme/theme1.xml") + "</Relationships>"),
         "The workbook xl/workbook.xml lists 2 sheets and none of them can be read; the workbook cannot be loaded. "
         "The sheet Data names the relationship rId1, whose part xl/styles.xml is no sheet (WorkbookStylesPart)."},
    };
    // Entries whose relationships are of a type that makes no sheet the
    // library reads, over the worksheets' parts: none would load as a sheet.
    const std::string worksheet_ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
    // A type that is no URI at all is no sheet either: other programs show
    // such a sheet empty, when they do not refuse it.
    const std::pair<std::string, std::string> other_types[] = {
        {"http://example.com/relationships/unknownSheet",
         "The sheet Data names the relationship rId1 of xl/_rels/workbook.xml.rels, whose type "
         "http://example.com/relationships/unknownSheet is no sheet the library reads."},
        {"abc", "The sheet Data names the relationship rId1 of xl/_rels/workbook.xml.rels, whose type abc is no sheet "
                "the library reads."},
        {R("chartsheet"), "The sheet Data names the relationship rId1 of a ChartsheetPart, whose part "
                          "xl/worksheets/sheet1.xml is a worksheet (" + worksheet_ct + ")."},
        {R("dialogsheet"), "The sheet Data names the relationship rId1 of a DialogsheetPart, whose part "
                           "xl/worksheets/sheet1.xml is a worksheet (" + worksheet_ct + ")."},
    };
    // The loop takes its elements by reference, and it has to: type.c_str() is stored in the case,
    // and with a copy that pointer would be left hanging after each round. Both sheets get the
    // same relationship type, so neither can be read and the workbook is refused as a whole. The
    // styles keep a proper relationship, so that the sheets alone are the cause.
    for (const auto& [type, reason] : other_types)
        cases.push_back({type.c_str(),
                         lf_reference_package({}, "",
                                              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                                              "<Relationships xmlns=\"" + std::string(ns_pkg_rels) + "\">" +
                                                  rel("rId1", type, "worksheets/sheet1.xml") +
                                                  rel("rId2", type, "worksheets/sheet2.xml") +
                                                  rel("rId4", R("styles"), "styles.xml") + "</Relationships>"),
                         "The workbook xl/workbook.xml lists 2 sheets and none of them can be read; the workbook "
                         "cannot be loaded. " + reason});
    // One path serves all the cases. At the start of each round it holds the good package of the
    // round before, which write_package replaces.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("unread.xlsx");
        write_package(path, c.package);
        kiv::xml_document_t doc;
        // The loader is called directly first, then through the public functions. A difference
        // between the two would show that the message gets lost or altered on the way out.
        EXPECT_EQ(lf_load(doc, path), c.message);
        lf_expect_refused_publicly(path, c.message, lf_reference_package());
    }
}

// The reference package with its workbook part's sheets, views and names
// replaced, and more workbook relationships.
entry_list lf_listing_package(const std::string& listing, const std::string& more_rels) {
    // The function edits a fresh copy of the fixture, so calls do not affect each other.
    entry_list package = lf_reference_package();
    for (auto& [name, data] : package) {
        if (name == "xl/workbook.xml") {
            const size_t from = data.find("<bookViews>");
            // The stretch from the views up to the calculation settings is replaced, which covers
            // both the views and the sheets. A listing therefore has to bring its own sheets
            // element, and a listing without views gives a workbook without any. Defined names fit
            // here too, since their place is after the sheets and before calcPr.
            data.replace(from, data.find("<calcPr") - from, listing);
        } else if (name == "xl/_rels/workbook.xml.rels") {
            // The fixture uses rId1 to rId6, so added relationships start at rId7. An empty text
            // changes nothing.
            data.insert(data.find("</Relationships>"), more_rels);
        }
    }
    return package;
}

// An entry that lists a sheet again, by the relationship of an earlier
// entry or by another relationship to the same part, is a sheet of its own,
// read as a copy of that part (a repeated name takes a fresh one): the
// positions that names and views count stay those of the file.
TEST(LoaderForms, ARepeatedSheetEntryIsASheetOfItsOwn) {
    temp_dir_t dir;
    const std::string path = dir.file("repeated.xlsx");
    // Four entries share two parts: Data and the second Data both use rId1, More uses rId2, and
    // Again uses rId7, which leads to the part of More. Counting from 0, the active tab 2 and the
    // name Here mean More, and There at 3 means Again. If the repeated entry were dropped, More
    // would move to position 1 and all of these would point one sheet too far.
    write_package(path, lf_listing_package(
                            "<bookViews><workbookView activeTab=\"2\" firstSheet=\"1\"/></bookViews><sheets>"
                            "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Data\" sheetId=\"2\" "
                            "r:id=\"rId1\"/><sheet name=\"More\" sheetId=\"3\" r:id=\"rId2\"/><sheet name=\"Again\" "
                            "sheetId=\"4\" r:id=\"rId7\"/></sheets><definedNames><definedName name=\"Here\" "
                            "localSheetId=\"2\">More!$A$1</definedName><definedName name=\"There\" localSheetId=\"3\">"
                            "Again!$A$1</definedName></definedNames>",
                            rel("rId7", R("worksheet"), "worksheets/sheet2.xml")));
    // The same checks run on the document loaded from the original and on the one loaded from the
    // saved copy, so the copies have to survive saving as sheets of their own.
    const auto check = [](kiv::xml_document_t& doc) {
        const kiv::workbook_t& wb = *doc.get_workbook();
        std::vector<std::string> names;
        for (const kiv::Sheet& sheet : wb.get_sheets()) names.push_back(sheet.name);
        // The repeated Data becomes Sheet1, since two sheets cannot share a name. It keeps its
        // place between Data and More, which is what the positions depend on.
        EXPECT_EQ(names, (std::vector<std::string>{"Data", "Sheet1", "More", "Again"}));
        // Sheet1 holds what Data holds, read through the shared strings, and Again holds the -1 of
        // More. The values show which part each copy was made from.
        EXPECT_EQ(lf_value_at(doc, 1, 1, 1).second, "Name");
        EXPECT_EQ(lf_value_at(doc, 3, 1, 1).second, "-1");
        EXPECT_EQ(wb.get_active_sheet_id(), 2);
    };
    kiv::xml_document_t doc;
    ASSERT_EQ(lf_load(doc, path), "");
    check(doc);
    const std::string saved = dir.file("repeated_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const std::string workbook = entry_of(read_package(saved), "xl/workbook.xml");
    // Both names are compared with their position and their reference. A writer that renumbered
    // the sheets would change localSheetId and keep the reference, and the mismatch would show
    // here.
    EXPECT_NE(workbook.find("<definedName name=\"Here\" localSheetId=\"2\">More!$A$1</definedName>"),
              std::string::npos) << workbook;
    EXPECT_NE(workbook.find("<definedName name=\"There\" localSheetId=\"3\">Again!$A$1</definedName>"),
              std::string::npos) << workbook;
    kiv::xml_document_t again;
    ASSERT_EQ(lf_load(again, saved), "");
    check(again);
    // This skip stands in the test body and so ends the test. It comes after the checks made with
    // the library alone, which therefore run on a machine without openpyxl as well.
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is missing";
    // The script prints the sheet names, the active sheet, A1 of the renamed copy and the sheet
    // each local name belongs to. The names are sorted, so their order in the file does not
    // matter, and each position is turned into a title, which shows that another reader counts the
    // sheets in the same way.
    const auto [status, output] = run_python(
        dir.file("names.py"),
        "import openpyxl, sys\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "print(wb.sheetnames, wb.active.title, wb['Sheet1']['A1'].value,\n"
        "      sorted((n.name, wb.sheetnames[n.localSheetId]) for n in wb.defined_names.definedName))\n",
        saved);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "['Data', 'Sheet1', 'More', 'Again'] More Name [('Here', 'More'), ('There', 'Again')]\n");
}

// A sheet entry's messages: each repeated entry says what it is read as.
TEST(LoaderForms, ARepeatedSheetEntrySaysSo) {
    temp_dir_t dir;
    const std::string path = dir.file("said.xlsx");
    // The sheets element is left open on purpose: each listing adds its further entries and then
    // closes it.
    const std::string sheets = "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"More\" "
                               "sheetId=\"2\" r:id=\"rId2\"/>";
    const std::vector<std::pair<std::string, std::string>> cases{
        {sheets + "<sheet name=\"Copy\" sheetId=\"3\" r:id=\"rId1\"/></sheets>",
         "xl/workbook.xml, element sheet (sheet \"Copy\"): the r:id \"rId1\" names the sheet of an earlier entry; the "
         "entry is read as a sheet of its own, a copy of that sheet."},
        {sheets + "<sheet name=\"Copy\" sheetId=\"3\" r:id=\"rId7\"/></sheets>",
         "xl/workbook.xml, element sheet (sheet \"Copy\"): the r:id \"rId7\" names the part worksheets/sheet2.xml of an "
         "earlier entry (rId2); the entry is read as a sheet of its own, a copy of that part."},
    };
    // The relationship rId7 is added in both cases, though the first listing does not use it. As
    // the whole message is compared, this also shows that a relationship to a sheet part which no
    // entry names goes without a message.
    for (const auto& [listing, message] : cases) {
        SCOPED_TRACE(listing);
        write_package(path, lf_listing_package(listing, rel("rId7", R("worksheet"), "worksheets/sheet2.xml")));
        kiv::xml_document_t doc;
        std::string said;
        ASSERT_EQ(lf_load(doc, path, &said), "");
        EXPECT_EQ(said, message);
        // The message says the entry is read as a sheet of its own, and the count confirms it: two
        // sheets of the fixture and one copy.
        EXPECT_EQ(doc.get_workbook()->get_sheets().size(), 3u);
    }

    // The copy's relationship takes an id no entry of the file names: a later
    // entry naming a relationship the file lacks is left out, not read as the
    // copy.
    write_package(path, lf_listing_package(sheets + "<sheet name=\"Copy\" sheetId=\"3\" r:id=\"rId1\"/><sheet "
                                                    "name=\"Lost\" sheetId=\"4\" r:id=\"rId8\"/></sheets>",
                                           rel("rId7", R("worksheet"), "worksheets/sheet2.xml")));
    // The relationship file ends at rId7, so a copy that simply took the next number would become
    // rId8, the very id the entry Lost names. Lost would then appear to have a part and be read as
    // a second copy. The expected three names show that it is not.
    kiv::xml_document_t doc;
    std::string said;
    ASSERT_EQ(lf_load(doc, path, &said), "");
    // The message is searched and not compared, since the same load also reports the repeated
    // entry Copy.
    EXPECT_NE(said.find("The sheet Lost names the relationship rId8, which the workbook does not have; it is left out."),
              std::string::npos)
        << said;
    std::vector<std::string> names;
    for (const kiv::Sheet& sheet : doc.get_workbook()->get_sheets()) names.push_back(sheet.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Data", "More", "Copy"}));
}

// A defined name whose localSheetId names no sheet is read in the workbook's
// scope, with a message; one whose scope holds the name already is left out,
// naming it and why.
TEST(LoaderForms, ANameOfNoSheetIsReadInTheWorkbooksScope) {
    temp_dir_t dir;
    const std::string path = dir.file("scope.xlsx");
    const std::string sheets = "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"More\" "
                               "sheetId=\"2\" r:id=\"rId2\"/></sheets>";
    // One case is the defined names as the file has them, the message they cause and the names
    // left after saving.
    struct case_t {
        std::string names;
        std::string message;
        std::string written;  // in the saved workbook part
    };
    // The cases are a position that is no number, a number beyond the two sheets, and a valid
    // position used twice for one name. In the first two the name moves to the workbook's scope
    // and is saved without localSheetId. In the third the earlier name wins: the reference to A1
    // stays and the one to B1 is left out.
    const std::vector<case_t> cases{
        {"<definedName name=\"N\" localSheetId=\"first\">Data!$A$1</definedName>",
         "xl/workbook.xml, element definedName: the localSheetId \"first\" is no number; the name \"N\" is read in "
         "the workbook's scope.",
         "<definedName name=\"N\">Data!$A$1</definedName>"},
        {"<definedName name=\"N\" localSheetId=\"5\">Data!$A$1</definedName>",
         "The defined name \"N\" is local to the sheet at position 5 (localSheetId), which the workbook does not have "
         "(it has 2 sheets); the name is read in the workbook's scope.",
         "<definedName name=\"N\">Data!$A$1</definedName>"},
        {"<definedName name=\"N\" localSheetId=\"1\">Data!$A$1</definedName><definedName name=\"N\" "
         "localSheetId=\"1\">Data!$B$1</definedName>",
         "The defined name \"N\" cannot be read: an earlier name of its scope has the same name; it is left out.",
         "<definedName name=\"N\" localSheetId=\"1\">Data!$A$1</definedName>"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.names);
        // The listing brings no views, which the package does without, and no further
        // relationships.
        write_package(path, lf_listing_package(sheets + "<definedNames>" + c.names + "</definedNames>", ""));
        kiv::xml_document_t doc;
        std::string said;
        ASSERT_EQ(lf_load(doc, path, &said), "");
        EXPECT_EQ(said, c.message);
        const std::string saved = dir.file("scope_saved.xlsx");
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        const std::string workbook = entry_of(read_package(saved), "xl/workbook.xml");
        // The expected names are enclosed in their parent element, so the check covers the
        // complete list. A name that should have been left out but was written would break the
        // match.
        EXPECT_NE(workbook.find("<definedNames>" + c.written + "</definedNames>"), std::string::npos) << workbook;
        kiv::xml_document_t again;
        // The saved copy is loaded to show that the repaired names do not cause an error of their
        // own.
        EXPECT_EQ(lf_load(again, saved), "");
    }
}

// Text of `ascii` in UTF-16 (each byte widened), with or without the mark.
std::string lf_utf16(const std::string& ascii, bool big_endian, bool mark) {
    // The marks contain no zero byte, so they can be built from plain literals. The four cases of
    // order and mark let the tests cover detection by the mark and detection by the first bytes.
    std::string out = mark ? (big_endian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (const char c : ascii) {
        // The zero byte goes before the character in big-endian order and after it in
        // little-endian order: the character < with the value 3C becomes 00 3C or 3C 00. This is
        // right for ASCII alone, as each byte becomes a unit of its own.
        if (big_endian) out += '\0';
        out += c;
        if (!big_endian) out += '\0';
    }
    return out;
}

std::string lf_utf32_le(const std::string& ascii) {
    // The length is given because the mark itself contains zero bytes, at which a string built
    // from the literal alone would end. Its first two bytes are also the little-endian UTF-16
    // mark, so a reader has to look at all four before it decides; otherwise this text would be
    // named UTF-16.
    std::string out("\xFF\xFE\0\0", 4);
    // Each byte gets three zero bytes behind it. The shared strings passed in hold some characters
    // of several bytes, which become several units, but the part is expected to be refused for its
    // encoding, so its text is never compared.
    for (const char c : ascii) out += std::string(1, c) + std::string(3, '\0');
    return out;
}

// XML the parser cannot read (it converts no encodings) is refused with a
// message naming the part and its encoding, found by the byte-order mark,
// the bytes of the first characters or the declaration; UTF-8, and text of
// another declared single-byte encoding that stays ASCII, load.
TEST(LoaderForms, XmlInAnotherEncodingIsRefusedNamingIt) {
    temp_dir_t dir;
    const entry_list good = lf_reference_package();
    const std::string sheet = entry_of(good, "xl/worksheets/sheet2.xml");
    const std::string strings = entry_of(good, "xl/sharedStrings.xml");
    // Builds the full message from the part and the encoding, so that the cases below show only
    // what differs. The case of ISO-8859-1 has another wording and writes its message out.
    auto refusal = [](const std::string& part, const std::string& encoding) {
        return "The part " + part + " is encoded in " + encoding +
               ", which the library does not read: it reads XML parts in UTF-8 only. Save the file again as UTF-8 "
               "(as a spreadsheet program saves xlsx files).";
    };
    // Answers a copy of the good package with one part replaced, and leaves the package itself
    // alone. A name that matches no entry gives the good package unchanged, and the case would
    // then load instead of being refused.
    auto with = [&good](const std::string& name, const std::string& text) {
        entry_list out = good;
        for (auto& [entry, data] : out)
            if (entry == name) data = text;
        return out;
    };
    std::string latin1 = strings;
    // The 16 is the length of encoding="UTF-8" with both quotation marks, so the whole attribute
    // is exchanged and the rest of the declaration stays.
    latin1.replace(latin1.find("encoding=\"UTF-8\""), 16, "encoding=\"ISO-8859-1\"");
    // The two bytes of é become the single byte E9, so five bytes are replaced by four. In UTF-8
    // that byte cannot stand before a <, so the part is now neither ASCII nor valid UTF-8, and the
    // declared encoding matters.
    latin1.replace(latin1.find("caf\xC3\xA9"), 5, "caf\xE9");
    struct Case {
        const char* what;
        entry_list package;
        std::string message;
    };
    // The parts are chosen from different stages of the load: content types, package
    // relationships, workbook relationships, shared strings and a sheet. Each stage has to name
    // its own part. The little-endian and the big-endian form both occur with a mark and without
    // one.
    const std::vector<Case> refused = {
        {"a sheet in UTF-16 with its mark", with("xl/worksheets/sheet2.xml", lf_utf16(sheet, false, true)),
         refusal("xl/worksheets/sheet2.xml", "UTF-16 (little-endian)")},
        {"a sheet in UTF-16 without a mark", with("xl/worksheets/sheet2.xml", lf_utf16(sheet, true, false)),
         refusal("xl/worksheets/sheet2.xml", "UTF-16 (big-endian)")},
        {"content types in UTF-16", with("[Content_Types].xml", lf_utf16(entry_of(good, "[Content_Types].xml"), false, true)),
         refusal("[Content_Types].xml", "UTF-16 (little-endian)")},
        {"package relationships in UTF-16", with("_rels/.rels", lf_utf16(entry_of(good, "_rels/.rels"), true, true)),
         refusal("_rels/.rels", "UTF-16 (big-endian)")},
        {"workbook relationships in UTF-16",
         with("xl/_rels/workbook.xml.rels", lf_utf16(entry_of(good, "xl/_rels/workbook.xml.rels"), false, false)),
         refusal("xl/_rels/workbook.xml.rels", "UTF-16 (little-endian)")},
        {"shared strings in UTF-32", with("xl/sharedStrings.xml", lf_utf32_le(strings)),
         refusal("xl/sharedStrings.xml", "UTF-32 (little-endian)")},
        {"shared strings of ISO-8859-1 beyond ASCII", with("xl/sharedStrings.xml", latin1),
         "The part xl/sharedStrings.xml is encoded in ISO-8859-1 (as its XML declaration says) and holds "
         "characters outside ASCII, which the library does not read: it reads XML parts in UTF-8 only. Save the "
         "file again as UTF-8 (as a spreadsheet program saves xlsx files)."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("encoded.xlsx");
        write_package(path, c.package);
        // A read size of 1 splits the mark and the first characters over several reads, while 64
        // shifted by 10 gives 65536 bytes at a time. The encoding must be recognised the same way
        // however the bytes arrive, so code that looked at the first read alone would fail in the
        // first round.
        for (const size_t read_size : {size_t{1}, size_t{64} << 10}) {
            kiv::xml_document_t doc;
            // A new document and a new loader for each read size, so that nothing of a refused
            // load reaches the next round. The size is set before load, which does the reading.
            kiv::excel_resolver loader(doc, 0x301);
            loader.set_read_size(read_size);
            EXPECT_EQ(thrown_text<kiv::loading_error>([&] { loader.load(path.c_str(), false); }), c.message);
        }
        // Called after the rounds with the loader because it ends by writing the good package to
        // the path. Called before them, they would read that package and find nothing to refuse.
        lf_expect_refused_publicly(path, c.message, good);
    }

    // What the bytes say counts before a declaration: these load.
    std::string ascii_latin1 = strings;
    ascii_latin1.replace(ascii_latin1.find("encoding=\"UTF-8\""), 16, "encoding=\"ISO-8859-1\"");
    // The second string, from its opening tag to the end of its text, is replaced by plain ASCII.
    // With the euro sign, the dash and the é gone, the bytes mean the same in ISO-8859-1 and in
    // UTF-8, so the declaration can do no harm. The first string, Name, stays for the check below.
    ascii_latin1.replace(ascii_latin1.find("<t>\xE2"), ascii_latin1.find("</t></si></sst>") - ascii_latin1.find("<t>\xE2"),
                         "<t>plain");
    std::string claims_utf16 = strings;
    // The declaration claims UTF-16 although the bytes are single ones. Since a reader could not
    // even have read that declaration in real UTF-16 as single bytes, the bytes are believed and
    // the part loads.
    claims_utf16.replace(claims_utf16.find("encoding=\"UTF-8\""), 16, "encoding=\"UTF-16\"");
    const std::vector<std::pair<const char*, entry_list>> loaded = {
        {"a mark of UTF-8", with("xl/sharedStrings.xml", "\xEF\xBB\xBF" + strings)},
        {"ISO-8859-1 declared on ASCII", with("xl/sharedStrings.xml", ascii_latin1)},
        {"UTF-16 declared on UTF-8", with("xl/sharedStrings.xml", claims_utf16)},
    };
    for (const auto& [what, package] : loaded) {
        SCOPED_TRACE(what);
        const std::string path = dir.file("readable.xlsx");
        write_package(path, package);
        // To the sizes used above comes 3, the length of the UTF-8 mark. The first read then holds
        // the mark and nothing else, a boundary at which a reader that removes the mark is left
        // with an empty piece.
        for (const size_t read_size : {size_t{1}, size_t{3}, size_t{64} << 10}) {
            kiv::xml_document_t doc;
            kiv::excel_resolver loader(doc, 0x301);
            loader.set_read_size(read_size);
            ASSERT_NO_THROW(loader.load(path.c_str(), false)) << read_size;
            const kiv::shared_string_table_t* table = doc.get_workbook()->get_shared_string_table();
            // Asserted before the table is used in the next line. A shared string part that failed
            // quietly could leave the workbook without one.
            ASSERT_NE(table, nullptr);
            // Name is the first string of the part, so its index in the file is 0, which is turned
            // into the table's own id before the text is fetched. With a UTF-8 mark in front, this
            // also shows that the mark did not spoil the start of the part.
            EXPECT_EQ(table->get_string_store().get_string(table->ask_imported_id(0), nullptr), "Name");
        }
    }
}

// The entry names a zip file's central directory holds, as stored.
std::vector<std::string> lf_stored_names(const std::string& path) {
    // The file is read as raw bytes, without the zip library, because that library lists names
    // with / even where the file stores backslashes. Binary mode keeps the bytes unchanged on
    // systems that translate line ends.
    std::string zip;
    {
        std::ifstream in(path, std::ios::binary);
        zip.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The end record gives the directory's place and its number of entries.
    std::vector<std::string> names;
    // The end record is searched for from the back, since it stands at the end of the file and the
    // same four bytes could occur earlier in packed data. Its fixed part is 22 bytes; if it is
    // missing or cut off, the answer is an empty list.
    const size_t end = zip.rfind("PK\x05\x06");
    if (end == std::string::npos || end + 22 > zip.size()) return names;
    uint16_t count = 0;
    uint32_t at = 0;
    // Within the end record the number of entries is at offset 10, in two bytes, and the start of
    // the directory at offset 16, in four. The values are stored little-endian and copied as they
    // are, so the result is right on little-endian machines. Copying also avoids reading a number
    // from an unaligned address.
    std::memcpy(&count, zip.data() + end + 10, 2);
    std::memcpy(&at, zip.data() + end + 16, 4);
    // The directory header has a fixed part of 46 bytes, and the loop ends early if that part
    // would reach past the end of the file. A wrong count therefore cannot lead to reading outside
    // the text.
    for (uint16_t i = 0; i < count && at + 46 <= zip.size(); ++i) {
        uint16_t name_length = 0, extra_length = 0, comment_length = 0;
        std::memcpy(&name_length, zip.data() + at + 28, 2);
        std::memcpy(&extra_length, zip.data() + at + 30, 2);
        std::memcpy(&comment_length, zip.data() + at + 32, 2);
        names.push_back(zip.substr(at + 46, name_length));
        // The name, the extra field and the comment follow the fixed part, so their lengths give
        // the way to the next header. For xl/workbook.xml, which has 15 characters, with no extra
        // field and no comment, the next header is 46 + 15 = 61 bytes further on.
        at += 46u + name_length + extra_length + comment_length;
    }
    return names;
}

// Entry names written with backslashes (by some Windows tools) are read as
// part names with "/", and the copy is written with "/".
TEST(LoaderForms, EntryNamesWithBackslashesAreRead) {
    temp_dir_t dir;
    const entry_list good = lf_reference_package();
    entry_list windows = good;
    // Only the entry names change. The targets in the relationship files and the names in the
    // content types keep their /, so the loader has to bring the two spellings together to find a
    // single part.
    for (auto& [name, text] : windows) std::replace(name.begin(), name.end(), '/', '\\');
    const std::string original = dir.file("backslashes.xlsx");
    write_package(original, windows);
    const std::vector<std::string> stored = lf_stored_names(original);
    // A check of the fixture and not of the loader: if the zip writer had turned the names back to
    // /, the load below would succeed without testing anything. It has to look at the stored
    // names, as the next line shows that the library's own list hides the difference.
    ASSERT_NE(std::find(stored.begin(), stored.end(), "xl\\worksheets\\sheet1.xml"), stored.end());
    ASSERT_TRUE(has_entry(read_package(original), "xl/worksheets/sheet1.xml"));  // as the library lists them

    kiv::xml_document_t doc;
    ASSERT_EQ(lf_load(doc, original), "");
    ASSERT_EQ(doc.get_workbook()->get_sheets().size(), 2u);
    // B1 of the first sheet is a number held in the sheet part itself, so reading it shows that
    // the sheet was found under its name with backslashes.
    EXPECT_EQ(lf_value_at(doc, 0, 1, 2), (cell_dump::kind_value{"n", "3.25"}));
    const std::string saved = dir.file("backslashes_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    // The copy's own names, as its central directory holds them.
    const std::vector<std::string> names = lf_stored_names(saved);
    // One known name is looked for before the loop that follows. Without it, an empty list from a
    // file that could not be read would let the loop pass unnoticed.
    EXPECT_NE(std::find(names.begin(), names.end(), "xl/worksheets/sheet2.xml"), names.end());
    for (const auto& name : names) EXPECT_EQ(name.find('\\'), std::string::npos) << name;
    // openpyxl does not read the original's names: the copy holds what the
    // same package with "/" names holds.
    const std::string slashed = dir.file("slashed.xlsx");
    // The unchanged package is written under a name of its own for the comparison, so that the
    // only difference between the two originals is the spelling of the entry names.
    write_package(slashed, good);
    lf_expect_same_in_openpyxl(dir, slashed, saved);
}

}  // namespace
