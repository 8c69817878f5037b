// Every relationship and every relationship id of a saved package names what
// the package holds: relationships left out at load take what named them out
// of bytes kept as read, relationship files are written after the parts they
// name, and relationship or content-type files cut in the middle keep what
// was read before the cut.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/document/document.h"
#include "dovan/parts/relationship_references.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

const std::string sr_r_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Checks saved packages: every internal relationship target is an entry,
// every attribute of the relationships namespace (and VML's o:relid) names a
// relationship of its part's relationship file, and openpyxl opens the file.
// One line per file: its name, "refs ok" or the faults, the sheet names, the
// first sheet's A1 and A2, the pivot tables of that sheet and the external
// links' targets.
constexpr const char* sr_checker = R"PY(
import sys, zipfile, posixpath
import xml.etree.ElementTree as ET
import openpyxl
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
RELID = "{urn:schemas-microsoft-com:office:office}relid"
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}Relationship"
for path in sys.argv[1:]:
    faults = []
    with zipfile.ZipFile(path) as z:
        names = set(z.namelist())
        for name in sorted(names):
            if name.endswith(".rels"):
                base = posixpath.dirname(posixpath.dirname(name))
                for r in ET.fromstring(z.read(name)).iter(REL):
                    target = r.get("Target")
                    if r.get("TargetMode") == "External" or target.startswith("#"):
                        continue
                    full = target[1:] if target.startswith("/") else posixpath.normpath(posixpath.join(base, target))
                    if full not in names:
                        faults.append(name + " names " + full)
                continue
            if not name.endswith((".xml", ".vml")):
                continue
            folder, file = posixpath.split(name)
            rels_name = posixpath.join(folder, "_rels", file + ".rels")
            ids = set()
            if rels_name in names:
                ids = {r.get("Id") for r in ET.fromstring(z.read(rels_name)).iter(REL)}
            for element in ET.fromstring(z.read(name)).iter():
                for key, value in element.attrib.items():
                    if (key.startswith(R) or key == RELID) and value not in ids:
                        faults.append(name + " " + element.tag.split("}")[-1] + " " + key.split("}")[-1] + "=" + value)
    wb = openpyxl.load_workbook(path)
    ws = wb.worksheets[0]
    links = [link.file_link.Target for link in wb._external_links]
    print(posixpath.basename(path), "refs ok" if not faults else "faults: " + ", ".join(faults), wb.sheetnames,
          ws["A1"].value, ws["A2"].value, len(ws._pivots), links)
)PY";

// Runs the checker over the files; answers its lines.
std::vector<std::string> sr_check(const temp_dir_t& dir, const std::vector<std::string>& paths) {
    const std::string script = dir.file("check_references.py");
    std::ofstream(script) << sr_checker;
    std::string command = "/usr/bin/python3 '" + script + "'";
    for (const std::string& p : paths) command += " '" + p + "'";
    const auto [status, output] = run_command(command);
    EXPECT_EQ(status, 0) << output;
    std::vector<std::string> lines;
    for (size_t at = 0; at < output.size();) {
        const size_t end = output.find('\n', at);
        lines.push_back(output.substr(at, end - at));
        at = end == std::string::npos ? output.size() : end + 1;
    }
    return lines;
}

// Loads the package, answers the load's message and saves it to `saved`,
// which must load again without a message.
std::string sr_round_trip(const std::string& path, const std::string& saved) {
    kiv::add_msg("");
    kiv::xml_document_t doc;
    EXPECT_NO_THROW(doc.load(path.c_str(), false)) << path;
    const std::string message = kiv::runtime_message::get().text();
    EXPECT_NO_THROW(doc.save(saved.c_str(), kiv::file_format_enum::xlsx));
    kiv::add_msg("again");
    kiv::xml_document_t again;
    EXPECT_NO_THROW(again.load(saved.c_str(), false)) << saved;
    EXPECT_EQ(kiv::runtime_message::get().text(), "again") << saved;
    return message;
}

std::string sr_cells(const std::string& a1 = "42") {
    return sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\"><v>" + a1 +
                     "</v></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>text</t></is></c></row></sheetData>");
}

// The text left when the ids are gone; "unchanged" for none.
std::string sr_dropped(const std::string& text, const std::set<std::string>& gone) {
    const std::optional<std::string> out =
        kiv::drop_relationship_references(text, [&gone](std::string_view id) { return gone.contains(std::string(id)); });
    return out ? *out : "unchanged";
}

