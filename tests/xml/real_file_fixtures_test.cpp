// Files as other programs write them (tests/data/xlsx, made by
// scripts/fixtures/make_real_file_fixtures.py), each holding one thing
// readers get wrong: every one loads without crashing, every cell of every
// sheet loads as python3-openpyxl reads it (values, formulas as text, cached
// results), and what we save python3-openpyxl reads as it reads the original
// (values, formulas, number formats, column widths, colour tints, filter
// columns, the workbook's lockStructure). Elements we keep as read must still
// be in the saved parts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/include/a1_text.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "mta/formula/formula_cell.h"
#include "mta/table/table.h"
#include "mta/types/cell_types.h"
#include "part_test_util.h"
#include "cell_dump.h"

namespace {

// An element of the original package that the saved one must still hold:
// the first element of that qualified name (and text, and attribute value,
// when given) in the entry, and a saved one of the same name and text with
// all its attributes (boolean ones may read "1" or "true").
struct kept_xml_t {
    const char* entry;
    const char* element;
    const char* text = nullptr;
    const char* attribute = nullptr;
    const char* value = nullptr;
};

struct real_file_t {
    const char* name;
    std::vector<kept_xml_t> kept;
};

void PrintTo(const real_file_t& f, std::ostream* out) { *out << f.name; }

const std::vector<real_file_t> real_files = {
    // Numbers past the largest double read as the largest finite double; an
    // autoFilter with a value list on column A and a custom filter on C.
    {"xw_overflow_filters", {}},
    // An error cell whose value is a formula's text; texts with CR LF.
    {"gn_error_crlf", {}},
    // Custom number formats whose codes equal built-in ones.
    {"hand_numfmt_builtin_codes", {}},
    // Elements nested 100,000 deep in smartTags and in a worksheet extLst.
    {"hand_deep_nesting", {}},
    // Relationships to parts without a content type.
    {"hand_missing_content_type", {}},
    // Extensions and workbook protection kept as read.
    {"hand_ext_protection",
     {{"xl/workbook.xml", "fileVersion"},
      {"xl/workbook.xml", "fileSharing"},
      {"xl/workbook.xml", "workbookProtection"},
      {"xl/workbook.xml", "x15:workbookPr"},
      {"xl/workbook.xml", "xcalcf:feature"},
      {"xl/worksheets/sheet1.xml", "x14:id", "{00000000-000E-0000-0000-000001000000}"},
      {"xl/worksheets/sheet1.xml", "x14:cfRule"},
      {"xl/worksheets/sheet1.xml", "x14:dataBar"},
      {"xl/worksheets/sheet1.xml", "x14:negativeFillColor"},
      {"xl/worksheets/sheet1.xml", "xm:sqref", "A1:A5"},
      {"xl/worksheets/sheet1.xml", "x14:sparklineGroup"},
      {"xl/worksheets/sheet1.xml", "x14:colorFirst"},
      {"xl/worksheets/sheet1.xml", "xm:f", "Data!A1:A5"},
      {"xl/worksheets/sheet1.xml", "xm:sqref", "B1"}}},
    // Column widths and colour tints with long fractions.
    {"hand_widths_tints", {}},
    // A picture in a cell and a dynamic-array formula: their cells' metadata.
    {"hand_cell_metadata",
     {{"xl/worksheets/sheet1.xml", "c", nullptr, "vm", "1"},
      {"xl/worksheets/sheet1.xml", "c", nullptr, "cm", "1"},
      {"xl/worksheets/sheet1.xml", "f", "_xlfn._xlws.SORT(B3:B5)"},
      {"xl/metadata.xml", "xda:dynamicArrayProperties"},
      {"xl/metadata.xml", "xlrd:rvb"}}},
    // Cell checkboxes: a cell format's extLst.
    {"hand_checkbox_format", {{"xl/styles.xml", "ext"}, {"xl/styles.xml", "xfpb:xfComplement"}}},
    // A table's alternative text.
    {"hand_table_alt_text", {{"xl/tables/table1.xml", "ext"}, {"xl/tables/table1.xml", "x14:table"}}},
};

using xml_test::fixture;

// How python3-openpyxl reads a file, one "key: value" per cell value (the
// formula view, formulas as "=text"), cached value (data_only), number
// format, font and fill tint, column width, filter column, and the sheet
// list and lockStructure; then the keys that differ between two files, or
// between a file and our dump. Numbers compare exactly, dates as serials.
constexpr const char* compare_script = R"PY(
import datetime, math, sys, warnings, openpyxl
from openpyxl.utils import get_column_letter
from openpyxl.utils.datetime import to_excel

warnings.simplefilter('ignore')
ERRORS = {'#NULL!', '#DIV/0!', '#VALUE!', '#REF!', '#NAME?', '#NUM!', '#N/A', '#GETTING_DATA'}

def esc(s):
    return s.replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t').replace('\r', '\\r')

def canon(cell, epoch):
    v = cell.value
    if v is None:
        return None
    if isinstance(v, bool):
        return ('b', '1' if v else '0')
    if isinstance(v, (int, float)):
        v = float(v)
        # openpyxl reads a number written past the largest double as infinite;
        # it stands for the largest finite double.
        if math.isinf(v):
            v = math.copysign(sys.float_info.max, v)
        return ('n', repr(v))
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        return ('n', repr(float(to_excel(v, epoch))))
    s = str(v)
    if cell.data_type == 'f':
        return ('f', esc(s))
    if cell.data_type == 'e' and s in ERRORS:
        return ('e', s)
    # An error cell whose value is no error value holds a text.
    return ('s', esc(s)) if s else None

def openpyxl_view(path):
    out = {}
    formulas = openpyxl.load_workbook(path)
    cached = openpyxl.load_workbook(path, data_only=True)
    out['sheets'] = repr([(ws.title, ws.sheet_state) for ws in formulas.worksheets])
    out['workbook lockStructure'] = repr(formulas.security.lockStructure if formulas.security else None)
    for view, wb in (('value', formulas), ('cached value', cached)):
        for ws in wb.worksheets:
            for row in ws.iter_rows():
                for c in row:
                    value = canon(c, wb.epoch)
                    if value is not None:
                        out["sheet '%s' cell %s %s" % (ws.title, c.coordinate, view)] = '%s %s' % value
    for ws in formulas.worksheets:
        where = "sheet '%s' " % ws.title
        for row in ws.iter_rows():
            for c in row:
                if c.value is not None or c.has_style:
                    out[where + 'cell %s number_format' % c.coordinate] = repr(c.number_format)
                color = c.font.color if c.font else None
                if color is not None and color.tint:
                    out[where + 'cell %s font tint' % c.coordinate] = repr(color.tint)
                color = c.fill.fgColor if c.fill else None
                if color is not None and color.tint:
                    out[where + 'cell %s fill tint' % c.coordinate] = repr(color.tint)
        for dim in ws.column_dimensions.values():
            if dim.customWidth and dim.min and dim.max:
                for col in range(dim.min, dim.max + 1):
                    out[where + 'column %s width' % get_column_letter(col)] = repr(dim.width)
        f = ws.auto_filter
        if f.ref:
            out[where + 'autoFilter ref'] = f.ref
        for fc in f.filterColumn:
            parts = []
            if fc.filters:
                parts.append(('filters', fc.filters.blank, sorted(fc.filters.filter)))
            if fc.customFilters:
                parts.append(('custom', fc.customFilters._and,
                              [(x.operator, x.val) for x in fc.customFilters.customFilter]))
            for other in ('top10', 'dynamicFilter', 'colorFilter', 'iconFilter'):
                if getattr(fc, other) is not None:
                    parts.append((other, repr(getattr(fc, other))))
            key = where + 'filter column %d' % fc.colId
            out[key] = out[key] + ' and ' + repr(parts) if key in out else repr(parts)
    return out

def dump_view(path):
    out = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            sheet, coord, view, kind, value = line.rstrip('\n').split('\t')
            if kind == 'n':
                value = repr(float(value))
            out["sheet '%s' cell %s %s" % (sheet, coord, view)] = '%s %s' % (kind, value)
    return out

mode, left, right = sys.argv[1:4]
expected = openpyxl_view(left)
if mode == 'ours':
    expected = {k: v for k, v in expected.items() if k.endswith('value')}
    actual = dump_view(right)
else:
    actual = openpyxl_view(right)
bad = 0
for key in sorted(set(expected) | set(actual)):
    if expected.get(key) != actual.get(key):
        print('%s: expected %s, got %s' % (key, expected.get(key, '<none>'), actual.get(key, '<none>')))
        bad += 1
print('compared %d, differences %d' % (len(expected), bad))
)PY";

