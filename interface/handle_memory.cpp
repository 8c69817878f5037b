#include "interface/handle_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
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
// the objects on it and marks those given out; an object larger than a page
// gets a run of pages of its own, counted by the header of its first page.
// Objects of one kind and size share pages (one size class per kind and
// exact size, rounded to 16 bytes: the library has a handful of handle
// classes). A page whose objects are all gone, and that no longer takes new
// ones, goes back to the system (its memory reads as zeros if touched;
// nothing touches it) and, when one of its objects was given out, waits:
// its addresses are given out again only once `quarantine` handles of its
// kind have been given out after the last one given out of it. Pages are
// taken first from those that need not wait or waited long enough, then in
// address order from reservations of address space, which stay until the
// library is unloaded.

constexpr std::size_t alignment = 16;
constexpr std::size_t reservation_bytes = std::size_t{64} << 20;
// Pages that went back but were not yet handed to the system: adjacent ones
// go in one call. At most this many bytes wait.
constexpr std::size_t pending_limit = std::size_t{256} << 10;

// Objects of a page, at most: the bits of `given` (slots are made large
// enough).
constexpr std::size_t most_per_page = 128;

struct alignas(alignment) page_header_t {
    // The kind's count of handles given out when one of the page (or run)
    // was given out last; 0 while none was.
    std::uint64_t last_given = 0;
    // Which slots hold an object given out (set under the allocator's lock,
    // read without it).
    std::array<std::atomic<std::uint64_t>, most_per_page / 64> given{};
    std::uint32_t live = 0;   // objects on the page (or in the run)
    std::uint32_t pages = 1;  // 1, or the length of a large object's run
    std::uint32_t slot = 0;   // bytes of each object's place
    std::uint8_t kind = 0;
};

struct reservation_t {
    char* base = nullptr;
    std::size_t size = 0;
    char* next = nullptr;  // the first page never taken
};

struct size_class_t {
    std::size_t slot = 0;
    std::uint8_t kind = 0;
    page_header_t* page = nullptr;  // the page being filled, null when none
    std::size_t next = 0;           // offset of the next free slot in it
};

// A page (or run) gone back, waiting out the quarantine of its kind.
struct waiting_t {
    std::uint64_t last_given;
    char* first;
    std::size_t pages;
    // The heap of waiting pages keeps the one that waited longest on top.
    bool operator<(const waiting_t& other) const { return last_given > other.last_given; }
};

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

