// Relationships that must be read from what the package declares, many of
// them: loading must take time linear in their number. Two packages are
// measured at n and 4n, alternately:
// - a workbook of n sheets whose relationships have no Type (each is read as
//   its part's content type names it, with a message);
// - a sheet of n pivot tables whose cache relationships name no entry (each
//   finds the one cache definition the workbook's pivot cache of its
//   cacheId names, with a message).
//
// And two packages the load refuses after it looked for their workbook by
// the entries' root elements, each entry's head being 1 MB of white space
// before a root element that is no workbook's (1 KB deflated): each head
// must be read once, in one pass:
// - root_declared: one entry declared n times as the workbook, under a root
//   relationship of a type the library does not read (n = 100);
// - root_untyped: n root relationships without Type, each to an entry of its
//   own declared as a workbook (n = 8).
//
// Figures, in processor seconds (bench/cpu_clock.h):
// untyped_sheets_load_seconds_N for N = 500 and 2000 sheets,
// untyped_pivots_load_seconds_N for N = 500 and 2000 pivot tables (medians),
// root_declared_load_seconds_N and root_untyped_load_seconds_N at n and 4n,
// with their growth from n to 4n (*_growth_4x: the median of the per-pair
// ratios; 4 when linear, 16 when quadratic; root_declared reads its one
// entry once whatever n, so 1). Arguments: pairs (5), the smaller count
// (500).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/cpu_clock.h"
#include "bench/one_sheet_package.h"
#include "bench/ratio.h"
#include "interface/kiv.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "untyped_relationships_growth: %s: %s\n", what, run_msg());
    std::exit(1);
}

const std::string main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string pkg_rels = "http://schemas.openxmlformats.org/package/2006/relationships";
const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";

std::string override_of(const std::string& part, const std::string& type) {
    return "<Override PartName=\"/" + part + "\" ContentType=\"" + ct + type + "\"/>";
}

// n sheets, each named by a relationship without Type.
void write_sheets(const std::string& path, int n) {
    bench_package::entry_list all = bench_package::one_sheet_entries(
        "S1", "<worksheet xmlns=\"" + main_ns + "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>");
    std::string sheets, rels, types;
    for (int i = 1; i <= n; ++i) {
        const std::string k = std::to_string(i);
        sheets += "<sheet name=\"S" + k + "\" sheetId=\"" + k + "\" r:id=\"rId" + k + "\"/>";
        rels += "<Relationship Id=\"rId" + k + "\" Target=\"worksheets/sheet" + k + ".xml\"/>";
        if (i > 1) {
            types += override_of("xl/worksheets/sheet" + k + ".xml", "worksheet+xml");
            all.emplace_back("xl/worksheets/sheet" + k + ".xml",
                             "<worksheet xmlns=\"" + main_ns + "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>" + k +
                                 "</v></c></row></sheetData></worksheet>");
        }
    }
    for (auto& [name, data] : all) {
        if (name == "[Content_Types].xml") data.insert(data.rfind("</Types>"), types);
        if (name == "xl/workbook.xml")
            data = "<workbook xmlns=\"" + main_ns + "\" xmlns:r=\"" + rel_ns + "\"><sheets>" + sheets +
                   "</sheets></workbook>";
        if (name == "xl/_rels/workbook.xml.rels")
            data = "<Relationships xmlns=\"" + pkg_rels + "\">" + rels + "</Relationships>";
    }
    bench_package::write_zip(path, all);
}

