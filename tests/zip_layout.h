// A zip archive taken apart into its entries (local header, stored bytes,
// data descriptor, central-directory record) and put together again, every
// offset following: a test changes a field of one local header, or makes
// entries of its own (stored, deflated, with a data descriptor), and writes
// the archive anew. Archives of Zip64 offsets are not taken apart.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace zip_layout {

inline uint32_t get(const std::string& bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

inline void put(std::string& bytes, size_t at, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.at(at + i) = static_cast<char>(value >> (8 * i) & 0xFF);
}

inline std::string field(uint32_t value, int count) {
    std::string bytes(count, '\0');
    put(bytes, 0, value, count);
    return bytes;
}

struct local_header_t {
    uint32_t signature = 0x04034b50;
    uint16_t version = 20;
    uint16_t flags = 0;
    uint16_t method = 8;
    uint16_t time = 0;
    uint16_t date = 0x0041;  // 1980-02-01
    uint32_t crc = 0;
    uint32_t compressed = 0;
    uint32_t size = 0;
    std::string name;
    std::string extra;

    std::string bytes() const {
        return field(signature, 4) + field(version, 2) + field(flags, 2) + field(method, 2) + field(time, 2) +
               field(date, 2) + field(crc, 4) + field(compressed, 4) + field(size, 4) +
               field(static_cast<uint32_t>(name.size()), 2) + field(static_cast<uint32_t>(extra.size()), 2) + name +
               extra;
    }
};

// The central-directory record's fields, at their places in its 46 fixed bytes.
enum central_field : size_t { c_flags = 8, c_method = 10, c_crc = 16, c_compressed = 20, c_size = 24, c_offset = 42 };

struct entry_t {
    local_header_t local;
    std::string data;        // the stored bytes
    std::string descriptor;  // the data descriptor after them (empty: none)
    std::string central;     // the central-directory record: 46 fixed bytes, name, extra field, comment

    std::string name() const { return central.substr(46, get(central, 28, 2)); }
};

struct archive_t {
    std::string prefix;  // bytes before the first entry, which no declared offset counts
    std::vector<entry_t> entries;
    std::string end = field(0x06054b50, 4) + std::string(18, '\0');  // end-of-central-directory record

    entry_t& entry(const std::string& name) {
        for (entry_t& e : entries)
            if (e.name() == name) return e;
        throw std::runtime_error("no entry " + name);
    }
};

// Takes an archive apart by its central directory.
inline archive_t parse(const std::string& zip) {
    archive_t out;
    const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos) throw std::runtime_error("no end of central directory");
    out.end = zip.substr(end);
    const uint32_t count = get(zip, end + 10, 2);
    size_t record = get(zip, end + 16, 4);
    for (uint32_t i = 0; i < count; ++i) {
        entry_t e;
        const size_t length = 46 + get(zip, record + 28, 2) + get(zip, record + 30, 2) + get(zip, record + 32, 2);
        e.central = zip.substr(record, length);
        record += length;
        const size_t at = get(e.central, c_offset, 4);
        local_header_t& h = e.local;
        h.signature = get(zip, at, 4);
        h.version = static_cast<uint16_t>(get(zip, at + 4, 2));
        h.flags = static_cast<uint16_t>(get(zip, at + 6, 2));
        h.method = static_cast<uint16_t>(get(zip, at + 8, 2));
        h.time = static_cast<uint16_t>(get(zip, at + 10, 2));
        h.date = static_cast<uint16_t>(get(zip, at + 12, 2));
        h.crc = get(zip, at + 14, 4);
        h.compressed = get(zip, at + 18, 4);
        h.size = get(zip, at + 22, 4);
        const size_t name = get(zip, at + 26, 2);
        h.name = zip.substr(at + 30, name);
        h.extra = zip.substr(at + 30 + name, get(zip, at + 28, 2));
        const size_t data = at + 30 + name + h.extra.size();
        e.data = zip.substr(data, get(e.central, c_compressed, 4));
        if (get(e.central, c_flags, 2) & 8) {
            const size_t after = data + e.data.size();
            e.descriptor = zip.substr(after, get(zip, after, 4) == 0x08074b50 ? 16 : 12);
        }
        out.entries.push_back(std::move(e));
    }
    return out;
}

