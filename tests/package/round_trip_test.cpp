// Every xlsx fixture, loaded, saved and loaded again, holds the same sheets,
// cells, formulas, styles, tables, pictures, comments and defined names: the
// check the package fuzz target makes on every input it can load, here on
// files other programs wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "fuzz/workbook_compare.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

std::filesystem::path fixture_dir() {
    const char* root = std::getenv("KIV_TEST_DATA");
    return std::filesystem::path(root ? root : "tests/data") / "xlsx";
}

// Every package of the fixture folder, so that new fixtures join the check;
// the names keep their extensions.
std::vector<std::string> fixtures() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fixture_dir(), error))
        if (package_test::is_package_fixture(entry.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// The grid of the first sheet.
kiv::worktable_t* values(kiv::xml_document_t& doc) {
    return doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
}

// One test over the whole folder: the packages are listed when it runs, so a
// fixture added later joins without a change here.
TEST(RoundTrip, EveryFixtureKeepsWhatItHoldsThroughSaveAndLoad) {
    const std::vector<std::string> names = fixtures();
    ASSERT_FALSE(names.empty()) << "no xlsx fixtures in " << fixture_dir();
    package_test::temp_dir_t dir;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string original = (fixture_dir() / name).string();
        const std::string saved = dir.file(name);
        kiv::xml_document_t doc;
        kiv::xml_document_t again;
        try {
            doc.load(original.c_str(), false);
            doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
            again.load(saved.c_str(), false);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        const auto differences = kiv::roundtrip::differences(doc, again, 50);
        EXPECT_TRUE(differences.empty()) << joined(differences);
    }
}

// The comparison itself: documents that differ in a value, a formula, a
// style, a sheet, a comment, a table or a defined name are reported with the place and both
// values, and a document equals itself.
TEST(RoundTripComparison, ReportsEachKindOfDifference) {
    const std::string original = (fixture_dir() / "openpyxl_mixed.xlsx").string();
    kiv::xml_document_t base;
    base.load(original.c_str(), false);
    EXPECT_TRUE(kiv::roundtrip::differences(base, base).empty());

    struct change {
        const char* what;
        void (*apply)(kiv::xml_document_t&);
        const char* expected;  // a part of the reported difference
    };
    const change changes[] = {
        {"a number", [](kiv::xml_document_t& d) { values(d)->set_value(1, 1, 0.5); },
         "sheet \"Values\" cell A1 value: first load number"},
        {"a text", [](kiv::xml_document_t& d) { values(d)->set_string(40, 3, "late"); },
         "sheet \"Values\" cell C40 value: first load empty; second load text \"late\""},
        {"a style",
         [](kiv::xml_document_t& d) {
             kiv::mta::style_settings_t bold;
             kiv::mta::font_t font = values(d)->get_cell_style(1, 1).get_font();
             font.b = !font.b;
             bold.set_font(font);
             values(d)->set_cell_style(1, 1, bold);
         },
         "sheet \"Values\" cell A1 style"},
        {"a sheet name", [](kiv::xml_document_t& d) { d.get_workbook()->get_sheets()[1].name = "Renamed"; },
         "sheet 2 name: first load \"Styles\"; second load \"Renamed\""},
        {"a sheet state", [](kiv::xml_document_t& d) { d.get_workbook()->get_sheets()[0].state = 1; },
         "sheet 1 kind and state"},
        {"a comment", [](kiv::xml_document_t& d) { values(d)->get_comments().add(2, 3, "noted", "Ann"); },
         "sheet \"Values\" comment count: first load 0; second load 1"},
        {"a table",
         [](kiv::xml_document_t& d) {
             values(d)->add_tabledef("Listed", kiv::range_t{{0, 30, 1}, {0, 32, 2}}, nullptr);
         },
         "sheet \"Values\" table count: first load 0; second load 1"},
        {"a defined name",
         [](kiv::xml_document_t& d) { values(d)->get_defined_name_manager().remove({"Answer", -1}); },
         "defined name \"Answer\" (workbook): first load"},
        {"a boolean", [](kiv::xml_document_t& d) { values(d)->set_value(1, 3, false); },
         "sheet \"Values\" cell C1 value: first load boolean TRUE; second load boolean FALSE"},
        {"a formula's cached result",
         [](kiv::xml_document_t& d) {
             values(d)->get_cell(1, 5).formula()->set_formula_value(kiv::mta::formula::formula_value_t(84.5));
         },
         "cached number 84.5"},
        {"a row height",
         [](kiv::xml_document_t& d) { values(d)->set_custom_row_height(3, 3, 30, kiv::mta::height_unit_enum::point); },
         "sheet \"Values\" row 3 height: first load default; second load"},
        {"a row style",
         [](kiv::xml_document_t& d) {
             kiv::mta::style_settings_t italic;
             kiv::mta::font_t font;
             font.i = true;
             italic.set_font(font);
             values(d)->set_row_style(9, italic);
         },
         "sheet \"Values\" row 9 style font"},
        // A1 and A2 share a style, found equal at A1: A2's change is still
        // reported, and so is a style given to A2 that another cell had.
        {"a style after an equal one",
         [](kiv::xml_document_t& d) {
             kiv::mta::style_settings_t italic;
             kiv::mta::font_t font = values(d)->get_cell_style(2, 1).get_font();
             font.i = !font.i;
             italic.set_font(font);
             values(d)->set_cell_style(2, 1, italic);
         },
         "sheet \"Values\" cell A2 style font"},
        {"a style another cell has",
         [](kiv::xml_document_t& d) {
             kiv::worktable_t* styles = d.get_workbook()->get_worksheet(size_t{1})->get_active_worktable();
             styles->set_cell_style(2, 1, styles->get_cell_style(1, 1));
         },
         "sheet \"Styles\" cell A2 style font"},
    };
    for (const change& c : changes) {
        kiv::xml_document_t changed;
        changed.load(original.c_str(), false);
        c.apply(changed);
        const auto differences = kiv::roundtrip::differences(base, changed);
        ASSERT_FALSE(differences.empty()) << c.what;
        EXPECT_TRUE(std::any_of(differences.begin(), differences.end(),
                                [&c](const std::string& d) { return d.find(c.expected) != std::string::npos; }))
            << c.what << "\n" << joined(differences);
    }

    // A number is the same whichever way it is held.
    const std::pair<const char*, void (*)(kiv::xml_document_t&)> same[] = {
        {"an int", [](kiv::xml_document_t& d) { values(d)->set_value(1, 1, 42); }},
        {"a long long", [](kiv::xml_document_t& d) { values(d)->set_value(1, 1, 42LL); }},
        {"a double", [](kiv::xml_document_t& d) { values(d)->set_value(1, 1, 42.0); }},
    };
    for (const auto& [what, apply] : same) {
        kiv::xml_document_t changed;
        changed.load(original.c_str(), false);
        apply(changed);
        EXPECT_EQ(joined(kiv::roundtrip::differences(base, changed)), "") << what;
    }
}

}  // namespace
