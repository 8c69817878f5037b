#include "common/include/datetime_parser.h"
#include "common/include/errors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using parser_t = kiv::detail::datetime::timestamp_parser_t<1900, true>;
using dt1900 = kiv::datetime_base_t<1900, true>;

const parser_t& parser() { return dt1900::m_parser; }

// The serial the text gives, or -1 when it gives no value.
double serial_of(std::string_view text, std::string_view format) {
    auto value = parser().parse(text, format);
    return value ? value->serial() : -1.0;
}

constexpr double hours(double h) { return h / 24.0; }

int utc_year_now() {
    using namespace std::chrono;
    return static_cast<int>(year_month_day{floor<days>(system_clock::now())}.year());
}

TEST(DatetimeParser, Dates) {
    struct Case { const char* text; const char* format; double serial; };
    const Case cases[] = {
        {"2024-03-05", "%Y-%m-%d", 45356},
        {"2024-3-5", "%Y-%m-%d", 45356},
        {"20240305", "%Y%m%d", 45356},
        {"march 5, 2024", "%B %d, %Y", 45356},
        {"5 MAR 2024", "%d %b %Y", 45356},
        {"5 Mar 2024", "%d %h %Y", 45356},
        {"Tue, 5 Mar 2024", "%a, %d %b %Y", 45356},
        {"Tuesday 2024-03-05", "%A %Y-%m-%d", 45356},  // the weekday is read, not checked
        {"5.3.2024", "%d%.%m%.%Y", 45356},
        {"100% 2024-03-05", "100%% %Y-%m-%d", 45356},
        {"2024-03-05", "%Y-%m-%d %n%t", 45356},          // white space in the format may match none
        {"2024 -  03-05", "%Y - %m-%d", 45356},
        {"1900-02-28", "%Y-%m-%d", 59},
        {"1900-02-29", "%Y-%m-%d", 60},
        {"1900-03-01", "%Y-%m-%d", 61},
        {"1900-01-01", "%Y-%m-%d", 1},
        {"2024-04-31", "%Y-%m-%d", 45413},  // the calendar carries: 1 May 2024
        {"2024-13-01", "%Y-%m-%d", 45658},  // month 13: January 2025
        {"2024-03", "%Y-%m", 45352},        // day 1 when missing
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(serial_of(c.text, c.format), c.serial) << c.text << " | " << c.format;
}

// parse_in_calendar gives the value parse gives, but only for fields in
// their ranges; parse itself still carries them on.
TEST(DatetimeParser, InCalendarRefusesFieldsOutOfRange) {
    struct Case { const char* text; const char* format; bool in_calendar; };
    const Case cases[] = {
        {"29.02.2024", "%d.%m.%Y", true},
        {"31.12.2023 23:59:59.5", "%d.%m.%Y %H:%M:%S", true},
        {"12/31/2023 12:00 AM", "%m/%d/%Y %I:%M %p", true},
        {"March 2024", "%B %Y", true},
        {"01.13.2024", "%d.%m.%Y", false},   // month 13
        {"01.00.2024", "%d.%m.%Y", false},   // month 0
        {"32.01.2024", "%d.%m.%Y", false},   // day 32
        {"00.01.2024", "%d.%m.%Y", false},   // day 0
        {"30.02.2024", "%d.%m.%Y", false},   // 30 February
        {"29.02.2023", "%d.%m.%Y", false},   // 29 February of a year that is not leap
        {"29.02.1900", "%d.%m.%Y", false},
        {"31.04.2024", "%d.%m.%Y", false},
        {"01.01.2024 12:00:60", "%d.%m.%Y %H:%M:%S", false},
        {"01.01.2024 12:00:75.5", "%d.%m.%Y %H:%M:%S", false},
    };
    for (const auto& c : cases) {
        const auto carried = parser().parse(c.text, c.format);
        const auto checked = parser().parse_in_calendar(c.text, c.format);
        ASSERT_TRUE(carried.has_value()) << c.text;
        EXPECT_EQ(checked.has_value(), c.in_calendar) << c.text;
        if (checked) {
            EXPECT_EQ(checked->serial(), carried->serial()) << c.text;
        }
    }
    // Hours past 23 and minutes past 59 were never read; a missing month
    // leaves its message in both.
    EXPECT_FALSE(parser().parse_in_calendar("01.01.2024 25:00", "%d.%m.%Y %H:%M"));
    kiv::add_msg("before");
    EXPECT_FALSE(parser().parse_in_calendar("2024", "%Y"));
    EXPECT_STREQ(kiv::runtime_message::get().c_str(), "unordered_map::at: key not found");
}

TEST(DatetimeParser, Times) {
    struct Case { const char* text; const char* format; double serial; };
    const Case cases[] = {
        {"2024-03-05 02:30 PM", "%Y-%m-%d %I:%M %p", 45356 + hours(14.5)},
        {"2024-03-05 12:00 AM", "%Y-%m-%d %I:%M %p", 45356},
        {"2024-03-05 12:00 PM", "%Y-%m-%d %I:%M %p", 45356 + hours(12)},
        {"2024-03-05 11:00 p.m.", "%Y-%m-%d %I:%M %p", -1},  // only the listed spellings
        {"2024-03-05 11:00 P.M.", "%Y-%m-%d %I:%M %p", 45356 + hours(23)},
        {"2024-03-05 02:30 Pm", "%Y-%m-%d %I:%M %p", -1},
        // Without %p the 12-hour clock is read as written.
        {"2024-03-05 02:30", "%Y-%m-%d %I:%M", 45356 + hours(2.5)},
        {"2024-03-05 12:30", "%Y-%m-%d %I:%M", 45356 + hours(12.5)},
        {"2024-03-05 13:30", "%Y-%m-%d %I:%M", -1},
        {"2024-03-05 00:30", "%Y-%m-%d %I:%M", -1},
        {"2024-03-05T14:30:15.5+0100", "%Y-%m-%dT%H:%M:%S%z", 45356 + (13.5 * 3600 + 15.5) / 86400},
        {"2024-03-05T14:30:15.5+01:00", "%Y-%m-%dT%H:%M:%S%z", -1},
        {"2024-03-05 01:00-2", "%Y-%m-%d %H:%M%z", 45356 + hours(3)},
        {"2024-03-05 01:00 utc", "%Y-%m-%d %H:%M %Z", 45356 + hours(1)},
        {"2024-03-05 01:00 GMT", "%Y-%m-%d %H:%M %Z", -1},
        {"2024-03-05 10:20:12.", "%Y-%m-%d %H:%M:%S", 45356 + (10 * 3600 + 20 * 60 + 12) / 86400.0},
        {"2024-03-05 24:00", "%Y-%m-%d %H:%M", -1},
        {"2024-03-05 23:60", "%Y-%m-%d %H:%M", -1},
        {"1900-02-29 06:00", "%Y-%m-%d %H:%M", 60.25},
    };
    for (const auto& c : cases) EXPECT_NEAR(serial_of(c.text, c.format), c.serial, 1e-9) << c.text << " | " << c.format;
}

TEST(DatetimeParser, FractionalSecondsKeepTheirMicroseconds) {
    auto value = parser().parse("2024-03-05 00:00:04.35", "%Y-%m-%d %H:%M:%S");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->to_utc_string(), "2024-03-05 00:00:04.35");
    value = parser().parse("2024-03-05 00:00:00.000005", "%Y-%m-%d %H:%M:%S");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->to_utc_string(), "2024-03-05 00:00:00.000005");
}

