/*
 * Computes the MD5 digest of bytes fed in pieces, from memory, a string or a file stream. The
 * update() overloads lead to the one for unsigned bytes, which counts the bits, gathers 64-byte
 * blocks in buffer_ and passes full ones to transform(), which changes state_. digest() runs
 * final() when input has come since the last digest, and final() pads, encodes the result and puts
 * the fed state back. A caller can therefore take a digest midway and continue feeding.
 */
#include "common/include/md5.h"

#include <cstring>

namespace {

// n must be 1 to 31, since 0 would shift right by 32, which is undefined; the table's shifts run
// from 4 to 23.
constexpr std::uint32_t rotate_left(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

constexpr std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
constexpr std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & z) | (y & ~z); }
constexpr std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
constexpr std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// Per step of a round: the message word, the shift and the additive constant.
struct step_t {
    unsigned char word;
    unsigned char shift;
    std::uint32_t constant;
};

// Each row of four is one turn of the four state words, and each four rows are a round that uses
// all 16 message words once, in its own order. transform() picks the round function from the
// index, so the order of entries matters.
constexpr step_t steps[64] = {
    {0, 7, 0xd76aa478},  {1, 12, 0xe8c7b756}, {2, 17, 0x242070db}, {3, 22, 0xc1bdceee},
    {4, 7, 0xf57c0faf},  {5, 12, 0x4787c62a}, {6, 17, 0xa8304613}, {7, 22, 0xfd469501},
    {8, 7, 0x698098d8},  {9, 12, 0x8b44f7af}, {10, 17, 0xffff5bb1}, {11, 22, 0x895cd7be},
    {12, 7, 0x6b901122}, {13, 12, 0xfd987193}, {14, 17, 0xa679438e}, {15, 22, 0x49b40821},
    {1, 5, 0xf61e2562},  {6, 9, 0xc040b340},  {11, 14, 0x265e5a51}, {0, 20, 0xe9b6c7aa},
    {5, 5, 0xd62f105d},  {10, 9, 0x02441453}, {15, 14, 0xd8a1e681}, {4, 20, 0xe7d3fbc8},
    {9, 5, 0x21e1cde6},  {14, 9, 0xc33707d6}, {3, 14, 0xf4d50d87},  {8, 20, 0x455a14ed},
    {13, 5, 0xa9e3e905}, {2, 9, 0xfcefa3f8},  {7, 14, 0x676f02d9},  {12, 20, 0x8d2a4c8a},
    {5, 4, 0xfffa3942},  {8, 11, 0x8771f681}, {11, 16, 0x6d9d6122}, {14, 23, 0xfde5380c},
    {1, 4, 0xa4beea44},  {4, 11, 0x4bdecfa9}, {7, 16, 0xf6bb4b60},  {10, 23, 0xbebfbc70},
    {13, 4, 0x289b7ec6}, {0, 11, 0xeaa127fa}, {3, 16, 0xd4ef3085},  {6, 23, 0x04881d05},
    {9, 4, 0xd9d4d039},  {12, 11, 0xe6db99e5}, {15, 16, 0x1fa27cf8}, {2, 23, 0xc4ac5665},
    {0, 6, 0xf4292244},  {7, 10, 0x432aff97}, {14, 15, 0xab9423a7}, {5, 21, 0xfc93a039},
    {12, 6, 0x655b59c3}, {3, 10, 0x8f0ccc92}, {10, 15, 0xffeff47d}, {1, 21, 0x85845dd1},
    {8, 6, 0x6fa87e4f},  {15, 10, 0xfe2ce6e0}, {6, 15, 0xa3014314},  {13, 21, 0x4e0811a1},
    {4, 6, 0xf7537e82},  {11, 10, 0xbd3af235}, {2, 15, 0x2ad7d2bb},  {9, 21, 0xeb86d391},
};

}  // namespace

