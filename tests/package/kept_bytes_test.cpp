// Parts kept as read are held as the package stored them and copied into
// the saved package unchanged, whatever they inflate to; one whose XML text
// ends before its root element closes is left out with its relationships,
// as a part the package does not hold.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/include/errors.h"
#include "common/source/ziputil.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/concrete_resolver/xml_end_check.h"
#include "dovan/document/document.h"
#include "dovan/parts/internal/src/image_part.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

bool kb_has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The central directory's record of every entry, by name.
std::vector<kiv::zip_archive::entry_t> kb_directory(const std::string& path) {
    kiv::zip_archive zip;
    zip.open_zip_file(path);
    std::vector<kiv::zip_archive::entry_t> out = zip.entries();
    zip.close_zip_file();
    return out;
}

const kiv::zip_archive::entry_t* kb_find(const std::vector<kiv::zip_archive::entry_t>& entries, const std::string& name) {
    for (const auto& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

std::string kb_names(const entry_list& entries) {
    std::string out;
    for (const auto& [name, data] : entries) out += " " + name;
    return out;
}

// A 24-bit BMP of width x height pixels, all of one colour but a band.
std::string kb_bmp(uint32_t width, uint32_t height) {
    const uint32_t row = (width * 3 + 3) / 4 * 4;
    const uint32_t pixels = row * height;
    std::string out(54 + size_t{pixels}, '\0');
    auto put = [&out](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put(2, 54 + pixels, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, pixels, 4);
    for (size_t at = 54; at < out.size(); at += 997) out[at] = '\x7f';
    return out;
}

// Kept parts that inflate far more than a hundredfold (a part of a type
// nothing reads, a custom XML item, pivot cache records of equal rows) and a
// BMP picture of 18 MB load and save whole: each kept part's entry is the
// stored bytes of the original (same length, same CRC), and the picture
// keeps its drawing.
TEST(KeptBytes, PartsThatInflateFarAreCopiedAsStored) {
    temp_dir_t dir;
    const std::string blob_rel = "http://example.com/relationships/blob";
    std::string records = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><pivotCacheRecords xmlns=\"" +
                          std::string(ns_main) + "\" count=\"60000\">";
    for (int r = 0; r < 60000; ++r) records += "<r><n v=\"1\"/><s v=\"equal row of text\"/><x v=\"0\"/></r>";
    records += "</pivotCacheRecords>";
    std::string item = "<?xml version=\"1.0\"?><data xmlns=\"urn:example:data\">";
    for (int r = 0; r < 40000; ++r) item += "<value>repeated text of a custom item</value>";
    item += "</data>";
    const std::string zeros(size_t{20} << 20, '\0');
    const std::string bmp = kb_bmp(4000, 1500);
    const std::string drawing =
        "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" + std::string(ns_rel) +
        "\"><xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"
        "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"95250\" cy=\"95250\"/><xdr:pic><xdr:nvPicPr>"
        "<xdr:cNvPr id=\"2\" name=\"Wide\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"rId1\"/>"
        "</xdr:blipFill><xdr:spPr/></xdr:pic><xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>";
    const std::string path = dir.file("far.xlsx");
    write_package(
        path,
        minimal_package({
            {"[Content_Types].xml",
             content_types({{"rels", rels_ct}, {"xml", "application/xml"}, {"bin", "application/x-blob"},
                            {"bmp", "image/bmp"}},
                           {{"/xl/workbook.xml", CT("sheet.main+xml")},
                            {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                            {"/xl/drawings/drawing1.xml", "application/vnd.openxmlformats-officedocument.drawing+xml"},
                            {"/xl/pivotCache/pivotCacheDefinition1.xml", CT("pivotCacheDefinition+xml")},
                            {"/xl/pivotCache/pivotCacheRecords1.xml", CT("pivotCacheRecords+xml")}})},
            {"_rels/.rels", rels({rel("rId1", R("officeDocument"), "xl/workbook.xml"),
                                  rel("rId2", blob_rel, "blobs/zeros.bin"),
                                  rel("rId3", R("customXml"), "customXml/item1.xml")})},
            {"blobs/zeros.bin", zeros},
            {"customXml/item1.xml", item},
            {"xl/workbook.xml",
             "<?xml version=\"1.0\"?><workbook xmlns=\"" + std::string(ns_main) + "\" xmlns:r=\"" + ns_rel +
                 "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets><pivotCaches>"
                 "<pivotCache cacheId=\"3\" r:id=\"rId2\"/></pivotCaches></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
                   rel("rId2", R("pivotCacheDefinition"), "pivotCache/pivotCacheDefinition1.xml")})},
            {"xl/pivotCache/pivotCacheDefinition1.xml",
             "<?xml version=\"1.0\"?><pivotCacheDefinition xmlns=\"" + std::string(ns_main) + "\" xmlns:r=\"" + ns_rel +
                 "\" r:id=\"rId1\" recordCount=\"60000\"><cacheSource type=\"worksheet\"><worksheetSource "
                 "ref=\"A1:C2\" sheet=\"Sheet1\"/></cacheSource></pivotCacheDefinition>"},
            {"xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels",
             rels({rel("rId1", R("pivotCacheRecords"), "pivotCacheRecords1.xml")})},
            {"xl/pivotCache/pivotCacheRecords1.xml", records},
            {"xl/worksheets/sheet1.xml", sheet_xml("<sheetData/><drawing r:id=\"rId1\"/>")},
            {"xl/worksheets/_rels/sheet1.xml.rels", rels({rel("rId1", R("drawing"), "../drawings/drawing1.xml")})},
            {"xl/drawings/drawing1.xml", drawing},
            {"xl/drawings/_rels/drawing1.xml.rels", rels({rel("rId1", R("image"), "../media/image1.bmp")})},
            {"xl/media/image1.bmp", bmp},
        }));
    const auto source = kb_directory(path);
    for (const char* name : {"blobs/zeros.bin", "customXml/item1.xml", "xl/pivotCache/pivotCacheRecords1.xml",
                             "xl/media/image1.bmp"}) {
        const auto* e = kb_find(source, name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_GT(e->size / 100, e->compressed) << name << ": the fixture inflates more than a hundredfold";
    }

    kiv::xml_document_t doc;
    const std::string message = load_messages(path, doc);
    EXPECT_FALSE(kb_has(message, "refused")) << message;
    EXPECT_FALSE(kb_has(message, "left out")) << message;
    auto pictures = [](kiv::xml_document_t& d) {
        kiv::worktable_t& t = *d.get_workbook()->get_worksheet(0)->get_active_worktable();
        size_t count = 0;
        for (const auto& [id, p] : t.get_image_manager()) count += p.table_id() == t.get_table_id() ? 1 : 0;
        return count;
    };
    EXPECT_EQ(pictures(doc), 1u);

    const std::string out = dir.file("far_saved.xlsx");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    const auto saved = kb_directory(out);
    // The saved package names parts by their kind: the custom XML item may
    // take another name.
    const auto saved_name = [&saved](const std::string& name) {
        if (!name.starts_with("customXml/")) return name;
        for (const auto& e : saved) {
            std::string lower = e.name;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (lower.starts_with("customxml/item") && !lower.starts_with("customxml/itemprops")) return e.name;
        }
        return name;
    };
    for (const char* name : {"blobs/zeros.bin", "customXml/item1.xml", "xl/pivotCache/pivotCacheRecords1.xml"}) {
        SCOPED_TRACE(name);
        const auto* before = kb_find(source, name);
        const auto* after = kb_find(saved, saved_name(name));
        ASSERT_NE(after, nullptr) << kb_names(read_package(out));
        EXPECT_EQ(after->compressed, before->compressed);
        EXPECT_EQ(after->crc, before->crc);
        EXPECT_EQ(after->size, before->size);
    }
    const entry_list copy = read_package(out);
    EXPECT_EQ(entry_of(copy, "blobs/zeros.bin"), zeros);
    EXPECT_EQ(entry_of(copy, "xl/pivotCache/pivotCacheRecords1.xml"), records);
    EXPECT_TRUE(kb_has(entry_of(copy, "xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels"), "pivotCacheRecords1.xml"));
    std::string media;
    for (const auto& [name, data] : copy)
        if (name.starts_with("xl/media/")) media = data;
    EXPECT_EQ(media, bmp);
    // The picture's entry too is the stored bytes of the original.
    for (const auto& e : saved) {
        if (!e.name.starts_with("xl/media/")) continue;
        const auto* before = kb_find(source, "xl/media/image1.bmp");
        EXPECT_EQ(e.compressed, before->compressed);
        EXPECT_EQ(e.crc, before->crc);
    }

    kiv::xml_document_t again;
    const std::string reloaded = load_messages(out, again);
    EXPECT_FALSE(kb_has(reloaded, "refused")) << reloaded;
    EXPECT_EQ(pictures(again), 1u);
}

// The end of an XML text, fed whole and in small pieces: cut when it ends
// before its root element closes (or has none), whole when the root's end
// tag, or a root written as an empty element, is followed only by white
// space, comments and processing instructions; a text whose end the check
// does not read (UTF-16) is taken as whole, its root element told.
TEST(KeptBytes, TheEndCheckTellsACutText) {
    struct kb_case {
        std::string text;
        bool cut;
        std::string root;
    };
    const std::vector<kb_case> cases = {
        {"<?xml version=\"1.0\"?><a:root xmlns:a=\"urn:a\"><a:x/></a:root>", false, "a:root"},
        {"\xEF\xBB\xBF<root attr=\"a>b\">text</root >\r\n<!-- done --> <?pi x?>\n", false, "root"},
        {"<!DOCTYPE root [<!ENTITY e \"x>\">]><!-- c --><root/>  <!-- after -->", false, "root"},
        {"<root/>", false, "root"},
        {std::string("<root>x</root>\n\0\0", 17), false, "root"},
        {"<root><inner>", true, "root"},
        {"<root><inner/></inner></root", true, "root"},
        {"<root>text</other>", true, "root"},
        {"<root>text</root><!-- cut", true, "root"},
        {"<root attr=\"cut", true, ""},
        {"<root>", true, "root"},
        {"<root/><more>", true, "root"},
        {"<?xml version=\"1.0\"?>", true, ""},
        {"", true, ""},
        {"   ", true, ""},
        {std::string("\xFF\xFE<\0r\0/\0>\0", 10), false, "r"},
        {"<root>" + std::string(200000, 'x') + "</root>", false, "root"},
        {"<root>" + std::string(200000, 'x') + "</roo", true, "root"},
    };
    for (const auto& c : cases) {
        for (const size_t piece : {size_t{1}, size_t{7}, size_t{70000}, c.text.size() + 1}) {
            SCOPED_TRACE(c.text.substr(0, 60) + " in pieces of " + std::to_string(piece));
            kiv::xml_end_check_t check;
            for (size_t at = 0; at < c.text.size(); at += piece)
                check.feed(c.text.data() + at, std::min(piece, c.text.size() - at));
            EXPECT_EQ(check.finish(), c.cut);
            EXPECT_EQ(check.root(), c.root);
        }
    }
}

// A package whose parts kept as read are each of another kind: document
// properties, a chart in a drawing, a pivot cache (definition and records)
// that the workbook and a pivot table name, an external link, threaded
// comments.
entry_list kb_kept_kinds() {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const std::string od = "application/vnd.openxmlformats-officedocument.";
    return minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/docProps/app.xml", od + "extended-properties+xml"},
                        {"/xl/drawings/drawing1.xml", od + "drawing+xml"},
                        {"/xl/charts/chart1.xml", od + "drawingml.chart+xml"},
                        {"/xl/pivotTables/pivotTable1.xml", CT("pivotTable+xml")},
                        {"/xl/pivotCache/pivotCacheDefinition1.xml", CT("pivotCacheDefinition+xml")},
                        {"/xl/pivotCache/pivotCacheRecords1.xml", CT("pivotCacheRecords+xml")},
                        {"/xl/externalLinks/externalLink1.xml", CT("externalLink+xml")},
                        {"/xl/threadedComments/threadedComment1.xml", "application/vnd.ms-excel.threadedcomments+xml"}})},
        {"_rels/.rels",
         rels({rel("rId1", R("officeDocument"), "xl/workbook.xml"), rel("rId2", R("extended-properties"), "docProps/app.xml")})},
        {"docProps/app.xml", decl + "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                    "extended-properties\"><Application>Tool</Application><Company>Firm</Company>"
                                    "</Properties>"},
        {"xl/workbook.xml",
         decl + "<workbook xmlns=\"" + ns_main + "\" xmlns:r=\"" + ns_rel +
             "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets><externalReferences>"
             "<externalReference r:id=\"rId3\"/></externalReferences><pivotCaches><pivotCache cacheId=\"5\" "
             "r:id=\"rId2\"/></pivotCaches></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
               rel("rId2", R("pivotCacheDefinition"), "pivotCache/pivotCacheDefinition1.xml"),
               rel("rId3", R("externalLink"), "externalLinks/externalLink1.xml")})},
        {"xl/worksheets/sheet1.xml",
         sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row><row r=\"2\"><c "
                   "r=\"A2\"><v>3</v></c><c r=\"B2\"><v>4</v></c></row></sheetData><drawing r:id=\"rId1\"/>")},
        {"xl/worksheets/_rels/sheet1.xml.rels",
         rels({rel("rId1", R("drawing"), "../drawings/drawing1.xml"), rel("rId2", R("pivotTable"), "../pivotTables/pivotTable1.xml"),
               rel("rId3", "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment",
                   "../threadedComments/threadedComment1.xml")})},
        {"xl/drawings/drawing1.xml",
         decl + "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:twoCellAnchor><xdr:from>"
                "<xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff>"
                "</xdr:from><xdr:to><xdr:col>9</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>15</xdr:row><xdr:rowOff>0"
                "</xdr:rowOff></xdr:to><xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" "
                "name=\"Chart 1\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/>"
                "<a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats."
                "org/drawingml/2006/chart\"><c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                "xmlns:r=\"" + ns_rel + "\" r:id=\"rId1\"/></a:graphicData></a:graphic></xdr:graphicFrame>"
                "<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>"},
        {"xl/drawings/_rels/drawing1.xml.rels", rels({rel("rId1", R("chart"), "../charts/chart1.xml")})},
        {"xl/charts/chart1.xml",
         decl + "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart><c:plotArea>"
                "<c:barChart><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:val><c:numRef><c:f>Data!$B$1:$B$2</c:f>"
                "</c:numRef></c:val></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>"},
        {"xl/pivotTables/pivotTable1.xml",
         decl + "<pivotTableDefinition xmlns=\"" + ns_main + "\" name=\"Pivot1\" cacheId=\"5\" dataCaption=\"Values\">"
                "<location ref=\"E3:F5\" firstHeaderRow=\"1\" firstDataRow=\"1\" firstDataCol=\"0\"/><pivotFields "
                "count=\"2\"><pivotField showAll=\"0\"/><pivotField showAll=\"0\"/></pivotFields></pivotTableDefinition>"},
        {"xl/pivotTables/_rels/pivotTable1.xml.rels",
         rels({rel("rId1", R("pivotCacheDefinition"), "../pivotCache/pivotCacheDefinition1.xml")})},
        {"xl/pivotCache/pivotCacheDefinition1.xml",
         decl + "<pivotCacheDefinition xmlns=\"" + ns_main + "\" xmlns:r=\"" + ns_rel +
             "\" r:id=\"rId1\" recordCount=\"2\"><cacheSource type=\"worksheet\"><worksheetSource ref=\"A1:B2\" "
             "sheet=\"Data\"/></cacheSource><cacheFields count=\"2\"><cacheField name=\"1\" numFmtId=\"0\"><sharedItems "
             "containsNumber=\"1\"/></cacheField><cacheField name=\"2\" numFmtId=\"0\"><sharedItems containsNumber=\"1\"/>"
             "</cacheField></cacheFields></pivotCacheDefinition>"},
        {"xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels",
         rels({rel("rId1", R("pivotCacheRecords"), "pivotCacheRecords1.xml")})},
        {"xl/pivotCache/pivotCacheRecords1.xml",
         decl + "<pivotCacheRecords xmlns=\"" + ns_main + "\" count=\"1\"><r><n v=\"3\"/><n v=\"4\"/></r></pivotCacheRecords>"},
        {"xl/externalLinks/externalLink1.xml",
         decl + "<externalLink xmlns=\"" + ns_main + "\" xmlns:r=\"" + ns_rel +
             "\"><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"Other\"/></sheetNames><sheetDataSet>"
             "<sheetData sheetId=\"0\"><row r=\"1\"><cell r=\"A1\"><v>9</v></cell></row></sheetData></sheetDataSet>"
             "</externalBook></externalLink>"},
        {"xl/externalLinks/_rels/externalLink1.xml.rels",
         rels({rel("rId1", R("externalLinkPath"), "other.xlsx", true)})},
        {"xl/threadedComments/threadedComment1.xml",
         decl + "<ThreadedComments xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\">"
                "<threadedComment ref=\"A1\" id=\"{00000000-0000-0000-0000-000000000001}\"><text>note</text>"
                "</threadedComment></ThreadedComments>"},
    });
}

