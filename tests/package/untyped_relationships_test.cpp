// Relationships without Type or Id, generated from files other programs
// wrote: every relationship of each file, in turn, without its Type (once in
// its place and once listed last in its file) is read as its part's content
// type names it, before any part is read, so that the copy holds the same
// cells, pictures, tables and parts as the copy of the file with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "interface/kiv.h"
#include "mta/table/utils/table_definition/tabledef.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

// What a loaded document holds: per sheet, the role of every cell holding
// something, the pictures and the tables; then the entries of each folder
// of the package it saves.
std::string ut_view(kiv::xml_document_t& doc, const std::string& saved) {
    std::string out;
    for (const kiv::Sheet& sheet : doc.get_workbook()->get_sheets()) {
        const kiv::worktable_t* table = sheet.worksheet ? sheet.worksheet->get_active_worktable() : nullptr;
        out += sheet.name + ":";
        if (!table) continue;
        const int rows = std::min(table->last_data_row(0, 0), 200), cols = std::min(table->last_data_col(0, 0), 50);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= cols; ++c)
                if (const int role = table->get_cell_role(r, c); role != 0)
                    out += " " + std::to_string(r) + "," + std::to_string(c) + "=" + std::to_string(role);
        out += " pictures " + std::to_string(table->get_image_manager().image_count(table->get_table_id()));
        out += " tables " + std::to_string(table->get_tabledef_manager().size()) + "\n";
    }
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    std::map<std::string, int> folders;
    for (const auto& [name, data] : read_package(saved))
        if (!name.ends_with(".rels")) ++folders[name.substr(0, name.rfind('/') + 1)];
    for (const auto& [folder, count] : folders) out += folder + " " + std::to_string(count) + "\n";
    return out;
}

struct relationship_at_t {
    std::string file;  // the relationship file
    size_t begin, end;  // the Relationship element
};

std::vector<relationship_at_t> typed_relationships(const entry_list& entries) {
    std::vector<relationship_at_t> out;
    for (const auto& [name, data] : entries) {
        if (!name.ends_with(".rels")) continue;
        for (size_t at = data.find("<Relationship "); at != std::string::npos; at = data.find("<Relationship ", at + 1)) {
            const size_t end = data.find('>', at) + 1;
            const std::string element = data.substr(at, end - at);
            if (element.find("TargetMode=\"External\"") != std::string::npos) continue;
            if (element.find(" Type=\"") == std::string::npos) continue;
            out.push_back({name, at, end});
        }
    }
    return out;
}

// The package with the relationship's Type taken off; with `last` the
// relationship is listed last in its file.
entry_list without_type(entry_list entries, const relationship_at_t& r, bool last) {
    for (auto& [name, data] : entries) {
        if (name != r.file) continue;
        std::string element = data.substr(r.begin, r.end - r.begin);
        const size_t type = element.find(" Type=\"");
        element.erase(type, element.find('"', type + 7) + 1 - type);
        data.erase(r.begin, r.end - r.begin);
        data.insert(last ? data.rfind("</Relationships>") : r.begin, element);
    }
    return entries;
}

TEST(UntypedRelationships, EveryRelationshipWithoutTypeReadsAsItsContentTypeSaysWhereverItIsListed) {
    temp_dir_t dir;
    int read = 0, left_out = 0;
    for (const char* fixture : {"lo_mixed", "lxw_pictures", "openpyxl_pictures", "mix_lo_pivot", "openpyxl_tables",
                                "lo_sheet_parts"}) {
        SCOPED_TRACE(fixture);
        const entry_list entries = read_package(xlsx_fixture(fixture));
        kiv::xml_document_t original;
        ASSERT_EQ(load_messages(xlsx_fixture(fixture), original).find("refused"), std::string::npos);
        const std::string expected = ut_view(original, dir.file("original.xlsx"));
        for (const relationship_at_t& r : typed_relationships(entries)) {
            for (const bool last : {false, true}) {
                const auto file = std::find_if(entries.begin(), entries.end(),
                                               [&](const auto& e) { return e.first == r.file; });
                const std::string element = file->second.substr(r.begin, r.end - r.begin);
                SCOPED_TRACE(r.file + (last ? " (listed last) " : " ") + element);
                const std::string path = dir.file("untyped.xlsx");
                write_package(path, without_type(entries, r, last));
                kiv::xml_document_t doc;
                const std::string message = load_messages(path, doc);
                ASSERT_EQ(message.find("refused"), std::string::npos) << message;
                if (message.find("holds a relationship without Type") == std::string::npos) continue;
                if (message.find("; it is left out.") != std::string::npos) {
                    // Only a part whose content type names no kind of part.
                    EXPECT_EQ(message.find("it is read as a relationship"), std::string::npos) << message;
                    ++left_out;
                    continue;
                }
                ++read;
                EXPECT_EQ(ut_view(doc, dir.file("untyped_saved.xlsx")), expected) << message;
            }
        }
    }
    // Most relationships name parts of a kind their content type tells.
    EXPECT_GT(read, 4 * left_out) << read << " read, " << left_out << " left out";
}

