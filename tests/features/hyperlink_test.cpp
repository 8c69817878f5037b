/*
 * Checks what adding, erasing and copying hyperlinks does to the link records and to the fonts of
 * the cells they cover. Records are reached by index from 0, and erasing one moves the later ones
 * down. Three font helpers tell apart a cell with the link look, one that was never styled and one
 * whose look was taken away. The last tests deal with combining: the argument checks of the
 * combiner and the result of combining two tables.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/include/rect_splitter/table_combiner.h"
#include "features/features_util.h"

namespace {

using kiv::mta::Table;
using kiv::mta::table_hyperlink_manager;
using kiv::test::range;

// The cell's font shows the hyperlink look: theme colour 10, single underline.
bool linked(const Table& t, int row, int col) {
    const auto font = t.get_cell_style(row, col).get_font();
    // rgb must be 0 as well, so a colour the cell had before the link does not pass as the link
    // look.
    return font.color.theme == 10 && font.color.rgb == 0 && font.underline == 1;
}

// The cell's font is that of a cell nobody styled.
bool untouched(const Table& t, int row, int col) {
    // Cell 1000,1000 serves as the unstyled sample, so a test that uses this helper must not style
    // it.
    return t.get_cell_style(row, col).get_font() == t.get_cell_style(1000, 1000).get_font();
}

// The hyperlink look taken away: no colour at all, no underline.
bool cleared(const Table& t, int row, int col) {
    const auto font = t.get_cell_style(row, col).get_font();
    // Not the same as untouched(): this asks for no colour and no underline, whatever the default
    // font has.
    return font.color.is_none() && font.underline == 0;
}

class Hyperlinks : public ::testing::Test {
protected:
    Table table = kiv::test::make_sheet();
    table_hyperlink_manager& links = table.get_hyperlink_manager();
};

TEST_F(Hyperlinks, CellReferenceIsInternalAndCellsGetTheLinkLook) {
    ASSERT_TRUE(links.add(range(1, 1, 2, 2), "B5"));
    EXPECT_FALSE(links.is_external(0));
    EXPECT_EQ(links.location(0), "B5");
    for (int r = 1; r <= 2; ++r) {
        for (int c = 1; c <= 2; ++c) EXPECT_TRUE(linked(table, r, c)) << r << "," << c;
    }
    EXPECT_TRUE(untouched(table, 3, 1));
}

TEST_F(Hyperlinks, LinkLookKeepsTheRestOfTheFont) {
    kiv::mta::style_settings_t bold;
    kiv::mta::font_t font;
    font.b = true;
    // An explicit colour that the link has to replace: linked() accepts only rgb 0 with theme 10,
    // while bold has to survive.
    font.color.rgb = 0xFF00FF00;
    bold.set_font(font);
    ASSERT_TRUE(table.set_cell_style(1, 1, bold));
    ASSERT_TRUE(links.add(range(1, 1, 1, 1), "https://example.com/"));
    EXPECT_TRUE(linked(table, 1, 1));
    EXPECT_TRUE(table.get_cell_style(1, 1).get_font().b);
}

// Each text and whether a hyperlink to it points outside the workbook.
struct target_case {
    const char* text;
    bool external;
};

TEST_F(Hyperlinks, TargetsAreClassifiedByWhatTheyName) {
    std::string name = "Total", expr = "Sheet1!$A$1";
    kiv::mta::defined_name_prop props;
    // The name must exist before the links are added, since "Total" counts as internal only by
    // being a defined name.
    ASSERT_TRUE(table.set_defined_name_(name, expr, props, -1));
    const target_case cases[] = {
        {"B5", false},
        {"A1:C3", false},
        {"Total", false},                 // a defined name
        {"https://example.com/a", true},  // a web address
        {"mailto:someone@example.com", true},
        {"Table1[Amount]", true},         // a structured reference
        {"A1+A2", true},                  // several tokens
        {"./report.pdf", true},           // the parser throws on "."
        {"..\\up.xlsx", true},
        {"Sheet2!A1", false},             // a sheet this table does not know (yet)
        {"'My sheet'!A1:B2", false},
        {"report.xlsx#Sheet1!A1", true},  // a place in another file
        {"[Book.xlsx]Sheet1!A1", true},
        {"Sheet2!", true},
    };
    // Each add targets the same cell and still appends a new record, so record i belongs to case
    // i.
    std::size_t i = 0;
    for (const auto& c : cases) {
        bool added = false;
        // A text the parser throws on must still be added, so the exception may not leave add().
        // The result is kept in a variable to be asserted afterwards.
        EXPECT_NO_THROW(added = links.add(range(1, 1, 1, 1), c.text)) << c.text;
        ASSERT_TRUE(added) << c.text;
        EXPECT_EQ(links.is_external(i), c.external) << c.text;
        EXPECT_EQ(links.location(i), c.text);
        ++i;
    }
}

TEST_F(Hyperlinks, WithoutParsingTheGivenFlagDecidesAndStylesStay) {
    // With the third argument false, the last one alone sets the external flag. Both calls pass
    // the opposite of what add() would find for these texts.
    ASSERT_TRUE(links.add_link__(range(1, 1, 1, 1), "B5", false, true));
    ASSERT_TRUE(links.add_link__(range(2, 1, 2, 1), "https://x.test/", false, false));
    EXPECT_TRUE(links.is_external(0));
    EXPECT_FALSE(links.is_external(1));
    EXPECT_TRUE(untouched(table, 1, 1));
    EXPECT_TRUE(untouched(table, 2, 1));
}

TEST_F(Hyperlinks, RangeOutsideTheTableAddsNothing) {
    // Both ranges include cell 1,1 and leave the table on one side only, by row 0 here and by one
    // column below. They are refused as a whole, not clipped, so that cell keeps its font.
    EXPECT_FALSE(links.add(range(0, 1, 2, 2), "B5"));
    EXPECT_FALSE(links.add(range(1, 1, 1, kiv::max_cols + 1), "B5"));
    EXPECT_EQ(links.size(), 0u);
    EXPECT_TRUE(untouched(table, 1, 1));
}

TEST_F(Hyperlinks, EraseRemovesTheRecordAndTheLook) {
    ASSERT_TRUE(links.add(range(1, 1, 1, 1), "A9"));
    ASSERT_TRUE(links.add(range(2, 1, 3, 2), "https://two.test/"));
    ASSERT_TRUE(links.add(range(4, 1, 4, 1), "C9"));
    links.erase(1);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links.location(0), "A9");
    // The record that was at index 2 has moved into the gap at 1.
    EXPECT_EQ(links.location(1), "C9");
    EXPECT_TRUE(cleared(table, 2, 1));
    EXPECT_TRUE(cleared(table, 3, 2));
    EXPECT_TRUE(linked(table, 1, 1));
    // An index past the end is ignored.
    links.erase(5);
    EXPECT_EQ(links.size(), 2u);
}

TEST_F(Hyperlinks, DisplayTextAndTooltip) {
    ASSERT_TRUE(links.add(range(1, 1, 1, 1), "A9"));
    links.set_display(0, "Go to A9");
    links.set_tooltip(0, "the ninth row");
    links.set_display(3, "ignored");
    links.set_tooltip(3, "ignored");
    EXPECT_EQ(links.display(0), "Go to A9");
    EXPECT_EQ(links.tooltip(0), "the ninth row");
    // Index 1 is past the only record. Reading there gives empty or default values, just as the
    // setters above ignore index 3.
    EXPECT_EQ(links.display(1), "");
    EXPECT_EQ(links.tooltip(1), "");
    EXPECT_EQ(links.get_range(1), kiv::range_t{});
    EXPECT_EQ(links.location(1), "");
    EXPECT_FALSE(links.is_external(1));
    EXPECT_EQ(links.find(1, 1), 0u);
    // For a cell without a link find() returns size(), so a caller must compare with that before
    // using the index.
    EXPECT_EQ(links.find(2, 1), links.size());
}

TEST_F(Hyperlinks, CopiedTableHasItsOwnHyperlinks) {
    ASSERT_TRUE(links.add(range(1, 1, 1, 1), "A9"));
    ASSERT_TRUE(links.add(range(2, 1, 2, 1), "A10"));
    Table copy(table);
    auto& copied = copy.get_hyperlink_manager();
    // The copied manager must refer to the new table, or erasing through it would change the fonts
    // of the source.
    EXPECT_EQ(&copied.table(), &copy);
    copied.erase(0);
    EXPECT_EQ(copied.size(), 1u);
    EXPECT_EQ(links.size(), 2u);
    EXPECT_TRUE(linked(table, 1, 1));
}

TEST(TableCombiner, TakesExactlyFourCoordinates) {
    kiv::mta::tools::table_combiner combiner;
    try {
        // Caught by hand, not with EXPECT_THROW, because the message is checked too.
        combiner.add({1, 2, 3}, {7, nullptr});
        FAIL() << "three coordinates were taken";
    } catch (const kiv::general_error& e) {
        EXPECT_STREQ(e.what(), "Wrong number of parameters.");
    }
    EXPECT_THROW(combiner.add({1, 2, 3, 4, 5}, {7, nullptr}), kiv::general_error);
    combiner.add({1, 2, 3, 4}, {7, nullptr});
    ASSERT_EQ(combiner.entries().size(), 1u);
    // The third coordinate is x2, so the four are not given as position and size.
    EXPECT_EQ(combiner.entries()[0].x2, 3);
    EXPECT_EQ(combiner.entries()[0].value.id, 7);
    // A single entry leaves nothing to combine, and the result is false.
    EXPECT_FALSE(combiner.combine());
}

TEST(TableCombiner, TableCombineChangesNothing) {
    Table a = kiv::test::make_sheet();
    Table b = kiv::test::make_sheet();
    a.set_rect({0, 0, 100, 50});
    EXPECT_FALSE(Table::combine({&a, &b}));
}

}  // namespace
