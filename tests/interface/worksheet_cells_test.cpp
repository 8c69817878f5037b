// Cells through the worksheet object: values, formulas and cached results,
// styles, sizes, hidden rows and columns, and the sheet's view and print
// settings, checked against the cell table underneath.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "interface/cell_objects.h"
#include "interface/workbook_impl.h"
#include "interface/worksheet_impl.h"
#include "interface/worktable_impl.h"
#include "interface_fixture.h"

namespace {

using interface_test::message;

// Each test gets a new document with one sheet named "Data" and works on it through the public
// worksheet calls. Two things are then compared: what the sheet answers, and what the cell table
// beneath it holds, reached directly through table_. Refused calls show in a return value, a last
// message, or both; mark() plants a known message beforehand so that a test can also prove that a
// call left none. Styles and rich texts built by the helpers are handed to the workbook's object
// store, so the tests use them without releasing them.
class Cells : public ::testing::Test {
protected:
    void SetUp() override {
        doc_ = create_document();
        ASSERT_NE(doc_, nullptr);
        // The implementation class is needed because the helpers build styles and rich texts on it
        // and reach its object store, cell_objects().
        wb_ = static_cast<kiv::iWorkbook_impl*>(doc_->get_workbook());
        ws_ = wb_->add_worksheet("Data");
        ASSERT_NE(ws_, nullptr);
        table_ = static_cast<kiv::iWorksheet_impl*>(ws_)->get_worktable();
    }
    // Releases the document alone; wb_, ws_ and table_ were all reached through it and must not be
    // used after this.
    void TearDown() override { doc_->release(); }

    // The value kind the cell table holds (1 int, 2 int64, 3 double, ...).
    int kind(int row, int col) const { return table_->get_cell(row, col).kind(); }
    // Overwrites the last message. If message() still answers "untouched" after some calls, none
    // of them left a message of its own.
    void mark() { kiv::add_msg("untouched"); }

    // The store takes over the unique_ptr, so the pointer returned does not own the style and
    // callers leave it alone.
    kiv::iStyle_impl* new_style(const kiv::mta::style_settings_t& settings) {
        auto style = std::make_unique<kiv::iStyle_impl>(*wb_, false);
        style->set_settings(settings);
        return wb_->cell_objects().adopt(std::move(style));
    }
    // Makes one run per pair of text and bold flag. All runs get the same font name and size, so
    // they differ in boldness alone.
    kiv::iRichtext_impl* new_richtext(std::initializer_list<std::pair<const char*, bool>> runs) {
        kiv::mta::rich_text text;
        for (const auto& [piece, bold] : runs) {
            kiv::mta::rich_text_run run;
            run.text = piece;
            run.font.name = "Arial";
            run.font.sz = 11;
            run.font.b = bold;
            text.append(run);
        }
        return wb_->cell_objects().adopt(std::make_unique<kiv::iRichtext_impl>(*wb_, std::move(text)));
    }

    kiv::iDocument* doc_ = nullptr;
    kiv::iWorkbook_impl* wb_ = nullptr;
    kiv::iWorksheet* ws_ = nullptr;
    // The storage under ws_, used to check what the interface does not show, such as the integer
    // kind of a number or heights in internal units.
    kiv::worktable_t* table_ = nullptr;
};

// Kinds change at the integer limits: -2147483648 is the lowest 32-bit value and stays kind 1,
// while 3e9 is above 2147483647 and becomes kind 2. -2^63 still fits 64 bits, but 2^63 is one past
// the largest 64-bit integer and stays a double.
TEST_F(Cells, NumbersTakeTheNarrowestKindThatHoldsThemExactly) {
    struct {
        double value;
        int kind;
    } cases[] = {
        {5.0, 1},
        {-2147483648.0, 1},
        {3e9, 2},
        {-3e9, 2},
        {-9223372036854775808.0, 2},
        {0.5, 3},
        {1e-17, 3},                // close to 0 but not 0
        {0.9999999999999999, 3},   // close to 1 but not 1
        {9223372036854775808.0, 3},  // 2^63 has no 64-bit integer
        {-1e300, 3},
    };
    // Rows count from 1 and each case gets its own, so row 1 still holds the 5.0 of the first case
    // when the refusals below look at it.
    int row = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(ws_->set_num(row, 1, c.value));
        EXPECT_EQ(kind(row, 1), c.kind);
        EXPECT_EQ(ws_->get_num(row, 1), c.value);
        // The interface reports type 1 for all three storage kinds; the difference is visible in
        // the table only.
        EXPECT_EQ(ws_->cell_type(row, 1), 1);
        ++row;
    }
    // No other program reads NaN or an infinity: refused, the cell unchanged.
    for (double value : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(ws_->set_num(1, 1, value));
        EXPECT_EQ(message(), "The number is not finite (NaN or infinity).");
        EXPECT_EQ(ws_->get_num(1, 1), 5.0);
    }
}

