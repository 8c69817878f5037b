// What the handle benchmarks need of the process's address space: a limit
// on it (as `ulimit -v` sets), and fields of /proc/self/status read
// without allocating, so that they can be read once the space ran out.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace kiv::bench {

// Limits the address space to `kb` kB (nothing for 0 or less); false when
// the system refuses.
inline bool limit_address_space(long long kb) {
    if (kb <= 0) return true;
    const rlim_t bytes = static_cast<rlim_t>(kb) * 1024;
    const rlimit limit{bytes, bytes};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

// A field of /proc/self/status in kB ("VmPeak", "VmRSS", ...); -1 when it
// cannot be read.
inline long status_kb(const char* field) {
    char text[8192];
    const int fd = ::open("/proc/self/status", O_RDONLY);
    if (fd < 0) return -1;
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return -1;
    text[n] = '\0';
    const std::size_t length = std::strlen(field);
    for (const char* line = text; *line != '\0';) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') return std::atol(line + length + 1);
        const char* end = std::strchr(line, '\n');
        if (!end) break;
        line = end + 1;
    }
    return -1;
}

}  // namespace kiv::bench
