// Format-driven date-time text parser: strftime-like "%" specifiers read
// the text into named fields, which then make one value of the 1900 date
// system. The process-wide instance is datetime_base_t<1900, true>::m_parser.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/include/datetime.h"

namespace kiv::detail::datetime {

template <>
class timestamp_parser_t<1900, true> {
public:
    using value_t = datetime_base_t<1900, true>;

    // Fields found in the text, each with whether it was found; a parse
    // keeps them on the stack and allocates nothing.
    struct field_map_t {
        enum id_t : int { year, month, day, weekday, hour, hour12, ampm, minute, offset_minutes, int_count };
        int value[int_count] = {};  // ampm: 0 AM, 1 PM
        bool found[int_count] = {};
        double second = 0;
        bool second_found = false;
        char tz_abbr[4] = {};  // the letters of "UTC" as written
        bool tz_found = false;

        void set(id_t id, int v) {
            value[id] = v;
            found[id] = true;
        }
        bool has(id_t id) const { return found[id]; }
        bool empty() const;
    };

    timestamp_parser_t();

    // The value that `text` spells in `format`, or none when the whole
    // format does not match the whole text or the fields make no value.
    // A missing month leaves "unordered_map::at: key not found" in the
    // last-message store; nothing is thrown. Safe on any number of threads.
    std::optional<value_t> parse(std::string_view text, std::string_view format) const;
    // The same, but only for a text whose fields lie in their ranges: month
    // 1 to 12, the day within its month (29 February in leap years only,
    // 1900 included), the year 0 to 9999, the hour 0 to 23 (after am/pm),
    // minutes and seconds below 60. parse carries fields out of range on
    // (32 January is 1 February); a caller guessing whether a text is a
    // date at all wants none of that.
    std::optional<value_t> parse_in_calendar(std::string_view text, std::string_view format) const;

    // The current UTC year when the library was loaded, and that year
    // rounded down to a century; two-digit years and a missing year use them.
    static const int m_this_year;
    static const int m_century_year;

private:
    // A read position inside the text; `end` matches nothing.
    struct cursor_t {
        const char* pos;
        const char* end;
        std::size_t count;  // characters consumed so far
    };
    using handler_t = bool (timestamp_parser_t::*)(cursor_t&, field_map_t&, bool suppress, int width) const;
    using name_map_t = std::map<std::string, int, std::less<>>;

    std::optional<field_map_t> parse__(std::string_view text, std::string_view format) const;
    std::optional<value_t> build_time_point__(const field_map_t& fields) const;
    // Whether every field found lies in its range (see parse_in_calendar).
    bool in_calendar__(const field_map_t& fields) const;

    // Letters read by parse_string__: the first `size` of them kept (longer
    // runs match no name).
    struct letters_t {
        char text[16];
        std::size_t size = 0;    // letters read
        bool kept() const { return size <= sizeof text; }
        std::string_view view() const { return {text, kept() ? size : 0}; }
    };
    // Up to max_letters ASCII letters (all when -1; none when 0 or below
    // -1); none when no letter is there. With capitalize the first letter is
    // raised and the rest lowered.
    std::optional<letters_t> parse_string__(cursor_t& cursor, int max_letters, bool capitalize) const;
    // 1 to `width` digits (default_width when width is -1); none when width
    // is 0 or no digit is there.
    std::optional<std::string_view> read_digits__(cursor_t& cursor, int width, int default_width) const;
    bool read_number__(cursor_t& cursor, field_map_t& fields, field_map_t::id_t field, bool suppress, int width,
                       int default_width, int low, int high) const;
    bool read_name__(cursor_t& cursor, field_map_t& fields, field_map_t::id_t field, const name_map_t& names,
                     bool suppress, int max_letters) const;

    bool handle_yyyy__(cursor_t&, field_map_t&, bool, int) const;
    bool handle_yy__(cursor_t&, field_map_t&, bool, int) const;
    bool handle_month_num__(cursor_t&, field_map_t&, bool, int) const;
    bool handle_month_name_abbr__(cursor_t&, field_map_t&, bool, int) const;
    bool handle_month_name_full__(cursor_t&, field_map_t&, bool, int) const;
    bool handle_day__(cursor_t&, field_map_t&, bool, int) const;
    bool handle_weekday_abbr__(cursor_t&, field_map_t&, bool, int) const;
    bool handle_weekday_full__(cursor_t&, field_map_t&, bool, int) const;
    bool handle_hour24__(cursor_t&, field_map_t&, bool, int) const;
    bool handle_hour12__(cursor_t&, field_map_t&, bool, int) const;
    bool handle_minute__(cursor_t&, field_map_t&, bool, int) const;
    bool handle_second__(cursor_t&, field_map_t&, bool, int) const;
    bool handle_ampm__(cursor_t&, field_map_t&, bool, int) const;
    bool handle_timezone_offset__(cursor_t&, field_map_t&, bool, int) const;
    bool handle_timezone_abbr__(cursor_t&, field_map_t&, bool, int) const;
    bool handle_percent__(cursor_t&, field_map_t&, bool, int) const;
    bool handle_space__(cursor_t&, field_map_t&, bool, int) const;
    bool handle_any__(cursor_t&, field_map_t&, bool, int) const;

    void init_month_names__();
    void init_weekday_names__();
    void init_ampm_map__();
    void register_specifiers__();

    std::unordered_map<char, handler_t> m_specifiers;
    name_map_t m_month_names;
    name_map_t m_weekday_names;
    name_map_t m_ampm_map;
};

}  // namespace kiv::detail::datetime
