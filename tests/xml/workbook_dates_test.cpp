// The workbook's date system on its cell tables: cells keep the serials as
// stored, and a 1904 workbook's tables read and write date-times (cell views,
// set_datetime, CSV) in the 1904 system.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "common/include/datetime.h"
#include "mta/table/csv/csv_policy.h"
#include "mta/table/table.h"
#include "loaded_workbook.h"

namespace {

using kiv::datetime_base_t;
using dt1900 = datetime_base_t<1900, true>;
using xml_test::loaded_book;

const std::string one_sheet = "<sheets><sheet name=\"D\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";

// Wraps `body` in a workbook element that declares the main namespace and the r prefix; the
// sheet's r:id needs the latter.
std::string dated_workbook_xml(const std::string& body) {
    return "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
           body + "</workbook>";
}

// The serial comes from the 1900 system whatever system the table under test uses: date(1999, 12,
// 31) holds 36525. Tests subtract 1462 from such a serial to get the stored value of a 1904 table.
dt1900 date(int y, int m, int d) { return dt1900(dt1900::encode_date(y, m, d)); }

// Binary mode keeps line ends and the byte order mark as they are in the file. A file that cannot
// be opened gives an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DateSystem, TablesOfA1904WorkbookCountFrom1904) {
    loaded_book book(dated_workbook_xml("<workbookPr date1904=\"1\"/>" + one_sheet));
    ASSERT_TRUE(book.wb->is_date1904());
    // The reference is used until the end of the test, so the later flag changes are seen through
    // the same table.
    kiv::worktable_t& t = *book.table(0);
    EXPECT_TRUE(t.is_date1904());

    // A date-time written into the table stores the 1904 serial and reads back
    // as the same date-time.
    ASSERT_TRUE(t.set_datetime(1, 1, date(2024, 1, 1)));
    // The two systems lie 1,462 days apart, so 2024-01-01 is 45292 in the 1900 system and 45292 -
    // 1462 = 43830 here.
    EXPECT_EQ(std::get<double>(*t.get_cell(1, 1).value()), 45292.0 - 1462);
    ASSERT_TRUE(t.get_cell(1, 1).get_datetime());
    EXPECT_EQ(*t.get_cell(1, 1).get_datetime(), date(2024, 1, 1));
    // Serial 0 is 1904-01-01; a time of day survives.
    t.set_value(2, 1, 0.75);
    // set_value stores a bare number. The style that set_datetime gave the first cell is what
    // makes this one read as a date-time; 0.75 of a day is 18:00.
    t.set_cell_style(2, 1, t.get_cell_style(1, 1));
    const dt1900 evening = *t.get_cell(2, 1).get_datetime();
    EXPECT_EQ(evening.year(), 1904);
    EXPECT_EQ(evening.month(), 1u);
    EXPECT_EQ(evening.day(), 1u);
    EXPECT_EQ(evening.to_utc_string(), "1904-01-01 18:00:00");

    // A sheet added later takes the workbook's system too.
    kiv::worksheet_t* added = book.wb->add_worksheet("Later", 9);
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->add_worktable(kiv::Rect<long long>{})->is_date1904());

    // Changing the flag keeps the stored serials: the same cell now reads
    // 1,462 days earlier.
    book.wb->set_date1904(false);
    // set_date1904 on the workbook reaches the tables that exist already, that of the loaded sheet
    // as well as that of the added one.
    EXPECT_FALSE(t.is_date1904());
    EXPECT_FALSE(added->get_active_worktable()->is_date1904());
    EXPECT_EQ(std::get<double>(*t.get_cell(1, 1).value()), 45292.0 - 1462);
    // 43830 read in the 1900 system is 2019-12-31, which is 1,462 days before 2024-01-01.
    EXPECT_EQ(t.get_cell(1, 1).get_datetime()->serial(), 45292.0 - 1462);
    book.wb->set_date1904(true);
    EXPECT_TRUE(added->get_active_worktable()->is_date1904());
}

