// Every result whose comment in kiv.h says how long it stays valid, held
// across each call of a fixed list that the comment does not name, then
// read: the held text (or what the held object answers) is what it was
// before the call. Under the sanitizers a read of freed memory fails the
// pair. The calls: a write to another cell (one that formulas read), to the
// first cell of a shared formula group, to a follower of that group, a
// clear of another cell (the group's first cell with a text cell beside
// it), a save, a sheet added, another get of the same kind (another cell,
// index, handle or object) and the first sheet renamed.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "interface_fixture.h"
#include "package/package_util.h"

namespace held_results {

enum class call_t { write_other, write_first, write_follower, clear_other, save, add_sheet, get_other, rename };

const char* call_name(call_t call) {
    switch (call) {
        case call_t::write_other: return "WriteOther";
        case call_t::write_first: return "WriteFirst";
        case call_t::write_follower: return "WriteFollower";
        case call_t::clear_other: return "ClearOther";
        case call_t::save: return "Save";
        case call_t::add_sheet: return "AddSheet";
        case call_t::get_other: return "GetOther";
        case call_t::rename: return "Rename";
    }
    return "";
}

const std::vector<call_t>& calls() {
    static const std::vector<call_t> all = {call_t::write_other, call_t::write_first, call_t::write_follower,
                                            call_t::clear_other, call_t::save,        call_t::add_sheet,
                                            call_t::get_other,   call_t::rename};
    return all;
}

// Sheet names past the length a string keeps in place, so that a name
// rebuilt elsewhere frees the block a held pointer reads.
constexpr const char* sales = "SalesOfTheQuarter";
constexpr const char* costs = "CostsOfTheQuarter";

// The sheet the add_sheet call adds, which F1:F3 name before it exists.
constexpr const char* added = "AddedSheetOfTheYear";

// Sales: 1 to 6 in A1:A6, B1:B6 one shared formula A1*2 (B4's cached result
// a text), D1 a formula of its own, F1:F3 one shared formula reading the
// sheet the add_sheet call adds; Costs: 2 in A1.
package_test::entry_list package() {
    using namespace package_test;
    std::string rows;
    for (int r = 1; r <= 6; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c>";
        const std::string f = r == 1 ? "<f t=\"shared\" ref=\"B1:B6\" si=\"0\">A1*2</f>" : "<f t=\"shared\" si=\"0\"/>";
        if (r == 4) {
            rows += "<c r=\"B4\" t=\"str\">" + f + "<v>the cached text of the formula in B4</v></c>";
        } else {
            rows += "<c r=\"B" + n + "\">" + f + "<v>" + std::to_string(2 * r) + "</v></c>";
        }
        if (r == 1) rows += std::string("<c r=\"D1\"><f>SUM(A1:A6)*") + costs + "!A1</f><v>42</v></c>";
        if (r <= 3) {
            rows += "<c r=\"F" + n + "\">" +
                    (r == 1 ? std::string("<f t=\"shared\" ref=\"F1:F3\" si=\"1\">") + added + "!A1+A1</f>"
                            : std::string("<f t=\"shared\" si=\"1\"/>")) +
                    "<v>0</v></c>";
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
        {"xl/workbook.xml", workbook_xml({{sales, "rId1"}, {costs, "rId2"}})},
        {"xl/_rels/workbook.xml.rels", rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
                                            rel("rId2", R("worksheet"), "worksheets/sheet2.xml")})},
        {"xl/worksheets/sheet1.xml", sheet_xml("<sheetData>" + rows + "</sheetData>")},
        {"xl/worksheets/sheet2.xml", sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\"><v>2</v></c></row></sheetData>")},
    };
}

// The document of one pair, with what the getters read.
struct book_t {
    kiv_document* doc = nullptr;
    kiv_workbook* wb = nullptr;
    kiv_worksheet* sales = nullptr;
    kiv_worksheet* costs = nullptr;
    kiv_tabledef* tables[2] = {};
    kiv_style* styles[2] = {};
    kiv_richtext* texts[2] = {};
    std::string saved;  // where the save call writes
};

