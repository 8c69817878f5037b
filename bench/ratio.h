// Ratio figures on a shared machine: the two sides run alternately, pair
// after pair, so that load on the machine moves both alike; the figure is
// the median of the per-pair ratios.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace kiv::bench {

// Seconds taken by f().
template <typename F>
double seconds_of(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct paired_result {
    double ratio = 0;      // median of seconds(a) / seconds(b) over the pairs
    double a_seconds = 0;  // median seconds of side a
    double b_seconds = 0;  // median seconds of side b
};

// Runs `pairs` pairs of a and b, a first in even pairs and b first in odd
// ones. Each side returns the seconds its measured part took (so that it can
// leave its set-up out, e.g. with seconds_of).
template <typename A, typename B>
paired_result paired_ratio(int pairs, A&& a, B&& b) {
    std::vector<double> ratios, as, bs;
    for (int i = 0; i < pairs; ++i) {
        double ta, tb;
        if (i % 2 == 0) {
            ta = a();
            tb = b();
        } else {
            tb = b();
            ta = a();
        }
        as.push_back(ta);
        bs.push_back(tb);
        ratios.push_back(tb > 0 ? ta / tb : 0);
    }
    return {median(ratios), median(as), median(bs)};
}

// The ratio of each pair of figures, large[i] / small[i], over the pairs
// both hold (a zero small figure counts as a nanosecond).
inline std::vector<double> pair_ratios(const std::vector<double>& large, const std::vector<double>& small) {
    std::vector<double> out;
    for (std::size_t i = 0; i < small.size() && i < large.size(); ++i)
        out.push_back(large[i] / std::max(small[i], 1e-9));
    return out;
}

}  // namespace kiv::bench
