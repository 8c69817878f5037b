// A sheet holding one record that cannot be read (a row height that is a
// text, a cell whose reference is no reference, a number or boolean cell
// holding a text, a row whose number is a text, a merged area overlapping an
// earlier one, an attribute written 64,000 times) loads without it: the
// record, or the one attribute, is left out with a message naming the part,
// the element and the value, and the saved copy reads in python3-openpyxl as
// the file would without that record. An xls file holding a zip is named an
// OLE compound file, as other xls files are.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "mta/table/utils/merge/merge_cell_manager.h"
#include "package/openpyxl_view.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

constexpr const char* lg_sheet_entry = "xl/worksheets/sheet1.xml";

std::string lg_fixture(const std::string& name) { return data_path("xlsx/lenient/" + name + ".xlsx"); }

kiv::worktable_t& lg_sheet(kiv::xml_document_t& doc) {
    return *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
}

// The fixture's package with `bad` taken out of its sheet: the file as it
// would be without the record that cannot be read.
entry_list lg_without(const std::string& fixture, const std::string& bad) {
    entry_list entries = read_package(lg_fixture(fixture));
    for (auto& [name, data] : entries) {
        if (name != lg_sheet_entry) continue;
        const size_t at = data.find(bad);
        EXPECT_NE(at, std::string::npos) << bad;
        if (at != std::string::npos) data.erase(at, bad.size());
    }
    return entries;
}

// A scale the pageSetup writes 64,000 times.
std::string lg_repeated_scale() {
    std::string bad;
    for (int k = 0; k < 64000; ++k) bad += " scale=\"abc\"";
    return bad;
}

struct lg_case {
    const char* fixture;
    std::string bad;  // the record, or attributes, the load leaves out
    std::string message;
};

const std::string lg_part = std::string(lg_sheet_entry) + ", element ";

const lg_case lg_cases[] = {
    {"hand_row_height_text", " ht=\"abc\" customHeight=\"1\"",
     lg_part + "row (row 2): the ht \"abc\" is no number; the row keeps the default height."},
    {"hand_cell_ref_zero", "<c r=\"0\" s=\"1\"><v>99</v></c>",
     lg_part + "c (row 2): the r \"0\" is no cell reference; the cell is left out."},
    {"hand_number_text", "<c r=\"B2\" s=\"1\" t=\"n\"><v>abc</v></c>",
     lg_part + "v (cell B2): the text \"abc\" is no number; the cell is left out."},
    {"hand_overlapping_merges", "<mergeCell ref=\"A2:C2\"/>",
     lg_part + "mergeCell: the ref \"A2:C2\" overlaps the merged area A2:A4 read before it; it is left out."},
    {"hand_boolean_text", "<c r=\"B2\" s=\"1\" t=\"b\"><v>abc</v></c>",
     lg_part + "v (cell B2): the text \"abc\" is no boolean value; the cell is left out."},
    // The row reads as a row without r: the file without its r is the sound one.
    {"hand_row_number_text", " r=\"abc\"",
     lg_part + "row: the r \"abc\" is no row number; its cells are placed by their own references, or as the "
               "row after the one before."},
    // The parser keeps the first of the repeats, which the reader leaves out.
    {"hand_repeated_scale", lg_repeated_scale(), lg_part + "pageSetup: the scale \"abc\" is no number; it is left out."},
};

// Each fixture loads with its message, and the saved copy reads in openpyxl
// as the fixture without its bad record does; the copy loads again without
// a message of its own.
TEST(LenientGridFiles, OneRecordThatCannotBeReadIsLeftOutAndTheRestLoads) {
    temp_dir_t dir;
    std::vector<std::pair<std::string, std::string>> pairs;  // the file without its record, our saved copy
    for (const lg_case& c : lg_cases) {
        SCOPED_TRACE(c.fixture);
        kiv::runtime_message::get().add_msg("before");
        kiv::xml_document_t doc;
        ASSERT_NO_THROW(doc.load(lg_fixture(c.fixture).c_str(), false));
        EXPECT_EQ(kiv::runtime_message::get().text(), c.message);
        const std::string saved = dir.file(std::string(c.fixture) + "_saved.xlsx");
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        const std::string sound = dir.file(std::string(c.fixture) + "_sound.xlsx");
        write_package(sound, lg_without(c.fixture, c.bad));
        pairs.emplace_back(sound, saved);

        kiv::runtime_message::get().add_msg("again");
        kiv::xml_document_t again;
        ASSERT_NO_THROW(again.load(saved.c_str(), false));
        EXPECT_EQ(kiv::runtime_message::get().text(), "again");
    }
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed for /usr/bin/python3";
    for (const auto& [sound, saved] : pairs) {
        const auto [status, output] = run_openpyxl_view(dir, "all pair '" + sound + "' '" + saved + "'");
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find(" differences 0\n"), std::string::npos) << sound << "\n" << output;
    }
}

