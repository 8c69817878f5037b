// Saving and loading a sheet full of one kind of feature: comments (one per
// cell of a column, each with a note in the VML drawing), tables (three
// columns and four rows each, stacked) or pictures (one small PNG shown many
// times, one image part). Each should take time linear in the number of items.
//
// Figures, per kind (comments, tables, pictures): xlsx_save_<kind>_<n>_ms and
// xlsx_load_<kind>_<n>_ms (medians) for n and n / 4 items, and their growth
// (4 when linear, 16 when quadratic). Arguments: runs (5), n (4,000).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

#include "bench/png_pixel.h"
#include "bench/ratio.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"

namespace {

using kiv::bench::png_pixel;

enum class kind_t { comments, tables, pictures };

struct counts_t {
    unsigned long comments = 0;
    unsigned long tables = 0;
    unsigned long pictures = 0;
};

[[noreturn]] void fail(const char* what) {
    std::printf("xlsx_features: %s; no figures\n", what);
    std::exit(1);
}

std::unique_ptr<kiv::xml_document_t> build_document(kind_t kind, int n) {
    auto doc = std::make_unique<kiv::xml_document_t>();
    doc->set_current_file_format(kiv::file_format_enum::grid);
    doc->create_blank_document();
    kiv::worksheet_t* sheet = doc->get_workbook()->add_worksheet("Features", std::numeric_limits<size_t>::max());
    kiv::worktable_t* t = sheet->add_worktable(kiv::Rect<long long>{});
    for (int i = 1; i <= n; ++i) {
        if (kind == kind_t::comments) t->get_comments().add(i, 1, "Checked on day " + std::to_string(i), i % 3 ? "Ann" : "Bob");
        // Tables stacked in columns C:E, five rows apart.
        const int top = (i - 1) * 5 + 1;
        kiv::range_t range;
        range.first.row = top;
        range.first.col = 3;
        range.last.row = top + 3;
        range.last.col = 5;
        if (kind == kind_t::tables && !t->add_tabledef("List" + std::to_string(i), range, nullptr)) fail("a table was refused");
        if (kind == kind_t::pictures && t->add_mem_image_with_one_cell(reinterpret_cast<const char*>(png_pixel), sizeof png_pixel, i, 7, 20, 20,
                                           1.0, 0, 0, nullptr) <= 0)
            fail("a picture was refused");
    }
    return doc;
}

counts_t count(const kiv::worktable_t& t) {
    counts_t c;
    c.comments = t.get_comments().size();
    c.tables = t.get_tabledef_manager().size();
    for (const auto& [id, p] : t.get_image_manager())
        if (p.table_id() == t.get_table_id()) ++c.pictures;
    return c;
}

struct figures_t {
    double save_ms;
    double load_ms;
};

figures_t measure(kind_t kind, int n, int runs, const std::string& path) {
    std::unique_ptr<kiv::xml_document_t> doc = build_document(kind, n);
    std::vector<double> saves, loads;
    for (int i = 0; i < runs; ++i)
        saves.push_back(kiv::bench::seconds_of([&] { doc->save(path.c_str(), kiv::file_format_enum::xlsx); }) * 1000);
    doc.reset();
    for (int i = 0; i < runs; ++i) {
        kiv::xml_document_t loaded;
        loaded.set_current_file_format(kiv::file_format_enum::grid);
        loads.push_back(kiv::bench::seconds_of([&] { loaded.load(path.c_str(), false); }) * 1000);
        const kiv::worktable_t* table = loaded.get_workbook()->get_any_worktable();
        // Figures of a package that lost its features would mean nothing.
        const unsigned long want = static_cast<unsigned long>(n);
        if (!table) fail("the saved sheet does not load back");
        const counts_t c = count(*table);
        const unsigned long got = kind == kind_t::comments ? c.comments
                                  : kind == kind_t::tables ? c.tables
                                                           : c.pictures;
        if (got != want) fail("the saved features do not load back");
    }
    return {kiv::bench::median(saves), kiv::bench::median(loads)};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int n = argc > 2 ? std::max(4, std::atoi(argv[2])) : 4000;
    const std::string path = std::filesystem::temp_directory_path().string() + "/kiv_bench_features_" +
                             std::to_string(::getpid()) + ".xlsx";
    const std::pair<kind_t, const char*> kinds[] = {
        {kind_t::comments, "comments"}, {kind_t::tables, "tables"}, {kind_t::pictures, "pictures"}};
    for (const auto& [kind, name] : kinds) {
        const figures_t small = measure(kind, n / 4, runs, path);
        const figures_t large = measure(kind, n, runs, path);
        std::printf("xlsx_save_%s_%d_ms: %.1f\n", name, n / 4, small.save_ms);
        std::printf("xlsx_load_%s_%d_ms: %.1f\n", name, n / 4, small.load_ms);
        std::printf("xlsx_save_%s_%d_ms: %.1f\n", name, n, large.save_ms);
        std::printf("xlsx_load_%s_%d_ms: %.1f\n", name, n, large.load_ms);
        std::printf("xlsx_save_%s_growth_x4: %.1f\n", name, large.save_ms / small.save_ms);
        std::printf("xlsx_load_%s_growth_x4: %.1f\n", name, large.load_ms / small.load_ms);
    }
    std::filesystem::remove(path);
    return 0;
}
