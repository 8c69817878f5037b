// Packages with a fault in one part or one relationship: a part cut in the
// middle keeps what was read before the fault; a relationship listed twice,
// or without Id or Type, is read once, as what it leads to; a part named
// twice is one part; a target above
// the package root names the part at the root. Each loads with a message, and the
// saved copy loads again and reads in python3-openpyxl.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/document/concrete_resolver/excel_resolver.h"
#include "dovan/document/document.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

// Saves the document, loads the copy again, and answers what python3-openpyxl
// prints of its cells and comments ("Sheet!A1=value", "Sheet!A1#comment").
// With view false only the copy's load is checked.
std::string pf_save_and_view(kiv::xml_document_t& doc, const temp_dir_t& dir, const std::string& name,
                             bool view = true) {
    const std::string out = dir.file(name);
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    kiv::xml_document_t again;
    EXPECT_EQ(load_messages(out, again).find("refused"), std::string::npos);
    if (!view || !have_openpyxl()) return "<no openpyxl>";
    const auto [status, text] = run_python(dir.file("pf_view.py"),
                                           "import openpyxl, sys\n"
                                           "wb = openpyxl.load_workbook(sys.argv[1])\n"
                                           "for ws in wb.worksheets:\n"
                                           "    for row in ws.iter_rows():\n"
                                           "        for c in row:\n"
                                           "            if c.value is not None: print(ws.title + '!' + c.coordinate + "
                                           "'=' + str(c.value))\n"
                                           "            if c.comment: print(ws.title + '!' + c.coordinate + '#' + "
                                           "c.comment.text)\n",
                                           out);
    EXPECT_EQ(status, 0) << text;
    return text;
}

std::string pf_comments(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string out = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><comments xmlns=\"") +
                      ns_main + "\"><authors><author>Ann</author></authors><commentList>";
    for (const auto& [ref, text] : items)
        out += "<comment ref=\"" + ref + "\" authorId=\"0\"><text><r><t>" + text + "</t></r></text></comment>";
    return out + "</commentList></comments>";
}

// Two sheets, numbers 1 to 4 in A1:A4 of the second, two comments on the first.
entry_list pf_two_sheets() {
    std::string rows;
    for (int r = 1; r <= 4; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r) +
                "</v></c></row>";
    return minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/worksheets/sheet2.xml", CT("worksheet+xml")},
                        {"/xl/comments1.xml", CT("comments+xml")},
                        {"/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"}})},
        {"_rels/.rels",
         rels({rel("rId1", R("officeDocument"), "xl/workbook.xml"),
               rel("rId2", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties",
                   "docProps/app.xml")})},
        {"docProps/app.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Properties "
         "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\"><Application>Tool"
         "</Application><Company>Firm</Company></Properties>"},
        {"xl/workbook.xml", workbook_xml({{"First", "rId1"}, {"Second", "rId2"}})},
        {"xl/_rels/workbook.xml.rels",
         rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"), rel("rId2", R("worksheet"), "worksheets/sheet2.xml")})},
        {"xl/worksheets/sheet1.xml", sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData>")},
        {"xl/worksheets/_rels/sheet1.xml.rels", rels({rel("rId1", R("comments"), "../comments1.xml")})},
        {"xl/comments1.xml", pf_comments({{"A1", "first note"}, {"B2", "second note"}})},
        {"xl/worksheets/sheet2.xml", sheet_xml("<sheetData>" + rows + "</sheetData>")},
    });
}

// The entries with one of them cut just before the first place `at` is found.
entry_list pf_cut(entry_list entries, const std::string& name, const std::string& at) {
    for (auto& [entry, data] : entries)
        if (entry == name) {
            const size_t place = data.find(at);
            EXPECT_NE(place, std::string::npos) << at;
            data.resize(place);
        }
    return entries;
}

