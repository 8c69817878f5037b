/*
 * Gives access to the content of a packed package entry, either whole or piece by piece.
 * packed_content_t inflates everything on demand, keeps it, and from then on serves plain(),
 * stream() and a hash not yet taken from the kept copy. packed_reader_t keeps one window of
 * content and moves it forward: read() copies from the window and calls refill__() for the next
 * one, while restart__() goes back to the beginning.
 */
#include "common/source/packed_content.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <zlib.h>

#include "common/include/errors.h"
#include "common/include/keyed_hash.h"

namespace kiv {

// ---- packed_content_t ----

packed_content_t::packed_content_t(packed_bytes_t packed, std::string entry)
    : packed_(std::move(packed)), entry_(std::move(entry)) {}

const std::shared_ptr<char[]>& packed_content_t::plain() const {
    if (plain_) return plain_;
    // One byte more than the content, for the NUL: content of 5 bytes takes 6, with the NUL at
    // index 5.
    auto plain = std::make_shared_for_overwrite<char[]>(static_cast<size_t>(packed_.size) + 1);
    size_t at = 0;
    inflate_packed(packed_, entry_, [&plain, &at](const char* bytes, size_t length) {
        std::memcpy(plain.get() + at, bytes, length);
        at += length;
        return true;
    });
    plain[at] = '\0';
    // Stored only after inflating has succeeded, so a throw leaves nothing half filled and the
    // next call tries again.
    plain_ = std::move(plain);
    return plain_;
}

uint64_t packed_content_t::key() const {
    if (!packed_.keyed) {
        keyed_hash_t hash;
        stream([&hash](const char* bytes, size_t length) {
            hash.update(bytes, length);
            return true;
        });
        packed_.key = hash.digest();
        // Set after the digest is stored; when stream() throws, the key stays unmarked and is
        // computed anew next time.
        packed_.keyed = true;
    }
    return packed_.key;
}

void packed_content_t::stream(const std::function<bool(const char* bytes, size_t length)>& sink) const {
    if (plain_) {
        // The sink's answer is not needed, as nothing follows this one piece.
        sink(plain_.get(), static_cast<size_t>(packed_.size));
        return;
    }
    inflate_packed(packed_, entry_, sink);
}

// ---- packed_reader_t ----

namespace {

constexpr size_t window_size = size_t{1} << 16;
// The first window is short: a picture's header lies in its first bytes,
// and most readers stop there.
constexpr size_t first_window_size = size_t{1} << 12;
// zlib counts its input in a uInt while stored sizes have 64 bits, so larger input is handed over
// in parts.
constexpr uint64_t max_feed = uint64_t{1} << 30;  // largest input handed to zlib at once

}  // namespace

// The inflate stream and the window of content it last gave.
struct packed_reader_t::stream_t {
    z_stream z{};
    bool started = false;      // z is initialised
    bool ended = false;        // the content is exhausted
    bool broken = false;       // the last inflate failed: start again
    uint64_t fed = 0;          // packed bytes handed to zlib so far
    uint64_t window_start = 0; // content offset of window[0]
    size_t window_length = 0;
    size_t next_window = first_window_size;  // the length the next refill may inflate
    std::unique_ptr<char[]> window{new char[window_size]};

