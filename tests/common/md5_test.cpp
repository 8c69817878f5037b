/*
 * Checks an MD5 class against known digests, whichever way the bytes are fed: as a whole string,
 * one character at a time, in uneven pieces, as unsigned bytes or from a stream. The expected
 * texts are either written out or computed by hashing the same data in one call, so the split and
 * stream tests rest on the fixed-digest tests. Stream tests first write their bytes to a temporary
 * file, then check both the digest and the state in which the stream is left.
 */
#include "common/include/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Vector { std::string input; const char* digest; };

// RFC 1321, appendix A.5.
const Vector rfc_suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// Since 7 is odd, the bytes 3, 10, 17 and so on repeat only after 256 of them. Neighbouring
// 64-byte blocks therefore differ, and a block that is skipped or hashed twice changes the digest.
std::string bytes_of_length(std::size_t n) {
    std::string data;
    for (std::size_t i = 0; i < n; ++i) data += static_cast<char>((i * 7 + 3) & 0xFF);
    return data;
}

// A file removed when the test ends.
struct temp_file {
    std::filesystem::path path;
    // The object's own address goes into the name, so two of these alive at once in one process do
    // not share a file.
    explicit temp_file(const std::string& content)
        : path(std::filesystem::temp_directory_path() /
               ("kiv_md5_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".bin")) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test opens it for reading.
        std::ofstream(path, std::ios::binary) << content;
    }
    ~temp_file() { std::filesystem::remove(path); }
};

TEST(Md5, RfcSuiteThroughEveryForm) {
    for (const auto& v : rfc_suite) {
        EXPECT_EQ(md5_t(v.input).to_string(), v.digest) << v.input;
        EXPECT_EQ(md5_t(v.input.data(), v.input.size()).to_string(), v.digest);

        md5_t one_by_one;
        for (char c : v.input) one_by_one.update(&c, 1);
        EXPECT_EQ(one_by_one.to_string(), v.digest) << v.input;

        md5_t pieces;
        // The step of 5 does not divide 64, so pieces straddle the block boundary in the 80-byte
        // input; substr shortens the last piece.
        for (std::size_t i = 0; i < v.input.size(); i += 5) pieces.update(v.input.substr(i, 5));
        EXPECT_EQ(pieces.to_string(), v.digest);

        md5_t unsigned_form;
        unsigned_form.update(reinterpret_cast<const unsigned char*>(v.input.data()), v.input.size());
        EXPECT_EQ(unsigned_form.to_string(), v.digest);

        temp_file file(v.input);
        std::ifstream stream(file.path, std::ios::binary);
        EXPECT_EQ(md5_t(stream).to_string(), v.digest);
        EXPECT_FALSE(stream.is_open());
    }
}

TEST(Md5, EveryPaddingCase) {
    // Padding adds one byte and an 8-byte length. 55 + 1 + 8 = 64 just fills a block, while 56
    // bytes push the length into a second one.
    const struct { std::size_t length; const char* digest; } cases[] = {
        {0, "d41d8cd98f00b204e9800998ecf8427e"},  {55, "52c0e574e1198de5fe3f8f11440dcb1b"},
        {56, "46c9907fc908ee68b1e7b8e71286a518"}, {63, "a62f6d59e837867693f042f5b8f5a236"},
        {64, "7160b8fb5e9e4023d549c3971fbaeead"}, {65, "70bd662e7aefbda85a0f7244167b7897"},
        {1000, "10046f077f2082ac19676b8079f1cb1a"},
    };
    for (const auto& c : cases) {
        const std::string data = bytes_of_length(c.length);
        EXPECT_EQ(md5_t(data).to_string(), c.digest) << c.length;
    }
}

TEST(Md5, DigestIsStableAndFeedingGoesOn) {
    const std::string all = bytes_of_length(1000);
    const std::string expected = md5_t(all).to_string();
    // Split after every amount of waiting bytes, 0 to 64 and a few blocks on.
    for (std::size_t split : {0, 1, 55, 56, 63, 64, 65, 127, 128, 999}) {
        md5_t md5(all.data(), split);
        const std::string first = md5.to_string();
        // Asking for the text twice, and then for the raw digest, must leave the running state
        // alone, or the update below would continue from padded data.
        EXPECT_EQ(md5.to_string(), first);
        EXPECT_EQ(md5_t::bytesToHexString(md5.digest(), 16), first);
        md5.update(all.data() + split, all.size() - split);
        EXPECT_EQ(md5.to_string(), expected) << split;
    }
}

TEST(Md5, HexTextAndReset) {
    md5_t md5("abc");
    const std::string text = md5.to_string();
    EXPECT_EQ(text.size(), 32u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(md5_t::bytesToHexString(nullptr, 0), "");
    const unsigned char bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
    EXPECT_EQ(md5_t::bytesToHexString(bytes, 4), "000fa5ff");

    md5.reset();
    EXPECT_EQ(md5.to_string(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5, StreamsLargerThanOneBlockAndBadStreams) {
    const std::string data = bytes_of_length(5000);
    temp_file file(data);
    std::ifstream stream(file.path, std::ios::binary);
    md5_t md5;
    md5.update(stream);
    EXPECT_EQ(md5.to_string(), md5_t(data).to_string());

    // A stream that failed to open is left alone: nothing read, not closed.
    std::ifstream missing(file.path.string() + ".missing", std::ios::binary);
    md5_t none(missing);
    EXPECT_EQ(none.to_string(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_TRUE(missing.fail());

    // A stream already at its end is only closed.
    std::ifstream at_end(file.path, std::ios::binary);
    at_end.seekg(0, std::ios::end);
    at_end.get();
    ASSERT_TRUE(at_end.eof());
    // The failed get() set both eofbit and failbit; this leaves eofbit alone, so the stream is at
    // its end without having failed.
    at_end.clear(std::ios::eofbit);
    md5_t empty(at_end);
    EXPECT_EQ(empty.to_string(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_FALSE(at_end.is_open());
}

}  // namespace
