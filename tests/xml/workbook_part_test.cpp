// The workbook part: sheets, views, defined names, workbook properties and
// calculation settings, read into a workbook and written back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "dovan/parts/part_types.h"
#include "loaded_workbook.h"
#include "part_test_util.h"

namespace {

using xml_test::compare_xml;
using xml_test::loaded_book;
using xml_test::thrown_text;

using xml_test::declaration;
const std::string workbook_open =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
// The start tag the writer is expected to produce. It declares x15 and lists it in mc:Ignorable,
// so a reader that does not know that namespace may pass over its content; the inputs of these
// tests lack both.
const std::string written_open =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:x15=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\" mc:Ignorable=\"x15\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">";

std::string workbook_xml(const std::string& body) { return declaration + workbook_open + body + "</workbook>"; }

// Gives `count` sheets named S1, S2 and so on, with sheetId and r:id numbered alike from 1. The
// positions used by activeTab and localSheetId count from 0, so S2 is position 1.
std::string sheets_xml(int count) {
    std::string out = "<sheets>";
    for (int k = 1; k <= count; ++k)
        out += "<sheet name=\"S" + std::to_string(k) + "\" sheetId=\"" + std::to_string(k) + "\" r:id=\"rId" +
               std::to_string(k) + "\"/>";
    return out + "</sheets>";
}

// Gives the sheets ids and relationship ids that follow neither their order nor each other, so a
// mix-up of position, sheetId and r:id shows in the checks.
TEST(WorkbookPart, ReadsSheetsViewsAndNames) {
    loaded_book book(workbook_xml(
        "<fileVersion appName=\"x\"/><workbookProtection/>"
        "<bookViews><workbookView activeTab=\"1\" showSheetTabs=\"TRUE\" minimized=\"yes\" visibility=\"hidden\" "
        "windowWidth=\"16384\"/></bookViews>"
        "<sheets><sheet name=\"A\" sheetId=\"4\" r:id=\"rId7\"/><sheet name=\"B\" sheetId=\"2\" state=\"hidden\" "
        "r:id=\"rId8\"/><sheet name=\"C\" sheetId=\"9\" state=\"veryHidden\" r:id=\"rId9\"/></sheets>"
        "<externalReferences><externalReference r:id=\"rId20\"/></externalReferences>"
        "<definedNames><definedName name=\"Whole\" comment=\"kept\">A!$A$1</definedName>"
        "<definedName name=\"Third\" localSheetId=\"2\" hidden=\"1\" functionGroupId=\"3\">C!$B$2</definedName>"
        "</definedNames><pivotCaches><pivotCache cacheId=\"1\" r:id=\"rId21\"/></pivotCaches>"));
    const auto& sheets = book.wb->get_sheets();
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0].name, "A");
    EXPECT_EQ(sheets[0].sheet_id, 4);
    EXPECT_EQ(sheets[0].rid, "rId7");
    // The state is held as a number: 0 for visible, 1 for hidden, 2 for veryHidden.
    EXPECT_EQ(sheets[1].state, 1);
    EXPECT_EQ(sheets[2].state, 2);
    for (const kiv::Sheet& entry : sheets) {
        EXPECT_EQ(entry.kind, 1);
        EXPECT_NE(entry.worksheet, nullptr) << entry.name;
    }
    ASSERT_EQ(book.wb->get_views().size(), 1u);
    const kiv::workbook_view& view = book.wb->get_views()[0];
    EXPECT_EQ(view.activeTab, 1);
    // The file says "TRUE" in capitals, which counts as true.
    EXPECT_TRUE(view.showSheetTabs);
    EXPECT_FALSE(view.minimized);  // "yes" is not true
    EXPECT_EQ(view.visibility, kiv::mta::sheet_state_enum::hidden);
    EXPECT_EQ(view.windowWidth, 16384);
    // The active sheet is given by its position from 0, taken from activeTab, and not by its
    // sheetId: position 1 is sheet B, whose sheetId is 2.
    EXPECT_EQ(book.wb->get_active_sheet_id(), 1);

    // The names went to the cell tables, the local one with its sheet's table id.
    EXPECT_TRUE(book.wb->get_loaded_names().empty());
    // The first table's manager also holds the name that is local to the third sheet. A key is the
    // name with its scope, where -1 is the whole workbook.
    const kiv::mta::defined_name_manager& names = book.table(0)->get_defined_name_manager();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names.get_expr({"Whole", -1}), "A!$A$1");
    // localSheetId="2" is a position in the sheet list, so it means sheet C. In the manager the
    // scope is the id of that sheet's table instead, and the writer has to turn it back into a
    // position.
    const kiv::mta::defined_name_key third{"Third", book.table(2)->get_table_id()};
    EXPECT_EQ(names.get_expr(third), "C!$B$2");
    // The names are told apart by their text, so this loop does not depend on the order in which
    // the manager keeps them.
    for (unsigned long i = 0; i < names.size(); ++i) {
        const kiv::mta::defined_name_prop& props = *names.get_props(i);
        if (names.get_name(i) == "Third") {
            // hidden="1" is the one yes/no attribute this name has, and it shows as the bit 0x2.
            EXPECT_EQ(props.flags, 0x2u);
            EXPECT_EQ(props.function_group_id, 3);
        } else {
            EXPECT_EQ(props.comment, "kept");
        }
    }
}

