// The fuzz targets outside libFuzzer: the test builds compile every target of
// fuzz/ with its entry point renamed (kiv_fuzz_<target>) into this one
// program, which runs a target once on each file it is given, and on each
// file under each folder it is given (in name order), then prints how many
// inputs ran. CTest runs each target on its seed folder, so every seed runs
// with the tests; a seed that makes the target abort or trap fails that
// test, and the last "replaying" line names the seed. scripts/fuzz.sh builds
// the same targets with libFuzzer's own main.
//
// Usage: fuzz_replay <target> [--max-size=<bytes>] <file or folder>...
// Files larger than --max-size are skipped, with a line saying so.
#include <algorithm>
#include <cstddef>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// fuzz_targets.inc, written by CMake, lists KIV_FUZZ_TARGET(<target>) for
// every target.
#define KIV_FUZZ_TARGET(name) extern "C" int kiv_fuzz_##name(const std::uint8_t* data, std::size_t size);
#include "fuzz_targets.inc"
#undef KIV_FUZZ_TARGET

namespace {

namespace fs = std::filesystem;

struct fuzz_target {
    const char* name;
    int (*run)(const std::uint8_t* data, std::size_t size);
};

constexpr fuzz_target targets[] = {
#define KIV_FUZZ_TARGET(name) {#name, kiv_fuzz_##name},
#include "fuzz_targets.inc"
#undef KIV_FUZZ_TARGET
};

// The file's bytes in a block of exactly their size, as libFuzzer hands an
// input: a read past its end is caught in the sanitizer build.
bool read_bytes(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) return false;
    bytes = std::vector<std::uint8_t>(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return in.gcount() == static_cast<std::streamsize>(bytes.size());
}

int usage(const char* problem) {
    std::fprintf(stderr, "fuzz_replay: %s\nusage: fuzz_replay <target> [--max-size=<bytes>] <file or folder>...\n",
                 problem);
    std::fprintf(stderr, "targets:");
    for (const fuzz_target& t : targets) std::fprintf(stderr, " %s", t.name);
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage("no target given");
    const auto found = std::find_if(std::begin(targets), std::end(targets),
                                    [&](const fuzz_target& t) { return std::strcmp(t.name, argv[1]) == 0; });
    if (found == std::end(targets)) return usage("no such target");

    constexpr std::string_view max_size_option = "--max-size=";
    std::uintmax_t max_size = UINTMAX_MAX;
    std::vector<fs::path> inputs;
    for (int i = 2; i < argc; ++i) {
        const std::string arg(argv[i]);
        if (arg.starts_with(max_size_option)) {
            max_size = std::strtoumax(arg.c_str() + max_size_option.size(), nullptr, 10);
            continue;
        }
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            std::vector<fs::path> files;
            for (const auto& entry : fs::recursive_directory_iterator(arg, ec))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else if (fs::is_regular_file(arg, ec)) {
            inputs.push_back(arg);
        } else {
            std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            return 1;
        }
    }
    if (inputs.empty()) return usage("no input to replay");

    std::vector<std::uint8_t> bytes;
    std::size_t replayed = 0;
    for (const fs::path& input : inputs) {
        std::error_code ec;
        if (fs::file_size(input, ec) > max_size) {
            std::fprintf(stderr, "skipping %s (larger than %ju bytes)\n", input.c_str(), max_size);
            continue;
        }
        std::fprintf(stderr, "replaying %s\n", input.c_str());
        std::fflush(stderr);
        if (!read_bytes(input, bytes)) {
            std::fprintf(stderr, "%s: cannot be read\n", input.c_str());
            return 1;
        }
        found->run(bytes.empty() ? nullptr : bytes.data(), bytes.size());
        ++replayed;
    }
    std::printf("%s: %zu inputs replayed\n", found->name, replayed);
    return 0;
}
