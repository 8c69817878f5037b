// Saving and loading a 100,000 x 20 sheet of mixed numbers, texts (10%
// distinct), booleans and dates as an xlsx package through the document;
// saving against libxlsxwriter writing the same cells, loading against zlib
// inflating the same entries, and the memory a load adds per cell.
//
// Figures: xlsx_save_cells_per_s, xlsx_load_cells_per_s,
// xlsx_save_vs_libxlsxwriter, xlsx_load_vs_inflate, xlsx_load_bytes_per_cell.
#include <minizip/unzip.h>
#include <xlsxwriter.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/ratio.h"
#include "common/include/datetime.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"

namespace {

// Builds the sheet in memory, times saving and loading it against the two yardsticks, and prints
// the figures. Both writers draw their cells from the same value functions, which take rows and
// columns from 1, so they are given the same contents. The order in main matters: the timed saves
// leave the package that the check, the raw entries, the timed loads and the memory run then read,
// so both files are removed last. The memory figure comes from a second run of the same
// executable, which main recognises by its first argument.
constexpr int kRows = 100000;
constexpr int kCols = 20;
constexpr double kCells = static_cast<double>(kRows) * kCols;
// 100,000 x 20 cells / 4 kinds = 500,000 text cells, and a tenth of that gives 50,000 different
// strings.
constexpr int kDistinct = kRows * kCols / 4 / 10;  // a tenth of the text cells

// Column kinds, cycling: number, text, boolean, date.
int kind_of(int col) { return (col - 1) % 4; }
double number_at(int row, int col) { return row * 0.25 + col * 1.5 + (row % 7) * 1e-3; }
// The day repeats every 5,000 rows and the fraction is a whole hour: row 25 gives 40025 + 1/24.
double serial_at(int row) { return 40000.0 + row % 5000 + (row % 24) / 24.0; }
// Numbers the text cells column after column, then wraps at kDistinct. Column 2, row 1 gives 1;
// column 6, row 1 gives (1 * 100,000 + 1) % 50,000 = 1 again, so each string occurs ten times in
// the sheet. The result is a copy of the buffer, which the caller may reuse at once.
std::string text_at(int row, int col, std::string& buffer) {
    buffer = "text number ";
    buffer += std::to_string(((col - 1) / 4 * kRows + row) % kDistinct);
    return buffer;
}

std::unique_ptr<kiv::xml_document_t> build_document() {
    auto doc = std::make_unique<kiv::xml_document_t>();
    doc->set_current_file_format(kiv::file_format_enum::grid);
    doc->create_blank_document();
    kiv::worksheet_t* sheet = doc->get_workbook()->add_worksheet("Data", std::numeric_limits<size_t>::max());
    kiv::worktable_t* table = sheet->add_worktable(kiv::Rect<long long>{});
    std::string buffer;
    for (int col = 1; col <= kCols; ++col) {
        for (int row = 1; row <= kRows; ++row) {
            switch (kind_of(col)) {
                case 0: table->set_value(row, col, number_at(row, col)); break;
                case 1: table->set_string(row, col, text_at(row, col, buffer)); break;
                case 2: table->set_value(row, col, (row + col) % 3 == 0); break;
                default: table->set_datetime(row, col, kiv::datetime_base_t<1900, true>(serial_at(row))); break;
            }
        }
    }
    return doc;
}

// Goes row by row, unlike build_document, and shifts each index down by one because libxlsxwriter
// counts rows and columns from 0.
void save_with_libxlsxwriter(const std::string& path) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Data");
    lxw_format* date = workbook_add_format(workbook);
    // The date cells are written as plain numbers, so this format is what makes them dates.
    format_set_num_format_index(date, 14);
    std::string buffer;
    for (int row = 1; row <= kRows; ++row) {
        for (int col = 1; col <= kCols; ++col) {
            const lxw_row_t r = static_cast<lxw_row_t>(row - 1);
            const lxw_col_t c = static_cast<lxw_col_t>(col - 1);
            switch (kind_of(col)) {
                case 0: worksheet_write_number(sheet, r, c, number_at(row, col), nullptr); break;
                case 1: worksheet_write_string(sheet, r, c, text_at(row, col, buffer).c_str(), nullptr); break;
                case 2: worksheet_write_boolean(sheet, r, c, (row + col) % 3 == 0, nullptr); break;
                default: worksheet_write_number(sheet, r, c, serial_at(row), date); break;
            }
        }
    }
    // libxlsxwriter assembles and writes the file here, so this call belongs in the timed part and
    // is where a write error shows up.
    if (workbook_close(workbook) != LXW_NO_ERROR) {
        std::fprintf(stderr, "libxlsxwriter failed\n");
        std::exit(1);
    }
}

// The deflated bytes of every entry of a package, read raw.
std::vector<std::pair<std::string, uLong>> raw_entries(const std::string& path) {
    std::vector<std::pair<std::string, uLong>> out;
    unzFile zip = unzOpen64(path.c_str());
    // Stepping past the last entry returns a code other than UNZ_OK, which ends the loop.
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        int method = 0, level = 0;
        // The final 1 asks for raw mode: the reads then deliver the deflated bytes as stored,
        // which is why the buffer is sized by compressed_size.
        unzOpenCurrentFile2(zip, &method, &level, 1);
        std::string data(info.compressed_size, '\0');
        if (!data.empty()) unzReadCurrentFile(zip, data.data(), static_cast<unsigned>(data.size()));
        unzCloseCurrentFile(zip);
        out.emplace_back(std::move(data), static_cast<uLong>(info.uncompressed_size));
    }
    unzClose(zip);
    return out;
}