// Writes the archive: the prefix, each entry's local header, data and
// descriptor, then the central directory with the offsets they now have.
inline std::string build(const archive_t& archive) {
    std::string zip = archive.prefix;
    std::string directory;
    for (const entry_t& e : archive.entries) {
        std::string central = e.central;
        put(central, c_offset, static_cast<uint32_t>(zip.size() - archive.prefix.size()), 4);
        directory += central;
        zip += e.local.bytes() + e.data + e.descriptor;
    }
    std::string end = archive.end;
    put(end, 8, static_cast<uint32_t>(archive.entries.size()), 2);
    put(end, 10, static_cast<uint32_t>(archive.entries.size()), 2);
    put(end, 12, static_cast<uint32_t>(directory.size()), 4);
    put(end, 16, static_cast<uint32_t>(zip.size() - archive.prefix.size()), 4);
    return zip + directory + end;
}

// The raw deflate stream of content at a zlib level (0: stored blocks),
// ended by `flush`: Z_FINISH makes a whole stream, Z_SYNC_FLUSH one that
// does not end (its last block is not final).
inline std::string deflated(const std::string& content, int level = Z_DEFAULT_COMPRESSION, int flush = Z_FINISH) {
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&s, static_cast<uLong>(content.size())) + 16, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    s.avail_in = static_cast<uInt>(content.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, flush);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

inline uint32_t crc_of(const std::string& content) {
    return static_cast<uint32_t>(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
}

// An entry holding content, stored (method 0) or deflated (8), with a data
// descriptor (flag bit 3, the local header's CRC and sizes 0) when asked.
inline entry_t make_entry(const std::string& name, const std::string& content, int method, bool descriptor) {
    entry_t e;
    const uint32_t crc = crc_of(content);
    e.data = method == 0 ? content : deflated(content);
    const uint16_t flags = descriptor ? 8 : 0;
    local_header_t& h = e.local;
    h.flags = flags;
    h.method = static_cast<uint16_t>(method);
    h.name = name;
    if (!descriptor) {
        h.crc = crc;
        h.compressed = static_cast<uint32_t>(e.data.size());
        h.size = static_cast<uint32_t>(content.size());
    } else {
        e.descriptor = field(0x08074b50, 4) + field(crc, 4) + field(static_cast<uint32_t>(e.data.size()), 4) +
                       field(static_cast<uint32_t>(content.size()), 4);
    }
    e.central = field(0x02014b50, 4) + field(20, 2) + field(20, 2) + field(flags, 2) + field(method, 2) +
                field(0, 2) + field(0x0041, 2) + field(crc, 4) + field(static_cast<uint32_t>(e.data.size()), 4) +
                field(static_cast<uint32_t>(content.size()), 4) + field(static_cast<uint32_t>(name.size()), 2) +
                std::string(12, '\0') + field(0, 4) + name;
    return e;
}

// The archive with more central-directory records after its own, each
// naming the local header its offset field gives (which build does not
// set for them): records that name an entry's bytes again.
inline std::string with_records(const std::string& zip, const std::vector<std::string>& records) {
    const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos) throw std::runtime_error("no end of central directory");
    std::string out = zip.substr(0, end);
    for (const std::string& record : records) out += record;
    std::string tail = zip.substr(end);
    const uint32_t count = get(tail, 10, 2) + static_cast<uint32_t>(records.size());
    put(tail, 8, count, 2);
    put(tail, 10, count, 2);
    put(tail, 12, static_cast<uint32_t>(out.size() - get(tail, 16, 4)), 4);
    return out + tail;
}

// A copy of an entry's central-directory record under another name, naming
// the local header at offset.
inline std::string record_named(const entry_t& e, const std::string& name, uint32_t offset) {
    std::string record = e.central.substr(0, 46) + name + e.central.substr(46 + get(e.central, 28, 2));
    put(record, 28, static_cast<uint32_t>(name.size()), 2);
    put(record, c_offset, offset, 4);
    return record;
}

}  // namespace zip_layout
