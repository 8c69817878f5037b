// The styles part: reading into a style sheet, writing it back, and the checks
// made when the part ends.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/xml/xml_writer.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/workbook_style.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/xml/xl_xml/assignment/assign_for_workbook_style.h"
#include "dovan/xml/xl_xml/output/workbook_styles_part_xml.h"
#include "dovan/xml/xl_xml/output/xml_output_helpers.h"
#include "mta/table/style/manager/style_manager.h"
#include "mta/table/style/records/style_sheet.h"
#include "part_test_util.h"

namespace {

using xml_test::thrown_text;

// Declares the default namespace only. A body fed through read_styles must therefore declare each
// prefix it uses itself, as the alternate-content block does; the extension-list test feeds a root
// of its own because it needs a prefix on the root.
constexpr const char* head =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";

// Reads a styles part through its component, as the package loader hands it over.
std::unique_ptr<kiv::mta::style_sheet> read_styles(const std::string& body) {
    // The part lives only for this call, while the sheet outlives it: deliver gives up ownership,
    // so the returned pointer is the caller's alone.
    kiv::workbook_styles_part_t part(nullptr);
    xml_test::feed_to(std::string(head) + body + "</styleSheet>", part, "xl/styles.xml");
    return part.get_workbook_styles()->deliver();
}

using xml_test::write_styles;

// The written text between the root's start tag and its end tag.
std::string written_body(const kiv::mta::style_sheet& sheet) {
    // Cuts the text at the root's two tags, so that the result can go straight back into
    // read_styles, which puts a root around it again. The round-trip tests depend on this.
    const std::string out = write_styles(sheet);
    // The search for the closing bracket starts at the root tag, since the XML declaration before
    // it has one too. Without a root tag the inner find gives npos, and a find starting there
    // gives npos as well.
    const size_t start = out.find('>', out.find("<styleSheet"));
    const size_t end = out.rfind("</styleSheet>");
    // Without both tags the whole text is returned, so a failing check shows what was written.
    // Otherwise only the inside is kept: with a 12-character start tag followed by "ab", start is
    // 11 and end is 14, which gives substr(12, 2).
    return start == std::string::npos || end == std::string::npos ? out : out.substr(start + 1, end - start - 1);
}

// Runs f and answers the load's error text.
// The last message the load of `body` leaves, which must not fail.
std::string load_message(const std::string& body) {
    // The message store is shared and outlives a load, so it is emptied first. An empty answer
    // then means that this load left no message, and not that an earlier one was read by mistake.
    kiv::add_msg("");
    // The sheet is dropped here; only the message matters. Unusable values must not throw, and
    // body is added to the failure text because many checks share this helper.
    EXPECT_EQ(thrown_text([&] { read_styles(body); }), "<nothing thrown>") << body;
    return kiv::runtime_message::get().text();
}

// deliver is null before a part has been read, gives the sheet once after the read, and is null
// again from then on. A caller that needs the sheet twice has to keep the pointer it got.
TEST(StylesPart, ComponentDeliversItsSheetOnce) {
    kiv::workbook_styles_part_t part(nullptr);
    EXPECT_EQ(part.get_workbook_styles()->deliver(), nullptr);
    // feed_to returns with the root closed, so the sheet is complete when deliver is called on the
    // next line. No part name is passed here, unlike in read_styles.
    xml_test::feed_to(std::string(head) + "<fonts><font><sz val=\"9\"/></font></fonts></styleSheet>", part);
    auto sheet = part.get_workbook_styles()->deliver();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->fonts.size(), 1u);
    EXPECT_EQ(sheet->fonts[0].sz, 9.0);
    // The first call moved the sheet out, so nothing is left to hand over and no second copy is
    // made.
    EXPECT_EQ(part.get_workbook_styles()->deliver(), nullptr);
}

// An on/off element counts as on when it has no val, and "0" and "false" turn it off. The capital
// "TRUE" of the second font is accepted as on, so the reading of these words does not depend on
// lower case.
TEST(StylesPart, FontsHonourVal) {
    const auto sheet = read_styles(
        "<fonts><font><b val=\"0\"/><i val=\"false\"/><strike/><condense val=\"0\"/><u/><sz val=\"10.5\"/>"
        "<name val=\"Times &amp; Co\"/><family val=\"1\"/><scheme val=\"major\"/><color rgb=\"FF112233\" theme=\"1\"/>"
        "</font><font><b/><i val=\"1\"/><extend val=\"TRUE\"/><vertAlign val=\"superscript\"/></font></fonts>");
    ASSERT_EQ(sheet->fonts.size(), 2u);
    const kiv::mta::font_t& a = sheet->fonts[0];
    EXPECT_FALSE(a.b);
    EXPECT_FALSE(a.i);
    EXPECT_TRUE(a.strike);
    EXPECT_FALSE(a.condense);
    // A u element without val means a single underline, stored as 1, and not "no underline".
    EXPECT_EQ(a.underline, 1);
    EXPECT_EQ(a.sz, 10.5);
    EXPECT_EQ(a.name, "Times & Co");
    EXPECT_EQ(a.family, 1);
    EXPECT_EQ(a.scheme, 2);
    // The colour gives both rgb and theme, and only one kind is kept: theme wins over rgb, whose
    // field stays 0. The fixed-forms test below shows the next step, where indexed wins over
    // theme.
    EXPECT_EQ(a.color.theme, 1);
    EXPECT_EQ(a.color.rgb, 0u);
    const kiv::mta::font_t& b = sheet->fonts[1];
    EXPECT_TRUE(b.b);
    EXPECT_TRUE(b.i);
    EXPECT_TRUE(b.extend);
    EXPECT_EQ(b.vertAlign, 2);

    // A size without val says nothing; a value that cannot be used is left out.
    EXPECT_EQ(load_message("<fonts><font><sz/></font></fonts>"), "");
    // The message is searched for a fragment, as the load puts the name of the part in front of
    // it. The load itself goes on: a family of 6 costs the font that one setting.
    EXPECT_NE(load_message("<fonts><font><family val=\"6\"/></font></fonts>")
                  .find("element family: the val \"6\" lies outside the range the attribute allows; it is left out."),
              std::string::npos);
}

// A markup-compatibility block among the records is read once: through the
// first Choice whose Requires names only namespaces the library reads, else
// through its Fallback; the records after it keep their places.
TEST(StylesPart, AnAlternateContentBlockIsReadOnce) {
    // The block declares its own prefixes because the root has only the default namespace. It is
    // used twice below, once with a Choice that can be taken and once without.
    const std::string mc = "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                           "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" "
                           "xmlns:x16r2=\"http://schemas.microsoft.com/office/spreadsheetml/2015/02/main\">";
    // In fonts the x16r2 Choice is passed over and the x14ac one is taken, which gives size 3
    // between 1 and 5. In cellXfs the only Choice asks for x16r2, so the Fallback with numFmtId 3
    // is read.
    const auto sheet = read_styles(
        "<fonts><font><sz val=\"1\"/></font>" + mc +
        "<mc:Choice Requires=\"x16r2\"><font><sz val=\"2\"/></font></mc:Choice>"
        "<mc:Choice Requires=\"x14ac\"><font><sz val=\"3\"/></font></mc:Choice>"
        "<mc:Fallback><font><sz val=\"4\"/></font></mc:Fallback></mc:AlternateContent>"
        "<font><sz val=\"5\"/></font></fonts>"
        "<cellXfs><xf numFmtId=\"1\"/>" + mc +
        "<mc:Choice Requires=\"x16r2\"><xf numFmtId=\"2\"/></mc:Choice>"
        "<mc:Fallback><xf numFmtId=\"3\"><alignment horizontal=\"center\"/></xf></mc:Fallback>"
        "</mc:AlternateContent><xf numFmtId=\"4\"/></cellXfs>");
    // Whole lists are compared, so a branch read twice, a branch read in addition or a record in
    // the wrong place shows up. Places matter because other records refer to fonts and formats by
    // index.
    std::vector<double> sizes;
    for (const kiv::mta::font_t& font : sheet->fonts) sizes.push_back(font.sz);
    EXPECT_EQ(sizes, (std::vector<double>{1, 3, 5}));
    std::vector<int> formats;
    for (const kiv::mta::xf_t& xf : sheet->cellXfs) formats.push_back(xf.numFmtId);
    EXPECT_EQ(formats, (std::vector<int>{1, 3, 4}));
    ASSERT_EQ(sheet->cellXfs.size(), 3u);
    // The alignment inside the Fallback belongs to the format read there. The format after the
    // block has none and must show 0, so nothing is carried over from one record to the next.
    EXPECT_EQ(sheet->cellXfs[1].alignment.horizontal, 2);
    EXPECT_EQ(sheet->cellXfs[2].alignment.horizontal, 0);
}

