// Tables (list objects): the record of one table and the sheet's manager.
#include "table_fixture.h"

#include "common/include/text_case.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using kiv::max_cols;
using kiv::max_rows;
using kiv::mta::Table;
using kiv::mta::tabledef_column_t;
using kiv::mta::tabledef_manager_t;
using kiv::mta::tabledef_t;
using kiv::mta::tabledef_type_enum;
using kiv::test::cell_text;
using kiv::test::last_message;
using kiv::test::range;

// The table type that the manager accepts here; queryTable and xml are refused in ChecksInOrder.
constexpr auto worksheet = tabledef_type_enum::worksheet;

// A fresh sheet and its manager. `defs` refers into `t`, which therefore has to be declared before
// it.
struct sheet_t {
    Table t = kiv::test::make_sheet();
    tabledef_manager_t& defs = t.get_tabledef_manager();

    // Hands out the manager's own record, so later edits of the table show through the pointer. A
    // refused add reports the manager's message and returns null without ending the test.
    tabledef_t* add(const char* name, kiv::range_t r) {
        tabledef_t* def = defs.add_tabledef(worksheet, name, r);
        EXPECT_NE(def, nullptr) << name << ": " << last_message();
        return def;
    }
};

std::string names(const tabledef_t& def) {
    std::string s;
    for (unsigned long i = 0; i < def.get_column_num(); ++i) s += (i ? "," : "") + std::string(def.get_column_name(i));
    return s;
}

std::string ids(const tabledef_t& def) {
    std::string s;
    for (unsigned long i = 0; i < def.get_column_num(); ++i) s += (i ? "," : "") + std::to_string(def.get_column(i).id);
    return s;
}

// Columns with the given names, ready for set_columns.
std::deque<tabledef_column_t> columns(std::initializer_list<const char*> list) {
    // Only the names are filled in; the ids and other fields keep the defaults of the record.
    std::deque<tabledef_column_t> out;
    for (const char* name : list) {
        tabledef_column_t c;
        c.name = name;
        out.push_back(c);
    }
    return out;
}

// The table is 3 columns wide, so column indexes run from 0 to 2, while the ids start at 1 and the
// automatic names at Column0.
TEST(Tabledef, ANewTableHasTheDefaults) {
    sheet_t s;
    const tabledef_t* def = s.add("Sales", range(2, 2, 5, 4));
    EXPECT_EQ(def->get_type(), worksheet);
    EXPECT_EQ(def->get_display_name(), "Sales");
    EXPECT_EQ(def->get_style_name(), "TableStyleMedium2");
    EXPECT_EQ(def->get_data_cell_style(), "TableStyleMedium2");
    EXPECT_EQ(def->get_header_row_cell_style(), "");
    EXPECT_EQ(def->get_total_row_cell_style(), "");
    EXPECT_TRUE(def->row_strips());
    EXPECT_EQ(def->get_comments(), "");
    // A default record with only the id filled in. Comparing it whole also covers the attributes
    // that are not checked one by one below.
    kiv::mta::tabledef_attr_t expected;
    expected.id = def->get_id();
    EXPECT_EQ(def->get_attr(), expected);
    EXPECT_EQ(expected.header_row_count, 1);
    EXPECT_EQ(expected.totals_row_count, 0);
    EXPECT_EQ(expected.connection_id, -1);
    EXPECT_FALSE(expected.published);
    // The range carries the sheet's table id; columns are numbered from 1.
    EXPECT_EQ(def->get_range().first.table_id, s.t.get_table_id());
    EXPECT_EQ(names(*def), "Column0,Column1,Column2");
    EXPECT_EQ(ids(*def), "1,2,3");
    EXPECT_EQ(def->get_header_range(), range(2, 2, 2, 4));
    // Index 3 is one past the last column. The getter answers with an id of -1 and an empty name,
    // and does not throw.
    const tabledef_column_t none = def->get_column(3);
    EXPECT_EQ(none.id, -1);
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(def->get_column_name(3), "");
}

// A setter that is given a name it does not know keeps the earlier one. The table's own style
// takes table style names, whereas the settings for cells take the workbook's cell styles as well
// as table styles.
TEST(Tabledef, StyleNamesAreTableStylesAndCellStylesOfTheWorkbook) {
    sheet_t s;
    tabledef_t* def = s.add("T", range(1, 1, 3, 2));
    def->set_style_name("TableStyleLight9");
    EXPECT_EQ(def->get_style_name(), "TableStyleLight9");
    // Neither an unknown nor an empty name may replace TableStyleLight9.
    def->set_style_name("MyStyle");
    def->set_style_name("");
    EXPECT_EQ(def->get_style_name(), "TableStyleLight9");
    def->set_data_cell_style("NoSuchStyle");
    EXPECT_EQ(def->get_data_cell_style(), "TableStyleMedium2");
    // Cell style names are those of the workbook's cell styles.
    def->set_data_cell_style("normal");
    def->set_header_row_cell_style("normal");
    def->set_total_row_cell_style("TableStyleLight2");
    EXPECT_EQ(def->get_data_cell_style(), "normal");
    EXPECT_EQ(def->get_header_row_cell_style(), "normal");
    EXPECT_EQ(def->get_total_row_cell_style(), "TableStyleLight2");
    kiv::add_msg("");
    // The style record is taken whole or not at all: with an unknown name the stripes flag is
    // dropped too, so row_strips() stays true. Unlike the plain setter above, this call is checked
    // for its message.
    def->set_style_info({"MyStyle", false});
    EXPECT_EQ(last_message(), "No such table style: MyStyle");
    EXPECT_EQ(def->get_style_name(), "TableStyleLight9");
    EXPECT_TRUE(def->row_strips());
    def->set_style_info({"TableStyleDark11", false});
    EXPECT_EQ(def->get_style_info().name, "TableStyleDark11");
    EXPECT_FALSE(def->get_style_info().show_row_stripes);
}

