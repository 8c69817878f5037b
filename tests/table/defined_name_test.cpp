// Defined names: the manager, the table's operations and registration.
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>

#include "mta/formula/parser/token.h"
#include "table_fixture.h"

namespace {

using kiv::mta::defined_name_key;
using kiv::mta::defined_name_manager;
using kiv::mta::Table;
using kiv::mta::formula::opcode_t;
using kiv::test::last_message;

// The manager compares names letter for letter. Refusing a name that differs only in case happens
// in the table's set_defined_name, as DuplicatesAndScopes below shows.
TEST(DefinedNameManager, KeysAreNameAndScope) {
    defined_name_manager m;
    ASSERT_NE(m.add({"Total", -1}, "Sheet1!$A$1", {}), nullptr);
    // A taken key gives null here and false from the overload that takes properties, and neither
    // replaces the stored text.
    EXPECT_EQ(m.add({"Total", -1}, "Sheet1!$B$1", {}), nullptr);
    EXPECT_FALSE(m.add({"Total", -1}, kiv::mta::defined_name_prop{}, "x", {}));
    EXPECT_EQ(m.get_expr({"Total", -1}), "Sheet1!$A$1");
    EXPECT_NE(m.add({"Total", 3}, "Sheet1!$C$1", {}), nullptr);
    // name_exists looks at the name in any scope, while has needs the exact pair: "Total" exists
    // under -1 and 3, yet asking for scope 5 does not fall back to the workbook's entry.
    EXPECT_TRUE(m.name_exists("Total"));
    EXPECT_FALSE(m.name_exists("total"));
    EXPECT_FALSE(m.has({"Total", 5}));
    EXPECT_FALSE(m.has({"total", 3}));
    EXPECT_EQ(m.size(), 2u);
    // For an unknown key the tokens are null but the text is merely empty, so the text alone
    // cannot tell a missing name from an empty one.
    EXPECT_EQ(m.get_tokens({"Nope", -1}), nullptr);
    EXPECT_EQ(m.get_expr({"Nope", -1}), "");
    // Index access walks the entries; past the end it answers empty.
    std::string_view name, expr;
    int id = 0;
    // No order of entries is assumed. The loop only requires that the combined read and the single
    // getters agree on what sits at one index.
    for (unsigned long i = 0; i < m.size(); ++i) {
        ASSERT_TRUE(m.get_defined_name(i, name, id, expr));
        EXPECT_EQ(name, m.get_name(i));
        EXPECT_EQ(id, m.get_local_id(i));
        EXPECT_EQ(expr, m.get_expr(i));
    }
    EXPECT_FALSE(m.get_defined_name(m.size(), name, id, expr));
    // -1 is also the scope of workbook names, so the id alone does not tell that an index is past
    // the end.
    EXPECT_EQ(m.get_local_id(m.size()), -1);
    EXPECT_EQ(m.get_name(m.size()), "");
    EXPECT_EQ(m.get_expr(m.size()), "");
}

TEST(DefinedNameManager, RemovingByKeyAndByScope) {
    defined_name_manager m;
    // Two names in three scopes make six entries.
    for (const char* n : {"a", "b"}) {
        m.add({n, -1}, "1", {});
        m.add({n, 3}, "2", {});
        m.add({n, 4}, "3", {});
    }
    EXPECT_TRUE(m.remove(defined_name_key{"a", 4}));
    EXPECT_FALSE(m.remove(defined_name_key{"a", 4}));
    // Given a number, remove drops a whole scope: six entries less a/4 leave five, and scope 3
    // takes a/3 and b/3 with it, leaving three.
    m.remove(3);
    EXPECT_EQ(m.size(), 3u);
    EXPECT_FALSE(m.has({"a", 3}));
    EXPECT_TRUE(m.has({"b", 4}));
    // -1 is a scope like the others here, not a wildcard: a/-1 and b/-1 go and b/4 stays.
    m.remove(-1);
    EXPECT_EQ(m.size(), 1u);
    EXPECT_TRUE(m.has({"b", 4}));
}

// Index access reads every entry once and only live ones, however adds and
// removals (which may rehash the map) fall between the reads.
TEST(DefinedNameManager, IndexesFollowAddsAndRemovesBetweenReads) {
    defined_name_manager m;
    // A plain model of what the manager should hold. The lambdas below change or compare it in
    // step with the manager.
    std::set<std::pair<std::string, int>> expected;
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(m.size(), expected.size());
        std::set<std::pair<std::string, int>> seen;
        std::string_view name, expr;
        int id = 0;
        // Reading size() entries into a set catches skips and repeats alike: an entry read twice
        // leaves the set one short of the expected one.
        for (unsigned long i = 0; i < m.size(); ++i) {
            ASSERT_TRUE(m.get_defined_name(i, name, id, expr));
            EXPECT_EQ(m.get_name(i), name);
            EXPECT_EQ(m.get_local_id(i), id);
            EXPECT_EQ(m.get_expr(i), expr);
            ASSERT_NE(m.get_props(i), nullptr);
            // The text is derived from the name, so a name paired with another entry's text shows
            // up. The manager stores the "=" as given; stripping it is the table's work.
            EXPECT_EQ(expr, "=" + std::string(name));
            seen.emplace(std::string(name), id);
        }
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(m.get_name(m.size()), "");
        EXPECT_EQ(m.get_props(m.size()), nullptr);
    };
    const auto add = [&](const std::string& name, int id) {
        // A failed ASSERT leaves only this lambda, so the model is not changed for an add that was
        // refused.
        ASSERT_NE(m.add({name, id}, "=" + name, {}), nullptr);
        expected.emplace(name, id);
    };
    check("empty");
    for (int i = 0; i < 300; ++i) {
        // Multiples of 3 go to scope 7, which gives 100 names there and 200 in workbook scope.
        add("N" + std::to_string(i), i % 3 == 0 ? 7 : -1);
        // Reads fall in the middle of the growth, at i = 0, 37, 74 and so on to 296, so an index
        // remembered from an earlier read would have to survive later adds.
        if (i % 37 == 0) check("growing");
    }
    check("grown");
    // 1 is no multiple of 3, so N1 is in workbook scope; 299 entries remain.
    ASSERT_TRUE(m.remove(defined_name_key{"N1", -1}));
    expected.erase({"N1", -1});
    check("one removed");
    // Removes the 100 names of scope 7 in one call, leaving 199.
    m.remove(7);
    std::erase_if(expected, [](const auto& e) { return e.second == 7; });
    check("a scope removed");
    add("Late", 2);
    check("added after removals");
    m.remove(99);  // nothing of that scope
    check("nothing removed");
}

