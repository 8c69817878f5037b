// Colours whose value is 0 (theme 0, indexed 0, rgb 00000000) in a package:
// loaded and saved, python3-openpyxl reads the same colours as in the original.
#include <gtest/gtest.h>

#include <string>

#include "dovan/document/document.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

// A styles part as other programs write it: cell format 1 a white font
// (theme 0), 2 a light-grey fill (theme 0 darkened), 3 a gradient from
// theme 0 to theme 4, 4 a black-transparent border and a palette-0 font.
const std::string zero_styles =
    std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><styleSheet xmlns=\"") + ns_main +
    "\"><fonts count=\"3\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/></font>"
    "<font><b/><sz val=\"11\"/><color theme=\"0\"/><name val=\"Calibri\"/></font>"
    "<font><sz val=\"11\"/><color indexed=\"0\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"4\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
    "</fill><fill><patternFill patternType=\"solid\"><fgColor theme=\"0\" tint=\"-0.14999847407452621\"/>"
    "<bgColor indexed=\"64\"/></patternFill></fill><fill><gradientFill degree=\"90\"><stop position=\"0\">"
    "<color theme=\"0\"/></stop><stop position=\"1\"><color theme=\"4\"/></stop></gradientFill></fill></fills>"
    "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border><border><left/><right/><top/>"
    "<bottom style=\"thin\"><color rgb=\"00000000\"/></bottom><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"5\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"2\" borderId=\"0\" xfId=\"0\" applyFill=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"3\" borderId=\"0\" xfId=\"0\" applyFill=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" applyBorder=\"1\"/>"
    "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

entry_list zero_colour_package() {
    return minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/styles.xml", CT("styles+xml")}})},
        {"xl/_rels/workbook.xml.rels",
         rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"), rel("rId2", R("styles"), "styles.xml")})},
        {"xl/styles.xml", zero_styles},
        {"xl/worksheets/sheet1.xml",
         sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c><c r=\"B1\" s=\"2\"><v>2</v></c>"
                   "<c r=\"C1\" s=\"3\"><v>3</v></c><c r=\"D1\" s=\"4\"><v>4</v></c></row></sheetData>")},
    });
}

// The colours of A1:D1 as openpyxl reads them, one line per cell.
constexpr const char* colours_script = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
def colour(c):
    return None if c is None else (c.type, c.value, round(c.tint, 12))
for cell in ws[1]:
    f = cell.fill
    stops = [(s.position, colour(s.color)) for s in getattr(f, 'stop', [])]
    print(cell.coordinate, 'font', colour(cell.font.color), 'fill', getattr(f, 'fill_type', None) or f.tagname,
          colour(getattr(f, 'fgColor', None)), stops, 'bottom', colour(cell.border.bottom.color))
)PY";

std::string openpyxl_colours(const temp_dir_t& dir, const std::string& path) {
    const auto [status, output] = run_python(dir.file("colours.py"), colours_script, path);
    EXPECT_EQ(status, 0) << output;
    return output;
}

// A white font (theme 0) came back black, a light-grey fill lost its colour
// and a gradient stop of theme 0 lost its colour element, which openpyxl
// then refused.
TEST(ZeroColourFiles, ThemeIndexedAndRgbZeroSurviveLoadAndSave) {
    temp_dir_t dir;
    const std::string original = dir.file("zero.xlsx");
    write_package(original, zero_colour_package());
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(original.c_str(), false));
    const std::string saved = dir.file("zero_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);

    const std::string styles = entry_of(read_package(saved), "xl/styles.xml");
    for (const char* piece : {"<color theme=\"0\"/>", "<fgColor theme=\"0\" tint=\"-0.1499984740745262\"/>",
                              "<stop position=\"0\"><color theme=\"0\"/></stop>", "<color indexed=\"0\"/>",
                              "<color rgb=\"00000000\"/>"})
        EXPECT_NE(styles.find(piece), std::string::npos) << piece << " in " << styles;

    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string expected = openpyxl_colours(dir, original);
    EXPECT_NE(expected.find("A1 font ('theme', 0, 0.0)"), std::string::npos) << expected;
    EXPECT_EQ(openpyxl_colours(dir, saved), expected);
}

}  // namespace