using cell_dump::cached_value;
using cell_dump::cell_value;
using cell_dump::kind_value;

// Every cell of every sheet of a loaded document: sheet, cell, view ("value"
// or "cached value"), kind and value, tab-separated.
std::string dump(const kiv::xml_document_t& doc) {
    std::string out;
    for (const kiv::Sheet& sheet : doc.get_workbook()->get_sheets()) {
        const kiv::worktable_t* table = sheet.worksheet ? sheet.worksheet->get_active_worktable() : nullptr;
        if (!table) continue;
        const int last_row = table->last_data_row(0, 0);
        const int last_col = last_row ? table->last_data_col(1, last_row) : 0;
        for (int row = 1; row <= last_row; ++row) {
            for (int col = 1; col <= last_col; ++col) {
                const kiv::mta::cell_t cell = table->get_cell(row, col);
                const kind_value value = cell_value(cell);
                if (value.first.empty()) continue;
                const std::string where = sheet.name + "\t" + kiv::to_a1(row, col) + "\t";
                out += where + "value\t" + value.first + "\t" + value.second + "\n";
                const kind_value cached = value.first == "f" ? (cell.formula() ? cached_value(*cell.formula()) : kind_value{})
                                                             : value;
                if (!cached.first.empty()) out += where + "cached value\t" + cached.first + "\t" + cached.second + "\n";
            }
        }
    }
    return out;
}

