// Formula cells: properties, cached values and roles, destruction; the
// sheet's formula model: shared formulas (also as files made by openpyxl
// and LibreOffice hold them), removal and formulas parsed on load.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <stdexcept>
#include <tuple>
#include <functional>
#include <algorithm>
#include <string>
#include <vector>

#include "common/source/ziputil.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "formula/formula_test_util.h"
#include "mta/formula/formula_cell_register.h"
#include "mta/formula/formula_interpreter.h"
#include "mta/formula/parser/cell_address.h"
#include "mta/table/cell/rich_text.h"
#include "mta/table/formula_model/model_context.h"
#include "mta/table/utils/defined_name/defined_name_manager.h"

namespace {

using kiv::coord_t;
using kiv::range_t;
using kiv::ref_t;
using kiv::mta::Table;
using kiv::mta::formula::formula_cell;
using kiv::mta::formula::formula_error;
using kiv::mta::formula::formula_prop_t;
using kiv::mta::formula::formula_type_enum;
using kiv::mta::formula::formula_value_t;
using kiv::mta::formula::token_value_t;
using kiv::test::at;
using kiv::test::cells_of;
using kiv::test::import_formula;
using kiv::test::shared_props;
namespace err = kiv::mta::formula::err;

// Returns the text of the formula_exception that f throws. Another exception type passes through
// and fails the calling test, and the fixed text at the end makes a missing throw show up as a
// plain string mismatch.
std::string thrown_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const kiv::formula_exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// ---- Formula cell ----

TEST(FormulaCell, DefaultPropertiesAndFormulaRanges) {
    Table t = kiv::test::make_sheet();
    // Positions are written table id, row, column, so {0, 4, 2} is B4; cells_of takes the table id
    // and then the first and last row and column.
    formula_cell plain(t.get_formula_context(), {0, 4, 2}, "A1");
    const formula_prop_t& p = plain.get_props();
    EXPECT_EQ(p.flags, 0);
    EXPECT_EQ(p.type, formula_type_enum::normal);
    EXPECT_EQ(p.si, 0);
    EXPECT_EQ(p.r1, coord_t{});
    EXPECT_EQ(p.r2, coord_t{});
    // The last two flags of a ref_t mark its row and its column as absolute. The default ref has
    // both off at either end, with row and column zero.
    const ref_t zero_end{0, 0, 0, true, false, false};
    EXPECT_EQ(p.ref, (range_t{zero_end, zero_end}));
    // A normal formula covers just its own cell, so the zero ref in its properties plays no part
    // here.
    EXPECT_EQ(plain.get_formula_range(), cells_of(0, 4, 2, 4, 2));
    EXPECT_EQ(plain.get_status(), kiv::mta::formula::formula_status_enum::new_);
    EXPECT_FALSE(plain.has_value());
    EXPECT_TRUE(plain.get_tokens().empty());

    // An array formula's result fills its whole ref, so its formula range is B4:C6 although the
    // cell itself stands at B4.
    formula_prop_t array;
    array.type = formula_type_enum::array;
    array.ref = cells_of(0, 4, 2, 6, 3);
    EXPECT_EQ(formula_cell(t.get_formula_context(), {0, 4, 2}, "A1:B3*2", array).get_formula_range(), array.ref);
    // For a shared formula the ref describes the group and not one cell's result: with ref B4:B6
    // the range asked for is still B4 alone.
    const formula_prop_t shared = shared_props(0, cells_of(0, 4, 2, 6, 2));
    EXPECT_EQ(formula_cell(t.get_formula_context(), {0, 4, 2}, "A1", shared).get_formula_range(),
              cells_of(0, 4, 2, 4, 2));
}

TEST(FormulaCell, CachedValuesFromCellValues) {
    Table t = kiv::test::make_sheet();
    formula_cell c(t.get_formula_context(), {0, 1, 1}, "1");
    // An int cell value is kept as a double. std::get<double> would throw if the cached value held
    // another alternative. The role follows the value kept: 2 for a number, 3 for text, 6 for an
    // error.
    c.set_formula_value(std::optional<kiv::mta::cell_value_t>{5});
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(std::get<double>(*c.get_formula_value()), 5.0);
    EXPECT_EQ(c.get_formula_role(), 2);

    // The texts of the runs are joined in order into one plain string, "ab" and "cd" giving
    // "abcd"; the cached value has no place for the runs themselves.
    kiv::mta::rich_text runs;
    kiv::mta::rich_text_run ab{0, "ab", {}};
    kiv::mta::rich_text_run cd{0, "cd", {}};
    runs.append(ab);
    runs.append(cd);
    c.set_formula_value(std::optional<kiv::mta::cell_value_t>{&runs});
    EXPECT_EQ(std::get<std::string>(*c.get_formula_value()), "abcd");
    EXPECT_EQ(c.get_formula_role(), 3);

    // A cell's error value is turned into the engine's own formula_error. The code is compared by
    // number as well, which pins 3 for this error against a reordering of the enum.
    c.set_formula_value(std::optional<kiv::mta::cell_value_t>{kiv::mta::error_value_enum::value});
    EXPECT_EQ(std::get<formula_error>(*c.get_formula_value()).get_code(), err::formula_error_enum::value);
    EXPECT_EQ(static_cast<int>(std::get<formula_error>(*c.get_formula_value()).get_code()), 3);
    EXPECT_EQ(c.get_formula_role(), 6);

    // An empty optional keeps what was there; so does a formula-cell pointer.
    c.set_formula_value(std::optional<kiv::mta::cell_value_t>{});
    c.set_formula_value(std::optional<kiv::mta::cell_value_t>{&c});
    EXPECT_EQ(c.get_formula_role(), 6);
    // The error is still cached at this point, as the line before shows, so it is set_dirty() that
    // brings the role down to 0.
    c.set_dirty();
    EXPECT_EQ(c.get_formula_role(), 0);
}

TEST(FormulaCell, CachedValuesFromTokenValuesAndTheTwoThrownTexts) {
    // The reference cases below look a sheet up by its table id, so this sheet comes from a
    // workbook and not from make_sheet().
    kiv::test::workbook_sheets book;
    Table& t = book.add("Values");
    ASSERT_TRUE(t.set_value(3, 3, 7.5));
    formula_cell c(t.get_formula_context(), at(t, 1, 1), "1");
    const std::string owner = "xyz";
    // The token's text is a view that starts inside owner. The cell keeps a std::string, so its
    // value has characters of its own.
    c.set_formula_value__(token_value_t{std::string_view(owner).substr(1)});
    EXPECT_EQ(std::get<std::string>(*c.get_formula_value()), "yz");
    // A relative part is stored as the offset plus one. Seen from cell (1,1), a stored 3,3 is
    // therefore also position 3,3, the cell that holds 7.5.
    c.set_formula_value__(token_value_t{ref_t{t.get_table_id(), 3, 3, true, false, false}});
    EXPECT_EQ(std::get<double>(*c.get_formula_value()), 7.5);
    // An empty cell, an unknown table, a range and a function number keep the value.
    c.set_formula_value__(token_value_t{ref_t{t.get_table_id(), 9, 9, true, false, false}});
    c.set_formula_value__(token_value_t{ref_t{999999, 3, 3, true, false, false}});
    c.set_formula_value__(token_value_t{cells_of(0, 1, 1, 2, 2)});
    // The function number is the one case of these four that throws; the check after it shows that
    // the throw leaves 7.5 in place.
    EXPECT_EQ(thrown_text([&] { c.set_formula_value__(token_value_t{kiv::mta::formula::function_opcode_t{4}}); }),
              "Fatal error: Calculation not yet completed");
    EXPECT_EQ(std::get<double>(*c.get_formula_value()), 7.5);
    // An error code of the engine's own is no result; a cell error value is one.
    for (const int code : {10, 11, 13, 0}) {
        // Each pass starts with a value, 7.5 at first and then the 1.0 set at the end of the pass
        // before, so has_value() turning false shows that the code removed it.
        c.set_formula_value__(token_value_t{kiv::mta::formula::formula_error(static_cast<err::formula_error_enum>(code))});
        EXPECT_FALSE(c.has_value()) << code;
        c.set_formula_value(formula_value_t{1.0});
    }
    c.set_formula_value__(token_value_t{kiv::mta::formula::formula_error(err::formula_error_enum::na)});
    EXPECT_EQ(c.get_formula_role(), 6);

    // A matrix is accepted as a cached value; it is asking for its role that throws, even when the
    // matrix is 1 by 1.
    c.set_formula_value(formula_value_t{kiv::mta::formula::matrix_t(1, 1)});
    EXPECT_EQ(thrown_text([&] { (void)c.get_formula_role(); }), "The value type of the formula cannot be an array.");
}

// A context that records what cells ask of it and can refuse releases.
class recording_context : public kiv::mta::formula::model_context {
public:
    int get_reference_mode() const override { return 3; }
    bool is_matrix_col_sep(char) const override { return false; }
    bool is_matrix_row_sep(char) const override { return false; }
    bool is_func_arg_sep(char) const override { return false; }
    std::string_view get_table_name() const override { return {}; }
    std::string_view get_group_name() const override { return {}; }
    range_t get_table_span(int) const override { return {}; }
    bool is_registered_table_id(int) const override { return false; }
    Table* get_table(int) const override { return nullptr; }
    int get_table_id() const override { return 0; }
    bool get_table_id(int&, std::string_view, std::string_view, std::string_view) const override { return false; }
    bool has_defined_name(const kiv::mta::defined_name_key&) const override { return false; }
    kiv::mta::defined_name_manager& get_defined_name_manager() const override { return names; }
    const std::vector<kiv::mta::formula::token_t>* get_tokens_for_defined_name(
        const kiv::mta::defined_name_key&) const override {
        return nullptr;
    }
    kiv::range_set_t get_table_ref_range(const coord_t&, std::string_view, kiv::mta::tabledef_item_enum,
                                         std::string_view, std::string_view) const override {
        return {};
    }
    kiv::mta::formula::table_formula_model& get_formula_model() const override { return model; }
    void set_formula_cell(formula_cell*) override {}
    formula_cell* get_formula_cell(const coord_t&) const override { return nullptr; }
    // The position is recorded before the throw, so a refused release is counted like one that
    // succeeds.
    void release_formula_cell(formula_cell& cell) override {
        released.push_back(cell.get_position());
        if (refuse) throw std::invalid_argument("the range is not on the current grid");
    }
    std::vector<formula_cell*> collect_formula_cells() const override { return {}; }

