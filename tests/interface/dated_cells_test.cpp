// Dates held by values and by formulas, in workbooks of both date systems,
// through the C functions: the type and date-time each cell reads as, before
// and after a save and load, and the CSV text each is written as.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/kiv.h"
#include "interface_fixture.h"

namespace {

using interface_test::data_file;
using interface_test::read_file;

// What a cell reads as: its type and, for a date-time, its 1900 serial.
struct read_t {
    int type;
    double datetime;
    bool operator==(const read_t&) const = default;
};

void PrintTo(const read_t& r, std::ostream* out) { *out << "type " << r.type << " datetime " << r.datetime; }

read_t read_cell(kiv_worksheet* ws, int row, int col) {
    const int type = ws_cell_type(ws, row, col);
    return {type, type == 4 ? ws_get_datetime(ws, row, col) : 0.0};
}

class DatedCells : public interface_test::scratch_test {
protected:
    // Every cell of A1:B4 of the first sheet.
    static std::vector<read_t> read_all(kiv_document* doc) {
        kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
        std::vector<read_t> out;
        for (int row = 1; row <= 4; ++row)
            for (int col = 1; col <= 2; ++col) out.push_back(read_cell(ws, row, col));
        return out;
    }
    // The CSV text of the document, without the byte-order mark.
    std::string csv(kiv_document* doc, const char* name) {
        const std::string path = file(name);
        EXPECT_EQ(doc_save_to_csv(doc, path.c_str()), 1) << run_msg();
        const std::string bytes = read_file(path);
        EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
        return bytes.substr(3);
    }
};

// Files as the spreadsheet application writes them: a formula's cached
// result is a number in its cell's date format, read as the same value's
// date is, in the workbook's date system. A number past 9999-12-31 is a
// number in any format.
TEST_F(DatedCells, DatesOfValuesAndFormulasReadAlikeInBothDateSystems) {
    const struct {
        const char* fixture;
        std::vector<read_t> cells;  // A1, B1, A2, B2, ... A4, B4
        double a3;                  // =A1+1 in the General format
        const char* csv;
    } cases[] = {
        {"xlsx/hand_dated_formulas_1900.xlsx",
         {{4, 45322}, {4, 45322.75}, {4, 45322}, {4, 45322.75}, {1, 0}, {0, 0}, {1, 0}, {1, 0}},
         45323,
         "2024-01-31,2024-01-31 18:00:00\n2024-01-31,2024-01-31 18:00:00\n45323,\n55555555,55555555"},
        // The same moments 1462 serials lower; read as 1900 serials.
        {"xlsx/hand_dated_formulas_1904.xlsx",
         {{4, 43225}, {4, 43225.5}, {4, 43225}, {4, 43225.5}, {1, 0}, {0, 0}, {1, 0}, {1, 0}},
         41764,
         "2018-05-05,2018-05-05 12:00:00\n2018-05-05,2018-05-05 12:00:00\n41764,\n55555555,55555555"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        kiv_document* doc = load_document(data_file(c.fixture).c_str());
        ASSERT_NE(doc, nullptr) << run_msg();
        EXPECT_EQ(read_all(doc), c.cells);
        kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
        EXPECT_EQ(ws_get_num(ws, 3, 1), c.a3);
        EXPECT_EQ(ws_get_datetime(ws, 4, 2), 0.0);
        EXPECT_STREQ(run_msg(), "The cell does not contain a datetime value.");
        EXPECT_EQ(csv(doc, "loaded.csv"), c.csv);

        const std::string saved = file("saved.xlsx");
        ASSERT_EQ(doc_save(doc, saved.c_str()), 1) << run_msg();
        doc_release(doc);
        doc = load_document(saved.c_str());
        ASSERT_NE(doc, nullptr) << run_msg();
        EXPECT_EQ(read_all(doc), c.cells);
        EXPECT_EQ(csv(doc, "reloaded.csv"), c.csv);
        doc_release(doc);
    }
}

// A cached date-time set through the interface reads as a date before and
// after a save, as a number in a date format; a cell whose format already
// shows dates keeps it. ws_get_num gives the serial as stored, as for a
// dated value.
TEST_F(DatedCells, CachedDateTimesSetOnFormulasSaveAsDates) {
    for (const bool date1904 : {false, true}) {
        SCOPED_TRACE(date1904);
        kiv_document* doc = create_document();
        kiv_workbook* wb = doc_get_workbook(doc);
        kiv_worksheet* ws = wb_add_worksheet(wb, "Dates");
        wb_set_date1904(wb, date1904);
        const double offset = date1904 ? 1462 : 0;
        ASSERT_EQ(ws_set_datetime(ws, 1, 1, 45322), 1);
        ASSERT_EQ(ws_set_formula(ws, 1, 2, "A1+0.5"), 1);
        ASSERT_EQ(ws_set_formula_datetime(ws, 1, 2, 45322.5), 1);
        // B2 shows dates in a format of its own, which it keeps.
        kiv_style* style = ws_get_cell_style(ws, 9, 9);
        ASSERT_GE(style_set_numfmt(style, "yyyy-mm-dd hh:mm"), 164);
        ws_set_cell_style(ws, 2, 2, style);
        style_release(style);
        ASSERT_EQ(ws_set_formula(ws, 2, 2, "A1"), 1);
        ASSERT_EQ(ws_set_formula_datetime(ws, 2, 2, 45322.25), 1);
        // A cached number in no date format stays a number.
        ASSERT_EQ(ws_set_formula(ws, 2, 1, "A1"), 1);
        ASSERT_EQ(ws_set_formula_num(ws, 2, 1, 45322 - offset), 1);
        const std::vector<read_t> expected = {{4, 45322}, {4, 45322.5}, {1, 0}, {4, 45322.25}};
        const std::string expected_csv = "2024-01-31,2024-01-31 12:00:00\n" +
                                         std::to_string(45322 - static_cast<int>(offset)) + ",2024-01-31 06:00:00";
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "set" : "saved and loaded");
            ws = wb_get_sheet(doc_get_workbook(doc), 0);
            EXPECT_EQ((std::vector<read_t>{read_cell(ws, 1, 1), read_cell(ws, 1, 2), read_cell(ws, 2, 1),
                                           read_cell(ws, 2, 2)}),
                      expected);
            EXPECT_EQ(ws_get_num(ws, 1, 2), 45322.5 - offset);
            kiv_style* b2 = ws_get_cell_style(ws, 2, 2);
            EXPECT_STREQ(style_numfmt_code(b2), "yyyy-mm-dd hh:mm");
            style_release(b2);
            EXPECT_EQ(csv(doc, "dates.csv"), expected_csv);
            if (pass == 1) break;
            const std::string saved = file("dates.xlsx");
            ASSERT_EQ(doc_save(doc, saved.c_str()), 1) << run_msg();
            doc_release(doc);
            doc = load_document(saved.c_str());
            ASSERT_NE(doc, nullptr) << run_msg();
            EXPECT_EQ(wb_is_date1904(doc_get_workbook(doc)), date1904 ? 1 : 0);
        }
        doc_release(doc);
    }
}

