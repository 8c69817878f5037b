// Full calculation of a sheet of 1,000,000 formulas over 250,000 input
// rows: per row B = A*2+1 and C = B-A/4 (independent of other rows),
// D a running sum of C in chains of 1,000 rows, and E = D*0.5+B. The same
// calculation runs on the calling thread and on all cores, alternately.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/ratio.h"
#include "mta/formula/formula_cell.h"
#include "mta/table/table.h"

namespace {

constexpr int kRows = 250000;
constexpr int kFormulas = 4 * kRows;
constexpr int kChain = 1000;

std::unique_ptr<kiv::mta::Table> make_sheet() {
    auto t = std::make_unique<kiv::mta::Table>(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols);
    t->set_name("Calc");
    t->Register(1, 970000);
    for (int r = 1; r <= kRows; ++r) {
        const std::string row = std::to_string(r);
        t->set_value(r, 1, static_cast<double>(r % 97));
        t->set_formula(r, 2, "A" + row + "*2+1");
        t->set_formula(r, 3, "B" + row + "-A" + row + "/4");
        t->set_formula(r, 4, r % kChain == 1 ? "C" + row : "D" + std::to_string(r - 1) + "+C" + row);
        t->set_formula(r, 5, "D" + row + "*0.5+B" + row);
    }
    return t;
}

kiv::mta::Table& sheet() {
    static std::unique_ptr<kiv::mta::Table> t = make_sheet();
    return *t;
}

double calc_seconds(std::uint64_t threads) {
    kiv::mta::Table& t = sheet();
    t.get_formula_model().set_calc_threads(threads);
    return kiv::bench::seconds_of([&] { t.get_formula_model().calculate_full(); });
}

void BM_CalculateFull(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(calc_seconds(static_cast<std::uint64_t>(state.range(0))));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFormulas);
}
BENCHMARK(BM_CalculateFull)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto pair = kiv::bench::paired_ratio(5, [] { return calc_seconds(1); }, [] { return calc_seconds(0); });
    // The last cell of the first chain: a check that the figures come from a
    // calculation that did its work.
    const auto& v = sheet().get_formula_cell__(kChain, 5)->get_formula_value();
    std::printf("calc_check_E%d: %.2f\n", kChain, v && v->index() == 0 ? std::get<0>(*v) : -1.0);
    std::printf("calc_cells_per_s: %.0f\n", kFormulas / pair.a_seconds);
    std::printf("calc_cells_per_s_all_cores: %.0f\n", kFormulas / pair.b_seconds);
    std::printf("calc_parallel_speedup: %.2f\n", pair.ratio);
    return 0;
}
