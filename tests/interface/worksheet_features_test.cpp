// Pictures, hyperlinks and sheet protection through the worksheet object;
// and a sheet holding all three, saved, loaded and read back, and read by
// python3-openpyxl.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/part_types.h"
#include "dovan/parts/part.h"
#include "interface/worksheet_impl.h"
#include "interface_fixture.h"
#include "mta/table/utils/drawing/image/table_image.h"
#include "package/package_util.h"
#include "python_runner.h"

namespace worksheet_features {

using interface_test::data_file;
using interface_test::message;

// Each test calls the public worksheet object and then checks two sides: what that object answers,
// and what the table behind it has stored. Tests on this fixture get a fresh document with one
// sheet, "Data", and stay in memory. The last message is shared state: mark() overwrites it with a
// known text, so a test can tell a call that left a message from one that stayed silent. The round
// trip tests further down build their own documents, save them, and check the result by loading it
// again, by searching the XML or with a Python reader.
class Features : public interface_test::scratch_test {
protected:
    void SetUp() override {
        scratch_test::SetUp();
        doc_ = create_document();
        ASSERT_NE(doc_, nullptr);
        ws_ = doc_->get_workbook()->add_worksheet("Data");
        ASSERT_NE(ws_, nullptr);
        // The cast reaches the implementation behind the interface, so tests can read anchors,
        // flags and fonts that the public calls do not return in this form.
        table_ = static_cast<kiv::iWorksheet_impl*>(ws_)->get_worktable();
        png_ = data_file("images/real.png");
        mark();
    }
    // Only the document is released. The sheet and table pointers are borrowed from it and must
    // not be used after this.
    void TearDown() override {
        doc_->release();
        scratch_test::TearDown();
    }

    // Refusals are recognised by their message, so a known text has to be in place first. If
    // message() still gives "untouched" after a call, that call reported nothing.
    static void mark() { kiv::add_msg("untouched"); }
    kiv::mta::font_t font(int row, int col) const { return table_->get_cell_style(row, col).get_font(); }
    // The id must belong to a stored picture, because the lookup result is dereferenced without a
    // check.
    const kiv::mta::image::table_image_t& picture(int id) const {
        return *table_->get_image_manager().get_table_image_by_id(id);
    }

    kiv::iDocument* doc_ = nullptr;
    kiv::iWorksheet* ws_ = nullptr;
    kiv::worktable_t* table_ = nullptr;
    std::string png_;
};

// ---- pictures ----

TEST_F(Features, PicturesTakeOddIdsAndAnswerForTheirAnchors) {
    // Ids start at 3 and go up by two: 3, 5, 7, 9. The checks below use these numbers directly, so
    // adding a picture in between would shift the ones after it.
    EXPECT_EQ(ws_->add_cell_image(png_.c_str(), 2, 2, 4, 3), 3);
    EXPECT_EQ(ws_->add_image_with_two_cells(png_.c_str(), 6, 4, 6, 4, 7, 8, 9, 10), 5);
    EXPECT_EQ(ws_->add_image_with_one_cell(png_.c_str(), 5, 5, 0, 0, 2.0, 0, 0), 7);
    EXPECT_EQ(ws_->add_absolute_image(png_.c_str(), 30, 40, 50, 60, 1.0), 9);
    EXPECT_EQ(ws_->image_num(), 4);
    // The argument is a position counted from 0, not an id. With four pictures the last position
    // is 3, so 4 and -1 both give -1.
    EXPECT_EQ(ws_->get_image_id(0), 3);
    EXPECT_EQ(ws_->get_image_id(4), -1);
    EXPECT_EQ(ws_->get_image_id(-1), -1);

    // The picture covers its cells: the anchor ends where the next cells begin.
    EXPECT_EQ(ws_->image_anchor_type(3), 3);
    // Cells 2,2 to 4,3 were asked for. The end is stored one row and one column further, as 5,4,
    // with no offset into that cell.
    const auto& two = picture(3).two_cell();
    EXPECT_EQ((std::vector<int>{two.from_row, two.from_col, two.to_row, two.to_col}), (std::vector<int>{2, 2, 5, 4}));
    // The unused arguments leave the offsets at 0.
    EXPECT_EQ(picture(5).two_cell().from_row_offset, 0);
    int row = 0, col = 0;
    ASSERT_TRUE(ws_->get_anchored_cell(3, &row, &col));
    EXPECT_EQ((std::vector<int>{row, col}), (std::vector<int>{2, 2}));

    // A 0 by 0 extent takes the image's pixels (101 x 40) times the scale.
    EXPECT_EQ(ws_->image_anchor_type(7), 2);
    // The scale given above was 2.0, so 101 x 2 = 202 wide and 40 x 2 = 80 high.
    EXPECT_EQ(picture(7).one_cell().width, 202);
    EXPECT_EQ(picture(7).one_cell().height, 80);

    EXPECT_EQ(ws_->image_anchor_type(9), 1);
    int x = 0, y = 0;
    ASSERT_TRUE(ws_->get_absolute_coord(9, &x, &y));
    EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{30, 40}));
    // A caller may pass null for the coordinates and use the call just to ask whether the picture
    // is absolutely anchored.
    EXPECT_TRUE(ws_->get_absolute_coord(9, nullptr, nullptr));

    // One drawing part holds them all, and one image part the one image.
    int drawings = 0;
    // The comparison yields a bool, which adds 1 for a drawing part and 0 for other children.
    for (const auto& child : *table_->get_part().get_child_parts()) drawings += child->get_type_id() == kiv::part_type::drawing;
    EXPECT_EQ(drawings, 1);
}

