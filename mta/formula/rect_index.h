// A spatial index of rectangles of cells with exact and overlapping
// searches. Single cells, the common case, live in a map ordered by column
// and row, with a hash index beside it for exact searches.
//
// Rectangles of more than one cell live in a dense array of slots, found by
// their corners through an open-addressing hash table, and in a grid of
// buckets for overlapping searches. A rectangle belongs to the size class
// of its height and width rounded up to powers of two; each class has its
// own grid, of tiles at least as large as its rectangles, and a rectangle
// sits in the one tile holding its top-left corner. A search looks, in each
// class holding rectangles, at the tiles where the corner of a rectangle
// meeting it can lie (or at all of the class's rectangles, when they are
// fewer than those tiles), so no search walks rectangles far from it and
// every insertion and removal takes constant time: moving all the
// rectangles of a sheet (a row edit) costs in proportion to their number,
// with no rebuild.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/include/coord.h"

namespace kiv::mta::formula {

namespace rect_detail {

inline std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

inline std::uint64_t pack(int a, int b) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

// A hash table of keys to 32-bit values with linear probing, kept at most a
// quarter full: the keys of neighbouring rectangles sit in runs of buckets
// (see key4_hash), and the room keeps the runs of occupied buckets that a
// search or an erase walks short. An erase shifts the entries after it
// back, so no tombstones build up however many keys come and go.
template <typename K, typename Hash>
class flat_table {
public:
    static constexpr std::uint32_t none = UINT32_MAX;

    std::uint32_t find(const K& key) const {
        if (size_ == 0) return none;
        for (std::size_t i = Hash{}(key) & mask_;; i = (i + 1) & mask_) {
            const entry_t& e = entries_[i];
            if (e.value == none) return none;
            if (e.key == key) return e.value;
        }
    }
    // Adds a key not held yet.
    void insert(const K& key, std::uint32_t value) {
        if ((size_ + 1) * 4 > entries_.size()) grow__();
        std::size_t i = Hash{}(key) & mask_;
        while (entries_[i].value != none) i = (i + 1) & mask_;
        entries_[i] = entry_t{key, value};
        ++size_;
    }
    // Changes the value of a key held.
    void set(const K& key, std::uint32_t value) {
        for (std::size_t i = Hash{}(key) & mask_;; i = (i + 1) & mask_) {
            if (entries_[i].key == key && entries_[i].value != none) {
                entries_[i].value = value;
                return;
            }
        }
    }
    void erase(const K& key) {
        if (size_ == 0) return;
        std::size_t i = Hash{}(key) & mask_;
        for (;; i = (i + 1) & mask_) {
            if (entries_[i].value == none) return;
            if (entries_[i].key == key) break;
        }
        entries_[i].value = none;
        --size_;
        // Entries after the gap whose home is not between it and them move back.
        for (std::size_t j = (i + 1) & mask_; entries_[j].value != none; j = (j + 1) & mask_) {
            const std::size_t home = Hash{}(entries_[j].key) & mask_;
            if (((j - home) & mask_) >= ((j - i) & mask_)) {
                entries_[i] = entries_[j];
                entries_[j].value = none;
                i = j;
            }
        }
    }
    void clear() {
        entries_.clear();
        size_ = 0;
        mask_ = 0;
    }
    std::size_t size() const { return size_; }

private:
    struct entry_t {
        K key{};
        std::uint32_t value = none;
    };

    void grow__() {
        std::vector<entry_t> old = std::move(entries_);
        entries_.assign(std::max<std::size_t>(16, old.size() * 2), entry_t{});
        mask_ = entries_.size() - 1;
        for (const entry_t& e : old) {
            if (e.value == none) continue;
            std::size_t i = Hash{}(e.key) & mask_;
            while (entries_[i].value != none) i = (i + 1) & mask_;
            entries_[i] = e;
        }
    }

    std::vector<entry_t> entries_;
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
};

}  // namespace rect_detail

// IsLive: a function object telling whether a value is live.
template <typename V, typename IsLive>
class rect_index {
public:
    struct point_type {
        int d[2];  // row, column
    };
    struct extent_type {
        point_type start, end;
        bool is_point() const { return start.d[0] == end.d[0] && start.d[1] == end.d[1]; }
    };

