/*
 * Exercises the components that stand behind workbook parts: shared strings, styles, sheets,
 * worktables, comments, tables, drawings and images. Parsed nodes from node_chain_t go to a
 * component's assign_node_, with leaf() as an ordinary element and end() as the closing root. The
 * FakeReaders fixture replaces some of the reader factories, so a test sees which nodes a
 * component passes on and what it does with the answer. The fakes report through one global
 * pointer that is valid only while a fixture test runs. The drawing tests add a factory of their
 * own that fills the anchor map, then place pictures from it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "document/document_fixture.h"
#include "dovan/core/components/src/drawings.h"
#include "dovan/core/components/src/part_readers.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/core/components/src/table_definition.h"
#include "dovan/core/components/src/workbook_style.h"
#include "dovan/core/components/src/worktable_comment.h"
#include "dovan/parts/internal/src/image_part.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "mta/table/style/records/style_sheet.h"

namespace {

using document_test::book_t;
using document_test::node_chain_t;
using kiv::xml::sxml::status_t;
namespace rt = kiv::relationship_type;

using document_test::S;

// Records what reached a fake reader and answers a fixed status.
struct seen_t {
    // Entries have the form tag:name in order of arrival, so a row handed to the worksheet fake is
    // kept as "sheet:row".
    std::vector<std::string> nodes;
    // Tests change this between calls to see whether a component passes the reader's status back
    // to its caller.
    status_t answer = status_t::done;
};
// A global because the factories capture nothing and the components own the readers they make,
// which leaves a test no other way to reach them.
seen_t* g_seen = nullptr;

// Reads nothing into the model. A test that uses it can therefore check only routing and status,
// and the component stays as empty as it was.
class fake_reader : public kiv::part_reader_t {
public:
    explicit fake_reader(std::string tag) : tag_(std::move(tag)) {}
    status_t assign_node(const kiv::xml::sxml::xml_node_t* node) override {
        // g_seen is used without a check, so a fake reader may receive nodes only between SetUp
        // and TearDown.
        g_seen->nodes.push_back(tag_ + ":" + node->name);
        return g_seen->answer;
    }

private:
    std::string tag_;
};

// Installs fake readers for the test's duration.
class FakeReaders : public ::testing::Test {
protected:
    // The drawings factory is not set here. A test that needs one takes the installed set, adds
    // its own and installs the result.
    void SetUp() override {
        g_seen = &seen;
        kiv::part_reader_makers_t makers;
        makers.worksheet = [](kiv::worksheet_t&) -> std::unique_ptr<kiv::part_reader_t> {
            return std::make_unique<fake_reader>("sheet");
        };
        makers.comments = [](kiv::worktable_t&) -> std::unique_ptr<kiv::part_reader_t> {
            return std::make_unique<fake_reader>("comments");
        };
        makers.table_definition = [](kiv::table_definition_t&, kiv::worktable_t&)
            -> std::unique_ptr<kiv::part_reader_t> { return std::make_unique<fake_reader>("table"); };
        // The call returns the set that was active before, which TearDown needs to put back.
        previous = kiv::set_part_reader_makers(makers);
    }
    // The factories are shared by the whole program, so leaving the fakes in place would reach
    // later tests. Restoring the saved set also drops a drawings factory that a test installed on
    // top.
    void TearDown() override {
        kiv::set_part_reader_makers(previous);
        g_seen = nullptr;
    }
    seen_t seen;
    kiv::part_reader_makers_t previous;
};

// An imported string has two numbers: its position in the file's list, given as the last argument,
// and the id in the string store, which the call returns. ask_imported_id turns the first into the
// second.
TEST(SharedStrings, ImportNumbering) {
    book_t book;
    kiv::shared_string_table_t& sst = *book.wb->get_shared_string_table();
    const int a = sst.add_imported_string__(kiv::mta::xml_space_enum::___default, "alpha", 0);
    const int b = sst.add_imported_string__(kiv::mta::xml_space_enum::preserve, " beta ", 1);
    EXPECT_EQ(sst.get_string_store().get_string(a), "alpha");
    EXPECT_EQ(sst.ask_imported_id(0), a);
    EXPECT_EQ(sst.ask_imported_id(1), b);
    // Read again under the same positions, the first mapping stays.
    sst.add_imported_string__(kiv::mta::xml_space_enum::___default, "gamma", 0);
    EXPECT_EQ(sst.ask_imported_id(0), a);
    // Nothing was imported at position 7, and INT_MAX is the answer for such a gap. Callers must
    // test for it before using the result as an id.
    EXPECT_EQ(sst.ask_imported_id(7), INT_MAX);
    kiv::mta::rich_text rich;
    kiv::mta::rich_text_run run{0, "bold", {}};
    run.font.b = true;
    rich.append(run);
    // Rich text shares the position numbering with plain strings, so it takes position 2 after the
    // two strings above.
    const int r = sst.add_imported_rich_text__(rich, 2);
    EXPECT_EQ(sst.ask_imported_id(2), r);
    EXPECT_TRUE(sst.get_string_store().is_richtext(r));
}

TEST(SharedStrings, ExportListsEachStringOnceInOrderOfUse) {
    book_t book;
    kiv::shared_string_table_t& sst = *book.wb->get_shared_string_table();
    // An import mapping is present before the export starts, to show that init_import_export_map
    // leaves nothing of it in the export numbering.
    sst.add_imported_string__(kiv::mta::xml_space_enum::___default, "left over", 0);
    sst.init_import_export_map();
    std::vector<int> indexes;
    // Indexes are given out on first use: 7 gets 0, 3 gets 1, the second 7 finds its 0 again, and
    // 9 gets 2. The export list then holds the ids in index order.
    for (int id : {7, 3, 7, 9}) indexes.push_back(sst.ask_exported_id(id));
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 0, 2}));
    EXPECT_EQ(sst.get_export_list(), (std::vector<int>{7, 3, 9}));
    sst.init_import_export_map();
    EXPECT_TRUE(sst.get_export_list().empty());
    // Id 9 had index 2 before the reset and is now the first one asked for, so it starts the new
    // numbering at 0.
    EXPECT_EQ(sst.ask_exported_id(9), 0);
}

TEST_F(FakeReaders, ComponentsMakeTheirReadersOnTheFirstNode) {
    book_t book({"A"});
    // The styles part keeps its style sheet for the first sheet read.
    auto& styles = *book.wb->get_workbook_styles();
    // The fixture sets no factory for styles, so this part runs with the reader it has outside the
    // fixture.
    node_chain_t styles_xml({"styleSheet", "fonts"});
    styles.assign_node_(styles_xml.leaf());
    // The closing root ends the part, yet the style sheet must still be held afterwards, because
    // the first sheet has not asked for it.
    styles.assign_node_(styles_xml.end());
    ASSERT_NE(styles.get_style_sheet(), nullptr);
    EXPECT_EQ(styles.get_workbook(), book.wb);
    node_chain_t sheet_xml({"worksheet", "sheetData", "row"});
    // book_t starts in the grid format. The switch must come before the node below, which is laid
    // out as an xlsx sheet.
    book.doc.set_current_file_format(kiv::file_format_enum::xlsx);
    book.table(0)->assign_node_(sheet_xml.leaf());
    EXPECT_EQ(styles.get_style_sheet(), nullptr);  // delivered
    // Delivery happens once: the worktable's first node took the style sheet, so a later request
    // gets null.
    EXPECT_EQ(styles.deliver(), nullptr);
}

TEST_F(FakeReaders, SheetXmlGoesToTheWorktableFirst) {
    book_t book;
    book.doc.set_current_file_format(kiv::file_format_enum::xlsx);
    // Added through the workbook rather than book_t::add, which would create the worktable at once
    // and hide that the first node does so.
    kiv::worksheet_t* ws = book.wb->add_worksheet("A", 0);
    ASSERT_EQ(ws->get_active_worktable(), nullptr);
    node_chain_t views({"worksheet", "sheetViews"});
    // The fake has to answer skipped here, so that the status returned below can be seen to be the
    // sheet reader's own.
    seen.answer = status_t::skipped;
    // The grid reader leaves the views to the sheet reader...
    EXPECT_EQ(ws->assign_node_(views.leaf()), status_t::skipped);
    ASSERT_NE(ws->get_active_worktable(), nullptr);  // the first node made the worktable
    EXPECT_EQ(seen.nodes, (std::vector<std::string>{"sheet:sheetViews"}));
    seen.nodes.clear();
    seen.answer = status_t::done;
    // ... and takes the rows itself.
    node_chain_t cells({"worksheet", "sheetData", "row"});
    EXPECT_EQ(ws->assign_node_(cells.leaf()), status_t::done);
    EXPECT_TRUE(seen.nodes.empty());
    // The closing root must not make a second worktable; the count below stays at one.
    EXPECT_EQ(ws->assign_node_(cells.end()), status_t::done);
    EXPECT_EQ(ws->get_worktables().size(), 1u);

    // In the library's own layout every node goes to the sheet reader.
    seen.nodes.clear();
    // The format is read when nodes are routed, so the same chain now takes another path. No
    // worktable appears for sheet B, since the sheet reader gets the row instead.
    book.doc.set_current_file_format(kiv::file_format_enum::grid);
    kiv::worksheet_t* own = book.wb->add_worksheet("B", 1);
    own->assign_node_(cells.leaf());
    EXPECT_EQ(own->get_active_worktable(), nullptr);
    EXPECT_EQ(seen.nodes, (std::vector<std::string>{"sheet:row"}));
}

TEST_F(FakeReaders, ExternalPartsReadOnlyWhatReferencesNeed) {
    book_t book({"A"});
    // A part that is not created belongs to a linked file. Clearing the flag on an ordinary
    // workbook is enough to get the restricted reading without opening a second document.
    book.doc.get_workbook_part()->set_created(false);
    // The workbook of a linked file reads its sheet list and names only.
    node_chain_t sheet({"workbook", "sheets", "sheet"});
    node_chain_t name({"workbook", "definedNames", "definedName"});
    node_chain_t other({"workbook", "bookViews", "workbookView"});
    node_chain_t props({"workbook", "workbookPr"});
    EXPECT_EQ(book.wb->assign_node_(sheet.leaf()), status_t::done);
    EXPECT_EQ(book.wb->assign_node_(name.leaf()), status_t::done);
    EXPECT_EQ(book.wb->assign_node_(other.leaf()), status_t::skipped);
    EXPECT_EQ(book.wb->assign_node_(props.leaf()), status_t::skipped);
    // One sheet came from the fixture and one from the sheet node, which is counted although it
    // carries no attributes.
    EXPECT_EQ(book.wb->get_worksheet_count(), 2);
    EXPECT_EQ(book.wb->get_loaded_names().size(), 1u);
    EXPECT_EQ(book.wb->get_views().size(), 1u);  // the one the first sheet made
    EXPECT_EQ(book.wb->assign_node_(sheet.end()), status_t::done);

    kiv::worktable_t& grid = *book.table(0);
    // The worktable looks at the flag of its own part, so clearing it on the workbook part above
    // is not enough.
    grid.get_part().set_created(false);
    node_chain_t row({"worksheet", "sheetData", "row"});
    node_chain_t cols({"worksheet", "cols", "col"});
    EXPECT_EQ(grid.assign_node_(row.leaf()), status_t::done);   // read by the grid reader
    // Dropped nodes still answer done, unlike the workbook, which answers skipped for what it
    // leaves out. The fake sheet reader sees neither of the two nodes.
    EXPECT_EQ(grid.assign_node_(cols.leaf()), status_t::done);  // dropped
    EXPECT_TRUE(seen.nodes.empty());
}

TEST_F(FakeReaders, CommentsAndTablesNeedAWorktableParent) {
    book_t book({"A"});
    kiv::xml_part_t& sheet = book.sheet(0)->get_part();
    // The same kind of part is made twice: here below the sheet's part, and further down below the
    // worktable's part. Only the parent differs, and it decides whether a reader can be made.
    kiv::xml_part_t* loose = sheet.create_child_part((S + "comments").c_str(), nullptr);
    node_chain_t comment({"comments", "commentList"});
    EXPECT_EQ(loose->get_component()->assign_node_(comment.leaf()), status_t::skipped);
    kiv::xml_part_t* bound = book.table(0)->get_part().create_child_part((S + "comments").c_str(), nullptr);
    EXPECT_EQ(bound->get_component()->assign_node_(comment.leaf()), status_t::done);
    EXPECT_EQ(bound->get_component()->assign_node_(comment.end()), status_t::done);
    // Two entries, both from the bound part: the list element and then the closing root. The loose
    // part made no reader, so its node left no trace.
    EXPECT_EQ(seen.nodes, (std::vector<std::string>{"comments:commentList", "comments:comments"}));

    seen.nodes.clear();
    kiv::xml_part_t* table = book.table(0)->get_part().create_child_part(rt::table, nullptr);
    auto* definition = static_cast<kiv::table_definition_t*>(table->get_component());
    node_chain_t columns({"table", "tableColumns"});
    definition->assign_node_(columns.leaf());
    definition->assign_node_(columns.end());  // the closing reaches the reader too
    EXPECT_EQ(seen.nodes, (std::vector<std::string>{"table:tableColumns", "table:table"}));
    // The fake reader filled in no columns or range, so a lookup by column names has nothing to
    // resolve and gives an empty range.
    EXPECT_TRUE(definition->get_ref_range({}, kiv::mta::tabledef_item_enum::data, "a", "b").empty());
}

TEST_F(FakeReaders, DrawingAnchorsWaitForTheirImages) {
    book_t book({"A"});
    kiv::xml_part_t* drawing = book.table(0)->create_drawings_part_if_not_exists__();
    auto* component = static_cast<kiv::drawings_t*>(drawing->get_component());
    // The relationship id is the link between picture and anchor: set_image looks up anchors under
    // the id its part was created with.
    kiv::xml_part_t* image = drawing->create_child_part(rt::image, "rId1");
    auto& part = static_cast<kiv::image_part_t&>(*image);
    EXPECT_EQ(component->set_image(part), 0);  // nothing read yet

    // A drawing reader that reads one anchor of each kind for rId1 and one for rId2.
    kiv::part_reader_makers_t makers = kiv::get_part_reader_makers();
    // The factory receives the component's own anchor map. Filling it here puts the anchors in
    // place as soon as the first node makes the reader.
    makers.drawings = [](kiv::drawings_t&, kiv::drawing_anchor_map_t& anchors) -> std::unique_ptr<kiv::part_reader_t> {
        kiv::drawing_anchor_t anchor;
        anchor.kind = 7;
        anchors.emplace("rId1", anchor);
        anchor.kind = kiv::drawing_anchor_t::absolute_anchor;
        anchor.absolute_region.x = -1;  // left of the sheet
        anchors.emplace("rId2", anchor);
        return std::make_unique<fake_reader>("drawing");
    };
    kiv::set_part_reader_makers(makers);
    node_chain_t anchor({"xdr:wsDr", "xdr:absoluteAnchor"});
    // This node only triggers the factory; the anchors come from there and not from the element
    // itself.
    component->assign_node_(anchor.leaf());
    ASSERT_NE(component->get_anchors(), nullptr);
    EXPECT_EQ(component->get_anchors()->size(), 2u);
    EXPECT_EQ(component->set_image(part), 0);  // an unknown kind places nothing
    kiv::xml_part_t* second = drawing->create_child_part(rt::image, "rId2");
    // The worktable refuses the picture: the answer comes back, the anchor stays.
    EXPECT_LT(component->set_image(static_cast<kiv::image_part_t&>(*second)), 0);
    EXPECT_EQ(component->get_anchors()->count("rId2"), 1u);
}

// Follows pictures from anchors to the worktable and back out again. Image ids are compared as
// exact numbers: the four placed pictures get 3, 5, 7 and 9, so adding or reordering a placement
// changes the expected values further down.
TEST_F(FakeReaders, ReadAnchorsPlaceTheirPictures) {
    book_t book({"A"});
    kiv::worktable_t& t = *book.table(0);
    auto& images = t.get_image_manager();
    kiv::xml_part_t* drawing = t.create_drawings_part_if_not_exists__();
    auto* component = static_cast<kiv::drawings_t*>(drawing->get_component());
    // Image bytes as the package gives them: an image part per relationship.
    const char* root = std::getenv("KIV_TEST_DATA");
    std::ifstream in(std::string(root ? root : "tests/data") + "/images/real.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(png.empty());
    auto image_part = [&](const char* rid) {
        auto* part = static_cast<kiv::image_part_t*>(drawing->create_child_part(rt::image, rid));
        // The bytes go in before any placing, because place_read_pictures works from what the part
        // itself holds.
        part->set_image_data(png.data(), png.size());
        return part;
    };
    kiv::image_part_t* first = image_part("rId1");
    kiv::image_part_t* second = image_part("rId2");
    kiv::image_part_t* third = image_part("rId3");

    // Anchor records filled by hand, as the drawing reader fills them.
    kiv::part_reader_makers_t makers = kiv::get_part_reader_makers();
    // Five anchors under three ids. The map keeps several entries for one id in the order they
    // were added, and that order decides which picture is placed first.
    makers.drawings = [](kiv::drawings_t&, kiv::drawing_anchor_map_t& anchors) -> std::unique_ptr<kiv::part_reader_t> {
        kiv::drawing_anchor_t two;  // two cells by default, editAs twoCell
        // Value 1 becomes oneCell on the placed picture, although the anchor itself spans two
        // cells; the two settings are independent.
        two.edit_as = 1;
        // The last number is the column offset of the lower right corner, which is read back below
        // as 40.
        two.two_cell = {2, 1, 5, 4, 10, 20, 30, 40};
        anchors.emplace("rId1", two);
        kiv::drawing_anchor_t one;
        one.kind = kiv::drawing_anchor_t::one_cell_anchor;
        // Row 7 comes first. The size is left at zero and the scale at 0.5, and the placed picture
        // reports a width of 50.
        one.one_cell = {7, 3, 100, 200, 0, 0, 0.5};
        anchors.emplace("rId1", one);
        kiv::drawing_anchor_t absolute;
        absolute.kind = kiv::drawing_anchor_t::absolute_anchor;
        absolute.absolute_region = {10, 20, 30, 40, 1.0};
        anchors.emplace("rId2", absolute);
        // The same record is used again with another setting. This does not touch the copy already
        // stored under rId1.
        two.edit_as = 9;  // unknown: the default
        anchors.emplace("rId2", two);
        kiv::drawing_anchor_t odd;
        odd.kind = 3;
        anchors.emplace("rId3", odd);
        return std::make_unique<fake_reader>("drawing");
    };
    kiv::set_part_reader_makers(makers);
    node_chain_t xml({"xdr:wsDr", "xdr:twoCellAnchor"});
    component->assign_node_(xml.leaf());
    ASSERT_EQ(component->get_anchors()->size(), 5u);

    // Placing a loaded picture: the first anchor of the part's read id.
    const int a = component->set_image(*first);
    EXPECT_EQ(a, 3);
    ASSERT_NE(images.get_table_image_by_id(a), nullptr);
    EXPECT_EQ(images.get_anchor_type(a), kiv::mta::image::image_anchor_type_enum::two_cells);
    EXPECT_EQ(images.get_table_image_by_id(a)->edit_as(), kiv::mta::image::edit_as_enum::oneCell);
    EXPECT_EQ(images.get_table_image_by_id(a)->two_cell().to_col_offset, 40);
    // The part records the ids of the pictures that use it. The removals at the end depend on this
    // record.
    EXPECT_TRUE(first->has_image_id(a));
    const int b = component->set_image(*first);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(images.get_anchor_cell(b).row, 7);
    EXPECT_EQ(images.get_table_image_by_id(b)->one_cell().width, 50);
    EXPECT_EQ(images.get_table_image_by_id(b)->one_cell().row_offset, 200);
    EXPECT_TRUE(first->has_image_id(b));
    EXPECT_EQ(component->set_image(*first), 0);  // none left
    // The pictures reuse the part they were read with, so the drawing still has just the three
    // parts made above.
    EXPECT_EQ(drawing->get_child_parts()->size(), 3u);  // no part was added

    // All anchors of a part at once, from the part's own bytes.
    EXPECT_EQ(component->place_read_pictures(*second), 2);
    EXPECT_EQ((std::set<int>(second->get_image_ids().begin(), second->get_image_ids().end())),
              (std::set<int>{7, 9}));
    // For an absolute anchor the x value of 10 is reported as the column coordinate.
    EXPECT_EQ(images.get_absolute_coord(7).col, 10);
    EXPECT_EQ(images.get_table_image_by_id(9)->edit_as(), kiv::mta::image::edit_as_enum::twoCell);
    // An anchor of an unknown kind places nothing and goes.
    EXPECT_EQ(component->place_read_pictures(*third), 0);
    EXPECT_TRUE(component->get_anchors()->empty());
    // Two pictures from rId1, two from rId2 and none from rId3 make four.
    EXPECT_EQ(images.image_count(t.get_table_id()), 4);

    // Loaded pictures are removed like any other.
    EXPECT_TRUE(t.remove_image_by_id(a));
    EXPECT_TRUE(first->has_image_id(b));
    EXPECT_TRUE(t.remove_image_by_id(b));
    EXPECT_EQ(drawing->get_child_parts()->size(), 2u);
}

// read_ takes an element size and a count and returns the number of whole elements, as fread does.
TEST(Components, RawReading) {
    book_t book({"A"});
    kiv::xml_part_t* image = book.table(0)->create_bg_image_part_if_not_exists__();
    auto* component = image->get_component();
    char out[8] = {};
    EXPECT_FALSE(component->seek_(0, 0));  // no bytes yet
    static_cast<kiv::image_part_t*>(image)->set_image_data("abcdef", 6);
    // One element of four bytes moves the position from 0 to 4 in the six-byte content.
    EXPECT_EQ(component->read_(out, 4, 1), 1u);
    EXPECT_EQ(std::string(out, 4), "abcd");
    EXPECT_EQ(component->read_(out, 4, 1), 0u);  // two bytes left: no whole element
    // Origin 2 counts from the end, so offset 0 stands behind the last byte and the next read
    // gives nothing.
    EXPECT_TRUE(component->seek_(0, 2));
    EXPECT_EQ(component->read_(out, 1, 1), 0u);
    // Origins 0 and 2 work above; 3 is not a known origin and must be refused.
    EXPECT_FALSE(component->seek_(0, 3));
}

}  // namespace
