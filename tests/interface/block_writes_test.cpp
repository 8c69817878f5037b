// The cells of an array formula of several cells and a data table's results
// change only as a whole, whatever call writes them: every placement of the
// cell setters, clears, merges, new tables and the table calls that write
// header and totals cells over a grid around such blocks is refused exactly
// where it would change part of one (with a message naming it, the sheet
// unchanged) and taken beside them. A pivot table's report changes only with
// its own refresh: the same calls are refused wherever they meet it, even
// holding it whole.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "interface/kiv.h"
#include "interface_fixture.h"
#include "package/package_util.h"

namespace block_writes {

using interface_test::message;

enum class block_kind { array, data_table, pivot_report };

struct block_t {
    int r1, c1, r2, c2;
    block_kind kind;
    const char* refusal;
    bool data_table() const { return kind == block_kind::data_table; }
};

// The array {=A1:B3*2} over C3:D5, D4 without a cached result; a data table
// computing =A1*10 and =A1*100 (G3, H3) for the inputs 1..3 (F4:F6) put into
// A1, its results in G4:H6, H5 without one.
const block_t array_block{3, 3, 5, 4, block_kind::array,
                          "This operation would change part of the array formula in C3:D5 of sheet Sheet1."};
const block_t table_block{4, 7, 6, 8, block_kind::data_table,
                          "This operation would change part of the data table in G4:H6 of sheet Sheet1."};
const block_t* const blocks[] = {&array_block, &table_block};
// The pivot table of tests/data/xlsx/mix_lo_pivot.xlsx (its second sheet).
const block_t pivot_report{3, 1, 7, 2, block_kind::pivot_report,
                           "This operation would change part of the pivot table Sums in A3:B7 of sheet Pivot."};

std::string blocks_sheet() {
    const auto cell = [](const char* ref, const std::string& inner) {
        return std::string("<c r=\"") + ref + "\">" + inner + "</c>";
    };
    const auto v = [](int n) { return "<v>" + std::to_string(n) + "</v>"; };
    std::string rows;
    rows += "<row r=\"1\">" + cell("A1", v(2)) + cell("B1", v(1)) + cell("J1", v(9)) + "</row>";
    rows += "<row r=\"2\">" + cell("A2", v(3)) + cell("B2", v(4)) + "</row>";
    rows += "<row r=\"3\">" + cell("A3", v(5)) + cell("B3", v(6)) +
            cell("C3", "<f t=\"array\" ref=\"C3:D5\">A1:B3*2</f>" + v(4)) + cell("D3", v(2)) +
            cell("G3", "<f>A1*10</f>" + v(20)) + cell("H3", "<f>A1*100</f>" + v(200)) + "</row>";
    rows += "<row r=\"4\">" + cell("C4", v(6)) + cell("F4", v(1)) +
            cell("G4", "<f t=\"dataTable\" ref=\"G4:H6\" dt2D=\"0\" dtr=\"0\" r1=\"A1\"/>" + v(10)) +
            cell("H4", v(100)) + "</row>";
    rows += "<row r=\"5\">" + cell("C5", v(10)) + cell("D5", v(12)) + cell("F5", v(2)) + cell("G5", v(20)) + "</row>";
    rows += "<row r=\"6\">" + cell("F6", v(3)) + cell("G6", v(30)) + cell("H6", v(300)) + "</row>";
    rows += "<row r=\"8\">" + cell("E8", v(8)) + "</row>";
    return package_test::sheet_xml("<dimension ref=\"A1:J8\"/><sheetData>" + rows + "</sheetData>");
}

struct rect_t {
    int r1, c1, r2, c2;
};

bool meets(const rect_t& r, const block_t& b) {
    return r.r1 <= b.r2 && b.r1 <= r.r2 && r.c1 <= b.c2 && b.c1 <= r.c2;
}
bool holds(const rect_t& r, const block_t& b) {
    return r.r1 <= b.r1 && b.r2 <= r.r2 && r.c1 <= b.c1 && b.c2 <= r.c2;
}
// Whether clearing the cells changes part of the block: a block of cells
// computed together goes whole, a pivot report not at all.
bool clear_cuts(const rect_t& r, const block_t& b) {
    return meets(r, b) && (b.kind == block_kind::pivot_report || !holds(r, b));
}
std::string a1(const rect_t& r) {
    return std::to_string(r.r1) + "," + std::to_string(r.c1) + ":" + std::to_string(r.r2) + "," + std::to_string(r.c2);
}

// Every rectangle of rows 2..7 and columns 2..9 (the blocks, their inputs
// and the cells around them; or of the rows and columns given) at least
// `min_rows` rows high.
std::vector<rect_t> placements(int min_rows, const rect_t& grid = {2, 2, 7, 9}) {
    std::vector<rect_t> out;
    for (int r1 = grid.r1; r1 <= grid.r2; ++r1)
        for (int r2 = r1 + min_rows - 1; r2 <= grid.r2; ++r2)
            for (int c1 = grid.c1; c1 <= grid.c2; ++c1)
                for (int c2 = c1; c2 <= grid.c2; ++c2) out.push_back({r1, c1, r2, c2});
    return out;
}

std::string text_of(const char* text) { return text ? text : "(null)"; }

// What the sheet holds: each cell's kind, value and formula over rows 1..9
// and columns 1..12, the merged areas and the tables' ranges.
std::string snapshot(kiv_worksheet* ws) {
    std::string out;
    for (int r = 1; r <= 9; ++r) {
        for (int c = 1; c <= 12; ++c) {
            const int kind = ws_cell_type(ws, r, c);
            out += std::to_string(kind);
            if (kind == 1) out += "=" + std::to_string(ws_get_num(ws, r, c));
            if (kind == 2) out += "'" + text_of(ws_get_text(ws, r, c));
            if (ws_contains_formula(ws, r, c)) out += "{" + text_of(ws_get_formula_expr(ws, r, c)) + "}";
            out += ' ';
        }
        out += '\n';
    }
    out += "merged " + std::to_string(ws_merged_num(ws));
    for (int i = 0; i < ws_tabledef_count(ws); ++i) {
        int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        td_range(ws_get_tabledef(ws, i), &r1, &c1, &r2, &c2);
        out += " table " + a1({r1, c1, r2, c2});
    }
    return out;
}

// The call a case of `run` makes: its text before the first number, less
// the words leading to the number.
std::string call_of(const std::string& what) {
    std::string call = what.substr(0, what.find_first_of("0123456789"));
    for (const char* tail : {" at ", " of ", " in ", " "})
        if (call.size() >= std::strlen(tail) && call.ends_with(tail)) call.resize(call.size() - std::strlen(tail));
    return call;
}

bool block_refusal(const std::string& text) { return text.rfind("This operation would change part of the ", 0) == 0; }

class BlockWrites : public interface_test::scratch_test {
protected:
    void SetUp() override {
        scratch_test::SetUp();
        source_ = file("blocks.xlsx");
        package_test::write_package(source_, package_test::minimal_package({{"xl/worksheets/sheet1.xml", blocks_sheet()}}));
    }