TEST_F(Cells, TextsBooleansAndErrors) {
    // A text starting with "=" stays a text; formulas go in through set_formula.
    EXPECT_TRUE(ws_->set_text(1, 1, "=1"));
    EXPECT_STREQ(ws_->get_text(1, 1), "=1");
    EXPECT_FALSE(ws_->contains_formula(1, 1));
    EXPECT_EQ(ws_->cell_type(1, 1), 2);
    // Writing an empty text empties the cell: its type becomes 0, and reading it gives null with a
    // message rather than "".
    EXPECT_TRUE(ws_->set_text(1, 1, ""));
    EXPECT_EQ(ws_->cell_type(1, 1), 0);
    EXPECT_EQ(ws_->get_text(1, 1), nullptr);
    EXPECT_EQ(message(), "The cell does not contain a string value or is a formula cell that has not been calculated yet.");

    EXPECT_TRUE(ws_->set_boolean(2, 1, true));
    EXPECT_TRUE(ws_->get_boolean(2, 1));
    EXPECT_EQ(ws_->cell_type(2, 1), 3);
    // The 0.0 for a cell that is not a number looks like a stored zero, so the message is what
    // tells the two apart.
    EXPECT_EQ(ws_->get_num(2, 1), 0.0);
    EXPECT_EQ(message(), "The cell does not contain a numerical value or is a formula cell that has not been calculated yet.");

    EXPECT_TRUE(ws_->set_error(3, 1, ERROR_NA));
    EXPECT_EQ(ws_->get_error(3, 1), 7);
    EXPECT_EQ(ws_->cell_type(3, 1), 5);
    // 0 and 10 are refused as error codes, and the 7 stored before must survive both attempts.
    for (int code : {0, 10}) {
        EXPECT_FALSE(ws_->set_error(3, 1, static_cast<ErrorCodeEnum>(code)));
        EXPECT_EQ(message(), "code: Invalid parameter value. Please refer to enum ErrorCodeEnum in enum.h");
    }
    EXPECT_EQ(ws_->get_error(3, 1), 7);
    // Asking a plain number for its error answers 0 and is no failure, so neither the write nor
    // the query may leave a message.
    mark();
    ws_->set_num(4, 1, 1);
    EXPECT_EQ(ws_->get_error(4, 1), 0);
    EXPECT_EQ(message(), "untouched");
}

TEST_F(Cells, CellsOutsideTheSheet) {
    // Valid cells run from row 1 to 1048576 and column 1 to 16384; the four pairs step just over
    // each edge.
    for (auto [row, col] : {std::pair{0, 1}, {1048577, 1}, {1, 16385}, {1, 0}}) {
        EXPECT_EQ(ws_->get_num(row, col), 0.0);
        EXPECT_EQ(message(), "Illegal row or column number.");
        // get_num has just left a message, so it is replaced here to show that the next four
        // getters answer null or -1 silently.
        mark();
        EXPECT_EQ(ws_->get_text(row, col), nullptr);
        EXPECT_EQ(ws_->cell_type(row, col), -1);
        EXPECT_EQ(ws_->get_error(row, col), -1);
        EXPECT_EQ(ws_->get_richtext(row, col), nullptr);
        EXPECT_EQ(message(), "untouched");
        // The wording for the same mistake differs between the calls: set_text has its own,
        // set_num and set_formula share one, and contains_formula has a third.
        EXPECT_FALSE(ws_->set_text(row, col, "x"));
        EXPECT_EQ(message(), "Row or column out of range.");
        EXPECT_FALSE(ws_->set_num(row, col, 1));
        EXPECT_EQ(message(), "Illegal row or column number.");
        EXPECT_FALSE(ws_->set_formula(row, col, "1"));
        EXPECT_EQ(message(), "Illegal row or column number.");
        EXPECT_FALSE(ws_->contains_formula(row, col));
        EXPECT_EQ(message(), "Fatal error: Illegal cell coordinates.");
    }
}

