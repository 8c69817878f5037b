// Pictures far out on the sheet: every picture the C functions accept is
// saved in a file that loads again with the same positions and sizes, and
// that python3-openpyxl reads with the same numbers; a scale that would
// give more pixels than a size holds is refused when added.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "interface/kiv.h"
#include "interface_fixture.h"
#include "python_runner.h"

namespace picture_range {

using interface_test::data_file;
using interface_test::message;

class PictureRange : public interface_test::scratch_test {};

// The drawing's anchors as python3-openpyxl reads them; exits 1 when they
// are not those the test placed.
const char* picture_range_script = R"(import sys, zipfile, openpyxl
from openpyxl.xml.functions import fromstring
from openpyxl.drawing.spreadsheet_drawing import SpreadsheetDrawing
openpyxl.load_workbook(sys.argv[1])
tree = fromstring(zipfile.ZipFile(sys.argv[1]).read('xl/drawings/drawing1.xml'))
d = SpreadsheetDrawing.from_tree(tree)
absolute = sorted((a.pos.x, a.pos.y, a.ext.cx, a.ext.cy) for a in d.absoluteAnchor)
big = 2147483647 * 9525
assert absolute == [(9525000000, 9525000000, 962025, 381000), (big, big, big, big)], absolute
one = d.oneCellAnchor[0]
got = (one._from.col, one._from.colOff, one._from.row, one._from.rowOff, one.ext.cx, one.ext.cy)
assert got == (1, 2147483647, 1, -2147483648, 4000000 * 9525, 4000000 * 9525), got
)";

TEST_F(PictureRange, FarPicturesAreSavedAndLoadBackAndHugeScalesAreRefused) {
    const std::string png = data_file("images/real.png");  // 101 x 40
    const std::string gif = data_file("images/plain_a.gif");  // 4 x 4
    const std::string path = file("far.xlsx");
    kiv_document* doc = create_document();
    ASSERT_NE(doc, nullptr);
    kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), "Far");
    ASSERT_NE(ws, nullptr);
    const int million = ws_add_absolute_image(ws, png.c_str(), 1000000, 1000000, 0, 0, 1.0);
    const int scaled = ws_add_image_with_one_cell(ws, gif.c_str(), 2, 2, 0, 0, 1e6, INT_MAX, INT_MIN);
    const int largest = ws_add_absolute_image(ws, png.c_str(), INT_MAX, INT_MAX, INT_MAX, INT_MAX, 1.0);
    ASSERT_GT(million, 0) << message();
    ASSERT_GT(scaled, 0) << message();
    ASSERT_GT(largest, 0) << message();
    // 101 pixels times 1e300, or times 22 million, is no int.
    for (const double scale : {1e300, 22e6}) {
        EXPECT_EQ(ws_add_absolute_image(ws, png.c_str(), 0, 0, 0, 0, scale), -1) << scale;
        EXPECT_EQ(message(), "Incorrect image dimensions or scaling factor.");
        EXPECT_EQ(ws_add_image_with_one_cell(ws, png.c_str(), 1, 1, 0, 0, scale, 0, 0), -1) << scale;
        EXPECT_EQ(message(), "Incorrect image size or scaling factor.");
    }
    EXPECT_EQ(ws_image_num(ws), 3);

    const bool saved = doc_save(doc, path.c_str()) != 0;
    doc_release(doc);
    if (!saved) SKIP_WHILE_XLSX_MISSING();
    ASSERT_TRUE(saved) << message();

    kiv_document* again = load_document(path.c_str());
    ASSERT_NE(again, nullptr) << message();
    kiv_worksheet* sheet = wb_get_sheet(doc_get_workbook(again), 0);
    ASSERT_EQ(ws_image_num(sheet), 3);
    int positions = 0;
    for (int i = 0; i < 3; ++i) {
        const int id = ws_get_image_id(sheet, i);
        int x = -1, y = -1, row = -1, col = -1;
        if (ws_image_anchor_type(sheet, id) == 2) {
            EXPECT_TRUE(ws_get_anchored_cell(sheet, id, &row, &col));
            EXPECT_EQ(row, 2);
            EXPECT_EQ(col, 2);
            continue;
        }
        ASSERT_TRUE(ws_get_absolute_coord(sheet, id, &x, &y)) << message();
        EXPECT_TRUE((x == 1000000 && y == 1000000) || (x == INT_MAX && y == INT_MAX)) << x << ", " << y;
        ++positions;
    }
    EXPECT_EQ(positions, 2);
    // Saved again, the drawing holds the same numbers.
    const auto numbers = [](const std::string& package) {
        return interface_test::regex_groups(interface_test::package_entry(package, "xl/drawings/drawing1.xml"),
                                            "(=\"-?[0-9]+\"|>-?[0-9]+<)");
    };
    const std::string path2 = file("far2.xlsx");
    ASSERT_TRUE(doc_save(again, path2.c_str())) << message();
    doc_release(again);
    const auto first = numbers(path);
    EXPECT_EQ(first.size(), 20u);
    EXPECT_EQ(numbers(path2), first);

    const std::string script = write("far.py", picture_range_script);
    if (test_python::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) GTEST_SKIP() << "no openpyxl";
    EXPECT_EQ(test_python::system("/usr/bin/python3 " + script + " " + path), 0);
}

}  // namespace picture_range