// An attribute of the relationships namespace, under any prefix, that names
// a gone relationship takes its element with it; on the root element it goes
// alone. Text that cannot be followed to its end is left as it is.
TEST(SavedReferences, ReferencesToGoneRelationshipsLeaveTheText) {
    const std::string r = "xmlns:r=\"" + sr_r_ns + "\"";
    const std::string o = "xmlns:o=\"urn:schemas-microsoft-com:office:office\"";
    struct case_t {
        std::string text;
        std::string expected;
    };
    const std::vector<case_t> cases = {
        {"<cache " + r + " r:id=\"rId1\" a=\"1\"><f/></cache>", "<cache " + r + " a=\"1\"><f/></cache>"},
        {"<?xml version=\"1.0\"?><cs " + r + "><x/><drawing r:id='rId1'/><y r:id=\"rId2\"/></cs>",
         "<?xml version=\"1.0\"?><cs " + r + "><x/><y r:id=\"rId2\"/></cs>"},
        {"<w><p xmlns:rel=\"" + sr_r_ns + "\"><a:blip rel:embed=\"rId1\"><e><f/></e></a:blip><g/></p></w>",
         "<w><p xmlns:rel=\"" + sr_r_ns + "\"><g/></p></w>"},
        {"<w " + r + "><a r:id=\"rId1\"><a/></a>tail</w>", "<w " + r + ">tail</w>"},
        {"<xml " + o + "><shape><imagedata o:relid=\"rId1\"/></shape></xml>", "<xml " + o + "><shape></shape></xml>"},
        // Comments and CDATA are no markup; a prefix bound elsewhere is no relationship.
        {"<w " + r + "><!-- <a r:id=\"rId1\"/> --><![CDATA[<a r:id=\"rId1\"/>]]></w>", "unchanged"},
        {"<w xmlns:r=\"urn:other\"><a r:id=\"rId1\"/></w>", "unchanged"},
        {"<w " + r + "><v xmlns:r=\"urn:other\"><a r:id=\"rId1\"/></v></w>", "unchanged"},
        {"<w " + r + "><a r:id=\"rId3\"/></w>", "unchanged"},
        // Cut, or elements that do not nest.
        {"<w " + r + "><a r:id=\"rId1\"/><b>", "unchanged"},
        {"<w " + r + "><a r:id=\"rId1\"><br></a></w>", "unchanged"},
        {"<w " + r + "><a r:id=\"rId1", "unchanged"},
    };
    for (const case_t& c : cases) EXPECT_EQ(sr_dropped(c.text, {"rId1"}), c.expected) << c.text;
}

// A custom XML item named from the package root and from the workbook is
// saved once, and both relationships name the entry it is saved under.
TEST(SavedReferences, PartNamedFromRootAndWorkbookIsNamedAsSaved) {
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed for /usr/bin/python3";
    temp_dir_t dir;
    const std::string path = dir.file("custom.xlsx");
    write_package(path, minimal_package({
                            {"_rels/.rels", rels({rel("rId1", R("officeDocument"), "xl/workbook.xml"),
                                                  rel("rId2", R("customXml"), "customXml/item1.xml")})},
                            {"xl/_rels/workbook.xml.rels",
                             rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
                                   rel("rId2", R("customXml"), "../customXml/item1.xml")})},
                            {"xl/worksheets/sheet1.xml", sr_cells()},
                            {"customXml/item1.xml", "<root>data</root>"},
                        }));
    const std::string saved = dir.file("custom_out.xlsx");
    EXPECT_EQ(sr_round_trip(path, saved), "");
    size_t items = 0;
    for (const auto& [name, data] : read_package(saved)) items += data == "<root>data</root>";
    EXPECT_EQ(items, 1u);
    EXPECT_EQ(sr_check(dir, {saved}), (std::vector<std::string>{"custom_out.xlsx refs ok ['Sheet1'] 42 text 0 []"}));
}

