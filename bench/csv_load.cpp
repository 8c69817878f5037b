// CSV import: a generated 100 MB file of numbers, dates and texts loaded into
// a cell table under the default policy, and read by the reader alone.
// CSV saving: that table written back, and a checkerboard of 200,000 rows
// (values in alternate columns, alternating row by row). A line of 8 MB of
// commas, loaded.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

#include "mta/table/csv/csv_policy.h"
#include "mta/table/csv/csv_reader.h"
#include "bench/ratio.h"
#include "mta/table/table.h"
#include "mta/table/table_runs.h"

namespace {

// Generates one large CSV file on first use and shares it among the load, read and save
// benchmarks, while the checkerboard and comma-line benchmarks make their own input. Each
// benchmark times its core step itself and leaves the fastest run in a file-level variable. After
// all benchmarks have run, main removes the shared file and turns those variables into printed
// figures, leaving out the ones still at zero.
constexpr std::size_t target_bytes = 100u * 1000 * 1000;

struct data_file {
    std::string path;
    std::size_t bytes = 0;
    // Counts fields of data rows; like bytes, it leaves out the header line.
    long long cells = 0;
};

// Rows of 12 fields: integers, decimals, a date, a date-time, texts from a
// pool of names, a quoted text with a comma, a boolean.
data_file make_file() {
    data_file f;
    f.path = (std::filesystem::temp_directory_path() / ("kiv_bench_csv_" + std::to_string(::getpid()) + ".csv"))
                 .string();
    std::ofstream out(f.path, std::ios::binary);
    // The fixed seed gives the same sequence of random numbers in every run, so that figures of
    // different runs compare.
    std::mt19937 gen(42);
    auto rng = [&gen] { return static_cast<unsigned>(gen()); };
    std::string row;
    char buf[64];
    out << "id,qty,price,ratio,day,stamp,name,city,note,flag,code,total\n";
    // The size is tested before each row, so the last row may carry the file a little past the
    // target, and no row is cut short.
    for (long long r = 1; f.bytes < target_bytes; ++r) {
        row.clear();
        row += std::to_string(r);
        row += ',' + std::to_string(rng() % 1000);
        std::snprintf(buf, sizeof buf, ",%u.%02u", rng() % 100000, rng() % 100);
        row += buf;
        std::snprintf(buf, sizeof buf, ",%.6f", (rng() % 1000000) / 1e6);
        row += buf;
        // Years run from 2010 to 2024, and days stop at 28 so that every month gives a valid date.
        std::snprintf(buf, sizeof buf, ",20%02u-%02u-%02u", 10 + rng() % 15, 1 + rng() % 12, 1 + rng() % 28);
        row += buf;
        std::snprintf(buf, sizeof buf, ",2024-%02u-%02uT%02u:%02u:%02u", 1 + rng() % 12, 1 + rng() % 28,
                      rng() % 24, rng() % 60, rng() % 60);
        row += buf;
        row += ",customer" + std::to_string(rng() % 5000);
        row += ",city" + std::to_string(rng() % 300);
        // The field is quoted because it holds a comma, and its inner quotes are doubled: note 7
        // is written as "note 7, ""boxed""" and stands for the text note 7, "boxed".
        row += ",\"note " + std::to_string(rng() % 1000) + ", \"\"boxed\"\"\"";
        row += (rng() % 2) ? ",true" : ",false";
        row += ",X" + std::to_string(rng() % 100000);
        std::snprintf(buf, sizeof buf, ",%u.%u\n", rng() % 10000000, rng() % 10);
        row += buf;
        out << row;
        f.bytes += row.size();
        f.cells += 12;
    }
    // The stream is closed as the function returns, which flushes the last rows before a caller
    // opens the file.
    return f;
}

// The first caller pays for writing the file. The benchmarks call this ahead of their loops, so
// that generation is not timed.
const data_file& file() {
    static const data_file f = make_file();
    return f;
}

// Zero means that no run has been recorded yet; the first run always replaces it, and main prints
// nothing for a figure still at zero.
double best_load_seconds = 0;
double best_read_seconds = 0;

void BM_csv_load(benchmark::State& state) {
    const auto& f = file();
    kiv::mta::csv::csv_policy_t policy;
    policy.format.header_row(0);
    for (auto _ : state) {
        // A new table for each iteration, so that no load meets cells left by the one before.
        auto table = std::make_unique<kiv::mta::Table>(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols);
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = table->load_csv(f.path, &policy);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) state.SkipWithError("load_csv failed");
        if (best_load_seconds == 0 || s < best_load_seconds) best_load_seconds = s;
        benchmark::DoNotOptimize(table.get());
        // Freeing the filled table is kept out of the library's time; the figure in s was already
        // taken.
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}
BENCHMARK(BM_csv_load)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Splitting and classifying only, no table.
void BM_csv_read_classify(benchmark::State& state) {
    const auto& f = file();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // Constructing the reader is part of the measured time, since the clock starts before it.
        kiv::mta::csv::csv_reader_t reader(f.path, kiv::mta::csv::csv_format_t().header_row(0));
        std::vector<std::string_view> row;
        long long kinds = 0;
        while (reader.read_row(row)) {
            // Adding up the kinds gives the classification a result that is used, so that the
            // compiler cannot drop the work.
            for (auto field : row) kinds += static_cast<int>(kiv::mta::csv::classify_field(field).kind);
        }
        benchmark::DoNotOptimize(kinds);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (best_read_seconds == 0 || s < best_read_seconds) best_read_seconds = s;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}
BENCHMARK(BM_csv_read_classify)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both save benchmarks write to this path and remove the file when done; the prefix differs from
// that of the generated input, so a save never overwrites it. The process id keeps concurrent runs
// apart.
std::string save_path() {
    return (std::filesystem::temp_directory_path() / ("kiv_bench_csv_out_" + std::to_string(::getpid()) + ".csv"))
        .string();
}

double best_save_seconds = 0;
std::size_t saved_bytes = 0;

void BM_csv_save(benchmark::State& state) {
    const auto& f = file();
    kiv::mta::csv::csv_policy_t policy;
    policy.format.header_row(0);
    auto table = std::make_unique<kiv::mta::Table>(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols);
    // The load is setup, done once before the loop; every iteration then saves the same table.
    if (!table->load_csv(f.path, &policy)) state.SkipWithError("load_csv failed");
    const std::string out = save_path();
    for (auto _ : state) {
        bool ok = false;
        const double s = kiv::bench::seconds_of([&] { ok = table->save_to_csv(out, nullptr); });
        if (!ok) state.SkipWithError("save_to_csv failed");
        if (best_save_seconds == 0 || s < best_save_seconds) best_save_seconds = s;
    }
    // The size is that of the last save and has to be read before the file is removed.
    saved_bytes = std::filesystem::file_size(out);
    std::filesystem::remove(out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * saved_bytes));
}
BENCHMARK(BM_csv_save)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int checker_rows = 200000;
constexpr int checker_cols = 10;

