// The workbook object: settings, the sheet list, defined names and named styles.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "object_fixture.h"

namespace {

using interface_test::enum_refusal;
using interface_test::last;

// Checks a workbook through wb_: calls go in, and results come back as return values, object
// pointers and the text from last(). A message stays until another replaces it, so tests clear it
// with kiv::add_msg("") where they must prove that the next call set it or stayed silent. Refusal
// tests also read the state back afterwards, to show that a refused call changed nothing. The
// sheet tests compare the whole order through names(), while the name and style tests first need a
// worksheet, which with_sheet() supplies.
class Workbook : public interface_test::workbook_test {
protected:
    // Walks positions upwards from 0 until sheet_name() returns null, so an empty workbook gives
    // an empty list. The walk leaves no message, because sheet_name() is silent past the end; a
    // test may therefore call this before it checks last().
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // The text is copied into a std::string, so the list stays valid when sheets are later
        // renamed, moved or deleted.
        for (int i = 0; const char* name = wb_->sheet_name(i); ++i) out.emplace_back(name);
        return out;
    }
};

TEST_F(Workbook, SettingsOfANewWorkbookAndTheirChanges) {
    EXPECT_FALSE(wb_->is_date1904());
    EXPECT_TRUE(wb_->is_a1_ref_mode());
    EXPECT_EQ(wb_->get_calc_mode(), CALC_AUTO);

    wb_->set_date1904(true);
    wb_->set_a1_ref_mode(false);
    EXPECT_TRUE(wb_->is_date1904());
    EXPECT_FALSE(wb_->is_a1_ref_mode());

    // The default mode comes last, so every step is a real change: automatic to manual, to
    // automatic without tables, and back to automatic.
    for (const CalcTypeEnum mode : {CALC_MANUAL, CALC_AUTO_NO_TABLE, CALC_AUTO}) {
        wb_->set_calc_mode(mode);
        EXPECT_EQ(wb_->get_calc_mode(), mode);
    }
    // One check covers every setter above, since a message from one of them would still be here.
    EXPECT_EQ(last(), "");
}

// Automatic calculation can be restored after manual calculation was chosen.
TEST_F(Workbook, CalcModeAutoIsAcceptedAfterManual) {
    // Automatic is already the default, so without this step a setter that ignored CALC_AUTO would
    // pass unnoticed.
    wb_->set_calc_mode(CALC_MANUAL);
    wb_->set_calc_mode(CALC_AUTO);
    EXPECT_EQ(wb_->get_calc_mode(), CALC_AUTO);
    EXPECT_EQ(last(), "");
}

TEST_F(Workbook, CalcModeOutsideTheEnumerationIsRefused) {
    // Manual differs from the default, so a refused value that fell back to automatic would show
    // up in the check below.
    wb_->set_calc_mode(CALC_MANUAL);
    for (const int bad : {3, -1}) {
        // Both rounds expect the same text; without clearing, the second could pass on the message
        // of the first.
        kiv::add_msg("");
        wb_->set_calc_mode(static_cast<CalcTypeEnum>(bad));
        EXPECT_EQ(last(), enum_refusal("type", "CalcTypeEnum"));
        EXPECT_EQ(wb_->get_calc_mode(), CALC_MANUAL);
    }
}

