// A loaded sheet's ignored errors and note boxes after ws_insert_row and
// ws_insert_col: saved where the cells went, in the sheet's XML and in the
// note shapes of its VML drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/ziputil.h"
#include "interface_fixture.h"

namespace sheet_records_edit {

class RecordsEdit : public interface_test::scratch_test {
protected:
    // lxw_comments (notes on A1, B2 and D4 with their box anchors) with an
    // ignoredErrors element added to its sheet.
    std::string input_with_ignored_errors() {
        kiv::zip_archive in;
        in.open_zip_file(interface_test::data_file("xlsx/lxw_comments.xlsx"));
        const std::string path = file("in.xlsx");
        kiv::zip_archive out;
        out.create_zip_file(path);
        for (const auto& entry : in.entries()) {
            std::string bytes = in.read_entry(entry.name);
            if (entry.name == "xl/worksheets/sheet1.xml")
                bytes.insert(bytes.find("<legacyDrawing"),
                             "<ignoredErrors><ignoredError sqref=\"A1:A3 D4\" numberStoredAsText=\"1\"/>"
                             "</ignoredErrors>");
            out.add_file_to_zip(entry.name);
            out.write_file_stream(entry.name, bytes.data(), static_cast<uint32_t>(bytes.size()));
            out.close_file_in_zip();
        }
        in.close_zip_file();
        out.close_zip_file();
        return path;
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

}  // namespace sheet_records_edit