TEST(DefinedNameManager, PropertiesAreKept) {
    defined_name_manager m;
    kiv::mta::defined_name_prop props;
    props.flags = 0x2;
    props.comment = "hidden one";
    ASSERT_TRUE(m.add({"x", -1}, props, "1", {}));
    // Without a properties argument, add returns a pointer to the properties the entry received:
    // group -1 and no flags.
    auto* defaults = m.add({"y", -1}, "2", {});
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->function_group_id, -1);
    EXPECT_EQ(defaults->flags, 0u);
}

// Two sheets of one workbook and a third in another workbook.
class DefinedNames : public ::testing::Test {
protected:
    // Both sheets register under the same group number, which makes them share one set of names.
    // The last message is cleared so that a test does not read one left by an earlier test.
    void SetUp() override {
        s1->set_name("Sheet1");
        s2->set_name("Sheet2");
        s1->Register(1, group);
        s2->Register(1, group);
        kiv::add_msg("");
    }

    // GoogleTest builds a new fixture object for each test, so this shared counter gives each its
    // own group, and names defined in one test are not met in the next. The derived fixture draws
    // from the same counter.
    static inline int next_group = 8100;
    int group = next_group++;
    // Held by pointer so that a test can destroy one sheet while the other lives on, as
    // LeavingTheWorkbookDropsTheSheetsNames does.
    std::unique_ptr<Table> s1 = std::make_unique<Table>(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols);
    std::unique_ptr<Table> s2 = std::make_unique<Table>(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols);
};