    // One call on a freshly loaded sheet (after `prepare`, which must
    // succeed): refused, with the message of one of `cut` and the sheet
    // unchanged, when `cut` is not empty; else not refused for a block, and
    // `taken` says whether it went ahead, as `expect_taken` says it does
    // (false where the call is refused for something else). Counts them.
    void run(const std::string& what, const std::vector<const block_t*>& cut,
             const std::function<bool(kiv_worksheet*)>& prepare, const std::function<void(kiv_worksheet*)>& call,
             const std::function<bool(kiv_worksheet*)>& taken, bool expect_taken = true) {
        SCOPED_TRACE(what);
        // A call that left the loaded sheet as it was leaves it for the
        // next call, which then needs no fresh load; a change, or a
        // preparation, asks for one.
        if (doc_ && (prepare || changed_)) release_loaded();
        if (!doc_) {
            doc_ = load_document(source_.c_str());
            if (!doc_) SKIP_WHILE_XLSX_MISSING();
            ASSERT_NE(doc_, nullptr) << run_msg();
            loaded_ = prepare ? std::string() : snapshot(wb_get_sheet(doc_get_workbook(doc_), sheet_));
        }
        kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc_), sheet_);
        changed_ = prepare != nullptr;
        if (prepare && !prepare(ws)) {
            ADD_FAILURE() << "not prepared: " << message();
            return;
        }
        const std::string before = prepare ? snapshot(ws) : loaded_;
        kiv::add_msg("");
        call(ws);
        const std::string said = message();
        const std::string after = snapshot(ws);
        changed_ = changed_ || after != loaded_;
        if (!cut.empty()) {
            ++refused_;
            ++counts_[call_of(what)].first;
            bool named = false;
            for (const block_t* b : cut) named = named || said == b->refusal;
            EXPECT_TRUE(named) << said;
            EXPECT_EQ(after, before);
        } else {
            EXPECT_FALSE(block_refusal(said)) << said;
            const bool went = taken(ws);
            EXPECT_EQ(went, expect_taken) << said;
            if (went) {
                ++accepted_;
                ++counts_[call_of(what)].second;
            } else {
                EXPECT_EQ(after, before);
            }
        }
    }

    using setter_t = std::function<int(kiv_worksheet*, int, int)>;
    // The seven cell setters (text twice: a text and an empty one, which
    // clears the cell).
    std::vector<std::pair<const char*, setter_t>> setters() {
        return {
            {"number", [](kiv_worksheet* ws, int r, int c) { return ws_set_num(ws, r, c, 1); }},
            {"text", [](kiv_worksheet* ws, int r, int c) { return ws_set_text(ws, r, c, "x"); }},
            {"empty text", [](kiv_worksheet* ws, int r, int c) { return ws_set_text(ws, r, c, ""); }},
            {"boolean", [](kiv_worksheet* ws, int r, int c) { return ws_set_boolean(ws, r, c, 1); }},
            {"date-time", [](kiv_worksheet* ws, int r, int c) { return ws_set_datetime(ws, r, c, 45000.5); }},
            {"error", [](kiv_worksheet* ws, int r, int c) { return ws_set_error(ws, r, c, ERROR_NA); }},
            {"formula", [](kiv_worksheet* ws, int r, int c) { return ws_set_formula(ws, r, c, "1+1"); }},
            {"rich text",
             [this](kiv_worksheet* ws, int r, int c) {
                 kiv_richtext* text = wb_make_richtext(doc_get_workbook(doc_));
                 rt_append(text, "x", nullptr);
                 return ws_set_richtext(ws, r, c, text);
             }},
        };
    }
    // A preparation adding the table "T" over `at`, kept in `td`; and
    // whether a call gave that table a row below it.
    static std::function<bool(kiv_worksheet*)> table_placed(const rect_t& at, kiv_tabledef*& td) {
        return [&at, &td](kiv_worksheet* ws) {
            td = ws_add_tabledef(ws, "T", at.r1, at.c1, at.r2, at.c2);
            return td != nullptr;
        };
    }
    static std::function<bool(kiv_worksheet*)> totals_row_added(const rect_t& at, kiv_tabledef*& td) {
        return [&at, &td](kiv_worksheet*) {
            int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
            td_range(td, &r1, &c1, &r2, &c2);
            return r2 == at.r2 + 1;
        };
    }
    static bool cleared(kiv_worksheet* ws, const rect_t& at) {
        for (int r = at.r1; r <= at.r2; ++r)
            for (int c = at.c1; c <= at.c2; ++c)
                if (ws_cell_type(ws, r, c) != 0) return false;
        return true;
    }

    // A copy of the sheet, read beside the sheets the calls change (a file
    // is loaded once at a time); NULL when it cannot be loaded.
    kiv_document* load_reference() {
        const std::string copy = file("reference.xlsx");
        std::filesystem::copy_file(source_, copy, std::filesystem::copy_options::overwrite_existing);
        return load_document(copy.c_str());
    }
    // Every generated test meets both outcomes, and records how often, by
    // call (see call_of).
    void expect_both_outcomes() {
        EXPECT_GT(refused_, 0);
        EXPECT_GT(accepted_, 0);
        RecordProperty("refused", refused_);
        RecordProperty("accepted", accepted_);
        for (const auto& [call, count] : counts_)
            RecordProperty(call, std::to_string(count.first) + " refused, " + std::to_string(count.second) + " accepted");
    }

    void release_loaded() {
        doc_release(doc_);
        doc_ = nullptr;
    }
    void TearDown() override {
        if (doc_) release_loaded();
        scratch_test::TearDown();
    }

    std::string source_;
    int sheet_ = 0;                // the position of the sheet the calls change
    kiv_document* doc_ = nullptr;  // the one `run` loaded
    std::string loaded_;           // its sheet as loaded
    bool changed_ = false;         // whether a call or a preparation changed it
    int refused_ = 0;
    int accepted_ = 0;
    std::map<std::string, std::pair<int, int>> counts_;  // refused and accepted by call
};

