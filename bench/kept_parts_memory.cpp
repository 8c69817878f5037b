// Peak memory of loading and saving one package, for packages whose parts
// kept as read inflate far (tests/benchmarks/kept_parts_fixtures.py writes
// them): a part kept as read is held as the package stored it, so the peak
// follows the package's size, not what its parts inflate to.
//
//   bench_kept_parts_memory PACKAGE [SAVED]
//
// Loads PACKAGE, saves it to SAVED and loads the saved copy again when
// SAVED is given, and prints each step's processor and elapsed seconds,
// its message, and kept_parts_peak_rss_mb (the process's peak resident
// set, as getrusage gives it). Uses the C interface alone, so that the same
// source builds against any version of the library.
#include <sys/resource.h>

#include <cstdio>
#include <ctime>

#include "interface/kiv.h"

namespace {

double seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Processor and elapsed seconds since it was made.
struct step_clock {
    double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID);
    double wall = seconds(CLOCK_MONOTONIC);

    void print(const char* step) const {
        std::printf("kept_parts_%s_seconds: %.3f\n", step, seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu);
        std::printf("kept_parts_%s_elapsed_seconds: %.3f\n", step, seconds(CLOCK_MONOTONIC) - wall);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PACKAGE [SAVED]\n", argv[0]);
        return 2;
    }
    const step_clock loading;
    kiv_document* doc = load_document(argv[1]);
    loading.print("load");
    std::printf("load: %s (%s)\n", doc ? "loaded" : "refused", run_msg());
    int status = doc ? 0 : 1;
    if (doc && argc > 2) {
        const step_clock saving;
        const int saved = doc_save(doc, argv[2]);
        saving.print("save");
        std::printf("save: %s (%s)\n", saved ? "saved" : "failed", run_msg());
        if (!saved) status = 1;
        doc_release(doc);
        doc = nullptr;
        if (saved) {
            const step_clock reloading;
            doc = load_document(argv[2]);
            reloading.print("reload");
            std::printf("reload: %s (%s)\n", doc ? "loaded" : "refused", run_msg());
            if (!doc) status = 1;
        }
    }
    if (doc) doc_release(doc);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("kept_parts_peak_rss_mb: %.1f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return status;
}