kiv_richtext* two_runs(kiv_workbook* wb, const char* first, const char* second) {
    kiv_richtext* rt = wb_make_richtext(wb);
    kiv_style* bold = wb_make_normal_style(wb);
    style_set_bold(bold, 1);
    rt_append(rt, first, nullptr);
    rt_append(rt, second, bold);
    style_release(bold);
    return rt;
}

// What the sheets hold beside the file's cells: texts, rich texts, header
// and footer, hyperlinks, editable ranges, two tables, defined names of
// both scopes, and the style and rich-text objects.
void fill(book_t& b) {
    for (kiv_worksheet* ws : {b.sales, b.costs}) {
        kiv_richtext* rt = two_runs(b.wb, "the rich text of C3, ", "in two runs");
        ASSERT_EQ(ws_set_richtext(ws, 3, 3, rt), 1) << run_msg();
        rt_release(rt);
        ws_set_page_header(ws, "&CThe page header of the sheet");
        ws_set_page_footer(ws, "&CThe page footer of the sheet");
    }
    ASSERT_EQ(ws_set_text(b.sales, 1, 3, "the text of C1, which the clear takes"), 1);
    ASSERT_EQ(ws_set_text(b.sales, 2, 3, "the text of C2, which no call changes"), 1);
    ASSERT_EQ(ws_add_hyperlink(b.sales, "https://example.com/the/first/target", 10, 1, 10, 1), 1) << run_msg();
    ASSERT_EQ(ws_add_hyperlink(b.sales, "https://example.com/the/second/target", 11, 1, 11, 1), 1) << run_msg();
    ASSERT_EQ(ws_set_editable_range(b.costs, 30, 1, 31, 2), 1) << run_msg();
    ASSERT_EQ(ws_set_editable_range(b.costs, 30, 4, 31, 5), 1) << run_msg();
    const char* heads[] = {"Region of the sale", "Amount of the sale", "Date of the sale"};
    for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(ws_set_text(b.sales, 12, 1 + c, heads[c]), 1);
        ASSERT_EQ(ws_set_text(b.sales, 12, 5 + c, heads[c]), 1);
    }
    b.tables[0] = ws_add_tabledef(b.sales, "SalesOfTheYear", 12, 1, 15, 3);
    b.tables[1] = ws_add_tabledef(b.sales, "CostsOfTheYear", 12, 5, 15, 7);
    ASSERT_NE(b.tables[0], nullptr) << run_msg();
    ASSERT_NE(b.tables[1], nullptr) << run_msg();
    for (kiv_tabledef* td : b.tables) {
        td_set_comment(td, "a comment on the table, long enough");
        td_set_preset_style(td, 22);
    }
    ASSERT_EQ(wb_set_defined_name(b.wb, "GrowthRateOfSales", "SalesOfTheQuarter!$A$1", nullptr), 1) << run_msg();
    ASSERT_EQ(wb_set_defined_name(b.wb, "LocalRateOfSales", "SalesOfTheQuarter!$A$2", sales), 1) << run_msg();
    for (int i = 0; i < 2; ++i) {
        b.styles[i] = wb_make_normal_style(b.wb);
        ASSERT_GE(style_set_numfmt(b.styles[i], i ? "#,##0.00 \"units bought\"" : "#,##0.000 \"units sold\""), 0);
        style_set_font(b.styles[i], i ? "Another font name of length" : "A font name of some length", 11);
        b.texts[i] = two_runs(b.wb, "the first run of the rich text", "the second run of the rich text");
    }
}

// A held result: reads it (a text, or what a held object answers).
using reader_t = std::function<std::string()>;

reader_t text_reader(const char* held) {
    return [held] { return held ? std::string(held) : std::string("(null)"); };
}