TEST_F(BlockWrites, CellSettersAndClearsChangeBlocksOnlyWhole) {
    for (const auto& [name, set] : setters()) {
        for (int r = 1; r <= 8; ++r) {
            for (int c = 1; c <= 10; ++c) {
                std::vector<const block_t*> cut;
                for (const block_t* b : blocks)
                    if (meets({r, c, r, c}, *b)) cut.push_back(b);
                int done = -1;
                run(std::string(name) + " at " + a1({r, c, r, c}), cut, nullptr,
                    [&](kiv_worksheet* ws) { done = set(ws, r, c); },
                    [&](kiv_worksheet*) { return done == 1; });
                if (!cut.empty()) {
                    EXPECT_EQ(done, 0) << name << " at " << r << "," << c;
                }
            }
        }
    }
    for (const rect_t& at : placements(1)) {
        std::vector<const block_t*> cut;
        for (const block_t* b : blocks)
            if (clear_cuts(at, *b)) cut.push_back(b);
        run("clear " + a1(at), cut, nullptr, [&](kiv_worksheet* ws) { ws_clear_contents(ws, at.r1, at.c1, at.r2, at.c2); },
            [&](kiv_worksheet* ws) { return cleared(ws, at); });
    }
    expect_both_outcomes();
}

// Merging empties the area's cells as a clear does and keeps its first
// value (row by row) in the top-left cell: refused where the clear is, and
// where that value is the formula of a block, whose other cells would go.
// A new table writes its column names into its first row, cell by cell.
TEST_F(BlockWrites, MergesAndNewTablesChangeBlocksOnlyWhole) {
    kiv_document* doc = load_reference();
    if (!doc) SKIP_WHILE_XLSX_MISSING();
    ASSERT_NE(doc, nullptr) << run_msg();
    kiv_worksheet* sheet = wb_get_sheet(doc_get_workbook(doc), 0);
    const auto first_value = [&](const rect_t& at) -> std::pair<int, int> {
        for (int r = at.r1; r <= at.r2; ++r)
            for (int c = at.c1; c <= at.c2; ++c)
                if (ws_cell_type(sheet, r, c) != 0 || ws_contains_formula(sheet, r, c)) return {r, c};
        return {0, 0};
    };
    for (const rect_t& at : placements(1)) {
        std::vector<const block_t*> cut;
        const bool single = at.r1 == at.r2 && at.c1 == at.c2;
        const auto [vr, vc] = first_value(at);
        for (const block_t* b : blocks) {
            const bool kept_formula = vc != 0 && meets({vr, vc, vr, vc}, *b);
            if (!single && (clear_cuts(at, *b) || kept_formula)) cut.push_back(b);
        }
        run("merge " + a1(at), cut, nullptr, [&](kiv_worksheet* ws) { ws_merge(ws, at.r1, at.c1, at.r2, at.c2); },
            [&](kiv_worksheet* ws) { return single || ws_merged_num(ws) == 1; });
    }
    doc_release(doc);
    for (const rect_t& at : placements(1)) {
        std::vector<const block_t*> cut;
        for (const block_t* b : blocks)
            if (meets({at.r1, at.c1, at.r1, at.c2}, *b)) cut.push_back(b);
        kiv_tabledef* made = nullptr;
        run("table " + a1(at), cut, nullptr,
            [&](kiv_worksheet* ws) { made = ws_add_tabledef(ws, "T", at.r1, at.c1, at.r2, at.c2); },
            [&](kiv_worksheet*) { return made != nullptr; });
        if (!cut.empty()) {
            EXPECT_EQ(made, nullptr) << a1(at);
        }
    }
    expect_both_outcomes();
}

