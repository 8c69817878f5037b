// The reader base: boolean texts, node levels, dispatch answers and how a
// conversion failure ends a load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/include/errors.h"
#include "dovan/xml/xl_xml/assignment/assign_for_workbook_style.h"
#include "dovan/xml/xl_xml/assignment/shared_xml_assignment.h"
#include "part_test_util.h"

namespace {

using kiv::status_t;
using kiv::xml_node_t;
using xml_test::thrown_text;

TEST(ReaderFramework, BooleanTexts) {
    struct c {
        const char* text;
        bool trim;
        bool expected;
    };
    const c cases[] = {
        {"TRUE", false, true},  {"True", false, true},  {"tRuE", false, true}, {"1", false, true},
        {" true", false, false}, {"yes", false, false}, {"on", false, false}, {"-1", false, false},
        {"0", false, false},    {"", false, false},     {"truex", false, false}, {nullptr, false, false},
        {" true\t\r\n", true, true}, {"\v1\f", true, true}, {" yes ", true, false},
    };
    for (const c& x : cases)
        EXPECT_EQ(kiv::string_to_boolean(x.text, x.trim), x.expected) << (x.text ? x.text : "null") << x.trim;
}

TEST(ReaderFramework, LevelsCountFromTheRootElement) {
    struct probe : kiv::shared_xml_assignment {};
    const probe p;
    std::vector<std::string> seen;
    xml_test::feed("<root><a><b><c/></b></a></root>", [&](const xml_node_t* n) {
        if (n->closed && std::string(n->name) == "c") {
            EXPECT_EQ(p.node_level(n), 4);
            EXPECT_STREQ(p.parent_level(n, 1)->name, "root");
            EXPECT_STREQ(p.parent_level(n, 2)->name, "a");
            EXPECT_STREQ(p.parent_level(n, 4)->name, "c");
            EXPECT_EQ(p.parent_level(n, 5), nullptr);
            EXPECT_EQ(p.parent_level(n, 0), nullptr);
        }
        if (n->type == 0) {
            EXPECT_EQ(p.node_level(n), 1);
            EXPECT_EQ(p.parent_level(n, 2), nullptr);
        }
        return status_t::skipped;
    });
}

// Runs the styles reader over a part and records each node's answer.
std::vector<std::string> answers(const std::string& xml, kiv::mta::style_sheet& sheet) {
    kiv::assign_for_workbook_style_t reader(sheet);
    std::vector<std::string> out;
    xml_test::feed(xml, [&](const xml_node_t* n) {
        const status_t s = reader.assign_node(n);
        out.push_back(std::string(n->name) + (n->closed ? "/" : "") + "=" + std::to_string(int(s)));
        return s;
    });
    return out;
}

TEST(ReaderFramework, UnknownElementsUnderTheRootAreSkippedWithEverythingBelow) {
    kiv::mta::style_sheet sheet;
    const auto seen = answers(
        "<styleSheet><other><fonts><font><b/></font></fonts></other><fonts count=\"9\"><font><i/></font></fonts>"
        "</styleSheet>",
        sheet);
    const std::vector<std::string> expected{"styleSheet=2", "other=2",  "fonts=2",  "font=2",   "b/=2", "font/=2",
                                            "fonts/=2",     "other/=2", "fonts=1",  "font=1",   "i/=1", "font/=1",
                                            "fonts/=1",     "styleSheet/=1"};
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(sheet.fonts.size(), 1u);  // the "count" attribute is not read
    EXPECT_TRUE(sheet.fonts[0].i);
    EXPECT_FALSE(sheet.fonts[0].b);
}

// A number that cannot be used is left out of its element, with a message
// naming the part, the element, the attribute and the value; the element's
// other attributes and the part load.
TEST(ReaderFramework, ABadNumberIsLeftOutWithAMessage) {
    kiv::mta::style_sheet sheet;
    kiv::assign_for_workbook_style_t reader(sheet);
    kiv::add_msg("");
    EXPECT_EQ(thrown_text([&] {
                  xml_test::feed_to("<styleSheet><fonts><font><sz val=\"11pt\"/><b/></font></fonts><cellXfs><xf "
                                    "fontId=\"1e999\" applyFont=\"1\"/></cellXfs></styleSheet>",
                                    reader, "xl/styles.xml");
              }),
              "<nothing thrown>");
    EXPECT_EQ(kiv::runtime_message::get().text(),
              "The styles part, element sz: the val \"11pt\" is no number; it is left out. It is the first of 2 values of the "
              "part that cannot be read and are left out.");
    ASSERT_EQ(sheet.fonts.size(), 1u);
    EXPECT_EQ(sheet.fonts[0].sz, kiv::mta::font_t{}.sz);
    EXPECT_TRUE(sheet.fonts[0].b);
    ASSERT_EQ(sheet.cellXfs.size(), 1u);
    EXPECT_EQ(sheet.cellXfs[0].fontId, 0);
    EXPECT_TRUE(sheet.cellXfs[0].apply & kiv::mta::apply_font);
}

}  // namespace