// Uses one name with nearly every property and one that is local and hidden, then checks the
// result in three ways: against the expected XML, against a second write, and after reading it
// back.
TEST(WorkbookPart, WritesSheetsStatesViewsAndNames) {
    loaded_book book(workbook_xml(
        "<bookViews><workbookView activeTab=\"2\"/></bookViews>"
        "<sheets><sheet name=\"A\" sheetId=\"4\" r:id=\"rId7\"/><sheet name=\"B\" sheetId=\"2\" state=\"hidden\" "
        "r:id=\"rId8\"/><sheet name=\"C\" sheetId=\"9\" state=\"veryHidden\" r:id=\"rId9\"/></sheets>"
        "<definedNames><definedName name=\"Whole\" comment=\"c &amp; d\" customMenu=\"m\" description=\"d\" "
        "help=\"h\" statusBar=\"s\" function=\"1\" xlm=\"true\" functionGroupId=\"14\" shortcutKey=\"K\" "
        "publishToServer=\"1\" workbookParameter=\"1\">A!$A$1</definedName>"
        "<definedName name=\"Third\" localSheetId=\"2\" hidden=\"true\">C!$B$2</definedName></definedNames>"));
    const std::string written = book.write();
    // The names come in the file's order with every property they were read with.
    const std::string whole =
        "<definedName name=\"Whole\" comment=\"c &amp; d\" customMenu=\"m\" description=\"d\" help=\"h\" "
        "statusBar=\"s\" function=\"1\" xlm=\"1\" functionGroupId=\"14\" shortcutKey=\"K\" "
        "publishToServer=\"1\" workbookParameter=\"1\">A!$A$1</definedName>";
    const std::string third = "<definedName name=\"Third\" localSheetId=\"2\" hidden=\"1\">C!$B$2</definedName>";
    // The relationship ids are given out anew from rId1 in sheet order, while the sheetIds 4, 2
    // and 9 stay as read. The visible sheet gets no state attribute.
    const std::string expected =
        declaration + written_open +
        "<bookViews><workbookView activeTab=\"2\"/></bookViews>"
        "<sheets><sheet r:id=\"rId1\" sheetId=\"4\" name=\"A\"/><sheet r:id=\"rId2\" sheetId=\"2\" name=\"B\" "
        "state=\"hidden\"/><sheet r:id=\"rId3\" sheetId=\"9\" name=\"C\" state=\"veryHidden\"/></sheets>"
        "<definedNames>" + whole + third + "</definedNames></workbook>";
    // compare_xml returns an empty text when the two agree and otherwise a description of the
    // difference.
    EXPECT_EQ(compare_xml(expected, written), "") << written;
    // rfind with position 0 can match only at the start, so the workbook element must follow the
    // declaration with nothing between them.
    EXPECT_EQ(written.rfind(declaration + "<workbook ", 0), 0u);
    // Writing must not change the workbook: a second write gives the same text, byte for byte.
    EXPECT_EQ(book.write(), written);

    // Read back, the part is the same workbook.
    loaded_book again(written);
    EXPECT_EQ(again.write(), written);
    ASSERT_EQ(again.wb->get_worksheet_count(), 3);
    EXPECT_EQ(again.wb->get_sheet_state(2), 2);
}

TEST(WorkbookPart, SingleSheetHasNoActiveTabAndEmptyListsNoElement) {
    // The view has one attribute and gets no other on writing; in particular no activeTab is added
    // for the only sheet.
    loaded_book one(workbook_xml("<bookViews><workbookView xWindow=\"-5\"/></bookViews>" + sheets_xml(1)));
    EXPECT_EQ(compare_xml(declaration + written_open +
                              "<bookViews><workbookView xWindow=\"-5\"/></bookViews><sheets><sheet r:id=\"rId1\" "
                              "sheetId=\"1\" name=\"S1\"/></sheets></workbook>",
                          one.write()),
              "");

    // Without views no bookViews; without names no definedNames.
    loaded_book two(workbook_xml(sheets_xml(2)));
    // The list is emptied through the reference that get_views returns, which covers a workbook
    // that has no views at all when it is written.
    two.wb->get_views().clear();
    EXPECT_EQ(compare_xml(declaration + written_open +
                              "<sheets><sheet r:id=\"rId1\" sheetId=\"1\" name=\"S1\"/><sheet r:id=\"rId2\" "
                              "sheetId=\"2\" name=\"S2\"/></sheets></workbook>",
                          two.write()),
              "");
}

