// Files with tables, comments, pictures, charts and pivot tables that other
// programs wrote: what the document saves reads in python3-openpyxl with the
// same tables, comments, picture anchors and images, charts and pivot tables
// as the original.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>

#include "dovan/document/document.h"
#include "fuzz/workbook_compare.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

// Dumps the sheets' features of two files as openpyxl reads them and prints
// the lines that differ, then "differences N".
constexpr const char* feature_script = R"PY(
import sys, openpyxl

def anchor_text(a):
    kind = type(a).__name__
    def marker(m):
        return '%d,%d+%d,%d' % (m.col, m.row, m.colOff, m.rowOff)
    text = kind
    if getattr(a, '_from', None) is not None:
        text += ' from ' + marker(a._from)
    if getattr(a, 'to', None) is not None:
        text += ' to ' + marker(a.to)
    if getattr(a, 'ext', None) is not None and kind != 'TwoCellAnchor':
        text += ' ext %dx%d' % (a.ext.width, a.ext.height)
    if getattr(a, 'pos', None) is not None:
        text += ' pos %d,%d' % (a.pos.x, a.pos.y)
    return text

def formula_text(f):
    if f is None:
        return None
    return getattr(f, 'attr_text', None) or str(f)

def dump(path):
    wb = openpyxl.load_workbook(path)
    out = []
    for ws in wb.worksheets:
        out.append('sheet %r' % ws.title)
        for name in sorted(ws.tables.keys()):
            t = ws.tables[name]
            si = t.tableStyleInfo
            style = (si.name, si.showRowStripes) if si is not None else None
            cols = [(c.id, c.name, c.totalsRowFunction, c.totalsRowLabel, formula_text(c.calculatedColumnFormula))
                    for c in t.tableColumns]
            out.append('table %r ref %s display %r style %r header %r totals %r filter %r columns %r' % (
                name, t.ref, t.displayName, style, t.headerRowCount if t.headerRowCount is not None else 1,
                t.totalsRowCount or 0, t.autoFilter.ref if t.autoFilter is not None else None, cols))
        for row in ws.iter_rows():
            for c in row:
                if c.comment is not None:
                    out.append('comment %s %r by %r' % (c.coordinate, c.comment.text, c.comment.author))
        out.extend(sorted('image %s %s %d bytes' % (anchor_text(i.anchor), i.format, len(i._data()))
                          for i in ws._images))
        out.append('charts %d' % len(ws._charts))
        for p in ws._pivots:
            out.append('pivot %r at %s cache fields %d' % (p.name, p.location.ref, len(p.cache.cacheFields)))
    return out

first, second = dump(sys.argv[1]), dump(sys.argv[2])
diffs = [(a, b) for a, b in zip(first, second) if a != b]
if len(first) != len(second):
    diffs.append(('%d lines' % len(first), '%d lines' % len(second)))
for a, b in diffs:
    print('original: ' + a)
    print('saved:    ' + b)
print('differences %d' % len(diffs))
)PY";

class FeatureFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(FeatureFiles, SaveKeepsWhatOpenpyxlReadsAndLoadsAgainAlike) {
    const std::string original = xlsx_fixture(GetParam());
    temp_dir_t dir;
    const std::string saved = dir.file("saved.xlsx");
    kiv::xml_document_t doc;
    kiv::xml_document_t again;
    ASSERT_NO_THROW(doc.load(original.c_str(), false));
    ASSERT_NO_THROW(doc.save(saved.c_str(), kiv::file_format_enum::xlsx));
    ASSERT_NO_THROW(again.load(saved.c_str(), false));
    std::string report;
    for (const std::string& line : kiv::roundtrip::differences(doc, again, 50)) report += line + "\n";
    EXPECT_EQ(report, "");

    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed for /usr/bin/python3";
    const std::string script = dir.file("features.py");
    std::ofstream(script) << feature_script;
    const auto [status, output] =
        run_command("/usr/bin/python3 '" + script + "' '" + original + "' '" + saved + "'");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("differences 0\n"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FeatureFiles,
                         ::testing::Values("mix_openpyxl_features", "mix_lxw_features", "mix_lo_features",
                                           "mix_lo_pivot"));

}  // namespace
