/*
 * Keeps line sizes as runs in a segment tree; a line without its own size holds default_marker and
 * takes the default passed with the call. Two caches speed up reads: the hint, a tree position
 * where the next lookup starts, and the cursor, a line with the summed size of those before it.
 * Edits renew or drop both. locate() walks from the cursor to a coordinate and leaves the cursor
 * on the line found. Const calls write these caches too, so even reads of one object must not
 * overlap between threads.
 */
#include "mta/table/style/rc/rc_hw.h"

#include "common/include/errors.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace kiv::mta {

namespace {

using value_type = rc_hw<int, long long>::value_type;

constexpr const char* out_of_range_msg = "Key out of range.";

// The tree takes an exclusive end, so INT_MAX cannot be the last key: one past it does not fit an
// int.
int checked_end(int first, int last) {
    if (last < first || last == INT_MAX) throw general_error(out_of_range_msg);
    return last + 1;
}

// a * b, held at the 64-bit limit of the result's sign on overflow.
value_type sat_mul(value_type a, value_type b) {
    value_type r;
    if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
    return r;
}

// A sum overflows only when both terms have the same sign, so the sign of b tells which limit was
// passed.
value_type sat_add(value_type a, value_type b) {
    value_type r;
    if (__builtin_add_overflow(a, b, &r)) return b < 0 ? INT64_MIN : INT64_MAX;
    return r;
}

// The size a walk gives a line: its own, else the default; never below 0.
value_type walk_size(value_type stored, value_type def) {
    const value_type s = stored == rc_hw<int, long long>::default_marker ? def : stored;
    return s < 0 ? 0 : s;
}

}  // namespace

rc_hw<int, long long>::rc_hw(key_type first, key_type last)
    : tree_(first, checked_end(first, last), default_marker), cursor_line_(first) {}

rc_hw<int, long long>::~rc_hw() = default;

void rc_hw<int, long long>::check_key__(key_type key) const {
    if (key < tree_.min_key() || key >= tree_.max_key()) throw general_error(out_of_range_msg);
}

rc_hw<int, long long>::pos_t rc_hw<int, long long>::find__(key_type key) const {
    auto [pos, found] = use_tree_ ? tree_.search_tree(hint_, key) : tree_.search(hint_, key);
    // A failed lookup returns end(), which is no useful start, so the old hint is kept.
    if (found) hint_ = pos;
    return pos;
}

// A line without its own size gives default_marker with true, so callers have to tell the marker
// from a real size.
rc_hw<int, long long>::value_t rc_hw<int, long long>::get_value(key_type key) const {
    if (key < tree_.min_key() || key >= tree_.max_key()) return {};
    return {find__(key).value(), true};
}

value_type rc_hw<int, long long>::get_sum_value(value_type def, key_type first, key_type last) const {
    check_key__(first);
    check_key__(last);
    if (last < first) return 0;
    value_type sum = 0;
    // The end leaf's key is one past the last valid key, so the loop stops there without a
    // separate test.
    for (pos_t it = find__(first); it.key() <= last; ++it) {
        const long long count = static_cast<long long>(std::min(it.end_key() - 1, last)) - std::max(it.key(), first) + 1;
        const value_type size = it.value() == default_marker ? def : it.value();
        value_type part;
        // count > 0, so an overflow goes the way of the size's sign.
        if (__builtin_mul_overflow(count, size, &part) || __builtin_add_overflow(sum, part, &sum))
            return size < 0 ? INT64_MIN : INT64_MAX;
    }
    return sum;
}

bool rc_hw<int, long long>::all_default(key_type a, key_type b) const {
    if (a > b) std::swap(a, b);
    // Lines outside the range make the answer false here, while any_default throws for them.
    if (a < tree_.min_key() || b >= tree_.max_key()) return false;
    for (pos_t it = find__(a); it.key() <= b; ++it) {
        if (it.value() != default_marker) return false;
    }
    return true;
}

bool rc_hw<int, long long>::any_default(key_type a, key_type b) const {
    if (a > b) std::swap(a, b);
    check_key__(a);
    check_key__(b);
    for (pos_t it = find__(a); it.key() <= b; ++it) {
        if (it.value() == default_marker) return true;
    }
    return false;
}

