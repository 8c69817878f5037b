// Sheet edits of the table manager: tables move, lengthen, widen, narrow,
// go or refuse.
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "common/include/a1_text.h"

namespace {

using kiv::max_cols;
using kiv::max_rows;
using kiv::mta::Table;
using kiv::mta::tabledef_manager_t;
using kiv::mta::tabledef_type_enum;
using kiv::test::cell_text;
using kiv::test::last_message;
using kiv::test::range;

// One sheet with its table manager. `defs` refers into `t`, so `t` has to stay declared first, and
// a copy of this struct would still edit the manager of the sheet it was copied from.
struct edit_sheet_t {
    Table t = kiv::test::make_sheet();
    tabledef_manager_t& defs = t.get_tabledef_manager();

    // Returns the range it was given, not the one the manager stored. A refused add is a non-fatal
    // failure, so the test runs on without the table.
    kiv::range_t add(const char* name, kiv::range_t r) {
        EXPECT_NE(defs.add_tabledef(tabledef_type_enum::worksheet, name, r), nullptr);
        return r;
    }
    // The range of the table, or all zeros when it is gone.
    kiv::range_t at(const char* name) const {
        const auto* def = defs.get_tabledef(name);
        return def ? def->get_range() : kiv::range_t{};
    }
    // Column names from left to right with one space between them. A missing table gives an empty
    // string, because the loop tests `def` before it reads the column count.
    std::string names(const char* name) const {
        const auto* def = defs.get_tabledef(name);
        std::string s;
        for (std::size_t i = 0; def && i < def->get_column_num(); ++i) s += (i ? " " : "") + std::string(def->get_column_name(i));
        return s;
    }
};

// Two rows go in at `row`, with the table in rows 2 to 5. At row 1 or 2 both ends shift, giving
// 4..7; at row 3 only the last row shifts, giving 2..7; at row 6 neither does. The band of columns
// has to hold the table's columns 2 to 4 whole: one that starts at column 3 would tear column 2
// off the rest.
TEST(TabledefEdit, RowInsertionMovesOrLengthens) {
    struct case_t {
        int first_col, last_col, row;
        kiv::range_t after;  // empty range: refused
    };
    const case_t cases[] = {
        {1, max_cols, 3, range(2, 2, 7, 4)},  // falls into the table: lengthens
        {1, max_cols, 2, range(4, 2, 7, 4)},  // at the first row: moves
        {1, max_cols, 6, range(2, 2, 5, 4)},  // below: untouched
        {2, 4, 3, range(2, 2, 7, 4)},         // the band spans exactly the table
        {3, max_cols, 3, kiv::range_t{}},     // cuts the table
        {1, max_cols, 1, range(4, 2, 7, 4)},
    };
    for (const auto& c : cases) {
        edit_sheet_t s;
        s.add("T", range(2, 2, 5, 4));
        // Clears the last message, so that one left by an earlier case cannot pass for this one's.
        kiv::add_msg("");
        const bool ok = s.defs.insert_row(c.first_col, c.last_col, c.row, 2);
        // The zero range is a marker here, not a result: a refused insertion has to leave the
        // table at its old range.
        const bool refused = c.after == kiv::range_t{};
        EXPECT_EQ(ok, !refused) << c.first_col << ".." << c.last_col << " @" << c.row;
        if (refused) {
            EXPECT_EQ(last_message(), "The operation would move cells in a table.");
            EXPECT_EQ(s.at("T"), range(2, 2, 5, 4));
        } else {
            EXPECT_EQ(s.at("T"), c.after) << c.first_col << ".." << c.last_col << " @" << c.row;
        }
    }
}

// The outcome depends on which of the table's rows fall into the band. With the table in rows 2 to
// 5, deleting 4..8 takes two of its rows and leaves 2..3, while 3..5 would leave a header without
// data and is refused. Taking the header is refused too, unless the whole table goes with it, as
// with 1..6.
TEST(TabledefEdit, RowDeletionShortensMovesRemovesOrRefuses) {
    struct case_t {
        kiv::range_t table;
        int first, last;
        kiv::range_t after;
        const char* message;  // null: allowed
    };
    const case_t cases[] = {
        {range(2, 2, 5, 4), 7, 8, range(2, 2, 5, 4), nullptr},
        {range(10, 2, 12, 4), 7, 8, range(8, 2, 10, 4), nullptr},
        {range(2, 2, 5, 4), 1, 6, kiv::range_t{}, nullptr},   // wholly deleted: removed
        {range(2, 2, 5, 4), 4, 8, range(2, 2, 3, 4), nullptr},  // loses its rows 4 and 5
        {range(2, 2, 5, 4), 3, 3, range(2, 2, 4, 4), nullptr},  // a data row in the middle
        {range(2, 2, 5, 4), 1, 3, range(2, 2, 5, 4), "The operation would delete table header."},
        {range(2, 2, 5, 4), 3, 5, range(2, 2, 5, 4), "The operation would delete all cells in a table."},
        {range(2, 2, 5, 4), 3, 9, range(2, 2, 5, 4), "The operation would delete all cells in a table."},
    };
    for (const auto& c : cases) {
        edit_sheet_t s;
        s.add("T", c.table);
        kiv::add_msg("");
        // Both pairs are passed with the larger end first, so these cases also hold the manager to
        // taking the ends of a band in either order.
        EXPECT_EQ(s.defs.delete_row(max_cols, 1, c.last, c.first), c.message == nullptr) << c.first << ".." << c.last;
        if (c.message) {
            EXPECT_EQ(last_message(), c.message);
        }
        EXPECT_EQ(s.at("T"), c.after) << c.first << ".." << c.last;
    }
    // A band narrower than the table refuses.
    edit_sheet_t s;
    // Row 1 lies above the table, so its rows 5 to 8 would have to move up, but the band of
    // columns 3 to 10 leaves out column 2.
    s.add("T", range(5, 2, 8, 4));
    EXPECT_FALSE(s.defs.delete_row(3, 10, 1, 1));
    EXPECT_EQ(last_message(), "The operation would move cells in a table.");
}

// When two tables refuse a row deletion for different reasons, the first of
// them in the manager's order names the refusal, whatever moved or renamed
// the tables before.
TEST(TabledefEdit, TheFirstRefusingTableInTheManagersOrderGivesTheMessage) {
    const std::string move_msg = "The operation would move cells in a table.";
    const std::string header_msg = "The operation would delete table header.";
    // Gathers the messages of all pairs and rounds. The check at the end needs both kinds,
    // otherwise the test would hold even if one reason took precedence over the other.
    std::set<std::string> seen;
    // The test does not presume how the manager orders names. It tries several pairs, some of them
    // in both roles, to get either table listed first.
    const char* const names[][2] = {{"A", "B"}, {"B", "A"}, {"Sales1", "Sales2"}, {"Sales2", "Sales1"}, {"X", "T9"}};
    for (const auto& pair : names) {
        edit_sheet_t s;
        // `wide` sticks out of the band of columns 1..10; the deletion would
        // take the header row of `cut`.
        const char* wide = pair[0];
        const char* cut = pair[1];
        // Columns 8 to 12 against a band that ends at column 10: columns 11 and 12 would stay
        // behind while the others move.
        s.add(wide, range(5, 8, 8, 12));
        s.add(cut, range(5, 2, 8, 4));
        // Fills the sheet up to 40 tables. The row grows by 4 with each table while a table is 3
        // rows high, so they never touch: size 3 gives rows 42..44, size 4 gives 46..48.
        for (s.add("Other", range(20, 2, 22, 4)); s.defs.size() < 40;) {
            const std::string more = "More" + std::to_string(s.defs.size());
            const int row = 30 + 4 * static_cast<int>(s.defs.size());
            s.add(more.c_str(), range(row, 2, row + 2, 4));
        }
        // Walks the tables in the manager's own order and answers with the reason of whichever of
        // the two comes first. It captures by reference, so it follows `cut` when that is renamed
        // below.
        const auto expected = [&] {
            for (const auto& [name, t] : s.defs.tabledef()) {
                if (name == wide) return move_msg;
                if (name == cut) return header_msg;
            }
            return std::string();
        };
        for (int round = 0; round < 3; ++round) {
            // Read anew in each round because the insertions push the tables down by 1, 2 and 3
            // rows: the header is at row 5, then 6, then 8.
            const int header = s.at(cut).first.row;
            const auto before_wide = s.at(wide), before_cut = s.at(cut);
            kiv::add_msg("");
            EXPECT_FALSE(s.defs.delete_row(1, 10, header, header)) << wide << " " << round;
            EXPECT_EQ(last_message(), expected()) << wide << " " << round;
            seen.insert(last_message());
            EXPECT_EQ(s.at(wide), before_wide);
            EXPECT_EQ(s.at(cut), before_cut);
            // Both move down, then the refusing pair is filed anew under
            // other names, which may change their order.
            ASSERT_TRUE(s.defs.insert_row(1, max_cols, 1, 1 + round));
            if (round == 1) {
                // `cut` has to take the new name as well, or the next round would look up a table
                // that is no longer listed.
                ASSERT_NE(s.defs.rename_tabledef(cut, "Renamed"), nullptr);
                cut = "Renamed";
            }
        }
    }
    // Both orders came up, so the order was what decided.
    EXPECT_EQ(seen, (std::set<std::string>{move_msg, header_msg}));
}

// These edits go through the cell table, so the cells and the table records have to move together.
// The table covers columns 3 to 6. Inserting at 4 widens it and names the new column after the
// largest number in use, 3, hence column4; inserting at 3, its first column, only moves it.
// Deleting 1..3 takes Column0 and pulls the rest to columns 1..3.
TEST(TabledefEdit, ColumnEditsThroughTheCellTable) {
    struct case_t {
        bool insert;
        int a, b;  // insert_col(column a, count b) or delete_col(a..b)
        kiv::range_t after;
        const char* names;
    };
    const case_t cases[] = {
        {true, 4, 1, range(1, 3, 4, 7), "Column0 column4 Column1 Column2 Column3"},
        {true, 4, 2, range(1, 3, 4, 8), "Column0 column4 column5 Column1 Column2 Column3"},
        {true, 3, 1, range(1, 4, 4, 7), "Column0 Column1 Column2 Column3"},
        {false, 4, 5, range(1, 3, 4, 4), "Column0 Column3"},
        {false, 1, 3, range(1, 1, 4, 3), "Column1 Column2 Column3"},
        {false, 5, 8, range(1, 3, 4, 4), "Column0 Column1"},
        {false, 3, 6, kiv::range_t{}, ""},
        {false, 1, 2, range(1, 1, 4, 4), "Column0 Column1 Column2 Column3"},
    };
    for (const auto& c : cases) {
        edit_sheet_t s;
        s.add("T", range(1, 3, 4, 6));  // C1:F4
        // Gives the header cells the texts of the automatic column names, so that cells and
        // records agree before the edit.
        for (int col = 3; col <= 6; ++col) s.t.set_string(1, col, "Column" + std::to_string(col - 3), true);
        ASSERT_TRUE(c.insert ? s.t.insert_col(1, max_rows, c.a, c.b) : s.t.delete_col(1, max_rows, c.a, c.b));
        EXPECT_EQ(s.at("T"), c.after) << (c.insert ? "insert " : "delete ") << c.a << "," << c.b;
        EXPECT_EQ(s.names("T"), c.names) << (c.insert ? "insert " : "delete ") << c.a << "," << c.b;
        // The header cells match the column names.
        if (const auto* def = s.defs.get_tabledef("T")) {
            for (std::size_t i = 0; i < def->get_column_num(); ++i) {
                EXPECT_EQ(cell_text(s.t, 1, def->get_range().first.col + static_cast<int>(i)),
                          "text:" + std::string(def->get_column_name(i)));
            }
        }
    }
}

// The counterpart for columns: the band is one of rows and has to hold the table's rows 3 to 6.
// The band 4..10 leaves out row 3, and 1..5 leaves out row 6.
TEST(TabledefEdit, ColumnEditsRefuseTablesOutsideTheRowBand) {
    edit_sheet_t s;
    s.add("T", range(3, 3, 6, 5));
    EXPECT_FALSE(s.defs.insert_col(4, 10, 2, 1));
    EXPECT_EQ(last_message(), "The operation would move cells in a table.");
    EXPECT_FALSE(s.defs.delete_col(1, 5, 4, 4));
    EXPECT_EQ(last_message(), "The operation would move cells in a table.");
    // A band of rows holding the whole table is enough.
    ASSERT_TRUE(s.defs.insert_col(10, 3, 1, 2));
    EXPECT_EQ(s.at("T"), range(3, 5, 6, 7));
    EXPECT_FALSE(s.defs.insert_col(1, 10, 1, 0));
    EXPECT_EQ(last_message(), "Insert at least one column.");
}

// The limit is exact. Low ends one row before the last, so two rows would push it to max_rows + 1,
// while one row brings it to max_rows. Right ends one column before the last; two columns inserted
// inside it would lengthen it past the edge in the same way.
TEST(TabledefEdit, TablesAreNotPushedPastTheSheetsEnd) {
    edit_sheet_t s;
    s.add("Low", range(max_rows - 3, 1, max_rows - 1, 2));
    s.add("Right", range(1, max_cols - 2, 3, max_cols - 1));
    kiv::add_msg("");
    EXPECT_FALSE(s.defs.insert_row(1, 2, 1, 2));
    EXPECT_EQ(last_message(), "Cannot insert row because it would push non-empty cells off the end of the table.");
    EXPECT_FALSE(s.defs.insert_col(1, 3, max_cols - 1, 2));
    EXPECT_EQ(last_message(), "Cannot insert column because it would push non-empty cells off the end of the table.");
    ASSERT_TRUE(s.defs.insert_row(1, 2, 1, 1));
    ASSERT_TRUE(s.defs.insert_col(1, 3, 1, 1));
    EXPECT_EQ(s.at("Low"), range(max_rows - 2, 1, max_rows, 2));
    EXPECT_EQ(s.at("Right"), range(1, max_cols - 1, 3, max_cols));
}

// The inserted column takes the name column2 itself, which is why the next name is column3. `def`
// is kept across the edit, as the manager changes the record in place.
TEST(TabledefEdit, AutomaticColumnNamesCountOnFromTheLargestNumber) {
    edit_sheet_t s;
    s.add("T", range(1, 1, 2, 2));  // Column0, Column1
    const auto* def = s.defs.get_tabledef("T");
    EXPECT_EQ(def->next_column_name(), "column2");
    ASSERT_TRUE(s.defs.insert_col(1, 2, 2, 1));
    EXPECT_EQ(def->next_column_name(), "column3");
}

}  // namespace