// A number outside the calendar (past 9999-12-31, or negative) is a number
// in a date format, stored or cached; a style that sets no number format
// keeps a cell's date format.
TEST_F(DatedCells, NumbersOutsideTheCalendarAreNumbersAndStylesKeepDateFormats) {
    kiv_document* doc = create_document();
    kiv_workbook* wb = doc_get_workbook(doc);
    kiv_worksheet* ws = wb_add_worksheet(wb, "Dates");
    kiv_style* date = ws_get_cell_style(ws, 9, 9);
    ASSERT_GE(style_set_numfmt(date, "m/d/yyyy"), 0);  // the built-in 14
    ws_set_range_style(ws, 1, 1, 1, 4, date);
    style_release(date);
    ASSERT_EQ(ws_set_num(ws, 1, 1, 55555555), 1);
    ASSERT_EQ(ws_set_num(ws, 1, 2, -1), 1);
    ASSERT_EQ(ws_set_num(ws, 1, 3, 2958465.5), 1);  // 9999-12-31 12:00
    ASSERT_EQ(ws_set_formula(ws, 1, 4, "A1"), 1);
    ASSERT_EQ(ws_set_formula_num(ws, 1, 4, 55555555), 1);
    EXPECT_EQ((std::vector<int>{ws_cell_type(ws, 1, 1), ws_cell_type(ws, 1, 2), ws_cell_type(ws, 1, 3),
                                ws_cell_type(ws, 1, 4)}),
              (std::vector<int>{1, 1, 4, 1}));
    EXPECT_EQ(ws_get_datetime(ws, 1, 1), 0.0);
    EXPECT_STREQ(run_msg(), "The cell does not contain a datetime value.");
    EXPECT_EQ(ws_get_num(ws, 1, 1), 55555555.0);
    // The last day of the 1904 system ends 1462 serials sooner.
    wb_set_date1904(wb, 1);
    EXPECT_EQ(ws_cell_type(ws, 1, 3), 1);

    wb_set_date1904(wb, 0);
    kiv_style* fill = ws_get_cell_style(ws, 9, 9);
    style_set_fill_pattern(fill, PATTERN_SOLID);
    ws_set_cell_style(ws, 1, 3, fill);
    style_release(fill);
    EXPECT_EQ(ws_cell_type(ws, 1, 3), 4);
    const std::string path = file("numbers.csv");
    ASSERT_EQ(doc_save_to_csv(doc, path.c_str()), 1);
    EXPECT_EQ(read_file(path), "\xEF\xBB\xBF" "55555555,-1,9999-12-31 12:00:00,55555555");
    doc_release(doc);
}

}  // namespace

