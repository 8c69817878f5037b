#include "dovan/xml/xl_xml/assignment/iso_datetime.h"

#include <cmath>
#include <cstdint>

#include "common/include/datetime.h"

namespace kiv {

namespace {

// Reads exactly `n` digits at text[pos]; -1 when they are not all digits.
int digits(std::string_view text, size_t pos, size_t n) {
    if (pos + n > text.size()) return -1;
    int value = 0;
    for (size_t k = pos; k < pos + n; ++k) {
        if (text[k] < '0' || text[k] > '9') return -1;
        value = value * 10 + (text[k] - '0');
    }
    return value;
}

// "hh:mm[:ss[.fraction]]" from `pos` to the end (a final "Z" allowed) as a
// fraction of a day; empty when malformed.
std::optional<double> time_of_day(std::string_view text, size_t pos) {
    if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
    const int hour = digits(text, pos, 2);
    const int minute = pos + 2 < text.size() && text[pos + 2] == ':' ? digits(text, pos + 3, 2) : -1;
    if (hour < 0 || hour > 24 || minute < 0 || minute > 59) return std::nullopt;
    pos += 5;
    double second = 0;
    if (pos < text.size()) {
        if (text[pos] != ':') return std::nullopt;
        const int whole = digits(text, pos + 1, 2);
        if (whole < 0 || whole > 60) return std::nullopt;
        second = whole;
        pos += 3;
        if (pos < text.size()) {
            if (text[pos] != '.' || pos + 1 == text.size()) return std::nullopt;
            double scale = 0.1;
            for (++pos; pos < text.size(); ++pos, scale /= 10) {
                if (text[pos] < '0' || text[pos] > '9') return std::nullopt;
                second += (text[pos] - '0') * scale;
            }
        }
    }
    if (hour == 24 && (minute != 0 || second != 0)) return std::nullopt;
    return ((hour * 60.0 + minute) * 60.0 + second) / 86400.0;
}

}  // namespace

std::optional<double> iso_datetime_serial(std::string_view text, bool date1904) {
    if (text.size() >= 5 && text[2] == ':') return time_of_day(text, 0);
    const int year = digits(text, 0, 4);
    const int month = text.size() > 4 && text[4] == '-' ? digits(text, 5, 2) : -1;
    const int day = text.size() > 7 && text[7] == '-' ? digits(text, 8, 2) : -1;
    if (year < 0 || month < 1 || month > 12 || day < 1) return std::nullopt;
    static constexpr int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > month_days[month - 1] || (month == 2 && day == 29 && !leap)) return std::nullopt;
    double fraction = 0;
    if (text.size() > 10) {
        if (text[10] != 'T' && text[10] != ' ') return std::nullopt;
        const auto time = time_of_day(text, 11);
        if (!time) return std::nullopt;
        fraction = *time;
    }
    namespace dt = detail::datetime;
    std::int64_t days;
    if (date1904) {
        days = dt::days_from_civil(year, month, day) - dt::days_from_civil(1904, 1, 1);
    } else {
        // Serial 1 is 1900-01-01 and 60 the fictitious 1900-02-29.
        days = dt::days_from_civil(year, month, day) - dt::days_from_civil(1899, 12, 30);
        if (days < 61) --days;
    }
    if (days < 0) return std::nullopt;
    return static_cast<double>(days) + fraction;
}

std::string iso_datetime_text(double serial) {
    std::string text = datetime_base_t<1900, true>(serial).to_utc_string();
    const size_t blank = text.find(' ');
    if (blank == std::string::npos)
        text += "T00:00:00";
    else
        text[blank] = 'T';
    return text;
}

}  // namespace kiv
