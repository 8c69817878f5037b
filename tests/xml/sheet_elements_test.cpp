// The sheet-setting elements: autoFilter and sortState, page layout, views,
// sheet properties, protection and embedded objects, read by the shared
// element readers and written by their element writers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/worksheet_data.h"
#include "dovan/core/components/src/worktable_data.h"
#include "dovan/xml/xl_xml/assignment/shared_xml_assignment.h"
#include "dovan/xml/xl_xml/output/auto_filter_xml.h"
#include "dovan/xml/xl_xml/output/sheet_settings_xml.h"
#include "grid_book.h"
#include "mta/table/table.h"
#include "mta/table/utils/table_definition/auto_filter.h"
#include "part_test_util.h"

namespace {

using kiv::status_t;
using kiv::xml_node_t;
using xml_test::thrown_text;

// A reader that hands every node to one function; fed through `on`, it
// reads strictly (conversion errors reach the caller).
struct element_probe : kiv::shared_xml_assignment {
    // Must be set before the first node arrives, since calling an empty std::function throws
    // std::bad_function_call. Tests that call a conversion member directly and feed no node can
    // leave it empty.
    std::function<status_t(const xml_node_t*)> on;
    status_t assign_node__(const xml_node_t* n) override { return on(n); }
};

// Feeds a text, inside a root element that declares the prefixes r and xdr,
// to `reader`, which gets every node.
template <typename F>
void read_with(const std::string& xml, F reader) {
    // One probe serves the whole feed. The function stored in `on` holds references to this probe
    // and to `reader`, so the probe must stay where it is and not be copied out of this call.
    element_probe p;
    // Passing the probe along lets a test call the reader members on it and give back their
    // answer. That answer becomes the status of the node.
    p.on = [&](const xml_node_t* n) { return reader(p, n); };
    // The fragments use r:id and xdr:col without declaring them, so both prefixes have to be bound
    // on this root. The root gives a fragment one parent as well, and it is itself a node the
    // readers see and must skip.
    xml_test::feed("<root xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                   "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">" +
                       xml + "</root>",
                   p.on);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What `f` writes.
template <typename F>
std::string written(F f) {
    std::string out;
    {
        // The callback gets a pointer and a length and appends exactly that many bytes, so the
        // piece need not end in a null character.
        kiv::xml::xml_writer w([&](const char* text, uint32_t n) { out.append(text, n); });
        f(w);
    }
    // The writer lives in the inner block, so its destructor has run by now. Text it might hand
    // over only on destruction is therefore in `out` before the string is returned.
    return out;
}

// Compares two fragments as XML and gives an empty text when they agree, which is why callers
// expect "". Both sides get the same wrapper, which binds the prefix r and lets a fragment hold
// several elements side by side, such as sheetPr followed by sheetFormatPr.
std::string diff(const std::string& expected, const std::string& actual) {
    const std::string g = "<g xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    return xml_test::compare_xml(g + expected + "</g>", g + actual + "</g>");
}

// ---- autoFilter and sortState ----

std::unique_ptr<kiv::mta::auto_filter_t> read_filter(const std::string& xml) {
    // Starts null and stays null unless the reader accepts an autoFilter, so a caller must test
    // the result before using it. A filter refused because of its ref comes back as null.
    std::unique_ptr<kiv::mta::auto_filter_t> filter;
    read_with(xml, [&](element_probe& p, const xml_node_t* n) { return p.assignment_autoFilter(n, filter); });
    return filter;
}

std::string write_filter(const kiv::mta::auto_filter_t& f) {
    return written([&](kiv::xml::xml_writer& w) { kiv::write_auto_filter(w, f); });
}

TEST(AutoFilter, OnlyARefWritesNoFilterColumn) {
    const auto f = read_filter("<autoFilter ref=\"A1:C9\"/>");
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->columns.empty());
    // Compared as plain text and not through `diff`, so the exact form is pinned too: one
    // self-closing tag with no empty children.
    EXPECT_EQ(write_filter(*f), "<autoFilter ref=\"A1:C9\"/>");
}

// A filter or sort read without its range is written without one: "0:0"
// would be refused by the next load.
TEST(AutoFilter, NoRangeReadIsNoRangeWritten) {
    const auto f = read_filter("<autoFilter><sortState><sortCondition descending=\"1\"/></sortState></autoFilter>");
    ASSERT_TRUE(f && f->sort_state);
    EXPECT_EQ(write_filter(*f),
              "<autoFilter><sortState><sortCondition descending=\"1\"/></sortState></autoFilter>");
    // Writing, reading and writing again must give the same text, which shows that the form
    // without ranges is accepted by the reader and loses nothing on the way.
    EXPECT_EQ(write_filter(*read_filter(write_filter(*f))), write_filter(*f));
}

TEST(AutoFilter, TwoFilterColumnsStayTwoRecords) {
    // Values on the first column, a custom filter on the third: each keeps
    // its colId, flags and sub-records, in document order.
    const std::string xml =
        "<autoFilter ref=\"A1:D9\"><filterColumn hiddenButton=\"true\" colId=\"0\"><filters><filter val=\"a\"/>"
        "<filter val=\"b\"/></filters></filterColumn>"
        "<filterColumn showButton=\"false\" colId=\"2\"><customFilters and=\"1\">"
        "<customFilter operator=\"greaterThan\" val=\"3\"/><customFilter operator=\"equal\" val=\"\"/>"
        "</customFilters><top10 top=\"0\" percent=\"1\" val=\"10\" filterVal=\"0\"/></filterColumn></autoFilter>";
    const auto f = read_filter(xml);
    ASSERT_TRUE(f);
    // The size is asserted before indexing, because an ASSERT ends the test here while an index
    // past the end would be undefined.
    ASSERT_EQ(f->columns.size(), 2u);
    const auto& first = f->columns[0];
    EXPECT_EQ(first.colId, 0);
    EXPECT_TRUE(first.hiddenButton);
    // The element gives no showButton, and its absence means true. The next column sets it to
    // false, so the two columns together cover both cases.
    EXPECT_TRUE(first.showButton);
    ASSERT_TRUE(first.filters);
    EXPECT_EQ(first.filters->values, (std::vector<std::string>{"a", "b"}));
    // Fails if either record is set, so it catches records of the later column landing on this
    // one.
    EXPECT_FALSE(first.custom_filters || first.top10);
    // Columns are found by their place in the document and not by colId: index 1 holds colId 2, as
    // no element was given for column 1.
    const auto& third = f->columns[1];
    EXPECT_EQ(third.colId, 2);
    // The column before had hiddenButton set. Seeing false here shows that each column starts from
    // the defaults and takes nothing over from its neighbour.
    EXPECT_FALSE(third.hiddenButton);
    EXPECT_FALSE(third.showButton);
    EXPECT_FALSE(third.filters);
    ASSERT_TRUE(third.custom_filters && third.top10);
    ASSERT_EQ(third.custom_filters->filters.size(), 2u);
    EXPECT_EQ(third.custom_filters->filters[0].operator_, kiv::mta::filter_operator_enum::greaterThan);
    EXPECT_FALSE(third.top10->top);
    // The input serves as the expected text, so each value the checks above don't name, such as
    // filterVal or the empty val of the second custom filter, has to survive as well.
    EXPECT_EQ(diff(xml, write_filter(*f)), "");
}

TEST(AutoFilter, AColumnWithoutColIdIsNotWritten) {
    const auto f = read_filter(
        "<autoFilter ref=\"A1:B9\"><filterColumn><filters><filter val=\"x\"/></filters></filterColumn>"
        "<filterColumn colId=\"1\"><filters blank=\"1\"/></filterColumn></autoFilter>");
    ASSERT_TRUE(f);
    ASSERT_EQ(f->columns.size(), 2u);
    // A missing colId is held as -1. The reader still keeps such a column, so the list has two
    // entries, and it is the writer that passes over it.
    EXPECT_EQ(f->columns[0].colId, -1);
    ASSERT_TRUE(f->columns[0].filters);
    EXPECT_EQ(f->columns[0].filters->val, "x");  // the column's own, not the next one's
    EXPECT_EQ(diff("<autoFilter ref=\"A1:B9\"><filterColumn colId=\"1\"><filters blank=\"true\"/></filterColumn>"
                   "</autoFilter>",
                   write_filter(*f)),
              "");
}

TEST(AutoFilter, FilterValuesDateGroupsAndDynamicDates) {
    const auto f = read_filter(
        "<autoFilter ref=\"A1:A20\"><filterColumn colId=\"0\"><filters blank=\"1\" calendarType=\"japan\">"
        "<filter val=\"a\"/><filter val=\"\"/><filter val=\"b &amp; c\"/>"
        "<dateGroupItem year=\"2024\" month=\"5\" dateTimeGrouping=\"month\"/><dateGroupItem year=\"2023\" hour=\"0\"/>"
        "</filters><dynamicFilter type=\"thisMonth\" val=\"45352\" valIso=\"2024-03-01T00:00:00\" "
        "maxValIso=\"2024-04-01T00:00:00\"/></filterColumn></autoFilter>");
    ASSERT_TRUE(f && f->columns.size() == 1 && f->columns[0].filters && f->columns[0].dynamic_filter);
    const auto& filters = *f->columns[0].filters;
    EXPECT_EQ(filters.val, "b & c");  // the last value
    // The empty value in the middle is not kept, so three filter elements give two values.
    // Entities are resolved on reading: "b &amp; c" is held as "b & c" and escaped again on
    // writing.
    EXPECT_EQ(filters.values, (std::vector<std::string>{"a", "b & c"}));
    ASSERT_EQ(filters.date_groups.size(), 2u);
    // The first group gives a year and a month only. A part that is not given holds this marker,
    // so it can be told apart from a real 0 such as the hour of the second group.
    EXPECT_EQ(filters.date_groups[0].day, kiv::mta::date_group_absent);
    // Without its grouping, an item is grouped by the finest field it gives.
    EXPECT_EQ(filters.date_groups[1].dateTimeGrouping, kiv::mta::datetime_grouping_enum::hour);
    // The ISO date is held as a serial day number: 2024-03-01 is day 45352, the same number that
    // the element carries in val.
    EXPECT_EQ(f->columns[0].dynamic_filter->valIso, 45352.0);
    // The output differs from the input in three ways: dynamicFilter comes before filters, the
    // empty filter value is gone, and the second date group now names its grouping, hour.
    EXPECT_EQ(diff("<autoFilter ref=\"A1:A20\"><filterColumn colId=\"0\">"
                   "<dynamicFilter type=\"thisMonth\" valIso=\"2024-03-01T00:00:00\" maxValIso=\"2024-04-01T00:00:00\" "
                   "val=\"45352\"/><filters blank=\"true\" calendarType=\"japan\"><filter val=\"a\"/>"
                   "<filter val=\"b &amp; c\"/><dateGroupItem year=\"2024\" month=\"5\" dateTimeGrouping=\"month\"/>"
                   "<dateGroupItem year=\"2023\" hour=\"0\" dateTimeGrouping=\"hour\"/></filters></filterColumn>"
                   "</autoFilter>",
                   write_filter(*f)),
              "");
}

TEST(AutoFilter, SortStates) {
    const auto f = read_filter(
        "<autoFilter ref=\"A1:C9\"><filterColumn colId=\"1\"><colorFilter dxfId=\"0\"/><iconFilter iconSet=\"3Arrows\" "
        "iconId=\"0\"/></filterColumn><sortState ref=\"A2:C9\" caseSensitive=\"1\" sortMethod=\"stroke\">"
        "<sortCondition descending=\"1\" sortBy=\"cellColor\" dxfId=\"0\" ref=\"B2:B9\" customList=\"a,b\"/>"
        "</sortState></autoFilter>");
    ASSERT_TRUE(f && f->sort_state);
    ASSERT_EQ(f->sort_state->conditions.size(), 1u);
    EXPECT_EQ(f->sort_state->conditions[0].customList, "a,b");
    // The colorFilter was read without cellColor and is written with cellColor="0", so the
    // expected text is spelled out here and the input is not reused. The dxfId and iconId of 0 are
    // real indexes and must be written, not taken for absent.
    EXPECT_EQ(diff("<autoFilter ref=\"A1:C9\"><filterColumn colId=\"1\"><colorFilter dxfId=\"0\" cellColor=\"0\"/>"
                   "<iconFilter iconSet=\"3Arrows\" iconId=\"0\"/></filterColumn>"
                   "<sortState sortMethod=\"stroke\" caseSensitive=\"1\" ref=\"A2:C9\"><sortCondition descending=\"1\" "
                   "sortBy=\"cellColor\" dxfId=\"0\" customList=\"a,b\" ref=\"B2:B9\"/></sortState></autoFilter>",
                   write_filter(*f)),
              "");
    // A sort state read without conditions is written without any; a
    // condition read without its range sorts the sort range.
    kiv::mta::sort_state_t bare;
    // Only the range is filled, which leaves every other field of the record at its initial value.
    // The exact output below thus also shows that those initial values write no attribute.
    kiv::string_to_range("D1:D4", bare.ref);
    EXPECT_EQ(written([&](kiv::xml::xml_writer& w) { kiv::write_sort_state(w, bare); }), "<sortState ref=\"D1:D4\"/>");
    // The new condition gets no ref, so the writer falls back on the range of the sort state and
    // D1:D4 appears twice in the output.
    bare.conditions.emplace_back().descending = true;
    EXPECT_EQ(written([&](kiv::xml::xml_writer& w) { kiv::write_sort_state(w, bare); }),
              "<sortState ref=\"D1:D4\"><sortCondition descending=\"1\" ref=\"D1:D4\"/></sortState>");
    // Read on its own, a sortState fills the pointer it is given.
    std::unique_ptr<kiv::mta::sort_state_t> state;
    read_with("<sortState ref=\"A1:A3\"><sortCondition iconSet=\"5Rating\" iconId=\"2\" ref=\"A1:A3\"/></sortState>",
              [&](element_probe& p, const xml_node_t* n) { return p.assignment_sortState(n, state); });
    ASSERT_TRUE(state && state->conditions.size() == 1);
    // The enumerators carry leading underscores because a C++ name cannot begin with a digit, as
    // "5Rating" does.
    EXPECT_EQ(state->conditions[0].iconSet, kiv::mta::icon_set_type_enum::___5Rating);
}

// Each sort key is a condition of its own, in order, with every attribute it
// carries; all of them are written back.
TEST(AutoFilter, EverySortConditionIsKeptInOrder) {
    // The five conditions carry different mixes of attributes, so a value that slips from one
    // condition to the next, or a change of order, shows up in the checks or in the final
    // comparison.
    const std::string conditions =
        "<sortCondition descending=\"1\" ref=\"B2:B9\"/>"
        "<sortCondition sortBy=\"fontColor\" dxfId=\"3\" ref=\"C2:C9\"/>"
        "<sortCondition customList=\"Low,Mid,High\" ref=\"A2:A9\"/>"
        "<sortCondition sortBy=\"icon\" iconSet=\"3Flags\" iconId=\"2\" ref=\"D2:D9\"/>"
        "<sortCondition sortBy=\"icon\" iconSet=\"4Rating\" ref=\"E2:E9\"/>";
    std::unique_ptr<kiv::mta::sort_state_t> state;
    read_with("<sortState ref=\"A2:E9\">" + conditions + "</sortState>",
              [&](element_probe& p, const xml_node_t* n) { return p.assignment_sortState(n, state); });
    ASSERT_TRUE(state);
    ASSERT_EQ(state->conditions.size(), 5u);
    const auto& c = state->conditions;
    EXPECT_TRUE(c[0].descending);
    EXPECT_EQ(kiv::to_range_string(c[0].ref), "B2:B9");
    // The condition before is descending and this one does not say, so it must read as ascending.
    EXPECT_FALSE(c[1].descending);
    EXPECT_EQ(c[1].sortBy, kiv::mta::sort_by_enum::fontColor);
    EXPECT_EQ(c[1].dxfId, 3);
    EXPECT_EQ(c[2].customList, "Low,Mid,High");
    EXPECT_EQ(c[3].iconSet, kiv::mta::icon_set_type_enum::___3Flags);
    EXPECT_EQ(c[3].iconId, 2);
    EXPECT_EQ(c[4].iconSet, kiv::mta::icon_set_type_enum::___4Rating);
    // The last condition names an icon set but no iconId, which is held as -1. The 2 of the
    // condition before must not carry over, and the comparison below shows that -1 is not written
    // out.
    EXPECT_EQ(c[4].iconId, -1);
    EXPECT_EQ(diff("<sortState ref=\"A2:E9\">" + conditions + "</sortState>",
                   written([&](kiv::xml::xml_writer& w) { kiv::write_sort_state(w, *state); })),
              "");
}

// A filter, a sort state or a sort condition whose ref names no range, and
// a filter column whose colId is no number, are left out with what they hold;
// another value that cannot be used throws to the part's reader, which
// leaves the attribute out.
TEST(AutoFilter, RecordsOfNoPlaceAreLeftOut) {
    const auto marked = read_filter("<autoFilter ref=\"$A1:C9\"/>");
    // A dollar sign in front of the column does not spoil the range: "$A1:C9" still ends in row 9.
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->ref.last.row, 9);
    // "A1:" has a first cell and no last one, so no filter is made at all and its filterColumn
    // goes with it.
    EXPECT_FALSE(read_filter("<autoFilter ref=\"A1:\"><filterColumn colId=\"0\"/></autoFilter>"));
    const auto column = read_filter("<autoFilter ref=\"A1:C9\"><filterColumn colId=\"x\"><filters><filter val=\"a\"/>"
                                    "</filters></filterColumn><filterColumn colId=\"1\"/></autoFilter>");
    ASSERT_TRUE(column);
    ASSERT_EQ(column->columns.size(), 1u);
    EXPECT_EQ(column->columns[0].colId, 1);
    // The value "a" belonged to the column with colId "x". The column that remains must not pick
    // it up.
    EXPECT_FALSE(column->columns[0].filters);
    const auto sorted = read_filter("<autoFilter ref=\"A1:C9\"><sortState ref=\"A1:C9\"><sortCondition ref=\"B\"/>"
                                    "<sortCondition ref=\"B1:B9\"/></sortState></autoFilter>");
    ASSERT_TRUE(sorted && sorted->sort_state);
    // "B" names a column without a row and is dropped alone. The sort state and its other
    // condition, B1:B9, stay.
    ASSERT_EQ(sorted->sort_state->conditions.size(), 1u);
    EXPECT_EQ(sorted->sort_state->conditions[0].ref.last.row, 9);
    const auto unsorted = read_filter("<autoFilter ref=\"A1:C9\"><sortState ref=\"1e999\"><sortCondition ref=\"B1:B9\"/>"
                                      "</sortState></autoFilter>");
    ASSERT_TRUE(unsorted);
    // Here the sort state's own ref is refused, so its condition is lost although B1:B9 is a good
    // range. The filter around it is kept.
    EXPECT_FALSE(unsorted->sort_state);
    // An unknown enumeration name is treated differently from a ref that names no range: it
    // throws. The search looks for a part of the message, which leaves room for other text around
    // it.
    EXPECT_NE(thrown_text([] {
                  read_filter("<autoFilter ref=\"A1\"><sortState ref=\"A1\" sortMethod=\"quick\"/></autoFilter>");
              }).find("invalid enumeration string value: \"quick\""),
              std::string::npos);
}

