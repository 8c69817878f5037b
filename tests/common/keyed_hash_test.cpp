// The keyed hash: bytes streamed in pieces of any length (across the pairs
// and blocks it folds) hash as the whole, and bytes that differ in one bit,
// in any block, or by a trailing zero byte, do not share a digest.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/include/keyed_hash.h"

namespace {

TEST(KeyedHash, PiecesHashAsTheWholeAndNearNeighboursDiffer) {
    std::string bytes(3000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 13);
    const uint64_t whole = kiv::keyed_hash(bytes.data(), bytes.size());
    for (const size_t piece : {1, 3, 8, 15, 16, 17, 1023, 1024, 1025, 2999}) {
        kiv::keyed_hash_t hash;
        for (size_t at = 0; at < bytes.size(); at += piece)
            hash.update(bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(hash.digest(), whole) << piece;
    }
    std::vector<uint64_t> digests = {whole, kiv::keyed_hash(bytes.data(), 0)};
    std::string longer = bytes + '\0';
    digests.push_back(kiv::keyed_hash(longer.data(), longer.size()));
    for (const size_t at : {0, 1023, 1024, 2047, 2999}) {
        std::string flipped = bytes;
        flipped[at] ^= 1;
        digests.push_back(kiv::keyed_hash(flipped.data(), flipped.size()));
    }
    for (size_t i = 0; i < digests.size(); ++i)
        for (size_t j = i + 1; j < digests.size(); ++j) EXPECT_NE(digests[i], digests[j]) << i << " " << j;
}

}  // namespace
