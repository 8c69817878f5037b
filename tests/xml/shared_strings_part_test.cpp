// The shared-strings part: reading into the string store, writing in order of
// first use, inline strings, and texts that XML cannot carry as they are.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/xml/xl_xml/assignment/assign_for_shared_string_table.h"
#include "mta/table/cell/shared_strings.h"
#include "mta/table/table.h"
#include "part_test_util.h"

namespace {

using kiv::status_t;
using kiv::xml_node_t;
using xml_test::thrown_text;

using xml_test::declaration;
constexpr const char* sst_open = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";

kiv::mta::shared_strings_t& store() { return kiv::mta::Table::m_shared_strings; }

// Reads a part and asks output positions for its strings in the order given.
struct loaded_part {
    kiv::shared_string_table_part_t part{nullptr};
    kiv::shared_string_table_t& table() { return *part.get_shared_string_table(); }
    explicit loaded_part(const std::string& xml) { xml_test::feed_to(xml, part, "xl/sharedStrings.xml"); }
    void export_in_order(const std::vector<int>& positions) {
        table().init_import_export_map();
        for (int p : positions) table().ask_exported_id(table().ask_imported_id(p));
    }
};

TEST(SharedStringsPart, ReadsPlainAndRichItemsByPosition) {
    loaded_part in(std::string(sst_open) +
                   "<si><r><t>rich </t></r><r><rPr><b/><sz val=\"11\"/><color rgb=\"FFFF0000\"/></rPr>"
                   "<t xml:space=\"preserve\">bold</t></r></si>"
                   "<si><t>plain after rich</t></si>"
                   "<si><t>first</t><t>second</t></si>"
                   "<si><t>kanji</t><rPh sb=\"0\" eb=\"1\"><t>かんじ</t></rPh><phoneticPr fontId=\"1\"/></si>"
                   "<si><t xml:space=\"preserve\">  spaced </t></si>"
                   "<si/></sst>");
    kiv::shared_string_table_t& t = in.table();
    const int rich_id = t.ask_imported_id(0);
    const kiv::mta::rich_text* rich = store().get_rich_text(rich_id);
    ASSERT_NE(rich, nullptr);
    ASSERT_EQ(rich->size(), 2u);
    EXPECT_EQ(rich->get_run(0)->text, "rich ");
    EXPECT_EQ(rich->get_run(0)->space_preserve, 1);  // a trailing blank marks the run
    EXPECT_EQ(rich->get_run(1)->text, "bold");
    EXPECT_TRUE(rich->get_run(1)->font.b);
    EXPECT_EQ(rich->get_run(1)->font.sz, 11.0);
    EXPECT_EQ(rich->get_run(1)->font.color.rgb, 0xFFFF0000u);

    EXPECT_EQ(store().get_rich_text(t.ask_imported_id(1)), nullptr);
    EXPECT_EQ(store().get_string(t.ask_imported_id(1)), "plain after rich");
    EXPECT_EQ(store().get_string(t.ask_imported_id(2)), "second");
    EXPECT_EQ(store().get_string(t.ask_imported_id(3)), "kanji");
    kiv::mta::xml_space_enum space = kiv::mta::xml_space_enum::___default;
    EXPECT_EQ(store().get_string(t.ask_imported_id(4), &space), "  spaced ");
    EXPECT_EQ(space, kiv::mta::xml_space_enum::preserve);
    EXPECT_EQ(store().get_string(t.ask_imported_id(5)), "");
    EXPECT_EQ(t.ask_imported_id(6), INT_MAX);
    EXPECT_EQ(t.ask_imported_id(-1), INT_MAX);
}

// An item's plain text before its runs (the schema allows "t" then "r") is
// its first run, without run properties; a text after the runs is one more
// run; the text of phonetic runs is no part of the item.
TEST(SharedStringsPart, PlainTextBesideRunsIsARun) {
    loaded_part in(std::string(sst_open) +
                   "<si><t>ARREST BOOKINGS for </t><r><t>01/30/17</t></r></si>"
                   "<si><t>a</t><r><rPr><b/></rPr><t>b</t></r><rPh sb=\"0\" eb=\"1\"><t>phon</t></rPh>"
                   "<phoneticPr fontId=\"1\"/></si>"
                   "<si><r><t>x</t></r><t>y</t></si>"
                   "<si><t></t><r><t>only run</t></r></si></sst>");
    kiv::shared_string_table_t& t = in.table();
    const kiv::mta::rich_text* first = store().get_rich_text(t.ask_imported_id(0));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->size(), 2u);
    EXPECT_EQ(first->get_run(0)->text, "ARREST BOOKINGS for ");
    EXPECT_EQ(first->get_run(0)->space_preserve, 1);
    EXPECT_EQ(first->get_run(0)->font, kiv::mta::font_t{});
    EXPECT_EQ(store().get_string(t.ask_imported_id(0)), "ARREST BOOKINGS for 01/30/17");
    EXPECT_EQ(store().get_string(t.ask_imported_id(1)), "ab");
    EXPECT_TRUE(store().get_rich_text(t.ask_imported_id(1))->get_run(1)->font.b);
    EXPECT_EQ(store().get_phonetic(t.ask_imported_id(1)), "<rPh sb=\"0\" eb=\"1\"><t>phon</t></rPh><phoneticPr fontId=\"1\"/>");
    EXPECT_EQ(store().get_string(t.ask_imported_id(2)), "xy");
    ASSERT_NE(store().get_rich_text(t.ask_imported_id(3)), nullptr);
    EXPECT_EQ(store().get_rich_text(t.ask_imported_id(3))->size(), 1u);