// What names a relationship left out at load is left out of bytes kept as
// read: a pivot cache definition without its records keeps its pivot table
// and loses only its r:id; a chart sheet whose drawing is missing loses its
// <drawing>; a kept drawing whose image is missing loses the picture's blip
// and keeps its external hyperlink. An external workbook's path without
// TargetMode="External" is kept as the external path it is.
TEST(SavedReferences, RelationshipsLeftOutAtLoadLeaveNoIdBehind) {
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed for /usr/bin/python3";
    temp_dir_t dir;
    const std::string ns_r = "xmlns:r=\"" + sr_r_ns + "\"";
    const std::string pivot =
        "<pivotTableDefinition xmlns=\"" + std::string(ns_main) +
        "\" name=\"Pivot1\" cacheId=\"3\" dataCaption=\"Values\"><location ref=\"C3:D5\" firstHeaderRow=\"1\" "
        "firstDataRow=\"1\" firstDataCol=\"1\"/><pivotFields count=\"1\"><pivotField showAll=\"0\"/></pivotFields>"
        "</pivotTableDefinition>";
    const std::string cache =
        "<pivotCacheDefinition xmlns=\"" + std::string(ns_main) + "\" " + ns_r +
        " r:id=\"rId1\" refreshOnLoad=\"1\"><cacheSource type=\"worksheet\"><worksheetSource ref=\"A1:A2\" "
        "sheet=\"S\"/></cacheSource><cacheFields count=\"1\"><cacheField name=\"h\" numFmtId=\"0\"><sharedItems/>"
        "</cacheField></cacheFields></pivotCacheDefinition>";
    const auto chartsheet = [&ns_r](const std::string& inner) {
        return "<chartsheet xmlns=\"" + std::string(ns_main) + "\" " + ns_r +
               "><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>" + inner + "</chartsheet>";
    };
    const std::string drawing =
        "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" " + ns_r +
        "><xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"9000\" cy=\"9000\"/><xdr:pic><xdr:nvPicPr>"
        "<xdr:cNvPr id=\"2\" name=\"P\"><a:hlinkClick r:id=\"rId2\"/></xdr:cNvPr><xdr:cNvPicPr/></xdr:nvPicPr>"
        "<xdr:blipFill><a:blip r:embed=\"rId1\"/><a:stretch/></xdr:blipFill><xdr:spPr/></xdr:pic>"
        "<xdr:clientData/></xdr:absoluteAnchor></xdr:wsDr>";
    const std::string link =
        "<externalLink xmlns=\"" + std::string(ns_main) + "\" " + ns_r +
        "><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"Other\"/></sheetNames></externalBook></externalLink>";
    const std::string path = dir.file("left_out.xlsx");
    write_package(
        path,
        {{"[Content_Types].xml",
          content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                        {{"/xl/workbook.xml", CT("sheet.main+xml")},
                         {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                         {"/xl/chartsheets/sheet1.xml", CT("chartsheet+xml")},
                         {"/xl/chartsheets/sheet2.xml", CT("chartsheet+xml")},
                         {"/xl/drawings/drawing2.xml", "application/vnd.openxmlformats-officedocument.drawing+xml"},
                         {"/xl/pivotTables/pivotTable1.xml", CT("pivotTable+xml")},
                         {"/xl/pivotCache/pivotCacheDefinition1.xml", CT("pivotCacheDefinition+xml")},
                         {"/xl/externalLinks/externalLink1.xml", CT("externalLink+xml")}})},
         {"_rels/.rels", rels({rel("rId1", R("officeDocument"), "xl/workbook.xml")})},
         {"xl/workbook.xml",
          "<workbook xmlns=\"" + std::string(ns_main) + "\" " + ns_r +
              "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"C1\" sheetId=\"2\" r:id=\"rId2\"/>"
              "<sheet name=\"C2\" sheetId=\"3\" r:id=\"rId5\"/></sheets><externalReferences><externalReference "
              "r:id=\"rId4\"/></externalReferences><pivotCaches><pivotCache cacheId=\"3\" r:id=\"rId3\"/>"
              "</pivotCaches></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"), rel("rId2", R("chartsheet"), "chartsheets/sheet1.xml"),
                rel("rId3", R("pivotCacheDefinition"), "pivotCache/pivotCacheDefinition1.xml"),
                rel("rId4", R("externalLink"), "externalLinks/externalLink1.xml"),
                rel("rId5", R("chartsheet"), "chartsheets/sheet2.xml")})},
         {"xl/worksheets/sheet1.xml", sr_cells()},
         {"xl/worksheets/_rels/sheet1.xml.rels", rels({rel("rId1", R("pivotTable"), "../pivotTables/pivotTable1.xml")})},
         {"xl/pivotTables/pivotTable1.xml", pivot},
         {"xl/pivotTables/_rels/pivotTable1.xml.rels",
          rels({rel("rId1", R("pivotCacheDefinition"), "../pivotCache/pivotCacheDefinition1.xml")})},
         {"xl/pivotCache/pivotCacheDefinition1.xml", cache},
         {"xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels",
          rels({rel("rId1", R("pivotCacheRecords"), "pivotCacheRecords1.xml")})},
         {"xl/chartsheets/sheet1.xml", chartsheet("<drawing r:id=\"rId1\"/>")},
         {"xl/chartsheets/_rels/sheet1.xml.rels", rels({rel("rId1", R("drawing"), "../drawings/drawing1.xml")})},
         {"xl/chartsheets/sheet2.xml", chartsheet("<drawing r:id=\"rId1\"/>")},
         {"xl/chartsheets/_rels/sheet2.xml.rels", rels({rel("rId1", R("drawing"), "../drawings/drawing2.xml")})},
         {"xl/drawings/drawing2.xml", drawing},
         {"xl/drawings/_rels/drawing2.xml.rels",
          rels({rel("rId1", R("image"), "../media/image1.png"), rel("rId2", R("hyperlink"), "https://example.com/", true)})},
         {"xl/externalLinks/externalLink1.xml", link},
         {"xl/externalLinks/_rels/externalLink1.xml.rels", rels({rel("rId1", R("externalLinkPath"), "other.xlsx")})}});

    const std::string saved = dir.file("left_out_out.xlsx");
    const std::string message = sr_round_trip(path, saved);
    for (const std::string missing : {"xl/pivotCache/pivotCacheRecords1.xml", "xl/drawings/drawing1.xml", "xl/media/image1.png"})
        EXPECT_NE(message.find("The part " + missing + ", which"), std::string::npos) << message;
    EXPECT_EQ(message.find("other.xlsx"), std::string::npos) << message;

    const entry_list entries = read_package(saved);
    EXPECT_EQ(entry_of(entries, "xl/pivotCache/pivotCacheDefinition1.xml"),
              "<pivotCacheDefinition xmlns=\"" + std::string(ns_main) + "\" " + ns_r +
                  " refreshOnLoad=\"1\"><cacheSource type=\"worksheet\"><worksheetSource ref=\"A1:A2\" sheet=\"S\"/>"
                  "</cacheSource><cacheFields count=\"1\"><cacheField name=\"h\" numFmtId=\"0\"><sharedItems/>"
                  "</cacheField></cacheFields></pivotCacheDefinition>");
    EXPECT_TRUE(has_entry(entries, "xl/pivotTables/pivotTable1.xml"));
    EXPECT_NE(entry_of(entries, "xl/workbook.xml").find("<pivotCache cacheId=\"3\""), std::string::npos);
    std::vector<std::string> chartsheets;
    for (const auto& [name, data] : entries)
        if (name.starts_with("xl/chartsheets/sheet") && name.ends_with(".xml")) chartsheets.push_back(data);
    ASSERT_EQ(chartsheets.size(), 2u);
    EXPECT_EQ(chartsheets[0], chartsheet(""));
    EXPECT_EQ(chartsheets[1], chartsheet("<drawing r:id=\"rId1\"/>"));
    std::string kept_drawing;
    for (const auto& [name, data] : entries)
        if (name.starts_with("xl/drawings/drawing")) kept_drawing = data;
    EXPECT_EQ(kept_drawing.find("a:blip"), std::string::npos) << kept_drawing;
    EXPECT_NE(kept_drawing.find("<a:hlinkClick r:id=\"rId2\"/>"), std::string::npos) << kept_drawing;
    std::string link_rels;
    for (const auto& [name, data] : entries)
        if (name.starts_with("xl/externalReferences/_rels/")) link_rels = data;
    EXPECT_NE(link_rels.find("Target=\"other.xlsx\" TargetMode=\"External\""), std::string::npos) << link_rels;

    EXPECT_EQ(sr_check(dir, {saved}),
              (std::vector<std::string>{"left_out_out.xlsx refs ok ['S', 'C1', 'C2'] 42 text 1 ['other.xlsx']"}));
}

