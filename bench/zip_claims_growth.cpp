// Loading and saving a package of n parts kept as read (custom XML items of
// 12 KB of noise each, whose streams are about as long), every one of whose
// local headers claims the bytes up to the end of the file, the central
// directory giving the right sizes; beside it the same package with honest
// headers. A claim bounds how far a stream may be read, not what is read or
// held: the load reads each stream to its end and holds its bytes alone,
// so both packages cost alike and in proportion to n.
//
// Figures: zip_claims_seconds_<n> and zip_claims_honest_seconds_<n>
// (processor seconds of a load and save, medians over the pairs) for n / 4
// and n parts; zip_claims_growth_4x (4 when linear); zip_claims_over_honest
// (the claims' seconds over the honest twin's at n); zip_claims_held_mb_<n>
// and zip_claims_honest_held_mb_<n>, the heap in use once the package is
// loaded; and zip_claims_peak_rss_mb, the process's peak resident set.
// Arguments: pairs (5), n (320).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/cpu_clock.h"
#include "bench/one_sheet_package.h"
#include "bench/package_cost.h"
#include "bench/ratio.h"
#include "interface/kiv.h"
#include "tests/zip_layout.h"

namespace {

void write_package(const std::string& path, int parts, bool claims) {
    zip_layout::archive_t archive;
    for (const auto& [name, data] : bench_package::custom_xml_entries(parts))
        archive.entries.push_back(zip_layout::make_entry(name, data, 8, false));
    const size_t first_part = archive.entries.size();
    for (int k = 1; k <= parts; ++k)
        archive.entries.push_back(zip_layout::make_entry(
            "customXml/item" + std::to_string(k) + ".xml",
            "<data xmlns=\"urn:data\">" + bench_package::noise(12000, static_cast<unsigned>(k)) + "</data>", 8, false));
    if (claims) {
        const uint32_t length = static_cast<uint32_t>(zip_layout::build(archive).size());
        uint32_t at = 0;
        for (size_t i = 0; i < archive.entries.size(); ++i) {
            zip_layout::entry_t& e = archive.entries[i];
            at += static_cast<uint32_t>(e.local.bytes().size());
            if (i >= first_part) e.local.compressed = length - at;
            at += static_cast<uint32_t>(e.data.size() + e.descriptor.size());
        }
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << zip_layout::build(archive);
}

// Processor seconds of a load and save; the heap held once loaded.
double load_and_save(const std::string& path, const std::string& saved, double* held_mb = nullptr) {
    return kiv::bench::load_and_save("zip_claims_growth", path, saved, held_mb);
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int large = argc > 2 ? std::max(4, std::atoi(argv[2])) : 320;
    const int small = large / 4;
    const std::string base =
        std::filesystem::temp_directory_path().string() + "/kiv_bench_zip_claims_" + std::to_string(::getpid());
    const std::string saved = base + "_saved.xlsx";
    struct run_t {
        int parts;
        bool claims;
        std::string path;
        double held_mb = 0;
    };
    std::vector<run_t> runs = {{small, true, base + "_small.xlsx"},
                               {large, true, base + "_large.xlsx"},
                               {small, false, base + "_small_honest.xlsx"},
                               {large, false, base + "_large_honest.xlsx"}};
    for (run_t& run : runs) {
        write_package(run.path, run.parts, run.claims);
        load_and_save(run.path, saved, &run.held_mb);
    }
    const auto growth = kiv::bench::paired_ratio(
        pairs, [&] { return load_and_save(runs[1].path, saved, nullptr); },
        [&] { return load_and_save(runs[0].path, saved, nullptr); });
    const auto honest = kiv::bench::paired_ratio(
        pairs, [&] { return load_and_save(runs[1].path, saved, nullptr); },
        [&] { return load_and_save(runs[3].path, saved, nullptr); });
    std::vector<double> honest_small;
    for (int i = 0; i < pairs; ++i) honest_small.push_back(load_and_save(runs[2].path, saved, nullptr));
    for (const run_t& run : runs) std::filesystem::remove(run.path);
    std::filesystem::remove(saved);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("zip_claims_seconds_%d: %.4f\n", small, growth.b_seconds);
    std::printf("zip_claims_seconds_%d: %.4f\n", large, growth.a_seconds);
    std::printf("zip_claims_honest_seconds_%d: %.4f\n", small, kiv::bench::median(honest_small));
    std::printf("zip_claims_honest_seconds_%d: %.4f\n", large, honest.b_seconds);
    std::printf("zip_claims_growth_4x: %.1f\n", growth.ratio);
    std::printf("zip_claims_over_honest: %.2f\n", honest.ratio);
    for (const run_t& run : runs)
        std::printf("zip_claims%s_held_mb_%d: %.1f\n", run.claims ? "" : "_honest", run.parts, run.held_mb);
    std::printf("zip_claims_peak_rss_mb: %.1f\n", static_cast<double>(usage.ru_maxrss) / 1024);
    return 0;
}