    // Written as runs, it reads back as the same text.
    in.export_in_order({0});
    loaded_part again(xml_test::written_text(in.part));
    EXPECT_EQ(store().get_string(again.table().ask_imported_id(0)), "ARREST BOOKINGS for 01/30/17");
}

// The highest string index that the cells of a kept sheet's XML name.
TEST(SharedStringsPart, HighestIndexNamedByASheetsCells) {
    const struct {
        const char* xml;
        int highest;
    } cases[] = {
        {"<sheetData/>", -1},
        {"<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c><c r=\"B1\" t=\"s\"><v>12</v></c>"
         "<c r=\"C1\" t=\"s\"><v>7</v></c></row></sheetData>",
         12},
        // Other cell types, empty cells and other elements named like a cell
        // or a value name no string.
        {"<c r=\"A1\"><v>99</v></c><c r=\"A2\" t=\"str\"><f>X</f><v>98</v></c><c r=\"A3\" t=\"s\"/>"
         "<cols><col min=\"1\" max=\"1\"/></cols><c r=\"A4\" s=\"1\" t=\"s\"><v>2</v></c><v>97</v>",
         2},
        // Prefixed names, single quotes, blanks around the index, a formula first.
        {"<x:c r='A1' t='s'><x:f>A2</x:f><x:v> 41 </x:v></x:c><x:c r='A2' t='n'><x:v>500</x:v></x:c>", 41},
        // Comments and CDATA are passed over; a value that is no index too.
        {"<!-- <c t=\"s\"><v>90</v></c> --><![CDATA[<c t=\"s\"><v>91</v></c>]]><c t=\"s\"><v>x</v></c>"
         "<c t=\"s\"><v/></c><c t=\"s\"><v>5</v></c>",
         5},
        // Cut short anywhere: no crash, what was whole counts.
        {"<c t=\"s\"><v>4</v></c><c t=\"s\"><v>6", 6},
        {"<c t=\"s\"><v>4</v></c><c t=\"s", 4},
        {"<c t=\"s\"><v>4</v></c><c t=", 4},
        {"<c t=\"s\"><v>4</v></c><", 4},
        {"<!-- open", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(kiv::highest_shared_string_index(c.xml), c.highest) << c.xml;
}

TEST(SharedStringsPart, WritesInOrderOfFirstUseAndTwiceTheSame) {
    loaded_part in(std::string(sst_open) + "<si><t>zero</t></si><si><t xml:space=\"preserve\"> one</t></si>"
                   "<si><r><rPr><sz val=\"11\"/><u val=\"double\"/><rFont val=\"A&amp;B\"/><i/></rPr>"
                   "<t>two</t></r><r><t>!</t></r></si><si><t>unused</t></si></sst>");
    in.export_in_order({2, 0, 2, 1});
    const std::string expected =
        std::string(declaration) + sst_open +
        "<si><r><rPr><sz val=\"11\"/><rFont val=\"A&amp;B\"/><i val=\"1\"/><u val=\"double\"/></rPr>"
        "<t>two</t></r><r><rPr></rPr><t>!</t></r></si>"
        "<si><t>zero</t></si><si><t xml:space=\"preserve\"> one</t></si></sst>";
    const std::string first = xml_test::written_text(in.part);
    EXPECT_EQ(first, expected);
    EXPECT_EQ(xml_test::written_text(in.part), first);

    // A second reading of what was written gives the same strings back.
    loaded_part again(first);
    EXPECT_EQ(again.table().ask_imported_id(0), in.table().ask_imported_id(2));
    EXPECT_EQ(again.table().ask_imported_id(1), in.table().ask_imported_id(0));
    EXPECT_EQ(again.table().ask_imported_id(2), in.table().ask_imported_id(1));
}

TEST(SharedStringsPart, WithoutStringsThePartHoldsOneEmptyItem) {
    kiv::shared_string_table_part_t part(nullptr);
    EXPECT_EQ(xml_test::written_text(part), std::string(declaration) + sst_open + "<si/></sst>");
}

TEST(SharedStringsPart, InlineStringsGoStraightToTheStore) {
    kiv::shared_string_table_part_t part(nullptr);
    kiv::assign_for_shared_string_table_t inline_reader(*part.get_shared_string_table());
    std::vector<int> ids;
    xml_test::feed(
        "<worksheet><sheetData><row><c><is><t>abc inline</t></is></c><c><is><r><rPr><b/></rPr><t>x</t></r>"
        "</is></c></row></sheetData></worksheet>",
        [&](const xml_node_t* n) {
            for (const xml_node_t* p = n; p; p = p->parent)
                if (std::string(p->name) == "is") {
                    const status_t s = inline_reader.assign_node(n);
                    if (n == p && n->closed) ids.push_back(inline_reader.get_last_stored_id());
                    return s;
                }
            return status_t::skipped;
        });
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(store().get_string(ids[0]), "abc inline");
    ASSERT_NE(store().get_rich_text(ids[1]), nullptr);
    EXPECT_TRUE(store().get_rich_text(ids[1])->get_run(0)->font.b);
    EXPECT_EQ(inline_reader.get_item_index(), 0);

    // The part's own items still map from position 0.
    xml_test::feed_to(std::string(sst_open) + "<si><t>abc inline</t></si></sst>", part);
    EXPECT_EQ(part.get_shared_string_table()->ask_imported_id(0), ids[0]);
}

// A value that cannot be used is left out with a message naming the part;
// the item keeps its text.
TEST(SharedStringsPart, BadValuesAreLeftOutNamingThePart) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"<si><t xml:space=\"keep\">x</t></si>",
         "element t: the xml:space \"keep\" is none of the names the attribute takes; it is left out."},
        {"<si><r><rPr><sz val=\"big\"/></rPr><t>x</t></r></si>", "element sz: the val \"big\" is no number; it is left out."},
    };
    for (const auto& [items, message] : cases) {
        SCOPED_TRACE(items);
        kiv::add_msg("");
        loaded_part in(std::string(sst_open) + items + "</sst>");
        const std::string text = kiv::runtime_message::get().text();
        EXPECT_TRUE(text.size() > message.size() && text.compare(text.size() - message.size(), std::string::npos, message) == 0)
            << text;
        EXPECT_EQ(in.table().get_string_store().get_string(in.table().ask_imported_id(0)), "x");
    }
}

