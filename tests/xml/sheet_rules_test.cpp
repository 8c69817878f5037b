// Conditional formats and data validations of the worksheet part: read into
// their records, written back from them, and malformed pieces that never
// fail the load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/xml/xl_xml/enums/cf_enums.h"
#include "grid_book.h"

namespace {

using grid_test::grid_book;

// The children of the written worksheet with one of the names, in order.
std::vector<xml_test::element_t> written(grid_book& b, std::string_view name) {
    // Each call writes the sheet anew and parses the result, so it shows the records as they are
    // at that moment. Only direct children of the worksheet are looked at; an element of the name
    // nested deeper is not found.
    std::vector<xml_test::element_t> found;
    for (const auto& child : xml_test::parse_tree(b.write_sheet()).children)
        if (child.name == name) found.push_back(child);
    return found;
}

// Builds the expected value of a range comparison from the text of an sqref, as in ranges("A1:A3
// C1"), so tests can compare sets without spelling out row and column numbers.
kiv::range_set_t ranges(const char* text) {
    kiv::range_set_t set;
    kiv::string_to_cell_range_set(text, set);
    return set;
}

// Gives a reference into the book's table, not a copy, so it must not be used after `b` is gone.
const kiv::worktable_data& data(grid_book& b) { return b.table().get_data(); }

TEST(SheetRules, ConditionalFormatsAreReadIntoTheirRecords) {
    grid_book b;
    // One rule of each shape the records tell apart: formulas, a time period, and the three kinds
    // with a nested element of their own, colour scale, data bar and icon set. Attributes are
    // given values whose loss would show, such as aboveAverage, showValue and gte set to 0.
    b.read_grid(
        "<sheetData/>"
        "<conditionalFormatting sqref=\"A1:A3 C1\"><cfRule type=\"cellIs\" dxfId=\"2\" priority=\"1\" "
        "stopIfTrue=\"1\" operator=\"between\"><formula>1</formula><formula>A1&amp;\"&lt;\"</formula></cfRule>"
        "<cfRule type=\"timePeriod\" priority=\"2\" timePeriod=\"lastWeek\" aboveAverage=\"0\"/>"
        "</conditionalFormatting>"
        "<conditionalFormatting sqref=\"B1:B9\"><cfRule type=\"colorScale\" priority=\"3\"><colorScale>"
        "<cfvo type=\"min\"/><cfvo type=\"percentile\" val=\"50\"/><cfvo type=\"max\"/>"
        "<color rgb=\"FFF8696B\"/><color theme=\"4\" tint=\"-0.25\"/><color rgb=\"FF63BE7B\"/></colorScale></cfRule>"
        "<cfRule type=\"dataBar\" priority=\"4\"><dataBar minLength=\"0\" maxLength=\"100\" showValue=\"0\">"
        "<cfvo type=\"num\" val=\"0\"/><cfvo type=\"formula\" val=\"$D$1\"/><color rgb=\"FF638EC6\"/></dataBar>"
        "</cfRule>"
        "<cfRule type=\"iconSet\" priority=\"5\"><iconSet iconSet=\"3Arrows\" reverse=\"1\" showValue=\"0\">"
        "<cfvo type=\"percent\" val=\"0\"/><cfvo type=\"percent\" val=\"33\" gte=\"0\"/>"
        "<cfvo type=\"percent\" val=\"67\"/></iconSet></cfRule></conditionalFormatting>");
    const auto& formats = data(b).conditional_formats;
    // Fatal, as are the other size checks, because the lines after it index into the list.
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].sqref, ranges("A1:A3 C1"));
    ASSERT_EQ(formats[0].rules.size(), 2u);
    const kiv::cf_rule& cell_is = formats[0].rules[0];
    // The record keeps its enumerations as plain integers, which leaves room for -1 as "not
    // given"; hence the casts in these comparisons.
    EXPECT_EQ(cell_is.type, int(kiv::mta::cf_type_enum::cellIs));
    EXPECT_EQ(cell_is.operator_, int(kiv::mta::cf_operator_enum::between));
    EXPECT_EQ(cell_is.dxfId, 2);
    EXPECT_TRUE(cell_is.stopIfTrue);
    // Both formulas of a between rule are kept.
    ASSERT_EQ(cell_is.formulas.size(), 2u);
    // Formula text is held unescaped: A1&amp;"&lt;" in the file is A1&"<" in the record, so the
    // writer has to escape it again.
    EXPECT_EQ(cell_is.formulas[1].text, "A1&\"<\"");
    const kiv::cf_rule& period = formats[0].rules[1];
    EXPECT_EQ(period.timePeriod, int(kiv::mta::time_period_enum::lastWeek));
    // An operator or dxfId that is not in the file reads as -1. For dxfId this matters because 0
    // is a valid index and must not mean "none".
    EXPECT_EQ(period.operator_, -1);
    EXPECT_EQ(period.dxfId, -1);
    EXPECT_FALSE(period.aboveAverage);

    ASSERT_EQ(formats[1].rules.size(), 3u);
    const auto& scale = formats[1].rules[0].colorScale;
    // The nested record is there only for a rule that has the element, so it is checked before it
    // is dereferenced.
    ASSERT_TRUE(scale);
    ASSERT_EQ(scale->cfvos.size(), 3u);
    EXPECT_EQ(scale->cfvos[1].type, int(kiv::mta::cfvo_type_enum::percentile));
    EXPECT_EQ(scale->cfvos[1].val, "50");
    // Values and colours are kept in two lists, each in file order, and belong together by
    // position: the second colour, theme 4, goes with the percentile 50.
    ASSERT_EQ(scale->colors.size(), 3u);
    // The text is read as one hexadecimal number with alpha in the top byte, so FFF8696B becomes
    // 0xFFF8696B.
    EXPECT_EQ(scale->colors[0].rgb, 0xFFF8696Bu);
    EXPECT_EQ(scale->colors[1].theme, 4);
    // An exact comparison works here because -0.25 is a power of two and has an exact binary form.
    EXPECT_EQ(scale->colors[1].tint, -0.25);
    const auto& bar = formats[1].rules[1].dataBar;
    ASSERT_TRUE(bar);
    // 0 and 100 differ from the 10 and 90 that the format assumes when the attributes are absent,
    // so these checks show that the values were read.
    EXPECT_EQ(bar->minLength, 0);
    EXPECT_EQ(bar->maxLength, 100);
    EXPECT_FALSE(bar->showValue);
    ASSERT_EQ(bar->cfvos.size(), 2u);
    EXPECT_EQ(bar->cfvos[1].val, "$D$1");
    ASSERT_EQ(bar->colors.size(), 1u);
    const auto& icons = formats[1].rules[2].iconSet;
    ASSERT_TRUE(icons);
    // The enumerator has leading underscores because a C++ name cannot begin with a digit.
    EXPECT_EQ(icons->iconSet, kiv::mta::icon_set_type_enum::___3Arrows);
    EXPECT_TRUE(icons->reverse);
    EXPECT_FALSE(icons->showValue);
    ASSERT_EQ(icons->cfvos.size(), 3u);
    EXPECT_FALSE(icons->cfvos[1].gte);
    // gte is true unless the file says otherwise. The third value does not mention it, while the
    // second has gte="0" and reads as false.
    EXPECT_TRUE(icons->cfvos[2].gte);
}

