// Formula cells through the cell table, the formula model's records and the
// document access; the formula engine itself is tested in tests/formula.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mta/table/cell/rich_text.h"
#include "table_fixture.h"

namespace {

using kiv::mta::Table;
using kiv::test::last_message;
using kiv::test::range;

// A document stand-in that reports what the table asked.
class fake_access : public kiv::mta::document_model_access {
public:
    // The counter is optional. Where it is given, the destructor adds one to it, so a test can see
    // when a table deletes the object without touching the object afterwards.
    explicit fake_access(int mode, int* deleted = nullptr) : mode_(mode), deleted_(deleted) {}
    ~fake_access() override {
        if (deleted_) ++*deleted_;
    }
    int get_ref_mode() const override { return mode_; }
    // Keeps the id it was asked for, so a test can check which id the table passes. The call is
    // const, hence the mutable member, which stays at -100 until the first call.
    std::string_view get_group_name(int table_id) const override {
        asked_id = table_id;
        return "Sheet A";
    }
    kiv::range_set_t get_table_ref_range(const kiv::coord_t&, std::string_view, kiv::mta::tabledef_item_enum,
                                         std::string_view, std::string_view) const override {
        return {};
    }
    void init() override {}
    bool load_all_ext_ref() override { return true; }
    // Joins the three names with bars in the order they arrive, so swapped arguments show up in
    // the key. The -1 returned here is the table id that TableIdOfAPrefix expects back.
    int add_ext_key(const std::string& file, const std::string& sheet, const std::string& grid) override {
        key = file + "|" + sheet + "|" + grid;
        return -1;
    }
    void add_ext_ref(int, kiv::range_t) override {}
    bool contains_ext_group(const std::string&, const std::string&) const override { return false; }
    bool contains_ext_key(const std::string&, const std::string&, const std::string&) const override { return false; }
    bool contains_ext_range(const std::string&, const std::string&, const std::string&,
                            const kiv::range_t&) const override {
        return false;
    }
    bool contains_ext_ref(const std::string&, const std::string&, const std::string&,
                          const kiv::coord_t&) const override {
        return false;
    }
    void remove_all_ext_keys() override {}

