// Every relationship and every relationship id of a saved package names what
// the package holds: relationships left out at load take what named them out
// of bytes kept as read, relationship files are written after the parts they
// name, and relationship or content-type files cut in the middle keep what
// was read before the cut.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "dovan/parts/relationship_references.h"
#include "package/package_util.h"
#include "package/reference_check.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

const std::string sr_r_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string sr_mc_ns = "http://schemas.openxmlformats.org/markup-compatibility/2006";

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

// The range of one cell.
kiv::range_t xml_test_range(int row, int col) {
    kiv::range_t range;
    range.first.row = range.last.row = row;
    range.first.col = range.last.col = col;
    return range;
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
        // A Choice left without elements goes, and its AlternateContent left
        // without a Choice; the root stays.
        {"<w " + r + " xmlns:mc=\"" + sr_mc_ns + "\"><mc:AlternateContent><mc:Choice Requires=\"a14\">"
         "<a r:id=\"rId1\"/></mc:Choice><mc:Fallback><b/></mc:Fallback></mc:AlternateContent><c/></w>",
         "<w " + r + " xmlns:mc=\"" + sr_mc_ns + "\"><c/></w>"},
        {"<mc:AlternateContent " + r + " xmlns:mc=\"" + sr_mc_ns + "\"><mc:Choice Requires=\"a14\">"
         "<a r:id=\"rId1\"/></mc:Choice></mc:AlternateContent>",
         "<mc:AlternateContent " + r + " xmlns:mc=\"" + sr_mc_ns + "\"></mc:AlternateContent>"},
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

// However deep an element lies and however many prefixes the elements
// around it bind, the walk finds what it names: at 1,000 levels (past the
// depth the XML reader takes), each binding a prefix of its own and some
// binding r to another namespace for their subtree, an id named under the
// relationships namespace goes, one named under the other stays.
TEST(SavedReferences, DeepTextIsWalkedWhole) {
    const int depth = 1000;
    std::string open_tags, close_tags;
    for (int level = 0; level < depth; ++level) {
        const std::string n = std::to_string(level);
        const bool other = level % 250 == 100;  // r means another namespace from here...
        const bool back = level % 250 == 200;   // ...until it is bound back
        open_tags += "<e" + n + " xmlns:p" + n + "=\"urn:p" + n + "\"" +
                     (other ? " xmlns:r=\"urn:other\"" : back ? " xmlns:r=\"" + sr_r_ns + "\"" : "") + " p" + n +
                     ":a=\"1\">";
        close_tags = "</e" + n + ">" + close_tags;
    }
    const std::string root = "<w xmlns:r=\"" + sr_r_ns + "\">";
    const std::string named = "<a r:id=\"rId1\"/>";
    EXPECT_EQ(sr_dropped(root + open_tags + named + close_tags + "</w>", {"rId1"}),
              root + open_tags + close_tags + "</w>");
    // At level 999 r was last bound at level 900, to the other namespace.
    std::string other_open;
    for (int level = 0; level < depth; ++level) {
        const std::string n = std::to_string(level);
        other_open += "<e" + n + (level == 900 ? " xmlns:r=\"urn:other\"" : "") + ">";
    }
    std::string plain_close;
    for (int level = depth - 1; level >= 0; --level) plain_close += "</e" + std::to_string(level) + ">";
    EXPECT_EQ(sr_dropped(root + other_open + named + plain_close + "</w>", {"rId1"}), "unchanged");
}

// Texts generated on a fixed seed name, by the walk, the ids a plain walk
// names, looking each prefix up among every binding in force: prefixes from
// a small pool bound again and again (hiding and uncovering one another,
// r among them to other namespaces), prefixes of one element only, and
// prefixes bound nowhere; elements binding none, a few or a hundred, in
// runs of siblings and in chains hundreds deep, so that lookups read the
// bindings waiting as well as the index.
TEST(SavedReferences, GeneratedScopesNameWhatAPlainWalkNames) {
    const std::string spaces[] = {sr_r_ns, "urn:other", "urn:a"};
    const kiv::namespace_binding_t outer[] = {{"r", sr_r_ns}, {"q", "urn:other"}};
    std::mt19937 random(20261218);
    const auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string text;
        std::string expected;
        std::vector<std::pair<std::string, std::string>> bound(std::begin(outer), std::end(outer));
        size_t unique = 0;
        const auto prefix = [&]() -> std::string {
            switch (pick(4)) {
                case 0: return "r";
                case 1: return "p" + std::to_string(pick(6));
                case 2: return "u" + std::to_string(unique > 0 ? unique - 1 - pick(std::min<size_t>(unique, 3)) : 0);
                default: return "n" + std::to_string(pick(3));  // often bound nowhere
            }
        };
        // One element and what it holds; the reference looks each prefix up
        // among the bindings in force, innermost first.
        std::function<void(int, int)> element = [&](int depth, int chain) {
            const size_t mark = bound.size();
            std::string tag = "<e";
            // A chain binds prefixes of its own, and now and then one of the
            // pool, and looks up what was bound far out.
            const size_t bindings = chain > 0 ? 1 : pick(12) == 0 ? 60 + pick(60) : pick(4);
            for (size_t i = 0; i < bindings; ++i) {
                const std::string p =
                    chain > 0 ? (pick(40) == 0 ? prefix() : "u" + std::to_string(unique++))
                              : pick(3) == 0 ? "u" + std::to_string(unique++) : prefix();
                const std::string& space = spaces[pick(3)];
                tag += " xmlns:" + p + "=\"" + space + "\"";
                bound.emplace_back(p, space);
            }
            const size_t attributes = chain > 0 ? 1 + pick(2) : pick(4);
            for (size_t i = 0; i < attributes; ++i) {
                const std::string p = chain > 0 && pick(4) != 0 ? (pick(2) ? "r" : "q") : prefix();
                const std::string id = "rId" + std::to_string(pick(1000));
                tag += " " + p + ":a" + std::to_string(i) + "=\"" + id + "\"";
                for (auto b = bound.rbegin(); b != bound.rend(); ++b)
                    if (b->first == p) {
                        if (b->second == sr_r_ns) expected += (expected.empty() ? "" : " ") + id;
                        break;
                    }
            }
            text += tag + ">";
            if (chain > 0) {
                element(depth + 1, chain - 1);
            } else if (depth < 4) {
                for (size_t children = pick(depth < 2 ? 6 : 3); children > 0; --children)
                    element(depth + 1, depth < 2 && pick(8) == 0 ? 100 + static_cast<int>(pick(300)) : 0);
            }
            text += "</e>";
            bound.resize(mark);
        };
        for (int top = 0; top < 4; ++top) element(0, 0);
        std::string ids;
        kiv::for_each_relationship_reference(text, outer, [&ids](std::string_view id) {
            ids += (ids.empty() ? "" : " ") + std::string(id);
        });
        ASSERT_EQ(ids, expected);
    }
}

