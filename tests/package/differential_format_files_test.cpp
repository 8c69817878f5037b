// A styles part as the spreadsheet application writes it, with what used to
// refuse the file or change its meaning on saving: differential formats that
// switch settings off (<b val="0"/>, patternType "none" with colours, border
// lines of style "none"), alignment attributes the library does not read
// (mergeCell, one of another namespace, a bare namespace declaration),
// gradientFill and stop attributes it does not read, and rgb values that are
// no colour. The file loads; python3-openpyxl reads the saved copy as it
// reads the original without the parts left out, and the differential
// formats' XML is the original's.
#include <gtest/gtest.h>

#include <string>

#include "common/include/errors.h"
#include "dovan/document/document.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

// The piece of the original file, or what is left of it once the library has
// left out what it cannot read.
struct fixture_form {
    // False gives the file as the application wrote it, true the form that the saved copy is
    // compared with. One object is passed to the builders of all three parts, so the two packages
    // differ only in the wrapped pieces.
    bool expected = false;
    // For example, f around the tabColor element gives the whole element in the original and
    // nothing in the expected form. Text outside such a call is the same in both.
    std::string operator()(const std::string& original, const std::string& left = "") const {
        return expected ? left : original;
    }
};

// Only colours and attributes are wrapped in f, never a whole font, fill, border or xf, so the
// counts and the indexes into these lists hold in both forms. A colour with nothing but a bad rgb
// goes as an element, as in the second font; where a theme stands beside it, as in the third font,
// only the rgb attribute goes. The fifth cell format uses font 1, fill 2 and border 1, the sixth
// font 2 and fill 3, so a cell shows each of these altered entries.
std::string styles_part(const fixture_form& f) {
    // Declares the prefix q for another namespace. It comes with a q:future attribute on the
    // gradient fill and on the third cell format, and alone on the fourth, where the declaration
    // itself is the only thing that could be taken for an unknown attribute.
    const std::string q = "xmlns:q=\"http://example.com/q\"";
    // The bad rgb values miss the two accepted lengths of 6 and 8: FED+ has 4 characters, FF00B0F,
    // FF00000 and 9C0006F have 7, and FFFFFF0000 has 10. Among the differential formats the fifth
    // is an ordinary one with 8-digit colours, to compare with the five that switch something off.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<styleSheet xmlns=\"") +
           ns_main +
           "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14ac x16r2\" "
           "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" "
           "xmlns:x16r2=\"http://schemas.microsoft.com/office/spreadsheetml/2015/02/main\">"
           "<fonts count=\"3\" x14ac:knownFonts=\"1\"><font><sz val=\"11\"/><color theme=\"1\"/>"
           "<name val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></font>"
           "<font><b/><sz val=\"11\"/>" + f("<color rgb=\"FED+\"/>") +
           "<name val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></font>"
           "<font><sz val=\"11\"/><color theme=\"4\"" + f(" rgb=\"FF00B0F\"") +
           "/><name val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></font></fonts>"
           "<fills count=\"4\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
           "patternType=\"gray125\"/></fill><fill><patternFill patternType=\"solid\">" +
           f("<fgColor rgb=\"FFFFFF0000\"/>") + "<bgColor indexed=\"64\"/></patternFill></fill>"
           "<fill><gradientFill degree=\"90\"" + f(" " + q + " q:future=\"1\"") + "><stop position=\"0\"" +
           f(" offset=\"0\"") + "><color theme=\"0\"/></stop><stop position=\"1\"><color theme=\"4\"/></stop>"
           "</gradientFill></fill></fills>"
           "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
           "<border><left style=\"thin\">" + f("<color rgb=\"FF00000\"/>") +
           "</left><right/><top/><bottom style=\"thin\"><color indexed=\"64\"/></bottom><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"6\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
           "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">"
           "<alignment horizontal=\"center\" vertical=\"center\"" + f(" mergeCell=\"0\"") + "/></xf>"
           "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">"
           "<alignment" + f(" " + q) + " horizontal=\"left\" indent=\"1\"" + f(" q:future=\"1\"") + "/></xf>"
           "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">"
           "<alignment" + f(" " + q) + " wrapText=\"1\"/></xf>"
           "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\" "
           "applyBorder=\"1\"/><xf numFmtId=\"0\" fontId=\"2\" fillId=\"3\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" "
           "applyFill=\"1\"/></cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "<dxfs count=\"6\">"
           "<dxf><font><b val=\"0\"/><i val=\"0\"/><strike val=\"0\"/><u val=\"none\"/></font></dxf>"
           "<dxf><font><condense val=\"0\"/><extend val=\"0\"/><outline val=\"0\"/><shadow val=\"0\"/>"
           "<vertAlign val=\"baseline\"/></font></dxf>"
           "<dxf><fill><patternFill patternType=\"none\"><fgColor indexed=\"64\"/><bgColor auto=\"1\"/></patternFill>"
           "</fill></dxf>"
           "<dxf><border><left style=\"none\"/><right style=\"none\"/><top style=\"none\"/><bottom style=\"none\"/>"
           "<vertical/><horizontal/></border></dxf>"
           "<dxf><font><color rgb=\"FF9C0006\"/></font><fill><patternFill><bgColor rgb=\"FFFFC7CE\"/></patternFill>"
           "</fill></dxf>"
           "<dxf><font><b/><i val=\"0\"/><color theme=\"5\"" + f(" rgb=\"9C0006F\"") + "/></font></dxf>"
           "</dxfs><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium2\" "
           "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
}

