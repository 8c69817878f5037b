/*
 * Exercises the part tree of a workbook document: the order of children, the relationship ids and
 * serial numbers they get, and the objects a new part is bound to. The tests build books from the
 * fixture, create child parts by relationship type on workbook, sheet or worktable parts, and read
 * the tree back. Several reorder the child or relationship list in place through a reference, so
 * the calls that follow must work from the list as it then stands. The current file format of the
 * document decides whether a sub-part hangs under the sheet or its worktable, so the point at
 * which a test sets it matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "document/document_fixture.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"

namespace {

using document_test::book_t;
using kiv::xml_part_t;
namespace rt = kiv::relationship_type;
namespace pt = kiv::part_type;

using document_test::S;

// Keeps list order, so one comparison checks a whole arrangement. The child list is dereferenced
// unchecked: the part must have one.
std::vector<int> child_types(const xml_part_t& part) {
    std::vector<int> out;
    for (const auto& child : *part.get_child_parts()) out.push_back(child->get_type_id());
    return out;
}

// Gives the first match in list order, or null if there is none. The child list keeps ownership of
// the part returned.
xml_part_t* child_of_type(const xml_part_t& part, int type) {
    for (const auto& child : *part.get_child_parts())
        if (child->get_type_id() == type) return child.get();
    return nullptr;
}

// With true, reorder_subparts sorts the child parts themselves: worksheets, theme, styles, then
// shared strings. The theme shows up as type id 13.
TEST(WorkbookPart, ReorderBeforeSaving) {
    book_t book({"A"});
    xml_part_t* workbook = book.doc.get_workbook_part();
    workbook->create_child_part((S + "theme").c_str(), nullptr);
    // Arrange styles, sheet 1, shared strings, theme.
    auto& list = workbook->get_child_parts()->get_part_list();
    // The swaps below go by position, so the starting order is asserted before they rely on it.
    ASSERT_EQ(child_types(*workbook), (std::vector<int>{pt::shared_strings, pt::styles, pt::worksheet, 13}));
    // The explicit reference return lets std::swap exchange the list's own elements; a returned
    // copy would not bind to it.
    const auto at = [&list](int i) -> auto& { return *std::next(list.begin(), i); };
    // Shared strings, styles, sheet becomes styles, shared strings, sheet; the second swap then
    // gives styles, sheet, shared strings. The theme stays last.
    std::swap(at(0), at(1));
    std::swap(at(1), at(2));
    ASSERT_EQ(child_types(*workbook), (std::vector<int>{pt::styles, pt::worksheet, pt::shared_strings, 13}));
    workbook->reorder_subparts(true);
    EXPECT_EQ(child_types(*workbook), (std::vector<int>{pt::worksheet, 13, pt::styles, pt::shared_strings}));
}

// With false, the same method sorts the relationship items instead: styles, then shared strings,
// then the rest in the order they had. In the first case sheet and theme therefore stay in that
// order behind the two that move up.
TEST(WorkbookPart, ReorderRelationshipsBeforeReading) {
    struct Case { std::vector<std::string> types; std::vector<std::string> expected; };
    const std::string sheet = rt::worksheet, sst = rt::shared_strings, styles = rt::styles, theme = S + "theme";
    const Case cases[] = {
        {{sheet, theme, sst, styles}, {styles, sst, sheet, theme}},
        {{sheet, sst, theme}, {sst, sheet, theme}},
        {{styles}, {styles}},
    };
    for (const auto& c : cases) {
        book_t book;
        auto& items = book.doc.get_workbook_part()->rels_items();
        // Leaves just the types of this case in the list, whatever a new book brings along.
        items.clear();
        int n = 0;
        for (const auto& type : c.types) items.push_back({true, type, "rId" + std::to_string(++n), "t"});
        book.doc.get_workbook_part()->reorder_subparts(false);
        std::vector<std::string> got;
        for (const auto& item : items) got.push_back(item.type);
        EXPECT_EQ(got, c.expected);
    }
    // Each relationship keeps its own fields.
    book_t book;
    auto& items = book.doc.get_workbook_part()->rels_items();
    // The styles entry is second and differs in every field, so a sort that moved the types alone
    // would leave rId1 and internal set at the front.
    items = {{true, sheet, "rId1", "worksheets/sheet1.xml"}, {false, styles, "rId2", "styles.xml"}};
    book.doc.get_workbook_part()->reorder_subparts(false);
    EXPECT_FALSE(items[0].internal);
    EXPECT_EQ(items[0].id, "rId2");
    EXPECT_EQ(items[1].target, "worksheets/sheet1.xml");
}

// A shared strings part gets a relationship id only once some string was asked for during the
// export; until then set_unsaved_subpart strips the id it has.
TEST(WorkbookPart, SharedStringsAreSavedOnlyWhenUsed) {
    book_t book({"A"});
    xml_part_t* workbook = book.doc.get_workbook_part();
    xml_part_t* sst = child_of_type(*workbook, pt::shared_strings);
    auto* table = static_cast<kiv::shared_string_table_t*>(sst->get_component());
    table->init_import_export_map();
    // An old id is planted so that the null below proves it was cleared, not merely never set.
    sst->set_read_id("rId9");
    workbook->set_unsaved_subpart();
    EXPECT_EQ(sst->get_read_id(), nullptr);

    // The request alone counts as use; the test adds no string 42 to the table.
    table->ask_exported_id(42);
    workbook->set_unsaved_subpart();
    int n = 0;
    // The ids run from rId1 in list order without a gap, shared strings included.
    for (const auto& child : *workbook->get_child_parts())
        EXPECT_STREQ(child->get_read_id(), ("rId" + std::to_string(++n)).c_str());
}

// Creating a worksheet part looks up the sheet entry with the same relationship id, here rId3. The
// entry receives the part's component as its worksheet, and the part takes the entry's sheet id,
// 5, as its sequence number. Its serial is still 0, being a position and not an id.
TEST(WorkbookPart, FilingBindsSheetsAndNumbersThem) {
    book_t book;
    auto& sheets = book.wb->get_sheets();
    // The entry has no worksheet yet, as when the sheet list is read before the sheet parts.
    sheets.push_back({5, 1, 0, "rId3", "Loaded", nullptr});
    xml_part_t* part = book.doc.get_workbook_part()->create_child_part(rt::worksheet, "rId3");
    EXPECT_EQ(part->get_sequence_number(), 5);
    EXPECT_EQ(sheets[0].worksheet, part->get_component());
    EXPECT_EQ(book.doc.get_workbook_part()->get_child_sn(part), 0u);
}

// Each sheet's drawing, comments and other numbered children carry the
// sheet's position; table parts count across the document.
TEST(WorktablePart, ChildrenAreNumberedBySheet) {
    book_t book({"A", "B", "C"});
    std::vector<xml_part_t*> comments, tables;
    for (size_t i = 0; i < 3; ++i) {
        xml_part_t& grid = book.table(i)->get_part();
        comments.push_back(grid.create_child_part((S + "comments").c_str(), nullptr));
        tables.push_back(grid.create_child_part(rt::table, nullptr));
    }
    xml_part_t& third = book.table(2)->get_part();
    EXPECT_EQ(third.get_child_sn(comments[2]), 2u);  // saved as comments3
    EXPECT_EQ(book.table(0)->get_part().get_child_sn(comments[0]), 0u);
    // One table on each earlier sheet comes first, hence 2.
    EXPECT_EQ(third.get_child_sn(tables[2]), 2u);
    // A second table on the first sheet moves the later ones on.
    xml_part_t* extra = book.table(0)->get_part().create_child_part(rt::table, nullptr);
    // The new table follows tables[0], which has 0, and so gets 1; tables[1] moves to 2 and
    // tables[2] to 3.
    EXPECT_EQ(book.table(0)->get_part().get_child_sn(extra), 1u);
    EXPECT_EQ(third.get_child_sn(tables[2]), 3u);
    // Two pivot tables of one sheet keep distinct numbers past the sheets.
    xml_part_t* p1 = book.table(1)->get_part().create_child_part((S + "pivotTable").c_str(), nullptr);
    xml_part_t* p2 = book.table(1)->get_part().create_child_part((S + "pivotTable").c_str(), nullptr);
    const auto n1 = book.table(1)->get_part().get_child_sn(p1);
    const auto n2 = book.table(1)->get_part().get_child_sn(p2);
    // The serials are optional values, so both must be present before they are dereferenced.
    ASSERT_TRUE(n1 && n2);
    EXPECT_NE(*n1, *n2);
    // The three sheets take up 0 to 2, so a number from 3 on cannot clash with one taken from a
    // sheet's position.
    EXPECT_GE(*n1, 3u);
    // The table parts are listed with the worktable.
    EXPECT_EQ(book.table(0)->get_tabledef_parts(), (std::vector<xml_part_t*>{tables[0], extra}));
    // The worktable itself is serial 0 of its own sheet.
    EXPECT_EQ(book.sheet(1)->get_part().get_child_sn(&book.table(1)->get_part()), 0u);
    // A part that is not a child of the one asked yields no value, which keeps it apart from a
    // true serial 0.
    EXPECT_FALSE(book.sheet(1)->get_part().get_child_sn(&book.table(0)->get_part()).has_value());
}

// The numbers that name table and image entries: parts of one type count
// in a pre-order walk of the whole tree, whatever their depth, and follow
// the tree as parts come, go and change places.
TEST(PartTree, SerialsFollowTheTreeAsItChanges) {
    book_t book({"A", "B", "C"});
    xml_part_t& a = book.table(0)->get_part();
    xml_part_t& b = book.table(1)->get_part();
    xml_part_t& c = book.table(2)->get_part();
    const std::string image = S + "image";
    // The parts are created out of tree order on purpose: t_c0 comes before t_b0 and t_a1, so
    // numbers handed out at creation would differ from those expected.
    xml_part_t* t_a0 = a.create_child_part(rt::table, nullptr);
    xml_part_t* t_c0 = c.create_child_part(rt::table, nullptr);
    xml_part_t* d_b = b.create_child_part(rt::drawing, nullptr);
    xml_part_t* img_b0 = d_b->create_child_part(image.c_str(), nullptr);
    xml_part_t* img_b1 = d_b->create_child_part(image.c_str(), nullptr);
    xml_part_t* bg_a = a.create_child_part(image.c_str(), nullptr);
    xml_part_t* t_b0 = b.create_child_part(rt::table, nullptr);
    xml_part_t* d_a = a.create_child_part(rt::drawing, nullptr);
    xml_part_t* img_a0 = d_a->create_child_part(image.c_str(), nullptr);
    xml_part_t* t_a1 = a.create_child_part(rt::table, nullptr);
    // Asks the part's own parent, so it may be given only parts that are still in a tree.
    const auto sn = [](const xml_part_t* part) { return part->get_parent()->get_child_sn(part); };
    const auto serials = [&sn](const std::vector<const xml_part_t*>& parts) {
        std::vector<uint32_t> out;
        // 999 marks a missing number, so it shows up as a mismatch in the compared list.
        for (const xml_part_t* part : parts) out.push_back(sn(part).value_or(999));
        return out;
    };

    // A: t_a0, bg_a, d_a (img_a0), t_a1; B: d_b (img_b0, img_b1), t_b0; C: t_c0.
    EXPECT_EQ(serials({t_a0, t_a1, t_b0, t_c0}), (std::vector<uint32_t>{0, 1, 2, 3}));
    // A sheet's single drawing, and its background image, carry the sheet's position.
    EXPECT_EQ(serials({bg_a, img_a0, img_b0, img_b1, d_a, d_b}), (std::vector<uint32_t>{0, 1, 2, 3, 0, 1}));

    // The remaining tables close the gap, going from 1, 2, 3 to 0, 1, 2. t_a0 is not used again
    // after this.
    a.erase_subpart(t_a0);
    EXPECT_EQ(serials({t_a1, t_b0, t_c0}), (std::vector<uint32_t>{0, 1, 2}));
    // The sheets' parts in the order C, B, A.
    auto& sheets = book.doc.get_workbook_part()->get_child_parts()->get_part_list();
    // Relies on the three sheet parts being the last children. The list is reversed directly,
    // without telling the parts, so a number remembered from before would now be wrong.
    std::reverse(std::prev(sheets.end(), 3), sheets.end());
    EXPECT_EQ(serials({t_c0, t_b0, t_a1}), (std::vector<uint32_t>{0, 1, 2}));
    xml_part_t* img_b2 = d_b->create_child_part(image.c_str(), nullptr);
    // In the walk B's images take 0 to 2, bg_a uses up 3 and img_a0 gets 4. Asked for its own
    // number, bg_a still answers 0, the position of its sheet, which reversing the parts did not
    // change.
    EXPECT_EQ(serials({img_b0, img_b1, img_b2, img_a0, bg_a}), (std::vector<uint32_t>{0, 1, 2, 4, 0}));
    xml_part_t* t_b1 = b.create_child_part(rt::table, nullptr);
    // t_b1 is the newest table, yet it comes before t_a1 because B's part now precedes A's.
    EXPECT_EQ(serials({t_c0, t_b0, t_b1, t_a1}), (std::vector<uint32_t>{0, 1, 2, 3}));
    d_b->erase_subpart(img_b0);
    // img_b1 and img_b2 move down to 0 and 1, bg_a uses up 2, and img_a0 gets 3.
    EXPECT_EQ(serials({img_b1, img_b2, img_a0}), (std::vector<uint32_t>{0, 1, 3}));
    // A part of another tree, or one no longer in it, has no number.
    book_t other({"X"});
    xml_part_t* stranger = other.table(0)->get_part().create_child_part(rt::table, nullptr);
    EXPECT_FALSE(c.get_child_sn(stranger).has_value());
    EXPECT_EQ(other.table(0)->get_part().get_child_sn(stranger), 0u);
}

// Asking for a second drawing returns the one already there, even under another relationship id,
// and the accessor and the create-if-missing call agree on it.
TEST(WorktablePart, OneDrawingPerWorktable) {
    book_t book({"A"});
    xml_part_t& grid = book.table(0)->get_part();
    xml_part_t* drawing = grid.create_child_part(rt::drawing, nullptr);
    EXPECT_EQ(grid.create_child_part(rt::drawing, "rId4"), drawing);
    EXPECT_EQ(static_cast<kiv::worktable_part_t&>(grid).get_drawings_part(), drawing);
    EXPECT_EQ(book.table(0)->create_drawings_part_if_not_exists__(), drawing);
}

// New parts are matched to OLE objects by relationship id: the oleObject part to the object
// itself, the image to its object_pr. Both sheets get the same objects and parts; only the
// hyperlink on B differs.
TEST(WorktablePart, OleObjectsBindUnlessHyperlinksWereRead) {
    book_t book({"A", "B"});
    for (size_t i = 0; i < 2; ++i) {
        auto& objects = book.table(i)->get_data().ole_objects;
        objects.emplace_back();
        objects.back().rid = "rId1";
        objects.emplace_back();
        // object_pr is optional and must be filled before its rid can be set.
        objects.back().object_pr.emplace();
        objects.back().object_pr->rid = "rId2";
    }
    // One entry, even an empty one, is enough to keep the parts of this sheet unbound.
    book.table(1)->get_data().hyperlinks.push_back({});
    const std::string ole = S + "oleObject";
    for (size_t i = 0; i < 2; ++i) {
        xml_part_t& grid = book.table(i)->get_part();
        grid.create_child_part(ole.c_str(), "rId1");
        grid.create_child_part((S + "image").c_str(), "rId2");
    }
    const auto& bound = book.table(0)->get_data().ole_objects;
    EXPECT_NE(bound[0].part, nullptr);
    ASSERT_TRUE(bound[1].object_pr);
    EXPECT_NE(bound[1].object_pr->part, nullptr);
    const auto& unbound = book.table(1)->get_data().ole_objects;
    EXPECT_EQ(unbound[0].part, nullptr);
    EXPECT_EQ(unbound[1].object_pr->part, nullptr);
}

TEST(WorksheetPart, SubPartsHangUnderTheWorktableInXlsx) {
    book_t book({"A"});
    xml_part_t& sheet = book.sheet(0)->get_part();
    xml_part_t& grid = book.table(0)->get_part();
    // The library's own layout: under the sheet, recorded as its printer settings.
    xml_part_t* own = sheet.create_child_part(rt::printer_settings, "rId1");
    EXPECT_EQ(own->get_parent(), &sheet);
    EXPECT_EQ(book.sheet(0)->get_printer_settings_part(), own);

    // The format affects parts created from here on; the one already under the sheet stays there.
    book.doc.set_current_file_format(kiv::file_format_enum::xlsx);
    xml_part_t* settings = sheet.create_child_part(rt::printer_settings, "rId2");
    EXPECT_EQ(settings->get_parent(), &grid);
    // The part filed under the worktable does not replace the printer settings the sheet recorded
    // first.
    EXPECT_EQ(book.sheet(0)->get_printer_settings_part(), own);

    // A sheet read before its XML gets its worktable from the first sub-part.
    book_t fresh;
    fresh.doc.set_current_file_format(kiv::file_format_enum::xlsx);
    // add_worksheet creates no worktable of its own, so the sheet starts without one.
    kiv::worksheet_t* bare = fresh.wb->add_worksheet("bare", 0);
    xml_part_t* drawing = bare->get_part().create_child_part(rt::drawing, "rId1");
    ASSERT_NE(bare->get_active_worktable(), nullptr);
    EXPECT_EQ(drawing->get_parent(), &bare->get_active_worktable()->get_part());
    EXPECT_EQ(bare->get_worktables().size(), 1u);
}

TEST(WorksheetPart, RelationshipIdsAndCountInXlsx) {
    // The sheet holds a drawing and a worktable whose children are comments
    // and a VML drawing, in that order.
    book_t layout({"L"});
    xml_part_t& s = layout.sheet(0)->get_part();
    xml_part_t& g = layout.table(0)->get_part();
    auto& list = s.get_child_parts()->get_part_list();
    // Created before the switch to xlsx, so it hangs under the sheet; afterwards it would go under
    // the worktable.
    xml_part_t* d = s.create_child_part(rt::drawing, nullptr);
    std::rotate(list.begin(), std::prev(list.end()), list.end());  // the drawing first
    xml_part_t* c = g.create_child_part((S + "comments").c_str(), nullptr);
    xml_part_t* v = g.create_child_part((S + "vmlDrawing").c_str(), nullptr);
    // Parts with something to say; a VML drawing without a note has nothing.
    for (xml_part_t* part : {d, c, v}) part->alloc_data_buffer(1)[0] = 'x';
    // Holds no data, so it gets no id, though the relationship count below still includes it.
    xml_part_t* empty = g.create_child_part((S + "vmlDrawing").c_str(), nullptr);
    // A marker value: numbering for xlsx must pass over the worktable part and leave this id as it
    // is.
    g.set_read_id("rIdGrid");
    layout.table(0)->get_hyperlink_manager().add_link__({{0, 1, 1}, {0, 1, 1}}, "https://example.org", false, true);

    layout.doc.set_current_file_format(kiv::file_format_enum::xlsx);
    // The result is the number of ids given out: d, then c and v from inside the worktable.
    EXPECT_EQ(s.generate_child_read_id(), 3u);
    EXPECT_STREQ(d->get_read_id(), "rId1");
    EXPECT_STREQ(c->get_read_id(), "rId2");
    EXPECT_STREQ(v->get_read_id(), "rId3");
    EXPECT_EQ(empty->get_read_id(), nullptr);
    EXPECT_STREQ(g.get_read_id(), "rIdGrid");
    // Two children, one hyperlink, and the worktable's three children less itself.
    EXPECT_EQ(s.get_rels_size(kiv::file_format_enum::xlsx), 2u + 1u + 2u);
    // In the grid format just the sheet's direct children count: the drawing and the worktable.
    EXPECT_EQ(s.get_rels_size(kiv::file_format_enum::grid), 2u);
    layout.doc.set_current_file_format(kiv::file_format_enum::grid);
    EXPECT_EQ(s.generate_child_read_id(), 2u);
    // Here the worktable is numbered like any other child, so the marker id is overwritten.
    EXPECT_STREQ(g.get_read_id(), "rId2");
}

}  // namespace
