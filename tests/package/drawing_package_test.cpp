// Pictures and charts of whole packages: files made by other programs load
// with their pictures, save and load again with the same pictures and the
// charts kept, and python3-openpyxl reads the saved files as it reads the
// originals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "dovan/xml/xl_xml/assignment/assign_for_drawings.h"
#include "mta/table/utils/drawing/image/image.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

// Reads the whole file unchanged; binary mode keeps line ends from being translated on platforms
// that do so. A file that cannot be opened yields an empty string instead of an error, so a wrong
// path shows up only in the later comparison.
std::string pictures_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every picture of every sheet, one line each: anchor kind and mode, the
// region of its kind, name, alternative text and the image's digest.
std::string pictures_dump(kiv::xml_document_t& doc) {
    // The text is compared as a whole, so it fixes the order of sheets and pictures as well as
    // their values. It ends each picture with a line feed, which lets other tests count the
    // pictures by counting line feeds.
    std::ostringstream out;
    kiv::workbook_t& wb = *doc.get_workbook();
    for (int s = 0; s < wb.get_worksheet_count(); ++s) {
        kiv::worktable_t& t = *wb.get_worksheet(static_cast<size_t>(s))->get_active_worktable();
        for (const auto& [id, p] : t.get_image_manager()) {
            // A picture is listed only under the table whose id it carries, so a manager that also
            // holds pictures of other tables does not make the same picture appear under several
            // sheets.
            if (p.table_id() != t.get_table_id()) continue;
            out << "sheet " << s << ": ";
            switch (p.anchor_type()) {
                // Rows come before columns, in the anchor and in its offsets, and both count from
                // 1, while the drawing XML counts from 0. An anchor from column 1, row 1 to column
                // 2, row 3 with a column offset of 352425 prints as "2,2 +0,0 to 4,3 +0,352425".
                case kiv::mta::image::image_anchor_type_enum::two_cells: {
                    const auto& r = p.two_cell();
                    out << "two cells, editAs " << static_cast<int>(p.edit_as()) << ", " << r.from_row << ","
                        << r.from_col << " +" << r.from_row_offset << "," << r.from_col_offset << " to " << r.to_row
                        << "," << r.to_col << " +" << r.to_row_offset << "," << r.to_col_offset;
                    break;
                }
                // Offsets stay in the drawing's unit, but the size is printed in pixels of 9525
                // units: an extent of 95250 by 95250 reads "size 10x10". A size that is no whole
                // number of pixels has to be checked in the saved XML, as this text does not show
                // the original extent.
                case kiv::mta::image::image_anchor_type_enum::one_cell: {
                    const auto& r = p.one_cell();
                    out << "one cell, " << r.row << "," << r.col << " +" << r.row_offset << "," << r.col_offset
                        << " size " << r.width << "x" << r.height;
                    break;
                }
                case kiv::mta::image::image_anchor_type_enum::absolute: {
                    const auto& r = p.absolute();
                    out << "absolute, " << r.x << "," << r.y << " size " << r.width << "x" << r.height;
                    break;
                }
            }
            // Name and alternative text stand in brackets so that an empty one is still visible as
            // []. The byte count and the digest together show that the image itself came through,
            // not only its anchor.
            out << ", [" << p.name() << "] [" << p.descr() << "] " << p.image()->get_data_size() << " bytes "
                << p.image()->get_identity() << "\n";
        }
    }
    return out.str();
}

// Loads the bytes through the same image class the pictures use, so the expected digest and the
// one in pictures_dump come from the same calculation. A test can then state its expectation from
// an image file without a digest written into the source.
std::string pictures_md5(const std::string& image) {
    kiv::img::image_t loaded;  // the digest as the picture model makes it
    loaded.load_from_memory(image.data(), image.size());
    return loaded.get_identity();
}

// What python3-openpyxl reads of a file's drawings: each image's anchor
// (kind, from cell and offsets), format and size, and the number of charts
// of each sheet. openpyxl learns image formats through Pillow, which may be
// missing: the script hands it the bytes with the format their signature
// gives, so that openpyxl's own drawing reader runs either way.
constexpr const char* pictures_script = R"PY(
import sys, openpyxl
import openpyxl.reader.drawings as drawings

class RawImage:
    def __init__(self, stream):
        self.data = stream.read()
        self.format = "png" if self.data[:4] == b"\x89PNG" else "jpeg"

drawings.PILImage = True
drawings.Image = RawImage
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for image in ws._images:
        a = image.anchor
        f = a._from
        print(ws.title, type(a).__name__, f.col, f.colOff, f.row, f.rowOff, image.format, len(image.data))
    print(ws.title, "charts", len(ws._charts))
)PY";

// Writes the script into the test's directory at each call, overwriting the former copy, and
// returns the exit status with the output. The stream is a temporary, so the script is closed
// before python3 starts. The caller checks the status first, because an exception in the script
// also ends up as a result here.
std::pair<int, std::string> pictures_openpyxl(const std::string& path, const temp_dir_t& dir) {
    const std::string script = dir.file("pictures.py");
    std::ofstream(script) << pictures_script;
    return run_command("/usr/bin/python3 '" + script + "' '" + path + "'");
}

TEST(DrawingPackages, FilesOfOtherProgramsKeepTheirPicturesAndCharts) {
    // The expected digests come from the two image files in the test data. A fixture's pictures
    // match only if the library read the same bytes from the package, and the second dump then
    // shows that saving did not re-encode them.
    const std::string png = pictures_md5(pictures_file_bytes(data_path("images/real.png")));
    const std::string jpg = pictures_md5(pictures_file_bytes(data_path("images/real.jpg")));
    struct case_t {
        std::string fixture;
        std::string pictures;
    };
    const std::vector<case_t> cases = {
        // openpyxl: one-cell anchors, the drawing namespace as the default one.
        {"openpyxl_pictures",
         "sheet 0: one cell, 2,2 +0,0 size 101x40, [Image 1] [Picture] 172 bytes " + png +
             "\nsheet 0: one cell, 6,4 +28575,19050 size 14x10, [Image 2] [Picture] 634 bytes " + jpg + "\n"},
        // libxlsxwriter: two-cell anchors that move with their cells, and a chart.
        {"lxw_pictures",
         "sheet 0: two cells, editAs 1, 3,2 +66675,47625 to 6,5 +66675,142875, [Picture 1] [A wide logo] 172 bytes " +
             png + "\nsheet 0: two cells, editAs 1, 10,6 +0,0 to 10,6 +47625,66675, [Picture 2] [real.jpg] 634 bytes " +
             jpg + "\n"},
    };
    temp_dir_t dir;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string original = xlsx_fixture(c.fixture);
        const std::string saved = dir.file(c.fixture + ".xlsx");
        kiv::xml_document_t doc;
        ASSERT_NO_THROW(doc.load(original.c_str(), false));
        // Comparing before the save separates the two directions: a failure here lies in reading,
        // while a failure of the later comparison alone lies in saving or in reading back what was
        // saved.
        EXPECT_EQ(pictures_dump(doc), c.pictures);
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        // A second document is used for the saved file, so nothing held by the first one can stand
        // in for something the saved package lacks.
        kiv::xml_document_t again;
        ASSERT_NO_THROW(again.load(saved.c_str(), false));
        EXPECT_EQ(pictures_dump(again), c.pictures);

        // Each image is saved once; a chart keeps its part, as read, and the
        // anchor that shows it names it.
        const entry_list before = read_package(original);
        const entry_list after = read_package(saved);
        size_t media = 0;
        // The comparison yields a bool that adds 0 or 1, so this counts the media entries. The two
        // pictures of a fixture use two different images, hence two entries; a third would mean
        // that an image was written twice.
        for (const auto& [name, data] : after) media += name.starts_with("xl/media/");
        EXPECT_EQ(media, 2u) << ::testing::PrintToString(names_of(after));
        // Only a fixture with a chart goes through this block. The chart is followed from the
        // drawing to its relationship and from there to the part, because neither the relationship
        // id nor the part name has to be the one it had in the original.
        if (has_entry(before, "xl/charts/chart1.xml")) {
            const std::string drawing = entry_of(after, "xl/drawings/drawing1.xml");
            const std::string rels = entry_of(after, "xl/drawings/_rels/drawing1.xml.rels");
            // The space after the name matters: it selects the element that carries attributes and
            // leaves out names that merely begin alike, such as c:chartSpace.
            const size_t chart = drawing.find("<c:chart ");
            ASSERT_NE(chart, std::string::npos) << drawing;
            // The 6 is the length of r:id=" and moves from the attribute's start to its value.
            // Searching from the chart element on keeps the id of a picture's link or another
            // earlier element from being taken.
            const size_t id = drawing.find("r:id=\"", chart) + 6;
            const std::string rid = drawing.substr(id, drawing.find('"', id) - id);
            // The text relies on the order in which the saver writes the attributes: Id, Type,
            // Target. It ends just before the target's value, so the value starts at the match
            // plus the length of this text.
            const std::string listed = "<Relationship Id=\"" + rid + "\" Type=\"" + R("chart") + "\" Target=\"";
            const size_t target = rels.find(listed);
            ASSERT_NE(target, std::string::npos) << rels;
            const size_t start = target + listed.size();
            // A target is relative to the folder of the part that owns the relationship. For
            // example "../charts/chart1.xml" joined to "xl/drawings" gives
            // "xl/drawings/../charts/chart1.xml", which normalises to "xl/charts/chart1.xml", the
            // form in which the package lists its entries.
            const std::string entry =
                (std::filesystem::path("xl/drawings") / rels.substr(start, rels.find('"', start) - start))
                    .lexically_normal()
                    .generic_string();
            EXPECT_EQ(entry_of(after, entry), entry_of(before, "xl/charts/chart1.xml"));
        }

        if (have_openpyxl()) {
            // openpyxl serves as an independent reader: the two outputs must be equal, whatever
            // they say in detail. Both statuses are checked as well, since two runs failing with
            // the same message would otherwise compare equal.
            const auto [status_original, read_original] = pictures_openpyxl(original, dir);
            const auto [status_saved, read_saved] = pictures_openpyxl(saved, dir);
            EXPECT_EQ(status_original, 0) << read_original;
            EXPECT_EQ(status_saved, 0) << read_saved;
            EXPECT_EQ(read_saved, read_original);
        }
    }
}

// The package of a sheet with a drawing, its relationships and entries.
entry_list pictures_package(const std::string& drawing, const std::vector<std::string>& drawing_rels,
                            const entry_list& extra = {}) {
    // The listed entries go to minimal_package, which supplies the rest of the workbook.
    // Relationship rId1 of the sheet names the drawing, so the ids in drawing_rels are a separate
    // set and may use rId1 again. The content types know png but neither jpeg nor charts; tests
    // that need those change the returned list.
    entry_list entries = minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}, {"png", "image/png"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/drawings/drawing1.xml", "application/vnd.openxmlformats-officedocument.drawing+xml"}})},
        {"xl/worksheets/sheet1.xml", sheet_xml("<sheetData/><drawing r:id=\"rId1\"/>")},
        {"xl/worksheets/_rels/sheet1.xml.rels", rels({rel("rId1", R("drawing"), "../drawings/drawing1.xml")})},
        {"xl/drawings/drawing1.xml", drawing},
        {"xl/drawings/_rels/drawing1.xml.rels", rels(drawing_rels)},
    });
    // Extra entries are appended without a look at the names already present. To alter one of the
    // parts above, a test therefore walks the returned list and replaces the data in place.
    for (const auto& e : extra) entries.push_back(e);
    return entries;
}

