/*
 * Exercises a sheet's comment store directly, calling its own add, erase and shift methods instead
 * of the table's row and column edits. The fixture gives each test a fresh table and a reference
 * to that table's store. A test places comments at known cells, makes one or more edits, then
 * reads back positions, texts, authors or note anchors. Positions go through a helper that sorts
 * them, so no test depends on the order in which the store returns its cells.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "features/features_util.h"

namespace {

using kiv::coord_t;
using kiv::test::range;
using kiv::mta::utils::cell_comment;

// Keeps the order of get_authors(), unlike cells(), because the tests compare it with the order of
// first use.
std::vector<std::string> authors(const cell_comment& c) {
    std::vector<std::string> out;
    for (auto a : c.get_authors()) out.emplace_back(a);
    return out;
}

// The commented cells as "row,col" in row then column order.
std::vector<std::string> cells(const cell_comment& c) {
    std::vector<std::string> out;
    for (const coord_t& p : c.get_comment_coords()) {
        EXPECT_EQ(p.table_id, 0);
        out.push_back(std::to_string(p.row) + "," + std::to_string(p.col));
    }
    // The sort compares text, not numbers, so expected lists must be written in text order: "10,1"
    // would come before "2,1".
    std::sort(out.begin(), out.end());
    return out;
}

class Comments : public ::testing::Test {
protected:
    kiv::mta::Table table = kiv::test::make_sheet();
    // Must stay declared after table: members are initialised in declaration order, and this binds
    // to the table's own store.
    cell_comment& comments = table.get_comments();
};

TEST_F(Comments, AddingToACommentedCellReplacesItsComment) {
    comments.add(2, 3, "first", "Ann");
    comments.show(2, 3, true);
    EXPECT_TRUE(comments.visible(2, 3));
    // The second add replaces the whole record, so the visible flag set above is lost along with
    // the old text and author.
    comments.add(2, 3, "second", "Bob");
    EXPECT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments.get_text(2, 3), "second");
    EXPECT_EQ(comments.get_author(2, 3), "Bob");
    EXPECT_FALSE(comments.visible(2, 3));
}

TEST_F(Comments, AuthorsAreListedOnceInOrderOfFirstUse) {
    comments.add(1, 1, "x", "A");
    comments.add(2, 1, "y", "B");
    comments.add(3, 1, "z", "A");
    EXPECT_EQ(comments.get_author_id(1, 1), 0);
    EXPECT_EQ(comments.get_author_id(2, 1), 1);
    EXPECT_EQ(comments.get_author_id(3, 1), 0);
    EXPECT_EQ(authors(comments), (std::vector<std::string>{"A", "B"}));
    // Erasing B's only comment keeps B listed.
    comments.erase(2, 1);
    EXPECT_EQ(comments.richtext(2, 1), nullptr);
    EXPECT_EQ(authors(comments), (std::vector<std::string>{"A", "B"}));
}

TEST_F(Comments, NullAndEmptyAuthors) {
    // A null author gets id -1 and no list entry. An empty string is a real author: it takes id 0
    // below, which shows that the null one used up no id.
    comments.add(1, 1, "no author", nullptr);
    EXPECT_EQ(comments.get_author_id(1, 1), -1);
    EXPECT_EQ(comments.get_author(1, 1), "");
    comments.add(1, 2, "empty author", "");
    EXPECT_EQ(comments.get_author_id(1, 2), 0);
    EXPECT_EQ(authors(comments), (std::vector<std::string>{""}));
    // A cell without a comment has no author, whatever the list holds.
    EXPECT_EQ(comments.get_author_id(9, 9), -1);
    EXPECT_EQ(comments.get_text(9, 9), "");
    EXPECT_FALSE(comments.visible(9, 9));
    // Showing a cell without a comment must not create one; the size stays at the two added above.
    comments.show(9, 9, true);
    EXPECT_EQ(comments.size(), 2u);
}

TEST_F(Comments, RichTextIsCopiedWithItsRuns) {
    kiv::mta::rich_text text;
    kiv::mta::rich_text_run bold{0, "Bold ", {}};
    bold.font.b = true;
    kiv::mta::rich_text_run plain{0, "plain", {}};
    text.append(bold);
    text.append(plain);
    comments.add(4, 4, text, "Ann");
    // The source is reset before the store is read, so the checks below rest on what the store
    // kept.
    text.init();
    const kiv::mta::rich_text* stored = comments.richtext(4, 4);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->size(), 2u);
    EXPECT_TRUE(stored->get_run(0)->font.b);
    EXPECT_EQ(comments.get_text(4, 4), "Bold plain");
}

TEST_F(Comments, EraseByRangeTakesTheCommentsInside) {
    for (int r = 1; r <= 4; ++r) comments.add(r, r, "c", "A");
    // The range covers rows 2 to 3 and columns 2 to 3, so of the four diagonal comments 2,2 and
    // 3,3 go.
    comments.erase(range(3, 3, 2, 2));  // corners in either order
    EXPECT_EQ(cells(comments), (std::vector<std::string>{"1,1", "4,4"}));
}

TEST_F(Comments, ShiftLeftClosesTheGapWithinTheRows) {
    comments.add(2, 2, "B2", "A");
    comments.add(3, 3, "C3", "A");
    comments.add(2, 5, "E2", "A");
    comments.add(4, 5, "E4", "A");
    // B2 and C3 lie inside the range and go. E2 is right of it in row 2 and moves by the range's
    // width, 5 - 2 = 3. E4 stays because row 4 is outside rows 2 to 3.
    comments.shift_left(range(2, 2, 3, 3));
    EXPECT_EQ(cells(comments), (std::vector<std::string>{"2,3", "4,5"}));
    EXPECT_EQ(comments.get_text(2, 3), "E2");
}

TEST_F(Comments, ShiftUpClosesTheGapWithinTheColumns) {
    comments.add(5, 2, "B5", "A");
    comments.add(5, 4, "D5", "A");
    comments.add(3, 2, "B3", "A");
    // B3 is inside and goes, B5 moves up by the range's height, 5 - 2 = 3, and D5 stays because
    // column 4 is outside the range.
    comments.shift_up(range(2, 2, 3, 3));
    EXPECT_EQ(cells(comments), (std::vector<std::string>{"3,2", "5,4"}));
    EXPECT_EQ(comments.get_text(3, 2), "B5");
}

TEST_F(Comments, ShiftDownMovesAwayAndDropsWhatLeavesTheTable) {
    comments.add(5, 2, "B5", "A");
    comments.add(kiv::max_rows, 2, "last", "A");
    comments.add(1, 2, "B1", "A");
    // Two rows open at row 2: B5 goes to row 7, B1 is above and stays, and the comment in the last
    // row has nowhere to go and is dropped.
    comments.shift_down(range(2, 2, 3, 2));
    EXPECT_EQ(cells(comments), (std::vector<std::string>{"1,2", "7,2"}));
    EXPECT_EQ(comments.get_text(7, 2), "B5");
}

TEST_F(Comments, ShiftRightMovesTheRowsOfTheRange) {
    comments.add(2, 2, "B2", "A");
    comments.add(2, kiv::max_cols, "last", "A");
    comments.add(3, 2, "B3", "A");
    // The range is three columns wide, so B2 moves from column 2 to 5.
    comments.shift_right(range(2, 2, 2, 4));
    EXPECT_EQ(cells(comments), (std::vector<std::string>{"2,5", "3,2"}));
}

// A note's box follows the lines it is anchored to when the edit's band holds
// the note's cell: edges from an inserted line on move, edges on deleted
// lines go to the start of the line after the gap, with offset 0.
TEST_F(Comments, NoteBoxesFollowTheLinesTheyAreAnchoredTo) {
    struct edit_case {
        const char* what;
        // A pointer to member lets one loop run all four shift directions.
        void (cell_comment::*shift)(const kiv::range_t&);
        kiv::range_t range;
        int row, col;  // the note's cell after the edit
        const char* anchor;
    };
    const int last_row = kiv::max_rows;
    const edit_case cases[] = {
        {"rows 5-6 inserted", &cell_comment::shift_down, range(5, 1, 6, kiv::max_cols), 7, 2,
         "1, 15, 3, 2, 3, 15, 8, 16"},
        {"rows 6-7 inserted below the cell", &cell_comment::shift_down, range(6, 1, 7, kiv::max_cols), 5, 2,
         "1, 15, 3, 2, 3, 15, 8, 16"},
        {"rows 2-3 deleted", &cell_comment::shift_up, range(2, 1, 3, kiv::max_cols), 3, 2,
         "1, 15, 1, 2, 3, 15, 4, 16"},
        {"the top row deleted", &cell_comment::shift_up, range(4, 1, 4, kiv::max_cols), 4, 2,
         "1, 15, 3, 0, 3, 15, 5, 16"},
        {"columns 2-3 inserted", &cell_comment::shift_right, range(1, 2, last_row, 3), 5, 4,
         "3, 15, 3, 2, 5, 15, 6, 16"},
        {"the right column deleted", &cell_comment::shift_left, range(1, 4, last_row, 4), 5, 2,
         "1, 15, 3, 2, 3, 0, 6, 16"},
        {"rows inserted beside the band", &cell_comment::shift_down, range(1, 3, 2, 4), 5, 2,
         "1, 15, 3, 2, 3, 15, 6, 16"},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.what);
        kiv::mta::Table sheet = kiv::test::make_sheet();
        cell_comment& notes = sheet.get_comments();
        notes.add(5, 2, "B5", "A");
        notes.set_anchor(5, 2, "1, 15, 3, 2, 3, 15, 6, 16");
        (notes.*c.shift)(c.range);
        EXPECT_EQ(notes.get_text(c.row, c.col), "B5");
        EXPECT_EQ(notes.anchor(c.row, c.col), c.anchor);
    }
    // A box pushed past the last row ends on it; an anchor of another form
    // stays as it is.
    comments.add(1, 1, "A1", "A");
    comments.set_anchor(1, 1, "0, 15, 0, 2, 2, 15, 1048570, 16");
    comments.add(1, 2, "B1", "A");
    comments.set_anchor(1, 2, "1, 15, 0, 2, 3, 15");
    // Ten rows are inserted, so the first note's bottom line would be 1048580; it is held at
    // last_row - 1 and keeps its offset 16. The second anchor has six numbers instead of eight and
    // is left alone.
    comments.shift_down(range(3, 1, 12, kiv::max_cols));
    EXPECT_EQ(comments.anchor(1, 1), "0, 15, 0, 2, 2, 15, " + std::to_string(last_row - 1) + ", 16");
    EXPECT_EQ(comments.anchor(1, 2), "1, 15, 0, 2, 3, 15");
}

TEST_F(Comments, CommentCoordsOfAnEmptyStore) { EXPECT_TRUE(comments.get_comment_coords().empty()); }

}  // namespace
