// CSV round trips under the default policy: what we save loads back as the
// same cells at the same positions, and another program reads the saved
// fields as we meant them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "mta/table/csv/csv_policy.h"
#include "table/table_fixture.h"
#include "python_runner.h"

namespace {

using kiv::mta::Table;
namespace fs = std::filesystem;

// A cell as exactly as the column holds it: its kind, its value's bytes
// (exact for doubles), its text, and its role (5 for a date-time).
std::string exact_cell(const Table& t, int row, int col) {
    if (col > t.columns().size()) return "empty";
    const auto pos = t.columns()[col].data_block(row);
    std::string s;
    if (pos.first->type == mdds::mtv::element_type_double) {
        const double d = mdds::mtv::double_element_block::at(*pos.first->data, pos.second);
        char buf[64];
        std::snprintf(buf, sizeof buf, "double:%a", d);
        s = buf;
    } else {
        s = kiv::test::cell_text(t, row, col);
    }
    return s + " role:" + std::to_string(t.get_cell_role(row, col));
}

class CsvRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kiv_csv_round_trip_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const char* name) const { return (dir_ / name).string(); }

    static std::string read_file(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Fails unless Python's csv module reads `file` as exactly these rows.
    static void python_reads(const std::string& file, const std::vector<std::vector<std::string>>& rows,
                             const fs::path& script) {
        // The rows as a Python literal of UTF-8 bytes, every byte escaped.
        std::string literal = "[";
        for (const auto& row : rows) {
            literal += "[";
            for (const auto& field : row) {
                literal += "b'";
                char esc[5];
                for (unsigned char c : field) {
                    std::snprintf(esc, sizeof esc, "\\x%02x", c);
                    literal += esc;
                }
                literal += "'.decode('utf-8'),";
            }
            literal += "],";
        }
        literal += "]";
        std::ofstream(script) << "import csv, sys\n"
                                 "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline='')))\n"
                                 "expected = " << literal << "\n"
                                 "assert rows == expected, (rows, expected)\n";
        EXPECT_EQ(test_python::system("/usr/bin/python3 " + script.string() + " " + file), 0);
    }

    fs::path dir_;
    kiv::mta::csv::csv_policy_t policy_;
};

TEST_F(CsvRoundTrip, EveryKindOfValueComesBackToItsCell) {
    // Rows 1..6 and columns A..G; row 3 and column C are blank inside the
    // data (row 3 an empty line in the source). Each field: as written in
    // the source, and as we save it.
    struct field_t {
        const char* source;
        const char* saved;
    };
    const std::vector<std::vector<field_t>> grid = {
        {{"1", "1"}, {"-2.5", "-2.5"}, {"", ""}, {"123456789012345", "123456789012345"}, {"0.1", "0.1"},
         {"3.14159265358979", "3.14159265358979"}, {"-2147483649", "-2147483649"}},
        {{"plain", "plain"}, {"\"with, comma\"", "with, comma"}, {"", ""}, {"\"say \"\"hi\"\"\"", "say \"hi\""},
         {"\"two\nlines\"", "two\nlines"}, {" leading space", " leading space"},
         {"12345678901234567890", "12345678901234567890"}},
        {},
        {{"TRUE", "true"}, {"false", "false"}, {"", ""}, {"1E-5", "1e-05"}, {"1.5e20", "1.5e+20"},
         {"123456789012.345", "123456789012.345"}, {"-0.001", "-0.001"}},
        {{"2024-03-01", "2024-03-01"}, {"1969-07-20", "1969-07-20"}, {"", ""}, {"1900-01-01", "1900-01-01"},
         {"1900-02-28", "1900-02-28"}, {"1900-03-01", "1900-03-01"}, {"\"\xC3\xA9t\xC3\xA9, \xE6\x97\xA5\"", "\xC3\xA9t\xC3\xA9, \xE6\x97\xA5"}},
        {{"2024-03-01T10:30:00", "2024-03-01 10:30:00"}, {"1955-11-05 06:15:30", "1955-11-05 06:15:30"}, {"", ""},
         {"2024-03-01T10:30:00.250", "2024-03-01 10:30:00.25"}, {"\"1,234.5\"", "1234.5"}, {"50%", "0.5"},
         {"x", "x"}},
    };
    constexpr int rows = 6, cols = 7;
    std::string source;
    std::vector<std::vector<std::string>> saved_rows;
    for (const auto& row : grid) {
        std::vector<std::string> saved;
        for (std::size_t c = 0; c < row.size(); ++c) {
            source += (c ? "," : "") + std::string(row[c].source);
            saved.emplace_back(row[c].saved);
        }
        source += "\n";
        // Every row, the blank one inside the data too, has one field per column.
        saved.resize(cols);
        saved_rows.push_back(saved);
    }
    std::ofstream(path("source.csv"), std::ios::binary) << source;

    Table first = kiv::test::make_sheet();
    ASSERT_TRUE(first.load_csv(path("source.csv"), &policy_)) << kiv::test::last_message();
    ASSERT_TRUE(first.save_to_csv(path("saved.csv"), nullptr)) << kiv::test::last_message();
    Table second = kiv::test::make_sheet();
    ASSERT_TRUE(second.load_csv(path("saved.csv"), &policy_)) << kiv::test::last_message();

    // The kinds the source meant: spot checks on the first load.
    EXPECT_EQ(first.get_cell_role(5, 1), 5);
    EXPECT_EQ(first.get_cell_role(6, 2), 5);
    EXPECT_EQ(kiv::test::cell_text(first, 2, 7), "text:12345678901234567890");
    EXPECT_EQ(kiv::test::cell_text(first, 4, 1), "bool:1");
    for (int r = 1; r <= rows + 2; ++r) {
        for (int c = 1; c <= cols + 2; ++c) {
            EXPECT_EQ(exact_cell(second, r, c), exact_cell(first, r, c)) << "row " << r << ", column " << c;
        }
    }
    // Saving again writes the same bytes.
    ASSERT_TRUE(second.save_to_csv(path("again.csv"), nullptr));
    EXPECT_EQ(read_file(path("again.csv")), read_file(path("saved.csv")));
    python_reads(path("saved.csv"), saved_rows, dir_ / "read.py");
}