// The attributes of one element (a note's box) told on generated scopes of
// a few and of many bindings, prefixes bound again (the innermost wins),
// against a plain look-up: r:id, o:relid and any prefix bound to a
// relationships namespace name a relationship, xmlns and unbound ones not.
TEST(SavedReferences, AnElementsAttributesAreToldUnderItsBindings) {
    const std::string strict = "http://purl.oclc.org/ooxml/officeDocument/relationships";
    const std::string office = "urn:schemas-microsoft-com:office:office";
    const std::string spaces[] = {sr_r_ns, strict, office, "urn:other"};
    std::mt19937 random(181226);
    const auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> texts;  // the views below point into these
        texts.reserve(400);
        std::vector<kiv::namespace_binding_t> scope;
        for (size_t n = pick(4) == 0 ? 17 + pick(60) : pick(17); n > 0; --n) {
            texts.push_back("p" + std::to_string(pick(12)));
            scope.emplace_back(texts.back(), spaces[pick(4)]);
        }
        const kiv::relationship_attributes_t told(scope);
        for (int i = 0; i < 40; ++i) {
            const std::string name = pick(8) == 0   ? "xmlns:p1"
                                     : pick(8) == 0 ? "plain"
                                                    : "p" + std::to_string(pick(14)) + (pick(3) ? ":relid" : ":id");
            bool expected = false;
            if (const size_t colon = name.find(':'); colon != std::string::npos && name.substr(0, colon) != "xmlns")
                for (auto b = scope.rbegin(); b != scope.rend(); ++b)
                    if (b->first == name.substr(0, colon)) {
                        expected = b->second == sr_r_ns || b->second == strict ||
                                   (b->second == office && name.ends_with(":relid"));
                        break;
                    }
            ASSERT_EQ(told.names_relationship(name), expected) << name << " round " << round;
        }
    }
}

