// Worksheet parts of files made by other programs: they load, save and load
// again with the same sheet records, and openpyxl reads the saved files with
// the values, merges, hyperlinks and frozen panes of the originals. With
// KIV_INTEROP_OUT set, each saved file is left there under its fixture's
// name for scripts/interop.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/include/a1_text.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "part_test_util.h"

namespace {

// Range texts are sorted before joining, so two sets holding the same ranges give the same text
// whatever order they iterate in. Each part has a leading blank: the ranges F1:F5 and H1 give "
// F1:F5 H1:H1", and an empty set gives an empty text.
std::string sqref_text(const kiv::range_set_t& set) {
    std::vector<std::string> parts;
    for (const auto& r : set) parts.push_back(kiv::to_range_string(r));
    std::sort(parts.begin(), parts.end());
    std::string text;
    for (const auto& p : parts) text += " " + p;
    return text;
}

// Hex applies to rgb alone. The stream keeps its base until told otherwise, so without the switch
// back to decimal an integer theme and the rgb after it would share one base. White without theme
// or tint comes out as " ffffff/0/0".
std::string colors_text(const std::vector<kiv::color_t>& colors) {
    std::ostringstream out;
    for (const auto& c : colors) out << " " << std::hex << c.rgb << std::dec << "/" << c.theme << "/" << c.tint;
    return out.str();
}

// A threshold is its type number, a colon and its value, so one of type 0 without a value reads "
// 0:". The less-than mark is added when gte is false, which keeps the ordinary case short and
// still makes a lost gte show up as a difference.
std::string cfvos_text(const std::vector<kiv::Cfvo>& cfvos) {
    std::string text;
    for (const auto& c : cfvos) text += " " + std::to_string(c.type) + ":" + c.val + (c.gte ? "" : "<");
    return text;
}

// The conditional formats and validations of a table, one line each.
void dump_rules(std::ostream& out, const kiv::worktable_data& t) {
    for (const auto& f : t.conditional_formats) {
        out << " cf" << sqref_text(f.sqref) << " pivot " << f.pivot << "\n";
        for (const auto& r : f.rules) {
            // Enum-like fields go out as their raw numbers, and a field that is not set shows the
            // number the record holds for it: a colour scale rule of the fixture reads "op -1 dxf
            // -1". The five flags are printed without separators, so their order here is the only
            // key to them.
            out << "  rule " << r.type << " op " << r.operator_ << " dxf " << r.dxfId << " priority " << r.priority
                << " flags " << r.aboveAverage << r.equalAverage << r.percent << r.bottom << r.stopIfTrue << " ["
                << r.text << "] period " << r.timePeriod << " rank " << r.rank << " stdDev " << r.stdDev;
            // This f is a formula and hides the outer f, the conditional format. The brackets let
            // an empty formula show as [] rather than vanish.
            for (const auto& f : r.formulas) out << " formula [" << f.text << "]";
            // Colour scale, data bar and icon set are optional parts of a rule. Each prints only
            // when present, with its own leading word, so a part lost or gained in a round trip
            // changes the line.
            if (r.colorScale) out << " scale" << cfvos_text(r.colorScale->cfvos) << colors_text(r.colorScale->colors);
            if (r.dataBar)
                out << " bar " << r.dataBar->minLength << " " << r.dataBar->maxLength << " " << r.dataBar->showValue
                    << cfvos_text(r.dataBar->cfvos) << colors_text(r.dataBar->colors);
            if (r.iconSet)
                out << " icons " << int(r.iconSet->iconSet) << r.iconSet->reverse << r.iconSet->showValue
                    << r.iconSet->percent << cfvos_text(r.iconSet->cfvos);
            out << "\n";
        }
    }
    // A table without a validations record prints nothing here, while one with an empty list still
    // prints the heading line. The two states therefore differ in the dump.
    if (!t.validations) return;
    out << " validations " << t.validations->disablePrompts << " " << t.validations->xWindow << " "
        << t.validations->yWindow << "\n";
    // Validations keep their stored order, so a reordering in saving counts as a difference. Only
    // the ranges inside one validation are sorted, by sqref_text. The last two brackets are the
    // formulas: a list validation with one formula ends in ["yes,no"][].
    for (const auto& v : t.validations->list)
        out << "  validation" << sqref_text(v.sqref) << " type " << v.type << " op " << v.operator_ << " style "
            << v.errorStyle << " ime " << v.imeMode << " flags " << v.allowBlank << v.showDropDown
            << v.showErrorMessage << v.showInputMessage << " [" << v.prompt << "][" << v.promptTitle << "]["
            << v.error << "][" << v.errorTitle << "] [" << v.formula1 << "][" << v.formula2 << "]\n";
}

// The sheet records of a document, one line each, in a fixed order.
std::string dump(kiv::xml_document_t& doc) {
    // The text is both the value compared across a round trip and the source of the fragments
    // looked up in TheSheetFixtureLoadsWithItsRecords. A change of wording, spacing or field order
    // here has to be carried over to those fragments.
    std::ostringstream out;
    kiv::workbook_t& wb = *doc.get_workbook();
    for (size_t s = 0; s < static_cast<size_t>(wb.get_worksheet_count()); ++s) {
        const kiv::worksheet_t& sheet = *wb.get_worksheet(s);
        const auto& d = sheet.get_data();
        out << "sheet " << s << "\n";
        for (const auto& v : d.views) {
            // The view's own top left cell is printed as raw row and column numbers, the pane's in
            // A1 form. A view without a pane leaves that part out; a pane with both splits at 1
            // gives "pane 0 1 1 B2".
            out << " view flags " << v.flags << " top " << v.topLeftCell.row << "," << v.topLeftCell.col;
            if (v.pane)
                out << " pane " << int(v.pane->state) << " " << v.pane->xSplit << " " << v.pane->ySplit << " "
                    << kiv::to_a1(v.pane->topLeftCell.row, v.pane->topLeftCell.col);
            out << " selections " << v.selections.size() << "\n";
        }
        // Custom views and breaks enter the dump by their number and format_pr by its presence,
        // not by their content. A test that cares about what they hold has to look at the records
        // itself.
        out << " custom views " << d.custom_views.size() << " format " << d.format_pr.has_value() << "\n";
        out << " breaks " << d.row_breaks.size() << " " << d.col_breaks.size() << "\n";
        const auto& m = d.page_margins;
        out << " margins " << m.left << " " << m.right << " " << m.top << " " << m.bottom << " " << m.header << " "
            << m.footer << "\n";
        const auto& p = d.page_setup;
        // The casts make orientation and flags print as numbers: a scoped enum has no stream
        // output, and a byte-sized integer would come out as a character.
        out << " setup " << p.paperSize << " " << int(p.orientation) << " " << p.fitToWidth << " " << p.fitToHeight
            << " " << p.scale << " " << int(p.flags) << "\n";
        const auto& h = d.header_footer_;
        out << " header " << h.differentFirst << h.differentOddEven << h.alignWithMargins << h.scaleWithDoc << " ["
            << h.oddHeader << "][" << h.oddFooter << "][" << h.evenHeader << "][" << h.firstHeader << "]\n";
        out << " print " << d.print_options.gridLines << d.print_options.headings << "\n";
        const kiv::worktable_t* table = sheet.get_active_worktable();
        // Everything below belongs to the active worktable. A sheet without one ends after its
        // print line, and the loop goes on with the next sheet.
        if (!table) continue;
        const auto& t = table->get_data();
        out << " protection " << t.protection.sheet << " " << t.protection.flags << " " << t.protection.password
            << " " << t.protection.algorithmName << " " << t.protection.hashValue << "\n";
        // Protected ranges are collected and sorted as whole lines, so their iteration order does
        // not reach the dump. Within a line the first range comes first and the further ones
        // follow in stored order, as in "Editable E1:E5 G1:G1".
        std::vector<std::string> ranges;
        for (const auto& [name, r] : t.protected_ranges) {
            std::string line = " range " + name + " " + kiv::to_range_string(r.sqref);
            for (const auto& more : r.more_sqref) line += " " + kiv::to_range_string(more);
            ranges.push_back(line + " " + std::to_string(r.algorithmName) + " " + r.hashValue + "\n");
        }
        std::sort(ranges.begin(), ranges.end());
        for (const auto& line : ranges) out << line;
        std::vector<std::string> merges;
        for (const auto& area : table->get_merge_cell_manager().get_merge_cells())
            merges.push_back(kiv::to_range_string(area));
        // Merged areas are compared as a set too: sorting removes the order in which the manager
        // returns them.
        std::sort(merges.begin(), merges.end());
        for (const auto& area : merges) out << " merge " << area << "\n";
        const auto& links = table->get_hyperlink_manager();
        // Links are not sorted, so their order has to survive saving as well. The number after the
        // range is 1 for an external target and 0 for a place in the workbook, followed by the
        // location, the display text and the tooltip.
        for (size_t i = 0; i < links.size(); ++i)
            out << " link " << kiv::to_range_string(links.get_range(i)) << " " << links.is_external(i) << " "
                << links.location(i) << " [" << links.display(i) << "][" << links.tooltip(i) << "]\n";
        // Kept elements are printed with their full text, so a change of a single character in one
        // of them between the two loads fails the comparison.
        for (const auto& [name, text] : t.kept_elements) out << " kept " << name << " " << text << "\n";
        dump_rules(out, t);
        // For the filter and sheet_pr only presence is recorded. The columns of a filter are
        // checked field by field in TwoFilterColumnsOfALoadedSheetStayTwo.
        out << " filter " << (t.auto_filter != nullptr) << " sheetPr " << t.sheet_pr.has_value() << "\n";
    }
    return out.str();
}

// What openpyxl sees of a file: per sheet the values, merges, hyperlinks and
// frozen panes.
constexpr const char* openpyxl_view = R"(
import re, sys, openpyxl
# openpyxl leaves _xHHHH_ escapes of texts as written; the format reads them
# as the character they name.
def unescape(v):
    if isinstance(v, str):
        return re.sub(r'_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), v)
    return v
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    print("sheet", ws.title, ws.sheet_state, "freeze", ws.freeze_panes)
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                print(" ", c.coordinate, repr(unescape(c.value)))
            if c.hyperlink is not None:
                h = c.hyperlink
                print(" link", c.coordinate, h.target, h.location, h.display, h.tooltip)
    print(" merged", sorted(str(r) for r in ws.merged_cells.ranges))
    print(" protected", ws.protection.sheet, ws.protection.password)
    for cf in sorted(ws.conditional_formatting, key=lambda cf: str(cf.sqref)):
        print(" cf", sorted(str(cf.sqref).split()))
        for r in cf.rules:
            # An empty text is no text.
            print("  rule", r.type, r.operator, r.formula, r.dxfId, r.stopIfTrue, r.text or None, r.timePeriod)
            for part in (r.colorScale, r.dataBar, r.iconSet):
                if part is not None:
                    colors = getattr(part, "color", None)
                    colors = colors if isinstance(colors, (list, tuple)) else [colors] if colors else []
                    print("  ", [(c.type, c.val) for c in part.cfvo], [c.rgb for c in colors])
    for dv in ws.data_validations.dataValidation:
        # An absent operator is the format's default.
        print(" dv", sorted(str(dv.sqref).split()), dv.type, dv.operator or "between", dv.formula1, dv.formula2,
              dv.allow_blank, dv.showErrorMessage, dv.showInputMessage, dv.prompt, dv.error)
)";

// The view script reads its file name from sys.argv, which is set in a line put in front of it.
// The path stands in a single-quoted Python literal, so it must hold no quote or backslash. A
// failing script is reported with EXPECT, since gtest's ASSERT macros need a function returning
// void.
std::string openpyxl_sees(const std::string& path) {
    std::string script = "import sys\nsys.argv = ['x', " + std::string("'") + path + "']\n" + openpyxl_view;
    const auto [status, output] = xml_test::run_python(script);
    EXPECT_EQ(status, 0) << output;
    return output;
}

using xml_test::fixture;

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave the helper and the test would run on. It belongs at the start of a test,
// before the first load.
#define SKIP_WITHOUT_LOADER() \
    if (!xml_test::loads_xlsx_packages()) GTEST_SKIP() << "this build does not load xlsx packages"

// The parameter is a fixture's name. The class adds no state of its own, so each case builds its
// documents from scratch.
class WorksheetRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(WorksheetRoundTrip, LoadSaveLoadKeepsTheSheetsAndOpenpyxlReadsThemAlike) {
    SKIP_WITHOUT_LOADER();
    const std::string name = GetParam();
    const std::string original = fixture(name);
    kiv::xml_document_t doc;
    doc.load(original.c_str(), false);
    // The dump is taken before saving, so it records what was loaded even if saving were to touch
    // the document.
    const std::string first = dump(doc);
    const std::string saved = xml_test::temp_path(name + ".xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);

    // A second document object makes sure the records come from the saved file and not from what
    // the first one still holds in memory.
    kiv::xml_document_t again;
    again.load(saved.c_str(), false);
    EXPECT_EQ(dump(again), first);

    // The copy comes before the openpyxl check, so the files are left for the script on machines
    // without openpyxl too. The directory must exist, as copy_file throws when it cannot write;
    // overwriting lets a repeated run replace its earlier files.
    if (const char* out = std::getenv("KIV_INTEROP_OUT"))
        std::filesystem::copy_file(saved, std::string(out) + "/" + name + ".xlsx",
                                   std::filesystem::copy_options::overwrite_existing);
    // Skipping this late drops only the openpyxl comparison. A failed dump comparison above still
    // makes the test fail, because gtest ranks a failure over a skip.
    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    // Both files go through the same script and the two views are compared, not the bytes. The
    // saved XML may therefore be arranged differently as long as openpyxl reads the same content.
    EXPECT_EQ(openpyxl_sees(saved), openpyxl_sees(original));
}

// Each name is used three ways: to find the fixture, to name the temporary file and to name the
// copy for the script. Names must therefore be distinct and usable in a file name.
INSTANTIATE_TEST_SUITE_P(Fixtures, WorksheetRoundTrip,
                         ::testing::Values("openpyxl_sheet_parts", "lo_sheet_parts", "openpyxl_mixed", "lo_mixed",
                                           "lo_resaved"));

// The sheet fixture's records as loaded.
TEST(WorksheetFiles, TheSheetFixtureLoadsWithItsRecords) {
    SKIP_WITHOUT_LOADER();
    kiv::xml_document_t doc;
    doc.load(fixture("openpyxl_sheet_parts").c_str(), false);
    const std::string text = dump(doc);
    // The fragments are looked up one by one, so their order does not matter and each missing one
    // is reported with the whole dump. Where a fragment includes a line break it also pins what
    // comes next: "formula [30]" followed by the break shows that nothing more is on that rule's
    // line.
    for (const char* expected :
         {" merge A10:C11\n", " merge E8:F8\n", " link D1:D1 1 https://example.com/kiv?a=1&b=2 [][an external link]\n",
          " link D2:D2 0 'Split view'!B3 [to B3][]\n", " protection 1 ", " DAA7 ",
          " range Editable E1:E5 G1", " setup 8 1 1 ", " cf A1:A7 pivot 0\n  rule 3 op 10 dxf 0 priority 1 ",
          " formula [30]\n", " cf C1:C7 pivot 0\n  rule 4 op -1 dxf -1 priority 2 ",
          " scale 0: 1: ffffff/0/0 ff0000/0/0\n", "  validation F1:F5 H1:H1 type 6 op 6 ", " [\"yes,no\"][]\n",
          "  validation G2:G6 type 7 op 6 ", " [1][10]\n", "pane 0 1 1 B2", "pane 2 2000 1500 C4"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

// A hyperlink added to a loaded sheet is saved with a relationship whose id
// its hyperlink element names.
TEST(WorksheetFiles, AHyperlinkAddedToALoadedSheetIsSavedWithItsRelationship) {
    SKIP_WITHOUT_LOADER();
    kiv::xml_document_t doc;
    doc.load(fixture("openpyxl_sheet_parts").c_str(), false);
    kiv::worktable_t& table = *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
    kiv::range_t cell;
    kiv::string_to_range("H9", cell);
    // The rest of the test counts on this link, so a refusal by the manager ends it here.
    ASSERT_TRUE(table.get_hyperlink_manager().add(cell, "https://example.org/added"));
    const std::string saved = xml_test::temp_path("added_link.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);

    const auto sheet = xml_test::parse_tree(xml_test::zip_entry(saved, "xl/worksheets/sheet1.xml"));
    const auto rels = xml_test::parse_tree(xml_test::zip_entry(saved, "xl/worksheets/_rels/sheet1.xml.rels"));
    std::vector<std::string> link_ids;
    for (const auto& child : sheet.children)
        if (child.name == "hyperlinks")
            for (const auto& link : child.children)
                if (link.attributes.count("r:id")) link_ids.push_back(link.attributes.at("r:id"));
    // The fixture has an external link on D1 and an internal one on D2. The internal one names its
    // place by location and carries no r:id, so the two ids are those of D1 and the new H9, while
    // the reloaded table below has three links.
    ASSERT_EQ(link_ids.size(), 2u);
    // Ids are looked up rather than compared with fixed names, since saving may number them as it
    // likes. TargetMode is read just for the matching relationship, because internal relationships
    // usually omit that attribute and at() would throw.
    for (const std::string& id : link_ids) {
        bool found = false;
        for (const auto& r : rels.children)
            if (r.attributes.at("Id") == id) {
                found = true;
                EXPECT_EQ(r.attributes.at("TargetMode"), "External");
            }
        EXPECT_TRUE(found) << id;
    }
    kiv::xml_document_t again;
    again.load(saved.c_str(), false);
    const auto& links = again.get_workbook()->get_worksheet(size_t{0})->get_active_worktable()->get_hyperlink_manager();
    ASSERT_EQ(links.size(), 3u);
    // The added link is expected at index 2, after D1 and D2: links keep their order through
    // saving, and a new one goes to the end.
    EXPECT_EQ(links.location(2), "https://example.org/added");
}

// The zip entry a relationship of the first sheet names, by its id.
std::string sheet_rel_target(const std::string& package, const std::string& id) {
    // Targets in a relationships part are relative to the folder of the part that owns it, here
    // xl/worksheets. So "../embeddings/oleObject1.bin" becomes "xl/embeddings/oleObject1.bin",
    // "/xl/a.xml" becomes "xl/a.xml" and "a.xml" becomes "xl/worksheets/a.xml". One leading step
    // up is resolved; an unknown id gives an empty text.
    const auto rels = xml_test::parse_tree(xml_test::zip_entry(package, "xl/worksheets/_rels/sheet1.xml.rels"));
    for (const auto& r : rels.children)
        if (r.attributes.at("Id") == id) {
            const std::string target = r.attributes.at("Target");
            if (target.rfind("../", 0) == 0) return "xl/" + target.substr(3);
            return target.front() == '/' ? target.substr(1) : "xl/worksheets/" + target;
        }
    return "";
}

// An embedded object and a form control of a loaded sheet still name their
// parts after saving, where every relationship of the sheet is numbered
// afresh.
TEST(WorksheetFiles, ObjectsAndControlsOfALoadedSheetNameTheirPartsAfterSaving) {
    SKIP_WITHOUT_LOADER();
    const std::string original = fixture("openpyxl_sheet_parts");
    const std::string r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string sheet = xml_test::zip_entry(original, "xl/worksheets/sheet1.xml");
    // The inserted elements declare the r and mc prefixes themselves, so they parse whatever the
    // fixture's root declares. rfind puts them just before the closing tag, as the last children
    // of the worksheet.
    sheet.insert(sheet.rfind("</worksheet>"),
                 "<oleObjects xmlns:r=\"" + r + "\"><oleObject progId=\"Package\" shapeId=\"1025\" r:id=\"rId7\"/>"
                 "</oleObjects><mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/"
                 "2006\" xmlns:r=\"" + r + "\"><mc:Choice Requires=\"x14\"><controls><mc:AlternateContent>"
                 "<mc:Choice Requires=\"x14\"><control shapeId=\"1026\" r:id=\"rId8\" name=\"Check Box 1\"/>"
                 "</mc:Choice></mc:AlternateContent></controls></mc:Choice></mc:AlternateContent>");
    // The ids must match those in the elements above and be unused in the fixture, since ids are
    // unique within one relationships part.
    std::string rels = xml_test::zip_entry(original, "xl/worksheets/_rels/sheet1.xml.rels");
    rels.insert(rels.rfind("</Relationships>"),
                "<Relationship Id=\"rId7\" Type=\"" + r + "/oleObject\" Target=\"../embeddings/oleObject1.bin\"/>"
                "<Relationship Id=\"rId8\" Type=\"http://schemas.microsoft.com/office/2006/relationships/ctrlProp\" "
                "Target=\"../ctrlProps/ctrlProp1.xml\"/>");
    // The Default entry gives a type to parts ending in bin. The control properties need an
    // Override by part name, because xml is an extension shared by parts of many types.
    std::string types = xml_test::zip_entry(original, "[Content_Types].xml");
    types.insert(types.rfind("</Types>"),
                 "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/>"
                 "<Override PartName=\"/xl/ctrlProps/ctrlProp1.xml\" "
                 "ContentType=\"application/vnd.ms-excel.controlproperties+xml\"/>");
    // The length is given as 13: four bytes and the nine characters of " embedded". The blank also
    // ends the last hex escape, which would otherwise take in the following e and d as further
    // digits. Bytes above 7F make the later comparison prove that the part is carried as binary
    // data.
    const std::string object_bytes = std::string("\xD0\xCF\x11\xE0 embedded", 13);
    const std::string control_props =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<formControlPr xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" objectType=\"CheckBox\"/>";
    const std::string made = xml_test::temp_path("objects_and_controls.xlsx");
    xml_test::copy_zip_replacing(original, made,
                                 {{"xl/worksheets/sheet1.xml", sheet},
                                  {"xl/worksheets/_rels/sheet1.xml.rels", rels},
                                  {"[Content_Types].xml", types},
                                  {"xl/embeddings/oleObject1.bin", object_bytes},
                                  {"xl/ctrlProps/ctrlProp1.xml", control_props}});

    kiv::xml_document_t doc;
    doc.load(made.c_str(), false);
    const std::string saved = xml_test::temp_path("objects_and_controls_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);

    const std::string written = xml_test::zip_entry(saved, "xl/worksheets/sheet1.xml");
    const auto tree = xml_test::parse_tree(written);
    std::string object_id, control_id;
    for (const auto& child : tree.children) {
        if (child.name == "oleObjects") {
            ASSERT_EQ(child.children.size(), 1u) << written;
            object_id = child.children[0].attributes.at("r:id");
        }
        if (child.name == "mc:AlternateContent") {
            // The five steps go down through the outer Choice, controls, the inner
            // AlternateContent, its Choice and the control itself. at() throws if a level is
            // missing, so a flattened structure fails the test instead of reading past the end.
            const auto& control = child.children.at(0).children.at(0).children.at(0).children.at(0).children.at(0);
            EXPECT_EQ(control.name, "control");
            control_id = control.attributes.at("r:id");
        }
    }
    // The new ids may differ from rId7 and rId8. What has to hold is that following each id
    // through the saved relationships leads to the same bytes that were put in.
    EXPECT_EQ(xml_test::zip_entry(saved, sheet_rel_target(saved, object_id)), object_bytes) << object_id;
    EXPECT_EQ(xml_test::zip_entry(saved, sheet_rel_target(saved, control_id)), control_props) << control_id;
    // Object and control must not end up sharing one relationship.
    EXPECT_NE(object_id, control_id);

    kiv::xml_document_t again;
    again.load(saved.c_str(), false);
    EXPECT_EQ(again.get_workbook()->get_worksheet(size_t{0})->get_active_worktable()->get_data().ole_objects.size(),
              1u);
}

// What openpyxl reads of the first sheet's filter columns, one line each.
std::string openpyxl_filter_columns(const std::string& path) {
    // Attributes a writer may leave out are brought to one form: an absent hiddenButton prints
    // False and an absent showButton prints True. A column without value filters or without custom
    // filters prints None for that part, so the two kinds cannot be confused.
    const auto [status, output] = xml_test::run_python(
        "import openpyxl\n"
        "ws = openpyxl.load_workbook('" + path + "').worksheets[0]\n"
        "print('ref', ws.auto_filter.ref)\n"
        "for c in ws.auto_filter.filterColumn:\n"
        "    values = list(c.filters.filter) if c.filters else None\n"
        "    custom = [(f.operator, f.val) for f in c.customFilters.customFilter] if c.customFilters else None\n"
        "    print('column', c.colId, bool(c.hiddenButton), c.showButton in (None, True), values, custom)\n");
    EXPECT_EQ(status, 0) << output;
    return output;
}

// A sheet filtered by values on its first column and by a custom filter on
// its third, as xlsx writer libraries write it: the two filterColumn
// elements stay two records through load, save and load.
TEST(WorksheetFiles, TwoFilterColumnsOfALoadedSheetStayTwo) {
    SKIP_WITHOUT_LOADER();
    const std::string base = fixture("openpyxl_1904");
    std::string sheet = xml_test::zip_entry(base, "xl/worksheets/sheet1.xml");
    const std::string filter =
        "<autoFilter ref=\"A1:D5\"><filterColumn colId=\"0\"><filters><filter val=\"East\"/><filter val=\"North\"/>"
        "</filters></filterColumn><filterColumn colId=\"2\"><customFilters><customFilter operator=\"greaterThan\" "
        "val=\"4000\"/></customFilters></filterColumn></autoFilter>";
    // The worksheet schema has a fixed child order with autoFilter ahead of pageMargins, hence the
    // insertion point. The base sheet must have a pageMargins element; without one, find gives
    // npos and insert throws.
    sheet.insert(sheet.find("<pageMargins"), filter);
    const std::string original = xml_test::temp_path("two_filter_columns.xlsx");
    xml_test::copy_zip_replacing(base, original, {{"xl/worksheets/sheet1.xml", sheet}});

    kiv::xml_document_t doc;
    doc.load(original.c_str(), false);
    const std::string saved = xml_test::temp_path("two_filter_columns_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const std::string written = xml_test::zip_entry(saved, "xl/worksheets/sheet1.xml");
    const size_t begin = written.find("<autoFilter");
    const size_t end = written.find("</autoFilter>");
    // Both positions must be real before they are used for the substring below, whose 13 is the
    // length of the closing autoFilter tag. The comparison is on text, so it also pins attribute
    // order and the absence of added default attributes.
    ASSERT_TRUE(begin != std::string::npos && end != std::string::npos) << written;
    // "and" is written only when true, as the file has it; everything else as read.
    EXPECT_EQ(written.substr(begin, end + 13 - begin),
              "<autoFilter ref=\"A1:D5\"><filterColumn colId=\"0\"><filters><filter val=\"East\"/><filter val=\"North\"/>"
              "</filters></filterColumn><filterColumn colId=\"2\"><customFilters><customFilter "
              "operator=\"greaterThan\" val=\"4000\"/></customFilters></filterColumn></autoFilter>");

    kiv::xml_document_t again;
    again.load(saved.c_str(), false);
    const auto& f = again.get_workbook()->get_worksheet(size_t{0})->get_active_worktable()->get_data().auto_filter;
    ASSERT_TRUE(f);
    // Two records are needed, and each must hold just its own kind of filter. Merging them would
    // put the value list and the custom filter under one colId. colId counts from 0 at the left of
    // the range, so 2 is column C of A1:D5.
    ASSERT_EQ(f->columns.size(), 2u);
    EXPECT_EQ(f->columns[0].colId, 0);
    ASSERT_TRUE(f->columns[0].filters);
    EXPECT_EQ(f->columns[0].filters->values, (std::vector<std::string>{"East", "North"}));
    EXPECT_FALSE(f->columns[0].custom_filters);
    EXPECT_EQ(f->columns[1].colId, 2);
    EXPECT_FALSE(f->columns[1].filters);
    ASSERT_TRUE(f->columns[1].custom_filters);
    ASSERT_EQ(f->columns[1].custom_filters->filters.size(), 1u);
    EXPECT_EQ(f->columns[1].custom_filters->filters[0].val, "4000");

    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string seen = openpyxl_filter_columns(original);
    // The original's view is checked against a literal text first. Comparing only original with
    // saved would also pass if openpyxl saw no filter in either file.
    EXPECT_EQ(seen,
              "ref A1:D5\ncolumn 0 False True ['East', 'North'] None\n"
              "column 2 False True None [('greaterThan', '4000')]\n");
    EXPECT_EQ(openpyxl_filter_columns(saved), seen);
}

// The extLst of a loaded sheet (newer conditional formats, sparkline groups)
// is kept as read and written back as the worksheet's last child, with the
// namespace declarations of the root it uses; the saved file loads again
// with the same extLst, and openpyxl opens it.
TEST(WorksheetFiles, ExtensionListOfALoadedSheetIsWrittenBackLastAsRead) {
    SKIP_WITHOUT_LOADER();
    const std::string original = fixture("openpyxl_sheet_parts");
    const std::string xm = "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"";
    const std::string x14 = "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"";
    const std::string content =
        "<ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" " + x14 + "><x14:conditionalFormattings>"
        "<x14:conditionalFormatting><x14:cfRule type=\"dataBar\" id=\"{00000000-000E-0000-0000-000001000000}\">"
        "<x14:dataBar minLength=\"0\" maxLength=\"100\" negativeBarColorSameAsPositive=\"1\" axisPosition=\"none\">"
        "<x14:cfvo type=\"autoMin\"/><x14:cfvo type=\"autoMax\"/></x14:dataBar></x14:cfRule>"
        "<xm:sqref>A1:A10</xm:sqref></x14:conditionalFormatting></x14:conditionalFormattings></ext>"
        "<ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\" " + x14 + "><x14:sparklineGroups>"
        "<x14:sparklineGroup displayEmptyCellsAs=\"gap\" markers=\"1\"><x14:colorSeries theme=\"4\" tint=\"-0.5\"/>"
        "<x14:colorNegative theme=\"5\"/><x14:colorAxis rgb=\"FF000000\"/><x14:colorMarkers theme=\"4\"/>"
        "<x14:colorFirst theme=\"4\"/><x14:colorLast theme=\"4\"/><x14:colorHigh theme=\"4\"/>"
        "<x14:colorLow theme=\"4\"/><x14:sparklines><x14:sparkline><xm:f>Parts!A1:C1</xm:f><xm:sqref>F1</xm:sqref>"
        "</x14:sparkline></x14:sparklines></x14:sparklineGroup></x14:sparklineGroups></ext>";
    // xm is declared on the root, as some writers do; x14 on each ext.
    std::string sheet = xml_test::zip_entry(original, "xl/worksheets/sheet1.xml");
    // Eleven characters cover the opening of the worksheet tag with its blank, so position 11 is
    // right before the first attribute. The check also makes sure that the fixture's sheet starts
    // with its root element and not with an XML declaration.
    ASSERT_EQ(sheet.compare(0, 11, "<worksheet "), 0);
    sheet.insert(11, xm + " ");
    sheet.insert(sheet.rfind("</worksheet>"), "<extLst>" + content + "</extLst>");
    const std::string made = xml_test::temp_path("ext_list.xlsx");
    xml_test::copy_zip_replacing(original, made, {{"xl/worksheets/sheet1.xml", sheet}});
    // The kept text must stand on its own, so the xm declaration it needs from the root is
    // expected on extLst. The x14 declarations are already on each ext and stay there.
    const std::string expected = "<extLst " + xm + ">" + content + "</extLst>";

    // If no extLst was kept, the result is an empty element named none. It is well-formed XML, so
    // the comparison reports a difference instead of being given an empty text.
    const auto kept_ext_lst = [](kiv::xml_document_t& doc) {
        for (const auto& [name, text] :
             doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable()->get_data().kept_elements)
            if (name == "extLst") return text;
        return std::string("<none/>");
    };
    kiv::xml_document_t doc;
    doc.load(made.c_str(), false);
    // Checking right after loading tells a fault in reading from one in writing, which the checks
    // on the saved file cover.
    EXPECT_EQ(xml_test::compare_xml(expected, kept_ext_lst(doc)), "");
    const std::string saved = xml_test::temp_path("ext_list_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);

    const auto tree = xml_test::parse_tree(xml_test::zip_entry(saved, "xl/worksheets/sheet1.xml"));
    ASSERT_FALSE(tree.children.empty());
    // The last child is compared, not one searched by name, so this tests the position as well as
    // the content: extLst closes the worksheet in the schema's order.
    EXPECT_EQ(xml_test::compare_trees(xml_test::parse_tree(expected), tree.children.back()), "");
    kiv::xml_document_t again;
    again.load(saved.c_str(), false);
    EXPECT_EQ(xml_test::compare_xml(expected, kept_ext_lst(again)), "");

    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    // openpyxl warns about extensions it does not support, and the filter keeps such warnings out
    // of the output compared below. It is set before the import so that it is in force from the
    // start.
    const auto [status, output] = xml_test::run_python(
        "import warnings\nwarnings.simplefilter('ignore')\nimport openpyxl\n"
        "ws = openpyxl.load_workbook('" + saved + "')['Parts']\nprint(ws['A1'].value, ws['B2'].value)\n");
    EXPECT_EQ(status, 0) << output;
    // A1 holds 10 and B2 the text "row 2", so ordinary cells still read correctly beside the
    // extension list.
    EXPECT_EQ(output, "10 row 2\n");
}

}  // namespace
