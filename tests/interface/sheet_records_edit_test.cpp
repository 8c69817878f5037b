// A loaded sheet's ignored errors and note boxes after ws_insert_row and
// ws_insert_col: saved where the cells went, in the sheet's XML and in the
// note shapes of its VML drawing; conditional formats, validations and
// ignored errors across a band edit's border; another workbook's column in
// a formula through an edit, a save and a load.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/source/ziputil.h"
#include "interface_fixture.h"

namespace sheet_records_edit {

class RecordsEdit : public interface_test::scratch_test {
protected:
    // A fixture with `text` inserted into its first sheet before `marker`.
    std::string patched_input(const char* fixture, const char* marker, const std::string& text) {
        kiv::zip_archive in;
        in.open_zip_file(interface_test::data_file(fixture));
        const std::string path = file("in.xlsx");
        kiv::zip_archive out;
        out.create_zip_file(path);
        for (const auto& entry : in.entries()) {
            std::string bytes = in.read_entry(entry.name);
            if (entry.name == "xl/worksheets/sheet1.xml") bytes.insert(bytes.find(marker), text);
            out.add_file_to_zip(entry.name);
            out.write_file_stream(entry.name, bytes.data(), static_cast<uint32_t>(bytes.size()));
            out.close_file_in_zip();
        }
        in.close_zip_file();
        out.close_zip_file();
        return path;
    }