// Elements a part keeps as read among those it writes: one that names a gone
// relationship goes whole, and so does a list (no attribute but namespace
// declarations) left without elements; prefixes the text does not bind
// itself are bound as where it is written. The ids it names, in order.
TEST(SavedReferences, KeptElementsLoseWhatNamesAGoneRelationship) {
    const kiv::namespace_binding_t sheet_root[] = {{"r", sr_r_ns}, {"mc", sr_mc_ns}};
    const std::string x14 = " xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"";
    struct case_t {
        std::string text;
        std::string expected;  // "unchanged" when nothing goes
        std::string ids;       // the ids named, in order
    };
    const std::vector<case_t> cases = {
        {"<customProperties><customPr name=\"a\" r:id=\"rId1\"/></customProperties>", "", "rId1"},
        {"<customProperties><customPr name=\"a\" r:id=\"rId1\"/><customPr name=\"b\" r:id=\"rId2\"/>"
         "</customProperties>",
         "<customProperties><customPr name=\"b\" r:id=\"rId2\"/></customProperties>", "rId1 rId2"},
        // What must hold an element goes with the last one it held, up to
        // the first element that still holds something: a list of controls
        // or objects, a Choice (though it has attributes), an
        // AlternateContent left without a Choice (its Fallback with it).
        {"<mc:AlternateContent><mc:Choice Requires=\"x14\"><controls><mc:AlternateContent><mc:Choice "
         "Requires=\"x14\"><control shapeId=\"1\" r:id=\"rId1\"><controlPr/></control></mc:Choice>"
         "</mc:AlternateContent></controls></mc:Choice></mc:AlternateContent>",
         "", "rId1"},
        {"<oleObjects><mc:AlternateContent xmlns:mc=\"" + sr_mc_ns + "\"><mc:Choice Requires=\"x14\">"
         "<oleObject progId=\"P\" shapeId=\"2\" r:id=\"rId1\"/></mc:Choice><mc:Fallback>"
         "<oleObject progId=\"P\" shapeId=\"2\" r:id=\"rId2\"/></mc:Fallback></mc:AlternateContent></oleObjects><x/>",
         "<x/>", "rId1 rId2"},
        {"<controls><control shapeId=\"1\" r:id=\"rId2\"/><mc:AlternateContent><mc:Choice Requires=\"x14\">"
         "<control shapeId=\"2\" r:id=\"rId1\"/></mc:Choice></mc:AlternateContent></controls>",
         "<controls><control shapeId=\"1\" r:id=\"rId2\"/></controls>", "rId2 rId1"},
        // A Choice that keeps an element keeps its AlternateContent; one of
        // two Choices going leaves the other; a prefix bound elsewhere is no
        // markup-compatibility element.
        {"<mc:AlternateContent><mc:Choice Requires=\"x14\"><a r:id=\"rId1\"/><b/></mc:Choice></mc:AlternateContent>",
         "<mc:AlternateContent><mc:Choice Requires=\"x14\"><b/></mc:Choice></mc:AlternateContent>", "rId1"},
        {"<mc:AlternateContent><mc:Choice Requires=\"x15\"><a r:id=\"rId1\"/></mc:Choice><mc:Choice "
         "Requires=\"x14\"><b/></mc:Choice></mc:AlternateContent>",
         "<mc:AlternateContent><mc:Choice Requires=\"x14\"><b/></mc:Choice></mc:AlternateContent>", "rId1"},
        {"<v xmlns:mc=\"urn:other\" k=\"1\"><mc:Choice Requires=\"x\"><a r:id=\"rId1\"/></mc:Choice></v>",
         "<v xmlns:mc=\"urn:other\" k=\"1\"><mc:Choice Requires=\"x\"></mc:Choice></v>", "rId1"},
        // A view keeps its attributes and everything but the page setup.
        {"<customSheetViews><customSheetView guid=\"g\"><pageMargins left=\"1\"/><pageSetup r:id=\"rId1\"/>"
         "</customSheetView></customSheetViews>",
         "<customSheetViews><customSheetView guid=\"g\"><pageMargins left=\"1\"/></customSheetView></customSheetViews>",
         "rId1"},
        // An extension must hold an element too.
        {"<extLst><ext uri=\"u\"" + x14 + "><x14:slicerList><x14:slicer r:id=\"rId1\"/></x14:slicerList></ext></extLst>",
         "", "rId1"},
        {"<extLst><ext uri=\"u\"" + x14 + "><x14:slicerList><x14:slicer r:id=\"rId1\"/></x14:slicerList></ext>"
         "<ext uri=\"w\"><y/></ext></extLst>",
         "<extLst><ext uri=\"w\"><y/></ext></extLst>", "rId1"},
        // A list with text, a prefix bound to another namespace, and ids kept.
        {"<a><b r:id=\"rId1\"/>text</a><c/>", "<a>text</a><c/>", "rId1"},
        {"<a xmlns:r=\"urn:other\"><b r:id=\"rId1\"/></a>", "unchanged", ""},
        {"<a><b r:id=\"rId2\"/><v:x xmlns:v=\"urn:schemas-microsoft-com:vml\" "
         "xmlns:o=\"urn:schemas-microsoft-com:office:office\"><v:fill o:relid=\"rId3\"/></v:x></a>",
         "unchanged", "rId2 rId3"},
        {"<a><b r:id=\"rId1\"/>", "unchanged", "rId1"},
    };
    for (const case_t& c : cases) {
        const std::optional<std::string> out = kiv::drop_kept_relationship_references(
            c.text, sheet_root, [](std::string_view id) { return id == "rId1"; });
        EXPECT_EQ(out ? *out : "unchanged", c.expected) << c.text;
        std::string ids;
        kiv::for_each_relationship_reference(c.text, sheet_root, [&ids](std::string_view id) {
            ids += (ids.empty() ? "" : " ") + std::string(id);
        });
        EXPECT_EQ(ids, c.ids) << c.text;
    }
}