// ---- page layout ----

TEST(PageLayout, Measures) {
    // The probe is used only for its conversion member. No node is fed, so `on` is left unset.
    element_probe p;
    kiv::universal_measure m;
    p.str_to_universal_measure(kiv::xml_value("8.5in"), &m);
    EXPECT_EQ(m.unit, kiv::mta::universal_measure_enum::in);
    // The number behind the enumerator is pinned as well, so reordering the enumeration makes this
    // check fail.
    EXPECT_EQ(int(m.unit), 5);
    EXPECT_EQ(m.value, 8.5);
    // A space in front of the number is skipped, but one between number and unit becomes part of
    // the unit name. So " 297mm" is read, while "210 mm" below is refused for the unit " mm".
    p.str_to_universal_measure(kiv::xml_value(" 297mm"), &m);
    EXPECT_EQ(m.unit, kiv::mta::universal_measure_enum::mm);
    EXPECT_EQ(m.value, 297.0);
    // Without a unit the text left after the number is empty, and the empty name is refused. No
    // unit is assumed for a bare 8.5.
    EXPECT_EQ(thrown_text([&] { p.str_to_universal_measure(kiv::xml_value("8.5"), &m); }), "invalid enumeration string value: \"\"");
    EXPECT_EQ(thrown_text([&] { p.str_to_universal_measure(kiv::xml_value("210 mm"), &m); }),
              "invalid enumeration string value: \" mm\"");
    // Checks only that something is thrown, by comparing with the text that stands for no
    // exception. What the message says for a missing number is left open.
    EXPECT_NE(thrown_text([&] { p.str_to_universal_measure(kiv::xml_value("mm"), &m); }), "<nothing thrown>");
}