// A view's attributes are written back as the file gave them and those it
// left out are not written; sheet positions past the last sheet (after
// deletions) are written as the last. A view made here gives no window size.
TEST(WorkbookPart, ViewAttributesAreWrittenAsTheFileGaveThem) {
    // The attributes stand in the order the writer uses, because the check below looks for this
    // text as it is and does not compare trees. The "0" values must be written too, not dropped as
    // if they were absent.
    const std::string full =
        "<workbookView visibility=\"hidden\" minimized=\"1\" showHorizontalScroll=\"0\" showVerticalScroll=\"0\" "
        "showSheetTabs=\"0\" xWindow=\"-120\" yWindow=\"45\" windowWidth=\"29040\" windowHeight=\"15840\" "
        "tabRatio=\"742\" firstSheet=\"2\" activeTab=\"2\" autoFilterDateGrouping=\"0\"/>";
    // The second view states only tabRatio, which shows that the record of what the file gave is
    // kept for each view separately.
    loaded_book book(workbook_xml("<bookViews>" + full + "<workbookView tabRatio=\"600\"/></bookViews>" + sheets_xml(3)));
    const std::string written = book.write();
    EXPECT_NE(written.find("<bookViews>" + full + "<workbookView tabRatio=\"600\"/></bookViews>"),
              std::string::npos)
        << written;

    // Deleting S3 and S2 leaves one sheet, so the positions 2 and 2 of the first view have to
    // become 0, the last one left. They are still written, as the file had given them.
    ASSERT_TRUE(book.wb->delete_sheet(std::string_view("S3")));
    ASSERT_TRUE(book.wb->delete_sheet(std::string_view("S2")));
    const std::string after = book.write();
    EXPECT_NE(after.find("tabRatio=\"742\" firstSheet=\"0\" activeTab=\"0\" autoFilterDateGrouping=\"0\"/>"
                         "<workbookView tabRatio=\"600\"/>"),
              std::string::npos)
        << after;

    loaded_book made(workbook_xml("<sheets/>"));
    for (const char* name : {"New", "Other"}) {
        // The current number of sheets is passed as the position, so each new sheet goes to the
        // end.
        kiv::worksheet_t* sheet = made.wb->add_worksheet(name, made.wb->get_sheets().size());
        ASSERT_NE(sheet, nullptr);
        // Each sheet is given a cell table here because a workbook without any cannot be written.
        sheet->add_worktable(kiv::Rect<long long>{});
    }
    // The first sheet active needs no view; another one does.
    const std::string new_written = made.write();
    EXPECT_EQ(new_written.find("<bookViews>"), std::string::npos) << new_written;
    // Position 1 is "Other". The workbook had no view until now, so the writer has to produce one
    // that carries activeTab and nothing else.
    made.wb->set_active_sheet(1);
    const std::string active_written = made.write();
    EXPECT_NE(active_written.find("<bookViews><workbookView activeTab=\"1\"/></bookViews>"), std::string::npos)
        << active_written;
}

// The window size and tab ratio are unsigned 32-bit numbers: every value of
// that range (4294967295 too) loads and is written back as read; xWindow and
// yWindow take int's range, and sheet positions past the last sheet are the
// last.
TEST(WorkbookPart, ViewNumbersOfTheUnsignedRangeAreKeptAsRead) {
    // xWindow and yWindow stand at the two ends of int's range and the other five at the top of
    // the unsigned one. A reader that took them all as int could not hold the latter.
    const std::string view =
        "<workbookView xWindow=\"-2147483648\" yWindow=\"2147483647\" windowWidth=\"4294967295\" "
        "windowHeight=\"4294967295\" tabRatio=\"4294967295\" firstSheet=\"4294967295\" activeTab=\"4294967295\"/>";
    loaded_book book(workbook_xml("<bookViews>" + view + "</bookViews>" + sheets_xml(2)));
    // With two sheets the last position is 1, so activeTab 4294967295 is read as 1, and firstSheet
    // is written as 1 in the same way.
    EXPECT_EQ(book.wb->get_active_sheet_id(), 1);
    const std::string written = book.write();
    EXPECT_NE(written.find("<workbookView xWindow=\"-2147483648\" yWindow=\"2147483647\" windowWidth=\"4294967295\" "
                           "windowHeight=\"4294967295\" tabRatio=\"4294967295\" firstSheet=\"1\" activeTab=\"1\"/>"),
              std::string::npos)
        << written;
}

