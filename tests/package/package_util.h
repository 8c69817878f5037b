// Small xlsx packages written entry by entry through the zip layer, and the
// entries of saved packages read back, for the loader and saver tests.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/source/ziputil.h"
#include "python_runner.h"

namespace package_test {

using entry_list = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* ns_main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* ns_rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* ns_pkg_rels = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* ns_types = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr const char* rel_base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline constexpr const char* ct_base = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
inline const std::string rels_ct = "application/vnd.openxmlformats-package.relationships+xml";
inline const std::string sst_ct = std::string(ct_base) + "sharedStrings+xml";

// A test data file's path: below $KIV_TEST_DATA, else tests/data.
inline std::string data_path(const std::string& relative) {
    const char* root = std::getenv("KIV_TEST_DATA");
    return std::string(root ? root : "tests/data") + "/" + relative;
}
// Whether a file of the fixture folder is a package the tests over every
// fixture take: a workbook (.xlsx), a workbook with macros (.xlsm) or a
// template (.xltx, .xltm). The packages refused on purpose lie in "refused".
inline bool is_package_fixture(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".xlsx" || extension == ".xlsm" || extension == ".xltx" || extension == ".xltm";
}
// The path of the xlsx fixture of that name.
inline std::string xlsx_fixture(const std::string& name) { return data_path("xlsx/" + name + ".xlsx"); }

// Runs a shell command; answers its exit status and what it printed, error
// output included.
inline std::pair<int, std::string> run_command(const std::string& command) {
    return test_python::capture(command + " 2>&1");
}

// Writes a python3 script to `script_path` and runs it with /usr/bin/python3
// on the file at `path`; answers its exit status and what it printed.
inline std::pair<int, std::string> run_python(const std::string& script_path, const std::string& script,
                                              const std::string& path) {
    std::ofstream(script_path) << script;
    return run_command("/usr/bin/python3 " + script_path + " '" + path + "'");
}

// Whether /usr/bin/python3 has openpyxl, the reference reader of saved files.
inline bool have_openpyxl() { return test_python::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") == 0; }

// A relationship type and a content type of the spreadsheet namespaces.
inline std::string R(const std::string& type) { return std::string(rel_base) + type; }
inline std::string CT(const std::string& type) { return std::string(ct_base) + type; }

// Writes the entries, in order, as a zip package.
inline void write_package(const std::string& path, const entry_list& entries) {
    kiv::zip_archive zip;
    zip.create_zip_file(path);
    for (const auto& [name, data] : entries) {
        zip.add_file_to_zip(name);
        if (!data.empty()) zip.write_file_stream(name, data.data(), static_cast<uint32_t>(data.size()));
        zip.close_file_in_zip();
    }
    zip.close_zip_file();
}

// Every entry of a package, in archive order.
inline entry_list read_package(const std::string& path) {
    kiv::zip_archive zip;
    zip.open_zip_file(path);
    entry_list out;
    for (const auto& e : zip.entries()) out.emplace_back(e.name, zip.read_entry(e.name));
    zip.close_zip_file();
    return out;
}

inline std::vector<std::string> names_of(const entry_list& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.first);
    return names;
}

inline std::string entry_of(const entry_list& entries, const std::string& name) {
    for (const auto& e : entries)
        if (e.first == name) return e.second;
    return "<missing " + name + ">";
}

inline bool has_entry(const entry_list& entries, const std::string& name) {
    for (const auto& e : entries)
        if (e.first == name) return true;
    return false;
}

// A Relationship element.
inline std::string rel(const std::string& id, const std::string& type, const std::string& target,
                       bool external = false) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"" +
           (external ? " TargetMode=\"External\"" : "") + "/>";
}

inline std::string rels(const std::vector<std::string>& items) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                      "<Relationships xmlns=\"" + std::string(ns_pkg_rels) + "\">";
    for (const auto& item : items) out += item;
    return out + "</Relationships>";
}

// [Content_Types].xml with Defaults (extension, type) and Overrides (part name, type).
inline std::string content_types(const std::vector<std::pair<std::string, std::string>>& defaults,
                                 const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                      "<Types xmlns=\"" + std::string(ns_types) + "\">";
    for (const auto& [ext, type] : defaults) out += "<Default Extension=\"" + ext + "\" ContentType=\"" + type + "\"/>";
    for (const auto& [name, type] : overrides) out += "<Override PartName=\"" + name + "\" ContentType=\"" + type + "\"/>";
    return out + "</Types>";
}

inline std::string workbook_xml(const std::vector<std::pair<std::string, std::string>>& sheets) {
    std::string out = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><workbook xmlns=\"") +
                      ns_main + "\" xmlns:r=\"" + ns_rel + "\"><sheets>";
    int id = 0;
    for (const auto& [name, rid] : sheets)
        out += "<sheet name=\"" + name + "\" sheetId=\"" + std::to_string(++id) + "\" r:id=\"" + rid + "\"/>";
    return out + "</sheets></workbook>";
}

inline std::string sheet_xml(const std::string& inner = "<sheetData/>") {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><worksheet xmlns=\"") + ns_main +
           "\" xmlns:r=\"" + ns_rel + "\">" + inner + "</worksheet>";
}

// A minimal package: a workbook with one sheet, the content types of both and
// the relationships; `extra` entries are added, replacing those of the same name.
inline entry_list minimal_package(const entry_list& extra = {}) {
    entry_list entries = {
        {"[Content_Types].xml",
         content_types({{"rels", "application/vnd.openxmlformats-package.relationships+xml"}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", std::string(ct_base) + "sheet.main+xml"},
                        {"/xl/worksheets/sheet1.xml", std::string(ct_base) + "worksheet+xml"}})},
        {"_rels/.rels", rels({rel("rId1", std::string(rel_base) + "officeDocument", "xl/workbook.xml")})},
        {"xl/workbook.xml", workbook_xml({{"Sheet1", "rId1"}})},
        {"xl/_rels/workbook.xml.rels", rels({rel("rId1", std::string(rel_base) + "worksheet", "worksheets/sheet1.xml")})},
        {"xl/worksheets/sheet1.xml", sheet_xml()},
    };
    for (const auto& e : extra) {
        bool replaced = false;
        for (auto& old : entries)
            if (old.first == e.first) {
                old.second = e.second;
                replaced = true;
            }
        if (!replaced) entries.push_back(e);
    }
    return entries;
}

}  // namespace package_test
