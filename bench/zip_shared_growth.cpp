// Loading and saving packages whose entries would read bytes another entry
// reads, or bytes past their content, at n and 4n entries:
// - shared_padded: n custom XML items whose central records all name one
//   local header, its stream flushed (not final) and followed by 1 MB of
//   empty stored blocks that the central directory counts: one item is
//   read, as its content's bytes, and the others are left out;
// - shared_ended: the same over a stream that ends, of 256 KB of noise;
// - own_padded: n items of their own, each a flushed stream followed by
//   16 KB of empty stored blocks: each holds its content's bytes and reads
//   little past them.
// A load must cost in proportion to the file, whatever the entries share
// or declare.
//
// Figures, for each shape: <shape>_seconds_<n> (processor seconds of a
// load and save, medians over the pairs) at n and 4n, <shape>_growth_4x (4
// when linear, 1 when the cost does not hang on n), and
// <shape>_held_mb_<n>, the heap in use once the larger package is loaded.
// Arguments: pairs (5), n (100).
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

std::string empty_blocks(size_t bytes) {
    std::string out;
    for (size_t i = 0; i < bytes / 5; ++i) out += std::string("\0\0\0\xFF\xFF", 5);
    return out;
}

enum class shape_t { shared_padded, shared_ended, own_padded };

void write_package(const std::string& path, int items, shape_t shape) {
    zip_layout::archive_t archive;
    for (const auto& [name, data] : bench_package::custom_xml_entries(items))
        archive.entries.push_back(zip_layout::make_entry(name, data, 8, false));
    const auto padded = [](const std::string& name, const std::string& content, size_t padding) {
        zip_layout::entry_t e = zip_layout::make_entry(name, content, 8, false);
        e.data = zip_layout::deflated(content, 6, 2 /* Z_SYNC_FLUSH */) + empty_blocks(padding);
        e.local.compressed = static_cast<uint32_t>(e.data.size());
        zip_layout::put(e.central, zip_layout::c_compressed, e.local.compressed, 4);
        return e;
    };
    if (shape == shape_t::own_padded) {
        for (int k = 1; k <= items; ++k)
            archive.entries.push_back(padded("customXml/item" + std::to_string(k) + ".xml",
                                             "<d xmlns=\"urn:d\">" + std::to_string(k) + "</d>", 16 << 10));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << zip_layout::build(archive);
        return;
    }
    uint32_t header_at = 0;
    for (const zip_layout::entry_t& e : archive.entries)
        header_at += static_cast<uint32_t>(e.local.bytes().size() + e.data.size());
    const zip_layout::entry_t item =
        shape == shape_t::shared_padded
            ? padded("customXml/item1.xml", "<d xmlns=\"urn:d\">0123456789abcd</d>", 1 << 20)
            : zip_layout::make_entry("customXml/item1.xml", "<d xmlns=\"urn:d\">" + bench_package::noise(256 << 10, 1) + "</d>", 8,
                                     false);
    archive.entries.push_back(item);
    std::vector<std::string> records;
    for (int k = 2; k <= items; ++k)
        records.push_back(zip_layout::record_named(item, "customXml/item" + std::to_string(k) + ".xml", header_at));
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << zip_layout::with_records(zip_layout::build(archive), records);
}


// Processor seconds of a load and save; the heap held once loaded.
double load_and_save(const std::string& path, const std::string& saved, double* held_mb = nullptr) {
    return kiv::bench::load_and_save("zip_shared_growth", path, saved, held_mb);
}

void measure(const char* name, shape_t shape, int pairs, int n, const std::string& base) {
    const std::string small = base + "_" + name + "_small.xlsx";
    const std::string large = base + "_" + name + "_large.xlsx";
    const std::string saved = base + "_" + name + "_saved.xlsx";
    write_package(small, n, shape);
    write_package(large, 4 * n, shape);
    double held_mb = 0;
    load_and_save(large, saved, &held_mb);
    const auto growth = kiv::bench::paired_ratio(
        pairs, [&] { return load_and_save(large, saved, nullptr); }, [&] { return load_and_save(small, saved, nullptr); });
    for (const std::string* p : {&small, &large, &saved}) std::filesystem::remove(*p);
    std::printf("%s_seconds_%d: %.4f\n", name, n, growth.b_seconds);
    std::printf("%s_seconds_%d: %.4f\n", name, 4 * n, growth.a_seconds);
    std::printf("%s_growth_4x: %.1f\n", name, growth.ratio);
    std::printf("%s_held_mb_%d: %.1f\n", name, 4 * n, held_mb);
}

}  // namespace

int main(int argc, char** argv) {
    kiv::bench::keep_heap();
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int n = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    const std::string base =
        std::filesystem::temp_directory_path().string() + "/kiv_bench_zip_shared_" + std::to_string(::getpid());
    measure("shared_padded", shape_t::shared_padded, pairs, n, base);
    measure("shared_ended", shape_t::shared_ended, pairs, n, base);
    measure("own_padded", shape_t::own_padded, pairs, n, base);
    return 0;
}