    // lxw_comments (notes on A1, B2 and D4 with their box anchors) with an
    // ignoredErrors element added to its sheet.
    std::string input_with_ignored_errors() {
        return patched_input("xlsx/lxw_comments.xlsx", "<legacyDrawing",
                             "<ignoredErrors><ignoredError sqref=\"A1:A3 D4\" numberStoredAsText=\"1\"/>"
                             "</ignoredErrors>");
    }
};

TEST_F(RecordsEdit, IgnoredErrorsAndNoteBoxesMoveWithInsertedRowsAndColumns) {
    kiv_document* doc = load_document(input_with_ignored_errors().c_str());
    if (!doc) SKIP_WHILE_XLSX_MISSING();
    ASSERT_NE(doc, nullptr) << run_msg();
    kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
    // Two rows open before row 2, one column before column A.
    ASSERT_TRUE(ws_insert_row(ws, 2, 2));
    ASSERT_TRUE(ws_insert_col(ws, 1, 1));
    const std::string saved = file("saved.xlsx");
    ASSERT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
    doc_release(doc);

    const std::string sheet = interface_test::package_entry(saved, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(interface_test::regex_groups(sheet, "<ignoredError ([^>]*)/>"),
              (std::vector<std::string>{"sqref=\"B1:B5 E6\" numberStoredAsText=\"1\""}));
    // The notes went from A1, B2 and D4 to B1, C4 and E6; each box's edges
    // from row 2 on moved down by two, every column edge right by one.
    const std::string vml = interface_test::package_entry(saved, "", ".vml");
    EXPECT_EQ(interface_test::regex_groups(vml, "<x:Row>(\\d+)</x:Row>"), (std::vector<std::string>{"0", "3", "5"}));
    EXPECT_EQ(interface_test::regex_groups(vml, "<x:Column>(\\d+)</x:Column>"),
              (std::vector<std::string>{"1", "2", "4"}));
    EXPECT_EQ(interface_test::regex_groups(vml, "<x:Anchor>([^<]*)</x:Anchor>"),
              (std::vector<std::string>{"2, 15, 0, 2, 4, 15, 5, 16", "3, 15, 0, 10, 5, 15, 6, 4",
                                        "5, 15, 4, 10, 7, 15, 8, 4"}));
}

// A conditional format, a validation and an ignored error over C7:E12
// while the cells D10:E14 and those right of them move three columns left
// (A10:C14 deleted): LibreOffice, making the same edit, leaves the areas
// C7:E9 and A10:B12 (scripts/lo_band_shift.py). The part that moved reads
// from its own first cell: A10 stood at D10, where C7>A1 read D10>B4.
TEST_F(RecordsEdit, AreasAcrossABandEditSplitIntoThePartThatMovesAndThePartThatStays) {
    const std::string records =
        "<conditionalFormatting sqref=\"C7:E12\"><cfRule type=\"expression\" priority=\"1\">"
        "<formula>C7&gt;A1</formula></cfRule></conditionalFormatting>"
        "<dataValidations count=\"1\"><dataValidation type=\"custom\" sqref=\"C7:E12\">"
        "<formula1>C7&gt;A1</formula1></dataValidation></dataValidations>";
    const std::string path = patched_input("xlsx/lxw_comments.xlsx", "<pageMargins", records);
    kiv_document* doc = load_document(path.c_str());
    if (!doc) SKIP_WHILE_XLSX_MISSING();
    ASSERT_NE(doc, nullptr) << run_msg();
    kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
    ASSERT_TRUE(ws_shift_range_left(ws, 10, 14, 4, 3)) << run_msg();
    const std::string saved = file("saved.xlsx");
    ASSERT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
    doc_release(doc);

    const std::string sheet = interface_test::package_entry(saved, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(interface_test::regex_groups(sheet, "<conditionalFormatting sqref=\"([^\"]*)\""),
              (std::vector<std::string>{"C7:E9", "A10:B12"}));
    EXPECT_EQ(interface_test::regex_groups(sheet, "<formula>([^<]*)</formula>"),
              (std::vector<std::string>{"C7&gt;A1", "A10&gt;B4"}));
    EXPECT_EQ(interface_test::regex_groups(sheet, "<dataValidation [^>]*sqref=\"([^\"]*)\""),
              (std::vector<std::string>{"C7:E9", "A10:B12"}));
    EXPECT_EQ(interface_test::regex_groups(sheet, "<formula1>([^<]*)</formula1>"),
              (std::vector<std::string>{"C7&gt;A1", "A10&gt;B4"}));

    // An ignored error has no formulas: its areas stay one record.
    doc = load_document(patched_input("xlsx/lxw_comments.xlsx", "<legacyDrawing",
                                      "<ignoredErrors><ignoredError sqref=\"C7:E12\" numberStoredAsText=\"1\"/>"
                                      "</ignoredErrors>")
                            .c_str());
    ASSERT_NE(doc, nullptr) << run_msg();
    ASSERT_TRUE(ws_shift_range_left(wb_get_sheet(doc_get_workbook(doc), 0), 10, 14, 4, 3)) << run_msg();
    ASSERT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
    doc_release(doc);
    EXPECT_EQ(interface_test::regex_groups(interface_test::package_entry(saved, "xl/worksheets/sheet1.xml"),
                                           "<ignoredError sqref=\"([^\"]*)\""),
              (std::vector<std::string>{"C7:E9 A10:B12"}));
}

// Many records through one edit keep their order: those deleted go, those
// split have their moved part right after them, the others stay in place.
TEST_F(RecordsEdit, RecordsKeepTheirOrderWhileSomeGoAndSomeSplit) {
    std::string records;
    for (const char* area : {"A1", "B11", "C7:E12", "F20", "E11"}) {
        const std::string first = std::string(area).substr(0, std::string(area).find(':'));
        records += std::string("<conditionalFormatting sqref=\"") + area +
                   "\"><cfRule type=\"expression\" priority=\"1\"><formula>" + first +
                   "&gt;A1</formula></cfRule></conditionalFormatting>";
    }
    kiv_document* doc = load_document(patched_input("xlsx/lxw_comments.xlsx", "<pageMargins", records).c_str());
    if (!doc) SKIP_WHILE_XLSX_MISSING();
    ASSERT_NE(doc, nullptr) << run_msg();
    // A10:C14 deleted, what stood right of it three columns left.
    ASSERT_TRUE(ws_shift_range_left(wb_get_sheet(doc_get_workbook(doc), 0), 10, 14, 4, 3)) << run_msg();
    const std::string saved = file("saved.xlsx");
    ASSERT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
    doc_release(doc);

    const std::string sheet = interface_test::package_entry(saved, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(interface_test::regex_groups(sheet, "<conditionalFormatting sqref=\"([^\"]*)\""),
              (std::vector<std::string>{"A1", "C7:E9", "A10:B12", "F20", "B11"}));
    EXPECT_EQ(interface_test::regex_groups(sheet, "<formula>([^<]*)</formula>"),
              (std::vector<std::string>{"A1&gt;A1", "C7&gt;A1", "A10&gt;B4", "F20&gt;A1", "B11&gt;A1"}));
}

// The newer forms kept in the sheet's extensions split the same way: the
// moved part becomes a copy of the record after it, with rule ids of its
// own, and a list's count follows. A record holding a rule that a rule of
// the sheet links to (a data bar) stays whole, as that rule does.
TEST_F(RecordsEdit, ExtensionRecordsAcrossABandEditSplitAsTheSheetsOwnDo) {
    const std::string x14 = "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"";
    const std::string xm = "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"";
    const std::string records =
        "<conditionalFormatting sqref=\"C7:E12\"><cfRule type=\"dataBar\" priority=\"2\"><dataBar>"
        "<cfvo type=\"min\"/><cfvo type=\"max\"/><color rgb=\"FF638EC6\"/></dataBar><extLst>"
        "<ext uri=\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\" " + x14 +
        "><x14:id>{00000000-0000-0000-0000-00000000000B}</x14:id></ext></extLst></cfRule></conditionalFormatting>"
        "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" " + x14 + "><x14:conditionalFormattings>"
        "<x14:conditionalFormatting " + xm + "><x14:cfRule type=\"expression\" priority=\"1\" "
        "id=\"{00000000-0000-0000-0000-00000000000A}\"><xm:f>C7&gt;A1</xm:f></x14:cfRule>"
        "<xm:sqref>C7:E12</xm:sqref></x14:conditionalFormatting>"
        "<x14:conditionalFormatting " + xm + "><x14:cfRule type=\"dataBar\" "
        "id=\"{00000000-0000-0000-0000-00000000000B}\"><x14:dataBar><x14:cfvo type=\"formula\"><xm:f>A1</xm:f>"
        "</x14:cfvo><x14:cfvo type=\"autoMax\"/></x14:dataBar></x14:cfRule><xm:sqref>C7:E12</xm:sqref>"
        "</x14:conditionalFormatting></x14:conditionalFormattings></ext>"
        "<ext uri=\"{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}\" " + x14 + "><x14:dataValidations count=\"1\" " + xm +
        "><x14:dataValidation type=\"custom\"><x14:formula1><xm:f>C7&gt;A1</xm:f></x14:formula1>"
        "<xm:sqref>C7:E12</xm:sqref></x14:dataValidation></x14:dataValidations></ext></extLst>";
    const std::string path = patched_input("xlsx/lxw_comments.xlsx", "</worksheet>", records);
    kiv_document* doc = load_document(path.c_str());
    if (!doc) SKIP_WHILE_XLSX_MISSING();
    ASSERT_NE(doc, nullptr) << run_msg();
    ASSERT_TRUE(ws_shift_range_left(wb_get_sheet(doc_get_workbook(doc), 0), 10, 14, 4, 3)) << run_msg();
    const std::string saved = file("saved.xlsx");
    ASSERT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
    doc_release(doc);

    const std::string sheet = interface_test::package_entry(saved, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(interface_test::regex_groups(sheet, "<xm:sqref>([^<]*)</xm:sqref>"),
              (std::vector<std::string>{"C7:E9", "A10:B12", "C7:E9 A10:B12", "C7:E9", "A10:B12"}));
    EXPECT_EQ(interface_test::regex_groups(sheet, "<xm:f>([^<]*)</xm:f>"),
              (std::vector<std::string>{"C7&gt;A1", "A10&gt;B4", "A1", "C7&gt;A1", "A10&gt;B4"}));
    const auto ids = interface_test::regex_groups(sheet, "<x14:cfRule [^>]*id=\"([^\"]*)\"");
    ASSERT_EQ(ids.size(), 3u) << sheet;
    EXPECT_EQ(ids[0], "{00000000-0000-0000-0000-00000000000A}");
    EXPECT_NE(ids[1], ids[0]);
    EXPECT_TRUE(std::regex_match(ids[1], std::regex("\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}"))) << ids[1];
    EXPECT_EQ(ids[2], "{00000000-0000-0000-0000-00000000000B}");
    EXPECT_EQ(interface_test::regex_groups(sheet, "<x14:dataValidations count=\"(\\d+)\""),
              std::vector<std::string>{"2"});
}

// [1]!A:A (another workbook's column, named without a sheet) is saved as it
// is written, so that after a load it still parses and follows edits.
TEST_F(RecordsEdit, AColumnOfAnotherWorkbookWithoutASheetFollowsEditsAfterASaveAndALoad) {
    kiv_document* doc = load_document(interface_test::data_file("xlsx/lo_writer.xlsx").c_str());
    if (!doc) SKIP_WHILE_XLSX_MISSING();
    ASSERT_NE(doc, nullptr) << run_msg();
    kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
    ASSERT_TRUE(ws_set_formula(ws, 20, 3, "A1+[1]!A:A")) << run_msg();
    ASSERT_TRUE(ws_insert_row(ws, 1, 1)) << run_msg();
    ASSERT_STREQ(ws_get_formula_expr(ws, 21, 3), "A2+[1]!A:A");
    const std::string saved = file("saved.xlsx");
    ASSERT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
    doc_release(doc);

    doc = load_document(saved.c_str());
    ASSERT_NE(doc, nullptr) << run_msg();
    ws = wb_get_sheet(doc_get_workbook(doc), 0);
    ASSERT_STREQ(ws_get_formula_expr(ws, 21, 3), "A2+[1]!A:A");
    ASSERT_TRUE(ws_insert_row(ws, 1, 1)) << run_msg();
    EXPECT_STREQ(ws_get_formula_expr(ws, 22, 3), "A3+[1]!A:A");
    doc_release(doc);
}

}  // namespace sheet_records_edit