class allocator_t {
public:
    allocator_t()
        : m_page(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))),
          m_least_slot(std::max(alignment, round_up((m_page - sizeof(page_header_t) + most_per_page - 1) /
                                                        most_per_page,
                                                    alignment))) {}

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

    void* allocate(std::size_t size, kind_t kind) {
        const std::size_t slot = std::max(m_least_slot, round_up(std::max<std::size_t>(size, 1), alignment));
        const auto k = static_cast<std::uint8_t>(kind);
        std::lock_guard lock(m_mutex);
        char* object = nullptr;
        if (sizeof(page_header_t) + 2 * slot > m_page) {
            // One object per page run.
            const std::size_t pages = round_up(sizeof(page_header_t) + slot, m_page) / m_page;
            page_header_t* header = take_pages(pages, k, slot);
            header->live = 1;
            object = reinterpret_cast<char*>(header + 1);
        } else {
            size_class_t& c = size_class(slot, k);
            if (!c.page || c.next + slot > m_page) {
                page_header_t* full = c.page;
                c.page = take_pages(1, k, slot);
                c.next = sizeof(page_header_t);
                if (full && full->live == 0) page_gone(full);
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

    void given(const void* object) noexcept {
        auto* header = reinterpret_cast<page_header_t*>(reinterpret_cast<std::uintptr_t>(object) & ~(m_page - 1));
        // The object is alive: its page's header stands as take_pages set it.
        const auto offset = static_cast<std::size_t>(static_cast<const char*>(object) -
                                                     reinterpret_cast<const char*>(header + 1));
        const std::size_t index = header->pages == 1 ? offset / header->slot : 0;
        std::atomic<std::uint64_t>& word = header->given[index / 64];
        const std::uint64_t bit = std::uint64_t{1} << (index % 64);
        if (word.load(std::memory_order_acquire) & bit) return;
        std::lock_guard lock(m_mutex);
        if (word.load(std::memory_order_relaxed) & bit) return;
        word.fetch_or(bit, std::memory_order_release);
        header->last_given = ++m_given[header->kind];
    }

    usage_t usage() {
        std::lock_guard lock(m_mutex);
        std::size_t reserved = 0;
        for (const reservation_t& r : m_reservations) reserved += r.size;
        usage_t u{m_objects, m_pages_taken * m_page, reserved, m_made, {}};
        std::copy(m_given.begin(), m_given.end(), u.given);
        return u;
    }

    void set_quarantine(std::uint64_t handles) {
        std::lock_guard lock(m_mutex);
        m_quarantine = handles == 0 ? quarantine : handles;
    }

private:
    size_class_t& size_class(std::size_t slot, std::uint8_t kind) {
        for (size_class_t& c : m_classes)
            if (c.slot == slot && c.kind == kind) return c;
        m_classes.push_back({slot, kind, nullptr, 0});
        return m_classes.back();
    }

    // `pages` pages that hold no object and hold no address of the last
    // `quarantine` handles of any kind given out, with their header set for
    // objects of the kind with places of `slot` bytes.
    page_header_t* take_pages(std::size_t pages, std::uint8_t kind, std::size_t slot) {
        // Room for every page taken to go back and wait, or be ready at
        // once, so that page_gone, which cannot fail, finds it.
        std::vector<waiting_t>& waiting = m_waiting[kind];
        const std::size_t room = waiting.size() + m_kind_pages_taken[kind] + pages;
        if (waiting.capacity() < room) waiting.reserve(std::max(room, 2 * waiting.capacity()));
        reserve_ready(pages);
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
        m_kind_pages_taken[kind] += pages;
        auto* header = new (first) page_header_t{};
        header->pages = static_cast<std::uint32_t>(pages);
        header->slot = static_cast<std::uint32_t>(slot);
        header->kind = kind;
        return header;
    }

    // Room in the ready list for every page taken and `more` to come back.
    void reserve_ready(std::size_t more) {
        const std::size_t room = m_ready.size() + m_pages_taken + more;
        if (m_ready.capacity() < room) m_ready.reserve(std::max(room, 2 * m_ready.capacity()));
    }

    // A page that needs not wait or waited out the quarantine of its kind,
    // or null.
    char* ready_page() {
        for (std::size_t k = 0; m_ready.empty() && k < kind_count; ++k) {
            std::vector<waiting_t>& waiting = m_waiting[k];
            if (waiting.empty() || waiting.front().last_given + m_quarantine > m_given[k]) continue;
            // Room for the run, and still for every page taken to come back.
            reserve_ready(waiting.front().pages + 1);
            std::pop_heap(waiting.begin(), waiting.end());
            const waiting_t w = waiting.back();
            waiting.pop_back();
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
    // out the quarantine of its kind, or is ready at once when none of its
    // objects was given out.
    void page_gone(page_header_t* header) noexcept {
        char* first = reinterpret_cast<char*>(header);
        const std::size_t pages = header->pages;
        const std::size_t bytes = pages * m_page;
        m_pages_taken -= pages;
        m_kind_pages_taken[header->kind] -= pages;
        // Room reserved by take_pages.
        if (header->last_given == 0) {
            for (std::size_t i = pages; i-- > 0;) m_ready.push_back(first + i * m_page);
        } else {
            std::vector<waiting_t>& waiting = m_waiting[header->kind];
            waiting.push_back({header->last_given, first, pages});
            std::push_heap(waiting.begin(), waiting.end());
        }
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
    const std::size_t m_least_slot;  // so that a page holds at most most_per_page objects
    std::mutex m_mutex;
    std::size_t m_objects = 0;
    std::uint64_t m_made = 0;
    std::uint64_t m_quarantine = quarantine;
    std::array<std::uint64_t, kind_count> m_given{};  // handles given out, by kind
    std::size_t m_pages_taken = 0;                    // pages holding objects or being filled
    std::array<std::size_t, kind_count> m_kind_pages_taken{};
    std::vector<size_class_t> m_classes;
    std::deque<reservation_t> m_reservations;  // stable addresses as it grows
    // By kind, a heap each: the page that waited longest first.
    std::array<std::vector<waiting_t>, kind_count> m_waiting;
    std::vector<char*> m_ready;  // pages that need not wait or waited out the quarantine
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

void* allocate(std::size_t size, kind_t kind) { return allocator().allocate(size, kind); }

void given(const void* object) noexcept { allocator().given(object); }

void set_quarantine_for_tests(std::uint64_t handles) noexcept { allocator().set_quarantine(handles); }

void deallocate(void* object, std::size_t size) noexcept { allocator().deallocate(object, size); }

usage_t usage() noexcept { return allocator().usage(); }

void prepare() noexcept { (void)allocator(); }

}  // namespace kiv::handle_memory