bool pf_has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every internal relationship of the package names an entry it has, and every
// relationship id a part's text holds (r:id, r:embed, r:link, r:pict) is one
// of its relationships; empty when so, else what is wrong.
std::string pf_dangling(const entry_list& entries) {
    std::string wrong;
    auto attribute_values = [](const std::string& text, const std::string& name) {
        std::vector<std::string> values;
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
            const size_t start = at + name.size();
            values.push_back(text.substr(start, text.find('"', start) - start));
        }
        return values;
    };
    for (const auto& [name, data] : entries) {
        if (name.ends_with(".rels") || name == "[Content_Types].xml") continue;
        const size_t slash = name.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
        const std::string rels_name = dir + "_rels/" + name.substr(dir.size()) + ".rels";
        const std::string rels_text = has_entry(entries, rels_name) ? entry_of(entries, rels_name) : "";
        std::vector<std::string> ids = attribute_values(rels_text, " Id=\"");
        for (size_t at = rels_text.find("<Relationship "); at != std::string::npos;
             at = rels_text.find("<Relationship ", at + 1)) {
            const std::string item = rels_text.substr(at, rels_text.find('>', at) - at);
            if (pf_has(item, "TargetMode=\"External\"")) continue;
            std::string target = attribute_values(item, " Target=\"").at(0);
            std::string path = target.starts_with('/') ? target.substr(1) : dir + target;
            for (size_t up; (up = path.find("/../")) != std::string::npos;) {
                const size_t before = path.rfind('/', up - 1);
                path.erase(before == std::string::npos ? 0 : before + 1, up + 4 - (before == std::string::npos ? 0 : before + 1));
            }
            if (!has_entry(entries, path)) wrong += rels_name + " names " + path + ", which is missing; ";
        }
        for (const std::string attribute : {" r:id=\"", " r:embed=\"", " r:link=\"", " r:pict=\""})
            for (const std::string& id : attribute_values(data, attribute))
                if (std::find(ids.begin(), ids.end(), id) == ids.end())
                    wrong += name + " holds" + attribute + id + "\", which " + rels_name + " does not have; ";
    }
    return wrong;
}

// The entries with `text` inserted before the first place `at` is found in one of them.
entry_list pf_insert(entry_list entries, const std::string& name, const std::string& at, const std::string& text) {
    for (auto& [entry, data] : entries)
        if (entry == name) {
            const size_t place = data.find(at);
            EXPECT_NE(place, std::string::npos) << at;
            if (place != std::string::npos) data.insert(place, text);
        }
    return entries;
}

