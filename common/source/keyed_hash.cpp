/*
 * Computes a 64-bit keyed hash of bytes that may arrive in pieces. update() regroups them into
 * 16-byte pairs, add_pairs__() multiplies each pair with key words into a running sum, and each
 * full block's sum is compressed into the four state words. digest() finishes on copies, so
 * feeding can go on after it. The key is drawn once per process, so hashes compare only within one
 * run and must not be stored or sent elsewhere.
 */
#include "common/include/keyed_hash.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>

namespace kiv {

namespace {

constexpr std::size_t block_words = keyed_hash_t::block_size / 8;

// The process's key, drawn once: SipHash's two words and NH's word for
// each place of a block. One compression round and three final rounds:
// the hash keys look-ups, where a collision only costs one comparison of
// bytes, so the faster rounds serve.
struct hash_key_t {
    std::uint64_t k0, k1;
    std::uint64_t nh[block_words];
};

// The static local is filled on the first call, and the language makes later or concurrent callers
// wait for that one drawing, so all hashes of the process share one key.
const hash_key_t& process_key() {
    static const hash_key_t key = [] {
        std::random_device device;
        const auto draw = [&device] {
            const std::uint64_t high = device();
            // random_device gives 32 bits a call, so a word takes two; high is already 64 bits
            // wide, or the shift by 32 would be undefined.
            return high << 32 ^ static_cast<std::uint64_t>(device());
        };
        hash_key_t drawn{};
        drawn.k0 = draw();
        drawn.k1 = draw();
        for (std::uint64_t& word : drawn.nh) word = draw();
        return drawn;
    }();
    return key;
}

inline void sip_round(std::uint64_t v[4]) {
    v[0] += v[1];
    v[1] = std::rotl(v[1], 13);
    v[1] ^= v[0];
    v[0] = std::rotl(v[0], 32);
    v[2] += v[3];
    v[3] = std::rotl(v[3], 16);
    v[3] ^= v[2];
    v[0] += v[3];
    v[3] = std::rotl(v[3], 21);
    v[3] ^= v[0];
    v[2] += v[1];
    v[1] = std::rotl(v[1], 17);
    v[1] ^= v[2];
    v[2] = std::rotl(v[2], 32);
}

inline void sip_compress(std::uint64_t v[4], std::uint64_t word) {
    v[3] ^= word;
    sip_round(v);
    v[0] ^= word;
}

// memcpy allows an address of any alignment, and the swap gives big-endian machines the same word
// for the same bytes.
inline std::uint64_t load_little(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

}  // namespace

keyed_hash_t::keyed_hash_t() {
    const hash_key_t& key = process_key();
    v_[0] = key.k0 ^ 0x736f6d6570736575ull;
    v_[1] = key.k1 ^ 0x646f72616e646f6dull;
    v_[2] = key.k0 ^ 0x6c7967656e657261ull;
    v_[3] = key.k1 ^ 0x7465646279746573ull;
}

// Takes whole pairs only and may start in the middle of a block. With room for 3 pairs left and 5
// given, the first turn takes 3 and compresses the block, and the second takes 2 with the key
// words from nh[0] on.
void keyed_hash_t::add_pairs__(const unsigned char* bytes, std::size_t pairs) {
    const std::uint64_t* nh = process_key().nh;
    // The state in locals: the bytes, read as chars, could alias the
    // members, which would be stored and loaded for every pair.
    sum_t sum = sum_;
    std::size_t at = pairs_;
    std::uint64_t v[4] = {v_[0], v_[1], v_[2], v_[3]};
    while (pairs) {
        const std::size_t now = std::min(pairs, block_words / 2 - at);
        const std::uint64_t* k = nh + 2 * at;
        const auto product = [](const unsigned char* pair, const std::uint64_t* key) {
            // Each addition wraps at 64 bits; the first factor is then widened so that the product
            // keeps its upper half.
            return static_cast<sum_t>(load_little(pair) + key[0]) * (load_little(pair + 8) + key[1]);
        };
        std::size_t i = 0;
        for (; i + 4 <= now; i += 4, bytes += 64, k += 8)
            sum += product(bytes, k) + product(bytes + 16, k + 2) + product(bytes + 32, k + 4) +
                   product(bytes + 48, k + 6);
        for (; i < now; ++i, bytes += 16, k += 2) sum += product(bytes, k);
        pairs -= now;
        at += now;
        // A block is compressed as soon as it is full, even when no bytes follow, so pairs_ stays
        // below block_words / 2 between calls.
        if (at == block_words / 2) {
            sip_compress(v, static_cast<std::uint64_t>(sum));
            sip_compress(v, static_cast<std::uint64_t>(sum >> 64));
            sum = 0;
            at = 0;
        }
    }
    sum_ = sum;
    pairs_ = at;
    for (int i = 0; i < 4; ++i) v_[i] = v[i];
}

// The digest does not depend on how the input is cut. With 5 bytes pending and 20 given, 11
// complete the pair and the other 9 become the new pending bytes.
void keyed_hash_t::update(const void* bytes, std::size_t length) {
    if (length == 0) return;
    const auto* p = static_cast<const unsigned char*>(bytes);
    length_ += length;
    if (pending_length_ != 0) {
        const std::size_t n = std::min(length, sizeof pending_ - pending_length_);
        std::memcpy(pending_ + pending_length_, p, n);
        pending_length_ += n;
        p += n;
        length -= n;
        if (pending_length_ < sizeof pending_) return;
        add_pairs__(pending_, 1);
        pending_length_ = 0;
    }
    add_pairs__(p, length / 16);
    pending_length_ = length % 16;
    // add_pairs__() got its own copy of p, so the tail is found by counting back from the end.
    if (pending_length_ != 0) std::memcpy(pending_, p + length - pending_length_, pending_length_);
}

std::uint64_t keyed_hash_t::digest() const {
    std::uint64_t v[4] = {v_[0], v_[1], v_[2], v_[3]};
    // The unfinished block, its last pair padded with zeros (the length,
    // hashed last, tells trailing zeros apart).
    sum_t sum = sum_;
    if (pending_length_ != 0) {
        unsigned char pair[16] = {};
        std::memcpy(pair, pending_, pending_length_);
        const std::uint64_t* nh = process_key().nh;
        sum += static_cast<sum_t>(load_little(pair) + nh[2 * pairs_]) * (load_little(pair + 8) + nh[2 * pairs_ + 1]);
    }
    // Skipped for empty input and for input that ended exactly on a block, whose sum is already in
    // the state.
    if (pairs_ != 0 || pending_length_ != 0) {
        sip_compress(v, static_cast<std::uint64_t>(sum));
        sip_compress(v, static_cast<std::uint64_t>(sum >> 64));
    }
    sip_compress(v, length_);
    v[2] ^= 0xFF;
    for (int i = 0; i < 3; ++i) sip_round(v);
    return v[0] ^ v[1] ^ v[2] ^ v[3];
}

std::uint64_t keyed_hash(const void* bytes, std::size_t length) {
    keyed_hash_t hash;
    hash.update(bytes, length);
    return hash.digest();
}

}  // namespace kiv
