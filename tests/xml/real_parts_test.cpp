// Workbook, shared-strings and styles parts taken out of files that other
// programs saved: they read without error into a workbook, a cell table's
// style manager and the string store, and write back with the same content,
// as this library and as python3-openpyxl see it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/core/components/src/workbook_style.h"
#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/xml/xl_xml/output/workbook_styles_part_xml.h"
#include "mta/table/style/records/style_sheet.h"
#include "mta/table/table.h"
#include "loaded_workbook.h"
#include "part_test_util.h"

namespace {

// The styles test, the workbook test and both openpyxl tests run once for each name here, so a
// name added to the list needs a package that satisfies all four. The shared-strings test names
// its own two packages, because it reads xl/sharedStrings.xml without allowing for a package that
// lacks it.
const std::vector<std::string> fixtures{"openpyxl_mixed", "openpyxl_1904", "lo_mixed", "lo_1904", "lo_resaved"};

using xml_test::fixture;

// The part is a local that dies on return, so deliver() hands the finished sheet over as a
// unique_ptr. The tests pass that pointer straight to a style manager's import_from, which takes
// ownership.
std::unique_ptr<kiv::mta::style_sheet> read_styles_part(const std::string& xml) {
    kiv::workbook_styles_part_t part(nullptr);
    xml_test::feed_to(xml, part, "xl/styles.xml");
    return part.get_workbook_styles()->deliver();
}

using xml_test::write_styles;

// Reads a shared-strings part and writes it back with the strings in the part's
// own order, as sheets that use them in that order would have them written.
struct strings_round_trip {
    // Two separate parts are used so that the numbering of the read and the numbering of the write
    // cannot mix: this one maps an index in the file to a string id, the other gives each string
    // id its place in the output.
    kiv::shared_string_table_part_t in{nullptr};
    kiv::shared_string_table_part_t out{nullptr};
    std::string written;
    // Ends as the first index the read part has no string for, which is the number of strings it
    // holds.
    int count = 0;