// Defined names are written in the file's order, names added since after
// them, and so again on every save.
TEST(WorkbookPart, DefinedNamesKeepTheFileOrderAndNewOnesFollow) {
    // The names are neither in alphabetical order nor grouped by scope, so sorting them on the way
    // would be noticed.
    loaded_book book(workbook_xml(sheets_xml(2) +
                                  "<definedNames><definedName name=\"Zeta\">S1!$A$1</definedName>"
                                  "<definedName name=\"Alpha\" localSheetId=\"1\">S2!$A$1</definedName>"
                                  "<definedName name=\"Mid\">S1!$B$2</definedName></definedNames>"));
    kiv::mta::defined_name_prop props;
    std::string name = "Beta", text = "S2!$C$3";
    // The scope -1 makes Beta a name of the whole workbook, so it is written without localSheetId
    // although its expression points to S2.
    ASSERT_TRUE(book.table(0)->set_defined_name_(name, text, props, -1));
    const std::string written = book.write();
    EXPECT_NE(written.find("<definedNames><definedName name=\"Zeta\">S1!$A$1</definedName><definedName "
                           "name=\"Alpha\" localSheetId=\"1\">S2!$A$1</definedName><definedName name=\"Mid\">"
                           "S1!$B$2</definedName><definedName name=\"Beta\">S2!$C$3</definedName></definedNames>"),
              std::string::npos)
        << written;
    // After reloading, Beta is one of the names from the file and must keep its place at the end.
    loaded_book again(written);
    EXPECT_EQ(again.write(), written);
}

TEST(WorkbookPart, ExpressionsAndNamesKeepEveryCharacter) {
    // Mixes what XML must escape (`<`, `&`, quotes) with a tab, a control character XML 1.0 cannot
    // hold, and a literal _x0041_. That last text looks like an escape for "A", so it has to be
    // protected on writing or it would come back as "A".
    const std::string expr = "IF(S1!$A$1<3,\"a&b\"&\"'q'\",\"tab\tline\x01_x0041_\")";
    loaded_book book(workbook_xml(sheets_xml(1)));
    kiv::mta::defined_name_prop props;
    // The name holds the same kind of text as the expression, since attribute values and element
    // text both have to survive.
    std::string name = "Odd_x0041_", text = expr;
    ASSERT_TRUE(book.table(0)->set_defined_name_(name, text, props, -1));
    const std::string written = book.write();
    EXPECT_NE(written.find("&lt;3"), std::string::npos);
    EXPECT_NE(written.find("&amp;"), std::string::npos);
    EXPECT_NE(written.find("_x0001_"), std::string::npos);  // no control character reaches the part
    loaded_book again(written);
    // The lookup uses the unchanged name as key, so it fails if either the name or the expression
    // was altered on the way.
    EXPECT_EQ(again.table(0)->get_defined_name_manager().get_expr({"Odd_x0041_", -1}), expr);
}

// Follows the settings from the file into the data record and back out, then does the same with a
// file that states only default values.
TEST(WorkbookPart, PropertiesAndCalculationSettingsRoundTrip) {
    loaded_book book(workbook_xml(
        "<workbookPr date1904=\"1\" showObjects=\"placeholders\" codeName=\"Book\" autoCompressPictures=\"0\" "
        "backupFile=\"true\" defaultThemeVersion=\"166925\" updateLinks=\"never\"/>" +
        sheets_xml(1) +
        "<calcPr calcId=\"191029\" calcMode=\"manual\" refMode=\"R1C1\" fullPrecision=\"0\" iterate=\"1\" "
        "iterateCount=\"50\" iterateDelta=\"1e-05\" fullCalcOnLoad=\"1\" concurrentManualCount=\"2\"/>"));
    EXPECT_TRUE(book.wb->is_date1904());
    EXPECT_EQ(book.wb->get_calc_mode(), kiv::mta::calc_mode_enum::manual);
    // refMode="R1C1" in the file is held as a flag with the opposite sense, so it reads as false
    // here.
    EXPECT_FALSE(book.wb->is_a1_ref_mode());
    const kiv::workbook_data& data = book.wb->get_data();
    EXPECT_FALSE(data.workbook_pr.autoCompressPictures);
    EXPECT_TRUE(data.workbook_pr.backupFile);
    EXPECT_EQ(data.workbook_pr.codeName, "Book");
    EXPECT_FALSE(data.calc_pr.fullPrecision);
    // The exact comparison works because the text 1e-05 and the literal give the same double.
    EXPECT_EQ(data.calc_pr.iterateDelta, 1e-05);

    const std::string written = book.write();
    // The attributes are expected in the writer's form: "true" has become "1", and settings the
    // file did not state are not added.
    EXPECT_EQ(compare_xml(declaration + written_open +
                              "<workbookPr date1904=\"1\" backupFile=\"1\" autoCompressPictures=\"0\" "
                              "showObjects=\"placeholders\" updateLinks=\"never\" codeName=\"Book\" "
                              "defaultThemeVersion=\"166925\"/>"
                              "<sheets><sheet r:id=\"rId1\" sheetId=\"1\" "
                              "name=\"S1\"/></sheets><calcPr calcId=\"191029\" calcMode=\"manual\" "
                              "refMode=\"R1C1\" iterateCount=\"50\" iterateDelta=\"1e-05\" "
                              "concurrentManualCount=\"2\" fullCalcOnLoad=\"1\" iterate=\"1\" "
                              "fullPrecision=\"0\"/></workbook>",
                          written),
              "");
    // workbookPr comes before bookViews and sheets, calcPr after the names.
    EXPECT_LT(written.find("<workbookPr"), written.find("<sheets>"));

    // The values a file states for absent attributes write nothing; a new
    // workbook writes neither element.
    loaded_book plain(workbook_xml("<workbookPr date1904=\"false\" showObjects=\"all\"/>" + sheets_xml(1) +
                                   "<calcPr iterateCount=\"100\" refMode=\"A1\" iterate=\"false\" "
                                   "iterateDelta=\"0.001\"/>"));
    const std::string plain_written = plain.write();
    // The bare element name is looked for, without a bracket, so an empty element would be found
    // as well.
    EXPECT_EQ(plain_written.find("workbookPr"), std::string::npos) << plain_written;
    EXPECT_EQ(plain_written.find("calcPr"), std::string::npos) << plain_written;
}

