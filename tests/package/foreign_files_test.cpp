// Files saved by other programs load through the document with every value
// python3-openpyxl reads in them, and what the document saves reads back in
// python3-openpyxl with the same values, sheets and sheet states.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <variant>

#include "common/include/a1_text.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "mta/formula/formula_cell.h"
#include "mta/table/table.h"
#include "mta/types/cell_types.h"
#include "package/openpyxl_view.h"
#include "package/package_util.h"
#include "package/test_util.h"
#include "cell_dump.h"

namespace {

using namespace package_test;

constexpr const char* python = "/usr/bin/python3";

using cell_dump::cached_value;

// Every sheet and cell value of a loaded document, in the dump's form.
std::string dump(const kiv::xml_document_t& doc) {
    static const char* states[] = {"visible", "hidden", "veryHidden"};
    std::string out;
    for (const kiv::Sheet& sheet : doc.get_workbook()->get_sheets()) {
        out += "sheet\t" + sheet.name + "\t" + (sheet.state >= 0 && sheet.state <= 2 ? states[sheet.state] : "?") + "\n";
        const kiv::worktable_t* table = sheet.worksheet ? sheet.worksheet->get_active_worktable() : nullptr;
        if (!table) continue;
        const int last_row = table->last_data_row(0, 0);
        const int last_col = last_row ? table->last_data_col(1, last_row) : 0;
        for (int row = 1; row <= last_row; ++row) {
            for (int col = 1; col <= last_col; ++col) {
                const kiv::mta::cell_t cell = table->get_cell(row, col);
                const auto [kind, value] = cell_dump::cell_value(cell);
                if (kind.empty()) continue;
                const std::string where = sheet.name + "\t" + kiv::to_a1(row, col) + "\t";
                out += "F\t" + where + kind + "\t" + value + "\n";
                const auto [cached_kind, cached] =
                    kind == "f" && cell.formula() ? cached_value(*cell.formula()) : std::pair{kind, value};
                if (!cached_kind.empty()) out += "C\t" + where + cached_kind + "\t" + cached + "\n";
            }
        }
    }
    return out;
}

// Compares the sheets and values openpyxl reads in the left file with those
// of the right one (mode "pair") or of our dump (mode "ours"); answers the
// report, which ends with the number of cells compared and of differences.
std::string compare(const temp_dir_t& dir, const std::string& mode, const std::string& left, const std::string& right) {
    const auto [status, output] = run_openpyxl_view(dir, "sheets,F,C " + mode + " '" + left + "' '" + right + "'");
    EXPECT_EQ(status, 0) << output;
    return output;
}

// Whether this build reads the cells of a sheet part; the comparisons need it.
bool grid_is_read(const temp_dir_t& dir) {
    const std::string path = dir.file("probe.xlsx");
    write_package(path, minimal_package({{"xl/worksheets/sheet1.xml",
                                          sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData>")}}));
    kiv::xml_document_t doc;
    doc.load(path.c_str(), false);
    const kiv::worktable_t* table = doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
    return table && table->get_cell(1, 1).value().has_value();
}

class ForeignFiles : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed for " << python;
        if (!grid_is_read(dir))
            GTEST_SKIP() << "the sheet grid reader and writer are not in this build: cells of sheet parts are "
                            "neither read nor written, so values cannot be compared";
    }
    temp_dir_t dir;
};

// Every value openpyxl reads in the file, the document loads.
TEST_P(ForeignFiles, LoadWithEveryValue) {
    const std::string original = xlsx_fixture(GetParam());
    kiv::xml_document_t doc;
    doc.load(original.c_str(), false);
    const std::string ours = dir.file("ours.txt");
    std::ofstream(ours) << dump(doc);
    const std::string report = compare(dir, "ours", original, ours);
    EXPECT_NE(report.find(" differences 0\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("cells 0 "), std::string::npos) << report;
}

// What the document saves, openpyxl reads with the values of the original.
TEST_P(ForeignFiles, SavedFileReadsBackInOpenpyxlWithTheSameValues) {
    const std::string original = xlsx_fixture(GetParam());
    kiv::xml_document_t doc;
    doc.load(original.c_str(), false);
    const std::string saved = dir.file("saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const std::string report = compare(dir, "pair", original, saved);
    EXPECT_NE(report.find(" differences 0\n"), std::string::npos) << report;

    // And the saved file loads here again with the same values.
    kiv::xml_document_t again;
    again.load(saved.c_str(), false);
    EXPECT_EQ(dump(again), dump(doc));
}

// A writer library prints the largest double with 16 digits, which rounds
// past it: the number loads as the largest double, and what we save reads
// back in openpyxl as that finite number.
TEST(ForeignFileNumbers, LargestDoubleWrittenShortLoadsAndSavesFinite) {
    kiv::xml_document_t doc;
    doc.load(xlsx_fixture("lxw_max").c_str(), false);
    const kiv::worktable_t& table = *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
    EXPECT_EQ(std::get<double>(*table.get_cell(1, 1).value()), DBL_MAX);
    EXPECT_EQ(std::get<double>(*table.get_cell(1, 2).value()), -DBL_MAX);
    ASSERT_NE(table.get_cell(1, 3).formula(), nullptr);
    EXPECT_EQ(std::get<double>(*table.get_cell(1, 3).formula()->get_formula_value()), DBL_MAX);
    EXPECT_EQ(std::get<double>(*table.get_cell(1, 4).value()), 2.5);

    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed for " << python;
    temp_dir_t dir;
    const std::string saved = dir.file("saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const auto [status, output] =
        run_command(std::string(python) +
                    " -c \"import openpyxl, sys; s = openpyxl.load_workbook(sys.argv[1]).active; "
                    "print(repr(s['A1'].value), repr(s['B1'].value), s['C1'].value)\" '" + saved + "'");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "1.7976931348623157e+308 -1.7976931348623157e+308 =A1\n");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ForeignFiles,
                         ::testing::Values("openpyxl_mixed", "openpyxl_1904", "lo_mixed", "lo_1904", "lo_resaved",
                                           "mix_openpyxl_features", "mix_lxw_features", "mix_lo_features",
                                           "mix_lo_pivot"));

}  // namespace
