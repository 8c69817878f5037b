// Cells of files other programs wrote, as the worksheet functions see them
// after loading, and as the saved copy holds them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

// A shared formula's follower that stands before the group's first cell
// (cells out of column order in a row, rows out of order, a cell naming
// another row than its row element, which places it) holds the group's
// formula moved to its cell: the file loads with a message naming the first
// such cell, and the saved copy loads again with the same formulas, as
// python3-openpyxl reads them too. Followers after the first cell stay in
// their group.
TEST_F(LoadedCells, FollowersBeforeTheirSharedFormulasFirstCellTakeTheFormulaMovedToThem) {
    struct case_t {
        const char* what;
        const char* rows;
        const char* message;
        std::vector<std::pair<const char*, const char*>> formulas;  // cell, text
        const char* early;   // a follower before the first cell, which keeps its result
        double result;
        std::vector<const char*> values;  // the plain values, as openpyxl lists them
    };
    const case_t cases[] = {
        {"cells out of column order",
         "<row r=\"1\" spans=\"1:3\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c><c r=\"C1\"><v>3</v></c></row>"
         "<row r=\"2\" spans=\"1:3\"><c r=\"C2\"><f t=\"shared\" ref=\"A2:C2\" si=\"0\">C1*10</f><v>30</v></c>"
         "<c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>10</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>20</v></c></row>"
         "<row r=\"3\" spans=\"1:3\"><c r=\"A3\"><f t=\"shared\" ref=\"A3:C3\" si=\"1\">A2+1</f><v>11</v></c>"
         "<c r=\"B3\"><f t=\"shared\" si=\"1\"/><v>21</v></c><c r=\"C3\"><f t=\"shared\" si=\"1\"/><v>31</v></c></row>",
         "Sheet \"Sheet1\": 2 cells follow a shared formula from before its first cell (A2 before C2); each holds "
         "the formula moved to it.",
         {{"A2", "A1*10"}, {"B2", "B1*10"}, {"C2", "C1*10"}, {"A3", "A2+1"}, {"B3", "B2+1"}, {"C3", "C2+1"}},
         "B2", 20, {"A1 int 1", "B1 int 2", "C1 int 3"}},
        {"rows out of order",
         "<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>"
         "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" ref=\"B2:B4\" si=\"0\">A3*2</f><v>0</v></c></row>"
         "<row r=\"2\"><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>10</v></c></row>"
         "<row r=\"4\"><c r=\"B4\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>",
         "Sheet \"Sheet1\": 1 cell follows a shared formula from before its first cell (B2 before B3); each holds "
         "the formula moved to it.",
         {{"B2", "A2*2"}, {"B3", "A3*2"}, {"B4", "A4*2"}},
         "B2", 10, {"A1 int 5"}},
        {"a cell naming another row",
         "<row r=\"1\"><c r=\"B1\"><f t=\"shared\" ref=\"A1:B1\" si=\"0\">B2*2</f><v>8</v></c></row>"
         "<row r=\"2\"><c r=\"A2\"><v>3</v></c><c r=\"B2\"><v>4</v></c></row>"
         "<row r=\"3\"><c r=\"A3\"><v>7</v></c><c r=\"A1\"><f t=\"shared\" si=\"0\"/><v>6</v></c>"
         "<c r=\"C3\"><v>9</v></c></row>",
         "Sheet \"Sheet1\": 1 cell follows a shared formula from before its first cell (A1 before B1); each holds "
         "the formula moved to it.",
         {{"A1", "A2*2"}, {"B1", "B2*2"}},
         "A1", 6, {"A2 int 3", "B2 int 4", "A3 int 7", "C3 int 9"}},
        {"a follower in an earlier row, read before its first cell",
         "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"0\"/><v>8</v></c><c r=\"B1\"><v>4</v></c></row>"
         "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\">B2*2</f><v>6</v></c><c r=\"B2\"><v>3</v></c>"
         "</row><row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"/><v>10</v></c><c r=\"B3\"><v>5</v></c></row>",
         "Sheet \"Sheet1\": 1 cell follows a shared formula from before its first cell (A1 before A2); each holds "
         "the formula moved to it.",
         {{"A1", "B1*2"}, {"A2", "B2*2"}, {"A3", "B3*2"}},
         "A1", 8, {"B1 int 4", "B2 int 3", "B3 int 5"}},
        {"a follower read before its first cell in its row",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
         "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"3\"/><v>10</v></c>"
         "<c r=\"B2\"><f t=\"shared\" ref=\"A2:C2\" si=\"3\">B1*10</f><v>20</v></c>"
         "<c r=\"C2\"><f t=\"shared\" si=\"3\"/><v>0</v></c></row>",
         "Sheet \"Sheet1\": 1 cell follows a shared formula from before its first cell (A2 before B2); each holds "
         "the formula moved to it.",
         {{"A2", "A1*10"}, {"B2", "B1*10"}, {"C2", "C1*10"}},
         "A2", 10, {"A1 int 1", "B1 int 2"}},
        // The first cell's si cannot be read: its text and ref can, and the
        // cells of its ref that follow no other group follow it.
        {"a first cell whose si cannot be read",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c>"
         "<c r=\"B2\"><f t=\"shared\" ref=\"B2:B4\" si=\"x\">A1+1</f><v>2</v></c></row>"
         "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>3</v></c></row>"
         "<row r=\"4\"><c r=\"B4\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>",
         "xl/worksheets/sheet1.xml, element f (cell B2): the si \"x\" is no number; the cell is the first of a "
         "shared formula that the cells of its ref follow, unless they follow another.",
         {{"B2", "A1+1"}, {"B3", "A2+1"}, {"B4", "A3+1"}},
         "B4", 4, {"A1 int 1", "A2 int 2", "A3 int 3"}},
        // Moved to a follower, a reference that would leave the sheet reads
        // #REF!, and the follower holds its own formula.
        {"a follower whose reference the move takes off the sheet",
         "<row r=\"3\"><c r=\"A3\"><v>5</v></c><c r=\"B3\"><f t=\"shared\" ref=\"B3:B4\" si=\"0\">A3*2+B$1</f>"
         "<v>10</v></c></row><row r=\"4\"><c r=\"A4\"><f t=\"shared\" si=\"0\"/><v>7</v></c>"
         "<c r=\"B4\"><f t=\"shared\" si=\"0\"/><v>14</v></c></row>",
         "Sheet \"Sheet1\": 1 cell follows a shared formula whose references, moved to it, leave the sheet (A4); "
         "each holds the formula with #REF! there.",
         {{"A4", "#REF!*2+A$1"}, {"B3", "A3*2+B$1"}, {"B4", "A4*2+B$1"}},
         "A4", 7, {"A3 int 5"}},
    };
    const bool openpyxl = package_test::have_openpyxl();
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        kiv::add_msg("untouched");
        kiv_document* doc = load_sheet_data("order.xlsx", std::string("<sheetData>") + c.rows + "</sheetData>");
        if (!doc) SKIP_WHILE_XLSX_MISSING();
        ASSERT_NE(doc, nullptr) << run_msg();
        EXPECT_STREQ(run_msg(), c.message);
        const auto formulas = [&c](kiv_document* d) {
            kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(d), 0);
            std::string out;
            for (const auto& [cell, text] : c.formulas) {
                int row = 0, col = 0;
                a1_to_row_col(cell, &row, &col);
                const char* f = ws_get_formula_expr(ws, row, col);
                out += std::string(cell) + "=" + (f ? f : "(none)") + " ";
            }
            return out;
        };
        std::string expected;
        for (const auto& [cell, text] : c.formulas) expected += std::string(cell) + "=" + text + " ";
        EXPECT_EQ(formulas(doc), expected);
        int row = 0, col = 0;
        a1_to_row_col(c.early, &row, &col);
        EXPECT_EQ(ws_get_num(wb_get_sheet(doc_get_workbook(doc), 0), row, col), c.result);
        const std::string saved = file("order_saved.xlsx");
        ASSERT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
        doc_release(doc);
        kiv_document* again = load_document(saved.c_str());
        ASSERT_NE(again, nullptr) << run_msg();
        EXPECT_EQ(formulas(again), expected);
        doc_release(again);
        if (!openpyxl) continue;
        const std::string cells = openpyxl_cells(saved);
        for (const auto& [cell, text] : c.formulas) {
            const std::string line = std::string(cell) + " str =" + text + "\n";
            EXPECT_NE(cells.find(line), std::string::npos) << line << cells;
        }
        for (const char* value : c.values) EXPECT_NE(cells.find(std::string(value) + "\n"), std::string::npos) << cells;
    }

    // A group formula that does not read cannot be moved: such a follower
    // keeps its result as its value, and the group's first cell its text.
    kiv_document* doc = load_sheet_data(
        "unread.xlsx", "<sheetData><row r=\"1\"><c r=\"B1\"><f t=\"shared\" ref=\"A1:B1\" si=\"0\">SUM(C1</f>"
                       "<v>1</v></c><c r=\"A1\"><f t=\"shared\" si=\"0\"/><v>5</v></c></row></sheetData>");
    ASSERT_NE(doc, nullptr) << run_msg();
    EXPECT_STREQ(run_msg(), "Sheet \"Sheet1\": 1 cell follows a shared formula from before its first cell (A1 before "
                            "B1); each holds the formula moved to it, or its result where the formula cannot be read.");
    kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
    EXPECT_EQ(ws_contains_formula(ws, 1, 1), 0);
    EXPECT_EQ(ws_get_num(ws, 1, 1), 5);
    EXPECT_STREQ(ws_get_formula_expr(ws, 1, 2), "SUM(C1");
    const std::string saved = file("unread_saved.xlsx");
    ASSERT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
    doc_release(doc);
    kiv_document* again = load_document(saved.c_str());
    ASSERT_NE(again, nullptr) << run_msg();
    ws = wb_get_sheet(doc_get_workbook(again), 0);
    EXPECT_EQ(ws_get_num(ws, 1, 1), 5);
    EXPECT_STREQ(ws_get_formula_expr(ws, 1, 2), "SUM(C1");
    doc_release(again);
}

