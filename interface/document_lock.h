// The lock of one document: the calls of clients hold it shared, many at
// once; save, CSV export and release hold it alone. A shared holder takes
// and leaves it with one atomic add each, so that a cell call pays little
// for it. Shared holders come first: they wait only while a sole holder has
// the lock, never for one that waits for it, so a thread that holds it
// shared may take it shared again. A sole holder waits until no shared
// holder is left. Not recursive in its sole form.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace kiv {

class document_lock {
public:
    void lock_shared() noexcept {
        while (m_state.fetch_add(1, std::memory_order_acquire) & sole_flag) {
            // A sole holder has it: step back until it leaves.
            unlock_shared();
            for (std::uint32_t now = m_state.load(std::memory_order_relaxed); now & sole_flag;
                 now = m_state.load(std::memory_order_relaxed))
                m_state.wait(now, std::memory_order_relaxed);
        }
    }

    void unlock_shared() noexcept {
        // The last shared holder to leave wakes the sole holder waiting.
        if (m_state.fetch_sub(1, std::memory_order_release) == (waiting_flag | 1)) m_state.notify_all();
    }

    void lock() {
        m_sole.lock();
        std::uint32_t now = m_state.load(std::memory_order_relaxed);
        for (;;) {
            if ((now & count_mask) == 0) {
                if (m_state.compare_exchange_weak(now, sole_flag, std::memory_order_acquire,
                                                  std::memory_order_relaxed))
                    return;
            } else if (!(now & waiting_flag)) {
                now = m_state.fetch_or(waiting_flag, std::memory_order_relaxed) | waiting_flag;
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

    std::atomic<std::uint32_t> m_state{0};
    std::mutex m_sole;  // one sole holder, or one waiting, at a time
};

}  // namespace kiv
