// Pivot tables under row and column edits of their sheet: whole lines
// inserted or deleted before a report, with the page fields above it, move
// them with their cells, and so do bands holding all their cells across;
// an edit that would change part of them (lines opened among them, any of
// their lines deleted, a band holding only some of their cells) is refused,
// naming the pivot table, and nothing changes; edits after them, or of
// other sheets, leave them. The same areas refuse cell writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dovan/core/components/src/pivot_table.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "interface/worksheet_impl.h"
#include "interface_fixture.h"
#include "package/package_util.h"
#include "python_runner.h"

namespace pivot_edits {

using interface_test::message;

// The pivot table part of a saved package (its file takes the number of
// its sheet).
std::string pivot_entry(const std::string& path) {
    kiv::zip_archive zip;
    zip.open_zip_file(path);
    std::string name;
    for (const auto& entry : zip.entries())
        if (entry.name.rfind("xl/pivotTables/pivotTable", 0) == 0) name = entry.name;
    zip.close_zip_file();
    return name.empty() ? std::string() : interface_test::package_entry(path, name);
}

// The fixture: sheet "Data" (A1:C7) and sheet "Pivot" with the pivot table
// "Sums" at A3:B7 over Data!A1:C7.
class PivotEdits : public interface_test::document_test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(document_test::SetUp());
        ASSERT_NO_FATAL_FAILURE(open("mix_lo_pivot"));
    }
    // The document is the fixture of that name from now on.
    void open(const std::string& fixture) {
        ASSERT_NO_FATAL_FAILURE(reload(interface_test::data_file(("xlsx/" + fixture + ".xlsx").c_str())));
        ASSERT_STREQ(wb_->get_sheet(1)->name(), "Pivot");
    }

    kiv::pivot_table_t* pivot() {
        auto* sheet = static_cast<kiv::iWorksheet_impl*>(wb_->get_sheet(1))->get_worktable();
        for (const auto& child : *sheet->get_part().get_child_parts())
            if (child->get_type_id() == kiv::part_type::pivot_table)
                return static_cast<kiv::pivot_table_part_t*>(child.get())->get_pivot_table();
        return nullptr;
    }
    // The pivot sheet and the pivot table as saved.
    std::string saved(const char* name) {
        const std::string path = save(name);
        return interface_test::package_entry(path, "xl/worksheets/sheet2.xml") +
               pivot_entry(path);
    }
};

// Where a report stands, 1-based, and the edits of the test.
struct area_t {
    int r1, c1, r2, c2;
    bool operator==(const area_t&) const = default;
};

