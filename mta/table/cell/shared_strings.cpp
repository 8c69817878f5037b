/*
 * Stores plain and rich strings as entries addressed by an int index and returns views into them.
 * Entries sit in a deque, and a separate open-addressing hash table leads from a text and its kind
 * to the index. Adding plain text searches under a shared lock first and takes the mutex
 * exclusively only to append; removing an entry releases its index for reuse. Readers hold the
 * lock just for the lookup, so a returned view or pointer lasts only until its entry is removed.
 */
#include "mta/table/cell/shared_strings.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kiv::mta {

namespace {

struct string_item {
    long long use_count = 1;
    xml_space_enum space = xml_space_enum::___default;
    std::string text;
    std::unique_ptr<rich_text> rich;
};

// Spreads the bits over the whole word, since the low bits choose the slot and the upper 32 become
// the tag.
inline std::uint64_t mix64(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// Eight bytes at a time, the length and the kind mixed in.
std::uint64_t hash_key(std::string_view text, bool rich) {
    constexpr std::uint64_t mul = 0x9fb21c651e98df25ull;
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ (static_cast<std::uint64_t>(text.size()) * mul) ^
                      (rich ? 0x13c6ef372ull : 0x108416020ull);
    const char* p = text.data();
    std::size_t n = text.size();
    while (n >= 8) {
        // The text may start at any address, so the word is copied rather than read through a cast
        // pointer.
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * mul;
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    // The last 1 to 7 bytes are packed with the first one lowest, so "ab" gives 0x6261. Zero bytes
    // add nothing here; "a" and "a" followed by a NUL differ through the length mixed in above.
    if (n > 0) {
        std::uint64_t w = 0;
        for (std::size_t i = 0; i < n; ++i) w |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
        h = (h ^ w) * mul;
        h ^= h >> 29;
    }
    return mix64(h);
}

// One slot of the open-addressing index: the upper half of the key's hash
// and the entry's index (or one of the two markers below).
struct slot_t {
    std::uint32_t tag;
    std::int32_t index;
};
// An empty slot ends a search. A deleted one does not, because the key may sit further along the
// chain.
constexpr std::int32_t slot_empty = -1;
constexpr std::int32_t slot_deleted = -2;
// Must be a power of two: the probing code uses size - 1 as a bit mask.
constexpr std::size_t min_slots = 1024;

// Only the number matters and no other data is published through it, so relaxed ordering is
// enough.
std::atomic<long> stores_alive{0};

// The text a rich entry is kept under: its runs' texts joined, up to a NUL.
std::string rich_key(const rich_text& rt) {
    // The view refers to a std::string inside rt, so a NUL follows its end and strlen stops there
    // at the latest.
    const std::string_view joined = rt.get_string();
    return std::string(joined.substr(0, std::min(joined.size(), std::strlen(joined.data()))));
}

}  // namespace

// The mutex covers all members: shared for reading, exclusive for changing.
struct shared_strings_t::impl {
    mutable std::shared_mutex mutex;
    // Indexes of removed entries, which append__ hands out again. As a set it holds an index once,
    // even if remove is called again on a freed entry.
    std::unordered_set<std::uint64_t> free_indexes;
    // Growing a deque at the end does not move its elements, so views into the texts, short ones
    // stored inside the string object included, outlive later additions.
    std::deque<string_item> entries;
    // Linear probing over a power-of-two array; keys live in `entries`.
    std::vector<slot_t> slots = std::vector<slot_t>(min_slots, slot_t{0, slot_empty});
    std::size_t live = 0;     // slots holding an index
    std::size_t deleted = 0;  // slots marked deleted
    // The phonetic XML of the entries that carry one, by index (few entries
    // have one; entries are never indexed by it).
    std::unordered_map<int, std::string> phonetics;

    // Tests the bounds only. A freed index passes as well; until it is reused, its entry has an
    // empty text and no rich part.
    bool valid(int index) const { return index >= 0 && static_cast<std::size_t>(index) < entries.size(); }

    // The slot holding the key, or -1. Called with the mutex held.
    std::ptrdiff_t find__(std::string_view text, bool rich, std::uint64_t h) const {
        const std::size_t mask = slots.size() - 1;
        const auto tag = static_cast<std::uint32_t>(h >> 32);
        // The loop has no other end than a match or an empty slot, so the table must never fill
        // up; reserve_one__ sees to that. With 1024 slots the low 10 bits give the start, and slot
        // 1023 is followed by 0.
        for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
            const slot_t s = slots[i];
            if (s.index == slot_empty) return -1;
            if (s.index >= 0 && s.tag == tag) {
                const auto& e = entries[static_cast<std::size_t>(s.index)];
                // A plain and a rich entry with the same text are different keys.
                if ((e.rich != nullptr) == rich && e.text == text) return static_cast<std::ptrdiff_t>(i);
            }
        }
    }

    // For filling a new array during a rebuild: it compares no keys and leaves the live and
    // deleted counts alone.
    void place__(std::vector<slot_t>& into, std::uint64_t h, std::int32_t index) {
        const std::size_t mask = into.size() - 1;
        std::size_t i = static_cast<std::size_t>(h) & mask;
        while (into[i].index >= 0) i = (i + 1) & mask;
        into[i] = slot_t{static_cast<std::uint32_t>(h >> 32), index};
    }

    // Keeps at most half of the slots in use (deleted ones counted).
    void reserve_one__() {
        if ((live + deleted + 1) * 2 <= slots.size()) return;
        // Grows only as far as the live keys require. With 1024 slots, 100 live and 412 deleted,
        // the size stays and the rebuild just drops the markers; with 512 live and none deleted it
        // goes to 4096.
        std::size_t n = slots.size();
        while ((live + 1) * 4 > n) n *= 2;
        std::vector<slot_t> fresh(n, slot_t{0, slot_empty});
        for (const slot_t s : slots) {
            if (s.index < 0) continue;
            // A slot keeps only the upper half of the hash, so the full one is computed again from
            // the entry's text.
            const auto& e = entries[static_cast<std::size_t>(s.index)];
            place__(fresh, hash_key(e.text, e.rich != nullptr), s.index);
        }
        slots.swap(fresh);
        deleted = 0;
    }

    void insert_key__(std::uint64_t h, int index) {
        // Must come before the mask is taken, because it may replace the array with a larger one.
        // The caller has made sure that the key is not indexed yet.
        reserve_one__();
        const std::size_t mask = slots.size() - 1;
        std::size_t i = static_cast<std::size_t>(h) & mask;
        while (slots[i].index >= 0) i = (i + 1) & mask;
        // Taking over a marker turns a deleted slot into a live one, so the number of used slots
        // stays the same.
        if (slots[i].index == slot_deleted) --deleted;
        slots[i] = slot_t{static_cast<std::uint32_t>(h >> 32), index};
        ++live;
    }

    // Called with the mutex held exclusively. The key is indexed only when
    // no entry holds it yet (`index_key`).
    int append__(string_item&& item, std::uint64_t h, bool index_key) {
        int index;
        if (!free_indexes.empty()) {
            // The set has no order, so the index reused is an arbitrary one, not the lowest.
            const auto it = free_indexes.begin();
            index = static_cast<int>(*it);
            free_indexes.erase(it);
            entries[static_cast<std::size_t>(index)] = std::move(item);
        } else {
            index = static_cast<int>(entries.size());
            entries.push_back(std::move(item));
        }
        if (index_key) insert_key__(h, index);
        return index;
    }
};

shared_strings_t::shared_strings_t() : impl_(std::make_unique<impl>()) {
    stores_alive.fetch_add(1, std::memory_order_relaxed);
}

shared_strings_t::~shared_strings_t() { stores_alive.fetch_sub(1, std::memory_order_relaxed); }

long shared_strings_t::live_stores() { return stores_alive.load(std::memory_order_relaxed); }

// The text alone is the key: if it is already held, space is ignored and the entry keeps the value
// it was created with.
int shared_strings_t::add(xml_space_enum space, std::string_view text) {
    const std::uint64_t h = hash_key(text, false);
    {
        std::shared_lock lock(impl_->mutex);
        if (const auto s = impl_->find__(text, false, h); s >= 0) return impl_->slots[static_cast<std::size_t>(s)].index;
    }
    // A shared_mutex cannot be upgraded, so the shared lock is released before this one is taken.
    std::unique_lock lock(impl_->mutex);
    // Another thread may have added it between the two locks.
    if (const auto s = impl_->find__(text, false, h); s >= 0) return impl_->slots[static_cast<std::size_t>(s)].index;
    return impl_->append__(string_item{1, space, std::string(text), nullptr}, h, true);
}

// Gives the same indexes as calling add for each text in turn. The arrays run in parallel, and
// spaces is read only for texts that get a new entry.
void shared_strings_t::add_many(const std::string_view* texts, const xml_space_enum* spaces, std::size_t count,
                                int* indexes) {
    // Each step runs over the whole batch before the next, so that the
    // batch's slots, entries and entry texts are fetched from memory
    // together rather than one after the other.
    constexpr std::size_t batch = 64;
    std::uint64_t hashes[batch];
    const string_item* found[batch];  // the entry of the first slot with the key's tag
    int found_index[batch];
    std::size_t missing[batch];
    for (std::size_t done = 0; done < count; done += batch) {
        // A count of 100 makes one batch of 64 and one of 36.
        const std::size_t n = std::min(batch, count - done);
        std::size_t missed = 0;
        {
            std::shared_lock lock(impl_->mutex);
            const std::size_t mask = impl_->slots.size() - 1;
            // Good only under this lock, since an insertion by another thread may replace the
            // array.
            const slot_t* slots = impl_->slots.data();
            for (std::size_t i = 0; i < n; ++i) {
                hashes[i] = hash_key(texts[done + i], false);
                __builtin_prefetch(slots + (static_cast<std::size_t>(hashes[i]) & mask));
            }
            for (std::size_t i = 0; i < n; ++i) {
                found[i] = nullptr;
                const auto tag = static_cast<std::uint32_t>(hashes[i] >> 32);
                for (std::size_t k = static_cast<std::size_t>(hashes[i]) & mask;; k = (k + 1) & mask) {
                    const slot_t slot = slots[k];
                    if (slot.index == slot_empty) break;
                    // Stops at the first equal tag without comparing texts, which would read the
                    // entry before its prefetch has had time to work.
                    if (slot.index >= 0 && slot.tag == tag) {
                        found_index[i] = slot.index;
                        found[i] = &impl_->entries[static_cast<std::size_t>(slot.index)];
                        __builtin_prefetch(found[i]);
                        break;
                    }
                }
            }
            for (std::size_t i = 0; i < n; ++i) {
                if (found[i]) __builtin_prefetch(found[i]->text.data());
            }
            for (std::size_t i = 0; i < n; ++i) {
                const string_item* e = found[i];
                if (e && !e->rich && e->text == texts[done + i]) {
                    indexes[done + i] = found_index[i];
                    continue;
                }
                // Another key with the same tag may come first in the chain.
                const auto s = e ? impl_->find__(texts[done + i], false, hashes[i]) : -1;
                if (s >= 0) {
                    indexes[done + i] = impl_->slots[static_cast<std::size_t>(s)].index;
                } else {
                    // Positions within the batch, not within the whole input.
                    missing[missed++] = i;
                }
            }
        }
        // A batch whose texts are all held never takes the exclusive lock.
        if (missed == 0) continue;
        std::unique_lock lock(impl_->mutex);
        for (std::size_t k = 0; k < missed; ++k) {
            const std::size_t i = missing[k];
            const std::string_view text = texts[done + i];
            // Added by another thread, or earlier in this batch.
            if (const auto s = impl_->find__(text, false, hashes[i]); s >= 0) {
                indexes[done + i] = impl_->slots[static_cast<std::size_t>(s)].index;
                continue;
            }
            indexes[done + i] = impl_->append__(string_item{1, spaces[done + i], std::string(text), nullptr}, hashes[i], true);
        }
    }
}

// On a match rt is left as it was; otherwise its runs are moved into the store and rt ends up
// empty. The key is therefore taken beforehand.
int shared_strings_t::add_rich_text(rich_text& rt) {
    const std::string text = rich_key(rt);
    const std::uint64_t h = hash_key(text, true);
    std::unique_lock lock(impl_->mutex);
    const auto s = impl_->find__(text, true, h);
    if (s >= 0) {
        const int index = impl_->slots[static_cast<std::size_t>(s)].index;
        const auto& entry = impl_->entries[static_cast<std::size_t>(index)];
        // The key covers the text only, so the runs decide. If "ab" is held in bold and comes in
        // italic, the italic one is stored without being indexed, and a later italic "ab" gets a
        // further entry.
        if (entry.rich && *entry.rich == rt) return index;
    }
    return impl_->append__(
        string_item{1, xml_space_enum::___default, text, std::make_unique<rich_text>(std::move(rt))}, h, s < 0);
}

int shared_strings_t::add_with_phonetic(xml_space_enum space, std::string_view text, rich_text* rich,
                                        std::string phonetic) {
    std::string key = rich ? rich_key(*rich) : std::string(text);
    std::unique_lock lock(impl_->mutex);
    string_item item{1, space, std::move(key), nullptr};
    if (rich) {
        item.space = xml_space_enum::___default;
        item.rich = std::make_unique<rich_text>(std::move(*rich));
    }
    // Neither searched for nor indexed, so each call makes a new entry and add cannot return one
    // that carries phonetics. The hash is unused in that case, hence the 0.
    const int index = impl_->append__(std::move(item), 0, false);
    impl_->phonetics[index] = std::move(phonetic);
    return index;
}

void shared_strings_t::remove(int index) {
    std::unique_lock lock(impl_->mutex);
    if (!impl_->valid(index)) return;
    auto& entry = impl_->entries[static_cast<std::size_t>(index)];
    if (--entry.use_count > 0) return;
    const bool rich = entry.rich != nullptr;
    const auto s = impl_->find__(entry.text, rich, hash_key(entry.text, rich));
    // The key may lead to another entry with the same text, as unindexed ones exist; that entry's
    // slot must stay.
    if (s >= 0 && impl_->slots[static_cast<std::size_t>(s)].index == index) {
        // Marking it empty would cut off keys placed further along the same chain.
        impl_->slots[static_cast<std::size_t>(s)].index = slot_deleted;
        --impl_->live;
        ++impl_->deleted;
    }
    // Only now, since the search above compares against this text.
    entry.text.clear();
    entry.rich.reset();
    if (!impl_->phonetics.empty()) impl_->phonetics.erase(index);
    impl_->free_indexes.insert(static_cast<std::uint64_t>(index));
}

std::string_view shared_strings_t::get_string(int index, xml_space_enum* space) const {
    std::shared_lock lock(impl_->mutex);
    // For an index out of bounds, space is not written.
    if (!impl_->valid(index)) return {};
    const auto& item = impl_->entries[static_cast<std::size_t>(index)];
    if (space) *space = item.space;
    return item.text;
}

// One shared lock covers the whole call. Each batch first fetches the entries, then reads them, so
// that waits for memory overlap.
void shared_strings_t::get_strings(const int* indexes, std::size_t count, std::string_view* out) const {
    constexpr std::size_t batch = 16;
    const string_item* items[batch];
    std::shared_lock lock(impl_->mutex);
    for (std::size_t done = 0; done < count; done += batch) {
        const std::size_t n = std::min(batch, count - done);
        for (std::size_t i = 0; i < n; ++i) {
            const int index = indexes[done + i];
            items[i] = impl_->valid(index) ? &impl_->entries[static_cast<std::size_t>(index)] : nullptr;
            if (items[i]) __builtin_prefetch(items[i]);
        }
        for (std::size_t i = 0; i < n; ++i) {
            out[done + i] = items[i] ? std::string_view(items[i]->text) : std::string_view();
            // A prefetch does not fault, so the null data of an empty view needs no test.
            __builtin_prefetch(out[done + i].data());
        }
    }
}

std::string_view shared_strings_t::get_phonetic(int index) const {
    std::shared_lock lock(impl_->mutex);
    if (impl_->phonetics.empty()) return {};
    const auto it = impl_->phonetics.find(index);
    // Map elements stay in place when the map grows, so the view holds until remove erases the
    // element.
    return it == impl_->phonetics.end() ? std::string_view() : std::string_view(it->second);
}

// Null for a plain entry as well as for an index out of bounds. The entry keeps ownership.
const rich_text* shared_strings_t::get_rich_text(int index) const {
    std::shared_lock lock(impl_->mutex);
    if (!impl_->valid(index)) return nullptr;
    return impl_->entries[static_cast<std::size_t>(index)].rich.get();
}

bool shared_strings_t::is_richtext(int index) const { return get_rich_text(index) != nullptr; }

unsigned long shared_strings_t::size() const {
    std::shared_lock lock(impl_->mutex);
    // Counts indexed keys, so entries with phonetics and further rich entries under a held key are
    // left out.
    return impl_->live;
}

}  // namespace kiv::mta