TEST(PageLayout, ReadersKeepWhatTheElementsLeaveOut) {
    kiv::page_margins_t margins;
    // The records start with values that differ from the defaults. A reader that only overwrote
    // the attributes it finds would leave 5, 8 and "stale" in place, and the checks below would
    // see it.
    margins.right = 5;
    kiv::page_setup_t setup;
    setup.paperSize = 8;
    kiv::header_footer hf;
    hf.oddFooter = "stale";
    kiv::print_options_t options;
    std::unordered_map<int, kiv::page_break> breaks;
    std::optional<kiv::drawing_HF> drawing;
    read_with("<worksheet><pageMargins left=\"1\"/><pageSetup orientation=\"landscape\" paperHeight=\"297mm\"/>"
              "<headerFooter differentFirst=\"1\"><firstHeader>&amp;CTitle</firstHeader></headerFooter>"
              "<printOptions gridLines=\"true\"/><rowBreaks><brk id=\"4\" man=\"1\" max=\"16383\"/>"
              "<brk id=\"4\" min=\"2\"/><brk id=\"9\"/></rowBreaks><drawingHF r:id=\"rId3\" lho=\"2\" rfe=\"5\"/></worksheet>",
              [&](element_probe& p, const xml_node_t* n) {
                  // The braced list calls all six readers on each node before the loop looks at
                  // the first answer. That works because a reader skips nodes that are not its
                  // own; the first answer other than skipped is passed on.
                  for (const auto answer : {p.assignment_pageMargins(n, margins), p.assignment_pageSetup(n, setup),
                                            p.assignment_headerFooter(n, hf), p.assignment_printOptions(n, options),
                                            p.assignment_pageBreak(n, breaks), p.assignment_drawingHF(n, drawing)})
                      if (answer != status_t::skipped) return answer;
                  return status_t::skipped;
              });
    EXPECT_EQ(margins.left, 1.0);
    EXPECT_EQ(margins.right, 0.07);  // reset by the element
    EXPECT_EQ(margins.top, 0.075);
    EXPECT_EQ(margins.footer, 0.03);
    EXPECT_EQ(setup.orientation, kiv::mta::orientation_enum::landscape);
    EXPECT_EQ(setup.paperSize, 1);  // what leaving it out means (letter)
    EXPECT_EQ(setup.paperHeight, 297.0);
    EXPECT_TRUE(hf.differentFirst);
    EXPECT_EQ(hf.firstHeader, "&CTitle");
    EXPECT_EQ(hf.oddFooter, "");  // reset by the element
    // Neither attribute is given, and for both the absence means true, unlike differentFirst,
    // which has to be set.
    EXPECT_TRUE(hf.alignWithMargins);
    EXPECT_TRUE(hf.scaleWithDoc);
    EXPECT_EQ(options.gridLines, 1);
    // gridLinesSet is on when it is left out, so giving gridLines alone is enough to have both
    // set.
    EXPECT_EQ(options.gridLinesSet, 1);
    // Three brk elements give two entries, because the map is keyed by id and 4 occurs twice. The
    // size is asserted first since operator[] on the map would otherwise add an empty entry for a
    // missing id.
    ASSERT_EQ(breaks.size(), 2u);
    EXPECT_FALSE(breaks[4].manual);  // the second element with that id wins
    EXPECT_EQ(breaks[4].min, 2);
    ASSERT_TRUE(drawing);
    EXPECT_EQ(drawing->rid, "rId3");
    EXPECT_EQ(drawing->lho, 2);
    EXPECT_EQ(drawing->rfe, 5);
}

