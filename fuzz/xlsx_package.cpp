// Loads arbitrary bytes as an xlsx package; when the load succeeds, saves the
// document and loads what was saved. A saved package that does not load
// again is a failure.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "dovan/document/document.h"

namespace {

bool write_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        const std::filesystem::path shm("/dev/shm");
        return (std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()).string();
    }();
    static const std::string input = dir + "/kiv_fuzz_xlsx_" + std::to_string(::getpid()) + ".xlsx";
    static const std::string saved = dir + "/kiv_fuzz_xlsx_" + std::to_string(::getpid()) + "_saved.xlsx";
    if (!write_file(input, data, size)) return 0;

    bool loaded = false;
    {
        kiv::xml_document_t doc;
        doc.set_current_file_format(kiv::file_format_enum::grid);
        try {
            doc.load(input.c_str(), false);
            loaded = true;
        } catch (const std::exception&) {
        }
        if (loaded) {
            try {
                doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
            } catch (const std::exception&) {
                loaded = false;  // a document the writers refuse (no sheet to take styles from)
            }
        }
    }
    if (loaded) {
        kiv::xml_document_t again;
        try {
            again.load(saved.c_str(), false);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "a saved package does not load again: %s\n", e.what());
            __builtin_trap();
        }
    }
    std::error_code ignored;
    std::filesystem::remove(saved, ignored);
    return 0;
}
