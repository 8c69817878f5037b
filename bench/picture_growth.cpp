// Pictures that each show an image of their own: adding n and 4n of them to
// a sheet, and saving the workbook, must each take about four times as long.
// The images are one small PNG followed by a number of fixed width, so that
// every image file has the same size and only its bytes tell it apart. A
// second run puts 8 KB of one filler between the PNG and the number, so
// that the images are alike in their first bytes as well (bitmaps of one
// size whose top rows are blank are so). A third run loads packages of n
// and 4n pictures of 256 KB whose images differ only in their last 12
// bytes, four of which give every image one CRC-32: a file chooses the
// length and CRC of its pictures, and the load must still take about four
// times as long for four times the pictures. A fourth run adds n and 4n
// pictures like the second's, then a second picture of each image, which
// finds the image part of the first (a walk over the parts of as many bytes
// made it quadratic). A fifth adds n and 4n pictures like the first's and
// removes them one by one by id, the last added first: a walk over the
// image parts from the first would meet every part left before the one it
// looks for.
//
// Figures, in processor seconds (bench/cpu_clock.h):
// pictures_add_seconds_<n> and pictures_save_seconds_<n> for 2,000
// and 8,000 pictures (medians), and pictures_add_growth_4x and
// pictures_save_growth_4x (the median of the per-pair ratios; 4 when linear,
// 16 when quadratic); the same with "alike_" after "pictures_" for the
// second run and "twice_" for the fourth (its add seconds are of both
// pictures); pictures_same_crc_load_seconds_<n> for 20 and 80 pictures and
// pictures_same_crc_load_growth_4x for the third; pictures_remove_seconds_<n>
// and pictures_remove_growth_4x for the fifth (its seconds are of the
// removals alone). Arguments: pairs (3), the smaller count (2,000), the
// smaller count of the third run (20).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <zlib.h>

#include "bench/png_pixel.h"
#include "bench/cpu_clock.h"
#include "bench/ratio.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"

