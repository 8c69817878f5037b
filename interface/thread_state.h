// What each thread keeps of its calls: the last handle it looked up and the
// document locks it holds shared. One thread-local record of plain data, so
// that a function reaches all of it through one address computation (in a
// shared library each thread-local variable a function touches costs a call
// to the run-time's lookup), and nothing needs destroying at thread exit, so
// the library can still be unloaded.
#pragma once

#include <cstdint>

namespace kiv {

class document_lock;
struct document_control;

enum class handle_kind : std::uint8_t { workbook, worksheet, style, richtext, tabledef, policy };

namespace interface_detail {

// What the registry holds of a handle: the control block of its document,
// the generation it was entered under and its kind.
struct handle_entry_t {
    document_control* control;
    std::uint64_t generation;
    handle_kind kind;
};

// The last lookup of a thread, good while the removal count of the handle's
// control block (its document's) is the one read with it.
struct remembered_handle_t {
    const void* handle;
    std::uint64_t removals;
    handle_entry_t entry;
};

// One document lock a thread holds shared, with how often.
struct held_lock_t {
    const document_lock* lock;
    std::uint32_t depth;
};

// A call holds one document's lock at a time (two when an argument belongs
// to another document), so a few places are plenty.
inline constexpr int max_held_locks = 8;

struct thread_state_t {
    remembered_handle_t last;
    int held_count;  // places of `held` taken
    held_lock_t held[max_held_locks];
};

[[gnu::visibility("hidden")]] extern constinit thread_local thread_state_t t_state;

// The thread's record, its address computed once: the compiler would
// otherwise compute it again (a call in a shared library) after every call
// the function makes rather than keep it. The empty statement hides where
// the pointer came from, so it is kept like any other value.
[[gnu::always_inline]] inline thread_state_t& this_thread_state() noexcept {
    thread_state_t* mine = &t_state;
    __asm__("" : "+r"(mine));
    return *mine;
}

}  // namespace interface_detail

}  // namespace kiv