TEST_F(Cells, DateTimes) {
    EXPECT_TRUE(ws_->set_datetime(1, 1, 45000.5));
    EXPECT_EQ(ws_->cell_type(1, 1), 4);
    EXPECT_EQ(ws_->get_num(1, 1), 45000.5);
    EXPECT_EQ(ws_->get_datetime(1, 1), 45000.5);
    // No style was set on this cell, so the number format comes from set_datetime itself.
    EXPECT_EQ(table_->get_cell_style(1, 1).get_numfmt_id(), 14);

    // The same serial written as a number is not a datetime: the cell remembers how it was
    // written, and get_datetime answers 0.0 with a message.
    ws_->set_num(2, 1, 45000.5);
    EXPECT_EQ(ws_->get_datetime(2, 1), 0.0);
    EXPECT_EQ(message(), "The cell does not contain a datetime value.");

    // Serials outside the calendar used to saturate or read as serial 0.
    for (double serial : {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), -1.0, 2958466.0, 1e300}) {
        SCOPED_TRACE(serial);
        EXPECT_FALSE(ws_->set_datetime(3, 1, serial));
        EXPECT_EQ(message(), "The datetime serial is out of range (0 to 2958465.99999).");
        // The same cell is tried with every bad serial and has to stay empty. 2958466.0 is the
        // first whole serial past the limit, and 2958465.5, accepted below, lies within the last
        // day.
        EXPECT_EQ(ws_->cell_type(3, 1), 0);
    }
    EXPECT_TRUE(ws_->set_datetime(3, 1, 2958465.5));
}

TEST_F(Cells, FormulasAndCachedResults) {
    // The leading "=" is not kept: the expression reads back without it.
    EXPECT_TRUE(ws_->set_formula(1, 1, "=SUM(A2:A3)"));
    EXPECT_STREQ(ws_->get_formula_expr(1, 1), "SUM(A2:A3)");
    EXPECT_TRUE(ws_->contains_formula(1, 1));
    // Until a result is stored the type is -1, the same answer as for a cell outside the sheet;
    // get_error also gives -1 but explains itself with a message.
    EXPECT_EQ(ws_->cell_type(1, 1), -1);
    EXPECT_EQ(ws_->get_error(1, 1), -1);
    EXPECT_EQ(message(), "The cell is a formula cell that has not been calculated yet");

    // Blanks around a lone "=" count as an empty expression, and the refused call does not turn
    // the cell into a formula cell.
    EXPECT_FALSE(ws_->set_formula(1, 2, "   =   "));
    EXPECT_EQ(message(), "The formula expression can not be empty.");
    EXPECT_EQ(ws_->get_formula_expr(1, 2), nullptr);
    EXPECT_EQ(message(), "The cell does not contain a formula.");

    // The set_formula_... calls store a result for a formula that is already there. A plain number
    // is refused first; once A1*2 is in the cell, the same call succeeds.
    ws_->set_num(2, 2, 1);
    EXPECT_FALSE(ws_->set_formula_num(2, 2, 5.0));
    EXPECT_EQ(message(), "This cell does not contain a formula.");
    ASSERT_TRUE(ws_->set_formula(2, 2, "A1*2"));
    EXPECT_TRUE(ws_->set_formula_num(2, 2, 5.0));
    EXPECT_EQ(ws_->get_num(2, 2), 5.0);
    EXPECT_EQ(ws_->cell_type(2, 2), 1);

    // Each new result replaces the one before together with its type, here from number to text,
    // boolean, datetime and at last error.
    EXPECT_TRUE(ws_->set_formula_string(2, 2, "five"));
    EXPECT_STREQ(ws_->get_text(2, 2), "five");
    EXPECT_TRUE(ws_->set_formula_boolean(2, 2, true));
    EXPECT_TRUE(ws_->get_boolean(2, 2));
    EXPECT_TRUE(ws_->set_formula_datetime(2, 2, 1.5));
    EXPECT_EQ(ws_->get_datetime(2, 2), 1.5);
    EXPECT_EQ(ws_->cell_type(2, 2), 4);
    for (int code : {0, 10}) {
        EXPECT_FALSE(ws_->set_formula_error(2, 2, static_cast<ErrorCodeEnum>(code)));
        EXPECT_EQ(message(), "Incorrect error code.");
    }
    // The two refused error codes must not have disturbed the datetime stored just before.
    EXPECT_EQ(ws_->get_datetime(2, 2), 1.5);
    EXPECT_TRUE(ws_->set_formula_error(2, 2, ERROR_VALUE));
    EXPECT_EQ(ws_->get_error(2, 2), 3);
    EXPECT_EQ(ws_->cell_type(2, 2), 5);

    // The corners are given in reverse, from (2,2) to (1,1), and still clear both formulas.
    ws_->clear_contents(2, 2, 1, 1);
    EXPECT_FALSE(ws_->contains_formula(1, 1));
    EXPECT_FALSE(ws_->contains_formula(2, 2));
    ws_->set_num(3, 3, 1);
    mark();
    // A range starting at row 0 is ignored as a whole and without a message: (3,3) lies inside it
    // and keeps its value.
    ws_->clear_contents(0, 1, 3, 3);
    EXPECT_EQ(ws_->get_num(3, 3), 1.0);
    EXPECT_EQ(message(), "untouched");
}

