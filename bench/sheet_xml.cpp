// The sheet grid's XML in memory (no zip): a sheet of 100,000 rows x 20
// columns of integers, decimals, shared strings, booleans and dates written
// by the grid writer, and the same text parsed and read into a new sheet
// (rows' plain cells read straight from the text, as the loader reads them).
// The figures take the best of five runs by the wall clock; the *_cpu_*
// figures by the thread's processor time, which a shared machine disturbs less.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "common/source/xml/sxml_parser.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/xml/xl_xml/output/worktable_part_xml.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Seconds of processor time the calling thread has used.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

constexpr int kRows = 100000;
constexpr int kCols = 20;
constexpr int kStrings = 5000;            // distinct texts
constexpr size_t kReadSize = 64 << 10;    // bytes handed to the parser per read

// A blank document with one sheet and its worktable.
struct book {
    kiv::xml_document_t doc;
    kiv::workbook_t* wb = nullptr;
    kiv::worksheet_t* sheet = nullptr;

    book() {
        doc.set_current_file_format(kiv::file_format_enum::grid);
        doc.create_blank_document();
        wb = doc.get_workbook();
        sheet = wb->add_worksheet("Data", 0);
        sheet->add_worktable(kiv::Rect<long long>{});
        doc.set_current_file_format(kiv::file_format_enum::xlsx);
    }
    kiv::worktable_t& table() { return *sheet->get_active_worktable(); }
    kiv::shared_string_table_t& strings() { return *wb->get_shared_string_table(); }
};

// Columns 1-5 integers, 6-10 decimals, 11-14 texts, 15-17 booleans, 18-20
// dates (decimals with the date format).
void fill(kiv::worktable_t& t) {
    kiv::mta::style_settings_t date;
    date.set_numfmt_id(14);
    const unsigned short date_style = t.get_style_manager().apply_style(date);
    std::string text;
    for (int c = 1; c <= kCols; ++c) {
        kiv::mta::Column& column = t.create_column_if_not_exists(c);
        for (int r = 1; r <= kRows; ++r) {
            if (c <= 5) {
                column.set_value(r, r * 37 + c);
            } else if (c <= 10) {
                column.set_value(r, r * 0.731 + c / 8.0);
            } else if (c <= 14) {
                text = "text number ";
                text += std::to_string((r * 7 + c) % kStrings);
                column.set_string(r, text);
            } else if (c <= 17) {
                column.set_value(r, ((r + c) % 3) == 0);
            } else {
                column.set_value(r, 40000.0 + r % 3000 + (r % 24) / 24.0);
            }
        }
        if (c > 17) column.set_style_id(1, kRows, date_style);
    }
}

