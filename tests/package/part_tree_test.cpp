/*
 * Checks how a document builds and keeps its tree of parts: which children a part accepts, what
 * targets and ids they get, how they are removed and how they are numbered. Most tests start from
 * create_blank_document, which leaves a workbook part holding shared strings first and styles
 * second, so later code relies on children 0 and 1 being those two. Parts are handled as raw
 * pointers into containers that the document keeps, so the document has to outlive them. The last
 * tests repeat the numbering on several threads, where a count shared between documents would
 * show.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/include/errors.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/workbook_style.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/document/document.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "package/test_util.h"

namespace {

using kiv::part_container;
using kiv::xml_part_t;
using package_test::thrown_text;
namespace rt = kiv::relationship_type;

const std::string S = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Takes a snapshot in container order. The list doesn't follow later changes, so tests call this
// again after adding or removing parts.
std::vector<xml_part_t*> children(const xml_part_t& part) {
    std::vector<xml_part_t*> list;
    for (const auto& child : part.get_part_container()) list.push_back(child.get());
    return list;
}

TEST(Document, BlankDocumentHasWorkbookStylesAndSharedStrings) {
    kiv::xml_document_t doc;
    ASSERT_TRUE(doc.create_blank_document());
    const part_container& root = doc.get_root_container();
    // An assertion that ends the test, because the next line dereferences begin(), which an empty
    // container doesn't allow.
    ASSERT_EQ(root.size(), 1u);
    xml_part_t* workbook = root.begin()->get();
    EXPECT_EQ(workbook, doc.get_workbook_part());
    EXPECT_EQ(workbook->get_type_id(), 1);
    EXPECT_EQ(workbook->get_parent(), nullptr);

    // The workbook part files its styles and shared strings at the front.
    auto kids = children(*workbook);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0]->get_type_id(), 8);
    EXPECT_EQ(kids[1]->get_type_id(), 12);
    for (xml_part_t* part : {workbook, kids[0], kids[1]}) {
        // The two ids signal absence differently: the read id is null until the parent numbers its
        // children, while the original read id is an empty string.
        EXPECT_EQ(part->get_read_id(), nullptr);
        EXPECT_STREQ(part->get_original_read_id(), "");
        EXPECT_TRUE(part->get_part_container().empty() || part == workbook);
        EXPECT_EQ(part->get_document(), &doc);
    }
    kiv::workbook_t* wb = doc.get_workbook();
    ASSERT_NE(wb, nullptr);
    EXPECT_EQ(wb->get_document(), &doc);
    // Both sides are compared as component_base_t pointers, which shows that the workbook's
    // accessor and the part lead to the same object.
    EXPECT_EQ(static_cast<kiv::component_base_t*>(wb->get_workbook_styles()), kids[1]->get_component());
    EXPECT_EQ(static_cast<kiv::component_base_t*>(wb->get_shared_string_table()), kids[0]->get_component());
    EXPECT_EQ(workbook->get_content_type(), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
    EXPECT_STREQ(workbook->get_target(), "xl/workbook.xml");

    // Building it again, or asking for the workbook again, adds nothing.
    EXPECT_TRUE(doc.create_blank_document());
    EXPECT_EQ(doc.create_main_part(part_container::m_main_part_rels_type), workbook);
    EXPECT_EQ(root.size(), 1u);
    // The lists hold addresses, so equality means the very same parts are still there, not new
    // ones of the same types.
    EXPECT_EQ(children(*workbook), kids);
    EXPECT_EQ(doc.get_current_file_format(), kiv::file_format_enum::none);
}

TEST(PartTree, CreatePartRefusals) {
    kiv::xml_document_t doc;
    doc.create_blank_document();
    xml_part_t* workbook = doc.get_workbook_part();
    // Chart is a known type but has no place under a workbook, so the refusal names both parts. An
    // unknown type, tried next, is refused with its whole URI instead.
    EXPECT_EQ(thrown_text<kiv::part_container_error>([&] { workbook->create_child_part((S + "chart").c_str(), nullptr); }),
              "ChartPart cannot be a subpart of WorkbookPart.");
    const std::string unknown = S + "nosuchthing";
    EXPECT_EQ(thrown_text<kiv::part_container_error>([&] { workbook->create_child_part(unknown.c_str(), "rId9"); }),
              "Relationship type " + unknown + " does not exist.");
    EXPECT_EQ(thrown_text<kiv::part_container_error>([&] { doc.create_main_part("urn:nothing"); }),
              "Relationship type urn:nothing does not exist.");
    // Still the two original children: a refused request leaves nothing behind in the container.
    EXPECT_EQ(children(*workbook).size(), 2u);

    // A single type already present is answered, with nothing created.
    xml_part_t* styles = children(*workbook)[1];
    // The id passed with such a request is dropped: "rId7" doesn't become the original read id of
    // the existing styles part.
    EXPECT_EQ(workbook->create_child_part(rt::styles, "rId7"), styles);
    EXPECT_STREQ(styles->get_original_read_id(), "");
    EXPECT_EQ(children(*workbook).size(), 2u);

    // Multiple types add a part per request.
    xml_part_t* sheet1 = workbook->create_child_part(rt::worksheet, "rId1");
    xml_part_t* sheet2 = workbook->create_child_part(rt::worksheet, nullptr);
    EXPECT_NE(sheet1, sheet2);
    EXPECT_TRUE(sheet1->is_multiple());
    EXPECT_FALSE(styles->is_multiple());
    // The id given at creation is kept only as the original one. The part's own read id stays null
    // until generate_child_read_id runs on the parent.
    EXPECT_STREQ(sheet1->get_original_read_id(), "rId1");
    EXPECT_EQ(sheet1->get_read_id(), nullptr);
    EXPECT_EQ(sheet1->get_parent(), workbook);
    EXPECT_EQ(sheet1->get_parent_type(), 1);
    // A parent type of 0 stands for the top level, matching the null parent of the workbook part.
    EXPECT_EQ(workbook->get_parent_type(), 0);
}

TEST(PartTree, TopLevelPartsNeedNoRow) {
    part_container root;
    // A null parent puts the worksheet at the top level, though within a document it sits under
    // the workbook. The last argument is the flag that is_created reports.
    xml_part_t* sheet = root.create_part(nullptr, rt::worksheet, "rId2", false);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->get_type_id(), 44);
    EXPECT_FALSE(sheet->is_created());
    // Created under a part whose flag is clear, a child inherits it.
    xml_part_t* table = sheet->create_child_part(rt::worktable, nullptr);
    EXPECT_FALSE(table->is_created());
    // Outside a workbook there is no workbook part to ask for.
    EXPECT_EQ(thrown_text<kiv::general_error>([&] { table->get_workbook_part(); }),
              "Serious error: This part is not a child part of the workbook. Except for the workbook, all part "
              "should be sub part of the workbook, and the workbook must be the top-level parent component.");
    EXPECT_THROW(table->get_document(), kiv::general_error);
}

// Expected targets are folder, slash and base name, with ".xml" added for content types ending in
// "+xml". No serial number is included: a sheet gives "worksheets/sheet.xml".
TEST(PartTree, Targets) {
    kiv::xml_document_t doc;
    doc.create_blank_document();
    xml_part_t* workbook = doc.get_workbook_part();
    auto kids = children(*workbook);
    EXPECT_STREQ(kids[0]->get_target(), "./sharedStrings.xml");
    EXPECT_STREQ(kids[1]->get_target(), "./styles.xml");
    xml_part_t* sheet = workbook->create_child_part(rt::worksheet, nullptr);
    EXPECT_STREQ(sheet->get_target(), "worksheets/sheet.xml");
    xml_part_t* table = sheet->create_child_part(rt::worktable, nullptr);
    xml_part_t* vml = table->create_child_part((S + "vmlDrawing").c_str(), nullptr);
    EXPECT_STREQ(vml->get_target(), "../drawings/vmldrawing");  // not an "+xml" type
    xml_part_t* image = table->create_child_part(rt::image, nullptr);
    EXPECT_STREQ(image->get_target(), "../media/image");         // no content-type constant
    EXPECT_TRUE(image->get_content_type().empty());
}

TEST(PartTree, ReadIdsAndRemoval) {
    kiv::xml_document_t doc;
    doc.create_blank_document();
    xml_part_t* workbook = doc.get_workbook_part();
    xml_part_t* sheet = workbook->create_child_part(rt::worksheet, "rId5");
    // The result is the number of children that received an id, so a sheet without children gives
    // 0.
    EXPECT_EQ(sheet->generate_child_read_id(), 0u);

    EXPECT_EQ(workbook->generate_child_read_id(), 3u);
    auto kids = children(*workbook);
    // Ids follow the position in the container, counted from 1, so the sheet that came as rId5 is
    // now rId3.
    EXPECT_STREQ(kids[0]->get_read_id(), "rId1");
    EXPECT_STREQ(kids[1]->get_read_id(), "rId2");
    EXPECT_STREQ(kids[2]->get_read_id(), "rId3");
    EXPECT_STREQ(workbook->get_child_read_id("rId5"), "rId3");
    // The lookup goes from original id to new id. Here rId1 is the new id of the shared strings
    // but nobody's original one, so nothing is found.
    EXPECT_EQ(workbook->get_child_read_id("rId1"), nullptr);
    EXPECT_EQ(workbook->get_child_read_id(nullptr), nullptr);

    // By relationship type: every match goes, adjacent ones included.
    workbook->create_child_part(rt::worksheet, nullptr);
    workbook->create_child_part(rt::worksheet, nullptr);
    // Three worksheets stand in a row at this point, the first one and the two just added. The
    // list is read again afterwards because the old one still holds the address of a removed part.
    workbook->get_child_parts()->remove_part(std::string_view(rt::worksheet));
    kids = children(*workbook);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0]->get_type_id(), 8);
    EXPECT_EQ(kids[1]->get_type_id(), 12);

    // By sequence number and by part.
    xml_part_t* a = workbook->create_child_part(rt::worksheet, nullptr);
    xml_part_t* b = workbook->create_child_part(rt::worksheet, nullptr);
    a->set_sequence_number(4);
    b->set_sequence_number(4);
    // Both sheets carry number 4, yet only the first match goes: a is removed and b stays.
    workbook->erase_subpart(4u);
    EXPECT_EQ(children(*workbook), (std::vector<xml_part_t*>{kids[0], kids[1], b}));
    workbook->erase_subpart(kids[0]);
    workbook->erase_subpart(kids[0]);  // absent now: nothing
    EXPECT_EQ(children(*workbook), (std::vector<xml_part_t*>{kids[1], b}));
}

// A workbook with two sheets, each with a worktable holding one table part.
struct two_sheets_t {
    // Keeps the parts alive that the two pointer arrays refer to.
    kiv::xml_document_t doc;
    xml_part_t* tables[2] = {};
    xml_part_t* sheets[2] = {};
    two_sheets_t() {
        doc.create_blank_document();
        for (int i = 0; i < 2; ++i) {
            sheets[i] = &doc.get_workbook()->add_worksheet("", 9)->get_part();
            xml_part_t* grid = sheets[i]->create_child_part(kiv::relationship_type::worktable, nullptr);
            tables[i] = grid->create_child_part(kiv::relationship_type::table, nullptr);
        }
    }
};

// A serial is the zero-based place of a part among those of its own type, so the second table gets
// 1 no matter how many sheets and grids come before it.
TEST(PartTree, SerialsCountPartsOfOneTypeAcrossTheTree) {
    two_sheets_t book;
    EXPECT_EQ(book.tables[0]->get_child_sn(book.tables[0]), 0u);
    // The part asked needn't be an ancestor: the second table lies under the other sheet, and the
    // walk still finds it.
    EXPECT_EQ(book.sheets[0]->get_child_sn(book.tables[1]), 1u);
    EXPECT_EQ(book.doc.get_workbook_part()->get_child_sn(book.sheets[1]), 1u);
    // A single type has no serial; nor has a part outside the tree.
    xml_part_t* styles = children(*book.doc.get_workbook_part())[1];
    // An empty optional, which is distinct from serial 0 of a first part.
    EXPECT_FALSE(styles->get_child_sn(styles).has_value());
    kiv::xml_document_t other;
    other.create_blank_document();
    // A worksheet does get serials, so the empty answer below comes from its being in another
    // document's tree, not from its type.
    xml_part_t* stranger = other.get_workbook_part()->create_child_part(kiv::relationship_type::worksheet, nullptr);
    EXPECT_FALSE(book.sheets[0]->get_child_sn(stranger).has_value());
}

// The serial walk keeps its count to itself: saves of two documents on two
// threads number their parts as they would one at a time.
TEST(PartTree, SerialWalksOnSeveralThreadsDoNotInterfere) {
    two_sheets_t books[4];
    // Threads only count mismatches here; the expectation is checked once, after the joins.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (auto& book : books) {
        threads.emplace_back([&book, &wrong] {
            for (int i = 0; i < 2000; ++i) {
                // The two queries expect different values, 1 and 0, so a count carried over from
                // one walk to another would make a mismatch.
                if (book.sheets[0]->get_child_sn(book.tables[1]) != 1u) ++wrong;
                if (book.sheets[1]->get_child_sn(book.tables[0]) != 0u) ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(PartTree, WorkbookNumbersAreUniqueAndNeverReused) {
    int first = 0;
    {
        kiv::workbook_part_t a(nullptr);
        // The first number isn't assumed to be 1, since workbook parts made by earlier tests in
        // the same process have taken numbers too.
        first = a.get_sequence_number();
        EXPECT_GT(first, 0);
    }
    kiv::workbook_part_t b(nullptr);
    // The first part is already destroyed, and its number still isn't handed out again. This holds
    // only if no other workbook part is made in between.
    EXPECT_EQ(b.get_sequence_number(), first + 1);

    // Documents made on several threads at once still get distinct numbers.
    std::vector<int> numbers(400);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &numbers] {
            for (int i = 0; i < 100; ++i) {
                kiv::xml_document_t doc;
                doc.create_blank_document();
                numbers[t * 100 + i] = doc.get_workbook_part()->get_sequence_number();
            }
        });
    }
    for (auto& t : threads) t.join();
    // A set drops duplicates, so it reaches 400 entries only if all the numbers differ.
    EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()).size(), numbers.size());
}

}  // namespace
