// Row edits of a workbook whose sheets each hold a chart kept as read over
// the sheet's own cells: an edit measures and moves only the charts naming
// the edited sheet, so that its cost grows with the workbook as the other
// walks of an edit do, not with the charts' texts.
//
// A package of n sheets Data1..Datan, each with ten numbers in B1:B10 and a
// chart whose series reads Data<k>!$B$1:$B$10, is loaded; then rows are
// inserted at 1 on Data1, one call each, and the chart of Data1 is checked
// to have followed.
// The same workbook without charts gives the charts' share.
//
// Figures in processor seconds (bench/cpu_clock.h), medians over the runs:
// kept_parts_row_edits_seconds_<n> for n / 4 and n sheets,
// kept_parts_row_edits_growth_4x (4 when an edit is linear in the workbook,
// 16 when quadratic), kept_parts_row_edits_plain_growth_4x (the same
// without charts: the walks every edit makes over the workbook's sheets),
// and kept_parts_row_edits_overhead_<n>, the seconds with charts over those
// without. Arguments: runs (3), n (1,000), edits (100). The first edit reads
// every chart once.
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
    std::printf("kept_parts_growth: %s failed (%s); no figures\n", what, run_msg());
    std::exit(1);
}

// A package of `sheets` sheets, each with its chart when `charts`.
void write_package(const std::string& path, int sheets, bool charts) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const std::string rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string ct = "application/vnd.openxmlformats-officedocument.";
    const std::string rels = decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::string types = decl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                               "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                               "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + ct + "spreadsheetml.sheet.main+xml\"/>";
    std::string book = decl + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                       rel_ns + "\"><sheets>";
    std::string book_rels = rels;
    bench_package::entry_list entries;
    std::string cells;
    for (int r = 1; r <= 10; ++r)
        cells += "<row r=\"" + std::to_string(r) + "\"><c r=\"B" + std::to_string(r) + "\"><v>" + std::to_string(r) +
                 "</v></c></row>";
    for (int k = 1; k <= sheets; ++k) {
        const std::string n = std::to_string(k);
        types += "<Override PartName=\"/xl/worksheets/sheet" + n + ".xml\" ContentType=\"" + ct +
                 "spreadsheetml.worksheet+xml\"/>";
        book += "<sheet name=\"Data" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        book_rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel_ns + "/worksheet\" Target=\"worksheets/sheet" +
                     n + ".xml\"/>";
        entries.emplace_back("xl/worksheets/sheet" + n + ".xml",
                             decl + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                    "xmlns:r=\"" + rel_ns + "\"><sheetData>" + cells + "</sheetData>" +
                                 (charts ? "<drawing r:id=\"rId1\"/>" : "") + "</worksheet>");
        if (!charts) continue;
        types += "<Override PartName=\"/xl/drawings/drawing" + n + ".xml\" ContentType=\"" + ct + "drawing+xml\"/>"
                 "<Override PartName=\"/xl/charts/chart" + n + ".xml\" ContentType=\"" + ct + "drawingml.chart+xml\"/>";
        entries.emplace_back("xl/worksheets/_rels/sheet" + n + ".xml.rels",
                             rels + "<Relationship Id=\"rId1\" Type=\"" + rel_ns + "/drawing\" Target=\"../drawings/drawing" +
                                 n + ".xml\"/></Relationships>");
        entries.emplace_back(
            "xl/drawings/drawing" + n + ".xml",
            decl + "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                   "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:twoCellAnchor>"
                   "<xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>"
                   "<xdr:to><xdr:col>10</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>15</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>"
                   "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 1\"/>"
                   "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/>"
                   "</xdr:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
                   "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" xmlns:r=\"" + rel_ns +
                   "\" r:id=\"rId1\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/>"
                   "</xdr:twoCellAnchor></xdr:wsDr>");
        entries.emplace_back("xl/drawings/_rels/drawing" + n + ".xml.rels",
                             rels + "<Relationship Id=\"rId1\" Type=\"" + rel_ns + "/chart\" Target=\"../charts/chart" + n +
                                 ".xml\"/></Relationships>");
        entries.emplace_back(
            "xl/charts/chart" + n + ".xml",
            decl + "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart><c:plotArea>"
                   "<c:barChart><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:val><c:numRef><c:f>Data" + n +
                   "!$B$1:$B$10</c:f></c:numRef></c:val></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>");
    }
    types += "</Types>";
    book += "</sheets></workbook>";
    book_rels += "</Relationships>";
    entries.insert(entries.begin(),
                   {{"[Content_Types].xml", types},
                    {"_rels/.rels", rels + "<Relationship Id=\"rId1\" Type=\"" + rel_ns +
                                        "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
                    {"xl/workbook.xml", book},
                    {"xl/_rels/workbook.xml.rels", book_rels}});
    bench_package::write_zip(path, entries);
}