TEST(SheetRules, ValidationsAreReadIntoTheirRecords) {
    grid_book b;
    b.read_grid(
        "<sheetData/>"
        "<dataValidations count=\"3\" xWindow=\"10\" disablePrompts=\"1\">"
        "<dataValidation type=\"list\" allowBlank=\"1\" showErrorMessage=\"1\" sqref=\"F1:F5 H1\">"
        "<formula1>\"yes,no\"</formula1></dataValidation>"
        "<dataValidation type=\"whole\" operator=\"greaterThan\" errorStyle=\"warning\" imeMode=\"off\" "
        "showInputMessage=\"1\" promptTitle=\"Enter\" prompt=\"a number &gt; 1\" errorTitle=\"No\" error=\"too small\" "
        "sqref=\"G2\"><formula1>1</formula1></dataValidation>"
        "<dataValidation type=\"date\" sqref=\"A1:A2\"><formula1>45000</formula1><formula2>46000</formula2>"
        "</dataValidation></dataValidations>");
    // The attributes of dataValidations and the list of its entries share one record, which has to
    // exist before it is dereferenced.
    ASSERT_TRUE(data(b).validations);
    const auto& v = *data(b).validations;
    EXPECT_TRUE(v.disablePrompts);
    EXPECT_EQ(v.xWindow, 10);
    ASSERT_EQ(v.list.size(), 3u);
    EXPECT_EQ(v.list[0].type, int(kiv::mta::data_validation_type_enum::list));
    EXPECT_EQ(v.list[0].sqref, ranges("F1:F5 H1"));
    // The quotes are part of the formula: they make it a literal list of choices and must be kept
    // for writing back.
    EXPECT_EQ(v.list[0].formula1, "\"yes,no\"");
    // Unlike a conditional format rule, which keeps -1, a validation without an operator reads as
    // "between", and one without an error style reads as "stop".
    EXPECT_EQ(v.list[0].operator_, int(kiv::mta::data_validation_operator_enum::between));
    EXPECT_EQ(v.list[0].errorStyle, int(kiv::mta::data_validation_error_style_enum::stop));
    const auto& whole = v.list[1];
    EXPECT_EQ(whole.operator_, int(kiv::mta::data_validation_operator_enum::greaterThan));
    EXPECT_EQ(whole.errorStyle, int(kiv::mta::data_validation_error_style_enum::warning));
    EXPECT_EQ(whole.imeMode, int(kiv::mta::data_validation_ime_mode_enum::off));
    EXPECT_EQ(whole.prompt, "a number > 1");
    EXPECT_EQ(whole.errorTitle, "No");
    EXPECT_TRUE(whole.showInputMessage);
    // Operands of a date validation stay as the text in the file; the day numbers are not turned
    // into dates.
    EXPECT_EQ(v.list[2].formula1, "45000");
    EXPECT_EQ(v.list[2].formula2, "46000");
}