// Runs the comparison of `left` (read by openpyxl) with `right` (our dump in
// mode "ours", a file read by openpyxl in mode "saved"); each difference
// becomes a failure naming the fixture and the step.
void expect_same(const std::string& step, const std::string& mode, const std::string& left, const std::string& right) {
    const std::string script = "import sys\nsys.argv = ['compare', '" + mode + "', r'''" + left + "''', r'''" + right +
                               "''']\n" + compare_script;
    const auto [status, output] = xml_test::run_python(script);
    ASSERT_EQ(status, 0) << step << ": python3-openpyxl failed:\n" << output;
    std::istringstream lines(output);
    std::string line, last;
    while (std::getline(lines, line)) {
        if (line.rfind("compared ", 0) == 0) {
            last = line;
            continue;
        }
        ADD_FAILURE() << step << ": " << line;
    }
    EXPECT_NE(last.find(", differences "), std::string::npos) << step << ": no comparison ran:\n" << output;
    EXPECT_EQ(last.rfind("compared 0,", 0), std::string::npos) << step << ": openpyxl read nothing";
}

bool same_attribute(const std::string& expected, const std::string& actual) {
    if (expected == actual) return true;
    return (expected == "1" && actual == "true") || (expected == "0" && actual == "false");
}

// The first element of the tree named (and with the text) as `kept` says.
const xml_test::element_t* find(const xml_test::element_t& e, const kept_xml_t& kept) {
    const auto attribute = kept.attribute ? e.attributes.find(kept.attribute) : e.attributes.end();
    if (e.name == kept.element && (!kept.text || e.text == kept.text) &&
        (!kept.attribute || (attribute != e.attributes.end() && attribute->second == kept.value)))
        return &e;
    for (const auto& child : e.children)
        if (const auto* found = find(child, kept)) return found;
    return nullptr;
}