TEST(StylesPart, FillsAndBorders) {
    // The fills list says count 1 but has three entries, and the borders give start and end where
    // the model has left and right.
    const auto sheet = read_styles(
        "<fills count=\"1\"><fill><patternFill patternType=\"darkGrid\"><fgColor indexed=\"64\"/>"
        "<bgColor rgb=\"FF00FF00\"/></patternFill></fill>"
        "<fill><gradientFill type=\"path\" left=\"0.2\" right=\"0.8\" top=\"0.25\" bottom=\"0.75\">"
        "<stop position=\"0\"><color theme=\"0\"/></stop><stop position=\"1\"><color rgb=\"FF4472C4\"/></stop>"
        "</gradientFill></fill><fill/></fills>"
        "<borders><border diagonalUp=\"1\" outline=\"true\"><start style=\"thin\"><color rgb=\"FFFF0000\"/></start>"
        "<end style=\"double\"/><top/><bottom style=\"mediumDashDot\"><color auto=\"1\"/></bottom>"
        "<diagonal style=\"hair\"/><vertical style=\"thick\"/></border><border/></borders>");
    // The size comes from the elements read; the count attribute is not relied on.
    ASSERT_EQ(sheet->fills.size(), 3u);
    const kiv::mta::fill_t& pattern = sheet->fills[0];
    // Names of patterns, line styles and gradient types are held as numbers: darkGrid is 8 here,
    // path is 1 and thin is 1. The writer turns them back into names, so the numbers must match on
    // both sides.
    EXPECT_EQ(pattern.patternType, 8);
    EXPECT_EQ(pattern.fgColor.indexed, 64);
    EXPECT_EQ(pattern.bgColor.rgb, 0xFF00FF00u);
    const kiv::mta::gradien_fill& g = sheet->fills[1].gradient;
    EXPECT_EQ(g.type, 1);
    EXPECT_EQ(g.left, 0.2);
    EXPECT_EQ(g.bottom, 0.75);
    ASSERT_EQ(g.stops.size(), 2u);
    EXPECT_EQ(g.stops[1].position, 1.0);
    EXPECT_EQ(g.stops[1].color.rgb, 0xFF4472C4u);
    EXPECT_TRUE(sheet->fills[2].empty());  // an empty element is an empty fill, not a copy

    ASSERT_EQ(sheet->borders.size(), 2u);
    const kiv::mta::border_t& b = sheet->borders[0];
    EXPECT_TRUE(b.has(kiv::mta::border_t::diagonal_up));
    EXPECT_FALSE(b.has(kiv::mta::border_t::diagonal_down));
    EXPECT_TRUE(b.has(kiv::mta::border_t::outline));
    // The start element is read into left and the end element into right, so the model has one
    // pair of sides. The writer puts out left and right whichever names were read.
    EXPECT_EQ(b.left.style, 1);
    EXPECT_EQ(b.left.color.rgb, 0xFFFF0000u);
    EXPECT_EQ(b.right.style, 12);
    EXPECT_EQ(b.bottom.style, 9);
    EXPECT_TRUE(b.bottom.color.auto_);
    EXPECT_EQ(b.diagonal.style, 6);
    EXPECT_EQ(b.vertical.style, 13);
    // The mask clears the low three bits, and the rest must be 0 although several lines were
    // given. A bit set here would make a border of a cell unequal to the same border built in
    // code.
    EXPECT_EQ(b.flags & ~uint16_t(7), 0);  // no line-set bits
    // Equality with a default-made border shows that an empty element adds nothing and that
    // nothing of the border before it is left behind.
    EXPECT_TRUE(sheet->borders[1] == kiv::mta::border_t{});

    EXPECT_NE(load_message("<fills><fill><patternFill patternType=\"dots\"/></fill></fills>")
                  .find("element patternFill: the patternType \"dots\" is none of the names the attribute takes; it is "
                        "left out."),
              std::string::npos);
}

// Tints, font sizes and gradient numbers were written with six decimals
// (tint 0.3999755851924192 came back 0.399976): each is written as the
// shortest text that reads back as the same double.
TEST(StylesPart, DoublesComeBackExactly) {
    // The values cover long fractions, a negative number, a small one that may need an exponent,
    // and round ones. Each goes into every place of the part below, so a size or a gradient
    // position gets a negative number too and must take it.
    for (const double v : {0.3999755851924192, -0.249977111117893, 11.570733173076924, 2.5e-7, 10.5, 11.0}) {
        SCOPED_TRACE(v);
        // The input text comes from double_text as well. If that text lost a digit, the number
        // read would differ from v and the comparison below would fail.
        const std::string x = "\"" + kiv::double_text(v) + "\"";
        const std::string part =
            "<fonts><font><sz val=" + x + "/><color theme=\"1\" tint=" + x + "/></font></fonts>"
            "<fills><fill><patternFill patternType=\"solid\"><fgColor theme=\"4\" tint=" + x +
            "/><bgColor theme=\"5\" tint=" + x + "/></patternFill></fill>"
            "<fill><gradientFill degree=" + x + "><stop position=" + x + "><color theme=\"1\" tint=" + x +
            "/></stop></gradientFill></fill></fills>"
            "<borders><border><left style=\"thin\"><color theme=\"2\" tint=" + x + "/></left></border></borders>";
        // Two reads with one write between them: a loss in the reader or in the writer changes the
        // end result. written_body leaves the root off, and read_styles adds it again.
        const auto again = read_styles(written_body(*read_styles(part)));
        const kiv::mta::style_sheet& s = *again;
        ASSERT_EQ(s.fills.size(), 2u);
        const kiv::mta::gradien_fill& g = s.fills[1].gradient;
        ASSERT_EQ(g.stops.size(), 1u);
        // The lists are reached through at where their size has not been checked, so a lost record
        // throws and fails the test and does not read past the end.
        const double read[] = {s.fonts.at(0).sz,      s.fonts.at(0).color.tint, s.fills[0].fgColor.tint,
                               s.fills[0].bgColor.tint, g.degree,               g.stops[0].position,
                               g.stops[0].color.tint, s.borders.at(0).left.color.tint};
        // EXPECT_EQ compares doubles exactly, without a tolerance. That is needed here, as
        // 0.399976 would pass for 0.3999755851924192 under a loose comparison.
        for (const double r : read) EXPECT_EQ(r, v);
    }

    // Round numbers keep their short texts.
    const std::string body = written_body(*read_styles(
        "<fonts><font><sz val=\"11\"/><color theme=\"1\" tint=\"0.3999755851924192\"/></font></fonts>"
        "<fills><fill><gradientFill degree=\"90\"><stop position=\"0.5\"/></gradientFill></fill></fills>"));
    // Whole numbers stay without a decimal point, so 90 is not written as 90.0. The type "linear"
    // is written out although the input leaves it away, and a stop without a colour gets no color
    // element.
    for (const char* text : {"<font><sz val=\"11\"/><color theme=\"1\" tint=\"0.3999755851924192\"/>",
                             "<gradientFill degree=\"90\" type=\"linear\"><stop position=\"0.5\"/>"})
        EXPECT_NE(body.find(text), std::string::npos) << text << "\n" << body;
}