namespace {

// In a 1904 workbook a serial below 1 is a time of day alone: stored as
// itself, that time on 1904-01-01, and read as that instant in the 1900
// system; a serial from 1 up to 1462 names a day before 1904-01-01 and is
// refused with the cell left as it was. The setter of a formula's cached
// date-time takes its serial alike. A 1900 workbook stores every serial.
TEST_F(DatedCells, SerialsOfTheFirstDaysInBothDateSystems) {
    const double nine_thirty = encode_time(9, 30, 0, 0);
    const struct {
        bool date1904;
        double serial;
        double stored;    // ws_get_num; -1: refused
        double datetime;  // ws_get_datetime
    } cases[] = {
        {true, nine_thirty, nine_thirty, 1462 + nine_thirty},
        {true, 0, 0, 1462},
        {true, 0.999, 0.999, 1462.999},
        {true, 1, -1, 0},
        {true, 1000, -1, 0},
        {true, 1461.75, -1, 0},
        {true, 1462, 0, 1462},
        {true, 1462.5, 0.5, 1462.5},
        {true, 45322.25, 43860.25, 45322.25},
        {false, nine_thirty, nine_thirty, nine_thirty},
        {false, 1000, 1000, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.date1904) + " " + std::to_string(c.serial));
        kiv_document* doc = create_document();
        kiv_workbook* wb = doc_get_workbook(doc);
        kiv_worksheet* ws = wb_add_worksheet(wb, "Times");
        wb_set_date1904(wb, c.date1904);
        ASSERT_EQ(ws_set_text(ws, 1, 1, "before"), 1);
        ASSERT_EQ(ws_set_formula(ws, 1, 2, "A1"), 1);
        ASSERT_EQ(ws_set_formula_num(ws, 1, 2, 7), 1);
        const int set = ws_set_datetime(ws, 1, 1, c.serial);
        const int cached = ws_set_formula_datetime(ws, 1, 2, c.serial);
        if (c.stored < 0) {
            EXPECT_EQ(set, 0);
            EXPECT_EQ(cached, 0);
            EXPECT_STREQ(run_msg(), "The date lies before 1904-01-01, the first day of the workbook's 1904 date system.");
            EXPECT_STREQ(ws_get_text(ws, 1, 1), "before");
            EXPECT_EQ(ws_get_num(ws, 1, 2), 7.0);
            doc_release(doc);
            continue;
        }
        ASSERT_EQ(set, 1) << run_msg();
        ASSERT_EQ(cached, 1) << run_msg();
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "set" : "saved and loaded");
            ws = wb_get_sheet(doc_get_workbook(doc), 0);
            for (int col = 1; col <= 2; ++col) {
                EXPECT_EQ(ws_cell_type(ws, 1, col), 4) << col;
                EXPECT_NEAR(ws_get_num(ws, 1, col), c.stored, 1e-9) << col;
                EXPECT_NEAR(ws_get_datetime(ws, 1, col), c.datetime, 1e-9) << col;
            }
            if (pass == 1) break;
            const std::string saved = file("times.xlsx");
            ASSERT_EQ(doc_save(doc, saved.c_str()), 1) << run_msg();
            doc_release(doc);
            doc = load_document(saved.c_str());
            ASSERT_NE(doc, nullptr) << run_msg();
        }
        doc_release(doc);
    }
}

}  // namespace