double best_checker_save = 0, best_checker_runs = 0;
std::size_t checker_bytes = 0;

void BM_csv_save_interleaved(benchmark::State& state) {
    auto table = std::make_unique<kiv::mta::Table>(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols);
    for (int r = 1; r <= checker_rows; ++r) {
        // Odd rows start at column 2 and even rows at column 1: row 1 fills 2, 4, 6, 8, 10 and row
        // 2 fills 1, 3, 5, 7, 9. No two filled cells are neighbours in a row or a column, and the
        // table holds 1,000,000 values.
        for (int c = 1 + r % 2; c <= checker_cols; c += 2) table->set_value(r, c, r * 0.25 + c);
    }
    const std::string out = save_path();
    for (auto _ : state) {
        // Working out the rows is timed apart from the save, on a new object in each iteration.
        // The library's time for the iteration covers both steps, while the printed throughput
        // uses the save alone.
        kiv::mta::table_row_set rows;
        const double runs = kiv::bench::seconds_of([&] { rows(*table); });
        if (best_checker_runs == 0 || runs < best_checker_runs) best_checker_runs = runs;
        bool ok = false;
        const double s = kiv::bench::seconds_of([&] { ok = table->save_to_csv(out, nullptr); });
        if (!ok) state.SkipWithError("save_to_csv failed");
        if (best_checker_save == 0 || s < best_checker_save) best_checker_save = s;
    }
    checker_bytes = std::filesystem::file_size(out);
    std::filesystem::remove(out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * checker_bytes));
}
BENCHMARK(BM_csv_save_interleaved)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A line of 8,000,000 commas: every field past the last column is empty.
double best_comma_line = 0;

void BM_csv_comma_line(benchmark::State& state) {
    // The suffix keeps this input apart from the output of the save benchmarks.
    const std::string path = save_path() + ".commas.csv";
    {
        // The inner block ends the stream's life, so that the whole line is on file before the
        // first load opens it.
        std::ofstream out(path, std::ios::binary);
        out << std::string(8000000, ',') << '\n';
    }
    kiv::mta::csv::csv_policy_t policy;
    for (auto _ : state) {
        auto table = std::make_unique<kiv::mta::Table>(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols);
        bool ok = false;
        const double s = kiv::bench::seconds_of([&] { ok = table->load_csv(path, &policy); });
        if (!ok) state.SkipWithError("load_csv failed");
        if (best_comma_line == 0 || s < best_comma_line) best_comma_line = s;
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_csv_comma_line)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // An unknown argument ends the program here, before any benchmark has written a file.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // When a filter left out every benchmark that uses the file, this call creates it, and the
    // next line removes it again.
    const auto& f = file();
    std::filesystem::remove(f.path);
    // Megabytes here are 1,000,000 bytes: 100,000,000 bytes loaded in 2 seconds would print 50.0.
    const double mb = static_cast<double>(f.bytes) / 1e6;
    if (best_load_seconds > 0) {
        std::printf("csv_load_mb_s: %.1f\n", mb / best_load_seconds);
        std::printf("csv_cells_per_s: %.0f\n", static_cast<double>(f.cells) / best_load_seconds);
    }
    if (best_read_seconds > 0) std::printf("csv_read_classify_mb_s: %.1f\n", mb / best_read_seconds);
    if (best_save_seconds > 0) std::printf("csv_save_mb_s: %.1f\n", static_cast<double>(saved_bytes) / 1e6 / best_save_seconds);
    if (best_comma_line > 0) std::printf("csv_comma_line_ms: %.0f\n", best_comma_line * 1e3);
    // One benchmark sets both interleaved figures, so a recorded save means that the row figure is
    // there as well.
    if (best_checker_save > 0) {
        std::printf("csv_save_interleaved_mb_s: %.1f\n", static_cast<double>(checker_bytes) / 1e6 / best_checker_save);
        std::printf("row_runs_interleaved_ms: %.1f\n", best_checker_runs * 1e3);
    }
    return 0;
}