// A part cut in the middle keeps what was read before the fault, with a
// message naming it and the line; only a workbook cut so refuses the file.
// A part kept as read that is cut is left out, with a message.
TEST(PartFaults, APartCutInTheMiddleKeepsWhatWasReadBeforeIt) {
    temp_dir_t dir;
    struct pf_case {
        const char* what;
        entry_list entries;
        std::string message;  // a piece of the message
        std::vector<std::string> kept;
        std::vector<std::string> lost;
    };
    const std::vector<pf_case> cases = {
        {"the second sheet, within its third row", pf_cut(pf_two_sheets(), "xl/worksheets/sheet2.xml", "<v>3</v>"),
         "The part xl/worksheets/sheet2.xml is not well-formed XML (XML parsing error(line:1 column:",
         {"Second!A1=1", "Second!A2=2", "First!A1=7", "First!A1#first note"},
         {"Second!A4", "Second!A3"}},
        {"the comments, within the second comment", pf_cut(pf_two_sheets(), "xl/comments1.xml", "second note"),
         "The part xl/comments1.xml is not well-formed XML (XML parsing error(line:1 column:",
         {"First!A1#first note", "Second!A4=4"},
         {"First!B2"}},
        {"the document properties, kept as read", pf_cut(pf_two_sheets(), "docProps/app.xml", "</Company>"),
         "The part docProps/app.xml is not well-formed XML: it ends before its root element Properties closes",
         {"Second!A4=4", "First!A1#first note"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("cut.xlsx");
        write_package(path, c.entries);
        kiv::xml_document_t doc;
        const std::string message = load_messages(path, doc);
        EXPECT_TRUE(pf_has(message, c.message)) << message;
        const std::string view = pf_save_and_view(doc, dir, "cut_saved.xlsx");
        if (view == "<no openpyxl>") continue;
        for (const auto& line : c.kept) EXPECT_TRUE(pf_has(view, line + "\n")) << line << "\n" << view;
        for (const auto& gone : c.lost) EXPECT_FALSE(pf_has(view, gone)) << gone << "\n" << view;
    }
    // The document properties, cut, are left out with their relationship.
    const std::string path = dir.file("cut.xlsx");
    write_package(path, cases[2].entries);
    kiv::xml_document_t doc;
    load_messages(path, doc);
    const std::string out = dir.file("kept_saved.xlsx");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    EXPECT_FALSE(has_entry(read_package(out), "docProps/app.xml"));
    EXPECT_FALSE(pf_has(entry_of(read_package(out), "_rels/.rels"), "app.xml"));

    // The workbook cannot do without its whole text.
    write_package(path, pf_cut(pf_two_sheets(), "xl/workbook.xml", "<sheet name=\"Second\""));
    kiv::xml_document_t refused;
    EXPECT_TRUE(pf_has(load_messages(path, refused), "refused: XML parsing error")) << load_messages(path, refused);
}

// Every part of a few packages of other programs, cut at a third and at two
// thirds of its length, loads; the copy saved loads again.
TEST(PartFaults, EveryPartCutLoadsAndSaves) {
    temp_dir_t dir;
    for (const char* fixture : {"openpyxl_comments", "openpyxl_tables", "openpyxl_chart_sheet"}) {
        const entry_list sound = read_package(xlsx_fixture(fixture));
        for (const auto& [name, data] : sound) {
            if (name == "xl/workbook.xml" || name == "[Content_Types].xml" || name.ends_with(".rels") ||
                !name.ends_with(".xml"))
                continue;
            for (const size_t length : {data.size() / 3, data.size() * 2 / 3}) {
                SCOPED_TRACE(std::string(fixture) + " " + name + " cut at " + std::to_string(length));
                entry_list entries = sound;
                for (auto& entry : entries)
                    if (entry.first == name) entry.second.resize(length);
                const std::string path = dir.file("cut.xlsx");
                write_package(path, entries);
                kiv::xml_document_t doc;
                const std::string message = load_messages(path, doc);
                ASSERT_FALSE(pf_has(message, "refused")) << message;
                const std::string out = dir.file("cut_saved.xlsx");
                ASSERT_NO_THROW(doc.save(out.c_str(), kiv::file_format_enum::xlsx));
                kiv::xml_document_t again;
                EXPECT_FALSE(pf_has(load_messages(out, again), "refused"));
            }
        }
    }
}

// A workbook's relationship file cut short keeps the relationships before
// the cut: the sheets they name load, and a sheet whose relationship the cut
// lost is left out with a message naming the cut file (nothing says which
// part it was); a workbook left with none of its sheets is refused with that
// reason. The styles the cut lost are found as the content types declare
// them, under an id that no sheet entry names.
TEST(PartFaults, AWorkbookRelationshipFileCutShortKeepsTheSheetsBeforeTheCut) {
    temp_dir_t dir;
    const std::string rels_file = "xl/_rels/workbook.xml.rels";
    std::vector<std::pair<std::string, std::string>> overrides = {{"/xl/workbook.xml", CT("sheet.main+xml")},
                                                                  {"/xl/styles.xml", CT("styles+xml")}};
    entry_list sound;
    std::vector<std::string> items;
    for (int n = 1; n <= 3; ++n) {
        const std::string sheet = "worksheets/sheet" + std::to_string(n) + ".xml";
        overrides.emplace_back("/xl/" + sheet, CT("worksheet+xml"));
        items.push_back(rel("rId" + std::to_string(n), R("worksheet"), sheet));
        sound.emplace_back("xl/" + sheet, sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\"><v>" + std::to_string(n * 11) +
                                                    "</v></c></row></sheetData>"));
    }
    items.push_back(rel("rId4", R("styles"), "styles.xml"));
    sound.emplace_back("[Content_Types].xml", content_types({{"rels", rels_ct}, {"xml", "application/xml"}}, overrides));
    sound.emplace_back("xl/workbook.xml", workbook_xml({{"S1", "rId1"}, {"S2", "rId2"}, {"S3", "rId3"}}));
    sound.emplace_back(rels_file, rels(items));
    sound.emplace_back("xl/styles.xml",
                       "<styleSheet xmlns=\"" + std::string(ns_main) +
                           "\"><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
                           "</cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
                           "borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" "
                           "xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>");
    sound = minimal_package(sound);

    const std::string lost = ", which " + rels_file + " does not hold: the file is cut short, and the relationships "
                             "past the cut are lost";
    const std::string refused = "refused: The workbook xl/workbook.xml lists 3 sheets and none of them can be read; the "
                                "workbook cannot be loaded. The sheet S1 names the relationship rId1" + lost + ".";
    struct cut_case {
        const char* what;
        std::string at;                   // the file ends before this text
        std::vector<std::string> loaded;  // the sheets read, with A1 (empty: refused)
        std::string message;              // a piece of the load's message
    };
    const std::vector<cut_case> cases = {
        {"before any relationship", "<Relationship ", {}, refused},
        {"inside the first sheet's relationship", "Target=\"worksheets/sheet1.xml\"", {}, refused},
        {"after the first sheet's relationship", "<Relationship Id=\"rId2\"", {"S1!A1=11"},
         "The sheet S2 names the relationship rId2" + lost + "; the sheet is left out."},
        {"inside the third sheet's relationship", "Target=\"worksheets/sheet3.xml\"", {"S1!A1=11", "S2!A1=22"},
         "The sheet S3 names the relationship rId3" + lost + "; the sheet is left out."},
        {"before the styles' relationship", "<Relationship Id=\"rId4\"", {"S1!A1=11", "S2!A1=22", "S3!A1=33"},
         "The relationship file " + rels_file + " ends before it names xl/styles.xml, which is read as "
         "WorkbookStylesPart."},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("cut_rels.xlsx");
        write_package(path, pf_cut(sound, rels_file, c.at));
        kiv::xml_document_t doc;
        const std::string message = load_messages(path, doc);
        if (c.loaded.empty()) {
            EXPECT_EQ(message, c.message);
            continue;
        }
        EXPECT_TRUE(pf_has(message, "The part " + rels_file + " is not well-formed XML (")) << message;
        EXPECT_TRUE(pf_has(message, c.message)) << message;
        EXPECT_FALSE(pf_has(message, "is no sheet")) << message;
        ASSERT_EQ(doc.get_workbook()->get_sheets().size(), c.loaded.size());
        const std::string view = pf_save_and_view(doc, dir, "cut_rels_saved.xlsx");
        if (view == "<no openpyxl>") continue;
        std::string expected;
        for (const std::string& line : c.loaded) expected += line + "\n";
        EXPECT_EQ(view, expected);
    }
}

// What a cut workbook relationship file lost is found by the content types
// only where the entry holds a part of that kind: with a sheet declared as
// the styles (or the shared strings, or the theme), nothing is taken for
// them, and every sheet before the cut loads as a sheet.
TEST(PartFaults, ACutRelationshipFileTakesOnlyAPartOfItsKind) {
    temp_dir_t dir;
    const std::string rels_file = "xl/_rels/workbook.xml.rels";
    for (const char* kind : {"styles+xml", "sharedStrings+xml", "theme+xml"}) {
        SCOPED_TRACE(kind);
        const std::string kind_ct =
            std::string(kind) == "theme+xml" ? "application/vnd.openxmlformats-officedocument.theme+xml" : CT(kind);
        entry_list entries = minimal_package({
            {"[Content_Types].xml",
             content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                           {{"/xl/workbook.xml", CT("sheet.main+xml")},
                            {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                            {"/xl/worksheets/sheet2.xml", kind_ct}})},
            {"xl/workbook.xml", workbook_xml({{"S1", "rId1"}, {"S2", "rId2"}})},
            {rels_file, rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
                              rel("rId2", R("worksheet"), "worksheets/sheet2.xml"),
                              rel("rId3", R("styles"), "styles.xml")})},
            {"xl/worksheets/sheet1.xml",
             sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\"><v>11</v></c></row></sheetData>")},
            {"xl/worksheets/sheet2.xml",
             sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\"><v>22</v></c></row></sheetData>")},
        });
        const std::string path = dir.file("cut_kind.xlsx");
        write_package(path, pf_cut(entries, rels_file, "<Relationship Id=\"rId3\""));
        kiv::xml_document_t doc;
        const std::string message = load_messages(path, doc);
        EXPECT_FALSE(pf_has(message, "ends before it names")) << message;
        ASSERT_EQ(doc.get_workbook()->get_sheets().size(), 2u) << message;
        const std::string view = pf_save_and_view(doc, dir, "cut_kind_saved.xlsx");
        if (view != "<no openpyxl>") {
            EXPECT_EQ(view, "S1!A1=11\nS2!A1=22\n");
        }
    }
}

