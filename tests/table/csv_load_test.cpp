// Loading CSV files into a cell table: what each field becomes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "mta/table/csv/csv_policy.h"
#include "table/table_fixture.h"

namespace {

using kiv::mta::Table;
using kiv::mta::csv::csv_policy_t;
using kiv::test::cell_text;
using kiv::test::last_message;

// The values a block has room for.
std::size_t block_room(mdds::mtv::element_t type, const mdds::mtv::base_element_block& block) {
    switch (type) {
        case mdds::mtv::element_type_int32: return mdds::mtv::int32_element_block::capacity(block);
        case mdds::mtv::element_type_int64: return mdds::mtv::int64_element_block::capacity(block);
        case mdds::mtv::element_type_double: return mdds::mtv::double_element_block::capacity(block);
        case mdds::mtv::element_type_boolean: return mdds::mtv::boolean_element_block::capacity(block);
        case kiv::mta::element_type_string_index: return kiv::mta::string_index_block::capacity(block);
        default: return 0;
    }
}

class CsvLoad : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("kiv_csv_load_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string write(const std::string& bytes, const char* name = "data.csv") {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // Loads the bytes under the policy (null: none) into the table.
    bool load(const std::string& bytes, const csv_policy_t* policy) { return table_.load_csv(write(bytes), policy); }

    int numfmt(int row, int col) const { return table_.get_cell_style(row, col).get_numfmt_id(); }
    std::string numfmt_code(int row, int col) const {
        return std::string(table_.get_style_manager().get_numfmt_code(numfmt(row, col)));
    }
    // The double stored in a cell, NaN when the cell holds none.
    double number(int row, int col) const {
        const auto pos = table_.columns()[col].data_block(row);
        if (pos.first->type != mdds::mtv::element_type_double) return NAN;
        return mdds::mtv::double_element_block::at(*pos.first->data, pos.second);
    }

    std::filesystem::path dir_;
    Table table_ = kiv::test::make_sheet();
    csv_policy_t policy_;
};

TEST_F(CsvLoad, DefaultPolicyStoresTypedValues) {
    ASSERT_TRUE(load("1,x,true,2.5\n-3000000000,FALSE, , 7 \n", &policy_));
    EXPECT_EQ(cell_text(table_, 1, 1), "int:1");
    EXPECT_EQ(cell_text(table_, 1, 2), "text:x");
    EXPECT_EQ(cell_text(table_, 1, 3), "bool:1");
    EXPECT_EQ(cell_text(table_, 1, 4), "double:2.5");
    EXPECT_EQ(cell_text(table_, 2, 1), "int64:-3000000000");
    EXPECT_EQ(cell_text(table_, 2, 2), "bool:0");
    EXPECT_EQ(cell_text(table_, 2, 3), "empty");
    EXPECT_EQ(cell_text(table_, 2, 4), "int:7");
    // Plain numbers get no number format of their own.
    EXPECT_EQ(numfmt(1, 1), 0);
    EXPECT_EQ(numfmt(1, 4), 0);
}

TEST_F(CsvLoad, NumbersWrittenForPeople) {
    ASSERT_TRUE(load("\"1,234.50\",\"(1,234)\",(+5),(0.3),50%, +7.5 %,50 %x,3/4,1 1/2,1  1/2,1/0\n", &policy_));
    EXPECT_EQ(cell_text(table_, 1, 1), "double:1234.5");
    EXPECT_EQ(numfmt(1, 1), 4);
    EXPECT_EQ(cell_text(table_, 1, 2), "int:-1234");
    EXPECT_EQ(numfmt(1, 2), 4);
    EXPECT_EQ(cell_text(table_, 1, 3), "text:(+5)");
    // Correctly rounded: exactly the double nearest to -0.3.
    EXPECT_EQ(number(1, 4), -0.3);
    EXPECT_EQ(number(1, 5), 0.5);
    EXPECT_EQ(numfmt(1, 5), 10);
    EXPECT_EQ(number(1, 6), 0.075);
    EXPECT_EQ(numfmt(1, 6), 10);
    EXPECT_EQ(cell_text(table_, 1, 7), "text:50 %x");
    EXPECT_EQ(number(1, 8), 0.75);
    EXPECT_EQ(numfmt(1, 8), 12);
    EXPECT_EQ(number(1, 9), 1.5);
    EXPECT_EQ(cell_text(table_, 1, 10), "text:1  1/2");
    EXPECT_EQ(cell_text(table_, 1, 11), "text:1/0");
}

TEST_F(CsvLoad, CurrencySign) {
    policy_.currency_sign = "EUR";
    ASSERT_TRUE(load("EUR 12,12 EUR,EUR 12 EUR,(EUR 1.5)\n", &policy_));
    EXPECT_EQ(cell_text(table_, 1, 1), "int:12");
    EXPECT_EQ(numfmt(1, 1), 4);
    EXPECT_EQ(cell_text(table_, 1, 2), "int:12");
    EXPECT_EQ(cell_text(table_, 1, 3), "text:EUR 12 EUR");
    EXPECT_EQ(number(1, 4), -1.5);
}

TEST_F(CsvLoad, DecimalCommaPolicy) {
    policy_.decimal_symbol = ',';
    policy_.thousands_separator = '.';
    policy_.format.delimiter(';');
    // Under a decimal comma "1.234" is a thousands-separated integer.
    ASSERT_TRUE(load("1.234;\"12,5\";1.234,5;7\n", &policy_));
    EXPECT_EQ(cell_text(table_, 1, 1), "int:1234");
    EXPECT_EQ(numfmt(1, 1), 4);
    EXPECT_EQ(number(1, 2), 12.5);
    EXPECT_EQ(number(1, 3), 1234.5);
    EXPECT_EQ(cell_text(table_, 1, 4), "int:7");
}

TEST_F(CsvLoad, IsoDatesGetDateFormats) {
    ASSERT_TRUE(load("2024-03-01,2024-03-01T10:30:00,1970-01-01,2024-03-01T10:30:00+02:00\n", &policy_));
    // Day serials of the 1900 system: the day shown is the day written.
    EXPECT_EQ(number(1, 1), 45352.0);
    EXPECT_EQ(numfmt_code(1, 1), "yyyy-mm-dd");
    EXPECT_DOUBLE_EQ(number(1, 2), 45352.4375);
    EXPECT_EQ(numfmt_code(1, 2), "yyyy-mm-dd hh:mm:ss");
    EXPECT_EQ(number(1, 3), 25569.0);
    EXPECT_DOUBLE_EQ(number(1, 4), 45352.0 + 8.5 / 24);
    EXPECT_EQ(table_.get_cell_role(1, 1), 5);
}

TEST_F(CsvLoad, DateTimesWithASpaceAndDatesBefore1970) {
    ASSERT_TRUE(load("2024-03-01 10:30:00,1969-07-20,1900-01-01,1900-02-28,1900-03-01,1899-12-31\n", &policy_));
    EXPECT_DOUBLE_EQ(number(1, 1), 45352.4375);
    EXPECT_EQ(numfmt_code(1, 1), "yyyy-mm-dd hh:mm:ss");
    EXPECT_EQ(number(1, 2), 25404.0);
    EXPECT_EQ(numfmt_code(1, 2), "yyyy-mm-dd");
    // The 1900 system counts a 1900-02-29 (serial 60) between these.
    EXPECT_EQ(number(1, 3), 1.0);
    EXPECT_EQ(number(1, 4), 59.0);
    EXPECT_EQ(number(1, 5), 61.0);
    EXPECT_EQ(cell_text(table_, 1, 6), "text:1899-12-31");
}

TEST_F(CsvLoad, PolicyDateTimeFormat) {
    policy_.datetime_format = "%d/%m/%Y";
    ASSERT_TRUE(load("01/03/2024,soon\n", &policy_));
    EXPECT_EQ(number(1, 1), 45352.0);
    EXPECT_EQ(numfmt_code(1, 1), "yyyy-mm-dd");
    EXPECT_EQ(cell_text(table_, 1, 2), "text:soon");
}

// A text whose fields lie outside their ranges in the policy's format is
// no date: the other rules decide what it is (here text, or a fraction).
TEST_F(CsvLoad, PolicyDateTimeOutOfRangeIsNoDate) {
    policy_.datetime_format = "%d.%m.%Y";
    ASSERT_TRUE(load("01.13.2024,32.01.2024,30.02.2024,29.02.2023,29.02.2024,31.12.2024\n", &policy_));
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(cell_text(table_, 1, c).rfind("text:", 0), 0u) << c;
    EXPECT_EQ(cell_text(table_, 1, 1), "text:01.13.2024");
    EXPECT_EQ(number(1, 5), 45351.0);
    EXPECT_EQ(number(1, 6), 45657.0);

    policy_.datetime_format = "%d/%m %H:%M";
    ASSERT_TRUE(load("1/13,30/02 10:00,28/02 25:00,28/02 23:59\n", &policy_));
    EXPECT_DOUBLE_EQ(number(1, 1), 1.0 / 13);  // a fraction
    EXPECT_EQ(numfmt(1, 1), 12);
    EXPECT_EQ(cell_text(table_, 1, 2), "text:30/02 10:00");
    EXPECT_EQ(cell_text(table_, 1, 3), "text:28/02 25:00");
    EXPECT_EQ(numfmt_code(1, 4), "yyyy-mm-dd hh:mm:ss");
}

// A date the 1900 system cannot hold (before 1900-01-01 or past
// 9999-12-31) keeps its field's text under every date format: no negative
// serial, no serial 0 (1900-01-00), no text lost.
TEST_F(CsvLoad, DatesTheWorkbookCannotHoldStayText) {
    struct case_t {
        const char* format;  // "" for no date format: the ISO form alone
        const char* field;
        double serial;       // 0: the field stays text
    };
    const case_t cases[] = {
        {"%d.%m.%Y", "01.06.1850", 0},
        {"%d.%m.%Y", "31.01.24", 0},  // year 24
        {"%d.%m.%Y", "01.01.0000", 0},
        {"%d.%m.%Y", "31.12.1899", 0},
        {"%d.%m.%Y %H:%M", "31.12.1899 23:59", 0},
        {"%d.%m.%Y", "01.01.1900", 1},
        {"%d.%m.%Y", "31.12.9999", 2958465},
        {"%Y-%m-%d", "1850-06-01", 0},
        {"%Y/%m/%d", "0001/01/01", 0},
        {"", "1850-06-01", 0},
        {"", "1899-12-31", 0},
        {"", "0000-01-01", 0},
        {"", "1900-01-01T00:30+01:00", 0},  // 1899-12-31 23:30 UTC
        {"", "1900-01-01", 1},
        {"", "9999-12-31T23:59:59", 2958465 + 86399.0 / 86400},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.field);
        csv_policy_t policy;
        if (*c.format) policy.datetime_format = c.format;
        Table table = kiv::test::make_sheet();
        ASSERT_TRUE(table.load_csv(write(std::string("x,") + c.field + "\n"), &policy));
        if (c.serial == 0) {
            EXPECT_EQ(cell_text(table, 1, 2), std::string("text:") + c.field);
        } else {
            EXPECT_EQ(table.get_cell_role(1, 2), 5);
            EXPECT_DOUBLE_EQ(std::get<double>(*table.get_cell(1, 2).value()), c.serial);
        }
    }
    // In a column of dates the text stays between the dates around it.
    policy_.datetime_format = "%d.%m.%Y";
    ASSERT_TRUE(load("01.06.2024\n01.06.1850\n02.06.2024\n", &policy_));
    EXPECT_EQ(number(1, 1), 45444.0);
    EXPECT_EQ(cell_text(table_, 2, 1), "text:01.06.1850");
    EXPECT_EQ(number(3, 1), 45445.0);
}

