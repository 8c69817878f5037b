// The worksheet part: its children in order, merged cells, hyperlinks and
// their relationships, protection, protected ranges, print settings and the
// elements kept whole as read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/xml/xl_xml/output/worksheet_part_xml.h"
#include "dovan/xml/xl_xml/output/xml_output_helpers.h"
#include "grid_book.h"

namespace {

using grid_test::grid_book;

// The relationships the worksheet writer adds for external targets.
std::string write_rels(grid_book& b) {
    // The cast fits because sheet 0 of the test book is an ordinary worksheet, so its part is a
    // worksheet part.
    auto& part = static_cast<kiv::worksheet_part_t&>(b.book.sheet(0)->get_part());
    std::string out;
    // The writer hands over text in pieces with their length, so each piece is appended by that
    // length and no closing zero is relied on.
    kiv::xml::xml_writer w([&](const char* text, uint32_t n) { out.append(text, n); });
    kiv::worksheet_part_xml(part).write_ext_target_rels(w);
    // Submit comes before the return, so that out holds the whole text when it is handed back.
    w.submit();
    return out;
}

// Names of the direct children only, in document order and with their prefix, as in
// "mc:AlternateContent". Comparing this list checks both which children are present and their
// order.
std::vector<std::string> child_names(const std::string& xml) {
    std::vector<std::string> names;
    for (const auto& child : xml_test::parse_tree(xml).children) names.push_back(child.name);
    return names;
}

// Finds the first direct child of that name and does not look deeper; null if there is none. The
// pointer leads into e, so a tree must be held in a variable when the result is used after the
// statement. Calls on a temporary tree, as in the checks for an absent element, may only compare
// the result with null.
const xml_test::element_t* child(const xml_test::element_t& e, std::string_view name) {
    for (const auto& c : e.children)
        if (c.name == name) return &c;
    return nullptr;
}

// A sheet that was never read from a file writes only the parts it cannot do without, so an
// optional element that starts to appear by itself fails here.
TEST(WorksheetPart, ANewOneCellSheetWritesTheMinimalForm) {
    grid_book b;
    // Row comes before column in these calls; this is A1, the only cell.
    ASSERT_TRUE(b.table().set_value(1, 1, 5.0));
    const std::string xml = b.write_sheet();
    // Compared as text, not as a tree: a parsed element holds its attributes in a map, which would
    // hide their order. The text also fixes the namespace declarations and the sheetView written
    // with a separate closing tag.
    const std::string head =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14ac\" "
        "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\">"
        "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"></sheetView></sheetViews>"
        "<sheetFormatPr defaultRowHeight=\"15\"/>";
    EXPECT_EQ(xml.substr(0, head.size()), head);
    // The list is complete, so a dimension, cols or pageMargins element written for a sheet that
    // set none of them would fail too.
    EXPECT_EQ(child_names(xml), (std::vector<std::string>{"sheetViews", "sheetFormatPr", "sheetData"}));
}

// One sheet holds nearly every kind of child at once, given in the order in which they must come
// out. Elements with a record in the model and elements kept as read are written by one pass, and
// this checks that the two kinds interleave correctly.
TEST(WorksheetPart, ChildrenComeOutInTheirOrder) {
    grid_book b;
    // Some values are chosen to tell sources apart: the dimension claims A1:C3 although only A1
    // has a cell, and the left margin is 1 in the custom view but 0.5 on the sheet.
    b.read_grid(
        "<sheetPr><outlinePr summaryBelow=\"0\"/></sheetPr>"
        "<dimension ref=\"A1:C3\"/>"
        "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"><pane xSplit=\"1\" ySplit=\"1\" "
        "topLeftCell=\"B2\" activePane=\"bottomRight\" state=\"frozen\"/><selection pane=\"bottomRight\"/>"
        "</sheetView></sheetViews>"
        "<sheetFormatPr defaultRowHeight=\"15\"/>"
        "<cols><col min=\"1\" max=\"1\" width=\"20\" customWidth=\"1\"/></cols>"
        "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
        "<sheetCalcPr fullCalcOnLoad=\"1\"/>"
        "<sheetProtection sheet=\"1\" objects=\"1\"/>"
        "<autoFilter ref=\"A1:C3\"/>"
        "<sortState ref=\"A2:C3\"><sortCondition descending=\"1\" ref=\"B2:B3\"/></sortState>"
        "<customSheetViews><customSheetView guid=\"{1}\" state=\"hidden\"><pageMargins left=\"1\" right=\"1\" "
        "top=\"1\" bottom=\"1\" header=\"0.5\" footer=\"0.5\"/></customSheetView></customSheetViews>"
        "<mergeCells count=\"1\"><mergeCell ref=\"B2:C3\"/></mergeCells>"
        "<phoneticPr fontId=\"1\" type=\"Hiragana\"/>"
        "<conditionalFormatting sqref=\"A1:A3 C1\"><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" "
        "operator=\"greaterThan\"><formula>5</formula></cfRule></conditionalFormatting>"
        "<dataValidations count=\"1\"><dataValidation type=\"whole\" sqref=\"A1 B1:B3\"><formula1>1</formula1>"
        "</dataValidation></dataValidations>"
        "<hyperlinks><hyperlink ref=\"A1\" location=\"Sheet1!C3\" display=\"go\" tooltip=\"tip\"/></hyperlinks>"
        "<printOptions gridLines=\"1\"/>"
        "<pageMargins left=\"0.5\" right=\"0.5\" top=\"1\" bottom=\"1\" header=\"0.3\" footer=\"0.3\"/>"
        "<pageSetup orientation=\"landscape\"/>"
        "<headerFooter differentFirst=\"1\"><oddHeader>odd</oddHeader><firstHeader>first</firstHeader>"
        "</headerFooter>"
        "<rowBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"2\" max=\"16383\" man=\"1\"/></rowBreaks>"
        "<colBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"1\" max=\"1048575\" man=\"1\"/></colBreaks>"
        "<ignoredErrors><ignoredError sqref=\"A1\" numberStoredAsText=\"1\"/></ignoredErrors>"
        "<oleObjects><oleObject progId=\"Package\" shapeId=\"1025\"/></oleObjects>"
        "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
        "<mc:Choice Requires=\"x14\"><controls><control shapeId=\"1026\" name=\"Box\"/></controls></mc:Choice>"
        "</mc:AlternateContent>"
        "<webPublishItems count=\"1\"><webPublishItem id=\"1\" divId=\"d\" sourceType=\"range\" "
        "sourceRef=\"A1:B2\" destinationFile=\"out.htm\"/></webPublishItems>"
        "<extLst><ext uri=\"{0}\"><x/></ext></extLst>");
    b.book.wb->after_loading__();
    const std::string xml = b.write_sheet();
    // An element that is lost, written twice or moved changes this list; the full text is printed
    // on failure, since the names alone rarely show the cause.
    EXPECT_EQ(child_names(xml),
              (std::vector<std::string>{"sheetPr",        "dimension",           "sheetViews",
                                        "sheetFormatPr",  "cols",                "sheetData",
                                        "sheetCalcPr",    "sheetProtection",     "autoFilter",
                                        "sortState",      "customSheetViews",    "mergeCells",
                                        "phoneticPr",     "conditionalFormatting", "dataValidations",
                                        "hyperlinks",     "printOptions",        "pageMargins",
                                        "pageSetup",      "headerFooter",        "rowBreaks",
                                        "colBreaks",      "ignoredErrors",       "oleObjects",
                                        "mc:AlternateContent", "webPublishItems", "extLst"}))
        << xml;
    const auto tree = xml_test::parse_tree(xml);
    // One view, as read, not the new sheet's view and the read one.
    ASSERT_EQ(child(tree, "sheetViews")->children.size(), 1u);
    // The pane is the first child of the view and the selection follows it, so front() is the
    // pane.
    EXPECT_EQ(child(*child(tree, "sheetViews"), "sheetView")->children.front().attributes.at("state"), "frozen");
    // A sqref of several ranges comes back whole; the used range is the
    // table's own.
    EXPECT_EQ(child(tree, "dataValidations")->children.front().attributes.at("sqref"), "A1 B1:B3");
    // The file said A1:C3, but the only cell read is A1, so the ref is worked out anew and not
    // copied.
    EXPECT_EQ(child(tree, "dimension")->attributes.at("ref"), "A1");
    // The whole map is compared, so an attribute added with a default value would fail as well.
    EXPECT_EQ(child(tree, "phoneticPr")->attributes,
              (std::map<std::string, std::string>{{"fontId", "1"}, {"type", "Hiragana"}}));
    EXPECT_EQ(child(tree, "sortState")->children.front().attributes.at("descending"), "1");
    EXPECT_EQ(child(tree, "webPublishItems")->children.front().attributes.at("sourceRef"), "A1:B2");
    // The rule's first child is its formula, whose text is the threshold 5.
    EXPECT_EQ(child(*child(tree, "conditionalFormatting"), "cfRule")->children.front().text, "5");
    // Hyperlink display text and tooltip, the header/footer flags and texts.
    const auto& link = child(tree, "hyperlinks")->children.front();
    // Both texts are optional attributes beside the location; losing them would leave a link that
    // still works, so only a check by name notices it.
    EXPECT_EQ(link.attributes.at("display"), "go");
    EXPECT_EQ(link.attributes.at("tooltip"), "tip");
    EXPECT_EQ(child(tree, "headerFooter")->attributes.at("differentFirst"), "1");
    EXPECT_NE(child(*child(tree, "headerFooter"), "firstHeader"), nullptr);
    // The custom view was read into its record as well.
    ASSERT_EQ(b.book.sheet(0)->get_data().custom_views.size(), 1u);
    // 1 comes from the pageMargins inside the custom view. The sheet's own left margin is 0.5, so
    // a mix-up of the two elements would show here.
    EXPECT_EQ(b.book.sheet(0)->get_data().custom_views[0].page_margins.left, 1.0);
}

// Areas of a file never overlap: an area that meets one read before it, or
// that names no cells of the sheet, is left out with a message naming it
// (and the earlier area); the areas around it stay.
TEST(WorksheetPart, MergedAreasThatCannotBeMergedAreLeftOut) {
    // A reversed ref is still an area: A2:A1 covers A1 and A2, which lie inside A1:B2, and the
    // message quotes it as it was read. Row 0 does not exist, and XFD is the last column, so
    // XFD1:XFE2 is refused although half of it lies on the sheet.
    const struct {
        const char* ref;  // read after A1:B2, before E5:F6
        // The middle of the expected message, between the quoted ref and "; it is left out."
        const char* problem;
    } cases[] = {
        {"B2:C3", "overlaps the merged area A1:B2 read before it"},
        {"A1:B2", "overlaps the merged area A1:B2 read before it"},
        {"A2:A1", "overlaps the merged area A1:B2 read before it"},
        {"A1:C3", "overlaps the merged area A1:B2 read before it"},
        {"A1:", "is no range"},
        {"A0:B3", "names cells outside the sheet"},
        {"XFD1:XFE2", "names cells outside the sheet"},
    };
    // Each case reads into a new book, so the areas of one case cannot overlap those of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        grid_book b;
        // The area under test stands between two good ones: A1:B2 is there to be overlapped, and
        // E5:F6 shows that reading goes on after an area was left out.
        b.read_grid(std::string("<sheetData/><mergeCells count=\"3\"><mergeCell ref=\"A1:B2\"/><mergeCell ref=\"") +
                    c.ref + "\"/><mergeCell ref=\"E5:F6\"/></mergeCells>");
        // The message object is shared by the whole process and not tied to a book, so it is read
        // right after the load it belongs to.
        const std::string message = kiv::runtime_message::get().text();
        // Whatever stands before "element " is cut off. If no such message was added, find gives
        // npos and substr throws, which also fails the test.
        EXPECT_EQ(message.substr(message.find("element ")),
                  std::string("element mergeCell: the ref \"") + c.ref + "\" " + c.problem + "; it is left out.");
        std::vector<std::string> areas;
        for (const kiv::range_t& r : b.table().get_merge_cell_manager().get_merge_cells())
            areas.push_back(kiv::to_range_string(r));
        // Exactly the two good areas remain, in the order they were read; the refused one is not
        // trimmed to fit.
        EXPECT_EQ(areas, (std::vector<std::string>{"A1:B2", "E5:F6"}));
    }
    // A single cell merges nothing, also inside an area.
    grid_book one;
    // A known text is put in first, so that silence can be checked: it is still the text after the
    // load only if reading the single cells added no message.
    kiv::runtime_message::get().add_msg("before");
    // D4 stands alone and B2 lies inside A1:B2. B2 must not be reported as an overlap, because a
    // one-cell ref is passed over before it is compared with other areas.
    one.read_grid("<sheetData/><mergeCells count=\"3\"><mergeCell ref=\"D4\"/><mergeCell ref=\"A1:B2\"/>"
                  "<mergeCell ref=\"B2\"/></mergeCells>");
    // Only A1:B2 counts.
    EXPECT_EQ(one.table().get_merge_cell_manager().merge_count(), 1u);
    EXPECT_EQ(kiv::runtime_message::get().text(), "before");
}

