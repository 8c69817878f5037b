// Sheet and workbook settings that a file turns off where leaving the
// attribute out means on (zeros shown, the ruler, automatic page breaks, ...):
// they read as off and are saved as off, while settings a file leaves out read
// as what their absence means and stay out. Selections written with "$"
// marks, and of whole rows and columns, load and are saved as read; a cell
// or range of a selection that cannot be read is left out alone.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/include/a1_text.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "grid_book.h"
#include "part_test_util.h"

namespace {

using settings_attributes = std::map<std::string, std::string>;

// The first element of the name in the tree, in document order; null when none.
const xml_test::element_t* settings_find(const xml_test::element_t& root, std::string_view name) {
    if (root.name == name) return &root;
    for (const auto& child : root.children)
        if (const auto* found = settings_find(child, name)) return found;
    return nullptr;
}

// The attributes of that element; empty when there is none.
settings_attributes settings_attrs(const xml_test::element_t& root, std::string_view name) {
    const auto* found = settings_find(root, name);
    return found ? found->attributes : settings_attributes{};
}

// Loads a package and saves it under `saved_name`; answers the saved path.
std::string settings_load_and_save(const std::string& path, const std::string& saved_name) {
    kiv::xml_document_t doc;
    doc.load(path.c_str(), false);
    const std::string saved = xml_test::temp_path(saved_name);
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    return saved;
}

// Runs a python3-openpyxl script on each package (as `path`), one after the
// other in one process; answers what it printed for each.
std::vector<std::string> settings_as_openpyxl_reads(const std::string& script, const std::vector<std::string>& paths) {
    std::string program = "import io, contextlib, openpyxl\n";
    for (const std::string& path : paths)
        program += "out = io.StringIO()\nwith contextlib.redirect_stdout(out):\n    path = r'" + path +
                   "'\n    exec(SCRIPT)\nprint(repr(out.getvalue()))\n";
    const auto [status, output] = xml_test::run_python("SCRIPT = r'''" + script + "'''\n" + program);
    EXPECT_EQ(status, 0) << output;
    std::vector<std::string> each;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) each.push_back(line);
    EXPECT_EQ(each.size(), paths.size()) << output;
    return each;
}

// The settings as python3-openpyxl reads them.
constexpr const char* settings_script =
    "wb = openpyxl.load_workbook(path)\nws = wb.worksheets[0]\n"
    "v = ws.sheet_view\np = ws.sheet_properties\no = ws.print_options\n"
    "print(v.showZeros, v.showRuler, v.showWhiteSpace, v.defaultGridColor, v.colorId, v.view,\n"
    "      p.published, p.enableFormatConditionsCalculation, p.pageSetUpPr.autoPageBreaks,\n"
    "      o.gridLines, o.gridLinesSet, ws.sheet_format.defaultColWidth, ws.sheet_format.defaultRowHeight,\n"
    "      ws.HeaderFooter.alignWithMargins, ws.page_setup.paperSize, ws.page_setup.orientation,\n"
    "      wb.views[0].showSheetTabs, wb.calculation.fullPrecision)\n";