    std::string key;
    mutable int asked_id = -100;

private:
    int mode_;
    int* deleted_;
};

// The cached value of a formula cell as "role:value".
std::string cached(const Table& t, int row, int col) {
    const auto* cell = t.get_formula_cell__(row, col);
    // Two different answers for a missing value: "no formula" when the cell holds no formula,
    // "none" when it holds one without a cached result. The discard tests count on the difference,
    // since a dropped value must leave its formula in place.
    if (!cell) return "no formula";
    const auto& v = cell->get_formula_value();
    if (!v) return "none";
    // Chosen by position in the variant, so reordering its alternatives would break these cases.
    // Numbers go through std::to_string, which prints six decimals: 5 reads "number:5.000000".
    // Index 4 has no case and reads "other".
    switch (v->index()) {
        case 0: return "number:" + std::to_string(std::get<double>(*v));
        case 1: return "text:" + std::get<std::string>(*v);
        case 2: return std::string("bool:") + (std::get<bool>(*v) ? "1" : "0");
        case 3: return "datetime:" + std::to_string(std::get<3>(*v).serial());
        case 5: return "error:" + std::to_string(static_cast<int>(std::get<5>(*v).get_code()));
        default: return "other";
    }
}

TEST(TableFormula, SetFormulaTrimsBlanksAndOneEqualsSign) {
    // A single leading equals sign goes, with the blanks on both sides of it, while a plus sign
    // after it stays. For " \t= A1 \r\n" that leaves "A1". The cases share one cell, so each later
    // one also replaces the formula before it.
    const std::pair<const char*, const char*> cases[] = {
        {"  =SUM(A1:A3)  ", "SUM(A1:A3)"}, {"=+A1", "+A1"}, {" \t= A1 \r\n", "A1"}, {"B2*2", "B2*2"}};
    Table t = kiv::test::make_sheet();
    for (auto [text, stored] : cases) {
        ASSERT_TRUE(t.set_formula(2, 2, text)) << text;
        EXPECT_TRUE(t.has_formula(2, 2));
        EXPECT_EQ(t.get_formula_expr(2, 2), stored);
    }
}

TEST(TableFormula, EmptyExpressionsAreRefusedAndLeaveTheCell) {
    Table t = kiv::test::make_sheet();
    ASSERT_TRUE(t.set_value(1, 1, 7));
    for (const char* text : {"", "   ", "=", " = ", "\t=\n"}) {
        // Cleared on each pass; otherwise the message of the previous refusal would satisfy the
        // check below.
        kiv::add_msg("");
        EXPECT_FALSE(t.set_formula(1, 1, text)) << '"' << text << '"';
        EXPECT_EQ(last_message(), "The formula expression can not be empty.");
    }
    EXPECT_EQ(kiv::test::cell_text(t, 1, 1), "int:7");
    EXPECT_FALSE(t.has_formula(1, 1));
}

TEST(TableFormula, RefusedCellsKeepTheirValue) {
    Table t = kiv::test::make_sheet();
    // The table covers rows 2 to 5 and columns 2 to 4. Row 2 is its header row, so (2,3) refuses a
    // formula while (3,3), one row lower, takes it.
    ASSERT_NE(t.get_tabledef_manager().add_tabledef(kiv::mta::tabledef_type_enum::worksheet, "T1", range(2, 2, 5, 4)),
              nullptr);
    EXPECT_FALSE(t.set_formula(2, 3, "A1"));
    EXPECT_EQ(last_message(), "The cell is the header cell of table and cannot have a value set.");
    EXPECT_FALSE(t.has_formula(2, 3));
    EXPECT_TRUE(t.set_formula(3, 3, "A1"));  // a data cell of the table

    // Outside the table: refused with a message, nothing thrown or leaked.
    Table small(kiv::Rect<long long>{}, 10, 3);
    // One step past each edge of a table of 10 rows and 3 columns: row 0, row 11, column 0 and
    // column 4.
    for (auto [r, c] : {std::pair{0, 1}, {11, 1}, {1, 0}, {1, 4}}) {
        kiv::add_msg("");
        EXPECT_FALSE(small.set_formula(r, c, "A1")) << r << "," << c;
        EXPECT_EQ(last_message(), "Cell coordinate out of range.");
    }
    // Column 4 was asked for above, yet there is one column afterwards: a refused coordinate must
    // not create columns on its way to the refusal.
    EXPECT_EQ(small.columns().size(), 1);
}

TEST(TableFormula, FormulaQueriesOnOtherCells) {
    Table t = kiv::test::make_sheet();
    ASSERT_TRUE(t.set_value(1, 1, 2.5));
    ASSERT_TRUE(t.set_formula(1, 2, "=A1*2"));
    EXPECT_FALSE(t.has_formula(1, 1));
    EXPECT_EQ(t.get_formula_expr(1, 1), "");
    EXPECT_EQ(t.get_formula_expr(1, 2), "A1*2");
    // Unlike set_formula, the queries take coordinates outside the sheet, here row 0 and one
    // column past the last, and simply answer that there is no formula.
    EXPECT_FALSE(t.has_formula(0, 2));
    EXPECT_FALSE(t.has_formula(1, kiv::max_cols + 1));
    EXPECT_EQ(t.get_formula_cell__(5, 300), nullptr);  // beyond the columns held
    // A number over the formula replaces it.
    ASSERT_TRUE(t.set_value(1, 2, 3));
    EXPECT_FALSE(t.has_formula(1, 2));
}

TEST(TableFormula, ManuallySetValuesConvertCellValues) {
    Table t = kiv::test::make_sheet();
    ASSERT_TRUE(t.set_value(1, 1, 1));
    kiv::add_msg("");
    // A cached result belongs to a formula. This cell holds a plain 1, so the call answers false
    // and says why.
    EXPECT_FALSE(t.manually_set_formula_value(1, 1, kiv::mta::cell_value_t{5}));
    EXPECT_EQ(last_message(), "This cell does not contain a formula.");

    ASSERT_TRUE(t.set_formula(2, 1, "A1"));
    kiv::mta::rich_text rich;
    // Two runs, so that the expected "abcd" proves the texts are joined and not just the first one
    // taken. The case list holds a pointer to the rich text, which therefore has to live as long
    // as the list.
    kiv::mta::rich_text_run ab{0, "ab", {}}, cd{0, "cd", {}};
    rich.append(ab);
    rich.append(cd);
    // Both integer types end up as double, and rich text is flattened to a plain string. The
    // datetime stands last because the checks after the loop expect it to be the value still held.
    const std::pair<kiv::mta::cell_value_t, std::string> cases[] = {
        {5, "number:5.000000"},
        {7LL, "number:7.000000"},
        {std::string_view("xyz"), "text:xyz"},
        {true, "bool:1"},
        {&rich, "text:abcd"},
        {kiv::mta::error_value_enum::value, "error:3"},
        {kiv::datetime_base_t<1900, true>(61.5), "datetime:61.500000"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_TRUE(t.manually_set_formula_value(2, 1, value));
        EXPECT_EQ(cached(t, 2, 1), expected);
    }
    // Nothing given: the value stays.
    EXPECT_TRUE(t.manually_set_formula_value(2, 1, std::nullopt));
    EXPECT_EQ(cached(t, 2, 1), "datetime:61.500000");
    // The role has its own numbering, apart from the variant index that cached() switches on: a
    // datetime has index 3 but role 5, and a text has index 1 but role 3, as the last test here
    // shows. Without a value the role is 0.
    EXPECT_EQ(t.get_formula_cell__(2, 1)->get_formula_role(), 5);
    t.discard_formula_value(2, 1);
    EXPECT_EQ(cached(t, 2, 1), "none");
    EXPECT_EQ(t.get_formula_cell__(2, 1)->get_formula_role(), 0);
}

class TableFormulaDiscard : public ::testing::Test {
protected:
    void SetUp() override {
        // Each formula starts with a cached 1.0, so a "none" found later can come only from what
        // the test itself did.
        for (auto [r, c] : cells) {
            ASSERT_TRUE(t.set_formula(r, c, "1"));
            ASSERT_TRUE(t.manually_set_formula_value(r, c, kiv::mta::cell_value_t{1.0}));
        }
        kiv::add_msg("untouched");
    }
    int dirty() const {
        int n = 0;
        // Adds one for each listed cell whose formula is still there but whose value is gone. A
        // cell that lost its formula reads "no formula" and is not counted.
        for (auto [r, c] : cells) n += cached(t, r, c) == "none";
        return n;
    }

    Table t = kiv::test::make_sheet();
    // The last pair is the bottom right corner of the sheet, which catches a range walk that stops
    // one row or column short.
    const std::vector<std::pair<int, int>> cells{{1, 1}, {3, 2}, {10, 5}, {kiv::max_rows, kiv::max_cols}};
};

TEST_F(TableFormulaDiscard, SingleCellWithoutFormulaLeavesAMessage) {
    t.discard_formula_value(2, 2);
    EXPECT_EQ(last_message(), "This cell does not contain a formula.");
    t.discard_formula_value(3, 2);
    EXPECT_EQ(cached(t, 3, 2), "none");
    EXPECT_EQ(dirty(), 1);
}

TEST_F(TableFormulaDiscard, RangeOverTwoTablesIsRefused) {
    auto r = range(1, 1, 20, 20);
    // Now the two corners lie on different tables. The check has to come before the discarding
    // starts, as the count of 0 below shows.
    r.last.table_id = 5;
    t.discard_formula_value(r);
    EXPECT_EQ(last_message(), "Invalid range.");
    EXPECT_EQ(dirty(), 0);
}

TEST_F(TableFormulaDiscard, RangeDropsOnlyTheFormulasInside) {
    // Rows 1 to 10 and columns 2 to 5 take in (3,2) and (10,5), the latter right on the corner.
    // Cell (1,1) is in a covered row but one column to the left, so it keeps its value.
    t.discard_formula_value(range(1, 2, 10, 5));
    EXPECT_EQ(cached(t, 1, 1), "number:1.000000");
    EXPECT_EQ(cached(t, 3, 2), "none");
    EXPECT_EQ(cached(t, 10, 5), "none");
    EXPECT_EQ(last_message(), "untouched");
    // Corners given the other way round cover the same cells.
    t.discard_formula_value(range(kiv::max_rows, kiv::max_cols, 2, 1));
    // The range runs from row 2 to the last row, so (1,1) alone keeps its value. Two of the three
    // counted cells were dropped by the first call; discarding them again does no harm.
    EXPECT_EQ(dirty(), 3);
}

TEST_F(TableFormulaDiscard, AllFormulasAndNoStaleRecords) {
    // A replaced formula, a formula overwritten by a number and rows shifted
    // under formulas must leave records that point at formulas only.
    ASSERT_TRUE(t.set_formula(1, 1, "2"));
    // The new formula is given a value again, so that the final discard has something to drop
    // here.
    ASSERT_TRUE(t.manually_set_formula_value(1, 1, kiv::mta::cell_value_t{1.0}));
    ASSERT_TRUE(t.set_formula(4, 2, "3"));
    ASSERT_TRUE(t.set_value(4, 2, 9));
    ASSERT_TRUE(t.set_formula(4, 5, "A1"));  // rows 4, 10 of column 5 now
    // Inserts three rows at row 2 in column 5 alone: its formulas move from rows 4 and 10 to 7 and
    // 13, while (3,2) in column 2 stays put. The records have to follow the move, or the discards
    // below would look in the old rows.
    t.columns()[5].insert_row(2, 3);
    EXPECT_FALSE(t.has_formula(10, 5));
    ASSERT_TRUE(t.has_formula(13, 5));
    ASSERT_TRUE(t.has_formula(7, 5));
    t.manually_set_formula_value(7, 5, kiv::mta::cell_value_t{2.0});
    kiv::add_msg("untouched");
    // A range of one cell at the shifted position, which finds the formula only if its record
    // moved from row 4 to row 7.
    t.discard_formula_value(range(7, 5, 7, 5));
    EXPECT_EQ(cached(t, 7, 5), "none");
    t.discard_all_formula_value();
    EXPECT_EQ(last_message(), "untouched");
    EXPECT_EQ(cached(t, 1, 1), "none");
    EXPECT_EQ(cached(t, 3, 2), "none");
    EXPECT_EQ(cached(t, 13, 5), "none");
    EXPECT_EQ(cached(t, kiv::max_rows, kiv::max_cols), "none");
}

TEST(TableFormulaModel, RecordsAreCheckedAgainstTheTable) {
    Table t = kiv::test::make_sheet();
    auto& model = t.get_formula_model();
    auto r = range(1, 1, 2, 2);
    r.last.table_id = 3;
    try {
        (void)model.get_formulas_in_range(r);
        // Reached only when nothing was thrown, so a call that quietly accepts the range fails the
        // test.
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "range:(1,1,2,2)");
    }
    auto other = range(1, 1, 2, 2);
    // Here the corners agree with each other but name table 8, not this one. That is a separate
    // check with its own message, and it guards the removal.
    other.first.table_id = other.last.table_id = 8;
    try {
        model.remove_formulas(other);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "the range:(1,1,2,2) is not on the current grid while removing formulas in a range.");
    }
}

