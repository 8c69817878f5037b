// Loads arbitrary bytes as an xlsx package; when the load succeeds, saves the
// document and loads what was saved. A saved package that does not load
// again, or loads with other sheets, cells, formulas, styles or defined names
// than the document that saved it held, is a failure.
//
// Input that starts with "KIV-ENTRIES\n" lists the package's entries instead
// (each "\n@@ " + name + "\n" + bytes), and is zipped before loading: the
// mutations then reach the XML and the relationships rather than breaking
// the archive's checksums. The seeds hold the fixture packages both ways.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/source/ziputil.h"

#include "dovan/document/document.h"
#include "fuzz/scratch_file.h"
#include "fuzz/workbook_compare.h"

namespace {

bool write_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

constexpr std::string_view entries_magic = "KIV-ENTRIES\n";
constexpr std::string_view entry_mark = "\n@@ ";

// Zips the entries an entry list names; false when the archive refuses them.
bool write_entries(const std::string& path, std::string_view list) {
    kiv::zip_archive zip;
    try {
        zip.create_zip_file(path);
        size_t at = list.find(entry_mark);
        while (at != std::string_view::npos) {
            const size_t name_start = at + entry_mark.size();
            const size_t name_end = list.find('\n', name_start);
            if (name_end == std::string_view::npos) break;
            const size_t next = list.find(entry_mark, name_end);
            const std::string_view name = list.substr(name_start, name_end - name_start);
            const std::string_view data =
                list.substr(name_end + 1, (next == std::string_view::npos ? list.size() : next) - name_end - 1);
            zip.add_file_to_zip(name);
            if (!data.empty()) zip.write_file_stream(name, data.data(), static_cast<uint32_t>(data.size()));
            zip.close_file_in_zip();
            at = next;
        }
        zip.close_zip_file();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        const std::filesystem::path shm("/dev/shm");
        return (std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()).string();
    }();
    static const kiv_fuzz::scratch_file scratch{dir + "/kiv_fuzz_xlsx_" + std::to_string(::getpid()) + ".xlsx"};
    const std::string& input = scratch.path;
    static const std::string saved = dir + "/kiv_fuzz_xlsx_" + std::to_string(::getpid()) + "_saved.xlsx";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.starts_with(entries_magic)) {
        if (!write_entries(input, bytes.substr(entries_magic.size()))) return 0;
    } else if (!write_file(input, data, size)) {
        return 0;
    }

    kiv::xml_document_t doc;
    doc.set_current_file_format(kiv::file_format_enum::grid);
    try {
        doc.load(input.c_str(), false);
    } catch (const std::exception&) {
        return 0;
    }
    try {
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    } catch (const std::exception&) {
        std::error_code ignored;
        std::filesystem::remove(saved, ignored);
        return 0;  // a document the writers refuse (no sheet to take styles from)
    }
    kiv::xml_document_t again;
    try {
        again.load(saved.c_str(), false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "a saved package does not load again: %s\n", e.what());
        __builtin_trap();
    }
    const std::vector<std::string> differences = kiv::roundtrip::differences(doc, again);
    if (!differences.empty()) {
        std::fprintf(stderr, "the saved package loads with other content:\n");
        for (const std::string& d : differences) std::fprintf(stderr, "  %s\n", d.c_str());
        __builtin_trap();
    }
    std::error_code ignored;
    std::filesystem::remove(saved, ignored);
    return 0;
}