TEST_F(Workbook, SheetsGetAutomaticNamesAndRefuseBadOnes) {
    // Null and the empty string both ask for an automatic name, and the number goes up with the
    // sheets: Sheet1, then Sheet2.
    ASSERT_NE(wb_->add_worksheet(nullptr), nullptr);
    ASSERT_NE(wb_->add_worksheet(""), nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"Sheet1", "Sheet2"}));

    EXPECT_EQ(wb_->add_worksheet("Sheet1"), nullptr);
    EXPECT_EQ(last(), "Duplicate sheet name.");
    // 32 characters is the shortest name over the limit of 31.
    EXPECT_EQ(wb_->add_worksheet(std::string(32, 'x').c_str()), nullptr);
    EXPECT_EQ(last(), "Worksheet name cannot contain more than 31 characters.");
    // 31 characters of two bytes each are 31 characters.
    std::string wide;
    // Each step adds one character of two bytes, giving 62 bytes in the end. A limit counted in
    // bytes would refuse this name.
    for (int i = 0; i < 31; ++i) wide += "\xC3\xA9";
    EXPECT_NE(wb_->add_worksheet(wide.c_str()), nullptr);
    // Sheet1, Sheet2 and the wide name; the two refused calls added no sheet.
    EXPECT_EQ(wb_->sheet_count(), 3);
}

TEST_F(Workbook, InsertingBeforeAPositionOrAppending) {
    wb_->add_worksheet("A");
    // A position of -1 appends, and so does one at or past the end. The list grows as A, AB, ABC
    // (2 is the count), ABCD (99), EABCD (before 0) and EFABCD (before 1).
    wb_->insert_worksheet(-1, "B");
    wb_->insert_worksheet(2, "C");
    wb_->insert_worksheet(99, "D");
    kiv::iWorksheet* first = wb_->insert_worksheet(0, "E");
    ASSERT_NE(first, nullptr);
    wb_->insert_worksheet(1, "F");
    EXPECT_EQ(names(), (std::vector<std::string>{"E", "F", "A", "B", "C", "D"}));
    EXPECT_EQ(wb_->get_sheet(0), first);
    // The duplicate check applies to inserting as well as to adding.
    EXPECT_EQ(wb_->insert_worksheet(0, "A"), nullptr);
    EXPECT_EQ(last(), "Duplicate sheet name.");
}

TEST_F(Workbook, GetSheetOutsideTheListIsRefusedAndSheetNameIsSilent) {
    kiv::iWorksheet* sheet = wb_->add_worksheet("Only");
    EXPECT_EQ(wb_->get_sheet(0), sheet);
    // With one sheet, only position 0 exists: -1 lies just below the list and 1, the count, just
    // past it.
    for (const int position : {-1, 1}) {
        kiv::add_msg("");
        EXPECT_EQ(wb_->get_sheet(position), nullptr);
        EXPECT_EQ(last(), "Index out of range.");
        // get_sheet() has just left its message, so it is cleared to show that sheet_name() adds
        // none. names() relies on this silent null as its end mark.
        kiv::add_msg("");
        EXPECT_EQ(wb_->sheet_name(position), nullptr);
        EXPECT_EQ(last(), "");
    }
}

// `from` is 0-based, `to` the 1-based place the sheet takes, 1 to the
// number of sheets: every pair of four sheets.
TEST_F(Workbook, ShiftSheetMovesToAOneBasedPlace) {
    // Rows are `from` and columns `to` - 1. The place is counted in the finished order: moving A
    // from 0 to place 3 takes it out, leaving BCD, and puts it third, BCAD. On the diagonal, where
    // `to` is `from` + 1, nothing moves.
    const char* expected[4][4] = {
        {"ABCD", "BACD", "BCAD", "BCDA"},  // from 0 to places 1 to 4
        {"BACD", "ABCD", "ACBD", "ACDB"},
        {"CABD", "ACBD", "ABCD", "ABDC"},
        {"DABC", "ADBC", "ABDC", "ABCD"},
    };
    for (int from = 0; from < 4; ++from) {
        for (int to = 1; to <= 4; ++to) {
            while (wb_->sheet_count() > 0) wb_->delete_sheet(0);
            // The list is rebuilt for each pair, so that one move does not start from the result
            // of the one before.
            for (const char* name : {"A", "B", "C", "D"}) wb_->add_worksheet(name);
            kiv::add_msg("");
            wb_->shift_sheet(from, to);
            std::string order;
            // Names of one letter let the order be joined into a string such as "BCAD" and
            // compared with the table.
            for (const std::string& name : names()) order += name;
            EXPECT_EQ(order, expected[from][to - 1]) << from << " -> " << to;
            EXPECT_EQ(last(), "") << from << " -> " << to;
        }
    }
    // Positions and places outside the sheets change nothing and say so.
    const std::tuple<int, int, const char*> refused[] = {
        {-1, 1, "Index out of range: no sheet at position -1 (positions 0 to 3)."},
        {4, 1, "Index out of range: no sheet at position 4 (positions 0 to 3)."},
        {0, 0, "Index out of range: no place 0 to move a sheet to (places 1 to 4)."},
        {0, 5, "Index out of range: no place 5 to move a sheet to (places 1 to 4)."},
        {2, -3, "Index out of range: no place -3 to move a sheet to (places 1 to 4)."},
    };
    // The last pair above, 3 to place 4, leaves ABCD as it was, so the refused moves start from
    // that order and must keep it.
    for (const auto& [from, to, message] : refused) {
        kiv::add_msg("");
        wb_->shift_sheet(from, to);
        EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C", "D"}));
        EXPECT_EQ(last(), message) << from << " -> " << to;
    }
}

