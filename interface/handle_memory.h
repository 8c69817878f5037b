// Memory of the objects the library hands out as handles (documents,
// workbooks, worksheets, styles, rich texts, tables, CSV policies).
//
// An address given out here is not given out again until at least
// `quarantine` (2^20) more handles have been made, so a handle kept after
// its object died cannot name a later object for that long: the registry of
// live handles refuses it, whatever was allocated since. The memory goes
// back to the system a page at a time as the objects on a page die; the
// page's addresses wait out the quarantine and are then used again. So the
// address space held stays within what the most objects alive at once and
// the last 2^20 handles made need (about 128 MiB for 2^20 handles of the
// library's sizes), however many handles a process makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace kiv {

namespace handle_memory {

// The number of handles made after a handle's object died before its
// address may be given out again (counted from the last object made on the
// same page, so at least this many after the handle itself).
constexpr std::uint64_t quarantine = std::uint64_t{1} << 20;

// What allocate throws when the system gives no room: a std::bad_alloc
// whose text says so.
class out_of_memory : public std::bad_alloc {
public:
    const char* what() const noexcept override;
};

// Room for an object of `size` bytes, aligned to 16; no address given out
// to one of the last `quarantine` handles made. Throws out_of_memory when
// the system has no room left.
void* allocate(std::size_t size);
// Gives back what allocate(size) returned.
void deallocate(void* object, std::size_t size) noexcept;

// Figures for tests and benchmarks: objects alive, and bytes of pages that
// hold them (or are being filled).
struct usage_t {
    std::size_t objects = 0;
    std::size_t page_bytes = 0;
    std::size_t reserved_bytes = 0;  // address space held, pages waiting out the quarantine included
    std::uint64_t made = 0;          // objects allocated since the library was loaded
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