// A follower whose shared formula has no first cell yet waits, stored but
// unrecorded: a first cell read after it takes it into its group when the
// formulas are parsed, and without one its cached result (none here) is
// kept as the cell's value, with a message.
TEST(TableFormulaModel, FollowersWaitForTheirSharedFormulasFirstCell) {
    Table t = kiv::test::make_sheet();
    ASSERT_TRUE(t.set_formula(5, 1, "A1"));
    auto& model = t.get_formula_model();
    auto& context = t.get_formula_context();
    kiv::mta::formula::formula_prop_t shared;
    shared.type = kiv::mta::formula::formula_type_enum::shared;
    shared.si = 7;
    model.set_formula__(new kiv::mta::formula::formula_cell(context, {0, 5, 1}, "", shared));
    EXPECT_TRUE(t.has_formula(5, 1));
    // The cell had a recorded formula before the follower replaced it. An empty answer shows that
    // the old record went away and that the waiting follower got none.
    EXPECT_TRUE(model.get_formulas_in_range(range(5, 1, 5, 1)).empty());

    // A follower, then its group's first cell above it, then one more.
    shared.si = 0;
    model.set_formula__(new kiv::mta::formula::formula_cell(context, {0, 7, 1}, "", shared));
    shared.ref = range(6, 1, 8, 1);
    // The first cell of a group is the one that brings the text and the range; followers have an
    // empty text and no range.
    model.set_formula__(new kiv::mta::formula::formula_cell(context, {0, 6, 1}, "B6", shared));
    // The same properties object is used again, so the range has to be emptied, or row 8 would
    // carry the group's range as the first cell does.
    shared.ref = kiv::range_t{};
    model.set_formula__(new kiv::mta::formula::formula_cell(context, {0, 8, 1}, "", shared));
    // Two so far: the first cell in row 6 and the follower in row 8, read after it. Row 7 was read
    // too early and joins during the parse below, which makes three.
    EXPECT_EQ(model.shared_use_count(0), 2);

    t.parse_loaded_formulas_();
    EXPECT_EQ(model.shared_use_count(0), 3);
    // The shared text is relative to the cell: "B6" in row 6 reads as "B7" in row 7 and "B8" in
    // row 8.
    for (int row = 6; row <= 8; ++row) EXPECT_EQ(t.get_formula_expr(row, 1), "B" + std::to_string(row)) << row;
    EXPECT_FALSE(t.has_formula(5, 1));
    // No first cell with si 7 ever came, so the formula is removed, and as it had no cached result
    // the cell ends up with kind 0.
    EXPECT_EQ(t.get_cell(5, 1).kind(), 0);
    EXPECT_EQ(model.get_formulas_in_range(range(1, 1, 10, 1)).size(), 3u);
    EXPECT_EQ(last_message(),
              "Sheet \"\": 1 cell follows a shared formula that the sheet does not define (A5, si 7); each "
              "keeps its cached result as its value.");
}