    // The rectangle of a range, corners in any order.
    static extent_type extent_of(const range_t& r) {
        return extent_type{{{std::min(r.first.row, r.last.row), std::min(r.first.col, r.last.col)}},
                           {{std::max(r.first.row, r.last.row), std::max(r.first.col, r.last.col)}}};
    }

    // The live value stored at exactly this rectangle; null when none.
    V* find(const extent_type& e) {
        if (e.is_point()) {
            auto it = point_index_.find(key__(e));
            return it == point_index_.end() ? nullptr : it->second;
        }
        const std::uint32_t s = by_corners_.find(key4__(e));
        return s == by_corners_.none ? nullptr : &slots_[s].value;
    }

    // Adds a rectangle that has no entry yet and answers its value, empty
    // (as the owner left a value it emptied, or default-made), to be filled.
    V& insert(const extent_type& e) {
        if (e.is_point()) {
            auto [it, inserted] = points_[e.start.d[1]].try_emplace(e.start.d[0]);
            if (inserted) point_index_.emplace(key__(e), &it->second);
            return it->second;
        }
        std::uint32_t s;
        if (!free_.empty()) {
            s = free_.back();
            free_.pop_back();
        } else {
            s = static_cast<std::uint32_t>(slots_.size());
            slots_.emplace_back();
        }
        slot_t& slot = slots_[s];
        slot.extent = e;
        slot.used = true;
        by_corners_.insert(key4__(e), s);
        place__(s);
        ++live_;
        return slot.value;
    }

    // Kept for callers that record many changes at once; every change takes
    // effect at once. The end sweeps tiles left empty.
    void begin_batch() { batch_ = true; }
    void end_batch() {
        batch_ = false;
        if (live_ == 0) {
            release__();
            return;
        }
        for (class_t& c : classes_) {
            if (c.empty_tiles > 64 && c.empty_tiles > c.tiles.size() / 2) sweep__(c);
        }
    }

    // The owner emptied the value of the rectangle: its entry goes (the
    // value object stays for reuse). Values found before are not to be used
    // after `killed`.
    void killed(const extent_type& e) {
        if (e.is_point()) {
            auto c = points_.find(e.start.d[1]);
            if (c == points_.end()) return;
            if (c->second.erase(e.start.d[0]) != 0) point_index_.erase(key__(e));
            if (c->second.empty()) points_.erase(c);
            return;
        }
        const std::uint32_t s = by_corners_.find(key4__(e));
        if (s == by_corners_.none || IsLive{}(slots_[s].value)) return;
        by_corners_.erase(key4__(e));
        unplace__(s);
        slots_[s].used = false;
        free_.push_back(s);
        --live_;
        if (live_ == 0 && !batch_) release__();
    }

