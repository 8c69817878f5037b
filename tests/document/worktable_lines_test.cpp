// The grid-level records of a sheet follow row and column edits of the cell
// table: conditional formats, validations, protected ranges, the sheet's
// filter and sort ranges and the page breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/include/a1_text.h"
#include "document/document_fixture.h"

namespace {

using document_test::book_t;

using edit_t = document_test::table_edit_t;

constexpr int all_rows = kiv::max_rows;
constexpr int all_cols = kiv::max_cols;

kiv::range_set_t areas(const char* text) {
    kiv::range_set_t set;
    kiv::string_to_cell_range_set(text, set);
    return set;
}

kiv::range_t area(const char* text) {
    kiv::range_t r;
    kiv::string_to_range(text, r);
    return r;
}

// An area as the sheet writes it: a single cell as one reference.
std::string text_of(const kiv::range_t& r) {
    return r.first.row == r.last.row && r.first.col == r.last.col ? kiv::to_a1(r.first.row, r.first.col)
                                                                   : kiv::to_range_string(r);
}

// The areas top to bottom, then left to right.
std::string text_of(const kiv::range_set_t& set) {
    std::vector<kiv::range_t> sorted(set.begin(), set.end());
    std::sort(sorted.begin(), sorted.end(), [](const kiv::range_t& x, const kiv::range_t& y) {
        return std::tie(x.first.row, x.first.col) < std::tie(y.first.row, y.first.col);
    });
    std::string out;
    for (const auto& r : sorted) out += (out.empty() ? "" : " ") + text_of(r);
    return out;
}

kiv::conditional_formatting& add_format(kiv::worktable_t& t, const char* sqref, const char* formula) {
    kiv::conditional_formatting f;
    f.sqref = areas(sqref);
    kiv::cf_rule rule;
    rule.formulas.push_back({formula, ""});
    f.rules.push_back(rule);
    return t.get_data().conditional_formats.emplace_back(std::move(f));
}

kiv::data_validation& add_validation(kiv::worktable_t& t, const char* sqref, const char* formula1,
                                     const char* formula2 = "") {
    auto& validations = t.get_data().validations;
    if (!validations) validations.emplace();
    kiv::data_validation v;
    v.sqref = areas(sqref);
    v.formula1 = formula1;
    v.formula2 = formula2;
    return validations->list.emplace_back(std::move(v));
}

// Each conditional format's areas and first formula, then each validation's
// areas and formulas.
std::string records(const kiv::worktable_t& t) {
    std::string out;
    for (const auto& f : t.get_data().conditional_formats)
        out += "cf " + text_of(f.sqref) + " [" + f.rules.front().formulas.front().text + "]; ";
    if (const auto& v = t.get_data().validations)
        for (const auto& dv : v->list) out += "dv " + text_of(dv.sqref) + " [" + dv.formula1 + "][" + dv.formula2 + "]; ";
    return out;
}

struct area_case {
    const char* name;
    edit_t edit;
    const char* expected;
};

// A conditional format over B2:C5 reading E4, and a validation over B2:B3
// and D6 reading E9: the areas move, grow and shrink with their cells, and
// the formulas, read from the first area's top-left cell, follow.
TEST(WorktableLines, ConditionalFormatsAndValidationsFollowEdits) {
    const area_case cases[] = {
        {"rows inserted inside", {edit_t::insert_row, 1, all_cols, 3, 2}, "cf B2:C7 [B2>$E$6]; dv B2:B5 D8 [$E$11][]; "},
        {"a row inserted above", {edit_t::insert_row, 1, all_cols, 1, 1}, "cf B3:C6 [B3>$E$5]; dv B3:B4 D7 [$E$10][]; "},
        {"a deletion cutting them", {edit_t::delete_row, 1, all_cols, 4, 6}, "cf B2:C3 [B2>#REF!]; dv B2:B3 [$E$6][]; "},
        // The format goes; the validation's first area now is D2.
        {"a deletion taking a whole record", {edit_t::delete_row, 1, all_cols, 2, 5}, "dv D2 [$E$5][]; "},
        // B2:C5 lies across the band's border: its column C grows with the
        // band, column B stays; D6 and E moved.
        {"rows inserted in a narrower band", {edit_t::insert_row, 3, 5, 3, 2},
         "cf B2:B5 C2:C7 [B2>$E$6]; dv B2:B3 D8 [$E$11][]; "},
        {"a column inserted before", {edit_t::insert_col, 1, all_rows, 1, 1}, "cf C2:D5 [C2>$F$4]; dv C2:C3 E6 [$F$9][]; "},
        {"columns deleted", {edit_t::delete_col, 1, all_rows, 3, 4}, "cf B2:B5 [B2>$C$4]; dv B2:B3 [$C$9][]; "},
    };
    for (const auto& c : cases) {
        book_t book({"Sheet1"});
        kiv::worktable_t& t = *book.table(0);
        add_format(t, "B2:C5", "B2>$E$4");
        add_validation(t, "B2:B3 D6", "$E$9");
        ASSERT_TRUE(c.edit.apply(t)) << c.name;
        EXPECT_EQ(records(t), c.expected) << c.name;
    }
}

// A conditional format and a validation over one area reading C7>A1 (or
// $A$1>0) under band edits, beside the areas LibreOffice gives the
// validation in the same edit (scripts/lo_band_shift.py prints them; its
// conditional format keeps its area where cells are inserted). An area across the band's border
// splits: the part in the band moves with its cells, the rest stays. A part
// that moved reads from its own first cell, where that cell stood: a record
// of its own unless its formulas read alike from the record's first cell.
TEST(WorktableLines, AreasAcrossABandsBorderSplit) {
    struct band_case {
        const char* name;
        const char* area;
        const char* formula;
        edit_t edit;
        const char* expected;  // each record's areas and formula
        const char* libreoffice;
    };
    const band_case cases[] = {
        // ws_shift_range_left(10, 14, 4, 3): A10:C14 deleted, D10:E14 moved to A10.
        {"left across the top", "C7:E12", "C7>A1", {edit_t::delete_col, 10, 14, 1, 3}, "C7:E9 [C7>A1]; A10:B12 [A10>B4]",
         "C7:E9 A10:B12"},
        {"left cutting the area", "C7:E12", "C7>A1", {edit_t::delete_col, 10, 14, 4, 4}, "C7:E9 C10:D12 [C7>A1]",
         "C7:E9 C10:D12"},
        // The same cells as LibreOffice's C7:E12 D13:E15.
        {"down across the left", "C7:E12", "C7>A1", {edit_t::insert_row, 4, 5, 10, 3}, "C7:C12 D7:E15 [C7>A1]",
         "C7:E12 D13:E15"},
        {"up across the left", "C7:E12", "C7>A1", {edit_t::delete_row, 4, 5, 8, 9}, "C7:C12 D7:E10 [C7>A1]",
         "C7:C12 D7:E10"},
        {"right across both borders", "C7:E12", "$A$1>0", {edit_t::insert_col, 9, 10, 1, 2},
         "C7:E8 E9:G10 C11:E12 [$A$1>0]", "C7:E8 E9:G10 C11:E12"},
        {"the band moved up over the area", "C7:E12", "C7>A1", {edit_t::delete_row, 3, 5, 1, 20}, "", ""},
        {"wholly inside the band", "D8:E9", "D8>A1", {edit_t::insert_row, 3, 6, 5, 2}, "D10:E11 [D10>A1]", "D10:E11"},
        {"across the band above its edit", "C7:E8", "C7>A1", {edit_t::insert_row, 4, 5, 10, 3}, "C7:E8 [C7>A1]",
         "C7:E8"},
    };
    for (const auto& c : cases) {
        book_t book({"Sheet1"});
        kiv::worktable_t& t = *book.table(0);
        add_format(t, c.area, c.formula);
        add_validation(t, c.area, c.formula);
        ASSERT_TRUE(c.edit.apply(t)) << c.name;
        std::string formats, validations;
        kiv::range_set_t cells;
        for (const auto& f : t.get_data().conditional_formats) {
            formats += (formats.empty() ? "" : "; ") + text_of(f.sqref) + " [" + f.rules.front().formulas.front().text + "]";
            cells.insert(f.sqref.begin(), f.sqref.end());
        }
        if (const auto& v = t.get_data().validations)
            for (const auto& dv : v->list) validations += (validations.empty() ? "" : "; ") + text_of(dv.sqref) + " [" + dv.formula1 + "]";
        EXPECT_EQ(formats, c.expected) << c.name;
        EXPECT_EQ(validations, c.expected) << c.name;
        // The same cells as LibreOffice's areas.
        const auto covered = [](const kiv::range_set_t& set) {
            std::vector<std::pair<int, int>> out;
            for (const auto& r : set)
                for (int row = r.first.row; row <= r.last.row; ++row)
                    for (int col = r.first.col; col <= r.last.col; ++col) out.emplace_back(row, col);
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(covered(cells), covered(*c.libreoffice ? areas(c.libreoffice) : kiv::range_set_t{})) << c.name;
    }
}

// Records of every sheet read the edited one; their own areas stay. A text
// that does not parse, or whose references do not move, stays as written.
TEST(WorktableLines, FormulasOfOtherSheetsFollowAnEditOfTheSheetTheyRead) {
    book_t book({"Sheet1", "Sheet2"});
    kiv::worktable_t& one = *book.table(0);
    kiv::worktable_t& two = *book.table(1);
    add_validation(two, "A1:A3", "Sheet1!$A$1:$A$5");
    add_validation(two, "C1", "((", "sum(B1:B2)");
    add_format(two, "B2:B4", "B2>Sheet1!C3");
    add_format(one, "C1:C2", "sum(b9:b10)>0");

    ASSERT_TRUE(one.insert_row(1, all_cols, 1, 2));
    EXPECT_EQ(records(two), "cf B2:B4 [B2>Sheet1!C5]; dv A1:A3 [Sheet1!$A$3:$A$7][]; dv C1 [((][sum(B1:B2)]; ");
    EXPECT_EQ(records(one), "cf C3:C4 [SUM(B11:B12)>0]; ");

    ASSERT_TRUE(one.delete_col(1, all_rows, 1, 1));
    EXPECT_EQ(records(two), "cf B2:B4 [B2>Sheet1!B5]; dv A1:A3 [#REF!][]; dv C1 [((][sum(B1:B2)]; ");

    // An edit of the sheet itself moves its areas; Sheet1's records stay.
    ASSERT_TRUE(two.insert_row(1, all_cols, 1, 1));
    EXPECT_EQ(records(two), "cf B3:B5 [B3>Sheet1!B5]; dv A2:A4 [#REF!][]; dv C2 [((][SUM(B2:B3)]; ");
    EXPECT_EQ(records(one), "cf B3:B4 [SUM(A11:A12)>0]; ");
}

std::string protected_ranges(const kiv::worktable_t& t) {
    std::vector<std::string> lines;
    for (const auto& [name, r] : t.get_data().protected_ranges) {
        std::string line = name + " " + text_of(r.sqref);
        for (const auto& more : r.more_sqref) line += " " + text_of(more);
        lines.push_back(line + "; ");
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += l;
    return out;
}

TEST(WorktableLines, ProtectedRangesFollowEdits) {
    const area_case cases[] = {
        {"a column inserted before", {edit_t::insert_col, 1, all_rows, 1, 1}, "P C2:D3 F5; Q B8; "},
        {"a row deleted under one", {edit_t::delete_row, 1, all_cols, 8, 8}, "P B2:C3 E5; "},
        // The first area goes: the next one takes its place.
        {"the first area deleted", {edit_t::delete_row, 1, all_cols, 2, 3}, "P E3; Q A6; "},
        {"rows inserted in a narrower band", {edit_t::insert_row, 1, 3, 3, 1}, "P B2:C4 E5; Q A9; "},
    };
    for (const auto& c : cases) {
        book_t book({"Sheet1"});
        kiv::worktable_t& t = *book.table(0);
        auto& ranges = t.get_data().protected_ranges;
        ranges["P"].sqref = area("B2:C3");
        ranges["P"].more_sqref = {area("E5")};
        ranges["Q"].sqref = area("A8");
        ASSERT_TRUE(c.edit.apply(t)) << c.name;
        EXPECT_EQ(protected_ranges(t), c.expected) << c.name;
    }
}

// Protected ranges and ignored errors split alike; neither has formulas.
TEST(WorktableLines, ProtectedRangesAndIgnoredErrorsAcrossABandsBorderSplit) {
    book_t book({"Sheet1"});
    kiv::worktable_t& t = *book.table(0);
    auto& ranges = t.get_data().protected_ranges;
    ranges["P"].sqref = area("C7:E12");
    ranges["P"].more_sqref = {area("H1")};
    auto& ignored = t.get_data().ignored_errors.emplace();
    ignored.errors.push_back({areas("C7:E12 H1"), {}});
    ASSERT_TRUE(t.delete_col(10, 14, 1, 3));
    EXPECT_EQ(protected_ranges(t), "P C7:E9 A10:B12 H1; ");
    EXPECT_EQ(text_of(ignored.errors.front().sqref), "H1 C7:E9 A10:B12");
}

// A sort state's range, then each condition's range ("+" after a descending one).
std::string sort_text(const kiv::mta::sort_state_t& s) {
    std::string out = kiv::to_range_string(s.ref);
    for (const auto& c : s.conditions) out += " " + kiv::to_range_string(c.ref) + (c.descending ? "+" : "");
    return out;
}

std::string filter_state(const kiv::worktable_t& t) {
    const auto& d = t.get_data();
    std::string out;
    if (const auto& f = d.auto_filter) {
        out += "filter " + kiv::to_range_string(f->ref) + " [";
        for (const auto& c : f->columns) out += std::to_string(c.colId) + ",";
        out += "]";
        if (const auto& s = f->sort_state) out += " sort " + sort_text(*s);
    } else {
        out += "no filter";
    }
    if (const auto& s = d.sort_state) out += "; sheet sort " + sort_text(*s);
    return out;
}

// The sheet's filter over A1:D10 with buttons on its second and fourth
// columns and a sort on C, and a sort state of the sheet over F2:G10 with
// two keys, F and then G descending.
TEST(WorktableLines, TheSheetFilterAndSortStateFollowEdits) {
    const area_case cases[] = {
        {"a column inserted inside", {edit_t::insert_col, 1, all_rows, 2, 1},
         "filter A1:E10 [2,4,] sort A2:E10 D2:D10; sheet sort G2:H10 G2:G10 H2:H10+"},
        {"a filtered column deleted", {edit_t::delete_col, 1, all_rows, 2, 2},
         "filter A1:C10 [2,] sort A2:C10 B2:B10; sheet sort E2:F10 E2:E10 F2:F10+"},
        // The sort goes with its column.
        {"the sorted column deleted", {edit_t::delete_col, 1, all_rows, 3, 3},
         "filter A1:C10 [1,2,]; sheet sort E2:F10 E2:E10 F2:F10+"},
        // A key whose column goes leaves the other key.
        {"a sorted column of two deleted", {edit_t::delete_col, 1, all_rows, 6, 6},
         "filter A1:D10 [1,3,] sort A2:D10 C2:C10; sheet sort F2:F10 F2:F10+"},
        {"rows inserted inside", {edit_t::insert_row, 1, all_cols, 5, 2},
         "filter A1:D12 [1,3,] sort A2:D12 C2:C12; sheet sort F2:G12 F2:F12 G2:G12+"},
        {"all its rows deleted", {edit_t::delete_row, 1, all_cols, 1, 10}, "no filter"},
        // The filter lies across the band's border and stays; the sheet's
        // sort lies inside the band.
        {"rows inserted in a narrower band", {edit_t::insert_row, 3, 8, 5, 2},
         "filter A1:D10 [1,3,] sort A2:D10 C2:C10; sheet sort F2:G12 F2:F12 G2:G12+"},
    };
    for (const auto& c : cases) {
        book_t book({"Sheet1"});
        kiv::worktable_t& t = *book.table(0);
        auto& d = t.get_data();
        d.auto_filter = std::make_unique<kiv::mta::auto_filter_t>();
        d.auto_filter->ref = area("A1:D10");
        d.auto_filter->columns.resize(2);
        d.auto_filter->columns[0].colId = 1;
        d.auto_filter->columns[1].colId = 3;
        d.auto_filter->sort_state = std::make_unique<kiv::mta::sort_state_t>();
        d.auto_filter->sort_state->ref = area("A2:D10");
        d.auto_filter->sort_state->conditions.emplace_back().ref = area("C2:C10");
        d.sort_state = std::make_unique<kiv::mta::sort_state_t>();
        d.sort_state->ref = area("F2:G10");
        d.sort_state->conditions.emplace_back().ref = area("F2:F10");
        d.sort_state->conditions.emplace_back().ref = area("G2:G10");
        d.sort_state->conditions.back().descending = true;
        ASSERT_TRUE(c.edit.apply(t)) << c.name;
        EXPECT_EQ(filter_state(t), c.expected) << c.name;
    }
}

std::string breaks(const kiv::page_breaks_t& map) {
    std::vector<int> lines;
    for (const auto& [id, brk] : map) lines.push_back(id + 1);
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (int line : lines) out += std::to_string(line) + " ";
    return out;
}

// Row breaks above rows 5, 10 and the last row, a column break left of C:
// breaks move with their line across the whole sheet only, and go with it.
TEST(WorktableLines, PageBreaksFollowEditsAcrossTheWholeSheet) {
    const area_case cases[] = {
        // The break above the last row is pushed off the sheet.
        {"rows inserted", {edit_t::insert_row, 1, all_cols, 3, 2}, "rows 7 12 cols 3 "},
        {"the row under a break deleted", {edit_t::delete_row, 1, all_cols, 5, 5}, "rows 9 1048575 cols 3 "},
        {"rows inserted in a narrower band", {edit_t::insert_row, 1, 100, 3, 2}, "rows 5 10 1048576 cols 3 "},
        {"a column inserted", {edit_t::insert_col, 1, all_rows, 1, 1}, "rows 5 10 1048576 cols 4 "},
        {"columns deleted", {edit_t::delete_col, 1, all_rows, 2, 3}, "rows 5 10 1048576 cols "},
        {"columns deleted in a narrower band", {edit_t::delete_col, 2, all_rows, 2, 3}, "rows 5 10 1048576 cols 3 "},
    };
    for (const auto& c : cases) {
        book_t book({"Sheet1"});
        kiv::worksheet_t& sheet = *book.sheet(0);
        for (int row : {5, 10, all_rows}) ASSERT_TRUE(sheet.set_row_break(row, true));
        ASSERT_TRUE(sheet.set_col_break(3, true));
        ASSERT_TRUE(c.edit.apply(*book.table(0))) << c.name;
        EXPECT_EQ("rows " + breaks(sheet.get_data().row_breaks) + "cols " + breaks(sheet.get_data().col_breaks),
                  c.expected)
            << c.name;
    }
}

}  // namespace
