// Per-call cost of ws_set_formula for the forms a user types: a plain
// formula, functions newer than the file format's first edition (stored
// with their prefix), LET with its parameters, "@" inside a formula, the
// this-row mark of a table reference typed inside the table, and a long
// formula of about 2,000 characters. Each form is set into 20,000 cells of
// a fresh sheet through the C functions; the figure is the median over 5
// runs of the processor nanoseconds per call (bench/cpu_clock.h):
// set_formula_<form>_ns.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/cpu_clock.h"
#include "interface/kiv.h"

namespace {

constexpr int kCalls = 20000;
constexpr int kRuns = 5;

[[noreturn]] void fail(const char* what) {
    std::printf("formula_forms: %s failed (%s); no figures\n", what, run_msg());
    std::exit(1);
}

// A formula of the form for row r.
using form_t = std::string (*)(int r);

std::string long_text(int r) {
    std::string text = "A" + std::to_string(r);
    for (int k = 1; k < 250; ++k) text += "+B" + std::to_string(k);
    return text;
}

struct form_entry_t {
    const char* name;
    form_t make;
};

const form_entry_t forms[] = {
    {"plain", [](int r) { return "SUM(A" + std::to_string(r) + ":A" + std::to_string(r + 9) + ")*2"; }},
    {"newer_functions",
     [](int r) { return "CONCAT(\"a\",A" + std::to_string(r) + ")&TEXTJOIN(\",\",TRUE,A1:A3)"; }},
    {"let", [](int r) { return "LET(x,A" + std::to_string(r) + ",y,x*2,x+y)"; }},
    {"at_inside", [](int r) { return "SUM(@A" + std::to_string(r) + ":A" + std::to_string(r + 2) + ")"; }},
    {"this_row", [](int) { return std::string("[@Amt]*2+T[@Qty]"); }},
    {"long_2000", long_text},
};

// Processor seconds of setting the form into kCalls cells of a new sheet,
// which has the table T over C1:F(kCalls + 1) with the columns Qty, Amt,
// Column3 and Column4; the formulas go into its last column, F.
double run(const form_entry_t& form) {
    kiv_document* doc = create_document();
    kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), "Data");
    if (!ws) fail("wb_add_worksheet");
    kiv_tabledef* td = ws_add_tabledef(ws, "T", 1, 3, kCalls + 1, 6);
    if (!td || !td_set_col_name(td, 0, "Qty") || !td_set_col_name(td, 1, "Amt")) fail("ws_add_tabledef");
    std::vector<std::string> texts;
    texts.reserve(kCalls);
    for (int r = 2; r <= kCalls + 1; ++r) texts.push_back(form.make(r));
    const double seconds = kiv::bench::cpu_seconds_of([&] {
        for (int r = 2; r <= kCalls + 1; ++r)
            if (!ws_set_formula(ws, r, 6, texts[static_cast<std::size_t>(r - 2)].c_str())) fail("ws_set_formula");
    });
    doc_release(doc);
    return seconds;
}

}  // namespace

int main() {
    for (const form_entry_t& form : forms) {
        std::vector<double> ns;
        for (int k = 0; k < kRuns; ++k) ns.push_back(run(form) * 1e9 / kCalls);
        std::sort(ns.begin(), ns.end());
        std::printf("set_formula_%s_ns: %.0f\n", form.name, ns[kRuns / 2]);
    }
    return 0;
}