TEST(StylesPart, CellFormatsAndNamedStyles) {
    // Each of the three lists has one record, so index 0 is valid throughout and the checks made
    // at the end of the part change no index here.
    const auto sheet = read_styles(
        "<fonts><font/></fonts><fills><fill/></fills><borders><border/></borders>"
        "<cellStyleXfs><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
        "<xf applyFont=\"0\" applyProtection=\"false\"><protection locked=\"0\"/></xf></cellStyleXfs>"
        "<cellXfs><xf numFmtId=\"14\" xfId=\"1\" applyNumberFormat=\"1\" quotePrefix=\"1\" unknown=\"x\">"
        "<alignment horizontal=\"centerContinuous\" vertical=\"top\" wrapText=\"true\" textRotation=\"255\" "
        "indent=\"2\" readingOrder=\"1\" relativeIndent=\"-1\" shrinkToFit=\"1\" justifyLastLine=\"1\"/>"
        "<protection hidden=\"1\"/></xf></cellXfs>"
        "<cellStyles><cellStyle name=\"Mine\" xfId=\"1\"/><cellStyle name=\"Mine\" xfId=\"0\" builtinId=\"3\" "
        "customBuiltin=\"1\" iLevel=\"2\" hidden=\"1\"/><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
        "</cellStyles>");
    ASSERT_EQ(sheet->cellStyleXfs.size(), 2u);
    // A style format starts with every apply flag set, and attributes can only clear them. Giving
    // none, as here, therefore means all.
    EXPECT_EQ(sheet->cellStyleXfs[0].apply, kiv::mta::apply_all);
    // 0x22 is 0x20 plus 0x02, the two bits for font and protection that the attributes "0" and
    // "false" clear. The other flags stay set.
    EXPECT_EQ(sheet->cellStyleXfs[1].apply, kiv::mta::apply_all & ~uint64_t(0x22));
    EXPECT_FALSE(sheet->cellStyleXfs[1].protection.locked);
    ASSERT_EQ(sheet->cellXfs.size(), 1u);
    const kiv::mta::xf_t& xf = sheet->cellXfs[0];
    // A cell format starts from the other side, with no flag set. Only applyNumberFormat is given,
    // so only that flag is set: the alignment and protection elements below it do not set theirs
    // by being present.
    EXPECT_EQ(xf.apply, kiv::mta::apply_number_format);
    EXPECT_EQ(xf.numFmtId, 14);
    EXPECT_EQ(xf.xfId, 1);
    EXPECT_TRUE(xf.has(kiv::mta::xf_t::quote_prefix));
    EXPECT_EQ(xf.alignment.horizontal, 6);
    EXPECT_EQ(xf.alignment.vertical, 2);
    EXPECT_TRUE(xf.alignment.wrapText && xf.alignment.shrinkToFit && xf.alignment.justifyLastLine);
    EXPECT_EQ(xf.alignment.textRotation, 255);
    EXPECT_EQ(xf.alignment.relativeIndent, -1);
    EXPECT_TRUE(xf.protection.hidden);
    // Only hidden is given, and locked is still true, as that is its default. Code that makes a
    // protection record must not start with locked off.
    EXPECT_TRUE(xf.protection.locked);
    // Three cellStyle elements make two entries, because styles are kept by name and "Mine" occurs
    // twice.
    ASSERT_EQ(sheet->cellStyles.size(), 2u);
    // The later element replaces the earlier one as a whole: xfId is 0 from the second "Mine", not
    // 1 from the first.
    const kiv::mta::cell_style& mine = sheet->cellStyles.at("Mine");
    EXPECT_EQ(mine.xfId, 0);
    EXPECT_EQ(mine.builtinId, 3);
    EXPECT_TRUE(mine.customBuiltin && mine.hidden);
    EXPECT_EQ(mine.iLevel, 2);

    // Written back: style formats name their clear apply flags, cell formats their set ones.
    EXPECT_EQ(xml_test::compare_xml(
                  "<b><cellStyleXfs count=\"2\"><xf borderId=\"0\" fillId=\"0\" fontId=\"0\" numFmtId=\"0\"/>"
                  "<xf borderId=\"0\" fillId=\"0\" fontId=\"0\" numFmtId=\"0\" applyFont=\"0\" applyProtection=\"0\">"
                  "<protection locked=\"0\"/></xf></cellStyleXfs>"
                  "<cellXfs count=\"1\"><xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"1\" "
                  "applyNumberFormat=\"1\" quotePrefix=\"1\"><alignment horizontal=\"centerContinuous\" indent=\"2\" "
                  "justifyLastLine=\"1\" readingOrder=\"1\" relativeIndent=\"-1\" shrinkToFit=\"1\" "
                  "textRotation=\"255\" vertical=\"top\" wrapText=\"1\"/><protection hidden=\"1\"/></xf></cellXfs>"
                  "<cellStyles count=\"2\"><cellStyle name=\"Mine\" xfId=\"0\" builtinId=\"3\" customBuiltin=\"1\" "
                  "hidden=\"1\" iLevel=\"2\"/><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></b>",
                  "<b>" + [&] {
                      // The text is cut from cellStyleXfs on, which leaves out the fonts, fills
                      // and borders written before it. What follows must be just the three lists
                      // expected above.
                      std::string body = written_body(*sheet);
                      return body.substr(body.find("<cellStyleXfs"));
                  }() + "</b>"),
              "");

    // "middle" is a likely mistake for a vertical alignment, but it is not one of the names. No
    // nearest match is tried: the attribute is dropped with a message and the load goes on.
    EXPECT_NE(load_message("<cellXfs><xf><alignment vertical=\"middle\"/></xf></cellXfs>")
                  .find("element alignment: the vertical \"middle\" is none of the names the attribute takes; it is "
                        "left out."),
              std::string::npos);
    // Text that is no number gets a wording of its own, apart from the one for a number out of
    // range.
    EXPECT_NE(load_message("<cellXfs><xf fontId=\"one\"/></cellXfs>")
                  .find("element xf: the fontId \"one\" is no number; it is left out."),
              std::string::npos);
}

TEST(StylesPart, EmptyListsAndTheFixedForms) {
    kiv::mta::style_sheet empty;
    // Four lists are written even when they are empty: fonts, fills, borders and cellXfs. Lists
    // such as cellStyleXfs, dxfs and numFmts are left out when there is nothing in them.
    EXPECT_EQ(written_body(empty), "<fonts count=\"0\"/><fills count=\"0\"/><borders count=\"0\"/><cellXfs count=\"0\"/>");
    const std::string all = write_styles(empty);
    // rfind with position 0 can match at the very start only, so a result of 0 means the text
    // begins with this root tag. The order of the attributes is fixed by this check.
    EXPECT_EQ(all.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><styleSheet "
                        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                        "xmlns:x16r2=\"http://schemas.microsoft.com/office/spreadsheetml/2015/02/main\" "
                        "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" "
                        "mc:Ignorable=\"x14ac x16r2\" "
                        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">",
                        0),
              0u)
        << all;

    // The second font gives its colour both as indexed and as theme. Together with the fonts test
    // this sets the order: indexed before theme, and theme before rgb.
    const auto sheet = read_styles(
        "<fonts><font><sz val=\"11\"/><color rgb=\"FF102030\"/><name val=\"Calibri\"/><family val=\"2\"/>"
        "<charset val=\"1\"/><b/><u val=\"doubleAccounting\"/><scheme val=\"minor\"/></font>"
        "<font><color indexed=\"8\" theme=\"2\"/></font></fonts>"
        "<fills><fill><patternFill patternType=\"gray125\"/></fill>"
        "<fill><patternFill patternType=\"solid\"><fgColor theme=\"4\" tint=\"0.39997558519241921\"/></patternFill>"
        "</fill><fill><gradientFill degree=\"90\"><stop position=\"0\"><color rgb=\"FFFFFFFF\"/></stop>"
        "<stop position=\"1\"/></gradientFill></fill></fills>"
        "<borders><border diagonalDown=\"1\"><left style=\"thin\"><color indexed=\"64\"/></left></border></borders>"
        "<colors><indexedColors><rgbColor rgb=\"00000000\"/><rgbColor rgb=\"00FFFFFF\"/></indexedColors>"
        "<mruColors><color rgb=\"FF00B050\"/></mruColors></colors>");
    // Plain text is compared here, so order and spelling count. The b element gains val="1", the
    // tint is shortened to the fewest digits that give the same double, counts are added, and a
    // border names its seven lines even where they are empty.
    EXPECT_EQ(
        written_body(*sheet),
        "<fonts count=\"2\"><font><sz val=\"11\"/><color rgb=\"FF102030\"/><name val=\"Calibri\"/>"
        "<family val=\"2\"/><charset val=\"1\"/><b val=\"1\"/><u val=\"doubleAccounting\"/><scheme val=\"minor\"/>"
        "</font><font><color indexed=\"8\"/></font></fonts>"
        "<fills count=\"3\"><fill><patternFill patternType=\"gray125\"/></fill>"
        "<fill><patternFill patternType=\"solid\"><fgColor theme=\"4\" tint=\"0.3999755851924192\"/></patternFill>"
        "</fill><fill><gradientFill degree=\"90\" type=\"linear\">"
        "<stop position=\"0\"><color rgb=\"FFFFFFFF\"/></stop><stop position=\"1\"/></gradientFill>"
        "</fill></fills>"
        "<borders count=\"1\"><border diagonalDown=\"1\"><left style=\"thin\"><color indexed=\"64\"/></left><right/>"
        "<top/><bottom/><diagonal/><horizontal/><vertical/></border></borders><cellXfs count=\"0\"/>"
        "<colors><indexedColors><rgbColor rgb=\"00000000\"/><rgbColor rgb=\"00FFFFFF\"/></indexedColors>"
        "<mruColors><color rgb=\"FF00B050\"/></mruColors></colors>");
}

