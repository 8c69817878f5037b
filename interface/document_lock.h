// The lock of one document: the calls of clients hold it shared, many at
// once; save, CSV export and release hold it alone. A shared holder takes
// and leaves it with one atomic operation each, so that a cell call pays
// little for it.
//
// A sole holder that waits goes first: from the moment it waits, new shared
// holders wait behind it, so a save or release ends however busy the other
// threads keep the document. A thread that already holds the lock shared may
// take it shared again at any time, also while a sole holder waits (it would
// otherwise wait for a writer that waits for it): each thread counts how
// often it holds which lock, and only its first hold and last release touch
// the shared state. Not recursive in its sole form.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace kiv {

class document_lock {
public:
    void lock_shared() noexcept { take_shared(sole_flag | waiting_flag); }

    // The same, but not waiting behind a sole holder that only waits: for a
    // call that holds another document's lock already, so that two calls
    // crossing documents never wait for each other's release.
    void lock_shared_beside() noexcept { take_shared(sole_flag); }

    void unlock_shared() noexcept {
        // A re-entered hold leaves as it came, without touching the state.
        if (held_here(-1) == held_t::again) return;
        // The last shared holder to leave wakes the sole holder waiting.
        if (m_state.fetch_sub(1, std::memory_order_release) == (waiting_flag | 1)) m_state.notify_all();
    }

    void lock() {
        m_sole.lock();
        std::uint32_t now = m_state.fetch_or(waiting_flag, std::memory_order_relaxed) | waiting_flag;
        for (;;) {
            if ((now & count_mask) == 0) {
                if (m_state.compare_exchange_weak(now, sole_flag, std::memory_order_acquire,
                                                  std::memory_order_relaxed))
                    break;
            } else {
                m_state.wait(now, std::memory_order_relaxed);
                now = m_state.load(std::memory_order_relaxed);
            }
        }
    }

    void unlock() noexcept {
        m_state.fetch_and(~sole_flag, std::memory_order_release);
        m_state.notify_all();
        m_sole.unlock();
    }

private:
    static constexpr std::uint32_t sole_flag = 0x80000000u;     // a sole holder has it
    static constexpr std::uint32_t waiting_flag = 0x40000000u;  // a sole holder waits for it
    static constexpr std::uint32_t count_mask = 0x3fffffffu;    // shared holders

    // The locks this thread holds shared, with how often. A call holds one
    // document's lock at a time, so a few places are plenty; a thread that
    // holds more at once is not tracked for the rest (their re-entry waits
    // like a new holder). Plain data: nothing to destroy at thread exit, so
    // the library can still be unloaded.
    struct holding_t {
        const document_lock* lock;
        std::uint32_t depth;
    };
    static constexpr int max_held = 8;
    static inline thread_local holding_t t_held[max_held] = {};

    // Re-enters a hold of this thread (the sole holder cannot have the lock
    // while this thread does), or takes the lock once no state in `blocking`
    // is set, remembering it in the first free place found on the way.
    void take_shared(std::uint32_t blocking) noexcept {
        holding_t* free_place = nullptr;
        for (holding_t& h : t_held) {
            if (h.lock == this) {
                ++h.depth;
                return;
            }
            if (!h.lock && !free_place) free_place = &h;
        }
        std::uint32_t now = m_state.load(std::memory_order_relaxed);
        for (;;) {
            if (now & blocking) {
                m_state.wait(now, std::memory_order_relaxed);
                now = m_state.load(std::memory_order_relaxed);
            } else if (m_state.compare_exchange_weak(now, now + 1, std::memory_order_acquire,
                                                     std::memory_order_relaxed)) {
                break;
            }
        }
        if (free_place) *free_place = {this, 1};
    }

    enum class held_t { no, again, last };

    // Adds `step` to this thread's depth of this lock when it holds it
    // already: `no` when it does not (or is not tracked), `last` when a
    // release drops the depth to 0 (the lock is forgotten), else `again`.
    held_t held_here(int step) const noexcept {
        for (holding_t& h : t_held) {
            if (h.lock != this) continue;
            h.depth += static_cast<std::uint32_t>(step);
            if (h.depth != 0) return held_t::again;
            h.lock = nullptr;
            return held_t::last;
        }
        return held_t::no;
    }

    std::atomic<std::uint32_t> m_state{0};
    std::mutex m_sole;  // one sole holder, or one waiting, at a time
};

}  // namespace kiv