// Only the opening tag of the drawing, with the prefixes xdr, a and r declared. Whoever uses it
// appends the anchors and must close it with "</xdr:wsDr>"; fragments put inside can use the three
// prefixes without declaring them.
const std::string pictures_ws_dr =
    "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" + std::string(ns_rel) + "\">";

// The blip argument is attribute text put in as it stands, so one helper makes embedded pictures
// (r:embed), linked ones (r:link) and ones with an id that leads nowhere. The column counts from
// 0, the row is 0, and the extent of 95250 is 10 pixels each way.
std::string pictures_anchor(int col, const std::string& blip) {
    return "<xdr:oneCellAnchor><xdr:from><xdr:col>" + std::to_string(col) +
           "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>"
           "<xdr:ext cx=\"95250\" cy=\"95250\"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"P\"/><xdr:cNvPicPr/>"
           "</xdr:nvPicPr><xdr:blipFill><a:blip " + blip + "/></xdr:blipFill><xdr:spPr/></xdr:pic><xdr:clientData/>"
           "</xdr:oneCellAnchor>";
}

// A picture linked to a file outside the package used to fail the load: its
// anchor is kept as read, with the external relationship it names.
TEST(DrawingPackages, LinkedPictureIsKeptWithItsExternalRelationship) {
    temp_dir_t dir;
    const std::string path = dir.file("linked.xlsx");
    const std::string png = pictures_file_bytes(data_path("images/real.png"));
    // Two anchors that differ in what the blip names: column 0 links to a file outside, column 2
    // embeds an image of the package. The ids are neither consecutive nor in the order of the
    // anchors, so a mix-up of the two would show.
    write_package(path, pictures_package(pictures_ws_dr + pictures_anchor(0, "r:link=\"rId5\"") +
                                             pictures_anchor(2, "r:embed=\"rId3\"") + "</xdr:wsDr>",
                                         {rel("rId3", R("image"), "../media/image1.png"),
                                          rel("rId5", R("image"), "file:///C:/pictures/far.png", true)},
                                         {{"xl/media/image1.png", png}}));
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(path.c_str(), false));
    // Only the embedded picture is in the model: column 2, row 0 of the XML reads "1,3" here. The
    // linked one has no image to hold, so it must be looked for in the saved XML instead.
    EXPECT_EQ(pictures_dump(doc), "sheet 0: one cell, 1,3 +0,0 size 10x10, [P] [] 172 bytes " + pictures_md5(png) + "\n");
    const std::string saved = dir.file("linked_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);

    const entry_list after = read_package(saved);
    const std::string drawing = entry_of(after, "xl/drawings/drawing1.xml");
    const std::string rels = entry_of(after, "xl/drawings/_rels/drawing1.xml.rels");
    const size_t link = drawing.find("r:link=\"");
    ASSERT_NE(link, std::string::npos) << drawing;
    // The id is read from the saved drawing, since the saver may number relationships anew. The 8
    // is the length of r:link=" and is taken off again to get the length of the value.
    const std::string rid = drawing.substr(link + 8, drawing.find('"', link + 8) - link - 8);
    // Checks the whole element, including TargetMode. Without External the target would be
    // understood as a part inside the package, although it is a file address.
    EXPECT_NE(rels.find("<Relationship Id=\"" + rid + "\" Type=\"" + R("image") +
                        "\" Target=\"file:///C:/pictures/far.png\" TargetMode=\"External\"/>"),
              std::string::npos)
        << rels;
    EXPECT_LT(link, drawing.find("r:embed=")) << drawing;  // in its place, before the picture
    kiv::xml_document_t again;
    ASSERT_NO_THROW(again.load(saved.c_str(), false));
    EXPECT_EQ(pictures_dump(again), pictures_dump(doc));
    if (have_openpyxl()) {
        const auto [status, out] = pictures_openpyxl(saved, dir);
        EXPECT_EQ(status, 0) << out;
    }
}

// A drawing without anything to show is left out of the saved package, with
// the sheet's reference to it.
TEST(DrawingPackages, DrawingWithNothingToSayIsNotSaved) {
    temp_dir_t dir;
    const std::string path = dir.file("empty_drawing.xlsx");
    // The drawing element is well formed but holds no anchor, and its relationship list is empty,
    // so the package loads without complaint and there is nothing to write back.
    write_package(path, pictures_package(pictures_ws_dr + "</xdr:wsDr>", {}));
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(path.c_str(), false));
    const std::string saved = dir.file("empty_drawing_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const entry_list after = read_package(saved);
    // Both ends have to go together. A part without the sheet's reference would be an orphan, and
    // a reference without the part would name a relationship that leads to nothing.
    EXPECT_FALSE(has_entry(after, "xl/drawings/drawing1.xml")) << ::testing::PrintToString(names_of(after));
    EXPECT_EQ(entry_of(after, "xl/worksheets/sheet1.xml").find("<drawing"), std::string::npos);
}

// ---- what the picture model does not hold, and the sheet's other images ----

// The declaration the saver puts before the XML it writes.
const std::string links_declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
// An opening tag only; each user adds the shapes and "</xml>". It is kept apart because one test
// has to cut exactly this head off a drawing to compare what follows it.
const std::string links_vml_head =
    "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">";

// A package of one sheet: its XML inside the worksheet element, its
// relationships and further entries; the content types know png, emf, vml,
// bin, the drawing, the comments and the sheet.
entry_list links_sheet_package(const std::string& inner, const std::vector<std::string>& sheet_rels,
                               const entry_list& extra) {
    // The content types are the same for all users, so an override may name comments or a drawing
    // that a given test does not add. Sheet and relationships come from the caller, whose ids in
    // the inner XML have to match those in sheet_rels. Extra entries are appended, not merged by
    // name.
    entry_list entries = minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct},
                        {"xml", "application/xml"},
                        {"png", "image/png"},
                        {"emf", "image/x-emf"},
                        {"vml", "application/vnd.openxmlformats-officedocument.vmlDrawing"},
                        {"bin", "application/vnd.openxmlformats-officedocument.oleObject"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/comments1.xml", CT("comments+xml")},
                        {"/xl/drawings/drawing1.xml", "application/vnd.openxmlformats-officedocument.drawing+xml"}})},
        {"xl/worksheets/sheet1.xml", sheet_xml(inner)},
        {"xl/worksheets/_rels/sheet1.xml.rels", rels(sheet_rels)},
    });
    for (const auto& e : extra) entries.push_back(e);
    return entries;
}

// The value of the first attribute `name` (with its quote) after `from` in a text; empty when none.
std::string links_attribute(const std::string& text, const std::string& name, size_t from = 0) {
    // The leading space makes the name match as a whole: a search for Id does not stop inside a
    // longer name that ends in Id. Passing npos as the start finds nothing and gives an empty
    // result, so the result of a failed find can be handed in directly.
    const size_t at = text.find(" " + name + "=\"", from);
    if (at == std::string::npos) return {};
    // The 3 stands for the space before the name and the equals sign and quote after it. For
    // Target the searched text has 9 characters, 6 for the name and 3 more, and the value begins
    // right behind them.
    const size_t start = at + name.size() + 3;
    return text.substr(start, text.find('"', start) - start);
}

// The Relationship element of a relationship file with that id; empty when none.
std::string links_relationship(const std::string& rels_text, const std::string& id) {
    // Works on text in which Id is the first attribute and the element closes itself, as the
    // relationship files here are written. The added 2 keeps the closing "/>" in the result, so
    // callers can compare up to the end of the element.
    const size_t at = rels_text.find("<Relationship Id=\"" + id + "\"");
    return at == std::string::npos ? std::string() : rels_text.substr(at, rels_text.find("/>", at) + 2 - at);
}

// The entry a relationship of a part in `folder` names.
std::string links_entry(const std::string& rels_text, const std::string& id, const std::string& folder) {
    // Goes from id to element to target and resolves the target against the folder:
    // "../media/image1.png" in "xl/drawings" becomes "xl/media/image1.png". The target is taken as
    // relative. An unknown id gives an empty target and so just the folder, which is not the name
    // of a part.
    const std::string target = links_attribute(links_relationship(rels_text, id), "Target");
    return std::filesystem::path(folder + "/" + target).lexically_normal().generic_string();
}

// The text with every relationship id (r:id, r:embed) replaced by the target
// the relationship file gives it, so that texts saved under other ids compare.
std::string links_with_targets(std::string text, const std::string& rels_text) {
    // Lets drawings be compared when the saver has renumbered the ids: r:embed="rId2" becomes
    // r:embed="{../media/image1.png}" on both sides. An id that is not listed turns into "{}", so
    // a dangling reference makes the comparison fail instead of slipping through. Links by r:link
    // are left as they are.
    for (const std::string name : {"r:id=\"", "r:embed=\""}) {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
            const size_t start = at + name.size();
            const size_t end = text.find('"', start);
            const std::string id = text.substr(start, end - start);
            // Start and end were taken before the text changes, and the next search begins just
            // behind the attribute's first character. That position lies before the replaced
            // value, so it stays valid however much longer the target is than the id.
            text.replace(start, end - start, "{" + links_attribute(links_relationship(rels_text, id), "Target") + "}");
        }
    }
    return text;
}

// The text with every relationship id (r:id, r:embed) of a part in `folder`
// replaced by what it names: the bytes of the entry of `package`, or the
// target outside the package.
std::string links_with_parts(std::string text, const std::string& rels_text, const entry_list& package,
                             const std::string& folder) {
    // Goes a step further than comparing targets: part names may differ between the two packages
    // too, so the bytes of the named part are put in. Two texts then agree only if each reference
    // leads to the same content, whatever the ids and the part names are.
    for (const std::string name : {"r:id=\"", "r:embed=\""})
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
            const size_t start = at + name.size();
            const size_t end = text.find('"', start);
            const std::string id = text.substr(start, end - start);
            const std::string item = links_relationship(rels_text, id);
            // An external relationship has no entry to read, so its target itself is the content
            // to compare. Looking it up in the package would treat an address as a part name.
            const std::string what = item.find("TargetMode=\"External\"") != std::string::npos
                                         ? links_attribute(item, "Target")
                                         : entry_of(package, links_entry(rels_text, id, folder));
            text.replace(start, end - start, "{" + what + "}");
        }
    return text;
}

// Loads the package at `path` into `doc` and saves it as `saved`: the saved
// entries, none when the load fails.
entry_list links_load_and_save(kiv::xml_document_t& doc, const std::string& path, const std::string& saved) {
    // A failed load is recorded as a test failure and answered with an empty list, so callers stop
    // with ASSERT_FALSE(after.empty()) before looking up entries. The document belongs to the
    // caller and can still be inspected afterwards. The save stands outside the try block, so its
    // exceptions go on to the test.
    try {
        doc.load(path.c_str(), false);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the load fails: " << e.what();
        return {};
    }
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    return read_package(saved);
}

// Every xdr:pic element of a drawing, in order.
std::vector<std::string> links_pictures(const std::string& drawing) {
    std::vector<std::string> out;
    // The closing bracket in the search keeps longer names that begin with pic from matching. The
    // 10 is the length of "</xdr:pic>", so each returned text runs from the opening tag to the end
    // of the closing one and can be compared as a whole element.
    for (size_t at = drawing.find("<xdr:pic>"); at != std::string::npos; at = drawing.find("<xdr:pic>", at + 1))
        out.push_back(drawing.substr(at, drawing.find("</xdr:pic>", at) + 10 - at));
    return out;
}

