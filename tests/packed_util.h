// Packed bytes as a package stores an entry, made from a content in memory:
// deflated (a raw deflate stream, as a zip entry holds it) or stored.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/source/packed_content.h"
#include "zip_layout.h"

namespace kiv::test {

inline kiv::packed_bytes_t pack_bytes(std::string_view content, bool deflated = true) {
    kiv::packed_bytes_t packed;
    packed.size = content.size();
    packed.crc = zip_layout::crc_of(std::string(content));
    packed.method = deflated ? 8 : 0;
    const std::string stored = deflated ? zip_layout::deflated(std::string(content)) : std::string(content);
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
