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
// the objects on it and marks, slot by slot, those given out, those free for
// a new object and those waiting out the quarantine; an object larger than a
// page gets a run of pages of its own, counted by the header of its first
// page. Objects of one kind and size share pages (one size class per kind
// and exact size, rounded to 16 bytes: the library has a handful of handle
// classes).
//
// The place of an object that dies is free again at once when the object
// was never given out; when it was, the place waits until `quarantine`
// handles of its kind have been given out after the last one given out of
// its page (a page counts the latest return of any of its objects, so each
// waiting place has waited at least that long since its own), while the
// page's other places serve new objects. A page with no object goes back to
// the system (its memory reads as zeros if touched; nothing touches it once
// it is back) when none of its places is free: at once when none waits
// either (unless it is its class's newest page), and serves again for any
// kind; when some wait, it waits whole and then serves again. Pages are
// taken first from those gone back, then in address order from
// reservations of address space, which stay until the library is unloaded.
//
// Handing pages to the system interrupts every thread of the process (each
// processor running one drops what it cached of the pages' addresses), so
// it is done seldom and in ranges: a reserve of empty pages, at most
// `reserve_pages`, is kept as it is and serves again at once, and the pages
// that go back past it (and those that wait whole) are collected, then
// handed to the system together, sorted, adjacent ones in one call, once
// `batch_pages` of them are collected. A page collected serves again only
// after that, unless it was waiting whole and its wait ended first: it
// then leaves the batch for the reserve.

constexpr std::size_t alignment = 16;
constexpr std::size_t reservation_bytes = std::size_t{64} << 20;
// Empty pages kept as they are, to serve again without the system.
constexpr std::size_t reserve_pages = 256;
// Pages collected to go back to the system together.
constexpr std::size_t batch_pages = 512;

// Objects of a page, at most: the bits of each mark (slots are made large
// enough).
constexpr std::size_t most_per_page = 128;
constexpr std::size_t mark_words = most_per_page / 64;

using bits_t = std::array<std::uint64_t, mark_words>;

bool none(const bits_t& bits) {
    return std::all_of(bits.begin(), bits.end(), [](std::uint64_t w) { return w == 0; });
}

struct alignas(alignment) page_header_t {
    // The kind's count of handles given out at the latest return of an
    // object of the page (or run); 0 while none was. Raised without the
    // allocator's lock.
    std::atomic<std::uint64_t> last_given{0};
    // Slots holding an object given out: set without the lock (by given,
    // while the object lives), cleared under it when the object dies.
    std::array<std::atomic<std::uint64_t>, mark_words> given{};
    bits_t free{};     // slots with no object, ready for one (under the lock)
    bits_t waiting{};  // slots of objects given out and dead, waiting out the quarantine
    // The page's place in its class's list of pages with a free slot.
    page_header_t* prev = nullptr;
    page_header_t* next = nullptr;
    std::uint32_t live = 0;   // objects on the page (or in the run)
    std::uint32_t pages = 1;  // 1, or the length of a large object's run
    std::uint32_t slot = 0;   // bytes of each object's place
    std::uint16_t size_class = 0;  // index of its class (pages of one only)
    std::uint8_t kind = 0;
    bool listed = false;  // in its class's list of pages with a free slot
    bool queued = false;  // in its kind's heap of waiting pages (it has a slot waiting)
    // In the batch of pages going back to the system, at `batch_index`
    // (false once they went: the page then reads as zeros).
    bool batched = false;
    std::uint32_t batch_index = 0;
};

struct reservation_t {
    char* base = nullptr;
    std::size_t size = 0;
    char* next = nullptr;  // the first page never taken
};

struct size_class_t {
    std::size_t slot = 0;
    std::uint8_t kind = 0;
    page_header_t* with_room = nullptr;  // first of the pages with a free slot
    page_header_t* newest = nullptr;     // the page taken last, kept when empty
};

