// Loading through the document: what the loader hands to the model after the
// parts are read (pictures of drawings, defined names of the workbook).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "dovan/core/components/src/drawings.h"
#include "dovan/core/components/src/part_readers.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "dovan/document/external_document.h"
#include "dovan/document/xml_doc_access.h"
#include "dovan/parts/internal/src/image_part.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;
using kiv::xml_part_t;



// Returns the file's bytes unchanged, read in binary mode. The folder is KIV_TEST_DATA if that is
// set, else tests/data under the working directory. A file that cannot be opened gives an empty
// string rather than an error, which is why the test asserts that its images are not empty.
std::string data_file(const std::string& name) {
    const char* root = std::getenv("KIV_TEST_DATA");
    std::ifstream in(std::string(root ? root : "tests/data") + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stand-in for the drawing reader: it reads two two-cell anchors for rId1
// and one absolute anchor for rId2, as the drawing XML would name them.
class anchors_reader_t : public kiv::part_reader_t {
public:
    // The anchors are already in the map when the reader is made, so the node is not looked at and
    // the answer is done at once.
    kiv::xml::sxml::status_t assign_node(const kiv::xml::sxml::xml_node_t*) override {
        return kiv::xml::sxml::status_t::done;
    }
};

// Makes the loader use the test's own drawing reader for as long as a test runs. The set of makers
// is shared state outside the document, so it is exchanged before the document is created and put
// back afterwards.
class LoadedDrawings : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts from the makers in force, so only drawings changes and the other parts keep their
        // usual readers.
        kiv::part_reader_makers_t makers = kiv::get_part_reader_makers();
        // Fills the anchors map when the reader is made, not while nodes are read. The keys are
        // relationship ids of the drawing part, which lead from an anchor to its image.
        makers.drawings = [](kiv::drawings_t&, kiv::drawing_anchor_map_t& anchors)
            -> std::unique_ptr<kiv::part_reader_t> {
            kiv::drawing_anchor_t two;
            // The test reads these back as from_row 2, to_col 4, the offsets 10 and 20 of the from
            // corner and 30 and 40 of the to corner, row before column each time.
            two.two_cell = {2, 1, 5, 4, 10, 20, 30, 40};
            anchors.emplace("rId1", two);
            // The first anchor is already stored as a copy, so the variable can be filled again.
            // The map has to keep both entries under rId1, as they are two pictures of one image.
            two.two_cell = {8, 2, 9, 3, 0, 0, 0, 0};
            anchors.emplace("rId1", two);
            kiv::drawing_anchor_t absolute;
            absolute.kind = kiv::drawing_anchor_t::absolute_anchor;
            // The 10 comes back in the test as the col of the absolute position.
            absolute.absolute_region = {10, 20, 30, 40, 1.0};
            anchors.emplace("rId2", absolute);
            return std::make_unique<anchors_reader_t>();
        };
        // Setting the makers returns those that were in force, which TearDown needs to restore
        // them.
        previous_ = kiv::set_part_reader_makers(makers);
    }
    // Runs even when an ASSERT has ended the test early; without it later tests in this process
    // would load drawings through the lambda above.
    void TearDown() override { kiv::set_part_reader_makers(previous_); }

private:
    kiv::part_reader_makers_t previous_;
};