TEST(PageLayout, Writers) {
    using kiv::xml::xml_writer;
    // Defaults write nothing.
    EXPECT_EQ(written([](xml_writer& w) {
                  // The third argument is the relationship id of the printer settings. It has to
                  // be empty here too, as an id is a reason to write the element.
                  kiv::write_page_setup(w, kiv::page_setup_t{}, "");
                  kiv::write_page_margins(w, kiv::page_margins_t{});
                  kiv::write_header_footer(w, kiv::header_footer{});
                  kiv::write_print_options(w, kiv::print_options_t{});
                  kiv::write_page_breaks(w, "rowBreaks", {});
              }),
              "");
    kiv::page_setup_t setup;
    setup.paperSize = 8;
    // Changing the paper size is enough to have the element written, and pageOrder then comes
    // along although it was left at its default.
    EXPECT_EQ(written([&](xml_writer& w) { kiv::write_page_setup(w, setup, ""); }),
              "<pageSetup paperSize=\"8\" pageOrder=\"downThenOver\"/>");
    // Clearing all flags is what makes usePrinterDefaults="false" appear: that flag is set in a
    // fresh record and is written only when it is off.
    setup.flags = 0;
    // Unit and value are separate fields and are joined on writing, so mm and 297 give "297mm".
    setup.paper_height_unit = kiv::mta::universal_measure_enum::mm;
    setup.paperHeight = 297;
    setup.orientation = kiv::mta::orientation_enum::landscape;
    EXPECT_EQ(diff("<pageSetup paperSize=\"8\" pageOrder=\"downThenOver\" usePrinterDefaults=\"false\" "
                   "orientation=\"landscape\" paperHeight=\"297mm\" r:id=\"rId1\"/>",
                   written([&](xml_writer& w) { kiv::write_page_setup(w, setup, "rId1"); })),
              "");
    kiv::page_margins_t margins;
    margins.left = margins.right = margins.top = margins.bottom = 0.7;
    // Header and footer were not set, yet the element carries all six margins, with 0.3 for those
    // two from the fresh record.
    EXPECT_EQ(written([&](xml_writer& w) { kiv::write_page_margins(w, margins); }),
              "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.7\" bottom=\"0.7\" header=\"0.3\" footer=\"0.3\"/>");
    kiv::header_footer hf;
    // The text holds an ampersand and angle brackets, which must be escaped in the output:
    // "&L<left>" becomes "&amp;L&lt;left&gt;". The header and footer texts that stay empty get no
    // element.
    hf.oddHeader = "&L<left>";
    hf.differentFirst = true;
    hf.firstFooter = "first";
    EXPECT_EQ(diff("<headerFooter differentFirst=\"1\"><oddHeader>&amp;L&lt;left&gt;</oddHeader>"
                   "<firstFooter>first</firstFooter></headerFooter>",
                   written([&](xml_writer& w) { kiv::write_header_footer(w, hf); })),
              "");
    // In each entry the first value marks a manual break, the second is written as pt and the
    // third as max. Id 9 is listed before id 4 on purpose of no order: the map has none of its
    // own.
    std::unordered_map<int, kiv::page_break> breaks{{9, {true, false, 16383, 0}}, {4, {false, true, 0, 0}}};
    // The writer sorts by id, so 4 comes before 9 whatever order the map gives. The count covers
    // both breaks, while manualBreakCount is 1 because only id 9 is manual. Values of 0 are not
    // written.
    EXPECT_EQ(written([&](xml_writer& w) { kiv::write_page_breaks(w, "colBreaks", breaks); }),
              "<colBreaks count=\"2\" manualBreakCount=\"1\"><brk id=\"4\" pt=\"1\"/>"
              "<brk id=\"9\" max=\"16383\" man=\"1\"/></colBreaks>");
}

