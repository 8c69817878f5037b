// Hints to the kernel about large buffers the process is about to fill.
#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>

namespace kiv {

// Asks for huge pages under the whole 2 MB pages of [data, data + bytes),
// so that filling a large buffer takes one page fault per 2 MB instead of
// one per 4 KB. Only a hint: the contents stay, and a kernel that declines
// changes nothing.
inline void advise_huge_pages(void* data, std::size_t bytes) {
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace kiv
