// Cell table: filling and reading back 1,000,000 numeric cells
// (10 columns of 100,000 rows), and the memory they take; styling whole
// rows under columns formatted only for protection.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/ratio.h"
#include "mta/table/table.h"

namespace {

constexpr int kCols = 10;
constexpr int kRows = 100000;
constexpr double kCells = static_cast<double>(kCols) * kRows;

std::unique_ptr<kiv::mta::Table> new_table() {
    return std::make_unique<kiv::mta::Table>(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols);
}

void fill(kiv::mta::Table& t) {
    for (int c = 1; c <= kCols; ++c) {
        for (int r = 1; r <= kRows; ++r) t.set_value(r, c, r * 0.5 + c);
    }
}

double read_all(const kiv::mta::Table& t) {
    double sum = 0;
    for (int c = 1; c <= kCols; ++c) {
        const auto& column = t.columns()[c];
        for (int r = 1; r <= kRows; ++r) {
            auto pos = column.data_block(r);
            if (pos.first->type == mdds::mtv::element_type_double) {
                sum += mdds::mtv::double_element_block::at(*pos.first->data, pos.second);
            }
        }
    }
    return sum;
}

// 1,000,000 text cells, 10% of them distinct texts.
void fill_text(kiv::mta::Table& t, const std::string& prefix) {
    std::string text;
    for (int c = 1; c <= kCols; ++c) {
        for (int r = 1; r <= kRows; ++r) {
            const int n = ((c - 1) * kRows + r) % (static_cast<int>(kCells) / 10);
            text = prefix;
            text += std::to_string(n);
            t.set_string(r, c, text);
        }
    }
}

size_t heap_in_use() {
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double g_set_seconds = 0, g_read_seconds = 0, g_text_seconds = 0;
int g_set_runs = 0, g_read_runs = 0, g_text_runs = 0;

void BM_SetNumericCells(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto t = new_table();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        fill(*t);
        g_set_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++g_set_runs;
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCells));
}
BENCHMARK(BM_SetNumericCells)->Unit(benchmark::kMillisecond);

void BM_ReadNumericCells(benchmark::State& state) {
    auto t = new_table();
    fill(*t);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(read_all(*t));
        g_read_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++g_read_runs;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCells));
}
BENCHMARK(BM_ReadNumericCells)->Unit(benchmark::kMillisecond);

void BM_SetTextCells(benchmark::State& state) {
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto t = new_table();
        const std::string prefix = "bench text " + std::to_string(run++) + " ";
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        fill_text(*t, prefix);
        g_text_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++g_text_runs;
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCells));
}
BENCHMARK(BM_SetTextCells)->Unit(benchmark::kMillisecond);

// The set path with merged areas: 100,000 writes (10 columns of 10,000
// rows) on a sheet with 10,000 merged areas, against the same writes on a
// plain sheet. With: the areas fill columns 12 to 15, next to the written
// block. Among: two-row areas in the columns between the written ones,
// every tenth row, so that each write falls within the areas' bounds and
// asks the merged-area point query.
constexpr int kMerges = 10000;
constexpr int kMergeWriteRows = 10000;

kiv::range_t cells(int r1, int c1, int r2, int c2) {
    return kiv::range_t{{0, r1, c1, true, false, false}, {0, r2, c2, true, false, false}};
}

void add_merges_beside(kiv::mta::Table& t) {
    auto& merges = t.get_merge_cell_manager();
    for (int i = 0; i < kMerges; ++i) {
        const int row = 2 * (i / 2) + 1, col = 12 + 2 * (i % 2);
        merges.merge(cells(row, col, row + 1, col + 1), false);
    }
}

void add_merges_among(kiv::mta::Table& t) {
    auto& merges = t.get_merge_cell_manager();
    for (int i = 0; i < kMerges; ++i) {
        const int row = 10 * (i / kCols) + 1, col = 2 * (i % kCols) + 2;
        merges.merge(cells(row, col, row + 1, col), false);
    }
}

// Writes the columns 1, 1 + step, ... (10 of them), rows 1..10,000.
double timed_writes(kiv::mta::Table& t, int step) {
    return kiv::bench::seconds_of([&] {
        for (int k = 0; k < kCols; ++k) {
            const int c = 1 + k * step;
            for (int r = 1; r <= kMergeWriteRows; ++r) t.set_value(r, c, r * 0.5 + c);
        }
    });
}

