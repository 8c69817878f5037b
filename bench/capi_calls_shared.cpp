// The cost of one C call as clients link the library: through libkiv.so.
// Each figure is the best of several rounds, in nanoseconds per call:
// writing and reading numbers of 100,000 cells already holding numbers
// (1,000 rows of 100 columns), setting formulas over 20,000 cells already
// holding formulas (each reading a number of its row), reading the zoom of
// a sheet, reading a flag of a style object, and styling a cell with a
// style object handed as an argument.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "interface/kiv.h"

namespace {

constexpr int kRows = 1000;
constexpr int kCols = 100;
constexpr int kRounds = 7;

using clock_type = std::chrono::steady_clock;

// Nanoseconds per call of the fastest of kRounds runs of `body`, which makes
// `calls` calls.
template <class F>
double best_ns(long calls, F&& body) {
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const auto t0 = clock_type::now();
        body();
        const auto t1 = clock_type::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(calls));
    }
    return best;
}

volatile double g_sink = 0;

}  // namespace

int main() {
    kiv_document* doc = doc_create();
    kiv_workbook* wb = doc_get_workbook(doc);
    kiv_worksheet* ws = wb_add_worksheet(wb, "Calls");
    if (!ws) {
        std::fprintf(stderr, "%s\n", run_msg());
        return 1;
    }
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c) ws_set_num(ws, r, c, r + c * 0.5);

    const long cells = static_cast<long>(kRows) * kCols;
    const double set_num = best_ns(cells, [&] {
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kCols; ++c) ws_set_num(ws, r, c, r * 0.25 + c);
    });
    const double get_num = best_ns(cells, [&] {
        double sum = 0;
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kCols; ++c) sum += ws_get_num(ws, r, c);
        g_sink = sum;
    });
    // Formulas in columns 101 to 120, each reading the number in column 1 of its row.
    constexpr int kFormulaCols = 20;
    std::vector<std::string> texts;
    for (int r = 1; r <= kRows; ++r) texts.push_back("A" + std::to_string(r) + "*2");
    const auto formulas = [&] {
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kFormulaCols; ++c) ws_set_formula(ws, r, kCols + c, texts[r - 1].c_str());
    };
    formulas();
    const double set_formula = best_ns(static_cast<long>(kRows) * kFormulaCols, formulas);
    constexpr long kSmall = 2000000;
    const double zoom = best_ns(kSmall, [&] {
        long sum = 0;
        for (long i = 0; i < kSmall; ++i) sum += ws_zoom(ws);
        g_sink = static_cast<double>(sum);
    });
    kiv_style* style = wb_make_normal_style(wb);
    const double bold = best_ns(kSmall, [&] {
        long sum = 0;
        for (long i = 0; i < kSmall; ++i) sum += style_bold(style);
        g_sink = static_cast<double>(sum);
    });
    style_set_bold(style, 1);
    const double set_style = best_ns(cells, [&] {
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kCols; ++c) ws_set_cell_style(ws, r, c, style);
    });
    style_release(style);
    doc_release(doc);

    std::printf("capi_shared_ws_set_num_ns: %.1f\n", set_num);
    std::printf("capi_shared_ws_get_num_ns: %.1f\n", get_num);
    std::printf("capi_shared_ws_set_formula_ns: %.1f\n", set_formula);
    std::printf("capi_shared_ws_zoom_ns: %.1f\n", zoom);
    std::printf("capi_shared_style_bold_ns: %.1f\n", bold);
    std::printf("capi_shared_ws_set_cell_style_ns: %.1f\n", set_style);
    return 0;
}