    // Both members are mutable because the const getters above hand out non-const references to
    // them.
    mutable kiv::mta::defined_name_manager names;
    // The model receives this context while the context is still being built: released and refuse
    // are declared later and are not initialized yet at this point.
    mutable kiv::mta::formula::table_formula_model model{*this};
    std::vector<coord_t> released;
    bool refuse = false;
};

TEST(FormulaCell, DestructionReleasesItsOwnPositionAndSwallowsAFailedRelease) {
    recording_context context;
    {
        // A new cell has status new_, and destroying it in that state must not ask the context for
        // a release.
        formula_cell never_recorded(context, {0, 2, 2}, "1");
    }
    EXPECT_TRUE(context.released.empty());
    {
        formula_cell recorded(context, {0, 3, 4}, "1");
        // The status is set by hand, without storing the cell in a sheet, since it is what decides
        // whether the destructor asks for a release.
        recorded.set_status__(kiv::mta::formula::formula_status_enum::registered);
    }
    ASSERT_EQ(context.released.size(), 1u);
    EXPECT_EQ(context.released[0], (coord_t{0, 3, 4}));
    // A release that throws must not end the process.
    context.refuse = true;
    EXPECT_NO_THROW({
        auto* cell = new formula_cell(context, {0, 5, 6}, "1");
        cell->set_status__(kiv::mta::formula::formula_status_enum::registered);
        kiv::mta::formula::release_formula_cell(cell);
    });
    // Two, because the context noted the second position before it threw.
    EXPECT_EQ(context.released.size(), 2u);
    // A null cell must be accepted as well.
    kiv::mta::formula::release_formula_cell(nullptr);
}

TEST(FormulaCell, AMovedCellStartsAnew) {
    Table t = kiv::test::make_sheet();
    formula_cell a(t.get_formula_context(), {0, 2, 3}, "A1+1", shared_props(4));
    a.set_formula_value(formula_value_t{1.0});
    // The move carries over the text and the position, but neither the shared group nor the cached
    // value: b is a normal formula that has still to be calculated.
    formula_cell b(std::move(a));
    EXPECT_EQ(b.get_expr(), "A1+1");
    EXPECT_EQ(b.get_position(), (coord_t{0, 2, 3}));
    EXPECT_EQ(b.get_props().type, formula_type_enum::normal);
    EXPECT_FALSE(b.has_value());
}

// ---- Shared formulas ----

TEST(SharedFormulas, UseCountsUnknownSiAndRedefinition) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Grid");
    auto& model = t.get_formula_model();
    // The group's first cell brings the text and the ref B1:B3. The followers below it have an
    // empty text and name the group by its si alone.
    import_formula(t, 1, 2, "A1*2", shared_props(0, cells_of(0, 1, 2, 3, 2)));
    import_formula(t, 2, 2, "", shared_props(0));
    import_formula(t, 3, 2, "", shared_props(0));
    // The count includes the first cell: one definition and two followers.
    EXPECT_EQ(model.shared_use_count(0), 3);
    EXPECT_EQ(model.shared_expr(0), "A1*2");