TEST_F(Features, ReversedCornersAreOrderedBeforeTheAnchorEnds) {
    // The corners are given bottom right first. Sorting gives 2,2 to 4,3, and only then is the end
    // moved on to 5,4. Moving the end first would turn 2,2 into 3,3 and leave an anchor from 3,3
    // to 4,3.
    ASSERT_EQ(ws_->add_cell_image(png_.c_str(), 4, 3, 2, 2), 3);
    const auto& two = picture(3).two_cell();
    EXPECT_EQ((std::vector<int>{two.from_row, two.from_col, two.to_row, two.to_col}), (std::vector<int>{2, 2, 5, 4}));
}

TEST_F(Features, RefusedPicturesLeaveTheirMessageAndStoreNothing) {
    // The file exists and can be read, so the refusal has to come from its content and not from a
    // missing path.
    const std::string text = write("notes.txt", "not an image");
    // One refused call: a label for the failure output, the call itself, and the exact message it
    // must leave.
    struct call {
        const char* what;
        std::function<int()> add;
        std::string expected;
    };
    // Each row breaks one argument and keeps the others usable. A null path and an empty path have
    // different messages, and so do bad sizes for a one-cell picture ("image size") and bad values
    // for an absolute one ("image dimensions"). Extents are both zero or both given: 100 by 0 is
    // refused, while 0 by 0 is valid and takes the image's own size.
    const std::vector<call> calls{
        {"null path, two cells", [&] { return ws_->add_cell_image(nullptr, 1, 1, 2, 2); }, "The image file cannot be empty."},
        {"null path, one cell", [&] { return ws_->add_image_with_one_cell(nullptr, 1, 1, 0, 0, 1.0, 0, 0); },
         "The image file cannot be empty."},
        {"null path, absolute", [&] { return ws_->add_absolute_image(nullptr, 0, 0, 0, 0, 1.0); },
         "The image file cannot be empty."},
        {"to cell past the last row",
         [&] { return ws_->add_image_with_two_cells(png_.c_str(), 1, 1, 1048576, 1, 0, 0, 0, 0); },
         "Row or column is out of range."},
        {"row 0", [&] { return ws_->add_cell_image(png_.c_str(), 0, 1, 2, 2); }, "Row or column is out of range."},
        {"empty path", [&] { return ws_->add_cell_image("", 1, 1, 2, 2); }, "The image file name cannot be empty."},
        {"a text file", [&] { return ws_->add_absolute_image(text.c_str(), 0, 0, 0, 0, 1.0); },
         "Failed to load file: " + text},
        {"one extent zero", [&] { return ws_->add_image_with_one_cell(png_.c_str(), 5, 5, 100, 0, 1.0, 0, 0); },
         "Incorrect image size or scaling factor."},
        {"negative scale", [&] { return ws_->add_image_with_one_cell(png_.c_str(), 5, 5, 0, 0, -1.0, 0, 0); },
         "Incorrect image size or scaling factor."},
        {"negative position", [&] { return ws_->add_absolute_image(png_.c_str(), -1, 0, 0, 0, 1.0); },
         "Incorrect image dimensions or scaling factor."},
    };
    for (const call& c : calls) {
        // Neighbouring rows expect the same text, as the three null paths do. Without a reset, a
        // message left by the row before could pass for this one's.
        mark();
        EXPECT_EQ(c.add(), -1) << c.what;
        EXPECT_EQ(message(), c.expected) << c.what;
    }
    EXPECT_EQ(ws_->image_num(), 0);
    // Several of these calls name a good image and fail on another argument. This makes sure the
    // image data was not kept for a picture that was never made.
    EXPECT_EQ(table_->get_image_manager().stored_image_count(), 0u);
}

TEST_F(Features, AskingAPictureOfTheWrongKindOrIdIsRefused) {
    const int cell = ws_->add_cell_image(png_.c_str(), 2, 2, 2, 2);
    const int absolute = ws_->add_absolute_image(png_.c_str(), 1, 1, 10, 10, 1.0);
    // The value -7 is no possible answer here, so finding it again after the calls shows that a
    // refused question does not write to its outputs.
    int a = -7, b = -7;
    EXPECT_FALSE(ws_->get_absolute_coord(cell, &a, &b));
    EXPECT_EQ(message(), "This image is not absolutely anchored.");
    EXPECT_FALSE(ws_->get_anchored_cell(absolute, &a, &b));
    EXPECT_EQ(message(), "This image is not anchored with cells.");
    EXPECT_EQ(a, -7);
    mark();
    // The two pictures have ids 3 and 5, so 4 lies between them and belongs to none. The kinds are
    // 1 to 3, which leaves 0 free to mean that there is no such picture.
    EXPECT_EQ(ws_->image_anchor_type(4), 0);
    EXPECT_EQ(message(), "No such image id.");
    mark();
    EXPECT_FALSE(ws_->get_anchored_cell(99, &a, &b));
    EXPECT_EQ(message(), "No such image id.");
    mark();
    // The result of this call is not looked at, so the message is the sign that nothing was found
    // to delete.
    ws_->delete_image(99);
    EXPECT_EQ(message(), "No such image id.");
}

