// Saving a workbook whose sheets keep elements as read that name their
// relationships: the save gathers the ids each sheet's kept text and each
// VML drawing's notes name and numbers the sheet's parts around them, so
// that its cost grows with the workbook as the rest of the save does.
//
// A package of n sheets Data1..Datan, each with ten numbers, a custom view
// with printer settings of its own (rId1), a consolidation whose source is
// another workbook (rId2), and ten notes, the first filled with a picture
// (the drawing's flId1), is loaded; the save is timed, and the copy is
// checked to keep the three ids. The same workbook without the custom views,
// the consolidations and the fill gives their share.
//
// Figures in processor seconds (bench/cpu_clock.h), medians over the runs:
// kept_ids_save_seconds_<n> for n / 4 and n sheets, kept_ids_save_growth_4x
// (4 when the save is linear in the workbook, 16 when quadratic),
// kept_ids_save_plain_growth_4x (the same without the kept ids), and
// kept_ids_save_overhead_<n>, the seconds with them over those without.
// Arguments: runs (3), n (1,000).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/cpu_clock.h"
#include "bench/one_sheet_package.h"
#include "bench/ratio.h"
#include "interface/kiv.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::printf("kept_ids_growth: %s failed (%s); no figures\n", what, run_msg());
    std::exit(1);
}

const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string rels_head =
    decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";

std::string relationship(const std::string& id, const std::string& type, const std::string& target,
                         bool external = false) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + rel_ns + "/" + type + "\" Target=\"" + target + "\"" +
           (external ? " TargetMode=\"External\"" : "") + "/>";
}

// The VML drawing of ten notes on A1..A10, the first filled with a picture.
std::string notes_vml(bool fill) {
    std::string vml = "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                      "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\"><o:idmap "
                      "v:ext=\"edit\" data=\"1\"/></o:shapelayout><v:shapetype id=\"_x0000_t202\" "
                      "coordsize=\"21600,21600\" o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\"/>";
    for (int r = 0; r < 10; ++r)
        vml += "<v:shape id=\"_x0000_s" + std::to_string(1025 + r) + "\" type=\"#_x0000_t202\" "
               "style=\"position:absolute;width:108pt;height:59pt;visibility:hidden\" fillcolor=\"#ffffe1\" "
               "o:insetmode=\"auto\">" +
               (fill && r == 0 ? "<v:fill o:relid=\"flId1\" o:title=\"p\" recolor=\"t\" rotate=\"t\" type=\"frame\"/>"
                               : "<v:fill color2=\"#ffffe1\"/>") +
               "<v:shadow on=\"t\" color=\"black\" obscured=\"t\"/><x:ClientData ObjectType=\"Note\"><x:MoveWithCells/>"
               "<x:SizeWithCells/><x:AutoFill>False</x:AutoFill><x:Row>" + std::to_string(r) +
               "</x:Row><x:Column>0</x:Column></x:ClientData></v:shape>";
    return vml + "</xml>";
}