// The check itself: a copy whose ids name other targets than the same
// elements named when read, and one whose id names no relationship, fail it;
// the copy as read passes.
TEST(SavedReferences, TheCheckFindsIdsNamingOtherTargetsOrNothing) {
    temp_dir_t dir;
    const std::string original = xlsx_fixture("hand_custom_view_printer");
    const entry_list read = read_package(original);
    const std::string rels_entry = "xl/worksheets/_rels/sheet1.xml.rels";
    entry_list swapped = read, dangling = read;
    for (auto& [name, data] : swapped)
        if (name == rels_entry) {
            const size_t first = data.find("printerSettings2.bin"), second = data.find("printerSettings1.bin");
            data.replace(first, 20, "printerSettings1.bin");
            data.replace(second, 20, "printerSettings2.bin");
        }
    for (auto& [name, data] : dangling)
        if (name == rels_entry) data.replace(data.find("Id=\"rId1\""), 9, "Id=\"rId7\"");
    const std::string as_read = dir.file("as_read.xlsx"), other = dir.file("swapped.xlsx"),
                      nothing = dir.file("dangling.xlsx");
    write_package(as_read, read);
    write_package(other, swapped);
    write_package(nothing, dangling);
    std::string counts;
    const std::vector<std::string> lines =
        sr_check(dir, {as_read + "::" + original, other + "::" + original, nothing + "::" + original}, &counts);
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "as_read.xlsx refs ok");
    EXPECT_TRUE(lines[1].starts_with("swapped.xlsx faults: /officeDocument/worksheet[Plan] "
                                     "/customSheetViews/customSheetView/pageSetup id names printerSettings bytes "))
        << lines[1];
    EXPECT_NE(lines[1].find("/officeDocument/worksheet[Plan] /pageSetup id names printerSettings bytes "),
              std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[2], "dangling.xlsx faults: xl/worksheets/sheet1.xml /customSheetViews/customSheetView/pageSetup id=rId1");
    EXPECT_EQ(counts, "files 3 ids 9");
}