    explicit strings_round_trip(const std::string& xml) {
        xml_test::feed_to(xml, in, "xl/sharedStrings.xml");
        kiv::shared_string_table_t& t = *in.get_shared_string_table();
        // INT_MAX is the answer for an index past the last string, so it ends the loop. The result
        // of ask_exported_id is dropped: the call is made for its effect of entering the string
        // for output, and the order of these calls sets the order in the written part.
        for (; t.ask_imported_id(count) != INT_MAX; ++count)
            out.get_shared_string_table()->ask_exported_id(t.ask_imported_id(count));
        // The steps depend on each other: the strings are entered before the resolver is created,
        // and the writer is in place before output() produces text.
        out.create_output_resolver(kiv::file_format_enum::xlsx);
        // The text arrives in pieces with a length, so each piece is appended by its length and
        // not as a terminated string. The lambda reaches the member through this object, and the
        // writer is released before the constructor ends.
        out.set_xml_writer([&](const char* text, uint32_t n) { written.append(text, n); });
        out.output();
        out.release_xml_writer();
    }
};

using xml_test::count_of;

// A cell format as settings show it, number format by its code.
std::string describe(const kiv::mta::style_manager_t& m, uint16_t id) {
    // A named local, because the font, fill, border and alignment references below may point into
    // it and have to stay valid until the string is built.
    const kiv::mta::style_settings_t s = m.get_style_by_id(id);
    const kiv::mta::font_t& f = s.get_font();
    const kiv::mta::fill_t& fill = s.get_fill();
    const kiv::mta::border_t& b = s.get_border();
    const kiv::mta::alignment_t& a = s.get_alignment();
    // Flags are written as neighbouring digits, so a font that is bold but neither italic nor
    // struck through gives 100. Border colours are left out and gradient stops are merely counted,
    // so equal strings do not prove equal borders or fills; the styles test compares those records
    // directly as well.
    std::string d = std::string(s.get_numfmt_code()) + "|" + f.name + "|" + std::to_string(f.sz) + "|" +
                    std::to_string(f.b) + std::to_string(f.i) + std::to_string(f.strike) + "|" +
                    std::to_string(f.underline) + std::to_string(f.vertAlign) + "|" + std::to_string(f.color.rgb) +
                    "/" + std::to_string(f.color.theme) + "|" + std::to_string(fill.patternType) + "/" +
                    std::to_string(fill.fgColor.rgb) + "/" + std::to_string(fill.gradient.stops.size()) + "|" +
                    std::to_string(b.left.style) + std::to_string(b.right.style) + std::to_string(b.top.style) +
                    std::to_string(b.bottom.style) + "/" + std::to_string(b.flags) + "|" +
                    std::to_string(a.horizontal) + std::to_string(a.vertical) + std::to_string(a.wrapText) + "/" +
                    std::to_string(a.textRotation) + "|" + std::to_string(s.get_protection().locked) +
                    std::to_string(s.get_protection().hidden) + "|" + std::to_string(s.get_apply_flags());
    return d;
}

// Each styles part goes through two reads and a write: file to sheet, sheet to text, text to a
// second sheet. The first read is checked against element counts in the original text, the second
// against the first sheet.
TEST(RealParts, StylesReadIntoATableAndWriteBackTheSame) {
    for (const std::string& name : fixtures) {
        SCOPED_TRACE(name);
        const std::string original = xml_test::zip_entry(fixture(name), "xl/styles.xml");
        // The table owns the style manager, and the sheet below is a reference into that manager,
        // so the table has to live to the end of the loop body.
        kiv::mta::Table table(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols);
        kiv::mta::style_manager_t& manager = table.get_style_manager();
        manager.import_from(read_styles_part(original));
        const kiv::mta::style_sheet& sheet = manager.get_style_sheet();
        // The closing bracket in the search text keeps the enclosing fonts element out of the
        // count, and the second form adds fonts without any content. The count runs over the whole
        // text, so a font inside a differential format would be counted too.
        EXPECT_EQ(sheet.fonts.size(), count_of(original, "<font>") + count_of(original, "<font/>"));
        EXPECT_EQ(sheet.fills.size(), count_of(original, "<fill>") + count_of(original, "<fill/>"));
        // A border may carry attributes such as diagonalUp, hence the form with a trailing space,
        // which still does not match the enclosing borders element.
        EXPECT_EQ(sheet.borders.size(), count_of(original, "<border>") + count_of(original, "<border "));
        // Cell formats and the formats behind named styles are both xf elements, so the text can
        // only be compared with the sum of the two lists.
        EXPECT_EQ(sheet.cellXfs.size() + sheet.cellStyleXfs.size(), count_of(original, "<xf "));
        EXPECT_EQ(sheet.cellStyles.size(), count_of(original, "<cellStyle "));
        // With at least two formats, the comparison by id further down covers more than the
        // default format.
        EXPECT_GE(sheet.cellXfs.size(), 2u);

        const std::string written = write_styles(sheet);
        // A second write of the same sheet must give identical text, which shows that writing
        // leaves nothing behind in the sheet that alters the next write.
        EXPECT_EQ(write_styles(sheet), written);
        kiv::mta::style_manager_t again;
        again.import_from(read_styles_part(written));
        const kiv::mta::style_sheet& back = again.get_style_sheet();
        EXPECT_TRUE(back.fonts == sheet.fonts);
        EXPECT_TRUE(back.borders == sheet.borders);
        // Asserted and not merely expected, since the loop indexes both lists by the same k and a
        // shorter list would be read past its end. The same holds for the cell formats below.
        ASSERT_EQ(back.fills.size(), sheet.fills.size());
        for (size_t k = 0; k < sheet.fills.size(); ++k) EXPECT_TRUE(same_fill(back.fills[k], sheet.fills[k])) << k;
        ASSERT_EQ(back.cellXfs.size(), sheet.cellXfs.size());
        for (uint16_t id = 0; id < sheet.cellXfs.size(); ++id)
            EXPECT_EQ(describe(again, id), describe(manager, id)) << id;
        EXPECT_TRUE(back.cellStyleXfs == sheet.cellStyleXfs);
        ASSERT_EQ(back.cellStyles.size(), sheet.cellStyles.size());
        // Equal sizes together with every key of one map being found in the other mean that the
        // two maps have the same keys. The lookup is asserted first because at() throws on a
        // missing key.
        for (const auto& [style, record] : sheet.cellStyles) {
            ASSERT_TRUE(back.cellStyles.count(style)) << style;
            const kiv::mta::cell_style& r = back.cellStyles.at(style);
            EXPECT_EQ(r.xfId, record.xfId);
            EXPECT_EQ(r.builtinId, record.builtinId);
            EXPECT_EQ(r.customBuiltin, record.customBuiltin);
        }
        // The sorted form makes the comparison independent of the order in which the formats are
        // stored.
        EXPECT_EQ(back.numFmts.sorted_numfmts(), sheet.numFmts.sorted_numfmts());
        EXPECT_TRUE(back.dxfs == sheet.dxfs);
        EXPECT_EQ(back.tableStyles.defaultTableStyle, sheet.tableStyles.defaultTableStyle);
    }
}

TEST(RealParts, NamedStylesAndNumberFormatsOfTheFixtures) {
    kiv::mta::style_manager_t m;
    m.import_from(read_styles_part(xml_test::zip_entry(fixture("openpyxl_mixed"), "xl/styles.xml")));
    const auto highlight = m.get_named_style("Highlight");
    // A missing name gives a null pointer, so this has to stop the test before the lines below
    // dereference it.
    ASSERT_NE(highlight, nullptr);
    EXPECT_TRUE(highlight->get_font().b);
    // The colour is alpha, red, green, blue: FF is opaque, followed by FF, C7 and CE.
    EXPECT_EQ(highlight->get_fill().fgColor.rgb, 0xFFFFC7CEu);
    EXPECT_EQ(highlight->get_border().bottom.style, 7);
    bool unparsable = false;
    // Searched by code under whatever id it has: the format must be kept with its text exactly as
    // the file gave it, comma included.
    for (const auto& [id, code] : m.get_style_sheet().numFmts.sorted_numfmts()) unparsable |= code == "[>=1,000]0";
    EXPECT_TRUE(unparsable);

    // LibreOffice writes "General" as custom format 164: the formats that use it
    // show General, and keep the custom format, as read.
    kiv::mta::style_manager_t lo;
    lo.import_from(read_styles_part(xml_test::zip_entry(fixture("lo_mixed"), "xl/styles.xml")));
    EXPECT_EQ(lo.get_style_by_id(0).get_numfmt_code(), "General");
    EXPECT_EQ(lo.get_style_sheet().cellXfs[0].numFmtId, 164);
    // The doubled backslashes are C++ escapes; the code itself is yyyy\-mm\-dd, with each hyphen
    // escaped as a literal character.
    EXPECT_EQ(lo.get_style_by_id(1).get_numfmt_code(), "yyyy\\-mm\\-dd");
    EXPECT_NE(lo.get_named_style("Accent Custom"), nullptr);
}

TEST(RealParts, SharedStringsReadAndWriteBackTheSame) {
    for (const std::string& name : {std::string("lo_mixed"), std::string("lo_resaved")}) {
        SCOPED_TRACE(name);
        const std::string original = xml_test::zip_entry(fixture(name), "xl/sharedStrings.xml");
        strings_round_trip trip(original);
        // An empty string is stored as a self-closing si, and it takes up an index like any other,
        // so both forms are counted.
        EXPECT_EQ(size_t(trip.count), count_of(original, "<si>") + count_of(original, "<si/>"));
        strings_round_trip again(trip.written);
        // Asserted so that the loop does not ask for indexes one side lacks, where the answer
        // would be INT_MAX and not a string.
        ASSERT_EQ(again.count, trip.count);
        for (int k = 0; k < trip.count; ++k)
            EXPECT_EQ(again.in.get_shared_string_table()->ask_imported_id(k),
                      trip.in.get_shared_string_table()->ask_imported_id(k))
                << k;
        EXPECT_EQ(again.written, trip.written);
    }
    strings_round_trip lo(xml_test::zip_entry(fixture("lo_resaved"), "xl/sharedStrings.xml"));
    // Index 3 is the fourth string. In a spreadsheet part _x0041_ stands for the letter A, so a
    // text that literally contains those characters has its first underscore escaped as _x005F_.
    // The escape must be undone exactly once: decoding twice would give "a literal A stays".
    EXPECT_EQ(kiv::mta::Table::shared_string_text(lo.in.get_shared_string_table()->ask_imported_id(3)),
              "a literal _x0041_ stays");
}

// Prints every cell of a package as openpyxl sees it: value, number format, font,
// fill, border, alignment, protection and named style.
const char* describe_cells = R"(
import sys, openpyxl
def col(c):
    if c is None: return None
    return (c.type, c.rgb if c.type == 'rgb' else None, c.theme if c.type == 'theme' else None,
            c.indexed if c.type == 'indexed' else None, round(c.tint or 0, 9))
def font(f):
    return (f.name, f.sz, bool(f.b), bool(f.i), f.u, bool(f.strike), f.vertAlign, f.family or None,
            f.charset or None, f.scheme, col(f.color))
def fill(f):
    if f.tagname == 'gradientFill':
        return ('gradient', f.type, f.degree, f.left, f.right, f.top, f.bottom,
                [(s.position, col(s.color)) for s in f.stop])
    return ('pattern', f.patternType or 'none', col(f.fgColor), col(f.bgColor))
def side(s): return (s.style, col(s.color)) if s and (s.style or s.color) else None
def border(b):
    return (side(b.left), side(b.right), side(b.top), side(b.bottom), side(b.diagonal), bool(b.diagonalUp),
            bool(b.diagonalDown))
def align(a):
    return (a.horizontal or 'general', a.vertical or 'bottom', bool(a.wrap_text), bool(a.shrink_to_fit),
            a.indent or 0, a.text_rotation or 0)
def style_name(c):
    try:
        return c.style
    except IndexError:  # openpyxl numbers named styles by position, which files need not do
        return c._style.xfId
def cells(path):
    wb = openpyxl.load_workbook(path)
    out = []
    for ws in wb.worksheets:
        for row in ws.iter_rows():
            for c in row:
                out.append((ws.title, c.coordinate, repr(c.value), c.number_format, font(c.font), fill(c.fill),
                            border(c.border), align(c.alignment), (c.protection.locked, c.protection.hidden),
                            style_name(c)))
    return out
a, b = cells(sys.argv[1]), cells(sys.argv[2])
diff = [(x, y) for x, y in zip(a, b) if x != y]
print('cells', len(a), len(b))
for x, y in diff[:5]: print('was ', x); print('now ', y)
)";

