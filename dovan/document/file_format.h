// The layout a document's package is being read or written in.
#pragma once

#include <cstdint>

namespace kiv {

// A document's current file format: the mode of the load or save under way
// (none when nothing runs; grid on a new document until its first save).
enum class file_format_enum : int32_t {
    none = 0,     // no load or save under way
    grid = 1,     // the library's own grid layout
    xlsx = 2,     // an xlsx package
    content = 3,  // a package that holds content.xml
};

}  // namespace kiv
