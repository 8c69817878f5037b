#include "dovan/document/compound_file.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

namespace kiv {

namespace {

constexpr std::array<unsigned char, 8> signature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t last_regular_sector = 0xFFFFFFFA;
constexpr size_t header_fat_entries = 109;  // the FAT sectors the header lists itself
constexpr std::u16string_view encrypted_stream = u"EncryptedPackage";

uint16_t u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Reads sectors of one file by number.
class compound_reader_t {
public:
    compound_reader_t(std::ifstream& in, const unsigned char* header, uint64_t file_size)
        : in_(in), header_(header), shift_(u16(header + 0x1E)), file_size_(file_size) {}

    bool usable() const { return shift_ == 9 || shift_ == 12; }
    size_t sector_size() const { return size_t{1} << shift_; }
    // Sectors the file can hold at most: no chain is longer.
    uint64_t sector_count() const { return file_size_ >> shift_; }

    bool read_sector(uint32_t sector, unsigned char* out) {
        if (reads_left_ == 0) return false;
        --reads_left_;
        const uint64_t at = (uint64_t{sector} + 1) << shift_;
        if (at + sector_size() > file_size_) return false;
        in_.seekg(static_cast<std::streamoff>(at));
        in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(sector_size()));
        return static_cast<bool>(in_);
    }

    // The sector after `sector` in its chain, through the FAT; none when the
    // FAT cannot be read.
    std::optional<uint32_t> next(uint32_t sector) {
        const size_t per_sector = sector_size() / 4;
        const std::optional<uint32_t> fat = fat_sector(sector / per_sector);
        if (!fat) return std::nullopt;
        buffer_.resize(sector_size());
        if (!read_sector(*fat, buffer_.data())) return std::nullopt;
        return u32(buffer_.data() + (sector % per_sector) * 4);
    }

private:
    // The place of the n-th FAT sector: in the header's list, else in the
    // chain of DIFAT sectors.
    std::optional<uint32_t> fat_sector(size_t n) {
        if (n < header_fat_entries) return u32(header_ + 0x4C + n * 4);
        n -= header_fat_entries;
        const size_t per_sector = sector_size() / 4 - 1;  // the last entry links the next
        uint32_t difat = u32(header_ + 0x44);
        std::vector<unsigned char> block(sector_size(), 0);
        for (uint64_t steps = 0; difat < last_regular_sector && steps <= sector_count(); ++steps) {
            if (!read_sector(difat, block.data())) return std::nullopt;
            if (n < per_sector) return u32(block.data() + n * 4);
            n -= per_sector;
            difat = u32(block.data() + per_sector * 4);
        }
        return std::nullopt;
    }

    std::ifstream& in_;
    const unsigned char* header_;
    uint16_t shift_;
    uint64_t file_size_;
    std::vector<unsigned char> buffer_;
    // A directory names its streams in a few sectors; a damaged file whose
    // chains run long is given up after this many reads.
    size_t reads_left_ = 4096;
};

bool names_encrypted_stream(const unsigned char* entry) {
    const uint16_t bytes = u16(entry + 0x40);  // with the terminating NUL
    if (bytes != (encrypted_stream.size() + 1) * 2) return false;
    for (size_t i = 0; i < encrypted_stream.size(); ++i)
        if (u16(entry + i * 2) != encrypted_stream[i]) return false;
    return true;
}

}  // namespace

compound_file_kind_t compound_file_kind(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return compound_file_kind_t::none;
    const auto end = in.tellg();
    if (end < 0) return compound_file_kind_t::none;
    const auto file_size = static_cast<uint64_t>(end);
    std::array<unsigned char, 512> header{};
    if (file_size < header.size()) return compound_file_kind_t::none;
    in.seekg(0);
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    if (!in || std::memcmp(header.data(), signature.data(), signature.size()) != 0) return compound_file_kind_t::none;

    compound_reader_t reader(in, header.data(), file_size);
    if (!reader.usable()) return compound_file_kind_t::compound;
    // The directory's chain of sectors, 128 bytes per entry.
    std::vector<unsigned char> sector(reader.sector_size(), 0);
    uint32_t at = u32(header.data() + 0x30);
    for (uint64_t steps = 0; at < last_regular_sector && steps <= reader.sector_count(); ++steps) {
        if (!reader.read_sector(at, sector.data())) break;
        for (size_t offset = 0; offset + 128 <= sector.size(); offset += 128)
            if (names_encrypted_stream(sector.data() + offset)) return compound_file_kind_t::encrypted_package;
        const std::optional<uint32_t> next = reader.next(at);
        if (!next) break;
        at = *next;
    }
    return compound_file_kind_t::compound;
}

}  // namespace kiv