// These setters report nothing, so a caller learns of an ignored value only by reading it back.
TEST(Tabledef, PlainSettersIgnoreWhatTheyCannotTake) {
    sheet_t s;
    tabledef_t* def = s.add("T", range(1, 1, 3, 2));
    // A table has one header row or none: 2 is ignored and the count stays 1, while 0 is taken.
    def->set_header_count(2);
    EXPECT_EQ(def->get_header_count(), 1u);
    def->set_header_count(0);
    EXPECT_EQ(def->get_header_count(), 0u);
    def->set_total_count(5);
    EXPECT_FALSE(def->display_totals_row());
    def->set_display_name("");
    def->set_comments("");
    EXPECT_EQ(def->get_display_name(), "T");
    def->set_comments("note");
    EXPECT_EQ(def->get_comments(), "note");
    def->set_totals_row_func(1, kiv::mta::totals_row_func_enum::sum);
    // The table has two columns, so index 2 is past the end. The write is dropped, and reading
    // that index gives none.
    def->set_totals_row_func(2, kiv::mta::totals_row_func_enum::max);
    EXPECT_EQ(def->get_totals_row_func(1), kiv::mta::totals_row_func_enum::sum);
    EXPECT_EQ(def->get_totals_row_func(2), kiv::mta::totals_row_func_enum::none);
    def->set_totals_row_label("");
    EXPECT_EQ(def->get_totals_row_label(), "");
    // The label of the totals row is kept in the record of the first column, as the check on
    // column 0 shows.
    def->set_totals_row_label("Sum");
    EXPECT_EQ(def->get_totals_row_label(), "Sum");
    EXPECT_EQ(def->get_column(0).totals_row_label, "Sum");
}

// The range sets the width, and the records have to match it. This also holds the copy of a
// table's content to being a deep one, down to the filters of a single filter column.
TEST(Tabledef, SetColumnsTakesAsManyRecordsAsTheRangeIsWide) {
    sheet_t s;
    tabledef_t* def = s.add("T", range(1, 1, 3, 3));
    auto one = columns({"A"});
    // A wrong count is reported by an exception, not through the message list. The ADD_FAILURE is
    // reached only when nothing was thrown.
    try {
        def->set_columns(one);
        ADD_FAILURE() << "nothing thrown";
    } catch (const kiv::mta_error& e) {
        EXPECT_STREQ(e.what(), "The number of columns added does not match the number of columns in table.");
    }
    auto three = columns({"A", "B", "C"});
    three[2].id = 9;
    def->set_columns(three);
    EXPECT_EQ(names(*def), "A,B,C");
    EXPECT_EQ(def->get_column(2).id, 9);  // records are taken as given
    // A copy of the content has a column map over its own records, and
    // filter and sort records of its own.
    auto filter = std::make_unique<kiv::mta::auto_filter_t>();
    // Fills each nested level, because a null pointer in the source would leave nothing to tell a
    // deep copy from a shared one.
    filter->columns.emplace_back().filters = std::make_unique<kiv::mta::filters_t>();
    filter->sort_state = std::make_unique<kiv::mta::sort_state_t>();
    def->set_auto_filter(std::move(filter));
    def->set_sort_state(std::make_unique<kiv::mta::sort_state_t>());
    const kiv::mta::tabledef_data_t copy = def->data();
    ASSERT_EQ(copy.column_map.size(), 3u);
    // The map goes from the case-folded name to the index of the column, so each entry has to lead
    // back to a record with that name in the copy itself.
    for (const auto& [name, index] : copy.column_map) EXPECT_EQ(name, kiv::folded_nocase(copy.columns[index].name));
    ASSERT_TRUE(copy.auto_filter && copy.sort_state && copy.auto_filter->sort_state);
    EXPECT_NE(copy.auto_filter.get(), def->get_auto_filter());
    ASSERT_NE(copy.auto_filter->columns.at(0).filters, nullptr);
    EXPECT_NE(copy.auto_filter->columns[0].filters.get(), def->get_auto_filter()->columns[0].filters.get());
    EXPECT_NE(copy.sort_state.get(), def->get_sort_state());
    // B belongs to column 1 since set_columns, so the refusal shows that the names it brought in
    // are the ones checked for duplicates.
    EXPECT_FALSE(def->set_column_name(0, "B"));
    EXPECT_EQ(last_message(), "The setting column name already exists.");
}

