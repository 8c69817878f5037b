/*
 * Checks how references to other workbooks are registered and then used to limit what is read from
 * them. ext_registry_t gives each combination of file, sheet and group a negative id and keeps the
 * referenced rectangles under it. xml_doc_access offers the same calls for a document and loads
 * the linked files. external_document_t asks the host's keys which parts are worth making, so the
 * keys must be registered before it is questioned.
 */
#include <gtest/gtest.h>

#include "document/document_fixture.h"
#include "dovan/core/components/src/table_definition.h"
#include "dovan/document/ext_registry.h"
#include "dovan/document/external_document.h"
#include "dovan/document/xml_doc_access.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"

namespace {

using document_test::book_t;
namespace rt = kiv::relationship_type;

using document_test::range;

// Ids are negative and count down from -1. Adding a known key again returns its old id instead of
// using up a new one.
TEST(ExtRegistry, KeysCountDownAndRestartAfterAReset) {
    kiv::ext_registry_t reg;
    EXPECT_EQ(reg.add_ext_key("a.xlsx", "Sheet1", ""), -1);
    EXPECT_EQ(reg.add_ext_key("a.xlsx", "Sheet1", ""), -1);
    EXPECT_EQ(reg.add_ext_key("a.xlsx", "Sheet2", ""), -2);
    EXPECT_TRUE(reg.contains_ext_key("a.xlsx", "Sheet2", ""));
    // Sheet names are compared with case here, so sheet2 is another key than Sheet2.
    EXPECT_FALSE(reg.contains_ext_key("a.xlsx", "sheet2", ""));
    reg.remove_all_ext_keys();
    EXPECT_FALSE(reg.contains_ext_key("a.xlsx", "Sheet1", ""));
    EXPECT_EQ(reg.add_ext_key("b.xlsx", "S", "g"), -1);
}

TEST(ExtRegistry, RectanglesOfAKey) {
    kiv::ext_registry_t reg;
    const int id = reg.add_ext_key("a.xlsx", "Sheet1", "");
    // Rows 2 to 5 and columns 1 to 3, ends included: the cell at row 5, column 3 is inside, and
    // row 6 is outside.
    reg.add_ext_ref(id, range(2, 1, 5, 3));
    EXPECT_TRUE(reg.contains_ext_ref("a.xlsx", "Sheet1", "", {0, 5, 3}));
    EXPECT_FALSE(reg.contains_ext_ref("a.xlsx", "Sheet1", "", {0, 6, 3}));
    // Touching is enough for a range: both rectangles contain row 5, column 3. Starting one row
    // lower, at 6, leaves nothing in common.
    EXPECT_TRUE(reg.contains_ext_range("a.xlsx", "Sheet1", "", range(5, 3, 9, 4)));  // a shared corner
    EXPECT_FALSE(reg.contains_ext_range("a.xlsx", "Sheet1", "", range(6, 3, 9, 4)));
    EXPECT_FALSE(reg.contains_ext_range("b.xlsx", "Sheet1", "", range(1, 1, 9, 9)));
    // An unknown id must be ignored without creating an entry, or the lookup below would find row
    // 20.
    reg.add_ext_ref(-7, range(20, 1, 20, 1));  // never handed out: nothing
    EXPECT_FALSE(reg.contains_ext_ref("a.xlsx", "Sheet1", "", {0, 20, 1}));
    // The same file and sheet with a group name make a separate key. contains_ext_group takes no
    // group name and asks only for the file and sheet.
    reg.add_ext_key("a.xlsx", "Sheet1", "grid");
    EXPECT_TRUE(reg.contains_ext_group("a.xlsx", "Sheet1"));
    EXPECT_FALSE(reg.contains_ext_group("a.xlsx", "Sheet2"));
    reg.remove_all_ext_keys();
    // Rectangles go together with their key; otherwise they would turn up again under an id that
    // is handed out anew.
    EXPECT_FALSE(reg.contains_ext_ref("a.xlsx", "Sheet1", "", {0, 5, 3}));
}

// A key without a file name survives a reset: the ids handed out next must
// not repeat its id.
TEST(ExtRegistry, KeptKeysKeepTheirIdsUnique) {
    kiv::ext_registry_t reg;
    EXPECT_EQ(reg.add_ext_key("", "Local", ""), -1);
    EXPECT_EQ(reg.add_ext_key("a.xlsx", "S", ""), -2);
    // Drops a.xlsx but keeps the key without a file name, which still owns -1.
    reg.remove_all_ext_keys();
    EXPECT_TRUE(reg.contains_ext_key("", "Local", ""));
    EXPECT_EQ(reg.add_ext_key("", "Local", ""), -1);
    const int next = reg.add_ext_key("b.xlsx", "S", "");
    // Starting over at -1 would give b.xlsx the id of the kept key. The exact value is left open;
    // it only has to be negative and different.
    EXPECT_NE(next, -1);
    EXPECT_LT(next, 0);
}

TEST(DocAccess, AnswersForItsDocument) {
    book_t book({"A", "B"});
    // The worktable hands out its access object as a general interface; the cast gives the test
    // the document calls as well.
    auto* access = static_cast<kiv::xml_doc_access*>(book.table(1)->get_doc_model_access());
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(&access->get_document(), &book.doc);
    EXPECT_EQ(access->get_ref_mode(), 3);
    EXPECT_EQ(access->get_group_name(book.table(0)->get_table_id()), "A");
    // An id that belongs to no worktable gives an empty name, not an error.
    EXPECT_EQ(access->get_group_name(987654), "");
    EXPECT_EQ(book.doc.get_worksheet_name(987654), "");

    EXPECT_TRUE(access->get_table_ref_range({}, "T", kiv::mta::tabledef_item_enum::all, "", "").empty());
    auto* part = book.table(0)->get_part().create_child_part(rt::table, nullptr);
    // The name T can now be found, but the definition has read no content. The lookup must still
    // give an empty range, just as for the unknown name before.
    book.wb->get_name_manager().add_object("T", static_cast<kiv::table_definition_t*>(part->get_component()));
    EXPECT_TRUE(access->get_table_ref_range({}, "T", kiv::mta::tabledef_item_enum::all, "", "").empty());

    const int id = access->add_ext_key("other.xlsx", "Data", "");
    access->add_ext_ref(id, range(1, 1, 3, 3));
    EXPECT_TRUE(access->contains_ext_key("other.xlsx", "Data", ""));
    EXPECT_TRUE(access->contains_ext_group("other.xlsx", "Data"));
    EXPECT_TRUE(access->contains_ext_range("other.xlsx", "Data", "", range(3, 3, 4, 4)));
    EXPECT_TRUE(access->contains_ext_ref("other.xlsx", "Data", "", {0, 2, 2}));
    // init forgets the registered keys. The load below therefore has nothing to open, and the next
    // key starts at -1 again.
    access->init();
    EXPECT_FALSE(access->contains_ext_key("other.xlsx", "Data", ""));
    EXPECT_TRUE(access->load_all_ext_ref());  // no keys: nothing opened
    EXPECT_TRUE(access->get_ext_documents().empty());

    // A formula's prefixed reference registers its key through the table.
    int out = 0;
    // A file name in the reference makes this a lookup for another workbook: the table gets a
    // negative key id back instead of the id of a local worktable.
    EXPECT_TRUE(book.table(0)->get_table_id(out, "", "Data", "other.xlsx"));
    EXPECT_EQ(out, -1);
    EXPECT_TRUE(static_cast<kiv::xml_doc_access*>(book.table(0)->get_doc_model_access())
                    ->contains_ext_group("other.xlsx", "Data"));
}

// The failure to open a linked file reaches the caller as an exception, and the entry for that
// file stays in the list afterwards.
TEST(DocAccess, LoadingAMissingWorkbookFails) {
    book_t book({"A"});
    auto* access = static_cast<kiv::xml_doc_access*>(book.table(0)->get_doc_model_access());
    access->add_ext_key("/nonexistent/missing.xlsx", "S", "");
    EXPECT_THROW(access->load_all_ext_ref(), kiv::archive_error);
    ASSERT_EQ(access->get_ext_documents().size(), 1u);
    EXPECT_EQ(access->get_ext_documents()[0]->name(), "/nonexistent/missing.xlsx");
}

TEST(ExternalDocument, MakesOnlyTheWorkbookPart) {
    book_t host({"A"});
    auto& access = *static_cast<kiv::xml_doc_access*>(host.table(0)->get_doc_model_access());
    // The key decides everything below: only the sheet Wanted, without a group, is referenced in
    // ext.xlsx.
    access.add_ext_key("ext.xlsx", "Wanted", "");
    kiv::external_document_t ext(access, "ext.xlsx");
    EXPECT_EQ(ext.name(), "ext.xlsx");
    const std::string props = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
    // Document properties are of no use to a reference, so this part is declined with null.
    EXPECT_EQ(ext.create_main_part(props.c_str()), nullptr);
    kiv::xml_part_t* workbook = ext.create_main_part(kiv::part_container::m_main_part_rels_type);
    ASSERT_NE(workbook, nullptr);
    // This flag marks the part as coming from a linked file and switches the workbook to its
    // restricted reading.
    EXPECT_FALSE(workbook->is_created());
    EXPECT_TRUE(workbook->load_sub_parts());
    // A second request returns the existing part, and the root container keeps a single entry.
    EXPECT_EQ(ext.create_main_part(kiv::part_container::m_main_part_rels_type), workbook);
    EXPECT_EQ(ext.get_root_container().size(), 1u);
    kiv::workbook_t* wb = ext.get_workbook();
    EXPECT_EQ(wb->get_external_document(), &ext);
    EXPECT_EQ(wb->get_ext_doc_name(), "ext.xlsx");
    EXPECT_TRUE(ext.contains_sheet("Wanted"));
    EXPECT_FALSE(ext.contains_sheet(nullptr));
    // A null group matches the key registered with an empty group name, while the group g has no
    // key.
    EXPECT_TRUE(ext.contains_grid("Wanted", nullptr));
    EXPECT_FALSE(ext.contains_grid("Wanted", "g"));

    // The workbook part takes the shared strings and the referenced sheets only.
    auto& sheets = wb->get_sheets();
    // Entries filled in by hand, as reading the sheet list would leave them. They must exist
    // before the worksheet parts are requested, because a part finds its sheet name through the
    // relationship id.
    sheets.push_back({1, 1, 0, "rId1", "Wanted", nullptr});
    sheets.push_back({2, 1, 0, "rId2", "Other", nullptr});
    EXPECT_NE(workbook->create_child_part(kiv::relationship_type::shared_strings, "rId3"), nullptr);
    EXPECT_EQ(workbook->create_child_part(kiv::relationship_type::styles, "rId4"), nullptr);
    // rId2 leads to the sheet Other, which the host doesn't reference, so no part is made for it.
    EXPECT_EQ(workbook->create_child_part(kiv::relationship_type::worksheet, "rId2"), nullptr);
    kiv::xml_part_t* sheet = workbook->create_child_part(kiv::relationship_type::worksheet, "rId1");
    ASSERT_NE(sheet, nullptr);
    // Creating the part also links its component into the sheet entry, so later lookups through
    // the list reach it.
    EXPECT_EQ(sheets[0].worksheet, sheet->get_component());
    // Its sheet part takes only worktables the host references.
    EXPECT_EQ(sheet->create_child_part(kiv::relationship_type::drawing, "rId1"), nullptr);
    EXPECT_EQ(sheet->create_child_part(kiv::relationship_type::worktable, "rId2"), nullptr);
    EXPECT_EQ(ext.get_workbook_part(), workbook);
}

}  // namespace