// A package of `sheets` sheets; with `kept` each holds the custom view, the
// consolidation and the note's picture fill.
void write_package(const std::string& path, int sheets, bool kept) {
    const std::string ct = "application/vnd.openxmlformats-officedocument.";
    std::string types = decl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                               "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                               "<Default Extension=\"vml\" ContentType=\"" + ct + "vmlDrawing\"/>"
                               "<Default Extension=\"bin\" ContentType=\"" + ct + "spreadsheetml.printerSettings\"/>"
                               "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                               "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + ct + "spreadsheetml.sheet.main+xml\"/>";
    std::string book = decl + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                       rel_ns + "\"><sheets>";
    std::string book_rels = rels_head;
    bench_package::entry_list entries;
    std::string cells, comments;
    for (int r = 1; r <= 10; ++r) {
        cells += "<row r=\"" + std::to_string(r) + "\"><c r=\"B" + std::to_string(r) + "\"><v>" + std::to_string(r) +
                 "</v></c></row>";
        comments += "<comment ref=\"A" + std::to_string(r) + "\" authorId=\"0\"><text><t>note</t></text></comment>";
    }
    for (int k = 1; k <= sheets; ++k) {
        const std::string n = std::to_string(k);
        types += "<Override PartName=\"/xl/worksheets/sheet" + n + ".xml\" ContentType=\"" + ct +
                 "spreadsheetml.worksheet+xml\"/><Override PartName=\"/xl/comments" + n + ".xml\" ContentType=\"" + ct +
                 "spreadsheetml.comments+xml\"/>";
        book += "<sheet name=\"Data" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        book_rels += relationship("rId" + n, "worksheet", "worksheets/sheet" + n + ".xml");
        const std::string view =
            kept ? "<customSheetViews><customSheetView guid=\"{6F1C2B3A-4D5E-4F60-8A9B-0C1D2E3F4A5B}\"><pageSetup "
                   "paperSize=\"1\" r:id=\"rId1\"/></customSheetView></customSheetViews>"
                 : "";
        const std::string sources =
            kept ? "<dataConsolidate><dataRefs count=\"1\"><dataRef ref=\"A1:B3\" sheet=\"East\" r:id=\"rId2\"/>"
                   "</dataRefs></dataConsolidate>"
                 : "";
        entries.emplace_back("xl/worksheets/sheet" + n + ".xml",
                             decl + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                    "xmlns:r=\"" + rel_ns + "\"><sheetData>" + cells + "</sheetData>" + sources + view +
                                 "<legacyDrawing r:id=\"rId3\"/></worksheet>");
        std::string sheet_rels = rels_head + relationship("rId3", "vmlDrawing", "../drawings/vmlDrawing" + n + ".vml") +
                                 relationship("rId4", "comments", "../comments" + n + ".xml");
        if (kept)
            sheet_rels += relationship("rId1", "printerSettings", "../printerSettings/printerSettings1.bin") +
                          relationship("rId2", "externalLinkPath", "East.xlsx", true);
        entries.emplace_back("xl/worksheets/_rels/sheet" + n + ".xml.rels", sheet_rels + "</Relationships>");
        entries.emplace_back("xl/comments" + n + ".xml",
                             decl + "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                    "<authors><author>Ann</author></authors><commentList>" + comments +
                                 "</commentList></comments>");
        entries.emplace_back("xl/drawings/vmlDrawing" + n + ".vml", notes_vml(kept));
        if (kept)
            entries.emplace_back("xl/drawings/_rels/vmlDrawing" + n + ".vml.rels",
                                 rels_head + relationship("flId1", "image", "../media/image1.png") + "</Relationships>");
    }
    if (kept) {
        entries.emplace_back("xl/printerSettings/printerSettings1.bin", std::string(220, '\x01'));
        entries.emplace_back("xl/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'));
    }
    types += "</Types>";
    book += "</sheets></workbook>";
    book_rels += "</Relationships>";
    entries.insert(entries.begin(), {{"[Content_Types].xml", types},
                                     {"_rels/.rels", rels_head + relationship("rId1", "officeDocument", "xl/workbook.xml") +
                                                         "</Relationships>"},
                                     {"xl/workbook.xml", book},
                                     {"xl/_rels/workbook.xml.rels", book_rels}});
    bench_package::write_zip(path, entries);
}

// Processor seconds of saving the loaded package; the copy must keep the
// ids the kept elements name.
double save(const std::string& path, bool kept, const std::string& saved) {
    kiv_document* doc = load_document(path.c_str());
    if (!doc) fail("load_document");
    const double seconds = kiv::bench::cpu_seconds_of([&] {
        if (!doc_save(doc, saved.c_str())) fail("doc_save");
    });
    doc_release(doc);
    if (kept) {
        kiv::zip_archive zip;
        zip.open_zip_file(saved);
        const std::string sheet = zip.read_entry("xl/worksheets/sheet1.xml");
        const std::string rels = zip.read_entry("xl/worksheets/_rels/sheet1.xml.rels");
        const std::string vml = zip.read_entry("xl/drawings/vmldrawing1.vml");
        zip.close_zip_file();
        if (sheet.find("r:id=\"rId1\"") == std::string::npos || rels.find("Id=\"rId2\"") == std::string::npos ||
            vml.find("o:relid=\"flId1\"") == std::string::npos)
            fail("keeping the ids");
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    kiv::bench::keep_heap();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int large_count = argc > 2 ? std::max(4, std::atoi(argv[2])) : 1000;
    const int small_count = large_count / 4;
    const std::string base =
        std::filesystem::temp_directory_path().string() + "/kiv_bench_kept_ids_" + std::to_string(::getpid());
    const std::string small_path = base + "_small.xlsx", large_path = base + "_large.xlsx",
                      plain_path = base + "_plain.xlsx", small_plain_path = base + "_small_plain.xlsx",
                      saved = base + "_saved.xlsx";
    write_package(small_path, small_count, true);
    write_package(large_path, large_count, true);
    write_package(plain_path, large_count, false);
    write_package(small_plain_path, small_count, false);
    const auto growth = kiv::bench::paired_ratio(runs, [&] { return save(large_path, true, saved); },
                                                 [&] { return save(small_path, true, saved); });
    const auto plain_growth = kiv::bench::paired_ratio(runs, [&] { return save(plain_path, false, saved); },
                                                       [&] { return save(small_plain_path, false, saved); });
    const auto overhead = kiv::bench::paired_ratio(runs, [&] { return save(large_path, true, saved); },
                                                   [&] { return save(plain_path, false, saved); });
    for (const std::string& p : {small_path, large_path, plain_path, small_plain_path, saved})
        std::filesystem::remove(p);
    std::printf("kept_ids_save_seconds_%d: %.4f\n", small_count, growth.b_seconds);
    std::printf("kept_ids_save_seconds_%d: %.4f\n", large_count, growth.a_seconds);
    std::printf("kept_ids_save_growth_4x: %.1f\n", growth.ratio);
    std::printf("kept_ids_save_plain_growth_4x: %.1f\n", plain_growth.ratio);
    std::printf("kept_ids_save_overhead_%d: %.2f\n", large_count, overhead.ratio);
    return 0;
}