TEST(DatetimeParser, TwoDigitYearsPivotOnTheCurrentCentury) {
    EXPECT_EQ(parser_t::m_this_year, utc_year_now());
    const int century = parser_t::m_century_year;
    EXPECT_EQ(century, utc_year_now() / 100 * 100);
    struct Case { const char* text; int year; };
    const Case cases[] = {{"05/03/24", century + 24}, {"05/03/00", century}, {"05/03/68", century + 68},
                          {"05/03/69", century - 100 + 69}, {"05/03/99", century - 100 + 99}};
    for (const auto& c : cases) {
        auto value = parser().parse(c.text, "%d/%m/%y");
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(value->year(), c.year) << c.text;
        EXPECT_EQ(value->month(), 3u);
        EXPECT_EQ(value->day(), 5u);
    }
    // A suppressed or missing year is the current year.
    auto value = parser().parse("2024-03-05", "%*Y-%m-%d");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->year(), parser_t::m_this_year);
    value = parser().parse("03-05", "%m-%d");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->year(), parser_t::m_this_year);
}

TEST(DatetimeParser, WidthsAndSuppression) {
    struct Case { const char* text; const char* format; double serial; };
    const Case cases[] = {
        {"2024035", "%4Y%2m%1d", 45356},
        {"2024-3-5", "%Y-%0m-%d", -1},           // width 0 fails the digit specifiers
        {"Mar 5 2024", "%0b %d %Y", 45356},       // ... but b still reads three letters
        {"March 5 2024", "%0B %d %Y", -1},
        {"March 5 2024", "%3B %d %Y", -1},        // "Mar" then "ch" is left over
        {"Mar 5 2024", "%3B %d %Y", 45356},
        {"Tuesday 2024-03-05", "%a %Y-%m-%d", -1},  // %a reads three letters only
        {"Tue 2024-03-05", "%0a %Y-%m-%d", -1},
        {"Xyz 2024-03-05", "%*a %Y-%m-%d", 45356},  // suppressed names are not looked up
        {"2024-03-05 07:00 XM", "%Y-%m-%d %I:%M %*p", 45356 + hours(7)},
        {"2024-03-05 99", "%Y-%m-%d %*H", 45356},    // suppressed digits have no range test
        {"2024-03-05 UTC", "%Y-%m-%d %*Z", 45356},
        {"2024-03-05 ABC", "%Y-%m-%d %*Z", -1},
        {"2024-03-05+0500", "%Y-%m-%d%*z", 45356},
    };
    for (const auto& c : cases) EXPECT_NEAR(serial_of(c.text, c.format), c.serial, 1e-9) << c.text << " | " << c.format;
}