// A part kept as read whose text is cut before its root element closes is
// left out with a message, with its relationships and the parts below it,
// as a part the package does not hold: the saved package holds nothing
// malformed, names no entry it lacks, and loads again. The workbook's
// pivotCache and externalReference of a part left out go with it, and so
// does a pivot table whose cache definition is left out (cut or missing).
TEST(KeptBytes, ACutPartKeptAsReadIsLeftOut) {
    temp_dir_t dir;
    // What a part left out takes along, known in the saved package (which
    // names its parts anew) by its root element and its relationship type.
    struct kb_gone_t {
        std::string root;
        std::string relationship;
    };
    struct kb_cut_case {
        std::string entry;
        std::vector<kb_gone_t> gone;
        std::string namer_gone;  // a piece of the saved workbook that goes with it
        bool missing = false;    // the entry is not cut but missing from the package
    };
    const kb_gone_t app{"<Properties ", "/extended-properties\""};
    const kb_gone_t chart{"<c:chartSpace ", "/chart\""};
    const kb_gone_t cache{"<pivotCacheDefinition ", "/pivotCacheDefinition\""};
    const kb_gone_t records{"<pivotCacheRecords ", "/pivotCacheRecords\""};
    const kb_gone_t link{"<externalLink ", "/externalLink\""};
    const kb_gone_t threaded{"<ThreadedComments ", "/threadedComment\""};
    const kb_gone_t pivot{"<pivotTableDefinition ", "/pivotTable\""};
    const std::vector<kb_cut_case> cases = {
        {"docProps/app.xml", {app}, ""},
        {"xl/charts/chart1.xml", {chart}, ""},
        {"xl/pivotCache/pivotCacheDefinition1.xml", {cache, records, pivot}, "<pivotCache "},
        {"xl/pivotCache/pivotCacheDefinition1.xml", {cache, records, pivot}, "<pivotCache ", true},
        {"xl/pivotCache/pivotCacheRecords1.xml", {records}, ""},
        {"xl/externalLinks/externalLink1.xml", {link}, "<externalReference "},
        {"xl/threadedComments/threadedComment1.xml", {threaded}, ""},
    };
    const auto holds = [](const entry_list& saved, const kb_gone_t& what) {
        bool part = false;
        bool relationship = false;
        for (const auto& [name, data] : saved) {
            part = part || (!name.ends_with(".rels") && kb_has(data, what.root));
            relationship = relationship || (name.ends_with(".rels") && kb_has(data, what.relationship));
        }
        return std::make_pair(part, relationship);
    };
    const entry_list sound = kb_kept_kinds();
    {
        // Whole, every part is saved, and so are the workbook's references.
        const std::string path = dir.file("whole.xlsx");
        write_package(path, sound);
        kiv::xml_document_t doc;
        const std::string message = load_messages(path, doc);
        EXPECT_FALSE(kb_has(message, "not well-formed")) << message;
        const std::string out = dir.file("whole_saved.xlsx");
        doc.save(out.c_str(), kiv::file_format_enum::xlsx);
        const entry_list saved = read_package(out);
        for (const auto& what : {app, chart, cache, records, link, threaded, pivot})
            EXPECT_EQ(holds(saved, what), std::make_pair(true, true)) << what.root;
        EXPECT_TRUE(kb_has(entry_of(saved, "xl/workbook.xml"), "<pivotCache ")) << entry_of(saved, "xl/workbook.xml");
        EXPECT_TRUE(kb_has(entry_of(saved, "xl/workbook.xml"), "<externalReference "));
    }
    std::vector<std::string> copies;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        SCOPED_TRACE(c.missing ? "missing" : "cut");
        entry_list entries;
        for (const auto& [name, data] : sound) {
            if (name != c.entry)
                entries.emplace_back(name, data);
            else if (!c.missing)
                entries.emplace_back(name, data.substr(0, data.size() * 2 / 3));
        }
        const std::string path = dir.file("cut.xlsx");
        write_package(path, entries);
        kiv::xml_document_t doc;
        const std::string message = load_messages(path, doc);
        if (c.missing) {
            EXPECT_TRUE(kb_has(message, "The part " + c.entry + ", which ")) << message;
        } else {
            EXPECT_TRUE(kb_has(message, "The part " + c.entry + " is not well-formed XML: it ")) << message;
            EXPECT_TRUE(kb_has(message, " (it is cut); it is left out, with its relationships.")) << message;
        }
        const std::string out = dir.file("cut_saved" + std::to_string(copies.size()) + ".xlsx");
        doc.save(out.c_str(), kiv::file_format_enum::xlsx);
        copies.push_back(out);
        const entry_list saved = read_package(out);
        for (const auto& what : c.gone) EXPECT_EQ(holds(saved, what), std::make_pair(false, false)) << what.root;
        // Nothing saved ends before its root element closes.
        for (const auto& [name, data] : saved) {
            if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
            kiv::xml_end_check_t check;
            check.feed(data.data(), data.size());
            EXPECT_FALSE(check.finish()) << name;
        }
        if (!c.namer_gone.empty()) {
            EXPECT_FALSE(kb_has(entry_of(saved, "xl/workbook.xml"), c.namer_gone)) << entry_of(saved, "xl/workbook.xml");
        }
        kiv::xml_document_t again;
        const std::string reloaded = load_messages(out, again);
        EXPECT_FALSE(kb_has(reloaded, "refused")) << reloaded;
        EXPECT_FALSE(kb_has(reloaded, "not well-formed")) << reloaded;
    }
    // Every part of every copy is well-formed XML to python3.
    std::string list;
    for (const auto& copy : copies) list += copy + "\n";
    const std::string list_path = dir.file("kb_copies.txt");
    std::ofstream(list_path) << list;
    const auto [status, text] = run_python(dir.file("kb_wellformed.py"),
                                           "import sys, zipfile, xml.dom.minidom\n"
                                           "for path in open(sys.argv[1]).read().split():\n"
                                           "    z = zipfile.ZipFile(path)\n"
                                           "    for n in z.namelist():\n"
                                           "        if n.endswith('.xml') or n.endswith('.rels'):\n"
                                           "            try: xml.dom.minidom.parseString(z.read(n))\n"
                                           "            except Exception as e: print(path, n, e)\n",
                                           list_path);
    EXPECT_EQ(status, 0) << text;
    EXPECT_EQ(text, "");
}