// Theme 0 (white in the default theme), indexed 0 and rgb 00000000 are
// colours: every place a colour goes keeps them, and reads them as given.
TEST(StylesPart, ColoursOfValueZeroAreKept) {
    // These texts are already in the form the writer uses, so the output can be searched for them
    // unchanged. Fonts 1 and 4 differ in nothing but the theme 0 colour.
    const std::string fonts =
        "<fonts count=\"4\"><font><sz val=\"11\"/><color theme=\"0\"/></font><font><color indexed=\"0\"/></font>"
        "<font><color rgb=\"00000000\"/></font><font><sz val=\"11\"/></font></fonts>";
    const std::string fills =
        "<fills count=\"2\"><fill><patternFill patternType=\"solid\"><fgColor theme=\"0\" "
        "tint=\"-0.0499893185216834\"/><bgColor indexed=\"0\"/></patternFill></fill>"
        "<fill><gradientFill degree=\"90\" type=\"linear\"><stop position=\"0\"><color theme=\"0\"/></stop>"
        "<stop position=\"1\"><color theme=\"4\"/></stop></gradientFill></fill></fills>";
    const std::string borders =
        "<borders count=\"1\"><border><left style=\"thin\"><color rgb=\"00000000\"/></left><right/><top/>"
        "<bottom style=\"thin\"><color theme=\"0\"/></bottom><diagonal/><horizontal/><vertical/></border></borders>";
    const std::string dxfs =
        "<dxfs count=\"1\"><dxf><font><color theme=\"0\"/></font><fill><patternFill><bgColor indexed=\"0\"/>"
        "</patternFill></fill></dxf></dxfs>";
    const std::string colors = "<colors><mruColors><color theme=\"0\"/></mruColors></colors>";
    // The lists go in without any cell formats, so no record refers to another by index and the
    // checks at the end have nothing to change.
    const auto sheet = read_styles(fonts + fills + borders + dxfs + colors);
    ASSERT_EQ(sheet->fonts.size(), 4u);
    // Whether a colour is there is asked through has_theme, has_indexed and has_rgb. Testing the
    // value against 0 would take these three colours for none.
    EXPECT_TRUE(sheet->fonts[0].color.has_theme());
    EXPECT_FALSE(sheet->fonts[0] == sheet->fonts[3]);  // white is not "no colour"
    EXPECT_TRUE(sheet->fonts[1].color.has_indexed());
    EXPECT_TRUE(sheet->fonts[2].color.has_rgb());
    ASSERT_EQ(sheet->fills.size(), 2u);
    EXPECT_TRUE(sheet->fills[0].fgColor.has_theme());
    ASSERT_EQ(sheet->fills[1].gradient.stops.size(), 2u);
    EXPECT_TRUE(sheet->fills[1].gradient.stops[0].color.has_theme());

    const std::string body = written_body(*sheet);
    // The cut leaves the first three fonts and the start tag with its count of 4. The search finds
    // the fourth font and not the first, because the first goes on with a colour after its size
    // while the text sought ends the font there.
    for (const std::string& part : {fonts.substr(0, fonts.find("<font><sz val=\"11\"/></font>")), fills, borders,
                                    dxfs, colors})
        EXPECT_NE(body.find(part), std::string::npos) << part << "\nin " << body;
    const auto again = read_styles(body);
    // A second read and write must change nothing more, so repeated saving does not wear the part
    // down.
    EXPECT_EQ(written_body(*again), body);
}

// The styles part's extLst (slicer and timeline styles) comes back as read,
// after the colours, with the declarations of the prefixes it uses.
TEST(StylesPart, TheExtensionListIsKeptAtItsPlace) {
    // The two entries differ in where their prefix is declared: x14 on the ext element itself, x15
    // nowhere in this text. Kept word for word, the list would not be readable on its own.
    const std::string ext =
        "<extLst><ext uri=\"{EB79DEF2-80B8-43e5-95BD-54CBDDF08E2E}\" "
        "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
        "<x14:slicerStyles defaultSlicerStyle=\"SlicerStyleLight1\"/></ext>"
        "<ext uri=\"{9260A510-F301-46a8-8635-F512D64BE5F5}\">"
        "<x15:timelineStyles defaultTimelineStyle=\"TimeSlicerStyleLight1\"/></ext></extLst>";
    // The part is fed by hand here and not through read_styles, as the shared root has no x15
    // declaration.
    kiv::workbook_styles_part_t part(nullptr);
    xml_test::feed_to("<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "xmlns:x15=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\">"
                      "<fonts count=\"1\"><font><sz val=\"11\"/></font></fonts>" + ext +
                          "</styleSheet>",
                      part, "xl/styles.xml");
    const auto sheet = part.get_workbook_styles()->deliver();
    ASSERT_NE(sheet, nullptr);
    const std::string body = written_body(*sheet);
    // The x15 prefix, declared on the root, travels with the list.
    const std::string expected =
        "<extLst xmlns:x15=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\">" +
        ext.substr(std::string("<extLst>").size());
    // ends_with also settles the place: the list is the last thing before the root's end tag.
    EXPECT_TRUE(body.ends_with(expected)) << body;
    // read_styles wraps the body in the shared root, which does not declare x15. The body can be
    // read again only because the list now has the declaration itself, and a second writing must
    // not add it twice.
    EXPECT_EQ(written_body(*read_styles(body)), body);
}