// Pages (a page or a run) collected to go back to the system; those that
// do not wait whole serve again once they went.
struct batched_t {
    char* first;
    std::size_t pages;
    bool waits;
};

// A page (or run) with slots waiting, under the page's count when it was
// queued (the page's own may have grown since), or a page gone back to the
// system that waits whole (its header is no longer read: its count is
// final, and its slot size reads 0, which marks the entry the page had
// before it went as void).
struct waiting_t {
    std::uint64_t last_given;
    page_header_t* page;
    std::uint32_t pages = 1;    // of a page waiting whole
    std::uint32_t objects = 0;  // places waiting on a page waiting whole
    bool whole = false;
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
        release_waited();
        char* object = nullptr;
        if (sizeof(page_header_t) + 2 * slot > m_page) {
            // One object per page run.
            const std::size_t pages = round_up(sizeof(page_header_t) + slot, m_page) / m_page;
            page_header_t* header = take_pages(pages, k, slot);
            header->live = 1;
            object = first_slot(header);
        } else {
            const std::size_t index = size_class(slot, k);
            size_class_t& c = m_classes[index];
            page_header_t* page = c.with_room;
            if (!page) {
                page = take_pages(1, k, slot);
                page->size_class = static_cast<std::uint16_t>(index);
                const std::size_t slots = (m_page - sizeof(page_header_t)) / slot;
                for (std::size_t i = 0; i < slots; ++i) page->free[i / 64] |= std::uint64_t{1} << (i % 64);
                list_add(c, page);
                c.newest = page;
            }
            std::size_t i = 0;
            while (page->free[i] == 0) ++i;
            const auto bit = static_cast<std::size_t>(__builtin_ctzll(page->free[i]));
            page->free[i] &= page->free[i] - 1;
            if (none(page->free)) list_remove(c, page);
            object = first_slot(page) + (i * 64 + bit) * slot;
            ++page->live;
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
        page_header_t* header = page_of(object);
        const std::size_t index = slot_index(header, object);
        const std::size_t word = index / 64;
        const std::uint64_t bit = std::uint64_t{1} << (index % 64);
        std::lock_guard lock(m_mutex);
        --m_objects;
        --header->live;
        if (header->given[word].load(std::memory_order_acquire) & bit) {
            header->given[word].fetch_and(~bit, std::memory_order_relaxed);
            header->waiting[word] |= bit;
            ++m_waiting_objects;
            if (!header->queued) {
                queue({header->last_given.load(std::memory_order_relaxed), header}, header->kind);
                header->queued = true;
            }
        } else {
            header->free[word] |= bit;
            if (header->pages == 1 && !header->listed) list_add(m_classes[header->size_class], header);
        }
        settle(header);
    }

    void given(const void* object) noexcept {
        page_header_t* header = page_of(object);
        // The object is alive: its page's header stands as take_pages set it.
        const std::size_t index = slot_index(header, object);
        std::atomic<std::uint64_t>& word = header->given[index / 64];
        const std::uint64_t bit = std::uint64_t{1} << (index % 64);
        std::atomic<std::uint64_t>& count = m_given[header->kind];
        // The page's count is the kind's: no handle of the kind was given
        // out since one of the page was, so this return changes nothing.
        if ((word.load(std::memory_order_acquire) & bit) &&
            header->last_given.load(std::memory_order_relaxed) == count.load(std::memory_order_relaxed))
            return;
        if (!(word.load(std::memory_order_relaxed) & bit)) word.fetch_or(bit, std::memory_order_release);
        const std::uint64_t now = count.fetch_add(1, std::memory_order_relaxed) + 1;
        std::uint64_t last = header->last_given.load(std::memory_order_relaxed);
        while (last < now && !header->last_given.compare_exchange_weak(last, now, std::memory_order_relaxed)) {
        }
    }

