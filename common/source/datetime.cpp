/*
 * Converts between calendar dates, times of day and serial day numbers in the 1900 and 1904 date
 * systems. Dates pass through a day count from 1970-01-01, and serials through 64-bit microseconds
 * or milliseconds, so that rounding happens on integers. The 1900 system holds a 29 February 1900
 * that the calendar lacks, at serial 60; its conversions shift dates before and after that day
 * differently. The encode_date functions return 0 for an invalid date, while the functions that
 * encode a time return datetime_failure.
 */
#include "common/include/datetime.h"

#include <cmath>
#include <limits>

namespace kiv {

namespace detail::datetime {

namespace {

// Division rounding down, where "/" rounds toward zero: floor_div(-1, 400) is -1, not 0. Days
// before an epoch need this to land in the right period.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Carry months outside 1..12 into the year.
    year += floor_div(month - 1, 12);
    // Month 14 becomes 2 of the next year, and month 0 becomes 12 of the year before.
    month = (month - 1) - floor_div(month - 1, 12) * 12 + 1;
    // Years are counted from March, so the leap day comes last and does not move the other months.
    // January and February belong to the year before.
    year -= month <= 2;
    const std::int64_t era = floor_div(year, 400);
    const std::int64_t yoe = year - era * 400;
    // Days from 1 March to the start of the month: 0 for March, 31 for April, 61 for May.
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. The
    // day is added last and unchecked, so day 0 gives the last day of the month before. For
    // 1970-01-01 the era is 4 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468 + (day - 1);
}

civil_t civil_from_days(std::int64_t days) {
    days += 719468;
    const std::int64_t era = floor_div(days, 146097);
    const std::int64_t doe = days - era * 146097;
    // Takes out the leap days met so far in the era, so that dividing by 365 gives the year even
    // on the last day of a leap year.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March: 0 to 9 are March to December, 10 and 11 are January and February,
    // which belong to the next calendar year.
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t year = yoe + era * 400 + (month <= 2);
    return {static_cast<std::int16_t>(year), month, day};
}

}  // namespace detail::datetime

namespace {

using detail::datetime::civil_from_days;
using detail::datetime::civil_t;
using detail::datetime::days_from_civil;
using detail::datetime::micros_per_day;

constexpr std::int64_t millis_per_day = 86400000;
constexpr std::int64_t epoch_1904_micros = 2082844800000000;  // 24107 days before 1970-01-01

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// serial x 86400000000 rounded ties-to-even, kept inside [lowest, int64 max].
std::int64_t serial_to_micros(double serial, std::int64_t lowest) {
    const double product = std::nearbyint(serial * static_cast<double>(micros_per_day));
    if (std::isnan(product)) return 0;
    // The literal rounds to 2^63 as a double, so ">=" catches the first value that does not fit;
    // casting it would be undefined.
    if (product >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (product <= static_cast<double>(lowest)) return lowest;
    return static_cast<std::int64_t>(product);
}

// Microseconds of the serial in the 1900 system's raw count.
std::int64_t micros_of_1900_serial(double serial) {
    constexpr std::int64_t offset = datetime_base_t<1900, true>::serial_zero_micros;
    // The lower bound is moved by the offset, so adding the offset afterwards gives the 64-bit
    // minimum at worst and does not overflow.
    return serial_to_micros(serial, std::numeric_limits<std::int64_t>::min() - offset) + offset;
}

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool valid_date(int year, int month, int day) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The year bounds stay within the 16-bit year of civil_t. 29 February 1900 is refused here, as
    // 1900 is no leap year, so the 1900 encoders must handle it before calling this.
    if (year < -32767 || year > 32767 || month < 1 || month > 12 || day < 1) return false;
    const int length = lengths[month - 1] + (month == 2 && is_leap(year) ? 1 : 0);
    return day <= length;
}

bool valid_time(int hour, int minute, int second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Milliseconds from 1970-01-01 00:00 of the date and time.
std::int64_t total_millis(std::int64_t days, int hour, int minute, int second, int millisecond) {
    // Milliseconds are not limited to 0..999: 1000 at 23:59:59 carries into the next day.
    // valid_time does not look at them either.
    return (((days * 24 + hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
}

constexpr std::int64_t days_1900_03_01 = -25508;  // 1900-03-01 from 1970-01-01
constexpr std::int64_t days_1904_01_01 = -24107;  // 1904-01-01 from 1970-01-01

// Maps the raw day count, which includes the extra day, to a date. Serials 59, 60 and 61 have raw
// days -25508, -25507 and -25506 and give 28 February, 29 February and, after subtracting 2, 1
// March.
civil_t civil_1900(std::int64_t micros) {
    const std::int64_t raw = floor_div(micros, micros_per_day);
    if (raw == days_1900_03_01) return {1900, 2, 28};
    if (raw == days_1900_03_01 + 1) return {1900, 2, 29};
    return civil_from_days(raw >= days_1900_03_01 + 2 ? raw - 2 : raw - 1);
}

void write_date(const civil_t& date, int* year, int* month, int* day) {
    if (year) *year = date.year;
    if (month) *month = date.month;
    if (day) *day = date.day;
}

void append_two_digits(std::string& out, std::int64_t value) {
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

}  // namespace

using datetime_1900 = datetime_base_t<1900, true>;
using datetime_1904 = datetime_base_t<1904, false>;

datetime_1900::datetime_base_t(double serial) : micros(micros_of_1900_serial(serial)) {}

datetime_1900 datetime_1900::from_micros(std::int64_t count) {
    datetime_1900 value;
    value.micros = count;
    return value;
}

double datetime_1900::serial() const {
    // Both counts become doubles before the subtraction, since the integer difference could
    // overflow near the ends of the range.
    return (static_cast<double>(micros) - static_cast<double>(serial_zero_micros)) /
           static_cast<double>(micros_per_day);
}

int datetime_1900::year() const { return civil_1900(micros).year; }
unsigned datetime_1900::month() const { return static_cast<unsigned>(civil_1900(micros).month); }
unsigned datetime_1900::day() const { return static_cast<unsigned>(civil_1900(micros).day); }

std::string datetime_1900::to_utc_string() const {
    const civil_t date = civil_1900(micros);
    std::string text = std::to_string(date.year);
    text += '-';
    append_two_digits(text, date.month);
    text += '-';
    append_two_digits(text, date.day);

    std::int64_t time_of_day = micros % micros_per_day;  // not via the day count: it can leave the range
    if (time_of_day < 0) time_of_day += micros_per_day;
    // Midnight is written as the date alone.
    if (time_of_day == 0) return text;
    const std::int64_t seconds = time_of_day / 1000000;
    text += ' ';
    append_two_digits(text, seconds / 3600);
    text += ':';
    append_two_digits(text, seconds / 60 % 60);
    text += ':';
    append_two_digits(text, seconds % 60);
    std::int64_t fraction = time_of_day % 1000000;
    if (fraction != 0) {
        std::string digits(6, '0');
        // Filled from the right so that leading zeros stay: 1500 microseconds become "001500" and
        // then "0015". As the fraction is not zero, removing the zeros stops at a digit.
        for (int i = 5; i >= 0; --i, fraction /= 10) digits[i] = static_cast<char>('0' + fraction % 10);
        while (digits.back() == '0') digits.pop_back();
        text += '.';
        text += digits;
    }
    return text;
}

void datetime_1900::decode_date(double serial, int* year, int* month, int* day) {
    const double whole = std::trunc(serial);
    if (whole == 60.0) return write_date({1900, 2, 29}, year, month, day);
    // Serial 0 reads as day 0 of January 1900, which encode_date turns back into 0. The fraction
    // is cut toward zero, so -0.5 lands here as well.
    if (whole == 0.0 || std::isnan(whole)) return write_date({1900, 1, 0}, year, month, day);
    // The shift already allows for the extra day, so civil_from_days is used below and not
    // civil_1900. Serial 1 becomes 0, which is 1900-01-01, and 61 becomes 59, which is 1900-03-01.
    const double shifted = serial - (whole < 60.0 ? 1.0 : 2.0);
    write_date(civil_from_days(floor_div(micros_of_1900_serial(shifted), micros_per_day)), year, month, day);
}

double datetime_1900::encode_date(int year, int month, int day) {
    if (year == 1900 && month == 1 && day == 0) return 0.0;
    if (year == 1900 && month == 2 && day == 29) return 60.0;
    if (!valid_date(year, month, day)) return 0.0;
    const std::int64_t days = days_from_civil(year, month, day);
    // 1900-01-01 is day -25567 and gives 1; 1900-03-01 is day -25508 and gives 61, leaving 60 for
    // the extra day.
    return static_cast<double>(days + (days < days_1900_03_01 ? 25568 : 25569));
}

double datetime_1900::encode_datetime(int year, int month, int day, int hour, int minute, int second,
                                      int millisecond) {
    if (!valid_time(hour, minute, second)) return datetime_failure;
    if (year == 1900 && month == 2 && day == 29) {
        // The fictitious day has serial 60; a millisecond carry moves across
        // its neighbours 59 and 61.
        return 60.0 + static_cast<double>(total_millis(0, hour, minute, second, millisecond)) /
                          static_cast<double>(millis_per_day);
    }
    if (!valid_date(year, month, day)) return datetime_failure;
    const std::int64_t total = total_millis(days_from_civil(year, month, day), hour, minute, second, millisecond);
    // Split again after the sum, because the milliseconds may have moved the day.
    const std::int64_t days = floor_div(total, millis_per_day);
    const std::int64_t time = total - days * millis_per_day;
    const double x = static_cast<double>(days + 25567) + static_cast<double>(time) / millis_per_day;
    // The offset is chosen by the day after that carry: 28 February has x = 58 and gets serial 59,
    // while 1 March has 59 and gets 61.
    return std::trunc(x) < 59.0 ? x + 1.0 : x + 2.0;
}

void datetime_1904::decode_date(double serial, int* year, int* month, int* day) {
    // As in the 1900 system, the lower bound is raised first so that subtracting the epoch cannot
    // overflow.
    const std::int64_t micros = serial_to_micros(serial, std::numeric_limits<std::int64_t>::min() + epoch_1904_micros) -
                                epoch_1904_micros;
    write_date(civil_from_days(floor_div(micros, micros_per_day)), year, month, day);
}

double datetime_1904::encode_date(int year, int month, int day) {
    if (!valid_date(year, month, day)) return 0.0;
    // Day 0 is 1904-01-01, so that date gives the same 0 as an invalid one. No day is skipped or
    // added in this system.
    return static_cast<double>(days_from_civil(year, month, day) - days_1904_01_01);
}

double datetime_1904::encode_datetime(int year, int month, int day, int hour, int minute, int second,
                                      int millisecond) {
    if (!valid_time(hour, minute, second) || !valid_date(year, month, day)) return datetime_failure;
    const std::int64_t total = total_millis(days_from_civil(year, month, day), hour, minute, second, millisecond);
    const std::int64_t days = floor_div(total, millis_per_day);
    const std::int64_t time = total - days * millis_per_day;
    return static_cast<double>(days - days_1904_01_01) + static_cast<double>(time) / millis_per_day;
}

namespace {

// The serial's count of milliseconds: its microseconds (as serial_to_micros
// gives them) rounded to the nearest millisecond, halves up; at the top of
// the range, where that would overflow, cut instead.
std::int64_t serial_to_millis(double serial) {
    const std::int64_t micros = serial_to_micros(serial, std::numeric_limits<std::int64_t>::min());
    // Adding 500 below would overflow here.
    if (micros > std::numeric_limits<std::int64_t>::max() - 500) return micros / 1000;
    return floor_div(micros + 500, 1000);
}

}  // namespace

void decode_time_of_day(double serial, int* hour, int* minute, int* second, int* millisecond) {
    // The remainder taken directly: the day count times a day's length
    // leaves the 64-bit range at its ends.
    std::int64_t time = serial_to_millis(serial) % millis_per_day;
    // A negative serial counts back from midnight: -0.25 is -21600000 ms, plus one day 64800000,
    // which is 18:00.
    if (time < 0) time += millis_per_day;
    constexpr std::int64_t millis_per_hour = 3600000, millis_per_minute = 60000, millis_per_second = 1000;
    // The time is rounded before it is split, so the fields cannot show 60 seconds. A serial just
    // below a whole day, such as 0.9999999999, reads as 00:00:00.000, and the carried day is not
    // reported. Null outputs are skipped.
    if (hour) *hour = static_cast<int>(time / millis_per_hour);
    if (minute) *minute = static_cast<int>(time % millis_per_hour / millis_per_minute);
    if (second) *second = static_cast<int>(time % millis_per_minute / millis_per_second);
    if (millisecond) *millisecond = static_cast<int>(time % millis_per_second);
}

double round_to_millisecond(double serial) {
    // Beyond some 290,000 years the serial has no millisecond to round to
    // (and the counts saturate): it stays as it is, as do NaN and the infinities.
    if (!(std::fabs(serial) < 1e8)) return serial;
    return static_cast<double>(serial_to_millis(serial)) / static_cast<double>(millis_per_day);
}

double encode_time_of_day(int hour, int minute, int second, int millisecond) {
    if (!valid_time(hour, minute, second)) return datetime_failure;
    // Noon gives 0.5. As milliseconds carry, 23:59:59 with 1000 of them gives 1.0, a full day.
    return static_cast<double>(total_millis(0, hour, minute, second, millisecond)) / millis_per_day;
}

}  // namespace kiv