// The table calls that write cells, on a table placed anywhere its header
// row may stand: a new totals row (td_set_display_total, or a totals
// function on a table without one) is refused where its row meets a block;
// a column inserted is refused where the cells moving right would cut one
// (or open a line inside a data table's frame); a column renamed writes its
// header cell, which no block holds.
TEST_F(BlockWrites, TableCallsChangeBlocksOnlyWhole) {
    kiv_document* doc = load_reference();
    if (!doc) SKIP_WHILE_XLSX_MISSING();
    ASSERT_NE(doc, nullptr) << run_msg();
    kiv_worksheet* sheet = wb_get_sheet(doc_get_workbook(doc), 0);
    for (const rect_t& at : placements(2)) {
        if (at.c2 - at.c1 > 3) continue;
        bool header_cut = false;
        for (const block_t* b : blocks) header_cut = header_cut || meets({at.r1, at.c1, at.r1, at.c2}, *b);
        if (header_cut) continue;
        kiv_tabledef* td = nullptr;
        const auto prepare = table_placed(at, td);
        const auto grew = totals_row_added(at, td);
        std::vector<const block_t*> row_cut;
        for (const block_t* b : blocks)
            if (meets({at.r2 + 1, at.c1, at.r2 + 1, at.c2}, *b)) row_cut.push_back(b);
        // A value or formula in the row below refuses it too, but not for a block.
        bool row_free = true;
        for (int c = at.c1; c <= at.c2; ++c)
            row_free = row_free && ws_cell_type(sheet, at.r2 + 1, c) == 0 && !ws_contains_formula(sheet, at.r2 + 1, c);
        run("totals row of " + a1(at), row_cut, prepare, [&](kiv_worksheet*) { td_set_display_total(td, 1); }, grew,
            row_free);
        run("totals function of " + a1(at), row_cut, prepare,
            [&](kiv_worksheet*) { td_set_totals_row_func(td, 0, TOTALS_FUNC_SUM); }, grew, row_free);
        for (int i = 0; i <= at.c2 - at.c1; ++i) {
            const int col = at.c1 + i;
            std::vector<const block_t*> cut;
            for (const block_t* b : blocks) {
                const rect_t x = b->data_table() ? rect_t{b->r1 - 1, b->c1 - 1, b->r2, b->c2} : rect_t{b->r1, b->c1, b->r2, b->c2};
                if (x.c2 < col || x.r2 < at.r1 || x.r1 > at.r2) continue;
                if (x.r1 < at.r1 || x.r2 > at.r2 || (b->data_table() && col > x.c1)) cut.push_back(b);
            }
            int done = -1;
            run("column inserted at " + std::to_string(i) + " of " + a1(at), cut, prepare,
                [&](kiv_worksheet*) { done = td_insert_col(td, i, "Added"); },
                [&](kiv_worksheet*) { return done == 1; });
            run("column renamed at " + std::to_string(i) + " of " + a1(at), {}, prepare,
                [&](kiv_worksheet*) { done = td_set_col_name(td, i, "Renamed"); },
                [&](kiv_worksheet*) { return done == 1; });
        }
    }
    doc_release(doc);
    expect_both_outcomes();
}

