// The registry of live handles: every object the C functions take as a
// handle (workbook, worksheet, style, rich text, table definition, CSV
// policy) is entered under its address with its kind and the control block
// of the document it belongs to, and leaves when it is destroyed. Handle
// objects live in handle memory (handle_memory.h), which gives the address
// of a handle returned to a caller out again only after 2^20 more handles
// of its kind have been returned since its last return: until then an
// address that has left the registry does not come back, so a handle kept
// after its object died stays unknown.
//
// A control block holds the document's lock, a generation number and the
// count of its entries removed; blocks are pooled and never given back to
// the heap, so a stale pointer to one is always safe to touch. Releasing a document bumps its block's generation
// under the lock held alone: a handle entered under an older generation is
// refused from then on, also by a call that was waiting behind the release.
// A block taken from the pool is bumped as well, so a reused block never
// revives the handles of the document that had it before.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <memory>

#include "interface/document_lock.h"
#include "interface/interfaces.h"
#include "interface/thread_state.h"

namespace kiv {

struct document_control {
    document_lock lock;
    // Changed only under `lock` held alone.
    std::atomic<std::uint64_t> generation{0};
    // Bumped whenever an entry of the block leaves the registry or is
    // replaced (under the registry's lock): what a thread remembers of a
    // lookup (its record's `last`, thread_state.h) holds while the count of
    // the handle's own block is unchanged, so releases in one document do
    // not void lookups in another. A handle's entry only ever leaves through
    // its own block, so no change to it goes unseen, whichever document its
    // address serves next.
    std::atomic<std::uint64_t> removals{0};
    document_control* next_free = nullptr;
};

class handle_registry {
public:
    using entry_t = interface_detail::handle_entry_t;

    // The registry, built before the document registry and so destroyed
    // after it at unload (documents destroyed then still leave it).
    static handle_registry& get();
    ~handle_registry();

    // A control block from the pool (or a new one), its generation bumped.
    document_control* take_control();
    // Gives a block back to the pool; the caller no longer uses it.
    void give_back(document_control* control);
    // The block of the handles that belong to no document (policies not yet
    // given to a load); it is never released.
    document_control* free_standing() { return &m_free_standing; }

    // Enters the handle under the block's current generation (replacing an
    // entry it had). Allocation failures pass on.
    void add(const void* handle, handle_kind kind, document_control* control);
    // Removes the handle's entry, if any.
    void remove(const void* handle) noexcept;
    // The handle's entry, and the removal count of its block read with it;
    // false when it has none.
    bool find(const void* handle, entry_t& out, std::uint64_t& removals) const noexcept;
    bool find(const void* handle, entry_t& out) const noexcept {
        std::uint64_t removals = 0;
        return find(handle, out, removals);
    }
    // Number of entries (for tests).
    std::size_t size() const noexcept;

private:
    handle_registry();
    struct impl_t;
    impl_t& impl() const noexcept { return *m_impl; }

    std::unique_ptr<impl_t> m_impl;
    document_control m_free_standing;
};

namespace interface_detail {

inline constexpr const char* released_document = "The document handle is unknown or released.";

// One C call on a handle: finds the handle in the registry, takes its
// document's lock shared and checks the document still lives; while it is
// held, the handle's object cannot be destroyed. A null, unknown or dead
// handle (or one of another kind) leaves a message and makes the scope
// false; nothing of the handle is read.
class call_scope {
public:
    call_scope(const void* handle, handle_kind kind, const char* null_message) noexcept;
    template <class T>
    call_scope(const T* handle, const char* null_message) noexcept;
    ~call_scope() {
        if (m_lock) m_lock->unlock_shared(*m_mine);
    }
    call_scope(const call_scope&) = delete;
    call_scope& operator=(const call_scope&) = delete;

    explicit operator bool() const noexcept { return m_lock != nullptr; }
    document_control* control() const noexcept { return m_control; }

private:
    // The whole check, for a handle this thread did not just look up.
    void open(const void* handle, handle_kind kind, const char* null_message) noexcept;

    document_lock* m_lock = nullptr;
    document_control* m_control = nullptr;
    thread_state_t* m_mine;  // looked up once for the whole call
};

// An object handed as an argument of a call that holds `outer`: checked like
// a handle; when it belongs to another document, that document's lock is
// held shared too (taken without waiting for a release that only waits, so
// two calls crossing documents never wait for each other). A null argument
// passes (the operation reports it).
class argument_scope {
public:
    argument_scope(const call_scope& outer, const void* handle, handle_kind kind) noexcept;
    template <class T>
    argument_scope(const call_scope& outer, const T* handle) noexcept;
    ~argument_scope() {
        if (m_lock) m_lock->unlock_shared();
    }
    argument_scope(const argument_scope&) = delete;
    argument_scope& operator=(const argument_scope&) = delete;

