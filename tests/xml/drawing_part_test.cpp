// The drawing part's reader and writer: picture anchors become the sheet's
// pictures and are written back with their cells, offsets, sizes, names and
// alternative text; every other anchor is kept as read and written back in
// its place with its relationship ids renumbered.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "common/source/xml/xml_writer.h"
#include "document/document_fixture.h"
#include "dovan/core/components/src/drawings.h"
#include "dovan/parts/internal/src/image_part.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/parts/part_types.h"
#include "dovan/xml/xl_xml/assignment/assign_for_drawings.h"
#include "dovan/xml/xl_xml/output/drawings_part_xml.h"
#include "part_test_util.h"

namespace {

using kiv::mta::image::edit_as_enum;
using kiv::mta::image::image_anchor_type_enum;
using kiv::mta::image::table_image_t;
namespace rt = kiv::relationship_type;

// The three namespace URIs the drawing texts are built from. r_ns also serves as the stem of
// relationship types further down: r_ns + "/image", "/hyperlink" and "/chart".
const std::string xdr_ns = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
const std::string a_ns = "http://schemas.openxmlformats.org/drawingml/2006/main";
const std::string r_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Reads in binary mode so the image bytes arrive unchanged. A file that cannot be opened gives an
// empty string rather than an error, so a wrong name shows up later, as an image without data.
std::string drawing_image_bytes(const std::string& name) {
    std::ifstream in(xml_test::data_dir() + "/images/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A drawing part's text with the usual prefixes around the anchors.
std::string ws_dr(const std::string& anchors) {
    // The order xdr, a, r of the declarations matters: the expected texts of the writer tests are
    // compared as plain text and repeat the declarations in this same order.
    return "<xdr:wsDr xmlns:xdr=\"" + xdr_ns + "\" xmlns:a=\"" + a_ns + "\" xmlns:r=\"" + r_ns + "\">" + anchors +
           "</xdr:wsDr>";
}

// Arguments run column first, as the part has them, and count from 0; the picture model counts
// from 1 and is checked row first. So col 3, row 4 here is row 5, column 4 of a picture. Offsets
// are in EMU and long, since some tests pass values past the int range, such as 27273042316900.
std::string marker(const std::string& name, int col, long col_off, int row, long row_off) {
    return "<xdr:" + name + "><xdr:col>" + std::to_string(col) + "</xdr:col><xdr:colOff>" + std::to_string(col_off) +
           "</xdr:colOff><xdr:row>" + std::to_string(row) + "</xdr:row><xdr:rowOff>" + std::to_string(row_off) +
           "</xdr:rowOff></xdr:" + name + ">";
}

// Every picture made here has shape id 2, so a drawing with several of them holds duplicate ids,
// which the writer tests expect to come back distinct. The texts go in unescaped: a caller passes
// XML such as "logo &amp; name". An empty descr leaves the attribute out altogether.
std::string pic(const std::string& blip_attrs, const std::string& name = "Pic", const std::string& descr = "") {
    return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"" + name + "\"" +
           (descr.empty() ? "" : " descr=\"" + descr + "\"") +
           "/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip " + blip_attrs +
           "/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:prstGeom prst=\"rect\"><a:avLst/>"
           "</a:prstGeom></xdr:spPr></xdr:pic>";
}

// The relationship id sits deep inside the frame, on an element of the chart namespace, which
// declares its own prefix; r comes from the drawing's root. The frame's shape id 4 counts among
// the taken ids when pictures are numbered anew.
std::string chart_frame(const std::string& rid) {
    return "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"4\" name=\"Chart 1\"/>"
           "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" "
           "cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/"
           "chart\"><c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"" +
           rid + "\"/></a:graphicData></a:graphic></xdr:graphicFrame>";
}

// A sheet with a drawing part, read and written as the package loader and
// saver do it: the drawing's XML first, then its image children.
class DrawingPart : public ::testing::Test {
protected:
    // Must stay the first member: t, images and drawing below are initialised from it in the order
    // of declaration.
    document_test::book_t book{{"A"}};
    kiv::worktable_t& t = *book.table(0);
    kiv::mta::image::table_image_manager& images = t.get_image_manager();
    // The part is created through the table, so the sheet knows it, and the fixture just borrows
    // the pointer. It stops being usable once the sheet drops its drawing, as happens when the
    // last picture of a drawing without kept anchors is removed.
    kiv::drawings_part_t* drawing = static_cast<kiv::drawings_part_t*>(t.create_drawings_part_if_not_exists__());
    // The size counts: a picture read without a usable extent takes it, so changing this file
    // changes expected values such as 101x40.
    const std::string png = drawing_image_bytes("real.png");  // 101 x 40
    const std::string jpg = drawing_image_bytes("real.jpg");  // 7 x 5

    void SetUp() override { book.doc.set_current_file_format(kiv::file_format_enum::xlsx); }

    void read(const std::string& xml) { xml_test::feed_to(xml, *drawing, "xl/drawings/drawing1.xml"); }

    // A child part as the loader makes it, read after the drawing.
    kiv::xml_part_t* child(const char* type, const std::string& rid, const std::string& bytes) {
        // Call this after read(), as the anchors name the children by rid. Ids and bytes are set
        // before the part is handed to the drawing, so the drawing gets a complete child. Pictures
        // are then placed in the order in which the children are handed over.
        kiv::xml_part_t* part = drawing->create_child_part(type, rid.c_str());
        part->set_read_id(rid);
        // Both ids start as the id found in the file. write() numbers the children anew, while
        // references in kept anchors are still spelled with the id as read until they are written.
        part->set_original_read_id(rid.c_str());
        // Bytes go to image parts alone; for a child of another type, such as a chart, the
        // argument has no effect and the tests pass an empty string.
        if (auto* image = dynamic_cast<kiv::image_part_t*>(part)) image->set_image_data(bytes.data(), bytes.size());
        drawing->handle_readin_subpart(part);
        return part;
    }

    // The drawing as the saver writes it: children numbered first.
    std::string write() {
        // The order of these steps matters: children are put in order, then given ids, and only
        // then is the output set up and the XML written, because the XML names the children by
        // their new ids.
        drawing->reorder_subparts(true);
        drawing->generate_child_read_id();
        drawing->create_output_resolver(kiv::file_format_enum::xlsx);
        std::string out;
        // The text comes with a length and possibly in several pieces, so each piece is appended
        // by its length and not read as a terminated string.
        drawing->set_xml_writer([&](const char* text, uint32_t n) { out.append(text, n); });
        drawing->output();
        // The writer's callback refers to the local out, so it is released before the function
        // returns; a callback left in place would point at a string that is gone.
        drawing->release_xml_writer();
        return out;
    }

    // The relationships to targets outside the package, as XML. The caller runs write() first:
    // that creates the output resolver and numbers the children, whose ids come before those of
    // the external targets.
    std::string external_rels() {
        std::string out;
        kiv::xml::xml_writer w([&](const char* text, uint32_t n) { out.append(text, n); });
        drawing->get_output_handler()->write_ext_target_rels(w);
        w.submit();
        return out;
    }

    // Pictures of this table, in the manager's own order, which is not the order of the anchors in
    // the XML. The pointers lead into the manager, so do not use them after a picture has been
    // added or removed.
    std::vector<const table_image_t*> pictures() {
        std::vector<const table_image_t*> out;
        // The manager's entries carry the id of the table they belong to, so the list is filtered
        // by table rather than taken whole.
        for (const auto& [id, picture] : images)
            if (picture.table_id() == t.get_table_id()) out.push_back(&picture);
        return out;
    }
};

// The whole text has to be one integer: blanks around it and a leading plus are accepted, while a
// fraction, trailing letters or a blank between digits fail. Overflow fails too instead of
// stopping at the limit: 2147483647 is read, 2147483648 is not. A failed call must leave the
// output variable as it was.
TEST(DrawingReader, StringToNumber) {
    struct case_t {
        const char* text;
        bool ok;
        int value;
    };
    for (const case_t& c : std::vector<case_t>{{"42", true, 42},
                                               {" \t+7\n", true, 7},
                                               {"-3", true, -3},
                                               {"2147483647", true, INT_MAX},
                                               {"2147483648", false, 0},
                                               {"", false, 0},
                                               {"  ", false, 0},
                                               {"+", false, 0},
                                               {"1.5", false, 0},
                                               {"12a", false, 0},
                                               {"1 2", false, 0}}) {
        // No case expects -99, so finding it afterwards proves that a failed conversion did not
        // write to the variable, not even a 0.
        int value = -99;
        EXPECT_EQ(kiv::string_to_number(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -99) << c.text;
    }
}

// Four anchors name two images alternately, rId1, rId2, rId1, rId2. That makes the two orders
// differ: the model lists them by image, anchors 1, 3, 2, 4, while the writer must return them in
// the order of the XML.
TEST_F(DrawingPart, AnchorsOfEveryKindBecomePictures) {
    read(ws_dr("<xdr:twoCellAnchor>" + marker("from", 0, 10, 0, 20) + marker("to", 3, 30, 4, 40) +
               pic("r:embed=\"rId1\"", "Logo", "logo &amp; name") + "<xdr:clientData/></xdr:twoCellAnchor>"
               "<xdr:oneCellAnchor>" + marker("from", 2, 1000, 4, 2000) +
               "<xdr:ext cx=\"952499\" cy=\"190500\"/>" + pic("r:embed=\"rId2\"") +
               "<xdr:clientData/></xdr:oneCellAnchor>"
               "<xdr:absoluteAnchor><xdr:pos x=\"95250\" y=\"190500\"/><xdr:ext cx=\"285750\" cy=\"381000\"/>" +
               pic("r:embed=\"rId1\"") + "<xdr:clientData/></xdr:absoluteAnchor>"
               "<xdr:twoCellAnchor editAs=\"absolute\">" + marker("from", 5, 0, 5, 0) + marker("to", 6, 0, 6, 0) +
               "<xdr:ext cx=\"1\" cy=\"1\"/>" + pic("r:embed=\"rId2\"") + "<xdr:clientData/></xdr:twoCellAnchor>"));
    // The order of these two calls decides the indexes used below: p[0] and p[1] show rId1, p[2]
    // and p[3] show rId2.
    child(rt::image, "rId1", png);
    child(rt::image, "rId2", jpg);
    const auto p = pictures();
    // An assertion rather than an expectation, because the lines below index p up to 3.
    ASSERT_EQ(p.size(), 4u);
    // Placed image part by image part: rId1's two pictures first.
    const table_image_t& two = *p[0];
    EXPECT_EQ(two.anchor_type(), image_anchor_type_enum::two_cells);
    EXPECT_EQ(two.edit_as(), edit_as_enum::twoCell);  // no editAs: moves and resizes with its cells
    const auto& r = two.two_cell();
    // Cells shift from counting at 0 to counting at 1: the from marker 0,0 becomes row 1, column
    // 1, and the to marker with col 3, row 4 becomes row 5, column 4.
    EXPECT_EQ((std::vector<long>{r.from_row, r.from_col, r.to_row, r.to_col}), (std::vector<long>{1, 1, 5, 4}));
    // Unlike positions and extents, marker offsets are held in EMU as read and not turned into
    // pixels.
    EXPECT_EQ((std::vector<long>{r.from_row_offset, r.from_col_offset, r.to_row_offset, r.to_col_offset}),
              (std::vector<long>{20, 10, 40, 30}));
    EXPECT_EQ(two.name(), "Logo");
    EXPECT_EQ(two.descr(), "logo & name");
    // One pixel is 9525 EMU, so the position 95250, 190500 becomes 10, 20 and the extent 285750,
    // 381000 becomes 30 by 40.
    const auto& a = p[1]->absolute();
    EXPECT_EQ(p[1]->anchor_type(), image_anchor_type_enum::absolute);
    EXPECT_EQ((std::vector<int>{a.x, a.y, a.width, a.height}), (std::vector<int>{10, 20, 30, 40}));
    const auto& o = p[2]->one_cell();
    EXPECT_EQ(p[2]->anchor_type(), image_anchor_type_enum::one_cell);
    EXPECT_EQ((std::vector<long>{o.row, o.col, o.row_offset, o.col_offset}), (std::vector<long>{5, 3, 2000, 1000}));
    EXPECT_EQ(o.width, 99);  // one EMU short of 100 pixels
    EXPECT_EQ(o.height, 20);
    EXPECT_EQ(p[3]->edit_as(), edit_as_enum::absolute);
    EXPECT_EQ(p[3]->two_cell().to_row, 7);  // the extent of a two-cell anchor changes nothing

    // Written back in the drawing's order, with what the model holds and,
    // as read, the pictures' elements, the extent in EMU and the client data;
    // shape ids as read, each once: the pictures all had 2.
    auto picture_xml = [&](long id, const std::string& blip, const std::string& name = "Pic",
                           const std::string& descr = "") {
        // Swaps the six characters id="2" of pic() for the expected id. The first match is the one
        // in cNvPr; the relationship ids further on are spelled rId and do not match.
        std::string text = pic(blip, name, descr);
        return text.replace(text.find("id=\"2\""), 6, "id=\"" + std::to_string(id) + "\"") + "<xdr:clientData/>";
    };
    // The extent of the one-cell anchor must come back as 952499, though the model holds 99
    // pixels; computing it from the pixels would give 99 * 9525 = 942975. The two-cell anchor's
    // extent is dropped, as its markers define the size. The ids run 2, 3, 4, 5: the first picture
    // keeps its own and the others move on to free ones.
    const std::string expected =
        xml_test::declaration + "<xdr:wsDr xmlns:xdr=\"" + xdr_ns + "\" xmlns:a=\"" + a_ns + "\" xmlns:r=\"" + r_ns +
        "\"><xdr:twoCellAnchor>" + marker("from", 0, 10, 0, 20) + marker("to", 3, 30, 4, 40) +
        picture_xml(2, "r:embed=\"rId1\"", "Logo", "logo &amp; name") + "</xdr:twoCellAnchor><xdr:oneCellAnchor>" +
        marker("from", 2, 1000, 4, 2000) + "<xdr:ext cx=\"952499\" cy=\"190500\"/>" +
        picture_xml(3, "r:embed=\"rId2\"") + "</xdr:oneCellAnchor><xdr:absoluteAnchor><xdr:pos x=\"95250\" "
        "y=\"190500\"/><xdr:ext cx=\"285750\" cy=\"381000\"/>" + picture_xml(4, "r:embed=\"rId1\"") +
        "</xdr:absoluteAnchor><xdr:twoCellAnchor editAs=\"absolute\">" + marker("from", 5, 0, 5, 0) +
        marker("to", 6, 0, 6, 0) + picture_xml(5, "r:embed=\"rId2\"") + "</xdr:twoCellAnchor></xdr:wsDr>";
    EXPECT_EQ(write(), expected);
}

// Other programs write the drawing with its namespace as the default one.
TEST_F(DrawingPart, NamesWithoutPrefixAreRead) {
    // Beyond the missing prefixes, the a and r prefixes are declared on the blip itself and
    // another attribute stands before r:embed, so the reader cannot count on root declarations or
    // on the order of attributes. The width 962025 / 9525 gives 101 pixels, and row 1 becomes row
    // 2.
    read("<wsDr xmlns=\"" + xdr_ns + "\"><oneCellAnchor><from><col>1</col><colOff>0</colOff><row>1</row><rowOff>0"
         "</rowOff></from><ext cx=\"962025\" cy=\"381000\"/><pic><nvPicPr><cNvPr id=\"1\" name=\"Image 1\" "
         "descr=\"Picture\"/><cNvPicPr/></nvPicPr><blipFill><a:blip xmlns:a=\"" + a_ns + "\" xmlns:r=\"" + r_ns +
         "\" cstate=\"print\" r:embed=\"rId1\"/></blipFill><spPr/></pic><clientData/></oneCellAnchor></wsDr>");
    child(rt::image, "rId1", png);
    const auto p = pictures();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]->anchor_type(), image_anchor_type_enum::one_cell);
    EXPECT_EQ(p[0]->one_cell().row, 2);
    EXPECT_EQ(p[0]->one_cell().width, 101);
    EXPECT_EQ(p[0]->name(), "Image 1");
}

// A value that places a picture and cannot be read (its pos, its ext, the
// text of a cell or offset of its markers, a marker itself) no longer drops
// the picture: it reads as the nearest place the sheet and the drawing hold,
// a missing marker as the other corner, with a message naming the part and
// the picture. A blip that names no image still leaves its picture out.
TEST(DrawingPlaces, UnreadablePlacesReadAsTheNearestOne) {
    // Plain building blocks that are valid in themselves: a from marker at A1 and an extent of one
    // pixel each way. The fault in a case therefore lies in the piece that the case spells out.
    const std::string from = marker("from", 0, 0, 0, 0);
    const std::string ext = "<xdr:ext cx=\"9525\" cy=\"9525\"/>";
    const std::string p1 = pic("r:embed=\"rId1\"");
    // Each expected message starts with the part's name and goes on with the element at fault.
    const std::string part = "xl/drawings/drawing1.xml, element ";
    struct case_t {
        std::string anchor;
        // Written as "absolute x,y WxH", "one cell row,col WxH" or "two cells row,col row,col",
        // cells counted from 1 and sizes in pixels. The loop below builds the same text from the
        // model.
        std::string place;  // as the picture model holds it; empty: no picture
        std::string message;
    };
    // A position below the drawing's range reads as 0, while an extent above it reads as the
    // largest coordinate, whose pixels then stop at 2147483647. Cells are pulled onto the sheet:
    // row -1 reads as 0 and shows as 1, column 16384 as 16383 and shows as 16384, row 2147483647
    // as 1048575 and shows as 1048576. The test sees the last message alone, so with several bad
    // cells the case names the last one, here the row of the to marker. A picture "with no size"
    // shows 101x40, that of real.png.
    const std::vector<case_t> cases{
        {"<xdr:absoluteAnchor><xdr:pos x=\"1.5\" y=\"19050\"/>" + ext + p1 + "</xdr:absoluteAnchor>", "absolute 0,2 1x1",
         part + "xdr:pos: the x \"1.5\" is no number; it is read as 0; the picture is kept."},
        {"<xdr:absoluteAnchor><xdr:pos x=\"9525\"/>" + ext + p1 + "</xdr:absoluteAnchor>", "absolute 1,0 1x1",
         part + "xdr:pos: the y \"\" is missing; it is read as 0; the picture is kept."},
        {"<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"-27273042329601\"/>" + ext + p1 + "</xdr:absoluteAnchor>",
         "absolute 0,0 1x1",
         part + "xdr:pos: the y \"-27273042329601\" is no coordinate of the drawing; it is read as 0; the picture is "
                "kept."},
        {"<xdr:absoluteAnchor>" + ext + p1 + "</xdr:absoluteAnchor>", "absolute 0,0 1x1",
         part + "xdr:absoluteAnchor: its xdr:pos is missing; the picture is placed at the sheet's top left corner."},
        {"<xdr:oneCellAnchor>" + from + "<xdr:ext cx=\"99999999999999999999\" cy=\"9525\"/>" + p1 + "</xdr:oneCellAnchor>",
         "one cell 1,1 2147483647x1",
         part + "xdr:ext: the cx \"99999999999999999999\" is no coordinate of the drawing; it is read as "
                "27273042316900; the picture is kept."},
        // An extent with a side that cannot be read, or one side of 0, is
        // no extent: the picture takes its image's size.
        {"<xdr:oneCellAnchor>" + from + "<xdr:ext cx=\"abc\" cy=\"-5\"/>" + p1 + "</xdr:oneCellAnchor>",
         "one cell 1,1 101x40",
         part + "xdr:ext: the cx \"abc\" is no number; the picture is read with no size."},
        {"<xdr:oneCellAnchor>" + from + "<xdr:ext cx=\"9525\"/>" + p1 + "</xdr:oneCellAnchor>", "one cell 1,1 101x40",
         part + "xdr:ext: the cy \"\" is missing; the picture is read with no size."},
        {"<xdr:oneCellAnchor>" + from + "<xdr:ext cx=\"0\" cy=\"9525\"/>" + p1 + "</xdr:oneCellAnchor>",
         "one cell 1,1 101x40", part + "xdr:ext: its cx 0 and cy 9525 give no size; the picture is read with no size."},
        {"<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"9525\" cy=\"1e3\"/>" + p1 +
             "</xdr:absoluteAnchor>",
         "absolute 0,0 101x40", part + "xdr:ext: the cy \"1e3\" is no number; the picture is read with no size."},
        {"<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cy=\"9525\"/>" + p1 + "</xdr:absoluteAnchor>",
         "absolute 0,0 101x40", part + "xdr:ext: the cx \"\" is missing; the picture is read with no size."},
        {"<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/>" + p1 + "</xdr:absoluteAnchor>", "absolute 0,0 101x40",
         part + "xdr:absoluteAnchor: its xdr:ext is missing; the picture is read with no size."},
        {"<xdr:oneCellAnchor>" + from + p1 + "</xdr:oneCellAnchor>", "one cell 1,1 101x40",
         part + "xdr:oneCellAnchor: its xdr:ext is missing; the picture is read with no size."},
        {"<xdr:twoCellAnchor><xdr:from><xdr:col></xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2</xdr:row><xdr:rowOff>0"
         "</xdr:rowOff></xdr:from>" + marker("to", 3, 0, 4, 0) + p1 + "</xdr:twoCellAnchor>",
         "two cells 3,1 5,4", part + "xdr:col: the text \"\" is missing; it is read as 0; the picture is kept."},
        {"<xdr:twoCellAnchor><xdr:from><xdr:col>abc</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2</xdr:row><xdr:rowOff>0"
         "</xdr:rowOff></xdr:from>" + marker("to", 3, 0, 4, 0) + p1 + "</xdr:twoCellAnchor>",
         "two cells 3,1 5,4", part + "xdr:col: the text \"abc\" is no number; it is read as 0; the picture is kept."},
        {"<xdr:twoCellAnchor>" + marker("from", 1, 0, -1, 0) + marker("to", 16384, 0, 2147483647, 0) + p1 +
             "</xdr:twoCellAnchor>",
         "two cells 1,2 1048576,16384",
         part + "xdr:row: the text \"2147483647\" lies outside the sheet; it is read as 1048575; the picture is kept."},
        {"<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:row>2</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>" +
             marker("to", 3, 0, 4, 0) + p1 + "</xdr:twoCellAnchor>",
         "two cells 3,2 5,4", part + "xdr:from: its xdr:colOff is missing; it is read as 0; the picture is kept."},
        {"<xdr:twoCellAnchor>" + marker("to", 3, 0, 4, 0) + p1 + "</xdr:twoCellAnchor>", "two cells 5,4 5,4",
         part + "xdr:twoCellAnchor: its xdr:from is missing; the picture is placed from the cell of its xdr:to, D5."},
        {"<xdr:twoCellAnchor>" + marker("from", 3, 0, 4, 0) + p1 + "</xdr:twoCellAnchor>", "two cells 5,4 5,4",
         part + "xdr:twoCellAnchor: its xdr:to is missing; the picture ends at the cell of its xdr:from, D5."},
        {"<xdr:twoCellAnchor>" + p1 + "</xdr:twoCellAnchor>", "two cells 1,1 1,1",
         part + "xdr:twoCellAnchor: its xdr:from and xdr:to are missing; the picture is placed at the cell A1."},
        // A blip that names no image: its picture is left out as one whose
        // image is missing.
        {"<xdr:oneCellAnchor>" + from + ext + pic("cstate=\"print\"") + "</xdr:oneCellAnchor>", "",
         part + "a:blip: the r:embed \"\" is missing; the picture is left out."},
        {"<xdr:oneCellAnchor>" + from + ext + pic("r:embed=\"\" r:link=\"\"") + "</xdr:oneCellAnchor>", "",
         part + "a:blip: the r:embed \"\" names no image; the picture is left out."},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.anchor);
        // A new book for each case, so that the pictures of one case cannot be counted in the
        // next.
        document_test::book_t book{{"A"}};
        book.doc.set_current_file_format(kiv::file_format_enum::xlsx);
        kiv::worktable_t& t = *book.table(0);
        auto* drawing = static_cast<kiv::drawings_part_t*>(t.create_drawings_part_if_not_exists__());
        drawing->set_read_id("rId1");
        drawing->set_target("xl/drawings/drawing1.xml");
        // Cleared just before the read, so the message compared below stems from reading this
        // anchor and not from setting up the book or from the case before.
        document_test::clear_message();
        xml_test::feed_to(ws_dr(c.anchor), *drawing, "xl/drawings/drawing1.xml");
        // Checked before the image child exists: the message has to come from reading the
        // drawing's XML, not from placing the picture later.
        EXPECT_EQ(document_test::last_message(), c.message);
        // The image is supplied in every case, also in those whose blip names none. An empty place
        // then means that the picture was left out because of its blip and not because there was
        // no image to show.
        kiv::xml_part_t* image = drawing->create_child_part(rt::image, "rId1");
        image->set_read_id("rId1");
        image->set_original_read_id("rId1");
        const std::string png = drawing_image_bytes("real.png");
        static_cast<kiv::image_part_t*>(image)->set_image_data(png.data(), png.size());
        drawing->handle_readin_subpart(image);
        // Stays empty when the table has no picture, which is what the two blip cases expect. Each
        // case holds one anchor, so at most one picture fills it.
        std::string place;
        for (const auto& [id, p] : t.get_image_manager()) {
            if (p.table_id() != t.get_table_id()) continue;
            if (p.anchor_type() == image_anchor_type_enum::absolute)
                place = "absolute " + std::to_string(p.absolute().x) + "," + std::to_string(p.absolute().y) + " " +
                        std::to_string(p.absolute().width) + "x" + std::to_string(p.absolute().height);
            else if (p.anchor_type() == image_anchor_type_enum::one_cell)
                place = "one cell " + std::to_string(p.one_cell().row) + "," + std::to_string(p.one_cell().col) + " " +
                        std::to_string(p.one_cell().width) + "x" + std::to_string(p.one_cell().height);
            else
                place = "two cells " + std::to_string(p.two_cell().from_row) + "," +
                        std::to_string(p.two_cell().from_col) + " " + std::to_string(p.two_cell().to_row) + "," +
                        std::to_string(p.two_cell().to_col);
        }
        EXPECT_EQ(place, c.place);
    }
}

// Positions, extents and offsets past the int range (2^31 EMU is 225,461
// pixels) up to the drawing's largest coordinate load, and are written back
// as read; the pixels they give stop at the largest int.
TEST_F(DrawingPart, CoordinatesPastTheIntRangeLoadAndAreWrittenBack) {
    // In pixels: 9525000000 / 9525 = 1000000, and 4294967296 / 9525 = 450915 with the rest cut
    // off. 27273042316900 EMU would be more than 2.8 billion pixels and stops at INT_MAX.
    const std::string absolute = "<xdr:absoluteAnchor><xdr:pos x=\"9525000000\" y=\"27273042316900\"/>"
                                 "<xdr:ext cx=\"27273042316900\" cy=\"4294967296\"/>" + pic("r:embed=\"rId1\"") +
                                 "<xdr:clientData/></xdr:absoluteAnchor>";
    // The row offset is the lowest coordinate accepted; one EMU less is refused for a position in
    // the test above. Negative offsets are kept as they are, not raised to 0.
    const std::string one_cell = "<xdr:oneCellAnchor>" + marker("from", 2, 5000000000, 3, -27273042329600) +
                                 "<xdr:ext cx=\"95250000000\" cy=\"9525\"/>" + pic("r:embed=\"rId1\"") +
                                 "<xdr:clientData/></xdr:oneCellAnchor>";
    const std::string two_cells = "<xdr:twoCellAnchor editAs=\"oneCell\">" +
                                  marker("from", 0, 27273042316900, 0, 3000000000) +
                                  marker("to", 1, -3000000000, 1, 0) + pic("r:embed=\"rId1\"") +
                                  "<xdr:clientData/></xdr:twoCellAnchor>";
    read(ws_dr(absolute + one_cell + two_cells));
    child(rt::image, "rId1", png);
    const auto p = pictures();
    ASSERT_EQ(p.size(), 3u);
    const table_image_t* a = nullptr;
    const table_image_t* o = nullptr;
    const table_image_t* w = nullptr;
    // The drawing has one anchor of each kind, so the kind identifies the picture and the test
    // does not depend on the manager's order. The assertion after the loop guards the three
    // pointers before they are used.
    for (const table_image_t* picture : p) {
        if (picture->anchor_type() == image_anchor_type_enum::absolute) a = picture;
        if (picture->anchor_type() == image_anchor_type_enum::one_cell) o = picture;
        if (picture->anchor_type() == image_anchor_type_enum::two_cells) w = picture;
    }
    ASSERT_TRUE(a && o && w);
    EXPECT_EQ((std::vector<int>{a->absolute().x, a->absolute().y, a->absolute().width, a->absolute().height}),
              (std::vector<int>{1000000, INT_MAX, INT_MAX, 450915}));
    EXPECT_EQ(o->one_cell().col_offset, 5000000000);
    EXPECT_EQ(o->one_cell().row_offset, -27273042329600);
    EXPECT_EQ(o->one_cell().width, 10000000);
    EXPECT_EQ(w->two_cell().from_col_offset, 27273042316900);
    EXPECT_EQ(w->two_cell().to_col_offset, -3000000000);
    const std::string out = write();
    // The limit on pixels must not reach the file. Written from the model's INT_MAX pixels, the
    // extent would be 20454781737675 instead of 27273042316900, and the height of 450915 pixels
    // would give 4294965375 instead of 4294967296.
    for (const std::string& expected : {
             std::string("<xdr:pos x=\"9525000000\" y=\"27273042316900\"/>"),
             std::string("<xdr:ext cx=\"27273042316900\" cy=\"4294967296\"/>"),
             marker("from", 2, 5000000000, 3, -27273042329600) + "<xdr:ext cx=\"95250000000\" cy=\"9525\"/>",
             marker("from", 0, 27273042316900, 0, 3000000000) + marker("to", 1, -3000000000, 1, 0),
         })
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
}

// Two anchors naming one image: two pictures, one image part.
TEST_F(DrawingPart, OneImageShownTwiceKeepsOneImagePart) {
    // The id read is rId4, but the drawing's single child is numbered rId1 on writing, so both
    // pictures have to name rId1 afterwards.
    read(ws_dr("<xdr:oneCellAnchor>" + marker("from", 0, 0, 0, 0) + "<xdr:ext cx=\"9525\" cy=\"9525\"/>" +
               pic("r:embed=\"rId4\"") + "</xdr:oneCellAnchor><xdr:oneCellAnchor>" + marker("from", 3, 0, 3, 0) +
               "<xdr:ext cx=\"9525\" cy=\"9525\"/>" + pic("r:embed=\"rId4\"") + "</xdr:oneCellAnchor>"));
    child(rt::image, "rId4", png);
    ASSERT_EQ(pictures().size(), 2u);
    ASSERT_EQ(drawing->get_child_parts()->size(), 1u);
    const std::string out = write();
    const size_t first = out.find("r:embed=\"rId1\"");
    ASSERT_NE(first, std::string::npos) << out;
    // The search goes on one character past the first hit, so a second reference is needed to
    // pass.
    EXPECT_NE(out.find("r:embed=\"rId1\"", first + 1), std::string::npos) << out;
}

// Charts, shapes, groups, alternate content and linked pictures are kept as
// read, in their place among the pictures, with the relationship ids they
// name following the drawing's renumbered relationships.
TEST_F(DrawingPart, OtherAnchorsAreKeptInPlaceWithTheirRelationships) {
    // The shape brings two things that are easy to lose: escaped characters in an attribute and in
    // text, which must come back escaped, and a hyperlink id, rId8, that points outside the
    // package.
    const std::string shape =
        "<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"9525\" cy=\"9525\"/><xdr:sp macro=\"\" "
        "textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"7\" name=\"Box &amp; text\"><a:hlinkClick r:id=\"rId8\"/>"
        "</xdr:cNvPr><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr/><xdr:txBody><a:bodyPr/><a:p><a:r><a:t>a &lt; b</a:t>"
        "</a:r></a:p></xdr:txBody></xdr:sp><xdr:clientData/></xdr:absoluteAnchor>";
    // The block contains an ordinary embedded picture, yet it is kept whole and adds no picture to
    // the model. Its id rId5 must still follow the image it names.
    const std::string alternate =
        "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
        "<mc:Choice xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" Requires=\"a14\">"
        "<xdr:twoCellAnchor>" + marker("from", 0, 0, 0, 0) + marker("to", 1, 0, 1, 0) + pic("r:embed=\"rId5\"") +
        "</xdr:twoCellAnchor></mc:Choice><mc:Fallback/></mc:AlternateContent>";
    // This picture names its image by r:link alone, an external target, so there is no image part
    // to build a picture from and the anchor is kept as read.
    const std::string linked = "<xdr:oneCellAnchor>" + marker("from", 4, 0, 4, 0) +
                               "<xdr:ext cx=\"9525\" cy=\"9525\"/>" + pic("r:link=\"rId9\"") +
                               "<xdr:clientData/></xdr:oneCellAnchor>";
    // The picture inside the group shares rId6 with the two ordinary pictures, so one image part
    // is used by kept text and by the model at once.
    const std::string group = "<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"1\" cy=\"1\"/><xdr:grpSp>"
                              "<xdr:nvGrpSpPr><xdr:cNvPr id=\"3\" name=\"Group\"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr>"
                              "<xdr:grpSpPr/>" + pic("r:embed=\"rId6\"") + "</xdr:grpSp></xdr:absoluteAnchor>";
    auto picture_at = [](int col) {
        return "<xdr:oneCellAnchor>" + marker("from", col, 0, 0, 0) + "<xdr:ext cx=\"9525\" cy=\"9525\"/>" +
               pic("r:embed=\"rId6\"") + "<xdr:clientData/></xdr:oneCellAnchor>";
    };
    const std::string chart = "<xdr:twoCellAnchor>" + marker("from", 7, 0, 1, 0) + marker("to", 14, 0, 15, 0) +
                              chart_frame("rId7") + "<xdr:clientData/></xdr:twoCellAnchor>";
    // The external relationships are put in by hand before the read, as no relationships file is
    // loaded here. rId9 comes before rId8 on purpose: new ids follow this order and not the old
    // numbers. Nothing in the drawing names rId10, so it must not be written.
    drawing->rels_items().push_back({false, r_ns + "/image", "rId9", "http://example.com/a.png"});
    drawing->rels_items().push_back({false, r_ns + "/hyperlink", "rId8", "http://example.com/"});
    drawing->rels_items().push_back({false, r_ns + "/hyperlink", "rId10", "http://example.com/unused"});
    read(ws_dr(picture_at(0) + chart + shape + picture_at(1) + alternate + linked + group));
    const std::string chart_type = r_ns + "/chart";
    // Handed over as chart, rId5, rId6, which fixes the new ids as rId1, rId2 and rId3.
    child(chart_type.c_str(), "rId7", "");
    child(rt::image, "rId5", jpg);
    child(rt::image, "rId6", png);
    // Just the two anchors from picture_at() count; the pictures in the group, in the alternate
    // content and behind the link stay within their kept text.
    ASSERT_EQ(pictures().size(), 2u);
    EXPECT_FALSE(drawing->empty());

    // Children numbered in their order: the chart rId1, images rId2 and rId3;
    // the external relationships named follow in their order as read.
    const std::string out = write();
    // Drops the declaration and the root tag, starting at the first picture, which is also the
    // first anchor. If that anchor were not written, substr would throw and fail the test.
    std::string body = out.substr(out.find("<xdr:oneCellAnchor>"));
    // Replaces plain text and resumes after each replacement, so replaced text is not looked at
    // again. An id that begins another one, as rId1 begins rId10, would match there too; the ids
    // passed below do not clash in that way within their texts.
    auto renamed = [](std::string text, const std::string& from, const std::string& to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    // Kept anchors carry the root's declarations.
    auto with_root_ns = [&](std::string text, const std::string& element) {
        // They go right after the opening bracket and the element's name, hence the position
        // element.size() + 1.
        const std::string declarations =
            " xmlns:xdr=\"" + xdr_ns + "\" xmlns:a=\"" + a_ns + "\" xmlns:r=\"" + r_ns + "\"";
        return text.insert(element.size() + 1, declarations);
    };
    EXPECT_NE(body.find(with_root_ns(renamed(chart, "rId7", "rId1"), "xdr:twoCellAnchor")), std::string::npos) << body;
    // rId8 becomes rId5 here while the old rId5 becomes rId2 in the check below. Ids must
    // therefore be exchanged in a single pass: replacing one after the other over the same text
    // could turn rId8 into rId5 and then into rId2.
    EXPECT_NE(body.find(renamed(with_root_ns(shape, "xdr:absoluteAnchor"), "rId8", "rId5")), std::string::npos) << body;
    EXPECT_NE(body.find(renamed(with_root_ns(alternate, "mc:AlternateContent"), "rId5", "rId2")), std::string::npos)
        << body;
    EXPECT_NE(body.find(renamed(with_root_ns(linked, "xdr:oneCellAnchor"), "rId9", "rId4")), std::string::npos)
        << body;
    EXPECT_NE(body.find(renamed(with_root_ns(group, "xdr:absoluteAnchor"), "rId6", "rId3")), std::string::npos)
        << body;
    // Document order: picture, chart, shape, picture, alternate content, linked picture, group.
    std::vector<size_t> at = {body.find("<xdr:oneCellAnchor><xdr:from><xdr:col>0<"),
                              body.find("Chart 1"),
                              body.find("Box &amp; text"),
                              body.find("<xdr:oneCellAnchor><xdr:from><xdr:col>1<"),
                              body.find("<mc:AlternateContent"),
                              body.find("r:link="),
                              body.find("name=\"Group\"")};
    // A text that is not found gives npos, which is larger than any position, so the comparison
    // with the next entry fails. The last entry, the group, has been looked for above already.
    for (size_t k = 1; k < at.size(); ++k) EXPECT_LT(at[k - 1], at[k]) << k << "\n" << body;
    // The pictures' own shape id, 2, is one a kept anchor uses: they take
    // ids past all others, 8 and 9, as 2, 3, 4 and 7 are taken.
    EXPECT_NE(body.find("<xdr:cNvPr id=\"8\" name=\"Pic\"/>"), std::string::npos) << body;
    EXPECT_NE(body.find("<xdr:cNvPr id=\"9\" name=\"Pic\"/>"), std::string::npos) << body;
    // The ids continue after the three children: rId9 becomes rId4, rId8 becomes rId5, and the
    // unused rId10 is gone.
    EXPECT_EQ(external_rels(), "<Relationship Id=\"rId4\" Type=\"" + r_ns + "/image\" Target=\"http://example.com/"
                               "a.png\" TargetMode=\"External\"/><Relationship Id=\"rId5\" Type=\"" + r_ns +
                               "/hyperlink\" Target=\"http://example.com/\" TargetMode=\"External\"/>");
    // Three children and the two external targets that are still named.
    EXPECT_EQ(drawing->get_rels_size(kiv::file_format_enum::xlsx), 5u);
}

// A drawing with nothing to say is not written, and it goes with the last
// picture removed; anchors kept as read keep it, and their images stay.
TEST_F(DrawingPart, DrawingWithNothingToSayIsEmpty) {
    // An empty drawing can still be written and gives a bare root with its declarations; empty()
    // is what tells that there is nothing worth saving.
    read(ws_dr(""));
    EXPECT_TRUE(drawing->empty());
    EXPECT_EQ(write(), xml_test::declaration + "<xdr:wsDr xmlns:xdr=\"" + xdr_ns + "\" xmlns:a=\"" + a_ns +
                           "\" xmlns:r=\"" + r_ns + "\"></xdr:wsDr>");

    // The picture is added through the table and not through the XML, and it lands in the drawing
    // part that is already there, so empty() turns false.
    const int id = t.add_mem_image_with_one_cell(png.data(), png.size(), 2, 2, 0, 0, 1.0, 0, 0, nullptr);
    ASSERT_GT(id, 0);
    EXPECT_FALSE(drawing->empty());
    ASSERT_TRUE(t.remove_image_by_id(id));
    // The sheet has let go of its drawing part, so the fixture's drawing pointer must not be used
    // from here on.
    EXPECT_EQ(static_cast<kiv::worktable_part_t&>(t.get_part()).get_drawings_part(), nullptr);
}

// The kept group and the picture name the same image. Removing the picture must count the
// reference inside the kept text as a use; otherwise the image part would go and the group would
// name an image that no longer exists.
TEST_F(DrawingPart, KeptAnchorKeepsTheImageItNamesWhenItsPictureGoes) {
    const std::string group = "<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"1\" cy=\"1\"/><xdr:grpSp>" +
                              pic("r:embed=\"rId1\"") + "</xdr:grpSp></xdr:absoluteAnchor>";
    read(ws_dr(group + "<xdr:oneCellAnchor>" + marker("from", 0, 0, 0, 0) + "<xdr:ext cx=\"9525\" cy=\"9525\"/>" +
               pic("r:embed=\"rId1\"") + "</xdr:oneCellAnchor>"));
    child(rt::image, "rId1", png);
    const auto p = pictures();
    ASSERT_EQ(p.size(), 1u);
    // The group is no picture of the model, so index 0 is the single picture read from the
    // one-cell anchor.
    ASSERT_TRUE(t.remove_image_by_index(0));
    EXPECT_EQ(drawing->get_child_parts()->size(), 1u);
    EXPECT_FALSE(drawing->empty());
    const std::string out = write();
    // The group still comes out and its id still resolves: the image is the only child and is
    // numbered rId1 again.
    EXPECT_NE(out.find("<xdr:grpSp>"), std::string::npos);
    EXPECT_NE(out.find("r:embed=\"rId1\""), std::string::npos);
}

// Kept content is walked without recursion.
TEST_F(DrawingPart, DeeplyNestedKeptAnchorIsKept) {
    // Deep enough that a walk calling itself once per level would risk running out of stack,
    // whether in reading, storing, writing or releasing the text.
    const int depth = 50000;
    std::string nested;
    for (int k = 0; k < depth; ++k) nested += "<xdr:grpSp>";
    nested += "<a:t>deep</a:t>";
    for (int k = 0; k < depth; ++k) nested += "</xdr:grpSp>";
    read(ws_dr("<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/>" + nested + "</xdr:absoluteAnchor>"));
    // The anchor has no extent and no picture; it is kept as read, so nothing about its place is
    // checked or filled in.
    ASSERT_EQ(drawing->get_drawings()->get_kept_anchors().size(), 1u);
    const std::string out = write();
    // Searches for the nested part alone, since the anchor element around it gains the root's
    // namespace declarations when written.
    EXPECT_NE(out.find(nested), std::string::npos);
}

// Every cell of the kept anchors of a written drawing, in order: col,
// colOff, row, rowOff of each from and to, joined by blanks.
std::string drawing_kept_cells(const std::string& out) {
    // Makes no difference between pictures and kept anchors; the drawings passed in hold kept
    // anchors alone. The search text ends with the bracket, so it does not match xdr:colOff.
    std::string cells;
    for (size_t at = out.find("<xdr:col>"); at != std::string::npos; at = out.find("<xdr:col>", at + 1)) {
        std::string cell;
        for (const std::string tag : {"col", "colOff", "row", "rowOff"}) {
            // Each tag is looked for from the start of its own marker, and the added 6 skips the
            // five characters "<xdr:" and the closing bracket. A marker therefore needs all four
            // children: a missing one would be taken from the next marker. marker("from", 1, 5, 1,
            // 6) gives "1,5,1,6".
            const size_t start = out.find("<xdr:" + tag + ">", at) + tag.size() + 6;
            cell += (cell.empty() ? "" : ",") + out.substr(start, out.find('<', start) - start);
        }
        cells += (cells.empty() ? "" : " ") + cell;
    }
    return cells;
}

// Anchors kept as read stayed where they were when rows and columns were
// inserted or deleted: their cells follow the edit as a picture's of the same
// anchor do (a two-cell anchor's ends each, editAs oneCell keeping its size,
// editAs absolute and absolute anchors staying), also inside an
// alternate-content block, and only when the edit's band holds them.
TEST_F(DrawingPart, KeptAnchorsFollowRowAndColumnEdits) {
    // Names no relationship, which lets the loop below write the drawing without numbering any
    // children.
    const std::string shape = "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"7\" name=\"Box\"/>"
                              "<xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr/></xdr:sp><xdr:clientData/>";
    // The four offsets 5, 6, 7 and 8 all differ, so the expected strings show which end and which
    // direction a value belongs to, and whether an edit has changed an offset.
    auto two_cells = [&](const std::string& edit_as, int c1, int r1, int c2, int r2) {
        return "<xdr:twoCellAnchor" + edit_as + ">" + marker("from", c1, 5, r1, 6) + marker("to", c2, 7, r2, 8) +
               shape + "</xdr:twoCellAnchor>";
    };
    // A chart's anchor B2:E6 (0-based as the part has them), shapes that move
    // without resizing and that never move, a one-cell shape, an absolute one,
    // and a shape in an alternate-content block, given twice.
    const std::string kept =
        two_cells("", 1, 1, 4, 5) + two_cells(" editAs=\"oneCell\"", 2, 3, 3, 4) +
        two_cells(" editAs=\"absolute\"", 2, 3, 3, 4) + "<xdr:oneCellAnchor>" + marker("from", 6, 5, 6, 6) +
        "<xdr:ext cx=\"9525\" cy=\"9525\"/>" + shape + "</xdr:oneCellAnchor><xdr:absoluteAnchor><xdr:pos x=\"0\" "
        "y=\"0\"/><xdr:ext cx=\"1\" cy=\"1\"/>" + shape + "</xdr:absoluteAnchor><mc:AlternateContent "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><mc:Choice xmlns:a14=\"http://"
        "schemas.microsoft.com/office/drawing/2010/main\" Requires=\"a14\">" + two_cells("", 1, 1, 2, 2) +
        "</mc:Choice><mc:Fallback>" + two_cells("", 1, 1, 2, 2) + "</mc:Fallback></mc:AlternateContent>";
    struct case_t {
        std::string name;
        std::function<bool(kiv::worktable_t&)> edit;
        // Eleven groups in all: two for each two-cell anchor and one for the one-cell anchor. The
        // absolute anchor has no cells and does not appear.
        std::string cells;  // chart, oneCell, absolute, one-cell anchor, choice, fallback
    };
    // Edits count from 1, the part from 0. Inserting two rows at row 4 moves row index 3 and up:
    // the chart's lower end goes from 5 to 7 while its upper end at 1 stays. Inserting at column A
    // moves each column except those of the editAs absolute anchor. The band of columns 20 to 30
    // holds no anchor, so nothing moves. Deleting rows 1 and 2 takes index 5 to 3, and the chart's
    // start at index 1 becomes 0 with offset 0.
    const std::vector<case_t> cases = {
        {"two rows inserted at row 4", [](kiv::worktable_t& w) { return w.insert_row(1, kiv::max_cols, 4, 2); },
         "1,5,1,6 4,7,7,8 2,5,5,6 3,7,6,8 2,5,3,6 3,7,4,8 6,5,8,6 1,5,1,6 2,7,2,8 1,5,1,6 2,7,2,8"},
        {"a column inserted at A", [](kiv::worktable_t& w) { return w.insert_col(1, kiv::max_rows, 1, 1); },
         "2,5,1,6 5,7,5,8 3,5,3,6 4,7,4,8 2,5,3,6 3,7,4,8 7,5,6,6 2,5,1,6 3,7,2,8 2,5,1,6 3,7,2,8"},
        {"rows inserted in a band of columns beside the anchors",
         [](kiv::worktable_t& w) { return w.insert_row(20, 30, 1, 5); },
         "1,5,1,6 4,7,5,8 2,5,3,6 3,7,4,8 2,5,3,6 3,7,4,8 6,5,6,6 1,5,1,6 2,7,2,8 1,5,1,6 2,7,2,8"},
        // A deleted line takes the anchor to the first line after it, at its top.
        {"rows 1 and 2 deleted", [](kiv::worktable_t& w) { return w.delete_row(1, kiv::max_cols, 1, 2); },
         "1,5,0,0 4,7,3,8 2,5,1,6 3,7,2,8 2,5,3,6 3,7,4,8 6,5,4,6 1,5,0,0 2,7,0,8 1,5,0,0 2,7,0,8"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        // Each edit starts from a new book with the anchors as given, so the expected cells do not
        // build on an earlier edit.
        document_test::book_t own{{"A"}};
        own.doc.set_current_file_format(kiv::file_format_enum::xlsx);
        kiv::worktable_t& w = *own.table(0);
        auto* part = static_cast<kiv::drawings_part_t*>(w.create_drawings_part_if_not_exists__());
        xml_test::feed_to(ws_dr(kept), *part, "xl/drawings/drawing1.xml");
        // The edit has to report success also in the band case, where no anchor moves; the cells
        // are compared only after that.
        ASSERT_TRUE(c.edit(w));
        // Unlike write(), this skips ordering and numbering the children: the drawing has none,
        // and its anchors name no relationship.
        part->create_output_resolver(kiv::file_format_enum::xlsx);
        std::string out;
        part->set_xml_writer([&](const char* text, uint32_t n) { out.append(text, n); });
        part->output();
        // Released within the same pass of the loop, because out, which the callback refers to,
        // ends with it.
        part->release_xml_writer();
        // The full output is added to a failure, as the cells alone do not show which anchor they
        // came from.
        EXPECT_EQ(drawing_kept_cells(out), c.cells) << out;
    }
}

}  // namespace
