// Every xlsx fixture, written by another program, loaded and saved with no
// edit, reads in python3-openpyxl as the original does: values (formula and
// cached views), cell styles, merges, validations, conditional formats,
// tables, comments, pictures, charts, pivot tables, defined names in their
// order, protection, views and panes, column and row sizes, outline levels
// and collapsed marks, page setup, margins, headers and hyperlinks.
//
// What openpyxl does not read (picture links and cropping, header pictures,
// protected ranges, sparklines and other extensions, external link parts)
// the tests of those features check in the saved XML.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dovan/document/document.h"
#include "package/openpyxl_view.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

// Every package of the fixture folder (workbooks, with macros or not, and
// templates), so that new fixtures join the check; the names keep their
// extensions.
std::vector<std::string> writer_fixture_names() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(data_path("xlsx"), error))
        if (is_package_fixture(entry.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Fixtures whose original python3-openpyxl reads otherwise than the package
// format says, so that there is nothing to compare the saved copy with.
const std::map<std::string, const char*> misread_by_openpyxl = {
    {"hand_upper_case", "openpyxl looks part names up with their letter case and finds no sheet"},
    {"hand_duplicate_entries", "openpyxl reads the last of two entries of one name, this library the first"},
};

// The script's report split by fixture: what follows each "== name" line.
std::map<std::string, std::string> reports_by_fixture(const std::string& output) {
    std::map<std::string, std::string> reports;
    std::string* current = nullptr;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(at, end - at);
        if (line.rfind("== ", 0) == 0)
            current = &reports[line.substr(3)];
        else if (current)
            *current += line + "\n";
        at = end + 1;
    }
    return reports;
}

// One test over the whole folder, with one run of openpyxl for all of it.
// With KIV_INTEROP_OUT set, each saved copy is also left in its folder
// "writers" under the fixture's name, for scripts/interop.sh.
TEST(WriterFiles, EverySavedFixtureReadsInOpenpyxlAsTheOriginal) {
    const std::vector<std::string> names = writer_fixture_names();
    ASSERT_FALSE(names.empty()) << "no xlsx fixtures in " << data_path("xlsx");
    temp_dir_t dir;
    std::vector<std::string> saved_names;
    {
        std::ofstream pairs(dir.file("pairs.txt"));
        for (const std::string& file : names) {
            const std::string name = std::filesystem::path(file).stem().string();
            const std::string original = data_path("xlsx/" + file);
            const std::string saved = dir.file(file);
            try {
                kiv::xml_document_t doc;
                doc.load(original.c_str(), false);
                doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
            } catch (const std::exception& e) {
                ADD_FAILURE() << file << " does not load and save: " << e.what();
                continue;
            }
            pairs << name << '\t' << original << '\t' << saved << '\n';
            saved_names.push_back(name);
            if (const char* out = std::getenv("KIV_INTEROP_OUT")) {
                std::filesystem::create_directories(std::string(out) + "/writers");
                std::filesystem::copy_file(saved, std::string(out) + "/writers/" + file,
                                           std::filesystem::copy_options::overwrite_existing);
            }
        }
    }
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed for /usr/bin/python3";
    const auto [status, output] = run_openpyxl_view(dir, "all pairs '" + dir.file("pairs.txt") + "'");
    ASSERT_EQ(status, 0) << output;
    const auto reports = reports_by_fixture(output);
    for (const std::string& name : saved_names) {
        SCOPED_TRACE(name);
        const auto found = reports.find(name);
        ASSERT_NE(found, reports.end()) << output;
        const std::string& report = found->second;
        if (const auto misread = misread_by_openpyxl.find(name); misread != misread_by_openpyxl.end()) {
            std::printf("%s: not compared, %s\n", name.c_str(), misread->second);
            continue;
        }
        // A file openpyxl cannot read has nothing to compare with.
        if (report.find("result " + name + " skipped") != std::string::npos) {
            std::printf("%s.xlsx: not compared, %s", name.c_str(), report.c_str());
            continue;
        }
        EXPECT_NE(report.find(" differences 0\n"), std::string::npos) << report;
    }
}

}  // namespace
