// Every package the library saves is well-formed XML in every XML part, and
// its namespace prefixes are all bound: each xlsx fixture, loaded and saved,
// is parsed part by part by Python's expat (namespace-aware), a reader of
// its own. A part that was not well-formed in the file it came from (loose
// VML HTML) is kept as read and exempt. Elements kept as read carry the
// declarations they inherited from the part's root. Each relationship id of
// the copies names a relationship of its part, with the target the same
// element named when read (reference_check.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worksheet_data.h"
#include "dovan/document/document.h"
#include "package/openpyxl_view.h"
#include "package/package_util.h"
#include "package/reference_check.h"
#include "package/test_util.h"
#include "python_runner.h"

namespace {

using namespace package_test;

// Lines of pairs "name<TAB>original<TAB>saved": for each, every XML part of
// the saved package (by its saved content type, with [Content_Types].xml
// and the relationship files) is parsed with namespaces; a part that fails
// is reported "bad NAME PART: error" unless the original holds an entry of
// the same bytes that fails too. The last line is "packages N parts M".
constexpr const char* wf_script = R"PY(
import io, sys, zipfile, xml.sax

def error_of(data):
    parser = xml.sax.make_parser()
    parser.setFeature(xml.sax.handler.feature_namespaces, True)
    parser.setContentHandler(xml.sax.ContentHandler())
    try:
        parser.parse(io.BytesIO(data))
        return None
    except Exception as e:
        return str(e)

def xml_parts(z):
    names = [n for n in z.namelist() if not n.endswith('/')]
    types = z.read('[Content_Types].xml')
    defaults, overrides = {}, {}
    if error_of(types) is None:
        from xml.dom.minidom import parseString
        for el in parseString(types).documentElement.childNodes:
            if el.nodeType != el.ELEMENT_NODE:
                continue
            if el.localName == 'Default':
                defaults[el.getAttribute('Extension').lower()] = el.getAttribute('ContentType')
            elif el.localName == 'Override':
                overrides[el.getAttribute('PartName').lstrip('/').lower()] = el.getAttribute('ContentType')
    out = []
    for n in names:
        ext = n.rsplit('.', 1)[-1].lower() if '.' in n.rsplit('/', 1)[-1] else ''
        ct = overrides.get(n.lower(), defaults.get(ext, ''))
        if n == '[Content_Types].xml' or ct.endswith('xml') or ct.endswith('vmlDrawing'):
            out.append(n)
    return out

packages = parts = 0
for line in open(sys.argv[1], encoding='utf-8'):
    name, original, saved = line.rstrip('\n').split('\t')
    with zipfile.ZipFile(original) as z:
        malformed = set(d for d in (z.read(n) for n in z.namelist() if not n.endswith('/')) if error_of(d))
    with zipfile.ZipFile(saved) as z:
        packages += 1
        for part in xml_parts(z):
            parts += 1
            data = z.read(part)
            error = error_of(data)
            if error and data not in malformed:
                print('bad %s %s: %s' % (name, part, error))
print('packages %d parts %d' % (packages, parts))
)PY";

bool wf_have_python() { return test_python::system("/usr/bin/python3 -c 'import xml.sax' 2>/dev/null") == 0; }

// Runs the check over the (name, original, saved) triples.
std::pair<int, std::string> wf_check(const temp_dir_t& dir,
                                     const std::vector<std::vector<std::string>>& triples) {
    const std::string list = dir.file("pairs.txt");
    {
        std::ofstream out(list);
        for (const auto& t : triples) out << t[0] << '\t' << t[1] << '\t' << t[2] << '\n';
    }
    return run_python(dir.file("well_formed.py"), wf_script, list);
}

std::filesystem::path wf_fixture_dir() { return std::filesystem::path(data_path("xlsx")); }

TEST(WellFormedSaves, EveryFixtureSavesOnlyWellFormedXmlWhoseIdsNameWhatTheyNamed) {
    if (!wf_have_python()) GTEST_SKIP() << "/usr/bin/python3 is not installed";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(wf_fixture_dir()))
        if (is_package_fixture(entry.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_NE(std::find(names.begin(), names.end(), "hand_custom_view_filter.xlsx"), names.end());
    ASSERT_NE(std::find(names.begin(), names.end(), "hand_note_picture_fill.xlsx"), names.end());

    temp_dir_t dir;
    std::vector<std::vector<std::string>> triples;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string original = (wf_fixture_dir() / name).string();
        const std::string saved = dir.file(name);
        kiv::xml_document_t doc;
        try {
            doc.load(original.c_str(), false);
            doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        triples.push_back({name, original, saved});
    }
    const auto [status, output] = wf_check(dir, triples);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("bad "), std::string::npos) << output;
    const std::string expected = "packages " + std::to_string(names.size()) + " parts ";
    EXPECT_NE(output.find(expected), std::string::npos) << output;
    // The counts, for the record of a run.
    std::cout << output.substr(output.rfind("packages "));

    // The same copies: ids as read.
    std::vector<std::string> pairs;
    for (const auto& t : triples) pairs.push_back(t[2] + "::" + t[1]);
    std::string counts;
    const std::vector<std::string> lines = sr_check(dir, pairs, &counts);
    ASSERT_EQ(lines.size(), triples.size()) << ::testing::PrintToString(lines);
    for (size_t k = 0; k < triples.size(); ++k) EXPECT_EQ(lines[k], triples[k][0] + " refs ok");
    EXPECT_TRUE(counts.starts_with("files " + std::to_string(names.size()) + " ids ")) << counts;
    std::cout << counts << '\n';
}

