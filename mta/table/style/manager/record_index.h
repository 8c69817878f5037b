// An index over one list of style records (fonts, fills, borders, cell
// formats) that finds the first entry equal to a record without a pass over
// the list. Records are filed under a key made from fields that their
// equality compares, so that equal records always share a key; the entries
// of one key are chained in ascending order, and the record type's own
// equality decides among them. The index follows the list lazily: entries
// appended to the list are filed by the next lookup, an entry changed in
// place is filed again through `replace`, and `clear` starts over (a list
// replaced or cut).
//
// The chains hang off a flat open-addressing table (linear probing, grown by
// doubling) whose slots hold a 32-bit tag of the key and the first and last
// entry of the chain, so that a lookup reads one or two adjacent slots and
// touches a record only to compare it. Keys whose tags meet share a chain;
// the chain stays in ascending order and equality still decides, so the
// answer is the same.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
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
        slots_.clear();
        used_ = 0;
        next_.clear();
    }

    // The first entry of list[first, end) for which eq(entry, value) holds,
    // or -1. `key` gives a record's key_t.
    template <class T, class Key, class Eq>
    int find(const std::vector<T>& list, const T& value, std::size_t end, Key key, Eq eq) {
        end = std::min(end, list.size());
        file__(list, end, key);
        return lookup__(list, value, end, key(value), eq);
    }

    // The first entry of list[first, limit) equal to `value`; else `value`
    // appended to the list and its index, or -1 (nothing appended) when the
    // list already holds `limit` entries. The key worked out for the lookup
    // files the appended entry: it is not hashed again.
    template <class T, class V, class Key, class Eq>
    int find_or_add(std::vector<T>& list, V&& value, std::size_t limit, Key key, Eq eq) {
        const std::size_t end = std::min(limit, list.size());
        file__(list, end, key);
        const key_t k = key(value);
        const int found = lookup__(list, value, end, k, eq);
        if (found >= 0) return found;
        if (list.size() >= limit) return -1;
        list.push_back(std::forward<V>(value));
        const std::size_t i = list.size() - 1;
        // Filed now only when every entry before it is; the next lookup files
        // it otherwise.
        if (i >= first_ && i == filed__()) file_one__(i, k);
        return static_cast<int>(i);
    }

    // Writes `value` over entry i of the list, moving the entry to its new key.
    template <class T, class Key>
    void replace(std::vector<T>& list, std::size_t i, const T& value, Key key) {
        if (i < first_ || i >= filed__()) {
            list[i] = value;
            return;
        }
        const auto pos = static_cast<std::uint32_t>(i);
        if (const key_t old = key(list[i])) unlink__(tag_of(*old), pos);
        list[i] = value;
        if (const key_t now = key(list[i])) link__(tag_of(*now), pos);
    }

