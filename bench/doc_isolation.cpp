// One document's work must not slow another's. The edit measured, in a new
// document through the C functions: n formulas SUM($A$1:$A$n) in column B,
// then a number set into each of A1..An, in `rounds` rounds (each number is
// read by every formula; an edit marks what the edits before it left
// clean, so after the first edit an edit costs what it newly marks, not n).
// It runs alone, and while a second thread works on another document
// without pause: it sets a number into a cell that a formula reads and then
// that formula's result, cell after cell (every result it sets makes a
// formula clean that was dirty).
//
// The process is pinned to two processors (sched_setaffinity, the first two
// it may run on), one for each thread, so that the two runs compare the
// same edit with and without a neighbour, not with and without a processor.
//
// Figures, wall seconds of the edit (the medians over the runs):
// doc_isolation_alone_seconds, doc_isolation_busy_seconds, and
// doc_isolation_ratio, the median of the per-run ratios busy / alone (1 when
// the documents do not meet). doc_isolation_neighbour_calls_per_s tells how
// busy the neighbour was. Arguments: runs (5), n (80,000), rounds (10).
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/cpu_clock.h"
#include "bench/ratio.h"
#include "interface/kiv.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::printf("doc_isolation: %s failed (%s); no figures\n", what, run_msg());
    std::exit(1);
}

// Pins the process (and the threads it starts later) to the first two
// processors it may run on; their numbers, or -1 when it cannot.
std::pair<int, int> pin_to_two() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {-1, -1};
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c)
        if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
    if (cpus.size() < 2) return {-1, -1};
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(cpus[0], &two);
    CPU_SET(cpus[1], &two);
    if (::sched_setaffinity(0, sizeof two, &two) != 0) return {-1, -1};
    return {cpus[0], cpus[1]};
}

void pin_thread_to(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    (void)::sched_setaffinity(0, sizeof one, &one);
}

// The measured edit on a document of its own; wall seconds of it.
double edit(int n, int rounds, const std::vector<std::string>& texts) {
    kiv_document* doc = create_document();
    kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), "Edit");
    if (!ws) fail("wb_add_worksheet");
    const double seconds = kiv::bench::seconds_of([&] {
        for (int k = 1; k <= n; ++k)
            if (!ws_set_formula(ws, k, 2, texts[static_cast<std::size_t>(k - 1)].c_str())) fail("ws_set_formula");
        for (int round = 0; round < rounds; ++round)
            for (int k = 1; k <= n; ++k)
                if (!ws_set_num(ws, k, 1, k + round)) fail("ws_set_num");
    });
    doc_release(doc);
    return seconds;
}

// The neighbour: a document of its own whose formulas B1..Bm each read the
// cell beside them; a number set into A k makes B k dirty, and the result
// set into B k makes it clean again.
class neighbour_t {
public:
    static constexpr int cells = 1000;

    neighbour_t() {
        doc_ = create_document();
        ws_ = wb_add_worksheet(doc_get_workbook(doc_), "Neighbour");
        if (!ws_) fail("wb_add_worksheet (neighbour)");
        for (int k = 1; k <= cells; ++k) {
            const std::string text = "A" + std::to_string(k) + "*2";
            if (!ws_set_formula(ws_, k, 2, text.c_str())) fail("ws_set_formula (neighbour)");
        }
    }
    ~neighbour_t() { doc_release(doc_); }

    // Runs on its own thread, pinned to `cpu`, until stop().
    void start(int cpu) {
        stop_.store(false);
        calls_.store(0);
        thread_ = std::thread([this, cpu] {
            if (cpu >= 0) pin_thread_to(cpu);
            long long calls = 0;
            for (long long i = 0; !stop_.load(std::memory_order_relaxed); ++i) {
                const int k = 1 + static_cast<int>(i % cells);
                const double v = static_cast<double>(i % 1000);
                if (!ws_set_num(ws_, k, 1, v) || !ws_set_formula_num(ws_, k, 2, 2 * v)) fail("neighbour call");
                calls += 2;
                if ((i & 255) == 0) calls_.store(calls, std::memory_order_relaxed);
            }
            calls_.store(calls, std::memory_order_relaxed);
        });
        // The edit begins once the neighbour is under way.
        while (calls_.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
    }
    // Calls made.
    long long stop() {
        stop_.store(true);
        thread_.join();
        return calls_.load();
    }

private:
    kiv_document* doc_ = nullptr;
    kiv_worksheet* ws_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> calls_{0};
};

}  // namespace

int main(int argc, char** argv) {
    kiv::bench::keep_heap();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int n = argc > 2 ? std::max(8, std::atoi(argv[2])) : 80000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
    const auto [edit_cpu, neighbour_cpu] = pin_to_two();
    if (edit_cpu >= 0) pin_thread_to(edit_cpu);

    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(n));
    const std::string sum = "SUM($A$1:$A$" + std::to_string(n) + ")";
    for (int k = 1; k <= n; ++k) texts.push_back(sum);

    neighbour_t neighbour;
    edit(n, rounds, texts);  // one unmeasured run: the heap grows to its size
    long long calls = 0;
    double busy_total = 0;
    const auto result = kiv::bench::paired_ratio(
        runs,
        [&] {
            neighbour.start(neighbour_cpu);
            const double s = edit(n, rounds, texts);
            calls += neighbour.stop();
            busy_total += s;
            return s;
        },
        [&] { return edit(n, rounds, texts); });

    std::printf("doc_isolation_cpus: %d,%d\n", edit_cpu, neighbour_cpu);
    std::printf("doc_isolation_cells: %d\n", n);
    std::printf("doc_isolation_rounds: %d\n", rounds);
    std::printf("doc_isolation_alone_seconds: %.3f\n", result.b_seconds);
    std::printf("doc_isolation_busy_seconds: %.3f\n", result.a_seconds);
    std::printf("doc_isolation_ratio: %.2f\n", result.ratio);
    std::printf("doc_isolation_neighbour_calls_per_s: %.0f\n", busy_total > 0 ? calls / busy_total : 0.0);
    return 0;
}
