#include "interface/boundary.h"

#include <utf8cpp/utf8.h>

#include <cstdint>
#include <cstring>

namespace kiv::interface_detail {

namespace {

// Texts are mostly ASCII: skip that prefix eight bytes at a time before the
// full check of what follows.
const char* ascii_end(const char* first, const char* last) noexcept {
    constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
    while (last - first >= 8) {
        std::uint64_t word;
        std::memcpy(&word, first, sizeof word);
        if (word & high_bits) break;
        first += 8;
    }
    while (first != last && static_cast<unsigned char>(*first) < 0x80) ++first;
    return first;
}

}  // namespace

bool invalid_utf8(const char* text) noexcept {
    if (!text) return false;
    const char* last = text + std::strlen(text);
    const char* rest = ascii_end(text, last);
    if (rest == last || utf8::is_valid(rest, last)) return false;
    add_msg(not_valid_utf8);
    return true;
}

}  // namespace kiv::interface_detail
