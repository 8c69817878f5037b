/*
 * Turns date and time text into a time value under a strptime-like format. parse__ walks the
 * format with a cursor over the text and hands each % specifier to a handler from the table the
 * constructor fills; handlers advance the cursor and record what they read in a field_map_t.
 * build_time_point__ then fills in missing fields and computes microseconds, and parse_in_calendar
 * puts in_calendar__ between the two steps to turn away dates such as 30 February. Failure is an
 * empty optional. Parsing only reads the parser, as a call's state lives in its own cursor and
 * field map.
 */
#include "common/include/datetime_parser.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <cmath>
#include <exception>

#include <fast_float/fast_float.h>

#include "common/include/ascii.h"
#include "common/include/errors.h"

namespace kiv {

namespace detail::datetime {

namespace {

using parser_t = timestamp_parser_t<1900, true>;

int current_utc_year() {
    using namespace std::chrono;
    const year_month_day today{floor<days>(system_clock::now())};
    return static_cast<int>(today.year());
}

// The text a missing month leaves in the last-message store.
constexpr const char* key_not_found = "unordered_map::at: key not found";

}  // namespace

// Fixed once at start-up, so a process that runs past New Year keeps filling in the year it began
// in. It must stay above m_century_year, which is computed from it: 2024 / 100 * 100 gives 2000.
const int parser_t::m_this_year = current_utc_year();
const int parser_t::m_century_year = m_this_year / 100 * 100;

parser_t::timestamp_parser_t() {
    init_month_names__();
    init_weekday_names__();
    init_ampm_map__();
    register_specifiers__();
}

void parser_t::init_month_names__() {
    static constexpr const char* abbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static constexpr const char* full[] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
    // Both forms go into one map under the capitalized spelling that read_name__ looks up. "May"
    // is in both lists and has the same number in each.
    for (int i = 0; i < 12; ++i) {
        m_month_names.emplace(abbreviations[i], i + 1);
        m_month_names.emplace(full[i], i + 1);
    }
}

// Sunday counts as 0. The number is stored in the weekday field, but neither in_calendar__ nor
// build_time_point__ reads it, so a weekday that contradicts the date passes.
void parser_t::init_weekday_names__() {
    static constexpr const char* abbreviations[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* full[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 7; ++i) {
        m_weekday_names.emplace(abbreviations[i], i);
        m_weekday_names.emplace(full[i], i);
    }
}

void parser_t::init_ampm_map__() {
    m_ampm_map = {{"AM", 0}, {"PM", 1}, {"am", 0}, {"pm", 1}, {"A.M.", 0}, {"P.M.", 1}};
}

// The handlers share one signature, so parse__ can call each through the same member pointer. A
// letter without an entry fails the whole parse.
void parser_t::register_specifiers__() {
    m_specifiers = {
        {'Y', &parser_t::handle_yyyy__},
        {'y', &parser_t::handle_yy__},
        {'m', &parser_t::handle_month_num__},
        {'b', &parser_t::handle_month_name_abbr__},
        {'h', &parser_t::handle_month_name_abbr__},
        {'B', &parser_t::handle_month_name_full__},
        {'d', &parser_t::handle_day__},
        {'a', &parser_t::handle_weekday_abbr__},
        {'A', &parser_t::handle_weekday_full__},
        {'H', &parser_t::handle_hour24__},
        {'I', &parser_t::handle_hour12__},
        {'M', &parser_t::handle_minute__},
        {'S', &parser_t::handle_second__},
        {'p', &parser_t::handle_ampm__},
        {'z', &parser_t::handle_timezone_offset__},
        {'Z', &parser_t::handle_timezone_abbr__},
        {'%', &parser_t::handle_percent__},
        {'n', &parser_t::handle_space__},
        {'t', &parser_t::handle_space__},
        {'.', &parser_t::handle_any__},
    };
}

// Applies no calendar check: "2023-02-31" under "%Y-%m-%d" reaches days_from_civil with day 31 as
// read. Use parse_in_calendar where such a date must be refused.
std::optional<parser_t::value_t> parser_t::parse(std::string_view text, std::string_view format) const {
    auto fields = parse__(text, format);
    if (!fields) return std::nullopt;
    return build_time_point__(*fields);
}

std::optional<parser_t::value_t> parser_t::parse_in_calendar(std::string_view text, std::string_view format) const {
    auto fields = parse__(text, format);
    if (!fields || (!fields->empty() && !in_calendar__(*fields))) return std::nullopt;
    return build_time_point__(*fields);
}

// Judges the fields with the same default year as build_time_point__, so 29 February written
// without a year passes or fails by m_this_year.
bool parser_t::in_calendar__(const field_map_t& fields) const {
    using f = field_map_t;
    // A missing month is build_time_point__'s to report.
    if (!fields.has(f::month)) return true;
    const int year = fields.has(f::year) ? fields.value[f::year] : m_this_year;
    const int month = fields.value[f::month];
    if (year < 0 || year > 9999 || month < 1 || month > 12) return false;
    if (fields.has(f::day)) {
        static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // 1900 divides by 100 but not by 400, so its February ends on the 28th here; 2000 divides
        // by 400 and gets 29 days.
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const int last = month == 2 && leap ? 29 : days[month - 1];
        const int day = fields.value[f::day];
        if (day < 1 || day > last) return false;
    }
    if (fields.has(f::hour) && (fields.value[f::hour] < 0 || fields.value[f::hour] > 23)) return false;
    if (!fields.has(f::hour) && fields.has(f::hour12) && (fields.value[f::hour12] < 1 || fields.value[f::hour12] > 12))
        return false;
    if (fields.has(f::minute) && (fields.value[f::minute] < 0 || fields.value[f::minute] > 59)) return false;
    // Written so that a NaN fails as well. 59.9999999 passes and is later rounded to 60000000 us,
    // which carries into the next minute.
    if (fields.second_found && !(fields.second >= 0 && fields.second < 60)) return false;
    return true;
}

bool parser_t::field_map_t::empty() const {
    for (bool f : found) {
        if (f) return false;
    }
    return !second_found && !tz_found;
}

std::optional<parser_t::field_map_t> parser_t::parse__(std::string_view text, std::string_view format) const {
    field_map_t fields;
    // Empty input gives an empty field map, not a failure; build_time_point__ turns it into an
    // empty result without leaving a message.
    if (text.empty() || format.empty()) return fields;
    cursor_t cursor{text.data(), text.data() + text.size(), 0};
    try {
        std::size_t i = 0;
        while (i < format.size()) {
            const char f = format[i++];
            if (f == '%') {
                bool suppress = false;
                if (i < format.size() && format[i] == '*') {
                    suppress = true;
                    ++i;
                }
                int width = -1;
                if (i < format.size() && is_ascii_digit(format[i])) {
                    long long written = 0;
                    for (; i < format.size() && is_ascii_digit(format[i]); ++i) {
                        // The cap keeps a long run of width digits from overflowing: at most
                        // INT_MAX * 10 + 9 is formed, which long long holds.
                        written = std::min<long long>(written * 10 + (format[i] - '0'), INT_MAX);
                    }
                    width = static_cast<int>(written);
                }
                if (i >= format.size()) return std::nullopt;
                auto it = m_specifiers.find(format[i++]);
                if (it == m_specifiers.end()) return std::nullopt;
                if (!(this->*(it->second))(cursor, fields, suppress, width)) return std::nullopt;
            } else if (is_c_space(f)) {
                // Whitespace in the format matches any run of it in the text, even none: "%d %m"
                // reads "1512" as day 15, month 12.
                handle_space__(cursor, fields, false, -1);
            } else {
                if (cursor.pos == cursor.end || *cursor.pos != f) return std::nullopt;
                ++cursor.pos;
                ++cursor.count;
            }
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The whole text must be used up, so a trailing space fails unless the format ends in
    // whitespace or a specifier that takes it.
    if (cursor.pos != cursor.end) return std::nullopt;
    return fields;
}

std::optional<parser_t::value_t> parser_t::build_time_point__(const field_map_t& fields) const {
    using f = field_map_t;
    if (fields.empty()) return std::nullopt;
    // The month has no default, unlike the year, day and time: "12:30" under "%H:%M" ends here. Of
    // the failures in this file, only this one leaves a message.
    if (!fields.has(f::month)) {
        kiv::add_msg(key_not_found);
        return std::nullopt;
    }
    const int year = fields.has(f::year) ? fields.value[f::year] : m_this_year;
    const int month = fields.value[f::month];
    const int day = fields.has(f::day) ? fields.value[f::day] : 1;

    int hour = 0;
    if (fields.has(f::hour)) {
        hour = fields.value[f::hour];
    } else if (fields.has(f::hour12)) {
        hour = fields.value[f::hour12];
        if (fields.has(f::ampm)) {
            const bool pm = fields.value[f::ampm] == 1;
            // 12 AM is hour 0 and 12 PM stays 12, while 3 PM becomes 15.
            if (hour == 12) hour = pm ? 12 : 0;
            else if (pm) hour += 12;
        }
        // Without an am/pm marker the hour is taken as written.
    }
    const int minute = fields.has(f::minute) ? fields.value[f::minute] : 0;
    long long second_micros = 0;
    if (fields.second_found) {
        // Below this bound the product with 1e6 stays within about 1e18 and fits what llround
        // returns; a NaN fails the comparison too and is refused.
        if (!(fields.second < 1e12)) return std::nullopt;
        // To the nearest microsecond, so that 4.35 s is 4350000 us and not 4349999.
        second_micros = std::llround(fields.second * 1e6);
    }

    const std::int16_t year16 = static_cast<std::int16_t>(year);
    // 128 bits hold what wide fields can add up to: a count of 2147483647 days is about 1.9e20 us,
    // beyond the 9.2e18 of int64. The range is checked only once the sum is complete.
    __int128 t = days_from_civil(year16, month, day);
    t = ((t * 24 + hour) * 60 + minute) * 60000000 + second_micros;
    // Day -25508 from 1970 is 1 March 1900. From there on the value moves by two days, before it
    // by one: 28 February goes to -25508 and 1 March to -25506, which leaves -25507 free for a
    // written 29 February 1900, hence its smaller shift.
    const __int128 march_1900 = static_cast<__int128>(-25508) * micros_per_day;
    const bool leap_day_1900 = year16 == 1900 && month == 2 && day == 29;
    t += (t >= march_1900 && !leap_day_1900) ? 2 * micros_per_day : micros_per_day;
    // The offset comes off after the 1900 shift, which is thus chosen by the date as written.
    // 12:00 with +0200 becomes 10:00.
    if (fields.has(f::offset_minutes)) t -= static_cast<__int128>(fields.value[f::offset_minutes]) * 60000000;
    if (t < INT64_MIN || t > INT64_MAX) return std::nullopt;
    return value_t::from_micros(static_cast<std::int64_t>(t));
}

std::optional<parser_t::letters_t> parser_t::parse_string__(cursor_t& cursor, int max_letters, bool capitalize) const {
    if (max_letters == 0 || max_letters < -1) return std::nullopt;
    letters_t letters;
    while (cursor.pos != cursor.end && is_ascii_letter(*cursor.pos) &&
           (max_letters == -1 || static_cast<int>(letters.size) < max_letters)) {
        // Letters past the buffer are counted and consumed but not stored, so the cursor still
        // ends after the whole word and size tells that the text is incomplete.
        if (letters.size < sizeof letters.text) letters.text[letters.size] = *cursor.pos;
        ++letters.size;
        ++cursor.pos;
        ++cursor.count;
    }
    if (letters.size == 0) return std::nullopt;
    if (capitalize && letters.kept()) {
        for (std::size_t i = 0; i < letters.size; ++i) letters.text[i] = ascii_lower(letters.text[i]);
        letters.text[0] = ascii_upper(letters.text[0]);
    }
    return letters;
}

// A width of -1 means none was written, and the default then bounds the run: "20240105" under
// "%Y%m%d" splits into 2024, 01 and 05. The view points into the parsed text, which must outlive
// it.
std::optional<std::string_view> parser_t::read_digits__(cursor_t& cursor, int width, int default_width) const {
    const int most = width == -1 ? default_width : width;
    if (most <= 0) return std::nullopt;
    const char* start = cursor.pos;
    while (cursor.pos != cursor.end && is_ascii_digit(*cursor.pos) && cursor.pos - start < most) ++cursor.pos;
    if (cursor.pos == start) return std::nullopt;
    cursor.count += static_cast<std::size_t>(cursor.pos - start);
    return std::string_view(start, static_cast<std::size_t>(cursor.pos - start));
}

// Digits into `field`. With low <= high the value must lie in that range
// (and must fit an int); otherwise a value beyond int is stored as 0.
bool parser_t::read_number__(cursor_t& cursor, field_map_t& fields, field_map_t::id_t field, bool suppress,
                             int width, int default_width, int low, int high) const {
    auto digits = read_digits__(cursor, width, default_width);
    if (!digits) return false;
    // A suppressed number skips the range test as well, so %*H accepts 99.
    if (suppress) return true;
    int value = 0;
    const bool fits = std::from_chars(digits->data(), digits->data() + digits->size(), value).ec == std::errc();
    if (!fits) value = 0;
    if (low <= high && (!fits || value < low || value > high)) return false;
    fields.set(field, value);
    return true;
}

bool parser_t::read_name__(cursor_t& cursor, field_map_t& fields, field_map_t::id_t field, const name_map_t& names,
                           bool suppress, int max_letters) const {
    auto name = parse_string__(cursor, max_letters, true);
    if (!name) return false;
    if (suppress) return true;
    auto it = names.find(name->view());
    if (it == names.end()) return false;
    fields.set(field, it->second);
    return true;
}

bool parser_t::handle_yyyy__(cursor_t& c, field_map_t& f, bool suppress, int width) const {
    // Bounds 1, 0 switch the range test off. "24" is stored as the year 24, with no century added.
    return read_number__(c, f, field_map_t::year, suppress, width, 4, 1, 0);
}

bool parser_t::handle_yy__(cursor_t& c, field_map_t& f, bool suppress, int width) const {
    field_map_t local;
    if (!read_number__(c, local, field_map_t::year, suppress, width, 2, 1, 0)) return false;
    if (suppress) return true;
    const int n = local.value[field_map_t::year];
    // With m_century_year at 2000, 68 becomes 2068 and 69 becomes 1969.
    f.set(field_map_t::year, n < 69 ? n + m_century_year : n + m_century_year - 100);
    return true;
}

bool parser_t::handle_month_num__(cursor_t& c, field_map_t& f, bool suppress, int width) const {
    return read_number__(c, f, field_map_t::month, suppress, width, 2, 1, 0);
}

bool parser_t::handle_month_name_abbr__(cursor_t& c, field_map_t& f, bool suppress, int width) const {
    // Without a width the whole word is read, so "Jan" and "January" both match. Any written width
    // reads at most three letters: "%9b" leaves "uary" of "January" to the rest of the format.
    return read_name__(c, f, field_map_t::month, m_month_names, suppress, width == -1 ? -1 : 3);
}

bool parser_t::handle_month_name_full__(cursor_t& c, field_map_t& f, bool suppress, int width) const {
    return read_name__(c, f, field_map_t::month, m_month_names, suppress, width);
}

bool parser_t::handle_day__(cursor_t& c, field_map_t& f, bool suppress, int width) const {
    return read_number__(c, f, field_map_t::day, suppress, width, 2, 1, 0);
}

bool parser_t::handle_weekday_abbr__(cursor_t& c, field_map_t& f, bool suppress, int width) const {
    // Unlike %b, the default stops after three letters: "Monday" needs %A, or a width of 6 here.
    return read_name__(c, f, field_map_t::weekday, m_weekday_names, suppress, width == -1 ? 3 : width);
}

bool parser_t::handle_weekday_full__(cursor_t& c, field_map_t& f, bool suppress, int width) const {
    return read_name__(c, f, field_map_t::weekday, m_weekday_names, suppress, width);
}

bool parser_t::handle_hour24__(cursor_t& c, field_map_t& f, bool suppress, int width) const {
    return read_number__(c, f, field_map_t::hour, suppress, width, 2, 0, 23);
}

bool parser_t::handle_hour12__(cursor_t& c, field_map_t& f, bool suppress, int width) const {
    return read_number__(c, f, field_map_t::hour12, suppress, width, 2, 1, 12);
}

bool parser_t::handle_minute__(cursor_t& c, field_map_t& f, bool suppress, int width) const {
    return read_number__(c, f, field_map_t::minute, suppress, width, 2, 0, 59);
}

// The width bounds only the whole seconds; a fraction is taken to its last digit, and "5." counts
// as 5. No upper range is set here: parse lets 75 carry into the next minute, while
// parse_in_calendar refuses it.
bool parser_t::handle_second__(cursor_t& c, field_map_t& f, bool suppress, int width) const {
    auto whole = read_digits__(c, width, 2);
    if (!whole) return false;
    const char* fraction = c.pos;  // the point and the digits after it
    if (c.pos != c.end && *c.pos == '.') {
        ++c.pos;
        ++c.count;
        for (; c.pos != c.end && is_ascii_digit(*c.pos); ++c.pos, ++c.count) {
        }
    }
    if (suppress) return true;
    double seconds = 0.0;
    double part = 0.0;
    fast_float::from_chars(whole->data(), whole->data() + whole->size(), seconds);
    // The fraction is read as "0." and its digits.
    const std::size_t digits = c.pos == fraction ? 0 : static_cast<std::size_t>(c.pos - fraction) - 1;
    if (digits > 0) {
        char local[64];
        std::string spilled;
        char* text = local;
        // Two more characters than digits are needed, for the '0' and the point, so the local
        // buffer serves up to 62 digits.
        if (digits + 2 > sizeof local) {
            spilled.resize(digits + 2);
            text = spilled.data();
        }
        text[0] = '0';
        std::memcpy(text + 1, fraction, digits + 1);
        fast_float::from_chars(text, text + digits + 2, part);
    }
    f.second = seconds + part;
    f.second_found = true;
    return true;
}

bool parser_t::handle_ampm__(cursor_t& c, field_map_t& f, bool suppress, int) const {
    char marker[8];
    std::size_t size = 0;
    bool letter = false;
    for (; c.pos != c.end && (is_ascii_letter(*c.pos) || *c.pos == '.'); ++c.pos, ++c.count) {
        letter = letter || is_ascii_letter(*c.pos);
        if (size < sizeof marker) marker[size] = *c.pos;
        ++size;
    }
    if (!letter) return false;
    if (suppress) return true;
    // size counts on past the end of marker, so the view below may be made only when the whole run
    // was stored.
    if (size > sizeof marker) return false;  // longer than any marker
    auto it = m_ampm_map.find(std::string_view(marker, size));
    if (it == m_ampm_map.end()) return false;
    f.set(field_map_t::ampm, it->second == 0 ? 0 : 1);
    return true;
}

bool parser_t::handle_timezone_offset__(cursor_t& c, field_map_t& f, bool suppress, int) const {
    if (c.pos == c.end || (*c.pos != '+' && *c.pos != '-')) return false;
    const int sign = *c.pos == '-' ? -1 : 1;
    ++c.pos;
    ++c.count;
    auto hours = read_digits__(c, 2, 2);
    if (!hours) return false;
    // The minutes are optional and follow without a colon: "+0530" gives 330, "-08" gives -480.
    auto minutes = read_digits__(c, 2, 2);
    if (suppress) return true;
    auto value_of = [](std::string_view digits) {
        int v = 0;
        for (char d : digits) v = v * 10 + (d - '0');
        return v;
    };
    f.set(field_map_t::offset_minutes, sign * (value_of(*hours) * 60 + (minutes ? value_of(*minutes) : 0)));
    return true;
}

bool parser_t::handle_timezone_abbr__(cursor_t& c, field_map_t& f, bool suppress, int) const {
    auto letters = parse_string__(c, -1, false);
    if (!letters || letters->size != 3) return false;
    const std::string_view l = letters->view();
    if (ascii_upper(l[0]) != 'U' || ascii_upper(l[1]) != 'T' || ascii_upper(l[2]) != 'C') return false;
    if (!suppress) {
        // The letters are kept as written. build_time_point__ does not shift the time by them;
        // tz_found only makes the field map count as non-empty.
        std::memcpy(f.tz_abbr, l.data(), 3);
        f.tz_found = true;
    }
    return true;
}

bool parser_t::handle_percent__(cursor_t& c, field_map_t&, bool, int) const {
    if (c.pos == c.end || *c.pos != '%') return false;
    ++c.pos;
    ++c.count;
    return true;
}

// Succeeds on no whitespace as well. parse__ also calls it directly for whitespace in the format.
bool parser_t::handle_space__(cursor_t& c, field_map_t&, bool, int) const {
    for (; c.pos != c.end && is_c_space(*c.pos); ++c.pos) ++c.count;
    return true;
}

bool parser_t::handle_any__(cursor_t& c, field_map_t&, bool, int) const {
    if (c.pos == c.end) return false;
    ++c.pos;
    ++c.count;
    return true;
}

}  // namespace detail::datetime

// Built during static initialization, after the two years defined above. Statics of other files
// have no fixed order against it, so their initializers must not parse through it.
const detail::datetime::timestamp_parser_t<1900, true> datetime_base_t<1900, true>::m_parser;

}  // namespace kiv