// Starts from a workbook with neither workbookPr nor calcPr, so what is written can come only from
// the setters.
TEST(WorkbookPart, SettersReachTheWrittenPart) {
    loaded_book book(workbook_xml(sheets_xml(2)));
    book.wb->set_date1904(true);
    book.wb->set_calc_mode(kiv::mta::calc_mode_enum::autoNoTable);
    book.wb->set_a1_ref_mode(false);
    // The first argument is the sheet's position from 0, so this hides S2.
    book.wb->set_sheet_state(1, kiv::mta::sheet_state_enum::veryHidden);
    const std::string written = book.write();
    // The whole element is compared, closing included, so a setter that caused further attributes
    // to be written would fail here.
    EXPECT_NE(written.find("<workbookPr date1904=\"1\"/>"), std::string::npos) << written;
    EXPECT_NE(written.find("<calcPr calcMode=\"autoNoTable\" refMode=\"R1C1\"/>"), std::string::npos) << written;
    EXPECT_NE(written.find("state=\"veryHidden\""), std::string::npos);
}

// A value that cannot be used is left out with a message naming the part,
// the element, the attribute and the value; a defined name whose
// localSheetId cannot be used is left out whole.
TEST(WorkbookPart, BadValuesAreLeftOutWithAMessage) {
    // The test's part comes from no package: messages name it "A part".
    const std::string part = "A part, element ";
    // Each pair is a piece of workbook XML and the complete message it must cause. With two bad
    // values in one part, as in the calcPr case, the message describes the first and gives the
    // number of both. In the definedName case the name itself is kept and becomes one of the whole
    // workbook.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"<bookViews><workbookView tabRatio=\"1.5\"/></bookViews>",
         part + "workbookView: the tabRatio \"1.5\" is no whole number; it is left out."},
        {"<calcPr calcMode=\"automatic\" iterateDelta=\"NaN\"/>",
         part + "calcPr: the calcMode \"automatic\" is none of the names the attribute takes; it is left out. It is "
                "the first of 2 values of the part that cannot be read and are left out."},
        {"<workbookPr defaultThemeVersion=\"v\"/>",
         part + "workbookPr: the defaultThemeVersion \"v\" is no number; it is left out."},
        {"<definedNames><definedName name=\"N\" localSheetId=\"-\">1</definedName></definedNames>",
         part + "definedName: the localSheetId \"-\" is no number; the name \"N\" is read in the workbook's scope."},
    };
    for (const auto& [body, message] : cases) {
        SCOPED_TRACE(body);
        // Puts a known text in place before each load. The comparison below then shows that this
        // load set the message, and not the one of the case before it.
        kiv::runtime_message::get().add_msg("before");
        loaded_book book(workbook_xml(body + sheets_xml(1)));
        EXPECT_EQ(kiv::runtime_message::get().text(), message);
        // A bad value must not cost the workbook its sheet.
        EXPECT_EQ(book.wb->get_sheets().size(), 1u);
    }
    // 1e999 is too large for a number, so it is treated like the "-" above: N is written without
    // localSheetId, and the name after it is read as usual.
    loaded_book names(workbook_xml(sheets_xml(1) + "<definedNames><definedName name=\"N\" localSheetId=\"1e999\">1"
                                                   "</definedName><definedName name=\"K\">2</definedName></definedNames>"));
    const std::string written = names.write();
    EXPECT_NE(written.find("<definedName name=\"N\">1</definedName>"), std::string::npos) << written;
    EXPECT_NE(written.find("name=\"K\""), std::string::npos) << written;
    kiv::runtime_message::get().add_msg("before");
    // The start tag is spelled out here because the bad attribute sits on the workbook element
    // itself, which workbook_xml gives no way to change.
    const std::string strict = declaration +
                               "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                               "conformance=\"loose\">" + sheets_xml(1) + "</workbook>";
    loaded_book loose(strict);
    EXPECT_EQ(kiv::runtime_message::get().text(),
              part + "workbook: the conformance \"loose\" is none of the names the attribute takes; it is left out.");
    // Invalid UTF-8 in a name fails the load with a message.
    EXPECT_NE(thrown_text([&] {
                  // The byte 0xFF cannot occur in UTF-8. Unlike the bad values above, this stops
                  // the load with an exception; thrown_text would return "<nothing thrown>" if
                  // there were none.
                  loaded_book book(workbook_xml("<sheets><sheet name=\"A\xff\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"));
              }),
              "<nothing thrown>");
}

