// Edits and renames that would make a stored formula text longer than a
// file may hold (8,192 characters without "="): a row or column edit moving
// references (Z1 becoming AAZ1, A1 becoming A100001), a sheet rename
// lengthening every reference to the sheet, a sheet deletion turning the
// references to it into #REF!. Each is refused with a message
// naming the text and the length it would have, and changes nothing; the
// same edits within the limit go ahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "common/include/a1_text.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "interface/worksheet_impl.h"
#include "interface_fixture.h"
#include "package/package_util.h"

namespace grown_texts {

using interface_test::message;

class GrownTexts : public interface_test::c_document_test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(c_document_test::SetUp());
        ws_ = wb_add_worksheet(wb_, "Sheet1");
        q_ = wb_add_worksheet(wb_, "Q");
        ASSERT_NE(q_, nullptr);
    }
    // The sheet parts as saved, to compare before and after a refusal.
    std::string saved() {
        const std::string path = file("saved.xlsx");
        EXPECT_EQ(doc_save(doc_, path.c_str()), 1) << message();
        const auto package = package_test::read_package(path);
        return package_test::entry_of(package, "xl/workbook.xml") +
               package_test::entry_of(package, "xl/worksheets/sheet1.xml") +
               package_test::entry_of(package, "xl/worksheets/sheet2.xml");
    }
    // `count` references `ref` joined by "+".
    static std::string sum_of(const std::string& ref, int count) {
        std::string text = ref;
        for (int i = 1; i < count; ++i) text += "+" + ref;
        return text;
    }

    // A conditional format of Sheet1!A2:A5 with the formula; the sheet's
    // records.
    kiv::worktable_data& add_format(const std::string& formula) {
        auto& data = static_cast<kiv::iWorksheet_impl*>(ws_)->get_worktable()->get_data();
        kiv::conditional_formatting format;
        format.sqref.insert(kiv::range_t{{0, 2, 1, true, false, false}, {0, 5, 1, true, false, false}});
        kiv::cf_rule rule;
        rule.type = 10;  // expression
        rule.priority = 1;
        rule.formulas.push_back(kiv::formula_rule{formula, ""});
        format.rules.push_back(rule);
        data.conditional_formats.push_back(format);
        return data;
    }
    // The sheet's extensions kept as read, holding a newer conditional
    // format of `formula`.
    static std::string extension(const std::string& formula) {
        return "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" "
               "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
               "<x14:conditionalFormattings><x14:conditionalFormatting "
               "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"><x14:cfRule type=\"expression\" "
               "priority=\"2\" id=\"{A}\"><xm:f>" +
               formula +
               "</xm:f></x14:cfRule><xm:sqref>A2:A5</xm:sqref></x14:conditionalFormatting>"
               "</x14:conditionalFormattings></ext></extLst>";
    }

    kiv_worksheet* ws_ = nullptr;
    kiv_worksheet* q_ = nullptr;
};