    // A follower of an si nothing defined yet is stored, unrecorded, to wait
    // for its group's first cell.
    model.set_formula__(new formula_cell(t.get_formula_context(), at(t, 4, 2), "", shared_props(7)));
    EXPECT_TRUE(t.has_formula(4, 2));
    EXPECT_EQ(model.shared_use_count(7), 0);
    // The sheet has the cell, yet the model does not list it, because a follower without a group
    // is not recorded.
    EXPECT_TRUE(model.get_formulas_in_range(cells_of(t.get_table_id(), 4, 2, 4, 2)).empty());

    // A second cell that brings a text for si 0 starts the group over. The three cells in column B
    // drop out of the count, which restarts at 1.
    import_formula(t, 1, 4, "C1+1", shared_props(0, cells_of(0, 1, 4, 2, 4)));
    EXPECT_EQ(model.shared_use_count(0), 1);
    EXPECT_EQ(model.shared_expr(0), "C1+1");
}

TEST(SharedFormulas, RemoveFormulasRefusesOtherGrids) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Grid");
    const int id = t.get_table_id();
    // A catch of its own is needed here: these refusals are std::invalid_argument, which
    // thrown_text lets through.
    auto message = [&](const range_t& r) {
        try {
            t.get_formula_model().remove_formulas(r);
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("(nothing thrown)");
    };
    // Only the last end is moved to another table, which has a message of its own. Both messages
    // give rows and columns but no table ids, so the range reads the same in each.
    range_t two = cells_of(id, 1, 1, 2, 2);
    two.last.table_id = id + 1;
    EXPECT_EQ(message(cells_of(id + 1, 1, 1, 2, 2)),
              "the range:(1,1,2,2) is not on the current grid while removing formulas in a range.");
    EXPECT_EQ(message(two), "the range:(1,1,2,2) is not on the same grid while removing formulas in a range.");
}

