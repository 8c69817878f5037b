// Files with tables, comments, pictures, charts and pivot tables that other
// programs wrote: what the document saves reads in python3-openpyxl with the
// same tables, comments, picture anchors and images, charts and pivot tables
// as the original.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "dovan/document/document.h"
#include "fuzz/workbook_compare.h"
#include "package/openpyxl_view.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

class FeatureFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(FeatureFiles, SaveKeepsWhatOpenpyxlReadsAndLoadsAgainAlike) {
    const std::string original = xlsx_fixture(GetParam());
    temp_dir_t dir;
    const std::string saved = dir.file("saved.xlsx");
    kiv::xml_document_t doc;
    kiv::xml_document_t again;
    ASSERT_NO_THROW(doc.load(original.c_str(), false));
    ASSERT_NO_THROW(doc.save(saved.c_str(), kiv::file_format_enum::xlsx));
    ASSERT_NO_THROW(again.load(saved.c_str(), false));
    std::string report;
    for (const std::string& line : kiv::roundtrip::differences(doc, again, 50)) report += line + "\n";
    EXPECT_EQ(report, "");

    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed for /usr/bin/python3";
    const auto [status, output] =
        run_openpyxl_view(dir, "table,comment,image,chart,pivot pair '" + original + "' '" + saved + "'");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("differences 0\n"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FeatureFiles,
                         ::testing::Values("mix_openpyxl_features", "mix_lxw_features", "mix_lo_features",
                                           "mix_lo_pivot"));

}  // namespace
