// Row edits on a sheet of formulas: every formula of the workbook that the
// edit concerns lets its records go, has its references moved and is
// recorded again. 100,000 formulas each summing a 10-cell range and reading
// a cell of another sheet; the figure is the time of one whole-width row
// insertion (and deletion) in the middle of them, so it grows with the
// number of formulas, not with the rows moved.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "mta/table/table.h"

namespace {

int g_group = 970000;

struct book_t {
    std::unique_ptr<kiv::mta::Table> main;
    std::unique_ptr<kiv::mta::Table> other;
};

book_t book_with_formulas(int formulas) {
    book_t b;
    const int group = g_group++;
    b.main = std::make_unique<kiv::mta::Table>(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols);
    b.main->set_name("Main");
    b.main->Register(1, group);
    b.other = std::make_unique<kiv::mta::Table>(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols);
    b.other->set_name("Other");
    b.other->Register(1, group);
    for (int r = 1; r <= formulas + 9; ++r) b.main->set_value(r, 1, 1.0);
    for (int r = 1; r <= formulas; ++r) {
        const std::string row = std::to_string(r);
        b.main->set_formula(r, 2, "=SUM(A" + row + ":A" + std::to_string(r + 9) + ")+Other!A" + row);
    }
    return b;
}

double g_insert_ms = 0, g_delete_ms = 0;
int g_runs = 0;

void BM_RowEditWithFormulas(benchmark::State& state) {
    const int formulas = static_cast<int>(state.range(0));
    book_t b = book_with_formulas(formulas);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        b.main->insert_row(1, kiv::max_cols, formulas / 2, 1);
        const double insert_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        b.main->delete_row(1, kiv::max_cols, formulas / 2, formulas / 2);
        const double delete_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        g_insert_ms += insert_ms;
        g_delete_ms += delete_ms;
        ++g_runs;
    }
}
BENCHMARK(BM_RowEditWithFormulas)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("row_insert_100000_formulas_ms: %.1f\n", g_runs ? g_insert_ms / g_runs : 0.0);
    std::printf("row_delete_100000_formulas_ms: %.1f\n", g_runs ? g_delete_ms / g_runs : 0.0);
    return 0;
}
