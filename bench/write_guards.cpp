// What the guards of cells computed together (array formulas, data
// tables, pivot table reports) cost a cell write: ws_set_num and
// ws_set_text over 100,000 cells (1,000 rows of 100 columns, already
// holding values) of a plain sheet, of a sheet holding an array formula
// and of a sheet holding a pivot table (with two page fields above its
// report), the writes beside them. Each figure is the best of several
// rounds, in nanoseconds per call. Given a sheet's name (plain, array or
// pivot) it measures that one alone: callgrind's --toggle-collect on the
// writing functions (*write_numbers*, *write_texts*) then counts the
// instructions of its calls, whose number it prints. And the growth of
// adding tables one after another (each writing its header cells, while
// the sheet's parts change with each), 500 and four times as many, on a
// plain sheet and on the pivot sheet, in processor milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/cpu_clock.h"
#include "bench/one_sheet_package.h"
#include "interface/kiv.h"

namespace {

constexpr int kRows = 1000;
constexpr int kCols = 100;
constexpr int kFirstCol = 10;  // the written cells begin beside the blocks
constexpr int kRounds = 5;
constexpr long kCalls = static_cast<long>(kRows) * kCols;

using clock_type = std::chrono::steady_clock;

template <class F>
double best_ns(F&& body) {
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const auto t0 = clock_type::now();
        body(round);
        const auto t1 = clock_type::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(kCalls));
    }
    return best;
}

[[gnu::noinline]] void write_numbers(kiv_worksheet* ws, int round) {
    for (int r = 1; r <= kRows; ++r)
        for (int c = kFirstCol; c < kFirstCol + kCols; ++c) ws_set_num(ws, r, c, r * 0.25 + c + round);
}

[[gnu::noinline]] void write_texts(kiv_worksheet* ws, const std::vector<std::string>& texts, int round) {
    for (int r = 1; r <= kRows; ++r)
        for (int c = kFirstCol; c < kFirstCol + kCols; ++c)
            ws_set_text(ws, r, c, texts[static_cast<size_t>(r + c + round) % texts.size()].c_str());
}

const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string sheet(const std::string& rows, const std::string& after = "") {
    return decl + "<worksheet xmlns=\"" + main_ns + "\" xmlns:r=\"" + rel_ns + "\"><sheetData>" + rows +
           "</sheetData>" + after + "</worksheet>";
}

// An array formula {=A1:B3*2} over C3:D5.
bench_package::entry_list array_package() {
    std::string rows;
    for (int r = 1; r <= 5; ++r) {
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r) +
                "</v></c>";
        if (r == 3) rows += "<c r=\"C3\"><f t=\"array\" ref=\"C3:D5\">A1:B3*2</f><v>2</v></c>";
        rows += "</row>";
    }
    return bench_package::one_sheet_entries("Sheet1", sheet(rows));
}

// A pivot table at A4:B8 with two page fields side by side in row 1 (A1:B1
// and D1:E1), its part kept as read.
bench_package::entry_list pivot_package() {
    bench_package::entry_list entries = bench_package::one_sheet_entries(
        "Pivot", sheet("", "<pivotTableParts count=\"1\"/>"));
    for (auto& [name, data] : entries) {
        if (name == "[Content_Types].xml") {
            data.insert(data.rfind("</Types>"),
                        "<Override PartName=\"/xl/pivotTables/pivotTable1.xml\" ContentType=\"application/"
                        "vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml\"/>");
        }
        if (name == "xl/worksheets/sheet1.xml") data = sheet("");
    }
    entries.emplace_back("xl/worksheets/_rels/sheet1.xml.rels",
                         decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                "<Relationship Id=\"rId1\" Type=\"" + rel_ns +
                             "/pivotTable\" Target=\"../pivotTables/pivotTable1.xml\"/></Relationships>");
    entries.emplace_back("xl/pivotTables/pivotTable1.xml",
                         decl + "<pivotTableDefinition xmlns=\"" + main_ns +
                             "\" name=\"Sums\" cacheId=\"1\" dataCaption=\"Values\"><location ref=\"A4:B8\" "
                             "firstHeaderRow=\"1\" firstDataRow=\"1\" firstDataCol=\"1\" rowPageCount=\"1\" "
                             "colPageCount=\"2\"/><pivotFields count=\"3\"><pivotField axis=\"axisPage\"/>"
                             "<pivotField axis=\"axisPage\"/><pivotField dataField=\"1\"/></pivotFields>"
                             "<pageFields count=\"2\"><pageField fld=\"0\" hier=\"-1\"/><pageField fld=\"1\" "
                             "hier=\"-1\"/></pageFields></pivotTableDefinition>");
    return entries;
}

// Processor milliseconds of adding `count` tables of two by two cells, one
// under another below the blocks.
double tables_added_ms(kiv_worksheet* ws, int count) {
    const double start = kiv::bench::process_cpu_seconds();
    for (int i = 0; i < count; ++i) {
        const std::string name = "Tab_" + std::to_string(i);
        if (!ws_add_tabledef(ws, name.c_str(), 20 + 3 * i, 1, 21 + 3 * i, 2)) {
            std::fprintf(stderr, "table %d: %s\n", i, run_msg());
            return -1;
        }
    }
    return (kiv::bench::process_cpu_seconds() - start) * 1000;
}

struct figures {
    double set_num = 0;
    double set_text = 0;
};

figures measure(kiv_worksheet* ws) {
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i) texts.push_back("text " + std::to_string(i));
    write_numbers(ws, -1);
    figures out;
    out.set_num = best_ns([&](int round) { write_numbers(ws, round); });
    out.set_text = best_ns([&](int round) { write_texts(ws, texts, round); });
    return out;
}

// The first sheet of the package written to `path`; null when it does not load.
kiv_document* load(const std::string& path, const bench_package::entry_list& entries) {
    bench_package::write_zip(path, entries);
    kiv_document* doc = load_document(path.c_str());
    if (!doc) std::fprintf(stderr, "%s: %s\n", path.c_str(), run_msg());
    return doc;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("kiv_bench_write_guards_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::printf("calls_per_round: %ld (rounds: %d; ws_set_num has one more)\n", kCalls, kRounds);
    for (const std::string kind : {"plain", "array", "pivot"}) {
        if (!only.empty() && only != kind) continue;
        kiv_document* doc = kind == "plain" ? doc_create()
                            : load((dir / (kind + ".xlsx")).string(), kind == "array" ? array_package() : pivot_package());
        if (!doc) return 1;
        kiv_workbook* wb = doc_get_workbook(doc);
        const figures f = measure(kind == "plain" ? wb_add_worksheet(wb, "Plain") : wb_get_sheet(wb, 0));
        doc_release(doc);
        std::printf("%s_sheet_ws_set_num_ns: %.1f\n", kind.c_str(), f.set_num);
        std::printf("%s_sheet_ws_set_text_ns: %.1f\n", kind.c_str(), f.set_text);
    }
    for (const std::string kind : {"plain", "pivot"}) {
        if (!only.empty() && only != kind) continue;
        for (const int count : {500, 2000}) {
            kiv_document* doc = kind == "plain" ? doc_create() : load((dir / "tables.xlsx").string(), pivot_package());
            if (!doc) return 1;
            kiv_workbook* wb = doc_get_workbook(doc);
            const double ms = tables_added_ms(kind == "plain" ? wb_add_worksheet(wb, "Plain") : wb_get_sheet(wb, 0), count);
            doc_release(doc);
            std::printf("%s_sheet_%d_tables_added_ms: %.1f\n", kind.c_str(), count, ms);
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