// A byte that is no part of well-formed UTF-8 is read as U+FFFD (each one,
// also in a run and beside an escape); the part loads, and its message names
// the first item holding one.
TEST(SharedStringsPart, BytesThatAreNotUtf8ReadAsReplacementCharacters) {
    kiv::add_msg("");
    loaded_part in(std::string(sst_open) +
                   "<si><t>fine</t></si><si><t>bad \xC3\x28 byte</t></si><si><r><t>run \xFF\xFE</t></r></si>"
                   "<si><t>_x0041_\xE2\x82</t></si></sst>");
    EXPECT_EQ(xml_test::last_message(),
              "The shared strings, item 2: the text holds bytes that are not UTF-8; each was read as U+FFFD.");
    const std::string ufffd = "\xEF\xBF\xBD";
    EXPECT_EQ(store().get_string(in.table().ask_imported_id(1)), "bad " + ufffd + "( byte");
    ASSERT_NE(store().get_rich_text(in.table().ask_imported_id(2)), nullptr);
    EXPECT_EQ(store().get_rich_text(in.table().ask_imported_id(2))->get_run(0)->text, "run " + ufffd + ufffd);
    EXPECT_EQ(store().get_string(in.table().ask_imported_id(3)), "A" + ufffd + ufffd);
}

// Phonetic runs and their properties stay with their item, each item with
// its own even when the texts are equal, and are written back as read.
TEST(SharedStringsPart, PhoneticRunsAreKeptWithTheirItem) {
    const std::string items =
        "<si><t>\xE4\xB8\xAD\xE7\x94\xB0</t><rPh sb=\"0\" eb=\"2\"><t>\xE3\x83\x8A\xE3\x82\xAB\xE3\x82\xBF</t></rPh>"
        "<phoneticPr fontId=\"1\" type=\"noConversion\"/></si>"
        "<si><t>\xE4\xB8\xAD\xE7\x94\xB0</t><rPh sb=\"0\" eb=\"2\"><t>\xE3\x83\x8A\xE3\x82\xAB\xE3\x83\x80</t></rPh>"
        "<phoneticPr fontId=\"1\"/></si>"
        "<si><t>\xE4\xB8\xAD\xE7\x94\xB0</t></si>"
        "<si><r><t>rich</t></r><r><rPr><b/></rPr><t>\xE6\xBC\xA2</t></r><rPh sb=\"4\" eb=\"5\"><t>\xE3\x81\x8B\xE3\x82\x93</t></rPh>"
        "<phoneticPr fontId=\"0\" alignment=\"center\"/></si>";
    loaded_part in(std::string(sst_open) + items + "</sst>");
    kiv::shared_string_table_t& t = in.table();
    // Equal texts: one entry each with its own reading, the plain one shared.
    EXPECT_NE(t.ask_imported_id(0), t.ask_imported_id(1));
    EXPECT_NE(t.ask_imported_id(0), t.ask_imported_id(2));
    EXPECT_EQ(store().get_string(t.ask_imported_id(0)), store().get_string(t.ask_imported_id(2)));
    EXPECT_EQ(store().get_phonetic(t.ask_imported_id(2)), "");
    EXPECT_EQ(store().add(kiv::mta::xml_space_enum::___default, "\xE4\xB8\xAD\xE7\x94\xB0"), t.ask_imported_id(2));
    ASSERT_NE(store().get_rich_text(t.ask_imported_id(3)), nullptr);
    EXPECT_EQ(store().get_string(t.ask_imported_id(3)), "rich\xE6\xBC\xA2");

    in.export_in_order({0, 1, 2, 3});
    const std::string written = xml_test::written_text(in.part);
    const std::string expected_items =
        "<si><t>\xE4\xB8\xAD\xE7\x94\xB0</t><rPh sb=\"0\" eb=\"2\"><t>\xE3\x83\x8A\xE3\x82\xAB\xE3\x82\xBF</t></rPh>"
        "<phoneticPr fontId=\"1\" type=\"noConversion\"/></si>"
        "<si><t>\xE4\xB8\xAD\xE7\x94\xB0</t><rPh sb=\"0\" eb=\"2\"><t>\xE3\x83\x8A\xE3\x82\xAB\xE3\x83\x80</t></rPh>"
        "<phoneticPr fontId=\"1\"/></si>"
        "<si><t>\xE4\xB8\xAD\xE7\x94\xB0</t></si>"
        "<si><r><rPr></rPr><t>rich</t></r><r><rPr><b val=\"1\"/></rPr><t>\xE6\xBC\xA2</t></r>"
        "<rPh sb=\"4\" eb=\"5\"><t>\xE3\x81\x8B\xE3\x82\x93</t></rPh><phoneticPr fontId=\"0\" alignment=\"center\"/></si>";
    EXPECT_EQ(xml_test::compare_xml(std::string(sst_open) + expected_items + "</sst>", written), "") << written;

    // Read again, the same entries come back with the same phonetic XML.
    loaded_part again(written);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(store().get_phonetic(again.table().ask_imported_id(k)), store().get_phonetic(t.ask_imported_id(k))) << k;
}