// A sheet is never left out for its own attributes: an id that cannot be
// used, or that an earlier sheet has, becomes a fresh one; an empty name, or
// one an earlier sheet has, a fresh SheetN; a state not known, visible.
TEST(WorkbookPart, SheetEntriesKeepTheirSheetsWithFreshIdsAndNames) {
    const std::string part = "A part, element sheet";
    // One case: the sheet elements to load, the sheets expected from them in file order, and the
    // message expected from the load.
    struct case_t {
        std::string sheets;
        std::vector<std::tuple<std::string, int, int>> read;  // name, sheetId, state
        std::string message;
    };
    // Fresh ids go on from the highest usable one in the part, later sheets included: beside id 4
    // the bad "x1" becomes 5, and for 2, 2 and -1 the result is 2, 3 and 4. State names depend on
    // case, so "Hidden" is unknown. Sheet names do not, so "A" after "a" is a repeat and becomes
    // Sheet2, as the empty name has already taken Sheet1.
    const std::vector<case_t> cases{
        {"<sheet name=\"A\" sheetId=\"x1\" r:id=\"rId1\"/><sheet name=\"B\" sheetId=\"4\" r:id=\"rId2\"/>",
         {{"A", 5, 0}, {"B", 4, 0}},
         part + " (sheet \"A\"): the sheetId \"x1\" is no number; the sheet is given the id 5."},
        {"<sheet name=\"A\" sheetId=\"2\" r:id=\"rId1\"/><sheet name=\"B\" sheetId=\"2\" r:id=\"rId2\"/>"
         "<sheet name=\"C\" sheetId=\"-1\" r:id=\"rId3\"/>",
         {{"A", 2, 0}, {"B", 3, 0}, {"C", 4, 0}},
         part + " (sheet \"B\"): the sheetId \"2\" is the id of an earlier sheet; the sheet is given the id 3. It is "
                "the first of 2 values of the part that cannot be read and are left out."},
        {"<sheet name=\"A\" sheetId=\"1\" state=\"Hidden\" r:id=\"rId1\"/>",
         {{"A", 1, 0}},
         part + ": the state \"Hidden\" is none of the names the attribute takes; the sheet is read as visible."},
        {"<sheet name=\"\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"a\" sheetId=\"2\" r:id=\"rId2\"/>"
         "<sheet name=\"A\" sheetId=\"3\" r:id=\"rId3\"/>",
         {{"Sheet1", 1, 0}, {"a", 2, 0}, {"Sheet2", 3, 0}},
         part + ": the name \"\" is empty; the sheet is named \"Sheet1\". It is the first of 2 values of the part that "
                "cannot be read and are left out."},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.sheets);
        // As above, a text left by an earlier load must not pass for the message of this one.
        kiv::runtime_message::get().add_msg("before");
        loaded_book book(workbook_xml("<sheets>" + c.sheets + "</sheets>"));
        EXPECT_EQ(kiv::runtime_message::get().text(), c.message);
        std::vector<std::tuple<std::string, int, int>> read;
        // Position, name, id and state are gathered into one list, so a missing or additional
        // sheet fails the comparison as well.
        for (const kiv::Sheet& sheet : book.wb->get_sheets()) read.emplace_back(sheet.name, sheet.sheet_id, sheet.state);
        EXPECT_EQ(read, c.read);
    }
}

TEST(WorkbookPart, ANameWhoseSheetIsGoneIsLeftOut) {
    // Both names are local, one to each sheet, so deleting S2 must remove exactly one of them on
    // writing.
    loaded_book book(workbook_xml(sheets_xml(2) +
                                  "<definedNames><definedName name=\"Here\" localSheetId=\"0\">S1!$A$1</definedName>"
                                  "<definedName name=\"Gone\" localSheetId=\"1\">S2!$A$1</definedName>"
                                  "</definedNames>"));
    ASSERT_TRUE(book.wb->delete_sheet(std::string_view("S2")));
    const std::string written = book.write();
    EXPECT_NE(written.find("name=\"Here\" localSheetId=\"0\""), std::string::npos) << written;
    // The search is for the bare word, so neither the name nor an empty element for it may remain.
    EXPECT_EQ(written.find("Gone"), std::string::npos) << written;
}

TEST(WorkbookPart, AWorkbookWithoutWorktablesCannotBeWritten) {
    loaded_book book(workbook_xml("<sheets/>"));
    // The sheet list is empty, so no cell table exists for the writer to take the names from. The
    // failure has to be an exception with this text and not a part without sheets.
    EXPECT_EQ(thrown_text([&] { book.write(); }),
              "Fatal internal error: Please check function workbook_part_t::get_any_worktable().");
}