TEST_F(Cells, NullArgumentsAndInvalidTextsAreRefused) {
    // Each call must return false and leave exactly the message beside it. The malformed texts
    // fail in different ways: a byte that UTF-8 never uses, a lead byte with nothing after it, an
    // encoded surrogate, and a three-byte sequence cut after two.
    struct {
        std::function<bool()> call;
        const char* message;
    } cases[] = {
        {[&] { return ws_->set_text(1, 1, nullptr); }, "Text cannot be empty."},
        {[&] { return ws_->set_formula(1, 1, nullptr); }, "The formula expression can not be empty."},
        {[&] { return ws_->set_formula_string(1, 1, nullptr); }, "Text cannot be empty."},
        {[&] { return ws_->set_richtext(1, 1, nullptr); }, "The rich text handle is null."},
        {[&] { return ws_->set_text(1, 1, "ab\xff"); }, "The text is not valid UTF-8."},
        {[&] { return ws_->set_text(1, 1, "\xc3"); }, "The text is not valid UTF-8."},
        {[&] { return ws_->set_formula(1, 1, "\"\xed\xa0\x80\""); }, "The text is not valid UTF-8."},
        {[&] { return ws_->set_name("Sheet\xe2\x82"); }, "The text is not valid UTF-8."},
        {[&] { return ws_->set_name(nullptr); }, "The new name can not be empty."},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.call());
        EXPECT_EQ(message(), c.message);
    }
    // The cell needs a formula first; otherwise the call could be refused for lacking one instead
    // of for its text.
    ASSERT_TRUE(ws_->set_formula(2, 2, "A1"));
    EXPECT_FALSE(ws_->set_formula_string(2, 2, "\xfe"));
    EXPECT_EQ(message(), "The text is not valid UTF-8.");
    // None of the refused writes above may have put anything into this cell.
    EXPECT_EQ(ws_->cell_type(1, 1), 0);
    EXPECT_TRUE(ws_->set_text(1, 1, "gr\xc3\xbc\xc3\x9f"));

    // The style and header setters return nothing, so the message is the one sign of a refusal.
    ws_->set_cell_style(1, 1, nullptr);
    EXPECT_EQ(message(), "The style handle is null.");
    ws_->set_range_style(1, 1, 2, 2, nullptr);
    EXPECT_EQ(message(), "The style handle is null.");
    ws_->set_page_header("\xff");
    EXPECT_EQ(message(), "The text is not valid UTF-8.");
    EXPECT_EQ(ws_->page_header(), nullptr);
}

