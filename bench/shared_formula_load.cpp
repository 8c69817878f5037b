// Loading one long shared formula: B1 holds A1+C2+A3+C4+... over 2,667
// relative references (8,000 characters), shared by B1:B1500 and by
// B1:B6000; LEN("xxx...") of 40,000 characters shared by B1:B6000; and
// A1+LEN("xxx...") of 40,001 characters, whose relative reference makes each
// follower's text its own, shared by B1:B6000. The
// followers are f elements of the group's si alone, as spreadsheet programs
// save them (tests/benchmarks/shared_formula_fixtures.py writes the same
// packages). A load is load_document and doc_release.
//
// Figures: shared_refs_load_seconds_1500 and _6000 (processor seconds,
// medians over the runs), shared_refs_load_growth_4x (the median ratio of
// 6,000 followers to 1,500: 4 when linear), shared_refs_load_peak_mb (the
// growth of the process's peak resident memory over the first load of the
// 1,500 followers, made before anything else), shared_text_load_seconds_6000,
// shared_text_refs_load_seconds_6000 and shared_text_refs_load_peak_mb (the
// growth of peak resident memory of a process that loads it once).
// Argument: runs (3).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/address_space.h"
#include "bench/cpu_clock.h"
#include "bench/one_sheet_package.h"
#include "bench/ratio.h"
#include "interface/kiv.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::printf("shared_formula_load: %s failed (%s); no figures\n", what, run_msg());
    std::exit(1);
}

std::string references_text(int count) {
    std::string text;
    for (int k = 0; k < count; ++k) {
        if (k > 0) text += '+';
        text += (k % 2 == 0 ? 'A' : 'C') + std::to_string(k + 1);
    }
    return text;
}

void write_package(const std::string& path, const std::string& text, int cells) {
    std::string xml = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                      "<row r=\"1\"><c r=\"B1\"><f t=\"shared\" ref=\"B1:B" + std::to_string(cells) +
                      "\" si=\"0\">" + text + "</f><v>0</v></c></row>";
    for (int r = 2; r <= cells; ++r) {
        const std::string n = std::to_string(r);
        xml += "<row r=\"" + n + "\"><c r=\"B" + n + "\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>";
    }
    xml += "</sheetData></worksheet>";
    bench_package::write_zip(path, bench_package::one_sheet_entries("Data", xml));
}

double load(const std::string& path) {
    kiv_document* loaded = nullptr;
    const double seconds = kiv::bench::cpu_seconds_of([&] {
        loaded = load_document(path.c_str());
        if (loaded) doc_release(loaded);
    });
    if (!loaded) fail("load_document");
    return seconds;
}

// The growth of peak resident memory (MB) of a child process over its
// loading the package once; negative when the child fails.
double peak_mb_of_load(const std::string& path) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const long before = kiv::bench::status_kb("VmRSS");
        kiv_document* loaded = load_document(path.c_str());
        const long grown = loaded ? kiv::bench::status_kb("VmHWM") - before : -1024;
        const ssize_t written = ::write(fds[1], &grown, sizeof grown);
        ::_exit(written == sizeof grown ? 0 : 1);
    }
    ::close(fds[1]);
    long grown = -1024;
    if (child < 0 || ::read(fds[0], &grown, sizeof grown) != sizeof grown) grown = -1024;
    ::close(fds[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return static_cast<double>(grown) / 1024;
}

double median_load(const std::string& path, int runs) {
    std::vector<double> seconds;
    for (int r = 0; r < runs; ++r) seconds.push_back(load(path));
    return kiv::bench::median(seconds);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string base = std::filesystem::temp_directory_path().string() + "/kiv_bench_shared_" +
                             std::to_string(::getpid());
    const std::string refs = references_text(2667);
    const std::string refs_1500 = base + "_refs_1500.xlsx";
    const std::string refs_6000 = base + "_refs_6000.xlsx";
    const std::string text_6000 = base + "_text_6000.xlsx";
    const std::string text_refs_6000 = base + "_text_refs_6000.xlsx";
    write_package(refs_1500, refs, 1500);
    write_package(refs_6000, refs, 6000);
    write_package(text_6000, "LEN(\"" + std::string(39990, 'x') + "\")", 6000);
    write_package(text_refs_6000, "A1+LEN(\"" + std::string(39991, 'x') + "\")", 6000);

    const long rss_before = kiv::bench::status_kb("VmRSS");
    load(refs_1500);
    const long peak = kiv::bench::status_kb("VmHWM") - rss_before;
    kiv::bench::keep_heap();
    const double seconds_1500 = median_load(refs_1500, runs);
    const auto growth =
        kiv::bench::paired_ratio(runs, [&] { return load(refs_6000); }, [&] { return load(refs_1500); });
    const double text_seconds = median_load(text_6000, runs);
    const double text_refs_seconds = median_load(text_refs_6000, runs);
    const double text_refs_peak = peak_mb_of_load(text_refs_6000);
    for (const std::string& path : {refs_1500, refs_6000, text_6000, text_refs_6000}) std::filesystem::remove(path);

    std::printf("shared_refs_load_seconds_1500: %.3f\n", seconds_1500);
    std::printf("shared_refs_load_seconds_6000: %.3f\n", growth.a_seconds);
    std::printf("shared_refs_load_growth_4x: %.1f\n", growth.ratio);
    std::printf("shared_refs_load_peak_mb: %.1f\n", static_cast<double>(peak) / 1024);
    std::printf("shared_text_load_seconds_6000: %.3f\n", text_seconds);
    std::printf("shared_text_refs_load_seconds_6000: %.3f\n", text_refs_seconds);
    std::printf("shared_text_refs_load_peak_mb: %.1f\n", text_refs_peak);
    return 0;
}
