// One document's work must not slow another's. Three edits are measured,
// each in a new document through the C functions, alone and while a second
// thread works on another document without pause:
//
// - cells: n formulas SUM($A$1:$A$n) in column B, then a number set into
//   each of A1..An, in `rounds` rounds (each number is read by every
//   formula; an edit marks what the edits before it left clean, so after
//   the first edit an edit costs what it newly marks, not n). Its neighbour
//   sets a number into a cell that a formula reads and then that formula's
//   result, cell after cell (every result it sets makes a formula clean that
//   was dirty).
// - handles: the same edit, while the neighbour makes and releases styles
//   and rich texts (each release takes its object out of the registry of
//   handles).
// - tables: formulas naming tables (SUM(Table_k[Qty])), set into a sheet
//   beside 1,000 tables, while the neighbour does the same in a document of
//   its own with 1,000 tables (the names are looked up in each workbook's
//   index of its tables).
//
// The process is pinned to two processors (sched_setaffinity, the first two
// it may run on), one for each thread, so that the two runs compare the
// same edit with and without a neighbour, not with and without a processor.
//
// Figures, wall seconds of the edit (the medians over the runs), for the
// cells edit: doc_isolation_alone_seconds, doc_isolation_busy_seconds, and
// doc_isolation_ratio, the median of the per-run ratios busy / alone (1 when
// the documents do not meet); doc_isolation_neighbour_calls_per_s tells how
// busy the neighbour was. The same with doc_isolation_handles_ and
// doc_isolation_tables_ for the others. Arguments: runs (5), n (80,000),
// rounds (10), formulas naming tables (20,000).
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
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

// The measured cells edit on a document of its own; wall seconds of it.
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

constexpr int table_count = 1000;

// A document with a sheet "Tables" holding tables Table_1..Table_1000
// (A1:B3, D1:E3, ... in rows of 100, columns Qty and Amt) and an empty
// sheet "Edit".
struct tables_document_t {
    tables_document_t() {
        doc = create_document();
        kiv_workbook* wb = doc_get_workbook(doc);
        kiv_worksheet* tables = wb_add_worksheet(wb, "Tables");
        edit = wb_add_worksheet(wb, "Edit");
        if (!tables || !edit) fail("wb_add_worksheet (tables)");
        for (int k = 0; k < table_count; ++k) {
            const int row = 1 + (k / 100) * 4;
            const int col = 1 + (k % 100) * 3;
            ws_set_text(tables, row, col, "Qty");
            ws_set_text(tables, row, col + 1, "Amt");
            const std::string name = "Table_" + std::to_string(k + 1);
            if (!ws_add_tabledef(tables, name.c_str(), row, col, row + 2, col + 1)) fail("ws_add_tabledef");
        }
    }
    ~tables_document_t() { doc_release(doc); }
    tables_document_t(const tables_document_t&) = delete;
    tables_document_t& operator=(const tables_document_t&) = delete;

    kiv_document* doc = nullptr;
    kiv_worksheet* edit = nullptr;
};

// The formula naming a table, for the k-th cell.
const std::string& table_formula(int k) {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (int i = 1; i <= table_count; ++i) t.push_back("SUM(Table_" + std::to_string(i) + "[Qty])");
        return t;
    }();
    return texts[static_cast<std::size_t>(k % table_count)];
}

// The measured tables edit: `count` formulas naming tables set into the
// sheet beside them; wall seconds of it.
double edit_tables(int count) {
    tables_document_t document;
    return kiv::bench::seconds_of([&] {
        for (int k = 0; k < count; ++k)
            if (!ws_set_formula(document.edit, 1 + k % 5000, 1 + k / 5000, table_formula(k).c_str()))
                fail("ws_set_formula (tables)");
    });
}

// A neighbour: work on a document of its own, a call or two at a time
// (work(i) returns the calls it made), on its own thread.
class neighbour_t {
public:
    explicit neighbour_t(std::function<int(long long)> work) : work_(std::move(work)) {}

