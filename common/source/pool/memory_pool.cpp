/*
 * Hands out runs of equally sized units from large blocks, and can keep one or two property bytes
 * for each unit. Blocks form a list in order of creation, and each keeps its free runs in address
 * order, recorded inside the free units themselves. alloc() uses the first block whose longest
 * free run is big enough and appends a bigger block when none is; free() joins the returned units
 * with their free neighbours and gives a block back to the system once nothing in it is in use.
 * Callers must pass free() the unit count, as the pool does not record it. Nothing here locks.
 */
#include "common/source/pool/memory_pool.h"

#include "common/include/errors.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kiv {

namespace {

// Run lengths and unit indexes are stored in 32 bits, which sets this limit.
constexpr std::uint64_t max_units = 0xFFFFFFFFull;
constexpr const char* too_many_msg = "error: Out of the maximum quantity that can be allocated at a time.";
constexpr const char* not_allocated_msg = "error: There are unallocated units in the released units.";
constexpr const char* misaligned_msg = "error: The released address is not the start of a unit.";

// One system allocation: this header, the unit area, then the property arrays.
struct block_t {
    std::uint64_t capacity;      // units in the block
    std::uint64_t used;          // units handed out
    std::uint64_t largest_len;   // length of the longest free run, 0 when none
    unsigned char* first_free;   // first free run in address order
    unsigned char* largest_free; // the longest free run
    signed char* prop1;          // one byte per unit when kept
    signed char* prop2;
    block_t* next;

    unsigned char* units() { return reinterpret_cast<unsigned char*>(this + 1); }
};
// Keeps the unit area, which starts right after the header, as strictly aligned as the block
// itself.
static_assert(sizeof(block_t) % alignof(std::max_align_t) == 0);

// The record a free run keeps in its own first unit.
struct run_t {
    std::uint32_t length;  // units in the run
    std::uint32_t next;    // unit index of the next run; 0 for none
};

// Goes through memcpy because the unit area is raw storage in which callers keep objects of their
// own types.
run_t read_run(const unsigned char* p) {
    run_t r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

void write_run(unsigned char* p, run_t r) { std::memcpy(p, &r, sizeof r); }

}  // namespace

class memory_pool::impl {
public:
    impl(std::size_t unit, bool f1, bool f2, std::size_t initial) : flag1(f1), flag2(f2) {
        if (unit > SIZE_MAX - 3) throw std::bad_alloc();
        // Rounds up to a multiple of 4, at least 8: 5 gives 8, 9 gives 12, 13 gives 16. The check
        // before it keeps unit + 3 from wrapping.
        unit_size = unit <= 8 ? 8 : (unit + 3) / 4 * 4;
        if (initial > max_units) throw general_error(too_many_msg);
        if (initial > 0) first = new_block(std::max<std::uint64_t>(initial, 2));
    }
    impl(const impl&) = delete;
    impl& operator=(const impl&) = delete;
    ~impl() { release(); }

    // Frees the blocks whether or not units are still in use, so pointers into them become
    // invalid. The pool stays usable, as the next alloc() starts a new first block.
    void release() {
        while (first) {
            block_t* next = first->next;
            ::operator delete(first);
            first = next;
        }
    }

    // A wholly free block of `cap` units.
    block_t* new_block(std::uint64_t cap) {
        std::size_t area = 0;
        // The sizes are checked step by step, since a wrapped total would give an allocation
        // smaller than the block it describes.
        if (__builtin_mul_overflow(static_cast<std::size_t>(cap), unit_size, &area)) throw std::bad_alloc();
        const std::size_t props = (flag1 ? cap : 0) + (flag2 ? cap : 0);
        std::size_t total = sizeof(block_t);
        if (__builtin_add_overflow(total, area, &total) || __builtin_add_overflow(total, props, &total))
            throw std::bad_alloc();
        auto* b = static_cast<block_t*>(::operator new(total));
        b->capacity = cap;
        b->used = 0;
        b->largest_len = cap;
        b->first_free = b->units();
        b->largest_free = b->units();
        // The property arrays follow the units. With 4 units and both flags, prop1 takes the first
        // 4 bytes after the area and prop2 the next 4.
        signed char* after = reinterpret_cast<signed char*>(b->units() + area);
        b->prop1 = flag1 ? after : nullptr;
        b->prop2 = flag2 ? after + (flag1 ? cap : 0) : nullptr;
        // The property bytes are zeroed only here; take() and free() leave them alone, so a unit
        // handed out again still has its earlier values.
        if (props) std::memset(after, 0, props);
        b->next = nullptr;
        write_run(b->units(), {static_cast<std::uint32_t>(cap), 0});
        return b;
    }