// A "Unicode Text" export: UTF-16LE with its byte-order mark, tabs and CR LF.
// Its fields are read as those of a UTF-8 file, numbers and dates included;
// no cell holds a NUL. A code unit that is no character is read as U+FFFD,
// and the message names its line.
TEST_F(CsvLoad, Utf16TextExportsLoadAsTheirCharacters) {
    auto utf16le = [](std::string_view ascii_or_units) {
        std::string out = "\xFF\xFE";
        for (char c : ascii_or_units) {
            out += c;
            out += '\0';
        }
        return out;
    };
    policy_.format.delimiter('\t');
    // "€" (U+20AC) and "日本" (U+65E5 U+672C) written as code units.
    const std::string euro = std::string("\xAC\x20", 2);
    const std::string nihon = std::string("\xE5\x65\x2C\x67", 4);
    const std::string bytes = utf16le("Name\tPrice\tDay\r\n") + euro + utf16le("\t1,234.5\t2024-03-01\r\n").substr(2) +
                              nihon + utf16le("\t7\t\"two\r\nlines\"\r\n").substr(2);
    kiv::runtime_message::get().add_msg("");
    ASSERT_TRUE(load(bytes, &policy_)) << last_message();
    EXPECT_EQ(last_message(), "");
    EXPECT_EQ(cell_text(table_, 1, 1), "text:Name");
    EXPECT_EQ(cell_text(table_, 2, 1), "text:\u20AC");
    EXPECT_EQ(number(2, 2), 1234.5);
    EXPECT_EQ(number(2, 3), 45352.0);
    EXPECT_EQ(cell_text(table_, 3, 1), "text:\u65E5\u672C");
    EXPECT_EQ(cell_text(table_, 3, 2), "int:7");
    EXPECT_EQ(cell_text(table_, 3, 3), "text:two\r\nlines");
    EXPECT_EQ(cell_text(table_, 4, 1), "empty");

    // A lone low surrogate on line 2 and an odd byte at the end.
    ASSERT_TRUE(load(utf16le("a\nb") + std::string("\x00\xDC", 2) + utf16le("\nc").substr(2) + "x", &policy_));
    EXPECT_EQ(cell_text(table_, 2, 1), "text:b\uFFFD");
    EXPECT_EQ(cell_text(table_, 3, 1), "text:c\uFFFD");
    EXPECT_EQ(last_message(),
              "Line 2 of the UTF-16 file holds a surrogate without its pair or a byte left over at the end: 2 such are "
              "read as U+FFFD.");

    // UTF-32, little-endian: its mark begins as UTF-16's does. A value past
    // U+10FFFF on line 2.
    auto utf32le = [](std::u32string_view text) {
        std::string out("\xFF\xFE\0\0", 4);
        for (char32_t c : text)
            for (int k = 0; k < 4; ++k) out += static_cast<char>(static_cast<std::uint32_t>(c) >> (8 * k));
        return out;
    };
    ASSERT_TRUE(load(utf32le(U"x\t\u20AC\r\n\U0001F600\t" + std::u32string(1, char32_t(0x110000)) + U"\r\n"), &policy_));
    EXPECT_EQ(cell_text(table_, 1, 1), "text:x");
    EXPECT_EQ(cell_text(table_, 1, 2), "text:\u20AC");
    EXPECT_EQ(cell_text(table_, 2, 1), "text:\U0001F600");
    EXPECT_EQ(cell_text(table_, 2, 2), "text:\uFFFD");
    EXPECT_EQ(last_message(),
              "Line 2 of the UTF-32 file holds a value that is no character or bytes left over at the end: it is read "
              "as U+FFFD.");
}

