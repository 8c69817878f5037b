// Hyperlinks, page setup and ignored errors of a loaded sheet: saved back as
// the file had them (checked in the saved XML and, where it reads them, by
// python3-openpyxl), and the ignored errors' ranges after row and column edits.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "part_test_util.h"

namespace {

using attribute_map = std::map<std::string, std::string>;

// Serves twice: as the xmlns:r value on the elements the tests inject, which therefore bring their
// own prefix declaration, and as the stem of relationship types, to which "/hyperlink" or
// "/printerSettings" is appended.
constexpr std::string_view rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A fixture (openpyxl_sheet_parts unless named) with the first sheet's text
// from `from` (inclusive) to `to` (exclusive) replaced by `middle`, and
// `extra` entries added.
std::string sheet_parts_with(const std::string& name, std::string_view from, std::string_view to,
                             const std::string& middle,
                             std::vector<std::pair<std::string, std::string>> extra = {},
                             const std::string& fixture = "openpyxl_sheet_parts") {
    const std::string original = xml_test::fixture(fixture);
    std::string sheet = xml_test::zip_entry(original, "xl/worksheets/sheet1.xml");
    // The search for `to` starts at `a`, so an earlier occurrence of it does not count. When
    // `from` and `to` are the same text, b equals a, the replaced length is 0 and `middle` is
    // purely inserted in front of it; the ignored errors test relies on this.
    const size_t a = sheet.find(from);
    const size_t b = sheet.find(to, a);
    // These are EXPECT and not ASSERT because a fatal assertion can only be used in a function
    // returning void. With `from` not found the replace below then throws std::out_of_range, which
    // also fails the test.
    EXPECT_NE(a, std::string::npos);
    EXPECT_NE(b, std::string::npos);
    sheet.replace(a, b - a, middle);
    // `extra` is taken by value, so adding the edited sheet here leaves the caller's list as it
    // was.
    extra.emplace_back("xl/worksheets/sheet1.xml", sheet);
    const std::string path = xml_test::temp_path(name);
    xml_test::copy_zip_replacing(original, path, extra);
    return path;
}

std::string load_and_save(const std::string& path, const std::string& saved_name) {
    kiv::xml_document_t doc;
    doc.load(path.c_str(), false);
    const std::string saved = xml_test::temp_path(saved_name);
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    return saved;
}

// The first sheet's relationships of a package: id -> (target, target mode).
std::map<std::string, std::pair<std::string, std::string>> first_sheet_rels(const std::string& package) {
    std::map<std::string, std::pair<std::string, std::string>> rels;
    for (const auto& r :
         xml_test::parse_tree(xml_test::zip_entry(package, "xl/worksheets/_rels/sheet1.xml.rels")).children) {
        // TargetMode is optional in a relationship. An absent one is stored as an empty string, so
        // a comparison with "External" fails for it instead of throwing, while a missing Id or
        // Target does throw through at().
        const auto mode = r.attributes.find("TargetMode");
        rels[r.attributes.at("Id")] = {r.attributes.at("Target"), mode == r.attributes.end() ? "" : mode->second};
    }
    return rels;
}

// The first sheet's element of the name in a saved package; empty when none.
xml_test::element_t first_sheet_element(const std::string& package, std::string_view name) {
    for (const auto& child : xml_test::parse_tree(xml_test::zip_entry(package, "xl/worksheets/sheet1.xml")).children)
        if (child.name == name) return child;
    // The default element has an empty name, and that is what a caller has to test to tell "no
    // such element" from an element that is there without attributes or children.
    return {};
}

TEST(SheetLinkFiles, HyperlinksComeBackWithTargetLocationDisplayAndTooltipAsRead) {
    if (!xml_test::loads_xlsx_packages()) GTEST_SKIP() << "this build does not load xlsx packages";
    const std::string r = std::string(rel_ns);
    std::string rels = xml_test::zip_entry(xml_test::fixture("openpyxl_sheet_parts"),
                                           "xl/worksheets/_rels/sheet1.xml.rels");
    // rId2 goes in just before the closing tag, behind what the fixture already lists. rId1, which
    // the first link below uses, is not added here and so has to come from the fixture's own
    // relationships.
    rels.insert(rels.rfind("</Relationships>"), "<Relationship Id=\"rId2\" Type=\"" + r +
                                                    "/hyperlink\" Target=\"other.xlsx\" TargetMode=\"External\"/>");
    // The four links cover the combinations that matter: a relationship with a location, display
    // and tooltip; a location and display without a relationship; a relationship with a location
    // only; and a bare ref. Whatever the fixture has between its hyperlinks and its printOptions
    // is replaced with them.
    const std::string path = sheet_parts_with(
        "links.xlsx", "<hyperlinks>", "<printOptions",
        "<hyperlinks xmlns:r=\"" + r + "\">"
        "<hyperlink ref=\"D1\" r:id=\"rId1\" location=\"frag\" display=\"page\" tooltip=\"an external link\"/>"
        "<hyperlink ref=\"D2\" location=\"'Split view'!B3\" display=\"to B3\"/>"
        "<hyperlink ref=\"D3\" r:id=\"rId2\" location=\"Sheet1!A1\"/>"
        "<hyperlink ref=\"A4\"/></hyperlinks>",
        {{"xl/worksheets/_rels/sheet1.xml.rels", rels}});
    const std::string saved = load_and_save(path, "links_saved.xlsx");

    const auto links = first_sheet_element(saved, "hyperlinks").children;
    ASSERT_EQ(links.size(), 4u);
    const auto saved_rels = first_sheet_rels(saved);
    // The r:id values are numbered afresh: each names its target.
    std::vector<attribute_map> seen;
    // Each link is copied on purpose: `links` is const, and the copy's r:id is overwritten with
    // the target it leads to.
    for (auto link : links) {
        if (link.attributes.count("r:id")) {
            const auto rel = saved_rels.find(link.attributes.at("r:id"));
            // Has to stop the test here, since the next lines dereference `rel`.
            ASSERT_NE(rel, saved_rels.end()) << link.attributes.at("r:id");
            EXPECT_EQ(rel->second.second, "External");
            link.attributes["r:id"] = rel->second.first;
        }
        seen.push_back(link.attributes);
    }
    // Whole attribute maps are compared, in document order, so an attribute added by the writer,
    // such as an empty display on A4, fails just as a lost one does.
    EXPECT_EQ(seen, (std::vector<attribute_map>{
                        {{"ref", "D1"},
                         {"r:id", "https://example.com/kiv?a=1&b=2"},
                         {"location", "frag"},
                         {"display", "page"},
                         {"tooltip", "an external link"}},
                        {{"ref", "D2"}, {"location", "'Split view'!B3"}, {"display", "to B3"}},
                        {{"ref", "D3"}, {"r:id", "other.xlsx"}, {"location", "Sheet1!A1"}},
                        {{"ref", "A4"}},
                    }));

    // Comes after the checks on the saved XML, so without openpyxl only the second opinion is
    // lost. A failure recorded above still makes the test fail, since a skip does not hide it.
    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const auto [status, output] = xml_test::run_python(
        "import openpyxl\nws = openpyxl.load_workbook('" + saved + "').worksheets[0]\n"
        "for ref in ('D1', 'D2', 'D3', 'A4'):\n"
        "    h = ws[ref].hyperlink\n"
        "    print(ref, h.target, h.location, h.display, h.tooltip)\n");
    ASSERT_EQ(status, 0) << output;
    // None stands for an attribute the link does not have: D2 has no target because it was saved
    // without r:id, and A4 has nothing but its ref.
    EXPECT_EQ(output,
              "D1 https://example.com/kiv?a=1&b=2 frag page an external link\n"
              "D2 None 'Split view'!B3 to B3 None\n"
              "D3 other.xlsx Sheet1!A1 None None\n"
              "A4 None None None None\n");
}

// A hyperlink whose r:id names no relationship of the sheet: the sheet loads,
// the link keeps its location, display and tooltip, a message names its cell,
// and it is saved without r:id.
TEST(SheetLinkFiles, HyperlinkWithoutItsRelationshipLoadsAndIsSavedWithoutTarget) {
    if (!xml_test::loads_xlsx_packages()) GTEST_SKIP() << "this build does not load xlsx packages";
    // No relationships entry is passed, so the fixture's own stays in place and neither rId42 nor
    // rId43 is added to it. D1 has other attributes to keep, while D2 has nothing left once its
    // r:id is gone.
    const std::string path = sheet_parts_with(
        "dangling_link.xlsx", "<hyperlinks>", "<printOptions",
        "<hyperlinks xmlns:r=\"" + std::string(rel_ns) + "\">"
        "<hyperlink ref=\"D1\" r:id=\"rId42\" location=\"Sheet1!A1\" display=\"lost\" tooltip=\"gone\"/>"
        "<hyperlink ref=\"D2\" r:id=\"rId43\"/></hyperlinks>");
    // Load and save are spelled out here instead of going through load_and_save, because the last
    // message has to be looked at between the two.
    kiv::xml_document_t doc;
    doc.load(path.c_str(), false);
    EXPECT_NE(xml_test::last_message().find("cell D2: the hyperlink's relationship rId43 is missing"), std::string::npos)
        << xml_test::last_message();
    const std::string saved = xml_test::temp_path("dangling_link_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const auto links = first_sheet_element(saved, "hyperlinks").children;
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].attributes,
              (attribute_map{{"ref", "D1"}, {"location", "Sheet1!A1"}, {"display", "lost"}, {"tooltip", "gone"}}));
    // A link that loses its only attribute besides ref is still saved as a link on its cell, not
    // dropped.
    EXPECT_EQ(links[1].attributes, (attribute_map{{"ref", "D2"}}));

    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const auto [status, output] = xml_test::run_python(
        "import openpyxl\nh = openpyxl.load_workbook('" + saved + "').worksheets[0]['D1'].hyperlink\n"
        "print(h.target, h.location, h.display, h.tooltip)\n");
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output, "None Sheet1!A1 lost gone\n");
}