    // Index 0 gives null, the end of the list; a run at unit 0 is reached through first_free
    // alone.
    unsigned char* run_at(block_t* b, std::uint32_t index) const {
        return index ? b->units() + std::size_t{index} * unit_size : nullptr;
    }
    std::uint32_t index_of(block_t* b, const unsigned char* p) const {
        return static_cast<std::uint32_t>(static_cast<std::size_t>(p - b->units()) / unit_size);
    }

    // The block whose unit area holds p, or null.
    block_t* find_block(const void* p) const {
        auto* q = static_cast<const unsigned char*>(p);
        for (block_t* b = first; b; b = b->next) {
            const unsigned char* u = b->units();
            if (q >= u && q < u + b->capacity * unit_size) return b;
        }
        return nullptr;
    }

    void rescan_largest(block_t* b) {
        b->largest_len = 0;
        b->largest_free = nullptr;
        for (unsigned char* p = b->first_free; p;) {
            const run_t r = read_run(p);
            // The strict comparison keeps the lowest of equally long runs. A full block ends with
            // length 0 and null.
            if (r.length > b->largest_len) {
                b->largest_len = r.length;
                b->largest_free = p;
            }
            p = run_at(b, r.next);
        }
    }

    // Takes n units from the first free run of b that holds them (b must have room).
    void* take(block_t* b, std::uint64_t n) {
        unsigned char* prev = nullptr;
        for (unsigned char* cur = b->first_free; cur;) {
            const run_t r = read_run(cur);
            if (r.length >= n) {
                std::uint32_t link = r.next;
                if (r.length > n) {
                    // The front of the run is handed out and the rest stays in the list at its new
                    // start. Taking 3 from a run of 10 at unit 0 leaves a run of 7 at unit 3.
                    unsigned char* rest = cur + n * unit_size;
                    write_run(rest, {static_cast<std::uint32_t>(r.length - n), r.next});
                    link = index_of(b, rest);
                }
                if (prev) {
                    run_t pr = read_run(prev);
                    pr.next = link;
                    write_run(prev, pr);
                } else {
                    b->first_free = run_at(b, link);  // a remainder never sits at index 0
                }
                // Cutting another run cannot change which is longest. The scan walks the list, so
                // it must come after the links are mended.
                if (cur == b->largest_free) rescan_largest(b);
                b->used += n;
                return cur;
            }
            prev = cur;
            cur = run_at(b, r.next);
        }
        return nullptr;
    }

    // A request for 0 units returns null, though it still creates the first block of a pool that
    // has none.
    void* alloc(std::size_t n) {
        if (n > max_units) throw general_error(too_many_msg);
        if (!first) first = new_block(std::max<std::uint64_t>(n, 2));
        if (n == 0) return nullptr;
        block_t* last = nullptr;
        for (block_t* b = first; b; b = b->next) {
            if (b->largest_len >= n) return take(b, n);
            last = b;
        }
        // Each new block is half as large again as the last one, or as large as the request if
        // that is more. From 2 units the capacities go 3, 4, 6, 9.
        const std::uint64_t grown = std::min(last->capacity + last->capacity / 2, max_units);
        last->next = new_block(std::max<std::uint64_t>(n, grown));
        return take(last->next, n);
    }