// The next name is one above the largest number that follows "column" in any letter case. Text
// after the number is passed over, so column7x counts as 7 and gives column8, and the blank in
// "COLUMN 12" does no harm. columnA has no number, and Col1 does not begin with the word, so
// neither counts.
TEST(Tabledef, AutomaticColumnNames) {
    struct case_t {
        std::initializer_list<const char*> names;
        const char* next;
    };
    const case_t cases[] = {
        {{"Column1", "column7x"}, "column8"},
        {{"Column1", "columnA"}, "column2"},
        {{"Col1"}, "column1"},
        {{"COLUMN 12", "column-4"}, "column13"},
    };
    for (const auto& c : cases) {
        Table t = kiv::test::make_sheet();
        tabledef_t def(t);
        // The range has to be set before the columns, since set_columns throws unless the range is
        // as wide as the list is long.
        def.set_range__(range(1, 1, 2, static_cast<int>(c.names.size())));
        auto list = columns(c.names);
        def.set_columns(list);
        EXPECT_EQ(def.next_column_name(), c.next) << *c.names.begin();
    }
    Table t = kiv::test::make_sheet();
    EXPECT_EQ(tabledef_t(t).next_column_name(), "column1");  // no columns at all
}

// A column name and its header cell are kept in step: renaming writes the cell, and clearing the
// cell brings the name back. Without a header row that tie is off, and the first row holds plain
// data.
TEST(Tabledef, RenamingAColumnWritesItsHeaderCell) {
    sheet_t s;
    tabledef_t* def = s.add("T", range(2, 2, 4, 4));
    // Column0 is the name of another column. This refusal and the two after it must leave the
    // names as they were, which the list after the first rename confirms.
    EXPECT_FALSE(def->set_column_name(1, "Column0"));
    EXPECT_EQ(last_message(), "The setting column name already exists.");
    EXPECT_FALSE(def->set_column_name(3, "X"));
    EXPECT_EQ(last_message(), "The column index is out of range.");
    EXPECT_FALSE(def->set_column_name(1, ""));
    EXPECT_EQ(last_message(), "The column name cannot be empty.");
    ASSERT_TRUE(def->set_column_name(1, "Price"));
    EXPECT_EQ(names(*def), "Column0,Price,Column2");
    EXPECT_EQ(cell_text(s.t, 2, 3), "text:Price");
    // The old name is free again.
    ASSERT_TRUE(def->set_column_name(2, "Column1"));
    // A table without a header row has no header cell to write.
    ASSERT_TRUE(s.t.set_value(2, 2, 5, true));
    // From here row 2 is data, so the rename to Qty has to leave the 5 in it alone.
    def->set_header_count(0);
    ASSERT_TRUE(def->set_column_name(0, "Qty"));
    EXPECT_EQ(cell_text(s.t, 2, 2), "int:5");
    // Nor is a name written back when its first row is cleared.
    s.t.delete_range_value(range(2, 2, 2, 2));
    EXPECT_EQ(cell_text(s.t, 2, 2), "empty");
    // With the header row back, clearing the same cell writes back the current name, Qty, although
    // the rename itself never reached the cell.
    def->set_header_count(1);
    s.t.delete_range_value(range(2, 2, 2, 2));
    EXPECT_EQ(cell_text(s.t, 2, 2), "text:Qty");
}

// `index` is the place the new column will have; the columns from there on move right, and the
// table keeps its first column. With index 1, A,B,C becomes A,N,B,C and the range grows from
// columns 3..5 to 3..6.
TEST(Tabledef, InsertingANamedColumn) {
    struct case_t {
        unsigned long index;
        const char* names;
        kiv::range_t after;
    };
    const case_t cases[] = {
        {0, "N,A,B,C", range(1, 3, 4, 6)},
        {1, "A,N,B,C", range(1, 3, 4, 6)},
        {2, "A,B,N,C", range(1, 3, 4, 6)},
    };
    for (const auto& c : cases) {
        sheet_t s;
        tabledef_t* def = s.add("T", range(1, 3, 4, 5));
        auto abc = columns({"A", "B", "C"});
        def->set_columns(abc);
        // The header cells get the same letters as the records, so that the comparison after the
        // insertion shows cells and names moving together.
        for (int i = 0; i < 3; ++i) s.t.set_string(1, 3 + i, std::string(1, static_cast<char>('A' + i)), true);
        ASSERT_TRUE(def->insert_column(c.index, "N")) << last_message();
        EXPECT_EQ(names(*def), c.names) << c.index;
        // The ids follow the position from left to right, so the new column is not simply given
        // the next free number.
        EXPECT_EQ(ids(*def), "1,2,3,4") << c.index;
        EXPECT_EQ(def->get_range(), c.after) << c.index;
        for (unsigned long i = 0; i < 4; ++i) {
            EXPECT_EQ(cell_text(s.t, 1, 3 + static_cast<int>(i)), "text:" + std::string(def->get_column_name(i)));
        }
    }
    sheet_t s;
    tabledef_t* def = s.add("T", range(1, 3, 4, 5));
    struct refusal_t {
        unsigned long index;
        const char* name;
        const char* message;
    };
    // Index 3 is refused for a table of three columns: a column can be put before an existing one,
    // but not appended after the last.
    const refusal_t refusals[] = {
        {3, "N", "The column index is out of range."},
        {0, "Column1", "The column name already exists."},
        {0, "", "The column name cannot be empty."},
    };
    for (const auto& r : refusals) {
        EXPECT_FALSE(def->insert_column(r.index, r.name));
        EXPECT_EQ(last_message(), r.message);
    }
    // This table already ends at max_cols, so it has no room to widen.
    tabledef_t* edge = s.add("Edge", range(1, max_cols - 1, 3, max_cols));
    EXPECT_FALSE(edge->insert_column(0, "N"));
    EXPECT_EQ(last_message(), "The rightmost column of the table is already the largest column number.");
    // None of the refused calls has changed the first table.
    EXPECT_EQ(def->get_range(), range(1, 3, 4, 5));
}