TEST(StylesPart, DifferentialFormatsAndTableStylesAreWrittenBack) {
    // The input leaves a number of things to defaults: a table style element without a type, one
    // without any attribute, and a number format with id 0 and no code. The tableStyles count says
    // 1 although two styles follow.
    const std::string dxfs =
        "<dxfs count=\"3\"><dxf><font><b/><color rgb=\"FF9C0006\"/></font>"
        "<numFmt numFmtId=\"170\" formatCode=\"0.0%\"/>"
        "<fill><patternFill><bgColor rgb=\"FFFFC7CE\"/></patternFill></fill>"
        "<alignment horizontal=\"right\"/><border><bottom style=\"thin\"><color rgb=\"FF000000\"/></bottom></border>"
        "</dxf><dxf><numFmt numFmtId=\"0\"/><font><i/></font></dxf><dxf/></dxfs>"
        "<tableStyles count=\"1\" defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\">"
        "<tableStyle name=\"Mine &amp; yours\" pivot=\"0\" count=\"3\"><tableStyleElement type=\"headerRow\" "
        "dxfId=\"0\"/><tableStyleElement dxfId=\"1\" size=\"2\"/><tableStyleElement/></tableStyle>"
        "<tableStyle name=\"Empty\" table=\"0\"/></tableStyles>";
    const auto sheet = read_styles(dxfs);
    ASSERT_EQ(sheet->dxfs.size(), 3u);
    const kiv::mta::dxf_t& d = sheet->dxfs[0];
    // The parts of a differential format are optional, and one that was not given stays unset.
    // They must be tested before use, as is done here before the values are read through them.
    ASSERT_TRUE(d.font && d.numFmt && d.fill && d.alignment && d.border);
    EXPECT_FALSE(d.protection);
    EXPECT_TRUE(d.font->b);
    EXPECT_EQ(d.fill->bgColor.rgb, 0xFFFFC7CEu);
    EXPECT_EQ(d.border->bottom.color.rgb, 0xFF000000u);
    // A differential format has its number format as a pair of id and code, so it does not need
    // the numFmts list to know its code.
    EXPECT_EQ(*d.numFmt, (std::pair<int, std::string>{170, "0.0%"}));
    EXPECT_FALSE(sheet->dxfs[1].numFmt);  // id 0 without a code
    EXPECT_TRUE(sheet->dxfs[1].font && sheet->dxfs[1].font->i && !sheet->dxfs[1].fill);
    EXPECT_TRUE(sheet->dxfs[2] == kiv::mta::dxf_t{});  // an empty element is an empty format
    const kiv::mta::table_styles& t = sheet->tableStyles;
    EXPECT_EQ(t.defaultTableStyle, "TableStyleMedium9");
    ASSERT_EQ(t.styles.size(), 2u);
    EXPECT_EQ(t.styles[0].name, "Mine & yours");
    // table and pivot are both on unless switched off. The first style switches off pivot only and
    // the second table only, so each shows the default of the other.
    EXPECT_TRUE(t.styles[0].table);
    EXPECT_FALSE(t.styles[0].pivot);
    ASSERT_EQ(t.styles[0].elements.size(), 3u);
    EXPECT_EQ(t.styles[0].elements[0].type, 10);
    // No type was given, and the element gets 27, which is written back as wholeTable. The
    // headerRow element above is stored as 10.
    EXPECT_EQ(t.styles[0].elements[1].type, 27);
    EXPECT_EQ(t.styles[0].elements[1].size, 2);
    // 0 means that no size was given. The writer leaves the attribute out then, while it does
    // write a dxfId of 0, as that is a valid index.
    EXPECT_EQ(t.styles[0].elements[2].size, 0);
    EXPECT_FALSE(t.styles[1].table);
    EXPECT_TRUE(t.styles[1].pivot);

    const std::string body = written_body(*sheet);
    // Differences from the input that are meant: the colour stands before b, the style counts are
    // the real ones, missing types are spelled out, and the number format with id 0 and no code is
    // gone.
    const std::string expected =
        "<dxfs count=\"3\"><dxf><font><color rgb=\"FF9C0006\"/><b val=\"1\"/></font>"
        "<numFmt numFmtId=\"170\" formatCode=\"0.0%\"/>"
        "<fill><patternFill><bgColor rgb=\"FFFFC7CE\"/></patternFill></fill><alignment horizontal=\"right\"/>"
        "<border><left/><right/><top/><bottom style=\"thin\"><color rgb=\"FF000000\"/></bottom><diagonal/>"
        "<horizontal/><vertical/></border></dxf><dxf><font><i val=\"1\"/></font></dxf><dxf></dxf></dxfs>"
        "<tableStyles count=\"2\" defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\">"
        "<tableStyle name=\"Mine &amp; yours\" pivot=\"0\" count=\"3\"><tableStyleElement type=\"headerRow\" "
        "dxfId=\"0\"/><tableStyleElement type=\"wholeTable\" size=\"2\" dxfId=\"1\"/>"
        "<tableStyleElement type=\"wholeTable\" dxfId=\"0\"/></tableStyle>"
        "<tableStyle name=\"Empty\" table=\"0\" count=\"0\"/></tableStyles>";
    // The text is taken from dxfs to its end, so this also checks that tableStyles comes after
    // dxfs and that nothing follows it.
    EXPECT_EQ(xml_test::compare_xml("<b>" + expected + "</b>", "<b>" + body.substr(body.find("<dxfs")) + "</b>"), "");

    // Read again and written again: the same text.
    const auto again = read_styles(body);
    EXPECT_EQ(written_body(*again), body);
}

TEST(StylesPart, CustomNumberFormatsKeepTheirCellFormats) {
    // The ids are chosen to need renumbering: 170, 171 and 172 leave a gap after 164, and 5 gives
    // a built-in id a code of its own. The last cell format uses 14, which the list does not
    // declare.
    const std::string part =
        "<numFmts count=\"3\"><numFmt numFmtId=\"170\" formatCode=\"0.000\"/>"
        "<numFmt numFmtId=\"171\" formatCode=\"#,##0.0000\"/><numFmt numFmtId=\"5\" formatCode=\"0.0&quot;x&quot;\"/>"
        "<numFmt numFmtId=\"172\" formatCode=\"General\"/></numFmts>"
        "<fonts><font/></fonts><fills><fill/></fills><borders><border/></borders>"
        "<cellStyleXfs><xf numFmtId=\"172\"/></cellStyleXfs>"
        "<cellXfs><xf numFmtId=\"171\"/><xf numFmtId=\"170\"/><xf numFmtId=\"5\"/><xf numFmtId=\"14\"/>"
        "<xf numFmtId=\"172\"/></cellXfs>"
        "<dxfs><dxf><numFmt numFmtId=\"171\" formatCode=\"#,##0.0000\"/></dxf>"
        "<dxf><numFmt numFmtId=\"170\" formatCode=\"0.0\"/></dxf></dxfs>";
    auto sheet = read_styles(part);
    kiv::mta::style_manager_t manager;
    // The manager takes the sheet over, so sheet is empty afterwards and the checks below go
    // through get_style_sheet.
    manager.import_from(std::move(sheet));
    const std::string codes[] = {"#,##0.0000", "0.000", "0.0\"x\"", "m/d/yyyy", "General"};
    // Style ids follow the order of cellXfs, so codes[id] is the code of the format at that index.
    // Had the ids been renumbered in the list but not in the formats, the codes would come out
    // swapped.
    for (uint16_t id = 0; id < 5; ++id)
        EXPECT_EQ(manager.get_style_by_id(id).get_numfmt_code(), codes[id]) << id;
    const kiv::mta::style_sheet& s = manager.get_style_sheet();
    // Custom codes get new ids from 164 on, in the order of the numFmts list: 170 becomes 164, 171
    // becomes 165, 5 becomes 166 and 172 becomes 167. This format used 171, so it now has 165.
    EXPECT_EQ(s.cellXfs[0].numFmtId, 165);
    EXPECT_EQ(s.cellXfs[1].numFmtId, 164);
    EXPECT_EQ(s.cellXfs[2].numFmtId, 166);
    EXPECT_EQ(s.cellXfs[3].numFmtId, 14);
    EXPECT_EQ(s.cellXfs[4].numFmtId, 167);  // a custom code, even with a built-in's text
    EXPECT_EQ(s.cellStyleXfs[0].numFmtId, 167);
    // A differential format follows the renumbering only if its code matches the one the list has
    // under that id. Id 171 matches here; in the next one, id 170 stands for "0.0" while the list
    // has "0.000".
    EXPECT_EQ(s.dxfs[0].numFmt->first, 165);  // same code as file id 171
    EXPECT_EQ(s.dxfs[1].numFmt->first, 170);  // a code of its own: kept

    // Saved and read again, every cell format shows the code it showed.
    const std::string body = written_body(s);
    // The text before the fonts is the number format list alone, sorted by id. The differential
    // format's own code "0.0" is not added to it, as it travels inside the dxf.
    EXPECT_EQ(body.substr(0, body.find("<fonts")),
              "<numFmts count=\"4\"><numFmt numFmtId=\"164\" formatCode=\"0.000\"/>"
              "<numFmt numFmtId=\"165\" formatCode=\"#,##0.0000\"/>"
              "<numFmt numFmtId=\"166\" formatCode=\"0.0&quot;x&quot;\"/>"
              "<numFmt numFmtId=\"167\" formatCode=\"General\"/></numFmts>");
    // A second manager starts without anything from the first, so the codes it shows can only come
    // from the written text.
    kiv::mta::style_manager_t reloaded;
    reloaded.import_from(read_styles(body));
    for (uint16_t id = 0; id < 5; ++id)
        EXPECT_EQ(reloaded.get_style_by_id(id).get_numfmt_code(), codes[id]) << id;
}

