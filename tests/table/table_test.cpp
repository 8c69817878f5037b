/*
 * Checks the table as a whole: writing, clearing and reading cells, the guards in front of a
 * write, and the life of a table inside a group of tables. A write passes the coordinate, table
 * header and merged area checks; a refused one returns false and leaves a message that
 * last_message reads. Register puts a table into a group, whose tables share managers and a string
 * store, while a table outside a group keeps its texts in the process-wide store. The registry and
 * that store outlive a single test, so the later tests compare with counts taken at their start
 * and use group ids of their own.
 */
#include "table_fixture.h"

#include <gtest/gtest.h>

namespace {

using kiv::mta::Table;
using kiv::test::cell_text;
using kiv::test::last_message;
using kiv::test::range;

TEST(Table, StoresEveryValueKindAtTheCornersOfTheSheet) {
    Table t = kiv::test::make_sheet();
    // The C++ type of the argument picks the stored kind, and cell_text puts that kind before the
    // value. 1LL << 40 needs more than 32 bits and so must come back as int64.
    EXPECT_TRUE(t.set_value(1, 1, 7));
    EXPECT_TRUE(t.set_value(kiv::max_rows, 1, 1LL << 40));
    EXPECT_TRUE(t.set_value(1, kiv::max_cols, 2.5));
    EXPECT_TRUE(t.set_value(kiv::max_rows, kiv::max_cols, true));
    EXPECT_TRUE(t.set_value(2, 2, kiv::mta::mtv_error_type{6}));
    EXPECT_EQ(cell_text(t, 1, 1), "int:7");
    EXPECT_EQ(cell_text(t, kiv::max_rows, 1), "int64:1099511627776");
    EXPECT_EQ(cell_text(t, 1, kiv::max_cols), "double:2.5");
    EXPECT_EQ(cell_text(t, kiv::max_rows, kiv::max_cols), "bool:1");
    EXPECT_EQ(cell_text(t, 2, 2), "error:6");
}

TEST(Table, CoordinatesOutsideTheSheetAreRefusedWithoutCreatingColumns) {
    Table t = kiv::test::make_sheet();
    // One step outside each of the four edges.
    const std::pair<int, int> bad[] = {{0, 1}, {kiv::max_rows + 1, 1}, {1, 0}, {1, kiv::max_cols + 1}};
    for (auto [r, c] : bad) {
        // Clears the message, so that one left by an earlier round cannot satisfy the check.
        kiv::add_msg("");
        EXPECT_FALSE(t.set_value(r, c, 1)) << r << "," << c;
        EXPECT_EQ(last_message(), "Cell coordinate out of range.");
        EXPECT_FALSE(t.set_empty(r, c));
    }
    // A fresh sheet holds one column. A refused write must be turned down before it creates
    // columns, or the count would have grown.
    EXPECT_EQ(t.columns().size(), 1);
    try {
        // Creating a column directly has no false to return, so a column past the sheet throws.
        t.create_column_if_not_exists(kiv::max_cols + 1);
        FAIL();
    } catch (const kiv::mta_error& e) {
        EXPECT_STREQ(e.what(), "fatal error: column out of range.");
    }
    // The table's own counts bound the checks.
    Table small(kiv::Rect<long long>{}, 10, 3);
    // The small table has 10 rows and 3 columns, so row 11 and column 4 are the first ones
    // outside, though a full sheet has both.
    EXPECT_FALSE(small.set_value(11, 1, 1));
    EXPECT_FALSE(small.set_value(1, 4, 1));
}

TEST(Table, WritingColumn200CreatesColumnsUpToIt) {
    Table t = kiv::test::make_sheet();
    t.set_value(3, 200, 1.0);
    EXPECT_EQ(t.columns().size(), 200);
    // Columns 1 to 199 were created empty on the way to 200, and the first data column is still
    // reported as 1. The row functions report row 3, where the value is.
    EXPECT_EQ(t.first_data_col(), 1);
    EXPECT_EQ(t.last_data_col(0, 0), 200);
    EXPECT_EQ(t.first_data_row(), 3);
    EXPECT_EQ(t.last_data_row(0, 0), 3);
}

TEST(Table, HeaderCellsOfATableRefuseValuesUnlessForced) {
    Table t = kiv::test::make_sheet();
    ASSERT_NE(t.get_tabledef_manager().add_tabledef(kiv::mta::tabledef_type_enum::worksheet, "T1", range(2, 2, 5, 4)),
              nullptr);
    // The header is the first row of the table's range, here row 2, columns 2 to 4. Emptying a
    // header cell is refused like writing to it.
    EXPECT_FALSE(t.set_value(2, 3, 1));
    EXPECT_EQ(last_message(), "The cell is the header cell of table and cannot have a value set.");
    EXPECT_FALSE(t.set_empty(2, 3));
    EXPECT_TRUE(t.set_value(3, 3, 1));  // a data cell
    // The fourth argument forces the write past the header check; the merge check below yields to
    // it as well.
    EXPECT_TRUE(t.set_value(2, 3, 9, true));
    EXPECT_EQ(cell_text(t, 2, 3), "int:9");
}

TEST(Table, EveryCellOfAMergedAreaButTheTopLeftIsCovered) {
    Table t = kiv::test::make_sheet();
    ASSERT_TRUE(t.get_merge_cell_manager().merge(range(1, 1, 3, 3), false));
    EXPECT_TRUE(t.set_value(1, 1, 1));
    for (auto [r, c] : {std::pair{2, 1}, {3, 1}, {1, 2}, {3, 3}}) {
        kiv::add_msg("");
        EXPECT_FALSE(t.set_value(r, c, 1)) << r << "," << c;
        EXPECT_EQ(last_message(), "The cell has been merged and cannot set a value.");
    }
    EXPECT_TRUE(t.set_value(2, 1, 5, true));
    // Row 4 lies just below the area 1..3, so the merge does not reach it.
    EXPECT_TRUE(t.set_value(4, 1, 1));
}

TEST(Table, CellsBetweenMergedAreasStayWritable) {
    Table t = kiv::test::make_sheet();
    kiv::range_t bounds;
    // Without a merged area there are no bounds, and the call returns false rather than an empty
    // range.
    EXPECT_FALSE(t.get_merge_cell_manager().get_bounds(bounds));
    ASSERT_TRUE(t.get_merge_cell_manager().merge(range(2, 2, 3, 3), false));
    ASSERT_TRUE(t.get_merge_cell_manager().merge(range(100, 50, 100, 51), false));
    ASSERT_TRUE(t.get_merge_cell_manager().get_bounds(bounds));
    // The smallest range around both areas: rows 2 to 100, columns 2 to 51.
    EXPECT_EQ(bounds, range(2, 2, 100, 51));
    // Lying within the bounds does not make a cell covered: the bounds can rule a cell out, but
    // inside them the areas themselves decide.
    EXPECT_TRUE(t.set_value(50, 20, 1));    // within the bounds, in no area
    EXPECT_TRUE(t.set_value(101, 51, 1));   // outside the bounds
    EXPECT_FALSE(t.set_value(100, 51, 1));  // covered
    EXPECT_FALSE(t.set_value(3, 3, 1));
}

TEST(Table, HeaderMessageWinsOverMergeMessage) {
    Table t = kiv::test::make_sheet();
    ASSERT_NE(t.get_tabledef_manager().add_tabledef(kiv::mta::tabledef_type_enum::worksheet, "T", range(5, 5, 8, 8)),
              nullptr);
    // Only the header test matters here: a merge cannot meet a table.
    EXPECT_FALSE(t.get_merge_cell_manager().merge(range(5, 5, 5, 6), false));
    // The refused merge touches just two header cells of the table at 5..8, so a partial overlap
    // is enough.
    EXPECT_EQ(last_message(), "Merge cell range includes table.");
}

TEST(Table, ClearingARangeClampsOrIgnoresCornersOutsideTheSheet) {
    Table t = kiv::test::make_sheet();
    t.set_value(1, 1, 1);
    t.set_value(2, 2, 2);
    // Although this range spans the whole sheet, it clears nothing: with neither corner on the
    // sheet it is ignored, not clamped.
    t.delete_range_value(range(0, 0, kiv::max_rows + 1, kiv::max_cols + 1));  // both corners outside
    EXPECT_EQ(cell_text(t, 1, 1), "int:1");
    t.delete_range_value(range(0, 0, 1, 1));  // one corner outside: clamped
    EXPECT_EQ(cell_text(t, 1, 1), "empty");
    EXPECT_EQ(cell_text(t, 2, 2), "int:2");
    EXPECT_TRUE(t.set_empty(2, 2));
    EXPECT_EQ(cell_text(t, 2, 2), "empty");
}

TEST(Table, ClearingTheWholeSheetCostsWhatIsStored) {
    // A whole-sheet clear over styled cells: the walk follows stored runs, so
    // this finishes at once instead of visiting 17 billion cells.
    Table t = kiv::test::make_sheet();
    t.set_value(5, 3, 1.0);
    // The style run is much longer than the single value, so the clear meets stretches that hold a
    // style and no value.
    t.columns()[3].set_style_id(1, 1000, 4);
    t.delete_range_value(range(1, 1, kiv::max_rows, kiv::max_cols));
    EXPECT_EQ(cell_text(t, 5, 3), "empty");
    // Clearing removes values, not styles. The exception is an own style that merely repeats what
    // the cell would show without it.
    EXPECT_EQ(t.columns()[3].get_style_id(5), 4);  // an own style that repeats nothing stays
}

TEST(Table, ClearingRestoresHeaderNamesAndRemovesCoveredTables) {
    Table t = kiv::test::make_sheet();
    auto& defs = t.get_tabledef_manager();
    ASSERT_NE(defs.add_tabledef(kiv::mta::tabledef_type_enum::worksheet, "Part", range(2, 2, 5, 4)), nullptr);
    ASSERT_NE(defs.add_tabledef(kiv::mta::tabledef_type_enum::worksheet, "Whole", range(10, 1, 12, 2)), nullptr);
    t.set_value(3, 3, 7);
    // Crosses columns 3 and 4 of "Part", including two header cells, and misses "Whole", which
    // sits in columns 1 and 2. A table that is partly covered stays and gets its header names
    // back, as its columns need names.
    t.delete_range_value(range(1, 3, 20, 4));
    EXPECT_EQ(cell_text(t, 2, 3), "text:Column1");
    EXPECT_EQ(cell_text(t, 2, 4), "text:Column2");
    EXPECT_EQ(cell_text(t, 3, 3), "empty");
    EXPECT_EQ(defs.size(), 2u);
    // This range encloses all of "Whole", rows 10 to 12, so the definition goes with its cells.
    // "Part" ends at row 5 and is untouched.
    t.delete_range_value(range(9, 1, 13, 3));
    EXPECT_EQ(defs.size(), 1u);
    EXPECT_EQ(defs.get_tabledef("Whole"), nullptr);
}

TEST(Table, RangeValueMatrix) {
    Table t = kiv::test::make_sheet();
    t.set_value(1, 1, 3);
    t.set_value(2, 2, kiv::mta::mtv_error_type{6});
    auto m = t.get_range_value(range(1, 1, 2, 4));
    // The matrix has the size asked for, even though the table holds just two columns. Its indexes
    // start at 0, so cell (2, 2) is element (1, 1).
    ASSERT_EQ(m.size().row, 2u);
    ASSERT_EQ(m.size().column, 4u);
    EXPECT_EQ(m.get_integer(0, 0), 3);
    // An error cell is read as its display text: code 6 is "#N/A".
    EXPECT_EQ(m.get_string(1, 1), "#N/A");
    EXPECT_EQ(m.get_type(0, 3), mdds::mtm::element_empty);
    auto far = t.get_range_value(range(1, 3, 2, 5));  // beyond the held columns
    EXPECT_EQ(far.size().column, 3u);
    EXPECT_EQ(far.get_type(1, 2), mdds::mtm::element_empty);
    // Reading does not clamp as clearing does: a range with one corner off the sheet throws.
    for (auto r : {range(0, 1, 2, 2), range(1, 1, 2, kiv::max_cols + 1)}) {
        try {
            t.get_range_value(r);
            FAIL();
        } catch (const kiv::mta_error& e) {
            EXPECT_STREQ(e.what(), "The range is valid.");
        }
    }
}

TEST(Table, RangesWithReversedCornersAreTakenInOrder) {
    Table t = kiv::test::make_sheet();
    t.set_value(2, 2, 5);
    t.set_value(3, 3, 6);
    t.set_value(4, 4, 7);
    // C3:B2 written bottom-right first, and with only rows or only columns reversed.
    for (auto r : {range(3, 3, 2, 2), range(3, 2, 2, 3), range(2, 3, 3, 2)}) {
        // All three spellings mean rows 2..3 and columns 2..3, so 5 is at (0, 0) and 6 at (1, 1).
        const auto m = t.get_range_value(r);
        ASSERT_EQ(m.size().row, 2u);
        ASSERT_EQ(m.size().column, 2u);
        EXPECT_EQ(m.get_integer(0, 0), 5);
        EXPECT_EQ(m.get_integer(1, 1), 6);
    }
    t.delete_range_value(range(3, 3, 2, 2));
    EXPECT_EQ(cell_text(t, 2, 2), "empty");
    EXPECT_EQ(cell_text(t, 3, 3), "empty");
    EXPECT_EQ(cell_text(t, 4, 4), "int:7");
    // A reversed range reaching off the sheet is clamped like an ordered one.
    t.delete_range_value(range(4, kiv::max_cols + 5, 4, 4));
    // The range was taken as row 4, columns 4 up to the last one.
    EXPECT_EQ(cell_text(t, 4, 4), "empty");
}

TEST(Table, ErrorCodesOutsideTheEnumerationAreRefused) {
    Table t = kiv::test::make_sheet();
    // Codes 0 to 8 have a meaning; -1 and 9 lie just outside, 42 far outside.
    for (int code : {-1, 9, 42}) {
        kiv::add_msg("");
        EXPECT_FALSE(t.set_value(1, 1, kiv::mta::mtv_error_type{code})) << code;
        EXPECT_EQ(last_message(), "The error code is not a cell error value.");
        // The code is checked before anything is stored, so the cell stays empty.
        EXPECT_EQ(cell_text(t, 1, 1), "empty");
    }
    EXPECT_TRUE(t.set_value(1, 1, kiv::mta::mtv_error_type{8}));
    EXPECT_EQ(t.get_cell(1, 1).get_error(), kiv::mta::error_value_enum::spill);

    // A sheet row carrying such a code is refused as it is stored.
    kiv::mta::imported_row_cells row;
    kiv::mta::cell_raw_t raw;
    raw.row = 3;
    raw.col = 1;
    raw.kind = 9;
    raw.value = kiv::mta::cell_value_t(static_cast<kiv::mta::error_value_enum>(42));
    row.append(raw);
    // Appending the raw cell to the row succeeds; the bad code comes to light when the row is
    // written into the table. There the refusal is an exception, not false with a message.
    EXPECT_THROW(t.set_imported_row_cells_(row), std::runtime_error);
    EXPECT_EQ(cell_text(t, 3, 1), "empty");
}

TEST(Table, MetadataIndexesNameAndCurrentCell) {
    Table t = kiv::test::make_sheet();
    // -1 stands for "no index", both for a cell that was never given one and for a coordinate
    // outside the sheet.
    EXPECT_EQ(t.get_cm_idx__(1, 1), -1);
    t.set_cm_idx__(1, 1, -1);
    EXPECT_EQ(t.get_cm_idx__(1, 1), -1);
    t.set_cm_idx__(1, 1, 3);
    // A later index replaces the earlier one, so 4 is read back, not 3.
    t.set_cm_idx__(1, 1, 4);
    t.set_vm_idx__(0, 1, 2);
    EXPECT_EQ(t.get_cell_cm_(1, 1), 4);
    EXPECT_EQ(t.get_vm_idx__(0, 1), -1);

    t.set_name("Sheet1");
    t.set_name("");
    // An empty name is ignored and the old one stays. The current cell behaves alike: row 0 is
    // refused and 3, 4 remain.
    EXPECT_EQ(t.get_name(), "Sheet1");
    t.set_cur_rc(3, 4);
    t.set_cur_rc(0, 5);
    EXPECT_EQ(t.get_cur_rc(), (kiv::coord_t{0, 3, 4}));
    EXPECT_FALSE(Table::combine({&t}).has_value());
}

TEST(Table, RegistrationGivesIdsAndSharesGroupManagers) {
    EXPECT_EQ(Table::get_table(0), nullptr);
    EXPECT_EQ(Table::get_table(-5), nullptr);
    // Held by pointer, so that the test can end one table's life with reset() while the others
    // live on.
    auto a = std::make_unique<Table>(kiv::test::make_sheet());
    auto b = std::make_unique<Table>(kiv::test::make_sheet());
    auto c = std::make_unique<Table>(kiv::test::make_sheet());
    a->Register(1, 1000);
    const int id_a = a->get_table_id();
    a->Register(1, 1000);  // a second registration changes nothing
    EXPECT_EQ(a->get_table_id(), id_a);
    b->Register(1, 1000);
    c->Register(2, 2000);
    // The next id in sequence also proves that the repeated Register above used none up.
    EXPECT_EQ(b->get_table_id(), id_a + 1);
    // The second argument of Register is the group. Tables in the same group share one set of
    // managers, so a style id or defined name means the same in all of them.
    EXPECT_EQ(&a->get_style_manager(), &b->get_style_manager());
    EXPECT_EQ(&a->get_defined_name_manager(), &b->get_defined_name_manager());
    EXPECT_EQ(&a->get_image_manager(), &b->get_image_manager());
    EXPECT_NE(&a->get_style_manager(), &c->get_style_manager());
    a->set_name("Registered sheet");
    EXPECT_EQ(Table::get_table(id_a), a.get());
    EXPECT_EQ(Table::get_table("Registered sheet"), a.get());
    c->set_name("Registered sheet");  // the same name in another workbook
    // The search stays within the caller's own group, so the same name leads b to a and c to
    // itself.
    EXPECT_EQ(b->get_table_in_group("Registered sheet"), a.get());
    EXPECT_EQ(c->get_table_in_group("Registered sheet"), c.get());
    // An unregistered table is in no group and has nowhere to search.
    EXPECT_EQ(Table(kiv::test::make_sheet()).get_table_in_group("Registered sheet"), nullptr);
    // A renamed table is found under its new name only, letter case ignored.
    a->set_name("Renamed sheet");
    EXPECT_EQ(b->get_table_in_group("RENAMED SHEET"), a.get());
    EXPECT_EQ(b->get_table_in_group("Registered sheet"), nullptr);
    a.reset();
    // Destroying a table takes it out of the registry, so neither its id nor its name leads to a
    // dangling pointer.
    EXPECT_EQ(Table::get_table(id_a), nullptr);
    EXPECT_EQ(b->get_table_in_group("Renamed sheet"), nullptr);
    auto d = std::make_unique<Table>(kiv::test::make_sheet());
    d->Register(1, 1000);
    // a's id is free by now, yet d gets a new one; an old id kept somewhere can thus not lead to a
    // different table.
    EXPECT_GT(d->get_table_id(), c->get_table_id());  // ids are never reused
}

TEST(Table, CopyAndMoveKeepCellsButStartUnregistered) {
    Table t = kiv::test::make_sheet();
    t.set_value(4, 3, 2.0);
    t.set_name("orig");
    t.Register(1, 3000);
    Table copy(t);
    EXPECT_EQ(cell_text(copy, 4, 3), "double:2");
    // A copy takes the cells but not the identity: no registration and no name, as otherwise two
    // tables would claim one id.
    EXPECT_FALSE(copy.is_registered());
    EXPECT_EQ(copy.get_name(), "");
    // Columns refer back to their table. After copying they must point to the copy, or they would
    // reach into the source, which may be gone first.
    EXPECT_EQ(&copy.columns()[3].table(), &copy);
    Table moved(std::move(copy));
    EXPECT_EQ(cell_text(moved, 4, 3), "double:2");
    // The source is read after the move on purpose: it is left as a usable table with one column,
    // like a fresh sheet.
    EXPECT_EQ(copy.columns().size(), 1);
}

}  // namespace