    usage_t usage() {
        std::lock_guard lock(m_mutex);
        usage_t u;
        u.objects = m_objects;
        u.waiting = m_waiting_objects;
        u.page_bytes = m_pages_taken * m_page;
        u.waiting_page_bytes = m_pages_waiting * m_page;
        for (const reservation_t& r : m_reservations) u.reserved_bytes += r.size;
        u.made = m_made;
        for (std::size_t k = 0; k < kind_count; ++k) u.given[k] = m_given[k].load(std::memory_order_relaxed);
        return u;
    }

    void set_quarantine(std::uint64_t handles) {
        std::lock_guard lock(m_mutex);
        m_quarantine = handles == 0 ? quarantine : handles;
    }

private:
    page_header_t* page_of(const void* object) const {
        return reinterpret_cast<page_header_t*>(reinterpret_cast<std::uintptr_t>(object) & ~(m_page - 1));
    }

    static char* first_slot(page_header_t* header) { return reinterpret_cast<char*>(header + 1); }

    // The object's slot on its page (0 for a run's object).
    static std::size_t slot_index(const page_header_t* header, const void* object) {
        const auto offset = static_cast<std::size_t>(static_cast<const char*>(object) -
                                                     reinterpret_cast<const char*>(header + 1));
        return header->pages == 1 ? offset / header->slot : 0;
    }

    std::size_t size_class(std::size_t slot, std::uint8_t kind) {
        for (std::size_t i = 0; i < m_classes.size(); ++i)
            if (m_classes[i].slot == slot && m_classes[i].kind == kind) return i;
        m_classes.push_back({slot, kind, nullptr, nullptr});
        return m_classes.size() - 1;
    }

    static void list_add(size_class_t& c, page_header_t* page) {
        page->prev = nullptr;
        page->next = c.with_room;
        if (c.with_room) c.with_room->prev = page;
        c.with_room = page;
        page->listed = true;
    }

    static void list_remove(size_class_t& c, page_header_t* page) {
        if (page->prev)
            page->prev->next = page->next;
        else
            c.with_room = page->next;
        if (page->next) page->next->prev = page->prev;
        page->prev = page->next = nullptr;
        page->listed = false;
    }

    // Room reserved by take_pages.
    void queue(const waiting_t& entry, std::uint8_t kind) noexcept {
        std::vector<waiting_t>& waiting = m_waiting[kind];
        waiting.push_back(entry);
        std::push_heap(waiting.begin(), waiting.end());
    }

    // A page (or run) that holds no object goes back to the system unless a
    // place of it is free to serve (or, with no place waiting, it is its
    // class's newest page, so that an object made and freed again and again
    // takes no page each time).
    void settle(page_header_t* header) noexcept {
        if (header->live != 0) return;
        const bool waits = !none(header->waiting);
        if (header->pages == 1) {
            if (waits && !none(header->free)) return;
            size_class_t& c = m_classes[header->size_class];
            if (!waits && c.newest == header) return;
            if (header->listed) list_remove(c, header);
            if (c.newest == header) c.newest = nullptr;
        }
        if (waits)
            wait_whole(header);
        else
            page_gone(header);
    }