TEST_F(CsvRoundTrip, AnEmptyLineKeepsItsRow) {
    Table t = kiv::test::make_sheet();
    t.set_value(1, 1, 1);
    t.set_value(3, 1, 3);
    ASSERT_TRUE(t.save_to_csv(path("gap.csv"), nullptr));
    EXPECT_EQ(read_file(path("gap.csv")), "\xEF\xBB\xBF" "1\n\n3");
    Table back = kiv::test::make_sheet();
    ASSERT_TRUE(back.load_csv(path("gap.csv"), &policy_));
    EXPECT_EQ(kiv::test::cell_text(back, 1, 1), "int:1");
    EXPECT_EQ(kiv::test::cell_text(back, 2, 1), "empty");
    EXPECT_EQ(kiv::test::cell_text(back, 3, 1), "int:3");
    python_reads(path("gap.csv"), {{"1"}, {}, {"3"}}, dir_ / "read.py");
}

TEST_F(CsvRoundTrip, TrailingEmptyCellsKeepTheGridAndAnOldTrailingCommaLoadsTheSame) {
    // Three columns wide: row 2 has only A, row 3 nothing, row 4 only B.
    Table t = kiv::test::make_sheet();
    t.set_string(1, 1, "x");
    t.set_string(1, 2, "y");
    t.set_string(1, 3, "z");
    t.set_value(2, 1, 1);
    t.set_value(4, 2, 2);
    ASSERT_TRUE(t.save_to_csv(path("saved.csv"), nullptr));
    EXPECT_EQ(read_file(path("saved.csv")), "\xEF\xBB\xBF" "x,y,z\n1,,\n,,\n,2,");
    python_reads(path("saved.csv"), {{"x", "y", "z"}, {"1", "", ""}, {"", "", ""}, {"", "2", ""}}, dir_ / "read.py");

    // Files written with a delimiter after every cell still load as the same grid.
    std::ofstream(path("old.csv"), std::ios::binary) << "\xEF\xBB\xBF" "x,y,z,\n1,,,\n,,\n,2,,";
    for (const char* file : {"saved.csv", "old.csv"}) {
        Table back = kiv::test::make_sheet();
        ASSERT_TRUE(back.load_csv(path(file), &policy_)) << file << ": " << kiv::test::last_message();
        for (int r = 1; r <= 5; ++r) {
            for (int c = 1; c <= 4; ++c) {
                EXPECT_EQ(exact_cell(back, r, c), exact_cell(t, r, c)) << file << " row " << r << ", column " << c;
            }
        }
        EXPECT_EQ(back.last_data_col(0, 0), 3) << file;
    }
}

}  // namespace
