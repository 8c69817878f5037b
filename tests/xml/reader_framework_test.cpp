// The reader base: boolean texts, node levels, dispatch answers and how a
// conversion failure ends a load.
#include <gtest/gtest.h>

#include <array>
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
    struct probe : kiv::shared_xml_assignment {
        status_t assign_node__(const xml_node_t*) override { return status_t::skipped; }
    };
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

// Every reader takes its nodes through the base's one entry: a reader that
// only reads converts strictly, and the entry leaves out what it cannot use
// (an attribute, or an element's text), reads the node again, and tells the
// part's count when the root element closes. A value too long to quote is
// cut in the message; an index past int's range is named as written.
TEST(ReaderFramework, TheOneEntryLeavesOutAttributesAndTexts) {
    struct reader_t : kiv::shared_xml_assignment {
        std::vector<int> numbers = std::vector<int>(4, -1);  // n and m of the two a elements
        int text = -1;
        status_t assign_node__(const xml_node_t* n) override {
            const std::string name = n->name;
            if (name == "a") {
                const auto v = kiv::read_attrs(n, std::array<const char*, 3>{"i", "n", "m"});
                const int i = kiv::attr_number<int>(v[0]);
                if (v[1]) numbers[size_t(2 * i)] = kiv::attr_number<int>(v[1]);
                if (v[2]) numbers[size_t(2 * i + 1)] = kiv::attr_number<int>(v[2]);
            }
            if (name == "t" && n->value) text = kiv::attr_number<int>(kiv::text_of(n));
            return status_t::done;
        }
    } reader;
    const std::string long_value(40000, 'x');
    kiv::add_msg("");
    xml_test::feed_to("<root><a i=\"0\" n=\"abc\" m=\"2\"/><t>xyz</t><a i=\"1\" n=\"5\" m=\"" + long_value +
                          "\"/></root>",
                      reader);
    EXPECT_EQ(reader.numbers, (std::vector<int>{-1, 2, 5, -1}));
    EXPECT_EQ(reader.text, -1);
    EXPECT_EQ(kiv::runtime_message::get().text(),
              "A part, element a: the n \"abc\" is no number; it is left out. It is the first of 3 values of the part "
              "that cannot be read and are left out.");
    // A long value, cut.
    kiv::add_msg("");
    reader_t again;
    xml_test::feed_to("<root><a i=\"0\" m=\"" + long_value + "\"/></root>", again);
    EXPECT_EQ(kiv::runtime_message::get().text(),
              "A part, element a: the m \"" + std::string(64, 'x') + "\u2026 (40000 bytes)\" is no number; it is left out.");

    // A record read when its element ends converts the element's own
    // attribute: that attribute goes, named by its own element.
    struct closing_t : kiv::shared_xml_assignment {
        int n = -1;
        status_t assign_node__(const xml_node_t* node) override {
            if (std::string(node->name) == "b" && node->parent && node->closed) {
                const auto v = kiv::read_attrs(node->parent, std::array<const char*, 1>{"n"});
                if (v[0]) n = kiv::attr_number<int>(v[0]);
            }
            return status_t::done;
        }
    } closing;
    kiv::add_msg("");
    xml_test::feed_to("<root><a n=\"x1\" keep=\"1\"><b/></a></root>", closing);
    EXPECT_EQ(kiv::runtime_message::get().text(), "A part, element a: the n \"x1\" is no number; it is left out.");
    EXPECT_EQ(closing.n, -1);

    // A value made from a copy of the text lies in no element: the reading
    // fails, as any other error does, and does not read the node again.
    struct copying_t : kiv::shared_xml_assignment {
        int reads = 0;
        status_t assign_node__(const xml_node_t* node) override {
            ++reads;
            const std::string copy = node->attributes ? node->attributes->value : "";
            if (!copy.empty()) (void)kiv::attr_number<int>(kiv::xml_value(copy.c_str()));
            return status_t::done;
        }
    } copying;
    EXPECT_NE(thrown_text([&] { xml_test::feed_to("<root n=\"abc\"/>", copying); })
                  .find("failed to convert string to number: abc"),
              std::string::npos);
    EXPECT_EQ(copying.reads, 1);

    kiv::mta::style_sheet sheet;
    kiv::assign_for_workbook_style_t styles(sheet);
    kiv::add_msg("");
    xml_test::feed_to("<styleSheet><fonts><font><b/></font></fonts><cellXfs><xf fontId=\"4294967295\"/></cellXfs>"
                      "</styleSheet>",
                      styles, "xl/styles.xml");
    EXPECT_EQ(kiv::runtime_message::get().text(),
              "The styles part, element xf: the fontId \"4294967295\" names no font of the part; font 0 is used "
              "instead.");
    ASSERT_EQ(sheet.cellXfs.size(), 1u);
    EXPECT_EQ(sheet.cellXfs[0].fontId, 0);
}

}  // namespace