std::string a1(const area_t& a) {
    auto col = [](int c) {
        std::string s;
        for (; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
        return s;
    };
    return col(a.c1) + std::to_string(a.r1) + ":" + col(a.c2) + std::to_string(a.r2);
}

struct edit_t {
    bool rows;    // row lines, else column lines
    bool insert;  // else a deletion
    bool band;    // a band of cells, else whole lines
    int at, count, band_first, band_last;
    bool pivot_sheet;

    std::string text() const {
        return std::string(pivot_sheet ? "Pivot: " : "Data: ") + (insert ? "insert " : "delete ") +
               std::to_string(count) + (rows ? " rows at " : " columns at ") + std::to_string(at) +
               (band ? " in band " + std::to_string(band_first) + ".." + std::to_string(band_last) : "");
    }
    bool apply(kiv::iWorksheet& ws) const {
        if (!band) {
            if (rows) return insert ? ws.insert_row(at, count) : ws.delete_row(at, at + count - 1);
            return insert ? ws.insert_col(at, count) : ws.delete_col(at, at + count - 1);
        }
        if (rows) {
            return insert ? ws.shift_range_down(band_first, band_last, at, count)
                          : ws.shift_range_up(band_first, band_last, at + count, count);
        }
        return insert ? ws.shift_range_right(band_first, band_last, at, count)
                      : ws.shift_range_left(band_first, band_last, at + count, count);
    }
};

using areas_t = std::vector<area_t>;

// The rule over the areas a pivot table holds (its report, and the page
// fields with the blank row below them): nullopt when the edit changes part
// of them. Each moves only whole: the edit's lines before it, within a band
// holding all its cells across (whole lines hold every cell); an edit
// moving one area and leaving another changes part of them.
std::optional<areas_t> expected(areas_t areas, const edit_t& e) {
    const int band_first = e.band ? e.band_first : 1;
    const int band_last = e.band ? e.band_last : (e.rows ? 16384 : 1048576);
    bool moves = false, leaves = false;
    for (const area_t& a : areas) {
        const int lo = e.rows ? a.r1 : a.c1, hi = e.rows ? a.r2 : a.c2;
        const int cross_lo = e.rows ? a.c1 : a.r1, cross_hi = e.rows ? a.c2 : a.r2;
        if (e.at > hi || band_last < cross_lo || band_first > cross_hi) {
            leaves = true;
            continue;
        }
        if (band_first > cross_lo || band_last < cross_hi) return std::nullopt;
        if (e.insert ? e.at > lo : e.at + e.count - 1 >= lo) return std::nullopt;
        moves = true;
    }
    if (moves && leaves) return std::nullopt;
    if (!moves) return areas;
    for (area_t& a : areas) {
        (e.rows ? a.r1 : a.c1) += e.insert ? e.count : -e.count;
        (e.rows ? a.r2 : a.c2) += e.insert ? e.count : -e.count;
    }
    return areas;
}

area_t area_of(const kiv::range_t& r) { return area_t{r.first.row, r.first.col, r.last.row, r.last.col}; }

// The areas the pivot table holds now.
areas_t held(const kiv::pivot_table_t& pivot) {
    const kiv::pivot_table_t::held_areas_t h = pivot.held_areas();
    areas_t out;
    for (int i = 0; i < h.count; ++i) out.push_back(area_of(h.areas[i]));
    return out;
}

// Random edits before, inside, across and after the areas a pivot table
// holds, whole lines and bands, on its sheet and on the other, on a fixed
// seed, one after another: they move with their cells, or the edit is
// refused and the sheet and the pivot table save as before, or they are
// left. `follow` names cells of the areas (row, column within the first
// area, or within the second with `page`) and the texts they hold.
struct followed_t {
    bool page;
    int row, col;
    const char* text;
};

class GeneratedPivotEdits : public PivotEdits {
protected:
    void run_edits(unsigned seed, int edits, const areas_t& start, const std::vector<followed_t>& follow,
                   bool with_openpyxl = false) {
        std::mt19937 rng(seed);
        const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        kiv::iWorksheet* sheet = wb_->get_sheet(1);
        ASSERT_EQ(held(*pivot()), start);
        areas_t at = start;
        const int reach = std::max(at.front().r2, at.back().c2) + 5;
        int moved = 0, refused = 0, left = 0;
        for (int i = 0; i < edits; ++i) {
            edit_t e{pick(0, 1) == 1, pick(0, 1) == 1, pick(0, 2) == 0, 0, pick(1, 3), 0, 0, pick(0, 5) != 0};
            e.at = pick(1, reach);
            e.band_first = pick(1, 8);
            e.band_last = e.band_first + pick(0, 4);
            SCOPED_TRACE(std::to_string(i) + ": " + e.text());
            const std::optional<areas_t> want = e.pivot_sheet ? expected(at, e) : std::optional<areas_t>(at);
            if (!want) {
                const std::string before = saved("before.xlsx");
                EXPECT_FALSE(e.apply(*sheet));
                EXPECT_EQ(message(), "This operation would change part of the pivot table Sums in " + a1(at.front()) +
                                         " of sheet Pivot.");
                EXPECT_EQ(saved("after.xlsx"), before);
                ++refused;
                continue;
            }
            ASSERT_TRUE(e.apply(*wb_->get_sheet(e.pivot_sheet ? 1 : 0))) << message();
            ASSERT_EQ(held(*pivot()), *want);
            (*want == at ? left : moved) += 1;
            at = *want;
            // The cells of the areas stand where the pivot table says.
            for (const followed_t& f : follow) {
                const area_t& a = f.page ? at.back() : at.front();
                const char* text = sheet->get_text(a.r1 + f.row, a.c1 + f.col);
                EXPECT_STREQ(text ? text : "(none)", f.text);
            }
        }
        // The seed gives each outcome a fair share.
        EXPECT_GT(moved, edits / 16);
        EXPECT_GT(refused, edits / 16);
        EXPECT_GT(left, edits / 16);
        // The location is saved as it stands, and read back.
        const std::string path = save("moved.xlsx");
        EXPECT_EQ(interface_test::regex_groups(pivot_entry(path), "<location [^>]*ref=\"([^\"]*)\""),
                  std::vector<std::string>{a1(at.front())});
        if (with_openpyxl) {
            // python3-openpyxl reads the pivot table where it stands.
            const std::string script = write("read.py", "import sys, openpyxl\n"
                                                        "ws = openpyxl.load_workbook(sys.argv[1])['Pivot']\n"
                                                        "print(ws._pivots[0].name, ws._pivots[0].location.ref)\n");
            EXPECT_EQ(test_python::capture("/usr/bin/python3 " + script + " " + path).second,
                      "Sums " + a1(at.front()) + "\n");
        }
        ASSERT_NO_FATAL_FAILURE(reload(path));
        EXPECT_EQ(held(*pivot()), at);
    }
};

// A report without page fields (its cells left empty by the program that
// wrote it).
TEST_F(GeneratedPivotEdits, Report) { run_edits(20261217, 80, {{3, 1, 7, 2}}, {}, true); }

// Page fields: one above the report (A1:B1, row 2 blank), and two side by
// side (A1:B1 and D1:E1).
TEST_F(GeneratedPivotEdits, ReportWithPageField) {
    ASSERT_NO_FATAL_FAILURE(open("lo_pivot_page"));
    run_edits(20261218, 60, {{3, 1, 15, 2}, {1, 1, 2, 2}},
              {{false, 0, 0, "Region"}, {false, 12, 0, "Total Result"}, {true, 0, 0, "Product"}});
}

TEST_F(GeneratedPivotEdits, ReportWithPageFieldsAcross) {
    ASSERT_NO_FATAL_FAILURE(open("lo_pivot_pages_across"));
    run_edits(20261219, 60, {{3, 1, 7, 2}, {1, 1, 2, 5}},
              {{false, 0, 0, "Region"}, {true, 0, 0, "Product"}, {true, 0, 3, "Year"}});
}

// The pivot table of tests/data/xlsx/lo_pivot_page.xlsx: its report at
// A3:B15 under the page field Product in A1:B1, row 2 blank between. The
// lines of the page field and of the blank row are the report's: deleting
// either, or opening a line below the page field, is refused as a write
// into them is; a row opened above moves the page field with the report.
TEST_F(PivotEdits, PageFieldLinesBelongToTheReport) {
    ASSERT_NO_FATAL_FAILURE(open("lo_pivot_page"));
    kiv::iWorksheet* sheet = wb_->get_sheet(1);
    const std::string before = saved("before.xlsx");
    const std::vector<std::pair<const char*, std::function<bool()>>> refused = {
        {"row 1 deleted", [&] { return sheet->delete_row(1, 1); }},
        {"row 2 deleted", [&] { return sheet->delete_row(2, 2); }},
        {"row opened at 2", [&] { return sheet->insert_row(2, 1); }},
        {"row opened at 3", [&] { return sheet->insert_row(3, 1); }},
        {"page field's value set", [&] { return sheet->set_text(1, 2, "Pen"); }},
        {"blank row set", [&] { return sheet->set_num(2, 1, 1); }},
        {"band of column B shifted down from row 1", [&] { return sheet->shift_range_down(2, 2, 1, 1); }},
    };
    for (const auto& [what, edit] : refused) {
        kiv::add_msg("");
        EXPECT_FALSE(edit()) << what;
        EXPECT_EQ(message(), "This operation would change part of the pivot table Sums in A3:B15 of sheet Pivot.")
            << what;
    }
    sheet->clear_contents(1, 1, 1, 2);
    EXPECT_EQ(message(), "This operation would change part of the pivot table Sums in A3:B15 of sheet Pivot.");
    EXPECT_EQ(saved("after.xlsx"), before);

    ASSERT_TRUE(sheet->set_text(1, 3, "Beside")) << message();
    ASSERT_TRUE(sheet->insert_row(1, 1)) << message();
    EXPECT_EQ(held(*pivot()), (areas_t{{4, 1, 16, 2}, {2, 1, 3, 2}}));
    EXPECT_STREQ(sheet->get_text(2, 1), "Product");
    EXPECT_STREQ(sheet->get_text(4, 1), "Region");
    const std::string path = save("opened.xlsx");
    const std::string script = write("read.py", "import sys, openpyxl\n"
                                                "ws = openpyxl.load_workbook(sys.argv[1])['Pivot']\n"
                                                "print(ws._pivots[0].location.ref, ws['A2'].value, ws['A4'].value)\n");
    EXPECT_EQ(test_python::capture("/usr/bin/python3 " + script + " " + path).second, "A4:B16 Product Region\n");
}

// Two page fields side by side (tests/data/xlsx/lo_pivot_pages_across.xlsx:
// Product in A1:B1, Year in D1:E1, the report at A3:B7): their columns are
// the report's too, the blank column between them included, while cells
// beside the report below them are not.
TEST_F(PivotEdits, PageFieldsAcrossHoldTheirColumns) {
    ASSERT_NO_FATAL_FAILURE(open("lo_pivot_pages_across"));
    kiv::iWorksheet* sheet = wb_->get_sheet(1);
    EXPECT_EQ(held(*pivot()), (areas_t{{3, 1, 7, 2}, {1, 1, 2, 5}}));
    const std::string before = saved("before.xlsx");
    const std::vector<std::pair<const char*, std::function<bool()>>> refused = {
        {"column opened at C", [&] { return sheet->insert_col(3, 1); }},
        {"column C deleted", [&] { return sheet->delete_col(3, 3); }},
        {"columns D:E deleted", [&] { return sheet->delete_col(4, 5); }},
        {"band of columns D:E shifted down from row 1", [&] { return sheet->shift_range_down(4, 5, 1, 1); }},
        {"second page field's value set", [&] { return sheet->set_num(1, 5, 2021); }},
        {"blank column between them set", [&] { return sheet->set_text(1, 3, "x"); }},
        {"blank row set beside the report", [&] { return sheet->set_text(2, 4, "x"); }},
    };
    for (const auto& [what, edit] : refused) {
        kiv::add_msg("");
        EXPECT_FALSE(edit()) << what;
        EXPECT_EQ(message(), "This operation would change part of the pivot table Sums in A3:B7 of sheet Pivot.")
            << what;
    }
    EXPECT_EQ(saved("after.xlsx"), before);

    ASSERT_TRUE(sheet->insert_col(6, 1)) << message();
    ASSERT_TRUE(sheet->set_text(1, 6, "Beside")) << message();
    ASSERT_TRUE(sheet->set_text(3, 4, "Below")) << message();
    ASSERT_TRUE(sheet->shift_range_down(4, 5, 3, 1)) << message();
    ASSERT_TRUE(sheet->insert_col(1, 1)) << message();
    EXPECT_EQ(held(*pivot()), (areas_t{{3, 2, 7, 3}, {1, 2, 2, 6}}));
    EXPECT_STREQ(sheet->get_text(1, 5), "Year");
    EXPECT_STREQ(sheet->get_text(4, 5), "Below");
}

// Where the page fields stand when the location says less, or has no room
// above it: each variant of lo_pivot_page.xlsx (one page field) or
// lo_pivot_pages_across.xlsx (two) with its pivot table part's texts
// replaced holds these areas, and a count that is no number leaves a
// message.
TEST_F(PivotEdits, PageFieldLayouts) {
    struct layout_case {
        const char* what;
        const char* fixture;
        std::vector<std::pair<std::string, std::string>> swaps;
        areas_t areas;
        const char* message;  // a part of the message loading leaves; null: none
    };
    const std::string counts = "rowPageCount=\"1\" colPageCount=\"2\"";
    const std::vector<layout_case> cases = {
        {"no room above: the blank row alone", "lo_pivot_page", {{"ref=\"A3:B15\"", "ref=\"A2:B14\""}},
         {{2, 1, 14, 2}, {1, 1, 1, 2}}, nullptr},
        {"no room above at all", "lo_pivot_page", {{"ref=\"A3:B15\"", "ref=\"A1:B13\""}}, {{1, 1, 13, 2}}, nullptr},
        {"a row count that is no number", "lo_pivot_page", {{"rowPageCount=\"1\"", "rowPageCount=\"one\""}},
         {{3, 1, 15, 2}, {1, 1, 2, 2}}, "the rowPageCount \"one\" is no count"},
        {"no page fields", "lo_pivot_page", {{"<pageField fld=\"1\" hier=\"-1\"/>", ""}}, {{3, 1, 15, 2}}, nullptr},
        {"no counts, across", "lo_pivot_pages_across", {{counts, ""}}, {{3, 1, 7, 2}, {1, 1, 2, 5}}, nullptr},
        {"no counts, down", "lo_pivot_pages_across", {{counts, ""}, {"pageOverThenDown=\"1\" ", ""}},
         {{3, 1, 7, 2}, {1, 1, 2, 2}}, nullptr},
        {"no counts, across wrapping after one", "lo_pivot_pages_across",
         {{counts, ""}, {"pageOverThenDown=\"1\"", "pageOverThenDown=\"true\" pageWrap=\"1\""}},
         {{3, 1, 7, 2}, {1, 1, 2, 2}}, nullptr},
        {"more fields across than there are", "lo_pivot_pages_across", {{counts, "rowPageCount=\"1\" colPageCount=\"9\""}},
         {{3, 1, 7, 2}, {1, 1, 2, 5}}, nullptr},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.what);
        package_test::entry_list entries =
            package_test::read_package(interface_test::data_file((std::string("xlsx/") + c.fixture + ".xlsx").c_str()));
        for (auto& [name, data] : entries) {
            if (name != "xl/pivotTables/pivotTable1.xml") continue;
            for (const auto& [from, to] : c.swaps) {
                const size_t at = data.find(from);
                ASSERT_NE(at, std::string::npos) << from;
                data.replace(at, from.size(), to);
            }
        }
        const std::string path = file("layout.xlsx");
        package_test::write_package(path, entries);
        kiv::add_msg("");
        ASSERT_NO_FATAL_FAILURE(reload(path));
        if (c.message) {
            EXPECT_NE(message().find(c.message), std::string::npos) << message();
        } else {
            EXPECT_EQ(message(), "");
        }
        EXPECT_EQ(held(*pivot()), c.areas);
    }
}

