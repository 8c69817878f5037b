// Packages in the forms other programs write them: workbooks with macros and
// templates keep their kind, prefixed XML reads by namespace, part names
// ignore letter case, byte-order marks, VML of loose HTML, incomplete
// relationships, sheets without a relationship and repeated entries load
// with a message, and Strict, encrypted and other compound files are refused
// with one that says what they are.
#include <gtest/gtest.h>

#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "cell_dump.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

constexpr const char* vba_project_rel = "http://schemas.microsoft.com/office/2006/relationships/vbaProject";

// Loads a file, saves it to `saved` and answers the saved package's entries;
// the last message of the load is left in `message`.
entry_list forms_load_and_save(const std::string& path, const std::string& saved, std::string* message = nullptr) {
    kiv::runtime_message::get().add_msg("");
    kiv::xml_document_t doc;
    doc.load(path.c_str(), false);
    if (message) *message = kiv::runtime_message::get().text();
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    return read_package(saved);
}

kiv::worktable_t& forms_sheet(kiv::xml_document_t& doc, size_t index = 0) {
    return *doc.get_workbook()->get_worksheet(index)->get_active_worktable();
}

cell_dump::kind_value forms_cell(kiv::xml_document_t& doc, int row, int col) {
    return cell_dump::cell_value(forms_sheet(doc).get_cell(row, col));
}

// The content type [Content_Types].xml gives an entry: its Override, else
// the Default of its extension (the tests' packages use no odd cases).
std::string forms_content_type(const entry_list& entries, const std::string& name) {
    const std::string types = entry_of(entries, "[Content_Types].xml");
    const std::string attr = "ContentType=\"";
    auto value_after = [&](size_t at) {
        const size_t start = types.find(attr, at) + attr.size();
        return types.substr(start, types.find('"', start) - start);
    };
    if (const size_t at = types.find("PartName=\"/" + name + "\""); at != std::string::npos) return value_after(at);
    const std::string extension = name.substr(name.rfind('.') + 1);
    if (const size_t at = types.find("Extension=\"" + extension + "\""); at != std::string::npos) return value_after(at);
    return "<none>";
}

std::string forms_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string forms_load_error(const std::string& path) {
    kiv::xml_document_t doc;
    try {
        doc.load(path.c_str(), false);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

// A workbook with macros keeps its content type, its VBA project byte for
// byte under its own name with its content type and relationship, and the
// project's signature; python3-openpyxl finds the project in the saved file.
TEST(PackageForms, MacroWorkbookStaysOneWithItsProject) {
    temp_dir_t dir;
    const std::string original = data_path("xlsx/hand_macro.xlsm");
    const entry_list before = read_package(original);
    const std::string saved = dir.file("saved.xlsm");
    const entry_list after = forms_load_and_save(original, saved);

    EXPECT_EQ(forms_content_type(after, "xl/workbook.xml"), "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
    EXPECT_EQ(entry_of(after, "xl/vbaProject.bin"), entry_of(before, "xl/vbaProject.bin"));
    EXPECT_EQ(forms_content_type(after, "xl/vbaProject.bin"), "application/vnd.ms-office.vbaProject");
    EXPECT_NE(entry_of(after, "xl/_rels/workbook.xml.rels")
                  .find("Type=\"" + std::string(vba_project_rel) + "\" Target=\"vbaProject.bin\""),
              std::string::npos);
    EXPECT_EQ(entry_of(after, "xl/vbaProjectSignature.bin"), entry_of(before, "xl/vbaProjectSignature.bin"));
    EXPECT_EQ(forms_content_type(after, "xl/vbaProjectSignature.bin"), "application/vnd.ms-office.vbaProjectSignature");
    EXPECT_NE(entry_of(after, "xl/_rels/vbaProject.bin.rels").find("Target=\"vbaProjectSignature.bin\""),
              std::string::npos);
    EXPECT_NE(entry_of(after, "xl/workbook.xml").find("codeName=\"ThisWorkbook\""), std::string::npos);
    EXPECT_NE(entry_of(after, "xl/worksheets/sheet1.xml").find("codeName=\"Sheet1\""), std::string::npos);

    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed for /usr/bin/python3";
    const auto [status, output] = run_python(dir.file("vba.py"), R"PY(
import sys, zipfile, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], keep_vba=True)
print(wb.sheetnames, wb["Sheet1"]["A1"].value, wb["Sheet1"]["B1"].value)
print(wb.vba_archive.read("xl/vbaProject.bin") == zipfile.ZipFile(")PY" + original + R"PY(").read("xl/vbaProject.bin"))
)PY",
                                             saved);
    EXPECT_EQ(output, "['Sheet1'] Macro 42\nTrue\n");
}