// Whether the tree holds an element of `wanted`'s name and text with all its
// attributes.
bool holds(const xml_test::element_t& e, const xml_test::element_t& wanted) {
    if (e.name == wanted.name && e.text == wanted.text) {
        bool all = true;
        for (const auto& [name, value] : wanted.attributes) {
            const auto it = e.attributes.find(name);
            all = all && it != e.attributes.end() && same_attribute(value, it->second);
        }
        if (all) return true;
    }
    for (const auto& child : e.children)
        if (holds(child, wanted)) return true;
    return false;
}

std::string describe(const xml_test::element_t& e) {
    std::string text = "<" + e.name;
    for (const auto& [name, value] : e.attributes) text += " " + name + "=\"" + value + "\"";
    return text + (e.text.empty() ? "/>" : ">" + e.text + "</" + e.name + ">");
}

// Loads a file in a child process, which ends normally unless the load
// crashes (a thrown error is left to the test itself).
void load_and_exit(const std::string& path) {
    try {
        kiv::xml_document_t doc;
        doc.load(path.c_str(), false);
    } catch (...) {
    }
    std::_Exit(0);
}

class RealFiles : public ::testing::TestWithParam<real_file_t> {};

TEST_P(RealFiles, LoadAsOpenpyxlReadsThemAndSaveWhatOpenpyxlReadsAlike) {
    const real_file_t& file = GetParam();
    const std::string original = fixture(file.name);
    const std::string step = std::string(file.name) + ".xlsx";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EXIT(load_and_exit(original), ::testing::ExitedWithCode(0), "") << step << ": loading crashed";

    kiv::xml_document_t doc;
    try {
        doc.load(original.c_str(), false);
    } catch (const std::exception& e) {
        FAIL() << step << ": load failed: " << e.what();
    }
    const std::string ours = xml_test::temp_path(std::string(file.name) + ".cells.txt");
    std::ofstream(ours) << dump(doc);
    const std::string saved = xml_test::temp_path(std::string(file.name) + ".saved.xlsx");
    try {
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    } catch (const std::exception& e) {
        FAIL() << step << ": save failed: " << e.what();
    }

    // Per saved entry, the elements it lost, then the entry as saved.
    std::map<std::string, std::string> lost;
    for (const kept_xml_t& kept : file.kept) {
        const auto read = xml_test::parse_tree(xml_test::zip_entry(original, kept.entry));
        const xml_test::element_t* wanted = find(read, kept);
        ASSERT_NE(wanted, nullptr) << step << ": the fixture's " << kept.entry << " has no " << kept.element;
        std::string xml;
        try {
            xml = xml_test::zip_entry(saved, kept.entry);
        } catch (const std::exception& e) {
            lost[kept.entry] += "  (the entry is missing: " + std::string(e.what()) + ")\n";
            continue;
        }
        if (!holds(xml_test::parse_tree(xml), *wanted)) lost[kept.entry] += "  " + describe(*wanted) + "\n";
    }
    for (const auto& [entry, elements] : lost) {
        std::string xml;
        try {
            xml = xml_test::zip_entry(saved, entry);
        } catch (const std::exception&) {
        }
        ADD_FAILURE() << step << ": saved " << entry << " lost\n" << elements << "saved as:\n" << xml;
    }

    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "/usr/bin/python3 with openpyxl is not installed";
    expect_same(step + ", cells as loaded here", "ours", original, ours);
    expect_same(step + ", saved here", "saved", original, saved);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealFiles, ::testing::ValuesIn(real_files),
                         [](const ::testing::TestParamInfo<real_file_t>& info) { return std::string(info.param.name); });

}  // namespace
