// What formula work and plain cell work cost, through the C functions
// only, so that the same source builds against another build of libkiv.so
// for a side-by-side comparison:
//
//   g++ -std=c++20 -O2 -I<tree> bench/formula_cost_shared.cpp -L<tree>/build-rel -lkiv
//
// Rows (each is the calls named, nothing before or after them):
//   set_formula   200,000 ws_set_formula: A{r}*2+C{r} and SUM(A{r}:A{r+5}) on 100,000 rows
//   load          doc_load of a file of those 200,000 formulas
//   insert_row    10 ws_insert_row at row 2 over 20,000 such formulas
//   chain_build   100,000 ws_set_formula of B{r-1}+1 in column B
//   chain_edit    on that chain: a new head value, a row inserted and deleted at 1
//   two_sheets    two sheets of 20,000 numbers and 20,000 formulas each, the
//                 second sheet's formulas reading the first's
//   set_num       200,000 ws_set_num over empty cells
//   set_text      200,000 ws_set_text over empty cells (20,000 texts)
//   load_cells    doc_load of a file of 1,000,000 numbers and texts
//   save_cells    doc_save of that workbook
//
// Usage: bench_formula_cost_shared [--dir DIR] [--make] [ROW...]: the rows
// named (all without one), their input files made in DIR (default
// $TMPDIR/kiv_formula_cost) when missing (--make: only those, to make them
// outside a profiler). Each row prints its processor seconds,
// formula_cost_<row>_seconds, and beside it the instructions its calls took
// in fb48084 (see fb48084_minstr), formula_cost_<row>_minstr.fb48084.
// Under callgrind (--collect-atstart=no) only the rows' calls are
// collected, so that one row per run gives its instruction count, the
// figure to set beside fb48084's:
//
//   valgrind --tool=callgrind --collect-atstart=no bench_formula_cost_shared insert_row
#include <sys/stat.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
// Without valgrind's headers the rows run alike, and callgrind collects none of them.
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "interface/kiv.h"

namespace {

double cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// fb48084's figures, in millions of instructions: each row's calls as
// callgrind (valgrind 3.19, --collect-atstart=no, one row per run) counted
// them, this program built by g++ 12 with -O2 against fb48084's libkiv.so
// built for release (CMAKE_BUILD_TYPE=Release, KIV_UNITY_BUILD off, -g1 for
// callgrind's line tables, which leave the code as it is), on x86-64
// Debian 12. The input files are those fe92dfa writes, alike to fb48084's.
struct reference_t {
    const char* row;
    double minstr;
};
constexpr reference_t fb48084_minstr[] = {
    {"set_formula", 3755.8}, {"load", 4607.0},     {"insert_row", 1466.4}, {"chain_build", 1282.9},
    {"chain_edit", 1308.8},  {"two_sheets", 796.0}, {"set_num", 158.3},     {"set_text", 227.6},
    {"load_cells", 1910.5},  {"save_cells", 931.0},
};

// Runs `body` with the profiler collecting, and prints its processor time
// and fb48084's instructions.
void measured(const char* row, const std::function<void()>& body) {
    const double start = cpu_seconds();
    CALLGRIND_TOGGLE_COLLECT;
    body();
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("formula_cost_%s_seconds: %.4f\n", row, cpu_seconds() - start);
    for (const reference_t& reference : fb48084_minstr) {
        if (std::strcmp(reference.row, row) == 0)
            std::printf("formula_cost_%s_minstr.fb48084: %.1f\n", row, reference.minstr);
    }
    std::fflush(stdout);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, run_msg());
    std::exit(1);
}

kiv_worksheet* new_sheet(kiv_document* doc, const char* name) {
    kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), name);
    if (!ws) fail("wb_add_worksheet");
    return ws;
}

std::string cell_a(int r) { return "A" + std::to_string(r); }

// The two formulas of row r: B{r} and D{r}.
void set_formula_row(kiv_worksheet* ws, int r, std::string& text) {
    text = cell_a(r) + "*2+C" + std::to_string(r);
    if (!ws_set_formula(ws, r, 2, text.c_str())) fail("ws_set_formula");
    text = "SUM(" + cell_a(r) + ":A" + std::to_string(r + 5) + ")";
    if (!ws_set_formula(ws, r, 4, text.c_str())) fail("ws_set_formula");
}

constexpr int kFormulaRows = 100000;
constexpr int kCellRows = 100000;
constexpr int kCellCols = 10;

bool exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

void make_inputs(const std::string& dir) {
    if (!exists(dir + "/formulas.xlsx")) {
        kiv_document* doc = doc_create();
        kiv_worksheet* ws = new_sheet(doc, "F");
        std::string text;
        for (int r = 1; r <= kFormulaRows; ++r) {
            ws_set_num(ws, r, 1, r);
            ws_set_num(ws, r, 3, r * 0.5);
            set_formula_row(ws, r, text);
        }
        if (!doc_save(doc, (dir + "/formulas.xlsx").c_str())) fail("doc_save");
        doc_release(doc);
    }
    if (!exists(dir + "/cells.xlsx")) {
        kiv_document* doc = doc_create();
        kiv_worksheet* ws = new_sheet(doc, "C");
        std::string text;
        for (int r = 1; r <= kCellRows; ++r) {
            for (int c = 1; c <= kCellCols; ++c) {
                if (c % 2) {
                    ws_set_num(ws, r, c, r * 1.5 + c);
                } else {
                    text = "t" + std::to_string((r * 7 + c) % 5000);
                    ws_set_text(ws, r, c, text.c_str());
                }
            }
        }
        if (!doc_save(doc, (dir + "/cells.xlsx").c_str())) fail("doc_save");
        doc_release(doc);
    }
}