// External links need a relationship and refer to it by id, while links inside the workbook carry
// their location in the sheet itself. The sheet text and the relationship text are written by
// separate calls, so both have to number the external links in the same order.
TEST(WorksheetPart, ExternalHyperlinksAreNumberedAfterThePartsRelationships) {
    grid_book b;
    auto& links = b.table().get_hyperlink_manager();
    ASSERT_TRUE(links.add(xml_test::cell_range(1, 1, 1, 1), "https://example.com/a"));
    // The internal link stands between the two external ones, so a writer that counted every link
    // would give the third one rId7 and not rId6.
    ASSERT_TRUE(links.add(xml_test::cell_range(2, 1, 2, 1), "Sheet1!B2"));
    ASSERT_TRUE(links.add(xml_test::cell_range(3, 1, 3, 1), "https://example.com/b"));
    std::string out;
    {
        // There is no submit call here; the writer ends with its block, and out is read only after
        // that.
        kiv::xml::xml_writer w([&](const char* text, uint32_t n) { out.append(text, n); });
        kiv::worktable_part_xml writer(static_cast<const kiv::worktable_part_t&>(b.table().get_part()));
        // The part writer is given both the output and the table to write from before any element
        // is written.
        writer.set_target(&w, &b.table());
        // Starting at 5 stands for a part whose first four numbers are already taken.
        kiv::relationship_ids_t next(5);
        writer.write_hyperlinks__(&next);
        // Two external links take 5 and 6, so 7 is the next free number; the internal link takes
        // none.
        EXPECT_EQ(next.next_number(), 7u);
    }
    // The opening tag "<hyperlinks>" is 12 characters long. It is cut off and replaced by one that
    // declares the r prefix, so that the fragment can be parsed by itself.
    EXPECT_EQ(xml_test::compare_xml("<hyperlinks xmlns:r=\"r\"><hyperlink ref=\"A1\" r:id=\"rId5\"/>"
                                    "<hyperlink ref=\"A2\" location=\"Sheet1!B2\"/>"
                                    "<hyperlink ref=\"A3\" r:id=\"rId6\"/></hyperlinks>",
                                    "<hyperlinks xmlns:r=\"r\">" + out.substr(12)),
              "");
    // The relationships file: only the external ones, from the part's first number.
    const std::string rels = write_rels(b);
    // The ids are rId1 and rId2 here and not rId5 and rId6, because this call finds its own first
    // number while the one above was given 5. The wrapping r element gives the two relationships a
    // single root.
    EXPECT_EQ(xml_test::compare_xml(
                  "<r><Relationship Id=\"rId1\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
                  "Target=\"https://example.com/a\" TargetMode=\"External\"/><Relationship Id=\"rId2\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
                  "Target=\"https://example.com/b\" TargetMode=\"External\"/></r>",
                  "<r>" + rels + "</r>"),
              "");
}

