// Comments, hyperlinks and pictures follow their cells when the table
// inserts or deletes rows and columns.
#include <gtest/gtest.h>

#include <string>

#include "features/features_util.h"

namespace {

using kiv::max_cols;
using kiv::max_rows;
using kiv::mta::Table;
using kiv::test::range;
using namespace kiv::mta::image;

// Edits go through the Table, which has to pass each one on to its comments, hyperlinks and
// pictures. The three references are bound to managers owned by table, so they must be declared
// after it.
class FeatureEdits : public ::testing::Test {
protected:
    Table table = kiv::test::make_sheet();
    kiv::mta::utils::cell_comment& comments = table.get_comments();
    kiv::mta::table_hyperlink_manager& links = table.get_hyperlink_manager();
    table_image_manager& pictures = table.get_image_manager();
    const std::string png = kiv::test::read_file(kiv::test::image_path("real.png"));

    // The last four arguments are offsets inside the anchor cells. The tests read the 100 back as
    // from_row_offset and the 300 as to_row_offset, so changing them here breaks those checks.
    image_id_t two_cell(edit_as_enum mode, int r1, int c1, int r2, int c2) {
        return pictures.add_mem_image_with_two_cells(table.get_table_id(), mode, png.data(),
                                                     static_cast<std::uint32_t>(png.size()), r1, c1, r2, c2, 100,
                                                     200, 300, 400);
    }
    // Looks the picture up again on each call, so the result reflects the latest edit. The id must
    // belong to a picture in this manager, because the lookup result is dereferenced at once.
    const two_cell_region_t& region(image_id_t id) { return pictures.get_table_image_by_id(id)->two_cell(); }
    std::string rows_of(image_id_t id) {
        return std::to_string(region(id).from_row) + ".." + std::to_string(region(id).to_row);
    }
};

TEST_F(FeatureEdits, CommentsMoveWithTheirRows) {
    comments.add(5, 3, "C5", "Ann");
    comments.add(1, 3, "C1", "Ann");
    comments.add(9, 3, "C9", "Ann");
    // Insert calls take the first and last line of the band, then the position and a count; delete
    // calls take the band, then the first and last line to delete. Here two rows open at row 3, so
    // 5 becomes 7, 9 becomes 11 and row 1 stays.
    ASSERT_TRUE(table.insert_row(1, max_cols, 3, 2));
    EXPECT_EQ(comments.get_text(7, 3), "C5");
    EXPECT_EQ(comments.get_text(1, 3), "C1");
    EXPECT_EQ(comments.get_text(11, 3), "C9");
    EXPECT_EQ(comments.richtext(5, 3), nullptr);
    // A comment whose cell is deleted goes with it.
    ASSERT_TRUE(table.delete_row(1, max_cols, 7, 7));
    EXPECT_EQ(comments.size(), 2u);
    // Row 7 was deleted, so the comment in row 11 moves up by one.
    EXPECT_EQ(comments.get_text(10, 3), "C9");
    EXPECT_EQ(comments.get_author(10, 3), "Ann");
}

TEST_F(FeatureEdits, CommentsMoveWithTheirColumns) {
    comments.add(2, 5, "E2", nullptr);
    comments.add(2, 2, "B2", nullptr);
    // Columns 2 and 3 go, taking B2 with them, and E2 moves from column 5 to 3. The insertion at
    // column 1 further down then pushes it to 4.
    ASSERT_TRUE(table.delete_col(1, max_rows, 2, 3));
    EXPECT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments.get_text(2, 3), "E2");
    ASSERT_TRUE(table.insert_col(1, max_rows, 1, 1));
    EXPECT_EQ(comments.get_text(2, 4), "E2");
}

TEST_F(FeatureEdits, OnlyCommentsInTheEditsBandMove) {
    comments.add(5, 2, "B5", nullptr);
    comments.add(5, 3, "C5", nullptr);
    // The band is columns 1 to 2, so B5 moves while C5, in the same row, stays.
    ASSERT_TRUE(table.insert_row(1, 2, 3, 2));
    EXPECT_EQ(comments.get_text(7, 2), "B5");
    EXPECT_EQ(comments.get_text(5, 3), "C5");
}

