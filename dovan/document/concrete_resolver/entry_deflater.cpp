/*
 * Deflates the entries of a zip on worker threads and writes them through minizip's raw mode.
 * Bytes gather in pending_ until they fill a block; submit__ hands it to queue_ for the workers
 * and to in_order_ for the writer, and drain__ writes from the front of in_order_, so the output
 * order never depends on which worker ends first. The archive is touched on the caller's thread
 * alone, and mutex_ guards what the workers share. An entry runs open, write, close; a throw in
 * write leaves it open until abandon or the next open.
 */
#include "dovan/document/concrete_resolver/entry_deflater.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/include/errors.h"
#include "common/source/packed_content.h"
#include "common/source/ziputil.h"

namespace kiv {

namespace {

constexpr size_t dictionary_size = 32768;
// The most one entry of the 32-bit entry format holds (both its sizes below 4 GiB).
constexpr uint64_t max_entry_bytes = zip_limits_t::max_written_entry_format;

// The slot owns its stream: made on first use and reset for each later block, so level counts only
// when it is made. Null means zlib refused.
z_stream* stream_of(void*& slot, int level) {
    if (!slot) {
        auto* s = new z_stream{};
        // Window bits of -15 ask for raw deflate data without the zlib header and trailer, which
        // is the form a zip entry stores.
        if (deflateInit2(s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            delete s;
            return nullptr;
        }
        slot = s;
    } else if (deflateReset(static_cast<z_stream*>(slot)) != Z_OK) {
        return nullptr;
    }
    return static_cast<z_stream*>(slot);
}

void free_stream(void*& slot) {
    if (!slot) return;
    auto* s = static_cast<z_stream*>(slot);
    deflateEnd(s);
    delete s;
    slot = nullptr;
}

}  // namespace

entry_deflater_t::entry_deflater_t(zip_archive& archive, int level, unsigned threads) : archive_(archive), level_(level) {
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1,
    // and 16 into 8.
    threads_wanted_ = threads ? threads : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

void entry_deflater_t::add_worker__() {
    {
        // Counted before the thread exists: a worker that took a block first would lower idle_
        // below zero, and it is unsigned.
        std::lock_guard lock(mutex_);
        ++idle_;
    }
    workers_.emplace_back([this] { worker__(); });
}

entry_deflater_t::~entry_deflater_t() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Queued blocks are dropped; a worker in the middle of one ends it, then sees stopping_
        // and leaves.
        queue_.clear();
    }
    work_ready_.notify_all();
    for (std::thread& t : workers_) t.join();
    free_stream(own_stream_);
}

// A zlib failure is left in block.error, as this may run on a worker; write_out__ throws it on the
// caller's thread when the block's turn comes.
void entry_deflater_t::deflate_block__(block_t& block, int level, void*& stream) {
    z_stream* s = stream_of(stream, level);
    if (!s) {
        block.error = "the deflater could not start";
        return;
    }
    if (!block.dictionary.empty() &&
        deflateSetDictionary(s, reinterpret_cast<const Bytef*>(block.dictionary.data()),
                             static_cast<uInt>(block.dictionary.size())) != Z_OK) {
        block.error = "the deflater refused its dictionary";
        return;
    }
    // There is one deflate call and no loop, so the output gets its worst-case size first and is
    // cut to what was used afterwards.
    block.output.resize(deflateBound(s, static_cast<uLong>(block.input.size())) + 16);
    s->next_in = reinterpret_cast<Bytef*>(block.input.data());
    s->avail_in = static_cast<uInt>(block.input.size());
    s->next_out = reinterpret_cast<Bytef*>(block.output.data());
    s->avail_out = static_cast<uInt>(block.output.size());
    const int rc = deflate(s, block.last ? Z_FINISH : Z_SYNC_FLUSH);
    if ((block.last && rc != Z_STREAM_END) || (!block.last && rc != Z_OK) || s->avail_in != 0) {
        block.error = "the deflater failed";
        return;
    }
    block.output.resize(block.output.size() - s->avail_out);
    block.crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(block.input.data()), static_cast<uInt>(block.input.size())));
}

void entry_deflater_t::worker__() {
    void* stream = nullptr;
    for (;;) {
        std::shared_ptr<block_t> block;
        {
            std::unique_lock lock(mutex_);
            work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) break;
            block = std::move(queue_.front());
            queue_.pop_front();
            --idle_;
        }
        deflate_block__(*block, level_, stream);
        {
            std::lock_guard lock(mutex_);
            // Set under the lock because drain__ and abandon test done in their waits; outside it
            // the wake-up could be missed.
            block->done = true;
            ++idle_;
        }
        block_done_.notify_all();
    }
    free_stream(stream);
}