// The check itself: an unbound prefix in a saved part is found; a part
// saved exactly as a malformed part of the original is exempt.
TEST(WellFormedSaves, TheCheckFindsUnboundPrefixesAndExemptsPartsKeptAsRead) {
    if (!wf_have_python()) GTEST_SKIP() << "/usr/bin/python3 is not installed";
    temp_dir_t dir;
    const std::string loose = "<xml><v:shape>Multi<br>Line</v:shape></xml>";
    const entry_list base = minimal_package({{"xl/drawings/vmlDrawing1.vml", loose}});
    const std::string original = dir.file("original.xlsx");
    write_package(original, base);
    const std::string kept = dir.file("kept.xlsx");
    write_package(kept, minimal_package({{"xl/drawings/vmlDrawing1.vml", loose},
                                         {"[Content_Types].xml",
                                          content_types({{"rels", rels_ct}, {"xml", "application/xml"},
                                                         {"vml", "application/vnd.openxmlformats-officedocument.vmlDrawing"}},
                                                        {{"/xl/workbook.xml", CT("sheet.main+xml")},
                                                         {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")}})}}));
    const std::string unbound = dir.file("unbound.xlsx");
    write_package(unbound, minimal_package({{"xl/worksheets/sheet1.xml", sheet_xml("<sheetData/><xr:x/>")}}));
    const auto [status, output] =
        wf_check(dir, {{"kept", original, kept}, {"unbound", original, unbound}});
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("bad unbound xl/worksheets/sheet1.xml: "), std::string::npos) << output;
    EXPECT_NE(output.find("unbound prefix\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("bad kept"), std::string::npos) << output;
    EXPECT_NE(output.find("packages 2 parts 11\n"), std::string::npos) << output;
}

// A custom sheet view's autoFilter carries an xr:uid whose prefix only the
// sheet's root declared: the view is kept with that declaration, so the
// saved sheet reads in other programs, and its percentages keep their
// format there.
TEST(WellFormedSaves, ACustomViewKeepsThePrefixesItInherits) {
    temp_dir_t dir;
    const std::string original = xlsx_fixture("hand_custom_view_filter");
    const std::string saved = dir.file("saved.xlsx");
    kiv::xml_document_t doc;
    doc.load(original.c_str(), false);
    const kiv::worksheet_t* sheet = doc.get_workbook()->get_worksheet(size_t{0});
    ASSERT_EQ(sheet->get_data().custom_views.size(), 1u);
    EXPECT_TRUE(sheet->get_data().custom_views.front().filter);
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);

    const std::string xml = entry_of(read_package(saved), "xl/worksheets/sheet1.xml");
    const size_t views = xml.find("<customSheetViews");
    ASSERT_NE(views, std::string::npos) << xml;
    EXPECT_EQ(xml.substr(views, xml.find('>', views) + 1 - views),
              "<customSheetViews xmlns:xr=\"http://schemas.microsoft.com/office/spreadsheetml/2014/revision\">");
    EXPECT_NE(xml.find("<autoFilter ref=\"A1:B5\" xr:uid=\"{3A2B1C0D-9E8F-4A7B-8C6D-5E4F3A2B1C0E}\">", views),
              std::string::npos)
        << xml;

    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is missing";
    const auto [status, output] = run_python(dir.file("view.py"), R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])['Rates']
print([(c.value, c.number_format) for c in ws['B'][1:]])
)PY",
                                             saved);
    EXPECT_EQ(output, "[(0.25, '0.00%'), (0.5, '0.00%'), (0.125, '0.00%'), (0.875, '0.00%')]\n");
    const auto [same, differences] = run_openpyxl_view(dir, "all pair '" + original + "' '" + saved + "'");
    EXPECT_EQ(same, 0) << differences;
    EXPECT_NE(differences.find(" differences 0"), std::string::npos) << differences;
}

}  // namespace