// n pivot tables over one cache, each naming its cache by a Target that
// names no entry.
void write_pivots(const std::string& path, int n) {
    std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>k</t></is></c><c r=\"B1\" "
                       "t=\"inlineStr\"><is><t>v</t></is></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is>"
                       "<t>a</t></is></c><c r=\"B2\"><v>1</v></c></row>";
    std::string sheet_rels, types;
    bench_package::entry_list entries;
    for (int i = 1; i <= n; ++i) {
        const std::string k = std::to_string(i);
        const std::string ref = "E" + std::to_string(i * 3) + ":F" + std::to_string(i * 3 + 1);
        sheet_rels += "<Relationship Id=\"rId" + k + "\" Type=\"" + rel_ns + "/pivotTable\" Target=\"../pivotTables/pivotTable" + k + ".xml\"/>";
        types += override_of("xl/pivotTables/pivotTable" + k + ".xml", "pivotTable+xml");
        entries.emplace_back("xl/pivotTables/pivotTable" + k + ".xml",
                             "<pivotTableDefinition xmlns=\"" + main_ns + "\" name=\"P" + k +
                                 "\" cacheId=\"1\" dataCaption=\"Values\"><location ref=\"" + ref +
                                 "\" firstHeaderRow=\"1\" firstDataRow=\"1\" firstDataCol=\"1\"/><pivotFields "
                                 "count=\"2\"><pivotField showAll=\"0\"/><pivotField showAll=\"0\"/></pivotFields>"
                                 "</pivotTableDefinition>");
        entries.emplace_back("xl/pivotTables/_rels/pivotTable" + k + ".xml.rels",
                             "<Relationships xmlns=\"" + pkg_rels + "\"><Relationship Id=\"rId1\" Type=\"" + rel_ns +
                                 "/pivotCacheDefinition\" Target=\"nothing.xml\"/></Relationships>");
    }
    bench_package::entry_list all = bench_package::one_sheet_entries(
        "Data", "<worksheet xmlns=\"" + main_ns + "\"><sheetData>" + rows + "</sheetData></worksheet>");
    types += override_of("xl/pivotCache/pivotCacheDefinition1.xml", "pivotCacheDefinition+xml");
    for (auto& [name, data] : all) {
        if (name == "[Content_Types].xml") data.insert(data.rfind("</Types>"), types);
        if (name == "xl/workbook.xml")
            data.insert(data.rfind("</workbook>"), "<pivotCaches><pivotCache cacheId=\"1\" r:id=\"rId2\"/></pivotCaches>");
        if (name == "xl/_rels/workbook.xml.rels")
            data.insert(data.rfind("</Relationships>"), "<Relationship Id=\"rId2\" Type=\"" + rel_ns +
                                                            "/pivotCacheDefinition\" Target=\"pivotCache/pivotCacheDefinition1.xml\"/>");
    }
    all.emplace_back("xl/worksheets/_rels/sheet1.xml.rels",
                     "<Relationships xmlns=\"" + pkg_rels + "\">" + sheet_rels + "</Relationships>");
    all.emplace_back("xl/pivotCache/pivotCacheDefinition1.xml",
                     "<pivotCacheDefinition xmlns=\"" + main_ns + "\" recordCount=\"0\"><cacheSource type=\"worksheet\">"
                     "<worksheetSource ref=\"A1:B2\" sheet=\"Data\"/></cacheSource><cacheFields count=\"2\"><cacheField "
                     "name=\"k\" numFmtId=\"0\"><sharedItems/></cacheField><cacheField name=\"v\" numFmtId=\"0\">"
                     "<sharedItems/></cacheField></cacheFields></pivotCacheDefinition>");
    all.insert(all.end(), entries.begin(), entries.end());
    bench_package::write_zip(path, all);
}

// A package whose root relationship does not name its workbook: `entries`
// entries with a head of 1 MB of white space before <x/>, each declared
// `declarations` times as a workbook; named by relationships of the type
// "abc", or without Type.
void write_long_heads(const std::string& path, int entries, int declarations, bool untyped) {
    const std::string head = std::string(size_t{1} << 20, ' ') + "<x/>";
    std::string types, root_rels;
    bench_package::entry_list all;
    for (int i = 1; i <= entries; ++i) {
        const std::string part = "xl/book" + std::to_string(i) + ".xml";
        for (int d = 0; d < declarations; ++d) types += "<Override PartName=\"/" + part + "\" ContentType=\"" + ct + "sheet.main+xml\"/>";
        root_rels += "<Relationship Id=\"rId" + std::to_string(i) + "\"" +
                     (untyped ? std::string() : std::string(" Type=\"abc\"")) + " Target=\"" + part + "\"/>";
        all.emplace_back(part, head);
    }
    all.insert(all.begin(), {"_rels/.rels", "<Relationships xmlns=\"" + pkg_rels + "\">" + root_rels + "</Relationships>"});
    all.insert(all.begin(), {"[Content_Types].xml",
                             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
                             "Extension=\"xml\" ContentType=\"application/xml\"/>" + types + "</Types>"});
    bench_package::write_zip(path, all);
}