TEST(SettingsFiles, SettingsTurnedOffStayOff) {
    if (!xml_test::loads_xlsx_packages()) GTEST_SKIP() << "this build does not load xlsx packages";
    const std::string original = xml_test::fixture("hand_off_settings");
    {
        kiv::xml_document_t doc;
        doc.load(original.c_str(), false);
        kiv::worksheet_t& off = *doc.get_workbook()->get_worksheet(size_t{0});
        const kiv::worksheet_data_t& data = off.get_data();
        ASSERT_EQ(data.views.size(), 1u);
        namespace flag = kiv::sheet_view_flag;
        const uint16_t flags = data.views[0].flags;
        EXPECT_EQ(flags & (flag::showZeros | flag::showRuler | flag::showWhiteSpace | flag::defaultGridColor), 0);
        EXPECT_EQ(flags & (flag::showGridLines | flag::showRowColHeaders | flag::showOutlineSymbols),
                  flag::showGridLines | flag::showRowColHeaders | flag::showOutlineSymbols);
        EXPECT_EQ(data.views[0].colorId, 10);
        EXPECT_FALSE(off.print_gridlines());  // gridLines="1" but gridLinesSet="0"
        EXPECT_FALSE(data.header_footer_.alignWithMargins);
        EXPECT_TRUE(data.header_footer_.scaleWithDoc);
        ASSERT_TRUE(data.format_pr && data.format_pr->defaultColWidth);
        EXPECT_EQ(*data.format_pr->defaultColWidth, 0.0);
        // The pageSetup leaves out paper, scale, errors and resolution: they
        // read as what the format says their absence means.
        EXPECT_EQ(off.paper(), 1);
        EXPECT_EQ(off.print_scale(), 100);
        EXPECT_EQ(off.print_errors(), kiv::mta::print_error_enum::displayed);
        EXPECT_EQ(off.h_print_dpi(), 600);
        const auto& pr = off.get_active_worktable()->get_data().sheet_pr;
        ASSERT_TRUE(pr);
        EXPECT_FALSE(pr->published);
        EXPECT_FALSE(pr->enableFormatConditionsCalculation);
        EXPECT_FALSE(pr->autoPageBreaks);
        EXPECT_FALSE(pr->fitToPage);
        // The second sheet leaves every flag out: each reads as on where its
        // absence means on.
        const kiv::sheet_view& plain = doc.get_workbook()->get_worksheet(size_t{1})->get_data().views.at(0);
        EXPECT_EQ(plain.flags, flag::defaults);
        EXPECT_EQ(plain.flags & (flag::showZeros | flag::showRuler | flag::showWhiteSpace),
                  flag::showZeros | flag::showRuler | flag::showWhiteSpace);
    }

    const std::string saved = settings_load_and_save(original, "off_settings_saved.xlsx");
    const auto sheet = xml_test::parse_tree(xml_test::zip_entry(saved, "xl/worksheets/sheet1.xml"));
    EXPECT_EQ(settings_attrs(sheet, "sheetPr"),
              (settings_attributes{{"published", "0"}, {"enableFormatConditionsCalculation", "0"}}));
    EXPECT_EQ(settings_attrs(sheet, "pageSetUpPr"), (settings_attributes{{"autoPageBreaks", "0"}}));
    const settings_attributes view = settings_attrs(sheet, "sheetView");
    for (const auto& [name, value] : settings_attributes{{"showZeros", "0"},
                                                         {"showRuler", "0"},
                                                         {"showWhiteSpace", "0"},
                                                         {"defaultGridColor", "0"},
                                                         {"colorId", "10"},
                                                         {"view", "pageLayout"}}) {
        ASSERT_EQ(view.count(name), 1u) << name;
        EXPECT_EQ(view.at(name), value) << name;
    }
    EXPECT_EQ(view.count("showGridLines"), 0u);
    EXPECT_EQ(settings_attrs(sheet, "sheetFormatPr"),
              (settings_attributes{{"defaultColWidth", "0"}, {"defaultRowHeight", "15"}}));
    EXPECT_EQ(settings_attrs(sheet, "printOptions"), (settings_attributes{{"gridLines", "1"}, {"gridLinesSet", "0"}}));
    ASSERT_NE(settings_find(sheet, "headerFooter"), nullptr);
    EXPECT_EQ(settings_attrs(sheet, "headerFooter"), (settings_attributes{{"alignWithMargins", "0"}}));
    EXPECT_EQ(settings_attrs(sheet, "pageSetup"), (settings_attributes{{"orientation", "portrait"}}));
    // The second sheet's view says nothing of the flags it left out.
    const auto views = xml_test::parse_tree(xml_test::zip_entry(saved, "xl/worksheets/sheet2.xml"));
    for (const char* name : {"showZeros", "showRuler", "showWhiteSpace", "defaultGridColor", "colorId"})
        EXPECT_EQ(settings_attrs(views, "sheetView").count(name), 0u) << name;

    const auto book = xml_test::parse_tree(xml_test::zip_entry(saved, "xl/workbook.xml"));
    EXPECT_EQ(settings_attrs(book, "workbookView").at("showSheetTabs"), "0");
    EXPECT_EQ(settings_attrs(book, "calcPr").at("fullPrecision"), "0");
    const settings_attributes workbook_pr = settings_attrs(book, "workbookPr");
    EXPECT_EQ(workbook_pr.at("showInkAnnotation"), "0");
    EXPECT_EQ(workbook_pr.at("autoCompressPictures"), "0");

    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const auto read = settings_as_openpyxl_reads(settings_script, {original, saved});
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], "'False False False False 10 pageLayout False False False True False 0.0 15.0 False None portrait "
                       "False False\\n'");
    EXPECT_EQ(read[1], read[0]);
}