// A relationship target climbing above the package root names the part at
// the root, as a URI reference resolves: the part loads and is saved.
TEST(PartFaults, ATargetAboveTheRootNamesThePartAtTheRoot) {
    temp_dir_t dir;
    const std::string item = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><value>kept</value></root>";
    const std::string data_rel = "http://example.com/relationships/data";
    const std::string path = dir.file("custom.xlsx");
    write_package(path, minimal_package({
                            {"_rels/.rels", rels({rel("rId1", R("officeDocument"), "xl/workbook.xml"),
                                                  rel("rId2", data_rel, "../customXml/item1.xml")})},
                            {"customXml/item1.xml", item},
                        }));
    kiv::xml_document_t doc;
    EXPECT_EQ(load_messages(path, doc), "");
    const std::string out = dir.file("custom_saved.xlsx");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    const entry_list saved = read_package(out);
    EXPECT_EQ(entry_of(saved, "customXml/item1.xml"), item);
    EXPECT_TRUE(pf_has(entry_of(saved, "_rels/.rels"), "Target=\"customXml/item1.xml\""));
    pf_save_and_view(doc, dir, "custom_again.xlsx", false);
}

// Custom XML data named from the package root (above it or not) and from the
// workbook: each item is its own part, saved with its properties, its
// relationships and its content types.
TEST(PartFaults, CustomXmlItemsOfTheRootAndTheWorkbookAreEachSaved) {
    temp_dir_t dir;
    const std::string props_ct = "application/vnd.openxmlformats-officedocument.customXmlProperties+xml";
    entry_list entries = minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/customXml/itemProps1.xml", props_ct},
                        {"/customXml/itemProps2.xml", props_ct},
                        {"/customXml/itemProps3.xml", props_ct}})},
        {"_rels/.rels", rels({rel("rId1", R("officeDocument"), "xl/workbook.xml"),
                              rel("rId2", R("customXml"), "../customXml/item1.xml"),
                              rel("rId3", R("customXml"), "customXml/item2.xml")})},
        {"xl/_rels/workbook.xml.rels", rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
                                             rel("rId2", R("customXml"), "../customXml/item3.xml")})},
    });
    for (const std::string n : {"1", "2", "3"}) {
        entries.emplace_back("customXml/item" + n + ".xml", "<data xmlns=\"urn:item\">item " + n + "</data>");
        entries.emplace_back("customXml/_rels/item" + n + ".xml.rels",
                             rels({rel("rId1", R("customXmlProps"), "itemProps" + n + ".xml")}));
        entries.emplace_back("customXml/itemProps" + n + ".xml",
                             "<ds:datastoreItem ds:itemID=\"{" + n + "}\" xmlns:ds=\"http://schemas.openxmlformats.org/"
                             "officeDocument/2006/customXml\"/>");
    }
    const std::string path = dir.file("items.xlsx");
    write_package(path, entries);
    kiv::xml_document_t doc;
    EXPECT_EQ(load_messages(path, doc), "");
    const std::string out = dir.file("items_saved.xlsx");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    const entry_list saved = read_package(out);
    EXPECT_EQ(pf_dangling(saved), "");
    std::vector<std::string> items, props;
    for (const auto& [name, data] : saved) {
        if (pf_has(data, "urn:item")) items.push_back(data.substr(data.find("item "), 6));
        if (!pf_has(data, "datastoreItem")) continue;
        props.push_back(data.substr(data.find('{'), 3));
        EXPECT_TRUE(pf_has(entry_of(saved, "[Content_Types].xml"), "PartName=\"/" + name + "\" ContentType=\"" + props_ct))
            << name;
    }
    std::sort(items.begin(), items.end());
    std::sort(props.begin(), props.end());
    EXPECT_EQ(items, (std::vector<std::string>{"item 1", "item 2", "item 3"}));
    EXPECT_EQ(props, (std::vector<std::string>{"{1}", "{2}", "{3}"}));
    const std::string root = entry_of(saved, "_rels/.rels");
    size_t root_items = 0;
    for (size_t at = root.find("relationships/customXml\""); at != std::string::npos;
         at = root.find("relationships/customXml\"", at + 1))
        ++root_items;
    EXPECT_EQ(root_items, 2u) << root;
    pf_save_and_view(doc, dir, "items_again.xlsx");
}