TEST_F(FeatureEdits, HyperlinksMoveGrowAndAreCut) {
    ASSERT_TRUE(links.add(range(5, 1, 6, 2), "https://moves.test/"));
    ASSERT_TRUE(links.add(range(1, 4, 10, 4), "https://cut.test/"));
    ASSERT_TRUE(links.add(range(3, 6, 4, 6), "https://goes.test/"));
    // The three links lie differently to row 3: the first is wholly below it, the second spans it,
    // and the third starts exactly on it. A link that starts at the insertion point moves as a
    // whole and does not grow.
    ASSERT_TRUE(table.insert_row(1, max_cols, 3, 2));
    EXPECT_EQ(links.get_range(0), range(7, 1, 8, 2));
    EXPECT_EQ(links.get_range(1), range(1, 4, 12, 4));  // inserted inside: grows
    EXPECT_EQ(links.get_range(2), range(5, 6, 6, 6));
    // The cells keep the hyperlink look where they went.
    const auto font = table.get_cell_style(7, 1).get_font();
    EXPECT_EQ(font.color.theme, 10);
    EXPECT_EQ(font.underline, 1);

    // Rows 5 and 6 are all that the third link covers by now. It was the last record, so the other
    // two keep their indexes.
    ASSERT_TRUE(table.delete_row(1, max_cols, 5, 6));
    ASSERT_EQ(links.size(), 2u);  // every row of the third deleted
    EXPECT_EQ(links.get_range(0), range(5, 1, 6, 2));
    EXPECT_EQ(links.get_range(1), range(1, 4, 10, 4));
    // The deletion reaches past the end of the second link, which covers rows 1 to 10, so only
    // rows 1 to 7 are left. The first link, in rows 5 to 6, is above it.
    ASSERT_TRUE(table.delete_row(1, max_cols, 8, 20));
    EXPECT_EQ(links.get_range(1), range(1, 4, 7, 4));
    // The first link covers rows 5 to 6 and keeps only row 6, which becomes row 1. The second
    // covers rows 1 to 7 and keeps rows 6 and 7, which become 1 and 2.
    ASSERT_TRUE(table.delete_row(1, max_cols, 1, 5));
    EXPECT_EQ(links.get_range(0), range(1, 1, 1, 2));  // its first row deleted
    EXPECT_EQ(links.get_range(1), range(1, 4, 2, 4));
}

TEST_F(FeatureEdits, HyperlinksFollowColumnsWithinTheBand) {
    ASSERT_TRUE(links.add(range(1, 3, 1, 4), "A1"));
    ASSERT_TRUE(links.add(range(1, 1, 2, 2), "A1"));
    // The first link moves from columns 3 to 4 to columns 2 to 3. The second loses the first of
    // its two columns and keeps the other, which becomes column 1.
    ASSERT_TRUE(table.delete_col(1, max_rows, 1, 1));
    EXPECT_EQ(links.get_range(0), range(1, 2, 1, 3));
    EXPECT_EQ(links.get_range(1), range(1, 1, 2, 1));
    // A column edit over row 1 alone leaves the link over rows 1 and 2.
    ASSERT_TRUE(table.insert_col(1, 1, 1, 3));
    // Three columns were inserted in row 1 only. The first link lies wholly in that row and moves
    // from 2 to 5; the second also covers row 2, so the band does not hold it.
    EXPECT_EQ(links.get_range(0), range(1, 5, 1, 6));
    EXPECT_EQ(links.get_range(1), range(1, 1, 2, 1));
}