// A table beside a report, sharing its rows: inserting or deleting a
// table column moves the cells of those rows, the report's among them, and
// is refused; the table's own rows added below move none.
TEST_F(PivotEdits, TableColumnEditsBesideTheReportAreRefused) {
    kiv::iWorksheet* sheet = wb_->get_sheet(1);
    ASSERT_TRUE(sheet->insert_col(1, 3)) << message();
    ASSERT_EQ(a1({pivot()->get_location().first.row, pivot()->get_location().first.col,
                  pivot()->get_location().last.row, pivot()->get_location().last.col}),
              "D3:E7");
    ASSERT_TRUE(sheet->set_text(3, 1, "Key"));
    ASSERT_TRUE(sheet->set_text(3, 2, "Value"));
    kiv::iTabledef* table = sheet->add_tabledef("Beside", 3, 1, 6, 2);
    ASSERT_NE(table, nullptr) << message();
    const std::string before = saved("before.xlsx");

    EXPECT_FALSE(table->insert_col(0, "New"));
    EXPECT_EQ(message(), "This operation would change part of the pivot table Sums in D3:E7 of sheet Pivot.");
    table->delete_col_by_index(1);
    EXPECT_EQ(message(), "This operation would change part of the pivot table Sums in D3:E7 of sheet Pivot.");
    EXPECT_STREQ(table->col_name(1), "Value");
    EXPECT_EQ(saved("after.xlsx"), before);
}

// Deleting the source's sheet leaves the report where it is (its cache
// reads ref="#REF!"); deleting the report's own sheet takes the pivot
// table with it. Both save and load again.
TEST_F(PivotEdits, DeletingTheSheets) {
    wb_->delete_sheet(0);
    std::string path = save("no_data.xlsx");
    EXPECT_EQ(interface_test::regex_groups(interface_test::package_entry(path, "", "pivotCacheDefinition1.xml"),
                                           "(<worksheetSource[^>]*>)"),
              std::vector<std::string>{"<worksheetSource ref=\"#REF!\"/>"});
    EXPECT_EQ(interface_test::regex_groups(pivot_entry(path),
                                           "<location [^>]*ref=\"([^\"]*)\""),
              std::vector<std::string>{"A3:B7"});
    ASSERT_NO_FATAL_FAILURE(reload(path));

    ASSERT_TRUE(wb_->add_worksheet("Other"));
    wb_->delete_sheet(0);
    path = save("no_pivot.xlsx");
    EXPECT_EQ(pivot_entry(path), "");
    ASSERT_NO_FATAL_FAILURE(reload(path));
    ASSERT_STREQ(wb_->get_sheet(0)->name(), "Other");
}

}  // namespace pivot_edits
