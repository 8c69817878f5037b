// The hyperlink look over whole columns and whole rows: line styles carry it,
// only cells that need a style of their own get one; and the last message
// after a successful link.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "package/package_util.h"
#include "package/test_util.h"
#include "table/table_fixture.h"

namespace {

using kiv::mta::font_t;
using kiv::mta::style_settings_t;
using kiv::mta::Table;
using kiv::test::range;

bool link_look(const font_t& font) { return font.color.theme == 10 && font.color.rgb == 0 && font.underline == 1; }
bool plain_look(const font_t& font) { return font.color.is_none() && font.underline == 0; }

bool shows_link(const Table& t, int row, int col) { return link_look(t.get_cell_style(row, col).get_font()); }
bool shows_plain(const Table& t, int row, int col) { return plain_look(t.get_cell_style(row, col).get_font()); }

// The number of cells of the column with a style of their own.
int own_styled_cells(const Table& t, int col) {
    if (col > t.columns().size()) return 0;
    const auto& arr = t.columns()[col].styles().array();
    int n = 0;
    for (auto it = arr.begin(); it != arr.end(); ++it) {
        if (it->value != 0) n += arr.run_end(it) - it->start + 1;
    }
    return n;
}

style_settings_t bold_style() {
    style_settings_t s;
    font_t font;
    font.b = true;
    s.set_font(font);
    return s;
}

style_settings_t filled_style() {
    style_settings_t s;
    kiv::mta::fill_t fill;
    fill.patternType = 1;
    s.set_fill(fill);
    return s;
}

class HyperlinkLines : public ::testing::Test {
protected:
    Table table = kiv::test::make_sheet();
    kiv::mta::table_hyperlink_manager& links = table.get_hyperlink_manager();
};

// A value at H5, a bold H7 and a row style on row 9; a link over column H.
TEST_F(HyperlinkLines, WholeColumnLinkStylesTheColumnNotEveryCell) {
    ASSERT_TRUE(table.set_value(5, 8, 42));
    ASSERT_TRUE(table.set_cell_style(7, 8, bold_style()));
    table.set_row_style(9, filled_style());
    ASSERT_TRUE(links.add(range(1, 8, kiv::max_rows, 8), "https://example.com/a"));

    for (int row : {1, 5, 7, 9, 10, kiv::max_rows}) EXPECT_TRUE(shows_link(table, row, 8)) << row;
    EXPECT_TRUE(table.get_cell_style(7, 8).get_font().b);
    EXPECT_TRUE(link_look(table.get_col_style(8).get_font()));
    for (int col : {7, 9}) {
        EXPECT_FALSE(shows_link(table, 5, col)) << col;
        EXPECT_FALSE(shows_link(table, 9, col)) << col;
    }
    // The value cell, the bold cell and the row-styled cell: no more.
    EXPECT_EQ(own_styled_cells(table, 8), 3);

    links.erase(0);
    for (int row : {1, 5, 7, 9, kiv::max_rows}) EXPECT_TRUE(shows_plain(table, row, 8)) << row;
    EXPECT_TRUE(table.get_cell_style(7, 8).get_font().b);
    EXPECT_EQ(own_styled_cells(table, 8), 3);
}

// A column on the far right whose cells were never created, beside a row style.
TEST_F(HyperlinkLines, WholeColumnLinkReachesUncreatedColumnUnderRowStyle) {
    table.set_row_style(4, filled_style());
    ASSERT_TRUE(links.add(range(kiv::max_rows, 200, 1, 201), "Sheet2!A1"));
    for (int col : {200, 201}) {
        EXPECT_TRUE(shows_link(table, 4, col)) << col;
        EXPECT_TRUE(shows_link(table, 3, col)) << col;
        EXPECT_EQ(own_styled_cells(table, col), 1) << col;
    }
}

// Rows 3..4 linked: a value at B3, a bold C4, column E styled.
TEST_F(HyperlinkLines, WholeRowLinkStylesTheRowsNotEveryCell) {
    ASSERT_TRUE(table.set_value(3, 2, 1.5));
    ASSERT_TRUE(table.set_cell_style(4, 3, bold_style()));
    table.set_col_style(5, filled_style());
    ASSERT_TRUE(links.add(range(3, 1, 4, kiv::max_cols), "A1"));

    for (int col : {1, 2, 3, 5, 6, kiv::max_cols}) {
        EXPECT_TRUE(shows_link(table, 3, col)) << col;
        EXPECT_TRUE(shows_link(table, 4, col)) << col;
    }
    EXPECT_TRUE(table.get_cell_style(4, 3).get_font().b);
    EXPECT_TRUE(link_look(table.get_row_style(3).get_font()));
    for (int col : {1, 2, 5}) {
        EXPECT_FALSE(shows_link(table, 2, col)) << col;
        EXPECT_FALSE(shows_link(table, 5, col)) << col;
    }
    int styled = 0;
    for (int col = 1; col <= table.columns().size(); ++col) styled += own_styled_cells(table, col);
    EXPECT_EQ(styled, 4);  // B3, C4, E3 and E4

    links.erase(0);
    for (int col : {1, 2, 3, 5, kiv::max_cols}) {
        EXPECT_TRUE(shows_plain(table, 3, col)) << col;
        EXPECT_TRUE(shows_plain(table, 4, col)) << col;
    }
    EXPECT_TRUE(table.get_cell_style(4, 3).get_font().b);
}

// A successful link leaves the last message as it found it, whatever the
// formula parser said about the text on the way.
TEST_F(HyperlinkLines, LinkLeavesNoStrayMessage) {
    for (const char* target : {"https://example.com/a", "Sheet2!A1", "mailto:x@example.com", "B5"}) {
        kiv::add_msg("earlier message");
        ASSERT_TRUE(links.add(range(1, 1, 1, 1), target)) << target;
        EXPECT_EQ(kiv::test::last_message(), "earlier message") << target;
    }
}

// Saved through a workbook, a link over column H writes a small sheet part
// that another reader sees with the link and its underline.
TEST(HyperlinkLinesSaved, WholeColumnLinkSavesSmallSheet) {
    kiv::xml_document_t doc;
    doc.set_current_file_format(kiv::file_format_enum::grid);
    doc.create_blank_document();
    kiv::worksheet_t* sheet = doc.get_workbook()->add_worksheet("Links", static_cast<size_t>(-1));
    ASSERT_NE(sheet, nullptr);
    kiv::worktable_t* table = sheet->add_worktable(kiv::Rect<long long>{});
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->set_string(2, 8, "see"));
    ASSERT_TRUE(table->get_hyperlink_manager().add(range(1, 8, kiv::max_rows, 8), "https://example.com/a"));