TEST(TableDocumentAccess, ReferenceModeGroupNameAndOwnership) {
    Table t = kiv::test::make_sheet();
    // With no access object set, the table answers with defaults of its own: mode 1 and an empty
    // group name.
    EXPECT_EQ(t.formula_ref_mode(), 1);
    EXPECT_EQ(t.get_group_name(), "");
    EXPECT_EQ(t.get_doc_model_access(), nullptr);
    int deleted = 0;
    auto* first = new fake_access(3, &deleted);
    t.set_doc_model_access(*first);
    t.set_doc_model_access(*first);  // the object it holds: nothing happens
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(t.formula_ref_mode(), 3);
    EXPECT_EQ(t.get_group_name(), "Sheet A");
    EXPECT_EQ(first->asked_id, t.get_table_id());
    // Replacing the access deletes the one held before, so the table owns what it is given and the
    // pointer to the first object must not be used from here on.
    t.set_doc_model_access(*new fake_access(4, &deleted));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(t.formula_ref_mode(), 4);
}

TEST(TableDocumentAccess, TableIdOfAPrefix) {
    Table t = kiv::test::make_sheet();
    int out = 42;
    // With an empty last argument the prefix means the table itself, and its own id comes back
    // without an access object.
    EXPECT_TRUE(t.get_table_id(out, "grid", "Sheet1", ""));
    EXPECT_EQ(out, t.get_table_id());
    out = 42;
    // A book name needs the access object. Without one the call fails and leaves the output as it
    // was, which the 42 shows.
    EXPECT_FALSE(t.get_table_id(out, "grid", "Sheet1", "book.xlsx"));
    EXPECT_EQ(out, 42);
    auto* access = new fake_access(3);
    t.set_doc_model_access(*access);
    EXPECT_TRUE(t.get_table_id(out, "grid", "Sheet1", "book.xlsx"));
    EXPECT_EQ(out, -1);
    // The table passes the names on in reverse order, from grid, sheet, book to book, sheet, grid.
    // The -1 from the fake is handed through as the id and still counts as success.
    EXPECT_EQ(access->key, "book.xlsx|Sheet1|grid");
}