TEST_F(Features, PicturesGoByIdByCellAndByPositionWithTheirParts) {
    // The first two pictures start at the same cell but have different kinds of anchor, so
    // removing by cell has to find both kinds. The third is at another cell and must survive that
    // step.
    const int a = ws_->add_cell_image(png_.c_str(), 2, 2, 3, 3);
    const int b = ws_->add_image_with_one_cell(png_.c_str(), 2, 2, 0, 0, 1.0, 0, 0);
    const int c = ws_->add_image_with_one_cell(png_.c_str(), 9, 9, 0, 0, 1.0, 0, 0);
    const int d = ws_->add_absolute_image(png_.c_str(), 5, 6, 0, 0, 1.0);
    ASSERT_EQ(ws_->image_num(), 4);

    mark();
    ws_->remove_image(7, 7);
    // The absolute picture is at x 5, y 6. Asking for 6, 5 must miss it, which would catch swapped
    // coordinates.
    ws_->remove_absolute_image(6, 5);
    EXPECT_EQ(ws_->image_num(), 4);
    // Removing by place stays silent when nothing is there, unlike delete_image, which reports an
    // unknown id.
    EXPECT_EQ(message(), "untouched");

    ws_->remove_image(2, 2);  // both pictures anchored at B2
    EXPECT_EQ(ws_->image_num(), 2);
    // Kind 0 means the id is no longer known, so this confirms which two pictures went and not
    // just how many.
    EXPECT_EQ(ws_->image_anchor_type(a), 0);
    EXPECT_EQ(ws_->image_anchor_type(b), 0);
    ws_->remove_absolute_image(5, 6);
    ws_->delete_image(c);
    EXPECT_EQ(ws_->image_num(), 0);
    EXPECT_EQ(ws_->image_anchor_type(d), 0);
    // The last picture takes the drawing part with it.
    for (const auto& child : *table_->get_part().get_child_parts())
        EXPECT_NE(child->get_type_id(), kiv::part_type::drawing);
}

// Counts belong to one sheet, but ids are looked up beyond it: the sheet that holds no pictures
// can still describe and delete the other sheet's picture. Code that takes an id must therefore
// not assume that the picture is on the sheet it was called on.
TEST_F(Features, APictureOfAnotherSheetGoesByItsId) {
    kiv::iWorksheet* other = doc_->get_workbook()->add_worksheet("Other");
    ASSERT_NE(other, nullptr);
    const int id = other->add_cell_image(png_.c_str(), 1, 1, 1, 1);
    ASSERT_GT(id, 0);
    EXPECT_EQ(ws_->image_num(), 0);
    EXPECT_EQ(ws_->image_anchor_type(id), 3);
    ws_->delete_image(id);
    EXPECT_EQ(other->image_num(), 0);
}

// ---- hyperlinks ----

