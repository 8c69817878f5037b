/*
 * Drives table_image_manager through adding, querying and removing pictures that are anchored to
 * two cells, to one cell, at an absolute position or as a sheet's background. Adds return a
 * picture id, and that id leads to the picture, its anchor region and the image it shares with
 * others. Refusals are observed through a return of -1 and the last message, which the tests clear
 * beforehand where an old text could mislead. Pictures belong to sheets while the image store
 * spans all sheets, so removals are checked on both levels: the picture goes, and its image goes
 * with the last picture showing it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "features/features_util.h"
#include "mta/table/utils/drawing/image/table_image.h"

namespace {

using namespace kiv::mta::image;
using kiv::test::image_path;
using kiv::test::last_message;
using kiv::test::read_file;

// Each test gets its own manager, so ids start afresh and the tests can state exact values. The
// two pictures differ in size, 101 by 40 and 4 by 4, which the scaling checks rely on.
class Pictures : public ::testing::Test {
protected:
    table_image_manager manager;
    const std::string png = read_file(image_path("real.png"));    // 101 x 40
    const std::string gif = read_file(image_path("plain_a.gif"));  // 4 x 4

    // Anchors the picture from the given cell to the one diagonally below it, with no offsets. The
    // far corner is row + 1 and col + 1, so it is the first to leave the sheet at the lower or
    // right edge.
    image_id_t add_png(int sheet, int row, int col) {
        return manager.add_mem_image_with_two_cells(sheet, edit_as_enum::twoCell, png.data(),
                                                    static_cast<std::uint32_t>(png.size()), row, col, row + 1,
                                                    col + 1, 0, 0, 0, 0);
    }
};

TEST_F(Pictures, IdsGoUpByTwoAndAFailedAddUsesNone) {
    EXPECT_EQ(add_png(1, 1, 1), 3);
    kiv::add_msg("");
    // Rows count from 1, so row 0 is refused. The next successful add gets 5, which shows that
    // neither this failure nor the unreadable file used up an id.
    EXPECT_EQ(add_png(1, 0, 1), -1);
    EXPECT_EQ(last_message(), "Incorrect cell parameters for inserting image.");
    EXPECT_EQ(manager.add_image_with_two_cells(1, edit_as_enum::twoCell, image_path("three_bytes.bin"), 1, 1, 2, 2,
                                               0, 0, 0, 0),
              -1);
    EXPECT_EQ(last_message(), "Failed to load file: " + image_path("three_bytes.bin"));
    EXPECT_EQ(add_png(1, 4, 4), 5);
    EXPECT_EQ(manager.image_count(1), 2);
}

TEST_F(Pictures, FailedAddsChangeNeitherPicturesNorStore) {
    const std::string gif_path = image_path("plain_a.gif");
    kiv::add_msg("");
    // The region gives a height of 10 but a width of 0. One missing extent is refused even with a
    // valid scale, and the scale does not fill the gap.
    EXPECT_EQ(manager.add_image_with_one_cell(1, gif_path, one_cell_region_t{3, 3, 0, 0, 0, 10, 1.0}), -1);
    EXPECT_EQ(last_message(), "Incorrect image size or scaling factor.");
    // The file itself is a good picture, so an empty store shows that a refused region leaves no
    // image behind.
    EXPECT_EQ(manager.stored_image_count(), 0u);
    EXPECT_EQ(manager.image_count(1), 0);

    EXPECT_EQ(manager.add_absolute_memory_image(1, nullptr, 5, absolute_region_t{}), -1);
    EXPECT_EQ(last_message(), "The image cannot be empty.");
    EXPECT_EQ(manager.add_absolute_image(1, "", absolute_region_t{}), -1);
    EXPECT_EQ(last_message(), "The image file name cannot be empty.");
    // Eight bytes of no known format. image_t keeps such bytes in memory, but the manager must not
    // make a picture of them.
    EXPECT_EQ(manager.add_absolute_memory_image(1, "abcdefgh", 8, absolute_region_t{}), -1);
    EXPECT_EQ(last_message(), "Failed to load memory image.");
    EXPECT_EQ(manager.stored_image_count(), 0u);
    // The first id is still 3 after all the refusals above.
    EXPECT_EQ(add_png(1, 1, 1), 3);
}

TEST_F(Pictures, OneImageIsStoredForEqualFiles) {
    const image_id_t a = add_png(1, 1, 1);
    // The same bytes arrive from a buffer on sheet 1 and from a file on sheet 2, so sharing
    // depends neither on the source nor on the sheet.
    const image_id_t b = manager.add_image_with_one_cell(2, image_path("real.png"), one_cell_region_t{2, 2});
    ASSERT_GT(b, 0);
    EXPECT_EQ(manager.stored_image_count(), 1u);
    EXPECT_EQ(manager.get_table_image_by_id(a)->image(), manager.get_table_image_by_id(b)->image());
}

TEST_F(Pictures, TwoCellAnchorIsPutInOrder) {
    // The corners are given in reverse, from row 5, column 4 to row 2, column 1. Swapping them has
    // to take the offsets along: row offset 11 belongs to row 5 and so ends up as the offset of
    // the lower corner, and 13 stays with row 2.
    const image_id_t id = manager.add_mem_image_with_two_cells(1, edit_as_enum::oneCell, png.data(),
                                                               static_cast<std::uint32_t>(png.size()), 5, 4, 2, 1,
                                                               11, 12, 13, 14);
    const auto& r = manager.get_table_image_by_id(id)->two_cell();
    EXPECT_EQ(r.from_row, 2);
    EXPECT_EQ(r.from_col, 1);
    EXPECT_EQ(r.to_row, 5);
    EXPECT_EQ(r.to_col, 4);
    EXPECT_EQ(r.from_row_offset, 13);
    EXPECT_EQ(r.to_row_offset, 11);
    EXPECT_EQ(r.from_col_offset, 14);
    EXPECT_EQ(r.to_col_offset, 12);
    EXPECT_EQ(manager.get_table_image_by_id(id)->edit_as(), edit_as_enum::oneCell);
    EXPECT_EQ(manager.get_anchor_type(id), image_anchor_type_enum::two_cells);
}

TEST_F(Pictures, TwoCellAnchorMustLieInTheSheet) {
    EXPECT_EQ(add_png(1, 1048576, 1), -1);  // its to row is 1048577
    // The far corner becomes row 1048576, column 16384, the last cell that is accepted. One row
    // further is refused above.
    EXPECT_GT(add_png(1, 1048575, 16383), 0);
    EXPECT_EQ(add_png(1, 1, 0), -1);
}

TEST_F(Pictures, ExtentsComeFromTheScale) {
    const image_id_t one = manager.add_mem_image_with_one_cell(1, png.data(), png.size(),
                                                               one_cell_region_t{2, 3, 0, 0, 0, 0, 0.5});
    ASSERT_GT(one, 0);
    const auto& r = manager.get_table_image_by_id(one)->one_cell();
    // 101 x 0.5 is 50.5 and the fraction is dropped, while the height of 40 x 0.5 is exactly 20.
    EXPECT_EQ(r.width, 50);
    EXPECT_EQ(r.height, 20);
    // A given extent is kept and the scale not used.
    const image_id_t sized = manager.add_mem_image_with_one_cell(1, png.data(), png.size(),
                                                                 one_cell_region_t{2, 3, 0, 0, 7, 9, 0.0});
    // The region gives 7 by 9 with a scale of 0, which would be refused if it were needed.
    EXPECT_EQ(manager.get_table_image_by_id(sized)->one_cell().width, 7);

    kiv::add_msg("");
    // With no extent given the scale has to supply one, and a scale of 0 cannot.
    EXPECT_EQ(manager.add_absolute_memory_image(1, png.data(), png.size(), absolute_region_t{0, 0, 0, 0, 0.0}), -1);
    EXPECT_EQ(last_message(), "Incorrect image dimensions or scaling factor.");
    // A position left of the origin is refused although extent and scale are valid.
    EXPECT_EQ(manager.add_absolute_memory_image(1, png.data(), png.size(), absolute_region_t{-1, 0, 5, 5, 1.0}), -1);
    // Scale 2 turns 101 by 40 into 202 by 80, so enlarging works as well as shrinking.
    const image_id_t abs = manager.add_absolute_memory_image(1, png.data(), png.size(),
                                                             absolute_region_t{30, 40, 0, 0, 2.0});
    EXPECT_EQ(manager.get_table_image_by_id(abs)->absolute().width, 202);
    EXPECT_EQ(manager.get_table_image_by_id(abs)->absolute().height, 80);
}

// Every picture the manager takes can be written in a drawing and read back:
// offsets within the drawing's coordinate range, extents within int pixels.
TEST_F(Pictures, AnchorsOutsideTheDrawingRangeAreRefused) {
    const int int_max = std::numeric_limits<int>::max();
    // Varies one offset of the upper corner and one of the lower corner, so both corners are held
    // to the range. The cells are fixed to valid ones, which leaves the offsets as the sole ground
    // for refusal.
    const auto two_cells = [&](std::int64_t from_row_offset, std::int64_t to_col_offset) {
        return manager.add_mem_image_with_two_cells(1, edit_as_enum::twoCell, png.data(),
                                                    static_cast<std::uint32_t>(png.size()), 1, 1, 2, 2,
                                                    from_row_offset, 0, 0, to_col_offset);
    };
    // Leaves width and height at 0, so the extent has to come from the image size times the scale.
    const auto one_cell = [&](const std::string& bytes, std::int64_t col_offset, double scale) {
        return manager.add_mem_image_with_one_cell(1, bytes.data(), bytes.size(),
                                                   one_cell_region_t{1, 1, col_offset, 0, 0, 0, scale});
    };
    const auto absolute = [&](absolute_region_t region) {
        return manager.add_absolute_memory_image(1, png.data(), png.size(), region);
    };
    struct case_t {
        const char* what;
        // Holds the add back until the loop runs it, so that the message can be cleared and the
        // pictures counted first.
        std::function<image_id_t()> add;
        const char* refusal;  // null when accepted
    };
    // The three anchor kinds have refusal texts of their own, so matching the text also shows
    // which check turned the picture down.
    const char* cells = "Incorrect cell parameters for inserting image.";
    const char* size = "Incorrect image size or scaling factor.";
    const char* dimensions = "Incorrect image dimensions or scaling factor.";
    // The scale limits follow from the image sizes. 4 x 1e6 is 4000000 and fits an int. 101 x 22e6
    // is 2222000000, above the int maximum of 2147483647, although the height of 40 x 22e6 =
    // 880000000 would fit, so one extent out of range is enough. An infinite scale and 1e300 must
    // be caught before the conversion to int, which is undefined for values that do not fit.
    const case_t cases[] = {
        {"largest offsets", [&] { return two_cells(max_coordinate, min_coordinate); }, nullptr},
        {"offset past the largest", [&] { return two_cells(max_coordinate + 1, 0); }, cells},
        {"offset below the least", [&] { return two_cells(0, min_coordinate - 1); }, cells},
        {"largest one-cell offset", [&] { return one_cell(png, max_coordinate, 1.0); }, nullptr},
        {"one-cell offset past it", [&] { return one_cell(png, max_coordinate + 1, 1.0); }, size},
        {"scale 1e6 of a 4 pixel image", [&] { return one_cell(gif, 0, 1e6); }, nullptr},
        {"scale past int pixels", [&] { return one_cell(png, 0, 1e300); }, size},
        {"infinite scale", [&] { return one_cell(gif, 0, HUGE_VAL); }, size},
        {"largest position and extent", [&] { return absolute({int_max, int_max, int_max, int_max, 1.0}); }, nullptr},
        {"absolute scale past int pixels", [&] { return absolute({0, 0, 0, 0, 1e300}); }, dimensions},
        {"absolute scale of 22 million", [&] { return absolute({0, 0, 0, 0, 22e6}); }, dimensions},
    };
    for (const case_t& c : cases) {
        kiv::add_msg("");
        // Counted anew for each case, because the accepted ones add to the same manager and the
        // number keeps growing.
        const int before = manager.image_count(1);
        const image_id_t id = c.add();
        if (c.refusal) {
            EXPECT_EQ(id, -1) << c.what;
            EXPECT_EQ(last_message(), c.refusal) << c.what;
            EXPECT_EQ(manager.image_count(1), before) << c.what;
        } else {
            EXPECT_GT(id, 0) << c.what << ": " << last_message();
        }
    }
    const image_id_t scaled = one_cell(gif, 0, 1e6);
    // 4 x 1e6, stored without rounding, so the accepted scale is also applied correctly.
    EXPECT_EQ(manager.get_table_image_by_id(scaled)->one_cell().width, 4000000);
}

TEST_F(Pictures, OneBackgroundPerSheet) {
    const image_id_t a1 = manager.set_background_picture(1, png.data(), static_cast<std::uint32_t>(png.size()));
    const image_id_t b1 = manager.set_background_picture(2, image_path("real.png"));
    // The second background on sheet 1 replaces the first: a1 can no longer be found and the sheet
    // counts one picture. Sheet 2 keeps its own.
    const image_id_t a2 = manager.set_background_picture(1, gif.data(), static_cast<std::uint32_t>(gif.size()));
    EXPECT_EQ(manager.get_backgroun_image_id(1), a2);
    EXPECT_EQ(manager.get_backgroun_image_id(2), b1);
    EXPECT_EQ(manager.get_table_image_by_id(a1), nullptr);
    EXPECT_EQ(manager.image_count(1), 1);
    // A refused background returns -1 as other adds do, and the count of 2 below shows that the
    // one already set was not dropped for it.
    EXPECT_EQ(manager.set_background_picture(1, ""), -1);
    EXPECT_EQ(manager.set_background_picture(1, nullptr, 4), -1);
    EXPECT_EQ(manager.get_backgroun_image_id(3), -1);
    // The background counts among the sheet's pictures and is anchored at 0, 0.
    add_png(1, 7, 3);
    EXPECT_EQ(manager.image_count(1), 2);
    // Two pictures have the indexes 0 and 1, so 2 is just past the end. A negative index is
    // answered with -1 as well.
    EXPECT_EQ(manager.get_image_id(1, 2), -1);
    EXPECT_EQ(manager.get_image_id(1, -1), -1);
    // Row 0, column 0 is where a background is anchored, and ordinary cell anchors start at 1, so
    // this call removes the background and leaves the picture at 7, 3.
    manager.remove_image(1, 0, 0);
    EXPECT_EQ(manager.get_backgroun_image_id(1), -1);
    EXPECT_EQ(manager.image_count(1), 1);
}

TEST_F(Pictures, QueriesById) {
    const image_id_t cell = add_png(1, 7, 3);
    const image_id_t abs = manager.add_absolute_memory_image(1, png.data(), png.size(),
                                                             absolute_region_t{30, 40, 0, 0, 1.0});
    EXPECT_EQ(manager.get_anchor_cell(cell), (kiv::coord_t{0, 7, 3}));
    kiv::add_msg("");
    // The zero coordinate stands for no cell, and the message tells the caller why. Asking a known
    // picture for the wrong kind of anchor does not throw.
    EXPECT_EQ(manager.get_anchor_cell(abs), (kiv::coord_t{0, 0, 0}));
    EXPECT_EQ(last_message(), "This image is not anchored with cells.");
    // The region is given as x 30, y 40, but the coordinate has the row place first, so y comes
    // out before x.
    EXPECT_EQ(manager.get_absolute_coord(abs), (kiv::coord_t{0, 40, 30}));
    EXPECT_EQ(manager.get_absolute_coord(cell), (kiv::coord_t{0, 0, 0}));
    EXPECT_EQ(last_message(), "This image is not absolutely anchored.");
    EXPECT_EQ(manager.get_anchor_type(abs), image_anchor_type_enum::absolute);
    // An unknown id throws from these three queries, whereas get_table_image_by_id answers with
    // null. Each query runs in its own try block, so one that throws does not hide the others.
    for (auto query : {0, 1, 2}) {
        try {
            if (query == 0) manager.get_anchor_type(99);
            if (query == 1) manager.get_anchor_cell(99);
            if (query == 2) manager.get_absolute_coord(99);
            // Reached only when the query returned normally.
            ADD_FAILURE() << "query " << query << " did not throw";
        } catch (const kiv::mta_error& e) {
            EXPECT_STREQ(e.what(), "No such image id.");
        }
    }
}

TEST_F(Pictures, IndexesFollowTheIdOrderOfEachSheet) {
    const image_id_t a = add_png(1, 1, 1);
    // Its id falls between the two on sheet 1, so the index lookups below show that pictures of
    // other sheets are skipped in the count.
    const image_id_t other = add_png(2, 1, 1);
    const image_id_t b = add_png(1, 2, 2);
    EXPECT_EQ(manager.get_image_id(1, 0), a);
    EXPECT_EQ(manager.get_image_id(1, 1), b);
    image_id_t id = 0;
    EXPECT_NE(manager.get_table_image_by_index(2, 0, &id), nullptr);
    EXPECT_EQ(id, other);
    // The id argument may be null when the caller wants the picture alone. Index 1 is past the end
    // on this sheet.
    EXPECT_EQ(manager.get_table_image_by_index(2, 1, nullptr), nullptr);
    manager.delete_table_image_by_index(1, 0);
    // After the deletion the next picture moves down to index 0, so indexes held by a caller are
    // not stable while ids are.
    EXPECT_EQ(manager.get_image_id(1, 0), b);
    // An index past the end removes nothing.
    manager.delete_table_image_by_index(1, 5);
    EXPECT_EQ(manager.image_count(1), 1);
    int walked = 0;
    for (const auto& [pid, picture] : manager) walked += picture.table_id();
    // One picture is left on each sheet, so their table ids add up to 1 + 2 = 3.
    EXPECT_EQ(walked, 3);
}

TEST_F(Pictures, RemovalsByCellPositionAndId) {
    const image_id_t cell = add_png(1, 4, 2);
    const image_id_t one = manager.add_mem_image_with_one_cell(1, png.data(), png.size(), one_cell_region_t{4, 2});
    const image_id_t abs = manager.add_absolute_memory_image(1, png.data(), png.size(), absolute_region_t{9, 8, 0, 0, 1.0});
    const image_id_t elsewhere = add_png(2, 4, 2);
    // Removes both cell-anchored pictures that start at this cell, the two-cell and the one-cell
    // one. The absolute picture and the one at the same cell of sheet 2 stay.
    manager.remove_image(1, 4, 2);
    EXPECT_EQ(manager.get_table_image_by_id(cell), nullptr);
    EXPECT_EQ(manager.get_table_image_by_id(one), nullptr);
    EXPECT_NE(manager.get_table_image_by_id(abs), nullptr);
    manager.remove_absolute_image(1, 8, 9);  // x and y the wrong way round
    EXPECT_NE(manager.get_table_image_by_id(abs), nullptr);
    manager.remove_absolute_image(1, 9, 8);
    EXPECT_EQ(manager.get_table_image_by_id(abs), nullptr);
    kiv::add_msg("");
    manager.delete_table_image_by_id(abs);
    // Deleting by an unknown id leaves a message and does not throw, unlike the queries by id.
    EXPECT_EQ(last_message(), "No such image id.");
    EXPECT_NE(manager.get_table_image_by_id(elsewhere), nullptr);
}

// Images no picture shows leave the store, so saved files carry no orphan media.
TEST_F(Pictures, ImagesLeaveTheStoreWithTheirLastPicture) {
    const image_id_t a = add_png(1, 1, 1);
    const image_id_t b = add_png(1, 5, 5);
    const image_id_t g = manager.add_mem_image_with_one_cell(1, gif.data(), gif.size(), one_cell_region_t{9, 9});
    EXPECT_EQ(manager.stored_image_count(), 2u);
    // A raw pointer, taken because the manager files an image's path under its address. It owns
    // nothing and does not keep the image in the store.
    const kiv::img::image_t* shown = manager.get_table_image_by_id(a)->image().get();
    manager.set_image_path(shown, "/pictures/real.png");
    manager.delete_table_image_by_id(a);
    // Still the PNG and the GIF: the second picture shows the same PNG, so neither the image nor
    // its path may go yet.
    EXPECT_EQ(manager.stored_image_count(), 2u);
    EXPECT_EQ(manager.get_image_path(shown), "/pictures/real.png");
    manager.delete_table_image_by_id(b);
    EXPECT_EQ(manager.stored_image_count(), 1u);
    // The image left with its last picture, and its path entry went too. From here on the pointer
    // is a lookup key and must not be dereferenced.
    EXPECT_EQ(manager.get_image_path(shown), "");
    // Clears all pictures of the sheet at once, and the GIF leaves the store by this route as it
    // would by single deletion.
    manager.remove_table_image(1);
    EXPECT_EQ(manager.get_table_image_by_id(g), nullptr);
    EXPECT_EQ(manager.stored_image_count(), 0u);
    // Shown again, from memory and from its file, the image is stored once.
    const image_id_t again = add_png(2, 1, 1);
    const image_id_t from_file = manager.add_image_with_one_cell(2, image_path("real.png"), one_cell_region_t{3, 3});
    ASSERT_GT(from_file, 0);
    EXPECT_EQ(manager.stored_image_count(), 1u);
    EXPECT_EQ(manager.get_table_image_by_id(again)->image(), manager.get_table_image_by_id(from_file)->image());
}

// find_older_alike hands out the pictures of a picture's sheet that show its
// image and came before it, the newest first, whatever was removed from
// among them (the oldest, the newest, one between) and whatever other
// sheets and images show.
TEST_F(Pictures, OlderPicturesOfAnImageOnTheSameSheet) {
    // Collects what find_older_alike offers. The callback declines each candidate, so the search
    // runs to its end and has to return -1.
    const auto older = [this](image_id_t id) {
        std::vector<image_id_t> ids;
        const image_id_t none = manager.find_older_alike(*manager.get_table_image_by_id(id), [&ids](image_id_t other) {
            ids.push_back(other);
            return false;
        });
        EXPECT_EQ(none, -1);
        return ids;
    };
    const image_id_t a = add_png(1, 1, 1);
    const image_id_t elsewhere = add_png(2, 1, 1);
    const image_id_t b = add_png(1, 2, 2);
    const image_id_t g = manager.add_mem_image_with_one_cell(1, gif.data(), gif.size(), one_cell_region_t{9, 9});
    // A background counts like any other picture showing the image, so it has its place in the
    // order between b and c.
    const image_id_t bg = manager.set_background_picture(1, png.data(), static_cast<std::uint32_t>(png.size()));
    const image_id_t c = add_png(1, 3, 3);
    const image_id_t d = add_png(1, 4, 4);
    const image_id_t elsewhere_too = add_png(2, 2, 2);
    // Newest first, starting with the one just before d. The two pictures on sheet 2 and the GIF
    // are missing, the first for their sheet and the other for its image.
    EXPECT_EQ(older(d), (std::vector<image_id_t>{c, bg, b, a}));
    EXPECT_EQ(older(b), (std::vector<image_id_t>{a}));
    EXPECT_TRUE(older(a).empty());
    EXPECT_EQ(older(elsewhere_too), (std::vector<image_id_t>{elsewhere}));
    EXPECT_TRUE(older(g).empty());
    // The first one taken is the answer.
    EXPECT_EQ(manager.find_older_alike(*manager.get_table_image_by_id(d), [b](image_id_t id) { return id <= b; }),
              b);

    // Takes out c from the middle, then a as the oldest and d as the newest, and from sheet 2 its
    // oldest. The order that remains must still lead from a new picture back through bg to b.
    manager.delete_table_image_by_id(c);
    manager.delete_table_image_by_id(a);
    manager.delete_table_image_by_id(d);
    manager.delete_table_image_by_id(elsewhere);
    const image_id_t e = add_png(1, 5, 5);
    EXPECT_EQ(older(e), (std::vector<image_id_t>{bg, b}));
    const image_id_t f = add_png(2, 3, 3);
    EXPECT_EQ(older(f), (std::vector<image_id_t>{elsewhere_too}));
    // The sheet that showed the image first shows it no more; it shows it again.
    manager.remove_table_image(1);
    // Sheet 1 has lost its pictures while sheet 2 kept the image in the store, so h starts a new
    // order on its sheet and finds none older.
    const image_id_t h = add_png(1, 6, 6);
    EXPECT_TRUE(older(h).empty());
    EXPECT_EQ(older(f), (std::vector<image_id_t>{elsewhere_too}));
    manager.remove_table_image(2);
    EXPECT_TRUE(older(h).empty());
    // h still shows the PNG, which keeps that one image stored after both sheets were cleared in
    // turn.
    EXPECT_EQ(manager.stored_image_count(), 1u);
}

TEST(PicturesOfRegisteredSheets, UnregisteringASheetRemovesItsPictures) {
    const std::string png = read_file(image_path("real.png"));
    // Held by pointer so that one table can be destroyed in the middle of the test while the other
    // lives on.
    auto a = std::make_unique<kiv::mta::Table>(kiv::test::make_sheet());
    auto b = std::make_unique<kiv::mta::Table>(kiv::test::make_sheet());
    a->Register(1, 4100);
    b->Register(1, 4100);
    // The reference is used again after table a is gone, which relies on the manager outliving
    // that table while b is still registered.
    auto& shared = a->get_image_manager();
    ASSERT_EQ(&shared, &b->get_image_manager());
    // Pictures are filed under the table's own id, which is what lets one manager serve both
    // tables and tell their pictures apart.
    const image_id_t in_a = shared.add_mem_image_with_one_cell(a->get_table_id(), png.data(), png.size(),
                                                               one_cell_region_t{1, 1});
    const image_id_t in_b = shared.add_mem_image_with_one_cell(b->get_table_id(), png.data(), png.size(),
                                                               one_cell_region_t{1, 1});
    // Destroying the table is the step under test: its pictures have to leave the shared manager
    // without an explicit removal call.
    a.reset();
    EXPECT_EQ(shared.get_table_image_by_id(in_a), nullptr);
    EXPECT_NE(shared.get_table_image_by_id(in_b), nullptr);
    EXPECT_EQ(shared.get_image_id(b->get_table_id(), 0), in_b);
    // Both pictures showed one image, and b's picture still does, so it stays in the store.
    EXPECT_EQ(shared.stored_image_count(), 1u);
}

}  // namespace