// Columns can be deleted by index or by name. The remaining ids close up, so after Column1 goes,
// Column2 takes id 2.
TEST(Tabledef, DeletingColumns) {
    sheet_t s;
    tabledef_t* def = s.add("T", range(1, 2, 3, 4));
    EXPECT_FALSE(def->delete_column(3ul));
    EXPECT_EQ(last_message(), "Index out of range.");
    kiv::add_msg("");
    // An unknown or empty name fails without a message, unlike an index out of range.
    EXPECT_FALSE(def->delete_column("Nope"));
    EXPECT_FALSE(def->delete_column(""));
    EXPECT_EQ(last_message(), "");
    ASSERT_TRUE(def->delete_column("Column1"));
    EXPECT_EQ(names(*def), "Column0,Column2");
    EXPECT_EQ(ids(*def), "1,2");
    EXPECT_EQ(def->get_range(), range(1, 2, 3, 3));
    ASSERT_TRUE(def->delete_column(0ul));
    // `def` is not used after this call, because the manager no longer holds the table.
    ASSERT_TRUE(def->delete_column(0ul));  // the last column takes the table along
    EXPECT_EQ(s.defs.size(), 0u);
}

// Rows are counted from 0 at the first data row, leaving out the header. With a single data row,
// index 0 may not be deleted and index 1 is out of range for both calls.
TEST(Tabledef, RowsByIndex) {
    sheet_t s;
    tabledef_t* def = s.add("T", range(2, 2, 3, 3));  // a header and one data row
    EXPECT_FALSE(def->delete_row(0));
    EXPECT_EQ(last_message(), "A table with only one row does not allow deletion of rows.");
    EXPECT_FALSE(def->delete_row(1));
    EXPECT_EQ(last_message(), "The row to be deleted is out of range.");
    EXPECT_FALSE(def->insert_row(1));
    EXPECT_EQ(last_message(), "The row to be inserted is out of range.");
    // The 7 marks the old data row: it has to be in row 4 after the insertion, and gone once index
    // 1, which is then row 4, is deleted.
    ASSERT_TRUE(s.t.set_value(3, 2, 7));
    ASSERT_TRUE(def->insert_row(0));  // a new first data row
    EXPECT_EQ(def->get_range(), range(2, 2, 4, 3));
    EXPECT_EQ(cell_text(s.t, 4, 2), "int:7");
    ASSERT_TRUE(def->delete_row(1));
    EXPECT_EQ(def->get_range(), range(2, 2, 3, 3));
    EXPECT_EQ(cell_text(s.t, 3, 2), "empty");
    // The table already ends in the sheet's last row, so even a valid index is refused.
    tabledef_t* bottom = s.add("Bottom", range(max_rows - 2, 2, max_rows, 3));
    EXPECT_FALSE(bottom->insert_row(0));
    EXPECT_EQ(last_message(), "The row at the bottom of the table is already the largest row number.");
}

// Switching the totals row on adds a row below the data and writes the label in its first column,
// Total when none was set. Switching it off shortens the table and empties that row.
TEST(Tabledef, TheTotalsRow) {
    sheet_t s;
    tabledef_t* def = s.add("T", range(2, 2, 5, 4));
    ASSERT_TRUE(def->set_display_totals_row(true));
    EXPECT_TRUE(def->display_totals_row());
    EXPECT_EQ(def->get_range(), range(2, 2, 6, 4));
    EXPECT_EQ(cell_text(s.t, 6, 2), "text:Total");
    EXPECT_EQ(def->get_totals_row_label(), "Total");
    // A second value in the totals row, away from the label, shows that the whole row is emptied
    // and not just the label's cell.
    ASSERT_TRUE(s.t.set_value(6, 4, 12, true));
    ASSERT_TRUE(def->set_display_totals_row(false));
    EXPECT_EQ(def->get_range(), range(2, 2, 5, 4));
    EXPECT_EQ(cell_text(s.t, 6, 2), "empty");
    EXPECT_EQ(cell_text(s.t, 6, 4), "empty");
    // A label of its own is written back.
    def->set_totals_row_label("Sum");
    ASSERT_TRUE(def->set_display_totals_row(true));
    EXPECT_EQ(cell_text(s.t, 6, 2), "text:Sum");
    // A table at the sheet's last row cannot grow a totals row.
    tabledef_t* bottom = s.add("Bottom", range(max_rows - 2, 2, max_rows, 3));
    // The refusal comes before anything changes: both the flag and the range stay as they were.
    EXPECT_FALSE(bottom->set_display_totals_row(true));
    EXPECT_EQ(last_message(), "The row at the bottom of the table is already the largest row number.");
    EXPECT_FALSE(bottom->display_totals_row());
    EXPECT_EQ(bottom->get_range(), range(max_rows - 2, 2, max_rows, 3));
}

