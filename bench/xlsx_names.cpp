// Saving and loading a workbook of 20,000 defined names (as financial models
// hold them), a quarter of them scoped to one of two sheets: both must take
// time linear in the number of names. The sheets hold one cell each, so the
// figures are the names' cost.
//
// Figures: xlsx_save_20000_names_ms, xlsx_load_20000_names_ms (medians),
// and the same for 5,000 names, whose ratio to the 20,000 figure shows the
// growth (4 when linear, 16 when quadratic). A second argument sets the
// larger count (the smaller is a quarter of it).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/ratio.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"

namespace {

std::unique_ptr<kiv::xml_document_t> build_document(int names) {
    auto doc = std::make_unique<kiv::xml_document_t>();
    doc->set_current_file_format(kiv::file_format_enum::grid);
    doc->create_blank_document();
    kiv::workbook_t* wb = doc->get_workbook();
    kiv::worktable_t* tables[2] = {};
    const char* sheet_names[2] = {"Inputs", "Model"};
    for (int s = 0; s < 2; ++s) {
        kiv::worksheet_t* sheet = wb->add_worksheet(sheet_names[s], std::numeric_limits<size_t>::max());
        tables[s] = sheet->add_worktable(kiv::Rect<long long>{});
        tables[s]->set_value(1, 1, 1.0);
    }
    for (int i = 0; i < names; ++i) {
        const std::string name = "Rate_" + std::to_string(i);
        const std::string expr = "Inputs!$B$" + std::to_string(i % 1000 + 1) + ":$D$" + std::to_string(i % 1000 + 5);
        kiv::worktable_t* table = tables[i % 2];
        const int scope = i % 4 == 3 ? table->get_table_id() : -1;
        if (!table->set_defined_name(kiv::mta::defined_name_key{name, scope}, expr)) {
            std::fprintf(stderr, "xlsx_names: name %s refused\n", name.c_str());
            std::exit(1);
        }
    }
    return doc;
}

struct figures_t {
    double save_ms;
    double load_ms;
};

figures_t measure(int names, int runs, const std::string& path) {
    std::unique_ptr<kiv::xml_document_t> doc = build_document(names);
    std::vector<double> saves, loads;
    for (int i = 0; i < runs; ++i) {
        saves.push_back(
            kiv::bench::seconds_of([&] { doc->save(path.c_str(), kiv::file_format_enum::xlsx); }) * 1000);
    }
    doc.reset();
    for (int i = 0; i < runs; ++i) {
        kiv::xml_document_t loaded;
        loaded.set_current_file_format(kiv::file_format_enum::grid);
        loads.push_back(kiv::bench::seconds_of([&] { loaded.load(path.c_str(), false); }) * 1000);
        const kiv::worktable_t* table = loaded.get_workbook()->get_any_worktable();
        // Figures of a package that lost its names would mean nothing.
        if (!table || table->get_defined_name_manager().size() != static_cast<unsigned long>(names)) {
            std::printf("xlsx_names: the saved names do not load back; no figures\n");
            std::filesystem::remove(path);
            std::exit(1);
        }
    }
    return {kiv::bench::median(saves), kiv::bench::median(loads)};
}

}  // namespace

int main(int argc, char** argv) {
    // Arguments: runs (5), names of the larger workbook (20,000).
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int names = argc > 2 ? std::max(4, std::atoi(argv[2])) : 20000;
    const std::string path =
        std::filesystem::temp_directory_path().string() + "/kiv_bench_names_" + std::to_string(::getpid()) + ".xlsx";
    const figures_t small = measure(names / 4, runs, path);
    const figures_t large = measure(names, runs, path);
    std::filesystem::remove(path);
    std::printf("xlsx_save_%d_names_ms: %.1f\n", names / 4, small.save_ms);
    std::printf("xlsx_load_%d_names_ms: %.1f\n", names / 4, small.load_ms);
    std::printf("xlsx_save_%d_names_ms: %.1f\n", names, large.save_ms);
    std::printf("xlsx_load_%d_names_ms: %.1f\n", names, large.load_ms);
    std::printf("xlsx_save_names_growth_x4: %.1f\n", large.save_ms / small.save_ms);
    std::printf("xlsx_load_names_growth_x4: %.1f\n", large.load_ms / small.load_ms);
    return 0;
}