// ---- views ----

std::vector<kiv::sheet_view> read_views(const std::string& xml) {
    std::vector<kiv::sheet_view> views;
    read_with(xml, [&](element_probe& p, const xml_node_t* n) { return p.assignment_sheetViews(n, views); });
    return views;
}

TEST(SheetViews, ViewsPanesAndSelections) {
    const auto views = read_views(
        "<sheetViews><sheetView/><sheetView showGridLines=\"0\" rightToLeft=\"1\" zoomScale=\"80\" topLeftCell=\"B2\" "
        "workbookViewId=\"1\" view=\"pageLayout\"><pane xSplit=\"3\" ySplit=\"2\" topLeftCell=\"D3\" "
        "activePane=\"bottomRight\" state=\"frozen\"/><selection pane=\"topRight\" activeCell=\"D1\" sqref=\"D1\"/>"
        "<selection pane=\"bottomRight\" activeCell=\"E5\" activeCellId=\"1\" sqref=\"A1:B3 E5\"/></sheetView>"
        "</sheetViews>");
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].flags, kiv::sheet_view_flag::defaults);
    // An empty sheetView reads as view 0 and zoomScale 0, where 0 stands for not given. The
    // expected output below shows that neither is then written.
    EXPECT_EQ(views[0].view, 0);
    EXPECT_EQ(views[0].zoomScale, 0);
    const kiv::sheet_view& v = views[1];
    // showGridLines is on by default and "0" clears its bit, 0x08; rightToLeft is off by default
    // and "1" sets its bit, 0x02. The other bits must keep their defaults.
    EXPECT_EQ(v.flags, (kiv::sheet_view_flag::defaults & ~0x08) | 0x02);
    EXPECT_EQ(v.zoomScale, 80);
    EXPECT_EQ(v.workbookViewId, 1);
    // The view kind is held as a number, and "pageLayout" is 2.
    EXPECT_EQ(v.view, 2);
    EXPECT_EQ(v.topLeftCell.row, 2);
    ASSERT_TRUE(v.pane);
    EXPECT_EQ(v.pane->xSplit, 3.0);
    EXPECT_EQ(v.pane->ySplit, 2.0);
    EXPECT_EQ(v.pane->state, kiv::mta::pane_state_enum::frozen);
    ASSERT_EQ(v.selections.size(), 2u);
    // Columns count from 1, so D1 gives 4.
    EXPECT_EQ(v.selections[0].active_col, 4);
    // The id counts the ranges of sqref from 0. In "A1:B3 E5" the active cell E5 lies in the
    // second range, hence 1.
    EXPECT_EQ(v.selections[1].activeCellId, 1);
    EXPECT_EQ(v.selections[1].sqref.size(), 2u);

    const std::string text = written([&](kiv::xml::xml_writer& w) { kiv::write_sheet_views(w, views); });
    // activeCellId counts to E5 in the order the ranges are written.
    for (const char* ranges : {"activeCellId=\"1\" sqref=\"A1:B3 E5", "sqref=\"E5 A1:B3"}) {
        const std::string expected =
            "<sheetViews><sheetView workbookViewId=\"0\"></sheetView><sheetView view=\"pageLayout\" rightToLeft=\"1\" "
            "showGridLines=\"0\" topLeftCell=\"B2\" workbookViewId=\"1\" zoomScale=\"80\"><pane activePane=\"bottomRight\" "
            "state=\"frozen\" topLeftCell=\"D3\" xSplit=\"3\" ySplit=\"2\"/><selection pane=\"topRight\" "
            "activeCell=\"D1\" sqref=\"D1\"/><selection pane=\"bottomRight\" activeCell=\"E5\" " +
            std::string(ranges) + "\"/></sheetView></sheetViews>";
        // One match ends the whole test as passed, so a further check has to go above this loop.
        // If neither form matches, the failure below shows what was written.
        if (diff(expected, text).empty()) return;
    }
    ADD_FAILURE() << text;
}