// A password may be stored as a salted hash, as the short older value, or as both. Both forms are
// given here and both have to survive, since dropping either one would change how the sheet can be
// unlocked.
TEST(WorksheetPart, SheetProtectionKeepsPasswordsAndWritesOnlyWhatDiffersFromTheDefaults) {
    grid_book b;
    b.read_grid(
        "<sheetData/><sheetProtection algorithmName=\"SHA-512\" hashValue=\"h==\" saltValue=\"s==\" "
        "spinCount=\"100000\" password=\"CC1A\" sheet=\"1\" objects=\"1\" scenarios=\"1\"/>");
    const auto& p = b.table().get_data().protection;
    EXPECT_EQ(p.password, "CC1A");
    const auto tree = xml_test::parse_tree(b.write_sheet());
    const auto* e = child(tree, "sheetProtection");
    ASSERT_NE(e, nullptr);
    // The map is complete: of the flags, only sheet, objects and scenarios differ from their
    // defaults, so formatCells, sort and the like must not appear.
    EXPECT_EQ(e->attributes, (std::map<std::string, std::string>{{"algorithmName", "SHA-512"},
                                                                 {"hashValue", "h=="},
                                                                 {"saltValue", "s=="},
                                                                 {"spinCount", "100000"},
                                                                 {"password", "CC1A"},
                                                                 {"sheet", "1"},
                                                                 {"objects", "1"},
                                                                 {"scenarios", "1"}}));
    // Allowed actions that are protected by default are written as "0".
    grid_book open;
    // These flags work the other way round from objects and scenarios: "0" means the action is
    // allowed, so it is the "0" that has to be written.
    open.read_grid("<sheetData/><sheetProtection sheet=\"1\" formatCells=\"0\" sort=\"0\"/>");
    const auto open_tree = xml_test::parse_tree(open.write_sheet());
    const auto* f = child(open_tree, "sheetProtection");
    ASSERT_NE(f, nullptr);
    // objects and scenarios were not given and stay out, as do the hash attributes, which must not
    // be written empty.
    EXPECT_EQ(f->attributes, (std::map<std::string, std::string>{{"sheet", "1"}, {"formatCells", "0"}, {"sort", "0"}}));
}