TEST_F(GrownTexts, EditsAndRenamesThatWouldPassTheLimitAreRefused) {
    // 8,189 characters reading sheet Q: a longer name passes the limit.
    ASSERT_TRUE(ws_set_formula(ws_, 1, 1, sum_of("Q!A1", 1638).c_str())) << message();
    // 5,999 characters: 2,000 references growing by one letter or two.
    ASSERT_TRUE(ws_set_formula(ws_, 2, 1, sum_of("Z1", 2000).c_str())) << message();
    ASSERT_TRUE(wb_set_defined_name(wb_, "Big", sum_of("Q!$B$1", 1170).c_str(), nullptr)) << message();
    const std::string before = saved();
    struct case_t {
        const char* what;
        int (*edit)(kiv_workbook*, kiv_worksheet*, kiv_worksheet*);
        const char* refusal;
    };
    const case_t cases[] = {
        {"the sheet renamed", [](kiv_workbook* wb, kiv_worksheet*, kiv_worksheet*) {
             wb_rename_sheet(wb, 1, "Quarterly Sales");
             return 1;
         },
         "This operation would make the formula in cell Sheet1!A1 34397 characters long as stored; a formula may "
         "have at most 8,192."},
        {"renamed to a name that reads as a cell, quoted",
         [](kiv_workbook* wb, kiv_worksheet*, kiv_worksheet*) {
             wb_rename_sheet(wb, 1, "Q1");
             return 1;
         },
         "This operation would make the formula in cell Sheet1!A1 13103 characters long as stored; a formula may "
         "have at most 8,192."},
        {"columns inserted", [](kiv_workbook*, kiv_worksheet* ws, kiv_worksheet*) { return ws_insert_col(ws, 1, 700); },
         "This operation would make the formula in cell Sheet1!A2 9999 characters long as stored; a formula may "
         "have at most 8,192."},
        {"columns inserted on the sheet a name reads",
         [](kiv_workbook*, kiv_worksheet*, kiv_worksheet* q) { return ws_insert_col(q, 1, 800); },
         "This operation would make the defined name Big 10529 characters long as stored; a formula may have at most "
         "8,192."},
        {"cells shifted right", [](kiv_workbook*, kiv_worksheet* ws, kiv_worksheet*) {
             return ws_shift_range_right(ws, 1, 5, 2, 1000);
         },
         "This operation would make the formula in cell Sheet1!A2 9999 characters long as stored; a formula may "
         "have at most 8,192."},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        kiv::add_msg("");
        const int done = c.edit(wb_, ws_, q_);
        EXPECT_EQ(message(), c.refusal);
        if (std::string(c.what).find("renamed") == std::string::npos) {
            EXPECT_EQ(done, 0);
        }
        EXPECT_STREQ(ws_name(q_), "Q");
        EXPECT_EQ(text(ws_, 1, 1), sum_of("Q!A1", 1638));
        EXPECT_EQ(saved(), before);
    }
    // Within the limit the same edits go ahead.
    wb_rename_sheet(wb_, 1, "S");
    EXPECT_STREQ(ws_name(q_), "S") << message();
    EXPECT_EQ(text(ws_, 1, 1), sum_of("S!A1", 1638));
    ASSERT_TRUE(ws_insert_col(ws_, 1, 1)) << message();
    EXPECT_EQ(text(ws_, 2, 2), sum_of("AA1", 2000));
}

// The records beside the cells: a conditional format's and a validation's
// formula on another sheet, grown past the limit by a column insertion on
// the sheet they read.
TEST_F(GrownTexts, RecordFormulasRefuseTheEditsThatWouldPassTheLimit) {
    kiv::worktable_data& data = add_format("SUM(" + sum_of("Q!Z1", 1200) + ")>0");
    const std::string before = saved();
    EXPECT_EQ(ws_insert_col(q_, 1, 700), 0);
    EXPECT_EQ(message(), "This operation would make the formula of a conditional format in Sheet1!A2:A5 8406 "
                         "characters long as stored; a formula may have at most 8,192.");
    EXPECT_EQ(saved(), before);
    ASSERT_EQ(ws_insert_col(q_, 1, 1), 1) << message();
    EXPECT_EQ(data.conditional_formats.front().rules.front().formulas.front().text,
              "SUM(" + sum_of("Q!AA1", 1200) + ")>0");
    // A newer conditional format of the sheet's extensions, kept as read.
    data.conditional_formats.clear();
    data.kept_elements.emplace_back("extLst", extension("SUM(" + sum_of("Q!Z1", 1200) + ")&gt;0"));
    const std::string kept = saved();
    EXPECT_EQ(ws_insert_col(q_, 1, 700), 0);
    EXPECT_EQ(message(), "This operation would make a formula kept as read on sheet Sheet1 8406 characters long as "
                         "stored; a formula may have at most 8,192.");
    EXPECT_EQ(saved(), kept);
}

