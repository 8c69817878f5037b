#include "interface/handle_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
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

// Objects are placed in pages; each page begins with a header that counts
// the objects on it; an object larger than a page gets a run of pages of its
// own, counted by the header of its first page. Objects of one size share
// pages (one size class per exact size, rounded to 16 bytes: the library has
// a handful of handle classes). A page whose objects are all gone, and that
// no longer takes new ones, goes back to the system (its memory reads as
// zeros if touched; nothing touches it) and waits: its addresses are given
// out again only once `quarantine` handles have been made after the last
// object made on it. Pages are taken first from those that waited long
// enough, then in address order from reservations of address space, which
// stay until the library is unloaded.

constexpr std::size_t alignment = 16;
constexpr std::size_t reservation_bytes = std::size_t{64} << 20;
// Pages that went back but were not yet handed to the system: adjacent ones
// go in one call. At most this many bytes wait.
constexpr std::size_t pending_limit = std::size_t{256} << 10;

struct alignas(alignment) page_header_t {
    std::uint64_t last_made;  // the count of objects made when the page (or run) took its last one
    std::uint32_t live;       // objects on the page (or in the run)
    std::uint32_t pages;      // 1, or the length of a large object's run
};

struct reservation_t {
    char* base = nullptr;
    std::size_t size = 0;
    char* next = nullptr;  // the first page never taken
};

struct size_class_t {
    std::size_t slot = 0;
    page_header_t* page = nullptr;  // the page being filled, null when none
    std::size_t next = 0;           // offset of the next free slot in it
};

// A page (or run) gone back, waiting out the quarantine.
struct waiting_t {
    std::uint64_t last_made;
    char* first;
    std::size_t pages;
    // The heap of waiting pages keeps the one that waited longest on top.
    bool operator<(const waiting_t& other) const { return last_made > other.last_made; }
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
        for (const reservation_t& r : m_reservations) {
#if defined(KIV_HANDLE_MEMORY_ASAN)
            __lsan_unregister_root_region(r.base, r.size);
            ASAN_UNPOISON_MEMORY_REGION(r.base, static_cast<std::size_t>(r.next - r.base));
#endif
            (void)::munmap(r.base, r.size);
        }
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
            header->last_made = m_made + 1;
            object = reinterpret_cast<char*>(header + 1);
        } else {
            size_class_t& c = size_class(slot);
            if (!c.page || c.next + slot > m_page) {
                page_header_t* full = c.page;
                c.page = take_pages(1);
                c.next = sizeof(page_header_t);
                if (full) {
                    full->last_made = m_made;
                    if (full->live == 0) page_gone(full);
                }
            }
            object = reinterpret_cast<char*>(c.page) + c.next;
            c.next += slot;
            ++c.page->live;
        }
        ++m_made;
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
        std::size_t reserved = 0;
        for (const reservation_t& r : m_reservations) reserved += r.size;
        return {m_objects, m_pages_taken * m_page, reserved, m_made};
    }