// Each element is written as read when it is already in the writer's form,
// and the writer's form of what another program wrote reads back the same.
TEST(SheetRules, RulesAndValidationsAreWrittenFromTheirRecords) {
    struct case_t {
        const char* read;
        const char* expected;  // null: as read
    };
    // Besides plain round trips, the cases pin down what the writer leaves out. Attributes equal
    // to their defaults go, such as rank="0", an empty text or operator="between" on a validation,
    // while dxfId="0" stays because it names a format. Flags are written as 1 where they were read
    // as "true", and a formula2 of 0 is kept.
    const case_t cases[] = {
        {"<conditionalFormatting sqref=\"A1:A3 C1\"><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" "
         "stopIfTrue=\"1\" operator=\"notBetween\"><formula>1</formula><formula>\"a&lt;b\"</formula></cfRule>"
         "<cfRule type=\"top10\" priority=\"2\" percent=\"1\" bottom=\"1\" rank=\"10\"/></conditionalFormatting>",
         nullptr},
        // A colour of theme 0 is a colour: dropped, the scale had fewer colours than values.
        {"<conditionalFormatting sqref=\"B1:B9\"><cfRule type=\"colorScale\" priority=\"3\"><colorScale>"
         "<cfvo type=\"min\"/><cfvo type=\"percentile\" val=\"50\"/><cfvo type=\"max\"/><color theme=\"0\"/>"
         "<color theme=\"4\" tint=\"-0.25\"/><color rgb=\"FF63BE7B\"/></colorScale></cfRule>"
         "<cfRule type=\"dataBar\" priority=\"4\"><dataBar minLength=\"0\" maxLength=\"100\" showValue=\"0\">"
         "<cfvo type=\"num\" val=\"0\"/><cfvo type=\"formula\" val=\"$D$1\"/><color rgb=\"FF638EC6\"/></dataBar>"
         "</cfRule><cfRule type=\"iconSet\" priority=\"5\"><iconSet iconSet=\"5Quarters\" showValue=\"0\" "
         "percent=\"0\" reverse=\"1\"><cfvo type=\"num\" val=\"0\"/><cfvo type=\"num\" val=\"2\" gte=\"0\"/>"
         "</iconSet></cfRule></conditionalFormatting>",
         nullptr},
        {"<conditionalFormatting pivot=\"1\" sqref=\"D1\"><cfRule type=\"aboveAverage\" priority=\"1\" "
         "aboveAverage=\"0\" stdDev=\"2\" equalAverage=\"1\"/><cfRule type=\"containsText\" priority=\"2\" "
         "operator=\"containsText\" text=\"a&amp;b\" timePeriod=\"today\"><formula>NOT(ISERROR(SEARCH(\"a&amp;b\",D1)))"
         "</formula></cfRule></conditionalFormatting>",
         nullptr},
        // LibreOffice spells out the defaults.
        {"<conditionalFormatting sqref=\"A1:A7\"><cfRule type=\"cellIs\" priority=\"2\" operator=\"greaterThan\" "
         "aboveAverage=\"1\" equalAverage=\"0\" bottom=\"0\" percent=\"0\" rank=\"0\" text=\"\" dxfId=\"0\">"
         "<formula>30</formula></cfRule></conditionalFormatting>",
         "<conditionalFormatting sqref=\"A1:A7\"><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"2\" "
         "operator=\"greaterThan\"><formula>30</formula></cfRule></conditionalFormatting>"},
        {"<dataValidations disablePrompts=\"1\" xWindow=\"5\" yWindow=\"6\" count=\"2\"><dataValidation "
         "type=\"whole\" errorStyle=\"information\" imeMode=\"hiragana\" operator=\"lessThan\" allowBlank=\"1\" "
         "showDropDown=\"1\" showInputMessage=\"1\" showErrorMessage=\"1\" errorTitle=\"t\" error=\"e&lt;\" "
         "promptTitle=\"pt\" prompt=\"p\" sqref=\"A1 B1:B3\"><formula1>10</formula1></dataValidation>"
         "<dataValidation type=\"custom\" sqref=\"C1\"><formula1>AND(C1&gt;0,C1&lt;5)</formula1></dataValidation>"
         "</dataValidations>",
         nullptr},
        {"<dataValidations count=\"1\"><dataValidation allowBlank=\"true\" errorStyle=\"stop\" operator=\"between\" "
         "showDropDown=\"false\" showErrorMessage=\"true\" showInputMessage=\"true\" sqref=\"F1:F2 H1 F3:F5\" "
         "type=\"list\"><formula1>&quot;yes,no&quot;</formula1><formula2>0</formula2></dataValidation>"
         "</dataValidations>",
         "<dataValidations count=\"1\"><dataValidation type=\"list\" allowBlank=\"1\" showInputMessage=\"1\" "
         "showErrorMessage=\"1\" sqref=\"F1:F2 H1 F3:F5\"><formula1>\"yes,no\"</formula1><formula2>0</formula2>"
         "</dataValidation></dataValidations>"},
    };
    for (const case_t& c : cases) {
        grid_book b;
        b.read_grid(std::string("<sheetData/>") + c.read);
        // Both sides are parsed before they are compared, and attributes are held in a map, so
        // their order and the way quotes are escaped play no part.
        const auto expected = xml_test::parse_tree(c.expected ? c.expected : c.read);
        std::string actual;
        // Collects the differences of each element found; an empty text means there are none.
        for (const auto& e : written(b, expected.name)) actual += xml_test::compare_trees(expected, e);
        const auto count = written(b, expected.name).size();
        // Without this count an element that was not written would pass, as the loop above would
        // then have nothing to compare and leave `actual` empty.
        EXPECT_EQ(count, 1u) << c.read;
        EXPECT_EQ(actual, "") << c.read << "\n" << b.write_sheet();
    }
}

