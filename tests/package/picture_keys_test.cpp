// Pictures of a package are found by the keyed hash of their bytes, which
// the load takes while it checks each entry: two entries of one content
// (one deflated, one stored) show one image, and pictures of one length and
// CRC-32 whose bytes differ show one image each. The two pictures of a
// fixture's drawing, their bytes replaced.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>

#include "common/source/packed_content.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "mta/table/utils/drawing/image/image.h"
#include "package/package_util.h"
#include "package/test_util.h"
#include "zip_layout.h"

namespace {

using namespace package_test;

uint32_t pk_crc(const std::string& bytes) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The bytes followed by four that give the whole the CRC-32 `crc`: the CRC
// register run back from the wanted value over four bytes gives the
// register those bytes must turn the bytes' own into.
std::string pk_with_crc(std::string bytes, uint32_t crc) {
    const z_crc_t* table = get_crc_table();
    uint32_t back = crc ^ 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) {
        uint32_t index = 0;
        while (table[index] >> 24 != back >> 24) ++index;
        back = ((back ^ table[index]) << 8) | index;
    }
    const uint32_t patch = back ^ pk_crc(bytes) ^ 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(patch >> (8 * i) & 0xFF);
    return bytes;
}

TEST(PictureKeys, EqualBytesShowOneImageAndBytesOfOneLengthAndCrcApart) {
    temp_dir_t dir;
    const std::string fixture = xlsx_fixture("lxw_pictures");
    std::ifstream in(fixture, std::ios::binary);
    const zip_layout::archive_t written = zip_layout::parse({std::istreambuf_iterator<char>(in), {}});
    kiv::zip_archive zip;
    zip.open_zip_file(fixture);
    const std::string png = zip.read_entry("xl/media/image1.png");
    const std::string first = pk_with_crc(png + "picture 1", 0x5EED5EEDu);
    const std::string second = pk_with_crc(png + "picture 2", 0x5EED5EEDu);
    ASSERT_EQ(first.size(), second.size());
    ASSERT_EQ(pk_crc(first), pk_crc(second));

    struct case_t {
        const char* what;
        const std::string& jpeg_entry;  // what the drawing's second picture holds
        int jpeg_method;
        size_t images;
    };
    const case_t cases[] = {
        {"one content, deflated and stored", first, 0, 1},
        {"one length and CRC-32, other bytes", second, 8, 2},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        zip_layout::archive_t archive = written;
        archive.entry("xl/media/image1.png") = zip_layout::make_entry("xl/media/image1.png", first, 8, false);
        archive.entry("xl/media/image2.jpeg") =
            zip_layout::make_entry("xl/media/image2.jpeg", c.jpeg_entry, c.jpeg_method, false);
        const std::string path = dir.file("keys.xlsx");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << zip_layout::build(archive);
        for (int round = 0; round < 2; ++round) {  // loaded, then saved and loaded again
            kiv::xml_document_t doc;
            doc.set_current_file_format(kiv::file_format_enum::grid);
            doc.load(path.c_str(), false);
            const kiv::worktable_t* table = doc.get_workbook()->get_any_worktable();
            ASSERT_NE(table, nullptr);
            const auto& images = table->get_image_manager();
            EXPECT_EQ(images.stored_image_count(), c.images);
            size_t pictures = 0;
            std::set<std::string> contents;
            for (const auto& [id, picture] : images) {
                ++pictures;
                const kiv::img::image_t& image = *picture.image();
                contents.insert(std::string(image.get_data(), image.get_data_size()));
                // The key came with the load's check of the entry.
                ASSERT_TRUE(image.is_packed());
                EXPECT_TRUE(image.bytes().packed->packed().keyed);
            }
            std::set<std::string> expected = {first};
            if (c.images == 2) expected.insert(second);
            EXPECT_TRUE(contents == expected);
            EXPECT_EQ(pictures, 2u);
            if (round == 0) {
                const std::string saved = dir.file("keys_saved.xlsx");
                doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
                std::filesystem::rename(saved, path);
            }
        }
    }
}

}  // namespace
