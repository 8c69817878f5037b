// The CSV reader alone: files as spreadsheet programs and scripts write them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "mta/table/csv/csv_reader.h"

namespace {

using kiv::mta::csv::classify_field;
using kiv::mta::csv::csv_format_t;
using kiv::mta::csv::csv_reader_t;
using kiv::mta::csv::field_kind_enum;
using rows_t = std::vector<std::vector<std::string>>;

rows_t read_all(csv_reader_t& reader) {
    rows_t rows;
    std::vector<std::string_view> row;
    while (reader.read_row(row)) rows.emplace_back(row.begin(), row.end());
    return rows;
}

rows_t read_memory(std::string_view bytes, const csv_format_t& format = csv_format_t().header_row(-1)) {
    auto reader = csv_reader_t::from_memory(bytes, format);
    return read_all(reader);
}

class temp_file {
public:
    explicit temp_file(const std::string& bytes) {
        path_ = std::filesystem::temp_directory_path() /
                ("kiv_csv_reader_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 std::to_string(counter_++) + ".csv");
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~temp_file() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

TEST(CsvReader, QuotedFieldsAsSpreadsheetProgramsWriteThem) {
    // A UTF-8 export with a byte-order mark, CR LF row ends, quoted commas,
    // doubled quotes and a line break inside a quoted field.
    const std::string bytes =
        "\xEF\xBB\xBFid,name,note\r\n"
        "1,\"Smith, John\",\"He said \"\"hi\"\"\"\r\n"
        "2,\"two\r\nlines\",\"\"\r\n"
        "3,plain,last";
    const rows_t expected = {{"id", "name", "note"},
                             {"1", "Smith, John", "He said \"hi\""},
                             {"2", "two\r\nlines", ""},
                             {"3", "plain", "last"}};
    EXPECT_EQ(read_memory(bytes), expected);
    temp_file file(bytes);
    csv_reader_t reader(file.path(), csv_format_t().header_row(-1));
    EXPECT_EQ(read_all(reader), expected);
}

TEST(CsvReader, RowEndsAndEmptyFields) {
    // LF, CR and CR LF each end a row; an empty line is a row without
    // fields; a delimiter at the end of a row leaves an empty last field.
    EXPECT_EQ(read_memory("a,b\nc,d\re,f\r\n\r\n\ng,\n,h"),
              (rows_t{{"a", "b"}, {"c", "d"}, {"e", "f"}, {}, {}, {"g", ""}, {"", "h"}}));
    EXPECT_EQ(read_memory("\n\na\n"), (rows_t{{}, {}, {"a"}}));
    EXPECT_EQ(read_memory("a,b\r"), (rows_t{{"a", "b"}}));
    EXPECT_EQ(read_memory(""), rows_t{});
    EXPECT_EQ(read_memory("\xEF\xBB\xBF"), rows_t{});
    // Quotes inside an unquoted field are text; text after a closing quote is kept.
    EXPECT_EQ(read_memory("5\" pipe,\"ab\"cd,x\n"), (rows_t{{"5\" pipe", "abcd", "x"}}));
    // An unclosed quote runs to the end of the data.
    EXPECT_EQ(read_memory("a,\"b,c\nd"), (rows_t{{"a", "b,c\nd"}}));
}

TEST(CsvReader, FormatSettings) {
    EXPECT_EQ(read_memory("a;\"b;c\"\n", csv_format_t().delimiter(';').header_row(-1)),
              (rows_t{{"a", "b;c"}}));
    EXPECT_EQ(read_memory("'x,y','it''s'\n", csv_format_t().quote('\'').header_row(-1)),
              (rows_t{{"x,y", "it's"}}));
    EXPECT_EQ(read_memory("\"a,b\",c\n", csv_format_t().quote(false).header_row(-1)),
              (rows_t{{"\"a", "b\"", "c"}}));
    // Trim characters are cut outside the quotes only.
    EXPECT_EQ(read_memory("  a \t, \" b \" ,c\n", csv_format_t().trim({' ', '\t'}).header_row(-1)),
              (rows_t{{"a", " b ", "c"}}));
    // A delimiter list is guessed from the data.
    auto reader = csv_reader_t::from_memory("a;b;c\n1;2;3\n4;5,5;6\n",
                                            csv_format_t().delimiter({',', ';', '\t'}).header_row(-1));
    EXPECT_EQ(reader.delimiter(), ';');
    EXPECT_EQ(read_all(reader), (rows_t{{"a", "b", "c"}, {"1", "2", "3"}, {"4", "5,5", "6"}}));
    // An explicit header row is skipped with the rows before it.
    EXPECT_EQ(read_memory("x\ny\n1,2\n3,4\n", csv_format_t().header_row(1)), (rows_t{{"1", "2"}, {"3", "4"}}));
}

TEST(CsvReader, GuessesTheHeaderRow) {
    // Two lines of preamble before the table: the header is the first row
    // of the most common length.
    auto reader = csv_reader_t::from_memory("Sales report\nMarch\nregion,units,price\nnorth,3,1.5\nsouth,4,2\n",
                                            csv_format_t());
    EXPECT_EQ(reader.header_row(), 2);
    EXPECT_EQ(read_all(reader), (rows_t{{"north", "3", "1.5"}, {"south", "4", "2"}}));
    // Empty lines count as rows: the header is found after them.
    auto spaced = csv_reader_t::from_memory("Report\n\nregion,units\nnorth,3\nsouth,4\n", csv_format_t());
    EXPECT_EQ(spaced.header_row(), 2);
    EXPECT_EQ(read_all(spaced), (rows_t{{"north", "3"}, {"south", "4"}}));
    // A first row at least as long as the rest is the header.
    auto wide = csv_reader_t::from_memory("a,b,c,d\n1,2\n3,4\n5,6\n", csv_format_t());
    EXPECT_EQ(wide.header_row(), 0);
    EXPECT_EQ(read_all(wide), (rows_t{{"1", "2"}, {"3", "4"}, {"5", "6"}}));
    // Rows whose length differs from the header's are kept.
    EXPECT_EQ(read_memory("a,b\n1\n2,3,4\n", csv_format_t().header_row(0)), (rows_t{{"1"}, {"2", "3", "4"}}));
}

TEST(CsvReader, FieldsPastTheLimitAreDroppedAsTheyAreRead) {
    auto reader = csv_reader_t::from_memory("a,b,c,d,e\n1,2,3,, \t,\"\"\nx,y\n1,2,3,\" \"\"\"\n",
                                            csv_format_t().header_row(-1).max_fields(3));
    std::vector<std::string_view> row;
    ASSERT_TRUE(reader.read_row(row));
    EXPECT_EQ(row, (std::vector<std::string_view>{"a", "b", "c"}));
    EXPECT_TRUE(reader.dropped_content());
    ASSERT_TRUE(reader.read_row(row));
    EXPECT_EQ(row.size(), 3u);
    EXPECT_FALSE(reader.dropped_content());  // blanks and an empty quoted field
    ASSERT_TRUE(reader.read_row(row));
    EXPECT_EQ(row.size(), 2u);
    EXPECT_FALSE(reader.dropped_content());
    ASSERT_TRUE(reader.read_row(row));
    EXPECT_TRUE(reader.dropped_content());  // a quote inside quotes is content
    EXPECT_FALSE(reader.read_row(row));
}

TEST(CsvReader, RejectsUnusableFormatsAndMissingFiles) {
    EXPECT_THROW(csv_reader_t::from_memory("a", csv_format_t().delimiter('"')), kiv::loading_error);
    EXPECT_THROW(csv_reader_t::from_memory("a", csv_format_t().delimiter('\n')), kiv::loading_error);
    EXPECT_THROW(csv_reader_t::from_memory("a", csv_format_t().delimiter(std::vector<char>{})), kiv::loading_error);
    const auto missing = (std::filesystem::temp_directory_path() / "kiv_csv_no_such_file.csv").string();
    try {
        csv_reader_t reader(missing, csv_format_t());
        FAIL() << "opened a missing file";
    } catch (const kiv::loading_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing + ": No such file or directory");
    }
    // A folder opens but cannot be read.
    try {
        csv_reader_t reader(std::filesystem::temp_directory_path().string(), csv_format_t().header_row(-1));
        std::vector<std::string_view> row;
        reader.read_row(row);
        FAIL() << "read a folder";
    } catch (const kiv::loading_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot read file " + std::filesystem::temp_directory_path().string() + ": Is a directory");
    }
}

// Input that is not UTF-8 is read as Windows-1252 from the first line that
// is not UTF-8 on, however it is cut into blocks: UTF-8 sequences cut by a
// block's end are whole in the next, and the line is named.
TEST(CsvReader, TextThatIsNotUtf8IsReadAsWindows1252FromItsLine) {
    std::string utf8_rows;
    for (int i = 0; i < 300; ++i) utf8_rows += "caf\xC3\xA9,\xE2\x82\xAC" + std::to_string(i) + ",\xF0\x9F\x98\x80\n";
    const struct {
        std::string bytes;
        long long line;
        rows_t first_and_last;
    } cases[] = {
        {utf8_rows, 0, {{"café", "€0", "😀"}, {"café", "€299", "😀"}}},
        // A legacy line after the UTF-8 ones, and one more UTF-8 line, read
        // as Windows-1252 too (0x81 has no character there: U+0081).
        {utf8_rows + "Jos\xE9,\x80\x81,x\r\n\xC3\xA9", 301, {{"café", "€0", "😀"}, {"Ã©"}}},
        {"\xEF\xBB\xBF" "\xE9t\xE9\n", 1, {{"été"}, {"été"}}},
        // A lead byte at the very end, cut off by the end of the input.
        {"ok\nab\xC3", 2, {{"ok"}, {"abÃ"}}},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::to_string(c.line) + " " + std::to_string(chunk));
            const auto format = csv_format_t().header_row(-1).chunk_size(chunk);
            auto memory = csv_reader_t::from_memory(c.bytes, format);
            temp_file file(c.bytes);
            csv_reader_t disk(file.path(), format);
            for (csv_reader_t* reader : {&memory, &disk}) {
                const rows_t rows = read_all(*reader);
                ASSERT_FALSE(rows.empty());
                EXPECT_EQ((rows_t{rows.front(), rows.back()}), c.first_and_last);
                EXPECT_EQ(reader->not_utf8_line(), c.line);
            }
        }
    }
}

// The code units of a text as UTF-16 bytes in either byte order, after
// the byte-order mark.
std::string utf16(std::u32string_view text, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    auto put = [&](std::uint32_t unit) {
        const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        out += little ? lo : hi;
        out += little ? hi : lo;
    };
    for (char32_t c : text) {
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

// The same as UTF-32 code units (any 32-bit values), after its mark.
std::string utf32(const std::vector<std::uint32_t>& units, bool little) {
    std::string out = little ? std::string("\xFF\xFE\0\0", 4) : std::string("\0\0\xFE\xFF", 4);
    for (std::uint32_t unit : units)
        for (int k = 0; k < 4; ++k) out += static_cast<char>(unit >> (little ? 8 * k : 8 * (3 - k)));
    return out;
}
std::string utf32(std::u32string_view text, bool little) {
    return utf32(std::vector<std::uint32_t>(text.begin(), text.end()), little);
}

// A file that begins with a UTF-16 or UTF-32 byte-order mark is read in
// that encoding and byte order, in any block size: every character kept
// (those outside the BMP from their surrogate pairs), no NUL in any field,
// quoting and line breaks as in UTF-8. A code unit that is no character (a
// surrogate without its pair, a UTF-32 value past U+10FFFF) and bytes left
// over at the end are each read as U+FFFD and counted, with the line of the
// first.
TEST(CsvReader, WideFilesAreReadInTheirEncodingAndByteOrder) {
    const std::u32string sheet = U"Name\tPrice\tNote\r\n\u20AC rate\t1.5\t\"two\r\nlines\"\r\n\u65E5\u672C\t\U0001F600\t\"say \"\"hi\"\"\"\r\n";
    const rows_t sheet_rows = {{"Name", "Price", "Note"},
                               {"€ rate", "1.5", "two\r\nlines"},
                               {"日本", "😀", "say \"hi\""}};
    std::u32string long_text;
    for (int i = 0; i < 400; ++i) long_text += U"\u00E9t\u00E9," + std::u32string(1, U'0' + i % 10) + U",\U00010348\n";
    const struct {
        std::string bytes;
        char delimiter;
        rows_t first_and_last;
        long long faults;
        long long fault_line;
        std::string_view encoding = "UTF-16";
    } cases[] = {
        {utf16(sheet, true), '\t', {sheet_rows.front(), sheet_rows.back()}, 0, 0},
        {utf16(sheet, false), '\t', {sheet_rows.front(), sheet_rows.back()}, 0, 0},
        {utf16(U"a,\"b,\nc\"\n1,2", false), ',', {{"a", "b,\nc"}, {"1", "2"}}, 0, 0},
        {utf16(long_text, true), ',', {{"été", "0", "𐍈"}, {"été", "9", "𐍈"}}, 0, 0},
        // An odd byte count: the last byte is no character.
        {utf16(U"x,y\nz", true) + "A", ',', {{"x", "y"}, {"z\uFFFD"}}, 1, 2},
        // A low surrogate alone, a high one before a plain character, and a
        // high one cut off by the end of the input.
        {utf16(std::u32string(U"ok\n") + char32_t(0xDC00) + U"a," + char32_t(0xD83D) + U"b\n" + char32_t(0xD83D), false),
         ',', {{"ok"}, {"\uFFFD"}}, 3, 2},
        {utf16(U"", true), ',', {}, 0, 0},
        {utf32(sheet, true), '\t', {sheet_rows.front(), sheet_rows.back()}, 0, 0, "UTF-32"},
        {utf32(sheet, false), '\t', {sheet_rows.front(), sheet_rows.back()}, 0, 0, "UTF-32"},
        {utf32(long_text, false), ',', {{"été", "0", "𐍈"}, {"été", "9", "𐍈"}}, 0, 0, "UTF-32"},
        // A surrogate, a value past U+10FFFF, and three bytes left over.
        {utf32({'o', 'k', '\n', 0xD800, ',', 0x110000, '\n', 'z'}, true) + "abc", ',', {{"ok"}, {"z\uFFFD"}}, 3, 2,
         "UTF-32"},
        {utf32(U"", false), ',', {}, 0, 0, "UTF-32"},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes, blocks of " + std::to_string(chunk));
            const auto format = csv_format_t().header_row(-1).chunk_size(chunk).delimiter(c.delimiter);
            auto memory = csv_reader_t::from_memory(c.bytes, format);
            temp_file file(c.bytes);
            csv_reader_t disk(file.path(), format);
            for (csv_reader_t* reader : {&memory, &disk}) {
                const rows_t rows = read_all(*reader);
                EXPECT_TRUE(reader->is_wide());
                EXPECT_EQ(reader->encoding_name(), c.encoding);
                if (c.first_and_last.empty()) {
                    EXPECT_TRUE(rows.empty());
                } else {
                    ASSERT_FALSE(rows.empty());
                    EXPECT_EQ((rows_t{rows.front(), rows.back()}), c.first_and_last);
                }
                for (const auto& row : rows)
                    for (const auto& field : row) EXPECT_EQ(field.find('\0'), std::string::npos) << field;
                EXPECT_EQ(reader->not_utf8_line(), 0);
                EXPECT_EQ(reader->wide_faults(), c.faults);
                EXPECT_EQ(reader->wide_fault_line(), c.fault_line);
            }
        }
    }
    // The whole middle row of the sheet, and the delimiter guessed.
    const std::string le = utf16(sheet, true);
    EXPECT_EQ(read_memory(le, csv_format_t().header_row(-1).delimiter('\t'))[1], sheet_rows[1]);
    auto guessing = csv_reader_t::from_memory(le, csv_format_t().delimiter(std::vector<char>{',', '\t', ';'}));
    EXPECT_EQ(read_all(guessing).size(), 2u);  // the first row taken as the header
    EXPECT_EQ(guessing.delimiter(), '\t');
    // Without the mark the same bytes are no UTF-16.
    auto plain = csv_reader_t::from_memory(le.substr(2), csv_format_t().header_row(-1));
    read_all(plain);
    EXPECT_FALSE(plain.is_wide());
}

// A zip archive or a compound file is a workbook, not text: refused at once,
// saying which.
TEST(CsvReader, RefusesPackages) {
    auto zip = [](std::string_view first_entry) {
        std::string bytes("PK\x03\x04", 4);
        bytes.append(22, '\0');
        bytes += static_cast<char>(first_entry.size());
        bytes += '\0';
        bytes.append(2, '\0');
        return bytes + std::string(first_entry) + "application/vnd.oasis.opendocument.spreadsheet";
    };
    const struct {
        std::string bytes;
        const char* what;
    } cases[] = {
        {zip("mimetype"), "a zip archive holding an OpenDocument file (such as an ods workbook)"},
        {zip("[Content_Types].xml"), "a zip archive holding an Office Open XML package (such as an xlsx workbook)"},
        {zip("data.bin"), "a zip archive (such as an xlsx or ods workbook)"},
        {std::string("PK\x05\x06", 4) + std::string(18, '\0'), "a zip archive (such as an xlsx or ods workbook)"},
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(100, '\0'),
         "an OLE compound file (such as an xls workbook)"},
    };
    for (const auto& c : cases) {
        for (const auto& format : {csv_format_t(), csv_format_t().header_row(-1)}) {
            try {
                csv_reader_t::from_memory(c.bytes, format);
                ADD_FAILURE() << "read " << c.what;
            } catch (const kiv::loading_error& e) {
                EXPECT_EQ(std::string(e.what()),
                          std::string("The input is ") + c.what + ", not comma-separated text: it is not loaded as CSV.");
            }
        }
    }
    // Text that merely begins with the letters is text.
    EXPECT_EQ(read_memory("PK,3\n"), (rows_t{{"PK", "3"}}));
}

// Random rows written with full quoting where needed, over several blocks:
// every field comes back as written, from a file and from memory.
TEST(CsvReader, RowsAcrossBlockBoundaries) {
    std::mt19937 rng(7);
    const std::string alphabet = "abc ,\"\r\n01234.-";
    rows_t rows;
    std::string bytes;
    while (bytes.size() < 3 * 1024 * 1024) {
        std::vector<std::string> row(1 + rng() % 6);
        for (auto& field : row) {
            const std::size_t len = rng() % 5 == 0 ? rng() % 4000 : rng() % 12;
            for (std::size_t i = 0; i < len; ++i) field.push_back(alphabet[rng() % alphabet.size()]);
            // A row of one empty unquoted field would be an empty line.
            const bool quote = field.find_first_of(",\"\r\n") != std::string::npos || rng() % 3 == 0 ||
                               (row.size() == 1 && field.empty());
            if (quote) {
                bytes += '"';
                for (char c : field) {
                    if (c == '"') bytes += '"';
                    bytes += c;
                }
                bytes += '"';
            } else {
                bytes += field;
            }
            bytes += ',';
        }
        bytes.back() = '\n';
        if (rng() % 2) bytes.insert(bytes.size() - 1, "\r");
        rows.push_back(std::move(row));
    }
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{64 * 1024}}) {
        SCOPED_TRACE(chunk);
        const auto format = csv_format_t().header_row(-1).chunk_size(chunk);
        EXPECT_EQ(read_memory(bytes, format), rows);
        temp_file file(bytes);
        csv_reader_t reader(file.path(), format);
        EXPECT_EQ(read_all(reader), rows);
    }
}

