// The lock of one document: the calls of clients hold it shared, many at
// once; save, CSV export and release hold it alone. A shared holder takes
// and leaves it with one atomic operation each, so that a cell call pays
// little for it.
//
// A sole holder that waits goes first: from the moment it waits, new shared
// holders wait behind it, so a save or release ends however busy the other
// threads keep the document. When a sole holder leaves, the shared holders
// that waited for it go before the next sole holder, so a thread that saves
// again and again does not starve the others. A thread that already holds the lock shared may
// take it shared again at any time, also while a sole holder waits (it would
// otherwise wait for a writer that waits for it): each thread counts how
// often it holds which lock, and only its first hold and last release touch
// the shared state. Not recursive in its sole form.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "interface/thread_state.h"

namespace kiv {

class document_lock {
public:
    using thread_state_t = interface_detail::thread_state_t;

    // The thread's record (thread_state.h) may be passed in by a caller that
    // has it at hand: each lookup of it costs a call in a shared library.
    void lock_shared() noexcept { lock_shared(interface_detail::this_thread_state()); }
    void lock_shared(thread_state_t& mine) noexcept { take_shared(mine, sole_flag | waiting_flag); }

    // The same, but not waiting behind a sole holder that only waits: for a
    // call that holds another document's lock already, so that two calls
    // crossing documents never wait for each other's release.
    void lock_shared_beside() noexcept { take_shared(interface_detail::this_thread_state(), sole_flag); }

    void unlock_shared() noexcept { unlock_shared(interface_detail::this_thread_state()); }
    void unlock_shared(thread_state_t& mine) noexcept {
        // A re-entered hold leaves as it came, without touching the state.
        if (mine.held_count != 0) {
            holding_t& first = mine.held[0];
            if (first.lock == this ? --first.depth != 0 : leave_elsewhere(mine) == held_t::again) return;
            if (first.lock == this) {
                first.lock = nullptr;
                --mine.held_count;
            }
        }
        // The last shared holder to leave wakes the sole holder waiting.
        if (m_state.fetch_sub(1, std::memory_order_release) == (waiting_flag | 1)) m_state.notify_all();
    }

    void lock() {
        m_sole.lock();
        while (m_shared_turn.load(std::memory_order_acquire)) m_shared_turn.wait(1, std::memory_order_relaxed);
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
        // Set before the lock opens: the waiting shared holders cannot have
        // left their wait yet, and the last of them ends the turn.
        if (m_shared_waiting.load(std::memory_order_acquire) != 0) m_shared_turn.store(1, std::memory_order_release);
        m_state.fetch_and(~sole_flag, std::memory_order_release);
        m_state.notify_all();
        m_sole.unlock();
    }

private:
    static constexpr std::uint32_t sole_flag = 0x80000000u;     // a sole holder has it
    static constexpr std::uint32_t waiting_flag = 0x40000000u;  // a sole holder waits for it
    static constexpr std::uint32_t count_mask = 0x3fffffffu;    // shared holders

    // The locks this thread holds shared, with how often, are kept in the
    // thread's record (thread_state.h); a thread that holds more than it has
    // places for is not tracked for the rest (their re-entry waits like a new
    // holder). A thread that holds none (the common case on a call's first
    // hold) skips the search.
    using holding_t = interface_detail::held_lock_t;

    // Re-enters a hold of this thread (the sole holder cannot have the lock
    // while this thread does), or takes the lock once no state in `blocking`
    // is set and remembers it. The usual case, a first hold, and a re-entry
    // of the hold in the first place, stay short; the rest is out of line.
    void take_shared(thread_state_t& mine, std::uint32_t blocking) noexcept {
        holding_t* free_place = mine.held;
        if (mine.held_count != 0) {
            if (mine.held[0].lock == this) {
                ++mine.held[0].depth;
                return;
            }
            free_place = enter_elsewhere(mine);
            if (free_place == &reentered) return;
        }
        std::uint32_t now = m_state.load(std::memory_order_relaxed);
        if ((now & blocking) ||
            !m_state.compare_exchange_weak(now, now + 1, std::memory_order_acquire, std::memory_order_relaxed))
            wait_shared(blocking);
        if (free_place) {
            *free_place = {this, 1};
            ++mine.held_count;
        }
    }

    [[gnu::noinline]] void wait_shared(std::uint32_t blocking) noexcept {
        m_shared_waiting.fetch_add(1, std::memory_order_acq_rel);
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
        // The last waiter in ends the turn of the shared holders.
        if (m_shared_waiting.fetch_sub(1, std::memory_order_acq_rel) == 1 &&
            m_shared_turn.load(std::memory_order_acquire)) {
            m_shared_turn.store(0, std::memory_order_release);
            m_shared_turn.notify_all();
        }
    }

    // The mark enter_elsewhere gives for a re-entry it counted (never written).
    static inline holding_t reentered = {};

    // Past the first place: counts a re-entry (answering &reentered), or
    // gives the first free place (null when all are taken).
    [[gnu::noinline]] holding_t* enter_elsewhere(thread_state_t& mine) const noexcept {
        holding_t* free_place = nullptr;
        for (holding_t& h : mine.held) {
            if (h.lock == this) {
                ++h.depth;
                return &reentered;
            }
            if (!h.lock && !free_place) free_place = &h;
        }
        return free_place;
    }

    enum class held_t { no, again, last };

    // Past the first place: leaves one hold of this lock; `no` when this
    // thread does not hold it (or it is not tracked), `last` when that was
    // its last hold (the place is freed), else `again`.
    [[gnu::noinline]] held_t leave_elsewhere(thread_state_t& mine) const noexcept {
        for (holding_t& h : mine.held) {
            if (h.lock != this) continue;
            if (--h.depth != 0) return held_t::again;
            h.lock = nullptr;
            --mine.held_count;
            return held_t::last;
        }
        return held_t::no;
    }

    std::atomic<std::uint32_t> m_state{0};
    std::mutex m_sole;  // one sole holder, or one waiting, at a time
    std::atomic<std::uint32_t> m_shared_waiting{0};  // shared holders in wait_shared
    // 1 from a sole holder's leaving, while shared holders that waited for
    // it get in; the next sole holder waits for it to end.
    std::atomic<std::uint32_t> m_shared_turn{0};
};

// Holds a document lock shared for a scope, as std::shared_lock would,
// keeping the thread's record at hand: taking and leaving look it up once.
class shared_hold {
public:
    explicit shared_hold(document_lock& lock) noexcept : m_lock(&lock), m_mine(&interface_detail::this_thread_state()) {
        lock.lock_shared(*m_mine);
    }
    ~shared_hold() {
        if (m_lock) m_lock->unlock_shared(*m_mine);
    }
    shared_hold(shared_hold&& other) noexcept : m_lock(other.m_lock), m_mine(other.m_mine) { other.m_lock = nullptr; }
    shared_hold(const shared_hold&) = delete;
    shared_hold& operator=(const shared_hold&) = delete;
    shared_hold& operator=(shared_hold&&) = delete;

private:
    document_lock* m_lock;
    interface_detail::thread_state_t* m_mine;
};

}  // namespace kiv
