// When a dirty formula's dependents are known to be dirty too.
//
// An edit marks dirty every formula that depends on the edited cells. A
// walk that meets a formula marked by an earlier walk may stop there, since
// that walk went on through it, but only while nothing has happened since
// that could leave one of its dependents clean: a formula taking a result
// (a calculation, a result set by hand or read from a file) or a formula
// recorded anew (whose reads are new). Each of those moves the epoch of the
// formula's register (one per workbook) on; a walk stamps the formulas it
// marks with the epoch it ran in, and trusts only marks of the current
// epoch. So the shortcut holds however formulas are calculated: one at a
// time, a range of them, or all. A walk never leaves its register, so what
// happens in one workbook leaves the marks of every other one standing.
#pragma once

#include <atomic>
#include <cstdint>

namespace kiv::mta::formula::dirty_marks {

class epoch_t {
public:
    // The epoch a walk stamps its marks with; 0 is never one.
    std::uint64_t current() const { return counter_.load(std::memory_order_acquire); }
    // A formula took a result after being dirty, or was recorded anew: no
    // mark made before is trusted. Any thread may call it (a calculation
    // sets results on worker threads).
    void broken() { counter_.fetch_add(1, std::memory_order_acq_rel); }

private:
    std::atomic<std::uint64_t> counter_{1};
};

}  // namespace kiv::mta::formula::dirty_marks