namespace {

using kiv::bench::png_pixel;

[[noreturn]] void fail(const char* what) {
    std::printf("picture_growth: %s; no figures\n", what);
    std::exit(1);
}

struct side_t {
    int count;
    size_t filler;  // bytes of one filler between the PNG and the number
    bool twice;     // each image shown by a second picture, added after all the first ones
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
            for (int i = 0; twice && i < count; ++i) {
                const std::string& image = images[static_cast<size_t>(i)];
                if (t->add_mem_image_with_one_cell(image.data(), image.size(), i + 1, 4, 20, 20, 1.0, 0, 0,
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

// The image of the third run: the PNG, a filler, the number and four bytes
// that give the whole image the CRC-32 `crc`.
std::string same_crc_image(int number, size_t size, uint32_t crc) {
    std::string image(reinterpret_cast<const char*>(png_pixel), sizeof png_pixel);
    const std::string tail = std::to_string(10000000 + number);
    image.append(size - image.size() - tail.size() - 4, 'x');
    image += tail;
    // The CRC register run back from the wanted value over four bytes
    // gives the register those bytes must turn the image's into.
    const z_crc_t* table = get_crc_table();
    uint32_t back = crc ^ 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) {
        uint32_t index = 0;
        while (table[index] >> 24 != back >> 24) ++index;
        back = ((back ^ table[index]) << 8) | index;
    }
    const uint32_t ahead =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(image.data()), static_cast<uInt>(image.size()))) ^
        0xFFFFFFFFu;
    const uint32_t bytes = back ^ ahead;
    for (int i = 0; i < 4; ++i) image += static_cast<char>(bytes >> (8 * i) & 0xFF);
    if (crc32(0, reinterpret_cast<const Bytef*>(image.data()), static_cast<uInt>(image.size())) != crc)
        fail("the CRC-32 was not forced");
    return image;
}

// A package of `count` pictures of one length and CRC-32, written once.
void write_same_crc_package(const std::string& path, int count) {
    auto doc = std::make_unique<kiv::xml_document_t>();
    doc->set_current_file_format(kiv::file_format_enum::grid);
    doc->create_blank_document();
    kiv::worksheet_t* sheet = doc->get_workbook()->add_worksheet("Pictures", std::numeric_limits<size_t>::max());
    kiv::worktable_t* t = sheet->add_worktable(kiv::Rect<long long>{});
    for (int i = 0; i < count; ++i) {
        const std::string image = same_crc_image(i, 256 << 10, 0x5EED5EEDu);
        if (t->add_mem_image_with_one_cell(image.data(), image.size(), i + 1, 2, 20, 20, 1.0, 0, 0, nullptr) <= 0)
            fail("a picture was refused");
    }
    doc->save(path.c_str(), kiv::file_format_enum::xlsx);
}

// Processor seconds of one load of the package, which must show `count` images.
double load_same_crc_package(const std::string& path, int count) {
    kiv::xml_document_t loaded;
    loaded.set_current_file_format(kiv::file_format_enum::grid);
    const double seconds = kiv::bench::cpu_seconds_of([&] { loaded.load(path.c_str(), false); });
    const kiv::worktable_t* table = loaded.get_workbook()->get_any_worktable();
    if (!table || table->get_image_manager().stored_image_count() != static_cast<size_t>(count))
        fail("the pictures of one CRC-32 do not load back");
    return seconds;
}

void run_same_crc(int pairs, int n, const std::string& base) {
    const std::string small = base + "_crc_s.xlsx", large = base + "_crc_l.xlsx";
    write_same_crc_package(small, n);
    write_same_crc_package(large, 4 * n);
    const auto load = kiv::bench::paired_ratio(pairs, [&] { return load_same_crc_package(large, 4 * n); },
                                               [&] { return load_same_crc_package(small, n); });
    std::filesystem::remove(small);
    std::filesystem::remove(large);
    std::printf("pictures_same_crc_load_seconds_%d: %.3f\n", n, load.b_seconds);
    std::printf("pictures_same_crc_load_seconds_%d: %.3f\n", 4 * n, load.a_seconds);
    std::printf("pictures_same_crc_load_growth_4x: %.1f\n", load.ratio);
}

// Figures of n and 4n pictures whose images hold `filler` bytes alike
// (with `twice`, n and 4n images each shown by two pictures).
void run_pair(int pairs, int n, size_t filler, bool twice, const std::string& base, const char* label) {
    side_t small{n, filler, twice, base + "_s.xlsx", {}, {}};
    side_t large{n * 4, filler, twice, base + "_l.xlsx", {}, {}};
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

// The image of the first run's picture `i`: the PNG and the number.
std::string numbered_image(int i) {
    return std::string(reinterpret_cast<const char*>(png_pixel), sizeof png_pixel) + std::to_string(1000000 + i);
}

// Processor seconds of removing `count` pictures of a sheet one by one, by
// id, the last added first; the sheet must be left without a drawing.
double remove_pictures(int count) {
    auto doc = std::make_unique<kiv::xml_document_t>();
    doc->set_current_file_format(kiv::file_format_enum::grid);
    doc->create_blank_document();
    kiv::worksheet_t* sheet = doc->get_workbook()->add_worksheet("Pictures", std::numeric_limits<size_t>::max());
    kiv::worktable_t* t = sheet->add_worktable(kiv::Rect<long long>{});
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) {
        const std::string image = numbered_image(i);
        ids.push_back(t->add_mem_image_with_one_cell(image.data(), image.size(), i + 1, 2, 20, 20, 1.0, 0, 0, nullptr));
        if (ids.back() <= 0) fail("a picture was refused");
    }
    bool removed = true;
    const double seconds = kiv::bench::cpu_seconds_of([&] {
        for (auto id = ids.rbegin(); id != ids.rend(); ++id) removed = t->remove_image_by_id(*id) && removed;
    });
    if (!removed || t->get_image_manager().image_count(t->get_table_id()) != 0 ||
        t->get_image_manager().stored_image_count() != 0)
        fail("a picture was not removed");
    for (const auto& child : *t->get_part().get_child_parts())
        if (child->get_type_id() == kiv::part_type::drawing) fail("the drawing stayed without pictures");
    return seconds;
}

void run_remove(int pairs, int n) {
    const auto remove =
        kiv::bench::paired_ratio(pairs, [&] { return remove_pictures(4 * n); }, [&] { return remove_pictures(n); });
    std::printf("pictures_remove_seconds_%d: %.3f\n", n, remove.b_seconds);
    std::printf("pictures_remove_seconds_%d: %.3f\n", 4 * n, remove.a_seconds);
    std::printf("pictures_remove_growth_4x: %.1f\n", remove.ratio);
}

}  // namespace

int main(int argc, char** argv) {
    kiv::bench::keep_heap();
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int n = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
    const std::string base = std::filesystem::temp_directory_path().string() + "/kiv_bench_pictures_" +
                             std::to_string(::getpid());
    const int same_crc = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;
    run_pair(pairs, n, 0, false, base, "");
    run_pair(pairs, n, 8192, false, base, "alike_");
    run_pair(pairs, n, 8192, true, base, "twice_");
    run_same_crc(pairs, same_crc, base);
    run_remove(pairs, n);
    return 0;
}
