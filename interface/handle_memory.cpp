#include "interface/handle_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define KIV_HANDLE_MEMORY_ASAN 1
#endif

namespace kiv::handle_memory {

namespace {

// Objects are placed in pages taken in address order from reservations of
// address space; a page is never taken twice. Each page begins with a
// header that counts the objects on it; an object larger than a page gets a
// run of pages of its own, counted by the header of its first page. Objects
// of one size share pages (one size class per exact size, rounded to 16
// bytes: the library has a handful of handle classes). A page whose objects
// are all gone, and that no longer takes new ones, goes back to the system
// (its memory reads as zeros if touched; nothing touches it). A reservation
// whose pages were all taken and have all gone back is mapped anew without
// access: its page tables go, its addresses stay reserved.

constexpr std::size_t alignment = 16;
constexpr std::size_t reservation_bytes = std::size_t{64} << 20;
// Pages that went back but were not yet handed to the system: adjacent ones
// go in one call. At most this many bytes wait.
constexpr std::size_t pending_limit = std::size_t{256} << 10;

struct reservation_t;

struct alignas(alignment) page_header_t {
    reservation_t* reservation;
    std::uint32_t live;   // objects on the page (or in the run)
    std::uint32_t pages;  // 1, or the length of a large object's run
};

struct reservation_t {
    char* base = nullptr;
    std::size_t size = 0;
    char* next = nullptr;         // the first page never taken
    std::size_t pages_taken = 0;  // taken and not yet gone back
    bool exhausted = false;       // no page will be taken from it again
};

struct size_class_t {
    std::size_t slot = 0;
    page_header_t* page = nullptr;  // the page being filled, null when none
    std::size_t next = 0;           // offset of the next free slot in it
};

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

class allocator_t {
public:
    allocator_t() : m_page(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) {}

    // At unload, after every handle object died: the address space goes.
    // Objects still alive (none in a library that released everything) keep
    // their memory.
    ~allocator_t() {
        if (m_objects != 0) return;
        for (reservation_t* r : m_reservations) release_reservation(*r, false);
        for (const auto& [base, size] : m_retired) unmap(base, size);
        for (reservation_t* r : m_reservations) delete r;
    }

    allocator_t(const allocator_t&) = delete;
    allocator_t& operator=(const allocator_t&) = delete;

    void* allocate(std::size_t size) {
        const std::size_t slot = round_up(std::max<std::size_t>(size, 1), alignment);
        std::lock_guard lock(m_mutex);
        char* object = nullptr;
        if (sizeof(page_header_t) + 2 * slot > m_page) {
            // One object per page run.
            const std::size_t pages = round_up(sizeof(page_header_t) + slot, m_page) / m_page;
            page_header_t* header = take_pages(pages);
            header->live = 1;
            object = reinterpret_cast<char*>(header + 1);
        } else {
            size_class_t& c = size_class(slot);
            if (!c.page || c.next + slot > m_page) {
                page_header_t* full = c.page;
                c.page = take_pages(1);
                c.next = sizeof(page_header_t);
                if (full && full->live == 0) page_gone(full);
            }
            object = reinterpret_cast<char*>(c.page) + c.next;
            c.next += slot;
            ++c.page->live;
        }
        ++m_objects;
#if defined(KIV_HANDLE_MEMORY_ASAN)
        ASAN_UNPOISON_MEMORY_REGION(object, slot);
#endif
        return object;
    }

    void deallocate(void* object, std::size_t size) noexcept {
        if (!object) return;
#if defined(KIV_HANDLE_MEMORY_ASAN)
        // A call through a dead handle object shows as a use after free.
        ASAN_POISON_MEMORY_REGION(object, round_up(std::max<std::size_t>(size, 1), alignment));
#else
        (void)size;
#endif
        auto* header = reinterpret_cast<page_header_t*>(reinterpret_cast<std::uintptr_t>(object) & ~(m_page - 1));
        std::lock_guard lock(m_mutex);
        --m_objects;
        if (--header->live != 0) return;
        // The page being filled stays until it is full.
        for (const size_class_t& c : m_classes)
            if (c.page == header) return;
        page_gone(header);
    }

    usage_t usage() {
        std::lock_guard lock(m_mutex);
        std::size_t pages = 0;
        for (const reservation_t* r : m_reservations) pages += r->pages_taken;
        return {m_objects, pages * m_page};
    }

private:
    size_class_t& size_class(std::size_t slot) {
        for (size_class_t& c : m_classes)
            if (c.slot == slot) return c;
        m_classes.push_back({slot, nullptr, 0});
        return m_classes.back();
    }