    // The slots of the pages that waited out the quarantine of their kind
    // are free again.
    void release_waited() noexcept {
        for (std::size_t k = 0; k < kind_count; ++k) {
            std::vector<waiting_t>& waiting = m_waiting[k];
            const std::uint64_t given = m_given[k].load(std::memory_order_relaxed);
            while (!waiting.empty() && waiting.front().last_given + m_quarantine <= given) {
                std::pop_heap(waiting.begin(), waiting.end());
                const waiting_t entry = waiting.back();
                page_header_t* page = entry.page;
                if (entry.whole) {
                    waiting.pop_back();
                    m_waiting_objects -= entry.objects;
                    m_pages_waiting -= entry.pages;
                    m_kind_pages_waiting[k] -= entry.pages;
                    char* first = reinterpret_cast<char*>(page);
                    if (page->batched) {
                        // Its wait ended before it went to the system: it
                        // stays as it is and serves again.
                        unbatch(page);
                        keep_or_return(first, entry.pages);
                        continue;
                    }
                    // Room reserved by take_pages.
                    for (std::size_t i = entry.pages; i-- > 0;) m_ready.push_back(first + i * m_page);
                    continue;
                }
                if (page->slot == 0) {
                    // The page went to wait whole, under an entry of its own.
                    waiting.pop_back();
                    continue;
                }
                const std::uint64_t last = page->last_given.load(std::memory_order_relaxed);
                if (last > waiting.back().last_given) {
                    // One of its objects was given out since it was queued.
                    waiting.back().last_given = last;
                    std::push_heap(waiting.begin(), waiting.end());
                    continue;
                }
                waiting.pop_back();
                page->queued = false;
                for (std::size_t w = 0; w < mark_words; ++w) {
                    m_waiting_objects -= static_cast<std::size_t>(__builtin_popcountll(page->waiting[w]));
                    page->free[w] |= page->waiting[w];
                    page->waiting[w] = 0;
                }
                if (page->pages == 1 && !page->listed) list_add(m_classes[page->size_class], page);
                settle(page);
            }
        }
    }

