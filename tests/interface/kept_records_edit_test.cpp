// A loaded sheet's kept records after ws_insert_row and ws_insert_col: the
// cell watch, the custom view, the check box (its anchor and linked cell in
// the sheet, its shape in the VML drawing and its properties part) and the
// notes' threads are saved where the cells went. A drawing whose shapes name its relationships is
// saved from its bytes as read: the notes and the check box move in them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/source/ziputil.h"
#include "interface_fixture.h"
#include "python_runner.h"

namespace kept_records_edit {

constexpr const char* sheet_records =
    "<customSheetViews><customSheetView guid=\"{5D1A0C3B-0000-4000-8000-000000000001}\" topLeftCell=\"B2\">"
    "<selection activeCell=\"C3\" sqref=\"C3:D4\"/></customSheetView></customSheetViews>"
    "<cellWatches><cellWatch r=\"B3\"/></cellWatches>"
    "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
    "<mc:Choice xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" Requires=\"x14\">"
    "<controls><mc:AlternateContent><mc:Choice Requires=\"x14\"><control shapeId=\"1028\" r:id=\"rId3\" "
    "name=\"Check Box 1\"><controlPr defaultSize=\"0\" autoFill=\"0\" autoLine=\"0\" autoPict=\"0\" "
    "linkedCell=\"$F$2\"><anchor moveWithCells=\"1\"><from>"
    "<xdr:col xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">1</xdr:col>"
    "<xdr:colOff xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">0</xdr:colOff>"
    "<xdr:row xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">2</xdr:row>"
    "<xdr:rowOff xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">0</xdr:rowOff>"
    "</from><to>"
    "<xdr:col xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">3</xdr:col>"
    "<xdr:colOff xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">0</xdr:colOff>"
    "<xdr:row xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">3</xdr:row>"
    "<xdr:rowOff xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">0</xdr:rowOff>"
    "</to></anchor></controlPr></control></mc:Choice></mc:AlternateContent></controls></mc:Choice>"
    "</mc:AlternateContent>";

// The check box's shape: it moves with its cells keeping its size
// (SizeWithCells, as office programs read it) and shows F2.
std::string check_box_shape(bool picture_fill) {
    return std::string("<v:shapetype id=\"_x0000_t201\" coordsize=\"21600,21600\" o:spt=\"201\" "
                       "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/></v:shapetype>"
                       "<v:shape id=\"_x0000_s1028\" type=\"#_x0000_t201\" style=\"position:absolute;z-index:4\" "
                       "filled=\"f\" stroked=\"f\" o:insetmode=\"auto\">") +
           (picture_fill ? "<v:imagedata o:relid=\"rId1\" o:title=\"\"/>" : "") +
           "<x:ClientData ObjectType=\"Checkbox\"><x:SizeWithCells/><x:Anchor>1, 0, 2, 0, 3, 0, 3, 0</x:Anchor>"
           "<x:AutoFill>False</x:AutoFill><x:FmlaLink>$F$2</x:FmlaLink><x:NoThreeD/></x:ClientData></v:shape>";
}

// The threads of the notes on A1, B2 (with a reply) and D4.
constexpr const char* threads =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<ThreadedComments "
    "xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\">"
    "<threadedComment ref=\"A1\" dT=\"2026-01-05T10:00:00.00\" personId=\"{00000000-0000-4000-8000-00000000000A}\" "
    "id=\"{00000000-0000-4000-8000-000000000001}\"><text>on A1</text></threadedComment>"
    "<threadedComment ref=\"B2\" dT=\"2026-01-05T10:01:00.00\" personId=\"{00000000-0000-4000-8000-00000000000A}\" "
    "id=\"{00000000-0000-4000-8000-000000000002}\"><text>on B2</text></threadedComment>"
    "<threadedComment ref=\"B2\" dT=\"2026-01-05T10:02:00.00\" personId=\"{00000000-0000-4000-8000-00000000000A}\" "
    "id=\"{00000000-0000-4000-8000-000000000003}\" parentId=\"{00000000-0000-4000-8000-000000000002}\">"
    "<text>a reply</text></threadedComment>"
    "<threadedComment ref=\"D4\" dT=\"2026-01-05T10:03:00.00\" personId=\"{00000000-0000-4000-8000-00000000000A}\" "
    "id=\"{00000000-0000-4000-8000-000000000004}\"><text>on D4</text></threadedComment></ThreadedComments>";

class KeptRecordsEdit : public interface_test::scratch_test {
protected:
    // lxw_comments (notes on A1, B2 and D4) with the records above; with
    // `picture_fill` the check box's shape names an image of its drawing;
    // without `control_part` the control names a relationship the file
    // does not have.
    std::string input(bool picture_fill, bool control_part = true) {
        kiv::zip_archive in;
        in.open_zip_file(interface_test::data_file("xlsx/lxw_comments.xlsx"));
        const std::string path = file(picture_fill ? "filled.xlsx" : "plain.xlsx");
        kiv::zip_archive out;
        out.create_zip_file(path);
        const auto add = [&](const std::string& name, const std::string& bytes) {
            out.add_file_to_zip(name);
            out.write_file_stream(name, bytes.data(), static_cast<uint32_t>(bytes.size()));
            out.close_file_in_zip();
        };
        for (const auto& entry : in.entries()) {
            std::string bytes = in.read_entry(entry.name);
            if (entry.name == "xl/worksheets/sheet1.xml") {
                bytes.insert(bytes.find("<pageMargins"), sheet_records);
            } else if (entry.name == "xl/drawings/vmlDrawing1.vml") {
                bytes.insert(bytes.rfind("</xml>"), check_box_shape(picture_fill));
            } else if (entry.name == "xl/worksheets/_rels/sheet1.xml.rels") {
                bytes.insert(bytes.rfind("</Relationships>"),
                             "<Relationship Id=\"rId9\" Type=\"http://schemas.microsoft.com/office/2017/10/"
                             "relationships/threadedComment\" Target=\"../threadedComments/threadedComment1.xml\"/>");
                if (control_part)
                    bytes.insert(bytes.rfind("</Relationships>"),
                                 "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                                 "2006/relationships/ctrlProp\" Target=\"../ctrlProps/ctrlProp1.xml\"/>");
            } else if (entry.name == "[Content_Types].xml") {
                bytes.insert(bytes.rfind("</Types>"),
                             "<Default Extension=\"png\" ContentType=\"image/png\"/><Override "
                             "PartName=\"/xl/ctrlProps/ctrlProp1.xml\" "
                             "ContentType=\"application/vnd.ms-excel.controlproperties+xml\"/><Override "
                             "PartName=\"/xl/threadedComments/threadedComment1.xml\" "
                             "ContentType=\"application/vnd.ms-excel.threadedcomments+xml\"/>");
            }
            add(entry.name, bytes);
        }
        add("xl/threadedComments/threadedComment1.xml", threads);
        if (control_part)
            add("xl/ctrlProps/ctrlProp1.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<formControlPr "
                "xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" objectType=\"CheckBox\" "
                "fmlaLink=\"$F$2\" lockText=\"1\" noThreeD=\"1\"/>");
        if (picture_fill) {
            add("xl/drawings/_rels/vmlDrawing1.vml.rels",
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                "Target=\"../media/image1.png\"/></Relationships>");
            add("xl/media/image1.png", interface_test::read_file(interface_test::data_file("images/real.png")));
        }
        in.close_zip_file();
        out.close_zip_file();
        return path;
    }