TEST_F(Features, AnInternalLinkStylesItsCellsAndGoesAgain) {
    ws_->set_text(1, 1, "go");
    // The corners are reversed on purpose. The link is read back below as 1,1 to 2,2.
    ASSERT_TRUE(ws_->add_hyperlink("Sheet2!A1", 2, 2, 1, 1));
    EXPECT_EQ(ws_->hyperlink_num(), 1);
    for (int row = 1; row <= 2; ++row)
        for (int col = 1; col <= 2; ++col) {
            // The link's look is applied to the four cells of the range, including the three that
            // hold no text. Cell 3,3 just outside is the control.
            EXPECT_EQ(font(row, col).color.theme, 10) << row << "," << col;
            EXPECT_EQ(font(row, col).underline, 1) << row << "," << col;
        }
    EXPECT_EQ(font(3, 3).underline, 0);
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    EXPECT_STREQ(ws_->hyperlink(0, &r1, &c1, &r2, &c2), "Sheet2!A1");
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{1, 1, 2, 2}));
    EXPECT_FALSE(table_->get_hyperlink_manager().is_external(0));
    // A link is found from a cell it covers, here its last one, not just from its first cell. A
    // cell without a link gives -1.
    EXPECT_EQ(ws_->hyperlink_index(2, 2), 0);
    EXPECT_EQ(ws_->hyperlink_index(3, 3), -1);
    // Index -1 and index 1, one past the only link, both give null, and null is accepted for
    // outputs the caller does not want.
    EXPECT_EQ(ws_->hyperlink(-1, &r1, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(ws_->hyperlink(1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_FALSE(ws_->delete_hyperlink(5));
    EXPECT_EQ(ws_->hyperlink_num(), 1);

    ASSERT_TRUE(ws_->delete_hyperlink(0));
    EXPECT_EQ(ws_->hyperlink_num(), 0);
    // Deleting the link also takes back the underline and theme colour it put on its cells, while
    // the text in them stays.
    EXPECT_EQ(font(1, 1).underline, 0);
    EXPECT_EQ(font(2, 2).color.theme, 0);
    EXPECT_STREQ(ws_->get_text(1, 1), "go");
}

// The message compared here is the one that SetUp placed, so the test relies on no other call
// leaving a message before the link is added.
TEST_F(Features, AnOutsideTargetSucceedsWithoutAMessage) {
    ASSERT_TRUE(ws_->add_hyperlink("https://example.com/a?b=1", 4, 1, 4, 1));
    EXPECT_TRUE(table_->get_hyperlink_manager().is_external(0));
    EXPECT_EQ(message(), "untouched");
    EXPECT_STREQ(ws_->hyperlink(0, nullptr, nullptr, nullptr, nullptr), "https://example.com/a?b=1");
}

TEST_F(Features, RefusedLinksLeaveTheirMessage) {
    EXPECT_FALSE(ws_->add_hyperlink(nullptr, 1, 1, 1, 1));
    EXPECT_EQ(message(), "The hyperlink text cannot be empty.");
    EXPECT_FALSE(ws_->add_hyperlink("Sheet2!A1", 0, 1, 1, 1));
    EXPECT_EQ(message(), "The row or column for setting hyperlink is out of range.");
    // A sheet has 16384 columns, so 16385 is the first one outside. Row 0 above is the other edge,
    // since rows count from 1.
    EXPECT_FALSE(ws_->add_hyperlink("Sheet2!A1", 1, 1, 1, 16385));
    EXPECT_EQ(message(), "The row or column for setting hyperlink is out of range.");
    // The byte 0xff cannot occur anywhere in valid UTF-8, so the text is refused whatever
    // surrounds it.
    EXPECT_FALSE(ws_->add_hyperlink("\xff", 1, 1, 1, 1));
    EXPECT_EQ(message(), "The text is not valid UTF-8.");
    EXPECT_EQ(ws_->hyperlink_num(), 0);
}

// ---- protection ----

TEST_F(Features, ProtectionMapsTheActionsAndHashesThePassword) {
    // Pairs the public set of actions with the flag bits the table must store for it. The two use
    // different bit orders.
    struct mapping {
        int items;
        int model;
    };
    // Public bits in their order; 4095 and 32767 stand apart.
    const std::vector<mapping> cases{
        {PROTECT_ALL, 0x7fff},
        {PROTECT_DEFAULT, 0x7ffc},
        {PROTECT_NONE, 0},
        {PROTECT_SELECT_LOCKED_CELLS | PROTECT_SCENARIOS, 0x9},
        {PROTECT_FORMAT_CELLS, 1 << 10},
        {PROTECT_INSERT_COLUMNS | PROTECT_DELETE_ROWS, (1 << 5) | (1 << 9)},
        {PROTECT_SORT | PROTECT_AUTOFILTER | PROTECT_PIVOTTABLES, (1 << 13) | (1 << 4) | (1 << 14)},
        {(1 << 15) | PROTECT_OBJECTS, 1 << 2},
    };
    // The cases run on one sheet, one after another, so they also show that each call replaces the
    // earlier flags instead of adding to them: PROTECT_NONE comes after PROTECT_DEFAULT and must
    // still give 0. In the last case bit 15 is no known action and is dropped, which leaves only
    // bit 2 for the objects.
    for (const mapping& c : cases) {
        ASSERT_TRUE(ws_->protect(static_cast<SheetProtectEnum>(c.items), nullptr)) << c.items;
        EXPECT_EQ(table_->get_data().protection.flags, c.model) << c.items;
        EXPECT_TRUE(table_->get_data().protection.password.empty());
    }
    ASSERT_TRUE(ws_->protect(PROTECT_DEFAULT, "password"));
    // The table keeps a short hash written as hex digits, not the password itself, so the text
    // cannot be read back from it.
    EXPECT_EQ(table_->get_data().protection.password, "83AF");
    EXPECT_TRUE(ws_->is_protected());
}

TEST_F(Features, APasswordWithAnIllegalCharacterChangesNothing) {
    // Each password has one kind of bad character: a space, a backtick, a tilde, and the two bytes
    // of a letter outside ASCII.
    for (const char* password : {"two words", "back`tick", "tilde~", "caf\xc3\xa9"}) {
        mark();
        EXPECT_FALSE(ws_->protect(PROTECT_NONE, password)) << password;
        EXPECT_EQ(message(),
                  "The password contains illegal characters.\n"
                  "Use strong passwords that combine uppercase and lowercase letters, numbers, and symbols.");
        // The password is checked before anything is stored, so a refused one must not leave the
        // sheet protected without a password.
        EXPECT_FALSE(ws_->is_protected());
    }
    // These characters sit at the edges of the accepted set and of its groups. In ASCII, ! follows
    // the space, _ comes just before the backtick and } just before the tilde, while / and :
    // enclose the digits and @ and [ the capital letters. A range check that is off by one would
    // refuse one of them.
    EXPECT_TRUE(ws_->protect(PROTECT_NONE, "Az09!/:@[_{}"));
}

TEST_F(Features, LockingKeepsFontsAndNumberFormats) {
    // The caller owns the style object and releases it below. The cells keep their formats after
    // that, as the later checks show.
    kiv::iStyle* style = ws_->get_style(2, 2);
    style->set_bold(true);
    style->set_numfmt_code("0.00%");
    ws_->set_cell_style(2, 2, style);
    ws_->set_cell_style(5, 5, style);
    style->release();
    ws_->set_num(2, 2, 0.5);

    // Locking a range sets two things: the range, here 2,2 to 3,3 once the corners are ordered, is
    // locked, and the cells outside it are unlocked. The sheet is then protected with the same
    // flags as PROTECT_DEFAULT.
    ASSERT_TRUE(ws_->protect_range(3, 3, 2, 2));
    EXPECT_TRUE(ws_->is_protected());
    EXPECT_EQ(table_->get_data().protection.flags, 0x7ffc);
    EXPECT_TRUE(table_->get_cell_style(2, 2).get_protection().locked);
    EXPECT_TRUE(table_->get_cell_style(3, 3).get_protection().locked);
    // Cell 5,5 has a format of its own and 9,9 has none. Both must be unlocked, so cells with and
    // without a stored style are covered.
    EXPECT_FALSE(table_->get_cell_style(5, 5).get_protection().locked);
    EXPECT_FALSE(table_->get_cell_style(9, 9).get_protection().locked);
    // The number serves as both row and column, so it stands for cells 2,2 and 5,5: one locked and
    // one unlocked, both with the bold percent format.
    for (int cell : {2, 5}) {
        EXPECT_TRUE(table_->get_cell_style(cell, cell).get_font().b) << cell;
        EXPECT_EQ(table_->get_cell_style(cell, cell).get_numfmt_code(), "0.00%") << cell;
    }

    ws_->unprotect();
    EXPECT_FALSE(ws_->is_protected());
    // Lifting the protection locks the cells outside the range again, which is the default state
    // of a cell. Only the lock changes: font, number format and value remain.
    EXPECT_TRUE(table_->get_cell_style(5, 5).get_protection().locked);
    EXPECT_TRUE(table_->get_cell_style(9, 9).get_protection().locked);
    EXPECT_TRUE(table_->get_cell_style(5, 5).get_font().b);
    EXPECT_EQ(table_->get_cell_style(2, 2).get_numfmt_code(), "0.00%");
    EXPECT_EQ(ws_->get_num(2, 2), 0.5);

    mark();
    // The range is checked first. If protection were switched on before that, this refused call
    // would leave the sheet protected.
    EXPECT_FALSE(ws_->protect_range(0, 1, 2, 2));
    EXPECT_EQ(message(), "The range is invalid.");
    EXPECT_FALSE(ws_->is_protected());
}

TEST_F(Features, EditableRangesAreNumberedPastTheLargestName) {
    ASSERT_TRUE(ws_->set_editable_range(3, 3, 1, 1));
    ASSERT_TRUE(ws_->set_editable_range(5, 5, 6, 6));
    // No call to protect() was made: setting an editable range turns the protection on by itself.
    EXPECT_TRUE(ws_->is_protected());
    ASSERT_EQ(ws_->editable_range_count(), 2);
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    EXPECT_STREQ(ws_->get_editable_range(0, &r1, &c1, &r2, &c2), "Range 1");
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{1, 1, 3, 3}));
    EXPECT_STREQ(ws_->get_editable_range(1, nullptr, nullptr, nullptr, nullptr), "Range 2");

    ASSERT_TRUE(ws_->delete_editable_range(0));
    // Only "Range 2" is left at this point. Numbering by count would give 2 again and make a
    // duplicate name, so the new range takes the largest number plus one, 3, and the freed 1 is
    // not used again.
    ASSERT_TRUE(ws_->set_editable_range(7, 7, 7, 7));
    std::vector<std::string> names;
    for (int i = 0; i < ws_->editable_range_count(); ++i) names.emplace_back(ws_->get_editable_range(i, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(names, (std::vector<std::string>{"Range 2", "Range 3"}));

    EXPECT_EQ(ws_->get_editable_range(2, &r1, &c1, &r2, &c2), nullptr);
    EXPECT_EQ(message(), "Index out of range.");
    mark();
    EXPECT_FALSE(ws_->delete_editable_range(-1));
    EXPECT_EQ(message(), "Index out of range.");
    // Row 1048576 is the last row of a sheet, so this corner is the first row outside it.
    EXPECT_FALSE(ws_->set_editable_range(1, 1, 1048577, 1));
    EXPECT_EQ(message(), "The range is invalid.");
}

// ---- saved and read back ----

class FeaturesRoundTrip : public interface_test::scratch_test {};

// Fills the sheet with what read_back() expects. The ASSERT macros return from the function they
// stand in, so it has to return void, and a failure ends only this function, not the test that
// called it.
void build(kiv::iWorksheet& ws, const std::string& png) {
    ws.set_text(1, 1, "to Other");
    ASSERT_EQ(ws.add_cell_image(png.c_str(), 3, 2, 5, 3), 3);
    ASSERT_EQ(ws.add_image_with_one_cell(png.c_str(), 8, 2, 0, 0, 1.0, 0, 0), 5);
    ASSERT_EQ(ws.add_absolute_image(png.c_str(), 200, 100, 50, 20, 1.0), 7);
    ASSERT_TRUE(ws.add_hyperlink("Other!B2", 1, 1, 1, 1));
    ASSERT_TRUE(ws.add_hyperlink("https://example.com/", 2, 1, 2, 2));
    ASSERT_TRUE(ws.set_editable_range(10, 1, 12, 3));
    // This comes after the editable range because that call also switches protection on. The flags
    // set here are the ones that must last: the Python script wants formatCells and sort protected
    // and formatColumns not.
    ASSERT_TRUE(ws.protect(static_cast<SheetProtectEnum>(PROTECT_FORMAT_CELLS | PROTECT_SORT), "Secret1!"));
}

// Holds for the sheet just built and for the one loaded again, so it avoids whatever a reload may
// change: picture kinds are sorted before comparing and no id is written out.
void read_back(kiv::iWorksheet& ws) {
    EXPECT_EQ(ws.image_num(), 3);
    std::vector<int> kinds;
    for (int i = 0; i < ws.image_num(); ++i) kinds.push_back(ws.image_anchor_type(ws.get_image_id(i)));
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(ws.hyperlink_num(), 2);
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    // The link is looked up by a cell it covers, since its position in the list is not assumed. If
    // none is found the index is -1, the text is null and the comparison fails cleanly.
    EXPECT_STREQ(ws.hyperlink(ws.hyperlink_index(1, 1), &r1, &c1, &r2, &c2), "Other!B2");
    EXPECT_STREQ(ws.hyperlink(ws.hyperlink_index(2, 2), &r1, &c1, &r2, &c2), "https://example.com/");
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{2, 1, 2, 2}));
    EXPECT_TRUE(ws.is_protected());
    ASSERT_EQ(ws.editable_range_count(), 1);
    EXPECT_STREQ(ws.get_editable_range(0, &r1, &c1, &r2, &c2), "Range 1");
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{10, 1, 12, 3}));
}