// A pivot table's cache relationship without Id, or whose Target names no
// entry: the pivot table finds its one cache definition by its type, or by
// the workbook's pivot cache of its cacheId, and the copy holds it; the
// load says what it did. openpyxl reads the pivot table of the copy.
TEST(UntypedRelationships, APivotTableFindsItsOneCacheDefinition) {
    temp_dir_t dir;
    const std::string rels_file = "xl/pivotTables/_rels/pivotTable1.xml.rels";
    struct case_t {
        const char* what;
        const char* from;
        const char* to;
        const char* message;
    };
    const case_t cases[] = {
        {"no Id", "Id=\"rId1\" ", "",
         "The relationship file xl/pivotTables/_rels/pivotTable1.xml.rels holds a relationship without Id (Target "
         "../pivotCache/pivotCacheDefinition1.xml); it is read as a relationship of the type "
         "http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotCacheDefinition."},
        {"a Target naming nothing", "../pivotCache/pivotCacheDefinition1.xml", "nothing.xml",
         "The part xl/pivotTables/nothing.xml, which xl/pivotTables/_rels/pivotTable1.xml.rels names, is not in the "
         "package; the pivot table's cache definition is read from xl/pivotCache/pivotCacheDefinition1.xml, which the "
         "workbook names for its cacheId."},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        entry_list entries = read_package(xlsx_fixture("mix_lo_pivot"));
        for (auto& [name, data] : entries)
            if (name == rels_file) data.replace(data.find(c.from), std::string(c.from).size(), c.to);
        const std::string path = dir.file("pivot.xlsx");
        write_package(path, entries);
        kiv::xml_document_t doc;
        EXPECT_NE(load_messages(path, doc).find(c.message), std::string::npos) << kiv::runtime_message::get().text();
        const std::string saved = dir.file("pivot_saved.xlsx");
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        // The pivot table's part (named by its sheet's number) names its cache.
        std::string copy_rels;
        for (const auto& [name, data] : read_package(saved))
            if (name.starts_with("xl/pivotTables/_rels/pivotTable")) copy_rels = data;
        EXPECT_NE(copy_rels.find("Type=\"" + R("pivotCacheDefinition") +
                                 "\" Target=\"../pivotCache/pivotCacheDefinition1.xml\""),
                  std::string::npos)
            << copy_rels;
        if (!have_openpyxl()) continue;
        const auto [status, output] = run_python(dir.file("pivot.py"),
                                                 "import sys, openpyxl\n"
                                                 "ws = openpyxl.load_workbook(sys.argv[1])['Pivot']\n"
                                                 "print([(p.name, p.location.ref, p.cacheId) for p in ws._pivots])\n",
                                                 saved);
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(output, "[('Sums', 'A3:B7', 1)]\n");
    }
}

