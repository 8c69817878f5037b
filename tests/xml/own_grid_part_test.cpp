// The stand-alone grid part of the library's own layout: a worktable written
// as a worksheet element holding only its grid and its part references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dovan/parts/part_types.h"
#include "grid_book.h"

namespace {

using grid_test::grid_book;

// The grid part of the first sheet as its own output writes it.
std::string write_own_grid(grid_book& b) {
    auto& part = b.table().get_part();
    b.book.doc.set_current_file_format(kiv::file_format_enum::grid);
    part.generate_child_read_id();
    b.strings().init_import_export_map();
    // The library saves packages only: the writer is called as the own
    // layout's saver would call it.
    std::string out;
    part.set_xml_writer([&](const char* text, uint32_t n) { out.append(text, n); });
    kiv::worktable_part_xml(static_cast<const kiv::worktable_part_t&>(part)).output();
    part.get_xml_writer()->submit();
    part.release_xml_writer();
    return out;
}

constexpr const char* own_grid_head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14ac\" "
    "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\">";

TEST(OwnGridPart, AnEmptyWorktableWritesOnlyAnEmptyGrid) {
    grid_book b;
    const std::string xml = write_own_grid(b);
    EXPECT_EQ(xml, std::string(own_grid_head) + "<sheetData/></worksheet>");
}

TEST(OwnGridPart, OutlineSettingsMergesAndPartReferencesComeInTheirOrder) {
    grid_book b;
    b.read_grid(
        "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
        "<mergeCells count=\"1\"><mergeCell ref=\"B2:C3\"/></mergeCells>"
        "<autoFilter ref=\"A1:A4\"/>");
    b.table().summary_below = false;
    // A drawing, a VML drawing and a table part under the grid, each with
    // something to say.
    auto& grid = b.table().get_part();
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    for (const char* type : {"drawing", "vmlDrawing", "table"})
        grid.create_child_part((rel + type).c_str(), nullptr)->alloc_data_buffer(1)[0] = 'x';
    const std::string xml = write_own_grid(b);
    ASSERT_EQ(xml.substr(0, std::string(own_grid_head).size()), own_grid_head);
    const std::string body = xml.substr(std::string(own_grid_head).size());
    EXPECT_EQ(body.substr(0, 48), "<sheetPr><outlinePr summaryBelow=\"0\"/></sheetPr>");
    const auto tree = xml_test::parse_tree(xml);
    std::vector<std::string> names;
    for (const auto& child : tree.children) names.push_back(child.name);
    EXPECT_EQ(names, (std::vector<std::string>{"sheetPr", "sheetData", "mergeCells", "autoFilter", "drawing",
                                               "legacyDrawing", "tableParts"}));
    EXPECT_NE(body.find("<drawing r:id=\"rId1\"/><legacyDrawing r:id=\"rId2\"/><tableParts count=\"1\">"
                        "<tablePart r:id=\"rId3\"/></tableParts></worksheet>"),
              std::string::npos)
        << body;
}

}  // namespace
