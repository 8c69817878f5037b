// Cells of files other programs wrote, as the worksheet functions see them
// after loading, and as the saved copy holds them.
#include <gtest/gtest.h>

#include <string>

#include "interface_fixture.h"
#include "package/package_util.h"

namespace {

class LoadedCells : public interface_test::scratch_test {
protected:
    // A one-sheet package of the given sheetData, loaded.
    kiv_document* load_sheet_data(const char* name, const std::string& sheet_data) {
        const std::string path = file(name);
        package_test::write_package(path, package_test::minimal_package(
                                              {{"xl/worksheets/sheet1.xml", package_test::sheet_xml(sheet_data)}}));
        return load_document(path.c_str());
    }
};

// Texts of python3-openpyxl's reading of the first sheet's cells: "A1 datetime 2024-02-29 00:00:00".
std::string openpyxl_cells(const std::string& path) {
    const auto [status, out] = package_test::run_command(
        "/usr/bin/python3 -c \"import openpyxl\n"
        "ws = openpyxl.load_workbook('" + path + "').worksheets[0]\n"
        "for row in ws.iter_rows():\n"
        "    for c in row:\n"
        "        if c.value is not None: print(c.coordinate, type(c.value).__name__, c.value)\"");
    EXPECT_EQ(status, 0) << out;
    return out;
}

// t="d" cells (ISO 8601 texts, as several writers put dates) are date-times
// of the workbook and are saved as serials with a date-time format.
TEST_F(LoadedCells, DatesWrittenAsTextAreDateTimesAndSaveAsSerials) {
    kiv_document* doc = load_sheet_data(
        "dates.xlsx", "<sheetData><row r=\"1\"><c r=\"A1\" t=\"d\"><v>2024-02-29</v></c>"
                      "<c r=\"B1\" t=\"d\"><v>2024-02-29T06:00:00.000Z</v></c><c r=\"C1\" t=\"d\"><v>06:30:00</v></c>"
                      "<c r=\"D1\"><v>45351</v></c></row></sheetData>");
    if (!doc) SKIP_WHILE_XLSX_MISSING();
    ASSERT_NE(doc, nullptr) << run_msg();
    kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
    for (int col = 1; col <= 3; ++col) EXPECT_EQ(ws_cell_type(ws, 1, col), 4) << col;
    EXPECT_EQ(ws_cell_type(ws, 1, 4), 1);
    EXPECT_EQ(ws_get_datetime(ws, 1, 1), 45351.0);
    EXPECT_EQ(ws_get_datetime(ws, 1, 2), 45351.25);
    EXPECT_NEAR(ws_get_datetime(ws, 1, 3), 6.5 / 24, 1e-12);

    const std::string saved = file("dates_saved.xlsx");
    ASSERT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
    doc_release(doc);
    const std::string sheet = package_test::entry_of(package_test::read_package(saved), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(sheet.find("t=\"d\""), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<v>45351</v>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<v>45351.25</v>"), std::string::npos) << sheet;

    kiv_document* again = load_document(saved.c_str());
    ASSERT_NE(again, nullptr) << run_msg();
    kiv_worksheet* back = wb_get_sheet(doc_get_workbook(again), 0);
    for (int col = 1; col <= 3; ++col) EXPECT_EQ(ws_cell_type(back, 1, col), 4) << col;
    EXPECT_EQ(ws_get_datetime(back, 1, 2), 45351.25);
    doc_release(again);

    if (!package_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string cells = openpyxl_cells(saved);
    for (const char* line : {"A1 datetime 2024-02-29 00:00:00", "B1 datetime 2024-02-29 06:00:00", "C1 time 06:30:00",
                             "D1 int 45351"})
        EXPECT_NE(cells.find(line), std::string::npos) << line << "\n" << cells;
}

}  // namespace
