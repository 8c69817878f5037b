/*
 * Exercises the workbook's sheet list: ids, names, the active sheet, moves, lookups and the steps
 * that complete a load. The tests change the list through the workbook or its entries, then check
 * that entries, parts, views and cell tables still agree. Refusals are reported by the return
 * value, by a message, or both. The last message is shared by all calls, so tests blank it before
 * a step whose message they check for being empty. Loading is imitated by adding bare entries or
 * loaded names and then calling after_loading__, which supplies missing parts and views and
 * applies the names.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/document_fixture.h"
#include "dovan/core/components/src/table_definition.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "mta/formula/parser/token.h"

namespace {

using document_test::book_t;
using document_test::clear_message;
using document_test::last_message;
using Names = std::vector<std::string>;

// The new id is the smallest positive one not in use: 4 for {1, 2, 3}, 3 for {1, 2, 4}.
TEST(Workbook, SheetIdsFillTheFirstGap) {
    book_t book({"A", "B", "C"});
    auto& sheets = book.wb->get_sheets();
    EXPECT_EQ(book.wb->generate_sheet_id__(), 4);
    sheets[2].sheet_id = 4;  // {1, 2, 4}
    EXPECT_EQ(book.wb->generate_sheet_id__(), 3);
    book_t two({"A", "B"});
    // The ids stand out of order here, so walking the list and comparing neighbours would not find
    // the gap at 1.
    two.wb->get_sheets()[0].sheet_id = 3;  // {3, 2}: sorted 2, 3
    two.wb->get_sheets()[1].sheet_id = 2;
    EXPECT_EQ(two.wb->generate_sheet_id__(), 1);

    book_t empty;
    EXPECT_EQ(empty.wb->generate_sheet_id__(), 1);

    // Deleting the sheet with id 1 frees the id for the next sheet.
    book_t again({"A", "B"});
    // The argument is a position, not an id. B keeps id 2, and C is appended with the freed 1.
    ASSERT_TRUE(again.wb->delete_sheet(0));
    again.add("C");
    EXPECT_EQ(again.wb->get_sheets().back().sheet_id, 1);
}

// Ids come from the index while the list is only added to and deleted from,
// and from a pass once the entries were handed out for change.
TEST(Workbook, SheetIdsStayFirstFreeThroughAddsAndDeletions) {
    book_t book({"A", "B", "C", "D"});
    // std::as_const selects the const overload. The other one hands out the entries for change, so
    // merely reading the ids would end the use of the index this test wants to exercise.
    const auto ids = [&book] {
        std::vector<int> out;
        for (const auto& entry : std::as_const(*book.wb).get_sheets()) out.push_back(entry.sheet_id);
        return out;
    };
    ASSERT_TRUE(book.wb->delete_sheet(std::string_view("B")));
    ASSERT_TRUE(book.wb->delete_sheet(std::string_view("D")));
    book.add("E");
    book.add("");
    book.add("G");
    // B and D freed 2 and 4: E takes 2, the unnamed sheet 4, and G, with no gap left, 5.
    EXPECT_EQ(ids(), (std::vector<int>{1, 3, 2, 4, 5}));
    ASSERT_TRUE(book.wb->delete_sheet(size_t{0}));
    book.add("H");
    // Deleting the first sheet frees 1, which H takes at the end of the list.
    EXPECT_EQ(ids(), (std::vector<int>{3, 2, 4, 5, 1}));
    // The id 2 is overwritten behind the index. An index still holding 1 to 5 would offer 6,
    // whereas a fresh pass finds that 2 is free.
    book.wb->get_sheets()[1].sheet_id = 7;  // {3, 7, 4, 5, 1}
    book.add("I");
    EXPECT_EQ(ids().back(), 2);
}

// An empty name asks for an automatic one: "Sheet" and a number one above the highest in use, so
// Sheet3 is followed by Sheet4 although 1 and 2 are free.
TEST(Workbook, AutomaticNamesAndIds) {
    book_t book({"Sheet3"});
    book.add("");
    EXPECT_EQ(book.names(), (Names{"Sheet3", "Sheet4"}));
    // The id is chosen independently of the name: the first free one is 2, while the name says 4.
    EXPECT_EQ(book.wb->get_sheets()[1].sheet_id, 2);
    // The new sheet's part carries its id and name.
    EXPECT_EQ(book.sheet(1)->get_part().get_sequence_number(), 2);
    EXPECT_EQ(book.sheet(1)->get_part().get_name(), "Sheet4");

    // The digits after the prefix count even with text behind them, so Sheet7x gives 7 and the
    // answer is Sheet8. Sheetx and Sheet give no number, and sheet40 is passed over because the
    // prefix is matched with its letter case.
    book_t mixed({"Sheet1", "Sheet7x", "Sheetx", "Sheet", "sheet40"});
    EXPECT_EQ(mixed.wb->auto_sheetname__(), "Sheet8");
    book_t none;
    EXPECT_EQ(none.wb->auto_sheetname__(), "Sheet1");
}

TEST(Workbook, NameRefusals) {
    book_t book({"Data"});
    clear_message();
    // The position 9 lies past the end, which is allowed: an accepted sheet is simply appended.
    EXPECT_EQ(book.wb->add_worksheet(std::string(32, 'a'), 9), nullptr);
    EXPECT_EQ(last_message(), "Worksheet name cannot contain more than 31 characters.");
    // 31 two-byte characters are 62 bytes but 31 characters.
    std::string wide;
    for (int i = 0; i < 31; ++i) wide += "\xC3\xA9";
    ASSERT_NE(book.wb->add_worksheet(wide, 9), nullptr);
    EXPECT_EQ(book.wb->get_sheet_name(1), wide);

    clear_message();
    EXPECT_EQ(book.wb->add_worksheet("Data", 9), nullptr);
    EXPECT_EQ(last_message(), "Duplicate sheet name.");
    // Just Data and the wide name are there; the refused calls added nothing.
    EXPECT_EQ(book.wb->get_worksheet_count(), 2);

    // The cases run in order on one book. The refused ones must leave the names alone, and the
    // single successful rename comes last so that it cannot disturb the others.
    struct Case { size_t position; std::string name; bool ok; const char* message; };
    const Case cases[] = {
        {0, "", false, "The new name can not be empty."},
        {0, std::string(32, 'b'), false, "Worksheet name cannot contain more than 31 characters."},
        {5, "Other", false, "Sheet index out of range."},
        {0, "Data", false, "Duplicate new sheet name."},  // its own name
        {0, wide, false, "Duplicate new sheet name."},
        {1, "DATA", false, "Duplicate new sheet name."},   // names are compared without letter case
        {0, "data", true, ""},                              // but a sheet may change the case of its own
    };
    for (const auto& c : cases) {
        // A successful rename sets no message, so one left by the previous case would fail the
        // comparison with the empty text.
        clear_message();
        EXPECT_EQ(book.wb->rename_worksheet(c.position, c.name), c.ok) << c.name;
        EXPECT_EQ(last_message(), c.message) << c.name;
    }
    EXPECT_EQ(book.wb->get_sheet_name(0), "data");
}

TEST(Workbook, ActiveSheetIsAPositionBelowTheCount) {
    book_t empty;
    clear_message();
    // A new workbook answers -1 and sets a message.
    EXPECT_EQ(empty.wb->get_active_sheet_id(), -1);
    EXPECT_EQ(last_message(), "There are no sheets yet.");
    EXPECT_FALSE(empty.wb->set_active_sheet(0));
    EXPECT_EQ(last_message(), "Invalid sheet tab or no sheet yet available.");

    book_t book({"A", "B", "C"});
    // The first sheet is active without having been set.
    EXPECT_EQ(book.wb->get_active_sheet_id(), 0);
    clear_message();
    EXPECT_FALSE(book.wb->set_active_sheet(3));  // the count itself is refused
    EXPECT_EQ(last_message(), "Invalid sheet tab or no sheet yet available.");
    EXPECT_FALSE(book.wb->set_active_sheet(-1));
    EXPECT_TRUE(book.wb->set_active_sheet(2));
    EXPECT_EQ(book.wb->get_active_sheet(), book.sheet(2));
    EXPECT_EQ(book.wb->get_active_worktable(), book.table(2));
    ASSERT_TRUE(book.wb->delete_sheet(std::string_view("A")));
    // C was active at position 2. With A gone from in front of it, it stands at 1, and the active
    // position follows the sheet.
    EXPECT_EQ(book.wb->get_active_sheet_id(), 1);
    EXPECT_EQ(book.names(), (Names{"B", "C"}));
    EXPECT_FALSE(book.wb->delete_sheet(std::string_view("")));
    EXPECT_FALSE(book.wb->delete_sheet(std::string_view("A")));
    // Two sheets are left, so position 2 is the count itself and is refused.
    EXPECT_FALSE(book.wb->delete_sheet(size_t{2}));
    ASSERT_TRUE(book.wb->delete_sheet(size_t{0}));
    ASSERT_TRUE(book.wb->delete_sheet(size_t{0}));
    // An emptied workbook answers 0 here, where a new one answers -1, so the null active sheet is
    // the sign that none is left.
    EXPECT_EQ(book.wb->get_active_sheet_id(), 0);
    EXPECT_EQ(book.wb->get_active_sheet(), nullptr);
    // The worksheet parts went with their sheets.
    for (const auto& child : *book.doc.get_workbook_part()->get_child_parts())
        EXPECT_NE(child->get_type_id(), kiv::part_type::worksheet);
}

// A workbook read without bookViews has sheets but no view: the active
// sheet operations must not reach for a first view that is not there.
TEST(Workbook, SheetsWithoutViewsGetADefaultView) {
    book_t book;
    kiv::Sheet entry;
    entry.name = "Loaded";
    // Adding an entry object, as a load does, creates no view; the assertion below makes sure of
    // that starting point.
    ASSERT_NE(book.wb->add_worksheet(entry, 0), nullptr);
    ASSERT_TRUE(book.wb->get_views().empty());
    // The getters answer null without a view and do not create one; set_active_sheet does.
    EXPECT_EQ(book.wb->get_active_sheet(), nullptr);
    EXPECT_EQ(book.wb->get_active_worktable(), nullptr);
    EXPECT_TRUE(book.wb->set_active_sheet(0));
    EXPECT_EQ(book.wb->get_views().size(), 1u);
    EXPECT_EQ(book.wb->get_active_sheet(), book.sheet(0));

    book_t loaded;
    kiv::Sheet other;
    other.name = "Loaded";
    loaded.wb->add_worksheet(other, 0)->add_worktable(kiv::Rect<long long>{});
    // Finishing a load adds the missing view too, with the first sheet active.
    EXPECT_TRUE(loaded.wb->after_loading__());
    ASSERT_EQ(loaded.wb->get_views().size(), 1u);
    EXPECT_EQ(loaded.wb->get_active_sheet_id(), 0);
    EXPECT_EQ(loaded.wb->get_active_worktable(), loaded.table(0));
}

// `from` is 0-based, `to` the 1-based place the sheet takes: 1 to the count.
TEST(Workbook, MovePosition) {
    // Since from counts from 0 and to from 1, a move changes nothing when to equals from + 1. For
    // {0, 2}, A leaves position 0 and takes the second place, which gives B, A, C.
    struct Case { int from; int to; Names expected; const char* message; };
    const char* none = "";
    const Case cases[] = {
        {0, 2, {"B", "A", "C"}, none}, {2, 1, {"C", "A", "B"}, none}, {0, 3, {"B", "C", "A"}, none},
        {1, 1, {"B", "A", "C"}, none}, {1, 3, {"A", "C", "B"}, none},
        // Where it stands already: nothing, and no message.
        {1, 2, {"A", "B", "C"}, none}, {0, 1, {"A", "B", "C"}, none}, {2, 3, {"A", "B", "C"}, none},
        {1, 0, {"A", "B", "C"}, "Index out of range: no place 0 to move a sheet to (places 1 to 3)."},
        {0, 4, {"A", "B", "C"}, "Index out of range: no place 4 to move a sheet to (places 1 to 3)."},
        {-1, 1, {"A", "B", "C"}, "Index out of range: no sheet at position -1 (positions 0 to 2)."},
        {3, 1, {"A", "B", "C"}, "Index out of range: no sheet at position 3 (positions 0 to 2)."},
    };
    for (const auto& c : cases) {
        // Whichever sheet was active stays active where it went.
        for (int active = 0; active < 3; ++active) {
            // Each combination starts from a fresh book, because a move changes the order the next
            // one depends on.
            book_t book({"A", "B", "C"});
            ASSERT_TRUE(book.wb->set_active_sheet(active));
            const std::string name(book.wb->get_sheet_name(size_t(active)));
            kiv::add_msg("");
            book.wb->move_position(c.from, c.to);
            EXPECT_EQ(book.names(), c.expected) << c.from << " -> " << c.to;
            EXPECT_EQ(last_message(), c.message) << c.from << " -> " << c.to;
            // Compared by name because the position may change: with {0, 3} and A active, the
            // active position goes from 0 to 2.
            EXPECT_EQ(book.wb->get_sheet_name(size_t(book.wb->get_active_sheet_id())), name)
                << c.from << " -> " << c.to << ", active " << active;
        }
    }
    book_t book({"A", "B", "C"});
    const int first_id = book.wb->get_sheets()[0].sheet_id;
    // The overload that takes a name finds the sheet itself; the target is still a place counted
    // from 1.
    book.wb->move_position("C", 1);
    EXPECT_EQ(book.names(), (Names{"C", "A", "B"}));
    book.wb->move_position("C", 4);  // past the count
    EXPECT_EQ(last_message(), "Index out of range: no place 4 to move a sheet to (places 1 to 3).");
    book.wb->move_position("Z", 2);
    EXPECT_EQ(last_message(), "No sheet named Z.");
    // The two refused moves left the order as the first one made it.
    EXPECT_EQ(book.names(), (Names{"C", "A", "B"}));
    book.wb->move_position("C", 3);
    EXPECT_EQ(book.names(), (Names{"A", "B", "C"}));
    // Ids stay with their sheets, and so does the active tab.
    EXPECT_EQ(book.wb->get_sheets()[0].sheet_id, first_id);
    // A was active from the start. It went to position 1 when C moved to the front and is back at
    // 0 now.
    EXPECT_EQ(book.wb->get_active_sheet_id(), 0);
    book_t empty;
    // Place 1 would be valid in a book with a sheet; with none there is a message of its own, not
    // an empty range.
    empty.wb->move_position(0, 1);
    EXPECT_EQ(last_message(), "Index out of range: the workbook has no sheet to move.");
}

TEST(Workbook, LookupsAndStates) {
    book_t book({"A", "B"});
    auto& sheets = book.wb->get_sheets();
    sheets[1].rid = "rId7";
    EXPECT_EQ(book.wb->get_worksheet(std::string_view("B")), book.sheet(1));
    EXPECT_EQ(book.wb->get_worksheet(std::string_view("")), nullptr);
    EXPECT_EQ(book.wb->get_worksheet(size_t{2}), nullptr);
    // An integer here is a sheet id, not a position, and the answer is a position. An unknown id
    // such as 99 gives -1.
    EXPECT_EQ(book.wb->get_worksheet_index(sheets[1].sheet_id), 1);
    EXPECT_EQ(book.wb->get_worksheet_index(std::string_view("A")), 0);
    EXPECT_EQ(book.wb->get_worksheet_index(book.sheet(1)), 1);
    EXPECT_EQ(book.wb->get_worksheet_index(99), -1);
    // The argument type selects the lookup: a C string is a relationship id, a void pointer the
    // address of a worksheet. The casts below are needed to pick the overload, and a null string
    // gives an empty name.
    EXPECT_EQ(book.wb->get_sheet_name("rId7"), "B");
    EXPECT_EQ(book.wb->get_sheet_name(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(book.wb->get_sheet_name(static_cast<const void*>(book.sheet(0))), "A");
    EXPECT_EQ(book.wb->get_sheet_name_by_id(sheets[1].sheet_id), "B");
    EXPECT_EQ(book.wb->get_sheet_type(size_t{0}), 1);
    // 0 means that no such sheet exists; a worksheet that is present gives 1.
    EXPECT_EQ(book.wb->get_sheet_type(std::string_view("Z")), 0);
    EXPECT_EQ(book.wb->get_worksheet_id__("rId7"), sheets[1].sheet_id);
    EXPECT_EQ(book.wb->get_worksheet_id__(""), -1);
    int id = 0;
    // The return value tells whether the sheet was found; the id comes back through the second
    // argument.
    EXPECT_TRUE(book.wb->get_sheet_id__("A", id));
    EXPECT_EQ(id, sheets[0].sheet_id);
    EXPECT_FALSE(book.wb->get_sheet_id__(nullptr, id));

    clear_message();
    // A position out of range also yields a plain 0, so the message alone shows that there was no
    // such sheet.
    EXPECT_EQ(book.wb->get_sheet_state(5), 0);
    EXPECT_EQ(last_message(), "Index out of range.");
    book.wb->set_sheet_state(1, kiv::mta::sheet_state_enum::veryHidden);
    EXPECT_EQ(book.wb->get_sheet_state(1), 2);
    // veryHidden, stored as 2, counts as hidden too.
    EXPECT_TRUE(book.wb->sheet_hidden(1));
    EXPECT_FALSE(book.wb->sheet_hidden(0));

    book.wb->set_a1_ref_mode(false);
    EXPECT_FALSE(book.wb->is_a1_ref_mode());
    // Switching A1 references off is stored as reference mode 1 in the calculation settings.
    EXPECT_EQ(book.wb->get_data().calc_pr.refMode, 1);
    book.wb->set_date1904(true);
    EXPECT_TRUE(book.wb->get_data().workbook_pr.date1904);
    book.wb->set_calc_mode(kiv::mta::calc_mode_enum::manual);
    EXPECT_EQ(book.wb->get_calc_mode(), kiv::mta::calc_mode_enum::manual);
    // Settings default as the workbook part's XML does.
    book_t fresh;
    const auto& data = fresh.wb->get_data();
    EXPECT_EQ(data.workbook_pr.updateLinks, kiv::mta::update_links_enum::userSet);
    EXPECT_TRUE(data.kept_elements.empty());
    EXPECT_EQ(data.calc_pr.calcMode, kiv::mta::calc_mode_enum::___auto);
    EXPECT_EQ(data.protection, nullptr);
}

// A worksheet is attached to the entry with the given relationship id. The result is the sheet's
// place counted from 1, the count if no entry matches, or -1 for a null worksheet.
TEST(Workbook, MatchWorksheetBindsByRelationshipId) {
    book_t book({"A", "B"});
    auto& sheets = book.wb->get_sheets();
    sheets[1].rid = "rId2";
    kiv::worksheet_t* b = sheets[1].worksheet;
    // Detached by hand so that the match has something to bind.
    sheets[1].worksheet = nullptr;
    EXPECT_EQ(book.wb->match_worksheet__(nullptr, "rId2"), -1);
    EXPECT_EQ(book.wb->match_worksheet__(b, "rId9"), 2);  // none: the count
    EXPECT_EQ(sheets[1].worksheet, nullptr);
    // Place 2 and the count of 2 look the same here, so the result cannot tell a match from a
    // miss; the entry's worksheet pointer does.
    EXPECT_EQ(book.wb->match_worksheet__(b, "rId2"), 2);
    EXPECT_EQ(sheets[1].worksheet, b);
    // Without a relationship id the first sheet still answers 1, its place counted from 1.
    EXPECT_EQ(book.wb->match_worksheet__(book.sheet(0), nullptr), 1);
}

// Renaming a sheet renames its cell table too, so that references and
// sheet-scoped names that give the new name find it.
TEST(Workbook, RenameFollowsInTheCellTable) {
    book_t book({"Data", "Calc"});
    ASSERT_TRUE(book.wb->rename_worksheet(0, "Input"));
    EXPECT_EQ(book.table(0)->get_name(), "Input");
    // The lookup starts from the other sheet's table, which shows that the new name is known to
    // the whole group.
    EXPECT_EQ(book.table(1)->get_table_in_group("Input"), book.table(0));
    EXPECT_EQ(book.wb->get_worksheet_sn__(book.table(0)->get_table_id()), 0);
    EXPECT_EQ(book.doc.get_worksheet_name(book.table(0)->get_table_id()), "Input");
    clear_message();
    // The scope -1 makes the name workbook-wide. Its expression uses the new sheet name, so it is
    // accepted only if the cell tables already know that name.
    EXPECT_TRUE(book.table(1)->set_defined_name({"total", -1}, "Input!A1:B2")) << last_message();
    const auto* tokens = book.table(1)->get_defined_name_tokens({"total", -1});
    ASSERT_NE(tokens, nullptr);
    ASSERT_EQ(tokens->size(), 1u);
    // One range token for the whole of Input!A1:B2 shows that the sheet name was resolved and not
    // left as separate text.
    EXPECT_EQ(tokens->front().get_opcode(), kiv::mta::formula::opcode_t::range);
}

TEST(Workbook, AfterLoadingAppliesNamesAndMakesMissingParts) {
    // Built without the fixture, so that the workbook has no styles yet, as the assertion below
    // confirms.
    kiv::xml_document_t doc;
    kiv::xml_part_t* part = doc.create_main_part(kiv::part_container::m_main_part_rels_type);
    kiv::workbook_t* wb = doc.get_workbook();
    ASSERT_EQ(wb->get_workbook_styles(), nullptr);
    for (const char* name : {"First", "Second"}) {
        kiv::worksheet_t* sheet = wb->add_worksheet(name, 9);
        kiv::worktable_t* table = sheet->add_worktable({});
        table->set_name("renamed");  // the load names the tables after their sheets
    }
    // The third value is the position of the sheet the name is local to; -1 stands for the whole
    // workbook.
    kiv::loaded_name_t scoped{{}, "local", 0, "First!$A$1"};
    kiv::loaded_name_t global{{}, "global", -1, "Second!$B$2"};
    kiv::loaded_name_t stray{{}, "stray", 9, "First!$A$1"};
    wb->add_loaded_name(scoped);
    wb->add_loaded_name(global);
    clear_message();
    EXPECT_TRUE(wb->after_loading__());
    EXPECT_NE(wb->get_workbook_styles(), nullptr);
    EXPECT_NE(wb->get_shared_string_table(), nullptr);
    // Two worksheets plus the styles and shared strings that after_loading__ has just made.
    EXPECT_EQ(part->get_child_parts()->size(), 4u);
    kiv::worktable_t* first = wb->get_worksheet(size_t{0})->get_active_worktable();
    EXPECT_EQ(first->get_name(), "First");
    // The loaded position 0 was translated into the table id of that sheet, which is what scopes a
    // name from here on.
    EXPECT_TRUE(first->has_defined_name({"local", first->get_table_id()}));
    EXPECT_EQ(first->get_defined_name_expr({"global", -1}), "Second!$B$2");
    // Applied names are removed from the list, so a further call does not meet them again.
    EXPECT_TRUE(wb->get_loaded_names().empty());

    // A name local to a sheet the workbook does not have is read in its scope.
    wb->add_loaded_name(stray);
    // A scope that does not exist is reported by a message, but the call still succeeds because
    // the name itself is kept.
    EXPECT_TRUE(wb->after_loading__());
    EXPECT_EQ(last_message(), "The defined name \"stray\" is local to the sheet at position 9 (localSheetId), which "
                              "the workbook does not have (it has 2 sheets); the name is read in the workbook's scope.");
    EXPECT_EQ(first->get_defined_name_expr({"stray", -1}), "First!$A$1");
    // One whose scope holds the name already is left out.
    wb->add_loaded_name(global);
    // Here a name is lost, so the result is false.
    EXPECT_FALSE(wb->after_loading__());
    EXPECT_EQ(last_message(),
              "The defined name \"global\" cannot be read: an earlier name of its scope has the same name; it is left out.");
    // Repeated calls make no second styles or shared strings part.
    EXPECT_EQ(part->get_child_parts()->size(), 4u);
}

TEST(Workbook, WorktablesOfTheWorkbook) {
    book_t empty;
    EXPECT_EQ(empty.wb->get_any_worktable(), nullptr);
    const kiv::workbook_t& constant = *empty.wb;
    // The const overload throws where the other one returns null.
    EXPECT_THROW(constant.get_any_worktable(), kiv::dovan_error);
    book_t book({"A", "B"});
    // Inserted at position 0, which moves A and B to 1 and 2. Both lookups below must pass over it
    // rather than return null for it.
    book.wb->add_worksheet("bare", 0);  // no worktable
    EXPECT_EQ(book.wb->get_any_worktable(), book.table(1));
    EXPECT_EQ(book.wb->get_all_worktables(), (std::vector<kiv::worktable_t*>{book.table(1), book.table(2)}));
}

// Objects are found by the name they were registered under; an unknown or removed name gives null.
TEST(Workbook, NameManagerAnswersRegisteredObjects) {
    book_t book({"A"});
    EXPECT_EQ(book.wb->get_object_by_name("T"), nullptr);
    auto* table_part = book.table(0)->get_part().create_child_part(kiv::relationship_type::table, nullptr);
    auto* component = static_cast<kiv::table_definition_t*>(table_part->get_component());
    // The test registers the component itself, under a name of its choice; the lookup must return
    // that same pointer.
    book.wb->get_name_manager().add_object("T", component);
    EXPECT_EQ(book.wb->get_object_by_name("T"), component);
    book.wb->remove_name("T");
    EXPECT_EQ(book.wb->get_object_by_name("T"), nullptr);
}

}  // namespace