TEST_F(DefinedNames, NamesMustNameTheirSheet) {
    EXPECT_TRUE(s1->set_defined_name({"TaxRate", -1}, "Sheet2!$B$7"));
    // The end of a range needs no sheet name of its own; the one before its start covers both
    // corners.
    EXPECT_TRUE(s1->set_defined_name({"Area", -1}, "Sheet1!$A$1:B2"));
    const std::pair<const char*, const char*> refused[] = {
        {"A1", "Please add the sheet name and '!' before the cell and range references."},
        {"Sheet1!A1+B2", "Please add the sheet name and '!' before the cell and range references."},
        {"B2:C3", "Please add the sheet name and '!' before the cell and range references."},
        {"", "Defined name parsing error."},
        {"   ", "Defined name parsing error."},
        // Texts the parser reads but no program can, refused as formulas are.
        {"!A1", "Invalid formula: '!' at position 1 has no sheet name before it."},
        {"1 2", "Invalid formula: the space (an intersection) at position 2 joins a constant: only references "
                "intersect."},
    };
    for (auto [text, message] : refused) {
        // All the texts try the same name, so if one refusal left an entry behind, the lookup
        // after the loop would find it.
        EXPECT_FALSE(s1->set_defined_name({"Bad", -1}, text)) << text;
        EXPECT_EQ(last_message(), message) << text;
    }
    EXPECT_FALSE(s1->has_defined_name({"Bad", -1}));
    // A name without references needs no sheet. A leading "=" is no part
    // of the text, as in a formula.
    EXPECT_TRUE(s1->set_defined_name({"Half", -1}, " =1/2"));
    // Both the leading space and the "=" are gone from the stored text.
    EXPECT_EQ(s1->get_defined_name_expr({"Half", -1}), "1/2");
    // A name may read a name not defined yet, or a sheet the workbook lacks.
    EXPECT_TRUE(s1->set_defined_name({"Twice", -1}, "Missing*2"));
    EXPECT_TRUE(s1->set_defined_name({"Far", -1}, "Sheet9!$A$1"));
    // TaxRate, Area, Half, Twice and Far; the refused texts added nothing.
    EXPECT_EQ(s1->get_defined_name_num(), 5u);
}

TEST_F(DefinedNames, DuplicatesAndScopes) {
    ASSERT_TRUE(s1->set_defined_name({"Total", -1}, "SUM(Sheet1!$A$1:$A$3)"));
    // Refused although Sheet2 itself never defined it: the workbook scope belongs to both sheets.
    EXPECT_FALSE(s2->set_defined_name({"Total", -1}, "Sheet2!A1"));
    EXPECT_EQ(last_message(), "Duplicate defined name.");
    EXPECT_TRUE(s2->set_defined_name({"Total", s2->get_table_id()}, "Sheet2!A1"));
    // The workbook shares one set of names.
    EXPECT_EQ(s1->get_defined_name_num(), 2u);
    EXPECT_EQ(s1->get_defined_name_expr({"Total", s2->get_table_id()}), "Sheet2!A1");
    EXPECT_EQ(s2->get_defined_name_expr({"Total", -1}), "SUM(Sheet1!$A$1:$A$3)");
    // Letter case does not tell names apart in one scope; another scope
    // takes the name in any case.
    EXPECT_FALSE(s1->set_defined_name({"TOTAL", -1}, "1"));
    EXPECT_EQ(last_message(), "Duplicate defined name.");
    // The scope in the key decides, not the table that is asked: through Sheet1 this still
    // collides with Sheet2's own "Total".
    EXPECT_FALSE(s1->set_defined_name({"total", s2->get_table_id()}, "2"));
    EXPECT_EQ(last_message(), "Duplicate defined name.");
    EXPECT_TRUE(s1->set_defined_name({"total", s1->get_table_id()}, "3"));
    EXPECT_TRUE(s1->delete_defined_name({"total", s1->get_table_id()}));
    EXPECT_TRUE(s1->delete_defined_name({"Total", -1}));
    EXPECT_FALSE(s1->delete_defined_name({"Total", -1}));
    // Once removed, the name is free in any case.
    EXPECT_TRUE(s1->set_defined_name({"TOTAL", -1}, "4"));
    EXPECT_TRUE(s1->delete_defined_name({"TOTAL", -1}));
    // Only Sheet2's own "Total" is left by now, so it must be at index 0 and index 1 is past the
    // end.
    EXPECT_EQ(s2->get_defined_name(0), "Total");
    EXPECT_EQ(s2->get_defined_name_expr(0ul), "Sheet2!A1");
    EXPECT_EQ(s2->get_defined_name(1), "");
}