TEST_F(CsvLoad, ColumnRules) {
    policy_.ignore_column(2);
    policy_.columns.actions[3] = kiv::mta::csv::column_as_text;
    policy_.columns.actions[4] = 2;  // "0.00"
    ASSERT_TRUE(load("a,skipped,007,\"1,234.5\",x\nb,skipped, 12 ,2024-03-01,y\nc,,,5,z\n", &policy_));
    EXPECT_EQ(cell_text(table_, 1, 1), "text:a");
    EXPECT_EQ(cell_text(table_, 1, 2), "empty");
    EXPECT_EQ(cell_text(table_, 2, 2), "empty");
    EXPECT_EQ(cell_text(table_, 1, 3), "text:007");
    EXPECT_EQ(cell_text(table_, 2, 3), "text: 12 ");
    EXPECT_EQ(cell_text(table_, 1, 5), "text:x");
    // The column's format covers every cell of the column, the last row's
    // and those that would have had a format of their own.
    EXPECT_EQ(table_.get_col_style(4).get_numfmt_id(), 2);
    EXPECT_EQ(number(1, 4), 1234.5);
    EXPECT_EQ(number(2, 4), 45352.0);
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(numfmt(r, 4), 2) << r;
    EXPECT_EQ(numfmt(1, 5), 0);
    // The load leaves the policy as it was: nothing of a load is kept in it.
    EXPECT_EQ(policy_.columns.current, 2);
}

