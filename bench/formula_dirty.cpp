// Dirty marking: 100,000 formulas each summing a 10-cell range, then
// 100,000 single-cell edits, each marking the formulas that depend on the
// edited cell. The same edits over 10,000 formulas show that an edit costs
// a lookup in the dependency index, not a scan of the formulas. The inputs
// hold numbers before the edits, so that an edit replaces a value in place
// and the figure is not that of a sparse column splitting into blocks.
// Setting the 100,000 formulas (text checked, parsed and recorded) is timed
// as well.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "mta/formula/formula_cell.h"
#include "mta/table/table.h"

namespace {

constexpr int kEdits = 100000;

int g_group = 960000;
double g_set_seconds = 0;
double g_set_cpu_seconds = 0;  // process time: steady on a busy machine
int g_set_runs = 0;

std::unique_ptr<kiv::mta::Table> sheet_with_formulas(int formulas) {
    auto t = std::make_unique<kiv::mta::Table>(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols);
    t->set_name("Bench");
    t->Register(1, g_group++);
    for (int r = 1; r <= formulas + 9; ++r) t->set_value(r, 1, 0.0);
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    for (int r = 1; r <= formulas; ++r) {
        t->set_formula(r, 2, "=SUM(A" + std::to_string(r) + ":A" + std::to_string(r + 9) + ")");
    }
    if (formulas == 100000) {
        g_set_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_set_cpu_seconds += static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
        ++g_set_runs;
    }
    return t;
}

// Seconds for kEdits edits at pseudo-random rows among the formulas' inputs.
double edit_seconds(kiv::mta::Table& t, int formulas) {
    unsigned state = 12345;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kEdits; ++i) {
        state = state * 1103515245u + 12345u;
        const int row = 1 + static_cast<int>((state >> 8) % static_cast<unsigned>(formulas));
        t.set_value(row, 1, static_cast<double>(i));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double g_seconds = 0, g_small_seconds = 0;
int g_runs = 0, g_small_runs = 0;

void BM_DirtyMarking(benchmark::State& state) {
    const int formulas = static_cast<int>(state.range(0));
    auto t = sheet_with_formulas(formulas);
    for (auto _ : state) {
        const double s = edit_seconds(*t, formulas);
        if (formulas == 100000) {
            g_seconds += s;
            ++g_runs;
        } else {
            g_small_seconds += s;
            ++g_small_runs;
        }
    }
    // Every formula over an edited row is marked.
    int dirty = 0;
    for (int r = 1; r <= formulas; ++r) dirty += t->get_formula_cell__(r, 2)->is_dirty() ? 1 : 0;
    state.counters["dirty_formulas"] = dirty;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEdits);
}
BENCHMARK(BM_DirtyMarking)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("dirty_marking_per_s: %.0f\n", g_runs ? kEdits * g_runs / g_seconds : 0.0);
    std::printf("dirty_marking_per_s_10000_formulas: %.0f\n",
                g_small_runs ? kEdits * g_small_runs / g_small_seconds : 0.0);
    std::printf("set_formula_100000_ms: %.1f\n", g_set_runs ? 1000 * g_set_seconds / g_set_runs : 0.0);
    std::printf("set_formula_100000_cpu_ms: %.1f\n", g_set_runs ? 1000 * g_set_cpu_seconds / g_set_runs : 0.0);
    return 0;
}