// Number-format ids of a written part: code of each numFmt by id, and the ids
// the cell formats and the differential formats use.
struct written_numfmts {
    // Keyed by id, so two numFmt elements with the same id would leave one entry. The size checks
    // in the tests would notice that.
    std::map<int, std::string> codes;
    // One id per cell format, in the order of cellXfs, so the position is the format's index.
    std::vector<int> cell_formats;
    std::vector<std::pair<int, std::string>> dxfs;
};

// Collects the ids from the written text and not from the model, so the tests see what another
// reader would see. The b element gives the pieces the one root that parse_tree needs.
written_numfmts numfmts_of(const std::string& body) {
    written_numfmts out;
    for (const auto& group : xml_test::parse_tree("<b>" + body + "</b>").children) {
        // Attributes are fetched with at, so a missing id or code throws and fails the test and
        // does not count as an empty value.
        if (group.name == "numFmts")
            for (const auto& f : group.children)
                out.codes[std::stoi(f.attributes.at("numFmtId"))] = f.attributes.at("formatCode");
        if (group.name == "cellXfs")
            for (const auto& xf : group.children) out.cell_formats.push_back(std::stoi(xf.attributes.at("numFmtId")));
        // The number format is one of several possible children of a dxf, and a dxf without one
        // adds nothing. The position in this list is therefore not the index of the dxf.
        if (group.name == "dxfs")
            for (const auto& dxf : group.children)
                for (const auto& e : dxf.children)
                    if (e.name == "numFmt")
                        out.dxfs.emplace_back(std::stoi(e.attributes.at("numFmtId")), e.attributes.at("formatCode"));
    }
    return out;
}

// A raw string, so the quotes and backslashes stand as they are in the code. The part below has
// the same text with its quotes written as entities.
constexpr const char* accounting = R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))";

// Another program's custom code with a built-in's text was folded into the
// built-in id, which readers show in their own way (another date order,
// another currency): it stays a custom format with its code. A built-in id
// declared with its own text stays built in, and codes set by callers still
// take the built-in ids.
TEST(StylesPart, ACustomCodeWithABuiltinsTextIsNotFoldedIntoTheBuiltin) {
    // Cell formats 0 and 2 show the same code through different ids, 164 as a custom one and 14 as
    // the built-in. They must stay apart after the import.
    const std::string part =
        "<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"m/d/yyyy\"/>"
        "<numFmt numFmtId=\"170\" formatCode=\"_(&quot;$&quot;* #,##0.00_);_(&quot;$&quot;* \\(#,##0.00\\);"
        "_(&quot;$&quot;* &quot;-&quot;??_);_(@_)\"/><numFmt numFmtId=\"14\" formatCode=\"m/d/yyyy\"/></numFmts>"
        "<fonts><font/></fonts><fills><fill/></fills><borders><border/></borders>"
        "<cellXfs><xf numFmtId=\"164\"/><xf numFmtId=\"170\"/><xf numFmtId=\"14\"/></cellXfs>"
        "<dxfs><dxf><numFmt numFmtId=\"164\" formatCode=\"m/d/yyyy\"/></dxf></dxfs>";
    kiv::mta::style_manager_t manager;
    manager.import_from(read_styles(part));
    const std::string body = written_body(manager.get_style_sheet());
    // The same checks run on the text as first written and on that text read and written once
    // more, because folding could also happen on the way back in.
    for (const std::string& text : {body, written_body(*read_styles(body))}) {
        const written_numfmts w = numfmts_of(text);
        ASSERT_EQ(w.cell_formats.size(), 3u) << text;
        // Two codes are left of three: 14 was declared with its built-in text, so it needs no
        // entry in the list.
        ASSERT_EQ(w.codes.size(), 2u) << text;
        // Only the lower bound is checked. Custom ids start at 164, and which one the code gets is
        // free as long as the list gives the right code under it.
        EXPECT_GE(w.cell_formats[0], 164);
        EXPECT_EQ(w.codes.at(w.cell_formats[0]), "m/d/yyyy");
        EXPECT_GE(w.cell_formats[1], 164);
        EXPECT_EQ(w.codes.at(w.cell_formats[1]), accounting);
        EXPECT_EQ(w.cell_formats[2], 14);
        // The differential format must use the same id as the cell format with that code, so both
        // are renumbered together.
        EXPECT_EQ(w.dxfs, (std::vector<std::pair<int, std::string>>{{w.cell_formats[0], "m/d/yyyy"}}));
    }
    const std::string codes[] = {"m/d/yyyy", accounting, "m/d/yyyy"};
    for (uint16_t id = 0; id < 3; ++id) EXPECT_EQ(manager.get_style_by_id(id).get_numfmt_code(), codes[id]) << id;
    // The id asked about is the custom one, not 14. The answer has to come from the code behind
    // the id, as a test for built-in date ids would say no.
    EXPECT_TRUE(manager.is_datetime_format(uint16_t(manager.get_style_sheet().cellXfs[0].numFmtId), 45000.0));

    // Codes set through the interface still take the built-in ids.
    EXPECT_EQ(manager.add_numfmt_code("m/d/yyyy"), 14);
    EXPECT_EQ(manager.add_numfmt_code(accounting), 44);
    // Both calls found built-in ids, so the list still has just the two codes that came with the
    // part.
    EXPECT_EQ(manager.get_style_sheet().numFmts.size(), 2);
}

