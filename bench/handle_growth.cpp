// A long-lived process making handles without end, as a server does: style
// and rich-text handles made and released one after another (a thousand
// kept alive at a time), under an address-space limit of 700,000 kB (as
// `ulimit -v 700000` sets). Every handle must keep coming, and a stale
// handle of any of the last million made must still be refused.
//
// Figures: handles_made, handles_failed (0 expected), handles_seconds and
// handles_per_second, handles_vm_peak_mib (the most address space the
// process held), stale_refused and stale_accepted (of stale handles sampled
// among the last million made; 0 accepted expected).
// Arguments: handles to make (20,000,000), the limit in kB (700000; 0: none).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/address_space.h"
#include "interface/kiv.h"

using kiv::bench::status_kb;

int main(int argc, char** argv) {
    const long long count = argc > 1 ? std::atoll(argv[1]) : 20000000LL;
    const long long limit_kb = argc > 2 ? std::atoll(argv[2]) : 700000LL;
    if (!kiv::bench::limit_address_space(limit_kb)) {
        std::printf("handle_growth: setrlimit failed; no figures\n");
        return 1;
    }
    kiv_document* doc = create_document();
    kiv_workbook* wb = doc_get_workbook(doc);
    kiv_worksheet* ws = wb_add_worksheet(wb, "Data");
    if (!ws) {
        std::printf("handle_growth: wb_add_worksheet failed (%s); no figures\n", run_msg());
        return 1;
    }
    constexpr long long window = 1000000;  // the stale handles that must stay refused
    constexpr int live = 1000;
    std::vector<kiv_style*> styles(live, nullptr);
    std::vector<kiv_style*> stale;  // released, sampled among the last `window` made
    long long failed = 0;
    std::string first_failure;
    const auto start = std::chrono::steady_clock::now();
    for (long long i = 0; i < count; ++i) {
        kiv_style*& slot = styles[static_cast<std::size_t>(i % live)];
        if (slot) {
            style_release(slot);
            if (count - i <= window && i % 997 == 0) stale.push_back(slot);
        }
        slot = nullptr;
        if (i % 16 == 15) {
            kiv_richtext* rt = wb_make_richtext(wb);
            if (!rt) {
                if (failed++ == 0) first_failure = run_msg();
                continue;
            }
            rt_release(rt);
            continue;
        }
        slot = ws_get_cell_style(ws, 1, 1);
        if (!slot && failed++ == 0) first_failure = run_msg();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (kiv_style*& slot : styles)
        if (slot) style_release(slot);
    long long refused = 0, accepted = 0;
    for (kiv_style* s : stale) {
        ws_set_num(nullptr, 1, 1, 0);  // leaves a message of its own first
        style_set_bold(s, 1);
        if (std::string(run_msg()) == "The document handle is unknown or released.")
            ++refused;
        else
            ++accepted;
    }
    doc_release(doc);
    std::printf("handles_made: %lld\n", count);
    std::printf("handles_failed: %lld\n", failed);
    if (failed) std::printf("handles_first_failure: %s\n", first_failure.c_str());
    std::printf("handles_seconds: %.1f\n", seconds);
    std::printf("handles_per_second: %.0f\n", static_cast<double>(count) / seconds);
    std::printf("handles_vm_peak_mib: %.0f\n", static_cast<double>(status_kb("VmPeak")) / 1024);
    std::printf("stale_refused: %lld\n", refused);
    std::printf("stale_accepted: %lld\n", accepted);
    return failed || accepted ? 1 : 0;
}
