// Shared formula groups read from a file against the same formulas written
// cell by cell: texts, dropped results, calculated values and saved files
// agree under edits (values, a set on one cell of a group, row insertions
// and deletions inside and through the groups, a rename and a deletion of a
// sheet the groups read). The groups cover a plain group, a running total
// (a group reading its own cells), a group reading another group and a
// sheet, a group of two columns and a group of another sheet's cells.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "interface/worksheet_impl.h"
#include "interface_fixture.h"
#include "package/package_util.h"

namespace shared_groups {

using text_at_t = std::function<std::string(int row, int col)>;

std::string col_name(int col) { return std::string(1, static_cast<char>('A' + col - 1)); }

// A group of sheet S: its cells and its formula as each cell reads it.
struct group_t {
    int first_row, first_col, last_row, last_col;
    text_at_t text;
};

const std::vector<group_t>& groups() {
    static const std::vector<group_t> all = {
        {1, 2, 10, 2, [](int r, int) { return "A" + std::to_string(r) + "*2+A" + std::to_string(r + 1); }},
        {2, 4, 10, 4, [](int r, int) { return "D" + std::to_string(r - 1) + "+A" + std::to_string(r); }},
        {1, 5, 10, 5, [](int r, int) { return "B" + std::to_string(r) + "+Other!$A$1"; }},
        {1, 6, 5, 7, [](int r, int c) { return "SUM($A$1:" + col_name(c - 5) + std::to_string(r) + ")"; }},
        {1, 8, 3, 8, [](int r, int) { return "Other!A" + std::to_string(r) + "+1"; }},
    };
    return all;
}

// Sheet S: numbers 1 to 14 in A1:A14, D1 = A1 and the groups, shared or
// each cell with its own text; Other: 100, 200, 300 in A1:A3. The cached
// results are 0 (the tests calculate).
package_test::entry_list package(bool shared) {
    using namespace package_test;
    std::string rows;
    for (int r = 1; r <= 14; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c>";
        if (r == 1) rows += "<c r=\"D1\"><f>A1</f><v>0</v></c>";
        for (std::size_t g = 0; g < groups().size(); ++g) {
            const group_t& group = groups()[g];
            if (r < group.first_row || r > group.last_row) continue;
            for (int c = group.first_col; c <= group.last_col; ++c) {
                const std::string at = col_name(c) + n;
                std::string f;
                if (!shared) {
                    f = "<f>" + group.text(r, c) + "</f>";
                } else if (r == group.first_row && c == group.first_col) {
                    f = "<f t=\"shared\" ref=\"" + at + ":" + col_name(group.last_col) +
                        std::to_string(group.last_row) + "\" si=\"" + std::to_string(g) + "\">" + group.text(r, c) +
                        "</f>";
                } else {
                    f = "<f t=\"shared\" si=\"" + std::to_string(g) + "\"/>";
                }
                rows += "<c r=\"" + at + "\">" + f + "<v>0</v></c>";
            }
        }
        rows += "</row>";
    }
    return {
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/worksheets/sheet2.xml", CT("worksheet+xml")}})},
        {"_rels/.rels", rels({rel("rId1", R("officeDocument"), "xl/workbook.xml")})},
        {"xl/workbook.xml", workbook_xml({{"S", "rId1"}, {"Other", "rId2"}})},
        {"xl/_rels/workbook.xml.rels", rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
                                            rel("rId2", R("worksheet"), "worksheets/sheet2.xml")})},
        {"xl/worksheets/sheet1.xml", sheet_xml("<sheetData>" + rows + "</sheetData>")},
        {"xl/worksheets/sheet2.xml",
         sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\"><v>100</v></c></row><row r=\"2\"><c r=\"A2\"><v>200</v>"
                   "</c></row><row r=\"3\"><c r=\"A3\"><v>300</v></c></row></sheetData>")},
    };
}

constexpr int rows_seen = 22;
constexpr int cols_seen = 8;