void entry_deflater_t::open(const std::string& name) {
    if (open_) abandon();
    const std::string failure = "Failed to add '" + name + "' to the compressed file.";
    void* handle = archive_.get_zip_file_handle();
    // minizip takes the name as a C string, so a NUL inside would cut it short.
    if (!handle || name.empty() || name.find('\0') != std::string::npos) throw archive_error(failure);
    zip_fileinfo info{};
    info.tmz_date.tm_mday = 1;
    info.tmz_date.tm_mon = 1;  // minizip counts months from 0: February
    info.tmz_date.tm_year = 1980;
    errno = 0;
    // The last argument selects raw mode: minizip stores the bytes as they come, and the length
    // and CRC of the content are given at close.
    const int opened = zipOpenNewFileInZip2(static_cast<zipFile>(handle), name.c_str(), &info, nullptr, 0, nullptr,
                                            0, nullptr, Z_DEFLATED, level_, 1);
    if (opened != ZIP_OK) {
        // errno is copied at once, before building the message can change it.
        const int e = errno;
        throw archive_error(archive_.write_failure(failure, opened, e));
    }
    name_ = name;
    open_ = true;
    pending_.clear();
    dictionary_.clear();
    total_in_ = 0;
    written_out_ = 0;
    crc_ = 0;
}

// pending_ is shorter than a block on return, as a full one is submitted at once: 2.5 MiB written
// to a new entry makes two blocks and leaves 512 KiB pending.
void entry_deflater_t::write(const char* data, size_t length) {
    if (!open_) throw archive_error("Failed to write file: " + name_);
    if (total_in_ + length > max_entry_bytes)
        throw archive_error("Failed to write file: " + name_ + " (an entry cannot hold more than " +
                            std::to_string(max_entry_bytes) + " bytes)");
    total_in_ += length;
    while (length) {
        const size_t room = block_size - pending_.size();
        const size_t n = std::min(room, length);
        pending_.append(data, n);
        data += n;
        length -= n;
        if (pending_.size() == block_size) submit__(false);
    }
}

void entry_deflater_t::submit__(bool last) {
    auto block = std::make_shared<block_t>();
    block->input.swap(pending_);
    // Room for the next block only when the entry goes on: most entries are
    // small, and a block's room for each would be allocated in vain.
    if (!last) pending_.reserve(block_size);
    // Copied before this block's own bytes are added below, so it holds what precedes the block.
    block->dictionary = dictionary_;
    block->last = last;
    // The next block's dictionary: the last 32 KB of everything so far.
    if (block->input.size() >= dictionary_size) {
        dictionary_.assign(block->input, block->input.size() - dictionary_size, dictionary_size);
    } else {
        dictionary_ += block->input;
        if (dictionary_.size() > dictionary_size) dictionary_.erase(0, dictionary_.size() - dictionary_size);
    }
    // Only a full block that is not the last starts the first worker, so a save of small entries
    // runs without threads.
    if (workers_.empty() && !last && threads_wanted_ > 1) add_worker__();
    // An entry of one block is deflated here: handing it to a worker would
    // only add the wait for it.
    bool here = workers_.empty();
    if (!here && last) {
        std::lock_guard lock(mutex_);
        here = in_order_.empty();
    }
    if (here) {
        deflate_block__(*block, level_, own_stream_);
        block->done = true;
        in_order_.push_back(std::move(block));
        drain__(0);
        return;
    }
    bool all_busy = false;
    {
        std::lock_guard lock(mutex_);
        in_order_.push_back(block);
        queue_.push_back(std::move(block));
        // More blocks queued than idle workers: with the one worker busy and one block queued, 1 >
        // 0 asks for a second.
        all_busy = queue_.size() > idle_;
    }
    work_ready_.notify_one();
    if (all_busy && workers_.size() < threads_wanted_) add_worker__();
    // At most two blocks per worker wait: memory stays bounded.
    drain__(last ? 0 : 2 * workers_.size());
}

// Finished blocks at the front are written whatever keep is; keep decides only whether to wait.
// With keep 4 and five blocks, it waits for the first, writes it, and returns if the next is
// unfinished.
void entry_deflater_t::drain__(size_t keep) {
    for (;;) {
        std::shared_ptr<block_t> front;
        {
            std::unique_lock lock(mutex_);
            if (in_order_.empty()) return;
            if (!in_order_.front()->done) {
                if (in_order_.size() <= keep) return;
                block_done_.wait(lock, [this] { return in_order_.front()->done; });
            }
            front = std::move(in_order_.front());
            in_order_.pop_front();
        }
        write_out__(*front);
    }
}