// Ranges are kept in a map by name, so a name can occur once. The second range here repeats R1,
// and the first one read wins.
TEST(WorksheetPart, ProtectedRanges) {
    grid_book b;
    b.read_grid(
        "<sheetData/><protectedRanges>"
        "<protectedRange algorithmName=\"SHA-512\" hashValue=\"h\" saltValue=\"s\" spinCount=\"100000\" "
        "sqref=\"A1:B2 D4\" name=\"R1\"><securityDescriptor>O:WD</securityDescriptor></protectedRange>"
        "<protectedRange sqref=\"C3\" name=\"R1\"/></protectedRanges>");
    const auto& ranges = b.table().get_data().protected_ranges;
    ASSERT_EQ(ranges.size(), 1u);
    const auto& r = ranges.at("R1");
    // The algorithm is held as a number in the model; the SHA-512 read above gives 9 and is turned
    // back into the same text on writing.
    EXPECT_EQ(r.algorithmName, 9);
    // The record holds one area, the first of the list, which is A1:B2. D4 is not in this field,
    // so code that needs the full list cannot rely on it.
    EXPECT_EQ(r.sqref, xml_test::cell_range(1, 1, 2, 2));
    const auto tree = xml_test::parse_tree(b.write_sheet());
    const auto& e = child(tree, "protectedRanges")->children.at(0);
    // The written sqref is the whole list "A1:B2 D4", although the field checked above holds only
    // its first area.
    EXPECT_EQ(e.attributes, (std::map<std::string, std::string>{{"algorithmName", "SHA-512"},
                                                                {"hashValue", "h"},
                                                                {"saltValue", "s"},
                                                                {"spinCount", "100000"},
                                                                {"sqref", "A1:B2 D4"},
                                                                {"name", "R1"}}));
    // The security descriptor is a child element and not an attribute, so the attribute check
    // above would not notice its loss.
    ASSERT_EQ(e.children.size(), 1u);
    EXPECT_EQ(e.children[0].text, "O:WD");
}

