// Workbook parts listing many sheet entries: one real sheet, then entries
// of names of their own (every hundredth one empty, so given a fresh name)
// that name relationships the workbook does not have (each is left out once
// every part is read). The entries' checks must take time linear in their
// number.
//
// Figures: sheet_entries_load_seconds_<n> for 2,000, 8,000 and 32,000
// entries (processor seconds, medians over the runs) and
// sheet_entries_load_growth_4x, the median ratio of 32,000 to 8,000 (4 when
// linear, 16 when quadratic).
// Arguments: runs (3), the largest count (32,000; the others a quarter and a
// sixteenth of it).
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
    std::printf("sheet_entries_growth: %s failed (%s); no figures\n", what, run_msg());
    std::exit(1);
}

void write_package(const std::string& path, int entries) {
    bench_package::entry_list parts = bench_package::one_sheet_entries(
        "Data", "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>");
    for (auto& [name, data] : parts) {
        if (name != "xl/workbook.xml") continue;
        std::string listed;
        for (int k = 2; k <= entries; ++k)
            listed += "<sheet name=\"" + (k % 100 == 0 ? std::string() : "E" + std::to_string(k)) +
                      "\" sheetId=\"" + std::to_string(k) + "\" r:id=\"rId" + std::to_string(k + 1) + "\"/>";
        data.insert(data.find("</sheets>"), listed);
    }
    bench_package::write_zip(path, parts);
}

double load(const std::string& path) {
    kiv_document* loaded = nullptr;
    const double seconds = kiv::bench::cpu_seconds_of([&] { loaded = load_document(path.c_str()); });
    if (!loaded || wb_sheet_count(doc_get_workbook(loaded)) != 1) fail("load_document");
    doc_release(loaded);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    kiv::bench::keep_heap();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int largest = argc > 2 ? std::max(16, std::atoi(argv[2])) : 32000;
    const std::string base = std::filesystem::temp_directory_path().string() + "/kiv_bench_entries_" +
                             std::to_string(::getpid());
    const int counts[] = {largest / 16, largest / 4, largest};
    std::string paths[3];
    for (int k = 0; k < 3; ++k) {
        paths[k] = base + "_" + std::to_string(counts[k]) + ".xlsx";
        write_package(paths[k], counts[k]);
    }
    const double smallest = [&] {
        std::vector<double> seconds;
        for (int r = 0; r < runs; ++r) seconds.push_back(load(paths[0]));
        return kiv::bench::median(seconds);
    }();
    const auto growth = kiv::bench::paired_ratio(runs, [&] { return load(paths[2]); }, [&] { return load(paths[1]); });
    for (const std::string& path : paths) std::filesystem::remove(path);
    std::printf("sheet_entries_load_seconds_%d: %.3f\n", counts[0], smallest);
    std::printf("sheet_entries_load_seconds_%d: %.3f\n", counts[1], growth.b_seconds);
    std::printf("sheet_entries_load_seconds_%d: %.3f\n", counts[2], growth.a_seconds);
    std::printf("sheet_entries_load_growth_4x: %.1f\n", growth.ratio);
    return 0;
}