// What a cell of S shows: its formula text, whether it has a result, and
// the number it holds.
std::string shown(kiv::iWorksheet* ws, int row, int col) {
    const char* text = ws->get_formula_expr(row, col);
    const int type = ws->cell_type(row, col);
    std::string out = std::string(text ? text : "-") + " type " + std::to_string(type);
    if (type == 1) out += " = " + std::to_string(ws->get_num(row, col));
    return out;
}

void calculate(kiv::iWorksheet* ws) {
    static_cast<kiv::iWorksheet_impl*>(ws)->get_worktable()->get_formula_model().calculate_dirty();
}

class SharedGroups : public interface_test::document_test {
protected:
    void SetUp() override {
        document_test::SetUp();
        const std::string grouped = file("grouped.xlsx");
        const std::string plain = file("plain.xlsx");
        package_test::write_package(grouped, package(true));
        package_test::write_package(plain, package(false));
        doc_->release();
        doc_ = load_document(grouped.c_str());
        if (!doc_) SKIP_WHILE_XLSX_MISSING();
        ASSERT_NE(doc_, nullptr) << run_msg();
        wb_ = doc_->get_workbook();
        twin_ = load_document(plain.c_str());
        ASSERT_NE(twin_, nullptr) << run_msg();
        // Every cached result is 0: calculate them all.
        static_cast<kiv::iWorksheet_impl*>(sheet())->get_worktable()->get_formula_model().calculate_full();
        static_cast<kiv::iWorksheet_impl*>(twin())->get_worktable()->get_formula_model().calculate_full();
    }
    void TearDown() override {
        if (twin_) twin_->release();
        document_test::TearDown();
    }

    kiv::iWorksheet* sheet() const { return wb_->get_sheet(0); }
    kiv::iWorksheet* twin() const { return twin_->get_workbook()->get_sheet(0); }

    // Both documents show the same in every cell of S.
    void expect_alike(const std::string& step) const {
        for (int r = 1; r <= rows_seen; ++r) {
            for (int c = 1; c <= cols_seen; ++c) {
                EXPECT_EQ(shown(sheet(), r, c), shown(twin(), r, c))
                    << step << ", " << col_name(c) << r;
            }
        }
    }

    // Applies the step to both documents, then compares what they show, and
    // again once the dirty formulas are calculated.
    void both(const std::string& step, const std::function<void(kiv::iWorkbook*, kiv::iWorksheet*)>& apply) {
        apply(wb_, sheet());
        apply(twin_->get_workbook(), twin());
        expect_alike(step);
        calculate(sheet());
        calculate(twin());
        expect_alike(step + " (calculated)");
    }

    kiv::iDocument* twin_ = nullptr;
};

TEST_F(SharedGroups, AChangedCellDropsTheResultsOfTheCellsReadingItAlone) {
    expect_alike("loaded");
    // The groups are filed as groups, but for the running total, which
    // reads its own cells.
    kiv::worktable_t* table = static_cast<kiv::iWorksheet_impl*>(sheet())->get_worktable();
    for (const auto& [row, col, grouped] : {std::tuple{5, 2, true}, {5, 5, true}, {3, 7, true}, {2, 8, true},
                                            std::tuple{5, 4, false}}) {
        EXPECT_EQ(table->get_formula_cell__(row, col)->group_filing__() != nullptr, grouped) << col_name(col) << row;
    }
    EXPECT_EQ(sheet()->get_num(5, 2), 16);    // A5*2+A6
    EXPECT_EQ(sheet()->get_num(10, 4), 55);   // the running total of A1:A10
    EXPECT_EQ(sheet()->get_num(3, 5), 110);   // B3+Other!$A$1
    EXPECT_EQ(sheet()->get_num(2, 8), 201);   // Other!A2+1
    ASSERT_TRUE(sheet()->set_num(5, 1, 50));
    // B4 and B5 read A5, and E4 and E5 read them; the other cells of their
    // groups keep their results.
    for (int r : {4, 5}) {
        EXPECT_EQ(sheet()->cell_type(r, 2), -1) << r;
        EXPECT_EQ(sheet()->cell_type(r, 5), -1) << r;
    }
    for (int r : {3, 6}) {
        EXPECT_EQ(sheet()->cell_type(r, 2), 1) << r;
        EXPECT_EQ(sheet()->cell_type(r, 5), 1) << r;
    }
    calculate(sheet());
    EXPECT_EQ(sheet()->get_num(5, 2), 106);
    EXPECT_EQ(sheet()->get_num(4, 2), 58);
    EXPECT_EQ(sheet()->get_num(10, 4), 100);
}

