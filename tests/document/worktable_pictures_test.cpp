/*
 * Adds, shares and removes pictures on worktables and compares the image manager's records with
 * the parts of the package. An added picture gets an id from the manager, and its bytes go into an
 * image part under the sheet's drawing; pictures of the same image on a sheet share that part,
 * which lists their ids. Removing a picture takes its id off the list, and the part, and in the
 * end the drawing, go once nothing uses them. A background instead hangs directly under the
 * worktable part. The manager serves all sheets of the workbook, so the expected ids depend on the
 * order of the calls.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "document/document_fixture.h"
#include "dovan/parts/internal/src/image_part.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"

namespace {

using document_test::book_t;
using document_test::clear_message;
using document_test::last_message;
using kiv::mta::image::edit_as_enum;
using kiv::mta::image::image_anchor_type_enum;

// Without KIV_TEST_DATA the path is relative, tests/data/images/ and the name, so the tests then
// have to be started from the directory that holds tests.
std::string image_path(const std::string& name) {
    const char* root = std::getenv("KIV_TEST_DATA");
    return std::string(root ? root : "tests/data") + "/images/" + name;
}

// A file that cannot be opened gives an empty string and no error, so a test that needs the bytes
// has to check for that itself.
std::string image_bytes(const std::string& name) {
    std::ifstream in(image_path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t size32(const std::string& bytes) { return static_cast<uint32_t>(bytes.size()); }

// Gives null while the sheet has no drawing. The cast is unchecked and relies on a worktable's
// part being a worktable_part_t.
kiv::xml_part_t* drawing_of(kiv::worktable_t& t) {
    return static_cast<kiv::worktable_part_t&>(t.get_part()).get_drawings_part();
}

// The image children of a part, in order.
std::vector<kiv::image_part_t*> image_parts(const kiv::xml_part_t* part) {
    // A null part gives an empty list, so a sheet without a drawing needs no special case. The
    // pointers are borrowed from the parent and last only while it keeps the child.
    std::vector<kiv::image_part_t*> out;
    if (!part) return out;
    for (const auto& child : *part->get_child_parts())
        if (child->get_type_id() == kiv::part_type::image) out.push_back(static_cast<kiv::image_part_t*>(child.get()));
    return out;
}

// A set makes the comparison independent of the order in which pictures were added, but it would
// also hide an id listed twice.
std::set<int> ids_of(const kiv::image_part_t* part) {
    return std::set<int>(part->get_image_ids().begin(), part->get_image_ids().end());
}

// The length is passed explicitly because image data may contain zero bytes.
std::string bytes_of(const kiv::xml_part_t* part) {
    return std::string(part->get_raw_data(), part->get_raw_size());
}

// GoogleTest builds a new fixture for each test, so ids start over each time. The members must
// stay in this order: t refers into book, and images is obtained from t.
class WorktablePictures : public ::testing::Test {
protected:
    book_t book{{"A", "B"}};
    kiv::worktable_t& t = *book.table(0);
    kiv::mta::image::table_image_manager& images = t.get_image_manager();
    // The pixel sizes noted here matter, since expected widths and heights are worked out from
    // them.
    const std::string png = image_bytes("real.png");  // 101 x 40
    const std::string jpg = image_bytes("real.jpg");  // 7 x 5
};

TEST_F(WorktablePictures, PicturesFileTheirImagesInTheDrawing) {
    // Stops at once when the test data cannot be found, instead of failing later in ways that hide
    // the cause.
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(drawing_of(t), nullptr);
    // Corners given bottom-right first are swapped with their offsets.
    const int a = t.add_mem_image_with_two_cells(edit_as_enum::oneCell, png.data(), size32(png), 5, 4, 2, 1, 10, 20,
                                                 30, 40, nullptr);
    // The first picture of a new workbook gets 3, and each later one in this test the next odd
    // number. The gaps matter below, where they show whether a call used up an id.
    EXPECT_EQ(a, 3);
    kiv::xml_part_t* drawing = drawing_of(t);
    ASSERT_NE(drawing, nullptr);
    auto parts = image_parts(drawing);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->get_content_type(), "image/png");
    EXPECT_EQ(parts[0]->file_extension(), "png");
    EXPECT_EQ(bytes_of(parts[0]), png);
    EXPECT_EQ(ids_of(parts[0]), (std::set<int>{a}));
    const auto& two = images.get_table_image_by_id(a)->two_cell();
    EXPECT_EQ((std::vector<int64_t>{two.from_row, two.from_col, two.to_row, two.to_col, two.from_row_offset,
                                    two.from_col_offset, two.to_row_offset, two.to_col_offset}),
              (std::vector<int64_t>{2, 1, 5, 4, 30, 40, 10, 20}));
    EXPECT_EQ(images.get_table_image_by_id(a)->edit_as(), edit_as_enum::oneCell);

    // The same image again shares the image part.
    const int b = t.add_mem_absolute_image(png.data(), png.size(), 10, 20, 0, 0, 0.5, nullptr);
    EXPECT_EQ(b, 5);
    const auto& absolute = images.get_table_image_by_id(b)->absolute();
    // Width and height 0 ask for the image's own size, here 101 x 40 scaled by 0.5: 50.5 is kept
    // as 50, and 40 gives 20.
    EXPECT_EQ(absolute.width, 50);
    EXPECT_EQ(absolute.height, 20);
    parts = image_parts(drawing);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(ids_of(parts[0]), (std::set<int>{a, b}));

    // From files: another image gets a part of its own.
    const int c = t.add_image_with_one_cell(image_path("real.jpg"), 7, 3, 0, 0, 1.0, 100, 200, nullptr);
    EXPECT_EQ(c, 7);
    const auto& one = images.get_table_image_by_id(c)->one_cell();
    // The one-cell call takes the column offset before the row offset, so 100 is the column's. The
    // two-cell call above takes them the other way round.
    EXPECT_EQ((std::vector<int64_t>{one.row, one.col, one.col_offset, one.row_offset, one.width, one.height}),
              (std::vector<int64_t>{7, 3, 100, 200, 7, 5}));
    EXPECT_EQ(t.add_image_with_two_cells(edit_as_enum::twoCell, image_path("real.png"), 1, 1, 3, 3, 0, 0, 0, 0,
                                         nullptr),
              9);
    EXPECT_EQ(t.add_absolute_image(image_path("real.jpg"), 0, 0, 70, 50, 1.0, nullptr), 11);
    parts = image_parts(drawing);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1]->get_content_type(), "image/jpeg");
    EXPECT_EQ(parts[1]->file_extension(), "jpeg");
    // Picture 9 was read from a file and 3 and 5 from memory, yet they share a part: the image's
    // content decides, not where it came from.
    EXPECT_EQ(ids_of(parts[0]), (std::set<int>{3, 5, 9}));
    EXPECT_EQ(ids_of(parts[1]), (std::set<int>{7, 11}));

    // Refusals keep the manager's message, use no id and touch no part.
    struct refusal_t {
        // Each call is wrapped in a function so that it runs inside the loop, after the message
        // has been cleared.
        std::function<int()> add;
        const char* message;
    };
    // Width 0 with height 10 is refused although 0 with 0 is allowed: a size is given whole or not
    // at all. A row of 0 is refused by both cell calls, but the one-cell call reports it with the
    // text about size.
    const refusal_t refusals[] = {
        {[&] { return t.add_mem_absolute_image("xyz", 3, 0, 0, 1, 1, 1.0, nullptr); }, "Failed to load memory image."},
        {[&] {
             return t.add_mem_image_with_two_cells(edit_as_enum::twoCell, png.data(), size32(png), 0, 1, 2, 2, 0, 0,
                                                   0, 0, nullptr);
         },
         "Incorrect cell parameters for inserting image."},
        {[&] { return t.add_image_with_one_cell(image_path("real.png"), 1, 1, 0, 10, 1.0, 0, 0, nullptr); },
         "Incorrect image size or scaling factor."},
        {[&] { return t.add_mem_image_with_one_cell(png.data(), png.size(), 0, 1, 0, 0, 1.0, 0, 0, nullptr); },
         "Incorrect image size or scaling factor."},
        {[&] { return t.add_absolute_image(image_path("real.png"), 0, 0, 0, 0, 0.0, nullptr); },
         "Incorrect image dimensions or scaling factor."},
        {[&] { return t.add_image_with_two_cells(edit_as_enum::twoCell, "", 1, 1, 2, 2, 0, 0, 0, 0, nullptr); },
         "The image file name cannot be empty."},
    };
    for (const auto& r : refusals) {
        clear_message();
        EXPECT_EQ(r.add(), -1) << r.message;
        EXPECT_EQ(last_message(), r.message);
    }
    parts = image_parts(drawing);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(ids_of(parts[0]), (std::set<int>{3, 5, 9}));

    // A picture of a drawing being read only enters the manager.
    const int x = t.add_xml_mem_image_with_two_cells(edit_as_enum::absolute, jpg.data(), size32(jpg), 4, 4, 6, 6, 0,
                                                     0, 0, 0);
    // The last accepted picture had id 11, so 13 shows that the refused calls in between used no
    // id.
    EXPECT_EQ(x, 13);
    EXPECT_EQ(image_parts(drawing).size(), 2u);
    EXPECT_EQ(ids_of(parts[1]), (std::set<int>{7, 11}));

    // Another sheet of the workbook takes the next id and a drawing of its own.
    kiv::worktable_t& other = *book.table(1);
    // The id goes on from the first sheet's 13, because the ids are shared across the workbook,
    // while image parts are shared only within a sheet's drawing.
    EXPECT_EQ(other.add_mem_image_with_one_cell(png.data(), png.size(), 2, 2, 0, 0, 1.0, 0, 0, nullptr), 15);
    ASSERT_NE(drawing_of(other), nullptr);
    EXPECT_NE(drawing_of(other), drawing);
    EXPECT_EQ(ids_of(image_parts(drawing_of(other))[0]), (std::set<int>{15}));
}

TEST_F(WorktablePictures, RemovingTheLastPictureDropsItsParts) {
    const int a = t.add_mem_image_with_two_cells(edit_as_enum::twoCell, png.data(), size32(png), 1, 1, 2, 2, 0, 0,
                                                 0, 0, nullptr);
    const int b = t.add_mem_image_with_one_cell(png.data(), png.size(), 4, 4, 0, 0, 1.0, 0, 0, nullptr);
    const int c = t.add_absolute_image(image_path("real.jpg"), 5, 5, 0, 0, 1.0, nullptr);
    ASSERT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{3, 5, 7}));
    // Three pictures but two images: a and b show the same PNG, which the manager stores once.
    EXPECT_EQ(images.stored_image_count(), 2u);
    kiv::xml_part_t* drawing = drawing_of(t);

    EXPECT_FALSE(t.remove_image_by_id(99));
    EXPECT_TRUE(t.remove_image_by_id(a));  // its image part still shows b
    EXPECT_EQ(images.get_table_image_by_id(a), nullptr);
    // Removing an id a second time is refused, just like the id 99, which was never given out.
    EXPECT_FALSE(t.remove_image_by_id(a));
    ASSERT_EQ(image_parts(drawing).size(), 2u);
    EXPECT_EQ(ids_of(image_parts(drawing)[0]), (std::set<int>{b}));

    // By index, in the manager's order: b is 0, c is 1.
    EXPECT_FALSE(t.remove_image_by_index(2));
    EXPECT_FALSE(t.remove_image_by_index(-1));
    EXPECT_TRUE(t.remove_image_by_index(0));
    // The parts are listed again because removing b, the last picture of the PNG, also destroyed
    // its part.
    auto parts = image_parts(drawing);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->get_content_type(), "image/jpeg");
    EXPECT_EQ(images.stored_image_count(), 1u);  // no orphan image stays

    // c is the last picture, so the drawing itself goes. The pointer drawing must not be used
    // after this; drawing_of has to be asked again.
    EXPECT_TRUE(t.remove_image_by_id(c));
    EXPECT_EQ(drawing_of(t), nullptr);
    EXPECT_EQ(images.image_count(t.get_table_id()), 0);
    EXPECT_EQ(images.stored_image_count(), 0u);

    // A picture whose image part the drawing does not hold stays.
    const int loaded = t.add_xml_mem_image_with_two_cells(edit_as_enum::twoCell, png.data(), size32(png), 1, 1, 2,
                                                          2, 0, 0, 0, 0);
    // A removal that finds no image part for the picture fails as a whole, so the manager's record
    // must still be there afterwards.
    EXPECT_FALSE(t.remove_image_by_id(loaded));
    EXPECT_NE(images.get_table_image_by_id(loaded), nullptr);
}

// A picture of an image the sheet shows already takes the drawing's part of
// the newest other picture of it: not the background picture's part under
// the worktable part, nor a part of pictures since removed.
TEST_F(WorktablePictures, AnImageShownAgainTakesThePartItsPicturesLeft) {
    // The background comes first so that a part with the same image already exists when a is
    // added. A search by image alone would find that part and put a under the worktable part.
    const int bg = t.set_background_picture(png.data(), size32(png), false);
    const int a = t.add_mem_image_with_one_cell(png.data(), png.size(), 1, 1, 0, 0, 1.0, 0, 0, nullptr);
    kiv::xml_part_t* drawing = drawing_of(t);
    ASSERT_NE(drawing, nullptr);
    ASSERT_EQ(image_parts(drawing).size(), 1u);
    kiv::image_part_t* part = image_parts(drawing)[0];
    EXPECT_EQ(ids_of(part), (std::set<int>{a}));
    const int b = t.add_mem_image_with_one_cell(png.data(), png.size(), 2, 1, 0, 0, 1.0, 0, 0, nullptr);
    const int c = t.add_image_with_one_cell(image_path("real.png"), 3, 1, 0, 0, 1.0, 0, 0, nullptr);
    EXPECT_EQ(ids_of(part), (std::set<int>{a, b, c}));
    // b and c are removed although they are newer than a. The next picture must therefore find the
    // part through a, the newest one still present.
    EXPECT_TRUE(t.remove_image_by_id(b));
    EXPECT_TRUE(t.remove_image_by_id(c));
    const int d = t.add_mem_absolute_image(png.data(), png.size(), 5, 5, 0, 0, 1.0, nullptr);
    // Comparing pointers shows that d joined the existing part; a new part with equal bytes would
    // fail.
    EXPECT_EQ(image_parts(drawing), (std::vector<kiv::image_part_t*>{part}));
    EXPECT_EQ(ids_of(part), (std::set<int>{a, d}));

    // With a and d gone the part has no pictures left and goes with the drawing, so part must not
    // be used from here on.
    EXPECT_TRUE(t.remove_image_by_id(a));
    EXPECT_TRUE(t.remove_image_by_id(d));
    EXPECT_EQ(drawing_of(t), nullptr);
    // The background's part is not touched, although it holds the same image as the pictures just
    // removed.
    ASSERT_EQ(image_parts(&t.get_part()).size(), 1u);
    EXPECT_EQ(ids_of(image_parts(&t.get_part())[0]), (std::set<int>{bg}));
    // Shown again, the image gets a new drawing and part.
    const int e = t.add_mem_image_with_one_cell(png.data(), png.size(), 1, 1, 0, 0, 1.0, 0, 0, nullptr);
    ASSERT_NE(drawing_of(t), nullptr);
    ASSERT_EQ(image_parts(drawing_of(t)).size(), 1u);
    EXPECT_EQ(ids_of(image_parts(drawing_of(t))[0]), (std::set<int>{e}));
}

// A deleted sheet takes its pictures and parts along; another sheet's
// pictures of the same image go on sharing their own part.
TEST_F(WorktablePictures, ADeletedSheetLeavesTheOthersTheirParts) {
    kiv::worktable_t& other = *book.table(1);
    auto& shared = other.get_image_manager();
    const int a = t.add_mem_image_with_one_cell(png.data(), png.size(), 1, 1, 0, 0, 1.0, 0, 0, nullptr);
    const int a2 = t.add_mem_image_with_one_cell(png.data(), png.size(), 2, 1, 0, 0, 1.0, 0, 0, nullptr);
    const int b = other.add_mem_image_with_one_cell(png.data(), png.size(), 1, 1, 0, 0, 1.0, 0, 0, nullptr);
    // t and its part belong to the deleted sheet, so only other and shared are used after this.
    ASSERT_TRUE(book.wb->delete_sheet(size_t{0}));
    EXPECT_EQ(shared.get_table_image_by_id(a), nullptr);
    EXPECT_EQ(shared.get_table_image_by_id(a2), nullptr);
    // The image must now be found through b; the entries of a and a2 would lead to a part that
    // went with its sheet.
    const int b2 = other.add_mem_image_with_one_cell(png.data(), png.size(), 2, 1, 0, 0, 1.0, 0, 0, nullptr);
    ASSERT_NE(drawing_of(other), nullptr);
    const auto parts = image_parts(drawing_of(other));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(ids_of(parts[0]), (std::set<int>{b, b2}));
    EXPECT_TRUE(other.remove_image_by_id(b));
    EXPECT_TRUE(other.remove_image_by_id(b2));
    EXPECT_EQ(drawing_of(other), nullptr);
    // The stored image goes only with its last picture in the workbook, so 0 also shows that the
    // deleted sheet left no use of it behind.
    EXPECT_EQ(shared.stored_image_count(), 0u);
}

TEST_F(WorktablePictures, OneBackgroundPerSheetInTheWorktablePart) {
    t.remove_background();  // none yet: nothing happens
    const int bg = t.set_background_picture(png.data(), size32(png), false);
    // Backgrounds take their ids from the same sequence as other pictures.
    EXPECT_EQ(bg, 3);
    auto parts = image_parts(&t.get_part());
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->get_content_type(), "image/png");
    EXPECT_EQ(bytes_of(parts[0]), png);
    EXPECT_EQ(ids_of(parts[0]), (std::set<int>{bg}));
    EXPECT_EQ(drawing_of(t), nullptr);
    // Looking up the id is not enough here: a background is taken away with remove_background, and
    // this call must leave it alone.
    EXPECT_FALSE(t.remove_image_by_id(bg));  // not a picture of the drawing
    EXPECT_EQ(images.get_anchor_type(bg), image_anchor_type_enum::two_cells);

    // A new background replaces the picture and the image in the same part.
    const int bg2 = t.set_background_picture(image_path("plain_a.gif"), false);
    EXPECT_EQ(bg2, 5);
    parts = image_parts(&t.get_part());
    // There is still one part, but its type, extension and bytes now follow the GIF. A type left
    // at image/png would no longer match the data.
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->get_content_type(), "image/gif");
    EXPECT_EQ(parts[0]->file_extension(), "gif");
    EXPECT_EQ(bytes_of(parts[0]), image_bytes("plain_a.gif"));
    EXPECT_EQ(ids_of(parts[0]), (std::set<int>{bg2}));
    EXPECT_EQ(images.get_backgroun_image_id(t.get_table_id()), bg2);
    EXPECT_EQ(images.get_table_image_by_id(bg), nullptr);

    clear_message();
    // A file that cannot be read, an empty name and a null pointer are all refused before the
    // present background is touched, as the check of bg2 below shows.
    EXPECT_EQ(t.set_background_picture(image_path("missing.png"), false), -1);
    EXPECT_EQ(last_message(), "Failed to load file: " + image_path("missing.png"));
    EXPECT_EQ(t.set_background_picture("", false), -1);
    EXPECT_EQ(t.set_background_picture(nullptr, 4, false), -1);
    EXPECT_EQ(images.get_backgroun_image_id(t.get_table_id()), bg2);

    kiv::worktable_t& other = *book.table(1);
    const int other_bg = other.set_background_picture(png.data(), size32(png), false);
    // The background before this had id 5, so the three failed attempts used no id.
    EXPECT_EQ(other_bg, 7);
    // Only this sheet's background goes; the other sheet keeps its own record and part.
    t.remove_background();
    EXPECT_TRUE(image_parts(&t.get_part()).empty());
    EXPECT_EQ(images.get_backgroun_image_id(t.get_table_id()), -1);
    EXPECT_EQ(images.get_backgroun_image_id(other.get_table_id()), other_bg);
    EXPECT_EQ(image_parts(&other.get_part()).size(), 1u);
}

TEST_F(WorktablePictures, PartsBehindThePictures) {
    // The part-level steps on their own.
    EXPECT_FALSE(t.get_pic_rect_to__({}, {}, {}));
    // Four bytes are passed below, which leaves out the zero that ends the literal. The array must
    // outlive the calls that borrow it.
    const char bytes[] = "\x89PNG";
    kiv::image_part_t* image = t.file_picture__(3, 3, kiv::img::image_bytes_t::borrowed(bytes, 4), nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->get_content_type(), "image/png");
    // Given an image part, the call adds picture 5 to it and returns that part, so the drawing
    // still has one child.
    EXPECT_EQ(t.file_picture__(5, 3, kiv::img::image_bytes_t::borrowed(bytes, 4), image), image);
    kiv::xml_part_t* drawing = drawing_of(t);
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(drawing->get_child_parts()->size(), 1u);
    // Picture 7 was never filed, so nothing is found and both others stay.
    EXPECT_FALSE(t.remove_picture_parts__(7));
    EXPECT_TRUE(t.remove_picture_parts__(3));  // the image part still shows 5
    EXPECT_EQ(drawing->get_child_parts()->size(), 1u);
    EXPECT_TRUE(t.remove_picture_parts__(5));  // the last: image and drawing go
    EXPECT_EQ(drawing_of(t), nullptr);

    kiv::xml_part_t* background = t.create_bg_image_part_if_not_exists__();
    EXPECT_EQ(background->get_type_id(), kiv::part_type::image);
    // A second call returns the part made by the first, which keeps a sheet to one background
    // part.
    EXPECT_EQ(t.create_bg_image_part_if_not_exists__(), background);
    // Picture 5 is already gone, and the background part now present does not count as a picture
    // of the drawing.
    EXPECT_FALSE(t.remove_picture_parts__(5));
}

}  // namespace