// The f elements of the first sheet of a fixture: cell -> (attributes, text).
std::map<std::string, std::pair<std::string, std::string>> sheet_formulas(const std::string& file) {
    // Without the variable the path is relative, so the test then has to run from a directory that
    // contains tests/data.
    const char* root = std::getenv("KIV_TEST_DATA");
    kiv::zip_archive zip;
    zip.open_zip_file(std::string(root ? root : "tests/data") + "/xlsx/" + file);
    const std::string xml = zip.read_entry("xl/worksheets/sheet1.xml");
    std::map<std::string, std::pair<std::string, std::string>> out;
    // Captures the address, the attributes and the text. `<c r="B2"><f t="shared" si="0"/>` gives
    // B2, the two attributes and an empty text. It expects r as the first attribute of c and f
    // right behind c, and it leaves XML entities as they stand.
    const std::regex cell(R"re(<c r="([A-Z]+[0-9]+)"[^>]*><f([^>]*?)(?:/>|>([^<]*)</f>))re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), cell); it != std::sregex_iterator(); ++it) {
        out[(*it)[1]] = {(*it)[2], (*it)[3]};
    }
    return out;
}

// The space before the name keeps a short name such as "t" from matching the end of a longer one.
// A missing attribute gives an empty string, just as an empty one does.
std::string attribute(const std::string& attrs, const char* name) {
    const std::regex re(std::string(" ") + name + R"re(="([^"]*)")re");
    std::smatch m;
    return std::regex_search(attrs, m, re) ? m[1].str() : std::string();
}

TEST(SharedFormulas, FollowersWrittenByOpenpyxlReadAsLibreOfficeWritesThem) {
    const auto shared = sheet_formulas("openpyxl_shared.xlsx");
    const auto plain = sheet_formulas("lo_shared.xlsx");
    // Fourteen is the ten cells of group 0 and the four of group 1, counted again after the
    // import.
    ASSERT_EQ(shared.size(), 14u);
    ASSERT_EQ(plain.size(), shared.size());

    kiv::test::workbook_sheets book;
    Table& grid = book.add("Grid");
    Table& other = book.add("Other");
    std::vector<std::string> texts;  // the reader keeps the texts while the row is read
    // With room for all the texts push_back does not reallocate. Growing would move the strings
    // and leave anything that still points at the earlier ones dangling.
    texts.reserve(shared.size());
    // Rows in file order: the first cell of each group comes first.
    std::vector<std::tuple<int, int, std::string>> order;
    for (const auto& [cell, f] : shared) {
        // Seen from A1 the stored form of a relative address equals its plain row and column, so
        // both can be used directly as a position.
        const auto a1 = kiv::mta::formula::a1_to_address(cell, coord_t{0, 1, 1});
        ASSERT_TRUE(a1);
        order.emplace_back(a1->row, a1->col, cell);
    }
    // The map is ordered by text, which puts B10 before B2. The tuples sort by row and then by
    // column as numbers.
    std::sort(order.begin(), order.end());
    for (const auto& [row, col, cell] : order) {
        const auto& [attrs, text] = shared.at(cell);
        formula_prop_t props;
        if (attribute(attrs, "t") == "shared") {
            props = shared_props(std::stoi(attribute(attrs, "si")));
            const std::string ref = attribute(attrs, "ref");
            // Only a cell whose f element has a ref gets one; the followers keep the default.
            if (!ref.empty()) {
                // A ref without a colon works too: find gives npos, and npos + 1 wraps to 0, so
                // both substr calls return the whole text and the two ends are the same cell.
                const auto colon = ref.find(':');
                const auto a = kiv::mta::formula::a1_to_address(ref.substr(0, colon), coord_t{0, 1, 1});
                const auto b = kiv::mta::formula::a1_to_address(ref.substr(colon + 1), coord_t{0, 1, 1});
                props.ref = cells_of(0, a->row, a->col, b->row, b->col);
            }
        }
        texts.push_back(text);
        import_formula(grid, row, col, texts.back(), props);
    }
    EXPECT_EQ(grid.get_formula_model().shared_use_count(0), 10);
    EXPECT_EQ(grid.get_formula_model().shared_use_count(1), 4);
    // Called once the whole sheet is in, when both groups and the sheet Other are there to be
    // looked up.
    grid.parse_loaded_formulas_();

    // The LibreOffice file spells each formula out, so its texts are what the followers have to
    // print once their references are shifted to their own row and column.
    for (const auto& [cell, f] : plain) {
        const auto a1 = kiv::mta::formula::a1_to_address(cell, coord_t{0, 1, 1});
        EXPECT_EQ(grid.get_formula_expr(a1->row, a1->col), f.second) << cell;
    }
    // A follower keeps its own (empty) text and its place in the group, and
    // has tokens of its own: B5 reads A5 and Other!$A$1, E2 the range $A$1:B2.
    const formula_cell* b5 = grid.get_formula_cell__(5, 2);
    ASSERT_NE(b5, nullptr);
    EXPECT_EQ(b5->get_expr(), "");
    EXPECT_EQ(b5->get_props().si, 0);
    EXPECT_EQ(kiv::test::references(*b5),
              (std::vector<std::string>{kiv::test::ref_text(grid.get_table_id(), 5, 1, 5, 1),
                                        kiv::test::ref_text(other.get_table_id(), 1, 1, 1, 1)}));
    EXPECT_EQ(kiv::test::references(*grid.get_formula_cell__(2, 5)),
              (std::vector<std::string>{kiv::test::ref_text(grid.get_table_id(), 1, 1, 2, 2)}));
    // The group's first cell keeps its text and ref.
    const formula_cell* b1 = grid.get_formula_cell__(1, 2);
    EXPECT_EQ(b1->get_expr(), "A1*2+Other!$A$1");
    EXPECT_EQ(b1->get_props().ref, cells_of(0, 1, 2, 10, 2));

    // Editing Other!A1 makes all ten formulas of the first group dirty.
    ASSERT_TRUE(other.set_value(1, 1, 5.0));
    for (int r = 1; r <= 10; ++r) EXPECT_TRUE(grid.get_formula_cell__(r, 2)->is_dirty()) << r;
    // B1:B10 accounts for the ten cells of group 0, so D1 belongs to the other group and the edit
    // does not touch it.
    EXPECT_FALSE(grid.get_formula_cell__(1, 4)->is_dirty());
}

TEST(SharedFormulas, FollowersOfARemovedFirstCellKeepTheirOwnText) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Grid");
    import_formula(t, 1, 2, "A1*2", shared_props(0, cells_of(0, 1, 2, 3, 2)));
    import_formula(t, 2, 2, "", shared_props(0));
    import_formula(t, 3, 2, "", shared_props(0));
    t.parse_loaded_formulas_();
    // A plain value overwrites the cell that held the text for all three. The followers become
    // normal formulas with the text shifted to their own row, A2*2 and A3*2.
    ASSERT_TRUE(t.set_value(1, 2, 4.0));  // the group's first cell goes
    for (int r : {2, 3}) {
        const formula_cell* f = t.get_formula_cell__(r, 2);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->get_props().type, formula_type_enum::normal);
        EXPECT_EQ(f->get_expr(), "A" + std::to_string(r) + "*2");
    }
    EXPECT_EQ(t.get_formula_model().shared_use_count(0), 0);
    // Unparsed followers are parsed from the group's text when it breaks up.
    import_formula(t, 1, 5, "D1+1", shared_props(3, cells_of(0, 1, 5, 2, 5)));
    import_formula(t, 2, 5, "", shared_props(3));
    // Here the group breaks up before anything was parsed. E2 lies one row below E1, so D1+1
    // becomes D2+1 for it.
    ASSERT_TRUE(t.set_formula(1, 5, "=7"));
    EXPECT_EQ(t.get_formula_expr(2, 5), "D2+1");
}