// Inflates every entry with zlib alone; answers the bytes produced.
size_t inflate_all(const std::vector<std::pair<std::string, uLong>>& entries, std::string& out) {
    size_t total = 0;
    for (const auto& [data, size] : entries) {
        // The buffer grows to the largest entry and does not shrink, so later entries and later
        // runs reuse it without allocating.
        out.resize(std::max<size_t>(out.size(), size));
        z_stream s{};
        // Negative window bits mean a bare deflate stream with a 32 KB window. Zip entries carry
        // no zlib header, so a positive value would be rejected.
        inflateInit2(&s, -15);
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        s.avail_in = static_cast<uInt>(data.size());
        s.next_out = reinterpret_cast<Bytef*>(out.data());
        s.avail_out = static_cast<uInt>(size);
        // One call is enough, since the whole input is present and the output has room for the
        // full uncompressed size.
        inflate(&s, Z_FINISH);
        total += s.total_out;
        inflateEnd(&s);
    }
    return total;
}

// Reads a line such as "VmRSS:   5120 kB": n + 1 skips the name and its colon, and atol skips the
// blanks and stops at the unit, giving 5120. Answers 0 if the field is not found.
long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return 0;
}

// In a process of its own: loads the package and prints the peak memory the
// load added, in bytes.
int measure_load_memory(const char* path) {
    const long before = status_kb("VmRSS");
    {
        // The block closes the stream, and so flushes the write, before the load starts; otherwise
        // the peak could be reset too late.
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";  // the peak starts again from here
    }
    kiv::xml_document_t doc;
    doc.set_current_file_format(kiv::file_format_enum::grid);
    doc.load(path, false);
    const long peak = status_kb("VmHWM");
    // The kernel reports kB, hence the 1024. The parent parses this number from the start of the
    // output, so nothing may be printed before it.
    std::printf("%ld\n", (peak - before) * 1024);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Handled before anything is built, so the memory run does not start with the test sheet in
    // its heap.
    if (argc == 3 && std::strcmp(argv[1], "--load-memory") == 0) return measure_load_memory(argv[2]);
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::string ours = dir + "/kiv_bench_xlsx_" + std::to_string(::getpid()) + ".xlsx";
    const std::string theirs = dir + "/kiv_bench_lxw_" + std::to_string(::getpid()) + ".xlsx";
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    std::unique_ptr<kiv::xml_document_t> doc = build_document();
    const auto save = kiv::bench::paired_ratio(
        pairs, [&] { return kiv::bench::seconds_of([&] { doc->save(ours.c_str(), kiv::file_format_enum::xlsx); }); },
        [&] { return kiv::bench::seconds_of([&] { save_with_libxlsxwriter(theirs); }); });
    // Frees the built document so that it does not sit in memory during the loads.
    doc.reset();

    {
        // Figures of a package without its cells would mean nothing.
        kiv::xml_document_t check;
        check.load(ours.c_str(), false);
        const kiv::worktable_t* table = check.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
        // Tests the last cell of the last row, which a sheet cut short would lack.
        if (!table || !table->get_cell(kRows, kCols).value().has_value()) {
            std::printf("xlsx_package: the saved sheet does not load back with its cells; no figures\n");
            std::filesystem::remove(ours);
            std::filesystem::remove(theirs);
            return 1;
        }
    }

    const auto entries = raw_entries(ours);
    std::string scratch;
    const auto load = kiv::bench::paired_ratio(
        pairs,
        [&] {
            // Constructed and destroyed outside the timed call, so the figure covers the load
            // alone.
            kiv::xml_document_t loaded;
            loaded.set_current_file_format(kiv::file_format_enum::grid);
            return kiv::bench::seconds_of([&] { loaded.load(ours.c_str(), false); });
        },
        [&] { return kiv::bench::seconds_of([&] { inflate_all(entries, scratch); }); });

    // Stays -1, and is printed so, if the child cannot be started or prints no number.
    double bytes_per_cell = -1;
    // The path names this process by its id because /proc/self would mean the shell that popen
    // starts.
    const std::string command = "'/proc/" + std::to_string(::getpid()) + "/exe' --load-memory '" + ours + "'";
    if (FILE* child = ::popen(command.c_str(), "r")) {
        long long bytes = 0;
        if (std::fscanf(child, "%lld", &bytes) == 1) bytes_per_cell = static_cast<double>(bytes) / kCells;
        ::pclose(child);
    }

    std::printf("xlsx_file_mb: %.1f\n", static_cast<double>(std::filesystem::file_size(ours)) / 1e6);
    std::printf("libxlsxwriter_file_mb: %.1f\n", static_cast<double>(std::filesystem::file_size(theirs)) / 1e6);
    std::printf("xlsx_save_seconds: %.3f\n", save.a_seconds);
    std::printf("libxlsxwriter_save_seconds: %.3f\n", save.b_seconds);
    std::printf("xlsx_load_seconds: %.3f\n", load.a_seconds);
    std::printf("inflate_seconds: %.3f\n", load.b_seconds);
    std::printf("xlsx_save_cells_per_s: %.0f\n", kCells / save.a_seconds);
    std::printf("xlsx_load_cells_per_s: %.0f\n", kCells / load.a_seconds);
    std::printf("xlsx_save_vs_libxlsxwriter: %.2f\n", save.ratio);
    std::printf("xlsx_load_vs_inflate: %.2f\n", load.ratio);
    std::printf("xlsx_load_bytes_per_cell: %.1f\n", bytes_per_cell);
    std::filesystem::remove(ours);
    std::filesystem::remove(theirs);
    return 0;
}