// A rule or validation whose ranges all lie outside the sheet (row 0) is not
// written, rather than written with an empty sqref that reads back as nothing.
TEST(SheetRules, RangesOutsideTheSheetWriteNothing) {
    grid_book b;
    // The conditional format has no range but A0 and goes as a whole. Of the two validations only
    // the one on B2 is left, so the element stays.
    b.read_grid("<sheetData/><conditionalFormatting sqref=\"A0\"><cfRule type=\"cellIs\" priority=\"1\" "
                "operator=\"equal\"><formula>1</formula></cfRule></conditionalFormatting><dataValidations count=\"2\">"
                "<dataValidation type=\"list\" sqref=\"A0\"><formula1>\"a\"</formula1></dataValidation>"
                "<dataValidation type=\"list\" sqref=\"B2\"><formula1>\"b\"</formula1></dataValidation>"
                "</dataValidations>");
    const std::string sheet = b.write_sheet();
    EXPECT_EQ(sheet.find("conditionalFormatting"), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find("sqref=\"\""), std::string::npos) << sheet;
    // The count is 1 although the file said 2: it is taken from the entries written, not from what
    // was read. The match is on the exact text and so also fixes the order of the attributes.
    EXPECT_NE(sheet.find("<dataValidations count=\"1\"><dataValidation type=\"list\" sqref=\"B2\">"), std::string::npos)
        << sheet;
}

