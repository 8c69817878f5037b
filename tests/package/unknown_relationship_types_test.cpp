// A relationship whose type the part tables do not list ("abc") keeps its
// part as read, and the element that names it keeps naming it: a load and a
// save give back the element with the same id, the relationship with the
// same type and target, and the part's bytes; the load says which
// relationship it did not read. Where the model names a part of its own in
// the one place the sheet has (the notes' drawing, a drawing for a picture
// added), the element kept as read gives way, with a message.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

const std::string ur_rels_file = "xl/worksheets/_rels/sheet1.xml.rels";
const std::string ur_vml_ct = "application/vnd.openxmlformats-officedocument.vmlDrawing";
const std::string ur_drawing_ct = "application/vnd.openxmlformats-officedocument.drawing+xml";

std::string ur_png() {
    std::ifstream in(data_path("images/real.png"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string ur_cells =
    "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c><c r=\"B1\" t=\"inlineStr\"><is>"
    "<t>y</t></is></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c></row></sheetData>";

const std::string ur_vml =
    "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><v:shape id=\"_x0000_s1025\" type=\"#_x0000_t201\">"
    "<x:ClientData ObjectType=\"Button\"><x:Anchor>1, 0, 1, 0, 3, 0, 3, 0</x:Anchor></x:ClientData></v:shape></xml>";

const std::string ur_table = "<table xmlns=\"" + std::string(ns_main) +
                             "\" id=\"1\" name=\"Kept\" displayName=\"Kept\" ref=\"A1:B2\"><autoFilter ref=\"A1:B2\"/>"
                             "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"x\"/><tableColumn id=\"2\" "
                             "name=\"y\"/></tableColumns></table>";

// A drawing with one picture of the image its rId1 names.
std::string ur_drawing() {
    return "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" +
           std::string(ns_rel) +
           "\"><xdr:oneCellAnchor><xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"
           "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"952500\" cy=\"381000\"/><xdr:pic><xdr:nvPicPr>"
           "<xdr:cNvPr id=\"2\" name=\"Picture 1\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip "
           "r:embed=\"rId1\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:prstGeom prst=\"rect\">"
           "<a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>";
}

// One relationship of the sheet, rId7, of an unknown type, and what names it.
struct ur_case {
    const char* what;
    std::string element;  // the sheet's element naming rId7 (after sheetData), empty for none
    std::string named;    // the name of the element that carries r:id="rId7"
    std::string target;   // the relationship's target, from the sheet's folder
    std::string entry;    // the part's entry
    std::string bytes;
    std::string content_type;  // declared by an Override
    bool told;                 // the load names the relationship
    entry_list more;           // further entries
};

std::vector<ur_case> ur_cases() {
    const std::string png = ur_png();
    return {
        {"drawing", "<drawing r:id=\"rId7\"/>", "drawing", "../drawings/drawing1.xml", "xl/drawings/drawing1.xml",
         ur_drawing(), ur_drawing_ct, true,
         {{"xl/drawings/_rels/drawing1.xml.rels", rels({rel("rId1", R("image"), "../media/image1.png")})},
          {"xl/media/image1.png", png}}},
        {"VML drawing", "<legacyDrawing r:id=\"rId7\"/>", "legacyDrawing", "../drawings/vmlDrawing1.vml",
         "xl/drawings/vmlDrawing1.vml", ur_vml, ur_vml_ct, true, {}},
        {"header and footer VML drawing", "<legacyDrawingHF r:id=\"rId7\"/>", "legacyDrawingHF",
         "../drawings/vmlDrawing1.vml", "xl/drawings/vmlDrawing1.vml", ur_vml, ur_vml_ct, true, {}},
        {"background picture", "<picture r:id=\"rId7\"/>", "picture", "../media/image1.png", "xl/media/image1.png",
         png, "image/png", true, {}},
        {"table", "<tableParts count=\"1\"><tablePart r:id=\"rId7\"/></tableParts>", "tablePart",
         "../tables/table1.xml", "xl/tables/table1.xml", ur_table, CT("table+xml"), true, {}},
        {"printer settings",
         "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
         "<pageSetup paperSize=\"8\" orientation=\"landscape\" r:id=\"rId7\"/>",
         "pageSetup", "../printerSettings/printerSettings1.bin", "xl/printerSettings/printerSettings1.bin",
         std::string("\x00\x01printer", 9), CT("printerSettings"), true, {}},
        {"custom property", "<customProperties><customPr name=\"prop\" r:id=\"rId7\"/></customProperties>",
         "customPr", "../customProperty1.bin", "xl/customProperty1.bin", std::string("\x00\x02prop", 6),
         CT("customProperty"), true, {}},
        {"header and footer drawing", "<drawingHF r:id=\"rId7\" lho=\"1\"/>", "drawingHF", "../drawings/drawing1.xml",
         "xl/drawings/drawing1.xml", ur_drawing(), ur_drawing_ct, true,
         {{"xl/drawings/_rels/drawing1.xml.rels", rels({rel("rId1", R("image"), "../media/image1.png")})},
          {"xl/media/image1.png", png}}},
        {"form control",
         "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
         "<mc:Choice Requires=\"x14\"><controls><control shapeId=\"1025\" r:id=\"rId7\" name=\"Button 1\"/>"
         "</controls></mc:Choice></mc:AlternateContent>",
         "control", "../ctrlProps/ctrlProp1.xml", "xl/ctrlProps/ctrlProp1.xml",
         "<formControlPr xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" "
         "objectType=\"Button\"/>",
         "application/vnd.ms-excel.controlproperties+xml", true, {}},
        // A kind the library does not know: kept as read without a word.
        {"embedded object",
         "<oleObjects><oleObject progId=\"Package\" shapeId=\"1025\" r:id=\"rId7\"/></oleObjects>", "oleObject",
         "../embeddings/file1.bin", "xl/embeddings/file1.bin", std::string("\x00\x03ole", 5),
         "application/vnd.openxmlformats-officedocument.oleObject", false, {}},
        // Nothing names the notes: the part alone is kept.
        {"comments", "", "", "../comments1.xml", "xl/comments1.xml",
         "<comments xmlns=\"" + std::string(ns_main) +
             "\"><authors><author>Ann</author></authors><commentList><comment ref=\"A1\" authorId=\"0\"><text><t>n"
             "</t></text></comment></commentList></comments>",
         CT("comments+xml"), true, {}},
    };
}

entry_list ur_package(const ur_case& c, const std::string& type) {
    entry_list entries = minimal_package(
        {{"[Content_Types].xml",
          content_types({{"rels", rels_ct}, {"xml", "application/xml"}, {"png", "image/png"}},
                        {{"/xl/workbook.xml", CT("sheet.main+xml")},
                         {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                         {"/" + c.entry, c.content_type}})},
         {"xl/worksheets/sheet1.xml", sheet_xml(ur_cells + c.element)},
         {ur_rels_file, rels({rel("rId7", type, c.target)})},
         {c.entry, c.bytes}});
    entries.insert(entries.end(), c.more.begin(), c.more.end());
    return entries;
}

// The start tag of the first element of that name; empty when none.
std::string ur_start_tag(const std::string& xml, const std::string& name) {
    for (size_t at = xml.find("<" + name); at != std::string::npos; at = xml.find("<" + name, at + 1)) {
        const char next = xml[at + 1 + name.size()];
        if (next == ' ' || next == '/' || next == '>') return xml.substr(at, xml.find('>', at) + 1 - at);
    }
    return {};
}

// The r:id of a start tag; empty when none.
std::string ur_id_in(const std::string& tag) {
    const size_t at = tag.find(" r:id=\"");
    if (at == std::string::npos) return {};
    return tag.substr(at + 7, tag.find('"', at + 7) - at - 7);
}

std::string ur_load_message(kiv::xml_document_t& doc, const std::string& path) {
    kiv::runtime_message::get().add_msg("");
    doc.load(path.c_str(), false);
    return kiv::runtime_message::get().text();
}

kiv::worktable_t& ur_sheet(kiv::xml_document_t& doc) {
    return *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
}

TEST(UnknownRelationshipTypes, KeepThePartAndTheElementThatNamesIt) {
    temp_dir_t dir;
    for (const ur_case& c : ur_cases()) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("unknown.xlsx");
        write_package(path, ur_package(c, "abc"));
        std::string expected = "The relationship rId7 of " + ur_rels_file +
                               " has the type abc, which the library does not read: its part " + c.entry +
                               " is kept as read, and so is what names it.";
        if (!c.told) expected.clear();

        std::string saved_path = dir.file("saved.xlsx");
        {
            kiv::xml_document_t doc;
            ASSERT_EQ(ur_load_message(doc, path), expected);
            doc.save(saved_path.c_str(), kiv::file_format_enum::xlsx);
        }
        // Saved twice, each time from what the save before gave.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const entry_list saved = read_package(saved_path);
            const std::string sheet = entry_of(saved, "xl/worksheets/sheet1.xml");
            if (!c.named.empty()) {
                EXPECT_NE(ur_start_tag(sheet, c.named).find(" r:id=\"rId7\""), std::string::npos) << sheet;
            }
            EXPECT_NE(entry_of(saved, ur_rels_file).find(rel("rId7", "abc", c.target)), std::string::npos)
                << entry_of(saved, ur_rels_file);
            EXPECT_EQ(entry_of(saved, c.entry), c.bytes);
            for (const auto& [name, bytes] : c.more) EXPECT_EQ(entry_of(saved, name), bytes) << name;
            // The cells are read as before.
            kiv::xml_document_t again;
            EXPECT_EQ(ur_load_message(again, saved_path), expected);
            EXPECT_EQ(ur_sheet(again).get_cell(2, 2).kind(), 1);
            saved_path = dir.file("saved" + std::to_string(round) + ".xlsx");
            again.save(saved_path.c_str(), kiv::file_format_enum::xlsx);
        }
    }
}

// Of the two tables, the one whose relationship has a type the tables do
// not list is kept as read: its tablePart joins the model's in the one
// tableParts, counted, also with a table added; the ids stay apart, the
// model's table of the kept one's id taking another.
TEST(UnknownRelationshipTypes, AKeptTablePartJoinsTheModelsInOneTableParts) {
    temp_dir_t dir;
    const std::string path = dir.file("tables.xlsx");
    std::string read = ur_table;
    read.replace(read.find("name=\"Kept\" displayName=\"Kept\""), 30, "name=\"Read\" displayName=\"Read\"");
    read.replace(read.find("A1:B2"), 5, "D1:E2");
    read.replace(read.find("A1:B2"), 5, "D1:E2");
    write_package(path, minimal_package(
                            {{"[Content_Types].xml",
                              content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                            {{"/xl/workbook.xml", CT("sheet.main+xml")},
                                             {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                                             {"/xl/tables/table1.xml", CT("table+xml")},
                                             {"/xl/tables/table2.xml", CT("table+xml")}})},
                             {"xl/worksheets/sheet1.xml",
                              sheet_xml(ur_cells + "<tableParts count=\"2\"><tablePart r:id=\"rId1\"/><tablePart "
                                                   "r:id=\"rId2\"/></tableParts>")},
                             {ur_rels_file, rels({rel("rId1", "-1", "../tables/table1.xml"),
                                                  rel("rId2", R("table"), "../tables/table2.xml")})},
                             {"xl/tables/table1.xml", ur_table},
                             {"xl/tables/table2.xml", read}}));
    kiv::xml_document_t doc;
    EXPECT_EQ(ur_load_message(doc, path), "The relationship rId1 of " + ur_rels_file +
                                              " has the type -1, which the library does not read: its part "
                                              "xl/tables/table1.xml is kept as read, and so is what names it. "
                                              "Table id 1 of table Read is already used; the table gets id 2.");
    kiv::worktable_t& sheet = ur_sheet(doc);
    ASSERT_TRUE(sheet.add_tabledef("Added", kiv::range_t{{0, 5, 1}, {0, 7, 2}}, nullptr));
    const std::string out = dir.file("tables_out.xlsx");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    const entry_list saved = read_package(out);
    const std::string xml = entry_of(saved, "xl/worksheets/sheet1.xml");
    const std::string parts = xml.substr(xml.find("<tableParts"));
    EXPECT_EQ(ur_start_tag(parts, "tableParts"), "<tableParts count=\"3\">") << xml;
    EXPECT_NE(parts.find("r:id=\"rId1\""), std::string::npos) << xml;
    const std::string saved_rels = entry_of(saved, ur_rels_file);
    EXPECT_NE(saved_rels.find(rel("rId1", "-1", "../tables/table1.xml")), std::string::npos) << saved_rels;
    EXPECT_EQ(entry_of(saved, "xl/tables/table1.xml"), ur_table);
    // The model's two tables take other ids, which name them.
    size_t model_tables = 0;
    for (size_t at = parts.find("<tablePart "); at != std::string::npos; at = parts.find("<tablePart ", at + 1)) {
        const std::string id = ur_id_in(parts.substr(at, parts.find('>', at) + 1 - at));
        if (id == "rId1") continue;
        EXPECT_NE(saved_rels.find("Id=\"" + id + "\" Type=\"" + R("table") + "\""), std::string::npos) << id;
        ++model_tables;
    }
    EXPECT_EQ(model_tables, 2u);

    kiv::xml_document_t again;
    ur_load_message(again, out);
    EXPECT_EQ(ur_sheet(again).get_tabledef_manager().size(), 2u);
}

// A sheet names one drawing and one VML drawing: the part the model holds
// takes the place of one kept as read, and the save says so. Here the
// notes, read from their comments part, get a VML drawing of their own, as
// the one of an unknown type is not read.
TEST(UnknownRelationshipTypes, TheSheetsOwnPartTakesTheOnePlaceWithAMessage) {
    temp_dir_t dir;
    const std::string path = dir.file("notes.xlsx");
    write_package(
        path, minimal_package(
                  {{"[Content_Types].xml",
                    content_types({{"rels", rels_ct}, {"xml", "application/xml"}, {"vml", ur_vml_ct}},
                                  {{"/xl/workbook.xml", CT("sheet.main+xml")},
                                   {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                                   {"/xl/comments1.xml", CT("comments+xml")}})},
                   {"xl/worksheets/sheet1.xml", sheet_xml(ur_cells + "<legacyDrawing r:id=\"rId2\"/>")},
                   {ur_rels_file, rels({rel("rId1", R("comments"), "../comments1.xml"),
                                        rel("rId2", "abc", "../drawings/vmlDrawing1.vml")})},
                   {"xl/comments1.xml", "<comments xmlns=\"" + std::string(ns_main) +
                                            "\"><authors><author>Ann</author></authors><commentList><comment "
                                            "ref=\"A1\" authorId=\"0\"><text><t>note</t></text></comment>"
                                            "</commentList></comments>"},
                   {"xl/drawings/vmlDrawing1.vml", ur_vml}}));
    kiv::xml_document_t doc;
    ur_load_message(doc, path);
    const std::string out = dir.file("notes_out.xlsx");
    kiv::runtime_message::get().add_msg("");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    EXPECT_EQ(kiv::runtime_message::get().text(),
              "The part xl/worksheets/sheet1.xml keeps a legacyDrawing element as read that names the relationship "
              "rId2, a part of a type the library does not read; the sheet's own legacyDrawing takes its place, and "
              "the element kept as read is left out.");
    const entry_list saved = read_package(out);
    const std::string xml = entry_of(saved, "xl/worksheets/sheet1.xml");
    const std::string tag = ur_start_tag(xml, "legacyDrawing");
    EXPECT_EQ(xml.find("<legacyDrawing", xml.find(tag) + 1), std::string::npos) << xml;
    const std::string saved_rels = entry_of(saved, ur_rels_file);
    EXPECT_NE(saved_rels.find("Id=\"" + ur_id_in(tag) + "\" Type=\"" + R("vmlDrawing") + "\""), std::string::npos)
        << saved_rels;
    EXPECT_NE(saved_rels.find(rel("rId2", "abc", "../drawings/vmlDrawing1.vml")), std::string::npos) << saved_rels;

    // A picture added to a sheet whose drawing is kept as read.
    const ur_case drawing = ur_cases().front();
    const std::string with_drawing = dir.file("drawing.xlsx");
    write_package(with_drawing, ur_package(drawing, "abc"));
    kiv::xml_document_t pictured;
    ur_load_message(pictured, with_drawing);
    const std::string image = data_path("images/real.png");
    ASSERT_GT(ur_sheet(pictured).add_image_with_one_cell(image, 9, 2, 0, 0, 1.0, 0, 0, nullptr), 0);
    kiv::runtime_message::get().add_msg("");
    pictured.save(out.c_str(), kiv::file_format_enum::xlsx);
    EXPECT_NE(kiv::runtime_message::get().text().find("keeps a drawing element as read that names the relationship "
                                                      "rId7"),
              std::string::npos)
        << kiv::runtime_message::get().text();
    const std::string pictured_xml = entry_of(read_package(out), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(ur_start_tag(pictured_xml, "drawing").find("rId7"), std::string::npos) << pictured_xml;
}

// A drawing's picture whose image relationship has a type the tables do not
// list is kept as read with its anchor, and keeps naming the image.
TEST(UnknownRelationshipTypes, ADrawingsPictureKeepsItsImage) {
    temp_dir_t dir;
    const ur_case drawing = ur_cases().front();
    const std::string path = dir.file("picture.xlsx");
    entry_list entries = ur_package(drawing, R("drawing"));
    for (auto& [name, bytes] : entries)
        if (name == "xl/drawings/_rels/drawing1.xml.rels") bytes = rels({rel("rId1", "NaN", "../media/image1.png")});
    write_package(path, entries);
    kiv::xml_document_t doc;
    EXPECT_EQ(ur_load_message(doc, path), "The relationship rId1 of xl/drawings/_rels/drawing1.xml.rels has the type "
                                          "NaN, which the library does not read: its part xl/media/image1.png is "
                                          "kept as read, and so is what names it.");
    const std::string out = dir.file("picture_out.xlsx");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    const entry_list saved = read_package(out);
    const std::string xml = entry_of(saved, "xl/drawings/drawing1.xml");
    EXPECT_NE(xml.find("<xdr:pic>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("r:embed=\"rId1\""), std::string::npos) << xml;
    EXPECT_NE(entry_of(saved, "xl/drawings/_rels/drawing1.xml.rels").find(rel("rId1", "NaN", "../media/image1.png")),
              std::string::npos);
    EXPECT_EQ(entry_of(saved, "xl/media/image1.png"), drawing.more[1].second);
}

// A pivot table is read through its cache definition: one kept as read for
// its relationship's type is saved, and the pivot table with it.
TEST(UnknownRelationshipTypes, APivotTableKeepsItsCacheDefinition) {
    temp_dir_t dir;
    entry_list entries = read_package(xlsx_fixture("mix_lo_pivot"));
    const std::string rels_file = "xl/pivotTables/_rels/pivotTable1.xml.rels";
    const std::string cache_type = R("pivotCacheDefinition");
    for (auto& [name, bytes] : entries)
        if (name == rels_file) bytes.replace(bytes.find(cache_type), cache_type.size(), "abc");
    const std::string path = dir.file("pivot.xlsx");
    write_package(path, entries);
    kiv::xml_document_t doc;
    EXPECT_EQ(ur_load_message(doc, path), "The relationship rId1 of " + rels_file +
                                              " has the type abc, which the library does not read: its part "
                                              "xl/pivotCache/pivotCacheDefinition1.xml is kept as read, and so is "
                                              "what names it.");
    const std::string out = dir.file("pivot_out.xlsx");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    const entry_list saved = read_package(out);
    std::string pivot;  // the saved pivot table's entry
    for (const auto& [name, bytes] : saved)
        if (name.starts_with("xl/pivotTables/pivotTable") && name.ends_with(".xml")) pivot = name;
    ASSERT_FALSE(pivot.empty()) << testing::PrintToString(names_of(saved));
    const std::string sheet_rels = entry_of(saved, "xl/worksheets/_rels/sheet2.xml.rels");
    EXPECT_NE(sheet_rels.find(rel("rId1", R("pivotTable"), "../" + pivot.substr(3))), std::string::npos) << sheet_rels;
    EXPECT_NE(entry_of(saved, "xl/pivotTables/_rels/" + pivot.substr(15) + ".rels")
                  .find(rel("rId1", "abc", "../pivotCache/pivotCacheDefinition1.xml")),
              std::string::npos);
}

// An external relationship of an unknown type that a hyperlink names is the
// link's target all the same; it is saved as a hyperlink's.
TEST(UnknownRelationshipTypes, AHyperlinkKeepsItsTarget) {
    temp_dir_t dir;
    const std::string path = dir.file("link.xlsx");
    const std::string element = "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId3\"/></hyperlinks>";
    write_package(path, minimal_package({{"xl/worksheets/sheet1.xml", sheet_xml(ur_cells + element)},
                                         {ur_rels_file, rels({rel("rId3", "abc", "https://example.com/", true)})}}));
    kiv::xml_document_t doc;
    EXPECT_EQ(ur_load_message(doc, path),
              "Sheet \"Sheet1\", cell A1: the hyperlink's relationship rId3 has the type abc; it is read as the "
              "link's target and saved as a hyperlink's relationship.");
    const kiv::mta::table_hyperlink_manager& links = ur_sheet(doc).get_hyperlink_manager();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(links.is_external(0));
    EXPECT_EQ(links.location(0), "https://example.com/");
}

// The document properties at the package root, under the type spellings
// writers use beside the listed one (lower case, a misspelled folder, the
// workbook's namespace) or an unknown one: kept as read without a word,
// through a load and a save and a load of the copy, and the copy keeps the
// part and its relationship as read. A table under such a type is still
// told (the first test).
TEST(UnknownRelationshipTypes, DocumentPropertiesOfAnySpellingAreKeptWithoutAWord) {
    temp_dir_t dir;
    const std::string core_ct = "application/vnd.openxmlformats-package.core-properties+xml";
    const std::string app_ct = "application/vnd.openxmlformats-officedocument.extended-properties+xml";
    const std::string custom_ct = "application/vnd.openxmlformats-officedocument.custom-properties+xml";
    const std::string core_xml =
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>someone</dc:creator></cp:coreProperties>";
    const std::string app_xml =
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
        "<Application>a writer</Application></Properties>";
    const std::string custom_xml =
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\"/>";
    struct case_t {
        std::string type;
        std::string entry;
        std::string content_type;
        std::string bytes;
    };
    const std::vector<case_t> cases = {
        {"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties", "docProps/core.xml",
         core_ct, core_xml},
        {"http://schemas.openxmlformats.org/officedocument/2006/relationships/metadata/core-properties",
         "docProps/core.xml", core_ct, core_xml},
        {"http://schemas.openxmlformats.org/package/2006/relationships/meatadata/core-properties", "docProps/core.xml",
         core_ct, core_xml},
        {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/metadata/core-properties",
         "docProps/core.xml", core_ct, core_xml},
        {"abc", "docProps/core.xml", core_ct, core_xml},
        {"http://schemas.openxmlformats.org/officedocument/2006/relationships/extended-properties", "docProps/app.xml",
         app_ct, app_xml},
        {"http://schemas.openxmlformats.org/officedocument/2006/relationships/custom-properties",
         "docProps/custom.xml", custom_ct, custom_xml},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string path = dir.file("props.xlsx");
        write_package(path, minimal_package({
                                {"[Content_Types].xml",
                                 content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                               {{"/xl/workbook.xml", std::string(ct_base) + "sheet.main+xml"},
                                                {"/xl/worksheets/sheet1.xml", std::string(ct_base) + "worksheet+xml"},
                                                {"/" + c.entry, c.content_type}})},
                                {"_rels/.rels", rels({rel("rId1", R("officeDocument"), "xl/workbook.xml"),
                                                      rel("rId2", c.type, c.entry)})},
                                {c.entry, c.bytes},
                            }));
        std::string current = path;
        for (int round = 0; round < 2; ++round) {
            kiv::xml_document_t doc;
            EXPECT_EQ(ur_load_message(doc, current), "") << "round " << round;
            const std::string out = dir.file("props_out" + std::to_string(round) + ".xlsx");
            doc.save(out.c_str(), kiv::file_format_enum::xlsx);
            const entry_list saved = read_package(out);
            EXPECT_EQ(entry_of(saved, c.entry), c.bytes);
            const std::string root_rels = entry_of(saved, "_rels/.rels");
            EXPECT_NE(root_rels.find("Type=\"" + c.type + "\" Target=\"" + c.entry + "\""), std::string::npos)
                << root_rels;
            EXPECT_NE(entry_of(saved, "[Content_Types].xml").find(c.content_type), std::string::npos);
            current = out;
        }
    }
}

}  // namespace