// A follower whose shared formula gets no first cell in its sheet (an si no
// cell defines, a first cell replaced by a later cell at its place, a
// follower taking its first cell's place) keeps its cached result as its
// value, with a message naming the first such cell; the rest of the sheet
// loads, and the saved copy loads again, as python3-openpyxl reads it too.
TEST_F(LoadedCells, FollowersWithoutAFirstCellKeepTheirCachedResults) {
    const struct {
        const char* what;
        const char* rows;
        const char* message;
        double a1;                        // A1's value
        std::vector<const char*> values;  // as openpyxl lists them
    } cases[] = {
        {"an si no cell defines",
         "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"5\"/><v>7</v></c>"
         "<c r=\"B1\" t=\"str\"><f t=\"shared\" si=\"5\"/><v>seven</v></c><c r=\"C1\"><f t=\"shared\" si=\"5\"/></c>"
         "<c r=\"D1\"><v>1</v></c></row>",
         "Sheet \"Sheet1\": 3 cells follow a shared formula that the sheet does not define (A1, si 5); each keeps "
         "its cached result as its value.",
         7, {"A1 int 7", "B1 str seven", "D1 int 1"}},
        {"a first cell replaced by a later cell at its place",
         "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A2\" si=\"0\">B1</f><v>1</v></c><c r=\"A1\"><v>2</v></c>"
         "</row><row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>3</v></c></row>",
         "Sheet \"Sheet1\": 1 cell follows a shared formula that the sheet does not define (A2, si 0); each keeps "
         "its cached result as its value.",
         2, {"A1 int 2", "A2 int 3"}},
        {"a follower taking its first cell's place",
         "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A2\" si=\"0\">B1</f><v>1</v></c>"
         "<c r=\"A1\"><f t=\"shared\" si=\"0\"/><v>4</v></c><c r=\"B1\"><v>5</v></c></row>",
         "Sheet \"Sheet1\": 1 cell follows a shared formula that the sheet does not define (A1, si 0); each keeps "
         "its cached result as its value.",
         4, {"A1 int 4", "B1 int 5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kiv::add_msg("untouched");
        kiv_document* doc = load_sheet_data("orphans.xlsx", std::string("<sheetData>") + c.rows + "</sheetData>");
        if (!doc) SKIP_WHILE_XLSX_MISSING();
        ASSERT_NE(doc, nullptr) << run_msg();
        EXPECT_STREQ(run_msg(), c.message);
        kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
        EXPECT_EQ(ws_contains_formula(ws, 1, 1), 0);
        EXPECT_EQ(ws_get_num(ws, 1, 1), c.a1);
        const std::string saved = file("orphans_saved.xlsx");
        ASSERT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
        doc_release(doc);
        kiv_document* again = load_document(saved.c_str());
        ASSERT_NE(again, nullptr) << run_msg();
        EXPECT_EQ(ws_get_num(wb_get_sheet(doc_get_workbook(again), 0), 1, 1), c.a1);
        doc_release(again);
        if (!package_test::have_openpyxl()) continue;
        const std::string cells = openpyxl_cells(saved);
        std::string expected;
        for (const char* value : c.values) expected += std::string(value) + "\n";
        EXPECT_EQ(cells, expected);
    }
}

}  // namespace