    // Null, a count of 0 and addresses outside the pool are ignored. The other checks come before
    // any change, so a throw leaves the pool as it was.
    void free(void* p, std::size_t n) {
        if (!p || n == 0) return;
        block_t* b = find_block(p);
        if (!b) return;
        auto* q = static_cast<unsigned char*>(p);
        const std::size_t offset = static_cast<std::size_t>(q - b->units());
        if (offset % unit_size != 0) throw general_error(misaligned_msg);
        const std::uint64_t idx = offset / unit_size;
        // Written as a subtraction so that a huge n cannot wrap around.
        if (n > b->capacity - idx) throw general_error(not_allocated_msg);

        // The free runs just before and just after the span; refuse overlaps.
        unsigned char* prev = nullptr;
        unsigned char* next = nullptr;
        for (unsigned char* cur = b->first_free; cur;) {
            const run_t r = read_run(cur);
            const std::uint64_t start = index_of(b, cur);
            // Compares half-open spans. With units 4 to 6 free, returning 3 units from 2 overlaps
            // at unit 4 and throws, while returning 2 from 2 only touches the run and passes.
            if (start < idx + n && idx < start + r.length) throw general_error(not_allocated_msg);
            if (start > idx) {
                next = cur;
                break;
            }
            prev = cur;
            cur = run_at(b, r.next);
        }

        // The span overlaps no free run, so when its length equals the used count these are the
        // block's last units in use, and the whole block goes.
        if (b->used == n) {
            unlink_block(b);
            return;
        }
        b->used -= n;

        // The block was full, so there is no list to join and the span becomes its only run.
        if (!b->first_free) {
            write_run(q, {static_cast<std::uint32_t>(n), 0});
            b->first_free = b->largest_free = q;
            b->largest_len = n;
            return;
        }

        run_t pr = prev ? read_run(prev) : run_t{0, 0};
        const run_t nr = next ? read_run(next) : run_t{0, 0};
        // Neighbours join when one ends exactly where the other starts. With units 0 to 1 and 5 to
        // 9 free, returning 2 to 4 gives a single run of 10 at unit 0.
        const bool merge_prev = prev && index_of(b, prev) + pr.length == idx;
        const bool merge_next = next && idx + n == index_of(b, next);
        unsigned char* run = nullptr;
        std::uint64_t len = 0;
        if (merge_prev) {
            pr.length = static_cast<std::uint32_t>(pr.length + n + (merge_next ? nr.length : 0));
            // The following run is absorbed, so the link must skip its record, which now lies
            // inside the joined run.
            if (merge_next) pr.next = nr.next;
            write_run(prev, pr);
            run = prev;
            len = pr.length;
        } else {
            len = n + (merge_next ? nr.length : 0);
            const std::uint32_t link = merge_next ? nr.next : (next ? index_of(b, next) : 0);
            write_run(q, {static_cast<std::uint32_t>(len), link});
            if (prev) {
                pr.next = static_cast<std::uint32_t>(idx);
                write_run(prev, pr);
            } else {
                b->first_free = q;
            }
            run = q;
        }
        // No rescan is needed, as freeing only lengthens runs. If the longest run was absorbed,
        // the joined one is longer still and replaces it here, so largest_free never points at a
        // run that is gone.
        if (len > b->largest_len || (run == b->first_free && len == b->largest_len)) {
            b->largest_len = len;
            b->largest_free = run;
        }
    }

    void unlink_block(block_t* b) {
        // Walks the links themselves, so the first block needs no special case. b must be in the
        // list.
        block_t** link = &first;
        while (*link != b) link = &(*link)->next;
        *link = b->next;
        ::operator delete(b);
    }

