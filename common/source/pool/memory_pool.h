// A pool of fixed-size units carved from large blocks, for structures with
// many small nodes of one size. Optionally keeps one or two signed property
// bytes per unit. Not thread-safe: a pool belongs to one owner.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace kiv {

class memory_pool {
public:
    class impl;

    // `unit_size` bytes per unit (rounded up to a multiple of 4, at least 8).
    // With `initial_units` > 0 the first block (at least 2 units) is made at
    // once, else at the first allocation. Counts above 0xFFFFFFFF throw
    // kiv::general_error.
    memory_pool(std::size_t unit_size, std::size_t initial_units);
    // Keeps the first / second property byte per unit when the flag is set.
    memory_pool(std::size_t unit_size, bool prop1, bool prop2);
    memory_pool(std::size_t unit_size, bool prop1, bool prop2, std::size_t initial_units);
    // (unit size, flag 1, initial units); any integer count but a bool.
    template <std::integral N>
        requires(!std::same_as<N, bool>)
    memory_pool(std::size_t unit_size, bool prop1, N initial_units)
        : memory_pool(unit_size, prop1, false, count__(initial_units)) {}

    // An empty pool with the same unit size and flags; no unit is copied.
    memory_pool(const memory_pool& other);
    // Takes over the other pool's blocks; the moved-from pool may only be destroyed.
    memory_pool(memory_pool&& other) noexcept;
    memory_pool& operator=(const memory_pool&) = delete;
    memory_pool& operator=(memory_pool&&) = delete;
    // Returns every block to the system.
    ~memory_pool();

    // n consecutive units; null for n = 0. Throws kiv::general_error
    // "error: Out of the maximum quantity that can be allocated at a time."
    // for n > 0xFFFFFFFF.
    void* alloc(std::size_t n);
    // Returns n units starting at p. Null p, n = 0 or an address outside the
    // pool do nothing. Units already free, or a span running past its block,
    // throw kiv::general_error "error: There are unallocated units in the
    // released units."; a p that is not the start of a unit throws too.
    // Nothing changes when it throws.
    void free(void* p, std::size_t n);
    // Returns every block; the pool stays usable.
    void release();

    // Units handed out, over all blocks.
    std::size_t get_used_units() const;
    // The rounded unit size in bytes.
    std::size_t get_unit_size() const;
    // Capacities of the blocks in chain order (diagnostics).
    std::vector<std::size_t> block_capacities() const;

    // The first / second property byte of the unit containing p (p may point
    // anywhere inside the unit); null when the flag is off or p is not ours.
    signed char* get_prop(const void* p) const;
    signed char* get_add_prop(const void* p) const;
    // Stores a property byte of the unit containing p; nothing when the flag
    // is off or p is not ours.
    void set_prop(signed char value, const void* p);
    void set_add_prop(signed char value, const void* p);

    // Copies n units (and the property bytes both pools keep) from `source`
    // in `source_pool` to `destination` in this pool. True, copying nothing,
    // for a null address or n = 0; false when either address lies in no
    // block of its pool, when either span runs past its block, or when the
    // unit sizes differ.
    bool copy(const memory_pool& source_pool, const void* source, void* destination, std::size_t n);

private:
    template <std::integral N>
    static std::size_t count__(N n) {
        if constexpr (std::is_signed_v<N>) {
            if (n < 0) return SIZE_MAX;  // refused as too large
        }
        return static_cast<std::size_t>(n);
    }

    std::unique_ptr<impl> impl_;
};

}  // namespace kiv