// An element is written once one of its values is set. How the unset values are treated differs:
// page setup adds only its page order, page margins write all six sides.
TEST(WorksheetPart, PageSettingsWriteWhatWasSetAndTheFormatsDefaultsForTheRest) {
    grid_book b;
    // A reference into the sheet's own data, so the changes below take effect in the next write.
    auto& data = b.book.sheet(0)->get_data();
    // Nothing has been set yet, so the element is left out entirely and not written with defaults.
    EXPECT_EQ(child(xml_test::parse_tree(b.write_sheet()), "pageSetup"), nullptr);
    data.page_setup.paperSize = 8;
    data.page_margins.left = 1;
    const auto tree = xml_test::parse_tree(b.write_sheet());
    EXPECT_EQ(child(tree, "pageSetup")->attributes,
              (std::map<std::string, std::string>{{"paperSize", "8"}, {"pageOrder", "downThenOver"}}));
    // Only left was set. The other five are written with their defaults, because the element is
    // written with all six margins.
    EXPECT_EQ(child(tree, "pageMargins")->attributes,
              (std::map<std::string, std::string>{{"left", "1"},
                                                  {"right", "0.7"},
                                                  {"top", "0.75"},
                                                  {"bottom", "0.75"},
                                                  {"header", "0.3"},
                                                  {"footer", "0.3"}}));
}