TEST_F(DefinedNames, TokensOutliveTheCallersText) {
    ASSERT_TRUE(s1->set_defined_name({"TaxRate", -1}, "Sheet1!$C$3"));
    {
        // Seven tokens in reading order: the operands at 0, 2, 4 and 6, with the three "&" between
        // them.
        std::string text = "Sheet2!A1&\"label\"&TaxRate&Sheet1!Local";
        ASSERT_TRUE(s1->set_defined_name({"Local", s1->get_table_id()}, "Sheet1!$A$1"));
        ASSERT_TRUE(s1->set_defined_name({"Mixed", -1}, text));
        text.assign(text.size(), '#');  // the caller's text is gone
    }
    const auto* tokens = s1->get_defined_name_tokens({"Mixed", -1});
    ASSERT_NE(tokens, nullptr);
    ASSERT_EQ(tokens->size(), 7u);
    const std::string_view stored = s1->get_defined_name_expr({"Mixed", -1});
    const auto label = std::get<std::string_view>((*tokens)[2].get_value());
    EXPECT_EQ(label, "label");
    // The label is a view into the manager's stored text, not a copy. Whatever replaces that text
    // must therefore replace the tokens too, or they would point at freed memory.
    EXPECT_TRUE(label.data() >= stored.data() && label.data() < stored.data() + stored.size());
    const auto rate = std::get<defined_name_key>((*tokens)[4].get_value());
    EXPECT_EQ(rate.name, "TaxRate");
    // A bare name resolves to the workbook's entry, while the "Sheet1!" prefix below selects the
    // entry in that sheet's scope.
    EXPECT_EQ(rate.local_sheet_id, -1);
    const auto local = std::get<defined_name_key>((*tokens)[6].get_value());
    EXPECT_EQ(local.name, "Local");
    EXPECT_EQ(local.local_sheet_id, s1->get_table_id());
    const auto ref = std::get<kiv::ref_t>((*tokens)[0].get_value());
    // The reference carries the id of the sheet written in the text, not of the table the name was
    // set through.
    EXPECT_EQ(ref.table_id, s2->get_table_id());
    EXPECT_EQ(s1->get_defined_name_tokens({"Nope", -1}), nullptr);
}

TEST_F(DefinedNames, LoaderHookStoresTextUnparsed) {
    std::string name = "Print_Area", expr = "Sheet1!$A$1:$D$20";
    kiv::mta::defined_name_prop props;
    props.flags = 0x2;
    EXPECT_TRUE(s1->set_defined_name_(name, expr, props, 0));
    // Only an exact repeat of name and scope is refused here, unlike set_defined_name, which also
    // refuses a change of case.
    EXPECT_FALSE(s1->set_defined_name_(name, expr, props, 0));
    // A file's names are kept as read, also two equal but for letter case.
    std::string other_case = "PRINT_AREA";
    EXPECT_TRUE(s1->set_defined_name_(other_case, expr, props, 0));
    EXPECT_EQ(s1->get_defined_name_num(), 2u);
    ASSERT_NE(s1->get_defined_name_tokens({"Print_Area", 0}), nullptr);
    // An empty list means stored but not parsed; null would mean no such name. The tokens appear
    // once an edit needs them, as NamesReadFromFilesMoveToo shows.
    EXPECT_TRUE(s1->get_defined_name_tokens({"Print_Area", 0})->empty());
    EXPECT_EQ(s2->get_defined_name_expr({"Print_Area", 0}), "Sheet1!$A$1:$D$20");
}