TEST_F(FeatureEdits, TwoCellPicturesFollowTheirEditAs) {
    const image_id_t resizing = two_cell(edit_as_enum::twoCell, 5, 2, 8, 4);
    const image_id_t moving = two_cell(edit_as_enum::oneCell, 5, 2, 8, 4);
    const image_id_t fixed = two_cell(edit_as_enum::absolute, 5, 2, 8, 4);
    // The insertion at row 6 falls between the top and bottom edges. Only the twoCell picture
    // stretches, its end going from 8 to 10; the oneCell picture looks at its top row alone, and
    // that is above the insertion.
    ASSERT_TRUE(table.insert_row(1, max_cols, 6, 2));
    EXPECT_EQ(rows_of(resizing), "5..10");
    EXPECT_EQ(rows_of(moving), "5..8");
    EXPECT_EQ(rows_of(fixed), "5..8");
    // Row 2 is above the pictures, so both twoCell and oneCell move down by one and keep their
    // height.
    ASSERT_TRUE(table.insert_row(1, max_cols, 2, 1));
    EXPECT_EQ(rows_of(resizing), "6..11");
    EXPECT_EQ(rows_of(moving), "6..9");
    EXPECT_EQ(rows_of(fixed), "5..8");
    EXPECT_EQ(region(moving).from_row_offset, 100);

    // Deleting rows 5 to 7: the top lands on row 5 at offset 0.
    ASSERT_TRUE(table.delete_row(1, max_cols, 5, 7));
    // Before the deletion this picture spans rows 6 to 11. Its top row is deleted, so the top goes
    // to row 5 with offset 0, while the bottom row survives, becomes 11 - 3 = 8 and keeps its
    // offset.
    EXPECT_EQ(rows_of(resizing), "5..8");
    EXPECT_EQ(region(resizing).from_row_offset, 0);
    EXPECT_EQ(region(resizing).to_row_offset, 300);
    // This one spans rows 6 to 9. Its top also lands on row 5, but the end follows at the same
    // distance of three rows, giving 8, where following its own edge would give 6.
    EXPECT_EQ(rows_of(moving), "5..8");
    EXPECT_EQ(rows_of(fixed), "5..8");

    ASSERT_TRUE(table.delete_col(1, max_rows, 1, 1));
    EXPECT_EQ(region(resizing).from_col, 1);
    EXPECT_EQ(region(resizing).to_col, 3);
    EXPECT_EQ(region(fixed).from_col, 2);
    // Both pictures span columns 1 to 3 now. Two columns open at column 2, which is inside: the
    // twoCell end goes to 5, while the oneCell picture starts before that column and stays as it
    // is.
    ASSERT_TRUE(table.insert_col(1, max_rows, 2, 2));
    EXPECT_EQ(region(resizing).to_col, 5);
    EXPECT_EQ(region(moving).from_col, 1);
    EXPECT_EQ(region(moving).to_col, 3);
}

TEST_F(FeatureEdits, OneCellPicturesMoveAndAbsoluteOnesStay) {
    // The region gives row 5, column 2 and then the offsets; the 10 is read back below as
    // col_offset.
    const image_id_t one = pictures.add_mem_image_with_one_cell(table.get_table_id(), png.data(), png.size(),
                                                                one_cell_region_t{5, 2, 10, 20});
    const image_id_t at = pictures.add_absolute_memory_image(table.get_table_id(), png.data(), png.size(),
                                                             absolute_region_t{30, 40, 0, 0, 1.0});
    ASSERT_TRUE(table.insert_row(1, max_cols, 3, 2));
    EXPECT_EQ(pictures.get_anchor_cell(one), (kiv::coord_t{0, 7, 2}));
    ASSERT_TRUE(table.delete_row(1, max_cols, 6, 8));
    // The anchor was in row 7, one of the deleted rows 6 to 8, so it goes to row 6 and its row
    // offset becomes 0. The column offset stays because no column was touched.
    EXPECT_EQ(pictures.get_anchor_cell(one), (kiv::coord_t{0, 6, 2}));
    EXPECT_EQ(pictures.get_table_image_by_id(one)->one_cell().row_offset, 0);
    EXPECT_EQ(pictures.get_table_image_by_id(one)->one_cell().col_offset, 10);
    EXPECT_EQ(pictures.get_table_image_by_id(one)->one_cell().width, 101);
    ASSERT_TRUE(table.insert_col(1, max_rows, 1, 4));
    EXPECT_EQ(pictures.get_anchor_cell(one), (kiv::coord_t{0, 6, 6}));
    // The region's first two numbers come back swapped, 40 as the row and 30 as the column, and
    // none of the edits above has changed them.
    EXPECT_EQ(pictures.get_absolute_coord(at), (kiv::coord_t{0, 40, 30}));
}