// Random texts near the limit and random column insertions on a fixed seed:
// refused exactly when the moved text would pass 8,192 characters, as a
// plain count of the references' new column letters says.
TEST_F(GrownTexts, RefusedExactlyWhenTheMovedTextWouldPassTheLimit) {
    std::mt19937 rng(20261216);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int refused = 0, made = 0;
    for (int round = 0; round < 30; ++round) {
        const int col = pick(1, 30);
        const std::string ref = kiv::to_a1(1, col);
        const int count = pick(1200, 2700);
        const std::string formula = sum_of(ref, count);
        if (formula.size() > 8192) continue;
        ASSERT_TRUE(ws_set_formula(ws_, 3, 1, formula.c_str())) << message();
        const int inserted = pick(1, 800);
        const std::string moved = kiv::to_a1(1, col + inserted);
        const std::size_t length = static_cast<std::size_t>(count) * (moved.size() + 1) - 1;
        const int done = ws_insert_col(ws_, 1, inserted);
        ASSERT_EQ(done, length <= 8192 ? 1 : 0) << ref << " x" << count << " +" << inserted;
        if (done) {
            ++made;
            EXPECT_EQ(text(ws_, 3, 1 + inserted), sum_of(moved, count));
            ASSERT_TRUE(ws_delete_col(ws_, 1, inserted)) << message();
        } else {
            ++refused;
            EXPECT_EQ(message(), "This operation would make the formula in cell Sheet1!A3 " + std::to_string(length) +
                                     " characters long as stored; a formula may have at most 8,192.");
            EXPECT_EQ(text(ws_, 3, 1), formula);
        }
    }
    EXPECT_GT(refused, 5);
    EXPECT_GT(made, 5);
}

// Renaming a table (its name or display name) or one of its columns
// rewrites every text naming it: a rename that would pass the limit is
// refused and renames nothing.
TEST_F(GrownTexts, TableAndColumnRenamesThatWouldPassTheLimitAreRefused) {
    ws_set_text(q_, 1, 1, "Qty");
    ws_set_text(q_, 1, 2, "Amt");
    kiv_tabledef* td = ws_add_tabledef(q_, "T", 1, 1, 3, 2);
    ASSERT_NE(td, nullptr) << message();
    // 7,999 characters: 1,143 references of six characters and a sign.
    ASSERT_TRUE(ws_set_formula(ws_, 1, 1, sum_of("T[Qty]", 1143).c_str())) << message();
    const std::string before = saved();
    const std::string refusal = "This operation would make the formula in cell Sheet1!A1 ";
    td_set_display_name(td, "Sales");
    EXPECT_EQ(message(), refusal + "12572 characters long as stored; a formula may have at most 8,192.");
    EXPECT_EQ(ws_set_tabledef_name(q_, 0, "Sales"), 0);
    EXPECT_EQ(message(), refusal + "12572 characters long as stored; a formula may have at most 8,192.");
    EXPECT_EQ(td_set_col_name(td, 0, "Quantity"), 0);
    EXPECT_EQ(message(), refusal + "13715 characters long as stored; a formula may have at most 8,192.");
    EXPECT_STREQ(td_display_name(td), "T");
    EXPECT_STREQ(td_col_name(td, 0), "Qty");
    EXPECT_EQ(saved(), before);
    // Within the limit they go ahead.
    td_set_display_name(td, "U");
    EXPECT_STREQ(td_display_name(td), "U") << message();
    EXPECT_EQ(text(ws_, 1, 1), sum_of("U[Qty]", 1143));
    EXPECT_EQ(td_set_col_name(td, 0, "Qtz"), 1) << message();
    EXPECT_EQ(text(ws_, 1, 1), sum_of("U[Qtz]", 1143));
    // The extensions kept as read are measured as the renames rewrite them.
    ASSERT_TRUE(ws_set_formula(ws_, 1, 1, "1")) << message();
    auto& kept = static_cast<kiv::iWorksheet_impl*>(ws_)->get_worktable()->get_data().kept_elements;
    kept.emplace_back("extLst", extension(sum_of("U[Qtz]", 1143)));
    EXPECT_EQ(td_set_col_name(td, 0, "Quantity"), 0);
    EXPECT_EQ(message(), "This operation would make a formula kept as read on sheet Sheet1 13715 characters long as "
                         "stored; a formula may have at most 8,192.");
    EXPECT_STREQ(td_col_name(td, 0), "Qtz");
}