// Processor seconds of a load the package refuses.
double refused_load(const std::string& path) {
    kiv_document* doc = nullptr;
    const double seconds = kiv::bench::cpu_seconds_of([&] { doc = load_document(path.c_str()); });
    if (doc) fail("a package without a workbook loaded");
    return seconds;
}

void measure_heads(const char* name, int pairs, int n, bool untyped, const std::string& base) {
    const std::string small = base + "_" + name + "_s.xlsx", large = base + "_" + name + "_l.xlsx";
    write_long_heads(small, untyped ? n : 1, untyped ? 1 : n, untyped);
    write_long_heads(large, untyped ? 4 * n : 1, untyped ? 1 : 4 * n, untyped);
    const auto load = kiv::bench::paired_ratio(pairs, [&] { return refused_load(large); }, [&] { return refused_load(small); });
    std::filesystem::remove(small);
    std::filesystem::remove(large);
    std::printf("%s_load_seconds_%d: %.3f\n", name, n, load.b_seconds);
    std::printf("%s_load_seconds_%d: %.3f\n", name, n * 4, load.a_seconds);
    std::printf("%s_load_growth_4x: %.1f\n", name, load.ratio);
}

int sheet_count(kiv_document* doc) { return wb_sheet_count(doc_get_workbook(doc)); }

struct side_t {
    int count;
    bool pivots;
    std::string path, saved;
    std::vector<double> loads;

    double run() {
        kiv_document* doc = nullptr;
        const double load = kiv::bench::cpu_seconds_of([&] { doc = load_document(path.c_str()); });
        if (!doc) fail("load failed");
        // Figures of a package that lost what it holds would mean nothing.
        if (!pivots && sheet_count(doc) != count) fail("sheets lost");
        if (pivots && !doc_save(doc, saved.c_str())) fail("save failed");
        doc_release(doc);
        if (pivots) {
            kiv_document* again = load_document(saved.c_str());
            if (!again) fail("the copy does not load");
            doc_release(again);
        }
        loads.push_back(load);
        return load;
    }
};

void measure(const char* name, int pairs, int n, bool pivots, const std::string& base) {
    side_t small{n, pivots, base + "_s.xlsx", base + "_s_out.xlsx", {}};
    side_t large{n * 4, pivots, base + "_l.xlsx", base + "_l_out.xlsx", {}};
    (pivots ? write_pivots : write_sheets)(small.path, small.count);
    (pivots ? write_pivots : write_sheets)(large.path, large.count);
    large.run();  // the heap grows to its size once, outside the figures
    large.loads.clear();
    const auto load = kiv::bench::paired_ratio(pairs, [&] { return large.run(); }, [&] { return small.run(); });
    for (const std::string* p : {&small.path, &large.path, &small.saved, &large.saved}) std::filesystem::remove(*p);
    std::printf("%s_load_seconds_%d: %.3f\n", name, n, load.b_seconds);
    std::printf("%s_load_seconds_%d: %.3f\n", name, n * 4, load.a_seconds);
    std::printf("%s_load_growth_4x: %.1f\n", name, load.ratio);
}

}  // namespace

int main(int argc, char** argv) {
    kiv::bench::keep_heap();
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int n = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;
    const std::string base = std::filesystem::temp_directory_path().string() + "/kiv_bench_untyped_" +
                             std::to_string(::getpid());
    measure("untyped_sheets", pairs, n, false, base);
    measure("untyped_pivots", pairs, n, true, base + "_pivots");
    measure_heads("root_declared", pairs, 100, false, base);
    measure_heads("root_untyped", pairs, 8, true, base);
    return 0;
}