TEST(SharedFormulas, TheRefGrowsWithItsGroupWhenRowsMove) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Grid");
    import_formula(t, 1, 2, "A1*2", shared_props(0, cells_of(0, 1, 2, 2, 2)));
    import_formula(t, 2, 2, "", shared_props(0));
    t.parse_loaded_formulas_();
    // Three rows go in at row 2 across all the columns. Row 2 becomes row 5, the ref grows from
    // B1:B2 to B1:B5, and the follower's reference to A2 becomes A5.
    ASSERT_TRUE(t.insert_row(1, kiv::max_cols, 2, 3));  // the follower moves to row 5
    EXPECT_EQ(t.get_formula_cell__(1, 2)->get_props().ref, cells_of(0, 1, 2, 5, 2));
    EXPECT_EQ(t.get_formula_expr(5, 2), "A5*2");  // printed anew where it stands
    EXPECT_EQ(kiv::test::references(*t.get_formula_cell__(5, 2)),
              (std::vector<std::string>{kiv::test::ref_text(t.get_table_id(), 5, 1, 5, 1)}));
}

// ---- Parsing ----

TEST(FormulaParsing, ClientFormulasAreParsedWhenSet) {
    kiv::test::workbook_sheets book;
    Table& t = book.add("Grid");
    // A marker: the last check of the test finds it again, which shows that none of the formulas
    // set in between left a message of its own.
    kiv::add_msg("before");
    ASSERT_TRUE(t.set_formula(2, 2, "=SUM(A1:A3)+$C$1"));
    const formula_cell* f = t.get_formula_cell__(2, 2);
    // SUM, the opening bracket, A1:A3, the closing bracket, the plus and $C$1.
    EXPECT_EQ(f->get_tokens().size(), 6u);
    EXPECT_EQ(kiv::test::references(*f),
              (std::vector<std::string>{kiv::test::ref_text(t.get_table_id(), 1, 1, 3, 1),
                                        kiv::test::ref_text(t.get_table_id(), 1, 3, 1, 3)}));
    // A text that does not parse (a range from one sheet to another) is
    // kept without tokens; the message stays.
    book.add("Other");
    // Setting succeeds although parsing fails. The text is stored without its leading "=".
    ASSERT_TRUE(t.set_formula(3, 2, "=A1:Other!B2+SUM(1)"));
    EXPECT_TRUE(t.get_formula_cell__(3, 2)->get_tokens().empty());
    EXPECT_EQ(t.get_formula_expr(3, 2), "A1:Other!B2+SUM(1)");
    // A name the workbook lacks is a name all the same.
    ASSERT_TRUE(t.set_formula(4, 2, "=NoSuchName+SUM(1)"));
    EXPECT_EQ(t.get_formula_cell__(4, 2)->get_tokens().size(), 6u);
    EXPECT_EQ(kiv::test::last_message(), "before");
}