    // Calls f with each live value whose rectangle meets `e` (borders included).
    template <typename F>
    void for_each_overlapping(const extent_type& e, F&& f) const {
        for (auto c = points_.lower_bound(e.start.d[1]); c != points_.end() && c->first <= e.end.d[1]; ++c) {
            for (auto r = c->second.lower_bound(e.start.d[0]); r != c->second.end() && r->first <= e.end.d[0]; ++r) {
                if (IsLive{}(r->second)) f(r->second);
            }
        }
        if (live_ == 0) return;
        const auto meets = [&e](const item_t& x) {
            return x.r1 <= e.end.d[0] && e.start.d[0] <= x.r2 && x.c1 <= e.end.d[1] && e.start.d[1] <= x.c2;
        };
        for (const class_t& c : classes_) {
            if (c.count == 0) continue;
            // Rectangles of the class meeting e have their corner in rows
            // r1 - height + 1 .. r2 and columns c1 - width + 1 .. c2.
            const std::int64_t tr1 = floor_div(std::int64_t{e.start.d[0]} - c.max_h + 1, c.tile_h);
            const std::int64_t tr2 = floor_div(e.end.d[0], c.tile_h);
            const std::int64_t tc1 = floor_div(std::int64_t{e.start.d[1]} - c.max_w + 1, c.tile_w);
            const std::int64_t tc2 = floor_div(e.end.d[1], c.tile_w);
            const std::uint64_t span = static_cast<std::uint64_t>(tr2 - tr1 + 1) * static_cast<std::uint64_t>(tc2 - tc1 + 1);
            if (span >= c.tiles.size() - c.empty_tiles) {
                // Fewer tiles held than in the span: each held tile is
                // looked at, and its rectangles only when it is in the span.
                for (const tile_t& t : c.tiles) {
                    const auto tr = static_cast<int>(static_cast<std::uint32_t>(t.key >> 32));
                    const auto tc = static_cast<int>(static_cast<std::uint32_t>(t.key));
                    if (tr < tr1 || tr > tr2 || tc < tc1 || tc > tc2) continue;
                    for (const item_t& x : t.items) {
                        if (meets(x) && IsLive{}(slots_[x.slot].value)) f(slots_[x.slot].value);
                    }
                }
                continue;
            }
            for (std::int64_t tr = tr1; tr <= tr2; ++tr) {
                for (std::int64_t tc = tc1; tc <= tc2; ++tc) {
                    const std::uint32_t t = c.by_tile.find(rect_detail::pack(static_cast<int>(tr), static_cast<int>(tc)));
                    if (t == c.by_tile.none) continue;
                    for (const item_t& x : c.tiles[t].items) {
                        if (meets(x) && IsLive{}(slots_[x.slot].value)) f(slots_[x.slot].value);
                    }
                }
            }
        }
    }

    bool empty() const { return points_.empty() && live_ == 0; }

private:
    struct key4_t {
        int a, b, c, d;
        friend bool operator==(const key4_t&, const key4_t&) = default;
    };
    // Rectangles of one size whose top rows lie in the same run of 16 rows
    // of a column land in neighbouring buckets, in the order of their rows:
    // a walk down the rows (a row edit moving every formula) then reads and
    // writes the table in runs rather than all over it.
    struct key4_hash {
        std::size_t operator()(const key4_t& k) const noexcept {
            const std::uint64_t size = rect_detail::pack(k.c - k.a, k.d - k.b);
            const std::uint64_t run = rect_detail::mix64(rect_detail::pack(k.a >> 4, k.b) ^ rect_detail::mix64(size));
            return static_cast<std::size_t>((run << 4) | (static_cast<std::uint32_t>(k.a) & 15u));
        }
    };
    struct key64_hash {
        std::size_t operator()(std::uint64_t k) const noexcept { return rect_detail::mix64(k); }
    };
    static key4_t key4__(const extent_type& e) { return {e.start.d[0], e.start.d[1], e.end.d[0], e.end.d[1]}; }