// A table's autoFilter and sortState ranges (and its filter column) move
// with the table: "table | filter [colIds] | sort state and condition".
TEST(TabledefEdit, FilterAndSortRangesFollowTheTable) {
    using kiv::mta::auto_filter_t;
    using kiv::mta::sort_state_t;
    using kiv::mta::tabledef_t;
    auto a1 = [](const kiv::range_t& r) { return kiv::to_a1_range_string(r); };
    // Puts the state into one string, so that a case can state table, filter and sort ranges
    // together. A filter or sort state that is gone leaves its field empty.
    auto describe = [&](const tabledef_t* def) {
        if (!def) return std::string("gone");
        std::string s = a1(def->get_range()) + " |";
        if (const auto* f = def->get_auto_filter()) {
            s += " " + a1(f->ref) + " [";
            for (const auto& c : f->columns) s += std::to_string(c.colId);
            s += "]";
        }
        s += " |";
        if (const auto* st = def->get_sort_state()) {
            s += " " + a1(st->ref);
            for (const auto& c : st->conditions) s += " " + a1(c.ref);
        }
        return s;
    };
    struct case_t {
        const char* edit;
        std::function<bool(edit_sheet_t&)> run;
        const char* after;
    };
    // The filter ends one row above the totals row, and a colId counts from the table's first
    // column, starting at 0. A column inserted inside the table therefore turns 2 into 3, while
    // one inserted before it leaves 2 alone. A row inserted at the totals row 7 becomes a data
    // row, so the filter grows to row 7. Deleting the sorted column drops the whole sort state but
    // keeps the filter range.
    const case_t cases[] = {
        {"rows into the data", [](edit_sheet_t& s) { return s.t.insert_row(1, max_cols, 4, 2); },
         "B2:D9 | B2:D8 [2] | B3:D8 D3:D8"},
        {"a row at the totals row", [](edit_sheet_t& s) { return s.t.insert_row(1, max_cols, 7, 1); },
         "B2:D8 | B2:D7 [2] | B3:D7 D3:D7"},
        {"rows above", [](edit_sheet_t& s) { return s.t.insert_row(1, max_cols, 1, 2); },
         "B4:D9 | B4:D8 [2] | B5:D8 D5:D8"},
        {"data rows deleted", [](edit_sheet_t& s) { return s.t.delete_row(1, max_cols, 3, 4); },
         "B2:D5 | B2:D4 [2] | B3:D4 D3:D4"},
        {"the totals row deleted", [](edit_sheet_t& s) { return s.t.delete_row(1, max_cols, 7, 7); },
         "B2:D6 | B2:D6 [2] | B3:D6 D3:D6"},
        {"a column inserted inside", [](edit_sheet_t& s) { return s.t.insert_col(1, max_rows, 3, 1); },
         "B2:E7 | B2:E6 [3] | B3:E6 E3:E6"},
        {"a column inserted before", [](edit_sheet_t& s) { return s.t.insert_col(1, max_rows, 1, 1); },
         "C2:E7 | C2:E6 [2] | C3:E6 E3:E6"},
        {"the filtered and sorted column deleted", [](edit_sheet_t& s) { return s.t.delete_col(1, max_rows, 4, 4); },
         "B2:C7 | B2:C6 [] |"},
        {"the first column deleted", [](edit_sheet_t& s) { return s.t.delete_col(1, max_rows, 2, 2); },
         "B2:C7 | B2:C6 [1] | B3:C6 C3:C6"},
        {"totals row off", [](edit_sheet_t& s) { return s.defs.set_display_totals_row("T", false); },
         "B2:D6 | B2:D6 [2] | B3:D6 D3:D6"},
        {"a column inserted at the table's first",
         [](edit_sheet_t& s) { return s.defs.get_tabledef("T")->insert_column(0, "New"); },
         "B2:E7 | B2:E6 [3] | B3:E6 E3:E6"},
    };
    for (const auto& c : cases) {
        edit_sheet_t s;
        s.add("T", range(2, 2, 6, 4));
        // The totals row comes first, so the table already reaches row 7 when the filter and the
        // sort state are set to end at row 6.
        ASSERT_TRUE(s.defs.set_display_totals_row("T", true));
        tabledef_t* def = s.defs.get_tabledef("T");
        auto filter = std::make_unique<auto_filter_t>();
        filter->ref = range(2, 2, 6, 4);
        filter->columns.emplace_back().colId = 2;
        def->set_auto_filter(std::move(filter));
        auto state = std::make_unique<sort_state_t>();
        state->ref = range(3, 2, 6, 4);
        state->conditions.emplace_back().ref = range(3, 4, 6, 4);
        def->set_sort_state(std::move(state));
        ASSERT_EQ(describe(def), "B2:D7 | B2:D6 [2] | B3:D6 D3:D6");
        EXPECT_TRUE(c.run(s)) << c.edit << ": " << last_message();
        // Looked up by name again, so that a table removed by an edit would read as "gone" and not
        // be reached through the old pointer.
        EXPECT_EQ(describe(s.defs.get_tabledef("T")), c.after) << c.edit;
    }
}