// A pageSetup comes back with the attributes it had, whatever their values
// (4294967295 dpi as exceljs writes it, values equal to the defaults, none at
// all), and its r:id names the printer settings kept with it.
TEST(SheetLinkFiles, PageSetupComesBackWithTheAttributesItHad) {
    if (!xml_test::loads_xlsx_packages()) GTEST_SKIP() << "this build does not load xlsx packages";
    // `element` takes the place of the fixture's pageSetup, and `saved` is the complete set of
    // attributes expected after saving.
    struct setup_case {
        const char* element;
        attribute_map saved;
    };
    // Numbers and names come back with the text they had, while the flags are saved as words: "1"
    // becomes "true" and "0" becomes "false". 4294967295 is the largest unsigned 32-bit value and
    // does not fit a signed 32-bit integer. Zeros, the negative first page number and values equal
    // to a default must also survive, which needs a record of which attributes were present.
    const setup_case cases[] = {
        {"<pageSetup orientation=\"portrait\" horizontalDpi=\"4294967295\" verticalDpi=\"4294967295\"/>",
         {{"orientation", "portrait"}, {"horizontalDpi", "4294967295"}, {"verticalDpi", "4294967295"}}},
        {"<pageSetup paperSize=\"9\" pageOrder=\"downThenOver\" scale=\"1\" copies=\"1\" errors=\"NA\" "
         "usePrinterDefaults=\"1\" draft=\"0\"/>",
         {{"paperSize", "9"},
          {"pageOrder", "downThenOver"},
          {"scale", "1"},
          {"copies", "1"},
          {"errors", "NA"},
          {"usePrinterDefaults", "true"},
          {"draft", "false"}}},
        {"<pageSetup/>", {}},
        {"<pageSetup paperSize=\"0\" firstPageNumber=\"-3\" useFirstPageNumber=\"1\" fitToHeight=\"0\"/>",
         {{"paperSize", "0"}, {"firstPageNumber", "-3"}, {"useFirstPageNumber", "true"}, {"fitToHeight", "0"}}},
    };
    // Gives each case its own pair of files, setup1.xlsx and setup1_saved.xlsx for the first, so
    // no case reads what another one wrote.
    int n = 0;
    for (const setup_case& c : cases) {
        SCOPED_TRACE(c.element);
        const std::string name = "setup" + std::to_string(++n);
        const std::string saved =
            load_and_save(sheet_parts_with(name + ".xlsx", "<pageSetup", "<headerFooter", c.element), name + "_saved.xlsx");
        const auto setup = first_sheet_element(saved, "pageSetup");
        // Needed for the case without attributes: a lost element would also have an empty
        // attribute map, and only the name tells the two apart.
        EXPECT_EQ(setup.name, "pageSetup");
        EXPECT_EQ(setup.attributes, c.saved);
    }

    // With printer settings: the r:id names them after saving, their bytes
    // unchanged.
    const std::string r = std::string(rel_ns);
    // Printer settings take three additions to the package: a relationship from the sheet, a
    // content type for the bin extension and the part itself.
    std::string rels = xml_test::zip_entry(xml_test::fixture("openpyxl_sheet_parts"),
                                           "xl/worksheets/_rels/sheet1.xml.rels");
    rels.insert(rels.rfind("</Relationships>"), "<Relationship Id=\"rId7\" Type=\"" + r +
                                                    "/printerSettings\" Target=\"../printerSettings/"
                                                    "printerSettings1.bin\"/>");
    std::string types = xml_test::zip_entry(xml_test::fixture("openpyxl_sheet_parts"), "[Content_Types].xml");
    types.insert(types.rfind("</Types>"),
                 "<Default Extension=\"bin\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.printerSettings\"/>");
    // The length is given because the data has a zero byte in second place; without it the string
    // would end after one byte. The count is 1 + 1 + 7 for "printer" + 1 = 10.
    const std::string printer(std::string("\x01\x00printer\xff", 10));
    const std::string saved = load_and_save(
        sheet_parts_with("setup_printer.xlsx", "<pageSetup", "<headerFooter",
                         "<pageSetup xmlns:r=\"" + r + "\" paperSize=\"8\" horizontalDpi=\"4294967295\" r:id=\"rId7\"/>",
                         {{"xl/worksheets/_rels/sheet1.xml.rels", rels},
                          {"[Content_Types].xml", types},
                          {"xl/printerSettings/printerSettings1.bin", printer}}),
        "setup_printer_saved.xlsx");
    const auto setup = first_sheet_element(saved, "pageSetup");
    ASSERT_EQ(setup.attributes.count("r:id"), 1u);
    // The saved r:id is looked up and not compared with rId7, as its number may change on saving.
    // The pair is copied because the map it comes from is a temporary; at() throws if the id names
    // nothing.
    const auto rel = first_sheet_rels(saved).at(setup.attributes.at("r:id"));
    // The target is relative to the folder of the sheet, xl/worksheets, and so leads to the part
    // read on the next line.
    EXPECT_EQ(rel.first, "../printerSettings/printerSettings1.bin");
    EXPECT_EQ(xml_test::zip_entry(saved, "xl/printerSettings/printerSettings1.bin"), printer);
    EXPECT_EQ(setup.attributes.at("horizontalDpi"), "4294967295");

    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const auto [status, output] = xml_test::run_python(
        "import openpyxl\nws = openpyxl.load_workbook('" + saved + "').worksheets[0]\n"
        "p = ws.page_setup\nprint(p.paperSize, p.horizontalDpi, p.verticalDpi, p.orientation)\n");
    ASSERT_EQ(status, 0) << output;
    // The two None values show that attributes absent from the file were not filled in with
    // defaults on the way.
    EXPECT_EQ(output, "8 4294967295 None None\n");
}

