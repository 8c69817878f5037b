// MD5 message digests (RFC 1321) over bytes, strings and whole files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

class md5_t {
public:
    md5_t();
    md5_t(const void* data, std::size_t length);
    explicit md5_t(const std::string& text);
    // Digests the whole stream and closes it (see update(std::ifstream&)).
    explicit md5_t(std::ifstream& stream);

    // Feed more bytes; a later digest covers everything fed so far.
    void update(const void* data, std::size_t length);
    void update(const unsigned char* data, std::size_t length);
    void update(const std::string& text);
    // Reads the stream to its end in blocks of 1024 bytes and closes it. A
    // stream whose fail or bad bit is set is left alone.
    void update(std::ifstream& stream);

    // The 16 digest bytes of everything fed so far; owned by this object.
    const unsigned char* digest();
    // The digest as 32 lowercase hexadecimal digits.
    std::string to_string();
    // Back to the state of a new object.
    void reset();

    // Two lowercase hexadecimal digits per byte, high half first.
    static std::string bytesToHexString(const unsigned char* bytes, std::size_t length);

    // Computes the digest of everything fed so far into the digest bytes,
    // leaving the running state as it was.
    void final();

private:
    void transform(const unsigned char block[64]);
    static void encode(const std::uint32_t* input, unsigned char* output, std::size_t length);
    static void decode(const unsigned char* input, std::uint32_t* output, std::size_t length);

    std::uint32_t state_[4];
    std::uint32_t count_[2];  // bits fed so far, low word first
    unsigned char buffer_[64];
    unsigned char digest_[16];
    bool finished_;

    static const unsigned char PADDING[64];
    static const char HEX[16];
};
