// Many tables kept as read (query tables) on one sheet: loading the package,
// editing rows of the sheet and saving it must each take time linear in the
// number of tables. The sheet holds n query tables (a header row and two
// data rows over three columns, side by side in bands of 64); the edits are
// a row inserted above every table (all move), one inserted into the first
// band (refused, naming the first table) and the first row deleted again
// (all move back). Packages of n and 4n tables are measured alternately.
//
// Figures, in processor seconds (bench/cpu_clock.h):
// kept_tables_{load,edit,save}_seconds_N for N = 2000 and 8000 (medians),
// with their growth from n to 4n (*_growth_4x: the median of the per-pair
// ratios; 4 when linear, 16 when quadratic). Arguments: pairs (5), the
// smaller count of tables (2000).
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
    std::fprintf(stderr, "kept_tables_growth: %s: %s\n", what, run_msg());
    std::exit(1);
}

std::string column_letters(int col) {
    std::string s;
    for (; col > 0; col = (col - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (col - 1) % 26));
    return s;
}

// The package of `count` query tables on one sheet.
void write_package(const std::string& path, int count) {
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string rows, parts, rels, types;
    const int bands = (count + 63) / 64;
    for (int band = 0; band < bands; ++band) {
        for (int r = 0; r < 3; ++r) {
            const int row = band * 4 + 1 + r;
            rows += "<row r=\"" + std::to_string(row) + "\">";
            for (int t = 0; t < 64 && band * 64 + t < count; ++t)
                for (int c = 0; c < 3; ++c) {
                    const std::string ref = column_letters(t * 4 + 1 + c) + std::to_string(row);
                    rows += r == 0 ? "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>c" + std::to_string(c) + "</t></is></c>"
                                   : "<c r=\"" + ref + "\"><v>" + std::to_string(r + c) + "</v></c>";
                }
            rows += "</row>";
        }
    }
    bench_package::entry_list entries;
    for (int i = 0; i < count; ++i) {
        const int row = (i / 64) * 4 + 1, col = (i % 64) * 4 + 1;
        const std::string ref = column_letters(col) + std::to_string(row) + ":" + column_letters(col + 2) +
                                std::to_string(row + 2);
        const std::string n = std::to_string(i + 1);
        parts += "<tablePart r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel_ns + "/table\" Target=\"../tables/table" + n +
                ".xml\"/>";
        types += "<Override PartName=\"/xl/tables/table" + n +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml\"/>";
        std::string table = "<table xmlns=\"" + main + "\" id=\"" + n + "\" name=\"Query" + n + "\" displayName=\"Query" +
                            n + "\" ref=\"" + ref + "\" tableType=\"queryTable\"><autoFilter ref=\"" + ref +
                            "\"/><tableColumns count=\"3\">";
        for (int c = 0; c < 3; ++c)
            table += "<tableColumn id=\"" + std::to_string(c + 1) + "\" uniqueName=\"" + std::to_string(c + 1) +
                     "\" name=\"c" + std::to_string(c) + "\" queryTableFieldId=\"" + std::to_string(c + 1) + "\"/>";
        entries.emplace_back("xl/tables/table" + n + ".xml", table + "</tableColumns></table>");
    }
    const std::string sheet = "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + rel_ns + "\"><sheetData>" + rows +
                              "</sheetData><tableParts count=\"" + std::to_string(count) + "\">" + parts +
                              "</tableParts></worksheet>";
    bench_package::entry_list all = bench_package::one_sheet_entries("Data", sheet);
    std::string& content_types = all.front().second;
    content_types.insert(content_types.rfind("</Types>"), types);
    all.emplace_back("xl/worksheets/_rels/sheet1.xml.rels",
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels +
                         "</Relationships>");
    all.insert(all.end(), entries.begin(), entries.end());
    bench_package::write_zip(path, all);
}

struct side_t {
    int count;
    std::string path;
    std::string saved;
    std::vector<double> loads, edits, saves;

    double run() {
        kiv_document* doc = nullptr;
        const double load = kiv::bench::cpu_seconds_of([&] { doc = load_document(path.c_str()); });
        if (!doc) fail("load failed");
        loads.push_back(load);
        kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
        edits.push_back(kiv::bench::cpu_seconds_of([&] {
            if (!ws_insert_row(ws, 1, 1)) fail("row above the tables refused");
            if (ws_insert_row(ws, 3, 1)) fail("row inside a table taken");
            if (!ws_delete_row(ws, 1, 1)) fail("row above the tables not deleted");
        }));
        saves.push_back(kiv::bench::cpu_seconds_of([&] {
            if (!doc_save(doc, saved.c_str())) fail("save failed");
        }));
        doc_release(doc);
        return load;
    }
};

}  // namespace

int main(int argc, char** argv) {
    kiv::bench::keep_heap();
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int n = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
    const std::string base = std::filesystem::temp_directory_path().string() + "/kiv_bench_kept_tables_" +
                             std::to_string(::getpid());
    side_t small{n, base + "_s.xlsx", base + "_s_out.xlsx", {}, {}, {}};
    side_t large{n * 4, base + "_l.xlsx", base + "_l_out.xlsx", {}, {}, {}};
    write_package(small.path, small.count);
    write_package(large.path, large.count);
    large.run();  // the heap grows to its size once, outside the figures
    large.loads.clear();
    large.edits.clear();
    large.saves.clear();
    kiv::bench::paired_ratio(pairs, [&] { return large.run(); }, [&] { return small.run(); });
    for (const std::string* p : {&small.path, &large.path, &small.saved, &large.saved}) std::filesystem::remove(*p);
    using kiv::bench::median;
    const auto print = [&](const char* what, const std::vector<double>& s, const std::vector<double>& l) {
        std::printf("kept_tables_%s_seconds_%d: %.3f\n", what, n, median(s));
        std::printf("kept_tables_%s_seconds_%d: %.3f\n", what, n * 4, median(l));
        std::printf("kept_tables_%s_growth_4x: %.1f\n", what, median(kiv::bench::pair_ratios(l, s)));
    };
    print("load", small.loads, large.loads);
    print("edit", small.edits, large.edits);
    print("save", small.saves, large.saves);
    return 0;
}