// The index of the defined name `name`, -1 when none has it.
int name_index(kiv_workbook* wb, const char* name) {
    for (int i = 0; i < wb_defined_name_num(wb); ++i)
        if (const char* n = wb_get_defined_name(wb, i, nullptr); n && std::string(n) == name) return i;
    return -1;
}

kiv_csv_policy* policy(const char* sign, const char* format) {
    kiv_csv_policy* p = create_csv_policy();
    set_currency_sign(p, sign);
    set_datetime_format(p, format);
    return p;
}

// A getter: how to get and hold its result, another get of the same kind,
// and the calls of the list its comment names (which may end its result).
struct getter_t {
    const char* name;
    std::function<reader_t(book_t&)> hold;
    std::function<void(book_t&)> get_other;
    std::set<call_t> named;
};

const std::vector<getter_t>& getters() {
    static const std::vector<getter_t> all = {
        {"RunMsg",
         [](book_t& b) {
             ws_get_num(b.sales, 40, 40);  // leaves a message
             return text_reader(run_msg());
         },
         [](book_t&) { run_msg(); },
         {}},
        {"CurrencySign",
         [](book_t&) { return text_reader(currency_sign(policy("a currency sign, long", "%Y-%m-%d and a time"))); },
         [](book_t&) { currency_sign(policy("another currency sign", "%d.%m.%Y and a time")); },
         {}},
        {"DatetimeFormat",
         [](book_t&) { return text_reader(datetime_format(policy("a currency sign, long", "%Y-%m-%d and a time"))); },
         [](book_t&) { datetime_format(policy("another currency sign", "%d.%m.%Y and a time")); },
         {}},
        {"WsName",
         [](book_t& b) { return text_reader(ws_name(b.sales)); },
         [](book_t& b) { ws_name(b.costs); },
         {}},
        {"WbSheetName",
         [](book_t& b) { return text_reader(wb_sheet_name(b.wb, 0)); },
         [](book_t& b) { wb_sheet_name(b.wb, 1); },
         {call_t::rename}},
        {"GetText",
         [](book_t& b) { return text_reader(ws_get_text(b.sales, 2, 3)); },
         [](book_t& b) { ws_get_text(b.sales, 3, 3); },
         {}},
        {"GetTextOfRichText",
         [](book_t& b) { return text_reader(ws_get_text(b.sales, 3, 3)); },
         [](book_t& b) { ws_get_text(b.sales, 2, 3); },
         {}},
        {"GetTextOfFormula",
         [](book_t& b) { return text_reader(ws_get_text(b.sales, 4, 2)); },
         [](book_t& b) { ws_get_text(b.sales, 2, 3); },
         {}},
        {"GetRichtext",
         [](book_t& b) -> reader_t {
             kiv_richtext* rt = ws_get_richtext(b.sales, 3, 3);
             return [rt] {
                 const char* plain = rt_plain_text(rt);
                 return std::to_string(rt_segments_num(rt)) + " runs: " + (plain ? plain : "(null)");
             };
         },
         [](book_t& b) { ws_get_richtext(b.costs, 3, 3); },
         {}},
        {"FormulaOfFollower",
         [](book_t& b) { return text_reader(ws_get_formula_expr(b.sales, 3, 2)); },
         [](book_t& b) { ws_get_formula_expr(b.sales, 4, 2); },
         {}},
        {"FormulaOfGroupFirst",
         [](book_t& b) { return text_reader(ws_get_formula_expr(b.sales, 1, 2)); },
         [](book_t& b) { ws_get_formula_expr(b.sales, 3, 2); },
         {call_t::write_first, call_t::clear_other}},
        // A follower that took its text as printed when its group broke
        // (the write to F1), that text handed out before.
        {"FormulaOfFormerFollower",
         [](book_t& b) {
             ws_get_formula_expr(b.sales, 2, 6);
             EXPECT_EQ(ws_set_num(b.sales, 1, 6, 1), 1);
             return text_reader(ws_get_formula_expr(b.sales, 2, 6));
         },
         [](book_t& b) { ws_get_formula_expr(b.sales, 3, 6); },
         {}},
        {"FormulaOfItsOwn",
         [](book_t& b) { return text_reader(ws_get_formula_expr(b.sales, 1, 4)); },
         [](book_t& b) { ws_get_formula_expr(b.sales, 3, 2); },
         {}},
        {"PageHeader",
         [](book_t& b) { return text_reader(ws_page_header(b.sales)); },
         [](book_t& b) { ws_page_header(b.costs); },
         {}},
        {"PageFooter",
         [](book_t& b) { return text_reader(ws_page_footer(b.sales)); },
         [](book_t& b) { ws_page_footer(b.costs); },
         {}},
        {"Hyperlink",
         [](book_t& b) { return text_reader(ws_hyperlink(b.sales, 0, nullptr, nullptr, nullptr, nullptr)); },
         [](book_t& b) { ws_hyperlink(b.sales, 1, nullptr, nullptr, nullptr, nullptr); },
         {}},
        {"EditableRange",
         [](book_t& b) { return text_reader(ws_get_editable_range(b.costs, 0, nullptr, nullptr, nullptr, nullptr)); },
         [](book_t& b) { ws_get_editable_range(b.costs, 1, nullptr, nullptr, nullptr, nullptr); },
         {}},
        {"TabledefName",
         [](book_t& b) { return text_reader(ws_get_tabledef_name(b.sales, 0)); },
         [](book_t& b) { ws_get_tabledef_name(b.sales, 1); },
         {}},
        {"TabledefHandle",
         [](book_t& b) -> reader_t {
             kiv_tabledef* td = ws_get_tabledef(b.sales, 0);
             return [td] {
                 const char* name = td_name(td);
                 int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
                 td_range(td, &r1, &c1, &r2, &c2);
                 return std::string(name ? name : "(null)") + " " + std::to_string(r1) + "," + std::to_string(c1) +
                        ":" + std::to_string(r2) + "," + std::to_string(c2);
             };
         },
         [](book_t& b) { ws_get_tabledef(b.sales, 1); },
         {}},
        {"TdName",
         [](book_t& b) { return text_reader(td_name(b.tables[0])); },
         [](book_t& b) { td_name(b.tables[1]); },
         {}},
        {"TdDisplayName",
         [](book_t& b) { return text_reader(td_display_name(b.tables[0])); },
         [](book_t& b) { td_display_name(b.tables[1]); },
         {}},
        {"TdComment",
         [](book_t& b) { return text_reader(td_comment(b.tables[0])); },
         [](book_t& b) { td_comment(b.tables[1]); },
         {}},
        {"TdColName",
         [](book_t& b) { return text_reader(td_col_name(b.tables[0], 0)); },
         [](book_t& b) { td_col_name(b.tables[0], 1); },
         {}},
        {"TdStyleName",
         [](book_t& b) { return text_reader(td_style_name(b.tables[0])); },
         [](book_t& b) { td_style_name(b.tables[1]); },
         {}},
        {"DefinedName",
         [](book_t& b) {
             return text_reader(wb_get_defined_name(b.wb, name_index(b.wb, "GrowthRateOfSales"), nullptr));
         },
         [](book_t& b) { wb_get_defined_name(b.wb, name_index(b.wb, "LocalRateOfSales"), nullptr); },
         {call_t::rename}},
        {"LocalName",
         [](book_t& b) { return text_reader(wb_get_local_name(b.wb, name_index(b.wb, "LocalRateOfSales"))); },
         [](book_t& b) { wb_get_local_name(b.wb, name_index(b.wb, "GrowthRateOfSales")); },
         {call_t::rename}},
        {"DefinedNameExpr",
         [](book_t& b) { return text_reader(wb_get_defined_name_expr(b.wb, name_index(b.wb, "GrowthRateOfSales"))); },
         [](book_t& b) { wb_get_defined_name_expr(b.wb, name_index(b.wb, "LocalRateOfSales")); },
         {call_t::rename}},
        {"NumfmtCode",
         [](book_t& b) { return text_reader(style_numfmt_code(b.styles[0])); },
         [](book_t& b) { style_numfmt_code(b.styles[1]); },
         {}},
        {"FontName",
         [](book_t& b) { return text_reader(style_font_name(b.styles[0])); },
         [](book_t& b) { style_font_name(b.styles[1]); },
         {}},
        {"RtPlainText",
         [](book_t& b) { return text_reader(rt_plain_text(b.texts[0])); },
         [](book_t& b) { rt_plain_text(b.texts[1]); },
         {}},
        {"RtText",
         [](book_t& b) { return text_reader(rt_text(b.texts[0], 0, nullptr)); },
         [](book_t& b) { rt_text(b.texts[0], 1, nullptr); },
         {}},
    };
    return all;
}

