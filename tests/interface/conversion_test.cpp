// The conversion utilities of the C layer: texts into caller buffers, A1
// references, colours, and dates and times of both date systems.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "interface/kiv.h"

namespace conversion {

void mark() { kiv::add_msg("untouched"); }
std::string message() { return run_msg(); }

TEST(Conversion, TextsAreMeasuredWithoutABufferThenCopied) {
    EXPECT_EQ(to_ansi_string("abc", nullptr), 3);
    char bytes[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(to_ansi_string("abc", bytes), 3);
    EXPECT_STREQ(bytes, "abc");
    EXPECT_EQ(to_ansi_string(nullptr, bytes), -1);
    EXPECT_EQ(to_ansi_string("", bytes), 0);
    EXPECT_EQ(bytes[0], '\0');

    // "é" and "€" and one character past the 16-bit plane.
    const char* text = "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    ASSERT_EQ(to_wide_string(text, nullptr), 3);
    wchar_t wide[4] = {};
    EXPECT_EQ(to_wide_string(text, wide), 3);
    EXPECT_EQ((std::vector<long>{wide[0], wide[1], wide[2], wide[3]}), (std::vector<long>{0xe9, 0x20ac, 0x1f600, 0}));
    EXPECT_EQ(to_wide_string(nullptr, wide), -1);
    mark();
    EXPECT_EQ(to_wide_string("\x80", wide), -1);
    EXPECT_EQ(message(), "Invalid UTF-8 sequence in internal string");
}

TEST(Conversion, A1ReferencesParseAndPrint) {
    struct parse_case {
        const char* text;
        int result;
        int row, col;  // -1: untouched
        const char* message;
    };
    const std::vector<parse_case> cases{
        {"b7", 1, 7, 2, "untouched"},
        {"AB3", 1, 3, 28, "untouched"},
        {"XFE1", 1, 1, 16385, "untouched"},  // the sheet limits are not applied
        {"A0", 0, -1, -1, "untouched"},
        {"7", 0, -1, -1, "Wrong cell reference: 7"},
        {"$A$1", 0, -1, -1, "Wrong cell reference: $A$1"},
        {"AB", 0, -1, -1, "Wrong row identifier: AB"},
        {"CRXQ1", 0, -1, -1, "Wrong cell reference: CRXQ1"},  // a column past 65535 does not wrap
    };
    for (const parse_case& c : cases) {
        mark();
        int row = -1, col = -1;
        EXPECT_EQ(a1_to_row_col(c.text, &row, &col), c.result) << c.text;
        EXPECT_EQ(row, c.row) << c.text;
        EXPECT_EQ(col, c.col) << c.text;
        EXPECT_EQ(message(), c.message) << c.text;
    }
    int row = -1, col = -1;
    EXPECT_EQ(a1_to_row_col(nullptr, &row, &col), 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(a1_to_row_col("C5", nullptr, nullptr), 1);

    EXPECT_EQ(wide_a1_to_row_col(L"c12", &row, &col), 1);
    EXPECT_EQ((std::vector<int>{row, col}), (std::vector<int>{12, 3}));
    // wchar_t is signed: negative values, surrogates and values past the
    // last code point are no text.
    for (const wchar_t bad : {static_cast<wchar_t>(-65), static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)}) {
        const wchar_t text[] = {L'A', bad, L'1', 0};
        mark();
        EXPECT_EQ(wide_a1_to_row_col(text, &row, &col), 0) << static_cast<long>(bad);
        EXPECT_EQ(message(), "Failed to convert from wide string");
    }

    char a1[16] = "junk";
    EXPECT_EQ(row_col_to_a1(3, 28, nullptr), 3);
    EXPECT_EQ(row_col_to_a1(3, 28, a1), 3);
    EXPECT_STREQ(a1, "AB3");
    EXPECT_EQ(row_col_to_a1(1048576, 16384, a1), 10);
    EXPECT_STREQ(a1, "XFD1048576");
    mark();
    EXPECT_EQ(row_col_to_a1(1048577, 1, a1), 0);
    EXPECT_STREQ(a1, "");
    EXPECT_EQ(row_col_to_a1(1, 0, nullptr), 0);
    EXPECT_EQ(message(), "untouched");
}

TEST(Conversion, ColoursPackWithoutMasking) {
    EXPECT_EQ(encode_rgb(255, 128, 0), 0xFF8000ul);
    const unsigned long argb = encode_argb(255, 128, 0, 128);
    EXPECT_EQ(argb, 0x80FF8000ul);
    int r = -1, g = -1, b = -1, a = -1;
    decode_argb(argb, &r, &g, &b, &a);
    EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{255, 128, 0, 128}));
    decode_rgb(0x123456, &r, nullptr, &b);
    EXPECT_EQ((std::vector<int>{r, b}), (std::vector<int>{0x12, 0x56}));
    // Components are neither masked nor checked.
    EXPECT_EQ(encode_rgb(0, 256, 0), 0x10000ul);
    EXPECT_EQ(encode_rgb(0, 0, -1), ULONG_MAX);
}