// Widths, heights, tints, splits and margins were written with six decimals, so
// a value read from a file did not come back: each is now written as the
// shortest text that reads back as the same double, and round ones stay round.
TEST(WorksheetPart, DoublesAreWrittenAsTheirShortestRoundTripText) {
    // Six fixed decimals would turn 3.0517578125e-5 into 0.000031 and 0.3999755851924192 into
    // 0.399976. The values 15 and 12.75 are exact in binary and must not grow extra digits.
    for (const double v : {0.3999755851924192, 11.570733173076924, 0.7086614173228347, 3.0517578125e-5, 15.0, 12.75}) {
        SCOPED_TRACE(v);
        // The quotes are part of x, so it can be placed directly after an equals sign in the text
        // below.
        const std::string x = "\"" + kiv::double_text(v) + "\"";
        grid_book first;
        // The same value goes into every attribute of type double, whether or not it makes sense
        // there, so each writer is tried with every value of the list.
        first.read_grid("<sheetPr><tabColor theme=\"5\" tint=" + x + "/></sheetPr>"
                        "<sheetViews><sheetView workbookViewId=\"0\"><pane xSplit=" + x + " ySplit=" + x +
                        " topLeftCell=\"B2\" activePane=\"bottomRight\" state=\"split\"/></sheetView></sheetViews>"
                        "<sheetFormatPr defaultRowHeight=" + x + " defaultColWidth=" + x + "/>"
                        "<cols><col min=\"1\" max=\"1\" width=" + x + " customWidth=\"1\"/></cols>"
                        "<sheetData><row r=\"1\" ht=" + x + " customHeight=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                        "</sheetData><pageMargins left=" + x + " right=" + x + " top=" + x + " bottom=" + x +
                        " header=" + x + " footer=" + x + "/>");
        const std::string saved = first.write_sheet();
        const auto tree = xml_test::parse_tree(saved);
        // Values the sheet keeps as read come back exactly.
        const auto exact = [&](const xml_test::element_t* e, const char* name) {
            // The assertion leaves only this lambda, so when one element is missing the remaining
            // attributes are still checked.
            ASSERT_NE(e, nullptr) << name;
            // Plain equality is meant: the shortest round-trip text has to give back the same
            // double, and a tolerance would hide the loss this test looks for.
            EXPECT_EQ(std::stod(e->attributes.at(name)), v) << name;
        };
        exact(child(*child(tree, "sheetPr"), "tabColor"), "tint");
        const auto* pane = child(*child(*child(tree, "sheetViews"), "sheetView"), "pane");
        exact(pane, "xSplit");
        exact(pane, "ySplit");
        exact(child(tree, "sheetFormatPr"), "defaultRowHeight");
        exact(child(tree, "sheetFormatPr"), "defaultColWidth");
        for (const char* side : {"left", "right", "top", "bottom", "header", "footer"})
            exact(child(tree, "pageMargins"), side);

        // Column widths and row heights are held in whole units of the grid:
        // a second load sees the sizes of the first and writes the same text.
        grid_book second;
        // read_sheet takes a complete worksheet document, while read_grid takes only the children,
        // so the saved text can go back in unchanged.
        second.read_sheet(saved);
        using kiv::mta::height_unit_enum;
        using kiv::mta::width_unit_enum;
        // The two books are compared with each other and not with v, because rounding to grid
        // units may already change the size in the first load.
        EXPECT_EQ(second.table().get_custom_col_width(1, 1, width_unit_enum::character),
                  first.table().get_custom_col_width(1, 1, width_unit_enum::character));
        EXPECT_EQ(second.table().get_custom_row_height(1, 1, height_unit_enum::point),
                  first.table().get_custom_row_height(1, 1, height_unit_enum::point));
        // One load and save has to reach a stable text; otherwise a file would drift a little with
        // each save.
        EXPECT_EQ(second.write_sheet(), saved);
    }

    // The texts themselves: no fixed decimals, no fraction for round numbers.
    grid_book b;
    b.read_grid("<sheetPr><tabColor theme=\"5\" tint=\"-0.249977111117893\"/></sheetPr>"
                "<sheetFormatPr defaultRowHeight=\"15\" defaultColWidth=\"10.5\"/>"
                "<cols><col min=\"2\" max=\"3\" width=\"20\" customWidth=\"1\"/></cols>"
                "<sheetData><row r=\"1\" ht=\"30.75\" customHeight=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
                "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"1\"/>");
    const std::string xml = b.write_sheet();
    // Searched as text, since parsing would make "15" and "15.000000" look alike once converted.
    // The row entry stops after r="1", so attributes that may follow it are left open.
    for (const char* text : {"<tabColor theme=\"5\" tint=\"-0.249977111117893\"/>",
                             "<sheetFormatPr defaultRowHeight=\"15\" defaultColWidth=\"10.5\"/>",
                             "<col min=\"2\" max=\"3\" width=\"20\" customWidth=\"1\"/>",
                             "<row customHeight=\"1\" ht=\"30.75\" r=\"1\"",
                             "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                             "footer=\"1\"/>"})
        EXPECT_NE(xml.find(text), std::string::npos) << text << "\n" << xml;
}

// Elements the model has no record for are kept as a tree and written back. Each one follows an
// empty sheetData directly, with none of the usual neighbours around it.
TEST(WorksheetPart, KeptElementsOutOfOrderOrUnknownDoNotFailTheLoad) {
    const char* cases[] = {
        "<scenarios><inputCells r=\"A1\" val=\"1\"/><scenario name=\"s\"/></scenarios>",
        "<smartTags><cellSmartTag type=\"0\"/></smartTags>",
    };
    for (const char* kept : cases) {
        grid_book b;
        EXPECT_NO_THROW(b.read_grid(std::string("<sheetData/>") + kept)) << kept;
        const std::string xml = b.write_sheet();
        // The input itself is the expected result, so names, attributes and nesting all have to
        // come back; compare_trees gives an empty text when the trees are equal.
        const auto expected = xml_test::parse_tree(kept);
        const auto tree = xml_test::parse_tree(xml);
        const auto* written = child(tree, expected.name);
        ASSERT_NE(written, nullptr) << xml;
        EXPECT_EQ(xml_test::compare_trees(expected, *written), "");
    }
}