TEST(DatetimeParser, MismatchesGiveNoValueAndLeaveTheMessage) {
    kiv::add_msg("untouched");
    struct Case { const char* text; const char* format; };
    const Case cases[] = {
        {"2024-03-05x", "%Y-%m-%d"},  // characters left over
        {"2024-03", "%Y-%m-%d"},      // text shorter than the format
        {"2024-03-05", "%Q-%m-%d"},   // unknown specifier
        {"2024-03-05", "%Y-%m-%d%"},
        {"2024-03-05", "%Y-%m-%d%*"},
        {"2024-03-05", "%Y-%m-%d%5"},
        {"Foo 5 2024", "%B %d %Y"},
        {"2024/03/05", "%Y-%m-%d"},   // literals are exact
        {"", "%Y"},
        {"2024", ""},
        {"x", "%."},
        {"2024-03-05", "%Y-%m-%d%."},  // the end of the text matches nothing
    };
    for (const auto& c : cases) EXPECT_FALSE(parser().parse(c.text, c.format)) << c.text << " | " << c.format;
    EXPECT_STREQ(kiv::runtime_message::get().c_str(), "untouched");
}

TEST(DatetimeParser, MissingMonthLeavesTheMessage) {
    kiv::add_msg("before");
    EXPECT_FALSE(parser().parse("2024", "%Y"));
    EXPECT_STREQ(kiv::runtime_message::get().c_str(), "unordered_map::at: key not found");
}

TEST(DatetimeParser, HugeFieldsGiveNoValueRatherThanOverflow) {
    EXPECT_FALSE(parser().parse("2024-03-999999999", "%Y-%m-%9d"));
    EXPECT_FALSE(parser().parse("2024-03-05 00:00:99999999999999999999", "%Y-%m-%d %H:%M:%20S"));
    // A month beyond int is 0: December of the year before.
    EXPECT_DOUBLE_EQ(serial_of("2024-99999999999-01", "%Y-%11m-%d"), 45261);
}

TEST(DatetimeParser, ParsesOnManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &good] {
            for (int i = 0; i < 500; ++i) {
                if (serial_of("2024-03-05 02:30 PM", "%Y-%m-%d %I:%M %p") == 45356 + hours(14.5)) ++good[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int n : good) EXPECT_EQ(n, 500);
}

}  // namespace