TEST(Conversion, DatesOfBothSystems) {
    struct date_case {
        int y, m, d;
        double serial1900, serial1904;
    };
    const std::vector<date_case> cases{
        {1900, 2, 29, 60, 0}, {1900, 3, 1, 61, -1401},   {1900, 1, 0, 0, 0},         {2023, 2, 29, 0, 0},
        {1900, 1, 1, 1, -1460}, {1904, 1, 1, 1462, 0}, {2024, 2, 29, 45351, 43889}, {2023, 13, 1, 0, 0},
    };
    for (const date_case& c : cases) {
        EXPECT_EQ(encode_date(c.y, c.m, c.d), c.serial1900) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(encode_date1904(c.y, c.m, c.d), c.serial1904) << c.y << "-" << c.m << "-" << c.d;
    }
    int y = 0, mo = 0, d = 0, h = -1, mi = -1, s = -1, ms = -1;
    decode_date(60.5, &y, &mo, &d);
    EXPECT_EQ((std::vector<int>{y, mo, d}), (std::vector<int>{1900, 2, 29}));
    decode_date1904(43889.75, &y, &mo, &d);
    EXPECT_EQ((std::vector<int>{y, mo, d}), (std::vector<int>{2024, 2, 29}));
    decode_datetime(45351.5 + 1.0 / 86400000, &y, &mo, &d, &h, &mi, &s, &ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2024, 2, 29, 12, 0, 0, 1}));
    decode_datetime1904(0.25, &y, &mo, &d, &h, &mi, &s, &ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h}), (std::vector<int>{1904, 1, 1, 6}));
    // The date follows a time rounded up to midnight: 2023-12-31 23:59:59.9996
    // reads as the next day, in both systems; 07:08 as another program
    // stores it is not a minute early.
    const double almost_midnight = 0.0004 / 86400;
    decode_datetime(45292 - almost_midnight, &y, &mo, &d, &h, &mi, &s, &ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2024, 1, 1, 0, 0, 0, 0}));
    decode_datetime1904(43830 - almost_midnight, &y, &mo, &d, &h, &mi, &s, &ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2024, 1, 1, 0, 0, 0, 0}));
    decode_datetime(60 - almost_midnight, &y, &mo, &d, &h, &mi, &s, &ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h}), (std::vector<int>{1900, 2, 29, 0}));
    decode_datetime(43591.2972222222, &y, &mo, &d, &h, &mi, &s, &ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2019, 5, 6, 7, 8, 0, 0}));
    // A date alone is not rounded: the day's last moment is still that day.
    decode_date(45292 - almost_midnight, &y, &mo, &d);
    EXPECT_EQ((std::vector<int>{y, mo, d}), (std::vector<int>{2023, 12, 31}));
    EXPECT_EQ(encode_datetime(1900, 2, 29, 12, 0, 0, 0), 60.5);
    EXPECT_EQ(encode_datetime1904(1904, 1, 2, 6, 0, 0, 0), 1.25);
    EXPECT_EQ(encode_datetime(1900, 1, 0, 0, 0, 0, 0), 2.2250738585072014e-308);
    EXPECT_EQ(encode_datetime(2024, 1, 1, 24, 0, 0, 0), 2.2250738585072014e-308);
}

// A workbook of the 1904 date system stores its dates 1462 days less; its
// date cells are still set and read as serials of the 1900 system.
TEST(Conversion, DatesOfA1904WorkbookCrossAs1900Serials) {
    kiv_document* doc = doc_create();
    kiv_workbook* wb = doc_get_workbook(doc);
    kiv_worksheet* ws = wb_add_worksheet(wb, "Dates");
    ASSERT_NE(ws, nullptr);
    wb_set_date1904(wb, 1);
    ASSERT_EQ(ws_set_datetime(ws, 1, 1, 45292.25), 1);  // 2024-01-01 06:00
    EXPECT_EQ(ws_get_datetime(ws, 1, 1), 45292.25);
    EXPECT_EQ(ws_get_num(ws, 1, 1), 45292.25 - 1462);
    int y = 0, mo = 0, d = 0;
    decode_date1904(ws_get_num(ws, 1, 1), &y, &mo, &d);
    EXPECT_EQ((std::vector<int>{y, mo, d}), (std::vector<int>{2024, 1, 1}));
    doc_release(doc);
}

TEST(Conversion, TimesOfDay) {
    struct time_case {
        double serial;
        std::vector<int> hmsm;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<time_case> cases{
        {60.5, {12, 0, 0, 0}},
        {-0.25, {18, 0, 0, 0}},
        {0.999999, {23, 59, 59, 914}},  // to the nearest millisecond
        {43591.2972222222, {7, 8, 0, 0}},  // 07:08 as another program stores it
        {0.9999999954, {0, 0, 0, 0}},     // 23:59:59.9996 rounds to midnight
        // Values past the microsecond count's range are held at its ends;
        // NaN counts as 0.
        {std::nan(""), {0, 0, 0, 0}},
        {inf, {4, 0, 54, 775}},
        {-inf, {19, 59, 5, 224}},
        {1e300, {4, 0, 54, 775}},
    };
    for (const time_case& c : cases) {
        int h = -1, m = -1, s = -1, ms = -1;
        decode_time(c.serial, &h, &m, &s, &ms);
        EXPECT_EQ((std::vector<int>{h, m, s, ms}), c.hmsm) << c.serial;
    }
    decode_time(0.5, nullptr, nullptr, nullptr, nullptr);

    const double invalid = 2.2250738585072014e-308;
    EXPECT_EQ(encode_time(24, 0, 0, 0), invalid);
    EXPECT_EQ(encode_time(-1, 0, 0, 0), invalid);
    EXPECT_EQ(encode_time(0, 60, 0, 0), invalid);
    EXPECT_EQ(encode_time(0, 0, 0, 1500), 1500.0 / 86400000);
    EXPECT_EQ(encode_time(12, 0, 0, 0), 0.5);
    // The sum is taken in 64 bits: a millisecond near INT_MAX does not wrap.
    EXPECT_EQ(encode_time(23, 59, 59, INT_MAX), (86399000.0 + INT_MAX) / 86400000);
    EXPECT_GT(encode_time(23, 59, 59, INT_MAX), 0);
}

}  // namespace conversion