// The selections as python3-openpyxl reads them from the second sheet: per
// selection its active cell, its ranges (sorted) and the range activeCellId
// names, all without "$".
constexpr const char* settings_selections_script =
    "v = openpyxl.load_workbook(path).worksheets[1].sheet_view\nprint(v.pane.topLeftCell, v.pane.ySplit, v.pane.state)\n"
    "for s in v.selection:\n"
    "    ranges = s.sqref.replace('$', '').split()\n"
    "    print(s.pane, s.activeCell.replace('$', ''), sorted(ranges), ranges[s.activeCellId or 0])\n";

TEST(SettingsFiles, SelectionsWrittenWithDollarMarksLoadAndKeepTheirActiveRange) {
    if (!xml_test::loads_xlsx_packages()) GTEST_SKIP() << "this build does not load xlsx packages";
    const std::string original = xml_test::fixture("hand_off_settings");
    kiv::xml_document_t doc;
    doc.load(original.c_str(), false);
    const kiv::sheet_view& view = doc.get_workbook()->get_worksheet(size_t{1})->get_data().views.at(0);
    ASSERT_EQ(view.selections.size(), 2u);
    EXPECT_EQ(view.selections[0].active_row, 1);
    EXPECT_EQ(view.selections[0].active_col, 1);
    const kiv::view_selection& frozen = view.selections[1];
    EXPECT_EQ(kiv::to_a1(frozen.active_row, frozen.active_col), "C12");
    EXPECT_EQ(frozen.activeCellId, 1);
    EXPECT_EQ(frozen.sqref, (kiv::range_set_t{xml_test::cell_range(9, 1, 10, kiv::max_cols),
                                              xml_test::cell_range(12, 3, 14, 4), xml_test::cell_range(20, 6, 20, 6)}));
    ASSERT_TRUE(frozen.active_range);
    EXPECT_EQ(*frozen.active_range, xml_test::cell_range(12, 3, 14, 4));

    const std::string saved = xml_test::temp_path("dollar_selections_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const auto sheet = xml_test::parse_tree(xml_test::zip_entry(saved, "xl/worksheets/sheet2.xml"));
    const auto* sheet_view = settings_find(sheet, "sheetView");
    ASSERT_NE(sheet_view, nullptr);
    ASSERT_EQ(sheet_view->children.size(), 3u);
    EXPECT_EQ(sheet_view->children[0].attributes.at("state"), "frozen");
    EXPECT_EQ(sheet_view->children[1].attributes, (settings_attributes{{"activeCell", "A1"}, {"sqref", "A1"}}));
    // The ranges come in another order: activeCellId counts to C12:D14 in it.
    const settings_attributes& written = sheet_view->children[2].attributes;
    std::vector<std::string> ranges;
    std::istringstream list(written.at("sqref"));
    for (std::string range; list >> range;) ranges.push_back(range);
    EXPECT_EQ(std::set<std::string>(ranges.begin(), ranges.end()),
              (std::set<std::string>{"A9:XFD10", "C12:D14", "F20"}));
    const size_t id = written.count("activeCellId") ? std::stoul(written.at("activeCellId")) : 0;
    ASSERT_LT(id, ranges.size());
    EXPECT_EQ(ranges[id], "C12:D14");

    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const auto read = settings_as_openpyxl_reads(settings_selections_script, {original, saved});
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], "\"A9 8.0 frozen\\nNone A1 ['A1'] A1\\nbottomLeft C12 ['A9:XFD10', 'C12:D14', 'F20'] C12:D14\\n\"");
    EXPECT_EQ(read[1], read[0]);
}

// The selections of every sheet as python3-openpyxl reads them (it warns
// that it leaves out a conditional format over a whole column).
constexpr const char* settings_all_selections_script =
    "import warnings\nwarnings.simplefilter('ignore')\n"
    "for ws in openpyxl.load_workbook(path).worksheets:\n"
    "    for s in ws.sheet_view.selection:\n"
    "        print(ws.title, s.pane, s.activeCell, s.activeCellId, s.sqref)\n";