TEST(RealParts, OpenpyxlSeesTheSameCellsWithTheWrittenParts) {
    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    for (const std::string& name : fixtures) {
        SCOPED_TRACE(name);
        const std::string source = fixture(name);
        kiv::mta::style_manager_t m;
        m.import_from(read_styles_part(xml_test::zip_entry(source, "xl/styles.xml")));
        std::vector<std::pair<std::string, std::string>> parts{{"xl/styles.xml", write_styles(m.get_style_sheet())}};
        // A package need not have a shared-strings part, and zip_entry throws for a missing entry.
        // That case becomes an empty string, and the copy below then leaves shared strings alone.
        // Other exceptions still fail the test.
        const std::string strings = [&] {
            try {
                return xml_test::zip_entry(source, "xl/sharedStrings.xml");
            } catch (const kiv::archive_error&) {
                return std::string();
            }
        }();
        if (!strings.empty()) parts.emplace_back("xl/sharedStrings.xml", strings_round_trip(strings).written);
        const std::string package = xml_test::temp_path(name + "_written.xlsx");
        xml_test::copy_zip_replacing(source, package, parts);

        // The assignment to sys.argv comes before the script, with 'x' in the place of the program
        // name so that the paths are argv[1] and argv[2]. They stand inside single quotes as they
        // are, so a path must not contain a quote or a backslash.
        const auto [status, output] = xml_test::run_python(
            "import sys\nsys.argv = ['x', '" + source + "', '" + package + "']\n" + describe_cells);
        ASSERT_EQ(status, 0) << output;
        // The script prints a "was" line for a cell that differs, up to five of them, so finding
        // none means the compared cells agree. The exit status is checked first, because a script
        // that failed early would print none either.
        EXPECT_EQ(output.find("was "), std::string::npos) << output;
        // A search backwards from position 0 can match only at the start, so this tests that the
        // output begins with the line of counts.
        EXPECT_EQ(output.rfind("cells ", 0), 0u) << output;
    }
}