TEST_F(Workbook, DeleteSheetDropsItsObject) {
    wb_->add_worksheet("A");
    kiv::iWorksheet* b = wb_->add_worksheet("B");
    wb_->delete_sheet(-1);
    EXPECT_EQ(last(), "Index out of range.");
    // Position 2 equals the count, the first one past the end; the count below shows that neither
    // refused call removed a sheet.
    wb_->delete_sheet(2);
    EXPECT_EQ(wb_->sheet_count(), 2);
    // Deleting A moves B down to position 0. The pointer taken before the deletion must still be
    // the one get_sheet() returns for it.
    wb_->delete_sheet(0);
    EXPECT_EQ(wb_->sheet_count(), 1);
    EXPECT_EQ(names(), std::vector<std::string>{"B"});
    EXPECT_EQ(wb_->get_sheet(0), b);
}

TEST_F(Workbook, RenameSheetRekeysItsObject) {
    wb_->add_worksheet("A");
    kiv::iWorksheet* b = wb_->add_worksheet("B");

    struct refusal {
        int position;
        const char* name;
        const char* message;
    };
    // A sheet's own current name also counts as a duplicate: renaming B to "B" is refused just
    // like renaming it to "A". Position 2 is the count, and the last name has 34 characters.
    const refusal refusals[] = {
        {1, nullptr, "The new name can not be empty."},
        {1, "", "The new name can not be empty."},
        {1, "B", "Duplicate new sheet name."},
        {1, "A", "Duplicate new sheet name."},
        {2, "C", "Sheet index out of range."},
        {-1, "C", "Sheet index out of range."},
        {1, "0123456789012345678901234567890123", "Worksheet name cannot contain more than 31 characters."},
    };
    for (const auto& r : refusals) {
        kiv::add_msg("");
        wb_->rename_sheet(r.position, r.name);
        EXPECT_EQ(last(), r.message) << (r.name ? r.name : "null");
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));

    wb_->rename_sheet(1, "Renamed");
    // Renaming keeps the object: the old pointer is still found at the position and reports the
    // new name itself.
    EXPECT_EQ(wb_->get_sheet(1), b);
    EXPECT_STREQ(wb_->sheet_name(1), "Renamed");
    EXPECT_STREQ(b->name(), "Renamed");
    // The old name is free again once the sheet has been renamed.
    EXPECT_NE(wb_->add_worksheet("B"), nullptr);
}

