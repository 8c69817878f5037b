// Pivot tables under row and column edits of their sheet: whole lines
// inserted or deleted before a report move it with its cells; an edit
// that would change part of it (lines opened inside it, any of its lines
// deleted, a band moving any of its cells) is refused, naming it, and
// nothing changes; edits after it, or of other sheets, leave it.
#include <gtest/gtest.h>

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
        ASSERT_NO_FATAL_FAILURE(reload(interface_test::data_file("xlsx/mix_lo_pivot.xlsx")));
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

// The rule, on one axis: lines lo..hi of the report, cross..cross_hi its
// extent across; nullopt when the edit changes part of it.
std::optional<area_t> expected(area_t a, const edit_t& e) {
    int& lo = e.rows ? a.r1 : a.c1;
    int& hi = e.rows ? a.r2 : a.c2;
    const int cross_lo = e.rows ? a.c1 : a.r1;
    const int cross_hi = e.rows ? a.c2 : a.r2;
    const int last = e.at + e.count - 1;
    if (e.band && (e.band_last < cross_lo || e.band_first > cross_hi)) return a;
    if (e.band) return e.at <= hi ? std::nullopt : std::optional<area_t>(a);
    if (e.insert) {
        if (e.at > hi) return a;
        if (e.at > lo) return std::nullopt;
        lo += e.count;
        hi += e.count;
        return a;
    }
    if (e.at > hi) return a;
    if (last >= lo) return std::nullopt;
    lo -= e.count;
    hi -= e.count;
    return a;
}

// Random edits before, inside, across and after the report, whole lines
// and bands, on its sheet and on the other, on a fixed seed, one after
// another: the report moves with its cells, or the edit is refused and
// the sheet and the pivot table save as before, or it is left.
TEST_F(PivotEdits, GeneratedEditsMoveRefuseOrLeaveTheReport) {
    std::mt19937 rng(20261217);
    const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    kiv::iWorksheet* sheet = wb_->get_sheet(1);
    area_t at{3, 1, 7, 2};
    // Each cell of the report holds its place, to be followed.
    for (int r = at.r1; r <= at.r2; ++r)
        for (int c = at.c1; c <= at.c2; ++c) ASSERT_TRUE(sheet->set_num(r, c, r * 100 + c));
    int moved = 0, refused = 0, left = 0;
    for (int i = 0; i < 80; ++i) {
        edit_t e{pick(0, 1) == 1, pick(0, 1) == 1, pick(0, 2) == 0, 0, pick(1, 3), 0, 0, pick(0, 5) != 0};
        e.at = pick(1, 12);
        e.band_first = pick(1, 8);
        e.band_last = e.band_first + pick(0, 4);
        SCOPED_TRACE(std::to_string(i) + ": " + e.text());
        const std::optional<area_t> want = e.pivot_sheet ? expected(at, e) : std::optional<area_t>(at);
        if (!want) {
            const std::string before = saved("before.xlsx");
            EXPECT_FALSE(e.apply(*sheet));
            EXPECT_EQ(message(), "This operation would change part of the pivot table Sums in " + a1(at) +
                                     " of sheet Pivot.");
            EXPECT_EQ(saved("after.xlsx"), before);
            ++refused;
            continue;
        }
        ASSERT_TRUE(e.apply(*wb_->get_sheet(e.pivot_sheet ? 1 : 0))) << message();
        const kiv::range_t& now = pivot()->get_location();
        ASSERT_EQ((area_t{now.first.row, now.first.col, now.last.row, now.last.col}), *want);
        (*want == at ? left : moved) += 1;
        at = *want;
        // The report's cells stand where its location says.
        EXPECT_EQ(sheet->get_num(at.r1, at.c1), 300 + 1);
        EXPECT_EQ(sheet->get_num(at.r2, at.c2), 700 + 2);
    }
    // The seed gives each outcome a fair share.
    EXPECT_GT(moved, 5);
    EXPECT_GT(refused, 5);
    EXPECT_GT(left, 5);
    // The location is saved as it stands, and read back.
    const std::string path = save("moved.xlsx");
    EXPECT_EQ(interface_test::regex_groups(pivot_entry(path),
                                           "<location [^>]*ref=\"([^\"]*)\""),
              std::vector<std::string>{a1(at)});
    // python3-openpyxl reads the pivot table where it stands.
    const std::string script = write("read.py", "import sys, openpyxl\n"
                                                "ws = openpyxl.load_workbook(sys.argv[1])['Pivot']\n"
                                                "print(ws._pivots[0].name, ws._pivots[0].location.ref)\n");
    EXPECT_EQ(test_python::capture("/usr/bin/python3 " + script + " " + path).second, "Sums " + a1(at) + "\n");
    ASSERT_NO_FATAL_FAILURE(reload(path));
    const kiv::range_t& read = pivot()->get_location();
    EXPECT_EQ((area_t{read.first.row, read.first.col, read.last.row, read.last.col}), at);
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