// Group ids of their own, so that other tests' groups do not count.
TEST(Table, AReleasedGroupGoesWithItsLastTable) {
    auto& registry = Table::m_registry;
    // The counts at the start are the baseline, since tables of other tests may still be
    // registered.
    const std::size_t tables = registry.table_count();
    const std::size_t groups = registry.group_count();
    const long stores = kiv::mta::shared_strings_t::live_stores();
    auto a = std::make_unique<Table>(kiv::test::make_sheet());
    auto b = std::make_unique<Table>(kiv::test::make_sheet());
    a->Register(1, 4001);
    b->Register(2, 4001);
    EXPECT_EQ(registry.table_count(), tables + 2);
    // Two tables but one group: the first Register creates it and the second joins.
    EXPECT_EQ(registry.group_count(), groups + 1);
    EXPECT_EQ(&a->string_store(), &b->string_store());
    EXPECT_EQ(&a->string_store(), registry.string_store(4001).get());
    // One new store for the whole group, not one for each table.
    EXPECT_EQ(kiv::mta::shared_strings_t::live_stores(), stores + 1);

    // A group whose workbook lives on keeps its managers without tables:
    // the workbook may add a sheet again.
    a.reset();
    b.reset();
    EXPECT_EQ(registry.table_count(), tables);
    // The last table alone does not end the group; that takes release_group as well, in either
    // order.
    EXPECT_EQ(registry.group_count(), groups + 1);
    b = std::make_unique<Table>(kiv::test::make_sheet());
    b->Register(3, 4001);
    // The new table gets the store that the group kept, not a fresh one.
    EXPECT_EQ(&b->string_store(), registry.string_store(4001).get());

    // Released while a table is left: everything goes with that table.
    registry.release_group(4001);
    // The release is only noted here, as b still uses the managers and the store. Dropping them
    // now would break the write that follows.
    EXPECT_EQ(registry.group_count(), groups + 1);
    b->set_string(1, 1, "still here");
    EXPECT_EQ(cell_text(*b, 1, 1), "text:still here");
    b.reset();
    EXPECT_EQ(registry.group_count(), groups);
    // Back at the baseline: the store was freed with the group and nothing else held on to it.
    EXPECT_EQ(kiv::mta::shared_strings_t::live_stores(), stores);

    // Released without tables: at once (a store asked for alone included).
    const std::shared_ptr<kiv::mta::shared_strings_t> held = registry.string_store(4002);
    // Asking for the store of group 4002 was enough to create it, without a table ever being
    // registered.
    held->add(kiv::mta::xml_space_enum::___default, "held");
    registry.release_group(4002);
    registry.release_group(4002);  // unknown now: nothing
    EXPECT_EQ(registry.group_count(), groups);
    // The shared pointer owns the store together with the registry, so the text stays readable
    // after the group has gone. The first text added has index 0.
    EXPECT_EQ(held->get_string(0), "held");  // its holder keeps it
}