// Deleting a sheet turns every reference to it into #REF!: a cell of it
// (Q!A1), a name scoped to it (Q!N), its table (SUM(T)), the end of a 3-D
// reference ('Q:R'!A1, as stored) taking the name of the next sheet inward.
// A deletion that would make a text of another sheet longer than the limit
// is refused and deletes nothing; within the limit it goes ahead.
TEST_F(GrownTexts, SheetDeletionsThatWouldPassTheLimitAreRefused) {
    ws_set_text(q_, 1, 1, "Qty");
    ASSERT_NE(ws_add_tabledef(q_, "T", 1, 1, 3, 1), nullptr) << message();
    ASSERT_TRUE(wb_set_defined_name(wb_, "N", "Q!$B$1", "Q")) << message();
    ASSERT_NE(wb_add_worksheet(wb_, "A much longer sheet name"), nullptr) << message();
    ASSERT_NE(wb_add_worksheet(wb_, "R"), nullptr) << message();
    struct case_t {
        const char* what;
        std::string reference;  // read many times, in Sheet1!A1 or in a defined name
        std::string deleted;    // what the deletion makes of it
        int count;
        bool name;
    };
    const case_t cases[] = {
        {"a cell of the sheet", "Q!A1", "#REF!", 1638, false},
        {"a name scoped to the sheet", "Q!N", "#REF!", 2048, false},
        {"a table of the sheet", "SUM(T)", "SUM(#REF!)", 1170, false},
        {"the end of a 3-D reference", "'Q:R'!A1", "'A much longer sheet name:R'!A1", 900, false},
        {"a defined name (the last case)", "Q!A1", "#REF!", 1638, true},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string formula = sum_of(c.reference, c.count);
        ASSERT_LE(formula.size(), 8192u);
        if (c.name) {
            ASSERT_TRUE(wb_set_defined_name(wb_, "Big", formula.c_str(), nullptr)) << message();
        } else {
            ASSERT_TRUE(ws_set_formula(ws_, 1, 1, formula.c_str())) << message();
        }
        const std::string before = saved();
        kiv::add_msg("");
        wb_delete_sheet(wb_, 1);
        const std::string length = std::to_string(sum_of(c.deleted, c.count).size());
        EXPECT_EQ(message(), "This operation would make " +
                                 std::string(c.name ? "the defined name Big " : "the formula in cell Sheet1!A1 ") +
                                 length + " characters long as stored; a formula may have at most 8,192.");
        EXPECT_EQ(wb_sheet_count(wb_), 4);
        EXPECT_STREQ(ws_name(q_), "Q");
        EXPECT_EQ(saved(), before);
        if (!c.name) {
            ASSERT_TRUE(ws_set_formula(ws_, 1, 1, "1")) << message();
        }
    }
    ASSERT_EQ(wb_defined_name_num(wb_), 2);
    wb_delete_defined_name(wb_, std::string(wb_get_defined_name(wb_, 0, nullptr)) == "Big" ? 0 : 1);
    // Within the limit the deletion goes ahead.
    ASSERT_TRUE(ws_set_formula(ws_, 1, 1, sum_of("Q!A1", 1000).c_str())) << message();
    ASSERT_TRUE(ws_set_formula(ws_, 2, 1, sum_of("'Q:R'!A1", 200).c_str())) << message();
    wb_delete_sheet(wb_, 1);
    ASSERT_EQ(wb_sheet_count(wb_), 3) << message();
    EXPECT_EQ(text(ws_, 1, 1), sum_of("#REF!", 1000));
    EXPECT_EQ(text(ws_, 2, 1), sum_of("'A much longer sheet name:R'!A1", 200));
}