TEST_F(SharedGroups, EditsLeaveTheGroupsAsTheSameFormulasCellByCell) {
    std::mt19937 random(20261217);
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int step = 0; step < 40; ++step) {
        const int kind = pick(0, 6);
        const int row = pick(1, 12);
        const int col = pick(2, 8);
        const double value = pick(-50, 50);
        std::string name = "step " + std::to_string(step) + " kind " + std::to_string(kind) + " row " +
                           std::to_string(row) + " col " + std::to_string(col);
        both(name, [&](kiv::iWorkbook* wb, kiv::iWorksheet* ws) {
            switch (kind) {
                case 0:
                case 1: ws->set_num(row, 1, value); break;
                case 2: ws->set_num(row, col, value); break;  // over a formula, a group's cell maybe
                case 3: ws->set_formula(row, col, ("A" + std::to_string(row) + "*3").c_str()); break;
                case 4: ws->insert_row(row, 1 + row % 2); break;
                case 5: ws->delete_row(row, row + row % 2); break;
                default: wb->get_sheet(1)->set_num(1 + row % 3, 1, value); break;
            }
        });
        if (HasFailure()) return;
    }
    both("rename", [](kiv::iWorkbook* wb, kiv::iWorksheet*) { wb->rename_sheet(1, "Other 2"); });
    const std::string renamed = save("renamed.xlsx");
    if (package_test::have_openpyxl()) {
        // openpyxl reads every cell's formula as this document shows it.
        const char* check = R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["S"]
for row in ws.iter_rows(min_row=1, max_row=22, max_col=8):
    for c in row:
        if isinstance(c.value, str) and c.value.startswith("="):
            print(c.coordinate, c.value[1:])
)";
        const auto [status, output] = package_test::run_python(file("check.py"), check, renamed);
        ASSERT_EQ(status, 0) << output;
        std::string expected;
        for (int r = 1; r <= rows_seen; ++r) {
            for (int c = 1; c <= cols_seen; ++c) {
                if (const char* text = sheet()->get_formula_expr(r, c))
                    expected += col_name(c) + std::to_string(r) + " " + text + "\n";
            }
        }
        EXPECT_EQ(output, expected);
    }
    both("delete", [](kiv::iWorkbook* wb, kiv::iWorksheet*) { wb->delete_sheet(1); });
    // What is saved loads again as it was.
    ASSERT_NO_FATAL_FAILURE(reload(save("deleted.xlsx")));
    for (int r = 1; r <= rows_seen; ++r) {
        for (int c = 1; c <= cols_seen; ++c) {
            const char* text = sheet()->get_formula_expr(r, c);
            const char* expected = twin()->get_formula_expr(r, c);
            EXPECT_EQ(std::string(text ? text : "-"), std::string(expected ? expected : "-")) << col_name(c) << r;
        }
    }
}