// A picture's link into the workbook (a relationship without TargetMode whose
// target is "#Sheet1!A1") failed the load; a link out of it, the tooltips,
// the cropping, the transform, the effects and the blip's extensions were
// dropped on saving, and an extent that is no whole number of pixels was
// rounded. All stay with the picture, and its links keep their relationships.
TEST(DrawingPackages, PictureLinksCroppingAndTransformStayWithThePicture) {
    // Gathers in one picture the details the model has no field for in its dump: a link into the
    // workbook with a tooltip, picture locks, a blip extension, cropping, a rotation and a shadow.
    // Because the element is later compared as a text, the loss of any one of them is noticed.
    const std::string first =
        "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"Picture 1\" descr=\"logo\"><a:hlinkClick r:id=\"rId1\" "
        "tooltip=\"go home\"/></xdr:cNvPr><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr>"
        "</xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"rId2\"><a:extLst><a:ext uri=\"{28A0092B-C50C-407E-A947-"
        "70E740481C1C}\"><a14:useLocalDpi xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" "
        "val=\"0\"/></a:ext></a:extLst></a:blip><a:srcRect l=\"10000\" t=\"5000\"/><a:stretch><a:fillRect/>"
        "</a:stretch></xdr:blipFill><xdr:spPr><a:xfrm rot=\"600000\"><a:off x=\"638175\" y=\"228600\"/><a:ext "
        "cx=\"285750\" cy=\"190500\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:effectLst>"
        "<a:outerShdw blurRad=\"50800\" dist=\"38100\" dir=\"2700000\"><a:srgbClr val=\"000000\"><a:alpha "
        "val=\"40000\"/></a:srgbClr></a:outerShdw></a:effectLst></xdr:spPr></xdr:pic>";
    // The second picture shares the image rId2 with the first but has its own link, rId3, which
    // leads outside. That gives both kinds of hyperlink in one drawing and shows that an image
    // used twice still resolves from both places.
    const std::string second =
        "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"3\" name=\"Picture 2\"><a:hlinkClick r:id=\"rId3\" tooltip=\"out\"/>"
        "</xdr:cNvPr><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"rId2\"/><a:stretch><a:fillRect/>"
        "</a:stretch></xdr:blipFill><xdr:spPr/></xdr:pic>";
    // The second anchor's extent is chosen to fall between pixels: 1234567 / 9525 is about 129.61
    // and 765432 / 9525 about 80.36. Rounded to 130 pixels the width would come back as 1238250,
    // so an exact match shows that the extent was kept as read.
    const std::string drawing =
        pictures_ws_dr + "<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>1</xdr:col><xdr:colOff>28575"
        "</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>38100</xdr:rowOff></xdr:from><xdr:to><xdr:col>2</xdr:col>"
        "<xdr:colOff>0</xdr:colOff><xdr:row>3</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>" + first +
        "<xdr:clientData fLocksWithSheet=\"0\"/></xdr:twoCellAnchor><xdr:oneCellAnchor><xdr:from><xdr:col>4</xdr:col>"
        "<xdr:colOff>0</xdr:colOff><xdr:row>4</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"1234567\" "
        "cy=\"765432\"/>" + second + "<xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>";
    const std::string drawing_rels = rels({rel("rId1", R("hyperlink"), "#Sheet1!A1"),
                                           rel("rId2", R("image"), "../media/image1.png"),
                                           rel("rId3", R("hyperlink"), "https://example.com/#frag", true)});
    temp_dir_t dir;
    const std::string path = dir.file("picture_links.xlsx");
    entry_list entries = pictures_package(drawing, {}, {{"xl/media/image1.png", pictures_file_bytes(data_path("images/real.png"))}});
    // The relationships are needed twice, in the package and as text for the comparison.
    // pictures_package takes a list of elements, so it is given none, and the finished file is put
    // in here.
    for (auto& [name, data] : entries)
        if (name == "xl/drawings/_rels/drawing1.xml.rels") data = drawing_rels;
    write_package(path, entries);

    kiv::xml_document_t doc;
    const std::string saved = dir.file("picture_links_saved.xlsx");
    const entry_list after = links_load_and_save(doc, path, saved);
    ASSERT_FALSE(after.empty());
    const std::string saved_drawing = entry_of(after, "xl/drawings/drawing1.xml");
    const std::string saved_rels = entry_of(after, "xl/drawings/_rels/drawing1.xml.rels");

    // Each picture element as read, its relationships naming what they named.
    EXPECT_EQ(links_pictures(links_with_targets(saved_drawing, saved_rels)),
              (std::vector<std::string>{links_with_targets(first, drawing_rels),
                                        links_with_targets(second, drawing_rels)}))
        << saved_drawing << "\n" << saved_rels;
    // The first r:id in the drawing is the link of the first picture, as the image is named by
    // r:embed. A target such as "#Sheet1!A1" is a place in this workbook, so the saved
    // relationship must stay without a TargetMode, as it was read.
    const std::string internal = links_relationship(saved_rels, links_attribute(saved_drawing, "r:id"));
    EXPECT_NE(internal.find("Target=\"#Sheet1!A1\""), std::string::npos) << saved_rels;
    EXPECT_EQ(internal.find("TargetMode"), std::string::npos) << saved_rels;
    // The search starts at the second picture's name, which stands before its link in the same
    // element. From there the next r:id belongs to that picture and not to the first one.
    const std::string external =
        links_relationship(saved_rels, links_attribute(saved_drawing, "r:id", saved_drawing.find("Picture 2")));
    EXPECT_NE(external.find("Target=\"https://example.com/#frag\" TargetMode=\"External\""), std::string::npos)
        << saved_rels;
    EXPECT_NE(saved_drawing.find("<xdr:ext cx=\"1234567\" cy=\"765432\"/>"), std::string::npos) << saved_drawing;
    EXPECT_NE(saved_drawing.find("<xdr:clientData fLocksWithSheet=\"0\"/>"), std::string::npos) << saved_drawing;

    // Saved again, the drawing reads the same.
    kiv::xml_document_t again;
    ASSERT_NO_THROW(again.load(saved.c_str(), false));
    EXPECT_EQ(pictures_dump(again), pictures_dump(doc));
    const std::string twice = dir.file("picture_links_twice.xlsx");
    again.save(twice.c_str(), kiv::file_format_enum::xlsx);
    const entry_list after_twice = read_package(twice);
    // The second copy is compared with the first, with targets in place of ids, so only the
    // numbering may differ. This catches details that survive one round but are lost or doubled
    // when the library reads its own output.
    EXPECT_EQ(links_with_targets(entry_of(after_twice, "xl/drawings/drawing1.xml"),
                                 entry_of(after_twice, "xl/drawings/_rels/drawing1.xml.rels")),
              links_with_targets(saved_drawing, saved_rels));
    if (have_openpyxl()) {
        const auto [status_original, read_original] = pictures_openpyxl(path, dir);
        const auto [status_saved, read_saved] = pictures_openpyxl(saved, dir);
        EXPECT_EQ(status_original, 0) << read_original;
        EXPECT_EQ(status_saved, 0) << read_saved;
        EXPECT_EQ(read_saved, read_original);
    }
}

// A picture whose fill was changed keeps its former picture fill as a
// hidden fill in its shape properties' extLst, a blipFill whose blip names
// no image (as the reference spreadsheet application writes it). That blip
// was taken for the picture's image and the whole file was refused; only the
// blip of the picture's own blipFill is its image, and the hidden fill comes
// back as read.
TEST(DrawingPackages, HiddenFillOfAPictureIsNoImageAndComesBack) {
    const std::string a14 = "xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\"";
    // The picture holds two blips: the one in its own blipFill names rId1, the one in the hidden
    // fill inside the extLst names nothing. A search for any blip below the picture could end at
    // the second, so the element tells the two places apart.
    const std::string picture =
        "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"Picture 1\"><a:extLst><a:ext uri=\"{FF2B5EF4-FFF2-40B4-"
        "BE49-F238E27FC236}\"><a16:creationId xmlns:a16=\"http://schemas.microsoft.com/office/drawing/2014/main\" "
        "id=\"{6B1E8A42-3C3D-4F57-9A4C-2E8E4B2C1F11}\"/></a:ext></a:extLst></xdr:cNvPr><xdr:cNvPicPr><a:picLocks "
        "noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip xmlns:r=\"" + std::string(ns_rel) +
        "\" r:embed=\"rId1\"><a:extLst><a:ext uri=\"{28A0092B-C50C-407E-A947-70E740481C1C}\"><a14:useLocalDpi " +
        a14 + " val=\"0\"/></a:ext></a:extLst></a:blip><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>"
        "<xdr:spPr><a:xfrm><a:off x=\"609600\" y=\"190500\"/><a:ext cx=\"962025\" cy=\"381000\"/></a:xfrm>"
        "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"FFC000\"/></a:solidFill>"
        "<a:extLst><a:ext uri=\"{909E8E84-426E-40DD-AFC4-6F175D3DCCD1}\"><a14:hiddenFill " + a14 + "><a:blipFill "
        "dpi=\"0\" rotWithShape=\"1\"><a:blip/><a:srcRect/><a:stretch><a:fillRect/></a:stretch></a:blipFill>"
        "</a14:hiddenFill></a:ext></a:extLst></xdr:spPr></xdr:pic>";
    // The root declares only xdr and a, while the blip declares r itself. The drawing therefore
    // also shows that the image is found when the prefix is bound on the element that uses it, and
    // that this declaration comes back with the element.
    const std::string drawing =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<xdr:wsDr xmlns:xdr=\"http://schemas."
        "openxmlformats.org/drawingml/2006/spreadsheetDrawing\" xmlns:a=\"http://schemas.openxmlformats.org/"
        "drawingml/2006/main\"><xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0"
        "</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>2</xdr:col>"
        "<xdr:colOff>352425</xdr:colOff><xdr:row>3</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>" + picture +
        "<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>";
    const std::string drawing_rels = rels({rel("rId1", R("image"), "../media/image1.png")});
    temp_dir_t dir;
    const std::string path = dir.file("hidden_fill.xlsx");
    write_package(path, pictures_package(drawing, {rel("rId1", R("image"), "../media/image1.png")},
                                         {{"xl/media/image1.png", pictures_file_bytes(data_path("images/real.png"))}}));

    kiv::xml_document_t doc;
    const std::string saved = dir.file("hidden_fill_saved.xlsx");
    const entry_list after = links_load_and_save(doc, path, saved);
    ASSERT_FALSE(after.empty());
    const std::string png = pictures_md5(pictures_file_bytes(data_path("images/real.png")));
    // The expected text is derived from the anchor: from column 1, row 1 gives "2,2", to column 2,
    // row 3 gives "4,3", and the column offset 352425 stands second after the plus sign. It stops
    // before the byte count, as the digest is checked on its own.
    EXPECT_NE(pictures_dump(doc).find("two cells, editAs 1, 2,2 +0,0 to 4,3 +0,352425, [Picture 1] [] "),
              std::string::npos)
        << pictures_dump(doc);
    EXPECT_NE(pictures_dump(doc).find(png), std::string::npos) << pictures_dump(doc);
    const std::string saved_drawing = entry_of(after, "xl/drawings/drawing1.xml");
    const std::string saved_rels = entry_of(after, "xl/drawings/_rels/drawing1.xml.rels");
    // Resolving the ids on both sides leaves the rest of the element to be compared literally, so
    // the hidden fill has to return with its empty blip. Building the vector of one element also
    // requires that no second picture was made from that fill.
    EXPECT_EQ(links_pictures(links_with_targets(saved_drawing, saved_rels)),
              std::vector<std::string>{links_with_targets(picture, drawing_rels)})
        << saved_drawing << "\n" << saved_rels;

    kiv::xml_document_t again;
    ASSERT_NO_THROW(again.load(saved.c_str(), false));
    EXPECT_EQ(pictures_dump(again), pictures_dump(doc));
    if (have_openpyxl()) {
        const auto [status_original, read_original] = pictures_openpyxl(path, dir);
        const auto [status_saved, read_saved] = pictures_openpyxl(saved, dir);
        EXPECT_EQ(status_original, 0) << read_original;
        EXPECT_EQ(status_saved, 0) << read_saved;
        EXPECT_EQ(read_saved, read_original);
    }
}