// The records of the other sheets: a conditional format's formula, and one
// of the sheet's extensions kept as read, reading the deleted sheet many
// times.
TEST_F(GrownTexts, RecordFormulasRefuseTheSheetDeletionsThatWouldPassTheLimit) {
    const std::string refusal = " 9822 characters long as stored; a formula may have at most 8,192.";
    kiv::worktable_data& data = add_format("SUM(" + sum_of("Q!A1", 1636) + ")>0");
    std::string before = saved();
    wb_delete_sheet(wb_, 1);
    EXPECT_EQ(message(), "This operation would make the formula of a conditional format in Sheet1!A2:A5" + refusal);
    EXPECT_EQ(wb_sheet_count(wb_), 2);
    EXPECT_EQ(saved(), before);

    data.conditional_formats.clear();
    data.kept_elements.emplace_back("extLst", extension("SUM(" + sum_of("Q!A1", 1636) + ")&gt;0"));
    before = saved();
    kiv::add_msg("");
    wb_delete_sheet(wb_, 1);
    EXPECT_EQ(message(), "This operation would make a formula kept as read on sheet Sheet1" + refusal);
    EXPECT_EQ(wb_sheet_count(wb_), 2);
    EXPECT_EQ(saved(), before);
    // A rename is measured the same way.
    wb_rename_sheet(wb_, 1, "Quarterly");
    EXPECT_EQ(message(), "This operation would make a formula kept as read on sheet Sheet1 21274 characters long as "
                         "stored; a formula may have at most 8,192.");
    EXPECT_STREQ(ws_name(q_), "Q");
    EXPECT_EQ(saved(), before);
}

// Random mixes of references near the limit on a fixed seed: the deletion is
// refused exactly when the text the references' #REF! make would pass 8,192
// characters.
TEST_F(GrownTexts, SheetDeletionRefusedExactlyWhenTheTextWouldPassTheLimit) {
    struct form_t {
        const char* reference;
        const char* deleted;
    };
    // Growing by one, shrinking by one, growing by four; one reading the
    // formula's own sheet stays.
    const form_t forms[] = {{"Q!A1", "#REF!"}, {"Q!$B$2", "#REF!"}, {"SUM(T)", "SUM(#REF!)"}, {"B1", "B1"}};
    // Sheet Q with its table T, made again after a deletion that went ahead.
    const auto make_q = [this] {
        kiv_worksheet* q = wb_add_worksheet(wb_, "Q");
        ASSERT_NE(q, nullptr) << message();
        ws_set_text(q, 1, 1, "Qty");
        ASSERT_NE(ws_add_tabledef(q, "T", 1, 1, 3, 1), nullptr) << message();
    };
    wb_delete_sheet(wb_, 1);
    ASSERT_NO_FATAL_FAILURE(make_q());
    std::mt19937 rng(20261217);
    int refused = 0, made = 0;
    for (int round = 0; round < 30; ++round) {
        const auto length = static_cast<std::size_t>(std::uniform_int_distribution<int>(6000, 8192)(rng));
        std::string formula, deleted;
        while (true) {
            const form_t& form = forms[std::uniform_int_distribution<int>(0, 3)(rng)];
            const std::string sign = formula.empty() ? "" : "+";
            if (formula.size() + sign.size() + std::string(form.reference).size() > length) break;
            formula += sign + form.reference;
            deleted += sign + form.deleted;
        }
        ASSERT_TRUE(ws_set_formula(ws_, 3, 1, formula.c_str())) << message();
        kiv::add_msg("");
        wb_delete_sheet(wb_, 1);
        if (deleted.size() <= 8192) {
            ++made;
            ASSERT_EQ(wb_sheet_count(wb_), 1) << message();
            EXPECT_EQ(text(ws_, 3, 1), deleted);
            ASSERT_NO_FATAL_FAILURE(make_q());
            continue;
        }
        ++refused;
        ASSERT_EQ(message(), "This operation would make the formula in cell Sheet1!A3 " +
                                 std::to_string(deleted.size()) +
                                 " characters long as stored; a formula may have at most 8,192.");
        ASSERT_EQ(wb_sheet_count(wb_), 2);
        EXPECT_EQ(text(ws_, 3, 1), formula);
    }
    EXPECT_GT(refused, 5);
    EXPECT_GT(made, 5);
}


// Every edit of the C interface that rewrites texts, against every kind of
// text it rewrites, on a fixed seed: the text holds a unit (a reference the
// edit rewrites) many times, near the limit, and the edit is refused
// exactly when a plain count says the text would pass 8,192 characters and
// be longer than before; a refused edit leaves the saved file as it was.
// What the edit makes of one unit is read from a book holding it once.
namespace {

// A book for one case: Sheet1 reading sheet Q, whose table T (A1:C3) has
// columns A, Bbbbbbbbbb and C; table U on Sheet1 (E1:E3, column X) holds a
// calculated column's formula.
struct texts_book_t {
    kiv_document* doc = create_document();
    kiv_workbook* wb = doc_get_workbook(doc);
    kiv_worksheet* ws = wb_add_worksheet(wb, "Sheet1");
    kiv_worksheet* q = wb_add_worksheet(wb, "Q");
    kiv_tabledef* t = nullptr;