TEST_F(Cells, RichTextResultsAreOneObjectOfTheWorksheet) {
    kiv::iRichtext_impl* text = new_richtext({{"bold ", true}, {"plain", false}});
    ASSERT_TRUE(ws_->set_richtext(1, 1, text));
    EXPECT_TRUE(ws_->contains_richtext(1, 1));
    EXPECT_STREQ(ws_->get_text(1, 1), "bold plain");
    EXPECT_EQ(ws_->cell_type(1, 1), 2);

    // The object returned belongs to the worksheet and is refilled by later calls, so whatever
    // must outlast the next get_richtext has to be copied out of it.
    auto* first = static_cast<kiv::iRichtext_impl*>(ws_->get_richtext(1, 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get_text(), text->get_text());
    EXPECT_EQ(first->get_text().get_run(0)->font.b, true);
    // Releasing the result empties it; the next call fills the same object.
    first->release();
    EXPECT_EQ(first->get_text().size(), 0u);
    EXPECT_EQ(ws_->get_richtext(1, 1), first);
    EXPECT_EQ(first->get_text().size(), 2u);
    // The workbook's store does not hold it.
    EXPECT_FALSE(wb_->cell_objects().drop(first));

    // A cell with plain text is not treated as a rich text of one run: the getter answers null
    // with a message.
    ws_->set_text(2, 1, "plain");
    EXPECT_EQ(ws_->get_richtext(2, 1), nullptr);
    EXPECT_EQ(message(), "The cell does not contain a rich text.");
    EXPECT_FALSE(ws_->contains_richtext(2, 1));
}

TEST_F(Cells, StylesOfCellsRowsAndColumns) {
    kiv::mta::style_settings_t bold;
    kiv::mta::font_t font;
    font.name = "Arial";
    font.sz = 12;
    font.b = true;
    bold.set_font(font);
    // Adding the code yields an id, which the style stores; the check further down turns the id
    // back into the code.
    bold.set_numfmt_id(table_->get_style_manager().add_numfmt_code("0.000%"));
    kiv::iStyle_impl* style = new_style(bold);

    ws_->set_num(1, 1, 0.25);
    ws_->set_cell_style(1, 1, style);
    // cell_style hands out one object of the sheet and refills it at each call. The pointer got
    // for (1,1) comes back for (2,2), and what it showed as bold is then no longer bold.
    auto* scratch = static_cast<kiv::iStyle_impl*>(ws_->cell_style(1, 1));
    EXPECT_TRUE(scratch->get_settings().get_font().b);
    EXPECT_EQ(table_->get_style_manager().get_numfmt_code(scratch->get_settings().get_numfmt_id()), "0.000%");
    EXPECT_EQ(ws_->cell_style(2, 2), scratch);
    EXPECT_FALSE(scratch->get_settings().get_font().b);

    // get_style, in contrast, gives an object of the caller's own, which the caller releases.
    auto* own = static_cast<kiv::iStyle_impl*>(ws_->get_style(1, 1));
    ASSERT_NE(own, scratch);
    EXPECT_TRUE(own->get_settings().get_font().b);
    own->release();
    scratch->release();  // only resets it
    EXPECT_EQ(ws_->cell_style(1, 1), scratch);

    ws_->set_cell_style(0, 1, style);
    EXPECT_EQ(message(), "invalid cell.");

    // The style covers rows 3 and 4. Cell (3,9) was never written, yet it takes the style of its
    // row.
    ws_->set_row_style(3, 4, style);
    EXPECT_TRUE(static_cast<kiv::iStyle_impl*>(ws_->row_style(4))->get_settings().get_font().b);
    EXPECT_TRUE(table_->get_cell_style(3, 9).get_font().b);
    ws_->remove_row_style(4);
    EXPECT_FALSE(static_cast<kiv::iStyle_impl*>(ws_->row_style(4))->get_settings().get_font().b);
    ws_->set_col_style(5, 5, style);
    EXPECT_TRUE(static_cast<kiv::iStyle_impl*>(ws_->col_style(5))->get_settings().get_font().b);

    // Outside the sheet these getters still return the shared object and not null, so a caller
    // learns of the mistake from the message alone.
    EXPECT_EQ(ws_->row_style(0), scratch);
    EXPECT_EQ(message(), "Row out of range.");
    EXPECT_EQ(ws_->col_style(16385), scratch);
    EXPECT_EQ(message(), "Column out of range.");
    ws_->set_row_style(0, 3, style);
    EXPECT_EQ(message(), "The startRow or stopRow out of range.");
    ws_->set_col_style(1, 16385, style);
    EXPECT_EQ(message(), "The startCol or stopCol out of range.");
    // Corners in reverse order, (6,3) to (5,2), are accepted; both ends of the block are checked.
    ws_->set_range_style(6, 3, 5, 2, style);
    EXPECT_TRUE(table_->get_cell_style(5, 2).get_font().b);
    EXPECT_TRUE(table_->get_cell_style(6, 3).get_font().b);
}

TEST_F(Cells, RowHeightsAndColumnWidths) {
    ws_->set_custom_row_height(3, 5, 20, ROW_HEIGHT_POINT);
    // The table keeps heights in units of 12700 to the point: 20 points are 20 * 12700 = 254000.
    for (int row = 3; row <= 5; ++row) EXPECT_EQ(table_->row_heights().get_sum_value(0, row, row), 254000);
    double h = 0;
    // For several rows the answer is the sum of their heights: 3 rows of 20 points give 60.
    EXPECT_TRUE(ws_->get_custom_row_height(3, 5, &h, ROW_HEIGHT_POINT));
    EXPECT_EQ(h, 60);
    h = -1;
    // Row 6 has no height of its own, so the whole range is answered with false and the output
    // keeps its -1.
    EXPECT_FALSE(ws_->get_custom_row_height(3, 6, &h, ROW_HEIGHT_POINT));
    EXPECT_EQ(h, -1);
    EXPECT_TRUE(ws_->is_default_row_height(6, 0));
    EXPECT_FALSE(ws_->is_default_row_height(5, 3));

    // Heights are capped, not refused: 500 points are stored as 409.
    ws_->set_custom_row_height(1, 1, 500, ROW_HEIGHT_POINT);
    EXPECT_TRUE(ws_->get_custom_row_height(1, 1, &h, ROW_HEIGHT_POINT));
    EXPECT_EQ(h, 409);
    ws_->set_custom_row_height(2, 2, 10, ROW_HEIGHT_MM);
    EXPECT_TRUE(ws_->get_custom_row_height(2, 2, &h, ROW_HEIGHT_MM));
    // Converted units are compared with a tolerance, as the stored height need not be exactly the
    // one given. 10 mm read in inches is 10 / 25.4, about 0.3937.
    EXPECT_NEAR(h, 10, 1e-3);
    EXPECT_TRUE(ws_->get_custom_row_height(2, 2, &h, ROW_HEIGHT_INCH));
    EXPECT_NEAR(h, 10 / 25.4, 1e-4);

    mark();
    // A range whose first row is after its last, and a negative height, are both dropped without a
    // message, unlike the unknown unit below.
    ws_->set_custom_row_height(8, 7, 20, ROW_HEIGHT_POINT);
    ws_->set_custom_row_height(7, 8, -1, ROW_HEIGHT_POINT);
    EXPECT_TRUE(ws_->is_default_row_height(7, 8));
    EXPECT_EQ(message(), "untouched");
    ws_->set_custom_row_height(7, 8, 20, static_cast<RowHeightUnitEnum>(3));
    EXPECT_EQ(message(), "unit: Invalid parameter value. Please refer to enum RowHeightUnitEnum in enum.h");
    EXPECT_FALSE(ws_->get_custom_row_height(0, 1, &h, ROW_HEIGHT_POINT));
    EXPECT_EQ(message(), "The row out of range.");

    ws_->set_custom_col_width(2, 2, 10, COL_WIDTH_CHAR);
    double w = 0;
    EXPECT_TRUE(ws_->get_custom_col_width(2, 2, &w, COL_WIDTH_CHAR));
    // The width read back is not the one given: 10 characters come back as 10.625. The cap below
    // is exact, with 300 becoming 255.
    EXPECT_EQ(w, 10.625);
    ws_->set_custom_col_width(3, 3, 1, COL_WIDTH_INCH);
    EXPECT_TRUE(ws_->get_custom_col_width(3, 3, &w, COL_WIDTH_INCH));
    EXPECT_NEAR(w, 1, 1e-6);
    ws_->set_custom_col_width(4, 4, 300, COL_WIDTH_CHAR);
    EXPECT_TRUE(ws_->get_custom_col_width(4, 4, &w, COL_WIDTH_CHAR));
    EXPECT_EQ(w, 255);
    EXPECT_FALSE(ws_->get_custom_col_width(2, 2, &w, static_cast<ColWidthUnitEnum>(-1)));
    EXPECT_EQ(message(), "unit: Invalid parameter value. Please refer to enum ColWidthUnitEnum in enum.h");
}

// NaN and the infinities are refused as sizes and margins as they are as cell
// numbers, through the C functions too; what was stored stays.
TEST_F(Cells, NotFiniteSizesAndMarginsAreRefusedLikeCellNumbers) {
    // Valid values go in first, in places the bad calls also cover, so that a partial write would
    // show. Row and column 3 are covered too but keep their defaults.
    ws_->set_custom_row_height(2, 2, 20, ROW_HEIGHT_POINT);
    ws_->set_custom_col_width(2, 2, 10, COL_WIDTH_CHAR);
    ws_->set_top_margin(1.5);
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {std::nan(""), inf, -inf}) {
        const std::vector<std::function<void()>> setters = {
            [&] { ws_->set_custom_row_height(2, 3, bad, ROW_HEIGHT_POINT); },
            [&] { ws_set_custom_row_height(ws_, 2, 3, bad, ROW_HEIGHT_INCH); },
            [&] { ws_->set_custom_col_width(2, 3, bad, COL_WIDTH_CHAR); },
            [&] { ws_set_custom_col_width(ws_, 2, 3, bad, COL_WIDTH_MM); },
            [&] { ws_->set_left_margin(bad); },
            [&] { ws_->set_right_margin(bad); },
            [&] { ws_set_top_margin(ws_, bad); },
            [&] { ws_set_bottom_margin(ws_, bad); },
            [&] { ws_->set_header_margin(bad); },
            [&] { ws_set_footer_margin(ws_, bad); },
        };
        for (std::size_t k = 0; k < setters.size(); ++k) {
            // Marking before each setter keeps the message of the previous one from passing for
            // its own.
            mark();
            setters[k]();
            EXPECT_EQ(message(), "The number is not finite (NaN or infinity).") << bad << " setter " << k;
        }
    }
    double h = 0, w = 0;
    EXPECT_TRUE(ws_->get_custom_row_height(2, 2, &h, ROW_HEIGHT_POINT));
    EXPECT_EQ(h, 20);
    EXPECT_TRUE(ws_->is_default_row_height(3, 0));
    EXPECT_TRUE(ws_->get_custom_col_width(2, 2, &w, COL_WIDTH_CHAR));
    EXPECT_EQ(w, 10.625);
    EXPECT_TRUE(ws_->is_default_col_width(3, 0));
    EXPECT_EQ(ws_->top_margin(), 1.5);
    // These margins were never set here, so their defaults are not assumed; it is enough that no
    // bad value got in.
    for (double margin : {ws_->left_margin(), ws_->right_margin(), ws_->bottom_margin(), ws_->header_margin(),
                          ws_->footer_margin()})
        EXPECT_TRUE(std::isfinite(margin)) << margin;
}