// A second reader checks the saved file, so an error that the library makes alike in writing and
// reading still shows. A failed assert ends Python with a nonzero status, which is what the test
// looks at. The password is compared with the reader's own hash of the same text, and the pictures
// are counted only if PIL can be imported.
const char* openpyxl_script = R"(import sys, openpyxl
from openpyxl.worksheet.protection import hash_password
ws = openpyxl.load_workbook(sys.argv[1])['Data']
p = ws.protection
assert p.sheet and p.password == hash_password('Secret1!'), (p.sheet, p.password)
assert p.formatCells and p.sort and not p.formatColumns and not p.selectLockedCells, p
assert ws['A1'].hyperlink.location == 'Other!B2', ws['A1'].hyperlink
assert ws['A2'].hyperlink.target == 'https://example.com/', ws['A2'].hyperlink
assert ws['A1'].font.u == 'single' and ws['A1'].font.color.theme == 10, ws['A1'].font
# This reader keeps no protected ranges: look at the sheet's XML.
import zipfile
sheet = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode()
assert 'sqref="A10:C12" name="Range 1"' in sheet, sheet
try:
    import PIL
except ImportError:
    PIL = None
if PIL:
    assert len(ws._images) == 3, ws._images
)";

TEST_F(FeaturesRoundTrip, PicturesLinksAndProtectionComeBack) {
    const std::string path = file("features.xlsx");
    const std::string png = data_file("images/real.png");
    kiv_document* doc = create_document();
    kiv::iWorksheet* ws = doc->get_workbook()->add_worksheet("Data");
    // The internal link points to Other!B2, so the sheet it names is added too. It comes second,
    // which keeps "Data" at index 0 for the reload.
    ASSERT_NE(doc->get_workbook()->add_worksheet("Other"), nullptr);
    ASSERT_NE(ws, nullptr);
    build(*ws, png);
    // Checking once before saving separates a fault in building the sheet from one in saving or
    // loading it.
    read_back(*ws);
    SAVE_AND_RELEASE(doc, path);
    kiv_document* again = load_document(path.c_str());
    ASSERT_NE(again, nullptr) << run_msg();
    kiv::iWorksheet* sheet = again->get_workbook()->get_sheet(0);
    ASSERT_NE(sheet, nullptr);
    read_back(*sheet);
    again->release();

    const std::string script = write("check.py", openpyxl_script);
    // The script's exit status is the result: 0 means that all its asserts held.
    EXPECT_EQ(test_python::system("/usr/bin/python3 " + script + " " + path), 0);
}