// The children of the workbook element that the library does not model come
// back as read, each in its place in the schema's order, with the r:id values
// of the parts they name renumbered as the saver renumbers those parts; the
// protection is read into its record. A workbook without them writes none.
TEST(WorkbookPart, UnmodelledElementsAndProtectionAreKeptInTheirPlaces) {
    const std::string x14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
    // The attributes are in the writer's order, since the text is also searched for as it stands.
    // "MD5-ish" is no real algorithm name; it shows that the value is carried over unchecked.
    const std::string protection =
        "<workbookProtection workbookPassword=\"DAA7\" lockStructure=\"1\" lockWindows=\"1\" "
        "revisionsAlgorithmName=\"MD5-ish\" revisionsSpinCount=\"7\" workbookAlgorithmName=\"SHA-512\" "
        "workbookHashValue=\"q0+Yh4Z3c2Rn/w==\" workbookSaltValue=\"c2FsdA==\" workbookSpinCount=\"100000\"/>";
    // The children in the schema's order.
    const std::vector<std::string> children{
        "<fileVersion appName=\"xl\" lastEdited=\"7\" lowestEdited=\"7\" rupBuild=\"27328\"/>",
        "<fileSharing readOnlyRecommended=\"1\" userName=\"Ann &amp; Bo\" algorithmName=\"SHA-512\" "
        "hashValue=\"aGFzaA==\" saltValue=\"c2FsdA==\" spinCount=\"100000\"/>",
        "<workbookPr codeName=\"Book\"/>",
        protection,
        "<bookViews><workbookView xWindow=\"1\" yWindow=\"2\" windowWidth=\"3\" windowHeight=\"4\"/></bookViews>",
        sheets_xml(1),
        "<functionGroups builtInGroupCount=\"18\"><functionGroup name=\"Mine\"/></functionGroups>",
        "<externalReferences><externalReference r:id=\"rId20\"/></externalReferences>",
        "<calcPr calcId=\"191029\"/>",
        "<oleSize ref=\"A1:D5\"/>",
        "<customWorkbookViews><customWorkbookView name=\"v\" guid=\"{00000000-0000-0000-0000-000000000001}\" "
        "windowWidth=\"9\" windowHeight=\"8\" activeSheetId=\"1\"/></customWorkbookViews>",
        "<pivotCaches><pivotCache cacheId=\"5\" r:id=\"rId21\"/></pivotCaches>",
        "<smartTagPr embed=\"1\"/>",
        "<smartTagTypes><smartTagType namespaceUri=\"urn:s\" name=\"n\"/></smartTagTypes>",
        "<webPublishing css=\"0\"/>",
        "<fileRecoveryPr repairLoad=\"1\"/>",
        "<webPublishObjects count=\"1\"><webPublishObject id=\"1\" divId=\"d\" destinationFile=\"f.htm\"/>"
        "</webPublishObjects>",
        "<extLst><ext uri=\"{BBE1A952-AA13-448e-AADC-164F8A28A991}\"><x14:slicerCaches><x14:slicerCache "
        "r:id=\"rId22\"/></x14:slicerCaches></ext><ext uri=\"{u}\" xmlns:x15=\"urn:other\"><x15:x a=\"b\">text"
        "</x15:x></ext></extLst>",
    };
    // The type and id of each relationship the part has. Every r:id used in the children above is
    // listed, since an element whose id leads nowhere is not written.
    const std::vector<std::pair<std::string, std::string>> relationships{
        {kiv::relationship_type::worksheet, "rId1"},
        {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLink", "rId20"},
        {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotCacheDefinition", "rId21"},
        {"http://schemas.microsoft.com/office/2007/relationships/slicerCache", "rId22"},
    };
    // The file lists the children out of order: the writer puts them in place.
    std::string shuffled;
    // Runs backwards through the list. The test comes before the decrement, so the unsigned k ends
    // the loop at 0 and is never used after wrapping round.
    for (size_t k = children.size(); k-- > 0;) shuffled += children[k];
    // The x14 prefix is declared on the workbook element alone, although only the extension list
    // uses it. The kept list has to bring the declaration along, or its prefix would be unbound in
    // the written part.
    const std::string source = declaration +
                               "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                               "xmlns:x14=\"" + x14 + "\">" + shuffled + "</workbook>";
    loaded_book book(source, relationships);
    const kiv::workbook_protection* read = book.wb->get_data().protection.get();
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->lockStructure);
    EXPECT_TRUE(read->lockWindows);
    // The file does not state lockRevision, so it must read as false while the two stated locks
    // are true.
    EXPECT_FALSE(read->lockRevision);
    EXPECT_EQ(read->workbookHashValue, "q0+Yh4Z3c2Rn/w==");
    // The spin count is held as text, as are the hash and the salt.
    EXPECT_EQ(read->workbookSpinCount, "100000");

    const std::string written = book.write();
    std::string expected;
    // The loop works on a copy of each child, as its ids are changed to the ones the writer gave
    // out.
    for (std::string child : children) {
        for (const char* id : {"rId1", "rId20", "rId21", "rId22"}) {
            const std::string from = std::string("r:id=\"") + id + "\"";
            const size_t at = child.find(from);
            // Most children name no part at all, and those that do use one id each, so usually
            // nothing is found.
            if (at == std::string::npos) continue;
            // Asks for the new id by the one the file used. This follows write(), so the ids are
            // those of the text being compared.
            const char* now = book.part->get_child_read_id(id);
            ASSERT_NE(now, nullptr) << id;
            child.replace(at, from.size(), std::string("r:id=\"") + now + "\"");
        }
        // The extension list keeps the namespace it takes from the workbook element.
        if (child.starts_with("<extLst>")) child.insert(7, " xmlns:x14=\"" + x14 + "\"");
        expected += child;
    }
    EXPECT_EQ(compare_xml(declaration + written_open + expected + "</workbook>", written), "") << written;
    // The tree comparison above is followed by a search for the exact text, which also fixes the
    // order and spelling of the protection's attributes.
    EXPECT_NE(written.find(protection), std::string::npos) << written;  // attribute for attribute

    // Read again, the part writes the same.
    std::vector<std::pair<std::string, std::string>> renumbered;
    // The written part uses the new ids, so the second workbook needs relationships with the same
    // types under those ids. With the old ones its kept elements would point to nothing and be
    // dropped.
    for (const auto& [type, id] : relationships) renumbered.emplace_back(type, book.part->get_child_read_id(id.c_str()));
    loaded_book again(written, renumbered);
    EXPECT_EQ(again.write(), written);

    // A kept element naming a part that is not there is left out.
    loaded_book orphan(source, {{kiv::relationship_type::worksheet, "rId1"}});
    const std::string orphan_written = orphan.write();
    EXPECT_EQ(orphan_written.find("pivotCaches"), std::string::npos) << orphan_written;
    EXPECT_EQ(orphan_written.find("externalReferences"), std::string::npos) << orphan_written;

    loaded_book plain(workbook_xml(sheets_xml(1)));
    const std::string plain_written = plain.write();
    // Two of the entries are beginnings of names: smartTag covers smartTagPr and smartTagTypes,
    // and webPublish covers webPublishing and webPublishObjects.
    for (const char* name : {"fileVersion", "fileSharing", "workbookProtection", "functionGroups", "externalReferences",
                             "oleSize", "customWorkbookViews", "pivotCaches", "smartTag", "webPublish",
                             "fileRecoveryPr", "extLst"})
        EXPECT_EQ(plain_written.find(name), std::string::npos) << name;
}

// openpyxl reads the protection of a file it wrote, saved here, as it reads
// the original's.
TEST(WorkbookPart, OpenpyxlReadsTheSavedProtectionAsTheOriginal) {
    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string original = xml_test::temp_path("protected.xlsx");
    const std::string saved = xml_test::temp_path("protected_saved.xlsx");
    // openpyxl itself makes the input, so the protection is in the form another program writes and
    // not in one shaped after this library's own writer.
    const auto [made, made_output] = xml_test::run_python(
        "import openpyxl\n"
        "from openpyxl.workbook.protection import WorkbookProtection\n"
        "wb = openpyxl.Workbook()\n"
        "wb.security = WorkbookProtection(workbookPassword='secret', lockStructure=True,\n"
        "    workbookAlgorithmName='SHA-512', workbookHashValue='q0+Yh4Z3c2Rn/w==',\n"
        "    workbookSaltValue='c2FsdA==', workbookSpinCount=100000)\n"
        "wb.save('" + original + "')\n");
    // The load below needs the file, so the test stops here with Python's output if the script
    // failed.
    ASSERT_EQ(made, 0) << made_output;

    kiv::xml_document_t doc;
    doc.load(original.c_str(), false);
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);

    // Prints eight protection settings on one line; both files go through the same script, so
    // equal lines mean equal settings.
    auto seen = [](const std::string& path) {
        const auto [status, output] = xml_test::run_python(
            "import openpyxl\n"
            "s = openpyxl.load_workbook('" + path + "').security\n"
            "print(s.lockStructure, s.lockWindows, s.lockRevision, s.workbookPassword, s.workbookAlgorithmName,\n"
            "      s.workbookHashValue, s.workbookSaltValue, s.workbookSpinCount)\n");
        EXPECT_EQ(status, 0) << output;
        return output;
    };
    const std::string expected = seen(original);
    // lockStructure is printed first and was set to True, so the line must begin with it. Without
    // this check two files that both lost their protection would compare as equal.
    EXPECT_EQ(expected.rfind("True ", 0), 0u) << expected;
    EXPECT_EQ(seen(saved), expected);
}

}  // namespace