TEST_F(Cells, HiddenRowsAndColumns) {
    // The range runs from 10 back to 8 and hides all three rows; showing row 9 again afterwards
    // must work on a single row inside it.
    ws_->set_row_hidden(10, 8, true);
    for (int row : {8, 9, 10}) EXPECT_TRUE(ws_->row_hidden(row));
    EXPECT_FALSE(ws_->row_hidden(11));
    ws_->set_row_hidden(9, 9, false);
    EXPECT_FALSE(ws_->row_hidden(9));
    // Row 0 makes the whole call fail, so row 8, though inside the sheet, stays hidden.
    ws_->set_row_hidden(0, 8, false);
    EXPECT_EQ(message(), "The startRow or stopRow out of range.");
    EXPECT_TRUE(ws_->row_hidden(8));
    ws_->set_col_hidden(3, 4, true);
    EXPECT_TRUE(ws_->col_hidden(4));
    EXPECT_FALSE(ws_->col_hidden(16385));
    EXPECT_EQ(message(), "The col out of range.");
}

TEST_F(Cells, SheetNameViewBreaksAndPrinting) {
    // The sheet's own current name counts as a duplicate too.
    EXPECT_FALSE(ws_->set_name("Data"));
    EXPECT_EQ(message(), "Duplicate new sheet name.");
    EXPECT_TRUE(ws_->set_name("Renamed"));
    EXPECT_STREQ(ws_->name(), "Renamed");
    EXPECT_STREQ(wb_->sheet_name(0), "Renamed");
    EXPECT_EQ(ws_->sheet_type(), 1);
    EXPECT_EQ(ws_->get_sheet_state(), SHEET_VISIBLE);

    // The starting zoom is remembered instead of assumed; 5 is ignored and has to leave it as it
    // was.
    const int zoom = ws_->zoom();
    ws_->set_zoom(5);
    EXPECT_EQ(ws_->zoom(), zoom);
    ws_->set_zoom(150);
    EXPECT_EQ(ws_->zoom(), 150);
    int row = -1, col = -1;
    ws_->split_cell(&row, &col);
    EXPECT_EQ(row, 0);
    ws_->set_split_cell(3, 2);
    ws_->split_cell(&row, &col);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(col, 2);
    ws_->set_topleft_cell(0, 1);
    EXPECT_EQ(message(), "Invalid cell coordinate.");
    ws_->set_active_cell(4, 5);
    // Either output may be null when a caller wants just the other.
    ws_->active_cell(&row, nullptr);
    EXPECT_EQ(row, 4);
    ws_->set_display_gridlines(false);
    EXPECT_FALSE(ws_->display_gridlines());

    EXPECT_TRUE(ws_->set_row_break(10, true));
    EXPECT_EQ(ws_->row_break_count(), 1);
    EXPECT_EQ(ws_->row_break(0), 10);
    // Breaks are indexed from 0, so with one break index 1 is already out of range and gives -1.
    EXPECT_EQ(ws_->row_break(1), -1);
    EXPECT_EQ(message(), "Index out of range.");
    EXPECT_TRUE(ws_->set_row_break(10, false));
    // Removing a break that is no longer there succeeds as well.
    EXPECT_TRUE(ws_->set_row_break(10, false));
    EXPECT_EQ(ws_->row_break_count(), 0);
    EXPECT_FALSE(ws_->set_row_break(0, true));
    EXPECT_EQ(message(), "Row out of range.");

    // A negative margin is stored as 0, while the not finite ones are refused.
    ws_->set_left_margin(-1);
    EXPECT_EQ(ws_->left_margin(), 0);
    ws_->set_page_header(nullptr);
    EXPECT_EQ(ws_->page_header(), nullptr);
    ws_->set_page_footer("&CPage &P");
    EXPECT_STREQ(ws_->page_footer(), "&CPage &P");
    for (int id : {0, 119}) {
        EXPECT_FALSE(ws_->set_paper(id));
        EXPECT_EQ(message(), "No such paper id, please refer to the paper id in enum.h.");
    }
    EXPECT_TRUE(ws_->set_paper(9));
    EXPECT_EQ(ws_->paper(), 9);
    ws_->set_page_orientation(static_cast<PageOrientEnum>(3));
    EXPECT_EQ(message(), "orientation: Invalid parameter value. Please refer to enum PageOrientEnum in enum.h");
    ws_->set_page_orientation(ORIENT_LANDSCAPE);
    EXPECT_EQ(ws_->page_orientation(), ORIENT_LANDSCAPE);
    ws_->set_print_errors(static_cast<PrintErrorEnum>(4));
    EXPECT_EQ(message(), "way: Invalid parameter value. Please refer to enum PrintErrorEnum in enum.h");
    ws_->set_print_errors(PRINT_ERROR_DASH);
    EXPECT_EQ(ws_->print_errors(), PRINT_ERROR_DASH);
    ws_->set_fit_page_height(0);
    ws_->set_fit_page_width(2);
    EXPECT_EQ(ws_->fit_page_width(), 2);
    ws_->set_print_scale(5);
    ws_->set_print_scale(80);
    EXPECT_EQ(ws_->print_scale(), 80);
    ws_->set_print_gridlines(true);
    EXPECT_TRUE(ws_->print_gridlines());
}

