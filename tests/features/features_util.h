// Shared helpers for the sheet-feature tests.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "common/include/errors.h"
#include "mta/table/table.h"

namespace kiv::test {

inline mta::Table make_sheet() { return mta::Table(Rect<long long>{}, max_rows, max_cols); }

// The corners are stored as given, not sorted, so a test can pass them in either order.
inline range_t range(int r1, int c1, int r2, int c2) {
    return range_t{{0, r1, c1, true, false, false}, {0, r2, c2, true, false, false}};
}

inline std::string last_message() { return runtime_message::get().text(); }

// A file of tests/data/images.
inline std::string image_path(const std::string& name) {
    // Without the variable the path is relative to the working directory.
    const char* root = std::getenv("KIV_TEST_DATA");
    return std::string(root ? root : "tests/data") + "/images/" + name;
}

inline std::string read_file(const std::string& path) {
    // Binary mode keeps the image bytes unchanged. A file that cannot be opened gives an empty
    // string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kiv::test