// Whole rows, whole columns, the whole sheet and lists mixing them with
// cells and ranges load as the cells they cover and are saved as read, in
// selections as in the records that list areas.
TEST(SettingsFiles, SelectionsOfWholeRowsAndColumnsLoadAndAreSavedAsRead) {
    if (!xml_test::loads_xlsx_packages()) GTEST_SKIP() << "this build does not load xlsx packages";
    const std::string original = xml_test::fixture("hand_whole_lines");
    // A copy whose first sheet also has a protected range and a validation
    // over whole lines (which python3-openpyxl 3.0 cannot read).
    const std::string rows_sheet = xml_test::zip_entry(original, "xl/worksheets/sheet1.xml");
    std::string more = rows_sheet;
    more.insert(more.find("<conditionalFormatting"),
                "<protectedRanges><protectedRange name=\"Lines\" sqref=\"B:B 12:14\"/></protectedRanges>");
    more.insert(more.find("<pageMargins"),
                "<dataValidations count=\"1\"><dataValidation type=\"whole\" sqref=\"C:C 4:4\"><formula1>1"
                "</formula1><formula2>9</formula2></dataValidation></dataValidations>");
    const std::string with_records = xml_test::temp_path("whole_line_records.xlsx");
    xml_test::copy_zip_replacing(original, with_records, {{"xl/worksheets/sheet1.xml", more}});

    std::string saved;
    for (const std::string& path : {with_records, original}) {
        kiv::xml_document_t doc;
        kiv::add_msg("");
        doc.load(path.c_str(), false);
        EXPECT_EQ(xml_test::last_message(), "");
        const auto& rows = doc.get_workbook()->get_worksheet(size_t{0})->get_data().views.at(0).selections;
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].sqref.size(), 1u);
        const kiv::range_t& lines = *rows[0].sqref.begin();
        EXPECT_EQ((std::vector{lines.first.row, lines.first.col, lines.last.row, lines.last.col}),
                  (std::vector{3, 1, 9, kiv::max_cols}));
        const auto& panes = doc.get_workbook()->get_worksheet(size_t{1})->get_data().views.at(0).selections;
        ASSERT_EQ(panes.size(), 3u);
        ASSERT_TRUE(panes[2].active_range);
        EXPECT_EQ(panes[2].active_range->first.row, 7);

        saved = xml_test::temp_path("whole_lines_saved.xlsx");
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        for (const char* entry : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}) {
            const auto original_tree = xml_test::parse_tree(xml_test::zip_entry(path, entry));
            const auto saved_tree = xml_test::parse_tree(xml_test::zip_entry(saved, entry));
            const auto* before = settings_find(original_tree, "sheetView");
            const auto* after = settings_find(saved_tree, "sheetView");
            ASSERT_TRUE(before && after) << entry;
            ASSERT_EQ(after->children.size(), before->children.size()) << entry;
            for (size_t k = 0; k < before->children.size(); ++k)
                EXPECT_EQ(after->children[k].attributes, before->children[k].attributes) << entry << " " << k;
            for (const char* record : {"conditionalFormatting", "dataValidation", "protectedRange"}) {
                auto before_record = settings_attrs(original_tree, record);
                EXPECT_EQ(settings_attrs(saved_tree, record)["sqref"], before_record["sqref"]) << entry << " " << record;
            }
        }
    }

    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const auto read = settings_as_openpyxl_reads(settings_all_selections_script, {original, saved});
    ASSERT_EQ(read.size(), 2u);
    EXPECT_NE(read[0].find("Panes bottomRight F8 1 A1:B2 7:9 H:H"), std::string::npos) << read[0];
    EXPECT_EQ(read[1], read[0]);
}

