// Workbooks of many small sheets (a few cells each, every tenth sheet with a
// sheet-scoped name and a formula into the sheet before it) built, saved and
// loaded through the C functions: adding, saving and loading must take time
// linear in the number of sheets.
//
// Then sheets added with automatic names, each looked up after it came.
//
// Figures: sheets_{add,save,load,unnamed_add}_seconds_<n> for 1,000 and
// 4,000 sheets (medians over the runs) and sheets_{add,save,load}_growth_4x,
// the ratio of the two (4 when linear, 16 when quadratic), and
// sheets_unnamed_add_growth_4x (the median of the per-pair ratios).
// Arguments: runs (3), the larger count (4,000; the smaller is a quarter of it).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/cpu_clock.h"
#include "bench/ratio.h"
#include "interface/kiv.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::printf("sheet_growth: %s failed (%s); no figures\n", what, run_msg());
    std::exit(1);
}

kiv_document* build(int sheets) {
    kiv_document* doc = create_document();
    kiv_workbook* wb = doc_get_workbook(doc);
    for (int s = 1; s <= sheets; ++s) {
        const std::string name = "Data" + std::to_string(s);
        kiv_worksheet* ws = wb_add_worksheet(wb, name.c_str());
        if (!ws) fail("wb_add_worksheet");
        ws_set_text(ws, 1, 1, name.c_str());
        ws_set_num(ws, 2, 1, s);
        if (s > 1 && s % 10 == 0) {
            const std::string previous = "Data" + std::to_string(s - 1);
            ws_set_formula(ws, 3, 1, (previous + "!A2*2").c_str());
            wb_set_defined_name(wb, ("Base" + std::to_string(s)).c_str(), (name + "!$A$2").c_str(), name.c_str());
        }
    }
    return doc;
}

// Processor seconds (bench/cpu_clock.h) taken to add `sheets` sheets with
// automatic names, each looked up by position and name after it is added.
double add_unnamed(int sheets) {
    kiv_document* doc = create_document();
    kiv_workbook* wb = doc_get_workbook(doc);
    const double seconds = kiv::bench::cpu_seconds_of([&] {
        for (int s = 0; s < sheets; ++s) {
            kiv_worksheet* ws = wb_add_worksheet(wb, "");
            if (!ws || wb_get_sheet(wb, s) != ws) fail("wb_add_worksheet");
            const char* name = wb_sheet_name(wb, s);
            if (!name || std::string(name) != "Sheet" + std::to_string(s + 1)) fail("wb_sheet_name");
            ws_set_num(ws, 1, 1, s);
        }
    });
    doc_release(doc);
    return seconds;
}

struct figures_t {
    double add = 0, save = 0, load = 0;
};

figures_t measure(int sheets, int runs, const std::string& path) {
    std::vector<double> adds, saves, loads;
    for (int r = 0; r < runs; ++r) {
        kiv_document* doc = nullptr;
        adds.push_back(kiv::bench::seconds_of([&] { doc = build(sheets); }));
        saves.push_back(kiv::bench::seconds_of([&] {
            if (!doc_save(doc, path.c_str())) fail("doc_save");
        }));
        doc_release(doc);
        kiv_document* loaded = nullptr;
        loads.push_back(kiv::bench::seconds_of([&] { loaded = load_document(path.c_str()); }));
        // Figures of a package that lost sheets would mean nothing.
        if (!loaded || wb_sheet_count(doc_get_workbook(loaded)) != sheets) fail("load_document");
        doc_release(loaded);
    }
    return {kiv::bench::median(adds), kiv::bench::median(saves), kiv::bench::median(loads)};
}

}  // namespace

int main(int argc, char** argv) {
    kiv::bench::keep_heap();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int large_count = argc > 2 ? std::max(4, std::atoi(argv[2])) : 4000;
    const int small_count = large_count / 4;
    const std::string path = std::filesystem::temp_directory_path().string() + "/kiv_bench_sheets_" +
                             std::to_string(::getpid()) + ".xlsx";
    const figures_t small = measure(small_count, runs, path);
    const figures_t large = measure(large_count, runs, path);
    const auto unnamed = kiv::bench::paired_ratio(
        runs, [&] { return add_unnamed(large_count); }, [&] { return add_unnamed(small_count); });
    std::filesystem::remove(path);
    const auto print = [](const char* what, int count, double seconds) {
        std::printf("sheets_%s_seconds_%d: %.3f\n", what, count, seconds);
    };
    print("add", small_count, small.add);
    print("add", large_count, large.add);
    print("load", small_count, small.load);
    print("load", large_count, large.load);
    print("save", small_count, small.save);
    print("save", large_count, large.save);
    print("unnamed_add", small_count, unnamed.b_seconds);
    print("unnamed_add", large_count, unnamed.a_seconds);
    std::printf("sheets_add_growth_4x: %.1f\n", large.add / small.add);
    std::printf("sheets_unnamed_add_growth_4x: %.1f\n", unnamed.ratio);
    std::printf("sheets_load_growth_4x: %.1f\n", large.load / small.load);
    std::printf("sheets_save_growth_4x: %.1f\n", large.save / small.save);
    return 0;
}