    bool flag1;
    bool flag2;
    std::size_t unit_size = 8;
    block_t* first = nullptr;
};

memory_pool::memory_pool(std::size_t unit_size, std::size_t initial_units)
    : impl_(std::make_unique<impl>(unit_size, false, false, initial_units)) {}

memory_pool::memory_pool(std::size_t unit_size, bool prop1, bool prop2)
    : impl_(std::make_unique<impl>(unit_size, prop1, prop2, 0)) {}

memory_pool::memory_pool(std::size_t unit_size, bool prop1, bool prop2, std::size_t initial_units)
    : impl_(std::make_unique<impl>(unit_size, prop1, prop2, initial_units)) {}

// Copies the settings only: the new pool has no blocks and shares no units with the other.
memory_pool::memory_pool(const memory_pool& other)
    : impl_(std::make_unique<impl>(other.impl_->unit_size, other.impl_->flag1, other.impl_->flag2, 0)) {}

// The pool moved from is left without an impl_, so the methods that go through it must not be
// called on it.
memory_pool::memory_pool(memory_pool&& other) noexcept = default;

memory_pool::~memory_pool() = default;

void* memory_pool::alloc(std::size_t n) { return impl_->alloc(n); }

void memory_pool::free(void* p, std::size_t n) { impl_->free(p, n); }

void memory_pool::release() { impl_->release(); }

std::size_t memory_pool::get_used_units() const {
    std::size_t used = 0;
    for (block_t* b = impl_->first; b; b = b->next) used += b->used;
    return used;
}

std::size_t memory_pool::get_unit_size() const { return impl_->unit_size; }

std::vector<std::size_t> memory_pool::block_capacities() const {
    std::vector<std::size_t> caps;
    for (block_t* b = impl_->first; b; b = b->next) caps.push_back(b->capacity);
    return caps;
}

namespace {

// The property byte of the unit holding p in `array` of block b.
signed char* prop_of(block_t* b, signed char* array, const void* p, std::size_t unit) {
    if (!b || !array) return nullptr;
    const auto offset = static_cast<std::size_t>(static_cast<const unsigned char*>(p) - b->units());
    // The division rounds down, so an address in the middle of a unit finds that unit's byte.
    return array + offset / unit;
}

}  // namespace

// Null when the pool keeps no such bytes or p is not in one of its blocks. The pointer is valid
// only while the block exists, which free() can end.
signed char* memory_pool::get_prop(const void* p) const {
    block_t* b = impl_->flag1 ? impl_->find_block(p) : nullptr;
    return b ? prop_of(b, b->prop1, p, impl_->unit_size) : nullptr;
}

signed char* memory_pool::get_add_prop(const void* p) const {
    block_t* b = impl_->flag2 ? impl_->find_block(p) : nullptr;
    return b ? prop_of(b, b->prop2, p, impl_->unit_size) : nullptr;
}

void memory_pool::set_prop(signed char value, const void* p) {
    if (signed char* q = get_prop(p)) *q = value;
}

void memory_pool::set_add_prop(signed char value, const void* p) {
    if (signed char* q = get_add_prop(p)) *q = value;
}

// Copies n units between pools with the same unit size; each span must fit inside one block. A
// null pointer or a count of 0 is a success with nothing done, and false means nothing was copied.
bool memory_pool::copy(const memory_pool& source_pool, const void* source, void* destination, std::size_t n) {
    if (!source || !destination || n == 0) return true;
    const std::size_t unit = impl_->unit_size;
    if (source_pool.impl_->unit_size != unit) return false;
    block_t* db = impl_->find_block(destination);
    block_t* sb = source_pool.impl_->find_block(source);
    if (!db || !sb) return false;
    const auto doff = static_cast<std::size_t>(static_cast<unsigned char*>(destination) - db->units());
    const auto soff = static_cast<std::size_t>(static_cast<const unsigned char*>(source) - sb->units());
    // Checked before the multiplication: once n is within the capacity, n * unit cannot overflow,
    // because the block's own area did not.
    if (n > db->capacity || n > sb->capacity) return false;
    const std::size_t bytes = n * unit;
    if (bytes > db->capacity * unit - doff || bytes > sb->capacity * unit - soff) return false;
    // memmove, because both spans may lie in the same block and overlap.
    std::memmove(destination, source, bytes);
    // Property bytes follow the units they belong to (by unit index).
    const std::size_t di = doff / unit, si = soff / unit;
    const std::size_t units = std::min<std::size_t>({n, db->capacity - di, sb->capacity - si});
    // Copied only when both pools keep the array; otherwise the destination's bytes stay as they
    // are.
    if (db->prop1 && sb->prop1) std::memmove(db->prop1 + di, sb->prop1 + si, units);
    if (db->prop2 && sb->prop2) std::memmove(db->prop2 + di, sb->prop2 + si, units);
    return true;
}

}  // namespace kiv