// An active cell, a range of a selection or a top-left cell that cannot be
// read concerns only how the sheet opens: it is left out alone with a
// message, the rest of its selection and of the file loads.
TEST(SettingsFiles, ViewCellsThatCannotBeReadAreLeftOutWithAMessage) {
    if (!xml_test::loads_xlsx_packages()) GTEST_SKIP() << "this build does not load xlsx packages";
    const std::string base = xml_test::fixture("hand_off_settings");
    const std::string sheet = xml_test::zip_entry(base, "xl/worksheets/sheet2.xml");
    struct bad_case {
        std::string from, to, message;
        std::string active;  // the second selection's active cell, as written
        std::vector<kiv::range_t> ranges;  // its ranges
        std::optional<kiv::range_t> active_range;  // the one its activeCellId names
    };
    const std::vector<kiv::range_t> read = {xml_test::cell_range(9, 1, 10, kiv::max_cols),
                                            xml_test::cell_range(12, 3, 14, 4), xml_test::cell_range(20, 6, 20, 6)};
    const bad_case cases[] = {
        {"sqref=\"$A9:$XFD10", "sqref=\"$A9:B",
         "Sheet \"Views\": The range \"$A9:B\" of a sheet view's selection cannot be read and is left out.", "C12",
         {read[1], read[2]}, read[1]},
        {"C12:D14", "C12:D0",
         "Sheet \"Views\": The range \"C12:D0\" of a sheet view's selection cannot be read and is left out.", "C12",
         {read[0], read[2]}, std::nullopt},
        {"activeCell=\"C12\"", "activeCell=\"$$12\"",
         "Sheet \"Views\": The active cell \"$$12\" of a sheet view's selection cannot be read and is left out.", "",
         read, read[1]},
        {"topLeftCell=\"A9\"", "topLeftCell=\"A$\"",
         "Sheet \"Views\": The top-left cell \"A$\" of a pane cannot be read and is left out.", "C12", read, read[1]},
    };
    int n = 0;
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.to);
        std::string text = sheet;
        const size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        const std::string path = xml_test::temp_path("bad_view" + std::to_string(++n) + ".xlsx");
        xml_test::copy_zip_replacing(base, path, {{"xl/worksheets/sheet2.xml", text}});
        kiv::xml_document_t doc;
        doc.load(path.c_str(), false);
        EXPECT_EQ(xml_test::last_message(), c.message);
        kiv::worksheet_t& views = *doc.get_workbook()->get_worksheet(size_t{1});
        const auto& selections = views.get_data().views.at(0).selections;
        ASSERT_EQ(selections.size(), 2u);
        const kiv::view_selection& s = selections[1];
        EXPECT_EQ(kiv::to_a1(s.active_row, s.active_col), c.active);
        EXPECT_EQ(s.pane, 2);  // bottomLeft
        EXPECT_EQ(s.sqref, kiv::range_set_t(c.ranges.begin(), c.ranges.end()));
        EXPECT_EQ(s.active_range, c.active_range);
        if (!c.active_range) {
            EXPECT_EQ(s.activeCellId, 0);
        }
        double value = 0;  // the cells loaded
        EXPECT_TRUE(views.get_active_worktable()->get_cell(12, 1).get_num_value(&value));
        EXPECT_EQ(value, 120.0);
    }
}

// New sheets made here write what they wrote before: no flag that means
// what its absence means, and no element for settings left as they are.
TEST(SettingsFiles, NewSheetsWriteNoSettingsTheyLeaveAtTheirDefaults) {
    grid_test::grid_book b;
    kiv::worksheet_t& sheet = *b.book.sheet(0);
    const auto tree = xml_test::parse_tree(b.write_sheet());
    EXPECT_EQ(settings_attrs(tree, "sheetView"), (settings_attributes{{"tabSelected", "1"}, {"workbookViewId", "0"}}));
    for (const char* name : {"sheetPr", "printOptions", "pageSetup", "headerFooter", "pageMargins"})
        EXPECT_EQ(settings_find(tree, name), nullptr) << name;
    EXPECT_EQ(settings_attrs(tree, "sheetFormatPr"), (settings_attributes{{"defaultRowHeight", "15"}}));

    // Gridlines turned on and off again ask for none; headings print.
    sheet.set_print_gridlines(true);
    sheet.set_print_gridlines(false);
    sheet.set_print_headings(true);
    // Errors printed as #N/A differ from the default (shown as displayed).
    sheet.set_print_errors(kiv::mta::print_error_enum::NA);
    const auto set = xml_test::parse_tree(b.write_sheet());
    EXPECT_EQ(settings_attrs(set, "printOptions"), (settings_attributes{{"headings", "1"}}));
    EXPECT_EQ(settings_attrs(set, "pageSetup"),
              (settings_attributes{{"paperSize", "9"}, {"pageOrder", "downThenOver"}, {"errors", "NA"}}));
    EXPECT_FALSE(sheet.print_gridlines());
}

}  // namespace
