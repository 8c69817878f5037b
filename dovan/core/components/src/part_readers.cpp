/*
 * Keeps one process-wide set of reader makers under a mutex; reading copies it out, and installing
 * returns the set it replaces.
 */
#include "dovan/core/components/src/part_readers.h"

#include <mutex>

namespace kiv {

namespace {

struct maker_store_t {
    std::mutex mutex;
    part_reader_makers_t makers;
};

maker_store_t& store() {
    // Built at the first call, which the language makes thread-safe.
    static maker_store_t instance;
    return instance;
}

}  // namespace

part_reader_makers_t get_part_reader_makers() {
    std::lock_guard lock(store().mutex);
    return store().makers;
}

part_reader_makers_t set_part_reader_makers(const part_reader_makers_t& makers) {
    std::lock_guard lock(store().mutex);
    part_reader_makers_t previous = store().makers;
    store().makers = makers;
    return previous;
}

}  // namespace kiv
