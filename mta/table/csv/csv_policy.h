// The settings of a CSV import: how the file is split, and what the table's
// loader makes of the fields (number and date conventions, column rules).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "mta/table/csv/csv_reader.h"

namespace kiv::mta::csv {

// Column actions of the column rules.
inline constexpr int column_skip = -1;     // the column's fields are not loaded
inline constexpr int column_as_text = -2;  // the column's fields are stored as text as they stand

// Per-column rules of an import, keyed by 1-based column number.
struct columns_t {
    // The column last given to ignore_column. Loads only read the policy,
    // so one policy serves loads on several threads at once.
    int current = 0;
    // Column number -> action: column_skip, column_as_text, or a number-format
    // id (0 or more) for the whole column; other values do nothing.
    std::unordered_map<int, int> actions;
};

struct csv_policy_t {
    // Comma, double quote with quoting on, no trim characters, no header row
    // (every row is data), blocks of 10,000,000 bytes.
    csv_policy_t();
    csv_policy_t(const csv_policy_t&) = default;
    csv_policy_t& operator=(const csv_policy_t&) = default;
    virtual ~csv_policy_t() = default;

    // Replaces the trim characters of the policy and of the format.
    void set_trim_chars(const std::vector<char>& chars);
    // Fields of the 1-based column are not loaded.
    void ignore_column(int col) {
        columns.current = col;
        columns.actions[columns.current] = column_skip;
    }

    csv_format_t format;
    std::vector<char> trim_chars;
    // strftime-like format tried on text fields first (empty: none).
    std::string datetime_format;
    char thousands_separator = ',';
    char decimal_symbol = '.';
    // A number in parentheses is negative.
    bool accounting = true;
    // Digits between thousands separators.
    int group_size = 3;
    // Sign allowed before or after a number (empty: none).
    std::string currency_sign;
    columns_t columns;
};

}  // namespace kiv::mta::csv
