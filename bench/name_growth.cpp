// Sheets, defined names and tables added to a workbook of formulas through
// the C functions: each must cost what the formulas naming it cost, so that
// a workbook four times as large, with four times as many of them, costs
// about four times as much (a walk of every formula for each would make it
// sixteen). Three workbooks, each at n and 4n, alternately:
// - sheets: n sheets of 200 formulas each (A1 times two, and one formula
//   naming the next sheet, which comes after it), added one by one with
//   wb_add_worksheet (sheets_add_seconds_<n>);
// - names: n defined names, each read by 20 of 100 formulas per name set
//   before it (the others plain), defined with wb_set_defined_name
//   (names_define_seconds_<n>);
// - tables: n tables, each read by 2 of 20 formulas per table set before
//   it, one naming a column and one the table alone, added with
//   ws_add_tabledef (tables_add_seconds_<n>).
// And a rename: n sheets of 200 formulas, each sheet's first formula
// reading the sheet before it, renamed one by one with wb_rename_sheet
// (sheets_rename_seconds_<n>).
// And two that go: the n sheets of the first workbook deleted one by one,
// the last first, each named by a formula of the sheet before it
// (sheets_delete_seconds_<n>); the n tables of the third deleted one by one
// (tables_delete_seconds_<n>). Only the adding and deleting calls are
// measured. Figures in processor seconds
// (bench/cpu_clock.h), medians over the pairs; *_growth_4x is the median of
// the per-pair ratios of 4n to n (4 when linear, 16 when quadratic).
// Arguments: pairs (3), then n of sheets (100), of names (100) and of tables
// (250), then a text: only the rows whose names hold it run (all).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/cpu_clock.h"
#include "bench/ratio.h"
#include "interface/kiv.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::printf("name_growth: %s failed (%s); no figures\n", what, run_msg());
    std::exit(1);
}

void set_formula(kiv_worksheet* ws, int row, int col, const std::string& text) {
    if (!ws_set_formula(ws, row, col, text.c_str())) fail("ws_set_formula");
}

double add_sheets(int n) {
    kiv_document* doc = create_document();
    kiv_workbook* wb = doc_get_workbook(doc);
    double seconds = 0;
    for (int s = 1; s <= n; ++s) {
        const std::string name = "Data" + std::to_string(s);
        kiv_worksheet* ws = nullptr;
        seconds += kiv::bench::cpu_seconds_of([&] { ws = wb_add_worksheet(wb, name.c_str()); });
        if (!ws) fail("wb_add_worksheet");
        ws_set_num(ws, 1, 1, s);
        for (int r = 2; r <= 200; ++r) set_formula(ws, r, 2, "A1*2");
        set_formula(ws, 1, 2, "IFERROR(Data" + std::to_string(s + 1) + "!A1,0)+A1");
    }
    doc_release(doc);
    return seconds;
}

// Sheets Data1 to Data<n>, each with its number in A1, 199 formulas
// reading it and B1 = reads(s), which names other sheets.
template <typename Reads>
void add_data_sheets(kiv_workbook* wb, int n, Reads reads) {
    for (int s = 1; s <= n; ++s) {
        const std::string name = "Data" + std::to_string(s);
        kiv_worksheet* ws = wb_add_worksheet(wb, name.c_str());
        if (!ws) fail("wb_add_worksheet");
        ws_set_num(ws, 1, 1, s);
        for (int r = 2; r <= 200; ++r) set_formula(ws, r, 2, "A1*2");
        set_formula(ws, 1, 2, reads(s));
    }
}

double delete_sheets(int n) {
    kiv_document* doc = create_document();
    kiv_workbook* wb = doc_get_workbook(doc);
    add_data_sheets(wb, n, [](int s) { return "IFERROR(Data" + std::to_string(s + 1) + "!A1,0)+A1"; });
    const double seconds = kiv::bench::cpu_seconds_of([&] {
        for (int s = n - 1; s >= 1; --s) wb_delete_sheet(wb, s);
    });
    if (wb_sheet_count(wb) != 1) fail("wb_delete_sheet");
    doc_release(doc);
    return seconds;
}

double rename_sheets(int n) {
    kiv_document* doc = create_document();
    kiv_workbook* wb = doc_get_workbook(doc);
    add_data_sheets(wb, n, [](int s) { return s == 1 ? std::string("A1") : "Data" + std::to_string(s - 1) + "!A1+A1"; });
    const double seconds = kiv::bench::cpu_seconds_of([&] {
        for (int s = 1; s <= n; ++s) {
            const std::string name = "Renamed" + std::to_string(s);
            wb_rename_sheet(wb, s - 1, name.c_str());
        }
    });
    const char* read = wb_sheet_count(wb) == n ? wb_sheet_name(wb, n - 1) : nullptr;
    if (!read || std::string(read) != "Renamed" + std::to_string(n)) fail("wb_rename_sheet");
    doc_release(doc);
    return seconds;
}

