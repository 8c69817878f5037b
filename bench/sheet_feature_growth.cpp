// Sheet features in their thousands: merged ranges, external hyperlinks,
// protected (editable) ranges and cell comments. Each is built on one sheet,
// saved and loaded back at n and 4n; merged ranges and comments are also
// moved by row insertions and deletions. Every path must take time linear
// in the number of features.
//
// - merges: n merged ranges of two cells in a grid, 50 per row band;
//   merges_{add,save,load,edit}_seconds_<n> (the edit: 10 rows inserted at
//   row 1 and 10 deleted there, across the sheet, moving every range) and
//   merges_column_edit_seconds_<n> (the same with columns).
// - links: n hyperlinks to web pages (each an external relationship), one
//   per row; links_{add,save,load}_seconds_<n>.
// - protected: n editable ranges of one cell, named "Range 1" on;
//   protected_{add,save,load}_seconds_<n>.
// - comments: n comments in one column, every other row;
//   comments_{add,save,load,edit}_seconds_<n> (the edit as for merges).
//
// Every run is a process of its own (`--run feature n`), so that one size
// does not find the memory another left behind, and the figures are the
// processor time of that process (all its threads), steadier than the
// clock on a busy machine. The sizes run alternately, pair after pair; each
// figure is the median over the pairs, and <feature>_<path>_growth_4x the
// median of the per-pair ratios of 4n to n (4 when linear, 16 when
// quadratic). merges_load_seconds_80000 (and merges_load_wall_seconds_80000,
// by the clock) time loads of a sheet of 80,000 merged ranges.
// Arguments: pairs (3), then a scale applied to every count (1: merges and
// links 5,000, protected ranges 1,000, comments 2,000).
#include <stdio.h>
#include <time.h>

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

// Processor seconds of this process (all its threads) that f() takes.
template <typename F>
double seconds_of(F&& f) {
    const auto now = [] {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    };
    const double start = now();
    f();
    return now() - start;
}

[[noreturn]] void fail(const std::string& what) {
    std::printf("sheet_feature_growth: %s; no figures\n", what.c_str());
    std::exit(1);
}

kiv::range_t cells(int r1, int c1, int r2, int c2) {
    return kiv::range_t{{0, r1, c1, true, false, false}, {0, r2, c2, true, false, false}};
}

std::string path_for(const char* feature, int n) {
    return std::filesystem::temp_directory_path().string() + "/kiv_bench_features_" + std::to_string(::getpid()) +
           "_" + feature + "_" + std::to_string(n) + ".xlsx";
}

struct sheet_t {
    std::unique_ptr<kiv::xml_document_t> doc;
    kiv::worktable_t* table = nullptr;
};

sheet_t new_sheet() {
    sheet_t s;
    s.doc = std::make_unique<kiv::xml_document_t>();
    s.doc->set_current_file_format(kiv::file_format_enum::grid);
    s.doc->create_blank_document();
    kiv::worksheet_t* sheet = s.doc->get_workbook()->add_worksheet("Features", std::numeric_limits<size_t>::max());
    if (!sheet) fail("no sheet");
    s.table = sheet->add_worktable(kiv::Rect<long long>{});
    if (!s.table) fail("no worktable");
    return s;
}

sheet_t load_sheet(const std::string& path) {
    sheet_t s;
    s.doc = std::make_unique<kiv::xml_document_t>();
    s.doc->set_current_file_format(kiv::file_format_enum::grid);
    s.doc->load(path.c_str(), false);
    s.table = s.doc->get_workbook()->get_any_worktable();
    if (!s.table) fail("a saved sheet does not load back");
    return s;
}

struct figures_t {
    double add = 0, save = 0, load = 0, edit = 0, column_edit = 0;
};

// Ten rows inserted at row 1 across the sheet, then ten deleted there.
double edit_rows(kiv::worktable_t& t) {
    return seconds_of([&] {
        for (int i = 0; i < 10; ++i)
            if (!t.insert_row(1, kiv::max_cols, 1, 1)) fail("a row insertion was refused");
        for (int i = 0; i < 10; ++i)
            if (!t.delete_row(1, kiv::max_cols, 1, 1)) fail("a row deletion was refused");
    });
}

