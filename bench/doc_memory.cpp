// Memory kept by released documents: 1,000 cycles through the C functions,
// each creating a document, filling one sheet with 1,000 texts no other
// cycle uses, saving it, releasing it, loading the saved file and releasing
// that too. The figure is the growth of resident memory (VmRSS) from the
// end of the first 10 cycles to the end of all 1,000; a library that gives
// a released document's memory back keeps it near 0. A second figure does
// the same over 2,000 documents created blank, given a sheet, a cell, a
// style and a rich text, released, and then called through their stale
// worksheet handle (which is refused): what the handle checks keep of
// released documents must not grow with their number. A third makes and
// releases 1,000,000 styles (ws_get_cell_style and style_release) and as
// many rich texts in one live document, and gives the growth of resident
// memory over those cycles and what is left of it once the document is
// released: a released object gives its memory back at once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <unistd.h>

#include "interface/kiv.h"

namespace {

constexpr int kTexts = 1000;

std::string temp_path() {
    return "/tmp/kiv_bench_doc_memory_" + std::to_string(static_cast<long>(getpid())) + ".xlsx";
}

// Resident memory of this process in kB, from /proc/self/status.
long rss_kb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// One create-fill-save-load-release cycle; `cycle` makes its texts its own.
bool one_cycle(int cycle, const std::string& path) {
    kiv_document* doc = doc_create();
    if (!doc) return false;
    kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), "Texts");
    const std::string prefix = "cycle " + std::to_string(cycle) + " text ";
    for (int i = 0; i < kTexts; ++i) {
        ws_set_text(ws, i / 10 + 1, i % 10 + 1, (prefix + std::to_string(i)).c_str());
    }
    const bool saved = doc_save(doc, path.c_str()) != 0;
    doc_release(doc);
    if (!saved) return false;
    kiv_document* loaded = doc_load(path.c_str());
    if (!loaded) return false;
    doc_release(loaded);
    return true;
}

// One blank document with a few handles, released, then called on; false
// when a call fails or the late call is not refused.
bool handle_cycle(int cycle) {
    kiv_document* doc = doc_create();
    if (!doc) return false;
    kiv_workbook* wb = doc_get_workbook(doc);
    kiv_worksheet* ws = wb_add_worksheet(wb, "Handles");
    const bool ok = ws && ws_set_num(ws, 1, 1, cycle) && wb_get_named_style(wb, "normal") && wb_make_richtext(wb);
    doc_release(doc);
    return ok && ws_set_num(ws, 1, 1, cycle) == 0;
}

// Resident memory (kB) grown by 1,000,000 style and rich-text make-release
// cycles in one document, and left after the document's release, both from
// before the document was made; negative values on failure.
std::pair<long, long> object_cycles() {
    const long before = rss_kb();
    kiv_document* doc = doc_create();
    kiv_workbook* wb = doc_get_workbook(doc);
    kiv_worksheet* ws = wb_add_worksheet(wb, "Objects");
    if (!ws || !ws_set_num(ws, 1, 1, 1)) return {-1, -1};
    for (int i = 0; i < 1000000; ++i) {
        kiv_style* style = ws_get_cell_style(ws, 1, 1);
        kiv_richtext* rt = wb_make_richtext(wb);
        if (!style || !rt) return {-1, -1};
        rt_append(rt, "a run of text", style);
        style_release(style);
        rt_release(rt);
    }
    const long grown = rss_kb() - before;
    doc_release(doc);
    return {grown, rss_kb() - before};
}

void BM_DocumentCycle(benchmark::State& state) {
    const std::string path = temp_path();
    int cycle = 1000000;
    for (auto _ : state) {
        if (!one_cycle(cycle++, path)) state.SkipWithError(run_msg());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_DocumentCycle)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const std::string path = temp_path();
    long after_first = 0;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        if (!one_cycle(cycle, path)) {
            std::fprintf(stderr, "cycle %d failed: %s\n", cycle, run_msg());
            std::remove(path.c_str());
            return 1;
        }
        if (cycle == 9) after_first = rss_kb();
    }
    const long after_all = rss_kb();
    std::remove(path.c_str());
    std::printf("rss_growth_per_1000_docs_kb: %ld\n", after_all - after_first);

    long after_first_handles = 0;
    for (int cycle = 0; cycle < 2000; ++cycle) {
        if (!handle_cycle(cycle)) {
            std::fprintf(stderr, "handle cycle %d failed: %s\n", cycle, run_msg());
            return 1;
        }
        if (cycle == 19) after_first_handles = rss_kb();
    }
    std::printf("rss_growth_per_2000_released_docs_kb: %ld\n", rss_kb() - after_first_handles);

    const auto [grown, left] = object_cycles();
    if (grown < 0) {
        std::fprintf(stderr, "object cycles failed: %s\n", run_msg());
        return 1;
    }
    std::printf("rss_growth_per_1000000_released_styles_kb: %ld\n", grown);
    std::printf("rss_left_after_their_document_kb: %ld\n", left);
    return 0;
}