bool rc_hw<int, long long>::set_value(key_type first, key_type last, value_type size) {
    if (last < first) return false;
    // One past last is taken in 64 bits, so INT_MAX is accepted and then clipped to the range.
    const long long end = std::min<long long>(static_cast<long long>(last) + 1, tree_.max_key());
    auto [pos, changed] = tree_.insert(hint_, first, static_cast<key_type>(end), size);
    // end() comes back only for a span that is empty after clipping; nothing changed then, and the
    // old hint is still live.
    if (pos != tree_.end()) hint_ = pos;
    reset_cursor();
    return changed;
}

void rc_hw<int, long long>::insert_lines(key_type at, key_type n) {
    if (n <= 0 || at < tree_.min_key() || at >= tree_.max_key()) return;
    tree_.shift_right(at, n);
    // The shift may have freed or moved the leaf the hint points to.
    hint_ = pos_t();
    reset_cursor();
}

void rc_hw<int, long long>::remove_lines(key_type a, key_type b) {
    if (a > b) std::swap(a, b);
    if (a < tree_.min_key() || b >= tree_.max_key()) return;
    tree_.shift_left(a, b + 1);
    hint_ = pos_t();
    reset_cursor();
}

// The first line starts at 0 whatever the sizes are, so this pair is right after any edit.
void rc_hw<int, long long>::reset_cursor() const {
    cursor_line_ = tree_.min_key();
    cursor_start_ = 0;
}

rc_hw<int, long long>::line_t rc_hw<int, long long>::locate(value_type def, value_type coord) const {
    // A negative coordinate counts by its distance from 0; INT64_MIN has no positive counterpart
    // and becomes INT64_MAX.
    const value_type target = coord >= 0 ? coord : (coord == INT64_MIN ? INT64_MAX : -coord);
    // The cursor's start was summed with the default of an earlier walk, so a different def needs
    // reset_cursor() first.
    return target >= cursor_start_ ? traversed_forward_(def, target) : traversed_backward_(def, target);
}

rc_hw<int, long long>::line_t rc_hw<int, long long>::traversed_forward_(value_type def, value_type target) const {
    if (target < cursor_start_) return traversed_backward_(def, target);
    key_type line = cursor_line_;
    value_type start = cursor_start_;  // start <= target throughout
    value_type size = 0;
    for (pos_t it = find__(line);; ++it) {
        const key_type end = it.end_key();
        size = walk_size(it.value(), def);
        const value_type span = sat_mul(end - line, size);
        if (size > 0 && target - start < span) {
            const value_type k = (target - start) / size;
            line = static_cast<key_type>(line + k);
            start += k * size;
            break;
        }
        if (end == tree_.max_key()) {  // past the last line: stay on it
            start = sat_add(start, sat_mul(end - 1 - line, size));
            line = end - 1;
            break;
        }
        start = sat_add(start, span);
        line = end;
    }
    cursor_line_ = line;
    cursor_start_ = start;
    return {line, start, size};
}

rc_hw<int, long long>::line_t rc_hw<int, long long>::traversed_backward_(value_type def, value_type target) const {
    if (target >= cursor_start_) return traversed_forward_(def, target);
    key_type line = cursor_line_;
    value_type start = cursor_start_;  // target < start throughout
    value_type size = 0;
    if (line > tree_.min_key()) {
        // The cursor's own line starts after target, so the walk begins with the run of the line
        // before it.
        for (pos_t it = find__(line - 1);; --it) {
            size = walk_size(it.value(), def);
            const value_type span = sat_mul(line - it.key(), size);
            // A gap equal to the span still belongs to this run: target is then the start of its
            // first line.
            if (size > 0 && start - target <= span) {
                const value_type gap = start - target;
                const value_type back = gap / size + (gap % size != 0 ? 1 : 0);
                line = static_cast<key_type>(line - back);
                start -= back * size;
                break;
            }
            start -= span;
            line = it.key();
            if (line == tree_.min_key()) break;
        }
    }
    if (target < start) {  // only when the cursor was out of step: restart from the top
        // After the reset the cursor's start is 0 and target is not negative, so the forward walk
        // cannot hand back to this one.
        reset_cursor();
        return traversed_forward_(def, target);
    }
    cursor_line_ = line;
    cursor_start_ = start;
    return {line, start, size};
}

}  // namespace kiv::mta
