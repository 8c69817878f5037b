// Reads one entry of a package on a thread of its own, a few blocks ahead of
// the caller, so that inflating it runs alongside parsing it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/include/errors.h"

namespace kiv {

class zip_archive;

// While it lives, the archive belongs to its thread: the caller reads the
// entry through read() only and touches the archive no other way. The
// entry is read from where the archive's last read of it stopped. Messages
// the archive leaves while reading go to the store of the thread that made it.
class entry_prefetcher_t {
public:
    // Starts reading `entry` in reads of read_size bytes into blocks of a
    // whole number of reads, at most `blocks` of them ahead of the caller.
    entry_prefetcher_t(zip_archive& archive, std::string entry, size_t read_size, size_t block_size = size_t{256} << 10,
                       size_t blocks = 4);
    // Stops the thread; bytes read ahead and not taken are dropped.
    ~entry_prefetcher_t();
    entry_prefetcher_t(const entry_prefetcher_t&) = delete;
    entry_prefetcher_t& operator=(const entry_prefetcher_t&) = delete;

    // Copies up to n bytes of the entry to dest; fewer only at the entry's
    // end, 0 once it is reached (the archive has then closed and checked the
    // entry). A failure of the archive is rethrown by the call whose bytes
    // reach it, as reading the entry in turn n bytes at a time would, and by
    // every later call.
    size_t read(char* dest, size_t n);

private:
    struct block_t {
        std::unique_ptr<char[]> data;
        size_t size = 0;       // bytes it holds
        size_t taken = 0;      // bytes handed out
        bool last = false;     // the entry ends (or failed) after it
        std::exception_ptr error;
    };

    void run__();

    runtime_message& messages_;  // the store of the thread that made it
    zip_archive& archive_;
    const std::string entry_;
    const size_t read_size_;
    const size_t block_size_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<block_t> blocks_;  // a ring: the reader's block, then the ones filled after it
    size_t head_ = 0;              // the block the caller reads
    size_t filled_ = 0;            // blocks ready, from head_ on
    bool stop_ = false;
    bool finished_ = false;        // the caller has taken the last block
    std::thread thread_;
};

}  // namespace kiv