// A value that cannot be used is left out with a message; the rule or
// validation loads without it.
TEST(SheetRules, BadValuesAreLeftOut) {
    // Each pair is a piece of sheet and the message expected for it. They cover an unknown name
    // and a number that does not parse on a rule, and an unknown name on a validation.
    const std::pair<const char*, const char*> cases[] = {
        {"<conditionalFormatting sqref=\"A1\"><cfRule type=\"bogus\" priority=\"1\"/></conditionalFormatting>",
         "element cfRule: the type \"bogus\" is none of the names the attribute takes; it is left out."},
        {"<conditionalFormatting sqref=\"A1\"><cfRule type=\"cellIs\" priority=\"x\"/></conditionalFormatting>",
         "element cfRule: the priority \"x\" is no number; it is left out."},
        {"<dataValidations><dataValidation type=\"whole\" operator=\"over\" sqref=\"A1\"/></dataValidations>",
         "element dataValidation: the operator \"over\" is none of the names the attribute takes; it is left out."},
    };
    for (const auto& [xml, message] : cases) {
        SCOPED_TRACE(xml);
        grid_book b;
        kiv::add_msg("");
        // Comparing the text, instead of only asserting that nothing is thrown, puts the
        // exception's message into the report when something is.
        EXPECT_EQ(xml_test::thrown_text([&] { b.read_grid(std::string("<sheetData/>") + xml); }), "<nothing thrown>");
        EXPECT_NE(kiv::runtime_message::get().text().find(message), std::string::npos)
            << kiv::runtime_message::get().text();
        const std::string sheet = b.write_sheet();
        // The range in the output shows that only the value was dropped. For the two formats it
        // also shows that the rule survived, since a format without rules is not written.
        EXPECT_NE(sheet.find("sqref=\"A1\""), std::string::npos) << sheet;
    }
}