TEST_F(CsvLoad, InvalidColumnFormatFails) {
    policy_.columns.actions[1] = 999;
    EXPECT_FALSE(load("1\n2\n", &policy_));
    EXPECT_FALSE(last_message().empty());
}

TEST_F(CsvLoad, NothingIsLost) {
    // Ids beyond 64 bits and numbers beyond the double range stay as text;
    // rows of any length are kept.
    ASSERT_TRUE(load("12345678901234567890,1e999\n1\n2,3,4\n", &policy_));
    EXPECT_EQ(cell_text(table_, 1, 1), "text:12345678901234567890");
    EXPECT_EQ(cell_text(table_, 1, 2), "text:1e999");
    EXPECT_EQ(cell_text(table_, 2, 1), "int:1");
    EXPECT_EQ(cell_text(table_, 3, 3), "int:4");
}

TEST_F(CsvLoad, WithoutAPolicyEveryRowAfterTheFirstLineIsKeptAsText) {
    // The first line is a header and is not stored; every row after it is
    // kept, whatever its length, and every field is the text it is.
    struct case_t {
        const char* name;
        std::string bytes;
        std::vector<std::tuple<int, int, std::string>> cells;
    };
    const std::vector<case_t> cases = {
        {"values stay text", "a,b,c,d\n1,x,true,2.5\n",
         {{1, 1, "text:1"}, {1, 2, "text:x"}, {1, 3, "text:true"}, {1, 4, "text:2.5"}, {2, 1, "empty"}}},
        {"numbers written for people and dates", "h,h,h\n\"1,234.50\",2024-03-01,007\n",
         {{1, 1, "text:1,234.50"}, {1, 2, "text:2024-03-01"}, {1, 3, "text:007"}}},
        {"shorter and longer rows", "a,b,c\nonly\n1,2,3,4\n\n5,6\n",
         {{1, 1, "text:only"}, {1, 2, "empty"}, {2, 4, "text:4"}, {3, 1, "empty"}, {4, 2, "text:6"}}},
        {"rows before a wider line", "\xEF\xBB\xBFMonthly report\r\nname,amount\r\nfoo,1\r\n",
         {{1, 1, "text:name"}, {1, 2, "text:amount"}, {2, 1, "text:foo"}, {2, 2, "text:1"}}},
        {"blanks and empty fields", "h\n , ,x\n,,y\n",
         {{1, 1, "text: "}, {1, 3, "text:x"}, {2, 1, "empty"}, {2, 2, "empty"}, {2, 3, "text:y"}}},
        {"big numbers", "h\n12345678901234567890,1e999\n",
         {{1, 1, "text:12345678901234567890"}, {1, 2, "text:1e999"}}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        Table t = kiv::test::make_sheet();
        ASSERT_TRUE(t.load_csv(write(c.bytes), nullptr)) << last_message();
        for (const auto& [row, col, text] : c.cells) EXPECT_EQ(cell_text(t, row, col), text) << row << "," << col;
        EXPECT_EQ(t.get_cell_style(1, 1).get_numfmt_id(), 0);
    }
}

TEST_F(CsvLoad, FieldsAndRowsPastTheTableAreNotStored) {
    // A table of 3 rows and 4 columns: what lies outside cannot be stored,
    // which the load reports with the setters' message and still succeeds.
    Table small(kiv::Rect<long long>{}, 3, 4);
    kiv::add_msg("");
    ASSERT_TRUE(small.load_csv(write("1,2,3,4,,  ,\n\n5\n,,\n , \n"), &policy_));
    EXPECT_EQ(last_message(), "");  // nothing but blanks past the table
    EXPECT_EQ(cell_text(small, 1, 4), "int:4");
    EXPECT_EQ(cell_text(small, 3, 1), "int:5");

    Table wide(kiv::Rect<long long>{}, 3, 4);
    ASSERT_TRUE(wide.load_csv(write("1,2,3,4,x\n"), &policy_));
    EXPECT_EQ(last_message(), "Cell coordinate out of range.");
    EXPECT_EQ(cell_text(wide, 1, 4), "int:4");

    Table tall(kiv::Rect<long long>{}, 3, 4);
    kiv::add_msg("");
    ASSERT_TRUE(tall.load_csv(write("1\n2\n3\n4\n5\n"), &policy_));
    EXPECT_EQ(last_message(), "Cell coordinate out of range.");
    EXPECT_EQ(cell_text(tall, 3, 1), "int:3");
    EXPECT_EQ(tall.last_data_row(0, 0), 3);

    // A column kept as text stores even its empty fields, so a row past the
    // end with such a field counts.
    policy_.columns.actions[1] = kiv::mta::csv::column_as_text;
    Table as_text(kiv::Rect<long long>{}, 1, 4);
    kiv::add_msg("");
    ASSERT_TRUE(as_text.load_csv(write("a\n,\n"), &policy_));
    EXPECT_EQ(last_message(), "Cell coordinate out of range.");
}

TEST_F(CsvLoad, ManyRowsLoadAsTheyWouldCellByCell) {
    // Kinds changing from row to row, gaps, empty lines and a wide row, over
    // many rows: a plain table takes them in batches; a table with a merged
    // area (which any write must respect) takes them cell by cell. Both
    // hold the same cells with the same formats.
    std::string bytes;
    for (int r = 1; r <= 9000; ++r) {
        const std::string n = std::to_string(r);
        const char* kinds[] = {n.c_str(), "2.5", "word", "", "TRUE", "2024-03-01", "12345678901234567890", "50%"};
        bytes += n + "," + kinds[r % 8] + "," + (r % 3 ? "x" + std::to_string(r % 40) : "") + "," +
                 std::to_string(5000000000LL + r) + "," + (r % 5 ? "false" : "1,234.5") + "\n";
        if (r % 1000 == 0) bytes += "\n";
        if (r == 4000) bytes += std::string(300, ',') + "wide\n";
    }
    ASSERT_TRUE(load(bytes, &policy_));
    Table merged = kiv::test::make_sheet();
    ASSERT_TRUE(merged.get_merge_cell_manager().merge(kiv::test::range(20000, 1, 20001, 2), false));
    ASSERT_TRUE(merged.load_csv(write(bytes, "again.csv"), &policy_));
    const int rows = table_.last_data_row(0, 0);
    EXPECT_EQ(rows, 9009);  // 9000 rows, 8 empty lines between them, the wide row
    EXPECT_EQ(merged.last_data_row(0, 0), rows);
    EXPECT_EQ(table_.last_data_col(0, 0), 301);
    for (int r = 1; r <= rows + 1; ++r) {
        for (int c = 1; c <= 6; ++c) {
            ASSERT_EQ(cell_text(table_, r, c), cell_text(merged, r, c)) << r << "," << c;
            ASSERT_EQ(numfmt(r, c), merged.get_cell_style(r, c).get_numfmt_id()) << r << "," << c;
        }
    }
    EXPECT_EQ(cell_text(table_, 4005, 301), "text:wide");
    EXPECT_EQ(cell_text(table_, 1, 2), "double:2.5");
    EXPECT_EQ(cell_text(table_, 3, 2), "empty");
    EXPECT_EQ(cell_text(table_, 2, 3), "text:x2");
    EXPECT_EQ(numfmt_code(5, 2), "yyyy-mm-dd");
}

// Room that a column's values would take up to the end of the file is
// reserved while loading; a column whose kind changes past the first rows
// loads as cell by cell all the same, and no block keeps more than twice
// the room its values take.
TEST_F(CsvLoad, ColumnsChangingKindLateLoadAsTheyWouldCellByCell) {
    std::string bytes;
    for (int r = 1; r <= 30000; ++r) {
        const std::string n = std::to_string(r);
        bytes += n + "," + (r <= 12000 ? n + ".5" : "t" + n) + "," + (r % 7 ? "x" : "") + "," +
                 (r % 2 ? "true" : "false") + "," + (r == 20000 ? "2024-03-01" : "c" + std::to_string(r % 300)) + "\n";
    }
    policy_.format.header_row(-1);
    ASSERT_TRUE(load(bytes, &policy_));
    Table merged = kiv::test::make_sheet();
    ASSERT_TRUE(merged.get_merge_cell_manager().merge(kiv::test::range(40000, 1, 40001, 2), false));
    ASSERT_TRUE(merged.load_csv(write(bytes, "again.csv"), &policy_));
    for (int r = 1; r <= 30001; ++r) {
        for (int c = 1; c <= 6; ++c) {
            ASSERT_EQ(cell_text(table_, r, c), cell_text(merged, r, c)) << r << "," << c;
            ASSERT_EQ(numfmt(r, c), merged.get_cell_style(r, c).get_numfmt_id()) << r << "," << c;
        }
    }
    EXPECT_EQ(cell_text(table_, 12000, 2), "double:12000.5");
    EXPECT_EQ(cell_text(table_, 12001, 2), "text:t12001");
    EXPECT_EQ(numfmt_code(20000, 5), "yyyy-mm-dd");
    for (int c = 1; c <= 5; ++c) {
        const auto& cells = table_.columns()[c].cells();
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            if (it->type == mdds::mtv::element_type_empty) continue;
            EXPECT_LE(block_room(it->type, *it->data), 2 * it->size + 16) << c << " at " << it->position;
        }
    }
    // The column of one kind throughout holds its values in one block.
    EXPECT_EQ(table_.columns()[1].cells().block_size(), 2u);
}

TEST_F(CsvLoad, Refusals) {
    policy_.decimal_symbol = ',';
    EXPECT_FALSE(table_.load_csv(write("1"), &policy_));
    EXPECT_EQ(last_message(), "The decimal point and the thousands separator cannot use the same character.");
    EXPECT_FALSE(table_.load_csv("", nullptr));
    EXPECT_EQ(last_message(), "The file name can not be empty.");
    EXPECT_FALSE(table_.load_csv(std::string_view("\0x", 2), nullptr));
    EXPECT_EQ(last_message(), "The file name can not be empty.");
    const std::string missing = (dir_ / "missing.csv").string();
    EXPECT_FALSE(table_.load_csv(missing, nullptr));
    EXPECT_EQ(last_message(), "Cannot open file " + missing + ": No such file or directory");
    EXPECT_EQ(table_.first_data_row(), 0);
}

}  // namespace