// From the third case on, the request breaks a rule and often a later one too, and the message has
// to name the first. The order is type, empty name, name in use, range outside the sheet, overlap
// with a table, partly covered merge. The range with row 0, for example, also reaches into T1 but
// is reported as out of scope.
TEST(TabledefManager, ChecksInOrder) {
    sheet_t s;
    s.add("T1", range(2, 2, 5, 4));
    // A merge over A10:B11, of which the last case's range B11:C13 takes only the cell B11.
    ASSERT_TRUE(s.t.get_merge_cell_manager().merge(range(10, 1, 11, 2), false));
    struct case_t {
        tabledef_type_enum type;
        const char* name;
        kiv::range_t r;
        const char* message;
    };
    const case_t cases[] = {
        {tabledef_type_enum::queryTable, "", range(20, 1, 22, 2), "This table type is not supported."},
        {tabledef_type_enum::xml, "X", range(20, 1, 22, 2), "This table type is not supported."},
        {worksheet, "", range(4, 4, 6, 6), "Table name cannot be empty."},
        {worksheet, "T1", range(4, 4, 6, 6), "Table name already exists."},
        {worksheet, "T2", range(0, 4, 6, 6), "Table range is out of scope."},
        {worksheet, "T2", range(5, 4, 6, 6), "The range intersects with other ranges."},
        {worksheet, "T2", range(11, 2, 13, 3), "The range of the table includes a partial area of merged cells."},
    };
    for (const auto& c : cases) {
        kiv::add_msg("");
        EXPECT_EQ(s.defs.add_tabledef(c.type, c.name, c.r), nullptr) << c.message;
        EXPECT_EQ(last_message(), c.message);
    }
    // The refused adds have left neither a table nor a change to the merged area behind.
    EXPECT_EQ(s.defs.size(), 1u);
    EXPECT_EQ(s.t.get_merge_cell_manager().merge_count(), 1u);
}

// A merge lying wholly inside the new table, here C3:D4 in B2:D5, is dissolved, whereas one that
// is only partly covered makes the add fail.
TEST(TabledefManager, MergedAreasInsideTheRangeAreUnmerged) {
    sheet_t s;
    ASSERT_TRUE(s.t.get_merge_cell_manager().merge(range(3, 3, 4, 4), false));
    s.add("T", range(2, 2, 5, 4));
    EXPECT_EQ(s.t.get_merge_cell_manager().merge_count(), 0u);
    // And a merge may no longer meet the table.
    EXPECT_FALSE(s.t.get_merge_cell_manager().merge(range(5, 4, 6, 5), false));
    EXPECT_EQ(last_message(), "Merge cell range includes table.");
}

// Column names have to be unique, and texts found in the header cells come before invented ones.
// The empty third cell would be Column2, but the sixth cell holds that, so a 2 is added: Column22.
// The second Name cannot become Name2, which the eighth cell holds, and becomes Name3. Numbers and
// booleans give their text form.
TEST(TabledefManager, ColumnNamesComeFromTheHeaderCells) {
    sheet_t s;
    s.t.set_string(1, 1, "Name");
    s.t.set_value(1, 2, 2024);
    s.t.set_string(1, 4, "Name");
    s.t.set_value(1, 5, 1.5);
    s.t.set_string(1, 6, "Column2");  // the automatic name of the empty third cell
    s.t.set_value(1, 7, true);
    s.t.set_string(1, 8, "Name2");
    const tabledef_t* def = s.add("T", range(1, 1, 5, 8));
    EXPECT_EQ(names(*def), "Name,2024,Column22,Name3,1.5,Column2,TRUE,Name2");
    EXPECT_EQ(ids(*def), "1,2,3,4,5,6,7,8");
    // The header texts stay as the cells hold them.
    EXPECT_EQ(cell_text(s.t, 1, 1), "text:Name");
    EXPECT_EQ(cell_text(s.t, 1, 2), "int:2024");
}

