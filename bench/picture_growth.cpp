// Pictures that each show an image of their own: adding n and 4n of them to
// a sheet, and saving the workbook, must each take about four times as long.
// The images are one small PNG followed by a number of fixed width, so that
// every image file has the same size and only its bytes tell it apart. A
// second run puts 8 KB of one filler between the PNG and the number, so
// that the images are alike in their first bytes as well (bitmaps of one
// size whose top rows are blank are so).
//
// Figures, in processor seconds (bench/cpu_clock.h):
// pictures_add_seconds_<n> and pictures_save_seconds_<n> for 2,000
// and 8,000 pictures (medians), and pictures_add_growth_4x and
// pictures_save_growth_4x (the median of the per-pair ratios; 4 when linear,
// 16 when quadratic); the same with "alike_" after "pictures_" for the
// second run. Arguments: pairs (3), the smaller count (2,000).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/png_pixel.h"
#include "bench/cpu_clock.h"
#include "bench/ratio.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"

namespace {

using kiv::bench::png_pixel;

[[noreturn]] void fail(const char* what) {
    std::printf("picture_growth: %s; no figures\n", what);
    std::exit(1);
}

struct side_t {
    int count;
    size_t filler;  // bytes of one filler between the PNG and the number
    std::string path;
    std::vector<double> adds, saves;

    // One build and save; answers the seconds of the adds.
    double run() {
        auto doc = std::make_unique<kiv::xml_document_t>();
        doc->set_current_file_format(kiv::file_format_enum::grid);
        doc->create_blank_document();
        kiv::worksheet_t* sheet =
            doc->get_workbook()->add_worksheet("Pictures", std::numeric_limits<size_t>::max());
        kiv::worktable_t* t = sheet->add_worktable(kiv::Rect<long long>{});
        std::vector<std::string> images(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            images[static_cast<size_t>(i)] =
                std::string(reinterpret_cast<const char*>(png_pixel), sizeof png_pixel) + std::string(filler, 'x') +
                std::to_string(1000000 + i);
        const double add = kiv::bench::cpu_seconds_of([&] {
            for (int i = 0; i < count; ++i) {
                const std::string& image = images[static_cast<size_t>(i)];
                if (t->add_mem_image_with_one_cell(image.data(), image.size(), i + 1, 2, 20, 20, 1.0, 0, 0,
                                                   nullptr) <= 0)
                    fail("a picture was refused");
            }
        });
        adds.push_back(add);
        saves.push_back(kiv::bench::cpu_seconds_of([&] { doc->save(path.c_str(), kiv::file_format_enum::xlsx); }));
        // Figures of a package that lost images would mean nothing.
        if (t->get_image_manager().stored_image_count() != static_cast<size_t>(count)) fail("images were lost");
        return add;
    }
};

// Figures of n and 4n pictures whose images hold `filler` bytes alike.
void run_pair(int pairs, int n, size_t filler, const std::string& base, const char* label) {
    side_t small{n, filler, base + "_s.xlsx", {}, {}};
    side_t large{n * 4, filler, base + "_l.xlsx", {}, {}};
    const auto add = kiv::bench::paired_ratio(pairs, [&] { return large.run(); }, [&] { return small.run(); });
    std::vector<double> save_ratio;
    for (size_t i = 0; i < small.saves.size(); ++i)
        save_ratio.push_back(large.saves[i] / std::max(small.saves[i], 1e-9));
    std::filesystem::remove(small.path);
    std::filesystem::remove(large.path);
    using kiv::bench::median;
    std::printf("pictures_%sadd_seconds_%d: %.3f\n", label, n, add.b_seconds);
    std::printf("pictures_%sadd_seconds_%d: %.3f\n", label, n * 4, add.a_seconds);
    std::printf("pictures_%sadd_growth_4x: %.1f\n", label, add.ratio);
    std::printf("pictures_%ssave_seconds_%d: %.3f\n", label, n, median(small.saves));
    std::printf("pictures_%ssave_seconds_%d: %.3f\n", label, n * 4, median(large.saves));
    std::printf("pictures_%ssave_growth_4x: %.1f\n", label, median(save_ratio));
}

}  // namespace

int main(int argc, char** argv) {
    kiv::bench::keep_heap();
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int n = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
    const std::string base = std::filesystem::temp_directory_path().string() + "/kiv_bench_pictures_" +
                             std::to_string(::getpid());
    run_pair(pairs, n, 0, base, "");
    run_pair(pairs, n, 8192, base, "alike_");
    return 0;
}
