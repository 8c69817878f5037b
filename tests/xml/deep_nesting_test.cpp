// Deeply nested content in the parts of a package: it loads in time that
// grows with its size and without recursion; an element kept whole that
// nests deeper than a kept tree may is left out with a message naming its
// part, and the rest of the file loads. The worksheet's extLst is kept as
// read and written back as the worksheet's last child.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "part_test_util.h"

namespace {

constexpr size_t levels = 100000;

// `depth` elements named `name`, each inside the one before.
std::string nested(std::string_view name, size_t depth = levels) {
    std::string text;
    text.reserve(depth * (2 * name.size() + 5));
    for (size_t k = 0; k < depth; ++k) text.append("<").append(name).append(">");
    for (size_t k = 0; k < depth; ++k) text.append("</").append(name).append(">");
    return text;
}

std::string fixture() { return xml_test::data_dir() + "/xlsx/openpyxl_sheet_parts.xlsx"; }

// The fixture's entry with `text` put before the last occurrence of `mark`.
std::string entry_with(const std::string& entry, std::string_view mark, const std::string& text) {
    std::string xml = xml_test::zip_entry(fixture(), entry);
    const size_t at = xml.rfind(mark);
    EXPECT_NE(at, std::string::npos) << entry << " has no " << mark;
    return xml.insert(at, text);
}

const kiv::worktable_t& first_table(kiv::xml_document_t& doc) {
    return *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
}

struct deep_case {
    const char* what;
    const char* entry;
    const char* mark;     // the content goes before the last occurrence of this text
    const char* open;     // the content: `open`, 100,000 nested elements named `name`, `close`
    const char* name;
    const char* close;
    const char* refused;  // the kept element left out with a message; null when none is kept
};

void PrintTo(const deep_case& c, std::ostream* out) { *out << c.what; }

constexpr const char* sheet_entry = "xl/worksheets/sheet1.xml";

// 100,000 levels in each place once overflowed the stack or took time
// growing with the square of the depth; each loads, keeps the sheet's cells
// and leaves out only the element too deep to keep.
class DeepNesting : public ::testing::TestWithParam<deep_case> {};

TEST_P(DeepNesting, HundredThousandLevelsLoadAndOnlyTheTooDeepKeptElementIsLeftOut) {
    const deep_case& c = GetParam();
    const std::string made = xml_test::temp_path("deep.xlsx");
    const std::string content = c.open + nested(c.name) + c.close;
    xml_test::copy_zip_replacing(fixture(), made, {{c.entry, entry_with(c.entry, c.mark, content)}});
    kiv::runtime_message::get().add_msg("");
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(made.c_str(), false));
    const kiv::worktable_t& table = first_table(doc);
    EXPECT_EQ(std::get<int>(*table.get_cell(1, 1).value()), 10);
    if (std::string_view(c.mark) == "</sheetData>") {
        EXPECT_EQ(std::get<int>(*table.get_cell(20, 1).value()), 5);  // the cell around the nesting
    }
    if (c.refused) {
        EXPECT_EQ(xml_test::last_message(), std::string("The element ") + c.refused + " of " + c.entry +
                                                " nests more than 256 levels deep and is left out.");
        EXPECT_TRUE(table.get_data().kept_elements.empty());
        EXPECT_TRUE(doc.get_workbook()->get_worksheet(size_t{0})->get_data().custom_views_xml.empty());
    } else {
        EXPECT_EQ(xml_test::last_message(), "");
    }
}

#define MC "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""

INSTANTIATE_TEST_SUITE_P(
    Places, DeepNesting,
    ::testing::Values(
        deep_case{"smartTags", sheet_entry, "</worksheet>", "<smartTags>", "cellSmartTags", "</smartTags>", "smartTags"},
        deep_case{"extLst", sheet_entry, "</worksheet>", "<extLst><ext uri=\"{0}\">", "e", "</ext></extLst>", "extLst"},
        deep_case{"controls", sheet_entry, "</worksheet>",
                  "<mc:AlternateContent " MC "><mc:Choice Requires=\"x14\"><controls>", "control",
                  "</controls></mc:Choice></mc:AlternateContent>", "mc:AlternateContent"},
        deep_case{"customSheetViews", sheet_entry, "</worksheet>",
                  "<customSheetViews><customSheetView guid=\"{1}\">", "pane", "</customSheetView></customSheetViews>",
                  "customSheetViews"},
        deep_case{"unknown", sheet_entry, "</worksheet>", "", "unknown", "", nullptr},
        deep_case{"cell", sheet_entry, "</sheetData>", "<row r=\"20\"><c r=\"A20\"><v>5</v>", "x", "</c></row>",
                  nullptr},
        deep_case{"styles_fill", "xl/styles.xml", "</fills>", "<fill>", "patternFill", "</fill>", nullptr},
        deep_case{"styles_dxf", "xl/styles.xml", "</dxf>", "", "fill", "", nullptr},
        deep_case{"styles_extLst", "xl/styles.xml", "</styleSheet>", "<extLst>", "ext", "</extLst>", "extLst"},
        deep_case{"styles_xf_extLst", "xl/styles.xml", "</cellXfs>",
                  "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"><extLst>", "ext",
                  "</extLst></xf>", "extLst"},
        deep_case{"styles_dxf_extLst", "xl/styles.xml", "</dxf>", "<extLst>", "ext", "</extLst>", "extLst"},
        deep_case{"workbook", "xl/workbook.xml", "</workbook>", "<extLst>", "ext", "</extLst>", "extLst"}),
    [](const ::testing::TestParamInfo<deep_case>& info) { return std::string(info.param.what); });

#undef MC

// A kept element is refused only past the limit: 256 levels are kept whole
// and written back as read, 257 are not.
TEST(DeepNestingLimit, KeptElementsAreRefusedOnlyPastTheDeepestNestingAllowed) {
    const std::string sheet = sheet_entry;
    for (const size_t depth : {size_t{256}, size_t{257}}) {
        SCOPED_TRACE(depth);
        const std::string made = xml_test::temp_path("deepest_kept.xlsx");
        const std::string tags = "<smartTags>" + nested("cellSmartTags", depth - 1) + "</smartTags>";
        xml_test::copy_zip_replacing(fixture(), made, {{sheet, entry_with(sheet, "</worksheet>", tags)}});
        kiv::xml_document_t doc;
        doc.load(made.c_str(), false);
        const auto& kept = first_table(doc).get_data().kept_elements;
        if (depth == 256) {
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(xml_test::compare_xml(tags, kept[0].second), "");
        } else {
            EXPECT_TRUE(kept.empty());
        }
    }
}

}  // namespace