void entry_deflater_t::write_out__(block_t& block) {
    const std::string failure = "Failed to write file: " + name_;
    if (!block.error.empty()) throw archive_error(failure + " (" + block.error + ")");
    // The CRC of the whole is joined from those of the blocks, which needs each block's input
    // length and the blocks in order.
    crc_ = static_cast<uint32_t>(crc32_combine(crc_, block.crc, static_cast<z_off_t>(block.input.size())));
    written_out_ += block.output.size();
    if (written_out_ > max_entry_bytes) throw archive_error(failure);
    const char* p = block.output.data();
    size_t left = block.output.size();
    while (left) {
        const unsigned n = static_cast<unsigned>(std::min<size_t>(left, 1u << 30));
        errno = 0;
        if (const int written = zipWriteInFileInZip(static_cast<zipFile>(archive_.get_zip_file_handle()), p, n);
            written != ZIP_OK) {
            const int e = errno;
            throw archive_error(archive_.write_failure(failure, written, e));
        }
        p += n;
        left -= n;
    }
}

void entry_deflater_t::close() {
    if (!open_) return;
    // The last block may be empty: an entry of exactly 1 MiB was already submitted whole as not
    // last, and the empty block then finishes the stream.
    submit__(true);
    drain__(0);
    open_ = false;
    errno = 0;
    // In raw mode minizip has seen only deflated bytes, so it is given the content's length and
    // CRC, complete once all blocks are drained.
    if (const int closed = zipCloseFileInZipRaw(static_cast<zipFile>(archive_.get_zip_file_handle()),
                                                static_cast<uLong>(total_in_), crc_);
        closed != ZIP_OK) {
        const int e = errno;
        throw archive_error(archive_.write_failure("Failed to write file: " + name_, closed, e));
    }
}

void entry_deflater_t::write_packed(const std::string& name, const packed_content_t& content) {
    if (content.packed().exact) {
        copy_packed__(name, content.packed());
        return;
    }
    // Bytes the check did not find one whole stream (or that went through
    // no check) are copied as their content: a stream cut short, or bytes
    // after it, never reach the saved package.
    open(name);
    content.stream([this](const char* bytes, size_t length) {
        write(bytes, length);
        return true;
    });
    close();
}

void entry_deflater_t::copy_packed__(const std::string& name, const packed_bytes_t& packed) {
    if (open_) abandon();
    const std::string failure = "Failed to add '" + name + "' to the compressed file.";
    auto* handle = static_cast<zipFile>(archive_.get_zip_file_handle());
    if (!handle || name.empty() || name.find('\0') != std::string::npos) throw archive_error(failure);
    // Checked before the entry is opened, so a refusal leaves nothing begun in the archive.
    if (packed.size > max_entry_bytes || packed.stored > max_entry_bytes)
        throw archive_error("Failed to write file: " + name + " (an entry cannot hold more than " +
                            std::to_string(max_entry_bytes) + " bytes)");
    zip_fileinfo info{};
    info.tmz_date.tm_mday = 1;
    info.tmz_date.tm_mon = 1;  // minizip counts months from 0: February
    info.tmz_date.tm_year = 1980;
    errno = 0;
    const int opened = zipOpenNewFileInZip2(handle, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                            packed.method, level_, 1);
    if (opened != ZIP_OK) {
        const int e = errno;
        throw archive_error(archive_.write_failure(failure, opened, e));
    }
    name_ = name;
    // Set while the bytes are copied, so that after a throw the next open() or copy abandons this
    // entry first.
    open_ = true;
    const std::string write_failure = "Failed to write file: " + name;
    const char* p = packed.data.get();
    for (uint64_t left = packed.stored; left;) {
        const unsigned n = static_cast<unsigned>(std::min<uint64_t>(left, 1u << 30));
        errno = 0;
        if (const int written = zipWriteInFileInZip(handle, p, n); written != ZIP_OK) {
            const int e = errno;
            throw archive_error(archive_.write_failure(write_failure, written, e));
        }
        p += n;
        left -= n;
    }
    open_ = false;
    errno = 0;
    if (const int closed = zipCloseFileInZipRaw(handle, static_cast<uLong>(packed.size), packed.crc);
        closed != ZIP_OK) {
        const int e = errno;
        throw archive_error(archive_.write_failure(write_failure, closed, e));
    }
}

void entry_deflater_t::abandon() {
    {
        std::unique_lock lock(mutex_);
        // No worker will take these blocks any more; marked done, they cannot hold up the wait
        // below.
        for (const auto& block : queue_) block->done = true;
        queue_.clear();
        // Blocks a worker holds finish on their own; wait for them.
        block_done_.wait(lock, [this] {
            return std::all_of(in_order_.begin(), in_order_.end(), [](const auto& b) { return b->done; });
        });
        in_order_.clear();
    }
    pending_.clear();
    open_ = false;
}

}  // namespace kiv
