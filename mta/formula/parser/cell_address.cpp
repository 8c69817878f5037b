#include "mta/formula/parser/cell_address.h"

#include <limits>

namespace kiv::mta::formula {

namespace {

constexpr int int_max = std::numeric_limits<int>::max();

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// value * base + digit, or false when it would pass the int range.
bool accumulate(int& value, int base, int digit) {
    if (value > (int_max - digit) / base) return false;
    value = value * base + digit;
    return true;
}

int stored_part(int target, int origin, int limit) {
    const long long diff = static_cast<long long>(target) - origin;
    return static_cast<int>(diff >= 0 ? diff + 1 : limit + diff + 1);
}

}  // namespace

std::optional<int> to_column_num(std::string_view letters) {
    int value = 0;
    for (char c : letters) {
        c = upper(c);
        if (c < 'A' || c > 'Z') return std::nullopt;
        if (!accumulate(value, 26, c - 'A' + 1)) return std::nullopt;
    }
    return value;
}

void to_stored_reference(ref_t& ref, const coord_t& origin) {
    if (!ref.row_abs) ref.row = stored_part(ref.row, origin.row, max_rows);
    if (!ref.col_abs) ref.col = stored_part(ref.col, origin.col, max_cols);
}

std::optional<ref_t> a1_to_address(std::string_view text, const coord_t& origin) {
    int row = 0;
    int col = 0;
    bool row_abs = false;
    bool col_abs = false;
    bool seen_letter = false;
    bool seen_digit = false;
    for (char c : text) {
        c = upper(c);
        if (c >= 'A' && c <= 'Z') {
            if (seen_digit || row_abs) return std::nullopt;  // letters after the row part
            if (!accumulate(col, 26, c - 'A' + 1)) return std::nullopt;
            seen_letter = true;
        } else if (c >= '0' && c <= '9') {
            if (!seen_letter) return std::nullopt;
            if (!accumulate(row, 10, c - '0')) return std::nullopt;
            seen_digit = true;
        } else if (c == '$') {
            if (seen_digit) return std::nullopt;
            if (!seen_letter) {
                if (col_abs) return std::nullopt;
                col_abs = true;
            } else {
                if (row_abs) return std::nullopt;
                row_abs = true;
            }
        } else {
            return std::nullopt;
        }
    }
    if (row == 0 || col == 0) return std::nullopt;
    ref_t ref{0, row, col, true, row_abs, col_abs};
    to_stored_reference(ref, origin);
    return ref;
}

}  // namespace kiv::mta::formula
