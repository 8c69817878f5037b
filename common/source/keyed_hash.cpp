#include "common/include/keyed_hash.h"

#include <bit>
#include <cstring>
#include <random>

namespace kiv {

namespace {

// The process's key, drawn once. One compression round and three final
// rounds: the hash keys look-ups, where a collision only costs one
// comparison of bytes, so the faster rounds serve.
struct hash_key_t {
    std::uint64_t k0, k1;
};

const hash_key_t& process_key() {
    static const hash_key_t key = [] {
        std::random_device device;
        const auto draw = [&device] {
            return static_cast<std::uint64_t>(device()) << 32 ^ static_cast<std::uint64_t>(device());
        };
        const std::uint64_t k0 = draw();
        return hash_key_t{k0, draw()};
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

void keyed_hash_t::compress__(std::uint64_t word) {
    v_[3] ^= word;
    sip_round(v_);
    v_[0] ^= word;
}

void keyed_hash_t::update(const void* bytes, std::size_t length) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    length_ += length;
    // Finish the word a previous piece left open.
    while (tail_length_ != 0 && length != 0) {
        tail_ |= static_cast<std::uint64_t>(*p++) << (8 * tail_length_);
        --length;
        if (++tail_length_ == 8) {
            compress__(tail_);
            tail_ = 0;
            tail_length_ = 0;
        }
    }
    if (length == 0) return;  // all went into the open word
    for (; length >= 8; p += 8, length -= 8) compress__(load_little(p));
    for (std::size_t i = 0; i < length; ++i) tail_ |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    tail_length_ = length;
}

std::uint64_t keyed_hash_t::digest() const {
    std::uint64_t v[4] = {v_[0], v_[1], v_[2], v_[3]};
    const std::uint64_t last = tail_ | (length_ & 0xFF) << 56;
    v[3] ^= last;
    sip_round(v);
    v[0] ^= last;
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