// The header and footer pictures' VML drawing (legacyDrawingHF) was not
// read: saved, it became the sheet's legacyDrawing, the one of its notes.
// It stays the header's, with its images, whether the sheet has notes or not;
// its shapes are written as read, naming the images by their ids as read.
TEST(DrawingPackages, HeaderPicturesKeepTheirDrawingApartFromTheNotes) {
    const std::string png = pictures_file_bytes(data_path("images/real.png"));
    // The shape names its image by o:relid="rId1", an id in the relationship file of this VML part
    // and not in that of the sheet. As the shapes are expected back unchanged, that id has to stay
    // valid in the saved part.
    const std::string header_vml =
        links_vml_head + "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"2\"/></o:shapelayout>"
        "<v:shapetype id=\"_x0000_t75\" coordsize=\"21600,21600\" o:spt=\"75\" path=\"m@4@5l@4@11@9@11@9@5xe\"/>"
        "<v:shape id=\"LH\" o:spid=\"_x0000_s2049\" type=\"#_x0000_t75\" style=\"position:absolute;width:15pt;"
        "height:7.5pt\"><v:imagedata o:relid=\"rId1\" o:title=\"logo\"/></v:shape></xml>";
    const std::string notes_vml =
        links_vml_head + "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
        "path=\"m,l,21600r21600,l21600,xe\"/><v:shape id=\"_x0000_s1025\" type=\"#_x0000_t202\"><x:ClientData "
        "ObjectType=\"Note\"><x:Row>0</x:Row><x:Column>0</x:Column></x:ClientData></v:shape></xml>";
    const std::string comments =
        std::string("<comments xmlns=\"") + ns_main + "\"><authors><author>Ann</author></authors><commentList>"
        "<comment ref=\"A1\" authorId=\"0\" shapeId=\"0\"><text><r><t>note</t></r></text></comment></commentList>"
        "</comments>";
    // These entries are common to both cases, so the only difference between the runs is the
    // notes. If just the second run fails, the two drawings of the sheet were mixed up.
    const entry_list header_entries = {
        {"xl/drawings/vmlDrawing2.vml", header_vml},
        {"xl/drawings/_rels/vmlDrawing2.vml.rels", rels({rel("rId1", R("image"), "../media/image1.png")})},
        {"xl/media/image1.png", png}};
    struct case_t {
        std::string name;
        bool notes;
    };
    temp_dir_t dir;
    for (const case_t& c : {case_t{"header only", false}, case_t{"header and notes", true}}) {
        SCOPED_TRACE(c.name);
        entry_list extra = header_entries;
        // The header's drawing is rId2 in both runs and the notes' drawing rId1. Both
        // relationships have the type vmlDrawing, so the type cannot tell them apart; only the
        // element of the sheet that names the id does.
        std::vector<std::string> sheet_rels = {rel("rId2", R("vmlDrawing"), "../drawings/vmlDrawing2.vml")};
        std::string inner = "<sheetData/><headerFooter><oddHeader>&amp;L&amp;G</oddHeader></headerFooter>";
        // Notes take four pieces that have to agree: the VML drawing, the comments part, a
        // relationship for each and the legacyDrawing element. That element is added here, before
        // legacyDrawingHF, since the sheet's schema fixes this order.
        if (c.notes) {
            extra.push_back({"xl/drawings/vmlDrawing1.vml", notes_vml});
            extra.push_back({"xl/comments1.xml", comments});
            sheet_rels.push_back(rel("rId1", R("vmlDrawing"), "../drawings/vmlDrawing1.vml"));
            sheet_rels.push_back(rel("rId3", R("comments"), "../comments1.xml"));
            inner += "<legacyDrawing r:id=\"rId1\"/>";
        }
        inner += "<legacyDrawingHF r:id=\"rId2\"/>";
        const std::string path = dir.file("header.xlsx");
        write_package(path, links_sheet_package(inner, sheet_rels, extra));
        kiv::xml_document_t doc;
        const std::string saved = dir.file("header_saved.xlsx");
        const entry_list after = links_load_and_save(doc, path, saved);
        ASSERT_FALSE(after.empty());
        const std::string sheet = entry_of(after, "xl/worksheets/sheet1.xml");
        const std::string sheet_rels_saved = entry_of(after, "xl/worksheets/_rels/sheet1.xml.rels");

        const size_t hf = sheet.find("<legacyDrawingHF ");
        ASSERT_NE(hf, std::string::npos) << sheet;
        // The id is taken from the element found above, then resolved from the folder of the
        // sheet. The part may have been saved under another name, so the test does not assume
        // vmlDrawing2.vml.
        const std::string hf_entry = links_entry(sheet_rels_saved, links_attribute(sheet, "r:id", hf), "xl/worksheets");
        EXPECT_EQ(entry_of(after, hf_entry), links_declaration + header_vml);
        // The relationship file of a part lies in a _rels folder beside it and carries the part's
        // name with .rels added: "xl/drawings/vmlDrawing1.vml" has
        // "xl/drawings/_rels/vmlDrawing1.vml.rels".
        const std::string hf_rels = entry_of(after, std::filesystem::path(hf_entry).parent_path().string() + "/_rels/" +
                                                        std::filesystem::path(hf_entry).filename().string() + ".rels");
        // Here the id is written out as rId1 on purpose: the shape text was just shown to be
        // unchanged, so the saved relationship file has to offer the image under the very id the
        // shape uses.
        EXPECT_EQ(entry_of(after, links_entry(hf_rels, "rId1", "xl/drawings")), png) << hf_rels;
        // The space behind the name is needed, as "<legacyDrawing" alone would also match the
        // header's legacyDrawingHF. Without notes the element must be absent, which shows that the
        // header's drawing was not taken for a notes drawing.
        const size_t notes = sheet.find("<legacyDrawing ");
        if (!c.notes) {
            EXPECT_EQ(notes, std::string::npos) << sheet;
            continue;
        }
        // The notes' drawing first, in the sheet's order, and another part.
        ASSERT_LT(notes, hf) << sheet;
        const std::string notes_entry =
            links_entry(sheet_rels_saved, links_attribute(sheet, "r:id", notes), "xl/worksheets");
        // Two separate parts are required, and the one the notes name must hold a shape of type
        // Note. Together with the literal comparison of the header's part this rules out that the
        // two drawings were merged or swapped.
        EXPECT_NE(notes_entry, hf_entry);
        EXPECT_NE(entry_of(after, notes_entry).find("ObjectType=\"Note\""), std::string::npos);
    }
}

// An embedded object's preview image (its objectPr's r:id, which its VML
// shape names too) was saved as an empty image1.bin without a content type
// and named as the sheet's background picture, and the object lost its
// alternate-content fallback. The preview keeps its bytes and type, only the
// image the sheet's picture element names is the background, and the object
// is written with its fallback.
TEST(DrawingPackages, ObjectPreviewStaysBesideTheBackgroundPicture) {
    const std::string png = pictures_file_bytes(data_path("images/real.png"));
    // The length is given explicitly because the text contains zero bytes; built from the pointer
    // alone, the string would end at the first one. The result has 8 + 100 + 4 = 112 bytes, and
    // the test only needs it to come back the same.
    const std::string emf = std::string("\x01\0\0\0\x6c\0\0\0", 8) + std::string(100, '\0') + " EMF";
    const std::string ole = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(56, '\0');
    const std::string vml =
        links_vml_head + "<v:shapetype id=\"_x0000_t75\" coordsize=\"21600,21600\" o:spt=\"75\"/><v:shape "
        "id=\"_x0000_s1025\" type=\"#_x0000_t75\" style=\"position:absolute;width:96pt;height:60pt\"><v:imagedata "
        "o:relid=\"rId1\" o:title=\"\"/><x:ClientData ObjectType=\"Pict\"><x:CF>Pict</x:CF></x:ClientData>"
        "</v:shape></xml>";
    // The object's data, rId2, is named in both branches, the preview rId3 only in the objectPr of
    // the Choice. The Fallback therefore does not lead to the preview, and a reader that keeps
    // just one branch loses something the test looks for.
    const std::string objects =
        "<oleObjects xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">"
        "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
        "<mc:Choice Requires=\"x14\"><oleObject progId=\"Package\" shapeId=\"1025\" r:id=\"rId2\"><objectPr "
        "defaultSize=\"0\" autoPict=\"0\" r:id=\"rId3\"><anchor moveWithCells=\"1\"><from><xdr:col>1</xdr:col>"
        "<xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></from><to><xdr:col>3</xdr:col>"
        "<xdr:colOff>0</xdr:colOff><xdr:row>5</xdr:row><xdr:rowOff>0</xdr:rowOff></to></anchor></objectPr>"
        "</oleObject></mc:Choice><mc:Fallback><oleObject progId=\"Package\" shapeId=\"1025\" r:id=\"rId2\"/>"
        "</mc:Fallback></mc:AlternateContent></oleObjects>";
    temp_dir_t dir;
    const std::string path = dir.file("object.xlsx");
    // The preview is the sheet's first image; the background its second.
    write_package(path, links_sheet_package(
                            "<sheetData/><legacyDrawing r:id=\"rId1\"/><picture r:id=\"rId4\"/>" + objects,
                            {rel("rId1", R("vmlDrawing"), "../drawings/vmlDrawing1.vml"),
                             rel("rId2", R("oleObject"), "../embeddings/oleObject1.bin"),
                             rel("rId3", R("image"), "../media/image1.emf"),
                             rel("rId4", R("image"), "../media/image2.png")},
                            {{"xl/drawings/vmlDrawing1.vml", vml},
                             {"xl/drawings/_rels/vmlDrawing1.vml.rels",
                              rels({rel("rId1", R("image"), "../media/image1.emf")})},
                             {"xl/embeddings/oleObject1.bin", ole},
                             {"xl/media/image1.emf", emf},
                             {"xl/media/image2.png", png}}));
    kiv::xml_document_t doc;
    const std::string saved = dir.file("object_saved.xlsx");
    const entry_list after = links_load_and_save(doc, path, saved);
    ASSERT_FALSE(after.empty());
    const std::string sheet = entry_of(after, "xl/worksheets/sheet1.xml");
    const std::string sheet_rels = entry_of(after, "xl/worksheets/_rels/sheet1.xml.rels");

    // An entry written without content would leave the package formally complete, so each one is
    // checked and named in the failure text before the references are followed.
    for (const auto& [name, data] : after) EXPECT_FALSE(data.empty()) << name;
    const size_t picture = sheet.find("<picture ");
    ASSERT_NE(picture, std::string::npos) << sheet;
    // The background is whatever the picture element names, found by following its id. The preview
    // comes first among the sheet's images in the input, so taking the first image for the
    // background would produce the emf bytes here and fail.
    EXPECT_EQ(entry_of(after, links_entry(sheet_rels, links_attribute(sheet, "r:id", picture), "xl/worksheets")), png);
    // The preview is reached through the objectPr element, which has an r:id of its own; starting
    // there skips the id of the surrounding oleObject. Its bytes, its extension and the content
    // type for that extension are checked one after the other, since each can go wrong alone.
    const std::string preview = links_entry(sheet_rels, links_attribute(sheet, "r:id", sheet.find("<objectPr ")),
                                            "xl/worksheets");
    EXPECT_EQ(entry_of(after, preview), emf) << sheet_rels;
    EXPECT_TRUE(preview.ends_with(".emf")) << preview;
    EXPECT_NE(entry_of(after, "[Content_Types].xml").find("<Default Extension=\"emf\" ContentType=\"image/x-emf\"/>"),
              std::string::npos);
    // The object's drawing names the same entry, its shapes written as read.
    const std::string vml_entry =
        links_entry(sheet_rels, links_attribute(sheet, "r:id", sheet.find("<legacyDrawing ")), "xl/worksheets");
    // The input drawing has no shapelayout, and the saved one is expected to have one right after
    // the root tag. The expected text is therefore put together from the declaration, the head,
    // that element and the input behind its own head.
    EXPECT_EQ(entry_of(after, vml_entry),
              links_declaration + links_vml_head +
                  "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"1\"/></o:shapelayout>" +
                  vml.substr(links_vml_head.size()));
    const std::string vml_rels = entry_of(after, "xl/drawings/_rels/" +
                                                     std::filesystem::path(vml_entry).filename().string() + ".rels");
    // The unchanged shape still says o:relid="rId1", so that id must lead to the preview.
    // Comparing entry names and not bytes shows that sheet and drawing share one part instead of
    // holding two copies.
    EXPECT_EQ(links_entry(vml_rels, "rId1", "xl/drawings"), preview) << vml_rels;
    // The object in its block, with its fallback.
    const size_t block = sheet.find("<oleObjects");
    ASSERT_NE(block, std::string::npos) << sheet;
    // The expected AlternateContent tag carries no namespace declaration, unlike the one in the
    // input. The saver rebuilds this block, so only its structure and references are compared, not
    // its whole text.
    EXPECT_NE(sheet.find("<mc:AlternateContent><mc:Choice Requires=\"x14\"><oleObject ", block), std::string::npos)
        << sheet;
    const size_t fallback = sheet.find("<mc:Fallback><oleObject progId=\"Package\" shapeId=\"1025\" r:id=\"", block);
    ASSERT_NE(fallback, std::string::npos) << sheet;
    // Searching for the id from the Fallback on finds the one inside that branch, as the Choice
    // lies before it. It has to lead to the object's bytes, so the older form of the object is
    // usable by itself.
    EXPECT_EQ(entry_of(after, links_entry(sheet_rels, links_attribute(sheet, "r:id", fallback), "xl/worksheets")), ole);
    if (have_openpyxl()) {
        const auto [status, out] = run_command("/usr/bin/python3 -c \"import openpyxl, sys; "
                                               "openpyxl.load_workbook(sys.argv[1])\" '" + saved + "'");
        EXPECT_EQ(status, 0) << out;
    }
}

