#include "mta/formula/formula_cell_queue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

#include "mta/formula/formula_cell.h"
#include "mta/formula/formula_interpreter.h"

namespace kiv::mta::formula {

namespace {

// A run of consecutive cells of the list that one task evaluates.
struct batch_t {
    std::size_t first;
    std::size_t count;
};

// The shared state of one calc: the pending results, oldest first, and the
// stop flag that ends the launcher and the tasks early.
class interpreter_queue {
public:
    interpreter_queue(std::uint64_t limit, const table_map_t* tables, failure_log_t* failures)
        : limit(limit), tables(tables), failures(failures) {}
    ~interpreter_queue() = default;  // a pending result waits for its task

    // The task body: the cells of one batch in order. On a failure the
    // batch's remaining cells stop being pending before the error goes on.
    static void interpret(interpreter_queue* queue, formula_cell* const* cells, std::size_t count) {
        std::size_t i = 0;
        static const table_map_t no_tables;
        const table_lookup_scope scope(queue->tables ? *queue->tables : no_tables);
        const failure_scope failure_sink(queue->failures);
        try {
            for (; i < count; ++i) {
                if (queue->stop.load(std::memory_order_relaxed)) break;
                cells[i]->interpret();
            }
        } catch (...) {
            for (std::size_t j = i; j < count; ++j) cells[j]->release_pending__();
            throw;
        }
        for (std::size_t j = i; j < count; ++j) cells[j]->release_pending__();
    }

    std::deque<std::future<void>> pending;
    std::mutex mutex;
    std::condition_variable cv;
    const std::uint64_t limit;
    const table_map_t* tables;
    failure_log_t* failures;
    std::atomic<bool> stop{false};
    bool launcher_done = false;
    std::exception_ptr launch_error;
    std::uint64_t max_pending = 0;
};

// Holds the launcher thread; on the way out it stops the launcher and joins it.
class scoped_guard {
public:
    scoped_guard(interpreter_queue& queue, std::thread&& thread) : queue_(queue), thread_(std::move(thread)) {}
    ~scoped_guard() {
        {
            std::lock_guard lock(queue_.mutex);
            queue_.stop.store(true, std::memory_order_relaxed);
        }
        queue_.cv.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    scoped_guard(const scoped_guard&) = delete;
    scoped_guard& operator=(const scoped_guard&) = delete;

private:
    interpreter_queue& queue_;
    std::thread thread_;
};

}  // namespace

struct formula_cell_queue_t::impl {
    std::vector<formula_cell*> cells;
    std::uint64_t thread_count;
    std::vector<batch_t> batches;

    // The body of the launcher thread.
    void thread_launch(interpreter_queue* queue) {
        try {
            for (const batch_t& b : batches) {
                std::unique_lock lock(queue->mutex);
                queue->cv.wait(lock, [queue] {
                    return queue->stop.load(std::memory_order_relaxed) || queue->pending.size() < queue->limit;
                });
                if (queue->stop.load(std::memory_order_relaxed)) break;
                queue->pending.push_back(
                    std::async(std::launch::async, &interpreter_queue::interpret, queue, cells.data() + b.first, b.count));
                queue->max_pending = std::max<std::uint64_t>(queue->max_pending, queue->pending.size());
                lock.unlock();
                queue->cv.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(queue->mutex);
            queue->launch_error = std::current_exception();
        }
        {
            std::lock_guard lock(queue->mutex);
            queue->launcher_done = true;
        }
        queue->cv.notify_all();
    }
};

formula_cell_queue_t::formula_cell_queue_t(std::vector<formula_cell*>&& cells, std::uint64_t thread_count)
    : impl_(std::make_unique<impl>()) {
    impl_->cells = std::move(cells);
    impl_->thread_count = thread_count;
}

formula_cell_queue_t::~formula_cell_queue_t() = default;

std::uint64_t formula_cell_queue_t::thread_count(std::uint64_t requested, std::uint64_t hardware) {
    if (requested != 0) return requested;
    return hardware >= 3 ? hardware : 2;
}

void formula_cell_queue_t::calc() {
    const std::uint64_t n = thread_count(impl_->thread_count, std::thread::hardware_concurrency());
    const std::size_t total = impl_->cells.size();
    std::size_t size = batch_size_;
    if (size == 0) size = std::clamp<std::size_t>(total / (n * 4), 1, 8192);
    impl_->batches.clear();
    for (std::size_t first = 0; first < total; first += size) {
        impl_->batches.push_back(batch_t{first, std::min(size, total - first)});
    }
    max_pending_ = 0;

    interpreter_queue queue(n, tables_, failures_);
    std::exception_ptr failure;
    {
        scoped_guard guard(queue, std::thread(&impl::thread_launch, impl_.get(), &queue));
        for (std::size_t i = 0; i < impl_->batches.size(); ++i) {
            std::future<void> result;
            {
                std::unique_lock lock(queue.mutex);
                queue.cv.wait(lock, [&queue] { return !queue.pending.empty() || queue.launcher_done; });
                if (queue.pending.empty()) {
                    failure = queue.launch_error;
                    break;
                }
                result = std::move(queue.pending.front());
                queue.pending.pop_front();
            }
            queue.cv.notify_all();
            try {
                result.get();
            } catch (...) {
                failure = std::current_exception();
                break;
            }
            if (on_collected_) {
                const batch_t& b = impl_->batches[i];
                for (std::size_t j = 0; j < b.count; ++j) on_collected_(impl_->cells[b.first + j]);
            }
        }
        if (failure) {
            {
                std::lock_guard lock(queue.mutex);
                queue.stop.store(true, std::memory_order_relaxed);
            }
            queue.cv.notify_all();
            // Cells that will not be evaluated let their readers go, in list
            // order: a running cell only waits for earlier ones.
            for (formula_cell* cell : impl_->cells) cell->release_pending__();
        }
        // The guard stops and joins the launcher; the queue then waits for
        // the tasks still pending.
    }
    max_pending_ = queue.max_pending;
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kiv::mta::formula
