// The element readers that several parts share: colours, icon sets, run
// properties and anchors.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dovan/xml/xl_xml/assignment/element_records.h"
#include "dovan/xml/xl_xml/assignment/shared_xml_assignment.h"
#include "mta/table/style/records/font.h"
#include "part_test_util.h"

namespace {

using kiv::status_t;
using kiv::xml_node_t;
using xml_test::thrown_text;

// A reader that hands every node to one function; fed through `on`, it
// reads strictly (conversion errors reach the caller).
struct probe : kiv::shared_xml_assignment {
    // Set this before the probe is fed, because calling an empty std::function throws
    // std::bad_function_call. The lambdas put here call reader methods of the same probe and
    // capture it by reference, so the probe has to live until the feed is over.
    std::function<status_t(const xml_node_t*)> on;
    status_t assign_node__(const xml_node_t* n) override { return on(n); }
};

// The run font read from the children of <rPr>.
kiv::mta::font_t run_font(const std::string& children) {
    probe p;
    kiv::mta::font_t font;
    p.on = [&](const xml_node_t* n) {
        // Only direct children of rPr reach the reader; the r and rPr elements themselves are
        // skipped. The parent pointer is tested first because the outermost node has no parent
        // whose name could be read.
        if (n->parent && std::string(n->parent->name) == "rPr") return p.assignment_richtext_rPr(n, font);
        return status_t::skipped;
    };
    xml_test::feed("<r><rPr>" + children + "</rPr></r>", p.on);
    return font;
}

// The element is fed as the whole document, so it is its own root and no wrapper has to be
// filtered out. Nodes of another type than 0 are skipped, which keeps the reader to one kind of
// node.
kiv::color_t color_of(const std::string& element) {
    probe p;
    kiv::color_t color;
    color.indexed = 99;  // reset by the reader
    p.on = [&](const xml_node_t* n) { return n->type == 0 ? p.assign_element_color(n, color) : status_t::skipped; };
    xml_test::feed(element, p.on);
    return color;
}

TEST(ElementReaders, Colours) {
    // The tint -0.25 is a power of two and so exact in binary, which lets the test compare doubles
    // with EXPECT_EQ. The element has no indexed attribute, so the 0 expected below can come only
    // from the reader clearing the 99 that color_of put there.
    const kiv::color_t themed = color_of("<color theme=\"1\" tint=\"-0.25\"/>");
    EXPECT_EQ(themed.theme, 1);
    EXPECT_EQ(themed.tint, -0.25);
    EXPECT_EQ(themed.rgb, 0u);
    EXPECT_FALSE(themed.auto_);
    EXPECT_EQ(themed.indexed, 0);

    // Theme wins over rgb, whatever their order.
    for (const char* both : {"<fgColor rgb=\"FF00FF00\" theme=\"4\"/>", "<fgColor theme=\"4\" rgb=\"FF00FF00\"/>"}) {
        const kiv::color_t c = color_of(both);
        EXPECT_EQ(c.theme, 4) << both;
        EXPECT_EQ(c.rgb, 0u) << both;
    }
    // Without a theme the other three attributes are kept side by side. The hex digits are read in
    // either case, all eight of them: "ff1F4E79" gives 0xFF1F4E79.
    const kiv::color_t plain = color_of("<tabColor rgb=\"ff1F4E79\" auto=\"1\" indexed=\"64\"/>");
    EXPECT_EQ(plain.rgb, 0xFF1F4E79u);
    EXPECT_TRUE(plain.auto_);
    EXPECT_EQ(plain.indexed, 64);
    // A negative index is refused by the number conversion, not stored. The search is for a part
    // of the message, so text around it may change without failing here.
    EXPECT_NE(thrown_text([] { color_of("<color indexed=\"-1\"/>"); }).find("failed to convert string to number: -1"),
              std::string::npos);
}

TEST(ElementReaders, RunProperties) {
    // The children stand in no particular order, and each sets just its own field. An element that
    // is present can still switch a flag off: b with val 0 gives false, while i without a val
    // gives true.
    const kiv::mta::font_t a = run_font("<i/><u val=\"double\"/><b val=\"0\"/><sz val=\"11\"/><rFont val=\"Arial\"/>"
                                        "<family val=\"2\"/><charset val=\"238\"/><vertAlign val=\"subscript\"/>"
                                        "<scheme val=\"minor\"/><color theme=\"3\"/>");
    EXPECT_TRUE(a.i);
    EXPECT_EQ(a.underline, 3);
    EXPECT_FALSE(a.b);
    EXPECT_EQ(a.sz, 11.0);
    EXPECT_EQ(a.name, "Arial");
    EXPECT_EQ(a.family, 2);
    EXPECT_EQ(a.charset, 238);
    EXPECT_EQ(a.vertAlign, 1);
    EXPECT_EQ(a.scheme, 1);
    EXPECT_EQ(a.color.theme, 3);

    // This run covers the short forms: b and shadow without a val mean true, and u without a val
    // gives underline 1. Flags take both "true" and "0" as text.
    const kiv::mta::font_t b = run_font("<b/><u/><strike val=\"true\"/><outline val=\"0\"/><shadow/>");
    EXPECT_TRUE(b.b);
    EXPECT_EQ(b.underline, 1);
    EXPECT_TRUE(b.strike);
    EXPECT_FALSE(b.outline);
    EXPECT_TRUE(b.shadow);

    // Without their val, these say nothing: the font keeps its defaults.
    for (const char* missing : {"<sz/>", "<charset/>", "<family/>", "<vertAlign/>"}) {
        kiv::mta::font_t font;
        // The font is assigned inside the lambda, so after an exception it would still hold its
        // defaults and pass the checks below. Comparing with the text for "nothing thrown" is what
        // tells a quiet reader from a failing one.
        EXPECT_EQ(thrown_text([&] { font = run_font(missing); }), "<nothing thrown>") << missing;
        EXPECT_EQ(font.sz, kiv::mta::font_t{}.sz);
        EXPECT_EQ(font.family, kiv::mta::font_t{}.family);
        EXPECT_EQ(font.vertAlign, kiv::mta::font_t{}.vertAlign);
    }
    // The quotation mark after the 7 belongs to the message. The number is converted without
    // trouble and fails only at the range check of the enumeration.
    EXPECT_NE(thrown_text([] { run_font("<family val=\"7\"/>"); }).find("Enumeration subscript out of bounds: 7\""),
              std::string::npos);
    // Names are matched with their case: "double" was read above, "Double" is refused.
    EXPECT_NE(thrown_text([] { run_font("<u val=\"Double\"/>"); })
                  .find("invalid enumeration string value: \"Double\""),
              std::string::npos);
}

TEST(ElementReaders, IconSetsAndAnchors) {
    probe p;
    kiv::icon_set icons;
    // The same probe serves both halves of this test; its function is replaced below before the
    // anchor is fed.
    p.on = [&](const xml_node_t* n) { return p.assign_element_iconSet(n, icons); };
    xml_test::feed("<iconSet iconSet=\"4Arrows\" showValue=\"0\" reverse=\"1\"/>", p.on);
    EXPECT_EQ(icons.iconSet, kiv::mta::icon_set_type_enum::___4Arrows);
    EXPECT_FALSE(icons.showValue);
    EXPECT_TRUE(icons.reverse);
    // The element has no percent attribute, so true is the value the field keeps when nothing is
    // said about it.
    EXPECT_TRUE(icons.percent);

    kiv::mta::Anchor anchor;
    int unreadable = 0;
    p.on = [&](const xml_node_t* n) {
        // The reader returns false for a node it could not use, and each false adds one to the
        // count. The expected 0 after the first feed shows that the unknown element "other" is
        // passed over without counting as unreadable.
        unreadable += !p.assign_element_anchor(n, anchor, "the anchor is left out");
        return status_t::done;
    };
    // The children of from carry the xdr prefix and those of to carry none, so both spellings have
    // to be read. The same four names occur under both parents, and the eight different fields
    // checked below show that the parent decides where a number goes.
    xml_test::feed_to(
        "<anchor moveWithCells=\"1\" order=\"3\" xmlns:xdr=\"urn:xdr\"><from><xdr:col>2</xdr:col>"
        "<xdr:colOff>9525</xdr:colOff><xdr:row>5</xdr:row><xdr:rowOff>0</xdr:rowOff></from>"
        "<to><col>4</col><colOff>12700</colOff><row>9</row><rowOff>25400</rowOff></to><other/></anchor>",
        p);
    EXPECT_EQ(anchor.from_col, 2);
    EXPECT_EQ(anchor.from_col_off, 9525);
    EXPECT_EQ(anchor.from_row, 5);
    EXPECT_EQ(anchor.from_row_off, 0);
    EXPECT_EQ(anchor.to_col, 4);
    EXPECT_EQ(anchor.to_col_off, 12700);
    EXPECT_EQ(anchor.to_row, 9);
    EXPECT_EQ(anchor.to_row_off, 25400);
    EXPECT_TRUE(anchor.moveWithCells);
    // The attribute is absent from the anchor element, so the flag stays false while moveWithCells
    // is set.
    EXPECT_FALSE(anchor.sizeWithCells);
    EXPECT_EQ(anchor.order, 3);
    EXPECT_EQ(unreadable, 0);

    // A cell or offset whose text is no number (or none) places nothing:
    // the caller hears it, with the message, and the anchor keeps the rest.
    const std::pair<const char*, const char*> bad[] = {
        {"<col>abc</col>", "A part, element col: the text \"abc\" is no number; the anchor is left out."},
        {"<col/>", "A part, element col: the text \"\" is missing; the anchor is left out."},
        {"<rowOff>1.5</rowOff>", "A part, element rowOff: the text \"1.5\" is no whole number; the anchor is left out."},
    };
    for (const auto& [text, message] : bad) {
        // Every case gets a new probe, an emptied last message, a default anchor and a zero count.
        // Otherwise a message or a row left by the case before could satisfy the checks.
        probe q;
        kiv::add_msg("");
        anchor = {};
        unreadable = 0;
        q.on = [&](const xml_node_t* n) {
            unreadable += !q.assign_element_anchor(n, anchor, "the anchor is left out");
            return status_t::done;
        };
        // The good row comes before the bad element, so from_row 3 shows that a failure leaves the
        // values already read in place.
        xml_test::feed_to(std::string("<anchor><from><row>3</row>") + text + "</from></anchor>", q);
        EXPECT_EQ(unreadable, 1) << text;
        EXPECT_EQ(anchor.from_row, 3) << text;
        // The message is compared whole. Its ending is the text handed to assign_element_anchor as
        // the third argument, so a change to either one has to be made in both places.
        EXPECT_EQ(xml_test::last_message(), message);
    }
}

}  // namespace
