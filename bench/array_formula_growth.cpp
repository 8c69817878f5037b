// A sheet of many array formulas, as other programs write them: loading the
// package and editing rows of the loaded sheet must each take time linear in
// the number of formulas. Formula k spans the two cells C(2k+1):C(2k+2) and
// reads A(2k+1):A(2k+2); the edits insert a row above all of them and delete
// it again.
//
// Figures, in processor seconds (bench/cpu_clock.h):
// array_load_seconds_<n> and array_edit_seconds_<n> for 5,000 and
// 20,000 formulas (medians), and array_load_growth_4x and
// array_edit_growth_4x (the median of the per-pair ratios; 4 when linear, 16
// when quadratic). Arguments: pairs (5), the smaller count (5,000).
//
// One unmeasured run of the larger sheet comes first: the heap then holds
// the pages both sides need, and no measured run pays for touching them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench/cpu_clock.h"
#include "bench/one_sheet_package.h"
#include "bench/ratio.h"
#include "interface/kiv.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::printf("array_formula_growth: %s failed (%s); no figures\n", what, run_msg());
    std::exit(1);
}

// Writes a package of one sheet holding `count` array formulas.
void write_package(const std::string& path, int count) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    const std::string rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string sheet = decl + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (int k = 0; k < count; ++k) {
        const std::string a = std::to_string(2 * k + 1), b = std::to_string(2 * k + 2);
        const std::string value = std::to_string(k);
        sheet += "<row r=\"" + a + "\"><c r=\"A" + a + "\"><v>" + value + "</v></c><c r=\"C" + a +
                 "\"><f t=\"array\" ref=\"C" + a + ":C" + b + "\">A" + a + ":A" + b + "*2</f><v>" +
                 std::to_string(2 * k) + "</v></c></row>";
        sheet += "<row r=\"" + b + "\"><c r=\"A" + b + "\"><v>" + value + "</v></c><c r=\"C" + b + "\"><v>" +
                 std::to_string(2 * k) + "</v></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    bench_package::write_zip(path, bench_package::one_sheet_entries("Arrays", sheet));
}

struct side_t {
    int count;
    std::string path;
    std::vector<double> loads, edits;

    // One load and edit; answers the load seconds.
    double run() {
        kiv_document* doc = nullptr;
        const double load = kiv::bench::cpu_seconds_of([&] { doc = load_document(path.c_str()); });
        if (!doc) fail("load_document");
        kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
        // Figures of a sheet that lost its formulas would mean nothing.
        const std::string last = "A" + std::to_string(2 * count - 1) + ":A" + std::to_string(2 * count) + "*2";
        const char* read = ws ? ws_get_formula_expr(ws, 2 * count - 1, 3) : nullptr;
        if (!read || last != read) fail("the last formula");
        edits.push_back(kiv::bench::cpu_seconds_of([&] {
            if (!ws_insert_row(ws, 1, 1) || !ws_delete_row(ws, 1, 1)) fail("row edit");
        }));
        doc_release(doc);
        loads.push_back(load);
        return load;
    }
};

}  // namespace

int main(int argc, char** argv) {
    kiv::bench::keep_heap();
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int n = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5000;
    const std::string base = std::filesystem::temp_directory_path().string() + "/kiv_bench_arrays_" +
                             std::to_string(::getpid());
    side_t small{n, base + "_s.xlsx", {}, {}};
    side_t large{n * 4, base + "_l.xlsx", {}, {}};
    write_package(small.path, small.count);
    write_package(large.path, large.count);
    large.run();
    large.loads.clear();
    large.edits.clear();
    const auto load = kiv::bench::paired_ratio(pairs, [&] { return large.run(); }, [&] { return small.run(); });
    std::vector<double> edit_ratio;
    for (size_t i = 0; i < small.edits.size(); ++i)
        edit_ratio.push_back(large.edits[i] / std::max(small.edits[i], 1e-9));
    std::filesystem::remove(small.path);
    std::filesystem::remove(large.path);
    using kiv::bench::median;
    std::printf("array_load_seconds_%d: %.3f\n", n, load.b_seconds);
    std::printf("array_load_seconds_%d: %.3f\n", n * 4, load.a_seconds);
    std::printf("array_load_growth_4x: %.1f\n", load.ratio);
    std::printf("array_edit_seconds_%d: %.3f\n", n, median(small.edits));
    std::printf("array_edit_seconds_%d: %.3f\n", n * 4, median(large.edits));
    std::printf("array_edit_growth_4x: %.1f\n", median(edit_ratio));
    return 0;
}
