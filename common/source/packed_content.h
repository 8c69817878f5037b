// The bytes of a package entry held as the package stored them, shared by
// whoever holds them (the parts read from one entry, the image its pictures
// show), and read without inflating more than is asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/source/ziputil.h"

namespace kiv {

// Packed bytes with the name of the entry they were read from (which the
// messages of damaged bytes name) and, once something asked for them whole,
// their content. Shared behind a shared pointer to const; the kept content
// is filled on demand, so one object is not for two threads at once.
class packed_content_t {
public:
    packed_content_t(packed_bytes_t packed, std::string entry);

    const packed_bytes_t& packed() const { return packed_; }
    const std::string& entry() const { return entry_; }
    // The length of the content.
    uint64_t size() const { return packed_.size; }
    // The CRC-32 of the content, as the entry declares it.
    uint32_t crc() const { return packed_.crc; }
    // The content's keyed hash (keyed_hash_t): the one the load's check
    // took, else taken on the first call, inflating the bytes as a stream.
    // Throws as plain().
    uint64_t key() const;

    // The whole content followed by a NUL: inflated on the first call and
    // kept. Throws archive_error for bytes that do not inflate to what they
    // declare.
    const std::shared_ptr<char[]>& plain() const;
    // Whether plain() holds the content already.
    bool inflated() const { return plain_ != nullptr; }
    // Streams the content to sink in pieces (the kept content in one piece
    // when there is one); sink ends the walk early by answering false.
    // Throws as plain().
    void stream(const std::function<bool(const char* bytes, size_t length)>& sink) const;

private:
    mutable packed_bytes_t packed_;  // its key filled on demand
    std::string entry_;
    mutable std::shared_ptr<char[]> plain_;
};

// Reads the content of packed bytes piece by piece, inflating no further
// than the last piece asked for, and holding at most one window of it:
// reading on from there goes on where inflating stopped, reading before it
// starts the stream again. The packed bytes must outlive the reader.
class packed_reader_t {
public:
    // name names the entry in the messages of damaged bytes.
    packed_reader_t(const packed_bytes_t& packed, std::string_view name);
    ~packed_reader_t();
    packed_reader_t(const packed_reader_t&) = delete;
    packed_reader_t& operator=(const packed_reader_t&) = delete;

    // The length of the content as the bytes declare it.
    uint64_t size() const { return packed_.size; }
    // Copies up to length bytes of the content from offset at into
    // destination and answers their count: fewer at the content's end, none
    // past it. Throws archive_error ("zip entry is damaged: ...") for bytes
    // that do not inflate; the reader then starts again on the next read.
    size_t read(uint64_t at, char* destination, size_t length);

private:
    struct stream_t;

    // Inflates the next window of content; false at the content's end.
    bool refill__();
    void restart__();

    const packed_bytes_t& packed_;
    std::string name_;
    std::unique_ptr<stream_t> stream_;
};

}  // namespace kiv