// A drawing of pictures, each a one-cell anchor at (row, 1) showing the
// image of a relationship id.
std::string kb_picture_drawing(const std::vector<std::pair<int, std::string>>& pictures) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><xdr:wsDr xmlns:xdr=\"http://schemas."
        "openxmlformats.org/drawingml/2006/spreadsheetDrawing\" xmlns:a=\"http://schemas.openxmlformats.org/"
        "drawingml/2006/main\" xmlns:r=\"" + std::string(ns_rel) + "\">";
    for (const auto& [row, id] : pictures)
        out += "<xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
               std::to_string(row) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"952500\" "
               "cy=\"952500\"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(row + 2) + "\" name=\"Picture " +
               std::to_string(row) + "\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"" + id +
               "\"/></xdr:blipFill><xdr:spPr/></xdr:pic><xdr:clientData/></xdr:oneCellAnchor>";
    return out + "</xdr:wsDr>";
}

std::string kb_data_file(const std::string& relative) {
    std::ifstream in(data_path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A PNG of 1000 by 1000 pixels as its header says, followed by 4 MB of
// zero bytes (a picture that deflates to a thousandth of its length), a
// real PNG, and two sheets whose drawings show them: the first sheet the
// zeros twice and the real PNG once, with the real PNG as its background
// picture too; the second the zeros from the same entry.
entry_list kb_picture_package(const std::string& zeros_png, const std::string& real_png) {
    const std::string drawing_ct = "application/vnd.openxmlformats-officedocument.drawing+xml";
    return minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}, {"png", "image/png"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/worksheets/sheet2.xml", CT("worksheet+xml")},
                        {"/xl/drawings/drawing1.xml", drawing_ct},
                        {"/xl/drawings/drawing2.xml", drawing_ct}})},
        {"xl/workbook.xml", workbook_xml({{"Sheet1", "rId1"}, {"Sheet2", "rId2"}})},
        {"xl/_rels/workbook.xml.rels",
         rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"), rel("rId2", R("worksheet"), "worksheets/sheet2.xml")})},
        {"xl/worksheets/sheet1.xml", sheet_xml("<sheetData/><drawing r:id=\"rId1\"/><picture r:id=\"rId2\"/>")},
        {"xl/worksheets/_rels/sheet1.xml.rels",
         rels({rel("rId1", R("drawing"), "../drawings/drawing1.xml"), rel("rId2", R("image"), "../media/image3.png")})},
        {"xl/worksheets/sheet2.xml", sheet_xml("<sheetData/><drawing r:id=\"rId1\"/>")},
        {"xl/worksheets/_rels/sheet2.xml.rels", rels({rel("rId1", R("drawing"), "../drawings/drawing2.xml")})},
        {"xl/drawings/drawing1.xml", kb_picture_drawing({{1, "rId1"}, {8, "rId2"}, {15, "rId1"}})},
        {"xl/drawings/_rels/drawing1.xml.rels",
         rels({rel("rId1", R("image"), "../media/image1.png"), rel("rId2", R("image"), "../media/image2.png")})},
        {"xl/drawings/drawing2.xml", kb_picture_drawing({{3, "rId1"}})},
        {"xl/drawings/_rels/drawing2.xml.rels", rels({rel("rId1", R("image"), "../media/image1.png")})},
        {"xl/media/image1.png", zeros_png},
        {"xl/media/image2.png", real_png},
        {"xl/media/image3.png", real_png},
    });
}

