#include "table_fixture.h"
#include "python_runner.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <iterator>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using kiv::mta::Table;
namespace fs = std::filesystem;

class CsvSave : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("kiv_csv_save_" + std::to_string(::getpid()));
    Table t = kiv::test::make_sheet();

    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // The file's bytes after the byte-order mark (which must be there).
    std::string save(const std::string& name = "out.csv") {
        const fs::path file = dir / name;
        EXPECT_TRUE(t.save_to_csv(file.string(), nullptr)) << kiv::test::last_message();
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string bytes = ss.str();
        EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
        return bytes.size() >= 3 ? bytes.substr(3) : bytes;
    }
};

TEST_F(CsvSave, EmptyTableIsTheByteOrderMarkAlone) { EXPECT_EQ(save(), ""); }

TEST_F(CsvSave, OneRow) {
    t.set_value(1, 1, 1);
    t.set_string(1, 2, "x");
    EXPECT_EQ(save(), "1,x");
}

TEST_F(CsvSave, NoDelimiterAfterTheLastCell) {
    // Every line has one field per written column: trailing empty cells of
    // a row keep their fields, an empty row inside the data is its commas
    // alone, and no line ends with an extra delimiter.
    t.set_value(1, 1, 1);
    t.set_value(3, 1, 3);
    EXPECT_EQ(save(), "1\n\n3");
    t.set_value(3, 3, 9);
    EXPECT_EQ(save(), "1,,\n,,\n3,,9");
}

TEST_F(CsvSave, DataStartingLaterBeginsWithALineFeedAndSkipsLeftColumns) {
    t.set_value(5, 3, 1);
    t.set_value(5, 4, 2);
    // Columns A and B hold nothing; the first data column of a held container is 1.
    EXPECT_EQ(save(), "\n,,1,2");
}