TEST_F(DefinedNames, LeavingTheWorkbookDropsTheSheetsNames) {
    // The ids are read first because the table is destroyed before they are used.
    const int id1 = s1->get_table_id();
    const int id2 = s2->get_table_id();
    ASSERT_TRUE(s1->set_defined_name({"Book", -1}, "Sheet1!$A$1"));
    ASSERT_TRUE(s1->set_defined_name({"Mine", id1}, "Sheet1!$A$1"));
    ASSERT_TRUE(s2->set_defined_name({"Mine", id2}, "Sheet2!$A$1"));
    // Destroying the table takes its scope's names along. "Book" stays although its text refers to
    // Sheet1: the scope counts, not the reference.
    s1.reset();
    EXPECT_FALSE(s2->has_defined_name({"Mine", id1}));
    EXPECT_TRUE(s2->has_defined_name({"Mine", id2}));
    EXPECT_TRUE(s2->has_defined_name({"Book", -1}));
    EXPECT_EQ(s2->get_defined_name_num(), 2u);
}

// Names of a workbook of two sheets under row and column edits of Sheet1.
class DefinedNamesUnderEdits : public DefinedNames {
protected:
    // Defines each text under the name Name0, Name1, ... in workbook scope.
    void define(std::initializer_list<const char*> texts) {
        // Numbering restarts at Name0, so a second call in one test would fail on duplicates.
        int i = 0;
        for (const char* text : texts) {
            // Growing a deque at its end does not move the strings already in it, so a key that
            // refers to an earlier name stays good.
            ASSERT_TRUE(s1->set_defined_name({names.emplace_back("Name" + std::to_string(i++)), -1}, text)) << text;
        }
    }
    // Returns a copy, so the result does not depend on stored text that a later edit rewrites.
    std::string expr(int i) { return std::string(s1->get_defined_name_expr({names.at(i), -1})); }
    // Reads the first token, so it may be used only on a name whose tokens have been parsed.
    int kind(int i) {
        return static_cast<int>(s1->get_defined_name_tokens({names.at(i), -1})->front().get_opcode());
    }

    std::deque<std::string> names;
};

TEST_F(DefinedNamesUnderEdits, InsertedRowsMoveAbsoluteRowsOfTheEditedSheet) {
    define({"Sheet1!$B$7", "Sheet2!$B$7", "Sheet1!B7", "Sheet1!$B$4", "Sheet1!$A$1:$A$10", "Sheet1!$A$5:$C$6",
            "Sheet1!$B$7*2&\"x\"", "Sheet1!$A:$A", "Sheet1!$3:$8"});
    // Three rows go in at row 5. Row 7 becomes 10, row 5 itself moves to 8, and row 4 stays. A
    // range around the point grows, 1 to 10 becoming 1 to 13. The relative B7 and the whole column
    // A:A do not change.
    ASSERT_TRUE(s1->insert_row(1, kiv::max_cols, 5, 3));
    const char* expected[] = {"Sheet1!$B$10",       "Sheet2!$B$7", "Sheet1!B7",    "Sheet1!$B$4",
                              "Sheet1!$A$1:$A$13",  "Sheet1!$A$8:$C$9", "Sheet1!$B$10*2&\"x\"",
                              "Sheet1!$A:$A",       "Sheet1!$3:$11"};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(expr(i), expected[i]) << i;
    // The moved name's tokens still read their texts.
    const auto& tokens = *s1->get_defined_name_tokens({names.at(6), -1});
    // The text was rewritten by the move, so a token still viewing the old text would fail here.
    EXPECT_EQ(std::get<std::string_view>(tokens.back().get_value()), "x");
    EXPECT_EQ(std::get<kiv::ref_t>(tokens.front().get_value()).row, 10);
    // The same insertion in Sheet2 moves Sheet2's names only.
    ASSERT_TRUE(s2->insert_row(1, kiv::max_cols, 5, 3));
    EXPECT_EQ(expr(1), "Sheet2!$B$10");
    EXPECT_EQ(expr(0), "Sheet1!$B$10");
}

