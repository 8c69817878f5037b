/*
 * Checks that package parts the model does not work on survive a load and a save, and that pivot
 * tables and note shapes follow row and column edits. The first tests build a package from entries
 * in memory, write it, load and save it with a document, and compare the entries read back with
 * the strings they were built from. The later ones need no package: they attach a part to a sheet
 * of a blank document and call its component directly, or feed it XML through a parser whose
 * handler passes each node on. Relationship ids matter throughout, since a part kept as raw bytes
 * refers to others by id and cannot be adjusted when an id changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "dovan/core/components/src/pivot_table.h"
#include "dovan/core/components/src/vml_drawing.h"
#include "dovan/document/concrete_resolver/excel_resolver.h"
#include "dovan/document/document.h"
#include "dovan/parts/internal/src/kept_part.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;
using kiv::xml_part_t;

// Used both to build the packages and to check the saved ones, so the two sides cannot drift
// apart.
const std::string ms_rel = "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment";
const std::string threaded_ct = "application/vnd.ms-excel.threadedcomments+xml";

// A package whose relationships the part tables do not allow or do not
// list: a pivot cache that both the workbook and a pivot table name, a chart
// sheet with a drawing, a chart with an image and a style, threaded comments.
struct kept_package_t {
    // The length is given because the first byte is zero: taken as a C string this would be empty.
    // 1 + 1 + 7 + 1 + 1 + 9 = 20 bytes, so a change of the text needs a new count. Zero and 0xff
    // bytes show that the part is copied as binary data, not as text.
    std::string printer = std::string("\x00\x01printer\xff\x00 settings", 20);
    // The PNG signature followed by plain text: no decoder could read it, so it can only come back
    // if the bytes are copied. It has no zero byte and needs no length.
    std::string png = "\x89PNG\r\n\x1a\n chart picture";
    // Refers to its drawing as rId7, though it is the only relationship of the sheet. An id given
    // out anew from 1 would leave these bytes pointing at nothing.
    std::string chartsheet =
        "<?xml version=\"1.0\"?><chartsheet xmlns=\"" + std::string(ns_main) + "\" xmlns:r=\"" + ns_rel +
        "\"><drawing r:id=\"rId7\"/></chartsheet>";
    std::string drawing = "<?xml version=\"1.0\"?><xdr:wsDr xmlns:xdr=\"urn:xdr\"><xdr:chart r:id=\"rId1\"/></xdr:wsDr>";
    // Refers to the style as rId2, which stands first in the chart's relationship file. Numbering
    // by position would make it rId1, the id of the image.
    std::string chart = "<?xml version=\"1.0\"?><c:chartSpace xmlns:c=\"urn:c\"><c:style r:id=\"rId2\"/></c:chartSpace>";
    std::string chart_style = "<?xml version=\"1.0\"?><cs:chartStyle xmlns:cs=\"urn:cs\" id=\"201\"/>";
    std::string cache = "<?xml version=\"1.0\"?><pivotCacheDefinition xmlns=\"" + std::string(ns_main) +
                        "\" r:id=\"rId1\" xmlns:r=\"" + ns_rel + "\"/>";
    std::string records = "<?xml version=\"1.0\"?><pivotCacheRecords xmlns=\"" + std::string(ns_main) + "\" count=\"0\"/>";
    std::string threaded = "<?xml version=\"1.0\"?><ThreadedComments xmlns=\"urn:tc\"><threadedComment ref=\"A1\"/></ThreadedComments>";
    // This part is read into a tree and written anew, so the test looks for pieces of it and not
    // for the same bytes.
    std::string pivot = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><pivotTableDefinition xmlns=\"" +
                        std::string(ns_main) + "\" name=\"Pivot1\" cacheId=\"3\"><location ref=\"A3:C20\" firstHeaderRow=\"1\"/>"
                        "<pivotFields count=\"1\"><pivotField showAll=\"0\"/></pivotFields></pivotTableDefinition>";

    // The entries form a graph: workbook to sheet, chart sheet and pivot cache; sheet to pivot
    // table, threaded comments and printer settings; chart sheet to drawing to chart to style,
    // image and an external link. The pivot cache is reached twice, from the workbook and from the
    // pivot table. The png and bin entries get their content type by extension, the other parts by
    // an Override, so both ways are tried.
    entry_list entries() const {
        return {
            {"[Content_Types].xml",
             content_types({{"rels", rels_ct}, {"xml", "application/xml"}, {"png", "image/png"},
                            {"bin", CT("printerSettings")}},
                           {{"/xl/workbook.xml", CT("sheet.main+xml")},
                            {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                            {"/xl/chartsheets/sheet1.xml", CT("chartsheet+xml")},
                            {"/xl/pivotTables/pivotTable1.xml", CT("pivotTable+xml")},
                            {"/xl/pivotCache/pivotCacheDefinition1.xml", CT("pivotCacheDefinition+xml")},
                            {"/xl/pivotCache/pivotCacheRecords1.xml", CT("pivotCacheRecords+xml")},
                            {"/xl/drawings/drawing1.xml", "application/vnd.openxmlformats-officedocument.drawing+xml"},
                            {"/xl/charts/chart1.xml", "application/vnd.openxmlformats-officedocument.drawingml.chart+xml"},
                            {"/xl/charts/style1.xml", "application/vnd.ms-office.chartstyle+xml"},
                            {"/xl/threadedComments/threadedComment1.xml", threaded_ct}})},
            {"_rels/.rels", rels({rel("rId1", R("officeDocument"), "xl/workbook.xml")})},
            {"xl/workbook.xml", workbook_xml({{"Sheet1", "rId1"}})},
            {"xl/_rels/workbook.xml.rels",
             rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"), rel("rId2", R("chartsheet"), "chartsheets/sheet1.xml"),
                   rel("rId3", R("pivotCacheDefinition"), "pivotCache/pivotCacheDefinition1.xml")})},
            {"xl/worksheets/sheet1.xml", sheet_xml()},
            {"xl/worksheets/_rels/sheet1.xml.rels",
             rels({rel("rId1", R("pivotTable"), "../pivotTables/pivotTable1.xml"),
                   rel("rId2", ms_rel, "../threadedComments/threadedComment1.xml"),
                   rel("rId3", R("printerSettings"), "../printerSettings/printerSettings1.bin")})},
            {"xl/pivotTables/pivotTable1.xml", pivot},
            {"xl/pivotTables/_rels/pivotTable1.xml.rels",
             rels({rel("rId1", R("pivotCacheDefinition"), "../pivotCache/pivotCacheDefinition1.xml")})},
            {"xl/pivotCache/pivotCacheDefinition1.xml", cache},
            {"xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels",
             rels({rel("rId1", R("pivotCacheRecords"), "pivotCacheRecords1.xml")})},
            {"xl/pivotCache/pivotCacheRecords1.xml", records},
            {"xl/chartsheets/sheet1.xml", chartsheet},
            {"xl/chartsheets/_rels/sheet1.xml.rels", rels({rel("rId7", R("drawing"), "../drawings/drawing1.xml")})},
            {"xl/drawings/drawing1.xml", drawing},
            {"xl/drawings/_rels/drawing1.xml.rels", rels({rel("rId1", R("chart"), "../charts/chart1.xml")})},
            {"xl/charts/chart1.xml", chart},
            // In the order a spreadsheet program writes them, last id first.
            {"xl/charts/_rels/chart1.xml.rels",
             rels({rel("rId2", "http://schemas.microsoft.com/office/2011/relationships/chartStyle", "style1.xml"),
                   rel("rId1", R("image"), "../media/image1.png"),
                   rel("rId3", R("hyperlink"), "https://example.com/data", true)})},
            {"xl/charts/style1.xml", chart_style},
            {"xl/media/image1.png", png},
            {"xl/threadedComments/threadedComment1.xml", threaded},
            {"xl/printerSettings/printerSettings1.bin", printer},
        };
    }
};

// The Relationship element of a relationship file that has this target.
std::string relationship_to(const std::string& rels_file, const std::string& target) {
    // The target is matched as written, up to its closing quote, so "style1.xml" does not match a
    // longer name. From there the search goes back to the start of the element and forward to its
    // end, which works for elements that close themselves.
    const size_t at = rels_file.find("Target=\"" + target + "\"");
    // A readable text instead of an empty one, so a failed comparison says which target was
    // missing.
    if (at == std::string::npos) return "<none to " + target + ">";
    const size_t start = rels_file.rfind("<Relationship ", at);
    return rels_file.substr(start, rels_file.find("/>", at) + 2 - start);
}

// Relationships the tables do not allow under their parent (a pivot cache
// under the workbook, a drawing under a chart sheet, a chart under such a
// drawing) or do not list (threaded comments) load as kept parts and save
// back byte for byte under their names, relationship types, ids and content
// types; a second relationship to a read entry shares its bytes.
TEST(KeptParts, UnlistedRelationshipsSaveBackAsRead) {
    temp_dir_t dir;
    // Serves as input and as expectation: its strings go into the package and are compared with
    // the saved entries.
    const kept_package_t p;
    const std::string path = dir.file("kept.xlsx");
    write_package(path, p.entries());
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(path.c_str(), false));

    const std::string out = dir.file("kept_out.xlsx");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    const entry_list saved = read_package(out);
    // Each of these has to keep its name as well as its bytes, since the names are written out
    // here and not looked up.
    for (const auto& [name, data] : std::vector<std::pair<std::string, std::string>>{
             {"xl/drawings/drawing1.xml", p.drawing},
             {"xl/charts/chart1.xml", p.chart},
             {"xl/charts/style1.xml", p.chart_style},
             {"xl/media/image1.png", p.png},
             {"xl/threadedComments/threadedComment1.xml", p.threaded},
             {"xl/pivotCache/pivotCacheDefinition1.xml", p.cache},
             {"xl/chartsheets/sheet1.xml", p.chartsheet},
             {"xl/printerSettings/printerSettings1.bin", p.printer}})
        EXPECT_EQ(entry_of(saved, name), data) << name;

    // Raw bytes keep the relationship ids they refer to, external ones included.
    const std::string chart_rels = entry_of(saved, "xl/charts/_rels/chart1.xml.rels");
    // The whole element is compared: the id, the type, and the target still relative to the
    // chart's folder. The style keeps rId2 and the image rId1, whatever the order in the file.
    EXPECT_EQ(relationship_to(chart_rels, "style1.xml"),
              R"(<Relationship Id="rId2" Type="http://schemas.microsoft.com/office/2011/relationships/chartStyle" Target="style1.xml"/>)");
    EXPECT_EQ(relationship_to(chart_rels, "../media/image1.png"),
              R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="../media/image1.png"/>)");
    // An external target names no entry of the package, so it cannot travel along with a child
    // part. It needs its TargetMode, or a reader would look for the address inside the package.
    EXPECT_EQ(relationship_to(chart_rels, "https://example.com/data"),
              R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://example.com/data" TargetMode="External"/>)");
    EXPECT_EQ(relationship_to(entry_of(saved, "xl/chartsheets/_rels/sheet1.xml.rels"), "../drawings/drawing1.xml"),
              R"(<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing" Target="../drawings/drawing1.xml"/>)");

    // The pivot cache is one entry, named by the workbook and by the pivot table.
    size_t caches = 0;
    // Reached by two relationships, the cache could be saved twice under two numbers. The prefix
    // leaves out its relationship file, which is under _rels, and the records.
    for (const auto& name : names_of(saved))
        if (name.starts_with("xl/pivotCache/pivotCacheDefinition")) ++caches;
    EXPECT_EQ(caches, 1u);
    EXPECT_NE(relationship_to(entry_of(saved, "xl/_rels/workbook.xml.rels"), "pivotCache/pivotCacheDefinition1.xml")
                  .find("/pivotCacheDefinition\""),
              std::string::npos);
    // The pivot table may get another name on save, so it is looked up. Its relationship file ends
    // in .xml.rels and does not match.
    std::string pivot_name;
    for (const auto& name : names_of(saved))
        if (name.starts_with("xl/pivotTables/") && name.ends_with(".xml")) pivot_name = name;
    ASSERT_FALSE(pivot_name.empty());
    // "xl/pivotTables/" has 15 characters; what is left is the file name, as in pivotTable1.xml.
    const std::string pivot_rels = entry_of(saved, "xl/pivotTables/_rels/" + pivot_name.substr(15) + ".rels");
    EXPECT_NE(pivot_rels.find(R"(Target="../pivotCache/pivotCacheDefinition1.xml")"), std::string::npos) << pivot_rels;
    const std::string sheet_rels = entry_of(saved, "xl/worksheets/_rels/sheet1.xml.rels");
    EXPECT_NE(relationship_to(sheet_rels, "../threadedComments/threadedComment1.xml").find("Type=\"" + ms_rel + "\""),
              std::string::npos)
        << sheet_rels;

    // The content types travel with the entries.
    const std::string types = entry_of(saved, "[Content_Types].xml");
    // An Override is expected here and for the chart style: their extension is xml, whose Default
    // says only application/xml.
    EXPECT_NE(types.find("<Override PartName=\"/xl/threadedComments/threadedComment1.xml\" ContentType=\"" + threaded_ct + "\"/>"),
              std::string::npos);
    EXPECT_NE(types.find(R"(<Override PartName="/xl/charts/style1.xml" ContentType="application/vnd.ms-office.chartstyle+xml"/>)"),
              std::string::npos);
    EXPECT_NE(types.find(R"(<Default Extension="png" ContentType="image/png"/>)"), std::string::npos);

    // The pivot table is written back from its kept tree.
    const std::string pivot = entry_of(saved, pivot_name);
    EXPECT_TRUE(pivot.starts_with(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><pivotTableDefinition )"))
        << pivot;
    // Looked for one by one, so the order of the attributes is free. The pivotField, written in
    // short form in the input, comes back with an opening tag of its own.
    for (const char* piece : {R"(name="Pivot1")", R"(cacheId="3")", R"(ref="A3:C20")", R"(firstHeaderRow="1")",
                              R"(<pivotField showAll="0">)", "</pivotTableDefinition>"})
        EXPECT_NE(pivot.find(piece), std::string::npos) << piece << " in " << pivot;

    // And what was saved loads again.
    kiv::xml_document_t again;
    EXPECT_NO_THROW(again.load(out.c_str(), false));
}

// A part whose class fixes no content type, declared with one the table does
// not list (an embedded object), is kept with its bytes and extension.
TEST(KeptParts, UnlistedContentTypeOfAnUntypedPartIsKept) {
    temp_dir_t dir;
    const std::string ole_ct = "application/vnd.openxmlformats-officedocument.oleObject";
    // Eight bytes, four of them no printable text, with the length given so that it does not
    // depend on a terminator.
    const std::string object = std::string("\xD0\xCF\x11\xE0 ole", 8);
    const std::string path = dir.file("ole.xlsx");
    // The content type comes from the Default of bin alone; no Override names the object. That is
    // the case tried here: the type has to be taken from the extension.
    write_package(path, minimal_package({
                            {"[Content_Types].xml",
                             content_types({{"rels", rels_ct}, {"xml", "application/xml"}, {"bin", ole_ct}},
                                           {{"/xl/workbook.xml", CT("sheet.main+xml")},
                                            {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")}})},
                            {"xl/worksheets/_rels/sheet1.xml.rels",
                             rels({rel("rId1", R("oleObject"), "../embeddings/oleObject1.bin")})},
                            {"xl/embeddings/oleObject1.bin", object},
                        }));
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(path.c_str(), false));
    const std::string out = dir.file("ole_out.xlsx");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    const entry_list saved = read_package(out);
    std::string found;
    // Found by its bytes, as the entry may be renamed. An object that was changed or dropped
    // leaves the name empty and stops the test.
    for (const auto& [name, data] : saved)
        if (data == object) found = name;
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(found.ends_with(".bin")) << found;
    // Accepts a Default or an Override, as either one gives the entry its type.
    EXPECT_NE(entry_of(saved, "[Content_Types].xml").find("ContentType=\"" + ole_ct + "\""), std::string::npos);
}

// An external link part keeps its own relationship, the path of the linked
// workbook (external, and the part has no child parts): it was left out of
// the saved package, whose link then named nothing and which openpyxl refused.
TEST(KeptParts, AnExternalLinkKeepsThePathOfItsWorkbook) {
    temp_dir_t dir;
    const std::string link_rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLinkPath";
    // The body refers to its workbook as rId1. The formula in the sheet reaches this part as [1],
    // the first external reference of the workbook, so sheet, workbook and link have to stay in
    // step.
    const std::string link =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><externalLink xmlns=\"") + ns_main +
        "\" xmlns:r=\"" + ns_rel + "\"><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"Data\"/></sheetNames>"
        "<sheetDataSet><sheetData sheetId=\"0\"><row r=\"1\"><cell r=\"A1\"><v>42</v></cell></row></sheetData>"
        "</sheetDataSet></externalBook></externalLink>";
    const std::string path = dir.file("link.xlsx");
    write_package(path, minimal_package({
                            {"[Content_Types].xml",
                             content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                           {{"/xl/workbook.xml", CT("sheet.main+xml")},
                                            {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                                            {"/xl/externalLinks/externalLink1.xml", CT("externalLink+xml")}})},
                            {"xl/workbook.xml",
                             std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><workbook "
                                         "xmlns=\"") + ns_main + "\" xmlns:r=\"" + ns_rel +
                                 "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                                 "<externalReferences><externalReference r:id=\"rId2\"/></externalReferences>"
                                 "</workbook>"},
                            {"xl/_rels/workbook.xml.rels",
                             rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
                                   rel("rId2", R("externalLink"), "externalLinks/externalLink1.xml")})},
                            {"xl/worksheets/sheet1.xml",
                             sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\"><f>[1]Data!A1</f><v>42</v></c></row>"
                                       "</sheetData>")},
                            {"xl/externalLinks/externalLink1.xml", link},
                            {"xl/externalLinks/_rels/externalLink1.xml.rels",
                             rels({rel("rId1", link_rel, "other%20book.xlsx", true)})},
                        }));
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(path.c_str(), false));
    const std::string out = dir.file("link_out.xlsx");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    const entry_list saved = read_package(out);
    std::string link_name;
    // Matching on the full text also proves that the part was saved unchanged, under whatever
    // name.
    for (const auto& [name, data] : saved)
        if (data == link) link_name = name;
    ASSERT_FALSE(link_name.empty());
    const size_t slash = link_name.rfind('/');
    // The relationship file is in a _rels folder beside the part:
    // xl/externalLinks/externalLink1.xml has xl/externalLinks/_rels/externalLink1.xml.rels.
    const std::string link_rels =
        entry_of(saved, link_name.substr(0, slash) + "/_rels/" + link_name.substr(slash + 1) + ".rels");
    // The %20 must stay as it is: a target is a URI, and decoding or encoding it a second time
    // would name another file.
    EXPECT_EQ(relationship_to(link_rels, "other%20book.xlsx"),
              "<Relationship Id=\"rId1\" Type=\"" + link_rel + "\" Target=\"other%20book.xlsx\" TargetMode=\"External\"/>")
        << link_rels;

    // The checks above have run by now; only the reading by a second program depends on the
    // installation.
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    // An independent reader has to resolve the link and the formula. The path is put between
    // single quotes for the shell, so it must not contain one itself. openpyxl returns formulas
    // and not cached values by default, hence the expected =[1]Data!A1 and not 42.
    const auto [status, output] = run_command(
        "/usr/bin/python3 -c \"import sys, openpyxl; wb = openpyxl.load_workbook(sys.argv[1]); "
        "print([l.file_link.Target for l in wb._external_links], wb.active['A1'].value)\" '" + out + "'");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "['other%20book.xlsx'] =[1]Data!A1\n");
}

// Sets the four bounds only, row before column; the other fields of the range keep their defaults.
kiv::range_t rows_cols(int r1, int c1, int r2, int c2) {
    kiv::range_t r;
    r.first.row = r1;
    r.first.col = c1;
    r.last.row = r2;
    r.last.col = c2;
    return r;
}

// The pivot location's tests and moves for row and column edits.
TEST(KeptParts, PivotLocationMovesWithEdits) {
    kiv::xml_document_t doc;
    doc.create_blank_document();
    xml_part_t* sheet = doc.get_workbook_part()->create_child_part(kiv::relationship_type::worksheet, nullptr);
    xml_part_t* part = sheet->create_child_part(kiv::relationship_type::pivot_table, nullptr);
    // The component is made together with its part. The cast is checked because every step below
    // depends on it being a pivot table.
    auto* pivot = dynamic_cast<kiv::pivot_table_t*>(part->get_component());
    ASSERT_NE(pivot, nullptr);
    // The state before a location is read: the marker is set and the last row is 0, which no real
    // range has, as rows count from 1.
    EXPECT_TRUE(pivot->get_location().first.marker);
    EXPECT_EQ(pivot->get_location().last.row, 0);

    struct Case {
        // The expected values show the meaning: action 1 inserts and 2 deletes, axis 1 is rows and
        // 2 columns. For any other action or axis UpdateRef answers -1 and moves nothing.
        uint8_t action, axis;
        int index, count;
        // True when the edit would split the range or take away part of it. With rows 5 to 10,
        // inserting at 6 splits it, while inserting at 5 pushes it down whole. Deleting 5 to 7 or
        // 7 to 10 takes a part; deleting 5 to 10 or 3 to 12 takes all of it and does not count as
        // a cut.
        bool cuts;
        // Only an edit in front of the range moves it: three rows inserted at 5 give 8 to 13, and
        // rows 2 to 4 deleted give 2 to 7. When the edit cuts the range or covers it, UpdateRef
        // still answers 0 but leaves 5 to 10.
        int lo, hi;  // after UpdateRef, on the edited axis
        int answer;
    };
    // Rows 5 to 10 (and columns 5 to 10).
    const Case cases[] = {
        {1, 1, 5, 3, false, 8, 13, 0},   {1, 1, 6, 3, true, 5, 10, 0},   {1, 1, 11, 3, false, 5, 10, 0},
        {2, 1, 2, 3, false, 2, 7, 0},    {2, 1, 5, 3, true, 5, 10, 0},   {2, 1, 5, 6, false, 5, 10, 0},
        {2, 1, 3, 10, false, 5, 10, 0},  {2, 1, 11, 2, false, 5, 10, 0}, {2, 1, 7, 4, true, 5, 10, 0},
        {1, 2, 4, 2, false, 7, 12, 0},   {2, 2, 1, 4, false, 1, 6, 0},   {3, 1, 6, 2, true, 5, 10, -1},
        {1, 0, 2, 3, false, 5, 10, -1},
    };
    for (const Case& c : cases) {
        // Set anew for each case, or the moves would add up. It has to come before
        // IntersectedWith, which is asked about the place before the edit.
        pivot->set_location(rows_cols(5, 5, 10, 10));
        EXPECT_EQ(pivot->IntersectedWith(c.action, c.axis, c.index, c.count), c.cuts)
            << int(c.action) << "/" << int(c.axis) << " at " << c.index << " x" << c.count;
        EXPECT_EQ(pivot->UpdateRef(c.action, c.axis, c.index, c.count), c.answer);
        const kiv::range_t& r = pivot->get_location();
        const bool cols = c.axis == 2;
        EXPECT_EQ(cols ? r.first.col : r.first.row, c.lo) << int(c.action) << " at " << c.index;
        EXPECT_EQ(cols ? r.last.col : r.last.row, c.hi) << int(c.action) << " at " << c.index;
        EXPECT_EQ(cols ? r.first.row : r.first.col, 5);  // the other axis stays
    }
}

// The pivot reader takes the location's ref and keeps every node.
TEST(KeptParts, PivotReaderTakesTheLocation) {
    kiv::xml_document_t doc;
    doc.create_blank_document();
    xml_part_t* sheet = doc.get_workbook_part()->create_child_part(kiv::relationship_type::worksheet, nullptr);
    xml_part_t* part = sheet->create_child_part(kiv::relationship_type::pivot_table, nullptr);
    auto* pivot = static_cast<kiv::pivot_table_t*>(part->get_component());
    kiv::xml::sxml::sxml_parser parser(0x301);
    // Hands each node to the pivot table as the parser reads it. The pointer is copied into the
    // handler, so the pivot table must live as long as the parser uses it.
    const auto handler = [pivot](const kiv::xml::sxml::xml_node_t* node) { return pivot->assign_node_(node); };
    kiv::xml::sxml::xml_node_t* root =
        parse_text(parser, "<pivotTableDefinition name=\"P\"><location ref=\"B2:D9\"/><x/></pivotTableDefinition>", handler);
    ASSERT_NE(root, nullptr);  // the tree stays
    EXPECT_EQ(kiv::to_range_string(pivot->get_location()), "B2:D9");
    // A location without a ref is kept as read, with a message.
    kiv::runtime_message::get().add_msg("before");
    // The ref is missing, but the parse must not fail: one unusable pivot table would otherwise
    // stop the load of the whole document.
    EXPECT_NO_THROW(parse_text(parser, "<p><location other=\"1\"/></p>", handler));
    EXPECT_NE(kiv::runtime_message::get().text().find("element location: the ref is missing; the pivot table is kept "
                                                      "as read"),
              std::string::npos);
    // The location B2:D9 from the first parse must be gone: a row inserted at 3 would split it and
    // give true. Without a location no edit can cut the table.
    EXPECT_FALSE(pivot->IntersectedWith(1, 1, 3, 1));
}

// Note shapes read from a VML drawing (row and column 0 included) and their
// moves for row and column edits.
TEST(KeptParts, VmlNoteShapesMoveWithEdits) {
    kiv::xml_document_t doc;
    doc.create_blank_document();
    xml_part_t* sheet = doc.get_workbook_part()->create_child_part(kiv::relationship_type::worksheet, nullptr);
    xml_part_t* part = sheet->create_child_part(kiv::relationship_type::vml_drawing, nullptr);
    auto* vml = static_cast<kiv::vml_drawing_t*>(part->get_component());
    // A drawing without shapes counts as empty; after the parse below the same part must not,
    // although nothing but its component was changed.
    EXPECT_TRUE(part->empty());

    kiv::xml::sxml::sxml_parser parser(0x301);
    const auto handler = [vml](const kiv::xml::sxml::xml_node_t* node) { return vml->assign_node_(node); };
    // Three shapes for three cases: row before column, column before row with both zero, and a
    // shape without client data, which is no note. Zero is a real position, so it must not be
    // taken for a missing value.
    parse_text(parser,
               "<xml xmlns:v=\"urn:v\" xmlns:x=\"urn:x\" xmlns:o=\"urn:o\"><o:shapelayout/>"
               "<v:shape id=\"a\"><x:ClientData ObjectType=\"Note\"><x:Row>4</x:Row><x:Column>2</x:Column></x:ClientData></v:shape>"
               "<v:shape id=\"b\"><x:ClientData ObjectType=\"Note\"><x:Column>0</x:Column><x:Row>0</x:Row></x:ClientData></v:shape>"
               "<v:shape id=\"c\"><v:textbox/></v:shape></xml>",
               handler);
    ASSERT_EQ(vml->get_shapes().size(), 2u);
    // Rows and columns are kept as in VML, counted from zero: row 4 is sheet row 5.
    EXPECT_EQ(vml->get_shapes()[0].row, 4);
    EXPECT_EQ(vml->get_shapes()[0].col, 2);
    EXPECT_EQ(vml->get_shapes()[1].row, 0);
    EXPECT_EQ(vml->get_shapes()[1].col, 0);
    EXPECT_FALSE(part->empty());

    struct Case {
        uint8_t action, axis;
        // The index counts from 1, like the rows of the sheet, while the expected rows below count
        // from 0; an error in converting would show as a shift by one.
        int index, count;
        int answer;
        std::vector<int> rows;  // of the shape at sheet row 5 after the edit; empty: removed
    };
    // The note is on sheet row 5. Two rows inserted at 5 take it from 4 to 6. Deleting 5 and 6
    // removes it with its cell, deleting 3 and 4 takes it to 2, and edits from row 6 on leave it
    // alone. An unknown action or axis answers -1 and changes nothing.
    const Case cases[] = {
        {1, 1, 5, 2, 0, {6}},  {2, 1, 5, 2, 0, {}},  {2, 1, 3, 2, 0, {2}},
        {2, 1, 6, 4, 0, {4}},  {1, 1, 6, 1, 0, {4}}, {3, 1, 1, 1, -1, {4}},
        {1, 0, 1, 1, -1, {4}},
    };
    for (const Case& c : cases) {
        // A new drawing for each case, so no edit works on the result of another. It is built on
        // the same part, which has to outlive it.
        kiv::vml_drawing_t shapes(*part);
        shapes.add_shape(4, 2);
        EXPECT_EQ(shapes.update_cell_comments(c.action, c.axis, c.index, c.count), c.answer);
        std::vector<int> rows;
        // Collected in a list, so that a removed shape compares as an empty list and needs no case
        // of its own.
        for (const auto& s : shapes.get_shapes()) rows.push_back(s.row);
        EXPECT_EQ(rows, c.rows) << int(c.action) << " at " << c.index << " x" << c.count;
    }
    kiv::vml_drawing_t shapes(*part);
    shapes.add_shape(4, 2);
    // Three columns inserted at column 1 take column 2 to 5. The row must stay at 4, which shows
    // that the axis picks the right coordinate.
    EXPECT_EQ(shapes.update_cell_comments(1, 2, 1, 3), 0);
    EXPECT_EQ(shapes.get_shapes()[0].col, 5);
    EXPECT_EQ(shapes.get_shapes()[0].row, 4);
}

}  // namespace
