// Opens arbitrary bytes as a zip package and reads every entry.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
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
    // No stored byte is held for two entries: what they hold together fits in the file.
    std::set<std::string> held_names;
    uint64_t held = 0;
    for (const auto& entry : zip.entries()) {
        // Each road that reads the entry whole gives the same bytes: in
        // chunks, as one string, and as stored bytes inflated.
        std::optional<std::string> roads[3];
        try {
            zip.contains(entry.name);
            const size_t declared = zip.get_stream_size(entry.name);
            std::string chunks;
            for (size_t n; (n = zip.read(entry.name, buffer.data(), buffer.size(), false)) != 0;) {
                if (n > 2052) __builtin_trap();
                chunks.append(buffer.data(), n);
                if (chunks.size() > declared) __builtin_trap();
            }
            roads[0] = std::move(chunks);
        } catch (const kiv::archive_error&) {
        }
        try {
            roads[1] = zip.read_entry(entry.name);
            if (roads[1]->size() != zip.get_stream_size(entry.name)) __builtin_trap();
        } catch (const kiv::archive_error&) {
        }
        try {
            std::string inflated;
            kiv::packed_bytes_t packed = zip.read_packed(
                entry.name, [&inflated](const char* text, size_t length) { inflated.append(text, length); });
            // Reads by name find the first entry of a name listed twice.
            if (packed.size != zip.get_stream_size(entry.name)) __builtin_trap();
            // Stored bytes are held as far as the content goes.
            if (packed.method == 0 && packed.stored > packed.size) __builtin_trap();
            // Exact bytes are as many as the central directory declares.
            if (packed.exact && packed.stored != zip.get_compressed_size(entry.name)) __builtin_trap();
            // The held bytes inflate to the same content again.
            std::string again;
            kiv::inflate_packed(packed, entry.name, [&again](const char* text, size_t length) {
                again.append(text, length);
                return true;
            });
            if (again != inflated) __builtin_trap();
            if (held_names.insert(entry.name).second) held += packed.stored;
            if (held > size) __builtin_trap();
            roads[2] = std::move(inflated);
        } catch (const kiv::archive_error&) {
        }
        for (const auto& road : roads)
            if (road && roads[1] && *road != *roads[1]) __builtin_trap();
    }
    try {
        zip.close_zip_file();
    } catch (const kiv::archive_error&) {
    }
    return 0;
}
