// Packed bytes read piece by piece: any piece, in any order, is the content
// at that place, whether the bytes are deflated or stored; damaged bytes
// throw the archive's message, and the reader goes on after them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "packed_util.h"

namespace {

using kiv::test::pack_bytes;

// Runs of one byte between stretches of noise, so that the deflated stream
// holds both long matches and literals.
std::string mixed_content(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string out;
    while (out.size() < size) {
        const size_t run = random() % 70000;
        if (random() % 2)
            out.append(run, static_cast<char>(random()));
        else
            for (size_t i = 0; i < run; ++i) out += static_cast<char>(random());
    }
    out.resize(size);
    return out;
}

TEST(PackedReader, PiecesInAnyOrderAreTheContent) {
    const std::string content = mixed_content(400000, 7);
    std::mt19937 random(11);
    for (const bool deflated : {true, false}) {
        SCOPED_TRACE(deflated ? "deflated" : "stored");
        const kiv::packed_bytes_t packed = pack_bytes(content, deflated);
        kiv::packed_reader_t reader(packed, "xl/media/image1.bin");
        EXPECT_EQ(reader.size(), content.size());
        std::string piece;
        for (int k = 0; k < 300; ++k) {
            // Mostly forward, now and then back, now and then past the end.
            const uint64_t at = random() % (content.size() + 1000);
            const size_t length = random() % 3 == 0 ? random() % 150000 : random() % 40;
            piece.assign(length, '\0');
            const size_t got = reader.read(at, piece.data(), length);
            const size_t expected = at >= content.size() ? 0 : std::min<size_t>(length, content.size() - at);
            ASSERT_EQ(got, expected) << "at " << at << " length " << length;
            ASSERT_EQ(piece.substr(0, got), content.substr(std::min<size_t>(at, content.size()), got)) << "at " << at;
        }
        // Whole in one piece.
        piece.assign(content.size() + 5, '\0');
        EXPECT_EQ(reader.read(0, piece.data(), piece.size()), content.size());
        EXPECT_EQ(piece.substr(0, content.size()), content);
    }
}

TEST(PackedReader, DamagedBytesThrowAndTheReaderStartsAgain) {
    const std::string content = mixed_content(200000, 3);
    kiv::packed_bytes_t packed = pack_bytes(content);
    // A cut stream ends the content where it stops.
    kiv::packed_bytes_t cut = packed;
    cut.stored = packed.stored / 2;
    kiv::packed_reader_t short_reader(cut, "cut.bin");
    std::string piece(content.size(), '\0');
    const size_t got = short_reader.read(0, piece.data(), piece.size());
    EXPECT_LT(got, content.size());
    EXPECT_EQ(piece.substr(0, got), content.substr(0, got));

    // A stream that does not inflate: the message names the entry.
    kiv::packed_bytes_t broken = pack_bytes(content);
    broken.data[0] = static_cast<char>(0xFF);  // a block of the reserved type
    kiv::packed_reader_t reader(broken, "xl/media/broken.png");
    try {
        reader.read(0, piece.data(), 10);
        ADD_FAILURE() << "nothing thrown";
    } catch (const kiv::archive_error& e) {
        EXPECT_STREQ(e.what(), "zip entry is damaged: xl/media/broken.png fails to inflate.");
    }
    EXPECT_THROW(reader.read(0, piece.data(), 10), kiv::archive_error);

    // Whole content of damaged bytes: the archive's check.
    kiv::packed_content_t whole(std::move(broken), "xl/media/broken.png");
    EXPECT_THROW(whole.plain(), kiv::archive_error);
    EXPECT_FALSE(whole.inflated());
}

}  // namespace