TEST_F(Workbook, SheetKindAndState) {
    wb_->add_worksheet("A");
    EXPECT_EQ(wb_->sheet_type(0), 1);
    // A position without a sheet gives type 0 and no message, unlike the state functions below,
    // which report it.
    EXPECT_EQ(wb_->sheet_type(1), 0);
    EXPECT_EQ(wb_->sheet_type(-1), 0);
    EXPECT_EQ(last(), "");

    EXPECT_EQ(wb_->get_sheet_state(0), SHEET_VISIBLE);
    // The state is moved off its default, so the check after the refused values can tell a kept
    // state from a reset one.
    wb_->set_sheet_state(0, SHEET_VERY_HIDDEN);
    EXPECT_EQ(wb_->get_sheet_state(0), SHEET_VERY_HIDDEN);
    for (const int bad : {3, -1}) {
        kiv::add_msg("");
        wb_->set_sheet_state(0, static_cast<SheetStateEnum>(bad));
        EXPECT_EQ(last(), enum_refusal("state", "SheetStateEnum"));
    }
    EXPECT_EQ(wb_->get_sheet_state(0), SHEET_VERY_HIDDEN);

    kiv::add_msg("");
    // Off the list the result is SHEET_VISIBLE, the same as for a visible sheet, so only the
    // message tells the two apart.
    EXPECT_EQ(wb_->get_sheet_state(1), SHEET_VISIBLE);
    EXPECT_EQ(last(), "Index out of range.");
    kiv::add_msg("");
    wb_->set_sheet_state(-1, SHEET_HIDDEN);
    EXPECT_EQ(last(), "Index out of range.");
}

TEST_F(Workbook, ActiveSheet) {
    // With no sheets the result is -1 together with a message. Once sheets exist the first is
    // active, and adding a second does not change that.
    EXPECT_EQ(wb_->get_active_sheet(), -1);
    EXPECT_EQ(last(), "There are no sheets yet.");
    wb_->add_worksheet("A");
    wb_->add_worksheet("B");
    EXPECT_EQ(wb_->get_active_sheet(), 0);
    EXPECT_TRUE(wb_->set_active_sheet(1));
    EXPECT_EQ(wb_->get_active_sheet(), 1);
    // Both ends just outside two sheets are tried: -1 below and 2, the count, above.
    for (const int bad : {-1, 2}) {
        kiv::add_msg("");
        EXPECT_FALSE(wb_->set_active_sheet(bad));
        EXPECT_EQ(last(), "Invalid sheet tab or no sheet yet available.");
    }
}

TEST_F(Workbook, DefinedNamesNeedAWorksheet) {
    EXPECT_FALSE(wb_->set_defined_name("Total", "Sheet1!$A$1", nullptr));
    EXPECT_EQ(last(), "Cannot define a name as there is no worksheet available.");
    kiv::add_msg("");
    // Preset to true so that a write to the flag by the failed lookup would show. Without names
    // the count is 0, the lookups return null and deleting does nothing, all without a message.
    bool local = true;
    EXPECT_EQ(wb_->defined_mame_num(), 0);
    EXPECT_EQ(wb_->get_defined_mame(0, &local), nullptr);
    EXPECT_EQ(wb_->get_local_mame(0), nullptr);
    EXPECT_EQ(wb_->get_defined_mame_expr(0), nullptr);
    wb_->delete_defined_name(0);
    EXPECT_TRUE(local);
    EXPECT_EQ(last(), "");
}

