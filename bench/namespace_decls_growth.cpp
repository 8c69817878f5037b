// Loading and saving a package whose sheet root carries many namespace
// declarations, as a hostile or broken writer may emit: n declarations of
// unknown namespaces, every tenth one binding a known namespace (the
// relationships one) under a prefix of its own, so that names are renamed
// too, and an mc:Ignorable that lists every tenth prefix. The cost must
// grow in proportion to the declarations.
//
// Figures, in processor seconds (bench/cpu_clock.h):
// namespace_decls_load_seconds_<n> and namespace_decls_save_seconds_<n> for
// n and 4n declarations (medians), and namespace_decls_load_growth_4x and
// namespace_decls_save_growth_4x (the median of the per-pair ratios; 4 when
// linear, 16 when quadratic). Arguments: pairs (5), n (10,000).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/cpu_clock.h"
#include "bench/one_sheet_package.h"
#include "bench/ratio.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"

namespace {

constexpr const char* ns_main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* ns_rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* ns_mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";

[[noreturn]] void fail(const std::string& what) {
    std::printf("namespace_decls_growth: %s; no figures\n", what.c_str());
    std::exit(1);
}

std::string path_for(const std::string& kind, int n) {
    return std::filesystem::temp_directory_path().string() + "/kiv_bench_nsdecls_" + std::to_string(::getpid()) +
           "_" + kind + "_" + std::to_string(n) + ".xlsx";
}

// A workbook of one sheet whose root declares n namespaces.
void make_file(const std::string& path, int n) {
    std::string decls;
    std::string ignorable;
    for (int i = 0; i < n; ++i) {
        const std::string prefix = "p" + std::to_string(i);
        decls += " xmlns:" + prefix + "=\"" + (i % 10 == 9 ? std::string(ns_rel) : "urn:example:ns" + std::to_string(i)) + "\"";
        if (i % 10 == 0) ignorable += (ignorable.empty() ? "" : " ") + prefix;
    }
    const std::string sheet = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"") +
                              ns_main + "\" xmlns:r=\"" + ns_rel + "\" xmlns:mc=\"" + ns_mc + "\"" + decls +
                              " mc:Ignorable=\"" + ignorable + "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>"
                              "<c r=\"B1\" p1:x=\"1\" p9:y=\"2\"><v>2</v></c></row></sheetData></worksheet>";
    bench_package::write_zip(path, bench_package::one_sheet_entries("Decls", sheet));
}

struct figures_t {
    double load = 0;
    double save = 0;
};

figures_t run(int n) {
    const std::string path = path_for("in", n);
    const std::string saved = path_for("out", n);
    make_file(path, n);
    figures_t f;
    kiv::xml_document_t doc;
    f.load = kiv::bench::cpu_seconds_of([&] { doc.load(path.c_str(), false); });
    const kiv::worktable_t* table = doc.get_workbook()->get_any_worktable();
    if (!table || !table->get_cell(1, 2).value()) fail("the sheet's cells did not load");
    f.save = kiv::bench::cpu_seconds_of([&] { doc.save(saved.c_str(), kiv::file_format_enum::xlsx); });
    std::filesystem::remove(path);
    std::filesystem::remove(saved);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    kiv::bench::keep_heap();
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int n = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
    kiv::bench::touch_heap(64u << 20);
    std::vector<double> load_small, load_big, save_small, save_big, load_ratio, save_ratio;
    try {
        for (int i = 0; i < pairs; ++i) {
            figures_t small, big;
            if (i % 2 == 0) {
                small = run(n);
                big = run(4 * n);
            } else {
                big = run(4 * n);
                small = run(n);
            }
            load_small.push_back(small.load);
            load_big.push_back(big.load);
            save_small.push_back(small.save);
            save_big.push_back(big.save);
            load_ratio.push_back(small.load > 0 ? big.load / small.load : 0);
            save_ratio.push_back(small.save > 0 ? big.save / small.save : 0);
        }
    } catch (const std::exception& e) {
        fail(e.what());
    }
    using kiv::bench::median;
    std::printf("namespace_decls_load_seconds_%d: %.4f\n", n, median(load_small));
    std::printf("namespace_decls_load_seconds_%d: %.4f\n", 4 * n, median(load_big));
    std::printf("namespace_decls_load_growth_4x: %.1f\n", median(load_ratio));
    std::printf("namespace_decls_save_seconds_%d: %.4f\n", n, median(save_small));
    std::printf("namespace_decls_save_seconds_%d: %.4f\n", 4 * n, median(save_big));
    std::printf("namespace_decls_save_growth_4x: %.1f\n", median(save_ratio));
    return 0;
}