// Each pair writes into two new sheets; the writes take a few milliseconds,
// so the median is taken over many pairs.
template <typename AddMerges>
kiv::bench::paired_result merged_over_plain(AddMerges add, int step) {
    return kiv::bench::paired_ratio(
        15,
        [&] {
            auto m = new_table();
            add(*m);
            return timed_writes(*m, step);
        },
        [&] {
            auto p = new_table();
            return timed_writes(*p, step);
        });
}

// Styling whole rows one by one on a sheet whose every column carries a
// format that differs from the default only in protection, as protecting a
// range (unlocked) or unprotecting the sheet (locked) leaves it: 16,384 rows,
// or as many as 5 seconds allow.
constexpr int kStyledRows = 16384;

struct row_style_run {
    int rows = 0;
    double seconds = 0;
    double ms_per_row() const { return rows ? seconds * 1e3 / rows : 0.0; }
};

row_style_run style_rows_under_protection_only_columns(bool locked) {
    auto t = new_table();
    kiv::mta::style_settings_t lock;
    lock.set_lock(locked);
    t->set_table_style(lock);
    kiv::mta::style_settings_t bold;
    kiv::mta::font_t font;
    font.name = "Calibri";
    font.sz = 11;
    font.b = true;
    bold.set_font(font);
    row_style_run run;
    const auto start = std::chrono::steady_clock::now();
    while (run.rows < kStyledRows && run.seconds < 5) {
        t->set_row_style(++run.rows, bold);
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Memory: the heap grown by one filled table over an empty one.
    auto t = new_table();
    malloc_trim(0);
    const size_t before = heap_in_use();
    fill(*t);
    const size_t after = heap_in_use();

    // Text cells: the table's cells plus the distinct texts they index.
    auto text_table = new_table();
    malloc_trim(0);
    const size_t text_before = heap_in_use();
    fill_text(*text_table, "memory text ");
    const size_t text_after = heap_in_use();

    // The sides of a pair grow their columns' blocks anew. Whether that
    // memory is memory the process kept or fresh pages the kernel must fill
    // depends on what was freed just before (the other side's sheet, the
    // merged areas), and swings the few milliseconds of writes by up to 3x,
    // side against side. From here on freed memory stays in the process, so
    // that both sides find the heap alike and the ratio shows the set path.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    const auto beside = merged_over_plain(add_merges_beside, 1);
    const auto among = merged_over_plain(add_merges_among, 2);
    const auto unlocked_rows = style_rows_under_protection_only_columns(false);
    const auto locked_rows = style_rows_under_protection_only_columns(true);

    std::printf("cells_set_per_s: %.0f\n", g_set_runs ? kCells * g_set_runs / g_set_seconds : 0.0);
    std::printf("cells_read_per_s: %.0f\n", g_read_runs ? kCells * g_read_runs / g_read_seconds : 0.0);
    std::printf("bytes_per_numeric_cell: %.2f\n", static_cast<double>(after - before) / kCells);
    std::printf("texts_stored_per_s: %.0f\n", g_text_runs ? kCells * g_text_runs / g_text_seconds : 0.0);
    std::printf("bytes_per_text_cell: %.2f\n", static_cast<double>(text_after - text_before) / kCells);
    std::printf("cells_set_with_merges_vs_plain: %.2f\n", beside.ratio);
    std::printf("cells_set_among_merges_vs_plain: %.2f\n", among.ratio);
    std::printf("cells_set_among_merges_ns: %.1f\n", among.a_seconds / (kCols * kMergeWriteRows) * 1e9);
    std::printf("cells_set_plain_ns: %.1f\n", among.b_seconds / (kCols * kMergeWriteRows) * 1e9);
    std::printf("row_style_after_protect_range_rows: %d\n", unlocked_rows.rows);
    std::printf("row_style_after_protect_range_ms_per_row: %.4f\n", unlocked_rows.ms_per_row());
    std::printf("row_style_after_protect_range_seconds: %.3f\n", unlocked_rows.ms_per_row() * kStyledRows / 1e3);
    std::printf("row_style_after_unprotect_rows: %d\n", locked_rows.rows);
    std::printf("row_style_after_unprotect_ms_per_row: %.4f\n", locked_rows.ms_per_row());
    std::printf("row_style_after_unprotect_seconds: %.3f\n", locked_rows.ms_per_row() * kStyledRows / 1e3);
    return 0;
}