TEST(FormulaParsing, FileFormulasWaitForEverySheetAndName) {
    kiv::test::workbook_sheets book;
    Table& grid = book.add("Grid");
    // Neither the sheet Later nor the name Total exists yet, so parsing at this point could
    // resolve neither of them.
    import_formula(grid, 1, 1, "Later!B2+Total");
    std::string name = "Total";
    std::string expr = "Later!$C$3";
    kiv::mta::defined_name_prop props;
    // The -1 gives the name the whole workbook as its scope and not one sheet.
    ASSERT_TRUE(grid.set_defined_name_(name, expr, props, -1));
    Table& later = book.add("Later");  // the sheet comes after the formula
    const formula_cell* f = grid.get_formula_cell__(1, 1);
    // The same cell pointer is used before and after parsing, so the tokens have to be added to
    // the stored cell in place.
    EXPECT_FALSE(f->is_parsed());
    grid.parse_loaded_formulas_();
    ASSERT_TRUE(f->is_parsed());
    // The second reference is the cell that Total stands for: a name counts with what it refers
    // to, and that is how an edit of C3 reaches this formula.
    EXPECT_EQ(kiv::test::references(*f),
              (std::vector<std::string>{kiv::test::ref_text(later.get_table_id(), 2, 2, 2, 2),
                                        kiv::test::ref_text(later.get_table_id(), 3, 3, 3, 3)}));
    ASSERT_TRUE(later.set_value(3, 3, 1.0));  // through the name
    EXPECT_TRUE(f->is_dirty());
}