    // inflateEnd frees what inflateInit2 allocated, so it is called only for a stream that was
    // started.
    ~stream_t() {
        if (started) inflateEnd(&z);
    }
};

packed_reader_t::packed_reader_t(const packed_bytes_t& packed, std::string_view name)
    : packed_(packed), name_(name), stream_(std::make_unique<stream_t>()) {}

// Defined here because stream_t must be complete where its unique_ptr is destroyed.
packed_reader_t::~packed_reader_t() = default;

// A deflate stream cannot be entered midway, so going back means inflating from the first byte.
// The old zlib state is freed before z is cleared, or its memory would leak; the window's buffer
// is kept.
void packed_reader_t::restart__() {
    stream_t& s = *stream_;
    if (s.started) inflateEnd(&s.z);
    s.z = z_stream{};
    s.started = false;
    s.ended = false;
    s.broken = false;
    s.fed = 0;
    s.window_start = 0;
    s.window_length = 0;
    s.next_window = first_window_size;
}

bool packed_reader_t::refill__() {
    stream_t& s = *stream_;
    if (s.ended) return false;
    const auto damaged = [this, &s](const char* what) {
        s.broken = true;
        return archive_error("zip entry is damaged: " + name_ + what);
    };
    if (!s.started) {
        // Negative window bits select raw deflate data, without a zlib header or checksum.
        if (inflateInit2(&s.z, -MAX_WBITS) != Z_OK) throw damaged(" cannot be inflated.");
        s.started = true;
    }
    s.window_start += s.window_length;
    s.window_length = 0;
    // inflate may use up input without giving output, so the loop goes on until there is content
    // or the stream ends.
    while (s.window_length == 0 && !s.ended) {
        if (s.z.avail_in == 0 && s.fed < packed_.stored) {
            const uint64_t n = std::min(packed_.stored - s.fed, max_feed);
            s.z.next_in = reinterpret_cast<Bytef*>(packed_.data.get() + s.fed);
            s.z.avail_in = static_cast<uInt>(n);
            s.fed += n;
        }
        s.z.next_out = reinterpret_cast<Bytef*>(s.window.get());
        s.z.avail_out = static_cast<uInt>(s.next_window);
        const int result = inflate(&s.z, Z_NO_FLUSH);
        s.window_length = s.next_window - s.z.avail_out;
        s.next_window = window_size;
        if (result == Z_STREAM_END) {
            s.ended = true;
        } else if (result != Z_OK) {
            // Data that ends early ends the content where it stops; the
            // bits after a complete content (held bytes end where it is
            // complete) are not the content's.
            const bool complete = s.window_start + s.window_length >= packed_.size;
            // Only input that is wholly fed and used up counts as ending early; any other failure
            // before the declared size throws.
            if (!complete && (result != Z_BUF_ERROR || s.z.avail_in != 0 || s.fed < packed_.stored))
                throw damaged(" fails to inflate.");
            s.ended = true;
        }
    }
    // Nothing past the length the bytes declare.
    if (s.window_start >= packed_.size) {
        s.window_length = 0;
        s.ended = true;
    } else if (s.window_length > packed_.size - s.window_start) {
        // With 10000 bytes declared and a window at 4096 that inflated to 6000, only 5904 are
        // kept.
        s.window_length = static_cast<size_t>(packed_.size - s.window_start);
        s.ended = true;
    }
    return s.window_length != 0;
}

size_t packed_reader_t::read(uint64_t at, char* destination, size_t length) {
    if (length == 0 || at >= packed_.size) return 0;
    // Method 0 means the bytes are stored unpacked, so they are copied directly and no window is
    // used.
    if (packed_.method == 0) {
        const uint64_t stored = std::min(packed_.stored, packed_.size);
        if (at >= stored) return 0;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length, stored - at));
        std::memcpy(destination, packed_.data.get() + at, n);
        return n;
    }
    stream_t& s = *stream_;
    // An offset inside or after the window needs no restart. From a fresh start, offset 70000
    // passes windows of 4096 and 65536 bytes and is found 368 bytes into the third.
    if (s.broken || at < s.window_start) restart__();
    size_t copied = 0;
    while (copied < length) {
        const uint64_t offset = at + copied;
        if (offset >= s.window_start && offset < s.window_start + s.window_length) {
            const size_t from = static_cast<size_t>(offset - s.window_start);
            const size_t n = std::min(length - copied, s.window_length - from);
            std::memcpy(destination + copied, s.window.get() + from, n);
            copied += n;
            continue;
        }
        if (!refill__()) break;
    }
    return copied;
}

}  // namespace kiv