TEST_F(CsvSave, ValuesQuotingErrorsAndDates) {
    t.set_string(1, 1, "a,b");
    t.set_string(1, 2, "say \"hi\"");
    t.set_string(1, 3, "two\nlines");
    t.set_value(1, 4, true);
    t.set_value(1, 5, kiv::mta::mtv_error_type{1});
    t.set_value(1, 6, 0.1);
    t.set_value(1, 7, -123456789012LL);
    t.set_datetime(1, 8, kiv::datetime_base_t<1900, true>(45000.5));
    kiv::mta::style_settings_t date;
    date.set_numfmt_id(14);
    t.set_cell_style(1, 9, date);
    t.set_value(1, 9, 45000);  // a whole number with a date format is a date too
    EXPECT_EQ(save(), "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",true,#DIV/0!,0.1,-123456789012,2023-03-15 12:00:00,2023-03-15");
}

TEST_F(CsvSave, DateFormatsWithSectionsAndConditionsDecidePerValue) {
    auto styled = [&](int col, const char* code) {
        kiv::mta::style_settings_t s;
        s.set_numfmt_id(t.get_style_manager().add_numfmt_code(code));
        for (int r = 1; r <= 3; ++r) t.set_cell_style(r, col, s);
    };
    styled(1, "yyyy-mm-dd;0.0");             // a date when positive
    styled(2, "[>=45000]yyyy-mm-dd;[<45000]0.0");  // a date from 45000 on
    for (int c = 1; c <= 2; ++c) {
        t.set_value(1, c, 45000.0);
        t.set_value(2, c, -1.5);
        t.set_value(3, c, 2.5);
    }
    EXPECT_EQ(save(), "2023-03-15,2023-03-15\n-1.5,-1.5\n1900-01-02 12:00:00,2.5");
}

// A format that shows a date writes the date and time of the serial in the
// workbook's date system; one that shows no date the time of day it shows,
// never an invented date; an elapsed format the time the serial counts.
// Only the date depends on the date system.
TEST_F(CsvSave, TimesAndDurationsAreWrittenAsTheirFormatShowsThem) {
    const struct {
        const char* code;
        double value;
        const char* in1900;
        const char* in1904;
    } cases[] = {
        {"hh:mm", 0.5, "12:00:00", "12:00:00"},
        {"hh:mm", 45000.5, "12:00:00", "12:00:00"},
        {"hh:mm", 0, "00:00:00", "00:00:00"},
        {"h:mm:ss AM/PM", 0.75, "18:00:00", "18:00:00"},
        {"h:mm", 0.25, "06:00:00", "06:00:00"},           // built-in 20
        {"mm:ss", 1.0 / 1440 + 0.5 / 86400, "00:01:00.5", "00:01:00.5"},
        {"[h]:mm:ss", 1.5, "36:00:00", "36:00:00"},       // built-in 46
        {"[h]:mm:ss", 0.25, "06:00:00", "06:00:00"},
        {"[hh]:mm", 100.5, "2412:00:00", "2412:00:00"},
        {"[mm]:ss", 1.5, "36:00:00", "36:00:00"},
        {"[s]", 1.0 / 86400, "00:00:01", "00:00:01"},
        {"yyyy-mm-dd hh:mm", 45000.5, "2023-03-15 12:00:00", "2027-03-16 12:00:00"},
        {"yyyy-mm-dd hh:mm", 1.5, "1900-01-01 12:00:00", "1904-01-02 12:00:00"},
        {"m/d/yyyy", 45000, "2023-03-15", "2027-03-16"},   // built-in 14
        {"hh:mm;0.0", -0.5, "-0.5", "-0.5"},               // no time when negative
    };
    for (const bool date1904 : {false, true}) {
        Table table = kiv::test::make_sheet();
        table.set_date1904(date1904);
        std::string expected;
        int row = 0;
        for (const auto& c : cases) {
            kiv::mta::style_settings_t s;
            s.set_numfmt_id(table.get_style_manager().add_numfmt_code(c.code));
            table.set_cell_style(++row, 1, s);
            table.set_value(row, 1, c.value);
            expected += (row > 1 ? "\n" : "") + std::string(date1904 ? c.in1904 : c.in1900);
        }
        // A whole number in a time format, and a formula's cached date-time.
        kiv::mta::style_settings_t s;
        s.set_numfmt_id(table.get_style_manager().add_numfmt_code("[h]:mm:ss"));
        table.set_cell_style(++row, 1, s);
        table.set_value(row, 1, 2);
        expected += "\n48:00:00";
        table.set_cell_style(++row, 1, s);
        auto* f = new kiv::mta::formula::formula_cell(table.get_formula_context(), {0, row, 1}, "A1*3");
        table.create_column_if_not_exists(1).set_value(row, f);
        ASSERT_TRUE(table.manually_set_formula_value(row, 1, kiv::mta::cell_value_t(kiv::datetime_base_t<1900, true>(
                                                                   date1904 ? 1463.5 : 1.5))));
        expected += "\n36:00:00";
        const fs::path file = dir / "times.csv";
        ASSERT_TRUE(table.save_to_csv(file.string(), nullptr)) << kiv::test::last_message();
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_EQ(ss.str(), "\xEF\xBB\xBF" + expected) << date1904;
    }
}

TEST_F(CsvSave, DoublesAreWrittenAsPrintfWritesThemWithFifteenDigits) {
    std::vector<double> values = {0.0,     -0.0,      0.1,        1.0 / 3,  2.5,     100.0,    1200000.0,
                                  1e14,    1e15,      1e16,       123456789012345.0,      1234567890123456.0,
                                  0.0001,  0.00001,   0.000123456789012345,              1e-300,  2.5e-310,
                                  1e300,   -7.25e-5,  9.99999999999999e14,               0.30000000000000004,
                                  45000.5, 1e21,      -123.456};
    std::mt19937_64 gen(7);
    for (int i = 0; i < 2000; ++i) {
        const std::uint64_t bits = gen();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) values.push_back(d);
        values.push_back(static_cast<double>(gen() % 100000000) / std::pow(10.0, static_cast<double>(gen() % 12)));
    }
    std::string expected;
    for (std::size_t i = 0; i < values.size(); ++i) {
        t.set_value(static_cast<int>(i) + 1, 1, values[i]);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", values[i]);
        expected += (i ? "\n" : "") + std::string(buf);
    }
    EXPECT_EQ(save(), expected);
}

TEST_F(CsvSave, FormulaCellsWriteTheirCachedResult) {
    auto* f = new kiv::mta::formula::formula_cell(t.get_formula_context(), {0, 1, 1}, "2*3");
    f->set_formula_value(kiv::mta::formula::formula_value_t(6.0));
    t.create_column_if_not_exists(1).set_value(1, f);
    t.set_value(1, 2, 1);
    EXPECT_EQ(save(), "6,1");
}

