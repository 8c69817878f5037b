// Cell positions and ranges. Rows and columns are 1-based; a table id of 0
// means no particular table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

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

// A set of ranges without duplicates (equality compares every field) that
// keeps the order the ranges came in: a list read from a file ("A1:B2 D4")
// is written back in its own order, and two saves of one workbook agree.
// Finding, adding and removing a range take constant time on average. Two
// sets are equal when they hold the same ranges, in any order.
class range_set_t {
public:
    using value_type = range_t;
    using key_type = range_t;
    using size_type = std::size_t;
    using const_iterator = std::list<range_t>::const_iterator;
    using iterator = const_iterator;

    range_set_t() = default;
    range_set_t(std::initializer_list<range_t> ranges) { insert(ranges.begin(), ranges.end()); }
    template <class It>
    range_set_t(It first, It last) {
        insert(first, last);
    }
    range_set_t(const range_set_t& other) { insert(other.begin(), other.end()); }
    range_set_t(range_set_t&&) noexcept = default;
    range_set_t& operator=(const range_set_t& other) {
        if (this != &other) {
            clear();
            insert(other.begin(), other.end());
        }
        return *this;
    }
    range_set_t& operator=(range_set_t&&) noexcept = default;

    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    const_iterator cbegin() const { return items_.begin(); }
    const_iterator cend() const { return items_.end(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() {
        items_.clear();
        places_.clear();
    }
    void reserve(std::size_t count) { places_.reserve(count); }
    void swap(range_set_t& other) noexcept {
        items_.swap(other.items_);
        places_.swap(other.places_);
    }

    // Adds the range at the end unless the set holds it.
    std::pair<const_iterator, bool> insert(const range_t& range) {
        const auto found = places_.find(range);
        if (found != places_.end()) return {found->second, false};
        const auto at = items_.insert(items_.end(), range);
        places_.emplace(range, at);
        return {at, true};
    }
    template <class It>
    void insert(It first, It last) {
        for (; first != last; ++first) insert(*first);
    }
    template <class... Args>
    std::pair<const_iterator, bool> emplace(Args&&... args) {
        return insert(range_t{std::forward<Args>(args)...});
    }
    std::size_t erase(const range_t& range) {
        const auto found = places_.find(range);
        if (found == places_.end()) return 0;
        items_.erase(found->second);
        places_.erase(found);
        return 1;
    }
    const_iterator erase(const_iterator at) {
        places_.erase(*at);
        return items_.erase(at);
    }
    const_iterator find(const range_t& range) const {
        const auto found = places_.find(range);
        return found == places_.end() ? items_.end() : const_iterator(found->second);
    }
    std::size_t count(const range_t& range) const { return places_.count(range); }
    bool contains(const range_t& range) const { return places_.count(range) != 0; }

    friend bool operator==(const range_set_t& a, const range_set_t& b) {
        if (a.size() != b.size()) return false;
        for (const range_t& range : a)
            if (!b.contains(range)) return false;
        return true;
    }

private:
    std::list<range_t> items_;
    std::unordered_map<range_t, std::list<range_t>::iterator, range_t::hash> places_;
};

// True when 1 <= row <= 1048576 and 1 <= col <= 16384.
constexpr bool is_valid_cell(int row, int col) {
    return row >= 1 && row <= max_rows && col >= 1 && col <= max_cols;
}

}  // namespace kiv
