// The process-wide history of commands that can be taken back and done
// again. All documents share it; every call is safe from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace undo {

// A command a client hands to the history.
class undo_command_base {
public:
    virtual ~undo_command_base() = default;
    // Performs the command; true when it took effect.
    virtual bool execute() = 0;
    // Takes the command back.
    virtual void revert() = 0;
};

// A history of at most `capacity` commands (100 at creation) with a cursor:
// the commands before it are done, those after it were undone and can be
// redone. Commands, their destructors and the callback run under the
// history's lock: they may read can_undo/can_redo, while push, undo, redo
// and set_undo_count called from inside them are refused.
class undo_manager {
public:
    // Told (undo available, redo available) after each change.
    using undo_aware_func_t = std::function<void(bool, bool)>;

    // The single process-wide history, created on first use.
    static undo_manager& instance();

    undo_manager();
    ~undo_manager();
    undo_manager(const undo_manager&) = delete;
    undo_manager& operator=(const undo_manager&) = delete;

    // Replaces the callback (an empty function removes it).
    void set_undo_aware_func(undo_aware_func_t func);
    // Keeps at most n commands from now on, releasing the oldest beyond n.
    void set_undo_count(std::size_t n);

    // Executes the command; when that succeeds, releases the undone commands,
    // makes room by releasing the oldest when full, and takes the command
    // over (`command` is left empty; with capacity 0 it is released at once).
    // False, with the command left to the caller, when it is null, its
    // execute returns false, or the call comes from inside a command.
    bool push(std::unique_ptr<undo_command_base>& command);

    // Reverts the newest done command; false when there is none.
    bool undo();
    // Executes the oldest undone command again; false when there is none or
    // its execute returns false (it then stays undone).
    bool redo();

    bool can_undo() const;
    bool can_redo() const;
    // Number of commands held, done and undone.
    std::size_t size() const;
    std::size_t capacity() const;

private:
    class undo_queue;

    mutable std::recursive_mutex mutex_;
    std::unique_ptr<undo_queue> queue_;
};

}  // namespace undo