double define_names(int n) {
    kiv_document* doc = create_document();
    kiv_workbook* wb = doc_get_workbook(doc);
    kiv_worksheet* ws = wb_add_worksheet(wb, "Calc");
    if (!ws) fail("wb_add_worksheet");
    for (int k = 1; k <= n; ++k)
        for (int i = 0; i < 100; ++i)
            set_formula(ws, (k - 1) * 100 + i + 1, 2, i % 5 == 0 ? "Rate" + std::to_string(k) + "*A1" : "A1+1");
    const double seconds = kiv::bench::cpu_seconds_of([&] {
        for (int k = 1; k <= n; ++k) {
            const std::string name = "Rate" + std::to_string(k);
            if (!wb_set_defined_name(wb, name.c_str(), "Calc!$A$1", nullptr)) fail("wb_set_defined_name");
        }
    });
    doc_release(doc);
    return seconds;
}

double table_seconds(int n, bool deleting) {
    kiv_document* doc = create_document();
    kiv_workbook* wb = doc_get_workbook(doc);
    kiv_worksheet* data = wb_add_worksheet(wb, "Data");
    kiv_worksheet* calc = wb_add_worksheet(wb, "Calc");
    if (!data || !calc) fail("wb_add_worksheet");
    // Tables side by side in bands of 64, a header row and two data rows.
    const auto place = [](int k, int& row, int& col) {
        row = ((k - 1) / 64) * 4 + 1;
        col = ((k - 1) % 64) * 4 + 1;
    };
    for (int k = 1; k <= n; ++k) {
        int row = 0, col = 0;
        place(k, row, col);
        ws_set_text(data, row, col, "Amt");
        ws_set_text(data, row, col + 1, "Qty");
        for (int r = 1; r <= 2; ++r)
            for (int c = 0; c < 2; ++c) ws_set_num(data, row + r, col + c, k + r + c);
        const std::string table = "Sales" + std::to_string(k);
        for (int i = 0; i < 20; ++i) {
            const std::string text = i == 0 ? "SUM(" + table + "[Amt])" : i == 1 ? "SUM(" + table + ")" : "A1*3";
            set_formula(calc, (k - 1) * 20 + i + 1, 2, text);
        }
    }
    const auto add = [&] {
        for (int k = 1; k <= n; ++k) {
            int row = 0, col = 0;
            place(k, row, col);
            const std::string name = "Sales" + std::to_string(k);
            if (!ws_add_tabledef(data, name.c_str(), row, col, row + 2, col + 1)) fail("ws_add_tabledef");
        }
    };
    double seconds = 0;
    if (deleting) {
        add();
        seconds = kiv::bench::cpu_seconds_of([&] {
            for (int k = 1; k <= n; ++k) {
                const std::string name = "Sales" + std::to_string(k);
                if (!ws_delete_tabledef(data, name.c_str())) fail("ws_delete_tabledef");
            }
        });
    } else {
        seconds = kiv::bench::cpu_seconds_of(add);
    }
    doc_release(doc);
    return seconds;
}

double add_tables(int n) { return table_seconds(n, false); }
double delete_tables(int n) { return table_seconds(n, true); }

template <typename F>
void measure(const char* name, int pairs, int n, F&& run) {
    run(4 * n);  // the heap grows to its size once, outside the figures
    const auto r = kiv::bench::paired_ratio(pairs, [&] { return run(4 * n); }, [&] { return run(n); });
    std::printf("%s_seconds_%d: %.4f\n", name, n, r.b_seconds);
    std::printf("%s_seconds_%d: %.4f\n", name, 4 * n, r.a_seconds);
    std::printf("%s_growth_4x: %.2f\n", name, r.ratio);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 3;
    const int sheets = argc > 2 ? std::atoi(argv[2]) : 100;
    const int names = argc > 3 ? std::atoi(argv[3]) : 100;
    const int tables = argc > 4 ? std::atoi(argv[4]) : 250;
    const std::string only = argc > 5 ? argv[5] : "";
    if (pairs < 1 || sheets < 1 || names < 1 || tables < 1) {
        std::fprintf(stderr, "usage: %s [pairs] [sheets] [names] [tables] [rows]\n", argv[0]);
        return 2;
    }
    const auto row = [&](const char* name, int n, double (*run)(int)) {
        if (std::string(name).find(only) != std::string::npos) measure(name, pairs, n, run);
    };
    row("sheets_add", sheets, add_sheets);
    row("names_define", names, define_names);
    row("tables_add", tables, add_tables);
    row("sheets_rename", sheets, rename_sheets);
    row("sheets_delete", sheets, delete_sheets);
    row("tables_delete", tables, delete_tables);
    return 0;
}
