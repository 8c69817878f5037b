// Loading a package whose part kept as read nests its elements deep, each
// binding a prefix of its own and naming a relationship under the root's
// prefix, while its relationship file names a part the package lacks: the
// load takes what names the missing relationship out of the kept text,
// walking every element with the namespaces in force there. The walk must
// cost in proportion to the text however deep it nests. The second shape
// is wide: m sibling elements, each binding 20 prefixes of its own, using
// the first of them and naming the relationship; its walk must cost what a
// plain walk over the bindings in force costs, growing with m alike. The
// third is a note's box whose shape binds k prefixes and carries an
// attribute in each, loaded and saved: each attribute is told under the
// box's bindings at the same cost however many there are.
//
// Figures in processor seconds (bench/cpu_clock.h), medians over the pairs:
// kept_part_depth_load_seconds_<n> for n / 4 and n levels, and
// kept_part_depth_load_growth_4x (4 when the load is linear in the depth,
// 16 when quadratic); kept_part_prefixes_load_seconds_<m> for m / 4 and m
// elements, and kept_part_prefixes_load_growth_4x;
// kept_part_note_box_seconds_<k> for k / 4 and k attributes (a load and a
// save), and kept_part_note_box_growth_4x. Arguments: pairs (5),
// n (200,000), m (20,000: past that the inflated text, 900 bytes an
// element, outgrows the heap's largest block, and each load maps and
// touches it anew), k (40,000).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/cpu_clock.h"
#include "bench/one_sheet_package.h"
#include "bench/ratio.h"
#include "interface/kiv.h"

namespace {

const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string rels_head =
    decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";

std::string relationship(const std::string& id, const std::string& type, const std::string& target,
                         bool external = false) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + rel_ns + "/" + type + "\" Target=\"" + target + "\"" +
           (external ? " TargetMode=\"External\"" : "") + "/>";
}

// One sheet and a custom XML part of `count` elements, nested `depth`
// deep or siblings (wide) binding 20 prefixes each; its relationship file
// keeps rId1 (a link), which every element names, and names a properties
// part the package lacks (rId2).
void write_package(const std::string& path, int count, bool wide) {
    std::string deep = "<root xmlns=\"urn:root\" xmlns:r=\"" + rel_ns + "\">";
    deep.reserve(static_cast<size_t>(count) * (wide ? 512 : 64));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        if (!wide) {
            deep += "<e xmlns:p" + n + "=\"urn:p" + n + "\" r:id=\"rId1\">";
            continue;
        }
        deep += "<e";
        for (int k = 0; k < 20; ++k)
            deep += " xmlns:p" + n + "x" + std::to_string(k) + "=\"urn:p" + std::to_string(k) + "\"";
        deep += " p" + n + "x0:v=\"1\" r:id=\"rId1\"/>";
    }
    if (!wide)
        for (int i = 0; i < count; ++i) deep += "</e>";
    deep += "</root>";
    bench_package::entry_list entries = bench_package::one_sheet_entries(
        "Data", decl + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/>"
                       "</worksheet>");
    for (auto& [name, data] : entries)
        if (name == "xl/_rels/workbook.xml.rels")
            data.insert(data.rfind("</Relationships>"), relationship("rId2", "customXml", "../customXml/item1.xml"));
    entries.emplace_back("customXml/item1.xml", deep);
    entries.emplace_back("customXml/_rels/item1.xml.rels",
                         rels_head + relationship("rId1", "hyperlink", "https://example.com/", true) +
                             relationship("rId2", "customXmlProps", "itemProps1.xml") + "</Relationships>");
    bench_package::write_zip(path, entries);
}