void run(const std::string& row, const std::string& dir) {
    std::string text;
    if (row == "set_formula") {
        kiv_document* doc = doc_create();
        kiv_worksheet* ws = new_sheet(doc, "F");
        std::vector<std::string> texts;
        texts.reserve(2 * kFormulaRows);
        for (int r = 1; r <= kFormulaRows; ++r) {
            texts.push_back(cell_a(r) + "*2+C" + std::to_string(r));
            texts.push_back("SUM(" + cell_a(r) + ":A" + std::to_string(r + 5) + ")");
        }
        measured("set_formula", [&] {
            for (int r = 1; r <= kFormulaRows; ++r) {
                ws_set_formula(ws, r, 2, texts[2 * (r - 1)].c_str());
                ws_set_formula(ws, r, 4, texts[2 * (r - 1) + 1].c_str());
            }
        });
        doc_release(doc);
    } else if (row == "load") {
        kiv_document* doc = nullptr;
        measured("load", [&] { doc = doc_load((dir + "/formulas.xlsx").c_str()); });
        if (!doc) fail("doc_load");
        doc_release(doc);
    } else if (row == "insert_row") {
        kiv_document* doc = doc_create();
        kiv_worksheet* ws = new_sheet(doc, "F");
        for (int r = 1; r <= 10000; ++r) {
            ws_set_num(ws, r, 1, r);
            set_formula_row(ws, r, text);
        }
        measured("insert_row", [&] {
            for (int i = 0; i < 10; ++i) ws_insert_row(ws, 2, 1);
        });
        doc_release(doc);
    } else if (row == "chain_build" || row == "chain_edit") {
        kiv_document* doc = doc_create();
        kiv_worksheet* ws = new_sheet(doc, "Chain");
        ws_set_num(ws, 1, 2, 1);
        std::vector<std::string> texts;
        texts.reserve(kFormulaRows);
        for (int r = 2; r <= kFormulaRows + 1; ++r) texts.push_back("B" + std::to_string(r - 1) + "+1");
        const auto build = [&] {
            for (int r = 2; r <= kFormulaRows + 1; ++r) ws_set_formula(ws, r, 2, texts[r - 2].c_str());
        };
        if (row == "chain_build") {
            measured("chain_build", build);
        } else {
            build();
            measured("chain_edit", [&] {
                ws_set_num(ws, 1, 2, 2);
                ws_insert_row(ws, 1, 1);
                ws_delete_row(ws, 1, 1);
            });
        }
        doc_release(doc);
    } else if (row == "two_sheets") {
        kiv_document* doc = doc_create();
        std::vector<std::string> first;
        std::vector<std::string> second;
        for (int r = 1; r <= 20000; ++r) {
            first.push_back(cell_a(r) + "*2");
            second.push_back("S1!B" + std::to_string(r) + "+" + cell_a(r));
        }
        kiv_worksheet* s1 = new_sheet(doc, "S1");
        kiv_worksheet* s2 = new_sheet(doc, "S2");
        measured("two_sheets", [&] {
            for (int r = 1; r <= 20000; ++r) {
                ws_set_num(s1, r, 1, r);
                ws_set_formula(s1, r, 2, first[r - 1].c_str());
            }
            for (int r = 1; r <= 20000; ++r) {
                ws_set_num(s2, r, 1, r);
                ws_set_formula(s2, r, 2, second[r - 1].c_str());
            }
        });
        doc_release(doc);
    } else if (row == "set_num" || row == "set_text") {
        kiv_document* doc = doc_create();
        kiv_worksheet* ws = new_sheet(doc, "V");
        std::vector<std::string> texts;
        for (int i = 0; i < 20000; ++i) texts.push_back("text " + std::to_string(i));
        if (row == "set_num") {
            measured("set_num", [&] {
                for (int r = 1; r <= 20000; ++r)
                    for (int c = 1; c <= 10; ++c) ws_set_num(ws, r, c, r + c * 0.25);
            });
        } else {
            measured("set_text", [&] {
                for (int r = 1; r <= 20000; ++r)
                    for (int c = 1; c <= 10; ++c) ws_set_text(ws, r, c, texts[(r * 10 + c) % 20000].c_str());
            });
        }
        doc_release(doc);
    } else if (row == "load_cells" || row == "save_cells") {
        kiv_document* doc = nullptr;
        if (row == "load_cells") {
            measured("load_cells", [&] { doc = doc_load((dir + "/cells.xlsx").c_str()); });
        } else {
            doc = doc_load((dir + "/cells.xlsx").c_str());
        }
        if (!doc) fail("doc_load");
        if (row == "save_cells") {
            const std::string out = dir + "/cells_saved.xlsx";
            int ok = 0;
            measured("save_cells", [&] { ok = doc_save(doc, out.c_str()); });
            if (!ok) fail("doc_save");
        }
        doc_release(doc);
    } else {
        std::fprintf(stderr, "unknown row %s\n", row.c_str());
        std::exit(2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    static const char* const rows[] = {"set_formula", "load",     "insert_row", "chain_build", "chain_edit",
                                       "two_sheets",  "set_num",  "set_text",   "load_cells",  "save_cells"};
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kiv_formula_cost";
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            dir = argv[++i];
        } else if (std::strcmp(argv[i], "--make") == 0) {
            wanted.emplace_back();  // the inputs only
        } else {
            wanted.emplace_back(argv[i]);
        }
    }
    ::mkdir(dir.c_str(), 0755);
    make_inputs(dir);
    if (wanted.empty()) wanted.assign(std::begin(rows), std::end(rows));
    for (const std::string& row : wanted)
        if (!row.empty()) run(row, dir);
    return 0;
}