// A relationship listed twice is one relationship; one without Id is read
// when nothing names its part by the Id, one without Type as its part's
// content type names it. Every relationship, and every index of a saved part,
// names what the saved package has.
TEST(PartFaults, ARelationshipListedTwiceOrWithoutIdOrTypeIsReadOnce) {
    temp_dir_t dir;
    const std::string path = dir.file("rels.xlsx");
    const std::string out = dir.file("rels_saved.xlsx");
    auto count_of = [](const entry_list& entries, const std::string& folder) {
        size_t count = 0;
        for (const auto& [name, data] : entries) count += name.starts_with(folder) && name.ends_with(".xml");
        return count;
    };

    {
        SCOPED_TRACE("a table relationship listed twice");
        entry_list entries = read_package(xlsx_fixture("openpyxl_tables"));
        for (auto& [name, data] : entries)
            if (name == "xl/worksheets/_rels/sheet2.xml.rels") {
                const size_t at = data.find("<Relationship ");
                const size_t end = data.find("/>", at) + 2;
                data.insert(end, data.substr(at, end - at));
            }
        write_package(path, entries);
        kiv::xml_document_t doc;
        EXPECT_TRUE(pf_has(load_messages(path, doc), "holds a relationship listed before (Id "));
        doc.save(out.c_str(), kiv::file_format_enum::xlsx);
        EXPECT_EQ(count_of(read_package(out), "xl/tables/"), 3u);
        pf_save_and_view(doc, dir, "tables_again.xlsx", false);
    }
    {
        SCOPED_TRACE("a styles relationship without Id");
        const std::string styles =
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"") + ns_main +
            "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts><fills count=\"1\"><fill>"
            "<patternFill patternType=\"none\"/></fill></fills><borders count=\"1\"><border/></borders><cellXfs "
            "count=\"1\"><xf/></cellXfs><dxfs count=\"2\"><dxf><font><b/></font></dxf><dxf><font><i/></font></dxf>"
            "</dxfs></styleSheet>";
        write_package(path, minimal_package({
                                {"[Content_Types].xml",
                                 content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                               {{"/xl/workbook.xml", CT("sheet.main+xml")},
                                                {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                                                {"/xl/styles.xml", CT("styles+xml")}})},
                                {"xl/_rels/workbook.xml.rels",
                                 rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
                                       "<Relationship Id=\"\" Type=\"" + R("styles") + "\" Target=\"styles.xml\"/>"})},
                                {"xl/styles.xml", styles},
                                {"xl/worksheets/sheet1.xml",
                                 sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
                                           "<conditionalFormatting sqref=\"A1\"><cfRule type=\"cellIs\" dxfId=\"1\" "
                                           "priority=\"1\" operator=\"greaterThan\"><formula>0</formula></cfRule>"
                                           "</conditionalFormatting>")},
                            }));
        kiv::xml_document_t doc;
        EXPECT_TRUE(pf_has(load_messages(path, doc), "holds a relationship without Id (Target styles.xml); it is read"));
        doc.save(out.c_str(), kiv::file_format_enum::xlsx);
        const entry_list saved = read_package(out);
        EXPECT_TRUE(pf_has(entry_of(saved, "xl/styles.xml"), "<dxf><font><i val=\"1\"/></font></dxf></dxfs>"))
            << entry_of(saved, "xl/styles.xml");
        EXPECT_TRUE(pf_has(entry_of(saved, "xl/worksheets/sheet1.xml"), "dxfId=\"1\""));
        pf_save_and_view(doc, dir, "styles_again.xlsx");
    }
    {
        SCOPED_TRACE("a chart sheet's drawing relationship without Type");
        entry_list entries = read_package(xlsx_fixture("openpyxl_chart_sheet"));
        for (auto& [name, data] : entries)
            if (name == "xl/chartsheets/_rels/sheet1.xml.rels") {
                const size_t at = data.find("Type=\"");
                data.erase(at + 6, data.find('"', at + 6) - (at + 6));
            }
        write_package(path, entries);
        kiv::xml_document_t doc;
        EXPECT_TRUE(pf_has(load_messages(path, doc), "holds a relationship without Type (Id rId1, Target "
                                               "/xl/drawings/drawing1.xml); it is read as a relationship of the type "
                                               "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                                               "drawing."));
        doc.save(out.c_str(), kiv::file_format_enum::xlsx);
        const entry_list saved = read_package(out);
        EXPECT_TRUE(pf_has(entry_of(saved, "xl/chartsheets/_rels/sheet1.xml.rels"), "relationships/drawing\""));
        EXPECT_EQ(count_of(saved, "xl/drawings/"), 1u);
        EXPECT_EQ(count_of(saved, "xl/charts/"), 1u);
        pf_save_and_view(doc, dir, "chart_again.xlsx");
    }
}

// Each part with a fault leaves one message (its first value and how many
// there were): the load tells every such part, in the order they were read,
// and a file with one part at fault keeps that part's message alone.
TEST(PartFaults, FaultsInSeveralPartsAreAllTold) {
    temp_dir_t dir;
    auto package = [&](const std::vector<std::string>& heights) {
        std::vector<std::pair<std::string, std::string>> sheets, overrides = {{"/xl/workbook.xml", CT("sheet.main+xml")}};
        std::vector<std::string> items;
        entry_list entries;
        for (size_t i = 0; i < heights.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            sheets.emplace_back("S" + n, "rId" + n);
            overrides.emplace_back("/xl/worksheets/sheet" + n + ".xml", CT("worksheet+xml"));
            items.push_back(rel("rId" + n, R("worksheet"), "worksheets/sheet" + n + ".xml"));
            std::string rows;
            for (int r = 1; r <= 2; ++r)
                rows += "<row r=\"" + std::to_string(r) + "\" ht=\"" + heights[i] + "\" customHeight=\"1\"><c r=\"A" +
                        std::to_string(r) + "\"><v>1</v></c></row>";
            entries.emplace_back("xl/worksheets/sheet" + n + ".xml", sheet_xml("<sheetData>" + rows + "</sheetData>"));
        }
        entries.emplace_back("[Content_Types].xml", content_types({{"rels", rels_ct}, {"xml", "application/xml"}}, overrides));
        entries.emplace_back("xl/workbook.xml", workbook_xml(sheets));
        entries.emplace_back("xl/_rels/workbook.xml.rels", rels(items));
        const std::string path = dir.file("faults.xlsx");
        write_package(path, minimal_package(entries));
        kiv::xml_document_t doc;
        return load_messages(path, doc);
    };
    const std::string first = package({"abc", "15"});
    EXPECT_EQ(first, "xl/worksheets/sheet1.xml, element row (row 1): the ht \"abc\" is no number; the row keeps the "
                     "default height. It is the first of 2 values of the part that cannot be read and are left out.");
    const std::string third = package({"15", "15", "x1"});
    EXPECT_TRUE(third.starts_with("xl/worksheets/sheet3.xml, element row (row 1): the ht \"x1\"")) << third;
    EXPECT_EQ(package({"abc", "15", "x1"}), first + " " + third);

    // Many parts at fault: the message stays short and counts the rest.
    const std::string many = package(std::vector<std::string>(40, "abc"));
    EXPECT_LE(many.size(), kiv::message_gathering::limit + 60);
    EXPECT_TRUE(many.starts_with(first + " xl/worksheets/sheet2.xml, ")) << many;
    EXPECT_TRUE(many.ends_with(" more messages are left out.)")) << many;
}

// A part named twice from one part is one part: a part read into the model
// (a table, a drawing, comments) is read once and the second relationship is
// left out with a message (a second drawing of a sheet joins the first); bytes kept as read (an image two pictures show)
// are saved once, under both relationships. A part named from two sheets is
// read for each. Every relationship and id of the saved package names
// something it has.
TEST(PartFaults, APartNamedTwiceIsOnePart) {
    temp_dir_t dir;
    const entry_list fixture = read_package(xlsx_fixture("mix_openpyxl_features"));
    const std::string sheet_rels = "xl/worksheets/_rels/sheet1.xml.rels";
    const std::string end = "</Relationships>";
    const std::string again = "which the relationship ";
    auto count_of = [](const entry_list& entries, const std::string& folder, const std::string& extension) {
        size_t count = 0;
        for (const auto& [name, data] : entries) count += name.starts_with(folder) && name.ends_with(extension);
        return count;
    };
    struct named_twice_t {
        const char* what;
        entry_list entries;
        std::string message;  // a piece of the load's message
        const char* folder;   // where the saved package holds
        const char* extension;
        size_t count;  // so many parts
        bool view = false;
    };
    const std::vector<named_twice_t> cases = {
        {"a table from one sheet",
         pf_insert(pf_insert(fixture, sheet_rels, end, rel("rId9", R("table"), "/xl/tables/table1.xml")),
                   "xl/worksheets/sheet1.xml", "</tableParts>",
                   "<tablePart xmlns:r=\"" + std::string(ns_rel) + "\" r:id=\"rId9\"/>"),
         "The relationship rId9 of " + sheet_rels + " names the part xl/tables/table1.xml, " + again + "rId2",
         "xl/tables/", ".xml", 1, true},
        {"a drawing from one sheet", pf_insert(fixture, sheet_rels, end, rel("rId8", R("drawing"), "/xl/drawings/drawing1.xml")),
         "names the part xl/drawings/drawing1.xml, " + again + "rId1", "xl/drawings/", ".xml", 1},
        {"comments from one sheet", pf_insert(fixture, sheet_rels, end, rel("more", R("comments"), "/xl/comments/comment1.xml")),
         "names the part xl/comments/comment1.xml, " + again + "comments", "xl/comments", ".xml", 2},
        {"a second drawing of one sheet",
         [&] {
             entry_list entries = pf_insert(pf_insert(fixture, sheet_rels, end, rel("rId8", R("drawing"), "/xl/drawings/drawing9.xml")),
                                            "[Content_Types].xml", "</Types>",
                                            "<Override PartName=\"/xl/drawings/drawing9.xml\" ContentType=\"application/"
                                            "vnd.openxmlformats-officedocument.drawing+xml\"/>");
             entries.emplace_back("xl/drawings/drawing9.xml", entry_of(fixture, "xl/drawings/drawing1.xml"));
             entries.emplace_back("xl/drawings/_rels/drawing9.xml.rels",
                                  entry_of(fixture, "xl/drawings/_rels/drawing1.xml.rels"));
             return entries;
         }(),
         // It joins the first, in the one drawing of the saved sheet.
         "", "xl/drawings/", ".xml", 1},
        {"an image shown by two pictures of one drawing",
         [&] {
             entry_list entries = pf_insert(fixture, "xl/drawings/_rels/drawing1.xml.rels", end,
                                            rel("rId3", R("image"), "/xl/media/image1.png"));
             for (auto& [name, data] : entries)
                 if (name == "xl/drawings/drawing1.xml") data.replace(data.find("r:embed=\"rId2\""), 14, "r:embed=\"rId3\"");
             return entries;
         }(),
         "", "xl/media/", ".png", 1},
        {"a drawing from two sheets",
         pf_insert(pf_insert(fixture, "xl/worksheets/_rels/sheet2.xml.rels", end,
                             rel("rIdD", R("drawing"), "/xl/drawings/drawing1.xml")),
                   "xl/worksheets/sheet2.xml", "<legacyDrawing",
                   "<drawing xmlns:r=\"" + std::string(ns_rel) + "\" r:id=\"rIdD\"/>"),
         "", "xl/media/", ".png", 1, true},
    };
    for (const named_twice_t& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("twice.xlsx");
        write_package(path, c.entries);
        kiv::xml_document_t doc;
        const std::string message = load_messages(path, doc);
        EXPECT_TRUE(c.message.empty() ? message.empty() : pf_has(message, c.message)) << message;
        const std::string out = dir.file("twice_saved.xlsx");
        doc.save(out.c_str(), kiv::file_format_enum::xlsx);
        const entry_list saved = read_package(out);
        EXPECT_EQ(count_of(saved, c.folder, c.extension), c.count);
        EXPECT_EQ(pf_dangling(saved), "");
        // python3-openpyxl reads the copies whose parts the model rewrites.
        const std::string view = pf_save_and_view(doc, dir, "twice_again.xlsx", c.view);
        EXPECT_TRUE(view == "<no openpyxl>" || pf_has(view, "Other!A1#A note on the second sheet")) << view;
    }
}

// An element kept as read whose r:id names a part the saved package does not
// have goes, with the list it was alone in (customProperties needs one
// customPr): the id may name another part now. The save says so.
TEST(PartFaults, AKeptElementNamingAPartLeftOutGoes) {
    temp_dir_t dir;
    const std::string path = dir.file("kept_id.xlsx");
    write_package(path, minimal_package({
                            {"xl/worksheets/sheet1.xml",
                             sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
                                       "<customProperties><customPr name=\"kept\" r:id=\"rId2\"/>"
                                       "</customProperties>")},
                            {"xl/worksheets/_rels/sheet1.xml.rels",
                             rels({rel("rId1", R("comments"), "../comments1.xml"),
                                   rel("rId2", R("customProperty"), "../customProperty1.bin")})},
                            {"xl/comments1.xml", pf_comments({{"A1", "note"}})},
                        }));
    kiv::xml_document_t doc;
    EXPECT_TRUE(pf_has(load_messages(path, doc), "customProperty1.bin"));
    const std::string out = dir.file("kept_id_saved.xlsx");
    kiv::runtime_message::get().add_msg("");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    EXPECT_TRUE(pf_has(kiv::runtime_message::get().text(),
                       "The part xl/worksheets/sheet1.xml keeps elements as read that name the relationship rId2, "
                       "which the saved package does not hold; the element that names it is left out."))
        << kiv::runtime_message::get().text();
    const std::string sheet = entry_of(read_package(out), "xl/worksheets/sheet1.xml");
    EXPECT_FALSE(pf_has(sheet, "customP")) << sheet;
    const std::string view = pf_save_and_view(doc, dir, "kept_id_again.xlsx");
    EXPECT_TRUE(view == "<no openpyxl>" || pf_has(view, "Sheet1!A1#note")) << view;
}

}  // namespace
