// Many distinct formats built through the C functions: each cell of a
// column, or each column of a sheet, gets a format of its own (its own font
// colour and fill colour, so a new font, fill and cell format each time).
// Building n and 4n of them must take about four times as long.
//
// Figures, in processor seconds (bench/cpu_clock.h):
// styles_cells_seconds_<n> for 3,000 and 12,000 styled cells,
// styles_cols_seconds_<n> for 2,000 and 8,000 styled columns (medians), and
// styles_cells_growth_4x and styles_cols_growth_4x (the median of the
// per-pair ratios; 4 when linear, 16 when quadratic). Arguments: pairs (3),
// the smaller cell count (3,000), the smaller column count (2,000).
//
// The heap is grown and its pages touched before the first figure: a run
// that reaches past the heap so far (the first larger run, or a later one
// that the heap's layout after earlier runs sends past it) otherwise pays for
// fresh pages, which on a virtual machine cost more than the styles built.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/cpu_clock.h"
#include "bench/ratio.h"
#include "interface/kiv.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::printf("style_growth: %s failed (%s); no figures\n", what, run_msg());
    std::exit(1);
}

// Seconds taken to give `count` cells (or columns) formats of their own.
double styled(int count, bool columns) {
    kiv_document* doc = create_document();
    kiv_workbook* wb = doc_get_workbook(doc);
    kiv_worksheet* ws = wb_add_worksheet(wb, "Styles");
    kiv_style* style = ws ? wb_make_normal_style(wb) : nullptr;
    if (!style) fail("wb_make_normal_style");
    const double seconds = kiv::bench::cpu_seconds_of([&] {
        for (int i = 1; i <= count; ++i) {
            const unsigned long colour = 0xFF000000ul | static_cast<unsigned long>(i);
            style_set_font_color(style, colour);
            style_set_fill_pattern(style, PATTERN_SOLID);
            style_set_pattern_fg_color(style, colour);
            if (columns) {
                ws_set_col_style(ws, i, i, style);
            } else {
                ws_set_cell_style(ws, i, 1, style);
            }
        }
    });
    // Figures of formats that were refused would mean nothing.
    kiv_style* last = columns ? ws_col_style(ws, count) : ws_cell_style(ws, count, 1);
    if (!last || style_font_color(last) != (0xFF000000ul | static_cast<unsigned long>(count))) fail("the last format");
    style_release(style);
    doc_release(doc);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    kiv::bench::keep_heap();
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int cells = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3000;
    const int cols = argc > 3 ? std::max(1, std::min(4096, std::atoi(argv[3]))) : 2000;
    // About 2 KB of heap per distinct format at the larger size, 16 MB at least.
    kiv::bench::touch_heap(std::max<std::size_t>(16u << 20, std::size_t(2048) * 4 * std::max(cells, cols)));
    const auto cell_figures = kiv::bench::paired_ratio(
        pairs, [&] { return styled(cells * 4, false); }, [&] { return styled(cells, false); });
    const auto col_figures =
        kiv::bench::paired_ratio(pairs, [&] { return styled(cols * 4, true); }, [&] { return styled(cols, true); });
    std::printf("styles_cells_seconds_%d: %.3f\n", cells, cell_figures.b_seconds);
    std::printf("styles_cells_seconds_%d: %.3f\n", cells * 4, cell_figures.a_seconds);
    std::printf("styles_cells_growth_4x: %.1f\n", cell_figures.ratio);
    std::printf("styles_cols_seconds_%d: %.3f\n", cols, col_figures.b_seconds);
    std::printf("styles_cols_seconds_%d: %.3f\n", cols * 4, col_figures.a_seconds);
    std::printf("styles_cols_growth_4x: %.1f\n", col_figures.ratio);
    return 0;
}