// The same through a package another program wrote, as that program reads
// our copy back: it shows the codes it wrote, not its own built-in texts.
TEST(StylesPart, OpenpyxlReadsBackItsCustomCodesWithBuiltinTexts) {
    // The test needs an outside program. Where that is not installed it is reported as skipped,
    // not as passed.
    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string original = xml_test::temp_path("builtin_texts.xlsx");
    // The accounting code goes into a raw Python string with three single quotes, as it has double
    // quotes and backslashes. run_python gives the exit code first and the output second.
    const auto made = xml_test::run_python(
        "import openpyxl\n"
        "wb = openpyxl.Workbook()\n"
        "ws = wb.active\n"
        "ws['A1'] = 45000\n"
        "ws['A1'].number_format = 'm/d/yyyy'\n"
        "ws['A2'] = 1234.5\n"
        "ws['A2'].number_format = r'''" + std::string(accounting) + "'''\n"
        "wb.save(r'" + original + "')\n");
    ASSERT_EQ(made.first, 0) << made.second;

    kiv::xml_document_t doc;
    doc.load(original.c_str(), false);
    // size_t{0} makes the index type plain; a bare 0 could also be taken for a null pointer.
    kiv::worktable_t& table = *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
    // Asking for the code between load and save must give the built-in id and must leave the
    // loaded cell alone, which still has its custom format when the file is written.
    EXPECT_EQ(table.get_style_manager().add_numfmt_code("m/d/yyyy"), 14);
    const std::string saved = xml_test::temp_path("builtin_texts_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);

    const auto seen = xml_test::run_python("import openpyxl\n"
                                           "ws = openpyxl.load_workbook(r'" + saved + "').active\n"
                                           "print(ws['A1'].number_format)\n"
                                           "print(ws['A2'].number_format)\n");
    ASSERT_EQ(seen.first, 0) << seen.second;
    // Each print adds a line end, so both codes are checked in full and nothing else may be
    // printed.
    EXPECT_EQ(seen.second, "m/d/yyyy\n" + std::string(accounting) + "\n");
}

TEST(StylesPart, AnUnparsableNumberFormatLoadsAndSavesUnchanged) {
    const auto sheet = read_styles(
        "<numFmts><numFmt numFmtId=\"164\" formatCode=\"[&gt;=1,000]0\"/><numFmt numFmtId=\"165\" "
        "formatCode=\"0.00\\\"/><numFmt numFmtId=\"166\" formatCode=\"0.0\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/></cellXfs>");
    // The entity is resolved on reading, and the comma that the parser refuses stays in. The
    // second code ends in a single backslash with nothing after it to escape.
    EXPECT_EQ(sheet->numFmts.get(164), "[>=1,000]0");
    EXPECT_EQ(sheet->numFmts.get(165), "0.00\\");
    EXPECT_EQ(sheet->cellXfs[2].numFmtId, 166);
    // Asking whether such a code shows a date must answer no and not throw, since a loaded cell
    // can have it at any time.
    EXPECT_FALSE(sheet->numFmts.is_datetime("[>=1,000]0", 1.0));
    const std::string body = written_body(*sheet);
    EXPECT_NE(body.find("<numFmt numFmtId=\"164\" formatCode=\"[&gt;=1,000]0\"/><numFmt numFmtId=\"165\" "
                        "formatCode=\"0.00\\\"/>"),
              std::string::npos)
        << body;

    // Callers are still refused such codes.
    kiv::mta::num_fmt_t table;
    // There are two ways into the table: add refuses a code it cannot parse, while codes from a
    // part are kept as they are. Reading through add would make such files fail to load.
    EXPECT_THROW(table.add("[>=1,000]0"), kiv::numfmt::numfmt_error);
    EXPECT_THROW(table.add("0.00\\"), kiv::numfmt::numfmt_error);
    kiv::mta::style_manager_t manager;
    EXPECT_THROW(manager.add_numfmt_code("[>=1,000]0"), kiv::numfmt::numfmt_error);
    // An empty code is refused on the way from a part too, but with -1 and a message, not an
    // exception. A caller has to check for -1 before using the id.
    EXPECT_EQ(table.add_from_part(""), -1);
    EXPECT_EQ(xml_test::last_message(), "Number format code cannot be empty.");
}

TEST(StylesPart, IndexesLeadingNowhereFallBackToTheFirstRecord) {
    // Valid indexes are 0 and 1 for fonts and for style formats, and 0 for fills and borders. The
    // first cell format stays inside these bounds and the second leaves them in every field.
    const auto sheet = read_styles(
        "<fonts><font><b/></font><font><i/></font></fonts><fills><fill/></fills><borders><border/></borders>"
        "<cellStyleXfs><xf fontId=\"1\"/><xf fontId=\"7\"/></cellStyleXfs>"
        "<cellXfs><xf fontId=\"1\" xfId=\"1\"/><xf fontId=\"2\" fillId=\"-1\" borderId=\"4\" xfId=\"9\" "
        "numFmtId=\"200\"/></cellXfs><cellStyles><cellStyle name=\"Lost\" xfId=\"5\"/></cellStyles>");
    EXPECT_EQ(sheet->cellStyleXfs[1].fontId, 0);
    const kiv::mta::xf_t& ok = sheet->cellXfs[0];
    // A valid index other than 0 must stay, which shows that only the bad ones are changed.
    EXPECT_EQ(ok.fontId, 1);
    EXPECT_EQ(ok.xfId, 1);
    const kiv::mta::xf_t& bad = sheet->cellXfs[1];
    EXPECT_EQ(bad.fontId, 0);
    EXPECT_EQ(bad.fillId, 0);
    EXPECT_EQ(bad.borderId, 0);
    EXPECT_EQ(bad.xfId, 0);
    // 200 is neither declared in the part nor backed by a code, so it falls back to 0 like an
    // index.
    EXPECT_EQ(bad.numFmtId, 0);
    EXPECT_EQ(sheet->cellStyles.at("Lost").xfId, 0);
    // Many references were changed in this load, and each new message takes the place of the one
    // before. The cell style's is the one left, so cell styles are checked after the formats;
    // another order would change this text.
    EXPECT_EQ(xml_test::last_message(),
              "The styles part refers to cell style format 5 in cell style \"Lost\", which does not exist; "
              "cell style format 0 is used instead.");

    // A list that formats refer to but that is missing gets its first record.
    const auto bare = read_styles("<cellXfs><xf fontId=\"3\"/></cellXfs>");
    // The part has cellXfs only. The four lists its formats point into get one record each,
    // because index 0 as a fallback needs a record to point to.
    EXPECT_EQ(bare->fonts.size(), 1u);
    EXPECT_EQ(bare->fills.size(), 1u);
    EXPECT_EQ(bare->borders.size(), 1u);
    EXPECT_EQ(bare->cellStyleXfs.size(), 1u);
    EXPECT_EQ(bare->cellXfs[0].fontId, 0);
    EXPECT_EQ(xml_test::last_message(),
              "The styles part refers to font 3 in cell format 0, which does not exist; font 0 is used instead.");

    // An index is an unsigned 32-bit number: one above 2^31 names no font
    // either (named as written), and one past 2^32 - 1 or below 0 is left
    // out.
    const auto high = read_styles("<cellXfs><xf fontId=\"3000000000\" fillId=\"4294967296\" borderId=\"-1\"/></cellXfs>");
    // 3000000000 fits into 32 unsigned bits but not into a signed int, where it would turn
    // negative. It is read as a number first and then falls back to 0 because no such font exists.
    EXPECT_EQ(high->cellXfs[0].fontId, 0);
    EXPECT_EQ(high->cellXfs[0].fillId, 0);
    EXPECT_EQ(high->cellXfs[0].borderId, 0);
    // Unreadable values share one message, which names the first and gives the total. Adding a bad
    // attribute to the input above changes the number in this text.
    EXPECT_EQ(xml_test::last_message(),
              "The styles part, element xf: the fillId \"4294967296\" lies outside the range the attribute allows; it "
              "is left out. It is the first of 3 values of the part that cannot be read and are left out.");
}

// Attributes the reader does not know (mergeCell, which some writers give;
// one of another namespace; a bare namespace declaration) refused the whole
// part: each is left out, a declaration silently, the others with a
// message, and the rest is read.
TEST(StylesPart, UnknownAttributesAreLeftOutWithAMessage) {
    struct case_t {
        std::string body;
        const char* message;  // null: none
    };
    // (A part read alone has no name of its own.)
    const std::string where = "The styles part, element ";
    // The unknown attribute stands before wrapText in these cases, so wrapText is read only if the
    // reader goes on after it. The last case takes the same path inside a differential format.
    const case_t cases[] = {
        {"<cellXfs><xf><alignment horizontal=\"center\" mergeCell=\"0\" wrapText=\"1\"/></xf></cellXfs>",
         "alignment: the mergeCell \"0\" is an attribute the library does not read; it is left out."},
        {"<cellXfs><xf><alignment xmlns:q=\"urn:q\" horizontal=\"center\" q:future=\"1\" wrapText=\"1\"/></xf>"
         "</cellXfs>",
         "alignment: the q:future \"1\" is an attribute the library does not read; it is left out."},
        {"<cellXfs><xf><alignment xmlns:q=\"urn:q\" xmlns=\"" + std::string(kiv::spreadsheetml_namespace) +
             "\" horizontal=\"center\" wrapText=\"1\"/></xf></cellXfs>",
         nullptr},
        {"<dxfs><dxf><alignment horizontal=\"center\" mergeCell=\"0\" wrapText=\"1\"/></dxf></dxfs>",
         "alignment: the mergeCell \"0\" is an attribute the library does not read; it is left out."},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.body);
        // Leaves a known text in the message store. If it is still there after the load, the load
        // said nothing, which is what the case with bare declarations expects.
        kiv::runtime_message::get().add_msg("before");
        const auto sheet = read_styles(c.body);
        EXPECT_EQ(xml_test::last_message(), c.message ? where + c.message : std::string("before"));
        // The alignment is in the first cell format or, for the last case, in the first
        // differential format, where it is optional. at throws if neither was read.
        const kiv::mta::alignment_t& a =
            sheet->cellXfs.empty() ? *sheet->dxfs.at(0).alignment : sheet->cellXfs.at(0).alignment;
        EXPECT_EQ(a.horizontal, 2);
        EXPECT_TRUE(a.wrapText);
    }

    kiv::runtime_message::get().add_msg("before");
    const auto fills = read_styles(
        "<fills><fill><gradientFill xmlns:q=\"urn:q\" degree=\"90\" angle=\"3\" q:spread=\"pad\">"
        "<stop position=\"0.5\" offset=\"1\"><color theme=\"4\"/></stop></gradientFill></fill></fills>");
    // The gradient has unknown attributes as well, but their messages come before the stop's, and
    // only the last is left. The load further down has the gradient alone so that its message can
    // be seen.
    EXPECT_EQ(xml_test::last_message(), where + "stop: the offset \"1\" is an attribute the library does not read; "
                                                "it is left out.");
    ASSERT_EQ(fills->fills.size(), 1u);
    const kiv::mta::gradien_fill& g = fills->fills[0].gradient;
    EXPECT_EQ(g.degree, 90.0);
    ASSERT_EQ(g.stops.size(), 1u);
    EXPECT_EQ(g.stops[0].position, 0.5);
    EXPECT_EQ(g.stops[0].color.theme, 4);
    kiv::runtime_message::get().add_msg("before");
    read_styles("<fills><fill><gradientFill degree=\"90\" angle=\"3\"/></fill></fills>");
    EXPECT_EQ(xml_test::last_message(),
              where + "gradientFill: the angle \"3\" is an attribute the library does not read; it is left out.");
}