TEST_F(DefinedNamesUnderEdits, DeletedRowsMoveUpOrBecomeRefErrors) {
    define({"Sheet1!$B$5", "Sheet1!$B$8", "Sheet1!$B$4", "Sheet1!$A$1:$A$10", "Sheet1!$A$5:$A$6",
            "Sheet1!$A$12:$A$20", "Sheet1!$A$6:$A$9", "SUM(Sheet1!$B$5,Sheet2!$B$5)", "Sheet1!$A:$A"});
    // Rows 5 and 6 go. Row 8 becomes 6, and rows 12 to 20 become 10 to 18. The range 6 to 9 loses
    // its first row, and its surviving rows 7 to 9 close up to 5 to 7. Only a reference with
    // nothing left turns into an error, and inside SUM just that argument does.
    ASSERT_TRUE(s1->delete_row(1, kiv::max_cols, 5, 6));
    const char* expected[] = {"#REF!",           "Sheet1!$B$6",          "Sheet1!$B$4",  "Sheet1!$A$1:$A$8",
                              "#REF!",           "Sheet1!$A$10:$A$18",   "Sheet1!$A$5:$A$7",
                              "SUM(#REF!,Sheet2!$B$5)", "Sheet1!$A:$A"};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(expr(i), expected[i]) << i;
    // The token itself becomes an error value with opcode -1; it is not only the text that
    // changes.
    EXPECT_EQ(kind(0), -1);
    EXPECT_EQ(std::get<kiv::mta::formula::formula_error>(
                  s1->get_defined_name_tokens({names.at(0), -1})->front().get_value())
                  .get_err_value(),
              kiv::mta::error_value_enum::ref);
}

TEST_F(DefinedNamesUnderEdits, ColumnEditsAndBands) {
    define({"Sheet1!$C$1", "Sheet1!$A:$C", "Sheet1!$B$2:$D$2", "Sheet1!$1:$1", "Sheet1!$H$9", "Sheet1!$A$9"});
    // Two columns go in before B: C moves to E, B:D to D:F, and H to J. A:C keeps its start and
    // widens to A:E.
    ASSERT_TRUE(s1->insert_col(1, kiv::max_rows, 2, 2));
    EXPECT_EQ(expr(0), "Sheet1!$E$1");
    EXPECT_EQ(expr(1), "Sheet1!$A:$E");
    EXPECT_EQ(expr(2), "Sheet1!$D$2:$F$2");
    EXPECT_EQ(expr(3), "Sheet1!$1:$1");
    // Columns D and E go, so E1 is lost. Of D:F only F survives, now named D, and J returns to H,
    // which is why that name reads as it did at first.
    ASSERT_TRUE(s1->delete_col(1, kiv::max_rows, 4, 5));
    EXPECT_EQ(expr(0), "#REF!");
    EXPECT_EQ(expr(1), "Sheet1!$A:$C");
    EXPECT_EQ(expr(2), "Sheet1!$D$2:$D$2");
    EXPECT_EQ(expr(4), "Sheet1!$H$9");
    // A row edit over columns A to B leaves references outside that band.
    ASSERT_TRUE(s1->insert_row(1, 2, 1, 1));
    EXPECT_EQ(expr(4), "Sheet1!$H$9");
    EXPECT_EQ(expr(5), "Sheet1!$A$10");
}

TEST_F(DefinedNamesUnderEdits, RefusedArgumentsChangeNothing) {
    define({"Sheet1!$B$7"});
    auto& manager = s1->get_defined_name_manager();
    // The manager is called directly, with the sheet as an argument, and checks the ranges itself.
    // Rows count from 1, so row 0 is refused.
    EXPECT_FALSE(manager.delete_row(*s1, 1, kiv::max_cols, 0, 3));
    EXPECT_EQ(last_message(), "Delete row out of range.");
    EXPECT_FALSE(manager.insert_row(*s1, 1, kiv::max_cols, 5, 0));
    EXPECT_EQ(last_message(), "Insert at least one row.");
    EXPECT_FALSE(manager.insert_col(*s1, 0, 5, 2, 1));
    EXPECT_EQ(last_message(), "Start row or end row out of range.");
    EXPECT_EQ(expr(0), "Sheet1!$B$7");
    // Taken as rows 8 to 9, which lie below row 7, so the call succeeds and the name stays put.
    EXPECT_TRUE(manager.delete_row(*s1, 1, kiv::max_cols, 9, 8));  // the pair is ordered
    EXPECT_EQ(expr(0), "Sheet1!$B$7");
}

