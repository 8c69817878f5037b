// Edits whose cost must stay linear in the size of the sheet:
//
// - readers: n formulas SUM($A$1:$A$n)+k in column B, and n numbers set
//   into A1..An, through the C functions. Each number is read by every
//   formula; an edit marks dirty what the edits before it left clean, so
//   the numbers cost what they newly mark, not n each. Both orders: the
//   formulas first, then the numbers (readers_formulas_first_seconds_<n>)
//   and the numbers first (readers_values_first_seconds_<n>), for 4,000 and
//   16,000 formulas.
// - records: a sheet read from a package with n conditional formats and n
//   validations, one of each per row, whose middle half of the rows is
//   deleted in one call (records_delete_seconds_<n>, for 16,000 and 64,000
//   rows). Every record is moved or removed.
//
// Figures in processor seconds (bench/cpu_clock.h), medians over the pairs;
// <name>_growth_4x is the median of the per-pair ratios of 4n to n (4 when
// linear, 16 when quadratic). Arguments: pairs (3), then the smaller count
// of formulas (4,000) and of records (16,000).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench/cpu_clock.h"
#include "bench/one_sheet_package.h"
#include "bench/ratio.h"
#include "interface/kiv.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::printf("edit_growth: %s failed (%s); no figures\n", what, run_msg());
    std::exit(1);
}

// Processor seconds of setting n formulas reading A1:An and n numbers into
// A1..An, in the order asked for.
double readers(int n, bool formulas_first) {
    kiv_document* doc = create_document();
    kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), "Data");
    if (!ws) fail("wb_add_worksheet");
    const std::string range = "SUM($A$1:$A$" + std::to_string(n) + ")+";
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) texts.push_back(range + std::to_string(k));
    const auto formulas = [&] {
        for (int k = 1; k <= n; ++k)
            if (!ws_set_formula(ws, k, 2, texts[static_cast<std::size_t>(k - 1)].c_str())) fail("ws_set_formula");
    };
    const auto values = [&] {
        for (int k = 1; k <= n; ++k)
            if (!ws_set_num(ws, k, 1, k)) fail("ws_set_num");
    };
    const double seconds = kiv::bench::cpu_seconds_of([&] {
        if (formulas_first) {
            formulas();
            values();
        } else {
            values();
            formulas();
        }
    });
    doc_release(doc);
    return seconds;
}

// Writes a package of one sheet of n rows, each with a number in A, a
// conditional format on B and a validation on C, both reading A of the row.
void write_records_package(const std::string& path, int n) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    const std::string rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string sheet = decl +
                        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                        "xmlns:r=\"" + rel_ns + "\"><dimension ref=\"A1:C" + std::to_string(n) + "\"/><sheetData>";
    for (int r = 1; r <= n; ++r) {
        const std::string row = std::to_string(r);
        sheet += "<row r=\"" + row + "\"><c r=\"A" + row + "\"><v>" + row + "</v></c></row>";
    }
    sheet += "</sheetData>";
    for (int r = 1; r <= n; ++r) {
        const std::string row = std::to_string(r);
        sheet += "<conditionalFormatting sqref=\"B" + row + "\"><cfRule type=\"expression\" priority=\"" + row +
                 "\"><formula>B" + row + "&gt;A" + row + "</formula></cfRule></conditionalFormatting>";
    }
    sheet += "<dataValidations count=\"" + std::to_string(n) + "\">";
    for (int r = 1; r <= n; ++r) {
        const std::string row = std::to_string(r);
        sheet += "<dataValidation type=\"whole\" allowBlank=\"1\" showErrorMessage=\"1\" sqref=\"C" + row +
                 "\"><formula1>0</formula1><formula2>A" + row + "</formula2></dataValidation>";
    }
    sheet += "</dataValidations></worksheet>";
    bench_package::write_zip(path, bench_package::one_sheet_entries("Records", sheet));
}

// Processor seconds of deleting the middle half of the rows of the package's
// sheet (its load not counted).
double delete_records(const std::string& path, int n) {
    kiv_document* doc = load_document(path.c_str());
    if (!doc) fail("load_document");
    kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
    if (!ws || ws_get_num(ws, n, 1) != n) fail("the last row");
    const double seconds = kiv::bench::cpu_seconds_of([&] {
        if (!ws_delete_row(ws, n / 4 + 1, n / 4 + n / 2)) fail("ws_delete_row");
    });
    // The rows below the gap moved up.
    if (ws_get_num(ws, n / 4 + 1, 1) != n / 4 + n / 2 + 1) fail("the moved rows");
    doc_release(doc);
    return seconds;
}

void print(const char* name, int n, const kiv::bench::paired_result& r) {
    std::printf("%s_seconds_%d: %.3f\n", name, n, r.b_seconds);
    std::printf("%s_seconds_%d: %.3f\n", name, 4 * n, r.a_seconds);
    std::printf("%s_growth_4x: %.1f\n", name, r.ratio);
}

}  // namespace

int main(int argc, char** argv) {
    kiv::bench::keep_heap();
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int formulas = argc > 2 ? std::max(8, std::atoi(argv[2])) : 4000;
    const int records = argc > 3 ? std::max(8, std::atoi(argv[3])) : 16000;

    // One unmeasured run of each larger side first (see array_formula_growth).
    readers(4 * formulas, true);
    const auto first = kiv::bench::paired_ratio(
        pairs, [&] { return readers(4 * formulas, true); }, [&] { return readers(formulas, true); });
    print("readers_formulas_first", formulas, first);
    const auto values_first = kiv::bench::paired_ratio(
        pairs, [&] { return readers(4 * formulas, false); }, [&] { return readers(formulas, false); });
    print("readers_values_first", formulas, values_first);

    const std::string base = std::filesystem::temp_directory_path().string() + "/kiv_bench_records_" +
                             std::to_string(::getpid());
    const std::string small = base + "_s.xlsx", large = base + "_l.xlsx";
    write_records_package(small, records);
    write_records_package(large, 4 * records);
    delete_records(large, 4 * records);
    const auto deleted = kiv::bench::paired_ratio(
        pairs, [&] { return delete_records(large, 4 * records); }, [&] { return delete_records(small, records); });
    std::filesystem::remove(small);
    std::filesystem::remove(large);
    print("records_delete", records, deleted);
    return 0;
}
