// Packed bytes as a package stores an entry, made from a content in memory:
// deflated (a raw deflate stream, as a zip entry holds it) or stored.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/source/packed_content.h"

namespace kiv::test {

inline kiv::packed_bytes_t pack_bytes(std::string_view content, bool deflated = true) {
    kiv::packed_bytes_t packed;
    packed.size = content.size();
    packed.crc = static_cast<uint32_t>(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
    packed.method = deflated ? 8 : 0;
    std::string stored;
    if (!deflated) {
        stored.assign(content);
    } else {
        z_stream z{};
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        stored.resize(deflateBound(&z, static_cast<uLong>(content.size())));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
        z.avail_in = static_cast<uInt>(content.size());
        z.next_out = reinterpret_cast<Bytef*>(stored.data());
        z.avail_out = static_cast<uInt>(stored.size());
        deflate(&z, Z_FINISH);
        stored.resize(z.total_out);
        deflateEnd(&z);
    }
    packed.stored = stored.size();
    packed.declared = stored.size();
    packed.data = std::make_shared<char[]>(stored.size() + 1);
    stored.copy(packed.data.get(), stored.size());
    return packed;
}

inline std::shared_ptr<const kiv::packed_content_t> pack_content(std::string_view content, bool deflated = true,
                                                                 std::string entry = "xl/media/image1.png") {
    return std::make_shared<const kiv::packed_content_t>(pack_bytes(content, deflated), std::move(entry));
}

}  // namespace kiv::test