// A drawing read from a package places each picture its anchors name on the
// sheet once the image it shows has been read; pictures of one image share
// its part, and the saved package holds each image once.
TEST_F(LoadedDrawings, PlaceTheirPicturesOnTheSheet) {
    const std::string png = data_file("images/real.png");
    const std::string gif = data_file("images/plain_a.gif");
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(gif.empty());
    temp_dir_t dir;
    const std::string path = dir.file("pictures.xlsx");
    // Each relationship file numbers its ids for its own part: rId1 of the sheet leads to the
    // drawing, rId1 of the drawing to image1.png and its rId2 to image2.gif. The anchors use the
    // drawing's ids. The drawing's XML can be an empty root, since the anchors come from the
    // maker.
    write_package(path, minimal_package({
                            {"[Content_Types].xml",
                             content_types({{"rels", rels_ct}, {"xml", "application/xml"}, {"png", "image/png"},
                                            {"gif", "image/gif"}},
                                           {{"/xl/workbook.xml", CT("sheet.main+xml")},
                                            {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                                            {"/xl/drawings/drawing1.xml",
                                             "application/vnd.openxmlformats-officedocument.drawing+xml"}})},
                            {"xl/worksheets/_rels/sheet1.xml.rels",
                             rels({rel("rId1", R("drawing"), "../drawings/drawing1.xml")})},
                            {"xl/drawings/drawing1.xml", "<xdr:wsDr xmlns:xdr=\"urn:xdr\"/>"},
                            {"xl/drawings/_rels/drawing1.xml.rels",
                             rels({rel("rId1", R("image"), "../media/image1.png"),
                                   rel("rId2", R("image"), "../media/image2.gif")})},
                            {"xl/media/image1.png", png},
                            {"xl/media/image2.gif", gif},
                        }));
    kiv::xml_document_t doc;
    doc.load(path.c_str(), false);
    kiv::worktable_t* table = doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
    ASSERT_NE(table, nullptr);
    const auto& images = table->get_image_manager();
    // Two anchors for rId1 and one for rId2 make three pictures out of two image files.
    EXPECT_EQ(images.image_count(table->get_table_id()), 3);

    xml_part_t* drawing = nullptr;
    for (const auto& child : *table->get_part().get_child_parts())
        if (child->get_type_id() == kiv::part_type::drawing) drawing = child.get();
    ASSERT_NE(drawing, nullptr);
    ASSERT_EQ(drawing->get_child_parts()->size(), 2u);
    // The cast is unchecked and relies on the drawing having only image parts as children. The
    // first child is the png, the part that two pictures share.
    auto& first = static_cast<kiv::image_part_t&>(**drawing->get_child_parts()->begin());
    ASSERT_EQ(first.get_image_ids().size(), 2u);
    std::vector<kiv::mta::image::two_cell_region_t> regions;
    for (int id : first.get_image_ids()) {
        const auto* picture = images.get_table_image_by_id(id);
        ASSERT_NE(picture, nullptr);
        regions.push_back(picture->two_cell());
    }
    // Sorted by starting row, so the checks do not depend on the order of the ids: row 2 comes
    // first, row 8 second.
    std::sort(regions.begin(), regions.end(), [](const auto& a, const auto& b) { return a.from_row < b.from_row; });
    // Each offset lands where the anchor had it.
    EXPECT_EQ(regions[0].from_row, 2);
    EXPECT_EQ(regions[0].to_col, 4);
    EXPECT_EQ(regions[0].from_row_offset, 10);
    EXPECT_EQ(regions[0].from_col_offset, 20);
    EXPECT_EQ(regions[0].to_row_offset, 30);
    EXPECT_EQ(regions[0].to_col_offset, 40);
    EXPECT_EQ(regions[1].from_row, 8);
    auto& second = static_cast<kiv::image_part_t&>(**std::next(drawing->get_child_parts()->begin()));
    ASSERT_EQ(second.get_image_ids().size(), 1u);
    EXPECT_EQ(images.get_absolute_coord(*second.get_image_ids().begin()).col, 10);
    // Placing the pictures uses up the anchors: the map still exists after the load but is empty,
    // so nothing is left in it to place again.
    auto* component = static_cast<kiv::drawings_t*>(drawing->get_component());
    ASSERT_NE(component->get_anchors(), nullptr);
    EXPECT_TRUE(component->get_anchors()->empty());

    const std::string out = dir.file("pictures_out.xlsx");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    const entry_list saved = read_package(out);
    size_t media = 0;
    for (const auto& [name, data] : saved) {
        // With start 0 rfind can match only at the beginning of the name, so this is a test for
        // the prefix.
        if (name.rfind("xl/media/", 0) != 0) continue;
        ++media;
        // The images must be saved byte for byte; which of the two a name holds is left open.
        EXPECT_TRUE(data == png || data == gif) << name;
    }
    EXPECT_EQ(media, 2u);

    // The pictures read are found by their image and by id: the image
    // added again shows the part read (still one entry of it saved), which
    // stays while any picture shows it.
    const std::vector<int> read_png(first.get_image_ids().begin(), first.get_image_ids().end());
    // The ids are copied out because the removals below change the part's own id set, which must
    // not happen during a loop over it.
    const int read_gif = *second.get_image_ids().begin();
    // The same png bytes are given again, so no third image part may appear: the new picture's id
    // joins the two ids of the part that was read.
    const int added = table->add_mem_image_with_one_cell(png.data(), png.size(), 20, 1, 0, 0, 1.0, 0, 0, nullptr);
    ASSERT_GT(added, 0);
    EXPECT_EQ(drawing->get_child_parts()->size(), 2u);
    EXPECT_TRUE(first.has_image_id(added));
    const std::string again = dir.file("pictures_again.xlsx");
    doc.save(again.c_str(), kiv::file_format_enum::xlsx);
    media = 0;
    // Each comparison gives true or false, which adds 1 or 0 to the count.
    for (const auto& [name, data] : read_package(again)) media += name.rfind("xl/media/", 0) == 0;
    EXPECT_EQ(media, 2u);
    // The png's part holds three ids by now, two read and one added. Removing the two leaves one,
    // so the part stays and the drawing keeps both of its children.
    for (int id : read_png) EXPECT_TRUE(table->remove_image_by_id(id));
    ASSERT_EQ(drawing->get_child_parts()->size(), 2u);
    EXPECT_EQ(first.get_image_ids().size(), 1u);
    // This was the only picture of the gif, so its part goes at once and the count falls from 2 to
    // 1. The reference second must not be used from here on.
    EXPECT_TRUE(table->remove_image_by_id(read_gif));
    EXPECT_EQ(drawing->get_child_parts()->size(), 1u);
    // With the last picture the drawing part goes too. The check after it therefore walks the
    // sheet's children again instead of using the pointer drawing, which no longer leads to a part
    // of the sheet.
    EXPECT_TRUE(table->remove_image_by_id(added));
    for (const auto& child : *table->get_part().get_child_parts())
        EXPECT_NE(child->get_type_id(), kiv::part_type::drawing);
}

// A defined name that cannot be applied (scoped to a chart sheet) leaves its
// message and the load goes on; a name whose text does not parse keeps its
// text.
TEST(DocumentLoad, DefinedNamesThatCannotBeAppliedKeepTheLoadGoing) {
    temp_dir_t dir;
    const std::string path = dir.file("names.xlsx");
    // localSheetId counts the sheets from 0 in the order listed, unlike sheetId: the 1 of OnChart
    // means the second sheet, Chart, and not the one with sheetId 1. Broken lacks its closing
    // parenthesis, which is what keeps it from being parsed.
    const std::string workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><workbook xmlns=\"" + std::string(ns_main) +
        "\" xmlns:r=\"" + ns_rel +
        "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Chart\" sheetId=\"2\" "
        "r:id=\"rId2\"/></sheets><definedNames>"
        "<definedName name=\"OnChart\" localSheetId=\"1\">Data!$A$1</definedName>"
        "<definedName name=\"Broken\">SUM(Data!$A$1</definedName>"
        "<definedName name=\"Fine\">Data!$B$2</definedName></definedNames></workbook>";
    write_package(path, minimal_package({
                            {"[Content_Types].xml",
                             content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                           {{"/xl/workbook.xml", CT("sheet.main+xml")},
                                            {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                                            {"/xl/chartsheets/sheet1.xml", CT("chartsheet+xml")}})},
                            {"xl/workbook.xml", workbook},
                            {"xl/_rels/workbook.xml.rels",
                             rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
                                   rel("rId2", R("chartsheet"), "chartsheets/sheet1.xml")})},
                            {"xl/chartsheets/sheet1.xml",
                             "<chartsheet xmlns=\"" + std::string(ns_main) + "\"><sheetView/></chartsheet>"},
                        }));
    kiv::xml_document_t doc;
    kiv::runtime_message::get().add_msg("");
    ASSERT_NO_THROW(doc.load(path.c_str(), false));
    // The full text is compared, so this also shows that Broken gave no message of its own.
    EXPECT_EQ(kiv::runtime_message::get().text(),
              "The defined name \"OnChart\" cannot be read: it is local to the sheet Chart, which is no worksheet; "
              "it is left out.");
    EXPECT_EQ(doc.get_current_file_format(), kiv::file_format_enum::none);
    kiv::worktable_t* table = doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
    ASSERT_NE(table, nullptr);
    // The -1 asks for a name of the whole workbook, which is where a definedName without
    // localSheetId ends up.
    EXPECT_EQ(table->get_defined_name_expr({"Fine", -1}), "Data!$B$2");
    EXPECT_EQ(table->get_defined_name_expr({"Broken", -1}), "SUM(Data!$A$1");
    // Asked under the id of Data's table, to make sure that the name did not end up on the
    // worksheet in place of the chart sheet.
    EXPECT_FALSE(table->has_defined_name({"OnChart", table->get_table_id()}));
}