// The bytes up to the end of each row delivered, the byte-order mark and
// the rows before the header included, from a file and from memory, however
// the input is cut into blocks.
TEST(CsvReader, ReportsItsProgressThroughTheInput) {
    const std::string bytes = "\xEF\xBB\xBF" "head\na,b\n1,2\r\n\n3,4";
    const std::vector<std::uint64_t> ends = {12, 17, 18, 21};
    temp_file file(bytes);
    for (std::size_t chunk : {std::size_t{3}, std::size_t{5}, std::size_t{1} << 20}) {
        SCOPED_TRACE(chunk);
        const auto format = csv_format_t().header_row(0).chunk_size(chunk);
        auto memory = csv_reader_t::from_memory(bytes, format);
        csv_reader_t disk(file.path(), format);
        for (csv_reader_t* reader : {&memory, &disk}) {
            EXPECT_EQ(reader->input_bytes(), bytes.size());
            std::vector<std::uint64_t> seen;
            std::vector<std::string_view> row;
            while (reader->read_row(row)) seen.push_back(reader->bytes_consumed());
            EXPECT_EQ(seen, ends);
        }
    }
}

TEST(CsvReader, ClassifiesFields) {
    struct case_t {
        const char* text;
        field_kind_enum kind;
        long long integer;
        double real;
    };
    const case_t cases[] = {
        {"", field_kind_enum::empty, 0, 0},
        {" \t ", field_kind_enum::empty, 0, 0},
        {"42", field_kind_enum::int32, 42, 0},
        {" -7 ", field_kind_enum::int32, -7, 0},
        {"+5", field_kind_enum::int32, 5, 0},
        {"2147483648", field_kind_enum::int64, 2147483648LL, 0},
        {"-9223372036854775808", field_kind_enum::int64, INT64_MIN, 0},
        {"12345678901234567890", field_kind_enum::big_integer, 0, 0},
        {"2.5", field_kind_enum::floating, 0, 2.5},
        {"-.5", field_kind_enum::floating, 0, -0.5},
        {"1e3", field_kind_enum::floating, 0, 1000},
        {"0.3", field_kind_enum::floating, 0, 0.3},
        {"1e999", field_kind_enum::out_of_range, 0, 0},
        {"1e", field_kind_enum::text, 0, 0},
        {".", field_kind_enum::text, 0, 0},
        {"1.2.3", field_kind_enum::text, 0, 0},
        {"inf", field_kind_enum::text, 0, 0},
        {"0x10", field_kind_enum::text, 0, 0},
        {"TRUE", field_kind_enum::boolean, 0, 0},
        {"False", field_kind_enum::boolean, 0, 0},
        {"yes", field_kind_enum::text, 0, 0},
        {"1970-01-01", field_kind_enum::datetime, 0, 0},
        {"2024-03-01", field_kind_enum::datetime, 1709251200000LL, 0},
        {"2024-03-01T10:30", field_kind_enum::datetime, 1709289000000LL, 0},
        {"2024-03-01T10:30:15.25Z", field_kind_enum::datetime, 1709289015250LL, 0},
        {"2024-03-01T10:30:00+01:00", field_kind_enum::datetime, 1709285400000LL, 0},
        {"2024-03-01T10:30:00-0130", field_kind_enum::datetime, 1709294400000LL, 0},
        {"2024-02-30", field_kind_enum::text, 0, 0},
        {"2023-13-01", field_kind_enum::text, 0, 0},
        {"2024-03-01T24:00", field_kind_enum::text, 0, 0},
        {"2024-03-01 10:30", field_kind_enum::datetime, 1709289000000LL, 0},
        {"2024-03-01 10:30:15", field_kind_enum::datetime, 1709289015000LL, 0},
        {"2024-03-01  10:30", field_kind_enum::text, 0, 0},
        {"2024-03-01 later", field_kind_enum::text, 0, 0},
        {"1969-12-31", field_kind_enum::datetime, -86400000LL, 0},
        {"1970-01-01T00:30+01:00", field_kind_enum::datetime, -1800000LL, 0},
        {"1900-01-01", field_kind_enum::datetime, -25567LL * 86400000, 0},
        // Dates the 1900 system cannot hold are the loader's to keep as text.
        {"1900-01-01T00:30+01:00", field_kind_enum::datetime, -25567LL * 86400000 - 1800000, 0},
        {"1899-12-31", field_kind_enum::datetime, -25568LL * 86400000, 0},
        {"0000-01-01", field_kind_enum::datetime, -719528LL * 86400000, 0},
        {"hello", field_kind_enum::text, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = classify_field(c.text);
        EXPECT_EQ(v.kind, c.kind);
        if (c.kind == field_kind_enum::int32 || c.kind == field_kind_enum::int64 ||
            c.kind == field_kind_enum::datetime) {
            EXPECT_EQ(v.integer, c.integer);
        }
        if (c.kind == field_kind_enum::floating) {
            EXPECT_EQ(v.real, c.real);
        }
    }
    EXPECT_TRUE(classify_field(" true ").boolean);
    EXPECT_FALSE(classify_field("FALSE").boolean);
}

}  // namespace
