// A run-length array: a sorted list of (start key, value) runs over a closed
// integer key range, for per-row and per-column properties of a sheet.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace kiv {

template <typename K, typename V>
class segment_array {
public:
    struct element_t {
        K start;
        V value;
    };
    using runs_t = std::vector<element_t>;
    using iterator = typename runs_t::iterator;
    using const_iterator = typename runs_t::const_iterator;

    // One run (lowest, default) over the keys lowest..highest.
    segment_array(K lowest, K highest, const V& def)
        : lowest_(lowest), highest_(highest), default_(def), runs_{{lowest, def}} {}

    K lowest() const { return lowest_; }
    K highest() const { return highest_; }
    const V& default_value() const { return default_; }
    const runs_t& runs() const { return runs_; }
    std::size_t run_count() const { return runs_.size(); }
    iterator begin() { return runs_.begin(); }
    iterator end() { return runs_.end(); }
    const_iterator begin() const { return runs_.begin(); }
    const_iterator end() const { return runs_.end(); }

    // The value at `key`; the key must lie within the key range.
    const V& get(K key) const { return find_run(key)->value; }

    // The run holding `key` (the key must lie within the key range).
    const_iterator find_run(K key) const {
        auto it = std::upper_bound(runs_.begin(), runs_.end(), key,
                                   [](K k, const element_t& e) { return k < e.start; });
        return it == runs_.begin() ? it : std::prev(it);
    }
    iterator find_run(K key) {
        auto it = std::upper_bound(runs_.begin(), runs_.end(), key,
                                   [](K k, const element_t& e) { return k < e.start; });
        return it == runs_.begin() ? it : std::prev(it);
    }

    // The last key of the run at `it`.
    K run_end(const_iterator it) const {
        auto next = std::next(it);
        return next == runs_.end() ? highest_ : static_cast<K>(next->start - 1);
    }

    // Every key from min(a, b) to max(a, b), clipped to the key range, takes
    // `value`. Returns the run holding the value at the span's first key, or
    // end() when the span lies wholly outside the key range.
    iterator set_value(K a, K b, const V& value);

    // Deletes keys a..b: later keys move down by n = b - a + 1 and the last n
    // keys take the default. Nothing happens unless lowest <= a <= b <= highest.
    void remove(K a, K b);

    // Opens n keys at `at`: runs starting after `at` move up by n (those
    // pushed past the highest key are dropped), then keys at..at + n - 1
    // (clipped) take `value`. Nothing for n <= 0 or `at` outside the range.
    void insert(K at, K n, const V& value);

    // A new default: the keys that hold the old one take `def` (neighbours
    // that become equal are joined), and so do the keys remove and clear
    // leave from now on.
    void set_default(const V& def);

    // Back to the single default run; the storage is kept.
    void clear() {
        runs_.clear();
        runs_.push_back({lowest_, default_});
    }

    // Key first + k takes source's value at source_first + k for k in
    // 0..last - first. Nothing happens when last < first. Copying from the
    // array itself reads an unchanged copy.
    void copy_from(const segment_array& source, K first, K last, K source_first);

private:
    K lowest_;
    K highest_;
    V default_;
    runs_t runs_;
};

template <typename K, typename V>
typename segment_array<K, V>::iterator segment_array<K, V>::set_value(K a, K b, const V& value) {
    K lo = std::min(a, b);
    K hi = std::max(a, b);
    if (hi < lowest_ || lo > highest_) return runs_.end();
    lo = std::max(lo, lowest_);
    hi = std::min(hi, highest_);

    // Start side: choose the run P that holds the value from lo on.
    std::size_t r = static_cast<std::size_t>(find_run(lo) - runs_.begin());
    std::size_t p;
    K r_end = run_end(runs_.begin() + r);
    if (runs_[r].start == lo) {
        if (r > 0 && runs_[r - 1].value == value) {
            p = r - 1;
        } else if (runs_[r].value == value) {
            p = r;
        } else if (r_end == lo) {
            runs_[r].value = value;
            if (r + 1 < runs_.size() && runs_[r + 1].value == value) {
                runs_.erase(runs_.begin() + r + 1);
            }
            p = r;
        } else {
            runs_[r].start = static_cast<K>(lo + 1);
            runs_.insert(runs_.begin() + r, element_t{lo, value});
            p = r;
        }
    } else if (runs_[r].value == value) {
        p = r;
    } else if (r_end == lo) {
        if (r + 1 < runs_.size() && runs_[r + 1].value == value) {
            runs_[r + 1].start = lo;
            p = r + 1;
        } else {
            runs_.insert(runs_.begin() + r + 1, element_t{lo, value});
            p = r + 1;
        }
    } else {
        const V old = runs_[r].value;
        element_t pieces[2] = {{lo, value}, {static_cast<K>(lo + 1), old}};
        runs_.insert(runs_.begin() + r + 1, std::begin(pieces), std::end(pieces));
        p = r + 1;
    }

    // End side: S is the run now holding hi.
    std::size_t s = static_cast<std::size_t>(find_run(hi) - runs_.begin());
    if (s <= p) return runs_.begin() + p;
    K s_end = run_end(runs_.begin() + s);
    std::size_t erase_from = p + 1;
    std::size_t erase_to;  // one past the last run removed
    if (runs_[s].value == value) {
        erase_to = s + 1;
    } else if (hi < s_end) {
        runs_[s].start = static_cast<K>(hi + 1);
        erase_to = s;
    } else {
        erase_to = s + 1;
        if (s + 1 < runs_.size() && runs_[s + 1].value == value) erase_to = s + 2;
    }
    if (erase_to > erase_from) {
        runs_.erase(runs_.begin() + erase_from, runs_.begin() + erase_to);
    }
    return runs_.begin() + p;
}