// The other kinds of workbook part keep their content types; any other
// content type of the workbook is still refused.
TEST(PackageForms, TemplatesAndMacroWorkbooksKeepTheirContentType) {
    temp_dir_t dir;
    const entry_list fixture =
        forms_load_and_save(data_path("xlsx/hand_template.xltx"), dir.file("saved.xltx"));
    EXPECT_EQ(forms_content_type(fixture, "xl/workbook.xml"),
              "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml");

    for (const std::string type : {"application/vnd.ms-excel.sheet.macroEnabled.main+xml",
                                   "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
                                   "application/vnd.ms-excel.template.macroEnabled.main+xml"}) {
        const std::string path = dir.file("kind.xlsx");
        write_package(path, minimal_package({{"[Content_Types].xml",
                                              content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                                            {{"/xl/workbook.xml", type},
                                                             {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")}})}}));
        const entry_list saved = forms_load_and_save(path, dir.file("kind_saved.xlsx"));
        EXPECT_EQ(forms_content_type(saved, "xl/workbook.xml"), type);
    }
    const std::string path = dir.file("other.xlsx");
    write_package(path, minimal_package({{"[Content_Types].xml",
                                          content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                                        {{"/xl/workbook.xml", CT("worksheet+xml")},
                                                         {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")}})}}));
    EXPECT_EQ(forms_load_error(path), "The content type of xl/workbook.xml does not match: " + CT("worksheet+xml"));
}

// Strict packages, encrypted packages and other compound files are refused
// with a message that says what they are.
TEST(PackageForms, StrictEncryptedAndCompoundFilesAreRefusedForWhatTheyAre) {
    const std::string strict =
        " is written in ECMA-376 Strict (Strict Open XML), which the library does not read: save it as an "
        "ordinary xlsx workbook in the program that made it.";
    const std::string encrypted = data_path("xlsx/refused/hand_encrypted.xlsx");
    const std::string compound = data_path("xlsx/refused/hand_compound.xls");
    struct Case { std::string file; std::string message; };
    const Case cases[] = {
        {data_path("xlsx/refused/hand_strict.xlsx"), "The package" + strict},
        {data_path("xlsx/refused/hand_strict_parts.xlsx"), "The part xl/workbook.xml" + strict},
        {encrypted, "The file " + encrypted +
                        " is an encrypted (password-protected) package, which the library does not open: remove "
                        "its password in the program that made it and save it again."},
        {compound, "The file " + compound + " is an OLE compound file (such as an xls workbook), not an xlsx package."},
    };
    for (const auto& c : cases) EXPECT_EQ(forms_load_error(c.file), c.message);

    // A compound file whose header or chains are damaged is still named as one.
    temp_dir_t dir;
    std::string damaged = forms_file(encrypted);
    damaged[0x1E] = 7;  // no sector size of the format
    const std::string bad_shift = dir.file("bad_shift.xlsx");
    std::ofstream(bad_shift, std::ios::binary) << damaged;
    EXPECT_NE(forms_load_error(bad_shift).find("is an OLE compound file"), std::string::npos);
    damaged = forms_file(encrypted).substr(0, 1024);  // the directory's sector is cut off
    const std::string cut = dir.file("cut.xlsx");
    std::ofstream(cut, std::ios::binary) << damaged;
    EXPECT_NE(forms_load_error(cut).find("is an OLE compound file"), std::string::npos);

    // A sheet in the Strict vocabulary under a transitional workbook.
    const std::string path = dir.file("strict_sheet.xlsx");
    write_package(path, minimal_package({{"xl/worksheets/sheet1.xml",
                                          "<worksheet xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\">"
                                          "<sheetData/></worksheet>"}}));
    EXPECT_EQ(forms_load_error(path), "The part xl/worksheets/sheet1.xml" + strict);
}

// Names are read by namespace: a package written with x: and ns0: prefixes
// loads whole and saves in the usual form.
TEST(PackageForms, PrefixedPartsReadByNamespace) {
    temp_dir_t dir;
    const std::string path = data_path("xlsx/hand_prefixed.xlsx");
    kiv::xml_document_t doc;
    doc.load(path.c_str(), false);
    ASSERT_EQ(doc.get_workbook()->get_sheets().size(), 1u);
    EXPECT_EQ(doc.get_workbook()->get_sheets()[0].name, "Data");
    EXPECT_EQ(forms_cell(doc, 1, 1), (cell_dump::kind_value{"s", "prefixed"}));
    EXPECT_EQ(forms_cell(doc, 1, 2), (cell_dump::kind_value{"n", "1.5"}));
    EXPECT_TRUE(forms_sheet(doc).get_cell_style(1, 2).get_font().b);
    EXPECT_EQ(forms_cell(doc, 2, 1), (cell_dump::kind_value{"s", "inline"}));
    EXPECT_EQ(forms_cell(doc, 2, 2), (cell_dump::kind_value{"f", "=B1*2"}));
    EXPECT_EQ(forms_sheet(doc).get_defined_name_expr({"Total", -1}), "Data!$B$2");

    const entry_list saved = forms_load_and_save(path, dir.file("saved.xlsx"));
    const std::string sheet = entry_of(saved, "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<mergeCell ref=\"C1:D1\"/>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<hyperlink ref=\"A1\" r:id=\"rId1\"/>"), std::string::npos) << sheet;
    EXPECT_NE(entry_of(saved, "xl/worksheets/_rels/sheet1.xml.rels").find("Target=\"https://example.com/\""),
              std::string::npos);

    // A sheet in a default namespace that is not the spreadsheet one holds
    // nothing of it.
    const std::string other = dir.file("other.xlsx");
    write_package(other, minimal_package({{"xl/worksheets/sheet1.xml",
                                           "<worksheet xmlns=\"urn:other\"><sheetData><row r=\"1\"><c r=\"A1\">"
                                           "<v>5</v></c></row></sheetData></worksheet>"}}));
    kiv::xml_document_t foreign;
    foreign.load(other.c_str(), false);
    EXPECT_EQ(forms_cell(foreign, 1, 1), cell_dump::kind_value{});
}

// Part names ignore letter case: the sheet's relationship file, its drawing
// and the drawing's picture are found whatever case names them.
TEST(PackageForms, PartNamesIgnoreLetterCase) {
    temp_dir_t dir;
    const std::string path = data_path("xlsx/hand_upper_case.xlsx");
    kiv::xml_document_t doc;
    doc.load(path.c_str(), false);
    EXPECT_EQ(forms_cell(doc, 1, 1), (cell_dump::kind_value{"s", "Upper"}));
    kiv::worktable_t& table = forms_sheet(doc);
    EXPECT_EQ(table.get_image_manager().image_count(table.get_table_id()), 1);

    const entry_list before = read_package(path);
    const entry_list saved = forms_load_and_save(path, dir.file("saved.xlsx"));
    EXPECT_EQ(entry_of(saved, "xl/media/image1.png"), entry_of(before, "xl/media/image1.PNG"));
    EXPECT_NE(entry_of(saved, "xl/worksheets/sheet1.xml").find("<drawing r:id="), std::string::npos);
}

// A byte-order mark may open any XML entry of the package.
TEST(PackageForms, ByteOrderMarksBeforeEveryEntry) {
    kiv::xml_document_t doc;
    doc.load(data_path("xlsx/hand_bom.xlsx").c_str(), false);
    EXPECT_EQ(forms_cell(doc, 1, 1), (cell_dump::kind_value{"s", "Marked"}));
    EXPECT_EQ(forms_cell(doc, 1, 2), (cell_dump::kind_value{"n", "3.5"}));
}

// A VML drawing of loose HTML is kept as read, with a message, and stays
// the sheet's drawing of its notes; written as well-formed XML, the same
// text is read and written back.
TEST(PackageForms, VmlOfLooseHtmlIsKeptAsRead) {
    temp_dir_t dir;
    const std::string loose = data_path("xlsx/hand_vml_br.xlsx");
    std::string message;
    const entry_list saved = forms_load_and_save(loose, dir.file("loose.xlsx"), &message);
    EXPECT_EQ(message.rfind("The VML drawing xl/drawings/vmlDrawing1.vml is not well-formed XML and is kept as read (", 0),
              0u)
        << message;
    std::vector<std::string> drawings;
    for (const auto& [name, data] : saved)
        if (name.ends_with(".vml")) drawings.push_back(name);
    ASSERT_EQ(drawings.size(), 1u);
    EXPECT_EQ(entry_of(saved, drawings[0]), entry_of(read_package(loose), "xl/drawings/vmlDrawing1.vml"));
    const std::string sheet = entry_of(saved, "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<legacyDrawing r:id=\"rId1\"/>"), std::string::npos) << sheet;
    EXPECT_NE(entry_of(saved, "xl/worksheets/_rels/sheet1.xml.rels").find("Id=\"rId1\" Type=\"" + R("vmlDrawing") + "\""),
              std::string::npos);
    EXPECT_NE(entry_of(saved, "xl/comments1.xml").find("A note"), std::string::npos);

    const entry_list closed = forms_load_and_save(data_path("xlsx/hand_vml_br_closed.xlsx"), dir.file("closed.xlsx"));
    for (const auto& [name, data] : closed)
        if (name.ends_with(".vml")) {
            EXPECT_NE(data.find(">Multi<br/>Line</font>"), std::string::npos) << data;
        }
}

// What concerns one record only is left out with a message, and the load
// goes on: relationships without Id or Target, sheets that name no
// relationship, entries of a repeated name (the first is read).
TEST(PackageForms, IncompleteRecordsAreLeftOutWithAMessage) {
    temp_dir_t dir;
    std::string message;
    const entry_list links =
        forms_load_and_save(data_path("xlsx/hand_rels_missing_id.xlsx"), dir.file("links.xlsx"), &message);
    EXPECT_EQ(message, "The relationship file xl/worksheets/_rels/sheet1.xml.rels holds a relationship without Id (Type " +
                           R("hyperlink") + ", Target https://example.com/lost); it is left out.");
    const std::string rels = entry_of(links, "xl/worksheets/_rels/sheet1.xml.rels");
    EXPECT_NE(rels.find("https://example.com/one"), std::string::npos) << rels;
    EXPECT_EQ(rels.find("https://example.com/lost"), std::string::npos) << rels;

    const entry_list sheets = forms_load_and_save(data_path("xlsx/hand_empty_rid.xlsx"), dir.file("rid.xlsx"), &message);
    EXPECT_EQ(message, "The sheet Ghost names no relationship (its r:id is empty); it is left out.");
    EXPECT_EQ(entry_of(sheets, "xl/workbook.xml").find("Ghost"), std::string::npos);

    const std::string unknown = dir.file("unknown_rid.xlsx");
    write_package(unknown, minimal_package({{"xl/workbook.xml", workbook_xml({{"Sheet1", "rId1"}, {"Lost", "rId9"}})}}));
    kiv::xml_document_t doc;
    doc.load(unknown.c_str(), false);
    EXPECT_EQ(kiv::runtime_message::get().text(),
              "The sheet Lost names the relationship rId9, which the workbook does not have; it is left out.");
    EXPECT_EQ(doc.get_workbook()->get_sheets().size(), 1u);

    const std::string twice = data_path("xlsx/hand_duplicate_entries.xlsx");
    kiv::xml_document_t repeated;
    repeated.load(twice.c_str(), false);
    EXPECT_EQ(kiv::runtime_message::get().text(),
              "The package holds more than one entry named xl/worksheets/sheet1.xml (part names ignore letter case); "
              "the first of each is read.");
    EXPECT_EQ(forms_cell(repeated, 1, 2), (cell_dump::kind_value{"n", "1"}));
}

// A picture whose image is named in a namespace that is not the
// relationships one names no image: it is kept as read, and the pictures
// that do name one keep theirs through a save.
TEST(PackageForms, ImagesNamedInAnotherNamespaceAreNotTaken) {
    temp_dir_t dir;
    const std::string png = forms_file(data_path("images/real.png"));
    const std::string gif = forms_file(data_path("images/plain_a.gif"));
    auto picture = [](const std::string& blip, int row) {
        return "<xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
               std::to_string(row) +
               "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"952500\" cy=\"381000\"/><xdr:pic>"
               "<xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(row + 2) + "\" name=\"P\"/><xdr:cNvPicPr/></xdr:nvPicPr>"
               "<xdr:blipFill>" + blip + "</xdr:blipFill><xdr:spPr/></xdr:pic><xdr:clientData/></xdr:oneCellAnchor>";
    };
    const std::string drawing =
        "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" + std::string(ns_rel) + "\">" +
        picture("<a:blip xmlns:r=\"urn:not-relationships\" r:embed=\"rId2\"/>", 1) + picture("<a:blip r:embed=\"rId1\"/>", 5) +
        "</xdr:wsDr>";
    const std::string path = dir.file("namespaces.xlsx");
    write_package(path, minimal_package({
                            {"[Content_Types].xml",
                             content_types({{"rels", rels_ct}, {"xml", "application/xml"}, {"png", "image/png"},
                                            {"gif", "image/gif"}},
                                           {{"/xl/workbook.xml", CT("sheet.main+xml")},
                                            {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                                            {"/xl/drawings/drawing1.xml",
                                             "application/vnd.openxmlformats-officedocument.drawing+xml"}})},
                            {"xl/worksheets/sheet1.xml", sheet_xml("<sheetData/><drawing r:id=\"rId1\"/>")},
                            {"xl/worksheets/_rels/sheet1.xml.rels", rels({rel("rId1", R("drawing"), "../drawings/drawing1.xml")})},
                            {"xl/drawings/drawing1.xml", drawing},
                            {"xl/drawings/_rels/drawing1.xml.rels",
                             rels({rel("rId1", R("image"), "../media/image1.png"), rel("rId2", R("image"), "../media/image2.gif")})},
                            {"xl/media/image1.png", png},
                            {"xl/media/image2.gif", gif},
                        }));
    kiv::xml_document_t doc;
    doc.load(path.c_str(), false);
    kiv::worktable_t& table = forms_sheet(doc);
    EXPECT_EQ(table.get_image_manager().image_count(table.get_table_id()), 1);

    // In the saved drawing the picture's r:embed still leads to the PNG.
    const entry_list saved = forms_load_and_save(path, dir.file("saved.xlsx"));
    const std::string written = entry_of(saved, "xl/drawings/drawing1.xml");
    const std::string embed = " r:embed=\"";
    const size_t at = written.find(embed);
    ASSERT_NE(at, std::string::npos) << written;
    const std::string id = written.substr(at + embed.size(), written.find('"', at + embed.size()) - at - embed.size());
    const std::string drawing_rels = entry_of(saved, "xl/drawings/_rels/drawing1.xml.rels");
    const size_t item = drawing_rels.find("Id=\"" + id + "\"");
    ASSERT_NE(item, std::string::npos) << drawing_rels;
    const size_t target = drawing_rels.find("Target=\"../", item) + 11;
    EXPECT_EQ(entry_of(saved, "xl/" + drawing_rels.substr(target, drawing_rels.find('"', target) - target)), png);
    EXPECT_NE(written.find("r_:embed=\"rId2\""), std::string::npos) << written;
}

}  // namespace