    // `pages` pages that hold no object and hold no address of the last
    // `quarantine` handles of any kind given out, with their header set for
    // objects of the kind with places of `slot` bytes.
    page_header_t* take_pages(std::size_t pages, std::uint8_t kind, std::size_t slot) {
        // Room for every page taken or waiting whole to wait (a page waiting
        // whole may leave a void entry behind), and to go back, so that
        // deallocate, which cannot fail, finds it.
        std::vector<waiting_t>& waiting = m_waiting[kind];
        const std::size_t room = 2 * (m_kind_pages_taken[kind] + m_kind_pages_waiting[kind] + pages);
        if (waiting.capacity() < room) waiting.reserve(std::max(room, 2 * waiting.capacity()));
        reserve_ready(pages);
        if (m_reserve.capacity() < reserve_pages) m_reserve.reserve(reserve_pages);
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

    // Room in the ready list and the batch for every page taken, kept,
    // collected or gone back, and `more` to come back.
    void reserve_ready(std::size_t more) {
        const std::size_t room =
            m_ready.size() + m_reserve.size() + m_batched_pages + m_pages_taken + m_pages_waiting + more;
        if (m_ready.capacity() < room) m_ready.reserve(std::max(room, 2 * m_ready.capacity()));
        if (m_batch.capacity() < room) m_batch.reserve(std::max(room, 2 * m_batch.capacity()));
    }

    // A page of the reserve, else one gone back; null when none.
    char* ready_page() {
        std::vector<char*>& from = m_reserve.empty() ? m_ready : m_reserve;
        if (from.empty()) return nullptr;
        char* page = from.back();
        from.pop_back();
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

    // A page (or run) with no object and no slot waiting goes back to the
    // system and is ready for any kind.
    void page_gone(page_header_t* header) noexcept {
        char* first = reinterpret_cast<char*>(header);
        const std::size_t pages = header->pages;
        m_pages_taken -= pages;
        m_kind_pages_taken[header->kind] -= pages;
        keep_or_return(first, pages);
    }

    // Empty pages that serve any kind again: a page joins the reserve while
    // it has room; else they go to the system, and are ready once they went.
    void keep_or_return(char* first, std::size_t pages) noexcept {
        if (pages == 1 && m_reserve.size() < reserve_pages) {
            m_reserve.push_back(first);  // room reserved by take_pages
            return;
        }
        to_system(first, pages, false);
    }

    // A page (or run) with no object and no place free, some waiting, goes
    // back to the system and waits whole.
    void wait_whole(page_header_t* header) noexcept {
        waiting_t entry{header->last_given.load(std::memory_order_relaxed), header};
        entry.pages = header->pages;
        for (std::uint64_t w : header->waiting) entry.objects += static_cast<std::uint32_t>(__builtin_popcountll(w));
        entry.whole = true;
        queue(entry, header->kind);
        m_pages_taken -= entry.pages;
        m_kind_pages_taken[header->kind] -= entry.pages;
        m_pages_waiting += entry.pages;
        m_kind_pages_waiting[header->kind] += entry.pages;
        header->slot = 0;
        to_system(reinterpret_cast<char*>(header), entry.pages, true);
    }

    // Collects pages (with their header, unpoisoned) to go to the system;
    // they go once the batch is full. Room reserved by take_pages.
    void to_system(char* first, std::size_t pages, bool waits) noexcept {
        auto* header = reinterpret_cast<page_header_t*>(first);
        header->batched = true;
        header->batch_index = static_cast<std::uint32_t>(m_batch.size());
        m_batch.push_back({first, pages, waits});
        m_batched_pages += pages;
        if (m_batched_pages >= batch_pages) flush_batch();
    }

    // Takes a page waiting whole out of the batch before it went.
    void unbatch(page_header_t* header) noexcept {
        const std::size_t i = header->batch_index;
        m_batched_pages -= m_batch[i].pages;
        m_batch[i] = m_batch.back();
        m_batch.pop_back();
        if (i < m_batch.size()) reinterpret_cast<page_header_t*>(m_batch[i].first)->batch_index = static_cast<std::uint32_t>(i);
        header->batched = false;
    }

    // The batch goes to the system, in ranges of adjacent pages; the pages
    // that do not wait whole are ready to serve.
    void flush_batch() noexcept {
        std::sort(m_batch.begin(), m_batch.end(),
                  [](const batched_t& a, const batched_t& b) { return a.first < b.first; });
        char* range = nullptr;
        std::size_t bytes = 0;
        for (const batched_t& b : m_batch) {
            if (range && range + bytes == b.first) {
                bytes += b.pages * m_page;
            } else {
                if (range) give_back(range, bytes);
                range = b.first;
                bytes = b.pages * m_page;
            }
            if (!b.waits)
                for (std::size_t i = b.pages; i-- > 0;) m_ready.push_back(b.first + i * m_page);
        }
        if (range) give_back(range, bytes);
        m_batch.clear();
        m_batched_pages = 0;
    }

    static void give_back(char* first, std::size_t bytes) noexcept { (void)::madvise(first, bytes, MADV_DONTNEED); }

    const std::size_t m_page;
    const std::size_t m_least_slot;  // so that a page holds at most most_per_page objects
    // Always the last lock taken: others may be held around it (a
    // document's, the document registry's: objects are made and destroyed
    // in calls), but nothing is locked or called back under it. given()
    // takes no lock.
    std::mutex m_mutex;
    std::size_t m_objects = 0;
    std::size_t m_waiting_objects = 0;
    std::uint64_t m_made = 0;
    std::uint64_t m_quarantine = quarantine;
    // Handles given out, by kind (raised without the lock).
    std::array<std::atomic<std::uint64_t>, kind_count> m_given{};
    std::size_t m_pages_taken = 0;  // pages holding objects or free places, or kept empty
    std::array<std::size_t, kind_count> m_kind_pages_taken{};
    std::size_t m_pages_waiting = 0;  // pages gone back to the system, waiting whole
    std::array<std::size_t, kind_count> m_kind_pages_waiting{};
    std::vector<size_class_t> m_classes;
    std::deque<reservation_t> m_reservations;  // stable addresses as it grows
    // By kind, a heap each of the pages with slots waiting: the page that
    // waited longest first.
    std::array<std::vector<waiting_t>, kind_count> m_waiting;
    std::vector<char*> m_ready;    // pages gone back
    std::vector<char*> m_reserve;  // empty pages kept as they are, at most reserve_pages
    std::vector<batched_t> m_batch;  // pages collected to go back together
    std::size_t m_batched_pages = 0;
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