    // Runs on its own thread, pinned to `cpu`, until stop().
    void start(int cpu) {
        stop_.store(false);
        calls_.store(0);
        thread_ = std::thread([this, cpu] {
            if (cpu >= 0) pin_thread_to(cpu);
            long long calls = 0;
            for (long long i = 0; !stop_.load(std::memory_order_relaxed); ++i) {
                calls += work_(i);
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
    std::function<int(long long)> work_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> calls_{0};
};

// The cells neighbour: formulas B1..Bm each read the cell beside them; a
// number set into A k makes B k dirty, and the result set into B k makes it
// clean again.
struct cells_neighbour_t {
    static constexpr int cells = 1000;

    cells_neighbour_t() {
        doc = create_document();
        ws = wb_add_worksheet(doc_get_workbook(doc), "Neighbour");
        if (!ws) fail("wb_add_worksheet (neighbour)");
        for (int k = 1; k <= cells; ++k) {
            const std::string text = "A" + std::to_string(k) + "*2";
            if (!ws_set_formula(ws, k, 2, text.c_str())) fail("ws_set_formula (neighbour)");
        }
    }
    ~cells_neighbour_t() { doc_release(doc); }
    cells_neighbour_t(const cells_neighbour_t&) = delete;
    cells_neighbour_t& operator=(const cells_neighbour_t&) = delete;

    int work(long long i) const {
        const int k = 1 + static_cast<int>(i % cells);
        const double v = static_cast<double>(i % 1000);
        if (!ws_set_num(ws, k, 1, v) || !ws_set_formula_num(ws, k, 2, 2 * v)) fail("neighbour call");
        return 2;
    }

    kiv_document* doc = nullptr;
    kiv_worksheet* ws = nullptr;
};

// The handles neighbour: makes a style and a rich text and releases them.
struct handles_neighbour_t {
    handles_neighbour_t() {
        doc = create_document();
        wb = doc_get_workbook(doc);
        if (!wb_add_worksheet(wb, "Neighbour")) fail("wb_add_worksheet (neighbour)");
    }
    ~handles_neighbour_t() { doc_release(doc); }
    handles_neighbour_t(const handles_neighbour_t&) = delete;
    handles_neighbour_t& operator=(const handles_neighbour_t&) = delete;

    int work(long long) const {
        kiv_style* style = wb_make_normal_style(wb);
        kiv_richtext* text = wb_make_richtext(wb);
        if (!style || !text) fail("neighbour call");
        style_release(style);
        rt_release(text);
        return 4;
    }

    kiv_document* doc = nullptr;
    kiv_workbook* wb = nullptr;
};

// The tables neighbour: sets formulas naming its tables, cell after cell.
struct tables_neighbour_t {
    int work(long long i) const {
        const int k = static_cast<int>(i % 20000);
        if (!ws_set_formula(document.edit, 1 + k % 5000, 1 + k / 5000, table_formula(k).c_str()))
            fail("neighbour call");
        return 1;
    }

    tables_document_t document;
};

struct figures_t {
    kiv::bench::paired_result result;
    double calls_per_s = 0;
};

// The edit alone and beside the neighbour, pair after pair.
template <class Edit>
figures_t measure(int runs, int neighbour_cpu, neighbour_t& neighbour, Edit&& edit) {
    edit();  // one unmeasured run: the heap grows to its size
    long long calls = 0;
    double busy_total = 0;
    figures_t figures;
    figures.result = kiv::bench::paired_ratio(
        runs,
        [&] {
            neighbour.start(neighbour_cpu);
            const double s = edit();
            calls += neighbour.stop();
            busy_total += s;
            return s;
        },
        [&] { return edit(); });
    figures.calls_per_s = busy_total > 0 ? static_cast<double>(calls) / busy_total : 0.0;
    return figures;
}

void print(const char* prefix, const figures_t& f) {
    std::printf("%salone_seconds: %.3f\n", prefix, f.result.b_seconds);
    std::printf("%sbusy_seconds: %.3f\n", prefix, f.result.a_seconds);
    std::printf("%sratio: %.2f\n", prefix, f.result.ratio);
    std::printf("%sneighbour_calls_per_s: %.0f\n", prefix, f.calls_per_s);
}

}  // namespace

int main(int argc, char** argv) {
    kiv::bench::keep_heap();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int n = argc > 2 ? std::max(8, std::atoi(argv[2])) : 80000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
    const int table_formulas = argc > 4 ? std::max(1, std::atoi(argv[4])) : 20000;
    const auto [edit_cpu, neighbour_cpu] = pin_to_two();
    if (edit_cpu >= 0) pin_thread_to(edit_cpu);

    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(n));
    const std::string sum = "SUM($A$1:$A$" + std::to_string(n) + ")";
    for (int k = 1; k <= n; ++k) texts.push_back(sum);
    const auto cells_edit = [&] { return edit(n, rounds, texts); };

    std::printf("doc_isolation_cpus: %d,%d\n", edit_cpu, neighbour_cpu);
    std::printf("doc_isolation_cells: %d\n", n);
    std::printf("doc_isolation_rounds: %d\n", rounds);
    std::printf("doc_isolation_table_formulas: %d\n", table_formulas);
    {
        const cells_neighbour_t cells;
        neighbour_t neighbour([&](long long i) { return cells.work(i); });
        print("doc_isolation_", measure(runs, neighbour_cpu, neighbour, cells_edit));
    }
    {
        const handles_neighbour_t handles;
        neighbour_t neighbour([&](long long i) { return handles.work(i); });
        print("doc_isolation_handles_", measure(runs, neighbour_cpu, neighbour, cells_edit));
    }
    {
        const tables_neighbour_t tables;
        neighbour_t neighbour([&](long long i) { return tables.work(i); });
        print("doc_isolation_tables_",
              measure(runs, neighbour_cpu, neighbour, [&] { return edit_tables(table_formulas); }));
    }
    return 0;
}