// An inline string's phonetic runs stay with the cell's string.
TEST(SharedStringsPart, PhoneticRunsOfInlineStringsAreKept) {
    kiv::shared_string_table_part_t part(nullptr);
    kiv::assign_for_shared_string_table_t inline_reader(*part.get_shared_string_table());
    int id = -1;
    xml_test::feed("<worksheet><sheetData><row><c><is><t>x</t><rPh sb=\"0\" eb=\"1\"><t>ekkusu</t></rPh>"
                   "<phoneticPr fontId=\"1\"/></is></c></row></sheetData></worksheet>",
                   [&](const xml_node_t* n) {
                       for (const xml_node_t* p = n; p; p = p->parent)
                           if (std::string(p->name) == "is") {
                               const status_t s = inline_reader.assign_node(n);
                               if (n == p && n->closed) id = inline_reader.get_last_stored_id();
                               return s;
                           }
                       return status_t::skipped;
                   });
    ASSERT_GE(id, 0);
    EXPECT_EQ(store().get_string(id), "x");
    EXPECT_EQ(store().get_phonetic(id), "<rPh sb=\"0\" eb=\"1\"><t>ekkusu</t></rPh><phoneticPr fontId=\"1\"/>");
}

// Texts with characters that XML cannot carry as they are, and a literal escape.
const std::vector<std::string> awkward_texts{
    "a\x01" "b",  std::string("nul\0inside", 10), "tab\tline\ncr\rend", "a_x0041_b", "_x005F_",
    "__x0041__",  "\xEF\xBF\xBE and \xEF\xBF\xBF", "\x1F_xD83D_", "ünï & <ok> \"'",
    "_xD801_ _xDC37_ _xD83D__xDE00_"};

