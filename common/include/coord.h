// Cell positions and ranges. Rows and columns are 1-based; a table id of 0
// means no particular table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

namespace kiv {

inline constexpr int max_rows = 1048576;
inline constexpr int max_cols = 16384;

// A cell position {table id, row, column}.
struct coord_t {
    int table_id = 0;
    int row = 0;
    int col = 0;

    friend bool operator==(const coord_t&, const coord_t&) = default;
};

// A cell reference of a formula: a position, a marker flag and the
// row-absolute and column-absolute flags.
struct ref_t {
    int table_id = 0;
    int row = 0;
    int col = 0;
    bool marker = false;
    bool row_abs = false;
    bool col_abs = false;

    friend bool operator==(const ref_t&, const ref_t&) = default;
};

// One step of the hash_combine mix used by the position hashes.
inline std::size_t hash_combine(std::size_t seed, std::int64_t value) {
    return seed ^ (static_cast<std::size_t>(value) + 0x9e3779b9 + (seed << 6) + (seed >> 2));
}

// A rectangular range of two ends; equality compares every field, the hash
// leaves the flags out.
struct range_t {
    ref_t first;
    ref_t last;

    friend bool operator==(const range_t&, const range_t&) = default;

    // "(first row,first column,last row,last column)", e.g. "(2,3,4,5)".
    std::string to_string() const {
        return "(" + std::to_string(first.row) + "," + std::to_string(first.col) + "," + std::to_string(last.row) +
               "," + std::to_string(last.col) + ")";
    }

    struct hash {
        std::size_t operator()(const range_t& r) const noexcept {
            std::size_t seed = 0;
            seed = hash_combine(seed, r.first.table_id);
            seed = hash_combine(seed, r.first.row);
            seed = hash_combine(seed, r.first.col);
            seed = hash_combine(seed, r.last.table_id);
            seed = hash_combine(seed, r.last.row);
            seed = hash_combine(seed, r.last.col);
            return seed;
        }
    };
};

// A set of ranges without duplicates (equality compares every field).
using range_set_t = std::unordered_set<range_t, range_t::hash>;

// True when 1 <= row <= 1048576 and 1 <= col <= 16384.
constexpr bool is_valid_cell(int row, int col) {
    return row >= 1 && row <= max_rows && col >= 1 && col <= max_cols;
}

}  // namespace kiv