// A chart (an anchor kept as read) stayed where it was when rows and
// columns were inserted before it, while the cells and pictures moved.
TEST(DrawingPackages, KeptChartAnchorFollowsInsertedRowsAndColumns) {
    temp_dir_t dir;
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(xlsx_fixture("lxw_pictures").c_str(), false));
    kiv::worktable_t& t = *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
    // The last argument is the number inserted, 3 rows and then 2 columns, both before the first.
    // The chart's corners move by the same amounts: columns 7 and 14 become 9 and 16, rows 1 and
    // 15 become 4 and 18, counted from 0 as in the XML.
    ASSERT_TRUE(t.insert_row(1, kiv::max_cols, 1, 3));
    ASSERT_TRUE(t.insert_col(1, kiv::max_rows, 1, 2));
    const std::string saved = dir.file("chart_moved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const std::string drawing = entry_of(read_package(saved), "xl/drawings/drawing1.xml");
    // H2:O16 (0-based 7,1 to 14,15) moves to J5:Q19.
    const size_t frame = drawing.find("<xdr:graphicFrame");
    ASSERT_NE(frame, std::string::npos) << drawing;
    // The drawing also holds picture anchors, so the chart's own one is found backwards from its
    // frame: the nearest opening tag before it is the anchor that contains it. The text between
    // the two then holds only that anchor's markers.
    const size_t anchor = drawing.rfind("<xdr:twoCellAnchor", frame);
    // Comparing two positions demands that the whole marker text begins at the anchor's first
    // xdr:from. The offsets 304800 and 76200 are part of it, so the test also shows that whole
    // rows and columns were added and the position within the cells did not change.
    EXPECT_EQ(drawing.substr(anchor, frame - anchor).find(
                  "<xdr:from><xdr:col>9</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>4</xdr:row><xdr:rowOff>0</xdr:rowOff>"
                  "</xdr:from><xdr:to><xdr:col>16</xdr:col><xdr:colOff>304800</xdr:colOff><xdr:row>18</xdr:row>"
                  "<xdr:rowOff>76200</xdr:rowOff></xdr:to>"),
              drawing.substr(anchor, frame - anchor).find("<xdr:from>"))
        << drawing;
    if (have_openpyxl()) {
        // The line feeds in the command lie within double quotes, so the shell passes them on and
        // python3 reads separate statements. The chart is printed before the images.
        const auto [status, out] = run_command(
            "/usr/bin/python3 -c \"import openpyxl, sys\nws = openpyxl.load_workbook(sys.argv[1]).active\n"
            "for c in ws._charts: print(c.anchor._from.col, c.anchor._from.row, c.anchor.to.col, c.anchor.to.row)\n"
            "for i in ws._images: print(i.anchor._from.col, i.anchor._from.row)\" '" + saved + "'");
        EXPECT_EQ(status, 0) << out;
        // Only the first line is compared, which is the chart's; lines for the pictures may
        // follow. The four numbers are column and row of both corners, counted from 0 as in the
        // XML.
        EXPECT_EQ(out.substr(0, out.find('\n')), "9 4 16 18") << out;
    }
}

// ---- what a drawing's relationships name ----

const std::string resolving_chart_ct = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
// A small chart part without an XML declaration. Tests compare the saved part with this text
// literally, so any rewriting of the chart on the way, even just an added declaration, would be
// noticed.
const std::string resolving_chart =
    "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" xmlns:a=\"http://schemas."
    "openxmlformats.org/drawingml/2006/main\"><c:chart><c:plotArea><c:layout/><c:barChart><c:barDir val=\"col\"/>"
    "<c:grouping val=\"clustered\"/><c:axId val=\"1\"/><c:axId val=\"2\"/></c:barChart><c:catAx><c:axId val=\"1\"/>"
    "<c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:axPos val=\"b\"/><c:crossAx val=\"2\"/></c:catAx><c:valAx>"
    "<c:axId val=\"2\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:axPos val=\"l\"/><c:crossAx "
    "val=\"1\"/></c:valAx></c:plotArea></c:chart></c:chartSpace>";

// A two-cell anchor of a chart naming `rid`, at column `col`.
std::string resolving_chart_anchor(int col, const std::string& rid) {
    // The chart spans three columns and rows 5 to 9, counted from 0. The shape id is made from the
    // column, so anchors at different columns get different ids: column 3 gives the range 3 to 6
    // and the id 13. No check is made that rid exists, which the tests on broken references make
    // use of.
    return "<xdr:twoCellAnchor><xdr:from><xdr:col>" + std::to_string(col) + "</xdr:col><xdr:colOff>0</xdr:colOff>"
           "<xdr:row>5</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>" + std::to_string(col + 3) +
           "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>9</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>"
           "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"" + std::to_string(10 + col) +
           "\" name=\"Chart\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/>"
           "<a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/"
           "drawingml/2006/chart\"><c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
           "r:id=\"" + rid + "\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>";
}

// A two-cell anchor of a shape whose hyperlink names `rid`, at column `col`.
std::string resolving_shape_anchor(int col, const std::string& rid) {
    // Placed in rows 12 to 14 and thus below the charts, with a shape id of 30 plus the column.
    // The hyperlink is the only thing here that names a relationship, so the shape can lose its
    // link and still be a complete object.
    return "<xdr:twoCellAnchor><xdr:from><xdr:col>" + std::to_string(col) + "</xdr:col><xdr:colOff>0</xdr:colOff>"
           "<xdr:row>12</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>" + std::to_string(col + 1) +
           "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>14</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:sp "
           "macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"" + std::to_string(30 + col) + "\" name=\"Box\">"
           "<a:hlinkClick r:id=\"" + rid + "\"/></xdr:cNvPr><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:prstGeom "
           "prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:sp><xdr:clientData/></xdr:twoCellAnchor>";
}

// Every r:id and r:embed of a saved drawing, and whether its relationship
// file lists each.
std::vector<std::string> resolving_unlisted_ids(const std::string& drawing, const std::string& rels_text) {
    // Covers links by r:link as well. An id is added once for each place that uses it, so the list
    // shows how many references dangle; an empty list means that each id found has an entry in the
    // relationship file. It does not show that the entry leads to the right thing.
    std::vector<std::string> unlisted;
    for (const std::string name : {"r:id=\"", "r:embed=\"", "r:link=\""})
        for (size_t at = drawing.find(name); at != std::string::npos; at = drawing.find(name, at + 1)) {
            const size_t start = at + name.size();
            const std::string id = drawing.substr(start, drawing.find('"', start) - start);
            if (links_relationship(rels_text, id).empty()) unlisted.push_back(id);
        }
    return unlisted;
}

// What openpyxl reads of the saved file: its images and charts per sheet.
std::string resolving_openpyxl(const std::string& path, const temp_dir_t& dir) {
    // A failed run is recorded here, so a caller that only wants to know whether openpyxl accepts
    // the file may drop the returned text. The helper does not stop the test.
    const auto [status, out] = pictures_openpyxl(path, dir);
    EXPECT_EQ(status, 0) << out;
    return out;
}