using pair_t = std::tuple<std::size_t, call_t>;

std::vector<pair_t> pairs() {
    std::vector<pair_t> out;
    for (std::size_t g = 0; g < getters().size(); ++g)
        for (call_t call : calls())
            if (!getters()[g].named.contains(call)) out.emplace_back(g, call);
    return out;
}

class HeldResults : public interface_test::scratch_test, public ::testing::WithParamInterface<pair_t> {
protected:
    void SetUp() override {
        scratch_test::SetUp();
        const std::string path = file("held.xlsx");
        package_test::write_package(path, package());
        b_.doc = doc_load(path.c_str());
        if (!b_.doc) SKIP_WHILE_XLSX_MISSING();
        ASSERT_NE(b_.doc, nullptr) << run_msg();
        b_.wb = doc_get_workbook(b_.doc);
        b_.sales = wb_get_sheet(b_.wb, 0);
        b_.costs = wb_get_sheet(b_.wb, 1);
        ASSERT_NE(b_.sales, nullptr);
        ASSERT_NE(b_.costs, nullptr);
        b_.saved = file("saved.xlsx");
        fill(b_);
    }
    void TearDown() override {
        if (b_.doc) doc_release(b_.doc);
        scratch_test::TearDown();
    }

    // Makes the call; each one succeeds.
    void make(call_t call, const getter_t& getter) {
        switch (call) {
            case call_t::write_other:
                // A text new to the string store, into a cell B4 and D1 read.
                EXPECT_EQ(ws_set_text(b_.sales, 4, 1, "a text that no cell of the workbook held before"), 1);
                break;
            case call_t::write_first: EXPECT_EQ(ws_set_num(b_.sales, 1, 2, 5), 1); break;
            case call_t::write_follower: EXPECT_EQ(ws_set_num(b_.sales, 5, 2, 7), 1); break;
            case call_t::clear_other: ws_clear_contents(b_.sales, 1, 2, 1, 3); break;
            case call_t::save: EXPECT_EQ(doc_save(b_.doc, b_.saved.c_str()), 1) << run_msg(); break;
            case call_t::add_sheet: EXPECT_NE(wb_add_worksheet(b_.wb, added), nullptr); break;
            case call_t::get_other: getter.get_other(b_); break;
            case call_t::rename: EXPECT_EQ(ws_set_name(b_.sales, "RenamedSheetOfSales"), 1) << run_msg(); break;
        }
    }

    book_t b_;
};

// The result held across the call reads as it did before it.
TEST_P(HeldResults, StaysValid) {
    const auto& [g, call] = GetParam();
    const getter_t& getter = getters()[g];
    const reader_t held = getter.hold(b_);
    const std::string before = held();
    ASSERT_NE(before, "(null)") << getter.name << ": " << run_msg();
    make(call, getter);
    EXPECT_EQ(held(), before) << getter.name << " after " << call_name(call);
}

INSTANTIATE_TEST_SUITE_P(Calls, HeldResults, ::testing::ValuesIn(pairs()),
                         [](const ::testing::TestParamInfo<pair_t>& info) {
                             return std::string(getters()[std::get<0>(info.param)].name) + "_" +
                                    call_name(std::get<1>(info.param));
                         });

}  // namespace held_results