// A picture added over cells ends on the border after them: edits at that
// border leave it over its cells, a band shift over exactly its columns
// takes it along, and the saved anchor keeps its end marker on the border.
TEST_F(FeaturesRoundTrip, PicturesOverCellsKeepTheirCellsThroughEditsAtTheirBorders) {
    const std::string path = file("borders.xlsx");
    const std::string png = data_file("images/real.png");
    kiv_document* doc = create_document();
    kiv::iWorksheet* ws = doc->get_workbook()->add_worksheet("Data");
    ASSERT_NE(ws, nullptr);
    ASSERT_EQ(ws->add_cell_image(png.c_str(), 12, 2, 13, 3), 3);  // B12:C13
    ASSERT_EQ(ws->add_cell_image(png.c_str(), 3, 4, 7, 5), 5);    // D3:E7
    // Row 14 is the border just below B12:C13, and column 6 in the next call is the border just
    // right of D3:E7. An insert there must push the border away from the picture, not stretch the
    // picture over the new line.
    ASSERT_TRUE(ws->insert_row(14, 1));
    ASSERT_TRUE(ws->insert_col(6, 1));
    // Row 8 is the lower border of D3:E7, which stays, but lies above the other picture, which
    // moves down by the two new rows.
    ASSERT_TRUE(ws->insert_row(8, 2));               // B12:C13 to B14:C15, D3:E7 stays
    ASSERT_TRUE(ws->shift_range_down(2, 3, 10, 2));  // B14:C15 to B16:C17
    ASSERT_TRUE(ws->shift_range_up(4, 5, 3, 1));     // D3:E7 to D2:E6
    SAVE_AND_RELEASE(doc, path);
    // The anchors as written: lines from 0, from cell then to cell.
    const std::string drawing = interface_test::package_entry(path, "xl/drawings/drawing1.xml");
    // Builds the text of one anchor corner from a column and a row that both count from 0. The
    // zero offsets are part of the text, so an end that slipped into a cell would not match.
    const auto marker = [](int col, int row) {
        return "<xdr:col>" + std::to_string(col) + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
               std::to_string(row) + "</xdr:row><xdr:rowOff>0</xdr:rowOff>";
    };
    // B16:C17 starts at column 1, row 15 and ends on the border at column 3, row 17. D2:E6 runs
    // from column 3, row 1 to column 5, row 6.
    for (const auto& [from, to] : {std::pair{marker(1, 15), marker(3, 17)}, std::pair{marker(3, 1), marker(5, 6)}}) {
        // Both corners are searched as one string, so a start from one picture cannot pair up with
        // the end of the other.
        const size_t at = drawing.find("<xdr:from>" + from + "</xdr:from><xdr:to>" + to + "</xdr:to>");
        EXPECT_NE(at, std::string::npos) << from << " " << to << "\n" << drawing;
    }
    kiv_document* again = load_document(path.c_str());
    ASSERT_NE(again, nullptr) << run_msg();
    kiv::iWorksheet* sheet = again->get_workbook()->get_sheet(0);
    std::vector<std::pair<int, int>> cells;
    for (int i = 0; i < sheet->image_num(); ++i) {
        int row = 0, col = 0;
        ASSERT_TRUE(sheet->get_anchored_cell(sheet->get_image_id(i), &row, &col));
        cells.emplace_back(row, col);
    }
    // Sorting makes the comparison independent of the order in which the pictures are loaded. The
    // pairs are row then column, so 2,4 is D2 and 16,2 is B16.
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{2, 4}, {16, 2}}));
    again->release();
}