// A sheet holding two drawings (as other libraries write it) kept only the
// first's pictures. The second joins the first: its pictures, its chart and
// its shape are read and saved in one drawing, which the sheet names once,
// every relationship id naming what it named, though both drawings use the
// same ids.
TEST(DrawingPackages, SecondDrawingOfASheetJoinsTheFirst) {
    const std::string png = pictures_file_bytes(data_path("images/real.png"));
    const std::string jpg = pictures_file_bytes(data_path("images/real.jpg"));
    std::string first = pictures_ws_dr, second = pictures_ws_dr;
    // The ids collide on purpose: rId1 is the png in the first drawing and the jpeg in the second.
    // The second's pictures lie in columns 10 to 12, of which the last uses rId1 and the others
    // rId2, so joining the drawings without new ids would give some of them the wrong image.
    for (int k = 0; k < 3; ++k) {
        first += pictures_anchor(k, "r:embed=\"rId1\"");
        second += pictures_anchor(10 + k, "r:embed=\"rId" + std::string(k == 2 ? "1" : "2") + "\"");
    }
    // The chart and the shape are put behind the pictures of the second drawing before its root is
    // closed. They show that kept anchors, not only modelled pictures, have their ids adapted when
    // they move to the other drawing.
    second += resolving_chart_anchor(20, "rId3") + resolving_shape_anchor(25, "rId4") + "</xdr:wsDr>";
    first += "</xdr:wsDr>";
    entry_list entries = pictures_package(
        first, {rel("rId1", R("image"), "../media/image1.png")},
        {{"xl/drawings/drawing2.xml", second},
         {"xl/drawings/_rels/drawing2.xml.rels",
          rels({rel("rId1", R("image"), "../media/image2.jpeg"), rel("rId2", R("image"), "../media/image1.png"),
                rel("rId3", R("chart"), "../charts/chart1.xml"),
                rel("rId4", R("hyperlink"), "https://example.com/", true)})},
         {"xl/media/image1.png", png},
         {"xl/media/image2.jpeg", jpg},
         {"xl/charts/chart1.xml", resolving_chart}});
    // The helper makes a package for a single drawing, so three of its parts are exchanged: the
    // sheet gets two drawing elements, its relationships name both parts, and the content types
    // add jpeg, the second drawing and the chart.
    for (auto& [name, data] : entries) {
        if (name == "xl/worksheets/sheet1.xml") data = sheet_xml("<sheetData/><drawing r:id=\"rId1\"/><drawing r:id=\"rId2\"/>");
        if (name == "xl/worksheets/_rels/sheet1.xml.rels")
            data = rels({rel("rId1", R("drawing"), "../drawings/drawing1.xml"),
                         rel("rId2", R("drawing"), "../drawings/drawing2.xml")});
        if (name == "[Content_Types].xml")
            data = content_types({{"rels", rels_ct}, {"xml", "application/xml"}, {"png", "image/png"}, {"jpeg", "image/jpeg"}},
                                 {{"/xl/workbook.xml", CT("sheet.main+xml")},
                                  {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                                  {"/xl/drawings/drawing1.xml", "application/vnd.openxmlformats-officedocument.drawing+xml"},
                                  {"/xl/drawings/drawing2.xml", "application/vnd.openxmlformats-officedocument.drawing+xml"},
                                  {"/xl/charts/chart1.xml", resolving_chart_ct}});
    }
    temp_dir_t dir;
    const std::string path = dir.file("two_drawings.xlsx");
    write_package(path, entries);
    kiv::xml_document_t doc;
    const std::string saved = dir.file("two_drawings_saved.xlsx");
    const entry_list after = links_load_and_save(doc, path, saved);
    ASSERT_FALSE(after.empty());
    const std::string dump = pictures_dump(doc);
    // Each picture ends in one line feed, so six lines are the three pictures of both drawings.
    // The text "1,13" belongs to the second drawing's last picture: column 12 and row 0, counted
    // from 1.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 6) << dump;
    EXPECT_NE(dump.find("one cell, 1,13 "), std::string::npos) << dump;  // the second drawing's, as read

    const std::string sheet = entry_of(after, "xl/worksheets/sheet1.xml");
    size_t drawings = 0;
    // The space keeps other elements whose names start with drawing out of the count. Two drawing
    // elements naming one part would still be wrong, which is why the elements are counted besides
    // checking that the second part is gone.
    for (size_t at = sheet.find("<drawing "); at != std::string::npos; at = sheet.find("<drawing ", at + 1)) ++drawings;
    EXPECT_EQ(drawings, 1u) << sheet;
    const std::string drawing = entry_of(after, "xl/drawings/drawing1.xml");
    const std::string drawing_rels = entry_of(after, "xl/drawings/_rels/drawing1.xml.rels");
    EXPECT_FALSE(has_entry(after, "xl/drawings/drawing2.xml"));
    EXPECT_EQ(links_pictures(drawing).size(), 6u) << drawing;
    // Shows that no id dangles after the join. Whether the ids also lead to the right things is
    // checked next, by target for the link and by content for the chart, whose part may have a new
    // name.
    EXPECT_TRUE(resolving_unlisted_ids(drawing, drawing_rels).empty()) << drawing << "\n" << drawing_rels;
    // The chart and the link name what they named.
    const std::string with_targets = links_with_targets(drawing, drawing_rels);
    EXPECT_NE(with_targets.find("<a:hlinkClick r:id=\"{https://example.com/}\"/>"), std::string::npos) << with_targets;
    const size_t chart = drawing.find("<c:chart ");
    ASSERT_NE(chart, std::string::npos) << drawing;
    EXPECT_EQ(entry_of(after, links_entry(drawing_rels, links_attribute(drawing, "r:id", chart), "xl/drawings")),
              resolving_chart);
    // The pictures in the drawings' order: the first's, then the second's.
    EXPECT_LT(drawing.find("<xdr:col>2</xdr:col>"), drawing.find("<xdr:col>10</xdr:col>")) << drawing;

    kiv::xml_document_t again;
    ASSERT_NO_THROW(again.load(saved.c_str(), false));
    EXPECT_EQ(pictures_dump(again), dump);
    if (have_openpyxl()) {
        const std::string read = resolving_openpyxl(saved, dir);
        // The script prints a line for each image and one closing line with the chart count for
        // each sheet. One sheet with six images thus gives 6 + 1 = 7 lines.
        EXPECT_EQ(std::count(read.begin(), read.end(), '\n'), 7) << read;  // six images and the chart count
        EXPECT_NE(read.find("charts 1"), std::string::npos) << read;
    }
}

// What names a relationship the load left out kept the id as read, which
// then named nothing (or something else) in the saved copy. A chart whose
// part is missing goes with its anchor, a hyperlink whose relationship is
// gone goes alone (the shape stays), a picture whose r:embed names no
// relationship is told; every id of the saved drawing names what it holds.
TEST(DrawingPackages, WhatNamesALeftOutRelationshipGoesWithIt) {
    const std::string png = pictures_file_bytes(data_path("images/real.png"));
    const std::string part = "xl/drawings/drawing1.xml";
    // Describes one broken reference: the anchors added behind a sound picture, the relationships
    // they use besides rId1, the text the message must end with, and how many objects of each kind
    // the saved drawing has to hold.
    struct case_t {
        std::string name;
        std::string anchors;
        std::vector<std::string> rels;
        std::string message;
        size_t charts, shapes, links, pictures;
    };
    // The counts include the sound picture in column 0, which is why each case expects one
    // picture. In the first case two charts are given and rId3 names chart9.xml, which the package
    // does not hold, so one chart remains. In the hyperlink case both shapes stay and only the
    // link with rId4 survives.
    const std::vector<case_t> cases = {
        {"chart part missing", resolving_chart_anchor(3, "rId2") + resolving_chart_anchor(8, "rId3"),
         {rel("rId2", R("chart"), "../charts/chart1.xml"), rel("rId3", R("chart"), "../charts/chart9.xml")},
         part + ": a chart names the relationship rId3, which names nothing the package holds; the chart is left out.",
         1, 0, 0, 1},
        {"chart relationship missing", resolving_chart_anchor(3, "rId7"), {},
         part + ": a chart names the relationship rId7, which names nothing the package holds; the chart is left out.",
         0, 0, 0, 1},
        {"hyperlink relationship missing", resolving_shape_anchor(3, "rId9") + resolving_shape_anchor(6, "rId4"),
         {rel("rId4", R("hyperlink"), "https://example.com/", true)},
         part + ": a hyperlink of a shape names the relationship rId9, which names nothing the package holds; the "
                "hyperlink is left out.",
         0, 2, 1, 1},
        {"picture relationship missing", pictures_anchor(5, "r:embed=\"rId8\""), {},
         part + ", element a:blip: the r:embed \"rId8\" names no relationship of the drawing; the picture is left out.",
         0, 0, 0, 1},
        {"picture image missing", pictures_anchor(5, "r:embed=\"rId8\""),
         {rel("rId8", R("image"), "../media/gone.png")},
         part + ", element a:blip: the r:embed \"rId8\" names an image that is not read; the picture is left out.",
         0, 0, 0, 1},
    };
    temp_dir_t dir;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> drawing_rels = c.rels;
        // The sound picture's relationship is added to each case, so the drawing has something to
        // keep even when the tested object goes. Without it a drawing left empty would not be
        // saved, and there would be no part to examine.
        drawing_rels.push_back(rel("rId1", R("image"), "../media/image1.png"));
        entry_list entries = pictures_package(pictures_ws_dr + pictures_anchor(0, "r:embed=\"rId1\"") + c.anchors +
                                                  "</xdr:wsDr>",
                                              drawing_rels,
                                              {{"xl/media/image1.png", png}, {"xl/charts/chart1.xml", resolving_chart}});
        for (auto& [name, data] : entries)
            if (name == "[Content_Types].xml")
                data = content_types({{"rels", rels_ct}, {"xml", "application/xml"}, {"png", "image/png"}},
                                     {{"/xl/workbook.xml", CT("sheet.main+xml")},
                                      {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                                      {"/xl/drawings/drawing1.xml",
                                       "application/vnd.openxmlformats-officedocument.drawing+xml"},
                                      {"/xl/charts/chart1.xml", resolving_chart_ct}});
        const std::string path = dir.file("resolving.xlsx");
        write_package(path, entries);
        kiv::xml_document_t doc;
        const std::string saved = dir.file("resolving_saved.xlsx");
        // A thrown load is recorded and the loop goes on, so one failing case does not hide the
        // results of the others. An ASSERT would leave the whole test at this point.
        try {
            doc.load(path.c_str(), false);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        // Beside the loader's message that a part is missing.
        EXPECT_TRUE(kiv::runtime_message::get().text().ends_with(c.message)) << kiv::runtime_message::get().text();
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        const entry_list after = read_package(saved);
        const std::string drawing = entry_of(after, "xl/drawings/drawing1.xml");
        const std::string rels_text = entry_of(after, "xl/drawings/_rels/drawing1.xml.rels");
        // The counts below show that the right objects were left out; this shows that what remains
        // has a listed relationship for each of its ids. An object kept with a dead id would pass
        // the counts alone.
        EXPECT_TRUE(resolving_unlisted_ids(drawing, rels_text).empty()) << drawing << "\n" << rels_text;
        // Counts openings of an element in the saved drawing. The callers end the name with a
        // space, so "<xdr:sp " does not also count xdr:spPr, which each picture and shape
        // contains.
        const auto count = [&drawing](const std::string& what) {
            size_t n = 0;
            for (size_t at = drawing.find(what); at != std::string::npos; at = drawing.find(what, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count("<c:chart "), c.charts) << drawing;
        EXPECT_EQ(count("<xdr:sp "), c.shapes) << drawing;
        EXPECT_EQ(count("<a:hlinkClick "), c.links) << drawing;
        EXPECT_EQ(links_pictures(drawing).size(), c.pictures) << drawing;
        if (have_openpyxl()) resolving_openpyxl(saved, dir);
    }
}

// ---- unreadable places ----

// One value of a sweep: the field ("from.col", "ext.cx", "to", "editAs")
// of one anchor, and its text; none removes it.
struct sweep_edit_t {
    // With the default of -1 no anchor matches and the drawing is built unchanged. A field with a
    // dot names a single value, one without a dot a whole element or the attribute editAs. An
    // absent value and an empty text are different edits: the first removes the item, the second
    // leaves it there without content.
    int anchor = -1;
    std::string field;
    std::optional<std::string> value;
};

// A drawing of a picture, a chart, a shape and a slicer, with one edit.
std::string sweep_drawing(const sweep_edit_t& edit) {
    // Each value of the drawing passes through here, so the edit is applied in one place. It
    // returns the edit's value for the one matching field and the given text otherwise; an absent
    // result tells the caller to leave the item out.
    const auto value = [&edit](int anchor, const std::string& field, const std::string& given) -> std::optional<std::string> {
        if (edit.anchor == anchor && edit.field == field) return edit.value;
        return given;
    };
    // Drops the element together with its content when the edit names it. Only the name is
    // compared, since an edit of a whole element is meant as its removal.
    const auto element = [&](int anchor, const std::string& name, const std::string& inner) -> std::string {
        if (edit.anchor == anchor && edit.field == name) return "";
        return "<xdr:" + name + ">" + inner + "</xdr:" + name + ">";
    };
    const auto marker = [&](int anchor, const std::string& name, int col, int row) {
        std::string inner;
        const std::pair<const char*, int> values[] = {{"col", col}, {"colOff", 0}, {"row", row}, {"rowOff", 0}};
        // For the edit {0, "from.col", "abc"} the first anchor gets an xdr:col holding abc, while
        // row and offsets keep their numbers. For an absent value the xdr:col element is missing
        // and the other three remain, in their usual order.
        for (const auto& [field, number] : values)
            if (const auto text = value(anchor, name + "." + field, std::to_string(number)))
                inner += "<xdr:" + std::string(field) + ">" + *text + "</xdr:" + field + ">";
        return element(anchor, name, inner);
    };
    // The counterpart of marker for elements that hold their two numbers as attributes. A removed
    // value takes its attribute along, name included, and leaves the other one standing; an edit
    // naming the element removes both.
    const auto pair = [&](int anchor, const std::string& name, const char* a, long long x, const char* b, long long y) {
        if (edit.anchor == anchor && edit.field == name) return std::string();
        std::string out = "<xdr:" + name;
        if (const auto text = value(anchor, name + "." + a, std::to_string(x))) out += " " + std::string(a) + "=\"" + *text + "\"";
        if (const auto text = value(anchor, name + "." + b, std::to_string(y))) out += " " + std::string(b) + "=\"" + *text + "\"";
        return out + "/>";
    };
    std::string edit_as;
    if (const auto text = value(0, "editAs", "oneCell")) edit_as = " editAs=\"" + *text + "\"";
    // The anchors are numbered 0 to 3 in the order picture, chart, shape and slicer, which is the
    // order of the names in the test's list. Those four also cover the anchor kinds: two with two
    // cells, one with one cell and one absolute.
    return pictures_ws_dr +
           // a picture
           "<xdr:twoCellAnchor" + edit_as + ">" + marker(0, "from", 1, 1) + marker(0, "to", 3, 4) +
           "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"P\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip "
           "r:embed=\"rId1\"/></xdr:blipFill><xdr:spPr/></xdr:pic><xdr:clientData/></xdr:twoCellAnchor>" +
           // a chart
           resolving_chart_anchor(5, "rId2").replace(std::string("<xdr:twoCellAnchor>").size(),
                                                     resolving_chart_anchor(5, "rId2").find("<xdr:graphicFrame") -
                                                         std::string("<xdr:twoCellAnchor>").size(),
                                                     marker(1, "from", 5, 1) + marker(1, "to", 9, 12)) +
           // a shape
           "<xdr:oneCellAnchor>" + marker(2, "from", 1, 14) + pair(2, "ext", "cx", 952500, "cy", 476250) +
           "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"5\" name=\"Box\"/><xdr:cNvSpPr/></xdr:nvSpPr>"
           "<xdr:spPr><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:sp><xdr:clientData/>"
           "</xdr:oneCellAnchor>" +
           // a slicer
           "<xdr:absoluteAnchor>" + pair(3, "pos", "x", 4762500, "y", 2857500) +
           pair(3, "ext", "cx", 1905000, "cy", 952500) +
           "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"6\" name=\"Region\"/>"
           "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/>"
           "</xdr:xfrm><a:graphic><a:graphicData uri=\"http://schemas.microsoft.com/office/drawing/2010/slicer\">"
           "<sle:slicer xmlns:sle=\"http://schemas.microsoft.com/office/drawing/2010/slicer\" name=\"Region\"/>"
           "</a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:absoluteAnchor></xdr:wsDr>";
}

// Every value and element that places an anchor of a drawing holding a
// picture, a chart, a shape and a slicer, given a value that is no number,
// one outside the sheet, none, or removed: every object is kept (one such
// value dropped the whole object), the message names the part and the kind
// of object, and the saved copy holds every object, loads again and loads
// in openpyxl.
TEST(DrawingPackages, EveryObjectKeepsItsPlaceWhateverItsValues) {
    const std::string png = pictures_file_bytes(data_path("images/real.png"));
    const std::vector<std::string> kinds = {"picture", "chart", "shape", "slicer"};
    // One value each for text that is no number, a negative number, empty content, a number beyond
    // the sheet, a fraction and removal. They go through all fields, and the rule on which of them
    // are faults for which field is stated separately below.
    const std::vector<std::optional<std::string>> values = {"abc", "-1", "", "99999999999", "0.5", std::nullopt};
    std::vector<sweep_edit_t> edits;
    const std::vector<std::string> cell_fields = {"col", "colOff", "row", "rowOff"};
    for (int anchor = 0; anchor < 4; ++anchor) {
        std::vector<std::string> fields, elements;
        // Which places exist depends on the anchor kind: two-cell anchors have from and to, the
        // one-cell anchor has from and an extent, the absolute one a position and an extent.
        // Listing a place the anchor lacks would produce an edit that changes nothing.
        const std::vector<std::string> markers = anchor < 2 ? std::vector<std::string>{"from", "to"}
                                                 : anchor == 2 ? std::vector<std::string>{"from"}
                                                               : std::vector<std::string>{};
        for (const std::string& m : markers) {
            elements.push_back(m);
            for (const std::string& f : cell_fields) fields.push_back(m + "." + f);
        }
        if (anchor == 3) {
            elements.push_back("pos");
            fields.push_back("pos.x");
            fields.push_back("pos.y");
        }
        if (anchor >= 2) {
            elements.push_back("ext");
            fields.push_back("ext.cx");
            fields.push_back("ext.cy");
        }
        if (anchor == 0) fields.push_back("editAs");
        // Each field gets all six values and each element one removal. The picture has 9 fields
        // and 2 elements, which makes 56 edits; chart, shape and slicer add 50, 38 and 26, so the
        // sweep runs 170 packages.
        for (const std::string& field : fields)
            for (const auto& value : values) edits.push_back({anchor, field, value});
        for (const std::string& element : elements) edits.push_back({anchor, element, std::nullopt});
    }
    // Whether the edit makes a value the sheet or the drawing cannot hold.
    const auto bad = [](const sweep_edit_t& e) {
        if (e.field == "editAs") return false;  // an unknown mode is the default one
        // An absent value has to be settled here, because the lines below read the value without
        // asking whether there is one. Removing a whole element also ends here, as such an edit
        // carries no value.
        if (!e.value || e.value->empty() || *e.value == "abc" || *e.value == "0.5") return true;
        const bool offset = e.field.ends_with("Off");
        if (offset) return false;  // -1 and 99999999999 EMU are offsets of the drawing
        // Positions and extents only fail on -1 at this point: a very large number is accepted for
        // them, however far outside it lies. What is left after this line are cell columns and
        // rows, where both remaining values are out of range.
        if (e.field.starts_with("pos.") || e.field.starts_with("ext.")) return *e.value == "-1";
        return true;  // a cell before A1 or past the sheet
    };

    temp_dir_t dir;
    std::vector<std::string> saved_files;
    for (size_t k = 0; k < edits.size(); ++k) {
        const sweep_edit_t& e = edits[k];
        SCOPED_TRACE(kinds[static_cast<size_t>(e.anchor)] + " " + e.field + " = " + (e.value ? "\"" + *e.value + "\"" : "removed"));
        entry_list entries =
            pictures_package(sweep_drawing(e),
                             {rel("rId1", R("image"), "../media/image1.png"), rel("rId2", R("chart"), "../charts/chart1.xml")},
                             {{"xl/media/image1.png", png}, {"xl/charts/chart1.xml", resolving_chart}});
        for (auto& [name, data] : entries)
            if (name == "[Content_Types].xml")
                data = content_types({{"rels", rels_ct}, {"xml", "application/xml"}, {"png", "image/png"}},
                                     {{"/xl/workbook.xml", CT("sheet.main+xml")},
                                      {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                                      {"/xl/drawings/drawing1.xml", "application/vnd.openxmlformats-officedocument.drawing+xml"},
                                      {"/xl/charts/chart1.xml", resolving_chart_ct}});
        const std::string path = dir.file("sweep.xlsx");
        write_package(path, entries);
        kiv::xml_document_t doc;
        // The message is read from a place shared by all documents, so it is emptied before the
        // load. A text left by the edit before would otherwise be taken for this one's, and the
        // check for an empty message could fail without cause.
        kiv::add_msg("");
        try {
            doc.load(path.c_str(), false);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
            continue;
        }
        const std::string message = kiv::runtime_message::get().text();
        // A bad value must be reported with the part and the kind of object, whose name comes from
        // the anchor's number. For the accepted values the message has to stay empty, so needless
        // warnings fail the test as well.
        if (bad(e)) {
            EXPECT_NE(message.find("xl/drawings/drawing1.xml, element "), std::string::npos) << message;
            EXPECT_NE(message.find(" the " + kinds[static_cast<size_t>(e.anchor)] + " "), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, "");
        }
        const std::string dump = pictures_dump(doc);
        EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 1) << dump;
        // The copies get different names because they are all read together after the loop. The
        // source file is written anew under one name each time, as it is not needed again.
        const std::string saved = dir.file("sweep_" + std::to_string(k) + ".xlsx");
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        const std::string drawing = entry_of(read_package(saved), "xl/drawings/drawing1.xml");
        EXPECT_EQ(links_pictures(drawing).size(), 1u) << drawing;
        for (const std::string object : {"<c:chart ", "<xdr:sp ", "<sle:slicer "})
            EXPECT_NE(drawing.find(object), std::string::npos) << object << "\n" << drawing;
        // Every place written is a whole number.
        for (const std::string tag : {"<xdr:col>", "<xdr:row>", "<xdr:colOff>", "<xdr:rowOff>"})
            for (size_t at = drawing.find(tag); at != std::string::npos; at = drawing.find(tag, at + 1)) {
                // The text between the tag and the next opening bracket is the value; the search
                // starts one character on so that it does not find the bracket of the tag itself.
                // A value such as abc carried over from the input would fail to parse here.
                const std::string text = drawing.substr(at + tag.size(), drawing.find('<', at + 1) - at - tag.size());
                long long number = 0;
                EXPECT_TRUE(kiv::string_to_number(text, number)) << tag << text << "\n" << drawing;
            }
        kiv::xml_document_t again;
        EXPECT_NO_THROW(again.load(saved.c_str(), false));
        saved_files.push_back(saved);
    }
    // Without openpyxl the checks end here. With it, one script run reads all saved copies. It
    // prints a path only when a copy lacks its one picture or one chart, so an output of just
    // "done" means that each copy passed, and an exception shows in the status.
    if (!have_openpyxl()) return;
    // openpyxl reads every copy: the picture and the chart of each.
    std::string script = "import sys, openpyxl\nimport openpyxl.reader.drawings as drawings\n"
                         "class RawImage:\n    def __init__(self, stream):\n        self.data = stream.read()\n"
                         "        self.format = 'png'\n"
                         "drawings.PILImage = True\ndrawings.Image = RawImage\n"
                         "for path in sys.argv[1:]:\n    ws = openpyxl.load_workbook(path).active\n"
                         "    if len(ws._images) != 1 or len(ws._charts) != 1: print(path, len(ws._images), len(ws._charts))\n"
                         "print('done')\n";
    const std::string script_path = dir.file("sweep.py");
    std::ofstream(script_path) << script;
    std::string command = "/usr/bin/python3 '" + script_path + "'";
    for (const std::string& file : saved_files) command += " '" + file + "'";
    const auto [status, out] = run_command(command);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "done\n");
}

// A frame whose markup-compatibility Choice needs what the library does not
// read (a web extension, an a15 picture) was saved as its Fallback picture
// alone, and the parts the Choice named were then named by nothing. The
// anchor is kept as read, the whole block with it, and every part and
// relationship either branch names comes back.
TEST(DrawingPackages, BlockWhoseChoiceIsNotReadIsKeptWhole) {
    const std::string png = pictures_file_bytes(data_path("images/real.png"));
    const std::string jpg = pictures_file_bytes(data_path("images/real.jpg"));
    const std::string we_ns = "http://schemas.microsoft.com/office/webextensions/webextension/2010/11";
    const std::string extension = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><we:webextension "
                                  "xmlns:we=\"" + we_ns + "\" id=\"{52811C31-4593-43B8-A697-EB873422D156}\">"
                                  "<we:reference id=\"wa104104476\" version=\"1.3.0.0\" store=\"en-US\" "
                                  "storeType=\"OMEX\"/><we:alternateReferences/><we:properties/><we:bindings/>"
                                  "</we:webextension>";
    // Both branches use this element, so a link is optional: without one the cNvPr tag closes
    // itself, with one it wraps the link. The blip text is put in as given, which lets the caller
    // choose the relationship.
    auto picture = [](const std::string& name, const std::string& blip, const std::string& link = "") {
        return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"" + name + "\"" +
               (link.empty() ? "/>" : ">" + link + "</xdr:cNvPr>") + "<xdr:cNvPicPr><a:picLocks "
               "noGrp=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip " + blip + "/><a:stretch>"
               "<a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:prstGeom prst=\"rect\"><a:avLst/>"
               "</a:prstGeom></xdr:spPr></xdr:pic>";
    };
    auto anchor = [](const std::string& block) {
        return "<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff>"
               "<xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>6</xdr:col>"
               "<xdr:colOff>0</xdr:colOff><xdr:row>10</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>" + block +
               "<xdr:clientData/></xdr:twoCellAnchor>";
    };
    const std::string mc = "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/"
                           "2006\">";
    // This text also closes the AlternateContent element that the text before it opens. A case is
    // therefore complete only as opening, Choice and this Fallback in that order.
    const std::string fallback = "<mc:Fallback>" + picture("Add-in 1", "r:embed=\"rId2\"") + "</mc:Fallback>"
                                 "</mc:AlternateContent>";
    struct case_t {
        std::string name;
        std::string block;
        std::vector<std::string> rels;
        entry_list entries;  // the parts the block names, besides the fallback's picture
    };
    // The first case leads from the Choice to a part of a kind the library has no reader for, the
    // second to an ordinary image and an external link. The Fallback names rId2 in both, so parts
    // of the unread branch and of the other one have to survive side by side.
    const std::vector<case_t> cases = {
        {"web extension",
         mc + "<mc:Choice xmlns:we=\"" + we_ns + "\" Requires=\"we\"><xdr:graphicFrame macro=\"\">"
              "<xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Add-in 1\"/><xdr:cNvGraphicFramePr>"
              "<a:graphicFrameLocks noGrp=\"1\"/></xdr:cNvGraphicFramePr></xdr:nvGraphicFramePr><xdr:xfrm>"
              "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData uri=\"" + we_ns +
              "\"><we:webextensionref r:id=\"rId1\"/></a:graphicData></a:graphic></xdr:graphicFrame></mc:Choice>" +
              fallback,
         {rel("rId1", "http://schemas.microsoft.com/office/2011/relationships/webextension",
              "../webextensions/webextension1.xml")},
         {{"xl/webextensions/webextension1.xml", extension}}},
        {"a15 picture",
         mc + "<mc:Choice xmlns:a15=\"http://schemas.microsoft.com/office/drawing/2012/main\" Requires=\"a15\">" +
              picture("Linked", "r:embed=\"rId4\"", "<a:hlinkClick r:id=\"rId3\"/>") +
              "</mc:Choice>" + fallback,
         {rel("rId3", R("hyperlink"), "http://example.com/", true), rel("rId4", R("image"), "../media/image2.jpg")},
         {{"xl/media/image2.jpg", jpg}}},
    };
    temp_dir_t dir;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> drawing_rels = c.rels;
        drawing_rels.push_back(rel("rId2", R("image"), "../media/image1.png"));
        entry_list extra = c.entries;
        extra.emplace_back("xl/media/image1.png", png);
        entry_list entries =
            pictures_package(pictures_ws_dr + anchor(c.block) + "</xdr:wsDr>", drawing_rels, extra);
        // The additions are put before the first Override, so the Default entries stay ahead of
        // the overrides. The list is changed in place because the same entries later serve as the
        // reference for the comparison.
        for (auto& [name, data] : entries)
            if (name == "[Content_Types].xml")
                data.insert(data.find("<Override "),
                            "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/><Default Extension=\"jpg\" "
                            "ContentType=\"image/jpeg\"/><Override PartName=\"/xl/webextensions/webextension1.xml\" "
                            "ContentType=\"application/vnd.ms-office.webextension+xml\"/>");
        const std::string path = dir.file("block.xlsx");
        const std::string saved = dir.file("block_saved.xlsx");
        write_package(path, entries);
        kiv::xml_document_t doc;
        const entry_list after = links_load_and_save(doc, path, saved);
        ASSERT_FALSE(after.empty());
        // The fallback's picture stands in for the frame: it is no picture of the sheet.
        EXPECT_EQ(pictures_dump(doc), "");

        const std::string drawing = entry_of(after, "xl/drawings/drawing1.xml");
        const std::string rels_text = entry_of(after, "xl/drawings/_rels/drawing1.xml.rels");
        const size_t begin = drawing.find("<mc:AlternateContent");
        ASSERT_NE(begin, std::string::npos) << drawing;
        // The 22 is the length of the closing tag, so the cut covers the whole block with both
        // branches. The block is then compared with the parts' contents in place of the ids, since
        // ids and part names may be new in the saved file.
        const std::string block = drawing.substr(begin, drawing.find("</mc:AlternateContent>", begin) + 22 - begin);
        // Every part either branch names is saved as read, and named.
        EXPECT_EQ(links_with_parts(block, rels_text, after, "xl/drawings"),
                  links_with_parts(c.block, rels(drawing_rels), entries, "xl/drawings"));
        // Every relationship of the drawing is named by it.
        for (size_t at = rels_text.find(" Id=\""); at != std::string::npos; at = rels_text.find(" Id=\"", at + 1)) {
            // The check runs in the opposite direction to the comparison above: each relationship
            // that was saved has to be used by the drawing. The 5 is the length of the text
            // searched for, from the space to the quote, and leads to the start of the id.
            const std::string id = rels_text.substr(at + 5, rels_text.find('"', at + 5) - at - 5);
            EXPECT_TRUE(drawing.find("r:id=\"" + id + "\"") != std::string::npos ||
                        drawing.find("r:embed=\"" + id + "\"") != std::string::npos)
                << id << "\n" << drawing;
        }
        kiv::xml_document_t again;
        ASSERT_NO_THROW(again.load(saved.c_str(), false));
        if (have_openpyxl()) {
            const auto [status, out] = pictures_openpyxl(saved, dir);
            EXPECT_EQ(status, 0) << out;
        }
    }
}

// The sheet's sibling: embedded objects in a block whose Choice needs what
// the library does not read were saved as the Fallback's objects alone; the
// oleObjects element is kept as read, whole, with the parts it names, and
// its anchors follow inserted rows as the other kept records do.
TEST(DrawingPackages, ObjectsInABlockWhoseChoiceIsNotReadAreKeptWhole) {
    const std::string emf = std::string("\x01\0\0\0\x6c\0\0\0", 8) + std::string(100, '\0') + " EMF";
    const std::string ole = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(56, '\0');
    // Builds the element for a given starting row, with the end four rows further down. The same
    // function thus makes the input and the expected output: row 1 with end 5 before the
    // insertion, row 3 with end 7 after two rows were inserted.
    auto objects = [](int row) {
        return "<oleObjects xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">"
               "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
               "<mc:Choice xmlns:x15=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\" "
               "Requires=\"x15\"><oleObject progId=\"Package\" shapeId=\"1025\" r:id=\"rId2\"><objectPr "
               "defaultSize=\"0\" autoPict=\"0\" r:id=\"rId3\"><anchor moveWithCells=\"1\"><from><xdr:col>1</xdr:col>"
               "<xdr:colOff>0</xdr:colOff><xdr:row>" + std::to_string(row) + "</xdr:row><xdr:rowOff>0</xdr:rowOff>"
               "</from><to><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" + std::to_string(row + 4) +
               "</xdr:row><xdr:rowOff>0</xdr:rowOff></to></anchor></objectPr></oleObject></mc:Choice><mc:Fallback>"
               "<oleObject progId=\"Package\" shapeId=\"1025\" r:id=\"rId2\"/></mc:Fallback></mc:AlternateContent>"
               "</oleObjects>";
    };
    const std::vector<std::string> sheet_rels = {rel("rId2", R("oleObject"), "../embeddings/oleObject1.bin"),
                                                 rel("rId3", R("image"), "../media/image1.emf")};
    temp_dir_t dir;
    const std::string path = dir.file("objects.xlsx");
    const entry_list entries = links_sheet_package(
        "<sheetData/>" + objects(1), sheet_rels,
        {{"xl/embeddings/oleObject1.bin", ole}, {"xl/media/image1.emf", emf}});
    write_package(path, entries);
    // The unedited run shows that the element is kept as read, the edited one that only its rows
    // change. The same source is loaded into a new document each time, so the insertion does not
    // reach the other run.
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "two rows inserted at the top" : "as read");
        kiv::xml_document_t doc;
        ASSERT_NO_THROW(doc.load(path.c_str(), false));
        if (edited) {
            kiv::worktable_t& t = *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
            ASSERT_TRUE(t.insert_row(1, kiv::max_cols, 1, 2));
        }
        const std::string saved = dir.file("objects_saved.xlsx");
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        const entry_list after = read_package(saved);
        const std::string sheet = entry_of(after, "xl/worksheets/sheet1.xml");
        const size_t begin = sheet.find("<oleObjects");
        ASSERT_NE(begin, std::string::npos) << sheet;
        // A second oleObjects element would mean that the objects were also written from the
        // model, beside the kept text. The 13 below is the length of the closing tag, which
        // belongs to the part that is compared.
        EXPECT_EQ(sheet.find("<oleObjects", begin + 1), std::string::npos) << sheet;
        std::string element = sheet.substr(begin, sheet.find("</oleObjects>", begin) + 13 - begin);
        // It carries the declaration of the prefix r that the root made.
        const std::string r_declaration = " xmlns:r=\"" + std::string(ns_rel) + "\"";
        // The declaration is removed only when it stands in the element's opening tag, before the
        // first closing bracket. When it is not found the position is npos, which is not smaller,
        // so nothing is erased and the text is compared as it is.
        if (const size_t at = element.find(r_declaration); at < element.find('>')) element.erase(at, r_declaration.size());
        // Each id is replaced by the bytes it leads to, looked up in the saved package on one side
        // and in the source entries on the other. The object's data and the preview are compared
        // together with the element and its shifted rows.
        EXPECT_EQ(links_with_parts(element, entry_of(after, "xl/worksheets/_rels/sheet1.xml.rels"), after,
                                   "xl/worksheets"),
                  links_with_parts(objects(edited ? 3 : 1), rels(sheet_rels), entries, "xl/worksheets"));
        kiv::xml_document_t again;
        ASSERT_NO_THROW(again.load(saved.c_str(), false));
        if (have_openpyxl()) {
            const auto [status, out] = run_command("/usr/bin/python3 -c \"import openpyxl, sys; "
                                                   "openpyxl.load_workbook(sys.argv[1])\" '" + saved + "'");
            EXPECT_EQ(status, 0) << out;
        }
    }
}

}  // namespace