// Pieces out of their place are dropped; what is whole around them is kept.
TEST(SheetRules, PiecesOutOfPlaceAreDropped) {
    grid_book b;
    // Strays stand at each level: values and formulas directly under conditionalFormatting, a
    // colour and a value directly under cfRule, a data bar inside a colour scale, and a whole
    // cfRule inside an unknown element. The proper scale in the middle has its colours and values
    // interleaved, which is accepted.
    ASSERT_NO_THROW(b.read_grid(
        "<sheetData/>"
        "<conditionalFormatting sqref=\"A1\"><cfvo type=\"min\"/><colorScale/><formula>1</formula>"
        "<cfRule type=\"colorScale\" priority=\"1\"><color rgb=\"FF000000\"/><cfvo type=\"max\"/>"
        "<colorScale><color rgb=\"FF000000\"/><cfvo type=\"min\"/><cfvo type=\"max\"/><color rgb=\"FFFFFFFF\"/>"
        "<dataBar/></colorScale><unknown><cfRule type=\"cellIs\" priority=\"9\"><formula>2</formula></cfRule>"
        "</unknown></cfRule><unknown a=\"1\"><deeper/></unknown></conditionalFormatting>"
        "<conditionalFormatting sqref=\"B1\"/>"
        "<dataValidations><formula1>1</formula1><dataValidation sqref=\"A1\"/><formula2>2</formula2>"
        "<dataValidation type=\"whole\"><formula1>3</formula1></dataValidation></dataValidations>"));
    const auto& formats = data(b).conditional_formats;
    // The format on B1 has no rules but still gets a record, so there are two in memory and only
    // one in the written sheet further down.
    ASSERT_EQ(formats.size(), 2u);
    ASSERT_EQ(formats[0].rules.size(), 1u);
    const auto& rule = formats[0].rules[0];
    // Neither the stray formula 1 nor the formula 2 of the rule inside the unknown element may end
    // up in this rule.
    EXPECT_TRUE(rule.formulas.empty());
    ASSERT_TRUE(rule.colorScale);
    // Of the four cfvo elements read so far only the two inside the colour scale count, and of the
    // three colours likewise the two inside it.
    EXPECT_EQ(rule.colorScale->cfvos.size(), 2u);
    EXPECT_EQ(rule.colorScale->colors.size(), 2u);
    EXPECT_FALSE(rule.dataBar);
    // A validation without ranges is dropped with what it holds.
    ASSERT_EQ(data(b).validations->list.size(), 1u);
    // Three formulas could have landed here by mistake: 1 from before this validation, 2 from
    // after it, and 3 from the one that was dropped.
    EXPECT_EQ(data(b).validations->list[0].formula1, "");
    EXPECT_EQ(data(b).validations->list[0].formula2, "");
    // A format without rules is not written.
    EXPECT_EQ(written(b, "conditionalFormatting").size(), 1u);
    const auto validations = written(b, "dataValidations");
    ASSERT_EQ(validations.size(), 1u);
    EXPECT_EQ(validations[0].attributes.at("count"), "1");
    ASSERT_EQ(validations[0].children.size(), 1u);
    EXPECT_EQ(validations[0].children[0].attributes.at("sqref"), "A1");
}

}  // namespace

namespace {

// Each sqref of the written sheet, in document order.
std::vector<std::string> written_sqrefs(const std::string& sheet) {
    std::vector<std::string> out;
    // The leading space makes the match start at an attribute's beginning, so a longer name ending
    // in sqref is not taken for it.
    for (size_t at = sheet.find(" sqref=\""); at != std::string::npos; at = sheet.find(" sqref=\"", at + 1)) {
        // 8 is the length of the searched text: a space, the five letters, the equals sign and the
        // opening quote. The value then runs up to the next quote, which a list of ranges cannot
        // contain.
        const size_t from = at + 8;
        out.push_back(sheet.substr(from, sheet.find('"', from) - from));
    }
    return out;
}

}  // namespace

// The ranges of a selection, a conditional format and a validation are
// written in the order read, and a second save writes what the first did.
TEST(SheetRules, RangeListsKeepTheOrderRead) {
    // None of the lists is sorted, and A1:B2 and B3:B5 touch, so sorting or merging ranges on the
    // way would show. The three lists differ, so one written in place of another shows as well.
    const std::vector<std::string> lists{"D4 A1:B2 C9 B3:B5 F1", "Z9 A1 C3:D4 B2", "H8 G7 A1:A2"};
    // The elements take the lists in the order in which the sheet writes them, selection,
    // conditional format, validation; the comparison with `lists` below depends on that.
    const std::string children =
        "<sheetViews><sheetView workbookViewId=\"0\"><selection activeCell=\"D4\" sqref=\"" + lists[0] +
        "\"/></sheetView></sheetViews><sheetData/><conditionalFormatting sqref=\"" + lists[1] +
        "\"><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" operator=\"equal\"><formula>1</formula></cfRule>"
        "</conditionalFormatting><dataValidations count=\"1\"><dataValidation type=\"whole\" sqref=\"" + lists[2] +
        "\"><formula1>1</formula1></dataValidation></dataValidations>";
    grid_book first;
    first.read_grid(children);
    const std::string saved = first.write_sheet();
    EXPECT_EQ(written_sqrefs(saved), lists) << saved;
    grid_book second;
    second.read_sheet(saved);
    // Compares the complete text of the sheet, not just the ranges, so what the writer produces
    // has to read back to records that write the same again.
    EXPECT_EQ(second.write_sheet(), saved);
}
