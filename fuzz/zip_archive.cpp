// Opens arbitrary bytes as a zip package and reads every entry.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "common/source/ziputil.h"
#include "fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const kiv_fuzz::scratch_file scratch{"/tmp/kiv_fuzz_zip_" + std::to_string(::getpid()) + ".zip"};
    const std::string& path = scratch.path;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    kiv::zip_archive zip;
    kiv::zip_limits_t limits;
    limits.max_entry_size = 1 << 22;
    limits.max_package_size = 1 << 24;
    zip.set_limits(limits);
    try {
        zip.open_zip_file(path);
    } catch (const kiv::archive_error&) {
        return 0;
    }
    std::vector<char> buffer(8192);
    for (const auto& entry : zip.entries()) {
        try {
            zip.contains(entry.name);
            const size_t declared = zip.get_stream_size(entry.name);
            size_t total = 0;
            for (size_t n; (n = zip.read(entry.name, buffer.data(), buffer.size(), false)) != 0;) {
                if (n > 2052) __builtin_trap();
                total += n;
                if (total > declared) __builtin_trap();
            }
            const std::string whole = zip.read_entry(entry.name);
            if (whole.size() != declared) __builtin_trap();
        } catch (const kiv::archive_error&) {
        }
    }
    try {
        zip.close_zip_file();
    } catch (const kiv::archive_error&) {
    }
    return 0;
}