    package_test::temp_dir_t dir;
    const std::string path = dir.file("column_link.xlsx");
    doc.save(path.c_str(), kiv::file_format_enum::xlsx);
    const auto entries = package_test::read_package(path);
    const std::string part = package_test::entry_of(entries, "xl/worksheets/sheet1.xml");
    EXPECT_LT(part.size(), 100000u);
    EXPECT_NE(part.find(R"(<hyperlink ref="H1:H1048576")"), std::string::npos);

    if (!package_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is missing";
    // openpyxl makes a cell object for every cell of a linked range; the
    // script binds the link over the rows the sheet uses only, so that a
    // million empty cells are not made, and prints the ref as saved.
    const std::string script = dir.file("read_link.py");
    std::ofstream(script) << R"(import sys
from openpyxl import load_workbook
from openpyxl.utils.cell import get_column_letter, range_boundaries
from openpyxl.worksheet._reader import WorksheetReader
bind = WorksheetReader.bind_hyperlinks
def bind_used_rows(self):
    for link in self.parser.hyperlinks.hyperlink:
        print(link.ref)
        c1, r1, c2, r2 = range_boundaries(link.ref)
        link.ref = '%s%d:%s%d' % (get_column_letter(c1), r1, get_column_letter(c2), min(r2, self.ws.max_row))
    bind(self)
WorksheetReader.bind_hyperlinks = bind_used_rows
ws = load_workbook(sys.argv[1]).active
c = ws['H2']
print(c.value, c.hyperlink.target if c.hyperlink else None, c.font.u, c.font.color.theme,
      ws.column_dimensions['H'].font.u)
)";
    const auto [status, out] = package_test::run_command("/usr/bin/python3 " + script + " " + path);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "H1:H1048576\nsee https://example.com/a single 10 single\n");
}

}  // namespace