// Each sheet's pictures as openpyxl reads them: anchor row and pixel size
// (an image it cannot read it leaves out, with a warning).
const char* const kb_openpyxl_pictures =
    "import sys, warnings\n"
    "warnings.simplefilter('ignore')\n"
    "import openpyxl\n"
    "for ws in openpyxl.load_workbook(sys.argv[1]).worksheets:\n"
    "    print(ws.title, sorted((i.anchor._from.row, i.width, i.height) for i in ws._images))\n";

kiv::worktable_t& kb_table(kiv::xml_document_t& doc, size_t sheet) {
    return *doc.get_workbook()->get_worksheet(sheet)->get_active_worktable();
}

// The images the pictures of a sheet show, by anchor row.
std::vector<std::pair<int, const kiv::img::image_t*>> kb_sheet_images(kiv::worktable_t& t) {
    std::vector<std::pair<int, const kiv::img::image_t*>> out;
    for (const auto& [id, p] : t.get_image_manager())
        if (p.table_id() == t.get_table_id()) out.emplace_back(p.one_cell().row, p.image().get());
    std::sort(out.begin(), out.end());
    return out;
}

// Pictures read from a package keep the bytes the package stored: a
// picture's header is read from its first bytes, pictures of one entry
// (in one drawing or two) show one image, and the save copies each entry's
// stored bytes unchanged (same length, CRC and stored bytes), all without
// inflating the picture whole; a picture added from a file of the same
// bytes shares them too. The copy loads again and openpyxl reads it as it
// reads the original.
TEST(KeptBytes, PicturesKeepTheirStoredBytes) {
    temp_dir_t dir;
    const std::string header = kb_data_file("images/header24.png").substr(0, 16) +
                               std::string("\0\0\x03\xE8\0\0\x03\xE8", 8);  // 1000 x 1000
    const std::string zeros_png = header + std::string(size_t{4} << 20, '\0');
    const std::string real_png = kb_data_file("images/real.png");
    const std::string path = dir.file("pictures.xlsx");
    write_package(path, kb_picture_package(zeros_png, real_png));
    const auto source = kb_directory(path);
    ASSERT_GT(kb_find(source, "xl/media/image1.png")->size / 500, kb_find(source, "xl/media/image1.png")->compressed);

    kiv::xml_document_t doc;
    const std::string message = load_messages(path, doc);
    EXPECT_FALSE(kb_has(message, "refused")) << message;
    EXPECT_FALSE(kb_has(message, "left out")) << message;
    const auto first = kb_sheet_images(kb_table(doc, 0));
    const auto second = kb_sheet_images(kb_table(doc, 1));
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 1u);
    const kiv::img::image_t* zeros = first[0].second;
    EXPECT_EQ(first[2].second, zeros);
    EXPECT_EQ(second[0].second, zeros);
    EXPECT_NE(first[1].second, zeros);
    EXPECT_EQ(zeros->get_type(), kiv::img::image_type_enum::png);
    EXPECT_EQ(zeros->get_image_rect(), (kiv::rect_size<int>{1000, 1000}));
    EXPECT_EQ(first[1].second->get_image_rect(), (kiv::rect_size<int>{101, 40}));
    const auto content = zeros->bytes().packed;
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(content->inflated());

    // A picture added from a file equal to a picture read shows its image,
    // and the new image part holds the same packed bytes.
    kiv::worktable_t& t2 = kb_table(doc, 1);
    const int added = t2.add_image_with_one_cell(data_path("images/real.png"), 9, 2, 0, 0, 1.0, 0, 0, nullptr);
    ASSERT_GT(added, 0);
    const kiv::img::image_t* real = t2.get_image_manager().get_table_image_by_id(added)->image().get();
    EXPECT_EQ(real, first[1].second);
    EXPECT_TRUE(real->is_packed());

    const std::string out = dir.file("pictures_saved.xlsx");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    EXPECT_FALSE(content->inflated());
    const auto saved = kb_directory(out);
    const entry_list copy = read_package(out);
    std::multiset<std::string> media;
    for (const auto& e : saved) {
        if (!e.name.starts_with("xl/media/")) continue;
        // Each saved image entry is one of the source's, as it was stored.
        const auto* from = e.crc == kb_find(source, "xl/media/image1.png")->crc ? kb_find(source, "xl/media/image1.png")
                                                                               : kb_find(source, "xl/media/image2.png");
        EXPECT_EQ(e.crc, from->crc) << e.name;
        EXPECT_EQ(e.size, from->size) << e.name;
        EXPECT_EQ(e.compressed, from->compressed) << e.name;
        media.insert(e.size == zeros_png.size() ? "zeros" : "real");
        EXPECT_EQ(entry_of(copy, e.name), e.size == zeros_png.size() ? zeros_png : real_png) << e.name;
    }
    // The zeros once; the real PNG of sheet 1's drawing once, which the
    // picture added to sheet 2 shows too (its part shares the bytes), and
    // once more as the background, read from an entry of its own.
    EXPECT_EQ(media, (std::multiset<std::string>{"zeros", "real", "real"}));

    kiv::xml_document_t again;
    const std::string reloaded = load_messages(out, again);
    EXPECT_FALSE(kb_has(reloaded, "refused")) << reloaded;
    EXPECT_EQ(kb_sheet_images(kb_table(again, 0)).size(), 3u);
    EXPECT_EQ(kb_sheet_images(kb_table(again, 1)).size(), 2u);
    if (have_openpyxl()) {
        const auto original = run_python(dir.file("kb_pictures.py"), kb_openpyxl_pictures, path);
        const auto copied = run_python(dir.file("kb_pictures.py"), kb_openpyxl_pictures, out);
        EXPECT_EQ(original.first, 0) << original.second;
        EXPECT_EQ(copied.first, 0) << copied.second;
        EXPECT_EQ(original.second, "Sheet1 [(8, 101, 40)]\nSheet2 []\n");
        EXPECT_EQ(copied.second, "Sheet1 [(8, 101, 40)]\nSheet2 [(8, 101, 40)]\n");
    }
}

}  // namespace
