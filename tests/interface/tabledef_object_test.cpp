// The tables of a sheet through the worksheet object and the
// table-definition objects it hands out: adding, finding, renaming and
// deleting tables, their columns, totals row and style, objects whose table
// has gone, and a saved table as python3-openpyxl reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>

#include "interface/workbook_impl.h"
#include "interface/worksheet_impl.h"
#include "interface_fixture.h"
#include "object_fixture.h"
#include "python_runner.h"

namespace {

using interface_test::message;

// Checks tables by driving them through the sheet and then reading the result back from three
// sides: the table object, the sheet's cells, and the last message the library left. Most tests
// share a fixture that builds a fresh document with one sheet, Data, and often a three-column
// table on it. Since refused calls report through a shared message, tests overwrite it with a
// known text before a call whose message, or silence, matters. Table objects are borrowed from the
// sheet, and a rename or removal retires them, after which calls on them must leave this constant
// as the message. The last test uses its own document and hands the saved file to Python.
constexpr const char* gone = "The table no longer exists.";

class Tables : public ::testing::Test {
protected:
    void SetUp() override {
        doc_ = create_document();
        ASSERT_NE(doc_, nullptr);
        wb_ = doc_->get_workbook();
        ws_ = wb_->add_worksheet("Data");
        ASSERT_NE(ws_, nullptr);
        mark();
    }
    // Only the document is released; the workbook, sheet and table pointers were obtained from it
    // and are not released one by one.
    void TearDown() override { doc_->release(); }

    // Overwrites the library's last message with a known text. A later "untouched" then proves
    // that a call reported nothing, and an expected error cannot be satisfied by the same message
    // left over from an earlier call.
    void mark() { kiv::add_msg("untouched"); }
    // A null text becomes an empty string, because a std::string must not be built from a null
    // pointer.
    std::string text(int row, int col) const {
        const char* t = ws_->get_text(row, col);
        return t ? t : "";
    }
    // Gives the corners as "row,column:row,column", counted from 1, so one string comparison
    // covers all four numbers. A retired object leaves its outputs alone, so the zeros set here
    // would show up as "0,0:0,0".
    static std::string range(const kiv::iTabledef* td) {
        int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        td->range(&r1, &c1, &r2, &c2);
        return std::to_string(r1) + "," + std::to_string(c1) + ":" + std::to_string(r2) + "," + std::to_string(c2);
    }
    // List1 over A1:C3 with headers "a", "b", "c" and numbers below.
    kiv::iTabledef* abc() {
        const char* heads[] = {"a", "b", "c"};
        // Column c gets c in row 2 and ten times c in row 3, so B2 is 2 and B3 is 20. Later tests
        // recognise moved or overwritten data by these numbers.
        for (int c = 1; c <= 3; ++c) {
            ws_->set_text(1, c, heads[c - 1]);
            ws_->set_num(2, c, c);
            ws_->set_num(3, c, 10 * c);
        }
        // The header cells are filled first because the table takes its column names from them.
        kiv::iTabledef* td = ws_->add_tabledef("List1", 1, 1, 3, 3);
        EXPECT_NE(td, nullptr) << message();
        mark();
        return td;
    }