    static std::uint64_t key__(const extent_type& e) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.start.d[1])) << 32) |
               static_cast<std::uint32_t>(e.start.d[0]);
    }

    static std::int64_t floor_div(std::int64_t a, std::int64_t b) {
        const std::int64_t q = a / b;
        return (a % b != 0 && a < 0) ? q - 1 : q;
    }

    // A rectangle in a tile: its corners and its slot.
    struct item_t {
        int r1, c1, r2, c2;
        std::uint32_t slot;
    };
    struct tile_t {
        std::uint64_t key;
        std::vector<item_t> items;
    };
    // The rectangles of at most max_h rows and max_w columns, by tile.
    struct class_t {
        std::int64_t max_h, max_w, tile_h, tile_w;
        std::vector<tile_t> tiles;
        rect_detail::flat_table<std::uint64_t, key64_hash> by_tile;
        std::size_t count = 0;
        std::size_t empty_tiles = 0;
    };
    struct slot_t {
        extent_type extent{};
        V value{};
        std::uint32_t cls = 0, tile = 0, at = 0;
        bool used = false;
    };

    // Tiles of a class hold at least this many rows and columns.
    static constexpr std::int64_t min_tile_h = 32;
    static constexpr std::int64_t min_tile_w = 8;
    static constexpr int size_bits = 33;  // heights and widths up to 2^32

    static int bits_of(std::int64_t span) { return std::bit_width(static_cast<std::uint64_t>(span - 1)); }

    std::uint32_t class_for__(const extent_type& e) {
        const int hb = bits_of(std::int64_t{e.end.d[0]} - e.start.d[0] + 1);
        const int wb = bits_of(std::int64_t{e.end.d[1]} - e.start.d[1] + 1);
        if (class_of_.empty()) class_of_.assign(size_bits * size_bits, UINT32_MAX);
        std::uint32_t& c = class_of_[hb * size_bits + wb];
        if (c == UINT32_MAX) {
            c = static_cast<std::uint32_t>(classes_.size());
            class_t added;
            added.max_h = std::int64_t{1} << hb;
            added.max_w = std::int64_t{1} << wb;
            added.tile_h = std::max(added.max_h, min_tile_h);
            added.tile_w = std::max(added.max_w, min_tile_w);
            classes_.push_back(std::move(added));
        }
        return c;
    }

    void place__(std::uint32_t s) {
        slot_t& slot = slots_[s];
        const extent_type& e = slot.extent;
        slot.cls = class_for__(e);
        class_t& c = classes_[slot.cls];
        const std::uint64_t key = rect_detail::pack(static_cast<int>(floor_div(e.start.d[0], c.tile_h)),
                                                    static_cast<int>(floor_div(e.start.d[1], c.tile_w)));
        std::uint32_t t = c.by_tile.find(key);
        if (t == c.by_tile.none) {
            t = static_cast<std::uint32_t>(c.tiles.size());
            c.tiles.push_back(tile_t{key, {}});
            c.by_tile.insert(key, t);
        } else if (c.tiles[t].items.empty()) {
            --c.empty_tiles;
        }
        std::vector<item_t>& items = c.tiles[t].items;
        slot.tile = t;
        slot.at = static_cast<std::uint32_t>(items.size());
        items.push_back(item_t{e.start.d[0], e.start.d[1], e.end.d[0], e.end.d[1], s});
        ++c.count;
    }

    void unplace__(std::uint32_t s) {
        const slot_t& slot = slots_[s];
        class_t& c = classes_[slot.cls];
        std::vector<item_t>& items = c.tiles[slot.tile].items;
        if (slot.at + 1 != items.size()) {
            items[slot.at] = items.back();
            slots_[items[slot.at].slot].at = slot.at;
        }
        items.pop_back();
        if (items.empty()) ++c.empty_tiles;
        --c.count;
        if (!batch_ && c.empty_tiles > 64 && c.empty_tiles > c.tiles.size() / 2) sweep__(c);
    }

    // Nothing left: the memory of a sheet emptied of formulas goes (kept
    // during a batch, where the rectangles come back).
    void release__() {
        slots_.clear();
        free_.clear();
        by_corners_.clear();
        classes_.clear();
        class_of_.clear();
    }

    // The class without its empty tiles.
    void sweep__(class_t& c) {
        std::vector<tile_t> kept;
        kept.reserve(c.tiles.size() - c.empty_tiles);
        c.by_tile.clear();
        for (tile_t& t : c.tiles) {
            if (t.items.empty()) continue;
            const auto at = static_cast<std::uint32_t>(kept.size());
            for (const item_t& x : t.items) slots_[x.slot].tile = at;
            c.by_tile.insert(t.key, at);
            kept.push_back(std::move(t));
        }
        c.tiles = std::move(kept);
        c.empty_tiles = 0;
    }

    std::map<int, std::map<int, V>> points_;  // column -> row -> value
    // The same single cells by (column, row), for exact searches.
    std::unordered_map<std::uint64_t, V*> point_index_;
    // Rectangles of more than one cell; unused slots are listed in free_.
    std::vector<slot_t> slots_;
    std::vector<std::uint32_t> free_;
    rect_detail::flat_table<key4_t, key4_hash> by_corners_;
    std::vector<class_t> classes_;
    std::vector<std::uint32_t> class_of_;  // by height bits * size_bits + width bits
    std::size_t live_ = 0;
    bool batch_ = false;
};

}  // namespace kiv::mta::formula
