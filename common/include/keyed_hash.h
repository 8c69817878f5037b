// A 64-bit hash of bytes under a key drawn at random once per process: the
// bytes a file holds cannot choose what they hash to, so equal hashes of two
// contents mean equal bytes but for chance. Whatever finds contents by it
// still confirms a match by comparing the bytes.
//
// Each block of 1 KB is folded to 128 bits by NH (pairs of 64-bit words,
// each added to a word of the key, multiplied and summed: two blocks that
// differ fold alike with a chance of 2^-64), and SipHash-1-3 hashes the
// folded blocks and the length. NH takes a third of SipHash's work per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kiv {

// Streams bytes in pieces of any length: the digest of the pieces is that
// of their concatenation, its length included.
class keyed_hash_t {
public:
    keyed_hash_t();
    void update(const void* bytes, std::size_t length);
    std::uint64_t digest() const;

    static constexpr std::size_t block_size = 1024;

private:
    __extension__ using sum_t = unsigned __int128;

    // Adds 16-byte pairs to the block being folded; folds each block filled.
    void add_pairs__(const unsigned char* bytes, std::size_t pairs);

    std::uint64_t v_[4];           // SipHash state
    sum_t sum_ = 0;                // NH sum of the block being folded
    std::size_t pairs_ = 0;        // pairs added to it
    unsigned char pending_[16];    // bytes of an unfinished pair
    std::size_t pending_length_ = 0;
    std::uint64_t length_ = 0;     // bytes hashed so far
};

// The digest of bytes in one piece.
std::uint64_t keyed_hash(const void* bytes, std::size_t length);

// The hasher of a hash map whose keys are texts a file chose (names,
// prefixes): no file can make them collide.
struct keyed_text_hash {
    std::size_t operator()(std::string_view text) const { return keyed_hash(text.data(), text.size()); }
};

}  // namespace kiv