// A table is filed under a name that belongs to the manager and is separate from the display name
// in its record. Renaming files the same record under another name, so pointers to it stay good.
TEST(TabledefManager, NamesAndLookups) {
    sheet_t s;
    tabledef_t* t1 = s.add("T1", range(2, 2, 5, 4));
    s.add("T2", range(10, 2, 12, 4));
    kiv::add_msg("");
    // A missing table and an empty new name both give null with no message; only a name already in
    // use is reported.
    EXPECT_EQ(s.defs.rename_tabledef("Missing", "T3"), nullptr);
    EXPECT_EQ(s.defs.rename_tabledef("T1", ""), nullptr);
    EXPECT_EQ(last_message(), "");
    // A table's own name counts as in use, so renaming it to itself is refused.
    EXPECT_EQ(s.defs.rename_tabledef("T1", "T1"), nullptr);
    EXPECT_EQ(last_message(), "The new name already exists.");
    EXPECT_EQ(s.defs.rename_tabledef("T1", "T2"), nullptr);
    EXPECT_EQ(s.defs.rename_tabledef("T1", "Sales"), t1);
    EXPECT_EQ(s.defs.get_tabledef("T1"), nullptr);
    EXPECT_EQ(s.defs.get_tabledef("Sales"), t1);
    EXPECT_EQ(t1->get_display_name(), "T1");  // the record is unchanged
    EXPECT_EQ(s.defs.get_tabledef(""), nullptr);
    EXPECT_EQ(s.defs.get_tabledef("sales"), nullptr);  // names are case-sensitive

    // Access by index and iteration over tabledef() have to list the tables in the same order.
    std::vector<std::string> listed;
    for (unsigned long i = 0; i < s.defs.size(); ++i) listed.emplace_back(s.defs.get_tabledef_name(i));
    std::vector<std::string> paired;
    for (const auto& [name, def] : s.defs.tabledef()) paired.emplace_back(name);
    EXPECT_EQ(listed, paired);
    // Two tables make index 2 the first invalid one. The ul suffix marks the argument as an index,
    // because the function also takes a name.
    EXPECT_EQ(s.defs.get_tabledef_name(2ul), "");
    EXPECT_EQ(last_message(), "Table definition index out of range.");
    const std::string_view stored = s.defs.get_tabledef_name(std::string_view("Sales"));
    EXPECT_EQ(stored, "Sales");
    EXPECT_EQ(s.defs.get_tabledef_name(std::string_view("T1")), "");

    // The arguments are row and column. Row 11, column 4 is the right edge of T2 and still belongs
    // to it, while row 6 is just below the first table, which ends at row 5.
    EXPECT_EQ(s.defs.tabledef_at(3, 3), t1);
    EXPECT_EQ(s.defs.tabledef_at(11, 4), s.defs.get_tabledef("T2"));
    EXPECT_EQ(s.defs.tabledef_at(6, 3), nullptr);
    // D5 belongs to the first table, so this merge is refused. The next range fits exactly between
    // the tables, in rows 6 to 9.
    EXPECT_FALSE(s.defs.can_merge_cells(range(5, 4, 6, 6)));
    EXPECT_TRUE(s.defs.can_merge_cells(range(6, 2, 9, 9)));

    EXPECT_FALSE(s.defs.delete_tabledef("T1"));
    EXPECT_TRUE(s.defs.delete_tabledef("Sales"));
    EXPECT_EQ(s.defs.size(), 1u);
}

// A new id is one above the largest in the workbook, not merely in the sheet. `other` is
// registered with the same first number as s1 but in another workbook, so it starts again at 1.
TEST(TabledefManager, NewIdsFollowTheLargestIdOfTheWorkbook) {
    // A sheet on its own counts its own tables.
    sheet_t alone;
    EXPECT_EQ(alone.add("A", range(1, 1, 2, 2))->get_id(), 1);
    EXPECT_EQ(alone.add("B", range(4, 1, 5, 2))->get_id(), 2);

    // Sheets of one workbook share the numbering; a loaded id counts too.
    constexpr int workbook = 9231;
    sheet_t s1, s2, other;
    s1.t.Register(1, workbook);
    s2.t.Register(2, workbook);
    other.t.Register(1, workbook + 1);
    tabledef_t* loaded = s1.add("Loaded", range(1, 1, 3, 3));
    auto attr = loaded->get_attr();
    attr.id = 7;
    loaded->set_attr(attr);
    // s2 has no table yet; the 8 comes from the id 7 set on s1.
    EXPECT_EQ(s2.add("New", range(1, 1, 3, 3))->get_id(), 8);
    EXPECT_EQ(s1.add("Next", range(5, 1, 6, 3))->get_id(), 9);
    EXPECT_EQ(other.add("Elsewhere", range(1, 1, 3, 3))->get_id(), 1);
    // A file may hold the largest id there is: the first free one is taken.
    attr.id = 2147483647;
    loaded->set_attr(attr);
    EXPECT_EQ(s2.add("Top", range(10, 1, 11, 3))->get_id(), 1);

    // The workbook may hand out the ids itself.
    int counter = 100;
    // Once a source is set, its number is used as it comes: 101, whatever the ids in use.
    // `counter` is captured by reference, so the source may only be called while this test runs.
    s1.defs.set_id_source([&counter] { return ++counter; });
    EXPECT_EQ(s1.add("Given", range(20, 1, 21, 3))->get_id(), 101);
}

