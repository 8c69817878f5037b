/*
 * Turns XML text into element trees and lists of differences, reads and rewrites zip packages,
 * runs Python scripts and captures what part writers produce. Parsing goes through feed:
 * parse_tree builds its tree from the nodes feed hands over, and compare_xml compares two such
 * trees. The capturing functions give a part a writer that appends to a local string, run the
 * output and release the writer before returning. Scripts are written to a folder that belongs to
 * the process, created on first use and removed at normal exit.
 */
#include "part_test_util.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "common/source/ziputil.h"
#include "dovan/document/document.h"
#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/xml/xl_xml/output/workbook_styles_part_xml.h"
#include "mta/table/style/records/style_sheet.h"
#include "python_runner.h"

namespace xml_test {

using kiv::xml::sxml::status_t;
using kiv::xml::sxml::xml_node_t;

void feed(std::string_view xml, const kiv::xml::sxml::SXML_NODE_HANDLER& handler, const char* part_name) {
    // A new parser per call takes the whole text in one finish, so no state passes from one text
    // to the next.
    kiv::xml::sxml::sxml_parser parser(loader_flags);
    parser.init();
    xml_node_t* current = nullptr;
    parser.finish(part_name, xml.data(), xml.size(), current, handler);
}

element_t parse_tree(std::string_view xml) {
    element_t root;
    // Elements begun but not yet ended, innermost last; the node pointer tells which closing call
    // belongs to which entry.
    std::vector<std::pair<const xml_node_t*, element_t>> open;
    const auto make = [](const xml_node_t* n) {
        element_t e;
        e.name = n->name ? n->name : "";
        for (const auto* a = n->attributes; a; a = a->next) e.attributes[a->name] = a->value ? a->value : "";
        if (n->value) e.text = n->value;
        return e;
    };
    const auto add = [&](element_t e) {
        if (open.empty())
            root = std::move(e);
        else
            open.back().second.children.push_back(std::move(e));
    };
    // For <root><a><b/></a></root>, root and a are pushed; b arrives already closed and goes
    // straight into a; closing a moves it into root, and closing root finds the stack empty and
    // sets the result.
    feed(xml, [&](const xml_node_t* n) {
        if (n->type > 1) return status_t::skipped;
        if (!n->closed) {
            open.emplace_back(n, make(n));
        } else if (!open.empty() && open.back().first == n) {
            // The element leaves the stack before add runs, because add attaches to whatever is
            // then on top: the parent.
            element_t e = std::move(open.back().second);
            open.pop_back();
            add(std::move(e));
        } else {
            add(make(n));
        }
        return status_t::done;
    });
    return root;
}

namespace {

void compare_into(const element_t& a, const element_t& b, const std::string& path, std::string& out) {
    const std::string here = path + "/" + a.name;
    if (a.name != b.name) {
        out += here + ": element " + b.name + " in place of " + a.name + "\n";
        // Elements of different names are not compared any deeper, so one replaced element gives
        // one line.
        return;
    }
    for (const auto& [name, value] : a.attributes) {
        const auto it = b.attributes.find(name);
        if (it == b.attributes.end())
            out += here + ": attribute " + name + " missing\n";
        else if (it->second != value)
            out += here + ": " + name + "=\"" + it->second + "\" in place of \"" + value + "\"\n";
    }
    for (const auto& [name, value] : b.attributes)
        if (!a.attributes.count(name)) out += here + ": extra attribute " + name + "=\"" + value + "\"\n";
    if (a.text != b.text) out += here + ": text \"" + b.text + "\" in place of \"" + a.text + "\"\n";
    // Children pair up by position, not by name. Expected a, b, c against actual b, c reports b in
    // place of a, c in place of b, and c missing.
    const size_t n = std::min(a.children.size(), b.children.size());
    for (size_t k = 0; k < n; ++k)
        compare_into(a.children[k], b.children[k], here + "[" + std::to_string(k) + "]", out);
    for (size_t k = n; k < a.children.size(); ++k) out += here + ": child " + a.children[k].name + " missing\n";
    for (size_t k = n; k < b.children.size(); ++k) out += here + ": extra child " + b.children[k].name + "\n";
}

}  // namespace

std::string compare_trees(const element_t& expected, const element_t& actual) {
    std::string out;
    compare_into(expected, actual, "", out);
    return out;
}

std::string compare_xml(std::string_view expected, std::string_view actual) {
    return compare_trees(parse_tree(expected), parse_tree(actual));
}

std::string data_dir() {
    const char* env = std::getenv("KIV_TEST_DATA");
    // An empty variable counts as unset.
    if (env && *env) return env;
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "data").string();
}