// A package of the one sheet S holding the rows.
package_test::entry_list sheet_s_package(const std::string& rows) {
    using namespace package_test;
    return {{"[Content_Types].xml",
             content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                           {{"/xl/workbook.xml", CT("sheet.main+xml")},
                            {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")}})},
            {"_rels/.rels", rels({rel("rId1", R("officeDocument"), "xl/workbook.xml")})},
            {"xl/workbook.xml", workbook_xml({{"S", "rId1"}})},
            {"xl/_rels/workbook.xml.rels", rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml")})},
            {"xl/worksheets/sheet1.xml", sheet_xml("<sheetData>" + rows + "</sheetData>")}};
}

// Random groups of sheet S, each cell of a group reading the group's
// formula moved to it: references with relative and absolute parts, cells
// and ranges, read from its first cell's text by followers that stand
// anywhere in its range.
class GroupTexts : public interface_test::document_test {
protected:
    struct reference_t {
        int row, col;  // the part read at the first cell, or the fixed part
        bool row_abs, col_abs;
    };
    struct random_group_t {
        int first_row, first_col, last_row, last_col;
        std::vector<std::vector<reference_t>> terms;  // a cell or a range each
        std::set<std::pair<int, int>> cells;          // the followers
    };

    static std::string column(int col) {
        std::string out;
        for (; col > 0; col = (col - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (col - 1) % 26));
        return out;
    }
    // The group's formula as the cell (row, col) reads it, with `down` rows
    // opened above every cell it reads.
    static std::string text_at(const random_group_t& g, int row, int col, int down = 0) {
        std::string text;
        for (const auto& term : g.terms) {
            if (!text.empty()) text += "+";
            std::string part;
            for (const reference_t& ref : term) {
                if (!part.empty()) part += ":";
                part += (ref.col_abs ? "$" : "") + column(ref.col_abs ? ref.col : ref.col + col - g.first_col) +
                        (ref.row_abs ? "$" : "") + std::to_string((ref.row_abs ? ref.row : ref.row + row - g.first_row) + down);
            }
            text += term.size() == 2 ? "SUM(" + part + ")" : part;
        }
        return text;
    }

    void SetUp() override {
        document_test::SetUp();
        std::mt19937 random(8224);
        const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        std::map<std::pair<int, int>, std::string> cells;  // (row, col) -> the c element's content
        for (int g = 0; g < 6; ++g) {
            random_group_t group;
            group.first_row = 1 + 20 * g;
            group.first_col = pick(2, 30);
            group.last_row = group.first_row + pick(1, 15);
            group.last_col = group.first_col + pick(0, 40);
            for (int t = pick(1, 12); t > 0; --t) {
                std::vector<reference_t> term{{pick(1, 9999), pick(1, 700), pick(0, 3) == 0, pick(0, 3) == 0}};
                // A range's ends move alike, the second below and right of the first.
                if (pick(0, 1)) {
                    const reference_t& first = term.front();
                    term.push_back({first.row + pick(0, 50), first.col + pick(0, 20), first.row_abs, first.col_abs});
                }
                group.terms.push_back(std::move(term));
            }
            for (int f = pick(1, 12); f > 0; --f)
                group.cells.emplace(pick(group.first_row, group.last_row), pick(group.first_col, group.last_col));
            group.cells.erase({group.first_row, group.first_col});
            const std::string si = std::to_string(g);
            cells[{group.first_row, group.first_col}] =
                "<f t=\"shared\" ref=\"" + column(group.first_col) + std::to_string(group.first_row) + ":" +
                column(group.last_col) + std::to_string(group.last_row) + "\" si=\"" + si + "\">" +
                text_at(group, group.first_row, group.first_col) + "</f><v>0</v>";
            for (const auto& [r, c] : group.cells) cells[{r, c}] = "<f t=\"shared\" si=\"" + si + "\"/><v>0</v>";
            groups_.push_back(std::move(group));
        }
        std::string rows;
        int row = 0;
        for (const auto& [at, content] : cells) {
            if (at.first != row) {
                if (row) rows += "</row>";
                row = at.first;
                rows += "<row r=\"" + std::to_string(row) + "\">";
            }
            rows += "<c r=\"" + column(at.second) + std::to_string(at.first) + "\">" + content + "</c>";
        }
        rows += "</row>";
        const std::string path = file("groups.xlsx");
        package_test::write_package(path, sheet_s_package(rows));
        ASSERT_NO_FATAL_FAILURE(reload(path));
    }

    kiv::iWorksheet* sheet() const { return wb_->get_sheet(0); }

    // Every follower shows the group's formula moved to it (`down` rows
    // opened above the groups and what they read), the texts handed out staying as they were while the
    // others are read; the length the edits check is at least the text's.
    void expect_texts(int down, const std::string& step) {
        kiv::worktable_t* table = static_cast<kiv::iWorksheet_impl*>(sheet())->get_worktable();
        std::vector<std::pair<const char*, std::string>> handed;
        for (const random_group_t& g : groups_) {
            for (const auto& [r, c] : g.cells) {
                const char* text = sheet()->get_formula_expr(r + down, c);
                ASSERT_NE(text, nullptr) << step << " " << column(c) << r + down;
                handed.emplace_back(text, text_at(g, r, c, down));
                const auto* cell = table->get_formula_cell__(r + down, c);
                EXPECT_GE(cell->display_size_bound(), std::string(text).size()) << step << " " << column(c) << r;
            }
        }
        for (const auto& [text, expected] : handed) EXPECT_EQ(text, expected) << step;
    }

    std::vector<random_group_t> groups_;
};

TEST_F(GroupTexts, FollowersShowTheirGroupsFormulaMovedToThemThroughEditsAndSaving) {
    ASSERT_NO_FATAL_FAILURE(expect_texts(0, "loaded"));
    // Rows opened above every group move the groups and what they read.
    ASSERT_TRUE(sheet()->insert_row(1, 3)) << run_msg();
    ASSERT_NO_FATAL_FAILURE(expect_texts(3, "rows opened"));
    // Saved, the followers stay followers of their groups, with no text.
    const std::string saved = save("saved.xlsx");
    const std::string xml = package_test::entry_of(package_test::read_package(saved), "xl/worksheets/sheet1.xml");
    std::size_t followers = 0;
    for (const random_group_t& g : groups_) followers += g.cells.size();
    std::size_t without_text = 0;
    for (std::size_t at = xml.find("<f t=\"shared\" si="); at != std::string::npos;
         at = xml.find("<f t=\"shared\" si=", at + 1))
        ++without_text;
    EXPECT_EQ(without_text, followers);
    ASSERT_NO_FATAL_FAILURE(reload(saved));
    ASSERT_NO_FATAL_FAILURE(expect_texts(3, "reloaded"));
    ASSERT_TRUE(sheet()->delete_row(1, 3)) << run_msg();
    ASSERT_NO_FATAL_FAILURE(expect_texts(0, "rows deleted"));
}

// A follower whose text an edit would make longer than a file may hold is
// measured by its own text: B9 reads A9 where the group's first cell reads
// A1, and opening a row above makes it read A10, a character more in each
// of its 2,049 references (8,195 characters).
TEST_F(GroupTexts, AnEditLengtheningAFollowerPastTheLimitIsRefused) {
    std::string text = "A1";
    for (int i = 1; i < 2049; ++i) text += "+A1";
    std::string rows = "<row r=\"1\"><c r=\"B1\"><f t=\"shared\" ref=\"B1:B9\" si=\"0\">" + text +
                       "</f><v>0</v></c></row>";
    for (int r = 2; r <= 9; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"B" + n + "\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>";
    }
    const std::string path = file("limit.xlsx");
    package_test::write_package(path, sheet_s_package(rows));
    ASSERT_NO_FATAL_FAILURE(reload(path));
    EXPECT_FALSE(sheet()->insert_row(1, 1));
    EXPECT_EQ(std::string(run_msg()),
              "This operation would make the formula in cell S!B9 8195 characters long as stored; a formula may have "
              "at most 8,192.");
    std::string nine = "A9";
    for (int i = 1; i < 2049; ++i) nine += "+A9";
    EXPECT_EQ(std::string(sheet()->get_formula_expr(9, 2)), nine);
    EXPECT_EQ(std::string(sheet()->get_formula_expr(1, 2)), text);
    // Below the group's rows the edit changes no text's length.
    EXPECT_TRUE(sheet()->insert_row(20, 1)) << run_msg();
}

}  // namespace shared_groups