// ---- the workbook part ----

struct relationship_t {
    std::string type, id, target;
};

// The relationships of a package's workbook part, in file order.
std::vector<relationship_t> workbook_relationships(const std::string& package) {
    std::vector<relationship_t> out;
    // The loop's reference to the children member keeps the temporary tree alive while it runs. A
    // missing Type, Id or Target makes at() throw.
    for (const auto& r : xml_test::parse_tree(xml_test::zip_entry(package, "xl/_rels/workbook.xml.rels")).children)
        out.push_back({r.attributes.at("Type"), r.attributes.at("Id"), r.attributes.at("Target")});
    return out;
}

// The workbook part of a package read as the loader reads it, with a child
// part for each of the workbook part's relationships.
struct package_workbook {
    // Has to stay declared before book: members are initialized in declaration order, and book's
    // initializer reads this list.
    std::vector<relationship_t> relationships;
    xml_test::loaded_book book;

    explicit package_workbook(const std::string& package)
        : relationships(workbook_relationships(package)),
          book(xml_test::zip_entry(package, "xl/workbook.xml"), type_id_pairs(relationships)) {}

    static std::vector<std::pair<std::string, std::string>> type_id_pairs(const std::vector<relationship_t>& rels) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& r : rels) out.emplace_back(r.type, r.id);
        return out;
    }

    // The relationships file for the written part: each relationship under
    // the id the saver gave its part.
    std::string written_relationships() const {
        std::string out = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        for (const auto& r : relationships) {
            // The lookup takes the id a relationship was read with and gives the one it has now. A
            // null answer means there is none, and the relationship keeps its old id.
            const char* id = book.part->get_child_read_id(r.id.c_str());
            out += "<Relationship Id=\"" + std::string(id ? id : r.id) + "\" Type=\"" + r.type + "\" Target=\"" +
                   r.target + "\"/>";
        }
        return out + "</Relationships>";
    }
};

