// Many tables: adding them through the C functions, saving the workbook,
// editing rows of the sheet and loading the package back must each take
// time linear in the number of tables. Two workbooks are measured at n and
// 4n tables, alternately:
// - n small tables on one sheet (a header row and two data rows over three
//   columns, side by side in bands of 64), then three row edits of that
//   sheet (a row inserted above every table, one inserted into the first
//   band of tables, and the first of them deleted again);
// - one such table on each of n sheets.
//
// Figures, in processor seconds (bench/cpu_clock.h):
// tables_{add,save,edit,load}_seconds_N for N = 2000 and 8000 tables
// on one sheet, and sheet_tables_{add,save,load}_seconds_N for N = 500 and
// 2000 sheets of one table (medians), with their growth from n to 4n
// (*_growth_4x: the median of the per-pair ratios; 4 when linear, 16 when
// quadratic). Arguments: pairs (5), the smaller count of tables on one sheet
// (2000), the smaller count of sheets (500).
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
    std::fprintf(stderr, "table_growth: %s: %s\n", what, run_msg());
    std::exit(1);
}

// Fills the cells of a table whose header row is `row` and first column `col`.
void fill_table(kiv_worksheet* ws, int row, int col, int i) {
    for (int r = 1; r <= 2; ++r)
        for (int c = 0; c < 3; ++c) ws_set_num(ws, row + r, col + c, i + r + c);
}

// A document of `count` tables on one sheet (or one on each of `count`
// sheets); the seconds the adds took.
kiv_document* build(int count, bool spread, double& add_seconds) {
    kiv_document* doc = create_document();
    kiv_workbook* wb = doc_get_workbook(doc);
    std::vector<kiv_worksheet*> sheets;
    for (int s = 0; s < (spread ? count : 1); ++s) {
        const std::string name = (spread ? "Data" : "Tables") + std::to_string(s + 1);
        kiv_worksheet* ws = wb_add_worksheet(wb, name.c_str());
        if (!ws) fail("no sheet");
        sheets.push_back(ws);
    }
    const auto place = [spread](int i, int& row, int& col) {
        row = spread ? 1 : (i / 64) * 4 + 1;
        col = spread ? 1 : (i % 64) * 4 + 1;
    };
    for (int i = 0; i < count; ++i) {
        int row = 0, col = 0;
        place(i, row, col);
        fill_table(sheets[spread ? static_cast<size_t>(i) : 0], row, col, i);
    }
    add_seconds = kiv::bench::cpu_seconds_of([&] {
        for (int i = 0; i < count; ++i) {
            int row = 0, col = 0;
            place(i, row, col);
            const std::string name = "Sales" + std::to_string(i);
            if (!ws_add_tabledef(sheets[spread ? static_cast<size_t>(i) : 0], name.c_str(), row, col, row + 2,
                                 col + 2))
                fail("table refused");
        }
    });
    return doc;
}

int table_count(kiv_document* doc) {
    kiv_workbook* wb = doc_get_workbook(doc);
    int count = 0;
    for (int s = 0; s < wb_sheet_count(wb); ++s) count += ws_tabledef_count(wb_get_sheet(wb, s));
    return count;
}

struct side_t {
    int count;
    bool spread;
    std::string path;
    std::vector<double> adds, saves, edits, loads;

    // One build, save, edit (of one sheet's tables) and load; answers the
    // load seconds.
    double run() {
        double add = 0;
        kiv_document* doc = build(count, spread, add);
        adds.push_back(add);
        saves.push_back(kiv::bench::cpu_seconds_of([&] {
            if (!doc_save(doc, path.c_str())) fail("save failed");
        }));
        if (!spread) {
            kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
            edits.push_back(kiv::bench::cpu_seconds_of([&] {
                if (!ws_insert_row(ws, 1, 1) || !ws_insert_row(ws, 4, 1) || !ws_delete_row(ws, 4, 4))
                    fail("row edit refused");
            }));
            if (ws_tabledef_count(ws) != count) fail("tables lost by the edits");
        }
        doc_release(doc);
        kiv_document* loaded = nullptr;
        const double load = kiv::bench::cpu_seconds_of([&] { loaded = load_document(path.c_str()); });
        if (!loaded) fail("load failed");
        // Figures of a package that lost tables would mean nothing.
        if (table_count(loaded) != count) fail("tables lost");
        doc_release(loaded);
        loads.push_back(load);
        return load;
    }
};

void measure(const char* name, int pairs, int n, bool spread, const std::string& base) {
    side_t small{n, spread, base + "_s.xlsx", {}, {}, {}, {}};
    side_t large{n * 4, spread, base + "_l.xlsx", {}, {}, {}, {}};
    // One unmeasured run of the large side first: the heap grows to its
    // size once, outside the figures. Otherwise the first pair's large side
    // alone pays for touching every fresh page (several times its adds on a
    // virtual machine), and with few pairs that one ratio moves the median.
    large.run();
    large = side_t{n * 4, spread, large.path, {}, {}, {}, {}};
    const auto load = kiv::bench::paired_ratio(pairs, [&] { return large.run(); }, [&] { return small.run(); });
    std::filesystem::remove(small.path);
    std::filesystem::remove(large.path);
    using kiv::bench::median;
    const auto print = [&](const char* what, const std::vector<double>& s, const std::vector<double>& l) {
        if (s.empty()) return;
        std::printf("%s_%s_seconds_%d: %.3f\n", name, what, n, median(s));
        std::printf("%s_%s_seconds_%d: %.3f\n", name, what, n * 4, median(l));
        std::printf("%s_%s_growth_4x: %.1f\n", name, what, median(kiv::bench::pair_ratios(l, s)));
    };
    print("add", small.adds, large.adds);
    print("save", small.saves, large.saves);
    print("edit", small.edits, large.edits);
    std::printf("%s_load_seconds_%d: %.3f\n", name, n, load.b_seconds);
    std::printf("%s_load_seconds_%d: %.3f\n", name, n * 4, load.a_seconds);
    std::printf("%s_load_growth_4x: %.1f\n", name, load.ratio);
}

}  // namespace

int main(int argc, char** argv) {
    kiv::bench::keep_heap();
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int on_one_sheet = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
    const int on_sheets = argc > 3 ? std::max(1, std::atoi(argv[3])) : 500;
    const std::string base = std::filesystem::temp_directory_path().string() + "/kiv_bench_tables_" +
                             std::to_string(::getpid());
    measure("tables", pairs, on_one_sheet, false, base);
    measure("sheet_tables", pairs, on_sheets, true, base + "_spread");
    return 0;
}
