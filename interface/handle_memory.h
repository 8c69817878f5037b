// Memory of the objects the library hands out as handles (documents,
// workbooks, worksheets, styles, rich texts, tables, CSV policies).
//
// An address given out here is never given out again while the library is
// loaded, so a handle kept after its object died can never name a later
// object: the registry of live handles refuses it, whatever was allocated
// since. The memory itself goes back to the system a page at a time as the
// objects on a page die (and the page tables with it once a whole
// reservation is used up and empty); only the address space stays reserved.
#pragma once

#include <cstddef>

namespace kiv {

namespace handle_memory {

// Room for an object of `size` bytes, aligned to 16; never an address given
// out before. Throws std::bad_alloc when the system has no memory left.
void* allocate(std::size_t size);
// Gives back what allocate(size) returned.
void deallocate(void* object, std::size_t size) noexcept;

// Figures for tests and benchmarks: objects alive, and bytes of pages that
// hold them (or are being filled).
struct usage_t {
    std::size_t objects = 0;
    std::size_t page_bytes = 0;
};
usage_t usage() noexcept;

// Builds the allocator's state; called by the document registry before it
// builds anything, so that the state is destroyed after every handle object.
void prepare() noexcept;

}  // namespace handle_memory

// The base of every class whose objects are handles: they live in handle
// memory. Empty, so it adds nothing to the objects.
struct handle_allocated {
    static void* operator new(std::size_t size) { return handle_memory::allocate(size); }
    static void operator delete(void* object, std::size_t size) noexcept {
        handle_memory::deallocate(object, size);
    }
};

}  // namespace kiv
