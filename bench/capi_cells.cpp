// Cells through the C functions: 2,000,000 mixed cells (whole numbers,
// fractions, texts from a pool of 1,000, booleans; 20 columns of 100,000
// rows, written row by row) set and read back with ws_set_* and ws_get_*.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "interface/kiv.h"

namespace {

// Each round fills a fresh sheet through the C setters, reads all of it back through the getters
// and times the two passes apart. The fill and the read choose a cell's type by the same column
// rule, so both must change together. The registered benchmark makes one such round, then main
// makes three more and prints its rates from the fastest of those.
constexpr int kCols = 20;
constexpr int kRows = 100000;
constexpr double kCells = static_cast<double>(kCols) * kRows;

// Built on the first call, which falls inside a timed fill; later rounds find the texts ready.
const std::vector<std::string>& pool() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (int i = 0; i < 1000; ++i) out.push_back("text " + std::to_string(i));
        return out;
    }();
    return texts;
}

void fill(kiv_worksheet* ws) {
    const auto& texts = pool();
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kCols; ++c) {
            // The column alone decides the type, so a column never mixes kinds. At row 1, column 1
            // gets 1.25, column 2 gets texts[3], "text 3", column 3 gets false and column 4 gets
            // 5.
            switch (c % 4) {
                case 0: ws_set_num(ws, r, c, r + c); break;
                case 1: ws_set_num(ws, r, c, r * 0.25 + c); break;
                case 2: ws_set_text(ws, r, c, texts[static_cast<size_t>(r + c) % texts.size()].c_str()); break;
                default: ws_set_boolean(ws, r, c, (r + c) & 1); break;
            }
        }
    }
}

double read_all(const kiv_worksheet* ws) {
    double sum = 0;
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kCols; ++c) {
            switch (c % 4) {
                case 0:
                case 1: sum += ws_get_num(ws, r, c); break;
                // Index 5 is the first digit after "text ", present in every pool text; "text 3"
                // adds the code of '3'.
                case 2: sum += static_cast<double>(ws_get_text(ws, r, c)[5]); break;
                default: sum += ws_get_boolean(ws, r, c); break;
            }
        }
    }
    return sum;
}

struct figures {
    double set_seconds = 1e30;
    double get_seconds = 1e30;
};

// The fastest fill and the fastest read are kept independently and may come from different rounds.
// Creating and releasing the document stay outside both intervals.
figures run(int rounds) {
    figures best;
    for (int i = 0; i < rounds; ++i) {
        kiv_document* doc = doc_create();
        kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), "Bench");
        const auto t0 = std::chrono::steady_clock::now();
        fill(ws);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(read_all(ws));
        const auto t2 = std::chrono::steady_clock::now();
        best.set_seconds = std::min(best.set_seconds, std::chrono::duration<double>(t1 - t0).count());
        best.get_seconds = std::min(best.get_seconds, std::chrono::duration<double>(t2 - t1).count());
        doc_release(doc);
    }
    return best;
}

void BM_CapiSetAndGetCells(benchmark::State& state) {
    // The library's own time covers the whole round, document creation and release included,
    // unlike the printed figures.
    for (auto _ : state) benchmark::DoNotOptimize(run(1).set_seconds);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCells));
}
BENCHMARK(BM_CapiSetAndGetCells)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const figures best = run(3);
    std::printf("capi_set_cells_per_s: %.0f\n", kCells / best.set_seconds);
    std::printf("capi_get_cells_per_s: %.0f\n", kCells / best.get_seconds);
    return 0;
}
