/*
 * Turns a list of formula cells into a dependency graph, orders it and evaluates what is not
 * circular. calculate_cells draws a fresh stamp, and make_plan writes it with an index into each
 * accepted cell, which is how add_edges recognises the cells of this run. find_components then
 * yields the calculation order and the cycle marks. The remaining cells are interpreted in a plain
 * loop or handed to a queue of worker threads. Cycles and failures each end up as one message
 * naming the first cell in sheet order.
 */
#include "mta/formula/calculation.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include <tuple>

#include "common/include/errors.h"
#include "mta/formula/formula_cell.h"
#include "mta/formula/formula_cell_queue.h"
#include "mta/formula/formula_interpreter.h"
#include "mta/table/formula_model/model_context.h"
#include "mta/table/formula_model/table_formula_model.h"
#include "mta/table/table.h"

namespace kiv::mta::formula {

namespace {

// Incremented before use, so the first calculation gets 1. Being atomic, it gives calculations
// started on different threads different stamps.
std::atomic<std::uint64_t> g_stamp{0};

// Marks a cell not yet visited; 0 cannot serve, as it is the first visit number.
constexpr std::uint32_t unset = std::numeric_limits<std::uint32_t>::max();

// The cells of one calculation with the edges from each cell to the cells
// of the list it reads (compressed rows).
struct plan_t {
    std::vector<formula_cell*> cells;
    // The edges of cell i are targets[offsets[i]] up to, but not including, targets[offsets[i +
    // 1]]. If cell 1 reads cell 0, and cell 2 reads both, offsets is 0, 0, 1, 3 and targets is 0,
    // 0, 1.
    std::vector<std::uint32_t> offsets;  // cells.size() + 1
    std::vector<std::uint32_t> targets;
    table_map_t tables;
};

Table* remember_table(plan_t& plan, int id) {
    // A null result is kept as well, so each id is looked up only once per plan.
    auto [it, inserted] = plan.tables.try_emplace(id, nullptr);
    if (inserted) it->second = Table::get_table(id);
    return it->second;
}

void add_edges(plan_t& plan, std::uint64_t stamp, formula_cell& cell) {
    table_formula_model& model = cell.get_context().get_formula_model();
    for (const token_t& token : cell.reference_tokens()) {
        const auto* r = std::get_if<range_t>(&token.get_value());
        if (!r || r->first.table_id != r->last.table_id) continue;
        remember_table(plan, r->first.table_id);
        auto edge = [&](formula_cell* f) {
            // A cell's index means something only under the current stamp; without this test an
            // index left by an earlier calculation could point at the wrong cell. Formula cells
            // outside the list get no edge.
            if (f && f->calc_stamp() == stamp) plan.targets.push_back(f->calc_index());
        };
        if (r->first == r->last) {
            edge(model.find_formula_cell__(r->first));
        } else {
            for (formula_cell* f : model.find_formula_cells__(*r)) edge(f);
        }
    }
}

plan_t make_plan(const std::vector<formula_cell*>& cells, std::uint64_t stamp) {
    plan_t plan;
    plan.cells.reserve(cells.size());
    for (formula_cell* cell : cells) {
        // The stamp doubles as the duplicate test: a cell listed twice already carries it the
        // second time.
        if (!cell || cell->calc_stamp() == stamp || cell->get_status() == formula_status_enum::excluded) continue;
        cell->set_calc_slot__(stamp, static_cast<std::uint32_t>(plan.cells.size()));
        plan.cells.push_back(cell);
    }
    plan.offsets.reserve(plan.cells.size() + 1);
    plan.offsets.push_back(0);
    // Edges need a second pass, since a cell may read one that stands later in the list and would
    // not be stamped yet.
    for (formula_cell* cell : plan.cells) {
        remember_table(plan, cell->get_position().table_id);
        add_edges(plan, stamp, *cell);
        plan.offsets.push_back(static_cast<std::uint32_t>(plan.targets.size()));
    }
    return plan;
}

// Strongly connected components (Tarjan, with an explicit stack). A
// component comes out after every component it reads, so the order of
// the components is an order of calculation.
struct components_t {
    std::vector<std::uint32_t> order;  // cells in calculation order, cycles included
    std::vector<char> circular;        // per cell: part of a cycle
};

// The explicit stack keeps a long chain of references from exhausting the call stack. If cells 0
// and 1 read each other and cell 2 reads cell 1, both get low 0 and form one circular component,
// and cell 2 follows alone: the order is 0, 1, 2.
components_t find_components(const plan_t& plan) {
    const std::size_t n = plan.cells.size();
    components_t out;
    out.order.reserve(n);
    out.circular.assign(n, 0);
    std::vector<std::uint32_t> index(n, unset);
    std::vector<std::uint32_t> low(n, 0);
    std::vector<char> on_stack(n, 0);
    std::vector<std::uint32_t> stack;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;  // cell, next edge
    std::uint32_t counter = 0;
    for (std::uint32_t root = 0; root < n; ++root) {
        if (index[root] != unset) continue;
        calls.emplace_back(root, plan.offsets[root]);
        index[root] = low[root] = counter++;
        stack.push_back(root);
        on_stack[root] = 1;
        while (!calls.empty()) {
            auto& [v, next] = calls.back();
            if (next < plan.offsets[v + 1]) {
                // The edge position advances before the emplace_back below, which may reallocate
                // `calls` and leave `v` and `next` dangling.
                const std::uint32_t w = plan.targets[next++];
                if (index[w] == unset) {
                    index[w] = low[w] = counter++;
                    stack.push_back(w);
                    on_stack[w] = 1;
                    calls.emplace_back(w, plan.offsets[w]);
                } else if (on_stack[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            // Copied because `v` refers to the entry that pop_back removes.
            const std::uint32_t done = v;
            calls.pop_back();
            if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[done]);
            // A cell that reaches an earlier one on the stack stays there until the root of its
            // component is done.
            if (low[done] != index[done]) continue;
            // `done` roots a component: everything above it on the stack.
            const std::size_t begin = static_cast<std::size_t>(
                std::find(stack.rbegin(), stack.rend(), done).base() - stack.begin()) - 1;
            // With 4, 7, 2 on the stack and 7 as the root, begin is 1 and two cells remain, hence
            // a cycle. A lone cell is one only if it reads itself.
            bool cycle = stack.size() - begin > 1;
            if (!cycle) {
                for (std::uint32_t e = plan.offsets[done]; e < plan.offsets[done + 1]; ++e) {
                    cycle = cycle || plan.targets[e] == done;
                }
            }
            for (std::size_t i = begin; i < stack.size(); ++i) {
                // Once off the stack, a finished component no longer lowers the low value of cells
                // that read it.
                on_stack[stack[i]] = 0;
                out.circular[stack[i]] = cycle ? 1 : 0;
                out.order.push_back(stack[i]);
            }
            stack.resize(begin);
        }
    }
    return out;
}

// Names the first cell of a cycle in sheet order in the last message.
void report_cycle(const plan_t& plan, const components_t& parts) {
    const formula_cell* first = nullptr;
    // Compares by table, then row, then column, so B1 comes before A2.
    auto key = [](const formula_cell* c) {
        const coord_t& p = c->get_position();
        return std::make_tuple(p.table_id, p.row, p.col);
    };
    for (std::size_t i = 0; i < plan.cells.size(); ++i) {
        if (parts.circular[i] && (!first || key(plan.cells[i]) < key(first))) first = plan.cells[i];
    }
    if (!first) return;
    std::string message =
        "Circular reference: " + formula_cell_text(*first) + " and the cells of its cycle keep their values.";
    runtime_message::get().add_msg(message);
}

// Names the first failed cell in sheet order in the last message; returns
// the number of failed cells.
std::size_t report_failures(failure_log_t& log) {
    std::vector<failure_log_t::entry_t> failures = log.take();
    if (failures.empty()) return 0;
    auto key = [](const formula_cell* c) {
        const coord_t& p = c->get_position();
        return std::make_tuple(p.table_id, p.row, p.col);
    };
    // Choosing the smallest position makes the message independent of the order in which failures
    // were logged.
    const auto first = std::min_element(failures.begin(), failures.end(), [&key](const auto& a, const auto& b) {
        return key(a.cell) < key(b.cell);
    });
    std::string message = "Formula at " + formula_cell_text(*first->cell) + ": " + first->reason;
    runtime_message::get().add_msg(message);
    return failures.size();
}

}  // namespace

calc_report_t calculate_cells(const std::vector<formula_cell*>& cells, std::uint64_t threads) {
    const std::uint64_t stamp = ++g_stamp;
    const plan_t plan = make_plan(cells, stamp);
    const components_t parts = find_components(plan);

    calc_report_t report;
    std::vector<formula_cell*> order;
    order.reserve(parts.order.size());
    for (std::uint32_t i : parts.order) {
        formula_cell* cell = plan.cells[i];
        cell->set_not_circular__(!parts.circular[i]);
        if (parts.circular[i]) {
            ++report.circular;
        } else {
            order.push_back(cell);
        }
    }
    // Reported before the evaluation, so that a failure message, if there is one, comes later and
    // is the last.
    if (report.circular) report_cycle(plan, parts);
    // Counted before the queue takes `order` by move; failed cells are included.
    report.evaluated = order.size();

    failure_log_t failures;
    if (threads == 1 || order.size() <= 1) {
        const table_lookup_scope scope(plan.tables);
        const failure_scope failure_sink(&failures);
        for (formula_cell* cell : order) cell->interpret();
        report.failed = report_failures(failures);
        return report;
    }
    for (formula_cell* cell : order) cell->set_pending__();
    // A copy, because the catch block needs the cells after `order` has been moved away.
    const std::vector<formula_cell*> started = order;
    try {
        formula_cell_queue_t queue(std::move(order), threads);
        // The queue borrows the tables and the failure log; both are declared outside the try
        // block and outlive it.
        queue.set_tables(&plan.tables);
        queue.set_failures(&failures);
        queue.calc();
    } catch (...) {
        for (formula_cell* cell : started) cell->release_pending__();  // a queue that never started
        // Failures logged before the exception are still reported before it passes on.
        report_failures(failures);
        throw;
    }
    report.failed = report_failures(failures);
    return report;
}

}  // namespace kiv::mta::formula
