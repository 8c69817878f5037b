// Date-time values of the spreadsheet date systems. A serial counts days
// from the system's epoch; its fraction is the time of day.
//   1900 system: 0 is 1900-01-00, 1 is 1900-01-01, 60 the fictitious
//   1900-02-29, 61 is 1900-03-01, 25569 is 1970-01-01.
//   1904 system: 0 is 1904-01-01.
// Calendar arithmetic is proleptic Gregorian with a signed 16-bit year.
// Nothing here throws or locks.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace kiv {

namespace detail::datetime {

template <int EpochYear, bool Leap1900>
class timestamp_parser_t;

inline constexpr std::int64_t micros_per_day = 86400000000;

// Days from 1970-01-01 to year-month-day; months outside 1..12 carry into
// the year and days outside the month carry into the next or previous one.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);

struct civil_t {
    int year;   // signed 16-bit range
    int month;  // 1..12
    int day;    // 1..31
};

// The calendar date `days` days after 1970-01-01 (year narrowed to 16 bits).
civil_t civil_from_days(std::int64_t days);

}  // namespace detail::datetime

// The date systems; only the two specialisations below exist.
template <int EpochYear, bool Leap1900>
struct datetime_base_t;

// A date-time of the 1900 date system, held in microseconds:
// serial = (micros + 2208988800000000) / 86400000000.
template <>
struct datetime_base_t<1900, true> {
    // micros of serial 0.
    static constexpr std::int64_t serial_zero_micros = -2208988800000000;

    std::int64_t micros = 0;

    datetime_base_t() = default;
    // From a serial: micros = serial x 86400000000 rounded to nearest (ties
    // to even) minus 2208988800000000; saturates beyond the 64-bit range,
    // NaN gives serial 0.
    explicit datetime_base_t(double serial);
    // From a raw microsecond count.
    static datetime_base_t from_micros(std::int64_t count);

    // The serial of the value.
    double serial() const;

    // Calendar date of the value's day in the 1900 system (serial 60 reads
    // 1900-02-29, serial 0 reads 1899-12-31).
    int year() const;
    unsigned month() const;
    unsigned day() const;

    // "2024-01-01", with " hh:mm:ss" when there is a time of day and
    // ".ffffff" (trailing zeros dropped) when there are microseconds.
    std::string to_utc_string() const;

    // Writes the calendar date of the serial's day through each non-null
    // pointer; serials from 0 (inclusive) to 1 (exclusive) and above -1 give
    // 1900-01-00 (day 0).
    static void decode_date(double serial, int* year, int* month, int* day);
    // Serial of the date; 0.0 for an invalid date (also the value of
    // 1900-01-00, which it accepts). 1900-02-29 gives 60.
    static double encode_date(int year, int month, int day);
    // Serial with the time of day as fraction; hour 0..23, minute and second
    // 0..59, the millisecond carries freely. Returns
    // 2.2250738585072014e-308 for invalid arguments.
    static double encode_datetime(int year, int month, int day, int hour, int minute, int second,
                                  int millisecond);

    friend bool operator==(const datetime_base_t&, const datetime_base_t&) = default;
    friend auto operator<=>(const datetime_base_t&, const datetime_base_t&) = default;

    // The process-wide date-time text parser (datetime_parser.h).
    static const detail::datetime::timestamp_parser_t<1900, true> m_parser;
};

// The 1904 date system: serial conversions only.
template <>
struct datetime_base_t<1904, false> {
    // Calendar date of the serial's day (0 is 1904-01-01, -1 1903-12-31).
    static void decode_date(double serial, int* year, int* month, int* day);
    // Days from 1904-01-01; 0.0 for an invalid date (and for 1904-01-01).
    static double encode_date(int year, int month, int day);
    // As the 1900 system's encode_datetime, counted from 1904-01-01.
    static double encode_datetime(int year, int month, int day, int hour, int minute, int second,
                                  int millisecond);
};

// The failure value of encode_datetime: the smallest positive normal double.
inline constexpr double datetime_failure = 2.2250738585072014e-308;

// The time of day of a serial of either date system: its microseconds
// (rounded to nearest, ties to even; saturated beyond the 64-bit range, NaN
// counting as 0) rounded to the nearest millisecond (halves up), modulo a
// day, never negative, so -0.25 gives 18:00. Each non-null pointer is
// written.
void decode_time_of_day(double serial, int* hour, int* minute, int* second, int* millisecond);
// The serial at the nearest millisecond, as decode_time_of_day rounds it: a
// date and time read from it agree (23:59:59.9996 becomes midnight of the
// next day). Serials of 1e8 days and more, NaN and the infinities stay as
// they are.
double round_to_millisecond(double serial);
// The fraction of a day; hour 0..23, minute and second 0..59, else
// datetime_failure. The millisecond is added as it is (any int: the sum is
// taken in 64 bits).
double encode_time_of_day(int hour, int minute, int second, int millisecond);

}  // namespace kiv
