/*
 * Inflates one zip entry on its own thread into a ring of blocks while the caller copies bytes out
 * of them. run__ fills the block after the ready ones and raises filled_; read() empties the block
 * at head_, then lowers filled_, which hands it back for refilling. mutex_ covers that handover,
 * not the bytes, since a block belongs to one side at a time.
 */
#include "dovan/document/concrete_resolver/entry_prefetcher.h"

#include <algorithm>
#include <cstring>

#include "common/source/ziputil.h"

namespace kiv {

// The block size is rounded down to whole reads, with one read at least: reads of 100000 bytes in
// 262144 give blocks of 200000.
entry_prefetcher_t::entry_prefetcher_t(zip_archive& archive, std::string entry, size_t read_size, size_t block_size,
                                       size_t blocks)
    : messages_(runtime_message::get()),
      archive_(archive),
      entry_(std::move(entry)),
      read_size_(std::max<size_t>(read_size, 1)),
      block_size_(read_size_ * std::max<size_t>(block_size / read_size_, 1)),
      blocks_(std::max<size_t>(blocks, 2)) {
    for (block_t& b : blocks_) b.data.reset(new char[block_size_]);
    thread_ = std::thread([this] { run__(); });
}

entry_prefetcher_t::~entry_prefetcher_t() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // run__ tests this only between blocks, so the join may wait for the block being filled.
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void entry_prefetcher_t::run__() {
    const runtime_message::worker_scope scope(messages_);
    size_t next = 0;  // the block filled next
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || filled_ < blocks_.size(); });
            if (stop_) return;
        }
        // Blocks past head_ + filled_ are the thread's alone until published.
        block_t& b = blocks_[next];
        b.size = 0;
        b.taken = 0;
        b.last = false;
        b.error = nullptr;
        try {
            while (b.size < block_size_) {
                const size_t want = std::min(read_size_, block_size_ - b.size);
                const size_t got = archive_.read_some(entry_, b.data.get() + b.size, want);
                if (got == 0) {
                    b.last = true;  // the archive closed the entry; reading again would start it anew
                    break;
                }
                b.size += got;
            }
        } catch (...) {
            // Bytes read before the failure keep their place in the block: requests they fill
            // still succeed.
            b.error = std::current_exception();
            b.last = true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++filled_;
        }
        changed_.notify_all();
        if (b.last) return;
        next = (next + 1) % blocks_.size();
    }
}

size_t entry_prefetcher_t::read(char* dest, size_t n) {
    size_t total = 0;
    while (total < n) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (finished_) {
            const block_t& b = blocks_[head_];
            // head_ stays on the last block once finished_ is set, so its error is here for each
            // later call.
            if (b.error) std::rethrow_exception(b.error);
            break;
        }
        changed_.wait(lock, [&] { return filled_ > 0; });
        block_t& b = blocks_[head_];
        lock.unlock();
        // take is 0 for an empty last block, as when the entry's length is a whole number of
        // blocks.
        const size_t take = std::min(n - total, b.size - b.taken);
        if (take) std::memcpy(dest + total, b.data.get() + b.taken, take);
        b.taken += take;
        total += take;
        if (b.taken < b.size) break;  // n is reached
        lock.lock();
        if (b.last) {
            finished_ = true;
            // As reading in turn: a request the entry's bytes do not fill
            // fails with the entry's failure, and its bytes go unused.
            if (b.error && total < n) std::rethrow_exception(b.error);
            break;
        }
        head_ = (head_ + 1) % blocks_.size();
        --filled_;
        lock.unlock();
        changed_.notify_all();
    }
    return total;
}

}  // namespace kiv
