// Arbitrary bytes through the image header reader: the bytes are copied into
// a buffer of their exact size, so reading past a header's end is caught. A
// copy must equal the original, and a second load must agree with the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "mta/table/utils/drawing/image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    kiv::img::image_t image;
    const bool known = image.load_from_memory(bytes, size);
    if (known != (image.get_type() != kiv::img::image_type_enum::none)) std::abort();
    const auto rect = image.get_image_rect();
    kiv::img::image_t again;
    if (again.load_from_memory(bytes, size) != known || !(again.get_image_rect() == rect)) std::abort();
    if (size > 0) {
        const kiv::img::image_t copy(image);
        if (!(copy == image)) std::abort();
    }
    return 0;
}