    // `pages` pages never taken before, with their header set.
    page_header_t* take_pages(std::size_t pages) {
        const std::size_t bytes = pages * m_page;
        reservation_t* r = m_reservations.empty() ? nullptr : m_reservations.back();
        if (!r || r->exhausted || static_cast<std::size_t>(r->base + r->size - r->next) < bytes) {
            if (r && !r->exhausted) {
                // The rest of it is never taken (nor touched).
                r->exhausted = true;
                if (r->pages_taken == 0) retire(r);
            }
            r = reserve(std::max(reservation_bytes, round_up(bytes, m_page)));
        }
        auto* header = reinterpret_cast<page_header_t*>(r->next);
        r->next += bytes;
        r->pages_taken += pages;
        if (r->next == r->base + r->size) r->exhausted = true;
        header->reservation = r;
        header->live = 0;
        header->pages = static_cast<std::uint32_t>(pages);
        return header;
    }

    reservation_t* reserve(std::size_t size) {
        m_reservations.reserve(m_reservations.size() + 1);
        m_retired.reserve(m_retired.size() + m_reservations.size() + 1);
        void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED) throw std::bad_alloc();
        auto* r = new reservation_t;
        r->base = static_cast<char*>(base);
        r->size = size;
        r->next = r->base;
#if defined(KIV_HANDLE_MEMORY_ASAN)
        // Objects here hold the only pointers to some heap blocks.
        __lsan_register_root_region(base, size);
#endif
        m_reservations.push_back(r);
        return r;
    }

    // A page (or run) with no object left goes back to the system.
    void page_gone(page_header_t* header) noexcept {
        reservation_t* r = header->reservation;
        char* first = reinterpret_cast<char*>(header);
        const std::size_t bytes = std::size_t{header->pages} * m_page;
        r->pages_taken -= header->pages;
        if (m_pending_end == first && m_pending_bytes + bytes <= pending_limit) {
            m_pending_end += bytes;
            m_pending_bytes += bytes;
        } else {
            flush_pending();
            m_pending = first;
            m_pending_end = first + bytes;
            m_pending_bytes = bytes;
        }
        if (r->exhausted && r->pages_taken == 0) retire(r);
    }

    void flush_pending() noexcept {
        if (m_pending_bytes != 0) (void)::madvise(m_pending, m_pending_bytes, MADV_DONTNEED);
        m_pending = m_pending_end = nullptr;
        m_pending_bytes = 0;
    }

    // A reservation used up and empty: mapped anew without access, which
    // drops its memory and page tables but keeps its addresses.
    void retire(reservation_t* r) noexcept {
        if (m_pending >= r->base && m_pending < r->base + r->size) {
            m_pending = m_pending_end = nullptr;
            m_pending_bytes = 0;
        }
        release_reservation(*r, true);
        m_retired.push_back({r->base, r->size});  // room reserved beforehand
        m_reservations.erase(std::find(m_reservations.begin(), m_reservations.end(), r));
        delete r;
    }

    void release_reservation(reservation_t& r, bool keep_addresses) noexcept {
#if defined(KIV_HANDLE_MEMORY_ASAN)
        __lsan_unregister_root_region(r.base, r.size);
        ASAN_UNPOISON_MEMORY_REGION(r.base, static_cast<std::size_t>(r.next - r.base));
#endif
        if (keep_addresses) {
            void* again = ::mmap(r.base, r.size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED,
                                 -1, 0);
            // Should the system refuse, the pages at least go.
            if (again == MAP_FAILED) (void)::madvise(r.base, r.size, MADV_DONTNEED);
        } else {
            unmap(r.base, r.size);
        }
    }

    static void unmap(char* base, std::size_t size) noexcept { (void)::munmap(base, size); }

    const std::size_t m_page;
    std::mutex m_mutex;
    std::size_t m_objects = 0;
    std::vector<size_class_t> m_classes;
    std::vector<reservation_t*> m_reservations;              // with pages still in use or to take
    std::vector<std::pair<char*, std::size_t>> m_retired;    // kept without access until unload
    char* m_pending = nullptr;
    char* m_pending_end = nullptr;
    std::size_t m_pending_bytes = 0;
};

allocator_t& allocator() {
    static allocator_t instance;
    return instance;
}

}  // namespace

void* allocate(std::size_t size) { return allocator().allocate(size); }

void deallocate(void* object, std::size_t size) noexcept { allocator().deallocate(object, size); }

usage_t usage() noexcept { return allocator().usage(); }

void prepare() noexcept { (void)allocator(); }

}  // namespace kiv::handle_memory
