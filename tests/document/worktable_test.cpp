/*
 * Checks a sheet's table from the outside, driving it through calls and then reading back its data
 * record, its managers and its child parts. Each test builds its own workbook from a list of sheet
 * names and reaches a sheet by its zero-based index, while cell rows and columns count from 1. A
 * refused call reports through its false or null result and mostly also through a message text.
 * That text outlives the call that set it, so several tests clear it before the refusal they
 * inspect.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

#include "document/document_fixture.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/core/components/src/table_definition.h"
#include "dovan/document/xml_doc_access.h"
#include "dovan/parts/internal/src/image_part.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"

namespace {

using document_test::book_t;
using document_test::clear_message;
using document_test::last_message;

using document_test::range;

TEST(Worktable, RegisteredInItsWorkbookWithADocumentAccess) {
    book_t book({"A", "B"});
    kiv::worktable_t* a = book.table(0);
    kiv::worktable_t* b = book.table(1);
    EXPECT_TRUE(a->is_registered());
    EXPECT_GT(a->get_table_id(), 0);
    EXPECT_NE(a->get_table_id(), b->get_table_id());
    // The group is the workbook: its id is the workbook part's sequence number, so sheets of one
    // workbook share it and those of another do not.
    EXPECT_EQ(a->get_group_id(), book.doc.get_workbook_part()->get_sequence_number());
    // Addresses are compared, not contents: the sheets must use the very same style and name
    // managers, whereas each has a document access of its own.
    EXPECT_EQ(&a->get_style_manager(), &b->get_style_manager());
    EXPECT_EQ(&a->get_defined_name_manager(), &b->get_defined_name_manager());
    ASSERT_NE(a->get_doc_model_access(), nullptr);
    EXPECT_NE(a->get_doc_model_access(), b->get_doc_model_access());
    EXPECT_EQ(a->formula_ref_mode(), 3);
    EXPECT_EQ(b->get_group_name(), "B");
    EXPECT_EQ(a->get_worksheet__(), book.sheet(0));
    EXPECT_EQ(a->get_group_name__(), "A");
    // This lookup gives null even for the table's own name; the lookup within the group, further
    // down, is the one that finds it.
    EXPECT_EQ(a->get_worktable_by_name__("A"), nullptr);
    // Another workbook is another group.
    book_t other({"A"});
    EXPECT_NE(other.table(0)->get_group_id(), a->get_group_id());
    EXPECT_EQ(a->get_table_in_group("A"), a);
}

TEST(Worktable, Protection) {
    book_t book({"A"});
    kiv::worktable_t& t = *book.table(0);
    clear_message();
    // The space alone makes this password illegal, and the refusal must leave the sheet
    // unprotected.
    EXPECT_FALSE(t.protect(0, "pass word"));
    EXPECT_EQ(last_message(),
              "The password contains illegal characters.\n"
              "Use strong passwords that combine uppercase and lowercase letters, numbers, and symbols.");
    EXPECT_FALSE(t.is_protected());
    // A backtick, a tilde, a control character and bytes outside ASCII are refused as well.
    for (const char* bad : {"a`b", "a~b", "tab\t", "\xC3\xA9t\xC3\xA9"}) EXPECT_FALSE(t.protect(0, bad)) << bad;

    // The legacy hash, as other programs compute it.
    const std::map<std::string, std::string> hashes{
        {"password", "83AF"}, {"abc", "CC1A"}, {"Pa$$w0rd!{}", "D5E0"}, {"x", "CEBA"}};
    // Each pass protects a sheet that is already protected from the second pass on, so a new call
    // must replace the stored hash and not be turned away.
    for (const auto& [password, hash] : hashes) {
        ASSERT_TRUE(t.protect(kiv::protect_select_locked_cells, password.c_str()));
        EXPECT_EQ(t.get_data().protection.password, hash) << password;
    }
    EXPECT_TRUE(t.is_protected());
    // Flags are cut to their low 15 bits, 0xffff becoming 0x7fff, and a null password wipes the
    // hash left by the loop above.
    EXPECT_TRUE(t.protect(0xffff, nullptr));
    EXPECT_EQ(t.get_data().protection.flags, 0x7fff);
    EXPECT_TRUE(t.get_data().protection.password.empty());
    // With no flags and no password the sheet still counts as protected, so that state cannot be
    // worked out from those two fields.
    EXPECT_TRUE(t.protect(0, ""));
    EXPECT_TRUE(t.is_protected());

    // Unprotecting locks every cell and clears the record.
    t.protect_range(range(2, 2, 3, 3));
    // Protecting a range opens the cells outside it: row 1, column 1 loses its lock while row 2,
    // column 2 inside the range keeps it. The flags of 0 from the previous call give way to
    // 0x7ffc, which is 0x7fff without its two lowest bits.
    EXPECT_FALSE(t.get_cell_style(1, 1).get_protection().locked);
    EXPECT_TRUE(t.get_cell_style(2, 2).get_protection().locked);
    EXPECT_EQ(t.get_data().protection.flags, 0x7ffc);
    t.unprotect();
    EXPECT_FALSE(t.is_protected());
    EXPECT_EQ(t.get_data().protection.flags, 0);
    EXPECT_TRUE(t.get_cell_style(1, 1).get_protection().locked);
    clear_message();
    // Row 0 does not exist, since rows start at 1.
    EXPECT_FALSE(t.protect_range(range(0, 1, 2, 2)));
    EXPECT_EQ(last_message(), "The range is invalid.");
}

TEST(Worktable, EditableRangesAreNumbered) {
    book_t book({"A"});
    kiv::worktable_t& t = *book.table(0);
    ASSERT_TRUE(t.set_editable_range(range(1, 1, 2, 2)));
    ASSERT_TRUE(t.set_editable_range(range(5, 5, 6, 6)));
    // Setting an editable range protects the sheet by itself; protect() was not called.
    EXPECT_TRUE(t.is_protected());
    EXPECT_EQ(t.get_data().protection.flags, 0x7ffc);
    std::map<std::string, int> names;
    for (int i = 0; i < t.editable_range_count(); ++i) {
        int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        const char* name = t.get_editable_range(i, &r1, &c1, &r2, &c2);
        ASSERT_NE(name, nullptr);
        // Packs the first row and last column into one number for the comparison below: rows 1 to
        // 2, columns 1 to 2 give 1 * 1000 + 2 = 1002, and the second range gives 5 * 1000 + 6 =
        // 5006.
        names[name] = r1 * 1000 + c2;
    }
    EXPECT_EQ(names, (std::map<std::string, int>{{"Range 1", 1002}, {"Range 2", 5006}}));
    // The name is looked for because this test assumes no index order. The count is read afresh on
    // each pass, so the loop stays within bounds after the deletion.
    for (int i = 0; i < t.editable_range_count(); ++i) {
        if (std::string(t.get_editable_range(i, nullptr, nullptr, nullptr, nullptr)) == "Range 1") {
            ASSERT_TRUE(t.delete_editable_range(i));
        }
    }
    // Range 2 is the largest name left, so the new one becomes Range 3 and the gap at 1 is not
    // filled.
    ASSERT_TRUE(t.set_editable_range(range(9, 9, 9, 9)));
    EXPECT_TRUE(t.get_data().protected_ranges.contains("Range 3"));
    EXPECT_FALSE(t.get_data().protected_ranges.contains("Range 1"));

    clear_message();
    // Two ranges remain, so index 2 is one past the end. Null output pointers are allowed: the
    // caller then gets only the name.
    EXPECT_EQ(t.get_editable_range(2, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(last_message(), "Index out of range.");
    EXPECT_FALSE(t.delete_editable_range(-1));
    // Column 16385 is one past the last column of a sheet.
    EXPECT_FALSE(t.set_editable_range(range(1, 1, 1, 16385)));
    EXPECT_EQ(last_message(), "The range is invalid.");
    // Unprotecting keeps the ranges.
    t.unprotect();
    EXPECT_EQ(t.editable_range_count(), 2);
}

// Editable ranges by the thousand: each new one is named after the largest
// number in use, also after deletions and after edits that drop ranges, and
// the ranges stay found by name.
TEST(Worktable, EditableRangeNamesFollowTheLargestNumberInUse) {
    book_t book({"A"});
    kiv::worktable_t& t = *book.table(0);
    // Range n sits on row n in column 2, which lets the row deletion below be checked by number.
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(t.set_editable_range(range(i + 1, 2, i + 1, 2)));
    // A reference to the live container: entries added or changed through it must be seen by the
    // table's own calls.
    auto& ranges = t.get_data().protected_ranges;
    EXPECT_EQ(std::string(t.get_editable_range(999, nullptr, nullptr, nullptr, nullptr)), "Range 1000");
    ASSERT_TRUE(t.delete_editable_range(999));  // the largest goes: its number is free again
    ASSERT_TRUE(t.delete_editable_range(0));
    ASSERT_TRUE(t.set_editable_range(range(2000, 2, 2000, 2)));
    EXPECT_TRUE(ranges.contains("Range 1000"));
    EXPECT_FALSE(ranges.contains("Range 1"));
    // Names of the form are read as the number conversion reads them; those
    // it reads no number from do not count.
    ranges["Range 5000x"].sqref = range(3000, 9, 3000, 9);
    ranges["Range x7000"].sqref = range(3000, 9, 3000, 9);
    ASSERT_TRUE(t.set_editable_range(range(3001, 2, 3001, 2)));
    EXPECT_TRUE(ranges.contains("Range 5001"));
    // Deleting rows 1 to 500 drops the ranges there in one pass; the others
    // move up and are still found by name, in their order.
    ASSERT_TRUE(t.delete_row(1, kiv::max_cols, 1, 500));
    // 1000 added, two deleted, one added, two put in by hand and one more added make 1002. The row
    // deletion takes only 499, those on rows 2 to 500, because Range 1 was already gone; 503
    // remain.
    EXPECT_EQ(t.editable_range_count(), 1000 - 1 - 1 + 1 + 2 + 1 - 499);
    int r1 = 0;
    // Range 501 was on row 501 and moves up by the 500 deleted rows to row 1, becoming the first
    // in the list.
    EXPECT_EQ(std::string(t.get_editable_range(0, &r1, nullptr, nullptr, nullptr)), "Range 501");
    EXPECT_EQ(r1, 1);
    EXPECT_EQ(ranges.at("Range 999").sqref, range(499, 2, 499, 2));
    // Access by name and access by index must reach the same entry, so a change made by name has
    // to show up in the loop below.
    ranges["Range 999"].sqref = range(7, 7, 7, 7);
    for (int i = 0; i < t.editable_range_count(); ++i) {
        if (std::string(t.get_editable_range(i, &r1, nullptr, nullptr, nullptr)) == "Range 999") {
            EXPECT_EQ(r1, 7);
        }
    }
    EXPECT_FALSE(ranges.contains("Range 500"));
    // Inserting under a name that is present must fail, which shows that the name lookup still
    // works after the mass removal.
    EXPECT_FALSE(ranges.try_emplace("Range 999", {}));
    // With 5001 gone the largest number is again the 5000 read from "Range 5000x", so the next
    // range takes 5001 once more.
    ASSERT_TRUE(t.delete_editable_range(t.editable_range_count() - 1));  // Range 5001
    ASSERT_TRUE(t.set_editable_range(range(1, 1, 1, 1)));
    EXPECT_TRUE(ranges.contains("Range 5001"));
}

TEST(Worktable, HyperlinksFinishAgainstTheRelationships) {
    book_t book({"A"});
    kiv::worktable_t& t = *book.table(0);
    t.get_part().rels_items().push_back({false, kiv::relationship_type::hyperlink, "rId5", "https://example.org/"});
    // Of two relationships with one id the first in the list counts.
    t.get_part().rels_items().push_back({false, kiv::relationship_type::hyperlink, "rId5", "https://example.net/"});
    auto& links = t.get_data().hyperlinks;
    // The location read beside an external target is a place inside it.
    links.push_back({range(1, 1, 1, 1), "rId5", "shown", "part-2", "tip", ""});
    links.push_back({range(2, 1, 2, 1), "", "", "A!B7", "", ""});
    // Finishing the load moves the links from the sheet's list into the manager and resolves their
    // relationship ids. The list ends up empty, so a later call adds only what has been put there
    // since.
    EXPECT_TRUE(t.after_loading__());
    EXPECT_TRUE(links.empty());
    const auto& manager = t.get_hyperlink_manager();
    ASSERT_EQ(manager.size(), 2u);
    EXPECT_TRUE(manager.is_external(0));
    EXPECT_EQ(manager.location(0), "https://example.org/");
    EXPECT_EQ(manager.target_location(0), "part-2");
    EXPECT_FALSE(manager.is_external(1));
    // Without a relationship id the link stays internal, and its location is itself the
    // destination.
    EXPECT_EQ(manager.location(1), "A!B7");
    EXPECT_EQ(manager.target_location(1), "");

    // A relationship id the part does not have: the link stays with what the
    // sheet gave it, without a target, and a message names its cell.
    links.push_back({range(3, 1, 3, 1), "rId9", "shown", "A!C1", "tip", ""});
    // A missing relationship does not fail the load. The earlier two links stay in the manager and
    // this one is appended at index 2.
    EXPECT_TRUE(t.after_loading__());
    ASSERT_EQ(manager.size(), 3u);
    EXPECT_FALSE(manager.is_external(2));
    EXPECT_EQ(manager.location(2), "A!C1");
    EXPECT_EQ(manager.display(2), "shown");
    EXPECT_EQ(manager.tooltip(2), "tip");
    EXPECT_NE(last_message().find("Sheet \"A\", cell A3: the hyperlink's relationship rId9 is missing"),
              std::string::npos)
        << last_message();
}

TEST(Worktable, TablesAddTheirPartsAndHeaders) {
    book_t book({"A"});
    kiv::worktable_t& t = *book.table(0);
    // This merge lies wholly inside the coming table, so adding the table dissolves it instead of
    // being refused.
    ASSERT_TRUE(t.get_merge_cell_manager().merge(range(1, 1, 1, 2), false));
    kiv::mta::tabledef_t* table = t.add_tabledef("Sales", range(1, 1, 5, 3), nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(t.get_merge_cell_manager().merge_count(), 0u);  // unmerged inside the table
    // Sheet columns count from 1 and table columns from 0, hence the shift. The cells were empty,
    // so the names are generated and written into the header row.
    for (int c = 1; c <= 3; ++c)
        EXPECT_EQ(t.get_cell(1, c).get_text(), table->get_column_name(static_cast<size_t>(c - 1)));
    EXPECT_FALSE(t.get_cell(1, 1).get_text().empty());
    ASSERT_EQ(t.get_tabledef_parts().size(), 1u);
    const auto* part = static_cast<kiv::table_definition_t*>(t.get_tabledef_parts()[0]->get_component());
    EXPECT_EQ(part->get_tabledef_name(), "Sales");

    struct Case { std::string name; kiv::range_t where; const char* message; };
    // Row 10, columns 3 to 4: the "Cut" table below ends at column 3 and would split this merge,
    // which is refused, unlike a merge that fits inside.
    ASSERT_TRUE(t.get_merge_cell_manager().merge(range(10, 3, 10, 4), false));
    const Case refusals[] = {
        {"", range(7, 1, 8, 2), "Table name can not be empty."},
        {"Wide", range(7, 1, 8, 16385), "Table range is out of scope."},
        {"Sales", range(7, 1, 8, 2), "Table already exists."},
        {"Cut", range(6, 1, 10, 3), "The range of the table conflicts with a merged cell range."},
    };
    for (const auto& c : refusals) {
        clear_message();
        EXPECT_EQ(t.add_tabledef(c.name, c.where, nullptr), nullptr) << c.name;
        EXPECT_EQ(last_message(), c.message) << c.name;
    }
    // The refused "Cut" table must not have undone the merge it ran into.
    EXPECT_EQ(t.get_merge_cell_manager().merge_count(), 1u);

    t.set_value(3, 2, 42.0);
    EXPECT_FALSE(t.delete_tabledef("Nothing"));
    // A data cell of the table has role 2, and a failed deletion leaves it so; once the table is
    // really deleted the cell falls back to role 1.
    EXPECT_EQ(t.get_cell_role(3, 2), 2);
    EXPECT_TRUE(t.delete_tabledef("Sales"));
    EXPECT_EQ(t.get_tabledef_manager().get_tabledef("Sales"), nullptr);
    EXPECT_TRUE(t.get_tabledef_parts().empty());
    EXPECT_EQ(t.get_cell_role(3, 2), 1);
    // The part must be gone from the sheet's child parts too, not just from the list of table
    // parts.
    for (const auto& child : *t.get_part().get_child_parts())
        EXPECT_NE(child->get_type_id(), kiv::part_type::table_definition);
}

TEST(Worktable, TablesKeepTheirHeaderTextsAndStyle) {
    book_t book({"A"});
    kiv::worktable_t& t = *book.table(0);
    t.set_string(2, 2, "Name");
    t.set_value(2, 3, 42.0);
    t.set_string(2, 5, "Name");
    kiv::mta::tabledef_t* table = t.add_tabledef("T", range(2, 2, 6, 5), "TableStyleLight9");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_style_name(), "TableStyleLight9");
    // The number becomes the text "42", the empty third cell gets a generated name, and the second
    // "Name" gets a suffix because column names must be unique. The 2 in "Column2" is not the
    // column's position.
    const std::vector<std::string> names{"Name", "42", "Column2", "Name2"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(table->get_column_name(static_cast<size_t>(i)), names[static_cast<size_t>(i)]);
        EXPECT_EQ(t.get_cell(2, 2 + i).get_text(), names[static_cast<size_t>(i)]);  // the header row shows them
    }
    // A style that is no preset table style, or none, leaves the default.
    EXPECT_EQ(t.add_tabledef("U", range(10, 1, 12, 2), "MyStyle")->get_style_name(), "TableStyleMedium2");
    EXPECT_EQ(t.add_tabledef("V", range(20, 1, 22, 2), nullptr)->get_style_name(), "TableStyleMedium2");

    // The header guard leaves alone a table whose first row holds data.
    clear_message();
    EXPECT_FALSE(t.set_value(2, 3, 7.0));
    EXPECT_EQ(last_message(), "The cell is the header cell of table and cannot have a value set.");
    // With no header row the table's first row is plain data, so the same write that was just
    // refused now succeeds.
    table->set_header_count(0);
    EXPECT_TRUE(t.set_value(2, 3, 7.0));
    double value = 0;
    EXPECT_TRUE(t.get_cell(2, 3).get_num_value(&value));
    EXPECT_EQ(value, 7.0);
}

TEST(Worktable, TableIdsFollowTheLargestInTheWorkbook) {
    book_t book({"A", "B"});
    kiv::worktable_t& a = *book.table(0);
    kiv::worktable_t& b = *book.table(1);
    kiv::mta::tabledef_t* loaded = a.add_tabledef("Loaded", range(1, 1, 3, 2), nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->get_attr().id, 1);
    // A table read from a file keeps the file's id.
    kiv::mta::tabledef_attr_t attr = loaded->get_attr();
    // Raises the id by hand as if it had been loaded. The next id comes from the other sheet and
    // is still 7 + 1 = 8, so the search spans the workbook.
    attr.id = 7;
    loaded->set_attr(attr);
    EXPECT_EQ(b.add_tabledef("New", range(1, 1, 3, 2), nullptr)->get_attr().id, 8);
    EXPECT_EQ(a.add_tabledef("Next", range(5, 1, 7, 2), nullptr)->get_attr().id, 9);
    // Ids of deleted tables are free again only when they were the largest.
    ASSERT_TRUE(a.delete_tabledef("Next"));
    // Deleting "Next" leaves 8 as the largest id, so 9 is handed out again.
    EXPECT_EQ(b.add_tabledef("Again", range(5, 1, 7, 2), nullptr)->get_attr().id, 9);
    // So are those of a sheet that went.
    ASSERT_NE(book.add("C"), nullptr);
    EXPECT_EQ(book.table(2)->add_tabledef("Last", range(1, 1, 3, 2), nullptr)->get_attr().id, 10);
    ASSERT_TRUE(book.wb->delete_sheet(size_t{2}));
    EXPECT_EQ(b.add_tabledef("After", range(9, 1, 11, 2), nullptr)->get_attr().id, 10);
    // At the largest id there is, the first free one is taken.
    attr.id = INT_MAX;
    loaded->set_attr(attr);
    EXPECT_EQ(b.add_tabledef("Free", range(13, 1, 15, 2), nullptr)->get_attr().id, 1);
    // Another workbook counts its own tables.
    book_t other({"A"});
    EXPECT_EQ(other.table(0)->add_tabledef("Loaded", range(1, 1, 3, 2), nullptr)->get_attr().id, 1);
}

TEST(Worktable, RenamingATableRenamesItsPart) {
    book_t book({"A"});
    kiv::worktable_t& t = *book.table(0);
    kiv::mta::tabledef_t* sales = t.add_tabledef("Sales", range(1, 1, 3, 2), nullptr);
    ASSERT_NE(t.add_tabledef("Costs", range(5, 1, 7, 2), nullptr), nullptr);
    // Reads the name held in the part's own component, which is separate from the manager's entry;
    // a rename has to change both.
    auto part_name = [&](size_t i) {
        return std::string(static_cast<kiv::table_definition_t*>(t.get_tabledef_parts()[i]->get_component())
                               ->get_tabledef_name());
    };
    // The same object comes back, so pointers to the table stay good across a rename.
    EXPECT_EQ(t.rename_tabledef("Sales", "Revenue"), sales);
    EXPECT_EQ(t.get_tabledef_manager().get_tabledef("Revenue"), sales);
    EXPECT_EQ(t.get_tabledef_manager().get_tabledef("Sales"), nullptr);
    EXPECT_EQ(part_name(0), "Revenue");
    EXPECT_EQ(part_name(1), "Costs");

    clear_message();
    EXPECT_EQ(t.rename_tabledef("Revenue", "Costs"), nullptr);
    EXPECT_EQ(last_message(), "The new name already exists.");
    EXPECT_EQ(part_name(0), "Revenue");
    // Unknown or empty names are refused silently, unlike a name already taken; clearing first
    // makes the empty message below meaningful.
    clear_message();
    EXPECT_EQ(t.rename_tabledef("Nothing", "Other"), nullptr);
    EXPECT_EQ(t.rename_tabledef("", "Other"), nullptr);
    EXPECT_EQ(t.rename_tabledef("Revenue", ""), nullptr);
    EXPECT_EQ(last_message(), "");

    // A table whose part is missing is not renamed at all.
    kiv::xml_part_t* costs_part = t.get_tabledef_parts()[1];
    // Takes away only the part; the manager still knows the table, which sets up the mismatch that
    // the rename must detect.
    t.get_part().erase_subpart(costs_part);
    try {
        t.rename_tabledef("Costs", "Spending");
        FAIL() << "nothing thrown";
    } catch (const kiv::dovan_error& e) {
        EXPECT_STREQ(e.what(), "The table Costs has no table part to rename.");
    }
    // The exception must come before anything is changed: the old name is still found and the new
    // one is not.
    EXPECT_NE(t.get_tabledef_manager().get_tabledef("Costs"), nullptr);
    EXPECT_EQ(t.get_tabledef_manager().get_tabledef("Spending"), nullptr);
}

TEST(Worktable, ExternalStringsComeFromTheWorkbook) {
    book_t book({"A"});
    kiv::worktable_t& t = *book.table(0);
    t.set_string(1, 1, "host text");
    t.set_value(2, 1, 5.0);
    EXPECT_EQ(t.get_ext_shared_string(1, 1), nullptr);  // no external strings
    // The cell's index into the workbook's strings is also used to look up the external strings,
    // so those must reach at least this far.
    const int index = t.get_cell(1, 1).string_index();
    auto strings = std::make_unique<kiv::mta::shared_strings_t>();
    // add() returns the index of the string it stored; filling goes on until that index reaches
    // the cell's.
    for (int k = 0; strings->add(kiv::mta::xml_space_enum::___default, "ext " + std::to_string(k)) < index; ++k) {
    }
    // Copied now because the next line gives the strings away to the workbook's table and leaves
    // the pointer empty.
    const std::string expected(strings->get_string(index));
    book.wb->get_shared_string_table()->set_ext_strings(std::move(strings));
    ASSERT_NE(t.get_ext_shared_string(1, 1), nullptr);
    EXPECT_EQ(std::string(t.get_ext_shared_string(1, 1)), expected);
    EXPECT_EQ(t.get_ext_shared_string(2, 1), nullptr);  // a number
    // Row 0 is no cell, and the answer is null just as for a cell without a string.
    EXPECT_EQ(t.get_ext_shared_string(0, 1), nullptr);
}

}  // namespace