    explicit operator bool() const noexcept { return m_ok; }

private:
    document_lock* m_lock = nullptr;
    bool m_ok = false;
};

template <class T>
constexpr handle_kind kind_of();
template <>
constexpr handle_kind kind_of<iWorkbook>() { return handle_kind::workbook; }
template <>
constexpr handle_kind kind_of<iWorksheet>() { return handle_kind::worksheet; }
template <>
constexpr handle_kind kind_of<iStyle>() { return handle_kind::style; }
template <>
constexpr handle_kind kind_of<iRichtext>() { return handle_kind::richtext; }
template <>
constexpr handle_kind kind_of<iTabledef>() { return handle_kind::tabledef; }
template <>
constexpr handle_kind kind_of<iCSVPolicy>() { return handle_kind::policy; }

[[gnu::always_inline]] inline call_scope::call_scope(const void* handle, handle_kind kind,
                                                     const char* null_message) noexcept
    : m_mine(&this_thread_state()) {
    const remembered_handle_t& last = m_mine->last;
    if (handle && last.handle == handle && last.entry.kind == kind) {
        document_control* control = last.entry.control;
        control->lock.lock_shared(*m_mine);
        // Read under the lock: a release of the object (which holds the lock
        // alone) or of its document has either finished, and shows, or not
        // begun. (A pooled control block is never freed, so its lock can be
        // taken even for a handle of a document long gone.)
        if (last.removals == control->removals.load(std::memory_order_acquire) &&
            control->generation.load(std::memory_order_relaxed) == last.entry.generation) {
            m_lock = &control->lock;
            m_control = control;
            return;
        }
        control->lock.unlock_shared(*m_mine);
    }
    open(handle, kind, null_message);
}

template <class T>
[[gnu::always_inline]] inline call_scope::call_scope(const T* handle, const char* null_message) noexcept
    : call_scope(static_cast<const void*>(handle), kind_of<T>(), null_message) {}

template <class T>
argument_scope::argument_scope(const call_scope& outer, const T* handle) noexcept
    : argument_scope(outer, static_cast<const void*>(handle), kind_of<T>()) {}

// One C call that destroys an object of a document (releasing a style or a
// rich text, deleting a sheet): the handle is checked as call_scope checks
// it, and the document's lock is held alone, so that no other call on the
// document is under way while the object goes. The handle is checked again
// once the lock is held (another thread may have released the object while
// this one waited).
class sole_call_scope {
public:
    sole_call_scope(const void* handle, handle_kind kind, const char* null_message) noexcept;
    template <class T>
    sole_call_scope(const T* handle, const char* null_message) noexcept
        : sole_call_scope(static_cast<const void*>(handle), kind_of<T>(), null_message) {}
    ~sole_call_scope() {
        if (m_lock) m_lock->unlock();
    }
    sole_call_scope(const sole_call_scope&) = delete;
    sole_call_scope& operator=(const sole_call_scope&) = delete;

    explicit operator bool() const noexcept { return m_lock != nullptr; }

private:
    document_lock* m_lock = nullptr;
};

}  // namespace interface_detail

}  // namespace kiv

// Opens the call on `handle` for the rest of the function, or returns
// `failure` (empty for a function without result) with the message left.
#define KIV_CALL_ON(handle, null_message, failure)                                 \
    const ::kiv::interface_detail::call_scope kiv_call_scope_(handle, null_message); \
    if (!kiv_call_scope_) return failure

// Opens the call on `handle` with its document held alone, or returns
// `failure` with the message left.
#define KIV_SOLE_CALL_ON(handle, null_message, failure)                                      \
    const ::kiv::interface_detail::sole_call_scope kiv_call_scope_(handle, null_message); \
    if (!kiv_call_scope_) return failure

// Checks an object handed as an argument of the call opened above.
#define KIV_ARGUMENT(handle, failure)                                                  \
    const ::kiv::interface_detail::argument_scope kiv_argument_##handle##_(kiv_call_scope_, handle); \
    if (!kiv_argument_##handle##_) return failure