// The drawing of the header and footer pictures (drawingHF) is not the
// sheet's: a sheet naming only it has no drawing in the copy, and one with a
// drawing of its own keeps both apart. The header's drawing is kept as
// read, its picture with it, and drawingHF names it in the copy.
TEST(UntypedRelationships, AHeaderAndFooterDrawingStaysTheHeaders) {
    temp_dir_t dir;
    std::ifstream image(data_path("images/real.png"), std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(image)), std::istreambuf_iterator<char>());
    const auto drawing = [](const std::string& rid, int col) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><xdr:wsDr "
               "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
               "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" +
               std::string(ns_rel) + "\"><xdr:twoCellAnchor><xdr:from><xdr:col>" + std::to_string(col) +
               "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to>"
               "<xdr:col>" + std::to_string(col + 2) +
               "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>4</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:pic>"
               "<xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"Picture 1\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill>"
               "<a:blip r:embed=\"" + rid + "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr>"
               "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>"
               "</xdr:twoCellAnchor></xdr:wsDr>";
    };
    const std::string image_rels = rels({rel("rId1", R("image"), "../media/image1.png")});
    const std::string hf = "<drawingHF r:id=\"rId9\" lho=\"1\"/>";
    for (const bool own_drawing : {false, true}) {
        SCOPED_TRACE(own_drawing ? "with the sheet's own drawing" : "with the header's drawing alone");
        std::vector<std::string> sheet_rels{rel("rId9", R("drawing"), "../drawings/drawing2.xml")};
        entry_list entries{
            {"[Content_Types].xml",
             content_types({{"rels", rels_ct}, {"xml", "application/xml"}, {"png", "image/png"}},
                           {{"/xl/workbook.xml", CT("sheet.main+xml")},
                            {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                            {"/xl/drawings/drawing1.xml", "application/vnd.openxmlformats-officedocument.drawing+xml"},
                            {"/xl/drawings/drawing2.xml", "application/vnd.openxmlformats-officedocument.drawing+xml"}})},
            {"xl/drawings/drawing2.xml", drawing("rId1", 5)},
            {"xl/drawings/_rels/drawing2.xml.rels", image_rels},
            {"xl/media/image1.png", png},
        };
        std::string elements = "<sheetData/><headerFooter><oddHeader>&amp;L&amp;G</oddHeader></headerFooter>";
        if (own_drawing) {
            elements += "<drawing r:id=\"rId1\"/>";
            sheet_rels.insert(sheet_rels.begin(), rel("rId1", R("drawing"), "../drawings/drawing1.xml"));
            entries.emplace_back("xl/drawings/drawing1.xml", drawing("rId1", 1));
            entries.emplace_back("xl/drawings/_rels/drawing1.xml.rels", image_rels);
        }
        entries.emplace_back("xl/worksheets/sheet1.xml", sheet_xml(elements + hf));
        entries.emplace_back("xl/worksheets/_rels/sheet1.xml.rels", rels(sheet_rels));
        const std::string path = dir.file("hf.xlsx");
        write_package(path, minimal_package(entries));
        kiv::xml_document_t doc;
        EXPECT_EQ(load_messages(path, doc).find("refused"), std::string::npos);
        const kiv::worktable_t* table = doc.get_workbook()->get_sheets().front().worksheet->get_active_worktable();
        EXPECT_EQ(table->get_image_manager().image_count(table->get_table_id()), own_drawing ? 1 : 0);
        const std::string saved = dir.file("hf_saved.xlsx");
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        const entry_list copy = read_package(saved);
        const std::string sheet = entry_of(copy, "xl/worksheets/sheet1.xml");
        const std::string saved_rels = entry_of(copy, "xl/worksheets/_rels/sheet1.xml.rels");
        // The header's drawing, as read, under the id drawingHF names.
        const auto hf_id = [&] {
            const size_t at = sheet.find("<drawingHF r:id=\"");
            return at == std::string::npos ? std::string() : sheet.substr(at + 17, sheet.find('"', at + 17) - at - 17);
        }();
        ASSERT_FALSE(hf_id.empty()) << sheet;
        EXPECT_NE(sheet.find("lho=\"1\""), std::string::npos) << sheet;
        const size_t rel_at = saved_rels.find("Id=\"" + hf_id + "\"");
        ASSERT_NE(rel_at, std::string::npos) << saved_rels;
        const std::string hf_target = saved_rels.substr(saved_rels.find("Target=\"", rel_at) + 8);
        const std::string hf_entry = "xl/drawings/" + hf_target.substr(12, hf_target.find('"') - 12);
        EXPECT_EQ(entry_of(copy, hf_entry), drawing("rId1", 5));
        // With the picture it shows.
        const std::string hf_rels = entry_of(copy, "xl/drawings/_rels/" + hf_entry.substr(12) + ".rels");
        const size_t image_at = hf_rels.find("Id=\"rId1\" Type=\"" + R("image") + "\" Target=\"../media/");
        ASSERT_NE(image_at, std::string::npos) << hf_rels;
        const size_t image_name = hf_rels.find("../media/", image_at) + 9;
        EXPECT_EQ(entry_of(copy, "xl/media/" + hf_rels.substr(image_name, hf_rels.find('"', image_name) - image_name)),
                  png);
        size_t drawings = 0;
        for (const auto& [name, data] : copy) drawings += name.starts_with("xl/drawings/drawing") && name.ends_with(".xml");
        EXPECT_EQ(drawings, own_drawing ? 2u : 1u);
        // The sheet's drawing is its own, and holds its own picture alone.
        const size_t own = sheet.find("<drawing r:id=\"");
        EXPECT_EQ(own != std::string::npos, own_drawing) << sheet;
        if (own_drawing) {
            EXPECT_EQ(sheet.find("<drawing r:id=\"" + hf_id + "\""), std::string::npos) << sheet;
        }
        // The copy loads, and keeps the header's drawing again.
        kiv::xml_document_t again;
        EXPECT_EQ(load_messages(saved, again).find("refused"), std::string::npos);
        const std::string twice = dir.file("hf_twice.xlsx");
        again.save(twice.c_str(), kiv::file_format_enum::xlsx);
        EXPECT_EQ(entry_of(read_package(twice), hf_entry), drawing("rId1", 5));
    }
}

