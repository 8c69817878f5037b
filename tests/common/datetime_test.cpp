#include "common/include/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using dt1900 = kiv::datetime_base_t<1900, true>;
using dt1904 = kiv::datetime_base_t<1904, false>;

struct ymd { int y, m, d; };

std::string ymd_text(int y, int m, int d) {
    return std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d);
}

TEST(Datetime1900, SerialToText) {
    struct Case { double serial; const char* text; };
    const Case cases[] = {
        {25569.0, "1970-01-01"}, {61.0, "1900-03-01"}, {60.0, "1900-02-29"}, {59.0, "1900-02-28"},
        {1.0, "1900-01-01"}, {0.0, "1899-12-31"}, {45292.0, "2024-01-01"}, {2958465.0, "9999-12-31"},
        {45292.5, "2024-01-01 12:00:00"},
        {45292.0 + 0.5 / 86400, "2024-01-01 00:00:00.5"},
        {45292.0 + 5e-6 / 86400, "2024-01-01 00:00:00.000005"},
        {45292.0 + (86399.0 + 0.25) / 86400, "2024-01-01 23:59:59.25"},
        {-0.25, "1899-12-30 18:00:00"},  // the time of day is never negative
    };
    for (const auto& c : cases) EXPECT_EQ(dt1900(c.serial).to_utc_string(), c.text) << c.serial;
}

TEST(Datetime1900, MicrosAndGetters) {
    EXPECT_EQ(dt1900(25567.0).micros, 0);
    EXPECT_EQ(dt1900(25569.0).micros, 2 * 86400000000LL);
    EXPECT_DOUBLE_EQ(dt1900(45292.75).serial(), 45292.75);
    // Five microseconds are exact after the rounding to the nearest microsecond.
    EXPECT_EQ(dt1900(45292.0 + 5e-6 / 86400).micros % 1000000, 5);

    struct Case { double serial; ymd date; };
    const Case cases[] = {{59.0, {1900, 2, 28}}, {60.0, {1900, 2, 29}}, {60.9, {1900, 2, 29}},
                          {61.0, {1900, 3, 1}}, {0.0, {1899, 12, 31}}, {45356.0, {2024, 3, 5}}};
    for (const auto& c : cases) {
        const dt1900 v(c.serial);
        EXPECT_EQ(ymd_text(v.year(), static_cast<int>(v.month()), static_cast<int>(v.day())),
                  ymd_text(c.date.y, c.date.m, c.date.d))
            << c.serial;
    }
}

TEST(Datetime1900, ConstructorSaturatesInsteadOfOverflowing) {
    EXPECT_EQ(dt1900(std::numeric_limits<double>::quiet_NaN()), dt1900(0.0));
    EXPECT_EQ(dt1900(1e300).micros, std::numeric_limits<std::int64_t>::max() + dt1900::serial_zero_micros);
    EXPECT_EQ(dt1900(-1e300).micros, std::numeric_limits<std::int64_t>::min());
}