TEST_F(Cells, TheWorktableObjectsBoundsIdAndCursor) {
    kiv::iWorktable_impl& cells = static_cast<kiv::iWorksheet_impl*>(ws_)->get_iworktable_impl();
    EXPECT_EQ(ws_->max_row(), 1048576);
    EXPECT_EQ(ws_->max_col(), 16384);
    EXPECT_EQ(cells.num_rows(), 1048576);
    EXPECT_EQ(cells.get_id(), table_->get_table_id());
    int row = 0, col = 0;
    cells.get_cursor(&row, &col);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 1);
    cells.set_cursor(0, 5);
    cells.set_cursor(7, 3);
    // One of the two outputs may be null here as well.
    cells.get_cursor(&row, nullptr);
    EXPECT_EQ(row, 7);
}

TEST_F(Cells, SheetsOfOneDocumentFromSeveralThreads) {
    // Four threads share three sheets, so threads 0 and 3 both work on the first one. Their
    // columns differ: thread 0 writes 1 and 5, thread 3 writes 4 and 8.
    std::vector<kiv::iWorksheet*> sheets{ws_, wb_->add_worksheet("Two"), wb_->add_worksheet("Three")};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            kiv::iWorksheet* ws = sheets[static_cast<size_t>(t) % sheets.size()];
            for (int row = 1; row <= 2000; ++row) {
                ws->set_num(row, t + 1, row);
                ws->set_text(row, t + 5, "shared text");
                if (ws->get_num(row, t + 1) != row) ADD_FAILURE();
                // The cell holds plain text, so this takes the path that answers null and leaves a
                // message, adding that to what runs concurrently.
                if (row % 100 == 0) ws->get_richtext(row, t + 5);
            }
        });
    }
    // The threads must be finished before the sheets are read below and before the document is
    // released.
    for (auto& thread : threads) thread.join();
    // Thread 3 wrote column 4 of the first sheet, and thread 1 wrote its texts to column 6 of the
    // second.
    EXPECT_EQ(sheets[0]->get_num(2000, 4), 2000);
    EXPECT_STREQ(sheets[1]->get_text(1, 6), "shared text");
}

}  // namespace
