#include "interface/handle_registry.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "common/include/errors.h"
#include "interface/boundary.h"

namespace kiv {

namespace interface_detail {

constinit thread_local thread_state_t t_state = {};

}  // namespace interface_detail

struct handle_registry::impl_t {
    mutable std::shared_mutex mutex;
    std::unordered_map<const void*, entry_t> entries;
    std::mutex pool_mutex;
    document_control* pool = nullptr;  // blocks given back, linked by next_free
};

handle_registry& handle_registry::get() {
    static handle_registry registry;
    return registry;
}

handle_registry::handle_registry() : m_impl(std::make_unique<impl_t>()) {}

// At unload, after every document was destroyed: the pooled blocks go.
handle_registry::~handle_registry() {
    while (document_control* control = m_impl->pool) {
        m_impl->pool = control->next_free;
        delete control;
    }
}

document_control* handle_registry::take_control() {
    impl_t& state = impl();
    document_control* control = nullptr;
    {
        std::lock_guard lock(state.pool_mutex);
        control = state.pool;
        if (control) state.pool = control->next_free;
    }
    if (!control) control = new document_control;
    control->next_free = nullptr;
    control->generation.fetch_add(1, std::memory_order_relaxed);
    return control;
}

void handle_registry::give_back(document_control* control) {
    if (!control || control == &m_free_standing) return;
    impl_t& state = impl();
    std::lock_guard lock(state.pool_mutex);
    control->next_free = state.pool;
    state.pool = control;
}

void handle_registry::add(const void* handle, handle_kind kind, document_control* control) {
    impl_t& state = impl();
    std::unique_lock lock(state.mutex);
    const entry_t entry{control, control->generation.load(std::memory_order_relaxed), kind};
    const auto [it, added] = state.entries.try_emplace(handle, entry);
    if (!added) {
        // What threads remember of the old entry is stale now.
        it->second.control->removals.fetch_add(1, std::memory_order_release);
        it->second = entry;
    }
}

void handle_registry::remove(const void* handle) noexcept {
    impl_t& state = impl();
    std::unique_lock lock(state.mutex);
    const auto it = state.entries.find(handle);
    if (it == state.entries.end()) return;
    it->second.control->removals.fetch_add(1, std::memory_order_release);
    state.entries.erase(it);
    // A map that held many handles (a large document, now released) gives
    // its buckets back once it holds a small part of them.
    constexpr std::size_t kept_buckets = 1024;
    auto& entries = state.entries;
    if (entries.bucket_count() > kept_buckets && entries.size() * 8 < entries.bucket_count()) {
        try {
            entries.rehash(entries.size() * 2);
        } catch (...) {
            // The map keeps its buckets.
        }
    }
}

bool handle_registry::find(const void* handle, entry_t& out, std::uint64_t& removals) const noexcept {
    impl_t& state = impl();
    std::shared_lock lock(state.mutex);
    const auto it = state.entries.find(handle);
    if (it == state.entries.end()) return false;
    out = it->second;
    // Bumped under the registry's lock held alone: the count and the entry
    // agree.
    removals = out.control->removals.load(std::memory_order_acquire);
    return true;
}

std::size_t handle_registry::size() const noexcept {
    impl_t& state = impl();
    std::shared_lock lock(state.mutex);
    return state.entries.size();
}

namespace interface_detail {

namespace {

const char* wrong_kind_message(handle_kind kind) {
    switch (kind) {
        case handle_kind::workbook: return "The handle is not a workbook handle.";
        case handle_kind::worksheet: return "The handle is not a worksheet handle.";
        case handle_kind::style: return "The handle is not a style handle.";
        case handle_kind::richtext: return "The handle is not a rich text handle.";
        case handle_kind::tabledef: return "The handle is not a table handle.";
        case handle_kind::policy: return "The handle is not a CSV policy handle.";
    }
    return "The handle is of an unknown kind.";
}

// The handle's entry and its block's removal count, with the message left
// when there is none or it is of another kind.
bool lookup(const void* handle, handle_kind kind, handle_registry::entry_t& entry, std::uint64_t& removals) noexcept {
    if (!handle_registry::get().find(handle, entry, removals)) {
        add_msg(released_document);
        return false;
    }
    if (entry.kind != kind) {
        add_msg(wrong_kind_message(kind));
        return false;
    }
    return true;
}

bool same_entry(const handle_registry::entry_t& a, const handle_registry::entry_t& b) {
    return a.control == b.control && a.generation == b.generation && a.kind == b.kind;
}

// Whether the entry found for the handle (with its block's removal count
// `removals_before`) still stands, asked with its document's lock held: an
// object's release, under the lock held alone, has either finished and
// shows (its document's generation moved, or the block's count did and the
// handle is gone), or not begun. `removals_now` gets the count read under
// the lock.
bool still_standing(const void* handle, const handle_registry::entry_t& entry, std::uint64_t removals_before,
                    std::uint64_t& removals_now) noexcept {
    if (entry.control->generation.load(std::memory_order_relaxed) != entry.generation) return false;
    removals_now = entry.control->removals.load(std::memory_order_acquire);
    if (removals_now == removals_before) return true;
    handle_registry::entry_t now;
    std::uint64_t removals_found = 0;
    return handle_registry::get().find(handle, now, removals_found) && same_entry(now, entry);
}

}  // namespace

void call_scope::open(const void* handle, handle_kind kind, const char* null_message) noexcept {
    if (!handle) {
        add_msg(null_message);
        return;
    }
    std::uint64_t removals_before = 0;
    handle_registry::entry_t entry;
    if (!lookup(handle, kind, entry, removals_before)) return;
    document_control* control = entry.control;
    control->lock.lock_shared(*m_mine);
    std::uint64_t removals_now = 0;
    if (!still_standing(handle, entry, removals_before, removals_now)) {
        control->lock.unlock_shared(*m_mine);
        add_msg(released_document);
        return;
    }
    // Good for the next calls on the handle while nothing leaves the registry.
    m_mine->last = {handle, removals_now, entry};
    m_lock = &control->lock;
    m_control = control;
}

sole_call_scope::sole_call_scope(const void* handle, handle_kind kind, const char* null_message) noexcept {
    if (!handle) {
        add_msg(null_message);
        return;
    }
    std::uint64_t removals_before = 0;
    handle_registry::entry_t entry;
    if (!lookup(handle, kind, entry, removals_before)) return;
    document_lock& lock = entry.control->lock;
    try {
        lock.lock();
    } catch (const std::exception& e) {
        add_msg(interface_detail::exception_text(e));
        return;
    }
    std::uint64_t removals_now = 0;
    if (!still_standing(handle, entry, removals_before, removals_now)) {
        lock.unlock();
        add_msg(released_document);
        return;
    }
    m_lock = &lock;
}

argument_scope::argument_scope(const call_scope& outer, const void* handle, handle_kind kind) noexcept {
    if (!handle) {
        m_ok = true;
        return;
    }
    std::uint64_t removals_before = 0;
    handle_registry::entry_t entry;
    if (!lookup(handle, kind, entry, removals_before)) return;
    document_control* control = entry.control;
    // An object of the call's own document cannot go while the call holds
    // its lock; one of another document is checked again under that
    // document's lock.
    if (control != outer.control()) {
        control->lock.lock_shared_beside();
        m_lock = &control->lock;
    }
    std::uint64_t removals_now = 0;
    if (!still_standing(handle, entry, removals_before, removals_now)) {
        add_msg(released_document);
        return;
    }
    m_ok = true;
}

}  // namespace interface_detail

}  // namespace kiv
