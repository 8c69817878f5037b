// The sizes (EMU) of the rows or the columns of a table, keyed by 1-based
// line number, in a segment tree; a line without a size of its own holds the
// marker INT64_MAX. Not thread-safe: calls on one table are serialised by
// its owner.
#pragma once

#include "mta/table/style/rc/flat_segment_tree.h"

#include <cstdint>

namespace kiv::mta {

template <typename Key, typename Value>
class rc_hw;

template <>
class rc_hw<int, long long> {
public:
    using key_type = int;
    using value_type = long long;

    // The stored size of a line that has none of its own.
    static constexpr value_type default_marker = INT64_MAX;

    struct value_t {
        value_type value = default_marker;  // the stored size, or the marker
        bool found = false;                 // false when the key lies outside the tree
    };

    // A line of the layout: its number, its start (the total size of the
    // lines before it) and its size, in EMU.
    struct line_t {
        key_type line = 0;
        value_type start = 0;
        value_type size = 0;
        friend bool operator==(const line_t&, const line_t&) = default;
    };

    // Lines first..last, all at the default. Throws kiv::general_error
    // "Key out of range." when last < first or last is the largest int.
    rc_hw(key_type first, key_type last);
    virtual ~rc_hw();

    key_type first_key() const { return tree_.min_key(); }
    key_type last_key() const { return tree_.max_key() - 1; }

    // The stored size of a line (the marker when it has none).
    value_t get_value(key_type key) const;
    // The sum of the sizes of lines first..last, the marker counting as
    // `def`; 0 when last < first; saturates at the 64-bit limits. Throws
    // kiv::general_error "Key out of range." when first or last is not a line.
    value_type get_sum_value(value_type def, key_type first, key_type last) const;
    // True when every line of min(a, b)..max(a, b) has no size of its own;
    // false when any of them is not a line.
    bool all_default(key_type a, key_type b) const;
    // True when any line of min(a, b)..max(a, b) has no size of its own.
    // Throws "Key out of range." as get_sum_value does.
    bool any_default(key_type a, key_type b) const;

    // Stores `size` for lines first..last (clipped to the lines; nothing
    // when last < first); equal neighbours merge; the cursor goes back to
    // the first line. Pass default_marker to give lines back their default.
    // Returns whether anything changed.
    bool set_value(key_type first, key_type last, value_type size);

    // Opens n lines without a size of their own at line `at`: the sizes of
    // the lines from `at` on move n lines further and those pushed past the
    // last line are dropped. Nothing for n <= 0 or `at` not a line. The
    // cursor goes back to the first line.
    void insert_lines(key_type at, key_type n);
    // Removes lines min(a, b)..max(a, b): the sizes of later lines move back
    // and the freed lines at the end have no size of their own. Nothing
    // unless both are lines. The cursor goes back to the first line.
    void remove_lines(key_type a, key_type b);

    // The line under coordinate |coord| (EMU) when the lines are laid out
    // from 0 in order, each with its own size or `def`. A coordinate on a
    // boundary belongs to the line starting there; lines of size 0 (and
    // negative sizes, taken as 0) cover no coordinate; a coordinate past
    // the last line gives the last line. Walks from the cursor and leaves it
    // at the line found.
    line_t locate(value_type def, value_type coord) const;
    // The two walks of locate: forward for target >= the cursor's start,
    // backward below it (each hands over to the other otherwise).
    line_t traversed_forward_(value_type def, value_type target) const;
    line_t traversed_backward_(value_type def, value_type target) const;

    // The cursor: the line reached by the last walk and its start.
    key_type cursor_line() const { return cursor_line_; }
    value_type cursor_start() const { return cursor_start_; }
    // Back to the first line at 0.
    void reset_cursor() const;

    // Lookups through the search index (true, the default) or by walking
    // the leaves from the hint.
    void set_use_tree(bool use) { use_tree_ = use; }
    const dsst::flat_segment_tree& tree() const { return tree_; }

private:
    using pos_t = dsst::flat_segment_tree::const_iterator;

    // The run holding `key` (a line), through the hint; becomes the hint.
    pos_t find__(key_type key) const;
    // Throws "Key out of range." unless key is a line.
    void check_key__(key_type key) const;

    dsst::flat_segment_tree tree_;
    bool use_tree_ = true;
    mutable pos_t hint_;
    mutable key_type cursor_line_;
    mutable value_type cursor_start_ = 0;
};

}  // namespace kiv::mta