    // Loads the input, opens two rows before row 2 and a column before
    // column A, and saves; the saved file's path, empty when skipped.
    std::string edited(bool picture_fill) {
        kiv_document* doc = load_document(input(picture_fill).c_str());
        if (!doc) return {};
        kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
        EXPECT_TRUE(ws_insert_row(ws, 2, 2)) << run_msg();
        EXPECT_TRUE(ws_insert_col(ws, 1, 1)) << run_msg();
        const std::string saved = file(picture_fill ? "filled_saved.xlsx" : "plain_saved.xlsx");
        EXPECT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
        doc_release(doc);
        return saved;
    }

    void check(const std::string& saved) {
        const std::string sheet = interface_test::package_entry(saved, "xl/worksheets/sheet1.xml");
        EXPECT_EQ(interface_test::regex_groups(sheet, "<cellWatch r=\"([^\"]*)\"/>"), (std::vector<std::string>{"C5"}));
        EXPECT_EQ(interface_test::regex_groups(sheet, "<customSheetView [^>]*topLeftCell=\"([^\"]*)\""),
                  (std::vector<std::string>{"C4"}));
        EXPECT_NE(sheet.find("<selection activeCell=\"D5\" sqref=\"D5:E6\"/>"), std::string::npos) << sheet;
        EXPECT_EQ(interface_test::regex_groups(sheet, "linkedCell=\"([^\"]*)\""), (std::vector<std::string>{"$G$4"}));
        // From B3 to D4 (0-based 1, 2 to 3, 3), moved right by one and down by two.
        EXPECT_EQ(interface_test::regex_groups(sheet, ">(\\d+)</xdr:(?:col|row)>"),
                  (std::vector<std::string>{"2", "4", "4", "5"}));
        const std::string vml = interface_test::package_entry(saved, "", ".vml");
        EXPECT_EQ(interface_test::regex_groups(vml, "<x:Anchor>(1, 0[^<]*|2, 0[^<]*)</x:Anchor>"),
                  (std::vector<std::string>{"2, 0, 4, 0, 4, 0, 5, 0"}));
        EXPECT_EQ(interface_test::regex_groups(vml, "<x:FmlaLink>([^<]*)</x:FmlaLink>"),
                  (std::vector<std::string>{"$G$4"}));
        // The notes went from A1, B2 and D4 to B1, C4 and E6.
        EXPECT_EQ(interface_test::regex_groups(vml, "<x:Row>(\\d+)</x:Row>"),
                  (std::vector<std::string>{"0", "3", "5"}));
        EXPECT_EQ(interface_test::regex_groups(vml, "<x:Column>(\\d+)</x:Column>"),
                  (std::vector<std::string>{"1", "2", "4"}));
        const std::string properties = interface_test::package_entry(saved, "", "ctrlProp1.xml");
        EXPECT_NE(properties.find("fmlaLink=\"$G$4\""), std::string::npos) << properties;
        // The threads stay on their notes' cells.
        EXPECT_EQ(interface_test::regex_groups(interface_test::package_entry(saved, "", "threadedComment1.xml"),
                                               "<threadedComment ref=\"([^\"]*)\""),
                  (std::vector<std::string>{"B1", "C4", "C4", "E6"}));
    }
};

TEST_F(KeptRecordsEdit, KeptRecordsAndShapesMoveWithInsertedRowsAndColumns) {
    const std::string saved = edited(false);
    if (saved.empty()) SKIP_WHILE_XLSX_MISSING();
    ASSERT_FALSE(saved.empty()) << run_msg();
    check(saved);
    if (test_python::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-openpyxl is not installed";
    EXPECT_EQ(test_python::system("/usr/bin/python3 -c 'import sys, openpyxl; openpyxl.load_workbook(sys.argv[1])' " +
                                  saved),
              0);
}

TEST_F(KeptRecordsEdit, ShapesOfADrawingSavedAsReadMoveInItsBytes) {
    const std::string saved = edited(true);
    if (saved.empty()) SKIP_WHILE_XLSX_MISSING();
    ASSERT_FALSE(saved.empty()) << run_msg();
    check(saved);
    const std::string vml = interface_test::package_entry(saved, "", ".vml");
    EXPECT_NE(vml.find("<v:imagedata o:relid=\"rId1\" o:title=\"\"/>"), std::string::npos) << vml;
}

// A deleted row takes the threads of its notes, replies included, with it;
// the others move up with their cells.
TEST_F(KeptRecordsEdit, ThreadsOfNotesOnDeletedLinesGoWithThem) {
    kiv_document* doc = load_document(input(false).c_str());
    if (!doc) SKIP_WHILE_XLSX_MISSING();
    ASSERT_NE(doc, nullptr) << run_msg();
    kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
    ASSERT_TRUE(ws_delete_row(ws, 2, 2)) << run_msg();
    const std::string saved = file("deleted_saved.xlsx");
    EXPECT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
    doc_release(doc);
    const std::string part = interface_test::package_entry(saved, "", "threadedComment1.xml");
    EXPECT_EQ(interface_test::regex_groups(part, "<threadedComment ref=\"([^\"]*)\""),
              (std::vector<std::string>{"A1", "D3"}));
    EXPECT_EQ(part.find("a reply"), std::string::npos) << part;
}

// A control naming a relationship the file does not have goes with a
// message, and so do the wrappers it leaves empty (the controls list, the
// Choices and AlternateContents around it): the saved sheet holds no
// element that must hold something and holds nothing. The custom view and
// the cell watch beside them stay; openpyxl reads the copy.
TEST_F(KeptRecordsEdit, AControlNamingNoRelationshipLeavesNoEmptyWrapper) {
    kiv_document* doc = load_document(input(false, false).c_str());
    if (!doc) SKIP_WHILE_XLSX_MISSING();
    ASSERT_NE(doc, nullptr) << run_msg();
    const std::string saved = file("no_control_part_saved.xlsx");
    EXPECT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
    doc_release(doc);
    const std::string sheet = interface_test::package_entry(saved, "xl/worksheets/sheet1.xml");
    for (const char* gone : {"<controls", "<control ", "<mc:Choice", "<mc:AlternateContent", "rId3"})
        EXPECT_EQ(sheet.find(gone), std::string::npos) << gone << "\n" << sheet;
    EXPECT_NE(sheet.find("<cellWatch r=\"B3\"/>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<customSheetView "), std::string::npos) << sheet;
    kiv_document* again = load_document(saved.c_str());
    EXPECT_NE(again, nullptr) << run_msg();
    if (again) doc_release(again);
    if (test_python::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-openpyxl is not installed";
    EXPECT_EQ(test_python::system("/usr/bin/python3 -c 'import sys, openpyxl; openpyxl.load_workbook(sys.argv[1])' " +
                                  saved),
              0);
}

}  // namespace kept_records_edit