    texts_book_t() {
        ws_set_text(q, 1, 1, "A");
        ws_set_text(q, 1, 2, "Bbbbbbbbbb");
        ws_set_text(q, 1, 3, "C");
        t = ws_add_tabledef(q, "T", 1, 1, 3, 3);
        ws_set_text(ws, 1, 5, "X");
        ws_add_tabledef(ws, "U", 1, 5, 3, 5);
    }
    ~texts_book_t() { doc_release(doc); }
    texts_book_t(const texts_book_t&) = delete;
    texts_book_t& operator=(const texts_book_t&) = delete;

    kiv::worktable_t& sheet1() { return *static_cast<kiv::iWorksheet_impl*>(ws)->get_worktable(); }
    // A chart kept as read under a drawing of Sheet1, made at the first need.
    kiv::xml_part_t& chart() {
        if (!chart_) {
            kiv::xml_part_t* drawing = sheet1().get_part().create_child_part(kiv::relationship_type::drawing, nullptr);
            chart_ = drawing->create_child_part(
                "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart", nullptr);
        }
        return *chart_;
    }
    kiv::xml_part_t* chart_ = nullptr;
    kiv::mta::tabledef_t& u() { return *sheet1().get_tabledef_manager().get_tabledef("U"); }

    // The text of one kind: 0 a cell's formula, 1 a defined name, 2 a
    // conditional format's formula, 3 a validation's, 4 a calculated
    // column's, 5 a formula of the extensions kept as read, 6 a chart's
    // series; 7, 8 and 9 a conditional format, a validation and a newer
    // conditional format kept as read whose areas (A2:A5 B10000:B10002) a
    // band shift of column B splits (the last record read: the part split
    // off, when one is).
    void set(int kind, const std::string& text) {
        kiv::worktable_data& data = sheet1().get_data();
        const kiv::range_t a2{{0, 2, 1, true, false, false}, {0, 5, 1, true, false, false}};
        const kiv::range_t b10000{{0, 10000, 2, true, false, false}, {0, 10002, 2, true, false, false}};
        switch (kind) {
            case 0: ws_set_formula(ws, 1, 1, text.c_str()); break;
            case 1: wb_set_defined_name(wb, "Big", text.c_str(), nullptr); break;
            case 2:
            case 7: {
                kiv::conditional_formatting format;
                format.sqref.insert(a2);
                if (kind == 7) format.sqref.insert(b10000);
                kiv::cf_rule rule;
                rule.type = 10;
                rule.priority = 1;
                rule.formulas.push_back(kiv::formula_rule{text, ""});
                format.rules.push_back(rule);
                data.conditional_formats.push_back(format);
                break;
            }
            case 3:
            case 8: {
                kiv::data_validation validation;
                validation.type = 6;  // custom
                validation.sqref.insert(a2);
                if (kind == 8) validation.sqref.insert(b10000);
                validation.formula1 = text;
                data.validations.emplace().list.push_back(validation);
                break;
            }
            case 4: {
                std::deque<kiv::mta::tabledef_column_t> columns{u().get_column(0)};
                columns.front().calculated_column_formula = text;
                u().set_columns(columns);
                break;
            }
            case 6: {
                const std::string xml = "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/"
                                        "chart\"><c:ser><c:val><c:numRef><c:f>" +
                                        text + "</c:f></c:numRef></c:val></c:ser></c:chartSpace>";
                kiv::xml_part_t::raw_buffer_t bytes(new char[xml.size() + 1]);
                std::copy(xml.c_str(), xml.c_str() + xml.size() + 1, bytes.get());
                chart().set_raw_data(bytes, xml.size());
                break;
            }
            default:
                data.kept_elements.emplace_back(
                    "extLst", "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" "
                              "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
                              "<x14:conditionalFormattings><x14:conditionalFormatting "
                              "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"><x14:cfRule "
                              "type=\"expression\" priority=\"2\" id=\"{A}\"><xm:f>" +
                                  text +
                                  "</xm:f></x14:cfRule><xm:sqref>" +
                                  std::string(kind == 9 ? "A2:A5 B10000:B10002" : "A2:A5") +
                                  "</xm:sqref></x14:conditionalFormatting></x14:conditionalFormattings></ext></extLst>");
        }
    }
    std::string get(int kind) {
        kiv::worktable_data& data = sheet1().get_data();
        switch (kind) {
            case 0: return GrownTexts_text(ws);
            case 1: {
                const char* expr = wb_get_defined_name_expr(wb, 0);
                return expr ? expr : "";
            }
            case 2: return data.conditional_formats.front().rules.front().formulas.front().text;
            case 3: return data.validations->list.front().formula1;
            case 7: return data.conditional_formats.back().rules.front().formulas.front().text;
            case 8: return data.validations->list.back().formula1;
            case 4: return u().get_column(0).calculated_column_formula;
            case 6: {
                const std::string xml(chart().get_raw_data(), chart().get_raw_size());
                const std::size_t at = xml.find("<c:f>") + 5;
                return xml.substr(at, xml.find("</c:f>") - at);
            }
            default: {
                const std::string& xml = (kind == 9 ? data.kept_elements.back() : data.kept_elements.front()).second;
                const std::size_t at = (kind == 9 ? xml.rfind("<xm:f>") : xml.find("<xm:f>")) + 6;
                return xml.substr(at, xml.find("</xm:f>", at) - at);
            }
        }
    }
    static std::string GrownTexts_text(kiv_worksheet* sheet) {
        const char* t = ws_get_formula_expr(sheet, 1, 1);
        return t ? t : "";
    }
    // The package's entries as saved, but for the document's properties
    // (they hold the time of the save).
    std::string saved(const std::string& path) {
        EXPECT_EQ(doc_save(doc, path.c_str()), 1) << message();
        std::string out;
        for (const auto& [name, bytes] : package_test::read_package(path))
            if (name.rfind("docProps/", 0) != 0) out += name + "\n" + bytes + "\n";
        return out;
    }
};

struct text_edit_case_t {
    const char* call;
    const char* unit;
    void (*edit)(texts_book_t&);
    bool splits = false;  // splits the records of kinds 7 to 9, and rewrites no other text
};

}  // namespace