// A file from another program may hold a table whose header or totals row
// crosses an array formula: T1 over A2:C4 (header B2:C2 in the array B1:C2)
// and T2 over E1:F3 with a totals row whose F3 begins the array F3:G4. The
// calls writing or clearing those cells are refused; the others go ahead.
package_test::entry_list loaded_tables_package() {
    using namespace package_test;
    const auto text = [](const char* ref, const char* t) {
        return std::string("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + t + "</t></is></c>";
    };
    const auto num = [](const char* ref, const std::string& inner) {
        return std::string("<c r=\"") + ref + "\">" + inner + "</c>";
    };
    const std::string rows =
        "<row r=\"1\">" + num("B1", "<f t=\"array\" ref=\"B1:C2\">H1:I2*2</f><v>2</v>") + num("C1", "<v>4</v>") +
        text("E1", "Left") + text("F1", "Right") + "</row>" +
        "<row r=\"2\">" + text("A2", "Item") + num("B2", "<v>6</v>") + num("C2", "<v>8</v>") + num("E2", "<v>1</v>") +
        num("F2", "<v>2</v>") + "</row>" +
        "<row r=\"3\">" + text("A3", "a") + num("B3", "<v>1</v>") + num("C3", "<v>2</v>") + text("E3", "Total") +
        num("F3", "<f t=\"array\" ref=\"F3:G4\">H1:I2</f><v>1</v>") + num("G3", "<v>2</v>") + "</row>" +
        "<row r=\"4\">" + text("A4", "b") + num("B4", "<v>3</v>") + num("C4", "<v>4</v>") + num("F4", "<v>3</v>") +
        num("G4", "<v>4</v>") + "</row>";
    const std::string sheet = sheet_xml("<dimension ref=\"A1:G4\"/><sheetData>" + rows +
                                        "</sheetData><tableParts count=\"2\"><tablePart r:id=\"rId1\"/>"
                                        "<tablePart r:id=\"rId2\"/></tableParts>");
    const auto table = [](int id, const char* name, const char* ref, const char* totals, const char* columns) {
        return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><table xmlns=\"") + ns_main +
               "\" id=\"" + std::to_string(id) + "\" name=\"" + name + "\" displayName=\"" + name + "\" ref=\"" + ref +
               "\"" + totals + ">" + columns + "<tableStyleInfo name=\"TableStyleMedium2\" showRowStripes=\"1\"/></table>";
    };
    return minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/tables/table1.xml", CT("table+xml")},
                        {"/xl/tables/table2.xml", CT("table+xml")}})},
        {"xl/worksheets/sheet1.xml", sheet},
        {"xl/worksheets/_rels/sheet1.xml.rels", rels({rel("rId1", R("table"), "../tables/table1.xml"),
                                                      rel("rId2", R("table"), "../tables/table2.xml")})},
        {"xl/tables/table1.xml",
         table(1, "T1", "A2:C4", "",
               "<tableColumns count=\"3\"><tableColumn id=\"1\" name=\"Item\"/><tableColumn id=\"2\" name=\"6\"/>"
               "<tableColumn id=\"3\" name=\"8\"/></tableColumns>")},
        {"xl/tables/table2.xml",
         table(2, "T2", "E1:F3", " totalsRowCount=\"1\"",
               "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"Left\" totalsRowLabel=\"Total\"/>"
               "<tableColumn id=\"2\" name=\"Right\"/></tableColumns>")},
    });
}

