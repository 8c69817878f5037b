/*
 * Drives a worksheet through its setters, then reads the results back through the getters and
 * through the record behind get_data(), so both the caller's 1-based numbers and the stored form
 * are fixed. Each test builds its own book_t, so no setting carries over from one test to the
 * next. Where the text of a refusal matters, the message is cleared first, so that an older one
 * cannot satisfy the check. The last test instead puts relationships into the sheet's part by hand
 * and runs the loading step over them.
 */
#include <gtest/gtest.h>

#include <set>

#include "document/document_fixture.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"

namespace {

using document_test::book_t;
using document_test::clear_message;
using document_test::last_message;

TEST(Worksheet, Defaults) {
    book_t book({"A"});
    const kiv::worksheet_t& ws = *book.sheet(0);
    EXPECT_EQ(ws.zoom(), 0);
    EXPECT_TRUE(ws.display_lines());
    EXPECT_FALSE(ws.right_to_left());
    // Starting at -1 shows that topleft_cell really writes both numbers.
    int row = -1, col = -1;
    ws.topleft_cell(&row, &col);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 1);
    // Cells count from 1, so 0, 0 means that no active cell or split has been set, while the
    // top-left cell defaults to a real one, A1.
    ws.active_cell(&row, &col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    ws.split_cell(&row, &col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(ws.paper(), 9);
    EXPECT_EQ(ws.print_scale(), 100);
    EXPECT_DOUBLE_EQ(ws.left_margin(), 0.07);
    EXPECT_DOUBLE_EQ(ws.top_margin(), 0.075);
    EXPECT_DOUBLE_EQ(ws.footer_margin(), 0.03);
    EXPECT_TRUE(ws.use_printer_defaults());
    EXPECT_FALSE(ws.black_white_printing());
    EXPECT_EQ(ws.print_errors(), kiv::mta::print_error_enum::displayed);
    EXPECT_EQ(ws.print_copies(), 1);
    EXPECT_EQ(ws.h_pages_fit(), 1);
    EXPECT_EQ(ws.h_print_dpi(), 600);
    EXPECT_FALSE(ws.print_gridlines());
    EXPECT_FALSE(ws.is_hidden());
    EXPECT_TRUE(ws.get_data().header_footer_.scaleWithDoc);
    EXPECT_TRUE(ws.get_data().header_footer_.alignWithMargins);
    ASSERT_EQ(ws.get_data().views.size(), 1u);
    // The first sheet of a workbook is its active one, and its tab is selected;
    // zeros, the ruler and white space show, as in a view that says nothing.
    EXPECT_EQ(ws.get_data().views[0].flags, 0x1f9 | kiv::sheet_view_flag::tabSelected);
    EXPECT_EQ(ws.get_name(), "A");
}

TEST(Worksheet, ViewSettings) {
    book_t book({"A"});
    kiv::worksheet_t& ws = *book.sheet(0);
    ws.set_zoom(150);
    EXPECT_EQ(ws.zoom(), 150);
    // The zoom goes into the view the sheet already has; a second view would change what the file
    // says.
    EXPECT_EQ(ws.get_data().views.size(), 1u);
    ws.set_right_to_left(true);
    EXPECT_TRUE(ws.right_to_left());

    // A view read from a file comes after the default one, which stays the main view.
    kiv::sheet_view loaded;
    loaded.zoomScale = 80;
    book_t read({"B"});
    read.sheet(0)->get_data().views.push_back(loaded);
    EXPECT_EQ(read.sheet(0)->zoom(), 0);
    // Without a view of workbook view 0, setting the zoom makes one in front.
    read.sheet(0)->get_data().views.erase(read.sheet(0)->get_data().views.begin());
    // The loaded view is now the only one. Moving it to workbook view 1 leaves set_zoom no view to
    // write to, so the count must go from 1 to 2.
    read.sheet(0)->get_data().views[0].workbookViewId = 1;
    read.sheet(0)->set_zoom(120);
    ASSERT_EQ(read.sheet(0)->get_data().views.size(), 2u);
    EXPECT_EQ(read.sheet(0)->get_data().views[0].zoomScaleNormal, 120);

    clear_message();
    // Rows run from 1 to 1048576 and columns from 1 to 16384; each of these three calls is one
    // step outside.
    EXPECT_FALSE(ws.set_topleft_cell(0, 1));
    EXPECT_EQ(last_message(), "Invalid cell coordinate.");
    EXPECT_FALSE(ws.set_active_cell(1, 16385));
    EXPECT_FALSE(ws.set_split(1048577, 1));
    EXPECT_TRUE(ws.set_topleft_cell(5, 3));
    EXPECT_TRUE(ws.set_active_cell(7, 2));
    EXPECT_TRUE(ws.set_split(4, 4));
    int row = 0, col = 0;
    ws.topleft_cell(&row, &col);
    // Packs both numbers into one check: 5 * 100 + 3 = 503.
    EXPECT_EQ(row * 100 + col, 503);
    // Either output pointer may be null when the caller wants only the other number.
    ws.active_cell(&row, nullptr);
    EXPECT_EQ(row, 7);
    ws.split_cell(nullptr, &col);
    EXPECT_EQ(col, 4);
    // The rows and columns before the cell are frozen, the selection in the
    // pane that scrolls; at A1 nothing is.
    const kiv::view_pane& pane = *ws.get_data().views[0].pane;
    EXPECT_EQ(pane.state, kiv::mta::pane_state_enum::frozen);
    EXPECT_EQ(pane.activePane, kiv::mta::pane_enum::bottomRight);
    // The split cell is the first one that scrolls, so splitting at row 4, column 4 freezes 4 - 1
    // = 3 columns and 3 rows.
    EXPECT_EQ(pane.xSplit, 3.0);
    EXPECT_EQ(pane.ySplit, 3.0);
    EXPECT_EQ(ws.get_data().views[0].selections.front().pane, int(kiv::mta::pane_enum::bottomRight));
    // Here 1 - 1 = 0 lines would be frozen, so the pane is dropped altogether. The reference pane
    // taken above must not be used after this call.
    EXPECT_TRUE(ws.set_split(1, 1));
    EXPECT_FALSE(ws.get_data().views[0].pane);
    EXPECT_EQ(ws.get_data().views[0].selections.front().pane, 0);
    // row and col still hold 7 and 4, so a getter that wrote nothing would give 704 and fail.
    ws.split_cell(&row, &col);
    EXPECT_EQ(row * 100 + col, 0);
    ws.set_display_lines(false);
    EXPECT_FALSE(ws.display_lines());
    ws.set_hidden(kiv::mta::sheet_state_enum::veryHidden);
    EXPECT_TRUE(ws.is_hidden());
}

TEST(Worksheet, PageBreaks) {
    book_t book({"A"});
    kiv::worksheet_t& ws = *book.sheet(0);
    EXPECT_TRUE(ws.set_row_break(10, true));
    // Setting a break that exists succeeds and leaves a single entry.
    EXPECT_TRUE(ws.set_row_break(10, true));
    EXPECT_EQ(ws.row_break_count(), 1);
    EXPECT_EQ(ws.row_break(0), 10);
    // Breaks are stored under the 0-based line, so row 10 has key 9, and max is the last 0-based
    // column, 16384 - 1 = 16383.
    EXPECT_TRUE(ws.get_data().row_breaks.contains(9));
    EXPECT_EQ(ws.get_data().row_breaks.at(9).max, 16383);
    EXPECT_TRUE(ws.get_data().row_breaks.at(9).manual);
    clear_message();
    EXPECT_FALSE(ws.set_row_break(1048577, true));
    EXPECT_EQ(last_message(), "Row out of range.");
    // The range is checked for removals too, not just when a break is set.
    EXPECT_FALSE(ws.set_row_break(0, false));
    EXPECT_FALSE(ws.set_col_break(16385, true));
    EXPECT_EQ(last_message(), "Column out of range.");

    EXPECT_TRUE(ws.set_col_break(3, true));
    EXPECT_TRUE(ws.set_col_break(8, true));
    EXPECT_EQ(ws.get_data().col_breaks.at(2).max, 1048575);
    // A set is compared because the order in which breaks are listed by index is not part of the
    // contract.
    std::set<int> columns{ws.col_break(0), ws.col_break(1)};
    EXPECT_EQ(columns, (std::set<int>{3, 8}));
    clear_message();
    // Two breaks have the indexes 0 and 1. An index outside them gives -1, which cannot be a real
    // line.
    EXPECT_EQ(ws.col_break(2), -1);
    EXPECT_EQ(last_message(), "Index out of range.");
    EXPECT_EQ(ws.row_break(-1), -1);
    EXPECT_TRUE(ws.set_row_break(10, false));
    EXPECT_EQ(ws.row_break_count(), 0);
}

// A sheet without a worktable breaks across the sheet limits.
TEST(Worksheet, PageBreakWithoutWorktable) {
    book_t book;
    kiv::worksheet_t* ws = book.wb->add_worksheet("bare", 0);
    // Without this precondition the test would only repeat the case of a sheet that has a
    // worktable.
    ASSERT_EQ(ws->get_active_worktable(), nullptr);
    EXPECT_TRUE(ws->set_row_break(5, true));
    EXPECT_TRUE(ws->set_col_break(5, true));
    EXPECT_EQ(ws->get_data().row_breaks.at(4).max, 16383);
    EXPECT_EQ(ws->get_data().col_breaks.at(4).max, 1048575);
}

TEST(Worksheet, PrintSettingsKeepTheirRanges) {
    book_t book({"A"});
    kiv::worksheet_t& ws = *book.sheet(0);
    // A scale that is refused leaves the earlier value in place, here the default 100; nothing is
    // returned to tell the caller.
    ws.set_print_scale(5);
    EXPECT_EQ(ws.print_scale(), 100);
    ws.set_print_scale(400);
    EXPECT_EQ(ws.print_scale(), 400);
    // 71 and 72 lie on either side of the lowest accepted resolution.
    ws.set_h_print_dpi(71);
    EXPECT_EQ(ws.h_print_dpi(), 600);
    ws.set_h_print_dpi(72);
    EXPECT_EQ(ws.h_print_dpi(), 72);
    ws.set_print_copies(0);
    ws.set_first_page_number(-3);
    ws.set_v_pages_fit(2);
    EXPECT_EQ(ws.print_copies(), 1);
    EXPECT_EQ(ws.first_page_number(), 1);
    EXPECT_EQ(ws.v_pages_fit(), 2);
    // A negative margin is not ignored like a bad scale: it replaces the default 0.07 with 0.
    ws.set_left_margin(-1);
    EXPECT_EQ(ws.left_margin(), 0);
    ws.set_header_margin(0.5);
    EXPECT_EQ(ws.header_margin(), 0.5);
    // Valid ids run from 1 to 118, so these are the nearest ones outside. The message is cleared
    // in each round, or the text left by 0 would also pass for 119.
    for (int bad : {0, 119}) {
        clear_message();
        EXPECT_FALSE(ws.set_paper(bad));
        EXPECT_EQ(last_message(), "No such paper id, please refer to the paper id in enum.h.");
    }
    EXPECT_TRUE(ws.set_paper(118));
    EXPECT_EQ(ws.paper(), 118);
    // A size given in units sets the paper id to 0, the very id that set_paper refuses, so the two
    // ways of choosing paper cannot be confused.
    ws.set_paper_size(210, 297, kiv::mta::universal_measure_enum::mm);
    EXPECT_EQ(ws.paper(), 0);
    EXPECT_EQ(ws.get_data().page_setup.paperHeight, 297);
    ws.set_print_gridlines(true);
    EXPECT_TRUE(ws.print_gridlines());
    ws.set_print_gridlines(false);
    EXPECT_FALSE(ws.print_gridlines());
    // Turned off, they are not asked for: a file saved now does not print them.
    EXPECT_EQ(ws.get_data().print_options.gridLines, 0);
    // This stays 1 while print_gridlines() is false, so the getter cannot rest on gridLinesSet
    // alone.
    EXPECT_EQ(ws.get_data().print_options.gridLinesSet, 1);
    ws.set_black_white_printing(true);
    ws.set_use_printer_defaults(false);
    // The whole flag word is compared, so a bit left over from either setting would fail.
    EXPECT_EQ(ws.get_data().page_setup.flags, 0x01);
    ws.set_page_header("&CTitle");
    EXPECT_EQ(ws.page_header(), "&CTitle");
    EXPECT_EQ(ws.get_data().header_footer_.oddHeader, "&CTitle");
}

TEST(Worksheet, WorktablesAndTheirNames) {
    book_t book({"A"});
    kiv::worksheet_t& ws = *book.sheet(0);
    kiv::worktable_t* first = book.table(0);
    EXPECT_EQ(first->get_name(), "A");
    EXPECT_EQ(ws.get_worktable("A"), first);
    EXPECT_EQ(ws.get_worktable(""), nullptr);
    // The number is not a position in the sheet: 0 finds nothing although a first worktable
    // exists.
    EXPECT_EQ(ws.get_worktable(0), nullptr);
    // The new worktable becomes the active one. first is used again below, so adding a table must
    // not move those already there.
    kiv::worktable_t* second = ws.add_worktable({10, 20, 30, 40});
    EXPECT_EQ(ws.get_active_worktable(), second);
    EXPECT_EQ(second->get_rect(), (kiv::Rect<long long>{10, 20, 30, 40}));
    EXPECT_EQ(ws.get_worktables().size(), 2u);
    // The sheet renames its first worktable, even though the second is active now.
    ws.set_table_name__("Renamed");
    EXPECT_EQ(first->get_name(), "Renamed");
    ws.combine_all_tables_();  // changes nothing
    EXPECT_EQ(ws.get_worktables().size(), 2u);
    first->get_hyperlink_manager().add_link__({{0, 1, 1}, {0, 1, 1}}, "x", false, true);
    second->get_hyperlink_manager().add_link__({{0, 1, 1}, {0, 1, 1}}, "y", false, true);
    // Both links cover the same range but sit in different worktables, so the sheet's total is 1 +
    // 1 = 2.
    EXPECT_EQ(ws.get_link_size(), 2u);
}

// In an xlsx package the sheet's hyperlink relationships reach its worktable
// before the worktable finishes its hyperlinks.
TEST(Worksheet, AfterLoadingHandsHyperlinkRelationshipsToTheWorktable) {
    book_t book({"A"});
    kiv::worksheet_t& ws = *book.sheet(0);
    const std::string hyperlink = kiv::relationship_type::hyperlink;
    ws.get_part().rels_items() = {{true, kiv::relationship_type::drawing, "rId1", "../drawings/drawing1.xml"},
                                  {false, hyperlink, "rId2", "https://a.example"},
                                  {false, hyperlink, "rId3", "https://b.example"}};
    auto& links = book.table(0)->get_data().hyperlinks;
    // The link knows its target only by the id rId3; the address has to come from the
    // relationships.
    links.push_back({{{0, 2, 2}, {0, 2, 2}}, "rId3", "", "", ""});
    // The format must be set before the loading step, as the hand-over tested here is the one for
    // xlsx packages.
    book.doc.set_current_file_format(kiv::file_format_enum::xlsx);
    EXPECT_TRUE(ws.after_loading__());
    const auto& items = book.table(0)->get_part().rels_items();
    // Of the three relationships only the two hyperlinks are passed on; the drawing stays with the
    // sheet.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, "rId3");  // copied to the front one by one
    EXPECT_EQ(items[1].id, "rId2");
    EXPECT_EQ(book.table(0)->get_hyperlink_manager().location(0), "https://b.example");
}

}  // namespace
