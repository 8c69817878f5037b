// Format-driven date-time text parser: strftime-like "%" specifiers read
// the text into named fields, which then make one value of the 1900 date
// system. The process-wide instance is datetime_base_t<1900, true>::m_parser.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "common/include/datetime.h"

namespace kiv::detail::datetime {

template <>
class timestamp_parser_t<1900, true> {
public:
    using value_t = datetime_base_t<1900, true>;
    // Fields found in the text: "year", "month", "day", "weekday", "hour",
    // "hour12", "ampm", "minute", "second", "offset_minutes", "tz_abbr".
    using field_value_t = std::variant<int, double, std::string>;
    using field_map_t = std::unordered_map<std::string, field_value_t>;

    timestamp_parser_t();

    // The value that `text` spells in `format`, or none when the whole
    // format does not match the whole text or the fields make no value.
    // A missing month leaves "unordered_map::at: key not found" in the
    // last-message store; nothing is thrown. Safe on any number of threads.
    std::optional<value_t> parse(std::string_view text, std::string_view format) const;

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

    std::optional<field_map_t> parse__(std::string_view text, std::string_view format) const;
    std::optional<value_t> build_time_point__(const field_map_t& fields) const;

    // Up to max_letters ASCII letters (all when -1; none when 0 or below
    // -1); none when no letter is there. With capitalize the first letter is
    // raised and the rest lowered.
    std::optional<std::string> parse_string__(cursor_t& cursor, int max_letters, bool capitalize) const;
    // 1 to `width` digits (default_width when width is -1); none when width
    // is 0 or no digit is there.
    std::optional<std::string_view> read_digits__(cursor_t& cursor, int width, int default_width) const;
    bool read_number__(cursor_t& cursor, field_map_t& fields, const char* field, bool suppress, int width,
                       int default_width, int low, int high) const;
    bool read_name__(cursor_t& cursor, field_map_t& fields, const char* field, const std::map<std::string, int>& names,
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
    std::map<std::string, int> m_month_names;
    std::map<std::string, int> m_weekday_names;
    std::map<std::string, int> m_ampm_map;
};

}  // namespace kiv::detail::datetime