// A workbook opened for another workbook's references reads its sheet list,
// its shared strings and the sheets referenced, nothing else; properties
// listed before the workbook make no part.
TEST(DocumentLoad, ExternalDocumentReadsOnlyWhatReferencesNeed) {
    temp_dir_t dir;
    const std::string path = dir.file("ext.xlsx");
    const std::string sst = "<sst xmlns=\"" + std::string(ns_main) + "\"><si><t>far</t></si></sst>";
    // The root relationships name the properties before the workbook, so a loader that took the
    // first entry would open the wrong part. The second sheet and the styles are present and
    // linked, so when they stay unread it is not for lack of a file.
    write_package(path, minimal_package({
                            {"[Content_Types].xml",
                             content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                           {{"/xl/workbook.xml", CT("sheet.main+xml")},
                                            {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                                            {"/xl/worksheets/sheet2.xml", CT("worksheet+xml")},
                                            {"/xl/styles.xml", CT("styles+xml")},
                                            {"/xl/sharedStrings.xml", CT("sharedStrings+xml")},
                                            {"/docProps/app.xml",
                                             "application/vnd.openxmlformats-officedocument.extended-properties+xml"}})},
                            {"_rels/.rels",
                             rels({rel("rId2", R("extended-properties"), "docProps/app.xml"),
                                   rel("rId1", R("officeDocument"), "xl/workbook.xml")})},
                            {"docProps/app.xml", "<Properties/>"},
                            {"xl/workbook.xml", workbook_xml({{"Wanted", "rId1"}, {"Other", "rId2"}})},
                            {"xl/_rels/workbook.xml.rels",
                             rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
                                   rel("rId2", R("worksheet"), "worksheets/sheet2.xml"),
                                   rel("rId3", R("styles"), "styles.xml"),
                                   rel("rId4", R("sharedStrings"), "sharedStrings.xml")})},
                            {"xl/worksheets/sheet2.xml", sheet_xml()},
                            {"xl/styles.xml", "<styleSheet xmlns=\"" + std::string(ns_main) + "\"/>"},
                            {"xl/sharedStrings.xml", sst},
                        }));
    kiv::xml_document_t host;
    host.create_blank_document();
    // An external document works through the access object of the document that refers to it, and
    // the host's table is the way to that object.
    kiv::worktable_t* table = host.get_workbook()->add_worksheet("Host", 0)->add_worktable({});
    // The cast is unchecked: it relies on a table of an xml_document_t having an xml_doc_access.
    auto& access = *static_cast<kiv::xml_doc_access*>(table->get_doc_model_access());
    // Registers Wanted as a referenced sheet. This has to come before load_ext_document, which
    // goes by the registered sheets; Other is not registered and so must stay unread.
    access.add_ext_key(path, "Wanted", "");

    {
        // Uses the same access and path as the full load below, so Wanted is registered here too.
        // It still stays unread, because load_ext_workbook stops at the list of sheets.
        kiv::external_document_t names_only(access, path);
        names_only.load_ext_workbook();
        ASSERT_EQ(names_only.get_root_container().size(), 1u);
        EXPECT_EQ(names_only.get_workbook()->get_sheets().size(), 2u);
        // No sheet is read; finishing the load gives the workbook empty shared strings.
        for (const auto& child : *names_only.get_workbook_part()->get_child_parts())
            EXPECT_EQ(child->get_type_id(), kiv::part_type::shared_strings);
        EXPECT_EQ(names_only.get_workbook()->get_sheets()[0].worksheet, nullptr);
    }

    kiv::external_document_t ext(access, path);
    // Goes further than load_ext_workbook: the shared strings and the registered sheet are read as
    // well.
    ext.load_ext_document();
    ASSERT_EQ(ext.get_root_container().size(), 1u);
    EXPECT_EQ(ext.get_workbook_part()->get_type_id(), kiv::part_type::workbook);
    std::vector<int> types;
    for (const auto& child : *ext.get_workbook_part()->get_child_parts()) types.push_back(child->get_type_id());
    // Sorted because the order of the children does not matter here; the expected list has to
    // stand in ascending order of type id too. It holds one worksheet, so only one of the two
    // sheets became a part, and the styles became none.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<int>{kiv::part_type::shared_strings, kiv::part_type::worksheet}));
    const auto& sheets = ext.get_workbook()->get_sheets();
    ASSERT_EQ(sheets.size(), 2u);
    // The list keeps both sheets in file order whether they are read or not: Wanted at 0 has its
    // worksheet, Other at 1 has a null pointer, which callers have to expect.
    EXPECT_NE(sheets[0].worksheet, nullptr);
    EXPECT_EQ(sheets[1].worksheet, nullptr);
}

}  // namespace