// Ten columns inserted at column 1 down the sheet, then ten deleted there.
double edit_cols(kiv::worktable_t& t) {
    return seconds_of([&] {
        for (int i = 0; i < 10; ++i)
            if (!t.insert_col(1, kiv::max_rows, 1, 1)) fail("a column insertion was refused");
        for (int i = 0; i < 10; ++i)
            if (!t.delete_col(1, kiv::max_rows, 1, 1)) fail("a column deletion was refused");
    });
}

// Saves the built sheet and loads it back; `count` tells how many features
// a sheet holds, for the check that none was lost.
template <typename Count>
void save_and_load(sheet_t& built, const std::string& path, int n, Count count, figures_t& f) {
    f.save = seconds_of([&] { built.doc->save(path.c_str(), kiv::file_format_enum::xlsx); });
    built.doc.reset();
    sheet_t loaded;
    f.load = seconds_of([&] { loaded = load_sheet(path); });
    if (count(*loaded.table) != n) fail("features were lost on the way through the file");
}

kiv::range_t merge_area(int i) {
    const int row = i / 50 + 1, col = (i % 50) * 3 + 1;
    return cells(row, col, row, col + 1);
}

figures_t run_merges(int n, const std::string& path) {
    figures_t f;
    sheet_t s = new_sheet();
    auto& merges = s.table->get_merge_cell_manager();
    f.add = seconds_of([&] {
        for (int i = 0; i < n; ++i)
            if (!merges.merge(merge_area(i), false)) fail("a merge was refused");
    });
    f.edit = edit_rows(*s.table);
    f.column_edit = edit_cols(*s.table);
    kiv::range_t last;
    if (!merges.merged_range(static_cast<int>(merges.merge_count()) - 1, last) || merges.merge_count() != size_t(n))
        fail("merged ranges were lost in the edits");
    save_and_load(s, path, n, [](const kiv::worktable_t& t) { return int(t.get_merge_cell_manager().merge_count()); },
                  f);
    return f;
}

figures_t run_links(int n, const std::string& path) {
    figures_t f;
    sheet_t s = new_sheet();
    auto& links = s.table->get_hyperlink_manager();
    f.add = seconds_of([&] {
        for (int i = 0; i < n; ++i) {
            const std::string target = "https://example.com/page/" + std::to_string(i);
            if (!links.add(cells(i + 1, 1, i + 1, 1), target)) fail("a hyperlink was refused");
        }
    });
    if (!links.is_external(0)) fail("a web address made no external hyperlink");
    save_and_load(s, path, n, [](const kiv::worktable_t& t) { return int(t.get_hyperlink_manager().size()); }, f);
    return f;
}

figures_t run_protected(int n, const std::string& path) {
    figures_t f;
    sheet_t s = new_sheet();
    f.add = seconds_of([&] {
        for (int i = 0; i < n; ++i) {
            const int row = i / 100 + 1, col = i % 100 + 1;
            if (!s.table->set_editable_range(cells(row, col, row, col))) fail("an editable range was refused");
        }
    });
    save_and_load(s, path, n, [](const kiv::worktable_t& t) { return t.editable_range_count(); }, f);
    return f;
}

figures_t run_comments(int n, const std::string& path) {
    figures_t f;
    sheet_t s = new_sheet();
    auto& comments = s.table->get_comments();
    f.add = seconds_of([&] {
        for (int i = 0; i < n; ++i) comments.add(2 * i + 1, 2, "Note " + std::to_string(i), "Ann");
    });
    f.edit = edit_rows(*s.table);
    if (comments.size() != size_t(n) || comments.get_text(2 * n - 1, 2) != "Note " + std::to_string(n - 1))
        fail("comments were lost or misplaced in the edits");
    save_and_load(s, path, n, [](const kiv::worktable_t& t) { return int(t.get_comments().size()); }, f);
    return f;
}

struct feature_t {
    const char* name;
    int small;
    bool edits, column_edits;
    figures_t (*run)(int, const std::string&);
};

const feature_t features[] = {
    {"merges", 5000, true, true, run_merges},
    {"links", 5000, false, false, run_links},
    {"protected", 1000, false, false, run_protected},
    {"comments", 2000, true, false, run_comments},
};

// One run in a process of its own: `self --run feature n` prints its five
// figures.
figures_t run_in_child(const char* self, const feature_t& feature, int n) {
    const std::string command = std::string(self) + " --run " + feature.name + " " + std::to_string(n);
    FILE* child = ::popen(command.c_str(), "r");
    if (!child) fail("no child process");
    figures_t f;
    const int got = std::fscanf(child, "%lf %lf %lf %lf %lf", &f.add, &f.save, &f.load, &f.edit, &f.column_edit);
    if (::pclose(child) != 0 || got != 5) fail(std::string("the child process of ") + feature.name + " failed");
    return f;
}

