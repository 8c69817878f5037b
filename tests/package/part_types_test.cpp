/*
 * Pins down the fixed facts about part types, each known by a numeric id: the relationship URI
 * that leads to it, the parents it may have, its name, its class and its constants. The checks are
 * tables of cases run through part_container's lookups and through make_part, without loading a
 * document. Id 0 serves both as the answer for an unknown URI and as the parent of top-level
 * parts. Adding or renumbering a type means keeping all these lookups in step.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/parts/internal/src/image_part.h"
#include "dovan/parts/internal/src/part_factory.h"
#include "dovan/parts/internal/src/plain_parts.h"
#include "dovan/parts/internal/src/typed_parts.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/parts/part_types.h"
#include "dovan/parts/subpart_container.h"

namespace {

using kiv::part_container;

// Neither prefix ends in a slash, so each case supplies the slash with its path.
const std::string ooxml = "http://schemas.openxmlformats.org";
const std::string E = "http://schemas.microsoft.com";

TEST(PartTypes, WhichPartMatchesWholeUriExactly) {
    struct Case { std::string uri; int id; };
    const Case cases[] = {
        {ooxml + "/officeDocument/2006/relationships/officeDocument", 1},
        {ooxml + "/officeDocument/2006/relationships/sharedStrings", 8},
        {ooxml + "/officeDocument/2006/relationships/styles", 12},
        {ooxml + "/package/2006/relationships/metadata/thumbnail", 15},
        {ooxml + "/officeDocument/2006/relationships/worktable", 45},
        {E + "/office/2011/relationships/webextensiontaskpanes", 77},
        {ooxml + "/officeDocument/2006/relationships/officeDocument/", 0},   // trailing slash
        {ooxml + "/officeDocument/2006/relationships/OfficeDocument", 0},    // letter case
        {"http://SCHEMAS.openxmlformats.org/officeDocument/2006/relationships/styles", 0},
        {ooxml + "/officeDocument/2006/relationships/calcchain", 0},
        {"", 0},
    };
    // Zero is the answer for no match. The URI is printed on failure because the ids alone
    // wouldn't tell which case broke.
    for (const auto& c : cases) EXPECT_EQ(part_container::which_part(c.uri), c.id) << c.uri;
    // Read as a C string: the text ends at its first NUL.
    std::string with_nul = ooxml + "/officeDocument/2006/relationships/styles";
    // The NUL is appended as a single character, since appending it within a C string literal
    // would stop before it. The string's size therefore counts the NUL and the text after it,
    // which the lookup ignores.
    with_nul += '\0';
    with_nul += "junk";
    EXPECT_EQ(part_container::which_part(with_nul), 12);
}

TEST(PartTypes, RelationshipRowsAndMultipleFlags) {
    // One type may have several parents: 14 fits under 19 and 45 but not under 44. Multiplicity
    // belongs to the pair, and a pair that doesn't belong is never multiple. Ids out of range,
    // such as 78 and -1, give false for both.
    struct Case { int child; int parent; bool belongs; bool multiple; };
    const Case cases[] = {
        {45, 44, true, true},  {45, 1, false, false}, {1, 0, true, false},   {44, 1, true, true},
        {12, 1, true, false},  {8, 1, true, false},   {50, 44, true, false}, {50, 45, true, false},
        {14, 19, true, true},  {14, 45, true, true},  {14, 44, false, false}, {20, 1, false, false},
        {20, 19, true, true},  {69, 1, true, false},  {69, 0, false, false}, {70, 0, true, false},
        {73, 72, true, true},  {0, 0, false, false},  {78, 1, false, false}, {-1, 0, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(part_container::belong_to(c.child, c.parent), c.belongs) << c.child << "," << c.parent;
        EXPECT_EQ(part_container::is_multiple(c.child, c.parent), c.multiple) << c.child << "," << c.parent;
    }
}

// An id without a type gives an empty name instead of an error, for negative values as well.
TEST(PartTypes, PartNames) {
    EXPECT_EQ(part_container::get_part_name(45), "WorktablePart");
    EXPECT_EQ(part_container::get_part_name(1), "WorkbookPart");
    EXPECT_EQ(part_container::get_part_name(77), "WebExTaskpanesPart");
    EXPECT_TRUE(part_container::get_part_name(0).empty());
    EXPECT_TRUE(part_container::get_part_name(78).empty());
    EXPECT_TRUE(part_container::get_part_name(-5).empty());
}

// Every class is made for its own type id: its relationship-type constant maps
// back to that id, and the classes the package layer relies on are the right ones.
TEST(PartTypes, FactoryMakesTheClassOfEachTypeId) {
    // Runs through the last id inclusive, so a type that is counted but has no class in the
    // factory fails here.
    for (int id = 1; id <= kiv::part_type_count; ++id) {
        auto part = kiv::make_part(id, nullptr);
        // Ends the test on a null result, because the lines below dereference the part.
        ASSERT_TRUE(part) << id;
        // A round trip: the part made for an id gives a URI, and looking that up must lead back to
        // the same id. Two classes swapped in the factory would both fail.
        EXPECT_EQ(part_container::which_part(part->relationship_type_constant()), id) << id;
        EXPECT_EQ(part->get_type_id(), -1) << id;  // set only by create_part
        // Type 19 gives an empty string, not null, so the comparison has text on both sides.
        const char* ns = part->namespace_constant();
        EXPECT_STREQ(ns, id == 19 ? "" : "http://schemas.openxmlformats.org/spreadsheetml/2006/main") << id;
    }
    // The type is held by reference because std::type_info can't be copied.
    struct Case { int id; const std::type_info& type; };
    const Case cases[] = {
        {1, typeid(kiv::workbook_part_t)},          {2, typeid(kiv::custom_xml_part_t)},
        {8, typeid(kiv::shared_string_table_part_t)}, {12, typeid(kiv::workbook_styles_part_t)},
        {14, typeid(kiv::image_part_t)},            {15, typeid(kiv::thumbnail_part_t)},
        {18, typeid(kiv::spreadsheet_printer_settings_part_t)},
        {19, typeid(kiv::drawings_part_t)},         {20, typeid(kiv::chart_part_t)},
        {33, typeid(kiv::vml_drawing_part)},        {44, typeid(kiv::worksheet_part_t)},
        {45, typeid(kiv::worktable_part_t)},        {46, typeid(kiv::worktable_comments_part)},
        {47, typeid(kiv::pivot_table_part_t)},      {51, typeid(kiv::table_definition_part_t)},
        {54, typeid(kiv::custom_property_part_t)},  {69, typeid(kiv::core_file_properties_part_t)},
        {77, typeid(kiv::web_ex_taskpanes_part_t)},
    };
    for (const auto& c : cases) {
        auto part = kiv::make_part(c.id, nullptr);
        // Applied to a reference to a polymorphic object, typeid gives the class actually made,
        // not xml_part_t.
        const kiv::xml_part_t& ref = *part;
        EXPECT_EQ(typeid(ref), c.type) << c.id;
    }
    // The ids just outside the range 1 to 77 are refused with an exception, unlike the name
    // lookup, which answers them with an empty string.
    EXPECT_THROW(kiv::make_part(0, nullptr), kiv::part_container_error);
    EXPECT_THROW(kiv::make_part(78, nullptr), kiv::part_container_error);
}

TEST(PartTypes, ClassConstants) {
    // A null field means that the class supplies no such constant. Types 2 and 14 have no content
    // type, and the extension is null for many types, including the workbook.
    struct Case { int id; const char* content_type; const char* path; const char* base; const char* ext; };
    const Case cases[] = {
        {1, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml", "xl", "workbook", nullptr},
        {2, nullptr, "../customXML", "item", nullptr},
        {7, "application/xml", ".", "xmlMaps", nullptr},
        {14, nullptr, "../media", "image", ".bin"},
        {18, "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings", "../printerSettings",
         "printerSettings", ".bin"},
        {33, "application/vnd.openxmlformats-officedocument.vmlDrawing", "../drawings", "vmldrawing", ".vml"},
        {45, "application/vnd.openxmlformats-officedocument.spreadsheetml.worktable+xml", "../table", "table",
         nullptr},
        {46, "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml", "..", "comments", nullptr},
        {66, "application/binary", "customData", "customData", nullptr},
        {72, "application/vnd.openxmlformats-package.digital-signature-origin", "_xmlsignatures", "origin", ".sigs"},
    };
    for (const auto& c : cases) {
        auto part = kiv::make_part(c.id, nullptr);
        // EXPECT_STREQ accepts null and treats it as equal only to null, so an empty string in
        // place of a missing constant would fail.
        EXPECT_STREQ(part->content_type_constant(), c.content_type) << c.id;
        // Folder constants carry no trailing slash: "xl" and "workbook" are the pieces of the
        // workbook's target "xl/workbook.xml".
        EXPECT_STREQ(part->target_path_constant(), c.path) << c.id;
        EXPECT_STREQ(part->target_constant(), c.base) << c.id;
        // The extension is a constant of its own and needn't show in the target: type 14 has
        // ".bin" here, while an image part's target is just "../media/image".
        EXPECT_STREQ(part->target_file_extension_constant(), c.ext) << c.id;
    }
}

}  // namespace