// Cells A1:F1 of the six cell formats, one conditional format per
// differential format, a tab colour and a rich-text string.
std::string sheet_part(const fixture_form& f) {
    std::string cells;
    for (int k = 0; k < 6; ++k) {
        // With k = 2 this gives cell C1 with style 2 and value 3. A single letter is enough for
        // the columns A to F; it would run out after k = 25.
        const std::string ref = std::string(1, char('A' + k)) + "1";
        cells += "<c r=\"" + ref + "\" s=\"" + std::to_string(k) + "\"><v>" + std::to_string(k + 1) + "</v></c>";
    }
    std::string rules;
    // Rule k stands on the cell that has cell format k and names differential format k, so the
    // dxfId values 0 to 5 use each dxf once. Priorities start at 1 and are unique in the sheet.
    // The cell values 1 to 6 are greater than 0, so each rule applies to its cell.
    for (int k = 0; k < 6; ++k) {
        const std::string ref = std::string(1, char('A' + k)) + "1";
        rules += "<conditionalFormatting sqref=\"" + ref + "\"><cfRule type=\"cellIs\" dxfId=\"" +
                 std::to_string(k) + "\" priority=\"" + std::to_string(k + 1) +
                 "\" operator=\"greaterThan\"><formula>0</formula></cfRule></conditionalFormatting>";
    }
    // The rules have to follow sheetData, as the schema fixes the order of a worksheet's children.
    // G1 holds no text of its own: type s makes its 0 an index into the shared strings, whose only
    // item is the one built by strings_part. Without the bad tab colour an empty sheetPr stays.
    return sheet_xml("<sheetPr>" + f("<tabColor rgb=\"FFF\"/>") + "</sheetPr><sheetData><row r=\"1\">" + cells +
                     "<c r=\"G1\" t=\"s\"><v>0</v></c></row></sheetData>" + rules);
}

// One item made of two runs, so both counts are 1. The bad colour sits among the first run's
// properties, and the text has to survive its loss. The space before the second run's text would
// be open to trimming without xml:space.
std::string strings_part(const fixture_form& f) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><sst xmlns=\"") + ns_main +
           "\" count=\"1\" uniqueCount=\"1\"><si><r><rPr><b/><sz val=\"11\"/>" + f("<color rgb=\"FF0000+\"/>") +
           "<rFont val=\"Calibri\"/></rPr><t>red</t></r><r><t xml:space=\"preserve\"> and plain</t></r></si></sst>";
}

entry_list styles_package(bool expected) {
    const fixture_form f{expected};
    // The workbook itself comes from minimal_package; the relationships given here tie its rId1 to
    // the sheet, and rId2 and rId3 to the styles and the shared strings.
    return minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/styles.xml", CT("styles+xml")},
                        {"/xl/sharedStrings.xml", sst_ct}})},
        {"xl/_rels/workbook.xml.rels",
         rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"), rel("rId2", R("styles"), "styles.xml"),
               rel("rId3", R("sharedStrings"), "sharedStrings.xml")})},
        {"xl/styles.xml", styles_part(f)},
        {"xl/worksheets/sheet1.xml", sheet_part(f)},
        {"xl/sharedStrings.xml", strings_part(f)},
    });
}

// What openpyxl reads of the differential formats and of the cells, and the
// differential formats' XML as written: openpyxl reads <b val="0"/> and no
// b alike, and "none" as no pattern type or line style.
constexpr const char* view_script = R"PY(
import sys, zipfile, warnings
import xml.etree.ElementTree as ET
import openpyxl
from openpyxl.xml.functions import tostring
warnings.simplefilter('ignore')
path = sys.argv[1]
wb = openpyxl.load_workbook(path)
ws = wb.active
# An object as openpyxl writes it; an empty line of a border is no line.
def x(o):
    if o is None:
        return None
    tree = o.to_tree()
    if tree.tag.endswith('border'):
        for line in [c for c in tree if not len(c) and not c.attrib]:
            tree.remove(line)
    return tostring(tree).decode()
for i, d in enumerate(wb._differential_styles.dxf):
    print('dxf', i, 'font', x(d.font), 'fill', x(d.fill), 'border', x(d.border))
for cf in ws.conditional_formatting:
    for rule in cf.rules:
        print('rule', cf.sqref, rule.type, rule.dxfId, rule.formula)
for cell in ws[1]:
    print(cell.coordinate, repr(cell.value), x(cell.font), x(cell.fill), x(cell.border),
          tostring(cell.alignment.to_tree('alignment')).decode())