TEST_F(BlockWrites, LoadedTablesCrossingArraysKeepThem) {
    const std::string path = file("tables.xlsx");
    package_test::write_package(path, loaded_tables_package());
    kiv_document* doc = load_document(path.c_str());
    if (!doc) SKIP_WHILE_XLSX_MISSING();
    ASSERT_NE(doc, nullptr) << run_msg();
    kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
    kiv_tabledef* t1 = ws_get_tabledef_by_name(ws, "T1");
    kiv_tabledef* t2 = ws_get_tabledef_by_name(ws, "T2");
    ASSERT_NE(t1, nullptr) << run_msg();
    ASSERT_NE(t2, nullptr) << run_msg();
    const std::string first_array = "This operation would change part of the array formula in B1:C2 of sheet Sheet1.";
    const std::string second_array = "This operation would change part of the array formula in F3:G4 of sheet Sheet1.";
    const std::string before = snapshot(ws);

    kiv::add_msg("");
    EXPECT_EQ(td_set_col_name(t1, 1, "Qty"), 0);
    EXPECT_EQ(message(), first_array);
    EXPECT_STREQ(td_col_name(t1, 1), "6");
    EXPECT_EQ(ws_delete_tabledef(ws, "T1"), 0);
    EXPECT_EQ(message(), first_array);
    kiv::add_msg("");
    td_set_display_total(t2, 0);
    EXPECT_EQ(message(), second_array);
    EXPECT_EQ(snapshot(ws), before);

    // The cells outside the arrays take their names.
    EXPECT_EQ(td_set_col_name(t1, 0, "Name"), 1) << message();
    EXPECT_EQ(ws_get_text(ws, 2, 1), std::string("Name"));
    EXPECT_EQ(td_set_col_name(t2, 0, "First"), 1) << message();
    doc_release(doc);
}