TEST_F(Workbook, DefinedNamesOfWorkbookAndSheetScope) {
    with_sheet();
    kiv::iWorksheet* other = wb_->add_worksheet("Other");
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(wb_->set_defined_name("Total", "Sheet1!$A$1:$A$9", nullptr));
    // The same name may exist once for the workbook and once for a sheet, so this is no duplicate
    // of the line above.
    EXPECT_TRUE(wb_->set_defined_name("Total", "Other!$B$2", "Other"));
    // Tables live among the workbook's names, on any sheet, by name and by
    // display name.
    kiv::iTabledef* table = other->add_tabledef("Sales", 5, 5, 6, 6);
    ASSERT_NE(table, nullptr) << last();
    // The table now has a display name that differs from its name. Both are taken for defined
    // names, in workbook or sheet scope and whatever the letter case, as the "Sales" and "SHOWN"
    // refusals show.
    table->set_display_name("Shown");
    const char* form =
        "The defined name is not valid: it must start with a letter, '_' or '\\', and hold only letters, digits, "
        "'_', '.' and '\\'.";
    const char* logical = "The defined name is not valid: TRUE and FALSE are logical values.";

    struct refusal {
        const char *name, *expr, *scope, *message;
    };
    // Positions in the formula messages count from 1: in "Sheet1!$A$1*2,5" the comma is character
    // 14, and in "SUM(Sheet1!T: D)" the colon is character 13. A null scope means the workbook,
    // and otherwise it must name an existing sheet.
    const refusal refusals[] = {
        {"Total", "Sheet1!$A$1:$A$9", nullptr, "Duplicate defined name."},
        // One name to every program that reads the file, whatever its letter case.
        {"TOTAL", "Sheet1!$A$1:$A$9", nullptr, "Duplicate defined name."},
        {"total", "Other!$B$3", "Other", "Duplicate defined name."},
        // A union with a constant, and ":" before a blank, as formulas.
        {"Part", "Sheet1!$A$1*2,5", nullptr,
         "Invalid formula: ',' at position 14 (a union) joins a constant: only references unite."},
        {"Part", "SUM(Sheet1!T: D)", nullptr,
         "Invalid formula: the range operator ':' at position 13 is followed by a blank or a sign: a range joins "
         "its ends at once."},
        {"Part", "A1:A9", nullptr, "Please add the sheet name and '!' before the cell and range references."},
        {"Part", "Sheet1!$A$1", "Nowhere", "No such local name: no sheet named Nowhere."},
        {"R1C1", "Sheet1!$A$1", nullptr, "The defined name is not valid: it reads as a cell reference."},
        {"My Rate", "Sheet1!$A$1", nullptr, form},
        {"1abc", "Sheet1!$A$1", nullptr, form},
        {"a+b", "Sheet1!$A$1", nullptr, form},
        {"x!y", "Sheet1!$A$1", nullptr, form},
        {"", "Sheet1!$A$1", nullptr, form},
        {"TRUE", "Sheet1!$A$1", nullptr, logical},
        {"false", "Sheet1!$A$1", "Other", logical},
        {"Sales", "Sheet1!$A$1", nullptr, "The defined name is taken by a table."},
        {"SHOWN", "Sheet1!$A$1", "Other", "The defined name is taken by a table."},
        {nullptr, "Sheet1!$A$1", nullptr, "The defined name can not be empty."},
        {"Part", nullptr, nullptr, "The defined name expression can not be empty."},
    };
    for (const auto& r : refusals) {
        kiv::add_msg("");
        EXPECT_FALSE(wb_->set_defined_name(r.name, r.expr, r.scope));
        EXPECT_EQ(last(), r.message);
    }

    // Only the two names set at the start remain. This is an ASSERT because the loop and the index
    // arithmetic below depend on exactly two.
    ASSERT_EQ(wb_->defined_mame_num(), 2);
    int workbook_scope = -1;
    for (int i = 0; i < 2; ++i) {
        bool local = false;
        EXPECT_STREQ(wb_->get_defined_mame(i, &local), "Total");
        // The order of the two names is not assumed; the flag tells which index has workbook
        // scope, and the other is then 1 minus it.
        if (!local) workbook_scope = i;
        // The flag pointer is optional: null is accepted when the scope is not wanted.
        EXPECT_EQ(wb_->get_defined_mame(i, nullptr) != nullptr, true);
    }
    ASSERT_NE(workbook_scope, -1);
    const int sheet_scope = 1 - workbook_scope;
    // A null sheet name marks workbook scope; it is also the answer for an index off the list, as
    // checked below.
    EXPECT_EQ(wb_->get_local_mame(workbook_scope), nullptr);
    EXPECT_STREQ(wb_->get_local_mame(sheet_scope), "Other");
    EXPECT_STREQ(wb_->get_defined_mame_expr(workbook_scope), "Sheet1!$A$1:$A$9");
    EXPECT_STREQ(wb_->get_defined_mame_expr(sheet_scope), "Other!$B$2");

    kiv::add_msg("");
    for (const int bad : {-1, 2}) {
        bool local = true;
        EXPECT_EQ(wb_->get_defined_mame(bad, &local), nullptr);
        EXPECT_TRUE(local);
        EXPECT_EQ(wb_->get_local_mame(bad), nullptr);
        EXPECT_EQ(wb_->get_defined_mame_expr(bad), nullptr);
    }
    EXPECT_EQ(last(), "");
}