// The ids that elements kept as read name keep their relationships and
// targets, and the relationships the model makes are numbered around them:
// a note's picture fill (flId1 of the VML drawing), a consolidation's
// sources in other workbooks (rId1 and rId2, beside the sheet's printer
// settings, rId3) and a custom view's own printer settings (rId1, beside
// the sheet's rId2). Edits on a fixed seed (rows and columns inserted and
// deleted, comments added and removed, external links, tables and
// pictures added) leave them so in every copy, saved once and again.
TEST(SavedReferences, KeptIdsKeepTheirTargetsThroughEdits) {
    temp_dir_t dir;
    const std::string png = data_path("images/real.png");
    struct case_t {
        std::string fixture;
        std::string entry;                  // the part holding the kept ids
        std::vector<std::string> snippets;  // as read, in the copy of the file as read
    };
    const std::vector<case_t> cases = {
        {"hand_note_picture_fill", "xl/drawings/vmldrawing1.vml",
         {"<v:fill o:relid=\"flId1\" o:title=\"real\" recolor=\"t\" rotate=\"t\" type=\"frame\"/>"}},
        {"hand_consolidate_external", "xl/worksheets/sheet1.xml",
         {"<dataRef ref=\"A1:B3\" sheet=\"East\" r:id=\"rId1\"/>", "<dataRef ref=\"A1:B3\" sheet=\"West\" r:id=\"rId2\"/>"}},
        {"hand_custom_view_printer", "xl/worksheets/sheet1.xml",
         {"<pageSetup paperSize=\"1\" orientation=\"portrait\" r:id=\"rId1\"/>"}},
    };
    std::mt19937 random(83);
    std::vector<std::string> checked;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string original = xlsx_fixture(c.fixture);
        for (int round = 0; round < 4; ++round) {
            kiv::xml_document_t doc;
            doc.load(original.c_str(), false);
            kiv::worktable_t& table = *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
            // The first round saves the file as read; the others edit it.
            for (int edit = 0; round > 0 && edit < 6; ++edit) {
                const int at = 1 + static_cast<int>(random() % 4);
                switch (random() % 6) {
                    case 0: table.insert_row(1, kiv::max_cols, at, 1); break;
                    case 1: table.insert_col(1, kiv::max_rows, at, 2); break;
                    case 2: table.get_comments().add(at + 4, at, "edit", "Ed"); break;
                    case 3: table.get_comments().erase(1, 1); break;
                    case 4:
                        table.get_hyperlink_manager().add(xml_test_range(at + 6, 1),
                                                          "https://example.com/edit/" + std::to_string(at));
                        break;
                    default:
                        table.add_image_with_one_cell(png, at + 10, 2, 0, 0, 1.0, 0, 0, nullptr);
                        break;
                }
            }
            const std::string name = c.fixture + "_" + std::to_string(round);
            const std::string saved = dir.file(name + ".xlsx");
            const std::string again = dir.file(name + "_again.xlsx");
            doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
            doc.save(again.c_str(), kiv::file_format_enum::xlsx);
            EXPECT_EQ(read_package(saved), read_package(again)) << name;
            if (round == 0) {
                const std::string held = entry_of(read_package(saved), c.entry);
                for (const std::string& snippet : c.snippets) EXPECT_NE(held.find(snippet), std::string::npos) << held;
            }
            checked.push_back(saved + (round == 0 ? "::" : ":~") + original);
        }
    }
    const std::vector<std::string> lines = sr_check(dir, checked);
    ASSERT_EQ(lines.size(), checked.size());
    for (const std::string& line : lines) EXPECT_TRUE(line.ends_with(" refs ok")) << line;
}

// A sheet's relationship file cut inside its first relationship loses both
// printer settings: the custom view's page setup, kept as read, goes with the
// id it names, and the sheet's page setup loses its id; the save says so.
TEST(SavedReferences, CutSheetRelationshipsLeaveTheCustomViewsSettingsOut) {
    temp_dir_t dir;
    entry_list entries = read_package(xlsx_fixture("hand_custom_view_printer"));
    for (auto& [name, data] : entries)
        if (name == "xl/worksheets/_rels/sheet1.xml.rels") data.resize(data.find("<Relationship ") + 30);
    const std::string path = dir.file("cut.xlsx");
    write_package(path, entries);
    kiv::xml_document_t doc;
    doc.load(path.c_str(), false);
    const std::string saved = dir.file("cut_saved.xlsx");
    kiv::runtime_message::get().add_msg("");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    EXPECT_EQ(kiv::runtime_message::get().text(),
              "The part xl/worksheets/sheet1.xml keeps elements as read that name the relationship rId1, which the "
              "saved package does not hold; the element that names it is left out.");
    const std::string sheet = entry_of(read_package(saved), "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<customSheetView guid=\"{2B7C9D1E-3F40-4A5B-8C6D-7E8F9A0B1C2D}\" fitToPage=\"1\" "
                         "topLeftCell=\"A1\"><selection activeCell=\"B2\" sqref=\"B2\"/><pageMargins "),
              std::string::npos)
        << sheet;
    EXPECT_EQ(sheet.find("r:id"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<oddHeader>&amp;CPortrait plan</oddHeader>"), std::string::npos) << sheet;
    EXPECT_EQ(sr_check(dir, {saved + "::" + path}), (std::vector<std::string>{"cut_saved.xlsx refs ok"}));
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