// The pivot table "Sums" of tests/data/xlsx/mix_lo_pivot.xlsx, its report at
// Pivot!A3:B7, under the same calls: each is refused wherever it would
// write or clear a cell of the report, holding it whole or not, and a new
// table wherever it would lie over the report.
class PivotWrites : public BlockWrites {
protected:
    void SetUp() override {
        scratch_test::SetUp();
        source_ = interface_test::data_file("xlsx/mix_lo_pivot.xlsx");
        sheet_ = 1;
    }
};

// The report, the rows above and below it and the column beside it.
const rect_t around_report{2, 1, 8, 3};

TEST_F(PivotWrites, CellCallsMeetingTheReportAreRefused) {
    const std::vector<const block_t*> report{&pivot_report};
    const auto cut_if = [&](bool cut) { return cut ? report : std::vector<const block_t*>{}; };
    for (const auto& [name, set] : setters()) {
        // The rows above and below the report, its first, last and a middle one.
        for (const int r : {2, 3, 5, 7, 8}) {
            for (int c = around_report.c1; c <= around_report.c2; ++c) {
                int done = -1;
                run(std::string(name) + " at " + a1({r, c, r, c}), cut_if(meets({r, c, r, c}, pivot_report)), nullptr,
                    [&](kiv_worksheet* ws) { done = set(ws, r, c); }, [&](kiv_worksheet*) { return done == 1; });
            }
        }
    }
    for (const rect_t& at : placements(1, around_report)) {
        if (at.r2 - at.r1 > 2 || at.c2 - at.c1 > 1) continue;
        run("clear " + a1(at), cut_if(clear_cuts(at, pivot_report)), nullptr,
            [&](kiv_worksheet* ws) { ws_clear_contents(ws, at.r1, at.c1, at.r2, at.c2); },
            [&](kiv_worksheet* ws) { return cleared(ws, at); });
        // A merge empties the area's cells as a clear does; one cell changes nothing.
        const bool single = at.r1 == at.r2 && at.c1 == at.c2;
        run("merge " + a1(at), cut_if(!single && clear_cuts(at, pivot_report)), nullptr,
            [&](kiv_worksheet* ws) { ws_merge(ws, at.r1, at.c1, at.r2, at.c2); },
            [&](kiv_worksheet* ws) { return single || ws_merged_num(ws) == 1; });
        kiv_tabledef* made = nullptr;
        run("table " + a1(at), cut_if(meets(at, pivot_report)), nullptr,
            [&](kiv_worksheet* ws) { made = ws_add_tabledef(ws, "T", at.r1, at.c1, at.r2, at.c2); },
            [&](kiv_worksheet*) { return made != nullptr; });
    }
    expect_both_outcomes();
}

// Tables beside the report (a table cannot be put over it): a totals row
// (td_set_display_total, or a totals function on a table without one) is
// refused where its row meets the report; a column inserted where the cells
// moving right would move some of the report's; renaming a column and
// deleting the table write and clear the table's own cells only.
TEST_F(PivotWrites, TableCallsBesideTheReport) {
    const std::vector<const block_t*> report{&pivot_report};
    const auto cut_if = [&](bool cut) { return cut ? report : std::vector<const block_t*>{}; };
    for (const rect_t& at : placements(2, {1, 1, 9, 3})) {
        if (at.r2 - at.r1 > 1 || at.c2 - at.c1 > 1 || meets(at, pivot_report)) continue;
        kiv_tabledef* td = nullptr;
        const auto prepare = table_placed(at, td);
        const auto grew = totals_row_added(at, td);
        const bool totals_cut = meets({at.r2 + 1, at.c1, at.r2 + 1, at.c2}, pivot_report);
        run("totals row of " + a1(at), cut_if(totals_cut), prepare, [&](kiv_worksheet*) { td_set_display_total(td, 1); },
            grew);
        run("totals function of " + a1(at), cut_if(totals_cut), prepare,
            [&](kiv_worksheet*) { td_set_totals_row_func(td, 0, TOTALS_FUNC_SUM); }, grew);
        // A column inserted before the table's last one moves the cells of
        // the table's rows from there to the right.
        const int i = at.c2 - at.c1;
        int done = -1;
        run("column inserted at " + std::to_string(i) + " of " + a1(at),
            cut_if(meets({at.r1, at.c1 + i, at.r2, 16384}, pivot_report)), prepare,
            [&](kiv_worksheet*) { done = td_insert_col(td, i, "Added"); }, [&](kiv_worksheet*) { return done == 1; });
        run("column renamed at " + std::to_string(i) + " of " + a1(at), {}, prepare,
            [&](kiv_worksheet*) { done = td_set_col_name(td, i, "Renamed"); }, [&](kiv_worksheet*) { return done == 1; });
        int deleted = -1;
        run("table deleted at " + a1(at), {}, prepare, [&](kiv_worksheet* ws) { deleted = ws_delete_tabledef(ws, "T"); },
            [&](kiv_worksheet*) { return deleted == 1; });
    }
    expect_both_outcomes();
}

