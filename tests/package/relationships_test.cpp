#include <gtest/gtest.h>

#include <string>

#include "common/source/xml/sxml_parser.h"
#include "dovan/document/document.h"
#include "dovan/parts/subpart_container.h"
#include "package/test_util.h"

namespace {

using kiv::part_container;
using kiv::xml::sxml::parsing_error;
using kiv::xml::sxml::sxml_parser;
using package_test::parse_text;

constexpr int load_flags = 0x301;

// Reads a relationship file into the container with the loader's parser.
void read_rels(part_container& container, const std::string& text) {
    sxml_parser parser(load_flags);
    parse_text(parser, text, [&](const kiv::xml::sxml::xml_node_t* node) {
        return container.assign_node_for_relationships(node);
    });
}

const std::string head =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
const std::string tail = "</Relationships>";

TEST(Relationships, ItemsInFileOrderWithTheirFlags) {
    part_container container;
    read_rels(container,
              head +
                  R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
                  "\n  "
                  R"(<Relationship Target="https://example.com/a?b=1&amp;c=2" TargetMode="External" Type="urn:link" Id="rId1"/>)"
                  R"(<Relationship Id="rId2" Type="urn:x" Target="t.xml" TargetMode="Internal"/>)" +
                  tail);
    const auto& items = container.rels_items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0].internal);
    EXPECT_EQ(items[0].id, "rId3");
    EXPECT_EQ(items[0].target, "xl/workbook.xml");
    EXPECT_FALSE(items[1].internal);
    EXPECT_EQ(items[1].id, "rId1");
    EXPECT_EQ(items[1].type, "urn:link");
    EXPECT_EQ(items[1].target, "https://example.com/a?b=1&c=2");
    EXPECT_TRUE(items[2].internal);
    EXPECT_TRUE(container.has_main_part());

    container.empty_relationships();
    EXPECT_TRUE(container.rels_items().empty());
    EXPECT_FALSE(container.has_main_part());
}

// The path of an external link's workbook names a file outside the package
// whatever its TargetMode says; other types follow their TargetMode.
TEST(Relationships, ExternalWorkbookPathsAreExternal) {
    part_container container;
    read_rels(container,
              head +
                  R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLinkPath" Target="book2.xlsx"/>)"
                  R"(<Relationship Id="rId2" Type="http://schemas.microsoft.com/office/2006/relationships/xlExternalLinkPath/xlPathMissing" Target="Book3"/>)"
                  R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLinkPath" Target="b.xlsx" TargetMode="External"/>)"
                  R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="x.xml"/>)" +
                  tail);
    const auto& items = container.rels_items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_FALSE(items[0].internal);
    EXPECT_FALSE(items[1].internal);
    EXPECT_FALSE(items[2].internal);
    EXPECT_TRUE(items[3].internal);
    EXPECT_EQ(items[0].target, "book2.xlsx");
}

// A relationship without Target, an external one without Id or Type, and one
// listed again under an Id read before concern one part only: each is left
// out and the container says what it lacked. Another element fails.
TEST(Relationships, IncompleteOnesAreLeftOutAndForeignElementsFail) {
    struct Case { std::string element; std::string skipped; };
    const Case incomplete[] = {
        {R"(<Relationship Id="rId1" Type="urn:x"/>)", "without Target (Id rId1, Type urn:x)"},
        {R"(<Relationship Id="rId1" Type="urn:x" Target=""/>)", "without Target (Id rId1, Type urn:x)"},
        {R"(<Relationship Type="urn:x" Target="a.xml" TargetMode="External"/>)", "without Id (Type urn:x, Target a.xml)"},
        {R"(<Relationship Id="rId1" Target="x.com" TargetMode="External"/>)", "without Type (Id rId1, Target x.com)"},
    };
    const std::string good = R"(<Relationship Id="rId2" Type="urn:y" Target="b.xml"/>)";
    for (const auto& c : incomplete) {
        part_container container;
        ASSERT_NO_THROW(read_rels(container, head + c.element + good + c.element + tail)) << c.element;
        ASSERT_EQ(container.rels_items().size(), 1u) << c.element;
        EXPECT_EQ(container.rels_items()[0].id, "rId2");
        EXPECT_EQ(container.skipped_relationships(), c.skipped);
        container.empty_relationships();
        EXPECT_TRUE(container.skipped_relationships().empty());
    }
    // An internal one without Id or Type still leads to a part: it is kept,
    // and the loader decides whether it can be read.
    {
        part_container container;
        read_rels(container, head + R"(<Relationship Id="rId1" Target="a.xml"/>)" +
                                 R"(<Relationship id="rId3" Type="urn:x" Target="b.xml"/>)" + tail);
        ASSERT_EQ(container.rels_items().size(), 2u);
        EXPECT_EQ(container.rels_items()[0].type, "");
        EXPECT_EQ(container.rels_items()[1].id, "");
        EXPECT_TRUE(container.skipped_relationships().empty());
    }
    // One listed again under an Id read before is the same relationship.
    {
        part_container container;
        read_rels(container, head + R"(<Relationship Id="rId1" Type="urn:x" Target="a.xml"/>)" +
                                 R"(<Relationship Id="rId1" Type="urn:x" Target="a.xml"/>)" + tail);
        EXPECT_EQ(container.rels_items().size(), 1u);
        EXPECT_EQ(container.skipped_relationships(), "listed before (Id rId1, Type urn:x, Target a.xml)");
    }
    part_container container;
    const std::string text = head + R"(<Other Id="rId1" Type="urn:x" Target="a.xml"/>)" + tail;
    const std::string message = package_test::thrown_text<parsing_error>([&] { read_rels(container, text); });
    EXPECT_NE(message.find("An error occurred while assigning node: "), std::string::npos) << message;
    EXPECT_TRUE(container.rels_items().empty());
}

// An element written with an end tag is offered at its start tag and again
// when it closes; it is one relationship.
TEST(Relationships, ElementWithEndTagIsRecordedOnce) {
    part_container container;
    read_rels(container, head +
                             R"(<Relationship Id="rId1" Type="urn:a" Target="a.xml"><!-- note --></Relationship>)"
                             R"(<Relationship Id="rId2" Type="urn:b" Target="b.xml">  </Relationship>)"
                             R"(<Relationship Id="rId3" Type="urn:c" Target="c.xml"/>)" +
                             tail);
    const auto& items = container.rels_items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, "rId1");
    EXPECT_EQ(items[1].id, "rId2");
    EXPECT_EQ(items[2].id, "rId3");
}

TEST(Relationships, DocumentForwardsToItsRootContainer) {
    kiv::xml_document_t doc;
    sxml_parser parser(load_flags);
    parse_text(parser,
               head + R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)" +
                   tail,
               [&](const kiv::xml::sxml::xml_node_t* node) { return doc.assign_node_for_relationships(node); });
    EXPECT_TRUE(doc.get_root_container().has_main_part());
    EXPECT_EQ(doc.get_root_container().size(), 0u);  // items only; no part is made
}

}  // namespace
