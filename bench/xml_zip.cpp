// Parsing a large worksheet-like document (ours against expat) and writing it
// through the XML writer into a zip entry (against zlib's compress2 alone).
#include <benchmark/benchmark.h>
#include <expat.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/source/xml/sxml_parser.h"
#include "common/source/xml/xml_writer.h"
#include "common/source/ziputil.h"
#include "bench/ratio.h"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace kiv::xml;

// Generates one large worksheet text and measures our parser, expat, the writer with its zip
// entry, and plain compression on it, then look-ups by name in a zip of many parts. Each benchmark
// keeps its fastest run in a shared variable, which main turns into rates once the benchmarks have
// run. The ratios are then measured afresh by calling the same run functions in alternating pairs.
// The text in memory and the zip entry both come from generate with the same target, so their
// lengths can be compared.
constexpr size_t target_size = size_t{110} << 20;  // bytes of XML, at least 100 MB
constexpr size_t read_size = size_t{64} << 10;     // bytes handed over per read
constexpr int columns = 10;

// Emits the worksheet: rows of shared-string and numeric cells.
void generate(xml_writer& w, size_t target, const std::function<size_t()>& written) {
    w.text("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n");
    w.label("worksheet");
    w.attr("xmlns", "http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    w.attr("xmlns:r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    w.close();
    w.label("sheetData");
    w.close();
    char ref[16];
    char number[32];
    // The size is tested between rows, so the last row is complete and the text ends somewhat past
    // the target. The callback must count the bytes still buffered as well as those passed on, or
    // the row at which this stops would depend on where the text goes.
    for (int row = 1; written() < target; ++row) {
        auto [rend, rec] = std::to_chars(number, number + sizeof number, row);
        (void)rec;
        const std::string_view row_text(number, static_cast<size_t>(rend - number));
        w.label("row");
        w.attr("r", row_text);
        w.attr("spans", "1:10");
        w.close();
        for (int col = 0; col < columns; ++col) {
            ref[0] = static_cast<char>('A' + col);
            std::memcpy(ref + 1, row_text.data(), row_text.size());
            w.label("c");
            w.attr("r", std::string_view(ref, row_text.size() + 1));
            char* end;
            // Even columns hold a shared-string index from 0 to 4999, odd ones a styled number. In
            // row 1, column 2 gives (7 + 2) % 5000 = 9 and column 1 gives 0.25 + 1.125 = 1.375.
            // With ten columns, half the cells of each row count as shared.
            if (col % 2 == 0) {
                w.attr("t", "s");
                end = std::to_chars(number, number + sizeof number, (row * 7 + col) % 5000).ptr;
            } else {
                w.attr("s", "3");
                end = std::to_chars(number, number + sizeof number, row * 0.25 + col * 1.125).ptr;
            }
            w.close();
            w.label("v");
            w.close();
            w.value(std::string_view(number, static_cast<size_t>(end - number)));
            w.close("v");
            w.close("c");
        }
        w.close("row");
    }
    w.close("sheetData");
    w.close("worksheet");
}

// The text is built on the first call and kept for the life of the process. The run functions
// fetch it before they start their clocks, so generating it is not timed.
const std::string& document() {
    static const std::string doc = [] {
        xml_writer w;
        generate(w, target_size, [&w] { return w.buffered().size(); });
        // Copied into a string of its own because the writer, and its buffer with it, ends with
        // this lambda.
        return std::string(w.buffered());
    }();
    return doc;
}

// Millions of bytes, not binary megabytes: the target of 110 << 20 is 115.3 here.
double mb(size_t bytes) { return static_cast<double>(bytes) / 1e6; }

// The start value is larger than any real time, so the first run replaces it. A benchmark left out
// by a filter keeps 1e30, and its rate then prints as 0.0.
double best_parse = 1e30, best_expat = 1e30, best_zip = 1e30, best_deflate = 1e30;

// Pairs of runs behind each ratio figure.
constexpr int ratio_pairs = 5;

// ---------------------------------------------------------------- parsing

struct sheet_totals {
    // What both parsers must work out from the text, so that each has to look at names, attributes
    // and values rather than just scan the markup.
    size_t rows = 0, cells = 0, shared = 0, value_bytes = 0;
};

// One parse of the document with our parser; seconds taken.
double run_parse(sheet_totals& totals) {
    const std::string& doc = document();
    // The clock starts before the parser is set up, as it does in run_expat.
    const auto start = clock_type::now();
    sxml::sxml_parser parser(sxml::sxml_no_text_nodes | sxml::sxml_check_prefixes | sxml::sxml_check_end_tags);
    parser.init();
    totals = {};
    sxml::SXML_NODE_HANDLER handler = [&totals](const sxml::xml_node_t* n) {
        // A node reaches the handler while open and again once closed. Counting waits for the
        // closed call, so that no element is counted twice and the value can be read.
        if (!n->closed) return n->type == 0 ? sxml::status_t::kept : sxml::status_t::skipped;
        const char* name = n->name;
        if (name[0] == 'v' && name[1] == 0) {
            // An element without a value may have a null pointer here, which counts as no bytes.
            totals.value_bytes += std::strlen(n->value ? n->value : "");
        } else if (name[0] == 'c' && name[1] == 0) {
            ++totals.cells;
            // Testing the first letter of the value is enough, since generate writes no other t
            // attribute than "s".
            for (const sxml::node_attr_t* a = n->attributes; a; a = a->next)
                if (a->name[0] == 't' && a->name[1] == 0 && a->value[0] == 's') ++totals.shared;
        } else if (std::strcmp(name, "row") == 0) {
            ++totals.rows;
        }
        return n->type == 0 ? sxml::status_t::kept : sxml::status_t::done;
    };
    sxml::xml_node_t* current = nullptr;
    size_t pos = 0;
    parser.parse_stream(
        "sheet1.xml",
        [&](char* dest, size_t room) {
            // The piece is limited by the parser's free room, by read_size and by what is left of
            // the text. Once pos reaches the end, n is 0 and the callback reports that nothing was
            // read.
            const size_t n = std::min({room, read_size, doc.size() - pos});
            std::memcpy(dest, doc.data() + pos, n);
            pos += n;
            return n;
        },
        current, handler);
    // Keeps the compiler from dropping the counting as unused work.
    benchmark::DoNotOptimize(totals);
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

void BM_xml_parse(benchmark::State& state) {
    const std::string& doc = document();
    sheet_totals totals;
    for (auto _ : state) best_parse = std::min(best_parse, run_parse(totals));
    // run_parse clears the totals at its start, so the counters show one parse, not the sum of the
    // iterations.
    state.counters["rows"] = static_cast<double>(totals.rows);
    state.counters["cells"] = static_cast<double>(totals.cells);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// expat reports text apart from its element, so a flag has to carry from the start handler to the
// text handler whether a v element is open.
struct expat_totals {
    sheet_totals t;
    bool in_value = false;
};

void XMLCALL expat_start(void* data, const XML_Char* name, const XML_Char** atts) {
    auto* e = static_cast<expat_totals*>(data);
    if (name[0] == 'v' && name[1] == 0) {
        e->in_value = true;
    } else if (name[0] == 'c' && name[1] == 0) {
        // The attributes are given to the start handler alone, so shared cells are counted here.
        // The array alternates names and values and ends with a null name, hence the step of 2.
        for (const XML_Char** a = atts; *a; a += 2)
            if (a[0][0] == 't' && a[0][1] == 0 && a[1][0] == 's') ++e->t.shared;
    }
}

void XMLCALL expat_end(void* data, const XML_Char* name) {
    auto* e = static_cast<expat_totals*>(data);
    if (name[0] == 'v' && name[1] == 0) e->in_value = false;
    else if (name[0] == 'c' && name[1] == 0) ++e->t.cells;
    else if (std::strcmp(name, "row") == 0) ++e->t.rows;
}

// One value may arrive in several calls, and the text has no terminating zero, so the lengths are
// added up.
void XMLCALL expat_text(void* data, const XML_Char*, int length) {
    auto* e = static_cast<expat_totals*>(data);
    if (e->in_value) e->t.value_bytes += static_cast<size_t>(length);
}

// One parse of the document with expat; seconds taken, negative on failure.
double run_expat(expat_totals& totals) {
    const std::string& doc = document();
    const auto start = clock_type::now();
    totals = {};
    XML_Parser parser = XML_ParserCreate(nullptr);
    // This pointer is what the three handlers receive as their data argument.
    XML_SetUserData(parser, &totals);
    XML_SetElementHandler(parser, expat_start, expat_end);
    XML_SetCharacterDataHandler(parser, expat_text);
    bool ok = true;
    for (size_t pos = 0; pos < doc.size();) {
        const size_t n = std::min(read_size, doc.size() - pos);
        // Copying straight into expat's own buffer saves a second copy inside the parser. The
        // buffer has to be requested again before each XML_ParseBuffer.
        char* buffer = static_cast<char*>(XML_GetBuffer(parser, static_cast<int>(read_size)));
        std::memcpy(buffer, doc.data() + pos, n);
        pos += n;
        // The last argument is true for the final piece alone; with it expat also reports a
        // document that ends too early.
        if (XML_ParseBuffer(parser, static_cast<int>(n), pos == doc.size()) != XML_STATUS_OK) {
            ok = false;
            break;
        }
    }
    // A failed parse leaves the loop by break rather than returning, so the parser is freed on
    // that path too.
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(totals);
    const double s = std::chrono::duration<double>(clock_type::now() - start).count();
    return ok ? s : -1;
}

void BM_expat_parse(benchmark::State& state) {
    const std::string& doc = document();
    expat_totals totals;
    for (auto _ : state) {
        const double s = run_expat(totals);
        // The negative result must not reach std::min below, which would keep it as the best time.
        if (s < 0) {
            state.SkipWithError("expat failed");
            break;
        }
        best_expat = std::min(best_expat, s);
    }
    state.counters["rows"] = static_cast<double>(totals.t.rows);
    state.counters["cells"] = static_cast<double>(totals.t.cells);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// ---------------------------------------------------------------- writing

std::string zip_path() { return (std::filesystem::temp_directory_path() / "kiv_bench_xml_zip.zip").string(); }

// Writes the document through the XML writer into a zip entry; seconds
// taken, negative when the entry differs from the document.
double run_zip_write() {
    const std::string& doc = document();
    const auto start = clock_type::now();
    kiv::zip_archive zip;
    zip.create_zip_file(zip_path());
    zip.add_file_to_zip("xl/worksheets/sheet1.xml");
    size_t written = 0;
    {
        // The writer calls this whenever it passes on buffered text. Counting the bytes here gives
        // generate its progress and the final check its length.
        xml_writer w([&](const char* text, uint32_t length) {
            written += length;
            zip.write_file_stream("xl/worksheets/sheet1.xml", text, length);
        });
        // Bytes passed on plus bytes still buffered equal the size that document() measures, so
        // both stop after the same row.
        generate(w, target_size, [&] { return written + w.buffered().size(); });
        // Hands over what is left in the buffer. This must come before the entry is closed, or the
        // tail would be missing and the length check below would fail.
        w.submit();
    }
    zip.close_file_in_zip();
    zip.close_zip_file();
    const double s = std::chrono::duration<double>(clock_type::now() - start).count();
    // The comparison is by length; the contents are not read back.
    return written == doc.size() ? s : -1;
}

void BM_xml_zip_write(benchmark::State& state) {
    const std::string& doc = document();
    for (auto _ : state) {
        const double s = run_zip_write();
        if (s < 0) {
            state.SkipWithError("the zip entry differs from the document");
            break;
        }
        best_zip = std::min(best_zip, s);
    }
    std::filesystem::remove(zip_path());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// compress2 of the whole document; seconds taken, negative on failure.
double run_deflate(std::string& out, uLongf& length) {
    const std::string& doc = document();
    // compressBound gives the largest size compress2 can need, so it cannot run out of room. The
    // buffer is sized before the clock starts.
    out.resize(compressBound(static_cast<uLong>(doc.size())));
    const auto start = clock_type::now();
    // compress2 reads the room from length and overwrites it with the compressed size, so it must
    // be set again for each run.
    length = static_cast<uLongf>(out.size());
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(doc.data()),
                             static_cast<uLong>(doc.size()), Z_DEFAULT_COMPRESSION);
    const double s = std::chrono::duration<double>(clock_type::now() - start).count();
    return rc == Z_OK ? s : -1;
}

void BM_deflate_only(benchmark::State& state) {
    const std::string& doc = document();
    std::string out;
    for (auto _ : state) {
        uLongf length = 0;
        const double s = run_deflate(out, length);
        if (s < 0) {
            state.SkipWithError("compress2 failed");
            break;
        }
        best_deflate = std::min(best_deflate, s);
        state.counters["compressed_mb"] = mb(length);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// ---------------------------------------------------------------- look-ups

constexpr int lookup_entries = 20000;

// A package of many small parts, every name looked up once; seconds taken.
double run_name_lookups() {
    const std::string path = (std::filesystem::temp_directory_path() / "kiv_bench_zip_names.zip").string();
    std::vector<std::string> names;
    {
        kiv::zip_archive zip;
        zip.create_zip_file(path);
        for (int i = 0; i < lookup_entries; ++i) {
            names.push_back("xl/worksheets/sheet" + std::to_string(i) + ".xml");
            zip.add_file_to_zip(names.back());
            zip.write_file_stream(names.back(), "<x/>", 4);
        }
        // The archive must be complete on disk before the second object opens it by path.
        zip.close_zip_file();
    }
    kiv::zip_archive zip;
    zip.open_zip_file(path);
    size_t total = 0;
    // Writing and opening the package stay outside the timed part. Adding up the sizes gives the
    // look-ups a result that is used.
    const double s = kiv::bench::seconds_of([&] {
        for (const auto& name : names) total += zip.get_stream_size(name) + zip.get_if_equals(name).size();
    });
    zip.close_zip_file();
    std::filesystem::remove(path);
    benchmark::DoNotOptimize(total);
    return s;
}

double best_lookups = 1e30;

void BM_zip_name_lookups(benchmark::State& state) {
    for (auto _ : state) best_lookups = std::min(best_lookups, run_name_lookups());
}

// The iteration counts are fixed because a single run already handles the whole text; the library
// would otherwise choose the count itself.
BENCHMARK(BM_xml_parse)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_expat_parse)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_xml_zip_write)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_deflate_only)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zip_name_lookups)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Removes the library's own flags from argv, so that whatever remains is reported as
    // unrecognised.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // This first call builds the text, ahead of the benchmarks.
    std::printf("document_mb: %.1f\n", mb(document().size()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double size = mb(document().size());
    std::printf("xml_parse_mb_s: %.1f\n", size / best_parse);
    std::printf("expat_parse_mb_s: %.1f\n", size / best_expat);
    std::printf("xml_zip_write_mb_s: %.1f\n", size / best_zip);
    std::printf("deflate_only_mb_s: %.1f\n", size / best_deflate);
    // Each name is looked up twice, once for its size and once for its contents, so a run makes
    // 40,000 look-ups.
    std::printf("zip_name_lookups_per_s: %.0f\n", 2.0 * lookup_entries / best_lookups);

    // The ratios: both sides alternate, pair after pair.
    sheet_totals ours;
    expat_totals theirs;
    // expat comes first here, so the ratio is its time over ours: 0.6 s against 0.3 s gives 2.00,
    // and a larger figure means our parser is faster.
    const auto parse = kiv::bench::paired_ratio(
        ratio_pairs, [&] { return run_expat(theirs); }, [&] { return run_parse(ours); });
    std::printf("xml_parse_vs_expat: %.2f\n", parse.ratio);
    std::string out;
    uLongf length = 0;
    // Here our side comes first, so the sense is reversed: 1.10 means that writing the entry takes
    // a tenth longer than compress2 alone.
    const auto write = kiv::bench::paired_ratio(
        ratio_pairs, [] { return run_zip_write(); }, [&] { return run_deflate(out, length); });
    std::filesystem::remove(zip_path());
    std::printf("zip_write_vs_deflate: %.2f\n", write.ratio);
    return 0;
}