print('tab colour', x(ws.sheet_properties.tabColor))

# The dxfs element as written, each element with its attributes in order of
# name; a font's properties in order of name, a flag without val as val 1;
# the empty lines of a border (no line either way) left out.
ns = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
FLAGS = ('b', 'i', 'strike', 'outline', 'shadow', 'condense', 'extend')
def canon(el):
    tag = el.tag.replace(ns, '')
    if tag in FLAGS and 'val' not in el.attrib:
        el.set('val', '1')
    attrs = ' '.join('%s=%s' % (k, v.upper() if k == 'rgb' else v) for k, v in sorted(el.attrib.items()))
    children = [c for c in el if not (tag == 'border' and not len(c) and not c.attrib)]
    parts = [canon(c) for c in children]
    if tag == 'font':
        parts.sort()
    return '<%s %s>%s</%s>' % (tag, attrs, ''.join(parts), tag)
root = ET.fromstring(zipfile.ZipFile(path).read('xl/styles.xml'))
for i, d in enumerate(root.find(ns + 'dxfs')):
    print('dxf xml', i, canon(d))
)PY";

// The script prints a line for each differential format, rule and cell, then each dxf's XML in a
// fixed form, so two files can be compared as text. In the expected file, for example, the sixth
// dxf's font comes out as b with val 1, color with theme 5 and i with val 0: the bare b has got
// its val, and sorting has put color before i.
std::string openpyxl_view(const temp_dir_t& dir, const std::string& path) {
    const auto [status, output] = run_python(dir.file("dxf_view.py"), view_script, path);
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a string. After a failed run the output still comes back, so it shows up in the
    // caller's comparison too.
    EXPECT_EQ(status, 0) << output;
    return output;
}

TEST(DifferentialFormatFiles, OffSettingsUnknownAttributesAndBadColoursLoadAndSaveAsMeant) {
    temp_dir_t dir;
    const std::string original = dir.file("styles.xlsx");
    write_package(original, styles_package(false));
    // The messages checked below must match in full, so this text, put in ahead of the load, has
    // to be gone by then: a load does not carry on the messages of earlier work.
    kiv::runtime_message::get().add_msg("before");
    kiv::xml_document_t doc;
    // The styles part holds five bad rgb values but gets one message, which names the last of
    // them, 9C0006F. The tab colour's FFF, with 3 characters, gets the text for a value that is
    // too short; the values of 7 characters get the one about 6 or 8 digits.
    ASSERT_NO_THROW(doc.load(original.c_str(), false));
    // Each part with a bad colour is told, in the order read.
    EXPECT_EQ(kiv::runtime_message::get().text(),
              "xl/styles.xml, element color: the rgb \"9C0006F\" is not 6 or 8 hexadecimal digits; it is read as no "
              "colour. xl/sharedStrings.xml, element color: the rgb \"FF0000+\" is not 6 or 8 hexadecimal digits; it "
              "is read as no colour. xl/worksheets/sheet1.xml, element tabColor: the rgb \"FFF\" is too short to be a "
              "colour; it is read as no colour.");
    const std::string saved = dir.file("styles_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);

    const std::string styles = entry_of(read_package(saved), "xl/styles.xml");
    // These checks read the saved text directly and need no Python. They guard the switched-off
    // settings: if b with val 0 were dropped, the conditional format would leave a cell's bold as
    // it is instead of turning it off.
    for (const char* piece : {"<b val=\"0\"/>", "<patternFill patternType=\"none\"><fgColor indexed=\"64\"/>",
                              "<left style=\"none\"/>", "<vertAlign val=\"baseline\"/>"})
        EXPECT_NE(styles.find(piece), std::string::npos) << piece << " in " << styles;
    // Each of these is in the original only through a piece wrapped in f, so finding one here
    // means that an unread attribute or a bad colour was written back.
    for (const char* gone : {"mergeCell", "q:future", "offset", "FED+"})
        EXPECT_EQ(styles.find(gone), std::string::npos) << gone << " in " << styles;

    // The skip leaves the test here, after the checks that do not need openpyxl.
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    // This file is written straight from the builders and never passes through the library, so it
    // is an independent measure of the saved copy.
    const std::string expected_path = dir.file("styles_expected.xlsx");
    write_package(expected_path, styles_package(true));
    const std::string expected = openpyxl_view(dir, expected_path);
    // These two checks show that the view keeps val 0 and the style none. If the script lost them,
    // the comparison below could succeed for a saved file that had lost them as well. The blank
    // before a closing bracket is an empty attribute list.
    EXPECT_NE(expected.find("dxf xml 0 <dxf ><font ><b val=0></b><i val=0></i>"), std::string::npos) << expected;
    EXPECT_NE(expected.find("dxf xml 3 <dxf ><border ><left style=none></left>"), std::string::npos) << expected;
    // The whole output is compared, so the cells, the rules and the tab colour count as well as
    // the dxfs.
    EXPECT_EQ(openpyxl_view(dir, saved), expected);
}

}  // namespace
