/*
 * Keeps executed commands in one vector, with a cursor that splits them into those in effect and
 * those that can be redone. Pushing runs a command, drops the redoable tail and any surplus of old
 * entries, then stores it; undo and redo move the cursor by one. Once built, the queue is used
 * under one mutex, and a busy flag turns away nested changes while client code runs.
 */
#include "common/include/undo_history.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace undo {

class undo_manager::undo_queue {
public:
    std::size_t capacity = 100;
    std::vector<std::unique_ptr<undo_command_base>> commands;  // oldest first
    std::size_t done = 0;  // commands[0 .. done) are in effect
    undo_aware_func_t undo_aware;
    bool busy = false;     // a command, destructor or callback is running

    undo_queue() { commands.reserve(capacity); }

    ~undo_queue() {
        // The commands are popped one by one from the back because the vector's own destructor
        // promises no order for its elements.
        undo_aware = nullptr;
        while (!commands.empty()) commands.pop_back();
    }

    bool can_undo() const { return done > 0; }
    bool can_redo() const { return done < commands.size(); }

    void notify() {
        if (undo_aware) undo_aware(can_undo(), can_redo());
    }

    // Releases commands[first .. last), moving the cursor with them.
    void release(std::size_t first, std::size_t last) {
        if (first >= last) return;
        // With five commands in effect, releasing [0, 2) moves the cursor from 5 to 3; a cursor at
        // 1 lands on 0, the start of the gap.
        if (done > first) done = done >= last ? done - (last - first) : first;
        // Moving the commands out before the erase lets their destructors run when vector and
        // cursor already agree.
        std::vector<std::unique_ptr<undo_command_base>> gone;
        for (std::size_t i = first; i < last; ++i) gone.push_back(std::move(commands[i]));
        commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(first),
                       commands.begin() + static_cast<std::ptrdiff_t>(last));
        while (!gone.empty()) gone.pop_back();  // newest first
    }
};

namespace {

// Marks the queue busy while client code runs.
class busy_scope {
public:
    explicit busy_scope(bool& flag) : flag_(flag) { flag_ = true; }
    ~busy_scope() { flag_ = false; }
    busy_scope(const busy_scope&) = delete;
    busy_scope& operator=(const busy_scope&) = delete;

private:
    bool& flag_;
};

}  // namespace

undo_manager& undo_manager::instance() {
    static undo_manager manager;
    return manager;
}

undo_manager::undo_manager() : queue_(std::make_unique<undo_queue>()) {}

undo_manager::~undo_manager() = default;

void undo_manager::set_undo_aware_func(undo_aware_func_t func) {
    std::unique_lock lock(mutex_);
    if (queue_->busy) return;
    std::swap(queue_->undo_aware, func);
    lock.unlock();
    // The previous callback is released here, outside the lock.
}

void undo_manager::set_undo_count(std::size_t n) {
    std::lock_guard lock(mutex_);
    undo_queue& q = *queue_;
    if (q.busy) return;
    busy_scope busy(q.busy);
    q.capacity = n;
    // Reserving at most 1024 slots keeps a huge limit from allocating memory up front.
    q.commands.reserve(std::min<std::size_t>(n, 1024));
    if (q.commands.size() > n) {
        q.release(0, q.commands.size() - n);
        q.notify();
    }
}

bool undo_manager::push(std::unique_ptr<undo_command_base>& command) {
    std::lock_guard lock(mutex_);
    undo_queue& q = *queue_;
    if (!command || q.busy) return false;
    busy_scope busy(q.busy);
    // A refusal leaves the history untouched and the command with the caller, because ownership
    // moves only after a successful execute.
    if (!command->execute()) return false;

    q.release(q.done, q.commands.size());
    if (q.capacity == 0) {
        // Nothing can be kept: the command has taken effect and is released.
        command.reset();
    } else {
        if (q.commands.size() >= q.capacity) q.release(0, q.commands.size() - q.capacity + 1);
        q.commands.push_back(std::move(command));
        q.done = q.commands.size();
    }
    q.notify();
    return true;
}

bool undo_manager::undo() {
    std::lock_guard lock(mutex_);
    undo_queue& q = *queue_;
    if (q.busy || !q.can_undo()) return false;
    busy_scope busy(q.busy);
    // The cursor moves only after revert returns, so a command that throws still counts as in
    // effect.
    q.commands[q.done - 1]->revert();
    --q.done;
    q.notify();
    return true;
}

bool undo_manager::redo() {
    std::lock_guard lock(mutex_);
    undo_queue& q = *queue_;
    if (q.busy) return false;
    busy_scope busy(q.busy);
    if (!q.can_redo()) {
        // Unlike undo, a redo with nothing left still reports the state.
        q.notify();
        return false;
    }
    if (!q.commands[q.done]->execute()) return false;
    ++q.done;
    q.notify();
    return true;
}

bool undo_manager::can_undo() const {
    std::lock_guard lock(mutex_);
    return queue_->can_undo();
}

bool undo_manager::can_redo() const {
    std::lock_guard lock(mutex_);
    return queue_->can_redo();
}

std::size_t undo_manager::size() const {
    std::lock_guard lock(mutex_);
    return queue_->commands.size();
}

std::size_t undo_manager::capacity() const {
    std::lock_guard lock(mutex_);
    return queue_->capacity;
}

}  // namespace undo