private:
    static constexpr std::uint32_t none = UINT32_MAX;
    // One chain: the tag of its key and its first and last entry, linked
    // through next_. A slot whose head is none is free.
    struct slot_t {
        std::uint32_t tag;
        std::uint32_t head;
        std::uint32_t tail;
    };

    // The tag of a key: its bits mixed (the keys are combined hashes whose
    // low bits alone spread poorly) and folded to 32 bits. The tag also
    // gives the slot a chain starts its search from.
    static std::uint32_t tag_of(std::size_t key) {
        std::uint64_t h = key;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 33;
        return static_cast<std::uint32_t>(h);
    }

    std::size_t filed__() const { return first_ + next_.size(); }
    std::uint32_t& next__(std::uint32_t i) { return next_[i - first_]; }

    template <class T, class Key>
    void file__(const std::vector<T>& list, std::size_t end, Key key) {
        if (filed__() > list.size()) clear();
        for (std::size_t i = filed__(); i < end; ++i) file_one__(i, key(list[i]));
    }
    // Files entry i (== filed__()), which comes after every entry filed so far.
    void file_one__(std::size_t i, const key_t& k) {
        next_.push_back(none);
        if (k) append__(tag_of(*k), static_cast<std::uint32_t>(i));
    }

    template <class T, class Eq>
    int lookup__(const std::vector<T>& list, const T& value, std::size_t end, const key_t& k, Eq eq) {
        if (!k) {
            // Such a record can still be the very entry asked about.
            const T* data = list.data();
            if (&value >= data + first_ && &value < data + end && eq(value, value))
                return static_cast<int>(&value - data);
            return -1;
        }
        const slot_t* s = find_slot__(tag_of(*k));
        if (!s) return -1;
        for (std::uint32_t i = s->head; i != none; i = next__(i))
            if (i < end && eq(list[i], value)) return static_cast<int>(i);
        return -1;
    }

    slot_t* find_slot__(std::uint32_t tag) {
        if (slots_.empty()) return nullptr;
        for (std::size_t at = tag & mask_;; at = (at + 1) & mask_) {
            slot_t& s = slots_[at];
            if (s.head == none) return nullptr;
            if (s.tag == tag) return &s;
        }
    }
    // The slot of `tag`, taken (head none) when the tag has none yet.
    slot_t& slot_for__(std::uint32_t tag) {
        if (slot_t* s = find_slot__(tag)) return *s;
        // At most three quarters of the slots are taken.
        if ((used_ + 1) * 4 > slots_.size() * 3) grow__();
        std::size_t at = tag & mask_;
        while (slots_[at].head != none) at = (at + 1) & mask_;
        ++used_;
        slots_[at].tag = tag;
        return slots_[at];
    }
    void grow__() {
        std::vector<slot_t> old(std::max<std::size_t>(16, slots_.size() * 2), slot_t{0, none, none});
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        for (const slot_t& s : old) {
            if (s.head == none) continue;
            std::size_t at = s.tag & mask_;
            while (slots_[at].head != none) at = (at + 1) & mask_;
            slots_[at] = s;
        }
    }
    // Frees slot `at`, moving later slots of its run back so that every
    // remaining slot stays reachable from its starting slot.
    void erase_slot__(std::size_t at) {
        std::size_t hole = at;
        for (std::size_t j = (hole + 1) & mask_; slots_[j].head != none; j = (j + 1) & mask_) {
            const std::size_t home = slots_[j].tag & mask_;
            // Slot j may fill the hole when its home does not lie in (hole, j].
            if (((j - home) & mask_) >= ((j - hole) & mask_)) {
                slots_[hole] = slots_[j];
                hole = j;
            }
        }
        slots_[hole].head = none;
        --used_;
    }

    // Files entry i, which comes after every entry filed so far.
    void append__(std::uint32_t tag, std::uint32_t i) {
        slot_t& s = slot_for__(tag);
        if (s.head == none) {
            s.head = s.tail = i;
            return;
        }
        next__(s.tail) = i;
        s.tail = i;
    }
    void unlink__(std::uint32_t tag, std::uint32_t i) {
        slot_t* s = find_slot__(tag);
        if (!s) return;
        std::uint32_t before = none;
        for (std::uint32_t at = s->head; at != none && at != i; at = next__(at)) before = at;
        if (before == none && s->head != i) return;  // not filed under this key
        const std::uint32_t after = next__(i);
        if (before == none) s->head = after;
        else next__(before) = after;
        if (s->tail == i) s->tail = before;
        next__(i) = none;
        if (s->head == none) erase_slot__(static_cast<std::size_t>(s - slots_.data()));
    }
    // Files entry i in its place among the entries of the key.
    void link__(std::uint32_t tag, std::uint32_t i) {
        slot_t& s = slot_for__(tag);
        if (s.head == none) {
            s.head = s.tail = i;
            next__(i) = none;
            return;
        }
        std::uint32_t before = none;
        for (std::uint32_t at = s.head; at != none && at < i; at = next__(at)) before = at;
        if (before == none) {
            next__(i) = s.head;
            s.head = i;
        } else {
            next__(i) = next__(before);
            next__(before) = i;
        }
        if (next__(i) == none) s.tail = i;
    }

    std::vector<slot_t> slots_;  // empty, or a power of two of them
    std::size_t mask_ = 0;       // slots_.size() - 1 once there are slots
    std::size_t used_ = 0;       // slots taken
    // For each filed entry (from first_ on), the next entry of its key.
    std::vector<std::uint32_t> next_;
    std::size_t first_;
};

}  // namespace kiv::mta
