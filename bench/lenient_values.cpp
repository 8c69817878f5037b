// What values the library cannot use cost a load: a sheet of n rows of ten
// numbers whose every row has a height that is no number (ht="abc"), against
// the same sheet with good heights; and a sheet whose pageSetup repeats one
// attribute (a bad scale) r and 4r times in one start tag. A bad value may
// cost a few times a good one; the repeats must cost in proportion to the
// file's length.
//
// Figures, in processor seconds (bench/cpu_clock.h), medians over the pairs:
// lenient_clean_load_seconds, lenient_bad_load_seconds and
// lenient_bad_vs_clean (the median of the per-pair ratios) for n rows;
// lenient_repeats_load_seconds_<r> and _<4r>, and lenient_repeats_growth_4x
// (4 when linear, 16 when quadratic). Arguments: pairs (5), n (100,000),
// r (16,000). With --write <dir>, writes the files of one pair there
// (lenient_clean.xlsx, lenient_bad.xlsx, lenient_repeats_<r>.xlsx and
// _<4r>) and measures nothing, for a profiler to load them one by one.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/cpu_clock.h"
#include "bench/one_sheet_package.h"
#include "bench/ratio.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"

namespace {

constexpr const char* sheet_head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";

[[noreturn]] void fail(const std::string& what) {
    std::printf("lenient_values: %s; no figures\n", what.c_str());
    std::exit(1);
}

// n rows of ten numbers, each row's height `height`.
void make_rows_file(const std::string& path, int n, const char* height) {
    std::string sheet = std::string(sheet_head) + "<sheetData>";
    for (int row = 1; row <= n; ++row) {
        const std::string r = std::to_string(row);
        sheet += "<row r=\"" + r + "\" ht=\"" + height + "\" customHeight=\"1\">";
        for (char col = 'A'; col < 'A' + 10; ++col)
            sheet += std::string("<c r=\"") + col + r + "\"><v>" + std::to_string(row * 10 + (col - 'A')) + "</v></c>";
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    bench_package::write_zip(path, bench_package::one_sheet_entries("Rows", sheet));
}

// One cell, and a pageSetup whose scale is written `repeats` times.
void make_repeats_file(const std::string& path, int repeats) {
    std::string sheet = std::string(sheet_head) +
                        "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
                        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                        "footer=\"0.3\"/><pageSetup";
    for (int k = 0; k < repeats; ++k) sheet += " scale=\"abc\"";
    sheet += "/></worksheet>";
    bench_package::write_zip(path, bench_package::one_sheet_entries("Repeats", sheet));
}

// Processor seconds of loading `path`; the load must keep cell `row`, A.
double load_seconds(const std::string& path, int row) {
    kiv::xml_document_t doc;
    doc.set_current_file_format(kiv::file_format_enum::grid);
    const double seconds = kiv::bench::cpu_seconds_of([&] { doc.load(path.c_str(), false); });
    const kiv::worktable_t* table = doc.get_workbook() ? doc.get_workbook()->get_any_worktable() : nullptr;
    if (!table || !table->get_cell(row, 1).value()) fail("the sheet of " + path + " did not load its cells");
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        const std::string dir = argv[2];
        make_rows_file(dir + "/lenient_clean.xlsx", 100000, "15");
        make_rows_file(dir + "/lenient_bad.xlsx", 100000, "abc");
        make_repeats_file(dir + "/lenient_repeats_16000.xlsx", 16000);
        make_repeats_file(dir + "/lenient_repeats_64000.xlsx", 64000);
        return 0;
    }
    kiv::bench::keep_heap();
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int n = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
    const int r = argc > 3 ? std::max(1, std::atoi(argv[3])) : 16000;
    kiv::bench::touch_heap(64u << 20);

    const std::string base = std::filesystem::temp_directory_path().string() + "/kiv_bench_lenient_" +
                             std::to_string(::getpid());
    const std::string clean = base + "_clean.xlsx", bad = base + "_bad.xlsx";
    const std::string few = base + "_few.xlsx", many = base + "_many.xlsx";
    make_rows_file(clean, n, "15");
    make_rows_file(bad, n, "abc");
    make_repeats_file(few, r);
    make_repeats_file(many, 4 * r);

    std::vector<double> clean_s, bad_s, few_s, many_s, bad_ratio, repeat_ratio;
    for (int i = 0; i < pairs; ++i) {
        double c, b, f, m;
        if (i % 2 == 0) {
            c = load_seconds(clean, n), b = load_seconds(bad, n);
            f = load_seconds(few, 1), m = load_seconds(many, 1);
        } else {
            b = load_seconds(bad, n), c = load_seconds(clean, n);
            m = load_seconds(many, 1), f = load_seconds(few, 1);
        }
        clean_s.push_back(c), bad_s.push_back(b), few_s.push_back(f), many_s.push_back(m);
        bad_ratio.push_back(c > 0 ? b / c : 0);
        repeat_ratio.push_back(f > 0 ? m / f : 0);
    }
    for (const std::string& path : {clean, bad, few, many}) std::filesystem::remove(path);

    using kiv::bench::median;
    std::printf("lenient_clean_load_seconds: %.4f\n", median(clean_s));
    std::printf("lenient_bad_load_seconds: %.4f\n", median(bad_s));
    std::printf("lenient_bad_vs_clean: %.2f\n", median(bad_ratio));
    std::printf("lenient_repeats_load_seconds_%d: %.4f\n", r, median(few_s));
    std::printf("lenient_repeats_load_seconds_%d: %.4f\n", 4 * r, median(many_s));
    std::printf("lenient_repeats_growth_4x: %.1f\n", median(repeat_ratio));
    return 0;
}