TEST(DateSystem, PlainNumbersAndFormulaResultsAreNoDateTimes) {
    // This table belongs to no workbook and so starts in the 1900 system.
    kiv::mta::Table t(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols);
    EXPECT_FALSE(t.is_date1904());
    t.set_value(1, 1, 100.0);
    // The value 100 would be a valid serial, but the cell has no date style, so there is no
    // date-time.
    EXPECT_FALSE(t.get_cell(1, 1).get_datetime());
    ASSERT_TRUE(t.set_datetime(1, 2, date(1999, 12, 31)));
    EXPECT_EQ(std::get<double>(*t.get_cell(1, 2).value()), 36525.0);
    EXPECT_EQ(*t.get_cell(1, 2).get_datetime(), date(1999, 12, 31));
    t.set_date1904(true);
    EXPECT_EQ(t.serial_to_datetime(0), date(1904, 1, 1));
    EXPECT_EQ(t.datetime_to_serial(date(1904, 1, 2)), 1.0);
    // Dates before 1904 give negative serials in the 1904 system: 1900-03-01 is 61 in the 1900
    // system, which counts a 29 February 1900, and 61 - 1462 = -1401.
    EXPECT_EQ(t.datetime_to_serial(date(1900, 3, 1)), 61.0 - 1462);
}

TEST(DateSystem, CsvOfA1904TableWritesAndReadsItsDates) {
    kiv::mta::Table t(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols);
    t.set_date1904(true);
    ASSERT_TRUE(t.set_datetime(1, 1, date(2024, 3, 1)));
    t.set_value(1, 2, 0.5);
    // With the date style, 0.5 is noon of day 0, which the file must show as 1904-01-01 12:00:00.
    t.set_cell_style(1, 2, t.get_cell_style(1, 1));
    const std::string out = xml_test::temp_path("dates1904.csv");
    ASSERT_TRUE(t.save_to_csv(out, nullptr));
    // The literal is split after the byte order mark because a hex escape takes every hex digit
    // that follows, and the 2 of 2024 would be read into it. A date at midnight is written without
    // a time, and no line end follows the last row.
    EXPECT_EQ(read_file(out), "\xEF\xBB\xBF" "2024-03-01,1904-01-01 12:00:00");

    const std::string in = xml_test::temp_path("dates1904_in.csv");
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before load_csv opens it.
    std::ofstream(in) << "01/03/2024,2024-03-01T06:00:00\n";
    kiv::mta::csv::csv_policy_t policy;
    // With the day first, 01/03/2024 is 1 March and not 3 January. The second field does not fit
    // this format and must still be read as an ISO date-time.
    policy.datetime_format = "%d/%m/%Y";
    kiv::mta::Table loaded(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols);
    // The flag is set before loading, since the serials are stored in the table's system:
    // 2024-03-01 becomes 45352 - 1462 = 43890.
    loaded.set_date1904(true);
    ASSERT_TRUE(loaded.load_csv(in, &policy));
    EXPECT_EQ(std::get<double>(*loaded.get_cell(1, 1).value()), 45352.0 - 1462);
    EXPECT_EQ(*loaded.get_cell(1, 1).get_datetime(), date(2024, 3, 1));
    EXPECT_DOUBLE_EQ(std::get<double>(*loaded.get_cell(1, 2).value()), 45352.25 - 1462);
}

TEST(DateSystem, FixturesOfThe1904System) {
    for (const char* name : {"openpyxl_1904", "lo_1904", "lo_mixed"}) {
        SCOPED_TRACE(name);
        const std::string path = xml_test::data_dir() + "/xlsx/" + name + ".xlsx";
        loaded_book book(xml_test::zip_entry(path, "xl/workbook.xml"));
        // lo_mixed is the counterexample: neither its workbook nor its first table may report the
        // 1904 system, and date1904="1" must not be written for it.
        const bool is1904 = std::string(name) != "lo_mixed";
        EXPECT_EQ(book.wb->is_date1904(), is1904);
        EXPECT_EQ(book.table(0)->is_date1904(), is1904);
        EXPECT_EQ(book.write().find("date1904=\"1\"") != std::string::npos, is1904);
    }
}

}  // namespace