template <typename K, typename V>
void segment_array<K, V>::remove(K a, K b) {
    if (!(a <= b && a >= lowest_ && b <= highest_)) return;
    const K n = static_cast<K>(b - a + 1);
    auto r = find_run(a);
    if (run_end(r) < b) r = set_value(a, b, r->value);
    std::size_t idx = static_cast<std::size_t>(r - runs_.begin());
    std::size_t shift_from;
    if (runs_[idx].start == a && run_end(runs_.begin() + idx) == b) {
        runs_.erase(runs_.begin() + idx);
        shift_from = idx;
    } else {
        shift_from = idx + 1;
    }
    for (std::size_t i = shift_from; i < runs_.size(); ++i) runs_[i].start = static_cast<K>(runs_[i].start - n);
    // Removing the first run leaves the next one starting at `a`, or the array
    // empty; the first run must start at the lowest key.
    if (!runs_.empty() && runs_.front().start != lowest_) {
        runs_.insert(runs_.begin(), element_t{lowest_, default_});
    }
    if (runs_.empty() || !(runs_.back().value == default_)) {
        runs_.push_back({static_cast<K>(highest_ - n + 1), default_});
    }
    // Neighbours that became equal after the shift are merged.
    auto last = std::unique(runs_.begin(), runs_.end(),
                            [](const element_t& x, const element_t& y) { return x.value == y.value; });
    runs_.erase(last, runs_.end());
}

template <typename K, typename V>
void segment_array<K, V>::insert(K at, K n, const V& value) {
    if (n <= 0 || at < lowest_ || at > highest_) return;
    std::size_t i = static_cast<std::size_t>(find_run(at) - runs_.begin()) + 1;
    std::size_t keep = runs_.size();
    for (std::size_t j = i; j < runs_.size(); ++j) {
        const long long moved = static_cast<long long>(runs_[j].start) + n;
        if (moved > static_cast<long long>(highest_)) {
            keep = j;
            break;
        }
        runs_[j].start = static_cast<K>(moved);
    }
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(keep), runs_.end());
    const long long end = std::min(static_cast<long long>(at) + n - 1, static_cast<long long>(highest_));
    set_value(at, static_cast<K>(end), value);
}

template <typename K, typename V>
void segment_array<K, V>::set_default(const V& def) {
    for (element_t& run : runs_)
        if (run.value == default_) run.value = def;
    default_ = def;
    auto last = std::unique(runs_.begin(), runs_.end(),
                            [](const element_t& x, const element_t& y) { return x.value == y.value; });
    runs_.erase(last, runs_.end());
}

template <typename K, typename V>
void segment_array<K, V>::copy_from(const segment_array& source, K first, K last, K source_first) {
    if (last < first) return;
    if (&source == this) {
        segment_array temp(lowest_, highest_, default_);
        temp.copy_from(*this, source_first, static_cast<K>(source_first + (last - first)), source_first);
        copy_from(temp, first, last, source_first);
        return;
    }
    K src = source_first;
    const K src_last = static_cast<K>(source_first + (last - first));
    auto it = source.find_run(src);
    while (src <= src_last && it != source.runs_.end()) {
        K piece_end = std::min(source.run_end(it), src_last);
        set_value(static_cast<K>(first + (src - source_first)), static_cast<K>(first + (piece_end - source_first)),
                  it->value);
        if (piece_end == src_last) break;
        src = static_cast<K>(piece_end + 1);
        ++it;
    }
}

}  // namespace kiv