private:
    size_class_t& size_class(std::size_t slot) {
        for (size_class_t& c : m_classes)
            if (c.slot == slot) return c;
        m_classes.push_back({slot, nullptr, 0});
        return m_classes.back();
    }

    // `pages` pages that hold no object and were not given out to any of the
    // last `quarantine` objects made, with their header set.
    page_header_t* take_pages(std::size_t pages) {
        // Room for every page taken to go back and wait, so that page_gone,
        // which cannot fail, finds it.
        const std::size_t room = m_waiting.size() + m_pages_taken + pages;
        if (m_waiting.capacity() < room) m_waiting.reserve(std::max(room, 2 * m_waiting.capacity()));
        char* first = pages == 1 ? ready_page() : nullptr;
        if (!first) {
            const std::size_t bytes = pages * m_page;
            reservation_t* r = m_reservations.empty() ? nullptr : &m_reservations.back();
            if (!r || static_cast<std::size_t>(r->base + r->size - r->next) < bytes)
                r = reserve(std::max(reservation_bytes, round_up(bytes, m_page)));
            first = r->next;
            r->next += bytes;
        }
#if defined(KIV_HANDLE_MEMORY_ASAN)
        ASAN_UNPOISON_MEMORY_REGION(first, sizeof(page_header_t));
#endif
        m_pages_taken += pages;
        auto* header = reinterpret_cast<page_header_t*>(first);
        header->last_made = 0;
        header->live = 0;
        header->pages = static_cast<std::uint32_t>(pages);
        return header;
    }

    // A page that waited out the quarantine, or null.
    char* ready_page() {
        while (m_ready.empty() && !m_waiting.empty() && m_waiting.front().last_made + quarantine <= m_made) {
            m_ready.reserve(m_waiting.front().pages);
            std::pop_heap(m_waiting.begin(), m_waiting.end());
            const waiting_t w = m_waiting.back();
            m_waiting.pop_back();
            // A run is used again a page at a time.
            for (std::size_t i = w.pages; i-- > 0;) m_ready.push_back(w.first + i * m_page);
        }
        if (m_ready.empty()) return nullptr;
        char* page = m_ready.back();
        m_ready.pop_back();
        // It must be handed back to the system before it is used again.
        if (page >= m_pending && page < m_pending_end) flush_pending();
        return page;
    }

    reservation_t* reserve(std::size_t size) {
        void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED) throw out_of_memory();
        reservation_t r;
        r.base = static_cast<char*>(base);
        r.size = size;
        r.next = r.base;
        try {
            m_reservations.push_back(r);
        } catch (...) {
            (void)::munmap(base, size);
            throw out_of_memory();
        }
#if defined(KIV_HANDLE_MEMORY_ASAN)
        // Objects here hold the only pointers to some heap blocks.
        __lsan_register_root_region(base, size);
#endif
        return &m_reservations.back();
    }

    // A page (or run) with no object left goes back to the system and waits
    // out the quarantine.
    void page_gone(page_header_t* header) noexcept {
        char* first = reinterpret_cast<char*>(header);
        const std::size_t pages = header->pages;
        const std::size_t bytes = pages * m_page;
        m_pages_taken -= pages;
        m_waiting.push_back({header->last_made, first, pages});  // room reserved by take_pages
        std::push_heap(m_waiting.begin(), m_waiting.end());
        if (m_pending_end == first && m_pending_bytes + bytes <= pending_limit) {
            m_pending_end += bytes;
            m_pending_bytes += bytes;
        } else {
            flush_pending();
            m_pending = first;
            m_pending_end = first + bytes;
            m_pending_bytes = bytes;
        }
    }

    void flush_pending() noexcept {
        if (m_pending_bytes != 0) (void)::madvise(m_pending, m_pending_bytes, MADV_DONTNEED);
        m_pending = m_pending_end = nullptr;
        m_pending_bytes = 0;
    }

    const std::size_t m_page;
    std::mutex m_mutex;
    std::size_t m_objects = 0;
    std::uint64_t m_made = 0;
    std::size_t m_pages_taken = 0;            // pages holding objects or being filled
    std::vector<size_class_t> m_classes;
    std::deque<reservation_t> m_reservations;  // stable addresses as it grows
    std::vector<waiting_t> m_waiting;         // a heap: the page that waited longest first
    std::vector<char*> m_ready;               // pages that waited out the quarantine
    char* m_pending = nullptr;
    char* m_pending_end = nullptr;
    std::size_t m_pending_bytes = 0;
};

allocator_t& allocator() {
    static allocator_t instance;
    return instance;
}

}  // namespace

const char* out_of_memory::what() const noexcept {
    return "Out of memory: the system gave no room for a new object.";
}

void* allocate(std::size_t size) { return allocator().allocate(size); }

void deallocate(void* object, std::size_t size) noexcept { allocator().deallocate(object, size); }

usage_t usage() noexcept { return allocator().usage(); }

void prepare() noexcept { (void)allocator(); }

}  // namespace kiv::handle_memory
