// Files calculated by LibreOffice calculate here to the results they carry,
// and after an input changes, the recalculated results are what
// python3-openpyxl reads in the saved file.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>

#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "mta/formula/formula_cell.h"
#include "mta/table/cell/cell_view.h"
#include "python_runner.h"

namespace {

namespace fs = std::filesystem;

// An absolute path, so the interpreter does not depend on PATH. openpyxl must be installed for
// this one, or the tests are skipped.
constexpr const char* python = "/usr/bin/python3";

// Without the variable the path is relative, so it resolves only when the test runs from a
// directory that contains tests/data.
std::string fixture(const std::string& name) {
    const char* root = std::getenv("KIV_TEST_DATA");
    return std::string(root ? root : "tests/data") + "/xlsx/" + name;
}

// Gives the exit status and the output. Standard error is merged in, so a Python traceback ends up
// in the message of the assertion that fails.
std::pair<int, std::string> run(const std::string& command) { return test_python::capture(command + " 2>&1"); }

bool have_openpyxl() { return run(std::string(python) + " -c 'import openpyxl'").first == 0; }

// The cached results of every formula cell as openpyxl reads them, one line
// each: sheet, cell, kind (n, s, b, e) and value.
constexpr const char* cached_script = R"PY(
import sys, openpyxl
path = sys.argv[1]
formulas = openpyxl.load_workbook(path)
values = openpyxl.load_workbook(path, data_only=True)
for ws in formulas.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.data_type != 'f':
                continue
            v = values[ws.title][c.coordinate]
            if v.value is None:
                kind, text = '-', ''
            elif v.data_type == 'e':
                kind, text = 'e', str(v.value)
            elif isinstance(v.value, bool):
                kind, text = 'b', '1' if v.value else '0'
            elif isinstance(v.value, (int, float)):
                kind, text = 'n', repr(float(v.value))
            else:
                kind, text = 's', str(v.value)
            print('%s\t%s\t%s\t%s' % (ws.title, c.coordinate, kind, text))
)PY";

// One line of the script's output without its sheet and cell. A number is Python's repr of a float
// ("21.0"), a boolean is "1" or "0", and the kind "-" with empty text marks a formula that has no
// cached result.
struct cached_t {
    std::string kind;
    std::string text;
};

using results_t = std::map<std::pair<std::string, std::string>, cached_t>;

