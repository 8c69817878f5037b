// Evaluates a list of formula cells on worker threads. One launcher thread
// starts the tasks in list order, each over a run of consecutive cells on a
// thread of its own, and keeps at most N results pending; the calling
// thread collects the results in the order the tasks were started. A cell
// that reads a formula cell of the list not evaluated yet waits for it, so
// the list must put every cell after the cells it reads (dependency order),
// and every cell must be marked pending before calc starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kiv::mta {
class Table;
}

namespace kiv::mta::formula {

class formula_cell;
class failure_log_t;

class formula_cell_queue_t {
public:
    // Keeps the cells (not owned) and the requested thread count (0: choose).
    formula_cell_queue_t(std::vector<formula_cell*>&& cells, std::uint64_t thread_count);
    ~formula_cell_queue_t();
    formula_cell_queue_t(const formula_cell_queue_t&) = delete;
    formula_cell_queue_t& operator=(const formula_cell_queue_t&) = delete;

    // Evaluates every cell once and returns when all are done. A cell whose
    // evaluation fails shows #VALUE! (see formula_interpreter::interpret) and
    // the others go on. Should a task end by an exception all the same, the
    // first one in list order is rethrown here once the tasks have ended: the
    // cells not evaluated by then stay as they were and are no longer
    // pending. A failure to start a thread reaches the caller as its
    // std::system_error.
    void calc();

    // The number of threads N: the requested count when it is not 0, else
    // the hardware count when it is at least 3, else 2.
    static std::uint64_t thread_count(std::uint64_t requested, std::uint64_t hardware);

    // Cells per task; 0 (the default) chooses by the length of the list.
    void set_batch_size(std::size_t cells) { batch_size_ = cells; }
    // Called on the calling thread for each cell whose task's result has
    // been collected, in collection order.
    void set_on_collected(std::function<void(formula_cell*)> callback) { on_collected_ = std::move(callback); }
    // Tables the tasks look up by id before asking the table registry (see
    // table_lookup_scope); null for none. Not owned.
    void set_tables(const std::unordered_map<int, Table*>* tables) { tables_ = tables; }
    // Where the tasks tell failed evaluations (see failure_scope); null: to
    // the last message of the task's thread. Not owned.
    void set_failures(failure_log_t* failures) { failures_ = failures; }
    // The most results that were pending at once during the last calc.
    std::uint64_t max_pending() const { return max_pending_; }

private:
    struct impl;
    std::unique_ptr<impl> impl_;
    std::size_t batch_size_ = 0;
    std::function<void(formula_cell*)> on_collected_;
    std::uint64_t max_pending_ = 0;
    const std::unordered_map<int, Table*>* tables_ = nullptr;
    failure_log_t* failures_ = nullptr;
};

}  // namespace kiv::mta::formula