// "A0" and "XFE1" read as cells outside the sheet; writing them as an empty
// topLeftCell made a file that did not load again.
TEST(SheetViews, TopLeftCellOutsideTheSheetIsNotWrittenEmpty) {
    // The cases cover the topLeftCell of a view and of a pane. "A0" has no valid row, and XFE is
    // column 24*676 + 6*26 + 5 = 16385, one past the last column, XFD.
    const auto views = read_views(
        "<sheetViews><sheetView topLeftCell=\"A0\"><pane ySplit=\"2\" topLeftCell=\"A0\"/></sheetView>"
        "<sheetView topLeftCell=\"XFE1\"/></sheetViews>");
    ASSERT_EQ(views.size(), 2u);
    const std::string text = written([&](kiv::xml::xml_writer& w) { kiv::write_sheet_views(w, views); });
    // Searching the whole text for the attribute name covers all three places at once.
    EXPECT_EQ(text.find("topLeftCell"), std::string::npos) << text;
}

TEST(SheetViews, PivotSelections) {
    const auto views = read_views(
        "<sheetViews><sheetView><pivotSelection pane=\"bottomLeft\" showHeader=\"1\" activeRow=\"4\" r:id=\"rId2\">"
        "<pivotArea type=\"data\" outline=\"0\" fieldPosition=\"1\" offset=\"A1:B2\"><references count=\"2\">"
        "<reference field=\"1\" count=\"1\" selected=\"0\" sumSubtotal=\"1\"><x v=\"3\"/></reference>"
        "<reference field=\"2\"><x v=\"7\"/></reference></references></pivotArea></pivotSelection></sheetView>"
        "</sheetViews>");
    ASSERT_EQ(views.size(), 1u);
    ASSERT_EQ(views[0].pivot_selections.size(), 1u);
    const auto& s = views[0].pivot_selections[0];
    EXPECT_TRUE(s.showHeader);
    EXPECT_EQ(s.activeRow, 4);
    EXPECT_EQ(s.rid, "rId2");
    EXPECT_EQ(s.pane, kiv::mta::pane_enum::bottomLeft);
    ASSERT_TRUE(s.area);
    EXPECT_EQ(s.area->type, kiv::mta::pivot_area_type_enum::data);
    EXPECT_EQ(s.area->offset.last.col, 2);
    ASSERT_EQ(s.area->references.size(), 2u);
    // The value comes from the x element inside the reference, not from an attribute of the
    // reference itself. The second reference below holds 7, so the two do not overwrite each
    // other.
    EXPECT_EQ(s.area->references[0].x, 3);
    // Compares the whole set of flags: sumSubtotal is the only bit on, as selected="0" must leave
    // the selected bit off.
    EXPECT_EQ(s.area->references[0].flags, kiv::reference_flag::sumSubtotal);
    EXPECT_EQ(s.area->references[1].x, 7);
    EXPECT_EQ(s.area->references[1].field, 2);
}

// ---- sheet properties, protection and embedded objects ----

TEST(SheetProperties, ProtectionStartsFromTheSchemaDefaults) {
    const auto read = [](const std::string& attributes) {
        kiv::sheet_protection record;
        // A value the element does not give, put in beforehand to show that the reader resets the
        // record before filling it.
        record.password = "stale";
        read_with("<sheetProtection " + attributes + "/>",
                  [&](element_probe& p, const xml_node_t* n) { return p.assignment_sheetProtection(n, record); });
        return record;
    };
    // Absent actions are protected, but for selecting cells, objects and scenarios.
    const kiv::sheet_protection plain = read("sheet=\"1\" objects=\"1\" scenarios=\"1\"");
    EXPECT_TRUE(plain.sheet);
    // 0x7ff0 covers the actions that are protected when their attributes are absent. The bits
    // 0x0004 and 0x0008 are there only because objects and scenarios were set to 1.
    EXPECT_EQ(plain.flags, 0x7ff0 | 0x0004 | 0x0008);
    EXPECT_EQ(plain.password, "");
    const kiv::sheet_protection allowing = read("sheet=\"1\" formatCells=\"0\" sort=\"false\" selectLockedCells=\"1\"");
    // A "0" or "false" clears the bit of its action, here 0x0400 and 0x2000, and
    // selectLockedCells="1" sets 0x0001. The result is 0x5bf1. Objects and scenarios are absent,
    // so their bits stay off.
    EXPECT_EQ(allowing.flags, (0x7ff0 & ~0x0400 & ~0x2000) | 0x0001);
    const kiv::sheet_protection hashed =
        read("sheet=\"1\" algorithmName=\"SHA-512\" hashValue=\"aGFzaA==\" saltValue=\"c2FsdA==\" spinCount=\"100000\"");
    // The algorithm name is held as its number in an enumeration, while hash and salt are kept as
    // the text of their attributes.
    EXPECT_EQ(hashed.algorithmName, 9);
    EXPECT_EQ(hashed.hashValue, "aGFzaA==");
    EXPECT_EQ(hashed.saltValue, "c2FsdA==");
    EXPECT_EQ(hashed.spinCount, 100000);
    // The name must match exactly. "SHA512" without the hyphen is not found, and the index -1 that
    // stands for not found is refused with an exception.
    EXPECT_TRUE(contains(thrown_text([&] { read("algorithmName=\"SHA512\""); }),
                         "Enumeration subscript out of bounds: -1\""));
}