// A sheet with a note on A1, whose box's shape binds `count` prefixes, each
// used by an attribute, and a relationships prefix.
void write_note_box(const std::string& path, int count) {
    std::string attributes;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        attributes += " xmlns:p" + n + "=\"urn:p" + n + "\" p" + n + ":a=\"1\"";
    }
    const std::string vml =
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><v:shapetype id=\"_x0000_t202\" "
        "coordsize=\"21600,21600\" o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\"/><v:shape "
        "id=\"_x0000_s1025\" type=\"#_x0000_t202\" style=\"position:absolute;visibility:hidden\" "
        "fillcolor=\"#ffffe1\"" + attributes + " xmlns:rr=\"" + rel_ns + "\"><v:textbox/><x:ClientData "
        "ObjectType=\"Note\"><x:Anchor>1, 15, 0, 2, 3, 15, 3, 16</x:Anchor><x:Row>0</x:Row><x:Column>0</x:Column>"
        "</x:ClientData></v:shape></xml>";
    const std::string main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    bench_package::entry_list entries = bench_package::one_sheet_entries(
        "Data", decl + "<worksheet xmlns=\"" + main_ns + "\" xmlns:r=\"" + rel_ns +
                    "\"><sheetData/><legacyDrawing r:id=\"rId1\"/></worksheet>");
    for (auto& [name, data] : entries)
        if (name == "[Content_Types].xml")
            data.insert(data.rfind("</Types>"),
                        "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument."
                        "vmlDrawing\"/><Override PartName=\"/xl/comments1.xml\" ContentType=\"application/vnd."
                        "openxmlformats-officedocument.spreadsheetml.comments+xml\"/>");
    entries.emplace_back("xl/worksheets/_rels/sheet1.xml.rels",
                         rels_head + relationship("rId1", "vmlDrawing", "../drawings/vmlDrawing1.vml") +
                             relationship("rId2", "comments", "../comments1.xml") + "</Relationships>");
    entries.emplace_back("xl/comments1.xml", decl + "<comments xmlns=\"" + main_ns +
                                                 "\"><authors><author>A</author></authors><commentList><comment "
                                                 "ref=\"A1\" authorId=\"0\"><text><t>note</t></text></comment>"
                                                 "</commentList></comments>");
    entries.emplace_back("xl/drawings/vmlDrawing1.vml", vml);
    bench_package::write_zip(path, entries);
}

double load_and_save(const std::string& path, const std::string& saved) {
    kiv_document* doc = nullptr;
    const double seconds = kiv::bench::cpu_seconds_of([&] {
        doc = load_document(path.c_str());
        if (doc && !doc_save(doc, saved.c_str())) {
            doc_release(doc);
            doc = nullptr;
        }
    });
    if (!doc) {
        std::printf("kept_part_depth_growth: the note box's load or save failed (%s); no figures\n", run_msg());
        std::exit(1);
    }
    doc_release(doc);
    return seconds;
}

double load(const std::string& path) {
    kiv_document* doc = nullptr;
    const double seconds = kiv::bench::cpu_seconds_of([&] { doc = load_document(path.c_str()); });
    if (!doc) {
        std::printf("kept_part_depth_growth: load_document failed (%s); no figures\n", run_msg());
        std::exit(1);
    }
    doc_release(doc);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    kiv::bench::keep_heap();
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int deep = argc > 2 ? std::max(4, std::atoi(argv[2])) : 200000;
    const int wide = argc > 3 ? std::max(4, std::atoi(argv[3])) : 20000;
    const int box = argc > 4 ? std::max(4, std::atoi(argv[4])) : 40000;
    const std::string base =
        std::filesystem::temp_directory_path().string() + "/kiv_bench_kept_depth_" + std::to_string(::getpid());
    for (const bool is_wide : {false, true}) {
        const int large = is_wide ? wide : deep;
        const int small = large / 4;
        const std::string small_path = base + "_small.xlsx", large_path = base + "_large.xlsx";
        write_package(small_path, small, is_wide);
        write_package(large_path, large, is_wide);
        const auto growth =
            kiv::bench::paired_ratio(pairs, [&] { return load(large_path); }, [&] { return load(small_path); });
        std::filesystem::remove(small_path);
        std::filesystem::remove(large_path);
        const char* shape = is_wide ? "prefixes" : "depth";
        std::printf("kept_part_%s_load_seconds_%d: %.4f\n", shape, small, growth.b_seconds);
        std::printf("kept_part_%s_load_seconds_%d: %.4f\n", shape, large, growth.a_seconds);
        std::printf("kept_part_%s_load_growth_4x: %.1f\n", shape, growth.ratio);
    }
    const std::string small_path = base + "_small.xlsx", large_path = base + "_large.xlsx";
    const std::string saved = base + "_saved.xlsx";
    write_note_box(small_path, box / 4);
    write_note_box(large_path, box);
    const auto growth = kiv::bench::paired_ratio(
        pairs, [&] { return load_and_save(large_path, saved); }, [&] { return load_and_save(small_path, saved); });
    for (const std::string& path : {small_path, large_path, saved}) std::filesystem::remove(path);
    std::printf("kept_part_note_box_seconds_%d: %.4f\n", box / 4, growth.b_seconds);
    std::printf("kept_part_note_box_seconds_%d: %.4f\n", box, growth.a_seconds);
    std::printf("kept_part_note_box_growth_4x: %.1f\n", growth.ratio);
    return 0;
}
