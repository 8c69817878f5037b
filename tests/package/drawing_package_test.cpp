// Pictures and charts of whole packages: files made by other programs load
// with their pictures, save and load again with the same pictures and the
// charts kept, and python3-openpyxl reads the saved files as it reads the
// originals.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "mta/table/utils/drawing/image/image.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

std::string pictures_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every picture of every sheet, one line each: anchor kind and mode, the
// region of its kind, name, alternative text and the image's digest.
std::string pictures_dump(kiv::xml_document_t& doc) {
    std::ostringstream out;
    kiv::workbook_t& wb = *doc.get_workbook();
    for (int s = 0; s < wb.get_worksheet_count(); ++s) {
        kiv::worktable_t& t = *wb.get_worksheet(static_cast<size_t>(s))->get_active_worktable();
        for (const auto& [id, p] : t.get_image_manager()) {
            if (p.table_id() != t.get_table_id()) continue;
            out << "sheet " << s << ": ";
            switch (p.anchor_type()) {
                case kiv::mta::image::image_anchor_type_enum::two_cells: {
                    const auto& r = p.two_cell();
                    out << "two cells, editAs " << static_cast<int>(p.edit_as()) << ", " << r.from_row << ","
                        << r.from_col << " +" << r.from_row_offset << "," << r.from_col_offset << " to " << r.to_row
                        << "," << r.to_col << " +" << r.to_row_offset << "," << r.to_col_offset;
                    break;
                }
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
            out << ", [" << p.name() << "] [" << p.descr() << "] " << p.image()->get_data_size() << " bytes "
                << p.image()->get_identity() << "\n";
        }
    }
    return out.str();
}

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

std::pair<int, std::string> pictures_openpyxl(const std::string& path, const temp_dir_t& dir) {
    const std::string script = dir.file("pictures.py");
    std::ofstream(script) << pictures_script;
    return run_command("/usr/bin/python3 '" + script + "' '" + path + "'");
}

TEST(DrawingPackages, FilesOfOtherProgramsKeepTheirPicturesAndCharts) {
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
        EXPECT_EQ(pictures_dump(doc), c.pictures);
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        kiv::xml_document_t again;
        ASSERT_NO_THROW(again.load(saved.c_str(), false));
        EXPECT_EQ(pictures_dump(again), c.pictures);

        // Each image is saved once; a chart keeps its part, as read, and the
        // anchor that shows it names it.
        const entry_list before = read_package(original);
        const entry_list after = read_package(saved);
        size_t media = 0;
        for (const auto& [name, data] : after) media += name.starts_with("xl/media/");
        EXPECT_EQ(media, 2u) << ::testing::PrintToString(names_of(after));
        if (has_entry(before, "xl/charts/chart1.xml")) {
            const std::string drawing = entry_of(after, "xl/drawings/drawing1.xml");
            const std::string rels = entry_of(after, "xl/drawings/_rels/drawing1.xml.rels");
            const size_t chart = drawing.find("<c:chart ");
            ASSERT_NE(chart, std::string::npos) << drawing;
            const size_t id = drawing.find("r:id=\"", chart) + 6;
            const std::string rid = drawing.substr(id, drawing.find('"', id) - id);
            const std::string listed = "<Relationship Id=\"" + rid + "\" Type=\"" + R("chart") + "\" Target=\"";
            const size_t target = rels.find(listed);
            ASSERT_NE(target, std::string::npos) << rels;
            const size_t start = target + listed.size();
            const std::string entry =
                (std::filesystem::path("xl/drawings") / rels.substr(start, rels.find('"', start) - start))
                    .lexically_normal()
                    .generic_string();
            EXPECT_EQ(entry_of(after, entry), entry_of(before, "xl/charts/chart1.xml"));
        }

        if (have_openpyxl()) {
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
    for (const auto& e : extra) entries.push_back(e);
    return entries;
}

const std::string pictures_ws_dr =
    "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" + std::string(ns_rel) + "\">";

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
    write_package(path, pictures_package(pictures_ws_dr + pictures_anchor(0, "r:link=\"rId5\"") +
                                             pictures_anchor(2, "r:embed=\"rId3\"") + "</xdr:wsDr>",
                                         {rel("rId3", R("image"), "../media/image1.png"),
                                          rel("rId5", R("image"), "file:///C:/pictures/far.png", true)},
                                         {{"xl/media/image1.png", png}}));
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(path.c_str(), false));
    EXPECT_EQ(pictures_dump(doc), "sheet 0: one cell, 1,3 +0,0 size 10x10, [P] [] 172 bytes " + pictures_md5(png) + "\n");
    const std::string saved = dir.file("linked_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);

    const entry_list after = read_package(saved);
    const std::string drawing = entry_of(after, "xl/drawings/drawing1.xml");
    const std::string rels = entry_of(after, "xl/drawings/_rels/drawing1.xml.rels");
    const size_t link = drawing.find("r:link=\"");
    ASSERT_NE(link, std::string::npos) << drawing;
    const std::string rid = drawing.substr(link + 8, drawing.find('"', link + 8) - link - 8);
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
    write_package(path, pictures_package(pictures_ws_dr + "</xdr:wsDr>", {}));
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(path.c_str(), false));
    const std::string saved = dir.file("empty_drawing_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const entry_list after = read_package(saved);
    EXPECT_FALSE(has_entry(after, "xl/drawings/drawing1.xml")) << ::testing::PrintToString(names_of(after));
    EXPECT_EQ(entry_of(after, "xl/worksheets/sheet1.xml").find("<drawing"), std::string::npos);
}

}  // namespace