TEST_F(DefinedNamesUnderEdits, NamesReadFromFilesMoveToo) {
    std::string print_area = "Print_Area", area = "Sheet1!$A$1:$D$20";
    std::string broken = "Broken", broken_text = "NOSUCH+Sheet1!$A$1+Sheet9!$B$1";
    std::string titles = "Print_Titles", titles_text = "Sheet1!$1:$2,Sheet1!$A:$A";
    kiv::mta::defined_name_prop props;
    // The loader hook stores these without tokens, so the insertion has to parse each text before
    // it can move anything.
    ASSERT_TRUE(s1->set_defined_name_(print_area, area, props, s1->get_table_id()));
    ASSERT_TRUE(s1->set_defined_name_(broken, broken_text, props, -1));
    ASSERT_TRUE(s1->set_defined_name_(titles, titles_text, props, s1->get_table_id()));
    // A marker: any message set while the unresolved names are parsed would overwrite it.
    kiv::add_msg("untouched");
    ASSERT_TRUE(s1->insert_row(1, kiv::max_cols, 1, 2));
    EXPECT_EQ(s1->get_defined_name_expr({"Print_Area", s1->get_table_id()}), "Sheet1!$A$3:$D$22");
    EXPECT_EQ(s1->get_defined_name_expr({"Print_Titles", s1->get_table_id()}), "Sheet1!$3:$4,Sheet1!$A:$A");
    // A name not defined and a sheet the workbook lacks stay as they are,
    // and the other references move; parsing leaves no message behind.
    EXPECT_EQ(s1->get_defined_name_expr({"Broken", -1}), "NOSUCH+Sheet1!$A$3+Sheet9!$B$1");
    // NOSUCH, the two references and the two "+" between them: the unknown name still gets a
    // token, so the rest of the text can be moved and printed.
    EXPECT_EQ(s1->get_defined_name_tokens({"Broken", -1})->size(), 5u);
    EXPECT_EQ(last_message(), "untouched");
    // An edit that moves nothing keeps the text as read.
    std::string kept = "Kept", kept_text = "sheet1!$z$1";
    ASSERT_TRUE(s1->set_defined_name_(kept, kept_text, props, -1));
    // Row 1 lies above the insertion at row 5. The lower-case spelling shows that the text was not
    // printed anew, though its one token shows that it was parsed.
    ASSERT_TRUE(s1->insert_row(1, kiv::max_cols, 5, 1));
    EXPECT_EQ(s1->get_defined_name_expr({"Kept", -1}), "sheet1!$z$1");
    ASSERT_EQ(s1->get_defined_name_tokens({"Kept", -1})->size(), 1u);
}

TEST_F(DefinedNamesUnderEdits, RelativeReferencesKeepTheirCell) {
    // Parsed at the current cell, a relative reference prints from it again
    // when an absolute one beside it moves.
    s1->set_cur_rc(3, 2);
    // From the current cell, B3, the relative B4 means one row down. The insertion above moves
    // $A$9 to $A$10, which forces the text to be printed again, and B4 must come out unchanged.
    ASSERT_TRUE(s1->set_defined_name({"Next", -1}, "Sheet1!B4+Sheet1!$A$9"));
    ASSERT_TRUE(s1->insert_row(1, kiv::max_cols, 1, 1));
    EXPECT_EQ(s1->get_defined_name_expr({"Next", -1}), "Sheet1!B4+Sheet1!$A$10");
}

TEST(DefinedNamesUnregistered, ATableKeepsItsOwnNamesUntilRegistered) {
    Table t = kiv::test::make_sheet();
    t.set_name("Solo");
    // Without a workbook no other sheet exists: its references are kept.
    EXPECT_TRUE(t.set_defined_name({"X", -1}, "Other!A1"));
    EXPECT_TRUE(t.set_defined_name({"Y", -1}, "2*3"));
    EXPECT_EQ(t.get_defined_name_num(), 2u);
    // 8099 lies just below the fixtures' first group, 8100, so this workbook is shared with none
    // of theirs.
    t.Register(1, 8099);
    // The workbook's manager replaces the table's own one.
    EXPECT_EQ(t.get_defined_name_num(), 0u);
    // X is free again because the table's earlier names were not carried over; otherwise this
    // would be refused as a duplicate.
    EXPECT_TRUE(t.set_defined_name({"X", -1}, "Solo!A1"));
}

}  // namespace
