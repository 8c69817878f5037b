// A scratch file of a fuzz target that writes its input to disk: removed
// when the process ends.
#pragma once

#include <cstdio>
#include <string>

namespace kiv_fuzz {

struct scratch_file {
    std::string path;
    ~scratch_file() { std::remove(path.c_str()); }
};

}  // namespace kiv_fuzz