TEST(TableHyperlink, LoaderHookAndParsedTargets) {
    Table t = kiv::test::make_sheet();
    EXPECT_TRUE(t.set_hyperlink_(range(1, 1, 2, 2), "B5", true));  // the given flag wins
    // Row 0 is outside the sheet, so the link is refused and takes no index; the links added
    // further down are numbered from 1.
    EXPECT_FALSE(t.set_hyperlink_(range(0, 1, 2, 2), "B5", false));
    auto& links = t.get_hyperlink_manager();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(links.is_external(0));
    EXPECT_EQ(links.location(0), "B5");
    EXPECT_EQ(links.get_range(0), range(1, 1, 2, 2));
    // An index past the end gives an empty range and an empty text instead of failing.
    EXPECT_EQ(links.get_range(5), kiv::range_t{});
    EXPECT_EQ(links.location(5), "");

    EXPECT_TRUE(links.add_link__(range(3, 1, 3, 1), "B5", true, true));
    EXPECT_TRUE(links.add_link__(range(4, 1, 4, 1), "https://example.com/x", true, false));
    // The text contains cell references but is a sum, not one place to jump to, so it counts as
    // external, unlike the plain "B5" above.
    EXPECT_TRUE(links.add_link__(range(5, 1, 5, 1), "A1+A2", true, false));
    // A text that reads as a name the workbook lacks is no place in it.
    EXPECT_TRUE(links.add_link__(range(6, 1, 6, 1), "www.example.com", true, false));
    EXPECT_FALSE(links.is_external(1));
    EXPECT_TRUE(links.is_external(2));
    EXPECT_TRUE(links.is_external(3));
    EXPECT_TRUE(links.is_external(4));

    Table copy(t);
    EXPECT_EQ(copy.get_hyperlink_manager().size(), 5u);
    // The copied manager must point at the new table. If it kept the old pointer, changes to the
    // copy's links would act on the source table.
    EXPECT_EQ(&copy.get_hyperlink_manager().table(), &copy);
}

}  // namespace

namespace {

TEST(FormulaConvert, RawTextBecomesTheCachedResult) {
    kiv::mta::Table t = kiv::test::make_sheet();
    ASSERT_TRUE(t.set_formula(1, 1, "=\"a\"&\"b\""));
    auto* f = t.get_formula_cell__(1, 1);
    kiv::mta::cell_raw_t raw;
    raw.kind = 8;
    raw.value = kiv::mta::cell_value_t(std::string_view("ab"));
    t.convert_formula_value_(f, raw);
    EXPECT_EQ(f->get_formula_role(), 3);
    EXPECT_EQ(std::get<std::string>(*f->get_formula_value()), "ab");
    // The kind stays as it was while the value is now a number. The kind decides which alternative
    // is read and nothing is converted, so a mismatch throws; a caller has to set the two
    // together.
    raw.value = kiv::mta::cell_value_t(2.0);
    EXPECT_THROW(t.convert_formula_value_(f, raw), std::bad_variant_access);
}

}  // namespace