TEST(Table, TextCellsFollowTheTableToItsWorkbooksStore) {
    // Taken before any text is written, so that the last check can show growth.
    const unsigned long process_texts = Table::m_shared_strings.size();
    Table t = kiv::test::make_sheet();
    t.set_string(1, 1, "plain before joining");
    kiv::mta::rich_text rt;
    kiv::mta::rich_text_run run;
    run.text = "rich before joining";
    run.font.b = true;
    rt.append(run);
    t.set_rich_string(2, 1, rt);
    t.set_value(3, 1, 7);
    EXPECT_EQ(&t.string_store(), &Table::m_shared_strings);
    // Text cells refer to entries in a store, so joining a group has to carry the texts into the
    // group's store and redirect the cells. Otherwise they would look up old references in a
    // different store.
    t.Register(1, 4003);
    ASSERT_NE(&t.string_store(), &Table::m_shared_strings);
    EXPECT_EQ(cell_text(t, 1, 1), "text:plain before joining");
    EXPECT_EQ(cell_text(t, 2, 1), "text:rich before joining");
    // A number lives in the cell itself and must come through the change of store unaltered.
    EXPECT_EQ(cell_text(t, 3, 1), "int:7");
    // The rich text is still rich after the change, not flattened to its plain characters.
    EXPECT_TRUE(kiv::mta::cell_t(t, 2, 1).get_rich_text() != nullptr);

    // Another workbook's table has a store of its own: the same text there
    // is a separate entry, and stays when this workbook goes.
    auto other = std::make_unique<Table>(kiv::test::make_sheet());
    other->Register(1, 4004);
    other->set_string(1, 1, "plain before joining");
    EXPECT_NE(&other->string_store(), &t.string_store());

    // A copy or a move leaves the workbook: its texts go to the process-wide store.
    t.set_string(4, 1, "only in the copy");
    auto copy = std::make_unique<Table>(t);
    // The copy is in no group, so its texts must not depend on a group's store that can go before
    // the copy does.
    EXPECT_EQ(&copy->string_store(), &Table::m_shared_strings);
    EXPECT_EQ(cell_text(*copy, 4, 1), "text:only in the copy");
    Table moved(std::move(*other));
    EXPECT_EQ(cell_text(moved, 1, 1), "text:plain before joining");
    // Both groups are released and the moved-from table is destroyed. Any text still tied to the
    // store of group 4004 would now be lost, so the next reads prove that the texts were really
    // carried over.
    Table::m_registry.release_group(4003);
    Table::m_registry.release_group(4004);
    other.reset();
    EXPECT_EQ(cell_text(moved, 1, 1), "text:plain before joining");
    EXPECT_EQ(cell_text(*copy, 2, 1), "text:rich before joining");
    // The process-wide store gained entries from the unregistered tables, the copy and the move.
    EXPECT_GT(Table::m_shared_strings.size(), process_texts);
}