TEST(SheetProperties, PropertiesFormatPhoneticAndPublishing) {
    grid_test::grid_book b;
    // assignment_sheetPr needs a real table, because the outline settings are stored on the table
    // and not in sheet_prop.
    kiv::worktable_t& table = b.table();
    std::optional<kiv::sheet_prop> props;
    std::optional<kiv::sheet_format_pr> format;
    std::optional<kiv::mta::phonetic_prop> phonetic;
    std::vector<kiv::web_publish_item> items;
    read_with("<worksheet><sheetPr codeName=\"Sheet_1\" filterMode=\"true\" syncRef=\"C4\"><tabColor rgb=\"FF00B050\"/>"
              "<outlinePr summaryBelow=\"0\" applyStyles=\"1\"/><pageSetUpPr fitToPage=\"1\"/></sheetPr>"
              "<sheetFormatPr zeroHeight=\"1\" thickTop=\"0\" outlineLevelRow=\"3\" defaultRowHeight=\"12.8\"/>"
              "<phoneticPr fontId=\"2\" type=\"Hiragana\"/><webPublishItems count=\"2\"><webPublishItem id=\"1\" "
              "divId=\"d\" sourceRef=\"A1:B2\" destinationFile=\"f.htm\"/><webPublishItem id=\"2\" sourceType=\"chart\" "
              "sourceObject=\"c\" destinationFile=\"g.htm\"/></webPublishItems></worksheet>",
              [&](element_probe& p, const xml_node_t* n) {
                  // As with the page layout readers, all four are called on each node, and the
                  // first answer other than skipped counts.
                  for (const auto answer : {p.assignment_sheetPr(n, &table, props), p.assignment_sheetFormatPr(n, format),
                                            p.assignment_phoneticPr(n, phonetic), p.assignment_webPublishItems(n, items)})
                      if (answer != status_t::skipped) return answer;
                  return status_t::skipped;
              });
    ASSERT_TRUE(props);
    EXPECT_EQ(props->codeName, "Sheet_1");
    EXPECT_TRUE(props->filterMode);
    EXPECT_EQ(props->syncRef.col, 3);
    EXPECT_EQ(props->tab_color.rgb, 0xFF00B050u);
    EXPECT_EQ(props->tab_color.theme, 0);
    EXPECT_TRUE(props->fitToPage);
    EXPECT_FALSE(table.summary_below);
    // The outlinePr element gives only summaryBelow and applyStyles. summaryRight is absent, which
    // means true.
    EXPECT_TRUE(table.summary_right);
    EXPECT_TRUE(table.apply_styles);
    ASSERT_TRUE(format);
    EXPECT_TRUE(format->zeroHeight);
    EXPECT_FALSE(format->thickTop);
    EXPECT_EQ(format->outlineLevelRow, 3);
    EXPECT_FALSE(format->baseColWidth);  // left out
    EXPECT_FALSE(format->defaultColWidth);
    EXPECT_EQ(format->defaultRowHeight, 12.8);
    EXPECT_TRUE(props->published);  // what leaving them out means
    EXPECT_TRUE(props->enableFormatConditionsCalculation);
    EXPECT_TRUE(props->autoPageBreaks);
    ASSERT_TRUE(phonetic);
    EXPECT_EQ(phonetic->fontId, 2);
    EXPECT_EQ(phonetic->type, kiv::mta::phonetic_type_enum::Hiragana);
    EXPECT_EQ(phonetic->alignment, kiv::mta::phonetic_alignment_enum::noControl);
    ASSERT_EQ(items.size(), 2u);
    // The first item has no sourceType and is read as sheet; the second names chart.
    EXPECT_EQ(items[0].sourceType, kiv::mta::web_source_type_enum::sheet);
    EXPECT_EQ(items[0].sourceRef.last.row, 2);
    EXPECT_EQ(items[1].sourceType, kiv::mta::web_source_type_enum::chart);
    EXPECT_EQ(items[1].destinationFile, "g.htm");

    // thickTop="0" is read but not written back, as it equals the default, and the attributes that
    // were absent stay absent. The outlinePr element is built from the table's fields, which is
    // why the writer is given the table as well.
    EXPECT_EQ(diff("<sheetPr codeName=\"Sheet_1\" filterMode=\"1\" syncRef=\"C4\"><tabColor rgb=\"FF00B050\"/>"
                   "<outlinePr applyStyles=\"1\" summaryBelow=\"0\"/><pageSetUpPr fitToPage=\"1\"/></sheetPr>"
                   "<sheetFormatPr zeroHeight=\"1\" outlineLevelRow=\"3\" defaultRowHeight=\"12.8\"/>",
                   written([&](kiv::xml::xml_writer& w) {
                       kiv::write_sheet_pr(w, props, table);
                       kiv::write_sheet_format_pr(w, format);
                   })),
              "");
    // The element is written even when there is no record, with a default row height of 15.
    EXPECT_EQ(written([](kiv::xml::xml_writer& w) { kiv::write_sheet_format_pr(w, std::nullopt); }),
              "<sheetFormatPr defaultRowHeight=\"15\"/>");
}

TEST(SheetProperties, EmbeddedObjects) {
    std::vector<kiv::ole_object> objects;
    read_with("<oleObjects><oleObject progId=\"Package\" dvAspect=\"DVASPECT_ICON\" shapeId=\"1025\" r:id=\"rId4\">"
              "<objectPr defaultSize=\"0\" autoPict=\"0\" r:id=\"rId5\"><anchor moveWithCells=\"1\"><from>"
              "<xdr:col>2</xdr:col><xdr:colOff>9525</xdr:colOff><xdr:row>5</xdr:row><xdr:rowOff>0</xdr:rowOff>"
              "</from><to><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>9</xdr:row><xdr:rowOff>1</xdr:rowOff>"
              "</to></anchor></objectPr></oleObject><oleObject progId=\"Other\" oleUpdate=\"OLEUPDATE_ONCALL\" "
              "link=\"[1]!x\" shapeId=\"1026\"/></oleObjects>",
              [&](element_probe& p, const xml_node_t* n) { return p.assignment_oleObjects(n, objects); });
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].progId, "Package");
    // The aspect and, further down, the update mode are held as numbers: DVASPECT_ICON is 1 and
    // OLEUPDATE_ONCALL is 1.
    EXPECT_EQ(objects[0].dvAspect, 1);
    EXPECT_EQ(objects[0].shapeId, 1025);
    EXPECT_EQ(objects[0].rid, "rId4");
    ASSERT_TRUE(objects[0].object_pr);
    EXPECT_EQ(objects[0].object_pr->rid, "rId5");
    EXPECT_TRUE(objects[0].object_pr->anchor.moveWithCells);
    // Anchor columns and rows are kept as they stand in the text, 2 and 5, without the shift to
    // counting from 1 that cell references use.
    EXPECT_EQ(objects[0].object_pr->anchor.from_col, 2);
    EXPECT_EQ(objects[0].object_pr->anchor.from_col_off, 9525);
    EXPECT_EQ(objects[0].object_pr->anchor.from_row, 5);
    EXPECT_EQ(objects[0].object_pr->anchor.to_row_off, 1);
    // The second object has no objectPr element, so the pointer must be null and not an empty
    // record.
    EXPECT_FALSE(objects[1].object_pr);
    EXPECT_EQ(objects[1].oleUpdate, 1);
    EXPECT_EQ(objects[1].link, "[1]!x");

    // A cell of the anchor that is no number places nothing: the object is
    // read without its properties and anchor, with a message.
    for (const char* bad : {"<xdr:col>abc</xdr:col>", "<xdr:row></xdr:row>"}) {
        std::vector<kiv::ole_object> read;
        // Leaves another message behind first, so the comparison below can only be met by the
        // message of this round's read.
        kiv::runtime_message::get().add_msg("before");
        read_with(std::string("<oleObjects><oleObject progId=\"Package\" shapeId=\"1025\" r:id=\"rId4\"><objectPr "
                              "r:id=\"rId5\"><anchor moveWithCells=\"1\"><from>") +
                      bad + "<xdr:colOff>0</xdr:colOff></from><to><xdr:col>4</xdr:col></to></anchor></objectPr>"
                            "</oleObject></oleObjects>",
                  [&](element_probe& p, const xml_node_t* n) { return p.assignment_oleObjects(n, read); });
        ASSERT_EQ(read.size(), 1u);
        // The object's own attributes survive the bad anchor; only what objectPr holds is given
        // up.
        EXPECT_EQ(read[0].shapeId, 1025);
        EXPECT_FALSE(read[0].object_pr);
        // Seven characters after the opening bracket give the element name: "xdr:col" or
        // "xdr:row".
        const std::string element = std::string(bad).substr(1, 7);
        // Index 5 is the letter after "<xdr:", which tells the cases apart. With 'c' the text is
        // "abc" and "is no number"; with 'r' the text is empty and "is missing".
        EXPECT_EQ(kiv::runtime_message::get().text(),
                  "A part, element " + element + ": the text \"" + (bad[5] == 'c' ? "abc" : "") + "\" " +
                      (bad[5] == 'c' ? "is no number" : "is missing") +
                      "; the object is read without its properties and anchor (objectPr).");
    }
}