TEST(SharedStringsPart, AwkwardTextsReadBackEqual) {
    kiv::shared_string_table_part_t out(nullptr);
    kiv::shared_string_table_t& t = *out.get_shared_string_table();
    for (const std::string& text : awkward_texts)
        t.ask_exported_id(store().add(kiv::mta::xml_space_enum::preserve, text));
    const std::string written = xml_test::written_text(out);
    EXPECT_NE(written.find("<t xml:space=\"preserve\">a_x0001_b</t>"), std::string::npos) << written;
    EXPECT_NE(written.find("a_x005F_x0041_b"), std::string::npos);

    loaded_part in(written);
    for (size_t k = 0; k < awkward_texts.size(); ++k)
        EXPECT_EQ(store().get_string(in.table().ask_imported_id(int(k))), awkward_texts[k]) << k;
}

TEST(SharedStringsPart, OpenpyxlReadsTheWrittenTexts) {
    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    // The LibreOffice fixture's first sheet shows strings 0 to 3 in A2, D2, A3 and C3.
    const std::string source = xml_test::data_dir() + "/xlsx/lo_mixed.xlsx";
    const std::vector<std::string> texts{"a_x0041_b", "tab\tline\ncr\rend", "a\x01" "b", "ünï & <ok>"};
    kiv::shared_string_table_part_t out(nullptr);
    for (const std::string& text : texts)
        out.get_shared_string_table()->ask_exported_id(store().add(kiv::mta::xml_space_enum::preserve, text));
    const std::string package = xml_test::temp_path("strings.xlsx");
    xml_test::copy_zip_replacing(source, package, {{"xl/sharedStrings.xml", xml_test::written_text(out)}});

    const auto [status, output] = xml_test::run_python(
        "import openpyxl\n"
        "ws = openpyxl.load_workbook('" + package + "')['Mixed']\n"
        "for ref in ('A2', 'D2', 'A3', 'C3'):\n"
        "    print(repr(ws[ref].value))\n");
    ASSERT_EQ(status, 0) << output;
    // openpyxl 3.0 undoes the escape of a literal "_x" but keeps the escape of a
    // control character as text (it cannot hold control characters in cells).
    EXPECT_EQ(output, "'a_x0041_b'\n'tab\\tline\\ncr\\rend'\n'a_x0001_b'\n'ünï & <ok>'\n");
}

}  // namespace