// ignoredErrors move with row and column edits: ranges grow, shrink and go
// with their cells, and the element goes with its last range. One whose
// ranges do not read is kept as read.
TEST(SheetLinkFiles, IgnoredErrorsFollowRowAndColumnEdits) {
    if (!xml_test::loads_xlsx_packages()) GTEST_SKIP() << "this build does not load xlsx packages";
    // Runs one whole round: puts the element into the fixture, loads it, applies the edits, saves,
    // and returns the saved ignoredErrors, or an element with an empty name when there is none.
    const auto edited = [](const std::string& name, const std::string& element, bool delete_all) {
        // The element goes last, where the sheet's text ends.
        const std::string input =
            sheet_parts_with(name + ".xlsx", "</worksheet>", "</worksheet>", element, {}, "openpyxl_edit_records");
        kiv::xml_document_t doc;
        doc.load(input.c_str(), false);
        kiv::worktable_t& t = *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
        // Two rows open at row 3, column B goes.
        EXPECT_TRUE(t.insert_row(1, kiv::max_cols, 3, 2));
        EXPECT_TRUE(t.delete_col(1, kiv::max_rows, 2, 2));
        if (delete_all) {
            // Rows 1 to 20 hold every range left after the first two edits, the lowest being C7,
            // so no entry keeps a range.
            EXPECT_TRUE(t.delete_row(1, kiv::max_cols, 1, 20));
        }
        const std::string saved = xml_test::temp_path(name + "_saved.xlsx");
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        return first_sheet_element(saved, "ignoredErrors");
    };
    // Traced through the edits: A1:A4 spans the insertion and becomes A1:A6; C2 lies above it and
    // only moves left to B2; B6 moves to B8 and goes with column B. B2:B3 grows to B2:B5 and goes
    // too, taking its entry along, so two of three entries remain. D5 becomes D7 and then C7.
    const std::string read = "<ignoredErrors><ignoredError sqref=\"A1:A4 C2 B6\" numberStoredAsText=\"1\"/>"
                             "<ignoredError sqref=\"B2:B3\" formula=\"1\" evalError=\"1\"/>"
                             "<ignoredError sqref=\"D5\" twoDigitTextYear=\"true\"/></ignoredErrors>";
    const auto moved = edited("ignored", read, false);
    ASSERT_EQ(moved.children.size(), 2u);
    // The flags keep their spelling here, "1" on this entry and "true" on the next, unlike those
    // of pageSetup.
    EXPECT_EQ(moved.children[0].attributes, (attribute_map{{"sqref", "A1:A6 B2"}, {"numberStoredAsText", "1"}}));
    EXPECT_EQ(moved.children[1].attributes, (attribute_map{{"sqref", "C7"}, {"twoDigitTextYear", "true"}}));

    // An empty name means the saved sheet has no ignoredErrors element at all, not an empty one.
    EXPECT_EQ(edited("ignored_gone", read, true).name, "");

    // A whole-column range the reader does not take: kept as read.
    const std::string columns = "<ignoredErrors><ignoredError sqref=\"A:A\" formula=\"1\"/></ignoredErrors>";
    const auto kept = edited("ignored_kept", columns, false);
    ASSERT_EQ(kept.children.size(), 1u);
    EXPECT_EQ(kept.children[0].attributes, (attribute_map{{"sqref", "A:A"}, {"formula", "1"}}));
}

}  // namespace
