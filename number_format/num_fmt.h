// A workbook's table of number formats: the built-in formats 0 to 163 and the
// workbook's custom codes from id 164 on.
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv::mta {

class num_fmt_t {
public:
    // Ids below this one are built in.
    static constexpr int first_custom_id = 164;

    // An empty table.
    num_fmt_t();
    ~num_fmt_t();
    num_fmt_t(const num_fmt_t&) = delete;
    num_fmt_t& operator=(const num_fmt_t&) = delete;
    // Takes the other table's content over; the other is left empty.
    num_fmt_t(num_fmt_t&& other) noexcept;
    num_fmt_t& operator=(num_fmt_t&& other) noexcept;

    // Code text of built-in id 0..163; empty for any other id.
    static std::string_view get_builtin_numfmt_code(int id);
    // Lowest built-in id whose code is exactly `code`; -1 for any other text.
    static int get_builtin_numfmt_id(std::string_view code);
    // Rule kind (numfmt::rule_kind_enum) with which built-in id `id` shows `value`;
    // 0 (none) for an id outside 0..163.
    static int get_builtin_numfmt_type(int id, double value);

    // Registers a code and returns its id: the built-in id of a built-in text, the
    // existing id of a registered text, else a new custom id. Returns -1 with a last
    // message for an empty or invalid code; the parser's numfmt_error passes through.
    int add(std::string_view code);
    // Registers a code read from a styles part as a custom format, so that the part
    // saves back what it said: a code whose text is a built-in's still gets a custom
    // id (built-in formats are shown differently from place to place, a custom code
    // as written), and a code that does not parse, or parses into no valid format,
    // is kept as it is (shown as General). Answers the existing custom id of a text
    // already registered. -1 with a last message only for an empty code.
    int add_from_part(std::string_view code);
    // Frees custom id `id` for reuse; ids that are not registered are ignored.
    void erase(int id);
    // Number of custom formats.
    int size() const;
    // Custom id registered for exactly `code`, else -1. A built-in text gives -1
    // unless a styles part registered it as a custom code.
    int get(std::string_view code) const;
    // Code text of custom id `id`; empty when not registered. The view stays valid
    // until the id is erased or the table is destroyed or assigned to.
    std::string_view get(int id) const;
    // Every custom format as (id, code), by ascending id.
    std::vector<std::pair<int, std::string_view>> sorted_numfmts() const;
    // Whether `value` shown with `code` (built-in or registered) is a date or time.
    bool is_datetime(std::string_view code, double value) const;
    // What of a date-time `value` shown with `code` shows: nothing (no date
    // or time section), a date (with or without its time), a time of day
    // alone, or an elapsed time (a bracketed [h], [m] or [s] and no date).
    enum class datetime_shown_enum { none, date, time_of_day, elapsed };
    datetime_shown_enum datetime_shown(std::string_view code, double value) const;

    struct impl;

private:
    // from_part: built-in texts are not folded and invalid codes are kept.
    int add__(std::string_view code, bool from_part);

    std::unique_ptr<impl> impl_;
};

}  // namespace kiv::mta