// The overlap checks and the lookups of the table holding a cell see each
// table where the last edit left it, however many lookups come between.
TEST(TabledefManager, OverlapChecksSeeTablesWhereEditsLeftThem) {
    sheet_t s;
    tabledef_t* a = s.add("A", range(2, 2, 5, 4));
    tabledef_t* b = s.add("B", range(10, 2, 12, 4));
    ASSERT_TRUE(s.t.insert_row(1, max_cols, 1, 5));  // A to B7:D10, B to B15:D17
    // The questions are repeated so that the first lookup after an edit and the later ones are
    // held to the same answers. Rows 3 and 11 lie where A and B used to be and now belong to no
    // table.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(s.defs.tabledef_at(7, 2), a);
        EXPECT_EQ(s.defs.tabledef_at(3, 3), nullptr);
        EXPECT_EQ(s.defs.tabledef_at(16, 4), b);
        EXPECT_EQ(s.defs.tabledef_at(11, 2), nullptr);
    }
    EXPECT_EQ(s.defs.add_tabledef(worksheet, "OnA", range(8, 3, 8, 5)), nullptr);
    EXPECT_EQ(last_message(), "The range intersects with other ranges.");
    // A has moved down to rows 7 to 10, so its old cells are free for a new table.
    ASSERT_NE(s.add("WhereAWas", range(2, 2, 3, 4)), nullptr);
    // Row 15 is B's header after the move, and a plain set is refused there.
    EXPECT_FALSE(s.t.set_value(15, 3, 1.0));
    EXPECT_EQ(last_message(), "The cell is the header cell of table and cannot have a value set.");
    EXPECT_TRUE(s.t.set_value(10, 3, 1.0));  // where B's header was: a data cell of A now

    // A goes with its rows: its cells are free, and a wider table takes them.
    ASSERT_TRUE(s.t.delete_row(1, max_cols, 7, 10));  // B to B11:D13
    EXPECT_EQ(s.defs.tabledef_at(8, 3), nullptr);
    EXPECT_EQ(s.defs.tabledef_at(11, 3), b);
    // The new table ends at row 10, directly above B, so any trace of A or of B's former place
    // would show as an overlap.
    EXPECT_NE(s.add("WhereAGoes", range(6, 1, 10, 6)), nullptr);
    EXPECT_EQ(s.defs.add_tabledef(worksheet, "OnB", range(13, 4, 14, 4)), nullptr);
}

// Tables added, grown by a totals row, shrunk and deleted at random on a
// fixed seed, enough of them that the area index is several levels deep and
// is rebuilt from its live entries many times: every lookup agrees with the
// model of which slot holds which table.
TEST(TabledefManager, TheAreaIndexFollowsRandomAddsResizesAndDeletions) {
    sheet_t s;
    // This makes 32 bands of 64 slots each, with a free row and free columns between the tables.
    constexpr int slots = 2048;  // bands of 64 slots of 4 x 4 cells; a table takes 3 x 2 of its slot
    // The model of one slot: an empty name means that the slot is free, and `totals` is true while
    // its table has a fourth row.
    struct slot_state_t {
        std::string name;
        bool totals = false;
    };
    std::vector<slot_state_t> model(slots);
    // The top left cell of slot k, as row and column. Slot 65 is the second slot of the second
    // band: row 4 + 1 = 5, column 4 + 1 = 5.
    const auto corner = [](int k) { return std::pair{(k / 64) * 4 + 1, (k % 64) * 4 + 1}; };
    // Compares the lookup by cell with the lookup by name at three places: a cell in the body, the
    // row that belongs to the table only while it has a totals row, and the column right of it,
    // which stays free. An ASSERT leaves only this lambda, which is why the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    const auto check = [&](int k) {
        const auto [row, col] = corner(k);
        const slot_state_t& slot = model[static_cast<size_t>(k)];
        const tabledef_t* held = slot.name.empty() ? nullptr : s.defs.get_tabledef(slot.name);
        ASSERT_EQ(s.defs.tabledef_at(row + 1, col + 1), held) << "slot " << k;
        ASSERT_EQ(s.defs.tabledef_at(row + 3, col), slot.totals ? held : nullptr) << "slot " << k;
        ASSERT_EQ(s.defs.tabledef_at(row, col + 2), nullptr) << "slot " << k;
    };
    // mt19937 gives the same numbers for a seed on every platform, and taking remainders avoids
    // the library's distributions, which may differ. A failing step can so be repeated.
    std::mt19937 rng(2024);
    int made = 0;
    for (int step = 0; step < 6000; ++step) {
        const int k = static_cast<int>(rng() % slots);
        slot_state_t& slot = model[static_cast<size_t>(k)];
        const auto [row, col] = corner(k);
        const unsigned action = rng() % 8;
        if (slot.name.empty()) {
            // Mostly adds early on, so that the sheet fills up.
            if (action < 5 || step < 2500) {
                slot.name = "T" + std::to_string(++made);
                ASSERT_NE(s.defs.add_tabledef(worksheet, slot.name, range(row, col, row + 2, col + 1)), nullptr);
                slot.totals = false;
            }
        } else if (action < 3) {
            slot.totals = !slot.totals;
            ASSERT_TRUE(s.defs.set_display_totals_row(slot.name, slot.totals)) << last_message();
        } else if (action < 6 || step >= 4000) {
            ASSERT_TRUE(s.defs.delete_tabledef(slot.name));
            // The slot's cells go too (a totals row's label would stop the next table's).
            ASSERT_TRUE(s.t.delete_range_value(range(row, col, row + 3, col + 1)));
            slot = slot_state_t{};
        } else {
            // A table on an occupied slot is refused by the overlap check.
            EXPECT_EQ(s.defs.add_tabledef(worksheet, "Over" + std::to_string(step), range(row + 1, col, row + 1, col)),
                      nullptr);
        }
        ASSERT_NO_FATAL_FAILURE(check(k)) << "step " << step;
        // A second slot, drawn at random, catches an edit that disturbed the entry of some other
        // table.
        ASSERT_NO_FATAL_FAILURE(check(static_cast<int>(rng() % slots))) << "step " << step;
    }
    // At the end each slot is checked once, including those the random draws may have missed.
    for (int k = 0; k < slots; ++k) ASSERT_NO_FATAL_FAILURE(check(k));
}