// A file from another program may hold a table over a report: here T1 over
// the whole of Pivot!A3:B7 with a totals row. Every call writing or
// clearing its cells, or moving them, is refused.
TEST_F(PivotWrites, LoadedTableOverTheReportKeepsIt) {
    using namespace package_test;
    entry_list entries = read_package(source_);
    for (auto& [name, data] : entries) {
        if (name == "[Content_Types].xml")
            data.insert(data.rfind("</Types>"), "<Override PartName=\"/xl/tables/table1.xml\" ContentType=\"" +
                                                    CT("table+xml") + "\"/>");
        if (name == "xl/worksheets/_rels/sheet2.xml.rels")
            data.insert(data.rfind("</Relationships>"), rel("rId2", R("table"), "../tables/table1.xml"));
        if (name == "xl/worksheets/sheet2.xml") {
            const auto text = [](const char* ref, const char* t) {
                return std::string("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + t + "</t></is></c>";
            };
            data.replace(data.find("<sheetData/>"), 12,
                         "<sheetData><row r=\"3\">" + text("A3", "Region") + text("B3", "Sum") +
                             "</row><row r=\"7\">" + text("A7", "Total") + "</row></sheetData>");
            data.insert(data.rfind("</worksheet>"), "<tableParts count=\"1\"><tablePart r:id=\"rId2\"/></tableParts>");
        }
    }
    entries.emplace_back("xl/tables/table1.xml",
                         std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><table xmlns=\"") +
                             ns_main + "\" id=\"1\" name=\"T1\" displayName=\"T1\" ref=\"A3:B7\" totalsRowCount=\"1\">"
                             "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"Region\" totalsRowLabel=\"Total\"/>"
                             "<tableColumn id=\"2\" name=\"Sum\"/></tableColumns>"
                             "<tableStyleInfo name=\"TableStyleMedium2\" showRowStripes=\"1\"/></table>");
    const std::string path = file("table_over_report.xlsx");
    write_package(path, entries);
    kiv_document* doc = load_document(path.c_str());
    if (!doc) SKIP_WHILE_XLSX_MISSING();
    ASSERT_NE(doc, nullptr) << run_msg();
    kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 1);
    kiv_tabledef* t1 = ws_get_tabledef_by_name(ws, "T1");
    ASSERT_NE(t1, nullptr) << run_msg();
    const std::string before = snapshot(ws);
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"td_set_col_name", [&] { td_set_col_name(t1, 1, "Amount"); }},
        {"td_insert_col", [&] { td_insert_col(t1, 1, "Added"); }},
        {"td_set_display_total off", [&] { td_set_display_total(t1, 0); }},
        {"td_set_totals_row_func", [&] { td_set_totals_row_func(t1, 1, TOTALS_FUNC_SUM); }},
        {"ws_delete_tabledef", [&] { ws_delete_tabledef(ws, "T1"); }},
        {"ws_clear_contents", [&] { ws_clear_contents(ws, 1, 1, 9, 9); }},
    };
    for (const auto& [name, call] : calls) {
        kiv::add_msg("");
        call();
        EXPECT_EQ(message(), pivot_report.refusal) << name;
        EXPECT_EQ(snapshot(ws), before) << name;
    }
    EXPECT_STREQ(td_col_name(t1, 1), "Sum");
    doc_release(doc);
}

}  // namespace block_writes