// The worksheet text of the table, shared strings numbered afresh.
void write_sheet(book& b, std::string& out) {
    out.clear();
    b.strings().init_import_export_map();
    kiv::xml::xml_writer w([&out](const char* text, uint32_t n) { out.append(text, n); });
    kiv::worktable_part_xml writer(static_cast<const kiv::worktable_part_t&>(b.table().get_part()));
    writer.set_target(&w, &b.table());
    w.label("worksheet");
    w.attr("xmlns", "http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    w.close();
    writer.write_cols__();
    writer.write_sheetData__();
    w.close("worksheet");
    w.submit();
}

// The shared-strings part after write_sheet.
std::string write_strings(book& b) {
    auto& part = static_cast<kiv::shared_string_table_part_t&>(b.strings().get_part());
    std::string out;
    part.create_output_resolver(kiv::file_format_enum::xlsx);
    part.set_xml_writer([&](const char* text, uint32_t n) { out.append(text, n); });
    part.output();
    part.release_xml_writer();
    return out;
}

// Lets the sheet read rows' plain cells straight from the text, as the loader does.
class sheet_reader final : public kiv::xml::sxml::content_reader {
public:
    explicit sheet_reader(kiv::worksheet_t& sheet) : sheet_(sheet) {}
    size_t read_content(const kiv::xml::sxml::xml_node_t* element, const char* text, size_t length) override {
        return sheet_.read_content_(element, text, length);
    }

private:
    kiv::worksheet_t& sheet_;
};

// Parses a part in reads of kReadSize bytes, handing every node to `f` (and
// open elements' content to `reader` when there is one).
template <typename F>
void parse(const std::string& xml, const char* name, F f, kiv::xml::sxml::content_reader* reader = nullptr) {
    // The flags the package loader reads parts with.
    kiv::xml::sxml::sxml_parser parser(kiv::xml::sxml::sxml_no_text_nodes | kiv::xml::sxml::sxml_check_prefixes |
                                       kiv::xml::sxml::sxml_check_end_tags | kiv::xml::sxml::sxml_canonical_prefixes);
    parser.init();
    parser.set_content_reader(reader);
    kiv::xml::sxml::xml_node_t* current = nullptr;
    size_t pos = 0;
    parser.parse_stream(
        name,
        [&](char* dest, size_t room) {
            const size_t n = std::min({room, kReadSize, xml.size() - pos});
            std::memcpy(dest, xml.data() + pos, n);
            pos += n;
            return n;
        },
        current, [&](const kiv::xml::sxml::xml_node_t* node) { return f(node); });
}

struct workload {
    book source;
    std::string sheet;
    std::string strings;
    workload() {
        fill(source.table());
        sheet.reserve(size_t(200) << 20);
        write_sheet(source, sheet);
        strings = write_strings(source);
    }
};

workload& data() {
    static workload w;
    return w;
}

double best_write = 1e30, best_read = 1e30, best_write_cpu = 1e30, best_read_cpu = 1e30;

void BM_sheet_write(benchmark::State& state) {
    workload& w = data();
    std::string out;
    out.reserve(w.sheet.size() + 4096);
    for (auto _ : state) {
        const auto start = clock_type::now();
        const double cpu = thread_seconds();
        write_sheet(w.source, out);
        best_write_cpu = std::min(best_write_cpu, thread_seconds() - cpu);
        best_write = std::min(best_write, std::chrono::duration<double>(clock_type::now() - start).count());
        if (out.size() != w.sheet.size()) state.SkipWithError("the written text differs in size");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.sheet.size()));
}

void BM_sheet_parse(benchmark::State& state) {
    workload& w = data();
    for (auto _ : state) {
        auto target = std::make_unique<book>();
        parse(w.strings, "xl/sharedStrings.xml",
              [&](const kiv::xml::sxml::xml_node_t* n) { return target->strings().assign_node_(n); });
        sheet_reader reader(*target->sheet);
        const auto start = clock_type::now();
        const double cpu = thread_seconds();
        parse(
            w.sheet, "xl/worksheets/sheet1.xml",
            [&](const kiv::xml::sxml::xml_node_t* n) { return target->sheet->assign_node_(n); }, &reader);
        best_read_cpu = std::min(best_read_cpu, thread_seconds() - cpu);
        best_read = std::min(best_read, std::chrono::duration<double>(clock_type::now() - start).count());
        const kiv::mta::cell_t last = target->table().get_cell(kRows, kCols);
        if (last.kind() != 3) state.SkipWithError("the last cell did not arrive");
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.sheet.size()));
}

BENCHMARK(BM_sheet_write)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sheet_parse)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const double mb = static_cast<double>(data().sheet.size()) / 1e6;
    std::printf("sheet_xml_mb: %.1f\n", mb);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("sheet_write_mb_s: %.1f\n", mb / best_write);
    std::printf("sheet_parse_mb_s: %.1f\n", mb / best_read);
    std::printf("sheet_write_cpu_mb_s: %.1f\n", mb / best_write_cpu);
    std::printf("sheet_parse_cpu_mb_s: %.1f\n", mb / best_read_cpu);
    return 0;
}
