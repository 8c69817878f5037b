// Writes the entries of a package being saved: each entry's bytes are cut
// into blocks that worker threads deflate at once, and the blocks, joined in
// order, are stored as the entry's deflated data.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kiv {

class zip_archive;
struct packed_bytes_t;
class packed_content_t;

// One entry at a time. Blocks are deflated on their own (each flushed to a
// byte boundary, the last one finished), each with the 32 KB before it as
// its dictionary, so that the joined stream is one deflate stream. Every
// failure throws archive_error; the archive then holds an unfinished entry.
class entry_deflater_t {
public:
    // Bytes per block.
    static constexpr size_t block_size = size_t{1} << 20;

    // threads 0: as many as the machine has, at most 8; 1: everything on the
    // caller's thread. Workers start as blocks wait for one: an entry of a
    // few blocks keeps few of them. level: the zlib compression level.
    entry_deflater_t(zip_archive& archive, int level = 6, unsigned threads = 0);
    // Stops the workers; unfinished work is dropped.
    ~entry_deflater_t();
    entry_deflater_t(const entry_deflater_t&) = delete;
    entry_deflater_t& operator=(const entry_deflater_t&) = delete;

    // Starts an entry (dated 1980-02-01 00:00:00, as the zip layer dates them).
    void open(const std::string& name);
    // Appends bytes to the entry.
    void write(const char* data, size_t length);
    // Deflates what is left, writes every block in order and closes the entry.
    void close();
    // Writes a whole entry of bytes as a package stored them: bytes the
    // load's check found exact (packed_bytes_t::exact) unchanged, with their
    // method, length and CRC, nothing deflated; any others deflated anew
    // from their content, inflated as a stream.
    void write_packed(const std::string& name, const packed_content_t& content);
    // Drops the entry's pending work (after a failure).
    void abandon();
    const std::string& entry_name() const { return name_; }
    unsigned thread_count() const { return static_cast<unsigned>(workers_.size()); }

private:
    struct block_t {
        std::string input;
        std::string dictionary;
        std::string output;
        uint32_t crc = 0;
        bool last = false;
        bool done = false;
        std::string error;
    };

    // Starts one more worker, idle until it takes a block.
    void add_worker__();
    void submit__(bool last);
    // Writes the finished blocks at the front; waits while more than keep wait.
    void drain__(size_t keep);
    void write_out__(block_t& block);
    void worker__();
    // The exact bytes copied as they are.
    void copy_packed__(const std::string& name, const packed_bytes_t& packed);
    static void deflate_block__(block_t& block, int level, void*& stream);

    zip_archive& archive_;
    int level_;
    std::string name_;
    bool open_ = false;
    std::string pending_;     // bytes not yet in a block
    std::string dictionary_;  // the last 32 KB handed to a block
    uint64_t total_in_ = 0;
    uint64_t written_out_ = 0;
    uint32_t crc_ = 0;
    void* own_stream_ = nullptr;  // the caller's thread's deflate stream

    unsigned threads_wanted_ = 1;
    std::vector<std::thread> workers_;  // started as blocks wait for one
    size_t idle_ = 0;                   // workers holding no block
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable block_done_;
    std::deque<std::shared_ptr<block_t>> queue_;     // waiting for a worker
    std::deque<std::shared_ptr<block_t>> in_order_;  // every block of the entry not yet written
    bool stopping_ = false;
};

}  // namespace kiv