TEST_F(CsvSave, DefaultNameStaysInTheCurrentFolder) {
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    t.set_value(1, 1, 1);
    t.set_name("Sheet1");
    EXPECT_TRUE(t.save_to_csv("", nullptr));
    EXPECT_TRUE(fs::exists(dir / "Sheet1.csv"));
    // A name from a loaded file cannot lead the file elsewhere.
    t.set_name("../../etc/evil");
    EXPECT_TRUE(t.save_to_csv("", nullptr));
    EXPECT_TRUE(fs::exists(dir / ".._.._etc_evil.csv"));
    t.set_name("/tmp/abs");
    EXPECT_TRUE(t.save_to_csv("", nullptr));
    EXPECT_TRUE(fs::exists(dir / "_tmp_abs.csv"));
    fs::current_path(old);
}

TEST_F(CsvSave, FailuresAreReported) {
    kiv::add_msg("");
    // The message names the file and the system's reason. (Missing folders
    // are made; one that would have to be made under a file cannot be.)
    const std::string missing_folder = (dir / "no" / "such" / "dir.csv").string();
    EXPECT_TRUE(t.save_to_csv(missing_folder, nullptr));
    EXPECT_TRUE(fs::is_regular_file(missing_folder));
    std::ofstream(dir / "plain") << "x";
    const std::string under_file = (dir / "plain" / "dir.csv").string();
    EXPECT_FALSE(t.save_to_csv(under_file, nullptr));
    EXPECT_EQ(kiv::test::last_message(), "Failed to open file. Cannot save over " + under_file + ": Not a directory.");
    // A device is not written to, nor replaced.
    if (fs::exists("/dev/full")) {
        t.set_value(1, 1, 1);
        EXPECT_FALSE(t.save_to_csv("/dev/full", nullptr));
        EXPECT_EQ(kiv::test::last_message(), "Cannot save over /dev/full: it is not a regular file.");
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

TEST_F(CsvSave, AWriteThatFailsKeepsTheOldFile) {
    for (int r = 1; r <= 500; ++r) t.set_string(r, 1, "a line long enough to pass the limit");
    const fs::path file = dir / "limited.csv";
    std::ofstream(file) << "old content";
    // Writes past 1000 bytes fail (with EFBIG rather than the signal).
    struct sigaction ignore {}, old_action {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &old_action);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit limit = old_limit;
    limit.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved = t.save_to_csv(file.string(), nullptr);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::sigaction(SIGXFSZ, &old_action, nullptr);
    EXPECT_FALSE(saved);
    EXPECT_EQ(kiv::test::last_message(), "Failed to write file: " + file.string() + " (File too large)");
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old content");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(CsvSave, AFailureHalfWayThrowsNothingAndKeepsTheOldFile) {
    // An error code past the enumeration, stored behind the table's checks,
    // cannot be written: the save reports it instead of throwing.
    t.set_value(1, 1, 1);
    t.create_column_if_not_exists(1).set_value(2, kiv::mta::mtv_error_type{42});
    const fs::path file = dir / "bad.csv";
    std::ofstream(file) << "old content";
    bool saved = true;
    EXPECT_NO_THROW(saved = t.save_to_csv(file.string(), nullptr));
    EXPECT_FALSE(saved);
    EXPECT_NE(kiv::test::last_message().find("42"), std::string::npos) << kiv::test::last_message();
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old content");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(CsvSave, AnotherProgramReadsTheFieldsBack) {
    if (test_python::system("python3 -c 'import csv' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not available";
    t.set_string(1, 1, "a,b");
    t.set_string(1, 2, "q\"x");
    t.set_string(2, 1, "line\nbreak");
    t.set_value(2, 3, 2.5);
    t.set_value(3, 1, 3);
    t.set_value(5, 2, true);
    save();
    const fs::path script = dir / "read.py";
    std::ofstream(script) << "import csv,sys\n"
                             "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline='')))\n"
                             "assert rows==[['a,b','q\"x',''],['line\\nbreak','','2.5'],['3','',''],['','',''],['','true','']], rows\n";
    EXPECT_EQ(test_python::system("python3 " + script.string() + " " + (dir / "out.csv").string()), 0);
}

}  // namespace