TEST_F(GrownTexts, EveryEditIsRefusedExactlyWhenATextWouldPassTheLimitAndGrow) {
    const text_edit_case_t edits[] = {
        {"wb_rename_sheet", "Q!A1", [](texts_book_t& b) { wb_rename_sheet(b.wb, 1, "Quarter"); }},
        {"ws_set_name", "Q!A1", [](texts_book_t& b) { ws_set_name(b.q, "Quarter"); }},
        {"wb_delete_sheet", "Q!A1", [](texts_book_t& b) { wb_delete_sheet(b.wb, 1); }},
        {"ws_insert_col", "Q!D1", [](texts_book_t& b) { ws_insert_col(b.q, 1, 26); }},
        {"ws_insert_row", "Q!D9", [](texts_book_t& b) { ws_insert_row(b.q, 1, 1); }},
        {"ws_insert_col leaving the length", "Q!D1", [](texts_book_t& b) { ws_insert_col(b.q, 1, 1); }},
        {"ws_delete_row", "Q!D10", [](texts_book_t& b) { ws_delete_row(b.q, 4, 4); }},
        {"ws_delete_col", "T[[A]:[C]]", [](texts_book_t& b) { ws_delete_col(b.q, 1, 1); }},
        {"ws_shift_range_left", "T[[A]:[C]]", [](texts_book_t& b) { ws_shift_range_left(b.q, 1, 3, 2, 1); }},
        {"ws_shift_range_right", "Q!D1", [](texts_book_t& b) { ws_shift_range_right(b.q, 1, 5, 1, 30); }},
        {"td_set_display_name", "T[A]", [](texts_book_t& b) { td_set_display_name(b.t, "Sales"); }},
        {"ws_set_tabledef_name", "T[A]", [](texts_book_t& b) { ws_set_tabledef_name(b.q, 0, "Sales"); }},
        {"td_set_col_name", "T[A]", [](texts_book_t& b) { td_set_col_name(b.t, 0, "Amount"); }},
        {"ws_delete_tabledef", "T", [](texts_book_t& b) { ws_delete_tabledef(b.q, "T"); }},
        {"td_delete_col", "T[A]", [](texts_book_t& b) { td_delete_col(b.t, "A"); }},
        {"td_delete_col narrowing a span", "T[[A]:[C]]", [](texts_book_t& b) { td_delete_col(b.t, "A"); }},
        {"td_delete_col_by_index", "T[[A]:[C]]", [](texts_book_t& b) { td_delete_col_by_index(b.t, 0); }},
        // The part split off reads $A10000 where the record read $A2.
        {"ws_shift_range_down splitting records", "$A2",
         [](texts_book_t& b) { ws_shift_range_down(b.ws, 2, 2, 10000, 1); }, true},
    };
    const char* const kinds[] = {"a cell's formula",
                                 "a defined name",
                                 "a conditional format",
                                 "a validation",
                                 "a calculated column",
                                 "a formula kept as read",
                                 "a chart's formula",
                                 "a conditional format split",
                                 "a validation split",
                                 "a newer conditional format kept as read split"};
    constexpr int kind_count = 10;
    std::mt19937 rng(20261218);
    int refused = 0, made = 0;
    for (const text_edit_case_t& e : edits) {
        // What the edit makes of one unit, in each kind of text.
        std::string unit_after[kind_count];
        {
            texts_book_t one;
            for (int kind = 0; kind < kind_count; ++kind) one.set(kind, e.unit);
            e.edit(one);
            for (int kind = 0; kind < kind_count; ++kind) unit_after[kind] = one.get(kind);
            // The edit is made, and rewrites the unit in a cell and in a
            // chart, or in the records it splits.
            for (const int kind : e.splits ? std::vector<int>{7, 8, 9} : std::vector<int>{0, 6})
                EXPECT_NE(unit_after[kind], e.unit) << e.call << " over " << kinds[kind] << ": " << message();
        }
        for (int step = 0; step < kind_count * (e.splits ? 2 : 1); ++step) {
            // A splitting edit meets each kind on both sides of the limit.
            const int kind = step % kind_count;
            SCOPED_TRACE(std::string(e.call) + " over " + kinds[kind]);
            const std::size_t before_unit = std::string(e.unit).size();
            const std::size_t after_unit = unit_after[kind].size();
            // Near the count whose text reaches the limit after the edit.
            const int near = static_cast<int>(8193 / (std::max(after_unit, before_unit) + 1));
            const int off = e.splits ? (step < kind_count ? -1 : 1) : std::uniform_int_distribution<int>(-2, 2)(rng);
            const int count = std::max(1, near + off);
            const std::size_t before = static_cast<std::size_t>(count) * (before_unit + 1) - 1;
            const std::size_t after = static_cast<std::size_t>(count) * (after_unit + 1) - 1;
            if (kind < 2 && before > 8192) continue;  // the interface takes no such text
            if (kind == 1 && e.splits) continue;      // nor a name reading cells without their sheet
            texts_book_t book;
            book.set(kind, sum_of(e.unit, count));
            ASSERT_EQ(book.get(kind), sum_of(e.unit, count)) << message();
            const bool refusal = after > 8192 && after > before;
            const std::string saved_before = refusal ? book.saved(file("before.xlsx")) : std::string();
            kiv::add_msg("");
            e.edit(book);
            if (refusal) {
                ++refused;
                EXPECT_NE(message().find("This operation would make "), std::string::npos) << message();
                EXPECT_NE(message().find(" " + std::to_string(after) + " characters long"), std::string::npos)
                    << message();
                EXPECT_EQ(book.saved(file("after.xlsx")), saved_before);
                EXPECT_EQ(book.get(kind), sum_of(e.unit, count));
            } else {
                ++made;
                EXPECT_EQ(book.get(kind), sum_of(unit_after[kind], count)) << message();
            }
        }
    }
    EXPECT_GT(refused, 20);
    EXPECT_GT(made, 20);
}

}  // namespace grown_texts
