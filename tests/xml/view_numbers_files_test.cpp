// Numbers the file format gives as unsigned 32-bit (window sizes, colour ids,
// zoom scales, base column widths, the data field 4294967294 of a pivot
// selection): a file holding values past int's range loads and is saved with
// them as read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/document/document.h"
#include "part_test_util.h"

namespace {

// `text` with the part from `from` (inclusive) to `to` (exclusive) replaced.
std::string with_span_replaced(std::string text, std::string_view from, std::string_view to, const std::string& middle) {
    // The search for `to` starts at the place of `from`, so it finds the first `to` at or after
    // it. When both markers are the same text, b equals a, the span is empty and `middle` is
    // inserted in front of the marker. The marker `to` itself stays, so a later call can use it as
    // its own `from`.
    const size_t a = text.find(from);
    const size_t b = text.find(to, a);
    EXPECT_NE(a, std::string::npos) << from;
    EXPECT_NE(b, std::string::npos) << to;
    return text.replace(a, b - a, middle);
}

// The attributes of the first element of the name in a part's tree; empty
// when there is none.
std::map<std::string, std::string> attributes_of(const xml_test::element_t& root, std::string_view name) {
    // The search goes depth first in document order, and a match is returned without looking at
    // its children.
    if (root.name == name) return root.attributes;
    for (const auto& child : root.children) {
        auto found = attributes_of(child, name);
        // An empty map stands both for no match and for a match without attributes; in either case
        // the search goes on with the next child.
        if (!found.empty()) return found;
    }
    return {};
}

// Builds a package by patching the XML text of a fixture, loads and saves it, and compares
// attributes in the saved parts as strings, so that no number conversion in the test can hide a
// change. 4294967295 is 2^32 - 1, the largest value of the range.
TEST(ViewNumberFiles, UnsignedNumbersPastIntsRangeLoadAndAreSavedAsRead) {
    if (!xml_test::loads_xlsx_packages()) GTEST_SKIP() << "this build does not load xlsx packages";
    const std::string base = xml_test::fixture("openpyxl_sheet_parts");
    std::string sheet = xml_test::zip_entry(base, "xl/worksheets/sheet1.xml");
    // The old views go up to, but not including, `<sheetFormatPr`, which the next replacement
    // needs as its start.
    sheet = with_span_replaced(
        sheet, "<sheetViews>", "<sheetFormatPr",
        "<sheetViews><sheetView colorId=\"4294967295\" defaultGridColor=\"0\" zoomScale=\"4294967295\" "
        "zoomScaleNormal=\"4294967295\" workbookViewId=\"0\"><selection activeCell=\"A1\" activeCellId=\"4294967295\" "
        "sqref=\"A1\"/><pivotSelection pane=\"topLeft\" activeRow=\"4294967295\" activeCol=\"4294967295\" "
        "click=\"4294967295\"><pivotArea dataOnly=\"0\" fieldPosition=\"4294967295\"><references count=\"1\">"
        "<reference field=\"4294967294\" count=\"4294967295\"><x v=\"4294967295\"/></reference></references>"
        "</pivotArea></pivotSelection></sheetView></sheetViews>");
    // Everything up to `<sheetData>` goes, not just the one element, so whatever the fixture has
    // between the two is dropped too.
    sheet = with_span_replaced(sheet, "<sheetFormatPr", "<sheetData>",
                               "<sheetFormatPr baseColWidth=\"4294967295\" defaultRowHeight=\"15\"/>");
    // Only the opening tag is exchanged. The space after `<dataValidation` keeps the end marker
    // from matching the plural element, and the new tag repeats count="2" because the two rules
    // after it stay. The window values differ by one, so a swap of x and y would show.
    sheet = with_span_replaced(sheet, "<dataValidations count=\"2\">", "<dataValidation ",
                               "<dataValidations xWindow=\"4294967295\" yWindow=\"4294967294\" count=\"2\">");
    // Both markers are the same, so nothing is removed and the custom views are inserted before
    // the merged cells, where the schema's order wants them.
    sheet = with_span_replaced(sheet, "<mergeCells", "<mergeCells",
                               "<customSheetViews><customSheetView guid=\"{00000000-0000-0000-0000-000000000001}\" "
                               "colorId=\"4294967295\" scale=\"4294967295\"/></customSheetViews>");
    const std::string workbook = with_span_replaced(
        xml_test::zip_entry(base, "xl/workbook.xml"), "<bookViews>", "<sheets>",
        "<bookViews><workbookView windowWidth=\"4294967295\" windowHeight=\"4294967295\" tabRatio=\"4294967295\" "
        "activeTab=\"0\"/></bookViews>");
    const std::string original = xml_test::temp_path("view_numbers.xlsx");
    // Just the two patched parts are handed over as replacements for those of the fixture.
    xml_test::copy_zip_replacing(base, original, {{"xl/worksheets/sheet1.xml", sheet}, {"xl/workbook.xml", workbook}});

    kiv::xml_document_t doc;
    doc.load(original.c_str(), false);
    // The interface's int reads give int's largest for what lies past it.
    EXPECT_EQ(doc.get_workbook()->get_worksheet(size_t{0})->zoom(), 2147483647);
    const std::string saved = xml_test::temp_path("view_numbers_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);

    const auto saved_sheet = xml_test::parse_tree(xml_test::zip_entry(saved, "xl/worksheets/sheet1.xml"));
    const auto view = attributes_of(saved_sheet, "sheetView");
    for (const char* name : {"colorId", "zoomScale", "zoomScaleNormal"}) {
        // The count is asserted first, so a missing attribute stops the test with its name in the
        // message rather than with an exception from at().
        ASSERT_EQ(view.count(name), 1u) << name;
        EXPECT_EQ(view.at(name), "4294967295") << name;
    }
    EXPECT_EQ(attributes_of(saved_sheet, "sheetFormatPr").at("baseColWidth"), "4294967295");
    const auto validations = attributes_of(saved_sheet, "dataValidations");
    EXPECT_EQ(validations.at("xWindow"), "4294967295");
    EXPECT_EQ(validations.at("yWindow"), "4294967294");
    const auto custom = attributes_of(saved_sheet, "customSheetView");
    EXPECT_EQ(custom.at("colorId"), "4294967295");
    EXPECT_EQ(custom.at("scale"), "4294967295");
    const auto book_view = attributes_of(xml_test::parse_tree(xml_test::zip_entry(saved, "xl/workbook.xml")), "workbookView");
    for (const char* name : {"windowWidth", "windowHeight", "tabRatio"}) EXPECT_EQ(book_view.at(name), "4294967295") << name;

    // The skip comes after the checks on the saved parts, so these run even where openpyxl is
    // missing.
    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    // Prints nine numbers on one line, so one string comparison covers them all. The path stands
    // in a raw Python string, which leaves backslashes as they are.
    const auto read = [](const std::string& path) {
        const auto [status, output] = xml_test::run_python(
            "import openpyxl\nwb = openpyxl.load_workbook(r'" + path + "')\nws = wb.worksheets[0]\n"
            "v = ws.sheet_view\nb = wb.views[0]\nd = ws.data_validations\n"
            "print(v.colorId, v.zoomScale, v.zoomScaleNormal, ws.sheet_format.baseColWidth, d.xWindow, d.yWindow,\n"
            "      b.windowWidth, b.windowHeight, b.tabRatio)\n");
        // An ASSERT needs a function returning void; this lambda returns the output, so the status
        // is checked with EXPECT.
        EXPECT_EQ(status, 0) << output;
        return output;
    };
    // The original's output is held against literal numbers first. Comparing only the two files
    // with each other would also pass if both were read wrongly in the same way.
    const std::string expected = read(original);
    EXPECT_EQ(expected, "4294967295 4294967295 4294967295 4294967295 4294967295 4294967294 4294967295 4294967295 "
                        "4294967295\n");
    EXPECT_EQ(read(saved), expected);
}

}  // namespace