// The process id in the name keeps test processes that run at the same time apart. Two objects
// alive in one process would share the directory, and the first one destroyed would delete it for
// both.
class temp_dir {
public:
    temp_dir() : path_(fs::temp_directory_path() / ("kiv_calc_files_" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
    }
    ~temp_dir() {
        // With an error code remove_all reports a failure instead of throwing it, and an exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Writes the script into the directory, runs it on the file and turns its lines into a map. The
// function returns a value, so it can use EXPECT but not ASSERT: after a failed run it still
// parses whatever was printed.
results_t read_with_openpyxl(const temp_dir& dir, const std::string& path) {
    const std::string script = dir.file("cached.py");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python opens it.
    std::ofstream(script) << cached_script;
    const auto [status, output] = run(std::string(python) + " " + script + " '" + path + "'");
    EXPECT_EQ(status, 0) << output;
    results_t out;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::array<std::string, 4> f;
        std::size_t start = 0;
        for (int i = 0; i < 4; ++i) {
            // Only the first three tabs separate fields. The fourth field takes the rest of the
            // line, so a tab inside a text result stays part of it.
            const std::size_t tab = i < 3 ? line.find('\t', start) : std::string::npos;
            f[static_cast<std::size_t>(i)] = line.substr(start, tab == std::string::npos ? tab : tab - start);
            // After a field without a tab, npos + 1 wraps to 0, so the next substr starts at a
            // valid position even on a line with too few tabs.
            start = tab + 1;
        }
        out[{f[0], f[1]}] = cached_t{f[2], f[3]};
    }
    return out;
}

// "A1" to row and column.
std::pair<int, int> cell_of(const std::string& a1) {
    // Letters are read as base 26 digits with A as 1, and the digits after them as the row: "B10"
    // gives {10, 2} and "AA3" gives {3, 27}. The letters must be upper case.
    std::size_t i = 0;
    int col = 0;
    while (i < a1.size() && std::isalpha(static_cast<unsigned char>(a1[i]))) col = col * 26 + (a1[i++] - 'A' + 1);
    return {std::atoi(a1.c_str() + i), col};
}

// Null means that no sheet has this name or that the sheet has no worksheet. The tests use the
// result unchecked for the sheets they know to be in the fixture.
kiv::worktable_t* sheet_table(kiv::xml_document_t& doc, const std::string& name) {
    for (kiv::Sheet& sheet : doc.get_workbook()->get_sheets()) {
        if (sheet.name == name && sheet.worksheet) return sheet.worksheet->get_active_worktable();
    }
    return nullptr;
}

// Whether our result matches the cached one: numbers within 1e-9 relative.
std::string mismatch(const kiv::mta::formula::formula_cell& cell, const cached_t& expected) {
    const auto& v = cell.get_formula_value();
    // Returns an empty string on a match and otherwise our result as "kind text", so comparing
    // with "" prints what was calculated. "none" and "other" contain no space and so cannot equal
    // an expected text, which has one after its kind.
    std::string ours = "none";
    if (v) {
        // The cases are positions in the value's variant, so they must follow any change to the
        // order of its alternatives.
        switch (v->index()) {
            case 0: {
                if (expected.kind == "n") {
                    const double e = std::strtod(expected.text.c_str(), nullptr);
                    // The allowed difference grows with the expected value but is not below 1e-9:
                    // 2998.8 may be off by about 3e-6, and 0.5 by 1e-9. The lower limit keeps a
                    // result expected to be 0 from needing exact equality.
                    if (std::fabs(std::get<0>(*v) - e) <= 1e-9 * std::max(1.0, std::fabs(e))) return {};
                }
                ours = "n " + std::to_string(std::get<0>(*v));
                break;
            }
            case 1: ours = "s " + std::get<1>(*v); break;
            case 2: ours = std::string("b ") + (std::get<2>(*v) ? "1" : "0"); break;
            case 5:
                // Only the error's sheet text is compared, since that is what the script prints. A
                // message attached to our error plays no part.
                ours = "e " + kiv::mta::cell_t::get_error_string(std::get<5>(*v).get_err_value());
                break;
            default: ours = "other"; break;
        }
    }
    return ours == expected.kind + " " + expected.text ? std::string() : ours;
}

class CalculatedFiles : public ::testing::Test {
protected:
    // Each test gets its own freshly loaded document. The checks run from the cheapest requirement
    // to the last one, and a skip or a failure here keeps the test body from running.
    void SetUp() override {
        if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed for " << python;
        try {
            doc_.load(fixture("lo_calc.xlsx").c_str(), false);
        } catch (const std::exception& e) {
            const std::string what = e.what();
            // Only a loader that is absent from the build leads to a skip. Any other exception is
            // a real failure to read the fixture.
            if (what.find("not available in this build") == std::string::npos) FAIL() << "load: " << what;
            GTEST_SKIP() << "the xlsx loader is not in this build: " << what;
        }
        kiv::worktable_t* calc = sheet_table(doc_, "Calc");
        // Calc!A1 serves as the probe: if it is missing or has no parsed tokens, the sheet's
        // formulas were not read and every comparison would fail for that one reason.
        if (!calc || !calc->get_formula_cell__(1, 1) || calc->get_formula_cell__(1, 1)->get_tokens().empty()) {
            GTEST_SKIP() << "the sheet grid reader and writer are not in this build: the formulas of sheet parts "
                            "are not read, so calculated files cannot be compared";
        }
        expected_ = read_with_openpyxl(dir_, fixture("lo_calc.xlsx"));
        // Without a lower limit an empty map would let expect_results pass without comparing a
        // single cell.
        ASSERT_GE(expected_.size(), 30u);
    }

    // Checks every formula of `expected` against our cached results.
    void expect_results(const results_t& expected) {
        // An ASSERT failing in this helper leaves the helper only, and the calling test goes on.
        // Mismatches use EXPECT, so one run lists all wrong cells up to a missing one.
        for (const auto& [where, value] : expected) {
            kiv::worktable_t* table = sheet_table(doc_, where.first);
            ASSERT_NE(table, nullptr) << where.first;
            const auto [row, col] = cell_of(where.second);
            const kiv::mta::formula::formula_cell* cell = table->get_formula_cell__(row, col);
            ASSERT_NE(cell, nullptr) << where.first << "!" << where.second;
            EXPECT_EQ(mismatch(*cell, value), "") << where.first << "!" << where.second << " should be "
                                                  << value.kind << " " << value.text;
        }
    }

    temp_dir dir_;
    kiv::xml_document_t doc_;
    results_t expected_;
};

TEST_F(CalculatedFiles, OurCalculationGivesTheCachedResults) {
    for (kiv::Sheet& sheet : doc_.get_workbook()->get_sheets()) {
        if (kiv::worktable_t* t = sheet.worksheet ? sheet.worksheet->get_active_worktable() : nullptr) {
            // The loaded results are dropped first. Otherwise a formula that was not calculated
            // could still match through the value that came with the file.
            t->discard_all_formula_value();
        }
    }
    // The calculation is started from one sheet's model, while the check that follows covers the
    // formulas of all sheets, so a full calculation has to reach the whole workbook.
    sheet_table(doc_, "Other Sheet")->get_formula_model().calculate_full();
    expect_results(expected_);
}

TEST_F(CalculatedFiles, AChangedInputRecalculatesItsDependentsIntoTheSavedFile) {
    kiv::worktable_t* inputs = sheet_table(doc_, "Inputs");
    kiv::worktable_t* calc = sheet_table(doc_, "Calc");
    // Calc!A7 compares Inputs!A3 only: a stand-in result there shows
    // whether the calculation touches it.
    ASSERT_TRUE(calc->manually_set_formula_value(7, 1, kiv::mta::cell_value_t{-1.0}));
    ASSERT_TRUE(inputs->set_value(1, 1, 10.0));
    calc->get_formula_model().calculate_dirty();
    EXPECT_EQ(mismatch(*calc->get_formula_cell__(7, 1), cached_t{"n", "-1.0"}), "");
    const kiv::range_t a7{{0, 7, 1, true, false, false}, {0, 7, 1, true, false, false}};
    calc->get_formula_model().calculate_range(&a7);

    // Starts from the old results, so a formula not listed below must still have its old value.
    // That includes Calc!A6 and Calc!A15, which read the input but come out the same.
    results_t expected = expected_;
    // Column B starts at the new input 10 and rises by 2, 3 and so on up to 10, which gives 64 in
    // B10.
    const std::pair<const char*, cached_t> changed[] = {
        {"Calc!A1", {"n", "21.0"}},        {"Calc!B1", {"n", "10.0"}},       {"Calc!B2", {"n", "12.0"}},
        {"Calc!B3", {"n", "15.0"}},        {"Calc!B4", {"n", "19.0"}},       {"Calc!B5", {"n", "24.0"}},
        {"Calc!B6", {"n", "30.0"}},        {"Calc!B7", {"n", "37.0"}},       {"Calc!B8", {"n", "45.0"}},
        {"Calc!B9", {"n", "54.0"}},        {"Calc!B10", {"n", "64.0"}},
        {"Calc!A2", {"n", "8.4"}},         {"Calc!A3", {"n", "103.0"}},      {"Calc!A5", {"s", "abc-10"}},
        {"Calc!A13", {"n", "2998.8"}},     {"Calc!A19", {"n", "11.875"}},    {"Calc!A20", {"s", "n=30"}},
        {"Other Sheet!A1", {"n", "128.0"}}, {"Other Sheet!A2", {"s", "abc-10 total"}},
        {"Other Sheet!A3", {"b", "1"}},
    };
    for (const auto& [where, value] : changed) {
        const std::string text = where;
        // "Other Sheet!A1" splits into "Other Sheet" and "A1". A key the fixture lacks would be
        // added here and then fail as a missing formula.
        const std::size_t bang = text.find('!');
        expected[{text.substr(0, bang), text.substr(bang + 1)}] = value;
    }
    expect_results(expected);

    const std::string saved = dir_.file("recalculated.xlsx");
    doc_.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const results_t read_back = read_with_openpyxl(dir_, saved);
    for (const auto& [where, value] : expected) {
        auto it = read_back.find(where);
        ASSERT_NE(it, read_back.end()) << where.first << "!" << where.second;
        // Numbers are compared with a tolerance, so digits may be written differently. Everything
        // else, including a number against a missing result, must agree in kind and text.
        const bool numbers = value.kind == "n" && it->second.kind == "n";
        if (numbers) {
            const double a = std::strtod(value.text.c_str(), nullptr);
            const double b = std::strtod(it->second.text.c_str(), nullptr);
            EXPECT_NEAR(a, b, 1e-9 * std::max(1.0, std::fabs(a))) << where.first << "!" << where.second;
        } else {
            EXPECT_EQ(it->second.kind + " " + it->second.text, value.kind + " " + value.text)
                << where.first << "!" << where.second;
        }
    }
}

TEST_F(CalculatedFiles, AChangedInputLeavesItsDependentsWithoutResultsAndTheFileAsksForACalculation) {
    // No calculation follows the edit, so the file is saved while the dependents are still waiting
    // for one.
    ASSERT_TRUE(sheet_table(doc_, "Inputs")->set_value(1, 1, 10.0));
    const std::string saved = dir_.file("uncalculated.xlsx");
    doc_.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const results_t read_back = read_with_openpyxl(dir_, saved);
    // The formulas reading Inputs!A1, directly or not, carry no result; the others keep theirs.
    const std::pair<std::string, std::string> dependents[] = {
        {"Calc", "A1"},  {"Calc", "B1"},  {"Calc", "A2"}, {"Calc", "B2"},  {"Calc", "A3"},
        {"Calc", "B3"},  {"Calc", "B4"},  {"Calc", "A5"}, {"Calc", "B5"},  {"Calc", "A6"},
        {"Calc", "B6"},  {"Calc", "B7"},  {"Calc", "B8"}, {"Calc", "B9"},  {"Calc", "B10"},
        {"Calc", "A13"}, {"Calc", "A15"}, {"Calc", "A19"}, {"Calc", "A20"}, {"Other Sheet", "A1"},
    };
    for (const auto& where : dependents) {
        // The script lists formula cells only, so finding the cell shows that the formula itself
        // was saved, and "-" shows that it was saved without a result.
        auto it = read_back.find(where);
        ASSERT_NE(it, read_back.end()) << where.first << "!" << where.second;
        EXPECT_EQ(it->second.kind, "-") << where.first << "!" << where.second;
    }
    for (const auto& where : {std::make_pair(std::string("Calc"), std::string("A7")),
                              std::make_pair(std::string("Calc"), std::string("A18"))}) {
        EXPECT_EQ(read_back.at(where).kind + read_back.at(where).text,
                  expected_.at(where).kind + expected_.at(where).text)
            << where.second;
    }
    // The formulas are there, and the program opening the file calculates them.
    const auto [status, workbook] = run(std::string(python) + " -c \"import zipfile,sys; "
                                        "print(zipfile.ZipFile(sys.argv[1]).read('xl/workbook.xml').decode())\" '" +
                                        saved + "'");
    ASSERT_EQ(status, 0) << workbook;
    // In an xlsx workbook part this attribute asks the opening program to calculate all formulas
    // on load.
    EXPECT_NE(workbook.find("fullCalcOnLoad=\"1\""), std::string::npos) << workbook;
    // scripts/interop.sh has LibreOffice calculate the saved file.
    if (const char* out = std::getenv("KIV_INTEROP_OUT")) {
        // The "edited" directory must already exist, or copy_file throws. Overwriting lets a
        // repeated run replace the earlier copy.
        fs::copy_file(saved, fs::path(out) / "edited" / "lo_calc_input_changed.xlsx",
                      fs::copy_options::overwrite_existing);
    }
}

TEST_F(CalculatedFiles, AWorkbookWhoseFormulasAllHoldResultsKeepsItsCalculationSettings) {
    const std::string saved = dir_.file("as_read.xlsx");
    doc_.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const auto [status, workbook] = run(std::string(python) + " -c \"import zipfile,sys; "
                                        "print(zipfile.ZipFile(sys.argv[1]).read('xl/workbook.xml').decode())\" '" +
                                        saved + "'");
    ASSERT_EQ(status, 0) << workbook;
    // Searches for the bare attribute name, so the attribute is refused with any value, even "0".
    EXPECT_EQ(workbook.find("fullCalcOnLoad"), std::string::npos) << workbook;
}

}  // namespace
