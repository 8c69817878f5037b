/*
 * Checks how content_types_t answers for a package's content types from three separate sources:
 * the parsed [Content_Types].xml tree, a fixed table of known types, and entries saved by hand.
 * read_types parses a text and moves the node memory and the root into the object, which get_type
 * then searches, first among the Override parts and then among the Default extensions. The table
 * answers without a tree, and saved entries are seen by walking the object from begin to end.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "dovan/xml/xl_xml/content_type/content_types.h"
#include "package/test_util.h"

namespace {

using kiv::xml::content_types_t;
using kiv::xml::sxml::status_t;

const char* const sheet_main = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
const char* const styles_type = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

// Parses the text as the loader does (every node kept) and hands the parse to types.
void read_types(content_types_t& types, const std::string& text) {
    kiv::xml::sxml::sxml_parser parser(0x301);
    // The callback returns skipped whatever node it is given, as no reader takes values during
    // this parse; get_type works on the finished tree instead.
    auto* root = package_test::parse_text(parser, text, [](const kiv::xml::sxml::xml_node_t*) {
        return status_t::skipped;
    });
    // The parser is a local and ends with this function, while root points to one of its nodes.
    // The node memory therefore has to move into types, or the stored root would be left dangling.
    types.take_nodes_mem(parser.shift_nodes_out());
    types.set_root(root);
}

// The repeated entries carry text/x-later, so a lookup that let the last entry win would show it
// for styles.xml and for jpeg.
const std::string package_types =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Default Extension="PNG" ContentType="image/png"/>)"
    R"(<Default ContentType="image/jpeg" Extension="jpeg"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml" PartName="/xl/styles.xml"/>)"
    R"(<Override PartName="xl/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>)"
    R"(<Override PartName="/docProps/noext" ContentType="text/x-odd"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="text/x-later"/>)"
    R"(<Default Extension="jpeg" ContentType="text/x-later"/>)"
    R"(</Types>)";

TEST(ContentTypes, OverrideThenDefaultByNameWithoutLetterCase) {
    content_types_t types;
    EXPECT_EQ(types.get_type("xl/workbook.xml"), nullptr);  // nothing read yet
    read_types(types, package_types);
    ASSERT_NE(types.get_root(), nullptr);

    struct Case { const char* name; const char* type; };
    const Case cases[] = {
        {"xl/workbook.xml", sheet_main},
        {"xl/styles.xml", styles_type},              // attribute order does not matter; the first one counts
        {"xl/other.xml", "application/xml"},         // the Default
        {"xl/theme/theme1.xml", "application/xml"},  // the Override lacks its "/": only the Default matches
        {"xl/_rels/workbook.xml.rels", "application/vnd.openxmlformats-package.relationships+xml"},
        {"xl/media/image1.png", "image/png"},        // Default "PNG": extensions ignore letter case
        {"XL/Workbook.XML", sheet_main},             // so do part names, where nothing matches exactly
        {"xl/media/image2.jpeg", "image/jpeg"},      // the first Default of the extension
        {"docProps/noext", "text/x-odd"},
        {"docProps/other", nullptr},                 // no extension, no Override
        {"/xl/workbook.xml", "application/xml"},     // names carry no leading "/"
        {nullptr, nullptr},
    };
    // A null type asks for a null pointer, which EXPECT_STREQ against a text could not express.
    // For xl/_rels/workbook.xml.rels the extension is what follows the last dot, rels, so the xml
    // Default does not match.
    for (const auto& c : cases) {
        const char* got = types.get_type(c.name);
        if (c.type)
            EXPECT_STREQ(got, c.type) << c.name;
        else
            EXPECT_EQ(got, nullptr) << (c.name ? c.name : "(null)");
    }
    // get_type searches the tree itself, so once the nodes are released it answers null again, as
    // it did before the read.
    types.release_nodes();
    EXPECT_EQ(types.get_root(), nullptr);
    EXPECT_EQ(types.get_type("xl/workbook.xml"), nullptr);
}

TEST(ContentTypes, KnownTypesTable) {
    // The object has read nothing, so the answers come from the built-in table alone. In the rows
    // below mode 0 goes with xml, rels and vml, and mode 2 with the others.
    const content_types_t types;
    struct Case { const char* type; int mode; const char* extension; };
    const Case cases[] = {
        {"image/png", 2, "png"},
        {"image/jpeg", 2, "jpg"},
        {sheet_main, 0, "xml"},
        {"application/xml", 0, "xml"},
        {"application/vnd.openxmlformats-package.relationships+xml", 0, "rels"},
        {"application/vnd.openxmlformats-officedocument.vmlDrawing", 0, "vml"},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings", 2, "bin"},
        {"application/octet-stream", 2, "bin"},
        {"application/binary", 2, ""},
        {"application/vnd.ms-office.vbaProject", 2, "bin"},
        {"application/vnd.ms-excel.sheet.macroEnabled.main+xml", 0, "xml"},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml", 0, "xml"},
        {"application/vnd.ms-excel.template.macroEnabled.main+xml", 0, "xml"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(types.get_open_mode(c.type), c.mode) << c.type;
        EXPECT_EQ(types.get_extension(c.type), c.extension) << c.type;
        // The argument is copied so that its buffer has an address of its own. A view into that
        // buffer would dangle once the caller's string ended, so the result has to point
        // elsewhere.
        const std::string copy = c.type;
        const std::string_view own = types.get_content_type(copy);
        EXPECT_EQ(own, c.type);
        EXPECT_NE(own.data(), copy.data());  // the table's own text
    }
    // An unknown type gives an empty view here, whereas get_extension and get_open_mode throw a
    // general_error that names it.
    EXPECT_TRUE(types.get_content_type("text/plain").empty());
    // The worktable type is the library's own and is not in the table.
    EXPECT_TRUE(
        types.get_content_type("application/vnd.openxmlformats-officedocument.spreadsheetml.worktable+xml").empty());
    EXPECT_EQ(package_test::thrown_text<kiv::general_error>([&] { types.get_extension("text/plain"); }),
              "Content type: text/plain error.");
    // The table is matched with letter case: image/png gives mode 2 above, but IMAGE/PNG is
    // unknown.
    EXPECT_EQ(package_test::thrown_text<kiv::general_error>([&] { types.get_open_mode("IMAGE/PNG"); }),
              "Content type: IMAGE/PNG error.");
}

TEST(ContentTypes, SavedEntriesKeepTheirFirstTypeInKeyOrder) {
    content_types_t types;
    types.save("png", "image/png");
    types.save("jpeg", "image/jpeg");
    // The second png is dropped, not stored over the first.
    types.save("png", "image/other");
    types.save("xl/workbook.xml", sheet_main);
    std::vector<std::pair<std::string, std::string>> saved;
    // The walk gives the keys sorted, jpeg before png, although png was saved first. The types are
    // copied into strings so that the pairs compare by text.
    for (const auto& [key, type] : types) saved.emplace_back(key, std::string(type));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"jpeg", "image/jpeg"}, {"png", "image/png"}, {"xl/workbook.xml", sheet_main}};
    EXPECT_EQ(saved, expected);
    types.clear();
    EXPECT_EQ(types.begin(), types.end());
}

}  // namespace