// Looks at direct children only and returns the first match, or null. The pointer leads into the
// given element, so the tree must outlive it.
const xml_test::element_t* child_named(const xml_test::element_t& e, const std::string& name) {
    for (const auto& c : e.children)
        if (c.name == name) return &c;
    return nullptr;
}

// An absent attribute and an empty one both give an empty string, so callers cannot tell them
// apart.
std::string attribute(const xml_test::element_t& e, const std::string& name) {
    const auto found = e.attributes.find(name);
    return found == e.attributes.end() ? std::string() : found->second;
}

// Accepts both spellings of a true XML boolean. Absent attributes arrive as an empty string and
// count as false, so leaving out hidden or date1904 compares equal to writing it as 0.
bool flag(const std::string& text) { return text == "1" || text == "true"; }

// (name, sheetId, state) of each sheet, "visible" for an absent state.
std::vector<std::tuple<std::string, std::string, std::string>> sheet_list(const xml_test::element_t& workbook) {
    // A vector, because the order of the sheets is part of what must survive.
    std::vector<std::tuple<std::string, std::string, std::string>> out;
    if (const auto* sheets = child_named(workbook, "sheets"))
        for (const auto& s : sheets->children) {
            const std::string state = attribute(s, "state");
            out.emplace_back(attribute(s, "name"), attribute(s, "sheetId"), state.empty() ? "visible" : state);
        }
    return out;
}

// (name, localSheetId, expression, hidden) of each defined name.
std::set<std::tuple<std::string, std::string, std::string, bool>> name_set(const xml_test::element_t& workbook) {
    // A set, so the order in which names are written does not matter. The sheet id is part of the
    // entry because the same name may be defined once for the workbook and again for single
    // sheets.
    std::set<std::tuple<std::string, std::string, std::string, bool>> out;
    if (const auto* names = child_named(workbook, "definedNames"))
        for (const auto& n : names->children)
            out.emplace(attribute(n, "name"), attribute(n, "localSheetId"), n.text, flag(attribute(n, "hidden")));
    return out;
}

TEST(RealParts, WorkbookReadsAndWritesBackTheSameSheetsAndNames) {
    for (const std::string& name : fixtures) {
        SCOPED_TRACE(name);
        const std::string package = fixture(name);
        const std::string original = xml_test::zip_entry(package, "xl/workbook.xml");
        package_workbook in(package);
        kiv::workbook_t& wb = *in.book.wb;
        const xml_test::element_t before = xml_test::parse_tree(original);
        ASSERT_EQ(size_t(wb.get_worksheet_count()), sheet_list(before).size());
        // A sheet entry gets its worksheet through the relationship id in the part, so a null here
        // means that the link was not resolved.
        for (const kiv::Sheet& entry : wb.get_sheets()) EXPECT_NE(entry.worksheet, nullptr) << entry.name;

        const std::string written = in.book.write();
        EXPECT_EQ(in.book.write(), written);
        const xml_test::element_t after = xml_test::parse_tree(written);
        EXPECT_EQ(sheet_list(after), sheet_list(before));
        EXPECT_EQ(name_set(after), name_set(before));
        const auto* pr_before = child_named(before, "workbookPr");
        const auto* pr_after = child_named(after, "workbookPr");
        // Either part may lack workbookPr, which counts as the 1900 date system, so a missing
        // element matches one without the attribute.
        EXPECT_EQ(pr_after && flag(attribute(*pr_after, "date1904")),
                  pr_before && flag(attribute(*pr_before, "date1904")));
        // Each sheet points at the part its relationship now names.
        const auto* sheets_before = child_named(before, "sheets");
        const auto* sheets_after = child_named(after, "sheets");
        ASSERT_TRUE(sheets_before && sheets_after);
        // The saver may number relationships anew, so the ids are not compared directly. The id
        // read for sheet k is translated to its present one, and that must be the id written for
        // sheet k; a null translation fails the comparison.
        for (size_t k = 0; k < sheets_after->children.size(); ++k)
            EXPECT_STREQ(in.book.part->get_child_read_id(attribute(sheets_before->children[k], "r:id").c_str()),
                         attribute(sheets_after->children[k], "r:id").c_str());

        // Read again, the workbook writes the same part.
        xml_test::loaded_book again(written);
        const xml_test::element_t third = xml_test::parse_tree(again.write());
        EXPECT_EQ(sheet_list(third), sheet_list(after));
        EXPECT_EQ(name_set(third), name_set(after));
    }
}

