// Memory of the objects the library hands out as handles (documents,
// workbooks, worksheets, styles, rich texts, tables, CSV policies).
//
// Handles are counted by kind, every time a C function returns one (given):
// an address that held a handle given out is not given to another object
// until at least `quarantine` (2^20) more handles of that handle's kind have
// been given out after its last return, so a handle kept after its object
// died cannot name a later object for that long: the registry of live
// handles refuses it, whatever was allocated since. Objects of different
// kinds never share a page; objects a caller never got (a worksheet's
// scratch style until a call returns it) count for nothing: their places
// serve again at once, also on a page whose other places wait. A page goes
// back to the system once nothing on it lives or waits, and serves again for
// any kind. So the address space held stays within what the most objects
// alive at once and, for each kind, the last 2^20 handles of it given out
// need (pages of 4 KiB: about 100 MiB for 2^20 styles, 150 MiB for rich
// texts, 115 MiB for worksheets, about 1 GiB for every kind at once),
// however many handles a process makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace kiv {

namespace handle_memory {

// The kinds of handles; each counts its own.
enum class kind_t : std::uint8_t { document, workbook, worksheet, style, richtext, tabledef, policy };
constexpr std::size_t kind_count = 7;

// The number of handles of a kind given out after a handle of that kind
// before its address may be given to another object (counted from the last
// handle given out of those on the same page, so at least this many after
// the handle itself).
constexpr std::uint64_t quarantine = std::uint64_t{1} << 20;

// What allocate throws when the system gives no room: a std::bad_alloc
// whose text says so.
class out_of_memory : public std::bad_alloc {
public:
    const char* what() const noexcept override;
};

// Room for an object of `size` bytes of a kind, aligned to 16; no address
// of a handle among the last `quarantine` of any kind given out. Throws
// out_of_memory when the system has no room left.
void* allocate(std::size_t size, kind_t kind);
// Gives back what allocate(size, kind) returned.
void deallocate(void* object, std::size_t size) noexcept;
// The object (any address inside it) is handed to a caller: once it dies,
// its address waits out the quarantine of its kind, counted from this
// return. Every C function that returns a handle calls it, every time (a
// return with no handle of the kind given out since the last one of its
// page costs two atomic loads; another, two atomic operations).
void given(const void* object) noexcept;
// `object`, given (see above): for `return given_out(...)`.
template <class T>
T* given_out(T* object) noexcept {
    if (object) given(object);
    return object;
}

// Figures for tests and benchmarks: objects alive, and bytes of pages that
// hold them (or are being filled).
struct usage_t {
    std::size_t objects = 0;
    std::size_t waiting = 0;         // places of dead objects given out, waiting out the quarantine
    std::size_t page_bytes = 0;
    std::size_t waiting_page_bytes = 0;  // pages gone back to the system, waiting whole
    std::size_t reserved_bytes = 0;  // address space held, pages waiting out the quarantine included
    std::uint64_t made = 0;          // objects allocated since the library was loaded
    std::uint64_t given[kind_count] = {};  // handles given out, by kind
};
usage_t usage() noexcept;

// For tests only: the quarantine counts `handles` from now on (0: back to
// `quarantine`), so that a test sees it end without making millions of
// handles. The library never calls it.
void set_quarantine_for_tests(std::uint64_t handles) noexcept;

// Builds the allocator's state; called by the document registry before it
// builds anything, so that the state is destroyed after every handle object.
void prepare() noexcept;

}  // namespace handle_memory

// The base of every class whose objects are handles of a kind: they live in
// handle memory. Empty, so it adds nothing to the objects.
template <handle_memory::kind_t Kind>
struct handle_allocated {
    static void* operator new(std::size_t size) { return handle_memory::allocate(size, Kind); }
    static void operator delete(void* object, std::size_t size) noexcept {
        handle_memory::deallocate(object, size);
    }
};

}  // namespace kiv