// Protecting a range or lifting the protection gives every column a format
// that differs from the default only in protection. Whole-row styles then
// make no cell where a row meets such a column: the data bounds are those of
// the same sheet without protection, and a reader of the saved file finds
// the styled rows bold with the columns' protection.
const char* row_protection_script = R"(import sys, openpyxl
for path in sys.argv[1:]:
    ws = openpyxl.load_workbook(path).worksheets[0]
    row = ws.row_dimensions[5]
    print(row.font.b, row.protection.locked, sum(1 for (r, c) in ws._cells if r == 5), ws.max_column)
)";

// The three histories a sheet can have before its rows are styled: never protected, protected and
// then lifted, or protected for a single range.
enum class row_protection { none, lifted, range };

// Saves the sheet; its last data cell goes to `last`.
void save_styled_rows(const std::string& path, row_protection kind, std::pair<int, int>& last) {
    kiv::iDocument* doc = create_document();
    kiv::iWorksheet* ws = doc->get_workbook()->add_worksheet("Data");
    ws->set_num(2, 3, 7);
    if (kind == row_protection::lifted) {
        ws->protect(PROTECT_DEFAULT, nullptr);
        ws->unprotect();
    } else if (kind == row_protection::range) {
        // Only cell C2 is locked, so the columns are left with an unlocked format for the other
        // cells.
        ws->protect_range(2, 3, 2, 3);
    }
    // The style is taken after the protection step, so it starts from what A1 looks like in that
    // state.
    kiv::iStyle* bold = ws->get_style(1, 1);
    bold->set_bold(true);
    ws->set_row_style(4, 300, bold);
    bold->release();
    // Nothing was written to column 9000, so the answer comes from the row's format. It must be
    // bold, and unlocked only in the range case.
    EXPECT_TRUE(ws->cell_style(5, 9000)->bold());
    EXPECT_EQ(ws->cell_style(5, 9000)->locked(), kind != row_protection::range);
    // The bounds are read before saving, because the document is released at the end of this
    // function.
    EXPECT_TRUE(ws->last_data_cell(&last.first, &last.second));
    SAVE_AND_RELEASE(doc, path);
}