TEST(SheetProperties, HexColoursAreExactlySixOrEightDigitsAndOthersAreNone) {
    const auto rgb = [](const std::string& value) {
        // A fresh record for each call, so the result comes from this element alone and not from
        // an earlier colour.
        kiv::color_t color;
        read_with("<tabColor rgb=\"" + value + "\"/>",
                  [&](element_probe& p, const xml_node_t* n) {
                      // The probe also receives the root node. Picking tabColor by name keeps the
                      // colour reader away from it.
                      return std::string(n->name) == "tabColor" ? p.assign_element_color(n, color) : status_t::skipped;
                  });
        return color.rgb;
    };
    EXPECT_EQ(rgb("FF00B050"), 0xFF00B050u);
    // Lower-case digits are accepted, and a given alpha is kept: 80 stays and is not raised to FF.
    EXPECT_EQ(rgb("80ff0000"), 0x80FF0000u);
    EXPECT_EQ(rgb("00B050"), 0xFF00B050u);  // RGB alone is opaque
    // One to five digits, as some writers give for no colour, are none.
    for (const char* none : {"0", "FF", "F00", "FFFFF"}) {
        kiv::runtime_message::get().add_msg("before");
        // No colour is held as 0, so the value alone does not tell why. The message checked next
        // does.
        EXPECT_EQ(rgb(none), 0u) << none;
        EXPECT_EQ(kiv::runtime_message::get().text(), "A part, element tabColor: the rgb \"" + std::string(none) +
                                                           "\" is too short to be a colour; it is read as no colour.");
    }
    // Nor is anything else that is not six or eight hexadecimal digits.
    for (const char* bad : {"", "FED+", "FF00B05", "FF00B0500", "GG00B050", "FF 0B050", "+FF00B05"}) {
        kiv::runtime_message::get().add_msg("before");
        EXPECT_EQ(rgb(bad), 0u) << bad;
        EXPECT_EQ(kiv::runtime_message::get().text(), "A part, element tabColor: the rgb \"" + std::string(bad) +
                                                           "\" is not 6 or 8 hexadecimal digits; it is read as no colour.");
    }
}

// ---- the same elements through the grid reader ----

TEST(SheetProperties, TheGridReaderFillsTheWorktablesRecords) {
    grid_test::grid_book b;
    // The elements go in as parts of one worksheet, so this covers the grid reader's passing each
    // element on to its reader and storing the result in the table's data.
    b.read_grid("<sheetPr><tabColor theme=\"4\"/><outlinePr summaryRight=\"0\"/></sheetPr><sheetData/>"
                "<sheetProtection sheet=\"1\" autoFilter=\"0\"/><autoFilter ref=\"A1:B5\"><filterColumn colId=\"1\">"
                "<filters><filter val=\"x\"/></filters></filterColumn></autoFilter><sortState ref=\"A2:B5\">"
                "<sortCondition ref=\"B2:B5\"/></sortState><phoneticPr fontId=\"1\"/><drawingHF r:id=\"rId9\" cfo=\"1\"/>"
                "<webPublishItems><webPublishItem id=\"4\" divId=\"x\" sourceType=\"range\" destinationFile=\"a\"/>"
                "</webPublishItems>");
    const kiv::worktable_data& d = b.table().get_data();
    ASSERT_TRUE(d.sheet_pr);
    EXPECT_EQ(d.sheet_pr->tab_color.theme, 4);
    EXPECT_FALSE(b.table().summary_right);
    EXPECT_TRUE(b.table().is_protected());
    // autoFilter="0" clears 0x10, which leaves 0x7fe0. Objects and scenarios are absent, so 0x0004
    // and 0x0008 are off.
    EXPECT_EQ(d.protection.flags, 0x7ff0 & ~0x10);
    ASSERT_TRUE(d.auto_filter && d.auto_filter->columns.size() == 1 && d.auto_filter->columns[0].filters);
    EXPECT_EQ(d.auto_filter->columns[0].filters->val, "x");
    // This sortState stands next to the autoFilter and not inside it, so it belongs to the sheet's
    // data and not to the filter's own sort_state.
    ASSERT_TRUE(d.sort_state);
    ASSERT_EQ(d.sort_state->conditions.size(), 1u);
    EXPECT_EQ(d.sort_state->conditions[0].ref.first.col, 2);
    ASSERT_TRUE(d.phonetic_pr);
    EXPECT_EQ(d.phonetic_pr->fontId, 1);
    ASSERT_TRUE(d.drawing_hf);
    EXPECT_EQ(d.drawing_hf->cfo, 1);
    ASSERT_EQ(d.web_publish_items.size(), 1u);
    EXPECT_EQ(d.web_publish_items[0].sourceType, kiv::mta::web_source_type_enum::range);
}

}  // namespace