TEST(FormulaParsing, TheWorkbookParsesFileFormulasOnceItsSheetsAndNamesExist) {
    kiv::xml_document_t doc;
    doc.create_main_part(kiv::part_container::m_main_part_rels_type);
    kiv::workbook_t* wb = doc.get_workbook();
    kiv::worktable_t* first = wb->add_worksheet("First", 9)->add_worktable({});
    import_formula(*first, 1, 1, "Second!B2+total");  // read before its sheet and name exist
    kiv::worktable_t* second = wb->add_worksheet("Second", 9)->add_worktable({});
    wb->add_loaded_name(kiv::loaded_name_t{{}, "total", -1, "Second!$C$3"});
    const formula_cell* f = first->get_formula_cell__(1, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->is_parsed());
    // Unlike the test above, nothing here calls parse_loaded_formulas_ directly: after_loading__
    // has to get the formulas parsed, with the loaded name already known.
    ASSERT_TRUE(wb->after_loading__());
    ASSERT_TRUE(f->is_parsed());
    const int id = second->get_table_id();
    EXPECT_EQ(kiv::test::references(*f), (std::vector<std::string>{kiv::test::ref_text(id, 2, 2, 2, 2),
                                                                    kiv::test::ref_text(id, 3, 3, 3, 3)}));
    // Parsing leaves the text as the file had it, with the name in its own spelling.
    EXPECT_EQ(first->get_formula_expr(1, 1), "Second!B2+total");
    ASSERT_TRUE(second->set_value(2, 2, 1.0));
    EXPECT_TRUE(f->is_dirty());
}

}  // namespace
