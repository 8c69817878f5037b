// The registry of live handles: every object the C functions take as a
// handle (workbook, worksheet, style, rich text, table definition, CSV
// policy) is entered under its address with its kind and the control block
// of the document it belongs to, and leaves when it is destroyed.
//
// A control block holds the document's lock and a generation number; blocks
// are pooled and never given back to the heap, so a stale pointer to one is
// always safe to touch. Releasing a document bumps its block's generation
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

namespace kiv {

enum class handle_kind : std::uint8_t { workbook, worksheet, style, richtext, tabledef, policy };

struct document_control {
    document_lock lock;
    // Changed only under `lock` held alone.
    std::atomic<std::uint64_t> generation{0};
    document_control* next_free = nullptr;
};

class handle_registry {
public:
    struct entry_t {
        document_control* control;
        std::uint64_t generation;
        handle_kind kind;
    };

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
    // The handle's entry; false when it has none.
    bool find(const void* handle, entry_t& out) const noexcept;
    // Number of entries (for tests).
    std::size_t size() const noexcept;

private:
    handle_registry();
    struct impl_t;
    impl_t& impl() const noexcept { return *m_impl; }

    std::unique_ptr<impl_t> m_impl;
    document_control m_free_standing;
};

namespace handle_detail {

// Bumped whenever an entry is removed or replaced: what a thread remembers
// of a lookup holds while the count is unchanged.
inline std::atomic<std::uint64_t> removals{0};

// The last lookup of this thread, good while `removals` is the one read
// before it: a cell loop on one worksheet pays a few comparisons and an
// atomic load for the lookup. Plain data, nothing to destroy at thread exit.
struct remembered_t {
    const void* handle;
    std::uint64_t removals;
    handle_registry::entry_t entry;
};
inline thread_local remembered_t last = {nullptr, 0, {nullptr, 0, handle_kind::workbook}};

}  // namespace handle_detail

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
        if (m_lock) m_lock->unlock_shared();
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
                                                     const char* null_message) noexcept {
    const handle_detail::remembered_t& last = handle_detail::last;
    if (handle && last.handle == handle && last.entry.kind == kind &&
        last.removals == handle_detail::removals.load(std::memory_order_acquire)) {
        document_control* control = last.entry.control;
        control->lock.lock_shared();
        if (control->generation.load(std::memory_order_relaxed) == last.entry.generation) {
            m_lock = &control->lock;
            m_control = control;
            return;
        }
        control->lock.unlock_shared();
    }
    open(handle, kind, null_message);
}

template <class T>
[[gnu::always_inline]] inline call_scope::call_scope(const T* handle, const char* null_message) noexcept
    : call_scope(static_cast<const void*>(handle), kind_of<T>(), null_message) {}

template <class T>
argument_scope::argument_scope(const call_scope& outer, const T* handle) noexcept
    : argument_scope(outer, static_cast<const void*>(handle), kind_of<T>()) {}

}  // namespace interface_detail

}  // namespace kiv

// Opens the call on `handle` for the rest of the function, or returns
// `failure` (empty for a function without result) with the message left.
#define KIV_CALL_ON(handle, null_message, failure)                                 \
    const ::kiv::interface_detail::call_scope kiv_call_scope_(handle, null_message); \
    if (!kiv_call_scope_) return failure

// Checks an object handed as an argument of the call opened above.
#define KIV_ARGUMENT(handle, failure)                                                  \
    const ::kiv::interface_detail::argument_scope kiv_argument_##handle##_(kiv_call_scope_, handle); \
    if (!kiv_argument_##handle##_) return failure
