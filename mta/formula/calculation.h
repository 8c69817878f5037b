// Calculation of a set of formula cells: the cells are ordered so that each
// comes after the formula cells it reads, the cells of a circular reference
// are set apart, and the rest are evaluated on the calling thread or on
// worker threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kiv::mta::formula {

class formula_cell;

// What one calculation did.
struct calc_report_t {
    std::size_t evaluated = 0;  // cells evaluated
    std::size_t circular = 0;   // cells left out as parts of a cycle
    std::size_t failed = 0;     // cells whose evaluation failed (they show #VALUE!)
};

// Evaluates each cell once (a cell listed twice and cells whose status is
// excluded are passed over), each after the cells of the list it reads
// through its references. Every cell gets its not-circular mark: the cells
// of a cycle (references that lead back to the cell, itself included) are
// not evaluated and keep their cached values, and the last message then
// names one of them ("Circular reference: Sheet1!B2 and the cells of its
// cycle keep their values."); cells that only read a cycle are evaluated
// with its cached values. `threads` 1 evaluates on the calling thread,
// other counts on that many worker threads (0: the hardware count when it
// is at least 3, else 2). A cell whose evaluation fails gets #VALUE! and the
// others are still calculated; the last message then names the first
// failed cell in sheet order ("Formula at Sheet1!B2: <reason>").
// Only a failure to start a worker thread passes to the caller.
calc_report_t calculate_cells(const std::vector<formula_cell*>& cells, std::uint64_t threads);

}  // namespace kiv::mta::formula
