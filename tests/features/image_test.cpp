/*
 * Checks that image_t finds a picture's format and pixel size from its leading bytes, and that the
 * answer does not depend on how the bytes arrive. The fixtures and hand-written headers go in
 * through load_from_file, load_from_memory or load with packed content, and the tests then read
 * back type, rectangle, data, identity and equality. Bytes that are cut short, oversized or
 * damaged have to be refused with the type left at none. The packed tests also watch the shared
 * content's inflated() flag, so their checks on header data and equality come before get_data(),
 * which inflates. The last test carries the same equality into table_image_manager, which keeps
 * one stored image for equal bytes.
 */
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "features/features_util.h"
#include "mta/table/utils/drawing/image/image.h"
#include "mta/table/utils/drawing/image/table_image.h"
#include "packed_util.h"

namespace {

using kiv::img::image_t;
using kiv::img::image_type_enum;
using kiv::test::image_path;
using kiv::test::read_file;

// A fixture file, what it is recognised as and the pixel size it reports.
struct file_case {
    const char* name;
    image_type_enum type;
    int width;
    // Signed, because the bitmap stored top-down reports its height as -16 and the sign has to
    // come through unchanged.
    int height;
};

// Loads each fixture by path and again from a buffer, so that both entry points are held to the
// same table. The expected return value follows from the type: a load succeeds exactly when the
// row names a format.
TEST(ImageFile, FixturesAreRecognisedWithTheirSize) {
    const file_case cases[] = {
        {"header24.png", image_type_enum::png, 300, 200},
        {"real.png", image_type_enum::png, 101, 40},
        {"topdown_16x-16.bmp", image_type_enum::bmp, 16, -16},
        {"le_height_first.tif", image_type_enum::tiff, 64, 48},
        {"width0.ico", image_type_enum::ico, 0, 32},
        {"real.jpg", image_type_enum::jpeg, 7, 5},
        {"plain_a.gif", image_type_enum::gif, 4, 4},
        // Not recognised at all.
        {"v4_size0.bmp", image_type_enum::none, 0, 0},
        {"big_endian.tif", image_type_enum::none, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = read_file(image_path(c.name));
        // An empty buffer is refused by load_from_memory too, so without this stop the rows of
        // type none could pass without their bytes having been looked at.
        ASSERT_FALSE(bytes.empty());
        image_t from_file;
        EXPECT_EQ(from_file.load_from_file(image_path(c.name)), c.type != image_type_enum::none);
        image_t from_memory;
        EXPECT_EQ(from_memory.load_from_memory(bytes.data(), bytes.size()), c.type != image_type_enum::none);
        EXPECT_EQ(from_memory.get_type(), c.type);
        EXPECT_EQ(from_memory.get_image_rect(), (kiv::rect_size<int>{c.width, c.height}));
        // A buffer of no known format keeps its bytes; a file does not.
        EXPECT_EQ(from_memory.get_data_size(), bytes.size());
        // After a refused load the two objects hold different things, so the comparison and
        // identity checks below apply to recognised rows alone.
        if (c.type == image_type_enum::none) {
            EXPECT_EQ(from_file.get_data_size(), 0u);
            EXPECT_EQ(from_file.get_data(), nullptr);
            continue;
        }
        EXPECT_TRUE(from_file == from_memory);
        // The identity is 32 characters of lower-case hexadecimal. find_first_not_of gives npos
        // when no character lies outside that set, so an upper-case digit would fail here.
        EXPECT_EQ(from_file.get_identity().size(), 32u);
        EXPECT_EQ(from_file.get_identity().find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

// One image object takes all five refused loads in turn, and its type must still be none after the
// last of them.
TEST(ImageFile, ShortFilesAndMissingFilesFail) {
    image_t image;
    EXPECT_FALSE(image.load_from_file(image_path("three_bytes.bin")));
    EXPECT_FALSE(image.load_from_file(image_path("no_such_file.png")));
    EXPECT_FALSE(image.load_from_file(""));
    // A null pointer is refused even with a length, and a valid pointer is refused with length 0,
    // so neither argument alone is enough.
    EXPECT_FALSE(image.load_from_memory(nullptr, 10));
    EXPECT_FALSE(image.load_from_memory("x", 0));
    EXPECT_EQ(image.get_type(), image_type_enum::none);
}

// Data that ends inside the header a format needs is refused, not read past
// its end (each buffer is copied, so a sanitizer sees any overread).
TEST(ImageFile, HeadersCutShortAreRefused) {
    const std::string png = read_file(image_path("header24.png"));
    const std::string gif = read_file(image_path("plain_a.gif"));
    const std::string tif = read_file(image_path("le_height_first.tif"));
    const std::string ico = read_file(image_path("width0.ico"));
    const std::string jpg = read_file(image_path("real.jpg"));
    // The cuts follow the layouts. A PNG has 8 signature bytes, 4 of length, 4 of chunk type and 4
    // of width, so the height fills offsets 20 to 23 and 23 bytes miss its last one. A GIF has its
    // width at 6, height at 8 and flags at 10, so 10 bytes end just before the flags. An icon
    // directory is 6 bytes and an entry 16, so 10 bytes leave the entry incomplete.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"PNG signature alone", png.substr(0, 8)},
        {"PNG without the height's last byte", png.substr(0, 23)},
        {"GIF signature and width", gif.substr(0, 8)},
        {"GIF without its flags", gif.substr(0, 10)},
        {"TIFF header without a directory", tif.substr(0, 8)},
        {"TIFF directory cut in an entry", tif.substr(0, 20)},
        {"icon directory without its entry", ico.substr(0, 10)},
        {"JPEG cut in its header", jpg.substr(0, 30)},
        {"GIF8 alone", "GIF8"},
    };
    for (const auto& c : cases) {
        // A fresh object for each cut, so a type of none comes from this load and not from an
        // earlier one.
        image_t image;
        EXPECT_FALSE(image.load_from_memory(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_EQ(image.get_type(), image_type_enum::none) << c.what;
    }
}

TEST(ImageFile, LengthsOf4GiBAreRefused) {
    const std::string png = read_file(image_path("header24.png"));
    image_t image;
    // The length is refused before a byte is read.
    EXPECT_FALSE(image.load_from_memory(png.data(), std::uint64_t{1} << 32));
    // Cut to 32 bits this length would be 24, just enough for a PNG's width and height, so a
    // narrowing before the check would let it through. The length above would become 0 and be
    // refused for another reason.
    EXPECT_FALSE(image.load_from_memory(png.data(), (std::uint64_t{1} << 32) + 24));

    // A sparse file just over 4 GiB that starts like a PNG.
    const auto path = std::filesystem::temp_directory_path() / ("kiv_image_4gib_" + std::to_string(::getpid()) + ".png");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(png.data(), 1, png.size(), f);
        // Closing flushes the header to the file before its size is changed by path.
        std::fclose(f);
    }
    std::error_code ec;
    // Growing the file fills the new part with zeros and leaves the PNG header at the start. The
    // size is 4294967320 bytes, which again is 24 in its low 32 bits.
    std::filesystem::resize_file(path, (std::uintmax_t{1} << 32) + 24, ec);
    // A file system that cannot hold such a file says nothing about image_t, so this counts as a
    // skip and not as a failure.
    if (ec) GTEST_SKIP() << "no sparse file: " << ec.message();
    EXPECT_FALSE(image.load_from_file(path.string()));
    std::filesystem::remove(path);
}

// Headers written byte by byte.
std::string le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
// Low half first, then the high half, each with its low byte first: 0x80000000 becomes 00 00 00
// 80. Taking v unsigned makes the shift fill with zeros, so both halves fit the int that le16
// takes.
std::string le32(std::uint32_t v) { return le16(static_cast<int>(v & 0xFFFF)) + le16(static_cast<int>(v >> 16)); }

// A 40-byte info header with the given size field.
std::string info_header(std::uint32_t size, std::int32_t w, std::int32_t h, int planes, int bits,
                        std::uint32_t image_size, std::uint32_t colours) {
    // Writes 40 bytes whatever the size argument claims: three fields of 4 bytes, two of 2 and six
    // of 4. A header announced as 108 or 124 bytes therefore ends after its first 40. A negative
    // width or height is converted to unsigned and keeps its two's complement bits.
    return le32(size) + le32(static_cast<std::uint32_t>(w)) + le32(static_cast<std::uint32_t>(h)) + le16(planes) +
           le16(bits) + le32(0) + le32(image_size) + le32(0) + le32(0) + le32(colours) + le32(0);
}

TEST(ImageFile, BitmapHeaderKinds) {
    // The file header takes 14 bytes: the two letters and three 32-bit fields. The last one is the
    // offset of the pixels, 14 + 40 = 54.
    const std::string file_header = "BM" + le32(0) + le32(0) + le32(54);
    // A row of 10 pixels at 24 bits takes 30 bytes and is padded to 32, so 10 rows give the image
    // size of 320 in the 108-byte cases. The core header case is filled up with 32 zero bytes to
    // 14 + 4 + 4 + 32 = 54 bytes. The last case stops 8 bytes into the info header, after the
    // width.
    const struct {
        const char* what;
        std::string bytes;
        // When false, width and height are not compared and the zeros in those rows are
        // placeholders.
        bool bmp;
        int width;
        int height;
    } cases[] = {
        {"bare info header", info_header(40, 9, 3, 1, 24, 0, 0), true, 9, 3},
        {"file header and 124-byte header", file_header + info_header(124, 5, 6, 1, 32, 0, 0), true, 5, 6},
        {"core header: 16-bit sizes", file_header + le32(12) + le16(300) + le16(20) + std::string(32, '\0'), true,
         300, 20},
        {"other size up to 40", info_header(30, 9, 3, 1, 24, 0, 0), false, 0, 0},
        {"108 bytes, image size holds the rows", info_header(108, 10, 10, 1, 24, 320, 0), true, 10, 10},
        {"108 bytes, two planes", info_header(108, 10, 10, 2, 24, 320, 0), false, 0, 0},
        {"108 bytes, colours used", info_header(108, 10, 10, 1, 24, 320, 4), false, 0, 0},
        {"too short for the info header", file_header + le32(40) + le32(1), false, 0, 0},
    };
    for (const auto& c : cases) {
        image_t image;
        image.load_from_memory(c.bytes.data(), c.bytes.size());
        // Asks whether the type is bmp and nothing more, so a false row would also accept bytes
        // recognised as another format.
        EXPECT_EQ(image.get_type() == image_type_enum::bmp, c.bmp) << c.what;
        if (c.bmp) {
            EXPECT_EQ(image.get_image_rect(), (kiv::rect_size<int>{c.width, c.height})) << c.what;
        }
    }
}

TEST(ImageFile, DirectoriesWithoutEntries) {
    // Ten bytes in all: the 8-byte header, whose offset 8 points right behind itself, and an entry
    // count of 0. The format is recognised although no entry gives a size, so the rectangle stays
    // 0 by 0.
    const std::string tiff = "II" + le16(42) + le32(8) + le16(0);
    // A reserved word of 0, a type of 2, which marks cursors in this format, and a count of 0.
    // Cursor files are thus reported as ico.
    const std::string ico = le16(0) + le16(2) + le16(0);
    image_t a, b;
    ASSERT_TRUE(a.load_from_memory(tiff.data(), tiff.size()));
    EXPECT_EQ(a.get_type(), image_type_enum::tiff);
    EXPECT_EQ(a.get_image_rect(), (kiv::rect_size<int>{0, 0}));
    ASSERT_TRUE(b.load_from_memory(ico.data(), ico.size()));
    EXPECT_EQ(b.get_type(), image_type_enum::ico);
    // A directory offset past the end, or a negative one read from the start.
    const std::string far = "II" + le16(42) + le32(4000) + le16(0);
    EXPECT_FALSE(a.load_from_memory(far.data(), far.size()));
    // As a signed 32-bit number this offset is -2147483648. Were it treated as 0, the entry count
    // would come from the first two bytes, and 18761 entries of 12 bytes need 225132 bytes where
    // the buffer has 10.
    const std::string negative = "II" + le16(42) + le32(0x80000000u) + le16(0);
    EXPECT_FALSE(a.load_from_memory(negative.data(), negative.size()));  // "II" read as 18761 entries
}

TEST(ImageFile, EqualityLooksAtTheBytes) {
    image_t a1, a2, b;
    ASSERT_TRUE(a1.load_from_file(image_path("plain_a.gif")));
    ASSERT_TRUE(a2.load_from_file(image_path("plain_a.gif")));
    ASSERT_TRUE(b.load_from_file(image_path("plain_b.gif")));
    // The two GIF fixtures agree in length and in pixel size, so nothing but their contents can
    // make the comparison below fail and the identities differ.
    EXPECT_EQ(a1.get_data_size(), b.get_data_size());
    EXPECT_EQ(a1.get_image_rect(), b.get_image_rect());
    EXPECT_TRUE(a1 == a2);
    EXPECT_FALSE(a1 == b);
    EXPECT_NE(a1.get_identity(), b.get_identity());

    image_t jpeg1, jpeg2;
    ASSERT_TRUE(jpeg1.load_from_file(image_path("real.jpg")));
    ASSERT_TRUE(jpeg2.load_from_file(image_path("real.jpg")));
    EXPECT_TRUE(jpeg1 == jpeg2);
}

TEST(ImageFile, CopiesAreDeepAndMovesTakeTheBytes) {
    image_t original;
    ASSERT_TRUE(original.load_from_file(image_path("real.jpg")));
    image_t copy(original);
    EXPECT_TRUE(copy == original);
    // Equal contents at different addresses show that the copy of an image loaded from a file has
    // a buffer of its own.
    EXPECT_NE(copy.get_data(), original.get_data());
    // Taken before the move, because the source returns null afterwards. The same address in the
    // target shows that the buffer changed hands without being copied.
    const char* bytes = original.get_data();
    image_t moved(std::move(original));
    EXPECT_EQ(moved.get_data(), bytes);
    EXPECT_EQ(original.get_data(), nullptr);
    EXPECT_TRUE(moved == copy);
    const char* data = nullptr;
    std::uint64_t length = 0;
    // This overload hands back pointer and length through its reference arguments. The length
    // starts at 0, so a call that wrote nothing would be noticed.
    moved.get_data(data, length);
    EXPECT_EQ(length, moved.get_data_size());
}

// Bytes held packed, as a package stored them, are read as the same bytes
// held plain: the same format, size, identity and equality, for every
// fixture, every header cut short, headers far into the bytes (a TIFF
// directory, a JPEG frame after long segments) and noise after each
// signature; nothing is inflated whole until the bytes themselves are asked for.
TEST(ImageFile, PackedBytesReadAsPlainOnes) {
    std::vector<std::pair<std::string, std::string>> cases;
    // Walks the fixture directory itself, so a fixture added later is covered without a change
    // here. Scripts and notes lying beside the fixtures are passed over.
    for (const auto& entry : std::filesystem::directory_iterator(image_path(""))) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".py") || name.ends_with(".md")) continue;
        const std::string bytes = read_file(entry.path().string());
        cases.emplace_back(name, bytes);
        // Prefixes of 0 to 63 bytes, or up to one byte less than the file when it is shorter. Cut
        // 0 yields the empty buffer that the loop below handles separately.
        for (size_t cut = 0; cut < std::min<size_t>(bytes.size(), 64); ++cut)
            cases.emplace_back(name + " cut to " + std::to_string(cut), bytes.substr(0, cut));
    }
    // A TIFF whose directory lies past several windows of inflated bytes.
    const std::string entry_256 = le16(256) + le16(4) + le32(1) + le32(640);
    // A directory entry is 12 bytes: tag, field type, count and value. Tag 257 is the height and
    // 256 the width, and they are written in the reverse of the usual order. The filler is 8 bytes
    // short of 300000 because the header already takes 8, which puts the directory at exactly its
    // stated offset.
    const std::string entry_257 = le16(257) + le16(4) + le32(1) + le32(480);
    cases.emplace_back("far TIFF directory",
                       "II" + le16(42) + le32(300000) + std::string(300000 - 8, 'x') + le16(2) + entry_257 + entry_256);
    // A JPEG whose frame header follows 400 KB of application segments.
    const std::string jpg = read_file(image_path("real.jpg"));
    std::string segments;
    // The segment length FF FF is 65535 and counts its own two bytes, leaving 65533 bytes of
    // payload. With the marker a segment takes 65537 bytes, and six of them 393222.
    for (int k = 0; k < 6; ++k) segments += std::string("\xFF\xE1\xFF\xFF", 4) + std::string(65533, static_cast<char>(k));
    // The segments go in after the two-byte start marker, and the rest of the real picture follows
    // them unchanged.
    cases.emplace_back("JPEG after long segments", jpg.substr(0, 2) + segments + jpg.substr(2));
    // The fixed seed gives the same noise on each run, so a failing label can be reproduced.
    std::mt19937 random(5);
    // Signatures that contain zero bytes are built with an explicit length, as a plain literal
    // would end at the first zero.
    const std::string signatures[] = {"BM", std::string("\xFF\xD8", 2), "\x89PNG\r\n\x1a\n", "GIF8",
                                      std::string("II*\0", 4), std::string("\0\0\1\0", 4)};
    for (const std::string& signature : signatures) {
        for (int k = 0; k < 20; ++k) {
            std::string bytes = signature;
            // Adds 0 to 199 bytes, at least about a quarter of them zero, so that small values
            // turn up more often in multi-byte fields than with even noise.
            for (size_t n = random() % 200; n; --n) bytes += static_cast<char>(random() % 4 == 0 ? 0 : random());
            cases.emplace_back("noise " + std::to_string(k) + " after " + std::to_string(signature.size()) +
                                   "-byte signature",
                               bytes);
        }
    }

    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        image_t plain;
        // The plain load supplies the expected answer, so the cases need no results written by
        // hand and an unrecognised one is checked as strictly as a real picture.
        const bool known = plain.load_from_memory(bytes.data(), bytes.size());
        for (const bool deflated : {true, false}) {
            SCOPED_TRACE(deflated ? "deflated" : "stored");
            // The shared pointer stays in this scope, so inflated() can be asked about the very
            // content that the image holds.
            const auto content = kiv::test::pack_content(bytes, deflated);
            image_t packed;
            EXPECT_EQ(packed.load(kiv::img::image_bytes_t::shared(content)), known);
            EXPECT_EQ(packed.get_type(), plain.get_type());
            EXPECT_EQ(packed.get_image_rect(), plain.get_image_rect());
            // Empty bytes leave nothing to hold or compare, so outcome, type and rectangle are all
            // that is checked for them.
            if (bytes.empty()) continue;
            // Runs for unrecognised bytes as well, because a load from memory keeps them.
            EXPECT_TRUE(packed.is_packed());
            EXPECT_EQ(packed.get_data_size(), bytes.size());
            EXPECT_TRUE(packed == plain);
            EXPECT_TRUE(plain == packed);
            EXPECT_TRUE(packed.holds(plain.bytes()));
            EXPECT_EQ(packed.get_identity(), plain.get_identity());
            // Has to stay ahead of the first get_data() call, which inflates the content and would
            // make this check meaningless for the steps above.
            EXPECT_FALSE(content->inflated());
            // Stops the test before memcmp could be handed a null pointer.
            ASSERT_NE(packed.get_data(), nullptr);
            EXPECT_EQ(std::memcmp(packed.get_data(), bytes.data(), bytes.size()), 0);
            EXPECT_TRUE(content->inflated());
        }
    }
}

// A picture of a header and millions of zero bytes: the header is read
// from the first bytes, and the rest stays packed.
TEST(ImageFile, PackedZerosStayPacked) {
    const std::string png = read_file(image_path("header24.png"));
    // The zeros come to 16 x 1048576 = 16777216 bytes, while the size fields lie within the first
    // 24.
    const auto content = kiv::test::pack_content(png + std::string(size_t{16} << 20, '\0'));
    image_t image;
    ASSERT_TRUE(image.load(kiv::img::image_bytes_t::shared(content)));
    EXPECT_EQ(image.get_type(), image_type_enum::png);
    EXPECT_EQ(image.get_image_rect(), (kiv::rect_size<int>{300, 200}));
    image_t copy(image);
    EXPECT_TRUE(copy == image);  // one content: compared unread
    EXPECT_FALSE(content->inflated());

    // Bytes that do not inflate hold no image, and say so when asked for.
    kiv::packed_bytes_t broken = kiv::test::pack_bytes(png + std::string(1000, '\0'));
    // The low three bits of a deflate stream's first byte hold the final-block flag and the block
    // type. 0xFF selects type 3, which the format reserves, so inflating fails at the very start.
    broken.data[0] = static_cast<char>(0xFF);
    image_t damaged;
    EXPECT_FALSE(damaged.load(kiv::img::image_bytes_t::shared(
        std::make_shared<const kiv::packed_content_t>(std::move(broken), "xl/media/image9.png"))));
    EXPECT_EQ(damaged.get_type(), image_type_enum::none);
    // A failed load is reported by its return value alone. The archive error surfaces when the
    // bytes themselves are requested, so callers of get_data() on a packed image have to expect
    // it.
    EXPECT_THROW(damaged.get_data(), kiv::archive_error);
}

// The picture manager holds one image for equal bytes however they are
// held: a caller's buffer, a shared buffer, or packed bytes of two entries.
TEST(ImageFile, ManagerSharesOneImageForEqualBytes) {
    using namespace kiv::mta::image;
    const std::string png = read_file(image_path("real.png"));
    table_image_manager manager;
    const one_cell_region_t region{2, 2};
    // Two separate contents with different entry names, so neither a shared pointer nor the name
    // can be what makes the pictures share one image.
    const auto first = kiv::test::pack_content(png, true, "xl/media/image1.png");
    const auto second = kiv::test::pack_content(png, true, "xl/media/image2.png");
    const image_id_t a = manager.add_mem_image_with_one_cell(1, kiv::img::image_bytes_t::shared(first), region, true);
    const image_id_t b = manager.add_mem_image_with_one_cell(1, kiv::img::image_bytes_t::shared(second), region, true);
    const image_id_t c = manager.add_mem_image_with_one_cell(1, png.data(), png.size(), region);
    const image_id_t d = manager.add_image_with_one_cell(2, image_path("real.png"), region);
    // Failed adds return -1, so a positive id is needed before the lookups below are dereferenced.
    ASSERT_GT(a, 0);
    ASSERT_GT(d, 0);
    EXPECT_EQ(manager.stored_image_count(), 1u);
    const auto& image = manager.get_table_image_by_id(a)->image();
    for (const image_id_t id : {b, c, d}) EXPECT_EQ(manager.get_table_image_by_id(id)->image(), image);
    // The first picture brought packed bytes, and they remain the stored form even after a plain
    // buffer and a file with equal bytes were added.
    EXPECT_TRUE(image->is_packed());
    EXPECT_EQ(manager.get_table_image_by_id(a)->one_cell().width, 101);  // the size read from the packed header
    EXPECT_FALSE(first->inflated());
    EXPECT_FALSE(second->inflated());
    // Bytes of the same length that differ in one byte: another image.
    std::string other = png;
    // Flipping the lowest bit of the last byte leaves length, format and pixel size as they were,
    // so the manager has to compare contents to tell the two apart.
    other[other.size() - 1] ^= 1;
    const image_id_t e = manager.add_mem_image_with_one_cell(1, other.data(), other.size(), region);
    ASSERT_GT(e, 0);
    EXPECT_NE(manager.get_table_image_by_id(e)->image(), image);
    EXPECT_EQ(manager.stored_image_count(), 2u);
    // Those bytes packed find that image, and not the first.
    const auto third = kiv::test::pack_content(other, true, "xl/media/image3.png");
    const image_id_t f = manager.add_mem_image_with_one_cell(1, kiv::img::image_bytes_t::shared(third), region, true);
    ASSERT_GT(f, 0);
    EXPECT_EQ(manager.get_table_image_by_id(f)->image(), manager.get_table_image_by_id(e)->image());
    // Still two: the packed bytes joined the image that was stored from a plain buffer, the
    // reverse of the order used for the first image.
    EXPECT_EQ(manager.stored_image_count(), 2u);
}

}  // namespace
