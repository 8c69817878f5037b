// The address space that handles hold when few handles are returned among
// many objects no caller gets, as a server does that adds sheets for a job
// and deletes them: each round adds 40 sheets (each with a scratch style
// and a rich-text result that no call returns), returns and releases one
// style and one rich text, deletes the sheets, and makes and releases 32
// documents, asking each for its workbook. The objects never returned must
// hold no address space; the rest stays within what the library promises
// for the last 2^20 handles of each kind (about 1 GiB for every kind at
// once), however long the loop runs.
//
// Figures: handle_pages_rounds, handle_pages_failed (0 expected; with the
// round and message of the first failure), handle_pages_vm_mib_<round>
// (the address space the process holds after that many rounds, every
// 50,000), handle_pages_vm_peak_mib, handle_pages_rss_mib (resident at the
// end) and handle_pages_seconds. Arguments: rounds (300,000), an
// address-space limit in kB (700000, as `ulimit -v 700000` sets; 0: none).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/address_space.h"
#include "interface/kiv.h"

namespace {

using kiv::bench::status_kb;

double mib(long kb) { return static_cast<double>(kb) / 1024; }

}  // namespace

int main(int argc, char** argv) {
    const long long rounds = argc > 1 ? std::atoll(argv[1]) : 300000LL;
    const long long limit_kb = argc > 2 ? std::atoll(argv[2]) : 700000LL;
    if (!kiv::bench::limit_address_space(limit_kb)) {
        std::printf("handle_pages: setrlimit failed; no figures\n");
        return 1;
    }
    kiv_document* doc = create_document();
    kiv_workbook* wb = doc_get_workbook(doc);
    kiv_worksheet* first = wb_add_worksheet(wb, "Data");
    if (!first || !ws_set_text(first, 1, 1, "text")) {
        std::printf("handle_pages: wb_add_worksheet failed (%s); no figures\n", run_msg());
        return 1;
    }
    long long failed = 0;
    long long first_failed_round = -1;
    std::string first_failure;
    const auto failure = [&](long long round) {
        if (failed++ == 0) {
            first_failed_round = round;
            first_failure = run_msg();
        }
    };
    const auto start = std::chrono::steady_clock::now();
    for (long long round = 1; round <= rounds; ++round) {
        for (int s = 0; s < 40; ++s)
            if (!wb_add_worksheet(wb, nullptr)) failure(round);
        kiv_style* style = ws_get_cell_style(first, 1, 1);
        kiv_richtext* text = wb_make_richtext(wb);
        if (!style || !text) failure(round);
        style_release(style);
        rt_release(text);
        while (wb_sheet_count(wb) > 1) wb_delete_sheet(wb, 1);
        for (int d = 0; d < 32; ++d) {
            kiv_document* other = create_document();
            if (!other || !doc_get_workbook(other)) failure(round);
            doc_release(other);
        }
        if (round % 50000 == 0)
            std::printf("handle_pages_vm_mib_%lld: %.0f\n", round, mib(status_kb("VmSize")));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    doc_release(doc);
    std::printf("handle_pages_rounds: %lld\n", rounds);
    std::printf("handle_pages_failed: %lld\n", failed);
    if (failed) std::printf("handle_pages_first_failure: round %lld: %s\n", first_failed_round, first_failure.c_str());
    std::printf("handle_pages_vm_peak_mib: %.0f\n", mib(status_kb("VmPeak")));
    std::printf("handle_pages_rss_mib: %.0f\n", mib(status_kb("VmRSS")));
    std::printf("handle_pages_seconds: %.1f\n", seconds);
    return failed ? 1 : 0;
}