TEST_F(FeatureEdits, PicturesOfOtherSheetsAndOutsideTheBandStay) {
    const image_id_t here = two_cell(edit_as_enum::twoCell, 5, 2, 8, 4);
    // Same manager and same cells, but another table id. The id alone must keep this picture out
    // of this table's edits.
    const image_id_t other = pictures.add_mem_image_with_two_cells(table.get_table_id() + 7, edit_as_enum::twoCell,
                                                                   png.data(), static_cast<std::uint32_t>(png.size()),
                                                                   5, 2, 8, 4, 0, 0, 0, 0);
    ASSERT_TRUE(table.insert_row(1, 3, 2, 2));  // columns 1 to 3 do not hold columns 2 to 4
    EXPECT_EQ(rows_of(here), "5..8");
    // Columns 2 to 4 hold the whole picture, so it moves down by two rows.
    ASSERT_TRUE(table.insert_row(2, 4, 2, 2));
    EXPECT_EQ(rows_of(here), "7..10");
    EXPECT_EQ(rows_of(other), "5..8");
}

// A picture over cells ends on the border after its last line (end marker
// on the next line, offset 0): an edit at that border leaves it, one before
// it moves or sizes it, and a band holds it when it holds its lines.
TEST(PictureBorders, EditsAtBeforeAndAfterEachBorderMoveWhatThePictureCovers) {
    using edit_t = bool (*)(Table&);
    // The edits are lambdas without captures, which is what lets them convert to the plain
    // function pointer edit_t.
    struct case_t {
        const char* what;
        edit_t edit;
        // The end marker at row 14 with offset 0 means that row 13 is the last one covered.
        // Inserting at 13 therefore stretches the picture to 12..15, while inserting at 14 leaves
        // it. Deleting row 13 shrinks it to 12..13.
        const char* resizing;  // rows..rows, cols..cols of the anchor (end markers as written)
        // A oneCell picture keeps its size, so its end is expected at the same distance from its
        // start in every case. For bands, columns 2 to 3 are enough to hold the picture although
        // the end marker names column 4; a band of column 2 alone, or of columns 3 to 4, misses a
        // covered column and moves nothing.
        const char* moving;
    };
    // The picture covers B12:C13: from B12 to D14, offsets 0.
    const case_t cases[] = {
        {"row at the bottom border", [](Table& t) { return t.insert_row(1, max_cols, 14, 1); }, "12..14 2..4",
         "12..14 2..4"},
        {"row inside", [](Table& t) { return t.insert_row(1, max_cols, 13, 1); }, "12..15 2..4", "12..14 2..4"},
        {"row at the top", [](Table& t) { return t.insert_row(1, max_cols, 12, 2); }, "14..16 2..4", "14..16 2..4"},
        {"row after", [](Table& t) { return t.insert_row(1, max_cols, 15, 1); }, "12..14 2..4", "12..14 2..4"},
        {"column at the right border", [](Table& t) { return t.insert_col(1, max_rows, 4, 1); }, "12..14 2..4",
         "12..14 2..4"},
        {"column inside", [](Table& t) { return t.insert_col(1, max_rows, 3, 1); }, "12..14 2..5", "12..14 2..4"},
        {"column before", [](Table& t) { return t.insert_col(1, max_rows, 1, 1); }, "12..14 3..5", "12..14 3..5"},
        {"deleted border row", [](Table& t) { return t.delete_row(1, max_cols, 14, 15); }, "12..14 2..4",
         "12..14 2..4"},
        {"deleted last row", [](Table& t) { return t.delete_row(1, max_cols, 13, 13); }, "12..13 2..4",
         "12..14 2..4"},
        {"deleted row before", [](Table& t) { return t.delete_row(1, max_cols, 2, 3); }, "10..12 2..4",
         "10..12 2..4"},
        {"deleted border column", [](Table& t) { return t.delete_col(1, max_rows, 4, 4); }, "12..14 2..4",
         "12..14 2..4"},
        {"deleted column before", [](Table& t) { return t.delete_col(1, max_rows, 1, 1); }, "12..14 1..3",
         "12..14 1..3"},
        // Band shifts over exactly, within and beyond the picture's columns.
        {"down over B:C", [](Table& t) { return t.insert_row(2, 3, 10, 2); }, "14..16 2..4", "14..16 2..4"},
        {"down over B:D", [](Table& t) { return t.insert_row(2, 4, 10, 2); }, "14..16 2..4", "14..16 2..4"},
        {"down over B:B", [](Table& t) { return t.insert_row(2, 2, 10, 2); }, "12..14 2..4", "12..14 2..4"},
        {"down over C:D", [](Table& t) { return t.insert_row(3, 4, 10, 2); }, "12..14 2..4", "12..14 2..4"},
        {"up over B:C", [](Table& t) { return t.delete_row(2, 3, 10, 11); }, "10..12 2..4", "10..12 2..4"},
        {"up over A:D", [](Table& t) { return t.delete_row(1, 4, 10, 11); }, "10..12 2..4", "10..12 2..4"},
        {"up over C:C", [](Table& t) { return t.delete_row(3, 3, 10, 11); }, "12..14 2..4", "12..14 2..4"},
        {"right over rows 12 to 13", [](Table& t) { return t.insert_col(12, 13, 1, 1); }, "12..14 3..5",
         "12..14 3..5"},
        {"right over rows 12 to 12", [](Table& t) { return t.insert_col(12, 12, 1, 1); }, "12..14 2..4",
         "12..14 2..4"},
        {"left over rows 11 to 14", [](Table& t) { return t.delete_col(11, 14, 1, 1); }, "12..14 1..3",
         "12..14 1..3"},
    };
    const std::string png = kiv::test::read_file(kiv::test::image_path("real.png"));
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new table, so the positions in the list are the result of one
        // edit only.
        Table table = kiv::test::make_sheet();
        table_image_manager& pictures = table.get_image_manager();
        const auto add = [&](edit_as_enum mode) {
            return pictures.add_mem_image_with_two_cells(table.get_table_id(), mode, png.data(),
                                                         static_cast<std::uint32_t>(png.size()), 12, 2, 14, 4, 0, 0,
                                                         0, 0);
        };
        // Three pictures share the same cells, so one edit shows all three modes side by side.
        const image_id_t resizing = add(edit_as_enum::twoCell);
        const image_id_t moving = add(edit_as_enum::oneCell);
        const image_id_t fixed = add(edit_as_enum::absolute);
        ASSERT_TRUE(c.edit(table));
        const auto cells = [&](image_id_t id) {
            const two_cell_region_t& r = pictures.get_table_image_by_id(id)->two_cell();
            // The end markers sit on a border, so their offsets must still be 0 after the edit,
            // whether the picture moved, changed size or stayed.
            EXPECT_EQ(r.to_row_offset, 0);
            EXPECT_EQ(r.to_col_offset, 0);
            return std::to_string(r.from_row) + ".." + std::to_string(r.to_row) + " " + std::to_string(r.from_col) +
                   ".." + std::to_string(r.to_col);
        };
        EXPECT_EQ(cells(resizing), c.resizing);
        EXPECT_EQ(cells(moving), c.moving);
        // An absolute picture keeps its cells under every edit in the list, so its expected value
        // is not part of case_t.
        EXPECT_EQ(cells(fixed), "12..14 2..4");
    }
}

}  // namespace