// A relationship file or [Content_Types].xml cut in the middle keeps what
// was read before the cut, with a message naming it: the package loads with
// its cells, and the saved copy is whole. A root relationship file cut before
// the workbook's relationship finds the workbook as the content types
// declare it.
TEST(SavedReferences, CutRelationshipAndContentTypeFilesKeepWhatPrecedesTheCut) {
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed for /usr/bin/python3";
    temp_dir_t dir;
    const std::string ns_r = "xmlns:r=\"" + sr_r_ns + "\"";
    const std::string drawing =
        "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" " + ns_r +
        "><xdr:oneCellAnchor><xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"
        "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"95250\" cy=\"95250\"/><xdr:pic><xdr:nvPicPr>"
        "<xdr:cNvPr id=\"2\" name=\"Picture 1\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"rId1\"/>"
        "<a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:prstGeom prst=\"rect\"><a:avLst/>"
        "</a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>";
    std::ifstream png_file(data_path("images/real.png"), std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(png_file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(png.empty());
    const entry_list fixture = {
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}, {"png", "image/png"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/styles.xml", CT("styles+xml")},
                        {"/xl/drawings/drawing1.xml", "application/vnd.openxmlformats-officedocument.drawing+xml"},
                        {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"}})},
        {"_rels/.rels",
         rels({rel("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                   "docProps/core.xml"),
               rel("rId1", R("officeDocument"), "xl/workbook.xml")})},
        {"docProps/core.xml",
         "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>me</dc:creator></cp:coreProperties>"},
        {"xl/workbook.xml", workbook_xml({{"Sheet1", "rId1"}})},
        {"xl/_rels/workbook.xml.rels",
         rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"), rel("rId2", R("styles"), "styles.xml")})},
        {"xl/styles.xml", "<styleSheet xmlns=\"" + std::string(ns_main) +
                              "\"><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
                              "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
                              "fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles count=\"1\"><cellStyle "
                              "name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet xmlns=\"" + std::string(ns_main) + "\" " + ns_r +
             "><sheetData><row r=\"1\"><c r=\"A1\"><v>42</v></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is>"
             "<t>text</t></is></c></row></sheetData><hyperlinks><hyperlink ref=\"A1\" r:id=\"rId2\"/></hyperlinks>"
             "<drawing r:id=\"rId1\"/></worksheet>"},
        {"xl/worksheets/_rels/sheet1.xml.rels",
         rels({rel("rId1", R("drawing"), "../drawings/drawing1.xml"),
               rel("rId2", R("hyperlink"), "https://example.com/", true)})},
        {"xl/drawings/drawing1.xml", drawing},
        {"xl/drawings/_rels/drawing1.xml.rels", rels({rel("rId1", R("image"), "../media/image1.png")})},
        {"xl/media/image1.png", png},
    };
    // Each file cut at offsets through its text, from inside the XML
    // declaration to its last byte. The workbook's relationships are cut
    // after its sheet's, which the cells need.
    struct cut_t {
        std::string entry;
        size_t at;
    };
    std::vector<cut_t> cuts;
    for (const std::string entry : {"_rels/.rels", "xl/_rels/workbook.xml.rels", "xl/worksheets/_rels/sheet1.xml.rels",
                                    "xl/drawings/_rels/drawing1.xml.rels", "[Content_Types].xml"}) {
        const std::string text = entry_of(fixture, entry);
        size_t from = 20;
        if (entry == "xl/_rels/workbook.xml.rels") from = text.find("/>") + 2;
        for (size_t at = from; at < text.size(); at += (text.size() - from) / 4 + 1) cuts.push_back({entry, at});
        cuts.push_back({entry, text.size() - 1});
    }
    std::vector<std::string> saved;
    for (size_t i = 0; i < cuts.size(); ++i) {
        const cut_t& cut = cuts[i];
        entry_list entries = fixture;
        for (auto& [name, data] : entries)
            if (name == cut.entry) data.resize(cut.at);
        const std::string path = dir.file("cut" + std::to_string(i) + ".xlsx");
        write_package(path, entries);
        saved.push_back(dir.file("cut" + std::to_string(i) + "_out.xlsx"));
        const std::string message = sr_round_trip(path, saved.back());
        EXPECT_NE(message.find("The part " + cut.entry + " is not well-formed XML ("), std::string::npos)
            << cut.entry << " cut at " << cut.at << ": " << message;
        // The workbook and its styles, which the package holds one of, are
        // found as the content types declare them when the cut loses them.
        for (const auto& [rels_file, target] : {std::pair{"_rels/.rels", "xl/workbook.xml\"/>"},
                                                std::pair{"xl/_rels/workbook.xml.rels", "styles.xml\"/>"}}) {
            if (cut.entry != rels_file || cut.at >= entry_of(fixture, rels_file).find(target) + std::strlen(target))
                continue;
            const std::string found = std::string(target).substr(0, std::strlen(target) - 3);
            EXPECT_NE(message.find("The relationship file " + cut.entry + " ends before it names "), std::string::npos)
                << cut.entry << " cut at " << cut.at << ": " << message;
            EXPECT_NE(message.find(found + ", which is read as "), std::string::npos) << message;
        }
    }
    const std::vector<std::string> lines = sr_check(dir, saved);
    ASSERT_EQ(lines.size(), cuts.size()) << ::testing::PrintToString(lines);
    for (size_t i = 0; i < cuts.size(); ++i)
        EXPECT_EQ(lines[i], "cut" + std::to_string(i) + "_out.xlsx refs ok ['Sheet1'] 42 text 0 []")
            << cuts[i].entry << " cut at " << cuts[i].at;
}

}  // namespace
