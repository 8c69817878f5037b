// An index over one list of style records (fonts, fills, borders, cell
// formats) that finds the first entry equal to a record without a pass over
// the list. Records are filed under a key made from fields that their
// equality compares, so that equal records always share a key; the entries
// of one key are chained in ascending order, and the record type's own
// equality decides among them. The index follows the list lazily: entries
// appended to the list are filed by the next lookup, an entry changed in
// place is filed again through `replace`, and `clear` starts over (a list
// replaced or cut).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kiv::mta {

class record_index {
public:
    // A record's key; none for a record that equals no other record (a
    // value no comparison accepts, such as a NaN size).
    using key_t = std::optional<std::size_t>;

    // Only entries from `first` on are ever answered.
    explicit record_index(std::size_t first) : first_(first) {}

    void clear() {
        chains_.clear();
        next_.clear();
    }

    // The first entry of list[first, end) for which eq(entry, value) holds,
    // or -1. `key` gives a record's key_t.
    template <class T, class Key, class Eq>
    int find(const std::vector<T>& list, const T& value, std::size_t end, Key key, Eq eq) {
        end = std::min(end, list.size());
        if (filed__() > list.size()) clear();
        for (std::size_t i = filed__(); i < end; ++i) {
            next_.push_back(none);
            if (const key_t k = key(list[i])) append__(*k, static_cast<std::uint32_t>(i));
        }
        const key_t k = key(value);
        if (!k) {
            // Such a record can still be the very entry asked about.
            const T* data = list.data();
            if (&value >= data + first_ && &value < data + end && eq(value, value))
                return static_cast<int>(&value - data);
            return -1;
        }
        const auto chain = chains_.find(*k);
        if (chain == chains_.end()) return -1;
        for (std::uint32_t i = chain->second.head; i != none; i = next__(i))
            if (i < end && eq(list[i], value)) return static_cast<int>(i);
        return -1;
    }

    // Writes `value` over entry i of the list, moving the entry to its new key.
    template <class T, class Key>
    void replace(std::vector<T>& list, std::size_t i, const T& value, Key key) {
        if (i < first_ || i >= filed__()) {
            list[i] = value;
            return;
        }
        const auto pos = static_cast<std::uint32_t>(i);
        if (const key_t old = key(list[i])) unlink__(*old, pos);
        list[i] = value;
        if (const key_t now = key(list[i])) link__(*now, pos);
    }

private:
    static constexpr std::uint32_t none = UINT32_MAX;
    // The entries of one key: the first and the last, linked through next_.
    struct chain_t {
        std::uint32_t head;
        std::uint32_t tail;
    };

    std::size_t filed__() const { return first_ + next_.size(); }
    std::uint32_t& next__(std::uint32_t i) { return next_[i - first_]; }

    // Files entry i, which comes after every entry filed so far.
    void append__(std::size_t k, std::uint32_t i) {
        const auto [chain, made] = chains_.try_emplace(k, chain_t{i, i});
        if (made) return;
        next__(chain->second.tail) = i;
        chain->second.tail = i;
    }
    void unlink__(std::size_t k, std::uint32_t i) {
        const auto chain = chains_.find(k);
        if (chain == chains_.end()) return;
        chain_t& c = chain->second;
        std::uint32_t before = none;
        for (std::uint32_t at = c.head; at != none && at != i; at = next__(at)) before = at;
        if (before == none && c.head != i) return;  // not filed under this key
        const std::uint32_t after = next__(i);
        if (before == none) c.head = after;
        else next__(before) = after;
        if (c.tail == i) c.tail = before;
        next__(i) = none;
        if (c.head == none) chains_.erase(chain);
    }
    // Files entry i in its place among the entries of the key.
    void link__(std::size_t k, std::uint32_t i) {
        const auto [chain, made] = chains_.try_emplace(k, chain_t{i, i});
        if (made) return;
        chain_t& c = chain->second;
        std::uint32_t before = none;
        for (std::uint32_t at = c.head; at != none && at < i; at = next__(at)) before = at;
        if (before == none) {
            next__(i) = c.head;
            c.head = i;
        } else {
            next__(i) = next__(before);
            next__(before) = i;
        }
        if (next__(i) == none) c.tail = i;
    }

    std::unordered_map<std::size_t, chain_t> chains_;
    // For each filed entry (from first_ on), the next entry of its key.
    std::vector<std::uint32_t> next_;
    std::size_t first_;
};

}  // namespace kiv::mta