// T ends at row 5 and needs row 6 for its totals, where Below begins. The call is refused and T
// keeps its range; once Below is deleted the same call succeeds.
TEST(TabledefManager, TheTotalsRowDoesNotRunIntoAnotherTable) {
    sheet_t s;
    s.add("T", range(2, 2, 5, 4));
    s.add("Below", range(6, 2, 8, 4));
    EXPECT_FALSE(s.defs.set_display_totals_row("T", true));
    EXPECT_EQ(last_message(), "This work would move cells in table.");
    EXPECT_EQ(s.defs.get_tabledef("T")->get_range(), range(2, 2, 5, 4));
    // An unknown name gives false.
    EXPECT_FALSE(s.defs.set_display_totals_row("Missing", true));
    ASSERT_TRUE(s.defs.delete_tabledef("Below"));
    ASSERT_TRUE(s.defs.set_display_totals_row("T", true));
    EXPECT_EQ(s.defs.get_tabledef("T")->get_range(), range(2, 2, 6, 4));
    ASSERT_TRUE(s.defs.set_display_totals_row("T", false));
    EXPECT_EQ(s.defs.get_tabledef("T")->get_range(), range(2, 2, 5, 4));
}

// Row deletions that cut a table: the header row and the last data row stay;
// the totals row may go and takes the totals-row count with it.
TEST(TabledefManager, RowDeletionsAndTheTotalsRow) {
    struct case_t {
        int first, last;
        kiv::range_t after;
        bool totals_after;
        const char* message;  // null: allowed
    };
    // The table: header row 2, data rows 3..5, totals row 6.
    const case_t cases[] = {
        {6, 6, range(2, 2, 5, 4), false, nullptr},
        {5, 9, range(2, 2, 4, 4), false, nullptr},
        {3, 4, range(2, 2, 4, 4), true, nullptr},
        {3, 5, range(2, 2, 6, 4), true, "The operation would delete all cells in a table."},
        {2, 3, range(2, 2, 6, 4), true, "The operation would delete table header."},
        {1, 6, kiv::range_t{}, false, nullptr},
    };
    // Deleting 5..9 takes the last data row and the totals row, which leaves rows 2..4 and no
    // totals. Deleting 3..4 leaves one data row and the totals row, which move up to rows 3 and 4.
    // Deleting 3..5 is refused even though the totals row would remain, because no data row would.
    for (const auto& c : cases) {
        sheet_t s;
        tabledef_t* def = s.add("T", range(2, 2, 5, 4));
        ASSERT_TRUE(def->set_display_totals_row(true));
        kiv::add_msg("");
        EXPECT_EQ(s.t.delete_row(1, max_cols, c.first, c.last), c.message == nullptr) << c.first << ".." << c.last;
        if (c.message) {
            EXPECT_EQ(last_message(), c.message);
        }
        // The table is looked up again because the last case removes it, and `def` would then no
        // longer be good to use.
        const tabledef_t* after = s.defs.get_tabledef("T");
        EXPECT_EQ(after ? after->get_range() : kiv::range_t{}, c.after) << c.first << ".." << c.last;
        if (after) {
            EXPECT_EQ(after->display_totals_row(), c.totals_after) << c.first << ".." << c.last;
        }
    }
    // Without a header row the first row is a data row like the others.
    sheet_t s;
    tabledef_t* def = s.add("T", range(3, 2, 6, 4));
    def->set_header_count(0);
    // Rows 3 and 4 of the table go, which a header row would have prevented. The remaining rows 5
    // and 6 move up by the three deleted rows to 2 and 3.
    ASSERT_TRUE(s.t.delete_row(1, max_cols, 2, 4));
    EXPECT_EQ(def->get_range(), range(2, 2, 3, 4));
}

}  // namespace