TEST(Datetime1900, EncodeDate) {
    struct Case { int y, m, d; double serial; };
    const Case cases[] = {
        {1900, 3, 1, 61}, {1900, 2, 28, 59}, {1900, 2, 29, 60}, {1900, 1, 1, 1}, {1900, 1, 0, 0},
        {1899, 12, 31, 0}, {1899, 12, 30, -1}, {1970, 1, 1, 25569}, {2024, 2, 29, 45351},
        {9999, 12, 31, 2958465},
        // Invalid dates give 0.0.
        {2024, 2, 30, 0}, {2023, 2, 29, 0}, {2023, 13, 1, 0}, {2023, 257, 1, 0}, {2023, 0, 1, 0},
        {2023, 4, 31, 0}, {32768, 1, 1, 0}, {2024, 1, 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(dt1900::encode_date(c.y, c.m, c.d), c.serial) << ymd_text(c.y, c.m, c.d);
}

TEST(Datetime1900, DecodeDate) {
    struct Case { double serial; ymd date; };
    const Case cases[] = {{60.7, {1900, 2, 29}}, {0.3, {1900, 1, 0}}, {-0.5, {1900, 1, 0}},
                          {61.999, {1900, 3, 1}}, {59.5, {1900, 2, 28}}, {1.0, {1900, 1, 1}},
                          {-1.0, {1899, 12, 30}}, {45292.99, {2024, 1, 1}}, {2958465.0, {9999, 12, 31}}};
    for (const auto& c : cases) {
        int y = -1, m = -1, d = -1;
        dt1900::decode_date(c.serial, &y, &m, &d);
        EXPECT_EQ(ymd_text(y, m, d), ymd_text(c.date.y, c.date.m, c.date.d)) << c.serial;
    }
    int year = 0;
    dt1900::decode_date(45292.0, &year, nullptr, nullptr);  // null pointers are skipped
    EXPECT_EQ(year, 2024);
}

TEST(Datetime1900, EncodeDatetime) {
    constexpr double failed = 2.2250738585072014e-308;
    EXPECT_EQ(kiv::datetime_failure, failed);
    EXPECT_EQ(failed, std::numeric_limits<double>::min());
    struct Case { int y, m, d, h, mi, s, ms; double serial; };
    const Case cases[] = {
        {2024, 1, 1, 12, 0, 0, 0, 45292.5},
        {2024, 1, 1, 23, 59, 59, 1000, 45293.0},
        {2024, 1, 1, 0, 0, 0, -86400000, 45291.0},  // milliseconds carry backwards too
        {1900, 2, 29, 6, 0, 0, 0, 60.25},
        {1900, 2, 28, 12, 0, 0, 0, 59.5},
        {1900, 3, 1, 0, 0, 0, 0, 61.0},
        {1900, 2, 29, 23, 59, 59, 1000, 61.0},   // carried out of the fictitious day
        {2024, 1, 1, 24, 0, 0, 0, failed},
        {2024, 1, 1, 0, 60, 0, 0, failed},
        {2024, 1, 1, 0, 0, -1, 0, failed},
        {1900, 1, 0, 0, 0, 0, 0, failed},
        {2023, 2, 29, 0, 0, 0, 0, failed},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(dt1900::encode_datetime(c.y, c.m, c.d, c.h, c.mi, c.s, c.ms), c.serial)
            << ymd_text(c.y, c.m, c.d) << " " << c.h << ":" << c.mi << ":" << c.s << "." << c.ms;
    }
}

TEST(Datetime1904, SerialConversions) {
    EXPECT_EQ(dt1904::encode_date(1904, 1, 2), 1.0);
    EXPECT_EQ(dt1904::encode_date(1904, 1, 1), 0.0);
    EXPECT_EQ(dt1904::encode_date(2024, 1, 1), 43830.0);
    EXPECT_EQ(dt1904::encode_date(2023, 2, 29), 0.0);
    EXPECT_EQ(dt1904::encode_date(1904, 2, 29), 59.0);  // 1904 is a leap year
    EXPECT_DOUBLE_EQ(dt1904::encode_datetime(2024, 1, 1, 18, 0, 0, 0), 43830.75);
    EXPECT_EQ(dt1904::encode_datetime(2024, 1, 1, 24, 0, 0, 0), kiv::datetime_failure);

    struct Case { double serial; ymd date; };
    const Case cases[] = {{0.0, {1904, 1, 1}}, {-1.0, {1903, 12, 31}}, {43830.6, {2024, 1, 1}}, {-0.5, {1903, 12, 31}}};
    for (const auto& c : cases) {
        int y = -1, m = -1, d = -1;
        dt1904::decode_date(c.serial, &y, &m, &d);
        EXPECT_EQ(ymd_text(y, m, d), ymd_text(c.date.y, c.date.m, c.date.d)) << c.serial;
    }
}

TEST(CivilDays, CarriesMonthsAndDays) {
    using kiv::detail::datetime::days_from_civil;
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    EXPECT_EQ(days_from_civil(2024, 4, 31), days_from_civil(2024, 5, 1));
    EXPECT_EQ(days_from_civil(2024, 2, 30), days_from_civil(2024, 3, 1));
    EXPECT_EQ(days_from_civil(2023, 13, 1), days_from_civil(2024, 1, 1));
    EXPECT_EQ(days_from_civil(2024, 0, 1), days_from_civil(2023, 12, 1));
    EXPECT_EQ(days_from_civil(2024, 1, 0), days_from_civil(2023, 12, 31));
    const auto c = kiv::detail::datetime::civil_from_days(days_from_civil(-400, 2, 29));
    EXPECT_EQ(ymd_text(c.year, c.month, c.day), "-400-2-29");
}

}  // namespace