// Processor seconds of `edits` row insertions at 1 on the first sheet of the
// package; the first sheet's chart must have followed them.
double row_edits(const std::string& path, int edits, bool charts, const std::string& saved) {
    kiv_document* doc = load_document(path.c_str());
    if (!doc) fail("load_document");
    kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
    const double seconds = kiv::bench::cpu_seconds_of([&] {
        for (int i = 0; i < edits; ++i)
            if (!ws_insert_row(ws, 1, 1)) fail("ws_insert_row");
    });
    if (charts) {
        if (!doc_save(doc, saved.c_str())) fail("doc_save");
        kiv::zip_archive zip;
        zip.open_zip_file(saved);
        const std::string wanted = "Data1!$B$" + std::to_string(1 + edits) + ":$B$" + std::to_string(10 + edits);
        std::string name;
        for (const auto& entry : zip.entries())
            if (entry.name.size() >= 17 && entry.name.compare(entry.name.size() - 17, 17, "charts/chart1.xml") == 0)
                name = entry.name;
        if (name.empty()) fail("finding the chart");
        const std::string chart = zip.read_entry(name);
        zip.close_zip_file();
        if (chart.find(wanted) == std::string::npos) fail("the chart following the edits");
    }
    doc_release(doc);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    kiv::bench::keep_heap();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int large_count = argc > 2 ? std::max(4, std::atoi(argv[2])) : 1000;
    const int edits = argc > 3 ? std::max(1, std::atoi(argv[3])) : 100;
    const int small_count = large_count / 4;
    const std::string base = std::filesystem::temp_directory_path().string() + "/kiv_bench_kept_parts_" +
                             std::to_string(::getpid());
    const std::string small_path = base + "_small.xlsx", large_path = base + "_large.xlsx",
                      plain_path = base + "_plain.xlsx", saved = base + "_saved.xlsx";
    write_package(small_path, small_count, true);
    write_package(large_path, large_count, true);
    write_package(plain_path, large_count, false);
    const std::string small_plain_path = base + "_small_plain.xlsx";
    write_package(small_plain_path, small_count, false);
    const auto growth = kiv::bench::paired_ratio(
        runs, [&] { return row_edits(large_path, edits, true, saved); },
        [&] { return row_edits(small_path, edits, true, saved); });
    const auto plain_growth = kiv::bench::paired_ratio(
        runs, [&] { return row_edits(plain_path, edits, false, saved); },
        [&] { return row_edits(small_plain_path, edits, false, saved); });
    const auto overhead = kiv::bench::paired_ratio(
        runs, [&] { return row_edits(large_path, edits, true, saved); },
        [&] { return row_edits(plain_path, edits, false, saved); });
    for (const std::string& p : {small_path, large_path, plain_path, small_plain_path, saved}) std::filesystem::remove(p);
    std::printf("kept_parts_row_edits_seconds_%d: %.4f\n", small_count, growth.b_seconds);
    std::printf("kept_parts_row_edits_seconds_%d: %.4f\n", large_count, growth.a_seconds);
    std::printf("kept_parts_row_edits_growth_4x: %.1f\n", growth.ratio);
    std::printf("kept_parts_row_edits_plain_growth_4x: %.1f\n", plain_growth.ratio);
    std::printf("kept_parts_row_edits_overhead_%d: %.2f\n", large_count, overhead.ratio);
    return 0;
}