// Text of `ascii` in UTF-16, little-endian, after its byte-order mark.
std::string ut_utf16(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (const char c : ascii) out += std::string(1, c) + '\0';
    return out;
}

// What names a part is read once, by the entry's root element in whatever
// encoding and by its content type: a workbook in UTF-16 under a root
// relationship without Type is refused for its encoding, as under its own
// type; a workbook declared twice is one declared workbook; a cut
// relationship file types the relationships it holds before it looks for
// what the cut lost, so its shared strings are read by the relationship
// that names them.
TEST(UntypedRelationships, EachEntryIsTakenForWhatItsRootElementAndContentTypeSay) {
    temp_dir_t dir;
    const std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" + std::string(ns_main) +
                            "\"><si><t>hello</t></si></sst>";
    const entry_list with_strings = minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/sharedStrings.xml", sst_ct}})},
        {"xl/worksheets/sheet1.xml", sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData>")},
        {"xl/_rels/workbook.xml.rels", rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
                                             rel("rId2", R("sharedStrings"), "sharedStrings.xml")})},
        {"xl/sharedStrings.xml", sst},
    });
    const auto with = [](entry_list entries, const std::string& name, const std::string& data) {
        for (auto& [entry, text] : entries)
            if (entry == name) text = data;
        return entries;
    };
    const std::string workbook_type = CT("sheet.main+xml");
    struct case_t {
        const char* what;
        entry_list entries;
        std::string message;  // a part of the load's message (of its refusal, when refused)
        bool loads;
    };
    const case_t cases[] = {
        {"a workbook in UTF-16 under a relationship without Type",
         with(with(with_strings, "_rels/.rels", rels({"<Relationship Id=\"rId1\" Target=\"xl/workbook.xml\"/>"})),
              "xl/workbook.xml", ut_utf16(workbook_xml({{"Sheet1", "rId1"}}))),
         "The part xl/workbook.xml is encoded in UTF-16 (little-endian), which the library does not read: it reads "
         "XML parts in UTF-8 only.",
         false},
        {"a workbook declared twice, under a type the library does not read",
         with(with(with_strings, "_rels/.rels", rels({rel("rId1", "abc", "xl/workbook.xml")})), "[Content_Types].xml",
              content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                            {{"/xl/workbook.xml", workbook_type},
                             {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                             {"/xl/sharedStrings.xml", sst_ct},
                             {"/xl/workbook.xml", workbook_type}})),
         "The relationship rId1 of _rels/.rels has the type abc, which names no part the library reads; its part "
         "xl/workbook.xml is declared as a workbook and is read as the workbook.",
         true},
        {"a cut workbook relationship file whose shared strings have no Type",
         with(with_strings, "xl/_rels/workbook.xml.rels",
              rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
                    "<Relationship Id=\"rId2\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Ty"})),
         "The relationship file xl/_rels/workbook.xml.rels holds a relationship without Type (Id rId2, Target "
         "sharedStrings.xml); it is read as a relationship of the type " + R("sharedStrings") + ".",
         true},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("named.xlsx");
        write_package(path, c.entries);
        kiv::add_msg("");
        kiv_document* doc = load_document(path.c_str());
        const std::string message = run_msg();
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(doc != nullptr, c.loads) << message;
        // Nothing says the cut lost a part a relationship it holds names.
        EXPECT_EQ(message.find("ends before it names"), std::string::npos) << message;
        if (!doc) continue;
        EXPECT_STREQ(ws_get_text(wb_get_sheet(doc_get_workbook(doc), 0), 1, 1), "hello");
        doc_release(doc);
    }
}

}  // namespace