// The 80,000 merged ranges: made once, then loaded in processes of their own.
int make_merges(const char* path, int n) {
    sheet_t s = new_sheet();
    auto& merges = s.table->get_merge_cell_manager();
    for (int i = 0; i < n; ++i)
        if (!merges.merge(merge_area(i), false)) fail("a merge was refused");
    s.doc->save(path, kiv::file_format_enum::xlsx);
    return 0;
}

int load_merges(const char* path, int n) {
    sheet_t loaded;
    double cpu = 0;
    const double wall = kiv::bench::seconds_of([&] { cpu = seconds_of([&] { loaded = load_sheet(path); }); });
    if (int(loaded.table->get_merge_cell_manager().merge_count()) != n) fail("merged ranges were lost");
    std::printf("%.6f %.6f\n", cpu, wall);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--run") {
        for (const feature_t& feature : features) {
            if (feature.name != std::string(argv[2])) continue;
            const int n = std::atoi(argv[3]);
            const figures_t f = feature.run(n, path_for(feature.name, n));
            std::filesystem::remove(path_for(feature.name, n));
            std::printf("%.6f %.6f %.6f %.6f %.6f\n", f.add, f.save, f.load, f.edit, f.column_edit);
            return 0;
        }
        fail("no such feature");
    }
    if (argc == 4 && std::string(argv[1]) == "--make-merges") return make_merges(argv[2], std::atoi(argv[3]));
    if (argc == 4 && std::string(argv[1]) == "--load-merges") return load_merges(argv[2], std::atoi(argv[3]));
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const double scale = argc > 2 ? std::max(0.01, std::atof(argv[2])) : 1.0;
    const auto scaled = [&](int n) { return std::max(10, static_cast<int>(n * scale)); };
    using kiv::bench::median;
    for (const feature_t& feature : features) {
        const int n = scaled(feature.small), m = 4 * n;
        std::vector<figures_t> small, large;
        // Pair after pair, the larger first in even pairs.
        for (int i = 0; i < pairs; ++i) {
            if (i % 2 == 0) large.push_back(run_in_child(argv[0], feature, m));
            small.push_back(run_in_child(argv[0], feature, n));
            if (i % 2 != 0) large.push_back(run_in_child(argv[0], feature, m));
        }
        const auto report = [&](const char* path, double figures_t::*field) {
            std::vector<double> a, b, ratios;
            for (int i = 0; i < pairs; ++i) {
                a.push_back(small[i].*field);
                b.push_back(large[i].*field);
                ratios.push_back(large[i].*field / std::max(small[i].*field, 1e-9));
            }
            std::printf("%s_%s_seconds_%d: %.4f\n", feature.name, path, n, median(a));
            std::printf("%s_%s_seconds_%d: %.4f\n", feature.name, path, m, median(b));
            std::printf("%s_%s_growth_4x: %.1f\n", feature.name, path, median(ratios));
        };
        report("add", &figures_t::add);
        report("save", &figures_t::save);
        report("load", &figures_t::load);
        if (feature.edits) report("edit", &figures_t::edit);
        if (feature.column_edits) report("column_edit", &figures_t::column_edit);
        std::fflush(stdout);
    }
    const int big = scaled(80000);
    const std::string big_path = path_for("merges", big);
    const std::string self = argv[0];
    if (std::system((self + " --make-merges " + big_path + " " + std::to_string(big)).c_str()) != 0)
        fail("the file of merged ranges was not made");
    std::vector<double> cpu, wall;
    for (int i = 0; i < pairs; ++i) {
        FILE* child = ::popen((self + " --load-merges " + big_path + " " + std::to_string(big)).c_str(), "r");
        if (!child) fail("no child process");
        double c = 0, w = 0;
        const int got = std::fscanf(child, "%lf %lf", &c, &w);
        if (::pclose(child) != 0 || got != 2) fail("the merged ranges did not load");
        cpu.push_back(c);
        wall.push_back(w);
    }
    std::filesystem::remove(big_path);
    std::printf("merges_load_seconds_%d: %.4f\n", big, median(cpu));
    std::printf("merges_load_wall_seconds_%d: %.4f\n", big, median(wall));
    return 0;
}