// Deleting one name leaves the other names of its sheet, and a workbook
// name can be deleted too.
TEST_F(Workbook, DeleteDefinedNameRemovesThatNameOnly) {
    with_sheet();
    ASSERT_TRUE(wb_->set_defined_name("One", "Sheet1!$A$1", "Sheet1"));
    ASSERT_TRUE(wb_->set_defined_name("Two", "Sheet1!$A$2", "Sheet1"));
    ASSERT_TRUE(wb_->set_defined_name("Three", "Sheet1!$A$3", nullptr));
    // Looks the index up afresh for each use, since a deletion can shift the names behind it. The
    // loop stays below the count, so the comparison does not meet a null name; -1 means not found.
    const auto index_of = [&](const std::string& name) {
        for (int i = 0; i < wb_->defined_mame_num(); ++i)
            if (name == wb_->get_defined_mame(i, nullptr)) return i;
        return -1;
    };
    // One and Two share the scope of Sheet1, so losing Two here would mean that the deletion took
    // the whole sheet's names.
    wb_->delete_defined_name(index_of("One"));
    EXPECT_EQ(wb_->defined_mame_num(), 2);
    EXPECT_EQ(index_of("One"), -1);
    EXPECT_NE(index_of("Two"), -1);
    wb_->delete_defined_name(index_of("Three"));
    EXPECT_EQ(wb_->defined_mame_num(), 1);
    // One name is left, so 5 is off the list and the call must remove nothing.
    wb_->delete_defined_name(5);
    EXPECT_EQ(wb_->defined_mame_num(), 1);
}

TEST_F(Workbook, NamedStylesNeedAWorksheet) {
    EXPECT_EQ(wb_->get_named_style("normal"), nullptr);
    EXPECT_EQ(last(), "At least one worksheet is required, please add a worksheet first.");
    kiv::add_msg("");
    EXPECT_EQ(wb_->make_normal_style(), nullptr);
    EXPECT_EQ(last(), "At least one worksheet is required, please add a worksheet first.");
    kiv::iWorkbook* wb = wb_;
    kiv::iStyle* style = nullptr;
    kiv::add_msg("");
    // The style is null as well, yet the message is about the worksheet: that check comes before
    // the one on the style pointer.
    EXPECT_FALSE(wb->modify_named_style("normal", style));
    EXPECT_EQ(last(), "At least one worksheet is required, please add a worksheet first.");
}

TEST_F(Workbook, NamedStyleArgumentsAreChecked) {
    with_sheet();
    kiv::iStyle* normal = wb_->make_normal_style();
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(wb_->get_named_style(nullptr), nullptr);
    EXPECT_EQ(last(), "The name of style cannot be empty.");
    kiv::add_msg("");
    EXPECT_EQ(wb_->add_custom_style(nullptr, normal), nullptr);
    EXPECT_EQ(last(), "The name of style cannot be empty.");
    EXPECT_EQ(wb_->add_custom_style("Mine", nullptr), nullptr);
    EXPECT_EQ(last(), "Style pointer cannot be empty.");
    EXPECT_FALSE(wb_->modify_named_style(nullptr, normal));
    EXPECT_EQ(last(), "The name of style cannot be empty.");
    EXPECT_FALSE(wb_->modify_named_style("normal", nullptr));
    EXPECT_EQ(last(), "Style pointer cannot be empty.");

    kiv::add_msg("");
    // An unknown name gives null without a message, whereas modify_named_style() reports a name it
    // does not find.
    EXPECT_EQ(wb_->get_named_style("No such style"), nullptr);
    EXPECT_EQ(last(), "");
    // Every call hands out a new object, so changing one normal style does not touch one obtained
    // earlier.
    EXPECT_NE(wb_->make_normal_style(), normal);
}

