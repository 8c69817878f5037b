// When a dirty formula's dependents are known to be dirty too.
//
// An edit marks dirty every formula that depends on the edited cells. A
// walk that meets a formula marked by an earlier walk may stop there, since
// that walk went on through it, but only while nothing has happened since
// that could leave one of its dependents clean: a formula taking a result
// (a calculation, a result set by hand or read from a file) or a formula
// recorded anew (whose reads are new). Each of those moves the process-wide
// epoch on; a walk stamps the formulas it marks with the epoch it ran in,
// and trusts only marks of the current epoch. So the shortcut holds however
// formulas are calculated: one at a time, a range of them, or all.
#pragma once

#include <atomic>
#include <cstdint>

namespace kiv::mta::formula::dirty_marks {

inline std::atomic<std::uint64_t> epoch_counter{1};

// The epoch a walk stamps its marks with; 0 is never one.
inline std::uint64_t epoch() { return epoch_counter.load(std::memory_order_acquire); }

// A formula took a result after being dirty, or was recorded anew: no mark
// made before is trusted.
inline void broken() { epoch_counter.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace kiv::mta::formula::dirty_marks
