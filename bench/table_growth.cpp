// Many tables on one sheet: adding them through the C functions, saving
// the workbook and loading it back must each take time linear in the number
// of tables. A workbook of 1,000 small tables (a header row and two data
// rows over three columns, side by side in bands of 64) and one of 4,000 are
// built here, saved and loaded alternately.
//
// Figures: tables_add_seconds_N, tables_save_seconds_N and
// tables_load_seconds_N for N = 1000 and 4000 (medians), and their growth
// from 1,000 to 4,000 tables (tables_*_growth_4x: the median of the per-pair
// ratios; 4 when linear, 16 when quadratic). Arguments: pairs (3), the
// smaller count (1000; the larger is four times it).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/ratio.h"
#include "interface/kiv.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "table_growth: %s: %s\n", what, run_msg());
    std::exit(1);
}

// A document of `count` tables on one sheet; the seconds the adds took.
kiv_document* build(int count, double& add_seconds) {
    kiv_document* doc = create_document();
    kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), "Tables");
    if (!ws) fail("no sheet");
    for (int i = 0; i < count; ++i) {
        const int row = (i / 64) * 4 + 1;
        const int col = (i % 64) * 4 + 1;
        for (int r = 1; r <= 2; ++r)
            for (int c = 0; c < 3; ++c) ws_set_num(ws, row + r, col + c, i + r + c);
    }
    add_seconds = kiv::bench::seconds_of([&] {
        for (int i = 0; i < count; ++i) {
            const int row = (i / 64) * 4 + 1;
            const int col = (i % 64) * 4 + 1;
            const std::string name = "Sales" + std::to_string(i);
            if (!ws_add_tabledef(ws, name.c_str(), row, col, row + 2, col + 2)) fail("table refused");
        }
    });
    return doc;
}

struct side_t {
    int count;
    std::string path;
    std::vector<double> adds, saves, loads;
    double add_last = 0, save_last = 0, load_last = 0;

    // One build, save and load; answers the load seconds.
    double run() {
        kiv_document* doc = build(count, add_last);
        adds.push_back(add_last);
        save_last = kiv::bench::seconds_of([&] {
            if (!doc_save(doc, path.c_str())) fail("save failed");
        });
        saves.push_back(save_last);
        doc_release(doc);
        kiv_document* loaded = nullptr;
        load_last = kiv::bench::seconds_of([&] { loaded = load_document(path.c_str()); });
        if (!loaded) fail("load failed");
        // Figures of a package that lost tables would mean nothing.
        if (ws_tabledef_count(wb_get_sheet(doc_get_workbook(loaded), 0)) != count) fail("tables lost");
        doc_release(loaded);
        loads.push_back(load_last);
        return load_last;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int small_count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    const std::string base = std::filesystem::temp_directory_path().string() + "/kiv_bench_tables_" +
                             std::to_string(::getpid());
    side_t small{small_count, base + "_s.xlsx", {}, {}, {}};
    side_t large{small_count * 4, base + "_l.xlsx", {}, {}, {}};
    std::vector<double> add_ratio, save_ratio;
    const auto load = kiv::bench::paired_ratio(pairs, [&] { return large.run(); }, [&] { return small.run(); });
    for (std::size_t i = 0; i < small.adds.size(); ++i) {
        add_ratio.push_back(large.adds[i] / std::max(small.adds[i], 1e-9));
        save_ratio.push_back(large.saves[i] / std::max(small.saves[i], 1e-9));
    }
    std::filesystem::remove(small.path);
    std::filesystem::remove(large.path);
    using kiv::bench::median;
    const int n = small_count, m = small_count * 4;
    std::printf("tables_add_seconds_%d: %.3f\n", n, median(small.adds));
    std::printf("tables_add_seconds_%d: %.3f\n", m, median(large.adds));
    std::printf("tables_add_growth_4x: %.1f\n", median(add_ratio));
    std::printf("tables_save_seconds_%d: %.3f\n", n, median(small.saves));
    std::printf("tables_save_seconds_%d: %.3f\n", m, median(large.saves));
    std::printf("tables_save_growth_4x: %.1f\n", median(save_ratio));
    std::printf("tables_load_seconds_%d: %.3f\n", n, load.b_seconds);
    std::printf("tables_load_seconds_%d: %.3f\n", m, load.a_seconds);
    std::printf("tables_load_growth_4x: %.1f\n", load.ratio);
    return 0;
}