std::string zip_entry(const std::string& package, std::string_view name) {
    kiv::zip_archive zip;
    zip.open_zip_file(package);
    std::string bytes = zip.read_entry(name);
    zip.close_zip_file();
    return bytes;
}

// Entries that stay keep their order and the replaced ones follow at the end. The target must be
// another file than the package, which is still being read while the target is written.
void copy_zip_replacing(const std::string& package, const std::string& target,
                        const std::vector<std::pair<std::string, std::string>>& replaced) {
    kiv::zip_archive in;
    in.open_zip_file(package);
    kiv::zip_archive out;
    out.create_zip_file(target);
    const auto write = [&](const std::string& name, const std::string& bytes) {
        out.add_file_to_zip(name);
        out.write_file_stream(name, bytes.data(), static_cast<uint32_t>(bytes.size()));
        out.close_file_in_zip();
    };
    for (const auto& entry : in.entries()) {
        bool taken = false;
        for (const auto& [name, bytes] : replaced)
            if (name == entry.name) taken = true;
        if (!taken) write(entry.name, in.read_entry(entry.name));
    }
    for (const auto& [name, bytes] : replaced) write(name, bytes);
    in.close_zip_file();
    out.close_zip_file();
}

namespace {

// The test process's own temporary folder, removed when the process ends.
struct temp_folder {
    // The process id keeps test processes running side by side out of each other's folder.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kiv_xml_" + std::to_string(::getpid()));
    ~temp_folder() {
        // The error_code overload reports a failed removal without throwing, which would end the
        // process from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

// The same name gives the same path on every call in a process, and an existing file there is left
// in place.
std::string temp_path(std::string_view name) {
    static temp_folder folder;
    std::filesystem::create_directories(folder.path);
    return (folder.path / name).string();
}

bool have_openpyxl() {
    // The import is tried once per process and the answer kept.
    static const bool found = run_python("import openpyxl\nprint('ok')\n").first == 0;
    return found;
}

bool loads_xlsx_packages() {
    kiv::xml_document_t doc;
    try {
        doc.load(fixture("openpyxl_1904").c_str(), false);
    } catch (const std::exception& e) {
        // Only this exact message means no loader; after any other load error the answer is still
        // true, so the tests run and show it.
        return std::string_view(e.what()) != "Loading xlsx packages is not available in this build.";
    }
    return true;
}

std::pair<int, std::string> run_python(const std::string& script) {
    // Every call overwrites the same script file, so calls must not overlap within a process.
    const std::string file = temp_path("script.py");
    {
        // The inner block closes the stream, so the script is fully on disk before Python opens
        // it.
        std::ofstream f(file);
        f << script;
    }
    if (::access("/usr/bin/python3", X_OK) != 0) return {127, ""};
    const auto [status, output] = test_python::capture("/usr/bin/python3 " + file + " 2>&1");
    // A script that ends by a signal has no exit status and is reported as 1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 1, output};
}

std::string written_text(kiv::xml_part_t& part) {
    std::string out;
    part.create_output_resolver(kiv::file_format_enum::xlsx);
    part.set_xml_writer([&](const char* text, uint32_t n) { out.append(text, n); });
    part.output();
    // The writer refers to the local string, so it is released before the function returns.
    part.release_xml_writer();
    return out;
}

std::string write_styles(const kiv::mta::style_sheet& sheet) {
    kiv::workbook_styles_part_t part(nullptr);
    std::string out;
    part.create_output_resolver(kiv::file_format_enum::xlsx);
    // The handler comes from the resolver made just above, and it needs the sheet before output
    // runs.
    static_cast<kiv::workbook_styles_part_xml*>(part.get_output_handler())->set_style_sheet(&sheet);
    part.set_xml_writer([&](const char* text, uint32_t n) { out.append(text, n); });
    part.output();
    part.release_xml_writer();
    return out;
}

}  // namespace xml_test
