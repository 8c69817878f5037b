// What loading and saving one package costs: processor seconds, and the
// heap the loaded document holds. For the benchmarks of hostile packages.
#pragma once

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/cpu_clock.h"
#include "interface/kiv.h"

namespace kiv::bench {

// The heap in use, in MB.
inline double heap_mb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
}

// Processor seconds of a load and save of the package at `path` into
// `saved`; held_mb, when given, takes the heap the loaded document holds.
// A load or save that fails ends the process, naming `program`: figures of
// a package that did not load would mean nothing.
inline double load_and_save(const char* program, const std::string& path, const std::string& saved,
                            double* held_mb = nullptr) {
    const auto fail = [program](const std::string& what) {
        std::printf("%s: %s (%s); no figures\n", program, what.c_str(), run_msg());
        std::exit(1);
    };
    const double before = heap_mb();
    kiv_document* doc = nullptr;
    double loaded_mb = 0;
    const double seconds = cpu_seconds_of([&] {
        doc = load_document(path.c_str());
        if (!doc) fail("load_document " + path);
        loaded_mb = heap_mb() - before;
        if (!doc_save(doc, saved.c_str())) fail("doc_save " + saved);
    });
    doc_release(doc);
    if (held_mb) *held_mb = loaded_mb;
    return seconds;
}

}  // namespace kiv::bench