// A palette entry whose rgb is no colour keeps the default palette's colour at
// its index, so that the entries after it keep theirs.
TEST(StylesPart, APaletteEntryThatIsNoColourKeepsItsDefault) {
    kiv::runtime_message::get().add_msg("before");
    const auto sheet = read_styles("<colors><indexedColors><rgbColor rgb=\"00000000\"/><rgbColor rgb=\"FED+\"/>"
                                   "<rgbColor rgb=\"FF00FF\"/><rgbColor rgb=\"FF123\"/></indexedColors></colors>");
    // Index 1 keeps the default white and index 3 the default green. Six digits are a full colour
    // without alpha and get FF in front, so FF00FF becomes FFFF00FF. Leaving a bad entry out would
    // move the ones after it down by one.
    EXPECT_EQ(sheet->colors.indexedColors,
              (std::vector<uint64_t>{0x00000000u, 0xFFFFFFFFu, 0xFFFF00FFu, 0xFF00FF00u}));
    // Entries are counted from 0, so the fourth is entry 3. Entry 1 was refused too, but its
    // message has been replaced by this one.
    EXPECT_EQ(xml_test::last_message(), "The styles part, element rgbColor: the rgb \"FF123\" is too short to be "
                                        "a colour; palette entry 3 keeps its default colour.");
}

// In the formats conditional formats apply, a setting given as off takes it
// away from the cell and one left out leaves the cell's: <b val="0"/> was
// read as no font and saved as an empty dxf, patternType "none" with colours
// was saved without its type (which reads as solid), and a line of style
// "none" lost its style. Each is read and written back as it stood.
TEST(StylesPart, DifferentialFormatsKeepWhatTheySwitchOff) {
    struct case_t {
        const char* dxf;
        const char* written;  // null: as read
    };
    // Where a second text is given, the writer changes the form but not the meaning: font children
    // get their fixed order, a bare b gets val="1", a bare u becomes "single", and start becomes
    // left with the other lines added.
    const case_t cases[] = {
        {"<font><b val=\"0\"/><i val=\"0\"/><strike val=\"0\"/><u val=\"none\"/></font>",
         "<font><strike val=\"0\"/><b val=\"0\"/><i val=\"0\"/><u val=\"none\"/></font>"},
        {"<font><outline val=\"0\"/><shadow val=\"0\"/><condense val=\"0\"/><extend val=\"0\"/>"
         "<vertAlign val=\"baseline\"/><scheme val=\"none\"/><family val=\"0\"/><charset val=\"0\"/></font>",
         "<font><family val=\"0\"/><charset val=\"0\"/><condense val=\"0\"/><extend val=\"0\"/><outline val=\"0\"/>"
         "<shadow val=\"0\"/><vertAlign val=\"baseline\"/><scheme val=\"none\"/></font>"},
        {"<font><b/><i val=\"false\"/><u/></font>", "<font><b val=\"1\"/><i val=\"0\"/><u val=\"single\"/></font>"},
        {"<fill><patternFill patternType=\"none\"><fgColor indexed=\"64\"/><bgColor auto=\"1\"/></patternFill></fill>",
         nullptr},
        {"<fill><patternFill patternType=\"none\"/></fill>", nullptr},
        {"<fill><patternFill><bgColor rgb=\"FFFFC7CE\"/></patternFill></fill>", nullptr},
        {"<border><left style=\"none\"/><right style=\"none\"/><top/><bottom style=\"thin\"><color indexed=\"64\"/>"
         "</bottom><diagonal/><horizontal/><vertical/></border>",
         nullptr},
        {"<border><start style=\"none\"><color auto=\"1\"/></start></border>",
         "<border><left style=\"none\"><color auto=\"1\"/></left><right/><top/><bottom/><diagonal/><horizontal/>"
         "<vertical/></border>"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.dxf);
        const auto sheet = read_styles("<dxfs count=\"1\"><dxf>" + std::string(c.dxf) + "</dxf></dxfs>");
        ASSERT_EQ(sheet->dxfs.size(), 1u);
        // A format that only switches things off is still not empty. If it were equal to an empty
        // one, code that drops or merges empty formats would lose it.
        EXPECT_FALSE(sheet->dxfs[0] == kiv::mta::dxf_t{});
        const std::string body = written_body(*sheet);
        const size_t start = body.find("<dxfs");
        // The 7 is the length of the closing dxfs tag, so the cut includes it and the piece can be
        // read again by itself.
        const std::string dxfs = body.substr(start, body.find("</dxfs>") - start + 7);
        EXPECT_EQ(xml_test::compare_xml("<dxfs count=\"1\"><dxf>" + std::string(c.written ? c.written : c.dxf) +
                                            "</dxf></dxfs>",
                                        dxfs),
                  "");
        const auto again = read_styles(dxfs);
        ASSERT_EQ(again->dxfs.size(), 1u);
        // Comparing the records as well as the texts makes sure that the marks for "given as off"
        // survive the second read.
        EXPECT_TRUE(again->dxfs[0] == sheet->dxfs[0]);
    }

    // Given as off differs from left out, part by part.
    const auto sheet = read_styles(
        "<dxfs><dxf><font><b val=\"0\"/></font></dxf><dxf><font><color rgb=\"FF9C0006\"/></font></dxf>"
        "<dxf><font><b val=\"0\"/><color rgb=\"FF9C0006\"/></font></dxf>"
        "<dxf><fill><patternFill patternType=\"none\"><bgColor rgb=\"FFFFC7CE\"/></patternFill></fill></dxf>"
        "<dxf><fill><patternFill><bgColor rgb=\"FFFFC7CE\"/></patternFill></fill></dxf>"
        "<dxf><border><left style=\"none\"/></border></dxf><dxf><border><left/></border></dxf></dxfs>");
    const auto& d = sheet->dxfs;
    ASSERT_EQ(d.size(), 7u);
    // The font is there with b off. Testing b alone cannot tell this from a font that does not
    // mention it; the comparison on the next line can, since the two fonts there differ in nothing
    // else.
    EXPECT_TRUE(d[0].font && !d[0].font->b);
    EXPECT_FALSE(*d[1].font == *d[2].font);
    EXPECT_TRUE(d[3].fill && d[4].fill);
    // Both fills have the same background and differ only in the pattern type, "none" against not
    // given. same_fill must see this, or one format would be taken for the other.
    EXPECT_FALSE(kiv::mta::same_fill(*d[3].fill, *d[4].fill));
    EXPECT_TRUE(d[5].border);
    EXPECT_FALSE(d[6].border);  // a line without a style gives nothing

    // Cell formats keep their rule: off and left out are one.
    const auto cells = read_styles(
        "<fonts><font><b val=\"0\"/><u val=\"none\"/></font></fonts><fills><fill><patternFill patternType=\"none\"/>"
        "</fill></fills><borders><border><left style=\"none\"/></border></borders>");
    // The same inputs that count as content in a differential format equal default records here.
    // Keeping the marks for fonts, fills or borders of cells would make equal records look
    // different.
    EXPECT_TRUE(cells->fonts.at(0) == kiv::mta::font_t{});
    EXPECT_TRUE(kiv::mta::same_fill(cells->fills.at(0), kiv::mta::fill_t{}));
    EXPECT_TRUE(cells->borders.at(0) == kiv::mta::border_t{});
    const std::string body = written_body(*cells);
    // The off settings are not written for cells: the font comes out empty and the line without
    // its style "none".
    EXPECT_NE(body.find("<fonts count=\"1\"><font></font></fonts>"), std::string::npos) << body;
    EXPECT_NE(body.find("<border><left/>"), std::string::npos) << body;
}

}  // namespace
