// Peak memory of loading and saving one package, for packages whose parts
// kept as read inflate far (tests/benchmarks/kept_parts_fixtures.py writes
// them): a part kept as read is held as the package stored it, so the peak
// follows the package's size, not what its parts inflate to.
//
//   bench_kept_parts_memory PACKAGE [SAVED]
//
// Loads PACKAGE, saves it to SAVED when given, and prints the load's and
// save's processor seconds, the message of each, the entries of the saved
// package and kept_parts_peak_rss_mb (the process's peak resident set, as
// getrusage gives it). Uses the C interface alone, so that the same source
// builds against any version of the library.
#include <sys/resource.h>

#include <cstdio>
#include <ctime>

#include "interface/kiv.h"

namespace {

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PACKAGE [SAVED]\n", argv[0]);
        return 2;
    }
    double start = cpu_seconds();
    kiv_document* doc = load_document(argv[1]);
    std::printf("kept_parts_load_seconds: %.3f\n", cpu_seconds() - start);
    std::printf("load: %s (%s)\n", doc ? "loaded" : "refused", run_msg());
    int status = doc ? 0 : 1;
    if (doc && argc > 2) {
        start = cpu_seconds();
        const int saved = doc_save(doc, argv[2]);
        std::printf("kept_parts_save_seconds: %.3f\n", cpu_seconds() - start);
        std::printf("save: %s (%s)\n", saved ? "saved" : "failed", run_msg());
        if (!saved) status = 1;
    }
    if (doc) doc_release(doc);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("kept_parts_peak_rss_mb: %.1f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return status;
}