// Prints what openpyxl sees of a package's workbook: date system, calculation
// settings (absent ones at their defaults), sheets, names, active sheet and
// cell values.
const char* describe_workbook = R"(
import sys, openpyxl
from openpyxl.workbook.properties import CalcProperties
def calc(c):
    if c is None: c = CalcProperties()  # no calcPr: openpyxl's own defaults, as for attributes it lacks
    d = lambda v, default: default if v is None else v
    return (c.calcId, d(c.calcMode, 'auto'), bool(c.fullCalcOnLoad), d(c.refMode, 'A1'), bool(c.iterate),
            d(c.iterateCount, 100), d(c.iterateDelta, 0.001), d(c.fullPrecision, True), d(c.calcCompleted, True),
            d(c.calcOnSave, True), d(c.concurrentCalc, True), c.concurrentManualCount, bool(c.forceFullCalc))
def summary(path):
    wb = openpyxl.load_workbook(path)
    out = [('epoch', str(wb.epoch)), ('calc', calc(wb.calculation)),
           ('sheets', [(ws.title, ws.sheet_state) for ws in wb.worksheets]),
           ('names', sorted((d.name, d.localSheetId, d.attr_text, bool(d.hidden))
                            for d in wb.defined_names.definedName)),
           ('active', wb.active.title)]
    for ws in wb.worksheets:
        for row in ws.iter_rows():
            for c in row:
                if c.value is not None: out.append((ws.title, c.coordinate, repr(c.value)))
    return out
a, b = summary(sys.argv[1]), summary(sys.argv[2])
for x, y in zip(a, b):
    if x != y: print('was ', x); print('now ', y)
print('items', len(a), len(b))
)";

TEST(RealParts, OpenpyxlSeesTheSameWorkbookWithTheWrittenPart) {
    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    for (const std::string& name : fixtures) {
        SCOPED_TRACE(name);
        const std::string source = fixture(name);
        package_workbook in(source);
        const std::string written = in.book.write();
        const std::string package = xml_test::temp_path(name + "_workbook.xlsx");
        // The two parts are replaced together: the written workbook uses the saver's ids, and the
        // old relationships file could lead them to the wrong parts or to none.
        xml_test::copy_zip_replacing(source, package,
                                     {{"xl/workbook.xml", written},
                                      {"xl/_rels/workbook.xml.rels", in.written_relationships()}});
        const auto [status, output] = xml_test::run_python(
            "import sys\nsys.argv = ['x', '" + source + "', '" + package + "']\n" + describe_workbook);
        ASSERT_EQ(status, 0) << output;
        EXPECT_EQ(output.find("was "), std::string::npos) << output;
        // Searched for anywhere in the output, because this script prints its counts last, after
        // any differences.
        const size_t items = output.find("items ");
        ASSERT_NE(items, std::string::npos) << output;
        // Skips the six characters of "items ", so that "items 12 12" leaves the two numbers to be
        // read.
        std::istringstream counts(output.substr(items + 6));
        size_t a = 0, b = 0;
        counts >> a >> b;
        // The script compares the lists pairwise and stops at the end of the shorter one, so items
        // that one side has in excess show up only in the counts.
        EXPECT_EQ(a, b) << output;
        // The summary begins with five fixed items: epoch, calculation, sheets, names and active
        // sheet. A sixth means that at least one cell value was compared too.
        EXPECT_GT(a, 5u) << output;
    }
}

}  // namespace