    kiv::iDocument* doc_ = nullptr;
    kiv::iWorkbook* wb_ = nullptr;
    kiv::iWorksheet* ws_ = nullptr;
};

TEST_F(Tables, AddedTableCoversItsRangeAndIsFoundByIndexAndName) {
    ws_->set_text(1, 2, "Price");
    // The corners are given bottom right first; the table must still report 1,1:3,3.
    kiv::iTabledef* td = ws_->add_tabledef("List1", 3, 3, 1, 1);
    ASSERT_NE(td, nullptr) << message();
    EXPECT_EQ(range(td), "1,1:3,3");
    EXPECT_STREQ(td->name(), "List1");
    // Empty header cells take "Column" and the column's 0-based place.
    const char* names[] = {"Column0", "Price", "Column2"};
    // Table columns count from 0 and sheet columns from 1, hence c + 1 for the cell. The generated
    // names must also appear in the header cells: "Column0" in A1 and "Column2" in C1, while B1
    // keeps "Price".
    for (int c = 0; c < 3; ++c) {
        ASSERT_NE(td->col_name(c), nullptr);
        EXPECT_STREQ(td->col_name(c), names[c]);
        EXPECT_EQ(text(1, c + 1), td->col_name(c));
    }
    EXPECT_EQ(td->col_name(3), nullptr);
    EXPECT_EQ(td->col_name(-1), nullptr);
    EXPECT_STREQ(td->style_name(), "TableStyleMedium2");
    EXPECT_STREQ(td->display_name(), "List1");
    EXPECT_EQ(td->comment(), nullptr);
    EXPECT_TRUE(td->row_strips());

    EXPECT_EQ(ws_->tabledef_count(), 1);
    EXPECT_STREQ(ws_->get_tabledef_name(0), "List1");
    // Lookup by index and by name must return the very pointer that adding returned, not a second
    // object for the same table.
    EXPECT_EQ(ws_->get_tabledef(0), td);
    EXPECT_EQ(ws_->get_tabledef_by_name("List1"), td);
}

TEST_F(Tables, RefusalsOfAddAndLookup) {
    ASSERT_NE(abc(), nullptr);
    kiv::iWorksheet* other = wb_->add_worksheet("Other");
    ASSERT_NE(other, nullptr);
    struct Case {
        kiv::iWorksheet* sheet;
        const char* name;
        int r1, c1, r2, c2;
        const char* message;
    };
    const std::string bad_name = "The table name is invalid";
    // Cells 5,5 to 6,6 lie clear of List1, so those rows can fail only on the name. The row with
    // 3,3 to 4,4 shares just the corner C3 with List1, and 16385 is one past the last sheet
    // column. A null message means that only the start of the text is compared.
    const Case cases[] = {
        {ws_, "List1", 5, 5, 6, 6, "Table already exists."},
        {ws_, "list1", 5, 5, 6, 6, "Table already exists."},
        {other, "List1", 5, 5, 6, 6, "Table already exists."},
        {other, "list1", 5, 5, 6, 6, "Table already exists."},
        {ws_, "List2", 0, 1, 2, 2, "The table range is invalid."},
        {ws_, "List2", 1, 1, 2, 16385, "The table range is invalid."},
        {ws_, nullptr, 5, 5, 6, 6, "The name cannot be empty."},
        {ws_, "", 5, 5, 6, 6, "Table name can not be empty."},
        {ws_, "List2", 3, 3, 4, 4, "The range intersects with other ranges."},
        {ws_, "My Table", 5, 5, 6, 6, nullptr},
        {ws_, "1st", 5, 5, 6, 6, nullptr},
        {ws_, ".x", 5, 5, 6, 6, nullptr},
        {ws_, "T-2", 5, 5, 6, 6, nullptr},
        {ws_, "T\xff", 5, 5, 6, 6, "The text is not valid UTF-8."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        mark();
        EXPECT_EQ(c.sheet->add_tabledef(c.name, c.r1, c.c1, c.r2, c.c2), nullptr);
        if (c.message)
            EXPECT_EQ(message(), c.message);
        else
            EXPECT_EQ(message().rfind(bad_name, 0), 0u) << message();
    }
    // A refused add must leave nothing behind on either sheet.
    EXPECT_EQ(ws_->tabledef_count(), 1);
    EXPECT_EQ(other->tabledef_count(), 0);

    // Each accepted table is deleted at once, since the next name uses the same two cells and
    // would otherwise be refused for overlapping.
    for (const char* fine : {"_x", "\\y", "Sales.2024", "Ta\xc3\xa9"}) {
        SCOPED_TRACE(fine);
        EXPECT_NE(other->add_tabledef(fine, 1, 1, 2, 1), nullptr) << message();
        EXPECT_TRUE(other->delete_tabledef(fine));
    }

    mark();
    EXPECT_EQ(ws_->get_tabledef(1), nullptr);
    EXPECT_EQ(message(), "Index out of range.");
    EXPECT_EQ(ws_->get_tabledef(-1), nullptr);
    EXPECT_EQ(ws_->get_tabledef_name(1), nullptr);
    EXPECT_EQ(message(), "The index out of range.");
    EXPECT_EQ(ws_->get_tabledef_by_name(nullptr), nullptr);
    EXPECT_EQ(message(), "Name cannot be empty.");
    // Lookup by name respects letter case although adding does not: "list1" finds nothing here,
    // yet it was refused above as a duplicate of List1.
    EXPECT_EQ(ws_->get_tabledef_by_name("list1"), nullptr);
    EXPECT_EQ(message(), "No table named with the given name.");
}

TEST_F(Tables, RenameReplacesTheObject) {
    kiv::iTabledef* old = abc();
    ASSERT_NE(wb_->add_worksheet("Other")->add_tabledef("Other", 1, 1, 2, 2), nullptr);
    mark();

    // Renaming goes by index and returns a new object. Callers must go on with the returned
    // pointer, because the old one is retired even though the table keeps its range and its place
    // in the count.
    kiv::iTabledef* sales = ws_->set_tabledef_name(0, "Sales");
    ASSERT_NE(sales, nullptr) << message();
    EXPECT_NE(sales, old);
    EXPECT_EQ(ws_->get_tabledef_by_name("Sales"), sales);
    EXPECT_STREQ(sales->name(), "Sales");
    EXPECT_EQ(range(sales), "1,1:3,3");
    EXPECT_EQ(ws_->tabledef_count(), 1);
    mark();
    EXPECT_EQ(old->name(), nullptr);
    EXPECT_EQ(message(), gone);
    // A new table under the old name does not bring the old object back.
    ASSERT_NE(ws_->add_tabledef("List1", 10, 1, 11, 1), nullptr);
    mark();
    EXPECT_EQ(old->col_name(0), nullptr);
    EXPECT_EQ(message(), gone);

    // Only the letter case changes: the table's own name is no clash.
    EXPECT_NE(ws_->set_tabledef_name(ws_->get_tabledef(0) == sales ? 0 : 1, "SALES"), nullptr) << message();
    const int first = std::string(ws_->get_tabledef_name(0)) == "List1" ? 0 : 1;
    struct Case {
        int index;
        const char* name;
        const char* message;
    };
    // An exact match with a name on this sheet gives one message, while a match differing in case,
    // or found on another sheet, gives another. Passing List1 its own unchanged name is refused
    // too, unlike a change of case only.
    const Case cases[] = {
        {first, "SALES", "The new name already exists."},
        {first, "sales", "Table already exists."},
        {first, "other", "Table already exists."},
        {first, "List1", "The new name already exists."},
        {first, nullptr, "The oldName or newName is invalid."},
        {5, "X", "Index out of range."},
        {-1, "X", "Index out of range."},
        {first, "My Table", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        mark();
        EXPECT_EQ(ws_->set_tabledef_name(c.index, c.name), nullptr);
        if (c.message)
            EXPECT_EQ(message(), c.message);
        else
            EXPECT_EQ(message().rfind("The table name is invalid", 0), 0u) << message();
    }
    EXPECT_NE(ws_->get_tabledef_by_name("List1"), nullptr);
    EXPECT_NE(ws_->get_tabledef_by_name("SALES"), nullptr);
    // The tables of a deleted sheet leave their names free.
    ASSERT_STREQ(wb_->sheet_name(1), "Other");
    wb_->delete_sheet(1);
    EXPECT_NE(ws_->set_tabledef_name(first, "other"), nullptr) << message();
}

TEST_F(Tables, DeleteClearsTheRangeAndRetiresTheObject) {
    kiv::iTabledef* td = abc();
    // Deleting an unknown name returns false without a message, whereas a null name is reported.
    EXPECT_FALSE(ws_->delete_tabledef("missing"));
    EXPECT_EQ(message(), "untouched");
    EXPECT_FALSE(ws_->delete_tabledef(nullptr));
    EXPECT_EQ(message(), "Name can not be empty.");

    EXPECT_TRUE(ws_->delete_tabledef("List1"));
    EXPECT_EQ(ws_->tabledef_count(), 0);
    EXPECT_EQ(ws_->cell_type(2, 2), 0);
    mark();
    // The setter returns nothing, so the message is the only sign of refusal. The cell check after
    // it makes sure no totals row was written into row 4 for a table that is gone.
    td->set_display_total(true);
    EXPECT_EQ(message(), gone);
    EXPECT_EQ(ws_->cell_type(4, 1), 0);
    // The name is free again.
    EXPECT_NE(ws_->add_tabledef("List1", 1, 1, 2, 2), nullptr) << message();
}

// An edit over a table's whole range drops the table; its object must not
// reach the freed table (run under AddressSanitizer).
TEST_F(Tables, ObjectOfATableAnEditDroppedFailsEveryOperation) {
    kiv::iTabledef* cleared = abc();
    ws_->clear_contents(1, 1, 3, 3);
    mark();
    // An odd starting value shows that a retired object does not write to its outputs; a zero
    // could be mistaken for a result.
    int row = -7;
    cleared->range(&row, nullptr, nullptr, nullptr);
    EXPECT_EQ(row, -7);
    EXPECT_EQ(message(), gone);
    EXPECT_EQ(ws_->tabledef_count(), 0);
    EXPECT_EQ(ws_->get_tabledef_by_name("List1"), nullptr);

    kiv::iTabledef* deleted = ws_->add_tabledef("List2", 1, 5, 3, 6);
    ASSERT_NE(deleted, nullptr) << message();
    auto* sheet = static_cast<kiv::iWorksheet_impl*>(ws_)->get_worktable();
    // Deletes rows 1 to 3 across all 16384 columns, which covers List2 completely. The call goes
    // to the inner sheet, so the table disappears without delete_tabledef being involved.
    ASSERT_TRUE(sheet->delete_row(1, 16384, 1, 3)) << message();
    mark();
    EXPECT_FALSE(deleted->set_col_name(0, "x"));
    EXPECT_EQ(message(), gone);
    EXPECT_EQ(deleted->style_name(), nullptr);
    EXPECT_EQ(ws_->tabledef_count(), 0);

    // The last column takes the table with it.
    kiv::iTabledef* narrow = ws_->add_tabledef("List3", 1, 1, 2, 1);
    ASSERT_NE(narrow, nullptr) << message();
    // The table has a single column, so removing it leaves nothing to keep.
    narrow->delete_col_by_index(0);
    EXPECT_EQ(ws_->tabledef_count(), 0);
    mark();
    EXPECT_EQ(narrow->display_name(), nullptr);
    EXPECT_EQ(message(), gone);
}

TEST_F(Tables, ColumnsAreRenamedInsertedAndDeleted) {
    kiv::iTabledef* td = abc();
    // Renaming a column also rewrites its header cell, and the two must stay equal.
    EXPECT_TRUE(td->set_col_name(1, "Price")) << message();
    EXPECT_EQ(text(1, 2), "Price");
    EXPECT_STREQ(td->col_name(1), "Price");
    EXPECT_FALSE(td->set_col_name(2, "Price"));
    EXPECT_EQ(message(), "The setting column name already exists.");
    EXPECT_TRUE(td->set_col_name(2, "b")) << message();  // the old name left the index
    // Structured references read names without letter case: "PRICE" would
    // name the Price column.
    EXPECT_FALSE(td->set_col_name(2, "PRICE"));
    EXPECT_EQ(message(), "The setting column name already exists.");
    EXPECT_TRUE(td->set_col_name(1, "PRICE")) << message();  // its own name in other letters
    EXPECT_EQ(text(1, 2), "PRICE");
    EXPECT_TRUE(td->set_col_name(1, "Price")) << message();
    EXPECT_FALSE(td->set_col_name(3, "z"));
    EXPECT_EQ(message(), "The column index is out of range.");
    EXPECT_FALSE(td->set_col_name(0, nullptr));
    EXPECT_EQ(message(), "Column name cannot be empty.");

    // The new column goes in before the given one and pushes the cells right: the 1 from A2 is
    // then found in B2, and the table grows from three columns to four.
    EXPECT_TRUE(td->insert_col(0, "First")) << message();
    EXPECT_EQ(range(td), "1,1:3,4");
    EXPECT_STREQ(td->col_name(0), "First");
    EXPECT_STREQ(td->col_name(1), "a");
    EXPECT_EQ(text(1, 1), "First");
    EXPECT_EQ(ws_->get_num(2, 2), 1);
    mark();
    // With four columns the valid positions are 0 to 3. Position 4, just after the last column, is
    // refused, so this call cannot append.
    EXPECT_FALSE(td->insert_col(4, "End"));
    EXPECT_EQ(message(), "The column index is out of range.");
    for (const char* taken : {"a", "A", "pRICE"}) {
        EXPECT_FALSE(td->insert_col(1, taken)) << taken;
        EXPECT_EQ(message(), "The column name already exists.");
    }
    EXPECT_FALSE(td->insert_col(1, nullptr));
    EXPECT_EQ(message(), "Column name cannot be empty.");

    mark();
    td->delete_col_by_index(4);
    EXPECT_EQ(message(), "Index out of range.");
    // Deleting a column takes its cells out of the sheet as well, so the 1 that had moved to B2 is
    // back in A2.
    td->delete_col("First");
    EXPECT_EQ(range(td), "1,1:3,3");
    EXPECT_STREQ(td->col_name(0), "a");
    EXPECT_EQ(ws_->get_num(2, 1), 1);
    mark();
    // An unknown column name is passed over silently, unlike an index out of range or a null name.
    td->delete_col("nothing");
    EXPECT_EQ(message(), "untouched");
    EXPECT_EQ(range(td), "1,1:3,3");
    td->delete_col(nullptr);
    EXPECT_EQ(message(), "Column name cannot be empty.");
    td->delete_col_by_index(0);
    EXPECT_EQ(range(td), "1,1:3,2");
    EXPECT_STREQ(td->col_name(0), "Price");
}

TEST_F(Tables, InsertColumnAtTheSheetsEdgeIsRefused) {
    // The table ends in column 16384, the last of the sheet, so one more column has nowhere to go.
    kiv::iTabledef* td = ws_->add_tabledef("Edge", 1, 16383, 2, 16384);
    ASSERT_NE(td, nullptr) << message();
    EXPECT_FALSE(td->insert_col(0, "x"));
    EXPECT_EQ(message(), "The rightmost column of the table is already the largest column number.");
}

TEST_F(Tables, TotalsRow) {
    kiv::iTabledef* td = abc();
    // The totals row is added below the data, moving the last row from 3 to 4, with "Total" as the
    // label when none was set. Turning it off shrinks the range and empties the cell again.
    td->set_display_total(true);
    EXPECT_EQ(range(td), "1,1:4,3");
    EXPECT_EQ(text(4, 1), "Total");
    td->set_display_total(false);
    EXPECT_EQ(range(td), "1,1:3,3");
    EXPECT_EQ(ws_->cell_type(4, 1), 0);

    // A label set while the row is hidden is kept and used when the row next appears.
    td->set_totals_row_label("Sum");
    td->set_display_total(true);
    EXPECT_EQ(text(4, 1), "Sum");
    td->set_display_total(false);
    td->set_totals_row_label(nullptr);
    EXPECT_EQ(message(), "Label cannot be empty.");
}

// Setting a function on a table without totals row used to make its last
// data row the totals row.
TEST_F(Tables, TotalsFunctionWithoutTotalsRowAddsTheRow) {
    kiv::iTabledef* td = abc();
    td->set_totals_row_func(1, TOTALS_FUNC_SUM);
    EXPECT_EQ(range(td), "1,1:4,3");
    // B3 still holds its 20, so the function went into a new row 4 and not over the data.
    EXPECT_EQ(ws_->get_num(3, 2), 20);
    EXPECT_EQ(td->totals_row_func(1), TOTALS_FUNC_SUM);
    EXPECT_EQ(td->totals_row_func(0), TOTALS_FUNC_NONE);
    td->set_totals_row_func(2, TOTALS_FUNC_VAR);
    EXPECT_EQ(range(td), "1,1:4,3");  // the row is there already
    EXPECT_EQ(td->totals_row_func(2), TOTALS_FUNC_VAR);
    td->set_totals_row_func(0, TOTALS_FUNC_AVERAGE);
    EXPECT_EQ(td->totals_row_func(0), TOTALS_FUNC_AVERAGE);
    // A column beyond the table reads as having no function.
    EXPECT_EQ(td->totals_row_func(7), TOTALS_FUNC_NONE);

    // A value outside the enum is refused by message, and the function set before stays in force.
    for (int bad : {10, -1}) {
        mark();
        td->set_totals_row_func(0, static_cast<TotalsFuncEnum>(bad));
        EXPECT_EQ(message(), interface_test::enum_refusal("func", "TotalsFuncEnum"));
        EXPECT_EQ(td->totals_row_func(0), TOTALS_FUNC_AVERAGE);
    }
}

TEST_F(Tables, StyleNamesAndPresets) {
    kiv::iTabledef* td = abc();
    // Preset numbers run from 0 through the light, medium and dark styles in turn: 0 to 20 are
    // Light1 to Light21, 21 to 48 are Medium1 to Medium28, and 49 to 59 are Dark1 to Dark11.
    td->set_preset_style(0);
    EXPECT_STREQ(td->style_name(), "TableStyleLight1");
    td->set_preset_style(21);
    EXPECT_STREQ(td->style_name(), "TableStyleMedium1");
    td->set_preset_style(59);
    EXPECT_STREQ(td->style_name(), "TableStyleDark11");
    for (int bad : {60, -1}) {
        mark();
        td->set_preset_style(bad);
        EXPECT_EQ(message(), "No such table list style number.");
    }
    mark();
    // An unknown style name is ignored without a message and the current style stays, so a caller
    // learns of it only by reading the name back.
    td->set_style_name("Fancy");
    EXPECT_EQ(message(), "untouched");
    EXPECT_STREQ(td->style_name(), "TableStyleDark11");
    td->set_style_name("TableStyleLight9");
    EXPECT_STREQ(td->style_name(), "TableStyleLight9");
    td->set_style_name(nullptr);
    EXPECT_EQ(message(), "Style name cannot be empty.");

    td->set_row_strips(false);
    EXPECT_FALSE(td->row_strips());
}

TEST_F(Tables, DisplayNameAndComment) {
    kiv::iTabledef* td = abc();
    // Spaces turn into underscores. An empty display name is ignored silently and a null one is
    // reported; comments follow the same two rules.
    td->set_display_name("Two words here");
    EXPECT_STREQ(td->display_name(), "Two_words_here");
    td->set_display_name("");
    EXPECT_STREQ(td->display_name(), "Two_words_here");
    td->set_display_name(nullptr);
    EXPECT_EQ(message(), "Display name cannot be empty.");

    td->set_comment("checked");
    EXPECT_STREQ(td->comment(), "checked");
    td->set_comment("");
    EXPECT_STREQ(td->comment(), "checked");
    td->set_comment(nullptr);
    EXPECT_EQ(message(), "Comment cannot be empty.");
}

// A table name lives among the workbook's names: one that reads as a cell
// (A1 or R1C1, any letter case), or that another table (as its name or its
// display name) or a defined name has in any letter case, is refused by
// every way of naming a table.
TEST_F(Tables, NamesReadAsCellsOrTakenAreRefused) {
    kiv::iTabledef* first = abc();
    kiv::iWorksheet* other = wb_->add_worksheet("Other");
    ASSERT_NE(other, nullptr);
    kiv::iTabledef* second = other->add_tabledef("Second", 1, 1, 2, 2);
    ASSERT_NE(second, nullptr) << message();
    // The table now holds two names, List1 and Shown, and both must be closed to other tables.
    first->set_display_name("Shown");
    ASSERT_STREQ(first->display_name(), "Shown");
    ASSERT_TRUE(wb_->set_defined_name("Rate", "Data!$A$2", nullptr)) << message();

    const std::string cell = "The table name is invalid: it reads as a cell reference.";
    const std::string taken = "Table already exists.";
    const std::string defined = "The table name is taken by a defined name.";
    const std::string logical = "The table name is invalid: TRUE and FALSE are logical values.";
    // XFD1048576 is the last cell of a sheet, so it still reads as a reference, while XFE1 and
    // A1048577, one column and one row further, are accepted below.
    const std::pair<const char*, std::string> refused[] = {
        {"A1", cell},      {"a1", cell},    {"R2", cell},     {"r", cell},       {"C", cell},
        {"R1C1", cell},    {"rc", cell},    {"c3", cell},     {"XFD1048576", cell}, {"xfd1", cell},
        {"shown", taken},  {"SHOWN", taken}, {"list1", taken}, {"Rate", defined}, {"rATE", defined},
        {"TRUE", logical}, {"False", logical},
    };
    for (const auto& [name, why] : refused) {
        SCOPED_TRACE(name);
        mark();
        EXPECT_EQ(other->add_tabledef(name, 5, 5, 6, 6), nullptr);
        EXPECT_EQ(message(), why);
        mark();
        // Index 0 is Second, the only table on this sheet because the add just before was refused.
        EXPECT_EQ(other->set_tabledef_name(0, name), nullptr);
        EXPECT_EQ(message(), why);
        mark();
        second->set_display_name(name);
        EXPECT_EQ(message(), why);
        EXPECT_STREQ(second->display_name(), "Second");
    }
    // Names beyond the sheet, and names that only start like cells, are fine.
    for (const char* fine : {"XFE1", "A1048577", "Rx", "A1B", "Total"}) {
        SCOPED_TRACE(fine);
        kiv::iTabledef* added = other->add_tabledef(fine, 5, 5, 6, 6);
        EXPECT_NE(added, nullptr) << message();
        EXPECT_TRUE(other->delete_tabledef(fine));
    }
    // A table may take its own names in another letter case.
    second->set_display_name("SECOND");
    EXPECT_STREQ(second->display_name(), "SECOND");
    // Taking its own name as display name gives up "Shown", which is what lets the rename to
    // "shown" succeed two lines on.
    first->set_display_name("LIST1");
    EXPECT_STREQ(first->display_name(), "LIST1");
    EXPECT_NE(ws_->set_tabledef_name(0, "shown"), nullptr) << message();
    EXPECT_EQ(ws_->tabledef_count(), 1);
    EXPECT_EQ(other->tabledef_count(), 1);
}

// A loaded file keeps the table names it holds, even those refused here.
TEST_F(Tables, LoadedNamesAreKeptAsRead) {
    ASSERT_NE(abc(), nullptr);
    auto* sheet = static_cast<kiv::iWorksheet_impl*>(ws_)->get_worktable();
    // The table is added on the inner sheet because the public call refuses R1C1, and a file
    // holding such a name is needed.
    ASSERT_NE(sheet->add_tabledef("R1C1", kiv::range_t{{0, 10, 1}, {0, 12, 2}}, nullptr), nullptr) << message();
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kiv_cell_named_" + std::to_string(::getpid()) + ".xlsx"))
                                 .string();
    ASSERT_TRUE(doc_->save(path.c_str())) << message();
    // The saved document holds its file: another document reads a copy.
    const std::string copy = path + ".copy.xlsx";
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    kiv::iDocument* again = load_document(copy.c_str());
    // Both files are removed before the result is asserted, so a failed load leaves nothing in the
    // temporary directory.
    std::filesystem::remove(path);
    std::filesystem::remove(copy);
    ASSERT_NE(again, nullptr) << message();
    kiv::iWorksheet* loaded = again->get_workbook()->get_sheet(0);
    EXPECT_NE(loaded->get_tabledef_by_name("R1C1"), nullptr) << message();
    EXPECT_NE(loaded->get_tabledef_by_name("List1"), nullptr) << message();
    again->release();
}

// Calls on a table object and on its sheet from two threads: each call
// takes the sheet's locks, so neither reads a table the other is changing.
TEST_F(Tables, TableAndSheetCallsFromTwoThreads) {
    kiv::iTabledef* td = abc();
    // This thread works in cell A10 and in columns 10 and 11, apart from List1, so the outcome
    // does not depend on how the calls interleave.
    std::thread cells([&] {
        for (int i = 0; i < 200; ++i) {
            ws_->set_num(10, 1, i);
            kiv::iTabledef* other = ws_->add_tabledef("Side", 1, 10, 2, 11);
            if (other) other->set_display_total(true);
            ws_->delete_tabledef("Side");
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Odd rounds switch the totals row off and the last round is 199, so the table must end at
        // 1,1:3,3.
        td->set_display_total(i % 2 == 0);
        td->set_col_name(0, i % 2 ? "x" : "y");
        // Failures must not return from the test before the join, because destroying a running
        // std::thread ends the program; hence EXPECT and not ASSERT in this loop.
        EXPECT_NE(td->col_name(0), nullptr);
    }
    cells.join();
    EXPECT_EQ(range(td), "1,1:3,3");
    EXPECT_EQ(ws_->tabledef_count(), 1);
}

class TablesSaved : public interface_test::scratch_test {};

// A failed assertion ends Python with a nonzero status and prints the value found. The range A1:C4
// includes the totals row.
const char* openpyxl_check = R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])['Data']
t = ws.tables['Sales']
assert t.ref == 'A1:C4', t.ref
assert [c.name for c in t.tableColumns] == ['Item', 'Price', 'c'], [c.name for c in t.tableColumns]
assert t.totalsRowCount == 1, t.totalsRowCount
assert t.tableColumns[1].totalsRowFunction == 'sum', t.tableColumns[1].totalsRowFunction
assert t.tableStyleInfo.name == 'TableStyleLight1', t.tableStyleInfo.name
assert ws['A4'].value == 'Total', ws['A4'].value
assert set(ws.tables.keys()) == {'Sales'}, list(ws.tables.keys())
)";

TEST_F(TablesSaved, TableSurvivesSaveAndReloadAndReadsInOpenpyxl) {
    const std::string path = file("tables.xlsx");
    kiv_document* doc = create_document();
    kiv::iWorksheet* ws = doc->get_workbook()->add_worksheet("Data");
    ws->set_text(1, 1, "Item");
    ws->set_text(1, 2, "Price");
    ws->set_text(2, 1, "pen");
    ws->set_num(2, 2, 2);
    ws->set_text(3, 1, "ink");
    ws->set_num(3, 2, 5);
    // A table is added and deleted before the real one, and the script then checks that Sales is
    // the only table in the file.
    ASSERT_NE(ws->add_tabledef("Gone", 10, 1, 12, 2), nullptr);
    ASSERT_TRUE(ws->delete_tabledef("Gone"));
    ASSERT_NE(ws->add_tabledef("List1", 1, 1, 3, 3), nullptr) << run_msg();
    kiv::iTabledef* td = ws->set_tabledef_name(0, "Sales");
    ASSERT_NE(td, nullptr) << run_msg();
    td->set_col_name(2, "c");
    // Besides setting the function, this adds row 4 and so yields the "Total" that the script
    // expects in A4.
    td->set_totals_row_func(1, TOTALS_FUNC_SUM);
    td->set_preset_style(0);
    SAVE_AND_RELEASE(doc, path);

    kiv_document* again = load_document(path.c_str());
    ASSERT_NE(again, nullptr) << run_msg();
    kiv::iWorksheet* sheet = again->get_workbook()->get_sheet(0);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->tabledef_count(), 1);
    kiv::iTabledef* loaded = sheet->get_tabledef_by_name("Sales");
    ASSERT_NE(loaded, nullptr) << run_msg();
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    loaded->range(&r1, &c1, &r2, &c2);
    EXPECT_EQ((std::to_string(r1) + "," + std::to_string(c1) + ":" + std::to_string(r2) + "," + std::to_string(c2)),
              "1,1:4,3");
    EXPECT_STREQ(loaded->col_name(1), "Price");
    EXPECT_EQ(loaded->totals_row_func(1), TOTALS_FUNC_SUM);
    EXPECT_STREQ(loaded->style_name(), "TableStyleLight1");
    // A loaded table is edited as an added one.
    loaded->set_display_total(false);
    EXPECT_EQ(sheet->cell_type(4, 1), 0);
    again->release();

    const std::string script = write("check.py", openpyxl_check);
    EXPECT_EQ(test_python::system("/usr/bin/python3 " + script + " " + path), 0);
}

}  // namespace
