#include "interface/handle_registry.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "common/include/errors.h"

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
        it->second = entry;
        // What threads remember of the old entry is stale now.
        handle_detail::removals.fetch_add(1, std::memory_order_release);
    }
}

void handle_registry::remove(const void* handle) noexcept {
    impl_t& state = impl();
    std::unique_lock lock(state.mutex);
    if (!state.entries.erase(handle)) return;
    handle_detail::removals.fetch_add(1, std::memory_order_release);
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

bool handle_registry::find(const void* handle, entry_t& out) const noexcept {
    impl_t& state = impl();
    std::shared_lock lock(state.mutex);
    const auto it = state.entries.find(handle);
    if (it == state.entries.end()) return false;
    out = it->second;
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

// The handle's entry, with the message left when there is none or it is of
// another kind; `remember`: kept as this thread's last lookup (not for
// arguments, so that a loop on one handle keeps it).
bool lookup(const void* handle, handle_kind kind, handle_registry::entry_t& entry, bool remember) noexcept {
    remembered_handle_t& last = t_state.last;
    const std::uint64_t removals = handle_detail::removals.load(std::memory_order_acquire);
    if (last.handle == handle && last.removals == removals) {
        entry = last.entry;
    } else {
        if (!handle_registry::get().find(handle, entry)) {
            add_msg(released_document);
            return false;
        }
        if (remember) last = {handle, removals, entry};
    }
    if (entry.kind != kind) {
        add_msg(wrong_kind_message(kind));
        return false;
    }
    return true;
}

}  // namespace

void call_scope::open(const void* handle, handle_kind kind, const char* null_message) noexcept {
    if (!handle) {
        add_msg(null_message);
        return;
    }
    handle_registry::entry_t entry;
    if (!lookup(handle, kind, entry, true)) return;
    document_control* control = entry.control;
    control->lock.lock_shared(*m_mine);
    // A release bumps the generation under the lock held alone: read under
    // the lock held shared, it is settled for the call.
    if (control->generation.load(std::memory_order_relaxed) != entry.generation) {
        control->lock.unlock_shared(*m_mine);
        add_msg(released_document);
        return;
    }
    m_lock = &control->lock;
    m_control = control;
}

sole_call_scope::sole_call_scope(const void* handle, handle_kind kind, const char* null_message) noexcept {
    if (!handle) {
        add_msg(null_message);
        return;
    }
    handle_registry::entry_t entry;
    if (!lookup(handle, kind, entry, false)) return;
    document_lock& lock = entry.control->lock;
    try {
        lock.lock();
    } catch (const std::exception& e) {
        add_msg(e.what());
        return;
    }
    handle_registry::entry_t now;
    if (!handle_registry::get().find(handle, now) || now.control != entry.control ||
        now.generation != entry.generation || now.kind != kind ||
        entry.control->generation.load(std::memory_order_relaxed) != entry.generation) {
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
    handle_registry::entry_t entry;
    if (!lookup(handle, kind, entry, false)) return;
    document_control* control = entry.control;
    if (control != outer.control()) {
        control->lock.lock_shared_beside();
        m_lock = &control->lock;
    }
    if (control->generation.load(std::memory_order_relaxed) != entry.generation) {
        add_msg(released_document);
        return;
    }
    m_ok = true;
}

}  // namespace interface_detail

}  // namespace kiv