TEST_F(Workbook, CustomStylesAreAddedAndModified) {
    with_sheet();
    kiv::iStyle* style = wb_->make_normal_style();
    style->set_bold(true);
    style->set_fill_pattern(PATTERN_SOLID);
    style->set_pattern_fg_color(0xFFFFFF00);

    // The name "normal" is taken although no test step added it.
    EXPECT_EQ(wb_->add_custom_style("normal", style), nullptr);
    EXPECT_EQ(last(), "Duplicate style name: normal");

    kiv::iStyle* mine = wb_->add_custom_style("Mine", style);
    ASSERT_NE(mine, nullptr);
    // The workbook returns an object of its own, not the one passed in, and the formatting set on
    // the argument must have been carried over to it.
    EXPECT_NE(mine, style);
    EXPECT_TRUE(mine->bold());
    EXPECT_EQ(mine->fill_pattern(), PATTERN_SOLID);
    EXPECT_EQ(mine->pattern_fg_color(), 0xFFFFFF00u);
    EXPECT_EQ(wb_->add_custom_style("Mine", style), nullptr);
    EXPECT_EQ(last(), "Duplicate style name: Mine");

    // Starts from a fresh normal style with only italic set, then reads "Mine" back by name, so
    // the check sees what the workbook stored rather than the argument.
    kiv::iStyle* change = wb_->make_normal_style();
    change->set_italic(true);
    EXPECT_TRUE(wb_->modify_named_style("Mine", change));
    kiv::iStyle* again = wb_->get_named_style("Mine");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->italic());
    EXPECT_FALSE(wb_->modify_named_style("Nobody", change));
    EXPECT_EQ(last(), "No style named Nobody.");

    // Built-in styles other than "normal" are found too.
    kiv::iStyle* good = wb_->get_named_style("good");
    ASSERT_NE(good, nullptr);
    EXPECT_NE(good->font_color(), 0u);
    // Releases the styles obtained in this test, including the one from add_custom_style() and the
    // one looked up again.
    for (kiv::iStyle* s : {style, mine, change, again, good}) s->release();
}

