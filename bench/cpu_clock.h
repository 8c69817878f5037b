// Processor time on a shared machine, and a heap that keeps its memory. A
// process that waits for a processor while others run does not count the
// wait, so that short and long runs compare fairly however busy the machine
// is. And a heap that gives no memory back makes the first touch of fresh
// pages (costly on virtual machines) fall on neither side of a pair of runs
// in particular: otherwise the side that needs more memory than the other
// left behind pays for every page it touches anew.
#pragma once

#include <malloc.h>
#include <time.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace kiv::bench {

// Processor seconds of this process (all its threads) so far.
inline double process_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Processor seconds that f() took.
template <typename F>
double cpu_seconds_of(F&& f) {
    const double start = process_cpu_seconds();
    f();
    return process_cpu_seconds() - start;
}

// Blocks of up to 32 MB come from the heap, and the heap keeps what is freed.
inline void keep_heap() {
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

// Touches `bytes` of heap in blocks below the size the heap hands to the
// system (keep_heap), then frees them: they join the heap's top, which keeps
// its pages, so that no later run pays for touching them first.
inline void touch_heap(std::size_t bytes) {
    constexpr std::size_t block = 16u << 20;
    std::vector<char*> blocks;
    for (std::size_t done = 0; done < bytes; done += block) {
        char* p = static_cast<char*>(std::malloc(block));
        if (!p) break;
        volatile char* v = p;
        for (std::size_t i = 0; i < block; i += 4096) v[i] = 0;
        blocks.push_back(p);
    }
    for (char* p : blocks) std::free(p);
}

}  // namespace kiv::bench
