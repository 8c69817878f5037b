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

#include "common/source/xml/sxml_parser.h"
#include "common/source/xml/xml_writer.h"
#include "common/source/ziputil.h"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace kiv::xml;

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

const std::string& document() {
    static const std::string doc = [] {
        xml_writer w;
        generate(w, target_size, [&w] { return w.buffered().size(); });
        return std::string(w.buffered());
    }();
    return doc;
}

double mb(size_t bytes) { return static_cast<double>(bytes) / 1e6; }

double best_parse = 1e30, best_expat = 1e30, best_zip = 1e30, best_deflate = 1e30;

// ---------------------------------------------------------------- parsing

struct sheet_totals {
    size_t rows = 0, cells = 0, shared = 0, value_bytes = 0;
};

void BM_xml_parse(benchmark::State& state) {
    const std::string& doc = document();
    sheet_totals totals;
    for (auto _ : state) {
        const auto start = clock_type::now();
        sxml::sxml_parser parser(sxml::sxml_no_text_nodes | sxml::sxml_check_prefixes | sxml::sxml_check_end_tags);
        parser.init();
        totals = {};
        sxml::SXML_NODE_HANDLER handler = [&totals](const sxml::xml_node_t* n) {
            if (!n->closed) return n->type == 0 ? sxml::status_t::kept : sxml::status_t::skipped;
            const char* name = n->name;
            if (name[0] == 'v' && name[1] == 0) {
                totals.value_bytes += std::strlen(n->value ? n->value : "");
            } else if (name[0] == 'c' && name[1] == 0) {
                ++totals.cells;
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
                const size_t n = std::min({room, read_size, doc.size() - pos});
                std::memcpy(dest, doc.data() + pos, n);
                pos += n;
                return n;
            },
            current, handler);
        best_parse = std::min(best_parse, std::chrono::duration<double>(clock_type::now() - start).count());
        benchmark::DoNotOptimize(totals);
    }
    state.counters["rows"] = static_cast<double>(totals.rows);
    state.counters["cells"] = static_cast<double>(totals.cells);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

struct expat_totals {
    sheet_totals t;
    bool in_value = false;
};

void XMLCALL expat_start(void* data, const XML_Char* name, const XML_Char** atts) {
    auto* e = static_cast<expat_totals*>(data);
    if (name[0] == 'v' && name[1] == 0) {
        e->in_value = true;
    } else if (name[0] == 'c' && name[1] == 0) {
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

void XMLCALL expat_text(void* data, const XML_Char*, int length) {
    auto* e = static_cast<expat_totals*>(data);
    if (e->in_value) e->t.value_bytes += static_cast<size_t>(length);
}

void BM_expat_parse(benchmark::State& state) {
    const std::string& doc = document();
    expat_totals totals;
    for (auto _ : state) {
        const auto start = clock_type::now();
        totals = {};
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &totals);
        XML_SetElementHandler(parser, expat_start, expat_end);
        XML_SetCharacterDataHandler(parser, expat_text);
        char* buffer = static_cast<char*>(XML_GetBuffer(parser, static_cast<int>(read_size)));
        for (size_t pos = 0; pos < doc.size();) {
            const size_t n = std::min(read_size, doc.size() - pos);
            buffer = static_cast<char*>(XML_GetBuffer(parser, static_cast<int>(read_size)));
            std::memcpy(buffer, doc.data() + pos, n);
            pos += n;
            if (XML_ParseBuffer(parser, static_cast<int>(n), pos == doc.size()) != XML_STATUS_OK) {
                state.SkipWithError(XML_ErrorString(XML_GetErrorCode(parser)));
                break;
            }
        }
        XML_ParserFree(parser);
        best_expat = std::min(best_expat, std::chrono::duration<double>(clock_type::now() - start).count());
        benchmark::DoNotOptimize(totals);
    }
    state.counters["rows"] = static_cast<double>(totals.t.rows);
    state.counters["cells"] = static_cast<double>(totals.t.cells);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// ---------------------------------------------------------------- writing

void BM_xml_zip_write(benchmark::State& state) {
    const std::string& doc = document();
    const std::string path = (std::filesystem::temp_directory_path() / "kiv_bench_xml_zip.zip").string();
    for (auto _ : state) {
        const auto start = clock_type::now();
        kiv::zip_archive zip;
        zip.create_zip_file(path);
        zip.add_file_to_zip("xl/worksheets/sheet1.xml");
        size_t written = 0;
        {
            xml_writer w([&](const char* text, uint32_t length) {
                written += length;
                zip.write_file_stream("xl/worksheets/sheet1.xml", text, length);
            });
            generate(w, target_size, [&] { return written + w.buffered().size(); });
            w.submit();
        }
        zip.close_file_in_zip();
        zip.close_zip_file();
        best_zip = std::min(best_zip, std::chrono::duration<double>(clock_type::now() - start).count());
        if (written != doc.size()) state.SkipWithError("the zip entry differs from the document");
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_deflate_only(benchmark::State& state) {
    const std::string& doc = document();
    std::string out(compressBound(static_cast<uLong>(doc.size())), '\0');
    for (auto _ : state) {
        const auto start = clock_type::now();
        uLongf length = static_cast<uLongf>(out.size());
        const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                                 reinterpret_cast<const Bytef*>(doc.data()), static_cast<uLong>(doc.size()),
                                 Z_DEFAULT_COMPRESSION);
        best_deflate = std::min(best_deflate, std::chrono::duration<double>(clock_type::now() - start).count());
        if (rc != Z_OK) state.SkipWithError("compress2 failed");
        state.counters["compressed_mb"] = mb(length);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

BENCHMARK(BM_xml_parse)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_expat_parse)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_xml_zip_write)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_deflate_only)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("document_mb: %.1f\n", mb(document().size()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double size = mb(document().size());
    const double parse = size / best_parse;
    const double expat = size / best_expat;
    std::printf("xml_parse_mb_s: %.1f\n", parse);
    std::printf("expat_parse_mb_s: %.1f\n", expat);
    std::printf("xml_parse_vs_expat: %.2f\n", parse / expat);
    std::printf("xml_zip_write_mb_s: %.1f\n", size / best_zip);
    std::printf("deflate_only_mb_s: %.1f\n", size / best_deflate);
    std::printf("zip_write_vs_deflate: %.2f\n", best_zip / best_deflate);
    return 0;
}