// Every text that enters the workbook, a style or a rich text through a
// setter is refused when it is not UTF-8, with one message, and nothing
// changes; the same texts in valid UTF-8 are taken.
TEST_F(Workbook, TextSettersRefuseInvalidUtf8AndChangeNothing) {
    with_sheet();
    kiv::iStyle* style = wb_->make_normal_style();
    kiv::iRichtext* rich = wb_->make_richtext();
    ASSERT_NE(style, nullptr);
    ASSERT_NE(rich, nullptr);
    // Gives the rich text one segment, so that insert and modify have a valid position 0 and only
    // the text can be the reason for refusal.
    rich->append("run", nullptr);
    // Copied into a std::string, because set_font() could change the text behind the returned
    // pointer before it is compared.
    const std::string font = style->font_name();

    // The cases capture this by reference, so assigning it in the loop below changes the text that
    // every case sends.
    std::string bad;
    // `refused` makes the call and is true when the failure value came back. Calls without a
    // result use the comma operator to yield true, so for them the message and `unchanged` carry
    // the test.
    struct {
        const char* what;
        std::function<bool()> refused;  // the call, and its failure value where it has one
        std::function<bool()> unchanged;
    } cases[] = {
        {"add_worksheet", [&] { return wb_->add_worksheet(bad.c_str()) == nullptr; },
         [&] { return wb_->sheet_count() == 1; }},
        {"insert_worksheet", [&] { return wb_->insert_worksheet(0, bad.c_str()) == nullptr; },
         [&] { return wb_->sheet_count() == 1; }},
        {"rename_sheet", [&] { return wb_->rename_sheet(0, bad.c_str()), true; },
         [&] { return std::string(wb_->sheet_name(0)) == "Sheet1"; }},
        {"defined name", [&] { return !wb_->set_defined_name(bad.c_str(), "Sheet1!$A$1", nullptr); },
         [&] { return wb_->defined_mame_num() == 0; }},
        {"defined name expression", [&] { return !wb_->set_defined_name("Label", ("\"" + bad + "\"").c_str(), nullptr); },
         [&] { return wb_->defined_mame_num() == 0; }},
        {"custom style name", [&] { return wb_->add_custom_style(bad.c_str(), style) == nullptr; },
         [&] { return wb_->get_named_style(bad.c_str()) == nullptr; }},
        {"number format code", [&] { return style->set_numfmt_code(("0.0 \"" + bad + "\"").c_str()) == -1; },
         [&] { return style->numfmt_id() == 0; }},
        {"font name", [&] { return style->set_font(bad.c_str(), 20), true; },
         [&] { return style->font_name() == font && style->font_size() == 11; }},
        {"rich-text append", [&] { return rich->append(bad.c_str(), nullptr), true; },
         [&] { return rich->segments_num() == 1; }},
        {"rich-text insert", [&] { return rich->insert(0, bad.c_str(), nullptr), true; },
         [&] { return rich->segments_num() == 1; }},
        {"rich-text modify", [&] { return rich->modify(0, bad.c_str(), nullptr), true; },
         [&] { return std::string(rich->text(0, nullptr)) == "run"; }},
    };
    // A stray byte, a cut sequence, an overlong form, a surrogate, and a bad
    // byte after a long run of ASCII.
    for (const char* text : {"ab\xff", "Data\xe2\x82", "\xc0\xaf", "\xed\xa0\x80", "abcdefghijklmnopqrstuvwxyz\x80"}) {
        bad = text;
        for (const auto& c : cases) {
            // The order matters: clear, call, read the message, and only then run `unchanged`,
            // which calls the objects again and could leave a message itself.
            kiv::add_msg("");
            EXPECT_TRUE(c.refused()) << c.what << " of " << ::testing::PrintToString(bad);
            EXPECT_EQ(last(), "The text is not valid UTF-8.") << c.what << " of " << ::testing::PrintToString(bad);
            EXPECT_TRUE(c.unchanged()) << c.what << " of " << ::testing::PrintToString(bad);
        }
    }

    kiv::add_msg("");
    // The literal is split before "e" because that letter is a hex digit and would otherwise be
    // read as part of the \x9f escape.
    EXPECT_NE(wb_->add_worksheet("Gr\xc3\xbc\xc3\x9f" "e"), nullptr);
    // The euro sign is the complete form of the sequence cut short in "Data" above. The name Label
    // is still free, since its refused expressions stored nothing.
    EXPECT_TRUE(wb_->set_defined_name("Label", "\"abcdefghijklmnop \xe2\x82\xac\"", nullptr));
    // A new format gets an id above 0; -1 would mean refusal, and 0 is the id the style had
    // before.
    EXPECT_GT(style->set_numfmt_code("0.0 \"\xe2\x82\xac\""), 0);
    style->set_font("Fran\xc3\xa7ois", 12);
    EXPECT_STREQ(style->font_name(), "Fran\xc3\xa7ois");
    rich->append("\xf0\x9f\x98\x80", nullptr);
    // The first run and the four-byte character just appended; the refused appends and inserts
    // added no segment.
    EXPECT_EQ(rich->segments_num(), 2);
    EXPECT_EQ(last(), "");
}

}  // namespace
