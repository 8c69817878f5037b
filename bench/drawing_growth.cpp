// Loading and saving one drawing of many picture anchors: a sheet holds n
// pictures of one small PNG (one image part), anchored by two cells, by one
// cell and absolutely in turn; then n / 10 pictures each showing an image of
// its own. Time and memory should grow linearly with the pictures.
//
// Each load runs in a new process of this program, so that its memory is
// its own: the figure is the peak resident memory (VmHWM) less the resident
// memory before the load. The sizes run alternately, pair after pair, and
// each figure is the median of its runs.
//
// Figures: drawing_load_seconds_<n>, drawing_load_cpu_seconds_<n> (the
// processor time, steadier on a busy machine), drawing_load_rss_mb_<n>,
// drawing_save_seconds_<n> for n / 4 and n, and drawing_load_growth_4x,
// drawing_load_cpu_growth_4x, drawing_load_rss_growth_4x and
// drawing_save_growth_4x (4 when linear, 16 when quadratic); the same
// figures named drawing_images_... for n / 40 and n / 10 own images. Arguments: runs (3), n (200,000). For profiling,
// `--make path n` writes the file of n pictures and `--load path n` loads it.
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench/png_pixel.h"
#include "bench/ratio.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"

namespace {

using kiv::bench::png_pixel;

[[noreturn]] void fail(const char* what) {
    std::printf("drawing_growth: %s; no figures\n", what);
    std::exit(1);
}

std::string path_for(int n) {
    return std::filesystem::temp_directory_path().string() + "/kiv_bench_drawing_" + std::to_string(::getpid()) +
           "_" + std::to_string(n) + ".xlsx";
}

// A /proc/self/status figure in kB.
long status_kb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// With `distinct`, each picture shows an image of its own (the PNG with
// its number after the end), each in an image part of its own.
std::unique_ptr<kiv::xml_document_t> build_drawing(int n, bool distinct) {
    auto doc = std::make_unique<kiv::xml_document_t>();
    doc->set_current_file_format(kiv::file_format_enum::grid);
    doc->create_blank_document();
    kiv::worksheet_t* sheet = doc->get_workbook()->add_worksheet("Pictures", std::numeric_limits<size_t>::max());
    kiv::worktable_t* t = sheet->add_worktable(kiv::Rect<long long>{});
    std::string image(reinterpret_cast<const char*>(png_pixel), sizeof png_pixel);
    for (int i = 0; i < n; ++i) {
        if (distinct) {
            image.resize(sizeof png_pixel);
            image += std::to_string(i);
        }
        const char* bytes = image.data();
        const auto size = static_cast<uint32_t>(image.size());
        const int row = i + 1;
        int id = 0;
        switch (i % 3) {
            case 0:
                id = t->add_mem_image_with_two_cells(kiv::mta::image::edit_as_enum::oneCell, bytes, size, row, 2,
                                                     row + 1, 4, 0, 0, 0, 0, nullptr);
                break;
            case 1: id = t->add_mem_image_with_one_cell(bytes, size, row, 6, 20, 20, 1.0, 0, 0, nullptr); break;
            default: id = t->add_mem_absolute_image(bytes, size, 600, (row % 1000) * 20, 20, 20, 1.0, nullptr); break;
        }
        if (id <= 0) fail("a picture was refused");
    }
    return doc;
}

struct load_figures_t {
    double seconds = 0;
    double cpu_seconds = 0;
    double rss_mb = 0;
};

// Processor time of this process (all its threads), in seconds.
double cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One load, in a process of its own (`drawing_growth --load path n`): it
// prints the seconds, the memory and whether n pictures came back.
int load_here(const char* path, int n) {
    const long before = status_kb("VmRSS");
    kiv::xml_document_t loaded;
    loaded.set_current_file_format(kiv::file_format_enum::grid);
    const double cpu_before = cpu_seconds();
    const double seconds = kiv::bench::seconds_of([&] { loaded.load(path, false); });
    const double cpu = cpu_seconds() - cpu_before;
    const double mb = static_cast<double>(status_kb("VmHWM") - before) / 1024.0;
    const kiv::worktable_t* table = loaded.get_workbook()->get_any_worktable();
    int pictures = 0;
    if (table)
        for (const auto& [id, p] : table->get_image_manager())
            if (p.table_id() == table->get_table_id()) ++pictures;
    std::printf("%.6f %.6f %.3f %d\n", seconds, cpu, mb, pictures == n ? 1 : 0);
    return 0;
}

load_figures_t load_in_child(const char* self, const std::string& path, int n) {
    const std::string command = std::string(self) + " --load " + path + " " + std::to_string(n);
    FILE* child = ::popen(command.c_str(), "r");
    if (!child) fail("no child process");
    load_figures_t f;
    int complete = 0;
    const int got = std::fscanf(child, "%lf %lf %lf %d", &f.seconds, &f.cpu_seconds, &f.rss_mb, &complete);
    if (::pclose(child) != 0 || got != 4) fail("the load's child process failed");
    if (!complete) fail("the saved pictures do not load back");
    return f;
}

struct side_t {
    int n;
    std::string path;
    std::vector<double> load_seconds, load_cpu, load_mb, save_seconds;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--load") return load_here(argv[2], std::atoi(argv[3]));
    if (argc == 4 && std::string(argv[1]) == "--make") {
        build_drawing(std::atoi(argv[3]), false)->save(argv[2], kiv::file_format_enum::xlsx);
        return 0;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int n = argc > 2 ? std::max(40, std::atoi(argv[2])) : 200000;
    // One image shown n / 4 and n times; n / 40 and n / 10 images of their own.
    struct series_t {
        const char* name;
        bool distinct;
        int small;
    };
    for (const series_t& series : {series_t{"drawing", false, n / 4}, series_t{"drawing_images", true, n / 40}}) {
        side_t sides[2] = {{series.small, path_for(series.small), {}, {}, {}, {}},
                           {series.small * 4, path_for(series.small * 4), {}, {}, {}, {}}};
        for (side_t& side : sides) {
            std::unique_ptr<kiv::xml_document_t> doc = build_drawing(side.n, series.distinct);
            for (int i = 0; i < runs; ++i)
                side.save_seconds.push_back(kiv::bench::seconds_of(
                    [&] { doc->save(side.path.c_str(), kiv::file_format_enum::xlsx); }));
        }
        for (int i = 0; i < runs; ++i) {
            for (int k = 0; k < 2; ++k) {
                side_t& side = sides[(i + k) % 2];
                const load_figures_t f = load_in_child(argv[0], side.path, side.n);
                side.load_seconds.push_back(f.seconds);
                side.load_cpu.push_back(f.cpu_seconds);
                side.load_mb.push_back(f.rss_mb);
            }
        }
        using kiv::bench::median;
        const char* name = series.name;
        for (const side_t& side : sides) {
            std::printf("%s_load_seconds_%d: %.3f\n", name, side.n, median(side.load_seconds));
            std::printf("%s_load_cpu_seconds_%d: %.3f\n", name, side.n, median(side.load_cpu));
            std::printf("%s_load_rss_mb_%d: %.1f\n", name, side.n, median(side.load_mb));
            std::printf("%s_save_seconds_%d: %.3f\n", name, side.n, median(side.save_seconds));
        }
        const side_t& a = sides[0];
        const side_t& b = sides[1];
        std::printf("%s_load_growth_4x: %.2f\n", name, median(b.load_seconds) / median(a.load_seconds));
        std::printf("%s_load_cpu_growth_4x: %.2f\n", name, median(b.load_cpu) / median(a.load_cpu));
        std::printf("%s_load_rss_growth_4x: %.2f\n", name, median(b.load_mb) / median(a.load_mb));
        std::printf("%s_save_growth_4x: %.2f\n", name, median(b.save_seconds) / median(a.save_seconds));
        for (const side_t& side : sides) std::filesystem::remove(side.path);
    }
    return 0;
}