// A reference names a part by id. This book has no child parts, so the ids lead nowhere: reading
// must accept them, and writing must not repeat a reference to a part that will not be saved.
TEST(WorksheetPart, PartReferencesAreReadWithoutRecords) {
    grid_book b;
    EXPECT_NO_THROW(b.read_grid("<sheetData/><drawing r:id=\"rId3\"/><picture r:id=\"rId4\"/>"
                                "<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>"));
    const std::string xml = b.write_sheet();
    EXPECT_EQ(child(xml_test::parse_tree(xml), "drawing"), nullptr);  // no child parts here
    EXPECT_EQ(child(xml_test::parse_tree(xml), "tableParts"), nullptr);
}

// Embedded objects, form controls and the header/footer drawing name child
// parts: the control, kept as read, keeps the id it names, and the parts the
// model names are numbered around it in this save; an object given with a
// fallback copy once.
TEST(WorksheetPart, ObjectsControlsAndTheHeaderDrawingNameTheirPartsByTheIdsOfTheSave) {
    grid_book b;
    // A full document is read here, because the xdr prefix has to be declared on the root and the
    // kept control below uses it.
    b.read_sheet(
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">"
        "<sheetData/>"
        "<drawingHF r:id=\"rId9\" lho=\"2\" cff=\"3\"/>"
        "<oleObjects><mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
        "<mc:Choice Requires=\"x14\"><oleObject progId=\"Word.Document.12\" dvAspect=\"DVASPECT_ICON\" "
        "shapeId=\"1025\" r:id=\"rId7\"><objectPr defaultSize=\"0\" autoPict=\"0\" r:id=\"rId8\">"
        "<anchor moveWithCells=\"1\"><from><xdr:col>1</xdr:col><xdr:colOff>9525</xdr:colOff><xdr:row>2</xdr:row>"
        "<xdr:rowOff>0</xdr:rowOff></from><to><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>6</xdr:row>"
        "<xdr:rowOff>19050</xdr:rowOff></to></anchor></objectPr></oleObject></mc:Choice><mc:Fallback>"
        "<oleObject progId=\"Word.Document.12\" dvAspect=\"DVASPECT_ICON\" shapeId=\"1025\" r:id=\"rId7\"/>"
        "</mc:Fallback></mc:AlternateContent></oleObjects>"
        "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
        "<mc:Choice Requires=\"x14\"><controls><mc:AlternateContent><mc:Choice Requires=\"x14\">"
        "<control shapeId=\"1026\" r:id=\"rId5\" name=\"Check Box 1\"><controlPr defaultSize=\"0\">"
        "<anchor><from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff>"
        "</from><to><xdr:col>2</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2</xdr:row><xdr:rowOff>0</xdr:rowOff>"
        "</to></anchor></controlPr></control></mc:Choice></mc:AlternateContent></controls></mc:Choice>"
        "</mc:AlternateContent></worksheet>");
    const auto& objects = b.table().get_data().ole_objects;
    // The file gives the object twice, in Choice and in Fallback, with the same shapeId 1025; it
    // must become one record and not two.
    ASSERT_EQ(objects.size(), 1u);
    // The parts as loaded under their ids, then numbered for saving.
    kiv::xml_part_t& grid = b.table().get_part();
    const std::string S = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // Pairs of the id a part was loaded under and the id it must have in this save. rId5 is named
    // by the control, whose text is kept and cannot be renumbered, so it stays. The other three
    // take the free numbers from 1 in the order they were created: 7 becomes 1, 8 becomes 2, 9
    // becomes 3.
    const std::pair<const char*, const char*> parts[] = {
        {"rId5", "rId5"}, {"rId7", "rId1"}, {"rId8", "rId2"}, {"rId9", "rId3"}};
    // Goes with parts by index: the control's properties, the embedded document, the picture shown
    // for it and the header picture.
    const char* types[] = {"ctrlProp", "package", "image", "image"};
    std::vector<kiv::xml_part_t*> made;
    for (size_t k = 0; k < 4; ++k) {
        made.push_back(grid.create_child_part((S + types[k]).c_str(), parts[k].first));
        ASSERT_NE(made.back(), nullptr);
        // One byte of content is enough, as only the ids of the parts are looked at here.
        made.back()->set_raw_data(std::make_shared<char[]>(1), 1);
    }
    // Has to run after all parts exist and before the sheet is written, because the elements
    // written below take their r:id from the numbers given out here.
    b.book.sheet(0)->get_part().generate_child_read_id();
    for (size_t k = 0; k < 4; ++k) EXPECT_STREQ(made[k]->get_read_id(), parts[k].second) << parts[k].first;
    const std::string xml = b.write_sheet();
    const auto tree = xml_test::parse_tree(xml);
    const auto* ole = child(tree, "oleObjects");
    ASSERT_NE(ole, nullptr) << xml;
    // The one child is the alternate-content block; the object must not also stand beside it.
    ASSERT_EQ(ole->children.size(), 1u);
    // In its alternate-content block, as read: the object with its
    // properties for readers that know them, without for the others.
    const auto* block = child(*ole, "mc:AlternateContent");
    // Each step passes a null on, so the single assertion below covers a missing block as well as
    // a missing branch.
    const auto* choice = block ? child(*block, "mc:Choice") : nullptr;
    const auto* fallback = block ? child(*block, "mc:Fallback") : nullptr;
    ASSERT_TRUE(choice && fallback) << xml;
    EXPECT_EQ(choice->attributes, (std::map<std::string, std::string>{{"Requires", "x14"}}));
    const auto* object = child(*choice, "oleObject");
    const auto* fallback_object = child(*fallback, "oleObject");
    ASSERT_TRUE(object && fallback_object) << xml;
    // Used for both copies: Choice and Fallback name the same embedded part, so both must move
    // from rId7 to rId1 together.
    const std::map<std::string, std::string> object_attributes{
        {"progId", "Word.Document.12"}, {"dvAspect", "DVASPECT_ICON"}, {"shapeId", "1025"}, {"r:id", "rId1"}};
    EXPECT_EQ(object->attributes, object_attributes);
    EXPECT_EQ(fallback_object->attributes, object_attributes);
    EXPECT_TRUE(fallback_object->children.empty());
    const auto* pr = child(*object, "objectPr");
    ASSERT_NE(pr, nullptr);
    // The picture of the object has a relationship of its own, rId8 on reading and rId2 now, apart
    // from the object's rId1.
    EXPECT_EQ(pr->attributes, (std::map<std::string, std::string>{
                                  {"defaultSize", "0"}, {"autoPict", "0"}, {"r:id", "rId2"}}));
    ASSERT_NE(child(tree, "drawingHF"), nullptr) << xml;
    // Only the id changes, from rId9 to rId3; lho and cff are plain values and come back as read.
    EXPECT_EQ(child(tree, "drawingHF")->attributes,
              (std::map<std::string, std::string>{{"r:id", "rId3"}, {"lho", "2"}, {"cff", "3"}}));
    // The control keeps its tree, its part's id and the namespaces it uses.
    const auto* controls = child(tree, "mc:AlternateContent");
    ASSERT_NE(controls, nullptr);
    // xdr was declared on the root when read. The kept block has to declare it itself now, or its
    // anchor elements would use an unknown prefix wherever the written root lacks it.
    EXPECT_EQ(controls->attributes.count("xmlns:xdr"), 1u);
    // Searched as text so that the order of the attributes is checked too, along with the
    // unchanged rId5.
    EXPECT_NE(xml.find("<control shapeId=\"1026\" r:id=\"rId5\" name=\"Check Box 1\">"), std::string::npos) << xml;
    // The worksheet as written reads back with the same object and anchor.
    grid_book again;
    again.read_sheet(xml);
    const auto& reread = again.table().get_data().ole_objects;
    ASSERT_EQ(reread.size(), 1u);
    // The properties are optional and held by pointer, so their presence is checked before the
    // anchor is used.
    ASSERT_TRUE(reread[0].object_pr);
    const kiv::mta::Anchor& a = reread[0].object_pr->anchor;
    EXPECT_TRUE(a.moveWithCells);
    // Collected into one list so that a failure shows all eight numbers together: from column 1
    // plus 9525, row 2 plus 0, to column 4 plus 0, row 6 plus 19050. A swap of row and column or
    // of offset and index would show at once.
    EXPECT_EQ((std::vector<long long>{a.from_col, a.from_col_off, a.from_row, a.from_row_off, a.to_col, a.to_col_off,
                                      a.to_row, a.to_row_off}),
              (std::vector<long long>{1, 9525, 2, 0, 4, 0, 6, 19050}));
}

}  // namespace
