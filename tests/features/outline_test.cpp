/*
 * Exercises table_outline, which gives each line of an axis a level and a collapsed mark and keeps
 * them as runs over the whole axis. The tests change it through group, ungroup, set_level__,
 * set_collapsed and line insertion or deletion, then compare a stretch of lines as text. Table is
 * used as well, to check that its row and column calls reach the same behaviour. Most edge cases
 * concern spans that leave the axis or exceed the highest level, where the outline must stay as it
 * was.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "features/features_util.h"
#include "mta/table/utils/outline/table_outline.h"

namespace {

using kiv::mta::table_outline;
using kiv::test::last_message;

constexpr int kRows = 1048576;

table_outline rows() { return table_outline(1, kRows, true); }

// Levels of lines first..last as text, a collapsed line as "-level".
std::string levels(const table_outline& o, int first, int last) {
    // get_level returns the level without a sign and reports the mark through its second argument,
    // so the minus is added here: level 2 with the mark set becomes "-2".
    std::string s;
    for (int line = first; line <= last; ++line) {
        bool collapsed = false;
        const int level = o.get_level(line, collapsed);
        if (!s.empty()) s += ' ';
        s += (collapsed ? "-" : "") + std::to_string(level);
    }
    return s;
}

TEST(Outline, FreshOutlineHasNoLevels) {
    const table_outline o = rows();
    // Starts as true so that the check below sees get_level clear it and not merely leave it
    // alone.
    bool collapsed = true;
    EXPECT_EQ(o.get_level(1, collapsed), 0);
    EXPECT_FALSE(collapsed);
    EXPECT_EQ(o.get_level(0, collapsed), -1);
    EXPECT_EQ(o.get_level(kRows + 1, collapsed), -1);
    EXPECT_FALSE(o.collapsed(0));
    EXPECT_EQ(o.max_level(), 0);
    EXPECT_FALSE(o.first_data_line());
    EXPECT_FALSE(o.last_data_line());
    // An axis with no levels is one run, so a higher count elsewhere would mean that leftover runs
    // were not merged.
    EXPECT_EQ(o.levels().run_count(), 1u);
}

TEST(Outline, GroupTakesItsLinesInEitherOrder) {
    table_outline o = rows();
    o.group(5, 3, false);
    EXPECT_EQ(levels(o, 2, 6), "0 1 1 1 0");
    o.group(4, 6, true);
    EXPECT_EQ(levels(o, 2, 7), "0 1 -2 -2 -1 0");
    EXPECT_EQ(o.max_level(), 2);
}

TEST(Outline, GroupingPastTheHighestLevelIsRefused) {
    table_outline o = rows();
    o.set_level__(7, 7, 8);
    o.set_level__(3, 4, 2);
    kiv::add_msg("");
    o.group(1, 10, false);
    EXPECT_EQ(last_message(), "The highest level of the outline is 8.");
    EXPECT_EQ(levels(o, 1, 10), "0 0 2 2 0 0 8 0 0 0");
    // A collapsed line at level 8 counts too.
    o.set_level__(7, 7, -8);
    kiv::add_msg("");
    o.group(6, 8, false);
    EXPECT_EQ(last_message(), "The highest level of the outline is 8.");
    // A negative argument to set_level__ sets the level with its mark, and the limit is tested
    // against the level without the sign.
    EXPECT_EQ(levels(o, 6, 8), "0 -8 0");
}

TEST(Outline, RepeatedGroupingKeepsTheCollapsedMark) {
    table_outline o = rows();
    o.group(2, 4, true);
    o.group(2, 4, true);
    // Grouping with false raises the level but does not clear a mark that is already there.
    o.group(2, 4, false);
    EXPECT_EQ(levels(o, 1, 5), "0 -3 -3 -3 0");
}

TEST(Outline, UngroupStopsAtZeroAndDropsTheMark) {
    table_outline o = rows();
    o.ungroup(1, 3);
    EXPECT_EQ(levels(o, 1, 3), "0 0 0");
    o.group(2, 3, true);
    o.set_level__(5, 5, 3);
    o.ungroup(1, 5);
    EXPECT_EQ(levels(o, 1, 5), "0 0 0 0 2");
}

TEST(Outline, SpansReachingOutsideTheAxisChangeNothing) {
    table_outline o = rows();
    o.group(0, 5, false);
    o.group(kRows - 6, kRows + 4, false);
    o.ungroup(0, 5);
    EXPECT_EQ(o.max_level(), 0);
    EXPECT_EQ(o.levels().run_count(), 1u);
}

TEST(Outline, CollapsingMarksTheRunOfTheLineUpToTheLine) {
    table_outline o = rows();
    o.set_collapsed(4, true);  // level 0 carries no mark
    EXPECT_EQ(levels(o, 4, 4), "0");
    o.set_level__(1, 2, 2);
    o.group(3, 8, false);
    o.set_collapsed(6, true);
    EXPECT_EQ(levels(o, 1, 9), "2 2 -1 -1 -1 -1 1 1 0");
    o.set_collapsed(5, false);
    EXPECT_EQ(levels(o, 1, 9), "2 2 1 1 1 -1 1 1 0");
    o.set_collapsed(0, true);
    o.set_collapsed(kRows + 1, true);
    EXPECT_EQ(levels(o, 1, 9), "2 2 1 1 1 -1 1 1 0");
}

// The cell table's collapse used the axis's first run: rows 3 to 8 lost their level.
TEST(Outline, TableRowCollapseKeepsTheGroupsLevels) {
    kiv::mta::Table t = kiv::test::make_sheet();
    t.get_row_outline().group(3, 8, false);
    t.set_row_collapsed(6);
    for (int r = 3; r <= 8; ++r) EXPECT_EQ(t.row_outline_level(r), 1) << r;
    EXPECT_TRUE(t.row_collapsed(3));
    EXPECT_TRUE(t.row_collapsed(6));
    EXPECT_FALSE(t.row_collapsed(7));
    EXPECT_EQ(t.row_outline_level(2), 0);
    t.set_row_expand(6);
    EXPECT_FALSE(t.row_collapsed(4));
    EXPECT_EQ(t.row_outline_level(4), 1);
}

TEST(Outline, TableLevelHooksRefuseLevelsPastTheHighest) {
    kiv::mta::Table t = kiv::test::make_sheet();
    kiv::add_msg("");
    t.set_column_outline_level_(2, 4, 99);
    EXPECT_EQ(last_message(), "Illegal outline level.");
    EXPECT_EQ(t.col_outline_level(3), 0);
    kiv::add_msg("");
    t.set_column_outline_level_(2, 4, -1);
    EXPECT_EQ(last_message(), "Illegal outline level.");
    // Level 8 itself is accepted, so the range runs from 0 to 8 inclusive at its upper end.
    t.set_column_outline_level_(2, 4, 8);
    EXPECT_EQ(t.col_outline_level(4), 8);
    EXPECT_EQ(t.get_col_outline_const().max_level(), 8);
}

TEST(Outline, InsertedLinesAreUngroupedAndPushLevelsDown) {
    table_outline o = rows();
    o.group(10, 12, false);
    o.set_level__(20, 20, 2);
    o.insert_lines(10, 1);
    EXPECT_EQ(levels(o, 9, 14), "0 0 1 1 1 0");
    EXPECT_EQ(levels(o, 20, 22), "0 2 0");
    // Inside a group the new lines are at level 0 too.
    o.insert_lines(12, 2);
    EXPECT_EQ(levels(o, 10, 16), "0 1 0 0 1 1 0");
    o.insert_lines(0, 3);
    o.insert_lines(5, 0);
    EXPECT_EQ(levels(o, 10, 16), "0 1 0 0 1 1 0");
}

TEST(Outline, LevelsPushedPastTheLastLineAreLost) {
    table_outline o = rows();
    o.set_level__(kRows, kRows, 1);
    o.insert_lines(500, 1);
    EXPECT_EQ(o.max_level(), 0);
    EXPECT_EQ(o.levels().run_count(), 1u);
    // A count larger than the lines left only clears them.
    o.set_level__(3, 4, 2);
    // The count is far beyond the range of int, so it has to be limited to the lines left before
    // it enters any line arithmetic.
    o.insert_lines(3, 1ull << 40);
    EXPECT_EQ(o.max_level(), 0);
}

TEST(Outline, DeletedLinesCloseUpAndFreeLinesAtTheEnd) {
    table_outline o = rows();
    o.set_level__(5, 7, 2);
    o.set_level__(8, 8, 1);
    o.set_level__(kRows - 1, kRows, 3);
    o.delete_lines(5, 3);
    EXPECT_EQ(levels(o, 4, 6), "0 1 0");
    // Three lines are gone, so the last two move up to kRows - 4 and kRows - 3, and the three
    // lines freed at the end have level 0.
    EXPECT_EQ(levels(o, kRows - 5, kRows), "0 3 3 0 0 0");
    // A span reaching past the last line, or an empty one, changes nothing.
    o.delete_lines(kRows - 1, 3);
    o.delete_lines(5, 0);
    o.delete_lines(0, 2);
    EXPECT_EQ(levels(o, 4, 6), "0 1 0");
    EXPECT_EQ(levels(o, kRows - 5, kRows - 3), "0 3 3");
}

TEST(Outline, DataLinesBoundTheGroupedLines) {
    table_outline cols(1, 16384, false);
    cols.group(4, 9, false);
    EXPECT_EQ(cols.first_data_line(), 4);
    EXPECT_EQ(cols.last_data_line(), 9);
    cols.group(16384, 16384, true);
    EXPECT_EQ(cols.last_data_line(), 16384);
    cols.remove_all();
    EXPECT_FALSE(cols.first_data_line());
    EXPECT_EQ(cols.max_level(), 0);
}

TEST(Outline, MovedFromOutlineIsUngroupedAndUsable) {
    table_outline a = rows();
    a.group(3, 4, true);
    table_outline b(std::move(a));
    EXPECT_EQ(levels(b, 3, 4), "-1 -1");
    // The source of a move is reset to an ungrouped axis, so it can be grouped again at once.
    EXPECT_EQ(a.max_level(), 0);
    a.group(1, 1, false);
    EXPECT_EQ(levels(a, 1, 2), "1 0");
    table_outline c = rows();
    c = std::move(b);
    EXPECT_EQ(levels(c, 3, 4), "-1 -1");
    EXPECT_EQ(b.max_level(), 0);
    EXPECT_FALSE(b.last_data_line());
}

}  // namespace