// What stays of the row, the cells and the areas beside the one left out.
TEST(LenientGridFiles, TheRestOfTheRowAndTheSheetStays) {
    {
        kiv::xml_document_t doc;
        doc.load(lg_fixture("hand_row_height_text").c_str(), false);
        kiv::worktable_t& t = lg_sheet(doc);
        EXPECT_TRUE(t.row_hidden(2));
        EXPECT_EQ(t.get_row_attr_(2).style_id, 1);
        EXPECT_EQ(t.row_outline_level(2), 1);
        EXPECT_FALSE(t.get_custom_row_height(2, 2, kiv::mta::height_unit_enum::point));
        EXPECT_EQ(t.get_custom_row_height(3, 3, kiv::mta::height_unit_enum::point), 30.0);
        EXPECT_EQ(std::get<double>(*t.get_cell(2, 2).value()), 2.5);
    }
    for (const char* fixture : {"hand_cell_ref_zero", "hand_number_text"}) {
        SCOPED_TRACE(fixture);
        kiv::xml_document_t doc;
        doc.load(lg_fixture(fixture).c_str(), false);
        kiv::worktable_t& t = lg_sheet(doc);
        EXPECT_EQ(std::get<int>(*t.get_cell(2, 1).value()), 2);
        EXPECT_EQ(t.get_cell(2, 2).kind(), 0);
        EXPECT_EQ(t.get_cell(2, 2).style_id(), 0);
        EXPECT_EQ(std::get<int>(*t.get_cell(2, 3).value()), std::string(fixture) == "hand_number_text" ? 4 : 3);
        EXPECT_EQ(std::get<double>(*t.get_cell(3, 2).value()), 3.5);
    }
    {
        // The row without a number keeps its cells and its hidden mark.
        kiv::xml_document_t doc;
        doc.load(lg_fixture("hand_row_number_text").c_str(), false);
        kiv::worktable_t& t = lg_sheet(doc);
        EXPECT_EQ(std::get<int>(*t.get_cell(2, 1).value()), 2);
        EXPECT_EQ(std::get<int>(*t.get_cell(2, 3).value()), 4);
        EXPECT_TRUE(t.row_hidden(2));
        EXPECT_FALSE(t.row_hidden(3));
    }
    kiv::xml_document_t doc;
    doc.load(lg_fixture("hand_overlapping_merges").c_str(), false);
    std::vector<std::string> areas;
    for (const kiv::range_t& r : lg_sheet(doc).get_merge_cell_manager().get_merge_cells())
        areas.push_back(std::to_string(r.first.row) + "," + std::to_string(r.first.col) + ":" +
                        std::to_string(r.last.row) + "," + std::to_string(r.last.col));
    EXPECT_EQ(areas, (std::vector<std::string>{"1,5:1,6", "2,1:4,1"}));
}

// An xls workbook holds its theme as a zipped package: it is still named an
// OLE compound file, not read as a package.
TEST(LenientGridFiles, AnXlsFileHoldingAZipIsNamedACompoundFile) {
    const std::string path = data_path("xlsx/refused/hand_compound_theme.xls");
    kiv::xml_document_t doc;
    std::string message = "<nothing thrown>";
    try {
        doc.load(path.c_str(), false);
    } catch (const std::exception& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "The file " + path + " is an OLE compound file (such as an xls workbook), not an xlsx package.");
}

}  // namespace
