// What pictures cost, through the C functions only, so that the same source
// builds against another build of libkiv.so for a side-by-side comparison:
//
//   g++ -std=c++20 -O2 -I<tree> bench/picture_cost_shared.cpp -L<tree>/build-rel -lkiv
//
// Rows (each is the calls named, nothing before or after them):
//   add        300 ws_add_image_with_one_cell of 300 PNG files of 64 KB
//   load_save  doc_load of a file of 50 such pictures, then doc_save of it
//
// The files hold a PNG header and bytes that do not compress, as pictures
// do. Usage: bench_picture_cost_shared [--dir DIR] [ROW...]: the rows named
// (all without one), their files made in DIR (default
// $TMPDIR/kiv_picture_cost) when missing. Each row prints its processor
// seconds as `name: value`; under callgrind (--collect-atstart=no) only the
// rows' calls are collected, so that one row per run gives its instruction
// count.
#include <sys/stat.h>
#include <valgrind/callgrind.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/png_pixel.h"
#include "interface/kiv.h"

namespace {

constexpr int kAdded = 300;
constexpr int kLoaded = 50;
constexpr size_t kPictureBytes = 64 << 10;

double cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs `body` with the profiler collecting, and prints its processor time.
void measured(const char* row, const std::function<void()>& body) {
    const double start = cpu_seconds();
    CALLGRIND_TOGGLE_COLLECT;
    body();
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("picture_cost_%s_seconds: %.4f\n", row, cpu_seconds() - start);
    std::fflush(stdout);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, run_msg());
    std::exit(1);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string picture_path(const std::string& dir, int i) { return dir + "/picture" + std::to_string(i) + ".png"; }

// The PNG of one pixel, then bytes of a generator seeded by the number.
void write_picture(const std::string& path, int number) {
    std::string bytes(reinterpret_cast<const char*>(kiv::bench::png_pixel), sizeof kiv::bench::png_pixel);
    uint64_t state = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(number + 1);
    while (bytes.size() < kPictureBytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        bytes.append(reinterpret_cast<const char*>(&state), sizeof state);
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

kiv_worksheet* new_sheet(kiv_document* doc) {
    kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), "Pictures");
    if (!ws) fail("wb_add_worksheet");
    return ws;
}

void make_inputs(const std::string& dir) {
    ::mkdir(dir.c_str(), 0755);
    for (int i = 0; i < kAdded; ++i)
        if (!exists(picture_path(dir, i))) write_picture(picture_path(dir, i), i);
    if (!exists(dir + "/pictures.xlsx")) {
        kiv_document* doc = doc_create();
        kiv_worksheet* ws = new_sheet(doc);
        for (int i = 0; i < kLoaded; ++i)
            if (ws_add_image_with_one_cell(ws, picture_path(dir, i).c_str(), i + 1, 2, 20, 20, 1.0, 0, 0) <= 0)
                fail("ws_add_image_with_one_cell");
        if (!doc_save(doc, (dir + "/pictures.xlsx").c_str())) fail("doc_save");
        doc_release(doc);
    }
}

void run(const std::string& row, const std::string& dir) {
    if (row == "add") {
        kiv_document* doc = doc_create();
        kiv_worksheet* ws = new_sheet(doc);
        std::vector<std::string> paths;
        for (int i = 0; i < kAdded; ++i) paths.push_back(picture_path(dir, i));
        measured("add", [&] {
            for (int i = 0; i < kAdded; ++i)
                if (ws_add_image_with_one_cell(ws, paths[static_cast<size_t>(i)].c_str(), i + 1, 2, 20, 20, 1.0, 0,
                                               0) <= 0)
                    fail("ws_add_image_with_one_cell");
        });
        doc_release(doc);
    } else if (row == "load_save") {
        const std::string saved = dir + "/pictures_saved.xlsx";
        measured("load_save", [&] {
            kiv_document* doc = doc_load((dir + "/pictures.xlsx").c_str());
            if (!doc) fail("doc_load");
            if (!doc_save(doc, saved.c_str())) fail("doc_save");
            doc_release(doc);
        });
    } else {
        std::fprintf(stderr, "no row %s\n", row.c_str());
        std::exit(2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kiv_picture_cost";
    std::vector<std::string> rows;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
            dir = argv[++i];
        else
            rows.emplace_back(argv[i]);
    }
    if (rows.empty()) rows = {"add", "load_save"};
    make_inputs(dir);
    for (const std::string& row : rows) run(row, dir);
    return 0;
}