TEST_F(FeaturesRoundTrip, RowStylesUnderProtectionOnlyColumnFormatsMakeNoCells) {
    const std::string plain = file("plain.xlsx"), lifted = file("lifted.xlsx"), range = file("range.xlsx");
    std::pair<int, int> plain_last, lifted_last, range_last;
    save_styled_rows(plain, row_protection::none, plain_last);
    save_styled_rows(lifted, row_protection::lifted, lifted_last);
    save_styled_rows(range, row_protection::range, range_last);
    // A fatal failure or a skip inside the helper returns only from the helper. Without this line
    // the test would go on with files or bounds that may not exist.
    if (HasFatalFailure() || IsSkipped()) return;
    // Row 300 comes from the last styled row and column 3 from the number in C2. A cell made where
    // a styled row meets a formatted column would push the column further right.
    EXPECT_EQ(plain_last, std::make_pair(300, 3));
    EXPECT_EQ(lifted_last, plain_last);
    EXPECT_EQ(range_last, plain_last);

    // The comparisons of the bounds above need no Python, so they run even where the reader is not
    // installed.
    if (!package_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string script = write("rows.py", row_protection_script), out = file("rows.txt");
    // The files are passed in the order plain, lifted, range, which is the order of the three
    // lines expected in the output.
    ASSERT_EQ(test_python::system("/usr/bin/python3 " + script + " " + plain + " " + lifted + " " + range + " > " + out),
              0);
    // Row 5 as read: bold, locked, its cells (the one of column C) and the last column.
    EXPECT_EQ(interface_test::read_file(out), "True True 1 3\nTrue True 1 3\nTrue False 1 3\n");
}

// NaN and infinities in a file's sizes and margins: each is a value the
// library cannot use, left out with a message (the row or column keeps the
// default size); nothing not finite is saved again.
TEST_F(FeaturesRoundTrip, NotFiniteSizesAndMarginsOfAFileAreNotKept) {
    const std::string path = file("not_finite.xlsx"), saved = file("saved.xlsx");
    package_test::write_package(
        path, package_test::minimal_package(
                  {{"xl/worksheets/sheet1.xml",
                    package_test::sheet_xml("<sheetFormatPr defaultRowHeight=\"NaN\" defaultColWidth=\"INF\"/>"
                                            "<cols><col min=\"2\" max=\"2\" width=\"INF\" customWidth=\"1\"/></cols>"
                                            "<sheetData><row r=\"3\" ht=\"NaN\" customHeight=\"1\"/>"
                                            "<row r=\"4\" ht=\"INF\" customHeight=\"1\"><c r=\"A4\"><v>1</v></c></row>"
                                            "</sheetData><pageMargins left=\"NaN\" right=\"INF\" top=\"-INF\" "
                                            "bottom=\"0.5\" header=\"0.3\" footer=\"0.3\"/>")}}));
    kiv::iDocument* doc = load_document(path.c_str());
    if (!doc) SKIP_WHILE_XLSX_MISSING();
    ASSERT_NE(doc, nullptr) << run_msg();
    kiv::iWorksheet* ws = doc->get_workbook()->get_sheet(0);
    // The bottom margin is missing from this list because the file gives it a usable value. It
    // must come through as 0.5, which shows that the bad margins do not take the good one with
    // them.
    for (double margin : {ws->left_margin(), ws->right_margin(), ws->top_margin(), ws->header_margin()})
        EXPECT_TRUE(std::isfinite(margin)) << margin;
    EXPECT_EQ(ws->bottom_margin(), 0.5);
    double size = 0;
    EXPECT_TRUE(ws->is_default_row_height(3, 0));
    // Row 4 claims a custom height in the file, but its value is infinite, so the row must not
    // count as having one. The column in the next check is the same case for widths.
    EXPECT_FALSE(ws->get_custom_row_height(4, 4, &size, ROW_HEIGHT_POINT));
    EXPECT_FALSE(ws->get_custom_col_width(2, 2, &size, COL_WIDTH_CHAR));
    SAVE_AND_RELEASE(doc, saved);
    std::string sheet = interface_test::package_entry(saved, "xl/worksheets/sheet1.xml");
    // Lower case lets the two searches below catch any spelling, such as NaN or INF. The cast to
    // unsigned char is needed because tolower is undefined for negative values.
    for (char& c : sheet) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(sheet.find("nan"), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find("inf"), std::string::npos) << sheet;
    // Loading the saved file again shows that leaving the values out still gives a file the
    // library can open.
    kiv::iDocument* again = load_document(saved.c_str());
    ASSERT_NE(again, nullptr) << run_msg();
    again->release();

    // This file has a single bad value, so the last message has to be the one about it. The file
    // above has several, and its last message would depend on the order of reading.
    const std::string nan_width = file("nan_width.xlsx");
    package_test::write_package(
        nan_width, package_test::minimal_package(
                       {{"xl/worksheets/sheet1.xml",
                         package_test::sheet_xml("<cols><col min=\"2\" max=\"2\" width=\"NaN\"/></cols><sheetData/>")}}));
    kiv::iDocument* nan_doc = load_document(nan_width.c_str());
    ASSERT_NE(nan_doc, nullptr) << run_msg();
    // The whole text is compared, so the message must name the part, the element, the columns, the
    // value as written and what happens instead.
    EXPECT_EQ(message(), "xl/worksheets/sheet1.xml, element col (columns 2 to 2): the width \"NaN\" is no number; "
                         "the columns keep the default width.");
    nan_doc->release();
}

}  // namespace worksheet_features
