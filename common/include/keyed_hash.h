// A 64-bit hash of bytes under a key drawn at random once per process
// (SipHash-1-3): the bytes a file holds cannot choose what they hash to, so
// equal hashes of two contents mean equal bytes but for chance. Whatever
// finds contents by it still confirms a match by comparing the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv {

// Streams bytes in pieces of any length: the digest of the pieces is that
// of their concatenation, its length included.
class keyed_hash_t {
public:
    keyed_hash_t();
    void update(const void* bytes, std::size_t length);
    std::uint64_t digest() const;

private:
    void compress__(std::uint64_t word);

    std::uint64_t v_[4];
    std::uint64_t tail_ = 0;       // bytes of an unfinished word, little-endian
    std::size_t tail_length_ = 0;  // how many (0 to 7)
    std::uint64_t length_ = 0;     // bytes hashed so far
};

// The digest of bytes in one piece.
std::uint64_t keyed_hash(const void* bytes, std::size_t length);

}  // namespace kiv