// The initialiser sets the first byte and the rest are zero. All 64 can be needed: final() takes
// 64 when 56 bytes are in the buffer.
const unsigned char md5_t::PADDING[64] = {0x80};
const char md5_t::HEX[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

md5_t::md5_t() { reset(); }

md5_t::md5_t(const void* data, std::size_t length) : md5_t() { update(data, length); }

md5_t::md5_t(const std::string& text) : md5_t() { update(text); }

// Reads the stream to its end and closes it, as the stream update() does.
md5_t::md5_t(std::ifstream& stream) : md5_t() { update(stream); }

// count_ is one 64-bit number of bits in two halves, the low one first.
void md5_t::reset() {
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
    count_[0] = count_[1] = 0;
    std::memset(buffer_, 0, sizeof buffer_);
    std::memset(digest_, 0, sizeof digest_);
    finished_ = false;
}

void md5_t::update(const void* data, std::size_t length) {
    update(static_cast<const unsigned char*>(data), length);
}

void md5_t::update(const std::string& text) {
    update(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void md5_t::update(const unsigned char* data, std::size_t length) {
    // Cleared before the check for empty input, so any update makes the next digest() compute
    // again.
    finished_ = false;
    if (length == 0) return;
    // The bytes waiting in buffer_, taken from the bit count. After 60 bytes count_[0] is 480 and
    // index 60; 10 more then fill the block with 4 and leave 6 at the buffer's start.
    std::size_t index = (count_[0] >> 3) & 0x3F;
    // The 64-bit bit count, wrapping modulo 2^64.
    const std::uint64_t bits = ((static_cast<std::uint64_t>(count_[1]) << 32) | count_[0]) +
                               (static_cast<std::uint64_t>(length) << 3);
    count_[0] = static_cast<std::uint32_t>(bits);
    count_[1] = static_cast<std::uint32_t>(bits >> 32);

    const std::size_t part = 64 - index;
    std::size_t i = 0;
    if (length >= part) {
        std::memcpy(buffer_ + index, data, part);
        transform(buffer_);
        // Whole blocks are hashed straight from the input without passing through buffer_; the
        // condition holds while 64 bytes remain.
        for (i = part; i + 63 < length; i += 64) transform(data + i);
        index = 0;
    }
    std::memcpy(buffer_ + index, data + i, length - i);
}

void md5_t::update(std::ifstream& stream) {
    if (stream.fail() || stream.bad()) return;
    char block[1024];
    while (!stream.eof()) {
        stream.read(block, sizeof block);
        const std::streamsize got = stream.gcount();
        // The last read of a file usually comes up short and sets both eof and fail, so the bytes
        // are taken before the flags are looked at. A file of 2500 bytes gives 1024, 1024 and 452.
        if (got > 0) update(reinterpret_cast<const unsigned char*>(block), static_cast<std::size_t>(got));
        if (stream.bad() || (stream.fail() && !stream.eof())) break;
    }
    stream.close();
}

void md5_t::final() {
    // Work on copies so that feeding can go on after a digest.
    std::uint32_t saved_state[4];
    std::uint32_t saved_count[2];
    unsigned char saved_buffer[64];
    std::memcpy(saved_state, state_, sizeof state_);
    std::memcpy(saved_count, count_, sizeof count_);
    std::memcpy(saved_buffer, buffer_, sizeof buffer_);

    unsigned char bits[8];
    // The count is encoded before the padding is fed, because update() adds the padding to count_
    // too.
    encode(count_, bits, 8);
    const std::size_t index = (count_[0] >> 3) & 0x3F;
    // Pads to 56 modulo 64, which leaves 8 bytes for the count, and always by at least one byte.
    // 55 bytes take 1 and end in the same block; 56 take 64 and need a further one.
    const std::size_t pad_length = index < 56 ? 56 - index : 120 - index;
    update(PADDING, pad_length);
    update(bits, 8);
    encode(state_, digest_, 16);

    std::memcpy(state_, saved_state, sizeof state_);
    std::memcpy(count_, saved_count, sizeof count_);
    std::memcpy(buffer_, saved_buffer, sizeof buffer_);
}

// The pointer leads into the object, and a later reset() or recomputed digest overwrites what it
// shows. finished_ is set after final(), whose own updates clear it.
const unsigned char* md5_t::digest() {
    if (!finished_) {
        final();
        finished_ = true;
    }
    return digest_;
}

std::string md5_t::to_string() { return bytesToHexString(digest(), 16); }

std::string md5_t::bytesToHexString(const unsigned char* bytes, std::size_t length) {
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        text += HEX[bytes[i] >> 4];
        text += HEX[bytes[i] & 0x0F];
    }
    return text;
}

void md5_t::transform(const unsigned char block[64]) {
    std::uint32_t x[16];
    decode(block, x, 64);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        switch (i / 16) {
            case 0: f = F(b, c, d); break;
            case 1: f = G(b, c, d); break;
            case 2: f = H(b, c, d); break;
            default: f = I(b, c, d); break;
        }
        const step_t& s = steps[i];
        // The sums wrap at 32 bits, as the algorithm requires. The four words then change roles,
        // so after four steps each has been replaced once.
        const std::uint32_t next = b + rotate_left(a + f + x[s.word] + s.constant, s.shift);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

// length counts bytes and must be a multiple of 4. The low byte goes first whatever the machine's
// byte order.
void md5_t::encode(const std::uint32_t* input, unsigned char* output, std::size_t length) {
    for (std::size_t i = 0, j = 0; j < length; ++i, j += 4) {
        output[j] = static_cast<unsigned char>(input[i] & 0xFF);
        output[j + 1] = static_cast<unsigned char>((input[i] >> 8) & 0xFF);
        output[j + 2] = static_cast<unsigned char>((input[i] >> 16) & 0xFF);
        output[j + 3] = static_cast<unsigned char>((input[i] >> 24) & 0xFF);
    }
}

void md5_t::decode(const unsigned char* input, std::uint32_t* output, std::size_t length) {
    for (std::size_t i = 0, j = 0; j < length; ++i, j += 4) {
        // The casts come before the shifts because a byte would otherwise be promoted to int,
        // where a shift by 24 can reach the sign bit.
        output[i] = static_cast<std::uint32_t>(input[j]) | (static_cast<std::uint32_t>(input[j + 1]) << 8) |
                    (static_cast<std::uint32_t>(input[j + 2]) << 16) | (static_cast<std::uint32_t>(input[j + 3]) << 24);
    }
}
